// One window holding every panel control, classic and themed, written as pictures to look at.
#include <gtest/gtest.h>

#include <memory>

#include "panel_fixture.h"
#include "sample_font.h"
#include "ui/dialogs/bevel_button.h"
#include "ui/dialogs/check_button.h"
#include "ui/dialogs/color_button.h"
#include "ui/dialogs/drag_wnd.h"
#include "ui/dialogs/panel_dlg.h"
#include "ui/dialogs/pixmap_view.h"
#include "ui/dialogs/sample_wnd.h"
#include "ui/dialogs/service_button.h"
#include "ui/dialogs/tool_ctrl.h"
#include "ui/dialogs/ui_dialogs_res.h"
#include "ui/dialogs/zip_slider.h"
#include "ui/ui_resources.h"
#include "pixmap/core/pix_map.h"

using namespace plat;

namespace {

// One top window is filled with panel controls in several states, such as flat, set, disabled and
// armed, and rendered once in the classic look and once in the themed one. Both pictures are
// written as artifacts for a person to look at. The controls are created once and stay in place;
// only the theme switch, a click that arms an eyedropper and a full redraw come between the two
// pictures. The fixture wraps its own resource sets around the set-up and tear-down of PanelTest.
constexpr uint32_t kCommands[] = {1001, 0, 1002};
constexpr ToolbarTemplate kBars[] = {{IDB_CHECK_CELLS, 13, 13, kCommands}};
constexpr DlgItemTemplate kItems[] = {
    {CtlClass::button, 1500, "Checked box", 4, 24, 70, 10, BS_AUTOCHECKBOX | WS_CHILD | WS_VISIBLE, 0, 0, {}},
    {CtlClass::button, 1501, "Disabled box", 4, 38, 70, 10, BS_CHECKBOX | WS_CHILD | WS_VISIBLE, 0, 0, {}},
};
constexpr DialogTemplate kPanel{7300, "Panel", 0, 0, 200, 60, WS_CHILD | WS_VISIBLE, 0, "MS Shell Dlg", 8, kItems};
// Only the toolbar is looked up by id through this set; the panel's template is handed to its
// dialog by pointer.
const ResourceSet kSet{{}, {}, kBars, {}, {}, {}};

class Gallery : public PanelTest {
protected:
  void SetUp() override {
    InstallUiResources();  // the glyph painter's marker strips
    PanelTest::SetUp();
    InstallResources(&kSet);
  }
  void TearDown() override {
    // The theme is a global switch, and the test's last pass leaves it on. Without this, later
    // tests would draw their buttons themed.
    SetServiceButtonTheme(false);
    RemoveResources(&kSet);
    PanelTest::TearDown();
    RemoveResources(&UiResources());
  }
};

}  // namespace

TEST_F(Gallery, EveryPanelControlClassicAndThemed) {
  const Brush face = Brush::Solid(0xF0F0F0);
  top.SetBackgroundBrush(&face);
  top.MoveWindow(Rect{0, 0, 520, 300});
  CBevelButton menu;
  ASSERT_TRUE(menu.Create("100%", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, {10, 10, 90, 34}, &top, 900));
  CPanelDlg panel(&kPanel);
  ASSERT_TRUE(panel.CreateModeless(&top));
  // The template's position is in dialog units; this puts the panel at a known place in pixels,
  // clear of the button on its left.
  panel.MoveWindow(Rect{100, 10, 400, 100});
  ASSERT_TRUE(panel.toolBar.Create(WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT, {0, 0, 300, 30}, &panel, 60));
  // The toolbar's window must exist first, and the id must match the entry in kBars that SetUp
  // installed.
  ASSERT_EQ(LoadToolBarResource(panel.toolBar, IDB_CHECK_CELLS), 1);
  CMyCheckBox checkedBox, disabledBox;
  // The template has already created these two boxes as plain buttons, so they are taken over by
  // id and not created again.
  ASSERT_TRUE(checkedBox.SubclassDlgItem(1500, &panel));
  ASSERT_TRUE(disabledBox.SubclassDlgItem(1501, &panel));
  checkedBox.SendMessage(BM_SETCHECK, 1);
  disabledBox.EnableWindow(false);

  // Image check buttons: flat (off, set, disabled) and push-button style (off, set).
  CCheckButton checks[5];
  // Each button is 32 wide and the step is 36, which leaves gaps of 4: the second spans 46 to 78.
  // The first three are flat, the last two drawn as push buttons.
  for (int32_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(checks[i].Create("", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, {10 + i * 36, 110, 42 + i * 36, 138}, &top,
                                 1400 + i));
    checks[i].SetBitmap(IDB_SLIDER_THUMB);
    checks[i].flat = i < 3;
  }
  checks[1].SetCheck(1);
  checks[2].EnableWindow(false);
  checks[4].SetCheck(1);

  // Service buttons: the eyedropper raised, armed and disabled; the rotate button.
  CColorButton colour;
  ASSERT_TRUE(colour.Create("", WS_CHILD | WS_VISIBLE, {200, 110, 250, 134}, &top, 1300));
  colour.SetColor(0x3366CC);
  CColorPickerButton pickers[3];
  for (int32_t i = 0; i < 3; ++i)
    ASSERT_TRUE(pickers[i].Create("", WS_CHILD | WS_VISIBLE, {260 + i * 30, 110, 284 + i * 30, 134}, &top, 1310 + i));
  pickers[0].SetTarget(&colour);
  pickers[2].EnableWindow(false);
  CHorizontalButton level;
  ASSERT_TRUE(level.Create("", WS_CHILD | WS_VISIBLE, {350, 110, 374, 134}, &top, 1320));

  CDragListCtrl list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, {10, 150, 170, 280}, &top, 1330));
  list.InsertColumn(0, "Glyph", 0, 140);
  // Inserting at the current count appends, so the rows stay in the order A, B, C.
  for (const char* name : {"A", "B", "C"}) list.InsertItem(list.GetItemCount(), name);

  CZipSliderCtl slider;
  ASSERT_TRUE(slider.CreateEx(0, "", WS_CHILD | WS_VISIBLE, {180, 150, 380, 180}, &top, 1340));
  slider.SetRange(0, 100);
  slider.SetBitmaps(0, 0, 0, kSliderDialogFlags);
  slider.SetPos(30, true);

  CPixMapView preview;
  ASSERT_TRUE(preview.CreatePreview({390, 150, 510, 280}, &top, 1368));
  CPixMap picture(Rect{0, 0, 60, 60}, 32);
  // This paints a chequerboard with cells of 10 pixels. Pixel 25, 10 gives 2 + 1 = 3, which is
  // odd, so it gets the first colour.
  for (int32_t y = 0; y < 60; ++y)
    for (int32_t x = 0; x < 60; ++x) picture.SetPixel(x, y, ((x / 10 + y / 10) % 2) ? 0xFF2040A0u : 0xFFF0E0C0u);
  preview.SetPixMaps(&picture, &picture);

  // The sample window keeps a pointer to this font, so letters is declared first and is therefore
  // destroyed after it.
  SampleFont letters;
  CSampleWnd sample;
  ASSERT_TRUE(sample.Create({410, 10, 510, 100}, &top, 1369));
  // If no glyph comes back, the sample stays empty and the other controls are still drawn.
  if (GLYPH* g = letters.Add('g', 1300)) {
    sample.font = &letters.font;
    sample.SetGlyph(g);
    sample.FitGlyph();
  }

  for (const bool themed : {false, true}) {
    SetServiceButtonTheme(themed);
    h->Click(pickers[1], {5, 5});
    ASSERT_TRUE(pickers[1].IsArmed());
    // The controls are child windows, so the redraw must include them for the new look to show. It
    // paints at once and does not wait for the message loop.
    top.RedrawWindow(nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
    h->Pump();  // the toolkit lays the toolbar's buttons out
    auto shot = h->Render(top);
    ASSERT_TRUE(shot);
    test::WriteArtifact(*shot, themed ? "panel_controls_themed" : "panel_controls_classic");
    // The eyedropper is disarmed before the next pass, so that the click there arms it afresh and
    // does not reach a button that is already armed.
    pickers[1].CancelMode();
    // The armed eyedropper is drawn down in both looks.
    Point at{261, 111};
    EXPECT_NE(shot->At(at.x, at.y), shot->At(at.x - 30, at.y)) << "armed and raised differ";
  }
  // The brush is a local of this test while top belongs to the fixture and lives longer, so the
  // window must give up its pointer here.
  top.SetBackgroundBrush(nullptr);
}
