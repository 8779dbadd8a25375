# Builds fonts whose 'kern' table (version 1.0) holds one class subtable, format 2 or 3:
# - two seeds of 16,000 glyphs in 160 x 160 classes (format 2: the right classes over 7,000 of
#   them), every cell kerned, into the import fuzz corpus as .ttf;
# - into the 'kern' fuzz corpus only: version 0 subtables shorter than what they read, so that
#   each would read the ones after it (format 0 as pairs, format 3 as classes); one class of
#   4,000 glyphs kerned against 4,000 single glyphs, and 16,000 rows kerned against one column
#   whose list equals the first row's (format 2);
# - two ordinary big ones into tests/opentype/data: 20,000 ideographs in one class against 30
#   classes of punctuation (format 2), and the 11,172 Hangul syllables in 40 x 40 classes,
#   every pair kerned (format 3).
# argv[1]: the source tree. Run with python3-fonttools; the files are checked in.
import os
import struct
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables.DefaultTable import DefaultTable

root = sys.argv[1]


def kern_table(format_, body):
    subtable = struct.pack(">LHH", 8 + len(body), format_, 0) + body
    return struct.pack(">LL", 0x00010000, 1) + subtable


def format2(lefts, rights, row_of, column_of, rows, columns, value):
    """Class tables over glyphs 0..lefts-1 and 0..rights-1; value(row, column) fills the array.
    Offsets are 16-bit: the array comes first, so that its rows start low, then the right
    class table and the left one, which may run past 64 KB."""
    row_width = 2 * columns
    array_at = 8 + 8
    right_at = array_at + rows * row_width
    left_at = right_at + 4 + 2 * rights
    array = b"".join(struct.pack(">%dh" % columns, *(value(r, c) for c in range(columns))) for r in range(rows))
    right = struct.pack(">HH", 0, rights) + struct.pack(">%dH" % rights, *(2 * column_of(g) for g in range(rights)))
    left = struct.pack(">HH", 0, lefts) + struct.pack(">%dH" % lefts, *(array_at + row_of(g) * row_width for g in range(lefts)))
    return kern_table(2, struct.pack(">HHHH", row_width, left_at, right_at, array_at) + array + right + left)


def format3(glyphs, left_of, right_of, lefts, rights, index):
    """index(left, right) picks one of the values -1..-254 (0 stays unkerned)."""
    values = [0] + [-v for v in range(1, 255)]
    body = struct.pack(">HBBBB", glyphs, len(values), lefts, rights, 0)
    body += struct.pack(">%dh" % len(values), *values)
    body += bytes(left_of(g) for g in range(glyphs)) + bytes(right_of(g) for g in range(glyphs))
    body += bytes(index(l, r) for l in range(lefts) for r in range(rights))
    return kern_table(3, body)


def font(order, codes, kern):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(codes)
    empty = TTGlyphPen(None).glyph()
    fb.setupGlyf({n: empty for n in order})
    fb.setupHorizontalMetrics({n: (1000, 0) for n in order})
    fb.setupHorizontalHeader(ascent=880, descent=-120)
    fb.setupNameTable({"familyName": "Kern Classes", "styleName": "Regular"})
    fb.setupOS2()
    # Names derived from the code points, as large CJK fonts ship them.
    fb.setupPost(keepGlyphNames=False)
    table = DefaultTable("kern")
    table.data = kern
    fb.font["kern"] = table
    return fb.font


def numbered(n):
    return [".notdef"] + ["g%d" % i for i in range(1, n)]


GRID = 160
SEED_GLYPHS = 16000
# The right class table must start within 64 KB of the subtable, behind the 51 KB array.
RIGHT_GLYPHS = 7000
seeds = {
    "aat_kern_format3_every_cell_of_160_by_160_classes":
        format3(SEED_GLYPHS, lambda g: g * GRID // SEED_GLYPHS, lambda g: g * GRID // SEED_GLYPHS, GRID, GRID,
                lambda l, r: 1 + (l * GRID + r) % 254),
    "aat_kern_format2_every_cell_of_160_by_160_classes":
        format2(SEED_GLYPHS, RIGHT_GLYPHS, lambda g: g * GRID // SEED_GLYPHS, lambda g: g * GRID // RIGHT_GLYPHS, GRID,
                GRID, lambda r, c: -1 - (r * GRID + c) % 254),
}
for name, kern in seeds.items():
    f = font(numbered(SEED_GLYPHS), {0x4E00 + i: "g%d" % i for i in range(1, 101)}, kern)
    path = os.path.join(root, "tests/fuzz/opentype_import/corpus", name + ".ttf")
    f.save(path)
    # Only in the import corpus: the 'kern' harness has small seeds of both formats, and mutating
    # these tables 2,000 times there cost minutes of every test run.
    print(name, os.path.getsize(path))

def chain(subtables, length, coverage, body, tail):
    """Version 0 subtables one after the other, each length bytes with body after its header;
    the version field of each is 5,000."""
    headers = b"".join(struct.pack(">HHH", 5000, length, coverage) + body for _ in range(subtables))
    return struct.pack(">HH", 0, subtables) + headers + bytes(tail)


MANY = 4000
ROWS = 16000
kern_only = {
    # Header only: the next header, its version field first, reads as 5,000 pairs.
    "aat_kern_format0_subtables_reading_the_pairs_after_them": (0x00, chain(400, 6, 0x0001, b"", 6 * 5000 + 8)),
    # 8,000 glyphs in one class each side, kerned -16, their classes read from the subtables after.
    "aat_kern_format3_subtables_reading_the_classes_after_them":
        (0x00, chain(100, 256, 0x0301, struct.pack(">HBBBBh", 8000, 1, 1, 1, 0, -16).ljust(250, b"\0"), 16000)),
    "aat_kern_format2_one_class_against_4000_glyphs":
        (0x10, format2(MANY, MANY + 1, lambda g: 0, lambda g: max(0, g - 1), 1, MANY, lambda r, c: -1 - c % 90)),
    # Every pair names the column's list, which class naming finds equal to row 0's.
    "aat_kern_format2_rows_sharing_a_column_list":
        (0x10, format2(ROWS, ROWS - 1, lambda g: ROWS - 1 if g == ROWS - 1 else 0, lambda g: 0, ROWS, 1,
                       lambda r, c: -5)),
}
for name, (flags, kern) in kern_only.items():
    with open(os.path.join(root, "tests/fuzz/opentype_aat_kern/corpus", name), "wb") as out:
        out.write(bytes([flags]) + kern)
    print(name, len(kern) + 1)

# Ideographs U+4E00.., punctuation U+3001.. and U+FF01..; class 1 holds every ideograph.
IDEOGRAPHS = 20000
punctuation = [0x3001 + i for i in range(15)] + [0xFF01 + i for i in range(45)]
cjk_codes = punctuation + [0x4E00 + i for i in range(IDEOGRAPHS)]
cjk_order = [".notdef"] + ["uni%04X" % c for c in cjk_codes]


def cjk_class(g):
    if g == 0:
        return 0
    return 1 + (g - 1) // 2 if g <= len(punctuation) else 31


def cjk_value(row, column):
    if row == 0 or column == 0 or (row == 31 and column == 31):
        return 0
    return -10 - (row * 7 + column * 3) % 60


HANGUL = 11172
hangul_order = [".notdef"] + ["uni%04X" % (0xAC00 + i) for i in range(HANGUL)]


def hangul_class(g):
    return 0 if g == 0 else 1 + (g - 1) * 40 // HANGUL


ordinary = {
    "aat_kern_format2_cjk_class_against_punctuation":
        font(cjk_order, {c: "uni%04X" % c for c in cjk_codes},
             format2(len(cjk_order), len(cjk_order), cjk_class, cjk_class, 32, 32, cjk_value)),
    "aat_kern_format3_hangul_in_40_by_40_classes":
        font(hangul_order, {0xAC00 + i: hangul_order[i + 1] for i in range(HANGUL)},
             format3(len(hangul_order), hangul_class, hangul_class, 41, 41,
                     lambda l, r: 0 if l == 0 or r == 0 else 1 + (l * 41 + r) % 254)),
}
for name, f in ordinary.items():
    path = os.path.join(root, "tests/opentype/data", name + ".ttf")
    f.save(path)
    print(name, os.path.getsize(path))
