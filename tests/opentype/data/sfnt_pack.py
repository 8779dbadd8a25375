# Takes an sfnt font's tables out and packs tables into a font, byte for byte, for the scripts
# that make fuzz seeds no font compiler would write.
import struct


def tables_of(path):
    """The font's version and its tables by tag."""
    b = open(path, "rb").read()
    version, count = struct.unpack(">IH", b[:6])
    out = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", b[12 + 16 * i:28 + 16 * i])
        out[tag.decode("latin-1")] = b[offset:offset + length]
    return version, out


def font(version, tables, cut={}, last=None):
    """The directory sorted by tag, each table of `cut` shortened to its length; the tables'
    bytes in that order but `last` at the end, where the file stops right after it."""
    tags = sorted(tables)
    tables = {t: b[:cut.get(t, len(b))] for t, b in tables.items()}
    placed = [t for t in tags if t != last] + ([last] if last else [])
    offset = 12 + 16 * len(tags)
    where = {}
    body = b""
    for t in placed:
        where[t] = offset + len(body)
        body += tables[t]
        if t != last:
            body += b"\0" * (-len(body) % 4)
    head = struct.pack(">IHHHH", version, len(tags), 0, 0, 0)
    for t in tags:
        head += struct.pack(">4sIII", t.encode("latin-1"), 0, where[t], len(tables[t]))
    return head + body
