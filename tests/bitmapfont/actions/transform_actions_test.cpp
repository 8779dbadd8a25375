// The filters and transforms over a font's glyphs: when they ask, cancel and count a change.
#include <gtest/gtest.h>

#include <memory>

#include "action_fixture.h"
#include "bitmapfont/actions/transform_actions.h"
#include "bitmapfont/tables/color_tables.h"
#include <cstring>

namespace {

// Glyph 0 is a 4 x 2 picture and glyph 1 has no bitmap at all, so an action over the whole font
// takes two steps here, one of them on a glyph without pixels.
struct TransformFixture : ::testing::Test, MonoFont {
  ScriptedParameters params;
  TransformFixture() {
    font->AddGlyph(MakeGlyph("a", {"XX..", "XXXX"}, 0, 0, 6));
    font->AddGlyph(MakeGlyph("empty", {}, 0, 0, 6));
    // MakeGlyph leaves the first width at 0. Both glyphs get 500 there, while the advance stays at
    // the 6 that the bold test adds to.
    font->GetGlyph(0)->SetWidths(500, 6);
    font->GetGlyph(1)->SetWidths(500, 6);
  }
};

TEST_F(TransformFixture, DialogsThatCancel) {
  struct Case {
    const char* what;
    std::function<void(SFontDialogValues&)> set;
    std::function<std::unique_ptr<CFontAction>(CBmpFont*)> make;
    bool runs;
  };
  // The first row leaves the reset values as they are, and a scale of 100 by 100 changes nothing,
  // so the action does not run. A slant of 45 is still accepted, while -45.5 lies outside the
  // range and is refused although the dialog was confirmed.
  const Case cases[] = {
      {"scale 100 100", [](SFontDialogValues&) {}, [](CBmpFont* f) { return std::make_unique<CScaleAction>(1, f); },
       false},
      {"scale 200 100", [](SFontDialogValues& v) { v.scale.horizontal = 200; },
       [](CBmpFont* f) { return std::make_unique<CScaleAction>(1, f); }, true},
      {"slant 45", [](SFontDialogValues& v) { v.slantAngle = 45; },
       [](CBmpFont* f) { return std::make_unique<CItalizeAction>(1, f); }, true},
      {"slant -45.5", [](SFontDialogValues& v) { v.slantAngle = -45.5; },
       [](CBmpFont* f) { return std::make_unique<CItalizeAction>(1, f); }, false},
  };
  for (const Case& c : cases) {
    font->modified = 0;
    // The dialog values are shared by the actions, so without this reset a row would start with
    // what the row before it had set.
    ResetFontDialogValues();
    // The answer plays the user: it writes the row's values and returns true for a confirmed
    // dialog. It holds c by reference, which is fine because Run is called within the same pass of
    // the loop.
    params.answer = [&](FontDialog) {
      c.set(FontDialogValues());
      return true;
    };
    auto action = c.make(font.get());
    action->Run();
    // A run counts one change for the font as a whole, however many glyphs it steps through: two
    // steps, but modified goes from 0 to 1.
    EXPECT_EQ(font->modified, c.runs ? 1 : 0) << c.what;
    EXPECT_EQ(action->StepsRun(), c.runs ? 2 : 0) << c.what;
  }
  // Cancelling the dialog cancels the action.
  font->modified = 0;
  params.answer = [](FontDialog) { return false; };
  CBoldAction bold(1, font.get());
  bold.Run();
  EXPECT_EQ(font->modified, 0);
}

TEST_F(TransformFixture, GlyphsWithoutBitmapsUnderFiltersAndTransforms) {
  // A filter leaves them alone and counts no change.
  MonoFont blank;
  blank.font->AddGlyph(MakeGlyph("empty", {}, 0, 0, 6));
  CFindEdgesAction edges(1, blank.font.get());
  edges.Run();
  EXPECT_EQ(edges.StepsRun(), 1);
  EXPECT_FALSE(edges.Changed());
  EXPECT_EQ(blank.font->modified, 0);
  // The target takes glyph indexes, and 1 is the glyph without a bitmap.
  const int32_t steps[] = {1};
  // Bold still widens them.
  params.answer = [](FontDialog) {
    // With the whole-font scope off the action keeps to the target set below. Glyph 0 staying at
    // an advance of 6 shows it, while glyph 1 goes from 6 to 6 + 2 = 8.
    WholeFontScope() = 0;
    FontDialogValues().boldAmount = 2;
    return true;
  };
  CBoldAction bold(1, font.get());
  bold.SetTarget(new CSelectedGlyphsTarget(font.get(), steps, 1));
  bold.Run();
  EXPECT_EQ(font->GetGlyph(1)->Advance(), 8);
  EXPECT_EQ(font->GetGlyph(0)->Advance(), 6);
  EXPECT_EQ(font->modified, 1);
}

TEST_F(TransformFixture, FlipTitlesNameWhatTheyDo) {
  EXPECT_EQ(CFlipVerticalAction(1, font.get()).TitleId(), 50172);    // "Flip Vertical"
  EXPECT_EQ(CFlipHorizontalAction(1, font.get()).TitleId(), 50173);  // "Flip Horizontal"
  CFlipVerticalAction flip(1, font.get());
  flip.Run();
  // The rows XX.. and XXXX change places. A flip in the other direction would give ..XX over XXXX,
  // so the comparison tells the two apart.
  std::unique_ptr<CGlyph> expected(MakeGlyph("a", {"XXXX", "XX.."}, 0, 0, 6));
  EXPECT_EQ(std::memcmp(font->GetGlyph(0)->Bits(), expected->Bits(), expected->BitmapSize()), 0);
}

TEST_F(TransformFixture, FiltersGrowTheBitmapByTheirMargin) {
  // An 8-bit font with one dark pixel: what a blur spreads stays inside the margin.
  CPixMap grey(plat::Rect{0, 0, 1, 1}, 8, world.tables.FindStandard(8, 1)->Palette());
  CBmpFont deep(&grey);
  deep.AddGlyph(MakeGlyph("dot", {"X"}, 0, 0, 3, 8));
  // MakeGlyph stores 1 for an X at depth 8, which is too faint for a blur to spread, so the pixel
  // is set to full strength by hand.
  deep.GetGlyph(0)->Bits()[0] = 255;
  struct Case {
    int32_t radius;
    uint16_t maxSide;
  };
  // The widest side allowed is the one pixel plus the margin on both sides: 1 + 2 x 1 = 3 for
  // radius 9 and 1 + 2 x 2 = 5 for radius 10. The width must also exceed 1, or nothing was spread.
  for (const Case& c : {Case{9, 3}, Case{10, 5}}) {
    // The blur changes the font it runs on, so each radius gets its own copy of the single pixel.
    CBmpFont font8(deep);
    params.answer = [&](FontDialog) {
      FontDialogValues().gaussianRadius = c.radius;
      return true;
    };
    CGaussianBlurAction blur(1, &font8);
    blur.Run();
    const CGlyph* g = font8.GetGlyph(0);
    EXPECT_LE(g->Width(), c.maxSide) << c.radius;
    EXPECT_GT(g->Width(), 1) << c.radius;
  }
  // A median of size 2 runs a 5 x 5 window over the glyph grown by 2: a 5 x 5 block keeps
  // its centre.
  CBmpFont font8(deep);
  std::vector<std::string> block(5, "XXXXX");
  font8.AddGlyph(MakeGlyph("block", block, 0, 0, 6, 8));
  // Rows may be padded beyond their five pixels, so the offset goes through RowBytes: i = 7 is row
  // 1, column 2.
  for (int32_t i = 0; i < 25; ++i) font8.GetGlyph(1)->Bits()[i / 5 * font8.GetGlyph(1)->RowBytes() + i % 5] = 200;
  params.answer = [](FontDialog) {
    FontDialogValues().medianSize = 2;
    return true;
  };
  CMedianFilterAction median(1, &font8);
  median.Run();
  EXPECT_TRUE(font8.GetGlyph(1)->HasImage());
  // Just outside the block the window covers at most 2 x 5 = 10 of its 25 samples, fewer than the
  // 13 a median needs, so the block does not grow.
  EXPECT_LE(font8.GetGlyph(1)->Width(), 5);
}

}  // namespace
