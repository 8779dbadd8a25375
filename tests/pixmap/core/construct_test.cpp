/*
 * Exercises the ways pixels enter and leave an image: wrapped, adopted, copied, converted between
 * word orders, and drawn into a device context. Ownership decides who frees a block. An owning
 * image frees its own, so the tests hand it malloc or calloc memory; a wrapping one leaves the
 * caller's block alone; after a detach the caller has to free it. Several cases use bounds that do
 * not start at 0 or rows wider than their pixels, so offsets and padding are covered too.
 */
#include "pixmap/core/pix_map.h"
#include "pixmap/io/pix_map_dib.h"

#include "foundation/errors.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"

#include "pixmap_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using pixtest::ErrorCodeOf;

// Puts the row alignment back after each test, so that a changed setting cannot reach the next
// one.
class ConstructTest : public ::testing::Test {
protected:
  void TearDown() override { ResetRowAlignment(); }
};

TEST_F(ConstructTest, StorageInAndOut) {
  uint8_t bits[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  {
    CPixMap wrap(plat::Rect{10, 10, 10, 50}, 8, nullptr, 4, bits, false);
    EXPECT_FALSE(wrap.HasPixels());  // no width: empty even with bits
  }
  {
    CPixMap wrap(plat::Rect{0, 0, 4, 2}, 8, nullptr, 4, bits, false);
    EXPECT_FALSE(wrap.OwnsData());
    EXPECT_EQ(wrap.GetPixels(), bits);
  }  // destroying it leaves the caller's bits alone (AddressSanitizer would object)
  CPixMap pm;
  auto* owned = static_cast<uint8_t*>(std::malloc(8));
  std::memcpy(owned, bits, 8);
  pm.SetPixelFormat(8, nullptr);
  // Attach has no depth argument, so the format is set first. The top bit of the row bytes does
  // not count towards their size: 0x8004 means rows of 4 bytes, as DetachData reports.
  pm.Attach(owned, 0x8004, 0, 0, 4, 2, true);
  EXPECT_EQ(pm.GetPixel(3, 1), 8u);
  void* out = nullptr;
  uint16_t rb = 0;
  int32_t n = 0;
  pm.DetachData(out, rb, n);
  EXPECT_EQ(out, owned);
  EXPECT_EQ(rb, 4);
  EXPECT_EQ(n, 8);
  EXPECT_FALSE(pm.OwnsData());
  std::free(out);
  // A null block leaves an empty image: the bounds passed with it are dropped too.
  pm.Attach(nullptr, 0, 1, 2, 3, 4, true);
  EXPECT_FALSE(pm.HasPixels());
  EXPECT_EQ(pm.GetBounds(), plat::Rect{});
  pm.DetachData(out, rb, n);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(n, 0);
}

TEST_F(ConstructTest, FromAHeaderRecord) {
  // Owned pixels go with the image (the leak checker sees a failure); wrapped ones stay.
  uint8_t wrapped[4] = {0x80, 0, 0, 0};
  for (bool owns : {true, false}) {
    SPixMapHeader h;
    // Two rows of 2 bytes hold the 4 by 2 image at 4 bits. The left pixel sits in the high half of
    // its byte, so 0x80 reads as 8 at (5, 6).
    h.pixels = owns ? std::calloc(4, 1) : wrapped;
    h.rowBytes = 0x8002;
    h.bounds = plat::Rect{5, 6, 9, 8};
    h.packingSize = 4;
    h.pixelKind = 0;
    h.depth = 4;
    h.componentCount = 1;
    h.componentBits = 4;
    h.palette = GetSharedInvertedGrayPalette();
    h.reserved2 = 7;
    CPixMap pm(h, owns);
    EXPECT_EQ(pm.OwnsData(), owns);
    EXPECT_EQ(pm.GetBounds(), h.bounds);
    EXPECT_EQ(pm.GetRowBytes(), 2);
    EXPECT_EQ(pm.GetDepth(), 4);
    EXPECT_EQ(pm.reserved2, 7u);
    EXPECT_EQ(pm.GetPalette(), h.palette);
    EXPECT_EQ(pm.foreColor.Word(), kColorInk);
    EXPECT_EQ(pm.GetPixel(5, 6), owns ? 0u : 8u);
  }
  // Both images in the loop used the shared palette by pointer, so it is freed only after they are
  // gone.
  FreeSharedInvertedGrayPalette();
}

TEST_F(ConstructTest, RawBitsCopies) {
  CPixMap pm(plat::Rect{0, 0, 3, 2}, 8);  // rows of 4 bytes
  const uint8_t in[] = {1, 2, 3, 9, 4, 5, 6, 9};
  pm.CopyBitsFrom(in, 4);
  uint8_t out[12];
  // Row bytes of 0 mean the image's own, here 4. The 8 bytes of pixels do not fill the buffer, and
  // its last 4 bytes are cleared.
  pm.GetBits(out, sizeof out, 0);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 12), (std::vector<uint8_t>{1, 2, 3, 9, 4, 5, 6, 9, 0, 0, 0, 0}));
  pm.GetBits(out, sizeof out, 2);  // other row bytes: as many rows as fit, cut rows
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{1, 2, 4, 5, 0, 0}));
  pm.CopyBitsFrom(in, 2);  // shorter rows: the rest is cleared
  EXPECT_EQ(pm.GetPixel(2, 0), 0u);
  EXPECT_EQ(pm.GetPixel(0, 1), 3u);
  EXPECT_EQ(pm.GetPixel(1, 1), 9u);
  EXPECT_EQ(ErrorCodeOf([&] { pm.GetBits(out, 4, 0); }), ErrCode::kInternalCheck);
  EXPECT_EQ(ErrorCodeOf([&] { pm.GetBits(nullptr, 4, 0); }), ErrCode::kInternalCheck);
  // The length of 100 is more than the 8 bytes that the array and the image hold, so the copy has
  // to stop at the image's size.
  pm.SetBitsRaw(const_cast<uint8_t*>(in), 100, true);
  EXPECT_EQ(pm.GetPixel(0, 1), 4u);
  CPixMap none;
  EXPECT_EQ(ErrorCodeOf([&] { none.SetBitsRaw(out, 4, true); }), ErrCode::kNoPixels);
}

TEST_F(ConstructTest, ScannerRows) {
  CPixMap pm(plat::Rect{0, 0, 2, 1}, 32);
  const uint8_t rgb[] = {10, 20, 30, 1, 2, 3};
  // After the size come row bytes, bytes per pixel, bits per pixel and bits per sample. 24-bit
  // pixels are red, green, blue and get alpha 255; 32-bit ones put alpha first.
  EXPECT_TRUE(pm.SetBits(rgb, 2, 1, 6, 3, 24, 8));
  EXPECT_EQ(pm.GetPixel(0, 0), 0xff0a141eu);
  const uint8_t argb[] = {40, 10, 20, 30};
  EXPECT_TRUE(pm.SetBits(argb, 1, 1, 4, 4, 32, 8));
  EXPECT_EQ(pm.GetPixel(0, 0), 0x280a141eu);
  const uint8_t five[] = {31, 16};
  EXPECT_TRUE(pm.SetBits(five, 2, 1, 2, 1, 8, 5));
  EXPECT_EQ(pm.GetPixel(0, 0), 0xffffffffu);
  EXPECT_EQ(pm.GetPixel(1, 0), 0xff808080u);
  EXPECT_FALSE(pm.SetBits(rgb, 2, 1, 6, 2, 16, 8));
  EXPECT_FALSE(pm.SetBits(rgb, 1, 1, 6, 3, 48, 16));
  EXPECT_EQ(pm.GetPixel(1, 0), 0xff808080u);
  CPixMap mono(plat::Rect{0, 0, 20, 3}, 1);  // rows of 4 bytes
  // Ink in row 2 makes the clearing visible. The scan's rows have just 2 bytes for 20 pixels, so
  // the third byte of an image row is cleared as well.
  mono.FillRowSpan(0, 19, 2, 1);
  const uint8_t rows[] = {0xff, 0x0f, 0x80, 0xaa, 0xbb};
  EXPECT_TRUE(mono.SetBits(rows, 20, 2, 2, 1, 1, 1));
  EXPECT_EQ(mono.GetPixels()[0], 0xff);
  EXPECT_EQ(mono.GetPixels()[2], 0);
  EXPECT_EQ(mono.GetPixels()[4], 0x80);
  EXPECT_EQ(mono.CountRowPixels(0, 19, 2), 0);  // rows past the scan are cleared
}

TEST_F(ConstructTest, ColourWords) {
  uint32_t* words = static_cast<uint32_t*>(std::malloc(8));
  words[0] = 0xff112233u;
  words[1] = kColorEmpty;
  // At 32 bits the block is adopted and the caller's pointer is set to null, so it cannot be freed
  // twice. The 1-bit image below converts the words instead and leaves its pointer alone.
  CPixMap adopted(plat::Rect{0, 0, 2, 1}, 32, nullptr, words, true);
  EXPECT_EQ(words, nullptr);
  EXPECT_EQ(adopted.GetPixel(0, 0), 0xff112233u);
  uint32_t local[2] = {0xff000000u, 0xffffffffu};
  uint32_t* p = local;
  CPixMap mono(plat::Rect{0, 0, 2, 1}, 1, nullptr, p, false);
  EXPECT_EQ(p, local);
  EXPECT_EQ(mono.GetPixel(0, 0), 1u);
  EXPECT_EQ(mono.GetPixel(1, 0), 0u);

  // ExportRGBA returns a separate block and leaves the image as it was. CreateFromRGBA then takes
  // that block over, so rgba must not be freed here.
  uint32_t* rgba = adopted.ExportRGBA(2, 1);
  EXPECT_EQ(rgba[0], 0x112233ffu);
  EXPECT_EQ(rgba[1], 0xffffff00u);
  CPixMap back;
  back.CreateFromRGBA(2, 1, rgba);  // adopts the words
  EXPECT_TRUE(back.OwnsData());
  EXPECT_EQ(back.GetPixel(0, 0), 0xff112233u);
  uint32_t* detached = back.DetachAsRGBA(2, 1);
  EXPECT_EQ(detached[1], 0xffffff00u);
  EXPECT_FALSE(back.HasPixels());
  back.CreateFromRGBA(2, 1, nullptr);
  // The words are copied, so detached stays in RGBA order and is still the caller's to free.
  back.PutRGBAWords(2, 1, detached, true);
  EXPECT_EQ(detached[0], 0x112233ffu);
  EXPECT_EQ(back.GetPixel(0, 0), 0xff112233u);
  std::free(detached);
  back.SwapRedBlue();
  EXPECT_EQ(back.GetPixel(0, 0), 0xff332211u);
  EXPECT_EQ(ErrorCodeOf([&] { back.CreateFromRGBA(9000, 1, nullptr); }), ErrCode::kInternalCheck);

  const auto levels = adopted.ToGrayLevels8();
  EXPECT_EQ(levels->directValues, 1);
  EXPECT_EQ(levels->GetPixel(1, 0), 0u);
  CPixMap grey(plat::Rect{0, 0, 2, 1}, 32);
  grey.FromGrayLevels8(*levels);
  EXPECT_EQ(grey.GetPixel(1, 0), kColorEmpty);
  const uint32_t d = levels->GetPixel(0, 0);
  EXPECT_EQ(grey.GetPixel(0, 0), 0xff000000u | d << 16 | d << 8 | d);
}

TEST_F(ConstructTest, AlphaOperations) {
  CPixMap pm(plat::Rect{0, 0, 3, 1}, 32);
  pm.SetPixel(0, 0, 0xffff0000u);
  pm.SetPixel(1, 0, 0xff000000u);
  pm.SetPixel(2, 0, 0xff808080u);
  CPixMap dark(pm, true);
  // Coverage is 255 less the red channel, and the colour becomes black: pure red gives 0 and so is
  // empty, while 0x80 gives 0x7f.
  dark.MakeAlpha(true);
  EXPECT_EQ(dark.GetPixel(0, 0), kColorEmpty);
  EXPECT_EQ(dark.GetPixel(1, 0), 0xff000000u);
  EXPECT_EQ(dark.GetPixel(2, 0), 0x7f000000u);
  EXPECT_TRUE(dark.HasVaryingAlpha());
  // The match ignores alpha: the background word has alpha 0 and still clears the opaque black
  // pixel.
  pm.backColor = SColorRGBA::FromWord(0x00000000u);
  pm.MakeAlpha(false);
  EXPECT_EQ(pm.GetPixel(1, 0), 0x00000000u);
  EXPECT_EQ(pm.GetPixel(0, 0), 0xffff0000u);
  pm.SetOpaque(true);  // some alpha already: unchanged
  EXPECT_EQ(pm.GetPixel(1, 0), 0x00000000u);
  pm.SetOpaque(false);
  EXPECT_EQ(pm.GetPixel(1, 0), 0xff000000u);
  EXPECT_FALSE(pm.HasVaryingAlpha());
  EXPECT_EQ(ColorWithOpacity(SColorRGBA::FromWord(0x80112233u), 128).Word(), 0x40112233u);
  EXPECT_EQ(ColorWithOpacity(SColorRGBA::FromWord(0x80112233u), 255).Word(), 0x80112233u);
  pm.ColorizeByDarkness(plat::Rect{1, 0, 9, 9}, SColorRGBA::FromWord(0xff0000ffu));
  EXPECT_EQ(pm.GetPixel(1, 0), 0xff0000ffu);  // red 0: full strength
  EXPECT_EQ(pm.GetPixel(0, 0), 0xffff0000u);  // outside the rectangle
}

TEST_F(ConstructTest, DrawingSections) {
  CPixMapDIB dib(plat::Rect{5, 6, 8, 8});
  ASSERT_NE(dib.GetSection(), nullptr);
  EXPECT_EQ(dib.GetDepth(), 32);
  EXPECT_FALSE(dib.OwnsData());
  for (int32_t y = 6; y < 8; ++y)
    for (int32_t x = 5; x < 8; ++x) EXPECT_EQ(dib.GetPixel(x, y), 0xffffffffu);
  // Flattening: alpha 0 takes the pattern, alpha 255 keeps its colour.
  std::vector<SColorRGBA> pattern(256, SColorRGBA::FromWord(0xff102030u));
  // The pattern is indexed by the image's own coordinates, y * 16 + x, and not from its corner at
  // (5, 6).
  pattern[6 * 16 + 6] = SColorRGBA::FromWord(0xff405060u);
  dib.SetPixel(6, 6, 0x00aabbccu);
  dib.SetPixel(7, 6, 0xffaabbccu);
  // Over the pattern, red works out as (255 * 128 + 16 * 127) / 255 = 135, or 0x87.
  dib.SetPixel(5, 7, 0x80ffffffu);
  dib.FlattenOnPattern(pattern.data());
  EXPECT_EQ(dib.GetPixel(6, 6), 0xff405060u);
  EXPECT_EQ(dib.GetPixel(7, 6), 0xffaabbccu);
  EXPECT_EQ(dib.GetPixel(5, 7), 0xff878f97u);
  CPixMapDIB empty(plat::Rect{0, 0, 0, 4});
  EXPECT_FALSE(empty.HasPixels());
}

TEST_F(ConstructTest, CoverageImages) {
  CPixMap two(plat::Rect{0, 0, 2, 1}, 2, NewPalette(4));
  two.SetPixel(0, 0, 2);
  CPixMap four(plat::Rect{0, 0, 2, 1}, 4, NewPalette(16));
  four.SetPixel(1, 0, 1);
  // Samples are stretched to the full byte range: 2 of 3 gives 170, and 1 of 15 gives 17 below.
  CAlphaChannel a(two, true, true);
  EXPECT_EQ(a.GetPixel(0, 0), 170u);
  EXPECT_EQ(a.coverageFlag, 1);
  EXPECT_EQ(a.directValues, 1);
  EXPECT_EQ(a.GetPalette(), GetSharedInvertedGrayPalette());
  a.ExtractAlphaAll(four, true);
  EXPECT_EQ(a.GetPixel(1, 0), 17u);
  CPixMap deep(plat::Rect{1, 0, 3, 1}, 32);
  deep.SetPixel(1, 0, 0x42000000u);
  // Pixels are matched by coordinates: deep starts at x = 1, so x = 0 gets no coverage and x = 1
  // gets the alpha of deep's first pixel.
  a.ExtractAlpha(deep, plat::Rect{0, 0, 2, 1}, false);
  EXPECT_EQ(a.GetPixel(0, 0), 0u);  // no pixel there
  EXPECT_EQ(a.GetPixel(1, 0), 0x42u);
  uint8_t bytes[4] = {0, 10, 255, 1};
  CAlphaChannel inverted(plat::Rect{0, 0, 2, 2}, 2, bytes, true, true);
  EXPECT_EQ(inverted.GetPixel(0, 0), 255u);
  EXPECT_EQ(inverted.GetPixel(1, 1), 254u);
  EXPECT_EQ(bytes[0], 0);  // copied, so the caller's bytes stay
}

TEST_F(ConstructTest, PlatformBitmapsAndDrawingIntoADC) {
  plat::Surface surface(3, 2);
  surface.At(1, 1) = 0x00336699u;
  const CPixMap wrapped(surface, false, false);
  EXPECT_EQ(wrapped.GetPixels(), surface.Bits());
  EXPECT_EQ(wrapped.GetPixel(1, 1), 0x00336699u);
  // Making the pixels opaque needs a copy, since writing alpha 255 in place would change the
  // surface.
  const CPixMap opaque(surface, false, true);
  EXPECT_NE(opaque.GetPixels(), surface.Bits());
  EXPECT_EQ(opaque.GetPixel(1, 1), 0xff336699u);
  plat::MonoBitmap mono(9, 2);
  mono.Set(8, 1, true);
  const CPixMap monoWrapped(mono, false, false);
  EXPECT_EQ(monoWrapped.GetDepth(), 1);
  EXPECT_EQ(monoWrapped.GetPixel(8, 1), 1u);

  // An image drawn through a section lands flattened on white in the DC's surface.
  CPixMap pm(plat::Rect{0, 0, 2, 2}, 32);
  pm.SetPixel(0, 0, 0xff0000ffu);
  pm.SetPixel(1, 0, 0x80000000u);
  plat::Surface screen(6, 6);
  plat::DC dc(&screen);
  EXPECT_TRUE(pm.DrawViaDIB(dc, plat::Rect{2, 3, 4, 5}, plat::SRCCOPY, nullptr));
  EXPECT_EQ(screen.At(2, 3) & 0xffffff, 0x0000ffu);
  EXPECT_EQ(screen.At(3, 3) & 0xffffff, 0x7f7f7fu);
  EXPECT_EQ(screen.At(2, 4) & 0xffffff, 0xffffffu);
  EXPECT_EQ(screen.At(1, 3) & 0xffffff, 0u);
  // Each image pixel now covers 2 by 2, so (1, 1) still shows pixel (0, 0) and (2, 1) shows (1,
  // 0).
  EXPECT_TRUE(pm.DrawViaDIB(dc, plat::Rect{0, 0, 4, 4}, plat::SRCCOPY, nullptr));  // stretched
  EXPECT_EQ(screen.At(1, 1) & 0xffffff, 0x0000ffu);
  EXPECT_EQ(screen.At(2, 1) & 0xffffff, 0x7f7f7fu);
  const plat::Rect at{4, 4, 6, 6};
  // The first rectangle is in image coordinates and the second gives the place in the DC: image
  // pixel (1, 0) lands on (4, 4).
  EXPECT_TRUE(pm.DrawToDC(dc, plat::Rect{1, 0, 3, 2}, true, &at, nullptr));
  EXPECT_EQ(screen.At(4, 4) & 0xffffff, 0x7f7f7fu);
  EXPECT_EQ(screen.At(5, 4) & 0xffffff, 0xffffffu);  // outside the image: empty, on white
  const auto bitmap = pm.CreateHBitmap();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->Width(), 2);
  EXPECT_EQ(bitmap->At(0, 0) & 0xffffff, 0x0000ffu);
  EXPECT_EQ(CPixMap().CreateHBitmap(), nullptr);

  // Zoomed drawing: pattern around and under the image.
  plat::Surface view(8, 4);
  plat::DC viewDC(&view);
  std::vector<SColorRGBA> pattern(256, SColorRGBA::FromWord(0xff00ff00u));
  const plat::Rect extra{0, 0, 8, 4};
  // At zoom 2, view point (x, y) inside the rectangle shows image pixel ((x - 2) / 2, y / 2). For
  // the half-transparent pixel, 255 * 127 / 255 = 0x7f of the pattern's green remains.
  EXPECT_TRUE(pm.Draw(plat::Point{0, 0}, viewDC, 2, plat::Rect{2, 0, 6, 4}, pattern.data(), &extra));
  EXPECT_EQ(view.At(0, 0) & 0xffffff, 0x00ff00u);  // the extra area takes the pattern
  EXPECT_EQ(view.At(3, 1) & 0xffffff, 0x0000ffu);  // image pixel (0, 0) at twice the size
  EXPECT_EQ(view.At(2, 3) & 0xffffff, 0x00ff00u);  // empty pixels show the pattern
  EXPECT_EQ(view.At(4, 0) & 0xffffff, 0x007f00u);  // half-transparent black over green
}

}  // namespace
