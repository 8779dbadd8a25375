#include "ui/dialogs/service_button.h"

#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/picture.h"
#include "platform/gdi/sys_colors.h"
#include "platform/ui/controls.h"
#include "platform/ui/cursor.h"
#include "ui/dialogs/color_button.h"

using namespace plat;

namespace {

bool gTheme = false;

void Edge(DC& dc, const Rect& r, ColorRef topLeft, ColorRef bottomRight) {
  const Brush tl = Brush::Solid(topLeft), br = Brush::Solid(bottomRight);
  dc.FillRect(Rect{r.left, r.top, r.right - 1, r.top + 1}, &tl);
  dc.FillRect(Rect{r.left, r.top, r.left + 1, r.bottom - 1}, &tl);
  dc.FillRect(Rect{r.left, r.bottom - 1, r.right, r.bottom}, &br);
  dc.FillRect(Rect{r.right - 1, r.top, r.right, r.bottom}, &br);
}

// The colour of the pixel of the program's windows under a screen point.
bool ReadScreenColor(Point screen, ColorRef& out) {
  Wnd* w = Wnd::WindowFromPoint(screen);
  if (!w || !w->GetSurface()) return false;
  Point p = screen;
  w->ScreenToClient(p);
  const Surface* s = w->GetSurface();
  if (p.x < 0 || p.y < 0 || p.x >= s->Width() || p.y >= s->Height()) return false;
  out = Surface::ColorOf(s->At(p.x, p.y) & 0xFFFFFF);
  return true;
}

}  // namespace

void SetServiceButtonTheme(bool on) { gTheme = on; }
bool ServiceButtonTheme() { return gTheme; }

CServiceButton::CServiceButton() = default;

CServiceButton::~CServiceButton() {
  if (IsWindow()) DestroyWindow();
}

const MessageMap* CServiceButton::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CServiceButton::OnPaintMsg>(WM_PAINT),
      MapMessage<&CServiceButton::OnLButtonDown>(WM_LBUTTONDOWN),
      MapMessage<&CServiceButton::OnMouseMove>(WM_MOUSEMOVE),
      MapMessage<&CServiceButton::OnLButtonUp>(WM_LBUTTONUP),
      MapMessage<&CServiceButton::OnSetCursorMsg>(WM_SETCURSOR),
      MapMessage<&CServiceButton::OnCaptureChanged>(WM_CAPTURECHANGED),
      MapMessage<&CServiceButton::OnEraseBkgnd>(WM_ERASEBKGND),
  };
  static constexpr MessageMap map{&Wnd::ThisMap, entries};
  return &map;
}

// ---- drawing ----

void CServiceButton::DrawBackground(DC& dc, const Rect& rect) {
  const Brush face = Brush::Solid(GetSysColor(COLOR_BTNFACE));
  dc.FillRect(rect, &face);
}

void CServiceButton::DrawFrame(DC& dc, Rect& rect, uint32_t itemState) {
  if (frameless == 1) {
    rect.Inflate(-2, -2);
    return;
  }
  const bool down = pressed || (itemState & ODS_SELECTED);
  if (gTheme) {
    // The toolkit's own push button stands for the theme's: a plain frame in its state.
    const Brush frame = Brush::Solid(GetSysColor(IsWindowEnabled() ? COLOR_BTNSHADOW : COLOR_GRAYTEXT));
    dc.FrameRect(rect, &frame);
    rect.Inflate(-2, -2);
  } else if (down) {
    Edge(dc, rect, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    rect.Inflate(-1, -1);
    Edge(dc, rect, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_3DLIGHT));
    rect.Inflate(-1, -1);
  } else {
    Edge(dc, rect, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    rect.Inflate(-1, -1);
    Edge(dc, rect, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_BTNSHADOW));
    rect.Inflate(-1, -1);
  }
  if (down) {
    rect.left += pressOffsetX;
    rect.top += pressOffsetY;
  }
}

void CServiceButton::DrawIcon(DC& dc, const Rect& rect, uint32_t itemState) {
  if (!iconsLoaded) {
    if (iconId < 0) return;
    icon = LoadResourcePicture(static_cast<uint32_t>(iconId), ImageKind::icon);
    if (!icon) return;
    disabledIcon = disabledIconId >= 0 ? LoadResourcePicture(static_cast<uint32_t>(disabledIconId), ImageKind::icon)
                                       : icon;
    if (!disabledIcon) disabledIcon = icon;
    iconWidth = iconHeight = 16;
    iconsLoaded = 1;
  }
  const int32_t x = rect.left + (rect.Width() - 16) / 2;
  const int32_t y = rect.top + std::max(0, (rect.Height() - 16) / 2);
  if (rect.IsEmpty()) return;
  DrawPicture(dc, x, y, (itemState & ODS_DISABLED) ? *disabledIcon : *icon);
}

void CServiceButton::OnPaintMsg() {
  PaintDC paint(this);
  Rect r = GetClientRect();
  const uint32_t state = (IsWindowEnabled() ? 0u : ODS_DISABLED) | (pressed ? ODS_SELECTED : 0u);
  DrawBackground(*paint, r);
  DrawFrame(*paint, r, state);
  DrawIcon(*paint, r, state);
}

// ---- the mouse ----

void CServiceButton::OnLButtonDown(uint32_t flags, Point p) {
  if (dragging) return;
  if (armed) {
    dragging = 1;
    armed = 0;
    OnDragStart(flags, p);
    return;
  }
  pressed = 1;
  SetFocus();
  if (!captured) {
    SetCapture();
    captured = 1;
  }
  RedrawWindow();
}

void CServiceButton::OnMouseMove(uint32_t flags, Point p) {
  if (!captured) return;
  if (dragging) {
    OnDragMove(flags, p);
    return;
  }
  if (armed) return;
  const int32_t inside = GetClientRect().Contains(p) ? 1 : 0;
  if (inside != pressed) {
    pressed = inside;
    RedrawWindow();
  }
}

void CServiceButton::OnLButtonUp(uint32_t flags, Point p) {
  if (!captured) return;
  if (dragging) {
    OnDragEnd(flags, p);
    EndCapture();
  } else if (armed) {
    // The capture stays for the drag that follows.
  } else if (pressed) {
    armed = 1;
    pressed = 0;
    plat::SetCursor(dragCursor);
    RedrawWindow();
  } else {
    EndCapture();
  }
}

bool CServiceButton::OnSetCursorMsg(Wnd* w, uint32_t hit, uint32_t msg) {
  if (dragging || armed) {
    plat::SetCursor(dragCursor);
    return true;
  }
  return DefWindowProc(WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(hit, msg)) != 0;
}

void CServiceButton::EndCapture() {
  releasing_ = true;
  if (GetCapture() == this) ReleaseCapture();
  releasing_ = false;
  captured = pressed = armed = dragging = 0;
  plat::SetCursor(nullptr);
  if (IsWindow()) RedrawWindow();
}

void CServiceButton::CancelMode() {
  if (captured) EndCapture();
}

void CServiceButton::OnCaptureChanged() {
  if (!releasing_ && captured) CancelMode();
}

// ---- the eyedropper ----

CColorPickerButton::CColorPickerButton() {
  dragCursor = LoadCursor(kEyedropperCursor);
  iconId = kEyedropperIcon;
  disabledIconId = kEyedropperIconDisabled;
}

void CColorPickerButton::SetTarget(CColorButton* t) {
  target = t;
  if (target) savedColor = target->GetColor();
}

ColorRef CColorPickerButton::GetScreenColor(Point client) const {
  Point screen = client;
  ClientToScreen(screen);
  ColorRef c = 0;
  ReadScreenColor(screen, c);
  return c;
}

void CColorPickerButton::OnDragStart(uint32_t flags, Point p) {
  if (target) savedColor = target->GetColor();
  OnDragMove(flags, p);
}

void CColorPickerButton::OnDragMove(uint32_t, Point p) {
  Point screen = p;
  ClientToScreen(screen);
  ColorRef c = 0;
  if (!ReadScreenColor(screen, c)) return;
  pickedColor = c;
  if (target) {
    target->SetColor(c);
    if (target->IsWindow()) target->UpdateWindow();
  }
}

void CColorPickerButton::OnDragEnd(uint32_t, Point) { Notify(pickedColor); }

void CColorPickerButton::CancelMode() {
  const bool wasPicking = captured != 0;
  CServiceButton::CancelMode();
  if (wasPicking) Notify(savedColor);
}

void CColorPickerButton::Notify(ColorRef colour) {
  if (!target) return;
  target->SetColor(colour);
  if (Wnd* parent = target->GetParent())
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(target->GetDlgCtrlID(), BN_CLICKED), reinterpret_cast<LPARAM>(target));
}
