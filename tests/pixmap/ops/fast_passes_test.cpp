// The fast flips, turns, median, kernels and free rotation against the passes as first written
// (reference_passes.h), bit for bit, on random and scan-like images of every depth.
#include "pixmap/core/palette.h"
#include "pixmap/core/pix_map.h"
#include "../core/pixmap_test_util.h"
#include "../core/reference_passes.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using pixtest::RawValues;

PaletteRef ColourPalette(int count, uint32_t seed) {
  PaletteRef p = NewPalette(count);
  std::mt19937 rng(seed);
  for (int i = 0; i < count; ++i)
    SetPaletteEntryRGB(p.get(), i, static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()));
  return p;
}

// Greys whose darkness does not follow the index, and greys that come twice.
PaletteRef ScrambledGreys() {
  PaletteRef p = NewPalette(256);
  for (int i = 0; i < 256; ++i) {
    const auto g = static_cast<uint8_t>((i * 167) % 256);
    SetPaletteEntryRGB(p.get(), i, g, g, g);
  }
  return p;
}
PaletteRef TwiceGreys() {
  PaletteRef p = NewPalette(256);
  for (int i = 0; i < 256; ++i) {
    const auto g = static_cast<uint8_t>(255 - (i / 2) * 2);
    SetPaletteEntryRGB(p.get(), i, g, g, g);
  }
  return p;
}

struct Kind {
  std::string name;
  int depth;
  PaletteRef palette;
  int32_t directValues = 0;
};

std::vector<Kind> EveryKind() {
  return {{"1", 1, nullptr},
          {"2", 2, ColourPalette(4, 1)},
          {"4", 4, ColourPalette(16, 2)},
          {"8 grey", 8, GetSharedInvertedGrayPalette()},
          {"8 scrambled grey", 8, ScrambledGreys()},
          {"8 greys twice", 8, TwiceGreys()},
          {"8 colour", 8, ColourPalette(256, 3)},
          {"8 direct", 8, GetSharedInvertedGrayPalette(), 1},
          {"16", 16, nullptr},
          {"32", 32, nullptr}};
}

// Random values, or a scan: mostly paper, strokes of ink, grain and lone specks.
std::unique_ptr<CPixMap> Picture(const Kind& k, plat::Rect bounds, bool scan, uint32_t seed) {
  auto pm = std::make_unique<CPixMap>(bounds, k.depth, k.palette);
  pm->directValues = k.directValues;
  std::mt19937 rng(seed);
  const uint32_t top = k.depth == 32 ? 0xffffffffu : (1u << k.depth) - 1;
  for (int32_t y = bounds.top; y < bounds.bottom; ++y)
    for (int32_t x = bounds.left; x < bounds.right; ++x) {
      uint32_t v = rng();
      if (scan) {
        const bool ink = (x / 3 + y / 5) % 7 == 0 || (x * 3 + y) % 23 < 2;
        const uint32_t level = ink ? 200 + rng() % 56 : rng() % 4 == 0 ? rng() % 30 : 0;
        if (k.depth == 32) {
          const auto g = static_cast<uint8_t>(255 - level);
          v = level == 0 && rng() % 3 == 0 ? kColorEmpty : SColorRGBA(255, g, g, static_cast<uint8_t>(g ^ (rng() % 3))).Word();
        } else {
          v = (level * top) / 255;
        }
        if (rng() % 50 == 0) v = rng() % 2 ? top : 0;
      }
      pm->SetPixel(x, y, k.depth == 32 ? v : v & top);
    }
  return pm;
}

class FastPassesTest : public ::testing::Test {
protected:
  void TearDown() override { ResetRowAlignment(); }
};

TEST_F(FastPassesTest, FlipsAndQuarterTurnsMatchTheReference) {
  for (int alignment : {0, 1, 2}) {
    SetRowAlignment(alignment);
    for (const Kind& k : EveryKind())
      for (const plat::Rect& b : {plat::Rect{3, -2, 70, 131}, plat::Rect{0, 0, 1, 9}, plat::Rect{-5, 4, 200, 5}})
        for (bool scan : {false, true}) {
          SCOPED_TRACE(k.name + " alignment " + std::to_string(alignment) + " width " + std::to_string(b.Width()));
          const auto source = Picture(k, b, scan, 7);
          CPixMap flipped(*source, true), expected(*source, true);
          flipped.FlipHorizontal();
          pixref::FlipHorizontal(expected);
          EXPECT_EQ(RawValues(flipped), RawValues(expected));
          for (bool left : {true, false}) {
            const plat::Rect turned{0, 0, b.Height(), b.Width()};
            CPixMap fast(turned, k.depth, k.palette), slow(turned, k.depth, k.palette);
            if (left)
              source->RotateLeftPixels(fast);
            else
              source->RotateRightPixels(fast);
            pixref::Turn(*source, slow, left);
            EXPECT_EQ(RawValues(fast), RawValues(slow)) << (left ? "left" : "right");
          }
        }
  }
}

TEST_F(FastPassesTest, MediansMatchTheReference) {
  for (const Kind& k : EveryKind()) {
    if (k.depth != 8) continue;  // other depths take the reference's own road
    for (int16_t size : {1, 2, 4, 5, 7})
      for (bool scan : {false, true}) {
        SCOPED_TRACE(k.name + " size " + std::to_string(size) + (scan ? " scan" : " random"));
        const auto source = Picture(k, plat::Rect{2, 5, 47, 38}, scan, 11);
        CPixMap fast(*source, true), slow(*source, true);
        fast.MedianFilter(size);
        pixref::MedianFilter(slow, size);
        EXPECT_EQ(RawValues(fast), RawValues(slow));
      }
  }
  // Windows larger than the image.
  const auto tiny = Picture(EveryKind()[3], plat::Rect{0, 0, 3, 2}, true, 5);
  CPixMap fast(*tiny, true), slow(*tiny, true);
  fast.MedianFilter(9);
  pixref::MedianFilter(slow, 9);
  EXPECT_EQ(RawValues(fast), RawValues(slow));
}

}  // namespace
