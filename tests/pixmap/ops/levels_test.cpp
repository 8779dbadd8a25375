// Grey levels, colorize and the background remover.
#include "pixmap/ops/background_remover.h"
#include "pixmap/core/gray_levels.h"
#include "pixmap/core/pix_map.h"
#include "../core/pixmap_test_util.h"
#include "platform/core/random15.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using pixtest::ErrorCodeOf;

constexpr uint32_t Grey(uint32_t g) { return 0xff000000u | g << 16 | g << 8 | g; }

// A 32-bit image w x h filled by f(x, y).
template <class F>
std::unique_ptr<CPixMap> Image(int32_t w, int32_t h, F&& f) {
  auto pm = std::make_unique<CPixMap>(plat::Rect{0, 0, w, h}, 32);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) pm->SetPixel(x, y, f(x, y));
  return pm;
}

std::vector<uint8_t> Alphas(const CPixMap& pm) {
  std::vector<uint8_t> a;
  for (int32_t y = 0; y < pm.Height(); ++y)
    for (int32_t x = 0; x < pm.Width(); ++x) a.push_back(SColorRGBA::FromWord(pm.GetPixel(x, y)).alpha);
  return a;
}

TEST(GrayLevelsTest, LevelTable) {
  struct Case {
    int32_t posterize, low, high;
    std::vector<std::pair<int, int>> map;  // level -> table entry
  };
  const Case cases[] = {
      {0, 0, 0, {{0, 0}, {1, 1}, {128, 128}, {255, 255}}},
      {2, 0, 0, {{0, 0}, {1, 0}, {2, 4}, {5, 4}, {6, 8}, {254, 255}, {255, 255}}},
      {0, 10, 10, {{0, 0}, {9, 0}, {10, 0}, {11, 1}, {245, 255}, {246, 255}, {255, 255}}},
      {0, 200, 60, {{0, 0}, {100, 100}, {255, 255}}},  // no room between the cuts: not cut
      {40, 0, 0, {{0, 0}, {127, 0}, {128, 255}}},      // shifts beyond 8 bits stay 8 bits
  };
  for (const Case& c : cases) {
    uint8_t t[256];
    MakeLevelTable(c.posterize, c.low, c.high, t);
    for (auto [level, want] : c.map) EXPECT_EQ(t[level], want) << c.posterize << " " << c.low << " " << level;
  }
  // A direct-value 8-bit image takes the table and nothing more.
  CPixMap levels(plat::Rect{0, 0, 4, 1}, 8);
  levels.directValues = 1;
  const uint32_t values[] = {1, 3, 7, 250};
  for (int32_t x = 0; x < 4; ++x) levels.SetPixel(x, 0, values[x]);
  EXPECT_EQ(levels.ToGrayLevels(SGrayLevelOptions{1, 2}, 0, 0, false), (std::vector<uint8_t>{0, 4, 8, 252}));
}

// Byte tables (64 bytes at a time where the machine can) map every byte, at any length and
// offset, in place or from another buffer.
TEST(GrayLevelsTest, ByteTablesMapEveryByte) {
  std::mt19937 rng(9);
  uint8_t table[256];
  for (uint8_t& v : table) v = static_cast<uint8_t>(rng());
  std::vector<uint8_t> source(400);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + 3);
  for (size_t offset : {0, 1, 5})
    for (size_t n : {0, 1, 63, 64, 65, 200, 256, 391}) {
      std::vector<uint8_t> into(source.size(), 0), inPlace = source;
      MapBytesInto(source.data() + offset, into.data() + offset, n, table);
      MapBytes(inPlace.data() + offset, n, table);
      for (size_t i = 0; i < source.size(); ++i) {
        const bool mapped = i >= offset && i < offset + n;
        ASSERT_EQ(into[i], mapped ? table[source[i]] : 0) << offset << " " << n << " " << i;
        ASSERT_EQ(inPlace[i], mapped ? table[source[i]] : source[i]) << offset << " " << n << " " << i;
      }
    }
}

TEST(GrayLevelsTest, ReducedSampleRect) {
  struct Case {
    plat::Rect in;
    plat::Rect want;
  };
  const Case cases[] = {
      {{0, 0, 300, 200}, {0, 0, 300, 200}},
      {{5, 5, 1005, 1005}, {5, 5, 298, 298}},  // 1000 less 7 steps of 101
      {{0, 0, 1000, 100}, {0, 0, 1000, 100}},
      {{0, 0, 2000, 100}, {0, 0, 1340, 67}},  // wide: the height shrinks by 11
  };
  for (const Case& c : cases) EXPECT_EQ(ReducedSampleRect(c.in), c.want);
  // A page of 35 million pixels: ten fixed steps would pass 0.
  for (const plat::Rect big :
       {plat::Rect{0, 0, 4960, 7016}, plat::Rect{0, 0, 7016, 4960}, plat::Rect{0, 0, 30000, 30000}}) {
    const plat::Rect r = ReducedSampleRect(big);
    EXPECT_GT(r.Width(), 100);
    EXPECT_GT(r.Height(), 100);
    EXPECT_LE(int64_t{r.Width()} * r.Height(), 100000);
  }
}

TEST(GrayLevelsTest, StretchAndAlpha) {
  // Two greys of darkness 50 and 150, common enough: stretched to 0 and 255.
  auto two = Image(20, 10, [](int32_t x, int32_t) { return x < 10 ? Grey(205) : Grey(105); });
  const auto l = two->ToGrayLevels(SGrayLevelOptions{}, 0, 0, false);
  EXPECT_EQ(l.front(), 0);
  EXPECT_EQ(l.back(), 255);
  // One flat colour: lo = hi, not stretched.
  auto flat = Image(20, 10, [](int32_t, int32_t) { return Grey(155); });
  EXPECT_EQ(flat->ToGrayLevels(SGrayLevelOptions{}, 0, 0, false), std::vector<uint8_t>(200, 100));
  // Three pixels of three levels: none common enough, and no inversion either.
  auto three = Image(3, 1, [](int32_t x, int32_t) { return Grey(static_cast<uint32_t>(200 - 50 * x)); });
  EXPECT_EQ(three->ToGrayLevels(SGrayLevelOptions{}, 0, 0, false), (std::vector<uint8_t>{55, 105, 155}));
  // With alpha: level x alpha / 255 (black at alpha 128 is darkness 128 on white).
  auto half = Image(3, 1, [](int32_t x, int32_t) { return x == 0 ? 0x80000000u : Grey(155); });
  EXPECT_EQ(half->ToGrayLevels(SGrayLevelOptions{}, 0, 0, true)[0], 128 * 128 / 255);
}

// A page: tinted grainy paper with dark strokes, the paper the most common colour by far.
std::unique_ptr<CPixMap> Page(uint32_t seed) {
  std::mt19937 rng(seed);
  return Image(120, 90, [&](int32_t x, int32_t y) {
    const bool ink = (x % 30 < 4 && y > 10 && y < 80) || (y % 25 < 3 && x > 10 && x < 110);
    const auto g = [&](int base) { return static_cast<uint32_t>(base + static_cast<int>(rng() % 9) - 4); };
    return ink ? 0xff000000u | g(30) << 16 | g(20) << 8 | g(60)
               : 0xff000000u | g(240) << 16 | g(232) << 8 | g(215);
  });
}

TEST(GrayLevelsTest, AdaptiveReferenceIsThePaper) {
  auto page = Page(1);
  const auto levels = page->ToGrayLevels(SGrayLevelOptions{3, 0}, 0, 0, false);
  ASSERT_EQ(levels.size(), 120u * 90);
  // Paper near 0, strokes near 255 (stretched).
  EXPECT_LE(levels[static_cast<size_t>(5 * 120 + 15)], 40);
  EXPECT_GE(levels[static_cast<size_t>(40 * 120 + 1)], 200);
  // ... as against a reference far from the paper, where the paper is high.
  const auto fromBlue = page->ToGrayLevels(SGrayLevelOptions{2, 0, 0, 0, 255}, 0, 0, false);
  EXPECT_GE(fromBlue[static_cast<size_t>(5 * 120 + 15)], 100);
}

TEST(ColorizeTest, Types) {
  const SColorRGBA red(255, 200, 10, 10), none;
  struct Case {
    const char* what;
    uint32_t pixel;
    int32_t type;
    uint32_t want;
  };
  const Case cases[] = {
      {"type 0: black gets the colour in full", 0xff000000u, 0, 0xffc80a0au},
      {"type 0: white gets none of it", 0xffffffffu, 0, 0x00c80a0au},
      {"type 2: the pixel's alpha", 0x40ffffffu, 2, 0x40c80a0au},
      {"type 4: a transparent pixel over the colour", 0x00ffffffu, 4, 0xffc80a0au},
      {"type 4: an opaque pixel stays", 0xff123456u, 4, 0xff123456u},
      {"type 3: the reference colour itself is covered", 0xff102030u, 3, 0xffc80a0au},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto pm = Image(1, 1, [&](int32_t, int32_t) { return c.pixel; });
    ASSERT_TRUE(pm->Colorize(red, 0, 0, c.type, SColorRGBA(255, 0x10, 0x20, 0x30)));
    EXPECT_EQ(pm->GetPixel(0, 0), c.want);
  }
  CPixMap empty;
  EXPECT_FALSE(empty.Colorize(red, 0, 0, 0, none));
}

TEST(ColorizeTest, Variation) {
  auto base = Image(16, 16, [](int32_t, int32_t) { return 0xff000000u; });
  const SColorRGBA c(255, 100, 150, 200);
  CPixMap still(*base, true);
  still.Colorize(c, 7, 0, 0, SColorRGBA());
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(still.GetPixel(x, y), 0xff6496c8u);
  // Green alone varies, within the amount, the same way for the same seed.
  std::vector<uint32_t> runs[2];
  for (auto& run : runs) {
    plat::SeedRand15(42);
    CPixMap pm(*base, true);
    pm.Colorize(c, 2, 30, 0, SColorRGBA());
    for (int32_t x = 0; x < 16; ++x) run.push_back(pm.GetPixel(x, 3));
  }
  EXPECT_EQ(runs[0], runs[1]);
  bool varied = false;
  for (uint32_t w : runs[0]) {
    const SColorRGBA p = SColorRGBA::FromWord(w);
    EXPECT_EQ(p.red, 100);
    EXPECT_EQ(p.blue, 200);
    EXPECT_LE(std::abs(p.green - 150), 30);
    varied |= p.green != 150;
  }
  EXPECT_TRUE(varied);
}

TEST(ColorizeTest, WithImage) {
  auto target = Image(4, 2, [](int32_t x, int32_t) { return x < 2 ? 0xff000000u : 0xffffffffu; });
  // Same size: copied, flattened on white, coverage from the target's darkness.
  auto same = Image(4, 2, [](int32_t x, int32_t) { return x % 2 ? 0xff0000ffu : 0x80ff0000u; });
  CPixMap a(*target, true);
  ASSERT_TRUE(a.ColorizeWithImage(*same, 1, 0, 0, SColorRGBA()));
  EXPECT_EQ(a.GetPixel(0, 0), 0xffff7f7fu);  // half-transparent red on white, full coverage
  EXPECT_EQ(a.GetPixel(1, 0), 0xff0000ffu);
  EXPECT_EQ(a.GetPixel(3, 0), 0x000000ffu);  // no coverage on white
  // Another size is stretched over the image; with keep size nothing is placed (white).
  auto small = Image(1, 1, [](int32_t, int32_t) { return 0xff00ff00u; });
  CPixMap b(*target, true), c(*target, true);
  b.ColorizeWithImage(*small, 6, 0, 4, SColorRGBA());
  c.ColorizeWithImage(*small, 6, 1, 4, SColorRGBA());
  for (int32_t x = 0; x < 4; ++x) {
    EXPECT_EQ(b.GetPixel(x, 1), 0xff00ff00u);
    EXPECT_EQ(c.GetPixel(x, 1), 0xffffffffu);
  }
}

// Black text on white paper with a mid grey: paper (level 0), black (255), grey of darkness
// 128 (square root 181).
std::unique_ptr<CPixMap> TextPage() {
  return Image(30, 3, [](int32_t x, int32_t) {
    return x < 10 ? 0xffffffffu : x < 20 ? 0xff000000u : Grey(127);
  });
}

TEST(RemoveBackgroundTest, CutsAndInversion) {
  struct Case {
    const char* what;
    SRemoveBackgroundOptions options;
    uint8_t paper, ink, grey;
  };
  const Case cases[] = {
      {"default run", kDefaultRemoveBackgroundOptions, 0, 255, 234},  // (181 - 64) x 255 / 127
      {"cuts leaving no room: raw levels", {1, 0, 0, 0, 0, 0, 200, 55}, 0, 255, 128},
      {"inverted: paper opaque, ink transparent", {1, 0, 0, 0, 0, 1, 64, 64}, 255, 0, 232},  // cuts swapped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto page = TextPage();
    page->RemoveBackground(c.options, nullptr);
    const auto a = Alphas(*page);
    EXPECT_EQ(a[0], c.paper);
    EXPECT_EQ(a[10], c.ink);
    EXPECT_EQ(a[20], c.grey);
  }
  // Invert is a flag of mode 1 only.
  auto plain = TextPage(), inverted = TextPage();
  plain->RemoveBackground(SRemoveBackgroundOptions{2, 0, 255, 255, 255, 0, 30, 10}, nullptr);
  inverted->RemoveBackground(SRemoveBackgroundOptions{2, 0, 255, 255, 255, 1, 30, 10}, nullptr);
  EXPECT_EQ(Alphas(*plain), Alphas(*inverted));
  EXPECT_EQ(Alphas(*plain)[0], 0);
  CPixMap empty;
  EXPECT_EQ(ErrorCodeOf([&] { empty.RemoveBackground(kDefaultRemoveBackgroundOptions, nullptr); }),
            0x6e696c50);
}

TEST(RemoveBackgroundTest, CachedLevelsServeOtherCuts) {
  auto page = Page(2);
  SRemoveBackgroundOptions first = kDefaultRemoveBackgroundOptions, second = first;
  second.lowCut = 20;
  second.highCut = 100;
  for (int32_t mode : {1, 3}) {
    SCOPED_TRACE(mode);
    first.mode = second.mode = mode;
    CPixMapBackgroundRemover kept(page.get());
    CPixMap a(*page, true), b(*page, true), fresh(*page, true);
    kept.Run(a, first);
    kept.Run(b, second);
    CPixMapBackgroundRemover other(page.get());
    other.Run(fresh, second);
    EXPECT_EQ(Alphas(b), Alphas(fresh));
    if (mode == 1) {
      EXPECT_NE(Alphas(a), Alphas(b));
    }
  }
  // The image changes size under the remover: the cache goes with the old size.
  CPixMap changing(*page, true);
  CPixMapBackgroundRemover remover(&changing);
  CPixMap target(changing, true);
  remover.Run(target, kDefaultRemoveBackgroundOptions);
  changing.SetBounds(0, 0, 40, 30, 0, true);
  remover.Run(changing, kDefaultRemoveBackgroundOptions);
  EXPECT_EQ(remover.Levels().size(), 40u * 30);
}

TEST(RemoveBackgroundTest, AdaptiveModeClearsThePaper) {
  auto page = Page(3);
  page->RemoveBackground(SRemoveBackgroundOptions{3, 0, 0, 0, 0, 0, 64, 64}, nullptr);
  const auto a = Alphas(*page);
  int32_t paperOpaque = 0, inkClear = 0;
  for (int32_t y = 12; y < 78; ++y)
    for (int32_t x = 12; x < 108; ++x) {
      const bool ink = (x % 30 < 4) || (y % 25 < 3);
      const bool border = x % 30 == 4 || x % 30 == 29 || y % 25 == 3 || y % 25 == 24;  // softened edges
      if (border) continue;
      if (ink)
        inkClear += a[static_cast<size_t>(y * 120 + x)] < 128;
      else
        paperOpaque += a[static_cast<size_t>(y * 120 + x)] > 128;
    }
  EXPECT_EQ(paperOpaque, 0);
  EXPECT_EQ(inkClear, 0);
}

// A run does the steps in one pass where it can; it gives what the steps give one by one.
TEST(RemoveBackgroundTest, RunEqualsItsSteps) {
  auto page = Page(4);
  for (int32_t mode : {1, 3}) {
    SCOPED_TRACE(mode);
    const SRemoveBackgroundOptions options{mode, 0, 0, 0, 0, 1, 40, 30};
    CPixMap run(*page, true), steps(*page, true), scratch(*page, true);
    CPixMapBackgroundRemover r(page.get());
    r.Run(run, options);
    CPixMapBackgroundRemover s(page.get());
    s.Run(scratch, options);  // sizes the buffers
    s.Levels() = page->ToGrayLevels(options.Levels(), 0, 0, false);
    int32_t low = options.lowCut, high = options.highCut;
    if (mode == 3) {
      s.BuildFlatHistogram(3);
      uint32_t flat[256];
      std::copy(s.FlatHistogram(), s.FlatHistogram() + 256, flat);
      CPixMapBackgroundRemover::SmoothHistogram(flat);
      CPixMapBackgroundRemover::NormalizeHistogram(flat, 255);
      s.SmoothLevels();
      for (uint8_t& v : s.Levels()) v = static_cast<uint8_t>(255 - (flat[v] & 0xff));
      s.StretchLevels();
    } else {
      s.InvertLevels();
      std::swap(low, high);
    }
    s.ApplyCuts(high, low);
    s.ApplyToAlpha(steps);
    EXPECT_EQ(Alphas(run), Alphas(steps));
    EXPECT_EQ(r.Levels(), s.Levels());
  }
}

TEST(RemoveBackgroundTest, HistogramSteps) {
  uint32_t h[256] = {};
  h[0] = 900;
  h[100] = 36;
  CPixMapBackgroundRemover::SmoothHistogram(h);
  EXPECT_EQ(h[0], 180u);  // 900 over the 5 taps inside
  EXPECT_EQ(h[1], 117u);  // e^(-1/4) 900 / 6
  EXPECT_EQ(h[100], 4u);  // 36 / 9
  EXPECT_EQ(h[50], 0u);
  uint32_t n[256];
  for (int i = 0; i < 256; ++i) n[i] = 10 + static_cast<uint32_t>(i) * 2;
  CPixMapBackgroundRemover::NormalizeHistogram(n, 255);
  EXPECT_EQ(n[0], 0u);
  EXPECT_EQ(n[255], 255u);
  EXPECT_EQ(n[128], 128u);
}

TEST(RemoveBackgroundTest, LevelFilters) {
  CPixMap pm(plat::Rect{0, 0, 5, 5}, 32);
  CPixMapBackgroundRemover r(&pm);
  CPixMap target(pm, true);
  r.Run(target, SRemoveBackgroundOptions{1, 0, 0, 0, 0, 0, 200, 200});
  auto& l = r.Levels();
  // Majority: an isolated set pixel goes, a hole in a full block fills.
  std::fill(l.begin(), l.end(), 0);
  l[12] = 9;
  r.MajorityFilter();
  EXPECT_EQ(l[12], 0);
  std::fill(l.begin(), l.end(), 7);
  l[12] = 0;
  r.MajorityFilter();
  EXPECT_EQ(l[12], 1);
  // Stretch only when the range is short of 0..255.
  for (size_t i = 0; i < l.size(); ++i) l[i] = static_cast<uint8_t>(100 + i);
  r.StretchLevels();
  EXPECT_EQ(l.front(), 0);
  EXPECT_EQ(l.back(), 255);
  l.front() = 0;
  l.back() = 255;
  l[3] = 77;
  r.StretchLevels();
  EXPECT_EQ(l[3], 77);
  // Peak threshold: the common level (the background) becomes 0, the rest 1.
  std::fill(l.begin(), l.end(), 40);
  l[6] = 200;
  l[7] = 201;
  r.ThresholdByPeak(10);
  EXPECT_EQ(l[0], 0);
  EXPECT_EQ(l[6], 1);
  r.InvertLevels();
  EXPECT_EQ(l[0], 255);
}

}  // namespace
