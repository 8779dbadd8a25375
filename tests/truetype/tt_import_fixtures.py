# Small TrueType fonts for the import tests, built with fontTools' fontBuilder into the folder
# argv[1]. Each font shows one behaviour of the import; the tests name them by file.
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables import _c_m_a_p
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent
from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0

out = sys.argv[1]


def square(pen, x0, y0, x1, y1):
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()


def empty():
    return TTGlyphPen(None).glyph()


def simple(draw):
    pen = TTGlyphPen(None)
    draw(pen)
    return pen.glyph()


def circle():
    # Four off-curve points and no on-curve point: the implied-on-curve circle.
    g = Glyph()
    g.coordinates = _coords([(100, 0), (200, 100), (100, 200), (0, 100)])
    g.flags = bytearray([0, 0, 0, 0])
    g.endPtsOfContours = [3]
    g.numberOfContours = 1
    g.program = _program()
    return g


def late_start():
    # Two off-curve points, then the on-curve ones: the contour starts at its third point.
    g = Glyph()
    g.coordinates = _coords([(0, 0), (50, 100), (100, 0), (100, -50), (0, -50), (300, 300)])
    g.flags = bytearray([0, 0, 1, 1, 1, 1])
    g.endPtsOfContours = [4, 5]
    g.numberOfContours = 2
    g.program = _program()
    return g


def _coords(points):
    from fontTools.ttLib.tables._g_l_y_f import GlyphCoordinates
    return GlyphCoordinates(points)


def _program():
    from fontTools.ttLib.tables import ttProgram
    p = ttProgram.Program()
    p.fromBytecode(b"")
    return p


def composite(parts):
    g = Glyph()
    g.numberOfContours = -1
    g.components = []
    for name, dx, dy, scale, flags in parts:
        c = GlyphComponent()
        c.glyphName = name
        c.x, c.y = dx, dy
        c.flags = flags
        if isinstance(scale, (int, float)):
            c.transform = [[scale, 0], [0, scale]]
            c.flags |= 0x8
        elif scale is not None:
            c.transform = scale
            c.flags |= 0x80
        g.components.append(c)
    return g


def build(path, glyphs, advances, cmap=None, names=None, upm=1000, os2=None, post_names=True,
          kern=None, extra=None, cmap_tables=None):
    order = [n for n, _ in glyphs]
    fb = FontBuilder(upm, isTTF=True)
    fb.setupGlyphOrder(order)
    if cmap_tables is None:
        fb.setupCharacterMap(cmap or {})
    fb.setupGlyf(dict(glyphs))
    glyf = fb.font["glyf"]
    metrics = {}
    for n in order:
        g = glyf[n]
        g.recalcBounds(glyf)
        metrics[n] = (advances.get(n, 500), getattr(g, "xMin", 0))
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable(names if isinstance(names, dict) else {"familyName": "Plain", "styleName": "Regular"})
    if cmap_tables is not None:
        table = newTable("cmap")
        table.tableVersion = 0
        table.tables = []
        for platform, encoding, fmt, mapping in cmap_tables:
            sub = _c_m_a_p.CmapSubtable.newSubtable(fmt)
            sub.platformID, sub.platEncID, sub.language = platform, encoding, 0
            sub.cmap = mapping
            table.tables.append(sub)
        fb.font["cmap"] = table
    args = dict(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200,
                version=4, sxHeight=500, sCapHeight=700, achVendID="AB  ")
    args.update(os2 or {})
    fb.setupOS2(**args)
    fb.setupPost(keepGlyphNames=post_names)
    fb.setupHead(unitsPerEm=upm, fontRevision=1.5)
    if kern:
        k = newTable("kern")
        k.version = 0
        sub = KernTable_format_0()
        sub.version, sub.coverage, sub.kernTable = 0, 1, dict(kern)
        k.kernTables = [sub]
        fb.font["kern"] = k
    if extra:
        extra(fb.font)
    if callable(names):
        names(fb.font)
    fb.save(path)


def _backwards(compile):
    # Appends a group whose last code lies below its first.
    def wrapped(ttFont):
        data = bytearray(compile(ttFont))
        count = int.from_bytes(data[12:16], "big")
        data[12:16] = (count + 1).to_bytes(4, "big")
        data += (0x50).to_bytes(4, "big") + (0x45).to_bytes(4, "big") + (1).to_bytes(4, "big")
        # A group running to the end of the 32-bit codes.
        data[12:16] = (count + 2).to_bytes(4, "big")
        data += (0x10FFF0).to_bytes(4, "big") + (0xFFFFFFFF).to_bytes(4, "big") + (1).to_bytes(4, "big")
        data[4:8] = len(data).to_bytes(4, "big")
        return bytes(data)
    return wrapped


def box():
    return simple(lambda p: square(p, 100, 0, 400, 700))


# Scaling, glyph conversion, kerning, post names and the composed font name.
build(out + "/basic.ttf",
      [(".notdef", box()), ("A", box()), ("circle", circle()), ("late", late_start()),
       ("comp", composite([("A", 10, 20, None, 0x2 | 0x4), ("circle", 300, 5, 0.5, 0x2)])),
       ("space", empty()), ("nothing", empty()), ("A,B(1)", box()), ("1stglyph", box()),
       ("rotated", composite([("A", 0, 0, [[0, 1], [-1, 0]], 0x2)]))],
      {".notdef": 500, "A": 1001, "circle": 600, "comp": 700, "space": 255, "nothing": 0},
      cmap={0x41: "A", 0x25CB: "circle", 0x20: "space", 0x42: "A,B(1)"},
      names={"familyName": "My Font", "styleName": "Bold Italic", "copyright": "(c) 2001 Somebody",
             "fullName": "My Font Bold Italic"},
      upm=2000, kern=[(("A", "circle"), -5), (("circle", "A"), 5), (("A", "nothing"), 9), (("A", "1stglyph"), 11)],
      extra=lambda f: (f["post"].__setattr__("underlineThickness", 101),
                       f["post"].__setattr__("underlinePosition", -301)))

# The last kerning pair names a glyph past the font's glyphs.
data = bytearray(open(out + "/basic.ttf", "rb").read())
from fontTools.ttLib import TTFont as _TTFont
kern = _TTFont(out + "/basic.ttf").reader.tables["kern"]
at = kern.offset + kern.length - 4
data[at:at + 2] = (999).to_bytes(2, "big")
open(out + "/kernpast.ttf", "wb").write(data)

# A symbol map only.
build(out + "/symbol.ttf", [(".notdef", box()), ("glyph1", box())], {},
      cmap_tables=[(3, 0, 4, {0xF041: "glyph1"})])


# A Macintosh-only font whose family name is on platform 1 in language 0 alone.
def mac_names(font):
    name = font["name"]
    name.names = []
    name.setName("Mac Family", 1, 1, 0, 0)
    name.setName("Mac Style", 2, 1, 0, 0)


build(out + "/mac.ttf", [(".notdef", box()), ("yen", box())], {},
      cmap_tables=[(1, 0, 6, {0xA5: "yen"})], names=mac_names)


# No family name; a descent stored negated; an ascent far above the box; an old OS/2.
def no_names(font):
    font["name"].names = []


build(out + "/untitled.ttf", [(".notdef", box()), ("H", box()), ("x", simple(lambda p: square(p, 0, 0, 400, 480)))],
      {}, cmap={0x48: "H", 0x78: "x"}, names=no_names,
      os2=dict(usWinDescent=65336, usWinAscent=5700, version=1))

# A Unicode-platform map of format 12 alone, with an astral code for a glyph without a post
# name and a group that runs backwards.
build(out + "/astral.ttf",
      [(".notdef", box()), ("g1", box()), ("g2", box()), ("g3", box()), ("g4", box()), ("g5", box()),
       ("g6", box()), ("g7", box())], {},
      cmap_tables=[(0, 4, 12, {0x1F600: "g7", 0x41: "g5"})], post_names=False,
      extra=lambda f: f["cmap"].tables[0].__setattr__("compile", _backwards(f["cmap"].tables[0].compile)))

# Codes of the BMP and of plane 1: (3, 1) and (3, 10) maps.
build(out + "/planes.ttf",
      [(".notdef", box()), ("myA", box()), ("eacute", box()), ("mathA", box()), ("both", box())], {},
      cmap={0x41: "myA", 0xE9: "eacute", 0x1D400: "mathA", 0x2200: "both", 0x1D401: "both"})


def patch_post_index(path, glyph, index):
    from fontTools.ttLib import TTFont
    at = TTFont(path).reader.tables["post"].offset + 34 + 2 * glyph
    data = bytearray(open(path, "rb").read())
    data[at:at + 2] = index.to_bytes(2, "big")
    open(path, "wb").write(data)


# Glyph 5's post name is the standard name 0.
build(out + "/nullname.ttf",
      [(".notdef", box()), ("g1", box()), ("g2", box()), ("g3", box()), ("g4", box()), ("g5", box())], {},
      cmap={0x41: "g5"})
patch_post_index(out + "/nullname.ttf", 5, 0)

# A Shift-JIS map only.
build(out + "/sjis.ttf", [(".notdef", box()), ("a", box()), ("b", box())], {},
      cmap_tables=[(3, 2, 4, {0x82A0: "a", 0x41: "b"})])

# A VDMX table whose only 1:1 ratio record names the second group.
def vdmx(font):
    v = newTable("VDMX")
    v.version = 1
    v.ratRanges = [dict(bCharSet=1, xRatio=1, yStartRatio=1, yEndRatio=1, groupIndex=1)]
    v.groups = [{10: (8, -2)}, {20: (16, -4), 21: (17, -5)}]
    v.numRecs, v.numRatios = 2, 1
    font["VDMX"] = v


build(out + "/vdmx.ttf", [(".notdef", box())], {}, extra=vdmx)


# One contour of 32767 off-curve points: the added on-curve point would not fit.
def huge():
    g = Glyph()
    g.coordinates = _coords([(i % 1000, (i * 7) % 1000) for i in range(32767)])
    g.flags = bytearray(32767)
    g.endPtsOfContours = [32766]
    g.numberOfContours = 1
    g.program = _program()
    return g


build(out + "/huge.ttf", [(".notdef", box()), ("huge", huge()), ("small", circle())], {"huge": 900})

# Many glyphs for the refusal of large fonts.
build(out + "/many.ttf", [(".notdef", box())] + [("g%d" % i, empty()) for i in range(1, 1002)], {})
# Two of the fonts above in one collection.
from fontTools.ttLib import TTCollection, TTFont
collection = TTCollection()
collection.fonts = [TTFont(out + "/symbol.ttf"), TTFont(out + "/basic.ttf")]
collection.save(out + "/pair.ttc")
print("done")
