#include "ui/draw_dc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace plat;

namespace {

constexpr uint32_t kScreen = 0x00336699;  // what the window showed before the paint

// A window surface with its paint DC.
struct Screen {
  Surface s{40, 30};
  DC dc{&s};
  Screen() { s.Fill(kScreen); }
  PaintStruct Paint(Rect r) { return {&dc, false, r}; }
};

// A window that lends out one DC and counts what comes back.
struct FakeWindow : DCWindow {
  Surface s{10, 10};
  DC dc{&s};
  int32_t lent = 0;
  int32_t released = 0;
  DC* GetDC() override {
    ++lent;
    return &dc;
  }
  int32_t ReleaseDC(DC* d) override {
    if (d != &dc) return 0;
    ++released;
    return 1;
  }
};

}  // namespace

// Odd and even paint rectangles: the buffer starts on even coordinates with one extra row and
// column, drawing lands in window coordinates, and the final copy covers exactly the paint
// rectangle.
TEST(DrawDC, BufferGeometryAndFinalCopy) {
  const Rect cases[] = {{5, 7, 20, 16}, {4, 6, 20, 16}, {1, 1, 2, 2}, {0, 0, 40, 30}};
  for (const Rect& pr : cases) {
    Screen screen;
    CDrawDC dc(screen.Paint(pr));
    EXPECT_EQ(dc.BeginBuffer(), OPAQUE);
    EXPECT_EQ(dc.bufferLeft, pr.left & ~1);
    EXPECT_EQ(dc.bufferTop, pr.top & ~1);
    EXPECT_EQ(dc.bufferWidth, pr.right - dc.bufferLeft + 1);
    EXPECT_EQ(dc.bufferHeight, pr.bottom - dc.bufferTop + 1);
    ASSERT_NE(dc.bufferBitmap, nullptr);
    EXPECT_NE(dc.drawDC, &screen.dc);
    const auto& buffer = static_cast<const Surface&>(*dc.bufferBitmap);
    EXPECT_EQ(buffer.At(0, 0), 0xFFFFFFu) << "the buffer starts white";
    // A black pixel at every window position of the paint rectangle's corners.
    dc.drawDC->SetPixel(pr.left, pr.top, 0);
    dc.drawDC->SetPixel(pr.right - 1, pr.bottom - 1, 0);
    EXPECT_EQ(buffer.At(pr.left - dc.bufferLeft, pr.top - dc.bufferTop), 0u);
    dc.EndBuffer(1);
    EXPECT_EQ(dc.bufferBitmap, nullptr);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        const bool inside = pr.Contains({x, y});
        const bool corner = (x == pr.left && y == pr.top) || (x == pr.right - 1 && y == pr.bottom - 1);
        const uint32_t want = !inside ? kScreen : corner ? 0u : 0xFFFFFFu;
        ASSERT_EQ(screen.s.At(x, y), want) << x << "," << y << " paint " << pr.left << "," << pr.top;
      }
  }
}

// Patterns drawn through a buffer match the window's own phase, whatever the paint rectangle.
TEST(DrawDC, PatternsKeepTheirPhaseWithTheWindow) {
  const Brush checker = Brush::MonoPattern({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55});
  Screen direct;
  direct.dc.SetTextColor(0);
  direct.dc.SetBkColor(0xFFFFFF);
  direct.dc.FillRect({3, 5, 17, 12}, &checker);
  for (const Rect& pr : {Rect{3, 5, 17, 12}, Rect{2, 4, 17, 12}}) {
    Screen screen;
    CDrawDC dc(screen.Paint(pr));
    dc.BeginBuffer();
    dc.SetTextColors(0, 0xFFFFFF);
    dc.FillRectBrush({3, 5, 17, 12}, &checker);
    dc.EndBuffer(1);
    for (int y = 5; y < 12; ++y)
      for (int x = 3; x < 17; ++x) ASSERT_EQ(screen.s.At(x, y), direct.s.At(x, y)) << x << "," << y;
  }
}

// The 32-bit copy holds the buffer as B, G, R, 0; what is drawn into it is what the window
// shows, and writing it back puts it into the buffer.
TEST(DrawDC, BufferAndItsCopyRoundTrip) {
  Screen screen;
  const Rect pr{3, 3, 13, 9};
  CDrawDC dc(screen.Paint(pr));
  EXPECT_EQ(dc.CopyBufferToDIB(), 0) << "no buffer yet";
  dc.BeginBuffer();
  dc.SetBrushColor(Rgb(10, 20, 30));
  dc.FillRect({4, 4, 8, 8});
  ASSERT_EQ(dc.CopyBufferToDIB(), 1);
  EXPECT_EQ(dc.dibInfo.headerSize, 40);
  EXPECT_EQ(dc.dibInfo.width, dc.bufferWidth);
  EXPECT_EQ(dc.dibInfo.height, -dc.bufferHeight);
  EXPECT_EQ(dc.dibInfo.planes, 1);
  EXPECT_EQ(dc.dibInfo.bitCount, 32);
  auto px = [&](int32_t wx, int32_t wy) {
    return dc.dibBits + ((wy - dc.bufferTop) * dc.bufferWidth + (wx - dc.bufferLeft)) * 4;
  };
  EXPECT_EQ(px(5, 5)[0], 30);  // blue
  EXPECT_EQ(px(5, 5)[1], 20);
  EXPECT_EQ(px(5, 5)[2], 10);
  EXPECT_EQ(px(5, 5)[3], 0);
  EXPECT_EQ(px(9, 5)[0], 255);
  px(9, 5)[2] = 0;  // draw on the copy: a cyan pixel
  ASSERT_GT(dc.CopyDIBToBuffer(), 0);
  EXPECT_EQ(static_cast<const Surface&>(*dc.bufferBitmap).At(9 - dc.bufferLeft, 5 - dc.bufferTop), 0x00FFFFu);
  px(10, 5)[1] = 0;  // and one more that only the copy has
  dc.EndBuffer(1);
  EXPECT_EQ(screen.s.At(5, 5), 0x0A141Eu);
  EXPECT_EQ(screen.s.At(9, 5), 0x00FFFFu);
  EXPECT_EQ(screen.s.At(10, 5), 0xFF00FFu) << "the copy is what is shown";
  EXPECT_EQ(screen.s.At(2, 5), kScreen);
  EXPECT_EQ(screen.s.At(13, 5), kScreen) << "the copy, too, stops at the paint rectangle";
  EXPECT_EQ(dc.dibBits, nullptr);
}

TEST(DrawDC, AlignedBitmapBlitsPlaceCells) {
  // A strip of three 4x3 cells, cell k filled with grey level 0x10 * (k + 1).
  Surface strip(12, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 12; ++x) strip.At(x, y) = 0x101010u * static_cast<uint32_t>(x / 4 + 1 + (y / 3) * 3);
  struct Case {
    int32_t align;
    int32_t left, top;
  };
  const Case cases[] = {
      {0x00, 10, 10}, {0x01, 6, 10}, {0x02, 8, 10}, {0x10, 10, 7},
      {0x20, 10, 9},  {0x12, 8, 7},  {0x21, 6, 9},  {0x33, 10, 10},
  };
  for (const Case& c : cases) {
    Surface s(24, 24);
    DC target(&s);
    CDrawDC dc;
    dc.AttachDC(&target);
    EXPECT_EQ(dc.BltBitmapCell(&strip, 10, 10, 4, 3, (1 << 16) | 2, SRCCOPY, c.align), 1)
        << "opened and closed";
    EXPECT_EQ(dc.blitDC, nullptr);
    Rect ink{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x)
        if (s.At(x, y)) {
          ink = Union(ink, {x, y, x + 1, y + 1});
          ASSERT_EQ(s.At(x, y), 0x606060u) << "row 1, column 2 is cell 6";
        }
    EXPECT_EQ(ink, (Rect{c.left, c.top, c.left + 4, c.top + 3})) << "align 0x" << std::hex << c.align;
  }

  // With the blit DC held open, blits leave it open and reuse the selected bitmap.
  Surface s(8, 8);
  DC target(&s);
  CDrawDC dc;
  dc.AttachDC(&target);
  dc.OpenBlitDC();
  EXPECT_EQ(dc.BltBitmap(&strip, 0, 0, 4, 3, 0, 0, SRCCOPY), 1);
  EXPECT_EQ(dc.BltBitmapAligned(&strip, 8, 8, 4, 0, 4, 3, SRCCOPY, 0x11), 0);
  EXPECT_NE(dc.blitDC, nullptr);
  EXPECT_EQ(dc.blitBitmap, &strip);
  EXPECT_EQ(s.At(0, 0), 0x101010u);
  EXPECT_EQ(s.At(7, 7), 0x202020u);
  EXPECT_EQ(dc.CloseBlitDC(), 1);
  EXPECT_EQ(dc.CloseBlitDC(), 0);
}

// Text through a raster operation: DSxn inverts exactly the pixels under the glyphs, and
// doing it twice gives the picture back.
TEST(DrawDC, TextThroughARasterOperationInverts) {
  Surface s(80, 24);
  std::mt19937 rng(5);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 80; ++x) s.At(x, y) = rng() & 0xFFFFFF;
  const std::vector<uint32_t> before(s.Row(0), s.Row(0) + 80 * 24);
  DC target(&s);
  CDrawDC dc;
  dc.AttachDC(&target);
  const Rect r{2, 2, 78, 22};
  EXPECT_GT(dc.DrawTextROP(r, "Invert", DT_SINGLELINE, true, 0x990066), 0);
  EXPECT_EQ(dc.blitDC, nullptr);
  int32_t inverted = 0;
  for (int i = 0; i < 80 * 24; ++i) {
    const uint32_t now = s.Row(0)[i];
    if (now == before[i]) continue;
    ASSERT_EQ(now, ~before[i] & 0xFFFFFF) << i;
    ASSERT_TRUE(r.Contains({i % 80, i / 80}));
    ++inverted;
  }
  EXPECT_GT(inverted, 40);
  dc.DrawTextROP(r, "Invert", DT_SINGLELINE, true, 0x990066);
  EXPECT_EQ(std::vector<uint32_t>(s.Row(0), s.Row(0) + 80 * 24), before);

  // SRCAND leaves black glyphs on an untouched picture.
  dc.DrawTextROP(r, "Invert", DT_SINGLELINE, true, SRCAND);
  int32_t black = 0;
  for (int i = 0; i < 80 * 24; ++i) {
    const uint32_t now = s.Row(0)[i];
    if (now != before[i]) {
      ASSERT_EQ(now, 0u);
      ++black;
    }
  }
  EXPECT_EQ(black, inverted);
}

TEST(DrawDC, LinesCountSegmentsAndSelectionsAreRemembered) {
  Surface s(10, 10);
  s.Fill(0xFFFFFF);
  DC target(&s);
  CDrawDC dc;
  dc.AttachDC(&target);
  EXPECT_EQ(target.GetBkMode(), TRANSPARENT);
  dc.SetLineEnd(9, 9);
  EXPECT_EQ(dc.HLine(0, 5, 1), 1);
  EXPECT_EQ(dc.VLine(0, 5, 7), 2);
  EXPECT_EQ(dc.currentX, 7);
  EXPECT_EQ(dc.currentY, 5);
  EXPECT_EQ(s.At(4, 1), 0u);
  EXPECT_EQ(s.At(5, 1), 0xFFFFFFu);
  dc.SetLineEnd(1, 1);
  EXPECT_EQ(dc.segmentCount, 0);
  EXPECT_EQ(dc.lineEndX, 1);

  const Point pts[] = {{0, 8}, {3, 8}, {5, 3}, {5, 6}};
  const int32_t counts[] = {2, 2};
  dc.Polyline(pts, counts, 2);
  EXPECT_EQ(s.At(2, 8), 0u);
  EXPECT_EQ(s.At(5, 4), 0u);
  EXPECT_EQ(s.At(4, 5), 0xFFFFFFu) << "two polylines, not one";
  dc.Polyline(pts, nullptr, 0);

  EXPECT_EQ(dc.SelectPen(GetStockPen(WHITE_PEN)), GetStockPen(BLACK_PEN));
  EXPECT_EQ(dc.SelectPen(nullptr), nullptr);
  EXPECT_EQ(dc.currentPen, nullptr) << "a null pen is forgotten";
  EXPECT_EQ(target.GetPen(), GetStockPen(WHITE_PEN)) << "but not selected";
  dc.SetPenColor(Rgb(255, 0, 0));
  EXPECT_EQ(dc.currentPen, dc.ownedPen.get());
  dc.SetPenColor(Rgb(0, 255, 0));
  EXPECT_EQ(target.GetPen()->Color(), Rgb(0, 255, 0));

  dc.SaveDC();
  dc.SetBrushColor(Rgb(0, 0, 255));
  dc.Circle({4, 4}, 2);
  EXPECT_EQ(s.At(4, 4), 0xFFu);
  EXPECT_EQ(s.At(4, 2), 0x00FF00u);
  EXPECT_EQ(s.At(4, 7), 0xFFFFFFu);
  EXPECT_EQ(dc.RestoreDC(), 1);

  dc.BeginPath();
  dc.MoveTo(0, 0);
  dc.LineTo(9, 0);
  EXPECT_EQ(dc.StrokePath(), 1);
  EXPECT_EQ(dc.StrokePath(), 0) << "no path open";
  EXPECT_EQ(dc.pathOpen, 0);
}

TEST(DrawDC, AttachmentsAndFailedBuffers) {
  FakeWindow w;
  {
    CDrawDC dc;
    dc.AttachWindow(&w);
    EXPECT_EQ(dc.drawDC, &w.dc);
    DC other;
    dc.AttachDC(&other);
    dc.AttachWindow(&w);
    EXPECT_EQ(dc.drawDC, &w.dc) << "a context with a DC keeps it";
    EXPECT_EQ(w.lent, 1);
    dc.ReleaseWindowDC();
    EXPECT_EQ(dc.drawDC, nullptr);
    EXPECT_EQ(w.released, 1);
  }
  {
    CDrawDC dc;
    dc.AttachWindow(&w);
  }
  EXPECT_EQ(w.released, 2) << "the destructor gives the DC back";

  // A buffer too large to make: drawing goes to the window, EndBuffer has nothing to copy.
  Screen screen;
  CDrawDC dc(screen.Paint({2, 2, 1 << 20, 1 << 20}));
  dc.BeginBuffer();
  EXPECT_EQ(dc.bufferBitmap, nullptr);
  EXPECT_EQ(dc.drawDC, &screen.dc);
  EXPECT_EQ(dc.bufferSaveLevel, 0);
  EXPECT_EQ(screen.s.At(2, 2), 0xFFFFFFu);
  dc.BlackRect({3, 3, 5, 5});
  EXPECT_EQ(screen.s.At(4, 4), 0u);
  dc.EndBuffer(1);
  EXPECT_EQ(screen.s.At(4, 4), 0u);
}

// A context dies cleanly whatever it was left holding: a buffer without EndBuffer, an open blit
// DC, its own pen selected into a DC that lives on, an attached section.
TEST(DrawDC, DestructionFreesWhatTheContextOwnsOnly) {
  Screen screen;
  {
    CDrawDC dc(screen.Paint({0, 0, 20, 20}));
    dc.BeginBuffer();
    dc.CopyBufferToDIB();
    dc.OpenBlitDC();
    dc.FillSolidRect({0, 0, 5, 5}, 0);
  }
  EXPECT_EQ(screen.s.At(1, 1), kScreen) << "nothing was copied";
  {
    CDrawDC dc;
    dc.AttachDC(&screen.dc);
    dc.SetPenColor(Rgb(1, 2, 3));
    dc.SetBrushColor(Rgb(4, 5, 6));
  }
  screen.dc.MoveTo(0, 0);
  screen.dc.LineTo(3, 0);
  screen.dc.Rectangle(0, 2, 4, 6);
  EXPECT_EQ(screen.s.At(1, 0), 0u) << "the stock pen is back";

  Surface section(6, 4);
  DC sectionDC(&section);
  {
    CDrawDC dc;
    EXPECT_EQ(dc.AttachDIBSection(&sectionDC, &section, 10, 20), 1);
    EXPECT_EQ(dc.dibBits, section.Bits());
    EXPECT_EQ(dc.bufferWidth, 6);
    EXPECT_EQ(dc.dibInfo.height, -4);
    dc.dibBits[0] = 0x7F;
    EXPECT_EQ(dc.CopyBufferToDIB(), 0) << "a section is its own copy";
    EXPECT_EQ(dc.dibBits, section.Bits());
  }  // left attached: the section keeps its pixels
  EXPECT_EQ(section.Bits()[0], 0x7F);
}

TEST(DrawDC, RectangleHelpersAndFocusFrames) {
  Rect r{0, 0, 4, 4};
  InflateOrEmpty(r, -2);
  EXPECT_EQ(r, (Rect{2, 2, 2, 2}));
  InflateOrEmpty(r, -1);
  EXPECT_EQ(r, kEmptyRect);
  InflateOrEmpty(r, -5);
  EXPECT_EQ(r, kEmptyRect) << "no overflow";
  ExtendToContain(r, {3, -4});
  EXPECT_EQ(r, (Rect{3, -4, 3, -4}));
  ExtendToContain(r, {-1, 2});
  EXPECT_EQ(r, (Rect{-1, -4, 3, 2}));
  const UnitVec u = UnitVector({3, -4});
  EXPECT_DOUBLE_EQ(u.x, 0.6);
  EXPECT_DOUBLE_EQ(u.y, -0.8);
  EXPECT_EQ(UnitVector({0, 0}).x, 0.0);
  EXPECT_EQ((Point{1, 2} + Point{3, 4}) * 2, (Point{8, 12}));

  // Focus rectangles grow by one to the right and below, and vanish when drawn again.
  Surface s(12, 12);
  DC target(&s);
  CDrawDC dc;
  dc.AttachDC(&target);
  dc.FocusRect({2, 2, 6, 6});
  EXPECT_EQ(s.At(6, 6), 0xFFFFFFu);
  EXPECT_EQ(s.At(7, 7), 0u);
  dc.FocusRect({2, 2, 6, 6});
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) ASSERT_EQ(s.At(x, y), 0u);

  // The pair at a point: from the point's x across, between the top taken down to even less
  // one and the bottom; and from the left taken down to even less one, down to the point's y.
  // Odd and even corners tell the rounding apart.
  struct Case {
    Rect r;
    Point p;
    Rect across, down;
  } cases[] = {
      {{3, 3, 8, 8}, {4, 5}, {4, 1, 9, 9}, {1, 2, 9, 6}},
      {{4, 6, 9, 10}, {7, 12}, {7, 5, 10, 11}, {3, 5, 10, 13}},
  };
  for (const Case& c : cases) {
    Surface got(14, 14), want(14, 14);
    DC gotDC(&got), wantDC(&want);
    CDrawDC drawn;
    drawn.AttachDC(&gotDC);
    drawn.FocusRectsAt(c.r, (static_cast<uint32_t>(c.p.y) << 16) | static_cast<uint32_t>(c.p.x));
    wantDC.DrawFocusRect(c.across);
    wantDC.DrawFocusRect(c.down);
    EXPECT_EQ(std::memcmp(got.Bits(), want.Bits(), got.ByteSize()), 0) << c.r.left << "," << c.r.top;
  }
}

namespace {

// A surface as text: '.' white, '#' black, 'r' red, 'g' green, '?' anything else.
std::string Picture(const Surface& s) {
  std::string out;
  for (int32_t y = 0; y < s.Height(); ++y) {
    for (int32_t x = 0; x < s.Width(); ++x) {
      switch (Surface::ColorOf(s.At(x, y))) {
        case Rgb(255, 255, 255): out += '.'; break;
        case Rgb(0, 0, 0): out += '#'; break;
        case Rgb(255, 0, 0): out += 'r'; break;
        case Rgb(0, 255, 0): out += 'g'; break;
        default: out += '?'; break;
      }
    }
    out += '\n';
  }
  return out;
}

}  // namespace

// The rectangle helpers, each drawn on white: exactly its own pixels change.
TEST(DrawDC, RectangleDrawingHelpersTouchTheirOwnPixels) {
  Surface two(2, 2);  // a 2x2 source: red and green on the diagonal
  two.At(0, 0) = two.At(1, 1) = Surface::WordOf(Rgb(255, 0, 0));
  two.At(1, 0) = two.At(0, 1) = Surface::WordOf(Rgb(0, 255, 0));
  struct Case {
    const char* what;
    std::function<void(CDrawDC&)> draw;
    const char* picture;
  } cases[] = {
      {"FrameRectBlack", [](CDrawDC& dc) { dc.FrameRectBlack({1, 1, 5, 4}); },
       "......\n.####.\n.#..#.\n.####.\n......\n"},
      {"FrameRect with the current brush", [](CDrawDC& dc) {
         dc.SetBrushColor(Rgb(255, 0, 0));
         dc.FrameRect({0, 1, 3, 5});
       },
       "......\nrrr...\nr.r...\nr.r...\nrrr...\n"},
      {"FillSolidRect", [](CDrawDC& dc) { dc.FillSolidRect({2, 0, 4, 2}, Rgb(0, 255, 0)); },
       "..gg..\n..gg..\n......\n......\n......\n"},
      {"InvertRect", [](CDrawDC& dc) { dc.InvertRect({3, 2, 6, 5}); },
       "......\n......\n...###\n...###\n...###\n"},
      {"StretchBltBitmap doubling", [&two](CDrawDC& dc) { dc.StretchBltBitmap(&two, 1, 1, 4, 4, 0, 0, 2, 2, SRCCOPY); },
       "......\n.rrgg.\n.rrgg.\n.ggrr.\n.ggrr.\n"},
      {"StretchBltBitmap of one source pixel", [&two](CDrawDC& dc) { dc.StretchBltBitmap(&two, 4, 0, 2, 3, 1, 0, 1, 1, SRCCOPY); },
       "....gg\n....gg\n....gg\n......\n......\n"},
  };
  for (const Case& c : cases) {
    Surface s(6, 5);
    s.Fill(Surface::WordOf(Rgb(255, 255, 255)));
    DC target(&s);
    CDrawDC dc;
    dc.AttachDC(&target);
    c.draw(dc);
    EXPECT_EQ(Picture(s), c.picture) << c.what;
  }
}
