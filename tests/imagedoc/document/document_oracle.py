# An outside reader of the program's document file, written from its description with
# Python's struct module; the image chunk is decoded by Pillow.
#   walk <file> <raw>   prints one line per chunk ("tag length"), then the fields of the cells'
#                       header, of every cell and of the outline; writes the image's RGBA
#                       bytes to <raw> and prints "image width height" (or "image none")
import io
import struct
import sys

from PIL import Image


def walk(path, raw):
    data = open(path, "rb").read()
    magic, stamp = struct.unpack_from(">II", data, 0)
    assert magic == 0x01042003, hex(magic)
    at = 8
    chunks = {}
    while True:
        tag, length = struct.unpack_from(">4si", data, at)
        tag = tag.decode("ascii")
        print(tag, length)
        chunks[tag] = data[at + 8:at + 8 + length]
        at += 8 + length
        if tag == "DEnd":
            break
    assert at == len(data), (at, len(data))

    shps = chunks["Shps"]
    if shps:
        version, scale, threshold, mode, inverted, count = struct.unpack_from(">BihhBi", shps, 0)
        print("cells", version, scale / 32768, threshold, mode, inverted, count)
        p = 14
        for _ in range(count):
            v, left, right, top, bottom, has_image = struct.unpack_from(">BhhhhB", shps, p)
            p += 10
            if has_image:
                # The image record: no mask, the block's length, its packing flag, then the
                # block, packed as chunks of a length and the codes of 16384 bytes at most.
                flag = shps[p]
                assert flag == 0, flag
                (n,) = struct.unpack_from(">i", shps, p + 1)
                p += 5
                if n > 0:
                    packed = shps[p]
                    p += 1
                    if packed:
                        remaining = n
                        while remaining > 0:
                            (chunk,) = struct.unpack_from(">i", shps, p)
                            p += 4 + chunk
                            remaining -= 16384
                    else:
                        p += n
            row, baseline, cscale, width = struct.unpack_from(">iiii", shps, p)
            p += 16
            print("cell", left, top, right, bottom, has_image, row, baseline / 32768, cscale / 32768, width / 32768)
        rows, capacity, growth = struct.unpack_from(">iii", shps, p)
        p += 12
        bounds = struct.unpack_from("<%di" % rows, shps, p)
        p += 4 * rows
        colour = shps[p:p + 3]
        p += 3
        assert p == len(shps), (p, len(shps))
        print("rows", rows, capacity, growth, *bounds)
        print("colour", colour.hex())

    cntd = chunks["CntD"]
    if cntd:
        (oscale,) = struct.unpack_from(">i", cntd, 0)
        (em,) = struct.unpack_from("<d", cntd, 4)
        (n,) = struct.unpack_from(">i", cntd, 12)
        points = [struct.unpack_from("<hii", cntd, 16 + 10 * k) for k in range(n)]
        assert 16 + 10 * n == len(cntd)
        print("outline", oscale, em, n, *["%d:%d:%d" % pt for pt in points])

    png = chunks["PngD"]
    if png:
        im = Image.open(io.BytesIO(png)).convert("RGBA")
        open(raw, "wb").write(im.tobytes())
        print("image", im.width, im.height)
    else:
        print("image none")


if __name__ == "__main__":
    if sys.argv[1] == "walk":
        walk(sys.argv[2], sys.argv[3])
