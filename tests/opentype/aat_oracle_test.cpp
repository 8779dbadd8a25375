// The 'kern' tables of installed fonts answer every pair as fontTools reads it, summed over
// the subtables; a compiled noncontextual lookup and a built 'mort' table are what fontTools
// compiles and reads back; fonts holding only 'kern' or 'morx' tables shape with hb-shape as
// copies holding the GPOS or GSUB feaLib compiles from our texts of them.
#include "ot_test_support.h"
#include "platform/test/support/test_support.h"

#include "opentype/aat_kern.h"
#include "opentype/aat_morph.h"
#include "opentype/ot_data.h"
#include "opentype/ot_kern_feature.h"
#include "opentype/ot_substitutions.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kKernPairs = R"PY(
import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
with open(sys.argv[2], 'wb') as f:
    f.write(font.getTableData('kern'))
total = {}
count = 0
for st in font['kern'].kernTables:
    if getattr(st, 'format', None) != 0 or not (st.coverage & 1):
        continue
    for (l, r), v in st.kernTable.items():
        key = (font.getGlyphID(l), font.getGlyphID(r))
        total[key] = total.get(key, 0) + v
        count += 1
print(count)
for (l, r), v in sorted(total.items()):
    print(l, r, v)
)PY";

class AatKernFonts : public testing::TestWithParam<const char*> {};

TEST_P(AatKernFonts, AnswerEveryPairAsFontToolsReadsIt) {
  LUMI_REQUIRE_PYTHON("fontTools");
  {
    const std::string path = GetParam();
    if (!fs::exists(path)) GTEST_SKIP() << "font not installed: " << path;
    lumitest::TempDir dir;
    const auto out = lumitest::RunPython(kKernPairs, {path, (dir / "kern").string()});
    ASSERT_TRUE(out.has_value());
    const auto rows = lumitest::NumberRows(*out);
    ASSERT_GT(rows.size(), 100u);
    std::vector<uint8_t> table = lumitest::ReadFileBytes(dir / "kern");
    AATKerningReader reader;
    reader.buffer.Init(table.data(), static_cast<int32_t>(table.size()));
    OT_DATA data;
    int32_t converted;
    ASSERT_EQ(ottest::ThrownCode([&] { reader.ConvertKern(nullptr, &data, 0, &converted); }), 0);
    size_t kept = 0;
    for (int32_t i = 0; i < reader.TableCount(); ++i)
      if (auto* f0 = dynamic_cast<const CAATKerningTableFmt0*>(reader.TableAt(i))) kept += f0->pairs.size();
    EXPECT_EQ(kept, static_cast<size_t>(rows[0][0]));
    int32_t wrong = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
      const auto l = static_cast<int32_t>(rows[i][0]), r = static_cast<int32_t>(rows[i][1]);
      if (reader.GetKerning(l, r, 0) != static_cast<int32_t>(rows[i][2]) && ++wrong < 5)
        ADD_FAILURE() << l << " " << r << ": " << reader.GetKerning(l, r, 0) << " against " << rows[i][2];
    }
    EXPECT_EQ(wrong, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Installed, AatKernFonts,
                         testing::Values("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                         "/usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf",
                                         "/usr/share/fonts/opentype/freefont/FreeSerif.otf"));

const char* const kLookup = R"PY(
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import otTables, otConverters
from fontTools.ttLib.tables.otBase import OTTableWriter
font = TTFont()
font.setGlyphOrder(['g%d' % i for i in range(4000)])
conv = otConverters.AATLookup('Lookup', None, None, otConverters.GlyphID)
w = OTTableWriter()
conv.write(w, font, {}, {'g900': 'g7', 'g6': 'g7', 'g3000': 'g2'})
print(w.getAllData().hex())
)PY";

const char* const kMort = R"PY(
import sys
from fontTools.ttLib import TTFont, newTable
font = TTFont()
font.setGlyphOrder(['g%d' % i for i in range(12)])
t = newTable('mort')
t.decompile(open(sys.argv[1], 'rb').read(), font)
sub = t.table.MorphChain[0].MorphSubtable[0]
print(sub.CoverageFlags if hasattr(sub, 'CoverageFlags') else '', sub.MorphType)
for k, v in sorted(sub.SubStruct.Substitution.items(), key=lambda kv: font.getGlyphID(kv[0])):
    print(k, v)
)PY";

TEST(AatMorphOracle, CompiledLookupAndBuiltMortTable) {
  LUMI_REQUIRE_PYTHON("fontTools");
  CMORX_CHAIN_SUBTABLE subtable(nullptr);
  subtable.SetCoverage(4);
  subtable.AddPair(900, 7);
  subtable.AddPair(6, 7);
  subtable.AddPair(3000, 2);
  std::ostringstream hex;
  for (uint8_t b : subtable.CompileLookup()) hex << "0123456789abcdef"[b >> 4] << "0123456789abcdef"[b & 15];
  const auto compiled = lumitest::RunPython(kLookup);
  ASSERT_TRUE(compiled.has_value());
  EXPECT_EQ(hex.str() + "\n", *compiled);
  EXPECT_EQ(hex.str().size(), 56u);

  auto font = ottest::NumberedGlyphs(12);
  OT_DATA data;
  auto* single = new OT_LSS_SINGLE();
  for (auto [from, to] : std::vector<std::pair<int32_t, int32_t>>{{9, 10}, {3, 4}}) {
    OT_GLYPH a, b;
    a.FromFont(font.get(), from);
    b.FromFont(font.get(), to);
    single->coverage.Append(a);
    single->substitutes.Append(b);
  }
  auto* lookup = new OT_LOOKUP();
  lookup->lookupType = 1;
  lookup->AddSubtable(single);
  const int32_t index = data.AddLookup(lookup);
  auto* feature = new OT_FEATURE(OT_TAG("MORT"));
  feature->lookups.Append(&index, 1);
  data.AddFeature(feature);
  int32_t size = 0;
  uint8_t* table = data.BuildMortTable(&size);
  ASSERT_EQ(size, 88);
  lumitest::TempDir dir;
  lumitest::WriteFileBytes(dir / "mort", std::vector<uint8_t>(table, table + size));
  std::free(table);
  const auto read = lumitest::RunPython(kMort, {(dir / "mort").string()});
  ASSERT_TRUE(read.has_value());
  EXPECT_NE(read->find("g3 g4\ng9 g10\n"), std::string::npos) << *read;
}

// A font of glyphs g0 .. g(n-1) whose GPOS feaLib compiles from a feature file; prints the
// kerning of every glyph pair that has one as "left right value".
const char* const kFeaKern = R"PY(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.feaLib.builder import addOpenTypeFeatures
n = int(sys.argv[1])
order = ['g%d' % i for i in range(n)]
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(order)
fb.setupCharacterMap({})
from fontTools.pens.ttGlyphPen import TTGlyphPen
fb.setupGlyf({g: TTGlyphPen(None).glyph() for g in order})
fb.setupHorizontalMetrics({g: (500, 0) for g in order})
fb.setupHorizontalHeader()
fb.setupPost()
gid = {g: i for i, g in enumerate(order)}
for path in sys.argv[2:]:
    font = fb.font
    if 'GPOS' in font: del font['GPOS']
    addOpenTypeFeatures(font, path, tables=['GPOS'])
    kern = {}
    for lookup in font['GPOS'].table.LookupList.Lookup:
        for st in lookup.SubTable:
            cov = st.Coverage.glyphs
            if st.Format == 1:
                for i, ps in enumerate(st.PairSet):
                    for r in ps.PairValueRecord:
                        kern.setdefault((gid[cov[i]], gid[r.SecondGlyph]), r.Value1.XAdvance or 0)
            else:
                c1 = st.ClassDef1.classDefs; c2 = st.ClassDef2.classDefs
                for a in cov:
                    for b in order:
                        rec = st.Class1Record[c1.get(a, 0)].Class2Record[c2.get(b, 0)]
                        v = rec.Value1.XAdvance if rec.Value1 is not None else 0
                        if v: kern.setdefault((gid[a], gid[b]), v)
    for (a, b), v in sorted(kern.items()):
        print(a, b, v)
    print('--')
)PY";

// Every (left, right) the reader answers, against what feaLib compiled of each text.
void ExpectSameKerning(const std::vector<const AATKerningReader*>& readers, int32_t glyphs,
                       const std::vector<std::string>& texts) {
  lumitest::TempDir dir;
  std::vector<std::string> args = {std::to_string(glyphs)};
  for (size_t i = 0; i < texts.size(); ++i) {
    args.push_back((dir / ("kern" + std::to_string(i) + ".fea")).string());
    std::ofstream(args.back()) << texts[i];
  }
  const auto out = lumitest::RunPython(kFeaKern, args);
  ASSERT_TRUE(out.has_value());
  std::istringstream lines(*out);
  for (size_t i = 0; i < texts.size(); ++i) {
    std::string block, line;
    while (std::getline(lines, line) && line != "--") block += line + "\n";
    std::map<std::pair<int32_t, int32_t>, int32_t> compiled;
    for (const auto& row : lumitest::NumberRows(block))
      compiled[{static_cast<int32_t>(row[0]), static_cast<int32_t>(row[1])}] = static_cast<int32_t>(row[2]);
    const AATKerningReader& reader = *readers[i];
    const std::string& features = texts[i];
    for (int32_t l = 0; l < glyphs; ++l)
    for (int32_t r = 0; r < glyphs; ++r) {
      const auto it = compiled.find({l, r});
        EXPECT_EQ(it == compiled.end() ? 0 : it->second, reader.GetKerning(l, r, 0)) << l << " " << r << "\n" << features;
      }
  }
}

std::vector<uint8_t> KernTableOf(const std::vector<uint8_t>& subtableWithHeader) {
  std::vector<uint8_t> t = {0, 0, 0, 1};
  t.insert(t.end(), subtableWithHeader.begin(), subtableWithHeader.end());
  return t;
}

// A 'kern' table converted to pair lookups, and the same kerning stored on the glyphs; the
// feature-file text of each, with the reader that answers the table.
struct KernTexts {
  std::unique_ptr<AATKerningReader> reader = std::make_unique<AATKerningReader>();
  std::string lookups, kernFeature;
};

KernTexts ConvertAndWrite(const std::vector<uint8_t>& table, int32_t glyphs) {
  KernTexts out;
  auto font = ottest::NumberedGlyphs(glyphs);
  font->info.unitsPerEm = font->ttInfo.unitsPerEm = 1000;
  AATKerningReader& reader = *out.reader;
  reader.buffer.Init(table.data(), static_cast<int32_t>(table.size()));
  OT_DATA data;
  int32_t converted = 0;
  EXPECT_EQ(ottest::ThrownCode([&] { reader.ConvertKern(font.get(), &data, 0, &converted); }), 0);
  EXPECT_EQ(converted, 1);
  // Small classes are written as glyph lists unless named: name them all, as kerning
  // classes of the font need to be.
  for (int32_t c = 0; c < data.classes.Count(); ++c) data.ClassAt(c)->useCount = 1;
  data.NameClasses();
  data.BuildFeatureInfos(1);
  std::ostringstream text;
  data.WriteFeatureFile(text, nullptr);
  out.lookups = text.str();

  OT_ApplyKernFeature(font.get(), &data, &reader, nullptr);
  for (int32_t c = 0; c < data.classes.Count(); ++c)
    if (const OT_CLASSRECORD* r = data.ClassAt(c); r->useCount > 0 && font->FindClassByName(r->name) < 0)
      if (char* classText = r->ClassText()) font->classes.Append(&classText, 1);
  StoreKernClassFlags(font.get(), &data, 1);
  std::ostringstream kern;
  WriteKernFeature(font.get(), kern);
  std::string classes;
  for (int32_t c = 0; c < font->classes.Count(); ++c) {
    const std::string t = font->classes.Data()[c];
    const size_t colon = t.find(':');
    std::string members = t.substr(colon + 1);
    for (char& ch : members)
      if (ch == '\'') ch = ' ';
    classes += "@" + t.substr(0, colon) + " = [" + members + "];\n";
  }
  out.kernFeature = classes + kern.str();
  return out;
}

TEST(AatKernOracle, ConvertedLookupsAndFeatureTextCompileToTheSamePairs) {
  LUMI_REQUIRE_PYTHON("fontTools");
  // Format 2: glyphs 1, 2 and 3 in rows 0 and 1, 4, 5 and 6 in columns 0 and 1.
  const std::vector<uint8_t> f2 = ottest::Words({0, 42, 0x0201, 4, 14, 24, 34, 1, 3, 34, 34, 38, 4, 3, 0, 0, 2, -51, 0, 20, 30});
  // Format 3: glyphs 1, 2 against 4, 5 kern -40; class 0 against class 0 kerns 25.
  std::vector<uint8_t> f3 = ottest::Words({0, 6 + 30, 0x0301, 7});
  for (int32_t b : {3, 2, 2, 0}) f3.push_back(static_cast<uint8_t>(b));
  for (int32_t b : {0, 0, 0xFF, 0xD8, 0, 25}) f3.push_back(static_cast<uint8_t>(b));
  for (int32_t b : {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 2, 0, 0, 1}) f3.push_back(static_cast<uint8_t>(b));
  std::vector<KernTexts> converted;
  std::vector<const AATKerningReader*> asked;
  std::vector<std::string> texts;
  for (const auto& table : {KernTableOf(f2), KernTableOf(f3)}) {
    converted.push_back(ConvertAndWrite(table, 7));
    for (const std::string* text : {&converted.back().lookups, &converted.back().kernFeature}) {
      texts.push_back(*text);
      asked.push_back(converted.back().reader.get());
    }
  }
  ExpectSameKerning(asked, 7, texts);
}

// Fonts of glyphs g0 .. g6 (g1 .. g6 on "A" .. "F", advance 500): for every argument ending in
// ".kern" a font holding only that 'kern' table, for every feature file one holding only the
// GPOS feaLib compiled from it; each is saved as the argument's path + ".ttf".
const char* const kShapingFonts = R"PY(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables.DefaultTable import DefaultTable
from fontTools.feaLib.builder import addOpenTypeFeatures
order = ['g%d' % i for i in range(7)]
for path in sys.argv[1:]:
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x40 + i: order[i] for i in range(1, 7)})
    fb.setupGlyf({g: TTGlyphPen(None).glyph() for g in order})
    fb.setupHorizontalMetrics({g: (500, 0) for g in order})
    fb.setupHorizontalHeader()
    fb.setupOS2()
    fb.setupPost()
    if path.endswith('.kern'):
        kern = DefaultTable('kern')
        kern.data = open(path, 'rb').read()
        fb.font['kern'] = kern
    else:
        addOpenTypeFeatures(fb.font, path, tables=['GPOS'])
    fb.font.save(path + '.ttf')
print('ok')
)PY";

// Pen positions, one line of hb-shape's output a row: where each glyph is drawn.
std::vector<std::vector<int32_t>> PenPositions(const std::string& shaped) {
  std::vector<std::vector<int32_t>> rows;
  std::istringstream lines(shaped);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() < 2 || line.front() != '[') continue;
    std::vector<int32_t> row;
    int32_t pen = 0;
    std::istringstream glyphs(line.substr(1, line.size() - 2));
    for (std::string g; std::getline(glyphs, g, '|');) {
      const size_t at = g.find('@'), plus = g.find('+');
      const int32_t dx = at == std::string::npos ? 0 : std::stoi(g.substr(at + 1));
      row.push_back(pen + dx);
      pen += plus == std::string::npos ? 0 : std::stoi(g.substr(plus + 1));
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<uint8_t> KernTableV1(const std::vector<uint8_t>& subtableWithHeader) {
  std::vector<uint8_t> t = ottest::Words({1, 0, 0, 1});
  t.insert(t.end(), subtableWithHeader.begin(), subtableWithHeader.end());
  return t;
}

// HarfBuzz applies a font's 'kern' table itself; the GPOS copies compiled from our texts must
// put every glyph where it does. HarfBuzz splits a pair's value between its two glyphs, so pen
// positions are compared, not advances.
TEST(AatKernOracle, ShapedLikeTheKernTable) {
  LUMI_REQUIRE_PYTHON("fontTools");
  if (lumitest::CommandOutput("command -v hb-shape").empty()) GTEST_SKIP() << "oracle not installed: hb-shape";
  // Format 2, glyphs 1 .. 3 in rows 0 and 1 against 4 and 5 in columns 0 and 1; 6 and the
  // left glyphs stand in a column of zeros, so no glyph falls outside the columns.
  const std::vector<uint8_t> f2v0 = ottest::Words({0, 52, 0x0201, 6, 14, 24, 40, 1, 3, 40, 40, 46,
                                                   1, 6, 4, 4, 4, 0, 2, 4, -51, 17, 0, 20, 30, 0});
  // The same in a version 1.0 table, whose longer header moves every offset by 2.
  const std::vector<uint8_t> f2v1 = ottest::Words({0, 54, 0x0002, 0, 6, 16, 26, 42, 1, 3, 42, 42, 48,
                                                   1, 6, 4, 4, 4, 0, 2, 4, -51, 17, 0, 20, 30, 0});
  // Format 3: glyphs 1, 2 against 4, 5 kern -41; class 0 against class 0 kerns 25.
  std::vector<uint8_t> f3v1 = ottest::Words({0, 8 + 30, 0x0003, 0, 7});
  for (int32_t b : {3, 2, 2, 0}) f3v1.push_back(static_cast<uint8_t>(b));
  for (int32_t b : {0, 0, 0xFF, 0xD7, 0, 25}) f3v1.push_back(static_cast<uint8_t>(b));
  for (int32_t b : {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 2, 0, 0, 1}) f3v1.push_back(static_cast<uint8_t>(b));
  struct Case {
    const char* name;
    std::vector<uint8_t> table;
    int32_t ad, ce;  // the kerning of A D and of C E
  };
  const std::vector<Case> cases = {{"format 2, version 0", KernTableOf(f2v0), -51, 30},
                                   {"format 2, version 1.0", KernTableV1(f2v1), -51, 30},
                                   {"format 3, version 1.0", KernTableV1(f3v1), -41, 0}};

  lumitest::TempDir dir;
  std::vector<std::string> paths;
  std::vector<KernTexts> converted;
  for (size_t i = 0; i < cases.size(); ++i) {
    converted.push_back(ConvertAndWrite(cases[i].table, 7));
    const std::string base = (dir / ("case" + std::to_string(i))).string();
    lumitest::WriteFileBytes(base + ".kern", cases[i].table);
    std::ofstream(base + ".lookups.fea") << converted.back().lookups;
    std::ofstream(base + ".feature.fea") << converted.back().kernFeature;
    for (const char* end : {".kern", ".lookups.fea", ".feature.fea"}) paths.push_back(base + end);
  }
  ASSERT_TRUE(lumitest::RunPython(kShapingFonts, paths).has_value());

  // Every ordered pair, then runs where each glyph is kerned on both sides.
  std::string text;
  for (char l = 'A'; l <= 'F'; ++l)
    for (char r = 'A'; r <= 'F'; ++r) text += std::string{l, r} + "\n";
  text += "ADBECFAAFDCE\nCEBDAFFEDCBA\n";
  const fs::path textFile = dir / "text";
  std::ofstream(textFile) << text;
  const auto shape = [&](const std::string& font) {
    return PenPositions(lumitest::CommandOutput("hb-shape --no-glyph-names --no-clusters --text-file='" +
                                                textFile.string() + "' '" + font + "' 2>&1"));
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const std::string base = (dir / ("case" + std::to_string(i))).string();
    const auto original = shape(base + ".kern.ttf");
    ASSERT_EQ(original.size(), 38u);
    EXPECT_EQ(original[0 * 6 + 3][1], 500 + cases[i].ad);
    EXPECT_EQ(original[2 * 6 + 4][1], 500 + cases[i].ce);
    // HarfBuzz did kern: the pairs' pen positions are the reader's values.
    for (int32_t l = 1; l <= 6; ++l)
      for (int32_t r = 1; r <= 6; ++r)
        EXPECT_EQ(original[(l - 1) * 6 + (r - 1)], (std::vector<int32_t>{0, 500 + converted[i].reader->GetKerning(l, r, 0)}))
            << "g" << l << " g" << r;
    EXPECT_EQ(shape(base + ".lookups.fea.ttf"), original) << converted[i].lookups;
    EXPECT_EQ(shape(base + ".feature.fea.ttf"), original) << converted[i].kernFeature;
  }
}

// A 'morx' chain as fontTools writes it in TTX: a noncontextual small-capital subtable (off by
// default) and a ligature machine giving fi and fl, on by default.
const char* const kMorxTtx = R"XML(<ttFont>
<morx>
  <Version value="2"/>
  <Reserved value="0"/>
  <MorphChain index="0">
    <DefaultFlags value="0x00000001"/>
    <MorphFeature index="0"><FeatureType value="1"/><FeatureSetting value="2"/><EnableFlags value="0x00000001"/><DisableFlags value="0xFFFFFFFE"/></MorphFeature>
    <MorphFeature index="1"><FeatureType value="3"/><FeatureSetting value="4"/><EnableFlags value="0x00000002"/><DisableFlags value="0xFFFFFFFD"/></MorphFeature>
    <MorphSubtable index="0">
      <TextDirection value="Horizontal"/>
      <ProcessingOrder value="LayoutOrder"/>
      <SubFeatureFlags value="0x00000002"/>
      <NoncontextualMorph>
        <Substitution>
          <Lookup glyph="a" value="a.sc"/>
        </Substitution>
      </NoncontextualMorph>
    </MorphSubtable>
    <MorphSubtable index="1">
      <TextDirection value="Horizontal"/>
      <ProcessingOrder value="LayoutOrder"/>
      <SubFeatureFlags value="0x00000001"/>
      <LigatureMorph>
        <StateTable>
          <GlyphClass glyph="f" value="4"/>
          <GlyphClass glyph="i" value="5"/>
          <GlyphClass glyph="l" value="6"/>
          <State index="0">
            <Transition onGlyphClass="0"><NewState value="0"/></Transition>
            <Transition onGlyphClass="1"><NewState value="0"/></Transition>
            <Transition onGlyphClass="2"><NewState value="0"/></Transition>
            <Transition onGlyphClass="3"><NewState value="0"/></Transition>
            <Transition onGlyphClass="4"><NewState value="1"/><Flags value="SetComponent"/></Transition>
            <Transition onGlyphClass="5"><NewState value="0"/></Transition>
            <Transition onGlyphClass="6"><NewState value="0"/></Transition>
          </State>
          <State index="1">
            <Transition onGlyphClass="0"><NewState value="0"/></Transition>
            <Transition onGlyphClass="1"><NewState value="0"/></Transition>
            <Transition onGlyphClass="2"><NewState value="0"/></Transition>
            <Transition onGlyphClass="3"><NewState value="0"/></Transition>
            <Transition onGlyphClass="4"><NewState value="1"/><Flags value="SetComponent"/></Transition>
            <Transition onGlyphClass="5"><NewState value="0"/><Flags value="SetComponent"/><Action GlyphIndexDelta="0"/><Action GlyphIndexDelta="0"/></Transition>
            <Transition onGlyphClass="6"><NewState value="0"/><Flags value="SetComponent"/><Action GlyphIndexDelta="0"/><Action GlyphIndexDelta="0"/></Transition>
          </State>
          <LigComponents>
            <LigComponent index="0" value="0"/>
            <LigComponent index="1" value="0"/>
            <LigComponent index="2" value="0"/>
            <LigComponent index="3" value="1"/>
          </LigComponents>
          <Ligatures>
            <Ligature glyph="fi" index="0"/>
            <Ligature glyph="fl" index="1"/>
          </Ligatures>
        </StateTable>
      </LigatureMorph>
    </MorphSubtable>
  </MorphChain>
</morx>
)XML"
    "</ttFont>";

const char* const kMorphGlyphs[] = {".notdef", "f", "i", "l", "fi", "fl", "a", "a.sc", "zwj"};

// Fonts of kMorphGlyphs, f i l a on their letters: for a ".ttx" argument one holding only the
// table that TTX holds, whose bytes it also writes to the path + ".bin"; for a feature file one
// holding only the GSUB feaLib compiled from it. Each is saved as the path + ".ttf".
const char* const kMorphFonts = R"PY(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.feaLib.builder import addOpenTypeFeatures
order = sys.argv[1].split()
for path in sys.argv[2:]:
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({ord(c): c for c in 'fila'})
    fb.setupGlyf({g: TTGlyphPen(None).glyph() for g in order})
    fb.setupHorizontalMetrics({g: (500, 0) for g in order})
    fb.setupHorizontalHeader()
    fb.setupOS2()
    fb.setupPost()
    if path.endswith('.ttx'):
        fb.font.importXML(path)
        tag = [t for t in fb.font.keys() if t in ('morx', 'mort')][0]
        open(path + '.bin', 'wb').write(fb.font.getTableData(tag))
    else:
        addOpenTypeFeatures(fb.font, path, tables=['GSUB'])
    fb.font.save(path + '.ttf')
print('ok')
)PY";

// The ligatures a morph table holds, converted to GSUB: HarfBuzz makes the same glyphs of the
// original 'morx' as of the GSUB feaLib compiled from our feature text, and each reported
// ligature is what it makes of the components. The text of marked ligatures (chained contexts)
// must compile too.
TEST(AatMorphOracle, ShapedLikeTheMorxTable) {
  LUMI_REQUIRE_PYTHON("fontTools");
  if (lumitest::CommandOutput("command -v hb-shape").empty()) GTEST_SKIP() << "oracle not installed: hb-shape";
  lumitest::TempDir dir;
  const std::string ttx = (dir / "morx.ttx").string();
  std::ofstream(ttx) << kMorxTtx;
  std::string order;
  std::vector<ottest::GlyphSpec> specs;
  for (const char* name : kMorphGlyphs) {
    order += std::string(name) + " ";
    specs.push_back({name, {}});
  }
  ASSERT_TRUE(lumitest::RunPython(kMorphFonts, {order, ttx}).has_value());
  const std::vector<uint8_t> morx = lumitest::ReadFileBytes(ttx + ".bin");

  // The table as fontTools compiled it prints the dump of the one built byte by byte, but for
  // the lookup format fontTools chose.
  {
    auto font = ottest::MakeFont(specs);
    FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    SetMorphDumpFile(out);
    CMORPH morph(font.get(), 1);
    if (morph.Read(morx.data(), static_cast<int64_t>(morx.size()), 1, 0) == 0) morph.Process();
    SetMorphDumpFile(nullptr);
    std::string dump;
    std::rewind(out);
    for (int c; (c = std::fgetc(out)) != EOF;) dump += static_cast<char>(c);
    std::fclose(out);
    EXPECT_EQ(dump,
              " 0 type: 00000001, select: 00000002, enable: 00000001, disable: FFFFFFFE\n"
              " 1 type: 00000003, select: 00000004, enable: 00000002, disable: FFFFFFFD\n\n"
              "00000002 (LTR) as 'smcp'\nCoverage: 00000004, flags: 00000002\nFormat: 8\n 6(a) => 7(a.sc)\n\n"
              "00000001 (LTR) as 'liga'\nCoverage: 00000002, flags: 00000001\n"
              "1(f) 1(f') 2(i') => 4(fi)\n1(f) 1(f') 3(l') => 5(fl)\n1(f) 2(i) => 4(fi)\n1(f) 3(l) => 5(fl)\n\n");
  }

  std::vector<std::string> feaPaths;
  std::vector<std::string> ligatures;
  for (uint32_t flags : {0x30008u, 0x10008u}) {
    auto font = ottest::MakeFont(specs);
    OT_DATA data;
    data.ImportMorphTable(font.get(), morx.data(), static_cast<int32_t>(morx.size()), 1, flags);
    ASSERT_GE(data.FindFeature("liga"), 0);
    if (flags == 0x30008u) {
      const OT_LOOKUP* liga = data.LookupAt(data.FeatureAt(data.FindFeature("liga"))->lookups.Data()[0]);
      auto* l = dynamic_cast<OT_LSS_LIGATURE*>(liga->SubtableAt(0));
      ASSERT_NE(l, nullptr);
      for (int32_t i = 0; i < l->ligatureGlyphs.Count(); ++i) {
        std::string components;
        for (int32_t c = 0; c < l->components[static_cast<size_t>(i)]->Count(); ++c)
          components += l->components[static_cast<size_t>(i)]->NameAt(c);
        ligatures.push_back(components + " " + l->ligatureGlyphs.NameAt(i));
      }
    }
    data.BuildFeatureInfos(1);
    std::ostringstream text;
    data.WriteFeatureFile(text, nullptr);
    feaPaths.push_back((dir / ("morph" + std::to_string(feaPaths.size()) + ".fea")).string());
    std::ofstream(feaPaths.back()) << text.str();
    if (flags == 0x10008u) {
      EXPECT_NE(text.str().find("f' i'"), std::string::npos) << text.str();
    }
  }
  EXPECT_EQ(ligatures, (std::vector<std::string>{"fi fi", "fl fl"}));
  ASSERT_TRUE(lumitest::RunPython(kMorphFonts, {order, feaPaths[0], feaPaths[1]}).has_value())
      << "feaLib refused one of the texts";

  // Each ligature's components, then runs around them.
  std::string texts;
  for (const std::string& ligature : ligatures) texts += ligature.substr(0, ligature.find(' ')) + "\n";
  texts += "ffi\nfil\nafla\niflfi\nlf\nf\nafli\n";
  const fs::path textFile = dir / "text";
  std::ofstream(textFile) << texts;
  const auto shape = [&](const std::string& font) {
    return lumitest::CommandOutput("hb-shape --no-positions --no-clusters --text-file='" + textFile.string() + "' '" +
                                   font + "' 2>&1");
  };
  const std::string original = shape(ttx + ".ttf");
  std::string made;
  for (const std::string& ligature : ligatures) made += "[" + ligature.substr(ligature.find(' ') + 1) + "]\n";
  EXPECT_EQ(original.substr(0, made.size()), made);
  EXPECT_NE(original.find("[a|fl|i]\n"), std::string::npos) << original;
  // HarfBuzz cannot turn a 'morx' feature off without a 'feat' table: default features only.
  for (const std::string& fea : feaPaths) EXPECT_EQ(shape(fea + ".ttf"), original) << fea;
}

}  // namespace
