# Builds fonts that are big in one honest way, each with a GSUB beside its GPOS:
# - into tests/opentype/data: 20,000 ideographs in one kerning class against 30 classes of two
#   punctuation glyphs (GPOS of 274 bytes), and the 11,172 Hangul syllables in 40 x 40 kerning
#   classes, every pair kerned (GPOS of 28 KB);
# - the same GPOS tables as fuzz seeds: alone after their kind byte in the layout corpus, and
#   in small fonts (glyph ids past the font's end) in the import corpus, with a font whose
#   glyph names are 63 characters long and whose mark attachment names them by the thousand,
#   and one whose GPOS is refused (the layout corpus's seed of pair sets sharing one set)
#   before a GSUB that reads.
# "stretch" as argv[1] instead derives a font whose post names are lengthened to argv[4]
# characters from the font argv[2] into argv[3] (too big to check in: the tests make it from
# the installed font); "ideographs" makes the CJK font of argv[2] ideographs from U+20000 into
# argv[3]. Otherwise argv[1] is the source tree. Run with python3-fonttools; the
# fonts are checked in.
import os
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.otlLib import builder as otl
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import otTables as ot
from fontTools.ttLib.tables.DefaultTable import DefaultTable
from layout_table import coverage, layout, lookup


def stretch(source, target, length):
    """Every post name but .notdef's padded to length characters, kept apart; the layout
    tables are copied as they are."""
    f = TTFont(source)
    order = f.getGlyphOrder()
    names, taken = [], set()
    for gid, name in enumerate(order):
        if gid:
            name = (name + "_" + str(gid)).ljust(length, "x")[:max(length, len(name))]
        assert name not in taken and len(name) <= 63
        taken.add(name)
        names.append(name)
    f["post"].formatType = 2.0
    f.setGlyphOrder(names)
    f["post"].extraNames = []
    f["post"].mapping = {}
    f.save(target)
    check = TTFont(target)
    assert check.getGlyphOrder() == names
    for tag in ("GPOS", "GSUB", "GDEF"):
        if tag in f.reader:
            assert check.reader[tag] == f.reader[tag], tag


def class_pairs(firsts, class_of_first, seconds, class_of_second, counts, value):
    """Pair format 2: value(c1, c2) is the first glyph's XAdvance, 0 for none."""
    p = ot.PairPos()
    p.Format = 2
    p.Coverage = coverage(firsts)
    p.ValueFormat1, p.ValueFormat2 = 4, 0
    p.ClassDef1 = ot.ClassDef()
    p.ClassDef1.classDefs = {g: class_of_first(g) for g in firsts}
    p.ClassDef2 = ot.ClassDef()
    p.ClassDef2.classDefs = {g: class_of_second(g) for g in seconds}
    p.Class1Count, p.Class2Count = counts
    p.Class1Record = []
    for c1 in range(counts[0]):
        r1 = ot.Class1Record()
        r1.Class2Record = []
        for c2 in range(counts[1]):
            r2 = ot.Class2Record()
            r2.Value1 = ot.ValueRecord()
            r2.Value1.XAdvance = value(c1, c2)
            r1.Class2Record.append(r2)
        p.Class1Record.append(r1)
    return p


def font(order, codes, tables, keep_names):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(codes)
    empty = TTGlyphPen(None).glyph()
    fb.setupGlyf({n: empty for n in order})
    fb.setupHorizontalMetrics({n: (1000, 0) for n in order})
    fb.setupHorizontalHeader(ascent=880, descent=-120)
    fb.setupNameTable({"familyName": "Big Layout", "styleName": "Regular"})
    fb.setupOS2()
    # Large CJK fonts name their glyphs through their code points.
    fb.setupPost(keepGlyphNames=keep_names)
    for table in tables:
        fb.font[table.tableTag] = table
    return fb.font


# Punctuation U+3001.. and U+FF01.. in 30 classes of two, each with a vertical form; then
# count ideographs from first, all in class 1.
def cjk(count, first):
    punctuation = [0x3001 + i for i in range(15)] + [0xFF01 + i for i in range(45)]
    ideographs = [first + i for i in range(count)]
    order = ([".notdef"] + ["uni%04X" % c for c in punctuation] + ["uni%04X" % c for c in ideographs] +
             ["uni%04X.vert" % c for c in punctuation])
    cjk_punctuation = order[1:1 + len(punctuation)]
    cjk_ideographs = order[1 + len(punctuation):1 + len(punctuation) + count]
    gpos = layout("GPOS", [("kern", [0])], [lookup(2, [class_pairs(
        cjk_ideographs, lambda g: 1, cjk_punctuation, lambda g: 1 + cjk_punctuation.index(g) // 2, (2, 31),
        lambda c1, c2: 0 if c1 == 0 or c2 == 0 else -10 - (c2 * 7) % 60)])], "hani")
    gsub = layout("GSUB", [("vert", [0])], [lookup(1, [otl.buildSingleSubstSubtable(
        {g: g + ".vert" for g in cjk_punctuation})])], "hani")
    return font(order, dict(zip(punctuation + ideographs, order[1:])), [gpos, gsub], False)

# The syllables U+AC00.. in 40 classes by their index modulo 40 on both sides; conjoining jamo
# L (U+1100..) and V (U+1161..) with a ligature to each LV syllable.
HANGUL = 11172
syllables = ["uni%04X" % (0xAC00 + i) for i in range(HANGUL)]
leading = ["uni%04X" % (0x1100 + i) for i in range(19)]
vowels = ["uni%04X" % (0x1161 + i) for i in range(21)]
hangul_order = [".notdef"] + syllables + leading + vowels
hangul_class = {g: 1 + i % 40 for i, g in enumerate(syllables)}
hangul_gpos = layout("GPOS", [("kern", [0])], [lookup(2, [class_pairs(
    syllables, hangul_class.get, syllables, hangul_class.get, (41, 41),
    lambda c1, c2: 0 if c1 == 0 or c2 == 0 else -1 - (c1 * 41 + c2) % 90)])], "hang")
hangul_gsub = layout("GSUB", [("ccmp", [0])], [lookup(4, [otl.buildLigatureSubstSubtable(
    {(l, v): syllables[(li * 21 + vi) * 28] for li, l in enumerate(leading) for vi, v in enumerate(vowels)})])], "hang")

# 1,000 bases and 200 marks named with 63 characters; the marks in two classes of 100, one
# anchor shared by every record.
BASES, MARKS = 1000, 200
long_order = ([".notdef"] + [("base%d_" % i).ljust(63, "x") for i in range(BASES)] +
              [("mark%d_" % i).ljust(63, "x") for i in range(MARKS)])


def long_name_marks():
    anchor = otl.buildAnchor(300, 600)
    marks = {g: (i % 2, anchor) for i, g in enumerate(long_order[1 + BASES:])}
    bases = {g: {0: anchor, 1: anchor} for g in long_order[1:1 + BASES]}
    glyph_map = {g: i for i, g in enumerate(long_order)}
    attach = otl.buildMarkBasePosSubtable(marks, bases, glyph_map)
    return layout("GPOS", [("mark", [0])], [lookup(4, [attach])])


def table_bytes(f, tag):
    return bytes([1 if tag == "GPOS" else 0]) + f.getTableData(tag)


def main(root):
    data = os.path.join(root, "tests/opentype/data")
    corpus = os.path.join(root, "tests/fuzz")
    ordinary = {
        "big_layout_cjk_class_against_punctuation": cjk(20000, 0x4E00),
        "big_layout_hangul_in_40_by_40_classes":
            font(hangul_order, {0xAC00 + i: g for i, g in enumerate(syllables)} |
                 {0x1100 + i: g for i, g in enumerate(leading)} | {0x1161 + i: g for i, g in enumerate(vowels)},
                 [hangul_gpos, hangul_gsub], False),
    }
    for name, f in ordinary.items():
        path = os.path.join(data, name + ".ttf")
        f.save(path)
        print(name, os.path.getsize(path), len(f.getTableData("GPOS")))
    # The seeds: the same tables in fonts of a few glyphs.
    small = [".notdef"] + ["g%d" % i for i in range(1, 61)]
    seeds = {
        "gpos_kern_class_of_many_ideographs_against_30_classes": (ordinary["big_layout_cjk_class_against_punctuation"], small),
        "gpos_kern_every_pair_of_hangul_in_40_by_40_classes": (ordinary["big_layout_hangul_in_40_by_40_classes"], small),
    }
    for name, (big, order) in seeds.items():
        with open(os.path.join(corpus, "opentype_layout/corpus", name), "wb") as out:
            out.write(table_bytes(big, "GPOS"))
        f = font(order, {0x41: "g1"}, [], True)
        for tag in ("GPOS", "GSUB"):
            raw = DefaultTable(tag)
            raw.data = big.getTableData(tag)
            f[tag] = raw
        f.save(os.path.join(corpus, "opentype_import/corpus", name + ".ttf"))
    # The GPOS of 262,144 pairs through one PairSet, which is refused, before a GSUB.
    with open(os.path.join(corpus, "opentype_layout/corpus", "gpos_pair_sets_sharing_one_set_of_zero_pairs"), "rb") as f:
        refused = DefaultTable("GPOS")
        refused.data = f.read()[1:]
    numbered = [".notdef"] + ["g%d" % i for i in range(1, 513)]
    gsub = layout("GSUB", [("salt", [0]), ("liga", [1])], [
        lookup(1, [otl.buildSingleSubstSubtable({g: numbered[i + 21] for i, g in enumerate(numbered[1:21])})]),
        lookup(4, [otl.buildLigatureSubstSubtable({("g1", "g2"): "g3"})])])
    f = font(numbered, {0x41: "g1"}, [refused, gsub], True)
    f.save(os.path.join(corpus, "opentype_import/corpus", "gpos_pair_sets_sharing_one_set_before_a_gsub.ttf"))
    f = font(long_order, {0x41: long_order[1]}, [long_name_marks()], True)
    path = os.path.join(corpus, "opentype_import/corpus", "gpos_marks_and_bases_of_many_long_names.ttf")
    f.save(path)
    print("long names", os.path.getsize(path), len(f.getTableData("GPOS")))


if __name__ == "__main__":
    if sys.argv[1] == "stretch":
        stretch(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif sys.argv[1] == "ideographs":
        cjk(int(sys.argv[2]), 0x20000).save(sys.argv[3])
    else:
        main(sys.argv[1])
