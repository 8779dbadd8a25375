# Builds layout.ttf (argv[1]): six glyphs with GDEF classes and a caret, a GPOS kern pair, a
# GSUB ligature and a format-0 kern table. Run with python3-fonttools; the file is checked in.
import sys
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.ttLib import newTable
from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0
from box_font import box_font
order = [".notdef", "A", "V", "f", "i", "f_i"]
fb = box_font(order, {65: "A", 86: "V", 102: "f", 105: "i"}, "Layout", 10)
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
