#!/usr/bin/python3
"""Draws the pictures of the resources: the program's (src/resources/pictures/*.png), the message
dialog's (src/ui/dialogs/pictures/*.png) and the drawing helpers' strips (src/ui/pictures/*.png).

Run with Debian's /usr/bin/python3 (PIL); the pictures are kept in the repository, so the build
does not need Python."""
import os
from PIL import Image, ImageDraw, ImageFont

SRC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
PROGRAM = os.path.join(SRC, "resources", "pictures")
DIALOGS = os.path.join(SRC, "ui", "dialogs", "pictures")
EDITOR = os.path.join(SRC, "editor", "pictures")
UI = os.path.join(SRC, "ui", "pictures")
BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


def message_icon(name, shape, fill, mark, mark_colour="white"):
    scale = 4  # drawn large, then reduced, for smooth edges
    size = 32 * scale
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    if shape == "triangle":
        d.polygon([(size / 2, 2 * scale), (size - 2 * scale, size - 3 * scale), (2 * scale, size - 3 * scale)],
                  fill=fill, outline=(90, 60, 0, 255))
        font = ImageFont.truetype(BOLD, 20 * scale)
        d.text((size / 2, size * 0.60), mark, font=font, fill=mark_colour, anchor="mm")
    else:
        d.ellipse([2 * scale, 2 * scale, size - 2 * scale, size - 2 * scale], fill=fill, outline=(40, 40, 40, 255),
                  width=scale)
        font = ImageFont.truetype(BOLD, 20 * scale)
        d.text((size / 2, size / 2), mark, font=font, fill=mark_colour, anchor="mm")
    img.resize((32, 32), Image.LANCZOS).save(os.path.join(DIALOGS, name))


def toolbar_strip(name, w, h, painters):
    img = Image.new("RGBA", (w * len(painters), h), (0, 0, 0, 0))
    for i, paint in enumerate(painters):
        tile = Image.new("RGBA", (w, h), (0, 0, 0, 0))
        paint(ImageDraw.Draw(tile))
        img.paste(tile, (i * w, 0))
    img.save(os.path.join(PROGRAM, name))


INK = (40, 40, 40, 255)
PAPER = (255, 255, 255, 255)


def page(d, x=3, y=1):
    d.polygon([(x, y), (x + 7, y), (x + 10, y + 3), (x + 10, y + 12), (x, y + 12)], fill=PAPER, outline=INK)
    d.line([(x + 7, y), (x + 7, y + 3), (x + 10, y + 3)], fill=INK)


def new(d):
    page(d)


def open_(d):
    d.polygon([(1, 4), (5, 4), (6, 5), (13, 5), (13, 13), (1, 13)], fill=(230, 190, 80, 255), outline=INK)
    d.polygon([(3, 8), (15, 8), (13, 13), (1, 13)], fill=(250, 215, 110, 255), outline=INK)


def save(d):
    d.rectangle([1, 1, 14, 13], fill=(60, 90, 170, 255), outline=INK)
    d.rectangle([4, 1, 11, 6], fill=PAPER, outline=INK)
    d.rectangle([4, 9, 11, 13], fill=(200, 200, 200, 255), outline=INK)


def cut(d):
    d.line([(4, 1), (10, 9)], fill=INK, width=1)
    d.line([(11, 1), (5, 9)], fill=INK, width=1)
    d.ellipse([1, 9, 6, 14], outline=(180, 30, 30, 255))
    d.ellipse([9, 9, 14, 14], outline=(180, 30, 30, 255))


def copy(d):
    page(d, 1, 0)
    page(d, 5, 2)


def paste(d):
    d.rectangle([1, 2, 11, 14], fill=(190, 140, 70, 255), outline=INK)
    d.rectangle([4, 1, 8, 3], fill=(150, 150, 150, 255), outline=INK)
    page(d, 5, 2)


def undo(d):
    d.arc([3, 3, 14, 13], 270, 90, fill=INK, width=2)
    d.line([(4, 3), (9, 3)], fill=INK, width=2)
    d.polygon([(1, 3), (5, 0), (5, 6)], fill=INK)


def redo(d):
    d.arc([1, 3, 12, 13], 90, 270, fill=INK, width=2)
    d.line([(6, 3), (11, 3)], fill=INK, width=2)
    d.polygon([(14, 3), (10, 0), (10, 6)], fill=INK)


def palette_strip(name, colour_at):
    """A swatch strip of 512 x 8 pixels, the colour of each column from colour_at(x)."""
    img = Image.new("RGBA", (512, 8))
    for x in range(512):
        c = colour_at(x)
        for y in range(8):
            img.putpixel((x, y), tuple(c) + (255,))
    img.save(os.path.join(PROGRAM, name))


def spectrum(x):
    """Hues along the top three quarters, then a grey ramp."""
    if x >= 384:
        v = 255 - (x - 384) * 255 // 127
        return (v, v, v)
    h = x * 6 / 384
    i, f = int(h), h - int(h)
    q, t = int(255 * (1 - f)), int(255 * f)
    return [(255, t, 0), (q, 255, 0), (0, 255, t), (0, q, 255), (t, 0, 255), (255, 0, q)][i % 6]


# 3 x 5 glyphs of the small digit strips: 0-9, minus, A-F ("#" is ink).
SMALL_GLYPHS = [
    ["###", "#.#", "#.#", "#.#", "###"], [".#.", "##.", ".#.", ".#.", "###"], ["###", "..#", "###", "#..", "###"],
    ["###", "..#", ".##", "..#", "###"], ["#.#", "#.#", "###", "..#", "..#"], ["###", "#..", "###", "..#", "###"],
    ["###", "#..", "###", "#.#", "###"], ["###", "..#", ".#.", ".#.", ".#."], ["###", "#.#", "###", "#.#", "###"],
    ["###", "#.#", "###", "..#", "###"], ["...", "...", "###", "...", "..."], [".#.", "#.#", "###", "#.#", "#.#"],
    ["##.", "#.#", "##.", "#.#", "##."], [".##", "#..", "#..", "#..", ".##"], ["##.", "#.#", "#.#", "#.#", "##."],
    ["###", "#..", "##.", "#..", "###"], ["###", "#..", "##.", "#..", "#.."],
]


def small_digits():
    """Cells of 4 x 6 side by side (horizontal strip) and the same glyphs turned to read upwards,
    6 x 4 cells stacked (vertical strip); white paper, black ink, one bit a pixel."""
    h = Image.new("1", (68, 6), 1)
    v = Image.new("1", (6, 68), 1)
    for i, g in enumerate(SMALL_GLYPHS):
        for y, row in enumerate(g):
            for x, c in enumerate(row):
                if c == "#":
                    h.putpixel((i * 4 + x, y), 0)
                    # Turned a quarter to the left: glyph column x becomes cell row 2 - x.
                    v.putpixel((y, i * 4 + 2 - x), 0)
    h.save(os.path.join(EDITOR, "digits_horizontal.png"))
    v.save(os.path.join(EDITOR, "digits_vertical.png"))


def cursor(folder, name, paint):
    img = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    paint(ImageDraw.Draw(img))
    img.save(os.path.join(folder, name))


def hand(d):
    d.rounded_rectangle([9, 10, 22, 25], 4, fill=PAPER, outline=INK)
    for x in (9, 12, 15, 18):
        d.rounded_rectangle([x, 4 + (x % 5), x + 3, 14], 1, fill=PAPER, outline=INK)
    d.rounded_rectangle([4, 13, 10, 17], 1, fill=PAPER, outline=INK)


def crosshair(d):
    d.line([(15, 4), (15, 12)], fill=INK)
    d.line([(15, 18), (15, 26)], fill=INK)
    d.line([(4, 15), (12, 15)], fill=INK)
    d.line([(18, 15), (26, 15)], fill=INK)
    d.point((15, 15), fill=INK)


def drag_accept(d):
    d.polygon([(0, 0), (0, 16), (4, 12), (8, 20), (10, 19), (6, 11), (12, 11)], fill=PAPER, outline=INK)
    d.rectangle([14, 16, 26, 26], fill=(200, 240, 200, 255), outline=INK)
    d.line([(17, 21), (20, 24), (25, 18)], fill=(0, 140, 0, 255), width=2)


def drag_refuse(d):
    d.polygon([(0, 0), (0, 16), (4, 12), (8, 20), (10, 19), (6, 11), (12, 11)], fill=PAPER, outline=INK)
    d.ellipse([14, 16, 26, 28], outline=(200, 0, 0, 255), width=2)
    d.line([(16, 26), (24, 18)], fill=(200, 0, 0, 255), width=2)


def lock(name, closed):
    img = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rectangle([3, 7, 12, 14], fill=(220, 180, 60, 255), outline=INK)
    if closed:
        d.arc([4, 1, 11, 11], 180, 360, fill=INK, width=2)
    else:
        d.arc([7, 0, 14, 10], 180, 360, fill=INK, width=2)
    img.save(os.path.join(EDITOR, name))


SMALL = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def letter(text, colour=INK, size=10):
    def paint(d):
        font = ImageFont.truetype(BOLD, size)
        d.text((8, 7), text, font=font, fill=colour, anchor="mm")
    return paint


def marquee(d):
    for x in range(2, 14, 2):
        d.point((x, 2), fill=INK)
        d.point((x, 12), fill=INK)
    for y in range(2, 13, 2):
        d.point((2, y), fill=INK)
        d.point((13, y), fill=INK)


def lasso(d):
    d.ellipse([2, 2, 13, 10], outline=INK)
    d.line([(5, 10), (4, 14)], fill=INK)


def wand(d):
    d.line([(2, 13), (10, 5)], fill=INK, width=2)
    d.line([(12, 1), (12, 5)], fill=(200, 150, 0, 255))
    d.line([(10, 3), (14, 3)], fill=(200, 150, 0, 255))


def pen(d):
    d.line([(3, 12), (12, 3)], fill=INK, width=2)
    d.point((2, 13), fill=INK)


def brush(d):
    d.line([(9, 2), (12, 5)], fill=(140, 90, 40, 255), width=2)
    d.ellipse([2, 8, 9, 14], fill=(60, 90, 200, 255))


def eraser(d):
    d.polygon([(2, 10), (8, 4), (13, 9), (7, 14)], fill=(240, 160, 170, 255), outline=INK)


def bucket(d):
    d.polygon([(3, 7), (8, 2), (13, 7), (8, 12)], fill=PAPER, outline=INK)
    d.ellipse([11, 10, 14, 13], fill=(60, 90, 200, 255))


def line(d):
    d.line([(2, 13), (13, 2)], fill=INK)


def polygon(d):
    d.polygon([(2, 12), (5, 3), (12, 5), (13, 12)], outline=INK)


def rect(d):
    d.rectangle([2, 3, 13, 12], outline=INK)


def ellipse(d):
    d.ellipse([2, 3, 13, 12], outline=INK)


def cell_select(d):
    d.rectangle([1, 2, 9, 10], outline=(0, 0, 255, 255))
    d.polygon([(7, 6), (7, 14), (9, 12), (11, 15), (12, 14), (10, 11), (13, 11)], fill=PAPER, outline=INK)


def knife(d):
    d.polygon([(2, 13), (11, 4), (13, 2), (12, 6), (4, 14)], fill=(200, 200, 210, 255), outline=INK)


def ruler(d):
    d.rectangle([1, 5, 14, 10], fill=(250, 220, 120, 255), outline=INK)
    for x in range(3, 14, 3):
        d.line([(x, 5), (x, 7)], fill=INK)


def dropper(d):
    d.line([(3, 12), (10, 5)], fill=INK, width=2)
    d.ellipse([9, 1, 14, 6], fill=INK)


def magnifier(d):
    d.ellipse([2, 2, 10, 10], outline=INK, width=2)
    d.line([(9, 9), (13, 13)], fill=INK, width=2)


def flip_h(d):
    d.polygon([(1, 7), (6, 3), (6, 11)], fill=INK)
    d.polygon([(14, 7), (9, 3), (9, 11)], outline=INK)


def flip_v(d):
    d.polygon([(7, 1), (3, 6), (11, 6)], fill=INK)
    d.polygon([(7, 14), (3, 9), (11, 9)], outline=INK)


def scale(d):
    d.rectangle([1, 6, 7, 12], outline=INK)
    d.rectangle([1, 2, 13, 12], outline=(120, 120, 120, 255))


def rotate(text):
    def paint(d):
        d.arc([2, 2, 13, 13], 200, 520, fill=INK, width=2)
        font = ImageFont.truetype(SMALL, 6)
        d.text((8, 8), text, font=font, fill=(180, 30, 30, 255), anchor="mm")
    return paint


def slant(d):
    d.polygon([(5, 2), (13, 2), (10, 13), (2, 13)], outline=INK)


def bold(d):
    font = ImageFont.truetype(BOLD, 12)
    d.text((8, 7), "B", font=font, fill=INK, anchor="mm")


def workflow_icon(name, paint):
    scale = 4
    img = Image.new("RGBA", (32 * scale, 32 * scale), (0, 0, 0, 0))
    paint(ImageDraw.Draw(img), scale)
    img.resize((32, 32), Image.LANCZOS).save(os.path.join(PROGRAM, name))


def wf_new(d, k):
    d.polygon([(6 * k, 3 * k), (20 * k, 3 * k), (26 * k, 9 * k), (26 * k, 29 * k), (6 * k, 29 * k)], fill=PAPER,
              outline=INK, width=k)
    d.line([(20 * k, 3 * k), (20 * k, 9 * k), (26 * k, 9 * k)], fill=INK, width=k)


def wf_open(d, k):
    d.polygon([(2 * k, 8 * k), (12 * k, 8 * k), (14 * k, 11 * k), (29 * k, 11 * k), (29 * k, 27 * k), (2 * k, 27 * k)],
              fill=(230, 190, 80, 255), outline=INK, width=k)


def wf_separate(d, k):
    for i, x in enumerate((3, 12, 21)):
        d.rectangle([x * k, 8 * k, (x + 8) * k, 24 * k], outline=(200, 0, 0, 255), width=k)
        font = ImageFont.truetype(BOLD, 10 * k)
        d.text(((x + 4) * k, 16 * k), "ABC"[i], font=font, fill=INK, anchor="mm")


def wf_place(d, k):
    d.rectangle([4 * k, 4 * k, 28 * k, 28 * k], fill=PAPER, outline=INK, width=k)
    font = ImageFont.truetype(BOLD, 18 * k)
    d.text((16 * k, 16 * k), "A", font=font, fill=(40, 80, 200, 255), anchor="mm")


def slider_pictures():
    """The parameter dialogs' slider: a sunken track groove and a pointed thumb."""
    track = Image.new("RGBA", (383, 7), (0, 0, 0, 0))
    d = ImageDraw.Draw(track)
    d.rectangle([0, 2, 382, 5], fill=(255, 255, 255, 255))
    d.line([(0, 2), (382, 2)], fill=(128, 128, 128, 255))
    d.line([(0, 2), (0, 5)], fill=(128, 128, 128, 255))
    d.line([(1, 3), (381, 3)], fill=(64, 64, 64, 255))
    d.line([(0, 5), (382, 5)], fill=(240, 240, 240, 255))
    track.save(os.path.join(DIALOGS, "slider_track.png"))
    thumb = Image.new("RGBA", (15, 11), (0, 0, 0, 0))
    d = ImageDraw.Draw(thumb)
    d.polygon([(0, 0), (14, 0), (14, 6), (7, 10), (0, 6)], fill=(212, 208, 200, 255), outline=(64, 64, 64, 255))
    d.line([(1, 1), (13, 1)], fill=(255, 255, 255, 255))
    d.line([(1, 1), (1, 6)], fill=(255, 255, 255, 255))
    thumb.save(os.path.join(DIALOGS, "slider_thumb.png"))


def eyedropper(d, k=1, colour=INK):
    d.line([(3 * k, 12 * k), (10 * k, 5 * k)], fill=colour, width=2 * k)
    d.ellipse([9 * k, 1 * k, 14 * k, 6 * k], fill=colour)


def eyedropper_pictures():
    cur = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    d = ImageDraw.Draw(cur)
    d.line([(1, 30), (14, 17)], fill=PAPER, width=4)
    d.line([(1, 30), (14, 17)], fill=INK, width=2)
    d.ellipse([13, 11, 21, 19], fill=INK)
    cur.save(os.path.join(DIALOGS, "eyedropper.png"))
    icon_pair("eyedropper_icon", eyedropper)


def icon_pair(stem, paint):
    """A 16x16 icon in ink and its disabled copy in grey."""
    for name, colour in ((stem + ".png", INK), (stem + "_disabled.png", (150, 150, 150, 255))):
        img = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
        paint(ImageDraw.Draw(img), 1, colour)
        img.save(os.path.join(DIALOGS, name))


def check_cells():
    """Check box cells, two by two of 13x13: unchecked and checked; enabled, then disabled."""
    img = Image.new("RGBA", (26, 26), (192, 192, 192, 255))
    d = ImageDraw.Draw(img)
    for row, (edge, face, mark) in enumerate(((INK, PAPER, INK), ((128, 128, 128, 255), (192, 192, 192, 255),
                                                                   (128, 128, 128, 255)))):
        for col in range(2):
            x, y = col * 13, row * 13
            d.rectangle([x, y, x + 12, y + 12], fill=face, outline=edge)
            if col:
                d.line([(x + 3, y + 6), (x + 5, y + 9), (x + 9, y + 3)], fill=mark, width=2)
    img.save(os.path.join(DIALOGS, "check_cells.png"))


def arrow_with(mark):
    """The arrow pointer with a small sign beside it (the preview's compare cursors)."""
    def paint(d):
        d.polygon([(0, 0), (0, 16), (4, 12), (8, 20), (10, 19), (6, 11), (12, 11)], fill=PAPER, outline=INK)
        d.rectangle([14, 16, 27, 27], fill=PAPER, outline=INK)
        mark(d)
    return paint


def level(d, k=1, colour=INK):
    """A spirit level: a bar with a bubble, the rotate-measuring button's sign."""
    d.rectangle([1 * k, 6 * k, 14 * k, 10 * k], outline=colour)
    d.ellipse([6 * k, 7 * k, 9 * k, 9 * k], fill=colour)


def level_pictures():
    cur = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    d = ImageDraw.Draw(cur)
    d.line([(0, 15), (31, 15)], fill=INK)
    d.line([(15, 8), (15, 22)], fill=INK)
    d.ellipse([12, 12, 18, 18], outline=INK)
    cur.save(os.path.join(DIALOGS, "level_cursor.png"))
    icon_pair("level_icon", level)


def zoom_icons():
    """The parameter dialogs' zoom buttons: a magnifier with a plus or a minus."""
    for name, plus in (("zoom_in.png", True), ("zoom_out.png", False)):
        img = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
        d = ImageDraw.Draw(img)
        d.ellipse([1, 1, 11, 11], fill=PAPER, outline=INK, width=2)
        d.line([(10, 10), (14, 14)], fill=INK, width=3)
        d.line([(4, 6), (8, 6)], fill=INK, width=1)
        if plus:
            d.line([(6, 4), (6, 8)], fill=INK, width=1)
        img.save(os.path.join(EDITOR, name))


def tool_options_pictures():
    """The Tool Options panel's buttons, 16 x 16: paste transparent and opaque, the four
    selection modes, the zoom buttons, the tablet and Auto Scale."""
    blue = (60, 90, 200, 255)

    def two_squares(mode):
        def paint(d):
            a, b = [2, 2, 10, 10], [6, 6, 14, 14]
            if mode == "new":
                d.rectangle([3, 3, 12, 12], fill=blue, outline=INK)
                return
            d.rectangle(a, fill=blue if mode in ("add", "subtract") else PAPER, outline=INK)
            fill = {"add": blue, "subtract": PAPER, "intersect": PAPER}[mode]
            d.rectangle(b, fill=fill, outline=INK)
            if mode == "intersect":
                d.rectangle([6, 6, 10, 10], fill=blue, outline=INK)
        return paint

    def transparent(d):
        for y in range(2, 14, 4):
            for x in range(2, 14, 4):
                d.rectangle([x + (y // 4 % 2) * 2, y, x + (y // 4 % 2) * 2 + 1, y + 1], fill=(150, 150, 150, 255))
        d.ellipse([4, 4, 11, 11], outline=INK)

    def opaque(d):
        d.rectangle([2, 2, 13, 13], fill=PAPER, outline=INK)
        d.ellipse([4, 4, 11, 11], fill=blue, outline=INK)

    def zoom(mark):
        def paint(d):
            d.ellipse([1, 1, 11, 11], fill=PAPER, outline=INK, width=2)
            d.line([(10, 10), (14, 14)], fill=INK, width=3)
            if mark in "+-":
                d.line([(4, 6), (8, 6)], fill=INK)
            if mark == "+":
                d.line([(6, 4), (6, 8)], fill=INK)
            if mark == "fit":
                d.rectangle([4, 4, 8, 8], outline=INK)
            if mark == "1":
                d.line([(6, 3), (6, 9)], fill=INK)
        return paint

    def tablet(d):
        d.rectangle([1, 4, 14, 13], fill=PAPER, outline=INK)
        d.line([(6, 10), (13, 1)], fill=INK, width=2)

    def auto_scale(d):
        d.line([(1, 13), (14, 13)], fill=INK)
        for x in range(1, 15, 3):
            d.line([(x, 10), (x, 13)], fill=INK)
        d.text((4, -1), "A", fill=blue)

    for name, paint in (("paste_transparent.png", transparent), ("paste_opaque.png", opaque),
                        ("select_new.png", two_squares("new")), ("select_add_cursor.png", two_squares("add")),
                        ("select_subtract_cursor.png", two_squares("subtract")),
                        ("select_intersect_cursor.png", two_squares("intersect")), ("zoom_in_tool.png", zoom("+")),
                        ("zoom_out_tool.png", zoom("-")), ("zoom_fit.png", zoom("fit")),
                        ("zoom_actual.png", zoom("1")), ("tablet.png", tablet), ("auto_scale.png", auto_scale)):
        img = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
        paint(ImageDraw.Draw(img))
        img.save(os.path.join(EDITOR, name))


def brushes_panel_pictures():
    """The Brushes panel's buttons, 16 x 16: add, remove, accept changes, expand and collapse."""
    def add(d):
        d.ellipse([1, 4, 10, 13], fill=INK)
        d.line([(12, 2), (12, 8)], fill=INK, width=2)
        d.line([(9, 5), (15, 5)], fill=INK, width=2)

    def remove(d):
        d.ellipse([1, 4, 10, 13], fill=INK)
        d.line([(9, 5), (15, 5)], fill=INK, width=2)

    def accept(d):
        d.ellipse([1, 4, 10, 13], fill=INK)
        d.line([(9, 5), (11, 8), (15, 1)], fill=(40, 140, 60, 255), width=2)

    def triangle(down):
        def paint(d):
            d.polygon([(3, 5), (12, 5), (7, 11)] if down else [(3, 11), (12, 11), (7, 5)], fill=INK)
        return paint

    for name, paint in (("brush_add.png", add), ("brush_remove.png", remove), ("brush_accept.png", accept),
                        ("brush_collapsed.png", triangle(True)), ("brush_expanded.png", triangle(False))):
        img = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
        paint(ImageDraw.Draw(img))
        img.save(os.path.join(PROGRAM, name))


def options_dialog_pictures():
    """The Options dialog's buttons, 16 x 16 (previous and next page, reset, load and save), and
    the two cell orders of its conversion page, 32 x 32 (cells read column by column, and row by
    row)."""
    def previous(d):
        d.polygon([(10, 3), (10, 12), (4, 7)], fill=INK)

    def next_(d):
        d.polygon([(5, 3), (5, 12), (11, 7)], fill=INK)

    def reset(d):
        d.arc([2, 2, 13, 13], 60, 360, fill=INK, width=2)
        d.polygon([(13, 1), (14, 7), (8, 6)], fill=INK)

    def order(across):
        def paint(d):
            for row in range(3):
                for col in range(3):
                    x, y = 3 + col * 10, 3 + row * 10
                    d.rectangle([x, y, x + 5, y + 5], fill=PAPER, outline=INK)
            path = ([(6, 6), (26, 6), (6, 16), (26, 16), (6, 26), (26, 26)] if across else
                    [(6, 6), (6, 26), (16, 6), (16, 26), (26, 6), (26, 26)])
            d.line(path, fill=(200, 40, 40, 255), width=1)
        return paint

    for name, size, paint in (("options_previous.png", 16, previous), ("options_next.png", 16, next_),
                              ("options_reset.png", 16, reset), ("options_load.png", 16, open_),
                              ("options_save.png", 16, save), ("cells_by_columns.png", 32, order(False)),
                              ("cells_by_rows.png", 32, order(True))):
        img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
        paint(ImageDraw.Draw(img))
        img.save(os.path.join(PROGRAM, name))


def palette_panel_pictures():
    """The Palette panel's buttons, 16 x 16: the swatch grid and the palette chooser."""
    def swatches(d):
        colours = [(200, 40, 40, 255), (240, 200, 40, 255), (40, 150, 60, 255), (40, 90, 200, 255)]
        for i, c in enumerate(colours):
            x, y = 2 + (i % 2) * 6, 2 + (i // 2) * 6
            d.rectangle([x, y, x + 6, y + 6], fill=c, outline=INK)

    def chooser(d):
        d.ellipse([1, 2, 12, 12], fill=(230, 215, 180, 255), outline=INK)
        for (x, y), c in zip(((4, 4), (8, 4), (4, 8)), ((200, 40, 40, 255), (40, 90, 200, 255), (40, 150, 60, 255))):
            d.rectangle([x, y, x + 1, y + 1], fill=c)
        d.polygon([(10, 12), (15, 12), (12, 15)], fill=INK)

    for name, paint in (("palette_swatches.png", swatches), ("palette_chooser.png", chooser)):
        img = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
        paint(ImageDraw.Draw(img))
        img.save(os.path.join(PROGRAM, name))


# The sixteen colours of the 4-bit strips; indexes name them below.
VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
       (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
       (0, 255, 255), (255, 255, 255)]
BLACK, GREEN, SILVER, GREY, RED, LIME, YELLOW, BLUE, MAGENTA, CYAN, WHITE = 0, 2, 7, 8, 9, 10, 11, 12, 13, 14, 15


def strip4(w, h, fill=BLACK):
    img = Image.new("P", (w, h), fill)
    img.putpalette([c for rgb in VGA for c in rgb])
    return img


def save4(img, name):
    img.save(os.path.join(UI, name), bits=4)


def glyph(img, x0, y0, rows, colour):
    for y, row in enumerate(rows):
        for x, c in enumerate(row):
            if c == "#":
                img.putpixel((x0 + x, y0 + y), colour)


def shape_pixels(kind, r, size=7):
    """The pixels of a marker of radius r centred in a size x size cell."""
    c = size // 2
    out = []
    for y in range(size):
        for x in range(size):
            dx, dy = x - c, y - c
            inside = {
                "square": max(abs(dx), abs(dy)) <= r,
                "diamond": abs(dx) + abs(dy) <= r,
                "cross": (dx == 0 or dy == 0) and max(abs(dx), abs(dy)) <= r,
                "circle": dx * dx + dy * dy <= r * r + r,
                "triangle": dy <= r and dy >= -r and abs(dx) <= (dy + r) // 2 + (1 if r > 2 else 0),
            }[kind]
            if inside:
                out.append((x, y))
    return out


MARKER_KINDS = ["square", "diamond", "cross", "circle", "triangle"]
MARKER_COLOURS = [RED, LIME, BLUE, YELLOW, MAGENTA, CYAN, GREEN, GREY, 1, 4, 5, 3, 6, RED, BLUE, LIME, YELLOW]


def marker_strip(name, large_top):
    """17 columns of 7x7 node markers; each picture row has its black mask row under it, the
    coincident cells (a white centre) two cell rows lower and the alternative set (hollow) four
    rows lower."""
    img = strip4(119, 56)
    for col in range(17):
        kind = MARKER_KINDS[col % 5]
        colour = MARKER_COLOURS[col]
        for block in range(4):
            hollow = block >= 2
            coincident = block % 2 == 1
            r = 3 if (large_top and block == 0) else 2
            pix = shape_pixels(kind, r)
            if hollow:
                inner = set(shape_pixels(kind, r - 1)) if r > 1 else set()
                pix = [p for p in pix if p not in inner] if kind != "cross" else pix
            x0, y0 = col * 7, block * 14
            for x in range(7):
                for y in range(7):
                    img.putpixel((x0 + x, y0 + 7 + y), WHITE)
            for (x, y) in pix:
                img.putpixel((x0 + x, y0 + y), colour)
                img.putpixel((x0 + x, y0 + 7 + y), BLACK)
            if coincident:
                img.putpixel((x0 + 3, y0 + 3), WHITE)
    save4(img, name)


DIGITS_6x8 = [
    [".##.", "#..#", "#..#", "#..#", "#..#", "#..#", ".##."], [".#..", "##..", ".#..", ".#..", ".#..", ".#..", "###."],
    [".##.", "#..#", "...#", "..#.", ".#..", "#...", "####"], [".##.", "#..#", "...#", ".##.", "...#", "#..#", ".##."],
    ["..#.", ".##.", "#.#.", "#.#.", "####", "..#.", "..#."], ["####", "#...", "###.", "...#", "...#", "#..#", ".##."],
    [".##.", "#...", "###.", "#..#", "#..#", "#..#", ".##."], ["####", "...#", "..#.", "..#.", ".#..", ".#..", ".#.."],
    [".##.", "#..#", "#..#", ".##.", "#..#", "#..#", ".##."], [".##.", "#..#", "#..#", ".###", "...#", "...#", ".##."],
    ["....", "....", "....", "####", "....", "....", "...."],
]
LETTER_X = ["#.#", "#.#", ".#.", "#.#", "#.#"]


def ui_pictures():
    os.makedirs(UI, exist_ok=True)
    marker_strip("markers_large.png", True)   # 122
    marker_strip("markers.png", False)        # 612

    chips = strip4(27, 6, WHITE)
    d = ImageDraw.Draw(chips)
    for i, c in enumerate([RED, LIME, BLUE, YELLOW, MAGENTA, CYAN, GREY, BLACK, GREEN]):
        d.rectangle([i * 3, 0, i * 3 + 2, 5], fill=c)
    save4(chips, "colour_chips.png")

    icons = strip4(200, 23, SILVER)
    d = ImageDraw.Draw(icons)
    d.polygon([(2, 10), (10, 2), (18, 10), (16, 10), (16, 20), (4, 20), (4, 10)], outline=BLACK, fill=YELLOW)
    d.line([(25, 3), (23, 3), (23, 19), (25, 19)], fill=BLACK)
    d.line([(34, 3), (36, 3), (36, 19), (34, 19)], fill=BLACK)
    d.line([(42, 11), (57, 11)], fill=BLUE)
    d.polygon([(42, 11), (46, 7), (46, 15)], fill=BLUE)
    d.polygon([(57, 11), (53, 7), (53, 15)], fill=BLUE)
    for i, c in enumerate([RED, GREEN, BLUE, MAGENTA]):
        d.rectangle([60 + i * 20, 6, 75 + i * 20, 16], fill=c, outline=BLACK)
        glyph(icons, 66 + i * 20, 9, SMALL_GLYPHS[11 + i], WHITE)
    d.ellipse([142, 3, 158, 19], outline=RED)
    d.ellipse([146, 7, 154, 15], outline=RED)
    d.point((150, 11), fill=RED)
    d.polygon([(170, 2), (165, 8), (175, 8)], fill=BLACK)
    d.line([(170, 8), (170, 14)], fill=BLACK)
    d.polygon([(170, 20), (165, 14), (175, 14)], fill=BLACK)
    d.rectangle([182, 4, 197, 18], outline=GREEN)
    save4(icons, "editor_icons.png")

    digits = strip4(66, 8, SILVER)
    for i, g in enumerate(DIGITS_6x8):
        glyph(digits, i * 6 + 1, 0, g, BLACK)
    save4(digits, "digits_6x8.png")

    small = Image.new("1", (44, 5), 1)
    for i, g in enumerate(SMALL_GLYPHS[:11]):
        for y, row in enumerate(g):
            for x, c in enumerate(row):
                if c == "#":
                    small.putpixel((i * 4 + x, y), 0)
    small.save(os.path.join(UI, "digits_4x5.png"))

    metric = strip4(27, 14)
    for i, c in enumerate([GREEN, YELLOW]):
        for (x, y) in shape_pixels("diamond" if i else "triangle", 3):
            metric.putpixel((i * 7 + x, y), c)
        for x in range(7):
            for y in range(7):
                metric.putpixel((i * 7 + x, 7 + y), BLACK if (x, y) in shape_pixels("diamond" if i else "triangle", 3) else WHITE)
    d = ImageDraw.Draw(metric)
    d.rectangle([14, 0, 26, 13], fill=WHITE, outline=BLACK)
    glyph(metric, 16, 4, ["#.##.##.", "##.##..#", "#..#...#", "#..#...#", "#..#...#", "#..#...#"], BLACK)
    save4(metric, "metric_markers.png")

    anchors = strip4(55, 11, WHITE)
    d = ImageDraw.Draw(anchors)
    for a in range(0, 360, 45):
        d.arc([0, 0, 10, 10], a, a + 25, fill=RED)
    d.ellipse([11, 0, 21, 10], outline=BLACK)
    d.rectangle([23, 1, 31, 9], outline=BLACK)
    d.polygon([(38, 0), (43, 5), (38, 10), (33, 5)], fill=BLUE)
    for a in range(0, 360, 30):
        d.arc([44, 0, 54, 10], a, a + 8, fill=BLACK)
    save4(anchors, "anchor_markers.png")

    label = strip4(16, 26, WHITE)
    d = ImageDraw.Draw(label)
    d.rectangle([2, 2, 15, 25], fill=GREY)
    d.rectangle([0, 0, 13, 23], fill=LIME, outline=GREEN)
    save4(label, "label_tile.png")

    nodes = strip4(42, 7, WHITE)
    for i, kind in enumerate(["circle", "square", "checker", "cross", "diamond", "dotted"]):
        x0 = i * 7
        for y in range(7):
            for x in range(7):
                dx, dy = x - 3, y - 3
                ink = {
                    "circle": 4 <= dx * dx + dy * dy <= 12,
                    "square": max(abs(dx), abs(dy)) == 3,
                    "checker": max(abs(dx), abs(dy)) == 3 or (max(abs(dx), abs(dy)) < 3 and (x + y) % 2 == 0),
                    "cross": abs(dx) == abs(dy),
                    "diamond": abs(dx) + abs(dy) <= 3,
                    "dotted": (dx == 0 or dy == 0) and (x + y) % 2 == 0,
                }[kind]
                if ink:
                    nodes.putpixel((x0 + x, y), BLACK)
    save4(nodes, "node_markers.png")

    eight = strip4(48, 14)
    for i, kind in enumerate(["square", "square", "diamond", "cross", "circle", "checker"]):
        r = 3 if i == 0 else 2
        pix = [(x + (x > 3), y) for (x, y) in shape_pixels(kind if kind != "checker" else "square", r)]
        if kind == "checker":
            pix = [(x, y) for (x, y) in pix if (x + y) % 2 == 0]
        for x in range(8):
            for y in range(7):
                eight.putpixel((i * 8 + x, 7 + y), WHITE)
        for (x, y) in pix:
            eight.putpixel((i * 8 + x, y), [RED, BLUE, LIME, YELLOW, MAGENTA, CYAN][i])
            eight.putpixel((i * 8 + x, 7 + y), BLACK)
    save4(eight, "markers_8x7.png")

    cross = strip4(55, 22)
    d = ImageDraw.Draw(cross)
    d.rectangle([0, 11, 54, 21], fill=WHITE)
    shapes = [
        [((5, 0), (5, 10)), ((0, 5), (10, 5))],
        [((0, 0), (10, 10)), ((10, 0), (0, 10))],
        [((0, 0), (4, 0)), ((0, 0), (0, 4))],
        [((10, 0), (6, 0)), ((10, 0), (10, 4))],
        [((0, 10), (4, 10)), ((0, 10), (0, 6)), ((10, 10), (6, 10)), ((10, 10), (10, 6))],
    ]
    for i, lines in enumerate(shapes):
        for a, b in lines:
            d.line([(i * 11 + a[0], a[1]), (i * 11 + b[0], b[1])], fill=[RED, BLUE, GREEN, MAGENTA, CYAN][i])
            d.line([(i * 11 + a[0], 11 + a[1]), (i * 11 + b[0], 11 + b[1])], fill=BLACK)
    save4(cross, "crosshair_markers.png")

    tiles = strip4(9, 36)
    for i, (letter_rows, back) in enumerate([(LETTER_X, YELLOW), (SMALL_GLYPHS[11], CYAN), (SMALL_GLYPHS[14], LIME),
                                             (SMALL_GLYPHS[13], SILVER)]):
        for y in range(9):
            for x in range(9):
                tiles.putpixel((x, i * 9 + y), back if (x // 2 + y // 2) % 2 == 0 else WHITE)
        glyph(tiles, 3, i * 9 + 2, letter_rows, BLACK)
    save4(tiles, "letter_tiles.png")

    notes = strip4(30, 20)
    d = ImageDraw.Draw(notes)
    d.rectangle([0, 10, 29, 19], fill=WHITE)
    for dy, colour in ((0, None), (10, BLACK)):
        d.rectangle([1, 1 + dy, 8, 8 + dy], fill=colour if colour is not None else YELLOW)
        d.line([(11, 1 + dy), (18, 8 + dy)], fill=colour if colour is not None else RED, width=2)
        d.line([(18, 1 + dy), (11, 8 + dy)], fill=colour if colour is not None else RED, width=2)
        d.line([(21, 5 + dy), (24, 8 + dy), (28, 1 + dy)], fill=colour if colour is not None else LIME, width=2)
    save4(notes, "note_icons.png")

    dotted = Image.new("1", (13, 13), 1)
    for i in range(13):
        if i % 2 == 0:
            dotted.putpixel((6, i), 0)
            dotted.putpixel((i, 6), 0)
    dotted.save(os.path.join(UI, "dotted_crosshair.png"))

    marks = Image.new("1", (33, 11), 1)
    d = ImageDraw.Draw(marks)
    d.line([(5, 0), (5, 10)], fill=0)
    d.line([(0, 5), (10, 5)], fill=0)
    for (x, y) in [(4, 1), (6, 1), (4, 9), (6, 9), (1, 4), (1, 6), (9, 4), (9, 6)]:
        marks.putpixel((x, y), 0)
    d.polygon([(16, 3), (19, 6), (16, 9), (13, 6)], outline=0)
    d.line([(23, 2), (23, 8)], fill=0)
    d.line([(23, 2), (25, 2)], fill=0)
    d.line([(31, 2), (31, 8)], fill=0)
    d.line([(29, 8), (31, 8)], fill=0)
    marks.save(os.path.join(UI, "marks_11.png"))

    squares = Image.new("1", (21, 12), 1)
    for x in range(7):
        for y in range(7):
            if (x in (0, 6) or y in (0, 6)) and (x + y) % 2 == 0:
                squares.putpixel((x, y), 0)
            if (x == 3 + 7 - 7 or y == 3) and (x + y) % 2 == 0:
                squares.putpixel((7 + x, y), 0)
            if abs(x - 3) == abs(y - 3) and (x + y) % 2 == 0:
                squares.putpixel((14 + x, 5 + y if y < 7 else y), 0)
    squares.save(os.path.join(UI, "dotted_marks.png"))


def control_pictures():
    """The numeric edit's popup button, the font combo's type icons, the header's divider
    cursors, the splitter's bar cursors and the link's hand."""
    arrow = Image.new("RGBA", (9, 9), (0, 0, 0, 0))
    d = ImageDraw.Draw(arrow)
    d.line([(0, 2), (8, 2)], fill=INK)
    d.rectangle([3, 0, 5, 4], fill=(212, 208, 200, 255), outline=INK)
    d.polygon([(1, 6), (7, 6), (4, 8)], fill=INK)
    arrow.save(os.path.join(DIALOGS, "numeric_popup.png"))
    types = Image.new("RGBA", (45, 13), (255, 255, 255, 255))
    d = ImageDraw.Draw(types)
    font = ImageFont.truetype(BOLD, 10)
    for i, (mark, colour) in enumerate((("T", (40, 80, 200, 255)), ("D", (40, 140, 60, 255)), ("a", (150, 60, 150, 255)))):
        d.text((i * 15 + 7, 6), mark, font=font, fill=colour, anchor="mm")
    types.save(os.path.join(DIALOGS, "font_types.png"))

    def double_arrow(d, vertical, gap):
        def p(x, y):
            return (y, x) if vertical else (x, y)
        for x in (15 - gap, 16 + gap):
            d.line([p(x, 8), p(x, 23)], fill=INK, width=1)
        d.line([p(4, 15), p(13 - gap, 15)], fill=INK, width=2)
        d.line([p(18 + gap, 15), p(27, 15)], fill=INK, width=2)
        d.polygon([p(3, 15), p(7, 11), p(7, 19)], fill=INK)
        d.polygon([p(28, 15), p(24, 11), p(24, 19)], fill=INK)

    cursor(DIALOGS, "divider.png", lambda d: double_arrow(d, False, 0))
    cursor(DIALOGS, "divider_split.png", lambda d: double_arrow(d, False, 2))
    cursor(DIALOGS, "split_columns.png", lambda d: double_arrow(d, False, 1))
    cursor(DIALOGS, "split_rows.png", lambda d: double_arrow(d, True, 1))
    cursor(DIALOGS, "link_hand.png", hand)


ARROW = [(0, 0), (0, 16), (4, 12), (8, 20), (10, 19), (6, 11), (12, 11)]


def double_arrow(a, b):
    """A double-headed arrow from a to b through the cursor's centre."""
    def paint(d):
        d.line([a, b], fill=INK, width=2)
        for tip, tail in ((a, b), (b, a)):
            dx, dy = tail[0] - tip[0], tail[1] - tip[1]
            n = max(abs(dx), abs(dy))
            ux, uy = dx / n, dy / n
            d.polygon([tip, (tip[0] + 5 * ux - 4 * uy, tip[1] + 5 * uy + 4 * ux),
                       (tip[0] + 5 * ux + 4 * uy, tip[1] + 5 * uy - 4 * ux)], fill=INK)
    return paint


def baseline_cursor(corners):
    def paint(d):
        double_arrow((15, 4), (15, 26))(d)
        for x in range(4, 28, 3):
            d.point((x, 15), fill=INK)
        if corners:
            d.line([(3, 3), (8, 3)], fill=INK)
            d.line([(3, 3), (3, 8)], fill=INK)
            d.line([(27, 27), (22, 27)], fill=INK)
            d.line([(27, 27), (27, 22)], fill=INK)
    return paint


def arrow_plain(mark=None):
    def paint(d):
        d.polygon(ARROW, fill=PAPER, outline=INK)
        if mark:
            mark(d)
    return paint


def cell_tool_cursors():
    """The cursors of the cell tools: handles, baselines, selection modes, the knife and the
    Scale ruler's ends and segment."""
    cursor(EDITOR, "tool_cross.png", crosshair)
    cursor(EDITOR, "thin_cross.png", lambda d: (d.line([(15, 6), (15, 24)], fill=INK),
                                                  d.line([(6, 15), (24, 15)], fill=INK)))
    cursor(EDITOR, "knife.png", lambda d: (d.polygon([(1, 30), (18, 9), (22, 13)], fill=(210, 210, 220, 255),
                                                     outline=INK),
                                           d.line([(20, 11), (28, 3)], fill=(120, 70, 30, 255), width=4)))
    cursor(EDITOR, "ruler_end.png", arrow_plain(lambda d: d.rectangle([14, 16, 19, 21], fill=INK)))
    cursor(EDITOR, "ruler_segment.png", arrow_plain(lambda d: d.line([(14, 24), (22, 14)], fill=INK, width=2)))
    cursor(EDITOR, "west_east.png", double_arrow((3, 15), (27, 15)))
    cursor(EDITOR, "north_south.png", double_arrow((15, 3), (15, 27)))
    cursor(EDITOR, "ne_sw.png", double_arrow((25, 5), (5, 25)))
    cursor(EDITOR, "nw_se.png", double_arrow((5, 5), (25, 25)))
    cursor(EDITOR, "baseline.png", baseline_cursor(False))
    cursor(EDITOR, "baseline_set.png", baseline_cursor(True))
    cursor(EDITOR, "plain_arrow.png", arrow_plain())
    cursor(EDITOR, "cell_arrow.png", arrow_plain())
    cursor(EDITOR, "cell_add.png", arrow_plain(lambda d: (d.line([(14, 20), (22, 20)], fill=INK, width=2),
                                                          d.line([(18, 16), (18, 24)], fill=INK, width=2))))
    cursor(EDITOR, "cell_remove.png", arrow_plain(lambda d: d.line([(14, 20), (22, 20)], fill=INK, width=2)))


def selection_tool_cursors():
    """The cursors of the selection, zoom tools: a thin cross or a lasso with the combine mode's
    mark (+ add, - subtract, x intersect), the arrows over and moving a selection, the
    magnifiers."""
    def thin_cross(d):
        d.line([(15, 6), (15, 24)], fill=INK)
        d.line([(6, 15), (24, 15)], fill=INK)

    def lasso_shape(d):
        d.ellipse([8, 2, 28, 14], outline=INK, width=2)
        d.line([(12, 13), (9, 20), (4, 22)], fill=INK, width=2)
        d.point((3, 22), fill=INK)

    def plus(d):
        d.line([(20, 24), (28, 24)], fill=INK, width=2)
        d.line([(24, 20), (24, 28)], fill=INK, width=2)

    def minus(d):
        d.line([(20, 24), (28, 24)], fill=INK, width=2)

    def times(d):
        d.line([(20, 20), (28, 28)], fill=INK, width=2)
        d.line([(20, 28), (28, 20)], fill=INK, width=2)

    def both(*painters):
        return lambda d: [p(d) for p in painters]

    def four_way(d):
        d.line([(20, 16), (20, 28)], fill=INK)
        d.line([(14, 22), (26, 22)], fill=INK)
        for tip in ([(20, 14), (18, 17), (22, 17)], [(20, 30), (18, 27), (22, 27)],
                    [(12, 22), (15, 20), (15, 24)], [(28, 22), (25, 20), (25, 24)]):
            d.polygon(tip, fill=INK)

    def axis(d):
        d.line([(14, 22), (26, 22)], fill=INK)
        d.polygon([(12, 22), (15, 20), (15, 24)], fill=INK)
        d.polygon([(28, 22), (25, 20), (25, 24)], fill=INK)

    def magnifier_with(mark):
        def paint(d):
            d.ellipse([2, 2, 20, 20], fill=PAPER, outline=INK, width=2)
            d.line([(18, 18), (28, 28)], fill=INK, width=4)
            d.line([(7, 11), (15, 11)], fill=INK, width=2)
            if mark == "+":
                d.line([(11, 7), (11, 15)], fill=INK, width=2)
        return paint

    for name, paint in (("select_add_cursor.png", both(thin_cross, plus)), ("select_subtract_cursor.png", both(thin_cross, minus)),
                        ("select_intersect_cursor.png", both(thin_cross, times)), ("lasso_cursor.png", lasso_shape),
                        ("lasso_add_cursor.png", both(lasso_shape, plus)), ("lasso_subtract_cursor.png", both(lasso_shape, minus)),
                        ("lasso_intersect_cursor.png", both(lasso_shape, times)),
                        ("move_selection_cursor.png", arrow_plain(four_way)), ("move_axis_cursor.png", arrow_plain(axis)),
                        ("zoom_in_cursor.png", magnifier_with("+")), ("zoom_out_cursor.png", magnifier_with("-"))):
        cursor(EDITOR, name, paint)


def painting_tool_cursors():
    """The cursors of the painting and shape tools (the eye dropper's is the dialogs' one): the
    pencil points with its tip (bottom left), the bucket pours from its spout, the brush and
    eraser show a small cross (they draw the brush's outline themselves) and the shape tools a
    cross with the shape beside it."""
    def small_cross(d):
        d.line([(15, 10), (15, 20)], fill=INK)
        d.line([(10, 15), (20, 15)], fill=INK)

    def with_shape(shape):
        def paint(d):
            crosshair(d)
            shape(d)
        return paint

    def pencil(d):
        d.polygon([(1, 30), (3, 23), (22, 4), (27, 9), (8, 28)], fill=(250, 210, 90, 255), outline=INK)
        d.line([(3, 23), (8, 28)], fill=INK)
        d.line([(19, 7), (24, 12)], fill=INK)

    def pouring(d):
        d.polygon([(8, 14), (18, 4), (28, 14), (18, 24)], fill=PAPER, outline=INK)
        d.line([(8, 14), (3, 22)], fill=(60, 90, 200, 255), width=3)
        d.ellipse([0, 24, 5, 29], fill=(60, 90, 200, 255))

    for name, paint in (("pencil_cursor.png", pencil), ("brush_cursor.png", small_cross),
                        ("fill_cursor.png", pouring),
                        ("line_cursor.png", with_shape(lambda d: d.line([(20, 29), (29, 20)], fill=INK))),
                        ("polygon_cursor.png", with_shape(lambda d: d.polygon([(19, 29), (21, 20), (29, 22), (28, 29)],
                                                                                  outline=INK))),
                        ("rect_cursor.png", with_shape(lambda d: d.rectangle([19, 20, 29, 28], outline=INK))),
                        ("ellipse_cursor.png", with_shape(lambda d: d.ellipse([19, 20, 29, 28], outline=INK)))):
        cursor(EDITOR, name, paint)


def scale_ruler():
    """The Scale ruler's strip, 16 colours: eleven 12 x 12 badges with 0 to 10 in the band of rows
    0-11, eleven 8 x 8 badges in rows 12-19, a 5 x 5 and a 3 x 3 marker in rows 20-24. The view
    blits them with destination XNOR source, so white leaves the image as it is and black
    inverts it."""
    img = Image.new("RGB", (132, 25), (255, 255, 255))
    d = ImageDraw.Draw(img)
    big = ImageFont.truetype(BOLD, 9)
    small = ImageFont.truetype(BOLD, 7)
    for i in range(11):
        d.rectangle([12 * i, 0, 12 * i + 11, 11], fill=(0, 0, 128))
        d.text((12 * i + 6, 6), str(i), font=big, fill=(255, 255, 255), anchor="mm")
        d.rectangle([8 * i, 12, 8 * i + 7, 19], fill=(0, 0, 128))
        d.text((8 * i + 4, 16), str(i) if i < 10 else "X", font=small, fill=(255, 255, 255), anchor="mm")
    d.rectangle([0, 20, 4, 24], fill=(0, 0, 0))
    d.rectangle([5, 20, 7, 22], fill=(0, 0, 0))
    img = img.quantize(16)
    img.save(os.path.join(EDITOR, "scale_ruler.png"))


def anchor_arrows():
    """Canvas Size's anchor buttons: arrows away from the anchor (0 up-left, 1 down-right, 2
    up-right, 3 down-left, 4 left, 5 right, 6 up, 7 down) and 8 empty."""
    directions = [(-1, -1), (1, 1), (1, -1), (-1, 1), (-1, 0), (1, 0), (0, -1), (0, 1)]
    for k in range(9):
        img = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
        if k < 8:
            d = ImageDraw.Draw(img)
            dx, dy = directions[k]
            tip = (8 + 5 * dx, 8 + 5 * dy)
            d.line([(8 - 4 * dx, 8 - 4 * dy), tip], fill=INK, width=2)
            # The head: two strokes back from the tip, at 45 degrees either side.
            for sx, sy in ((-dx - dy, -dy + dx), (-dx + dy, -dy - dx)):
                n = max(abs(sx), abs(sy))
                d.line([tip, (tip[0] + 4 * sx / n, tip[1] + 4 * sy / n)], fill=INK, width=2)
        img.save(os.path.join(EDITOR, "anchor_%d.png" % k))


REGULAR = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def splash_pictures():
    """The splash (354): letters on a scanned sheet becoming outlines on the left; the right part
    from x 315 stays plain, since the program writes its version, build and status there. The
    products window (355): the maker's programs, one line each."""
    w, h = 500, 300
    img = Image.new("RGB", (w, h), (246, 244, 238))
    d = ImageDraw.Draw(img)
    for y in range(h):  # the sheet, a little warm at the top
        c = 236 - y // 30
        d.line([(0, y), (300, y)], fill=(c, c - 4, c - 14))
    d.rectangle([300, 0, 303, h], fill=(60, 90, 150))
    sheet = ImageFont.truetype(BOLD, 120)
    d.text((24, 30), "A", font=sheet, fill=(70, 70, 70))
    d.text((150, 30), "g", font=sheet, fill=(0, 0, 0), stroke_width=2, stroke_fill=(60, 90, 150))
    d.text((150, 30), "g", font=sheet, fill=(236, 232, 222))
    for x in range(24, 290, 9):  # the cells' baseline
        d.line([(x, 143), (x + 4, 143)], fill=(200, 60, 60))
    d.rectangle([18, 40, 132, 152], outline=(60, 90, 150))
    d.rectangle([146, 40, 282, 216], outline=(60, 90, 150))
    title = ImageFont.truetype(BOLD, 30)
    d.text((315, 70), "Lumitrac", font=title, fill=(40, 60, 110))
    d.text((316, 108), "images into fonts", font=ImageFont.truetype(REGULAR, 13), fill=(90, 90, 90))
    d.line([(315, 256), (w - 16, 256)], fill=(200, 196, 188))
    d.text((24, h - 26), "Korvane", font=ImageFont.truetype(BOLD, 14), fill=(60, 90, 150))
    img.convert("RGBA").save(os.path.join(PROGRAM, "splash.png"))

    w, h = 420, 220
    img = Image.new("RGB", (w, h), (250, 250, 246))
    d = ImageDraw.Draw(img)
    d.rectangle([0, 0, w - 1, 36], fill=(60, 90, 150))
    d.rectangle([0, 0, w - 1, h - 1], outline=(40, 60, 110))
    d.text((16, 8), "Korvane products", font=ImageFont.truetype(BOLD, 17), fill=(255, 255, 255))
    lines = [("Lumitrac 5", "scanned letters into bitmap and outline fonts"),
             ("The outline editor", "where Lumitrac sends the fonts it makes"),
             ("Korvane Shared", "encodings, code pages and glyph names")]
    y = 52
    for name, what in lines:
        d.text((16, y), name, font=ImageFont.truetype(BOLD, 13), fill=(40, 40, 40))
        d.text((16, y + 18), what, font=ImageFont.truetype(REGULAR, 12), fill=(90, 90, 90))
        y += 46
    d.text((16, h - 22), "Click or press a key to close.", font=ImageFont.truetype(REGULAR, 10), fill=(120, 120, 120))
    img.convert("RGBA").save(os.path.join(PROGRAM, "products.png"))


def guide_line_pictures():
    """The guide lines' cursors (a line between a double arrow; Shift adds a square, Control a
    plus) and their legend strip (9 x 9 cells: a marker pointing into the view from the top,
    then one from the left)."""
    def guide(vertical, shift, control):
        def paint(d):
            if vertical:
                d.line([(15, 4), (15, 26)], fill=INK)
                double_arrow((5, 15), (25, 15))(d)
            else:
                d.line([(4, 15), (26, 15)], fill=INK)
                double_arrow((15, 5), (15, 25))(d)
            if shift:
                d.rectangle([21, 21, 26, 26], outline=INK)
            if control:
                d.line([(20, 28), (28, 28)], fill=INK, width=2)
                d.line([(24, 24), (24, 31)], fill=INK, width=2)
        return paint

    for name, vertical, shift, control in (
            ("guide_v_shift_control.png", True, True, True), ("guide_v_shift.png", True, True, False),
            ("guide_v_control.png", True, False, True), ("guide_v.png", True, False, False),
            ("guide_h_shift_control.png", False, True, True), ("guide_h_shift.png", False, True, False),
            ("guide_h_control.png", False, False, True), ("guide_h.png", False, False, False)):
        cursor(EDITOR, name, guide(vertical, shift, control))
    img = Image.new("RGBA", (9, 18), (255, 255, 255, 255))
    d = ImageDraw.Draw(img)
    d.polygon([(0, 1), (8, 1), (4, 7)], fill=(200, 40, 40, 255), outline=INK)
    d.polygon([(1, 9), (1, 17), (7, 13)], fill=(200, 40, 40, 255), outline=INK)
    img.save(os.path.join(EDITOR, "guide_legend.png"))


if __name__ == "__main__":
    os.makedirs(PROGRAM, exist_ok=True)
    os.makedirs(DIALOGS, exist_ok=True)
    message_icon("attention.png", "triangle", (250, 200, 40, 255), "!", (40, 30, 0, 255))
    message_icon("information.png", "circle", (40, 100, 210, 255), "i")
    message_icon("question.png", "circle", (40, 100, 210, 255), "?")
    message_icon("stop.png", "circle", (200, 30, 30, 255), "\u00d7")
    toolbar_strip("toolbar_standard.png", 16, 15, [new, open_, save, cut, copy, paste, undo, redo])
    palette_strip("palette_default.png", spectrum)
    palette_strip("palette_black_white.png", lambda x: (255, 255, 255) if x < 256 else (0, 0, 0))
    palette_strip("palette_grayscale.png", lambda x: (255 - x // 2,) * 3)
    os.makedirs(EDITOR, exist_ok=True)
    small_digits()
    ui_pictures()
    cursor(EDITOR, "hand.png", hand)
    cursor(EDITOR, "crosshair.png", crosshair)
    cell_tool_cursors()
    selection_tool_cursors()
    scale_ruler()
    cursor(DIALOGS, "drag_accept.png", drag_accept)
    cursor(DIALOGS, "drag_refuse.png", drag_refuse)
    lock("keyboard_locked.png", True)
    lock("keyboard_unlocked.png", False)
    toolbar_strip("toolbar_tools.png", 16, 15,
                  [marquee, lasso, wand, pen, brush, eraser, bucket, line, polygon, rect, ellipse, letter("T"),
                   cell_select, knife, ruler, dropper, magnifier])
    toolbar_strip("toolbar_operations.png", 16, 15,
                  [flip_h, flip_v, scale, rotate("?"), rotate("180"), rotate("CW"), rotate("CCW"), slant, bold])
    workflow_icon("workflow_new.png", wf_new)
    workflow_icon("workflow_open.png", wf_open)
    workflow_icon("workflow_separate.png", wf_separate)
    workflow_icon("workflow_place.png", wf_place)
    slider_pictures()
    eyedropper_pictures()
    control_pictures()
    zoom_icons()
    anchor_arrows()
    tool_options_pictures()
    brushes_panel_pictures()
    options_dialog_pictures()
    palette_panel_pictures()
    check_cells()
    level_pictures()
    cursor(DIALOGS, "compare_source.png", arrow_with(lambda d: d.text((17, 16), "S", fill=INK)))
    cursor(DIALOGS, "compare_hold.png", arrow_with(lambda d: d.text((17, 16), "C", fill=INK)))
    cursor(DIALOGS, "preview_hand.png", hand)
    splash_pictures()
    guide_line_pictures()
    painting_tool_cursors()
