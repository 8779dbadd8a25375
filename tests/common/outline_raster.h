// Outlines as ink masks for comparisons with outside renderers: FreeType paints an engine
// outline (or any segment stream) under either fill rule, Ghostscript paints an EPS file,
// and InnerDifferences counts the pixels on which two masks disagree away from a boundary.
// Header-only: the includer links FreeType and the engine.
#pragma once

#include "engine/contour.h"
#include "engine/contour_iterator.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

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
    FT_Outline outline{};
    std::vector<FT_Vector> points = points_;
    std::vector<char> tags = tags_;
    std::vector<short> ends = ends_;
    outline.n_points = static_cast<short>(points.size());
    outline.n_contours = static_cast<short>(ends.size());
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = ends.data();
    outline.flags = evenOdd ? FT_OUTLINE_EVEN_ODD_FILL : 0;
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
  // FreeType's outline counts are 16-bit.
  bool Fits() const { return points_.size() < 32000; }

private:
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

}  // namespace outlinetest
