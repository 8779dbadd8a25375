# Outside makers and readers of image files for the converter tests.
#   make <folder>             writes JPEG and TIFF files made by Pillow, cjpeg, tiffcp and
#                             ImageMagick; prints one name per line
#   make_bmp <folder>         writes BMP files made by Pillow and ImageMagick, and a few cut from
#                             theirs (top-down rows, a V4 header, RLE4, bit fields after a V3
#                             header); prints one name per line
#   make_gif <folder>         writes GIF files made by Pillow and a few cut from them (a local
#                             map, an image rectangle leaving the screen); prints one name per line
#   decode <file> <raw>...    Pillow's decode as width, height and RGBA rows (16-bit samples by
#                             their high byte); prints "width height" for each file
#   jpeg_error <src> <file>   mean absolute difference of a JPEG's pixels from the source
#                             picture's, and of Pillow's own quality-75 copy; prints both
import io
import os
import subprocess
import sys

from PIL import Image, ImageFile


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


def rle4(im):
    """RLE4 bits of a 16-colour picture: runs, absolute runs and row ends."""
    w, h = im.size
    px = im.load()
    out = bytearray()
    for y in range(h - 1, -1, -1):
        row = [px[x, y] for x in range(w)]
        x = 0
        while x < w:
            n = 1
            while x + n < w and n < 255 and row[x + n] == row[x]:
                n += 1
            if n >= 2 or w - x < 4:
                out += bytes([n, row[x] << 4 | row[x]])
                x += n
                continue
            n = min(w - x, 6) & ~1  # Pillow drops the last pixel of an odd absolute run
            vals = row[x:x + n]
            packed = bytes(vals[i] << 4 | vals[i + 1] for i in range(0, n, 2))
            out += bytes([0, n]) + packed
            if len(packed) % 2:
                out += b"\0"
            x += n
        out += b"\0\0"
    out += b"\0\1"
    return bytes(out)


def make_bmp(folder):
    import struct
    made = []

    def out(name):
        made.append(name)
        return os.path.join(folder, name)

    src = page(37, 23)
    png = os.path.join(folder, "source.png")
    src.save(png)
    src.convert("L").point(lambda v: 255 if v > 128 else 0).convert("1").save(out("pil_1bit.bmp"))
    src.convert("L").save(out("pil_grey8.bmp"))
    palette_image(37, 23, 8, 5).save(out("pil_palette8.bmp"))
    src.save(out("pil_rgb24.bmp"))
    rgba = src.convert("RGBA")
    rgba.putalpha(255)
    rgba.save(out("pil_rgba32.bmp"))
    convert = "/usr/bin/convert"
    run([convert, png, "BMP2:" + out("im_core24.bmp")])
    run([convert, png, "-type", "Palette", "-colors", "16", "BMP2:" + out("im_core4.bmp")])
    run([convert, png, "-monochrome", "BMP3:" + out("im_v3_1bit.bmp")])
    run([convert, png, "-type", "Palette", "-colors", "16", "BMP3:" + out("im_v3_4bit.bmp")])
    run([convert, png, "-type", "Palette", "-colors", "200", "-compress", "RLE", "BMP3:" + out("im_v3_rle8.bmp")])
    run([convert, png, out("im_v5_24.bmp")])
    run([convert, png, "-define", "bmp:subtype=RGB565", out("im_v5_565.bmp")])
    run([convert, png, "-define", "bmp:subtype=RGB555", out("im_v5_555.bmp")])
    run([convert, png, "-alpha", "set", "-channel", "A", "-evaluate", "set", "100%", "+channel", out("im_v5_32.bmp")])

    def read(name):
        with open(os.path.join(folder, name), "rb") as f:
            return bytearray(f.read())

    def write(name, data):
        with open(out(name), "wb") as f:
            f.write(data)

    # Top-down rows: the height negated and the rows in the other order.
    d = read("pil_rgb24.bmp")
    off = struct.unpack_from("<I", d, 10)[0]
    w, h = struct.unpack_from("<ii", d, 18)
    stride = (w * 3 + 3) & ~3
    rows = [d[off + i * stride:off + (i + 1) * stride] for i in range(h)]
    struct.pack_into("<i", d, 22, -h)
    write("pil_topdown24.bmp", d[:off] + b"".join(reversed(rows)))
    # A V4 header: the V5 one less its last 16 bytes.
    d = read("im_v5_24.bmp")
    off = struct.unpack_from("<I", d, 10)[0]
    v4 = d[:14] + struct.pack("<I", 108) + d[18:14 + 108] + d[14 + 124:]
    struct.pack_into("<I", v4, 2, len(v4))
    struct.pack_into("<I", v4, 10, off - 16)
    write("v4_24.bmp", v4)
    # Bit fields after a V3 header.
    d = read("im_v5_565.bmp")
    off = struct.unpack_from("<I", d, 10)[0]
    masks = d[14 + 40:14 + 52]
    v3 = d[:14] + struct.pack("<I", 40) + d[18:14 + 40] + masks + d[off:]
    struct.pack_into("<I", v3, 2, len(v3))
    struct.pack_into("<I", v3, 10, 14 + 40 + 12)
    write("v3_bitfields565.bmp", v3)
    # RLE4 of a 16-colour picture, its table in a V3 header.
    p16 = palette_image(37, 23, 4, None)
    pal = p16.getpalette()[:48]
    table = b"".join(bytes([pal[3 * i + 2], pal[3 * i + 1], pal[3 * i], 0]) for i in range(16))
    bits = rle4(p16)
    info = struct.pack("<IiiHHIIiiII", 40, 37, 23, 1, 4, 2, len(bits), 2835, 2835, 16, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + 40 + 64 + len(bits), 0, 0, 14 + 40 + 64)
    write("rle4.bmp", head + info + table + bits)
    print("\n".join(made))


def first_image_at(d):
    """Offset of the first image descriptor of GIF bytes."""
    at = 13
    if d[10] & 0x80:
        at += 3 << ((d[10] & 7) + 1)
    while d[at] == 0x21:
        at += 2
        while d[at]:
            at += d[at] + 1
        at += 1
    assert d[at] == 0x2C
    return at


def make_gif(folder):
    import struct
    made = []

    def out(name):
        made.append(name)
        return os.path.join(folder, name)

    palette_image(37, 23, 8, 0).save(out("pil_white0.gif"), optimize=False)
    sixteen = palette_image(37, 23, 4, None)
    sixteen.putpalette(sixteen.getpalette()[:48])  # a map of 16 entries, not 256
    sixteen.save(out("pil_16_nowhite.gif"), optimize=False)
    palette_image(37, 23, 8, 5).save(out("pil_white5_interlaced.gif"), optimize=False, interlace=True)
    palette_image(37, 23, 8, 5).save(out("pil_white5_plain.gif"), optimize=False, interlace=False)
    palette_image(37, 23, 8, None).save(out("pil_256_nowhite.gif"), optimize=False)
    first = palette_image(37, 23, 4, 3)
    second = palette_image(37, 23, 4, 9).transpose(Image.Transpose.FLIP_LEFT_RIGHT)
    first.save(out("pil_frames.gif"), optimize=False, save_all=True, append_images=[second], duration=100)

    def read(name):
        with open(os.path.join(folder, name), "rb") as f:
            return bytearray(f.read())

    def write(name, data):
        with open(out(name), "wb") as f:
            f.write(data)

    # The global map moved to the image.
    d = read("pil_white5_plain.gif")
    size_bits = d[10] & 7
    table = d[13:13 + (3 << (size_bits + 1))]
    at = first_image_at(d)
    local = d[:10] + bytes([d[10] & 0x70]) + d[11:13] + d[13 + len(table):at + 9]
    local += bytes([d[at + 9] | 0x80 | size_bits]) + table + d[at + 10:]
    write("local_map.gif", local)
    # A screen of 30 x 20 and the image at 4, 2: its right and bottom edges leave the screen.
    d = read("pil_16_nowhite.gif")
    struct.pack_into("<HH", d, 6, 30, 20)
    struct.pack_into("<HH", d, first_image_at(d) + 1, 4, 2)
    write("offscreen.gif", d)
    print("\n".join(made))


def decode(path, raw):
    # Pillow counts the last row's padding of a top-down bitmap as unread.
    ImageFile.LOAD_TRUNCATED_IMAGES = "topdown" in os.path.basename(path)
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
    elif cmd == "make_bmp":
        make_bmp(sys.argv[2])
    elif cmd == "make_gif":
        make_gif(sys.argv[2])
    elif cmd == "decode":
        for i in range(2, len(sys.argv) - 1, 2):
            decode(sys.argv[i], sys.argv[i + 1])
    elif cmd == "jpeg_error":
        jpeg_error(sys.argv[2], sys.argv[3])
