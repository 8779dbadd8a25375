#!/usr/bin/python3
# Writes tests/fuzz/sfnt_read/corpus/device_fonttools: a small font whose VDMX table is made
# with fontTools' class, whose PCLT table (fontTools keeps it as bytes) is packed field by
# field, and whose name table is a format-1 table with one language tag, built by hand.
import struct
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables.DefaultTable import DefaultTable


def box(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


def name_format1():
    records = [  # platform, encoding, language, name, text bytes
        (1, 0, 0, 4, "Fixture M\x8e".encode("latin-1")),
        (3, 1, 0x409, 1, "Fixture".encode("utf-16-be")),
        (3, 1, 0x8000, 1, "Fixture GB".encode("utf-16-be")),
    ]
    tags = ["en-GB".encode("utf-16-be")]
    storage, fields = b"", []
    for *ids, text in records:
        fields.append((*ids, len(text), len(storage)))
        storage += text
    tag_fields = []
    for tag in tags:
        tag_fields.append((len(tag), len(storage)))
        storage += tag
    string_offset = 6 + 12 * len(records) + 2 + 4 * len(tags)
    data = struct.pack(">HHH", 1, len(records), string_offset)
    data += b"".join(struct.pack(">6H", *f) for f in fields)
    data += struct.pack(">H", len(tags)) + b"".join(struct.pack(">HH", *t) for t in tag_fields)
    return data + storage


def pclt():
    return struct.pack(">LLHHHHHH16s8s6sbbBB", 0x00010000, 0x12345678, 510, 480, 0x2001, 4099, 700, 277,
                       b"Fixture Sans    ", bytes([0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 1]), b"FX0R00", -3, 2, 0x41, 0)


fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder([".notdef", "A", "B"])
fb.setupCharacterMap({0x41: "A", 0x42: "B"})
fb.setupGlyf({".notdef": box(50, 0, 450, 700), "A": box(10, 0, 590, 720), "B": box(40, 0, 560, 730)})
fb.setupHorizontalMetrics({".notdef": (500, 50), "A": (600, 10), "B": (620, 40)})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupOS2()
fb.setupPost()
fb.setupNameTable({"familyName": "Fixture", "styleName": "Regular"})

vdmx = newTable("VDMX")
vdmx.version = 1
vdmx.ratRanges = [
    {"bCharSet": 1, "xRatio": 1, "yStartRatio": 1, "yEndRatio": 1, "groupIndex": 1},
    {"bCharSet": 1, "xRatio": 2, "yStartRatio": 1, "yEndRatio": 1, "groupIndex": 0},
    {"bCharSet": 0, "xRatio": 0, "yStartRatio": 0, "yEndRatio": 0, "groupIndex": 0},
]
vdmx.groups = [{8: (7, -2), 9: (8, -2), 10: (9, -3)}, {12: (11, -3), 13: (12, -4)}]
vdmx.numRatios, vdmx.numRecs = len(vdmx.ratRanges), len(vdmx.groups)
fb.font["VDMX"] = vdmx
fb.font["PCLT"] = DefaultTable("PCLT")
fb.font["PCLT"].data = pclt()
fb.font["name"] = DefaultTable("name")
fb.font["name"].data = name_format1()
fb.save(sys.argv[1] if len(sys.argv) > 1 else "tests/fuzz/sfnt_read/corpus/device_fonttools")
