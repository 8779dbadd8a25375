// Installed fonts' GPOS and GSUB read into one layout and compared, lookup by lookup, with what
// fontTools decompiles; then the layout written as a feature file that fontTools' feature
// compiler takes.
#include "ot_test_support.h"
#include "platform/test/support/test_support.h"
#include "opentype/ot_data.h"
#include "opentype/ot_positionings.h"
#include "opentype/ot_substitutions.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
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
                            if any(v1) or any(v2):
                                out.append('%s P2 %d|%d|%s|%s' % (key, gid[cov[i]], gid[r.SecondGlyph], v1, v2))
                elif st.Format == 2:
                    for c1, rec in enumerate(st.Class1Record):
                        first = classes(st.ClassDef1, c1, cov)
                        if not first: continue
                        for c2, r in enumerate(rec.Class2Record):
                            if c2 == 0: continue
                            v1, v2 = val(r.Value1), val(r.Value2)
                            second = classes(st.ClassDef2, c2)
                            if (any(v1) or any(v2)) and second:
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

std::string SortedIds(OT_COVERAGE& c) {
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < c.Count(); ++i) ids.push_back(c.GlyphAt(i).glyphIndex);
  std::sort(ids.begin(), ids.end());
  std::string s;
  for (int32_t id : ids) s += (s.empty() ? "" : " ") + std::to_string(id);
  return s;
}

std::string Ids(OT_COVERAGE& c) {
  std::string s;
  for (int32_t i = 0; i < c.Count(); ++i) s += (i ? " " : "") + std::to_string(c.GlyphAt(i).glyphIndex);
  return s;
}

std::string Value(const OT_VALUE& v) {
  return "(" + std::to_string(v.values[0]) + ", " + std::to_string(v.values[1]) + ", " + std::to_string(v.values[2]) +
         ", " + std::to_string(v.values[3]) + ")";
}

std::string Anchor(const OT_ANCHOR& a) {
  return a.xRef.key == kAbsentAnchor ? "-" : std::to_string(a.X()) + " " + std::to_string(a.Y());
}

std::string Positions(const OT_COVERAGES& list) {
  std::string s;
  for (size_t i = 0; i < list.size(); ++i) s += (i ? ";" : "") + SortedIds(*list[i]);
  return s;
}

// Our layout in the dump's lines.
std::vector<std::string> Dump(OT_DATA& d, int32_t gsubBase) {
  std::vector<std::string> out;
  for (int32_t l = 0; l < d.lookups.Count(); ++l) {
    OT_LOOKUP* lookup = d.LookupAt(l);
    const std::string key = l < gsubBase ? "G" + std::to_string(l) : "S" + std::to_string(l - gsubBase);
    for (int32_t s = 0; s < lookup->subtables.Count(); ++s) {
      OT_LOOKUP_SUBTABLE* sub = lookup->SubtableAt(s);
      if (auto* single = dynamic_cast<OT_LSS_SINGLE*>(sub)) {
        for (int32_t i = 0; i < single->coverage.Count(); ++i)
          out.push_back(key + " S1 " + std::to_string(single->coverage.GlyphAt(i).glyphIndex) + " " +
                        std::to_string(single->substitutes.GlyphAt(i).glyphIndex));
      } else if (auto* multiple = dynamic_cast<OT_LSS_MULTIPLE*>(sub)) {
        const std::string kind = dynamic_cast<OT_LSS_ALTERNATE*>(sub) ? " S3 " : " S2 ";
        for (int32_t i = 0; i < multiple->coverage.Count(); ++i)
          out.push_back(key + kind + std::to_string(multiple->coverage.GlyphAt(i).glyphIndex) + " " +
                        Ids(multiple->SequenceAt(i)));
      } else if (auto* ligature = dynamic_cast<OT_LSS_LIGATURE*>(sub)) {
        for (size_t i = 0; i < ligature->components.size(); ++i)
          out.push_back(key + " S4 " + Ids(*ligature->components[i]) + " " +
                        std::to_string(ligature->ligatureGlyphs.GlyphAt(static_cast<int32_t>(i)).glyphIndex));
      } else if (auto* context = dynamic_cast<OT_LSS_CHAINED_CONTEXT*>(sub)) {
        for (auto& rule : context->rules) {
          std::string records;
          for (const OT_LOOKUPRECORD& r : rule->lookupRecords)
            records += (records.empty() ? "" : " ") + std::to_string(r.sequenceIndex) + ":" + std::to_string(r.lookupIndex);
          out.push_back(key + " C " + Positions(rule->backtrack) + "|" + Positions(rule->input) + "|" +
                        Positions(rule->lookahead) + "|" + records);
        }
      } else if (auto* single = dynamic_cast<OT_LSP_SINGLE*>(sub)) {
        for (int32_t i = 0; i < single->coverage.Count(); ++i) {
          const OT_VALUE& v = single->values.size() == 1 ? single->values[0] : single->values[static_cast<size_t>(i)];
          out.push_back(key + " P1 " + std::to_string(single->coverage.GlyphAt(i).glyphIndex) + " " +
                        std::to_string(v.values[0]) + " " + std::to_string(v.values[1]) + " " +
                        std::to_string(v.values[2]) + " " + std::to_string(v.values[3]));
        }
      } else if (auto* pair = dynamic_cast<OT_LSP_PAIR*>(sub)) {
        for (auto& r : pair->pairs)
          out.push_back(key + " P2 " + SortedIds(r->first) + "|" + SortedIds(r->second) + "|" + Value(r->firstValue) +
                        "|" + Value(r->secondValue));
      } else if (auto* cursive = dynamic_cast<OT_LSP_CURSIVE*>(sub)) {
        for (int32_t i = 0; i < cursive->coverage.Count(); ++i)
          out.push_back(key + " P3 " + std::to_string(cursive->coverage.GlyphAt(i).glyphIndex) + " " +
                        Anchor(cursive->anchorPairs[static_cast<size_t>(i)].entry) + " " +
                        Anchor(cursive->anchorPairs[static_cast<size_t>(i)].exit));
      } else if (auto* marks = dynamic_cast<OT_LSP_MARKTOBASE*>(sub)) {
        for (int32_t i = 0; i < marks->coverage.Count(); ++i)
          out.push_back(key + " P4m " + std::to_string(marks->coverage.GlyphAt(i).glyphIndex) + " " +
                        std::to_string(marks->marks[static_cast<size_t>(i)].markClass) + " " +
                        Anchor(marks->marks[static_cast<size_t>(i)].anchor));
        for (int32_t j = 0; j < marks->baseCoverage.Count(); ++j)
          for (int32_t c = 0; c < marks->classCount; ++c) {
            const OT_ANCHOR& a = marks->baseAnchors[static_cast<size_t>(j * marks->classCount + c)];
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

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

struct LoadedFont {
  std::unique_ptr<FONT> font;
  std::vector<std::string> names;
  std::vector<uint8_t> gpos, gsub;
  std::vector<std::string> expected;
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One empty glyph per name, as nothing reads a font's glyph names yet.
std::unique_ptr<FONT> FontOfNames(const std::vector<std::string>& names) {
  auto font = std::make_unique<FONT>(0);
  for (const std::string& name : names) {
    auto* g = new GLYPH(1);
    g->SetName(name.c_str(), false);
    font->AppendGlyph(g);
  }
  return font;
}

bool Load(const fs::path& path, const fs::path& dir, LoadedFont& out) {
  const auto dump = lumitest::RunPython(kDumpScript, {path.string(), (dir / "order").string(), (dir / "table_").string()});
  if (!dump) return false;
  out.expected = Lines(*dump);
  std::sort(out.expected.begin(), out.expected.end());
  out.names = Lines(ReadText(dir / "order"));
  out.font = FontOfNames(out.names);
  out.gpos = lumitest::ReadFileBytes(dir / "table_GPOS");
  out.gsub = lumitest::ReadFileBytes(dir / "table_GSUB");
  return true;
}

const auto kInstalledFonts = ::testing::Values("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                           "/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf",
                                           "/usr/share/fonts/opentype/freefont/FreeSerif.otf",
                                           "/usr/share/fonts/truetype/noto/NotoNastaliqUrdu-Regular.ttf",
                                           "/usr/share/fonts/truetype/noto/NotoSansSignWriting-Regular.ttf");

// GPOS then GSUB; the index of GSUB's first lookup.
int32_t ReadLayout(LoadedFont& f, OT_DATA& d) {
  if (!f.gpos.empty()) {
    EXPECT_EQ(d.ReadLayoutTable(OT_LOOKUP::kPositioning, f.gpos.data(), static_cast<int32_t>(f.gpos.size()), f.font.get()), 0);
  }
  const int32_t gsubBase = d.lookups.Count();
  if (!f.gsub.empty()) {
    EXPECT_EQ(d.ReadLayoutTable(OT_LOOKUP::kSubstitution, f.gsub.data(), static_cast<int32_t>(f.gsub.size()), f.font.get()), 0);
  }
  return gsubBase;
}

class LayoutOracle : public ::testing::TestWithParam<const char*> {};

TEST_P(LayoutOracle, LookupsEqualFontToolsDecompile) {
  const fs::path path = GetParam();
  if (!fs::exists(path)) GTEST_SKIP() << "font not installed: " << path;
  LUMI_REQUIRE_PYTHON("fontTools");
  lumitest::TempDir dir;
  LoadedFont f;
  ASSERT_TRUE(Load(path, dir.path(), f));
  OT_DATA d;
  const int32_t gsubBase = ReadLayout(f, d);
  const std::vector<std::string> ours = Dump(d, gsubBase);
  std::vector<std::string> missing, extra;
  std::set_difference(f.expected.begin(), f.expected.end(), ours.begin(), ours.end(), std::back_inserter(missing));
  std::set_difference(ours.begin(), ours.end(), f.expected.begin(), f.expected.end(), std::back_inserter(extra));
  EXPECT_TRUE(missing.empty()) << missing.size() << " lines missing, first: " << missing.front();
  EXPECT_TRUE(extra.empty()) << extra.size() << " lines extra, first: " << extra.front();
  EXPECT_GT(ours.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(InstalledFonts, LayoutOracle,
                         kInstalledFonts);

}  // namespace

namespace {

class FeatureFileOracle : public ::testing::TestWithParam<const char*> {};

// Only what the writer needs: the glyph order and the two tables.
const char* const kTablesScript = R"PY(
import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
with open(sys.argv[2], 'w') as f:
    f.write('\n'.join(font.getGlyphOrder()) + '\n')
for tag in ('GPOS', 'GSUB'):
    with open(sys.argv[3] + tag, 'wb') as f:
        f.write(font.getTableData(tag) if tag in font else b'')
)PY";

// Glyphs the reading renamed (placeholders such as "null") are spelled back as the font
// has them, then the file is compiled into a copy of the font without its own GSUB and GPOS.
const char* const kCompileScript = R"PY(
import re, sys
from fontTools.ttLib import TTFont
from fontTools.feaLib.builder import addOpenTypeFeatures
font = TTFont(sys.argv[1])
renamed = dict(line.split(' ') for line in open(sys.argv[3]).read().splitlines() if line)
text = open(sys.argv[2], encoding='latin-1').read()
if renamed:
    text = re.sub(r"[^\s\[\];']+", lambda m: renamed.get(m.group(0), m.group(0)), text)
with open(sys.argv[2], 'w', encoding='latin-1') as f:
    f.write(text)
for tag in ('GSUB', 'GPOS'):
    if tag in font: del font[tag]
try:
    addOpenTypeFeatures(font, sys.argv[2], tables=['GSUB', 'GPOS'])
    print('ok')
except Exception as e:
    print('refused: %s' % str(e)[:300])
)PY";

// The written feature file compiles with fontTools' feature compiler.
TEST_P(FeatureFileOracle, WrittenFileCompiles) {
  const fs::path path = GetParam();
  if (!fs::exists(path)) GTEST_SKIP() << "font not installed: " << path;
  lumitest::TempDir dir;
  const auto tables = lumitest::RunPython(kTablesScript, {path.string(), (dir / "order").string(), (dir / "table_").string()});
  if (!tables) GTEST_SKIP() << "oracle not installed: /usr/bin/python3 with fontTools";
  LoadedFont f;
  f.names = Lines(ReadText(dir / "order"));
  f.font = FontOfNames(f.names);
  f.gpos = lumitest::ReadFileBytes(dir / "table_GPOS");
  f.gsub = lumitest::ReadFileBytes(dir / "table_GSUB");
  OT_DATA d;
  ReadLayout(f, d);
  d.NameClasses();
  d.BuildFeatureInfos(1);
  {
    std::ofstream out(dir / "features.fea", std::ios::binary);
    d.WriteFeatureFile(out, nullptr);
  }
  {
    std::ofstream renamed(dir / "renamed");
    for (int32_t i = 0; i < f.font->GlyphCount() && i < static_cast<int32_t>(f.names.size()); ++i)
      if (f.names[static_cast<size_t>(i)] != f.font->GetGlyph(i)->Name())
        renamed << f.font->GetGlyph(i)->Name() << ' ' << f.names[static_cast<size_t>(i)] << '\n';
  }
  const auto result =
      lumitest::RunPython(kCompileScript, {path.string(), (dir / "features.fea").string(), (dir / "renamed").string()});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->substr(0, 2), "ok") << *result;
}

INSTANTIATE_TEST_SUITE_P(InstalledFonts, FeatureFileOracle,
                         kInstalledFonts);

}  // namespace
