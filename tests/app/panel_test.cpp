// The Tool Options panel in its floating frame, with the program's own main frame: snapping while
// a frame is dragged, closing and the busy state, the titles and groups that follow the tool,
// its buttons reaching the active view, its place across a restart and a picture of it all.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "app/image_frame.h"
#include "app_fixture.h"
#include "editor/editor_res.h"
#include "editor/panels/tool_frame.h"
#include "editor/panels/tool_options.h"
#include "editor/panels/tool_settings.h"
#include "editor/views/import_view.h"
#include "editor/views/zoom_scroller.h"
#include "imagedoc/separation/shapes_list.h"
#include "platform/core/paths.h"
#include "platform/core/profile_store.h"
#include "platform/ui/ui_testing.h"
#include "test_support.h"

using namespace plat;
namespace fs = std::filesystem;
using lumitest::TempDir;

namespace {

bool Checked(CmdTarget& t, uint32_t id) {
  CmdUI ui(id);
  t.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
  return ui.WasEnableSet() && ui.IsEnabled() && ui.Check() == 1;
}

class PanelTest : public AppTest {
protected:
  void SetUp() override {
    AppTest::SetUp();
    ResetToolSettings();
    SetCellToolsScale(0.0);
  }
  void TearDown() override {
    ResetToolSettings();
    AppTest::TearDown();
  }

  // The program with one image window and the panel shown beside it.
  void Start() {
    main_ = StartWithLetters(dir_.path());
    ASSERT_NE(main_, nullptr);
    imageFrame_ = FirstImageFrame();
    ASSERT_NE(imageFrame_, nullptr);
    view_ = imageFrame_->GetViewHolder();
    frame_ = main_->PanelFrame(3);
    ASSERT_NE(frame_, nullptr);
    panel_ = main_->ToolOptionsPanel();
    ASSERT_NE(panel_, nullptr);
  }
  void ShowPanel() {
    if (!frame_->IsWindowVisible()) main_->SendMessage(WM_COMMAND, ID_VIEW_TOOL_OPTIONS_PANEL);
    h().Pump();
    ASSERT_TRUE(frame_->IsWindowVisible());
  }
  // The free client area (the image windows' area) in screen coordinates.
  Rect FreeArea() const { return main_->GetMDIClient()->GetWindowRect(); }
  void Command(uint32_t id) {
    main_->SendMessage(WM_COMMAND, id);
    h().Pump();
  }
  void ClickPanelButton(uint32_t id) {
    Wnd* b = panel_->GetDlgItem(id);
    ASSERT_NE(b, nullptr) << id;
    const Rect r = b->GetClientRect();
    h().Click(*b, {r.Width() / 2, r.Height() / 2});
    h().Pump();
  }
  int32_t Records() const { return view_->UndoList()->Count(); }

  TempDir dir_;
  CMainFrame* main_ = nullptr;
  CImageDocFrame* imageFrame_ = nullptr;
  CImageDocView* view_ = nullptr;
  CTTFrame* frame_ = nullptr;
  CDlgToolOptions* panel_ = nullptr;
};

}  // namespace

TEST_F(PanelTest, ADraggedPanelSnapsToTheFreeAreaAndDocksUnderAnotherPanel) {
  Start();
  ShowPanel();
  const Rect free = FreeArea();
  const Rect own = frame_->GetWindowRect();
  const auto count = main_->SendMessage(WM_PW_PANEL_QUERY, kPanelCount);
  EXPECT_EQ(count, 4) << "Palette, Info, Brushes, then Tool Options";
  const int32_t y = free.top + 200;
  // Three pixels from the free area's right edge it sticks; four stay apart.
  frame_->UserMoved({free.right - 3 - own.Width(), y});
  EXPECT_EQ(frame_->GetWindowRect().right, free.right);
  EXPECT_EQ(frame_->GetWindowRect().top, y);
  frame_->UserMoved({free.right - 4 - own.Width(), y});
  EXPECT_EQ(frame_->GetWindowRect().right, free.right - 4);
  // The left edge never snaps to the main window.
  frame_->UserMoved({free.left + 2, y});
  EXPECT_EQ(frame_->GetWindowRect().left, free.left + 2);

  // A second panel in the list: a panel whose top comes within 3 pixels under it, with its
  // middle inside it, docks flush and lines up.
  auto* other = new CTTFrame;
  other->panel_ = std::make_unique<CDlgToolOptions>();
  ASSERT_TRUE(other->Create("Other", WS_POPUP | WS_CAPTION, main_));
  other->SetAutoDelete(true);
  other->SetWindowPos(nullptr, free.left + 300, free.top + 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  other->ShowWindow(SW_SHOWNOACTIVATE);
  main_->AppendPanel(other);
  EXPECT_EQ(main_->SendMessage(WM_PW_PANEL_QUERY, kPanelCount), count + 1);
  const Rect o = other->GetWindowRect();
  frame_->UserMoved({o.left + 2, o.bottom + 3});
  EXPECT_EQ(frame_->GetWindowRect().top, o.bottom);
  EXPECT_EQ(frame_->GetWindowRect().left, o.left);
  // Its middle outside the other panel: no docking.
  frame_->UserMoved({o.right - 2, o.bottom + 3});
  EXPECT_EQ(frame_->GetWindowRect().top, o.bottom + 3);
  // Four pixels under it: apart.
  frame_->UserMoved({o.left + 10, o.bottom + 4});
  EXPECT_EQ(frame_->GetWindowRect().top, o.bottom + 4);
  EXPECT_EQ(frame_->GetWindowRect().left, o.left + 10);
  // A hidden panel is no anchor.
  other->ShowWindow(SW_HIDE);
  frame_->UserMoved({o.left + 2, o.bottom + 3});
  EXPECT_EQ(frame_->GetWindowRect().top, o.bottom + 3);
  EXPECT_EQ(main_->SendMessage(WM_PW_PANEL_QUERY, kPanelCount), count + 1) << "dragging never changes the list";
  other->DestroyWindow();
  EXPECT_EQ(main_->SendMessage(WM_PW_PANEL_QUERY, kPanelAt, count), 0) << "a frame that went answers null";
  // The frame wraps its panel exactly.
  EXPECT_EQ(frame_->GetClientRect().Width(), panel_->GetWindowRect().Width());
  EXPECT_EQ(frame_->GetClientRect().Height(), panel_->GetWindowRect().Height());
  // A frame whose panel cannot be made is not made, and its creator's slot is cleared.
  auto* broken = new CTTFrame;
  CTTFrame* slot = broken;
  broken->ownerSlot = &slot;
  EXPECT_FALSE(broken->Create("Broken", WS_POPUP | WS_CAPTION, main_));
  EXPECT_EQ(slot, nullptr);
  delete broken;
}

TEST_F(PanelTest, ClosingHidesThePanelAndTheBusyStateDisablesIt) {
  Start();
  EXPECT_FALSE(frame_->IsWindowVisible()) << "state 0 at first start";
  ShowPanel();
  EXPECT_EQ(main_->panelState[3], 1);
  EXPECT_TRUE(Checked(*main_, ID_VIEW_TOOL_OPTIONS_PANEL));
  frame_->SendMessage(WM_CLOSE);
  h().Pump();
  EXPECT_TRUE(frame_->IsWindow()) << "hidden, not destroyed";
  EXPECT_FALSE(frame_->IsWindowVisible());
  EXPECT_EQ(main_->panelState[3], 0);
  EXPECT_FALSE(Checked(*main_, ID_VIEW_TOOL_OPTIONS_PANEL));
  // Another activation keeps it hidden; the View command brings it back with fresh values.
  main_->SendMessage(WM_PW_FRAME_ACTIVATED, 0, reinterpret_cast<LPARAM>(imageFrame_));
  EXPECT_FALSE(frame_->IsWindowVisible());
  ToolSettings().tolerance = 42;
  ShowPanel();
  EXPECT_EQ(panel_->GetDlgItemText(IDC_TOOL_TOLERANCE), "42");
  main_->SendMessage(WM_PW_BUSY, 1);
  EXPECT_FALSE(panel_->IsWindowEnabled());
  main_->SendMessage(WM_PW_BUSY, 0);
  EXPECT_TRUE(panel_->IsWindowEnabled());
  // Without an image window the panel hides and its command is disabled.
  imageFrame_->SendMessage(WM_COMMAND, ID_FILE_CLOSE);
  h().Pump();
  EXPECT_FALSE(frame_->IsWindowVisible());
  CmdUI ui(ID_VIEW_TOOL_OPTIONS_PANEL);
  main_->OnCmdMsg(ID_VIEW_TOOL_OPTIONS_PANEL, CN_UPDATE_COMMAND_UI, &ui, nullptr);
  EXPECT_FALSE(ui.IsEnabled());
}

TEST_F(PanelTest, TitleAndGroupsFollowTheTool) {
  Start();
  ShowPanel();
  struct Case {
    uint32_t tool;
    const char* title;
    std::vector<uint32_t> shown;  // first control of each group shown
  };
  const uint32_t sel = ID_SELECTION_NEW, zoom = ID_VIEW_ZOOM_IN, tablet = ID_TABLET_SETUP,
                 scale = ID_CELLS_SCALE_FIELD, tol = IDC_TOOL_TOLERANCE, pencil = IDC_TOOL_ANTIALIASED,
                 shapes = IDC_TOOL_FILL_INTERIOR;
  const std::vector<uint32_t> all = {sel, zoom, tablet, scale, tol, pencil, shapes};
  const Case cases[] = {
      {ID_TOOL_ZOOM, "Zoom tool", {zoom}},
      {ID_TOOL_SELECT, "Select tool", {sel}},
      {ID_TOOL_SELECT_REGION, "Select Region tool", {sel}},
      {ID_TOOL_WAND, "Magic Wand tool", {sel, tol}},
      {ID_TOOL_PEN, "Pencil tool", {pencil}},
      {ID_TOOL_BRUSH, "Brush tool", {tablet}},
      {ID_TOOL_ERASER, "Eraser tool", {tablet}},
      {ID_TOOL_FILL, "Fill tool", {tol}},
      {ID_TOOL_LINE, "Line tool", {tablet}},
      {ID_TOOL_POLYGON, "Polygon tool", {shapes}},
      {ID_TOOL_RECT, "Rectangle tool", {shapes}},
      {ID_TOOL_ELLIPSE, "Ellipse tool", {shapes}},
      {ID_TOOL_TEXT, "Text tool", {}},
      {ID_TOOL_SCALE, "Scale tool", {scale}},
      {ID_TOOL_METRICS, "Metrics tool", {}},
      {ID_TOOL_EYEDROPPER, "Eye Dropper tool", {}},
      {ID_TOOL_CELL_SELECT, "Cell tool", {}},
      {ID_TOOL_CELL_KNIFE, "Knife tool", {}},
      {40501, "Tool Options", {}},
  };
  for (const Case& c : cases) {
    panel_->ShowToolOptions(c.tool);
    EXPECT_EQ(frame_->GetWindowText(), c.title) << c.tool;
    for (uint32_t group : all) {
      const bool expected = std::find(c.shown.begin(), c.shown.end(), group) != c.shown.end();
      EXPECT_EQ(panel_->IsGroupShown(group), expected) << c.title << ", control " << group;
    }
    EXPECT_TRUE(panel_->IsGroupShown(ID_PASTE_TRANSPARENT) && panel_->IsGroupShown(ID_PASTE_OPAQUE)) << c.title;
    if (c.tool == ID_TOOL_SCALE) {
      EXPECT_EQ(panel_->GetWindowText(), "Scale Options");
    }
  }
  // The magic wand's modes and tolerance side by side, for people to look at.
  panel_->ShowToolOptions(ID_TOOL_WAND);
  h().Pump();
  if (auto shot = h().Render(*panel_)) std::cout << "picture: " << test::WriteArtifact(*shot, "tool_options_wand") << "\n";
  // The same tool again only refreshes the values.
  panel_->ShowToolOptions(ID_TOOL_FILL);
  frame_->SetWindowText("kept");
  ToolSettings().tolerance = 33;
  panel_->ShowToolOptions(ID_TOOL_FILL);
  EXPECT_EQ(frame_->GetWindowText(), "kept");
  EXPECT_EQ(panel_->GetDlgItemText(IDC_TOOL_TOLERANCE), "33");
  EXPECT_TRUE(panel_->IsGroupShown(IDC_TOOL_TOLERANCE));
}

TEST_F(PanelTest, FieldsAndBoxesWriteTheSharedSettings) {
  Start();
  ShowPanel();
  panel_->ShowToolOptions(ID_TOOL_WAND);
  EXPECT_EQ(ToolSettings().tolerance, 10) << "the panel's set-up leaves the values as they were";
  EXPECT_EQ(panel_->GetDlgItemText(IDC_TOOL_TOLERANCE), "10");
  // Digits followed by letters: the digits count and the text is rewritten.
  panel_->SetDlgItemText(IDC_TOOL_TOLERANCE, "12abc");
  h().Pump();
  EXPECT_EQ(ToolSettings().tolerance, 12);
  EXPECT_EQ(panel_->GetDlgItemText(IDC_TOOL_TOLERANCE), "12");
  // The arrows step on from the value shown.
  h().ClickButton(*panel_, IDC_TOOL_TOLERANCE_SPIN);
  h().Pump();
  EXPECT_EQ(ToolSettings().tolerance, 13);
  EXPECT_EQ(panel_->GetDlgItemText(IDC_TOOL_TOLERANCE), "13");
  panel_->ShowToolOptions(ID_TOOL_RECT);
  panel_->CheckDlgButton(IDC_TOOL_FILL_INTERIOR, 1);
  panel_->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TOOL_FILL_INTERIOR, BN_CLICKED),
                      reinterpret_cast<LPARAM>(panel_->GetDlgItem(IDC_TOOL_FILL_INTERIOR)));
  EXPECT_EQ(ToolSettings().fillInterior, 1);
  EXPECT_EQ(ToolSettings().antialiased, 0);
  // A scale text that is no number keeps the scale but still tells the view.
  panel_->ShowToolOptions(ID_TOOL_SCALE);
  SetCellToolsScale(20.0);
  EXPECT_EQ(panel_->GetDlgItemText(ID_CELLS_SCALE_FIELD), "20.00") << "the shared scale shows";
  h().ClickButton(*panel_, IDC_TOOL_SCALE_SPIN);
  h().Pump();
  EXPECT_EQ(GetCellToolsScale(), 21.0);
  EXPECT_EQ(panel_->GetDlgItemText(ID_CELLS_SCALE_FIELD), "21.00");
  panel_->SetDlgItemText(ID_CELLS_SCALE_FIELD, "abc");
  h().Pump();
  EXPECT_EQ(GetCellToolsScale(), 21.0);
  EXPECT_EQ(panel_->GetDlgItemText(ID_CELLS_SCALE_FIELD), "abc") << "the typed text stays while typing";
}

TEST_F(PanelTest, ButtonsActOnTheActiveView) {
  Start();
  ShowPanel();
  panel_->ShowToolOptions(ID_TOOL_SELECT);
  // Selection modes set the view's combine mode and show pressed.
  ClickPanelButton(ID_SELECTION_ADD);
  EXPECT_EQ(view_->chosenSelectionMode, 1);
  EXPECT_EQ(panel_->GetSelectionMode(), 1);
  EXPECT_TRUE(panel_->IsPressed(ID_SELECTION_ADD));
  EXPECT_FALSE(panel_->IsPressed(ID_SELECTION_NEW));
  ClickPanelButton(ID_SELECTION_NEW);
  EXPECT_EQ(view_->chosenSelectionMode, 0);
  // Shift held: the view's mode for the modifiers shows on the panel.
  view_->GetSelectionMode(kModShift);
  EXPECT_TRUE(panel_->IsPressed(ID_SELECTION_ADD));
  EXPECT_FALSE(panel_->IsPressed(ID_SELECTION_NEW));
  view_->GetSelectionMode(0);
  EXPECT_TRUE(panel_->IsPressed(ID_SELECTION_NEW));
  // The paste modes: one record for a change, none for the mode already set.
  const int32_t records = Records();
  ClickPanelButton(ID_PASTE_TRANSPARENT);
  EXPECT_EQ(view_->drawMode, 1);
  EXPECT_EQ(Records(), records + 1);
  EXPECT_EQ(panel_->GetTransparency(), 0);
  ClickPanelButton(ID_PASTE_TRANSPARENT);
  EXPECT_EQ(view_->drawMode, 1);
  EXPECT_EQ(Records(), records + 1);
  EXPECT_TRUE(panel_->IsPressed(ID_PASTE_TRANSPARENT)) << "shows the mode the view has";
  ClickPanelButton(ID_PASTE_OPAQUE);
  EXPECT_EQ(view_->drawMode, 0);
  EXPECT_EQ(Records(), records + 2);
  EXPECT_TRUE(panel_->IsPressed(ID_PASTE_OPAQUE));
  // Zoom buttons.
  panel_->ShowToolOptions(ID_TOOL_ZOOM);
  CZoomScroller& scroller = *imageFrame_->GetScroller();
  Command(ID_VIEW_ACTUAL_PIXELS);
  const int32_t actual = scroller.zoom;
  ClickPanelButton(ID_VIEW_ZOOM_IN);
  EXPECT_GT(scroller.zoom, actual);
  ClickPanelButton(ID_VIEW_ZOOM_OUT);
  EXPECT_EQ(scroller.zoom, actual);
  ClickPanelButton(ID_VIEW_ZOOM_OUT);
  EXPECT_LT(scroller.zoom, actual);
  ClickPanelButton(ID_VIEW_ACTUAL_PIXELS);
  EXPECT_EQ(scroller.zoom, actual);
  // Tooltips name the buttons.
  EXPECT_EQ(uitest::HoverTip(*panel_->GetDlgItem(ID_VIEW_FIT_TO_WINDOW), {4, 4}), "Fit to Window");
  EXPECT_EQ(uitest::HoverTip(*panel_->GetDlgItem(ID_PASTE_OPAQUE), {4, 4}), "Opaque");
  // The Tablet button follows its command: enabled with the tablet dialog, disabled without.
  panel_->ShowToolOptions(ID_TOOL_BRUSH);
  h().Idle();
  EXPECT_TRUE(panel_->GetDlgItem(ID_TABLET_SETUP)->IsWindowEnabled());
  const TabletOptionsHook dialog = SetTabletOptionsHook(nullptr);
  h().Idle();
  EXPECT_FALSE(panel_->GetDlgItem(ID_TABLET_SETUP)->IsWindowEnabled());
  SetTabletOptionsHook(dialog);
}

TEST_F(PanelTest, TheScaleToolsOptionsReachTheCells) {
  Start();
  ShowPanel();
  for (auto [left, right] : {std::pair{10, 40}, std::pair{50, 80}, std::pair{90, 120}})
    view_->cells.AddCell(std::make_unique<CShapesInfo>(Rect{left, 20, right, 60}, 50, 0.0, 0.0));
  // The tool buttons switch the panel.
  Command(ID_TOOL_CELL_SELECT);
  EXPECT_EQ(frame_->GetWindowText(), "Cell tool");
  Command(ID_TOOL_CELL_KNIFE);
  EXPECT_EQ(frame_->GetWindowText(), "Knife tool");
  Command(ID_TOOL_SCALE);
  EXPECT_EQ(frame_->GetWindowText(), "Scale tool");
  ASSERT_TRUE(panel_->IsGroupShown(ID_CELLS_AUTO_SCALE));
  // One Auto Scale click: the scale from the baselines, one record, shown in the field.
  const int32_t records = Records();
  ClickPanelButton(ID_CELLS_AUTO_SCALE);
  EXPECT_EQ(Records(), records + 1);
  EXPECT_NEAR(view_->cells.GetCell(1)->scale, 30 * 10.0 / 7.0, 0.01);
  char expected[32];
  std::snprintf(expected, sizeof expected, "%.2f", GetCellToolsScale());
  EXPECT_EQ(panel_->GetDlgItemText(ID_CELLS_SCALE_FIELD), expected);
  // A typed scale reaches the cells.
  panel_->SetDlgItemText(ID_CELLS_SCALE_FIELD, "25.5");
  h().Pump();
  EXPECT_EQ(GetCellToolsScale(), 25.5);
  for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(view_->cells.GetCell(i)->scale, 25.5) << i;
  EXPECT_EQ(panel_->GetDlgItemText(ID_CELLS_SCALE_FIELD), "25.5");
  // Words the number reader takes for numbers are none to the cells.
  for (const char* typed : {"nan", "inf", "-Infinity", "NAN(1)"}) {
    panel_->SetDlgItemText(ID_CELLS_SCALE_FIELD, typed);
    h().Pump();
    EXPECT_EQ(GetCellToolsScale(), 25.5) << typed;
    for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(view_->cells.GetCell(i)->scale, 25.5) << typed;
  }

  // The picture: the main window with the image, the Scale tool and the panel beside it.
  frame_->UserMoved({FreeArea().right - frame_->GetWindowRect().Width(), FreeArea().top + 40});
  h().Pump();
  view_->UpdateWindow();
  auto desk = h().RenderDesktop({980, 760});
  ASSERT_TRUE(desk);
  std::cout << "picture: " << test::WriteArtifact(*desk, "tool_options_panel") << "\n";
}

TEST_F(PanelTest, ThePanelsPlaceAndStateSurviveARestart) {
  const Rect work = GetWorkArea();
  auto restart = [&] {
    app().ExitInstance();
    harness_.reset();
    harness_ = std::make_unique<test::Harness>(
        [](int argc, char** argv) -> std::unique_ptr<App> { return std::make_unique<CPixwright>(argc, argv); });
    Start();
  };
  auto closeMain = [&] {
    main_->SendMessage(WM_CLOSE);  // saves the places
    h().Pump();
  };
  Start();
  ShowPanel();
  frame_->SetWindowPos(nullptr, work.left + 123, work.top + 145, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  closeMain();
  restart();
  EXPECT_EQ(main_->panelState[3], 1);
  EXPECT_TRUE(frame_->IsWindowVisible()) << "state 1 shows it with the image window";
  EXPECT_EQ(frame_->GetWindowRect().left, work.left + 123);
  EXPECT_EQ(frame_->GetWindowRect().top, work.top + 145);
  // Places saved far off the work area come back within reach.
  closeMain();
  AppProfile()->WriteInt("General", "ToolOptionsPanelPosX", work.right + 5000);
  AppProfile()->WriteInt("General", "ToolOptionsPanelPosY", work.bottom + 5000);
  restart();
  EXPECT_EQ(frame_->GetWindowRect().left, work.right - 50);
  EXPECT_EQ(frame_->GetWindowRect().top, work.bottom - 50);
  closeMain();
  AppProfile()->WriteInt("General", "ToolOptionsPanelPosX", work.left - 5000);
  AppProfile()->WriteInt("General", "ToolOptionsPanelPosY", work.top - 5000);
  restart();
  // 50 pixels of it inside the work area (the exact bound is the clamp's own test).
  EXPECT_LT(frame_->GetWindowRect().left, work.left);
  EXPECT_GE(frame_->GetWindowRect().right, work.left + 50);
  EXPECT_LE(frame_->GetWindowRect().right, work.left + 60);
  // The offscreen platform moves a client area that starts above the screen down by the frame's
  // width.
  EXPECT_GE(frame_->GetWindowRect().top, work.top - 10);
  EXPECT_LE(frame_->GetWindowRect().top, work.top - 8);
  fs::remove(ProfilePath());
}
