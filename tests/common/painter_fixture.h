// Glyphs built node by node and painted on a white 32-bit surface, for the tests that paint
// glyphs (the painter and the windows that show them).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/core/engine_prefs.h"
#include "engine/core/placement.h"
#include "engine/glyph/glyph.h"
#include "engine/outline/master_view.h"
#include "outlineview/glyph_painter.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "ui/draw_dc.h"
#include "ui/gdi_resources.h"
#include "ui/ui_resources.h"

namespace paintertest {

// One node: kind, header flags, then its points for every master in turn (point j of master
// m at j * masters + m).
struct N {
  uint8_t kind;
  uint16_t flags;
  std::vector<PACKEDPOINT> points;
};

inline void Append(CONTOUR& c, const N& n) {
  NODE node;
  node.Set(c.Masters(), static_cast<uint16_t>(n.kind | n.flags), n.points.data());
  c.AppendNode(node.Data());
}

inline void Build(CONTOUR& c, std::initializer_list<N> nodes) {
  for (const N& n : nodes) Append(c, n);
  c.BuildIndex();
}

// A square 100..400 in master 0; master m (when there are more) is moved right by 50 m and
// widened by 100 m.
inline void Square(GLYPH& g) {
  const int32_t masters = g.Masters();
  auto pt = [&](int32_t x, int32_t y) {
    std::vector<PACKEDPOINT> v;
    for (int32_t m = 0; m < masters; ++m)
      v.push_back({static_cast<int16_t>(x + 50 * m + (x > 200 ? 100 * m : 0)), static_cast<int16_t>(y)});
    return v;
  };
  Build(g, {{NODE_MOVE, 0, pt(100, 100)},
            {NODE_LINE, 0, pt(400, 100)},
            {NODE_LINE, 0, pt(400, 400)},
            {NODE_LINE, 0, pt(100, 400)}});
  for (int32_t m = 0; m < masters; ++m) g.metrics[m] = {static_cast<int16_t>(500 + 100 * m), 0};
}

// The GDI table for a test: markers, pens and fonts; the preferences at their start values.
class PainterTest : public ::testing::Test {
protected:
  void SetUp() override {
    ReleaseEnginePrefs();
    InstallUiResources();
    CreateGdiResources();
  }
  void TearDown() override {
    DeleteGdiResources();
    ReleaseEnginePrefs();
  }
};

// A white surface painted through a drawing context attached to it; half size, the origin at
// (20, 250), y up.
struct Canvas {
  plat::Surface s;
  plat::DC dc;
  CDrawDC draw;
  PLACEMENT placement;

  explicit Canvas(int32_t w = 300, int32_t h = 300) : s(w, h), dc(&s) {
    s.Fill(0xFFFFFFFFu);
    draw.AttachDIBSection(&dc, &s, 0, 0);
    placement.sx = 0.5;
    placement.sy = -0.5;
    placement.dx = 20;
    placement.dy = 250;
  }
  ~Canvas() {
    draw.DetachDIBSection();
    draw.drawDC = nullptr;
  }
  uint32_t At(int32_t x, int32_t y) const { return s.At(x, y) & 0xFFFFFF; }
  bool White(int32_t x, int32_t y) const { return At(x, y) == 0xFFFFFF; }
  // Any pixel of the box (inclusive) that is not white.
  bool InkIn(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x)
        if (!White(x, y)) return true;
    return false;
  }
  // Any pixel of the box of exactly this surface colour (0xRRGGBB).
  bool ColourIn(uint32_t word, int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x)
        if (At(x, y) == word) return true;
    return false;
  }
};

}  // namespace paintertest

#include "font_glyphs.h"

namespace paintertest {

// A letter of a font as an engine glyph; with two masters the second is the first moved right
// by 40 units and widened by a fifth. False when the font or letter is missing.
inline bool Letter(const char* font, uint32_t code, GLYPH& g, int32_t advance) {
  fontglyphs::FONTGLYPHS fonts;
  CONTOUR one(1);
  if (!fonts.Open(font) || !fonts.Append(code, one)) return false;
  one.BuildIndex();
  const int32_t masters = g.Masters();
  for (int32_t i = 0; i < one.NodeCount(); ++i) {
    const uint8_t* n = one.GetNode(i);
    std::vector<PACKEDPOINT> pts;
    for (int32_t j = 0; j < NODE::PointCount(n); ++j)
      for (int32_t m = 0; m < masters; ++m) {
        const PACKEDPOINT p = NODE::Point(n, 1, j, 0);
        pts.push_back(m == 0 ? p : PACKEDPOINT{static_cast<int16_t>(p.x * 6 / 5 + 40), p.y});
      }
    Append(g, {NODE::Kind(n), 0, pts});
  }
  g.BuildIndex();
  for (int32_t m = 0; m < masters; ++m)
    g.metrics[m] = {static_cast<int16_t>(m == 0 ? advance : advance * 6 / 5 + 80), 0};
  return true;
}

inline const char* const kNimbusSans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

}  // namespace paintertest
