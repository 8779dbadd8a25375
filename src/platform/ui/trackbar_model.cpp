/*
 * Keeps a thumb position inside a range and turns scroll codes, keys and pixel offsets into
 * positions. A key goes through CodeForKey to a scroll code, which Apply turns into a SetPos call
 * that clamps it. Sums are done in 64 bits so that steps near the ends of int32_t cannot wrap.
 */
#include "platform/ui/trackbar_model.h"

#include <algorithm>

#include "platform/core/messages.h"

namespace plat {

void TrackbarModel::SetRange(int32_t min, int32_t max) {
  min_ = std::min(min, max);
  max_ = std::max(min, max);
  // A position outside the new range moves to its nearer end: 80 becomes 50 when the range shrinks
  // to 0..50.
  pos_ = std::clamp(pos_, min_, max_);
}

int32_t TrackbarModel::SetPos(int32_t pos) { return pos_ = std::clamp(pos, min_, max_); }

int32_t TrackbarModel::EffectivePage() const {
  if (page_ > 0) return page_;
  const int64_t range = static_cast<int64_t>(max_) - min_;
  return static_cast<int32_t>(std::max<int64_t>(1, range / 5));
}

std::vector<int32_t> TrackbarModel::Ticks() const {
  std::vector<int32_t> t;
  // Stops short of max_, which is added once below: 0..10 by 4 gives 0, 4, 8, 10.
  for (int64_t v = min_; v < max_; v += ticFreq_) t.push_back(static_cast<int32_t>(v));
  t.push_back(max_);
  return t;
}

bool TrackbarModel::Apply(uint32_t code, int32_t trackPos) {
  const int32_t old = pos_;
  const int64_t p = pos_;
  switch (code) {
    case TB_LINEUP: SetPos(static_cast<int32_t>(std::max<int64_t>(p - line_, min_))); break;
    case TB_LINEDOWN: SetPos(static_cast<int32_t>(std::min<int64_t>(p + line_, max_))); break;
    case TB_PAGEUP: SetPos(static_cast<int32_t>(std::max<int64_t>(p - EffectivePage(), min_))); break;
    case TB_PAGEDOWN: SetPos(static_cast<int32_t>(std::min<int64_t>(p + EffectivePage(), max_))); break;
    case TB_TOP: SetPos(min_); break;
    case TB_BOTTOM: SetPos(max_); break;
    case TB_THUMBTRACK:
    case TB_THUMBPOSITION: SetPos(trackPos); break;
    default: break;
  }
  return pos_ != old;
}

int32_t TrackbarModel::CodeForKey(uint32_t vk) {
  switch (vk) {
    case VK_LEFT:
    case VK_UP: return TB_LINEUP;
    case VK_RIGHT:
    case VK_DOWN: return TB_LINEDOWN;
    case VK_PRIOR: return TB_PAGEUP;
    case VK_NEXT: return TB_PAGEDOWN;
    case VK_HOME: return TB_TOP;
    case VK_END: return TB_BOTTOM;
    default: return -1;
  }
}

int32_t TrackbarModel::PosToPixel(int32_t pos, int32_t length) const {
  if (max_ == min_ || length <= 1) return 0;
  const int64_t num = (static_cast<int64_t>(std::clamp(pos, min_, max_)) - min_) * (length - 1);
  const int64_t den = static_cast<int64_t>(max_) - min_;
  // Adding half the divisor rounds to nearest: position 50 of 0..100 over 200 pixels is 49.75
  // and... gives 50.
  return static_cast<int32_t>((num * 2 + den) / (den * 2));
}

int32_t TrackbarModel::PixelToPos(int32_t pixel, int32_t length) const {
  if (length <= 1) return min_;
  // Offsets outside the channel count as its ends.
  const int64_t px = std::clamp(pixel, 0, length - 1);
  const int64_t den = length - 1;
  const int64_t range = static_cast<int64_t>(max_) - min_;
  return static_cast<int32_t>(min_ + (px * range * 2 + den) / (den * 2));
}

}  // namespace plat
