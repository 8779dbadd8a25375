// The layout as layout-project text, and feature files written by the layout data read back
// into their blocks.
#include "ot_test_support.h"
#include "platform/test/support/test_support.h"
#include "engine/glyph/named_points.h"
#include "opentype/ot_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Project(OT_DATA& d, FONT* font) {
  std::ostringstream out;
  d.WriteProject(out, font);
  std::string text = out.str();
  for (char& c : text)
    if (c == '\r') c = '|';
  return text;
}

const char* const kClosing = "GRID_PPEM 20|PRESENTATION_PPEM 72|PPOSITIONING_PPEM 144|CMAP_FORMAT 1 0 0|CMAP_FORMAT 3 1 4 END|";

TEST(LayoutProject, GlyphsAndGroups) {
  auto font = ottest::MakeFont({{"A", {0x41, 0x61}, 1}, {"f_i", {}, 2}, {"acute", {}, 3}, {nullptr, {}}});
  INDEXLIST caret;
  caret.Init();
  font->GetGlyph(1)->EnsureNamedPoints()->positions.Append(&caret, 1);
  font->GetGlyph(1)->EnsureNamedPoints()->positions.Append(&caret, 1);
  OT_DATA d;
  EXPECT_EQ(Project(d, font.get()),
            std::string("|DEF_GLYPH \"A\" ID 0 UNICODE 65 TYPE BASE END_GLYPH|"
                        "DEF_GLYPH \"f_i\" ID 1 TYPE LIGATURE COMPONENTS 3 END_GLYPH|"
                        "DEF_GLYPH \"acute\" ID 2 TYPE MARK END_GLYPH|"
                        "DEF_GLYPH \"_3\" ID 3 END_GLYPH|") + kClosing);

  for (const char* text : {"A: A f_i", "a: acute", "A: A", "empty: nothing"}) {
    char* copy = OT_CopyText(text);
    font->classes.Append(&copy, 1);
  }
  const std::string groups = Project(d, font.get());
  EXPECT_NE(groups.find("DEF_GROUP \"A\"| ENUM GLYPH \"A\" GLYPH \"f_i\" END_ENUM|END_GROUP|"
                        "DEF_GROUP \"a001\"| ENUM GLYPH \"acute\" END_ENUM|END_GROUP|"
                        // A001 would clash with a001 without regard to case.
                        "DEF_GROUP \"A002\"| ENUM GLYPH \"A\" END_ENUM|END_GROUP|GRID_PPEM"),
            std::string::npos)
      << groups;
}

TEST(LayoutProject, ScriptsFeaturesAndLookups) {
  auto font = ottest::MakeFont({{"a", {}}, {"b", {}}, {"c", {}}});
  OT_DATA d;
  auto* script = new OT_SCRIPT(OT_TAG("zzzz"));  // no name in the tag table
  auto* language = new OT_LANGUAGE(OT_TAG("ABC "));
  auto* gposOnly = new OT_LANGUAGE(OT_TAG("XYZ "));
  script->AddLanguage(language);
  script->AddLanguage(gposOnly);
  d.AddScript(script);
  auto lookup = [&](uint16_t kind, uint16_t type, uint16_t flags, int32_t used, const char* tag) {
    auto* l = new OT_LOOKUP;
    l->tableKind = kind;
    l->lookupType = type;
    l->lookupFlag = flags;
    l->used = used;
    l->tag = OT_TAG(tag);
    return d.AddLookup(l);
  };
  const int32_t single = lookup(2, 1, 0x0009, 1, "s001");
  const int32_t positioning = lookup(1, 2, 0, 1, "p001");
  lookup(2, 4, 0, 0, "l002");
  auto* feature = new OT_FEATURE(OT_TAG("zzz1"));
  feature->lookups.Append(&single, 1);
  feature->lookups.Append(&positioning, 1);
  auto* kern = new OT_FEATURE(OT_TAG("zzz2"));
  kern->lookups.Append(&positioning, 1);
  const int32_t f0 = d.AddFeature(feature), f1 = d.AddFeature(kern);
  language->features.Append(&f0, 1);
  gposOnly->features.Append(&f1, 1);
  const std::string text = Project(d, font.get());
  EXPECT_NE(text.find("DEF_SCRIPT NAME \"zzzz\" TAG \"zzzz\"||"
                      "DEF_LANGSYS NAME \"ABC \" TAG \"ABC \"||"
                      "DEF_FEATURE NAME \"zzz1\" TAG \"zzz1\"| LOOKUP \"s001\"|END_FEATURE|END_LANGSYS|"
                      "DEF_LANGSYS NAME \"XYZ \" TAG \"XYZ \"||END_LANGSYS|END_SCRIPT|"
                      "DEF_LOOKUP \"s001\" PROCESS_BASE PROCESS_MARKS ALL DIRECTION RTL|IN_CONTEXT|END_CONTEXT|"
                      "AS_SUBSTITUTION|END_SUBSTITUTION|GRID_PPEM"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Default"), std::string::npos);
  EXPECT_EQ(text.find("p001\" PROCESS"), std::string::npos);
  EXPECT_EQ(text.find("l002"), std::string::npos);
}

// Written feature files read back: the class text and one info per block, each the text
// the writer gave it.
TEST(LayoutProject, WrittenFeatureFileReadsBackIntoItsBlocks) {
  const std::vector<uint8_t> font = lumitest::ReadFileBytes(lumitest::SourceDir() / "tests/opentype/data/layout.ttf");
  ASSERT_FALSE(font.empty());
  auto target = ottest::MakeFont({{".notdef", {}}, {"A", {}}, {"V", {}}, {"f", {}}, {"i", {}}, {"f_i", {}}});
  OT_DATA written;
  for (const auto& [tag, kind] : {std::pair<const char*, uint16_t>{"GPOS", 1}, {"GSUB", 2}}) {
    const size_t count = size_t{font[4]} << 8 | font[5];
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* e = font.data() + 12 + 16 * i;
      if (std::memcmp(e, tag, 4) != 0) continue;
      const uint32_t at = uint32_t{e[8]} << 24 | uint32_t{e[9]} << 16 | uint32_t{e[10]} << 8 | e[11];
      const uint32_t length = uint32_t{e[12]} << 24 | uint32_t{e[13]} << 16 | uint32_t{e[14]} << 8 | e[15];
      ASSERT_EQ(written.ReadLayoutTable(kind, font.data() + at, static_cast<int32_t>(length), target.get()), 0);
    }
  }
  written.NameClasses();
  written.BuildFeatureInfos(1);
  std::ostringstream file;
  written.WriteFeatureFile(file, nullptr);
  const std::string text = file.str();
  std::istringstream in(text);
  OT_DATA read;
  read.ReadFeatureFileText(in, static_cast<int32_t>(text.size()));
  ASSERT_EQ(read.featureInfos.Count(), written.featureInfos.Count()) << text;
  for (int32_t i = 0; i < read.featureInfos.Count(); ++i) {
    EXPECT_EQ(read.FeatureInfoAt(i)->tag, written.FeatureInfoAt(i)->tag);
    const std::string block = read.FeatureInfoAt(i)->Name();
    EXPECT_EQ(block.rfind(OT_TAG::ToString(written.FeatureInfoAt(i)->tag)), block.find_last_of(';') - 4) << block;
  }
  if (written.classText) {
    ASSERT_NE(read.classText, nullptr);
    EXPECT_EQ(std::string(read.classText).find(written.classText), 0u);
  }
  // feaLib compiles what was written into the font it came from.
  if (lumitest::PythonHas({"fontTools"})) {
    lumitest::TempDir dir;
    std::vector<uint8_t> fea(text.begin(), text.end());
    lumitest::WriteFileBytes(dir / "features.fea", fea);
    const auto compiled = lumitest::RunPython(
        "import sys\n"
        "from fontTools.ttLib import TTFont\n"
        "from fontTools.feaLib.builder import addOpenTypeFeatures\n"
        "f = TTFont(sys.argv[1])\n"
        "for t in ('GSUB', 'GPOS'):\n"
        "    del f[t]\n"
        "addOpenTypeFeatures(f, sys.argv[2], tables=['GSUB', 'GPOS'])\n"
        "print(sorted({r.FeatureTag for t in ('GSUB', 'GPOS') for r in f[t].table.FeatureList.FeatureRecord}))\n",
        {(lumitest::SourceDir() / "tests/opentype/data/layout.ttf").string(), (dir / "features.fea").string()});
    ASSERT_TRUE(compiled.has_value()) << text;
    EXPECT_NE(compiled->find("'liga'"), std::string::npos);
    EXPECT_NE(compiled->find("'kern'"), std::string::npos);
  }
}

}  // namespace
