#include "pixmap/core/multi_row_buffer.h"
#include "pixmap/ops/pix_map_kernels.h"

#include "pixmap/core/pix_map.h"
#include "../core/pixmap_test_util.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using pixtest::Hex;
using pixtest::RawValues;

std::unique_ptr<CPixMap> Uniform(int32_t w, int32_t h, uint32_t colour) {
  auto pm = std::make_unique<CPixMap>(plat::Rect{0, 0, w, h}, 32);
  for (int32_t y = 0; y < h; ++y) pm->FillRowSpan(0, w - 1, y, colour);
  return pm;
}

std::unique_ptr<CPixMap> RandomOpaque(int32_t w, int32_t h, uint32_t seed) {
  auto pm = std::make_unique<CPixMap>(plat::Rect{-2, 3, w - 2, h + 3}, 32);
  std::mt19937 rng(seed);
  for (int32_t y = 3; y < h + 3; ++y)
    for (int32_t x = -2; x < w - 2; ++x) pm->SetPixel(x, y, 0xff000000u | (rng() & 0xffffff));
  return pm;
}

std::vector<int32_t> Numbers(const std::string& line) {
  std::vector<int32_t> v;
  std::istringstream in(line);
  for (int32_t n; in >> n;) v.push_back(n);
  return v;
}

TEST(MultiRowTest, EdgeCases) {
  const std::vector<int16_t> ones(9, 1), edges{-5, -5, -5, -5, 40, -5, -5, -5, -5};
  struct Case {
    const char* what;
    uint32_t colour;
    const std::vector<int16_t>* kernel;
    int32_t y;      // window's first row; -1 puts the top row outside
    int32_t first;  // first output checked (0 is centred on column 0, at the image's edge)
    uint32_t want;
  };
  const Case cases[] = {
      {"ones on a uniform colour", 0xff336699u, &ones, 0, 0, 0xff336699u},
      {"weights adding to 0 are not divided", 0xff336699u, &edges, 0, 1, 0u},
      {"outside positions take no part", 0xff336699u, &ones, -1, 0, 0xff336699u},
      {"outside positions take no part in a difference either", 0xff336699u, &edges, 0, 0, 0xff336699u},
      {"a transparent window gives 0", 0x00336699u, &ones, 0, 0, 0u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto pm = Uniform(12, 4, c.colour);
    CPixMapMultiRowSeparatedBuffer window(*pm, -1, c.y, 9, 3);
    SColorRGBA out[6];
    window.ConvolveRow(out, c.kernel->data(), 0);
    for (int32_t i = c.first; i < (c.first == 0 && c.kernel == &edges ? 1 : 6); ++i)
      EXPECT_EQ(out[i].Word(), c.want) << i;
  }
  // A window wholly outside the image.
  auto pm = Uniform(4, 4, 0xff112233u);
  CPixMapMultiRowSeparatedBuffer far(*pm, 20, 20, 5, 3);
  SColorRGBA out[2];
  far.ConvolveRow(out, ones.data(), 0);
  EXPECT_EQ(out[0].Word(), 0u);
  // The other two windows: colour words and index bytes, advancing one row at a time.
  CPixMap levels(plat::Rect{0, 0, 3, 4}, 8);
  levels.directValues = 1;
  for (int32_t y = 0; y < 4; ++y) levels.FillRowSpan(0, 2, y, static_cast<uint32_t>(10 * y + 10));
  CPixMapMultiRowDirect8Buffer bytes(levels, -1, -1, 5, 3);
  EXPECT_EQ(bytes.Row(0)[1], 0);
  bytes.Advance();
  EXPECT_EQ(bytes.Row(2)[1], 30);
  uint8_t level[2];
  bytes.ConvolveRow(level, ones.data(), 0);
  EXPECT_EQ(level[0], 20);  // (2 x 10 + 2 x 20 + 2 x 30) over the 6 positions inside
  CPixMapMultiRowBuffer colours(*pm, 0, 2, 4, 3);
  EXPECT_EQ(colours.Row(1)[3].Word(), 0xff112233u);
  EXPECT_EQ(colours.Row(2)[0].Word(), kColorEmpty);
  colours.Advance();
  EXPECT_EQ(colours.Y(), 3);
}

TEST(KernelTest, EdgeCases) {
  // Sharpen 100 adds up to 3, Soften 7 to 25 + 24: a flat area keeps its colour. Find Edges
  // adds up to 0: nothing divides, and inside the image every channel becomes 0 (at the edge
  // the weights inside do not cancel).
  auto flat = Uniform(7, 6, 0xff5080a0u);
  flat->Sharpen(100);
  EXPECT_EQ(RawValues(*flat), RawValues(*Uniform(7, 6, 0xff5080a0u)));
  flat->Soften(7);
  EXPECT_EQ(RawValues(*flat), RawValues(*Uniform(7, 6, 0xff5080a0u)));
  flat->FindEdges();
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 7; ++x)
      EXPECT_EQ(flat->GetPixel(x, y), x == 0 || y == 0 || x == 6 || y == 5 ? 0xff5080a0u : 0u)
          << x << "," << y;
  // Every command leaves an empty image alone.
  CPixMap empty(plat::Rect{0, 0, 5, 5}, 32);
  for (auto command : {+[](CPixMap& p) { p.Sharpen(0); }, +[](CPixMap& p) { p.Soften(0); },
                       +[](CPixMap& p) { p.FindEdges(); }, +[](CPixMap& p) { p.GaussianBlur(1.5); }}) {
    command(empty);
    EXPECT_EQ(RawValues(empty), RawValues(CPixMap(plat::Rect{0, 0, 5, 5}, 32)));
  }
  const int16_t k[1] = {1};
  EXPECT_EQ(empty.ApplyKernel(empty, k, 0, 1), 0);

  // Gaussian 1.5: size 5, centre 256, direct neighbours 164; seen through a dot of 1 on 0
  // where nothing divides (the alpha plane: 255 x weight / weight sum).
  EXPECT_EQ(GaussianKernelSize2D(1.5, 1.5), 5);
  CPixMap dot(plat::Rect{0, 0, 9, 9}, 8);
  dot.directValues = 1;
  dot.SetPixel(4, 4, 1);
  CPixMap spread(plat::Rect{0, 0, 9, 9}, 8);
  spread.directValues = 1;
  std::vector<double> gauss(25);
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 5; ++i) gauss[j * 5 + i] = std::exp(-((j - 2) * (j - 2) + (i - 2) * (i - 2)) / 2.25);
  std::vector<int16_t> weights(25);
  for (int i = 0; i < 25; ++i) weights[i] = static_cast<int16_t>(std::ceil(256 * gauss[i] - 0.5));
  EXPECT_EQ(weights[12], 256);
  EXPECT_EQ(weights[11], 164);
  EXPECT_EQ(weights[7], 164);
  // Offset -(sum - 1) leaves a divisor of 1, so the index sums show the weights.
  int32_t sum = 0;
  for (int16_t w : weights) sum += w;
  dot.ConvolveGrey8(spread, weights.data(), -(sum - 1), 5);
  EXPECT_EQ(spread.GetPixel(4, 4), 255u);  // 256 clamped to the ink value
  EXPECT_EQ(spread.GetPixel(3, 4), 164u);
  EXPECT_EQ(spread.GetPixel(4, 5), 164u);
  EXPECT_EQ(spread.GetPixel(2, 4), 43u);  // ceil(256 e^(-4/2.25) - 0.5)
}

TEST(KernelTest, KernelSizes) {
  struct Size {
    double radius, sigma;
    int32_t twoD, oneD;
  };
  for (const Size& s :
       {Size{1.5, 9, 5, 5}, Size{0.2, 0, 3, 3}, Size{0, 0, 1, 1}, Size{-1, 0, 1, 1}, Size{0, 0.5, 3, 3},
        Size{0, 1, 5, 7}, Size{0, 2, 7, 11}, Size{0, 3, 9, 15}, Size{0, -2, 7, 11}}) {
    EXPECT_EQ(GaussianKernelSize2D(s.radius, s.sigma), s.twoD) << s.radius << " " << s.sigma;
    EXPECT_EQ(GaussianKernelSize1D(s.radius, s.sigma), s.oneD) << s.radius << " " << s.sigma;
  }
}

// The kernel commands on opaque images equal a correlation with the same weights (scipy),
// each sum divided by the sum of the weights of the positions inside the image, divisions
// truncating toward zero, borders included.
TEST(KernelTest, CommandsAgreeWithScipyCorrelate) {
  LUMI_REQUIRE_PYTHON("scipy", "numpy");
  struct Command {
    const char* name;
    void (*run)(CPixMap&);
  };
  const Command commands[] = {
      {"sharpen 0", [](CPixMap& p) { p.Sharpen(0); }},
      {"sharpen 100", [](CPixMap& p) { p.Sharpen(100); }},
      {"soften 0", [](CPixMap& p) { p.Soften(0); }},
      {"soften 7", [](CPixMap& p) { p.Soften(7); }},
      {"soften 50", [](CPixMap& p) { p.Soften(50); }},
      {"edges", [](CPixMap& p) { p.FindEdges(); }},
      {"gauss 1.5", [](CPixMap& p) { p.GaussianBlur(1.5); }},
      {"gauss 2.2", [](CPixMap& p) { p.GaussianBlur(2.2); }},
      {"negative",
       [](CPixMap& p) {
         // Weights of -1: negative divisors divide (a box mean).
         const int16_t k[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
         p.ApplyKernel(p, k, 0, 3);
       }},
      {"custom",
       [](CPixMap& p) {
         // Asymmetric: a convolution (flipped kernel) would differ.
         const int16_t k[9] = {9, 0, 0, 0, 1, 0, 0, 0, -3};
         p.ApplyKernel(p, k, 2, 3);
       }},
  };
  std::ostringstream input;
  std::vector<std::unique_ptr<CPixMap>> results;
  std::unique_ptr<CPixMap> source = RandomOpaque(23, 17, 5);
  std::vector<uint8_t> channels;
  for (int32_t y = 3; y < 20; ++y)
    for (int32_t x = -2; x < 21; ++x) {
      const SColorRGBA c = SColorRGBA::FromWord(source->GetPixel(x, y));
      channels.insert(channels.end(), {c.red, c.green, c.blue});
    }
  input << Hex(channels) << '\n';
  for (const Command& c : commands) {
    auto pm = std::make_unique<CPixMap>(*source, true);
    c.run(*pm);
    results.push_back(std::move(pm));
    input << c.name << '\n';
  }
  const char* oracle = R"(
import sys, math, numpy as np
from scipy.ndimage import correlate
w, h = 23, 17
rgb = np.frombuffer(bytes.fromhex(sys.stdin.readline().strip()), dtype=np.uint8).reshape(h, w, 3).astype(np.int64)
def kernel(name):
    if name.startswith('sharpen'):
        a = int(name.split()[1]); c = 115 - a; e = -int(c / 10) - 1
        return np.array([[-1, e, -1], [e, c, e], [-1, e, -1]]), 0
    if name.startswith('soften'):
        k = np.ones((5, 5), dtype=np.int64); k[2, 2] = 26 - int(name.split()[1]) // 4; return k, 0
    if name == 'edges':
        k = -5 * np.ones((3, 3), dtype=np.int64); k[1, 1] = 40; return k, 0
    if name == 'negative':
        return -np.ones((3, 3), dtype=np.int64), 0
    if name == 'custom':
        return np.array([[9, 0, 0], [0, 1, 0], [0, 0, -3]]), 2
    s = float(name.split()[1]); n = 2 * math.ceil(s) + 1; r = np.arange(n) - n // 2
    g = np.exp(-(r[:, None] ** 2 + r[None, :] ** 2) / (s * s))
    return np.ceil(256 * g - 0.5).astype(np.int64), 0
def divide(num, den):
    q = np.sign(num) * np.sign(den) * (np.abs(num) // np.where(den == 0, 1, np.abs(den)))
    return np.where((den == 0) | (den == 1), num, q)
for line in sys.stdin:
    k, offset = kernel(line.strip())
    inside = correlate(np.ones((h, w), dtype=np.int64), k, mode='constant', cval=0)
    out = []
    for c in range(3):
        out.append(np.clip(divide(correlate(rgb[:, :, c], k, mode='constant', cval=0), inside + offset), 0, 255))
    alpha = np.clip(divide(255 * inside, inside), 0, 255)
    print(' '.join(str(int(v)) for v in np.stack([alpha] + out, axis=-1).reshape(-1)))
)";
  const auto text = lumitest::RunPython(oracle, {}, input.str());
  ASSERT_TRUE(text.has_value());
  std::istringstream lines(*text);
  for (size_t k = 0; k < std::size(commands); ++k) {
    SCOPED_TRACE(commands[k].name);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    const std::vector<int32_t> want = Numbers(line);
    ASSERT_EQ(want.size(), 23u * 17 * 4);
    int32_t differ = 0;
    for (int32_t y = 0; y < 17; ++y)
      for (int32_t x = 0; x < 23; ++x) {
        const SColorRGBA got = SColorRGBA::FromWord(results[k]->GetPixel(x - 2, y + 3));
        const int32_t* w = &want[static_cast<size_t>(y * 23 + x) * 4];
        differ += got.alpha != w[0] || got.red != w[1] || got.green != w[2] || got.blue != w[3];
      }
    EXPECT_EQ(differ, 0);
  }
}

TEST(KernelTest, GreyConvolutionAgreesWithScipy) {
  LUMI_REQUIRE_PYTHON("scipy", "numpy");
  CPixMap levels(plat::Rect{0, 0, 19, 13}, 8);
  levels.directValues = 1;
  std::mt19937 rng(8);
  std::vector<uint8_t> bytes;
  for (int32_t y = 0; y < 13; ++y)
    for (int32_t x = 0; x < 19; ++x) {
      const auto v = static_cast<uint8_t>(rng() % 4 == 0 ? rng() % 256 : 0);
      levels.SetPixel(x, y, v);
      bytes.push_back(v);
    }
  const int16_t k[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
  CPixMap out(plat::Rect{0, 0, 19, 13}, 8);
  out.directValues = 1;
  ASSERT_EQ(levels.ConvolveGrey8(out, k, 0, 3), 1);
  const char* oracle = R"(
import sys, numpy as np
from scipy.ndimage import correlate
v = np.frombuffer(bytes.fromhex(sys.stdin.read().strip()), dtype=np.uint8).reshape(13, 19).astype(np.int64)
k = np.array([[1, 2, 1], [2, 4, 2], [1, 2, 1]])
den = correlate(np.ones_like(v), k, mode='constant')
print(' '.join(str(int(x)) for x in np.clip(correlate(v, k, mode='constant') // den, 0, 255).reshape(-1)))
)";
  const auto text = lumitest::RunPython(oracle, {}, Hex(bytes));
  ASSERT_TRUE(text.has_value());
  const std::vector<int32_t> want = Numbers(*text);
  ASSERT_EQ(want.size(), 19u * 13);
  // The image's content grown by two: beyond, nothing is written.
  plat::Rect content;
  levels.GetContentBounds(content, true);
  content.Inflate(2, 2);
  for (int32_t y = 0; y < 13; ++y)
    for (int32_t x = 0; x < 19; ++x)
      EXPECT_EQ(out.GetPixel(x, y), content.Contains({x, y}) ? static_cast<uint32_t>(want[y * 19 + x]) : 0u)
          << x << "," << y;
}

TEST(KernelTest, LevelPropagationFlattensSpeckles) {
  // A bright speckle on a flat plane is lowered, a dark one raised; far from the planes'
  // zero border the flat stays as it was.
  CPixMap pm(plat::Rect{0, 0, 40, 40}, 32);
  for (int32_t y = 0; y < 40; ++y) pm.FillRowSpan(0, 39, y, 0xff808080u);
  pm.SetPixel(16, 18, 0xff848080u);
  pm.SetPixel(22, 20, 0xff7e8080u);
  pm.SpeckleFilter();
  EXPECT_LT(SColorRGBA::FromWord(pm.GetPixel(16, 18)).red, 0x84);
  EXPECT_GT(SColorRGBA::FromWord(pm.GetPixel(22, 20)).red, 0x7e);
  // Opaque stays opaque: level arithmetic does not wrap 255 + 1 round to 0.
  EXPECT_EQ(pm.GetPixel(20, 28), 0xff808080u);
  EXPECT_EQ(pm.GetPixel(16, 18) >> 24, 255u);
  // One raising step along x on a bordered plane of 3 x 1.
  uint8_t level[5 * 3] = {0, 0, 0, 0, 0, 0, 4, 9, 9, 0, 0, 0, 0, 0, 0};
  uint8_t scratch[15] = {};
  LevelPropagationStep(1, 0, true, 3, 1, level, scratch);
  EXPECT_EQ(level[6], 5);
  EXPECT_EQ(level[7], 9);
}

// ---- noise filters

std::unique_ptr<CPixMap> Page(std::initializer_list<const char*> rows, int depth = 32) {
  const auto w = static_cast<int32_t>(std::strlen(*rows.begin()));
  auto pm = std::make_unique<CPixMap>(plat::Rect{0, 0, w, static_cast<int32_t>(rows.size())}, depth);
  int32_t y = 0;
  for (const char* r : rows) {
    for (int32_t x = 0; x < w; ++x)
      pm->SetPixel(x, y, r[x] == '#' ? 0xff000000u : (r[x] == 'o' ? 0xff808080u : 0xffffffffu));
    ++y;
  }
  return pm;
}

// '#' for dark pixels, '.' for light ones (white of either kind).
std::string Dark(const CPixMap& pm) {
  std::string s;
  for (int32_t y = 0; y < pm.Height(); ++y) {
    for (int32_t x = 0; x < pm.Width(); ++x) s += ColorDarkness(pm.GetPixelColor(x, y)) >= 128 ? '#' : '.';
    s += '\n';
  }
  return s;
}

std::string Show(const CPixMap& pm) {
  std::string s;
  for (int32_t y = 0; y < pm.Height(); ++y) {
    for (int32_t x = 0; x < pm.Width(); ++x) {
      const uint32_t v = pm.GetPixel(x, y);
      s += v == 0xff000000u ? '#' : v == 0xffffffffu ? '.' : v == 0x00ffffffu ? ' ' : '?';
    }
    s += '\n';
  }
  return s;
}

TEST(NoiseTest, EdgeCases) {
  // Smart blur: 4 pixels across is too small; level 1 admits only the centre's own colour.
  auto narrow = Page({"#.#.#.#.#.", ".#.#.#.#.#", "#.#.#.#.#.", ".#.#.#.#.#"});
  const std::string before = Show(*narrow);
  narrow->SmartBlur(100);
  EXPECT_EQ(Show(*narrow), before);
  auto flats = Page({"###...", "###...", "ooo...", "ooo###", "...###"});
  const std::string flatsBefore = Show(*flats);
  flats->SmartBlur(1);
  EXPECT_EQ(RawValues(*flats), RawValues(*Page({"###...", "###...", "ooo...", "ooo###", "...###"})));
  flats->SmartBlur(0);
  EXPECT_EQ(Show(*flats), flatsBefore);

  // De-noise: eight differing neighbours are more than a limit of 7.
  for (int32_t limit : {8, 7}) {
    auto dot = Page({".....", "..#..", "....."});
    dot->SmartDeNoise(200, limit);
    EXPECT_EQ(Show(*dot), limit == 8 ? ".....\n.....\n.....\n" : ".....\n..#..\n.....\n") << limit;
  }
  auto single = Page({"#"});
  single->SmartDeNoise(100, 8);
  EXPECT_EQ(Show(*single), "#\n");

  // Median 3: a dot goes, a line two wide stays but for its ends (white of either kind is
  // darkness 0, in no set order among itself); the outside counts as empty white.
  auto dot = Page({".....", "..#..", "....."});
  dot->MedianFilter(3);
  EXPECT_EQ(Dark(*dot), ".....\n.....\n.....\n");
  auto line = Page({"......", "......", "######", "######", "......", "......"});
  line->MedianFilter(3);
  EXPECT_EQ(Dark(*line), "......\n......\n.####.\n.####.\n......\n......\n");
  auto black = Page({"####", "####", "####", "####"});
  black->MedianFilter(3);
  EXPECT_EQ(Show(*black), " ## \n####\n####\n ## \n");
  black->MedianFilter(0);
  EXPECT_EQ(Show(*black), " ## \n####\n####\n ## \n");
}

// The blur's weights and rounding, seen around one lighter pixel on a flat grey: similar, it
// spreads by its weight in each window (5 x 5 of total 444, centre 80); different, it stays.
TEST(NoiseTest, SmartBlurWeighsTheSimilarNeighbours) {
  for (const int32_t level : {50, 5}) {
    CPixMap pm(plat::Rect{0, 0, 9, 9}, 32);
    for (int32_t y = 0; y < 9; ++y) pm.FillRowSpan(0, 8, y, 0xff646464u);
    pm.SetPixel(4, 4, 0xff6e6e6eu);
    pm.SmartBlur(level);
    struct At {
      int32_t x, y, grey;
    };
    // (80 x 110 + 364 x 100) / 444 rounds as ceil((s + 221) / 444 - 0.5): 102; weight 40: 101;
    // 10 and 5: 101 still; out of reach: 100.
    const At similar[] = {{4, 4, 102}, {5, 4, 101}, {4, 6, 101}, {6, 6, 101}, {7, 4, 100}, {0, 0, 100}};
    const At different[] = {{4, 4, 110}, {5, 4, 100}, {6, 6, 100}};
    for (const At& a : level == 50 ? std::vector<At>(std::begin(similar), std::end(similar))
                                   : std::vector<At>(std::begin(different), std::end(different)))
      EXPECT_EQ(pm.GetPixel(a.x, a.y), 0xff000000u | static_cast<uint32_t>(a.grey) * 0x010101u)
          << level << ": " << a.x << "," << a.y;
  }
}

// Grey medians of every size against scipy's median filter with white outside, on 8-bit grey
// images (darkness is the index) and on 32-bit greys.
TEST(NoiseTest, GreyMediansAgreeWithScipy) {
  LUMI_REQUIRE_PYTHON("scipy", "numpy");
  constexpr int32_t w = 37, h = 29;
  std::mt19937 rng(21);
  std::vector<uint8_t> greys;
  for (int32_t i = 0; i < w * h; ++i)
    greys.push_back(static_cast<uint8_t>(rng() % 3 == 0 ? rng() % 256 : 230));
  const std::vector<int16_t> sizes{1, 2, 3, 4, 5, 7};
  std::ostringstream input;
  input << Hex(greys) << '\n';
  for (int16_t s : sizes) input << s << '\n';
  const char* oracle = R"(
import sys, numpy as np
from scipy.ndimage import median_filter
g = np.frombuffer(bytes.fromhex(sys.stdin.readline().strip()), dtype=np.uint8).reshape(29, 37)
for line in sys.stdin:
    print(' '.join(str(int(v)) for v in median_filter(g, size=int(line), mode='constant', cval=255).reshape(-1)))
)";
  const auto text = lumitest::RunPython(oracle, {}, input.str());
  ASSERT_TRUE(text.has_value());
  std::istringstream lines(*text);
  for (int16_t s : sizes) {
    SCOPED_TRACE(s);
    std::string l;
    ASSERT_TRUE(std::getline(lines, l));
    const std::vector<int32_t> want = Numbers(l);
    ASSERT_EQ(want.size(), greys.size());
    CPixMap eight(plat::Rect{0, 0, w, h}, 8, GetSharedInvertedGrayPalette());
    CPixMap deep(plat::Rect{0, 0, w, h}, 32);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t g = greys[static_cast<size_t>(y * w + x)];
        eight.SetPixel(x, y, 255u - g);
        deep.SetPixel(x, y, g == 255 ? kColorEmpty : 0xff000000u | g * 0x010101u);
      }
    eight.MedianFilter(s);
    deep.MedianFilter(s);
    int32_t differ = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const auto g = static_cast<uint32_t>(want[static_cast<size_t>(y * w + x)]);
        differ += eight.GetPixel(x, y) != 255 - g;
        differ += deep.GetPixel(x, y) != (g == 255 ? kColorEmpty : 0xff000000u | g * 0x010101u);
      }
    EXPECT_EQ(differ, 0);
  }
}

// 8-bit grey images take shortcuts through their index bytes; they must give what the colour
// rows give: the same filter on a 32-bit copy, each colour then put back through the palette
// (a grey palette takes empty white to its whitest entry, which here is not always index 0).
TEST(NoiseTest, EightBitShortcutsMatchTheColourRows) {
  // Greys as the scans open (index = darkness), greys in another order, and greys twice.
  PaletteRef scrambled = NewPalette(256), twice = NewPalette(256);
  for (int i = 0; i < 256; ++i) {
    const auto g = static_cast<uint8_t>((i * 167) % 256), d = static_cast<uint8_t>(255 - (i / 2) * 2);
    SetPaletteEntryRGB(scrambled.get(), i, g, g, g);
    SetPaletteEntryRGB(twice.get(), i, d, d, d);
  }
  struct Filter {
    const char* name;
    void (*run)(CPixMap&);
  };
  const Filter filters[] = {
      {"median 3", [](CPixMap& p) { p.MedianFilter(3); }},
      {"de-noise 700", [](CPixMap& p) { p.SmartDeNoise(700, 8); }},
      {"de-noise 200", [](CPixMap& p) { p.SmartDeNoise(200, 9); }},
      {"de-noise 40", [](CPixMap& p) { p.SmartDeNoise(40, 8); }},
      {"de-noise 3", [](CPixMap& p) { p.SmartDeNoise(3, 8); }},
  };
  std::mt19937 rng(9);
  int kind = 0;
  for (const PaletteRef& palette : {GetSharedInvertedGrayPalette(), scrambled, twice}) {
    SCOPED_TRACE(++kind);
    CPixMap eight(plat::Rect{3, -4, 61, 37}, 8, palette);
    for (int32_t y = -4; y < 37; ++y)
      for (int32_t x = 3; x < 61; ++x) {
        // Paper with grain, ink strokes, and lone specks of either extreme.
        uint32_t v = rng() % 24;
        if ((x / 5 + y / 7) % 4 == 0) v = 230 + rng() % 26;
        if (rng() % 40 == 0) v = rng() % 2 ? 255 : 0;
        eight.SetPixel(x, y, v);
      }
    for (const Filter& f : filters) {
      SCOPED_TRACE(f.name);
      CPixMap deep(eight.GetBounds(), 32), fast(eight, true);
      std::vector<SColorRGBA> row(static_cast<size_t>(eight.Width()));
      for (int32_t y = 0; y < eight.Height(); ++y) {
        eight.GetRowRGBA(0, y, eight.Width(), row.data());
        deep.PutRowRGBA(0, y, eight.Width(), row.data());
      }
      f.run(deep);
      f.run(fast);
      int32_t differ = 0;
      for (int32_t y = -4; y < 37; ++y)
        for (int32_t x = 3; x < 61; ++x)
          differ +=
              fast.GetPixel(x, y) != eight.ColorToPaletteIndex(SColorRGBA::FromWord(deep.GetPixel(x, y)));
      EXPECT_EQ(differ, 0);
    }
  }
}

TEST(NoiseTest, ChannelMedianAvoidsTheExtremes) {
  // Nine values per channel: red 0 x 5 and four larger ones (median = smallest: the next one
  // up); green 9 x 5 and four smaller (median = largest: the next one down); blue spread.
  CPixMap pm(plat::Rect{0, 0, 3, 3}, 32);
  const uint8_t red[9] = {0, 0, 0, 0, 0, 7, 8, 9, 10}, green[9] = {9, 9, 9, 9, 9, 1, 2, 3, 4},
                blue[9] = {5, 1, 9, 3, 7, 2, 8, 4, 6};
  for (int i = 0; i < 9; ++i) pm.SetPixel(i % 3, i / 3, SColorRGBA(255, red[i], green[i], blue[i]).Word());
  pm.ChannelMedian(1.0);
  // The window is pushed inside the image: every pixel sees all nine.
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(pm.GetPixel(x, y), SColorRGBA(255, 7, 4, 5).Word());
  // Too small for the window: unchanged.
  CPixMap small(plat::Rect{0, 0, 2, 5}, 32);
  small.SetPixel(0, 0, 0xff000000u);
  small.ChannelMedian(1.0);
  EXPECT_EQ(small.GetPixel(0, 0), 0xff000000u);
}

}  // namespace
