#include "pixmap/colour/color_quantizer.h"

#include "pixmap/core/pix_map.h"
#include "../core/pixmap_test_util.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

uint32_t EntryWord(const LogPalette& p, int i) {
  return uint32_t{p.Entry(i).red} << 16 | uint32_t{p.Entry(i).green} << 8 | p.Entry(i).blue;
}

std::vector<uint32_t> Entries(const LogPalette& p) {
  std::vector<uint32_t> v;
  for (int i = 0; i < p.Count(); ++i) v.push_back(EntryWord(p, i));
  return v;
}

// A smooth colour field with grain: thousands of colours.
std::unique_ptr<CPixMap> Field(int32_t w, int32_t h, uint32_t seed) {
  auto pm = std::make_unique<CPixMap>(plat::Rect{0, 0, w, h}, 32);
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const auto ch = [&](double v) { return static_cast<uint32_t>(std::clamp(v + rng() % 9, 0.0, 255.0)); };
      pm->SetPixel(x, y,
                   0xff000000u | ch(120 + 100 * std::sin(x / 17.0)) << 16 |
                       ch(110 + 90 * std::cos(y / 13.0)) << 8 | ch((x + y) % 240));
    }
  return pm;
}

PaletteRef Quantize(const CPixMap& pm, int16_t n, int16_t type, uint32_t background) {
  CNeuralQuantizator q(pm.Width() * pm.Height());
  q.AddImage(pm, SColorRGBA::FromWord(background));
  return q.GetPalette(n, type, SColorRGBA::FromWord(background));
}

TEST(QuantizerTest, EdgeCases) {
  // Only the background and empty white: the background, then black.
  CPixMap plain(plat::Rect{0, 0, 4, 4}, 32);
  plain.FillRowSpan(0, 3, 1, 0xff123456u);
  EXPECT_EQ(Entries(*Quantize(plain, 4, 3, 0xff123456u)), (std::vector<uint32_t>{0x123456, 0, 0, 0}));

  // n - 1 colours besides the background: those, without training, by hue (greys last).
  CPixMap few(plat::Rect{0, 0, 5, 1}, 32);
  const uint32_t colours[5] = {0xff808080u, 0xffff0000u, 0xff00ff00u, 0xff0000ffu, 0xffffffffu};
  few.PutRowRaw(0, 0, 5, colours);
  const PaletteRef six = Quantize(few, 6, 1, 0xffffffffu);
  // Hue: red 1.0 (hue6 = 6), blue 2/3, green 1/3, then the grey.
  EXPECT_EQ(Entries(*six), (std::vector<uint32_t>{0xffffff, 0xff0000, 0x0000ff, 0x00ff00, 0x808080, 0}));

  // Many colours and a background none of them is near: n entries all the same, the
  // background first and every entry different.
  auto field = Field(64, 48, 1);
  for (const int16_t n : {4, 16, 256}) {
    const PaletteRef p = Quantize(*field, n, 3, 0xffff00ffu);
    ASSERT_EQ(p->Count(), n);
    const auto e = Entries(*p);
    EXPECT_EQ(e[0], 0xff00ffu);
    EXPECT_EQ(std::set<uint32_t>(e.begin(), e.end()).size(), static_cast<size_t>(n)) << n;
    // The rest by hue, highest first.
    for (int i = 2; i < n; ++i) {
      SColorHLS a, b;
      SColorRGBA::FromWord(0xff000000u | e[i - 1]).GetHLS(a, false);
      SColorRGBA::FromWord(0xff000000u | e[i]).GetHLS(b, false);
      EXPECT_GE(static_cast<int>(a.hue * 255), static_cast<int>(b.hue * 255)) << n << " entry " << i;
    }
  }

  // Quality types other than 1 and 2 train as type 3 does.
  const auto three = Entries(*Quantize(*field, 16, 3, 0xffffffffu));
  EXPECT_EQ(Entries(*Quantize(*field, 16, 0, 0xffffffffu)), three);
  EXPECT_EQ(Entries(*Quantize(*field, 16, 7, 0xffffffffu)), three);
  EXPECT_NE(Entries(*Quantize(*field, 16, 1, 0xffffffffu)), three);
}

TEST(QuantizerTest, ReduceMergesTheClosestPairAndStopsWhenNoneIsLeft) {
  std::vector<uint32_t> list{0x102030, 0x102032, 0x800000, 0xffffff};
  CNeuralQuantizator::Reduce(list, 3, 0xffffff);
  // (0x10, 0x20, 0x31) replaces the first of the pair; descending order.
  EXPECT_EQ(list, (std::vector<uint32_t>{0xffffff, 0x800000, 0x102031}));
  // The background is never the first of a pair, but may be the second.
  std::vector<uint32_t> two{0x000000, 0x000001};
  CNeuralQuantizator::Reduce(two, 1, 0x000001);
  EXPECT_EQ(two, (std::vector<uint32_t>{0x000000}));
  std::vector<uint32_t> alone{0x000001, 0x000000};
  CNeuralQuantizator::Reduce(alone, 0, 0x000000);
  EXPECT_EQ(alone, (std::vector<uint32_t>{0x000000}));  // merged, then no pair is left
  std::vector<uint32_t> onlyBackground{0x000000};
  CNeuralQuantizator::Reduce(onlyBackground, 0, 0x000000);
  EXPECT_EQ(onlyBackground, (std::vector<uint32_t>{0x000000}));
  std::vector<uint32_t> runs{5, 5, 3, 3, 3, 5};
  CNeuralQuantizator::CompactRuns(runs);
  EXPECT_EQ(runs, (std::vector<uint32_t>{5, 3, 5}));
}

TEST(QuantizerTest, SamplesGrowPastTheCapacityGiven) {
  // A second image, and more pixels than announced, go into a growing sample buffer.
  auto a = Field(40, 30, 2), b = Field(50, 20, 3);
  CNeuralQuantizator q(10);
  q.AddImage(*a, SColorRGBA::FromWord(0xffffffffu));
  q.AddImage(*b, SColorRGBA::FromWord(0xffffffffu));
  EXPECT_EQ(q.Samples().size(), 3u * (40 * 30 + 50 * 20));
  const PaletteRef p = q.GetPalette(64, 2, SColorRGBA::FromWord(0xffffffffu));
  EXPECT_EQ(p->Count(), 64);
  // The trained network answers colour searches with one of its neurons.
  const int32_t near = q.SearchColor(30, 200, 100);
  EXPECT_GE(near, 0);
  EXPECT_LT(near, 256);
}

// Fewer samples than one prime step: they repeat until there are enough to train on.
// The network trained as NeuQuant's learning pass does, written out plainly: its colours,
// descending and without repeats.
std::vector<uint32_t> TrainedColours(std::vector<uint8_t> samples, int32_t factor) {
  for (size_t have = samples.size(); samples.size() < 1509;)
    samples.insert(samples.end(), samples.begin(), samples.begin() + std::min(have, 1509 - samples.size()));
  int32_t net[256][3], bias[256], freq[256], power[32];
  for (int32_t i = 0; i < 256; ++i) {
    net[i][0] = net[i][1] = net[i][2] = i * 16;
    freq[i] = 256;
    bias[i] = 0;
  }
  const auto length = static_cast<int32_t>(samples.size());
  const int32_t pixels = length / (3 * factor), cycle = std::max(pixels / 100, 1);
  const int32_t alphaDecrement = 30 + (factor - 1) / 3;
  int32_t alpha = 1024, radius = 2048, rad = 32;
  const auto powers = [&] {
    for (int32_t i = 0; i < rad; ++i) power[i] = alpha * (((rad * rad - i * i) * 256) / (rad * rad));
  };
  powers();
  const int32_t step = 3 * (length % 499 ? 499 : length % 491 ? 491 : length % 487 ? 487 : 503);
  for (int32_t i = 0, at = 0; i < pixels;) {
    const int32_t v[3] = {samples[at] * 16, samples[at + 1] * 16, samples[at + 2] * 16};
    int32_t best = INT32_MAX, bestBiased = INT32_MAX, nearest = -1, winner = -1;
    for (int32_t k = 0; k < 256; ++k) {
      const int32_t d = std::abs(net[k][0] - v[0]) + std::abs(net[k][1] - v[1]) + std::abs(net[k][2] - v[2]);
      if (d < best) best = d, nearest = k;
      if (d - (bias[k] >> 12) < bestBiased) bestBiased = d - (bias[k] >> 12), winner = k;
      const int32_t f = freq[k] >> 10;
      freq[k] -= f;
      bias[k] += f * 1024;
    }
    freq[nearest] += 64;
    bias[nearest] -= 65536;
    for (int c = 0; c < 3; ++c) net[winner][c] -= (net[winner][c] - v[c]) * alpha / 1024;
    if (rad) {
      const int32_t lo = std::max(winner - rad, -1), hi = std::min(winner + rad, 256);
      for (int32_t up = winner + 1, down = winner - 1, m = 1; up < hi || down > lo; ++m) {
        for (int32_t k : {up < hi ? up++ : -1, down > lo ? down-- : -1})
          if (k >= 0)
            for (int c = 0; c < 3; ++c) net[k][c] -= (net[k][c] - v[c]) * power[m] / 262144;
      }
    }
    at += step;
    while (at >= length) at -= length;
    if (++i % cycle == 0) {
      alpha -= alpha / alphaDecrement;
      radius -= radius / 30;
      rad = radius >> 6;
      if (rad <= 1) rad = 0;
      powers();
    }
  }
  std::vector<uint32_t> colours;
  for (const auto& n : net)
    colours.push_back(uint32_t(n[2] >> 4) << 16 | uint32_t(n[1] >> 4) << 8 | uint32_t(n[0] >> 4));
  std::sort(colours.begin(), colours.end(), std::greater<>());
  colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
  return colours;
}

// With room for every trained colour the palette is the network's colours and the background;
// with less, they are merged pairwise. Any change to a learning step (rates and their decay,
// the neighbourhood, the bias and frequency of the contest) shows in these colours.
TEST(QuantizerTest, PaletteIsTheTrainedNetworkMergedPairwise) {
  struct Case {
    int32_t w, h;
    int16_t n, type;
    int32_t factor;
  };
  for (const Case& c : {Case{64, 48, 256, 3, 10}, Case{160, 120, 256, 1, 50}, Case{120, 90, 256, 2, 30},
                        Case{40, 10, 256, 0, 10}, Case{160, 120, 16, 3, 10}}) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << ", " << c.n << " colours, type " << c.type);
    auto field = Field(c.w, c.h, static_cast<uint32_t>(c.w));
    CNeuralQuantizator q(c.w * c.h);
    q.AddImage(*field, SColorRGBA::FromWord(0xffffffffu));
    std::vector<uint32_t> want = TrainedColours(q.Samples(), c.factor);
    const PaletteRef palette = q.GetPalette(c.n, c.type, SColorRGBA::FromWord(0xffffffffu));
    if (want.size() > static_cast<size_t>(c.n)) CNeuralQuantizator::Reduce(want, static_cast<size_t>(c.n), 0xffffff);
    if (std::find(want.begin(), want.end(), 0xffffffu) == want.end()) {
      if (want.size() >= static_cast<size_t>(c.n)) CNeuralQuantizator::Reduce(want, static_cast<size_t>(c.n) - 1, 0xffffff);
      want.push_back(0xffffff);
    }
    want.resize(static_cast<size_t>(c.n), 0);
    std::vector<uint32_t> got = Entries(*palette);
    EXPECT_EQ(got[0], 0xffffffu);
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
  }
}

TEST(QuantizerTest, SmallImagesTrainOnRepeatedSamples) {
  auto tiny = Field(23, 9, 4);  // 207 pixels, 621 sample bytes
  const PaletteRef p = Quantize(*tiny, 8, 3, 0xffffffffu);
  EXPECT_EQ(p->Count(), 8);
  EXPECT_EQ(EntryWord(*p, 0), 0xffffffu);
}

// The palette maps a photograph about as well as Pillow's median cut (PSNR over red, green
// and blue; the pairwise merge of the trained colours costs up to 2 dB), for 16 and 256
// colours and both quality types the colour-mode command uses.
TEST(QuantizerTest, PhotographsMapNearlyAsWellAsPillowsMedianCut) {
  LUMI_REQUIRE_PYTHON("PIL", "numpy", "skimage");
  const char* script = R"(
import sys, numpy as np
from PIL import Image
from skimage import data
img = data.chelsea()
h, w, _ = img.shape
sys.stdout.write('%d %d\n' % (w, h))
sys.stdout.write(img.tobytes().hex() + '\n')
pil = Image.fromarray(img)
for n in (16, 256):
    q = pil.quantize(colors=n, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE).convert('RGB')
    mse = np.mean((np.asarray(q, dtype=np.float64) - img.astype(np.float64)) ** 2)
    sys.stdout.write('%.6f\n' % (10 * np.log10(255.0 ** 2 / mse)))
)";
  const auto text = lumitest::RunPython(script);
  ASSERT_TRUE(text.has_value());
  std::istringstream in(*text);
  int32_t w = 0, h = 0;
  std::string hex;
  double pillow16 = 0, pillow256 = 0;
  in >> w >> h >> hex >> pillow16 >> pillow256;
  ASSERT_EQ(hex.size(), static_cast<size_t>(w) * h * 6);
  CPixMap photo(plat::Rect{0, 0, w, h}, 32);
  for (int32_t i = 0; i < w * h; ++i) {
    const uint32_t rgb =
        static_cast<uint32_t>(std::stoul(hex.substr(static_cast<size_t>(i) * 6, 6), nullptr, 16));
    photo.SetPixel(i % w, i / w, 0xff000000u | rgb);
  }
  for (const int16_t n : {16, 256})
    for (const int16_t type : {1, 3}) {
      SCOPED_TRACE(::testing::Message() << n << " colours, type " << type);
      const PaletteRef palette = Quantize(photo, n, type, 0xffffffffu);
      CPixMap mapped(photo.GetBounds(), 8, palette);
      std::vector<SColorRGBA> row(static_cast<size_t>(w));
      double squares = 0;
      for (int32_t y = 0; y < h; ++y) {
        photo.GetRowRGBA(0, y, w, row.data());
        mapped.PutRowRGBA(0, y, w, row.data());
        for (int32_t x = 0; x < w; ++x) {
          const SColorRGBA a = row[static_cast<size_t>(x)], b = mapped.PixelToColor(mapped.GetPixel(x, y));
          for (int d : {a.red - b.red, a.green - b.green, a.blue - b.blue}) squares += double(d) * d;
        }
      }
      const double psnr = 10 * std::log10(255.0 * 255.0 / (squares / (3.0 * w * h)));
      EXPECT_GE(psnr, (n == 16 ? pillow16 : pillow256) - 2.5) << psnr << " dB";
    }
}

}  // namespace
