/*
 * Checks that the row, column, span and rectangle calls of CPixMap do the same as plain pixel
 * access, and that the bit-copying helpers touch only their run. The randomized tests scribble
 * over an image, apply one call with a run that may overhang the image, and repeat the effect with
 * GetPixel or SetPixel; writes are judged by comparing whole buffers, padding included. Row calls
 * count from the image's corner while pixel and span calls use absolute coordinates, so the loops
 * add the bounds' left and top for the former. The remaining tests pin exact values for storage,
 * clamping, colour reading, masks and blending.
 */
#include "pixmap/colour/inv_color_table.h"
#include "pixmap/core/packed_bits.h"
#include "pixmap/core/pix_map.h"
#include "pixmap_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kDepths[] = {1, 2, 4, 8, 16, 32};

class RowsTest : public ::testing::Test {
protected:
  // SetRowAlignment changes a setting that lasts beyond the test calling it, and tests that do not
  // set it would otherwise inherit whatever mode ran last.
  void TearDown() override {
    ResetRowAlignment();
    ResetInvColorTableStorage();
  }
  // GoogleTest builds a new fixture for each test, so each starts from this seed and a failure
  // repeats when the test is run alone. Adding a draw shifts the later values of that test.
  std::mt19937 rng{20240611};
  uint32_t Next() { return static_cast<uint32_t>(rng()); }
  // Both ends are included, so Between(-2, 6) has nine outcomes. hi must not be below lo: with hi
  // equal to lo - 1 the modulus would be zero.
  int32_t Between(int32_t lo, int32_t hi) {
    return lo + static_cast<int32_t>(Next() % static_cast<uint32_t>(hi - lo + 1));
  }

  // Bytes that are often blank or solid, as in real art.
  void Scribble(CPixMap& pm) {
    // The loop covers whole rows including their padding, so that a write straying into the
    // padding shows up when buffers are compared.
    uint8_t* p = pm.GetPixels();
    for (int32_t i = 0; i < pm.Height() * pm.GetRowBytes(); ++i) {
      const uint32_t r = Next();
      p[i] = static_cast<uint8_t>(r % 3 == 0 ? 0x00 : (r % 3 == 1 ? 0xff : r >> 8));
    }
  }
  // Values of every size: small, at the depth limits, huge, and the empty colour word.
  uint32_t AnyValue() {
    static constexpr uint32_t kSpecial[] = {
        0, 1, 2, 3, 4, 15, 16, 255, 256, 300, 0x7fff, 0xffff, 0x12345, 0x00ffffff, 0xff000000, 0xffffffff};
    const uint32_t r = Next();
    // The low bit of r chooses between table and random word, so the index is taken from r / 2.
    // Here r is odd, and r % 16 would reach only the odd positions of the sixteen values.
    return r % 2 ? kSpecial[r / 2 % std::size(kSpecial)] : Next();
  }
};

// An image away from the origin; a width that is no whole number of bytes at low depths.
std::unique_ptr<CPixMap> TestImage(int depth, PaletteRef palette = nullptr) {
  // The image is 37 pixels wide and 5 high. A row takes 4 bytes and 5 bits at depth 1, 9 bytes and
  // 2 bits at depth 2, and 18 and a half bytes at depth 4.
  return std::make_unique<CPixMap>(plat::Rect{-7, 11, 30, 16}, depth, std::move(palette));
}

std::unique_ptr<CPixMap> CopyOf(const CPixMap& pm) {
  // The reference needs pixels of its own; on a shared buffer both images would change together
  // and the comparison would prove nothing. Passing the row size on keeps the two buffers the same
  // shape even if the alignment setting differs.
  auto copy = std::make_unique<CPixMap>(pm.GetBounds(), pm.GetDepth(), pm.GetPalette(), pm.GetRowBytes(),
                                        const_cast<uint8_t*>(pm.GetPixels()), true);
  copy->directValues = pm.directValues;
  return copy;
}

// The size comes from a alone, so b must have the same height and row size, as images from CopyOf
// do.
bool SameBytes(const CPixMap& a, const CPixMap& b) {
  return std::memcmp(a.GetPixels(), b.GetPixels(), static_cast<size_t>(a.Height()) * a.GetRowBytes()) == 0;
}

// The value a raw row write is expected to store. Up to 8 bits large values stick at the maximum,
// so 300 becomes 255, while 16 bits keep the low part, so 0x12345 becomes 0x2345.
uint32_t ClampNative(int depth, uint32_t v) {
  switch (depth) {
    case 1:
      return v != 0;
    case 2:
      return std::min(v, 3u);
    case 4:
      return std::min(v, 15u);
    case 8:
      return std::min(v, 255u);
    case 16:
      return v & 0xffff;
    default:
      return v;
  }
}

PaletteRef RandomPalette(std::mt19937& rng, int n) {
  PaletteRef p = NewPalette(n);
  for (int i = 0; i < n; ++i) {
    const uint32_t c = static_cast<uint32_t>(rng());
    SetPaletteEntryRGB(p.get(), i, static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                       static_cast<uint8_t>(c >> 16));
  }
  return p;
}

// Reads of every row form against the single-pixel reader, over runs that start and end
// inside, left and right of the image and on rows above and below it.
TEST_F(RowsTest, ReadsMatchSinglePixels) {
  for (int mode : {0, 3}) {
    SetRowAlignment(mode);
    for (int depth : kDepths) {
      for (bool direct : {false, true}) {
        // At depth 8 the palette has only 1 << 4 = 16 entries, so scribbled indexes from 16 to 255
        // lie past its end.
        auto pm =
            TestImage(depth, RandomPalette(rng, 1 << std::min(depth, 4)));  // indexes past the entries too
        pm->directValues = direct;
        Scribble(*pm);
        const plat::Rect b = pm->GetBounds();
        for (int trial = 0; trial < 150; ++trial) {
          // These are relative to the image's corner. With a width of 37 and a height of 5, the
          // ranges give runs wholly to the left or right, runs that span the image, empty runs,
          // and rows above and below.
          const int32_t x = Between(-50, 45), y = Between(-2, 6), count = Between(0, 100);
          std::vector<uint32_t> raw(static_cast<size_t>(count));
          std::vector<SColorRGBA> colours(static_cast<size_t>(count));
          // 0xa5 marks untouched elements. At depths 16 and 32 GetRowIndices must leave the
          // positions inside the image alone, yet still write 0 for those outside.
          std::vector<uint8_t> indices(static_cast<size_t>(count), 0xa5);
          std::vector<uint32_t> column(static_cast<size_t>(count));
          pm->GetRowRaw(x, y, count, raw.data(), 0xdeadbeef);
          pm->GetRowRGBA(x, y, count, colours.data());
          pm->GetRowIndices(x, y, count, indices.data());
          // The column is limited to one step beyond either side; with the full range of x most
          // trials would read nothing but the fill value.
          const int32_t cx = std::clamp(x, -1, pm->Width());
          pm->GetColumnRaw(cx, y, count, column.data(), 0xfeed);
          for (int32_t i = 0; i < count; ++i) {
            const int32_t ax = b.left + x + i, ay = b.top + y;
            const bool inside = b.Contains(plat::Point{ax, ay});
            const uint32_t native = inside ? pm->GetPixel(ax, ay) : 0;
            ASSERT_EQ(raw[i], inside ? native : 0xdeadbeef) << depth << " " << x << " " << y << " " << i;
            // Outside the image, colours read as empty white, but as 0 when the image holds plain
            // numbers. Inside, the single pixel goes through the image's own PixelToColor.
            const uint32_t colour = !inside ? (direct ? 0u : 0x00ffffffu) : pm->PixelToColor(native).Word();
            ASSERT_EQ(colours[i].Word(), colour) << depth << " " << x << " " << y << " " << i;
            const uint8_t index = !inside ? 0 : (depth <= 8 ? static_cast<uint8_t>(native) : 0xa5);
            ASSERT_EQ(indices[i], index) << depth << " " << x << " " << y << " " << i;
            const plat::Point down{b.left + cx, b.top + y + i};
            ASSERT_EQ(column[i], b.Contains(down) ? pm->GetPixel(down.x, down.y) : 0xfeed)
                << depth << " " << i;
          }
        }
      }
    }
  }
}

// Writes of every row form against a copy written pixel by pixel: the same bytes everywhere,
// so clipping and packing touch no neighbour.
TEST_F(RowsTest, WritesMatchSinglePixels) {
  for (int mode : {0, 4}) {
    SetRowAlignment(mode);
    for (int depth : kDepths) {
      for (bool direct : {false, true}) {
        // Depth 2 gets four entries, so a matched index fits in its two bits.
        auto pm = TestImage(depth, RandomPalette(rng, depth == 2 ? 4 : 16));
        pm->directValues = direct;
        Scribble(*pm);
        const plat::Rect b = pm->GetBounds();
        for (int trial = 0; trial < 120; ++trial) {
          // The reference is taken before the write under test. pm itself is not reset, so later
          // trials write over the results of earlier ones.
          auto ref = CopyOf(*pm);
          const int32_t x = Between(-50, 45), y = Between(-2, 6), count = Between(0, 100);
          // Some runs hold only ink and empty words, as read from a 1-bit image.
          const bool plain = trial % 7 == 6;
          std::vector<uint32_t> values(static_cast<size_t>(count));
          for (uint32_t& v : values) v = plain ? (Next() % 2 ? 0xff000000u : 0x00ffffffu) : AnyValue();
          // The form repeats every three trials and the plain runs every seven, so the plain runs
          // come round to all three forms: trial 6 is raw, 13 is colours and 20 is indexes.
          const int form = trial % 3;
          if (form == 0) {
            pm->PutRowRaw(x, y, count, values.data());
          } else if (form == 1) {
            std::vector<SColorRGBA> colours;
            for (uint32_t v : values) colours.push_back(SColorRGBA::FromWord(v));
            pm->PutRowRGBA(x, y, count, colours.data());
          } else {
            std::vector<uint8_t> bytes;
            for (uint32_t v : values) bytes.push_back(static_cast<uint8_t>(v));
            pm->PutRowIndices(x, y, count, bytes.data());
          }
          for (int32_t i = 0; i < count; ++i) {
            const int32_t ax = b.left + x + i, ay = b.top + y;
            if (!b.Contains(plat::Point{ax, ay})) continue;
            const uint32_t v = values[i];
            uint32_t native = ClampNative(depth, v);
            if (form == 2) {
              // An index write to a 16-bit or 32-bit image must change nothing, so the reference
              // keeps its old pixel.
              if (depth > 8) continue;
              native = ClampNative(depth, v & 0xff);
            } else if (form == 1 && !direct && depth != 32) {
              const SColorRGBA c = SColorRGBA::FromWord(v);
              switch (depth) {
                case 1:
                  // A 1-bit image decides between ink and empty by the colour itself, although
                  // this image has a palette too.
                  native = static_cast<uint32_t>(ColorToMonoPixel(c));
                  break;
                case 16:
                  native = ColorToPixel16(c);
                  break;
                default:
                  // The expected index comes from the image's own search, so this checks that row
                  // and single-colour matching agree. PaletteImagesStoreTheNearestEntry checks the
                  // match itself against brute force.
                  native = ClampNative(depth, ref->ColorToPaletteIndex(c));
                  break;
              }
            }
            // The value has to be clamped beforehand because SetPixel treats large values by a
            // rule of its own: at depth 8 it stores 0x00ffffff as 0, where a raw row write stores
            // 255.
            ref->SetPixel(ax, ay, native);
          }
          ASSERT_TRUE(SameBytes(*pm, *ref))
              << "depth " << depth << " form " << form << " " << x << " " << y << " " << count;
        }
      }
    }
  }
}

// Every start bit within two bytes and every length up to five bytes, set and cleared over
// bytes of both kinds: the run's bits change and no other bit, not even in the bytes around.
TEST(PackedBits, FillBitsChangesTheRunOnly) {
  for (const bool set : {true, false})
    for (int64_t d = 0; d < 16; ++d)
      for (int64_t n = 0; n <= 40; ++n) {
        SCOPED_TRACE(testing::Message() << "set " << set << " from " << d << " for " << n);
        uint8_t bytes[9];
        // The pattern starts 0x5a, 0x69, so the bytes mix ones and zeros and both setting and
        // clearing have bits to change. The furthest run ends at bit 54, in byte 6, which leaves
        // two bytes behind it to catch an overrun.
        for (int k = 0; k < 9; ++k) bytes[k] = static_cast<uint8_t>(0x5a ^ (k * 0x33));
        uint8_t expected[9];
        std::memcpy(expected, bytes, 9);
        for (int64_t i = d; i < d + n; ++i) {
          // Bit 0 of a run is the highest bit of its byte. Bit 10, for example, is mask 0x20 in
          // byte 1.
          const auto m = static_cast<uint8_t>(0x80u >> (i & 7));
          expected[i >> 3] = set ? static_cast<uint8_t>(expected[i >> 3] | m) : static_cast<uint8_t>(expected[i >> 3] & ~m);
        }
        FillBits(bytes, d, n, set);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 9), std::vector<uint8_t>(expected, expected + 9));
      }
}

// Every alignment of source and destination within two bytes, runs up to five bytes: the run's
// bits arrive and no other bit changes. The source block ends with the run's last byte, so a
// read past it shows under the sanitizer.
TEST(PackedBits, CopyBitsMovesExactlyTheRun) {
  uint32_t seed = 12345;
  // The byte is taken from bits 16 to 23 because the lowest bits of a generator modulo a power of
  // two repeat after very few steps.
  const auto next = [&] { return static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16); };
  const auto bit = [](const std::vector<uint8_t>& p, int64_t i) { return (p[static_cast<size_t>(i >> 3)] >> (7 - (i & 7))) & 1; };
  for (int64_t s = 0; s < 16; ++s)
    for (int64_t d = 0; d < 16; ++d)
      for (int64_t n = 0; n <= 40; ++n) {
        // Rounded up to the byte that holds the last bit: s = 5 and n = 6 need (11 + 7) / 8 = 2
        // bytes. The minimum of one covers the empty run at bit 0, where data() of an empty vector
        // could be null.
        std::vector<uint8_t> src(static_cast<size_t>(std::max<int64_t>((s + n + 7) / 8, 1)));
        for (uint8_t& b : src) b = next();
        std::vector<uint8_t> dst(8);
        for (uint8_t& b : dst) b = next();
        const std::vector<uint8_t> before = dst;
        CopyBits(dst.data(), d, src.data(), s, n);
        // All 64 destination bits are checked. Bit i of the run comes from source bit s + i - d,
        // and the rest must equal the copy made before the call.
        for (int64_t i = 0; i < 64; ++i)
          ASSERT_EQ(bit(dst, i), i >= d && i < d + n ? bit(src, s + i - d) : bit(before, i))
              << "from " << s << " to " << d << " for " << n << ", bit " << i;
      }
}

// Rows of runs both narrow enough for one word and wider: each row as CopyBits places it, the
// bits past the run kept. The last source row ends with the run's last byte.
TEST(PackedBits, CopyBitRowsMatchesCopyBitsPerRow) {
  uint32_t seed = 777;
  const auto next = [&] { return static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16); };
  // Eleven bytes hold the widest run of 80 bits and leave a byte over, whose contents must survive
  // in each row.
  constexpr int64_t kRows = 3, kDstRowBytes = 11;
  for (int64_t s = 0; s < 16; ++s)
    for (int64_t n = 0; n <= 80; ++n) {
      // The stride is one byte more than the run needs, so stepping by the run's width instead
      // would show. For s = 3 and n = 10 a row needs 2 bytes and the stride is 3, and the buffer
      // holds 2 * 3 + 2 = 8 bytes.
      const int64_t srcRowBytes = (s + n + 7) / 8 + 1;
      std::vector<uint8_t> src(static_cast<size_t>(std::max<int64_t>((kRows - 1) * srcRowBytes + (s + n + 7) / 8, 1)));
      for (uint8_t& b : src) b = next();
      std::vector<uint8_t> dst(static_cast<size_t>(kRows * kDstRowBytes));
      for (uint8_t& b : dst) b = next();
      std::vector<uint8_t> want = dst;
      for (int64_t y = 0; y < kRows; ++y) CopyBits(want.data() + y * kDstRowBytes, 0, src.data() + y * srcRowBytes, s, n);
      CopyBitRows(dst.data(), kDstRowBytes, src.data(), srcRowBytes, s, n, kRows);
      ASSERT_EQ(dst, want) << "from " << s << " for " << n;
      // LoadBits64 is tried only where the run lies within eight bytes counted from its first one.
      // Zero length is left out because shifting a 64-bit value by 64 is undefined.
      if (n > 0 && (s & 7) + n <= 64) {
        // The run arrives at the top of the word, so the shift brings it down to the low bits.
        // Whatever lies below the run is shifted out and not checked.
        ASSERT_EQ(LoadBits64(src.data(), s, static_cast<int32_t>(n)) >> (64 - n),
                  [&] {
                    uint64_t v = 0;
                    for (int64_t i = s; i < s + n; ++i) v = v << 1 | ((src[static_cast<size_t>(i >> 3)] >> (7 - (i & 7))) & 1);
                    return v;
                  }())
            << "from " << s << " for " << n;
      }
    }
}

TEST_F(RowsTest, SpansMatchSinglePixels) {
  for (int depth : kDepths) {
    auto pm = TestImage(depth);
    Scribble(*pm);
    const plat::Rect b = pm->GetBounds();
    for (int trial = 0; trial < 200; ++trial) {
      auto ref = CopyOf(*pm);
      // Spans take absolute coordinates. The two ends come in either order and may both lie beyond
      // the same side. For a column, at - 25 runs from -20 to -5, so only columns -7 to -5 hit the
      // image.
      const int32_t a0 = Between(-60, 50), a1 = Between(-60, 50), at = Between(5, 20);
      const uint32_t v = AnyValue();
      const bool row = trial % 2 == 0;
      if (row)
        pm->FillRowSpan(a0, a1, at, v);
      else
        pm->FillColumnSpan(a0, a1, at - 25, v);
      // At depth 8 a span keeps the low byte instead of clamping, so 300 is stored as 44, while a
      // raw row write would give 255.
      uint32_t native = depth == 8 ? (v & 0xff) : ClampNative(depth, v);
      // Both ends belong to the span, so equal ends still fill one pixel.
      for (int32_t p = std::min(a0, a1); p <= std::max(a0, a1); ++p) {
        const plat::Point pt = row ? plat::Point{p, at} : plat::Point{at - 25, p};
        if (b.Contains(pt)) ref->SetPixel(pt.x, pt.y, native);
      }
      ASSERT_TRUE(SameBytes(*pm, *ref)) << depth << " " << a0 << " " << a1 << " " << at;
    }
  }
}

TEST_F(RowsTest, PixelLayoutOfEachDepth) {
  SetRowAlignment(0);
  struct Case {
    int depth;
    std::vector<uint32_t> pixels;  // a row of pixels, left to right
    std::vector<uint8_t> bytes;    // how the row is stored
  };
  // Below 8 bits the leftmost pixel takes the highest bits: 3, 0, 1, 2 is 11 00 01 10, or 0xc6.
  // The 16-bit and 32-bit pixels are stored low byte first. The unused bits of a last byte are
  // expected to be 0, which relies on a new image starting out zeroed.
  const Case cases[] = {
      {1, {1, 0, 0, 0, 0, 0, 0, 1, 1}, {0x81, 0x80}},
      {2, {3, 0, 1, 2, 1}, {0xc6, 0x40}},
      {4, {0xa, 0x5, 0xf}, {0xa5, 0xf0}},
      {8, {0x12, 0xfe}, {0x12, 0xfe}},
      {16, {0x1234, 0xffff}, {0x34, 0x12, 0xff, 0xff}},
      {32, {0xaabbccdd}, {0xdd, 0xcc, 0xbb, 0xaa}},
  };
  for (const Case& c : cases) {
    const auto n = static_cast<int32_t>(c.pixels.size());
    CPixMap pm(plat::Rect{100, -50, 100 + n, -49}, c.depth);
    pm.PutRowRaw(0, 0, n, c.pixels.data());
    EXPECT_EQ(std::vector<uint8_t>(pm.GetPixels(), pm.GetPixels() + c.bytes.size()), c.bytes) << c.depth;
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(pm.GetPixel(100 + i, -50), c.pixels[i]) << c.depth << " " << i;
  }
}

TEST_F(RowsTest, RowsAreRelativeAndPixelsAbsolute) {
  CPixMap pm(plat::Rect{10, 20, 14, 23}, 8);
  pm.SetPixel(11, 21, 7);
  uint32_t row[4];
  pm.GetRowRaw(0, 1, 4, row, 99);
  EXPECT_EQ(row[1], 7u);
  pm.GetRowRaw(0, 21, 4, row, 99);  // an absolute row number lies outside
  EXPECT_EQ(row[0], 99u);
  const uint32_t one = 5;
  // Relative column 3 and row 2 are pixel (13, 22). RowAddress, in contrast, takes the absolute
  // row, so 22 gives the third row of the buffer.
  pm.PutRowRaw(3, 2, 1, &one);
  EXPECT_EQ(pm.GetPixel(13, 22), 5u);
  EXPECT_EQ(pm.RowAddress(22), pm.GetPixels() + 2 * pm.GetRowBytes());
}

TEST_F(RowsTest, ColourRowEdgeCases) {
  // A run that starts left of the image and ends right of it.
  CPixMap wide(plat::Rect{0, 0, 5, 1}, 32);
  const uint32_t five[5] = {0xff000001, 0xff000002, 0xff000003, 0xff000004, 0x80000005};
  wide.PutRowRaw(0, 0, 5, five);
  SColorRGBA got[10];
  // The first three places lie left of the image, so its five pixels land at 3 to 7 and the last
  // two places are outside again.
  wide.GetRowRGBA(-3, 0, 10, got);
  const uint32_t expect[10] = {0x00ffffff, 0x00ffffff, 0x00ffffff, 0xff000001, 0xff000002,
                               0xff000003, 0xff000004, 0x80000005, 0x00ffffff, 0x00ffffff};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i].Word(), expect[i]) << i;
  wide.GetRowRGBAOnWhite(4, 0, 2, got);
  EXPECT_EQ(got[0].Word(), 0xff7f7f81u);  // alpha 0x80 over white: (255 * 127 + 128 * 5) / 255
  EXPECT_EQ(got[1].Word(), 0xffffffffu);

  // 1-bit: whole ink bytes and single bits.
  uint8_t bits[4] = {0xff, 0x80, 0x00, 0x00};
  // The first nine bits are ink: all of byte 0 and the top bit of byte 1. Reading ten pixels
  // therefore ends on an empty one within the second byte.
  CPixMap mono(plat::Rect{0, 0, 16, 1}, 1, nullptr, 4, bits, false);
  mono.GetRowRGBA(0, 0, 10, got);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i].Word(), i < 9 ? 0xff000000u : 0x00ffffffu) << i;

  // Index 0 is empty white whatever entry 0 holds.
  PaletteRef p = NewPalette(16);
  SetPaletteEntryRGB(p.get(), 0, 0, 0, 0);
  SetPaletteEntryRGB(p.get(), 5, 10, 20, 30);
  CPixMap four(plat::Rect{0, 0, 2, 1}, 4, p);
  const uint32_t idx[2] = {0, 5};
  four.PutRowRaw(0, 0, 2, idx);
  four.GetRowRGBA(0, 0, 2, got);
  EXPECT_EQ(got[0].Word(), 0x00ffffffu);
  EXPECT_EQ(got[1].Word(), 0xff0a141eu);

  // 16-bit: both forms of empty white.
  CPixMap sixteen(plat::Rect{0, 0, 3, 1}, 16);
  // Emptiness depends on the low 15 bits alone: with or without bit 15, all ones is empty white.
  // In 0x8000 those bits are zero, so it reads as opaque black.
  const uint32_t words[3] = {0xffff, 0x7fff, 0x8000};
  sixteen.PutRowRaw(0, 0, 3, words);
  sixteen.GetRowRGBA(0, 0, 3, got);
  EXPECT_EQ(got[0].Word(), 0x00ffffffu);
  EXPECT_EQ(got[1].Word(), 0x00ffffffu);
  EXPECT_EQ(got[2].Word(), 0xff000000u);

  // An image without pixels reads empty and ignores writes.
  CPixMap none;
  none.GetRowRGBA(0, 0, 3, got);
  EXPECT_EQ(got[2].Word(), 0x00ffffffu);
  none.PutRowRGBA(0, 0, 3, got);
  none.FillRowSpan(0, 5, 0, 1);
}

TEST_F(RowsTest, RawWritesClampToTheDepth) {
  struct Case {
    int depth;
    uint32_t value, stored;
  };
  const Case cases[] = {{8, 300, 255}, {8, 256, 255}, {8, 255, 255},         {2, 7, 3},
                        {4, 16, 15},   {1, 2, 1},     {16, 0x12345, 0x2345}, {32, 0x12345678, 0x12345678}};
  for (const Case& c : cases) {
    CPixMap pm(plat::Rect{0, 0, 1, 1}, c.depth);
    pm.PutRowRaw(0, 0, 1, &c.value);
    EXPECT_EQ(pm.GetPixel(0, 0), c.stored) << c.depth << " " << c.value;
  }
  struct SetCase {
    int depth;
    uint32_t value, stored;
  };
  // SetPixel takes 0x00ffffff as the empty colour and stores 0 at depths 2 and 8, while 0x01000000
  // clamps to 255. At depth 1 the same word is simply nonzero and gives 1, and at depth 16 its low
  // half 0xffff remains, which reads as empty.
  for (SetCase c :
       {SetCase{8, 0x00ffffff, 0}, SetCase{8, 0x01000000, 255}, SetCase{16, 0x00ffffff, 0xffff},
        SetCase{2, 0x00ffffff, 0}, SetCase{1, 0x00ffffff, 1}, SetCase{32, 0x00ffffff, 0x00ffffff}}) {
    CPixMap pm(plat::Rect{3, 3, 4, 4}, c.depth);
    pm.SetPixel(3, 3, c.value);
    EXPECT_EQ(pm.GetPixel(3, 3), c.stored) << c.depth << " " << std::hex << c.value;
  }
}

TEST_F(RowsTest, DirectValuesAreNumbers) {
  PaletteRef p = NewPalette(256);
  for (int i = 0; i < 256; ++i) SetPaletteEntryRGB(p.get(), i, static_cast<uint8_t>(i), 0, 0);
  // Both images have the same palette and receive the same words; only directValues differs, so
  // any difference in what they store comes from that flag.
  CPixMap levels(plat::Rect{0, 0, 2, 1}, 8, p), image(plat::Rect{0, 0, 2, 1}, 8, p);
  levels.directValues = 1;
  // As a number the first word is 128. The second is far above 255 and clamps, but as a colour it
  // is red 128, which is entry 128 of the palette.
  const SColorRGBA in[2] = {SColorRGBA::FromWord(0x00000080), SColorRGBA::FromWord(0xff800000)};
  levels.PutRowRGBA(0, 0, 2, in);
  image.PutRowRGBA(0, 0, 2, in);
  EXPECT_EQ(levels.GetPixel(0, 0), 128u);  // stored as it is
  EXPECT_EQ(levels.GetPixel(1, 0), 255u);  // clamped
  EXPECT_EQ(image.GetPixel(1, 0), 128u);   // matched to the entry (128, 0, 0)
  SColorRGBA out[3];
  levels.GetRowRGBA(0, 0, 3, out);
  EXPECT_EQ(out[0].Word(), 128u);
  EXPECT_EQ(out[2].Word(), 0u);  // outside reads the empty value 0
}

// Colours written into a palette image land on the nearest entry found by brute force; grey
// palettes go by darkness.
TEST_F(RowsTest, PaletteImagesStoreTheNearestEntry) {
  PaletteRef colourPalette = RandomPalette(rng, 256);
  CPixMap pm(plat::Rect{0, 0, 4000, 1}, 8, colourPalette);
  std::vector<SColorRGBA> colours;
  for (int i = 0; i < 4000; ++i) {
    // A quarter of the colours get a random alpha, so translucent ones are matched as well. On top
    // of that, one in seven is the empty white word.
    const uint32_t alpha = i % 4 == 0 ? Next() & 255 : 255;
    colours.push_back(SColorRGBA::FromWord(i % 7 == 0 ? 0x00ffffff : (alpha << 24 | (Next() & 0xffffff))));
  }
  pm.PutRowRGBA(0, 0, 4000, colours.data());
  for (int i = 0; i < 4000; ++i)
    ASSERT_EQ(pm.GetPixel(i, 0),
              static_cast<uint32_t>(pixtest::BruteForceNearest(*colourPalette, colours[i].Word())))
        << i;

  // Entry 1 keeps the black that a new palette starts with, so this palette is white, then black.
  // The transparent black below lands on entry 0 because alpha 0 counts as empty, not as dark.
  PaletteRef bw = NewPalette(2);
  SetPaletteEntryRGB(bw.get(), 0, 255, 255, 255);
  CPixMap grey(plat::Rect{0, 0, 3, 1}, 2, bw);
  const SColorRGBA g[3] = {SColorRGBA::FromWord(0xff808080), SColorRGBA::FromWord(0xff7f7f7f),
                           SColorRGBA::FromWord(0x00000000)};
  grey.PutRowRGBA(0, 0, 3, g);
  uint32_t stored[3];
  grey.GetRowRaw(0, 0, 3, stored, 9);
  EXPECT_EQ(stored[0], 0u);  // darkness 127
  EXPECT_EQ(stored[1], 1u);  // darkness 128
  EXPECT_EQ(stored[2], 0u);
}

TEST_F(RowsTest, MasksFromIndexes) {
  struct Case {
    int depth;
    std::vector<uint8_t> indexes, mask, inverted;
  };
  // A nonzero index covers the levels up to the end of its step: at depth 2 index 1 gives 2 * 64 -
  // 1 = 127, at depth 4 it gives 2 * 16 - 1 = 31. Index 0 is plain 0, not 63 or 15. The inverted
  // mask is 255 less the mask, so 191 becomes 64.
  const Case cases[] = {
      {1, {0, 1}, {0, 255}, {255, 0}},
      {2, {0, 1, 2, 3}, {0, 127, 191, 255}, {255, 128, 64, 0}},
      {4, {0, 1, 15}, {0, 31, 255}, {255, 224, 0}},
      {8, {0, 9, 255}, {0, 9, 255}, {255, 246, 0}},
  };
  for (const Case& c : cases) {
    const auto n = static_cast<int32_t>(c.indexes.size());
    CPixMap pm(plat::Rect{0, 0, n, 1}, c.depth);
    pm.PutRowIndices(0, 0, n, c.indexes.data());
    std::vector<uint8_t> out(static_cast<size_t>(n) + 1);
    // One element more than the image is wide is requested, so the last one shows what a place
    // outside gets: 0, or 255 when inverted.
    EXPECT_TRUE(pm.GetRowMask(0, 0, n + 1, out.data(), false));
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + n), c.mask) << c.depth;
    EXPECT_EQ(out[static_cast<size_t>(n)], 0) << c.depth;  // outside
    EXPECT_TRUE(pm.GetRowMask(0, 0, n + 1, out.data(), true));
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + n), c.inverted) << c.depth;
    EXPECT_EQ(out[static_cast<size_t>(n)], 255) << c.depth;
  }
  CPixMap blank(plat::Rect{0, 0, 4, 1}, 2);
  uint8_t out[4];
  // A row with nothing painted returns false, which lets a caller tell it apart without scanning
  // the mask.
  EXPECT_FALSE(blank.GetRowMask(0, 0, 4, out, false));
  CPixMap deep(plat::Rect{0, 0, 2, 1}, 32);
  uint8_t keep[4] = {7, 7, 7, 7};
  // The read starts at -1, so element 0 lies left of the image and is cleared, while element 1 is
  // the first real pixel and keeps its 7.
  EXPECT_FALSE(deep.GetRowMask(-1, 0, 4, keep, false));
  EXPECT_EQ(keep[0], 0);  // outside part
  EXPECT_EQ(keep[1], 7);  // deep pixels are not converted
}

TEST_F(RowsTest, RowPaddingIsCleared) {
  // The checks read bytes 2 and 3 of a row that has pixels in only two, so this mode has to pad
  // the rows to at least four bytes.
  SetRowAlignment(2);
  // Eleven 1-bit pixels leave 3 in the second byte, 0xe0. Five 2-bit pixels leave one, 0xc0, and
  // three 4-bit pixels leave one, 0xf0.
  for (auto [depth, width, lastByte] : {std::tuple{1, 11, 0xe0}, {2, 5, 0xc0}, {4, 3, 0xf0}}) {
    CPixMap pm(plat::Rect{0, 0, width, 2}, depth);
    std::memset(pm.GetPixels(), 0xff, static_cast<size_t>(2 * pm.GetRowBytes()));
    pm.ClearRowPadding();
    for (int y = 0; y < 2; ++y) {
      const uint8_t* row = pm.GetPixels() + y * pm.GetRowBytes();
      EXPECT_EQ(row[0], 0xff) << depth;
      EXPECT_EQ(row[1], lastByte) << depth;
      EXPECT_EQ(row[2], 0) << depth;
      EXPECT_EQ(row[3], 0) << depth;
    }
  }
  CPixMap eight(plat::Rect{0, 0, 1, 1}, 8);
  std::memset(eight.GetPixels(), 0xff, 2);
  eight.ClearRowPadding();
  EXPECT_EQ(eight.GetPixels()[1], 0xff);  // deeper images keep their padding
}

TEST_F(RowsTest, SpanEdgeCases) {
  CPixMap mono(plat::Rect{0, 0, 16, 2}, 1);
  // The ends are given backwards and both are filled, so columns 2 to 9 become ink.
  mono.FillRowSpan(9, 2, 1, 1);
  uint32_t row[16];
  mono.GetRowRaw(0, 1, 16, row, 9);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(row[i], i >= 2 && i <= 9 ? 1u : 0u) << i;
  // Neither span touches the image: the first ends left of it, the second names row 2 of an image
  // with rows 0 and 1.
  mono.FillRowSpan(-9, -2, 0, 1);
  mono.FillRowSpan(3, 4, 2, 1);
  mono.GetRowRaw(0, 0, 16, row, 9);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(row[i], 0u);
  CPixMap eight(plat::Rect{0, 0, 4, 1}, 8);
  eight.FillRowSpan(0, 3, 0, 0x1ff);
  EXPECT_EQ(eight.GetPixel(3, 0), 0xffu);  // the low byte
  // The length of this span does not fit in 32 bits, so the ends have to be clipped to the image
  // before a width is computed from them.
  eight.FillRowSpan(INT32_MIN, INT32_MAX, 0, 0x102);
  EXPECT_EQ(eight.GetPixel(0, 0), 2u);
}

TEST_F(RowsTest, BlendingSpans) {
  CPixMap pm(plat::Rect{0, 0, 4, 3}, 32);
  const SColorRGBA half = SColorRGBA::FromWord(0x80000000);
  pm.BlendRowSpan(2, 1, 0, half, false);
  EXPECT_EQ(pm.GetPixel(0, 0), 0x00ffffffu);
  EXPECT_EQ(pm.GetPixel(1, 0), 0x80000000u);  // onto nothing the colour itself
  pm.BlendRowSpan(1, 1, 0, half, true);
  // Two layers of alpha 0x80 cover about three quarters, so about a quarter of the white shows
  // through: 0x40.
  EXPECT_EQ(pm.GetPixel(1, 0), 0xff404040u);  // two half blacks, then flattened on white
  // Column 3 is filled from row 5 up to row -5, clipped to rows 0 to 2.
  pm.BlendColumnSpan(5, -5, 3, SColorRGBA::FromWord(0xff112233), false);
  EXPECT_EQ(pm.GetPixel(3, 2), 0xff112233u);

  CPixMap dim(plat::Rect{0, 0, 4, 4}, 32);
  // The first flag selects the area outside the rectangle, and false, as used below, the area
  // inside. Right and bottom are exclusive, which is why column 3 stays empty in the second image.
  dim.BlendOutsideRect(1, 1, 3, 3, SColorRGBA::FromWord(0xff000000), true, false);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const bool in = x >= 1 && x < 3 && y >= 1 && y < 3;
      EXPECT_EQ(dim.GetPixel(x, y), in ? 0x00ffffffu : 0xff000000u) << x << "," << y;
    }
  CPixMap inside(plat::Rect{0, 0, 4, 4}, 32);
  inside.BlendOutsideRect(1, 1, 3, 3, SColorRGBA::FromWord(0xff000000), false, false);
  EXPECT_EQ(inside.GetPixel(1, 1), 0xff000000u);
  EXPECT_EQ(inside.GetPixel(3, 1), 0x00ffffffu);
  CPixMap eight(plat::Rect{0, 0, 2, 1}, 8);
  eight.BlendRowSpan(0, 1, 0, half, false);  // only 32-bit images blend
  EXPECT_EQ(eight.GetPixel(0, 0), 0u);
}

TEST_F(RowsTest, RectanglesAndSmallPixelOperations) {
  CPixMap pm(plat::Rect{0, 0, 3, 2}, 32);
  std::vector<SColorRGBA> rect(8);
  for (size_t i = 0; i < rect.size(); ++i)
    rect[i] = SColorRGBA::FromWord(0xff000000u | static_cast<uint32_t>(i));
  // The source is packed two colours to a row. Colours 0 to 3 fill rows 0 and 1, and 4 to 7 would
  // go to rows 2 and 3, which the image does not have; reading them back gives empty white.
  pm.PutRectRGBA(1, 0, 2, 4, rect.data());  // the right two columns, rows past the bottom ignored
  std::vector<SColorRGBA> back(8);
  pm.GetRectRGBA(1, 0, 2, 4, back.data());
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(back[i].Word(), i < 4 ? rect[i].Word() : 0x00ffffffu) << i;

  // Pixel (0, 0) was never written and still holds empty white, 0x00ffffff. Inverting makes it
  // opaque black, so the operation does not preserve emptiness.
  pm.ForEachPixelColor([](SColorRGBA& c) { c.Invert(); });
  EXPECT_EQ(pm.GetPixel(0, 0), 0xff000000u);
  EXPECT_EQ(pm.GetPixel(1, 0), 0xffffffffu);

  CPixMap idx(plat::Rect{5, 5, 7, 7}, 4);
  const uint8_t in[4] = {1, 2, 3, 200};
  idx.PutRowsIndices(0, 0, 2, 2, in);
  uint8_t out[6];
  // Three rows are read from an image of two. The last pair comes back as 0, and the 200 written
  // before was clamped to 15, the most a 4-bit pixel holds.
  idx.GetRowsIndices(0, 0, 2, 3, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{1, 2, 3, 15, 0, 0}));

  // The call swaps between its two values: a pixel equal to 1 becomes 9, and the same call turns
  // it back.
  idx.TogglePixel(5, 5, 1, 9);
  EXPECT_EQ(idx.GetPixel(5, 5), 9u);
  idx.TogglePixel(5, 5, 1, 9);
  EXPECT_EQ(idx.GetPixel(5, 5), 1u);
  idx.TogglePixel(4, 5, 1, 9);  // outside: nothing
  EXPECT_TRUE(idx.PixelEquals(6, 6, 15));
  // (7, 6) is just past the right edge. A place outside equals nothing, not even 0, the value that
  // index reads give there.
  EXPECT_FALSE(idx.PixelEquals(7, 6, 0));

  CPixMap cover(plat::Rect{0, 0, 2, 1}, 8);
  // The byte is only ever raised, so 30 after 40 leaves 40. The returned pointer leads to the
  // stored byte and is null outside the image, so it must be checked unless the position is known
  // to be inside.
  EXPECT_EQ(*cover.RaiseByte(1, 0, 40), 40);
  EXPECT_EQ(*cover.RaiseByte(1, 0, 30), 40);
  EXPECT_EQ(cover.RaiseByte(2, 0, 30), nullptr);
  uint8_t bytes[3];
  cover.GetRowBytes8(0, 0, 3, bytes);
  EXPECT_EQ(bytes[1], 40);
  EXPECT_EQ(bytes[2], 0);
}

}  // namespace
