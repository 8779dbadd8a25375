// The zoomed renderer: the visible part of an image at a zoom, composited over a 16 x 16
// background pattern or over what the destination already shows. Every view redraw runs it,
// so each screen row is produced in one pass from source rows read once per row or block.
//
// Geometry: screen pixel (x, y) of the destination rectangle D shows, for z > 1, the source
// pixel (origin.x + (x - D.left) / z, origin.y + (y - D.top) / z); for z = 1 the pixel at the
// same offset; for z <= 0 the n x n block (n = -z) from origin + n (x - D.left, y - D.top).
#include "pixmap/pix_map.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kAlphaMask = 0xff000000u;

inline uint32_t Channel(uint32_t w, int shift) { return (w >> shift) & 255; }

// A source word (coverage in the alpha byte) over a background word: coverage 255 keeps the
// word, 0 gives the background, anything between mixes the channels with alpha 0.
inline uint32_t Composite(uint32_t s, uint32_t b) {
  const uint32_t a = s >> 24;
  const uint32_t na = 255 - a;
  const uint32_t mix = Div255(a * Channel(s, 16) + na * Channel(b, 16)) << 16 |
                       Div255(a * Channel(s, 8) + na * Channel(b, 8)) << 8 |
                       Div255(a * (s & 255) + na * (b & 255));
  return a == 255 ? s : (a == 0 ? b : mix);
}

// The channels of a composite, without the special cases: what the averaging of a reduction
// adds up (coverage 255 and 0 give the same channels as Composite).
inline uint32_t MixChannels(uint32_t s, uint32_t b) {
  const uint32_t a = s >> 24;
  const uint32_t na = 255 - a;
  return Div255(a * Channel(s, 16) + na * Channel(b, 16)) << 16 |
         Div255(a * Channel(s, 8) + na * Channel(b, 8)) << 8 | Div255(a * (s & 255) + na * (b & 255));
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
      if (g.z == 1) {
        std::memcpy(wide.data(), s, static_cast<size_t>(w) * 4);
      } else {
        // Source pixel k covers screen columns from its own start, the first one cut by the
        // phase of R.left inside a magnified pixel.
        int32_t i = 0;
        const int32_t phase = static_cast<int32_t>((int64_t{R.left} - g.dest.left) % g.z);
        for (int32_t k = 0; i < w; ++k) {
          const int32_t run = std::min(k == 0 ? g.z - phase : g.z, w - i);
          std::fill(wide.data() + i, wide.data() + i + run, s[k]);
          i += run;
        }
      }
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

// Reduced rows: each screen pixel averages the composites of its n x n source block over the
// screen pixel's background.
void RenderReduced(const CPixMap& source, RowTarget& target, const Geometry& g, const plat::Rect& visible,
                   const SColorRGBA* pattern) {
  const plat::Rect& R = g.rendered;
  const int32_t w = R.Width(), n = g.n;
  const int64_t firstColumn = g.SourceAt(g.origin.x, R.left - g.dest.left);
  const int32_t span = w * n;
  SourceRows rows(source);
  std::vector<uint32_t> buffer, background, wideBackground(static_cast<size_t>(span)),
      mixed(static_cast<size_t>(span));
  std::vector<uint32_t> sumR(static_cast<size_t>(w)), sumG(static_cast<size_t>(w)),
      sumB(static_cast<size_t>(w));
  const Divider divide(static_cast<uint32_t>(n) * static_cast<uint32_t>(n));
  const plat::Point sourceTopLeft{source.GetBounds().left, source.GetBounds().top};
  for (int32_t y = R.top; y < R.bottom; ++y) {
    uint32_t* out = target.Begin(y, R.left, w);
    const uint32_t* bg = out;
    if (pattern != nullptr) {
      PatternRow(pattern, g, visible, sourceTopLeft, y, background);
      bg = background.data();
    }
    for (int32_t i = 0; i < w; ++i)
      std::fill_n(wideBackground.data() + static_cast<ptrdiff_t>(i) * n, n, bg[i]);
    std::fill(sumR.begin(), sumR.end(), 0);
    std::fill(sumG.begin(), sumG.end(), 0);
    std::fill(sumB.begin(), sumB.end(), 0);
    const int64_t sy = g.SourceAt(g.origin.y, y - g.dest.top);
    for (int32_t k = 0; k < n; ++k) {
      const uint32_t* s = rows.Read(firstColumn, sy + k, span, buffer);
      uint32_t all = kAlphaMask;
      for (int32_t t = 0; t < span; ++t) all &= s[t];
      const uint32_t* m = s;
      if ((all & kAlphaMask) != kAlphaMask) {
        for (int32_t t = 0; t < span; ++t) mixed[t] = MixChannels(s[t], wideBackground[t]);
        m = mixed.data();
      }
      for (int32_t i = 0; i < w; ++i) {
        const uint32_t* block = m + static_cast<ptrdiff_t>(i) * n;
        uint32_t r = 0, gr = 0, b = 0;
        for (int32_t j = 0; j < n; ++j) {
          r += Channel(block[j], 16);
          gr += Channel(block[j], 8);
          b += block[j] & 255;
        }
        sumR[i] += r;
        sumG[i] += gr;
        sumB[i] += b;
      }
    }
    for (int32_t i = 0; i < w; ++i) out[i] = divide(sumR[i]) << 16 | divide(sumG[i]) << 8 | divide(sumB[i]);
    target.End(y, R.left, w);
  }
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
    const int32_t phase = static_cast<int32_t>((int64_t{R.left} - dest.left) % g.z);
    for (int32_t y = R.top; y < R.bottom; ++y) {
      const int64_t sy = g.SourceAt(origin.y, y - dest.top);
      source.GetRowRGBA(static_cast<int32_t>(first - source.GetBounds().left),
                        static_cast<int32_t>(sy - source.GetBounds().top), static_cast<int32_t>(row.size()),
                        row.data());
      int32_t i = 0;
      for (int32_t k = 0; i < w; ++k) {
        const int32_t run = std::min(k == 0 ? g.z - phase : g.z, w - i);
        std::fill(wide.data() + i, wide.data() + i + run, row[k]);
        i += run;
      }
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
