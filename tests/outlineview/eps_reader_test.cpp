/*
 * Checks that the EPS reader turns PostScript path operators into contour points, and that the
 * filled result agrees with Ghostscript's. The first test feeds short bodies behind a common
 * header and compares the points one by one through Read and Same. The second draws one file both
 * ways, with Ghostscript into a bitmap and with the reader and the black and white rasterizer, and
 * compares the two pixel by pixel. It is skipped where Ghostscript cannot be run.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "outlineview/outline_contour.h"
#include "outlineview/rasterizer.h"
#include "pixmap/core/pix_map.h"
#include "test_support.h"

namespace {

// Holds what the reader asks for before it accepts a body: the version line, a bounding box of
// numbers and the end of the prolog.
const char kHeader[] = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%EndProlog\n";

// The points are copied out because the contour ends with this function. The em must be kept even
// when the text gives no points.
std::vector<SOutlinePoint> Read(const std::string& text, int32_t em) {
  COutlineContour o;
  o.ReadEps(text.data(), text.size(), em);
  EXPECT_EQ(o.GetUnitsPerEm(), em);
  return std::vector<SOutlinePoint>(o.Points().begin(), o.Points().end());
}

// Each expected triple is kind, x, y. The sizes are compared first, so the loop cannot run past
// the shorter list.
bool Same(const std::vector<SOutlinePoint>& a, const std::vector<std::array<int32_t, 3>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].kind != b[i][0] || a[i].x != b[i][1] || a[i].y != b[i][2]) return false;
  return true;
}

TEST(EpsReader, PathsAndOperators) {
  const std::string body = "0 0 m 10 0 l 10 10 l f\n";
  EXPECT_TRUE(Same(Read(kHeader + body, 1), {{0, 0, 0}, {1, 10, 0}, {1, 10, 10}}));
  // Coordinates are multiplied by the em: 10 times 32768 is 327680.
  EXPECT_TRUE(Same(Read(kHeader + body, 32768), {{0, 0, 0}, {1, 327680, 0}, {1, 327680, 327680}}));
  // In the expected points, kind 0 starts a contour, 1 ends a line and 2 belongs to a curve. A
  // curve is stored with its end point first and then its two control points, so "1 2 3 4 5 6 c"
  // gives 5 6, 1 2, 3 4. For v the first control point is the current point, and for y the second
  // one equals the end point. Points count only once their path is painted, and a malformed
  // operator discards even paths painted before it.
  struct Case {
    const char* what;
    std::string body;
    std::vector<std::array<int32_t, 3>> points;
  } cases[] = {
      {"n discards", "0 0 m 1 1 l n\n", {}},
      {"h then f once", "0 0 m 1 1 l h f\n", {{0, 0, 0}, {1, 1, 1}}},
      {"scale", "2 2 scale 1 1 m 2 2 l f\n", {{0, 2, 2}, {1, 4, 4}}},
      {"translate", "5 5 translate 6 6 m f\n", {{0, 1, 1}}},
      {"short operands end with nothing", "0 0 m 1 1 l f 3 l\n", {}},
      {"literal names", "1 2 /m 3 4 /l f\n", {{0, 1, 2}, {1, 3, 4}}},
      {"cubics", "0 0 m 1 2 3 4 5 6 c 7 8 9 10 v 11 12 13 14 y f\n",
       {{0, 0, 0}, {2, 5, 6}, {2, 1, 2}, {2, 3, 4}, {2, 9, 10}, {2, 5, 6}, {2, 7, 8}, {2, 13, 14}, {2, 11, 12},
        {2, 13, 14}}},
      {"aliases", "1 1 mo 2 2 li 1 2 3 4 5 6 cv ef\n", {{0, 1, 1}, {1, 2, 2}, {2, 5, 6}, {2, 1, 2}, {2, 3, 4}}},
      {"clp and cp", "0 0 m clp 1 1 m cp 2 2 l f\n", {{0, 1, 1}, {1, 2, 2}}},
      {"words empty the stack", "1 2 foo m f\n", {}},
      {"setup skipped", "%%BeginSetup\n9 9 m f\n%%EndSetup\n1 1 m f\n", {{0, 1, 1}}},
      {"setup without end", "1 1 m f\n%%BeginSetup\n9 9 m f\n", {}},
      {"trailer ends the body", "1 1 m f\n%%Trailer\n2 2 m f\n", {{0, 1, 1}}},
      {"unpainted path dropped", "1 1 m f 3 3 m 4 4 l\n", {{0, 1, 1}}},
      {"coordinates beyond 32 bits", "1e12 0 m f\n", {}},
  };
  for (const Case& c : cases) EXPECT_TRUE(Same(Read(kHeader + c.body, 1), c.points)) << c.what;

  // the hundred-and-first number is dropped, so the operator sees the first hundred
  std::string many;
  // With 1 to 100 kept, the move takes the top two numbers, 99 and 100.
  for (int i = 1; i <= 101; ++i) many += std::to_string(i) + " ";
  EXPECT_TRUE(Same(Read(kHeader + many + "m f\n", 1), {{0, 99, 100}}));

  // Older version numbers are accepted. The three texts after it each break one condition: no
  // "Adobe" version in the first line, a box value that is not a number, and no end of the prolog.
  EXPECT_EQ(Read("%!PS-Adobe-2.0 EPSF-1.2\n%%BoundingBox: 0 0 1 1\n%%EndProlog\n1 1 m f\n", 1).size(), 1u);
  EXPECT_TRUE(Read("%!PS\n%%BoundingBox: 0 0 1 1\n%%EndProlog\n1 1 m f\n", 1).empty());
  EXPECT_TRUE(Read("%!PS-Adobe-3.0\n%%BoundingBox: 0 0 x 1\n%%EndProlog\n1 1 m f\n", 1).empty());
  EXPECT_TRUE(Read("%!PS-Adobe-3.0\n%%BoundingBox: 0 0 1 1\n1 1 m f\n", 1).empty());
  COutlineContour o;
  // A null pointer with length zero is a valid call: it gives no points but still sets the em.
  o.ReadEps(nullptr, 0, 7);
  EXPECT_EQ(o.PointCount(), 0);
  EXPECT_EQ(o.GetUnitsPerEm(), 7);
}

// A file Ghostscript can draw: the operators are defined in the prolog, which our reader skips.
const char kGhostscriptFile[] = R"(%!PS-Adobe-3.0 EPSF-3.0
%%BoundingBox: 0 0 200 150
/m {moveto} def /l {lineto} def /c {curveto} def /f {fill} def /h {closepath} def
/n {newpath} def
%%EndProlog
10 10 m 90 15 l 50 70 l h f
110 80 m 110 140 170 140 170 80 c 140 70 l f
20 100 m 60 100 l 60 130 l 20 130 l n
140 10 m 180 10 l 180 40 l 140 40 l f
%%Trailer
)";

TEST(EpsReader, RendersAsGhostscriptDraws) {
  if (std::system("gs --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "oracle not installed: Ghostscript";
  lumitest::TempDir dir;
  const auto eps = (dir / "shape.eps").string();
  const auto pbm = (dir / "shape.pbm").string();
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // Ghostscript opens the file.
  std::ofstream(eps) << kGhostscriptFile;
  // At 144 dpi a point is two pixels, so the box of 200 by 150 fills 400 by 300. One alpha bit
  // turns off smoothing, which leaves pure black and white to compare.
  const std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -dGraphicsAlphaBits=1 -sDEVICE=pbmraw -r144 -g400x300 -sOutputFile=" +
                          pbm + " " + eps + " > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const auto bytes = lumitest::ReadFileBytes(pbm);
  // P4, the size, then rows of bits, a set bit black
  const std::string head(bytes.begin(), bytes.begin() + 12);
  ASSERT_EQ(head.substr(0, 2), "P4");
  const int32_t w = 400, h = 300, rowBytes = (w + 7) / 8;
  // A row takes 50 bytes and the picture 15000. Counting back from the end of the file finds the
  // first row whatever the length of the text header.
  const size_t start = bytes.size() - static_cast<size_t>(rowBytes * h);
  // The leftmost pixel is the highest bit of its byte: x = 10 is in byte 1, shifted down by 5.
  // Positions off the page count as white, so the neighbour search below may step over the border.
  auto gsInk = [&](int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return false;
    return (bytes[start + static_cast<size_t>(y * rowBytes + x / 8)] >> (7 - x % 8) & 1) != 0;
  };

  COutlineContour o;
  // One is taken off the size to leave out the literal's closing zero byte.
  o.ReadEps(kGhostscriptFile, sizeof kGhostscriptFile - 1, 1000);
  ASSERT_GT(o.PointCount(), 0);
  CBlackWhiteRasterizer bw;
  // one PostScript unit is an em of 1000 units: 2 pixels per em, as Ghostscript draws at 144 dpi
  std::unique_ptr<CPixMap> ours(o.Rasterize(2, 2, 0.0, bw, 1, 0));
  ASSERT_NE(ours, nullptr);
  // our bounds are y-down about the baseline; the page's row y is 300 - 1 - (scaled y)
  auto ourInk = [&](int32_t x, int32_t y) {
    // The bottom row of the page, y = 299, becomes -1, just above the baseline, and the top row
    // becomes -300.
    const int32_t py = -(h - y);
    const plat::Rect& b = ours->GetBounds();
    // The picture covers only its own bounds, so a pixel outside them is white and must not be
    // asked for. Right and bottom are exclusive.
    if (x < b.left || x >= b.right || py < b.top || py >= b.bottom) return false;
    return ours->GetPixel(x, py) != 0;
  };
  int32_t inked = 0, interiorDifferences = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const bool a = gsInk(x, y), b = ourInk(x, y);
      inked += a;
      if (a == b) continue;
      // differences are allowed only on edge pixels: where Ghostscript's picture changes nearby
      bool edge = false;
      // Looks at the pixel's 3 by 3 surroundings and stops at the first one that differs in
      // Ghostscript's picture. A difference inside an even area finds none and counts as an error.
      for (int32_t dy = -1; dy <= 1 && !edge; ++dy)
        for (int32_t dx = -1; dx <= 1 && !edge; ++dx) edge = gsInk(x + dx, y + dy) != a;
      interiorDifferences += !edge;
    }
  // Two empty pictures would agree perfectly; this makes sure that something was drawn.
  EXPECT_GT(inked, 15000);
  EXPECT_EQ(interiorDifferences, 0);
}

}  // namespace
