// The up-down control's steps, apart from its toolkit widget.
#include <algorithm>

#include "platform/ui/controls.h"
#include "platform/ui/ui_internal.h"

namespace plat {

void SpinButtonCtrl::SetRange32(int32_t lo, int32_t hi) {
  lo_ = lo;
  hi_ = hi;
  SetPos32(pos_);
}

int32_t SpinButtonCtrl::SetPos32(int32_t pos) {
  const int32_t old = pos_;
  // The range may run backwards, and std::clamp needs its lower bound first, hence the min and
  // max.
  pos_ = std::clamp(pos, std::min(lo_, hi_), std::max(lo_, hi_));
  ShowInBuddy();
  return old;
}

Wnd* SpinButtonCtrl::SetBuddy(Wnd* buddy) {
  Wnd* old = GetBuddy();
  // Keeps the serial number instead of the pointer, so GetBuddy looks the window up anew each
  // time.
  buddy_ = buddy ? buddy->Serial() : 0;
  if (buddy && (style_ & UDS_ARROWKEYS)) internal::WatchSpinKeys(*this, *buddy);
  ShowInBuddy();
  return old;
}

Wnd* SpinButtonCtrl::GetBuddy() const { return buddy_ ? FromSerial(buddy_) : nullptr; }

void SpinButtonCtrl::ShowInBuddy() {
  if (!(style_ & UDS_SETBUDDYINT)) return;
  if (Wnd* b = GetBuddy()) b->SetWindowText(std::to_string(pos_));
}

// Asks the parent first, then moves, updates the buddy and sends the scroll messages. The parent
// can refuse with a nonzero answer or change iDelta. Its handlers may destroy this control, so the
// serial is looked up again before members are used.
void SpinButtonCtrl::UserStep(int32_t delta) {
  // Up goes toward the range's second end, which may be the smaller one.
  if (hi_ < lo_) delta = -delta;
  const uint64_t serial = Serial();
  NMUPDOWN nm;
  nm.hdr.code = UDN_DELTAPOS;
  nm.iPos = pos_;
  nm.iDelta = delta;
  if (NotifyParentNm(nm.hdr) != 0 || !FromSerial(serial)) return;
  const int32_t low = std::min(lo_, hi_), high = std::max(lo_, hi_);
  // The 64-bit sum can't overflow near the int32_t limits. In a range of 0 to 10, a step of 1 from
  // 10 gives 11, which becomes 0 with UDS_WRAP and 10 without.
  int64_t next = int64_t{pos_} + nm.iDelta;
  if (next > high) next = (style_ & UDS_WRAP) ? low : high;
  if (next < low) next = (style_ & UDS_WRAP) ? high : low;
  pos_ = static_cast<int32_t>(next);
  ShowInBuddy();
  Wnd* to = GetOwner();
  if (!to) return;
  const uint32_t msg = (style_ & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
  to->SendMessage(msg, MAKEWPARAM(SB_THUMBPOSITION, static_cast<uint16_t>(pos_)), reinterpret_cast<LPARAM>(this));
  if (FromSerial(serial) && to->IsWindow())
    to->SendMessage(msg, MAKEWPARAM(SB_ENDSCROLL, static_cast<uint16_t>(pos_)), reinterpret_cast<LPARAM>(this));
}

}  // namespace plat
