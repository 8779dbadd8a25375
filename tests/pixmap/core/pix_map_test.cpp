/*
 * Checks how pixel maps size their rows, set their format, own or borrow pixel memory, clear to an
 * empty value and turn colours into pixel values and back. Most tests walk a table of cases, build
 * a small image for each row and compare what it reports, using ErrorCodeOf to turn a thrown error
 * into a code that can be compared. The row alignment mode, the standard palettes and the store of
 * inverse colour tables are shared by the whole process, so the fixture resets them after each
 * test. Within a test, the alignment mode must be set before the image is built, because it
 * decides the row size.
 */
#include "pixmap/core/pix_map.h"
#include "pixmap/colour/inv_color_table.h"

#include "pixmap_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using pixtest::ErrorCodeOf;

class PixMapTest : public ::testing::Test {
protected:
  void TearDown() override {
    ResetRowAlignment();
    ResetStandardPalettes();
    ResetInvColorTableStorage();
  }
};

TEST_F(PixMapTest, RowBytesUnderEveryAlignmentMode) {
  // Stands for an expected exception; no real row size is negative, so it cannot clash with one.
  constexpr int kThrows = -1;
  struct Case {
    int32_t width;
    int depth;
    int bytes[5];  // modes 0..4
  };
  // Modes 0 to 4 pad a row to a multiple of 1, 2, 4, 8 or 16 bytes. Nine 1-bit pixels need 2
  // bytes, which become 2, 2, 4, 8, 16. A padded row must stay below 0x8000, because bit 15 of the
  // stored value is a flag: 8191 pixels of 32 bits take 32764 bytes, but mode 3 would round that
  // to 32768, so it throws.
  const Case cases[] = {
      {1, 1, {1, 2, 4, 8, 16}},
      {9, 1, {2, 2, 4, 8, 16}},
      {17, 1, {3, 4, 4, 8, 16}},
      {3, 2, {1, 2, 4, 8, 16}},
      {5, 4, {3, 4, 4, 8, 16}},
      {5, 8, {5, 6, 8, 8, 16}},
      {3, 16, {6, 6, 8, 8, 16}},
      {5, 32, {20, 20, 20, 24, 32}},
      {32767, 1, {4096, 4096, 4096, 4096, 4096}},
      {32767, 8, {32767, kThrows, kThrows, kThrows, kThrows}},
      {16383, 16, {32766, 32766, kThrows, kThrows, kThrows}},
      {8191, 32, {32764, 32764, 32764, kThrows, kThrows}},  // the widest 32-bit row
      {8192, 32, {kThrows, kThrows, kThrows, kThrows, kThrows}},
      {-1, 1, {kThrows, kThrows, kThrows, kThrows, kThrows}},
      {0x20000000, 32, {kThrows, kThrows, kThrows, kThrows, kThrows}},  // 2^34 bits
  };
  for (const Case& c : cases) {
    for (int mode = 0; mode < 5; ++mode) {
      SetRowAlignment(mode);
      if (c.bytes[mode] == kThrows) {
        EXPECT_EQ(ErrorCodeOf([&] { RowBytesForWidth(c.width, c.depth); }), ErrCode::kInternalCheck)
            << c.width << " x " << c.depth << " mode " << mode;
        continue;
      }
      EXPECT_EQ(RowBytesForWidth(c.width, c.depth), c.bytes[mode])
          << c.width << " x " << c.depth << " mode " << mode;
      // An image of that width gets the same rows, stored with bit 15.
      CPixMap pm(plat::Rect{-4, 7, -4 + c.width, 9}, c.depth);
      EXPECT_EQ(pm.GetRowBytes(), c.bytes[mode]);
      EXPECT_EQ(pm.GetStoredRowBytes(), 0x8000 | c.bytes[mode]);
      // Recomputing gives the created size only while the same mode is still set, so this stays
      // inside the loop.
      EXPECT_EQ(pm.ComputeRowBytes(), c.bytes[mode]);
    }
  }
  // The setter returns the previous mode, here the 4 left by the loop. It also stores a mode it
  // does not know, which is why the later call returns 7.
  EXPECT_EQ(SetRowAlignment(7), 4);
  EXPECT_EQ(RowBytesForWidth(100, 8), 0);  // unknown modes give no row
  EXPECT_EQ(ErrorCodeOf([] { CPixMap(plat::Rect{0, 0, 100, 1}, 8); }), ErrCode::kInternalCheck);
  EXPECT_EQ(SetRowAlignment(1), 7);
}

TEST_F(PixMapTest, MaxRowPixelsAndSizeLimits) {
  // The widest row always makes a pixel map, whatever the padding.
  struct Widest {
    int alignment, depth, pixels;
  };
  // The limit is the smaller of 0x7fff pixels and what the largest padded row holds. In mode 4
  // that row is 32752 bytes, so 32-bit images reach 32752 / 4 = 8188 pixels; 1-bit rows run into
  // the pixel limit first.
  for (auto [alignment, depth, pixels] :
       {Widest{1, 1, 0x7fff}, {1, 2, 0x7fff}, {1, 4, 0x7fff}, {1, 8, 32766}, {1, 16, 16383}, {1, 32, 8191},
        {0, 8, 0x7fff}, {2, 8, 32764}, {2, 16, 16382}, {4, 8, 32752}, {4, 32, 8188}}) {
    SetRowAlignment(alignment);
    EXPECT_EQ(GetMaxRowPixels(depth), pixels) << alignment << " " << depth;
    EXPECT_NO_THROW(CPixMap(plat::Rect{0, 0, pixels, 1}, depth)) << alignment << " " << depth;
  }
  // The loop ends in mode 4, whose widest 32-bit row is 8188 pixels; the last-but-one case below
  // expects 8191.
  ResetRowAlignment();
  struct Case {
    int depth;
    plat::Rect asked, given;
  };
  // The top left corner stays fixed and only right and bottom move. For the 32-bit case, 20000 by
  // 100 narrows to 8191 wide, the height becomes 100 * 8191 / 20000 = 40, and the corner (-10,
  // -20) gives right 8181 and bottom 20.
  const Case cases[] = {
      {1, {0, 0, 40000, 10}, {0, 0, 32767, 8}},         // width limit, height in proportion
      {1, {5, 6, 40005, 30006}, {5, 6, 14611, 10960}},  // then the 2e7-byte limit
      {8, {0, 0, 10000, 10000}, {0, 0, 4472, 4472}},    // scaled by sqrt(0.2)
      {8, {0, 0, 5000, 4000}, {0, 0, 5000, 4000}},      // exactly 2e7 bytes is allowed
      {32, {-10, -20, 19990, 80}, {-10, -20, 8181, 20}}, {8, {3, 3, 103, 3}, {3, 3, 103, 3}},  // no height
  };
  for (const Case& c : cases) EXPECT_EQ(LimitImageBounds(c.asked, c.depth), c.given) << c.depth;
}

TEST_F(PixMapTest, FormatFieldsByDepth) {
  PaletteRef pal = NewPalette(4);
  struct Case {
    int depth;
    uint16_t kind, components, bits;
    uint32_t planes;
    bool keepsPalette;
  };
  const Case cases[] = {{1, 0, 1, 1, 0, true}, {2, 0, 1, 2, 0, true},     {4, 0, 1, 4, 0, true},
                        {8, 0, 1, 8, 0, true}, {16, 16, 3, 5, 16, false}, {32, 16, 3, 8, 32, false}};
  for (const Case& c : cases) {
    // The format can be set on an image that has no pixels yet, and setting it allocates none.
    CPixMap pm;
    pm.SetPixelFormat(c.depth, pal);
    EXPECT_EQ(pm.GetDepth(), c.depth);
    EXPECT_EQ(pm.pixelKind, c.kind);
    EXPECT_EQ(pm.componentCount, c.components);
    EXPECT_EQ(pm.componentBits, c.bits);
    EXPECT_EQ(pm.planeBytes, c.planes);
    EXPECT_EQ(pm.packingSize, c.depth);
    EXPECT_EQ(pm.horizontalResolution, 0x00480000);
    EXPECT_EQ(pm.verticalResolution, 0x00480000);
    // The same palette is offered at every depth; 16 and 32 bits drop it, since their pixels hold
    // colours and not indexes.
    EXPECT_EQ(pm.GetPalette() == pal, c.keepsPalette) << c.depth;
    EXPECT_EQ(pm.GetPixels(), nullptr);
  }
  for (int depth : {0, 3, 5, 24, 64}) {
    CPixMap pm;
    EXPECT_EQ(ErrorCodeOf([&] { pm.SetPixelFormat(depth, nullptr); }), ErrCode::kInternalCheck) << depth;
  }
  // A depth whose rows do not fit the existing buffer is refused.
  CPixMap one(plat::Rect{0, 0, 16, 2}, 1);
  // Sixteen 32-bit pixels need 64 bytes a row, more than sixteen 1-bit pixels get in any padding
  // mode.
  EXPECT_EQ(ErrorCodeOf([&] { one.SetPixelFormat(32, nullptr); }), ErrCode::kInternalCheck);
}

TEST_F(PixMapTest, CreateOwnsCopiesOrWraps) {
  // The bounds have no width, so the image keeps neither pixels nor bounds. The pointer is a
  // made-up address that would crash if it were read.
  CPixMap empty(plat::Rect{10, 10, 10, 50}, 8, nullptr, 0, reinterpret_cast<void*>(16), false);
  EXPECT_EQ(empty.GetPixels(), nullptr);
  EXPECT_EQ(empty.GetBounds(), plat::Rect{});
  EXPECT_FALSE(empty.OwnsData());
  EXPECT_EQ(empty.foreColor.Word(), 0xff000000u);
  EXPECT_EQ(empty.backColor.Word(), 0x00ffffffu);

  std::vector<uint8_t> bits(4 * 3);
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(i + 1);
  {
    // The last argument chooses between borrowing the given pixels (false) and copying them
    // (true).
    CPixMap wrap(plat::Rect{5, 5, 9, 8}, 8, nullptr, 4, bits.data(), false);
    EXPECT_EQ(wrap.GetPixels(), bits.data());
    EXPECT_FALSE(wrap.OwnsData());
    // Coordinates are relative to the bounds: (6, 6) is row 1, column 1, so byte 4 + 1 = 5, which
    // holds 6.
    EXPECT_EQ(wrap.GetPixel(6, 6), 6u);
    // Writes through to the caller's buffer. It comes before the copy is made, so the copy holds
    // the 99 too and the comparison below matches.
    wrap.SetPixel(5, 5, 99);
    CPixMap copy(plat::Rect{5, 5, 9, 8}, 8, nullptr, 4, bits.data(), true);
    EXPECT_NE(copy.GetPixels(), bits.data());
    EXPECT_TRUE(copy.OwnsData());
    EXPECT_EQ(std::memcmp(copy.GetPixels(), bits.data(), bits.size()), 0);
  }  // the wrapped bits stay with their owner
  EXPECT_EQ(bits[0], 99);

  struct Bad {
    plat::Rect bounds;
    int depth;
    uint16_t rowBytes;
  };
  for (Bad b : {Bad{{0, 0, 4, 4}, 8, 0x8004},  // bit 15 given
                Bad{{0, 0, 9, 4}, 1, 1},       // too few bytes for 9 pixels
                Bad{{0, 0, 4, 4}, 3, 0}}) {    // no such depth
    CPixMap pm;
    EXPECT_EQ(ErrorCodeOf([&] { pm.Create(b.bounds, b.depth, b.rowBytes); }), ErrCode::kInternalCheck);
    EXPECT_EQ(pm.GetPixels(), nullptr);
  }
  // Sides that do not fit 32 bits, or pixels past 2 GB, are refused before anything is made.
  struct Huge {
    plat::Rect bounds;
    int32_t code;
  };
  // Too great a width fails the row size check and gives kInternalCheck. With a width that fits,
  // too great a height or total size gives kNoPixels.
  for (Huge h : {Huge{{0, 0, 8191, INT32_MAX}, ErrCode::kNoPixels},
                 Huge{{0, INT32_MIN, 8, INT32_MAX}, ErrCode::kNoPixels},
                 Huge{{INT32_MIN, 0, INT32_MAX, 1}, ErrCode::kInternalCheck}}) {
    CPixMap pm;
    EXPECT_EQ(ErrorCodeOf([&] { pm.Create(h.bounds, 32); }), h.code);
    EXPECT_EQ(pm.GetPixels(), nullptr);
  }

  // Creating again frees what the image owned.
  CPixMap again(plat::Rect{0, 0, 3, 3}, 32);
  again.Create(plat::Rect{1, 1, 2, 2}, 1);
  EXPECT_EQ(again.GetDepth(), 1);
  again.FreeData();
  EXPECT_EQ(again.GetPixels(), nullptr);
  EXPECT_EQ(again.GetBounds(), plat::Rect{});
}

TEST_F(PixMapTest, ClearingFillsTheEmptyValueByDepth) {
  struct Case {
    int depth;
    std::vector<uint8_t> row;  // bytes of a 2-pixel-wide row in mode 0
  };
  // Indexed depths clear to index 0. The 32-bit bytes are 0x00ffffff in little-endian order, white
  // with zero alpha.
  const Case cases[] = {{1, {0}},
                        {4, {0}},
                        {8, {0, 0}},
                        {16, {0xff, 0xff, 0xff, 0xff}},
                        {32, {0xff, 0xff, 0xff, 0x00, 0xff, 0xff, 0xff, 0x00}}};
  SetRowAlignment(0);
  for (const Case& c : cases) {
    // The 0x5a filling differs from every expected byte, so a byte that Clear skipped would show.
    std::vector<uint8_t> bits(c.row.size() * 2, 0x5a);
    CPixMap pm(plat::Rect{0, 0, 2, 2}, c.depth, nullptr, 0, bits.data(), false);
    pm.Clear();
    std::vector<uint8_t> expect = c.row;
    expect.insert(expect.end(), c.row.begin(), c.row.end());
    EXPECT_EQ(bits, expect) << c.depth;
  }
  // 32-bit rows of given row bytes that hold no whole number of pixels: every row is empty,
  // made new or cleared, not only the first.
  for (const bool made : {true, false}) {
    CPixMap pm;
    // Create takes the row bytes before the palette, the reverse of the constructor. Two pixels
    // fill 8 of the 13 bytes, and since 13 is no multiple of 4, row 1 starts one byte out of step
    // with a 4-byte pattern run on from row 0.
    pm.Create(plat::Rect{0, 0, 2, 3}, 32, 13, nullptr, nullptr, false);
    if (!made) {
      // A new image is already empty, so each row gets a painted pixel to prove that Clear reaches
      // it.
      for (int32_t y = 0; y < 3; ++y) pm.SetPixel(1, y, 0xff102030);
      pm.Clear();
    }
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 2; ++x) EXPECT_EQ(pm.GetPixel(x, y), 0x00ffffffu) << made << " " << x << "," << y;
  }
  std::vector<uint8_t> odd(5, 0);
  // Only whole pixels are filled: five bytes hold two 16-bit pixels, and the odd last byte keeps
  // its 0.
  ClearPixelBuffer(odd.size(), 16, odd.data());
  EXPECT_EQ(odd, (std::vector<uint8_t>{0xff, 0xff, 0xff, 0xff, 0}));
  EXPECT_EQ(ErrorCodeOf([] { ClearPixelBuffer(4, 8, nullptr); }), ErrCode::kInternalCheck);
}

// Greys from white at index 0 to black at the last index.
PaletteRef InvertedGreys(int n) {
  PaletteRef p = NewPalette(n);
  for (int i = 0; i < n; ++i) {
    // n must be at least 2, or the division is by zero. For n = 4 the greys are 255, 170, 85 and
    // 0.
    const auto v = static_cast<uint8_t>(255 - i * 255 / (n - 1));
    SetPaletteEntryRGB(p.get(), i, v, v, v);
  }
  return p;
}

TEST_F(PixMapTest, EmptyInkAndBackgroundValues) {
  struct Case {
    int depth;
    bool direct;
    uint32_t empty, ink;
  };
  // With direct values, empty is 0 and ink is every bit of the depth set. Without them, indexed
  // depths use the first and last index, while deep ones use white and black.
  const Case cases[] = {{1, false, 0, 1},
                        {2, false, 0, 3},
                        {8, false, 0, 255},
                        {16, false, 0x7fff, 0},
                        {32, false, 0x00ffffff, 0xff000000},
                        {1, true, 0, 1},
                        {4, true, 0, 15},
                        {8, true, 0, 255},
                        {16, true, 0, 0xffff},
                        {32, true, 0, 0xffffffff}};
  for (const Case& c : cases) {
    CPixMap pm(plat::Rect{0, 0, 1, 1}, c.depth, InvertedGreys(1 << std::min(c.depth, 8)));
    pm.directValues = c.direct;
    EXPECT_EQ(pm.GetEmptyValue(), c.empty) << c.depth << " " << c.direct;
    EXPECT_EQ(pm.GetInkValue(), c.ink) << c.depth << " " << c.direct;
  }
  CPixMap pm(plat::Rect{0, 0, 1, 1}, 8, InvertedGreys(256));
  pm.backColor = SColorRGBA::FromWord(0xff808080);
  // Grey 0x80 is 128, and entry 127 holds 255 - 127 = 128, an exact match.
  EXPECT_EQ(pm.GetBackgroundValue(), 127u);  // darkness 127 is index 127 of the inverted greys
  pm.ResetColors();
  EXPECT_EQ(pm.GetBackgroundValue(), 0u);
}

TEST_F(PixMapTest, ColourToPixelByDepth) {
  PaletteRef colours = NewPalette(4);
  SetPaletteEntryRGB(colours.get(), 1, 255, 0, 0);
  SetPaletteEntryRGB(colours.get(), 2, 0, 0, 255);
  SetPaletteEntryRGB(colours.get(), 3, 255, 255, 255);
  struct Case {
    int depth;
    bool direct;
    uint32_t colour, pixel;
  };
  // Empty white, with zero alpha, gives index 0, while opaque white is looked up and finds entry
  // 3. Direct values too large for the depth are clamped, not masked: 0x1234 becomes 255 at 8
  // bits, and 7 becomes 3 at 2 bits.
  const Case cases[] = {
      {32, false, 0x00ffffff, 0x00ffffff}, {32, true, 0x12345678, 0x12345678},
      {16, false, 0x00ffffff, 0x7fff},     {8, false, 0x00ffffff, 0},
      {1, false, 0x00ffffff, 0},           {1, false, 0xff000000, 1},
      {16, false, 0xffff0000, 0x7c00},     {8, false, 0xfff00010, 1},
      {8, false, 0xffffffff, 3},           {8, true, 0x00000080, 0x80},
      {8, true, 0x00001234, 255},          {2, true, 0x00000007, 3},
      {16, true, 0x00ffffff, 0x7fff},  // empty white is tested before direct values
  };
  for (const Case& c : cases) {
    CPixMap pm(plat::Rect{0, 0, 1, 1}, c.depth, colours);
    pm.directValues = c.direct;
    EXPECT_EQ(pm.ColorToPixel(SColorRGBA::FromWord(c.colour)), c.pixel)
        << c.depth << " " << std::hex << c.colour;
  }
  CPixMap pm(plat::Rect{0, 0, 1, 1}, 4, colours);
  // Index 0 reads as empty white; other indexes give their palette colour with full alpha.
  EXPECT_EQ(pm.PixelToColor(0).Word(), 0x00ffffffu);
  EXPECT_EQ(pm.PixelToColor(2).Word(), 0xff0000ffu);
  EXPECT_EQ(pm.PixelToColor(0x00ffffff).Word(), 0x00ffffffu);
  EXPECT_EQ(pm.GetPixelColor(5, 5).Word(), 0x00ffffffu);  // outside
  // Direct values pass through unchanged as the colour word, so a point outside now reads as 0,
  // the direct empty value.
  pm.directValues = 1;
  EXPECT_EQ(pm.PixelToColor(2).Word(), 2u);
  EXPECT_EQ(pm.GetPixelColor(5, 5).Word(), 0u);
}

TEST_F(PixMapTest, PaletteQueries) {
  PaletteRef a = NewInvertedGrayPalette(), b = NewInvertedGrayPalette();
  CPixMap pa(plat::Rect{0, 0, 1, 1}, 8, a), pb(plat::Rect{0, 0, 1, 1}, 8, b),
      pa2(plat::Rect{0, 0, 2, 2}, 8, a);
  EXPECT_FALSE(pa.HasSameFormat(pb));  // equal contents are not the same palette
  EXPECT_TRUE(pa.HasSameFormat(pa2));
  // Direct values do not go through the palette, so two different palettes no longer make the
  // formats differ.
  pa.directValues = pb.directValues = 1;
  EXPECT_TRUE(pa.HasSameFormat(pb));
  CPixMap one(plat::Rect{0, 0, 1, 1}, 1, a), otherOne(plat::Rect{0, 0, 1, 1}, 1, b);
  EXPECT_TRUE(one.HasSameFormat(otherOne));
  CPixMap deep(plat::Rect{0, 0, 1, 1}, 32);
  EXPECT_FALSE(deep.HasSameFormat(pa));

  EXPECT_TRUE(pa2.HasGrayPalette());
  EXPECT_FALSE(one.HasGrayPalette());
  EXPECT_FALSE(deep.HasGrayPalette());
  // No standard palette has been registered at this point, so there is nothing to match.
  EXPECT_FALSE(pa2.HasStandardPalette());
  SetStandardPalette(b, 8, true);
  EXPECT_TRUE(pa2.HasStandardPalette());  // same contents as the registered grey palette
  EXPECT_TRUE(deep.HasStandardPalette());
  EXPECT_EQ(pa2.GetIndexedPalette(), a.get());
  EXPECT_EQ(one.GetIndexedPalette(), nullptr);

  // The image's table follows its palette, and survives the store being emptied.
  CInvColorTable* before = pa2.GetInvColorTable();
  EXPECT_EQ(before, GetInvColorTableForPalette(a.get()));
  // The pointer held in before is not used after this, as the reset empties the store it came
  // from.
  ResetInvColorTableStorage();
  EXPECT_EQ(pa2.ColorToPaletteIndex(SColorRGBA::FromWord(0xff000000)), 255);
  EXPECT_EQ(pa2.GetInvColorTable(), GetInvColorTableForPalette(a.get()));
  PaletteRef colours = NewPalette(2);
  SetPaletteEntryRGB(colours.get(), 1, 255, 0, 0);
  // A new palette must also replace what the image knew of the old one: the grey test turns false
  // and a near red now finds entry 1.
  pa2.SetPalette(colours);
  EXPECT_FALSE(pa2.HasGrayPalette());
  EXPECT_EQ(pa2.ColorToPaletteIndex(SColorRGBA::FromWord(0xffee1010)), 1);
}

TEST_F(PixMapTest, ImagesShareTheirPalette) {
  PaletteRef p = NewInvertedGrayPalette();
  const LogPalette* raw = p.get();
  auto a = std::make_unique<CPixMap>(plat::Rect{0, 0, 4, 4}, 8, p);
  auto b = std::make_unique<CPixMap>(plat::Rect{0, 0, 4, 4}, 8, p);
  // Drops the test's own reference, leaving one for each image. The raw pointer holds none and is
  // valid only while an image keeps the palette alive.
  p.reset();
  EXPECT_EQ(raw->RefCount(), 2);
  a.reset();
  EXPECT_EQ(b->GetPalette()->Count(), 256);  // still alive for the other image
  EXPECT_EQ(b->GetPixelColor(0, 0).Word(), 0x00ffffffu);
  b.reset();  // the last holder frees it (LeakSanitizer checks)
}

}  // namespace
