// Dragging between the program's windows through their private messages, and the percentage
// bar of the progress dialog.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/test/harness.h"
#include "ui/dialogs/drag_wnd.h"
#include "ui/dialogs/percent.h"
#include "ui/dialogs/ui_dialogs_resources.h"
#include "ui/draw_dc.h"
#include "ui/gdi_resources.h"

using namespace plat;

namespace {

// Windows that log the WM_DRAG_ messages they receive are dragged over one another, and the tests
// compare the log after each call on the source. Log and LastDrop are statics shared by all
// windows and tests, so the log is cleared before a step is checked. BeginDrag and DragMove ask
// the window under the point whether it takes the kind, then send leave, enter or over according
// to the answer and the target so far; EndDrag delivers the drop. The last two tests render the
// percentage bar and look at its pixels.
std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// Holds the parameters of the latest WM_DRAG_DROP from any window. Nothing clears it, so it means
// something only right after a drop.
std::pair<WPARAM, LPARAM>& LastDrop() {
  static std::pair<WPARAM, LPARAM> drop;
  return drop;
}

// A window (or list) that answers the acceptance question for one kind and logs what it
// receives.
template <class Source>
class Dropping : public Source {
public:
  Dropping(std::string name, int32_t accepts, int32_t kind = 0) : name_(std::move(name)), accepts_(accepts), kind_(kind) {}
  // Drag messages end here, since true marks them as handled and Source never sees them.
  // Everything else goes on to Source, which still has to work as a window or a list.
  bool OnWndMsg(uint32_t msg, WPARAM w, LPARAM l, LRESULT* result) override {
    static const std::pair<uint32_t, const char*> names[] = {
        {WM_DRAG_ACCEPTS, "accepts?"}, {WM_DRAG_ENTER, "enter"},   {WM_DRAG_LEAVE, "leave"}, {WM_DRAG_OVER, "over"},
        {WM_DRAG_SOURCE, "source"},    {WM_DRAG_DROP, "drop"},     {WM_DRAG_CANCEL, "cancel"}};
    for (const auto& [m, n] : names)
      if (m == msg) {
        Log().push_back(name_ + " " + n);
        // The drop is answered with 77, and the tests expect that number back from EndDrag, which
        // shows that the target's answer reaches the source.
        if (msg == WM_DRAG_DROP) LastDrop() = {w, l};
        *result = msg == WM_DRAG_ACCEPTS ? (static_cast<int32_t>(w) == accepts_ ? kDragAccepted : 0)
                                         : msg == WM_DRAG_DROP ? 77 : 0;
        return true;
      }
    return Source::OnWndMsg(msg, w, l, result);
  }
  // A kind of 0 means there is nothing to drag, and BeginDrag then returns 0 without sending a
  // message.
  int32_t GetDragKind(int32_t, int32_t) override { return kind_; }
  LPARAM GetDragData() override { return 4242; }

private:
  std::string name_;
  int32_t accepts_;
  int32_t kind_;
};
using DropWnd = Dropping<CDragWnd>;
using DragList = Dropping<CDragListCtrl>;

class DragTest : public ::testing::Test {
protected:
  test::Harness h;
  void SetUp() override { InstallUiDialogsResources(); }
  void TearDown() override { RemoveResources(&UiDialogsResources()); }
};

}  // namespace

TEST_F(DragTest, TheProtocolBetweenSourceAndTargets) {
  Wnd top;
  ASSERT_TRUE(top.CreateEx(0, "drag", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 400, 200}, nullptr));
  // A offers kind 5 and accepts it, B accepts 5 but offers nothing, and C accepts only 9, so it
  // refuses what A drags.
  DropWnd a("A", 5, 5), b("B", 5), c("C", 9);
  ASSERT_TRUE(a.Create("", WS_CHILD | WS_VISIBLE, {0, 0, 100, 100}, &top, 1));
  ASSERT_TRUE(b.Create("", WS_CHILD | WS_VISIBLE, {120, 0, 220, 100}, &top, 2));
  ASSERT_TRUE(c.Create("", WS_CHILD | WS_VISIBLE, {240, 0, 340, 100}, &top, 3));
  // Nothing to drag: no drag and no message.
  Log().clear();
  EXPECT_EQ(b.BeginDrag(5, 5), 0);
  EXPECT_TRUE(Log().empty());
  // Over the source itself: asked, and entered because it takes the kind.
  ASSERT_EQ(a.BeginDrag(10, 10), 1);
  EXPECT_EQ(Log(), (std::vector<std::string>{"A accepts?", "A enter"}));
  // From A to B: A is left, B entered; within B: over.
  Log().clear();
  // A sits at the origin of top, so x 150 falls in B, which spans 120 to 220, and x 260 further
  // down falls in C.
  a.DragMove(150, 20);
  // B is asked before A is told to leave. The question is repeated on each move, even inside a
  // target that was already entered.
  EXPECT_EQ(Log(), (std::vector<std::string>{"B accepts?", "A leave", "B enter"}));
  Log().clear();
  a.DragMove(160, 30);
  EXPECT_EQ(Log(), (std::vector<std::string>{"B accepts?", "B over"}));
  // Released over B: left, told the source, dropped.
  Log().clear();
  EXPECT_EQ(a.EndDrag(160, 30, false), 77);
  EXPECT_EQ(Log(), (std::vector<std::string>{"B leave", "B source", "B drop"}));
  EXPECT_FALSE(a.IsDragging());
  // Released over a window that refused: nothing.
  ASSERT_EQ(a.BeginDrag(10, 10), 1);
  a.DragMove(260, 20);
  // Clearing after the move drops the messages it caused, so the log shows only what the release
  // itself sends.
  Log().clear();
  EXPECT_EQ(a.EndDrag(260, 20, false), 0);
  EXPECT_TRUE(Log().empty());
}

TEST_F(DragTest, AListDragsItsRowsWithTheSameProtocol) {
  Wnd top;
  ASSERT_TRUE(top.CreateEx(0, "drag", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 400, 200}, nullptr));
  // The second argument is the kind accepted and the third the kind offered: the list offers 5 but
  // refuses it over itself, and the other list offers nothing.
  DragList list("L", 0, 5), none("N", 0, 0);
  DropWnd a("A", 5), b("B", 5), c("C", 9);
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, {0, 0, 100, 100}, &top, 1));
  ASSERT_TRUE(none.Create(WS_CHILD | WS_VISIBLE, {0, 100, 100, 200}, &top, 5));
  ASSERT_TRUE(a.Create("", WS_CHILD | WS_VISIBLE, {120, 0, 220, 100}, &top, 2));
  ASSERT_TRUE(b.Create("", WS_CHILD | WS_VISIBLE, {240, 0, 340, 100}, &top, 3));
  ASSERT_TRUE(c.Create("", WS_CHILD | WS_VISIBLE, {120, 100, 220, 200}, &top, 4));
  Log().clear();
  EXPECT_EQ(none.BeginDrag(5, 5), 0);
  // The switch wins over the kind: the list still offers 5, yet no drag starts.
  list.dragDisabled = 1;
  EXPECT_EQ(list.BeginDrag(5, 5), 0);
  EXPECT_TRUE(Log().empty()) << "no kind, or dragging off: no message";
  list.dragDisabled = 0;
  // Timers are counted against this number, so any that already run do not matter.
  const size_t timersBefore = h.timers().Count();
  ASSERT_EQ(list.BeginDrag(10, 10), 1);
  EXPECT_EQ(h.timers().Count(), timersBefore + 1) << "the drag's timer runs";
  EXPECT_EQ(Wnd::GetCapture(), &list);
  // Over itself (refused), into A, within A, on to B, released there.
  const struct Step {
    Point at;
    std::vector<std::string> log;
  } steps[] = {{{20, 20}, {"L accepts?"}},
               {{150, 20}, {"A accepts?", "A enter"}},
               {{160, 30}, {"A accepts?", "A over"}},
               {{250, 30}, {"B accepts?", "A leave", "B enter"}},
               {{260, 40}, {"B accepts?", "B over"}}};
  std::vector<std::string> all{"L accepts?"};
  for (const Step& s : steps) {
    Log().clear();
    list.DragMove(s.at.x, s.at.y);
    EXPECT_EQ(Log(), s.log) << s.at.x;
  }
  Log().clear();
  EXPECT_EQ(list.EndDrag(260, 40, false), 77);
  EXPECT_EQ(Log(), (std::vector<std::string>{"B leave", "B source", "B drop"}));
  // The kind travels in the first parameter of the drop and the result of GetDragData in the
  // second.
  EXPECT_EQ(LastDrop(), (std::pair<WPARAM, LPARAM>{5, 4242}));
  // The timer and the mouse capture taken by BeginDrag must both be given back when the drag ends.
  EXPECT_EQ(h.timers().Count(), timersBefore);
  EXPECT_EQ(Wnd::GetCapture(), nullptr);
  // Released over a window that refused: nothing sent, 0.
  ASSERT_EQ(list.BeginDrag(10, 10), 1);
  // This point lies in C, which spans 120 to 220 across and 100 to 200 down and accepts only 9.
  list.DragMove(150, 150);
  Log().clear();
  EXPECT_EQ(list.EndDrag(150, 150, false), 0);
  EXPECT_TRUE(Log().empty());
}

TEST_F(DragTest, ATargetDestroyedDuringTheDragIsToldNothingMore) {
  Wnd top;
  ASSERT_TRUE(top.CreateEx(0, "drag", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 400, 200}, nullptr));
  DropWnd a("A", 5, 5);
  ASSERT_TRUE(a.Create("", WS_CHILD | WS_VISIBLE, {0, 0, 100, 100}, &top, 1));
  // How the drag goes on once the target it entered is gone.
  const struct End {
    const char* what;
    std::function<int32_t()> step;
  } ends[] = {
      {"moved on", [&] { return a.DragMove(300, 20); }},
      {"released", [&] { return a.EndDrag(160, 30, false); }},
      {"cancelled", [&] { return a.CancelDrag(); }},
      {"the target told of the cancel", [&] { return static_cast<int32_t>(a.NotifyTargetCancel()); }},
  };
  for (const End& e : ends) {
    // B is made anew in each round because the round destroys it, and it lives on the heap so that
    // it can go in the middle of a drag.
    auto b = std::make_unique<DropWnd>("B", 5);
    ASSERT_TRUE(b->Create("", WS_CHILD | WS_VISIBLE, {120, 0, 220, 100}, &top, 2));
    ASSERT_EQ(a.BeginDrag(10, 10), 1);
    a.DragMove(150, 20);
    // A has entered B and not yet left it when B disappears. The step below must notice that its
    // target is gone, send nothing and return 0.
    b.reset();
    Log().clear();
    EXPECT_EQ(e.step(), 0) << e.what;
    EXPECT_TRUE(Log().empty()) << e.what << ": " << (Log().empty() ? "" : Log().front());
    // Some steps, such as moving on, leave the drag running; it is ended here so that the next
    // round can begin one.
    a.CancelDrag();
  }
}

TEST_F(DragTest, ThePercentageBar) {
  Wnd top;
  ASSERT_TRUE(top.CreateEx(0, "bar", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 200, 60}, nullptr));
  CPercent bar;
  ASSERT_TRUE(bar.Create("", WS_CHILD | WS_VISIBLE, {0, 0, 99, 20}, &top, 1303));
  struct Case {
    int32_t percent, blue;
  };
  // The bar is 99 wide and its frame takes two pixels on each side, which leaves 95. At 50 percent
  // 95 x 50 / 100 is 47.5, cut to 47.
  for (const Case c : {Case{0, 0}, Case{50, 47}, Case{100, 95}}) {
    bar.percent = c.percent;
    bar.Invalidate();
    auto shot = h.Render(bar);
    ASSERT_TRUE(shot);
    int32_t blue = 0, grey = 0;
    for (int32_t x = 0; x < shot->Width(); ++x) {
      // The mask drops the top byte, so only the colour is compared.
      const uint32_t w = shot->At(x, 10) & 0xFFFFFF;
      blue += w == 0x0000FF;
      grey += w == 0x808080;
    }
    EXPECT_EQ(blue, c.blue) << c.percent;
    EXPECT_EQ(grey, 95 - c.blue) << c.percent;
  }
}

TEST_F(DragTest, ThePercentageBarsFrameIsTheSunkenBevel) {
  CreateGdiResources();
  Wnd top;
  ASSERT_TRUE(top.CreateEx(0, "bar", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 200, 60}, nullptr));
  CPercent bar;
  ASSERT_TRUE(bar.Create("", WS_CHILD | WS_VISIBLE, {0, 0, 60, 16}, &top, 1303));
  bar.percent = 30;
  bar.Invalidate();
  auto shot = h.Render(bar);
  ASSERT_TRUE(shot);
  // The bevel's four strokes drawn on their own over the bar's picture give the same frame.
  plat::Surface want(shot->Width(), shot->Height());
  plat::DC wantDC(&want);
  // The surface is filled with a marker colour, so that pixels still holding it afterwards are
  // known to lie outside the bevel's strokes.
  for (int32_t y = 0; y < want.Height(); ++y)
    for (int32_t x = 0; x < want.Width(); ++x) want.At(x, y) = 0xABCDEF;
  CDrawDC draw;
  draw.AttachDC(&wantDC);
  draw.BevelSunken2({0, 0, shot->Width(), shot->Height()});
  // wantDC is a local of this test, so draw lets go of its pointer once the strokes are done.
  draw.drawDC = nullptr;
  int32_t frame = 0;
  for (int32_t y = 0; y < want.Height(); ++y)
    for (int32_t x = 0; x < want.Width(); ++x) {
      if ((want.At(x, y) & 0xFFFFFF) == 0xABCDEF) continue;
      ++frame;
      ASSERT_EQ(shot->At(x, y) & 0xFFFFFF, want.At(x, y) & 0xFFFFFF) << x << "," << y;
    }
  // The outer ring has 2 x (60 + 16) - 4 = 148 pixels and the inner one 2 x (58 + 14) - 4 = 140,
  // together 288. The count also proves that the loop compared a whole frame and not just a few
  // pixels.
  EXPECT_EQ(frame, 2 * (60 + 16) * 2 - 16) << "two rings of the client rectangle";
  DeleteGdiResources();
}
