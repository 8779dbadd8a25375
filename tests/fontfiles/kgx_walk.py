#!/usr/bin/python3
"""Walks a KGX font file as its format states it and prints what it found.

Checks the 44-byte header, both record heads (a long head only above 65,535 bytes), the
block markers and their nesting, the order of the records at font level, in the font
information and in the design block, the glyph records after each glyph, and the tagged
lists (file values and encoding stamp end with tag 0, the TrueType header values with 50,
the parameter record with 100). Numbers in coded payloads are read with fontTools' Type 1
charstring operand reader. Prints "name value" lines, or "error <what>" and exits 1; "names"
lists the glyph records' names in file order, "-" for a glyph without one.

    kgx_walk.py FILE
"""

import struct
import sys

from fontTools.misc import psCharStrings

MARKERS = {1, 2, 4, 5, 257, 513, 262, 268, 518, 271, 527, 272, 528, 1236, 1239, 1231, 2006}

# The font information block, in its order; 2014 and 1277 may repeat at its end.
INFO_ORDER = [
    1026, 1503, 1517, 1044, 1046, 1038, 1025, 1027, 1024, 1056, 1092, 1028, 1065, 1069, 1070,
    1037, 1061, 1062, 1063, 1064, 1039, 1034, 1048, 1029, 1047, 1030, 1031, 1054, 1118, 1128,
    1129, 1127, 1137, 1139, 1140, 1121, 1133, 1134, 1132, 1130, 1131, 1135, 1090, 1093, 1068,
    1530, 1531, 1532, 1533, 1534, 1535, 1267, 1057, 1058, 1060, 1059, 1261, 1262, 1263, 1265,
    1264, 1271, 1270, 1278, 1279, 1268, 1269, 1524, 1255, 2021, 1272, 1274, 1275, 1604, 2032,
    1273, 1138, 1141, 1136, 2022, 2025, 2033, 2030, 2016, 2024, 2026, 2014, 1277,
]
INFO_ALWAYS = [1026, 1530, 1531, 1532, 1533, 1534, 1535, 1267, 1060, 1264, 1271, 1270, 1278,
               1279, 1268, 1269, 1524, 1255, 2021, 1272, 1274, 1275, 1604, 2032, 1273, 1138, 1141,
               1136, 2022, 2030]
# The records after a glyph record, in their order.
GLYPH_EXTRAS = [2008, 2007, 2013, 2023, 2019, 2010, 2009, 2011, 2028, 2027, 1250, 1253, 2012,
                2015, 2017, 2034, 2018, 2020, 2029, 2031]
FIXED_LENGTHS = {1503: 2, 1044: 4, 1034: 2, 1048: 2, 1029: 8, 1047: 8, 1030: 2, 1031: 2,
                 1054: 2, 1118: 10, 1121: 4, 1133: 80, 1134: 2, 1132: 2, 1130: 2, 1131: 2,
                 1135: 2, 1090: 2, 1093: 2, 1530: 2, 1531: 2, 1532: 2, 1533: 2, 1534: 2,
                 1535: 2, 1267: 2, 1057: 2, 1058: 2, 1060: 2, 1270: 2, 1278: 2, 1279: 2,
                 2021: 16, 1272: 2, 1274: 2, 1275: 2, 1604: 2, 2032: 2, 2022: 2, 2030: 4,
                 1513: 2, 1515: 16, 1516: 640, 1505: 36, 1536: 400, 1502: 2, 1744: 2,
                 2010: 4, 2011: 4, 2027: 4, 2012: 2}


class WalkError(Exception):
    pass


def fail(what):
    raise WalkError(what)


class Coded:
    """A coded payload: numbers in the charstring coding, raw bytes between them."""

    def __init__(self, data):
        self.data = data
        self.at = 0

    def left(self):
        return len(self.data) - self.at

    def byte(self):
        if self.at >= len(self.data):
            fail("coded payload ends early")
        b = self.data[self.at]
        self.at += 1
        return b

    def number(self):
        if self.at >= len(self.data):
            fail("coded payload ends inside a number")
        b0 = self.data[self.at]
        if b0 < 32:
            fail("a byte below 32 where a number starts")
        if b0 >= 247 and self.at + (2 if b0 < 255 else 5) > len(self.data):
            fail("a number cut short")
        value, self.at = psCharStrings.t1OperandEncoding[b0](None, b0, self.data, self.at + 1)
        return value

    def raw(self, n):
        if self.at + n > len(self.data):
            fail("raw bytes past the payload")
        out = self.data[self.at:self.at + n]
        self.at += n
        return out

    def string(self):
        return self.raw(self.number()).decode("latin-1")


def tagged(payload, end, raw_tags=None):
    """(tag byte, number) pairs up to the end tag, which must close the payload."""
    c = Coded(payload)
    values = {}
    while True:
        tag = c.byte()
        if tag == end:
            break
        if raw_tags and tag in raw_tags:
            values[tag] = raw_tags[tag](c)
        else:
            values[tag] = c.number()
    if c.left():
        fail("bytes after the end tag %d" % end)
    return values


def ppem_list(c):
    n = c.number()
    return list(c.raw(n))


HEADER_RAW = {76: lambda c: list(c.raw(10)), 83: ppem_list, 88: ppem_list,
              84: lambda c: (c.number(), c.number())}


def records(data):
    if len(data) < 44:
        fail("shorter than its header")
    if data[0:4] != b"\x1aXKG" or data[4:6] != b"10" or data[6] != 3 or data[7] != 0:
        fail("not a KGX header")
    if struct.unpack("<I", data[8:12])[0] != 44 or any(data[12:44]):
        fail("header offset or reserved bytes")
    at = 44
    while at < len(data):
        if at + 4 > len(data):
            fail("a head cut short")
        key, length = struct.unpack("<HH", data[at:at + 4])
        at += 4
        long_head = bool(key & 0x8000)
        if long_head:
            if at + 2 > len(data):
                fail("a long head cut short")
            length |= struct.unpack("<H", data[at:at + 2])[0] << 16
            key &= 0x7FFF
            at += 2
            if length <= 65535:
                fail("long head for %d bytes" % length)
        if at + length > len(data):
            fail("record %d runs past the end" % key)
        yield key, data[at:at + length], long_head
        at += length


def in_order(keys, order, where):
    last = -1
    for k in keys:
        if k not in order:
            fail("record %d in %s" % (k, where))
        i = order.index(k)
        if i < last and k not in (2014, 1277):
            fail("record %d out of order in %s" % (k, where))
        last = max(last, i)


def walk(data):
    out = {"records": 0, "long_heads": 0, "glyphs": 0, "empty_slots": 0, "second_glyphs": 0,
           "font_name": "", "unicodes": [], "names": []}
    recs = list(records(data))
    out["records"] = len(recs)
    out["long_heads"] = sum(1 for r in recs if r[2])
    keys = [k for k, _, _ in recs]
    for k, payload, _ in recs:
        if k in MARKERS and payload:
            fail("marker %d with a payload" % k)
        if k in FIXED_LENGTHS and len(payload) != FIXED_LENGTHS[k]:
            fail("record %d of %d bytes" % (k, len(payload)))
    if keys[:3] != [1, 4, 10] or keys[-2:] != [5, 2] or keys[-3] != 1742:
        fail("file does not open with 1, 4, 10 and close with 1742, 5, 2")

    v = tagged(recs[2][1], 0)
    if sorted(v) != [1, 2, 3] or v[2] != 0x05000001:
        fail("file values")
    out["file_values"] = v
    stamp = tagged(recs[-3][1], 0)
    if sorted(stamp) != [1, 2, 3, 4]:
        fail("encoding stamp tags")
    out["stamp"] = stamp

    i = 3
    blocks = {262: 518, 257: 513, 271: 527, 268: 518, 272: 528}
    seen_second = False

    def block(start):
        end = blocks[keys[start]]
        j = start + 1
        while keys[j] != end:
            if keys[j] in MARKERS:
                fail("marker %d inside block %d" % (keys[j], keys[start]))
            j += 1
        return j

    if keys[i] == 262:
        j = block(i)
        for k, p, _ in recs[i + 1:j]:
            if k in (1500, 1501) and len(p) < 2:
                fail("encoding name without its slot")
        i = j + 1
    if keys[i] != 257:
        fail("no font information")
    j = block(i)
    info = recs[i + 1:j]
    in_order([k for k, _, _ in info], INFO_ORDER, "the font information")
    for k in INFO_ALWAYS:
        if k not in keys[i + 1:j]:
            fail("font information without %d" % k)
    for k, p, _ in info:
        if k == 1026:
            out["font_name"] = p.decode("latin-1")
        elif k == 1264:
            hv = tagged(p, 50, HEADER_RAW)
            out["units_per_em"] = hv[58]
            out["ppem_sizes"] = len(hv[83])
        elif k == 1135:
            out["info_units_per_em"] = struct.unpack("<H", p)[0]
        elif k == 1255:
            c = Coded(p)
            for side in ("top_zones", "bottom_zones"):
                n = c.number()
                for _ in range(n):
                    c.number(), c.number(), c.string()
                out[side] = n
            if c.left():
                fail("bytes after the zones")
    i = j + 1
    if keys[i] != 271:
        fail("no design block")
    j = block(i)
    design = [k for k, _, _ in recs[i + 1:j]]
    axes = struct.unpack("<H", recs[i + 1][1])[0]
    expected = [1513] + [1514] * axes + [1523, 1515, 1516]
    if design[:len(expected)] != expected:
        fail("design block opens out of order")
    rest = design[len(expected):]
    masters = rest.count(1536)
    if rest[:2 * masters] != [1504, 1505] * masters or rest[-masters:] != [1536] * masters:
        fail("master rows or private blocks out of order")
    out["masters"] = masters
    i = j + 1

    for k in (1294, 1296, 1295, 1066):
        if keys[i] == k:
            i += 1
    glyph_extras = None
    while i < len(keys) - 3:
        k, p, _ = recs[i]
        if k == 2001:
            c = Coded(p)
            if list(c.raw(4)) != [1, 9, 7, 1] or c.byte() != 1:
                fail("glyph record header")
            out["names"].append(c.string() or "-")
            out["glyphs"] += 1
            out["unicodes"].append([])
            glyph_extras = -1
        elif k in GLYPH_EXTRAS:
            if glyph_extras is None or seen_second:
                fail("glyph record %d without its glyph" % k)
            at = GLYPH_EXTRAS.index(k)
            if at <= glyph_extras:
                fail("glyph record %d out of order" % k)
            glyph_extras = at
            if k == 1250:
                out["unicodes"][-1] += list(struct.unpack("<%dH" % (len(p) // 2), p))
            elif k == 1253:
                out["unicodes"][-1] += list(struct.unpack("<%dI" % (len(p) // 4), p))
        elif k == 2006:
            if seen_second:
                fail("empty slot in the second font")
            out["empty_slots"] += 1
            glyph_extras = None
        elif k in (1236, 1239):
            if k == 1236 and seen_second:
                fail("main glyph group after the second font")
            j = i + 1
            first = keys[j]
            if first not in (1235, 1249, 2002):
                fail("glyph group opening with %d" % first)
            while keys[j] != 1231:
                if keys[j] in MARKERS:
                    fail("marker %d inside a glyph group" % keys[j])
                j += 1
            if k == 1236:
                out["glyphs"] += 1
            else:
                out["second_glyphs"] += 1
            i = j
            glyph_extras = None
        elif k == 268:
            seen_second = True
            i = block(i)
        elif k in (1743, 1744):
            if k == 1743:
                tagged(p, 100)
                if keys[i + 1] != 1744:
                    fail("parameter record without its word")
        else:
            fail("record %d at font level" % k)
        i += 1
    return out


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    try:
        out = walk(data)
    except WalkError as e:
        print("error", e)
        return 1
    for name in sorted(out):
        value = out[name]
        if name == "unicodes":
            value = " ".join("%X" % u for codes in value for u in codes)
        elif name == "names":
            value = " ".join(value)
        elif isinstance(value, dict):
            value = " ".join("%d:%d" % (t, value[t]) for t in sorted(value))
        print(name, value)
    return 0


if __name__ == "__main__":
    sys.exit(main())
