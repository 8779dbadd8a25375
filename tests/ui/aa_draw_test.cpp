// Anti-aliased drawing into the 32-bit copy, the small digit strips and the GDI table.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/core/resources.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "test_support.h"
#include "ui/draw_dc.h"
#include "ui/gdi_resources.h"
#include "ui/small_digits.h"
#include "ui/ui_resources.h"

using plat::Rect;

namespace {

// A white 32-bit picture with a drawing context whose copy is the picture itself.
struct Canvas {
  explicit Canvas(int32_t w = 40, int32_t h = 30) : surface(w, h), dc(&surface) {
    surface.Fill(0xFFFFFFFFu);
    draw.AttachDIBSection(&dc, &surface, 0, 0);
  }
  ~Canvas() {
    draw.DetachDIBSection();
    draw.drawDC = nullptr;
  }
  bool Touched(int32_t x, int32_t y) const { return (surface.At(x, y) & 0xFFFFFF) != 0xFFFFFF; }
  int32_t TouchedCount() const {
    int32_t n = 0;
    for (int32_t y = 0; y < surface.Height(); ++y)
      for (int32_t x = 0; x < surface.Width(); ++x) n += Touched(x, y);
    return n;
  }
  plat::Surface surface;
  plat::DC dc;
  CDrawDC draw;
};

}  // namespace

TEST(AADrawing, SubpixelDotsAndFills) {
  Canvas c;
  // A dot on a whole pixel at scale 4 covers that pixel only.
  c.draw.PlotSubpixelDot(8, 8, 255, plat::Rgb(0, 0, 0), 4);
  EXPECT_EQ(c.surface.At(2, 2) & 0xFFFFFF, 0u);
  EXPECT_EQ(c.TouchedCount(), 1);
  // Half a pixel right spreads half to the neighbour.
  Canvas half;
  half.draw.PlotSubpixelDot(10, 8, 255, plat::Rgb(0, 0, 0), 4);
  EXPECT_TRUE(half.Touched(2, 2) && half.Touched(3, 2));
  EXPECT_EQ(half.TouchedCount(), 2);
  // Centred dots make a cross of five.
  Canvas cross;
  cross.draw.centredDots = 1;
  cross.draw.PlotSubpixelDot(40, 40, 255, plat::Rgb(0, 0, 0), 16);
  EXPECT_EQ(cross.TouchedCount(), 3) << "centred on a whole pixel: the pixel and its left and upper neighbours";
  // A 40 percent fill of a 3 x 3 block.
  Canvas fill;
  fill.draw.FillRectDIB(4, 4, 6, 6, plat::Rgb(255, 0, 0), 40);
  EXPECT_EQ(fill.TouchedCount(), 9);
  EXPECT_EQ(fill.surface.At(5, 5) & 0xFFFFFF, 0xFF9999u);
  // Nothing outside the copy.
  Canvas outside(10, 10);
  outside.draw.FillRectDIB(-5, -5, -1, -1, 0, 100);
  outside.draw.DottedHLineDIB(20, 0, 9, 0, 0, 100);
  EXPECT_EQ(outside.TouchedCount(), 0);
}

TEST(AADrawing, LinesAndCurves) {
  Canvas c;
  c.draw.SubpixelLine(2, 5, 20, 5, 0, 16);
  for (int32_t x = 3; x <= 20; ++x) EXPECT_TRUE(c.Touched(x, 5)) << x;
  EXPECT_FALSE(c.Touched(2, 5)) << "the start is not plotted";
  EXPECT_FALSE(c.Touched(10, 4));
  // A curve shorter than one pixel draws nothing; one between one and two pixels one dot.
  Canvas tiny;
  tiny.draw.AAQuadratic({5, 5}, {5, 5}, {5, 5}, 0, 16);
  EXPECT_EQ(tiny.TouchedCount(), 0);
  Canvas one;
  one.draw.AACubic({5, 5}, {5, 5}, {6, 5}, {6, 5}, 0, 16);
  EXPECT_EQ(one.TouchedCount(), 1);
  // A long curve is walked pixel by pixel: no gaps along its major direction.
  Canvas arc(60, 40);
  arc.draw.AACubic({2, 30}, {15, 2}, {40, 2}, {55, 30}, 0, 16);
  for (int32_t x = 4; x < 54; ++x) {
    bool any = false;
    for (int32_t y = 0; y < 40; ++y) any = any || arc.Touched(x, y);
    EXPECT_TRUE(any) << "column " << x;
  }
  // A curve wholly outside the visible area still moves the current point on.
  Canvas clipped;
  clipped.dc.IntersectClipRect({0, 0, 10, 10});
  clipped.draw.AACubic({100, 100}, {120, 90}, {140, 90}, {160, 100}, 0, 16);
  EXPECT_EQ(clipped.TouchedCount(), 0);
  EXPECT_EQ(clipped.draw.currentX, 160);
  EXPECT_EQ(clipped.draw.segmentCount, 3);
}

TEST(SmallDigits, NumbersAndPlaces) {
  struct Case {
    int32_t value, base;
    const char* text;
  };
  for (const Case c : {Case{-255, 16, "-FF"}, Case{0, 2, "0"}, Case{10, 10, "10"}, Case{-7, 2, "-111"},
                       Case{INT32_MIN, 16, "-80000000"}}) {
    const std::string s = FormatNumberInBase(c.value, c.base);
    EXPECT_EQ(static_cast<size_t>(s[0]), s.size() - 1);
    EXPECT_EQ(s.substr(1), c.text);
  }
  EXPECT_EQ(StSmallDigits::CellOf('-'), 10);
  EXPECT_EQ(StSmallDigits::CellOf('7'), 7);
  EXPECT_EQ(StSmallDigits::CellOf('A'), 11);
  struct Hex {
    uint8_t c;
    int32_t v;
  };
  for (const Hex h : {Hex{'9', 9}, Hex{'a', 10}, Hex{'F', 15}, Hex{'g', 0}, Hex{200, 0}}) EXPECT_EQ(HexDigitValue(h.c), h.v);
  StSmallDigits across(0);
  StVerticalSmallDigits up(0);
  EXPECT_EQ(across.GetStringRect(3, 2, 50, 0).left, 43);
  const Rect r = up.GetStringRect(2, 0, 5, 100);
  EXPECT_EQ(r.top, 88);
  EXPECT_EQ(r.bottom, 100);
}

TEST(SmallDigits, DrawTheStripsCells) {
  // The program's strip, installed as a resource of this test.
  const auto file = lumitest::SourceDir() / "src/editor/pictures/digits_horizontal.png";
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(png.empty()) << file;
  const plat::ImageResource images[] = {{kSmallDigitsStrip, plat::ImageKind::bitmap, 68, 6, 1, 0, 0, png}};
  const plat::ResourceSet set{{}, {}, {}, {}, images, {}};
  plat::InstallResources(&set);
  {
    Canvas c(30, 12);
    CreateSmallDigits();
    DrawNumberInBase(c.draw, 2, 8, -4, 10, true, 0, plat::SRCCOPY);
    // "-" from x 2 and "4" from x 7, three rows down from y - 5.
    EXPECT_TRUE(c.Touched(3, 5)) << "the minus";
    int32_t inkOfFour = 0;
    for (int32_t y = 3; y < 9; ++y)
      for (int32_t x = 7; x < 11; ++x) inkOfFour += c.Touched(x, y);
    EXPECT_GT(inkOfFour, 4);
    EXPECT_FALSE(c.Touched(20, 5));
    DeleteSmallDigits();
  }
  plat::RemoveResources(&set);
}

TEST(SmallLegend, ItemsCentredClippedAndBounded) {
  InstallUiResources();
  // Four 9x9 letter tiles stacked.
  StSmallLegend legend(9, 521);
  EXPECT_EQ(legend.cellWidth, 9);
  EXPECT_EQ(legend.stripHeight, 36);
  const Rect item = legend.GetItemRect(20, 20);
  EXPECT_EQ(item, (Rect{16, 16, 25, 25}));
  plat::Surface surface(40, 40);
  surface.Fill(0x00FF00);
  plat::DC dc(&surface);
  CDrawDC draw;
  draw.AttachDC(&dc);
  const Rect all{0, 0, 40, 40};
  EXPECT_EQ(legend.DrawItem(draw, all, 4, 20, 20, plat::SRCCOPY), 0) << "past the strip";
  EXPECT_EQ(legend.DrawItem(draw, all, -1, 20, 20, plat::SRCCOPY), 0);
  EXPECT_EQ(legend.DrawItem(draw, all, INT32_MAX, 20, 20, plat::SRCCOPY), 0) << "the last index there is";
  EXPECT_EQ(legend.DrawItem(draw, {30, 30, 40, 40}, 2, 20, 20, plat::SRCCOPY), 0) << "outside the clip";
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(surface.At(x, y) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(legend.DrawItem(draw, {24, 24, 40, 40}, 2, 20, 20, plat::SRCCOPY), 1) << "one pixel in the clip";
  const auto strip = LoadResourceBitmap(521);
  const auto& cells = static_cast<const plat::Surface&>(*strip);
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 9; ++x)
      ASSERT_EQ(surface.At(16 + x, 16 + y) & 0xFFFFFF, cells.At(x, 18 + y) & 0xFFFFFF) << x << "," << y;
  // A cell taller than the strip never reads past it.
  StSmallLegend tall(40, 521, 4);
  EXPECT_EQ(tall.cellWidth, 4);
  EXPECT_EQ(tall.DrawItem(draw, all, 0, 20, 20, plat::SRCCOPY), 0);
  draw.drawDC = nullptr;
  plat::RemoveResources(&UiResources());
}
