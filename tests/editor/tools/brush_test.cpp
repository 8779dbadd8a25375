// The brush: its stroke and tip picture against an independent numpy version of their formulas,
// the preset list with its file, and the values held to the panel's ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "editor/tools/brushes_file.h"
#include "editor/tools/draw_brush.h"
#include "pixmap/io/pix_map_dib.h"
#include "platform/core/app_settings.h"
#include "platform/core/file.h"
#include "platform/core/profile_store.h"
#include "test_support.h"

using plat::Rect;

namespace {

// Two digits for each pixel, row after row, with neither separators nor row padding. The whole
// image is thus one word, which the Python side can split off and the stream can read back with a
// single >>.
std::string Hex(const CPixMap& image) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (int32_t y = image.GetBounds().top; y < image.GetBounds().bottom; ++y) {
    const uint8_t* row = image.RowAddress(y);
    for (int32_t x = 0; x < image.Width(); ++x) {
      s += digits[row[x] >> 4];
      s += digits[row[x] & 15];
    }
  }
  return s;
}

// A coverage image that already holds some paint, full pixels among it.
std::unique_ptr<CAlphaChannel> Painted(int32_t w, int32_t h) {
  auto c = std::make_unique<CAlphaChannel>(Rect{0, 0, w, h});
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) c->RowAddress(y)[x] = static_cast<uint8_t>((x * 37 + y * 11) % 7 == 0 ? 255 : (x * y) % 90);
  return c;
}

// The formulas as numpy writes them, one stroke a line in, coverage, counter and rectangle out.
constexpr const char* kStrokeOracle = R"PY(
import sys, math
import numpy as np
def rnd(x): return math.ceil(x - 0.5)
for line in sys.stdin:
    f = line.split()
    if not f: continue
    size, hardness, roundness, angle = map(int, f[0:4])
    x0, y0, x1, y1 = map(float, f[4:8])
    skip, counter, hard, v, W, H = map(int, f[8:14])
    cov = np.frombuffer(bytes.fromhex(f[14]), dtype=np.uint8).reshape(H, W).astype(np.int64)
    h = 0.01 if hard else hardness * 0.01
    r = max(1, size) / 2
    q = roundness * r * 0.01 if roundness else 1.0
    th = angle * math.pi / 180
    c, s = math.cos(th), math.sin(th)
    dx, dy = x1 - x0, y1 - y0
    L = math.sqrt(dx * dx + dy * dy)
    ux, uy = (dx / L, dy / L) if L else (0.0, 0.0)
    n = rnd(L)
    px, py = x0, y0
    if skip:
        px += ux; py += uy; n -= 1
    k = max(1, rnd(0.4 * min(r, q)))
    ex, ey = abs(r * c) + abs(q * s), abs(r * s) + abs(q * c)
    ys, xs = np.mgrid[0:H, 0:W].astype(np.float64)
    changed = np.zeros((H, W), bool)
    for i in range(n + 1):
        taken = counter; counter += 1
        if taken % k == 0:
            l, rr = max(rnd(px - ex), 0), min(rnd(px + ex), W - 1)
            t, b = max(rnd(py - ey), 0), min(rnd(py + ey), H - 1)
            if l < rr and t < b:
                ax, ay = xs - px, ys - py
                w = np.abs(c * ay - s * ax) / q
                a = np.abs(s * ay + c * ax) / r
                e = np.sqrt(a * a + w * w)
                inside = (xs >= l) & (xs <= rr) & (ys >= t) & (ys <= b)
                ok = inside & (cov != 255) & (w <= 1) & (a <= 1) & (e <= 1)
                with np.errstate(all='ignore'):
                    val = np.full((H, W), float(v)) if hard or h >= 1 else np.where(e < h, float(v), v * (1 - e) / (1 - h))
                val = np.where(ok, val, 0)
                tt = np.trunc(val).astype(np.int64)
                tt = np.where(tt < 0, 0, np.where(tt > 254, 255, tt))
                ok &= tt != 0
                cov = np.where(ok, np.maximum(cov, (tt * 255 + (255 - tt) * cov) // 255), cov)
                changed |= ok
        px += ux; py += uy
    if changed.any():
        yy, xx = np.nonzero(changed)
        rect = (xx.min(), yy.min(), xx.max() + 1, yy.max() + 1)
    else:
        rect = (0, 0, 0, 0)
    print(counter, *rect, cov.astype(np.uint8).tobytes().hex())
)PY";

// The tip's formula: full inside the core, then a Gaussian that ends at three sigma, which is r +
// t from the centre. For size 10 and hardness 50, r = 5, t = 5 * 70 * 0.005 = 1.75 and the core is
// 3.25; sigma is 1.17, so the tip ends at 6.75. The square of 17 pixels is then cropped to what is
// not zero. The rounding takes halves down, 2.5 to 2, and the C++ code has to agree with it.
constexpr const char* kTipOracle = R"PY(
import sys, math
import numpy as np
def rnd(x): return math.ceil(x - 0.5)
for line in sys.stdin:
    f = line.split()
    if not f: continue
    D, Hd, R, A, M = map(float, f)
    r = D / 2; t = r * (120 - Hd) * 0.005; core = max(0.0, r - t); sigma = 2 * t / 3
    W = rnd(2.5 * (r + t)); centre = W // 2
    k = 100 / R if R else 100000
    th = A * math.pi / 180; c, s = math.cos(th), math.sin(th)
    img = np.zeros((W, W), np.uint8)
    for y in range(W):
        for x in range(W):
            ax, ay = centre - x, centre - y
            a = c * ax + s * ay
            b = c * ay - s * ax
            if abs(b) > 0.5: b = b * k
            e = math.sqrt(a * a + b * b)
            fv = (e - core) / sigma
            img[y, x] = M if fv < 0 else (rnd(M * math.exp(-fv * fv / 2)) if fv < 3 else 0)
    ys, xs = np.nonzero(img)
    if len(xs):
        img = img[ys.min():ys.max() + 1, xs.min():xs.max() + 1]
    print(img.shape[1], img.shape[0], img.tobytes().hex())
)PY";

// One case for the stroke script. counter is the number of positions already passed by earlier
// segments, skip leaves out the first position, and hard asks for paint without fall-off.
struct Stroke {
  BRUSHPARAMS brush;
  double x0, y0, x1, y1;
  bool skip;
  int32_t counter;
  bool hard;
  int32_t intensity;
};

}  // namespace

// The tablet state outlives a test, and a pen left in proximity would change the pressure of later
// strokes. It is therefore reset on both sides of each test, while the scoped settings last as
// long as the fixture.
class BrushTest : public ::testing::Test {
protected:
  void SetUp() override { ResetTabletState(); }
  void TearDown() override { ResetTabletState(); }
  plat::ScopedAppSettings settings_;
};

// The cases pick brushes whose spacing, fall-off, rim, clipping and skipped dabs each matter.
TEST_F(BrushTest, StrokesAgreeWithTheFormulasInNumpy) {
  LUMI_REQUIRE_PYTHON("numpy");
  const std::vector<Stroke> cases = {
      {{15, 50, 100, 0}, 5, 20, 35, 20, false, 0, false, 255},      // spacing 3 over 30 steps
      {{15, 50, 100, 0}, 35, 20, 35, 40, true, 31, false, 255},     // the next segment goes on
      {{8, 0, 100, 0}, 20, 20, 20, 20, false, 0, false, 255},       // one dab, linear from the centre
      {{8, 0, 100, 0}, 20, 20, 20, 20, true, 0, false, 255},        // skipped: nothing
      {{9, 100, 100, 0}, 10, 30, 30, 10, false, 0, false, 200},     // full hardness, rim included
      {{20, 30, 0, 30}, 4, 4, 44, 30, false, 0, false, 255},        // roundness 0: a hairline tip
      {{25, 70, 40, 75}, -3, 10, 52, 45, false, 2, false, 180},     // clipped at the edges, rotated
      {{12, 50, 60, 0}, 7.5, 8.25, 40.75, 33.5, false, 0, true, 255}, // bi-level, fractional points
      {{0, 50, 100, 0}, 10, 10, 30, 12, false, 0, false, 255},      // size 0 paints as size 1
      {{3, 50, 100, 0}, 0, 0, 47, 47, false, 5, false, 1},          // faint: 0 values skipped
  };
  constexpr int32_t W = 48, H = 48;
  std::ostringstream input;
  std::vector<std::unique_ptr<CAlphaChannel>> ours;
  std::vector<int32_t> counters;
  std::vector<Rect> rects;
  // All cases go into one input, so Python starts once. The results are kept in three lists in the
  // order of the cases, to be matched with the lines of the output.
  for (const Stroke& s : cases) {
    auto start = Painted(W, H);
    // The order of the words has to match the script's f[0] to f[14]. The coverage must be written
    // out before the stroke, which paints into the same image. The booleans come out as 0 and 1,
    // which the script reads as integers.
    input << s.brush.size << ' ' << s.brush.hardness << ' ' << s.brush.roundness << ' ' << s.brush.angle << ' '
          << s.x0 << ' ' << s.y0 << ' ' << s.x1 << ' ' << s.y1 << ' ' << s.skip << ' ' << s.counter << ' ' << s.hard
          << ' ' << s.intensity << ' ' << W << ' ' << H << ' ' << Hex(*start) << '\n';
    CDrawBrush brush(s.brush);
    // The counter is passed by reference and comes back advanced. The first case makes 30 steps,
    // so 31 positions, and ends at 31, the value with which the second case goes on.
    int32_t counter = s.counter;
    rects.push_back(brush.PaintStroke({s.x0, s.y0}, {s.x1, s.y1}, *start, s.intensity, s.skip, counter, s.hard));
    counters.push_back(counter);
    ours.push_back(std::move(start));
  }
  const auto out = lumitest::RunPython(kStrokeOracle, {}, input.str());
  ASSERT_TRUE(out);
  std::istringstream lines(*out);
  for (size_t i = 0; i < cases.size(); ++i) {
    int32_t counter = 0;
    Rect r;
    std::string hex;
    // One line for each case: counter, rectangle, coverage. A stroke that changes nothing gives
    // the rectangle 0 0 0 0, as the skipped single dab does.
    ASSERT_TRUE(lines >> counter >> r.left >> r.top >> r.right >> r.bottom >> hex) << i;
    EXPECT_EQ(counters[i], counter) << "case " << i;
    EXPECT_EQ(rects[i], r) << "case " << i;
    EXPECT_EQ(Hex(*ours[i]), hex) << "case " << i;
  }
}

TEST_F(BrushTest, DabSpacingCarriesAcrossSegments) {
  // Size 16, round: r = q = 8, spacing round(3.2) = 3.
  CDrawBrush brush(BRUSHPARAMS{16, 100, 100, 0});
  CAlphaChannel coverage(Rect{0, 0, 200, 40});
  int32_t counter = 0;
  // Painted without fall-off, so each pixel a dab reaches is 255 and the edge of the dab can be
  // read exactly.
  brush.PaintStroke({20, 20}, {30, 20}, coverage, 255, false, counter, true);
  EXPECT_EQ(counter, 11) << "ten steps are eleven positions";
  // Dabs at 0, 3, 6, 9: the rightmost reaches x = 29 + 8.
  EXPECT_EQ(coverage.RowAddress(20)[37], 255);
  EXPECT_EQ(coverage.RowAddress(20)[38], 0);
  // On a clean map: counter 11 starts at x = 31 and is no multiple of 3, so the first dab of
  // the next segment is 12, at x = 32, reaching back to x = 24.
  CAlphaChannel next(Rect{0, 0, 200, 40});
  // The point (30, 20) was already counted as the last position of the first segment. Skipping it
  // here keeps the joint from being counted twice, which would shift the spacing of the dabs after
  // it.
  const Rect r = brush.PaintStroke({30, 20}, {60, 20}, next, 255, true, counter, true);
  EXPECT_EQ(r.left, 24);
  EXPECT_EQ(next.RowAddress(20)[23], 0);
}

TEST_F(BrushTest, CoverageNeverDecreasesAndFullPixelsStay) {
  // With hardness 0 the dab falls off from its centre, so weak paint meets pixels that already
  // hold more. Those are the ones a plain overwrite would lower.
  CDrawBrush brush(BRUSHPARAMS{12, 0, 100, 0});
  auto coverage = Painted(30, 30);
  const auto before = Hex(*coverage);
  int32_t counter = 0;
  brush.PaintStroke({15, 15}, {15, 15}, *coverage, 90, false, counter, false);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 30; ++x) {
      // Pixel (x, y) begins at character (y * 30 + x) * 2, two digits each: (1, 0) is read from
      // characters 2 and 3.
      const uint8_t was = static_cast<uint8_t>(std::stoi(before.substr(static_cast<size_t>(y * 30 + x) * 2, 2), nullptr, 16));
      EXPECT_GE(coverage->RowAddress(y)[x], was);
      if (was == 255) {
        EXPECT_EQ(coverage->RowAddress(y)[x], 255);
      }
    }
}

TEST_F(BrushTest, TabletPressureReachesTheBrushOnlyInProximity) {
  CDrawBrush brush(BRUSHPARAMS{10, 50, 100, 0});
  CAlphaChannel coverage(Rect{0, 0, 20, 20});
  int32_t counter = 0;
  // A pressure of 40 is on record, but the pen is not in proximity, so the stroke has to ignore
  // it.
  TabletState() = {1, 0, 40};
  brush.PaintStroke({10, 10}, {10, 10}, coverage, 255, false, counter, false);
  EXPECT_EQ(brush.pressure, 255);
  TabletState() = {1, 1, 40};
  // The same brush is used throughout, which shows that the pressure is taken anew for each stroke
  // and not once when the brush is made.
  brush.PaintStroke({10, 10}, {10, 10}, coverage, 255, false, counter, false);
  EXPECT_EQ(brush.pressure, 40);
  // The pen leaving the tablet: the mouse paints at full pressure, not at the pen's last.
  TabletState().inProximity = 0;
  brush.PaintStroke({10, 10}, {10, 10}, coverage, 255, false, counter, false);
  EXPECT_EQ(brush.pressure, 255);
}

TEST_F(BrushTest, TipMasksAgreeWithTheFormulasInNumpy) {
  LUMI_REQUIRE_PYTHON("numpy");
  // Each row is size, hardness, roundness, angle and highest value, in the order the script reads
  // them. Roundness 0 multiplies the distance across the axis by 100000 once it is over half a
  // pixel, so only a hairline is left. Size 1 and a negative angle are there as limits.
  const std::vector<std::array<double, 5>> cases = {
      {10, 50, 100, 0, 255}, {31, 0, 100, 0, 255}, {31, 100, 100, 0, 255}, {24, 70, 30, 45, 200},
      {40, 20, 0, 110, 255}, {1, 50, 100, 0, 255}, {7, 90, 60, -30, 128},
  };
  std::ostringstream input;
  for (const auto& c : cases) input << c[0] << ' ' << c[1] << ' ' << c[2] << ' ' << c[3] << ' ' << c[4] << '\n';
  const auto out = lumitest::RunPython(kTipOracle, {}, input.str());
  ASSERT_TRUE(out);
  std::istringstream lines(*out);
  for (const auto& c : cases) {
    int32_t w = 0, h = 0;
    std::string hex;
    // Width and height come before the pixels, and the lines follow the order of the cases.
    ASSERT_TRUE(lines >> w >> h >> hex);
    const auto tip = MakeBrushTipMask(c[0], c[1], c[2], c[3], static_cast<uint8_t>(c[4]));
    // The bounds are compared first because the digits alone do not tell the shape: 2 by 6 and 3
    // by 4 pixels both give 24 of them.
    EXPECT_EQ(tip->GetBounds(), (Rect{0, 0, w, h})) << c[0] << " " << c[1] << " " << c[2];
    EXPECT_EQ(Hex(*tip), hex) << c[0] << " " << c[1] << " " << c[2];
  }
}

// At full hardness the rim (e = 1) would be 0 / 0 by the fall-off: it is painted in full.
TEST_F(BrushTest, FullHardnessPaintsTheRimInFull) {
  // Size 8 has a radius of 4, so the four points checked around (10, 10) lie exactly on the rim,
  // and x = 15 is the first pixel outside it.
  CDrawBrush brush(BRUSHPARAMS{8, 100, 100, 0});
  CAlphaChannel coverage(Rect{0, 0, 20, 20});
  int32_t counter = 0;
  brush.PaintStroke({10, 10}, {10, 10}, coverage, 255, false, counter, false);
  for (const plat::Point p : {plat::Point{14, 10}, plat::Point{6, 10}, plat::Point{10, 14}, plat::Point{10, 6}})
    EXPECT_EQ(coverage.RowAddress(p.y)[p.x], 255) << p.x << "," << p.y;
  EXPECT_EQ(coverage.RowAddress(10)[15], 0);
}

TEST_F(BrushTest, ASizeOfZeroPaintsAsOnePixel) {
  // Size and roundness are both 0 here. In the script's formulas the size is raised to 1, the half
  // height becomes 1, and the spacing of round(0.2) = 0 is raised to 1; without those limits the
  // tip would divide by zero.
  CDrawBrush brush(BRUSHPARAMS{0, 50, 0, 0});
  CAlphaChannel coverage(Rect{0, 0, 10, 10});
  int32_t counter = 0;
  const Rect r = brush.PaintStroke({5, 5}, {5, 5}, coverage, 255, false, counter, false);
  EXPECT_FALSE(r.IsEmpty());
  const auto tip = MakeBrushTipMask(0, 50, 100, 0, 255);
  EXPECT_FALSE(tip->GetBounds().IsEmpty());
}

// ---- presets ----

TEST_F(BrushTest, PresetFileReadsInOrderAndSkipsRepeatsAndBrokenLines) {
  struct Case {
    const char* text;
    std::vector<BRUSHPARAMS> presets;
  };
  // The header is matched by its beginning: further words on the line do no harm, but one letter
  // short gives an empty list. The limits hold size, hardness and roundness, so -4 150 -1 becomes
  // 1 100 0, while the angle of 400 is left as it is.
  const std::vector<Case> cases = {
      {"%%PIXWRIGHT BRUSHES\n10 50 100 0\n10 50 100 0\n5 50 100 0\n", {{5, 50, 100, 0}, {10, 50, 100, 0}}},
      {"%%PIXWRIGHT BRUSHES v2 with words\n% a comment\n3 4 5 6\n", {{3, 4, 5, 6}}},
      {"%%PIXWRIGHT BRUSHE\n3 4 5 6\n", {}},
      {"", {}},
      // 0 0 0 0 is what the first line is compared with; the three-number line is skipped.
      {"%%PIXWRIGHT BRUSHES\n0 0 0 0\n1 2 3\n9 1 1 1 trailing\n", {{9, 1, 1, 1}}},
      // Out of the panel's ranges: held to them. Too large for 32 bits: skipped.
      {"%%PIXWRIGHT BRUSHES\r\n-4 150 -1 400\r\n99999999999 1 1 1\r\n", {{1, 100, 0, 400}}},
      // Roundness first, then size, hardness, angle.
      {"%%PIXWRIGHT BRUSHES\n5 50 100 0\n9 50 30 45\n5 20 100 0\n5 20 100 -10\n",
       {{9, 50, 30, 45}, {5, 20, 100, -10}, {5, 20, 100, 0}, {5, 50, 100, 0}}},
  };
  for (const Case& c : cases) {
    CBrushesInfoArray presets;
    presets.LoadText(c.text);
    std::vector<BRUSHPARAMS> got;
    for (int32_t i = 0; i < presets.Count(); ++i) got.push_back(presets.At(i));
    // Comparing the whole vectors checks the count and the sorting together, so a repeated preset
    // or one out of order fails.
    EXPECT_EQ(got, c.presets) << c.text;
  }
}

TEST_F(BrushTest, AddAndReplaceNeverLeaveTwoEqualPresets) {
  CBrushesInfoArray presets;
  // Add returns the place of the preset in the sorted list. The second call finds an equal one and
  // returns its place without adding; size 5 then sorts ahead of size 10 and takes place 0.
  EXPECT_EQ(presets.Add({10, 50, 100, 0}), 0);
  EXPECT_EQ(presets.Add({10, 50, 100, 0}), 0);
  EXPECT_EQ(presets.Add({5, 50, 100, 0}), 0);
  EXPECT_EQ(presets.Count(), 2);
  // Changing the size-5 preset into the size-10 one leaves that one only.
  EXPECT_EQ(presets.Replace(0, {10, 50, 100, 0}), 0);
  EXPECT_EQ(presets.Count(), 1);
  // The preset replaced here is the only one left, so its place stays 0.
  EXPECT_EQ(presets.Replace(0, {20, 50, 100, 0}), 0);
  EXPECT_EQ(presets.At(0), (BRUSHPARAMS{20, 50, 100, 0}));
  presets.Remove(0);
  // An index past the end is ignored.
  presets.Remove(5);
  EXPECT_EQ(presets.Count(), 0);
}

TEST_F(BrushTest, SavedFileReadsBackAndAFailedSaveKeepsTheOldFile) {
  lumitest::TempDir dir;
  const std::string path = (dir / "brushes.dat").string();
  CBrushesInfoArray presets;
  // Added in the reverse of their sorted order, so the text below also shows that the file is
  // written sorted: roundness 30 comes before 100.
  presets.Add({13, 50, 100, 0});
  presets.Add({9, 50, 30, 45});
  ASSERT_TRUE(presets.Save(path));
  const std::vector<uint8_t> bytes = lumitest::ReadFileBytes(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "%%PIXWRIGHT BRUSHES\n9 50 30 45\n13 50 100 0\n");
  CBrushesInfoArray again;
  again.Load(path);
  ASSERT_EQ(again.Count(), 2);
  EXPECT_EQ(again.At(1), (BRUSHPARAMS{13, 50, 100, 0}));

  // A write that fails before the rename leaves every preset of the old file.
  plat::SetAtomicStageHookForTest([](plat::AtomicStage) { throw plat::FileError(plat::FileCause::diskFull, 28, "x"); });
  CBrushesInfoArray other;
  other.Add({1, 1, 1, 1});
  // The failure is reported by the return value; the exception thrown in the hook does not leave
  // Save.
  EXPECT_FALSE(other.Save(path));
  // The hook has to be removed before the next save, which would otherwise fail because of it and
  // not because of the missing folder.
  plat::SetAtomicStageHookForTest({});
  again.Load(path);
  EXPECT_EQ(again.Count(), 2);
  EXPECT_FALSE(other.Save((dir / "missing" / "brushes.dat").string()));
  // A file that is not there gives an empty list.
  again.Load((dir / "none.dat").string());
  EXPECT_EQ(again.Count(), 0);
}

TEST_F(BrushTest, DrawingStateIsReadOnceAndHeldToTheRanges) {
  plat::ProfileStore store;
  // The program keeps a pointer to a profile that lives on this test's stack. The earlier one is
  // kept here and put back at the end, before the store goes away.
  plat::Profile* old = plat::SetAppProfile(&store);
  // Clears the mark of an earlier read, so that the read below counts as the first whatever ran
  // before.
  ResetDrawingStateRead();
  ResetCurrentBrush();
  // Three values lie outside their ranges: 0 becomes 1, 300 becomes 100 and -5 becomes 0. The
  // angle of 33 is taken as it is.
  store.WriteInt("DrawingState", "BrushSize", 0);
  store.WriteInt("DrawingState", "BrushHardness", 300);
  store.WriteInt("DrawingState", "BrushHFactor", -5);
  store.WriteInt("DrawingState", "BrushRotateDegree", 33);
  EXPECT_TRUE(ReadDrawingState());
  EXPECT_EQ(CurrentBrush().Params(), (BRUSHPARAMS{1, 100, 0, 33}));
  // A size that differs from the stored one tells a second read apart: it would put the 1 back,
  // and the value written below would not be 77.
  CurrentBrush().size = 77;
  EXPECT_FALSE(ReadDrawingState()) << "only the first view reads";
  WriteDrawingState();
  EXPECT_EQ(store.GetInt("DrawingState", "BrushSize"), 77);
  // The mark and the brush are program-wide too, so they are cleared for the tests that follow.
  ResetDrawingStateRead();
  ResetCurrentBrush();
  plat::SetAppProfile(old);
}
