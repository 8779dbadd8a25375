// Controls report to their parents as (control id, code) pairs; changes the program makes
// itself stay quiet where the program expects them to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/gdi/gdi_objects.h"
#include "platform/test/harness.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui_testing.h"

using namespace plat;

namespace {

// Drives control windows, and one trackbar model without a window, and checks what they hold,
// report and paint. The parent window's WindowProc notes commands, notifications and scroll
// messages in vectors and passes them on to Wnd, save where it refuses a spin step or gives
// control 30 its colours. The fixture makes a new harness and parent for a test, which creates its
// controls as children, acts as the user or as the program, and compares the vectors. These grow
// until cleared, so a test clears one before a step whose reports must stand alone.
class Host : public Wnd {
public:
  std::vector<std::pair<uint32_t, uint32_t>> commands;  // (id, code)
  std::vector<std::pair<uint32_t, int32_t>> notes;       // (id, code)
  std::vector<std::pair<uint32_t, uint32_t>> scrolls;   // (code, position)
  bool refuseSteps = false;
  // A member, since its address goes back to the control, which paints with the brush after
  // WindowProc has returned.
  Brush blue = Brush::Solid(Rgb(0, 0, 200));
  // Kept as copies, because the record behind the message's pointer need not outlive the message.
  NMTREEVIEW lastTree;
  NMTREEVIEW lastExpand;
  NMLISTVIEW lastList;

  LRESULT WindowProc(uint32_t msg, WPARAM w, LPARAM l) override {
    if (msg == WM_COMMAND) commands.emplace_back(LOWORD(w), HIWORD(w));
    if (msg == WM_NOTIFY) {
      auto* hdr = reinterpret_cast<NMHDR*>(l);
      notes.emplace_back(static_cast<uint32_t>(hdr->idFrom), hdr->code);
      if (hdr->code == TVN_SELCHANGED) lastTree = *reinterpret_cast<NMTREEVIEW*>(l);
      if (hdr->code == TVN_ITEMEXPANDED) lastExpand = *reinterpret_cast<NMTREEVIEW*>(l);
      if (hdr->code == LVN_ITEMCHANGED) lastList = *reinterpret_cast<NMLISTVIEW*>(l);
      // The refusal comes after the note is stored, so a refused step still shows up in notes.
      if (hdr->code == UDN_DELTAPOS && refuseSteps) return 1;
    }
    // Scroll bars, trackbars and spins report alike through these two messages. The sender is not
    // stored, so two of them in one test could not be told apart.
    if (msg == WM_HSCROLL || msg == WM_VSCROLL) scrolls.emplace_back(LOWORD(w), HIWORD(w));
    // Here the parameters are object pointers: the control in l, its DC in w. Other ids fall
    // through to Wnd, which leaves a control free to choose for itself.
    if (msg == WM_CTLCOLORSTATIC && reinterpret_cast<Wnd*>(l)->GetDlgCtrlID() == 30) {
      reinterpret_cast<DC*>(w)->SetTextColor(Rgb(200, 0, 0));
      return reinterpret_cast<LRESULT>(&blue);
    }
    return Wnd::WindowProc(msg, w, l);
  }
};

class Controls : public ::testing::Test {
protected:
  test::Harness h;
  Host host;
  void SetUp() override {
    ASSERT_TRUE(host.CreateEx(0, "Host", WS_POPUP | WS_CAPTION | WS_VISIBLE, {0, 0, 400, 300}, nullptr));
  }
  // Finds the pair anywhere in the list, so a report left from an earlier step satisfies it too.
  bool Got(uint32_t id, uint32_t code) const {
    for (const auto& c : host.commands)
      if (c == std::make_pair(id, code)) return true;
    return false;
  }
};

}  // namespace

TEST_F(Controls, EditsReportChangesAndFocus) {
  Edit edit;
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, {10, 10, 100, 30}, &host, 11));
  edit.SetWindowText("abc");
  EXPECT_TRUE(Got(11, EN_CHANGE));
  // Without this the EN_CHANGE from SetWindowText would satisfy the check made after typing.
  host.commands.clear();
  edit.SetFocus();
  EXPECT_TRUE(Got(11, EN_SETFOCUS));
  edit.SetSel(0, -1);
  h.Type("xy");
  EXPECT_EQ(edit.GetWindowText(), "xy");
  EXPECT_TRUE(Got(11, EN_CHANGE));
  edit.LimitText(3);
  h.Type("zzzz");
  EXPECT_EQ(edit.GetWindowText(), "xyz");
}

TEST_F(Controls, ComboAndListBoxesSortFindAndNotifyOnlyTheUsersChoice) {
  ComboBox combo;
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT, {10, 10, 150, 200}, &host, 21));
  for (const char* s : {"pear", "Apple", "fig"}) combo.AddString(s);
  EXPECT_EQ(combo.GetLBText(0), "Apple");
  EXPECT_EQ(combo.GetLBText(2), "pear");
  // Starting after -1 searches from the first item. FindString accepts a beginning,
  // FindStringExact wants the whole text, and neither looks at case: "F" finds fig, "App" finds
  // nothing.
  EXPECT_EQ(combo.FindString(-1, "F"), 1);
  EXPECT_EQ(combo.FindStringExact(-1, "APPLE"), 0);
  EXPECT_EQ(combo.FindStringExact(-1, "App"), CB_ERR);
  combo.SetItemData(1, 0xF16);
  EXPECT_EQ(combo.GetItemData(1), 0xF16u);
  combo.SetCurSel(2);
  EXPECT_EQ(combo.GetWindowText(), "pear");
  EXPECT_FALSE(Got(21, CBN_SELCHANGE));
  // With three items 7 is out of range: the call fails and also drops the selection that was on
  // pear.
  EXPECT_EQ(combo.SetCurSel(7), CB_ERR);
  EXPECT_EQ(combo.GetCurSel(), -1);

  ListBox list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_NOTIFY, {200, 10, 300, 100}, &host, 22));
  list.AddString("one");
  list.AddString("two");
  list.SetCurSel(1);
  EXPECT_EQ(list.GetCurSel(), 1);
  EXPECT_FALSE(Got(22, LBN_SELCHANGE));
  h.Click(list, {5, 3});  // the first row
  EXPECT_EQ(list.GetCurSel(), 0);
  EXPECT_TRUE(Got(22, LBN_SELCHANGE));
}

TEST_F(Controls, ButtonsClickAndRadioGroupsStayExclusive) {
  Button a, b, c, box;
  // WS_GROUP opens a group that lasts until the next control with that style, so A and B belong
  // together and C starts its own.
  ASSERT_TRUE(a.Create("A", WS_CHILD | WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, {10, 10, 60, 25}, &host, 31));
  ASSERT_TRUE(b.Create("B", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, {10, 30, 60, 45}, &host, 32));
  ASSERT_TRUE(c.Create("C", WS_CHILD | WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, {10, 50, 60, 65}, &host, 33));
  ASSERT_TRUE(box.Create("Box", WS_CHILD | WS_VISIBLE | BS_CHECKBOX, {10, 70, 60, 85}, &host, 34));
  c.SetCheck(1);
  a.Click();
  b.Click();
  EXPECT_EQ(a.GetCheck(), 0);
  EXPECT_EQ(b.GetCheck(), 1);
  EXPECT_EQ(c.GetCheck(), 1);  // another group
  // A box that is not automatic leaves its state to the parent.
  box.Click();
  EXPECT_EQ(box.GetCheck(), 0);
  EXPECT_TRUE(Got(34, BN_CLICKED));
  EXPECT_TRUE(Got(32, BN_CLICKED));
}

TEST_F(Controls, ScrollBarsLeaveThePositionToTheParentExceptWhileDragging) {
  ScrollBar bar;
  ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | SBS_HORZ, {10, 200, 300, 217}, &host, 41));
  ScrollInfo si;
  si.min = 0;
  si.max = 99;
  si.page = 10;
  si.pos = 95;  // past the last full page: pulled back
  bar.SetScrollInfo(si);
  // The last position that still shows a full page is max - page + 1, here 99 - 10 + 1 = 90.
  EXPECT_EQ(bar.GetScrollPos(), 90);
  // The bar sends the request but stays at 90, as the parent does not answer it by setting a
  // position.
  bar.UserScroll(SB_LINEUP);
  EXPECT_EQ(host.scrolls, (std::vector<std::pair<uint32_t, uint32_t>>{{SB_LINEUP, 0}, {SB_ENDSCROLL, 0}}));
  EXPECT_EQ(bar.GetScrollPos(), 90);
  host.scrolls.clear();
  bar.UserScroll(SB_THUMBTRACK, 40);
  bar.UserScroll(SB_THUMBPOSITION, 45);
  EXPECT_EQ(host.scrolls, (std::vector<std::pair<uint32_t, uint32_t>>{
                              {SB_THUMBTRACK, 40}, {SB_THUMBPOSITION, 45}, {SB_ENDSCROLL, 0}}));
}

TEST_F(Controls, TrackbarModelMovesByItsRules) {
  TrackbarModel m;
  m.SetRange(10, 0);  // a reversed range is taken in order
  EXPECT_EQ(m.Min(), 0);
  EXPECT_EQ(m.Max(), 10);
  // The steps run on from one another, so their order matters. A line is 1 and a page 2 in this
  // range: 1 + 2 = 3 and 7 - 2 = 5. Line down at 10 stays there, and a track value of -5 is pulled
  // up to 0.
  struct Step {
    uint32_t code;
    int32_t track;
    int32_t pos;
  } steps[] = {{TB_LINEDOWN, 0, 1}, {TB_PAGEDOWN, 0, 3}, {TB_BOTTOM, 0, 10}, {TB_LINEDOWN, 0, 10},
               {TB_THUMBTRACK, -5, 0}, {TB_THUMBPOSITION, 7, 7}, {TB_PAGEUP, 0, 5}, {TB_TOP, 0, 0}};
  for (const Step& s : steps) {
    m.Apply(s.code, s.track);
    EXPECT_EQ(m.Pos(), s.pos) << s.code;
  }
  // Ticks fall at 0, 4 and 8, and the end of the range gets one too although 10 is no multiple of
  // 4.
  m.SetTicFreq(4);
  EXPECT_EQ(m.Ticks(), (std::vector<int32_t>{0, 4, 8, 10}));
  EXPECT_EQ(m.PixelToPos(m.PosToPixel(6, 101), 101), 6);
  EXPECT_EQ(TrackbarModel::CodeForKey(VK_HOME), static_cast<int32_t>(TB_TOP));

  SliderCtrl slider;
  ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE | TBS_AUTOTICKS, {10, 100, 200, 130}, &host, 51));
  slider.SetRange(0, 20);
  slider.SetPos(5);
  slider.UserAction(TB_LINEDOWN);
  EXPECT_EQ(slider.GetPos(), 6);
  EXPECT_EQ(host.scrolls, (std::vector<std::pair<uint32_t, uint32_t>>{{TB_LINEDOWN, 0}, {TB_ENDTRACK, 0}}));
}

TEST_F(Controls, TreesAndListsNotifyWithTheirRecords) {
  TreeCtrl tree;
  ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_LINESATROOT, {10, 10, 150, 150}, &host, 61));
  const HTREEITEM general = tree.InsertItem("General");
  const HTREEITEM view = tree.InsertItem("View", general);
  const HTREEITEM editor = tree.InsertItem("Editor", TVI_ROOT, TVI_FIRST);
  EXPECT_EQ(tree.GetRootItem(), editor);
  EXPECT_EQ(tree.GetNextSiblingItem(editor), general);
  EXPECT_EQ(tree.GetParentItem(view), general);
  tree.SetItemData(view, 1006);
  tree.SelectItem(view);
  EXPECT_EQ(tree.GetSelectedItem(), view);
  EXPECT_EQ(host.lastTree.itemNew, view);
  EXPECT_EQ(tree.GetItemData(host.lastTree.itemNew), 1006u);
  for (uint32_t action : {TVE_EXPAND, TVE_COLLAPSE}) {
    tree.Expand(general, action);
    EXPECT_EQ(host.lastExpand.action, action);
    EXPECT_EQ(host.lastExpand.itemNew, general);
  }
  // The child View goes with its parent, so of three items Editor is left.
  tree.DeleteItem(general);
  EXPECT_EQ(tree.GetCount(), 1u);
  EXPECT_EQ(tree.GetItemText(view), "");  // a handle that went is refused

  ListCtrl list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL, {160, 10, 390, 150}, &host, 62));
  list.InsertColumn(0, "Name", LVCFMT_LEFT, 80);
  list.InsertColumn(1, "Size", LVCFMT_RIGHT, 40);
  // Inserting at 1 moves Size to column 2, which is why its width of 40 and the text "12 KB" are
  // read at index 2.
  list.InsertColumn(1, "Kind", LVCFMT_LEFT, 50);
  EXPECT_EQ(list.GetColumnWidth(2), 40);
  EXPECT_EQ(list.GetHeaderCtrl()->GetItemText(1), "Kind");
  list.InsertItem(0, "a.png");
  list.SetItemText(0, 2, "12 KB");
  list.InsertItem(1, "b.png");
  EXPECT_EQ(list.GetItemText(0, 2), "12 KB");
  host.notes.clear();
  list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
  EXPECT_EQ(host.lastList.item, 1);
  EXPECT_EQ(host.lastList.newState & LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(host.lastList.oldState & LVIS_SELECTED, 0u);
  // The header's notifications reach the list's parent.
  host.notes.clear();
  list.GetHeaderCtrl()->SetItemWidth(0, 120);
  ASSERT_FALSE(host.notes.empty());
  EXPECT_EQ(host.notes.back().second, HDN_ITEMCHANGED);
}

TEST_F(Controls, SpinsStepThroughTheirRangeAskingTheOwnerFirst) {
  Edit buddy;
  // Must be created before the spin: UDS_AUTOBUDDY takes the window just before it among the
  // siblings as the buddy.
  ASSERT_TRUE(buddy.Create(WS_CHILD | WS_VISIBLE, {10, 10, 60, 30}, &host, 20));
  SpinButtonCtrl spin;
  ASSERT_TRUE(spin.Create(WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_AUTOBUDDY, {60, 10, 76, 30},
                          &host, 21));
  EXPECT_EQ(spin.GetBuddy(), &buddy);
  spin.SetRange32(0, 3);
  spin.SetPos32(2);
  EXPECT_EQ(buddy.GetWindowText(), "2");

  uitest::ClickControl(spin, true);
  EXPECT_EQ(spin.GetPos32(), 3);
  EXPECT_EQ(buddy.GetWindowText(), "3");
  uitest::ClickControl(spin, true);  // the end stops it
  EXPECT_EQ(spin.GetPos32(), 3);
  // The click that the end stopped sends its pair as well. The closing code carries the position
  // here, where the scroll bar sends 0.
  EXPECT_EQ(host.scrolls, (std::vector<std::pair<uint32_t, uint32_t>>{{SB_THUMBPOSITION, 3}, {SB_ENDSCROLL, 3},
                                                                     {SB_THUMBPOSITION, 3}, {SB_ENDSCROLL, 3}}));
  EXPECT_EQ(host.notes.front(), (std::pair<uint32_t, int32_t>{21, UDN_DELTAPOS}));

  // The buddy's down key steps it; an owner that refuses keeps it where it is.
  buddy.SetFocus();
  h.Key(VK_DOWN);
  EXPECT_EQ(spin.GetPos32(), 2);
  host.refuseSteps = true;
  // From 2 the lower arrow could go to 1, so it is the refusal that keeps it there.
  uitest::ClickControl(spin, false);
  EXPECT_EQ(spin.GetPos32(), 2);
  host.refuseSteps = false;

  // Wrapping goes round; a range given high to low turns the arrows round.
  spin.ModifyStyle(0, UDS_WRAP);
  spin.SetRange32(0, 2);
  spin.SetPos32(2);
  uitest::ClickControl(spin, true);
  EXPECT_EQ(spin.GetPos32(), 0);
  spin.SetRange32(10, 0);
  spin.SetPos32(5);
  // Up moves towards the second bound, which is now 0, so 5 becomes 4 and not 6.
  uitest::ClickControl(spin, true);
  EXPECT_EQ(spin.GetPos32(), 4);
}

namespace {

// A static that chooses its own colours when its parent does not (a link's way).
class GreenStatic : public Static {
public:
  static const MessageMap* ThisMap() {
    // The control's own colour message, sent back to it by the parent, arrives under
    // WM_REFLECT_BASE. The map names Static's map as its base, so messages without an entry here
    // still reach Static.
    static constexpr MsgEntry entries[] = {MapMessage<&GreenStatic::OnCtlColor>(WM_REFLECT_BASE + WM_CTLCOLOR)};
    static constexpr MessageMap map{&Static::ThisMap, entries};
    return &map;
  }
  const MessageMap* GetMessageMap() const override { return ThisMap(); }
  uint32_t kind = 99;

private:
  LRESULT OnCtlColor(WPARAM w, LPARAM l) {
    kind = static_cast<uint32_t>(l);
    reinterpret_cast<DC*>(w)->SetTextColor(Rgb(255, 255, 255));
    return reinterpret_cast<LRESULT>(&green_);
  }
  Brush green_ = Brush::Solid(Rgb(0, 160, 0));
};

// How many pixels of the rectangle have the colour, and how many are near the other one.
std::pair<int, int> Count(const Surface& s, const Rect& r, ColorRef colour, ColorRef near) {
  int exact = 0, close = 0;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) {
      const ColorRef c = Surface::ColorOf(s.At(x, y));
      exact += c == colour;
      close += std::abs(GetRValue(c) - GetRValue(near)) + std::abs(GetGValue(c) - GetGValue(near)) +
                   std::abs(GetBValue(c) - GetBValue(near)) < 90;
    }
  return {exact, close};
}

}  // namespace

TEST_F(Controls, TheParentOrTheControlItselfChoosesItsColours) {
  Static chosen, plain;
  GreenStatic own;
  ASSERT_TRUE(chosen.Create("Wwwww", WS_CHILD | WS_VISIBLE, {10, 10, 110, 40}, &host, 30));
  ASSERT_TRUE(own.Create("Wwwww", WS_CHILD | WS_VISIBLE, {10, 50, 110, 80}, &host, 31));
  ASSERT_TRUE(plain.Create("Wwwww", WS_CHILD | WS_VISIBLE, {10, 90, 110, 120}, &host, 32));
  auto shot = h.Render(host);
  shot = h.Render(host);  // the palette chosen at the first paint shows from then on
  ASSERT_TRUE(shot);
  // The rectangle is the control less 2 pixels at each side, 96 by 26 or 2496 pixels, so 1500 asks
  // for a clear majority of background and leaves room for the glyphs.
  const auto [blueBack, redText] = Count(*shot, {12, 12, 108, 38}, Rgb(0, 0, 200), Rgb(200, 0, 0));
  EXPECT_GT(blueBack, 1500);
  EXPECT_GT(redText, 10);
  const auto [greenBack, whiteText] = Count(*shot, {12, 52, 108, 78}, Rgb(0, 160, 0), Rgb(255, 255, 255));
  EXPECT_GT(greenBack, 1500);
  EXPECT_GT(whiteText, 10);
  EXPECT_EQ(own.kind, CTLCOLOR_STATIC);
  const auto [plainBlue, plainGreen] = Count(*shot, {12, 92, 108, 118}, Rgb(0, 0, 200), Rgb(0, 160, 0));
  EXPECT_EQ(plainBlue + plainGreen, 0);
}
