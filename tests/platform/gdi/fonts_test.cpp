// Installed font families and glyph outlines in the system's native form: the records read back
// into the same letter that FreeType renders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/core/text.h"
#include "platform/gdi/font.h"

using namespace plat;

namespace {

struct Contour {
  std::vector<std::pair<double, double>> points;  // flattened, in pixels, y up
};

// The top byte is widened to unsigned before the shift, as a value of 0x80 or more would not fit
// an int there. The bytes f5 ff ff ff give -11.
int32_t Le32(const uint8_t* p) { return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Reads the native records as the system's callers do: a quadratic record's points are
// controls with implied on-curve points between them, its last point on the curve.
::testing::AssertionResult ReadNative(const std::vector<uint8_t>& b, std::vector<Contour>& out) {
  size_t at = 0;
  while (at < b.size()) {
    // A contour starts with 16 bytes: its total byte count, its type, and the x and y of its start
    // point.
    if (b.size() - at < 16) return ::testing::AssertionFailure() << "short header at " << at;
    // Held unsigned, so a negative count turns into a huge one and fails the upper bound below.
    const uint32_t cb = static_cast<uint32_t>(Le32(&b[at]));
    if (Le32(&b[at + 4]) != static_cast<int32_t>(TT_POLYGON_TYPE)) return ::testing::AssertionFailure() << "type";
    // The count includes the header. The lower bound also guarantees progress, since a count of 0
    // would keep the loop at the same contour forever.
    if (cb < 16 || cb > b.size() - at) return ::testing::AssertionFailure() << "byte count " << cb;
    Contour c;
    // Coordinates are 16.16 fixed point: 0x00018000 reads as 1.5.
    auto fx = [&](size_t i) { return Le32(&b[i]) / 65536.0; };
    std::pair<double, double> last{fx(at + 8), fx(at + 12)};
    c.points.push_back(last);
    for (size_t r = at + 16; r < at + cb;) {
      const uint16_t type = Le16(&b[r]), n = Le16(&b[r + 2]);
      // A record takes 4 bytes plus 8 for each point, 28 for three points, and must end within its
      // contour before its points are read.
      if (n == 0 || r + 4 + size_t{n} * 8 > at + cb) return ::testing::AssertionFailure() << "record size";
      std::vector<std::pair<double, double>> pts;
      for (uint16_t k = 0; k < n; ++k) pts.push_back({fx(r + 4 + k * 8), fx(r + 8 + k * 8)});
      if (type == TT_PRIM_LINE) {
        for (auto& p : pts) c.points.push_back(p);
      } else if (type == TT_PRIM_QSPLINE) {
        for (size_t k = 0; k + 1 < pts.size(); ++k) {
          const auto ctl = pts[k];
          // n points make n-1 curves. With three points, the first curve is steered by point 0 and
          // ends halfway between points 0 and 1; the second is steered by point 1 and ends on
          // point 2.
          const auto end = k + 2 == pts.size() ? pts[k + 1]
                                                : std::pair{(pts[k].first + pts[k + 1].first) / 2, (pts[k].second + pts[k + 1].second) / 2};
          // Starts at 1 because the curve's first point is already in the contour; s = 16 lands
          // exactly on its end.
          for (int s = 1; s <= 16; ++s) {
            const double t = s / 16.0, u = 1 - t;
            c.points.push_back({u * u * last.first + 2 * u * t * ctl.first + t * t * end.first,
                                u * u * last.second + 2 * u * t * ctl.second + t * t * end.second});
          }
          last = end;
        }
      } else {
        return ::testing::AssertionFailure() << "record type " << type;
      }
      last = c.points.back();
      r += 4 + size_t{n} * 8;
    }
    out.push_back(std::move(c));
    at += cb;
  }
  return ::testing::AssertionSuccess();
}

// Non-zero winding at each pixel centre of a w x h box whose top-left is (left, top) in y-up
// pixels.
std::vector<uint8_t> Fill(const std::vector<Contour>& cs, int32_t left, int32_t top, int32_t w, int32_t h) {
  std::vector<uint8_t> mask(static_cast<size_t>(w) * h, 0);
  for (int32_t row = 0; row < h; ++row) {
    // Rows run downwards while y runs upwards, so row 0 has its centre half a pixel below top.
    const double y = top - row - 0.5;
    for (int32_t col = 0; col < w; ++col) {
      const double x = left + col + 0.5;
      int wind = 0;
      for (const Contour& c : cs)
        for (size_t i = 0; i < c.points.size(); ++i) {
          // The modulo joins the last point to the first, which closes the contour.
          const auto a = c.points[i], b = c.points[(i + 1) % c.points.size()];
          // Counting a point on the scan line as below it makes a shared corner count once and
          // leaves out level edges, so the division that follows has no zero divisor.
          if ((a.second <= y) != (b.second <= y)) {
            const double cx = a.first + (y - a.second) / (b.second - a.second) * (b.first - a.first);
            // Crossings to the right of the pixel count +1 upwards and -1 downwards. Inside the
            // hole of an O the two contours run opposite ways and cancel to 0.
            if (cx > x) wind += b.second > a.second ? 1 : -1;
          }
        }
      mask[static_cast<size_t>(row) * w + col] = wind != 0;
    }
  }
  return mask;
}

}  // namespace

TEST(Fonts, InstalledFamiliesAreListedOnceInNameOrder) {
  const auto families = EnumFontFamilies();
  ASSERT_FALSE(families.empty());
  for (size_t i = 1; i < families.size(); ++i)
    EXPECT_LT(CompareNoCase(families[i - 1].faceName, families[i].faceName), 0) << families[i].faceName;
  auto find = [&](const char* name) {
    return std::find_if(families.begin(), families.end(), [&](const FontFamilyInfo& f) { return f.faceName == name; });
  };
  for (const char* name : {"DejaVu Sans", "Liberation Sans"}) {
    ASSERT_NE(find(name), families.end()) << name;
    EXPECT_EQ(find(name)->fontType, TRUETYPE_FONTTYPE) << name;
  }
}

TEST(Fonts, NativeOutlinesReadBackIntoTheLetterFreeTypeDraws) {
  // A TrueType face (quadratic) and an OpenType one with cubic outlines, which come as
  // quadratic pieces.
  for (const char* face : {"Liberation Sans", "Nimbus Roman"}) {
    FontDesc d;
    d.height = -120;
    d.faceName = face;
    const Font font(d);
    for (char32_t ch : {U'O', U'g', U'&', U'e'}) {
      SCOPED_TRACE(std::string(face) + " " + static_cast<char>(ch));
      GlyphMetrics gm;
      // With no buffer the call returns the number of bytes needed. A buffer one byte short is
      // refused below rather than partly filled.
      const uint32_t need = font.GetGlyphOutline(ch, GGO_NATIVE, &gm, 0, nullptr);
      ASSERT_NE(need, GDI_ERROR);
      ASSERT_GT(need, 16u);
      std::vector<uint8_t> bytes(need);
      EXPECT_EQ(font.GetGlyphOutline(ch, GGO_NATIVE, nullptr, need - 1, bytes.data()), GDI_ERROR);
      ASSERT_EQ(font.GetGlyphOutline(ch, GGO_NATIVE, nullptr, need, bytes.data()), need);
      std::vector<Contour> contours;
      ASSERT_TRUE(ReadNative(bytes, contours));
      if (ch == U'O') {
        EXPECT_EQ(contours.size(), 2u);
      }

      const GlyphImage* g = font.Glyph(ch, false);
      ASSERT_TRUE(g);
      EXPECT_EQ(gm.cellIncX, g->advance);
      EXPECT_NEAR(gm.glyphOrigin.x, g->left, 1);
      EXPECT_NEAR(gm.glyphOrigin.y, g->top, 1);
      // The outline is filled over the same box as FreeType's bitmap, so index i means the same
      // pixel in both.
      const auto mask = Fill(contours, g->left, g->top, g->width, g->rows);
      int32_t ink = 0, differ = 0;
      for (size_t i = 0; i < mask.size(); ++i) {
        // Half coverage or more counts as ink, which comes close to the pixel-centre rule that
        // Fill uses.
        const bool freetype = g->coverage[i] >= 128;
        ink += freetype;
        differ += freetype != (mask[i] != 0);
      }
      // Enough ink makes the limit below meaningful: it allows less than 2 percent, so 1000 inked
      // pixels permit 19 that differ.
      ASSERT_GT(ink, 500);
      EXPECT_LT(differ, ink / 50) << "pixels that differ";  // edge pixels only
    }
  }
}

TEST(Fonts, ASpaceHasAnAdvanceAndNoOutline) {
  FontDesc d;
  d.height = -40;
  d.faceName = "DejaVu Sans";
  const Font font(d);
  GlyphMetrics gm;
  // 0 means that there is no outline and is not a failure, which would be GDI_ERROR; the metrics
  // are still filled in.
  EXPECT_EQ(font.GetGlyphOutline(U' ', GGO_NATIVE, &gm, 0, nullptr), 0u);
  EXPECT_GT(gm.cellIncX, 5);
  EXPECT_EQ(font.GetGlyphOutline(U' ', GGO_METRICS, &gm, 0, nullptr), 0u);
  // Uses a letter that has an outline, so the error can be put down to the format.
  EXPECT_EQ(font.GetGlyphOutline(U'A', 7, &gm, 0, nullptr), GDI_ERROR);  // a format it does not give
}
