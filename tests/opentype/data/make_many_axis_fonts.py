# Builds TrueType variable fonts of several axes, each 0 to 100 with its default at 0: wght,
# wdth, opsz, slnt, GRAD, then XTRA. Every glyph has a master at 100 on each axis and, from
# five axes on, one at 100 on both wght and the last axis; 20 named instances spread over all
# axes; a GPOS kern feature of class pairs.
# "big <folder> <axes>...": 300 glyphs into <folder>/axes<n>.ttf for each count; then for each
# font the default and three corners of its first four axes (the others at their default) as
# fontTools' instancer gives them, a line "<axes> <corner> <glyph> <advance> <x y>..." per
# glyph, corner bit a set for 100 on axis a; and a line "<axes> -1 <coordinates>" per named
# instance with its first four coordinates.
# "seed <source tree>": a small font of five axes into the import fuzz corpus (checked in).
import os
import sys
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.TupleVariation import TupleVariation
from fontTools.varLib import instancer

TAGS = ["wght", "wdth", "opsz", "slnt", "GRAD", "XTRA"]


def outline(g):
    """A quadrilateral and a triangle, different for each glyph."""
    w = 300 + g % 200
    box = [(40, 0), (40 + g % 17, 600 + g % 90), (w, 650), (w - g % 23, 0)]
    tri = [(100, 100), (150 + g % 31, 400), (200, 100 + g % 13)]
    pen = TTGlyphPen(None)
    for contour in (box, tri):
        pen.moveTo(contour[0])
        for p in contour[1:]:
            pen.lineTo(p)
        pen.closePath()
    return pen.glyph(), len(box) + len(tri), w + 60


def deltas(points, g, k):
    """Every point listed, phantoms too (the advance moves); different per glyph and tuple."""
    out = [((i * 7 + g * 3 + k * 13) % 41 - 20, (i * 5 + g + k * 11) % 29 - 14) for i in range(points)]
    return out + [(0, 0), (10 + 7 * k + g % 5, 0), (0, 0), (0, 0)]


def build(path, axes, glyphs, instances):
    tags = TAGS[:axes]
    names = [".notdef"] + [chr(c) for c in range(ord("A"), ord("Z") + 1)] + ["g%03d" % g for g in range(27, glyphs)]
    names = names[:glyphs]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({0x41 + g - 1 if g <= 26 else 0x4E00 + g: n for g, n in enumerate(names) if g})
    made = {n: outline(g) for g, n in enumerate(names)}
    fb.setupGlyf({n: m[0] for n, m in made.items()})
    fb.setupHorizontalMetrics({n: (m[2], 40) for n, m in made.items()})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Axes%d" % axes, "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    fb.setupFvar([(t, 0, 0, 100, t) for t in tags],
                 [dict(location={t: (j * 37 + a * 23) % 101 for a, t in enumerate(tags)}, stylename="Style %d" % j)
                  for j in range(instances)])
    corners = [{t: (0, 1, 1)} for t in tags]
    if axes > 4:
        corners.append({tags[0]: (0, 1, 1), tags[-1]: (0, 1, 1)})
    fb.setupGvar({n: [TupleVariation(c, deltas(made[n][1], g, k)) for k, c in enumerate(corners)]
                  for g, n in enumerate(names)})
    # Class kerning: the first third of the glyphs in classes against the last third.
    third = glyphs // 3
    size = max(3, third // 10)
    left = [names[1 + i:1 + i + size] for i in range(0, third - size, size)]
    right = [names[2 * third + i:2 * third + i + size] for i in range(0, third - size, size)]
    fea = "".join("@L%d = [%s];\n" % (i, " ".join(c)) for i, c in enumerate(left))
    fea += "".join("@R%d = [%s];\n" % (i, " ".join(c)) for i, c in enumerate(right))
    fea += "feature kern {\n"
    fea += "".join("  pos @L%d @R%d %d;\n" % (i, j, -((i * 7 + j * 3) % 50) - 5)
                   for i in range(len(left)) for j in range(len(right)) if (i + 2 * j) % 3 != 1)
    fea += "} kern;\n"
    addOpenTypeFeaturesFromString(fb.font, fea)
    fb.save(path)


def corners_of(path, axes):
    tags = TAGS[:axes]
    for instance in TTFont(path)["fvar"].instances:
        print(axes, -1, *[instance.coordinates[t] for t in tags[:4]])
    for corner in (0, 1, 8, 15):
        font = TTFont(path)
        if corner:
            font = instancer.instantiateVariableFont(font, {t: (100 if a < 4 and corner >> a & 1 else 0)
                                                           for a, t in enumerate(tags)})
        glyf = font["glyf"]
        for g, n in enumerate(font.getGlyphOrder()):
            coords = glyf[n].getCoordinates(glyf)[0]
            print(axes, corner, g, font["hmtx"][n][0], *[v for p in coords for v in p])


if sys.argv[1] == "big":
    for axes in map(int, sys.argv[3:]):
        path = os.path.join(sys.argv[2], "axes%d.ttf" % axes)
        build(path, axes, 300, 20)
        corners_of(path, axes)
else:
    build(os.path.join(sys.argv[2], "tests/fuzz/opentype_import/corpus/five_axes.ttf"), 5, 12, 3)
