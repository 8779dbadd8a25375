// Oracles shared by the raster library's tests.
#pragma once

#include "foundation/errors.h"
#include "foundation/lstream.h"
#include "pixmap/core/palette.h"
#include "pixmap/core/pix_map.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pixtest {

using Bytes = std::vector<uint8_t>;

// A stream over a byte vector: reads deliver what is there, writes append.
class BytesStream : public LStream {
public:
  explicit BytesStream(Bytes data = {}) : data_(std::move(data)) {
    length_ = static_cast<int32_t>(data_.size());
  }
  int32_t GetBytes(void* buffer, int32_t& count) override {
    const int32_t n = std::clamp<int32_t>(length_ - position_, 0, count);
    if (n > 0) std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    const bool shortRead = n < count;
    count = n;
    return shortRead ? ErrCode::kReadError : 0;
  }
  int32_t PutBytes(const void* buffer, int32_t& count) override {
    const auto* p = static_cast<const uint8_t*>(buffer);
    data_.insert(data_.begin() + position_, p, p + count);
    position_ += count;
    length_ = static_cast<int32_t>(data_.size());
    return 0;
  }
  const Bytes& Data() const { return data_; }

private:
  Bytes data_;
};

// The nearest palette entry straight from the definition: empty white is index 0; otherwise
// the colour on white against every entry, weights 77, 150, 28, the first of equal errors,
// reported in 8 bits.
inline int BruteForceNearest(const LogPalette& p, uint32_t colour) {
  if (colour == 0x00ffffffu) return 0;
  const int a = static_cast<int>(colour >> 24);
  const auto onWhite = [a](int c) { return (255 * (255 - a) + a * c) / 255; };
  const int r = onWhite((colour >> 16) & 255), g = onWhite((colour >> 8) & 255), b = onWhite(colour & 255);
  long best = -1;
  int bestIndex = 0;
  for (int k = 0; k < p.Count(); ++k) {
    const PaletteEntry& e = p.Entry(k);
    const long err = 77L * (e.red - r) * (e.red - r) + 150L * (e.green - g) * (e.green - g) +
                     28L * (e.blue - b) * (e.blue - b);
    if (best < 0 || err < best) {
      best = err;
      bestIndex = k;
    }
  }
  return bestIndex & 0xff;
}

// The code of the CodedError f throws, 0 when it throws none.
template <class F>
int32_t ErrorCodeOf(F&& f) {
  try {
    f();
  } catch (const CodedError& e) {
    return e.Code();
  }
  return 0;
}

// Rows of a small image as text, '#' for a painted pixel and '.' for an empty one.
inline std::string Picture(const CPixMap& pm) {
  std::string s;
  for (int32_t y = pm.GetBounds().top; y < pm.GetBounds().bottom; ++y) {
    for (int32_t x = pm.GetBounds().left; x < pm.GetBounds().right; ++x)
      s += pm.CountRowPixels(x, x, y) ? '#' : '.';
    s += '\n';
  }
  return s;
}

// Bytes as lower-case hexadecimal, the form the Python oracles read.
inline std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) s += {digits[b >> 4], digits[b & 15]};
  return s;
}

// Every pixel's native value, row by row.
inline std::vector<uint32_t> RawValues(const CPixMap& pm) {
  std::vector<uint32_t> v(static_cast<size_t>(pm.Width()) * pm.Height());
  for (int32_t y = 0; y < pm.Height(); ++y)
    pm.GetRowRaw(0, y, pm.Width(), v.data() + static_cast<size_t>(y) * pm.Width(), 0);
  return v;
}

}  // namespace pixtest
