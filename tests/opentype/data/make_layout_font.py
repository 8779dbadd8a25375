# Builds layout.ttf (argv[1]): six glyphs with GDEF classes and a caret, a GPOS kern pair, a
# GSUB ligature and a format-0 kern table. Run with python3-fonttools; the file is checked in.
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.ttLib import newTable
from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0
def box(x0, x1):
    p = TTGlyphPen(None)
    p.moveTo((x0, 0)); p.lineTo((x0, 700)); p.lineTo((x1, 700)); p.lineTo((x1, 0)); p.closePath()
    return p.glyph()
order = [".notdef", "A", "V", "f", "i", "f_i"]
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(order)
fb.setupCharacterMap({65: "A", 86: "V", 102: "f", 105: "i"})
fb.setupGlyf({n: box(50, 450 + 10 * k) for k, n in enumerate(order)})
fb.setupHorizontalMetrics({n: (600, 50) for n in order})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "Layout", "styleName": "Regular"})
fb.setupOS2()
fb.setupPost()
addOpenTypeFeaturesFromString(fb.font, """
languagesystem DFLT dflt;
languagesystem latn dflt;
table GDEF { GlyphClassDef [A V f i], [f_i], , ; LigatureCaretByPos f_i 300; } GDEF;
feature kern { pos A V -80; } kern;
feature liga { sub f i by f_i; } liga;
""")
kern = newTable("kern")
kern.version = 0
sub = KernTable_format_0()
sub.version, sub.coverage, sub.format = 0, 1, 0
sub.kernTable = {("A", "V"): -50}
kern.kernTables = [sub]
fb.font["kern"] = kern
fb.save(sys.argv[1])
