// Retained surfaces: painting through the program's handler, client DCs, XOR feedback,
// scrolling, and pictures of windows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/test/harness.h"
#include "platform/ui/wnd.h"

using namespace plat;

namespace {

// Paints a checkerboard of 8-pixel squares and remembers what it was asked to paint.
class Board : public Wnd {
public:
  static const MessageMap* ThisMap();
  const MessageMap* GetMessageMap() const override { return ThisMap(); }
  // One entry per WM_PAINT, in order, so the tests can count the paints as well as compare their
  // areas.
  std::vector<Rect> painted;

private:
  void OnPaint() {
    // Must exist before the next line, which reads the area to paint from it.
    PaintDC dc(this);
    painted.push_back(dc.Paint().rcPaint);
    const Brush dark = Brush::Solid(Rgb(40, 40, 120));
    const Brush light = Brush::Solid(Rgb(230, 230, 200));
    const Rect c = GetClientRect();
    // Draws the whole client area whatever part is invalid and relies on the DC's clipping to keep
    // other pixels unchanged. Light and dark follow (x + y) / 8: the square at (0, 0) gives 0 and
    // is light, (8, 0) gives 1 and is dark, (8, 8) gives 2 and is light again.
    for (int32_t y = 0; y < c.bottom; y += 8)
      for (int32_t x = 0; x < c.right; x += 8) dc->FillRect({x, y, x + 8, y + 8}, ((x + y) / 8) % 2 ? &dark : &light);
  }
};

const MessageMap* Board::ThisMap() {
  static constexpr MsgEntry entries[] = {MapMessage<&Board::OnPaint>(WM_PAINT)};
  static constexpr MessageMap map{&Wnd::ThisMap, entries};
  return &map;
}

class Painting : public ::testing::Test {
protected:
  test::Harness h;
  Board board;
  void SetUp() override {
    // The client area is 74 - 10 = 64 by 58 - 10 = 48 pixels, or 8 by 6 squares.
    ASSERT_TRUE(board.CreateEx(0, "Board", WS_POPUP | WS_VISIBLE, {10, 10, 74, 58}, nullptr));
    // Paints at once, so each test begins with exactly one recorded paint and nothing invalid.
    board.UpdateWindow();
  }
};

}  // namespace

TEST_F(Painting, InvalidatedPartIsRepaintedByTheProgramsHandler) {
  ASSERT_EQ(board.painted.size(), 1u);
  EXPECT_EQ(board.painted[0], (Rect{0, 0, 64, 48}));
  board.UpdateWindow();  // nothing invalid: no paint
  EXPECT_EQ(board.painted.size(), 1u);
  const Rect part{8, 8, 16, 24};
  board.InvalidateRect(&part);
  const Rect more{20, 4, 30, 10};
  board.InvalidateRect(&more);
  Rect bounds;
  ASSERT_TRUE(board.GetUpdateRect(&bounds));
  // The smallest box around both parts: left min(8, 20), top min(8, 4), right max(16, 30), bottom
  // max(24, 10).
  EXPECT_EQ(bounds, (Rect{8, 4, 30, 24}));
  board.UpdateWindow();
  // One paint for each invalid part, not for the box around them.
  EXPECT_EQ(board.painted, (std::vector<Rect>{{0, 0, 64, 48}, part, more}));
  EXPECT_FALSE(board.GetUpdateRect(nullptr));
  EXPECT_EQ(board.GetSurface()->At(0, 0), Surface::WordOf(Rgb(230, 230, 200)));
  EXPECT_EQ(board.GetSurface()->At(8, 0), Surface::WordOf(Rgb(40, 40, 120)));
}

TEST_F(Painting, TwoCornersOfALargeViewRepaintOnlyThemselves) {
  board.MoveWindow(10, 10, 2000, 1500);
  board.UpdateWindow();
  // Paint over everything, then invalidate two small corners and an overlapping pair.
  {
    ClientDC dc(&board);
    const Brush marker = Brush::Solid(Rgb(255, 0, 0));
    dc->FillRect(board.GetClientRect(), &marker);
  }
  board.painted.clear();
  const Rect corners[] = {{0, 0, 16, 16}, {1984, 1484, 2000, 1500}, {8, 8, 24, 24}};
  for (const Rect& r : corners) board.InvalidateRect(&r);
  board.UpdateWindow();
  int64_t area = 0;
  for (const Rect& r : board.painted) area += int64_t{r.Width()} * r.Height();
  // Comes to 704. The third square shares the 8 by 8 block from (8, 8) to (16, 16) with the first.
  // Only the total is checked, so the overlap may be split among the paints in any way.
  EXPECT_EQ(area, 16 * 16 * 2 + 16 * 16 - 8 * 8);  // the overlap painted once
  const Surface& s = *board.GetSurface();
  EXPECT_EQ(s.At(1000, 750), Surface::WordOf(Rgb(255, 0, 0)));  // between them: untouched
  // Just outside the overlapping pair, which ends at 24; (23, 23) below is its last pixel. The
  // board's own colours are not red, so any other colour there proves a repaint.
  EXPECT_EQ(s.At(30, 30), Surface::WordOf(Rgb(255, 0, 0)));
  EXPECT_NE(s.At(0, 0), Surface::WordOf(Rgb(255, 0, 0)));
  EXPECT_NE(s.At(23, 23), Surface::WordOf(Rgb(255, 0, 0)));
  EXPECT_NE(s.At(1999, 1499), Surface::WordOf(Rgb(255, 0, 0)));
}

TEST_F(Painting, XorFeedbackDrawnTwiceLeavesTheWindowAsItWas) {
  const auto before = h.Render(board);
  ASSERT_TRUE(before);
  // XOR with the same value twice restores a pixel, even where the shapes cross, as long as both
  // calls touch the same pixels. The null brush leaves the rectangle's inside alone.
  auto rubberBand = [&] {
    ClientDC dc(&board);
    dc->SetROP2(R2_XORPEN);
    const Pen pen(PS_SOLID, 0, Rgb(255, 255, 255));
    dc->SelectPen(&pen);
    dc->SelectBrush(GetStockBrush(NULL_BRUSH));
    dc->Rectangle(5, 3, 50, 40);
    dc->MoveTo(0, 47);
    dc->LineTo(63, 0);
    dc->DrawFocusRect({2, 2, 30, 20});
  };
  rubberBand();
  const auto once = h.Render(board);
  // Shows that the first call changed something; otherwise the comparison after the second would
  // pass with nothing drawn.
  EXPECT_NE(std::memcmp(once->Bits(), before->Bits(), before->ByteSize()), 0);
  rubberBand();
  const auto twice = h.Render(board);
  EXPECT_TRUE(test::SurfacesMatch(*twice, *before, "xor_twice"));
  // Drawing through a client DC paints nothing through the handler.
  EXPECT_EQ(board.painted.size(), 1u);
}

TEST_F(Painting, ScrollingMovesPixelsAndInvalidatesWhatItUncovers) {
  // Read before the scroll, which moves row 0 to row 8. In the unscrolled board (16, 0) is light
  // and (16, 8) dark, so a match afterwards can only come from moved pixels.
  const uint32_t at16 = board.GetSurface()->At(16, 0);
  board.ScrollWindow(0, 8);
  Rect invalid;
  ASSERT_TRUE(board.GetUpdateRect(&invalid));
  EXPECT_EQ(invalid, (Rect{0, 0, 64, 8}));
  EXPECT_EQ(board.GetSurface()->At(16, 8), at16);
}

TEST_F(Painting, ResizingGivesANewSurfaceAndOneFullRepaint) {
  board.MoveWindow(10, 10, 100, 30);
  board.UpdateWindow();
  // The number of paints is left open; what matters is that the last one covers the whole new
  // client area.
  ASSERT_GE(board.painted.size(), 2u);
  EXPECT_EQ(board.painted.back(), (Rect{0, 0, 100, 30}));
  EXPECT_EQ(board.GetSurface()->Width(), 100);
}
