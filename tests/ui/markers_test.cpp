// Markers, arrows, curves, digits, checker frames and bevels drawn through the GDI table, pixel
// for pixel; and the sheet of all of them left in the test artifacts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "engine/core/engine_prefs.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/sys_colors.h"
#include "test_support.h"
#include "ui/draw_dc.h"
#include "ui/gdi_resources.h"
#include "ui/ui_resources.h"

using plat::ColorRef;
using plat::Point;
using plat::Rect;

namespace {

// A pixel counts as drawn only when it differs from the paper, so this should be a colour that the
// tested drawing does not produce.
constexpr ColorRef kPaper = 0x123456;

// A surface in a known colour with a context drawing on it, and the shared table.
struct Sheet {
  // The table needs the installed bitmaps, so it is created after them. CreateGdiResources returns
  // the existing table when another sheet is alive, so overlapping sheets draw with the same pens
  // and brushes.
  explicit Sheet(int32_t w = 40, int32_t h = 40, ColorRef paper = kPaper) : surface(w, h), dc(&surface) {
    ReleaseEnginePrefs();
    InstallUiResources();
    CreateGdiResources();
    dc.SelectBrush(nullptr);
    const plat::Brush b = plat::Brush::Solid(paper);
    dc.FillRect({0, 0, w, h}, &b);
    draw.AttachDC(&dc);
  }
  ~Sheet() {
    draw.drawDC = nullptr;
    // This deletes the table for all sheets at once. Tests that hold two sheets must therefore
    // finish drawing on both before either one goes out of scope.
    DeleteGdiResources();
    plat::RemoveResources(&UiResources());
  }
  ColorRef At(int32_t x, int32_t y) const { return dc.GetPixel(x, y); }
  std::vector<Point> Changed(ColorRef paper = kPaper) const {
    std::vector<Point> out;
    for (int32_t y = 0; y < surface.Height(); ++y)
      for (int32_t x = 0; x < surface.Width(); ++x)
        if (At(x, y) != paper) out.push_back({x, y});
    return out;
  }
  // Declared before dc, which is constructed with its address; members are built in declaration
  // order and destroyed in reverse.
  plat::Surface surface;
  plat::DC dc;
  CDrawDC draw;
};

// Two connected lines, from a through b to c, drawn with one pen of the table given by its index.
struct Stroke {
  int32_t pen;
  Point a, b, c;
};

// The strokes drawn with plain platform lines, as the reference picture.
void DrawStrokes(plat::DC& dc, const std::vector<Stroke>& strokes) {
  // LineTo leaves out its last pixel. The corner b is still painted, as the start of the second
  // line, but c is not, so a stroke has to aim one pixel past the last one wanted.
  for (const Stroke& s : strokes) {
    dc.SelectPen(GdiResources()->Pen(s.pen));
    dc.MoveTo(s.a.x, s.a.y);
    dc.LineTo(s.b.x, s.b.y);
    dc.LineTo(s.c.x, s.c.y);
  }
}

bool SamePicture(const Sheet& a, const Sheet& b) {
  // Only a's size is used for the loops, so both sheets must have the same dimensions.
  for (int32_t y = 0; y < a.surface.Height(); ++y)
    for (int32_t x = 0; x < a.surface.Width(); ++x)
      if (a.At(x, y) != b.At(x, y)) return false;
  return true;
}

}  // namespace

// Compares each bevel with the same strokes drawn by plain lines. In "raised" the first stroke
// aims at t - 1 = 5, so its right edge ends at y = 6; the second stops short of (l, b - 1) and
// leaves the corner to the first pen. Where strokes overlap the later one wins, so their order in
// the table matters.
TEST(Bevels, StrokesEndsIncludedAndThePenComesBack) {
  const int32_t l = 5, t = 6, r = 30, b = 25;
  struct Case {
    const char* what;
    void (CDrawDC::*draw)(const Rect&);
    std::vector<Stroke> strokes;
  };
  const std::vector<Case> cases = {
      {"raised", &CDrawDC::BevelRaised, {{22, {l, b - 1}, {r - 1, b - 1}, {r - 1, t - 1}}, {25, {r - 2, t}, {l, t}, {l, b - 1}}}},
      {"flat", &CDrawDC::BevelFlat, {{24, {l, b - 1}, {r - 1, b - 1}, {r - 1, t - 1}}, {23, {r - 2, t}, {l, t}, {l, b - 1}}}},
      {"sunken", &CDrawDC::BevelSunken, {{25, {l, b - 1}, {r - 1, b - 1}, {r - 1, t - 1}}, {24, {r - 2, t}, {l, t}, {l, b - 1}}}},
      {"raised twice",
       &CDrawDC::BevelRaised2,
       {{24, {l, b - 2}, {r - 2, b - 2}, {r - 2, t - 1}},
        {22, {l, b - 1}, {r - 1, b - 1}, {r - 1, t - 1}},
        {25, {r - 2, t}, {l, t}, {l, b - 1}},
        {23, {l + 1, b - 3}, {l + 1, t + 1}, {r - 2, t + 1}}}},
      {"sunken twice",
       &CDrawDC::BevelSunken2,
       {{24, {l, b - 1}, {l, t}, {r - 1, t}},
        {22, {l + 1, b - 2}, {l + 1, t + 1}, {r - 1, t + 1}},
        {23, {r - 2, t + 1}, {r - 2, b - 2}, {l + 1, b - 2}},
        {25, {r - 1, t}, {r - 1, b - 1}, {l, b - 1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sheet ours, want;
    // A pen the bevels do not use is selected first, so the check below proves that the caller's
    // pen is put back.
    const plat::Pen mine(plat::PS_SOLID, 0, 0x00FF00);
    ours.draw.SelectPen(&mine);
    (ours.draw.*c.draw)({l, t, r, b});
    // Each stroke consists of two lines, so the counter must show twice the number of strokes.
    EXPECT_EQ(ours.draw.segmentCount, static_cast<int32_t>(2 * c.strokes.size()));
    EXPECT_EQ(ours.dc.GetPen(), &mine);
    DrawStrokes(want.dc, c.strokes);
    EXPECT_TRUE(SamePicture(ours, want));
  }
  // Buttons fill inside the bevel, inset by 2, with the button face.
  Sheet button;
  button.draw.ButtonSunken({l, t, r, b});
  EXPECT_EQ(button.At(l + 2, t + 2), plat::GetSysColor(plat::COLOR_BTNFACE));
  // The fill excludes its right and bottom edges: inset by 2 it ends before r - 2, which makes r -
  // 3 the last filled column.
  EXPECT_EQ(button.At(r - 3, b - 3), plat::GetSysColor(plat::COLOR_BTNFACE));
  EXPECT_EQ(button.At(r - 1, b - 1), plat::GetSysColor(plat::COLOR_BTNHIGHLIGHT)) << "the outer stroke stays";
  EXPECT_EQ(button.At(l + 1, t + 1), plat::GetSysColor(plat::COLOR_3DDKSHADOW)) << "the inner stroke stays";
}

TEST(Arrows, HeadsLinesAndPendingLines) {
  {
    Sheet s;
    s.draw.MoveTo(10, 10);
    s.draw.LineToWithArrow(11, 10, 8);
    EXPECT_TRUE(s.Changed().empty()) << "one pixel away: not even the line";
    EXPECT_EQ(s.draw.segmentCount, 0);
  }
  {
    // Size 20 on a 10-pixel line: barbs of length 10, ends at (5, 23) and (5, 17).
    Sheet s;
    // The barbs lie 15 degrees off the line. With length 10 they reach back 9.66 and sideways 2.59
    // from the tip, so the lower one ends at (5.34, 22.59), which rounds to (5, 23).
    s.draw.MoveTo(5, 20);
    s.draw.LineToWithArrow(15, 20, 20);
    EXPECT_EQ(s.At(5, 23), 0u);
    EXPECT_EQ(s.At(5, 17), 0u);
    EXPECT_EQ(s.At(5, 24), kPaper);
    EXPECT_EQ(s.draw.segmentCount, 3);
  }
  {
    // The middle head of a 20-pixel segment: L = min(10, 8) = 8, the tip at 10 + 4 = 14.
    Sheet s;
    s.draw.MoveTo(0, 20);
    s.draw.MidArrowHead(20, 20, 8, false);
    // Device lines leave out their last pixel, the tip.
    EXPECT_EQ(s.At(13, 20), 0u);
    EXPECT_EQ(s.At(14, 20), kPaper);
    EXPECT_EQ(s.At(6, 22), 0u) << "barb end 14 - 7.73, 20 + 2.07";
    EXPECT_EQ(s.draw.currentX, 20);
    EXPECT_EQ(s.draw.segmentCount, 3) << "two barbs and the segment";
  }
  {
    Sheet s;
    // At the middle the curve runs level, so the barbs end 7.73 behind the tip and 2.07 to each
    // side: (12.27, 18.07) and (12.27, 13.93), rounded to (12, 18) and (12, 14).
    s.draw.MoveTo(2, 30);
    s.draw.QuadArrowHead(20, 2, 38, 30, 8, false);
    // Tip at the curve's middle (2 + 40 + 38) / 4 = 20, (30 + 4 + 30) / 4 = 16, pointing along x.
    EXPECT_EQ(s.At(19, 16), 0u);
    EXPECT_EQ(s.At(12, 18), 0u);
    EXPECT_EQ(s.At(12, 14), 0u);
    EXPECT_EQ(s.draw.currentX, 38);
    EXPECT_EQ(s.draw.segmentCount, 5);
    Sheet end;
    end.draw.MoveTo(2, 30);
    end.draw.CubicArrowHead({2, 2}, {30, 2}, {30, 30}, 8, true);
    EXPECT_EQ(end.At(28, 22), 0u) << "pointing down from c2: barb 30 - 2.07, 30 - 7.73";
    EXPECT_EQ(end.At(32, 22), 0u);
    EXPECT_EQ(end.At(30, 30), kPaper) << "the tip, left out";
    EXPECT_EQ(end.draw.currentY, 30);
  }
  {
    // The pending line waits for a second segment; then pen 27 draws it.
    Sheet s;
    // Sets the point where the pending line will end. Once the second segment has reached (30,
    // 20), the line runs from there to (2, 2), and the current point moves along with it.
    s.draw.SetLineEnd(2, 2);
    s.draw.MoveTo(2, 30);
    s.draw.LineTo(30, 30);
    s.draw.FinishLine(false, false, 8, nullptr);
    EXPECT_EQ(s.At(30, 15), kPaper);
    s.draw.LineTo(30, 20);
    s.draw.FinishLine(false, false, 8, nullptr);
    // (16, 11) is halfway between (30, 20) and (2, 2).
    EXPECT_EQ(s.At(16, 11), 0xC0C0C0u) << "pen 27";
    EXPECT_EQ(s.draw.currentX, 2);
  }
}

TEST(Curves, PolylinesOfAtMostThirtyPointsAndInvisibleOnes) {
  Sheet s(60, 60);
  s.draw.MoveTo(2, 50);
  s.draw.CubicTo({2, 2}, {55, 2}, {55, 50});
  EXPECT_GE(s.draw.segmentCount, 2);
  EXPECT_LE(s.draw.segmentCount, 30);
  EXPECT_EQ(s.draw.currentX, 55);
  // The curve comes down vertically from its second control point, and the end pixel (55, 50)
  // itself is left out, so the one above it is tested.
  EXPECT_EQ(s.At(55, 49), 0u);
  const int32_t cubic = s.draw.segmentCount;
  s.draw.QuadTo(30, 58, 2, 50);
  EXPECT_LE(s.draw.segmentCount - cubic, 30);
  // The quadratic starts where the cubic ended, at (55, 50). At t = 0.75 it passes through about
  // (15.8, 53).
  EXPECT_EQ(s.At(16, 53), 0u) << "the quadratic's middle";
  Sheet far;
  // All points lie far outside the 40x40 surface. The segments are still counted and the current
  // point still moves, so a later LineTo continues from the right place.
  far.draw.MoveTo(5000, 5000);
  far.draw.QuadTo(6000, 5000, 7000, 7000);
  EXPECT_EQ(far.draw.segmentCount, 3);
  EXPECT_EQ(far.draw.currentX, 7000);
  EXPECT_TRUE(far.Changed().empty());
}

TEST(Markers, HandlesNodesAndNumbers) {
  {
    Sheet s;
    s.draw.DrawHandleSquare(10, 10, 3);
    const auto changed = s.Changed();
    // A half size of 3 gives a 7x7 square, whose outline is 4 * 6 = 24 pixels.
    EXPECT_EQ(changed.size(), 24u) << "one 7x7 outline";
    EXPECT_EQ(s.At(7, 7), 0x0000FFu);
    EXPECT_EQ(s.At(13, 13), 0x0000FFu);
    // From half size 4 the marker has a red 9x9 outline, 21 to 29, around a white one, 22 to 28.
    // The centre keeps the paper colour in both cases.
    s.draw.DrawHandleSquare(25, 25, 4);
    EXPECT_EQ(s.At(21, 21), 0x0000FFu);
    EXPECT_EQ(s.At(22, 22), 0xFFFFFFu) << "the inner white 7x7 square";
    EXPECT_EQ(s.At(28, 28), 0xFFFFFFu);
    EXPECT_EQ(s.At(25, 25), kPaper);
  }
  {
    // Node markers invert the picture under the cell's black pixels; twice restores it.
    Sheet s(20, 20, 0xFFFFFF);
    s.draw.DrawNodeMarker(10, 10, 1);
    plat::Bitmap* strip = GdiResources()->Bitmap(8);
    const auto& cells = static_cast<const plat::Surface&>(*strip);
    for (int32_t y = 0; y < 7; ++y)
      for (int32_t x = 0; x < 7; ++x) {
        // The two sevens have different origins: in the strip, cell 1 begins at 1 * 7, while on
        // the sheet the marker centred on 10 begins at 10 - 3.
        const bool ink = (cells.At(7 + x, y) & 0xFFFFFF) == 0;
        ASSERT_EQ(s.At(7 + x, 7 + y), ink ? 0u : 0xFFFFFFu) << x << "," << y;
      }
    s.draw.DrawNodeMarker(10, 10, 1);
    EXPECT_TRUE(s.Changed(0xFFFFFF).empty());
  }
  {
    // -12 centred on x = 100: cells at 93, 98, 103.
    Sheet s(120, 10, 0xFFFFFF);
    // Three cells spaced 5 pixels apart take 15 pixels, so the first starts at 100 - 7 = 93.
    s.draw.DrawSmallNumber(100, 2, -12, 2, plat::SRCCOPY);
    int32_t lo = 1000, hi = -1;
    for (const Point& p : s.Changed(0xFFFFFF)) {
      lo = std::min(lo, p.x);
      hi = std::max(hi, p.x);
    }
    EXPECT_EQ(lo, 93) << "the minus cell's first ink column";
    EXPECT_LE(hi, 106);
    EXPECT_GE(hi, 104);
    // 6x8 digits invert into the picture.
    Sheet d(40, 10, 0xFFFFFF);
    d.draw.DrawDigits(3, 1, 7);
    EXPECT_FALSE(d.Changed(0xFFFFFF).empty());
    // The digits are inverted into the picture, so drawing the same number again at the same place
    // removes it.
    d.draw.DrawDigits(3, 1, 7);
    EXPECT_TRUE(d.Changed(0xFFFFFF).empty());
  }
}

TEST(Patterns, CheckerLinesFramesAndThickFrames) {
  Sheet s(20, 20, 0xFFFFFF);
  // The checker brush is a mono pattern and takes its two colours from the context's text and
  // background colours, so they must differ for the alternation to show.
  s.draw.SetTextColors(0x000000, 0xFFFFFF);
  s.draw.PatternHLine(2, 12, 5, plat::PATCOPY);
  // The pattern call leaves the checker brush selected, unlike the bevels, which restore the pen
  // they found.
  EXPECT_EQ(s.draw.currentBrush, GdiResources()->Brush(4));
  for (int32_t x = 2; x < 11; ++x) EXPECT_NE(s.At(x, 5), s.At(x + 1, 5)) << "alternating at " << x;
  // The end coordinate is exclusive: x = 11 is the last pixel drawn.
  EXPECT_EQ(s.At(12, 5), 0xFFFFFFu);
  // The XOR frame: 3 pixels deep, half the pixels inverted, and gone again when drawn twice.
  Sheet f(20, 20, 0xFFFFFF);
  f.draw.XorCheckerFrame({2, 2, 18, 18});
  EXPECT_EQ(f.At(10, 10), 0xFFFFFFu);
  // Exactly one of two neighbouring pixels is inverted, whichever phase the checker starts in.
  EXPECT_NE(f.At(2, 2) == 0xFFFFFFu, f.At(3, 2) == 0xFFFFFFu);
  int32_t changed = static_cast<int32_t>(f.Changed(0xFFFFFF).size());
  // The rectangle is 16x16 and the untouched inside 10x10, which leaves 156 frame pixels, of which
  // the checker inverts 78.
  EXPECT_EQ(changed, (16 * 16 - 10 * 10) / 2);
  f.draw.XorCheckerFrame({2, 2, 18, 18});
  EXPECT_TRUE(f.Changed(0xFFFFFF).empty());
  Sheet t(20, 20, 0xFFFFFF);
  t.draw.FrameThick({2, 2, 18, 18}, 2);
  EXPECT_EQ(t.At(2, 10), 0u);
  EXPECT_EQ(t.At(17, 10), 0x000042u);
  EXPECT_EQ(t.At(10, 2), 0u);
  EXPECT_EQ(t.At(10, 17), 0u);
  EXPECT_EQ(t.At(10, 10), 0xFFFFFFu);
}

TEST(DrawingSheet, EveryPictureOnOnePageForALook) {
  // Rows are placed by fixed coordinates, and the checks further down read some of them back.
  // Moving a picture means moving its check as well.
  Sheet s(320, 370, 0xFFFFFF);
  CDrawDC& d = s.draw;
  // Row 1: node markers, corner and centre markers, handles.
  for (int32_t k = 0; k < 6; ++k) d.DrawNodeMarker(10 + 12 * k, 10, k);
  d.DrawRectCornerMarkers({90, 5, 120, 25});
  d.DrawCentreMarker({90, 5, 120, 25});
  d.DrawHandleSquare(140, 12, 3);
  d.DrawHandleSquare(160, 12, 5);
  d.DrawHandleCircle(180, 12, 5);
  d.DrawDot(200, 12, 6, true);
  d.DrawDot(215, 12, 6, false);
  d.DrawCross({230, 5, 245, 20});
  // Row 2: digits.
  d.DrawDigits(5, 32, -1234567890);
  d.DrawSmallNumber(120, 34, 9876543, 0, plat::SRCCOPY);
  d.DrawSmallNumber(250, 34, -42, 2, plat::SRCCOPY);
  // Row 3: arrows and curves as device lines.
  d.MoveTo(5, 60);
  d.LineToWithArrow(60, 50, 8);
  d.MoveTo(70, 70);
  d.MidArrowHead(120, 50, 8, false);
  d.MoveTo(130, 70);
  d.QuadTo(160, 30, 190, 70);
  d.MoveTo(130, 70);
  d.QuadArrowHead(160, 30, 190, 70, 8, false);
  d.MoveTo(200, 70);
  d.CubicTo({210, 40}, {250, 90}, {260, 50});
  d.MoveTo(200, 70);
  d.CubicArrowHead({210, 40}, {250, 90}, {260, 50}, 8, true);
  // Row 4: patterns, frames and bevels.
  d.PatternHLine(5, 60, 85, plat::PATCOPY);
  d.PatternVLine(85, 110, 62, plat::PATCOPY);
  d.XorCheckerFrame({70, 82, 100, 110});
  d.FrameThick({105, 82, 135, 110}, 3);
  d.FillRectBrush0({140, 82, 150, 110});
  d.FillRectShadow({152, 82, 160, 110});
  d.BevelRaised({165, 82, 185, 110});
  d.BevelFlat({188, 82, 208, 110});
  d.BevelSunken({211, 82, 231, 110});
  d.ButtonRaised({234, 82, 262, 110});
  d.ButtonSunken({265, 82, 293, 110});
  // Row 5: anti-aliased lines, polygons, arrows and curves into a 32-bit copy of the page.
  plat::Surface copy(320, 80);
  plat::DC copyDC(&copy);
  // Copies the page's band from y = 120 to 199 first, so that the anti-aliased drawing blends with
  // what is already there.
  copyDC.BitBlt(0, 0, 320, 80, &s.dc, 0, 120, plat::SRCCOPY);
  // The device forms draw in window coordinates too.
  copyDC.SetViewportOrg(0, -120);
  CDrawDC aa;
  // The same offset is passed again, because the DIB forms write to the surface's pixels directly
  // and do not go through the context's origin.
  aa.AttachDIBSection(&copyDC, &copy, 0, 120);
  for (int32_t i = 0; i < 8; ++i) aa.AALineDIB(5 + 6 * i, 195, 40 + 3 * i, 125, plat::Rgb(20, 20, 160), 100);
  const Point star[] = {{90, 125}, {100, 190}, {70, 150}, {112, 150}, {80, 190}};
  aa.AAPolygon(star, 5, plat::Rgb(160, 0, 0));
  aa.MoveTo(120, 190);
  aa.AALineToWithArrowDIB(170, 135, 10, 0);
  aa.AACubic({175, 190}, {185, 110}, {235, 210}, {245, 130}, plat::Rgb(0, 120, 0), 8);
  aa.AAQuadratic({250, 190}, {280, 110}, {310, 190}, 0, 16);
  aa.DottedHLineDIB(196, 250, 310, 0x0000FF, 0xFF0000, 100);
  aa.FillRectDIB(120, 192, 170, 197, plat::Rgb(255, 160, 0), 50);
  aa.DetachDIBSection();
  aa.drawDC = nullptr;
  // The origin must be back at zero before the copy returns, since BitBlt reads its source in
  // window coordinates too.
  copyDC.SetViewportOrg(0, 0);
  s.dc.BitBlt(0, 120, 320, 80, &copyDC, 0, 0, plat::SRCCOPY);
  // Row 6: the table's strips themselves (marker sets 612 and 122 side by side).
  CGdiResources& g = *GdiResources();
  d.BltBitmap(g.Bitmap(16), 2, 205, 119, 56, 0, 0, plat::SRCCOPY);
  ReleaseEnginePrefs();
  // The shared table was built earlier and keeps its entries. Only the second, local table below
  // sees this preference and loads set 122 as its bitmap 0.
  EnginePrefs().altFirstBitmap = 0;
  CGdiResources large;
  d.BltBitmap(large.Bitmap(0), 125, 205, 119, 56, 0, 0, plat::SRCCOPY);
  ReleaseEnginePrefs();
  int32_t x = 248, y = 205, rowHeight = 0;
  // Lays out the remaining bitmaps from left to right with 3-pixel gaps, starting a new row when
  // the next one would pass x = 318. The row height is that of its tallest bitmap.
  for (int32_t i = 1; i < 16; ++i) {
    plat::Bitmap* b = g.Bitmap(i);
    if (x + b->Width() > 318) {
      x = 2;
      y += rowHeight + 3;
      rowHeight = 0;
    }
    // The two strips above end at 205 + 56 = 261, so nothing in this layout may start higher than
    // 265.
    if (y < 265) y = 265, x = std::max(x, 2);
    d.BltBitmap(b, x, y, b->Width(), b->Height(), 0, 0, plat::SRCCOPY);
    x += b->Width() + 3;
    rowHeight = std::max(rowHeight, b->Height());
  }
  // What the page shows: six node markers, each its own picture.
  std::set<std::vector<ColorRef>> markers;
  for (int32_t k = 0; k < 6; ++k) {
    std::vector<ColorRef> cell;
    // Each marker is 7x7 around (10 + 12k, 10), which gives 49 pixels; a count of 49 white ones
    // would mean that nothing was drawn.
    for (int32_t y = 7; y <= 13; ++y)
      for (int32_t x = 7 + 12 * k; x <= 13 + 12 * k; ++x) cell.push_back(s.At(x, y));
    EXPECT_NE(std::count(cell.begin(), cell.end(), 0xFFFFFFu), 49) << "marker " << k;
    markers.insert(cell);
  }
  // The set merges equal pictures, so six entries mean that no two markers look alike.
  EXPECT_EQ(markers.size(), 6u);
  // The anti-aliased row came back from its 32-bit copy: the blue fan and the red star.
  auto tinted = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t shift) {
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) {
        const ColorRef c = s.At(x, y);
        const int32_t own = c >> shift & 0xFF, rest = (c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF) - own;
        if (own > 120 && own > rest) return true;
      }
    return false;
  };
  EXPECT_TRUE(tinted(5, 125, 65, 195, 16)) << "blue lines";
  EXPECT_TRUE(tinted(70, 125, 112, 190, 0)) << "red star";
  EXPECT_FALSE(tinted(5, 125, 65, 195, 0)) << "no red among the blue lines";
  // Three times larger, so that single pixels can be judged.
  plat::Surface big(960, 1110);
  plat::DC bigDC(&big);
  bigDC.StretchBlt(0, 0, 960, 1110, &s.dc, 0, 0, 320, 370, plat::SRCCOPY);
  // Checks a sample of the pixels, each read inside its 3x3 block, to show that the enlargement
  // repeats pixels without blending them.
  for (int32_t y = 0; y < 370; y += 7)
    for (int32_t x = 0; x < 320; x += 5) ASSERT_EQ(bigDC.GetPixel(3 * x + 1, 3 * y + 2), s.At(x, y)) << x << "," << y;
  const auto path = lumitest::ArtifactsDir() / "ui_drawing_sheet.png";
  ASSERT_TRUE(plat::WritePng(big, path));
  // A rough lower limit, enough to tell a real picture from an empty or truncated file.
  EXPECT_GT(std::filesystem::file_size(path), 1000u);
}
