# Builds aat.ttf (argv[1]): an AAT font without GSUB and GPOS, whose 'morx' ligature machine
# makes fi and fl and whose 'kern' table (version 1.0) holds one class subtable (format 2):
# [A T] x [V W] -80, [A T] x [o] -40, [o] x [V W] -30. Run with python3-fonttools; the file is
# checked in.
import io
import struct
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables.DefaultTable import DefaultTable


def transition(glyph_class, new_state, mark=False, ligate=False):
    flags = '<Flags value="SetComponent"/>' if mark else ""
    actions = '<Action GlyphIndexDelta="0"/>' * 2 if ligate else ""
    return '<Transition onGlyphClass="%d"><NewState value="%d"/>%s%s</Transition>' % (glyph_class, new_state, flags, actions)


def state(index, after_f):
    # Classes 0-3 are the reserved ones; f is 4, i 5 and l 6. After an f, i or l ligates.
    cells = [transition(c, 0) for c in range(4)] + [transition(4, 1, mark=True)]
    cells += [transition(c, 0, mark=after_f, ligate=after_f) for c in (5, 6)]
    return '<State index="%d">%s</State>' % (index, "".join(cells))


# One chain, one feature (ligatures, on by default), one ligature machine making fi and fl.
MORX = (
    '<ttFont><morx><Version value="2"/><Reserved value="0"/><MorphChain index="0">'
    '<DefaultFlags value="0x00000001"/>'
    '<MorphFeature index="0"><FeatureType value="1"/><FeatureSetting value="2"/>'
    '<EnableFlags value="0x00000001"/><DisableFlags value="0xFFFFFFFE"/></MorphFeature>'
    '<MorphSubtable index="0"><TextDirection value="Horizontal"/><ProcessingOrder value="LayoutOrder"/>'
    '<SubFeatureFlags value="0x00000001"/><LigatureMorph><StateTable>'
    '<GlyphClass glyph="f" value="4"/><GlyphClass glyph="i" value="5"/><GlyphClass glyph="l" value="6"/>'
    + state(0, False) + state(1, True) +
    # Component values by glyph id (f 1, i 2, l 3) sum to the ligature's index.
    '<LigComponents><LigComponent index="0" value="0"/><LigComponent index="1" value="0"/>'
    '<LigComponent index="2" value="0"/><LigComponent index="3" value="1"/></LigComponents>'
    '<Ligatures><Ligature glyph="fi" index="0"/><Ligature glyph="fl" index="1"/></Ligatures>'
    "</StateTable></LigatureMorph></MorphSubtable></MorphChain></morx></ttFont>"
)

# The ligature components are indexed by glyph id: f, i and l come first.
order = [".notdef", "f", "i", "l", "fi", "fl", "A", "T", "V", "W", "o"]


def box(x0, x1):
    p = TTGlyphPen(None)
    p.moveTo((x0, 0)); p.lineTo((x0, 700)); p.lineTo((x1, 700)); p.lineTo((x1, 0)); p.closePath()
    return p.glyph()


def class_table(first, values):
    return struct.pack(">HH", first, len(values)) + struct.pack(">%dH" % len(values), *values)


def kern_format2():
    # Rows: 0 no class (V W), 1 [A T], 2 [o]; columns: 0 no class (A T), 1 [V W], 2 [o].
    rows = [[0, 0, 0], [0, -80, -40], [0, -30, 0]]
    row_width = 2 * len(rows[0])
    header, body = 8, 8
    left_at = header + body
    left_size = 4 + 2 * 5
    right_at = left_at + left_size
    array_at = right_at + 4 + 2 * 5
    ids = {n: i for i, n in enumerate(order)}
    left_row = {"A": 1, "T": 1, "V": 0, "W": 0, "o": 2}
    right_column = {"A": 0, "T": 0, "V": 1, "W": 1, "o": 2}
    names = sorted(left_row, key=lambda n: ids[n])
    left = class_table(ids[names[0]], [array_at + left_row[n] * row_width for n in names])
    right = class_table(ids[names[0]], [2 * right_column[n] for n in names])
    array = b"".join(struct.pack(">%dh" % len(r), *r) for r in rows)
    body = struct.pack(">HHHH", row_width, left_at, right_at, array_at) + left + right + array
    subtable = struct.pack(">LHH", header + len(body), 0x0002, 0) + body
    return struct.pack(">LL", 0x00010000, 1) + subtable


fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(order)
fb.setupCharacterMap({ord(c): c for c in "ATVWofil"})
fb.setupGlyf({n: box(50, 450 + 10 * k) for k, n in enumerate(order)})
fb.setupHorizontalMetrics({n: (600, 50) for n in order})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "Aat", "styleName": "Regular"})
fb.setupOS2()
fb.setupPost()
fb.font.importXML(io.BytesIO(MORX.encode()))
kern = DefaultTable("kern")
kern.data = kern_format2()
fb.font["kern"] = kern
fb.save(sys.argv[1])
