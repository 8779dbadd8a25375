# Outside makers and readers of image files for the converter tests.
#   make <folder>             writes JPEG and TIFF files made by Pillow, cjpeg, tiffcp and
#                             ImageMagick; prints one name per line
#   decode <file> <raw>       Pillow's decode as width, height and RGBA rows (16-bit samples by
#                             their high byte); prints "width height"
#   jpeg_error <src> <file>   mean absolute difference of a JPEG's pixels from the source
#                             picture's, and of Pillow's own quality-75 copy; prints both
import io
import os
import subprocess
import sys

from PIL import Image


def page(w, h):
    """A small picture with edges, gradients and flat areas."""
    im = Image.new("RGB", (w, h), (255, 255, 255))
    px = im.load()
    for y in range(h):
        for x in range(w):
            if (x // 5 + y // 4) % 3 == 0:
                px[x, y] = (0, 0, 0)
            elif x > w // 2:
                px[x, y] = ((x * 37) % 256, (y * 53) % 256, ((x + y) * 11) % 256)
    return im


def palette_image(w, h, bits, white_at):
    n = 1 << bits
    pal = []
    for i in range(n):
        pal += [(i * 97 + 13) % 251, (i * 59 + 71) % 253, (i * 31 + 140) % 241]
    if white_at is not None:
        pal[3 * white_at:3 * white_at + 3] = [255, 255, 255]
    im = Image.new("P", (w, h))
    im.putpalette(pal + [0] * (768 - len(pal)))
    im.putdata([(x * 3 + y * 7) % n for y in range(h) for x in range(w)])
    return im


def run(args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make(folder):
    made = []

    def out(name):
        made.append(name)
        return os.path.join(folder, name)

    src = page(37, 23)
    src.save(os.path.join(folder, "source.png"))
    # JPEG
    src.save(out("baseline.jpg"), quality=90)
    src.save(out("progressive.jpg"), quality=90, progressive=True)
    src.convert("L").save(out("grey.jpg"), quality=90)
    src.save(out("no_subsampling.jpg"), quality=95, subsampling=0)
    page(1, 1).save(out("one_pixel.jpg"))
    page(17, 3).save(out("odd_strip.jpg"), quality=80)
    src.save(os.path.join(folder, "source.ppm"))
    with open(out("restarts.jpg"), "wb") as f:
        subprocess.run(["cjpeg", "-restart", "1B", "-quality", "85", os.path.join(folder, "source.ppm")],
                       check=True, stdout=f, stderr=subprocess.DEVNULL)
    # TIFF from Pillow
    bw = src.convert("L").point(lambda v: 255 if v > 128 else 0).convert("1")
    bw.save(out("pil_1bit_g4.tif"), compression="group4")
    bw.save(out("pil_1bit_lzw.tif"), compression="tiff_lzw")
    src.convert("L").save(out("pil_grey8.tif"))
    src.save(out("pil_rgb.tif"), compression="tiff_lzw")
    rgba = src.convert("RGBA")
    rgba.putalpha(Image.linear_gradient("L").resize(src.size))
    rgba.save(out("pil_rgba.tif"))
    palette_image(37, 23, 8, 5).save(out("pil_palette8_white5.tif"))
    g16 = Image.new("I;16", (37, 23))
    g16.putdata([(x * 1771 + y * 2311) % 65536 for y in range(23) for x in range(37)])
    g16.save(out("pil_grey16.tif"))
    # TIFF through tiffcp
    run(["tiffcp", "-c", "g4", os.path.join(folder, "pil_1bit_lzw.tif"), out("tiffcp_1bit_g4.tif")])
    run(["tiffcp", "-c", "lzw", os.path.join(folder, "pil_grey8.tif"), out("tiffcp_grey8_lzw.tif")])
    run(["tiffcp", "-t", "-w", "16", "-l", "16", os.path.join(folder, "pil_rgb.tif"), out("tiffcp_rgb_tiled.tif")])
    run(["tiffcp", "-c", "lzw", "-t", "-w", "16", "-l", "16", os.path.join(folder, "pil_grey8.tif"),
         out("tiffcp_grey8_tiled.tif")])
    run(["tiffcp", "-c", "lzw", os.path.join(folder, "pil_palette8_white5.tif"), out("tiffcp_palette8_lzw.tif")])
    # TIFF through ImageMagick
    convert = "/usr/bin/convert"
    png = os.path.join(folder, "source.png")
    run([convert, png, "-monochrome", "-define", "tiff:photometric=min-is-white", "-compress", "Group4",
         out("im_1bit_miniswhite_g4.tif")])
    run([convert, png, "-threshold", "50%", "-monochrome", "-depth", "1", "-define", "tiff:photometric=min-is-black",
         "-compress", "LZW",
         out("im_1bit_minisblack_lzw.tif")])
    for bits in (1, 2, 4):
        p = os.path.join(folder, "pal%d.png" % bits)
        palette_image(37, 23, bits, (1 << bits) - 1).save(p, bits=bits)
        run([convert, p, "-type", "Palette", "-depth", str(bits), out("im_palette%d.tif" % bits)])
    run([convert, png, "-colorspace", "Gray", "-depth", "4", out("im_grey4.tif")])
    run([convert, png, "-colorspace", "Gray", "-depth", "2", out("im_grey2.tif")])
    run([convert, png, "-colorspace", "Gray", "-depth", "16", out("im_grey16.tif")])
    run([convert, png, "-alpha", "set", "-channel", "A", "-evaluate", "set", "50%", "+channel", out("im_rgba.tif")])
    print("\n".join(made))


def decode(path, raw):
    im = Image.open(path)
    im.load()
    if im.mode in ("I;16", "I;16B", "I;16L", "I"):
        data = [min(max(v, 0), 65535) >> 8 for v in im.getdata()]
        im = Image.new("L", im.size)
        im.putdata(data)
    im = im.convert("RGBA")
    with open(raw, "wb") as f:
        f.write(im.tobytes())
    print(im.size[0], im.size[1])


def mean_error(a, b):
    a = a.convert("RGB").tobytes()
    b = b.convert("RGB").tobytes()
    return sum(abs(x - y) for x, y in zip(a, b)) / len(a)


def jpeg_error(source, path):
    src = Image.open(source).convert("RGB")
    ours = Image.open(path)
    ours.load()
    buf = io.BytesIO()
    src.save(buf, "JPEG", quality=75)
    theirs = Image.open(io.BytesIO(buf.getvalue()))
    print("%.4f %.4f" % (mean_error(src, ours), mean_error(src, theirs)))


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "make":
        make(sys.argv[2])
    elif cmd == "decode":
        decode(sys.argv[2], sys.argv[3])
    elif cmd == "jpeg_error":
        jpeg_error(sys.argv[2], sys.argv[3])
