// Character maps, naming tables, glyph names, device records and composites on import: the
// fuzz seeds whose few bytes ask for far more work, and fonts big in one honest way each (both
// made by make_sfnt_table_seeds.py), which are read far within their allowances.
#include "child_cost.h"
#include "engine/glyph/glyph.h"
#include "outlinefont/font/font.h"
#include "outlinefont/tables/code_page.h"
#include "outlinefont/tables/glyph_name_table.h"
#include "platform/test/support/test_support.h"
#include "truetype/import/tt_importer.h"
#include "truetype/sfnt/cmap_table.h"
#include "truetype/sfnt/glyf.h"
#include "truetype/sfnt/metrics_tables.h"
#include "truetype/sfnt/name_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Imported {
  int32_t result = -1;
  std::unique_ptr<FONT> font;
  std::unique_ptr<TTF_IMPORTER> importer;
  std::vector<uint8_t> bytes;
  std::unique_ptr<TTF_FILE_RAM> file;
};

Imported Import(const fs::path& path) {
  Imported out;
  out.bytes = lumitest::ReadFileBytes(path);
  out.file = std::make_unique<TTF_FILE_RAM>(out.bytes.data(), static_cast<int32_t>(out.bytes.size()));
  out.importer = std::make_unique<TTF_IMPORTER>(out.file.get());
  FONT* font = nullptr;
  out.result = out.importer->ImportFont(font, nullptr, 0);
  out.font.reset(font);
  return out;
}

std::vector<std::string> FailedTags(const TTF_IMPORTER& importer) {
  std::vector<std::string> tags;
  for (const auto& [tag, error] : importer.FailedTables()) tags.emplace_back(tag.begin(), tag.end());
  return tags;
}

std::string NameOf(const FONT& font, int32_t glyph) {
  const GLYPH* g = font.GetGlyph(glyph);
  return g && g->Name() ? g->Name() : "";
}

std::string Suffixed(const std::string& base, int32_t counter) {
  char digits[16];
  std::snprintf(digits, sizeof digits, ".%.3d", counter);
  return base + digits;
}

class TrueTypeImportTables : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir_ = new lumitest::TempDir;
    std::ifstream in(lumitest::SourceDir() / "tests/truetype/make_sfnt_table_seeds.py");
    std::stringstream script;
    script << in.rdbuf();
    ready_ = lumitest::RunPython(script.str(), {"ordinary", dir_->path().string()}).has_value();
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    ScanCodePages((lumitest::SourceDir() / "data").string() + "/");
    ASSERT_TRUE(CreateGlyphNameTable()->Read((lumitest::SourceDir() / "data/mapping/glyphnames.txt").string()));
  }
  void TearDown() override {
    DestroyGlyphNameTable();
    FreeCodePages();
  }
  static fs::path Seed(const char* name) { return lumitest::SourceDir() / "tests/fuzz/truetype_import/corpus" / name; }
  static fs::path Ordinary(const char* name) { return dir_->path() / name; }

  static inline lumitest::TempDir* dir_ = nullptr;
  static inline bool ready_ = false;
};

}  // namespace

// Each seed took seconds to minutes and up to 450 MB: 5,000 format-12 groups running to the
// end of Unicode were walked code by code (80 million codes); 256 records over one format-4
// subtable of 8,000 segments of every code never ended; 3,000 naming records of one
// 30,000-byte text were converted and copied each. Now a map's codes are walked once each,
// the tables that ask for more than their bytes pay are refused and named, and the import
// goes on with the others.
TEST_F(TrueTypeImportTables, SmallFilesAskingForMuchWorkArePaidFromTheirBytes) {
  struct Case {
    const char* seed;
    int32_t result;
    std::vector<std::string> failed;
  };
  const Case cases[] = {
      {"cmap_groups_running_to_the_end_of_unicode", 0, {}},
      {"cmap_records_sharing_segments_over_every_code", TTF_IMPORTER::kTableFailed, {"cmap"}},
      {"name_records_sharing_one_macintosh_text", TTF_IMPORTER::kTableFailed, {"name"}},
      {"name_records_sharing_one_windows_text", TTF_IMPORTER::kTableFailed, {"name"}},
      {"name_records_naming_overlapping_texts", TTF_IMPORTER::kTableFailed, {"name"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    const lumitest::ChildCost cost = lumitest::CostInChild([&]() -> lumitest::ChildResult {
      const Imported f = Import(Seed(c.seed));
      if (FailedTags(*f.importer) != c.failed) return {-1, 0};
      if (!c.failed.empty() && f.font->ttInfo.nameRecords.Count() != 0) return {-2, 0};
      return {f.result, f.importer->MapSteps()};
    });
    ASSERT_TRUE(cost.finished);
    EXPECT_EQ(cost.result, c.result);
    EXPECT_LT(cost.peakBytes, 48 << 20);
    // 16,000 codes of the first group, one more of each other, a step for each group.
    EXPECT_LE(cost.count, 16000 + 2 * 5000);
  }
}

// 2,048 device records of stride 0 over 32,000 glyphs read one record's bytes as every record
// (65 MB of widths, 106-113 MB through the import, a 65.7 MB file written): records that
// overlap are refused and named. 4,500 composites of a glyph over 8,192 boxes walked up to
// 4 x 4,096 components from each glyph anew for the profile (5.7 s): each glyph's figures are
// taken once from its components', and they are the exact ones.
TEST_F(TrueTypeImportTables, DeviceRecordsAndCompositesArePaidFromTheirBytes) {
  const lumitest::ChildCost device = lumitest::CostInChild([&] {
    const Imported f = Import(Seed("hdmx_records_of_stride_zero"));
    return FailedTags(*f.importer) == std::vector<std::string>{"hdmx"} ? f.result : -1;
  });
  ASSERT_TRUE(device.finished);
  EXPECT_EQ(device.result, TTF_IMPORTER::kTableFailed);
  EXPECT_LT(device.peakBytes, 64 << 20);

  const lumitest::ChildCost composites = lumitest::CostInChild([&]() -> lumitest::ChildResult {
    const Imported f = Import(Seed("composites_of_a_doubling_chain"));
    if (f.result != 0 || f.font->GlyphCount() != 4514) return {-1, 0};
    auto bytes = lumitest::ReadFileBytes(Seed("composites_of_a_doubling_chain"));
    TTF_FILE_RAM file(bytes.data(), static_cast<int32_t>(bytes.size()));
    TTF font(TTF::kLazyOutlines);
    font.Read(&file);
    maxpTABLE* maxp = font.GetMaxp();
    maxp->ComputeFromGlyphs();
    // 8,192 boxes of 4 points under each composite, 14 deep; 2 components at most.
    const bool exact = maxp->maxCompositePoints == 32768 && maxp->maxCompositeContours == 8192 &&
                       maxp->maxComponentDepth == 14 && maxp->maxComponentElements == 2;
    return {exact ? 0 : -2, font.GetGlyf()->LastFigureSteps()};
  });
  ASSERT_TRUE(composites.finished);
  EXPECT_EQ(composites.result, 0);
  // Each glyph once, and each of its component records: 13 x 2 and 4,500.
  EXPECT_EQ(composites.count, 4514 + 26 + 4500);
  EXPECT_LT(composites.peakBytes, 32 << 20);
}

// Every duplicate of a name probed every suffix from the first: 20,000 glyphs named "space"
// took 18-36 s, one 255-character name for every glyph past 30 s; glyphs named with the
// default names of the unnamed glyphs after them made each of those try every taken name.
// The names given are those the searches gave.
TEST_F(TrueTypeImportTables, GlyphsSharingNamesAreRenamedAsBefore) {
  const std::string longName = [] {
    std::string n;
    for (int i = 0; i < 255; ++i) n.push_back(static_cast<char>('a' + i % 26));
    return n;
  }();
  for (const auto& [seed, base] : {std::pair{"post_every_glyph_space", std::string("space")},
                                   std::pair{"post_every_glyph_one_long_name", longName}}) {
    SCOPED_TRACE(seed);
    const lumitest::ChildCost cost = lumitest::CostInChild([&, seed = seed, base = base] {
      const Imported f = Import(Seed(seed));
      if (f.result != 0 || f.font->GlyphCount() != 20000 || NameOf(*f.font, 0) != base) return -1;
      for (int32_t g = 1; g < 20000; ++g)
        if (NameOf(*f.font, g) != Suffixed(base, g)) return g;
      return 0;
    });
    ASSERT_TRUE(cost.finished);
    EXPECT_EQ(cost.result, 0);
    EXPECT_LT(cost.peakBytes, 64 << 20);
  }

  const Imported f = Import(Seed("post_names_taking_the_default_names"));
  ASSERT_EQ(f.result, 0);
  constexpr int32_t h = 7000;
  ASSERT_EQ(f.font->GlyphCount(), 2 * h);
  EXPECT_EQ(NameOf(*f.font, 1), "_7001");
  EXPECT_EQ(NameOf(*f.font, h), "_7000");
  for (int32_t j = 1; j < h; ++j) ASSERT_EQ(NameOf(*f.font, h + j), "_" + std::to_string(2 * h - 1 + j)) << j;
}

// Big in one honest way each: every code of Unicode mapped over 60,000 glyphs and a naming
// table of 800 long records in 40 languages sharing a licence text are read far within their
// allowances, the map walked once code by code. What their import keeps is a row of the
// OpenType import's table of big fonts (OpenTypeImportBigFonts), with the 65,535 long glyph
// names.
TEST_F(TrueTypeImportTables, FontsBigInOneHonestWayAreReadFarWithinTheirAllowances) {
  if (!ready_) GTEST_SKIP() << "/usr/bin/python3 is needed to make the fonts";
  {
    const Imported f = Import(Ordinary("full_unicode_map.ttf"));
    ASSERT_EQ(f.result, 0);
    EXPECT_EQ(f.importer->MapSteps(), 0x110000 + 19);
    const cmapTABLE* cmap = f.importer->GetFont()->GetCmap();
    EXPECT_LT(cmap->ReadSpent(), cmapTABLE::ReadAllowance(f.importer->GetFont()->GetCmap()->length) / 8);
  }
  {
    const Imported f = Import(Ordinary("many_long_names.ttf"));
    ASSERT_EQ(f.result, 0);
    const nameTABLE* name = f.importer->GetFont()->GetName();
    ASSERT_EQ(name->GetRecordCount(), 800);
    EXPECT_LT(name->ReadSpent(), nameTABLE::ReadAllowance(name->length) / 4);
  }
}
