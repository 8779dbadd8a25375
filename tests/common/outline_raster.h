// Outlines as ink masks for comparisons with outside renderers: FreeType paints an engine
// outline (or any segment stream) under either fill rule, Ghostscript paints an EPS file,
// and InnerDifferences counts the pixels on which two masks disagree away from a boundary.
// Header-only: the includer links FreeType and the engine.
#pragma once

#include "engine/outline/contour.h"
#include "engine/outline/contour_iterator.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_IMAGE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace outlinetest {

// Ink is 1, paper 0; row 0 is the top.
struct MASK {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> ink;
  bool At(int32_t x, int32_t y) const { return ink[static_cast<size_t>(y) * width + x] != 0; }
  int64_t InkCount() const {
    int64_t n = 0;
    for (uint8_t v : ink) n += v;
    return n;
  }
};

// Collects a segment stream as a FreeType outline, mapping (x, y) to ((x + dx) s, (y + dy) s)
// pixels. Quadratics keep their doubled precision.
class FTOUTLINEBUILDER : public CONTOUR_ITERATOR {
public:
  FTOUTLINEBUILDER(double scale, double dx, double dy) : s_(scale), dx_(dx), dy_(dy) {}

  void Begin() override {}
  void MoveTo(const IPOINT& p, int32_t) override {
    EndContour();
    Add(p.x, p.y, FT_CURVE_TAG_ON);
    open_ = true;
  }
  void QuadTo(const QBEZIER& q, int32_t) override {
    Add(q.c.x / 2.0, q.c.y / 2.0, FT_CURVE_TAG_CONIC);
    Add(q.e.x / 2.0, q.e.y / 2.0, FT_CURVE_TAG_ON);
  }
  void CurveTo(const BEZIER& b) override {
    Add(b.p1.x, b.p1.y, FT_CURVE_TAG_CUBIC);
    Add(b.p2.x, b.p2.y, FT_CURVE_TAG_CUBIC);
    Add(b.p3.x, b.p3.y, FT_CURVE_TAG_ON);
  }
  void Line(const ILINE& l) override { LineTo(l.end); }
  void LineTo(const IPOINT& p) override { Add(p.x, p.y, FT_CURVE_TAG_ON); }
  int32_t Close() override {
    EndContour();
    return 0;
  }
  int32_t End() override {
    EndContour();
    return 0;
  }

  MASK Render(int32_t width, int32_t height, bool evenOdd) const {
    MASK mask;
    mask.width = width;
    mask.height = height;
    mask.ink.assign(static_cast<size_t>(width) * height, 0);
    if (points_.empty() || width <= 0 || height <= 0) return mask;
    FT_Library library;
    if (FT_Init_FreeType(&library)) return mask;
    OUTLINECOPY copy(*this, evenOdd);
    FT_Outline& outline = copy.outline;
    // FreeType's monochrome rasterizer (ink where a pixel's centre is inside): its grey one
    // has lost rows of ink on large self-crossing polygons. Bands keep its work small.
    constexpr int32_t kBand = 128;
    const int32_t pitch = (width + 7) / 8;
    std::vector<uint8_t> bits(static_cast<size_t>(pitch) * kBand);
    for (int32_t top = 0; top < height; top += kBand) {
      const int32_t rows = std::min(kBand, height - top);
      std::fill(bits.begin(), bits.end(), 0);
      // The band's bottom row sits at y = height - top - rows.
      const FT_Pos shift = FT_Pos{height - top - rows} * 64;
      FT_Outline_Translate(&outline, 0, -shift);
      FT_Bitmap bitmap{};
      bitmap.rows = static_cast<unsigned>(rows);
      bitmap.width = static_cast<unsigned>(width);
      bitmap.pitch = pitch;
      bitmap.buffer = bits.data();
      bitmap.num_grays = 2;
      bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
      FT_Outline_Get_Bitmap(library, &outline, &bitmap);
      FT_Outline_Translate(&outline, 0, shift);
      for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < width; ++x)
          mask.ink[static_cast<size_t>(top + y) * width + x] = (bits[static_cast<size_t>(y) * pitch + x / 8] >> (7 - x % 8)) & 1;
    }
    FT_Done_FreeType(library);
    return mask;
  }
  // Rows top .. top + rows - 1 of a picture `height` rows high (row 0 at the top) painted by
  // FreeType's anti-aliasing rasterizer, ink where at least half of a pixel is covered, into
  // rows of `words` 64-bit words, pixel 0 in the highest bit; rows outside the picture stay
  // paper. Unlike the monochrome rasterizer, which pairs rising and falling edges, it keeps
  // the fill rule where an outline crosses itself. A stretch too busy for its pool is
  // painted in halves, rows first; false when not even one pixel can be painted.
  bool PaintCovered(FT_Library library, int32_t top, int32_t rows, int32_t width, int32_t height, bool evenOdd,
                    std::vector<uint64_t>& bits) const {
    const int32_t words = (width + 63) / 64;
    bits.assign(static_cast<size_t>(std::max(0, rows)) * words, 0);
    if (points_.empty() || width <= 0) return true;
    OUTLINECOPY copy(*this, evenOdd);
    FT_Outline& outline = copy.outline;
    struct Target {
      uint64_t* bits;
      int32_t words, top, rows, height;
    } target{bits.data(), words, top, rows, height};
    FT_Raster_Params params{};
    params.source = &outline;
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.user = &target;
    params.gray_spans = [](int y, int count, const FT_Span* spans, void* user) {
      const Target& t = *static_cast<Target*>(user);
      const int32_t row = t.height - 1 - y - t.top;
      if (row < 0 || row >= t.rows) return;
      uint64_t* line = t.bits + static_cast<size_t>(row) * t.words;
      for (int i = 0; i < count; ++i) {
        if (spans[i].coverage < 128) continue;
        for (int32_t x = spans[i].x, end = spans[i].x + spans[i].len; x < end && x < t.words * 64; ++x)
          line[x / 64] |= uint64_t{1} << (63 - x % 64);
      }
    };
    // FreeType's y runs up: the rows wanted, inside the picture.
    const FT_Pos yMin = std::max(0, height - top - rows), yMax = std::min(height, height - top);
    auto paint = [&](auto& self, FT_Pos x0, FT_Pos y0, FT_Pos x1, FT_Pos y1) -> bool {
      if (x0 >= x1 || y0 >= y1) return true;
      params.clip_box = {x0, y0, x1, y1};
      if (!FT_Outline_Render(library, &outline, &params)) return true;
      // Rows are handed on only once complete: painting the halves again is harmless.
      if (y1 - y0 > 1) return self(self, x0, y0, x1, (y0 + y1) / 2) && self(self, x0, (y0 + y1) / 2, x1, y1);
      if (x1 - x0 > 1) return self(self, x0, y0, (x0 + x1) / 2, y1) && self(self, (x0 + x1) / 2, y0, x1, y1);
      return false;
    };
    return paint(paint, 0, yMin, width, yMax);
  }
  // FreeType's outline counts are 16-bit.
  bool Fits() const { return points_.size() < 32000; }

private:
  // A FreeType outline over copies of the points, which FreeType may move.
  struct OUTLINECOPY {
    OUTLINECOPY(const FTOUTLINEBUILDER& b, bool evenOdd) : points(b.points_), tags(b.tags_), ends(b.ends_) {
      outline.n_points = static_cast<short>(points.size());
      outline.n_contours = static_cast<short>(ends.size());
      outline.points = points.data();
      outline.tags = tags.data();
      outline.contours = ends.data();
      outline.flags = evenOdd ? FT_OUTLINE_EVEN_ODD_FILL : 0;
    }
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> ends;
    FT_Outline outline{};
  };

  void Add(double x, double y, char tag) {
    points_.push_back({std::lround((x + dx_) * s_ * 64), std::lround((y + dy_) * s_ * 64)});
    tags_.push_back(tag);
  }
  void EndContour() {
    if (!open_) return;
    open_ = false;
    // A closing point on the start would make a zero-length segment; harmless for filling.
    ends_.push_back(static_cast<short>(points_.size() - 1));
  }

  double s_, dx_, dy_;
  bool open_ = false;
  std::vector<FT_Vector> points_;
  std::vector<char> tags_;
  std::vector<short> ends_;
};

inline MASK RenderWithFreeType(const CONTOUR& c, double scale, double dx, double dy, int32_t width, int32_t height,
                               bool evenOdd) {
  FTOUTLINEBUILDER builder(scale, dx, dy);
  c.Iterate(&builder, 0, 0, 0);
  return builder.Render(width, height, evenOdd);
}

inline bool HaveGhostscript() { return std::system("gs --version >/dev/null 2>&1") == 0; }

// The EPS painted by Ghostscript (anti-aliased, ink where at least half covered) on a page of width x height points
// whose corner is the point (left, bottom) of the picture.
inline std::optional<MASK> RenderEpsWithGhostscript(const std::string& eps, double dpi, int32_t left, int32_t bottom,
                                                    int32_t width, int32_t height,
                                                    const std::filesystem::path& folder) {
  const std::filesystem::path out = folder / "gs.pgm";
  const std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r" + std::to_string(dpi) +
                              " -dGraphicsAlphaBits=4 -dDEVICEWIDTHPOINTS=" + std::to_string(width) +
                              " -dDEVICEHEIGHTPOINTS=" + std::to_string(height) + " -dFIXEDMEDIA -sOutputFile='" +
                              out.string() + "' -c '0 0 .setfilladjust2 " + std::to_string(-left) + " " + std::to_string(-bottom) +
                              " translate' -f '" + eps + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  std::ifstream in(out, std::ios::binary);
  // Header fields, skipping comment lines.
  auto field = [&]() {
    std::string word;
    while (in >> word && word[0] == '#') {
      std::string rest;
      std::getline(in, rest);
    }
    return word;
  };
  const std::string magic = field();
  const int32_t w = std::atoi(field().c_str()), h = std::atoi(field().c_str());
  const int32_t maxval = std::atoi(field().c_str());
  in.get();
  if (magic != "P5" || w <= 0 || h <= 0 || maxval != 255) return std::nullopt;
  MASK mask;
  mask.width = w;
  mask.height = h;
  std::vector<char> bytes(static_cast<size_t>(w) * h);
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return std::nullopt;
  mask.ink.resize(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) mask.ink[i] = static_cast<uint8_t>(bytes[i]) < 128;
  return mask;
}

// Pixels that differ although both masks are uniform in their 3x3 neighbourhood: a pixel on
// a boundary of either mask does not count. Masks of different sizes differ everywhere.
inline int64_t InnerDifferences(const MASK& a, const MASK& b) {
  if (a.width != b.width || a.height != b.height) return int64_t{a.width} * a.height + 1;
  auto uniform = [](const MASK& m, int32_t x, int32_t y) {
    const bool v = m.At(x, y);
    for (int32_t j = std::max(0, y - 1); j <= std::min(m.height - 1, y + 1); ++j)
      for (int32_t i = std::max(0, x - 1); i <= std::min(m.width - 1, x + 1); ++i)
        if (m.At(i, j) != v) return false;
    return true;
  };
  int64_t n = 0;
  for (int32_t y = 0; y < a.height; ++y)
    for (int32_t x = 0; x < a.width; ++x)
      if (a.At(x, y) != b.At(x, y) && uniform(a, x, y) && uniform(b, x, y)) ++n;
  return n;
}

// Pixels at which two outlines painted by FreeType under their rules (PaintCovered), on a
// picture of width x height, differ although both pictures are uniform within `reach`
// pixels around them (a square of side 2 reach + 1): pixels nearer a boundary do not count.
// Worked on packed bits a band of rows at a time, so that pictures of tens of millions of
// pixels stay cheap. -1 when FreeType fails.
inline int64_t InnerDifferences(const FTOUTLINEBUILDER& a, bool aEvenOdd, const FTOUTLINEBUILDER& b, bool bEvenOdd,
                                int32_t width, int32_t height, int32_t reach = 1) {
  if (width <= 0 || height <= 0) return 0;
  constexpr int32_t kRows = 512;
  const int32_t words = (width + 63) / 64, r = std::clamp(reach, 0, 63);
  const uint64_t lastMask = width % 64 ? ~uint64_t{0} << (64 - width % 64) : ~uint64_t{0};
  // The row moved so that pixel x shows pixel x + k; paper comes in from outside.
  auto moved = [&](const uint64_t* row, int32_t w, int32_t k) {
    const uint64_t here = row[w];
    if (k == 0) return here;
    if (k > 0) return (here << k) | (w + 1 < words ? row[w + 1] >> (64 - k) : 0);
    return (here >> -k) | (w > 0 ? row[w - 1] << (64 + k) : 0);
  };
  FT_Library library;
  if (FT_Init_FreeType(&library)) return -1;
  std::vector<uint64_t> ink[2], uniform[2], inkAcross, paperAcross;
  int64_t count = 0;
  for (int32_t top = 0; top < height && count >= 0; top += kRows) {
    // The band and `reach` rows on either side.
    const int32_t rows = std::min(kRows, height - top), all = rows + 2 * r;
    for (int32_t m = 0; m < 2 && count >= 0; ++m) {
      if (!(m ? b : a).PaintCovered(library, top - r, all, width, height, m ? bEvenOdd : aEvenOdd, ink[m])) {
        count = -1;
        break;
      }
      // Uniform across each row first, then down the rows.
      inkAcross.assign(ink[m].size(), 0);
      paperAcross.assign(ink[m].size(), 0);
      for (int32_t y = 0; y < all; ++y) {
        const uint64_t* row = ink[m].data() + static_cast<size_t>(y) * words;
        for (int32_t w = 0; w < words; ++w) {
          uint64_t inkAnd = ~uint64_t{0}, paperOr = 0;
          for (int32_t k = -r; k <= r; ++k) {
            const uint64_t v = moved(row, w, k);
            inkAnd &= v;
            paperOr |= v;
          }
          inkAcross[static_cast<size_t>(y) * words + w] = inkAnd;
          paperAcross[static_cast<size_t>(y) * words + w] = ~paperOr;
        }
      }
      uniform[m].assign(static_cast<size_t>(rows) * words, 0);
      for (int32_t y = 0; y < rows; ++y)
        for (int32_t w = 0; w < words; ++w) {
          uint64_t inkAnd = ~uint64_t{0}, paperAnd = ~uint64_t{0};
          for (int32_t k = 0; k <= 2 * r; ++k) {
            inkAnd &= inkAcross[static_cast<size_t>(y + k) * words + w];
            paperAnd &= paperAcross[static_cast<size_t>(y + k) * words + w];
          }
          uniform[m][static_cast<size_t>(y) * words + w] = inkAnd | paperAnd;
        }
    }
    if (count < 0) break;
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t w = 0; w < words; ++w) {
        const size_t at = static_cast<size_t>(y + r) * words + w, u = static_cast<size_t>(y) * words + w;
        uint64_t v = (ink[0][at] ^ ink[1][at]) & uniform[0][u] & uniform[1][u];
        if (w == words - 1) v &= lastMask;
        count += __builtin_popcountll(v);
      }
  }
  FT_Done_FreeType(library);
  return count;
}

}  // namespace outlinetest
