#!/usr/bin/env python3
"""Writes small Type 1 fonts cut from NimbusSans-Regular for the reader's tests and fuzz corpus:
the font is disassembled with t1disasm, a handful of glyphs kept and edited, and each listing
assembled again with t1asm. Needs t1utils and fonts-urw-base35. Run by hand from the repository
root (or give an output folder); the outputs are committed."""
import os
import re
import subprocess
import sys

SOURCE = "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb"
OUT = "tests/fuzz/type1_read/corpus"

# B switches its hints through subroutine 4; O and acute are plain outlines.
KEPT = [".notdef", "space", "A", "B", "O", "acute"]

FLEX = """\t0 500 hsbw
\t0 0 rmoveto
\t1 callsubr
\t0 0 rmoveto 2 callsubr
\t50 0 rmoveto 2 callsubr
\t50 20 rmoveto 2 callsubr
\t50 -20 rmoveto 2 callsubr
\t50 -20 rmoveto 2 callsubr
\t50 20 rmoveto 2 callsubr
\t50 0 rmoveto 2 callsubr
\t20 300 0 0 callsubr
\tclosepath
\tendchar"""


def disassemble():
    return subprocess.run(["t1disasm", SOURCE], check=True, capture_output=True).stdout.decode("latin-1")


def split(listing):
    subrs_at = listing.index("/Subrs ")
    chars_at = listing.index("2 index /CharStrings ")
    glyphs = dict(re.findall(r"^/(\S+) \{\n(.*?)\n\t\}ND\n", listing[chars_at:], re.M | re.S))
    trailer = listing[listing.index("\nend\nend\n", chars_at) + 1:]
    return listing[:subrs_at], listing[subrs_at:chars_at], glyphs, trailer


def subrs_block(bodies):
    out = f"/Subrs {len(bodies)} array\n"
    for i, body in enumerate(bodies):
        out += f"dup {i} {{\n{body}\n\t}}NP\n"
    return out + "ND\n"


def subr_bodies(block):
    return re.findall(r"^dup \d+ \{\n(.*?)\n\t\}NP\n", block, re.M | re.S)


def assemble(header, subrs, glyphs, trailer):
    text = header + subrs + f"2 index /CharStrings {len(glyphs)} dict dup begin\n"
    for name, body in glyphs:
        text += f"/{name} {{\n{body}\n\t}}ND\n"
    return text + trailer


def base_glyphs(glyphs):
    kept = [(g, glyphs[g]) for g in KEPT]
    # A's start point through two exact divisions; Aacute as A with the accent composed by seac.
    kept[2] = ("A", kept[2][1].replace("\t457 219 rmoveto", "\t914 2 div -438 -2 div rmoveto"))
    kept.append(("Aacute", "\t17 667 hsbw\n\t17 167 190 65 194 seac"))
    kept.append(("flex", FLEX))
    return kept


BLEND_OTHERSUBR = {1: 14, 2: 15, 3: 16, 4: 17, 6: 18}


def blended(body):
    """Each operator's operands as two masters: the second adds a tenth of every value."""
    lines = []
    for line in body.split("\n"):
        words = line.split()
        args, op = words[:-1], words[-1]
        if len(args) in BLEND_OTHERSUBR and all(re.fullmatch(r"-?\d+", a) for a in args):
            deltas = [str(int(a) // 10) for a in args]
            n = len(args)
            line = "\t" + " ".join(args + deltas + [str(2 * n), str(BLEND_OTHERSUBR[n]), "callothersubr"]) + \
                   " pop" * n + " " + op
        lines.append(line)
    return "\n".join(lines)


def two_masters(header, subrs, glyphs, trailer):
    # The font dictionary's entries all come before the Blend dictionary: its /Private entry
    # closes the font dictionary for FreeType, which would otherwise lose the FontMatrix.
    header = header.replace("end readonly def\n/FontName",
                            "/BlendDesignPositions [[0] [1000]] def\n/BlendDesignMap [[[0 0] [1000 1]]] def\n"
                            "/BlendAxisTypes [/Weight] def\nend readonly def\n/FontName", 1)
    header = header.replace("/FontName /NimbusSans-Regular def", "/FontName /NimbusSans-TwoMasters def")
    header = header.replace("/Encoding StandardEncoding def\n",
                            "/Encoding StandardEncoding def\n/WeightVector [0.6 0.4] def\n"
                            "/Blend 3 dict dup begin\n/FontBBox {{-210 -231} {-299 -329} {1032 1135} {1075 1182}} def\n"
                            "/Private 14 dict def\nend def\n", 1)
    header = header.replace("/ForceBold false def\n",
                            "/ForceBold false def\n/Blend 3 dict dup begin\n"
                            "/BlueValues [[-23 -25] [0 0] [524 576] [539 592] [729 801] [741 815] [709 779] [723 795]] def\n"
                            "/StdHW [[81 89]] def\n/StdVW [[93 102]] def\n/ForceBold [false true] def\nend def\n", 1)
    kept = [(g, blended(glyphs[g])) for g in (".notdef", "space", "A", "O", "acute")]
    return assemble(header, subrs, kept, trailer)


def build(listing, out, t1asm_flag="-b"):
    subprocess.run(["t1asm", t1asm_flag, "-o", out], input=listing.encode("latin-1"), check=True)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else OUT
    os.makedirs(out, exist_ok=True)
    header, subrs, glyphs, trailer = split(disassemble())
    kept = base_glyphs(glyphs)
    bodies = subr_bodies(subrs)
    listings = {
        "nimbus.pfb": assemble(header, subrs, kept, trailer),
        "nimbus_lenIV_none.pfb": assemble(header.replace("/MinFeature", "/lenIV -1 def\n/MinFeature"), subrs, kept,
                                          trailer),
        # A second array of do-nothing subroutines is ignored.
        "nimbus_second_subrs.pfb": assemble(header, subrs + subrs_block(["\treturn"] * len(bodies)), kept, trailer),
        "nimbus_two_masters.pfb": two_masters(header, subrs, glyphs, trailer),
        # Subroutine 3, reached by B's hint switch, calls itself.
        "nimbus_recursive_subr.pfb": assemble(header, subrs_block(bodies[:3] + ["\t3 callsubr\n\treturn"] + bodies[4:]),
                                              kept, trailer),
        "nimbus_long_arrays.pfb": assemble(header.replace("/MinFeature", "/OtherBlues [" + " 1" * 300 + "] def\n/XUID [" +
                                                          "[" * 30 + " 5" * 40 + "]" * 30 + "] def\n/MinFeature"),
                                           subrs, kept, trailer),
        "nimbus_huge_counts.pfb": assemble(header, subrs.replace("/Subrs 5 array", "/Subrs 99999999 array")
                                           .replace("dup 1 {", "dup 1 2000000000 RD x NP\ndup 1 {"),
                                           kept[:2], trailer).replace("/CharStrings 2 dict", "/CharStrings 88888888 dict"),
    }
    for name, listing in listings.items():
        build(listing, os.path.join(out, name))
    build(listings["nimbus.pfb"], os.path.join(out, "nimbus.pfa"), "-a")


if __name__ == "__main__":
    main()
