# Compares a font our sfnt library wrote with the font it read, table by table, as fontTools
# decompiles them: argv[1] the original, argv[2] the written font (its checksums checked).
# Prints one line per difference, then "done".
import sys
from fontTools.ttLib import TTFont

original = TTFont(sys.argv[1])
written = TTFont(sys.argv[2], checkChecksums=2)
report = []


def fields(table, skip):
    return {k: v for k, v in vars(table).items() if k not in skip}


def glyph_form(font, name):
    glyf = font["glyf"]
    g = glyf[name]
    g.expand(glyf)
    form = {k: getattr(g, k, None) for k in ("numberOfContours", "xMin", "yMin", "xMax", "yMax")}
    if g.numberOfContours > 0:
        form["points"] = list(g.coordinates)
        form["ends"] = list(g.endPtsOfContours)
        form["flags"] = [f & 0x41 for f in g.flags]
        form["program"] = g.program.getBytecode() if hasattr(g, "program") else b""
    elif g.numberOfContours < 0:
        form["components"] = [vars(c) for c in g.components]
        form["program"] = g.program.getBytecode() if hasattr(g, "program") else b""
    else:
        form = {"empty": True}
    return form


def cmap_maps(font):
    maps = {}
    for t in font["cmap"].tables:
        if t.format == 14:
            form = {k: sorted(v, key=str) for k, v in t.uvsDict.items()}
        else:
            form = {c: g for c, g in t.cmap.items() if g != ".notdef"}
        maps[(t.platformID, t.platEncID)] = form
    return maps


before = sorted(original.reader.keys())
after = sorted(written.reader.keys())
if before != after:
    report.append("tables %s became %s" % (before, after))
for tag in before:
    if tag not in written.reader or tag == "loca":
        continue
    if tag == "glyf":
        for name in original.getGlyphOrder():
            a, b = glyph_form(original, name), glyph_form(written, name)
            if a != b:
                report.append("glyf %s: %s became %s" % (name, str(a)[:200], str(b)[:200]))
        continue
    if tag == "head":
        skip = {"modified", "checkSumAdjustment", "indexToLocFormat"}
    elif tag == "maxp":
        skip = {"numGlyphs"}
    elif tag == "hhea":
        skip = {"advanceWidthMax", "minLeftSideBearing", "minRightSideBearing", "xMaxExtent", "numberOfHMetrics"}
        expected = original["hhea"]
        expected.recalc(original)
        got = written["hhea"]
        for k in sorted(skip - {"numberOfHMetrics"}):
            if getattr(expected, k) != getattr(got, k):
                report.append("hhea %s: recalculated %s, written %s" % (k, getattr(expected, k), getattr(got, k)))
    elif tag in ("hmtx", "vmtx"):
        if original[tag].metrics != written[tag].metrics:
            report.append("%s metrics differ" % tag)
        continue
    elif tag == "post":
        # Names go out as version 2.0 (3.0 without them): compared as glyph names.
        if original.getGlyphOrder() != written.getGlyphOrder():
            report.append("post glyph names differ")
        skip = {"formatType", "mapping", "extraNames", "glyphOrder", "data"}
    elif tag == "kern":
        # Compared as pairs: the table goes out in the version-0 layout.
        def pairs(font):
            return [sorted(t.kernTable.items()) for t in font["kern"].kernTables
                    if getattr(t, "format", 0) == 0 and hasattr(t, "kernTable")]
        if pairs(original) != pairs(written):
            report.append("kern pairs differ")
        continue
    elif tag == "name":
        # Records are sorted and their texts no longer shared.
        def records(font):
            return sorted((n.platformID, n.platEncID, n.langID, n.nameID, n.string) for n in font["name"].names)
        if records(original) != records(written):
            report.append("name records differ")
        continue
    elif tag == "cmap":
        # One map per (platform, encoding); subtables shared in the file come apart.
        a, b = cmap_maps(original), cmap_maps(written)
        if a.keys() != b.keys():
            report.append("cmap pairs %s became %s" % (sorted(a), sorted(b)))
        for key in sorted(a.keys() & b.keys()):
            if a[key] != b[key]:
                report.append("cmap %s: map differs" % (key,))
        continue
    elif tag in ("head", "maxp", "vhea"):
        skip = set()
    else:
        if original.reader[tag] != written.reader[tag]:
            report.append("%s bytes differ" % tag)
        continue
    a, b = fields(original[tag], skip), fields(written[tag], skip)
    if a != b:
        report.append("%s: %s became %s" % (tag, a, b))
for line in report[:40]:
    print(line)
print("done")
