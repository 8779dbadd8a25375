// The pen tablet through the program's own main frame: the pen's pressure reaching the brush as
// the Tablet options choose, and the Tablet options dialog opened from the Tool Options panel.
#include <gtest/gtest.h>

#include <iostream>
#include <vector>

#include "app/image_frame.h"
#include "app_fixture.h"
#include "editor/editor_res.h"
#include "editor/panels/tool_frame.h"
#include "editor/panels/tool_options.h"
#include "editor/panels/tool_settings.h"
#include "editor/tools/draw_brush.h"
#include "editor/tools/paint_tools.h"
#include "editor/views/import_view.h"
#include "pixmap/io/pix_map_dib.h"
#include "platform/core/app_settings.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui_testing.h"
#include "test_support.h"

using namespace plat;
using lumitest::TempDir;

namespace {

constexpr BRUSHPARAMS kBrush{60, 80, 100, 0};

std::vector<uint8_t> Bytes(const CPixMap& map) {
  std::vector<uint8_t> out;
  const Rect& b = map.GetBounds();
  for (int32_t y = b.top; y < b.bottom; ++y) {
    const uint8_t* row = const_cast<CPixMap&>(map).RowAddress(y);
    out.insert(out.end(), row, row + b.Width());
  }
  return out;
}

int32_t CountAtLeast(const std::vector<uint8_t>& bytes, uint8_t v) {
  int32_t n = 0;
  for (uint8_t b : bytes) n += b >= v;
  return n;
}

class TabletTest : public AppTest {
protected:
  void TearDown() override {
    ResetTabletState();
    ResetCurrentBrush();
    ResetToolSettings();
    AppTest::TearDown();
  }

  void Start() {
    main_ = StartWithLetters(dir_.path());
    ASSERT_NE(main_, nullptr);
    ASSERT_NE(FirstImageFrame(), nullptr);
    view_ = FirstImageFrame()->GetViewHolder();
  }
  void Command(uint32_t id) {
    main_->SendMessage(WM_COMMAND, id);
    h().Pump();
  }
  void SetWacom(int32_t transparency, int32_t hardness, int32_t diameter) {
    SWacomOptions& w = AppSettings()->Wacom;
    w.Transparency = transparency;
    w.Hardness = hardness;
    w.Diameter = diameter;
  }
  // A click of the Brush tool in the middle of the image: the coverage of its one dab, and
  // the image point it went to.
  std::vector<uint8_t> Dab(Point* at = nullptr) {
    CurrentBrush().SetParams(kBrush);
    Command(ID_TOOL_BRUSH);
    auto* tool = dynamic_cast<CBrushTool*>(view_->GetCurrentTool());
    EXPECT_NE(tool, nullptr);
    if (!tool) return {};
    const Rect r = view_->ImageToClientRect(view_->GetImage()->GetBounds());
    const Point p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    uitest::MouseInput(*view_, WM_LBUTTONDOWN, p, MK_LBUTTON);
    uitest::MouseInput(*view_, WM_LBUTTONUP, p, 0);
    h().Pump();
    if (at) *at = tool->strokeEnd;
    return tool->coverage ? Bytes(*tool->coverage) : std::vector<uint8_t>{};
  }
  // The same dab painted by the brush itself, under the tablet state given.
  std::vector<uint8_t> Direct(Point at, STabletState pen, int32_t intensity) {
    const STabletState kept = TabletState();
    TabletState() = pen;
    CDrawBrush brush(kBrush);
    CAlphaChannel coverage(view_->GetImage()->GetBounds());
    int32_t counter = 0;
    brush.PaintLine(at, at, coverage, intensity, false, counter, view_->GetImage()->GetDepth() == 1);
    TabletState() = kept;
    return Bytes(coverage);
  }
  // The pen pressed at half pressure over the view, in range or taken away again.
  void Pen(bool staysInRange) {
    uitest::TabletProximity(true);
    uitest::TabletInput(*view_, {5, 5}, 128 / 255.0, true);
    if (!staysInRange) uitest::TabletProximity(false);
    h().Pump();
  }

  TempDir dir_;
  CMainFrame* main_ = nullptr;
  CImageDocView* view_ = nullptr;
};

}  // namespace

TEST_F(TabletTest, PenPressureDrivesTheBrushAsTheTabletOptionsSay) {
  Start();
  ASSERT_NE(view_->GetImage()->GetDepth(), 1) << "the fixture needs soft edges";
  SetWacom(0, 0, 0);
  Point at;
  const std::vector<uint8_t> mouse = Dab(&at);
  ASSERT_EQ(mouse, Direct(at, {}, 255));
  const STabletState pressed{1, 1, 128};

  // Size: the dab is half as wide.
  SetWacom(0, 0, 1);
  Pen(true);
  EXPECT_EQ(TabletState().pressure, 128);
  const std::vector<uint8_t> smaller = Dab();
  EXPECT_EQ(smaller, Direct(at, pressed, 255));
  const int32_t full = CountAtLeast(mouse, 1), half = CountAtLeast(smaller, 1);
  EXPECT_NEAR(half * 4.0 / full, 1.0, 0.15) << full << " " << half;

  // Hardness: the same size, a smaller core at full strength.
  SetWacom(0, 1, 0);
  const std::vector<uint8_t> softer = Dab();
  EXPECT_EQ(softer, Direct(at, pressed, 255));
  EXPECT_GT(CountAtLeast(softer, 1), full * 0.98) << "the same size";
  EXPECT_LT(CountAtLeast(softer, 255), CountAtLeast(mouse, 255));

  // Opacity: nothing more than half strength anywhere.
  SetWacom(1, 0, 0);
  const std::vector<uint8_t> lighter = Dab();
  EXPECT_EQ(lighter, Direct(at, {}, 128));
  EXPECT_EQ(CountAtLeast(lighter, 129), 0);
  EXPECT_GT(CountAtLeast(lighter, 128), 0);

  // All three off with the pen in range, or all on with the pen gone: the mouse's dab.
  SetWacom(0, 0, 0);
  EXPECT_EQ(Dab(), mouse);
  SetWacom(1, 1, 1);
  Pen(false);
  EXPECT_EQ(Dab(), mouse);
}

TEST_F(TabletTest, TheTabletOptionsDialogKeepsTheLastOK) {
  Start();
  SetWacom(1, 1, 1);
  if (!main_->PanelFrame(3)->IsWindowVisible()) Command(ID_VIEW_TOOL_OPTIONS_PANEL);
  CDlgToolOptions* panel = main_->ToolOptionsPanel();
  ASSERT_NE(panel, nullptr);
  // Each of the three tools shows the Tablet button; each click opens the dialog, which shows
  // what the settings hold and, on OK, takes the boxes as the user left them.
  struct Step {
    uint32_t tool;
    std::vector<uint32_t> clicks;
    int32_t answer;
    SWacomOptions shown, after;
  };
  const Step steps[] = {
      {ID_TOOL_BRUSH, {IDC_WACOM_SIZE, IDC_WACOM_OPACITY}, IDCANCEL, {1, 1, 1}, {1, 1, 1}},
      {ID_TOOL_ERASER, {IDC_WACOM_HARDNESS}, IDOK, {1, 1, 1}, {1, 0, 1}},
      {ID_TOOL_LINE, {IDC_WACOM_OPACITY, IDC_WACOM_SIZE}, IDOK, {1, 0, 1}, {0, 0, 0}},
      {ID_TOOL_BRUSH, {IDC_WACOM_SIZE}, IDCANCEL, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Step& s : steps) {
    Command(s.tool);
    h().Idle();
    Wnd* button = panel->GetDlgItem(ID_TABLET_SETUP);
    ASSERT_TRUE(button && button->IsWindowVisible() && button->IsWindowEnabled()) << s.tool;
    SWacomOptions shown;
    bool opened = false;
    h().ScriptDialog([&](Wnd& w) {
      if (&s == steps)
        if (auto picture = h().Render(w)) std::cout << "picture: " << test::WriteArtifact(*picture, "tablet_options") << "\n";
      opened = true;
      auto checked = [&](uint32_t id) { return static_cast<Button*>(w.GetDlgItem(id))->GetCheck(); };
      shown.Transparency = checked(IDC_WACOM_OPACITY);
      shown.Hardness = checked(IDC_WACOM_HARDNESS);
      shown.Diameter = checked(IDC_WACOM_SIZE);
      for (uint32_t id : s.clicks) uitest::ClickControl(*w.GetDlgItem(id));
      w.SendMessage(WM_COMMAND, static_cast<WPARAM>(s.answer));
    });
    uitest::ClickControl(*button);
    h().Pump();
    ASSERT_TRUE(opened) << s.tool;
    const SWacomOptions& now = AppSettings()->Wacom;
    EXPECT_EQ((std::vector{shown.Transparency, shown.Hardness, shown.Diameter}),
              (std::vector{s.shown.Transparency, s.shown.Hardness, s.shown.Diameter}))
        << s.tool;
    EXPECT_EQ((std::vector{now.Transparency, now.Hardness, now.Diameter}),
              (std::vector{s.after.Transparency, s.after.Hardness, s.after.Diameter}))
        << s.tool;
  }
}
