// Owner-drawn list and combo boxes: the owner measures and draws each item, or leaves it to the
// box's own drawing; the closed combo box shows its current item drawn the same way.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/test/harness.h"
#include "platform/ui/controls.h"

using namespace plat;

namespace {

constexpr ColorRef kColours[] = {Rgb(200, 30, 30), Rgb(30, 160, 30), Rgb(30, 30, 200)};

// Measures every item 20 pixels high and fills it with the colour its item data names, a
// selected one with a black band on the left.
class Owner : public Wnd {
public:
  LRESULT WindowProc(uint32_t msg, WPARAM w, LPARAM l) override {
    if (msg == WM_MEASUREITEM && w == 40) {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
      measured.push_back(mis->itemID);
      mis->itemHeight = 20;
      return 1;
    }
    if (msg == WM_DRAWITEM && w == 40) {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
      const Brush b = Brush::Solid(kColours[dis->itemData % 3]);
      dis->hDC->FillRect(dis->rcItem, &b);
      if (dis->itemState & ODS_SELECTED) {
        const Rect band{dis->rcItem.left, dis->rcItem.top, dis->rcItem.left + 6, dis->rcItem.bottom};
        dis->hDC->FillRect(band, GetStockBrush(BLACK_BRUSH));
      }
      return 1;
    }
    return Wnd::WindowProc(msg, w, l);
  }
  std::vector<uint32_t> measured;
};

// Draws its own items when the owner does not: a grey field with its item's number of bars.
class SelfDrawnCombo : public ComboBox {
public:
  void DrawItem(DRAWITEMSTRUCT* dis) override {
    states.push_back(dis->itemState);
    const Brush grey = Brush::Solid(Rgb(128, 128, 128));
    dis->hDC->FillRect(dis->rcItem, &grey);
  }
  std::vector<uint32_t> states;
};

}  // namespace

TEST(OwnerDraw, TheOwnerMeasuresAndDrawsEachItem) {
  test::Harness h;
  Owner owner;
  ASSERT_TRUE(owner.CreateEx(0, "Owner", WS_POPUP | WS_VISIBLE, {10, 10, 260, 210}, nullptr));
  ListBox list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS, {10, 10, 210, 170}, &owner, 40));
  for (int i = 0; i < 3; ++i) {
    list.AddString("item");
    list.SetItemData(i, static_cast<uintptr_t>(i));
  }
  list.SetCurSel(1);
  const auto shot = h.Render(list);
  ASSERT_TRUE(shot);
  EXPECT_EQ(owner.measured.size(), 3u);
  // Rows of 20 pixels in the items' colours, the selected one with its band. The list's frame
  // takes a few pixels; look inside it.
  int32_t x = shot->Width() / 2, top = -1;
  for (int32_t y = 0; y < shot->Height() && top < 0; ++y)
    if (Surface::ColorOf(shot->At(x, y)) == kColours[0]) top = y;
  ASSERT_GE(top, 0);
  EXPECT_EQ(Surface::ColorOf(shot->At(x, top + 19)), kColours[0]);
  EXPECT_EQ(Surface::ColorOf(shot->At(x, top + 20)), kColours[1]);
  EXPECT_EQ(Surface::ColorOf(shot->At(x, top + 40)), kColours[2]);
  bool band = false;
  for (int32_t bx = 0; bx < x; ++bx) band = band || Surface::ColorOf(shot->At(bx, top + 30)) == Rgb(0, 0, 0);
  EXPECT_TRUE(band);
}

TEST(OwnerDraw, AnUnansweredItemIsTheBoxsOwnToDrawAndTheClosedComboShowsIt) {
  test::Harness h;
  Wnd plain;  // answers nothing
  ASSERT_TRUE(plain.CreateEx(0, "Plain", WS_POPUP | WS_VISIBLE, {10, 10, 260, 210}, nullptr));
  SelfDrawnCombo combo;
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                           {10, 10, 210, 150}, &plain, 41));
  combo.AddString("one");
  combo.AddString("two");
  combo.SetCurSel(1);
  const auto shot = h.Render(combo);
  ASSERT_TRUE(shot);
  ASSERT_FALSE(combo.states.empty());
  EXPECT_TRUE(combo.states.back() & ODS_COMBOBOXEDIT);
  int grey = 0;
  for (int32_t y = 0; y < shot->Height(); ++y)
    for (int32_t x = 0; x < shot->Width(); ++x) grey += Surface::ColorOf(shot->At(x, y)) == Rgb(128, 128, 128);
  EXPECT_GT(grey, 200);  // the closed box's field
}
