// Flips, quarter turns, sampling, rotation, shear, scaling, emboldening and the subpixel
// reduction; numpy and OpenCV as oracles where they compute the same thing.
#include "pixmap/core/palette.h"
#include "pixmap/core/pix_map.h"
#include "../core/pixmap_test_util.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using pixtest::Picture;
using pixtest::RawValues;

// A 1-bit image from rows of '#' (ink) and '.', its top-left corner at (left, top).
std::unique_ptr<CPixMap> Mono(const std::vector<std::string>& rows, int32_t left = 0, int32_t top = 0) {
  // The first string sets the width, so there must be at least one row and none may be shorter
  // than the first.
  const auto w = static_cast<int32_t>(rows[0].size()), h = static_cast<int32_t>(rows.size());
  auto pm = std::make_unique<CPixMap>(plat::Rect{left, top, left + w, top + h}, 1);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#') pm->SetPixel(left + x, top + y, 1);
  return pm;
}

std::string Joined(const std::vector<std::string>& rows) {
  std::string s;
  for (const auto& r : rows) s += r + "\n";
  return s;
}

// Native values 0 .. 2^depth - 1 (any word at 32 bits), reproducible.
std::unique_ptr<CPixMap> RandomNative(int depth, int32_t w, int32_t h, uint32_t seed) {
  // The corner at (5, -3) keeps absolute positions apart from row and column numbers, so code that
  // mixes them up shows. Only depths 2 to 8 get a palette.
  auto pm = std::make_unique<CPixMap>(plat::Rect{5, -3, 5 + w, -3 + h}, depth,
                                      depth > 1 && depth <= 8 ? NewPalette(1 << depth) : nullptr);
  std::mt19937 rng(seed);
  std::vector<uint32_t> row(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    // A word of 32 bits is taken whole, because 1u << 32 would be undefined. The standard fixes
    // the sequence of mt19937, so a seed gives the same picture on every platform.
    for (uint32_t& v : row)
      v = depth == 32 ? static_cast<uint32_t>(rng()) : static_cast<uint32_t>(rng() % (1u << depth));
    pm->PutRowRaw(0, y, w, row.data());
  }
  return pm;
}

// Width and height come first so that the Python side can reshape the flat list. The oracle prints
// its arrays in the same layout, which lets results be compared as plain strings.
std::string ValuesText(const CPixMap& pm) {
  std::ostringstream s;
  s << pm.Width() << ' ' << pm.Height();
  for (uint32_t v : RawValues(pm)) s << ' ' << v;
  return s.str();
}

TEST(GeometryTest, QuarterAndHalfTurnsMovePixelsWhereExpected) {
  // Source 3 x 2: values 1..6 row by row; each value tells where it came from.
  CPixMap src(plat::Rect{0, 0, 3, 2}, 8);
  src.directValues = 1;
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) src.SetPixel(x, y, static_cast<uint32_t>(1 + x + 3 * y));
  // The targets have the turned size, 2 x 3 for a 3 x 2 source.
  CPixMap left(plat::Rect{0, 0, 2, 3}, 8), right(plat::Rect{0, 0, 2, 3}, 8);
  src.RotateLeftPixels(left);
  src.RotateRightPixels(right);
  EXPECT_EQ(left.GetPixel(0, 2), 1u);   // (0, 0) -> (0, 2)
  EXPECT_EQ(left.GetPixel(1, 0), 6u);   // (2, 1) -> (1, 0)
  EXPECT_EQ(right.GetPixel(1, 0), 1u);  // (0, 0) -> (1, 0)

  CPixMap sq(plat::Rect{0, 0, 3, 3}, 8);
  sq.directValues = 1;
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 3; ++x) sq.SetPixel(x, y, static_cast<uint32_t>(1 + x + 3 * y));
  sq.Rotate180();
  // The middle pixel of an odd-sized image maps to itself, while its row is reversed in place: 4 5
  // 6 becomes 6 5 4.
  EXPECT_EQ(sq.GetPixel(1, 1), 5u);
  EXPECT_EQ(sq.GetPixel(0, 1), 6u);
  EXPECT_EQ(sq.GetPixel(2, 1), 4u);

  // A different depth cannot take the raw values.
  CPixMap other(plat::Rect{0, 0, 2, 3}, 32);
  EXPECT_EQ(pixtest::ErrorCodeOf([&] { src.RotateLeftPixels(other); }), 0x61737274);
}

TEST(GeometryTest, FlipsAndTurnsAgreeWithNumpyAtEveryDepth) {
  LUMI_REQUIRE_PYTHON("numpy");
  std::ostringstream input;
  std::vector<std::string> ours;
  for (int depth : {1, 2, 4, 8, 16, 32}) {
    // Odd sizes: the half turn reverses a middle row, packed rows end inside a byte.
    const auto src = RandomNative(depth, 13, 7, static_cast<uint32_t>(depth));
    input << ValuesText(*src) << '\n';
    // The numbers follow the order of the tuple in the Python script; changing one without the
    // other would compare different operations.
    for (int op = 0; op < 5; ++op) {
      // Every operation starts from a fresh deep copy, so results do not build on each other.
      CPixMap pm(*src, true);
      if (op == 0) pm.FlipHorizontal();
      if (op == 1) pm.FlipVertical();
      if (op == 2) pm.Rotate180();
      if (op == 3) pm.RotateLeft();
      if (op == 4) pm.RotateRight();
      ours.push_back(ValuesText(pm));
    }
  }
  // For each input line the script prints five, one per operation. In numpy rot90 by 1 is a left
  // turn and by -1 a right turn, and uint64 holds 32-bit words exactly.
  const char* oracle = R"(
import sys, numpy as np
for line in sys.stdin:
    v = [int(t) for t in line.split()]
    a = np.array(v[2:], dtype=np.uint64).reshape(v[1], v[0])
    for b in (np.fliplr(a), np.flipud(a), np.rot90(a, 2), np.rot90(a, 1), np.rot90(a, -1)):
        print(b.shape[1], b.shape[0], ' '.join(str(int(x)) for x in b.reshape(-1)))
)";
  const auto text = lumitest::RunPython(oracle, {}, input.str());
  ASSERT_TRUE(text.has_value());
  std::istringstream lines(*text);
  // Lines are matched by position alone: six depths times five operations, in the order they were
  // pushed.
  for (const std::string& mine : ours) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(mine, line);
  }
}

TEST(GeometryTest, BoundsOperations) {
  struct Case {
    const char* what;
    plat::Rect bounds;
    void (*op)(CPixMap&);
    plat::Rect want;
  };
  // Quarter turns keep the centre: 10 x 4 about (5, 2) becomes 4 x 10, so 5 - 2 = 3 and 2 - 5 = -3
  // give the corner. Halving 1, 3, 5, 7 gives 0.5, 1.5, 2.5, 3.5, which round to 0, 1, 2, 3.
  // Emboldening by 2 adds two columns on the right only.
  const Case cases[] = {
      {"offset", {0, 0, 4, 2}, [](CPixMap& p) { p.Offset(3, -1); }, {3, -1, 7, 1}},
      {"mirror horizontally", {1, 2, 4, 6}, [](CPixMap& p) { p.MirrorBounds(true, false); }, {-4, 2, -1, 6}},
      {"mirror both", {1, 2, 4, 6}, [](CPixMap& p) { p.MirrorBounds(true, true); }, {-4, -6, -1, -2}},
      {"scale 1 x 1 keeps everything",
       {10, 10, 20, 20},
       [](CPixMap& p) { p.Scale(1, 1, 2, 0); },
       {10, 10, 20, 20}},
      {"scale about the origin", {10, 10, 20, 20}, [](CPixMap& p) { p.Scale(2, 2, 2, 0); }, {20, 20, 40, 40}},
      {"halves round down", {1, 3, 5, 7}, [](CPixMap& p) { p.Scale(0.5, 0.5, 0, 0); }, {0, 1, 2, 3}},
      {"10 x 4 turned left", {0, 0, 10, 4}, [](CPixMap& p) { p.RotateLeft(); }, {3, -3, 7, 7}},
      {"10 x 4 turned right", {0, 0, 10, 4}, [](CPixMap& p) { p.RotateRight(); }, {3, -3, 7, 7}},
      {"embolden 2", {0, 0, 5, 3}, [](CPixMap& p) { p.Embolden(2); }, {0, 0, 7, 3}},
      {"shear 0 of the whole", {-2, -2, 6, 5}, [](CPixMap& p) { p.Shear(0, true); }, {-2, -2, 6, 5}},
      // Row -2 moves left by 1 (ceil(-0.5 - 0.5)), row 6 (the bottom edge) right by 3.
      {"shear widens both ways",
       {0, -2, 4, 6},
       [](CPixMap& p) { p.Shear(std::atan(0.5), true); },
       {-1, -2, 7, 6}},
      {"a side scaled to nothing empties the image",
       {0, 0, 3, 3},
       [](CPixMap& p) { p.Scale(0.1, 0.1, 1, 0); },
       {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPixMap pm(c.bounds, 1);
    // The span's last column is inclusive, hence right - 1. The whole top row is painted, so the
    // image is not blank when the operation runs.
    pm.FillRowSpan(c.bounds.left, c.bounds.right - 1, c.bounds.top, 1);
    c.op(pm);
    EXPECT_EQ(pm.GetBounds(), c.want);
  }

  plat::Rect r;
  CPixMap wide(plat::Rect{0, 0, 4, 2}, 1);
  EXPECT_TRUE(wide.RotatedBounds(2, 1, std::numbers::pi / 2, r, true));
  // A quarter turn about the centre (2, 1) swaps the half sizes 2 and 1: columns 2 - 1 to 2 + 1,
  // rows 1 - 2 to 1 + 2.
  EXPECT_EQ(r, (plat::Rect{1, -1, 3, 3}));
  // From the content alone; nothing painted gives nothing.
  EXPECT_FALSE(wide.RotatedBounds(2, 1, 1, r, false));
  // r still held the bounds from the call above, so a call that finds nothing has to empty it.
  EXPECT_TRUE(r.IsEmpty());
}

TEST(GeometryTest, BilinearSamples) {
  // The only ink is in column 2. Positions are 16.16, so 0x18000 means 1.5.
  const auto mono = Mono({"..#"});
  EXPECT_EQ(mono->SampleBilinear(0x18000, 0), 1u);  // (0x8000 + 0x8000) >> 16
  // At 1.25 the ink weighs only 0x4000, and 0x4000 + 0x8000 stays below 0x10000.
  EXPECT_EQ(mono->SampleBilinear(0x14000, 0), 0u);
  EXPECT_EQ(mono->SampleBilinear(0x20000, 0), 1u);  // whole position: the pixel itself
  EXPECT_EQ(mono->SampleBilinear(0x30000, 0), 0u);  // outside
  EXPECT_EQ(mono->SampleBilinear(0x28000, 0), 1u);  // half on the pixel, half outside
  // At -0.5 the neighbours are column -1, which is outside, and column 0, which is clear.
  EXPECT_EQ(mono->SampleBilinear(-0x8000, 0), 0u);

  CPixMap colour(plat::Rect{0, 0, 2, 1}, 32);
  colour.SetPixel(0, 0, 0xff000000u);
  colour.SetPixel(1, 0, 0x00123456u);  // transparent: counts as white
  // Each channel blends 255 and 0 in equal parts, the alpha from the black pixel and the colours
  // from the white one: 127.5 is rounded up to 0x80.
  EXPECT_EQ(colour.SampleBilinearRGBA(0x8000, 0).Word(), 0x80808080u);
  EXPECT_EQ(colour.SampleBilinearRGBA(0, 0).Word(), 0xff000000u);
  // Outside the image the sample is empty white with alpha 0, not black.
  EXPECT_EQ(colour.SampleBilinearRGBA(0x20000, 0).Word(), 0x00ffffffu);
  // Weights rounded up may sum past 1: the channel stops at 255.
  CPixMap white(plat::Rect{0, 0, 2, 2}, 32);
  for (int32_t y = 0; y < 2; ++y) white.FillRowSpan(0, 1, y, 0xffffffffu);
  // By the weight rule of SampleColor the four weights here are 34953, 17477, 8739 and 4369,
  // together 65538 instead of 65536. 255 * 65538 rounded up gives 256, which would wrap to 0 in a
  // byte without the cap.
  EXPECT_EQ(white.SampleBilinearRGBA(0x5555, 0x3333).Word(), 0xffffffffu);
}

TEST(GeometryTest, EditsOfSmallPictures) {
  struct Case {
    const char* what;
    std::vector<std::string> before;
    void (*op)(CPixMap&);
    std::vector<std::string> after;
  };
  // Emboldening by 2 spreads the ink of column 1 over columns 1 to 3 and widens the picture from
  // five columns to seven. The reduction turns three columns into one and keeps the width, so nine
  // ink pixels leave three and the rest is cleared. The rotation by 1e-11 is small enough to count
  // as none.
  const Case cases[] = {
      {"flip horizontal", {"##.", "#.."}, [](CPixMap& p) { p.FlipHorizontal(); }, {".##", "..#"}},
      {"flip vertical", {"##.", "#..", "..."}, [](CPixMap& p) { p.FlipVertical(); }, {"...", "#..", "##."}},
      {"embolden 2 widens a line",
       {".#...", ".#...", ".#..."},
       [](CPixMap& p) { p.Embolden(2); },
       {".###...", ".###...", ".###..."}},
      {"embolden 0 keeps", {".#.", "#.."}, [](CPixMap& p) { p.Embolden(0); }, {".#.", "#.."}},
      {"embolden -1 keeps", {".#.", "#.."}, [](CPixMap& p) { p.Embolden(-1); }, {".#.", "#.."}},
      {"shear 0 copies", {"#.#", ".##"}, [](CPixMap& p) { p.Shear(0, true); }, {"#.#", ".##"}},
      {"rotate 0 copies", {"#.#", ".##"}, [](CPixMap& p) { p.Rotate(1, 1, 1e-11); }, {"#.#", ".##"}},
      {"subpixels of 9 ink pixels", {"#########"}, [](CPixMap& p) { p.SubpixelReduce(1); }, {"###......"}},
      {"subpixels: a last group past the edge reads as set",
       {"...."},
       [](CPixMap& p) { p.SubpixelReduce(1); },
       {".#.."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto pm = Mono(c.before);
    c.op(*pm);
    // The picture covers the whole bounds, so a result of the wrong size fails as well as one with
    // wrong pixels.
    EXPECT_EQ(Picture(*pm), Joined(c.after));
  }
}

TEST(GeometryTest, SubpixelsTakeTheirChannels) {
  // Order 1: red, green, blue. Ink on the first subpixel only: red off, the rest of the
  // light on, as SetSubpixels gives it.
  CPixMap pm(plat::Rect{0, 0, 6, 1}, 32);
  pm.SetPixel(0, 0, 0xff000000u);
  pm.SetPixel(1, 0, 0);
  pm.SetPixel(2, 0, 0);
  for (int32_t x = 3; x < 6; ++x) pm.SetPixel(x, 0, 0);
  pm.SubpixelReduce(1);
  SColorRGBA want;
  // The second argument has one bit per subpixel, the first one highest: 4 is binary 100, ink on
  // the first only, and 0 is no ink at all.
  want.SetSubpixels(1, 4);
  EXPECT_EQ(pm.GetPixel(0, 0), want.Word());
  SColorRGBA none;
  none.SetSubpixels(1, 0);
  EXPECT_EQ(pm.GetPixel(1, 0), none.Word());
  // Six columns reduce to two pixels; the rest of the row is filled with the raw word 0.
  for (int32_t x = 2; x < 6; ++x) EXPECT_EQ(pm.GetPixel(x, 0), 0u);
}

// Rotation about a point off the image's centre: the pixels stay inside the new bounds (but
// for one edge row: pixels are sampled at their corners, the bounds turn as squares).
TEST(GeometryTest, RotationAboutACornerKeepsTheInk) {
  CPixMap pm(plat::Rect{0, -10, 6, 0}, 1);
  // All 60 pixels are painted, and the turning point (0, 0) is the lower left corner of the block.
  for (int32_t y = -10; y < 0; ++y) pm.FillRowSpan(0, 5, y, 1);
  int32_t ec = 0, er = 0;
  const int32_t before = pm.CountPixelsInRect(pm.GetBounds(), ec, er);
  for (double degrees : {30.0, 90.0, -45.0, 200.0}) {
    SCOPED_TRACE(degrees);
    // Each angle turns a fresh copy, so losses from one turn do not carry over to the next.
    CPixMap turned(pm, true);
    turned.Rotate(0, 0, degrees * std::numbers::pi / 180);
    // The longer side has 10 pixels, so the allowance is one edge row along it.
    EXPECT_GE(turned.CountPixelsInRect(turned.GetBounds(), ec, er), before - 10);
  }
}

// Mend: a 32-bit target whose rows carry padding is written row by row.
TEST(GeometryTest, ScaledImageIsTheSameUnderEveryRowAlignment) {
  // Holds the results of mode 0, one per scaling kind, which the other modes have to reproduce;
  // mode 0 therefore has to run first.
  std::vector<std::vector<uint32_t>> want;
  for (int mode = 0; mode <= 4; ++mode) {
    SCOPED_TRACE(mode);
    SetRowAlignment(mode);
    CPixMap src(plat::Rect{0, 0, 9, 7}, 32);
    // The generator starts again from the same seed in every mode, so the sources are identical
    // and only the row padding can differ.
    std::mt19937 fill(5);
    for (int32_t y = 0; y < 7; ++y)
      for (int32_t x = 0; x < 9; ++x) src.SetPixel(x, y, static_cast<uint32_t>(fill()));
    for (size_t k = 0; k < 3; ++k) {
      // From 9 x 7 to 5 x 11 the image shrinks across and grows down, so both directions of
      // scaling are covered at once.
      CPixMap dst(plat::Rect{0, 0, 5, 11}, 32);
      src.ScaleInto(dst, static_cast<int16_t>(k * 2), 0);
      if (mode == 0)
        want.push_back(RawValues(dst));
      else
        EXPECT_EQ(RawValues(dst), want[k]);
    }
  }
  // The alignment is a global setting and these tests have no fixture, so it is put back here. The
  // loop uses only EXPECT checks, which do not leave the function early.
  ResetRowAlignment();
}

TEST(GeometryTest, EmptyImagesScaleNothing) {
  CPixMap src(plat::Rect{0, 0, 3, 3}, 32), empty, dst(plat::Rect{0, 0, 4, 4}, 32);
  for (int16_t kind = 0; kind <= 5; ++kind) {
    // The first call has a target without pixels, the second a source without any; both must
    // return without touching memory.
    src.ScaleInto(empty, kind, 0);
    empty.ScaleInto(dst, kind, 0);
  }
  // dst still holds the empty white it was created with, so scaling from nothing has written
  // nothing.
  EXPECT_EQ(dst.GetPixel(0, 0), 0x00ffffffu);
  const auto glyph = Mono({"#.#", "###", "#.#"});
  for (int16_t kind = 0; kind <= 5; ++kind) {
    CPixMap g(*glyph, true);
    // 3 * 0.1 = 0.3 rounds to no pixel on either side, so the result has no pixels with any kind.
    g.Scale(0.1, 0.1, kind, 0);
    EXPECT_FALSE(g.HasPixels());
  }
}

// 1-bit rotation and shear against bilinear interpolation in numpy at the same 16.16
// positions: no pixel is set whose sample is below one half, none left clear above it.
TEST(GeometryTest, MonoRotationAndShearSetOnlySamplesOfInk) {
  LUMI_REQUIRE_PYTHON("numpy");
  CPixMap src(plat::Rect{-7, 4, 33, 35}, 1);
  std::mt19937 rng(9);
  // Noise covers about two fifths of the pixels and gives many edges; the solid block in columns 1
  // to 11 and rows 11 to 19 gives an interior where every sample is full ink. The bounds start
  // away from the origin, with negative columns.
  for (int32_t y = 4; y < 35; ++y)
    for (int32_t x = -7; x < 33; ++x)
      if (rng() % 5 < 2 || (x > 0 && x < 12 && y > 10 && y < 20)) src.SetPixel(x, y, 1);
  // The centre is passed to the rotation only; a shear ignores cx and cy.
  struct Case {
    const char* op;
    double angle, cx, cy;
  };
  const Case cases[] = {
      {"rotate", 0.4, 13, 19.5}, {"rotate", -2.2, 0, 0}, {"shear", 0.3, 0, 0}, {"shear", -0.7, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.angle));
    CPixMap pm(src, true);
    if (std::string(c.op) == "rotate")
      pm.Rotate(c.cx, c.cy, c.angle);
    else
      pm.Shear(c.angle, true);
    std::ostringstream in;
    // Seventeen significant digits let a double pass through text unchanged, so Python derives its
    // steps from exactly the same angle.
    in.precision(17);
    const plat::Rect& sb = src.GetBounds();
    const plat::Rect& db = pm.GetBounds();
    in << c.op << ' ' << c.angle << ' ' << c.cx << ' ' << c.cy << ' ' << sb.left << ' ' << sb.top << ' '
       << db.left << ' ' << db.top << '\n'
       << ValuesText(src) << '\n'
       << ValuesText(pm) << '\n';
    // The script reads a header line and then two grids, source and result. int() cuts towards
    // zero as Saturated does, and ceil(v - 0.5) rounds halves down, so both sides sample the same
    // positions. Indices are clipped only to keep the lookup legal; values outside are then
    // replaced by 0. The margin of 4 / 65536 covers the four weights, each rounded up by less than
    // 1 / 65536.
    const char* oracle = R"(
import sys, math, numpy as np
op, a, cx, cy, sl, st, dl, dt = sys.stdin.readline().split()
a, cx, cy = float(a), float(cx), float(cy)
sl, st, dl, dt = int(sl), int(st), int(dl), int(dt)
def grid():
    v = [int(t) for t in sys.stdin.readline().split()]
    return np.array(v[2:], dtype=np.float64).reshape(v[1], v[0])
src, got = grid(), grid()
h, w = got.shape
xs = np.arange(w, dtype=np.int64)
if op == 'rotate':
    C, S = int(math.cos(a) * 65536), int(math.sin(a) * 65536)
    X0, Y0 = math.ceil(cx * 65536 - 0.5), math.ceil(cy * 65536 - 0.5)
    rows = []
    for y in range(dt, dt + h):
        sx0 = math.ceil((dl - cx) * C + (y - cy) * S - 0.5) + X0
        sy0 = math.ceil((y - cy) * C - (dl - cx) * S - 0.5) + Y0
        rows.append((sx0 + xs * C, sy0 - xs * S))
else:
    K = int(math.tan(a) * 65536)
    rows = [((dl + xs) * 65536 - K * y, np.full(w, y * 65536, dtype=np.int64)) for y in range(dt, dt + h)]
def at(X, Y):
    inside = (X >= sl) & (X < sl + src.shape[1]) & (Y >= st) & (Y < st + src.shape[0])
    return np.where(inside, src[np.clip(Y - st, 0, src.shape[0] - 1), np.clip(X - sl, 0, src.shape[1] - 1)], 0.0)
wrong = 0
for y, (px, py) in enumerate(rows):
    xi, yi = px >> 16, py >> 16
    fx, fy = (px & 0xffff) / 65536.0, (py & 0xffff) / 65536.0
    v = (at(xi, yi) * (1 - fx) * (1 - fy) + at(xi + 1, yi) * fx * (1 - fy)
         + at(xi, yi + 1) * (1 - fx) * fy + at(xi + 1, yi + 1) * fx * fy)
    eps = 4 / 65536
    wrong += int(np.sum((got[y] != 0) & (v < 0.5 - eps)) + np.sum((got[y] == 0) & (v > 0.5 + eps)))
print(wrong)
)";
    const auto text = lumitest::RunPython(oracle, {}, in.str());
    ASSERT_TRUE(text.has_value());
    // The script prints the number of pixels on the wrong side of one half, so 0 means full
    // agreement.
    EXPECT_EQ(std::stoi(*text), 0);
  }
}

// Photographs turned by ours and by cv2.warpAffine with the same inverse map: compared where
// all four neighbours of the sampled position are inside the source. One Python process reads
// the photographs and one judges every turn (each start of OpenCV costs about a second).
TEST(GeometryTest, RotationAgreesWithOpenCV) {
  LUMI_REQUIRE_PYTHON("numpy", "cv2", "skimage");
  const std::vector<std::pair<std::string, std::vector<double>>> photos{{"astronaut", {0.3, 2.0, -1.0}},
                                                                        {"coffee", {0.3}}};
  std::vector<std::string> names;
  for (const auto& [name, angles] : photos) names.push_back(name);
  // Each photograph comes back as width, height and its bytes in hexadecimal, in the order of
  // names, which the loop below relies on.
  const auto read = lumitest::RunPython(
      "import sys\nfrom skimage import data\nfor name in sys.argv[1:]:\n"
      "    im = getattr(data, name)()\n    print(im.shape[1], im.shape[0], im.tobytes().hex())",
      names);
  ASSERT_TRUE(read.has_value());
  std::istringstream in(*read);
  // Remembers what was sent, so that each answer can be matched to its turn and the source size is
  // at hand for the minimum of compared pixels.
  struct Turn {
    std::string name;
    double angle;
    int32_t w, h;
  };
  std::vector<Turn> turns;
  std::string input;
  for (const auto& [name, angles] : photos) {
    SCOPED_TRACE(name);
    int32_t w = 0, h = 0;
    std::string hex;
    in >> w >> h >> hex;
    // Three channels of two digits make six characters per pixel. The loop below indexes hex
    // without further checks, so a short answer has to stop the test here.
    ASSERT_EQ(hex.size(), static_cast<size_t>(w) * h * 6);
    CPixMap src(plat::Rect{0, 0, w, h}, 32);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const size_t i = (static_cast<size_t>(y) * w + x) * 6;
        uint32_t rgb = 0;
        // Six digits are parsed as one number, which puts red in the high byte and blue in the low
        // one, the order the pixel word needs below its alpha.
        std::from_chars(hex.data() + i, hex.data() + i + 6, rgb, 16);
        src.SetPixel(x, y, 0xff000000u | rgb);
      }
    for (double angle : angles) {
      CPixMap pm(src, true);
      // Whole positions stand for pixels, so the middle of 512 columns, numbered 0 to 511, is
      // 255.5.
      const double cx = w * 0.5 - 0.5, cy = h * 0.5 - 0.5;
      pm.Rotate(cx, cy, angle);
      std::vector<uint8_t> out;
      for (int32_t y = pm.GetBounds().top; y < pm.GetBounds().bottom; ++y)
        for (int32_t x = pm.GetBounds().left; x < pm.GetBounds().right; ++x) {
          const SColorRGBA c = SColorRGBA::FromWord(pm.GetPixel(x, y));
          // Only the colours are sent, as the photographs on the Python side have three channels
          // and no alpha.
          out.insert(out.end(), {c.red, c.green, c.blue});
        }
      const plat::Rect& b = pm.GetBounds();
      std::ostringstream line;
      line.precision(17);
      line << name;
      for (double v : {angle, cx, cy, double(b.left), double(b.top), double(b.Width()), double(b.Height())})
        line << ' ' << v;
      // One line per turn with nine fields: the name, seven numbers and the pixels. The script
      // unpacks them by position.
      input += line.str() + ' ' + pixtest::Hex(out) + '\n';
      turns.push_back({name, angle, w, h});
    }
  }
  // M maps target pixels to source positions, which is why WARP_INVERSE_MAP is passed. It is built
  // from the same truncated 16.16 sine and cosine as our rotation. Positions without four
  // neighbours in the source are left out, since the two sides may treat the edge differently. The
  // floor of 1e-12 on the error avoids a division by zero when the images are equal.
  const char* oracle = R"(
import sys, math, numpy as np, cv2
from skimage import data
cv2.setNumThreads(1)
for line in sys.stdin:
    name, a, cx, cy, left, top, w, h, hex = line.split()
    src = getattr(data, name)()
    a, cx, cy, left, top, w, h = (float(t) for t in (a, cx, cy, left, top, w, h))
    w, h = int(w), int(h)
    ours = np.frombuffer(bytes.fromhex(hex), dtype=np.uint8).reshape(h, w, 3).astype(np.float64)
    C, S = int(math.cos(a) * 65536), int(math.sin(a) * 65536)
    X0, Y0 = math.ceil(cx * 65536 - 0.5), math.ceil(cy * 65536 - 0.5)
    # Destination pixel (left + x, top + y) samples the source at ((x - cx) C + (y - cy) S, (y - cy) C - (x - cx) S) + origin.
    M = np.array([[C, S, (left - cx) * C + (top - cy) * S + X0], [-S, C, (top - cy) * C - (left - cx) * S + Y0]]) / 65536
    theirs = cv2.warpAffine(src, M, (w, h), flags=cv2.INTER_LINEAR | cv2.WARP_INVERSE_MAP).astype(np.float64)
    ys, xs = np.mgrid[0:h, 0:w]
    sx, sy = M[0, 0] * xs + M[0, 1] * ys + M[0, 2], M[1, 0] * xs + M[1, 1] * ys + M[1, 2]
    inside = (sx >= 0) & (sy >= 0) & (sx < src.shape[1] - 1) & (sy < src.shape[0] - 1)
    mse = np.mean((ours[inside] - theirs[inside]) ** 2)
    print(inside.sum(), 10 * math.log10(255.0 ** 2 / max(mse, 1e-12)))
)";
  const auto text = lumitest::RunPython(oracle, {}, input);
  ASSERT_TRUE(text.has_value());
  std::istringstream res(*text);
  for (const Turn& t : turns) {
    SCOPED_TRACE(t.name + " " + std::to_string(t.angle));
    int64_t compared = 0;
    double psnr = 0;
    ASSERT_TRUE(res >> compared >> psnr);
    // At least a third of the source's pixel count must take part; otherwise a good ratio could
    // come from a handful of pixels.
    EXPECT_GT(compared, int64_t{t.w} * t.h / 3);
    // 40 dB corresponds to a mean squared error of 255^2 / 10^4, about 6.5, or some 2.5 levels per
    // channel.
    EXPECT_GE(psnr, 40.0);
    testing::Test::RecordProperty(t.name + "_" + std::to_string(t.angle) + "_psnr", std::to_string(psnr));
  }
}

// Pages far above the size a user may ask for a new image: a transform gives its result the
// bounds it needs and loses nothing.
TEST(GeometryTest, TransformsOfLargePagesKeepEveryPixel) {
  CPixMap page(plat::Rect{0, 0, 4960, 7016}, 8, GetSharedInvertedGrayPalette());
  // The two marks sit in opposite corners, so both ends of the first and last row have to survive
  // the turn.
  page.SetPixel(0, 0, 11);
  page.SetPixel(4959, 7015, 22);
  page.RotateRight();
  ASSERT_EQ(page.Width(), 7016);
  ASSERT_EQ(page.Height(), 4960);
  const plat::Rect& b = page.GetBounds();
  // A right turn takes the top left corner to the top right and the bottom right corner to the
  // bottom left. The new bounds no longer start at (0, 0), so positions are taken from b.
  EXPECT_EQ(page.GetPixel(b.right - 1, b.top), 11u);
  EXPECT_EQ(page.GetPixel(b.left, b.bottom - 1), 22u);

  CPixMap scan(plat::Rect{0, 0, 2480, 3508}, 32);
  for (const plat::Point p : {plat::Point{0, 0}, plat::Point{2479, 3507}}) scan.SetPixel(p.x, p.y, 0xff000000u);
  plat::Rect expected;
  const double angle = 0.3 * std::numbers::pi / 180;
  // The bounds are computed before the image is turned, because Rotate replaces the bounds they
  // are derived from.
  scan.RotatedBounds(1240, 1754, angle, expected, true);
  scan.Rotate(1240, 1754, angle);
  EXPECT_EQ(scan.GetBounds(), expected);
  // At 0.3 degrees 3508 rows lean by about 18 columns and 2480 columns by about 13 rows, so both
  // sides must grow.
  EXPECT_GT(scan.Width(), 2480);
  EXPECT_GT(scan.Height(), 3508);
  plat::Rect content;
  // The top left mark ends about 18 columns inside the left edge, because the lower left corner
  // swings out further. The limit of 40 leaves room for that, but would not hold if either mark
  // were lost.
  ASSERT_TRUE(scan.GetContentBounds(content, true));
  // Both corners' ink survives, near the corners of the turned page.
  EXPECT_LT(content.left - expected.left, 40);
  EXPECT_LT(expected.bottom - content.bottom, 40);

  CPixMap wide(plat::Rect{0, 0, 6000, 4000}, 8, GetSharedInvertedGrayPalette());
  wide.SetPixel(5999, 3999, 5);
  wide.Scale(1.5, 1.5, 0, 0);
  EXPECT_EQ(wide.GetBounds(), (plat::Rect{0, 0, 9000, 6000}));
  wide.Embolden(3);
  // The scaled width of 9000 grows by the emboldening of 3.
  EXPECT_EQ(wide.Width(), 9003);
}

TEST(GeometryTest, TransformsBeyondTheLimitsAreRefusedWithTheImageUnchanged) {
  struct Case {
    const char* name;
    int depth;
    plat::Rect bounds;
    void (*transform)(CPixMap&);
  };
  // Rows too long in bytes: 33000 pixels at 8 bits, 9000 at 32 bits, and 6000 * sqrt(2), about
  // 8485, at 32 bits. Emboldening goes from 8190 pixels (32760 bytes), which can still be created,
  // to 8195 (32780 bytes), which cannot. The shear adds 100 * tan(1.2), about 257 columns, to
  // 8100. The 1-bit scale fails by height instead, with 40000 rows. Adding INT32_MAX to a width of
  // 30 exceeds int32_t, so the sum cannot be formed in 32 bits.
  const Case cases[] = {
      {"turn of a tall strip", 8, {0, 0, 20, 33000}, [](CPixMap& pm) { pm.RotateRight(); }},
      {"turn the other way", 32, {0, 0, 4, 9000}, [](CPixMap& pm) { pm.RotateLeft(); }},
      {"free turn", 32, {0, 0, 6000, 6000}, [](CPixMap& pm) { pm.Rotate(3000, 3000, std::numbers::pi / 4); }},
      {"scale", 8, {0, 0, 20000, 10}, [](CPixMap& pm) { pm.Scale(2, 1, 0, 0); }},
      {"scale too tall", 1, {0, 0, 10, 20000}, [](CPixMap& pm) { pm.Scale(1, 2, 0, 0); }},
      {"embolden", 32, {0, 0, 8190, 3}, [](CPixMap& pm) { pm.Embolden(5); }},
      {"embolden by a huge width", 1, {0, 0, 30, 3}, [](CPixMap& pm) { pm.Embolden(INT32_MAX); }},
      {"shear", 32, {0, 0, 8100, 100}, [](CPixMap& pm) { pm.Shear(1.2, true); }},
  };
  for (const Case& c : cases) {
    CPixMap pm(c.bounds, c.depth, c.depth == 8 ? GetSharedInvertedGrayPalette() : nullptr);
    // Marks the top left pixel, so that a buffer cleared or rewritten at the same address would
    // still be noticed.
    pm.SetPixel(c.bounds.left, c.bounds.top, 1);
    const uint8_t* before = pm.GetPixels();
    EXPECT_EQ(pixtest::ErrorCodeOf([&] { c.transform(pm); }), ErrCode::kNoPixels) << c.name;
    EXPECT_EQ(pm.GetBounds(), c.bounds) << c.name;
    // An unchanged address means that the old buffer was never exchanged, not even for an equal
    // copy.
    EXPECT_EQ(pm.GetPixels(), before) << c.name;
    EXPECT_EQ(pm.GetPixel(c.bounds.left, c.bounds.top), 1u) << c.name;
  }
}

}  // namespace
