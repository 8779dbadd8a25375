// Whole fonts imported into the outline font, against what fontTools reads from them.
#include "ot_test_support.h"
#include "platform/test/support/test_support.h"
#include "engine/glyph/glyph.h"
#include "engine/glyph/named_points.h"
#include "foundation/ttf_file.h"
#include "opentype/ot_data.h"
#include "opentype/sfnt/otf_font.h"
#include "outlinefont/font/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
    "/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf",
    "/usr/share/fonts/opentype/urw-base35/C059-Roman.otf",
};

// Per font: "font <path>", "glyphs n", "class gid c", "attach gid p...", "caret gid format
// value...", "feature tag", "classkern 0|1".
constexpr const char* kGdefOracle = R"PY(
import sys
from fontTools.ttLib import TTFont
for path in sys.argv[1:]:
    f = TTFont(path, lazy=True)
    order = f.getGlyphOrder()
    gid = {n: i for i, n in enumerate(order)}
    print("font", path)
    print("glyphs", len(order))
    if "GDEF" in f:
        g = f["GDEF"].table
        if g.GlyphClassDef:
            for n, c in sorted(g.GlyphClassDef.classDefs.items(), key=lambda x: gid[x[0]]):
                if c: print("class", gid[n], c)
        if g.AttachList:
            for n, a in zip(g.AttachList.Coverage.glyphs, g.AttachList.AttachPoint):
                print("attach", gid[n], *a.PointIndex)
        if g.LigCaretList:
            for n, lig in zip(g.LigCaretList.Coverage.glyphs, g.LigCaretList.LigGlyph):
                vals = []
                for c in lig.CaretValue:
                    vals += [c.Format, c.CaretValuePoint if c.Format == 2 else c.Coordinate]
                print("caret", gid[n], *vals)
    tags = set()
    classKern = 0
    for t in ("GPOS", "GSUB"):
        if t in f and f[t].table.FeatureList:
            for r in f[t].table.FeatureList.FeatureRecord:
                if r.Feature.LookupListIndex: tags.add(r.FeatureTag)
    if "GPOS" in f:
        gpos = f["GPOS"].table
        for r in gpos.FeatureList.FeatureRecord:
            if r.FeatureTag != "kern": continue
            for i in r.Feature.LookupListIndex:
                for s in gpos.LookupList.Lookup[i].SubTable:
                    s = getattr(s, "ExtSubTable", s)
                    if getattr(s, "Format", 0) == 2 and s.LookupType == 2: classKern = 1
    for t in sorted(tags): print("feature", t.replace(" ", "_"))
    print("classkern", classKern)
)PY";

struct Expected {
  int32_t glyphs = 0;
  std::map<int32_t, int32_t> classes;
  std::map<int32_t, std::vector<int32_t>> attach;
  std::map<int32_t, std::vector<int32_t>> carets;  // format, value pairs
  std::set<std::string> features;
  bool classKern = false;
};

const std::map<std::string, Expected>& Oracle() {
  static const std::map<std::string, Expected> expected = [] {
    std::map<std::string, Expected> out;
    std::vector<std::string> args;
    for (const char* f : kFonts)
      if (fs::exists(f)) args.push_back(f);
    const auto text = lumitest::RunPython(kGdefOracle, args);
    if (!text) return out;
    std::istringstream in(*text);
    std::string line;
    Expected* current = nullptr;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string kind;
      fields >> kind;
      if (kind == "font") {
        std::string path;
        fields >> path;
        current = &out[path];
        continue;
      }
      if (!current) continue;
      if (kind == "glyphs") fields >> current->glyphs;
      if (kind == "feature") {
        std::string tag;
        fields >> tag;
        current->features.insert(tag);
      }
      int32_t v = 0;
      if (kind == "classkern") fields >> v, current->classKern = v != 0;
      if (kind == "class") {
        int32_t id, c;
        fields >> id >> c;
        current->classes[id] = c;
      }
      if (kind == "attach" || kind == "caret") {
        int32_t id;
        fields >> id;
        auto& list = kind == "attach" ? current->attach[id] : current->carets[id];
        while (fields >> v) list.push_back(v);
      }
    }
    return out;
  }();
  return expected;
}

struct Imported {
  int32_t result = 0;
  std::unique_ptr<FONT> font = std::make_unique<FONT>(0);
  OT_DATA layout;
  int32_t glyphCount = 0;
};

void ImportBytes(Imported& out, const std::vector<uint8_t>& bytes, uint32_t flags = 0) {
  TTF_FILE_RAM file(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  OTF_FONT otf;
  otf.layout = &out.layout;
  out.result = otf.Import(&file, out.font.get(), nullptr, nullptr, flags);
  out.glyphCount = otf.glyphCount;
}

class InstalledFont : public testing::TestWithParam<const char*> {};

TEST_P(InstalledFont, ImportMatchesFontTools) {
  LUMI_REQUIRE_PYTHON("fontTools");
  ottest::ScopedNameTable names(false);
  const char* path = GetParam();
  if (!fs::exists(path)) GTEST_SKIP() << "font not installed: " << path;
  {
    const auto found = Oracle().find(path);
    ASSERT_NE(found, Oracle().end());
    const Expected& e = found->second;
    Imported got;
    ImportBytes(got, lumitest::ReadFileBytes(path));
    ASSERT_EQ(got.result, 0);
    EXPECT_EQ(got.glyphCount, e.glyphs);
    FONT& font = *got.font;
    ASSERT_EQ(font.GlyphCount(), e.glyphs);

    int32_t classMismatches = 0, attachMismatches = 0, caretMismatches = 0;
    for (int32_t i = 0; i < font.GlyphCount(); ++i) {
      const GLYPH* g = font.GetGlyph(i);
      const NAMEDPOINTSET* set = g ? g->namedPoints.get() : nullptr;
      const auto c = e.classes.find(i);
      if ((set ? set->kind : 0) != (c == e.classes.end() ? 0 : c->second)) ++classMismatches;
      std::vector<int32_t> points;
      for (int32_t k = 0; set && k < set->Count(); ++k)
        if (set->Point(k)->pointName[0] == 'x') points.push_back(std::atoi(set->Point(k)->pointName + 1));
      const auto a = e.attach.find(i);
      if (points != (a == e.attach.end() ? std::vector<int32_t>{} : a->second)) ++attachMismatches;
      const auto k = e.carets.find(i);
      const std::vector<int32_t> want = k == e.carets.end() ? std::vector<int32_t>{} : k->second;
      const int32_t caretCount = set ? set->positions.Count() : 0;
      if (caretCount * 2 != static_cast<int32_t>(want.size())) {
        ++caretMismatches;
        continue;
      }
      for (int32_t j = 0; j < caretCount; ++j) {
        const INDEXLIST& caret = set->positions.Data()[j];
        const int32_t format = want[2 * j], value = want[2 * j + 1];
        if (format == 2 ? caret.key != value : caret.count != value) ++caretMismatches;
      }
    }
    EXPECT_EQ(classMismatches, 0);
    EXPECT_EQ(attachMismatches, 0);
    EXPECT_EQ(caretMismatches, 0);

    // Class texts sorted in byte order and linked to their glyphs.
    for (int32_t c = 1; c < font.classes.Count(); ++c)
      EXPECT_LE(std::strcmp(font.classes.Data()[c - 1], font.classes.Data()[c]), 0);
    // One info per feature tag that has lookups, and the generated aalt text.
    std::set<std::string> infos;
    for (int32_t i = 0; i < got.layout.featureInfos.Count(); ++i)
    {
      std::string tag = OT_TAG::ToString(got.layout.FeatureInfoAt(i)->tag);
      std::replace(tag.begin(), tag.end(), ' ', '_');
      infos.insert(tag);
    }
    std::set<std::string> want = e.features;
    if (!want.empty()) want.insert("aalt");
    EXPECT_EQ(infos, want);
    if (const int32_t aalt = got.layout.FindFeatureInfo("aalt"); aalt >= 0 && got.layout.FeatureInfoAt(aalt)->Name()) {
      EXPECT_NE(std::strstr(got.layout.FeatureInfoAt(aalt)->Name(), "feature aalt"), nullptr);
    }
    // Classes the kern feature uses as sides come back flagged.
    std::vector<CLASSKERNING> properties;
    font.GetClassProperties(properties);
    const bool flagged = std::any_of(properties.begin(), properties.end(),
                                     [](const CLASSKERNING& p) { return p.flagA || p.flagB; });
    EXPECT_EQ(flagged, e.classKern);
    EXPECT_EQ(got.layout.classes.Count(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(OpenTypeImport, InstalledFont, testing::ValuesIn(kFonts),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = fs::path(info.param).stem().string();
                           name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }), name.end());
                           return name;
                         });

}  // namespace
