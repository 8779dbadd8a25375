#!/usr/bin/env python3
"""Writes small Type 1 fonts for the reader's tests and fuzz corpus: one clear-text font
description encrypted into PFA (binary eexec), PFA (hexadecimal eexec) and PFB, plus hostile
variants. Run from the repository root; the outputs are committed."""
import os
import struct

OUT = "tests/fuzz/type1_read/corpus"


def encrypt(data, key):
    out = bytearray()
    for p in data:
        c = p ^ (key >> 8)
        key = ((c + key) * 52845 + 22719) & 0xFFFF
        out.append(c)
    return bytes(out)


def num(v):
    if -107 <= v <= 107:
        return bytes([v + 139])
    if 108 <= v <= 1131:
        v -= 108
        return bytes([v // 256 + 247, v % 256])
    if -1131 <= v <= -108:
        v = -v - 108
        return bytes([v // 256 + 251, v % 256])
    return b"\xff" + struct.pack(">i", v)


OPS = {"hstem": b"\x01", "vstem": b"\x03", "vmoveto": b"\x04", "rlineto": b"\x05", "hlineto": b"\x06",
       "vlineto": b"\x07", "rrcurveto": b"\x08", "closepath": b"\x09", "callsubr": b"\x0a", "return": b"\x0b",
       "hsbw": b"\x0d", "endchar": b"\x0e", "rmoveto": b"\x15", "hmoveto": b"\x16", "vhcurveto": b"\x1e",
       "hvcurveto": b"\x1f", "seac": b"\x0c\x06", "div": b"\x0c\x0c", "callothersubr": b"\x0c\x10",
       "pop": b"\x0c\x11", "setcurrentpoint": b"\x0c\x21"}


def charstring(text, lenIV=4):
    body = b"".join(OPS[w] if w in OPS else num(int(w)) for w in text.split())
    if lenIV < 0:
        return body
    return encrypt(bytes(lenIV) + body, 4330)


SUBRS = [
    "3 0 callothersubr pop pop setcurrentpoint return",
    "0 1 callothersubr return",
    "0 2 callothersubr return",
    "return",
    "0 40 hstem 300 40 hstem return",
]

GLYPHS = [
    (".notdef", "0 250 hsbw endchar"),
    ("space", "0 250 hsbw endchar"),
    ("A", "10 600 hsbw 0 0 rmoveto 300 700 rlineto 300 -700 rlineto -100 0 rlineto -200 500 rlineto closepath endchar"),
    ("O", "40 700 hsbw 0 40 hstem 620 40 vstem 0 350 rmoveto 0 200 150 150 200 0 rrcurveto "
          "200 0 150 -150 0 -200 rrcurveto 0 -200 -150 -150 -200 0 rrcurveto closepath endchar"),
    ("acute", "50 300 hsbw 0 600 rmoveto 100 100 rlineto 50 -50 rlineto closepath endchar"),
    ("Aacute", "10 600 hsbw 40 150 100 65 194 seac"),
    ("half", "0 500 hsbw 700 2 div 0 rmoveto 100 hlineto closepath endchar"),
    ("flex", "0 500 hsbw 0 0 rmoveto 1 callsubr 0 0 rmoveto 2 callsubr 50 0 rmoveto 2 callsubr "
             "50 20 rmoveto 2 callsubr 50 -20 rmoveto 2 callsubr 50 -20 rmoveto 2 callsubr "
             "50 20 rmoveto 2 callsubr 50 0 rmoveto 2 callsubr 20 300 0 0 callsubr closepath endchar"),
    ("hints", "0 500 hsbw 0 0 rmoveto 0 500 rlineto 4 1 3 callothersubr pop callsubr 200 0 rlineto closepath endchar"),
]


def font(name="Fixture", glyphs=GLYPHS, subrs=SUBRS, private_extra="", lenIV=4, second_subrs=False,
         mangle=lambda p: p, subrs_count=None, subrs_close="ND\n", charstrings=True):
    clear = (f"%!PS-AdobeFont-1.0: {name} 001.000\n"
             f"12 dict begin\n/FontInfo 9 dict dup begin\n/version (001.000) readonly def\n"
             f"/Notice (Copyright 2026 Nobody) readonly def\n/FullName ({name} Regular) readonly def\n"
             f"/FamilyName ({name}) readonly def\n/Weight (Bold) readonly def\n/ItalicAngle -12.5 def\n"
             f"/isFixedPitch false def\n/UnderlinePosition -100 def\n/UnderlineThickness 50 def\nend readonly def\n"
             f"/FontName /{name} def\n/Encoding 256 array\n0 1 255 {{1 index exch /.notdef put}} for\n"
             f"dup 32 /space put\ndup 65 /A put\ndup 79 /O put\ndup 193 /Aacute put\ndup 97 /A put\nreadonly def\n"
             f"/PaintType 0 def\n/FontType 1 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
             f"/FontBBox {{-10 -200 700 800}} readonly def\n/FSType 12 def\ncurrentdict end\ncurrentfile eexec\n")
    p = bytearray(b"dup /Private 12 dict dup begin\n/RD{string currentfile exch readstring pop}executeonly def\n"
                  b"/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n")
    p += (f"/BlueValues [-20 0 700 720 500 510] def\n/StdHW [80] def\n/StdVW [80] def\n"
          f"/StemSnapH [80 76 90] def\n/StemSnapV [80 100] def\n/lenIV {lenIV} def\n{private_extra}").encode()
    p += b"/MinFeature{16 16}def\n/password 5839 def\n"
    for _ in range(2 if second_subrs else 1):
        p += f"/Subrs {len(subrs) if subrs_count is None else subrs_count} array\n".encode()
        for i, s in enumerate(subrs):
            cs = charstring(s if not second_subrs or _ == 0 else "return", lenIV)
            p += f"dup {i} {len(cs)} RD ".encode() + cs + b" NP\n"
        p += subrs_close.encode()
    if charstrings:
        p += f"2 index /CharStrings {len(glyphs)} dict dup begin\n".encode()
        for g, s in glyphs:
            cs = charstring(s, lenIV)
            p += f"/{g} {len(cs)} RD ".encode() + cs + b" ND\n"
        p += b"end\n"
    p += b"end\nreadonly put\nnoaccess put\ndup/FontName get exch definefont pop\nmark currentfile closefile\n"
    cipher = encrypt(bytes([0x11, 0x22, 0x33, 0x44]) + mangle(bytes(p)), 55665)
    trailer = ("0" * 64 + "\n") * 8 + "cleartomark\n"
    return clear.encode(), cipher, trailer.encode()


def pfa(parts):
    return parts[0] + parts[1] + b"\n" + parts[2]


def hexpfa(parts):
    h = parts[1].hex()
    lines = "\n".join(h[i:i + 64] for i in range(0, len(h), 64))
    return parts[0] + lines.encode() + b"\n" + parts[2]


def pfb(parts):
    out = b""
    for kind, data in ((1, parts[0]), (2, parts[1]), (1, parts[2])):
        out += bytes([0x80, kind]) + struct.pack("<I", len(data)) + data
    return out + b"\x80\x03"


MM_GLYPHS = [
    (".notdef", "0 500 100 2 14 callothersubr pop hsbw endchar"),
    ("A", "0 600 50 2 14 callothersubr pop hsbw "
          "10 20 5 -5 4 15 callothersubr pop pop rmoveto "
          "300 700 30 -40 4 15 callothersubr pop pop rlineto "
          "300 -700 20 40 4 15 callothersubr pop pop rlineto closepath endchar"),
    ("O", "0 700 hsbw 0 350 rmoveto "
          "0 200 150 150 200 0 0 10 20 20 10 0 12 18 callothersubr pop pop pop pop pop pop rrcurveto "
          "0 -200 -150 -150 -200 0 rrcurveto closepath endchar"),
]


def mm_font(clear_extra="", blend_extra=""):
    # The font dictionary's own entries come before the Blend dictionary, whose /Private entry
    # ends the font dictionary for FreeType.
    clear = ("%!PS-AdobeFont-1.0: FixtureMM 001.000\n"
             "14 dict begin\n/FontInfo 9 dict dup begin\n/FullName (Fixture MM) readonly def\n"
             "/FamilyName (FixtureMM) readonly def\n/Weight (All) readonly def\n"
             "/BlendDesignPositions [[0] [1000]] def\n/BlendDesignMap [[[0 0] [1000 1]]] def\n"
             "/BlendAxisTypes [/Weight] def\nend readonly def\n"
             "/FontName /FixtureMM def\n/Encoding StandardEncoding def\n/PaintType 0 def\n/FontType 1 def\n"
             "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {-10 -200 700 800} readonly def\n"
             "/WeightVector [0.5 0.5] def\n"
             "/Blend 3 dict dup begin\n/FontBBox {{-10 -20} {-200 -200} {700 800} {800 900}} def\n"
             "/Private 14 dict def\nend def\n" + clear_extra +
             "currentdict end\ncurrentfile eexec\n")
    p = bytearray(b"dup /Private 14 dict dup begin\n/RD{string currentfile exch readstring pop}executeonly def\n"
                  b"/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n"
                  b"/BlueValues [-20 0 700 720] def\n/lenIV 4 def\n"
                  b"/Blend 3 dict dup begin\n/BlueValues [[-20 -25] [0 0] [700 710] [720 730]] def\n"
                  b"/StdHW [[40 60]] def\n/ForceBold [false true] def\n" + blend_extra.encode() + b"end def\n"
                  b"/Subrs 1 array\n")
    cs = charstring("return")
    p += f"dup 0 {len(cs)} RD ".encode() + cs + b" NP\nND\n"
    p += f"2 index /CharStrings {len(MM_GLYPHS)} dict dup begin\n".encode()
    for g, s in MM_GLYPHS:
        cs = charstring(s)
        p += f"/{g} {len(cs)} RD ".encode() + cs + b" ND\n"
    p += b"end\nend\nreadonly put\nnoaccess put\ndup/FontName get exch definefont pop\nmark currentfile closefile\n"
    cipher = encrypt(bytes([0x11, 0x22, 0x33, 0x44]) + bytes(p), 55665)
    return clear.encode(), cipher, (("0" * 64 + "\n") * 8 + "cleartomark\n").encode()


# Nine subroutines after the usual five, each calling the next `calls` times: the last draws.
# Within the depth limit, but calls ** 8 lines for each glyph that calls the first.
def fan_out(calls, bombs=20):
    chain = [f"{i + 1} callsubr " * calls + "return" for i in range(5, 13)] + ["10 hlineto return"]
    bomb = "0 500 hsbw 0 0 rmoveto 5 callsubr closepath endchar"
    return pfa(font(subrs=SUBRS + chain, glyphs=GLYPHS + [(f"bomb{i}", bomb) for i in range(bombs)]))


# Composites whose base or accent is the glyph itself, another composite, or the other half of
# a cycle; H alone is a composite of plain glyphs.
SEAC_GLYPHS = GLYPHS[:5] + [
    ("grave", "50 300 hsbw 0 600 rmoveto 100 -100 rlineto 50 50 rlineto closepath endchar"),
    ("B", "10 600 hsbw 0 0 0 66 194 seac"),    # B of B
    ("C", "10 600 hsbw 0 0 0 65 67 seac"),     # its accent is C
    ("D", "10 600 hsbw 0 0 0 69 194 seac"),    # D of E
    ("E", "10 600 hsbw 0 0 0 68 193 seac"),    # E of D
    ("H", "10 600 hsbw 40 150 100 65 194 seac"),
    ("I", "10 600 hsbw 40 150 100 72 193 seac"),  # a composite of the composite H
]


# Operands near 2^31 added to the current point, a side bearing or a blend's base.
BIG = 2 ** 31 - 1
BIG_OPERANDS = [
    ("big_moves", f"100 0 hsbw {BIG} 0 rmoveto {BIG} {BIG} rlineto {-BIG} hlineto {-BIG} vlineto "
                  f"{BIG} hmoveto {BIG} vmoveto closepath endchar"),
    ("big_curves", f"0 0 hsbw 0 0 rmoveto {BIG} {BIG} {BIG} {BIG} {BIG} {BIG} rrcurveto "
                   f"{BIG} {BIG} {BIG} {BIG} vhcurveto {BIG} {BIG} {BIG} {BIG} hvcurveto closepath endchar"),
    ("big_stems", f"-100 0 hsbw {BIG} 20 hstem {-BIG} 20 vstem -2147483648 -1 div hmoveto endchar"),
]


def main():
    os.makedirs(OUT, exist_ok=True)
    base = font()
    files = {
        "fixture.pfa": pfa(base),
        "fixture_hex.pfa": hexpfa(base),
        "fixture.pfb": pfb(base),
        "lenIV_none.pfa": pfa(font(lenIV=-1)),
        "two_masters.pfb": pfb(mm_font()),
        "second_subrs.pfa": pfa(font(second_subrs=True)),
        "long_blues.pfa": pfa(font(private_extra="/OtherBlues [" + " 1" * 300 + "] def\n/XUID [" +
                                   "[" * 30 + " 5" * 40 + "]" * 30 + "] def\n")),
        "recursive_subr.pfa": pfa(font(subrs=["0 callsubr return"] * 5)),
        "huge_counts.pfa": pfa(font(glyphs=GLYPHS[:2], subrs_count=99999999, mangle=lambda p: p.replace(
            b"/CharStrings 2 dict", b"/CharStrings 88888888 dict"))),
        # A subroutine longer than the rest of the file: the file was cut short.
        "subr_past_end.pfa": pfa(font(mangle=lambda p: p.replace(b"dup 1 ", b"dup 1 2000000000 RD x NP\ndup 1 "))),
        # The count only sizes the array: fewer entries, closed in each of the ways fonts close it.
        "sparse_subrs.pfa": pfa(font(subrs_count=6)),
        "sparse_subrs_pipe.pfa": pfa(font(subrs_count=6, subrs_close="|-\n")),
        "sparse_subrs_noaccess_def.pfa": pfa(font(subrs_count=6, subrs_close="noaccess def\n")),
        "sparse_subrs_unclosed.pfa": pfa(font(subrs_count=6, subrs_close="")),
        "subrs_billion.pfa": pfa(font(subrs_count=10 ** 9)),
        "no_charstrings.pfa": pfa(font(charstrings=False)),
        "lenIV_huge.pfa": pfa(font(private_extra="/lenIV 2147483647 def\n")),
        "fan_out_6.pfa": fan_out(6),
        "fan_out_8.pfa": fan_out(8),
        "fan_out_12.pfa": fan_out(12),
        "seac_cycles.pfa": pfa(font(glyphs=SEAC_GLYPHS)),
        # The dictionary's size is a claim: its entries run to its end.
        "charstrings_size_1.pfa": pfa(font(mangle=lambda p: p.replace(b"/CharStrings 9 dict", b"/CharStrings 1 dict"))),
        "operands_near_2_31.pfa": pfa(font(glyphs=GLYPHS + BIG_OPERANDS)),
        # Numbers at the ends of their range where the dictionary keeps them narrower.
        "numbers_at_the_ends.pfb": pfb(mm_font(
            clear_extra="/ItalicAngle nan def\n/FontBBox {0 -2147483648 0 0} def\n",
            blend_extra="/BlueShift [1e300 -1e300] def\n/BlueFuzz [nan 7.9] def\n/BlueScale [inf 0.039625] def\n")),
    }
    for name, data in files.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
