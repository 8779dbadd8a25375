// Row, column, span and pixel access. Every row operation switches on the depth once and
// converts the whole run in a tight loop of its own.
#include "pixmap/colour/inv_color_table.h"
#include "pixmap/core/packed_bits.h"
#include "pixmap/core/pix_map.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <type_traits>

// Colour words and 32-bit pixels share one byte layout (blue, green, red, alpha), so whole
// runs move with memcpy.
static_assert(std::endian::native == std::endian::little, "pixel rows assume a little-endian host");

namespace {

// Lets raw reads share the table lookup of colour reads: value v comes out as v, so ReadRun needs
// no second code path for depths up to 8.
constexpr std::array<uint32_t, 256> kIdentity = [] {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) t[i] = i;
  return t;
}();
// Two entries are enough because ReadPacked<1> masks its lookup to 0 or 1. GetRowRGBA uses this
// table for 1-bit images even when they have a palette.
constexpr uint32_t kMonoColors[2] = {kColorEmpty, kColorInk};
// Index to coverage for depths 1, 2, 4 and 8: the largest index of the depth is full coverage.
constexpr std::array<std::array<uint8_t, 256>, 4> kIndexCoverage = [] {
  std::array<std::array<uint8_t, 256>, 4> t{};
  // Starts at 1 so that index 0 keeps coverage 0; the formulas below would give it 63 at 2 bits
  // and 15 at 4 bits.
  for (uint32_t i = 1; i < 256; ++i) {
    t[0][i] = 255;
    // At 2 bits, indices 1, 2 and 3 become 127, 191 and 255. Larger indices saturate at 255
    // instead of wrapping in the byte.
    t[1][i] = static_cast<uint8_t>(std::min(i * 64 + 63, 255u));
    t[2][i] = static_cast<uint8_t>(std::min(i * 16 + 15, 255u));
    t[3][i] = static_cast<uint8_t>(i);
  }
  return t;
}();
// Index colours of an image that lacks its palette: every index but 0 reads as black.
constexpr std::array<uint32_t, 256> kNoPaletteColors = [] {
  std::array<uint32_t, 256> t{};
  t.fill(kColorInk);
  t[0] = kColorEmpty;
  return t;
}();

template <class Out>
inline void Store(Out* p, uint32_t w) {
  // Byte outputs keep the low eight bits. Four-byte outputs may be plain words or SColorRGBA, and
  // memcpy writes either one without an aliasing cast.
  if constexpr (sizeof(Out) == 1)
    *p = static_cast<Out>(w);
  else
    std::memcpy(static_cast<void*>(p), &w, 4);
}

template <class Out>
inline void Fill(Out* p, int32_t n, uint32_t w) {
  // A count of zero writes nothing, so ReadRun can pass the clipped `before` and `after` parts
  // without testing them.
  for (int32_t i = 0; i < n; ++i) Store(p + i, w);
}

// These overloads let WriteNativeRun take words, bytes or colours through one template.
inline uint32_t WordOf(uint32_t v) { return v; }
inline uint32_t WordOf(uint8_t v) { return v; }
inline uint32_t WordOf(SColorRGBA c) { return c.Word(); }

inline uint32_t Load16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }
inline void Store16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint32_t Load32(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}
inline void Store32(uint8_t* p, uint32_t w) { std::memcpy(p, &w, 4); }

// Part of a run of count pixels from relative column x that lies on a row of width pixels:
// `before` outputs left of the row, n pixels from column col, `after` outputs right of it.
struct Run {
  int32_t before = 0;
  int32_t col = 0;
  int32_t n = 0;
  int32_t after = 0;
};

// False when relative row y holds no pixels (the whole run then lies outside).
bool ClipRun(const CPixMap& pm, int32_t x, int32_t y, int32_t count, Run& r) {
  // Cleared first, so a count of zero or less leaves `before` at 0 and ReadRun's fill writes
  // nothing.
  r = Run{};
  if (count <= 0) return false;
  if (pm.GetPixels() == nullptr || y < 0 || y >= pm.Height() || pm.Width() <= 0) {
    // The whole run counts as `before`, which makes a read fill every output even though there is
    // no row to read.
    r.before = count;
    return false;
  }
  // The end is computed in 64 bits because x + count can pass the 32-bit range. With x = -3, count
  // = 10 and a width of 5, the run is -3..7 and the overlap 0..5, giving before 3, col 0, n 5 and
  // after 2.
  const int64_t start = x, end = int64_t{x} + count;
  const int64_t s = std::max<int64_t>(start, 0), e = std::min<int64_t>(end, pm.Width());
  // Capped at count for a run that lies wholly to the left: x = -20 with count 10 gives before 10,
  // n 0 and after 0.
  r.before = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(-start, 0), count));
  r.n = e > s ? static_cast<int32_t>(e - s) : 0;
  // A run starting past the right edge gets col equal to the width and n 0. The function still
  // returns true then, so callers must test n before touching the row.
  r.col = static_cast<int32_t>(std::min<int64_t>(s, pm.Width()));
  r.after = count - r.before - r.n;
  return true;
}

// Clips the absolute span lo..hi (inclusive, lo <= hi) to the image's columns, as relative
// column and count; false when nothing is left.
bool ClipSpan(int64_t lo, int64_t hi, int32_t first, int32_t limit, int32_t& col, int32_t& n) {
  // With lo 2, hi 20, first 5 and limit 10 the span becomes 5..9, so col is 0 and n is 5. Clipping
  // can only raise lo and lower hi, so a span that arrives reversed stays reversed and is
  // rejected.
  lo = std::max<int64_t>(lo, first);
  hi = std::min<int64_t>(hi, int64_t{limit} - 1);
  if (lo > hi) return false;
  col = static_cast<int32_t>(lo - first);
  n = static_cast<int32_t>(hi - lo + 1);
  return true;
}

// Takes a row counted from the top of the image, unlike RowAddress, which is given absolute y. The
// product is formed in ptrdiff_t so that large images do not overflow 32 bits.
template <class PM>
auto RowOf(PM& pm, int32_t relativeY) {
  return pm.GetPixels() + static_cast<ptrdiff_t>(relativeY) * pm.GetRowBytes();
}

// Packed depths 1, 2 and 4: the leftmost pixel in the most significant bits.
template <int D>
inline uint32_t PackedShift(int32_t pos) {
  // pos is the pixel's place inside its byte and must be below 8 / D. At 2 bits, pixel 1 gives 8 -
  // 2 * 2 = 4, that is bits 5 and 4.
  return static_cast<uint32_t>(8 - D * (pos + 1));
}

// Works in three steps: the rest of a byte entered midway, whole bytes, then the start of a last
// byte. At 2 bits with col 3 and n 6, that is one pixel from byte 0, four from byte 1 and one from
// byte 2. The caller must have clipped the run to the row, and lut needs an entry for every value
// of D bits.
template <int D, class Out>
void ReadPacked(const uint8_t* row, int32_t col, int32_t n, const uint32_t* lut, Out* out) {
  constexpr int kPerByte = 8 / D;
  constexpr uint32_t kMask = (1u << D) - 1;
  const uint8_t* p = row + col / kPerByte;
  int32_t pos = col % kPerByte;
  int32_t i = 0;
  if (pos != 0) {
    const uint32_t b = *p++;
    for (; i < n && pos < kPerByte; ++i, ++pos) Store(out + i, lut[(b >> PackedShift<D>(pos)) & kMask]);
  }
  for (; i + kPerByte <= n; i += kPerByte) {
    const uint32_t b = *p++;
    if constexpr (D == 1) {
      // Blank and solid bytes are the common case of 1-bit art.
      if (b == 0x00 || b == 0xff) {
        // All eight pixels are equal here, so the lowest bit is the value of each of them.
        Fill(out + i, 8, lut[b & 1]);
        continue;
      }
    }
    for (int k = 0; k < kPerByte; ++k) Store(out + i + k, lut[(b >> PackedShift<D>(k)) & kMask]);
  }
  // The byte is loaded only when pixels remain; a run that ends on a byte boundary must not read
  // the byte after it, which may lie past the row.
  if (i < n) {
    const uint32_t b = *p;
    for (pos = 0; i < n; ++i, ++pos) Store(out + i, lut[(b >> PackedShift<D>(pos)) & kMask]);
  }
}

// value(i) must already fit in D bits; it is called once per pixel, in order.
template <int D, class V>
void WritePacked(uint8_t* row, int32_t col, int32_t n, V&& value) {
  constexpr int kPerByte = 8 / D;
  constexpr uint32_t kMask = (1u << D) - 1;
  uint8_t* p = row + col / kPerByte;
  int32_t pos = col % kPerByte;
  int32_t i = 0;
  if (pos != 0) {
    // The old byte is the starting point because pixels left of col, and right of a run that ends
    // inside this byte, must keep their values.
    uint32_t b = *p;
    for (; i < n && pos < kPerByte; ++i, ++pos) {
      const uint32_t shift = PackedShift<D>(pos);
      // Clears the pixel's field before setting it. A value wider than D bits would spill into the
      // neighbouring pixels, hence the rule that values must already fit.
      b = (b & ~(kMask << shift)) | (value(i) << shift);
    }
    *p++ = static_cast<uint8_t>(b);
  }
  for (; i + kPerByte <= n; i += kPerByte) {
    // Whole bytes are overwritten, so the old contents are not read. Each shift moves earlier
    // pixels up: at 4 bits the values 3 and 10 give 0x3a, with the first pixel in the high half.
    uint32_t b = 0;
    for (int k = 0; k < kPerByte; ++k) b = (b << D) | value(i + k);
    *p++ = static_cast<uint8_t>(b);
  }
  if (i < n) {
    // Read back first so that the pixels after the run survive.
    uint32_t b = *p;
    for (pos = 0; i < n; ++i, ++pos) {
      const uint32_t shift = PackedShift<D>(pos);
      b = (b & ~(kMask << shift)) | (value(i) << shift);
    }
    *p = static_cast<uint8_t>(b);
  }
}

// Writes n bits given as bytes 0 or 1; whole bytes are packed eight at a time by one
// multiplication (byte k of the word lands on bit 7 - k).
void WriteBits(uint8_t* row, int32_t col, int32_t n, const uint8_t* bits) {
  // Pixels up to the next byte boundary, or the whole run if it ends sooner. Column 5 gives 3 and
  // column 8 gives 0, since the outer mask turns a full 8 into none.
  const int32_t lead = std::min(n, (8 - (col & 7)) & 7);
  WritePacked<1>(row, col, lead, [bits](int32_t i) { return uint32_t{bits[i]}; });
  int32_t i = lead;
  uint8_t* p = row + (col + lead) / 8;
  for (; i + 8 <= n; i += 8) {
    uint64_t x;
    // The little-endian load puts bits[i] in the lowest byte, which the multiplication moves to
    // bit 7, the leftmost pixel. Bytes other than 0 and 1 would add into other pixels' bits.
    std::memcpy(&x, bits + i, 8);
    *p++ = static_cast<uint8_t>((x * 0x8040201008040201ull) >> 56);
  }
  // At most seven pixels are left, starting on a byte boundary; if the lead took the whole run,
  // the count is 0 and no pixel changes.
  WritePacked<1>(row, col + i, n - i, [bits, i](int32_t k) { return uint32_t{bits[i + k]}; });
}

// 1-bit rows from bitOf(i) in 0..1, through a buffer so that the conversion loop vectorises.
template <class F>
void WriteBitsFrom(uint8_t* row, int32_t col, int32_t n, F&& bitOf) {
  // bitOf is called once per block with the block's offset, its length and this buffer, and must
  // fill that many bytes with 0 or 1. A run of 600 pixels arrives as blocks of 256, 256 and 88.
  uint8_t bits[256];
  for (int32_t done = 0; done < n; done += 256) {
    const int32_t m = std::min(256, n - done);
    bitOf(done, m, bits);
    WriteBits(row, col + done, m, bits);
  }
}

// What a read does with 16- and 32-bit pixels.
enum class Deep { kRaw, kColour, kKeep };

// lut maps the values of depths up to 8 to output words.
template <Deep M, class Out>
void ReadRun(const CPixMap& pm, int32_t x, int32_t y, int32_t count, Out* out, const uint32_t* lut,
             uint32_t fill) {
  // x and y are relative to the image's top-left corner. Outputs outside the image receive fill,
  // and the pixels between them go through lut or are handled as M says.
  Run r;
  if (!ClipRun(pm, x, y, count, r)) {
    Fill(out, r.before, fill);
    return;
  }
  Fill(out, r.before, fill);
  Out* o = out + r.before;
  if (r.n > 0) {
    const uint8_t* row = RowOf(pm, y);
    switch (pm.GetDepth()) {
      case 1:
        ReadPacked<1>(row, r.col, r.n, lut, o);
        break;
      case 2:
        ReadPacked<2>(row, r.col, r.n, lut, o);
        break;
      case 4:
        ReadPacked<4>(row, r.col, r.n, lut, o);
        break;
      case 8: {
        const uint8_t* p = row + r.col;
        for (int32_t i = 0; i < r.n; ++i) Store(o + i, lut[p[i]]);
        break;
      }
      case 16:
        // With kKeep the outputs over the image stay as the caller left them at this depth and at
        // 32 bits, while those outside it still receive fill.
        if constexpr (M != Deep::kKeep) {
          const uint8_t* p = row + 2 * static_cast<ptrdiff_t>(r.col);
          for (int32_t i = 0; i < r.n; ++i) {
            const uint32_t v = Load16(p + 2 * i);
            Store(o + i, M == Deep::kColour ? PixelToColorWord16(v) : v);
          }
        }
        break;
      case 32:
        if constexpr (M != Deep::kKeep) {
          // Sits inside the kKeep test so that byte outputs, which are read with kKeep, do not
          // instantiate the four-byte copy.
          static_assert(sizeof(Out) == 4);
          std::memcpy(static_cast<void*>(o), row + 4 * static_cast<ptrdiff_t>(r.col),
                      static_cast<size_t>(r.n) * 4);
        }
        break;
      default:
        Fill(o, r.n, fill);
        break;
    }
  }
  Fill(o + r.n, r.after, fill);
}

// Native values clamped to the depth: 1 bit non-zero is ink; 2 and 4 bits the largest index;
// 8 bits 255; 16 bits the low half; 32 bits the word.
template <class In>
void WriteNativeRun(CPixMap& pm, int32_t x, int32_t y, int32_t count, const In* in) {
  Run r;
  // Values that fall outside the image are dropped. Skipping `before` inputs below keeps each
  // remaining value paired with its own column.
  if (!ClipRun(pm, x, y, count, r) || r.n == 0) return;
  const In* src = in + r.before;
  uint8_t* row = RowOf(pm, y);
  switch (pm.GetDepth()) {
    case 1:
      WriteBitsFrom(row, r.col, r.n, [src](int32_t from, int32_t m, uint8_t* bits) {
        for (int32_t i = 0; i < m; ++i) bits[i] = WordOf(src[from + i]) != 0;
      });
      break;
    case 2:
      // The clamp meets WritePacked's rule that values fit: an input of 7 is stored as 3 instead
      // of damaging the pixel beside it.
      WritePacked<2>(row, r.col, r.n, [&](int32_t i) { return std::min(WordOf(src[i]), 3u); });
      break;
    case 4:
      WritePacked<4>(row, r.col, r.n, [&](int32_t i) { return std::min(WordOf(src[i]), 15u); });
      break;
    case 8: {
      uint8_t* p = row + r.col;
      for (int32_t i = 0; i < r.n; ++i) p[i] = static_cast<uint8_t>(std::min(WordOf(src[i]), 255u));
      break;
    }
    case 16: {
      uint8_t* p = row + 2 * static_cast<ptrdiff_t>(r.col);
      // Store16 keeps the low 16 bits, so 0x12345 is stored as 0x2345; the smaller depths clamp
      // instead.
      for (int32_t i = 0; i < r.n; ++i) Store16(p + 2 * i, WordOf(src[i]));
      break;
    }
    case 32: {
      uint8_t* p = row + 4 * static_cast<ptrdiff_t>(r.col);
      if constexpr (sizeof(In) == 4)
        std::memcpy(p, static_cast<const void*>(src), static_cast<size_t>(r.n) * 4);
      else
        for (int32_t i = 0; i < r.n; ++i) Store32(p + 4 * i, WordOf(src[i]));
      break;
    }
    default:
      break;
  }
}

// Nearest palette index of a run of colours; a colour that repeats its predecessor skips the
// table.
class IndexMapper {
public:
  // The table is borrowed and must not be null, since it is asked here whether it is grey. The
  // answer is kept for the mapper's lifetime, which in PutRowRGBA is one row.
  explicit IndexMapper(CInvColorTable* t) : table_(t), grey_(t->IsGray()) {}
  uint32_t operator()(SColorRGBA c) {
    if (grey_) return table_->IndexForDarkness(ColorDarkness(c));
    const uint32_t w = c.Word();
    // have_ is needed because lastWord_ starts at 0: a first colour whose word is 0 would
    // otherwise match it and get index 0 without a lookup.
    if (!have_ || w != lastWord_) {
      lastWord_ = w;
      lastIndex_ = table_->FindNearest(c);
      have_ = true;
    }
    return lastIndex_;
  }

private:
  CInvColorTable* table_;
  bool grey_;
  bool have_ = false;
  uint32_t lastWord_ = 0;
  uint32_t lastIndex_ = 0;
};

// One pixel by relative column, with no clipping. At 2 bits, column 5 is in byte 1 at shift 4.
// Unsupported depths read as 0.
uint32_t ReadNative(const uint8_t* row, int32_t col, int depth) {
  switch (depth) {
    case 1:
      return (row[col >> 3] >> (7 - (col & 7))) & 1u;
    case 2:
      return (row[col >> 2] >> (6 - 2 * (col & 3))) & 3u;
    case 4:
      return (row[col >> 1] >> ((col & 1) ? 0 : 4)) & 15u;
    case 8:
      return row[col];
    case 16:
      return Load16(row + 2 * static_cast<ptrdiff_t>(col));
    case 32:
      return Load32(row + 4 * static_cast<ptrdiff_t>(col));
    default:
      return 0;
  }
}

// value must already fit the depth.
void WriteNative(uint8_t* row, int32_t col, int depth, uint32_t value) {
  switch (depth) {
    case 1: {
      const uint32_t shift = 7 - (col & 7);
      // Only the pixel's own bit is replaced. The value is not masked here or at 2 and 4 bits,
      // which is why callers pass it through SpanValue first.
      row[col >> 3] = static_cast<uint8_t>((row[col >> 3] & ~(1u << shift)) | (value << shift));
      break;
    }
    case 2: {
      const uint32_t shift = 6 - 2 * (col & 3);
      row[col >> 2] = static_cast<uint8_t>((row[col >> 2] & ~(3u << shift)) | (value << shift));
      break;
    }
    case 4: {
      const uint32_t shift = (col & 1) ? 0 : 4;
      row[col >> 1] = static_cast<uint8_t>((row[col >> 1] & ~(15u << shift)) | (value << shift));
      break;
    }
    case 8:
      row[col] = static_cast<uint8_t>(value);
      break;
    case 16:
      Store16(row + 2 * static_cast<ptrdiff_t>(col), value);
      break;
    case 32:
      Store32(row + 4 * static_cast<ptrdiff_t>(col), value);
      break;
    default:
      break;
  }
}

// A span value as the depth stores it: 1 bit ink for non-zero, 2 and 4 bits clamped, 8 and 16
// bits the low bits, 32 bits the word.
uint32_t SpanValue(int depth, uint32_t v) {
  // Fitting the value once lets the fill loops store it without further checks. 8 bits wraps here,
  // so a span value of 300 is stored as 44, while PutRowRaw clamps the same value to 255.
  switch (depth) {
    case 1:
      return v != 0 ? 1 : 0;
    case 2:
      return std::min(v, 3u);
    case 4:
      return std::min(v, 15u);
    case 8:
      return v & 0xff;
    case 16:
      return v & 0xffff;
    default:
      return v;
  }
}

// Takes absolute coordinates, unlike the row functions, whose x and y count from the image's
// corner.
bool IsInside(const CPixMap& pm, int32_t x, int32_t y) {
  return pm.GetPixels() != nullptr && pm.GetBounds().Contains(plat::Point{x, y});
}

}  // namespace

void CPixMap::GetRowRaw(int32_t x, int32_t y, int32_t count, uint32_t* values, uint32_t fill) const {
  ReadRun<Deep::kRaw>(*this, x, y, count, values, kIdentity.data(), fill);
}

void CPixMap::PutRowRaw(int32_t x, int32_t y, int32_t count, const uint32_t* values) {
  WriteNativeRun(*this, x, y, count, values);
}

void CPixMap::GetRowRGBA(int32_t x, int32_t y, int32_t count, SColorRGBA* colours) const {
  // Stored values are passed through as words here, without palette or 16-bit conversion, and
  // outputs outside the image get GetEmptyValue() instead of kColorEmpty. PutRowRGBA tests the
  // same condition, so a row read this way is written back by the matching path.
  if (directValues || depth == 32) {
    ReadRun<Deep::kRaw>(*this, x, y, count, colours, kIdentity.data(), GetEmptyValue());
    return;
  }
  const uint32_t* lut =
      depth == 1 ? kMonoColors : (palette ? palette->IndexColors() : kNoPaletteColors.data());
  ReadRun<Deep::kColour>(*this, x, y, count, colours, lut, kColorEmpty);
}

void CPixMap::PutRowRGBA(int32_t x, int32_t y, int32_t count, const SColorRGBA* colours) {
  if (directValues || depth == 32) {
    WriteNativeRun(*this, x, y, count, colours);
    return;
  }
  Run r;
  if (!ClipRun(*this, x, y, count, r) || r.n == 0) return;
  const SColorRGBA* src = colours + r.before;
  uint8_t* row = RowOf(*this, y);
  switch (depth) {
    case 1:
      // Runs of nothing but ink and empty words (what a 1-bit image reads as) skip the
      // arithmetic of the threshold.
      WriteBitsFrom(row, r.col, r.n, [src](int32_t from, int32_t m, uint8_t* bits) {
        const SColorRGBA* s = src + from;
        // Collects over the whole block without leaving early, so one word that is neither ink nor
        // empty sends all of its up to 256 pixels through ColorToMonoPixel.
        uint32_t other = 0;
        for (int32_t i = 0; i < m; ++i) {
          const uint32_t w = s[i].Word();
          other |= static_cast<uint32_t>(w != kColorInk) & static_cast<uint32_t>(w != kColorEmpty);
        }
        if (other == 0)
          for (int32_t i = 0; i < m; ++i) bits[i] = s[i].Word() == kColorInk;
        else
          for (int32_t i = 0; i < m; ++i) bits[i] = static_cast<uint8_t>(ColorToMonoPixel(s[i]));
      });
      break;
    case 2: {
      IndexMapper index(GetInvColorTable());
      // Clamped so that WritePacked's rule holds whatever index the table returns.
      WritePacked<2>(row, r.col, r.n, [&](int32_t i) { return std::min(index(src[i]), 3u); });
      break;
    }
    case 4: {
      IndexMapper index(GetInvColorTable());
      WritePacked<4>(row, r.col, r.n, [&](int32_t i) { return std::min(index(src[i]), 15u); });
      break;
    }
    case 8: {
      IndexMapper index(GetInvColorTable());
      uint8_t* p = row + r.col;
      for (int32_t i = 0; i < r.n; ++i) p[i] = static_cast<uint8_t>(index(src[i]));
      break;
    }
    case 16: {
      uint8_t* p = row + 2 * static_cast<ptrdiff_t>(r.col);
      for (int32_t i = 0; i < r.n; ++i) Store16(p + 2 * i, ColorToPixel16(src[i]));
      break;
    }
    default:
      break;
  }
}

// The buffer is packed row by row, width entries each. Rows above or below the image are filled
// too, because GetRowRGBA handles each row's clipping.
void CPixMap::GetRectRGBA(int32_t x, int32_t y, int32_t width, int32_t height, SColorRGBA* colours) const {
  for (int32_t r = 0; r < height; ++r)
    GetRowRGBA(x, y + r, width, colours + static_cast<ptrdiff_t>(r) * width);
}

void CPixMap::PutRectRGBA(int32_t x, int32_t y, int32_t width, int32_t height, const SColorRGBA* colours) {
  for (int32_t r = 0; r < height; ++r)
    PutRowRGBA(x, y + r, width, colours + static_cast<ptrdiff_t>(r) * width);
}

void CPixMap::GetRowRGBAOnWhite(int32_t x, int32_t y, int32_t count, SColorRGBA* colours) const {
  GetRowRGBA(x, y, count, colours);
  // Runs over all count outputs, including those outside the image that GetRowRGBA filled.
  for (int32_t i = 0; i < count; ++i) colours[i].FlattenOnWhite();
}

void CPixMap::GetColumnRaw(int32_t x, int32_t y, int32_t count, uint32_t* values, uint32_t fill) const {
  const bool column = pixels != nullptr && x >= 0 && x < Width();
  for (int32_t i = 0; i < count; ++i) {
    // Added in 64 bits, as y + i may pass the 32-bit range. Each row is tested by itself, so a
    // column that starts above the image gets fill first and then pixels.
    const int64_t row = int64_t{y} + i;
    values[i] = column && row >= 0 && row < Height()
                    ? ReadNative(RowOf(*this, static_cast<int32_t>(row)), x, depth)
                    : fill;
  }
}

void CPixMap::GetRowIndices(int32_t x, int32_t y, int32_t count, uint8_t* bytes) const {
  // At 16 and 32 bits the bytes over the image are left unwritten, so a caller must check the
  // depth or prepare the buffer.
  ReadRun<Deep::kKeep>(*this, x, y, count, bytes, kIdentity.data(), 0);
}

void CPixMap::PutRowIndices(int32_t x, int32_t y, int32_t count, const uint8_t* bytes) {
  // Without this, bytes would be widened and stored as whole 16- or 32-bit pixels.
  if (depth > 8) return;
  WriteNativeRun(*this, x, y, count, bytes);
}

void CPixMap::GetRowsIndices(int32_t x, int32_t y, int32_t width, int32_t rows, uint8_t* bytes) const {
  for (int32_t r = 0; r < rows; ++r)
    GetRowIndices(x, y + r, width, bytes + static_cast<ptrdiff_t>(r) * width);
}

void CPixMap::PutRowsIndices(int32_t x, int32_t y, int32_t width, int32_t rows, const uint8_t* bytes) {
  for (int32_t r = 0; r < rows; ++r)
    PutRowIndices(x, y + r, width, bytes + static_cast<ptrdiff_t>(r) * width);
}

bool CPixMap::GetRowMask(int32_t x, int32_t y, int32_t count, uint8_t* bytes, bool invert) const {
  // The indices are read into the output buffer and replaced by coverage in place. Deeper images
  // return false below before any lookup or inversion.
  GetRowIndices(x, y, count, bytes);
  if (depth > 8) return false;
  const std::array<uint8_t, 256>& coverage =
      kIndexCoverage[depth == 1 ? 0 : depth == 2 ? 1 : depth == 4 ? 2 : 3];
  // 255 - c, for the inverted mask.
  const uint8_t flip = invert ? 255 : 0;
  // Gathers the final bytes, after inversion: a fully covered row gives false when inverted.
  // Columns outside the image read as index 0, so they count as 255 in an inverted mask. At 2
  // bits, index 1 gives 127, or 128 inverted.
  uint8_t any = 0;
  for (int32_t i = 0; i < count; ++i) {
    bytes[i] = coverage[bytes[i]] ^ flip;
    any |= bytes[i];
  }
  return any != 0;
}

// The bytes are the stored values, not scaled to 0..255: a 2-bit image yields 0..3.
void CPixMap::GetRowBytes8(int32_t x, int32_t y, int32_t count, uint8_t* bytes) const {
  GetRowIndices(x, y, count, bytes);
}

void CPixMap::PutRowBytes8(int32_t x, int32_t y, int32_t count, const uint8_t* bytes) {
  PutRowIndices(x, y, count, bytes);
}

void CPixMap::ClearRowPadding() {
  // Only packed depths can have unused bits inside their last byte; rows of 8 bits and more are
  // left untouched.
  if (!HasPixels() || depth >= 8) return;
  const int64_t usedBits = int64_t{Width()} * depth;
  // For 10 pixels at 1 bit this is one full byte and 2 partial bits. The mask is then 0xc0, which
  // keeps the two leftmost bits of byte 1, and everything from byte 2 to the end of the row is
  // zeroed.
  const int32_t fullBytes = static_cast<int32_t>(usedBits / 8);
  const int32_t partialBits = static_cast<int32_t>(usedBits % 8);
  const int32_t rb = GetRowBytes();
  for (int32_t y = 0; y < Height(); ++y) {
    uint8_t* row = RowOf(*this, y);
    int32_t b = fullBytes;
    if (partialBits != 0 && b < rb) row[b++] &= static_cast<uint8_t>(0xff00u >> partialBits);
    if (b < rb) std::memset(row + b, 0, static_cast<size_t>(rb - b));
  }
}

uint32_t CPixMap::GetPixel(int32_t x, int32_t y) const {
  // The only bounds check, and it vanishes when asserts are compiled out, so callers must ensure
  // the point is inside, as TogglePixel and PixelEquals do.
  assert(IsInside(*this, x, y));
  return ReadNative(RowAddress(y), x - bounds.left, depth);
}

void CPixMap::SetPixel(int32_t x, int32_t y, uint32_t value) {
  assert(IsInside(*this, x, y));
  uint32_t v = value;
  // The empty colour means index 0 here; clamping alone could turn its word into the largest
  // index. Clamping before SpanValue also makes 300 store as 255 at 8 bits, where SpanValue alone
  // would wrap it.
  if (depth >= 2 && depth <= 8) v = value == kColorEmpty ? 0 : std::min(value, (1u << depth) - 1);
  WriteNative(RowAddress(y), x - bounds.left, depth, SpanValue(depth, v));
}

void CPixMap::TogglePixel(int32_t x, int32_t y, uint32_t a, uint32_t b) {
  if (!IsInside(*this, x, y)) return;
  // A pixel holding neither value becomes a. The comparison is with the stored value, so a has to
  // be given as the depth holds it.
  SetPixel(x, y, GetPixel(x, y) == a ? b : a);
}

bool CPixMap::PixelEquals(int32_t x, int32_t y, uint32_t value) const {
  return IsInside(*this, x, y) && GetPixel(x, y) == value;
}

// Raises the pixel to at least value and never lowers it. The returned pointer leads into the
// image's own row, also when nothing changed; null means another depth or a point outside.
uint8_t* CPixMap::RaiseByte(int32_t x, int32_t y, uint8_t value) {
  if (depth != 8 || !IsInside(*this, x, y)) return nullptr;
  uint8_t* p = RowAddress(y) + (x - bounds.left);
  if (*p < value) *p = value;
  return p;
}

void CPixMap::FillRowSpan(int32_t x0, int32_t x1, int32_t y, uint32_t value) {
  if (pixels == nullptr || y < bounds.top || y >= bounds.bottom) return;
  int32_t col = 0, n = 0;
  // Both ends belong to the span and may come in either order. The result is a column relative to
  // the image, as the packed writers expect.
  if (!ClipSpan(std::min(x0, x1), std::max(x0, x1), bounds.left, bounds.right, col, n)) return;
  const uint32_t v = SpanValue(depth, value);
  uint8_t* row = RowAddress(y);
  switch (depth) {
    case 1:
      FillBits(row, col, n, v != 0);
      break;
    case 2:
      WritePacked<2>(row, col, n, [v](int32_t) { return v; });
      break;
    case 4:
      WritePacked<4>(row, col, n, [v](int32_t) { return v; });
      break;
    case 8:
      std::memset(row + col, static_cast<int>(v), static_cast<size_t>(n));
      break;
    case 16:
      for (int32_t i = 0; i < n; ++i) Store16(row + 2 * static_cast<ptrdiff_t>(col + i), v);
      break;
    case 32:
      for (int32_t i = 0; i < n; ++i) Store32(row + 4 * static_cast<ptrdiff_t>(col + i), v);
      break;
    default:
      break;
  }
}

void CPixMap::FillColumnSpan(int32_t y0, int32_t y1, int32_t x, uint32_t value) {
  if (pixels == nullptr || x < bounds.left || x >= bounds.right) return;
  int32_t row = 0, n = 0;
  if (!ClipSpan(std::min(y0, y1), std::max(y0, y1), bounds.top, bounds.bottom, row, n)) return;
  // Fitted before the loop because WriteNative stores the value unmasked at packed depths.
  const uint32_t v = SpanValue(depth, value);
  for (int32_t i = 0; i < n; ++i) WriteNative(RowOf(*this, row + i), x - bounds.left, depth, v);
}

namespace {

void BlendWordAt(uint8_t* p, SColorRGBA colour, bool onWhite) {
  SColorRGBA c = SColorRGBA::FromWord(Load32(p));
  // Flattening follows the blend so that it acts on the combined colour. Each call blends again on
  // top of the last result, so a caller should visit a pixel once per operation.
  c.Over(colour);
  if (onWhite) c.FlattenOnWhite();
  Store32(p, c.Word());
}

// lo..hi in order; nothing when lo > hi.
void BlendRowOrdered(CPixMap& pm, int64_t lo, int64_t hi, int32_t y, SColorRGBA colour, bool onWhite) {
  const plat::Rect& b = pm.GetBounds();
  if (pm.GetDepth() != 32 || pm.GetPixels() == nullptr || y < b.top || y >= b.bottom) return;
  int32_t col = 0, n = 0;
  // The ends are deliberately not swapped. BlendOutsideRect passes 0..-1 when the rectangle
  // touches the image's left edge at 0; sorting that to -1..0 would blend column 0.
  if (!ClipSpan(lo, hi, b.left, b.right, col, n)) return;
  uint8_t* row = pm.RowAddress(y) + 4 * static_cast<ptrdiff_t>(col);
  for (int32_t i = 0; i < n; ++i) BlendWordAt(row + 4 * i, colour, onWhite);
}

}  // namespace

void CPixMap::BlendRowSpan(int32_t x0, int32_t x1, int32_t y, SColorRGBA colour, bool onWhite) {
  BlendRowOrdered(*this, std::min(x0, x1), std::max(x0, x1), y, colour, onWhite);
}

void CPixMap::BlendColumnSpan(int32_t y0, int32_t y1, int32_t x, SColorRGBA colour, bool onWhite) {
  if (depth != 32 || pixels == nullptr || x < bounds.left || x >= bounds.right) return;
  int32_t row = 0, n = 0;
  if (!ClipSpan(std::min(y0, y1), std::max(y0, y1), bounds.top, bounds.bottom, row, n)) return;
  for (int32_t i = 0; i < n; ++i)
    BlendWordAt(RowOf(*this, row + i) + 4 * static_cast<ptrdiff_t>(x - bounds.left), colour, onWhite);
}

void CPixMap::BlendOutsideRect(int32_t left, int32_t top, int32_t right, int32_t bottom, SColorRGBA colour,
                               bool whole, bool onWhite) {
  // Without `whole` it is the rectangle itself that gets blended, not its surroundings. right and
  // bottom are exclusive, hence the - 1 for the inclusive span.
  if (!whole) {
    for (int32_t y = std::max(top, bounds.top); y < std::min(bottom, bounds.bottom); ++y)
      BlendRowOrdered(*this, left, int64_t{right} - 1, y, colour, onWhite);
    return;
  }
  for (int32_t y = bounds.top; y < bounds.bottom; ++y) {
    if (y < top || y >= bottom) {
      BlendRowOrdered(*this, bounds.left, int64_t{bounds.right} - 1, y, colour, onWhite);
    } else {
      // For columns 0 to 9 and a rectangle from 3 to 7, the two spans are 0..2 and 7..9. left must
      // not exceed right, or the spans overlap and the shared columns are blended twice. The
      // 64-bit subtraction keeps left - 1 from overflowing.
      BlendRowOrdered(*this, bounds.left, int64_t{left} - 1, y, colour, onWhite);
      BlendRowOrdered(*this, right, int64_t{bounds.right} - 1, y, colour, onWhite);
    }
  }
}
