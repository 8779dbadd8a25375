"""Builds a TrueType font of polygon glyphs with glyph programs, for the hinting oracle.

Input lines: "glyph ADVANCE", then "contour X Y X Y ..." lines, then "asm", the glyph's
instructions in fontTools assembly one per line, and "end". Glyph k maps to U+0041 + k.
Usage: hint_font_builder.py INPUT OUTPUT
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables import ttProgram


def read(path):
    glyphs, current, in_asm = [], None, False
    for line in open(path, encoding="ascii"):
        line = line.rstrip("\n")
        if line.startswith("glyph "):
            current = {"advance": int(line.split()[1]), "contours": [], "asm": []}
            in_asm = False
        elif line == "asm":
            in_asm = True
        elif line == "end":
            glyphs.append(current)
        elif in_asm:
            current["asm"].append(line)
        elif line.startswith("contour "):
            v = [int(t) for t in line.split()[1:]]
            current["contours"].append(list(zip(v[0::2], v[1::2])))
    return glyphs


def main():
    glyphs = read(sys.argv[1])
    names = [".notdef"] + ["g%d" % k for k in range(len(glyphs))]
    fb = FontBuilder(1024, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({0x41 + k: "g%d" % k for k in range(len(glyphs))})
    outlines, metrics = {".notdef": TTGlyphPen(None).glyph()}, {".notdef": (512, 0)}
    for k, g in enumerate(glyphs):
        pen = TTGlyphPen(None)
        for contour in g["contours"]:
            pen.moveTo(contour[0])
            for p in contour[1:]:
                pen.lineTo(p)
            pen.closePath()
        glyph = pen.glyph()
        glyph.program = ttProgram.Program()
        glyph.program.fromAssembly(g["asm"])
        outlines["g%d" % k] = glyph
        metrics["g%d" % k] = (g["advance"], 0)
    fb.setupGlyf(outlines)
    glyf = fb.font["glyf"]
    for name in names:
        glyf[name].recalcBounds(glyf)
        if name != ".notdef":
            metrics[name] = (metrics[name][0], glyf[name].xMin)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=900, descent=-200)
    fb.setupNameTable({"familyName": "HintOracle", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    fb.setupMaxp()
    maxp = fb.font["maxp"]
    maxp.maxStackElements = 512
    maxp.maxSizeOfInstructions = max(len(outlines[n].program.getBytecode()) for n in names if hasattr(outlines[n], "program"))
    maxp.maxZones = 2
    maxp.maxTwilightPoints = 0
    maxp.maxStorage = 0
    maxp.maxFunctionDefs = 0
    fb.save(sys.argv[2])


if __name__ == "__main__":
    main()
