# Builds a CFF font of the 11,172 Hangul syllables composed of subroutines, as composing fonts
# are made: each syllable is a move and a call for each of its jamo (initial, medial, and final
# when it has one), each call preceded by a move to where the jamo starts, among 310 local
# subroutines: 19 initials in 4 forms, 21 medials in 6 and 27 finals in 4. Each form draws an
# outer contour of argv[1] curve segments and an inner one of argv[2], both closed where they
# start. argv[3]: the font's path. Run with python3-fonttools at test time (about 0.5 MB).
import math
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.misc.psCharStrings import T2CharString
from fontTools.cffLib import SubrsIndex

OUTER, INNER, PATH = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
BIAS = 107  # fewer than 1,240 subroutines
VERTICAL = {0, 1, 2, 3, 4, 5, 6, 7, 20}  # medials that stand beside the initial
HORIZONTAL = {8, 12, 13, 17, 18}  # medials under it


def initial_form(l, v, t):
    return (0 if v in VERTICAL else 2) + (1 if t else 0)


def medial_form(l, v, t):
    return (l % 3) * 2 + (1 if t else 0)


def final_form(l, v, t):
    return 0 if v in VERTICAL else 1 if v in HORIZONTAL else 2 + v % 2


# Subroutine numbers and the box each form is drawn in (x0, y0, x1, y1 of a 1000-unit em).
def initial_subr(l, form):
    return l * 4 + form


def medial_subr(v, form):
    return 76 + v * 6 + form


def final_subr(t, form):
    return 202 + (t - 1) * 4 + form


def box(kind, form):
    if kind == "initial":
        return [(60, 420, 500, 900), (60, 120, 500, 880), (200, 560, 800, 900), (200, 400, 800, 880)][form]
    if kind == "medial":
        lower = form % 2
        return (560, 120 + 280 * lower, 940, 900) if form < 4 else (80, 280 + 200 * lower, 920, 560 + 100 * lower)
    return [(140, 40, 860, 360), (140, 20, 860, 300), (200, 40, 800, 340), (180, 30, 840, 330)][form]


def ring(cx, cy, rx, ry, n, seed, clockwise):
    """n cubic segments around a wobbly ellipse: whole-unit on-curve and control points."""
    def at(k):
        a = 2 * math.pi * k / n * (-1 if clockwise else 1)
        w = 1 + 0.08 * math.sin(3 * a + seed)
        return (cx + rx * w * math.cos(a), cy + ry * w * math.sin(a)), (-rx * w * math.sin(a), ry * w * math.cos(a))
    h = 4 / 3 * math.tan(math.pi / (2 * n)) * (-1 if clockwise else 1)
    points = []
    for k in range(n):
        (p, dp), (q, dq) = at(k), at(k + 1)
        points.append([(round(p[0] + h * dp[0]), round(p[1] + h * dp[1])),
                       (round(q[0] - h * dq[0]), round(q[1] - h * dq[1])), (round(q[0]), round(q[1]))])
    start = (round(at(0)[0][0]), round(at(0)[0][1]))
    points[-1][2] = start
    return start, points


def curves(start, segments):
    """rrcurveto operands from start, eight curves to an operator at most."""
    program, x, y, group = [], start[0], start[1], 0
    for segment in segments:
        for px, py in segment:
            program += [px - x, py - y]
            x, y = px, py
        group += 1
        if group == 8:
            program.append("rrcurveto")
            group = 0
    if group:
        program.append("rrcurveto")
    return program


def form_program(kind, index, form, seed):
    """The subroutine of one jamo form, and where it starts and ends."""
    x0, y0, x1, y1 = box(kind, form)
    cx, cy, rx, ry = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 * 0.9, (y1 - y0) / 2 * 0.9
    outer_start, outer = ring(cx, cy, rx * (0.85 + 0.01 * (index % 15)), ry, OUTER, seed, False)
    inner_start, inner = ring(cx, cy, rx * 0.45, ry * 0.4, INNER, seed + 1, True)
    program = curves(outer_start, outer)
    program += [inner_start[0] - outer_start[0], inner_start[1] - outer_start[1], "rmoveto"]
    program += curves(inner_start, inner) + ["return"]
    return program, outer_start, inner_start


subrs = [None] * 310
starts = {}
for l in range(19):
    for form in range(4):
        s = initial_subr(l, form)
        subrs[s], *starts[s] = form_program("initial", l, form, s)
for v in range(21):
    for form in range(6):
        s = medial_subr(v, form)
        subrs[s], *starts[s] = form_program("medial", v, form, s)
for t in range(1, 28):
    for form in range(4):
        s = final_subr(t, form)
        subrs[s], *starts[s] = form_program("final", t, form, s)

names = [".notdef"] + ["uni%04X" % (0xAC00 + i) for i in range(11172)]
programs = {".notdef": [50, 0, "rmoveto", 400, 0, 0, 700, -400, 0, "rlineto", "endchar"]}
for i in range(11172):
    l, v, t = i // 588, i // 28 % 21, i % 28
    calls = [initial_subr(l, initial_form(l, v, t)), medial_subr(v, medial_form(l, v, t))]
    if t:
        calls.append(final_subr(t, final_form(l, v, t)))
    program, x, y = [], 0, 0
    for s in calls:
        (sx, sy), (ex, ey) = starts[s]
        program += [sx - x, sy - y, "rmoveto", s - BIAS, "callsubr"]
        x, y = ex, ey
    programs[names[i + 1]] = program + ["endchar"]

fb = FontBuilder(1000, isTTF=False)
fb.setupGlyphOrder(names)
fb.setupCharacterMap({0xAC00 + i: names[i + 1] for i in range(11172)})
charStrings = {n: T2CharString(program=p) for n, p in programs.items()}
fb.setupCFF("ComposedHangul-Regular", {"FullName": "Composed Hangul", "FontBBox": [0, 0, 1000, 1000]},
            charStrings, {"defaultWidthX": 1000, "nominalWidthX": 1000})
cff = fb.font["CFF "].cff
top = cff.topDictIndex[0]
index = SubrsIndex()
for p in subrs:
    index.append(T2CharString(program=p, private=top.Private, globalSubrs=cff.GlobalSubrs))
top.Private.Subrs = index
for c in charStrings.values():
    c.private = top.Private
fb.setupHorizontalMetrics({n: (1000, 0) for n in names})
fb.setupHorizontalHeader(ascent=880, descent=-120)
fb.setupNameTable({"familyName": "Composed Hangul", "styleName": "Regular"})
fb.setupOS2()
fb.setupPost()
# The boxes are known: drawing every glyph to find them would take longer than the font.
fb.font.recalcBBoxes = False
fb.font["head"].xMin, fb.font["head"].yMin, fb.font["head"].xMax, fb.font["head"].yMax = 0, 0, 1000, 1000
fb.save(PATH)
