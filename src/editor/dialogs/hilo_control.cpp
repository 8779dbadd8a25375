/*
 * Draws and drags a two-handled range over a grey ramp. Both ends are stored as distances, low
 * from the left edge and highMargin from the right, and Layout turns them into the rectangles that
 * hit testing uses. A button press picks a part and takes the mouse capture, moves go through
 * Drag, and the release or a lost capture leads to EndDrag, which tells the parent once. The
 * values change during the drag, but the parent is notified only at its end.
 */
#include "editor/dialogs/hilo_control.h"

#include <algorithm>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/sys_colors.h"
#include "platform/ui/cursor.h"

using namespace plat;

namespace {

constexpr uint32_t kBarCursor = 5136;
constexpr uint32_t kHandleCursor = 369;
constexpr uint32_t kHandleColour = 0x000000C0;  // 0x00RRGGBB

const Cursor* CursorOr(uint32_t id, uint32_t standard) {
  const Cursor* c = LoadCursor(id);
  return c ? c : LoadCursor(standard);
}

}  // namespace

LHiLoControl::LHiLoControl() = default;

LHiLoControl::~LHiLoControl() {
  if (IsWindow()) DestroyWindow();
}

const MessageMap* LHiLoControl::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&LHiLoControl::OnPaintMsg>(WM_PAINT),
      MapMessage<&LHiLoControl::OnLButtonDown>(WM_LBUTTONDOWN),
      MapMessage<&LHiLoControl::OnMouseMove>(WM_MOUSEMOVE),
      MapMessage<&LHiLoControl::OnLButtonUp>(WM_LBUTTONUP),
      MapMessage<&LHiLoControl::OnCaptureChanged>(WM_CAPTURECHANGED),
      MapMessage<&LHiLoControl::OnSetCursorMsg>(WM_SETCURSOR),
      MapMessage<&LHiLoControl::OnEraseBkgnd>(WM_ERASEBKGND),
  };
  static constexpr MessageMap map{&Wnd::ThisMap, entries};
  return &map;
}

bool LHiLoControl::CreateInPlaceOf(Wnd& dialog, uint32_t id) {
  Wnd* placeholder = dialog.GetDlgItem(id);
  if (!placeholder) return false;
  Rect r = placeholder->GetWindowRect();
  dialog.ScreenToClient(r);
  // One pixel of the ramp is one unit.
  r.right = r.left + 263;
  // The rectangle has to be read before this. If Create then fails, the dialog is left with
  // neither the static nor the control.
  placeholder->DestroyWindow();
  if (!Create("", WS_CHILD | WS_VISIBLE, r, &dialog, id)) return false;
  Layout();
  return true;
}

void LHiLoControl::Layout() {
  Rect c = IsWindow() ? GetClientRect() : Rect{0, 0, 263, 30};
  // The two insets take 4 pixels off each side: a client 263 wide leaves a ramp from 4 to 259,
  // which is 255 pixels.
  c.Inflate(-3, -6);
  c.Inflate(-1, -1);
  rampRect = c;
  const int32_t lx = LowX(), hx = HighX();
  lowRect = {rampRect.left, rampRect.top - 3, lx + 1, rampRect.bottom + 3};
  highRect = {hx - 1, rampRect.top - 3, rampRect.right, rampRect.bottom + 3};
  barRect = {lx + 1, rampRect.top, hx - 1, rampRect.bottom};
}

// With a 255 pixel ramp starting at 4, low 10 lies at 14 and highMargin 10 at 259 - 10 = 249. A
// maxValue of 0 divides by 1 instead.
int32_t LHiLoControl::LowX() const { return rampRect.left + low * rampRect.Width() / std::max(1, maxValue); }

int32_t LHiLoControl::HighX() const { return rampRect.right - highMargin * rampRect.Width() / std::max(1, maxValue); }

int32_t LHiLoControl::HitTest(Point p) const {
  if (p.y < lowRect.top || p.y >= lowRect.bottom) return 0;
  // The handles are tested before the bar, so their 3 pixels of slack win over it, and the low
  // handle wins where both reach. With lowRect.right at 15, x from 12 to 18 takes the low handle.
  if (std::abs(p.x - lowRect.right) <= 3) return 1;
  if (std::abs(p.x - highRect.left) <= 3) return 2;
  if (barRect.Contains(p)) return 3;
  return 0;
}

void LHiLoControl::OnPaintMsg() {
  PaintDC paint(this);
  Layout();
  const Rect client = GetClientRect();
  if (client.IsEmpty()) return;
  Surface buffer(client.Width(), client.Height());
  buffer.Fill(Surface::WordOf(GetSysColor(COLOR_BTNFACE)));
  auto put = [&](int32_t x, int32_t y, uint32_t word) {
    if (x >= 0 && y >= 0 && x < buffer.Width() && y < buffer.Height()) buffer.At(x, y) = word;
  };
  const Rect& r = rampRect;
  for (int32_t x = r.left - 1; x <= r.right; ++x) put(x, r.top - 1, 0x808080), put(x, r.bottom, 0x808080);
  for (int32_t y = r.top - 1; y <= r.bottom; ++y) put(r.left - 1, y, 0x808080), put(r.right, y, 0x808080);
  const int32_t lx = LowX(), hx = HighX();
  for (int32_t x = r.left; x < r.right; ++x) {
    uint32_t level = x < lx ? 0 : 255;
    if (x >= lx && x < hx) level = static_cast<uint8_t>((x - lx) * 255 / std::max(1, hx - lx) - 1);
    for (int32_t y = r.top; y < r.bottom; ++y) put(x, y, level * 0x010101u);
  }
  for (int32_t hxPos : {lx, hx}) {
    for (int32_t y = r.top - 3; y < r.bottom + 3; ++y) put(hxPos, y, kHandleColour);
    // Arrowheads 1, 3 and 5 pixels wide that grow towards the ramp from above and below.
    for (int32_t w = 0; w < 3; ++w)
      for (int32_t dx = -w; dx <= w; ++dx) {
        put(hxPos + dx, r.top - 6 + w, kHandleColour);
        put(hxPos + dx, r.bottom + 5 - w, kHandleColour);
      }
  }
  DC memory(&buffer);
  paint->BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
}

void LHiLoControl::OnLButtonDown(uint32_t, Point p) {
  Layout();
  const int32_t part = HitTest(p);
  if (part == 0) return;
  dragging = part;
  // The offset between mouse and handle is kept so that the part does not jump to the pointer: a
  // press at 16 with the handle at 14 gives -2, and moving to 56 makes low 56 - 2 - 4 = 50.
  if (part == 1) grab = LowX() - p.x;
  else if (part == 2) grab = p.x - HighX();
  else grab = p.x - LowX();
  SetCapture();
}

void LHiLoControl::Drag(int32_t x) {
  const int32_t width = std::max(1, rampRect.Width());
  if (dragging == 1) {
    low = std::clamp((x + grab - rampRect.left) * maxValue / width, 0, maxValue);
    // The dragged handle pushes the other one along instead of crossing it: low 250 against a
    // margin of 10 leaves a margin of 5.
    if (low + highMargin >= 256) highMargin = 255 - low;
  } else if (dragging == 2) {
    highMargin = std::clamp((rampRect.right + grab - x) * maxValue / width, 0, maxValue);
    if (low + highMargin >= 256) low = 255 - highMargin;
  } else if (dragging == 3) {
    const int32_t sum = low + highMargin;
    // The sum is held, so the range keeps its width: with 10 and 10, low can run from 0 to 20.
    low = std::clamp((x - rampRect.left - grab) * maxValue / width, 0, sum);
    highMargin = sum - low;
  }
  Layout();
  Invalidate(false);
  UpdateWindow();
}

void LHiLoControl::OnMouseMove(uint32_t, Point p) {
  if (dragging) Drag(p.x);
}

void LHiLoControl::EndDrag() {
  if (!dragging) return;
  // Cleared before the message, so that a call back into here from the parent's handler finds no
  // drag to end.
  dragging = 0;
  if (Wnd* parent = GetParent())
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), reinterpret_cast<LPARAM>(this));
}

void LHiLoControl::OnLButtonUp(uint32_t, Point p) {
  if (!dragging) return;
  Drag(p.x);
  const int32_t part = dragging;
  dragging = 0;  // the capture's end must not end the drag a second time
  if (GetCapture() == this) ReleaseCapture();
  // Put back because EndDrag sends nothing when no part is held.
  dragging = part;
  EndDrag();
}

void LHiLoControl::OnCaptureChanged() {
  // Another window took the mouse: the drag ends where it stands.
  EndDrag();
}

bool LHiLoControl::OnSetCursorMsg(Wnd*, uint32_t, uint32_t) {
  Point p = GetCursorPos();
  ScreenToClient(p);
  const int32_t part = dragging ? dragging : HitTest(p);
  SetCursor(part == 0 ? LoadCursor(IDC_ARROW) : part == 3 ? CursorOr(kBarCursor, IDC_SIZEALL) : CursorOr(kHandleCursor, IDC_SIZEWE));
  return true;
}
