/*
 * Runs a picture button with a check state, handling mouse and painting itself. A press sets
 * tracking and captures the mouse, moves update inside, and a release over the button flips the
 * state if autoToggle is on and notifies the parent. Painting derives the look from tracking,
 * inside, checkState and the enabled state, draws the face in the flat or raised, themed or
 * classic style, and then blends the picture over it.
 */
#include "ui/dialogs/check_button.h"

#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/picture.h"
#include "platform/gdi/sys_colors.h"
#include "ui/dialogs/button_look.h"
#include "ui/dialogs/service_button.h"

using namespace plat;

namespace {

constexpr ColorRef kTransparent = 0xC0C0C0;

// Weighted mean per channel for weights 0 to 255, where adding 127 rounds to nearest. For 200 over
// 100 at weight 128: (25600 + 12700 + 127) / 255 = 150. Weight 255 returns a unchanged.
ColorRef Mix(ColorRef a, ColorRef b, uint32_t aWeight) {
  auto ch = [&](int shift) {
    const uint32_t x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
    return ((x * aWeight + y * (255 - aWeight) + 127) / 255) << shift;
  };
  return ch(0) | ch(8) | ch(16);
}

// Rounds down in each channel: 0xFF with 0xC0 gives 0xDF, and black with 0xC0 gives 0x60.
ColorRef Half(ColorRef a, ColorRef b) {
  auto ch = [&](int shift) { return ((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) / 2) << shift; };
  return ch(0) | ch(8) | ch(16);
}

}  // namespace

CCheckButton::~CCheckButton() {
  if (IsWindow()) DestroyWindow();
}

const MessageMap* CCheckButton::ThisMap() {
  // A double-click message replaces the second press of a fast pair, so it is handled as a press;
  // otherwise that second click would be lost.
  static constexpr MsgEntry entries[] = {
      MapMessage<&CCheckButton::OnCreateMsg>(WM_CREATE),
      MapMessage<&CCheckButton::OnPaintMsg>(WM_PAINT),
      MapMessage<&CCheckButton::OnLButtonDown>(WM_LBUTTONDOWN),
      MapMessage<&CCheckButton::OnLButtonDown>(WM_LBUTTONDBLCLK),
      MapMessage<&CCheckButton::OnMouseMove>(WM_MOUSEMOVE),
      MapMessage<&CCheckButton::OnLButtonUp>(WM_LBUTTONUP),
      MapMessage<&CCheckButton::OnGetCheck>(BM_GETCHECK),
      MapMessage<&CCheckButton::OnSetCheck>(BM_SETCHECK),
      MapMessage<&CCheckButton::OnEraseBkgnd>(WM_ERASEBKGND),
  };
  static constexpr MessageMap map{&Wnd::ThisMap, entries};
  return &map;
}

int32_t CCheckButton::OnCreateMsg(CreateStruct*) {
  // Read the type before the next line: BS_OWNERDRAW occupies the same type bits, and once it is
  // set an auto check box can no longer be recognised.
  autoToggle = (GetStyle() & BS_TYPEMASK) == BS_AUTOCHECKBOX ? 1 : 0;
  ModifyStyle(0, BS_OWNERDRAW);
  return 0;
}

void CCheckButton::SetBitmap(uint32_t bitmapId) {
  image = LoadResourcePicture(bitmapId, ImageKind::bitmap);
  if (IsWindow()) Invalidate(true);
}

// Keeps the value as given, and drawing treats any non-zero value as checked. The parent is not
// notified.
void CCheckButton::SetCheck(int32_t state) {
  checkState = state;
  if (IsWindow()) Invalidate(true);
}

LRESULT CCheckButton::OnSetCheck(WPARAM wParam, LPARAM) {
  SetCheck(static_cast<int32_t>(wParam));
  return 0;
}

void CCheckButton::OnLButtonDown(uint32_t, Point) {
  if (!IsWindowEnabled()) return;
  tracking = inside = 1;
  Invalidate(true);
  SetFocus();
  SetCapture();
}

void CCheckButton::OnMouseMove(uint32_t, Point p) {
  // Without a press that began on this button, moves are ignored.
  if (!tracking) return;
  const int32_t now = GetClientRect().Contains(p) ? 1 : 0;
  if (now != inside) {
    inside = now;
    Invalidate(true);
  }
}

void CCheckButton::OnLButtonUp(uint32_t, Point) {
  if (GetCapture() == this) ReleaseCapture();
  if (tracking && inside) {
    // The state flips before the parent is told, so a handler that reads checkState finds the new
    // value.
    if (autoToggle) checkState = checkState ? 0 : 1;
    if (Wnd* parent = GetParent())
      parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), reinterpret_cast<LPARAM>(this));
  }
  tracking = inside = 0;
  // The parent's handler may have destroyed the window, so it is tested again before repainting.
  if (IsWindow()) Invalidate(true);
}

void CCheckButton::OnPaintMsg() {
  PaintDC paint(this);
  DrawItem(*paint, GetClientRect());
}

void CCheckButton::DrawItem(DC& dc, const Rect& rect) {
  const bool enabled = IsWindowEnabled();
  const bool held = tracking && inside;
  // During a press only the pointer position counts: a checked button is drawn raised while the
  // pointer is dragged off it, and shows its check again after release.
  const bool down = enabled && (tracking ? inside != 0 : checkState != 0);
  if (flat) {
    if (ServiceButtonTheme()) {
      ButtonState s = ButtonState::normal;
      if (!enabled)
        s = ButtonState::disabled;
      else if (held)
        s = ButtonState::pressed;
      else if (!tracking && checkState)
        s = ButtonState::set;
      DrawThemedButton(dc, rect, s, true);
    } else {
      const bool set = enabled && !tracking && checkState;
      const Brush face = Brush::Solid(GetSysColor(set ? COLOR_WINDOW : COLOR_BTNFACE));
      dc.FillRect(rect, &face);
    }
  } else if (ServiceButtonTheme()) {
    DrawThemedButton(dc, rect, !enabled ? ButtonState::disabled : down ? ButtonState::pressed : ButtonState::normal,
                     false);
  } else {
    const Brush face = Brush::Solid(GetSysColor(COLOR_BTNFACE));
    dc.FillRect(rect, &face);
    Rect r = rect;
    DrawClassicButtonFrame(dc, r, down);
  }
  if (!image) return;
  // Centres the picture: 16 pixels in a width of 24 start 4 in. A held button shifts it one pixel
  // right and down.
  int32_t x = rect.left + (rect.Width() - image->Width()) / 2;
  int32_t y = rect.top + (rect.Height() - image->Height()) / 2;
  if (held) ++x, ++y;
  DrawImage(dc, x, y, enabled);
}

void CCheckButton::DrawImage(DC& dc, int32_t x0, int32_t y0, bool enabled) const {
  for (int32_t y = 0; y < image->Height(); ++y)
    for (int32_t x = 0; x < image->Width(); ++x) {
      const uint8_t a = image->AlphaAt(x, y);
      const ColorRef c = Surface::ColorOf(image->Colour().At(x, y) & 0xFFFFFF);
      // Light grey marks see-through pixels, but only on an exact colour match.
      if (a == 0 || c == kTransparent) continue;
      // Blending reads what is already on the surface, so DrawItem has to paint the face first.
      const ColorRef under = dc.GetPixel(x0 + x, y0 + y);
      // GetPixel gives this value for points outside the clipping region, where there is no colour
      // to blend with.
      if (under == DC::CLR_INVALID) continue;
      ColorRef out = Mix(c, under, a);
      // A disabled picture is half the light grey.
      if (!enabled) out = Half(out, kTransparent);
      dc.SetPixel(x0 + x, y0 + y, out);
    }
}
