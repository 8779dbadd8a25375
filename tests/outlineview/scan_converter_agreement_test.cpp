// The outline display's own converter and the TrueType library's profile converter fill the
// same pixel centres of real letters; only pixels on an edge may differ.

#include "outlineview/scan_converter.h"
#include "truetype/raster/scan_convert.h"

#include "scan_glyphs.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using scanglyphs::GLYPH;
using scanglyphs::MASK;

MASK FillCentres(const GLYPH& g) {
  CScanConverter sc;
  size_t first = 0;
  for (int16_t end : g.ends) {
    // `ends` holds the index of a contour's last point, inclusive, so the next contour starts one
    // after it.
    const size_t last = static_cast<size_t>(end);
    const auto X = [&](size_t i) { return g.x[i] / 64.0; };
    const auto Y = [&](size_t i) { return g.y[i] / 64.0; };
    sc.MoveTo(X(first), Y(first));
    bool haveCtl = false;
    double cx = 0, cy = 0;
    // Runs one step past the last point and wraps to the first, which is then taken as on the
    // curve. That final step draws the closing line, or the closing arc if a control point is
    // still pending.
    for (size_t i = first + 1; i <= last + 1; ++i) {
      const size_t k = i > last ? first : i;
      const bool on = i > last || (g.flags[k] & 1);
      // Two off-curve points in a row imply an on-curve point halfway between them, so the pending
      // arc ends there and the new point becomes the next control.
      if (on && haveCtl) sc.ConicTo(cx, cy, X(k), Y(k));
      else if (on) sc.LineTo(X(k), Y(k));
      else if (haveCtl) sc.ConicTo(cx, cy, (cx + X(k)) / 2, (cy + Y(k)) / 2);
      if (!on) cx = X(k), cy = Y(k);
      haveCtl = !on;
    }
    sc.Close();
    first = last + 1;
  }
  const int32_t rowBytes = (g.width + 7) / 8;
  std::vector<uint8_t> bits(static_cast<size_t>(rowBytes) * g.rows);
  sc.FillCentres(bits.data(), rowBytes, g.width, g.rows);
  MASK m{g.width, g.rows, std::vector<uint8_t>(static_cast<size_t>(g.width) * g.rows)};
  // The filled bitmap has its bottom row first and the mask its top row first: of 10 rows, row 0
  // lands in mask row 9.
  for (int32_t r = 0; r < g.rows; ++r)
    for (int32_t c = 0; c < g.width; ++c)
      m.ink[static_cast<size_t>(g.rows - 1 - r) * g.width + c] = (bits[static_cast<size_t>(r) * rowBytes + c / 8] >> (7 - c % 8)) & 1;
  return m;
}

TEST(ScanConverterAgreement, FillCentresMatchesTheProfileConverter) {
  scanglyphs::FACE face;
  if (!face.Ok()) GTEST_SKIP() << "no " << scanglyphs::kFont;
  std::vector<int32_t> pool(16384);
  // The pool size is passed in bytes, 16384 * 4 = 65536.
  ASSERT_EQ(ScanConvInit(pool.data(), static_cast<int32_t>(pool.size() * 4), nullptr, 0), 1);
  int64_t set = 0, diff = 0;
  for (int32_t px = 24; px <= 72; px += 4)
    for (uint32_t ch : scanglyphs::Characters()) {
      GLYPH g;
      if (!face.Load(ch, px, g)) continue;
      const MASK ours = FillCentres(g);
      // Drop-out control off: the profile converter then also fills centres only.
      const MASK profile = scanglyphs::RenderOurs(g, 0);
      const scanglyphs::DIFF d = scanglyphs::Compare(g, profile, ours);
      EXPECT_EQ(d.inner, 0) << "U+" << std::hex << ch << std::dec << " at " << px << " px";
      set += profile.Count();
      diff += d.total;
    }
  // Over the whole run at most one pixel in a hundred may differ.
  EXPECT_LE(diff * 100, set) << diff << " of " << set << " pixels differ";
}

}  // namespace
