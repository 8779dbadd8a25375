// The fast flips, turns, median, kernels and free rotation against the passes as first written
// (reference_passes.h), bit for bit, on random and scan-like images of every depth.
#include "pixmap/core/palette.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/core/vector_limit.h"
#include "../core/pixmap_test_util.h"
#include "../core/reference_passes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using pixtest::RawValues;

// Runs CPixMap's fast passes and their plain counterparts in pixref on equal images and demands
// equal raw values, so a difference in rounding or at an edge fails the test. EveryKind lists the
// depths and palettes, and Picture draws a repeatable image for one of them from a seed. The tests
// then give each side its own image, a fresh pair per comparison, because several passes write
// into the image they read. Row alignment and vector limit live outside the images: tests set them
// before running a pass, and the fixture puts them back.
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
    // 167 is odd and so shares no factor with 256: each grey comes exactly once, but out of order.
    // Indices 0, 1, 2, 3 give 0, 167, 78, 245.
    const auto g = static_cast<uint8_t>((i * 167) % 256);
    SetPaletteEntryRGB(p.get(), i, g, g, g);
  }
  return p;
}
PaletteRef TwiceGreys() {
  PaletteRef p = NewPalette(256);
  for (int i = 0; i < 256; ++i) {
    // Integer division pairs the indices: 0 and 1 give 255, 2 and 3 give 253, down to 1 for 254
    // and 255. Two different indices can thus stand for the same grey, which shows up when raw
    // indices are compared.
    const auto g = static_cast<uint8_t>(255 - (i / 2) * 2);
    SetPaletteEntryRGB(p.get(), i, g, g, g);
  }
  return p;
}

struct Kind {
  std::string name;
  int depth;
  PaletteRef palette;
  // Copied by hand into images built from bounds, depth and palette, as those arguments don't
  // carry it. "8 direct" differs from "8 grey" in this alone, since both use the shared inverted
  // grey palette.
  int32_t directValues = 0;
};

// The order counts: two tests take entry 3, the plain 8-bit grey, by its index. Add new kinds at
// the end.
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
  // 32 bits need their own case because shifting a 32-bit 1 by 32 is undefined. Other depths get
  // their highest value, such as 15 for 4 bits.
  const uint32_t top = k.depth == 32 ? 0xffffffffu : (1u << k.depth) - 1;
  for (int32_t y = bounds.top; y < bounds.bottom; ++y)
    for (int32_t x = bounds.left; x < bounds.right; ++x) {
      uint32_t v = rng();
      if (scan) {
        const bool ink = (x / 3 + y / 5) % 7 == 0 || (x * 3 + y) % 23 < 2;
        // Darkness from 0 to 255: ink gets 200 to 255, a quarter of the remaining pixels get grain
        // of 0 to 29, and the others stay 0. The number of draws depends on the branch taken, so
        // changing any draw alters every later pixel of the image.
        const uint32_t level = ink ? 200 + rng() % 56 : rng() % 4 == 0 ? rng() % 30 : 0;
        if (k.depth == 32) {
          const auto g = static_cast<uint8_t>(255 - level);
          v = level == 0 && rng() % 3 == 0 ? kColorEmpty : SColorRGBA(255, g, g, static_cast<uint8_t>(g ^ (rng() % 3))).Word();
        } else {
          // Scales darkness to the depth, rounding down: at 4 bits 200 becomes 200 * 15 / 255 =
          // 11, and grain of 29 becomes 1.
          v = (level * top) / 255;
        }
        // About one pixel in 50 turns into a speck of the highest value or 0, even inside a
        // stroke.
        if (rng() % 50 == 0) v = rng() % 2 ? top : 0;
      }
      pm->SetPixel(x, y, k.depth == 32 ? v : v & top);
    }
  return pm;
}

class FastPassesTest : public ::testing::Test {
protected:
  // Both settings outlive a test, and TearDown runs after a failed assertion too, so a later test
  // doesn't inherit the last alignment or limit tried.
  void TearDown() override {
    ResetRowAlignment();
    SetVectorLimit(512);
  }
};

// Each width of vectors the passes may use, the portable code last.
constexpr int32_t kVectorLimits[] = {512, 256, 0};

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
            // A quarter turn swaps the sides: the 67 x 133 source needs a target of 133 x 67.
            // Neither width is a multiple of 8, so 1-bit rows end inside a byte.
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
  // A window of 9 reaches past all four edges of this 3 x 2 image from every pixel.
  CPixMap fast(*tiny, true), slow(*tiny, true);
  fast.MedianFilter(9);
  pixref::MedianFilter(slow, 9);
  EXPECT_EQ(RawValues(fast), RawValues(slow));
}

// Content away from the edges too, so that the grown content is a part of the image.
TEST_F(FastPassesTest, KernelsMatchTheReference) {
  struct Kernel {
    std::string name;
    std::vector<int16_t> weights;
    int32_t offset;
  };
  const auto square = [](int32_t n, int16_t w) { return std::vector<int16_t>(static_cast<size_t>(n) * n, w); };
  const std::vector<Kernel> kernels = {
      {"custom 3", {-1, -2, -1, -2, 28, -2, -1, -2, -1}, 0},
      {"custom 3 with offset", {1, 2, 1, 0, -3, 0, 4, 2, 1}, -5},
      {"edges summing to 0", {-5, -5, -5, -5, 40, -5, -5, -5, -5}, 0},
      {"sharpen", {-1, -12, -1, -12, 115, -12, -1, -12, -1}, 0},
      {"gaussian 1.5", pixref::GaussianKernel(1.5), 0},
      {"gaussian 5", pixref::GaussianKernel(5.0), 0},
      {"even 4", {3, -1, 0, 2, 5, 7, -2, 1, 0, 0, 9, 1, 1, 1, 1, -30}, 2},
      {"even 4 mirrored top to bottom", {1, 2, 2, 1, 3, -5, 5, 3, 3, -5, 5, 3, 1, 2, 2, 1}, 0},
      {"uniform 15", square(15, 1), 0},
      {"sums beyond 32 bits", square(15, 32000), 0},
  };
  for (const int32_t bits : kVectorLimits)
    for (const Kind& k : EveryKind())
      for (bool margin : {false, true}) {
        SetVectorLimit(bits);
        const plat::Rect b{-3, 2, 40, 31};
        auto source = Picture(k, b, true, 13);
        if (margin) {
          // Only a block inside holds anything.
          CPixMap blank(b, k.depth, k.palette);
          blank.directValues = k.directValues;
          // Fills columns 10..24 and rows 12..19 only. A kernel of side 15 reaches 7 further, to
          // columns 3..31 and rows 5..26, which is still inside the image's -3..39 and 2..30.
          blank.BlitRect(plat::Rect{10, 12, 25, 20}, 0, 0, *source, nullptr, 0);
          source = std::make_unique<CPixMap>(blank, true);
        }
        for (const Kernel& kernel : kernels) {
          SCOPED_TRACE(k.name + " " + kernel.name + (margin ? " inner block" : " whole") + " vectors " +
                       std::to_string(bits));
          // The side comes from the number of weights, 225 giving 15, so a kernel in the table
          // must be square.
          const auto n = static_cast<int32_t>(std::lround(std::sqrt(kernel.weights.size())));
          CPixMap fast(*source, true), slow(*source, true);
          // Source and target are the same image here, so a pass that reads pixels it has already
          // overwritten would differ. The returned values must agree as well.
          EXPECT_EQ(fast.ApplyKernel(fast, kernel.weights.data(), kernel.offset, n),
                    pixref::ApplyKernel(slow, slow, kernel.weights.data(), kernel.offset, n));
          EXPECT_EQ(RawValues(fast), RawValues(slow));
          // Into another image, over part of it.
          CPixMap fastInto(plat::Rect{5, -4, 60, 20}, 32), slowInto(plat::Rect{5, -4, 60, 20}, 32);
          // The target is 32 bits deep whatever the source is, and the two share only columns
          // 5..39 and rows 2..19. Comparing whole targets also catches writes outside that
          // overlap.
          source->ApplyKernel(fastInto, kernel.weights.data(), kernel.offset, n);
          pixref::ApplyKernel(*source, slowInto, kernel.weights.data(), kernel.offset, n);
          EXPECT_EQ(RawValues(fastInto), RawValues(slowInto));
        }
      }
}

TEST_F(FastPassesTest, KernelCommandsMatchTheReference) {
  const auto source = Picture(EveryKind()[3], plat::Rect{0, 0, 37, 29}, true, 17);
  CPixMap fast(*source, true), slow(*source, true);
  fast.GaussianBlur(2.5);
  const auto weights = pixref::GaussianKernel(2.5);
  // The 7 is the kernel's side, so it must match the 49 weights for 2.5; another radius may need
  // another side.
  pixref::ApplyKernel(slow, slow, weights.data(), 0, 7);
  EXPECT_EQ(RawValues(fast), RawValues(slow));
  CPixMap sharp(*source, true), sharpSlow(*source, true);
  sharp.Sharpen(10);
  // Written out by hand, so Sharpen(10) is held to these weights, which sum to 57, and not just to
  // its own kernel code.
  const int16_t k[9] = {-1, -11, -1, -11, 105, -11, -1, -11, -1};
  pixref::ApplyKernel(sharpSlow, sharpSlow, k, 0, 3);
  EXPECT_EQ(RawValues(sharp), RawValues(sharpSlow));
}

TEST_F(FastPassesTest, FreeRotationAndShearMatchTheReference) {
  // Angles are in radians: the first entry converts 0.3 degrees to about 0.0052. The centre may
  // lie outside the image, as (33, -5) does for rows 3..29.
  struct Turn {
    double cx, cy, angle;
  };
  // Half and quarter turns land on whole pixels, which take no weighing.
  const Turn turns[] = {{20.5, 14, 0.3 * 3.14159265358979 / 180}, {0, 0, -0.7},         {33, -5, 2.9}, {7, 7, 1e-12},
                        {10, 12, 3.14159265358979 / 2},           {-3, 4, 3.14159265358979}};
  for (const int32_t bits : kVectorLimits)
    for (const Kind& k : EveryKind())
      for (bool scan : {false, true}) {
        SetVectorLimit(bits);
        const auto source = Picture(k, plat::Rect{-4, 3, 41, 30}, scan, 19);
        for (const Turn& t : turns) {
          SCOPED_TRACE(k.name + " angle " + std::to_string(t.angle) + " vectors " + std::to_string(bits));
          plat::Rect r;
          source->RotatedBounds(t.cx, t.cy, t.angle, r, true);
          // Rotate gives fast its new bounds itself, while slow is built on the rectangle from
          // RotatedBounds. The bounds check below therefore also holds Rotate and RotatedBounds to
          // the same rectangle.
          CPixMap fast(*source, true), slow(r, k.depth, k.palette);
          slow.directValues = k.directValues;
          fast.Rotate(t.cx, t.cy, t.angle);
          pixref::RotatePixels(slow, *source, t.cx, t.cy, t.angle);
          EXPECT_EQ(fast.GetBounds(), slow.GetBounds());
          EXPECT_EQ(RawValues(fast), RawValues(slow));
        }
        // A slant into an image of the source's bounds.
        CPixMap fast(source->GetBounds(), k.depth, k.palette), slow(source->GetBounds(), k.depth, k.palette);
        // Neither target is a copy of the source, so both need the flag set before the shear.
        fast.directValues = slow.directValues = k.directValues;
        fast.ShearPixels(*source, 0.4);
        pixref::ShearPixels(slow, *source, 0.4);
        EXPECT_EQ(RawValues(fast), RawValues(slow)) << k.name << " shear, vectors " << bits;
      }
}

}  // namespace
