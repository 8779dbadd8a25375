// The numeric field: typing, keys, the spin, the value bar, the popup slider and the messages
// it answers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/gdi/sys_colors.h"
#include "platform/test/harness.h"
#include "message_log.h"
#include "ui/dialogs/numeric_edit.h"
#include "ui/dialogs/ui_dialogs_resources.h"

using namespace plat;

namespace {

// Exercises a numeric field whose edit box, spin, value bar and popup slider all change one value,
// with owner logging each NEN_CHANGED it gets. SetUp builds the field with all the extras, and a
// test that wants others calls Make, which destroys the field and creates it anew. Make also pumps
// the queue and empties the log, so notifications from creation are not counted. The tests then
// send keys, mouse input or messages and compare the value, the text and the log.
class NumericEditTest : public ::testing::Test {
protected:
  test::Harness h;
  MessageLog owner{NEN_CHANGED};
  CNumericEdit field;
  void SetUp() override {
    InstallUiDialogsResources();
    ASSERT_TRUE(owner.CreateEx(0, "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 300, 120}, nullptr));
    Make(NES_SPIN | NES_POPUP | NES_BAR);
  }
  void TearDown() override {
    field.DestroyWindow();
    owner.DestroyWindow();
    RemoveResources(&UiDialogsResources());
  }
  void Make(uint32_t style) {
    if (field.IsWindow()) field.DestroyWindow();
    ASSERT_TRUE(field.Create("", WS_CHILD | WS_VISIBLE | style, {10, 10, 210, 40}, &owner, 100));
    h.Pump();
    owner.got.clear();
  }
};

}  // namespace

TEST_F(NumericEditTest, RegisteredNamesAndLayout) {
  // Registering the same string again returns the same number, so the equality pins the exact name
  // under which other code can find the message.
  EXPECT_EQ(NEM_GETPOS, RegisterWindowMessage("NEM_GETPOS-{C513E47E-D128-4513-8460-B6C944A49131}"));
  EXPECT_NE(NEM_SETPOS, NEM_GETPOS);
  // The field is 200 by 30 pixels. Popup button and spin are each one scroll bar wide and are
  // placed from the right; the edit box takes what is left.
  const int32_t a = GetSystemMetrics(SM_CXVSCROLL);
  auto at = [&](Wnd& part) {
    Rect r = part.GetWindowRect();
    field.ScreenToClient(r);
    return r;
  };
  EXPECT_EQ(at(field.popupButton), (Rect{199 - a, 1, 199, 29}));
  EXPECT_EQ(at(field.spin), (Rect{199 - 2 * a, 1, 199 - a, 29}));
  EXPECT_EQ(at(field.edit), (Rect{3, 3, 199 - 2 * a, 24}));
  // The bar fills the lowest three pixels and ends where the spin begins. It costs the edit box
  // height: its bottom is 24 with the bar and 28 without.
  EXPECT_EQ(field.bar, (Rect{0, 27, 199 - 2 * a, 30}));

  Make(NES_BAR);
  EXPECT_EQ(at(field.edit), (Rect{3, 3, 199, 24}));
  EXPECT_EQ(at(field.spin).Width(), 0);
  // Removes the first style and adds the second on the living window, and the parts are laid out
  // again at once.
  field.ModifyFieldStyle(NES_BAR, NES_SPIN);
  EXPECT_EQ(at(field.edit), (Rect{3, 3, 199 - a, 28}));
}

TEST_F(NumericEditTest, TypedValuesOutsideTheRangeStayRedAndStoreTheLimit) {
  field.edit.SetFocus();
  // The x is dropped. The digits give 2, 25 and 250; the last is stored and reported as 100, while
  // the text stays as typed.
  for (uint32_t key : {'2', 'x', '5', '0'}) h.Key(key, false, false, false, &field.edit);
  h.Pump();
  EXPECT_EQ(field.edit.GetWindowText(), "250");
  EXPECT_EQ(field.value, 100);
  EXPECT_EQ(field.SendMessage(NEM_GETPOS), 100);
  EXPECT_EQ(owner.LParams(), (std::vector<int32_t>{2, 25, 100}));
  EXPECT_EQ(field.edit.outOfRange, 1);
  DC dc;
  // The colour question is sent to the edit box itself, and the brush comes back as the message
  // result. A result of 0, as after the backspace below, means no special colour.
  const auto* brush = reinterpret_cast<const Brush*>(
      field.edit.SendMessage(WM_REFLECT_BASE + WM_CTLCOLOR, reinterpret_cast<WPARAM>(&dc), CTLCOLOR_EDIT));
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(brush->Color(), kOutOfRangeColor);

  h.Key(VK_BACK, false, false, false, &field.edit);
  h.Pump();
  EXPECT_EQ(field.edit.GetWindowText(), "25");
  EXPECT_EQ(field.value, 25);
  EXPECT_EQ(field.edit.outOfRange, 0);
  EXPECT_EQ(field.edit.SendMessage(WM_REFLECT_BASE + WM_CTLCOLOR, reinterpret_cast<WPARAM>(&dc), CTLCOLOR_EDIT), 0);
}

TEST_F(NumericEditTest, KeysSpinAndRanges) {
  struct Case {
    int32_t start;
    uint32_t key;
    int32_t after;
  };
  // A key that cannot move the value past its limit must not notify either, so the rows starting
  // at 100 and 0 expect an empty log.
  const Case cases[] = {{100, VK_UP, 100}, {99, VK_UP, 100}, {0, VK_DOWN, 0}, {5, VK_DOWN, 4}};
  for (const Case& c : cases) {
    field.SendMessage(NEM_SETPOS, 0, c.start);
    // Cleared after the start value is set, so that just the key's own notification is counted.
    owner.got.clear();
    h.Key(c.key, false, false, false, &field.edit);  // the edit box hands arrows to the field
    h.Pump();
    EXPECT_EQ(field.value, c.after) << c.start;
    EXPECT_EQ(owner.got.size(), c.start == c.after ? 0u : 1u) << c.start;
  }

  field.SetValue(5);
  // The minimum travels in WPARAM and the maximum in LPARAM. The value 5 is now too low and is
  // raised to 10, in the text as well.
  field.SendMessage(NEM_SETRANGE, 10, 20);
  EXPECT_EQ(field.value, 10);
  EXPECT_EQ(field.edit.GetWindowText(), "10");
  int32_t lo = 0, hi = 0;
  field.SendMessage(NEM_GETRANGE, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  EXPECT_EQ(lo, 10);
  EXPECT_EQ(hi, 20);
  field.SendMessage(NEM_GETRANGE, 0, reinterpret_cast<LPARAM>(&hi));  // a null end is skipped
  field.SetValue(18);
  field.SetRange(0, 12);  // lowered to a new maximum too
  EXPECT_EQ(field.value, 12);
  field.SetRange(7, 7);  // one value: no division by nothing
  EXPECT_EQ(field.value, 7);
  field.SetRange(20, 10);  // reversed ends keep to the minimum
  EXPECT_EQ(field.value, 20);

  field.SetRange(0, 100000);
  field.SetValue(70000);
  // 70000 reads back from the spin as 4464. The step below therefore starts from 10, which fits
  // into 16 bits.
  EXPECT_EQ(field.spin.GetPos32(), 70000 - 65536);  // the spin holds 16 bits
  field.SetValue(10);
  owner.got.clear();
  field.spin.UserStep(1);
  EXPECT_EQ(field.value, 11);
  EXPECT_EQ(owner.LParams(), std::vector<int32_t>{11});

  EXPECT_EQ(field.SendMessage(NEM_GETREADONLY), 0);
  field.SendMessage(NEM_SETREADONLY, 1);
  EXPECT_EQ(field.SendMessage(NEM_GETREADONLY), 1);
}

TEST_F(NumericEditTest, BarDragsNotifyAtTheirEndUnlessAskedForMore) {
  // Without NES_NOTIFYDRAG the owner hears of the final 50 alone. With it, the press at 25, the
  // move to 50 and the release each notify.
  struct Case {
    uint32_t style;
    bool loseCapture;
    std::vector<int32_t> changes;
  };
  // x = ceil(v x pixels per unit) reads back as v.
  const Case cases[] = {
      {NES_BAR, false, {50}},
      {NES_BAR, true, {50}},
      {NES_BAR | NES_NOTIFYDRAG, false, {25, 50, 50}},
  };
  for (const Case& c : cases) {
    Make(c.style);
    const int32_t y = field.bar.top + 1;
    const auto x = [&](int32_t v) { return static_cast<int32_t>(std::ceil(v * field.barScale)); };
    h.Mouse(field, WM_LBUTTONDOWN, {x(25), y}, MK_LBUTTON);
    EXPECT_EQ(field.barTracking, 1);
    h.Mouse(field, WM_MOUSEMOVE, {x(50), 0}, MK_LBUTTON);  // off the bar still drags
    if (c.loseCapture) {
      Wnd other;
      ASSERT_TRUE(other.CreateEx(0, "other", WS_OVERLAPPEDWINDOW, {0, 0, 50, 50}, nullptr));
      // Taking the capture away ends the drag as a release would: the last value, 50, is kept and
      // reported, not undone.
      other.SetCapture();
      Wnd::ReleaseCapture();
    } else {
      h.Mouse(field, WM_LBUTTONUP, {x(50), y}, 0);
    }
    h.Pump();
    EXPECT_EQ(field.barTracking, 0);
    EXPECT_EQ(field.fromUser, 0);
    EXPECT_EQ(field.value, 50);
    EXPECT_EQ(owner.LParams(), c.changes) << c.style << " " << c.loseCapture;
  }
  // Without the bar a click there does nothing.
  Make(NES_SPIN);
  h.Mouse(field, WM_LBUTTONDOWN, {5, field.bar.top + 1}, MK_LBUTTON);
  EXPECT_EQ(field.barTracking, 0);
}

TEST_F(NumericEditTest, ThePopupSliderFollowsTheMouseAndNotifiesOnce) {
  field.SetValue(40);
  owner.got.clear();
  h.ClickButton(field, 1);
  h.Pump();
  // The open slider holds the mouse capture, which is how the test gets hold of it.
  auto* popup = dynamic_cast<CMyTrackPopup*>(Wnd::GetCapture());
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(field.fromUser, 1);
  const int32_t width = popup->GetClientRect().Width();
  // Six pixels of the width do not count towards the range, and the rest is shared by the 100
  // steps from 0 to 100.
  EXPECT_NEAR(popup->scale, (width - 6) / 100.0, 1e-9);
  // The cast cuts off the fraction, so one pixel is added to land within the stretch that belongs
  // to 70.
  h.Mouse(*popup, WM_MOUSEMOVE, {static_cast<int32_t>(popup->scale * 70) + 1, 3}, MK_LBUTTON);
  EXPECT_EQ(field.value, 70);
  h.Mouse(*popup, WM_MOUSEMOVE, {-40, 3}, MK_LBUTTON);
  EXPECT_EQ(field.value, 0);
  // The value has already gone from 40 to 70 and, left of the slider, to 0, but the owner hears
  // nothing until the release, and then just the final 0.
  EXPECT_TRUE(owner.got.empty());
  h.Mouse(*popup, WM_LBUTTONUP, {-40, 3}, 0);
  h.Pump();
  EXPECT_EQ(Wnd::GetCapture(), nullptr);
  EXPECT_EQ(field.fromUser, 0);
  EXPECT_EQ(owner.LParams(), std::vector<int32_t>{0});
  EXPECT_EQ(Wnd::GetFocus(), &field.edit);
}

TEST_F(NumericEditTest, ThePopupButtonIsNeverTheDefaultAndStaysPushedWhileTheSliderIsOpen) {
  Button plain;
  ASSERT_TRUE(plain.Create("OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, {0, 50, 60, 70}, &owner, 7));
  // An ordinary button accepts the style, so the refusal below comes from the popup button and not
  // from the call.
  plain.SetButtonStyle(BS_DEFPUSHBUTTON);
  EXPECT_EQ(plain.GetButtonStyle(), BS_DEFPUSHBUTTON) << "a plain button takes the default style";
  field.popupButton.SetButtonStyle(BS_DEFPUSHBUTTON);
  EXPECT_EQ(field.popupButton.GetButtonStyle(), BS_PUSHBUTTON);
  // Dialogs on Windows change the default button with this message, so the refusal has to hold
  // here as well as for the direct call.
  field.popupButton.SendMessage(BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
  EXPECT_EQ(field.popupButton.GetButtonStyle(), BS_PUSHBUTTON);

  EXPECT_EQ(field.popupButton.GetState() & BST_PUSHED, 0u);
  h.ClickButton(field, 1);
  h.Pump();
  auto* popup = dynamic_cast<CMyTrackPopup*>(Wnd::GetCapture());
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(field.popupButton.GetState() & BST_PUSHED, BST_PUSHED) << "pushed while the slider is open";
  h.Mouse(*popup, WM_MOUSEMOVE, {20, 3}, MK_LBUTTON);
  // Asked by message this time, and after a mouse move, which must not release the button.
  EXPECT_EQ(field.popupButton.SendMessage(BM_GETSTATE) & BST_PUSHED, BST_PUSHED);
  h.Mouse(*popup, WM_LBUTTONUP, {20, 3}, 0);
  h.Pump();
  EXPECT_EQ(field.popupButton.GetState() & BST_PUSHED, 0u) << "let go when it closes";
}

TEST_F(NumericEditTest, DataExchangeLoadsAndSaves) {
  // The template has no controls; the field is created by hand, and the exchange finds it by its
  // id, 55.
  static constexpr DialogTemplate empty{900, "d", 0, 0, 100, 40, WS_POPUP | WS_CAPTION, 0, "", 8, {}};
  Dialog dialog(&empty);
  ASSERT_TRUE(dialog.CreateModeless(nullptr));
  CNumericEdit inside;
  ASSERT_TRUE(inside.Create("", WS_CHILD | WS_VISIBLE, {0, 0, 100, 30}, &dialog, 55));
  int32_t v = 33;
  // False copies the variable into the field, true copies the field back. So v stays 33 after
  // SetValue(44) until the second exchange runs.
  DataExchange load(&dialog, false);
  DDX_NumericEdit(&load, 55, v);
  EXPECT_EQ(inside.value, 33);
  inside.SetValue(44);
  DataExchange save(&dialog, true);
  DDX_NumericEdit(&save, 55, v);
  EXPECT_EQ(v, 44);
}
