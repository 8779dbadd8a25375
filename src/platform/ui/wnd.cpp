// The toolkit-free half of windows: message dispatch, painting bookkeeping, dialog-item helpers,
// key state and the dialog font.
#include "platform/ui/wnd.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/gdi/gdi_objects.h"
#include "platform/ui/app.h"
#include "platform/ui/controls.h"
#include "platform/ui/cursor.h"
#include "platform/ui/frame.h"
#include "platform/ui/ui_internal.h"

namespace plat {

namespace {

// Maps the serial of each registered window to its object. Serials count up from 1 and are not
// handed out again, so a kept serial can tell that its window is gone where a kept pointer could
// not; 0 means not registered.
struct Registry {
  uint64_t nextSerial = 1;
  std::unordered_map<uint64_t, Wnd*> live;
};
Registry& Reg() {
  static Registry r;
  return r;
}

}  // namespace

const MessageMap* Wnd::ThisMap() {
  static constexpr MessageMap map{&CmdTarget::ThisMap, nullptr, 0};
  return &map;
}

Wnd::Wnd() = default;

// The native window goes first, while the serial still finds this object. Unregister runs only if
// a serial is still set by then.
Wnd::~Wnd() {
  deleting_ = true;
  if (native_) DestroyWindow();
  if (serial_) Unregister();
}

// Null for a serial whose window has gone. Code below that sends a message keeps the serial and
// asks here afterwards, before it touches a member again.
Wnd* Wnd::FromSerial(uint64_t serial) {
  auto it = Reg().live.find(serial);
  return it == Reg().live.end() ? nullptr : it->second;
}

void Wnd::Register(Wnd* parent) {
  serial_ = Reg().nextSerial++;
  Reg().live[serial_] = this;
  parent_ = parent;
  if (parent) parent->children_.push_back(this);
}

// Children are cut loose, not deleted: they lose their parent pointer but keep their own serials.
// The serial is cleared last because the registry entry is erased by it.
void Wnd::Unregister() {
  if (parent_) std::erase(parent_->children_, this);
  for (Wnd* c : children_) c->parent_ = nullptr;
  children_.clear();
  parent_ = nullptr;
  Reg().live.erase(serial_);
  serial_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Messages.

namespace internal {

int32_t& OpenProgramCalls() {
  thread_local int32_t open = 1;
  return open;
}

void ReportUncaught(std::exception_ptr error) noexcept {
  try {
    if (App* app = App::Get()) app->ReportUncaught(error);
  } catch (...) {
    // A report that fails itself has nobody left to tell.
  }
}

}  // namespace internal

// Calls the window procedure directly and waits for its answer. When the outermost call of a
// toolkit turn throws, the exception is reported and the answer stays 0.
LRESULT Wnd::SendMessage(uint32_t msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  internal::CallProgram([&] { result = WindowProc(msg, wParam, lParam); });
  return result;
}

// Handlers come first; the default runs only for a message that OnWndMsg left unhandled.
LRESULT Wnd::WindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(msg, wParam, lParam, &result)) result = DefWindowProc(msg, wParam, lParam);
  return result;
}

// Commands and notifications are routed by control id and code through OnCommand and OnNotify, so
// they never reach the message map lookup at the end. True means handled, with the answer in
// *result.
bool Wnd::OnWndMsg(uint32_t msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_COMMAND) {
    if (OnCommand(wParam, lParam)) {
      *result = 1;
      return true;
    }
    return false;
  }
  if (msg == WM_NOTIFY) {
    LRESULT r = 0;
    if (OnNotify(wParam, lParam, &r)) {
      *result = r;
      return true;
    }
    return false;
  }
  return DispatchMapMessage(msg, wParam, lParam, result);
}

LRESULT Wnd::DefWindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      // Nobody paints: the background is erased and the window counts as painted.
      if (surface_) PaintDC dc(this);
      return 0;
    case WM_ERASEBKGND: {
      auto* dc = reinterpret_cast<DC*>(wParam);
      // Answering 0 tells BeginPaint that nothing was erased, which it passes on in ps.erase.
      if (!dc || !background_) return 0;
      dc->FillRect(GetClientRect(), background_);
      return 1;
    }
    case WM_CLOSE: DestroyWindow(); return 0;
    case WM_SETCURSOR:
      // The parent may choose first; otherwise the window's own cursor.
      if (!IsTopLevel() && parent_ && parent_->SendMessage(WM_SETCURSOR, wParam, lParam)) return 1;
      // wParam names the window under the mouse. A parent asked on behalf of a child fails this
      // test, so its default leaves the cursor alone and answers 0, and the child then sets its
      // own.
      if (LOWORD(static_cast<uintptr_t>(lParam)) == HTCLIENT && reinterpret_cast<Wnd*>(wParam) == this)
        SetCursor(classCursor_ ? classCursor_ : LoadCursor(IDC_ARROW));
      return 0;
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU:
      // Children pass these on to their parents.
      if (!IsTopLevel() && parent_) return parent_->SendMessage(msg, wParam, lParam);
      return 0;
    case WM_SETTEXT:
      SetWindowText(lParam ? std::string_view(reinterpret_cast<const char*>(lParam)) : std::string_view());
      return 1;
    // wParam is the buffer size including the terminator, and the answer is the count without it:
    // "Hello" into a buffer of 4 gives "Hel" and answers 3.
    case WM_GETTEXT: {
      const std::string t = GetWindowText();
      auto* out = reinterpret_cast<char*>(lParam);
      if (!out || wParam == 0) return 0;
      const size_t n = std::min(t.size(), static_cast<size_t>(wParam) - 1);
      std::copy_n(t.data(), n, out);
      out[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_SETFONT: SetFont(reinterpret_cast<const Font*>(wParam), lParam != 0); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(font_);
    default: return 0;
  }
}

// The low word of wParam is the id and the high word the notification code. A refused command
// answers true, so it counts as handled and goes no further.
bool Wnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Every command path ends here (menus, accelerators, bars, commands posted on): while a long
  // operation runs, none may change what it reads.
  if (const App* app = App::Get(); app && app->RefusesFor(this)) return true;
  const uint32_t id = LOWORD(wParam);
  int32_t code = HIWORD(wParam);
  // Menus (0) and accelerators (1) carry no control: both are plain commands.
  if (lParam == 0) code = CN_COMMAND;
  return OnCmdMsg(id, code, nullptr, nullptr);
}

// The id and code come from the header, not from wParam. The handler gets the header and the place
// for its answer together in one NotifyCall.
bool Wnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (!hdr) return false;
  NotifyCall call{hdr, result};
  return OnCmdMsg(static_cast<uint32_t>(hdr->idFrom), NotifyCode(hdr->code), &call, nullptr);
}

bool Wnd::PreTranslateMessage(Msg&) { return false; }

void Wnd::SendMessageToDescendants(uint32_t msg, WPARAM wParam, LPARAM lParam, bool deep) {
  // Works from a list of serials, since a handler may destroy children or add new ones while the
  // loop runs. A child that has gone is skipped, and one that dies in its own handler is not
  // descended into.
  std::vector<uint64_t> kids;
  for (Wnd* c : children_) kids.push_back(c->serial_);
  for (uint64_t s : kids) {
    Wnd* c = FromSerial(s);
    if (!c) continue;
    c->SendMessage(msg, wParam, lParam);
    if (deep && FromSerial(s)) c->SendMessageToDescendants(msg, wParam, lParam, true);
  }
}

// Only the serial goes into the queue, not the window pointer. An unregistered window has serial
// 0, for which PostTo answers false.
bool Wnd::PostMessage(uint32_t msg, WPARAM wParam, LPARAM lParam) { return PostTo(serial_.load(), msg, wParam, lParam); }

bool Wnd::PostTo(uint64_t serial, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  return serial != 0 && internal::PostToQueue(serial, msg, wParam, lParam);
}

void Wnd::NotifyParent(uint32_t code) {
  // The control sees its notification first, reflected: a derived control acts on it there,
  // and answering non-zero keeps it from the owner.
  const uint64_t serial = serial_;
  if (SendMessage(WM_REFLECT_BASE + WM_COMMAND, MAKEWPARAM(id_, code), reinterpret_cast<LPARAM>(this)) != 0) return;
  // The reflected handler may have deleted this control, so its owner may be looked up only if the
  // serial is still live.
  if (!FromSerial(serial)) return;
  Wnd* to = GetOwner();
  if (to) to->SendMessage(WM_COMMAND, MAKEWPARAM(id_, code), reinterpret_cast<LPARAM>(this));
}

// The header is passed by address, so it need only live until this returns. Without an owner the
// answer is 0.
LRESULT Wnd::NotifyParentNm(NMHDR& hdr) {
  hdr.hwndFrom = this;
  hdr.idFrom = id_;
  Wnd* to = GetOwner();
  return to ? to->SendMessage(WM_NOTIFY, id_, reinterpret_cast<LPARAM>(&hdr)) : 0;
}

// ---------------------------------------------------------------------------------------------
// Family.

Wnd* Wnd::GetTopLevelParent() {
  // Climbs until a top-level window or one without a parent, so it can answer the window itself.
  Wnd* w = this;
  while (w->parent_ && !w->IsTopLevel()) w = w->parent_;
  return w;
}

// The nearest frame above this window; the window itself does not count, even if it is a frame.
FrameWnd* Wnd::GetParentFrame() const {
  for (Wnd* w = parent_; w; w = w->parent_)
    if (auto* f = dynamic_cast<FrameWnd*>(w)) return f;
  return nullptr;
}

// Unlike GetParentFrame, this starts with the window itself and keeps climbing, so the outermost
// frame wins.
FrameWnd* Wnd::GetTopLevelFrame() const {
  FrameWnd* found = dynamic_cast<FrameWnd*>(const_cast<Wnd*>(this));
  for (Wnd* w = parent_; w; w = w->parent_)
    if (auto* f = dynamic_cast<FrameWnd*>(w)) found = f;
  return found;
}

// True at any depth below this window. A window is not its own child, and null answers false.
bool Wnd::IsChild(const Wnd* w) const {
  for (const Wnd* p = w ? w->parent_ : nullptr; p; p = p->parent_)
    if (p == this) return true;
  return false;
}

// Looks at direct children only and skips those without a native window. With duplicate ids the
// first one registered wins.
Wnd* Wnd::GetDlgItem(uint32_t id) const {
  for (Wnd* c : children_)
    if (c->id_ == id && c->native_) return c;
  return nullptr;
}

// Removal comes first, so a bit named in both arguments ends up set.
void Wnd::ModifyStyle(uint32_t remove, uint32_t add) { style_ = (style_ & ~remove) | add; }

// ---------------------------------------------------------------------------------------------
// Painting bookkeeping.

void Wnd::EnsureSurface(int32_t cx, int32_t cy) {
  // A surface is at least 1 by 1, even for a window squeezed to nothing.
  cx = std::max(cx, 1);
  cy = std::max(cy, 1);
  if (surface_ && surface_->Width() == cx && surface_->Height() == cy) return;
  auto fresh = std::make_unique<Surface>(cx, cy);
  if (surface_) {
    // Keep what was there where it still fits, so that a window that is not repainted at once
    // shows no black.
    const int32_t w = std::min(cx, surface_->Width()), h = std::min(cy, surface_->Height());
    for (int32_t y = 0; y < h; ++y) std::copy_n(surface_->Row(y), w, fresh->Row(y));
  }
  // DCs still on loan must draw into the new bitmap before the old one is freed by the assignment
  // below.
  for (auto& dc : lentDCs_) dc->SelectBitmap(fresh.get());
  surface_ = std::move(fresh);
}

// The surface is resized and marked invalid as a whole before WM_SIZE goes out, so the handler
// already sees the new surface. WM_SIZE is sent even when there is no surface yet.
void Wnd::ClientResized(int32_t cx, int32_t cy, uint32_t kind) {
  if (native_ && surface_) {
    EnsureSurface(cx, cy);
    update_.Clear();
    update_.Add(surface_->Bounds());
    eraseNeeded_ = true;
  }
  SendMessage(WM_SIZE, kind, MAKELPARAM(static_cast<uint32_t>(std::max(cx, 0)), static_cast<uint32_t>(std::max(cy, 0))));
}

// Null validates everything. The pending erase is dropped only once nothing invalid is left.
void Wnd::ValidateRect(const Rect* r) {
  if (r) update_.Subtract(*r);
  else update_.Clear();
  if (update_.IsEmpty()) eraseNeeded_ = false;
}

bool Wnd::GetUpdateRect(Rect* r) const {
  if (r) *r = update_.Bounds();
  return !update_.IsEmpty();
}

void Wnd::PaintPending() {
  // inPaint_ keeps a handler that calls UpdateWindow from starting a second round inside this one.
  if (!surface_ || inPaint_ || update_.IsEmpty()) return;
  // One WM_PAINT for each rectangle of the invalid region, so that the handler draws only
  // what is invalid. The region is valid from here on, as if each handler opened its bracket;
  // what the handlers invalidate meanwhile waits for the next paint.
  const std::vector<Rect> rects = update_.Rects();
  const bool erase = eraseNeeded_;
  update_.Clear();
  eraseNeeded_ = false;
  inPaint_ = true;
  const uint64_t serial = serial_;
  for (const Rect& r : rects) {
    // BeginPaint reads these two instead of the update region, which is already empty. Two
    // separate invalid corners thus give two WM_PAINT messages, each clipped to its own corner.
    paintRect_ = r;
    paintErase_ = erase;
    SendMessage(WM_PAINT);
    // The handler may have destroyed the window, and then no member may be touched, not even to
    // reset inPaint_.
    if (!FromSerial(serial)) return;
  }
  paintRect_ = {};
  inPaint_ = false;
}

void Wnd::UpdateWindow() { PaintPending(); }

DC* Wnd::BeginPaint(PaintStruct& ps) {
  ps = {};
  if (!surface_) {
    // Without a surface the caller still gets a DC, not null, so a paint handler need not check.
    // It is shared and is not kept in lentDCs_.
    static DC none;
    ps.hdc = &none;
    return &none;
  }
  auto dc = std::make_unique<DC>(surface_.get());
  dc->SetWindow(this);
  if (font_) dc->SelectFont(font_);
  // Outside a paint round (WM_PAINT sent by hand) the bracket takes the whole invalid region.
  bool erase = eraseNeeded_;
  if (inPaint_) {
    ps.rcPaint = paintRect_;
    erase = paintErase_;
    // Only the first bracket within one WM_PAINT erases; a second would wipe what the first drew.
    paintErase_ = false;
  } else {
    ps.rcPaint = update_.Bounds();
    update_.Clear();
    eraseNeeded_ = false;
  }
  dc->SelectClipRect(&ps.rcPaint);
  ps.hdc = dc.get();
  // The list owns the DC through a pointer of its own, so ps.hdc stays valid when the vector
  // grows, until EndPaint removes it.
  lentDCs_.push_back(std::move(dc));
  if (erase) {
    // Still to erase when no handler took it.
    ps.erase = !SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps.hdc));
  }
  return ps.hdc;
}

void Wnd::EndPaint(PaintStruct& ps) {
  // The DC is given back first, then the painted part goes to the screen. An empty rectangle
  // presents nothing.
  const Rect painted = ps.rcPaint;
  auto it = std::find_if(lentDCs_.begin(), lentDCs_.end(), [&](const auto& d) { return d.get() == ps.hdc; });
  if (it != lentDCs_.end()) lentDCs_.erase(it);
  ps.hdc = nullptr;
  if (!painted.IsEmpty()) {
    internal::PresentRect(*this, painted);
  }
}

// For drawing outside WM_PAINT: nothing is clipped to the invalid region or validated. Null
// without a surface, unlike BeginPaint. The window owns the DC, and ReleaseDC gives it back.
DC* Wnd::GetDC() {
  if (!surface_) return nullptr;
  auto dc = std::make_unique<DC>(surface_.get());
  dc->SetWindow(this);
  if (font_) dc->SelectFont(font_);
  lentDCs_.push_back(std::move(dc));
  return lentDCs_.back().get();
}

int32_t Wnd::ReleaseDC(DC* dc) {
  auto it = std::find_if(lentDCs_.begin(), lentDCs_.end(), [&](const auto& d) { return d.get() == dc; });
  if (it == lentDCs_.end()) return 0;
  lentDCs_.erase(it);
  // What was drawn through the DC is not recorded, so the whole surface is presented.
  if (surface_) internal::PresentRect(*this, surface_->Bounds());
  return 1;
}

void Wnd::RedrawWindow(const Rect* r, uint32_t flags) {
  if (flags & RDW_INVALIDATE) InvalidateRect(r, (flags & RDW_ERASE) != 0);
  // Children are invalidated in full, whatever r says, and with RDW_UPDATENOW taken out, so that
  // this window paints before they do.
  if (flags & RDW_ALLCHILDREN)
    for (Wnd* c : children_) c->RedrawWindow(nullptr, flags & ~RDW_UPDATENOW);
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
    UpdateWindow();
    if (flags & RDW_ALLCHILDREN)
      for (Wnd* c : children_) c->UpdateWindow();
  }
}

// Moves the pixels of the area by dx, dy and invalidates the strip left behind. With an area of
// rows 0 to 100 and dy 10, src is rows 0 to 90, dst is rows 10 to 100, and rows 0 to 10 become
// invalid.
void Wnd::ScrollWindow(int32_t dx, int32_t dy, const Rect* scroll, const Rect* clip) {
  if (!surface_) return;
  Rect area = scroll ? Intersect(*scroll, surface_->Bounds()) : surface_->Bounds();
  if (clip) area = Intersect(area, *clip);
  if (area.IsEmpty()) return;
  Rect src = area;
  src.Offset(-dx, -dy);
  src = Intersect(src, area);
  Rect dst = src;
  dst.Offset(dx, dy);
  // Rows in the order that never reads a row already written; memmove within a row.
  for (int32_t i = 0, h = dst.Height(); i < h; ++i) {
    // Moving down copies from the bottom row up; otherwise the top rows would overwrite source
    // rows not yet copied.
    const int32_t row = dy > 0 ? h - 1 - i : i;
    std::memmove(surface_->Row(dst.top + row) + dst.left, surface_->Row(src.top + row) + src.left,
                 static_cast<size_t>(dst.Width()) * 4);
  }
  // Invalid parts move with the pixels they were to repaint; what the move uncovered is
  // invalid.
  UpdateRegion moved;
  // Collected in a region of its own, because update_ must not change while its rectangles are
  // being read.
  for (const Rect& r : update_.Rects()) moved.Add(Intersect(r, area));
  moved.AddMoved(dx, dy, area);
  for (const Rect& r : moved.Rects()) update_.Add(r);
  if (dx > 0) {
    // The strip is capped at the area's far edge: a move by more than the width invalidates the
    // whole area and nothing beyond it.
    const Rect r{area.left, area.top, std::min(area.left + dx, area.right), area.bottom};
    InvalidateRect(&r, true);
  } else if (dx < 0) {
    const Rect r{std::max(area.right + dx, area.left), area.top, area.right, area.bottom};
    InvalidateRect(&r, true);
  }
  if (dy > 0) {
    const Rect r{area.left, area.top, area.right, std::min(area.top + dy, area.bottom)};
    InvalidateRect(&r, true);
  } else if (dy < 0) {
    const Rect r{area.left, std::max(area.bottom + dy, area.top), area.right, area.bottom};
    InvalidateRect(&r, true);
  }
  internal::PresentRect(*this, area);
}

// ---------------------------------------------------------------------------------------------
// Scroll bars.

bool ScrollModel::Set(const ScrollInfo& change) {
  // Compared with the state after clamping, so asking for a position past the end while already at
  // the end answers false.
  const ScrollInfo before = info_;
  if (change.mask & SIF_RANGE) {
    info_.min = change.min;
    info_.max = change.max;
  }
  if (change.mask & SIF_PAGE) info_.page = change.page;
  if (change.mask & SIF_POS) info_.pos = change.pos;
  // The position stays where the page still fits.
  info_.pos = std::clamp(info_.pos, info_.min, std::max(info_.min, Top()));
  return info_.min != before.min || info_.max != before.max || info_.page != before.page || info_.pos != before.pos;
}

int32_t ScrollModel::Top() const {
  // The highest position at which a full page still shows: 0..99 with a page of 10 gives 99 - 10 +
  // 1 = 90. Without a page it is max itself. The 64-bit sum is clamped back into int32_t.
  const int64_t top = info_.page > 0 ? int64_t{info_.max} - info_.page + 1 : info_.max;
  return static_cast<int32_t>(std::clamp<int64_t>(top, INT32_MIN, INT32_MAX));
}

// False when the page covers the whole range: 0..99 with a page of 100 has its top at 0.
bool ScrollModel::CanScroll() const { return Top() > info_.min; }

// Plays one scroll action of the user: the message itself, then SB_ENDSCROLL unless the thumb is
// still being dragged. The handler may destroy the model's owner, so `alive` is asked after each
// message, and false means that the model must not be touched.
bool SendUserScroll(Wnd* to, uint32_t msg, LPARAM from, ScrollModel& model, uint32_t code, int32_t trackPos,
                    const std::function<bool()>& alive) {
  if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) model.trackPos = trackPos;
  if (code == SB_THUMBTRACK) model.tracking = true;
  // The message has room for only 16 bits of the position: 70000 arrives as 4464. The full value
  // is in model.trackPos, which GetScrollInfo hands out during a drag.
  const uint32_t pos = (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) ? static_cast<uint16_t>(trackPos) : 0;
  if (to) to->SendMessage(msg, MAKEWPARAM(code, pos), from);
  if (!alive()) return false;
  if (code == SB_THUMBPOSITION) model.tracking = false;
  if (code != SB_THUMBTRACK && code != SB_ENDSCROLL && to) {
    to->SendMessage(msg, MAKEWPARAM(SB_ENDSCROLL, 0), from);
    if (!alive()) return false;
  }
  return true;
}

namespace {
bool KnownBar(int32_t bar) { return bar == SB_HORZ || bar == SB_VERT; }
uint32_t BarStyle(int32_t bar) { return bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL; }
}  // namespace

bool Wnd::SetScrollInfo(int32_t bar, const ScrollInfo& info, bool) {
  if (!KnownBar(bar)) return false;
  ScrollModel& m = scroll_[static_cast<size_t>(bar)];
  m.Set(info);
  // A bar comes and goes with something to scroll.
  if (info.mask & (SIF_RANGE | SIF_PAGE)) {
    // Only a change of range or page decides this anew, overriding an earlier ShowScrollBar. A
    // change of position alone leaves the bar shown or hidden as it was.
    scrollShown_[static_cast<size_t>(bar)] = m.CanScroll();
    style_ = m.CanScroll() ? (style_ | BarStyle(bar)) : (style_ & ~BarStyle(bar));
  }
  internal::ShowScrollState(*this, bar);
  return true;
}

bool Wnd::GetScrollInfo(int32_t bar, ScrollInfo& info) const {
  if (!KnownBar(bar)) return false;
  const ScrollModel& m = scroll_[static_cast<size_t>(bar)];
  // The caller's mask is put back after the copy, but it does not select anything: the fields are
  // filled whatever it says.
  const uint32_t mask = info.mask;
  info = m.Info();
  info.mask = mask;
  // Outside a drag the track position is simply the current position.
  info.trackPos = m.tracking ? m.trackPos : m.Info().pos;
  return true;
}

// Answers the position before the change, or 0 for an unknown bar. SetScrollInfo clamps the new
// one.
int32_t Wnd::SetScrollPos(int32_t bar, int32_t pos, bool redraw) {
  if (!KnownBar(bar)) return 0;
  const int32_t old = scroll_[static_cast<size_t>(bar)].Info().pos;
  ScrollInfo i;
  i.mask = SIF_POS;
  i.pos = pos;
  SetScrollInfo(bar, i, redraw);
  return old;
}

int32_t Wnd::GetScrollPos(int32_t bar) const { return KnownBar(bar) ? scroll_[static_cast<size_t>(bar)].Info().pos : 0; }

void Wnd::SetScrollRange(int32_t bar, int32_t min, int32_t max, bool redraw) {
  ScrollInfo i;
  i.mask = SIF_RANGE;
  i.min = min;
  i.max = max;
  SetScrollInfo(bar, i, redraw);
}

void Wnd::GetScrollRange(int32_t bar, int32_t* min, int32_t* max) const {
  // For an unknown bar the outputs get the values of a fresh ScrollInfo.
  ScrollInfo i;
  GetScrollInfo(bar, i);
  if (min) *min = i.min;
  if (max) *max = i.max;
}

void Wnd::ShowScrollBar(int32_t bar, bool show) {
  for (int32_t b : {SB_HORZ, SB_VERT}) {
    // SB_BOTH matches both rounds of the loop; another value matches at most one.
    if (bar != b && bar != SB_BOTH) continue;
    scrollShown_[static_cast<size_t>(b)] = show;
    style_ = show ? (style_ | BarStyle(b)) : (style_ & ~BarStyle(b));
    internal::ShowScrollState(*this, b);
  }
}

bool Wnd::IsScrollBarShown(int32_t bar) const { return KnownBar(bar) && scrollShown_[static_cast<size_t>(bar)]; }

void Wnd::UserWindowScroll(int32_t bar, uint32_t code, int32_t trackPos) {
  if (!KnownBar(bar)) return;
  // The scroll model is a member of this window, so the check needs a copy of the serial that
  // outlives it.
  const uint64_t serial = serial_;
  if (SendUserScroll(this, bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, 0, scroll_[static_cast<size_t>(bar)], code,
                     trackPos, [serial] { return FromSerial(serial) != nullptr; }))
    internal::ShowScrollState(*this, bar);
}

// ---------------------------------------------------------------------------------------------
// Dropped files.

void Wnd::DragAcceptFiles(bool accept) {
  exStyle_ = accept ? (exStyle_ | WS_EX_ACCEPTFILES) : (exStyle_ & ~WS_EX_ACCEPTFILES);
  internal::AcceptDrops(*this, accept);
}

// Index 0xFFFFFFFF asks for the number of files. Any other index answers the length of that name
// in bytes and copies it if `name` is given; past the end it answers 0 and leaves `name` alone.
uint32_t DragQueryFile(const DropFiles* drop, uint32_t index, std::string* name) {
  if (!drop) return 0;
  if (index == 0xFFFFFFFFu) return static_cast<uint32_t>(drop->files.size());
  if (index >= drop->files.size()) return 0;
  if (name) *name = drop->files[index];
  return static_cast<uint32_t>(drop->files[index].size());
}

bool DragQueryPoint(const DropFiles* drop, Point* point) {
  if (!drop) return false;
  if (point) *point = drop->point;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Timers.

uintptr_t Wnd::SetTimer(uintptr_t id, uint32_t ms) {
  App* app = App::Get();
  // A timer needs a running application and a native window; 0 reports that none was set.
  if (!app || !native_) return 0;
  app->Timers()->Set(this, id, ms);
  return id;
}

bool Wnd::KillTimer(uintptr_t id) {
  App* app = App::Get();
  return app && app->Timers()->Kill(this, id);
}

// ---------------------------------------------------------------------------------------------
// Dialog-item helpers.

void Wnd::SetDlgItemText(uint32_t id, std::string_view text) {
  if (Wnd* w = GetDlgItem(id)) w->SetWindowText(text);
}

std::string Wnd::GetDlgItemText(uint32_t id) const {
  Wnd* w = GetDlgItem(id);
  return w ? w->GetWindowText() : std::string();
}

void Wnd::SetDlgItemInt(uint32_t id, int32_t value, bool isSigned) {
  // Unsigned shows the same 32 bits differently: -1 becomes "4294967295".
  SetDlgItemText(id, isSigned ? std::to_string(value) : std::to_string(static_cast<uint32_t>(value)));
}

// Accepts blanks around one run of digits, with a minus sign only when signed. Anything else, an
// empty text or a value out of range answers 0 with *ok false, so only `ok` tells a failure from a
// real 0.
int32_t Wnd::GetDlgItemInt(uint32_t id, bool* ok, bool isSigned) const {
  const std::string t = GetDlgItemText(id);
  const char* p = t.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  bool neg = false;
  if (isSigned && *p == '-') {
    neg = true;
    ++p;
  }
  int64_t v = 0;
  bool digits = false;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p++ - '0');
    digits = true;
    // Stopping just past the 32-bit limit keeps v from overflowing on long input; the range test
    // below then rejects it.
    if (v > 0xFFFFFFFFll) break;
  }
  while (*p == ' ' || *p == '\t') ++p;
  // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
  // Unsigned values above 0x7FFFFFFF come back as negative int32_t, to be cast by the caller.
  const bool good = digits && *p == 0 && (isSigned ? v <= (neg ? 0x80000000ll : 0x7FFFFFFFll) : v <= 0xFFFFFFFFll);
  if (ok) *ok = good;
  if (!good) return 0;
  return static_cast<int32_t>(neg ? -v : v);
}

void Wnd::CheckDlgButton(uint32_t id, int32_t state) {
  // The cast also covers a missing item: both null and a control that is not a Button do nothing.
  if (auto* b = dynamic_cast<Button*>(GetDlgItem(id))) b->SetCheck(state);
}

int32_t Wnd::IsDlgButtonChecked(uint32_t id) const {
  auto* b = dynamic_cast<Button*>(GetDlgItem(id));
  return b ? b->GetCheck() : 0;
}

void Wnd::CheckRadioButton(uint32_t first, uint32_t last, uint32_t check) {
  // Both ends are included. Ids in between that are missing or not buttons are passed over, and a
  // `check` outside the range clears the whole group.
  for (uint32_t id = first; id <= last; ++id) CheckDlgButton(id, id == check ? 1 : 0);
}

int32_t Wnd::GetCheckedRadioButton(uint32_t first, uint32_t last) const {
  // The first checked id wins; 0 means that none is checked.
  for (uint32_t id = first; id <= last; ++id)
    if (IsDlgButtonChecked(id)) return static_cast<int32_t>(id);
  return 0;
}

LRESULT Wnd::SendDlgItemMessage(uint32_t id, uint32_t msg, WPARAM w, LPARAM l) {
  Wnd* c = GetDlgItem(id);
  return c ? c->SendMessage(msg, w, l) : 0;
}

// ---------------------------------------------------------------------------------------------
// Key state.

namespace {
std::array<uint8_t, 256>& Keys() {
  static std::array<uint8_t, 256> keys{};  // bit 0x80 down, bit 0x01 toggled
  return keys;
}
Point& CursorPos() {
  static Point p;
  return p;
}
}  // namespace

int16_t GetKeyState(uint32_t vk) {
  const uint8_t k = Keys()[vk & 0xFF];
  // Bit 15 is the sign bit of the answer, so a key held down gives a negative number, and bit 0 is
  // the toggle state.
  return static_cast<int16_t>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

// Reads the same table as GetKeyState and only drops the toggle bit.
int16_t GetAsyncKeyState(uint32_t vk) { return static_cast<int16_t>(GetKeyState(vk) & 0x8000); }

void SetKeyState(uint32_t vk, bool down) {
  uint8_t& k = Keys()[vk & 0xFF];
  // The toggle flips only when the key goes from up to down, so repeated presses of a held key
  // leave it alone. This must be tested before the down bit is written.
  if (down && !(k & 0x80)) k ^= 0x01;
  k = static_cast<uint8_t>(down ? (k | 0x80) : (k & ~0x80));
}

void ResetKeyStates() { Keys().fill(0); }

Point GetCursorPos() { return CursorPos(); }
// Records the point for GetCursorPos; nothing here moves a pointer on screen.
void SetCursorPosForInput(Point screen) { CursorPos() = screen; }

// ---------------------------------------------------------------------------------------------
// The dialog font and its units.

const Font* DialogFont() {
  // Made on the first call and kept until the program ends; callers borrow the pointer and must
  // not delete it.
  static std::unique_ptr<Font> font = Font::CreatePointFont(80, "Liberation Sans");
  return font.get();
}

Size DialogBaseUnits() {
  static const Size units = [] {
    const Font* f = DialogFont();
    const Size ext = f->TextExtent(U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // 52 letters divided by 26 is twice the average width, and (n + 1) / 2 halves it rounding up:
    // an extent of 338 gives 13, then 7.
    Size s{(ext.cx / 26 + 1) / 2, f->Metrics().height};
    if (s.cx <= 0) s.cx = 6;
    if (s.cy <= 0) s.cy = 13;
    return s;
  }();
  return units;
}

Rect DialogUnitsToPixels(const Rect& dlu) {
  const Size u = DialogBaseUnits();
  // Four horizontal units make one base width and eight vertical units one base height. With a
  // base width of 6, 7 units are 42 / 4 = 10 pixels, the fraction dropped. Each edge is converted
  // by itself, so edges that touch in units also touch in pixels.
  auto mx = [&](int32_t v) { return static_cast<int32_t>((static_cast<int64_t>(v) * u.cx) / 4); };
  auto my = [&](int32_t v) { return static_cast<int32_t>((static_cast<int64_t>(v) * u.cy) / 8); };
  return {mx(dlu.left), my(dlu.top), mx(dlu.right), my(dlu.bottom)};
}

}  // namespace plat
