// Fonts of which one table cannot be read (tests/opentype/data/make_failed_table_fonts.py),
// through the TrueType import and the whole-font import.
#include "ot_test_support.h"
#include "platform/test/support/test_support.h"
#include "foundation/ttf_file.h"
#include "opentype/ot_data.h"
#include "opentype/sfnt/otf_font.h"
#include "outlinefont/font/font.h"
#include "truetype/import/tt_importer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Sorted(std::vector<std::string> tags) {
  std::sort(tags.begin(), tags.end());
  return tags;
}

std::string TagText(const TTF_TABLE& t) { return std::string(t.GetTag().begin(), t.GetTag().end()); }

// A head that fails holds only defaults (2048 units, long loca): the font was imported
// with them, its glyphs read wrongly, and the answer was 3. A refused table was read a
// second time by the same read. The whole-font import lost the TrueType reader's failed
// tables, and its CFF branch answered 0 over them. Now a failed head refuses the font, every
// table is read once, and both imports answer 3 and name what failed; the layout is read
// all the same.
TEST(OpenTypeImport, TablesThatFailAreNamedAndReadOnce) {
  ottest::ScopedNameTable names(false);
  struct Case {
    const char* font;  // under the source tree
    int32_t trueType;  // TTF_IMPORTER's answer
    std::vector<std::string> failed;
    int32_t whole;  // OTF_FONT::Import's answer
    std::vector<std::string> wholeFailed;
    const char* feature;  // a feature the layout keeps
  };
  const Case cases[] = {
      {"tests/opentype/data/layout.ttf", 0, {}, 0, {}, "liga"},
      {"tests/opentype/data/cff_vertical.otf", 0, {}, 0, {}, nullptr},
      // The whole-font import reads head with the directory, which refuses one cut at the end.
      {"tests/fuzz/truetype_import/corpus/head_cut_at_the_end_of_the_file", 1, {"head"}, 1, {}, nullptr},
      {"tests/fuzz/truetype_import/corpus/head_shorter_than_its_fields", 1, {"head"}, 1, {"head"}, nullptr},
      {"tests/fuzz/truetype_import/corpus/layout_font_with_a_refused_bitmap_index", 3, {"EBDT", "EBLC"}, 3,
       {"EBDT", "EBLC"}, "liga"},
      {"tests/fuzz/opentype_import/corpus/cff_font_with_hhea_cut_at_the_end_of_the_file.otf", 3, {"hhea"}, 3,
       {"hhea"}, nullptr},
      {"tests/fuzz/opentype_import/corpus/cff_font_with_a_refused_bitmap_index.otf", 3, {"EBDT", "EBLC"}, 3,
       {"EBDT", "EBLC"}, nullptr},
      // The CFF outlines need no head: the metrics' refusal is not the import's.
      {"tests/fuzz/opentype_import/corpus/cff_font_without_units_per_em_and_with_a_refused_bitmap_index.otf", 1,
       {"EBDT", "EBLC"}, 3, {"EBDT", "EBLC"}, nullptr},
      // A refused layout table is left out and named; the one after it is read.
      {"tests/fuzz/opentype_import/corpus/gpos_pair_sets_sharing_one_set_before_a_gsub.ttf", 0, {},
       OtError::kOverBudget, {"GPOS"}, "liga"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    std::vector<uint8_t> bytes = lumitest::ReadFileBytes(lumitest::SourceDir() / c.font);
    ASSERT_FALSE(bytes.empty());
    {
      TTF_FILE_RAM file(bytes.data(), static_cast<int32_t>(bytes.size()));
      TTF_IMPORTER importer(&file);
      FONT* raw = nullptr;
      EXPECT_EQ(importer.ImportFont(raw, nullptr, 0), c.trueType);
      std::unique_ptr<FONT> font(raw);
      EXPECT_EQ(font == nullptr, c.trueType == 1);
      std::vector<std::string> failed;
      for (const auto& [tag, error] : importer.FailedTables()) failed.emplace_back(tag.begin(), tag.end());
      EXPECT_EQ(Sorted(failed), c.failed);
      // Every table read once at most; a failed one once more for a write, which fails with
      // it rather than leave it out.
      TTF& read = *importer.GetFont();
      for (int32_t i = 0; i < read.GetChildCount(); ++i) {
        const TTF_TABLE& t = *dynamic_cast<const TTF_TABLE*>(read.GetChild(i));
        EXPECT_LE(t.reads, 1) << TagText(t);
      }
      if (!c.failed.empty()) {
        TTF_FILE_RAM out(4096);
        read.Write(&out);
        EXPECT_NE(read.GetError(), 0);
        for (int32_t i = 0; i < read.GetChildCount(); ++i) {
          const TTF_TABLE& t = *dynamic_cast<const TTF_TABLE*>(read.GetChild(i));
          if (!t.loaded) {
            EXPECT_EQ(t.reads, 2) << TagText(t);
          }
        }
      }
    }
    TTF_FILE_RAM file(bytes.data(), static_cast<int32_t>(bytes.size()));
    auto font = std::make_unique<FONT>(0);
    OT_DATA layout;
    OTF_FONT otf;
    otf.layout = &layout;
    EXPECT_EQ(otf.Import(&file, font.get(), nullptr, nullptr, 0), c.whole);
    std::vector<std::string> failed;
    for (const auto& [tag, error] : otf.failedTables) failed.push_back(OT_TAG::ToString(tag));
    EXPECT_EQ(Sorted(failed), c.wholeFailed);
    if (c.feature) {
      EXPECT_GE(layout.FindFeatureInfo(c.feature), 0);
    }
  }
}

}  // namespace
