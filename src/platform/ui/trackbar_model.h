// The common trackbar's behaviour without a picture: a range, a position kept inside it, line
// and page steps, tick marks and the keys that move the thumb. The native slider and the
// program's own owner-drawn sliders share it.
#pragma once

#include <cstdint>
#include <vector>

namespace plat {

class TrackbarModel {
public:
  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  int32_t Pos() const { return pos_; }
  int32_t LineSize() const { return line_; }
  int32_t PageSize() const { return page_; }
  int32_t TicFreq() const { return ticFreq_; }

  // A reversed range is taken in order; the position is pulled inside.
  void SetRange(int32_t min, int32_t max);
  // Clamped to the range; answers the position taken.
  int32_t SetPos(int32_t pos);
  void SetLineSize(int32_t size) { line_ = size > 0 ? size : 1; }
  // The default page is a fifth of the range (at least 1).
  void SetPageSize(int32_t size) { page_ = size; }
  void SetTicFreq(int32_t freq) { ticFreq_ = freq > 0 ? freq : 1; }
  int32_t EffectivePage() const;

  // Tick positions from min to max (both ends included) every TicFreq.
  std::vector<int32_t> Ticks() const;
  // Moves the thumb for a scroll code (TB_LINEUP ... TB_BOTTOM; TB_THUMBTRACK and
  // TB_THUMBPOSITION take `trackPos`); answers whether the position changed.
  bool Apply(uint32_t code, int32_t trackPos = 0);
  // The scroll code of a key (arrows, Page Up/Down, Home, End) or -1 for other keys.
  // Up and left lower the position, down and right raise it.
  static int32_t CodeForKey(uint32_t vk);
  // Pixel offset of the position along a channel of `length` pixels, and back (nearest).
  int32_t PosToPixel(int32_t pos, int32_t length) const;
  int32_t PixelToPos(int32_t pixel, int32_t length) const;

private:
  int32_t min_ = 0;
  int32_t max_ = 100;
  int32_t pos_ = 0;
  int32_t line_ = 1;
  int32_t page_ = -1;
  int32_t ticFreq_ = 1;
};

}  // namespace plat
