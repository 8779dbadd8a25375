"""Handwriting sheets as people bring them, for the road: letters written (glyphs of a font,
each slanted and stretched a little as a hand would) into printed boxes, then scanned or
photographed: turned, seen a little in perspective, under uneven light, with grain, saved as
JPEG. Each sheet comes with what a separation of it must give: the inside of every box in
reading order, the letter written in it and the line its writing stands on.

    written_sheets.py KIND OUT.jpg     draws one sheet (boxes, bent, bowed, guides, turned, dashed, against,
                                       rounded, template or chart) to look at
"""

import math
import random
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

PEN_FONT = "/usr/share/fonts/opentype/urw-base35/URWGothic-Book.otf"
PRINT_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
BOLD_PRINT_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

# A whole sheet in the order people write it: capitals, small letters, digits, punctuation.
SHEET_ORDER = ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
               "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~")


def times(a, b):
    return [sum(a[3 * i + k] * b[3 * k + j] for k in range(3)) for i in range(3) for j in range(3)]


def inverse(m):
    a, b, c, d, e, f, g, h, i = m
    det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g)
    return [(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
            (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
            (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det]


def bend_at(bend, share):
    """The extra lean in degrees, at a share of the picture's height, of a sheet bent as the
    knots (share, degrees) say: smooth between them, level beyond them."""
    if not bend:
        return 0.0
    if share <= bend[0][0]:
        return bend[0][1]
    for (v0, d0), (v1, d1) in zip(bend, bend[1:]):
        if share <= v1:
            t = (share - v0) / (v1 - v0)
            return d0 + (d1 - d0) * (1 - math.cos(math.pi * t)) / 2
    return bend[-1][1]


def hermite(ys, values, y):
    """Smooth through values known at rows ys (a cubic between two, its slopes those of the rows
    on either side), level beyond them."""
    if y <= ys[0]:
        return values[0]
    if y >= ys[-1]:
        return values[-1]
    r1 = next(k for k, v in enumerate(ys) if v > y)
    r0 = r1 - 1

    def slope(r):
        a, b = max(r - 1, 0), min(r + 1, len(ys) - 1)
        return (values[b] - values[a]) / (ys[b] - ys[a])

    h = ys[r1] - ys[r0]
    u = (y - ys[r0]) / h
    return ((2 * u ** 3 - 3 * u ** 2 + 1) * values[r0] + (u ** 3 - 2 * u ** 2 + u) * h * slope(r0)
            + (-2 * u ** 3 + 3 * u ** 2) * values[r1] + (u ** 3 - u ** 2) * h * slope(r1))


class Projection:
    """The sheet turned by `degrees` about its centre, its top `keystone` narrower than its
    bottom (a camera held below the sheet's middle), in a picture of the sheet's size; a bent
    sheet's rows lean each by `bend` degrees more (knots of share of the height, degrees); a
    sheet whose rows bow moves each point down by `drops` (columns xs, rows ys and a row of
    values for each: straight between the columns, smooth between the rows)."""

    def __init__(self, size, degrees, keystone=0.0, bend=(), drops=None):
        w, h = size
        self.bend = list(bend)
        self.drops = drops
        c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
        m = [1, 0, -w / 2, 0, 1, -h / 2, 0, 0, 1]
        m = times([1, 0, 0, 0, 1, 0, 0, -keystone / h, 1], m)
        m = times([c, -s, 0, s, c, 0, 0, 0, 1], m)
        self.to = times([1, 0, w / 2, 0, 1, h / 2, 0, 0, 1], m)
        self.back = inverse(self.to)
        self.size = size

    def lean(self, x, y):
        """Rows the bend moves a point of the straight picture down."""
        w, h = self.size
        return (x - w / 2) * math.tan(math.radians(bend_at(self.bend, y / h)))

    def drop(self, x, y):
        """Rows a point of the sheet moves down as its row bows."""
        if not self.drops:
            return 0.0
        xs, ys, values = self.drops
        k = max(min(next((i for i, v in enumerate(xs) if v > x), len(xs)), len(xs) - 1), 1)
        t = min(max((x - xs[k - 1]) / (xs[k] - xs[k - 1]), 0.0), 1.0)
        return hermite(ys, [row[k - 1] * (1 - t) + row[k] * t for row in values], y)

    def point(self, x, y, m=None):
        """The picture's point of a sheet's point (or, given `back`, the sheet's of a picture's)."""
        if m is self.back and self.drops:
            # The drop changes little across a few pixels.
            guess = self.unmoved(x, y, m)
            for _ in range(5):
                guess = self.unmoved(x, y - self.drop(*guess), m)
            return guess
        return self.unmoved(x, y, m)

    def unmoved(self, x, y, m=None):
        """point() without the rows' bow, which a point of the sheet then takes on."""
        sheet = (x, y)
        if m is self.back and self.bend:
            straight = y
            for _ in range(4):
                straight = y - self.lean(x, straight)
            y = straight
        m = m or self.to
        d = m[6] * x + m[7] * y + m[8]
        x, y = (m[0] * x + m[1] * y + m[2]) / d, (m[3] * x + m[4] * y + m[5]) / d
        if m is self.to and self.bend:
            y += self.lean(x, y)
        if m is self.to and self.drops:
            y += self.drop(*sheet)
        return x, y

    def apply(self, layer):
        if not self.bend and not self.drops:
            # Pillow's perspective data maps the picture's pixels back to the sheet's.
            b = [v / self.back[8] for v in self.back]
            return layer.transform(self.size, Image.Transform.PERSPECTIVE, b[:8], Image.Resampling.BILINEAR)
        # Tiles small enough that the way back is straight across each.
        w, h, tile = self.size[0], self.size[1], 16
        mesh = []
        for y in range(0, h, tile):
            for x in range(0, w, tile):
                x1, y1 = min(x + tile, w), min(y + tile, h)
                corners = [self.point(px, py, self.back) for px, py in ((x, y), (x, y1), (x1, y1), (x1, y))]
                mesh.append(((x, y, x1, y1), [v for c in corners for v in c]))
        return layer.transform(self.size, Image.Transform.MESH, mesh, Image.Resampling.BILINEAR)


class Sheet:
    """A sheet in layers (255 where ink is): what is printed, the box lines alone (whole, however
    they are printed) and what is written, with every box's inside in reading order, every
    letter (its box, its row, its middle on the line it stands on, its pixels' box) and the
    boxes of the printed labels and title."""

    def __init__(self, size, columns):
        self.size = size
        self.columns = columns
        self.printed = Image.new("L", size, 0)
        self.lines = Image.new("L", size, 0)
        self.written = Image.new("L", size, 0)
        self.boxes = []
        self.letters = []
        self.notes = []
        self.rng = random.Random(82)
        self.pen_fonts = {}
        # Print inside the boxes: a cell of print alone is no letter, so an empty box has none.
        self.print_inside = False

    def rule(self, rect, level=255, kept=None, upright=False):
        """A box line, printed only where `kept(p)` says when given (p along the line: y for an
        upright one, x for one across)."""
        ImageDraw.Draw(self.lines).rectangle([rect[0], rect[1], rect[2] - 1, rect[3] - 1], fill=255)
        if kept is None:
            self.fill(rect, level)
            return
        for p in range(rect[1], rect[3]) if upright else range(rect[0], rect[2]):
            if kept(p):
                self.fill((rect[0], p, rect[2], p + 1) if upright else (p, rect[1], p + 1, rect[3]), level)

    def fill(self, rect, level=255):
        """Printed, not a box line."""
        ImageDraw.Draw(self.printed).rectangle([rect[0], rect[1], rect[2] - 1, rect[3] - 1], fill=level)

    def box(self, inside, line, level=255, top_kept=None):
        """A box ruled around its inside; its top line only where `top_kept` (a flag for each
        column from the line's left end) says, when given."""
        l, t, r, b = inside
        for rect in ((l - line, b, r + line, b + line), (l - line, t, l, b), (r, t, r + line, b)):
            self.rule(rect, level)
        self.rule((l - line, t - line, r + line, t), level, top_kept and (lambda x: top_kept[x - l + line]))
        self.boxes.append(inside)

    def rounded_box(self, inside, line, radius, level=255):
        """A box ruled around its inside, its corners rounded to `radius` outside, smooth at the
        edges (four samples each way in a pixel)."""
        l, t, r, b = inside
        outer = (l - line, t - line, r + line, b + line)
        w, h, k = outer[2] - outer[0], outer[3] - outer[1], 4
        ring = Image.new("L", (k * w, k * h), 0)
        d = ImageDraw.Draw(ring)
        d.rounded_rectangle([0, 0, k * w - 1, k * h - 1], k * radius, fill=255)
        d.rounded_rectangle([k * line, k * line, k * (w - line) - 1, k * (h - line) - 1], k * max(radius - line, 0),
                            fill=0)
        ring = ring.resize((w, h), Image.Resampling.BOX)
        for layer, darkness in ((self.lines, 255), (self.printed, level)):
            seen = ring.point(lambda v: v * darkness // 255)
            layer.paste(ImageChops.lighter(layer.crop(outer), seen), outer[:2])
        self.boxes.append(inside)

    def write(self, ch, pixels, x, baseline, side=0, wide=1.0):
        """A letter standing on the baseline with its middle near x, slanted and stretched a
        little as a hand writes it, `wide` times its width; written against a line (`side` -1:
        its ink starts at x; 1: its ink ends at x), it touches the line."""
        font = self.pen_fonts.setdefault(pixels, ImageFont.truetype(PEN_FONT, pixels))
        jitter = lambda r: self.rng.uniform(-r, r)
        glyph = Image.new("L", (3 * pixels, 3 * pixels), 0)
        ImageDraw.Draw(glyph).text((pixels, 2 * pixels), ch, font=font, fill=255, anchor="ls")
        sx, sy, slant = (1 + jitter(0.08)) * wide, 1 + jitter(0.08), jitter(0.14)
        # About the pen's place on the baseline, which stays where it is.
        ox, oy = pixels, 2 * pixels
        glyph = glyph.transform(glyph.size, Image.Transform.AFFINE,
                                (1 / sx, -slant / sy, ox - ox / sx + slant * oy / sy, 0, 1 / sy, oy - oy / sy),
                                Image.Resampling.BICUBIC)
        ink = glyph.getbbox()
        if not ink:
            return
        # Its pixels at least half dark: those a line touches.
        solid = glyph.point(lambda v: 255 if v >= 128 else 0).getbbox() or ink
        shift = jitter(6)
        left = {-1: x - solid[0], 1: x - solid[2]}.get(side, round(x - (ink[0] + ink[2]) / 2 + shift))
        top = baseline - oy
        self.written.paste(ImageChops.lighter(self.written.crop((left, top, left + glyph.width, top + glyph.height)), glyph),
                           (left, top))
        box = len(self.letters)
        self.letters.append({"ch": ch, "box": box, "row": box // self.columns,
                             "x": left + (ink[0] + ink[2]) / 2, "baseline": baseline,
                             "ink": (left + solid[0], top + solid[1], left + solid[2], top + solid[3])})

    def thin(self, by):
        """The letters' strokes `by` pixels thinner on each side, as of a fine pen: the letters
        then stand that much higher."""
        self.written = self.written.filter(ImageFilter.MinFilter(2 * by + 1))
        for letter in self.letters:
            letter["baseline"] -= by
            l, t, r, b = letter["ink"]
            letter["ink"] = (l + by, t + by, r - by, b - by)

    def print_text(self, text, pixels, x, baseline, font=PRINT_FONT):
        font = ImageFont.truetype(font, pixels)
        ImageDraw.Draw(self.printed).text((x, baseline), text, font=font, fill=255, anchor="ls")
        self.notes.append(ImageDraw.Draw(self.printed).textbbox((x, baseline), text, font=font, anchor="ls"))


def ruled_grid(columns, rows, box, line, dash=None):
    """A page at 300 dpi with a grid of rows x columns boxes of `box` pixels ruled in its middle,
    lines `line` pixels thick, the inner upright ones dashed when `dash` says (pixels inked, then
    not), and a title over it: the sheet and the grid's left and top."""
    size = (columns * box + 420, rows * box + 390)
    sheet = Sheet(size, columns)
    left, top = (size[0] - columns * box) // 2, (size[1] - rows * box) // 2
    bottom = top + rows * box + line
    for k in range(rows + 1):
        sheet.rule((left, top + k * box, left + columns * box + line, top + k * box + line))
    for k in range(columns + 1):
        x = left + k * box
        kept = None if dash is None or k in (0, columns) else lambda y: (y - top) % (dash[0] + dash[1]) < dash[0]
        sheet.rule((x, top, x + line, bottom), kept=kept, upright=True)
    sheet.print_text("Name: ______________   Sheet 1 of 1", 40, left, top - 50)
    return sheet, left, top


def guide_grid(columns, rows, box=240, text=SHEET_ORDER):
    """A ruled grid on a page at 300 dpi with a light grey guide line printed across each box a
    third of the box above its bottom (thresholded at half, specks of it stay), and a letter
    written with a fine pen standing on each guide line."""
    line, guide = 4, 3
    sheet, left, top = ruled_grid(columns, rows, box, line)
    for r in range(rows):
        for c in range(columns):
            x, y = left + c * box + line, top + r * box + line
            sheet.boxes.append((x, y, x + box - line, y + box - line))
            g = y + box - line - box // 3
            sheet.fill((x, g, x + box - line, g + guide), 120)
            n = r * columns + c
            sheet.write(text[n % len(text)], box // 2, x + (box - line) / 2, g)
    sheet.thin(1)
    return sheet


def faded_pieces(length, seed):
    """Where a faded line keeps its ink: pieces of 7 to 14 pixels (shorter ones are specks the
    separation cleans away) with gaps of 1 to 11, mostly short, about two thirds kept (a line
    measured on a photo at the default threshold kept 106 of 162 columns in 16 pieces)."""
    rng, kept, p = random.Random(seed), [0] * length, 0
    while p < length:
        piece = 7 + rng.randrange(8)
        kept[p:p + piece] = [1] * len(kept[p:p + piece])
        p += piece + (5 + rng.randrange(7) if rng.randrange(10) < 3 else 1 + rng.randrange(5))
    return kept


def big_letters_grid(columns, rows, box, line, share, stand, text=SHEET_ORDER, dash=None, into=None):
    """A ruled grid at 300 dpi (its inner upright lines dashed when `dash` says), a title over
    it, and big letters written in it: capitals `share` of a box tall, standing `stand` of the
    box down, their stems as tall as most of the box; each against its box's left line, its ink
    `into` pixels into the line, when `into` is given."""
    sheet, left, top = ruled_grid(columns, rows, box, line, dash)
    inside = box - line
    pixels = round(share * inside / 0.739)
    for r in range(rows):
        for c in range(columns):
            x, y = left + c * box + line, top + r * box + line
            sheet.boxes.append((x, y, x + inside, y + inside))
            n = r * columns + c
            baseline = y + round(inside * stand)
            if into is None:
                sheet.write(text[n % len(text)], pixels, x + inside / 2, baseline)
            else:
                sheet.write(text[n % len(text)], pixels, x - into, baseline, side=-1)
    return sheet


def separate_boxes(columns, rows, box=180, text=SHEET_ORDER, apart=None, size=None, thin=1, tall=None,
                   title_font=PRINT_FONT, level=None, faded=False, share=None, radius=0):
    """Separate square boxes a tenth of a box apart, each with a small printed label under it,
    a title above them all, and a letter written in each box on a common line per row. Boxes
    `apart` (across, down) lie in the page's middle (of `size`, else just large enough); the
    letters' strokes are `thin` pixels thinner than the pen's. Boxes may be `tall` pixels high
    instead, their corners rounded to `radius` outside, the title printed in another font, each
    box's lines printed at the darkness `level(row, column)` gives (else black) and capitals
    written `share` of the box's inside tall. A `faded` sheet's first box has its top line in
    pieces, as a line printed too light breaks when the picture is made 1 bit."""
    line, gap, label = 3, box // 10, box // 7
    tall = tall or box
    pitch_x, pitch_y = box + gap, tall + label + gap
    margin = title = box * 2 // 3
    left = top = margin
    if apart:
        pitch_x, pitch_y = box + apart[0], tall + apart[1]
    size = size or (columns * pitch_x - gap + 2 * margin, rows * pitch_y + title + 2 * margin)
    if apart:
        left = (size[0] - columns * pitch_x + apart[0]) // 2
        top = (size[1] - rows * pitch_y + apart[1] - title) // 2
    pixels = round(share * (tall - 2 * line) / 0.739) if share else box * 9 // 20
    sheet = Sheet(size, columns)
    sheet.print_text("Handwriting sample \u2013 letters and digits", box // 4, left, top + box // 4, title_font)
    for r in range(rows):
        for c in range(columns):
            x, y = left + c * pitch_x, top + title + r * pitch_y
            inside, darkness = (x + line, y + line, x + box - line, y + tall - line), level(r, c) if level else 255
            if radius:
                sheet.rounded_box(inside, line, radius, darkness)
            else:
                sheet.box(inside, line, darkness, faded_pieces(box, 1) if faded and r == 0 and c == 0 else None)
            n = r * columns + c
            sheet.print_text("No. %02d" % (n + 1), label * 3 // 5, x + 4, y + tall + label * 4 // 5)
            sheet.write(text[n % len(text)], pixels, x + box / 2, round(y + tall * 0.68) + sheet.rng.randint(-1, 1))
    if thin:
        sheet.thin(thin)
    return sheet


def circle_template(columns=7, rows=6, written=32, box=200, apart=30, share=0.72, stand=0.78, level=140, wide=1.5,
                    ruled=False):
    """A printed template at 200 dpi, half filled in: separate grey boxes `apart` pixels apart
    across (and that with a label's room down), each with a circle touching its four sides and
    two upright guide lines an eighth of the box inside each side, running its full height; a
    small label under each box, a title above them. Capitals `share` of the box's inside tall
    (and small letters after them), `wide` times as wide as the pen's as a hand filling the
    circle writes them, across or against the guides in most boxes, are written into the first
    `written` boxes, standing `stand` of the box down; the rest are left empty. Circles and
    guides are printed, not box lines: a cell holds them. A `ruled` template prints its boxes
    touching, each sharing its lines with the boxes beside it (a ruled chart), without labels."""
    line, guide, label = 3, 2, box // 7
    if ruled:
        apart, label = -line, 0
    size = (1700, 2200)
    pitch_x, pitch_y = box + apart, box + label + apart
    left = (size[0] - columns * pitch_x + apart) // 2
    title = box * 2 // 3
    top = (size[1] - rows * pitch_y - title) // 2
    pixels = round(share * (box - 2 * line) / 0.739)
    pen = ImageFont.truetype(PEN_FONT, pixels)
    sheet = Sheet(size, columns)
    sheet.print_inside = True
    sheet.print_text("Alphabet template \u2013 write one letter in each box", box // 4, left, top + box // 4)
    k = 4
    for r in range(rows):
        for c in range(columns):
            x, y = left + c * pitch_x, top + title + r * pitch_y
            inside = (x + line, y + line, x + box - line, y + box - line)
            sheet.box(inside, line, level)
            l, t, rr, b = inside
            w, h = rr - l, b - t
            # Drawn four times as large and shrunk: a printed circle's edge is smooth.
            ring = Image.new("L", (k * w, k * h), 0)
            ImageDraw.Draw(ring).ellipse([0, 0, k * w - 1, k * h - 1], outline=255, width=k * guide)
            ring = ring.resize((w, h), Image.Resampling.BOX).point(lambda v: v * level // 255)
            sheet.printed.paste(ImageChops.lighter(sheet.printed.crop(inside), ring), inside[:2])
            for gx in (l + w // 8, rr - w // 8 - guide):
                sheet.fill((gx, t, gx + guide, b), level)
            n = r * columns + c
            if label:
                sheet.print_text("%02d" % (n + 1), label * 3 // 5, x + 4, y + box + label * 4 // 5)
            if n < written:
                # As wide as the circle asks, but inside the box whatever the hand's stretch.
                ch = SHEET_ORDER[n]
                natural = pen.getbbox(ch)[2] - pen.getbbox(ch)[0]
                sheet.write(ch, pixels, x + box / 2, round(y + box * stand) + sheet.rng.randint(-1, 1),
                            wide=min(wide, (w - 36) / natural))
    sheet.thin(1)
    return sheet


def picture(sheet, projection, colour, uneven_light, grain, seed, blur=0.0):
    """The sheet as its picture: print in black, writing in a pen's blue (black when grey), on
    paper under light falling off from the upper left, through a lens that blurs a little, with
    grain and dust."""
    printed, written = projection.apply(sheet.printed), projection.apply(sheet.written)
    if blur:
        printed, written = printed.filter(ImageFilter.GaussianBlur(blur)), written.filter(ImageFilter.GaussianBlur(blur))
    w, h = projection.size
    # The light: 255 at the upper left corner, less towards the opposite one.
    light = Image.linear_gradient("L").resize((w, h)).point(lambda v: round(255 - uneven_light * 0.7 * v))
    corner = Image.radial_gradient("L").resize((2 * w, 2 * h)).crop((w, h, 2 * w, 2 * h))
    light = ImageChops.subtract(light, corner.point(lambda v: round(uneven_light * 0.3 * v)))
    paper, pen, ink = ((246, 238, 222), (30, 45, 130), (30, 30, 34)) if colour else ((238,) * 3, (25,) * 3, (30,) * 3)
    page = Image.new("RGB", (w, h), paper)
    page = Image.composite(Image.new("RGB", (w, h), ink), page, printed)
    page = Image.composite(Image.new("RGB", (w, h), pen), page, written)
    page = ImageChops.multiply(page, Image.merge("RGB", [light] * 3))
    random.seed(seed)
    noise = Image.effect_noise((w, h), grain)
    page = ImageChops.add(page, Image.merge("RGB", [noise] * 3), 1.0, -128)
    d = ImageDraw.Draw(page)
    rng = random.Random(seed)
    for _ in range(w * h // 20000):
        d.point((rng.randrange(w), rng.randrange(h)), fill=(80, 80, 80))
    return page if colour else page.convert("L")


def mapped(projection, rect, shrink=0):
    """Where a rectangle of the sheet lands: the box of its four corners in the picture."""
    corners = [projection.point(x, y) for x in (rect[0], rect[2]) for y in (rect[1], rect[3])]
    xs, ys = [c[0] for c in corners], [c[1] for c in corners]
    return (math.ceil(min(xs)) + shrink, math.ceil(min(ys)) + shrink,
            math.floor(max(xs)) - shrink, math.floor(max(ys)) - shrink)


def dark(layer, level):
    return layer.point(lambda v: 255 if v >= level else 0)


def count(layer):
    return layer.histogram()[255]


def clip(rect, size):
    return (max(rect[0], 0), max(rect[1], 0), min(rect[2], size[0]), min(rect[3], size[1]))


def shifted(rect, x, y):
    return rect and (rect[0] + x, rect[1] + y, rect[2] + x, rect[3] + y)


class Seen:
    """A sheet's layers as its picture shows them (255 where they are), to judge cells by."""

    def __init__(self, sheet, projection, blur, page):
        self.projection = projection
        self.size = page.size
        lines, written = projection.apply(sheet.lines), projection.apply(sheet.written)
        lens = (lambda layer: layer.filter(ImageFilter.GaussianBlur(blur))) if blur else (lambda layer: layer)
        self.line = dark(lines, 100)
        self.ink = dark(written, 128)
        # What a cell must not hold: pixels dark at the default threshold that the lines alone
        # make at least half dark through the lens, and the writing hardly.
        self.stray = ImageChops.multiply(dark(lens(lines), 128), ImageChops.invert(dark(lens(written), 64)))
        self.stray = ImageChops.multiply(self.stray, page.point(lambda v: 255 if v < 128 else 0))

    def line_pixels(self, cell):
        """The pixels of the box lines in a cell, their box, and the parts of the cell they lie in
        (its corners and sides, a sixth of the cell deep, and its middle)."""
        held = self.stray.crop(clip(cell, self.size))
        box = held.getbbox()
        if not box:
            return 0, None, []
        w, h = held.size
        d = max(min(w, h) // 6, 1)
        parts = []
        for name, v in (("upper", (0, d)), ("", (d, h - d)), ("lower", (h - d, h))):
            for side, u in (("left", (0, d)), ("middle", (d, w - d)), ("right", (w - d, w))):
                part = " ".join(filter(None, (name, side))) + (" corner" if name and side != "middle" else "")
                if u[0] < u[1] and v[0] < v[1] and held.crop((u[0], v[0], u[1], v[1])).getbbox():
                    parts.append(part)
        return count(held), shifted(box, cell[0], cell[1]), parts

    def letter(self, letter, cell):
        """A letter's pixels clear of the box lines: how many, how many in the cell, the box of
        those outside it, and whether a line's pixel lies within three of the letter. A letter
        written against a line leans with it on a turned page, and an upright cell clear of the
        line cannot hold the slice of it the line leans across: pixels as near the line as it
        leans across the letter are not counted."""
        l, t, r, b = letter["ink"]
        point = self.projection.point
        lean = max(abs(point((l + r) / 2, t)[0] - point((l + r) / 2, b)[0]),
                   abs(point(l, (t + b) / 2)[1] - point(r, (t + b) / 2)[1]))
        reach = math.ceil(lean - 0.05)
        around = mapped(self.projection, letter["ink"])
        around = clip((around[0] - 3, around[1] - 3, around[2] + 3, around[3] + 3), self.size)
        near = self.line.crop(around)
        lines_near = self.line.crop((around[0] - reach, around[1] - reach, around[2] + reach, around[3] + reach))
        if reach > 0:
            lines_near = lines_near.filter(ImageFilter.MaxFilter(2 * reach + 1))
        lines_near = lines_near.crop((reach, reach, reach + near.width, reach + near.height))
        clear = ImageChops.subtract(self.ink.crop(around), lines_near)
        every = count(clear)
        within = clip(shifted(cell, -around[0], -around[1]), clear.size)
        inside = 0
        if within[0] < within[2] and within[1] < within[3]:
            inside = count(clear.crop(within))
            ImageDraw.Draw(clear).rectangle([within[0], within[1], within[2] - 1, within[3] - 1], fill=0)
        return every, inside, shifted(clear.getbbox(), around[0], around[1]), near.getbbox() is not None


def truth(sheet, projection, path, blur, turned=False):
    """What a separation of the picture must give: each box's inside as the picture shows it
    (the box of its corners, and the way back into the sheet), and for each box the height in
    the picture of the line its letter stands on; with what its cells are judged by: the sheet's
    letters and notes, its layers as the picture (saved at `path`, the right way up once turned
    back) shows them, and the picture."""
    page = Image.open(path).convert("L")
    page = page.transpose(Image.Transpose.ROTATE_90) if turned else page
    return {
        "boxes": sheet.boxes,
        "columns": sheet.columns,
        "baselines": {l["box"]: projection.point(l["x"], l["baseline"])[1] for l in sheet.letters},
        "letters": [l["ch"] for l in sheet.letters],
        "back": lambda x, y: projection.point(x, y, projection.back),
        "written": sheet.letters,
        "notes": [mapped(projection, n) for n in sheet.notes],
        "seen": Seen(sheet, projection, blur, page),
        "picture": page,
        "print_inside": sheet.print_inside,
    }


# A phone photo of a page that does not lie flat, written with a felt pen: 8 x 10 boxes of 150
# pixels, 35 apart across and 50 down, whose rows lean 0.2 degrees at the top, 0.9 a little below the middle and 0.6 at
# the bottom (the sheet turned 0.5 degrees, each row bent by the knots' degrees more).
BENT_PAGE = (1604, 2339)
BENT_ROWS = ((0.0, -0.32), (0.12, -0.3), (0.55, 0.4), (1.0, 0.1))


# A phone photo's page whose ruled lines bow, as measured on one: 8 x 10 boxes of 155 x 160
# pixels, 32 apart across and 52 down, with a bold title, under light that greys the lines of
# the top three rows (the right two boxes' most). The rows of the photo where the top edge of
# each box of rows 1-4, 7 and 10 lies, at the box's left and right ends, boxes from left to
# right: the top rows arch, the lower ones lean, steeper to the right.
BOWED_ROWS_MEASURED = (0, 1, 2, 3, 6, 9)
BOWED_TOPS = (
    (168, 173, 177, 180, 182, 182, 182, 182, 181, 180, 180, 179, 178, 177, 175, 174),
    (386, 389, 391, 393, 394, 396, 397, 397, 396, 397, 397, 396, 396, 395, 394, 393),
    (600, 602, 603, 605, 607, 609, 610, 610, 611, 612, 613, 613, 612, 611, 609, 608),
    (808, 810, 812, 814, 815, 817, 819, 820, 821, 822, 823, 823, 824, 824, 825, 825),
    (1438, 1438, 1439, 1440, 1441, 1442, 1443, 1444, 1445, 1447, 1449, 1451, 1453, 1454, 1456, 1458),
    (2074, 2072, 2072, 2072, 2074, 2074, 2075, 2077, 2078, 2080, 2082, 2083, 2083, 2084, 2086, 2088),
)


def bowed_page():
    """The bowed page and its photo's projection: the rows between those measured smooth
    between them, the columns leaning 0.2 degrees; the first box's top line faded into pieces,
    as the photo's is at the default threshold."""
    sheet = separate_boxes(8, 10, 155, apart=(32, 52), size=BENT_PAGE, thin=0, tall=160, title_font=BOLD_PRINT_FONT,
                           level=lambda r, c: 255 if r >= 3 else 225 if c < 6 else 153, faded=True)
    line = 3
    xs = [x for b in sheet.boxes[:sheet.columns] for x in (b[0] - line, b[2] + line)]
    ys = [sheet.boxes[r * sheet.columns][1] - line for r in BOWED_ROWS_MEASURED]
    drops = (xs, ys, [[at - y for at in tops] for y, tops in zip(ys, BOWED_TOPS)])
    projection = Projection(sheet.size, 0.0, drops=drops)
    lean = 7 / 1900
    projection.to = [1, lean, 3.5 - lean * sheet.size[1] / 2, 0, 1, 0, 0, 0, 1]
    projection.back = inverse(projection.to)
    return sheet, projection


def make(kind, path):
    """A road sheet: "boxes" (8 x 10 separate boxes, a colour photo), "bent" (8 x 10 boxes on a
    bent page, photographed), "bowed" (8 x 10 boxes on a page whose lines bow, photographed),
    "guides" (a 10 x 9 ruled grid with guide lines, a grey scan), "turned" (the same grid scanned
    sideways and turned 0.3 degrees: the program turns it back a quarter), or a grey scan turned
    0.3 degrees of "dashed" (a 10 x 6 grid of big letters whose inner upright lines are dashed),
    "against" (an 8 x 10 grid of capitals 7/10 of a box tall, each a pixel into its box's left
    line), "rounded" (6 x 6 separate boxes 40 pixels apart, their corners rounded to 24) or
    "template" (a 7 x 6 printed template of grey boxes with a circle and two upright guides in
    each, its first 32 boxes written, scanned at 200 dpi) or "chart" (those boxes printed touching
    as a ruled chart of 6 x 8, 197 pixels apart, its first 46 written, scanned 0.5 degrees
    turned at 200 dpi). Answers its truth."""
    blur = 0.0
    if kind == "boxes":
        sheet = separate_boxes(8, 10)
        projection = Projection(sheet.size, 0.7, 0.015)
        picture(sheet, projection, True, 0.35, 14, 5).save(path, "JPEG", quality=85)
    elif kind == "bowed":
        sheet, projection = bowed_page()
        picture(sheet, projection, True, 0.35, 14, 11).save(path, "JPEG", quality=85)
    elif kind == "bent":
        sheet = separate_boxes(8, 10, 150, apart=(35, 50), size=BENT_PAGE, thin=0)
        projection = Projection(sheet.size, 0.5, 0.015, BENT_ROWS)
        picture(sheet, projection, True, 0.35, 14, 9).save(path, "JPEG", quality=85)
    elif kind in ("dashed", "against", "rounded"):
        blur, seed = 1.2, {"dashed": 13, "against": 17, "rounded": 19}[kind]
        if kind == "dashed":
            sheet = big_letters_grid(10, 6, 232, 3, 0.7, 0.74, dash=(10, 5))
        elif kind == "against":
            # The characters in the order the font takes them, low enough that descenders stay in
            # their boxes.
            sheet = big_letters_grid(8, 10, 200, 3, 0.7, 0.78, into=1)
        else:
            sheet = separate_boxes(6, 6, 200, apart=(40, 40), thin=0, share=0.5, radius=24)
        projection = Projection(sheet.size, 0.3)
        picture(sheet, projection, False, 0.06, 20, seed, blur).save(path, "JPEG", quality=88, dpi=(300, 300))
    elif kind in ("template", "chart"):
        blur = 1.0
        sheet = circle_template() if kind == "template" else circle_template(6, 8, 46, ruled=True)
        projection = Projection(sheet.size, 0.3 if kind == "template" else 0.5)
        seed = 23 if kind == "template" else 29
        picture(sheet, projection, False, 0.06, 12, seed, blur).save(path, "JPEG", quality=88, dpi=(200, 200))
    else:
        blur = 1.2
        sheet = guide_grid(10, 9)
        projection = Projection(sheet.size, 0.3 if kind == "turned" else 0.0)
        page = picture(sheet, projection, False, 0.06, 20, 7, blur)
        if kind == "turned":
            page = page.transpose(Image.Transpose.ROTATE_270)
        page.save(path, "JPEG", quality=88, dpi=(300, 300))
    return truth(sheet, projection, path, blur, kind == "turned")


if __name__ == "__main__":
    make(sys.argv[1], sys.argv[2])
