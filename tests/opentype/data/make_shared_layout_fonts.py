# Builds small fonts whose GPOS or GSUB share one part through many offsets (fontTools' compiler
# writes equal subtables once), into the import fuzz corpus as .ttf and into the layout fuzz
# corpus as the table after its kind byte (1 GPOS, 0 GSUB). argv[1]: the source tree. Run with
# python3-fonttools; the files are checked in.
import os
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables import otTables as ot
from layout_table import coverage, layout, lookup

root = sys.argv[1]
GLYPHS = 513
order = [".notdef"] + ["g%d" % i for i in range(1, GLYPHS)]


def font(table):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x41: "g1"})
    fb.setupGlyf({n: TTGlyphPen(None).glyph() for n in order})
    fb.setupHorizontalMetrics({n: (600, 0) for n in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Shared", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    fb.font[table.tableTag] = table
    return fb.font


def shared_pairs(value, n=GLYPHS - 1):
    """Pair format 1: g1..gn each name one PairSet of g1..gn, XAdvance value."""
    def pair_set():
        s = ot.PairSet()
        s.PairValueRecord = []
        for g in order[1:n + 1]:
            r = ot.PairValueRecord()
            r.SecondGlyph = g
            if value is not None:
                r.Value1 = ot.ValueRecord()
                r.Value1.XAdvance = value
            s.PairValueRecord.append(r)
        s.PairValueCount = len(s.PairValueRecord)
        return s
    p = ot.PairPos()
    p.Format = 1
    p.Coverage = coverage(order[1:n + 1])
    p.ValueFormat1 = 0 if value is None else 4
    p.ValueFormat2 = 0
    p.PairSet = [pair_set() for _ in range(n)]
    p.PairSetCount = len(p.PairSet)
    return p


def single():
    s = ot.SingleSubst()
    s.mapping = {"g1": "g2"}
    return s


fonts = {
    # The kern feature lists its one lookup a thousand times.
    "gpos_kern_feature_repeating_a_lookup_of_shared_pairs":
        layout("GPOS", [("kern", [0] * 1000)], [lookup(2, [shared_pairs(-20)])]),
    # The same with 64 sets of 64 pairs: small enough to read.
    "gpos_kern_feature_repeating_a_lookup_of_64_shared_pairs":
        layout("GPOS", [("kern", [0] * 1000)], [lookup(2, [shared_pairs(-20, 64)])]),
    # 262,144 pairs of 2 bytes each through one PairSet.
    "gpos_pair_sets_sharing_one_set_of_zero_pairs":
        layout("GPOS", [("kern", [0])], [lookup(2, [shared_pairs(None)])]),
    # Class naming walks every feature, lookup index and subtable: 500 million visits. (With
    # 25,000 subtables the feature texts alone hold 2.5 million rules.)
    "gsub_features_repeating_a_lookup_of_shared_subtables":
        layout("GSUB", [("f%03d" % i, [0] * 2000) for i in range(100)], [lookup(1, [single()] * 2500)]),
}

for name, table in fonts.items():
    f = font(table)
    path = os.path.join(root, "tests/fuzz/opentype_import/corpus", name + ".ttf")
    f.save(path)
    data = f.getTableData(table.tableTag)
    with open(os.path.join(root, "tests/fuzz/opentype_layout/corpus", name), "wb") as out:
        out.write(bytes([1 if table.tableTag == "GPOS" else 0]) + data)
    print(name, os.path.getsize(path), len(data) + 1)
