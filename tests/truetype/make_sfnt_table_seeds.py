#!/usr/bin/python3
# "seeds FUZZ_DIR": writes into the corpora under FUZZ_DIR (tests/fuzz) the seeds whose character map, naming table or glyph names make
# a small file ask for far more work than its bytes: groups of the character map that all
# run to the end of Unicode, naming records that all name one long text (Macintosh and
# Windows), records naming overlapping pieces of one text, format-4 segments that all cover
# the whole code space, glyph-name tables that give every glyph one name, and names that
# take the default names of the unnamed glyphs after them, device records that all read one
# record's bytes, and composites over a chain of glyphs each two copies of the next. Every
# seed goes to the import corpus; those whose cost lies in the read also to sfnt_read, one of
# each table to the OpenType import. The files are checked in.
# "ordinary DIR": writes fonts that are big in one honest way each, which must read and
# import whole: a map of all of Unicode over 60,000 glyphs, a naming table of long records
# in many languages (a licence text shared among them, as font tools store it), and 65,535
# glyphs with long names of their own.
# Every font is packed field by field (no tool writes the seeds on purpose); run with python3.
import os
import struct
import sys


def pad4(data):
    return data + b"\0" * (-len(data) % 4)


def checksum(data):
    data = pad4(data)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def sfnt(tables):
    tags = sorted(tables)
    out = struct.pack(">IHHHH", 0x00010000, len(tags), 0, 0, 0)
    offset = 12 + 16 * len(tags)
    body = b""
    for tag in tags:
        data = tables[tag]
        out += struct.pack(">4sIII", tag.encode("latin-1"), checksum(data), offset + len(body), len(data))
        body += pad4(data)
    return out + body


def head():
    return struct.pack(">IIIIHHQQhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0, 1000, 0, 0,
                       0, 0, 500, 700, 0, 9, 2, 0, 0)


def hhea(metrics):
    return struct.pack(">I3hH3h3h5hH", 0x00010000, 800, -200, 0, 500, 0, 0, 500, 1, 0, 0,
                       0, 0, 0, 0, 0, metrics)


def maxp(glyphs):
    return struct.pack(">IH13H", 0x00010000, glyphs, *([0] * 4 + [1] + [0] * 8))


def glyph_tables(glyphs):
    # Glyph 0 a box, the others empty, with short offsets and no metrics: the loca table is
    # most of a seed's bytes.
    box = struct.pack(">hhhhhH", 1, 0, 0, 500, 700, 3) + struct.pack(">H", 0) + bytes([1] * 4) + \
        struct.pack(">4h", 0, 0, 500, 0) + struct.pack(">4h", 0, 700, 0, -700)
    box = pad4(box)
    loca = struct.pack(">%dH" % (glyphs + 1), 0, *([len(box) // 2] * glyphs))
    return {"glyf": box, "loca": loca, "hhea": hhea(1), "maxp": maxp(glyphs), "head": head()}


def font(glyphs, **more):
    tables = glyph_tables(glyphs)
    tables.update(more)
    return sfnt(tables)


def composite(components):
    # components: (glyph, dx, dy), placed by byte offsets.
    data = struct.pack(">hhhhh", -1, 0, 0, 500, 700)
    for k, (glyph, dx, dy) in enumerate(components):
        flags = 0x0002 | (0x0020 if k + 1 < len(components) else 0)
        data += struct.pack(">HHbb", flags, glyph, dx, dy)
    return data


def outline_font(glyphs):
    # The glyph records given, with short offsets and no metrics.
    data, loca = b"", [0]
    for g in glyphs:
        data += g + b"\0" * (len(g) % 2)
        loca.append(len(data) // 2)
    return sfnt({"glyf": data, "loca": struct.pack(">%dH" % len(loca), *loca), "hhea": hhea(1),
                 "maxp": maxp(len(glyphs)), "head": head()})


def post(names):
    # Version 2.0: an index per glyph, then the texts of the indices from 258 on.
    indices, texts = names
    data = struct.pack(">IIhhIIIII", 0x00020000, 0, -100, 50, 0, 0, 0, 0, 0)
    data += struct.pack(">H%dH" % len(indices), len(indices), *indices)
    return data + b"".join(bytes([len(t)]) + t for t in texts)


def name_table(records, storage):
    data = struct.pack(">HHH", 0, len(records), 6 + 12 * len(records))
    for r in records:
        data += struct.pack(">6H", *r)
    return data + storage


def cmap(subtables):
    # subtables: (platform, encoding, bytes); a later record naming equal bytes shares them.
    data = struct.pack(">HH", 0, len(subtables))
    body, at = b"", {}
    start = 4 + 8 * len(subtables)
    for platform, encoding, sub in subtables:
        if sub not in at:
            at[sub] = start + len(body)
            body += pad4(sub)
        data += struct.pack(">HHI", platform, encoding, at[sub])
    return data + body


def format12(groups):
    return struct.pack(">HHIII", 12, 0, 16 + 12 * len(groups), 0, len(groups)) + \
        b"".join(struct.pack(">III", *g) for g in groups)


def format4(segments):
    # segments: (start, end, delta) with idRangeOffset 0, then the closing segment.
    segments = list(segments) + [(0xFFFF, 0xFFFF, 1)]
    n = len(segments)
    power = 1
    while power * 2 <= n:
        power *= 2
    body = struct.pack(">HHHH", 2 * n, 2 * power, power.bit_length() - 1, 2 * n - 2 * power)
    body += struct.pack(">%dH" % n, *[s[1] for s in segments]) + b"\0\0"
    body += struct.pack(">%dH" % n, *[s[0] for s in segments])
    body += struct.pack(">%dH" % n, *[s[2] & 0xFFFF for s in segments])
    body += b"\0\0" * n
    return struct.pack(">HHH", 4, 6 + len(body), 0) + body


def seeds():
    out = {}
    # 5,000 groups, each from 0x10000 + k to the end of Unicode, over 16,000 glyphs.
    groups = [(0x10000 + k, 0x10FFFF, 1) for k in range(5000)]
    out["cmap_groups_running_to_the_end_of_unicode"] = font(16000, cmap=cmap([(3, 10, format12(groups))]))
    # 3,000 records naming one 30,000-byte text, on each platform.
    text = bytes((65 + i % 26) for i in range(30000))
    out["name_records_sharing_one_macintosh_text"] = font(
        2, name=name_table([(1, 0, k % 100, 256 + k // 100, len(text), 0) for k in range(3000)], text))
    out["name_records_sharing_one_windows_text"] = font(
        2, name=name_table([(3, 1, 0x409 + k % 100, 256 + k // 100, len(text), 0) for k in range(3000)], text))
    # 3,000 records each naming the text from a later byte on: no two alike, all overlapping.
    out["name_records_naming_overlapping_texts"] = font(
        2, name=name_table([(3, 1, 0x409, 256 + k, len(text) - 2 * k, 2 * k) for k in range(3000)], text))
    # Every glyph "space" (standard index 3), and every glyph one 255-character name.
    out["post_every_glyph_space"] = font(20000, post=post(([3] * 20000, [])))
    long_name = bytes((97 + i % 26) for i in range(255))
    out["post_every_glyph_one_long_name"] = font(20000, post=post(([258] * 20000, [long_name])))
    # The first 7,000 glyphs named with the default names of the next 7,000, which have none:
    # each of those would try every taken default name from its own number on.
    h = 7000
    out["post_names_taking_the_default_names"] = font(2 * h, post=post(
        ([0] + list(range(258, 258 + h - 1)) + [0] * h, [b"_%d" % (h + k) for k in range(1, h)])))
    # 256 encoding records sharing one format-4 subtable of 8,000 segments over every code.
    segments = [(0, 0xFFFE, k) for k in range(8000)]
    shared = format4(segments)
    out["cmap_records_sharing_segments_over_every_code"] = font(
        2, cmap=cmap([(0, e, shared) for e in range(7)] + [(3, e, shared) for e in range(249)]))
    # 2,048 device records of stride 0 over 32,000 glyphs: every record the same bytes.
    glyphs = 32000
    out["hdmx_records_of_stride_zero"] = font(
        glyphs, hdmx=struct.pack(">HhI", 0, 2048, 0) + bytes([12, 12]) + bytes([6] * glyphs))
    # Glyphs 0 to 12 each two copies of the next, glyph 13 a box (8,192 boxes under glyph 0),
    # and 4,500 composites of glyph 0.
    box = glyph_tables(1)["glyf"]
    chain = [composite([(k + 1, 0, 0), (k + 1, 1, 1)]) for k in range(13)] + [box]
    out["composites_of_a_doubling_chain"] = outline_font(chain + [composite([(0, 0, 0)])] * 4500)
    return out


def ordinary():
    out = {}
    # Every code of Unicode, in runs of 59,999 codes over glyphs 1 to 59,999, and the same
    # map of the BMP in format 4.
    glyphs = 60000
    run = glyphs - 1
    groups = [(c, min(c + run - 1, 0x10FFFF), 1) for c in range(0, 0x110000, run)]
    bmp = [(c, min(c + run - 1, 0xFFFE), (1 - c) & 0xFFFF) for c in range(0, 0xFFFF, run)]
    out["full_unicode_map.ttf"] = font(glyphs, cmap=cmap(
        [(0, 3, format4(bmp)), (0, 4, format12(groups)), (3, 1, format4(bmp)), (3, 10, format12(groups))]))
    # Names 0 to 19 in 30 languages on Windows and in 10 on the Macintosh, each its own text of
    # 20 to 50 characters, and a licence text of 4,000 characters (ID 13) that all languages
    # share: the storage's 16-bit offsets hold no more.
    licence = ("This Font Software is licensed under the terms of its licence, which every user "
               "may read in full. " * 50)[:4000]
    records, storage, placed = [], b"", {}

    def add(ids, data):
        nonlocal storage
        if data not in placed:
            placed[data] = len(storage)
            storage += data
        records.append(ids + (len(data), placed[data]))

    for lang in range(30):
        for nid in range(20):
            text = licence if nid == 13 else ("Name %d in language %d " % (nid, lang) * 4)[:20 + (lang + nid) % 31]
            add((3, 1, 0x401 + lang, nid), text.encode("utf-16-be"))
    for lang in range(10):
        for nid in range(20):
            text = licence if nid == 13 else ("Mac name %d %d " % (nid, lang) * 5)[:20 + nid]
            add((1, 0, lang, nid), text.encode("mac-roman"))
    records.sort()
    out["many_long_names.ttf"] = font(2, name=name_table(records, storage))
    # 65,535 glyphs: the standard names, then names of their own of 40 to 255 characters (the
    # 16-bit indices hold no more of them).
    n = 65535
    texts = []
    for g in range(258, n):
        stem = "uni%04X_production_name_of_glyph_%d_" % (g, g)
        texts.append((stem * (1 + 255 // len(stem)))[:40 + g % 216].encode("ascii"))
    out["long_glyph_names.ttf"] = font(n, post=post((list(range(n)), texts)))
    return out


READ = {"cmap_records_sharing_segments_over_every_code", "name_records_sharing_one_macintosh_text",
        "name_records_sharing_one_windows_text", "name_records_naming_overlapping_texts",
        "hdmx_records_of_stride_zero", "composites_of_a_doubling_chain"}
OPENTYPE = {"cmap_groups_running_to_the_end_of_unicode", "name_records_sharing_one_windows_text",
            "post_every_glyph_space"}


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    if sys.argv[1] == "seeds":
        for name, data in seeds().items():
            write(os.path.join(sys.argv[2], "truetype_import", "corpus"), name, data)
            if name in READ:
                write(os.path.join(sys.argv[2], "sfnt_read", "corpus"), name, data)
            if name in OPENTYPE:
                write(os.path.join(sys.argv[2], "opentype_import", "corpus"), name, data)
    else:
        for name, data in ordinary().items():
            write(sys.argv[2], name, data)


if __name__ == "__main__":
    main()
