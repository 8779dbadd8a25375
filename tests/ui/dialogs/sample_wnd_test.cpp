// The glyph sample window: its paint (face without a glyph, fill or outline, slant, frames,
// extras kept under the frame) and its zoom rectangle with the right button's cancel and
// refit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <optional>

#include "engine/core/engine_prefs.h"
#include "engine/core/rects.h"
#include "engine/glyph/glyph.h"
#include "engine/glyph/hint_records.h"
#include "panel_fixture.h"
#include "platform/gdi/sys_colors.h"
#include "sample_font.h"
#include "ui/dialogs/sample_wnd.h"
#include "ui/draw_dc.h"
#include "ui/ui_resources.h"

using namespace plat;

namespace {

constexpr Rect kSampleRect{20, 20, 220, 220};  // 200 x 200 client pixels
constexpr ColorRef kWhite = 0xFFFFFF;

class Sample : public PanelTest {
protected:
  SampleFont letters;
  CSampleWnd sample;

  void SetUp() override {
    ReleaseEnginePrefs();
    InstallUiResources();  // the painter's marker strips
    PanelTest::SetUp();
    ASSERT_TRUE(sample.Create(kSampleRect, &top, 1370));
  }
  void TearDown() override {
    if (sample.IsWindow()) sample.DestroyWindow();
    PanelTest::TearDown();
    RemoveResources(&UiResources());
    ReleaseEnginePrefs();
  }
  // Shows the letter fitted into the window; false when DejaVu Sans is missing.
  bool Show(uint32_t code, int32_t advance, CSampleWnd& w) {
    GLYPH* g = letters.Add(code, advance);
    if (!g) return false;
    w.font = &letters.font;
    w.SetGlyph(g);
    return w.FitGlyph() == 1;
  }
  std::unique_ptr<Surface> Shot() {
    auto s = h->Render(sample);
    EXPECT_TRUE(s);
    return s;
  }
  void Drag(Point from, Point to) {
    h->Mouse(sample, WM_LBUTTONDOWN, from, MK_LBUTTON);
    h->Mouse(sample, WM_MOUSEMOVE, to, MK_LBUTTON);
    h->Mouse(sample, WM_LBUTTONUP, to);
  }
  static ColorRef At(const Surface& s, int32_t x, int32_t y) {
    return Surface::ColorOf(s.At(x, y) & 0xFFFFFF);
  }
  static bool Dark(const Surface& s, int32_t x, int32_t y) {
    const uint32_t w = s.At(x, y);
    return ((w >> 16) & 0xFF) < 100 && ((w >> 8) & 0xFF) < 100 && (w & 0xFF) < 100;
  }
  static bool Same(const Surface& a, const Surface& b) {
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           std::memcmp(a.Bits(), b.Bits(), a.ByteSize()) == 0;
  }
  // The middle of the dark run of a row inside the frame, or nothing.
  static std::optional<double> InkCentre(const Surface& s, int32_t y) {
    int32_t first = -1, last = -1;
    for (int32_t x = 3; x < s.Width() - 3; ++x)
      if (Dark(s, x, y)) {
        if (first < 0) first = x;
        last = x;
      }
    if (first < 0) return std::nullopt;
    return (first + last) / 2.0;
  }
  static bool SamePlacement(const PLACEMENT& a, const PLACEMENT& b) {
    return a.dx == b.dx && a.dy == b.dy && a.sx == b.sx && a.sy == b.sy;
  }
};

}  // namespace

TEST_F(Sample, WithoutAGlyphItShowsTheFaceInItsFrameAndIgnoresTheMouse) {
  SampleFont other;
  GLYPH* orphan = other.Add('R', 1400);
  const ColorRef face = GetSysColor(COLOR_BTNFACE);
  struct Case {
    const char* what;
    GLYPH* glyph;
    int32_t thinFrame;
    ColorRef second;  // the pixel one in from the corner
  } cases[] = {
      {"nothing, two-pixel frame", nullptr, 0, GetSysColor(COLOR_3DDKSHADOW)},
      {"nothing, thin frame", nullptr, 1, face},
      {"a glyph without its font", orphan, 0, GetSysColor(COLOR_3DDKSHADOW)},
  };
  for (const Case& c : cases) {
    sample.glyph = c.glyph;
    sample.font = nullptr;
    sample.thinFrame = c.thinFrame;
    sample.Redraw();
    auto s = Shot();
    ASSERT_TRUE(s);
    EXPECT_EQ(At(*s, 0, 0), GetSysColor(COLOR_BTNSHADOW)) << c.what;
    EXPECT_EQ(At(*s, 1, 1), c.second) << c.what;
    EXPECT_EQ(At(*s, 199, 199), GetSysColor(COLOR_BTNHIGHLIGHT)) << c.what;
    for (const Point p : {Point{3, 3}, Point{100, 100}, Point{196, 196}})
      EXPECT_EQ(At(*s, p.x, p.y), face) << c.what << " at " << p.x << ", " << p.y;
  }

  // No glyph: a drag draws no frame, takes no capture and zooms nothing.
  sample.glyph = nullptr;
  const PLACEMENT before = sample.placement;
  auto still = Shot();
  h->Mouse(sample, WM_LBUTTONDOWN, {20, 20}, MK_LBUTTON);
  h->Mouse(sample, WM_MOUSEMOVE, {150, 150}, MK_LBUTTON);
  EXPECT_EQ(sample.selecting, 0);
  EXPECT_NE(Wnd::GetCapture(), &sample);
  auto during = Shot();
  EXPECT_TRUE(Same(*still, *during));
  h->Mouse(sample, WM_LBUTTONUP, {150, 150});
  h->Mouse(sample, WM_RBUTTONDOWN, {150, 150}, MK_RBUTTON);
  EXPECT_TRUE(SamePlacement(sample.placement, before));
}

TEST_F(Sample, TheGlyphIsFilledOrOutlinedAndTheViewFlagsComeBack) {
  // DejaVu's l: one upright stem, x 193 to 377.
  if (!Show('l', 569, sample)) GTEST_SKIP() << "DejaVu Sans is not installed";
  for (const int32_t filled : {1, 0}) {
    sample.filled = filled;
    sample.Redraw();
    auto s = Shot();
    ASSERT_TRUE(s);
    const int32_t y = 100;
    const int32_t left = sample.placement.MapX(193), right = sample.placement.MapX(377);
    ASSERT_GT(right - left, 10);
    EXPECT_EQ(Dark(*s, (left + right) / 2, y), filled == 1) << "filled " << filled;
    auto inked = [&](int32_t x) {
      return At(*s, x - 1, y) != kWhite || At(*s, x, y) != kWhite || At(*s, x + 1, y) != kWhite;
    };
    EXPECT_TRUE(inked(left)) << "filled " << filled;
    EXPECT_FALSE(inked(left - 4)) << "filled " << filled;
    EXPECT_EQ(sample.view.flags, CSampleWnd::kViewFlags);
    // The frame lies on top in either case.
    EXPECT_EQ(At(*s, 0, 0), GetSysColor(COLOR_BTNSHADOW));
  }
}

TEST_F(Sample, HintBandsAreDrawnWithTheDottedGreenPen) {
  if (!Show('l', 569, sample)) GTEST_SKIP() << "DejaVu Sans is not installed";
  const STEM stem{1000, 100};
  sample.glyph->EnsureHints()->AddStem(kHorizontal, &stem);
  sample.Redraw();
  auto s = Shot();
  ASSERT_TRUE(s);
  // Left of the letter, on the band's first edge.
  const int32_t y = sample.placement.MapY(1000);
  int32_t green = 0;
  for (int32_t x = 3; x < sample.placement.MapX(100); ++x) green += At(*s, x, y) == 0xB4DCB4u;
  EXPECT_GT(green, 5) << "row " << y;
}

TEST_F(Sample, AnItalicFontSlantsTheGlyphUnlessSlantedIsClear) {
  if (!Show('l', 569, sample)) GTEST_SKIP() << "DejaVu Sans is not installed";
  struct Case {
    double angle;
    int32_t slanted;
  } cases[] = {{12.0, 1}, {-12.0, 1}, {12.0, 0}, {0.0, 1}};
  for (const Case& c : cases) {
    letters.font.info.italicAngle = c.angle;
    sample.slanted = c.slanted;
    sample.Redraw();
    auto s = Shot();
    ASSERT_TRUE(s);
    // Two rows inside the stem, clear of the markers at its corners.
    const int32_t top = sample.placement.MapY(1556), bottom = sample.placement.MapY(0);
    const int32_t upper = top + (bottom - top) / 4, lower = bottom - (bottom - top) / 4;
    const auto a = InkCentre(*s, upper), b = InkCentre(*s, lower);
    ASSERT_TRUE(a && b) << c.angle;
    // x + slant y in glyph units: a row higher up moves right by slant times the rise.
    const double expected = c.slanted ? std::tan(c.angle * std::numbers::pi / 180.0) * (lower - upper) : 0.0;
    EXPECT_NEAR(*a - *b, expected, 1.5) << "angle " << c.angle << " slanted " << c.slanted;
  }
}

TEST_F(Sample, DrawingOnTheCopyStaysUnderTheFrame) {
  // Extras blended into the 32-bit copy over the whole window.
  struct Tinted : CSampleWnd {
    void DrawExtras(CDrawDC& dc, const Rect& r) override {
      if (!dc.dibBits) dc.CopyBufferToDIB();
      dc.FillRectDIB(r.left, r.top, r.right - 1, r.bottom - 1, 0x3060C0, 100);
    }
  } tinted;
  ASSERT_TRUE(tinted.Create({240, 20, 340, 120}, &top, 1371));
  for (const bool withGlyph : {false, true}) {
    if (withGlyph && !Show('o', 1253, tinted)) GTEST_SKIP() << "DejaVu Sans is not installed";
    tinted.Redraw();
    auto s = h->Render(tinted);
    ASSERT_TRUE(s);
    EXPECT_EQ(At(*s, 50, 5), 0x3060C0u) << withGlyph;
    EXPECT_EQ(At(*s, 0, 0), GetSysColor(COLOR_BTNSHADOW)) << withGlyph;
    EXPECT_EQ(At(*s, 99, 99), GetSysColor(COLOR_BTNHIGHLIGHT)) << withGlyph;
  }
}

TEST_F(Sample, ADragOfAtLeastThreeByThreeZoomsIntoIt) {
  if (!Show('R', 1400, sample)) GTEST_SKIP() << "DejaVu Sans is not installed";
  const PLACEMENT fitted = sample.placement;
  struct Case {
    const char* what;
    Point from, to;
    bool zooms;
  } cases[] = {
      {"a click", {60, 60}, {60, 60}, false},
      {"two pixels across", {60, 60}, {62, 120}, false},
      {"two pixels down", {60, 60}, {120, 62}, false},
      {"three by three", {60, 60}, {63, 63}, true},
      {"up and left, wider than high", {150, 120}, {50, 70}, true},
      {"past the window", {100, 100}, {260, 240}, true},
  };
  for (const Case& c : cases) {
    sample.placement = fitted;
    sample.Redraw();
    auto before = Shot();
    h->Mouse(sample, WM_LBUTTONDOWN, c.from, MK_LBUTTON);
    EXPECT_EQ(Wnd::GetCapture(), &sample) << c.what;
    h->Mouse(sample, WM_MOUSEMOVE, c.to, MK_LBUTTON);
    auto during = Shot();
    EXPECT_FALSE(Same(*before, *during)) << c.what << ": the frame shows";
    h->Mouse(sample, WM_LBUTTONUP, c.to);
    EXPECT_EQ(sample.selecting, 0) << c.what;
    EXPECT_NE(Wnd::GetCapture(), &sample) << c.what;
    if (!c.zooms) {
      EXPECT_TRUE(SamePlacement(sample.placement, fitted)) << c.what;
      EXPECT_TRUE(Same(*before, *Shot())) << c.what << ": the frame is gone";
      continue;
    }
    // The glyph rectangle under the selection fills the window, centred, at one scale for both
    // axes.
    IRECT shown;
    shown.Set(fitted.InverseMap(std::min(c.from.x, c.to.x), std::min(c.from.y, c.to.y)),
              fitted.InverseMap(std::max(c.from.x, c.to.x), std::max(c.from.y, c.to.y)));
    const PLACEMENT& p = sample.placement;
    EXPECT_DOUBLE_EQ(p.sy, -p.sx) << c.what;
    const int32_t left = p.MapX(shown.left), right = p.MapX(shown.right);
    const int32_t top = p.MapY(shown.bottom), bottom = p.MapY(shown.top);
    // Unless the scale reached its limit of 7.
    EXPECT_TRUE(std::abs(right - left - 200) <= 1 || std::abs(bottom - top - 200) <= 1 || p.sx == 7.0)
        << c.what << ": " << left << ", " << top << ", " << right << ", " << bottom << " at " << p.sx;
    EXPECT_GT(p.sx, fitted.sx * 1.2) << c.what;
    EXPECT_NEAR(left + right, 200, 2) << c.what;
    EXPECT_NEAR(top + bottom, 200, 2) << c.what;
  }
}

TEST_F(Sample, TheRightButtonCancelsADragOrShowsTheWholeGlyphAgain) {
  if (!Show('R', 1400, sample)) GTEST_SKIP() << "DejaVu Sans is not installed";
  const PLACEMENT fitted = sample.placement;
  auto whole = Shot();

  // During a drag: cancelled, nothing zooms, not even the release that follows.
  h->Mouse(sample, WM_LBUTTONDOWN, {30, 30}, MK_LBUTTON);
  h->Mouse(sample, WM_MOUSEMOVE, {150, 160}, MK_LBUTTON);
  h->Mouse(sample, WM_RBUTTONDOWN, {150, 160}, MK_LBUTTON | MK_RBUTTON);
  EXPECT_EQ(sample.selecting, 0);
  EXPECT_NE(Wnd::GetCapture(), &sample);
  EXPECT_TRUE(Same(*whole, *Shot())) << "the frame is gone";
  h->Mouse(sample, WM_LBUTTONUP, {150, 160});
  EXPECT_TRUE(SamePlacement(sample.placement, fitted));

  // Otherwise: back to the whole glyph after a zoom.
  Drag({40, 40}, {90, 90});
  ASSERT_FALSE(SamePlacement(sample.placement, fitted));
  h->Mouse(sample, WM_RBUTTONDOWN, {60, 60}, MK_RBUTTON);
  EXPECT_TRUE(SamePlacement(sample.placement, fitted));
  EXPECT_TRUE(Same(*whole, *Shot()));
}

namespace {

TEST_F(Sample, GlyphsOfOneFontShareTheBaselineAndScale) {
  // A short letter and a tall one: fitted to their own boxes they would sit at other heights.
  CSampleWnd other;
  ASSERT_TRUE(other.Create(kSampleRect, &top, 1371));
  // DejaVu Sans' own; the box is then taller than either letter is wide.
  letters.font.PrivateBlock(0)->ascender = 1901;
  letters.font.PrivateBlock(0)->descender = -483;
  if (!Show('o', 1253, sample) || !Show('l', 569, other)) GTEST_SKIP() << "DejaVu Sans is not installed";
  EXPECT_EQ(sample.placement.MapY(0), other.placement.MapY(0));
  EXPECT_EQ(sample.placement.sy, other.placement.sy);
  other.DestroyWindow();
}

}  // namespace
