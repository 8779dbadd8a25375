/*
 * Checks the pixel operations of a DC by drawing into tiny surfaces and comparing the resulting
 * words with values worked out by hand or by a plain loop. Raster codes and pen mix modes come
 * first, then mono conversion, pattern phase, stretching and overlapping copies, and last the clip
 * and saved state, 32-bit copies and creation limits. A test builds its surfaces, wraps each in a
 * DC, sets colours, brush or pen on the DC, draws, and then reads the surface directly. Reading
 * past the DC matters, because GetPixel is itself subject to the clip and viewport.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/gdi/dc.h"

using namespace plat;

namespace {

std::vector<uint32_t> RowWords(const Surface& s, int32_t y) {
  return std::vector<uint32_t>(s.Row(y), s.Row(y) + s.Width());
}

// Reads the surface as one run, which holds because rows follow each other without padding: a row
// of width 3 has a stride of 12 bytes.
std::vector<uint32_t> Words(const Surface& s) {
  return std::vector<uint32_t>(s.Row(0), s.Row(0) + s.Width() * s.Height());
}

// Nothing bounds x, so the list must not be longer than the surface is wide.
void PutRow(Surface& s, int32_t y, std::initializer_list<uint32_t> words) {
  int32_t x = 0;
  for (uint32_t w : words) s.At(x++, y) = w;
}

}  // namespace

// Every code on one row of hand-picked pixels. Destination alpha bytes are set to show that
// results keep 24 bits and a zero fourth byte. The pattern is the 50% checker: its set bits
// (even x on row 0) take the background colour, its clear bits the text colour.
TEST(PlatRaster, TernaryCodesOnHandDerivedPixels) {
  struct Case {
    const char* name;
    uint32_t rop;
    bool patternBrush;
    std::vector<uint32_t> expected;
  };
  // The last column is the most telling, with D = 123456, S = 0F0F0F and P = 336699. SRCINVERT
  // gives D ^ S = 1D3B59, DSxn its complement E2C4A6, and DSPxx goes on to ^ P, giving 2E5DC0.
  const std::vector<Case> cases = {
      {"SRCCOPY", SRCCOPY, false, {0xFFFFFF, 0x000000, 0x0000FF, 0x0F0F0F}},
      {"SRCAND", SRCAND, false, {0x000000, 0x000000, 0x000000, 0x020406}},
      {"SRCPAINT", SRCPAINT, false, {0xFFFFFF, 0xFFFFFF, 0x00FFFF, 0x1F3F5F}},
      {"SRCINVERT", SRCINVERT, false, {0xFFFFFF, 0xFFFFFF, 0x00FFFF, 0x1D3B59}},
      {"PATINVERT", PATINVERT, true, {0xF0F0F0, 0xCC9966, 0xF00FF0, 0x2152CF}},
      {"DSTINVERT", DSTINVERT, false, {0xFFFFFF, 0x000000, 0xFF00FF, 0xEDCBA9}},
      {"DSxn", 0x990066, false, {0x000000, 0x000000, 0xFF0000, 0xE2C4A6}},
      {"PATCOPY", PATCOPY, true, {0xF0F0F0, 0x336699, 0xF0F0F0, 0x336699}},
      {"MERGECOPY", MERGECOPY, true, {0xF0F0F0, 0x000000, 0x0000F0, 0x030609}},
      {"DSPxx", 0x00960169, true, {0x0F0F0F, 0xCC9966, 0xF00F0F, 0x2E5DC0}},
  };
  const Brush checker = Brush::MonoPattern({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface dst(4, 1);
    Surface src(4, 1);
    PutRow(dst, 0, {0x00000000, 0xFFFFFFFF, 0xFF00FF00, 0x00123456});
    PutRow(src, 0, {0x00FFFFFF, 0x00000000, 0x000000FF, 0x000F0F0F});
    DC d(&dst);
    DC s(&src);
    // Surface words hold red in the high byte of the three and a ColorRef holds it in the low one,
    // so ColorOf has to swap them. F0F0F0 would hide a missing swap, but 336699 would not.
    d.SetBkColor(Surface::ColorOf(0xF0F0F0));
    d.SetTextColor(Surface::ColorOf(0x336699));
    d.SelectBrush(c.patternBrush ? &checker : GetStockBrush(BLACK_BRUSH));
    ASSERT_TRUE(d.BitBlt(0, 0, 4, 1, &s, 0, 0, c.rop));
    EXPECT_EQ(RowWords(dst, 0), c.expected);
  }
}

// All 256 codes, fast paths and the general evaluation alike, against their truth tables bit
// by bit, with a colour pattern.
TEST(PlatRaster, EveryCodeFollowsItsTruthTable) {
  std::mt19937 rng(11);
  Surface pattern(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) pattern.At(x, y) = rng() & 0xFFFFFF;
  const Brush brush = Brush::Pattern(pattern);
  Surface src(8, 2);
  Surface start(8, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x) {
      src.At(x, y) = rng();
      start.At(x, y) = rng();
    }
  DC srcDC(&src);
  for (int code = 0; code < 256; ++code) {
    Surface dst(8, 2);
    // Every code must start from the same destination, since the expected value is worked out from
    // `start`.
    std::memcpy(dst.Bits(), start.Bits(), start.ByteSize());
    DC dc(&dst);
    dc.SelectBrush(&brush);
    // The truth table sits in bits 16 to 23. The low word is left zero here, so the result has to
    // come from the table byte alone.
    dc.BitBlt(0, 0, 8, 2, &srcDC, 0, 0, static_cast<uint32_t>(code) << 16);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 8; ++x) {
        const uint32_t p = pattern.At(x, y);
        const uint32_t sv = src.At(x, y);
        const uint32_t d = start.At(x, y);
        uint32_t want = 0;
        for (int b = 0; b < 24; ++b) {
          // Pattern, source and destination bits form a number from 0 to 7 that picks one bit of
          // the code. With code 0xCC and p = 0, s = 1, d = 0 the index is 2, and bit 2 of 11001100
          // is 1, the source bit.
          const int index = (((p >> b) & 1) << 2) | (((sv >> b) & 1) << 1) | ((d >> b) & 1);
          want |= ((static_cast<uint32_t>(code) >> index) & 1) << b;
        }
        ASSERT_EQ(dst.At(x, y), want) << "code 0x" << std::hex << code << " at " << x << "," << y;
      }
  }
}

// The 16 mix modes with pen 0xF0 over destination 0xCC in every channel.
TEST(PlatRaster, MixModesFollowTheirTruthTables) {
  const uint8_t expected[16] = {0x00, 0x03, 0x0C, 0x0F, 0x30, 0x33, 0x3C, 0x3F,
                                0xC0, 0xC3, 0xCC, 0xCF, 0xF0, 0xF3, 0xFC, 0xFF};
  for (int32_t mode = R2_BLACK; mode <= R2_WHITE; ++mode) {
    Surface s(3, 1);
    s.Fill(0xFFCCCCCC);
    DC dc(&s);
    Pen pen(PS_SOLID, 0, Rgb(0xF0, 0xF0, 0xF0));
    dc.SelectPen(&pen);
    dc.SetROP2(mode);
    dc.MoveTo(0, 0);
    dc.LineTo(2, 0);
    // Modes count from 1, hence the minus one, and the product copies the byte into three
    // channels: 0xC0 becomes 0xC0C0C0. A drawn pixel loses its 0xFF fourth byte even in mode 11,
    // where the colour stays 0xCC; only the undrawn end pixel keeps it.
    EXPECT_EQ(s.At(0, 0), expected[mode - 1] * 0x010101u) << "mode " << mode;
    EXPECT_EQ(s.At(2, 0), 0xFFCCCCCCu) << "the end pixel stays, mode " << mode;
  }
}

TEST(PlatRaster, MonoAndColourBlitsMapThroughTextAndBackgroundColours) {
  MonoBitmap mono(2, 1);
  mono.Set(1, 0, true);  // 0 then 1
  DC monoDC(&mono);
  Surface colour(2, 1);
  DC colourDC(&colour);
  colourDC.SetTextColor(Rgb(255, 0, 0));
  colourDC.SetBkColor(Rgb(0, 0, 255));
  ASSERT_TRUE(colourDC.BitBlt(0, 0, 2, 1, &monoDC, 0, 0, SRCCOPY));
  EXPECT_EQ(colourDC.GetPixel(0, 0), Rgb(255, 0, 0)) << "0 takes the text colour";
  EXPECT_EQ(colourDC.GetPixel(1, 0), Rgb(0, 0, 255)) << "1 takes the background colour";

  // Colour to mono: the source DC's background colour becomes 1, everything else 0.
  Surface src(3, 1);
  // The match is exact: a blue of 1 instead of 0 already gives a 0 bit. The third pixel equals the
  // destination's background colour and must still give 0.
  PutRow(src, 0, {Surface::WordOf(Rgb(0, 255, 0)), Surface::WordOf(Rgb(0, 255, 1)), 0xFFFFFF});
  DC srcDC(&src);
  srcDC.SetBkColor(Rgb(0, 255, 0));
  MonoBitmap out(3, 1);
  // Starting from all ones means that the two 0 results have to be written.
  out.Fill(true);
  DC outDC(&out);
  outDC.SetBkColor(Rgb(255, 255, 255));  // the destination's colours play no part
  ASSERT_TRUE(outDC.BitBlt(0, 0, 3, 1, &srcDC, 0, 0, SRCCOPY));
  EXPECT_TRUE(out.Get(0, 0));
  EXPECT_FALSE(out.Get(1, 0));
  EXPECT_FALSE(out.Get(2, 0));

  // Mono to mono keeps bits; a mask blit through SRCAND clears where the mask is 0.
  MonoBitmap a(9, 1);
  // Nine pixels run one bit into a second byte, so the copy cannot pass by handling a single whole
  // byte.
  MonoBitmap b(9, 1);
  for (int x = 0; x < 9; ++x) {
    a.Set(x, 0, x % 3 == 0);
    b.Set(x, 0, true);
  }
  DC aDC(&a);
  DC bDC(&b);
  ASSERT_TRUE(bDC.BitBlt(0, 0, 9, 1, &aDC, 0, 0, SRCAND));
  for (int x = 0; x < 9; ++x) EXPECT_EQ(b.Get(x, 0), x % 3 == 0) << x;
}

// Patterns repeat from the device origin (plus the brush origin), whatever the logical
// coordinates; hatch backgrounds show only in opaque mode.
TEST(PlatRaster, BrushPatternsArePhasedToDeviceCoordinates) {
  const Brush checker = Brush::MonoPattern({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55});
  auto fill = [&](Point viewport, Point brushOrg, Rect logical) {
    Surface s(8, 8);
    DC dc(&s);
    dc.SetTextColor(0);
    dc.SetBkColor(0xFFFFFF);
    dc.SetViewportOrg(viewport.x, viewport.y);
    dc.SetBrushOrg(brushOrg.x, brushOrg.y);
    dc.FillRect(logical, &checker);
    return Words(s);
  };
  const auto plain = fill({0, 0}, {0, 0}, {1, 1, 7, 7});
  EXPECT_EQ(plain[1 * 8 + 1], 0xFFFFFFu) << "row 1 is 0x55: bit 1 set";
  EXPECT_EQ(plain[1 * 8 + 2], 0u);
  EXPECT_EQ(plain[0], 0u) << "outside the fill";
  // The viewport moves this rectangle back to device (1, 1, 7, 7): 4 - 3 = 1, -4 + 5 = 1, 10 - 3 =
  // 7 and 2 + 5 = 7. The same device pixels must therefore get the same phase.
  EXPECT_EQ(fill({-3, 5}, {0, 0}, {4, -4, 10, 2}), plain);
  // With the brush origin at 1, device x = 1 reads pattern column 0. Row 1 is 01010101, so that
  // bit is clear and takes the text colour.
  EXPECT_EQ(fill({0, 0}, {1, 0}, {1, 1, 7, 7})[1 * 8 + 1], 0u) << "the brush origin moves the phase";

  Surface s(8, 8);
  s.Fill(0x00ABCDEF);
  DC dc(&s);
  const Brush hatch = Brush::Hatch(HS_FDIAGONAL, Rgb(255, 0, 0));
  dc.SetBkColor(Rgb(0, 0, 255));
  dc.SetBkMode(TRANSPARENT);
  dc.SelectBrush(&hatch);
  dc.PatBlt(0, 0, 8, 8, PATCOPY);
  EXPECT_EQ(s.At(3, 3), 0xFF0000u) << "hatch line on the diagonal";
  EXPECT_EQ(s.At(4, 3), 0x00ABCDEFu) << "transparent background keeps the pixel";
  dc.SetBkMode(OPAQUE);
  dc.PatBlt(0, 0, 8, 8, PATCOPY);
  EXPECT_EQ(s.At(4, 3), 0x0000FFu);
}

// Each target pixel's centre is scaled into the source and rounded down. Shrinking 4 to 2, target
// 0 has its centre at 0.5 * 2 = 1 and target 1 at 1.5 * 2 = 3, so columns 1 and 3 survive. Source
// values name their place: 0x31 is row 3, column 1.
TEST(PlatRaster, StretchBltTakesThePixelUnderEachCentre) {
  Surface src(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) src.At(x, y) = static_cast<uint32_t>(y * 16 + x);
  DC srcDC(&src);

  Surface big(8, 8);
  DC bigDC(&big);
  ASSERT_TRUE(bigDC.StretchBlt(0, 0, 8, 8, &srcDC, 0, 0, 4, 4, SRCCOPY));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(big.At(x, y), src.At(x / 2, y / 2)) << x << "," << y;

  Surface small(2, 2);
  DC smallDC(&small);
  ASSERT_TRUE(smallDC.StretchBlt(0, 0, 2, 2, &srcDC, 0, 0, 4, 4, SRCCOPY));
  EXPECT_EQ(RowWords(small, 0), (std::vector<uint32_t>{0x11, 0x13}));
  EXPECT_EQ(RowWords(small, 1), (std::vector<uint32_t>{0x31, 0x33}));

  Surface mirror(4, 1);
  DC mirrorDC(&mirror);
  // A negative width runs leftwards from x = 3, so target 3 takes source column 0 and target 0
  // takes column 3.
  ASSERT_TRUE(mirrorDC.StretchBlt(3, 0, -4, 1, &srcDC, 0, 2, 4, 1, SRCCOPY));
  EXPECT_EQ(RowWords(mirror, 0), (std::vector<uint32_t>{0x23, 0x22, 0x21, 0x20}));

  // Source pixels outside the source bitmap leave the destination alone.
  Surface part(4, 1);
  part.Fill(0x77);
  DC partDC(&part);
  ASSERT_TRUE(partDC.StretchBlt(0, 0, 4, 1, &srcDC, 2, 0, 4, 1, SRCCOPY));
  EXPECT_EQ(RowWords(part, 0), (std::vector<uint32_t>{0x02, 0x03, 0x77, 0x77}));
}

// Copying down and right from the top would overwrite row 1 before row 2 reads it, and the way
// back has the same trouble from the other end. Both directions must behave as if the source had
// been copied aside first.
TEST(PlatRaster, BlitWithinOneSurfaceReadsBeforeItWrites) {
  Surface s(6, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) s.At(x, y) = static_cast<uint32_t>(y * 6 + x);
  const std::vector<uint32_t> before = Words(s);
  DC dc(&s);
  ASSERT_TRUE(dc.BitBlt(1, 1, 5, 5, &dc, 0, 0, SRCCOPY));  // down and right
  for (int y = 1; y < 6; ++y)
    for (int x = 1; x < 6; ++x) ASSERT_EQ(s.At(x, y), before[(y - 1) * 6 + x - 1]) << x << "," << y;
  ASSERT_TRUE(dc.BitBlt(0, 0, 5, 5, &dc, 1, 1, SRCCOPY));  // and back
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_EQ(s.At(x, y), before[y * 6 + x]) << x << "," << y;
}

TEST(PlatRaster, ClipViewportAndSavedStates) {
  Surface s(10, 10);
  DC dc(&s);
  dc.SetViewportOrg(-2, -2);
  dc.IntersectClipRect({3, 3, 6, 8});
  EXPECT_EQ(dc.GetClipBox(), (Rect{3, 3, 6, 8}));
  const int32_t level = dc.SaveDC();
  dc.IntersectClipRect({4, 0, 20, 5});
  dc.SetTextColor(Rgb(1, 2, 3));
  dc.SelectPen(GetStockPen(WHITE_PEN));
  EXPECT_EQ(dc.GetClipBox(), (Rect{4, 3, 6, 5}));
  dc.SaveDC();
  dc.SelectClipRect(nullptr);
  // Without a clip the box is the whole 10 by 10 surface, given in logical coordinates: device 0
  // to 10 plus 2 on each axis.
  EXPECT_EQ(dc.GetClipBox(), (Rect{2, 2, 12, 12}));
  ASSERT_TRUE(dc.RestoreDC(level));  // drops both saves
  // Restoring to the first level also threw away the second save, so nothing is left to go back
  // to.
  EXPECT_FALSE(dc.RestoreDC(-1));
  EXPECT_EQ(dc.GetClipBox(), (Rect{3, 3, 6, 8}));
  EXPECT_EQ(dc.GetTextColor(), 0u);
  EXPECT_EQ(dc.GetPen(), GetStockPen(BLACK_PEN));

  dc.FillRect({0, 0, 20, 20}, GetStockBrush(WHITE_BRUSH));
  int32_t count = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) count += s.At(x, y) != 0;
  EXPECT_EQ(count, 3 * 5);
  EXPECT_EQ(s.At(1, 1), 0xFFFFFFu) << "logical (3, 3) is device (1, 1)";
  // Logical (2, 2) is device (0, 0), which is on the surface, so it is the clip that refuses it.
  EXPECT_EQ(dc.GetPixel(2, 2), DC::CLR_INVALID) << "outside the clip";
  EXPECT_EQ(dc.SetPixel(4, 4, Rgb(10, 20, 30)), Rgb(10, 20, 30));
  EXPECT_EQ(s.At(2, 2), 0x0A141Eu);
  // Right and bottom are exclusive: this rectangle ends before the clip's first pixel at (3, 3),
  // while the next one just reaches it.
  EXPECT_FALSE(dc.RectVisible({0, 0, 3, 3}));
  EXPECT_TRUE(dc.RectVisible({0, 0, 4, 4}));
}

TEST(PlatRaster, DibCopiesRoundTripWithAZeroFourthByte) {
  Surface s(3, 2);
  std::mt19937 rng(7);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) s.At(x, y) = rng();
  std::vector<uint8_t> dib(Dib32Size(s));
  // One byte short of the full size is refused.
  ASSERT_FALSE(CopyToDib32(s, dib.data(), dib.size() - 1));
  ASSERT_TRUE(CopyToDib32(s, dib.data(), dib.size()));
  EXPECT_EQ(dib[0], s.Bits()[0]);  // blue first
  EXPECT_EQ(dib[2], s.Bits()[2]);  // red third
  EXPECT_EQ(dib[3], 0);
  Surface back(3, 2);
  ASSERT_TRUE(CopyFromDib32(back, dib.data(), dib.size()));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(back.At(x, y), s.At(x, y) & 0xFFFFFF);

  MonoBitmap m(2, 1);
  m.Set(1, 0, true);
  std::vector<uint8_t> mdib(Dib32Size(m));
  ASSERT_TRUE(CopyToDib32(m, mdib.data(), mdib.size()));
  EXPECT_EQ(mdib, (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 0}));
  // The bits were 0 then 1, so both have to flip. Light grey reads as 1 and darker grey as 0; the
  // test does not pin down where between 100 and 200 the change falls.
  mdib = {200, 200, 200, 0, 100, 100, 100, 0};
  ASSERT_TRUE(CopyFromDib32(m, mdib.data(), mdib.size()));
  EXPECT_TRUE(m.Get(0, 0));
  EXPECT_FALSE(m.Get(1, 0));

  // And a 32-bit copy goes to a device through its clip.
  Surface target(4, 4);
  DC dc(&target);
  dc.IntersectClipRect({0, 0, 4, 1});
  // The result counts the two rows handed over, not the single row that the clip lets through.
  EXPECT_EQ(dc.SetDIBitsToDevice(1, 0, 3, 2, 0, 0, dib.data(), 3, 2), 2);
  EXPECT_EQ(target.At(1, 0), s.At(0, 0) & 0xFFFFFF);
  EXPECT_EQ(target.At(1, 1), 0u);
}

TEST(PlatRaster, CreationFailsCleanlyForImpossibleSizes) {
  EXPECT_EQ(Surface::Create(0, 5), nullptr);
  // This would take 2^40 pixels of 4 bytes, far more than a 32-bit size can express.
  EXPECT_EQ(Surface::Create(1 << 20, 1 << 20), nullptr);
  EXPECT_EQ(MonoBitmap::Create(-1, 1), nullptr);
  auto s = Surface::Create(3, 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Stride(), 12);
  // 17 bits need 3 bytes, and padding brings the row to 4.
  EXPECT_EQ(MonoBitmap::RowBytesFor(17), 4);
}
