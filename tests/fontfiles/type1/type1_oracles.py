#!/usr/bin/python3
"""What the outside readers make of Type 1 fonts, for the reader's tests to compare with.

    type1_oracles.py pfa OUTDIR FONT.pfb...      <stem>.pfa for each font
    type1_oracles.py measure OUTDIR FONT.pfb...  <stem>.t1lib and <stem>.afm for each font

  <stem>.pfa    the hexadecimal PFA that Ghostscript's pfbtopfa.ps makes of the PFB;
  <stem>.t1lib  fontTools' t1Lib: "top", "info" and "private" lines (key, then the value),
                "written" lines for values the font chooses by a test t1Lib cannot make,
                then one "glyph" line per glyph: name, advance and the pen's operations
                (M x y, L x y, C x1 y1 x2 y2 x3 y3, Z closed, E open end), seac
                components drawn in place; no file when t1Lib cannot read the font;
  <stem>.afm    Ghostscript's printafm.ps on the font of that PFB (the same bytes, not a font
                of the same name found elsewhere).
An oracle that is not installed is named on a line of OUTDIR/missing instead.
The two modes are separate because each test process runs only what it compares.
"""

import concurrent.futures
import os
import re
import shutil
import subprocess
import sys


def number(v):
    if isinstance(v, bool):
        return "1" if v else "0"
    if isinstance(v, float) and v.is_integer() and abs(v) < 1e15:
        return str(int(v))
    return repr(v) if isinstance(v, float) else str(v)


def value(v):
    if isinstance(v, (list, tuple)):
        return " ".join(number(x) for x in v)
    if isinstance(v, str):
        return v.replace("\n", " ").replace("\r", " ")
    return number(v)


def dump_t1lib(pfb, out):
    try:
        dump_t1lib_or_fail(pfb, out)
    except Exception:  # noqa: BLE001 - t1Lib refuses some fonts (lenIV -1, blends): no file says so
        pass


def dump_t1lib_or_fail(pfb, out):
    from fontTools import t1Lib
    from fontTools.pens.recordingPen import DecomposingRecordingPen

    font = t1Lib.T1Font(pfb)
    font.parse()
    d = font.font
    lines = []
    for key in ("FontName", "FontBBox", "FontMatrix", "UniqueID", "PaintType", "FontType"):
        if key in d:
            lines.append(f"top {key} {value(d[key])}")
    for key, v in d.get("FontInfo", {}).items():
        lines.append(f"info {key} {value(v)}")
    for key, v in d.get("Private", {}).items():
        # Procedures and charstring programs are no values to compare.
        if key in ("Subrs", "OtherSubrs", "RD", "ND", "NP", "-|", "|-", "|"):
            continue
        lines.append(f"private {key} {value(v)}")
    # The URW fonts choose their stem snap lists by asking the interpreter's internaldict how
    # many entries it takes: the full list first, a short one for the rest. t1Lib has no
    # internaldict and keeps the short one; the full one, as written, goes beside it.
    plain = t1Lib.decryptType1(t1Lib.readPFB(pfb))
    for key in ("StemSnapH", "StemSnapV"):
        m = re.search(rb"/" + key.encode() + rb"\s*\[([^\]]*)\]\s*(\S+)", plain)
        if m and m.group(2) != b"def":
            lines.append(f"written {key} {' '.join(m.group(1).decode('latin-1').split())}")
    glyphs = font.getGlyphSet()
    codes = {"moveTo": "M", "lineTo": "L", "curveTo": "C", "closePath": "Z", "endPath": "E"}
    for name in glyphs.keys():
        pen = DecomposingRecordingPen(glyphs)
        glyph = glyphs[name]
        glyph.draw(pen)
        ops = []
        for op, args in pen.value:
            ops.append(codes.get(op, op))
            ops.extend(f"{number(x)} {number(y)}" for x, y in args)
        lines.append(f"glyph {name} {number(glyph.width)} {' '.join(ops)}".rstrip())
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


def font_name(pfb):
    with open(pfb, "rb") as f:
        head = f.read(65536)
    m = re.search(rb"/FontName\s*/([^\s/\[\]{}()<>%]+)", head)
    return m.group(1).decode("latin-1") if m else None


def ps_string(text):
    return "(" + text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ")"


def stem_of(path):
    return os.path.splitext(os.path.basename(path))[0]


def run_gs(gs, program):
    # On standard input: a command line holds only so much. Ghostscript finds its own library
    # scripts, whichever version is installed.
    run = subprocess.run([gs, "-q", "-P-", "-dNOSAFER", "-dNODISPLAY", "-"], input="\n".join(program).encode(),
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return run.stdout.decode("latin-1")


def make_pfas(gs, outdir, fonts):
    # pfbtopfa.ps converts the one font its command line names and quits. Started once per
    # font, Ghostscript's start-up would cost more than the conversions, so one Ghostscript
    # runs the unchanged script for every font: the arguments come from a .shellarguments of
    # our own, and quit returns until the end.
    program = ["/quit {} def"]
    for pfb in fonts:
        pfa = os.path.join(outdir, stem_of(pfb) + ".pfa")
        program.append(f"/.shellarguments {{ {ps_string(pfb)} {ps_string(pfa)} true }} def (pfbtopfa.ps) runlibfile")
    program.append("systemdict /quit get exec")
    run_gs(gs, program)


def print_afms(gs, outdir, fonts):
    # One Ghostscript for every font: printafm.ps only defines its procedure when run without
    # arguments, and each PFB, decoded by Ghostscript, defines its font before it is measured.
    # A marker line before each font's part, as fonts may share a name.
    program = ["(printafm.ps) runlibfile"]
    for pfb in fonts:
        name = font_name(pfb)
        if name:
            program.append(f"(%%Font {stem_of(pfb)}\n) print")
            program.append(f"{ps_string(pfb)} (r) file true /PFBDecode filter cvx exec /{name} printafm")
    program.append("quit")
    for part in run_gs(gs, program).split("%%Font ")[1:]:
        stem, _, text = part.partition("\n")
        if "StartFontMetrics" in text:
            with open(os.path.join(outdir, stem + ".afm"), "w") as f:
                f.write(text)


def main():
    mode, outdir, fonts = sys.argv[1], sys.argv[2], sys.argv[3:]
    missing = []
    gs = shutil.which("gs")
    if not gs:
        missing.append("Ghostscript (gs)")
    if mode == "pfa":
        if gs:
            make_pfas(gs, outdir, fonts)
    else:
        with concurrent.futures.ThreadPoolExecutor(max_workers=1) as pool:
            afms = pool.submit(print_afms, gs, outdir, fonts) if gs else None
            try:
                import fontTools.t1Lib  # noqa: F401
                # Drawing is Python work: processes, not threads.
                with concurrent.futures.ProcessPoolExecutor(max_workers=min(4, os.cpu_count() or 1)) as procs:
                    list(procs.map(dump_t1lib, fonts, [os.path.join(outdir, stem_of(p) + ".t1lib") for p in fonts]))
            except ImportError:
                missing.append("fontTools for /usr/bin/python3 (python3-fonttools)")
            if afms:
                afms.result()
    with open(os.path.join(outdir, "missing"), "w") as f:
        f.write("".join(m + "\n" for m in missing))


if __name__ == "__main__":
    main()
