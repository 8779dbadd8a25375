// The MDI frame and its child frames, and tool mini-frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/profile_store.h"
#include "platform/test/harness.h"
#include "platform/ui/frame.h"

using namespace plat;

namespace {

// Checks frame windows from the outside: MDI children taking turns at being active, mini-frames
// tied to an owner, and bar positions that go through a profile. The fixture empties a shared log
// and creates the main frame before a test body runs. Child frames and their views append to that
// log from their message handlers, so one vector shows the order of activation and command
// delivery across windows. The bar test pumps the harness before it reads rectangles that depend
// on layout.
constexpr uint32_t ID_IMAGE_CMD = 32976;
constexpr uint32_t WM_KIND = 2063;

// Lives at file scope, so entries would carry over into the next test if SetUp did not clear it.
std::vector<std::string> gLog;

class ImageView : public View {
public:
  static const MessageMap* ThisMap();
  const MessageMap* GetMessageMap() const override { return ThisMap(); }
  std::string name;

private:
  void OnImageCmd() { gLog.push_back(name + " got the command"); }
};

const MessageMap* ImageView::ThisMap() {
  static constexpr MsgEntry entries[] = {MapCommand<&ImageView::OnImageCmd>(ID_IMAGE_CMD)};
  // Messages without an entry here go on to the View map. The caller receives the map's address,
  // so the map needs static storage.
  static constexpr MessageMap map{&View::ThisMap, entries};
  return &map;
}

class ChildFrame : public MDIChildWnd {
public:
  static const MessageMap* ThisMap();
  const MessageMap* GetMessageMap() const override { return ThisMap(); }
  ImageView view;
  std::string name;

  // Both names are set before any window exists, so an activation logged during creation already
  // carries the right one. The frame must come before the view, which takes its parent and its
  // size from it.
  bool Make(MDIFrameWnd* main, const std::string& n) {
    name = n;
    view.name = n;
    if (!Create(n, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, {}, main)) return false;
    if (!view.Create("", WS_CHILD | WS_VISIBLE, GetClientRect(), this, AFX_IDW_PANE_FIRST)) return false;
    // Command routing ends at the active view; without this call the view would not receive
    // ID_IMAGE_CMD sent to the main frame.
    SetActiveView(&view, false);
    return true;
  }

private:
  void OnMDIActivate(bool activate, Wnd* activated, Wnd* deactivated) {
    // The suffix marks a change with no successor: the last child to go logs "b off (none next)",
    // while a normal switch logs just "b off".
    gLog.push_back(name + (activate ? " on" : " off") + (activated ? "" : " (none next)"));
    (void)deactivated;
  }
  // A fixed answer that shows a message sent through the pointer from MDIGetActive reaches this
  // class's map.
  LRESULT OnKind(WPARAM, LPARAM) { return 5004; }
};

const MessageMap* ChildFrame::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&ChildFrame::OnMDIActivate>(WM_MDIACTIVATE),
      MapMessage<&ChildFrame::OnKind>(WM_KIND),
  };
  static constexpr MessageMap map{&MDIChildWnd::ThisMap, entries};
  return &map;
}

class Frames : public ::testing::Test {
protected:
  void SetUp() override {
    gLog.clear();
    // A failed ASSERT here makes gtest skip the test body, so the tests can rely on the main frame
    // existing.
    ASSERT_TRUE(main.CreateFrame("Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 800, 600}));
  }
  // Declared before the main frame, so it is constructed first and destroyed last.
  test::Harness h;
  MDIFrameWnd main;
};

}  // namespace

TEST_F(Frames, ChildFramesActivateInTurnAndCommandsReachTheActiveView) {
  ChildFrame a, b;
  ASSERT_TRUE(a.Make(&main, "a"));
  ASSERT_TRUE(b.Make(&main, "b"));
  EXPECT_EQ(main.MDIGetActive(), &b);
  EXPECT_EQ(gLog, (std::vector<std::string>{"a on", "a off", "b on"}));
  EXPECT_EQ(main.MDIGetActive()->SendMessage(WM_KIND), 5004);

  gLog.clear();
  // Sent to the main frame rather than to a child, so the log shows which view the routing picks
  // before and after the switch.
  main.SendMessage(WM_COMMAND, ID_IMAGE_CMD);
  main.MDIActivate(&a);
  main.SendMessage(WM_COMMAND, ID_IMAGE_CMD);
  EXPECT_EQ(gLog, (std::vector<std::string>{"b got the command", "b off", "a on", "a got the command"}));

  // The active child going hands activation on before it goes; the last one leaves none.
  gLog.clear();
  a.DestroyWindow();
  EXPECT_EQ(main.MDIGetActive(), &b);
  b.DestroyWindow();
  EXPECT_EQ(main.MDIGetActive(), nullptr);
  EXPECT_EQ(gLog, (std::vector<std::string>{"a off", "b on", "b off (none next)"}));
  CmdUI ui(ID_IMAGE_CMD);
  // With no child left, no handler for the command remains on the route, and the update leaves it
  // disabled.
  UpdateCmdUI(ui, &main);
  EXPECT_FALSE(ui.IsEnabled());
}

TEST_F(Frames, ClosingAChildFromItsFrameAsksThroughWmClose) {
  ChildFrame a;
  ASSERT_TRUE(a.Make(&main, "a"));
  // SendMessage returns after the message is handled, so the results can be checked without a
  // pump.
  a.SendMessage(WM_CLOSE);
  EXPECT_FALSE(a.IsWindow());
  EXPECT_TRUE(main.Children().empty());
}

TEST_F(Frames, MiniFramesFloatOverTheirOwner) {
  MiniFrameWnd mini;
  ASSERT_TRUE(mini.CreateMini("Palette", WS_VISIBLE, {600, 100, 700, 200}, &main, 1001));
  EXPECT_EQ(mini.GetOwner(), &main);
  EXPECT_EQ(mini.GetWindowText(), "Palette");
  mini.SetMinTrackSize({70, 80});
  // The point lies inside both the mini-frame (600 to 700, 100 to 200) and the main frame (800 by
  // 600), so this answer shows which one is on top.
  EXPECT_EQ(Wnd::WindowFromPoint({650, 150}), &mini);
  // Owned windows go with their owner.
  main.DestroyWindow();
  EXPECT_FALSE(mini.IsWindow());
}

TEST_F(Frames, AMiniFramesRectangleIsTheSameBeforeAndAfterItFirstShows) {
  // A saved place and size are set while the frame is hidden and read back after it has shown:
  // a frame border counted only from the first show would grow the frame at every restart.
  // Runs 0 to 2 by SetWindowPos, 3 to 5 by MoveWindow (as a restored placement does).
  Rect saved{300, 120, 560, 460};
  // Each run starts from the rectangle the previous run read back, so any growth would add up over
  // the runs and miss the fixed numbers below.
  for (int run = 0; run < 6; ++run) {
    MiniFrameWnd mini;
    ASSERT_TRUE(mini.CreateMini("Brushes", WS_POPUP | WS_CAPTION, {}, &main, 1003));
    if (run < 3)
      mini.SetWindowPos(nullptr, saved.left, saved.top, saved.Width(), saved.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    else
      mini.MoveWindow(saved);
    const Rect hidden = mini.GetWindowRect();
    EXPECT_EQ(hidden, (Rect{300, 120, 560, 460})) << "run " << run;
    mini.ShowWindow(SW_SHOWNA);
    h.Pump();
    EXPECT_EQ(mini.GetWindowRect(), hidden) << "run " << run;
    Rect client = mini.GetClientRect();
    mini.ClientToScreen(client);
    // Right and bottom are one past the last pixel, so the far corner is compared with <= and may
    // coincide with the frame's.
    EXPECT_TRUE(hidden.Contains({client.left, client.top}) && client.right <= hidden.right &&
                client.bottom <= hidden.bottom)
        << "the client lies inside the frame";
    saved = mini.GetWindowRect();
  }
}

TEST_F(Frames, BarPlacesComeBackFromTheProfile) {
  ProfileStore profile;
  // The previous profile is kept and put back at the end, because this one is a local object that
  // dies with the test.
  Profile* previous = SetAppProfile(&profile);
  // Builds the same frame and bars twice with the same ids, so the state saved from the first set
  // can be applied to the second.
  auto make = [](FrameWnd& f, ToolBar& tools, DockPanel& panel) {
    ASSERT_TRUE(f.CreateFrame("Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 800, 600}));
    f.EnableDocking(CBRS_ALIGN_ANY);
    ASSERT_TRUE(tools.Create(&f, WS_CHILD | WS_VISIBLE | CBRS_TOP, 145));
    ASSERT_TRUE(panel.Create(&f, "Layers", WS_CHILD | WS_VISIBLE | CBRS_TOP, 385));
    panel.EnableDocking(CBRS_ALIGN_ANY);
  };
  {
    FrameWnd f;
    ToolBar tools;
    DockPanel panel;
    make(f, tools, panel);
    f.DockControlBar(&panel, CBRS_ALIGN_LEFT);
    f.ShowControlBar(&tools, false);
    h.Pump();
    f.SaveBarState("Workspace");
  }
  EXPECT_TRUE(profile.GetBinary("Workspace", "BarState"));

  FrameWnd f;
  ToolBar tools;
  DockPanel panel;
  make(f, tools, panel);
  h.Pump();
  const Rect before = panel.GetWindowRect();
  ASSERT_TRUE(f.LoadBarState("Workspace"));
  h.Pump();
  EXPECT_FALSE(tools.IsWindowVisible());
  const Rect after = panel.GetWindowRect(), frame = f.GetWindowRect();
  EXPECT_NE(after, before);
  EXPECT_LT(after.left - frame.left, 20);  // on the left side now
  EXPECT_GT(after.Height(), after.Width());

  // A value that is no saved state changes nothing.
  profile.WriteBinary("Broken", "BarState", "LumiBars1garbage", 16);
  // One section holds 16 bytes that do not parse, the other holds nothing. Both loads must report
  // failure and leave the panel where it was.
  EXPECT_FALSE(f.LoadBarState("Broken"));
  EXPECT_FALSE(f.LoadBarState("Missing"));
  EXPECT_EQ(panel.GetWindowRect(), after);
  SetAppProfile(previous);
}
