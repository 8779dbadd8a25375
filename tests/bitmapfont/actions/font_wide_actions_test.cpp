// Clearing names and values, and changing a font's size and colour mode.
#include <gtest/gtest.h>

#include "action_fixture.h"
#include "bitmapfont/tables/color_tables.h"
#include "bitmapfont/actions/font_wide_actions.h"

namespace {

// Runs the actions that change a whole font and checks both the result and font->modified, which
// must rise only when something really changed. For size and colour mode the action puts the
// font's present values into FontDialogValues, the scripted answer edits them and returns true to
// accept, and the action then works from what it finds there. The tests reset modified themselves
// where they need a fresh count.
struct WideFixture : ::testing::Test, MonoFont {
  ScriptedParameters params;
};

TEST_F(WideFixture, ClearingReportsOnlyRealChanges) {
  font->AddGlyph(MakeGlyph(nullptr, {"X"}, 0, 0, 2));
  font->AddGlyph(MakeGlyph(nullptr, {"X"}, 0, 0, 2));
  // The glyphs have neither names nor codes yet, so both actions run without marking the font.
  CClearNamesAction none(1, font.get());
  none.Run();
  EXPECT_EQ(font->modified, 0);
  CClearUnicodeAction noCodes(1, font.get());
  noCodes.Run();
  EXPECT_EQ(font->modified, 0);

  font->GetGlyph(1)->SetName("b");
  font->GetGlyph(0)->AddCode(0x41);
  CClearNamesAction names(1, font.get());
  names.Run();
  EXPECT_EQ(font->modified, 1);
  EXPECT_FALSE(font->GetGlyph(1)->HasName());
  // Reset, so that the 1 expected below can only come from clearing the codes.
  font->modified = 0;
  CClearUnicodeAction codes(1, font.get());
  codes.Run();
  EXPECT_EQ(font->modified, 1);
  EXPECT_FALSE(font->GetGlyph(0)->HasCodes());
}

TEST_F(WideFixture, ChangeSizeThroughTheDialog) {
  struct Case {
    int32_t points, rx, ry;
    bool runs;
    uint16_t width, height;
  };
  // Glyphs scale with the pixel size, and the two directions are independent: 40 points instead of
  // 20 turn 3 x 2 into 6 x 4, while 144 instead of 72 across doubles only the width. Unchanged
  // values must not touch the font.
  const Case cases[] = {
      {20, 72, 72, false, 3, 2},
      {40, 72, 72, true, 6, 4},
      {20, 144, 72, true, 6, 2},
  };
  for (const Case& c : cases) {
    // A new font for each pass, as a resized one would give the next case other starting values.
    MonoFont f;
    f.font->AddGlyph(MakeGlyph("a", {"XXX", "XXX"}, 0, 0, 4));
    params.answer = [&](FontDialog d) {
      EXPECT_EQ(d, FontDialog::changePPM);
      auto& p = FontDialogValues().changePPM;
      EXPECT_EQ(p.pointSize, 20);  // the font's values come in
      p.pointSize = c.points;
      p.resolutionX = c.rx;
      p.resolutionY = c.ry;
      return true;
    };
    CChangePPMAction action(1, f.font.get());
    action.Run();
    EXPECT_EQ(f.font->modified, c.runs ? 1 : 0);
    EXPECT_EQ(f.font->GetGlyph(0)->Width(), c.width);
    EXPECT_EQ(f.font->GetGlyph(0)->Height(), c.height);
  }
}

TEST_F(WideFixture, ChangeColourMode) {
  // 1 bit to 8 bits with standard table 1, then back to 1 bit: no table is looked for there.
  font->AddGlyph(MakeGlyph("a", {"X.X"}, 0, 0, 4));
  params.answer = [](FontDialog) {
    auto& d = FontDialogValues().changeDepth;
    d.depth = 8;
    d.tableIndex = 1;
    return true;
  };
  CChangeFontDepthAction to8(1, font.get());
  to8.Run();
  ASSERT_EQ(font->Depth(), 8);
  EXPECT_EQ(font->ColorTable(), world.tables.FindStandard(8, 1));
  EXPECT_EQ(font->GetGlyph(0)->Depth(), 8);

  params.answer = [](FontDialog) {
    auto& d = FontDialogValues().changeDepth;
    EXPECT_EQ(d.depth, 8);
    EXPECT_NE(d.sample, nullptr);
    d.depth = 1;
    // An index that must have no effect: at 1 bit it is not looked up, and the font ends with
    // index 1.
    d.tableIndex = 7;
    return true;
  };
  CChangeFontDepthAction to1(1, font.get());
  to1.Run();
  EXPECT_EQ(font->Depth(), 1);
  EXPECT_EQ(font->ColorTableIndex(), 1);

  // The same depth and table: nothing to do.
  font->modified = 0;
  // Accepts the values as the action filled them in, so depth and table equal the font's own.
  params.answer = [](FontDialog) { return true; };
  CChangeFontDepthAction same(1, font.get());
  same.Run();
  EXPECT_EQ(font->modified, 0);
}

}  // namespace
