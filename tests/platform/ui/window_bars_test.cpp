// A window's own scroll bars: they come with something to scroll and take their room from the
// client area; the user's actions reach the window as scroll messages, and the thumb moves only
// where the window puts it; a window that hides its bar as it is sized is told its final size.
#include <gtest/gtest.h>

#include <vector>

#include "platform/test/harness.h"
#include "platform/ui/ui_testing.h"
#include "platform/ui/wnd.h"

using namespace plat;

namespace {

// Scrolls by one for a line and by ten for a page; remembers every message.
class Scroller : public Wnd {
public:
  static const MessageMap* ThisMap() {
    static constexpr MsgEntry entries[] = {
        MapMessage<&Scroller::OnVScroll>(WM_VSCROLL),
        MapMessage<&Scroller::OnSize>(WM_SIZE),
    };
    static constexpr MessageMap map{&Wnd::ThisMap, entries};
    return &map;
  }
  const MessageMap* GetMessageMap() const override { return ThisMap(); }

  struct Seen {
    uint32_t code;
    int32_t pos;
    LPARAM from;
    int32_t barPos;  // the bar's position when the message came
    friend bool operator==(const Seen&, const Seen&) = default;
  };
  std::vector<Seen> seen;
  std::vector<int32_t> widths;

private:
  LRESULT OnVScroll(WPARAM w, LPARAM l) {
    const uint32_t code = LOWORD(w);
    seen.push_back({code, static_cast<int16_t>(HIWORD(w)), l, GetScrollPos(SB_VERT)});
    const int32_t pos = GetScrollPos(SB_VERT);
    if (code == SB_LINEDOWN) SetScrollPos(SB_VERT, pos + 1);
    if (code == SB_PAGEDOWN) SetScrollPos(SB_VERT, pos + 10);
    if (code == SB_THUMBPOSITION) SetScrollPos(SB_VERT, static_cast<int16_t>(HIWORD(w)));
    return 0;
  }
  LRESULT OnSize(WPARAM, LPARAM l) {
    widths.push_back(LOWORD(static_cast<uintptr_t>(l)));
    if (contentHeight > 0) ShowScrollBar(SB_VERT, HIWORD(static_cast<uintptr_t>(l)) < contentHeight);
    return 0;
  }

public:
  int32_t contentHeight = 0;  // when set, the bar shows only while the window is lower
};

}  // namespace

TEST(WindowScrollBars, ComeWithSomethingToScrollAndTakeTheirRoom) {
  test::Harness h;
  Scroller w;
  ASSERT_TRUE(w.CreateEx(0, "Chart", WS_POPUP | WS_VISIBLE | WS_VSCROLL, {50, 50, 250, 150}, nullptr));
  EXPECT_FALSE(w.IsScrollBarShown(SB_VERT));
  EXPECT_EQ(w.GetClientRect(), (Rect{0, 0, 200, 100}));

  ScrollInfo si;
  si.mask = SIF_RANGE | SIF_PAGE;
  si.max = 99;
  si.page = 20;
  w.SetScrollInfo(SB_VERT, si);
  EXPECT_TRUE(w.IsScrollBarShown(SB_VERT));
  const int32_t width = w.GetClientRect().Width();
  EXPECT_LT(width, 200);
  EXPECT_GT(width, 180);
  EXPECT_EQ(w.widths.back(), width);  // WM_SIZE told the window at once
  EXPECT_EQ(w.GetClientRect().Height(), 100);

  // The position keeps a whole page in the range.
  EXPECT_EQ(w.SetScrollPos(SB_VERT, 500), 0);
  EXPECT_EQ(w.GetScrollPos(SB_VERT), 80);
  EXPECT_EQ(w.SetScrollPos(SB_VERT, -3), 80);
  EXPECT_EQ(w.GetScrollPos(SB_VERT), 0);

  // A range within one page has nothing to scroll: the bar goes, the client grows back.
  si.max = 10;
  w.SetScrollInfo(SB_VERT, si);
  EXPECT_FALSE(w.IsScrollBarShown(SB_VERT));
  EXPECT_EQ(w.GetClientRect().Width(), 200);
  w.ShowScrollBar(SB_VERT, true);  // shown on demand, disabled
  EXPECT_TRUE(w.IsScrollBarShown(SB_VERT));
  EXPECT_EQ(w.GetClientRect().Width(), width);
}

TEST(WindowScrollBars, TheUsersActionsArriveAsMessagesAndTheWindowMovesTheThumb) {
  test::Harness h;
  Scroller w;
  ASSERT_TRUE(w.CreateEx(0, "Chart", WS_POPUP | WS_VISIBLE | WS_VSCROLL, {50, 50, 250, 150}, nullptr));
  ScrollInfo si;
  si.max = 99;
  si.page = 20;
  w.SetScrollInfo(SB_VERT, si);

  ASSERT_TRUE(uitest::ScrollBarInput(w, SB_VERT, SB_LINEDOWN));
  ASSERT_TRUE(uitest::ScrollBarInput(w, SB_VERT, SB_PAGEDOWN));
  ASSERT_TRUE(uitest::ScrollBarInput(w, SB_VERT, SB_THUMBPOSITION, 42));
  const std::vector<Scroller::Seen> want = {
      {SB_LINEDOWN, 0, 0, 0},       {SB_ENDSCROLL, 0, 0, 1},  {SB_PAGEDOWN, 0, 0, 1},
      {SB_ENDSCROLL, 0, 0, 11},     {SB_THUMBTRACK, 42, 0, 11}, {SB_THUMBPOSITION, 42, 0, 11},
      {SB_ENDSCROLL, 0, 0, 42},
  };
  EXPECT_EQ(w.seen, want);
  EXPECT_EQ(w.GetScrollPos(SB_VERT), 42);

  // A window that does not move the thumb keeps it where it was.
  w.seen.clear();
  ASSERT_TRUE(uitest::ScrollBarInput(w, SB_VERT, SB_LINEUP));
  EXPECT_EQ(w.GetScrollPos(SB_VERT), 42);
  EXPECT_FALSE(uitest::ScrollBarInput(w, SB_HORZ, SB_LINEDOWN));  // no horizontal bar
}

TEST(WindowScrollBars, AWindowThatHidesItsBarWhileShownFirstIsToldItsWholeWidth) {
  // As a chart inside a panel: made small (its bar shows), sized while its frame is hidden, then
  // shown, when it hides the bar and its client area grows by the bar's width.
  test::Harness h;
  Wnd frame;
  ASSERT_TRUE(frame.CreateEx(0, "Panel", WS_POPUP, {40, 40, 340, 440}, nullptr));
  Scroller chart;
  chart.contentHeight = 200;
  ASSERT_TRUE(chart.CreateEx(0, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, {0, 0, 100, 50}, &frame));
  EXPECT_TRUE(chart.IsScrollBarShown(SB_VERT));
  chart.SetWindowPos(nullptr, 0, 0, 150, 300, SWP_NOZORDER | SWP_NOACTIVATE);
  frame.ShowWindow(SW_SHOW);
  h.Pump();
  EXPECT_FALSE(chart.IsScrollBarShown(SB_VERT));
  EXPECT_EQ(chart.GetClientRect(), (Rect{0, 0, 150, 300}));
  ASSERT_NE(chart.GetSurface(), nullptr);
  EXPECT_EQ(chart.GetSurface()->Width(), 150) << "the rest of the window would never be painted";
  EXPECT_EQ(chart.widths.back(), 150);
  frame.DestroyWindow();
}
