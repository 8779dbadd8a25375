// A font built glyph by glyph from another source.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "action_fixture.h"
#include "bitmapfont/actions/font_importer.h"
#include "platform/core/status_viewer.h"
#include "platform/core/user_prompt.h"

namespace {

// Supplies one-pixel glyphs by number and checks the font that CFontImporter builds from them.
// Import takes name, depth, colour table and resolution from the sheet, asks the source for its
// glyphs, and hands the caller a font to own, or null if nothing came.
class Source : public CFontImporter {
public:
  Source(const SImportSheet* sheet, int32_t count, std::set<int32_t> missing)
      : CFontImporter(sheet), count_(count), missing_(std::move(missing)) {}
  int32_t GetGlyphCount() override { return count_; }
  CGlyph* NextGlyph(int32_t number) override {
    asked.push_back(number);
    // With a known count, nullptr is a gap and not the end: 1 and 3 missing out of 5 still gives 3
    // glyphs.
    if (missing_.count(number) || (count_ == 0 && number >= 3)) return nullptr;
    // The glyph must have the depth of the font being built, so font_ has to be set before the
    // first call.
    return MakeGlyph(("g" + std::to_string(number)).c_str(), {"X"}, 0, 0, 2, static_cast<int16_t>(font_->Depth()));
  }
  std::vector<int32_t> asked;

private:
  int32_t count_;
  std::set<int32_t> missing_;
};

TEST(FontImporter, BuildsTheFontTheSheetAsksFor) {
  FontWorld world;
  SImportSheet sheet;
  sheet.name = "Imported";
  sheet.secondText = "3021";
  sheet.depth = 8;
  sheet.tableIndex = 1;
  sheet.resolutionX = sheet.resolutionY = 96;
  Source source(&sheet, 5, {1, 3});
  std::unique_ptr<CBmpFont> font(source.Import(12));
  ASSERT_TRUE(font);
  EXPECT_EQ(font->GlyphCount(), 3);
  // Source numbers 0, 2 and 4 become glyphs 0, 1 and 2, and -1 marks a gap.
  EXPECT_EQ(source.IndexMap(), (std::vector<int32_t>{0, -1, 1, -1, 2}));
  EXPECT_EQ(font->generalInfo.familyName, "Imported");
  EXPECT_EQ(font->generalInfo.macFontFamily, 3021);
  EXPECT_EQ(font->Depth(), 8);
  EXPECT_EQ(font->ColorTable(), world.tables.FindStandard(8, 1));
  // 12 points at 96 dots per inch: 12 x 96 / 72 = 16 pixels.
  EXPECT_EQ(font->PixelSize(false), 16);
}

TEST(FontImporter, AStopKeepsWhatWasImported) {
  FontWorld world;
  SImportSheet sheet;
  plat::FakeStatusDisplay display;
  display.StopAt(1);
  Source source(&sheet, 10, {});
  std::unique_ptr<CBmpFont> font(source.Import(12));
  ASSERT_TRUE(font);
  // A stop still returns the font, and Stopped tells it from a complete one.
  EXPECT_EQ(font->GlyphCount(), 1);
  EXPECT_TRUE(source.Stopped());
}

TEST(FontImporter, NothingToImportGivesTheMessageAndNoFont) {
  FontWorld world;
  SImportSheet sheet;
  plat::ScriptedPrompter prompter;
  prompter.Answer(1);
  Source none(&sheet, 0, {});
  EXPECT_EQ(none.Import(12), nullptr);
  ASSERT_EQ(prompter.Asked().size(), 1u);
  EXPECT_EQ(prompter.Asked()[0].style, 16u);
}

}  // namespace
