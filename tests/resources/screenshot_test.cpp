// A picture of the whole program window: a main frame with its menu, toolbar and status bar,
// an MDI child whose view paints a pattern, and the message dialog over it. The picture is
// written to the artifacts folder for people to look at.
#include <gtest/gtest.h>

#include "platform/gdi/dc.h"
#include "platform/test/harness.h"
#include "platform/ui/frame.h"
#include "resources/kv_res.h"
#include "resources/lumitrac_resources.h"
#include "ui/dialogs/msg_dlg.h"

using namespace plat;

namespace {

constexpr ColorRef kInk = Rgb(30, 60, 160);
constexpr ColorRef kPaper = Rgb(250, 248, 235);

class PatternView : public View {
public:
  void OnDraw(DC* dc) override {
    const Rect c = GetClientRect();
    const Brush paper = Brush::Solid(kPaper);
    dc->FillRect(c, &paper);
    // Cells of a glyph sheet: squares with a letter-like stroke in each.
    const Pen grid(PS_DOT, 0, Rgb(160, 160, 160));
    const Pen ink(PS_SOLID, 3, kInk);
    const Brush blue = Brush::Solid(kInk);
    for (int32_t y = 10; y + 60 <= c.bottom; y += 70) {
      for (int32_t x = 10; x + 60 <= c.right; x += 70) {
        dc->SelectPen(&grid);
        dc->SelectBrush(GetStockBrush(NULL_BRUSH));
        dc->Rectangle(x, y, x + 60, y + 60);
        dc->SelectPen(&ink);
        dc->MoveTo(x + 15, y + 50);
        dc->LineTo(x + 30, y + 10);
        dc->LineTo(x + 45, y + 50);
        dc->MoveTo(x + 21, y + 35);
        dc->LineTo(x + 39, y + 35);
      }
    }
    dc->SelectBrush(&blue);
    dc->SelectPen(GetStockPen(NULL_PEN));
    dc->Ellipse(c.right - 50, c.bottom - 50, c.right - 10, c.bottom - 10);
  }
};

class ChildFrame : public MDIChildWnd {};

// Handles some of the toolbar's commands, so that the others show disabled.
class MainFrame : public MDIFrameWnd {
public:
  static const MessageMap* ThisMap();
  const MessageMap* GetMessageMap() const override { return ThisMap(); }

private:
  void OnCommandSeen() {}
};

const MessageMap* MainFrame::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapCommand<&MainFrame::OnCommandSeen>(ID_FILE_NEW),
      MapCommand<&MainFrame::OnCommandSeen>(ID_FILE_OPEN),
      MapCommand<&MainFrame::OnCommandSeen>(ID_FILE_SAVE),
      MapCommand<&MainFrame::OnCommandSeen>(ID_EDIT_COPY),
      MapCommand<&MainFrame::OnCommandSeen>(ID_EDIT_UNDO),
  };
  static constexpr MessageMap map{&MDIFrameWnd::ThisMap, entries};
  return &map;
}

}  // namespace

TEST(Screenshot, MainFrameWithAChildAndTheMessageDialogOverIt) {
  test::Harness h;
  InstallLumitracResources();
  MainFrame main;
  ASSERT_TRUE(main.LoadFrame(IDR_MAINFRAME));
  main.MoveWindow(20, 40, 740, 520);
  ToolBar toolbar;
  ASSERT_TRUE(toolbar.Create(&main, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER, AFX_IDW_TOOLBAR));
  ASSERT_TRUE(toolbar.LoadToolBar(IDR_MAINFRAME));
  StatusBar status;
  ASSERT_TRUE(status.Create(&main));
  const uint32_t panes[] = {ID_SEPARATOR};
  status.SetIndicators(panes, 1);
  status.SetPaneText(0, "Ready");
  main.ShowWindow(SW_SHOW);
  EXPECT_EQ(main.GetWindowText(), "Lumitrac 5");
  ASSERT_TRUE(main.GetMenu());
  EXPECT_EQ(main.GetMenu()->GetMenuItemCount(), 7);

  ChildFrame child;
  ASSERT_TRUE(child.Create("sheet.png", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, {10, 10, 440, 320}, &main));
  PatternView view;
  ASSERT_TRUE(view.Create("", WS_CHILD | WS_VISIBLE, child.GetClientRect(), &child, AFX_IDW_PANE_FIRST));
  child.SetActiveView(&view);
  h.Idle();
  EXPECT_TRUE(toolbar.GetToolBarCtrl().IsButtonEnabled(ID_FILE_NEW));
  EXPECT_FALSE(toolbar.GetToolBarCtrl().IsButtonEnabled(ID_EDIT_PASTE));

  CMsgDlg dlg(&main);
  dlg.title = "Lumitrac 5";
  dlg.message = "The image \"sheet.png\" has changed.";
  dlg.question = "Do you want to save the changes?";
  dlg.iconId = IDI_QUESTION;
  dlg.okCaption = "&Yes, save it";
  std::unique_ptr<Surface> shot;
  Rect dlgRect;
  h.ScriptDialog([&](Wnd& w) {
    dlgRect = w.GetWindowRect();
    shot = h.RenderDesktop();
    h.ClickButton(w, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  ASSERT_TRUE(shot);
  const auto path = test::WriteArtifact(*shot, "main_frame_with_message");
  std::cout << "picture: " << path << "\n";

  // The view's pattern shows where the view is, and the dialog sits over the frame's middle.
  Point inView{12, 40};  // on the left edge of the first cell's frame... inside the paper
  inView = {5, 5};
  view.ClientToScreen(inView);
  EXPECT_EQ(Surface::ColorOf(shot->At(inView.x, inView.y)), kPaper);
  const Rect frame = main.GetWindowRect();
  EXPECT_LT(frame.left, dlgRect.left);
  EXPECT_GT(frame.right, dlgRect.right);
  const Point mid{(dlgRect.left + dlgRect.right) / 2, (dlgRect.top + dlgRect.bottom) / 2};
  EXPECT_NEAR(mid.x, (frame.left + frame.right) / 2, 2);
  EXPECT_NE(Surface::ColorOf(shot->At(dlgRect.left + 3, dlgRect.bottom - 3)), kPaper);
  InstallResources(nullptr);
}
