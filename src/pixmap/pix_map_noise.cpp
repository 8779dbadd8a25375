// Neighbourhood noise filters: smart blur, smart de-noise, the median, the per-channel median
// and the speckle filter. Each reads the image as it was and writes into a deep copy, which
// then goes back into the image.
#include "pixmap/pix_map.h"
#include "pixmap/pix_map_kernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// The weighted colour distance of the smart filters (alpha plays no part).
double Distance(SColorRGBA a, SColorRGBA b) {
  // The result is a squared distance, which is why callers compare it with level * level. The mean
  // red shifts weight between red (about 2 to 3) and blue (about 3 to 2), while green stays at 4.
  // Black against red 10 gives 100 * 517 / 255, about 203: near at level 15 (225), far at level 14
  // (196).
  const int32_t rm = (a.red + b.red) / 2;
  const int32_t dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
  return static_cast<double>(dr * dr * (512 + rm)) / 255 + 4.0 * (dg * dg) +
         static_cast<double>(db * db * (767 - rm)) / 255;
}

// A channel of a weighted mean: sum s over total weight w, rounded as the filters round.
uint8_t Mean(int64_t s, int64_t w) {
  // This rounds up far more often than to the nearest: with weight 8, a sum of 17 gives 2 but 18
  // already gives 3. The weight must not be 0.
  return static_cast<uint8_t>(
      std::clamp(std::ceil(static_cast<double>(s + w / 2 - 1) / static_cast<double>(w) - 0.5), 0.0, 255.0));
}

// Rows of colours with `pad` columns of empty white on either side, as the filters read them.
class PaddedRows {
public:
  PaddedRows(const CPixMap& pm, int32_t count, int32_t pad)
      : image(pm),
        width(pm.Width()),
        pad(pad),
        stride(pm.Width() + 2 * pad),
        rows(static_cast<size_t>(count)) {
    for (auto& r : rows) r.resize(static_cast<size_t>(stride));
  }
  // Row k of the window holds image row y (relative); outside rows read empty.
  void Load(int32_t k, int32_t y) { image.GetRowRGBA(-pad, y, stride, rows[static_cast<size_t>(k)].data()); }
  // Column x of window row k (x may run from -pad to width + pad - 1).
  const SColorRGBA* Row(int32_t k) const { return rows[static_cast<size_t>(k)].data() + pad; }
  // Shifts the window down one row by moving the row buffers, not their pixels. The last slot then
  // holds the outdated top row until Load refills it.
  void Rotate() { std::rotate(rows.begin(), rows.begin() + 1, rows.end()); }

private:
  // Load keeps reading this image while a filter runs, so results must go elsewhere until the last
  // row is done, and the image must outlive this object.
  const CPixMap& image;
  int32_t width, pad, stride;
  std::vector<std::vector<SColorRGBA>> rows;
};

// All weights add up to 444, but callers divide by the sum of the weights actually used, as
// borders and unlike colours drop out.
constexpr int32_t kBlurWeights[5][5] = {
    {5, 8, 10, 8, 5}, {8, 20, 40, 20, 8}, {10, 40, 80, 40, 10}, {8, 20, 40, 20, 8}, {5, 8, 10, 8, 5}};

// The de-noised colour of a pixel from its own colour and its neighbours inside the image;
// false when it stays as it is.
bool DeNoise(SColorRGBA centre, const SColorRGBA* const* neighbours, int32_t count, double level2,
             int32_t countLimit, SColorRGBA& result) {
  // An image of a single pixel has no neighbours to average.
  if (count == 0) return false;
  int32_t differ = 0;
  int64_t r = 0, g = 0, b = 0, a = 0;
  for (int32_t i = 0; i < count; ++i) {
    const SColorRGBA n = *neighbours[i];
    // Counts the neighbours whose distance from the centre reaches the level.
    differ += level2 <= Distance(centre, n);
    r += n.red;
    g += n.green;
    b += n.blue;
    a += n.alpha;
  }
  // More far neighbours than the limit keep the pixel as it is. There are at most 8, so a limit of
  // 8 or more never stops here.
  if (differ > countLimit) return false;
  // The mean covers all the neighbours, near and far, but not the centre itself.
  const SColorRGBA mean(Mean(a, count), Mean(r, count), Mean(g, count), Mean(b, count));
  // Only a mean at least the level away replaces the pixel. A black centre among eight greys of 10
  // is about 902 away: at level 30 (900) it turns grey if the limit allows 8 far neighbours, at
  // level 31 (961) it stays black.
  if (level2 > Distance(centre, mean)) return false;
  result = mean;
  return true;
}

}  // namespace

void CPixMap::SmartBlur(int32_t level) {
  // Level 0 has to leave here: no colour, not even the centre, would pass the strict comparison
  // below, and the total weight would be 0.
  if (!HasPixels() || Width() <= 4 || Height() <= 4 || level == 0) return;
  const double level2 = static_cast<double>(level) * level;
  const int32_t w = Width(), h = Height();
  CPixMap out(*this, true);
  PaddedRows rows(*this, 5, 2);
  for (int32_t k = 0; k < 5; ++k) rows.Load(k, k - 2);
  std::vector<SColorRGBA> result(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const SColorRGBA c = rows.Row(2)[x];
      int64_t total = 0, r = 0, g = 0, b = 0;
      for (int32_t j = 0; j < 5; ++j) {
        // Rows outside the image are left out, so the empty padding never bleeds into the border.
        if (y + j - 2 < 0 || y + j - 2 >= h) continue;
        const SColorRGBA* row = rows.Row(j);
        // The same for columns: at x = 0 the kernel starts at k = 2, its centre column.
        for (int32_t k = std::max(0, 2 - x); k < 5 && x + k - 2 < w; ++k) {
          const SColorRGBA p = row[x + k - 2];
          // Averaging only colours close to the centre keeps edges sharp. The centre has distance
          // 0 and always passes, so the total is at least 80.
          if (!(level2 > Distance(c, p))) continue;
          const int32_t weight = kBlurWeights[j][k];
          total += weight;
          r += weight * p.red;
          g += weight * p.green;
          b += weight * p.blue;
        }
      }
      result[static_cast<size_t>(x)] = SColorRGBA(c.alpha, Mean(r, total), Mean(g, total), Mean(b, total));
    }
    out.PutRowRGBA(0, y, w, result.data());
    rows.Rotate();
    // After the rotation the window is centred on y + 1, whose lowest row is y + 3.
    rows.Load(4, y + 3);
  }
  CopyFrom(out);
}

void CPixMap::SmartDeNoise(int32_t level, int32_t countLimit) {
  if (!HasPixels()) return;
  const double level2 = static_cast<double>(level) * level;
  const int32_t w = Width(), h = Height();
  CPixMap out(*this, true);
  PaddedRows rows(*this, 3, 1);
  for (int32_t k = 0; k < 3; ++k) rows.Load(k, k - 1);
  std::vector<SColorRGBA> result(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // These point into the window's row buffers, so they are good only until the next Rotate and
      // Load.
      const SColorRGBA* around[8];
      int32_t n = 0;
      for (int32_t j = 0; j < 3; ++j) {
        // Neighbours outside the image are skipped; in an image at least two pixels wide and high,
        // a corner has 3 neighbours and an edge pixel 5.
        if (y + j - 1 < 0 || y + j - 1 >= h) continue;
        for (int32_t k = 0; k < 3; ++k)
          if ((j != 1 || k != 1) && x + k - 1 >= 0 && x + k - 1 < w) around[n++] = &rows.Row(j)[x + k - 1];
      }
      SColorRGBA& c = result[static_cast<size_t>(x)];
      c = rows.Row(1)[x];
      // c already holds the source pixel, so a refusal needs no handling. Passing c as both centre
      // and result works because the centre is taken by value.
      DeNoise(c, around, n, level2, countLimit, c);
    }
    out.PutRowRGBA(0, y, w, result.data());
    rows.Rotate();
    rows.Load(2, y + 2);
  }
  CopyFrom(out);
}

// Replaces each pixel with the colour of middle darkness in a size x size window. Whole colours
// are picked, so channels are never mixed. Unlike in the smart filters, empty pixels outside the
// image take part.
void CPixMap::MedianFilter(int16_t size) {
  if (!HasPixels() || size < 1) return;
  // An even size reaches further up and left: size 4 covers offsets -2 to 1.
  const int32_t n = size, half = n / 2, w = Width(), h = Height();
  CPixMap out(*this, true);
  // Window rows y - half .. y - half + n - 1, each read with the columns on either side.
  PaddedRows rows(*this, n, n);
  for (int32_t k = 0; k < n; ++k) rows.Load(k, k - half);
  struct Entry {
    uint16_t key;
    SColorRGBA colour;
  };
  std::vector<Entry> entries(static_cast<size_t>(n) * n);
  std::vector<SColorRGBA> result(static_cast<size_t>(w));
  // Stays valid for the whole run because entries is never resized. Size 3 picks index 4 of 9; an
  // even size picks the lighter of the two middle entries.
  const auto middle = entries.begin() + static_cast<ptrdiff_t>(entries.size() / 2);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      size_t e = 0;
      for (int32_t j = 0; j < n; ++j) {
        const SColorRGBA* row = rows.Row(j) + x - half;
        for (int32_t k = 0; k < n; ++k) entries[e++] = Entry{ColorDarkness(row[k]), row[k]};
      }
      // Darkest first; among equal darkness any order will do.
      std::nth_element(entries.begin(), middle, entries.end(),
                       [](const Entry& a, const Entry& b) { return a.key > b.key; });
      result[static_cast<size_t>(x)] = middle->colour;
    }
    out.PutRowRGBA(0, y, w, result.data());
    rows.Rotate();
    // The lowest row of the window around y + 1, that is y + 1 - half + n - 1; for size 5 it is y
    // + 3.
    rows.Load(n - 1, y + n - half);
  }
  CopyFrom(out);
}

void CPixMap::ChannelMedian(double radius) {
  if (!HasPixels()) return;
  // Radius 1.5 gives 2 * 2 + 1 = 5.
  const int32_t n =
      radius > 0 ? 2 * static_cast<int32_t>(std::ceil(radius)) + 1 : GaussianKernelSize2D(radius, radius);
  const int32_t w = Width(), h = Height();
  // The window must fit into the image, because it is shifted at the borders rather than padded.
  if (n < 1 || w < n || h < n) return;
  std::vector<SColorRGBA> all(static_cast<size_t>(w) * h);
  GetRectRGBA(0, 0, w, h, all.data());
  CPixMap out(*this, true);
  std::vector<uint8_t> values(static_cast<size_t>(n) * n);
  std::vector<SColorRGBA> result(static_cast<size_t>(w));
  const auto pick = [&]() {
    std::sort(values.begin(), values.end());
    const size_t m = values.size() / 2;
    const uint8_t v = values[m], lo = values.front(), hi = values.back();
    // A median equal to the minimum moves to the next larger value: 0 0 0 0 0 0 9 12 50 gives 9.
    // If all values are equal, that value is returned.
    if (v == lo) {
      const auto above = std::upper_bound(values.begin(), values.end(), v);
      return above != values.end() ? *above : values.back();
    }
    // The mirror case takes the next smaller value. The minimum differs from v here, so a smaller
    // value exists.
    if (v == hi) {
      const auto below = std::lower_bound(values.begin(), values.end(), v);
      return below != values.begin() ? *(below - 1) : values.front();
    }
    return v;
  };
  for (int32_t y = 0; y < h; ++y) {
    // With n = 5 and h = 10, row 1 uses rows 0 to 4 and row 9 uses rows 5 to 9.
    const int32_t top = std::clamp(y - n / 2, 0, h - n);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t left = std::clamp(x - n / 2, 0, w - n);
      std::array<uint8_t, 4> channel{};
      // Each channel finds its own median, so the result may be a colour that occurs nowhere in
      // the window.
      for (int c = 0; c < 4; ++c) {
        size_t e = 0;
        for (int32_t j = 0; j < n; ++j)
          for (int32_t k = 0; k < n; ++k) {
            const SColorRGBA p = all[static_cast<size_t>(top + j) * w + left + k];
            values[e++] = c == 0 ? p.red : c == 1 ? p.green : c == 2 ? p.blue : p.alpha;
          }
        channel[static_cast<size_t>(c)] = pick();
      }
      result[static_cast<size_t>(x)] = SColorRGBA(channel[3], channel[0], channel[1], channel[2]);
    }
    out.PutRowRGBA(0, y, w, result.data());
  }
  CopyFrom(out);
}

// Splits the image into four planes, filters each one separately and writes the rows back only
// after the whole image has been read, so no copy of the image is needed.
void CPixMap::SpeckleFilter() {
  if (!HasPixels()) return;
  // One extra row and column on every side, filled with 0, gives border pixels a full ring of
  // neighbours.
  const int32_t w = Width(), h = Height(), stride = w + 2;
  const size_t planeSize = static_cast<size_t>(stride) * (h + 2);
  std::array<std::vector<uint8_t>, 4> planes;  // alpha, red, green, blue
  for (auto& p : planes) p.assign(planeSize, 0);
  std::vector<uint32_t> raw(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    GetRowRaw(0, y, w, raw.data(), 0);
    for (int32_t x = 0; x < w; ++x) {
      const SColorRGBA c = PixelToColor(raw[static_cast<size_t>(x)]);
      // Skips the border: with w = 10 the stride is 12 and pixel (0, 0) sits at index 13.
      const size_t i = static_cast<size_t>(y + 1) * stride + x + 1;
      planes[0][i] = c.alpha;
      planes[1][i] = c.red;
      planes[2][i] = c.green;
      planes[3][i] = c.blue;
    }
  }
  std::vector<uint8_t> scratch(planeSize);
  // Together with their opposites these four directions reach all eight neighbours.
  constexpr int32_t kDirections[4][2] = {{0, 1}, {1, 0}, {1, 1}, {-1, 1}};
  for (auto& p : planes) {
    // Cleared once per plane, not between the steps, so the steps of one plane share what scratch
    // holds.
    std::fill(scratch.begin(), scratch.end(), 0);
    for (const auto& d : kDirections) {
      LevelPropagationStep(d[0], d[1], true, w, h, p.data(), scratch.data());
      LevelPropagationStep(-d[0], -d[1], true, w, h, p.data(), scratch.data());
      LevelPropagationStep(-d[0], -d[1], false, w, h, p.data(), scratch.data());
      LevelPropagationStep(d[0], d[1], false, w, h, p.data(), scratch.data());
    }
  }
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y + 1) * stride + x + 1;
      // raw is reused as the output row, since its source pixels already live in the planes.
      raw[static_cast<size_t>(x)] =
          ColorToPixel(SColorRGBA(planes[0][i], planes[1][i], planes[2][i], planes[3][i]));
    }
    PutRowRaw(0, y, w, raw.data());
  }
}
