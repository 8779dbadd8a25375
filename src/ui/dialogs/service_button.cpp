/*
 * Takes a button through pressed, armed and dragging states, and builds two tools on it: one
 * samples screen colours, the other measures the angle of a line. A press captures the mouse, a
 * release inside arms the button, the next press starts the drag and the release after it ends the
 * drag. The mouse handlers steer by captured, pressed, armed and dragging, and call the virtual
 * drag operations. Finished and abandoned sequences both end in EndCapture, which clears the four
 * flags; a capture lost to another window gets there through the virtual CancelMode, where the
 * tools undo what they showed.
 */
#include "ui/dialogs/service_button.h"

#include <cmath>

#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/picture.h"
#include "platform/gdi/sys_colors.h"
#include "platform/ui/controls.h"
#include "platform/ui/cursor.h"
#include "ui/gdi_resources.h"
#include "ui/dialogs/button_look.h"
#include "ui/dialogs/color_button.h"

using namespace plat;

namespace {

bool gTheme = false;

// The colour of the pixel of the program's windows under a screen point.
bool ReadScreenColor(Point screen, ColorRef& out) {
  Wnd* w = Wnd::WindowFromPoint(screen);
  // Only a window with a surface can be sampled. On failure out keeps its value, which is how
  // GetScreenColor comes to return black.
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
  Wnd* parent = GetParent();
  if (!parentBackground || !parent) {
    const Brush face = Brush::Solid(GetSysColor(COLOR_BTNFACE));
    dc.FillRect(rect, &face);
    return;
  }
  // The parent paints its own background in its coordinates, shifted onto the button.
  Point origin{0, 0};
  // With the button at (30, 40) in the parent, origin becomes (30, 40) and the viewport moves by
  // (-30, -40), so what the parent draws at (30, 40) lands on the button's top left corner.
  ClientToScreen(origin);
  parent->ScreenToClient(origin);
  const Point old = dc.OffsetViewportOrg(-origin.x, -origin.y);
  parent->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc), 0);
  dc.SetViewportOrg(old.x, old.y);
}

// Leaves in rect the area in which DrawIcon centres the icon. A press moves only the left and top
// edges, so the icon moves by half the offset: with the default offset of 2, a 24 by 24 themed
// button leaves (2, 2, 22, 22) and the icon at x 4; pressed, it leaves (4, 4, 22, 22) and x 5.
// With frameless at 1 a press shifts nothing.
void CServiceButton::DrawFrame(DC& dc, Rect& rect, uint32_t itemState) {
  if (frameless == 1) {
    rect.Inflate(-2, -2);
    return;
  }
  const bool down = pressed || (itemState & ODS_SELECTED);
  if (gTheme) {
    const ButtonState s = !IsWindowEnabled() ? ButtonState::disabled : pressed ? ButtonState::pressed : ButtonState::normal;
    DrawThemedButton(dc, rect, s, false);
    rect.Inflate(-2, -2);
  } else {
    DrawClassicButtonFrame(dc, rect, down);
  }
  if (down) {
    rect.left += pressOffsetX;
    rect.top += pressOffsetY;
  }
}

// Loads the pictures on the first paint and keeps them; after that a new iconId counts only once
// iconsLoaded is 0 again. While the normal icon fails to load, iconsLoaded stays 0 and the next
// paint tries again. A disabled icon that fails to load is replaced by the normal one.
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
  // An armed button ignores moves, so it keeps its pressed look wherever the pointer goes before
  // the drag.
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
    // Armed, the button stays down until the pick ends.
    armed = 1;
    // Set at once, since Windows sends no WM_SETCURSOR while the mouse is captured.
    plat::SetCursor(dragCursor);
    RedrawWindow();
  } else {
    // Here the pointer had left the button before the release, so the click is dropped without
    // arming.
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
  // ReleaseCapture sends WM_CAPTURECHANGED while captured is still 1; releasing_ keeps
  // OnCaptureChanged from taking that for a lost mouse and calling CancelMode.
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
  // A drag that samples nothing ends with the colour the control had.
  pickedColor = savedColor;
  OnDragMove(flags, p);
}

void CColorPickerButton::OnDragMove(uint32_t, Point p) {
  Point screen = p;
  ClientToScreen(screen);
  ColorRef c = 0;
  // Over a point that can't be sampled, the last picked colour stays in the control and in
  // pickedColor.
  if (!ReadScreenColor(screen, c)) return;
  pickedColor = c;
  if (target) {
    target->SetColor(c);
    if (target->IsWindow()) target->UpdateWindow();
  }
}

void CColorPickerButton::OnDragEnd(uint32_t, Point) { Notify(pickedColor); }

void CColorPickerButton::CancelMode() {
  // Read before the base call, which clears captured.
  const bool wasPicking = captured != 0;
  CServiceButton::CancelMode();
  if (wasPicking) Notify(savedColor);
}

// Sends the control's parent a BN_CLICKED in the control's name, as if the control itself had been
// clicked. A cancelled pick reports the same way, so the parent also hears of the restored colour.
void CColorPickerButton::Notify(ColorRef colour) {
  if (!target) return;
  target->SetColor(colour);
  if (Wnd* parent = target->GetParent())
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(target->GetDlgCtrlID(), BN_CLICKED), reinterpret_cast<LPARAM>(target));
}

// ---- the rotate-measuring button ----

CHorizontalButton::CHorizontalButton() {
  dragCursor = LoadCursor(kLevelCursor);
  iconId = kLevelIcon;
  disabledIconId = kLevelIconDisabled;
}

void CHorizontalButton::DrawRubberLine() {
  // The window is looked up by its serial for each drawing, so one that is gone by then can be
  // skipped.
  Wnd* canvas = Wnd::FromSerial(canvas_);
  if (!canvas || !canvas->GetSurface()) return;
  Point a = startPoint, b = endPoint;
  canvas->ScreenToClient(a);
  canvas->ScreenToClient(b);
  ClientDC dc(canvas);
  const int32_t oldRop = dc->SetROP2(R2_NOTXORPEN);
  const Pen* oldPen = dc->SelectPen(GetStockPen(BLACK_PEN));
  const Brush* brush = GdiResources() ? GdiResources()->Brush(5) : nullptr;
  const Brush* oldBrush = brush ? dc->SelectBrush(brush) : nullptr;
  dc->Ellipse(a.x - 3, a.y - 3, a.x + 4, a.y + 4);
  if (!(a == b)) {
    dc->Ellipse(b.x - 3, b.y - 3, b.x + 4, b.y + 4);
    dc->MoveTo(a.x, a.y);
    dc->LineTo(b.x, b.y);
  }
  if (oldBrush) dc->SelectBrush(oldBrush);
  if (oldPen) dc->SelectPen(oldPen);
  dc->SetROP2(oldRop);
  lineShown_ = !lineShown_;
}

void CHorizontalButton::OnDragStart(uint32_t, Point p) {
  ClientToScreen(p);
  startPoint = endPoint = p;
  Wnd* under = Wnd::WindowFromPoint(p);
  Wnd* canvas = under ? under->GetTopLevelParent() : GetTopLevelParent();
  canvas_ = canvas ? canvas->Serial() : 0;
  lineShown_ = false;
  DrawRubberLine();
}

void CHorizontalButton::OnDragMove(uint32_t, Point p) {
  ClientToScreen(p);
  if (p == endPoint) return;
  // The first call must still see the old endPoint: it takes away the line drawn there.
  DrawRubberLine();
  endPoint = p;
  DrawRubberLine();
}

void CHorizontalButton::OnDragEnd(uint32_t, Point) {
  if (lineShown_) DrawRubberLine();
  // The result runs from -180 to 180: a drag from (100, 100) to (200, 110) gives about 5.7
  // degrees, the same line drawn from right to left about -174.3. A drag without movement gives 0.
  angle = std::atan2(endPoint.y - startPoint.y, endPoint.x - startPoint.x) * 57.29577951308232;
  if (Wnd* parent = GetParent())
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), reinterpret_cast<LPARAM>(this));
}

void CHorizontalButton::CancelMode() {
  // A line left on the window would stay there.
  if (dragging && lineShown_) DrawRubberLine();
  // Comes last because it clears dragging, which the test above needs.
  CServiceButton::CancelMode();
}
