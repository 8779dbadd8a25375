/*
 * Draws a slider and turns mouse positions into range positions. The range and position stay in
 * the base control's model, and the code here converts them to pixels and back. SetBitmaps renders
 * the track once into a surface of the client's size; painting copies the damaged part of it and
 * puts the thumb on top. A press sets buttonDown and perhaps thumbPressed, moves act on them and
 * the release clears both.
 */
#include "ui/dialogs/zip_slider.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/picture.h"
#include "platform/gdi/sys_colors.h"
#include "platform/ui/cursor.h"

using namespace plat;

namespace {

// Distance from the client edge to the thumb's centre at the lowest position. GetThumbRect takes
// 27 (two margins and one pixel) off the length, so in a client 127 wide the centre travels from
// 13 to 113.
constexpr int32_t kMargin = 13;

}  // namespace

CZipSliderCtl::CZipSliderCtl() = default;

// The tip is created with this window as its tool, so it goes first. The window is destroyed here,
// while the object still is a CZipSliderCtl, so that messages sent meanwhile reach a live object.
CZipSliderCtl::~CZipSliderCtl() {
  tip_.reset();
  if (IsWindow()) DestroyWindow();
}

const MessageMap* CZipSliderCtl::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CZipSliderCtl::OnPaintMsg>(WM_PAINT),
      MapMessage<&CZipSliderCtl::OnLButtonDown>(WM_LBUTTONDOWN),
      MapMessage<&CZipSliderCtl::OnMouseMove>(WM_MOUSEMOVE),
      MapMessage<&CZipSliderCtl::OnLButtonUp>(WM_LBUTTONUP),
      MapMessage<&CZipSliderCtl::OnSetCursorMsg>(WM_SETCURSOR),
      MapMessage<&CZipSliderCtl::OnKeyDownMsg>(WM_KEYDOWN),
      MapMessage<&CZipSliderCtl::OnEraseBkgnd>(WM_ERASEBKGND),
  };
  static constexpr MessageMap map{&SliderCtrl::ThisMap, entries};
  return &map;
}

void CZipSliderCtl::Sync() {
  if (IsWindow()) Invalidate(false);
}

// Needs an existing window, whose style and client size are read here. No size message refreshes
// them, so a resized control needs another call. The pictures are held as plain pointers and are
// not freed here.
void CZipSliderCtl::SetBitmaps(uint32_t backgroundId, uint32_t thumbId, uint32_t pressedId, uint32_t flags) {
  if (!IsWindow()) return;
  vertical = (GetStyle() & TBS_VERT) ? 1 : 0;
  tipFollows = (flags & 0x20) ? 1 : 0;
  tipOn = (flags & 0x30) ? 1 : 0;
  client = GetClientRect();
  pressedThumb = pressedId ? LoadResourcePicture(pressedId, ImageKind::bitmap) : nullptr;
  thumb = LoadResourcePicture(thumbId ? thumbId : kSliderThumbBitmap, ImageKind::bitmap);
  // The fallback size keeps the thumb's geometry usable when its picture cannot be loaded.
  thumbWidth_ = thumb ? thumb->Width() : 15;
  thumbHeight_ = thumb ? thumb->Height() : 11;

  const int32_t w = std::max(1, client.Width()), h = std::max(1, client.Height());
  background = std::make_unique<Surface>(w, h);
  const ColorRef face = GetSysColor(COLOR_BTNFACE);
  // The face colour goes in before the track is looked up, so a missing track still leaves a
  // paintable background.
  background->Fill(Surface::WordOf(face));
  const Picture* track = LoadResourcePicture(backgroundId ? backgroundId : kSliderTrackBitmap, ImageKind::bitmap);
  if (!track) return;
  const std::unique_ptr<Surface> flat = track->Flatten(face);
  const int32_t bw = flat->Width(), bh = flat->Height();
  int32_t x = 0, y = 0;
  if (flags & 0x01) {
    x = (w - bw) / 2;
    y = (h - bh) / 2;
  } else if (flags & 0x02) {
    x = (w - bw) / 2;
    y = (thumbHeight_ - bh) / 2;
  } else if (flags & 0x40) {
    x = (thumbWidth_ - bw) / 2;
    y = (h - bh) / 2;
  }
  // These two flags override the placement above: the track starts where the thumb's near edge
  // stands at the lowest position.
  if (flags & 0x08) x = kMargin - thumbWidth_ / 2;
  if (flags & 0x100) y = kMargin - thumbHeight_ / 2;
  int32_t dw = bw, dh = bh;
  // With the dialogs' flags (12 = 0x08 + 0x04) and a thumb 15 wide, x is 13 - 7 = 6, and a client
  // 200 wide gets a track of 200 - 12 = 188, leaving 6 free at both ends.
  if (flags & 0x04) dw = client.Width() - ((flags & 0x08) ? 2 * x : 0);
  else if (flags & 0x80) dh = client.Height() - ((flags & 0x100) ? 2 * y : 0);
  if (dw <= 0 || dh <= 0) return;
  for (int32_t j = 0; j < dh; ++j) {
    const int32_t ty = y + j;
    if (ty < 0 || ty >= h) continue;
    // Stretches by picking the nearest earlier source row: 7 rows drawn as 14 use each row twice.
    // The 64-bit product keeps large sizes from overflowing.
    const uint32_t* src = flat->Row(static_cast<int32_t>(int64_t(j) * bh / dh));
    uint32_t* out = background->Row(ty);
    for (int32_t i = 0; i < dw; ++i) {
      const int32_t tx = x + i;
      if (tx >= 0 && tx < w) out[tx] = src[int64_t(i) * bw / dw];
    }
  }
}

bool CZipSliderCtl::SetTipFlags(uint32_t flags) {
  tipFollows = (flags & 0x20) ? 1 : 0;
  // The mask 0x30 holds both tip flags, so asking for a following tip (0x20) also turns the tip
  // on.
  tipOn = (flags & 0x30) ? 1 : 0;
  return tipOn != 0;
}

// The mouse handlers do not call this; the owner does when it wants the buddy's text to match the
// position.
void CZipSliderCtl::UpdateBuddy() {
  if (buddy) buddy->SetWindowText(std::to_string(GetPos()));
}

// Does not call Notify, so a position set by the program is not posted to the parent.
void CZipSliderCtl::SetPos(int32_t position, bool redraw) {
  Model().SetPos(position);
  if (redraw && IsWindow()) Invalidate(true);
}

void CZipSliderCtl::SetSliderCursor(uint32_t cursorId) { cursor = LoadCursor(cursorId); }

std::string CZipSliderCtl::GetTipText() { return std::to_string(GetPos()); }

Rect CZipSliderCtl::GetThumbRect() const {
  const int32_t lo = Model().Min(), hi = Model().Max();
  // A range of one position would divide by zero, so the thumb then stays at the start. For range
  // 0 to 100, position 50 and a client 127 wide, t is 0.5 and the thumb's left edge is 50 - 7 + 13
  // = 56.
  const double t = hi != lo ? double(GetPos() - lo) / double(hi - lo) : 0.0;
  Rect r;
  if (vertical) {
    const int32_t length = std::max(0, client.Height() - 27);
    r.top = static_cast<int32_t>(length * t) - thumbHeight_ / 2 + client.top + kMargin;
    r.bottom = r.top + thumbHeight_;
    r.left = client.left;
    r.right = thumbWidth_;
  } else {
    const int32_t length = std::max(0, client.Width() - 27);
    r.left = static_cast<int32_t>(length * t) - thumbWidth_ / 2 + client.left + kMargin;
    r.right = r.left + thumbWidth_;
    r.top = client.top;
    r.bottom = thumbHeight_;
  }
  return r;
}

int32_t CZipSliderCtl::PosFromPoint(Point p) const {
  const int32_t lo = Model().Min(), hi = Model().Max();
  const int32_t usable = client.Width() - 2 * kMargin;
  // A control too narrow for its margins has only its lowest position.
  if (usable <= 0) return lo;
  // Adding 0.5 before the cut rounds to the nearest position for values from 0 up: in a client 126
  // wide with range 0 to 100, x = 63 gives 50.5 and so 50. The clamp works on doubles, before the
  // conversion, so a point far outside cannot overflow the integer.
  const double v = double(hi - lo) * (double(p.x - client.left - kMargin) / usable) + lo + 0.5;
  const double c = std::trunc(v);
  return static_cast<int32_t>(std::clamp(c, double(lo), double(hi)));
}

void CZipSliderCtl::Notify() {
  // Posted, not sent, so the parent handles it after the mouse handler has gone on. The position
  // half of wParam is 0: the parent reads the position from the control passed in lParam.
  if (Wnd* parent = GetParent()) parent->PostMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 0), reinterpret_cast<LPARAM>(this));
}

bool CZipSliderCtl::TipShown() const { return tip_ && tip_->IsTrackShown(); }

void CZipSliderCtl::ShowTip() {
  // The tip is made on first use. If creation fails, tip_ is null again and the drag goes on
  // without a tip.
  if (!tip_) {
    tip_ = std::make_unique<ToolTipCtrl>();
    if (!tip_->Create(this, TTS_ALWAYSTIP | TTS_NOPREFIX)) {
      tip_.reset();
      return;
    }
    tip_->AddTool(this, GetTipText(), nullptr, 0, TTF_TRACK);
  }
  tip_->UpdateTipText(GetTipText(), this);
  const Rect r = GetThumbRect();
  Point corner{r.left, r.bottom};
  ClientToScreen(corner);
  tip_->TrackPosition(corner);
  tip_->TrackActivate(true, this);
}

void CZipSliderCtl::OnPaintMsg() {
  PaintDC paint(this);
  // A control whose owner never called SetBitmaps gets the default look at its first paint.
  if (!background) SetBitmaps(0, 0, 0, kSliderDialogFlags);
  if (!background) return;
  const Rect clip = paint.Paint().rcPaint;
  DC memory(background.get());
  paint->BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &memory, clip.left, clip.top, SRCCOPY);
  const Picture* shown = thumbPressed && pressedThumb ? pressedThumb : thumb;
  if (shown) {
    const Rect r = GetThumbRect();
    DrawPicture(*paint, r.left, r.top, *shown);
  }
}

void CZipSliderCtl::OnLButtonDown(uint32_t, Point p) {
  buttonDown = 1;
  const Rect old = GetThumbRect();
  const int32_t pos = PosFromPoint(p);
  // The hit test uses the thumb's place before the move. A hit holds the thumb and captures the
  // mouse; a press elsewhere jumps to that point without capture, though buttonDown lets moves
  // inside the window continue to drag.
  if (old.left <= p.x && p.x < old.right && old.top <= p.y && p.y < old.bottom) {
    if (tipOn) ShowTip();
    thumbPressed = 1;
    InvalidateRect(&old, false);
    Model().SetPos(pos);
    const Rect now = GetThumbRect();
    InvalidateRect(&now, false);
    SetCapture();
  } else {
    Model().SetPos(pos);
    Invalidate(true);
  }
  Notify();
}

void CZipSliderCtl::OnMouseMove(uint32_t, Point p) {
  const int32_t pos = PosFromPoint(p);
  // Many mouse points fall on one position; leaving here avoids needless repaints and messages.
  if (pos == GetPos()) return;
  if (thumbPressed && tipOn && tip_) {
    tip_->UpdateTipText(GetTipText(), this);
    if (tipFollows) ShowTip();
  }
  if (!buttonDown) return;
  const Rect old = GetThumbRect();
  Model().SetPos(pos);
  // The old place must be repainted with the new one, or the thumb would leave a trail.
  // UpdateWindow paints at once, so the thumb keeps up with the mouse.
  const Rect both = Union(old, GetThumbRect());
  InvalidateRect(&both, true);
  UpdateWindow();
  Notify();
}

void CZipSliderCtl::OnLButtonUp(uint32_t, Point) {
  if (thumbPressed && tip_) tip_->TrackActivate(false, this);
  buttonDown = 0;
  thumbPressed = 0;
  // A press beside the thumb took no capture, so there may be none to release.
  if (GetCapture() == this) ReleaseCapture();
}

bool CZipSliderCtl::OnSetCursorMsg(Wnd* w, uint32_t hit, uint32_t msg) {
  if (!cursor) return DefWindowProc(WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(hit, msg)) != 0;
  plat::SetCursor(cursor);
  return true;
}

void CZipSliderCtl::OnKeyDownMsg(uint32_t key, uint32_t repeat, uint32_t flags) {
  // The keyboard does not move the position; the look is only repainted.
  DefWindowProc(WM_KEYDOWN, key, MAKELPARAM(repeat, flags));
  Invalidate(false);
}
