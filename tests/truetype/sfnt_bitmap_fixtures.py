# Embedded bitmap fixtures made with fontTools. "make DIR": writes strikes.ttf (three strikes
# over every image format fontTools writes and index formats 1 to 5) and prints the bitmaps it
# holds. "dump FILE": prints the bitmaps fontTools decodes from FILE. One line per glyph:
# ppem depth glyph height width bearingX bearingY advance rows (hex, comma-separated).
import io
import random
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

NAMES = [".notdef"] + ["g%d" % i for i in range(1, 13)]
LINE = ("ascender", "descender", "widthMax", "caretSlopeNumerator", "caretSlopeDenominator",
        "caretOffset", "minOriginSB", "minAdvanceSB", "maxBeforeBL", "minAfterBL", "pad1", "pad2")


def line_metrics(direction, asc, desc, **more):
    values = {n: 0 for n in LINE}
    values.update(ascender=asc, descender=desc, **more)
    body = "".join('<%s value="%d"/>' % (n, values[n]) for n in LINE)
    return '<sbitLineMetrics direction="%s">%s</sbitLineMetrics>' % (direction, body)


def size_table(ppem, depth, asc, desc):
    hori = line_metrics("hori", asc, desc, widthMax=ppem + 2, caretSlopeNumerator=1, minOriginSB=-1,
                        minAdvanceSB=1, maxBeforeBL=asc - 1, minAfterBL=desc + 1)
    vert = line_metrics("vert", ppem // 2, -(ppem // 2), widthMax=ppem, caretSlopeDenominator=1, minOriginSB=1,
                        minAdvanceSB=2, maxBeforeBL=3, minAfterBL=-3)
    return ("<bitmapSizeTable>" + hori + vert +
            '<colorRef value="0"/><startGlyphIndex value="0"/><endGlyphIndex value="0"/>'
            '<ppemX value="%d"/><ppemY value="%d"/><bitDepth value="%d"/><flags value="1"/>'
            "</bitmapSizeTable>" % (ppem, ppem, depth))


def rows_of(rng, w, h, depth):
    stride = (w * depth + 7) // 8
    out = []
    for _ in range(h):
        row = bytearray(rng.randrange(256) for _ in range(stride))
        spare = stride * 8 - w * depth
        if spare:
            row[-1] &= (0xFF << spare) & 0xFF
        out.append(row.hex())
    return out


def pack(rows, bits, bit_aligned):
    if not bit_aligned:
        return b"".join(bytes.fromhex(r) for r in rows)
    stream = "".join(bin(int(r, 16))[2:].zfill(len(r) * 4)[:bits] for r in rows)
    stream += "0" * (-len(stream) % 8)
    return bytes(int(stream[i:i + 8], 2) for i in range(0, len(stream), 8))


def unpack(data, bits, height, bit_aligned):
    stride = (bits + 7) // 8
    if not bit_aligned:
        return [data[r * stride:(r + 1) * stride].hex() for r in range(height)]
    stream = "".join(bin(b)[2:].zfill(8) for b in data)
    rows = []
    for r in range(height):
        row = stream[r * bits:(r + 1) * bits]
        row += "0" * (stride * 8 - len(row))
        rows.append(bytes(int(row[i:i + 8], 2) for i in range(0, len(row), 8)).hex())
    return rows


def big(m):
    return ("<BigGlyphMetrics><height value=\"%d\"/><width value=\"%d\"/><horiBearingX value=\"%d\"/>"
            "<horiBearingY value=\"%d\"/><horiAdvance value=\"%d\"/><vertBearingX value=\"0\"/>"
            "<vertBearingY value=\"0\"/><vertAdvance value=\"0\"/></BigGlyphMetrics>" % m)


def small(m):
    return ("<SmallGlyphMetrics><height value=\"%d\"/><width value=\"%d\"/><BearingX value=\"%d\"/>"
            "<BearingY value=\"%d\"/><Advance value=\"%d\"/></SmallGlyphMetrics>" % m)


def make(folder):
    rng = random.Random(7)
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(NAMES)
    # g12 has an astral code only, which the (3, 1) map cannot hold.
    fb.setupCharacterMap({**{0x41 + i - 1: "g%d" % i for i in range(1, 12)}, 0x1F600: "g12"})
    # Outlines for .notdef alone, as fonts of bitmaps carry them.
    notdef = TTGlyphPen(None)
    notdef.moveTo((50, 0))
    notdef.lineTo((50, 700))
    notdef.lineTo((450, 700))
    notdef.lineTo((450, 0))
    notdef.closePath()
    fb.setupGlyf({n: (notdef if n == ".notdef" else TTGlyphPen(None)).glyph() for n in NAMES})
    fb.setupHorizontalMetrics({n: (500, 0) for n in NAMES})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Strikes", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    # (ppem, depth, [(index format, image format, glyphs)])
    layout = [
        (10, 1, [(1, 1, [1, 2]), (3, 2, [3, 4]), (1, 7, [5]), (4, 6, [6, 8]), (2, 5, [9, 10]), (5, 5, [11, 12])]),
        (12, 8, [(3, 1, [1, 2])]),
        # Glyph 3 is missing from its range: an entry of no bytes.
        (14, 1, [(3, 1, [1, 2, 4])]),
    ]
    eblc, ebdt = ["<EBLC><header version=\"2.0\"/>"], ["<EBDT><header version=\"2.0\"/>"]
    for s, (ppem, depth, subs) in enumerate(layout):
        eblc.append('<strike index="%d">' % s + size_table(ppem, depth, 8, -2))
        ebdt.append('<strikedata index="%d">' % s)
        for index_format, image_format, ids in subs:
            fixed = index_format in (2, 5)
            shared = (rng.randrange(1, 9), rng.randrange(1, 13), rng.randrange(-2, 3), rng.randrange(0, 9), 12)
            attrs = 'imageFormat="%d" firstGlyphIndex="%d" lastGlyphIndex="%d"' % (image_format, ids[0], ids[-1])
            tag = "eblc_index_sub_table_%d" % index_format
            body = ""
            if fixed:
                size = (shared[0] * shared[1] * depth + 7) // 8
                body = '<imageSize value="%d"/>' % size + big(shared)
            body += "".join('<glyphLoc name="g%d"/>' % g for g in ids)
            eblc.append("<%s %s>%s</%s>" % (tag, attrs, body, tag))
            for g in ids:
                m = shared if fixed else (rng.randrange(1, 11), rng.randrange(1, 14), rng.randrange(-3, 4),
                                          rng.randrange(0, 11), rng.randrange(1, 200))
                rows = rows_of(rng, m[1], m[0], depth)
                metrics = "" if fixed else (big(m) if image_format in (6, 7) else small(m))
                raw = pack(rows, m[1] * depth, image_format in (2, 5, 7))
                ebdt.append('<ebdt_bitmap_format_%d name="g%d">%s<rawimagedata>%s</rawimagedata>'
                            '</ebdt_bitmap_format_%d>' % (image_format, g, metrics, raw.hex(), image_format))
        eblc.append("</strike>")
        ebdt.append("</strikedata>")
    eblc.append("</EBLC>")
    ebdt.append("</EBDT>")
    ttx = "<ttFont>" + "".join(eblc) + "".join(ebdt) + "</ttFont>"
    fb.font.importXML(io.StringIO(ttx))
    path = folder + "/strikes.ttf"
    fb.save(path)
    # What fontTools reads back from the file is the reference.
    print(dump(path))


def dump(path):
    font = TTFont(path)
    lines = []
    eblc, ebdt = font["EBLC"], font["EBDT"]
    for strike, data in zip(eblc.strikes, ebdt.strikeData):
        size = strike.bitmapSizeTable
        glyphs = {}
        for sub in strike.indexSubTables:
            for name in sub.names:
                bitmap = data[name]
                metrics = getattr(bitmap, "metrics", None) or sub.metrics
                bit_aligned = type(bitmap).__name__[-1] in "257"
                rows = unpack(bitmap.imageData, metrics.width * size.bitDepth, metrics.height, bit_aligned)
                if hasattr(metrics, "horiBearingX"):
                    m = (metrics.horiBearingX, metrics.horiBearingY, metrics.horiAdvance)
                else:
                    m = (metrics.BearingX, metrics.BearingY, metrics.Advance)
                glyphs[font.getGlyphID(name)] = "%d %d %d %d %d %s" % (metrics.height, metrics.width, m[0], m[1],
                                                                      m[2], ",".join(rows))
        lines += ["%d %d %d %s" % (size.ppemY, size.bitDepth, g, glyphs[g]) for g in sorted(glyphs)]
    return "\n".join(lines)


if sys.argv[1] == "make":
    make(sys.argv[2])
else:
    print(dump(sys.argv[2]))
