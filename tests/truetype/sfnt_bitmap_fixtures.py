# Embedded bitmap fixtures made with fontTools. "make DIR": writes strikes.ttf (three strikes
# over every image format fontTools writes and index formats 1 to 5) and prints the bitmaps it
# holds. "dump FILE": prints the bitmaps fontTools decodes from FILE. One line per glyph:
# ppem depth glyph height width bearingX bearingY advance rows (hex, comma-separated).
# "big DIR": fonts of 65,000 glyphs and eight strikes, sparse and dense, each as EBLC/EBDT and
# as bloc/bdat (the same tables under the Apple tags); prints "file ppem depth glyphs" for each
# strike. "seeds ROOT": the fuzz seeds of few images over many glyph indices, into the corpora
# of the source tree ROOT (the files are checked in).
import io
import os
import random
import sys
import tempfile
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables import E_B_D_T_, E_B_L_C_
from fontTools.ttLib.tables.BitmapGlyphMetrics import BigGlyphMetrics, SmallGlyphMetrics
from fontTools.ttLib.tables.DefaultTable import DefaultTable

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


def sbit_line(asc, desc, width):
    m = E_B_L_C_.SbitLineMetrics()
    for n in LINE:
        setattr(m, n, 0)
    m.ascender, m.descender, m.widthMax, m.caretSlopeNumerator = asc, desc, width, 1
    return m


def metrics_of(cls, height, width, bearing_x, bearing_y, advance):
    m = cls()
    m.height, m.width = height, width
    if cls is BigGlyphMetrics:
        m.horiBearingX, m.horiBearingY, m.horiAdvance = bearing_x, bearing_y, advance
        m.vertBearingX, m.vertBearingY, m.vertAdvance = 0, 0, 0
    else:
        m.BearingX, m.BearingY, m.Advance = bearing_x, bearing_y, advance
    return m


NOISE = random.Random(11).randbytes(1 << 16)


def image(seed, width, height, depth, bit_aligned):
    """Pixels taken from the noise at seed, the bits past the width (or the image) clear."""
    bits = width * depth
    if not height or not bits:
        return b""
    if bit_aligned:
        total = height * bits
        size = (total + 7) // 8
        start = seed % (len(NOISE) - size)
        data = bytearray(NOISE[start:start + size])
        data[-1] &= (0xFF << (size * 8 - total)) & 0xFF
        return bytes(data)
    stride = (bits + 7) // 8
    start = seed % (len(NOISE) - stride * height)
    data = bytearray(NOISE[start:start + stride * height])
    mask = (0xFF << (stride * 8 - bits)) & 0xFF
    for r in range(stride - 1, len(data), stride):
        data[r] &= mask
    return bytes(data)


class Strikes:
    """EBLC and EBDT of strikes added one index subtable at a time."""

    def __init__(self, names):
        self.names = names
        self.eblc, self.ebdt = newTable("EBLC"), newTable("EBDT")
        self.eblc.version = self.ebdt.version = 2.0
        self.eblc.strikes, self.ebdt.strikeData = [], []

    def strike(self, ppem, depth):
        strike = E_B_L_C_.Strike()
        size = strike.bitmapSizeTable
        size.hori, size.vert = sbit_line(ppem - ppem // 5, -(ppem // 5), ppem), sbit_line(ppem // 2, -(ppem // 2), ppem)
        size.colorRef = size.startGlyphIndex = size.endGlyphIndex = 0
        size.ppemX = size.ppemY = ppem
        size.bitDepth, size.flags = depth, 1
        self.eblc.strikes.append(strike)
        self.ebdt.strikeData.append({})

    def proportional(self, index_format, image_format, glyphs):
        """glyphs: (index, height, width, advance) each, in index order, with their own metrics."""
        strike, data = self.eblc.strikes[-1], self.ebdt.strikeData[-1]
        depth = strike.bitmapSizeTable.bitDepth
        sub = E_B_L_C_.eblc_sub_table_classes[index_format](None, None)
        sub.indexFormat, sub.imageFormat, sub.names = index_format, image_format, []
        cls = BigGlyphMetrics if image_format in (6, 7) else SmallGlyphMetrics
        for g, h, w, advance in glyphs:
            name = self.names[g]
            bitmap = E_B_D_T_.ebdt_bitmap_classes[image_format](None, None)
            bitmap.metrics = metrics_of(cls, h, w, 0, h - 1, advance)
            bitmap.imageData = image(g * 31 + len(data), w, h, depth, image_format in (2, 7))
            sub.names.append(name)
            data[name] = bitmap
        strike.indexSubTables.append(sub)

    def fixed(self, index_format, indices, height, width, advance):
        """One image size for every glyph: index format 2 (a range) or 5 (a list)."""
        strike, data = self.eblc.strikes[-1], self.ebdt.strikeData[-1]
        depth = strike.bitmapSizeTable.bitDepth
        sub = E_B_L_C_.eblc_sub_table_classes[index_format](None, None)
        sub.indexFormat, sub.imageFormat, sub.names = index_format, 5, []
        sub.imageSize = (height * width * depth + 7) // 8
        sub.metrics = metrics_of(BigGlyphMetrics, height, width, 0, max(height - 1, 0), advance)
        for g in indices:
            bitmap = E_B_D_T_.ebdt_bitmap_classes[5](None, None)
            bitmap.imageData = image(g * 31 + len(data), width, height, depth, True)
            sub.names.append(self.names[g])
            data[self.names[g]] = bitmap
        strike.indexSubTables.append(sub)

    def counts(self):
        return [(s.bitmapSizeTable.ppemY, s.bitmapSizeTable.bitDepth, len(d))
                for s, d in zip(self.eblc.strikes, self.ebdt.strikeData)]


def shell(count, outlines=True):
    """A font of count glyphs, empty outlines, or none: maxp and head alone."""
    names = [".notdef"] + ["g%d" % i for i in range(1, count)]
    fb = FontBuilder(1000, isTTF=outlines)
    fb.setupGlyphOrder(names)
    if outlines:
        empty = TTGlyphPen(None).glyph()
        fb.setupGlyf({n: empty for n in names})
        fb.setupHorizontalMetrics({n: (500, 0) for n in names})
        fb.setupHorizontalHeader(ascent=800, descent=-200)
        fb.setupPost(keepGlyphNames=False)
    fb.setupMaxp()
    # Seeds that come out the same at every run.
    fb.font.recalcTimestamp = False
    fb.font["head"].created = fb.font["head"].modified = 0x7C259DC0
    return fb, names


def save_both(fb, strikes, folder, stem):
    """The strikes as EBLC/EBDT into stem.ttf and as bloc/bdat into stem_apple.ttf."""
    font = fb.font
    font["EBLC"], font["EBDT"] = strikes.eblc, strikes.ebdt
    data = strikes.ebdt.compile(font)  # places the images the index then points at
    index = strikes.eblc.compile(font)
    del font["EBLC"], font["EBDT"]
    paths = []
    for suffix, (data_tag, index_tag) in (("", ("EBDT", "EBLC")), ("_apple", ("bdat", "bloc"))):
        for tag, raw in ((data_tag, data), (index_tag, index)):
            table = DefaultTable(tag)
            table.data = raw
            font[tag] = table
        path = os.path.join(folder, stem + suffix + ".ttf")
        font.save(path)
        paths.append(path)
        del font[data_tag], font[index_tag]
    return paths


GLYPHS = 65000


def make_big(folder):
    lines = []

    def report(paths, strikes):
        for path in paths:
            lines.extend("%s %d %d %d" % ((os.path.basename(path),) + c) for c in strikes.counts())

    # Sparse: letters in a run and one glyph in 61 across the rest, through a sparse index.
    fb, names = shell(GLYPHS)
    strikes = Strikes(names)
    for ppem in range(9, 17):
        strikes.strike(ppem, 1)
        strikes.proportional(3, 1, [(g, ppem - 3, 1 + g % (ppem - 2), ppem - 1) for g in range(1, 95)])
        strikes.proportional(4, 2, [(g, 1 + g % ppem, 1 + g % 7, 8) for g in range(100, GLYPHS, 61)])
    report(save_both(fb, strikes, folder, "sparse"), strikes)

    # Dense: every glyph in every strike, proportional, in index runs of 2,000.
    fb, names = shell(GLYPHS)
    strikes = Strikes(names)
    for ppem in range(9, 17):
        strikes.strike(ppem, 1)
        for first in range(1, GLYPHS, 2000):
            run = range(first, min(GLYPHS, first + 2000))
            strikes.proportional(3 if ppem % 2 else 1, 1 if ppem < 13 else 2,
                                 [(g, 1 + (g * 7 + ppem) % (ppem - 1), 1 + (g * 13 + ppem) % (ppem - 1), ppem)
                                  for g in run])
    report(save_both(fb, strikes, folder, "dense"), strikes)

    # Dense of one size: the ideographs' block, each glyph a full ppem square.
    fb, names = shell(GLYPHS)
    strikes = Strikes(names)
    for ppem in range(9, 17):
        strikes.strike(ppem, 1)
        strikes.fixed(2, range(20000, 50000), ppem, ppem, ppem + 1)
    report(save_both(fb, strikes, folder, "square"), strikes)
    print("\n".join(lines))


def few_images(absent_runs):
    """A font of 40,000 glyph indices and no outlines, two strikes of one 2 x 2 glyph at index
    20,000: indexed over that glyph alone, or over the whole range with the glyphs around it
    in runs of no bytes, as our bdat writer indexes a strike."""
    fb, names = shell(40000, outlines=False)
    strikes = Strikes(names)
    for ppem in (10, 12):
        strikes.strike(ppem, 1)
        if absent_runs:
            strikes.fixed(2, range(0, 20000), 0, 0, 0)
        strikes.proportional(3, 1, [(20000, 2, 2, 3)])
        if absent_runs:
            strikes.fixed(2, range(20001, 40000), 0, 0, 0)
    return fb, strikes


def seeds(root):
    corpus = os.path.join(root, "tests/fuzz/%s/corpus")
    with tempfile.TemporaryDirectory() as folder:
        for absent_runs, name, targets in (
                (False, "few_images_over_40000_glyphs", ("sfnt_bitmaps",)),
                (True, "absent_runs_over_40000_glyphs", ("sfnt_bitmaps", "truetype_import", "opentype_import"))):
            fb, strikes = few_images(absent_runs)
            _, apple = save_both(fb, strikes, folder, name)
            with open(apple, "rb") as made:
                data = made.read()
            for target in targets:
                with open(os.path.join(corpus % target, name), "wb") as out:
                    out.write(data)


if sys.argv[1] == "make":
    make(sys.argv[2])
elif sys.argv[1] == "big":
    make_big(sys.argv[2])
elif sys.argv[1] == "seeds":
    seeds(sys.argv[2])
else:
    print(dump(sys.argv[2]))
