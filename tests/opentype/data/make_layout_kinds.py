# Builds layout_kinds.ttf (argv[1]): every GSUB and GPOS subtable kind and format the layout
# reader takes. The feature compiler makes most of them; context substitutions (which it never
# emits) and a chained class rule using class 0 in every sequence are assembled from otTables.
# Run with python3-fonttools; the file is checked in. With -v it prints each lookup's kind and
# formats, to see that the compiler still picks the intended ones.
import sys
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.ttLib.tables import otTables as ot
from box_font import box_font

letters = [chr(c) for c in range(ord("a"), ord("z") + 1)]
order = [".notdef"] + letters + ["a.alt1", "a.alt2", "b.alt", "f_i", "f_f", "f_f_i", "acute", "grave", "dotbelow"]
gid = {n: i for i, n in enumerate(order)}
fb = box_font(order, {ord(c): c for c in letters}, "Layout Kinds", 5)

# Lookup indices in GSUB follow the order of the blocks: 0 delta, 1 mapped, 2 multiple,
# 3 alternate, 4 ligature, 5-7 chained formats 1-3, 8 extension.
addOpenTypeFeaturesFromString(fb.font, """
languagesystem DFLT dflt;
languagesystem latn dflt;
languagesystem latn TRK;
markClass [acute grave] <anchor 0 500> @TOP;
markClass [dotbelow] <anchor 0 -50> @BOTTOM;

# A negative delta, stored as its 16-bit complement.
lookup delta { sub [c d e] by [a b c]; } delta;
lookup mapped { sub a by z; sub b by c; sub z by a; } mapped;
lookup multiple { sub f_i by f i; sub f_f by f f; } multiple;
lookup alternate { sub a from [a.alt1 a.alt2]; sub b from [b.alt]; } alternate;
lookup ligature { sub f f i by f_f_i; sub f i by f_i; sub f f by f_f; } ligature;
lookup chainGlyphs {
  sub x y a' lookup mapped b' lookup delta z;
  sub x b' lookup delta;
  ignore sub q a' w;
} chainGlyphs;
lookup chainClasses {
  sub [p q] [a b]' lookup mapped [c d e]' lookup delta [x y];
  sub [p q] [c d e]' lookup delta [x y];
  sub [a b] [c d e]' lookup delta;
} chainClasses;
lookup chainCoverages { sub [k l] [m n]' lookup mapped [o p]; } chainCoverages;
lookup extended useExtension { sub g by h; sub h by g; } extended;

feature liga { lookup ligature; } liga;
feature salt { lookup alternate; } salt;
feature ccmp { lookup multiple; } ccmp;
feature calt { lookup chainGlyphs; lookup chainClasses; lookup chainCoverages; } calt;
feature ss01 { lookup delta; lookup extended; } ss01;
feature ss02 { script latn; language TRK; lookup mapped; } ss02;

lookup sameValue { pos [a b c] <0 0 50 0>; } sameValue;
lookup ownValues { pos a <10 0 20 0>; pos b <5 0 30 0>; pos c <0 0 40 0>; pos d <-7 0 -8 0>; } ownValues;
lookup glyphPairs { pos a v -30; pos a <5 0 -20 0> w <0 0 10 0>; pos b <0 0 0 0> v <7 0 0 0>; } glyphPairs;
lookup classPairs { pos [t v w] [a c e] -40; pos [t v w] [o] -25; pos [y] <0 0 -10 0> [a c e] <3 0 0 0>; } classPairs;
lookup cursive {
  pos cursive s <anchor 100 0> <anchor 500 10>;
  pos cursive t <anchor NULL> <anchor 400 20>;
  pos cursive u <anchor 50 -5> <anchor NULL>;
} cursive;
lookup marks {
  pos base [a e] <anchor 250 600> mark @TOP <anchor 250 -10> mark @BOTTOM;
  pos base o <anchor 260 620> mark @TOP;
} marks;
lookup kernExtended useExtension { pos k l -15; pos [m n] [o p] -12; } kernExtended;

feature kern { lookup glyphPairs; lookup classPairs; lookup kernExtended; } kern;
feature dist { lookup sameValue; lookup ownValues; } dist;
feature curs { lookup cursive; } curs;
feature mark { lookup marks; } mark;
""")



# This compiler takes useExtension but may not wrap the lookup: wrap it here.
def extend(tag, index):
    la = fb.font[tag].table.LookupList.Lookup[index]
    kind = 7 if tag == "GSUB" else 9
    if la.LookupType == kind:
        return
    wrapped = []
    for st in la.SubTable:
        e = ot.ExtensionSubst() if tag == "GSUB" else ot.ExtensionPos()
        e.Format, e.ExtensionLookupType, e.ExtSubTable = 1, la.LookupType, st
        wrapped.append(e)
    la.LookupType, la.SubTable = kind, wrapped


extend("GSUB", 8)
extend("GPOS", 6)

gsub = fb.font["GSUB"].table
lookups = gsub.LookupList.Lookup
DELTA, MAPPED = 0, 1


def coverage(names):
    c = ot.Coverage()
    c.glyphs = sorted(names, key=gid.get)
    return c


def classdef(classes):
    c = ot.ClassDef()
    c.classDefs = {g: k for k, names in classes.items() for g in names}
    return c


def records(*pairs):
    out = []
    for seq, lookup in pairs:
        r = ot.SubstLookupRecord()
        r.SequenceIndex, r.LookupListIndex = seq, lookup
        out.append(r)
    return out


def lookup(kind, subtable):
    subtable.Format = getattr(subtable, "Format", 1)
    la = ot.Lookup()
    la.LookupType, la.LookupFlag, la.SubTable = kind, 0, [subtable]
    la.SubTableCount = 1
    lookups.append(la)


def rule_sets(set_name, rule_name, input_name, sets):
    """Rule sets of (backtrack, input after the first, lookahead, records); backtrack and
    lookahead are None outside chained rules."""
    out = []
    for rules in sets:
        rs = getattr(ot, set_name)()
        listed = []
        for back, rest, ahead, recs in rules:
            r = getattr(ot, rule_name)()
            setattr(r, input_name, rest)
            if back is None:
                r.GlyphCount = len(rest) + 1
            else:
                r.InputGlyphCount = len(rest) + 1
                r.Backtrack, r.BacktrackGlyphCount = back, len(back)
                r.LookAhead, r.LookAheadGlyphCount = ahead, len(ahead)
            r.SubstLookupRecord, r.SubstCount = recs, len(recs)
            listed.append(r)
        setattr(rs, rule_name, listed)
        setattr(rs, rule_name + "Count", len(listed))
        out.append(rs)
    return out


# Context, glyph rules: sets follow the coverage (a, b, c); b's set is empty.
st = ot.ContextSubst()
st.Format = 1
st.Coverage = coverage(["a", "b", "c"])
st.SubRuleSet = rule_sets("SubRuleSet", "SubRule", "Input", [
    [(None, ["b"], None, records((0, MAPPED))), (None, ["b", "c"], None, records((2, DELTA), (0, MAPPED)))],
    [],
    [(None, [], None, records((0, DELTA)))]])
st.SubRuleSetCount = len(st.SubRuleSet)
lookup(5, st)

# Context, class rules: class 0 is every glyph the ClassDef leaves out, at the first position
# only those of the coverage.
st = ot.ContextSubst()
st.Format = 2
st.Coverage = coverage(["a", "b", "c", "x"])
st.ClassDef = classdef({1: ["a", "b"], 2: ["c", "d"], 3: ["y"]})
st.SubClassSet = rule_sets("SubClassSet", "SubClassRule", "Class", [
    [(None, [2, 0], None, records((1, DELTA)))],
    [(None, [3], None, records((0, MAPPED))), (None, [1], None, [])],
    [(None, [1, 1], None, records((0, DELTA)))]])
st.SubClassSetCount = len(st.SubClassSet)
lookup(5, st)

# Context, coverages.
st = ot.ContextSubst()
st.Format = 3
st.Coverage = [coverage(["a", "b"]), coverage(["c"]), coverage(["d", "e", "f"])]
st.GlyphCount = len(st.Coverage)
st.SubstLookupRecord = records((0, MAPPED), (2, DELTA))
st.SubstCount = 2
lookup(5, st)

# Chained class rule with class 0 in backtrack, input and lookahead.
st = ot.ChainContextSubst()
st.Format = 2
st.Coverage = coverage(["a", "c"])
st.BacktrackClassDef = classdef({1: ["x"]})
st.InputClassDef = classdef({1: ["c", "d"]})
st.LookAheadClassDef = classdef({1: ["y", "z"]})
st.ChainSubClassSet = rule_sets("ChainSubClassSet", "ChainSubClassRule", "Input", [
    [([0, 1], [1], [0, 1], records((1, DELTA)))],
    [([1], [], [0], records((0, DELTA)))]])
st.ChainSubClassSetCount = len(st.ChainSubClassSet)
lookup(6, st)
gsub.LookupList.LookupCount = len(lookups)

fb.save(sys.argv[1])
if "-v" in sys.argv:
    from fontTools.ttLib import TTFont
    font = TTFont(sys.argv[1])
    for tag in ("GSUB", "GPOS"):
        for i, la in enumerate(font[tag].table.LookupList.Lookup):
            formats = []
            for s in la.SubTable:
                if hasattr(s, "ExtSubTable"):
                    formats.append("ext %d.%s" % (s.ExtensionLookupType, getattr(s.ExtSubTable, "Format", 0)))
                else:
                    formats.append(str(getattr(s, "Format", "-")))
            print(tag, i, la.LookupType, " ".join(formats))
