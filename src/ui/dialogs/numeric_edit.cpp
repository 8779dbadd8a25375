/*
 * Implements an integer field whose edit box, spin, popup slider and value bar all change one
 * number. Every such change ends in CNumericEdit::SetValue, which clamps the number, refreshes the
 * parts and tells the parent with NEN_CHANGED. The edit box and the slider reach it by sending
 * NEM_SETPOS to the field, and a file-wide flag stops the echo when SetValue itself rewrites the
 * edit text. While the bar or the slider is dragged, fromUser holds the notifications back unless
 * NES_NOTIFYDRAG is set, and the end of the drag sends one with the final value.
 */
#include "ui/dialogs/numeric_edit.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/core/status_viewer.h"
#include "platform/gdi/picture.h"
#include "platform/gdi/sys_colors.h"
#include "platform/ui/cursor.h"
#include "ui/dialogs/ui_dialogs_res.h"

using namespace plat;

// These are filled by dynamic initialisation, so a static initialiser in another source file may
// still read 0 here.
const uint32_t NEM_GETPOS = RegisterWindowMessage(kNemGetPosName);
const uint32_t NEM_SETPOS = RegisterWindowMessage(kNemSetPosName);
const uint32_t NEM_GETRANGE = RegisterWindowMessage(kNemGetRangeName);
const uint32_t NEM_SETRANGE = RegisterWindowMessage(kNemSetRangeName);
const uint32_t NEM_GETREADONLY = RegisterWindowMessage(kNemGetReadOnlyName);
const uint32_t NEM_SETREADONLY = RegisterWindowMessage(kNemSetReadOnlyName);
const uint32_t NEN_CHANGED = RegisterWindowMessage(kNenChangedName);
const uint32_t NEM_POPUPSTATECHANGE = RegisterWindowMessage(kNemPopupStateChangeName);
const uint32_t NEM_SHOWPOPUP = RegisterWindowMessage(kNemShowPopupName);

namespace {

constexpr uint32_t kButtonId = 1, kEditId = 2, kSpinId = 3;
constexpr int32_t kPopupWidth = 200, kThumbWidth = 6;

// A range of one value still has a width to divide by.
double Span(int32_t minimum, int32_t maximum) {
  // Subtracted as double, because the width of a range such as INT32_MIN to INT32_MAX does not fit
  // an int32_t.
  const double span = static_cast<double>(maximum) - minimum;
  return span > 0 ? span : 1;
}

// Unlike std::clamp this accepts a reversed range and then yields the minimum: with 10 to 5, the
// value 7 exceeds 5 and becomes max(5, 10) = 10.
int32_t Clamp(int32_t v, int32_t minimum, int32_t maximum) { return v > maximum ? std::max(maximum, minimum) : std::max(v, minimum); }

// Turns a pixel offset back into a value, the inverse of (value - minimum) * scale. At 1.5 pixels
// per unit from 0, offset 100 gives 66.67 and so 66. The clamp happens in double because casting
// an out of range double to int32_t is undefined.
int32_t FromPixels(double x, double scale, int32_t minimum) {
  const double v = std::trunc(x / scale) + minimum;
  return static_cast<int32_t>(std::clamp(v, double{INT32_MIN}, double{INT32_MAX}));
}

// Empty rectangles are skipped, so callers may pass the zero-width part that a value at either end
// of the range produces.
void FillPart(DC& dc, Rect r, int32_t colour) {
  if (r.right > r.left && r.bottom > r.top) dc.FillRect(r, GetSysColorBrush(colour));
}

// Set while SetValue writes to the parts. Changing the edit text raises EN_CHANGE, which comes
// back as NEM_SETPOS, and SetValue returns at once when it finds this flag.
bool gSettingValue = false;

}  // namespace

// ---------------------------------------------------------------------------------------------
// The edit box.

CMyEdit::CMyEdit() : red_(Brush::Solid(kOutOfRangeColor)) {}

const MessageMap* CMyEdit::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CMyEdit::OnReflectedCommand>(WM_REFLECT_BASE + WM_COMMAND),
      MapMessage<&CMyEdit::OnCtlColor>(WM_REFLECT_BASE + WM_CTLCOLOR),
  };
  static constexpr MessageMap map{&Edit::ThisMap, entries};
  return &map;
}

// Returning true swallows the key, false lets it go on to the edit box. Up and Down are handed to
// the field, whose OnKeyDown steps the value. With Ctrl or Alt held nothing is filtered, so
// shortcuts such as Ctrl+C still work.
bool CMyEdit::PreTranslateMessage(Msg& msg) {
  if (msg.hwnd != this || msg.message != WM_KEYDOWN) return Edit::PreTranslateMessage(msg);
  const auto key = static_cast<uint32_t>(msg.wParam);
  if (key == VK_UP || key == VK_DOWN) {
    if (Wnd* field = GetParent()) field->SendMessage(WM_KEYDOWN, msg.wParam, msg.lParam);
    return true;
  }
  // Keys that type a character other than a digit or '-' are refused.
  if ((GetKeyState(VK_CONTROL) & 0x8000) || (GetKeyState(VK_MENU) & 0x8000)) return false;
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  const bool digit = (key >= '0' && key <= '9' && !shift) || (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9);
  const bool minus = (key == VK_OEM_MINUS && !shift) || key == VK_SUBTRACT;
  // Only keys that would type something can be refused; Backspace, Delete and the left and right
  // arrows fall outside these ranges and pass. Shift+5 falls inside them but is no digit because
  // of the Shift, so it beeps.
  const bool types = key == VK_SPACE || (key >= '0' && key <= 'Z') || (key >= VK_NUMPAD0 && key <= VK_DIVIDE) ||
                     (key >= 0xBA && key <= 0xC0) || (key >= 0xDB && key <= 0xDF) || key == 0xE2;
  if (!types || digit || minus) return false;
  if (StatusDisplay* display = GetStatusDisplay()) display->Beep();
  return true;
}

LRESULT CMyEdit::OnReflectedCommand(WPARAM wParam, LPARAM) {
  if (HIWORD(wParam) != EN_CHANGE) return 0;
  Wnd* field = GetParent();
  if (!field) return 0;
  // An empty text or a lone '-' reads as 0.
  const int32_t typed = std::atoi(GetWindowText().c_str());
  int32_t minimum = 0, maximum = 0;
  // The field fills the two locals before SendMessage returns, so passing their addresses is
  // sound.
  field->SendMessage(NEM_GETRANGE, reinterpret_cast<WPARAM>(&minimum), reinterpret_cast<LPARAM>(&maximum));
  const int32_t out = typed < minimum || typed > maximum ? 1 : 0;
  // Repainted only when the state flips, since the background colour depends on nothing else here.
  if (out != outOfRange) {
    outOfRange = out;
    Invalidate();
  }
  // The number is sent unclamped: the field clamps its own value but leaves the typed digits in
  // the box.
  field->SendMessage(NEM_SETPOS, 0, static_cast<LPARAM>(typed));
  return 0;
}

LRESULT CMyEdit::OnCtlColor(WPARAM wParam, LPARAM) {
  // Zero leaves the colours to the default handling. Otherwise the result is the address of the
  // background brush, so the brush has to be a member that outlives the call.
  if (!outOfRange) return 0;
  if (auto* dc = reinterpret_cast<DC*>(wParam)) dc->SetBkMode(TRANSPARENT);
  return reinterpret_cast<LRESULT>(&red_);
}

// ---------------------------------------------------------------------------------------------
// The popup button.

const MessageMap* CMyButton::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CMyButton::OnReflectedCommand>(WM_REFLECT_BASE + WM_COMMAND),
      MapMessage<&CMyButton::OnSetStyle>(BM_SETSTYLE),
  };
  static constexpr MessageMap map{&Button::ThisMap, entries};
  return &map;
}

LRESULT CMyButton::OnReflectedCommand(WPARAM wParam, LPARAM) {
  if (HIWORD(wParam) == BN_CLICKED) {
    // Pushed before the slider opens: the field lets it go when the slider closes, however
    // soon that is.
    SetState(true);
    if (Wnd* field = GetParent()) field->SendMessage(NEM_SHOWPOPUP);
  }
  return 0;
}

LRESULT CMyButton::OnSetStyle(WPARAM wParam, LPARAM lParam) {
  // Dialogs mark the default button by sending BM_SETSTYLE. The default bit is masked out and the
  // rest of the request is passed on.
  return Button::DefWindowProc(BM_SETSTYLE, wParam & ~WPARAM{BS_DEFPUSHBUTTON}, lParam);
}

// ---------------------------------------------------------------------------------------------
// The popup slider.

const MessageMap* CMyTrackPopup::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CMyTrackPopup::OnPaint>(WM_PAINT),
      MapMessage<&CMyTrackPopup::OnSize>(WM_SIZE),
      MapMessage<&CMyTrackPopup::OnMouseMove>(WM_MOUSEMOVE),
      MapMessage<&CMyTrackPopup::OnLButtonUp>(WM_LBUTTONUP),
      MapMessage<&CMyTrackPopup::OnCaptureChanged>(WM_CAPTURECHANGED),
  };
  static constexpr MessageMap map{&Wnd::ThisMap, entries};
  return &map;
}

// The range and value are copied before the window is created, because OnSize derives scale from
// the range and the shift below needs that scale. On false no slider is running and the caller
// still has to delete the object; after success it deletes itself with its window.
bool CMyTrackPopup::Open(CNumericEdit& field, Point at) {
  owner = &field;
  minValue = field.minValue;
  maxValue = field.maxValue;
  value = field.value;
  SetClassCursor(LoadCursor(IDC_SIZEWE));
  const Rect r{at.x, at.y, at.x + kPopupWidth, at.y + GetSystemMetrics(SM_CYHSCROLL)};
  if (!CreateEx(0, "", WS_POPUP | WS_DLGFRAME, r, &field)) return false;
  // The current value lies under the pointer.
  const int32_t shift = GetSystemMetrics(SM_CXDLGFRAME) + static_cast<int32_t>(std::lround((value - minValue) * scale));
  const Rect placed = GetWindowRect();
  SetWindowPos(nullptr, placed.left - shift, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(SW_SHOWNOACTIVATE);
  // Sent before the capture is taken, so the field already counts as being dragged when the first
  // mouse move arrives.
  field.SendMessage(NEM_POPUPSTATECHANGE, 0);
  SetCapture();
  return true;
}

void CMyTrackPopup::OnSize(uint32_t, int32_t cx, int32_t) {
  // Pixels per unit, leaving room for the thumb at the maximum. A client width of 194 and a range
  // of 0 to 100 give (194 - 6) / 100 = 1.88, so the value 50 lies at pixel 94.
  scale = std::max(cx - kThumbWidth, 1) / Span(minValue, maxValue);
}

void CMyTrackPopup::OnPaint() {
  PaintDC dc(this);
  const Rect client = GetClientRect();
  const int32_t w = static_cast<int32_t>(std::trunc((value - minValue) * scale));
  FillPart(*dc, {client.left, client.top, client.left + w, client.bottom}, COLOR_ACTIVECAPTION);
  FillPart(*dc, {client.left + w, client.top, client.right, client.bottom}, COLOR_BTNFACE);
  // The thumb is painted over the start of the remaining part, then framed and given light top and
  // left edges for a raised look.
  const Rect thumb{client.left + w, client.top, client.left + w + kThumbWidth, client.bottom};
  FillPart(*dc, thumb, COLOR_BTNFACE);
  dc->FrameRect(thumb, GetSysColorBrush(COLOR_BTNSHADOW));
  FillPart(*dc, {thumb.left, thumb.top, thumb.right - 1, thumb.top + 1}, COLOR_BTNHIGHLIGHT);
  FillPart(*dc, {thumb.left, thumb.top, thumb.left + 1, thumb.bottom - 1}, COLOR_BTNHIGHLIGHT);
}

void CMyTrackPopup::OnMouseMove(uint32_t, Point p) {
  // Moves that still arrive once closing has begun must not change the value any more.
  if (closing_ || !owner) return;
  // The pointer may be far outside, as the mouse is captured; the offset is held between the
  // thumb's two end positions. At 1.88 pixels per unit from 0, offset 100 gives the value 53.
  const int32_t x = std::clamp(p.x, 0, std::max(GetClientRect().Width() - kThumbWidth, 0));
  value = Clamp(FromPixels(x, scale, minValue), minValue, maxValue);
  Invalidate();
  owner->SendMessage(NEM_SETPOS, 0, value);
}

void CMyTrackPopup::OnLButtonUp(uint32_t, Point) { Close(); }

LRESULT CMyTrackPopup::OnCaptureChanged(WPARAM, LPARAM) {
  // Another window took the mouse: the drag is over all the same.
  Close();
  return 0;
}

void CMyTrackPopup::Close() {
  if (closing_) return;
  // Set first, because ReleaseCapture raises WM_CAPTURECHANGED, whose handler calls Close again.
  closing_ = true;
  if (GetCapture() == this) ReleaseCapture();
  // The field is told before DestroyWindow, which leads to PostNcDestroy deleting this object. No
  // member may be touched after that call.
  if (owner && owner->IsWindow()) owner->SendMessage(NEM_POPUPSTATECHANGE, 1);
  DestroyWindow();
}

// ---------------------------------------------------------------------------------------------
// The field.

CNumericEdit::CNumericEdit() = default;

CNumericEdit::~CNumericEdit() {
  // The button, spin and edit box are members and are destroyed after this body, so the window
  // goes while they still exist.
  if (IsWindow()) DestroyWindow();
}

const MessageMap* CNumericEdit::ThisMap() {
  // The numbers of the registered messages are known only at run time, so they have entries of
  // their own kind beside the constant ones.
  static constexpr MsgEntry entries[] = {
      MapMessage<&CNumericEdit::OnCreate>(WM_CREATE),
      MapMessage<&CNumericEdit::OnSize>(WM_SIZE),
      MapMessage<&CNumericEdit::OnPaint>(WM_PAINT),
      MapMessage<&CNumericEdit::OnSetFocus>(WM_SETFOCUS),
      MapMessage<&CNumericEdit::OnKeyDown>(WM_KEYDOWN),
      MapMessage<&CNumericEdit::OnVScroll>(WM_VSCROLL),
      MapMessage<&CNumericEdit::OnLButtonDown>(WM_LBUTTONDOWN),
      MapMessage<&CNumericEdit::OnMouseMove>(WM_MOUSEMOVE),
      MapMessage<&CNumericEdit::OnLButtonUp>(WM_LBUTTONUP),
      MapMessage<&CNumericEdit::OnCaptureChanged>(WM_CAPTURECHANGED),
      MapRegisteredMessage<&CNumericEdit::OnGetPos>(NEM_GETPOS),
      MapRegisteredMessage<&CNumericEdit::OnSetPos>(NEM_SETPOS),
      MapRegisteredMessage<&CNumericEdit::OnGetRange>(NEM_GETRANGE),
      MapRegisteredMessage<&CNumericEdit::OnSetRange>(NEM_SETRANGE),
      MapRegisteredMessage<&CNumericEdit::OnGetReadOnly>(NEM_GETREADONLY),
      MapRegisteredMessage<&CNumericEdit::OnSetReadOnly>(NEM_SETREADONLY),
      MapRegisteredMessage<&CNumericEdit::OnPopupStateChange>(NEM_POPUPSTATECHANGE),
      MapRegisteredMessage<&CNumericEdit::OnShowPopup>(NEM_SHOWPOPUP),
  };
  static constexpr MessageMap map{&Wnd::ThisMap, entries};
  return &map;
}

// The parts start with empty rectangles and get their places from Layout on WM_SIZE. The spin
// receives the stored range, so a SetRange made before the window existed takes effect here.
int32_t CNumericEdit::OnCreate(CreateStruct*) {
  const Rect none{0, 0, 0, 0};
  popupButton.Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, none, this, kButtonId);
  popupButton.SetIcon(LoadResourcePicture(IDB_NUMERIC_POPUP, ImageKind::bitmap));
  edit.Create(WS_CHILD | WS_VISIBLE, none, this, kEditId);
  if (Wnd* parent = GetParent()) edit.SetFont(parent->GetFont());
  edit.SetWindowText("0");
  spin.Create(WS_CHILD | WS_VISIBLE | UDS_ARROWKEYS, none, this, kSpinId);
  spin.SetRange32(minValue, maxValue);
  return 0;
}

void CNumericEdit::OnSize(uint32_t, int32_t, int32_t) { Layout(); }

void CNumericEdit::ModifyFieldStyle(uint32_t remove, uint32_t add) {
  ModifyStyle(remove, add);
  Layout();
  Invalidate();
}

// Hands out the width from the right: button, then spin, then the edit box with what is left. For
// a client width of 100 and a scroll bar width of 17, w starts at 99, the button goes to 82, the
// spin to 65, and the edit box gets 62 from x = 3. The bar spans those 65 pixels, 0.65 per unit
// for a range of 0 to 100.
void CNumericEdit::Layout() {
  if (!IsWindow()) return;
  const Rect client = GetClientRect();
  const int32_t cx = client.Width(), cy = client.Height();
  const int32_t a = GetSystemMetrics(SM_CXVSCROLL);
  int32_t w = cx - 1;
  const uint32_t style = GetStyle();
  auto place = [&](Wnd& part, bool shown) {
    if (!part.IsWindow()) return;
    if (shown) {
      part.MoveWindow(w - a, 1, a, cy - 2);
      w -= a;
    } else {
      // A part that is switched off stays created but shrinks to nothing, so its style bit can
      // bring it back later.
      part.MoveWindow(0, 0, 0, 0);
    }
  };
  place(popupButton, style & NES_POPUP);
  place(spin, style & NES_SPIN);
  if (edit.IsWindow()) edit.MoveWindow(3, 3, w - 3, ((style & NES_BAR) ? cy - 4 : cy) - 5);
  bar = {0, cy - 3, w, cy};
  barScale = w / Span(minValue, maxValue);
}

void CNumericEdit::OnPaint() {
  PaintDC dc(this);
  const Rect client = GetClientRect();
  FillPart(*dc, client, COLOR_WINDOW);
  dc->FrameRect(client, GetSysColorBrush(COLOR_BTNSHADOW));
  if (!(GetStyle() & NES_BAR)) return;
  dc->MoveTo(bar.left, bar.top - 1);
  dc->LineTo(bar.right + 1, bar.top - 1);
  // With 0.65 pixels per unit and a minimum of 0, the value 50 fills 32 pixels.
  const int32_t filled = static_cast<int32_t>(std::trunc((value - minValue) * barScale));
  FillPart(*dc, {bar.left, bar.top, bar.left + filled, bar.bottom}, COLOR_ACTIVECAPTION);
  // Starts one pixel further on, so a thin column between the two parts keeps the background drawn
  // before.
  FillPart(*dc, {bar.left + filled + 1, bar.top, bar.right, bar.bottom}, COLOR_BTNFACE);
}

void CNumericEdit::ShowValueInEdit(int32_t shown) {
  if (!edit.IsWindow()) return;
  const std::string text = std::to_string(shown);
  edit.SetWindowText(text);
  // Setting the text puts the caret at the start. As the text is rewritten while the user types,
  // the caret has to go back to the end or the next digit would land in front.
  edit.SetSel(static_cast<int32_t>(text.size()), static_cast<int32_t>(text.size()));
}

void CNumericEdit::SetValue(int32_t v) {
  // The test compares v before clamping. With a value of 100 in a range of 0 to 100, v = 150
  // passes it: the value stays 100, the box shows 150 and the owner is told again.
  if (gSettingValue || v == value) return;
  gSettingValue = true;
  value = Clamp(v, minValue, maxValue);
  // The edit box keeps what was typed, even out of range.
  ShowValueInEdit(v);
  if (spin.IsWindow()) spin.SetPos32(static_cast<int16_t>(value));
  if (IsWindow()) InvalidateRect(&bar, false);
  // Cleared before the owner is told, so its NEN_CHANGED handler may call SetValue in turn.
  gSettingValue = false;
  if (!fromUser || (GetStyle() & NES_NOTIFYDRAG)) NotifyOwner();
}

void CNumericEdit::NotifyOwner() {
  if (Wnd* owner = GetParent()) owner->SendMessage(NEN_CHANGED, 0, value);
}

void CNumericEdit::SetRange(int32_t minimum, int32_t maximum) {
  if (minimum == minValue && maximum == maxValue) return;
  minValue = minimum;
  maxValue = maximum;
  if (spin.IsWindow()) spin.SetRange32(minValue, maxValue);
  // The new limits must be stored by now, both for the clamp and for the edit box, which asks for
  // them when its text changes. The text then equals the value, so SetValue returns early and the
  // owner gets no NEN_CHANGED.
  value = Clamp(value, minValue, maxValue);
  ShowValueInEdit(value);
  barScale = bar.Width() / Span(minValue, maxValue);
  if (IsWindow()) InvalidateRect(&bar, true);
}

void CNumericEdit::GetRange(int32_t* minimum, int32_t* maximum) const {
  if (minimum) *minimum = minValue;
  if (maximum) *maximum = maxValue;
}

// The edit box's own style is the only record of this state, hence false before the window is
// created.
bool CNumericEdit::GetReadOnly() const { return edit.IsWindow() && (edit.GetStyle() & ES_READONLY) != 0; }

void CNumericEdit::OnSetFocus(Wnd*) {
  if (edit.IsWindow()) edit.SetFocus();
}

void CNumericEdit::OnKeyDown(uint32_t key, uint32_t, uint32_t) {
  // Steps start from the clamped value, not from the text: with 150 typed in a range of 0 to 100,
  // Down gives 99 and Up does nothing. The comparison also keeps value + 1 from overflowing.
  if (key == VK_UP && value < maxValue) SetValue(value + 1);
  else if (key == VK_DOWN && value > minValue) SetValue(value - 1);
}

void CNumericEdit::OnVScroll(uint32_t, uint32_t, Wnd* from) {
  if (from == &spin) SetValue(spin.GetPos32());
}

void CNumericEdit::SetFromBar(int32_t x) { SetValue(FromPixels(x, barScale, minValue)); }

void CNumericEdit::OnLButtonDown(uint32_t, Point p) {
  if (!(GetStyle() & NES_BAR) || !bar.Contains(p)) return;
  barTracking = 1;
  // Set before the first SetFromBar, so the click itself is already treated as part of the drag.
  fromUser = 1;
  SetCapture();
  SetFromBar(p.x - bar.left);
}

void CNumericEdit::OnMouseMove(uint32_t, Point p) {
  // The bar begins at x = 0, so p.x is the offset within it. Dragging past either end holds the
  // value at that end.
  if (barTracking) SetFromBar(std::clamp(p.x, 0, std::max(bar.Width(), 0)));
}

void CNumericEdit::OnLButtonUp(uint32_t, Point) {
  if (barTracking) EndBarDrag();
}

LRESULT CNumericEdit::OnCaptureChanged(WPARAM, LPARAM) {
  if (barTracking) EndBarDrag();
  return 0;
}

void CNumericEdit::EndBarDrag() {
  // Cleared before ReleaseCapture, because the WM_CAPTURECHANGED it raises would otherwise end the
  // drag and notify the owner a second time.
  barTracking = 0;
  fromUser = 0;
  if (GetCapture() == this) ReleaseCapture();
  NotifyOwner();
}

LRESULT CNumericEdit::OnGetPos(WPARAM, LPARAM) { return value; }

LRESULT CNumericEdit::OnSetPos(WPARAM, LPARAM lParam) {
  SetValue(static_cast<int32_t>(lParam));
  return 0;
}

LRESULT CNumericEdit::OnGetRange(WPARAM wParam, LPARAM lParam) {
  GetRange(reinterpret_cast<int32_t*>(wParam), reinterpret_cast<int32_t*>(lParam));
  return 0;
}

LRESULT CNumericEdit::OnSetRange(WPARAM wParam, LPARAM lParam) {
  SetRange(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
  return 0;
}

LRESULT CNumericEdit::OnGetReadOnly(WPARAM, LPARAM) { return GetReadOnly() ? 1 : 0; }

LRESULT CNumericEdit::OnSetReadOnly(WPARAM wParam, LPARAM) {
  if (edit.IsWindow()) edit.SetReadOnly(wParam != 0);
  return 0;
}

// Opening marks the value as being dragged. Closing lifts that mark, releases the button, reports
// the final value and returns the focus to the edit box.
LRESULT CNumericEdit::OnPopupStateChange(WPARAM wParam, LPARAM) {
  fromUser = wParam == 0 ? 1 : 0;
  if (wParam != 0) {
    if (popupButton.IsWindow()) popupButton.SetState(false);
    NotifyOwner();
    if (edit.IsWindow()) edit.SetFocus();
  }
  return 0;
}

LRESULT CNumericEdit::OnShowPopup(WPARAM, LPARAM) {
  // Without a button window the slider opens below the field itself.
  Rect button = popupButton.IsWindow() ? popupButton.GetWindowRect() : GetWindowRect();
  auto* popup = new CMyTrackPopup;
  if (!popup->Open(*this, {GetCursorPos().x, button.bottom + 4})) {
    // No slider will report its closing, so the button is let go here.
    delete popup;
    if (popupButton.IsWindow()) popupButton.SetState(false);
  }
  return 0;
}

// Saving reads the clamped value, which can differ from an out of range number shown in the box.
// Loading goes through SetValue and can therefore send NEN_CHANGED to the dialog.
void DDX_NumericEdit(DataExchange* dx, uint32_t id, int32_t& value) {
  Wnd* field = dx->PrepareCtrl(id);
  if (!field) return;
  if (dx->saveAndValidate) value = static_cast<int32_t>(field->SendMessage(NEM_GETPOS));
  else field->SendMessage(NEM_SETPOS, 1, value);
}
