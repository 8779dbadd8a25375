// The foundation layer's window helpers: dialog controls, report lists with their column widths
// in the profile, and window placements fitted to the main window.
#include "foundation/dialogs/window_helpers.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/sys_utils.h"
#include "platform/core/profile_store.h"
#include "platform/test/harness.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

using namespace plat;

namespace {

class WindowHelpers : public ::testing::Test {
protected:
  void SetUp() override {
    previous_ = SetAppProfile(&profile_);
    ASSERT_TRUE(top_.CreateEx(0, "Top", WS_POPUP | WS_CAPTION | WS_VISIBLE, {100, 100, 500, 400}, nullptr));
  }
  void TearDown() override { SetAppProfile(previous_); }

  // A report list of `rows` rows and three columns in the top window.
  std::unique_ptr<ListCtrl> List(int32_t rows) {
    auto list = std::make_unique<ListCtrl>();
    EXPECT_TRUE(list->Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, {10, 10, 300, 200}, &top_, 40));
    for (int32_t c = 0; c < 3; ++c) list->InsertColumn(c, "C", LVCFMT_LEFT, 50);
    for (int32_t r = 0; r < rows; ++r) list->InsertItem(r, "row");
    return list;
  }

  test::Harness h_;
  ProfileStore profile_;
  Profile* previous_ = nullptr;
  Wnd top_;
};

}  // namespace

TEST_F(WindowHelpers, DialogItemsAreEnabledMovedAndMeasuredOnlyWhenTheyExist) {
  Button a, b;
  ASSERT_TRUE(a.Create("A", WS_CHILD | WS_VISIBLE, {5, 6, 55, 26}, &top_, 101));
  ASSERT_TRUE(b.Create("B", WS_CHILD | WS_VISIBLE, {60, 6, 110, 26}, &top_, 102));
  EXPECT_EQ(EnableDlgItem(&top_, 101, false), 1);
  EXPECT_FALSE(a.IsWindowEnabled());
  EXPECT_EQ(EnableDlgItem(&top_, 999, false), 0);
  EXPECT_EQ(EnableDlgItem(nullptr, 101, true), 0);

  EnableChildWindows(&top_, false);
  EXPECT_FALSE(b.IsWindowEnabled());
  EnableChildWindows(&top_, true);
  EXPECT_TRUE(a.IsWindowEnabled() && b.IsWindowEnabled());

  MoveDlgItem(&top_, 102, {20, 30, 90, 50});
  Rect r;
  ASSERT_EQ(GetRectInParent(&b, r), 1);
  // Relative to the parent's window rectangle, which the caption frame may widen.
  const Rect outer = top_.GetWindowRect();
  Point client{20, 30};
  top_.ClientToScreen(client);
  EXPECT_EQ(r, (Rect{client.x - outer.left, client.y - outer.top, client.x - outer.left + 70, client.y - outer.top + 20}));
  EXPECT_EQ(GetRectInParent(&top_, r), 0);  // a top-level window has no parent
  EXPECT_TRUE(r.IsEmpty());
}

TEST_F(WindowHelpers, ListsSelectOneItemInsideTheirRange) {
  auto list = List(4);
  SetupListView(list.get());
  EXPECT_EQ(list->GetStyle() & (LVS_TYPEMASK | LVS_SINGLESEL | LVS_NOSORTHEADER),
            LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER);
  EXPECT_EQ(list->GetExtendedStyle() & 0x21u, 0x21u);
  EXPECT_EQ(list->GetBkColor(), GetSysColor(COLOR_BTNFACE));

  EXPECT_EQ(GetSelectedListItem(list.get()), -1);
  SelectListItem(list.get(), 2);
  EXPECT_EQ(GetSelectedListItem(list.get()), 2);
  EXPECT_EQ(list->GetItemState(2, LVIS_FOCUSED), LVIS_FOCUSED);
  SelectListItem(list.get(), 99);  // beyond the end: the last
  EXPECT_EQ(GetSelectedListItem(list.get()), 3);
  EXPECT_EQ(list->GetSelectedCount(), 1);
  SelectListItem(list.get(), -5);
  EXPECT_EQ(GetSelectedListItem(list.get()), 0);

  auto empty = List(0);
  SelectListItem(empty.get(), 0);
  EXPECT_EQ(GetSelectedListItem(empty.get()), -1);
}

TEST_F(WindowHelpers, ColumnWidthsComeBackClampedAndMissingOnesTakeADefault) {
  const int32_t screen = GetSystemMetrics(SM_CXSCREEN);
  EXPECT_EQ(ClampColumnWidth(0, {3}, 100), 10);
  EXPECT_EQ(ClampColumnWidth(0, {screen + 50}, 100), screen);
  EXPECT_EQ(ClampColumnWidth(5, {60}, 100), 100);
  EXPECT_EQ(ClampColumnWidth(-1, {60}, 7), 10);

  auto list = List(1);
  list->SetColumnWidth(0, 80);
  list->SetColumnWidth(1, 120);
  list->SetColumnWidth(2, 30);
  SaveListColumnWidths(list.get(), "Widths");
  std::vector<int32_t> stored;
  LoadLongArray("Widths", stored);
  EXPECT_EQ(stored, (std::vector<int32_t>{80, 120, 30}));

  SaveLongArray("Widths", {2, 70});  // too narrow, and no third entry
  RestoreListColumnWidths(list.get(), "Widths");
  EXPECT_EQ(list->GetColumnWidth(0), 10);
  EXPECT_EQ(list->GetColumnWidth(1), 70);
  EXPECT_EQ(list->GetColumnWidth(2), 100);
}

TEST_F(WindowHelpers, APlacementComesBackFittedToTheMainWindow) {
  Wnd main, tool;
  ASSERT_TRUE(main.CreateEx(0, "Main", WS_POPUP | WS_VISIBLE, {0, 0, 600, 400}, nullptr));
  ASSERT_TRUE(tool.CreateEx(0, "Tool", WS_POPUP | WS_VISIBLE, {450, 300, 550, 350}, nullptr));
  h_.app().SetMainWnd(&main);

  EXPECT_EQ(RestoreWindowPos(&tool, "Tool"), 0);  // nothing stored
  WriteProfileBinaryValue("WindowPos", "Tool", "short", 5);
  EXPECT_EQ(RestoreWindowPos(&tool, "Tool"), 0);  // not a placement record

  PlacementRecord p;
  p.normalPosition = {0, 0, 300, 200};
  WriteWindowPlacement("Tool", p);
  EXPECT_EQ(RestoreWindowPos(&tool, "Tool"), 1);
  // It stays where it is; its size is the stored one cut at the main window's client edges.
  EXPECT_EQ(tool.GetWindowRect(), (Rect{450, 300, 600, 400}));

  // A maximised placement becomes a normal window over the main window's client area, less a
  // frame and a caption.
  p.showCmd = PlacementRecord::kShowMaximized;
  WriteWindowPlacement("Tool", p);
  EXPECT_EQ(RestoreWindowPos(&tool, "Tool"), 1);
  EXPECT_FALSE(tool.IsZoomed());
  EXPECT_EQ(tool.GetWindowRect(),
            (Rect{0, 0, 600 - 2 * GetSystemMetrics(SM_CXBORDER),
                  400 - GetSystemMetrics(SM_CYBORDER) - GetSystemMetrics(SM_CYCAPTION)}));

  // What is saved is the window's normal rectangle, also while it is maximised.
  tool.MoveWindow(20, 30, 200, 100);
  tool.ShowWindow(SW_SHOWMAXIMIZED);
  ASSERT_EQ(SaveWindowPos(&tool, "Saved"), 1);
  const auto saved = ReadWindowPlacement("Saved");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->showCmd, PlacementRecord::kShowMaximized);
  EXPECT_EQ(saved->normalPosition, (Rect{20, 30, 220, 130}));
  EXPECT_EQ(SaveWindowPos(nullptr, "Saved"), 0);
  h_.app().SetMainWnd(nullptr);
}
