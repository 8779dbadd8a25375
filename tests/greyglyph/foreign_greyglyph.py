"""A second, independent Greyglyph writer and reader for the tests.

write DIR: writes font files the program's writer never makes (LF breaks, an XML declaration,
UTF-16 with a byte-order mark, comments, "glyphs" before "header", other attribute orders,
character and entity references, items named in Latin-1 and Cyrillic letters, 76-character
base64 lines, palette and 16-bit PNGs), each with a .txt summary of its content.
read FILE: prints the summary of a font file, read with xml.etree, base64 and Pillow.

A summary has one line per item, glyph image, picture, kerning pair and map entry, in
document order.
"""
import base64
import io
import os
import struct
import sys
import xml.etree.ElementTree as ET
import zlib

from PIL import Image


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, ctype, depth, rows, extra=b""):
    raw = b"".join(b"\0" + r for r in rows)
    head = struct.pack(">IIBBBBB", width, height, depth, ctype, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", head) + extra + png_chunk(b"IDAT", zlib.compress(raw))
            + png_chunk(b"IEND", b""))


def palette_picture():
    colours = [(0, 0, 0, 255), (255, 0, 0, 128), (0, 255, 0, 0), (10, 20, 30, 255)]
    plte = png_chunk(b"PLTE", bytes(c for rgba in colours for c in rgba[:3]))
    trns = png_chunk(b"tRNS", bytes(rgba[3] for rgba in colours))
    rows = [bytes([0, 1, 2]), bytes([3, 2, 1])]
    pixels = [colours[i] for row in rows for i in row]
    return png(3, 2, 3, 8, rows, plte + trns), 3, 2, pixels


def deep_picture():
    pixels = [(1, 2, 3, 255), (200, 100, 50, 7)]
    row = b"".join(struct.pack(">HHHH", *(v * 257 for v in p)) for p in pixels)
    return png(2, 1, 6, 16, [row]), 2, 1, pixels


def mime(data, name):
    text = base64.b64encode(data).decode("ascii")
    lines = [text[i:i + 76] for i in range(0, len(text), 76)]
    return "Content-Type: image/png; name=%s\nContent-Transfer-Encoding: base64\n\n%s\n" % (name, "\n".join(lines))


def pixel_text(pixels):
    return " ".join("%02x%02x%02x%02x" % (a, r, g, b) for r, g, b, a in pixels)


def write(folder):
    pal, pw, ph, ppx = palette_picture()
    deep, dw, dh, dpx = deep_picture()
    shape = ('<shape embedded="{pic}">\n  <!-- metrics -->\n  <delta y="0" x="{dx}"/>\n'
             '  <bbox height="{h}" width="{w}" y="-2" x="1"/>\n  <ppm int="64"/>\n  <base y="3"/>\n</shape>')
    body = (
        '<?xml version="1.0" encoding="{enc}"?>\n<!DOCTYPE GgF [<!ENTITY who "Foundry &amp; Co">]>\n'
        '<!-- written by hand -->\n<GgF version="1.0">\n'
        '<glyphs>\n'
        '<glyph id="&#65;">\n<info><adv type="short">-3</adv><Breite_\u00df type="word">9</Breite_\u00df></info>\n'
        '<image type="photo" id="a1">\n' + shape.format(pic="pal", dx=4, h=ph, w=pw) + '\n</image>\n</glyph>\n'
        '<!-- between glyphs -->\n'
        '<glyph id="b&amp;c">\n<image type="photo" id="b1">\n' + shape.format(pic="deep", dx=5, h=dh, w=dw) +
        '\n</image>\n</glyph>\n</glyphs>\n'
        '<header>\n<name type="string">&who;</name>\n<note type="string"/>\n<size vital="true" type="int">0x20</size>\n'
        '<list subtype="int" type="array">1;2,\n3</list>\n'
        '<Schriftgr\u00f6\u00dfe type="int">12</Schriftgr\u00f6\u00dfe>\n<\u0428\u0440\u0438\u0444\u0442 type="string">Grotesk</\u0428\u0440\u0438\u0444\u0442>\n</header>\n'
        '<globals>\n<k type="kerning_pair">\n<pair x="-40" right="b&amp;c" left="A" height="- 9, 12"/>\n</k>\n'
        '<m subtype="map_unicode" type="array">\n<map unc="65" id="A"/>\n<map unc="38" id="b&amp;c"/>\n</m>\n'
        '</globals>\n'
        '<data>\n<photo>\n<image id="pal">\n' + mime(pal, "pal") + '</image>\n'
        '<image id="deep">\n' + mime(deep, "deep") + '</image>\n</photo>\n</data>\n</GgF>\n')
    summary = "\n".join([
        "item header name string Foundry & Co",
        "item header note string ",
        "item header size int 32 vital",
        "item header list int[] 1 2 3",
        "item header Schriftgr\u00f6\u00dfe int 12",
        "item header \u0428\u0440\u0438\u0444\u0442 string Grotesk",
        "item globals k kerning_pair A b&c -40 0 -1:9 12:12",
        "item globals m map_unicode[] A=65 b&c=38",
        "glyph A",
        "item glyph adv short -3",
        "item glyph Breite_\u00df word 9",
        "image a1 photo pal embedded 64 1,-2,%d,%d 0,3 4,0" % (pw, ph),
        "glyph b&c",
        "image b1 photo deep embedded 64 1,-2,%d,%d 0,3 5,0" % (dw, dh),
        "picture pal %dx%d %s" % (pw, ph, pixel_text(ppx)),
        "picture deep %dx%d %s" % (dw, dh, pixel_text(dpx)),
    ]) + "\n"
    with open(os.path.join(folder, "foreign_utf8.ggf"), "wb") as f:
        f.write(body.format(enc="UTF-8").encode("utf-8"))
    with open(os.path.join(folder, "foreign_utf16.ggf"), "wb") as f:
        f.write(body.format(enc="UTF-16").encode("utf-16"))  # little-endian with a mark
    for name in ("foreign_utf8", "foreign_utf16"):
        with open(os.path.join(folder, name + ".txt"), "w", encoding="utf-8") as f:
            f.write(summary)


def item_lines(section, element):
    lines = []
    for item in element:
        kind = item.get("type")
        vital = " vital" if item.get("vital") == "true" else ""
        if kind == "array":
            sub = item.get("subtype")
            if sub in ("kerning_pair", "map_unicode"):
                values = [pair_text(o) if sub == "kerning_pair" else "%s=%s" % (o.get("id"), int(o.get("unc"), 0))
                          for o in item]
            else:
                values = [str(int(v, 0)) for v in (item.text or "").replace(";", ",").replace("\n", ",").split(",")
                          if v.strip()]
            lines.append("item %s %s %s[] %s%s" % (section, item.tag, sub, " ".join(values), vital))
        elif kind == "kerning_pair":
            lines.append("item %s %s %s %s%s" % (section, item.tag, kind, pair_text(item[0]), vital))
        elif kind in ("int", "short", "char", "byte", "word", "dword"):
            lines.append("item %s %s %s %d%s" % (section, item.tag, kind, int(item.text.strip(), 0), vital))
        else:
            lines.append("item %s %s %s %s%s" % (section, item.tag, kind, item.text or "", vital))
    return lines


def ranges_text(text):
    out = []
    for part in text.split(","):
        part = part.strip()
        if part.startswith("-"):
            rest = part[1:].strip()
            out.append("-1:%s" % (rest if rest else "-1"))
        elif "-" in part:
            first, last = part.split("-", 1)
            out.append("%s:%s" % (first.strip(), last.strip()))
        else:
            out.append("%s:%s" % (part, part))
    return out


def pair_text(pair):
    fields = [pair.get("left"), pair.get("right"), pair.get("x", "0"), pair.get("y", "0")]
    if pair.get("height"):
        fields += ranges_text(pair.get("height"))
    return " ".join(fields)


def read(path):
    root = ET.parse(path).getroot()
    assert root.tag == "GgF"
    lines = []
    for section in ("header", "globals"):
        element = root.find(section)
        if element is not None:
            lines += item_lines(section, element)
    pictures = []
    for glyph in root.find("glyphs"):
        lines.append("glyph " + glyph.get("id"))
        info = glyph.find("info")
        if info is not None:
            lines += item_lines("glyph", info)
        for image in glyph.findall("image"):
            s = image.find("shape")
            pic = s.get("embedded") or s.get("system")
            where = "embedded" if s.get("embedded") is not None else "system"
            box = s.find("bbox")
            base = s.find("base")
            delta = s.find("delta")
            lines.append("image %s %s %s %s %s %s,%s,%s,%s %s,%s %s,%s" % (
                image.get("id"), image.get("type"), pic, where, s.find("ppm").get("int"),
                box.get("x"), box.get("y"), box.get("width"), box.get("height"),
                base.get("x", "0"), base.get("y", "0"), delta.get("x", "0"), delta.get("y", "0")))
    data = root.find("data")
    for photo in data.findall("photo"):
        for image in photo.findall("image"):
            text = image.text.replace("\r", "")
            body = text.split("\n\n", 1)[1]
            picture = Image.open(io.BytesIO(base64.b64decode("".join(body.split())))).convert("RGBA")
            pixels = list(picture.getdata())
            pictures.append("picture %s %dx%d %s" % (image.get("id"), picture.width, picture.height,
                                                     pixel_text(pixels)))
    sys.stdout.write("\n".join(lines + pictures) + "\n")


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2])
    else:
        read(sys.argv[2])
