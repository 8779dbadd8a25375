// The threshold rule, the in-place threshold and the conversions from and into other depths.
// ConvertInto to 1 bit is what separation and tracing run on every page, so images of up to 8
// bits decide each index once and then only look the decisions up.
#include "pixmap/ops/threshold.h"

#include "foundation/numbers.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/geometry/resample_kernels.h"
#include "pixmap/core/row_buffer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint32_t kLeave = 2;  // mode 3, colour form: a transparent pixel keeps its colour

// Ink decisions of one setting: 1 ink, 0 paper, kLeave unchanged.
class Rule {
public:
  explicit Rule(const SColorThreshold& s)
      : mode_(s.ThrMode), level_(s.Threshold * 0.01), t_(ThresholdValue(s.Threshold)) {
    const SColorRGBA ref(255, plat::GetRValue(s.ThrColor), plat::GetGValue(s.ThrColor),
                         plat::GetBValue(s.ThrColor));
    ref.GetHLS(reference_, true);
    lo_ = level_ - 0.05;
    hi_ = level_ + 0.05;
  }

  int32_t Mode() const { return mode_; }
  int32_t T() const { return t_; }
  bool ByDarkness() const {
    return mode_ != kThrAlpha && mode_ != kThrColor && mode_ != kThrHue && mode_ != kThrSaturation;
  }

  uint32_t Decide(SColorRGBA c) const {
    switch (mode_) {
      case kThrAlpha:
        return c.alpha >= t_;
      case kThrColor:
        if (c.alpha == 0) return kLeave;
        return Distance(c) < level_;
      case kThrHue: {
        SColorHLS h;
        c.GetHLS(h, true);
        return lo_ < h.hue && h.hue < hi_;
      }
      case kThrSaturation: {
        SColorHLS h;
        c.GetHLS(h, true);
        return lo_ < h.saturation && h.saturation < hi_;
      }
      default:
        return ColorDarkness(c) >= static_cast<uint16_t>(t_);
    }
  }

private:
  double Distance(SColorRGBA c) const {
    SColorHLS p;
    c.GetHLS(p, true);
    if (reference_.saturation == 0) return std::abs(reference_.lightness - p.lightness);
    if (p.saturation == 0) return 1;
    // Hue is circular: 0.98 and 0.02 lie 0.04 apart.
    double dh = std::abs(p.hue - reference_.hue);
    dh = std::min(dh, 1 - dh);
    const double ds = std::abs(p.saturation - reference_.saturation);
    return dh * (1 - ds) + ds;
  }

  int32_t mode_;
  double level_;
  int32_t t_;
  double lo_ = 0, hi_ = 0;
  SColorHLS reference_;
};

inline uint32_t AsWord(uint32_t decision, SColorRGBA original, bool asValues) {
  if (asValues) return decision == 1 ? 1u : 0u;
  if (decision == kLeave) return original.Word();
  return decision == 1 ? kColorInk : kColorEmpty;
}

void ApplyRule(const Rule& rule, SColorRGBA* c, int32_t n, bool asValues) {
  // Darkness is the common mode and worth a loop of its own.
  if (rule.ByDarkness()) {
    const uint16_t t = static_cast<uint16_t>(rule.T());
    const uint32_t ink = asValues ? 1 : kColorInk, paper = asValues ? 0 : kColorEmpty;
    for (int32_t i = 0; i < n; ++i) c[i] = SColorRGBA::FromWord(ColorDarkness(c[i]) >= t ? ink : paper);
    return;
  }
  for (int32_t i = 0; i < n; ++i) c[i] = SColorRGBA::FromWord(AsWord(rule.Decide(c[i]), c[i], asValues));
}

// Colours by darkness straight into bits, eight to an output byte with the first pixel in its
// top bit; returns how many pixels it took. Tracing an opened scan thresholds every pixel of
// the page, and going through a row of decisions first cost as much as the tracing. An opaque
// pixel is ink when its weighted sum 77r + 150g + 28b lies below `cut` (DarknessCut), which
// decides it as ColorDarkness does without the divisions.
uint32_t DarknessCut(uint16_t t) {
  // The first sum past 255 - t after Div255, which never falls: a search, as small pictures
  // are converted by the thousand.
  uint32_t lo = 0, hi = 255u * 255u + 1;
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    if (static_cast<int32_t>(Div255(mid)) <= 255 - t)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

uint8_t DarknessByte(const SColorRGBA* c, uint16_t t, uint32_t cut) {
  uint32_t b = 0;
  for (int32_t k = 0; k < 8; ++k) {
    const bool ink = c[k].alpha == 255 ? 77u * c[k].red + 150u * c[k].green + 28u * c[k].blue < cut
                                       : ColorDarkness(c[k]) >= t;
    b |= static_cast<uint32_t>(ink) << (7 - k);
  }
  return static_cast<uint8_t>(b);
}

#if defined(__x86_64__)
constexpr std::array<uint8_t, 256> kReversedBits = [] {
  std::array<uint8_t, 256> r{};
  for (int v = 0; v < 256; ++v)
    for (int k = 0; k < 8; ++k)
      if (v & (1 << k)) r[static_cast<size_t>(v)] |= static_cast<uint8_t>(0x80 >> k);
  return r;
}();

// Eight pixels: blue, green, red, alpha as 16-bit lanes, each pixel's weighted sum two
// products added pairwise, then its two halves added.
[[gnu::target("avx2")]] inline uint8_t DarknessEightAvx2(const SColorRGBA* c, uint16_t t, uint32_t cut) {
  const __m256i opaque = _mm256_set1_epi32(static_cast<int32_t>(0xff000000u));
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c));
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(v, opaque), opaque)) != -1)
    return DarknessByte(c, t, cut);
  const __m256i weights = _mm256_setr_epi16(28, 150, 77, 0, 28, 150, 77, 0, 28, 150, 77, 0, 28, 150, 77, 0);
  const __m256i zero = _mm256_setzero_si256();
  // Within each half the low unpack holds its first two pixels and the high one the next two,
  // so the pairwise sums come out in the pixels' order.
  const __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi8(v, zero), weights);
  const __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi8(v, zero), weights);
  const __m256i sum = _mm256_hadd_epi32(lo, hi);
  const __m256i limit = _mm256_set1_epi32(static_cast<int32_t>(cut));
  const int m = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(limit, sum)));
  return kReversedBits[static_cast<size_t>(m)];
}

// Eight opaque pixels' bytes weighted in place: blue and green by 28 and 75, red by 77, summed
// pairwise into 32 bits, and green's other 75 added (a byte weight stops at 127). All lanes
// set where the pixel is ink.
[[gnu::target("avx2")]] inline __m256i InkOfOpaqueAvx2(__m256i v, __m256i limit) {
  const __m256i part = _mm256_set1_epi32(0x004d4b1c), rest = _mm256_set1_epi32(0x00004b00);
  const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(_mm256_maddubs_epi16(v, part), _mm256_set1_epi16(1)),
                                       _mm256_maddubs_epi16(v, rest));
  return _mm256_cmpgt_epi32(limit, sum);
}

[[gnu::target("avx2")]] int32_t DarknessBitsAvx2(const SColorRGBA* c, int32_t n, uint8_t* out, uint16_t t,
                                                 uint32_t cut) {
  const __m256i opaque = _mm256_set1_epi32(static_cast<int32_t>(0xff000000u));
  const __m256i limit = _mm256_set1_epi32(static_cast<int32_t>(cut));
  // Thirty-two opaque pixels at a time: the four masks packed to bytes, each eight pixels'
  // bytes turned round so that the first pixel lands in the top bit, and taken as four output
  // bytes at once.
  const __m256i turn = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5, 4,
                                        11, 10, 9, 8, 15, 14, 13, 12);
  const __m256i order = _mm256_setr_epi32(4, 0, 5, 1, 6, 2, 7, 3);
  int32_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i* p = reinterpret_cast<const __m256i*>(c + i);
    const __m256i v0 = _mm256_loadu_si256(p), v1 = _mm256_loadu_si256(p + 1);
    const __m256i v2 = _mm256_loadu_si256(p + 2), v3 = _mm256_loadu_si256(p + 3);
    const __m256i alpha = _mm256_and_si256(_mm256_and_si256(v0, v1), _mm256_and_si256(v2, v3));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(alpha, opaque), opaque)) != -1) {
      for (int32_t k = 0; k < 4; ++k) out[i / 8 + k] = DarknessEightAvx2(c + i + 8 * k, t, cut);
      continue;
    }
    // Packing keeps the halves apart: bytes of pixels 0-3, 8-11, 16-19, 24-27, then 4-7, ...
    const __m256i bytes = _mm256_packs_epi16(_mm256_packs_epi32(InkOfOpaqueAvx2(v0, limit), InkOfOpaqueAvx2(v1, limit)),
                                             _mm256_packs_epi32(InkOfOpaqueAvx2(v2, limit), InkOfOpaqueAvx2(v3, limit)));
    const __m256i ordered = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(bytes, turn), order);
    const uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(ordered));
    std::memcpy(out + i / 8, &bits, 4);
  }
  for (; i + 8 <= n; i += 8) out[i / 8] = DarknessEightAvx2(c + i, t, cut);
  return i;
}
#endif

int32_t DarknessBits(const SColorRGBA* c, int32_t n, uint8_t* out, uint16_t t, uint32_t cut) {
  int32_t i = 0;
#if defined(__x86_64__)
  if (HaveVectorPasses()) i = DarknessBitsAvx2(c, n, out, t, cut);
#endif
  for (; i + 8 <= n; i += 8) out[i / 8] = DarknessByte(c + i, t, cut);
  return i;
}

// An 8-bit rule that is one cut through the byte values: ink from `cut` up (or below it).
struct ByteCut {
  bool found = false;
  bool inkAbove = true;
  int32_t cut = 0;  // 0 .. 256
};

ByteCut FindCut(const uint8_t ink[256]) {
  int32_t changes = 0, at = 0;
  for (int32_t v = 1; v < 256; ++v)
    if (ink[v] != ink[v - 1]) {
      ++changes;
      at = v;
    }
  if (changes > 1) return {};
  if (changes == 0) return {true, true, ink[0] ? 0 : 256};
  return {true, ink[at] != 0, at};
}

// Bytes into bits by the cut, eight to an output byte with the first pixel in its top bit.
// The vector loops turn each run of eight bytes round before the compare, so that the mask of
// the compares comes out in the order of the bits (the first byte of the output in its low
// byte); each returns where it stopped.
#if defined(__x86_64__)
[[gnu::target("avx2")]] int32_t CutBytesAvx2(const uint8_t* s, int32_t n, uint8_t* out, const ByteCut& c) {
  const __m256i cut = _mm256_set1_epi8(static_cast<char>(c.cut));
  const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1,
                                           0, 15, 14, 13, 12, 11, 10, 9, 8);
  const uint64_t flip = c.inkAbove ? 0 : ~uint64_t{0};
  int32_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m256i a = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)), reverse);
    const __m256i b =
        _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 32)), reverse);
    const uint32_t ma = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(a, cut), a)));
    const uint32_t mb = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(b, cut), b)));
    const uint64_t bits = (ma | uint64_t{mb} << 32) ^ flip;
    std::memcpy(out + i / 8, &bits, 8);
  }
  return i;
}
#endif

#if defined(__SSE2__)
int32_t CutBytesSse2(const uint8_t* s, int32_t i, int32_t n, uint8_t* out, const ByteCut& c) {
  const __m128i cut = _mm_set1_epi8(static_cast<char>(c.cut));
  const uint16_t flip = c.inkAbove ? 0 : 0xffff;
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0x1b), 0x1b);
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    const uint16_t bits = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, cut), v)) ^ flip);
    std::memcpy(out + i / 8, &bits, 2);
  }
  return i;
}
#endif

int32_t CutBytes(const uint8_t* s, int32_t n, uint8_t* out, const ByteCut& c) {
  int32_t i = 0;
  if (c.cut == 0 || c.cut == 256) {
    const bool ink = (c.cut == 0) == c.inkAbove;
    std::memset(out, ink ? 0xff : 0, static_cast<size_t>(n / 8));
    return n / 8 * 8;
  }
  if constexpr (std::endian::native == std::endian::little) {
#if defined(__x86_64__)
    if (HaveVectorPasses()) i = CutBytesAvx2(s, n, out, c);
#endif
#if defined(__SSE2__)
    i = CutBytesSse2(s, i, n, out, c);
#endif
  }
  for (; i + 8 <= n; i += 8) {
    uint32_t b = 0;
    for (int32_t k = 0; k < 8; ++k) b |= static_cast<uint32_t>((s[i + k] >= c.cut) == c.inkAbove) << (7 - k);
    out[i / 8] = static_cast<uint8_t>(b);
  }
  return i;
}

}  // namespace

int32_t ThresholdValue(int32_t level) {
  const int64_t scaled = int64_t{level} * 254;
  return static_cast<int32_t>(NearestHalfDown(static_cast<double>(scaled) * 0.01)) + 1;
}

void ThresholdRow(const SColorThreshold& settings, SColorRGBA* colours, int32_t count, bool asValues) {
  ApplyRule(Rule(settings), colours, count, asValues);
}

void CPixMap::ConvertColors(const SColorThreshold& settings) {
  if (!HasPixels()) return;
  const Rule rule(settings);
  const int32_t w = Width();
  std::vector<SColorRGBA> row(static_cast<size_t>(w));
  for (int32_t y = 0; y < Height(); ++y) {
    GetRowRGBA(0, y, w, row.data());
    ApplyRule(rule, row.data(), w, false);
    PutRowRGBA(0, y, w, row.data());
  }
}

void CPixMap::ConvertInto(CPixMap& target, const SColorThreshold& settings) const {
  if (!target.HasPixels()) return;
  if (depth == 1 && target.depth == 1) {
    target.CopyFrom(*this);
    return;
  }
  const Rule rule(settings);
  const bool values = target.depth == 1;
  const int32_t w = target.Width();
  const plat::Rect& tb = target.bounds;
  // Columns of the target row that this image covers.
  const int32_t x0 = std::clamp(bounds.left, tb.left, tb.right), x1 = std::clamp(bounds.right, x0, tb.right);
  const int32_t col = x0 - tb.left, n = x1 - x0, sx = x0 - bounds.left;
  SColorRGBA outside = SColorRGBA::FromWord(kColorEmpty);
  ApplyRule(rule, &outside, 1, values);
  std::vector<SColorRGBA> row(static_cast<size_t>(w));
  const auto writeRow = [&](int32_t y) {
    if (values)
      target.PutRowRaw(0, y, w, reinterpret_cast<const uint32_t*>(row.data()));
    else
      target.PutRowRGBA(0, y, w, row.data());
  };
  const auto rowOf = [&](int32_t y) { return tb.top + y - bounds.top; };
  const auto covered = [&](int32_t y) {
    return pixels != nullptr && rowOf(y) >= 0 && rowOf(y) < Height() && n > 0;
  };

  if (depth <= 8 && pixels != nullptr) {
    // Every index's decision once; rows then only look them up.
    std::array<SColorRGBA, 256> decided{};
    const int levels = 1 << depth;
    for (int i = 0; i < levels; ++i) decided[i] = PixelToColor(static_cast<uint32_t>(i));
    ApplyRule(rule, decided.data(), levels, values);
    std::vector<uint8_t> indexes(static_cast<size_t>(std::max(n, 0)));
    std::vector<uint8_t> bits(static_cast<size_t>(w));
    const uint8_t outsideBit = static_cast<uint8_t>(outside.Word() != 0);
    // Ink of each byte value as the bit of each position within an output byte.
    uint8_t bitAt[8][256];
    for (int k = 0; k < 8; ++k)
      for (int v = 0; v < 256; ++v)
        bitAt[k][v] = static_cast<uint8_t>(values && v < levels ? (decided[v].Word() & 1) << (7 - k) : 0);
    // Most rules on 8 bits cut the byte values once (grey palettes): then vector compares
    // decide 64 or sixteen pixels at a time.
    ByteCut cut;
    if (values && depth == 8) {
      uint8_t ink[256];
      for (int v = 0; v < 256; ++v) ink[v] = static_cast<uint8_t>(decided[v].Word() & 1);
      cut = FindCut(ink);
    }
    for (int32_t y = 0; y < target.Height(); ++y) {
      if (!covered(y)) {
        std::fill(row.begin(), row.end(), outside);
        writeRow(y);
        continue;
      }
      if (values && depth == 8 && (col & 7) == 0) {
        // Bytes straight into bits, eight pixels to an output byte.
        const uint8_t* s = RowAddress(bounds.top + rowOf(y)) + sx;
        uint8_t* out = target.RowAddress(tb.top + y);
        std::memset(out, outsideBit ? 0xff : 0, static_cast<size_t>(col / 8));
        int32_t i = cut.found ? CutBytes(s, n, out + col / 8, cut) : 0;
        for (; i + 8 <= n; i += 8) {
          const uint8_t* v = s + i;
          out[(col + i) / 8] =
              static_cast<uint8_t>(bitAt[0][v[0]] | bitAt[1][v[1]] | bitAt[2][v[2]] | bitAt[3][v[3]] |
                                   bitAt[4][v[4]] | bitAt[5][v[5]] | bitAt[6][v[6]] | bitAt[7][v[7]]);
        }
        for (int32_t k = col + i; k < w; ++k)
          bits[k] = k < col + n ? static_cast<uint8_t>(decided[s[k - col]].Word()) : outsideBit;
        target.PutRowIndices(col + i, y, w - col - i, bits.data() + col + i);
        continue;
      }
      GetRowIndices(sx, rowOf(y), n, indexes.data());
      if (values) {
        std::fill(bits.begin(), bits.begin() + col, outsideBit);
        for (int32_t i = 0; i < n; ++i) bits[col + i] = static_cast<uint8_t>(decided[indexes[i]].Word());
        std::fill(bits.begin() + col + n, bits.end(), outsideBit);
        target.PutRowIndices(0, y, w, bits.data());
        continue;
      }
      std::fill(row.begin(), row.end(), outside);
      for (int32_t i = 0; i < n; ++i) row[col + i] = decided[indexes[i]];
      writeRow(y);
    }
    return;
  }
  const bool bitsByDarkness = values && rule.ByDarkness() && (col & 7) == 0;
  std::vector<uint8_t> bits(bitsByDarkness ? static_cast<size_t>(w) : 0);
  const uint16_t t = static_cast<uint16_t>(rule.T());
  const uint32_t cut = bitsByDarkness ? DarknessCut(t) : 0;
  const uint8_t outsideBit = static_cast<uint8_t>(outside.Word() != 0);
  for (int32_t y = 0; y < target.Height(); ++y) {
    if (bitsByDarkness && covered(y)) {
      // 32-bit rows hold the colours as they are read: no copy of a whole page.
      const SColorRGBA* c = row.data() + col;
      if (depth == 32)
        c = reinterpret_cast<const SColorRGBA*>(RowAddress(bounds.top + rowOf(y))) + sx;
      else
        GetRowRGBA(sx, rowOf(y), n, row.data() + col);
      uint8_t* out = target.RowAddress(tb.top + y);
      std::memset(out, outsideBit ? 0xff : 0, static_cast<size_t>(col / 8));
      const int32_t done = DarknessBits(c, n, out + col / 8, t, cut);
      for (int32_t k = col + done; k < w; ++k)
        bits[k] = k < col + n ? static_cast<uint8_t>(ColorDarkness(c[k - col]) >= t) : outsideBit;
      target.PutRowIndices(col + done, y, w - col - done, bits.data() + col + done);
      continue;
    }
    // Outside this image the row reads as empty white, whose decision is known already.
    std::fill(row.begin(), row.end(), outside);
    if (covered(y)) {
      GetRowRGBA(sx, rowOf(y), n, row.data() + col);
      ApplyRule(rule, row.data() + col, n, values);
    }
    writeRow(y);
  }
}

void CPixMap::ConvertFrom(const CPixMap& source, SColorRGBA inkColour) {
  if (!HasPixels()) return;
  const bool sourceGrey = source.depth >= 2 && source.depth <= 8 && source.HasGrayPalette();
  const bool plain = depth == 32 || depth == 1 || inkColour.Word() == kColorEmpty;
  const int32_t w = Width();
  CPixMapRowBuffer buffer(source, w, false);
  const int32_t sx = bounds.left - source.bounds.left;
  for (int32_t y = 0; y < Height(); ++y) {
    buffer.ReadRow(sx, bounds.top + y - source.bounds.top);
    if (plain) {
      if (depth == 32 && sourceGrey) buffer.GreyToCoverage();
    } else {
      buffer.TintRow(inkColour, source.depth == 1 || sourceGrey);
    }
    PutRowRGBA(0, y, w, buffer.Colours());
  }
}

void CPixMap::Invert() {
  if (!HasPixels()) return;
  if (depth == 1 || (directValues && depth <= 8)) {
    const size_t n = static_cast<size_t>(Height()) * GetRowBytes();
    for (size_t i = 0; i < n; ++i) pixels[i] = static_cast<uint8_t>(~pixels[i]);
    return;
  }
  const int32_t w = Width();
  CPixMapRowBuffer buffer(*this, w, directValues != 0);
  for (int32_t y = 0; y < Height(); ++y) {
    buffer.ReadRow(0, y);
    SColorRGBA* c = buffer.Colours();
    if (depth == 32) {
      for (int32_t i = 0; i < w; ++i)
        if (c[i].alpha != 0) c[i] = SColorRGBA::FromWord(c[i].Word() ^ 0x00ffffffu);
    } else {
      for (int32_t i = 0; i < w; ++i) c[i].Invert();
    }
    buffer.WriteRow(*this, 0, y);
  }
}
