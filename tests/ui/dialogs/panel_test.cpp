// The panel dialog: its toolbar filled from a toolbar resource and kept in step with the
// panel's command handlers, its tooltips from the string table, and the bitmap check box.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "panel_fixture.h"
#include "platform/gdi/picture.h"
#include "ui/dialogs/panel_dlg.h"
#include "ui/dialogs/tool_ctrl.h"
#include "ui/dialogs/ui_dialogs_res.h"

using namespace plat;

namespace {

// Drives a modeless panel, a toolbar created as its child and the panel's two check boxes, and
// compares their state and pixels with values worked out by hand. The fixture brings up the
// harness and shared resources, then installs this set, then creates the panel, because toolbars
// and tip texts are looked up by id; teardown runs in reverse. Clicks end in the panel's command
// routing, where they are recorded, while the tip tests mostly call the panel's handler directly.
// The closing layout test needs no window.
constexpr uint32_t kCommands[] = {1001, 0, 1002, 0, 1003};
// The first bar borrows an id whose bitmap the library's resources already hold. 7101 has no
// bitmap in this set, so its load has to fail although the toolbar itself is found.
constexpr ToolbarTemplate kBars[] = {{IDB_SLIDER_TRACK, 16, 7, kCommands}, {7101, 16, 7, kCommands}};
// Three shapes of string: text on both sides of a newline, no newline at all, and an empty first
// part whose remainder holds a second newline that must survive.
constexpr StringResource kStrings[] = {{1001, "Open the file\nOpen"}, {1002, "No tip here"}, {1003, "\nSecond\nline"}};
constexpr DlgItemTemplate kItems[] = {
    {CtlClass::button, 1500, "Auto", 4, 4, 60, 10, BS_AUTOCHECKBOX | WS_CHILD | WS_VISIBLE, 0, 0, {}},
    {CtlClass::button, 1501, "Plain", 4, 20, 60, 10, BS_CHECKBOX | WS_CHILD | WS_VISIBLE, 0, 0, {}},
};
constexpr DialogTemplate kPanel{7200, "Panel", 0, 0, 160, 80, WS_POPUP | WS_VISIBLE, 0, "MS Shell Dlg", 8, kItems};
const ResourceSet kSet{{}, {}, kBars, {}, {}, kStrings};

class TestPanel : public CPanelDlg {
public:
  TestPanel() : CPanelDlg(&kPanel) {}
  // The three commands cover the three cases of an idle update: 1001 has only a command handler,
  // 1003 only an update handler, and 1002 neither. Other messages fall through to the base map.
  static const MessageMap* ThisMap() {
    static constexpr MsgEntry entries[] = {
        MapCommand<&TestPanel::OnOpen>(1001),
        MapUpdate<&TestPanel::OnUpdateThird>(1003),
    };
    static constexpr MessageMap map{&CPanelDlg::ThisMap, entries};
    return &map;
  }
  const MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    // A non-zero lParam marks a notification from a control. The whole wParam is kept, so a test
    // can check the notification code as well as the id.
    if (lParam) clicks.push_back(static_cast<uint32_t>(wParam));
    return CPanelDlg::OnCommand(wParam, lParam);
  }
  void OnOpen() {}
  // Leaves the enabled state alone, so the idle test can tell checking from enabling.
  void OnUpdateThird(CmdUI* ui) { ui->SetCheck(1); }
  std::vector<uint32_t> clicks;
};

class Panel : public PanelTest {
protected:
  TestPanel panel;
  void SetUp() override {
    PanelTest::SetUp();
    InstallResources(&kSet);
    ASSERT_TRUE(panel.CreateModeless(&top));
  }
  void TearDown() override {
    // The panel goes first, while its owner window and the resources still exist.
    if (panel.IsWindow()) panel.DestroyWindow();
    RemoveResources(&kSet);
    PanelTest::TearDown();
  }
  std::string Tip(uintptr_t id, Wnd* window = nullptr) {
    NMTTDISPINFO info;
    // Old text in the buffer makes an empty tip meaningful: the handler must have cleared it.
    std::memcpy(info.szText, "stale", 6);
    info.hdr.idFrom = window ? reinterpret_cast<uintptr_t>(window) : id;
    info.hdr.code = TTN_NEEDTEXT;
    info.uFlags = window ? TTF_IDISHWND : 0;
    // Starts at a value other than 0, so the check below proves that the handler wrote the result.
    LRESULT result = 99;
    EXPECT_TRUE(panel.OnToolTipText(&info.hdr, &result));
    EXPECT_EQ(result, 0);
    return TipTextOf(info);
  }
};

}  // namespace

TEST_F(Panel, AToolbarResourceGivesButtonsImagesAndSeparators) {
  for (const bool flat : {false, true}) {
    ToolBarCtrl bar;
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | (flat ? TBSTYLE_FLAT : 0), {0, 0, 150, 30}, &panel, 60));
    ASSERT_EQ(LoadToolBarResource(bar, IDB_SLIDER_TRACK), 1);
    // Seven pixels more than the 16 x 7 image each way: 16 + 7 = 23 and 7 + 7 = 14.
    EXPECT_EQ(bar.GetButtonSize().cx, 23);
    EXPECT_EQ(bar.GetButtonSize().cy, 14);
    EXPECT_EQ(bar.GetBitmapSize().cx, 16);
    // For a separator the bitmap field holds its width, not an image. Separators use up no image,
    // so the commands get 0, 1 and 2.
    struct Want {
      uint32_t command;
      uint8_t style;
      int32_t bitmap;
    } want[] = {{1001, TBSTYLE_BUTTON, 0}, {0, TBSTYLE_SEP, flat ? 6 : 8}, {1002, TBSTYLE_BUTTON, 1},
                {0, TBSTYLE_SEP, flat ? 6 : 8}, {1003, TBSTYLE_BUTTON, 2}};
    ASSERT_EQ(bar.GetButtonCount(), 5);
    for (int32_t i = 0; i < 5; ++i) {
      TBBUTTON b;
      ASSERT_TRUE(bar.GetButton(i, b));
      EXPECT_EQ(b.command, want[i].command) << i;
      EXPECT_EQ(b.style, want[i].style) << i;
      EXPECT_EQ(b.bitmap, want[i].bitmap) << i << (flat ? " flat" : "");
      EXPECT_EQ(b.state, TBSTATE_ENABLED) << i;
    }
    EXPECT_EQ(LoadToolBarResource(bar, 7999), 0) << "no such toolbar";
    EXPECT_EQ(LoadToolBarResource(bar, 7101), 0) << "a toolbar without its bitmap";
    // The failed loads must leave the earlier buttons in place.
    EXPECT_EQ(bar.GetButtonCount(), 5);
  }
}

TEST_F(Panel, AtIdleUnhandledCommandsGreyAndHandlersKeepTheirState) {
  ASSERT_TRUE(panel.toolBar.Create(WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT, {0, 100, 150, 130}, &panel, 60));
  ASSERT_EQ(LoadToolBarResource(panel.toolBar, IDB_SLIDER_TRACK), 1);
  // wParam 1 asks for commands without a handler to be greyed.
  EXPECT_EQ(panel.SendMessage(WM_IDLEUPDATECMDUI, 1, 0), 0);
  EXPECT_TRUE(panel.toolBar.IsButtonEnabled(1001)) << "a command handler enables";
  EXPECT_FALSE(panel.toolBar.IsButtonEnabled(1002)) << "no handler greys";
  EXPECT_TRUE(panel.toolBar.IsButtonEnabled(1003)) << "an update handler that only checks keeps it";
  EXPECT_TRUE(panel.toolBar.IsButtonChecked(1003));
  EXPECT_FALSE(panel.toolBar.IsButtonChecked(1001));
  // The same through the loop's idle turn, with the focus in the panel.
  panel.toolBar.EnableButton(1002, true);
  // 1002 has just been enabled by hand, so finding it grey again shows that the idle turn did an
  // update.
  panel.GetDlgItem(1500)->SetFocus();
  h->Idle();
  EXPECT_FALSE(panel.toolBar.IsButtonEnabled(1002));
}

TEST_F(Panel, TooltipsAreTheTextAfterTheFirstNewline) {
  EXPECT_EQ(Tip(1001), "Open");
  EXPECT_EQ(Tip(1002), "") << "no newline, no tip";
  EXPECT_EQ(Tip(1003), "Second\nline");
  EXPECT_EQ(Tip(0), "") << "tool id 0";
  EXPECT_EQ(Tip(4242), "") << "no string";
  Wnd* box = panel.GetDlgItem(1500);
  // 1500 has no string, so the box borrows an id that has one.
  box->SetDlgCtrlID(1001);
  EXPECT_EQ(Tip(0, box), "Open") << "a window tool answers by its control id";
  box->SetDlgCtrlID(1500);
  // Through the window layer's own request.
  EXPECT_EQ(AskTipText(&panel, nullptr, 1001, false), "Open");
}

TEST_F(Panel, TheCheckBoxTogglesOnlyWhenReleasedInsideAndOnlyInAutoStyle) {
  CMyCheckBox autoBox, plainBox;
  ASSERT_TRUE(autoBox.SubclassDlgItem(1500, &panel));
  ASSERT_TRUE(plainBox.SubclassDlgItem(1501, &panel));
  EXPECT_EQ(autoBox.autoCheck, 1);
  EXPECT_EQ(plainBox.autoCheck, 0);
  // Subclassing replaces the type bits with owner draw, so from here on only autoCheck tells the
  // two kinds apart.
  EXPECT_EQ(autoBox.GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
  // The rows depend on their order: the check state carries over and the clicks add up across both
  // boxes.
  struct Case {
    CMyCheckBox* box;
    Point release;
    int32_t checked;
    size_t clicks;
  } cases[] = {
      {&autoBox, {3, 3}, 1, 1},     // inside: toggles and tells
      {&autoBox, {-4, 3}, 1, 1},    // released outside: nothing
      {&autoBox, {3, 200}, 1, 1},   // below: nothing
      {&autoBox, {3, 3}, 0, 2},     // back
      {&plainBox, {3, 3}, 0, 3},    // plain style tells but stays
  };
  for (const Case& c : cases) {
    h->Mouse(*c.box, WM_LBUTTONDOWN, {3, 3}, MK_LBUTTON);
    EXPECT_EQ(c.box->pressed, 1);
    h->Mouse(*c.box, WM_LBUTTONUP, c.release);
    EXPECT_EQ(c.box->pressed, 0);
    EXPECT_EQ(Wnd::GetCapture(), nullptr);
    EXPECT_EQ(c.box->SendMessage(BM_GETCHECK), c.checked) << c.release.x << "," << c.release.y;
    EXPECT_EQ(panel.clicks.size(), c.clicks);
  }
  // The low word is the control id and the high word the notification code.
  EXPECT_EQ(panel.clicks.back(), MAKEWPARAM(1501, BN_CLICKED));
  // Setting the check by message works in the plain style too; only the click leaves it alone.
  EXPECT_EQ(plainBox.SendMessage(BM_SETCHECK, 1), 0);
  EXPECT_EQ(plainBox.checked, 1);
}

TEST_F(Panel, TheCheckBoxDrawsTheCellOfItsStateAndEnabling) {
  CMyCheckBox box;
  ASSERT_TRUE(box.SubclassDlgItem(1500, &panel));
  const Picture* cells = LoadResourcePicture(IDB_CHECK_CELLS, ImageKind::bitmap);
  ASSERT_NE(cells, nullptr);
  ASSERT_EQ(cells->Width(), 26);
  int32_t differing = 0;
  for (int32_t disabled = 0; disabled < 2; ++disabled)
    for (int32_t checked = 0; checked < 2; ++checked) {
      box.EnableWindow(disabled == 0);
      box.SendMessage(BM_SETCHECK, checked);
      auto shot = h->Render(box);
      for (int32_t y = 0; y < 13; ++y)
        for (int32_t x = 0; x < 13; ++x) {
          // Cells are 13 x 13, checked ones in the right column and disabled ones in the lower
          // row: pixel (2, 3) of the checked, disabled box is (15, 16) in the strip.
          const uint32_t want = cells->Colour().At(checked * 13 + x, disabled * 13 + y) & 0xFFFFFF;
          ASSERT_EQ(shot->At(x, y) & 0xFFFFFF, want) << checked << disabled << " at " << x << "," << y;
          // Counts pixels unlike the first cell, because four equal cells would pass the
          // comparison above whatever the box drew.
          if (want != (cells->Colour().At(x, y) & 0xFFFFFF)) ++differing;
        }
    }
  EXPECT_GT(differing, 30) << "the four cells differ";
}

// The rounding cases agree with (x + a - 1) * b / a, cut to a whole number, and the same with c
// and d for y: 10 with 4 and 6 gives 13 * 6 / 4 = 19. With a = 0 the x values stay as they are.
TEST(PanelLayout, ScalingRectangles) {
  struct Case {
    Rect in;
    int32_t a, b, c, d;
    Rect out;
  } cases[] = {{{0, 0, 10, 10}, 4, 6, 8, 12, {4, 10, 19, 25}},
               {{3, 7, 4, 8}, 3, 2, 7, 14, {3, 26, 4, 28}},
               {{1, 1, 1, 1}, 0, 5, 1, 1, {1, 1, 1, 1}}};
  for (const Case& c : cases) {
    Rect r = c.in;
    ScaleRectRoundUp(r, c.a, c.b, c.c, c.d);
    EXPECT_EQ(r.left, c.out.left);
    EXPECT_EQ(r.top, c.out.top);
    EXPECT_EQ(r.right, c.out.right);
    EXPECT_EQ(r.bottom, c.out.bottom);
  }
  Rect r{10, 20, 30, 41};
  // Here x is multiplied by 3 / 2 and y by 2 / 4, cutting the fraction: 41 * 2 / 4 = 20.5 becomes
  // 20.
  ScaleRect(r, {3, 2}, 2, 4);
  EXPECT_EQ(r.left, 15);
  EXPECT_EQ(r.top, 10);
  EXPECT_EQ(r.right, 45);
  EXPECT_EQ(r.bottom, 20);
}
