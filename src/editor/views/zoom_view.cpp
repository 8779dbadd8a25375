#include "editor/views/zoom_view.h"

#include <algorithm>
#include <cmath>

#include "editor/editor_res.h"
#include "editor/views/view_tool.h"
#include "editor/views/zoom_scroller.h"
#include "foundation/errors.h"
#include "foundation/lstream.h"
#include "outlineview/outline_drawer.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/io/pix_map_dib.h"
#include "platform/core/app_settings.h"
#include "platform/ui/controls.h"
#include "platform/ui/cursor.h"
#include "ui/draw_dc.h"
#include "ui/gdi_resources.h"

using namespace plat;

namespace {

CZoomView* gCapturingView = nullptr;

int32_t FloorDiv(int64_t a, int32_t b) {
  int64_t q = a / b;
  if (a % b != 0 && ((a < 0) != (b < 0))) --q;
  return static_cast<int32_t>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

bool KeyDown(uint32_t vk) { return IsKeyDown(vk); }

const Brush* ViewBackground() {
  if (CGdiResources* g = GdiResources())
    if (const Brush* b = g->Brush(9)) return b;
  return GetSysColorBrush(COLOR_BTNFACE);
}

}  // namespace

int32_t ModifierBitsFromMouseFlags(uint32_t flags) { return static_cast<int32_t>(GetMouseFlagModifiers(flags)); }

int32_t CurrentModifierBits() { return static_cast<int32_t>(GetModifierKeys()); }

uint32_t ChangesTimerPeriod(int32_t width, int32_t height) {
  const double side = std::max(width, height);
  const double ms = (std::sqrt(std::max(side, 0.0)) + 1) * 50;
  return static_cast<uint32_t>(std::min(3000.0, std::trunc(ms)));
}

int32_t& CZoomView::SharedDrawMode() {
  static int32_t mode = 0;
  return mode;
}

CZoomView::CZoomView() : drawMode(SharedDrawMode()), handCursor(LoadCursor(IDC_HAND_CURSOR)) {
  originBounds = Rect{};
}

CZoomView::~CZoomView() {
  if (gCapturingView == this) gCapturingView = nullptr;
  if (ownsImage) delete image;
  image = nullptr;
}

const MessageMap* CZoomView::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CZoomView::OnHScrollMsg>(WM_HSCROLL),
      MapMessage<&CZoomView::OnVScrollMsg>(WM_VSCROLL),
      MapMessage<&CZoomView::OnSizeMsg>(WM_SIZE),
      MapMessage<&CZoomView::OnLButtonDblClk>(WM_LBUTTONDBLCLK),
      MapMessage<&CZoomView::OnMouseMoveMsg>(WM_MOUSEMOVE),
      MapMessage<&CZoomView::OnLButtonDown>(WM_LBUTTONDOWN),
      MapMessage<&CZoomView::OnLButtonUp>(WM_LBUTTONUP),
      MapMessage<&CZoomView::OnRButtonDown>(WM_RBUTTONDOWN),
      MapMessage<&CZoomView::OnContextMenuMsg>(WM_CONTEXTMENU),
      MapMessage<&CZoomView::OnKeyDownMsg>(WM_KEYDOWN),
      MapMessage<&CZoomView::OnKeyUpMsg>(WM_KEYUP),
      MapMessage<&CZoomView::OnSetCursorMsg>(WM_SETCURSOR),
      MapCommandRange<&CZoomView::OnBarZoom>(IDC_VIEW_ZOOM_IN, IDC_VIEW_ZOOM_OUT),
  };
  static constexpr MessageMap map{&CDragWnd::ThisMap, entries};
  return &map;
}

// ---- the factor and conversions ----

int32_t CZoomView::ZoomFactor() const {
  const int32_t z = scroller ? scroller->zoom : ownZoom_;
  return z == 0 ? 1 : z;
}

Point CZoomView::ZoomPoint(Point p) const {
  const int32_t z = ZoomFactor();
  if (z > 1) return {p.x * z, p.y * z};
  if (z <= 0) return {p.x / -z, p.y / -z};
  return p;
}

Point CZoomView::UnzoomPoint(Point p) const {
  const int32_t z = ZoomFactor();
  if (z > 1) return {p.x / z, p.y / z};
  if (z <= 0) return {p.x * -z, p.y * -z};
  return p;
}

int32_t CZoomView::UnzoomDistance(int32_t d) const { return UnzoomPoint({d, 0}).x; }

void CZoomView::ClientToImage(Point& p) const {
  p = UnzoomPoint({p.x + scrollX - centreX, p.y + scrollY - centreY});
}

void CZoomView::ImageToClient(Point& p) const {
  const Point z = ZoomPoint(p);
  p = {z.x + centreX - scrollX, z.y + centreY - scrollY};
}

void CZoomView::CenterInPixel(Point& p) const {
  const int32_t z = ZoomFactor();
  if (z > 1) {
    p.x += z / 2;
    p.y += z / 2;
  }
}

Point CZoomView::ClampToImage(Point p) const {
  if (!image) return p;
  return {std::clamp(p.x, 0, std::max(0, image->Width() - 1)), std::clamp(p.y, 0, std::max(0, image->Height() - 1))};
}

Rect CZoomView::ClientRectToImage(const Rect& client) const {
  int32_t l = client.left + scrollX - centreX, t = client.top + scrollY - centreY;
  int32_t r = client.right + scrollX - centreX, b = client.bottom + scrollY - centreY;
  const int32_t z = ZoomFactor();
  if (z > 1) {
    l = FloorDiv(l, z) * z;
    t = FloorDiv(t, z) * z;
    r = (FloorDiv(r, z) + 1) * z;
    b = (FloorDiv(b, z) + 1) * z;
  }
  const Point a = UnzoomPoint({l, t}), c = UnzoomPoint({r, b});
  return {a.x, a.y, c.x, c.y};
}

Rect CZoomView::ImageToClientRect(const Rect& r) const {
  Point a{r.left, r.top}, b{r.right, r.bottom};
  ImageToClient(a);
  ImageToClient(b);
  return {a.x, a.y, b.x, b.y};
}

Point CZoomView::GetClientOffset() const { return {scrollX - centreX, scrollY - centreY}; }

void CZoomView::InvalidateClientRect(const Rect& r) {
  if (IsWindow()) InvalidateRect(&r, true);
}

void CZoomView::InvalidateImageRect(const Rect& imageRect) {
  if (!image || !IsWindow()) return;
  const Rect inside = Intersect(imageRect, image->GetBounds());
  if (inside.IsEmpty()) return;
  Rect c = ImageToClientRect(inside);
  const int32_t z = ZoomFactor();
  const int32_t grow = z > 1 ? z + 1 : 1;
  c.Inflate(grow, grow);
  InvalidateRect(&c, true);
}

bool CZoomView::GetVisibleImageRect(const Rect& client, Rect& imageOut, Rect& clientOut) const {
  imageOut = clientOut = Rect{};
  if (!image) return false;
  const Rect r = Intersect(ClientRectToImage(client), image->GetBounds());
  if (r.IsEmpty()) return false;
  imageOut = r;
  clientOut = ImageToClientRect(r);
  return true;
}

bool CZoomView::GetVisibleImageRect(Rect& imageOut, Rect& clientOut) const {
  return GetVisibleImageRect(Rect{0, 0, pageWidth, pageHeight}, imageOut, clientOut);
}

// ---- capture and timers ----

CZoomView* CZoomView::CapturingView() { return gCapturingView; }

bool CZoomView::TimerRunning(uintptr_t id) const {
  switch (id) {
    case kAutoscrollTimer: return autoscrollRunning != 0;
    case kAntsTimer: return antsRunning != 0;
    case kChangesTimer: return changesRunning != 0;
    case kShortTimer: return shortRunning != 0;
    default: return false;
  }
}

void CZoomView::StartAutoscroll() {
  if (!IsWindow()) return;
  autoscrollRect = GetClientRect();
  autoscrollRect.Inflate(-20, -20);
  SetTimer(kAutoscrollTimer, 50);
  autoscrollRunning = 1;
}

void CZoomView::StopAutoscroll() {
  if (IsWindow()) KillTimer(kAutoscrollTimer);
  autoscrollRunning = 0;
}

void CZoomView::StartIdleTimers() {
  if (!image || !IsWindow()) return;
  SetTimer(kChangesTimer, ChangesTimerPeriod(image->Width(), image->Height()));
  changesRunning = 1;
  SetTimer(kAntsTimer, 100);
  antsRunning = 1;
}

void CZoomView::StopIdleTimers() {
  if (IsWindow()) KillTimer(kChangesTimer);
  changesRunning = 0;
  CommitChanges();
  if (IsWindow()) KillTimer(kAntsTimer);
  antsRunning = 0;
}

void CZoomView::StopAllTimers() {
  if (IsWindow()) {
    KillTimer(kAutoscrollTimer);
    KillTimer(kChangesTimer);
    KillTimer(kAntsTimer);
    KillTimer(kShortTimer);
  }
  autoscrollRunning = changesRunning = antsRunning = shortRunning = 0;
}

void CZoomView::CaptureMouse(bool force) {
  if (force || !gCapturingView) {
    gCapturingView = this;
    if (IsWindow()) {
      KillTimer(kChangesTimer);
      KillTimer(kAntsTimer);
    }
    changesRunning = antsRunning = 0;
    StartAutoscroll();
  }
  if (IsWindow()) SetCapture();
}

void CZoomView::ReleaseMouse() {
  if (gCapturingView == this) {
    gCapturingView = nullptr;
    StopAutoscroll();
    StartIdleTimers();
  }
  if (IsWindow() && GetCapture() == this) ReleaseCapture();
}

// ---- extent and scrolling ----

void CZoomView::SetPageSize(int32_t width, int32_t height) {
  if (width == -1 && height == -1) {
    const Rect c = IsWindow() ? GetClientRect() : Rect{0, 0, pageWidth, pageHeight};
    width = c.Width();
    height = c.Height();
  }
  pageWidth = width;
  pageHeight = height;
  centreX = extentWidth < pageWidth ? (pageWidth - extentWidth) / 2 : 0;
  centreY = extentHeight < pageHeight ? (pageHeight - extentHeight) / 2 : 0;
}

void CZoomView::SetExtent(int32_t width, int32_t height, bool invalidate) {
  extentWidth = image ? width : 0;
  extentHeight = image ? height : 0;
  SetPageSize(pageWidth, pageHeight);
  const int32_t s = GetStep();
  auto fit = [s](int32_t pos, int32_t extent, int32_t page) {
    return std::min(s * (pos / s), std::max(0, extent - page + page % s));
  };
  scrollX = fit(scrollX, extentWidth, pageWidth);
  scrollY = fit(scrollY, extentHeight, pageHeight);
  UpdateScrollBars();
  if (invalidate && IsWindow()) Invalidate();
}

void CZoomView::GetScrollBars(ScrollBar*& vertical, ScrollBar*& horizontal) const {
  vertical = rightBar ? rightBar->VerticalScrollBar() : nullptr;
  horizontal = bottomBar ? bottomBar->HorizontalScrollBar() : nullptr;
}

void CZoomView::UpdateScrollBars() {
  if (!IsWindow()) return;
  ScrollBar *v = nullptr, *h = nullptr;
  GetScrollBars(v, h);
  if (!v || !h) return;
  const int32_t s = GetStep();
  bool changed = false;
  auto axis = [&](ScrollBar* bar, int32_t& pos, int32_t extent, int32_t page) {
    const int32_t largest = std::max(0, page % s + extent - page);
    const int32_t old = pos;
    const bool scrollable = extent > page;
    if (scrollable)
      pos = std::clamp(pos, 0, largest);
    else
      pos = 0;
    changed = changed || pos != old;
    bar->EnableWindow(scrollable);
    if (scrollable) {
      ScrollInfo info;
      info.mask = SIF_ALL;
      info.min = 0;
      info.max = extent;
      info.page = static_cast<uint32_t>(page);
      info.pos = pos;
      bar->SetScrollInfo(info, true);
    } else {
      ScrollInfo info;
      info.mask = SIF_ALL;
      bar->SetScrollInfo(info, true);
    }
  };
  axis(h, scrollX, extentWidth, pageWidth);
  axis(v, scrollY, extentHeight, pageHeight);
  if (changed) Invalidate();
}

bool CZoomView::ScrollBy(int32_t dx, int32_t dy, bool apply) {
  const int32_t s = GetStep();
  auto next = [s](int32_t pos, int64_t d, int32_t extent, int32_t page) {
    const int64_t target = int64_t{pos} + d;
    const int64_t snapped = FloorDiv(target, s) * int64_t{s};
    const int64_t largest = std::max(0, page % s + extent - page);
    return static_cast<int32_t>(std::clamp<int64_t>(snapped, 0, largest));
  };
  const int32_t nx = next(scrollX, dx, extentWidth, pageWidth);
  const int32_t ny = next(scrollY, dy, extentHeight, pageHeight);
  if (nx == scrollX && ny == scrollY) return false;
  if (!apply) return true;
  ScrollBar *v = nullptr, *h = nullptr;
  GetScrollBars(v, h);
  const Rect client = IsWindow() ? GetClientRect() : Rect{0, 0, pageWidth, pageHeight};
  const int32_t doneX = nx - scrollX, doneY = ny - scrollY;
  if (nx != scrollX) {
    Rect clip = client;
    clip.left += 16;
    const int32_t moved = scrollX - nx;
    scrollX = nx;
    if (IsWindow()) {
      ScrollWindow(moved, 0, nullptr, &clip);
      const Rect strip{client.left, client.top, client.left + 16, client.bottom};
      InvalidateRect(&strip, true);
    }
    if (h) h->SetScrollPos(nx, true);
    if (scroller) scroller->InvalidateRuler(true);
  }
  if (ny != scrollY) {
    Rect clip = client;
    clip.top += 16;
    const int32_t moved = scrollY - ny;
    scrollY = ny;
    if (IsWindow()) {
      ScrollWindow(0, moved, nullptr, &clip);
      const Rect strip{client.left, client.top, client.right, client.top + 16};
      InvalidateRect(&strip, true);
    }
    if (v) v->SetScrollPos(ny, true);
    if (scroller) scroller->InvalidateRuler(false);
  }
  OnScrolled(doneX, doneY);
  return true;
}

void CZoomView::OnScrollCode(uint32_t code, int32_t position, bool apply) {
  ScrollBar *v = nullptr, *h = nullptr;
  GetScrollBars(v, h);
  if (!v || !h) return;
  const int32_t s = GetStep();
  auto target = [&](uint32_t c, int32_t current, int32_t page, bool vertical) -> int64_t {
    switch (c) {
      case SB_LINEUP: return int64_t{current} - s;
      case SB_LINEDOWN: return int64_t{current} + s;
      case SB_PAGEUP: return int64_t{current} - (page - page % s);
      case SB_PAGEDOWN: return int64_t{current} + (page - page % s);
      case SB_THUMBTRACK: return position;
      case SB_TOP: return 0;
      case SB_BOTTOM: return 0x7fffffff;
      default: return current;  // 4 keeps both axes; other codes change nothing
    }
    (void)vertical;
  };
  const uint32_t hcode = code & 0xff, vcode = (code >> 8) & 0xff;
  const int32_t hx = h->GetScrollPos(), vy = v->GetScrollPos();
  const int64_t dx = target(hcode, hx, pageWidth, false) - hx;
  const int64_t dy = vcode >= 8 ? 0 : target(vcode, vy, pageHeight, true) - vy;
  auto clamp32 = [](int64_t d) { return static_cast<int32_t>(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX)); };
  ScrollBy(clamp32(dx), clamp32(dy), apply);
}

void CZoomView::OnHScrollMsg(uint32_t code, uint32_t pos, ScrollBar* bar) {
  (void)bar;
  OnScrollCode(code | 0xff00, static_cast<int32_t>(pos), true);
}

void CZoomView::OnVScrollMsg(uint32_t code, uint32_t pos, ScrollBar* bar) {
  (void)bar;
  OnScrollCode(code * 256 + 255, static_cast<int32_t>(pos), true);
}

void CZoomView::OnSizeMsg(uint32_t, int32_t cx, int32_t cy) {
  if (scroller) {
    scroller->InvalidateRuler(true);
    scroller->InvalidateRuler(false);
  }
  SetPageSize(cx, cy);
  UpdateScrollBars();
  ShowScrollBar(SB_BOTH, false);
}

void CZoomView::OnScrolled(int32_t dx, int32_t dy) {
  if ((dx != 0 || dy != 0) && scroller) scroller->HideRulerMarkers();
}

void CZoomView::OnZoomChanged(int32_t) {
  painted = 0;
  for (CViewTool* t : tools_) t->OnViewChanged();
  UpdateScrollBars();
}

// ---- tools ----

void CZoomView::RegisterTool(CViewTool* tool) {
  if (!tool) return;
  UnregisterTool(tool);
  if (tools_.size() < 32) tools_.push_back(tool);
}

void CZoomView::UnregisterTool(CViewTool* tool) { std::erase(tools_, tool); }

void CZoomView::TrackTools(Point zoomed, int32_t bits) {
  if (image) {
    const std::vector<CViewTool*> tools = tools_;
    for (CViewTool* t : tools)
      t->TrackTo((t->activityMask & activeToolBits) != 0 ? zoomed : Point{kNoPoint, kNoPoint}, bits);
  }
  if (autoscrollRunning && !KeyDown(VK_LBUTTON)) StopAutoscroll();
}

// ---- mouse ----

bool CZoomView::PanModeEngaged() const {
  if (panning) return true;
  return KeyDown(VK_SPACE) && !KeyDown(VK_CONTROL) && !KeyDown(VK_MENU) && !KeyDown(VK_SHIFT);
}

bool CZoomView::PreTranslateMessage(Msg& msg) {
  if (msg.hwnd == this) {
    if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP) HoverRefresh();
    if (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONDOWN || msg.message == WM_LBUTTONUP ||
        msg.message == WM_RBUTTONDOWN || msg.message == WM_RBUTTONUP) {
      lastMouseX = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(msg.lParam)));
      lastMouseY = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(msg.lParam)));
    }
  }
  return CDragWnd::PreTranslateMessage(msg);
}

void CZoomView::HoverRefresh() {
  if (!IsWindow() || panning) return;
  Point screen = GetCursorPos();
  if (Wnd::WindowFromPoint(screen) != this) return;
  Point client = screen;
  ScreenToClient(client);
  uint32_t flags = 0;
  if (KeyDown(VK_CONTROL)) flags |= kMouseControl;
  if (KeyDown(VK_SHIFT)) flags |= kMouseShift;
  if (KeyDown(VK_MENU)) flags |= kMouseAlt;
  OnMouseMoveEx(flags, client.x, client.y);
}

void CZoomView::OnLButtonDown(uint32_t flags, Point p) {
  if (GetFocus() != this) SetFocus();
  if (leftDown) return;
  leftDown = 1;
  if (panning || !PanModeEngaged()) {
    const int32_t bits = ModifierBitsFromMouseFlags(flags);
    const Point zoomed{p.x + scrollX - centreX, p.y + scrollY - centreY};
    if (!HotLinesMouseDown(p, bits)) ToolMouseDown(zoomed, bits, false);
    return;
  }
  const int32_t s = GetStep();
  const Point screen = GetCursorPos();
  panAnchor = {FloorDiv(screen.x, s) * s, FloorDiv(screen.y, s) * s};
  panning = 1;
  if (!gCapturingView) {
    gCapturingView = this;
    KillTimer(kChangesTimer);
    KillTimer(kAntsTimer);
    changesRunning = antsRunning = 0;
    StartAutoscroll();
  }
  SetCapture();
}

void CZoomView::OnMouseMoveMsg(uint32_t flags, Point p) { OnMouseMoveEx(flags, p.x, p.y); }

void CZoomView::OnMouseMoveEx(uint32_t, int32_t, int32_t) {
  if (!panning) return;
  const int32_t s = GetStep();
  const Point screen = GetCursorPos();
  const Point pos{FloorDiv(screen.x, s) * s, FloorDiv(screen.y, s) * s};
  if (std::abs(pos.x - panAnchor.x) >= s || std::abs(pos.y - panAnchor.y) >= s) {
    ScrollBy(panAnchor.x - pos.x, panAnchor.y - pos.y, true);
    panAnchor = pos;
  }
}

void CZoomView::OnLButtonUp(uint32_t flags, Point p) {
  if (!leftDown) return;
  leftDown = 0;
  ReleaseMouse();
  if (panning) {
    panning = 0;
    return;
  }
  const int32_t bits = ModifierBitsFromMouseFlags(flags);
  const Point zoomed{p.x + scrollX - centreX, p.y + scrollY - centreY};
  if (!HotLinesMouseUp(p, bits)) ToolMouseUp(zoomed, bits);
}

void CZoomView::OnLButtonDblClk(uint32_t flags, Point p) {
  const Point zoomed{p.x + scrollX - centreX, p.y + scrollY - centreY};
  ToolMouseDown(zoomed, ModifierBitsFromMouseFlags(flags), true);
}

void CZoomView::OnRButtonDown(uint32_t, Point p) { ShowContextMenu(p.x, p.y); }

LRESULT CZoomView::OnContextMenuMsg(WPARAM, LPARAM) {
  Point p = GetCursorPos();
  ScreenToClient(p);
  ShowContextMenu(p.x, p.y);
  return 0;
}

void CZoomView::ZoomViewKeyDown(uint32_t key) {
  if (key != VK_RETURN && key != VK_SPACE) DefWindowProc(WM_KEYDOWN, key, 0);
  HoverRefresh();
}

void CZoomView::OnKeyDownMsg(uint32_t key, uint32_t, uint32_t) { ZoomViewKeyDown(key); }

void CZoomView::OnKeyUpMsg(uint32_t key, uint32_t, uint32_t) {
  DefWindowProc(WM_KEYUP, key, 0);
  HoverRefresh();
}

bool CZoomView::OnSetCursorMsg(Wnd* w, uint32_t hit, uint32_t msg) {
  if (w != this || hit != HTCLIENT) return DefWindowProc(WM_SETCURSOR, 0, MAKELPARAM(hit, msg)) != 0;
  if (PanModeEngaged()) {
    TrackTools({0, 0}, 0);
    if (scroller) scroller->HideRulerMarkers();
    SetCursor(handCursor);
    return true;
  }
  Point p = GetCursorPos();
  ScreenToClient(p);
  SetViewCursor(p.x, p.y, CurrentModifierBits());
  return true;
}

void CZoomView::SetViewCursor(int32_t, int32_t, int32_t) {
  for (CViewTool* t : tools_)
    if ((t->activityMask & activeToolBits) != 0 && t->HidesSystemCursor()) {
      static const Cursor none(static_cast<const Picture*>(nullptr));
      SetCursor(&none);
      return;
    }
  const Cursor* c = LoadCursor(IDC_VIEW_CURSOR);
  SetCursor(c ? c : LoadCursor(IDC_CROSS));
}

void CZoomView::OnMouseUpRecord(Point client, uint32_t flags, int32_t bits) {
  (void)flags;
  if (mouseDisabled || (gCapturingView && gCapturingView != this)) return;
  const Point zoomed{client.x + scrollX - centreX, client.y + scrollY - centreY};
  if (image && !HotLinesMouseUp(client, bits)) ToolMouseUp(zoomed, bits);
  if (!IsToolBusy()) {
    leftDown = 0;
    ReleaseMouse();
  }
}

// ---- timers ----

void CZoomView::OnTimerId(uintptr_t id) {
  switch (id) {
    case kAutoscrollTimer: {
      if (panning) return;
      Point p = GetCursorPos();
      ScreenToClient(p);
      if (autoscrollRect.Contains(p)) return;
      auto beyond = [](int32_t v, int32_t lo, int32_t hi) { return v < lo ? v - lo : (v >= hi ? v - hi + 1 : 0); };
      const int32_t dx = extentWidth >= pageWidth ? beyond(p.x, autoscrollRect.left, autoscrollRect.right) : 0;
      const int32_t dy = extentHeight >= pageHeight ? beyond(p.y, autoscrollRect.top, autoscrollRect.bottom) : 0;
      ScrollBy(dx, dy, true);
      break;
    }
    case kAntsTimer:
      if (painted == 1) AnimateSelection();
      break;
    case kChangesTimer:
      CommitChanges();
      break;
    case kShortTimer:
      KillTimer(kShortTimer);
      shortRunning = 0;
      break;
    default:
      break;
  }
}

void CZoomView::AnimateSelection() {
  if (!image || !HasSelection() || !IsWindow()) return;
  CDrawDC dc;
  dc.AttachWindow(this);
  Rect ir, cr;
  GetVisibleImageRect(ir, cr);
  DrawSelectionFrame(dc, cr);
}

// ---- drawing ----

void CZoomView::SetDrawMode(int32_t mode) {
  drawMode = mode;
  SharedDrawMode() = mode;
}

void CZoomView::SetOutline(const COutlineContour* source, int32_t ppem) {
  if (source && source->PointCount() > 0)
    outline = *source;
  else
    outline.Clear();
  pixelsPerEm = ppem < 1 ? 1 : ppem;
}

void CZoomView::Draw(CDrawDC& dc) {
  painted = 0;
  DC* d = dc.drawDC;
  if (!d) return;
  const Rect client{0, 0, pageWidth, pageHeight};
  d->IntersectClipRect(client);
  const Rect clip = Intersect(d->GetClipBox(), client);
  Rect ir, cr;
  const bool visible = image && GetVisibleImageRect(clip, ir, cr);
  const SColorRGBA* pattern = GetTransparencyPattern();
  // The background around the image part; the part itself is drawn over in full.
  const Brush* background = ViewBackground();
  if (!visible) {
    d->FillRect(client, background);
  } else {
    const Rect c = Intersect(cr, client);
    d->FillRect({client.left, client.top, client.right, c.top}, background);
    d->FillRect({client.left, c.bottom, client.right, client.bottom}, background);
    d->FillRect({client.left, c.top, c.left, c.bottom}, background);
    d->FillRect({c.right, c.top, client.right, c.bottom}, background);
    if (!pattern) d->FillRect(cr, GetStockBrush(WHITE_BRUSH));
    RenderImagePart(dc, ir, cr, clip);
  }
  DrawAfterBlit(dc);
  if (visible) DrawSelectionFrame(dc, cr);
  if (!PanModeEngaged()) {
    const std::vector<CViewTool*> tools = tools_;
    for (CViewTool* t : tools) t->OnViewPainted(dc);
    for (CViewTool* t : tools) t->DrawFeedback(0, &dc);
  }
  if (image && (extentWidth <= pageWidth || extentHeight <= pageHeight)) {
    Rect whole = ImageToClientRect(image->GetBounds());
    if (!whole.IsEmpty()) {
      whole.Inflate(1, 1);
      d->FrameRect(whole, GetStockBrush(BLACK_BRUSH));
    }
  }
  if (DrawsOverlay() && image) DrawHotLines(dc, ImageToClientRect(image->GetBounds()), 2);
  painted = 1;
}

void CZoomView::RenderImagePart(CDrawDC& dc, const Rect& ir, const Rect& cr, const Rect& clip) {
  DC* d = dc.drawDC;
  const Rect target = Intersect(cr, clip);
  if (target.IsEmpty()) return;
  const SColorRGBA* pattern = GetTransparencyPattern();
  const int16_t z = static_cast<int16_t>(ZoomFactor());
  auto layers = [&](CDrawDC& buffer) {
    DrawOverImage(buffer, cr);
    if (ShowsOutline() && HasOutline()) DrawOutline(buffer, target);
    if (showGrid) DrawGrid(buffer, cr, true);
    if (DrawsOverlay()) DrawHotLines(buffer, cr, 1);
  };
  // In place: the window's own 32-bit pixels are the section, so nothing is copied twice.
  auto* surface = dynamic_cast<Surface*>(d->GetBitmap());
  const Point viewport = d->GetViewportOrg();
  if (surface && viewport.x == 0 && viewport.y == 0 && surface->Stride() <= 0x7fff &&
      Intersect(target, surface->Bounds()) == target) {
    uint8_t* bits = surface->Bits() + static_cast<size_t>(target.top) * surface->Stride() +
                    static_cast<size_t>(target.left) * 4;
    CPixMap rows;
    rows.SetPixelFormat(32, nullptr);
    rows.Attach(bits, static_cast<uint16_t>(0x8000 | surface->Stride()), target.left, target.top, target.right,
                target.bottom, false);
    CPixMap::RenderZoomed(*image, rows, {ir.left, ir.top}, z, cr, cr, pattern);
    CDrawDC buffer;
    buffer.AttachDIBRows(d, bits, surface->Stride(), target);
    buffer.centredDots = dc.centredDots;
    layers(buffer);
    buffer.DetachDIBSection();
    buffer.drawDC = nullptr;
    return;
  }
  if (!section_ || section_->GetBounds() != target) section_ = std::make_unique<CPixMapDIB>(target);
  if (!pattern) section_->Clear();
  CPixMap::RenderZoomed(*image, *section_, {ir.left, ir.top}, z, cr, cr, pattern);
  if (Surface* s = section_->GetSection()) {
    DC memory(s);
    CDrawDC buffer;
    buffer.AttachDIBSection(&memory, s, target.left, target.top);
    buffer.centredDots = dc.centredDots;
    layers(buffer);
    buffer.DetachDIBSection();
    buffer.drawDC = nullptr;
    d->BitBlt(target.left, target.top, target.Width(), target.Height(), &memory, 0, 0, SRCCOPY);
  }
}

void CZoomView::DrawGrid(CDrawDC& dc, const Rect& rect, bool bufferMode) {
  const int32_t z = ZoomFactor();
  const SAppSettings* settings = AppSettings();
  const int32_t gridZoom = settings ? settings->Editor.GridZoom : 5;
  if (z < gridZoom || rect.IsEmpty()) return;
  const ColorRef colour = settings ? static_cast<ColorRef>(settings->Colors.Grids) : ColorRef{0xF0CAA6};
  for (int32_t y = rect.top; y < rect.bottom; y += z) {
    if (bufferMode)
      dc.DottedHLineDIB(y, rect.left, rect.right - 1, colour, colour, 50);
    else
      dc.DottedHLine(y, rect.left, rect.right - 1, colour, colour, 50);
  }
  for (int32_t x = rect.left; x < rect.right; x += z) {
    if (bufferMode)
      dc.DottedVLineDIB(x, rect.top, rect.bottom - 1, colour, colour, 50);
    else
      dc.DottedVLine(x, rect.top, rect.bottom - 1, colour, colour, 50);
  }
}

void CZoomView::DrawOutline(CDrawDC& dc, const Rect& clip) {
  const COutlineContour* o = GetOutline();
  if (!o || o->PointCount() <= 0) return;
  const double em = GetOutlineEm();
  if (em <= 0) return;
  const Point zoomedSize = ZoomPoint({GetPixelsPerEm(), GetPixelsPerEm()});
  const double sx = zoomedSize.x / em;
  const double sy = IsYUp() ? -sx : sx;
  if (GetOutlineMode() >= 3) return;
  Point origin{originX, originY};
  ImageToClient(origin);
  CDirectDrawer drawer(origin.x, origin.y, dc);
  drawer.colour = GetOutlineColor();
  const int32_t saved = dc.centredDots;
  if (GetOutlineMode() == 2) dc.centredDots = 1;
  o->DrawTo(clip, sx, sy, 0.0, drawer);
  dc.centredDots = saved;
}

// ---- images ----

void CZoomView::SetDisplayOrigin(int32_t x, int32_t y) {
  originX = x;
  originY = y;
  originBounds = image ? image->GetBounds() : Rect{};
}

void CZoomView::OffsetOrigin(int32_t dx, int32_t dy) {
  originX += static_cast<int16_t>(dx);
  originY += static_cast<int16_t>(dy);
}

void CZoomView::SetImage(CPixMap* newImage, int32_t x, int32_t y, bool invalidate, bool owns) {
  if (!newImage) throw PixMapException(ErrCode::kNoPixels, "no image");
  if (ownsImage && image != newImage) delete image;
  if (IsWindow()) {
    KillTimer(kChangesTimer);
    KillTimer(kAntsTimer);
  }
  changesRunning = antsRunning = 0;
  image = newImage;
  ownsImage = owns ? 1 : 0;
  SetDisplayOrigin(x, y);
  const Point zoomed = ZoomPoint({image->Width(), image->Height()});
  SetExtent(zoomed.x, zoomed.y, invalidate);
  OnImageBoundsChanged(image->GetBounds());
  if (scroller) scroller->BuildZoomMenu();
  if (IsWindow()) Invalidate();
  StartIdleTimers();
}

void CZoomView::NewImage(int32_t width, int32_t height, int32_t x, int32_t y, int32_t depth, const PaletteRef& palette,
                         bool invalidate) {
  auto fresh = std::make_unique<CPixMap>(Rect{0, 0, width, height}, depth, palette);
  CZoomView::SetImage(fresh.release(), x, y, invalidate, true);
}

void CZoomView::ResizeImage(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x, int32_t y, bool flag,
                            bool keepPixels) {
  if (!image) throw PixMapException(ErrCode::kNoPixels, "no image");
  (void)flag;
  image->SetBounds(left, top, right, bottom, 0, keepPixels);
  SetDisplayOrigin(x, y);
  const Point zoomed = ZoomPoint({image->Width(), image->Height()});
  SetExtent(zoomed.x, zoomed.y, false);
  OnImageBoundsChanged(image->GetBounds());
  if (scroller) scroller->BuildZoomMenu();
  if (IsWindow()) Invalidate();
}

void CZoomView::ReplaceImage(CPixMap* newImage) {
  if (image != newImage) delete image;
  image = newImage;
  if (!image) return;
  OnImageBoundsChanged(image->GetBounds());
  if (scroller) scroller->BuildZoomMenu();
  if (IsWindow()) Invalidate();
}

void CZoomView::FreeImage() {
  if (ownsImage) delete image;
  image = nullptr;
  ownsImage = 0;
  SetExtent(0, 0, true);
}

void CZoomView::OnImageBoundsChanged(const Rect&) {
  if (!image) return;
  const Point zoomed = ZoomPoint({image->Width(), image->Height()});
  if (zoomed.x != extentWidth || zoomed.y != extentHeight) SetExtent(zoomed.x, zoomed.y, false);
}

void CZoomView::OnImageResized(double, double) {
  if (!image) return;
  const Point zoomed = ZoomPoint({image->Width(), image->Height()});
  SetExtent(zoomed.x, zoomed.y, false);
  OnImageBoundsChanged(image->GetBounds());
  if (scroller) scroller->BuildZoomMenu();
  if (IsWindow()) Invalidate();
}

bool CZoomView::NormalizeImageOrigin(bool ownCorner) {
  if (!image) return false;
  const Rect b = image->GetBounds();
  int32_t mx = 0, my = 0;  // the image's move
  if (ownCorner) {
    if (b.left == 0 && b.top == 0 && b == originBounds) return false;
    mx = -b.left;
    my = -b.top;
  } else {
    if (b == originBounds) return false;
    mx = -b.left;
    my = -b.top;
  }
  image->Offset(mx, my);
  if (HasOutline() && !IsYUp() && KeepsOrigin()) {
    const double u = GetOutlineEm() / std::max(1, GetPixelsPerEm());
    const int32_t ox = ownCorner ? mx : b.left - originBounds.left;
    const int32_t oy = ownCorner ? my : b.top - originBounds.top;
    outline.Offset(static_cast<int32_t>(std::ceil(ox * u)), static_cast<int32_t>(std::ceil(oy * u)));
  }
  const Point zoomed = ZoomPoint({image->Width(), image->Height()});
  SetExtent(zoomed.x, zoomed.y, false);
  if (KeepsOrigin()) {
    SetDisplayOrigin(0, 0);
  } else {
    if (!ownCorner) OffsetOrigin(originBounds.left - b.left, originBounds.top - b.top);
    else OffsetOrigin(mx, my);
    originBounds = image->GetBounds();
  }
  if (IsWindow()) Invalidate();
  return true;
}

// ---- streams ----

void CZoomView::WriteState(LStream& stream) const {
  stream.WriteInt8(image ? 1 : 0);
  if (image) {
    stream.WriteInt32(originX);
    stream.WriteInt32(originY);
    image->WriteWithMask(stream, nullptr);
  }
  stream.WriteInt8(outline.PointCount() > 0 ? 1 : 0);
  if (outline.PointCount() > 0) outline.Write(stream);
}

void CZoomView::ReadState(LStream& stream) {
  uint8_t has = 0;
  stream.ReadInt8(has);
  if ((has != 0) != (image != nullptr)) throw PixMapException(ErrCode::kInternalCheck, "state does not match the view");
  if (has) {
    int32_t x = 0, y = 0;
    stream.ReadInt32(x).ReadInt32(y);
    image->ReadWithMask(stream, nullptr);
    originX = x;
    originY = y;
    originBounds = image->GetBounds();
    const Point zoomed = ZoomPoint({image->Width(), image->Height()});
    SetExtent(zoomed.x, zoomed.y, true);
  } else {
    FreeImage();
  }
  outline.Clear();
  uint8_t hasOutline = 0;
  stream.ReadInt8(hasOutline);
  if (hasOutline) outline.Read(stream);
}

// ---- the rest ----

CRuler* CZoomView::GetHorzRuler() const {
  return topBar && scroller && scroller->showRulers ? topBar->Ruler() : nullptr;
}

CRuler* CZoomView::GetVertRuler() const {
  return leftBar && scroller && scroller->showRulers ? leftBar->Ruler() : nullptr;
}

Button* CZoomView::GetKeyboardLockButton() const { return bottomBar ? bottomBar->KeyboardLockButton() : nullptr; }

Wnd* CZoomView::GetZoomControl() const { return bottomBar ? bottomBar->ZoomControl() : nullptr; }

CColorWnd* CZoomView::GetColorStrip() const { return topBar ? topBar->ColorStrip() : nullptr; }

void CZoomView::OnBarZoom(uint32_t id) {
  if (scroller) scroller->SendMessage(WM_COMMAND, id, 0);
}

void CZoomView::SetBars(CDlgViewTop* top, CDlgViewBottom* bottom, CDlgViewLeft* left, CDlgViewRight* right) {
  topBar = top;
  bottomBar = bottom;
  leftBar = left;
  rightBar = right;
}

void CZoomView::AttachScroller() {
  if (scroller) scroller->AttachRulers();
}

int32_t CZoomView::FillColorMeter(SColorMeterInfo& info) const {
  if (!image) {
    info.hasAlpha = 0;
    info.hasColor = 0;
    info.color = SColorRGBA::FromWord(0xff000000u);
    info.hiddenMask = -1;
    return 0;
  }
  info.hasAlpha = image->GetDepth() == 32 ? 1 : 0;
  info.hasColor = image->GetDepth() != 1 ? 1 : 0;
  info.color = image->foreColor;
  if (!scroller || (scroller->mouseX == kNoPoint && scroller->mouseY == kNoPoint)) {
    info.hiddenMask = -1;
    return 0;
  }
  info.hiddenMask = 0;
  const Point p = UnzoomPoint({scroller->mouseX, scroller->mouseY});
  info.imageX = static_cast<int16_t>(p.x);
  info.imageY = static_cast<int16_t>(p.y);
  info.shownX = DisplayX(info.imageX);
  info.shownY = DisplayY(info.imageY);
  info.color = image->GetPixelColor(info.imageX, info.imageY);
  return 1;
}
