// DejaVu Sans letters as FreeType's unhinted 26.6 outlines at a pixel size, moved so their
// box starts at the origin, in the point form of the outline scan converter and as FreeType
// renders them in one pass; masks of both for comparison. Header-only: the includer links
// FreeType and truetype_raster.
#pragma once

#include "truetype/raster/scan_convert.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BITMAP_H

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

namespace scanglyphs {

inline const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Ink 1, paper 0; row 0 is the bottom row (y = 0).
struct MASK {
  int32_t width = 0, rows = 0;
  std::vector<uint8_t> ink;
  bool At(int32_t x, int32_t y) const {
    return x >= 0 && y >= 0 && x < width && y < rows && ink[static_cast<size_t>(y) * width + x];
  }
  int64_t Count() const {
    int64_t n = 0;
    for (uint8_t v : ink) n += v;
    return n;
  }
};

// One outline as the converter takes it. Each contour starts on an on-curve point (one is made
// between two off-curve points where a contour has none).
struct GLYPH {
  int32_t width = 0, rows = 0;  // pixels covering the outline's box
  std::vector<int32_t> x, y;
  std::vector<uint8_t> flags;
  std::vector<int16_t> ends;
  SCANOUTLINE Outline() const {
    return {static_cast<int32_t>(ends.size()), ends.data(), static_cast<int32_t>(x.size()), x.data(), y.data(),
            flags.data()};
  }
  // The same outline scaled by s, for renderings at a multiple of the size.
  GLYPH Scaled(int32_t s) const {
    GLYPH g = *this;
    for (auto& v : g.x) v *= s;
    for (auto& v : g.y) v *= s;
    g.width *= s;
    g.rows *= s;
    return g;
  }
};

// Pixels where two masks differ: all of them, and the inner ones, whose centre lies a pixel or
// more away from the outline (only edge pixels may differ between two correct fillings).
struct DIFF {
  int64_t total = 0, inner = 0;
};
inline DIFF Compare(const GLYPH& g, const MASK& ref, const MASK& got) {
  // The outline as segments in pixels, arcs cut into eight.
  std::vector<std::array<double, 4>> segs;
  size_t first = 0;
  for (int16_t end : g.ends) {
    const size_t last = static_cast<size_t>(end);
    const auto P = [&](size_t i) { return std::array<double, 2>{g.x[i] / 64.0, g.y[i] / 64.0}; };
    std::array<double, 2> pen = P(first), ctl{};
    bool haveCtl = false;
    const auto arc = [&](std::array<double, 2> c, std::array<double, 2> e) {
      for (int t = 1; t <= 8; ++t) {
        const double u = t / 8.0, v = 1 - u;
        const std::array<double, 2> q{v * v * pen[0] + 2 * u * v * c[0] + u * u * e[0],
                                      v * v * pen[1] + 2 * u * v * c[1] + u * u * e[1]};
        const std::array<double, 2> from = t == 1 ? pen : std::array<double, 2>{segs.back()[2], segs.back()[3]};
        segs.push_back({from[0], from[1], q[0], q[1]});
      }
      pen = e;
    };
    for (size_t i = first + 1; i <= last + 1; ++i) {
      const size_t k = i > last ? first : i;
      const bool on = i > last || (g.flags[k] & 1);
      if (on && haveCtl) arc(ctl, P(k));
      else if (on) segs.push_back({pen[0], pen[1], P(k)[0], P(k)[1]}), pen = P(k);
      else if (haveCtl) arc(ctl, {(ctl[0] + P(k)[0]) / 2, (ctl[1] + P(k)[1]) / 2});
      if (!on) ctl = P(k);
      haveCtl = !on;
    }
    first = last + 1;
  }
  const auto nearOutline = [&](double px, double py) {
    for (const auto& sg : segs) {
      const double dx = sg[2] - sg[0], dy = sg[3] - sg[1], len = dx * dx + dy * dy;
      double t = len > 0 ? ((px - sg[0]) * dx + (py - sg[1]) * dy) / len : 0;
      t = t < 0 ? 0 : t > 1 ? 1 : t;
      const double ex = sg[0] + t * dx - px, ey = sg[1] + t * dy - py;
      if (ex * ex + ey * ey < 1.0) return true;
    }
    return false;
  };
  DIFF d;
  for (int32_t y = 0; y < ref.rows; ++y)
    for (int32_t x = 0; x < ref.width; ++x) {
      if (got.At(x, y) == ref.At(x, y)) continue;
      ++d.total;
      if (!nearOutline(x + 0.5, y + 0.5)) ++d.inner;
    }
  return d;
}

// Renders a 1-bit bitmap with the converter, whose state the caller has initialised.
inline MASK RenderOurs(const GLYPH& g, int32_t dropMode, int32_t* result = nullptr) {
  const int32_t rowBytes = (g.width + 7) / 8;
  std::vector<uint8_t> bits(static_cast<size_t>(rowBytes) * g.rows);
  SCANBITMAP bm{g.rows, rowBytes, g.width, 1, bits.data(), static_cast<int32_t>(bits.size())};
  const SCANOUTLINE o = g.Outline();
  const int32_t ok = ScanConvRender(&o, &bm, dropMode);
  if (result) *result = ok;
  MASK m{g.width, g.rows, std::vector<uint8_t>(static_cast<size_t>(g.width) * g.rows)};
  for (int32_t r = 0; r < g.rows; ++r)
    for (int32_t c = 0; c < g.width; ++c)
      m.ink[static_cast<size_t>(r) * g.width + c] = (bits[static_cast<size_t>(r) * rowBytes + c / 8] >> (7 - c % 8)) & 1;
  return m;
}

class FACE {
public:
  FACE() {
    if (std::filesystem::exists(kFont) && FT_Init_FreeType(&lib_) == 0) FT_New_Face(lib_, kFont, 0, &face_);
  }
  ~FACE() {
    if (face_) FT_Done_Face(face_);
    if (lib_) FT_Done_FreeType(lib_);
  }
  FACE(const FACE&) = delete;
  FACE& operator=(const FACE&) = delete;
  bool Ok() const { return face_ != nullptr; }
  FT_Library Library() const { return lib_; }

  // The unhinted outline of a character at a size, moved to the origin; false when empty.
  bool Load(uint32_t code, int32_t px, GLYPH& out, FT_Outline** outline = nullptr) {
    if (!face_ || FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(px)) != 0) return false;
    if (FT_Load_Char(face_, code, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
    FT_Outline& ol = face_->glyph->outline;
    if (face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE || ol.n_points == 0) return false;
    FT_BBox box;
    FT_Outline_Get_CBox(&ol, &box);
    const FT_Pos x0 = box.xMin & -64, y0 = box.yMin & -64;
    FT_Outline_Translate(&ol, -x0, -y0);
    out = GLYPH{};
    out.width = static_cast<int32_t>(((box.xMax + 63) & -64) - x0) / 64;
    out.rows = static_cast<int32_t>(((box.yMax + 63) & -64) - y0) / 64;
    if (out.width <= 0 || out.rows <= 0) return false;
    int32_t first = 0;
    for (int32_t c = 0; c < ol.n_contours; ++c) {
      const int32_t last = ol.contours[c], n = last - first + 1;
      int32_t start = -1;
      for (int32_t i = first; i <= last && start < 0; ++i)
        if (FT_CURVE_TAG(ol.tags[i]) == FT_CURVE_TAG_ON) start = i;
      if (start < 0) {
        const FT_Vector& a = ol.points[last];
        const FT_Vector& b = ol.points[first];
        Push(out, static_cast<int32_t>((a.x + b.x) / 2), static_cast<int32_t>((a.y + b.y) / 2), 1);
        start = first;
        for (int32_t k = 0; k < n; ++k) Push(out, ol.points[first + k].x, ol.points[first + k].y, 0);
      } else {
        for (int32_t k = 0; k < n; ++k) {
          const int32_t i = first + (start - first + k) % n;
          Push(out, ol.points[i].x, ol.points[i].y, FT_CURVE_TAG(ol.tags[i]) == FT_CURVE_TAG_ON);
        }
      }
      out.ends.push_back(static_cast<int16_t>(out.x.size() - 1));
      first = last + 1;
    }
    if (outline) *outline = &ol;
    return true;
  }

  // FreeType's monochrome raster of the outline last loaded, one pass, at 6 bits, with the
  // drop-out flags of the converter's mode.
  MASK RenderFreeType(const GLYPH& g, int32_t dropMode) {
    FT_Outline& ol = face_->glyph->outline;
    ol.flags &= ~(FT_OUTLINE_HIGH_PRECISION | FT_OUTLINE_IGNORE_DROPOUTS | FT_OUTLINE_SMART_DROPOUTS |
                  FT_OUTLINE_INCLUDE_STUBS);
    ol.flags |= FT_OUTLINE_SINGLE_PASS | DropFlags(dropMode);
    const int32_t pitch = (g.width + 7) / 8;
    std::vector<uint8_t> buf(static_cast<size_t>(pitch) * g.rows);
    FT_Bitmap bm;
    FT_Bitmap_Init(&bm);
    bm.rows = static_cast<unsigned>(g.rows);
    bm.width = static_cast<unsigned>(g.width);
    bm.pitch = pitch;
    bm.buffer = buf.data();
    bm.pixel_mode = FT_PIXEL_MODE_MONO;
    bm.num_grays = 2;
    FT_Outline_Get_Bitmap(lib_, &ol, &bm);
    MASK m{g.width, g.rows, std::vector<uint8_t>(static_cast<size_t>(g.width) * g.rows)};
    for (int32_t r = 0; r < g.rows; ++r)
      for (int32_t c = 0; c < g.width; ++c)
        m.ink[static_cast<size_t>(g.rows - 1 - r) * g.width + c] = (buf[static_cast<size_t>(r) * pitch + c / 8] >> (7 - c % 8)) & 1;
    return m;
  }

  static int DropFlags(int32_t dropMode) {
    switch (dropMode) {
      case 1: return FT_OUTLINE_INCLUDE_STUBS;
      case 2: return 0;
      case 4: return FT_OUTLINE_SMART_DROPOUTS | FT_OUTLINE_INCLUDE_STUBS;
      case 5: return FT_OUTLINE_SMART_DROPOUTS;
      default: return FT_OUTLINE_IGNORE_DROPOUTS;
    }
  }

private:
  static void Push(GLYPH& g, FT_Pos x, FT_Pos y, bool on) {
    g.x.push_back(static_cast<int32_t>(x));
    g.y.push_back(static_cast<int32_t>(y));
    g.flags.push_back(on ? 1 : 0);
  }
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

// The characters the comparisons walk: printable ASCII and Latin-1.
inline std::vector<uint32_t> Characters() {
  std::vector<uint32_t> v;
  for (uint32_t c = 0x21; c < 0x7F; ++c) v.push_back(c);
  for (uint32_t c = 0xA1; c <= 0xFF; ++c) v.push_back(c);
  return v;
}

}  // namespace scanglyphs
