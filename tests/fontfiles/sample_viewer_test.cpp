// The editor font's sample: one outline per distinct character, lines laid out by the font's
// ascender and descent at sizes capped to 24 pixels, and nothing read past a short load.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/glyph/glyph.h"
#include "fake_font_editor.h"
#include "font_world.h"
#include "fontfiles/link/link_session.h"
#include "fontfiles/link/sample_viewer.h"
#include "outlineview/rasterizer.h"
#include "platform/core/beep.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/link/link_in_process.h"
#include "ui/draw_dc.h"

namespace {

// Builds a one-master glyph holding a single rectangle from x 50 to the advance and 600 units
// high. Only the first of its four nodes is a move and no node returns to the start, so the last
// side is left implied.
std::unique_ptr<GLYPH> Box(uint32_t code, int16_t advance) {
  auto g = std::make_unique<GLYPH>(1);
  g->AddUnicode(code);
  g->metrics[0].x = advance;
  const PACKEDPOINT p[4] = {{50, 0}, {advance, 0}, {advance, 600}, {50, 600}};
  for (int i = 0; i < 4; ++i) {
    NODE node;
    node.Set(1, i ? NODE_LINE : NODE_MOVE, &p[i]);
    g->AppendNode(node.Data());
  }
  return g;
}

// Dark pixels of a surface.
int32_t Ink(const plat::Surface& s) {
  int32_t n = 0;
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 0; x < s.Width(); ++x) n += (s.At(x, y) & 0xFF) < 128;
  // Only the low byte of each pixel is tested, which is enough for black drawing on white.
  return n;
}

// Each test gets a fresh fake editor with one font of three glyphs, and changes to that font stay
// within the test. The editor answers only while a connector is in scope, so a test chooses a
// working or a failed load by declaring one or not.
class SampleViewer : public ::testing::Test {
protected:
  FontWorld world;
  linktest::FakeFontEditor editor;
  plat::CountingBeeps beeps;
  const std::vector<uint16_t> abca{'a', 'b', 'c', 'a'};

  void SetUp() override {
    InitRasterPools();
    linktest::FakeFont& f = editor.fonts.emplace_back();
    f.glyphs.push_back(Box('a', 500));
    f.glyphs.push_back(Box('b', 600));
    f.glyphs.push_back(Box('c', 400));
    // With an em of 1000 the sums stay easy: an advance of 500 at size 10 is 5 pixels.
    f.numbers[LINK_UNITS_PER_EM] = 1000;
  }
  void TearDown() override { DoneRasterPools(); }
  // Draws on white and answers Draw's result.
  int32_t DrawOn(CKorvaneSampleViewer& viewer, plat::Surface& surface, const std::vector<int32_t>& sizes) {
    // Ink counts dark pixels, so the surface is whitened first and earlier drawing cannot be
    // counted again.
    for (int32_t y = 0; y < surface.Height(); ++y)
      for (int32_t x = 0; x < surface.Width(); ++x) surface.At(x, y) = 0xFFFFFFFFu;
    plat::DC dc(&surface);
    CDrawDC draw;
    draw.AttachDIBSection(&dc, &surface, 0, 0);
    const int32_t r = viewer.Draw(draw, plat::Rect{0, 0, surface.Width(), surface.Height()}, sizes.data(),
                                  static_cast<int32_t>(sizes.size()));
    draw.DetachDIBSection();
    draw.drawDC = nullptr;
    return r;
  }
};

TEST_F(SampleViewer, RepeatedCharactersShareOneOutline) {
  plat::InProcessLinkConnector connector(&editor);
  CKorvaneSampleViewer viewer;
  viewer.Init(abca.data(), 4, 0, false);
  EXPECT_EQ(viewer.Slots(), (std::vector<int32_t>{0, 1, 2, 0}));
  EXPECT_EQ(viewer.DistinctCount(), 3);
  // One request for three characters: the repeated 'a' is dropped before the editor is asked.
  EXPECT_EQ(editor.batches, (std::vector<int32_t>{3}));
  EXPECT_EQ(viewer.Filled(), 3);
  // Ascender and descender answered 0.
  EXPECT_EQ(viewer.Ascender(), 700);
  EXPECT_EQ(viewer.Descent(), 200);
  EXPECT_EQ(beeps.count, 0);
  int32_t width = 0, height = 0;
  const int32_t sizes[] = {10, 20};
  viewer.Measure(sizes, 2, width, height);
  EXPECT_EQ(width, 40);   // (5 + 6 + 4 + 5) x 2
  // Heights add up over the lines, (700 + 200) x 10 / 1000 = 9 and then 18, while the width is
  // that of the widest line, not a sum.
  EXPECT_EQ(height, 27);  // 9 + 18
}

TEST_F(SampleViewer, LinesAreCappedAt24PixelsAndLabelledWhenShrunk) {
  plat::InProcessLinkConnector connector(&editor);
  CKorvaneSampleViewer viewer;
  viewer.Init(abca.data(), 4, 0, true);
  const int32_t sizes[] = {12, 24, 36};
  // The expected places follow from 700 and 200 per 1000. At size 12 the baseline is 8.4, rounded
  // to 8, below the top, and the next line starts 10.8, rounded to 11, further down. At 24 these
  // are 17 and 22. Size 36 is laid out as 24 and so carries the label.
  const std::vector<CKorvaneSampleViewer::Line> lines = viewer.Layout(0, sizes, 3, 10);
  ASSERT_EQ(lines.size(), 3u);
  const struct {
    int32_t size, top, baseline;
    bool label;
  } expected[] = {{12, 1, 9, false}, {24, 12, 29, false}, {24, 34, 51, true}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[i].size, expected[i].size) << i;
    EXPECT_EQ(lines[i].top, expected[i].top) << i;
    EXPECT_EQ(lines[i].baseline, expected[i].baseline) << i;
    EXPECT_EQ(lines[i].label, expected[i].label) << i;
  }
  plat::Surface surface(120, 90);
  EXPECT_EQ(DrawOn(viewer, surface, {12, 24, 36}), 3);
  EXPECT_GT(Ink(surface), 200);
}

TEST_F(SampleViewer, AFailedOrShortLoadBeepsAndDrawsWithinWhatCame) {
  plat::Surface surface(80, 60);
  {
    // Nobody answers: a beep, nothing to draw, nothing read.
    CKorvaneSampleViewer viewer;
    // Drawing before Init must cope with having no outlines, and still answers one line for the
    // one size.
    EXPECT_EQ(DrawOn(viewer, surface, {12}), 1);
    viewer.Init(abca.data(), 4, 0, false);
    EXPECT_EQ(beeps.count, 1);
    // Loaded tells that the attempt is over, not that outlines came: Filled is 0 here.
    EXPECT_TRUE(viewer.Loaded());
    EXPECT_EQ(viewer.Filled(), 0);
    EXPECT_EQ(DrawOn(viewer, surface, {12, 30}), 2);
    EXPECT_EQ(Ink(surface), 0);
  }
  {
    // An em of 0: laid out as nothing.
    editor.fonts[0].numbers[LINK_UNITS_PER_EM] = 0;
    plat::InProcessLinkConnector connector(&editor);
    CKorvaneSampleViewer viewer;
    viewer.Init(abca.data(), 4, 0, false);
    EXPECT_EQ(DrawOn(viewer, surface, {12}), 1);
    EXPECT_EQ(Ink(surface), 0);
  }
  CKorvaneSampleViewer empty;
  // With no characters Draw answers 0 lines, unlike the failed loads above, which still count one
  // per size.
  empty.Init(nullptr, 0, 0, false);
  EXPECT_EQ(DrawOn(empty, surface, {12}), 0);
}

}  // namespace
