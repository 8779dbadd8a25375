// One-master engine outlines as cairo paths and fills: the reference of the glyph painter's
// fills in its tests and benchmarks. Header-only: the includer links cairo and the engine.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "engine/core/placement.h"
#include "engine/outline/contour.h"

namespace cairooutline {

// Appends the outline placed as the placement places it (without its rounding) to the path;
// quadratic runs become cubics through their implied on-curve points.
inline void AppendPath(cairo_t* cr, const CONTOUR& c, const PLACEMENT& p) {
  auto X = [&](int32_t x) { return x * p.sx + p.dx; };
  auto Y = [&](int32_t y) { return y * p.sy + p.dy; };
  double sx = 0, sy = 0, cx = 0, cy = 0;
  bool haveQuad = false;
  double qx = 0, qy = 0;
  auto quadTo = [&](double x1, double y1, double x2, double y2) {
    cairo_curve_to(cr, cx + (x1 - cx) * 2 / 3, cy + (y1 - cy) * 2 / 3, x2 + (x1 - x2) * 2 / 3,
                   y2 + (y1 - y2) * 2 / 3, x2, y2);
    cx = x2, cy = y2;
  };
  auto flush = [&](double ex, double ey) {
    if (haveQuad) quadTo(qx, qy, ex, ey);
    haveQuad = false;
  };
  for (int32_t i = 0; i < c.NodeCount(); ++i) {
    const uint8_t* n = c.GetNode(i);
    const PACKEDPOINT a = NODE::Point(n, 1, 0, 0);
    const double x = X(a.x), y = Y(a.y);
    switch (NODE::Kind(n)) {
      case NODE_MOVE:
        flush(sx, sy);
        cairo_close_path(cr);
        cairo_move_to(cr, x, y);
        sx = cx = x, sy = cy = y;
        break;
      case NODE_OFFCURVE:
        if (haveQuad) quadTo(qx, qy, (qx + x) / 2, (qy + y) / 2);
        qx = x, qy = y, haveQuad = true;
        break;
      case NODE_CURVE: {
        flush(qx, qy);
        const PACKEDPOINT c1 = NODE::Point(n, 1, 1, 0), c2 = NODE::Point(n, 1, 2, 0);
        cairo_curve_to(cr, X(c1.x), Y(c1.y), X(c2.x), Y(c2.y), x, y);
        cx = x, cy = y;
        break;
      }
      default:
        if (haveQuad) {
          flush(x, y);
        } else {
          cairo_line_to(cr, x, y);
          cx = x, cy = y;
        }
    }
  }
  flush(sx, sy);
  cairo_close_path(cr);
}

// An A8 surface's coverage as rows without padding.
inline std::vector<uint8_t> Coverage(cairo_surface_t* s, int32_t width, int32_t height) {
  cairo_surface_flush(s);
  std::vector<uint8_t> out(static_cast<size_t>(width) * height);
  const uint8_t* data = cairo_image_surface_get_data(s);
  const int32_t stride = cairo_image_surface_get_stride(s);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) out[static_cast<size_t>(y) * width + x] = data[y * stride + x];
  return out;
}

// Coverage 0..255 per pixel (row 0 the top) of the placed outline, non-zero winding,
// anti-aliased or not; curves within a hundredth of a pixel.
inline std::vector<uint8_t> Fill(const CONTOUR& c, const PLACEMENT& p, int32_t width, int32_t height,
                                 bool antialias) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  cairo_t* cr = cairo_create(s);
  cairo_set_antialias(cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_set_tolerance(cr, 0.01);
  AppendPath(cr, c, p);
  cairo_fill(cr);
  std::vector<uint8_t> out = Coverage(s, width, height);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return out;
}

}  // namespace cairooutline
