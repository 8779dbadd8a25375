// Command routing through frames and views, command states in menus, toolbars and status
// panes, accelerators after the pre-translation chain, and exceptions that leave a handler.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/test/harness.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/frame.h"
#include "platform/ui/ui_testing.h"
#include "test_support.h"

using namespace plat;

namespace {

constexpr uint32_t ID_BOTH = 40001;      // frame and view handle it
constexpr uint32_t ID_VIEW_ONLY = 40002;
constexpr uint32_t ID_STATE = 40003;     // the view's update handler sets everything
constexpr uint32_t ID_NOBODY = 40004;
constexpr uint32_t ID_PANE = 40005;

// Handlers append here as they run. Tests compare the whole list, so order and number of calls
// count, and an unexpected extra call fails a test too.
std::vector<std::string> gLog;

class TestView : public View {
public:
  static const MessageMap* ThisMap();
  const MessageMap* GetMessageMap() const override { return ThisMap(); }
  // Read afresh whenever OnUpdateState runs. A test that flips it sees no change in a toolbar
  // button until the next idle pass asks again.
  bool stateOn = true;

private:
  void OnBoth() { gLog.push_back("view both"); }
  void OnViewOnly() { gLog.push_back("view only"); }
  void OnState() { gLog.push_back("view state"); }
  // One flag drives the enabled state, the check mark and the text together. The handler writes
  // nothing to gLog, so the number of times a state is asked for never disturbs the comparisons of
  // the log.
  void OnUpdateState(CmdUI* ui) {
    ui->Enable(stateOn);
    ui->SetCheck(stateOn ? 1 : 0);
    ui->SetText(stateOn ? "State on" : "State off");
  }
  void OnUpdatePane(CmdUI* ui) { ui->SetText("pane from view"); }
};

const MessageMap* TestView::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapCommand<&TestView::OnBoth>(ID_BOTH),
      MapCommand<&TestView::OnViewOnly>(ID_VIEW_ONLY),
      MapCommand<&TestView::OnState>(ID_STATE),
      MapUpdate<&TestView::OnUpdateState>(ID_STATE),
      MapUpdate<&TestView::OnUpdatePane>(ID_PANE),
  };
  // The first member leads to the base class's map, so messages without an entry here can still be
  // looked up in View. Both objects are static, so the returned pointer stays valid.
  static constexpr MessageMap map{&View::ThisMap, entries};
  return &map;
}

// A frame that offers commands to its own table first and then to its view, as the image
// frame does.
class FrameFirst : public FrameWnd {
public:
  static const MessageMap* ThisMap();
  const MessageMap* GetMessageMap() const override { return ThisMap(); }
  // The qualified call goes past FrameWnd's own routing, which asks the view first, and looks only
  // in the frame's tables. A true result ends the search: ID_BOTH stops at the frame, while
  // ID_VIEW_ONLY finds no entry there and goes on to the active view. Without an active view the
  // command counts as not handled.
  bool OnCmdMsg(uint32_t id, int32_t code, void* extra, CmdHandlerInfo* info) override {
    if (CmdTarget::OnCmdMsg(id, code, extra, info)) return true;
    View* v = GetActiveView();
    return v && v->OnCmdMsg(id, code, extra, info);
  }

private:
  void OnBoth() { gLog.push_back("frame both"); }
};

const MessageMap* FrameFirst::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapCommand<&FrameFirst::OnBoth>(ID_BOTH),
  };
  static constexpr MessageMap map{&FrameWnd::ThisMap, entries};
  return &map;
}

// Builds a visible frame with one active TestView; the frame class is the parameter, so both
// routing orders run against the same view. The frame is declared first and so destroyed last,
// after its child view.
template <class Frame>
struct Rig {
  Frame frame;
  TestView view;
  // EXPECT is used because GoogleTest's ASSERT macros return from the function with a value, which
  // a constructor does not allow.
  explicit Rig() {
    EXPECT_TRUE(frame.CreateFrame("Rig", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {50, 50, 450, 350}));
    EXPECT_TRUE(view.Create("", WS_CHILD | WS_VISIBLE, {0, 0, 100, 100}, &frame, AFX_IDW_PANE_FIRST));
    frame.SetActiveView(&view);
  }
};

class Routing : public ::testing::Test {
protected:
  // The log is a global and outlives each test, so entries of an earlier test would otherwise show
  // up in the next one.
  void SetUp() override { gLog.clear(); }
  // A fixture member, so it exists before the windows a test body creates and is destroyed after
  // them.
  test::Harness h;
};

}  // namespace

TEST_F(Routing, ACommandReachesTheFirstHandlerAlongTheChain) {
  Rig<FrameFirst> frameFirst;
  // SendMessage returns after the handler has run, so the log can be compared without pumping.
  frameFirst.frame.SendMessage(WM_COMMAND, ID_BOTH);
  frameFirst.frame.SendMessage(WM_COMMAND, ID_VIEW_ONLY);
  EXPECT_EQ(gLog, (std::vector<std::string>{"frame both", "view only"}));

  // The plain frame asks its view first.
  gLog.clear();
  Rig<FrameWnd> viewFirst;
  viewFirst.frame.SendMessage(WM_COMMAND, ID_BOTH);
  EXPECT_EQ(gLog, (std::vector<std::string>{"view both"}));
  EXPECT_EQ(viewFirst.frame.SendMessage(WM_COMMAND, ID_NOBODY), 0);
}

TEST_F(Routing, UpdateHandlersSetMenuToolbarAndPaneStates) {
  Rig<FrameFirst> rig;
  Menu menu;
  Menu* popup = menu.AppendPopup("&Test");
  popup->AppendItem(ID_STATE, "State");
  popup->AppendItem(ID_VIEW_ONLY, "View only");
  popup->AppendItem(ID_NOBODY, "Nobody");
  // Asks the frame for the state of each item. ID_VIEW_ONLY has a command handler but no update
  // handler and stays enabled; ID_NOBODY has neither and is grayed.
  UpdateMenuItems(*popup, &rig.frame, rig.frame.autoMenuEnable);
  EXPECT_FALSE(popup->FindItem(ID_STATE)->flags & MFS_GRAYED);
  EXPECT_TRUE(popup->FindItem(ID_STATE)->flags & MFS_CHECKED);
  EXPECT_EQ(popup->GetItemText(ID_STATE), "State on");
  EXPECT_FALSE(popup->FindItem(ID_VIEW_ONLY)->flags & MFS_GRAYED);  // a handler without update handler
  EXPECT_TRUE(popup->FindItem(ID_NOBODY)->flags & MFS_GRAYED);

  // Toolbar buttons and status panes take their states at idle.
  ToolBar bar;
  ASSERT_TRUE(bar.Create(&rig.frame, WS_CHILD | WS_VISIBLE | CBRS_TOP, 59392));
  // Both buttons start enabled, so finding them disabled later proves that the idle pass changed
  // them.
  bar.GetToolBarCtrl().AddButtons({{-1, 0, ID_STATE, TBSTATE_ENABLED, TBSTYLE_CHECK, {}},
                                   {-1, 0, ID_NOBODY, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}}});
  StatusBar status;
  ASSERT_TRUE(status.Create(&rig.frame));
  // The separator takes pane 0, so the pane that the view fills is number 1 in the check below.
  const uint32_t panes[] = {ID_SEPARATOR, ID_PANE};
  status.SetIndicators(panes, 2);
  rig.view.stateOn = false;
  h.Idle();
  EXPECT_FALSE(bar.GetToolBarCtrl().IsButtonEnabled(ID_STATE));
  EXPECT_FALSE(bar.GetToolBarCtrl().IsButtonChecked(ID_STATE));
  EXPECT_FALSE(bar.GetToolBarCtrl().IsButtonEnabled(ID_NOBODY));
  EXPECT_EQ(status.GetPaneText(1), "pane from view");
  rig.view.stateOn = true;
  h.Idle();
  EXPECT_TRUE(bar.GetToolBarCtrl().IsButtonEnabled(ID_STATE));
  EXPECT_TRUE(bar.GetToolBarCtrl().IsButtonChecked(ID_STATE));
  // A toolbar click is a command of the frame.
  bar.GetToolBarCtrl().PressCommand(ID_STATE);
  // A single entry: the update calls of both idle passes left nothing in the log, and the click
  // ran the handler once.
  EXPECT_EQ(gLog, (std::vector<std::string>{"view state"}));
}

TEST_F(Routing, AcceleratorsComeAfterThePreTranslationChainAndRespectDisabledCommands) {
  Rig<FrameWnd> rig;
  rig.frame.SetAccelTable(std::make_unique<AccelTable>(std::vector<AccelEntry>{
      {FVIRTKEY | FCONTROL, 'B', ID_BOTH}, {FVIRTKEY | FCONTROL, 'S', ID_STATE}}));
  // Key input goes to the window with the focus, here a child of the frame that holds the
  // accelerators.
  rig.view.SetFocus();
  h.Key('B', true);
  EXPECT_EQ(gLog, (std::vector<std::string>{"view both"}));
  h.Key('B');  // without Control: no accelerator
  rig.view.stateOn = false;
  h.Key('S', true);
  // Covers both keys above: neither the plain B nor Ctrl+S with its command disabled added an
  // entry to the one from Ctrl+B.
  EXPECT_EQ(gLog.size(), 1u);
  rig.view.stateOn = true;
  h.Key('S', true);
  EXPECT_EQ(gLog.back(), "view state");
}

// Ctrl+A in the name field of the toolkit's save dialog selects the name, not the document
// behind it; the frame's accelerators work again once the dialog is gone.
TEST_F(Routing, KeysTypedInTheToolkitsOwnDialogStayThere) {
  Rig<FrameWnd> rig;
  rig.frame.SetAccelTable(std::make_unique<AccelTable>(std::vector<AccelEntry>{{FVIRTKEY | FCONTROL, 'A', ID_BOTH}}));
  rig.view.SetFocus();
  lumitest::TempDir dir;
  // Takes the installed dialog provider away for this test and puts it back when the scope ends,
  // also when an assertion returns early. The swap happens in the member's initializer, so
  // declaring the object is enough.
  struct OwnDialogs {
    DialogProvider* before = SetDialogProvider(nullptr);
    ~OwnDialogs() { SetDialogProvider(before); }
  } own;
  FileDialogRequest r;
  r.open = false;
  r.title = "Save As";
  r.filter = "PNG Image (*.png)|*.png||";
  r.initialDir = dir.path().string();
  r.owner = &rig.frame;
  // Set up before GetFileName, which does not return until the dialog has been answered. The
  // callback presses Ctrl+A while the dialog is open, and the dialog is then answered with the
  // path.
  uitest::AnswerToolkitFileDialog(1, (dir / "page.png").string(), [] { uitest::KeyInput('A', true); });
  EXPECT_TRUE(GetFileName(r).ok);
  // The frame owns the dialog and maps Ctrl+A to ID_BOTH, so an accelerator that got through would
  // have logged "view both".
  EXPECT_TRUE(gLog.empty());
  h.Key('A', true);
  EXPECT_EQ(gLog, (std::vector<std::string>{"view both"}));
}

TEST_F(Routing, BarTogglesShowAndHideTheBarWithTheCommandsId) {
  Rig<FrameWnd> rig;
  StatusBar status;
  ASSERT_TRUE(status.Create(&rig.frame));
  // A CmdUI made by hand asks for a command's state without any menu or toolbar. Neither TestView
  // nor this test maps the id, so the answer comes from FrameWnd itself.
  CmdUI before(ID_VIEW_STATUS_BAR);
  UpdateCmdUI(before, &rig.frame);
  EXPECT_TRUE(before.IsEnabled());
  EXPECT_EQ(before.Check(), 1);
  rig.frame.SendMessage(WM_COMMAND, ID_VIEW_STATUS_BAR);
  EXPECT_FALSE(status.GetStyle() & WS_VISIBLE);
  // A fresh object, so that the check state cannot be left over from the first query.
  CmdUI after(ID_VIEW_STATUS_BAR);
  UpdateCmdUI(after, &rig.frame);
  EXPECT_EQ(after.Check(), 0);
}

namespace {
constexpr uint32_t IDD_BAR = 9200;
constexpr uint32_t ID_BAR_HANDLED = 32891;
constexpr uint32_t ID_BAR_UNHANDLED = 32975;
constexpr DlgItemTemplate kBarItems[] = {
    {CtlClass::button, ID_BAR_HANDLED, "New", 4, 4, 40, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, ""},
    {CtlClass::button, ID_BAR_UNHANDLED, "Place", 48, 4, 40, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, ""},
};
// The size follows from the buttons: the second begins at 4 + 40 + 4 = 48 and ends at 88, and a
// margin of 4 gives the width 92; the height is 4 + 14 + 4 = 22.
constexpr DialogTemplate kBarDialogs[] = {{IDD_BAR, "Workflow", 0, 0, 92, 22, WS_CHILD, 0, "MS Shell Dlg", 8, kBarItems}};
constexpr ResourceSet kBarSet{kBarDialogs, {}, {}, {}, {}, {}};

class BarFrame : public FrameWnd {
public:
  static const MessageMap* ThisMap();
  const MessageMap* GetMessageMap() const override { return ThisMap(); }

private:
  void OnNew() { gLog.push_back("frame new"); }
};

const MessageMap* BarFrame::ThisMap() {
  // Only one of the bar's two buttons has a handler; the other must find none anywhere along the
  // route.
  static constexpr MsgEntry entries[] = {MapCommand<&BarFrame::OnNew>(ID_BAR_HANDLED)};
  static constexpr MessageMap map{&FrameWnd::ThisMap, entries};
  return &map;
}
}  // namespace

TEST_F(Routing, ADialogBarsButtonsAreCommandsOfTheFrame) {
  // The bar's template is looked up by IDD_BAR when the bar is created, so the set has to be
  // installed first.
  InstallResources(&kBarSet);
  BarFrame frame;
  ASSERT_TRUE(frame.CreateFrame("Bars", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 500, 400}));
  DialogBar bar;
  ASSERT_TRUE(bar.Create(&frame, IDD_BAR, WS_CHILD | WS_VISIBLE, 385));
  frame.FloatControlBar(&bar, {200, 200});
  EXPECT_TRUE(bar.IsFloating());
  EXPECT_EQ(frame.GetControlBar(385), &bar);
  // Neither button's template asks for a disabled window. The idle pass disables the second
  // because its command has no handler.
  h.Idle();
  Dialog* inner = bar.GetDialog();
  EXPECT_TRUE(inner->GetDlgItem(ID_BAR_HANDLED)->IsWindowEnabled());
  EXPECT_FALSE(inner->GetDlgItem(ID_BAR_UNHANDLED)->IsWindowEnabled());
  h.ClickButton(*inner, ID_BAR_HANDLED);
  EXPECT_EQ(gLog, (std::vector<std::string>{"frame new"}));
  // Escape inside the bar closes nothing.
  inner->GetDlgItem(ID_BAR_HANDLED)->SetFocus();
  h.Key(VK_ESCAPE);
  EXPECT_TRUE(inner->IsWindowVisible());
  RemoveResources(&kBarSet);
}

namespace {

constexpr uint32_t ID_THROW_MEMORY = 40101;
constexpr uint32_t ID_THROW_TEXT = 40102;
constexpr uint32_t ID_CATCH_INSIDE = 40103;

// Handlers that fail with an exception, and one that expects to see the exception of a
// message it sends itself.
class FailingView : public View {
public:
  static const MessageMap* ThisMap();
  const MessageMap* GetMessageMap() const override { return ThisMap(); }

private:
  // Logs before it throws, so the log shows that the click arrived although the handler never
  // finished.
  void OnLButtonDown(uint32_t, Point) {
    gLog.push_back("pressed");
    throw std::runtime_error("the pen left the page");
  }
  void OnMemory() { throw std::bad_alloc(); }
  void OnText() { throw std::runtime_error("no cells"); }
  // The sent command runs OnText inside this call. "passed over" would be logged if the toolkit
  // swallowed the exception; when it passes through, the log gets "caught no cells".
  void OnCatchInside() {
    try {
      SendMessage(WM_COMMAND, ID_THROW_TEXT);
      gLog.push_back("passed over");
    } catch (const std::runtime_error& e) {
      gLog.push_back(std::string("caught ") + e.what());
    }
  }
};

const MessageMap* FailingView::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&FailingView::OnLButtonDown>(WM_LBUTTONDOWN),
      MapCommand<&FailingView::OnMemory>(ID_THROW_MEMORY),
      MapCommand<&FailingView::OnText>(ID_THROW_TEXT),
      MapCommand<&FailingView::OnCatchInside>(ID_CATCH_INSIDE),
  };
  static constexpr MessageMap map{&View::ThisMap, entries};
  return &map;
}

}  // namespace

TEST_F(Routing, AnExceptionStopsWhereTheToolkitCalledInIsReportedAndTheLoopGoesOn) {
  FrameWnd frame;
  FailingView view;
  ASSERT_TRUE(frame.CreateFrame("Rig", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {50, 50, 450, 350}));
  ASSERT_TRUE(view.Create("", WS_CHILD | WS_VISIBLE, {0, 0, 100, 100}, &frame, AFX_IDW_PANE_FIRST));
  frame.SetActiveView(&view);

  // Input from the toolkit, and commands as menus post them.
  h.AnswerMessageBox(IDOK);
  h.Click(view, {10, 10});
  h.AnswerMessageBox(IDOK);
  // Posted rather than sent, so the handler is called from the toolkit's loop in Pump, where an
  // exception must end in a message box.
  frame.PostMessage(WM_COMMAND, ID_THROW_MEMORY);
  h.Pump();
  ASSERT_EQ(h.AskedSoFar().size(), 2u);
  EXPECT_EQ(h.AskedSoFar()[0].text, "The command could not be completed: the pen left the page.");
  EXPECT_EQ(h.AskedSoFar()[1].text, "Not enough memory.");
  EXPECT_TRUE(h.AskedSoFar()[1].style & MB_ICONSTOP);

  // Inside the program an exception still reaches the code that sent the message.
  frame.PostMessage(WM_COMMAND, ID_CATCH_INSIDE);
  h.Pump();
  // Still two boxes: the exception was caught inside OnCatchInside and never reached the loop.
  EXPECT_EQ(h.AskedSoFar().size(), 2u);
  EXPECT_EQ(gLog, (std::vector<std::string>{"pressed", "caught no cells"}));
  // So does code that calls the program outside the toolkit's loop.
  EXPECT_THROW(frame.SendMessage(WM_COMMAND, ID_THROW_TEXT), std::runtime_error);

  EXPECT_TRUE(view.IsWindow());
  h.AnswerMessageBox(IDOK);
  h.Click(view, {20, 20});  // the next input is handled as the first was
  EXPECT_EQ(gLog.back(), "pressed");
  EXPECT_EQ(h.AskedSoFar().size(), 3u);
}
