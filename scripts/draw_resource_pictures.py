#!/usr/bin/python3
"""Draws the pictures of the resources: the program's (src/resources/pictures/*.png) and the
message dialog's (src/ui/dialogs/pictures/*.png).

Run with Debian's /usr/bin/python3 (PIL); the pictures are kept in the repository, so the build
does not need Python."""
import os
from PIL import Image, ImageDraw, ImageFont

SRC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
PROGRAM = os.path.join(SRC, "resources", "pictures")
DIALOGS = os.path.join(SRC, "ui", "dialogs", "pictures")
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
    img.save(os.path.join(HERE, name))


def spectrum(x):
    """Hues along the top three quarters, then a grey ramp."""
    if x >= 384:
        v = 255 - (x - 384) * 255 // 127
        return (v, v, v)
    h = x * 6 / 384
    i, f = int(h), h - int(h)
    q, t = int(255 * (1 - f)), int(255 * f)
    return [(255, t, 0), (q, 255, 0), (0, 255, t), (0, q, 255), (t, 0, 255), (255, 0, q)][i % 6]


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
