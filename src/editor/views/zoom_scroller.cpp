/*
 * Frames a zoomable image view with four bars that hold the rulers, colour strip, zoom menu and
 * scroll bars, and owns the zoom factor for all of them. A factor k above 0 magnifies k times and
 * -k shrinks to 1/k. Menu entries, zoom buttons and window fits end in SetZoom or SetZoomAt, which
 * clamp the factor and call ApplyZoom when it changes; that updates the menu, the view's extent
 * and scroll position, and the rulers. The bars post commands and scrolling to the view. Layout
 * places the bars, then the view, then refits the image if asked.
 */
#include "editor/views/zoom_scroller.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "editor/editor_res.h"
#include "editor/views/color_strip.h"
#include "editor/views/view_tool.h"
#include "editor/views/zoom_view.h"
#include "pixmap/core/pix_map.h"
#include "platform/gdi/picture.h"
#include "platform/gdi/sys_colors.h"
#include "platform/ui/controls.h"
#include "ui/draw_dc.h"
#include "ui/gdi_resources.h"
#include "ui/small_digits.h"

using namespace plat;

// Shrinking factors become whole percentages, cut off: -3 gives 100 / 3 = 33%. 0 is read as 1.
std::string ZoomLabel(int32_t z) {
  if (z == 1 || z == 0) return "100%";
  if (z > 1) return std::to_string(z) + "x";
  return std::to_string(-100 / z) + "%";
}

// The division rounds up, so k * n stays below the limit unless k was raised to 1. With a limit of
// 1000 and n = 300, 1299 / 300 - 1 = 3, and 3 * 300 = 900.
int32_t MaxZoomForSize(int32_t n) {
  if (n < 1) return 1;
  // The smallest k >= 1 with (k + 1) n >= the limit.
  const int64_t k = (int64_t{kZoomedSizeLimit} + n - 1) / n - 1;
  return static_cast<int32_t>(std::clamp<int64_t>(k, 1, INT32_MAX));
}

// ---- bars ----

const MessageMap* CViewBar::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CViewBar::OnHScrollMsg>(WM_HSCROLL),
      MapMessage<&CViewBar::OnVScrollMsg>(WM_VSCROLL),
  };
  static constexpr MessageMap map{&Dialog::ThisMap, entries};
  return &map;
}

// Forwards decides what passes. Only the command id is posted, without notification code or
// control, so the view cannot tell a click from a double click.
bool CViewBar::OnCommand(WPARAM wParam, LPARAM lParam) {
  const uint32_t id = LOWORD(wParam);
  const uint32_t code = HIWORD(wParam);
  if (!view || !Forwards(id, code, lParam)) return Dialog::OnCommand(wParam, lParam);
  // Posted: the view handles it after the control's own handler has returned.
  view->PostMessage(WM_COMMAND, id, 0);
  return true;
}

void CViewBar::OnHScrollMsg(uint32_t code, uint32_t pos, ScrollBar* bar) {
  if (view) view->PostMessage(WM_HSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(bar));
}

void CViewBar::OnVScrollMsg(uint32_t code, uint32_t pos, ScrollBar* bar) {
  if (view) view->PostMessage(WM_VSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(bar));
}

// ---- top bar ----

namespace {
constexpr uintptr_t kLayoutTimer = 1;
}  // namespace

CDlgViewTop::CDlgViewTop() : CViewBar(346) {}

CDlgViewTop::~CDlgViewTop() = default;

const MessageMap* CDlgViewTop::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CDlgViewTop::OnSizeMsg>(WM_SIZE),
      MapMessage<&CDlgViewTop::OnTimerMsg>(WM_TIMER),
      MapMessage<&CDlgViewTop::OnPaintMsg>(WM_PAINT),
      MapMessage<&CDlgViewTop::OnDestroyMsg>(WM_DESTROY),
  };
  static constexpr MessageMap map{&CViewBar::ThisMap, entries};
  return &map;
}

bool CDlgViewTop::OnInitDialog() {
  ruler_ = std::make_unique<CRuler>(true, dynamic_cast<CZoomScroller*>(GetParent()));
  ruler_->SubclassDlgItem(IDC_VIEW_HRULER, this);
  strip_ = std::make_unique<CColorWnd>();
  strip_->Create("", WS_CHILD | WS_VISIBLE, Rect{0, 0, kRulerSize, kRulerSize}, this, kColorStripId);
  const bool r = Dialog::OnInitDialog();
  // A size message can arrive before the ruler and strip exist, and Layout then passes over them.
  // The stored width is applied again once they do.
  if (size_.cx >= 0) Layout(size_.cx);
  return r;
}

bool CDlgViewTop::Forwards(uint32_t id, uint32_t, LPARAM lParam) const {
  // WM_COMMAND from a control carries its window in lParam; zero leaves menu commands and those
  // sent by code.
  return lParam == 0 && (id == ID_COLOR_PICKED || (id >= ID_PALETTE_FIRST && id <= ID_PALETTE_LAST));
}

void CDlgViewTop::SetRulers(bool show, int32_t) {
  if (show == rulersShown_) return;
  rulersShown_ = show;
  // The new height comes with the next size message; the timer lays out should none come.
  if (IsWindow() && !layoutPending_) {
    // The flag keeps a second timer from being started; Layout clears both, whichever message
    // brings it.
    layoutPending_ = true;
    SetTimer(kLayoutTimer, 10);
  }
}

// The strip spans the first row. The ruler lies in the second, indented by kRulerSize, the width
// of the left ruler. A hidden ruler is also shrunk to nothing, and OnToggleRulers takes an empty
// ruler as not shown.
void CDlgViewTop::Layout(int32_t width) {
  ++layouts;
  if (layoutPending_) {
    KillTimer(kLayoutTimer);
    layoutPending_ = false;
  }
  if (strip_ && strip_->IsWindow()) strip_->MoveWindow(Rect{0, 0, width, kRulerSize});
  if (ruler_ && ruler_->IsWindow()) {
    ruler_->MoveWindow(rulersShown_ ? Rect{kRulerSize, kRulerSize, width, 2 * kRulerSize} : Rect{});
    ruler_->ShowWindow(rulersShown_ ? SW_SHOW : SW_HIDE);
  }
}

void CDlgViewTop::OnSizeMsg(uint32_t, int32_t cx, int32_t cy) {
  if (size_ == Size{cx, cy}) return;
  size_ = {cx, cy};
  Layout(cx);
}

void CDlgViewTop::OnTimerMsg(uintptr_t id) {
  if (id != kLayoutTimer || !layoutPending_) return;
  Layout(size_.cx);
}

void CDlgViewTop::OnPaintMsg() {
  // Constructed before the test because it validates the window; returning without it would bring
  // WM_PAINT back at once.
  PaintDC paint(this);
  if (!rulersShown_) return;
  paint->SelectPen(GetStockPen(BLACK_PEN));
  paint->MoveTo(kRulerSize - 1, kRulerSize);
  paint->LineTo(kRulerSize - 1, 2 * kRulerSize - 1);
  // LineTo leaves out its end point, so the line must aim at -1 to paint column 0.
  paint->LineTo(-1, 2 * kRulerSize - 1);
}

void CDlgViewTop::OnDestroyMsg() {
  if (layoutPending_) KillTimer(kLayoutTimer);
  layoutPending_ = false;
}

bool CDlgViewLeft::OnInitDialog() {
  ruler_ = std::make_unique<CRuler>(false, dynamic_cast<CZoomScroller*>(GetParent()));
  ruler_->SubclassDlgItem(IDC_VIEW_VRULER, this);
  return Dialog::OnInitDialog();
}

// Laid out at once, unlike the top bar, because the height comes with the call.
void CDlgViewLeft::SetRulers(bool show, int32_t height) {
  rulersShown_ = show;
  if (ruler_ && ruler_->IsWindow()) {
    ruler_->MoveWindow(show ? Rect{0, 0, CDlgViewTop::kRulerSize, height} : Rect{});
    ruler_->ShowWindow(show ? SW_SHOW : SW_HIDE);
  }
}

bool CDlgViewBottom::Forwards(uint32_t id, uint32_t code, LPARAM lParam) const {
  // A double click on a zoom button arrives as a second notification and zooms again.
  if (id == IDC_VIEW_ZOOM_IN || id == IDC_VIEW_ZOOM_OUT) return code == BN_CLICKED || code == BN_DOUBLECLICKED;
  // The second press of a double click is not forwarded for the lock.
  if (id == IDC_VIEW_KEYBOARD_LOCK) return code == BN_CLICKED;
  return lParam == 0 && id >= ID_ZOOM_FIT && id <= ID_ZOOM_LAST;
}

bool CDlgViewBottom::OnInitDialog() {
  zoom_ = std::make_unique<CBevelButton>();
  zoom_->SubclassDlgItem(IDC_VIEW_ZOOM_MENU, this);
  // This entry must stay item 0: a current item of 0 means fit mode, and BuildZoomMenu removes
  // everything after it before listing the factors.
  zoom_->GetPopupMenu().AppendItem(ID_ZOOM_FIT, LoadStringResource(IDS_ZOOM_FIT).value_or("Fit to window"));
  if (CGdiResources* gdi = GdiResources())
    if (const Font* f = gdi->Font(4)) zoom_->SetFont(f);
  const bool r = Dialog::OnInitDialog();
  tips_ = std::make_unique<ToolTipCtrl>();
  // A tooltip window that cannot be created is dropped, and the buttons below go without tips.
  if (!tips_->Create(this)) tips_.reset();
  const struct {
    uint32_t id, picture;
    const char* tip;
  } buttons[] = {{IDC_VIEW_ZOOM_IN, IDI_VIEW_ZOOM_IN, "Zoom in"},
                 {IDC_VIEW_ZOOM_OUT, IDI_VIEW_ZOOM_OUT, "Zoom out"},
                 {IDC_VIEW_KEYBOARD_LOCK, IDB_KEYBOARD_LOCKED, "Lock keyboard"}};
  for (const auto& b : buttons)
    if (auto* button = dynamic_cast<Button*>(GetDlgItem(b.id))) {
      button->SetWindowText("");
      button->SetIcon(LoadResourcePicture(b.picture, ImageKind::icon));
      if (tips_) tips_->AddTool(button, b.tip);
    }
  return r;
}

void CDlgViewBottom::HideLockButton() {
  Wnd* lock = GetDlgItem(IDC_VIEW_KEYBOARD_LOCK);
  if (!lock || lockHidden_) return;
  lockHidden_ = true;
  const Rect c = GetClientRect();
  Layout(c.Width(), c.Height());
}

ScrollBar* CDlgViewBottom::HorizontalScrollBar() const { return dynamic_cast<ScrollBar*>(GetDlgItem(IDC_VIEW_HSCROLL)); }

Button* CDlgViewBottom::KeyboardLockButton() const { return dynamic_cast<Button*>(GetDlgItem(IDC_VIEW_KEYBOARD_LOCK)); }

void CDlgViewBottom::Layout(int32_t width, int32_t height) {
  // Zoom menu, zoom out, zoom in and the lock on the left; the scroll bar takes the rest.
  int32_t x = 0;
  // x moves on even when a control is missing, so the others keep their places. For width 400,
  // height 17 and a 17-pixel vertical scroll bar, the horizontal one runs from 56 + 3 * 17 = 107
  // to 400 - 17 = 383, or from 90 when the lock is hidden.
  auto place = [&](uint32_t id, int32_t w) {
    if (Wnd* c = GetDlgItem(id)) c->MoveWindow(Rect{x, 0, x + w, height});
    x += w;
  };
  place(IDC_VIEW_ZOOM_MENU, 56);
  place(IDC_VIEW_ZOOM_OUT, height);
  place(IDC_VIEW_ZOOM_IN, height);
  // A hidden lock gives its place to the scroll bar.
  place(IDC_VIEW_KEYBOARD_LOCK, lockHidden_ ? 0 : height);
  // The scroll bar leaves the corner under the vertical one free.
  const int32_t right = std::max(x, width - GetSystemMetrics(SM_CXVSCROLL));
  if (Wnd* s = GetDlgItem(IDC_VIEW_HSCROLL)) s->MoveWindow(Rect{x, 0, right, height});
}

bool CDlgViewRight::OnInitDialog() { return Dialog::OnInitDialog(); }

ScrollBar* CDlgViewRight::VerticalScrollBar() const { return dynamic_cast<ScrollBar*>(GetDlgItem(IDC_VIEW_VSCROLL)); }

void CDlgViewRight::Layout(int32_t width, int32_t height) {
  if (Wnd* s = GetDlgItem(IDC_VIEW_VSCROLL)) s->MoveWindow(Rect{0, 0, width, height});
}

// ---- rulers ----

const MessageMap* CRuler::ThisMap() {
  static constexpr MsgEntry entries[] = {MapMessage<&CRuler::OnPaint>(WM_PAINT)};
  static constexpr MessageMap map{&Wnd::ThisMap, entries};
  return &map;
}

void CRuler::OnPaint() {
  PaintDC paint(this);
  CDrawDC dc(paint.Paint());
  OnDraw(dc);
}

// Picks label and tick steps in base b with at least L units between labels. e starts at a step
// suited to the zoom, is raised to a multiple that reaches L, cut to its leading digit, rounded up
// to a divisor of b and scaled back. For z = 1, b = 10, L = 40, e goes 10, 40, 4, 5, 50, so major
// = 50 and minor = 50 / 10 = 5. b must be at least 2 for the dividing loop to end.
void CRuler::ComputeSteps(int32_t z, int32_t b, int32_t L, int32_t& major, int32_t& minor) {
  L = std::max(L, 1);
  int32_t e = 1;
  if (z < 0)
    e = b;
  else if (z > 0 && z < b)
    e = ((b / z + 1) / 2) * 2;
  e = std::max(e, 1);
  e = e * ((L + e - 1) / e);
  int32_t i = 1;
  while (e > b) {
    ++i;
    e /= b;
  }
  // e is at most b here, so the search for a divisor ends at b at the latest.
  if (e < 2) {
    e = 1;
  } else {
    while (b % e != 0) ++e;
  }
  for (int32_t k = 1; k < i; ++k) e *= b;
  // Cutting to the leading digit rounds down, so e can fall short of L; the maximum keeps the
  // label spacing.
  major = std::max(e, L);
  minor = major;
  // The largest divisor of b that also divides major gives the finest ticks that still land on
  // every label. n = 1 matches at the latest.
  for (int32_t n = b; n >= 1; --n)
    if (b % n == 0 && major % n == 0) {
      minor = major / n;
      break;
    }
}

void CRuler::DrawNumber(CDrawDC& dc, int32_t x, int32_t y, int32_t value, bool isHorizontal) {
  DrawNumberInBase(dc, x, y, value, base, isHorizontal, 0, SRCCOPY);
}

void CRuler::OnDraw(CDrawDC& dc) {
  DC* d = dc.drawDC;
  const Rect client = GetClientRect();
  const Brush* face = GetSysColorBrush(COLOR_BTNFACE);
  if (d) d->FillRect(client, face);
  CZoomView* view = scroller ? scroller->GetView() : nullptr;
  if (client.IsEmpty() || !view || !d) return;
  Rect ir, cr;
  if (!view->GetVisibleImageRect(ir, cr)) return;
  CreateSmallDigits();
  Rect area = client;
  if (horizontal) {
    d->FillRect({area.left, area.bottom - 1, area.right, area.bottom}, GetStockBrush(BLACK_BRUSH));
    area.bottom -= 1;
  } else {
    d->FillRect({area.right - 1, area.top, area.right, area.bottom}, GetStockBrush(BLACK_BRUSH));
    area.right -= 1;
  }
  const int32_t z = view->ZoomFactor();
  // Only a new zoom factor triggers the calculation; a change of base or label spacing alone
  // leaves the old steps in use.
  if (z != cachedZoom) {
    ComputeSteps(z, base, view->UnzoomDistance(MinLabelSpacing()), majorStep, minorStep);
    cachedZoom = z;
  }
  if (minorStep <= 0 || majorStep <= 0) return;
  const Rect bounds = view->GetImage()->GetBounds();
  // The visible image range, 60 ruler pixels before and 30 after, inside the image.
  const int32_t before = view->UnzoomDistance(60), after = view->UnzoomDistance(30);
  const int32_t lo = horizontal ? std::max(bounds.left, ir.left - before) : std::max(bounds.top, ir.top - before);
  const int32_t hi = horizontal ? std::min(bounds.right, ir.right + after) : std::min(bounds.bottom, ir.bottom + after);
  int32_t dlo = horizontal ? view->DisplayX(lo) : view->DisplayY(lo);
  int32_t dhi = horizontal ? view->DisplayX(hi) : view->DisplayY(hi);
  // Where display coordinates run against image coordinates, as with y up, the ends arrive
  // reversed.
  if (dlo > dhi) std::swap(dlo, dhi);
  // Rounds towards minus infinity, so the first tick is at or before dlo: with dlo = -7 and a step
  // of 5 it gives -2, hence -10, where plain division would start at -5.
  auto floorDiv = [](int32_t a, int32_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); };
  d->SetTextColor(GetSysColor(COLOR_BTNTEXT));
  d->SetBkColor(GetSysColor(COLOR_BTNFACE));
  const Pen* pen = GetStockPen(BLACK_PEN);
  d->SelectPen(pen);
  for (int32_t k = floorDiv(dlo, minorStep); k * int64_t{minorStep} <= dhi; ++k) {
    const int32_t value = k * minorStep;
    Point p = horizontal ? Point{view->ImageXFromDisplay(value), 0} : Point{0, view->ImageYFromDisplay(value)};
    view->ImageToClient(p);
    // The ruler is a window of its own, so the point passes through screen coordinates to reach
    // its client area.
    view->ClientToScreen(p);
    ScreenToClient(p);
    const bool major = value % majorStep == 0;
    if (horizontal) {
      const int32_t x = p.x;
      if (x < area.left || x >= area.right) continue;
      if (!major) {
        d->MoveTo(x, area.bottom - 6);
        d->LineTo(x, area.bottom - 2);
      } else {
        DrawNumber(dc, x + 3, area.top + 8, value, true);
        d->MoveTo(x, area.top + 4);
        d->LineTo(x, area.bottom - 2);
      }
    } else {
      int32_t y = p.y;
      // With y up the tick belongs on the lower edge of the magnified pixel: at z = 4 that is 3
      // rows further down.
      if (view->IsYUp() && z > 1) y += z - 1;
      if (y < area.top || y >= area.bottom) continue;
      if (!major) {
        d->MoveTo(area.right - 6, y + 1);
        d->LineTo(area.right - 2, y + 1);
      } else {
        DrawNumber(dc, area.left + 3, y, value, false);
        d->MoveTo(area.left + 4, y + 1);
        d->LineTo(area.right - 2, y + 1);
      }
    }
  }
  // The background fill wiped the marker. SetMarker removes it by inverting it again, so it must
  // be on the screen while marker is set.
  if (marker != kNoPoint) InvertMarker(*d, marker);
}

void CRuler::InvertMarker(DC& dc, int32_t position) {
  const Rect c = GetClientRect();
  if (horizontal)
    dc.InvertRect({position, c.top + 3, position + 1, c.bottom - 3});
  else
    dc.InvertRect({c.left + 3, position, c.right - 3, position + 1});
}

// The position is snapped to the start of its magnified pixel: at z = 4 both 8 and 11 give 8, so
// moving within one pixel redraws nothing. Inverting the old line removes it, which works only
// while marker names the line now on the screen.
void CRuler::SetMarker(int32_t position) {
  CZoomView* view = scroller ? scroller->GetView() : nullptr;
  const int32_t z = view ? view->ZoomFactor() : 1;
  if (position != kNoPoint && z >= 2) position = position / z * z;
  if (position == marker) return;
  if (IsWindow()) {
    ClientDC dc(this);
    if (marker != kNoPoint) InvertMarker(*dc, marker);
    if (position != kNoPoint) InvertMarker(*dc, position);
  }
  marker = position;
}

// ---- the scroller ----

CZoomScroller::CZoomScroller() = default;

// Does its work only if WM_DESTROY has not released the view before; OnDestroyMsg leaves view_
// empty.
CZoomScroller::~CZoomScroller() {
  if (view_ && view_->IsWindow()) view_->DestroyWindow();
  view_.reset();
}

const MessageMap* CZoomScroller::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CZoomScroller::OnPaintMsg>(WM_PAINT),
      MapMessage<&CZoomScroller::OnSizeMsg>(WM_SIZE),
      MapMessage<&CZoomScroller::OnCreateMsg>(WM_CREATE),
      MapMessage<&CZoomScroller::OnDestroyMsg>(WM_DESTROY),
      MapMessage<&CZoomScroller::OnSetFocusMsg>(WM_SETFOCUS),
      MapCommand<&CZoomScroller::OnToggleRulers>(ID_VIEW_RULERS),
      MapUpdate<&CZoomScroller::OnUpdateRulers>(ID_VIEW_RULERS),
      MapCommand<&CZoomScroller::OnZoomInCmd>(ID_VIEW_ZOOM_IN),
      MapCommand<&CZoomScroller::OnZoomInCmd>(IDC_VIEW_ZOOM_IN),
      MapUpdate<&CZoomScroller::OnUpdateAlways>(ID_VIEW_ZOOM_IN),
      MapCommand<&CZoomScroller::OnZoomOutCmd>(ID_VIEW_ZOOM_OUT),
      MapCommand<&CZoomScroller::OnZoomOutCmd>(IDC_VIEW_ZOOM_OUT),
      MapUpdate<&CZoomScroller::OnUpdateAlways>(ID_VIEW_ZOOM_OUT),
      MapCommand<&CZoomScroller::OnFitCmd>(ID_VIEW_FIT_TO_WINDOW),
      MapUpdate<&CZoomScroller::OnUpdateAlways>(ID_VIEW_FIT_TO_WINDOW),
      MapCommand<&CZoomScroller::OnActualCmd>(ID_VIEW_ACTUAL_PIXELS),
      MapUpdate<&CZoomScroller::OnUpdateAlways>(ID_VIEW_ACTUAL_PIXELS),
      MapCommandExRange<&CZoomScroller::OnZoomMenuCommand>(ID_ZOOM_FIT, ID_ZOOM_LAST),
  };
  static constexpr MessageMap map{&Wnd::ThisMap, entries};
  return &map;
}

// The scroller's own map comes first, so the view is asked only about commands not handled here.
bool CZoomScroller::OnCmdMsg(uint32_t id, int32_t code, void* extra, CmdHandlerInfo* info) {
  if (CmdTarget::OnCmdMsg(id, code, extra, info)) return true;
  return view_ && view_->OnCmdMsg(id, code, extra, info);
}

int32_t CZoomScroller::OnCreateMsg(CreateStruct*) {
  ModifyStyle(WS_BORDER, 0);
  return 0;
}

void CZoomScroller::OnPaintMsg() {
  // Draws nothing, yet must exist: it validates the window.
  PaintDC dc(this);
}

void CZoomScroller::OnSetFocusMsg(Wnd*) {
  if (view_ && view_->IsWindow()) view_->SetFocus();
}

void CZoomScroller::OnSizeMsg(uint32_t kind, int32_t cx, int32_t cy) { Layout(kind, cx, cy); }

void CZoomScroller::OnDestroyMsg() {
  if (view_) {
    // The rulers belong to bars destroyed below, so these pointers go first. The view commits its
    // changes while it still has its image, and its window is destroyed before the object.
    horzRuler = vertRuler = nullptr;
    view_->CommitChanges();
    view_->FreeImage();
    if (view_->IsWindow()) view_->DestroyWindow();
    view_.reset();
  }
  for (Dialog* bar : std::initializer_list<Dialog*>{top_.get(), bottom_.get(), left_.get(), right_.get()})
    if (bar && bar->IsWindow()) {
      bar->EndDialog(IDCANCEL);
      bar->DestroyWindow();
    }
  top_.reset();
  bottom_.reset();
  left_.reset();
  right_.reset();
  zoomControl = nullptr;
}

// Returns 0, or -1 when the view's window cannot be created. Each bar gets its view pointer before
// its window, so messages during creation find it. Layout ignores sizes until the view is a
// window, hence the explicit call at the end.
int32_t CZoomScroller::CreateChildren(std::unique_ptr<CZoomView> view, bool rulers) {
  view_ = std::move(view);
  showRulers = rulers ? 1 : 0;
  bottom_ = std::make_unique<CDlgViewBottom>();
  right_ = std::make_unique<CDlgViewRight>();
  left_ = std::make_unique<CDlgViewLeft>();
  top_ = std::make_unique<CDlgViewTop>();
  for (CViewBar* bar : std::initializer_list<CViewBar*>{bottom_.get(), right_.get(), left_.get(), top_.get()}) {
    bar->view = view_.get();
    bar->CreateModeless(this, WS_CHILD | WS_VISIBLE);
  }
  zoomControl = bottom_->ZoomControl();
  view_->SetBars(top_.get(), bottom_.get(), left_.get(), right_.get());
  if (!view_->Create("", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, GetClientRect(), this,
                     AFX_IDW_PANE_FIRST))
    return -1;
  view_->SetScroller(this);
  view_->AttachScroller();
  const Rect c = GetClientRect();
  Layout(0, c.Width(), c.Height());
  return 0;
}

// A sizeType of 1 is SIZE_MINIMIZED, whose size must not reach the children. Zero width and height
// stand for the current client area. SetRulers precedes BarHeight and BarWidth so that they answer
// for the new state. At 400 by 300, with 17-pixel scroll bars, a 32-pixel top bar and a 16-pixel
// left bar, the view spans x 16 to 383 and y 32 to 283.
void CZoomScroller::Layout(uint32_t sizeType, int32_t width, int32_t height) {
  if (sizeType == 1 || !view_ || !view_->IsWindow()) return;
  if (width == 0 && height == 0) {
    const Rect c = GetClientRect();
    width = c.Width();
    height = c.Height();
  }
  const int32_t bottomH = GetSystemMetrics(SM_CYHSCROLL);
  const int32_t rightW = GetSystemMetrics(SM_CXVSCROLL);
  if (bottom_ && bottom_->IsWindow()) {
    bottom_->MoveWindow(Rect{0, height - bottomH, width, height});
    bottom_->Layout(width, bottomH);
  }
  int32_t topH = 0;
  if (top_ && top_->IsWindow()) {
    top_->SetRulers(showRulers != 0, width);
    topH = top_->BarHeight();
    top_->MoveWindow(Rect{0, 0, width, topH});
  }
  const int32_t middle = std::max(0, height - topH - bottomH);
  if (right_ && right_->IsWindow()) {
    right_->MoveWindow(Rect{width - rightW, topH, width, topH + middle});
    right_->Layout(rightW, middle);
  }
  int32_t leftW = 0;
  if (left_ && left_->IsWindow()) {
    left_->SetRulers(showRulers != 0, middle);
    leftW = left_->BarWidth();
    left_->MoveWindow(Rect{0, topH, leftW, topH + middle});
  }
  view_->MoveWindow(Rect{leftW, topH, std::max(leftW, width - rightW), topH + middle});
  // Comes last, since the fit reads the view's new client size.
  RefitIfFitting();
}

void CZoomScroller::AttachRulers() {
  if (!view_) return;
  horzRuler = view_->GetHorzRuler();
  vertRuler = view_->GetVertRuler();
  if (horzRuler && vertRuler) {
    horzRuler->scroller = this;
    vertRuler->scroller = this;
  }
  BuildZoomMenu();
  ApplyZoom(nullptr, nullptr);
}

void CZoomScroller::StopViewTimers() {
  if (view_) view_->StopIdleTimers();
}

int32_t CZoomScroller::ClampZoom(int32_t z) const {
  // 0 would otherwise pass the range check whenever minZoom is negative.
  if (z == 0) return 1;
  return std::clamp(z, minZoom, maxZoom);
}

// The anchor is an image point. Given one, it keeps its place in the window where scrolling
// allows, because its client position is measured before the factor changes and handed on as
// offset. Without one, the image point at the window's centre is used and centred again. If the
// clamped factor is the present one, nothing is refreshed.
void CZoomScroller::SetZoom(int32_t z, const Point* anchor) {
  if (!view_) return;
  Point a{0, 0};
  Point offset{0, 0};
  const Point* offsetPtr = nullptr;
  if (anchor) {
    a = *anchor;
    offset = a;
    view_->ImageToClient(offset);
    offsetPtr = &offset;
  } else {
    const Rect c = view_->IsWindow() ? view_->GetClientRect() : Rect{};
    a = {c.Width() / 2, c.Height() / 2};
    view_->ClientToImage(a);
  }
  const int32_t clamped = ClampZoom(z);
  if (clamped == zoom) return;
  zoom = clamped;
  ApplyZoom(&a, offsetPtr);
}

// Unlike SetZoom, this brings the anchor towards the middle of the page wherever it was before.
void CZoomScroller::SetZoomAt(int32_t z, Point anchor) {
  const int32_t clamped = ClampZoom(z);
  if (clamped == zoom) return;
  zoom = clamped;
  ApplyZoom(&anchor, nullptr);
}

// Without an anchor this refreshes label, ticks, extent and rulers for the present factor and
// picks no new scroll position.
void CZoomScroller::ApplyZoom(const Point* anchor, const Point* offset) {
  const std::string label = ZoomLabel(zoom);
  if (zoomControl) {
    Menu& menu = zoomControl->GetPopupMenu();
    for (int32_t i = 0; i < menu.GetMenuItemCount(); ++i)
      if (const Menu::Item* it = menu.ItemAt(i)) menu.CheckItem(it->id, false);
    auto lower = [](std::string s) {
      for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return s;
    };
    // In fit mode the tick stays on item 0 while the button's text shows the factor reached.
    // Otherwise it goes to the entry whose text equals the label, so menu texts must come from
    // ZoomLabel.
    if (zoomControl->GetCurrentItem() != 0) {
      for (int32_t i = 1; i < menu.GetMenuItemCount(); ++i)
        if (const Menu::Item* it = menu.ItemAt(i); it && lower(it->text) == lower(label)) menu.CheckItem(it->id, true);
    } else {
      if (menu.GetMenuItemCount() > 0) menu.CheckItem(menu.ItemAt(0)->id, true);
    }
    zoomControl->SetWindowText(label);
  }
  if (view_ && view_->GetImage()) {
    CPixMap* img = view_->GetImage();
    const Point zoomed = view_->ZoomPoint({img->Width(), img->Height()});
    // Set first, because the clamps below need the extent and page size of the new factor.
    view_->SetExtent(zoomed.x, zoomed.y, false);
    if (view_->IsWindow()) view_->Invalidate();
    if (anchor) {
      const Point z = view_->ZoomPoint(*anchor);
      // The scroll position is the zoomed anchor minus its wanted place in the page. With the
      // anchor at 800, a place of 200, an extent of 1000 and a page of 500, the result 600 is cut
      // to 500.
      const Point at = offset ? Point{offset->x - view_->centreX, offset->y - view_->centreY}
                              : Point{view_->pageWidth / 2, view_->pageHeight / 2};
      view_->scrollX = std::clamp(z.x - at.x, 0, std::max(0, view_->extentWidth - view_->pageWidth));
      view_->scrollY = std::clamp(z.y - at.y, 0, std::max(0, view_->extentHeight - view_->pageHeight));
      // Back to whole steps and onto the scroll bars.
      view_->SetExtent(zoomed.x, zoomed.y, true);
    }
    view_->OnZoomChanged(zoom);
  }
  InvalidateAll();
}

// Both sides of the image limit maxZoom. The entries after item 0 are then rebuilt: with minZoom =
// -3 they begin 33%, 50%, 100%, 2x. -1 and 0 are skipped because they would repeat 100%.
// OnZoomMenuCommand gets the menu index by subtracting ID_ZOOM_FIT from the id, so ids must follow
// the item order without gaps.
void CZoomScroller::BuildZoomMenu() {
  if (view_ && view_->GetImage()) {
    const CPixMap* img = view_->GetImage();
    maxZoom = std::min({kMaxZoom, MaxZoomForSize(img->Width()), MaxZoomForSize(img->Height())});
  }
  if (zoomControl) {
    Menu& menu = zoomControl->GetPopupMenu();
    while (menu.GetMenuItemCount() > 1) menu.RemoveAt(1);
    uint32_t id = ID_ZOOM_FIRST_FACTOR;
    for (int32_t z = minZoom; z <= maxZoom; ++z) {
      if (z == 0 || z == -1) continue;
      menu.AppendItem(id++, ZoomLabel(z));
    }
  }
  // The new image's limit can be lower than the present factor.
  zoom = ClampZoom(zoom);
  ApplyZoom(nullptr, nullptr);
}

// Only whole factors are used. A 300 by 200 rectangle in an 800 by 600 window gets min(600 / 200,
// 800 / 300) = 2. One of 1000 by 500 gets 0, so the shrinking factor is rounded up instead:
// -max(1, 2) = -2, which makes it 500 by 250. A side that does not fit needs at least 2, so -1
// cannot result. Empty sides count as 1, and a window without area asks for -16, still subject to
// ClampZoom.
void CZoomScroller::ZoomToFitRect(const Rect& r) {
  if (!view_) return;
  const int32_t w = std::max(1, r.Width()), h = std::max(1, r.Height());
  const Rect c = view_->IsWindow() ? view_->GetClientRect() : Rect{0, 0, view_->pageWidth, view_->pageHeight};
  const int32_t W = c.Width(), H = c.Height();
  int32_t f = std::min(H / h, W / w);
  if (f <= 0) {
    if (W <= 0 || H <= 0)
      f = -16;
    else
      f = -std::max((h + H - 1) / H, (w + W - 1) / W);
  }
  SetZoomAt(f, {r.left + r.Width() / 2, r.top + r.Height() / 2});
}

void CZoomScroller::FitToWindow() {
  if (!view_) return;
  // The extent is the zoomed image size, so unzooming it gives the size to fit.
  const Point size = view_->UnzoomPoint({view_->extentWidth, view_->extentHeight});
  ZoomToFitRect(Rect{0, 0, size.x, size.y});
}

// Fit mode is nothing more than a current item of 0. Layout ends here, so the image follows the
// window's size while that entry is chosen.
void CZoomScroller::RefitIfFitting() {
  if (zoomControl && zoomControl->GetCurrentItem() == 0) FitToWindow();
}

// Text without a leading number leaves number at 0 and is ignored. "3x" becomes 300 and factor 3,
// "33%" gives -100 / 33 = -3, and "250%" is cut to 2. Negative numbers are raised to 1 percent,
// and SetZoom clamps the factor.
void CZoomScroller::ZoomFromText(const std::string& text) {
  if (text.empty()) return;
  int64_t number = 0;
  const char* first = text.data();
  std::from_chars(first, text.data() + text.size(), number);
  if (text.back() == 'x' || text.back() == 'X') number *= 100;
  if (number == 0) return;
  const int64_t p = std::min<int64_t>(int64_t{maxZoom} * 100, std::max<int64_t>(number, 1));
  const int32_t factor = p < 100 ? static_cast<int32_t>(-100 / p) : static_cast<int32_t>(p / 100);
  SetZoom(factor, nullptr);
}

bool CZoomScroller::OnZoomMenuCommand(uint32_t id) {
  if (id < ID_ZOOM_FIT || id > ID_ZOOM_LAST || !zoomControl) return false;
  const int32_t index = static_cast<int32_t>(id - ID_ZOOM_FIT);
  // Set before zooming, because ApplyZoom reads the current item to place the tick.
  zoomControl->SetCurrentItem(index);
  if (id == ID_ZOOM_FIT) {
    FitToWindow();
  } else if (const Menu::Item* it = zoomControl->GetPopupMenu().ItemAt(index)) {
    ZoomFromText(it->text);
  }
  // A fit that leaves the factor as it was still shows the fit mode.
  ApplyZoom(nullptr, nullptr);
  if (view_ && view_->IsWindow()) view_->SetFocus();
  return true;
}

// Steps over -1 and 0, which would show 100% again: -3, -2, 1, 2. ZoomOut mirrors this, and
// SetZoom stops both at the limits.
void CZoomScroller::ZoomIn(const Point* anchor) {
  SetZoom(zoom == -2 ? 1 : zoom + 1, anchor);
}

void CZoomScroller::ZoomOut(const Point* anchor) {
  SetZoom(zoom == 1 ? -2 : zoom - 1, anchor);
}

void CZoomScroller::ActualPixels() {
  if (zoom != 1) SetZoom(1, nullptr);
}

void CZoomScroller::OnZoomInCmd() {
  ZoomIn(nullptr);
  if (view_ && view_->IsWindow()) view_->SetFocus();
}

void CZoomScroller::OnZoomOutCmd() {
  ZoomOut(nullptr);
  if (view_ && view_->IsWindow()) view_->SetFocus();
}

void CZoomScroller::OnToggleRulers() {
  // Asks the windows rather than showRulers: the rulers count as shown only when both have an area
  // and the horizontal one is visible. Anything less turns them on.
  const bool both = horzRuler && vertRuler && !horzRuler->GetClientRect().IsEmpty() &&
                    !vertRuler->GetClientRect().IsEmpty() && horzRuler->IsWindowVisible();
  showRulers = both ? 0 : 1;
  const Rect c = GetClientRect();
  Layout(0, c.Width(), c.Height());
  RedrawWindow();
}

void CZoomScroller::OnUpdateRulers(CmdUI* ui) {
  ui->Enable(horzRuler != nullptr && vertRuler != nullptr);
  ui->SetCheck(horzRuler && vertRuler && showRulers && horzRuler->IsWindowVisible() ? 1 : 0);
}

void CZoomScroller::InvalidateRuler(bool horizontal) {
  CRuler* r = horizontal ? horzRuler : vertRuler;
  if (r && r->IsWindow()) r->Invalidate();
}

void CZoomScroller::InvalidateAll() {
  InvalidateRuler(true);
  InvalidateRuler(false);
  if (view_ && view_->IsWindow()) view_->Invalidate();
}

// The no-point pair removes both ruler markers and tells the tools that they have no position, so
// feedback that depends on one is erased. The stored mouse position is forgotten as well.
void CZoomScroller::HideRulerMarkers() {
  if (horzRuler) horzRuler->SetMarker(kNoPoint);
  if (vertRuler) vertRuler->SetMarker(kNoPoint);
  if (view_) view_->TrackTools({kNoPoint, kNoPoint}, mouseBits);
  mouseX = mouseY = kNoPoint;
}
