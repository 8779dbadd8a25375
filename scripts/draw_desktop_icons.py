#!/usr/bin/python3
"""Draws the desktop icons of the program and of its document files (desktop/icons/*.png).

Run with Debian's /usr/bin/python3 (PIL); the icons are kept in the repository, so the build
does not need Python."""
import os
from PIL import Image, ImageDraw, ImageFont

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop", "icons")
BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"
SIZES = [16, 32, 48, 64, 128, 256]


def sheet(size, folded):
    """A sheet of glyph cells with a large letter in the first cell; `folded` turns a corner
    down, as documents show."""
    big = 1024
    img = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    m = big // 12
    corner = big // 4 if folded else 0
    outline = [(m, m), (big - m - corner, m), (big - m, m + corner), (big - m, big - m), (m, big - m)]
    d.polygon(outline, fill=(250, 248, 235, 255), outline=(60, 60, 70, 255))
    d.line(outline + [outline[0]], fill=(60, 60, 70, 255), width=big // 48)
    if folded:
        d.polygon([(big - m - corner, m), (big - m - corner, m + corner), (big - m, m + corner)],
                  fill=(210, 205, 190, 255), outline=(60, 60, 70, 255))
    # The cell grid the program separates a sheet into.
    for i in range(1, 3):
        x = m + i * (big - 2 * m) // 3
        d.line([(x, m + corner), (x, big - m)], fill=(170, 170, 190, 255), width=big // 128)
        d.line([(m, x), (big - m, x)], fill=(170, 170, 190, 255), width=big // 128)
    font = ImageFont.truetype(BOLD, big // 2)
    d.text((big * 0.40, big * 0.55), "A", font=font, fill=(30, 60, 160, 255), anchor="mm")
    d.text((big * 0.74, big * 0.74), "g", font=ImageFont.truetype(BOLD, big // 4), fill=(30, 60, 160, 255),
           anchor="mm")
    return img.resize((size, size), Image.LANCZOS)


if __name__ == "__main__":
    for size in SIZES:
        folder = os.path.join(HERE, "%dx%d" % (size, size))
        os.makedirs(folder, exist_ok=True)
        sheet(size, False).save(os.path.join(folder, "lumitrac.png"))
        sheet(size, True).save(os.path.join(folder, "application-x-lumitrac-document.png"))
