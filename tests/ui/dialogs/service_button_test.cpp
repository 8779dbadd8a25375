// The owner-drawn buttons: the image check button's states and pictures, the service button's
// classic and themed frames, the rotate-measuring button's angle and rubber line, and the
// eyedropper released where there is nothing to sample.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "panel_fixture.h"
#include "platform/gdi/sys_colors.h"
#include "ui/dialogs/button_look.h"
#include "ui/dialogs/check_button.h"
#include "ui/dialogs/color_button.h"
#include "ui/dialogs/service_button.h"
#include "ui/dialogs/ui_dialogs_res.h"

using namespace plat;

namespace {

// Drives the owner-drawn buttons with simulated mouse messages and judges them by rendered pixels,
// by their public state fields and by the BN_CLICKED notes that reach the parent window. Each test
// creates its buttons as children of top, acts through h, then reads top.log or a fresh render.
// The log is cleared just before the action under test, so its size counts that action alone. The
// theme switch is not part of any one button, so TearDown turns it off again for the next test.
class Buttons : public PanelTest {
protected:
  void TearDown() override {
    SetServiceButtonTheme(false);
    PanelTest::TearDown();
  }
  // The mask drops the top byte, so only the three colour bytes count. ColorOf then turns the
  // surface word into a ColorRef, the form the expected constants have.
  static ColorRef At(const Surface& s, int32_t x, int32_t y) { return Surface::ColorOf(s.At(x, y) & 0xFFFFFF); }
  // A drag draws on the live surface, so a comparison with the state before it needs separate
  // pixels. Both surfaces have the same width and height, which makes one ByteSize fit both.
  static std::unique_ptr<Surface> Copy(const Surface& s) {
    auto c = std::make_unique<Surface>(s.Width(), s.Height());
    std::memcpy(c->Bits(), s.Bits(), s.ByteSize());
    return c;
  }
  static int32_t Count(const Surface& s, ColorRef c) {
    int32_t n = 0;
    for (int32_t y = 0; y < s.Height(); ++y)
      for (int32_t x = 0; x < s.Width(); ++x) n += At(s, x, y) == c;
    return n;
  }
};

// The slider thumb's inside colour, and the same half blended with light grey.
constexpr ColorRef kThumbFace = 0xC8D0D4, kThumbFaceGreyed = 0xC4C8CA;

}  // namespace

TEST_F(Buttons, TheCheckButtonFlipsOnlyOnACompletedClickOfAnAutoButton) {
  struct Case {
    const char* what;
    uint32_t style;
    bool enabled;
    // In the button's own coordinates. The button is 40 by 30, so {5, 5} is inside and {80, 5} is
    // beyond its right edge.
    Point release;
    int32_t check;
    // How many notes the parent gets. A plain push button notifies without changing its check, so
    // this is kept apart from the check value.
    size_t notes;
  } cases[] = {
      {"auto, inside", BS_AUTOCHECKBOX, true, {5, 5}, 1, 1},
      {"auto, left and released outside", BS_AUTOCHECKBOX, true, {80, 5}, 0, 0},
      {"disabled", BS_AUTOCHECKBOX, false, {5, 5}, 0, 0},
      {"plain push button", BS_PUSHBUTTON, true, {5, 5}, 0, 1},
  };
  for (const Case& c : cases) {
    CCheckButton b;
    ASSERT_TRUE(b.Create("", WS_CHILD | WS_VISIBLE | c.style, {10, 10, 50, 40}, &top, 1400));
    b.EnableWindow(c.enabled);
    top.log.clear();
    h->Mouse(b, WM_LBUTTONDOWN, {5, 5}, MK_LBUTTON);
    // The press alone decides tracking: a disabled button ignores it, and the later move and
    // release then have nothing to complete.
    EXPECT_EQ(b.tracking, c.enabled ? 1 : 0) << c.what;
    h->Mouse(b, WM_MOUSEMOVE, c.release, MK_LBUTTON);
    h->Mouse(b, WM_LBUTTONUP, c.release);
    EXPECT_EQ(b.SendMessage(BM_GETCHECK), c.check) << c.what;
    ASSERT_EQ(top.log.size(), c.notes) << c.what;
    if (c.notes) {
      // The low word carries the control id, the high word the notification code.
      EXPECT_EQ(top.log[0].wParam, MAKEWPARAM(1400, BN_CLICKED));
    }
    // One sum covers both flags: neither may outlast the release, wherever it happened.
    EXPECT_EQ(b.tracking + b.inside, 0);
    // Setting the check by message works in every case here, even for the disabled button and the
    // push button. Only clicks depend on the style and the enabled state.
    EXPECT_EQ(b.SendMessage(BM_SETCHECK, 1), 0);
    EXPECT_EQ(b.GetCheck(), 1);
  }
}

TEST_F(Buttons, TheCheckButtonsPictureMovesWhileHeldAndGreysWhenDisabled) {
  CCheckButton b;
  ASSERT_TRUE(b.Create("", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, {10, 10, 50, 40}, &top, 1400));
  b.SetBitmap(IDB_CHECK_CELLS);
  b.SetBitmap(IDB_SLIDER_THUMB);  // replaces the first
  // The thumb (15 x 11) centred at (12, 9); its inside at (7, 5).
  auto shot = h->Render(b);
  // The thumb's origin plus the inside offset: 12 + 7 = 19 and 9 + 5 = 14.
  EXPECT_EQ(At(*shot, 19, 14), kThumbFace);
  // Where the first picture's white cell would show beside the thumb.
  EXPECT_EQ(At(*shot, 9, 4), GetSysColor(COLOR_BTNFACE)) << "the first picture is gone";
  h->Mouse(b, WM_LBUTTONDOWN, {5, 5}, MK_LBUTTON);
  shot = h->Render(b);
  EXPECT_EQ(At(*shot, 20, 15), kThumbFace) << "one pixel down-right while held";
  // The held picture starts at (13, 10), so the old origin is no longer covered by it.
  EXPECT_NE(At(*shot, 12, 9), kThumbFace);
  h->Mouse(b, WM_MOUSEMOVE, {90, 5}, MK_LBUTTON);
  EXPECT_EQ(At(*h->Render(b), 19, 14), kThumbFace) << "back when the pointer leaves";
  // The press ends outside, which leaves the check at 0, so the disabled picture below is not
  // mixed with a held or set state.
  h->Mouse(b, WM_LBUTTONUP, {90, 5});
  b.EnableWindow(false);
  // Each channel lies halfway to 0xC0: 0xC8 becomes 0xC4, 0xD0 becomes 0xC8 and 0xD4 becomes 0xCA.
  EXPECT_EQ(At(*h->Render(b), 19, 14), kThumbFaceGreyed);
}

// Being disabled outranks being set: the rows with check 1 and enabled false expect no set or
// pressed colours in either look.
TEST_F(Buttons, CheckButtonsShowTheSetStateInBothLooks) {
  CCheckButton b;
  ASSERT_TRUE(b.Create("", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, {10, 10, 50, 40}, &top, 1400));
  const ColorRef face = GetSysColor(COLOR_BTNFACE);
  struct Case {
    int32_t flat;
    bool themed;
    int32_t check;
    bool enabled;
    // The corner is pixel (0, 0), on the frame; the inside is (3, 3), past the frame. No picture
    // is loaded, so nothing else covers them.
    ColorRef corner, inside;
  } cases[] = {
      {1, false, 0, true, face, face},
      {1, false, 1, true, GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOW)},
      {1, false, 1, false, face, face},
      {1, true, 0, true, face, face},
      {1, true, 1, true, kThemeSetEdge, kThemeSetFace},
      {1, true, 1, false, face, face},
      {0, false, 0, true, GetSysColor(COLOR_BTNHIGHLIGHT), face},
      {0, false, 1, true, GetSysColor(COLOR_3DDKSHADOW), face},
      {0, false, 1, false, GetSysColor(COLOR_BTNHIGHLIGHT), face},
      {0, true, 0, true, kThemeEdge, kThemeFace},
      {0, true, 1, true, kThemePressedEdge, kThemePressedFace},
      {0, true, 1, false, kThemeDisabledEdge, kThemeDisabledFace},
  };
  // One button runs through all rows. Every row sets theme, flat, check and enabled anew, so no
  // row leans on the one before.
  for (const Case& c : cases) {
    SetServiceButtonTheme(c.themed);
    b.flat = c.flat;
    b.SetCheck(c.check);
    b.EnableWindow(c.enabled);
    auto shot = h->Render(b);
    EXPECT_EQ(At(*shot, 0, 0), c.corner) << c.flat << c.themed << c.check << c.enabled;
    EXPECT_EQ(At(*shot, 3, 3), c.inside) << c.flat << c.themed << c.check << c.enabled;
  }
  b.flat = 1;
  SetServiceButtonTheme(true);
  b.EnableWindow(true);
  b.SetCheck(1);
  // The button is set and held at once, and the pressed colours win over the set ones.
  h->Mouse(b, WM_LBUTTONDOWN, {5, 5}, MK_LBUTTON);
  auto held = h->Render(b);
  EXPECT_EQ(At(*held, 0, 0), kThemePressedEdge);
  EXPECT_EQ(At(*held, 3, 3), kThemePressedFace);
  // The check is still 1, yet the set face does not come back while the button is held with the
  // pointer outside.
  h->Mouse(b, WM_MOUSEMOVE, {90, 5}, MK_LBUTTON);
  EXPECT_EQ(At(*h->Render(b), 3, 3), GetSysColor(COLOR_BTNFACE)) << "held outside: normal";
  h->Mouse(b, WM_LBUTTONUP, {90, 5});
}

TEST_F(Buttons, ServiceButtonFramesRaisedSunkenAndDisabledInBothLooks) {
  const ColorRef hi = GetSysColor(COLOR_BTNHIGHLIGHT), dk = GetSysColor(COLOR_3DDKSHADOW),
                 light = GetSysColor(COLOR_3DLIGHT), sh = GetSysColor(COLOR_BTNSHADOW);
  // Held is a press without a release; armed is the state after a completed click, when the button
  // waits for the press that starts a pick. Both must look sunken.
  enum Shown { raised, held, armed, disabled };
  struct Case {
    bool themed;
    Shown shown;
    // Two pixels inwards from the top left corner and two from the bottom right. The button is 24
    // by 24, so the latter are (22, 22) and (23, 23).
    ColorRef outerTL, innerTL, innerBR, outerBR;
  } cases[] = {
      {false, raised, hi, light, sh, dk},
      {false, held, dk, sh, light, hi},
      {false, armed, dk, sh, light, hi},
      {false, disabled, hi, light, sh, dk},
      {true, raised, kThemeEdge, kThemeFace, kThemeFace, kThemeEdge},
      {true, held, kThemePressedEdge, kThemePressedFace, kThemePressedFace, kThemePressedEdge},
      {true, armed, kThemePressedEdge, kThemePressedFace, kThemePressedFace, kThemePressedEdge},
      {true, disabled, kThemeDisabledEdge, kThemeDisabledFace, kThemeDisabledFace, kThemeDisabledEdge},
  };
  for (const Case& c : cases) {
    SetServiceButtonTheme(c.themed);
    // A new button for each row, so that an armed or disabled state cannot carry over.
    CColorPickerButton b;
    ASSERT_TRUE(b.Create("", WS_CHILD | WS_VISIBLE, {100, 100, 124, 124}, &top, 1301));
    if (c.shown == held) h->Mouse(b, WM_LBUTTONDOWN, {5, 5}, MK_LBUTTON);
    if (c.shown == armed) {
      h->Click(b, {5, 5});
      ASSERT_TRUE(b.IsArmed());
    }
    if (c.shown == disabled) b.EnableWindow(false);
    auto shot = h->Render(b);
    // Tens for the theme, units for the state: 12 is themed and armed.
    const int label = c.themed * 10 + c.shown;
    EXPECT_EQ(At(*shot, 0, 0), c.outerTL) << label;
    EXPECT_EQ(At(*shot, 1, 1), c.innerTL) << label;
    EXPECT_EQ(At(*shot, 22, 22), c.innerBR) << label;
    EXPECT_EQ(At(*shot, 23, 23), c.outerBR) << label;
    // The icon: the eyedropper in ink, or in grey when disabled.
    const int32_t ink = Count(*shot, 0x282828), grey = Count(*shot, 0x969696);
    // Comparing two truth values also demands absence: a disabled icon may hold no ink pixel, and
    // an enabled one no grey pixel.
    EXPECT_EQ(ink > 0, c.shown != disabled) << label;
    EXPECT_EQ(grey > 0, c.shown == disabled) << label;
    // Ends a press or an armed state before the button goes out of scope.
    b.CancelMode();
  }
}

TEST_F(Buttons, AParentBackgroundShowsUnderTheButton) {
  const Brush pink = Brush::Solid(0x8040FF);
  top.SetBackgroundBrush(&pink);
  CServiceButton b;
  ASSERT_TRUE(b.Create("", WS_CHILD | WS_VISIBLE, {30, 30, 70, 70}, &top, 1303));
  b.frameless = 1;
  b.parentBackground = 1;
  EXPECT_EQ(At(*h->Render(b), 20, 20), 0x8040FFu);
  b.parentBackground = 0;
  // The flag is set directly, so the repaint has to be asked for.
  b.Invalidate();
  EXPECT_EQ(At(*h->Render(b), 20, 20), GetSysColor(COLOR_BTNFACE));
  // The brush is a local of this test while top belongs to the fixture, so the pointer is taken
  // back before the brush dies.
  top.SetBackgroundBrush(nullptr);
}

TEST_F(Buttons, TheRotateButtonMeasuresTheLineAndLeavesTheWindowAsItWas) {
  CHorizontalButton b;
  ASSERT_TRUE(b.Create("", WS_CHILD | WS_VISIBLE, {300, 10, 324, 34}, &top, 1310));
  EXPECT_EQ(b.iconId, 421);
  EXPECT_EQ(b.disabledIconId, 420);
  ASSERT_NE(b.dragCursor, nullptr);
  struct Case {
    Point to;
    // In degrees, with y growing downwards: a line straight down gives 90, one straight up gives
    // -90.
    double angle;
  } cases[] = {{{100, 0}, 0.0}, {{0, 100}, 90.0}, {{0, -100}, -90.0}, {{-50, 0}, 180.0}, {{40, 40}, 45.0}};
  const Point from{-200, 150};  // in the button's coordinates: over the top window at (100, 160)
  // The top window has to be painted first, so that the copies below hold its real picture.
  h->Render(top);
  for (const Case& c : cases) {
    const auto copy = Copy(*top.GetSurface());
    const Surface& before = *copy;
    top.log.clear();
    // The first click only arms the button. The next press starts the line, at a point far outside
    // the button's own rectangle.
    h->Click(b, {5, 5});
    ASSERT_TRUE(b.IsArmed());
    h->Mouse(b, WM_LBUTTONDOWN, from, MK_LBUTTON);
    const Point to{from.x + c.to.x, from.y + c.to.y};
    h->Mouse(b, WM_MOUSEMOVE, to, MK_LBUTTON);
    int32_t changed = 0;
    for (int32_t y = 0; y < before.Height(); ++y)
      for (int32_t x = 0; x < before.Width(); ++x) changed += top.GetSurface()->At(x, y) != before.At(x, y);
    // The shortest line, {40, 40}, passes about 40 pixels, so a threshold of 20 still allows for
    // pixels that the drawing leaves alike.
    EXPECT_GT(changed, 20) << "the rubber line shows";
    h->Mouse(b, WM_LBUTTONUP, to);
    EXPECT_NEAR(b.angle, c.angle, 1e-9) << c.to.x << "," << c.to.y;
    // The log was cleared before the arming click, so a single entry shows that arming sends
    // nothing and only the finished line notifies.
    ASSERT_EQ(top.log.size(), 1u);
    EXPECT_EQ(top.log[0].wParam, MAKEWPARAM(1310, BN_CLICKED));
    EXPECT_TRUE(test::SurfacesMatch(*top.GetSurface(), before, "rotate_button_line_gone")) << c.angle;
    EXPECT_FALSE(b.IsDragging());
  }
  // Released where no window is, the angle is still reported.
  top.log.clear();
  h->Click(b, {5, 5});
  h->Mouse(b, WM_LBUTTONDOWN, from, MK_LBUTTON);
  // From x = 100 in the top window, 900 to the left is -800, outside it. The line stays level,
  // hence 180 degrees.
  h->Mouse(b, WM_MOUSEMOVE, {from.x - 900, from.y}, MK_LBUTTON);
  h->Mouse(b, WM_LBUTTONUP, {from.x - 900, from.y});
  EXPECT_NEAR(b.angle, 180.0, 1e-9);
  EXPECT_EQ(top.log.size(), 1u);
}

TEST_F(Buttons, AnEyedropperReleasedOutsideEveryWindowKeepsTheColour) {
  CColorButton colour, sample;
  ASSERT_TRUE(colour.Create("", WS_CHILD | WS_VISIBLE, {10, 10, 60, 30}, &top, 1300));
  ASSERT_TRUE(sample.Create("", WS_CHILD | WS_VISIBLE, {10, 100, 110, 200}, &top, 1302));
  sample.SetColor(0xAA5500);
  // The sample must be drawn before the pick, which reads its colour from the screen.
  h->Render(sample);
  CColorPickerButton picker;
  ASSERT_TRUE(picker.Create("", WS_CHILD | WS_VISIBLE, {70, 10, 90, 30}, &top, 1301));
  picker.SetTarget(&colour);
  // The picker sits at (70, 10), so overSample is (60, 150) in the top window, the middle of the
  // sample button.
  const Point nowhere{-2000, -2000}, overSample{-10, 140};
  // Twice: the second pick must not reuse what the first sampled.
  for (const bool pickFirst : {false, true}) {
    if (pickFirst) {
      h->Click(picker, {5, 5});
      h->Mouse(picker, WM_LBUTTONDOWN, overSample, MK_LBUTTON);
      h->Mouse(picker, WM_LBUTTONUP, overSample);
      ASSERT_EQ(colour.GetColor(), 0xAA5500u);
    }
    // Differs from the sample's colour, so a leftover from the earlier pick would show.
    colour.SetColor(0x123456);
    top.log.clear();
    h->Click(picker, {5, 5});
    h->Mouse(picker, WM_LBUTTONDOWN, nowhere, MK_LBUTTON);
    h->Mouse(picker, WM_MOUSEMOVE, nowhere, MK_LBUTTON);
    h->Mouse(picker, WM_LBUTTONUP, nowhere);
    EXPECT_EQ(colour.GetColor(), 0x123456u) << pickFirst;
    ASSERT_EQ(top.log.size(), 1u);
    // The note carries the id of the target, 1300, not the picker's 1301, and it comes even though
    // the colour stayed.
    EXPECT_EQ(top.log[0].wParam, MAKEWPARAM(1300, BN_CLICKED));
  }
}
