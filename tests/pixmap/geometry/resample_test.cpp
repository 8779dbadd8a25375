// The resampling kernels, contributors and both scalers; an independent numpy model of the
// contributor formulas as the oracle of every kernel.
#include "pixmap/core/pix_map.h"
#include "pixmap/geometry/resample_kernels.h"
#include "pixmap/geometry/smart_scale.h"
#include "../core/pixmap_test_util.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using pixtest::Hex;

std::unique_ptr<CPixMap> Row(const std::vector<uint32_t>& words) {
  auto pm = std::make_unique<CPixMap>(plat::Rect{0, 0, static_cast<int32_t>(words.size()), 1}, 32);
  for (size_t i = 0; i < words.size(); ++i) pm->SetPixel(static_cast<int32_t>(i), 0, words[i]);
  return pm;
}

// A grey g as an opaque colour word.
constexpr uint32_t Grey(uint32_t g) { return 0xff000000u | g << 16 | g << 8 | g; }

std::vector<SColorRGBA> Scaled(int16_t kind, int16_t p, const CPixMap& src, int32_t w, int32_t h) {
  std::vector<SColorRGBA> out(static_cast<size_t>(w) * h);
  ResampleByKind(kind, p, src, 0, 0, src.Width(), src.Height(), out.data(), w, h, w);
  return out;
}

TEST(ResampleTest, KernelValues) {
  EXPECT_EQ(CHammingFilter(0).Filter(0), 1.0);
  EXPECT_NEAR(CBlackmanFilter(0).Filter(0.5), 0, 1e-15);  // 0.42 - 0.5 + 0.08
  EXPECT_NEAR(CBlackmanFilter(0).Filter(-0.5), 0, 1e-15);
  EXPECT_EQ(CBlackmanFilter(0).Filter(0.6), 0.0);
  EXPECT_EQ(CBoxFilter(0).Filter(0.5), 1.0);
  EXPECT_EQ(CBilinearFilter(0).Filter(1), 0.0);
  EXPECT_DOUBLE_EQ(CGaussianFilter(100).width, 6);
  EXPECT_DOUBLE_EQ(CBoxFilter(-100).width, 0);
  const int16_t kinds[] = {0, 1, 2, 3, 4, 5, 6};
  const int32_t radius[] = {0, 1, 1, 3, 1, 1, 0};
  for (size_t k = 0; k < std::size(kinds); ++k) EXPECT_EQ(KernelRadiusForKind(kinds[k], 0), radius[k]) << k;
  EXPECT_EQ(KernelRadiusForKind(3, 100), 6);
  EXPECT_EQ(KernelRadiusForKind(2, -100), 0);
}

TEST(ResampleTest, ContributorsOfShrinkingFourToOne) {
  const auto t = CalcContributionTable(CBoxFilter(0), 1, 4, 0.25);
  EXPECT_EQ(t->windowSize, 5);
  const SContributor& c = t->contributors[0];
  EXPECT_EQ(c.left, 0);
  EXPECT_EQ(c.right, 2);
  for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(c.weights[k], 1.0 / 3);
}

TEST(ResampleTest, ChannelSumsRoundHalfDown) {
  struct Case {
    double w0, w1;
    uint8_t a, b, want;
  };
  const Case cases[] = {
      {0.5, 0.5, 127, 128, 127},  // 127.5
      {0.4, 0.6, 127, 128, 128},  // 127.6
      {1.003, 0, 255, 0, 255},    // 255.765 stops at 255
      {0.5, 0.5, 0, 1, 0},        // 0.5
  };
  for (const Case& c : cases) {
    double w[2] = {c.w0, c.w1};
    const SContributor con{w, 0, 1};
    const SColorRGBA in[2] = {SColorRGBA(c.a, c.a, c.a, c.a), SColorRGBA(c.b, c.b, c.b, c.b)};
    EXPECT_EQ(ApplyContributor(con, in, 1).Word(), SColorRGBA(c.want, c.want, c.want, c.want).Word());
  }
}

TEST(ResampleTest, EdgeCasesOfThePasses) {
  // Box, doubling 0, 100: centres 0, 0.5, 1, 1.5.
  const auto row = Row({Grey(0), Grey(100)});
  const auto doubled = Scaled(1, 0, *row, 4, 1);
  const uint32_t want[] = {Grey(0), Grey(50), Grey(100), Grey(100)};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(doubled[static_cast<size_t>(i)].Word(), want[i]) << i;

  // Scale 1 along one axis: that pass copies. A Gaussian widening with equal heights blurs the
  // rows and keeps each row apart.
  CPixMap src(plat::Rect{0, 0, 5, 3}, 32);
  std::mt19937 rng(1);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) src.SetPixel(x, y, 0xff000000u | (rng() & 0xffffff));
  const auto same = Scaled(1, 0, src, 5, 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x)
      EXPECT_EQ(same[static_cast<size_t>(y * 5 + x)].Word(), src.GetPixel(x, y));
  CPixMap striped(plat::Rect{0, 0, 4, 3}, 32);
  for (int32_t x = 0; x < 4; ++x) {
    striped.SetPixel(x, 0, Grey(0));
    striped.SetPixel(x, 1, Grey(200));
    striped.SetPixel(x, 2, Grey(0));
  }
  striped.SetPixel(1, 1, Grey(100));
  const auto wide = Scaled(3, 0, striped, 7, 3);
  for (int32_t x = 0; x < 7; ++x) {
    EXPECT_EQ(wide[static_cast<size_t>(x)].Word(), Grey(0));  // no blur across rows
    const uint32_t g = wide[static_cast<size_t>(7 + x)].red;
    EXPECT_TRUE(g > 100 && g < 200) << x;  // along the row it is blurred
  }

  // A transparent pixel beside an opaque one: partly transparent, its colour the weighted mean
  // of both colours, the transparent one's included.
  const auto pair = Row({0x00ff0000u, 0xff0000ffu});
  const auto half = Scaled(2, 0, *pair, 4, 1);
  EXPECT_EQ(half[1].Word(), SColorRGBA(127, 127, 0, 127).Word());

  // Simple scaler: 2 x 1 to 5 x 1 reads columns 0, 0, 0, 1, 1.
  const auto two = Row({Grey(10), Grey(20)});
  const auto five = Scaled(0, 0, *two, 5, 1);
  const uint32_t cols[] = {Grey(10), Grey(10), Grey(10), Grey(20), Grey(20)};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(five[static_cast<size_t>(i)].Word(), cols[i]) << i;
  // ... and at exact multiples it picks by i x (1 / (d / s)), not i x s / d.
  const auto three = Row({Grey(1), Grey(2), Grey(3)});
  const auto up = Scaled(0, 0, *three, 49, 1);
  for (int32_t j = 0; j < 49; ++j)
    EXPECT_EQ(up[static_cast<size_t>(j)].Word(),
              Grey(1 + static_cast<uint32_t>(std::floor(j * (1 / (49.0 / 3))))))
        << j;
}

// A kernel narrower than half the spacing of its inputs still gives every output a source
// pixel (it would otherwise come out transparent black).
TEST(ResampleTest, NarrowKernelsReadTheNearestInput) {
  const auto row = Row({Grey(10), Grey(20), Grey(30), Grey(40), Grey(50), Grey(60), Grey(70)});
  for (int16_t kind = 1; kind <= 5; ++kind)
    for (int32_t w : {3, 5, 14}) {
      const auto out = Scaled(kind, -100, *row, w, 1);
      for (const SColorRGBA& c : out) EXPECT_EQ(c.alpha, 255) << kind << " " << w;
    }
  const auto out = Scaled(1, -90, *row, 14, 1);
  EXPECT_EQ(out[1].Word(), Grey(10));  // centre 0.5 reads input 0
  EXPECT_EQ(out[3].Word(), Grey(20));  // centre 1.5 reads input 1
}

// Windows follow each other without a gap. (Without a half-pixel offset the last output sits
// on input (n - 1) x src / dst, so a narrow kernel need not reach the last columns.)
TEST(ResampleTest, NoSourceColumnIsSkipped) {
  const std::pair<int32_t, int32_t> sizes[] = {{13, 6}, {511, 255}, {2755, 688}, {64, 21}};
  for (const auto& size : sizes)
    for (int16_t p : {0, 100}) {
      const int32_t src = size.first, dst = size.second;  // named copies: clang 14 lambdas take no bindings
      const auto check = [&](const CGenericFilter& k, const char* name) {
        const auto t = CalcContributionTable(k, dst, src, static_cast<double>(dst) / src);
        std::vector<bool> read(static_cast<size_t>(t->contributors.back().right + 1));
        for (const SContributor& c : t->contributors)
          for (int32_t i = c.left; i <= c.right; ++i) read[static_cast<size_t>(i)] = true;
        EXPECT_EQ(t->contributors.front().left, 0);
        EXPECT_EQ(std::count(read.begin(), read.end(), false), 0)
            << name << " " << src << " " << dst << " " << p;
      };
      check(CBoxFilter(p), "box");
      check(CBilinearFilter(p), "bilinear");
      check(CGaussianFilter(p), "gaussian");
      check(CHammingFilter(p), "hamming");
      check(CBlackmanFilter(p), "blackman");
    }
}

// The integer vector passes give what the passes in doubles give, on random rows and on rows
// of a few values that make sums fall on halves.
TEST(ResampleTest, VectorPassesEqualThePassesInDoubles) {
  if (!HaveVectorPasses()) GTEST_SKIP() << "no vector passes on this machine";
  std::mt19937 rng(21);
  const uint8_t few[] = {0, 1, 2, 3, 127, 128, 254, 255};
  int32_t precise = 0, fast = 0, sums = 0, copies = 0;
  for (int round = 0; round < 160; ++round) {
    const int16_t kind = static_cast<int16_t>(1 + round % 5);
    const int16_t p = static_cast<int16_t>(std::vector<int>{-100, -50, 0, 0, 37, 100}[rng() % 6]);
    int32_t src = 1 + static_cast<int32_t>(rng() % 300), dst = 1 + static_cast<int32_t>(rng() % 300);
    if (round % 4 == 0) dst = std::max(1, src / 2);  // the halves and thirds the benchmarks run
    if (round % 4 == 1) dst = std::max(1, src / 3);
    if (src == dst) continue;
    std::unique_ptr<CGenericFilter> k;
    switch (kind) {
      case 1:
        k = std::make_unique<CBoxFilter>(p);
        break;
      case 2:
        k = std::make_unique<CBilinearFilter>(p);
        break;
      case 3:
        k = std::make_unique<CGaussianFilter>(p);
        break;
      case 4:
        k = std::make_unique<CHammingFilter>(p);
        break;
      default:
        k = std::make_unique<CBlackmanFilter>(p);
        break;
    }
    const auto table = CalcContributionTable(*k, dst, src, static_cast<double>(dst) / src);
    // As for a large image: every proof is tried.
    const auto prepared = PrepareTable(*table, src, 1 << 20);
    ASSERT_NE(prepared, nullptr);
    (prepared->precise ? precise : fast) += 1;
    sums += prepared->halfSumMiddle != 0;
    copies += prepared->halfCopies;
    for (int rowKind = 0; rowKind < 3; ++rowKind) {
      std::vector<SColorRGBA> in(static_cast<size_t>(src));
      for (SColorRGBA& c : in) {
        const auto byte = [&] {
          return rowKind == 0 ? static_cast<uint8_t>(rng()) : few[rng() % (rowKind == 1 ? 8 : 3)];
        };
        c = SColorRGBA(byte(), byte(), byte(), byte());
      }
      std::vector<SColorRGBA> want(static_cast<size_t>(dst)), got(static_cast<size_t>(dst));
      ScaleRowWith(*table, in.data(), want.data());
      HorizontalPassRow(*prepared, *table, in.data(), got.data());
      for (int32_t i = 0; i < dst; ++i)
        ASSERT_EQ(got[static_cast<size_t>(i)].Word(), want[static_cast<size_t>(i)].Word())
            << "horizontal kind " << kind << " p " << p << " " << src << " -> " << dst << " output " << i;
      // The same values as the rows of a column pass, 11 columns wide (eight at a time) and 19
      // (sixteen at a time where the machine can).
      const int32_t width = rowKind == 1 ? 19 : 11;
      std::vector<std::vector<SColorRGBA>> rows(static_cast<size_t>(src), std::vector<SColorRGBA>(width));
      for (int32_t y = 0; y < src; ++y)
        for (int32_t x = 0; x < width; ++x)
          rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = in[static_cast<size_t>((y + 3 * x) % src)];
      for (int32_t i = 0; i < dst; ++i) {
        const SContributor& c = table->contributors[static_cast<size_t>(i)];
        std::vector<const SColorRGBA*> window;
        for (int32_t y = c.left; y <= c.right; ++y) window.push_back(rows[static_cast<size_t>(y)].data());
        std::vector<SColorRGBA> out(width);
        VerticalPassRow(*prepared, *table, i, window.data(), out.data(), width);
        for (int32_t x = 0; x < width; ++x) {
          std::vector<SColorRGBA> column;
          for (const SColorRGBA* r : window) column.push_back(r[x]);
          ASSERT_EQ(out[static_cast<size_t>(x)].Word(), ApplyContributor(c, column.data(), 1).Word())
              << "vertical kind " << kind << " p " << p << " " << src << " -> " << dst << " output " << i;
        }
      }
    }
  }
  // Both kinds of prepared tables were tried.
  EXPECT_GT(precise, 10);
  EXPECT_GT(fast, 10);
  EXPECT_GT(sums, 3);
  EXPECT_GE(copies, 1);
}

std::unique_ptr<CGenericFilter> Kernel(int16_t kind, int16_t p) {
  switch (kind) {
    case 1:
      return std::make_unique<CBoxFilter>(p);
    case 2:
      return std::make_unique<CBilinearFilter>(p);
    case 3:
      return std::make_unique<CGaussianFilter>(p);
    case 4:
      return std::make_unique<CHammingFilter>(p);
    default:
      return std::make_unique<CBlackmanFilter>(p);
  }
}

// Whole images through the resampler (halving in both directions fuses the passes, rows
// outside the image or not 32-bit go another way) against the passes in doubles, row by row
// and then column by column.
TEST(ResampleTest, ScaledImagesEqualThePassesInDoubles) {
  struct Case {
    int16_t kind, p, depth;
    int32_t x0, y0, sw, sh, dw, dh;
  };
  const Case cases[] = {
      {1, 0, 32, 0, 0, 400, 300, 200, 150}, {2, 0, 32, 0, 0, 400, 300, 200, 150},
      {4, 0, 32, 0, 0, 400, 300, 200, 150}, {4, 37, 32, 0, 0, 402, 302, 201, 151},
      {1, 0, 32, 3, 2, 400, 300, 200, 150}, {4, 0, 32, -2, 0, 400, 300, 200, 150},
      {2, 0, 8, 0, 0, 400, 300, 200, 150},  {4, 0, 32, 0, 0, 401, 301, 200, 150},
      {2, 0, 32, 0, 0, 450, 300, 150, 100}, {3, 0, 32, 0, 0, 300, 200, 150, 100},
  };
  std::mt19937 rng(5);
  for (const Case& k : cases) {
    CPixMap src(plat::Rect{0, 0, 410, 310}, k.depth);
    for (int32_t y = 0; y < 310; ++y)
      for (int32_t x = 0; x < 410; ++x) {
        // Mostly a few values (sums on halves), some noise, some transparent pixels.
        uint32_t w = rng() % 3 == 0 ? static_cast<uint32_t>(rng()) : 0xff000000u | (rng() % 4) * 0x404040u;
        if (rng() % 7 == 0) w &= 0x00ffffffu;
        src.SetPixel(x, y, w);
      }
    std::vector<SColorRGBA> got(static_cast<size_t>(k.dw) * k.dh);
    ResampleByKind(k.kind, k.p, src, k.x0, k.y0, k.sw, k.sh, got.data(), k.dw, k.dh, k.dw);
    const auto kernel = Kernel(k.kind, k.p);
    const auto h = CalcContributionTable(*kernel, k.dw, k.sw, static_cast<double>(k.dw) / k.sw);
    const auto v = CalcContributionTable(*kernel, k.dh, k.sh, static_cast<double>(k.dh) / k.sh);
    std::vector<SColorRGBA> row(static_cast<size_t>(k.sw)), wide(static_cast<size_t>(k.dw) * k.sh),
        want(got.size());
    for (int32_t y = 0; y < k.sh; ++y) {
      src.GetRowRGBA(k.x0, k.y0 + y, k.sw, row.data());
      ScaleRowWith(*h, row.data(), wide.data() + static_cast<size_t>(y) * k.dw);
    }
    ScaleColumnsWith(*v, wide.data(), k.dw, want.data(), k.dw, k.dw);
    for (size_t i = 0; i < got.size(); ++i)
      ASSERT_EQ(got[i].Word(), want[i].Word())
          << "kind " << k.kind << " " << k.sw << "x" << k.sh << " at (" << k.x0 << ", " << k.y0 << ") depth "
          << k.depth << " output " << i % k.dw << ", " << i / k.dw;
  }
  // The first cases do go through the fused passes.
  if (HaveVectorPasses())
    for (int16_t kind : {1, 2, 4}) {
      const auto h = CalcContributionTable(*Kernel(kind, 0), 200, 400, 0.5);
      const auto v = CalcContributionTable(*Kernel(kind, 0), 150, 300, 0.5);
      EXPECT_TRUE(CanFuseHalving(*PrepareTable(*h, 400, 300), *PrepareTable(*v, 300, 200))) << kind;
    }
}

// Every kernel at strengths -100, 0 and 100 against a model written from the formulas in
// numpy (kernel values through Python's math, the C library's, so that they are the same
// doubles; sums in input order). Images hold transparent pixels.
TEST(ResampleTest, SmartScaleEqualsTheNumpyModel) {
  LUMI_REQUIRE_PYTHON("numpy");
  struct Size {
    int32_t sw, sh, dw, dh;
  };
  const Size sizes[] = {{64, 48, 32, 24}, {63, 45, 21, 15}, {20, 14, 40, 28},  {13, 13, 6, 6},
                        {511, 7, 255, 3}, {7, 511, 3, 255}, {2755, 3, 688, 2}, {3, 2755, 2, 688}};
  std::ostringstream input;
  std::vector<std::vector<SColorRGBA>> ours;
  std::mt19937 rng(12);
  for (const Size& s : sizes) {
    CPixMap src(plat::Rect{0, 0, s.sw, s.sh}, 32);
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < s.sh; ++y)
      for (int32_t x = 0; x < s.sw; ++x) {
        uint32_t w = static_cast<uint32_t>(rng());
        if (rng() % 5 == 0) w &= 0x00ffffffu;  // transparent, colour kept
        src.SetPixel(x, y, w);
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(w >> (8 * k)));
      }
    input << "image " << s.sw << ' ' << s.sh << ' ' << Hex(bytes) << '\n';
    for (int16_t kind = 1; kind <= 5; ++kind)
      for (int16_t p : {-100, 0, 100}) {
        input << kind << ' ' << p << ' ' << s.dw << ' ' << s.dh << '\n';
        ours.push_back(Scaled(kind, p, src, s.dw, s.dh));
      }
  }
  const char* oracle = R"(
import sys, math, numpy as np
DEFAULT = {1: 0.5, 2: 1.0, 3: 3.0, 4: 0.5, 5: 0.5}
def kernel(kind, W, x):
    if kind == 1:
        return 1.0 if abs(x) <= W else 0.0
    if kind == 2:
        return W - abs(x) if abs(x) < W else 0.0
    if abs(x) > W:
        return 0.0
    if kind == 3:
        return math.exp(-x * x / 2)
    if kind == 4:
        w = 0.54 + 0.46 * math.cos(2 * math.pi * x)
        return w if x == 0 else w * math.sin(math.pi * x) / (math.pi * x)
    n = 2 * W
    if n == 0:
        return 0.0  # 0 / 0: no weight
    return 0.42 + 0.5 * math.cos(2 * math.pi * x / n) + 0.08 * math.cos(4 * math.pi * x / n)
def contributors(kind, p, n_out, n_in):
    W = DEFAULT[kind] * (1 + 0.01 * p)
    scale = n_out / n_in
    s, u = (W / scale, scale) if scale < 1 else (W, 1.0)
    step = 1 / scale
    table = []
    for i in range(n_out):
        c = i * step
        left, right = max(math.ceil(c - s), 0), min(math.floor(c + s), n_in - 1)
        if left > right:
            table.append((min(max(math.ceil(c - 0.5), 0), n_in - 1), [1.0]))
            continue
        ws = [u * kernel(kind, W, u * (c - k)) for k in range(left, right + 1)]
        total = 0.0
        for w in ws:
            total += w
        if total > 0:
            f = 1 / total
            ws = [w * f for w in ws]
        else:
            ws = [1.0 / len(ws)] * len(ws)
        table.append((left, ws))
    return table
def apply(table, a):
    # a: inputs along axis 0; sums in input order, rounded ceil(s - 0.5) into 0..255
    out = np.empty((len(table),) + a.shape[1:])
    for i, (left, ws) in enumerate(table):
        acc = np.zeros(a.shape[1:])
        for j, w in enumerate(ws):
            acc = acc + w * a[left + j]
        out[i] = acc
    return np.clip(np.ceil(out - 0.5), 0, 255)
img = None
for line in sys.stdin:
    t = line.split()
    if t[0] == 'image':
        w, h = int(t[1]), int(t[2])
        img = np.frombuffer(bytes.fromhex(t[3]), dtype=np.uint8).reshape(h, w, 4).astype(np.float64)
        continue
    kind, p, dw, dh = (int(v) for v in t)
    h, w = img.shape[:2]
    a = img if dw == w else apply(contributors(kind, p, dw, w), img.transpose(1, 0, 2)).transpose(1, 0, 2)
    a = a if dh == h else apply(contributors(kind, p, dh, h), a)
    print(a.astype(np.uint8).tobytes().hex())
)";
  const auto text = lumitest::RunPython(oracle, {}, input.str());
  ASSERT_TRUE(text.has_value());
  std::istringstream lines(*text);
  size_t k = 0;
  for (const Size& s : sizes)
    for (int16_t kind = 1; kind <= 5; ++kind)
      for (int16_t p : {-100, 0, 100}) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        std::vector<uint8_t> mine;
        for (const SColorRGBA& c : ours[k++]) mine.insert(mine.end(), {c.blue, c.green, c.red, c.alpha});
        EXPECT_EQ(Hex(mine), line) << s.sw << "x" << s.sh << " -> " << s.dw << "x" << s.dh << " kind " << kind
                                   << " p " << p;
      }
}

}  // namespace
