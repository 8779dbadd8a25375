// The image commands' passes against outside libraries where they compute the same thing:
// OpenCV's flips, turns, median and filter2D, skimage's 4-connected components, a numpy
// luminance threshold.
#include "pixmap/core/palette.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/ops/threshold.h"
#include "../core/pixmap_test_util.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using pixtest::Hex;
using pixtest::RawValues;

// The rows of a whole-byte image without their padding, values in the machine's order.
std::vector<uint8_t> Packed(const CPixMap& pm, int bytes) {
  // Takes the width from the pixmap as it is now, so after a quarter turn a 37 x 23 image is
  // packed in rows of 23. Rows are addressed from the top of the bounds, which need not be 0.
  const size_t row = static_cast<size_t>(pm.Width()) * bytes;
  std::vector<uint8_t> out(row * pm.Height());
  for (int32_t y = 0; y < pm.Height(); ++y)
    std::memcpy(out.data() + row * y, pm.RowAddress(pm.GetBounds().top + y), row);
  return out;
}

// Native values as a string of '1' (non-zero) and '0', as the oracles print them.
std::string Bits(const CPixMap& pm) {
  std::string s;
  for (const uint32_t v : RawValues(pm)) s += v ? '1' : '0';
  return s;
}

// Reading stops at the first thing that is not a number, so callers compare the count with what
// they expect before they index the result.
std::vector<int32_t> Numbers(const std::string& line) {
  std::vector<int32_t> v;
  std::istringstream in(line);
  for (int32_t n; in >> n;) v.push_back(n);
  return v;
}

// Grain, strokes of ink and specks of both extremes, as scans show them.
std::unique_ptr<CPixMap> GreyScan(int32_t w, int32_t h, uint32_t seed, uint32_t lowest) {
  // With the inverted palette index 0 is white paper and 255 black ink.
  auto pm = std::make_unique<CPixMap>(plat::Rect{0, 0, w, h}, 8, GetSharedInvertedGrayPalette());
  std::minstd_rand rng(seed);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = pm->RowAddress(y);
    for (int32_t x = 0; x < w; ++x) {
      // Later lines win over earlier ones: grain below 40, then strokes from 190 to 255, then
      // about one pixel in sixty forced to an extreme. Raising to lowest comes last, so a lowest
      // of 1 removes index 0 wherever it came from.
      uint32_t v = rng() % 3 == 0 ? rng() % 40 : 0;
      if ((x / 4 + y / 9) % 5 == 0) v = 190 + rng() % 66;
      if (rng() % 60 == 0) v = rng() % 2 ? 255 : 0;
      row[x] = static_cast<uint8_t>(std::max(v, lowest));
    }
  }
  return pm;
}

TEST(OutsideOraclesTest, FlipsAndTurnsEqualOpenCV) {
  LUMI_REQUIRE_PYTHON("cv2", "numpy");
  // The results go to files numbered by their place in ops, and the loop over k below must keep
  // the same order.
  const char* oracle = R"(
import sys, cv2, numpy as np
path, w, h, dtype = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
a = np.fromfile(path, dtype=dtype).reshape(h, w)
ops = [cv2.flip(a, 1), cv2.flip(a, 0), cv2.rotate(a, cv2.ROTATE_90_CLOCKWISE),
       cv2.rotate(a, cv2.ROTATE_90_COUNTERCLOCKWISE), cv2.rotate(a, cv2.ROTATE_180)]
for k, b in enumerate(ops):
    np.ascontiguousarray(b).tofile(path + '.' + str(k))
)";
  struct Case {
    int depth;
    int32_t w, h;
    const char* dtype;
  };
  // Odd sizes at every whole-byte depth, and a 600-dpi page.
  const Case cases[] = {{8, 37, 23, "uint8"}, {16, 19, 30, "uint16"}, {32, 21, 17, "int32"}, {8, 4960, 7016, "uint8"}};
  lumitest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.depth) + " " + std::to_string(c.w));
    auto src = c.depth == 8 ? GreyScan(c.w, c.h, 3, 0) : std::make_unique<CPixMap>(plat::Rect{0, 0, c.w, c.h}, c.depth);
    if (c.depth != 8) {
      std::mt19937 rng(5);
      for (int32_t y = 0; y < c.h; ++y)
        for (int32_t x = 0; x < c.w; ++x) src->SetPixel(x, y, c.depth == 16 ? rng() & 0xffff : rng());
    }
    const int bytes = c.depth / 8;
    const auto path = dir / "source";
    {
      const auto data = Packed(*src, bytes);
      // The stream is a temporary and closes at the end of this statement, so the file is complete
      // before Python opens it.
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                  static_cast<std::streamsize>(data.size()));
    }
    ASSERT_TRUE(lumitest::RunPython(oracle, {path.string(), std::to_string(c.w), std::to_string(c.h), c.dtype}));
    for (int k = 0; k < 5; ++k) {
      // Each operation starts from a fresh copy; otherwise the flips and turns would add up.
      CPixMap pm(*src, true);
      if (k == 0) pm.FlipHorizontal();
      if (k == 1) pm.FlipVertical();
      if (k == 2) pm.RotateRight();
      if (k == 3) pm.RotateLeft();
      if (k == 4) pm.Rotate180();
      EXPECT_TRUE(Packed(pm, bytes) == lumitest::ReadFileBytes(path.string() + "." + std::to_string(k))) << "operation " << k;
    }
  }
}

TEST(OutsideOraclesTest, MediansEqualOpenCVAwayFromTheBorder) {
  LUMI_REQUIRE_PYTHON("cv2", "numpy");
  constexpr int32_t w = 97, h = 83;
  const auto src = GreyScan(w, h, 7, 0);
  std::vector<uint8_t> greys;
  // OpenCV gets grey values, the inverse of the indices. With an odd window the median is a middle
  // sample, so inverting before or after gives the same result, and 255 - index can be compared
  // below.
  for (const uint32_t v : RawValues(*src)) greys.push_back(static_cast<uint8_t>(255 - v));
  const char* oracle = R"(
import sys, cv2, numpy as np
g = np.frombuffer(bytes.fromhex(sys.stdin.readline().strip()), dtype=np.uint8).reshape(83, 97)
for k in (3, 11):
    print(' '.join(str(int(v)) for v in cv2.medianBlur(g, k).reshape(-1)))
)";
  const auto text = lumitest::RunPython(oracle, {}, Hex(greys) + "\n");
  ASSERT_TRUE(text.has_value());
  std::istringstream lines(*text);
  // The windows come in the order of the oracle's loop, one line of output for each.
  for (const int16_t window : {3, 11}) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    const auto want = Numbers(line);
    ASSERT_EQ(want.size(), greys.size());
    CPixMap pm(*src, true);
    pm.MedianFilter(window);
    int32_t differ = 0;
    // Window 3 leaves out 1 pixel on each side and window 11 leaves out 5: nearer the rim the
    // window reaches outside the image, and the result would depend on how the border is filled.
    const int32_t margin = window / 2;
    for (int32_t y = margin; y < h - margin; ++y)
      for (int32_t x = margin; x < w - margin; ++x)
        differ += 255 - static_cast<int32_t>(pm.GetPixel(x, y)) != want[static_cast<size_t>(y * w + x)];
    EXPECT_EQ(differ, 0) << "window " << window;
  }
}

// Opaque images: every position takes part, and each channel is the integer sum divided by
// the weights' sum, truncated, as the library divides.
TEST(OutsideOraclesTest, IntegerKernelsEqualFilter2D) {
  LUMI_REQUIRE_PYTHON("cv2", "numpy");
  constexpr int32_t w = 45, h = 31;
  struct Kernel {
    const char* name;
    std::vector<int16_t> weights;
    // Null means that the weights are applied directly; otherwise the command runs, and the
    // weights are what it is expected to amount to.
    void (*command)(CPixMap&);
  };
  const auto sharpen = [](int32_t amount) {
    // Amount 0 gives centre 115 and edges -(115 / 10) - 1 = -12, so the weights add up to 115 - 48
    // - 4 = 63. Amount 40 gives 75 and -8, adding up to 39. The division is an integer one, so the
    // order of the operations matters.
    const auto c = static_cast<int16_t>(115 - amount), e = static_cast<int16_t>(-(c / 10) - 1);
    return std::vector<int16_t>{-1, e, -1, e, c, e, -1, e, -1};
  };
  // The sums are 16 and 13 for the custom kernels. The unbalanced one has no symmetry, so weights
  // applied mirrored or turned would show; filter2D does not flip its kernel.
  const std::vector<Kernel> kernels = {
      {"custom", {-1, -2, -1, -2, 28, -2, -1, -2, -1}, nullptr},
      {"custom unbalanced", {0, 3, 1, 2, 9, -4, 1, 1, 0}, nullptr},
      {"sharpen 0", sharpen(0), [](CPixMap& pm) { pm.Sharpen(0); }},
      {"sharpen 40", sharpen(40), [](CPixMap& pm) { pm.Sharpen(40); }},
  };
  auto colour = std::make_unique<CPixMap>(plat::Rect{0, 0, w, h}, 32);
  std::mt19937 rng(9);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) colour->SetPixel(x, y, 0xff000000u | (rng() & 0xffffff));
  const auto grey = GreyScan(w, h, 11, 1);  // no index 0: no transparent paper
  for (const CPixMap* src : {colour.get(), grey.get()}) {
    std::vector<uint8_t> rgb;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const SColorRGBA c = src->GetPixelColor(x, y);
        // Colours, not stored values, go to the oracle, so the palette image and the 32-bit one
        // are compared in the same way, as red, green, blue.
        rgb.insert(rgb.end(), {c.red, c.green, c.blue});
      }
    std::ostringstream input;
    input << Hex(rgb) << '\n';
    for (const Kernel& k : kernels) {
      for (const int16_t v : k.weights) input << v << ' ';
      input << '\n';
    }
    // Working in float64 keeps filter2D from rounding or clipping the sums before the division.
    // np.fix then drops the fraction, so a sum of 100 over 16 gives 6, and the clip to 0..255
    // comes last. A weight sum of 0 or 1 means no division.
    const char* oracle = R"(
import sys, cv2, numpy as np
img = np.frombuffer(bytes.fromhex(sys.stdin.readline().strip()), dtype=np.uint8).reshape(31, 45, 3).astype(np.float64)
for line in sys.stdin:
    k = np.array([int(t) for t in line.split()], dtype=np.float64).reshape(3, 3)
    s = cv2.filter2D(img, -1, k, borderType=cv2.BORDER_REPLICATE)
    d = k.sum()
    q = s if d in (0, 1) else np.fix(s / d)
    print(' '.join(str(int(v)) for v in np.clip(q, 0, 255).reshape(-1)))
)";
    const auto text = lumitest::RunPython(oracle, {}, input.str());
    ASSERT_TRUE(text.has_value());
    std::istringstream lines(*text);
    for (const Kernel& k : kernels) {
      SCOPED_TRACE(std::string(k.name) + (src == grey.get() ? " grey" : " colour"));
      std::string line;
      ASSERT_TRUE(std::getline(lines, line));
      const auto want = Numbers(line);
      ASSERT_EQ(want.size(), rgb.size());
      CPixMap pm(*src, true);
      // In the direct call the pixmap is also its own argument, so the pass must not take in
      // pixels it has already changed, or it would part from filter2D.
      if (k.command)
        k.command(pm);
      else
        pm.ApplyKernel(pm, k.weights.data(), 0, 3);
      int32_t differ = 0;
      // The outermost pixels are left out: there the oracle repeats the border, which is a choice
      // of its own.
      for (int32_t y = 1; y < h - 1; ++y)
        for (int32_t x = 1; x < w - 1; ++x) {
          const SColorRGBA c = pm.GetPixelColor(x, y);
          const size_t i = static_cast<size_t>(y * w + x) * 3;
          // Counts a pixel once, however many of its channels are off.
          differ += c.red != want[i] || c.green != want[i + 1] || c.blue != want[i + 2];
        }
      EXPECT_EQ(differ, 0);
    }
  }
}

TEST(OutsideOraclesTest, ReduceNoiseDropsTheSmallFourConnectedComponents) {
  LUMI_REQUIRE_PYTHON("skimage", "numpy");
  constexpr int32_t w = 211, h = 157;
  CPixMap page(plat::Rect{0, 0, w, h}, 1);
  std::mt19937 rng(4);
  std::vector<uint8_t> bits;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Strokes, and specks that touch only at corners.
      const bool ink = (x / 7 + y / 11) % 6 == 0 || rng() % 5 == 0 || ((x + y) % 2 == 0 && (x / 20) % 3 == 1);
      if (ink) page.SetPixel(x, y, 1);
      // Kept in step with the page, row by row, since the oracle reshapes this list to 157 rows of
      // 211.
      bits.push_back(ink ? 1 : 0);
    }
  // Connectivity 1 joins pixels across sides only, so two that touch at a corner are two
  // components of one pixel. Label 0 is the background, which must be dropped whatever its size. A
  // component of exactly the minimum stays: at 6, six pixels remain and five go.
  const char* oracle = R"(
import sys, numpy as np
from skimage.measure import label
a = np.frombuffer(bytes.fromhex(sys.stdin.readline().strip()), dtype=np.uint8).reshape(157, 211)
for line in sys.stdin:
    lab = label(a, connectivity=1)
    sizes = np.bincount(lab.reshape(-1))
    keep = (sizes >= int(line))
    keep[0] = False
    print(''.join(str(int(v)) for v in keep[lab].reshape(-1)))
)";
  // Minimum 1 must leave the page as it is, because no component is smaller; 2 removes just the
  // single pixels.
  const std::vector<int32_t> minimums{1, 2, 6, 40};
  std::ostringstream input;
  input << Hex(bits) << '\n';
  for (const int32_t m : minimums) input << m << '\n';
  const auto text = lumitest::RunPython(oracle, {}, input.str());
  ASSERT_TRUE(text.has_value());
  std::istringstream lines(*text);
  for (const int32_t m : minimums) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    ASSERT_EQ(line.size(), bits.size());
    CPixMap pm(page, true);
    // Each minimum works on its own copy of the page, so no run sees spots already removed by
    // another.
    pm.RemoveSmallSpots(SColorThreshold{}, m);
    EXPECT_EQ(Bits(pm), line) << "minimum " << m;
  }
}

TEST(OutsideOraclesTest, ThresholdEqualsALuminanceThreshold) {
  LUMI_REQUIRE_PYTHON("numpy");
  constexpr int32_t w = 64, h = 48;
  CPixMap colour(plat::Rect{0, 0, w, h}, 32);
  std::mt19937 rng(12);
  std::vector<uint8_t> rgb;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // The same value feeds both sides: the pixmap takes it whole with full alpha, the oracle as
      // three bytes, red from the top.
      const uint32_t v = rng() & 0xffffff;
      colour.SetPixel(x, y, 0xff000000u | v);
      rgb.insert(rgb.end(), {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
    }
  // The weights add up to 255, so white has luminance 255 and black 0. A pixel is set when its
  // darkness, 255 - luminance, reaches t. Level 50 gives ceil(127 - 0.5) + 1 = 128, so luminance
  // 127 is set and 128 is not.
  const char* oracle = R"(
import sys, math, numpy as np
a = np.frombuffer(bytes.fromhex(sys.stdin.readline().strip()), dtype=np.uint8).reshape(-1, 3).astype(np.int64)
lum = (77 * a[:, 0] + 150 * a[:, 1] + 28 * a[:, 2]) // 255
for line in sys.stdin:
    level = int(line)
    t = math.ceil(level * 254 * 0.01 - 0.5) + 1
    print(''.join('1' if 255 - l >= t else '0' for l in lum))
)";
  // The ends matter most: level 0 gives t = 1, so everything but luminance 255 is set, and level
  // 100 gives t = 255, so only luminance 0 is.
  const std::vector<int32_t> levels{0, 20, 50, 73, 100};
  std::ostringstream input;
  input << Hex(rgb) << '\n';
  for (const int32_t l : levels) input << l << '\n';
  const auto text = lumitest::RunPython(oracle, {}, input.str());
  ASSERT_TRUE(text.has_value());
  std::istringstream lines(*text);
  for (const int32_t level : levels) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    // The target has the bounds of the source, so its bits line up one for one with the characters
    // of the oracle's line.
    CPixMap mono(colour.GetBounds(), 1);
    SColorThreshold settings;
    settings.Threshold = level;
    colour.ConvertInto(mono, settings);
    EXPECT_EQ(Bits(mono), line) << "level " << level;
  }
}

}  // namespace
