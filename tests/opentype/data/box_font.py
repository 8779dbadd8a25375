# The font the layout fixtures start from: one box per glyph, each a little wider than the last.
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def box(x0, x1):
    p = TTGlyphPen(None)
    p.moveTo((x0, 0)); p.lineTo((x0, 700)); p.lineTo((x1, 700)); p.lineTo((x1, 0)); p.closePath()
    return p.glyph()


def box_font(order, cmap, family, step):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf({n: box(50, 450 + step * k) for k, n in enumerate(order)})
    fb.setupHorizontalMetrics({n: (600, 50) for n in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    return fb
