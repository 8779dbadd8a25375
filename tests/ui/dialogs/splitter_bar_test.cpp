// The splitter bar between two panes: limits, the halftone while dragging and the junction of
// two bars.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "message_log.h"
#include "platform/gdi/sys_colors.h"
#include "platform/test/harness.h"
#include "ui/dialogs/splitter_bar.h"
#include "ui/dialogs/ui_dialogs_resources.h"

using namespace plat;

namespace {

// Drags a splitter bar between two panes with simulated mouse messages, then compares window
// rectangles, the parent's pixels and the messages the parent received. SetUp sets the margins and
// creates the bar before SetPanes ties it to the panes, and pumps so that the layout is settled
// when a test starts. Mouse points are relative to the bar, while the expected positions are in
// the parent's client coordinates, so the tests convert between the two.
class SplitterTest : public ::testing::Test {
protected:
  test::Harness h;
  MessageLog parent{kSplitterMovedMessage};
  COwnDrawWnd top, bottom;
  CSmartSplitterBar bar;
  void SetUp() override {
    InstallUiDialogsResources();
    ASSERT_TRUE(parent.CreateEx(0, "panes", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 200, 200}, nullptr));
    const Rect client = parent.GetClientRect();
    ASSERT_TRUE(top.Create("", WS_CHILD | WS_VISIBLE, {0, 0, client.right, 100}, &parent));
    ASSERT_TRUE(bottom.Create("", WS_CHILD | WS_VISIBLE, {0, 100, client.right, client.bottom}, &parent));
    // The two margins differ, so mixing them up would show in the limits: 20 from the top, 30 from
    // the bottom.
    bar.minMargin = 20;
    bar.maxMargin = 30;
    // This rectangle does not last: once the panes are set, the bar spans the full width from y =
    // 100 to 106.
    ASSERT_TRUE(bar.Create(WS_VISIBLE, {0, 0, 10, 10}, &parent, 5));
    bar.SetPanes(&top, &bottom);
    h.Pump();
  }
  void TearDown() override {
    bar.DestroyWindow();
    parent.DestroyWindow();
    // The resources go last, after the windows that were created while they were installed.
    RemoveResources(&UiDialogsResources());
  }
  Rect In(Wnd& w) {
    Rect r = w.GetWindowRect();
    parent.ScreenToClient(r);
    return r;
  }
  std::vector<uint8_t> ParentPixels() {
    const Surface* s = parent.GetSurface();
    // Without a surface the result is empty, and two empty results would compare equal; the
    // halftone test therefore first asserts that it has pixels.
    return s ? std::vector<uint8_t>(s->Bits(), s->Bits() + s->ByteSize()) : std::vector<uint8_t>();
  }
};

}  // namespace

TEST_F(SplitterTest, ReleasesAreClampedAndMoveBothPanes) {
  const int32_t height = parent.GetClientRect().bottom;
  EXPECT_EQ(In(bar), (Rect{0, 100, parent.GetClientRect().right, 106}));
  // The bottom pane was created at 100 and gives up the bar's six pixels.
  EXPECT_EQ(In(bottom).top, 106);
  EXPECT_EQ(bar.minPos, 20);
  EXPECT_EQ(bar.maxPos, height - 30);
  struct Case {
    int32_t releaseY;  // in the parent's client coordinates
    int32_t barTop;
  };
  const Case cases[] = {{60, 60}, {-500, 20}, {5000, height - 30}, {150, 150}};
  int32_t moves = 0;
  for (const Case& c : cases) {
    // Read anew for each case, since every drag starts where the last one ended. For the first, 60
    // - 100 = -40 is the release point relative to the bar.
    const int32_t barTop = In(bar).top;
    h.Mouse(bar, WM_LBUTTONDOWN, {3, 2}, MK_LBUTTON);
    // Seven pixels off the release point, so the final position must come from the release and not
    // from the last move.
    h.Mouse(bar, WM_MOUSEMOVE, {3, c.releaseY - barTop + 7}, MK_LBUTTON);
    h.Mouse(bar, WM_LBUTTONUP, {3, c.releaseY - barTop}, 0);
    h.Pump();
    EXPECT_EQ(In(bar).top, c.barTop) << c.releaseY;
    EXPECT_EQ(In(bar).Height(), kSplitterBarSize);
    EXPECT_EQ(In(top).bottom, c.barTop) << c.releaseY;
    EXPECT_EQ(In(bottom).top, c.barTop + kSplitterBarSize) << c.releaseY;
    EXPECT_EQ(In(bottom).bottom, height);
    // One message for each drag, also when the position was clamped.
    EXPECT_EQ(parent.got.size(), static_cast<size_t>(++moves));
    EXPECT_EQ(bar.dragging, 0);
  }
}

TEST_F(SplitterTest, TheHalftoneLeavesNoTrace) {
  parent.UpdateWindow();
  const std::vector<uint8_t> before = ParentPixels();
  ASSERT_FALSE(before.empty());
  h.Mouse(bar, WM_LBUTTONDOWN, {3, 2}, MK_LBUTTON);
  h.Mouse(bar, WM_MOUSEMOVE, {3, -30}, MK_LBUTTON);
  EXPECT_NE(ParentPixels(), before);
  h.Mouse(bar, WM_MOUSEMOVE, {3, 2}, MK_LBUTTON);
  h.Mouse(bar, WM_LBUTTONUP, {3, 2}, 0);
  EXPECT_EQ(ParentPixels(), before);

  // A capture lost mid-drag takes the halftone away and leaves the bar.
  const Rect was = In(bar);
  h.Mouse(bar, WM_LBUTTONDOWN, {3, 2}, MK_LBUTTON);
  h.Mouse(bar, WM_MOUSEMOVE, {3, 40}, MK_LBUTTON);
  // Ends the drag without a button release. The last move was to y = 40, yet the bar must not go
  // there.
  Wnd::ReleaseCapture();
  h.Pump();
  EXPECT_EQ(bar.dragging, 0);
  EXPECT_EQ(In(bar), was);
  EXPECT_EQ(ParentPixels(), before);
}

TEST_F(SplitterTest, AJunctionOpensTheLine) {
  // A vertical bar ending on the horizontal bar's top edge.
  CSmartSplitterBar upright;
  // Set before Create, so the bar is upright from the start.
  upright.horizontal = 0;
  ASSERT_TRUE(upright.Create(WS_VISIBLE, {80, 0, 86, 100}, &parent, 6));
  bar.linkedBar = &upright;
  bar.Invalidate();
  bar.UpdateWindow();
  const Surface* s = bar.GetSurface();
  ASSERT_NE(s, nullptr);
  const uint32_t face = GetSysColor(COLOR_BTNFACE), light = GetSysColor(COLOR_BTNHIGHLIGHT);
  // Surface words hold red in the high byte and a ColorRef holds it in the low one, so the outer
  // two bytes swap places.
  auto rgb = [&](int32_t x, int32_t y) {
    const uint32_t p = s->At(x, y);
    return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
  };
  EXPECT_EQ(rgb(10, 0), light);
  // The upright bar covers x 80 to 85. Its inner columns, 81 to 84, open the light line, while its
  // two edge columns keep it.
  EXPECT_EQ(rgb(81, 0), face);
  EXPECT_EQ(rgb(84, 0), face);
  EXPECT_EQ(rgb(80, 0), light);
  EXPECT_EQ(rgb(85, 0), light);
  EXPECT_EQ(rgb(10, 5), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(rgb(10, 3), face);
}
