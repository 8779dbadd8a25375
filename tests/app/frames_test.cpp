// The main frame and the image frames with the program's own application object: status
// panes that follow the active window, the busy state of a progress display, the progress
// dialog's protocol, placements of image windows and the layers across a restart.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/image_frame.h"
#include "app_fixture.h"
#include "foundation/sys_utils.h"
#include "platform/core/paths.h"
#include "platform/core/status_viewer.h"
#include "test_support.h"

using namespace plat;
namespace fs = std::filesystem;
using lumitest::TempDir;

namespace {

// Drives the program through window messages and opened PNG files, then reads back what the main
// frame, the image frames and the one shared progress dialog show. Every test but the last starts
// the application with InitInstance; FrameOf then finds an image window by its document's place in
// the list, counted from 1. StatusViewer objects open progress levels and close them when they are
// destroyed, so the inner braces mark how long the program is busy. Placements and layer settings
// go through saved storage, which is why they are written before a window opens or read after it
// closes.
CImageDocFrame* FrameOf(size_t i) {
  auto* doc = dynamic_cast<CImgImportDocument*>(*LDocument::DocumentList().ItemAt(static_cast<int32_t>(i)));
  return doc ? static_cast<CImageDocFrame*>(static_cast<Wnd*>(doc->GetFrame())) : nullptr;
}

// True only if a handler on the command route set the state itself and set it to enabled. A
// command that nothing answers therefore counts as disabled, whatever state a fresh CmdUI starts
// with.
bool Enabled(CmdTarget& t, uint32_t id) {
  CmdUI ui(id);
  t.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
  return ui.WasEnableSet() && ui.IsEnabled();
}

}  // namespace

TEST_F(AppTest, StatusPanesAndPanelsFollowTheActiveImageWindow) {
  TempDir dir;
  ASSERT_TRUE(app().InitInstance());
  CMainFrame& main = *app().MainFrame();
  const std::vector<uint32_t> one = {ID_SEPARATOR};
  const std::vector<uint32_t> image = {ID_SEPARATOR, ID_INDICATOR_X, ID_INDICATOR_Y};
  EXPECT_EQ(main.StatusPanes(), one);
  EXPECT_FALSE(Enabled(main, ID_VIEW_PALETTE_PANEL)) << "no image window";
  ASSERT_TRUE(app().OpenDocumentFile(WriteImage(dir / "a.png", kTypePNG)));
  ASSERT_TRUE(app().OpenDocumentFile(WriteImage(dir / "b.png", kTypePNG)));
  h().Pump();
  EXPECT_EQ(main.StatusPanes(), image);
  EXPECT_EQ(main.StatusBarCtrl().GetCount(), 3);
  EXPECT_TRUE(Enabled(main, ID_VIEW_INFO_PANEL));
  EXPECT_TRUE(Enabled(main, ID_VIEW_TOOL_OPTIONS_PANEL));
  EXPECT_EQ(FrameOf(1)->SendMessage(WM_PW_FRAME_KIND), 5004);
  // Closing one keeps the panes; closing the last leaves one pane.
  FrameOf(2)->SendMessage(WM_COMMAND, ID_FILE_CLOSE);
  h().Pump();
  EXPECT_EQ(Documents(), 1u);
  EXPECT_EQ(main.StatusPanes(), image);
  // With the second document gone the first is still item 1, so the index stays valid.
  FrameOf(1)->SendMessage(WM_COMMAND, ID_FILE_CLOSE);
  h().Pump();
  EXPECT_EQ(Documents(), 0u);
  EXPECT_EQ(main.StatusPanes(), one);
  EXPECT_FALSE(Enabled(main, ID_VIEW_TOOL_OPTIONS_PANEL));
}

TEST_F(AppTest, WhileAProgressLevelShowsBarsAndFramesAreDisabledAndCloseIsIgnored) {
  TempDir dir;
  ASSERT_TRUE(app().InitInstance());
  ASSERT_TRUE(app().OpenDocumentFile(WriteImage(dir / "a.png", kTypePNG)));
  CMainFrame& main = *app().MainFrame();
  CImageDocFrame* frame = FrameOf(1);
  {
    StatusViewer status(0, 10, "Working");
    EXPECT_TRUE(main.IsBusy());
    EXPECT_FALSE(main.StandardBar().IsWindowEnabled());
    EXPECT_FALSE(main.ToolsBar().IsWindowEnabled());
    EXPECT_FALSE(main.IsMenuBarEnabled());
    EXPECT_TRUE(main.StatusBarCtrl().IsWindowEnabled());
    EXPECT_FALSE(frame->IsWindowEnabled());
    // Disabling a window stops user input but not messages sent to it, so both ways of closing do
    // reach the frame, which has to refuse them itself.
    frame->SendMessage(WM_CLOSE);
    frame->SendMessage(WM_COMMAND, ID_FILE_CLOSE);
    h().Pump();
    EXPECT_EQ(Documents(), 1u) << "Close is ignored while busy";
    ASSERT_NE(CStatusDlg::Instance(), nullptr);
    EXPECT_TRUE(CStatusDlg::Instance()->IsWindow());
    EXPECT_EQ(CStatusDlg::Instance()->MessageText(), "Working");
  }
  EXPECT_FALSE(main.IsBusy());
  EXPECT_TRUE(main.StandardBar().IsWindowEnabled());
  EXPECT_TRUE(main.IsMenuBarEnabled());
  EXPECT_TRUE(frame->IsWindowEnabled());
  // The dialog object outlives its window: Instance can still be asked once the last level has
  // closed.
  EXPECT_FALSE(CStatusDlg::Instance()->IsWindow());
}

TEST_F(AppTest, AViewerEndedInsideAnotherClosesOnlyItsOwnLevels) {
  ASSERT_TRUE(app().InitInstance());
  CMainFrame& main = *app().MainFrame();
  {
    StatusViewer outer(0, 10, "Exporting");
    {
      StatusViewer inner(0, 5, "Tracing");
      // A range with a text opens one more level, which the inner viewer's end takes too.
      EXPECT_EQ(inner.SetRange(0, 3, 50196), 0);
      // One level from the outer viewer, one from the inner, and one from the range with a text.
      EXPECT_EQ(CStatusDlg::LevelCount(), 3);
      EXPECT_EQ(CStatusDlg::Instance()->MessageText(), "Processing...");
      EXPECT_EQ(inner.SetRange(0, 8), 0);
      EXPECT_EQ(CStatusDlg::LevelCount(), 3) << "no text, no level";
    }
    // The inner viewer's end drops two levels at once, from 3 to 1. The outer level is still open,
    // so the window and the busy state remain.
    EXPECT_EQ(CStatusDlg::LevelCount(), 1);
    EXPECT_TRUE(CStatusDlg::Instance()->IsWindow());
    EXPECT_TRUE(main.IsBusy());
  }
  EXPECT_EQ(CStatusDlg::LevelCount(), 0);
  EXPECT_FALSE(main.IsBusy());
}

TEST_F(AppTest, TheProgressDialogsProtocol) {
  ASSERT_TRUE(app().InitInstance());
  CStatusDlg* dlg = CStatusDlg::Instance();
  ASSERT_NE(dlg, nullptr);
  struct Percent {
    int32_t position, low, high, percent;
  };
  // Positions outside the range are held to its ends, so -3 gives 0 and 12 gives 100. An empty
  // range gives 0, where a plain division would be by zero. The result is rounded to the nearest
  // whole: 1 of 3 is 33 and 2 of 3, 66.7, is 67.
  for (const Percent p : {Percent{5, 0, 10, 50}, Percent{0, 5, 5, 0}, Percent{-3, 0, 10, 0}, Percent{12, 0, 10, 100},
                          Percent{1, 0, 3, 33}, Percent{2, 0, 3, 67}})
    EXPECT_EQ(CStatusDlg::PercentOf(p.position, p.low, p.high), p.percent) << p.position;
  // Codes 3 and 4 change only the cursor and answer 0, with or without a level.
  EXPECT_EQ(SendStatusMessage(kProgressBeginWait, 0), 0);
  EXPECT_TRUE(app().InWaitCursor());
  EXPECT_EQ(SendStatusMessage(kProgressEndWait, 0), 0);
  EXPECT_FALSE(app().InWaitCursor());
  EXPECT_EQ(SendStatusMessage(kProgressPosition, 5), 0) << "no level is open";
  {
    StatusViewer status(0, 100, "First");
    // Two reports 100 ms apart send one, unless the second is the end.
    status.SetPosition(10);
    EXPECT_EQ(dlg->Percent(), 10);
    h().Advance(100);
    status.SetPosition(20);
    // The report of 20 is dropped and the dialog stays at 10, while 100, the upper end of the
    // range, gets through after just as short a gap.
    EXPECT_EQ(dlg->Percent(), 10);
    h().Advance(100);
    status.SetPosition(100);
    EXPECT_EQ(dlg->Percent(), 100);
    EXPECT_EQ(dlg->PercentText(), "100%");
    // A range whose ends are equal shows 0%.
    SStatusRange equal{7, 7};
    // The message carries the address of a local structure, so the structure must live until the
    // call returns.
    SendStatusMessage(kProgressRange, reinterpret_cast<LPARAM>(&equal));
    EXPECT_EQ(dlg->PercentText(), "0%");
    // Stop makes the next report that goes out answer 1, with a beep.
    h().ClickButton(*dlg, CStatusDlg::kStopButton);
    // Long enough for the next report to go out; one held back as too early would not bring the
    // answer to Stop.
    h().Advance(600);
    auto* display = dynamic_cast<CProgressDisplay*>(GetStatusDisplay());
    ASSERT_NE(display, nullptr);
    const int32_t beeps = display->beeps;
    EXPECT_TRUE(status.SetPosition(50));
    EXPECT_EQ(display->beeps, beeps + 1);
    // A second level, and the viewer's end closes both and the window.
    SStatusLevel level;
    level.textId = 50196;
    SendStatusMessage(kProgressPushLevel, reinterpret_cast<LPARAM>(&level));
    EXPECT_EQ(CStatusDlg::LevelCount(), 2);
    EXPECT_EQ(dlg->MessageText(), "Processing...");
    EXPECT_EQ(dlg->StopRequested(), 0) << "a new level clears the stop";
  }
  // The second level was pushed by a bare message and not through the viewer, yet the viewer's end
  // closes it as well.
  EXPECT_EQ(CStatusDlg::LevelCount(), 0);
  EXPECT_FALSE(dlg->IsWindow());
}

TEST_F(AppTest, ImageWindowsTakeTheirSavedPlacement) {
  TempDir dir;
  ASSERT_TRUE(app().InitInstance());
  CMainFrame& main = *app().MainFrame();
  // A fixed size gives the limits of 800 and 600 checked below.
  main.MoveWindow(Rect{0, 0, 800, 600});
  // Saved maximized: a normal window filling the main frame's client area.
  PlacementRecord maximized;
  maximized.showCmd = PlacementRecord::kShowMaximized;
  maximized.normalPosition = {10, 10, 200, 150};
  // The placement has to be stored before the document opens, because the new frame takes it from
  // there.
  ASSERT_TRUE(WriteWindowPlacement("CImageDocFrame", maximized));
  ASSERT_TRUE(app().OpenDocumentFile(WriteImage(dir / "a.png", kTypePNG)));
  CImageDocFrame* frame = FrameOf(1);
  EXPECT_FALSE(frame->IsZoomed());
  const Rect client = main.GetMDIClient()->GetClientRect();
  // The frame may be narrower than the client area by its two borders and one pixel, but no more.
  EXPECT_GE(frame->GetWindowRect().Width(), client.Width() - 2 * GetSystemMetrics(SM_CXBORDER) - 1);
  // A saved size larger than the area is cut to fit it.
  PlacementRecord large;
  large.normalPosition = {0, 0, 5000, 4000};
  ASSERT_TRUE(WriteWindowPlacement("CImageDocFrame", large));
  ASSERT_TRUE(app().OpenDocumentFile(WriteImage(dir / "b.png", kTypePNG)));
  CImageDocFrame* second = FrameOf(2);
  EXPECT_LE(second->GetWindowRect().Width(), 800);
  EXPECT_LE(second->GetWindowRect().Height(), 600);
  // Command 32887 shows disabled in every image window; closing saves the placement.
  EXPECT_FALSE(Enabled(*second, 32887));
  second->SendMessage(WM_COMMAND, ID_FILE_CLOSE);
  h().Pump();
  const auto saved = ReadWindowPlacement("CImageDocFrame");
  ASSERT_TRUE(saved);
  // The record stored above was 5000 wide, so a width within 800 shows that closing the window
  // replaced it.
  EXPECT_LE(saved->normalPosition.Width(), 800);
}

TEST_F(AppTest, LayerTogglesSurviveARestart) {
  TempDir dir;
  const std::string a = WriteImage(dir / "a.png", kTypePNG);
  ASSERT_TRUE(app().InitInstance());
  ASSERT_TRUE(app().OpenDocumentFile(a));
  CImageDocFrame* frame = FrameOf(1);
  frame->SendMessage(WM_COMMAND, ID_LAYER_CELLS);  // posted to the view
  h().Pump();
  EXPECT_EQ(frame->GetViewHolder()->showCells, 0);
  EXPECT_EQ(app().Settings().ImageImport.ShowCells, 0);
  frame->SendMessage(WM_COMMAND, ID_LAYER_GRID);
  h().Pump();
  EXPECT_EQ(app().Settings().Editor.ShowGrid, 0);
  // The first run ends here, before its harness goes. The frame pointer belongs to that run and is
  // not used again.
  app().ExitInstance();
  // The old harness must be destroyed before the new one is built. Assigning alone would construct
  // the second while the first, with its application, still existed.
  harness_.reset();
  harness_ = std::make_unique<test::Harness>(
      [](int argc, char** argv) -> std::unique_ptr<App> { return std::make_unique<CPixwright>(argc, argv); });
  ASSERT_TRUE(app().InitInstance());
  ASSERT_TRUE(app().OpenDocumentFile(a));
  EXPECT_EQ(FrameOf(1)->GetViewHolder()->showCells, 0);
  EXPECT_EQ(FrameOf(1)->GetViewHolder()->showGrid, 0);
  // Baselines were never toggled, so they show that the restart brings back each layer's own state
  // and does not turn all of them off.
  EXPECT_EQ(FrameOf(1)->GetViewHolder()->showBaselines, 1);
  // Otherwise later tests would start with the cells and the grid hidden.
  fs::remove(ProfilePath());
}

TEST(MainFrame, PanelPositionsAreKeptInsideTheWorkArea) {
  const Rect work{0, 20, 1280, 1000};
  const int32_t width = 200;
  struct Case {
    Point saved, clamped;
  };
  for (const Case c : {Case{{1400, 300}, {1230, 300}}, Case{{100, -50}, {100, 10}}, Case{{-300, 990}, {-150, 950}},
                       Case{{-150, 400}, {-150, 400}}, Case{{600, 400}, {600, 400}}}) {
    // With this area and width, x is held to -150..1230 and y to 10..950. At least 50 pixels stay
    // inside at the left, right and bottom: 50 - 200 = -150, 1280 - 50 = 1230 and 1000 - 50 = 950.
    // The top may rise 10 above the area, 20 - 10 = 10. A value exactly on a limit, such as -150,
    // is kept.
    const Point p = ClampPanelPosition(c.saved, work, width);
    EXPECT_EQ(p.x, c.clamped.x) << c.saved.x;
    EXPECT_EQ(p.y, c.clamped.y) << c.saved.y;
  }
}
