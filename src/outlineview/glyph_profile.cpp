/*
 * Measures, row by row, how far the ink of a 1-bit image stands from the left and right sides of
 * its box, and turns these margins into sums, limited margins and short text signatures. Init
 * keeps the caller's image pointer and allocates one record per row; MeasureRow or MeasureRows
 * then has to fill the records while the image is still alive. The limiting methods rewrite the
 * margins in place, so sums and signatures taken afterwards see the limited values. Sums and
 * limits leave out the bottom row of the inclusive box, while signatures can reach it.
 */
#include "outlineview/glyph_profile.h"

#include <algorithm>
#include <cmath>

#include "foundation/numbers.h"

CGlyphProfile::CGlyphProfile(const uint8_t* bits, const int16_t box[4]) { Init(bits, box); }

void CGlyphProfile::Init(const uint8_t* bits, const int16_t box[4]) {
  bits_ = bits;
  left_ = box[0];
  top_ = box[1];
  right_ = box[2];
  bottom_ = box[3];
  rows_.reset();
  // An empty box (bottom above top) measures nothing.
  rowCount_ = std::max(0, bottom_ - top_ + 1);
  if (rowCount_ > 0) rows_ = std::make_unique<SProfileRow[]>(static_cast<size_t>(rowCount_));
}

void CGlyphProfile::MeasureRow(int32_t r) {
  const int32_t w = right_ - left_ + 1;
  if (r < 0 || r >= rowCount_ || !bits_ || w <= 0) return;
  // Rows are padded to 16 bits: a width of 20 takes 4 bytes.
  const uint8_t* row = bits_ + static_cast<ptrdiff_t>(r) * 2 * ((w + 15) / 16);
  int32_t firstInk = -1, lastInk = -1;
  bool inInk = false, seenInk = false;
  uint32_t ink = 0;
  for (int32_t x = 0; x < w;) {
    // Whole bytes of paper outside ink, or of ink inside it, go in one step; only bytes that
    // lie wholly inside the row, so padding is never counted.
    if ((x & 7) == 0 && x + 8 <= w) {
      const uint8_t b = row[x >> 3];
      if (b == 0xFF && !inInk) {
        x += 8;
        continue;
      }
      if (b == 0x00 && inInk && seenInk) {
        ink += 8;
        x += 8;
        continue;
      }
    }
    // Ink is a 0 bit, and the leftmost pixel is the high bit of its byte.
    const bool isInk = (row[x >> 3] & (0x80 >> (x & 7))) == 0;
    if (isInk) {
      ++ink;
      if (!seenInk) firstInk = x;
      seenInk = inInk = true;
    } else if (inInk) {
      // Each later run of ink overwrites this, so the last run decides. With a width of 16 and ink
      // at 3 to 5 and 9 to 12, the margins are 3 and 3 and the ink count is 7.
      lastInk = x - 1;
      inInk = false;
    }
    ++x;
  }
  // Ink that touches the right edge meets no paper pixel to end its run, so the run is closed
  // here.
  if (inInk) lastInk = w - 1;
  SProfileRow& rec = rows_[static_cast<size_t>(r)];
  if (!seenInk) {
    rec.leftMargin = static_cast<int16_t>(w);
    rec.rightMargin = static_cast<int16_t>(w - 1);
  } else {
    rec.leftMargin = static_cast<int16_t>(firstInk);
    rec.rightMargin = static_cast<int16_t>(w - 1 - lastInk);
  }
  rec.inkCount = static_cast<uint16_t>(std::min<uint32_t>(ink, 0xFFFF));
}

void CGlyphProfile::MeasureRows() {
  for (int32_t r = 0; r < rowCount_; ++r) MeasureRow(r);
}

double CGlyphProfile::Area() const {
  // The height is bottom_ - top_, the same number of rows that the sums below run over.
  return static_cast<double>(std::abs(bottom_ - top_)) * std::abs(right_ - left_);
}

namespace {

template <class F>
double SumRows(int32_t n, F f) {
  double sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += f(i);
  return sum;
}

}  // namespace

double CGlyphProfile::SumInk() const {
  return SumRows(std::min(rowCount_, bottom_ - top_), [this](int32_t i) { return rows_[i].inkCount; });
}

double CGlyphProfile::SumLeftMargins() const {
  return SumRows(std::min(rowCount_, bottom_ - top_), [this](int32_t i) { return rows_[i].leftMargin; });
}

double CGlyphProfile::SumRightMargins() const {
  return SumRows(std::min(rowCount_, bottom_ - top_), [this](int32_t i) { return rows_[i].rightMargin; });
}

void CGlyphProfile::LimitLeftMargins(int32_t offset) { LimitMargins(offset, true); }
void CGlyphProfile::LimitRightMargins(int32_t offset) { LimitMargins(offset, false); }

void CGlyphProfile::LimitMargins(int32_t offset, bool left) {
  const int32_t n = std::min(rowCount_, bottom_ - top_);
  if (n <= 0) return;
  auto margin = [&](int32_t i) -> int16_t& { return left ? rows_[i].leftMargin : rows_[i].rightMargin; };
  auto mean = [&](int32_t from, int32_t count) {
    int64_t sum = 0;
    for (int32_t i = from; i < from + count; ++i) sum += margin(i);
    return static_cast<int32_t>(sum / count);
  };
  // The means of the first and last sixth of the rows set the two ends of a sloping limit. Fewer
  // than 6 rows have no sixth, so one mean over all of them gives a level limit.
  const int32_t k = n / 6;
  int32_t topMean = k == 0 ? mean(0, n) : mean(0, k);
  int32_t bottomMean = k == 0 ? topMean : mean(n - k, k);
  topMean += offset;
  bottomMean += offset;
  for (int32_t i = 0; i < n; ++i) {
    // With 60 rows, means of 20 and 50 and an offset of 5, the limit runs from 25 towards 55 and
    // is 40 at row 30: a margin of 48 is cut to 40, one of 35 stays. Negative limits are passed
    // over, so no margin becomes negative.
    const int32_t limit = topMean + static_cast<int32_t>(NearestHalfDown(static_cast<double>(i) / n *
                                                                         static_cast<double>(bottomMean - topMean)));
    if (limit >= 0 && margin(i) > limit) margin(i) = static_cast<int16_t>(limit);
  }
}

int32_t CGlyphProfile::LeftSignature(char* out, int32_t band, int32_t scale, int32_t yTo, int32_t yFrom) const {
  return Signature(out, band, scale, yTo, yFrom, true);
}

int32_t CGlyphProfile::RightSignature(char* out, int32_t band, int32_t scale, int32_t yTo, int32_t yFrom) const {
  return Signature(out, band, scale, yTo, yFrom, false);
}

// One character per band of rows from yFrom to yTo, both included; out needs room for the bands
// and a terminator. Margins count from the smallest one in range, so moving the same shape
// sideways in the box leaves the text unchanged.
int32_t CGlyphProfile::Signature(char* out, int32_t band, int32_t scale, int32_t yTo, int32_t yFrom,
                                 bool left) const {
  out[0] = 0;
  if (yTo <= yFrom || band < 1 || scale < 1) return 0;
  auto margin = [&](int32_t y) -> int32_t {
    const SProfileRow& r = rows_[static_cast<size_t>(y - top_)];
    return left ? r.leftMargin : r.rightMargin;
  };
  const int32_t inFrom = std::max<int32_t>(yFrom, top_), inTo = std::min<int32_t>(yTo, top_ + rowCount_ - 1);
  int32_t m = 100000;
  for (int32_t y = inFrom; y <= inTo; ++y) m = std::min(m, margin(y));
  // Rounds up, so a short last band counts too: rows 0 to 9 in bands of 4 give (4 - 0 + 9) / 4 =
  // 3.
  const int32_t bands = (band - yFrom + yTo) / band;
  bool any = false;
  for (int32_t b = 0; b < bands; ++b) {
    const int32_t y0 = yFrom + b * band, y1 = std::min(y0 + band - 1, yTo);
    const int32_t n = y1 - y0 + 1;
    int64_t sum = 0;
    bool inside = false;
    for (int32_t y = std::max(y0, inFrom); y <= std::min(y1, inTo); ++y) {
      sum += margin(y) - m;
      inside = true;
    }
    if (!inside) {
      // A space marks a band wholly outside the box; measured bands start at '!', so the two
      // cannot be confused.
      out[b] = ' ';
      continue;
    }
    any = true;
    // The divisor is the band's full height, so rows outside the box count as zero. Differences of
    // 2, 4, 5 and 5 sum to 16, (16 + 2) / 4 is 4, and a scale of 2 makes it 2, written as '#'.
    const int64_t value = (sum + n / 2) / n / scale;
    out[b] = value <= 95 ? static_cast<char>('!' + value) : static_cast<char>(128);
  }
  out[bands] = 0;
  // When no band meets the box the text is emptied, yet the number of bands is still returned.
  if (!any) out[0] = 0;
  return bands;
}
