// Installed fonts' GPOS and GSUB read into one layout and compared, lookup by lookup, with what
// fontTools decompiles; then the layout written as a feature file that fontTools' feature
// compiler turns into the font's own substitutions, pair values and shaping.
#include "font_of_names.h"
#include "ot_test_support.h"
#include "platform/test/support/test_support.h"
#include "opentype/ot_data.h"
#include "opentype/ot_positionings.h"
#include "opentype/ot_substitutions.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The same lines, in the same form, as the dump script prints from fontTools' tables.
const char* const kDumpScript = R"PY(
import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1], lazy=False)
order = font.getGlyphOrder()
gid = {n: i for i, n in enumerate(order)}
with open(sys.argv[2], 'w') as f:
    f.write('\n'.join(order) + '\n')
for tag in ('GPOS', 'GSUB'):
    with open(sys.argv[3] + tag, 'wb') as f:
        f.write(font.getTableData(tag) if tag in font else b'')
out = []
def ids(names): return ' '.join(str(gid[n]) for n in names)
def sids(names): return ' '.join(str(x) for x in sorted(gid[n] for n in names))
def val(v):
    if v is None: return (0, 0, 0, 0)
    return tuple(getattr(v, a, 0) or 0 for a in ('XPlacement', 'YPlacement', 'XAdvance', 'YAdvance'))
def anc(a): return '-' if a is None else '%d %d' % (a.XCoordinate, a.YCoordinate)
def classes(cd, value, first=None):
    d = cd.classDefs if cd is not None else {}
    if value:
        return [g for g, c in d.items() if c == value]
    if first is not None:
        return [g for g in first if g not in d]
    return [g for g in order if g not in d]
for tag, kind in (('GPOS', 'G'), ('GSUB', 'S')):
    if tag not in font or font[tag].table.LookupList is None: continue
    for li, lookup in enumerate(font[tag].table.LookupList.Lookup):
        key = '%s%d' % (kind, li)
        for st in lookup.SubTable:
            t = lookup.LookupType
            if (tag == 'GSUB' and t == 7) or (tag == 'GPOS' and t == 9):
                t = st.ExtensionLookupType; st = st.ExtSubTable
            if tag == 'GSUB' and t == 1:
                for a, b in st.mapping.items(): out.append('%s S1 %d %d' % (key, gid[a], gid[b]))
            elif tag == 'GSUB' and t in (2, 3):
                m = st.mapping if t == 2 else st.alternates
                for a, seq in m.items(): out.append('%s S%d %d %s' % (key, t, gid[a], ids(seq)))
            elif tag == 'GSUB' and t == 4:
                for first, ligs in st.ligatures.items():
                    for lig in ligs: out.append('%s S4 %s %d' % (key, ids([first] + lig.Component), gid[lig.LigGlyph]))
            elif tag == 'GSUB' and t in (5, 6):
                chained = t == 6
                def rule(bt, inp, la, recs):
                    out.append('%s C %s|%s|%s|%s' % (key, ';'.join(bt), ';'.join(inp), ';'.join(la),
                               ' '.join('%d:%d' % (r.SequenceIndex, r.LookupListIndex) for r in recs)))
                fmt = st.Format
                if fmt == 1:
                    cov = st.Coverage.glyphs
                    sets = st.ChainSubRuleSet if chained else st.SubRuleSet
                    for i, s in enumerate(sets or []):
                        if s is None: continue
                        for r in (s.ChainSubRule if chained else s.SubRule):
                            bt = [str(gid[g]) for g in r.Backtrack] if chained else []
                            la = [str(gid[g]) for g in r.LookAhead] if chained else []
                            rule(bt, [str(gid[cov[i]])] + [str(gid[g]) for g in r.Input], la, r.SubstLookupRecord)
                elif fmt == 2:
                    cov = st.Coverage.glyphs
                    if chained:
                        bcd, icd, lcd = st.BacktrackClassDef, st.InputClassDef, st.LookAheadClassDef
                        sets = st.ChainSubClassSet
                    else:
                        bcd = icd = lcd = st.ClassDef; sets = st.SubClassSet
                    for i, s in enumerate(sets or []):
                        if s is None: continue
                        for r in (s.ChainSubClassRule if chained else s.SubClassRule):
                            bt = [sids(classes(bcd, c)) for c in r.Backtrack] if chained else []
                            la = [sids(classes(lcd, c)) for c in r.LookAhead] if chained else []
                            rest = r.Input if chained else r.Class
                            inp = [sids(classes(icd, i, cov))] + [sids(classes(icd, c)) for c in rest]
                            rule(bt, inp, la, r.SubstLookupRecord)
                elif fmt == 3:
                    if chained:
                        rule([sids(c.glyphs) for c in st.BacktrackCoverage], [sids(c.glyphs) for c in st.InputCoverage],
                             [sids(c.glyphs) for c in st.LookAheadCoverage], st.SubstLookupRecord)
                    else:
                        rule([], [sids(c.glyphs) for c in st.Coverage], [], st.SubstLookupRecord)
            elif tag == 'GPOS' and t == 1:
                cov = st.Coverage.glyphs
                for i, g in enumerate(cov):
                    v = st.Value if st.Format == 1 else (st.Value[i] if i < len(st.Value) else None)
                    out.append('%s P1 %d %d %d %d %d' % ((key, gid[g]) + val(v)))
            elif tag == 'GPOS' and t == 2:
                cov = st.Coverage.glyphs
                if st.Format == 1:
                    for i, ps in enumerate(st.PairSet):
                        for r in ps.PairValueRecord:
                            v1, v2 = val(r.Value1), val(r.Value2)
                            out.append('%s P2 %d|%d|%s|%s' % (key, gid[cov[i]], gid[r.SecondGlyph], v1, v2))
                elif st.Format == 2:
                    for c1, rec in enumerate(st.Class1Record):
                        first = classes(st.ClassDef1, c1, cov)
                        if not first: continue
                        for c2, r in enumerate(rec.Class2Record):
                            if c2 == 0: continue
                            v1, v2 = val(r.Value1), val(r.Value2)
                            second = classes(st.ClassDef2, c2)
                            if second:
                                out.append('%s P2 %s|%s|%s|%s' % (key, sids(first), sids(second), v1, v2))
            elif tag == 'GPOS' and t == 3:
                for i, g in enumerate(st.Coverage.glyphs):
                    r = st.EntryExitRecord[i]
                    out.append('%s P3 %d %s %s' % (key, gid[g], anc(r.EntryAnchor), anc(r.ExitAnchor)))
            elif tag == 'GPOS' and t == 4:
                for i, g in enumerate(st.MarkCoverage.glyphs):
                    r = st.MarkArray.MarkRecord[i]
                    out.append('%s P4m %d %d %s' % (key, gid[g], r.Class, anc(r.MarkAnchor)))
                for j, g in enumerate(st.BaseCoverage.glyphs):
                    for c, a in enumerate(st.BaseArray.BaseRecord[j].BaseAnchor):
                        if a is not None: out.append('%s P4b %d %d %s' % (key, gid[g], c, anc(a)))
print('\n'.join(out))
)PY";

// Joins the glyph indices of a set in ascending order, as the script's sids() does, because the
// order of members in a class or coverage carries no meaning here and must not show up as a
// difference. The sort runs on the integers before they become text: 10 and 9 give "9 10", where
// sorting strings would give "10 9".
std::string SortedIds(OT_COVERAGE& c) {
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < c.Count(); ++i) ids.push_back(c.GlyphAt(i).glyphIndex);
  std::sort(ids.begin(), ids.end());
  std::string s;
  for (int32_t id : ids) s += (s.empty() ? "" : " ") + std::to_string(id);
  return s;
}

// Keeps the coverage's own order, unlike SortedIds, because here the order is part of the rule:
// the glyphs a multiple substitution puts out, the list of alternates, or the components of a
// ligature. It is the counterpart of the script's ids().
std::string Ids(OT_COVERAGE& c) {
  std::string s;
  for (int32_t i = 0; i < c.Count(); ++i) s += (i ? " " : "") + std::to_string(c.GlyphAt(i).glyphIndex);
  return s;
}

// Imitates how Python prints a tuple of four integers, for example "(0, 0, -40, 0)", since the
// comparison is made on text: a missing space after a comma would make every pair line differ. The
// slots 0 to 3 stand against XPlacement, YPlacement, XAdvance and YAdvance in the script's val().
std::string Value(const OT_VALUE& v) {
  return "(" + std::to_string(v.values[0]) + ", " + std::to_string(v.values[1]) + ", " + std::to_string(v.values[2]) +
         ", " + std::to_string(v.values[3]) + ")";
}

// An absent anchor is told by the key of its x reference alone and becomes "-", the script's mark
// for None. An anchor at the origin is still present and prints "0 0", so the two cases stay
// apart.
std::string Anchor(const OT_ANCHOR& a) {
  return a.xRef.key == kAbsentAnchor ? "-" : std::to_string(a.X()) + " " + std::to_string(a.Y());
}

// Writes one sorted glyph set per position, with ";" between positions. The positions themselves
// keep their order, and an empty list gives an empty string, so a rule with no backtrack and no
// lookahead reads like "S0 C |5 7;9||0:3".
std::string Positions(const OT_COVERAGES& list) {
  std::string s;
  for (size_t i = 0; i < list.size(); ++i) s += (i ? ";" : "") + SortedIds(*list[i]);
  return s;
}

// Our layout in the dump's lines.
std::vector<std::string> Dump(OT_DATA& d, int32_t gsubBase) {
  // Lines are gathered in storage order and sorted at the end, so each branch below only has to
  // match the wording of the script's line for its kind. A subtable that passes none of the casts
  // adds no line.
  std::vector<std::string> out;
  for (int32_t l = 0; l < d.lookups.Count(); ++l) {
    OT_LOOKUP* lookup = d.LookupAt(l);
    // One list holds the lookups of both tables, GPOS first, so the index is split back into the
    // numbering each table has of its own. With gsubBase 4, lookup 3 is "G3" and lookup 6 is "S2".
    const std::string key = l < gsubBase ? "G" + std::to_string(l) : "S" + std::to_string(l - gsubBase);
    for (int32_t s = 0; s < lookup->subtables.Count(); ++s) {
      OT_LOOKUP_SUBTABLE* sub = lookup->SubtableAt(s);
      // coverage and substitutes run in parallel: the glyph at index i of the one is replaced by
      // the glyph at index i of the other.
      if (auto* single = dynamic_cast<OT_LSS_SINGLE*>(sub)) {
        for (int32_t i = 0; i < single->coverage.Count(); ++i)
          out.push_back(key + " S1 " + std::to_string(single->coverage.GlyphAt(i).glyphIndex) + " " +
                        std::to_string(single->substitutes.GlyphAt(i).glyphIndex));
      } else if (auto* multiple = dynamic_cast<OT_LSS_MULTIPLE*>(sub)) {
        // The fixture test demands an " S3 " line and this branch is the only source of one, so an
        // alternate subtable has to pass the cast to OT_LSS_MULTIPLE as well. The second cast then
        // tells the two kinds apart; a separate branch for alternates placed after this one would
        // not be reached.
        const std::string kind = dynamic_cast<OT_LSS_ALTERNATE*>(sub) ? " S3 " : " S2 ";
        for (int32_t i = 0; i < multiple->coverage.Count(); ++i)
          out.push_back(key + kind + std::to_string(multiple->coverage.GlyphAt(i).glyphIndex) + " " +
                        Ids(multiple->SequenceAt(i)));
      } else if (auto* ligature = dynamic_cast<OT_LSS_LIGATURE*>(sub)) {
        // components[i] has to hold the whole sequence with its first glyph, as the script prints
        // the covered glyph followed by the ligature's Component list. The resulting glyph sits at
        // the same index i in ligatureGlyphs.
        for (size_t i = 0; i < ligature->components.size(); ++i)
          out.push_back(key + " S4 " + Ids(*ligature->components[i]) + " " +
                        std::to_string(ligature->ligatureGlyphs.GlyphAt(static_cast<int32_t>(i)).glyphIndex));
      } else if (auto* context = dynamic_cast<OT_LSS_CHAINED_CONTEXT*>(sub)) {
        // Plain context rules come out in this form too: the script prints them as "C" lines with
        // an empty backtrack and lookahead. Rules given by glyphs, by classes or by coverages all
        // end up as one glyph set per position, so the format a font used does not show in the
        // line.
        for (auto& rule : context->rules) {
          std::string records;
          // The lookup index is printed as stored, without taking gsubBase off, while the script
          // prints the index from the GSUB table. The lines agree only as long as a record keeps
          // the table's own numbering and not the position in d.lookups. The records also stay in
          // their stored order, which is the order they are applied in.
          for (const OT_LOOKUPRECORD& r : rule->lookupRecords)
            records += (records.empty() ? "" : " ") + std::to_string(r.sequenceIndex) + ":" + std::to_string(r.lookupIndex);
          // The backtrack is not reversed here. The script prints it in table order, which starts
          // at the glyph nearest the input, so the layout has to hold it in that order for the
          // lines to match.
          out.push_back(key + " C " + Positions(rule->backtrack) + "|" + Positions(rule->input) + "|" +
                        Positions(rule->lookahead) + "|" + records);
        }
      } else if (auto* single = dynamic_cast<OT_LSP_SINGLE*>(sub)) {
        // This branch and the ones after it are the positioning kinds, with the coverage glyph at
        // index i tied to the record at index i.
        for (int32_t i = 0; i < single->coverage.Count(); ++i) {
          // A single stored value serves the whole coverage, which is the subtable's format 1;
          // otherwise there is one value per covered glyph. Three glyphs with one value print
          // three lines with the same numbers, as the script does when it repeats st.Value. With
          // one glyph and one value both readings pick values[0].
          const OT_VALUE& v = single->values.size() == 1 ? single->values[0] : single->values[static_cast<size_t>(i)];
          out.push_back(key + " P1 " + std::to_string(single->coverage.GlyphAt(i).glyphIndex) + " " +
                        std::to_string(v.values[0]) + " " + std::to_string(v.values[1]) + " " +
                        std::to_string(v.values[2]) + " " + std::to_string(v.values[3]));
        }
      } else if (auto* pair = dynamic_cast<OT_LSP_PAIR*>(sub)) {
        // Both sides of a pair are glyph sets. A pair of two glyphs prints as sets of one,
        // "12|40", which is the form the script gives for format 1, and a class pair prints all
        // members, "12 13|40 41". The script leaves out second class 0 and first classes without
        // glyphs, so pairs of that sort kept in the layout would be reported as extra lines.
        for (auto& r : pair->pairs)
          out.push_back(key + " P2 " + SortedIds(*r->first) + "|" + SortedIds(*r->second) + "|" + Value(r->firstValue) +
                        "|" + Value(r->secondValue));
      } else if (auto* cursive = dynamic_cast<OT_LSP_CURSIVE*>(sub)) {
        // A glyph may have only an entry or only an exit; the line is written all the same, with
        // "-" for the absent side, because the script prints one line per covered glyph.
        for (int32_t i = 0; i < cursive->coverage.Count(); ++i)
          out.push_back(key + " P3 " + std::to_string(cursive->coverage.GlyphAt(i).glyphIndex) + " " +
                        Anchor(cursive->anchorPairs[static_cast<size_t>(i)].entry) + " " +
                        Anchor(cursive->anchorPairs[static_cast<size_t>(i)].exit));
      } else if (auto* marks = dynamic_cast<OT_LSP_MARKTOBASE*>(sub)) {
        // Marks and bases are separate line kinds, P4m and P4b, joined by the class number. A mark
        // of class 1 attaches to the base anchor printed with class 1.
        for (int32_t i = 0; i < marks->coverage.Count(); ++i)
          out.push_back(key + " P4m " + std::to_string(marks->coverage.GlyphAt(i).glyphIndex) + " " +
                        std::to_string(marks->marks[static_cast<size_t>(i)].markClass) + " " +
                        Anchor(marks->marks[static_cast<size_t>(i)].anchor));
        // Each base has one anchor slot per mark class, filled or not.
        for (int32_t j = 0; j < marks->baseCoverage.Count(); ++j)
          for (int32_t c = 0; c < marks->classCount; ++c) {
            // baseAnchors is one flat array with a row of classCount anchors per base. With 3
            // classes, base 2 and class 1 is at 2 * 3 + 1 = 7.
            const OT_ANCHOR& a = marks->baseAnchors[static_cast<size_t>(j * marks->classCount + c)];
            // A base without an anchor for a class is left out instead of printed as "-", matching
            // the script's test for None. This differs from the cursive and mark lines above.
            if (a.xRef.key != kAbsentAnchor)
              out.push_back(key + " P4b " + std::to_string(marks->baseCoverage.GlyphAt(j).glyphIndex) + " " +
                            std::to_string(c) + " " + Anchor(a));
          }
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Blank lines are dropped, so the single newline that Python's print gives for an empty list
// yields no lines at all, and the newline at the end of a file adds nothing.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// What a test needs of one font. The tests that write feature files fill in the fields themselves
// and leave expected empty; only Load sets it. Each user declares its LoadedFont before its
// OT_DATA, so the FONT handed to ReadLayoutTable outlives the layout read with it.
struct LoadedFont {
  std::unique_ptr<FONT> font;
  // The position in this list is the glyph index, as the scripts write the names in glyph order.
  std::vector<std::string> names;
  // Raw table bytes. For a table the font lacks the scripts write an empty file, and ReadLayout
  // skips a table whose bytes are empty.
  std::vector<uint8_t> gpos, gsub;
  // The script's lines, already sorted, ready for std::set_difference.
  std::vector<std::string> expected;
};

// Reads the whole file at once. One that cannot be opened gives an empty string, not an error, so
// a missing order file would show up as a font without names.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the dump script and takes in everything it left behind, so nothing in out depends on dir
// afterwards. It returns false, with out untouched, when the script gave no result.
bool Load(const fs::path& path, const fs::path& dir, LoadedFont& out) {
  // The third argument is a prefix, not a file: the script appends the table tag to it, which
  // makes the names table_GPOS and table_GSUB read below.
  const auto dump = lumitest::RunPython(kDumpScript, {path.string(), (dir / "order").string(), (dir / "table_").string()});
  if (!dump) return false;
  out.expected = Lines(*dump);
  // Python prints in table order; this puts the lines in the order Dump returns its own.
  std::sort(out.expected.begin(), out.expected.end());
  out.names = Lines(ReadText(dir / "order"));
  out.font = FontOfNames(out.names);
  out.gpos = lumitest::ReadFileBytes(dir / "table_GPOS");
  out.gsub = lumitest::ReadFileBytes(dir / "table_GSUB");
  return true;
}

// Used by both the lookup comparison and the feature file test. A path that does not exist on the
// machine makes its test skip, so the list may name fonts that are not installed everywhere.
const auto kInstalledFonts = ::testing::Values("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                           "/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf",
                                           "/usr/share/fonts/opentype/freefont/FreeSerif.otf",
                                           "/usr/share/fonts/truetype/noto/NotoNastaliqUrdu-Regular.ttf",
                                           "/usr/share/fonts/truetype/noto/NotoSansSignWriting-Regular.ttf");

// GPOS then GSUB; the index of GSUB's first lookup.
int32_t ReadLayout(LoadedFont& f, OT_DATA& d) {
  // GPOS has to be read before the count below is taken. A font without GPOS leaves the list empty
  // and the count at 0, so GSUB then starts at 0.
  if (!f.gpos.empty()) {
    // An EXPECT and not an ASSERT, because a fatal assertion returns from the function without a
    // value and so does not compile in one that returns an int. A failed read is recorded and the
    // test goes on with what was read.
    EXPECT_EQ(d.ReadLayoutTable(OT_LOOKUP::kPositioning, f.gpos.data(), static_cast<int32_t>(f.gpos.size()), f.font.get()), 0);
  }
  // Reading GSUB appends its lookups to the same list. If GPOS brought 4 lookups, the first lookup
  // of GSUB is number 4 in d, and Dump takes this base off again for its keys.
  const int32_t gsubBase = d.lookups.Count();
  if (!f.gsub.empty()) {
    EXPECT_EQ(d.ReadLayoutTable(OT_LOOKUP::kSubstitution, f.gsub.data(), static_cast<int32_t>(f.gsub.size()), f.font.get()), 0);
  }
  return gsubBase;
}

// The font's lookups read, in the dump's lines, against fontTools' decompile of them.
std::vector<std::string> ExpectReadAsDecompiled(const fs::path& path) {
  lumitest::TempDir dir;
  LoadedFont f;
  if (!Load(path, dir.path(), f)) {
    // A failure and not a skip: callers have already asked for Python with fontTools, so a script
    // that gives no result here points at the font or the script. The empty list returned also
    // fails the caller's own check for lines.
    ADD_FAILURE() << "the dump script failed on " << path;
    return {};
  }
  OT_DATA d;
  const int32_t gsubBase = ReadLayout(f, d);
  const std::vector<std::string> ours = Dump(d, gsubBase);
  std::vector<std::string> missing, extra;
  // The two differences name the side at fault: missing holds what fontTools sees and the reader
  // did not produce, extra the reverse. A value read wrongly appears once in each. Repeated lines
  // are counted, so a rule printed twice by the script and once here leaves one copy in missing.
  std::set_difference(f.expected.begin(), f.expected.end(), ours.begin(), ours.end(), std::back_inserter(missing));
  std::set_difference(ours.begin(), ours.end(), f.expected.begin(), f.expected.end(), std::back_inserter(extra));
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty vector.
  EXPECT_TRUE(missing.empty()) << missing.size() << " lines missing, first: " << missing.front();
  EXPECT_TRUE(extra.empty()) << extra.size() << " lines extra, first: " << extra.front();
  return ours;
}

// A small font made by tests/opentype/data/make_layout_kinds.py with every subtable kind and
// format read: single substitutions by delta (negative) and by list, multiple, alternate,
// ligature, context and chained context in their three formats, class 0 in class rules,
// single and pair positioning in both formats, cursive and mark-to-base anchors, and
// extension lookups of both tables.
TEST(LayoutFixture, EveryKindEqualsFontToolsDecompile) {
  LUMI_REQUIRE_PYTHON("fontTools");
  const std::vector<std::string> ours =
      ExpectReadAsDecompiled(lumitest::SourceDir() / "tests/opentype/data/layout_kinds.ttf");
  // Each kind is in the fixture, so a rebuilt fixture that lost one shows here.
  for (const char* kind : {" S1 ", " S2 ", " S3 ", " S4 ", " C ", " P1 ", " P2 ", " P3 ", " P4m ", " P4b "}) {
    // The spaces around the kind matter. The key at the start of a line can look like a kind, as
    // in "S1 C ..." for the second GSUB lookup, but it has no space before it and so does not
    // count as an " S1 " line.
    EXPECT_TRUE(std::any_of(ours.begin(), ours.end(),
                            [&](const std::string& line) { return line.find(kind) != std::string::npos; }))
        << "no" << kind << "line";
  }
}

// The parameter is the path of a font file.
class LayoutOracle : public ::testing::TestWithParam<const char*> {};

TEST_P(LayoutOracle, LookupsEqualFontToolsDecompile) {
  const fs::path path = GetParam();
  // The existence check comes first, so that a font absent from the machine gives a skip, while a
  // font that is there but cannot be dumped gives a failure.
  if (!fs::exists(path)) GTEST_SKIP() << "font not installed: " << path;
  LUMI_REQUIRE_PYTHON("fontTools");
  // Two empty dumps would compare as equal. Asking for at least one line makes sure that something
  // was compared.
  EXPECT_GT(ExpectReadAsDecompiled(path).size(), 0u);
}

// The same fonts are given to FeatureFileOracle further down; a font meant for one test only gets
// its own instantiation, like the one below.
INSTANTIATE_TEST_SUITE_P(InstalledFonts, LayoutOracle,
                         kInstalledFonts);
// Its class pairs list first glyphs with class 0.
INSTANTIATE_TEST_SUITE_P(ClassZeroListed, LayoutOracle,
                         ::testing::Values("/usr/share/fonts/truetype/noto/NotoSansArmenian-Bold.ttf"));

}  // namespace

namespace {

// A class apart from LayoutOracle although the parameter is the same, because a font instantiated
// for a fixture runs through all of that fixture's tests. This way ClassZeroListed and
// ZeroPairsFirst each reach just the test they are meant for.
class FeatureFileOracle : public ::testing::TestWithParam<const char*> {};

// Only what the writer needs: the glyph order and the two tables; for a font whose tables
// are too large to compile and shape in a few seconds, of a subset, whose path it prints.
const char* const kTablesScript = R"PY(
import sys
from fontTools.ttLib import TTFont
src = sys.argv[1]
font = TTFont(src)
size = sum(len(font.reader[t]) for t in ('GSUB', 'GPOS') if t in font.reader.tables)
if size > 150000:
    # Too large to compile and shape quickly: the first characters and the last (where
    # modifiers tend to sit), with every glyph the rules make of them.
    from fontTools import subset
    options = subset.Options(layout_features=['*'], layout_scripts=['*'], glyph_names=True, notdef_outline=True,
                             name_IDs=['*'], name_languages=['*'], hinting=False, layout_closure=True)
    cutter = subset.Subsetter(options)
    chars = sorted(font.getBestCmap())
    cutter.populate(unicodes=chars[:30] + chars[-20:])
    cutter.subset(font)
    src = sys.argv[4]
    font.save(src)
    font = TTFont(src)
    print(src)
with open(sys.argv[2], 'w') as f:
    f.write('\n'.join(font.getGlyphOrder()) + '\n')
for tag in ('GPOS', 'GSUB'):
    with open(sys.argv[3] + tag, 'wb') as f:
        f.write(font.getTableData(tag) if tag in font else b'')
)PY";

// Glyphs the reading renamed (placeholders such as "null") are spelled back as the font
// has them, the file is compiled into a copy of the font without its own GSUB and GPOS, and
// the copy is held against the font: the substitutions and pair values of every feature
// whose lookups were all read and whose block holds no commented rule, then hb-shape on words
// of each script the font lists, its ligatures and kerned pairs, with only those features on.
const char* const kCompileScript = R"PY(
import copy, os, re, subprocess, sys
from fontTools.ttLib import TTFont
from fontTools.feaLib.builder import addOpenTypeFeatures
from fontTools import unicodedata as ud
src, fea, renamed_path, work = sys.argv[1:5]
font = TTFont(src)
renamed = dict(line.split(' ') for line in open(renamed_path).read().splitlines() if line)
text = open(fea, encoding='latin-1').read()
if renamed:
    text = re.sub(r"[^\s\[\];']+", lambda m: renamed.get(m.group(0), m.group(0)), text)
with open(fea, 'w', encoding='latin-1') as f:
    f.write(text)
for tag in ('GSUB', 'GPOS'):
    if tag in font: del font[tag]
try:
    addOpenTypeFeatures(font, fea, tables=['GSUB', 'GPOS'])
    print('ok')
except Exception as e:
    print('refused: %s' % str(e)[:300])
    sys.exit(0)
orig = TTFont(src)

EXT = {'GSUB': 7, 'GPOS': 9}
READ = {'GSUB': {1, 2, 3, 4, 5, 6}, 'GPOS': {1, 2, 3, 4}}
def subtables(lookup, tbl):
    for st in lookup.SubTable:
        t = lookup.LookupType
        if t == EXT[tbl]:
            t = st.ExtensionLookupType; st = st.ExtSubTable
        yield t, st
def nested(st):
    out = []
    def records(r):
        for a in ('SubstLookupRecord', 'PosLookupRecord'):
            out.extend(x.LookupListIndex for x in (getattr(r, a, None) or []))
    records(st)
    for a in ('SubRuleSet', 'SubClassSet', 'ChainSubRuleSet', 'ChainSubClassSet'):
        for s in getattr(st, a, None) or []:
            for b in ('SubRule', 'SubClassRule', 'ChainSubRule', 'ChainSubClassRule'):
                for r in (getattr(s, b, None) or []) if s is not None else []: records(r)
    return out
def features(f, tbl):
    res = {}
    if tbl in f and f[tbl].table.FeatureList:
        for fr in f[tbl].table.FeatureList.FeatureRecord:
            res.setdefault(fr.FeatureTag, set()).update(fr.Feature.LookupListIndex)
    return res
def reach(f, tbl, indices):
    lookups = f[tbl].table.LookupList.Lookup
    seen, todo = set(), list(indices)
    while todo:
        i = todo.pop()
        if i in seen or i >= len(lookups): continue
        seen.add(i)
        for t, st in subtables(lookups[i], tbl): todo += nested(st)
    return seen

# Blocks of the written file holding a commented rule.
commented, current = set(), None
for line in text.splitlines():
    m = re.match(r'feature (\S+) \{', line)
    if m: current = m.group(1); continue
    if current and line == '} %s;' % current: current = None; continue
    if current and line.startswith('#'): commented.add(current)

def val(v):
    if v is None: return (0, 0, 0, 0)
    return tuple(getattr(v, a, 0) or 0 for a in ('XPlacement', 'YPlacement', 'XAdvance', 'YAdvance'))
kept, left = {'GSUB': set(), 'GPOS': set()}, []
for tbl in ('GSUB', 'GPOS'):
    reached = {}
    for tag, idx in sorted(features(orig, tbl).items()):
        lookups = orig[tbl].table.LookupList.Lookup
        all_ = reach(orig, tbl, idx)
        types = {t for i in all_ for t, st in subtables(lookups[i], tbl)}
        flags = {lookups[i].LookupFlag for i in all_}
        why = None
        if tag == 'aalt': why = 'gathered by the compiler'
        elif not re.match(r'^[A-Za-z0-9]+ *$', tag): why = 'tag the syntax cannot hold'
        elif types - READ[tbl]: why = 'lookup types %s not read' % sorted(types - READ[tbl])
        elif any(f & 0xFF10 for f in flags): why = 'lookup flags without a name'
        elif tag.rstrip() in commented: why = 'commented rules'
        else:
            # Each feature's block writes its own copy of a lookup: a script with both features
            # would apply it twice.
            shared = sorted(t for t, r in reached.items() if r & all_)
            if shared: why = 'lookups shared with %s' % ' '.join(shared)
        if why: left.append('%s %s: %s' % (tbl, tag, why))
        else:
            kept[tbl].add(tag)
            reached[tag] = all_
for l in left: print('left out: ' + l)

def effects(f, tbl, tag):
    found = []
    lookups = f[tbl].table.LookupList.Lookup
    for i in sorted(features(f, tbl).get(tag, ())):
        got = {}
        for t, st in subtables(lookups[i], tbl):
            if tbl == 'GSUB' and t == 1:
                for a, b in st.mapping.items(): got.setdefault(('S1', a), b)
            elif tbl == 'GSUB' and t == 3:
                for a, b in st.alternates.items(): got.setdefault(('S3', a), tuple(b))
            elif tbl == 'GSUB' and t == 4:
                for a, ligs in st.ligatures.items():
                    for l in ligs: got.setdefault(('S4', a) + tuple(l.Component), l.LigGlyph)
            elif tbl == 'GPOS' and t == 1:
                for k, g in enumerate(st.Coverage.glyphs):
                    got.setdefault(('P1', g), val(st.Value if st.Format == 1 else st.Value[k]))
            elif tbl == 'GPOS' and t == 2 and st.Format == 1:
                for k, g in enumerate(st.Coverage.glyphs):
                    for r in st.PairSet[k].PairValueRecord:
                        got.setdefault(('P2', g, r.SecondGlyph), (val(r.Value1), val(r.Value2)))
            elif tbl == 'GPOS' and t == 2 and st.Format == 2:
                cd1, cd2 = st.ClassDef1.classDefs, st.ClassDef2.classDefs
                seconds = {}
                for g, c in cd2.items(): seconds.setdefault(c, []).append(g)
                for g in st.Coverage.glyphs:
                    rec = st.Class1Record[cd1.get(g, 0)]
                    for c2, gs in seconds.items():
                        r = rec.Class2Record[c2]
                        v = (val(r.Value1), val(r.Value2))
                        for s in gs: got.setdefault(('P2', g, s), v)
        found += [(k, v) for k, v in got.items() if k[0] != 'P2' or any(v[0] + v[1])]
    return found
def lines(found):
    return sorted('%s %s' % (' '.join(k), v) for k, v in found)
for tbl in ('GSUB', 'GPOS'):
    for tag in sorted(kept[tbl]):
        # As sets: rules written once per script become a lookup each.
        sa, sb = set(lines(effects(orig, tbl, tag))), set(lines(effects(font, tbl, tag)))
        if sa != sb:
            print('differs: %s %s: %d missing (%s), %d extra (%s)' % (tbl, tag, len(sa - sb), sorted(sa - sb)[:1], len(sb - sa), sorted(sb - sa)[:1]))

# Words of every script the font lists, its ligatures and kerned pairs, shaped in both.
cmap = orig.getBestCmap()
rev = {}
for cp, g in sorted(cmap.items()):
    if cp >= 0x20: rev.setdefault(g, cp)
byScript = {}
for cp in sorted(cmap):
    if cp < 0x20: continue
    for t in ud.ot_tags_from_script(ud.script(chr(cp))): byScript.setdefault(t, []).append(cp)
scripts = set()
for tbl in ('GSUB', 'GPOS'):
    if tbl in orig and orig[tbl].table.ScriptList:
        scripts.update(sr.ScriptTag for sr in orig[tbl].table.ScriptList.ScriptRecord)
words = []
for s in sorted(scripts):
    chars = byScript.get(s, [])
    words += [''.join(map(chr, chars[i:i + 5])) for i in range(0, len(chars), 3)][:40]
extra = []
for tbl in ('GSUB', 'GPOS'):
    for tag in sorted(kept[tbl]):
        for k, v in effects(orig, tbl, tag):
            if k[0] in ('S4', 'P2') and all(n in rev for n in k[1:]):
                extra.append(''.join(chr(rev[n]) for n in k[1:]))
step = max(1, len(extra) // 300)
words += extra[::step]
words = [w for w in words if w]
path = os.path.join(work, 'words.txt')
with open(path, 'w', encoding='utf-8') as f: f.write('\n'.join(words) + '\n')
# The copy drops the other features and the lookups only they reached, or writing its
# tables takes most of the time.
import fontTools.subset
for tbl in ('GSUB', 'GPOS'):
    if tbl in font:
        font[tbl].subset_feature_tags(kept[tbl])
        font[tbl].prune_lookups()
# A script the copy lacks would change how its shaper positions marks, so the copy gets every
# script record of the font, empty where it had none.
from fontTools.ttLib import newTable
from fontTools.ttLib.tables import otTables
for tbl in ('GSUB', 'GPOS'):
    if tbl not in orig or not orig[tbl].table.ScriptList: continue
    if tbl not in font:
        t = getattr(otTables, tbl)()
        t.Version = 0x00010000
        t.ScriptList, t.FeatureList, t.LookupList = otTables.ScriptList(), otTables.FeatureList(), otTables.LookupList()
        t.ScriptList.ScriptRecord, t.FeatureList.FeatureRecord, t.LookupList.Lookup = [], [], []
        font[tbl] = newTable(tbl)
        font[tbl].table = t
    have = {sr.ScriptTag: sr for sr in font[tbl].table.ScriptList.ScriptRecord}
    for sr in orig[tbl].table.ScriptList.ScriptRecord:
        if sr.ScriptTag in have: continue
        r = otTables.ScriptRecord()
        r.ScriptTag, r.Script = sr.ScriptTag, otTables.Script()
        if sr.ScriptTag == 'latn' and 'DFLT' in have:
            # The file writes the first script, latn, without a script line, which the
            # compiler files under DFLT.
            r.Script = copy.deepcopy(have['DFLT'].Script)
            font[tbl].table.ScriptList.ScriptRecord.append(r)
            continue
        r.Script.DefaultLangSys = otTables.DefaultLangSys()
        r.Script.DefaultLangSys.ReqFeatureIndex, r.Script.DefaultLangSys.FeatureIndex = 0xFFFF, []
        r.Script.DefaultLangSys.LookupOrder = None
        r.Script.LangSysRecord = []
        font[tbl].table.ScriptList.ScriptRecord.append(r)
    font[tbl].table.ScriptList.ScriptRecord.sort(key=lambda r: r.ScriptTag)
# Both fonts carry only the compared features. The font's own tables are cut in their bytes
# (each language keeps the indices of those features), as compiling them again is slow.
import struct
from fontTools.ttLib.tables.DefaultTable import DefaultTable
def prune_bytes(data, keep):
    data = bytearray(data)
    u16 = lambda o: struct.unpack_from('>H', data, o)[0]
    scripts, featureList = u16(4), u16(6)
    tags = [bytes(data[featureList + 2 + 6 * i:featureList + 6 + 6 * i]).decode('latin-1') for i in range(u16(featureList))]
    def langsys(o):
        indices = [u16(o + 6 + 2 * k) for k in range(u16(o + 4))]
        kept_ = [i for i in indices if i < len(tags) and tags[i] in keep]
        struct.pack_into('>H', data, o + 4, len(kept_))
        for k, i in enumerate(kept_): struct.pack_into('>H', data, o + 6 + 2 * k, i)
        req = u16(o + 2)
        if req != 0xFFFF and (req >= len(tags) or tags[req] not in keep): struct.pack_into('>H', data, o + 2, 0xFFFF)
    for n in range(u16(scripts)):
        script = scripts + u16(scripts + 2 + 6 * n + 4)
        if u16(script): langsys(script + u16(script))
        for k in range(u16(script + 2)): langsys(script + u16(script + 4 + 6 * k + 4))
    return bytes(data)
ext = os.path.splitext(src)[1]
original, compiled = os.path.join(work, 'original' + ext), os.path.join(work, 'compiled' + ext)
plain = TTFont(src)
for tbl in ('GSUB', 'GPOS'):
    if tbl in plain:
        t = DefaultTable(tbl)
        t.data = prune_bytes(plain.getTableData(tbl), kept[tbl])
        plain[tbl] = t
plain.save(original)
font.save(compiled)
def shape(p):
    return subprocess.run(['hb-shape', '--text-file=' + path, p], capture_output=True, text=True).stdout.splitlines()
a, b = shape(original), shape(compiled)
bad = [(w, x, y) for w, x, y in zip(words, a, b) if x != y]
print('shaped: %d words, %d differ' % (len(words), len(bad) + abs(len(a) - len(b))))
for w, x, y in bad[:3]: print('shape differs: %r\n  font:     %s\n  compiled: %s' % (w, x[:300], y[:300]))
)PY";

// The written feature file compiles with fontTools' feature compiler.
TEST_P(FeatureFileOracle, WrittenFileCompilesToTheFontsLayout) {
  const fs::path path = GetParam();
  if (!fs::exists(path)) GTEST_SKIP() << "font not installed: " << path;
  // The compile script shapes its words by running hb-shape from the PATH. The shell's "command
  // -v" prints nothing when there is no such program, so empty output means it is absent.
  if (lumitest::CommandOutput("command -v hb-shape").empty()) GTEST_SKIP() << "oracle not installed: hb-shape";
  lumitest::TempDir dir;
  // The last argument is where a subset would be saved. It keeps the font's extension, which the
  // compile script later copies onto the two fonts it saves for shaping.
  const auto tables = lumitest::RunPython(
      kTablesScript, {path.string(), (dir / "order").string(), (dir / "table_").string(), (dir / "subset").string() + path.extension().string()});
  if (!tables) GTEST_SKIP() << "oracle not installed: /usr/bin/python3 with fontTools";
  // The script prints a line only when it has cut a subset, and that line is the path of the new
  // font. From here on that font takes the place of the original, since the glyph order and tables
  // were written from it and its glyph indices are not those of the full font.
  const fs::path font = tables->empty() ? path : fs::path(Lines(*tables).front());
  // Filled by hand instead of through Load, as the comparison is made inside the compile script
  // and no dump lines are needed.
  LoadedFont f;
  f.names = Lines(ReadText(dir / "order"));
  f.font = FontOfNames(f.names);
  f.gpos = lumitest::ReadFileBytes(dir / "table_GPOS");
  f.gsub = lumitest::ReadFileBytes(dir / "table_GSUB");
  OT_DATA d;
  // The base it returns is not used, as it serves only for the keys in Dump.
  ReadLayout(f, d);
  // Both feature file tests make these calls in this order, after the tables are read and before
  // the file is written.
  d.NameClasses();
  d.BuildFeatureInfos(1);
  {
    // The block closes the stream, and so flushes the file, before Python opens it. The block for
    // the list of renamed glyphs does the same.
    std::ofstream out(dir / "features.fea", std::ios::binary);
    d.WriteFeatureFile(out, nullptr);
  }
  {
    std::ofstream renamed(dir / "renamed");
    // Writes a line "name in FONT, space, name in the font file" for each glyph whose two names
    // differ, which the compile script loads as a dictionary from the first to the second. When no
    // name differs the file is empty and the script leaves the text as it is. The index is held
    // below both counts, as the two lists come from different places.
    for (int32_t i = 0; i < f.font->GlyphCount() && i < static_cast<int32_t>(f.names.size()); ++i)
      if (f.names[static_cast<size_t>(i)] != f.font->GetGlyph(i)->Name())
        renamed << f.font->GetGlyph(i)->Name() << ' ' << f.names[static_cast<size_t>(i)] << '\n';
  }
  const auto result = lumitest::RunPython(
      kCompileScript, {font.string(), (dir / "features.fea").string(), (dir / "renamed").string(), dir.path().string()});
  ASSERT_TRUE(result.has_value());
  // The script's first output is "ok", or "refused: " with the compiler's message, after which it
  // ends normally. The refusal is therefore seen here and not in has_value(), and printing the
  // whole result shows the reason. Nothing below makes sense without a compiled font, hence the
  // fatal assertion.
  ASSERT_EQ(result->substr(0, 2), "ok") << *result;
  // Says that the counts printed further down are for a subset, with the path it was saved under.
  if (font != path) std::cout << "a subset of the font: " << Lines(*tables).front() << "\n";
  std::string leftOut;
  // The script's report is told apart by the start of each line. rfind with position 0 can match
  // only at the very beginning, so a result of 0 means that the line starts with the text.
  for (const std::string& line : Lines(*result)) {
    // The prefix is 10 characters long, so substr(10) keeps the table, the tag and the reason.
    // Features left out are reported and do not fail the test.
    if (line.rfind("left out: ", 0) == 0) leftOut += line.substr(10) + "; ";
    EXPECT_NE(line.rfind("differs: ", 0), 0u) << line;
    // At most three words that shape differently are printed in full. The total is in the summary
    // line checked below.
    EXPECT_NE(line.rfind("shape differs: ", 0), 0u) << line;
  }
  // The summary is the last line only when no word differs; otherwise the examples follow it and
  // the last line is part of one of them. The next check then fails as well and prints the whole
  // report.
  const std::string shaped = Lines(*result).back();
  EXPECT_EQ(shaped.rfind("shaped: ", 0), 0u) << *result;
  // The comma and space before the 0 keep "10 differ" from passing. The script adds to this number
  // the difference between the two counts of shaped lines, so a font that gave fewer lines than
  // the other is counted too.
  EXPECT_NE(shaped.find(" words, 0 differ"), std::string::npos) << shaped;
  // With an empty word list nothing could differ, so a summary of 0 words counts as a failure.
  EXPECT_EQ(shaped.find("shaped: 0 words"), std::string::npos) << shaped;
  // Puts the reasons in the XML report of the test run, so that a feature which drops out of the
  // comparison can be noticed there as well as in the console text.
  RecordProperty("features_left_out", leftOut);
  std::cout << "features left out: " << leftOut << "\n" << shaped << "\n";
}

INSTANTIATE_TEST_SUITE_P(InstalledFonts, FeatureFileOracle,
                         kInstalledFonts);
// Zero pairs of its kerning take pairs from the subtables after them.
INSTANTIATE_TEST_SUITE_P(ZeroPairsFirst, FeatureFileOracle,
                         ::testing::Values("/usr/share/fonts/truetype/noto/NotoSerifArmenian-Regular.ttf"));

// Every installed font's layout written as a feature file that fontTools' parser takes. The
// fonts are dealt into shards that ctest runs side by side; a shard asks Python twice: for
// the fonts' glyph orders and tables, then to parse the files written.
constexpr int kParseShards = 6;

// The first argument is the output directory, the rest are fonts. Font k of the list gives
// k.order, k.GPOS and k.GSUB, and this number is the only link back to the font, so the test has
// to pass the fonts in the order of its own vector. An empty file stands for a table the font
// lacks.
const char* const kShardTablesScript = R"PY(
import re, sys
from fontTools.ttLib import TTFont
out = sys.argv[1]
for k, path in enumerate(sys.argv[2:]):
    font = TTFont(path, lazy=True)
    with open('%s/%d.order' % (out, k), 'w') as f:
        # fontTools tells glyphs of one name apart by "#1", "#2"...: the font has the name.
        f.write('\n'.join(re.sub('#[0-9]+$', '', n) for n in font.getGlyphOrder()) + '\n')
    for tag in ('GPOS', 'GSUB'):
        with open('%s/%d.%s' % (out, k, tag), 'wb') as f:
            f.write(font.getTableData(tag) if tag in font else b'')
)PY";

// Parses 0.fea, 1.fea and so on and prints a line only for a file the parser refuses: its number,
// a space and the message. Newlines in the message become spaces, because the test reads one
// failure per line. The .names file tells the parser which glyph names exist, so no font has to be
// opened.
const char* const kParseScript = R"PY(
import sys
from fontTools.feaLib.parser import Parser
out = sys.argv[1]
for k in range(int(sys.argv[2])):
    names = open('%s/%d.names' % (out, k)).read().split('\n')
    try:
        Parser('%s/%d.fea' % (out, k), glyphNames=names).parse()
    except Exception as e:
        print('%d %s' % (k, str(e).replace('\n', ' ')[:300]))
)PY";

// Picks the fonts of one shard: the whole list is built and sorted, then every kParseShards-th
// font is taken, starting at the shard's number. With 14 fonts and 6 shards, shard 1 gets numbers
// 1, 7 and 13. Neighbours in the list, often styles of one family, are spread over the shards this
// way.
std::vector<fs::path> ShardFonts(int shard) {
  std::vector<fs::path> all;
  std::error_code error;
  // The error_code forms do not throw. A missing directory gives an empty list, and an error on
  // the way ends the walk with the fonts found so far. The extension test is case-sensitive.
  for (auto e = fs::recursive_directory_iterator("/usr/share/fonts", error); !error && e != fs::end(e);
       e.increment(error))
    if (e->path().extension() == ".ttf" || e->path().extension() == ".otf") all.push_back(e->path());
  // The order in which a directory is walked is not specified, and each shard builds the list for
  // itself. Only a common order makes the shards' shares disjoint and complete.
  std::sort(all.begin(), all.end());
  std::vector<fs::path> mine;
  for (size_t i = static_cast<size_t>(shard); i < all.size(); i += kParseShards) mine.push_back(all[i]);
  return mine;
}

// The parameter is the shard's number, not a font, so one test covers many fonts and its failures
// have to name the font themselves.
class FeatureFileParses : public ::testing::TestWithParam<int> {};

TEST_P(FeatureFileParses, ForEveryInstalledFont) {
  const std::vector<fs::path> fonts = ShardFonts(GetParam());
  // Also reached when there are fewer fonts than shards: with 4 fonts, shards 4 and 5 have none.
  if (fonts.empty()) GTEST_SKIP() << "no fonts installed in /usr/share/fonts";
  LUMI_REQUIRE_PYTHON("fontTools");
  lumitest::TempDir dir;
  // The directory goes first, as the script treats everything after it as fonts.
  std::vector<std::string> args = {dir.path().string()};
  for (const fs::path& f : fonts) args.push_back(f.string());
  // One run serves the whole shard, as starting Python and loading fontTools for each font would
  // cost far more. Without its files the loop below has nothing to read, so the assertion is
  // fatal.
  ASSERT_TRUE(lumitest::RunPython(kShardTablesScript, args).has_value());
  for (size_t k = 0; k < fonts.size(); ++k) {
    // The same number as in the script's file names, which is also the index into fonts.
    const std::string stem = (dir / std::to_string(k)).string();
    LoadedFont f;
    f.names = Lines(ReadText(stem + ".order"));
    f.font = FontOfNames(f.names);
    f.gpos = lumitest::ReadFileBytes(stem + ".GPOS");
    f.gsub = lumitest::ReadFileBytes(stem + ".GSUB");
    // A new layout for each font, since reading appends lookups and those of the previous font
    // would otherwise be written again. It is declared after f and so destroyed before the FONT it
    // was read with.
    OT_DATA d;
    {
      // Adds the font's path to failures recorded inside ReadLayout, whose own messages do not say
      // which font was being read.
      SCOPED_TRACE(fonts[k]);
      ReadLayout(f, d);
    }
    d.NameClasses();
    d.BuildFeatureInfos(1);
    // This stream and the one for the names close at the end of each round, so the files are
    // complete before the parse script starts.
    std::ofstream out(stem + ".fea", std::ios::binary);
    d.WriteFeatureFile(out, nullptr);
    // The names come from the FONT and not from f.names, because the feature file is written with
    // the FONT's names and the two can differ where a glyph was renamed. Given the other list, the
    // parser could meet names it does not know.
    std::ofstream names(stem + ".names");
    for (int32_t g = 0; g < f.font->GlyphCount(); ++g) names << f.font->GetGlyph(g)->Name() << '\n';
  }
  // The count tells the script how many numbered files there are. No output means that the parser
  // took them all.
  const auto refused = lumitest::RunPython(kParseScript, {dir.path().string(), std::to_string(fonts.size())});
  ASSERT_TRUE(refused.has_value());
  // Each refused file is recorded without ending the test, so one run lists them all. A line "3
  // message" is cut at its first space: 3 picks the path from fonts, and the rest is the parser's
  // message.
  for (const std::string& line : Lines(*refused))
    ADD_FAILURE() << fonts[std::stoul(line.substr(0, line.find(' ')))] << ": " << line.substr(line.find(' ') + 1);
}

// Range leaves out its upper end, so the shards are 0 to 5. The count has to be the same
// kParseShards that ShardFonts steps by, or some fonts would fall into no shard or into two.
INSTANTIATE_TEST_SUITE_P(InstalledFonts, FeatureFileParses, ::testing::Range(0, kParseShards));

}  // namespace
