// Tooltips: a window's controls and a toolbar's buttons ask their owner for the text, a
// tooltip control's tools show their own or their owner's, and a tracking tip shows where and
// while the program says.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/core/resources.h"
#include "platform/test/harness.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui_testing.h"

using namespace plat;

namespace {

constexpr uint32_t ID_BRUSH_SIZE = 32801, ID_BRUSH_SHAPE = 32802;

// Gives tips by control id, as the program's panels do.
class Panel : public Wnd {
public:
  // Answers requests for tip text before the message map is consulted and passes everything else
  // to Wnd. An id it does not know leaves the text untouched, which lets a toolbar fall back to
  // the command's string.
  LRESULT WindowProc(uint32_t msg, WPARAM w, LPARAM l) override {
    if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == TTN_NEEDTEXT) {
      auto* info = reinterpret_cast<NMTTDISPINFO*>(l);
      // With TTF_IDISHWND set, the field holds a window pointer instead of an id, so the control's
      // id has to be fetched from that window.
      uintptr_t id = info->hdr.idFrom;
      if (info->uFlags & TTF_IDISHWND) id = reinterpret_cast<Wnd*>(id)->GetDlgCtrlID();
      ++asked;
      // Shows both ways to answer: copying into the structure's own buffer, or pointing at text
      // that outlives the call, as string literals do.
      if (id == 11) std::strcpy(info->szText, "Keeps the proportions");
      if (id == ID_BRUSH_SIZE) info->lpszText = "Brush size";
      if (id == 7) info->lpszText = "Tool seven";
      return 0;
    }
    return Wnd::WindowProc(msg, w, l);
  }
  int asked = 0;
};

Point Middle(const Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

}  // namespace

TEST(ToolTips, ControlsAndToolbarButtonsAskTheirOwner) {
  test::Harness h;
  // Only the part after the line break becomes the tip: "Brush shape". The part before it does not
  // appear there.
  static constexpr StringResource strings[] = {{ID_BRUSH_SHAPE, "Changes the brush's shape\nBrush shape"}};
  static constexpr ResourceSet set{{}, {}, {}, {}, {}, strings};
  InstallResources(&set);
  Panel panel;
  ASSERT_TRUE(panel.CreateEx(0, "Panel", WS_POPUP | WS_VISIBLE, {50, 50, 350, 250}, nullptr));
  Button keep, other;
  ASSERT_TRUE(keep.Create("Keep", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, {10, 10, 110, 30}, &panel, 11));
  ASSERT_TRUE(other.Create("Other", WS_CHILD | WS_VISIBLE, {10, 40, 110, 60}, &panel, 12));
  EXPECT_EQ(uitest::HoverTip(keep, {5, 5}), "");  // tips not enabled yet
  panel.EnableToolTips();
  EXPECT_EQ(uitest::HoverTip(keep, {5, 5}), "Keeps the proportions");
  EXPECT_EQ(uitest::HoverTip(other, {5, 5}), "");  // the panel has nothing for it

  ToolBarCtrl bar;
  ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, {10, 80, 200, 110}, &panel, 13));
  // The panel answers for the first id but not for the second, so one button tests the owner's
  // text and the other the string resource.
  bar.AddButtons({{-1, 0, ID_BRUSH_SIZE, TBSTATE_ENABLED, TBSTYLE_BUTTON, "Size"},
                  {-1, 0, ID_BRUSH_SHAPE, TBSTATE_ENABLED, TBSTYLE_BUTTON, "Shape"}});
  h.Pump();
  EXPECT_EQ(uitest::HoverTip(bar, Middle(bar.GetItemRect(0))), "Brush size");
  // Without an answer from the owner the command's string gives the tip.
  EXPECT_EQ(uitest::HoverTip(bar, Middle(bar.GetItemRect(1))), "Brush shape");
  RemoveResources(&set);
}

TEST(ToolTips, ToolsShowTheirTextAndATrackingTipFollowsTheProgram) {
  test::Harness h;
  Panel panel;
  ASSERT_TRUE(panel.CreateEx(0, "Panel", WS_POPUP | WS_VISIBLE, {50, 50, 350, 250}, nullptr));
  ToolTipCtrl tips;
  ASSERT_TRUE(tips.Create(&panel));
  // The rectangles meet at x = 100. The points hovered below, x = 20 and x = 200, lie clearly
  // inside one each.
  const Rect left{0, 0, 100, 200}, right{100, 0, 300, 200};
  ASSERT_TRUE(tips.AddTool(&panel, "Left half", &left, 3));
  // The empty text makes the control ask the panel, which answers "Tool seven" for id 7.
  ASSERT_TRUE(tips.AddTool(&panel, {}, &right, 7));  // asks the owner
  EXPECT_EQ(uitest::HoverTip(panel, {20, 20}), "Left half");
  EXPECT_EQ(uitest::HoverTip(panel, {200, 20}), "Tool seven");
  // The window and the id together name the tool, so only the left half's text is replaced.
  tips.UpdateTipText("Now this", &panel, 3);
  EXPECT_EQ(uitest::HoverTip(panel, {20, 20}), "Now this");
  tips.Activate(false);
  EXPECT_EQ(uitest::HoverTip(panel, {20, 20}), "");
  tips.Activate(true);

  // A value tip as a slider shows it while its thumb is dragged.
  ASSERT_TRUE(tips.AddTool(nullptr, "42", nullptr, 0, TTF_TRACK));
  EXPECT_FALSE(tips.IsTrackShown());
  // Placed before it is activated, so the tip appears at the right spot from the start.
  tips.TrackPosition({120, 300});
  tips.TrackActivate(true);
  EXPECT_TRUE(tips.IsTrackShown());
  EXPECT_EQ(tips.TrackText(), "42");
  EXPECT_EQ(tips.GetWindowRect().left, 120);
  // The null window names the tracking tool, which was added without one; its text changes while
  // the tip is showing.
  tips.UpdateTipText("43", nullptr);
  EXPECT_EQ(tips.TrackText(), "43");
  tips.TrackPosition({130, 300});
  EXPECT_EQ(tips.GetWindowRect().left, 130);
  tips.TrackActivate(false);
  EXPECT_FALSE(tips.IsTrackShown());
}

TEST(ToolTips, DelayTimesAndTheAutomaticProportions) {
  test::Harness h;
  Wnd owner;
  ASSERT_TRUE(owner.Create("owner", WS_OVERLAPPEDWINDOW, Rect{0, 0, 100, 80}, nullptr));
  ToolTipCtrl tips;
  ASSERT_TRUE(tips.Create(&owner));
  EXPECT_EQ(tips.GetDelayTime(TTDT_AUTOPOP), -1) << "the toolkit's own";
  // The automatic setting derives all three times from one number: 500 for the first delay, ten
  // times that, 5000, for how long the tip stays, and a fifth, 100, for the next tip.
  tips.SetDelayTime(TTDT_AUTOMATIC, 500);
  EXPECT_EQ(tips.GetDelayTime(TTDT_INITIAL), 500);
  EXPECT_EQ(tips.GetDelayTime(TTDT_AUTOPOP), 5000);
  EXPECT_EQ(tips.GetDelayTime(TTDT_RESHOW), 100);
  // Ten times this value does not fit into 32 bits, so the time must stop at the largest value and
  // not wrap round to a negative one.
  tips.SetDelayTime(TTDT_AUTOMATIC, INT32_MAX);
  EXPECT_EQ(tips.GetDelayTime(TTDT_AUTOPOP), INT32_MAX);
  // A negative time returns this one setting to -1, the toolkit's own; the initial delay keeps its
  // value.
  tips.SetDelayTime(TTDT_AUTOPOP, -7);
  EXPECT_EQ(tips.GetDelayTime(TTDT_AUTOPOP), -1);
  EXPECT_EQ(tips.GetDelayTime(TTDT_INITIAL), INT32_MAX);
  // The tooltip control goes before the window it was created for.
  tips.DestroyWindow();
  owner.DestroyWindow();
}
