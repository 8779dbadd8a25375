# What the TrueType import should make of a font, as fontTools reads it: argv[1] the font,
# argv[2] the units per em the import scales to (0: the font's own), argv[3] the index of
# the font in a collection. One fact a line, tab-separated.
import sys
import math
import zlib
from fontTools.ttLib import TTFont

font = TTFont(sys.argv[1], fontNumber=int(sys.argv[3]), lazy=False)
upm = font["head"].unitsPerEm
target = int(sys.argv[2]) or upm
scale = target / upm


def rounded(v):
    return math.ceil(v * scale - 0.5)


out = ["upm\t%d" % target]
name = font["name"]
for nid in (1, 2, 6):
    rec = name.getName(nid, 3, 1, 0x409)
    if rec is not None:
        out.append("name\t%d\t%s" % (nid, rec.toUnicode()))

order = font.getGlyphOrder()
# The map of all of Unicode when the font has one, else the (3, 1) map.
best = None
for platform, encoding in ((3, 10), (0, 4), (3, 1)):
    table = font["cmap"].getcmap(platform, encoding)
    if table is not None and (table.format == 12 or encoding == 1):
        best = table
        break
codes = {}
for code, glyph in (best.cmap.items() if best else []):
    codes.setdefault(font.getGlyphID(glyph), []).append(code)
post = font["post"]
names = post.glyphOrder if post.formatType == 2.0 and hasattr(post, "glyphOrder") else None
bad = set("-= \\/()[],:;`\"'%$!<>|")
for i, g in enumerate(order):
    adv = font["hmtx"][g][0]
    n = "" if names is None else names[i]
    if n == ".notdef" and i != 0 or "#" in n:
        n = ""  # renamed by the import
    n = "".join("_" if c in bad else c for c in n)
    if n[:1].isdigit():
        n = "_" + n
    out.append("glyph\t%d\t%d\t%s\t%s" % (i, rounded(adv), n, " ".join(str(c) for c in sorted(codes.get(i, [])))))
if "kern" in font:
    for sub in font["kern"].kernTables:
        for (l, r), v in sub.kernTable.items():
            if v:
                out.append("kern\t%d\t%d\t%d" % (font.getGlyphID(l), font.getGlyphID(r), rounded(v)))
if "cvt " in font:
    out.append("cvt\t" + " ".join(str(v) for v in font["cvt "].values))
for tag in ("fpgm", "prep"):
    if tag in font:
        out.append(tag + "\t" + font[tag].program.getBytecode().hex())
if "gasp" in font:
    out.append("gasp\t" + " ".join("%d %d" % kv for kv in sorted(font["gasp"].gaspRange.items())))
if "hdmx" in font:
    out.append("hdmx\t" + " ".join(str(p) for p in sorted(font["hdmx"].hdmx)))
for tag in font.reader.keys():
    data = font.reader[tag]
    out.append("raw\t%s\t%d\t%d" % (tag, len(data), zlib.crc32(data)))
print("\n".join(out))
print("done")
