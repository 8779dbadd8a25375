// The zoomed renderer: the visible part of an image at a zoom, composited over a 16 x 16
// background pattern or over what the destination already shows. Every view redraw runs it,
// so each screen row is produced in one pass from source rows read once per row or block.
//
// Geometry: screen pixel (x, y) of the destination rectangle D shows, for z > 1, the source
// pixel (origin.x + (x - D.left) / z, origin.y + (y - D.top) / z); for z = 1 the pixel at the
// same offset; for z <= 0 the n x n block (n = -z) from origin + n (x - D.left, y - D.top).
#include "pixmap/core/pix_map.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kAlphaMask = 0xff000000u;

inline uint32_t Channel(uint32_t w, int shift) { return (w >> shift) & 255; }

// The channels of a source word (coverage in the alpha byte) mixed over a background word,
// alpha 0: what the averaging of a reduction adds up.
inline uint32_t MixChannels(uint32_t s, uint32_t b) {
  const uint32_t a = s >> 24;
  const uint32_t na = 255 - a;
  return Div255(a * Channel(s, 16) + na * Channel(b, 16)) << 16 |
         Div255(a * Channel(s, 8) + na * Channel(b, 8)) << 8 | Div255(a * (s & 255) + na * (b & 255));
}

// A source word over a background word: coverage 255 keeps the word, 0 gives the background,
// anything between the mixed channels. The mix is computed either way so that row loops
// vectorise.
inline uint32_t Composite(uint32_t s, uint32_t b) {
  const uint32_t a = s >> 24;
  const uint32_t mix = MixChannels(s, b);
  return a == 255 ? s : (a == 0 ? b : mix);
}

// floor(sum / divisor) by a multiplication, exact for the sums of a block (sum <= 255 x divisor
// with divisor below 65536).
struct Divider {
  explicit Divider(uint32_t d) : divisor(d), magic(d < 65536 ? ((uint64_t{1} << 40) + d - 1) / d : 0) {}
  uint32_t operator()(uint32_t sum) const {
    return magic != 0 ? static_cast<uint32_t>((uint64_t{sum} * magic) >> 40) : sum / divisor;
  }
  uint32_t divisor;
  uint64_t magic;
};

// Reads source rows as coverage words: a grey-palette image's pixels become black with
// coverage 255 - red, all others keep their colour and alpha.
class SourceRows {
public:
  explicit SourceRows(const CPixMap& s) : source_(s), grey_(s.HasGrayPalette()) {}

  // count words of the source from absolute (x, y); outside the image empty.
  const uint32_t* Read(int64_t x, int64_t y, int32_t count, std::vector<uint32_t>& buffer) const {
    const plat::Rect& b = source_.GetBounds();
    const int64_t rx = x - b.left, ry = y - b.top;
    // A 32-bit colour row inside the image is its own memory.
    if (source_.GetDepth() == 32 && !source_.directValues && source_.HasPixels() && ry >= 0 &&
        ry < source_.Height() && rx >= 0 && rx + count <= source_.Width())
      return reinterpret_cast<const uint32_t*>(source_.GetPixels() + ry * source_.GetRowBytes()) + rx;
    if (buffer.size() < static_cast<size_t>(count)) buffer.resize(static_cast<size_t>(count));
    const auto clamp32 = [](int64_t v) {
      return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    source_.GetRowRGBA(clamp32(rx), clamp32(ry), count, reinterpret_cast<SColorRGBA*>(buffer.data()));
    if (grey_)
      for (int32_t i = 0; i < count; ++i) buffer[i] = (255 - Channel(buffer[i], 16)) << 24;
    return buffer.data();
  }

private:
  const CPixMap& source_;
  bool grey_;
};

// Where the rendered rows go: straight into a 32-bit image's memory, or through the colour
// rows of any other image.
class RowTarget {
public:
  explicit RowTarget(CPixMap& d) : dest_(d), direct_(d.GetDepth() == 32 && !d.directValues) {}
  uint32_t* Begin(int32_t y, int32_t left, int32_t count) {
    const plat::Rect& b = dest_.GetBounds();
    if (direct_) return reinterpret_cast<uint32_t*>(dest_.RowAddress(y)) + (left - b.left);
    row_.resize(static_cast<size_t>(count));
    dest_.GetRowRGBA(left - b.left, y - b.top, count, reinterpret_cast<SColorRGBA*>(row_.data()));
    return row_.data();
  }
  void End(int32_t y, int32_t left, int32_t count) {
    if (direct_) return;
    const plat::Rect& b = dest_.GetBounds();
    dest_.PutRowRGBA(left - b.left, y - b.top, count, reinterpret_cast<const SColorRGBA*>(row_.data()));
  }

private:
  CPixMap& dest_;
  bool direct_;
  std::vector<uint32_t> row_;
};

struct Geometry {
  int32_t z;  // >= 1 magnifies; 1 is actual size
  int32_t n;  // block side when reducing (z <= 0), else 0
  plat::Point origin;
  plat::Rect dest;  // D
  plat::Rect rendered;

  // First source column or row shown at screen offset k from D's corner.
  int64_t SourceAt(int32_t originCoord, int64_t k) const {
    return n > 0 ? originCoord + int64_t{n} * k : originCoord + k / z;
  }
};

// The w rendered columns of a magnified row from its source pixels: each covers z columns, the
// first cut by the phase of the rendered left edge inside a magnified pixel.
template <class T>
void Widen(const T* s, T* wide, int32_t w, const Geometry& g) {
  const int32_t phase = static_cast<int32_t>((int64_t{g.rendered.left} - g.dest.left) % g.z);
  int32_t i = 0;
  for (int32_t k = 0; i < w; ++k) {
    const int32_t run = std::min(k == 0 ? g.z - phase : g.z, w - i);
    std::fill(wide + i, wide + i + run, s[k]);
    i += run;
  }
}

Geometry MakeGeometry(plat::Point origin, int16_t zoom, const plat::Rect& dest, const plat::Rect& rendered) {
  Geometry g;
  // 0 is no zoom the views use; it is taken as actual size.
  g.z = zoom == 0 ? 1 : zoom;
  g.n = g.z <= -1 ? -g.z : 0;
  g.origin = origin;
  g.dest = dest;
  g.rendered = rendered;
  return g;
}

// Pattern words of screen row y, phased from the visible rectangle and the origin's place in
// the source, repeated over the rendered columns.
void PatternRow(const SColorRGBA* pattern, const Geometry& g, const plat::Rect& visible,
                plat::Point sourceTopLeft, int32_t y, std::vector<uint32_t>& out) {
  const int64_t ox0 = int64_t{g.origin.x} - sourceTopLeft.x, oy0 = int64_t{g.origin.y} - sourceTopLeft.y;
  const int64_t ox = g.n > 0 ? ox0 / g.n : ox0 * g.z, oy = g.n > 0 ? oy0 / g.n : oy0 * g.z;
  const auto* row = reinterpret_cast<const uint32_t*>(pattern) + ((y - visible.top + oy) & 15) * 16;
  const int32_t w = g.rendered.Width();
  out.resize(static_cast<size_t>(w));
  const int64_t first = g.rendered.left - visible.left + ox;
  for (int32_t i = 0; i < w; ++i) out[i] = row[(first + i) & 15];
}

// Magnified or actual-size rows: each source row is widened once into screen columns and
// composited into every screen row that shows it.
void RenderMagnified(const CPixMap& source, RowTarget& target, const Geometry& g, const plat::Rect& visible,
                     const SColorRGBA* pattern) {
  const plat::Rect& R = g.rendered;
  const int32_t w = R.Width();
  const int64_t firstColumn = g.SourceAt(g.origin.x, R.left - g.dest.left);
  const int64_t lastColumn = g.SourceAt(g.origin.x, int64_t{R.right} - 1 - g.dest.left);
  const int32_t span = static_cast<int32_t>(lastColumn - firstColumn + 1);
  SourceRows rows(source);
  std::vector<uint32_t> buffer, wide(static_cast<size_t>(w)), background;
  int64_t wideRow = INT64_MIN;
  bool opaque = false;
  const plat::Point sourceTopLeft{source.GetBounds().left, source.GetBounds().top};
  for (int32_t y = R.top; y < R.bottom; ++y) {
    const int64_t sy = g.SourceAt(g.origin.y, y - g.dest.top);
    if (sy != wideRow) {
      wideRow = sy;
      const uint32_t* s = rows.Read(firstColumn, sy, span, buffer);
      if (g.z == 1)
        std::memcpy(wide.data(), s, static_cast<size_t>(w) * 4);
      else
        Widen(s, wide.data(), w, g);
      uint32_t all = kAlphaMask;
      for (int32_t i = 0; i < w; ++i) all &= wide[i];
      opaque = (all & kAlphaMask) == kAlphaMask;
    }
    uint32_t* out = target.Begin(y, R.left, w);
    if (opaque) {
      std::memcpy(out, wide.data(), static_cast<size_t>(w) * 4);
    } else if (pattern != nullptr) {
      PatternRow(pattern, g, visible, sourceTopLeft, y, background);
      for (int32_t i = 0; i < w; ++i) out[i] = Composite(wide[i], background[i]);
    } else {
      for (int32_t i = 0; i < w; ++i) out[i] = Composite(wide[i], out[i]);
    }
    target.End(y, R.left, w);
  }
}

// Background words of screen row y: the pattern's, or what the target row holds.
const uint32_t* BackgroundRow(const SColorRGBA* pattern, const Geometry& g, const plat::Rect& visible,
                              plat::Point sourceTopLeft, int32_t y, const uint32_t* targetRow,
                              std::vector<uint32_t>& buffer) {
  if (pattern == nullptr) return targetRow;
  PatternRow(pattern, g, visible, sourceTopLeft, y, buffer);
  return buffer.data();
}

// Channel sums of the blocks of one screen row, averaged into words of alpha 0.
struct BlockSums {
  BlockSums(int32_t w, int32_t n)
      : r(static_cast<size_t>(w)),
        g(static_cast<size_t>(w)),
        b(static_cast<size_t>(w)),
        divide(static_cast<uint32_t>(n) * static_cast<uint32_t>(n)) {}
  void Clear() {
    std::fill(r.begin(), r.end(), 0);
    std::fill(g.begin(), g.end(), 0);
    std::fill(b.begin(), b.end(), 0);
  }
  void Average(uint32_t* out) const {
    for (size_t i = 0; i < r.size(); ++i) out[i] = divide(r[i]) << 16 | divide(g[i]) << 8 | divide(b[i]);
  }
  std::vector<uint32_t> r, g, b;
  Divider divide;
};

// Drives a reduction: for every screen row, blockRow(background words, source row) once for
// each of its n block rows, then the averages into the row.
template <class F>
void ForEachReducedRow(const CPixMap& source, RowTarget& target, const Geometry& g, const plat::Rect& visible,
                       const SColorRGBA* pattern, BlockSums& sums, F&& blockRow) {
  const plat::Rect& R = g.rendered;
  const plat::Point sourceTopLeft{source.GetBounds().left, source.GetBounds().top};
  std::vector<uint32_t> background;
  for (int32_t y = R.top; y < R.bottom; ++y) {
    uint32_t* out = target.Begin(y, R.left, R.Width());
    const uint32_t* bg = BackgroundRow(pattern, g, visible, sourceTopLeft, y, out, background);
    sums.Clear();
    const int64_t sy = g.SourceAt(g.origin.y, y - g.dest.top);
    for (int32_t k = 0; k < g.n; ++k) blockRow(bg, sy + k);
    sums.Average(out);
    target.End(y, R.left, R.Width());
  }
}

// Reduced rows of a grey-palette 8-bit image (a scan): a pixel of grey level v is black at
// coverage 255 - v, whose composite over a background channel b is v b / 255. Those come from
// a table, one lookup a channel, one for all three over a grey background.
void RenderReducedGrey(const CPixMap& source, RowTarget& target, const Geometry& g, const plat::Rect& visible,
                       const SColorRGBA* pattern) {
  static const auto* product = [] {
    auto* t = new std::array<std::array<uint8_t, 256>, 256>();
    for (uint32_t b = 0; b < 256; ++b)
      for (uint32_t v = 0; v < 256; ++v) (*t)[b][v] = static_cast<uint8_t>(Div255(b * v));
    return t;
  }();
  uint8_t levelOf[256];
  const uint32_t* colours = source.GetPalette()->IndexColors();
  for (int i = 0; i < 256; ++i) levelOf[i] = static_cast<uint8_t>(Channel(colours[i], 16));
  const plat::Rect& R = g.rendered;
  const plat::Rect& sb = source.GetBounds();
  const int32_t w = R.Width(), n = g.n, span = w * n;
  const int64_t firstColumn = g.SourceAt(g.origin.x, R.left - g.dest.left);
  // Columns of the block rows that lie on the image; the rest read as empty (level 255).
  const int32_t t0 = static_cast<int32_t>(std::clamp<int64_t>(sb.left - firstColumn, 0, span));
  const int32_t t1 = static_cast<int32_t>(std::clamp<int64_t>(sb.right - firstColumn, t0, span));
  std::vector<uint8_t> levels(static_cast<size_t>(span));
  BlockSums sums(w, n);
  uint32_t *sumR = sums.r.data(), *sumG = sums.g.data(), *sumB = sums.b.data();
  ForEachReducedRow(source, target, g, visible, pattern, sums, [&](const uint32_t* bg, int64_t sourceRow) {
    const int64_t ry = sourceRow - sb.top;
    if (ry < 0 || ry >= source.Height() || t0 == t1) {
      std::fill(levels.begin(), levels.end(), 255);
    } else {
      const uint8_t* row = source.GetPixels() + ry * source.GetRowBytes() + (firstColumn + t0 - sb.left);
      std::fill(levels.begin(), levels.begin() + t0, 255);
      for (int32_t t = t0; t < t1; ++t) levels[t] = levelOf[row[t - t0]];
      std::fill(levels.begin() + t1, levels.end(), 255);
    }
    for (int32_t i = 0; i < w; ++i) {
      const uint8_t* v = levels.data() + static_cast<ptrdiff_t>(i) * n;
      const uint32_t b = bg[i];
      const auto& pr = (*product)[Channel(b, 16)];
      uint32_t r = 0;
      for (int32_t j = 0; j < n; ++j) r += pr[v[j]];
      sumR[i] += r;
      if (Channel(b, 16) == Channel(b, 8) && Channel(b, 8) == (b & 255)) {
        sumG[i] += r;
        sumB[i] += r;
        continue;
      }
      const auto& pg = (*product)[Channel(b, 8)];
      const auto& pb = (*product)[b & 255];
      uint32_t gr = 0, bl = 0;
      for (int32_t j = 0; j < n; ++j) {
        gr += pg[v[j]];
        bl += pb[v[j]];
      }
      sumG[i] += gr;
      sumB[i] += bl;
    }
  });
}

// Adds the n words of each block of a row to the block's channel sums: red and blue travel
// together in one 32-bit lane pair (each at most 255 n, below 65536 for n <= 256).
template <int N>
void SumBlocks(const uint32_t* m, int32_t w, int32_t n, uint32_t* sumR, uint32_t* sumG, uint32_t* sumB) {
  const int32_t count = N > 0 ? N : n;
  for (int32_t i = 0; i < w; ++i) {
    const uint32_t* block = m + static_cast<ptrdiff_t>(i) * count;
    uint32_t rb = 0, gr = 0;
    for (int32_t j = 0; j < count; ++j) {
      rb += block[j] & 0x00ff00ffu;
      gr += (block[j] >> 8) & 0xffu;
    }
    sumR[i] += rb >> 16;
    sumG[i] += gr;
    sumB[i] += rb & 0xffffu;
  }
}

void SumBlockRow(const uint32_t* m, int32_t w, int32_t n, uint32_t* sumR, uint32_t* sumG, uint32_t* sumB) {
  switch (n) {
    case 2:
      return SumBlocks<2>(m, w, n, sumR, sumG, sumB);
    case 3:
      return SumBlocks<3>(m, w, n, sumR, sumG, sumB);
    case 4:
      return SumBlocks<4>(m, w, n, sumR, sumG, sumB);
    case 8:
      return SumBlocks<8>(m, w, n, sumR, sumG, sumB);
    default:
      if (n <= 256) return SumBlocks<0>(m, w, n, sumR, sumG, sumB);
      for (int32_t i = 0; i < w; ++i)
        for (int32_t j = 0; j < n; ++j) {
          const uint32_t word = m[static_cast<ptrdiff_t>(i) * n + j];
          sumR[i] += Channel(word, 16);
          sumG[i] += Channel(word, 8);
          sumB[i] += word & 255;
        }
  }
}

// Reduced rows: each screen pixel averages the composites of its n x n source block over the
// screen pixel's background. Opaque and empty pixels, most of any picture, need no mixing.
void RenderReduced(const CPixMap& source, RowTarget& target, const Geometry& g, const plat::Rect& visible,
                   const SColorRGBA* pattern) {
  if (source.GetDepth() == 8 && !source.directValues && source.HasPixels() && source.HasGrayPalette() &&
      source.GetPalette()) {
    RenderReducedGrey(source, target, g, visible, pattern);
    return;
  }
  const plat::Rect& R = g.rendered;
  const int32_t w = R.Width(), n = g.n;
  const int64_t firstColumn = g.SourceAt(g.origin.x, R.left - g.dest.left);
  const int32_t span = w * n;
  SourceRows rows(source);
  std::vector<uint32_t> buffer, mixed(static_cast<size_t>(span));
  BlockSums sums(w, n);
  ForEachReducedRow(source, target, g, visible, pattern, sums, [&](const uint32_t* bg, int64_t sourceRow) {
    const uint32_t* s = rows.Read(firstColumn, sourceRow, span, buffer);
    uint32_t all = kAlphaMask;
    for (int32_t t = 0; t < span; ++t) all &= s[t];
    const uint32_t* m = s;
    if ((all & kAlphaMask) != kAlphaMask) {
      for (int32_t i = 0; i < w; ++i) {
        const uint32_t b = bg[i];
        for (int32_t j = 0; j < n; ++j) {
          const ptrdiff_t t = static_cast<ptrdiff_t>(i) * n + j;
          const uint32_t a = s[t] >> 24;
          mixed[t] = a == 255 ? s[t] : (a == 0 ? b : MixChannels(s[t], b));
        }
      }
      m = mixed.data();
    }
    SumBlockRow(m, w, n, sums.r.data(), sums.g.data(), sums.b.data());
  });
}

plat::Rect Render(const CPixMap& source, CPixMap& destination, plat::Point origin, int16_t zoom,
                  const plat::Rect& dest, const plat::Rect& visible, const SColorRGBA* pattern) {
  const plat::Rect R = plat::Intersect(plat::Intersect(visible, destination.GetBounds()), dest);
  if (R.IsEmpty() || destination.GetPixels() == nullptr) return plat::Rect{};
  const Geometry g = MakeGeometry(origin, zoom, dest, R);
  RowTarget target(destination);
  if (g.n > 0)
    RenderReduced(source, target, g, visible, pattern);
  else
    RenderMagnified(source, target, g, visible, pattern);
  return R;
}

}  // namespace

plat::Rect CPixMap::RenderZoomed(const CPixMap& source, CPixMap& section, plat::Point origin, int16_t zoom,
                                 const plat::Rect& dest, const plat::Rect& visible,
                                 const SColorRGBA* pattern) {
  return Render(source, section, origin, zoom, dest, visible, pattern);
}

plat::Rect CPixMap::RenderZoomedInto(const CPixMap& source, CPixMap& destination, plat::Point origin,
                                     int16_t zoom, const plat::Rect& dest, const plat::Rect& visible,
                                     const SColorRGBA* pattern) {
  return Render(source, destination, origin, zoom, dest, visible, pattern);
}

void CPixMap::CopyZoomed(const CPixMap& source, CPixMap& destination, plat::Point origin, int16_t zoom,
                         const plat::Rect& dest) {
  const plat::Rect R = plat::Intersect(destination.GetBounds(), dest);
  if (R.IsEmpty() || destination.GetDepth() != 32 || destination.GetPixels() == nullptr) return;
  const Geometry g = MakeGeometry(origin, zoom, dest, R);
  const int32_t w = R.Width();
  std::vector<SColorRGBA> row;
  if (g.n == 0) {
    const int64_t first = g.SourceAt(origin.x, R.left - dest.left);
    const int64_t last = g.SourceAt(origin.x, int64_t{R.right} - 1 - dest.left);
    row.resize(static_cast<size_t>(last - first + 1));
    std::vector<SColorRGBA> wide(static_cast<size_t>(w));
    for (int32_t y = R.top; y < R.bottom; ++y) {
      const int64_t sy = g.SourceAt(origin.y, y - dest.top);
      source.GetRowRGBA(static_cast<int32_t>(first - source.GetBounds().left),
                        static_cast<int32_t>(sy - source.GetBounds().top), static_cast<int32_t>(row.size()),
                        row.data());
      Widen(row.data(), wide.data(), w, g);
      destination.PutRowRGBA(R.left - destination.GetBounds().left, y - destination.GetBounds().top, w,
                             wide.data());
    }
    return;
  }
  const int32_t n = g.n, span = w * n;
  const int64_t first = g.SourceAt(origin.x, R.left - dest.left);
  row.resize(static_cast<size_t>(span));
  std::vector<uint32_t> sums(static_cast<size_t>(w) * 4);
  const Divider divide(static_cast<uint32_t>(n) * static_cast<uint32_t>(n));
  for (int32_t y = R.top; y < R.bottom; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    const int64_t sy = g.SourceAt(origin.y, y - dest.top);
    for (int32_t k = 0; k < n; ++k) {
      source.GetRowRGBA(static_cast<int32_t>(first - source.GetBounds().left),
                        static_cast<int32_t>(sy + k - source.GetBounds().top), span, row.data());
      for (int32_t t = 0; t < span; ++t) {
        uint32_t* s = sums.data() + 4 * (t / n);
        s[0] += row[t].blue;
        s[1] += row[t].green;
        s[2] += row[t].red;
        s[3] += row[t].alpha;
      }
    }
    auto* out =
        reinterpret_cast<uint32_t*>(destination.RowAddress(y)) + (R.left - destination.GetBounds().left);
    for (int32_t i = 0; i < w; ++i) {
      const uint32_t* s = sums.data() + 4 * i;
      out[i] = divide(s[3]) << 24 | divide(s[2]) << 16 | divide(s[1]) << 8 | divide(s[0]);
    }
  }
}

void CPixMap::RenderCoverage(const CPixMap& source, CPixMap& destination, plat::Point origin,
                             const plat::Rect& dest, const plat::Rect& visible, uint32_t background,
                             uint32_t foreground) {
  const plat::Rect R = plat::Intersect(plat::Intersect(visible, destination.GetBounds()), dest);
  if (R.IsEmpty() || destination.GetPixels() == nullptr) return;
  const int32_t w = R.Width();
  std::vector<uint8_t> cover(static_cast<size_t>(w));
  RowTarget target(destination);
  const auto mix = [background, foreground](uint32_t c) {
    if (c == 255) return foreground;
    if (c == 0) return background;
    const auto ch = [&](int shift) {
      return (c * Channel(foreground, shift) + (255 - c) * Channel(background, shift)) / 255 << shift;
    };
    return ch(16) | ch(8) | ch(0);
  };
  for (int32_t y = R.top; y < R.bottom; ++y) {
    source.GetRowIndices(origin.x + (R.left - dest.left) - source.GetBounds().left,
                         origin.y + (y - dest.top) - source.GetBounds().top, w, cover.data());
    uint32_t* out = target.Begin(y, R.left, w);
    for (int32_t i = 0; i < w; ++i) out[i] = mix(cover[i]);
    target.End(y, R.left, w);
  }
}
