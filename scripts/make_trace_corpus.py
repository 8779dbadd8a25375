#!/usr/bin/python3
"""Makes scanned-looking sheets of handwriting for measuring the tracer.

Each sheet is an A4 page of letters in a calligraphic face (Z003) and DejaVu, strokes thickened
and thinned unevenly, on ruled boxes with printed labels ("boxes") or on a printed grid of 1- to
4-pixel lines ("grid"); the page is turned by 0.1 to 0.6 degrees, blurred slightly, given scan
noise and an uneven paper tone, and JPEG-compressed. Every sheet is written twice, with and
without its ruled lines (the same letters and the same noise), as 8-bit grey PNGs for the
program to threshold.

The "hand" pages are written with a pen instead: cursive strokes 2 to 5 pixels wide at 300 dpi
whose width and darkness follow the pressure, on faint grey ruled lines that touch the writing,
over paper with grain, blurred, noisy and JPEG-compressed at quality 75 to 85; not turned, so
that the strokes as drawn (1-bit, before any scanning) stay the truth to measure tracing
against. Each is written with and without its lines, and once more upscaled 2x with Lanczos
(a 600-dpi-like scan) with its truth drawn at the doubled size. --page sets their size in
inches (A4 by default), so that tests can make a small one.

A manifest (manifest.txt) lists the sheets, their cells and the hand pages:

    key <the arguments>
    sheet <name> <dpi> <file> <file without the ruled lines> <angle in degrees>
    cell <left> <top> <right> <bottom>       (pixels, right and bottom exclusive)
    scan <name> <dpi> <file> <file without the ruled lines> <truth: ink black, paper white>

    make_trace_corpus.py OUTDIR [--seed N] [--dpi 200 300 600] [--kinds boxes grid hand]
                         [--page W H]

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


# The hand pages: name -> pen width range (pixels at 300 dpi), JPEG quality, rule darkness range
# (the darker ones break up into specks and dashes at the threshold),
# rule thickness (pixels at 300 dpi).
HAND_PAGES = {
    "hand-a": ((2.0, 4.0), 78, (150, 178), 1),
    "hand-b": ((2.5, 5.0), 84, (105, 150), 2),
}


def smooth_noise(rng, n, period):
    """A smooth random signal in [0, 1] over n samples, changing over about `period` samples."""
    knots = rng.random(int(n / max(1.0, period)) + 3)
    pos = np.arange(n) / max(1.0, period)
    i = np.floor(pos).astype(int)
    f = pos - i
    f = f * f * (3 - 2 * f)
    return knots[i] * (1 - f) + knots[i + 1] * f


def pen_stroke(rng, x, y, widths, dark_range):
    """A stroke through the points (x, y) as (x, y, width, darkness) arrays. Pressure wanders
    along the stroke and rises on downstrokes; it widens and darkens the line."""
    n = len(x)
    down = np.clip(np.gradient(y) / (np.hypot(np.gradient(x), np.gradient(y)) + 1e-9), 0, 1)
    pressure = np.clip(0.65 * smooth_noise(rng, n, 300) + 0.45 * down, 0, 1)
    width = widths[0] + (widths[1] - widths[0]) * pressure
    dark = dark_range[1] - (dark_range[1] - dark_range[0]) * pressure
    return x, y, width, dark


def hand_strokes(rng, w, h, widths):
    """Cursive words on ruled lines of a page of w x h pixels at 300 dpi: the strokes and the
    ruled lines' baselines. A letter is one turn of a looped curve (tall, short or descending),
    slanted, with a little tremor; some letters get a dot or a short bar."""
    pitch, margin = 102, 130
    baselines = list(range(margin, h - 40, pitch))
    strokes = []
    slant = rng.uniform(0.15, 0.35)
    for base in baselines:
        if rng.random() < 0.15:
            continue
        x0 = margin + rng.uniform(0, 40)
        while x0 < w - margin:
            xh = rng.uniform(20, 30)
            letters = int(rng.integers(2, 9))
            adv = xh * rng.uniform(0.7, 1.1, letters)
            loop = rng.uniform(0.2, 1.5, letters) * adv / (2 * math.pi)
            tall = rng.choice([1.0, 1.0, 1.0, 2.3, -1.4], letters)
            per = 400
            t = np.arange(letters * per + 1) * (2 * math.pi / per)
            k = np.minimum((t / (2 * math.pi)).astype(int), letters - 1)
            frac = t / (2 * math.pi) - k
            start = np.concatenate(([0.0], np.cumsum(adv)))[k]
            yy = base - tall[k] * xh * (1 - np.cos(t)) / 2
            xx = x0 + start + adv[k] * frac + loop[k] * np.sin(t)
            n = len(t)
            xx = xx + slant * (base - yy) + 0.8 * (smooth_noise(rng, n, 150) - 0.5)
            yy = yy + 0.8 * (smooth_noise(rng, n, 150) - 0.5)
            if xx.max() > w - 20:
                break
            strokes.append(pen_stroke(rng, xx, yy, widths, (25, 85)))
            for j in range(letters):
                if rng.random() < 0.12:  # a dot or a bar above the letter
                    cx = x0 + start[j * per] + adv[j] / 2 + slant * 1.6 * xh
                    cy = base - 1.6 * xh
                    length = rng.choice([1.5, 2.5, 0.6 * xh])
                    u = np.linspace(-length / 2, length / 2, max(2, int(length * 4)))
                    strokes.append(pen_stroke(rng, cx + u, cy + 0.1 * u, widths, (25, 85)))
            x0 += adv.sum() + xh * rng.uniform(0.6, 1.3)
    return strokes, baselines


def draw_strokes(strokes, w, h, scale):
    """The strokes drawn 1-bit at `scale` times their size: a pixel is ink where its centre lies
    within half the pen's width of the path. Returns the ink and its darkness (255 elsewhere)."""
    ink = np.zeros((h, w), dtype=bool)
    dark = np.full((h, w), 255.0, dtype=np.float32)
    for x, y, width, darkness in strokes:
        # Samples at most a quarter pixel apart along the path.
        step = np.hypot(np.diff(x), np.diff(y)) * scale
        sub = max(1, int(np.ceil(step.max() / 0.25))) if len(step) else 1
        if sub > 1:
            s = np.linspace(0, len(x) - 1, (len(x) - 1) * sub + 1)
            x, y, width, darkness = (np.interp(s, np.arange(len(v)), v) for v in (x, y, width, darkness))
        cx, cy, r = x * scale, y * scale, width * scale / 2
        reach = int(np.ceil(r.max())) + 1
        fx, fy = np.floor(cx).astype(int), np.floor(cy).astype(int)
        for dy in range(-reach, reach + 1):
            for dx in range(-reach, reach + 1):
                px, py = fx + dx, fy + dy
                ok = ((px + 0.5 - cx) ** 2 + (py + 0.5 - cy) ** 2 <= r * r) & (px >= 0) & (px < w) & (py >= 0) & (py < h)
                ink[py[ok], px[ok]] = True
                dark[py[ok], px[ok]] = np.minimum(dark[py[ok], px[ok]], darkness[ok])
    return ink, dark


def make_hand_page(name, seed, page):
    widths, quality, rule_dark, rule_t = HAND_PAGES[name]
    rnd = random.Random(f"{seed}-{name}")
    rng = np.random.default_rng(rnd.getrandbits(32))
    w, h = round(page[0] * 300), round(page[1] * 300)
    strokes, baselines = hand_strokes(rng, w, h, widths)
    ink, dark = draw_strokes(strokes, w, h, 1)

    # Faint rules, a hair off level so that they step a row now and then, their darkness
    # wandering along them; a margin line down the page.
    rules = np.full((h, w), 255.0, dtype=np.float32)
    tilt = rnd.choice([-1, 1]) * rnd.uniform(0.0015, 0.004)
    cols = np.arange(w)
    for base in baselines:
        tone = rule_dark[0] + (rule_dark[1] - rule_dark[0]) * smooth_noise(rng, w, 200)
        rows = np.floor(base + 2 + tilt * (cols - w / 2)).astype(int)
        for k in range(rule_t):
            ok = (rows + k >= 0) & (rows + k < h)
            rules[rows[ok] + k, cols[ok]] = tone[ok]
    mx = min(w - 1, 100)
    rules[:, mx:mx + rule_t] = np.minimum(rules[:, mx:mx + rule_t], rule_dark[1])

    paper = smooth_field(rng, w, h, 300, 226, 246)
    grain = np.asarray(Image.fromarray(np.clip(128 + 40 * rng.standard_normal((h, w)), 0, 255).astype(np.uint8), "L")
                       .filter(ImageFilter.GaussianBlur(0.8)), dtype=np.float32) - 128
    paper = paper + 0.6 * grain
    noise = rng.normal(0.0, rnd.uniform(3.5, 5.5), (h, w)).astype(np.float32)
    blur = rnd.uniform(0.5, 0.8)

    def finish(with_rules):
        sheet = np.minimum(paper, rules) if with_rules else paper
        sheet = np.where(ink, np.minimum(sheet, dark), sheet)
        img = Image.fromarray(np.clip(sheet, 0, 255).astype(np.uint8), "L").filter(ImageFilter.GaussianBlur(blur))
        img = Image.fromarray(np.clip(np.asarray(img, dtype=np.float32) + noise, 0, 255).astype(np.uint8), "L")
        buf = io.BytesIO()
        img.save(buf, "JPEG", quality=quality)
        buf.seek(0)
        return Image.open(buf).convert("L")

    def truth(bits):
        return Image.fromarray(np.where(bits, 0, 255).astype(np.uint8), "L")

    lined, bare = finish(True), finish(False)
    big = [im.resize((2 * w, 2 * h), Image.LANCZOS) for im in (lined, bare)]
    return [(f"{name}-300", 300, lined, bare, truth(ink)),
            (f"{name}-600x2", 600, big[0], big[1], truth(draw_strokes(strokes, 2 * w, 2 * h, 2)[0]))]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("outdir")
    ap.add_argument("--seed", type=int, default=13)
    ap.add_argument("--dpi", type=int, nargs="+", default=[200, 300, 600])
    ap.add_argument("--kinds", nargs="+", default=["boxes", "grid", "hand"], choices=["boxes", "grid", "hand"])
    ap.add_argument("--page", type=float, nargs=2, default=list(A4), metavar=("W", "H"),
                    help="size of the hand pages in inches")
    args = ap.parse_args()
    os.makedirs(args.outdir, exist_ok=True)
    key = (f"key version={VERSION} seed={args.seed} dpi={','.join(map(str, args.dpi))} "
           f"kinds={','.join(args.kinds)}")
    if "hand" in args.kinds:
        key += f" page={args.page[0]:g}x{args.page[1]:g}"
    manifest_path = os.path.join(args.outdir, "manifest.txt")
    try:
        with open(manifest_path) as f:
            if f.readline().strip() == key:
                return
    except OSError:
        pass
    lines = [key]
    for dpi in args.dpi:
        for kind in (k for k in args.kinds if k != "hand"):
            with_rules, without, cells, angle = make_sheet(kind, dpi, args.seed)
            name = f"{kind}-{dpi}"
            with_rules.save(os.path.join(args.outdir, name + ".png"))
            without.save(os.path.join(args.outdir, name + "-nolines.png"))
            lines.append(f"sheet {name} {dpi} {name}.png {name}-nolines.png {angle:.3f}")
            lines.extend("cell " + " ".join(map(str, c)) for c in cells)
    if "hand" in args.kinds:
        for page in HAND_PAGES:
            for name, dpi, lined, bare, truth in make_hand_page(page, args.seed, args.page):
                files = [name + ".png", name + "-nolines.png", name + "-truth.png"]
                for im, f in zip((lined, bare, truth), files):
                    im.save(os.path.join(args.outdir, f))
                lines.append(f"scan {name} {dpi} " + " ".join(files))
    tmp = manifest_path + ".tmp"
    with open(tmp, "w") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, manifest_path)


if __name__ == "__main__":
    main()
