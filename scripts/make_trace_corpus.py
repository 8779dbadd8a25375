#!/usr/bin/python3
"""Makes scanned-looking sheets of handwriting for measuring the tracer.

Each sheet is an A4 page of letters in a calligraphic face (Z003) and DejaVu, strokes thickened
and thinned unevenly, on ruled boxes with printed labels ("boxes") or on a printed grid of 1- to
4-pixel lines ("grid"); the page is turned by 0.1 to 0.6 degrees, blurred slightly, given scan
noise and an uneven paper tone, and JPEG-compressed. Every sheet is written twice, with and
without its ruled lines (the same letters and the same noise), as 8-bit grey PNGs for the
program to threshold, with a manifest (manifest.txt) of the sheets and their cells:

    key <the arguments>
    sheet <name> <dpi> <file> <file without the ruled lines> <angle in degrees>
    cell <left> <top> <right> <bottom>       (pixels, right and bottom exclusive)

    make_trace_corpus.py OUTDIR [--seed N] [--dpi 200 300 600] [--kinds boxes grid]

The same seed gives the same files; an OUTDIR whose manifest was made with the same arguments
is left as it is. Run with Debian's /usr/bin/python3 (python3-pil, python3-numpy).
"""
import argparse
import io
import math
import os
import random

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

VERSION = 1
FONTS = {
    "z003": "/usr/share/fonts/opentype/urw-base35/Z003-MediumItalic.otf",
    "dejavu": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "dejavu-oblique": "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf",
}
LABEL_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789&?"
A4 = (8.27, 11.69)  # inches


def smooth_field(rng, w, h, cell, lo, hi):
    """A smooth random field over the page with values between lo and hi."""
    gw, gh = max(2, w // cell + 2), max(2, h // cell + 2)
    grid = rng.random((gh, gw)).astype(np.float32)
    img = Image.fromarray((grid * 255).astype(np.uint8), "L").resize((w, h), Image.BICUBIC)
    return lo + (hi - lo) * (np.asarray(img, dtype=np.float32) / 255.0)


def draw_letter(layer, font_path, ch, size_px, box, rnd):
    """Writes one letter into the coverage layer, centred in box with some wander."""
    font = ImageFont.truetype(font_path, size_px)
    d = ImageDraw.Draw(layer)
    x0, y0, x1, y1 = box
    cx = (x0 + x1) / 2 + rnd.uniform(-0.12, 0.12) * (x1 - x0)
    cy = (y0 + y1) / 2 + rnd.uniform(-0.10, 0.10) * (y1 - y0)
    d.text((cx, cy), ch, font=font, fill=255, anchor="mm")


def layout(kind, dpi, rnd):
    """Page size, the ruled lines as rectangles (x0, y0, x1, y1, darkness), the cells, the
    labels (text, x, y, size) and the letters (font, char, size, cell)."""
    w, h = round(A4[0] * dpi), round(A4[1] * dpi)
    margin = round(0.6 * dpi)
    lines, cells, labels, letters = [], [], [], []
    labels.append((f"Specimen sheet - {kind} - {dpi} dpi", margin, round(0.35 * dpi), round(0.14 * dpi)))
    if kind == "boxes":
        cols, rows = 6, 8
        pitch_x = (w - 2 * margin) / cols
        pitch_y = (h - 2 * margin - 0.3 * dpi) / rows
        side = min(pitch_x, pitch_y) * 0.78
        t = max(2, round(dpi / 150))
        for r in range(rows):
            for c in range(cols):
                x0 = round(margin + c * pitch_x + (pitch_x - side) / 2)
                y0 = round(margin + 0.3 * dpi + r * pitch_y)
                x1, y1 = round(x0 + side), round(y0 + side)
                for rect in ((x0, y0, x1, y0 + t), (x0, y1 - t, x1, y1), (x0, y0, x0 + t, y1), (x1 - t, y0, x1, y1)):
                    lines.append(rect + (35,))
                cells.append((x0 - 2, y0 - 2, x1 + 2, y1 + 2))
                ch = rnd.choice(LETTERS)
                labels.append((ch, x0, y1 + round(0.04 * dpi), round(0.11 * dpi)))
                font = rnd.choice(["z003", "z003", "dejavu", "dejavu-oblique"])
                letters.append((font, ch, round(side * rnd.uniform(0.55, 0.75)), (x0 + t, y0 + t, x1 - t, y1 - t)))
    else:
        pitch = round(0.5 * dpi)
        thin = rnd.choice([1, 1, 2]) if dpi < 400 else rnd.choice([2, 3])
        thick = min(4, thin + 2)
        top = margin + round(0.3 * dpi)
        cols, rows = (w - 2 * margin) // pitch, (h - top - margin) // pitch
        x_end, y_end = margin + cols * pitch, top + rows * pitch
        for i in range(cols + 1):
            t = thick if i % 4 == 0 else thin
            x = margin + i * pitch
            lines.append((x, top, x + t, y_end + thick, 60))
        for j in range(rows + 1):
            t = thick if j % 4 == 0 else thin
            y = top + j * pitch
            lines.append((margin, y, x_end + thick, y + t, 60))
        for j in range(rows):
            for i in range(cols):
                x0, y0 = margin + i * pitch, top + j * pitch
                cells.append((x0, y0, x0 + pitch + thick, y0 + pitch + thick))
                if rnd.random() < 0.25:
                    continue  # empty cells, as on a real sheet
                font = rnd.choice(["z003", "z003", "dejavu", "dejavu-oblique"])
                # Letters are written a little large, so that some touch or cross the rules.
                letters.append((font, rnd.choice(LETTERS), round(pitch * rnd.uniform(0.7, 1.0)),
                                (x0, y0, x0 + pitch, y0 + pitch)))
    return (w, h), lines, cells, labels, letters


def make_sheet(kind, dpi, seed):
    rnd = random.Random(f"{seed}-{kind}-{dpi}")
    rng = np.random.default_rng(rnd.getrandbits(32))
    (w, h), lines, cells, labels, letters = layout(kind, dpi, rnd)
    scale = dpi / 300.0

    # Handwriting: coverage, blurred, then cut by a threshold that wanders over the page so that
    # strokes come out thicker in some places and thinner in others.
    cover = Image.new("L", (w, h), 0)
    for font, ch, size, box in letters:
        draw_letter(cover, FONTS[font], ch, size, box, rnd)
    cover = cover.filter(ImageFilter.GaussianBlur(1.2 * scale))
    cut = smooth_field(rng, w, h, round(40 * scale), 0.22, 0.68) * 255
    ink = np.asarray(cover, dtype=np.float32) > cut
    pen = rnd.uniform(25, 60)

    printed = Image.new("L", (w, h), 255)
    d = ImageDraw.Draw(printed)
    for x0, y0, x1, y1, dark in lines:
        d.rectangle((x0, y0, x1 - 1, y1 - 1), fill=dark)
    printed_rules = np.asarray(printed, dtype=np.float32)
    text = Image.new("L", (w, h), 255)
    d = ImageDraw.Draw(text)
    for s, x, y, size in labels:
        d.text((x, y), s, font=ImageFont.truetype(LABEL_FONT, size), fill=30)
    printed_text = np.asarray(text, dtype=np.float32)

    paper = smooth_field(rng, w, h, round(300 * scale), 228, 248)
    noise = rng.normal(0.0, rnd.uniform(4.0, 7.0), (h, w)).astype(np.float32)
    specks = rng.random((h, w)) < 0.00015
    angle = rnd.choice([-1, 1]) * rnd.uniform(0.1, 0.6)
    blur = rnd.uniform(0.4, 0.8) * scale
    quality = rnd.randint(72, 88)

    def finish(with_rules):
        page = np.minimum(paper, printed_text)
        if with_rules:
            page = np.minimum(page, printed_rules)
        page = np.where(ink, np.minimum(page, pen), page)
        img = Image.fromarray(np.clip(page, 0, 255).astype(np.uint8), "L")
        img = img.rotate(angle, resample=Image.BICUBIC, fillcolor=int(paper.mean()))
        img = img.filter(ImageFilter.GaussianBlur(blur))
        arr = np.asarray(img, dtype=np.float32) + noise
        arr[specks] = 40
        img = Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8), "L")
        buf = io.BytesIO()
        img.save(buf, "JPEG", quality=quality)
        buf.seek(0)
        return Image.open(buf).convert("L")

    # Cell boxes follow the turn of the page (about its centre, as PIL turns it).
    cx, cy = w / 2, h / 2
    a = math.radians(angle)

    def turned(box):
        x0, y0, x1, y1 = box
        pts = []
        for x, y in ((x0, y0), (x1, y0), (x0, y1), (x1, y1)):
            dx, dy = x - cx, y - cy
            pts.append((cx + dx * math.cos(a) + dy * math.sin(a), cy - dx * math.sin(a) + dy * math.cos(a)))
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        return [max(0, math.floor(min(xs)) - 2), max(0, math.floor(min(ys)) - 2),
                min(w, math.ceil(max(xs)) + 2), min(h, math.ceil(max(ys)) + 2)]

    return finish(True), finish(False), [turned(c) for c in cells], angle


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("outdir")
    ap.add_argument("--seed", type=int, default=13)
    ap.add_argument("--dpi", type=int, nargs="+", default=[200, 300, 600])
    ap.add_argument("--kinds", nargs="+", default=["boxes", "grid"], choices=["boxes", "grid"])
    args = ap.parse_args()
    os.makedirs(args.outdir, exist_ok=True)
    key = (f"key version={VERSION} seed={args.seed} dpi={','.join(map(str, args.dpi))} "
           f"kinds={','.join(args.kinds)}")
    manifest_path = os.path.join(args.outdir, "manifest.txt")
    try:
        with open(manifest_path) as f:
            if f.readline().strip() == key:
                return
    except OSError:
        pass
    lines = [key]
    for dpi in args.dpi:
        for kind in args.kinds:
            with_rules, without, cells, angle = make_sheet(kind, dpi, args.seed)
            name = f"{kind}-{dpi}"
            with_rules.save(os.path.join(args.outdir, name + ".png"))
            without.save(os.path.join(args.outdir, name + "-nolines.png"))
            lines.append(f"sheet {name} {dpi} {name}.png {name}-nolines.png {angle:.3f}")
            lines.extend("cell " + " ".join(map(str, c)) for c in cells)
    tmp = manifest_path + ".tmp"
    with open(tmp, "w") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, manifest_path)


if __name__ == "__main__":
    main()
