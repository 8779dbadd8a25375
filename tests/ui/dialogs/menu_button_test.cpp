// The menu button: its current item with skipped positions, its menu attached once, and the
// click that drops the menu and hands the chosen command to the parent.
#include <gtest/gtest.h>

#include <array>

#include "panel_fixture.h"
#include "ui/dialogs/bevel_button.h"

using namespace plat;

namespace {

// Checks a button that owns a popup menu: which item a requested index leads to, when attaching a
// menu resource takes effect, and what the parent receives after a click. SetUp registers menus
// 7001 and 7002 and creates the button in the panel's window. Fill does without those resources
// and appends plain items numbered from 51447, so a test can choose the count. Answers to a menu
// are queued on the harness before the click that opens it.
constexpr MenuItemTemplate kFormats[] = {
    {0, MFT_POPUP, 0, "Formats"}, {1, 0, 52001, "PNG"}, {1, 0, 52002, "TIFF"},
};
constexpr MenuItemTemplate kOther[] = {
    {0, MFT_POPUP, 0, "Other"}, {1, 0, 53001, "One"},
};
constexpr MenuTemplate kMenus[] = {{7001, kFormats}, {7002, kOther}};
const ResourceSet kSet{{}, kMenus, {}, {}, {}, {}};

class MenuButton : public PanelTest {
protected:
  CBevelButton button;
  void SetUp() override {
    PanelTest::SetUp();
    InstallResources(&kSet);
    ASSERT_TRUE(button.Create("Zoom", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, {20, 41, 80, 63}, &top, 900));
  }
  void TearDown() override {
    // TearDown also runs when Create failed in SetUp, so there may be no window to destroy.
    if (button.IsWindow()) button.DestroyWindow();
    RemoveResources(&kSet);
    PanelTest::TearDown();
  }
  void Fill(int32_t items) {
    button.RemoveAllMenuItems();
    for (int32_t i = 0; i < items; ++i) button.GetPopupMenu().AppendItem(51447 + i, "item");
  }
};

}  // namespace

TEST_F(MenuButton, CurrentItemStepsOverSkippedPositionsAndStaysInTheMenu) {
  Fill(9);
  button.skipPositions = {2, 5};
  // With 2 and 5 skipped, positions 0, 1, 3, 4, 6, 7 and 8 remain. Index 2 gives 3, index 4 passes
  // both gaps and gives 6, and anything beyond ends at 8 or 0.
  struct Case {
    int32_t index, stored;
  } cases[] = {{0, 0}, {1, 1}, {2, 3}, {3, 4}, {4, 6}, {6, 8}, {7, 8}, {100, 8}, {-1, 0}, {-50, 0}};
  for (const Case& c : cases) {
    button.SetCurrentItem(c.index);
    EXPECT_EQ(button.GetCurrentItem(), c.stored) << c.index;
  }
  button.skipPositions.clear();
  Fill(0);
  button.SetCurrentItem(3);
  EXPECT_EQ(button.GetCurrentItem(), 0) << "an empty menu has no item past the first";
}

TEST_F(MenuButton, TheFirstAttachedMenuStays) {
  CBevelButton fresh;
  EXPECT_EQ(fresh.AttachMenu(7001), 1);
  EXPECT_EQ(fresh.AttachMenu(7002), 1);
  ASSERT_EQ(fresh.GetPopupMenu().GetMenuItemCount(), 2);
  EXPECT_EQ(fresh.GetPopupMenu().ItemAt(0)->id, 52001u);
  fresh.RemoveAllMenuItems();
  EXPECT_EQ(fresh.GetPopupMenu().GetMenuItemCount(), 0);

  CBevelButton missing;
  // The result is 1 here as well, so only the item count tells whether a menu was loaded.
  EXPECT_EQ(missing.AttachMenu(7999), 1);
  EXPECT_EQ(missing.GetPopupMenu().GetMenuItemCount(), 0) << "a missing resource leaves an empty menu";
  // A created button has its empty menu before anyone attaches one.
  EXPECT_EQ(button.AttachMenu(7001), 1);
  EXPECT_EQ(button.GetPopupMenu().GetMenuItemCount(), 0);
}

TEST_F(MenuButton, AClickDropsTheMenuAtTheLeftEdgeAndTellsTheParent) {
  Fill(3);
  const Rect r = button.GetWindowRect();
  const Point at = button.MenuPoint();
  EXPECT_EQ(at.x, r.left);
  // Halving each edge first can differ from halving the sum: 41 and 63 give 20 + 31 = 51, not 52.
  EXPECT_EQ(at.y, r.top / 2 + r.bottom / 2);
  EXPECT_EQ(r.top % 2 + r.bottom % 2, 2) << "odd edges, so that each half truncates";

  h->AnswerMenu(51448);
  h->ClickButton(top, 900);
  EXPECT_EQ(h->PendingAnswers(), 0u);
  ASSERT_EQ(top.log.size(), 1u) << "only the chosen command, no click notification";
  EXPECT_EQ(top.log[0].wParam, 51448u);

  h->AnswerMenu(0);
  h->ClickButton(top, 900);
  EXPECT_EQ(top.log.size(), 1u) << "a dismissed menu sends nothing";
}
