// The Brushes panel and the cell chart under it, with the program's own main frame: the chart's
// columns, scrolling and selection, the presets the panel's buttons make, the values typed into
// it reaching the current brush, and its place, size, state and expanded part across a restart.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/brushes_panel.h"
#include "app/image_frame.h"
#include "app_fixture.h"
#include "editor/panels/tool_frame.h"
#include "editor/tools/brushes_file.h"
#include "editor/views/import_view.h"
#include "platform/core/paths.h"
#include "platform/core/profile_store.h"
#include "platform/ui/ui_testing.h"
#include "resources/kv_res.h"
#include "test_support.h"

using namespace plat;
namespace fs = std::filesystem;
using lumitest::TempDir;

namespace {

// A chart whose number of cells is set by the test, so layout, scrolling and selection can be
// tried without real presets. The chart learns of a new number through Refresh, so each change of
// cells is followed by that call.
class CountedChart : public CCellChartView {
public:
  int32_t Count() const override { return cells; }
  int32_t cells = 0;
};

// Tests call Start first, which fills the pointers to the frame and panel, and then ShowPanel when
// they click or type. The presets and the current brush are shared by the whole process, so they
// are cleared or put back around each test.
class BrushesPanelTest : public AppTest {
protected:
  void SetUp() override {
    AppTest::SetUp();
    saved_ = CurrentBrush().Params();
    BrushPresets().Clear();
  }
  // Undoes SetUp in reverse, so the brush and presets are put back before the base fixture takes
  // its own part down.
  void TearDown() override {
    BrushPresets().Clear();
    CurrentBrush().SetParams(saved_);
    AppTest::TearDown();
  }

  // Also run again after a restart, when the old pointers are no longer valid and all three have
  // to be fetched anew.
  void Start() {
    main_ = StartWithLetters(dir_.path());
    ASSERT_NE(main_, nullptr);
    frame_ = main_->PanelFrame(2);
    ASSERT_NE(frame_, nullptr);
    panel_ = main_->BrushesPanel();
    ASSERT_NE(panel_, nullptr);
    // Start-up loaded the shipped presets.
    BrushPresets().Clear();
    // The list was emptied without the chart's knowledge, so the chart is told to count again.
    panel_->Chart().Refresh();
  }
  void ShowPanel() {
    // The command is sent only while the panel is hidden, so calling this for a visible panel
    // changes nothing.
    if (!frame_->IsWindowVisible()) main_->SendMessage(WM_COMMAND, ID_VIEW_BRUSHES_PANEL);
    h().Pump();
    ASSERT_TRUE(frame_->IsWindowVisible());
  }
  void Click(uint32_t id) {
    Wnd* b = panel_->GetDlgItem(id);
    ASSERT_NE(b, nullptr) << id;
    const Rect r = b->GetClientRect();
    // Clicks the middle of the button through the harness, the way a user would, and lets the
    // messages that follow run.
    h().Click(*b, {r.Width() / 2, r.Height() / 2});
    h().Pump();
  }
  bool Enabled(uint32_t id) const { return panel_->GetDlgItem(id)->IsWindowEnabled(); }

  BRUSHPARAMS saved_;
  TempDir dir_;
  CMainFrame* main_ = nullptr;
  CTTFrame* frame_ = nullptr;
  CBrushesPanel* panel_ = nullptr;
};

}  // namespace

TEST_F(BrushesPanelTest, TheChartKeepsOneColumnPagesByARowAndHoldsItsSelectionToTheCount) {
  Start();
  ShowPanel();
  // The owner's buttons follow the chart's selection.
  CountedChart chart;
  chart.owner = panel_;
  chart.ownerButtons[0] = IDC_BRUSH_REMOVE;
  chart.ownerButtons[1] = IDC_BRUSH_ACCEPT;
  // Cells are 32 by 32. A width of 20 holds no whole cell but still gives one column, and a height
  // of 64 shows two rows.
  ASSERT_TRUE(chart.Create(Rect{0, 0, 20, 64}, panel_, 4000));
  chart.cells = 10;
  chart.Refresh();
  EXPECT_EQ(chart.columns, 1) << "narrower than a cell";
  EXPECT_EQ(chart.visibleRows, 2);
  EXPECT_EQ(chart.rows, 10);
  EXPECT_TRUE(chart.IsScrollBarShown(SB_VERT));

  // Each step goes on from the row the last one left. With ten rows and two visible the last first
  // row is 8, which is where the thumb position 99 ends up. A page moves by one row, the visible
  // two less one that stays in sight.
  struct Scroll {
    uint32_t code;
    uint32_t pos;
    int32_t firstRow;
  } scrolls[] = {{SB_PAGEDOWN, 0, 1}, {SB_PAGEDOWN, 0, 2}, {SB_LINEUP, 0, 1},  {SB_BOTTOM, 0, 8},
                 {SB_PAGEDOWN, 0, 8}, {SB_LINEDOWN, 0, 8}, {SB_THUMBTRACK, 3, 3}, {SB_THUMBTRACK, 99, 8},
                 {SB_TOP, 0, 0},      {SB_PAGEUP, 0, 0}};
  for (const Scroll& s : scrolls) {
    chart.SendMessage(WM_VSCROLL, MAKEWPARAM(s.code, s.pos));
    EXPECT_EQ(chart.firstRow, s.firstRow) << s.code << " " << s.pos;
  }
  // A click on the second visible row picks the cell of that row.
  chart.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 4));
  // The first row is 4 and y 40 falls in the second visible row, as 40 / 32 is 1, so the cell is 4
  // + 1 = 5.
  h().Click(chart, {5, 40});
  EXPECT_EQ(chart.Selection(), 5);
  EXPECT_TRUE(Enabled(IDC_BRUSH_REMOVE));
  EXPECT_EQ(chart.HitTest({40, 5}), -1) << "right of the last column";

  chart.Select(9);
  chart.cells = 4;
  chart.Refresh();
  // Cell 9 no longer exists among four, so the selection moves back to index 3 and the buttons
  // stay enabled.
  EXPECT_EQ(chart.Selection(), 3) << "the last cell";
  EXPECT_TRUE(Enabled(IDC_BRUSH_ACCEPT));
  chart.cells = 0;
  chart.Refresh();
  // With no cells there is no last one to fall back on, so the selection becomes -1 and the
  // buttons go grey.
  EXPECT_EQ(chart.Selection(), -1);
  EXPECT_FALSE(Enabled(IDC_BRUSH_REMOVE));
  EXPECT_FALSE(Enabled(IDC_BRUSH_ACCEPT));
  EXPECT_FALSE(chart.IsScrollBarShown(SB_VERT));

  // Wider: as many columns as whole cells fit.
  chart.cells = 7;
  chart.MoveWindow(Rect{0, 0, 130, 64});
  chart.Relayout();
  chart.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0));
  EXPECT_GE(chart.columns, 2);
  EXPECT_EQ(chart.columns, chart.GetClientRect().Width() / 32);
  // Rounded up, so a partly filled row counts: seven cells in four columns give (7 + 3) / 4 = 2
  // rows.
  EXPECT_EQ(chart.rows, (7 + chart.columns - 1) / chart.columns);
  // The cell after the first of the second row, so column 1 and row 1. The rectangle depends on
  // scrolling, hence the SB_TOP before it.
  EXPECT_EQ(chart.CellRect(chart.columns + 1), (Rect{32, 32, 64, 64}));
  chart.DestroyWindow();
}

TEST_F(BrushesPanelTest, ButtonsAddRemoveAndReplacePresetsFromTheCurrentBrush) {
  Start();
  ShowPanel();
  // A known brush, whatever an earlier start left in it.
  CurrentBrush().SetParams({70, 70, 80, 20});
  // The brush was set directly, so the panel's fields have to be brought up to date by hand.
  panel_->RefreshFromBrush();
  CBrushChartView& chart = panel_->Chart();
  EXPECT_FALSE(Enabled(IDC_BRUSH_REMOVE));
  EXPECT_FALSE(Enabled(IDC_BRUSH_ACCEPT));

  Click(IDC_BRUSH_ADD);
  Click(IDC_BRUSH_ADD);
  ASSERT_EQ(BrushPresets().Count(), 1) << "adding the same brush twice";
  EXPECT_EQ(chart.Selection(), 0);
  EXPECT_TRUE(Enabled(IDC_BRUSH_REMOVE));

  // A smaller brush sorts first; picking a preset puts it into the brush and the fields.
  CurrentBrush().SetParams({5, 50, 80, 0});
  Click(IDC_BRUSH_ADD);
  ASSERT_EQ(BrushPresets().Count(), 2);
  // The new preset has size 5 and goes before the one of size 70, and the selection follows it to
  // index 0.
  EXPECT_EQ(BrushPresets().At(0).size, 5);
  EXPECT_EQ(chart.Selection(), 0);
  chart.OnCellClick(1);
  EXPECT_EQ(CurrentBrush().Params(), (BRUSHPARAMS{70, 70, 80, 20}));
  EXPECT_EQ(panel_->GetDlgItemText(IDC_BRUSH_DIAMETER), "70");

  // Accept Changes onto the values of the other preset leaves one of them, selected.
  CurrentBrush().SetParams({5, 50, 80, 0});
  // The selected preset, the one of size 70, takes on the values of the other. Two equal presets
  // are not kept, so one remains.
  Click(IDC_BRUSH_ACCEPT);
  ASSERT_EQ(BrushPresets().Count(), 1);
  EXPECT_EQ(chart.Selection(), 0);
  Click(IDC_BRUSH_REMOVE);
  EXPECT_EQ(BrushPresets().Count(), 0);
  EXPECT_EQ(chart.Selection(), -1);
  EXPECT_FALSE(Enabled(IDC_BRUSH_REMOVE));
}

TEST_F(BrushesPanelTest, TypedValuesReachTheBrushAndNegativeOnesBecomeZero) {
  Start();
  ShowPanel();
  CurrentBrush().SetParams({70, 70, 80, 20});
  panel_->RefreshFromBrush();
  panel_->ToggleExpanded();
  // The cases build on each other: every expected brush carries the values left by those before
  // it. An expression such as 12*2 reaches the brush as 24 while the field keeps the typed text.
  // Text without a number, such as abc, leaves the angle at 45.
  struct Typed {
    uint32_t id;
    const char* text;
    const char* shown;
    BRUSHPARAMS brush;
  } cases[] = {
      {IDC_BRUSH_DIAMETER, "12*2", "12*2", {24, 70, 80, 20}},
      {IDC_BRUSH_DIAMETER, "-5", "0", {1, 70, 80, 20}},  // the brush paints a diameter of 0 as 1
      {IDC_BRUSH_HARDNESS, "0", "0", {1, 1, 80, 20}},    // used from 1
      {IDC_BRUSH_ROUNDNESS, "-3", "0", {1, 1, 0, 20}},
      {IDC_BRUSH_ANGLE, "45", "45", {1, 1, 0, 45}},
      {IDC_BRUSH_ANGLE, "abc", "abc", {1, 1, 0, 45}},
  };
  for (const Typed& c : cases) {
    panel_->SetDlgItemText(c.id, c.text);
    // The brush is compared only after the pump, so that messages posted by the change have been
    // handled.
    h().Pump();
    EXPECT_EQ(panel_->GetDlgItemText(c.id), c.shown) << c.text;
    EXPECT_EQ(CurrentBrush().Params(), c.brush) << c.text;
  }
  // The bracket keys' size step reaches the fields through the view's listener.
  CurrentBrush().size = 30;
  panel_->RefreshFromBrush();
  EXPECT_EQ(panel_->GetDlgItemText(IDC_BRUSH_DIAMETER), "30");
  EXPECT_EQ(panel_->diameter, 30);
}

TEST_F(BrushesPanelTest, ThePlaceSizeStateAndExpandedPartSurviveARestart) {
  const Rect work = GetWorkArea();
  // Saves through ExitInstance, destroys the old program and builds a new one. Start then fetches
  // the new pointers; those held before are dead.
  auto restart = [&] {
    app().ExitInstance();
    harness_.reset();
    harness_ = std::make_unique<test::Harness>(
        [](int argc, char** argv) -> std::unique_ptr<App> { return std::make_unique<CPixwright>(argc, argv); });
    Start();
  };
  auto closeMain = [&] {
    main_->SendMessage(WM_CLOSE);
    h().Pump();
  };
  Start();
  EXPECT_FALSE(frame_->IsWindowVisible()) << "state 0 at first start";
  ShowPanel();
  // Measured before expanding, so the growth can be compared with the panel's own expandHeight.
  const int32_t collapsed = frame_->GetWindowRect().Height();
  panel_->ToggleExpanded();
  EXPECT_EQ(frame_->GetWindowRect().Height(), collapsed + panel_->expandHeight);
  EXPECT_GT(panel_->expandHeight, 0);
  EXPECT_TRUE(panel_->GetDlgItem(IDC_BRUSH_DIAMETER)->IsWindowVisible());
  // The offsets are taken from the work area, and the size is changed in both directions, so none
  // of the four values can match by staying at its default.
  frame_->SetWindowPos(nullptr, work.left + 77, work.top + 88, 260, frame_->GetWindowRect().Height() + 40,
                       SWP_NOZORDER);
  const Rect placed = frame_->GetWindowRect();
  closeMain();
  restart();
  EXPECT_EQ(main_->panelState[2], 1);
  EXPECT_TRUE(frame_->IsWindowVisible());
  EXPECT_EQ(panel_->expanded, 1);
  EXPECT_EQ(frame_->GetWindowRect().left, placed.left);
  EXPECT_EQ(frame_->GetWindowRect().top, placed.top);
  EXPECT_EQ(frame_->GetWindowRect().Width(), placed.Width());
  EXPECT_EQ(frame_->GetWindowRect().Height(), placed.Height());
  EXPECT_TRUE(panel_->GetDlgItem(IDC_BRUSH_DIAMETER)->IsWindowVisible());

  // Closed and collapsed: hidden after the next start, collapsed again.
  panel_->ToggleExpanded();
  EXPECT_FALSE(panel_->GetDlgItem(IDC_BRUSH_DIAMETER)->IsWindowVisible());
  // Closes only the panel's frame; its hidden state is then what the next start has to find.
  frame_->SendMessage(WM_CLOSE);
  closeMain();
  restart();
  EXPECT_EQ(main_->panelState[2], 0);
  EXPECT_FALSE(frame_->IsWindowVisible());
  EXPECT_EQ(panel_->expanded, 0);
  fs::remove(ProfilePath());
}
