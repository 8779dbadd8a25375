// The list with hideable columns and its header: hiding and showing, divider drags, the
// profile settings, the header menu and the in-place edit.
#include <gtest/gtest.h>

#include <vector>

#include "message_log.h"
#include "platform/core/profile_store.h"
#include "platform/test/harness.h"
#include "platform/gdi/sys_colors.h"
#include "platform/ui/cursor.h"
#include "ui/dialogs/list_ex.h"
#include "ui/dialogs/ui_dialogs_res.h"
#include "ui/dialogs/ui_dialogs_resources.h"

using namespace plat;

namespace {

// Drives a report list and its header through window messages and direct calls, then compares
// column widths, order, mouse capture and stored settings with fixed expectations. SetUp builds
// three columns inside a parent that records the end-of-edit message, and makes store the
// application's profile so that saved column states can be read back. Most tests act on
// list.header and read the effect as list widths, since both show the same columns. TearDown
// restores the earlier profile, the drag setting and the resources, which live outside the fixture
// and would carry over into the next test.
class ListExTest : public ::testing::Test {
protected:
  test::Harness h;
  MessageLog top{kCellEditEndMessage};
  CListCtrlEx list;
  ProfileStore store;
  Profile* previousProfile = nullptr;
  void SetUp() override {
    InstallUiDialogsResources();
    // The call hands back the profile it replaces. TearDown needs it, because store is a member
    // and dies with the fixture.
    previousProfile = SetAppProfile(&store);
    ASSERT_TRUE(top.CreateEx(0, "list", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 400, 300}, nullptr));
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, {0, 0, 380, 280}, &top, 3));
    list.GetHeader();
    // Widths come out as 50, 60 and 70, all different, so a width that ends up on the wrong column
    // shows.
    for (int32_t i = 0; i < 3; ++i) list.InsertColumn(i, std::string("Col") + char('A' + i), LVCFMT_LEFT, 50 + 10 * i);
    h.Pump();
  }
  void TearDown() override {
    SetDragFullWindows(true);
    list.DestroyWindow();
    top.DestroyWindow();
    SetAppProfile(previousProfile);
    RemoveResources(&UiDialogsResources());
  }
  std::vector<int32_t> Widths() { return {list.GetColumnWidth(0), list.GetColumnWidth(1), list.GetColumnWidth(2)}; }
  int32_t RightOf(int32_t column) { return list.header.GetItemRect(column).right; }
};

}  // namespace

TEST_F(ListExTest, HidingAndShowingColumns) {
  CHeaderCtrlEx& header = list.header;
  EXPECT_EQ(header.CountVisibleColumns(), 3);
  header.ShowColumn(0, false);
  // Hiding moves a column to the end of the order and sets its width to 0; showing it again brings
  // back both its place in front and its 50 pixels.
  EXPECT_EQ(header.GetOrderArray(), (std::vector<int32_t>{1, 2, 0}));
  EXPECT_EQ(Widths(), (std::vector<int32_t>{0, 60, 70}));
  EXPECT_EQ(header.FindVisibleColumn(0), 2);
  header.ShowColumn(0, true);
  EXPECT_EQ(header.GetOrderArray(), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(Widths(), (std::vector<int32_t>{50, 60, 70}));

  // A user drag that puts a visible column behind a hidden one is undone by the reorder message.
  header.ShowColumn(1, false);
  // Setting the order directly stands in for the drag. The message then turns {0, 1, 2} into {0,
  // 2, 1}: hidden column 1 goes last, while 0 and 2 keep their sequence.
  ASSERT_TRUE(header.SetOrderArray({0, 1, 2}));
  EXPECT_EQ(header.SendMessage(kHeaderReorderMessage), 1);
  EXPECT_EQ(header.GetOrderArray(), (std::vector<int32_t>{0, 2, 1}));

  struct Order {
    std::vector<int32_t> order;
    int32_t valid;
  };
  // A valid order names each of 0 to 2 once, in any sequence. The last three rows fail for a
  // repeated 0, a 3 past the end and a negative index.
  const Order orders[] = {{{0, 1, 2}, 1}, {{2, 0, 1}, 1}, {{0, 0, 1}, 0}, {{0, 1, 3}, 0}, {{-1, 0, 1}, 0}};
  for (const Order& o : orders) EXPECT_EQ(CHeaderCtrlEx::IsValidColumnOrder(o.order.data(), 3), o.valid);
  // A column inserted without a record counts as visible and cannot be hidden.
  header.RemoveColumnData(2);
  header.SetColumnData(2, nullptr);
  EXPECT_TRUE(header.IsColumnVisible(2));
  EXPECT_FALSE(header.IsColumnHideable(2));
  header.ShowColumn(2, false);
  EXPECT_EQ(list.GetColumnWidth(2), 70);
}

TEST_F(ListExTest, DividerDrags) {
  struct Case {
    bool full;
    bool hideMiddle;  // drag the hidden column's divider
    int32_t moveBy;
    bool loseCapture;
    std::vector<int32_t> widths;
  };
  const Case cases[] = {
      {true, false, 15, false, {65, 60, 70}},
      {false, false, 15, false, {65, 60, 70}},
      {true, true, 10, false, {50, 0, 80}},   // the hidden column's divider moves column 2
      {true, false, -200, false, {0, 60, 70}},  // never below 0
      {true, false, 15, true, {50, 60, 70}},    // cancelled: back to the start width
      {false, false, 15, true, {50, 60, 70}},
  };
  const int32_t y = 5;
  for (const Case& c : cases) {
    // Showing a column brings back a remembered width, so this has to come before the widths are
    // set; otherwise a row could start from what the last one left.
    for (int32_t i = 0; i < 3; ++i) list.header.ShowColumn(i, true);
    list.SetColumnWidth(0, 50);
    list.SetColumnWidth(1, 60);
    list.SetColumnWidth(2, 70);
    SetDragFullWindows(c.full);
    int32_t x = RightOf(0) - 1;
    if (c.hideMiddle) {
      list.header.ShowColumn(1, false);
      // Hidden column 1 now stands behind column 2 with no width, so both dividers share one edge.
      // Two pixels to its right the press takes the hidden one, and column 2 grows from 70 to 80.
      x = RightOf(2) + 2;
    }
    list.header.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    EXPECT_EQ(Wnd::GetCapture(), &list.header);
    // The cast keeps the low 16 bits, so a negative position survives the packing: in the -200
    // row, 49 - 100 = -51 travels as 65485. The move goes only half way, so the release has to
    // apply its own position.
    list.header.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<uint16_t>(x + c.moveBy / 2), y));
    if (c.loseCapture) {
      // Another window taking the capture ends the drag without a button release. It then lets go,
      // so the next row starts with no capture held.
      top.SetCapture();
      Wnd::ReleaseCapture();
    } else {
      list.header.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(static_cast<uint16_t>(x + c.moveBy), y));
    }
    EXPECT_EQ(list.header.trackColumn, -1);
    EXPECT_NE(Wnd::GetCapture(), &list.header);
    EXPECT_EQ(Widths(), c.widths) << c.full << c.hideMiddle << c.moveBy << c.loseCapture;
  }
}

TEST_F(ListExTest, CursorsAndDoubleClicks) {
  // WM_SETCURSOR carries no coordinates, so the pointer is first placed at the wanted spot in
  // screen coordinates and the message sent after that.
  auto cursorAt = [&](int32_t x) {
    Point p{x, 5};
    list.header.ClientToScreen(p);
    SetCursorPosForInput(p);
    list.header.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(&list.header), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return GetCursor();
  };
  EXPECT_EQ(cursorAt(RightOf(0)), LoadCursor(IDC_HEADER_DIVIDER));
  EXPECT_EQ(cursorAt(RightOf(0) - 20), LoadCursor(IDC_ARROW));
  list.header.ShowColumn(2, false);
  list.SetColumnWidth(1, 0);
  // With column 2 hidden and column 1 shrunk to 0, all three dividers fall on the same x. Just
  // right of it the split cursor appears.
  EXPECT_EQ(cursorAt(RightOf(1) + 2), LoadCursor(IDC_HEADER_DIVIDER_SPLIT));

  // Double clicks size to the widest entry; an empty list keeps its widths.
  list.header.ShowColumn(2, true);
  list.SetColumnWidth(1, 60);
  NMHEADER nm;
  nm.hdr.hwndFrom = &list.header;
  nm.hdr.code = HDN_DIVIDERDBLCLICK;
  nm.item = 1;
  LRESULT result = 0;
  EXPECT_TRUE(list.OnNotify(0, reinterpret_cast<LPARAM>(&nm), &result));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(list.GetColumnWidth(1), 60);
  list.InsertItem(0, "a");
  list.SetItemText(0, 1, "x");
  list.InsertItem(1, "b");
  list.SetItemText(1, 1, "a much longer entry");
  EXPECT_TRUE(list.OnNotify(0, reinterpret_cast<LPARAM>(&nm), &result));
  // Measures with the list's own font, as the expected width is the longest entry's extent plus 12
  // pixels; another font would give another number.
  DC dc;
  dc.SelectFont(list.GetFont());
  EXPECT_EQ(list.GetColumnWidth(1), dc.GetTextExtent("a much longer entry").cx + 12);
}

TEST_F(ListExTest, ProfileSettings) {
  EXPECT_FALSE(list.SaveColumnState(false));  // no section
  list.SetProfileSection("Metrics Window");
  list.header.ShowColumn(1, false);
  ASSERT_TRUE(list.SaveColumnState(false));
  EXPECT_EQ(store.GetInt("Metrics Window", "Metrics Mode Column Count"), 3);
  // Each width is stored as four bytes, low byte first: 50, 0 and 70 make twelve bytes, with 0 for
  // the hidden column.
  EXPECT_EQ(store.GetBinary("Metrics Window", "Metrics Mode Column Width"),
            (ProfileBinary{50, 0, 0, 0, 0, 0, 0, 0, 70, 0, 0, 0}));
  EXPECT_EQ(store.GetBinary("Metrics Window", "Metrics Mode Column Visible"),
            (ProfileBinary{1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
  // The flag picks a separate set of keys. This set holds widths but no visibility.
  ASSERT_TRUE(list.SaveColumnState(true));
  EXPECT_TRUE(store.GetBinary("Metrics Window", "Kerning Mode Column Width"));
  EXPECT_FALSE(store.GetBinary("Metrics Window", "Kerning Mode Column Visible"));

  list.header.ShowColumn(1, true);
  list.SetColumnWidth(0, 90);
  ASSERT_TRUE(list.LoadColumnState(false));
  EXPECT_EQ(Widths(), (std::vector<int32_t>{50, 0, 70}));
  EXPECT_FALSE(list.header.IsColumnVisible(1));

  struct Broken {
    const char* key;
    ProfileBinary value;
  };
  // Three columns need exactly 12 bytes. 11 bytes cut the last entry short, and 16 would be a
  // fourth one.
  const Broken broken[] = {{"Metrics Mode Column Width", ProfileBinary(11, 1)},
                           {"Metrics Mode Column Visible", ProfileBinary(16, 1)}};
  for (const Broken& b : broken) {
    // Saved afresh in each round, so that just one of the two values is broken when the load runs.
    ASSERT_TRUE(list.SaveColumnState(false));
    store.WriteBinary("Metrics Window", b.key, b.value.data(), b.value.size());
    list.SetColumnWidth(0, 33);
    EXPECT_FALSE(list.LoadColumnState(false)) << b.key;
    EXPECT_EQ(list.GetColumnWidth(0), 33) << b.key;
  }
  // Four columns saved do not load into five.
  list.InsertColumn(3, "ColD", LVCFMT_LEFT, 40);
  ASSERT_TRUE(list.SaveColumnState(true));
  list.InsertColumn(4, "ColE", LVCFMT_LEFT, 40);
  list.SetColumnWidth(0, 21);
  // Column 0 was saved as 33, so finding 21 afterwards shows that the refused load changed
  // nothing.
  EXPECT_FALSE(list.LoadColumnState(true));
  EXPECT_EQ(list.GetColumnWidth(0), 21);
}

TEST_F(ListExTest, HeaderMenuTogglesColumns) {
  list.header.SetColumnHideable(2, false);
  // Menu commands are the column index plus one, so 2 means column 1. The answer is queued first
  // because the menu opens inside OnNotify.
  h.AnswerMenu(2);  // "ColB"
  NMHDR nm;
  nm.hwndFrom = &list.header;
  nm.code = NM_RCLICK;
  // Starts at 7 so that the 0 found later must have been written by the handler.
  LRESULT result = 7;
  EXPECT_TRUE(list.OnNotify(0, reinterpret_cast<LPARAM>(&nm), &result));
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(list.header.IsColumnVisible(1));
  h.AnswerMenu(3);  // not hideable: nothing
  list.OnNotify(0, reinterpret_cast<LPARAM>(&nm), &result);
  EXPECT_TRUE(list.header.IsColumnVisible(2));
}

TEST_F(ListExTest, InPlaceEditReportsHowEditingEnded) {
  CLCtrlEdit edit;
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, {10, 10, 100, 30}, &top, 40));
  Edit other;
  ASSERT_TRUE(other.Create(WS_CHILD | WS_VISIBLE, {10, 50, 100, 70}, &top, 41));
  edit.SetFocus();
  // The edit passes on the key that ended editing as the message's WPARAM: 9, 13 and 27 are the
  // codes of Tab, Return and Escape. Losing the focus, tried below, sends 0 instead.
  for (uint32_t key : {VK_TAB, VK_RETURN, VK_ESCAPE}) h.Key(key, false, false, false, &edit);
  h.Pump();
  EXPECT_EQ(top.WParams(), (std::vector<WPARAM>{9, 13, 27}));
  top.got.clear();
  edit.SetFocus();
  other.SetFocus();
  h.Pump();
  EXPECT_EQ(top.WParams(), std::vector<WPARAM>{0});
}

// Over a window it paints itself, a drag without full-window dragging shows an inverted line
// until the release and leaves nothing behind.
TEST_F(ListExTest, TheTrackLineOnAPaintedParent) {
  Wnd pane;
  pane.SetBackgroundBrush(GetSysColorBrush(COLOR_WINDOW));
  ASSERT_TRUE(pane.CreateEx(0, "pane", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 300, 200}, nullptr));
  CHeaderCtrlEx header;
  ASSERT_TRUE(header.Create(WS_CHILD | WS_VISIBLE, {0, 0, 300, 24}, &pane, 9));
  for (int32_t i = 0; i < 2; ++i) {
    header.InsertItem(i, "H", 80);
    // There is no list here to fill the header, so every item gets its record by hand, with the
    // same width of 80.
    header.InsertColumnData(i, std::make_unique<ColumnState>(ColumnState{80, 1, 1}));
  }
  pane.UpdateWindow();
  const Surface* s = pane.GetSurface();
  ASSERT_NE(s, nullptr);
  // A copy taken after painting is finished, because s points at the live pixels that the drag
  // will change.
  const std::vector<uint8_t> before(s->Bits(), s->Bits() + s->ByteSize());
  SetDragFullWindows(false);
  const int32_t x = header.GetItemRect(0).right;
  header.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 5));
  EXPECT_EQ(header.fullDrag, 0);
  header.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + 30, 5));
  EXPECT_EQ(header.GetItemWidth(0), 80);  // only the line moves
  EXPECT_NE(std::vector<uint8_t>(s->Bits(), s->Bits() + s->ByteSize()), before);
  header.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x + 30, 5));
  // The release applies the whole distance at once: 80 + 30 = 110.
  EXPECT_EQ(header.GetItemWidth(0), 110);
  pane.UpdateWindow();
  EXPECT_EQ(std::vector<uint8_t>(pane.GetSurface()->Bits(), pane.GetSurface()->Bits() + pane.GetSurface()->ByteSize()), before);
}
