/*
 * Supplies a dialog base with a tool bar, a check box that draws itself, and helpers that resize
 * controls for another font. The dialog refreshes its tool bar on idle updates and answers tool
 * tip requests from the string table. The check box keeps its own state and reports clicks to its
 * parent as WM_COMMAND, like a system button. The helpers measure two fonts and scale a control's
 * rectangle by a ratio per axis.
 */
#include "ui/dialogs/panel_dlg.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/core/string_table.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/picture.h"
#include "platform/gdi/sys_colors.h"
#include "ui/dialogs/tool_ctrl.h"
#include "ui/dialogs/ui_dialogs_res.h"
#include "ui/gdi_resources.h"

using namespace plat;

CPanelDlg::CPanelDlg(uint32_t templateId, Wnd* parent) : Dialog(templateId, parent) {}
CPanelDlg::CPanelDlg(const DialogTemplate* tmpl, Wnd* parent) : Dialog(tmpl, parent) {}

CPanelDlg::~CPanelDlg() {
  // The tool bar's window goes before the dialog's own.
  if (toolBar.IsWindow()) toolBar.DestroyWindow();
  if (IsWindow()) DestroyWindow();
}

const MessageMap* CPanelDlg::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CPanelDlg::OnIdleUpdateCmdUI>(WM_IDLEUPDATECMDUI),
  };
  static constexpr MessageMap map{&Dialog::ThisMap, entries};
  return &map;
}

bool CPanelDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  initialised = 1;
  return true;
}

LRESULT CPanelDlg::OnIdleUpdateCmdUI(WPARAM, LPARAM) {
  if (toolBar.IsWindow()) UpdateToolCtrlCmdUI(toolBar, this);
  return 0;
}

bool CPanelDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (hdr && (hdr->code == TTN_NEEDTEXT || hdr->code == TTN_NEEDTEXTW)) return OnToolTipText(hdr, result);
  return Dialog::OnNotify(wParam, lParam, result);
}

// The string for a command holds a prompt, a newline and the tip: "Open a file\nOpen" yields
// "Open". A string without a newline gives an empty tip.
bool CPanelDlg::OnToolTipText(NMHDR* hdr, LRESULT* result) {
  auto* info = reinterpret_cast<NMTTDISPINFO*>(hdr);
  uintptr_t id = hdr->idFrom;
  // With TTF_IDISHWND, idFrom is the control's window instead of an id, so the id has to be asked
  // of that window.
  if ((info->uFlags & TTF_IDISHWND) && id != 0) id = reinterpret_cast<Wnd*>(id)->GetDlgCtrlID();
  std::string tip;
  if (id != 0 && id <= 0xFFFFFFFFu) {
    std::string full = LoadStringResource(static_cast<uint32_t>(id)).value_or(std::string());
    if (full.size() > 255) full.resize(255);
    // The part before the newline is the status bar's prompt.
    const size_t nl = full.find('\n');
    if (nl != std::string::npos) tip = full.substr(nl + 1);
  }
  // One byte of the fixed buffer is kept for the terminator; a longer tip is cut.
  const size_t n = std::min(tip.size(), sizeof info->szText - 1);
  std::memcpy(info->szText, tip.data(), n);
  info->szText[n] = '\0';
  info->lpszText = nullptr;
  if (result) *result = 0;
  // No SWP_NOZORDER here: the call raises the tip above other windows without moving, sizing or
  // activating it.
  if (auto* tip = static_cast<Wnd*>(hdr->hwndFrom); tip && tip->IsWindow())
    tip->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return true;
}

// ---- the check box ----

CMyCheckBox::~CMyCheckBox() {
  if (IsWindow()) DestroyWindow();
}

const MessageMap* CMyCheckBox::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CMyCheckBox::OnCreateMsg>(WM_CREATE),
      MapMessage<&CMyCheckBox::OnPaintMsg>(WM_PAINT),
      MapMessage<&CMyCheckBox::OnLButtonDown>(WM_LBUTTONDOWN),
      MapMessage<&CMyCheckBox::OnLButtonUp>(WM_LBUTTONUP),
      MapMessage<&CMyCheckBox::OnGetCheck>(BM_GETCHECK),
      MapMessage<&CMyCheckBox::OnSetCheck>(BM_SETCHECK),
      MapMessage<&CMyCheckBox::OnEraseBkgnd>(WM_ERASEBKGND),
  };
  static constexpr MessageMap map{&Wnd::ThisMap, entries};
  return &map;
}

int32_t CMyCheckBox::OnCreateMsg(CreateStruct*) {
  // The type must be read before BS_OWNERDRAW is added, because both share the type bits and the
  // automatic kind could not be recognised afterwards.
  autoCheck = (GetStyle() & BS_TYPEMASK) == BS_AUTOCHECKBOX ? 1 : 0;
  ModifyStyle(0, BS_OWNERDRAW);
  return 0;
}

void CMyCheckBox::DrawItem(DRAWITEMSTRUCT& dis) {
  DC& dc = *dis.hDC;
  const Rect& r = dis.rcItem;
  if (const Picture* cells = LoadResourcePicture(IDB_CHECK_CELLS, ImageKind::bitmap)) {
    // The picture is a grid of 13 pixel cells, with the column chosen by the check state and the
    // row by the disabled state. Drawing it shifted left and up under a 13 by 13 clip shows one
    // cell: checked and disabled shifts it by 13 both ways.
    const int32_t cx = (checked ? 1 : 0) * 13, cy = (dis.itemState & ODS_DISABLED) ? 13 : 0;
    const int32_t saved = dc.SaveDC();
    dc.IntersectClipRect(Rect{r.left, r.top, r.left + 13, r.top + 13});
    DrawPicture(dc, r.left - cx, r.top - cy, *cells);
    dc.RestoreDC(saved);
  }
  const Font* font = GetParent() ? GetParent()->GetFont() : nullptr;
  if (!font && GdiResources()) font = GdiResources()->Font(2);
  const Font* old = font ? dc.SelectFont(font) : nullptr;
  Rect text = r;
  text.left += 16;
  dc.SetBkMode(TRANSPARENT);
  dc.DrawText(GetWindowText(), &text, DT_LEFT | DT_TOP);
  if (old) dc.SelectFont(old);
}

// Fills in the structure an owner-drawn button would get and calls DrawItem directly, so the
// parent takes no part in the drawing.
void CMyCheckBox::OnPaintMsg() {
  PaintDC paint(this);
  DRAWITEMSTRUCT dis;
  dis.CtlType = ODT_BUTTON;
  dis.CtlID = GetDlgCtrlID();
  dis.itemState = IsWindowEnabled() ? 0u : ODS_DISABLED;
  dis.hwndItem = this;
  dis.hDC = &*paint;
  dis.rcItem = GetClientRect();
  // What the system's erase would have left under the owner's drawing.
  const Brush face = Brush::Solid(GetSysColor(COLOR_BTNFACE));
  paint->FillRect(dis.rcItem, &face);
  DrawItem(dis);
}

void CMyCheckBox::OnLButtonDown(uint32_t, Point) {
  pressed = 1;
  SetFocus();
  // With the mouse captured, a release outside the box still arrives here and can cancel the
  // click.
  SetCapture();
}

void CMyCheckBox::OnLButtonUp(uint32_t, Point p) {
  if (GetCapture() == this) ReleaseCapture();
  if (pressed && GetClientRect().Contains(p)) {
    // Toggled before the parent is told, so its handler sees the new state. Without autoCheck the
    // state changes only through BM_SETCHECK.
    if (autoCheck) checked = checked ? 0 : 1;
    if (Wnd* parent = GetParent())
      parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), reinterpret_cast<LPARAM>(this));
  }
  pressed = 0;
  // The parent's handler may have destroyed this window, so it is checked before repainting.
  if (IsWindow()) Invalidate(true);
}

LRESULT CMyCheckBox::OnSetCheck(WPARAM wParam, LPARAM) {
  checked = static_cast<int32_t>(wParam);
  Invalidate(true);
  return 0;
}

// ---- layout helpers ----

void GetDialogFontMetrics(Wnd* window, Size& fontMetrics, Size& windowMetrics, const Font* font) {
  // Both sizes start as 1 by 1, so after an early return their ratio is 1 and scaling by it
  // changes nothing.
  fontMetrics = windowMetrics = Size{1, 1};
  if (!window || !window->IsWindow()) return;
  if (!font && GdiResources()) font = GdiResources()->Font(2);
  if (!font) return;
  ClientDC dc(window);
  if (!dc.Get()) return;
  const Font* old = dc->GetFont();
  if (const Font* own = window->GetFont()) {
    dc->SelectFont(own);
    const TextMetrics tm = dc->GetTextMetrics();
    windowMetrics = Size{tm.aveCharWidth, tm.height};
  }
  dc->SelectFont(font);
  const TextMetrics tm = dc->GetTextMetrics();
  fontMetrics = Size{tm.aveCharWidth, tm.height};
  if (old) dc->SelectFont(old);
}

// Multiplies in 64 bits so the product cannot overflow, and drops the fraction: 10 * 8 / 6 gives
// 13. A zero denominator leaves that axis as it is.
void ScaleRect(Rect& r, Point num, int32_t xDen, int32_t yDen) {
  if (xDen != 0) {
    r.left = static_cast<int32_t>(int64_t{r.left} * num.x / xDen);
    r.right = static_cast<int32_t>(int64_t{r.right} * num.x / xDen);
  }
  if (yDen != 0) {
    r.top = static_cast<int32_t>(int64_t{r.top} * num.y / yDen);
    r.bottom = static_cast<int32_t>(int64_t{r.bottom} * num.y / yDen);
  }
}

void ScaleRectRoundUp(Rect& r, int32_t a, int32_t b, int32_t c, int32_t d) {
  auto up = [](int32_t v, int32_t den, int32_t mul) {
    return den == 0 ? v : static_cast<int32_t>((int64_t{v} + den - 1) * mul / den);
  };
  r.left = up(r.left, a, b);
  r.right = up(r.right, a, b);
  r.top = up(r.top, c, d);
  r.bottom = up(r.bottom, c, d);
}

void RescaleControl(Wnd* parent, Wnd* control, Point num, int32_t xDen, int32_t yDen, const Font* font) {
  if (!parent || !control || !control->IsWindow()) return;
  Rect r = control->GetWindowRect();
  // MoveWindow and SetWindowPos place a child in its parent's client coordinates, so the screen
  // rectangle is converted before it is scaled.
  parent->ScreenToClient(r);
  ScaleRect(r, num, xDen, yDen);
  // An icon keeps its size and is only moved; it shows no text and needs no font.
  const bool icon = control->NativeClass() == CtlClass::staticText && (control->GetStyle() & SS_TYPEMASK) == SS_ICON;
  if (icon) {
    control->SetWindowPos(nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    return;
  }
  control->MoveWindow(r, true);
  if (!font && GdiResources()) font = GdiResources()->Font(2);
  // The control keeps using this font without owning it, so the font must outlive the control.
  control->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
}
