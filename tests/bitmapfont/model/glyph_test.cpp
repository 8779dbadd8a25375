/*
 * Exercises the glyph's bitmap model: its box and offsets, taking an image out of a pixel map, the
 * stream records, conversion from an engine glyph, and the packed, rotated, byte-column and
 * hexadecimal forms of the pixels. Most tests build a small glyph by hand, pass it through one
 * conversion and compare the bytes with values that can be worked out on paper. Rows are stored
 * top first with the leftmost pixel in the highest bits, while the vertical offset counts upwards
 * from the baseline to the bottom edge. The scratch pixel maps passed in supply the format and
 * must come back without pixels.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "bitmapfont/model/glyph.h"
#include "bitmapfont/model/glyph_layouts.h"
#include "engine/glyph/glyph.h"
#include "foundation/data_packer.h"
#include "foundation/lhandlestream.h"
#include "outlineview/outline_contour.h"
#include "pixmap/core/pix_map.h"

namespace {

// A 1-bit glyph from rows of 'X' and '.'.
std::unique_ptr<CGlyph> Glyph1(const std::vector<std::string>& rows, int16_t x = 0, int16_t y = 0) {
  // The box is width, height, x offset, y offset. The first row sets the width, so there must be
  // at least one row and no later row may be longer.
  const int16_t box[4] = {static_cast<int16_t>(rows[0].size()), static_cast<int16_t>(rows.size()), x, y};
  auto g = std::make_unique<CGlyph>(box, int16_t{1}, uint16_t{0}, nullptr, 0, kLayoutRows);
  // Bits are only ever ORed in, which relies on the constructor giving cleared pixels when it gets
  // no source. Column 9, for example, sets 0x40 in the second byte of its row.
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      if (rows[r][c] == 'X') g->Bits()[r * g->RowBytes() + c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
  return g;
}

std::vector<uint8_t> Bytes(const uint8_t* p, int32_t n) { return std::vector<uint8_t>(p, p + n); }

TEST(Glyph, BoxAndGeometry) {
  auto g = Glyph1({"X.", ".X", "XX"}, -1, -2);
  EXPECT_EQ(g->RowBytes(), 2);  // two-byte rows by default
  EXPECT_EQ(g->BitmapSize(), 6);
  plat::Rect r;
  EXPECT_EQ(g->GetBounds(r), -1);
  // Bounds run downwards while the y offset runs upwards: an offset of -2 puts the bottom at 2,
  // and three rows put the top at 2 - 3 = -1. Top() is the same edge counted upwards, -2 + 3 = 1.
  EXPECT_EQ(r, (plat::Rect{-1, -1, 1, 2}));
  EXPECT_EQ(g->Top(), 1);
  EXPECT_EQ(g->Descent(), 2);

  // the same size keeps the pixels and moves the box; another size clears them
  const auto before = Bytes(g->Bits(), g->BitmapSize());
  // The third argument is the top edge above the baseline and the fourth the x offset, so the y
  // offset becomes 5 - 3 = 2.
  g->SetBitmapBox(2, 3, 5, 4);
  EXPECT_EQ(Bytes(g->Bits(), g->BitmapSize()), before);
  EXPECT_EQ(g->XOffset(), 4);
  EXPECT_EQ(g->YOffset(), 2);
  // Three columns still fit the two-byte rows and the bitmap stays at 6 bytes, so it is the change
  // of width, not of byte count, that clears the pixels.
  g->SetBitmapBox(3, 3, 5, 4);
  EXPECT_EQ(Bytes(g->Bits(), g->BitmapSize()), std::vector<uint8_t>(6, 0));

  // bytes but no width: pruned
  CGlyph h(int16_t{8});
  const uint8_t b[3] = {1, 2, 3};
  h.SetBitmapBytes(b, 3);
  EXPECT_FALSE(h.HasNoImage());
  EXPECT_TRUE(h.PruneEmpty());
  EXPECT_TRUE(h.HasNoImage());
}

TEST(Glyph, PlaceImageTakesContentOnly) {
  CPixMap source(plat::Rect{0, 0, 20, 10}, 8);
  // These two pixels are the corners of the content: columns 5 to 8 and rows 3 to 6, hence a 4 by
  // 4 glyph. Its bottom edge is 7, which is also the baseline passed below.
  source.SetPixel(5, 3, 7);
  source.SetPixel(8, 6, 9);
  CGlyph g(int16_t{8});
  g.SetWidths(0, 12);
  CPixMap work;
  work.SetPixelFormat(8, nullptr);
  g.PlaceImage(&work, &source, 4, 7, nullptr, nullptr, false);
  EXPECT_EQ(g.Width(), 4);
  EXPECT_EQ(g.Height(), 4);
  EXPECT_EQ(g.XOffset(), 1);   // 5 - 4
  EXPECT_EQ(g.YOffset(), 0);   // -(7 - 7)
  EXPECT_EQ(g.Bits()[0], 7);
  EXPECT_EQ(g.Bits()[3 * g.RowBytes() + 3], 9);
  EXPECT_FALSE(work.HasPixels());

  // nothing inside the rectangle: no bitmap, the advance stays
  const plat::Rect empty{10, 0, 20, 3};
  g.PlaceImage(&work, &source, 0, 0, &empty, nullptr, false);
  EXPECT_TRUE(g.HasNoImage());
  EXPECT_EQ(g.Advance(), 12);
}

// 1-bit content of several widths and byte positions, placed twice into the same glyph (the
// second time into the bitmap it already has): every pixel of the content box arrives and the
// row padding stays clear.
TEST(Glyph, PlaceImageCopiesOneBitContentExactly) {
  // A fixed seed and a private generator give the same pixels on each run, so a failure can be
  // repeated. About one pixel in three is set; the shift drops the low bits, which vary least in
  // such a generator.
  uint32_t seed = 99;
  const auto coin = [&] { return ((seed = seed * 1103515245u + 12345u) >> 16) % 3 == 0; };
  // The widths lie on both sides of 64 and the left edges start at different bit positions, so the
  // copy has to shift bits across byte borders and handle partial last bytes.
  for (const int32_t width : {1, 5, 13, 58, 64, 70, 130})
    for (const int32_t left : {0, 3, 7, 9}) {
      const plat::Rect content{-2 + left, -5 + 1, -2 + left + width, 6 - 2};
      CPixMap source(plat::Rect{-2, -5, content.right + 3, 6}, 1);
      CGlyph g(int16_t{1});
      CPixMap work;
      work.SetPixelFormat(1, nullptr);
      for (int pass = 0; pass < 2; ++pass) {
        source.Clear();
        for (int32_t y = content.top; y < content.bottom; ++y)
          for (int32_t x = content.left; x < content.right; ++x)
            if (coin()) source.SetPixel(x, y, 1);
        // Random pixels may leave an outer row or column blank, which would shrink the content
        // box. Setting two opposite corners pins all four edges, so the expected size is known.
        source.SetPixel(content.left, content.top, 1);
        source.SetPixel(content.right - 1, content.bottom - 1, 1);
        g.PlaceImage(&work, &source, 1, 2, nullptr, nullptr, false);
        ASSERT_EQ(g.Width(), width);
        ASSERT_EQ(g.Height(), content.Height());
        EXPECT_EQ(g.XOffset(), content.left - 1);
        EXPECT_EQ(g.YOffset(), -(content.bottom - 2));
        ASSERT_EQ(g.RowBytes(), RowBytesForWidth(width, 1));
        for (int32_t y = 0; y < g.Height(); ++y) {
          const uint8_t* row = g.Bits() + y * g.RowBytes();
          // The loop runs over the whole stored row, not just the width, so that a stray bit in
          // the padding is caught as well.
          for (int32_t x = 0; x < 8 * g.RowBytes(); ++x) {
            const int bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
            const uint32_t want = x < width ? source.GetPixel(content.left + x, content.top + y) : 0;
            ASSERT_EQ(bit, static_cast<int>(want != 0)) << width << " at " << left << ", pixel " << x << "," << y;
          }
        }
      }
    }
}

TEST(Glyph, ImagePartRoundTripsInBothByteOrders) {
  auto g = Glyph1({"X..X", ".XX.", "X..X"}, 1, -1);
  g->SetWidths(500, 6);
  g->SetPPM(12, 13);
  COutlineContour* o = g->GetOutline();
  // The one point is added twice, first as a move and then as a line, which gives the two points
  // counted after reading.
  const IPOINT pts[1] = {{10, 20}};
  o->AddPoints(kOutlineMove, pts);
  o->AddPoints(kOutlineLine, pts);
  for (bool swap : {false, true}) {
    LHandleStream s;
    s.SetSwapBytes(swap);
    g->WriteRecord(s);
    // the header of the image part is little-endian whatever the stream's order
    const uint8_t* d = s.GetDataHandle()->data;
    // The image part starts after a 16-bit name length with no text and a 16-bit code count with
    // no codes, at byte 4.
    const int32_t info = 2 + 0 + 2;  // no name, no codes
    // Size 6 (three rows of two bytes) in 32 bits, then row bytes 2 and depth 1 in 16 bits each;
    // width 4 and height 3 follow.
    EXPECT_EQ(Bytes(d + info, 8), (std::vector<uint8_t>{6, 0, 0, 0, 2, 0, 1, 0}));
    EXPECT_EQ(Bytes(d + info + 8, 4), (std::vector<uint8_t>{4, 0, 3, 0}));
    s.SetPosition(0, kStreamFromStart);
    CGlyph r(s);
    // Ending exactly at the end shows that reader and writer agree on the length of every part, so
    // records can follow one another.
    EXPECT_EQ(s.GetPosition(), s.GetLength());
    EXPECT_EQ(Bytes(r.Bits(), r.BitmapSize()), Bytes(g->Bits(), g->BitmapSize()));
    EXPECT_EQ(r.XOffset(), 1);
    EXPECT_EQ(r.YOffset(), -1);
    EXPECT_EQ(r.Advance(), 6);
    EXPECT_EQ(r.ScalableWidth(), 500);
    EXPECT_EQ(r.PpmY(), 13);
    ASSERT_TRUE(r.HasOutline());
    EXPECT_EQ(r.Outline()->PointCount(), 2);
  }
  // an outline without points is written as none
  CGlyph empty;
  // GetOutline makes an outline when there is none, whereas Outline just looks and may return
  // null.
  empty.GetOutline();
  LHandleStream s;
  empty.WriteImage(s);
  // A header of 24 bytes and one byte saying that no outline follows.
  EXPECT_EQ(s.GetLength(), 25);
  s.SetPosition(0, kStreamFromStart);
  CGlyph r;
  // The reader starts with an outline to show that reading a record without one removes it.
  r.GetOutline();
  r.ReadImage(s);
  EXPECT_EQ(r.Outline(), nullptr);
}

TEST(Glyph, ImageHeadersThatDoNotAgreeAreRefused) {
  struct Case {
    int32_t size;
    uint16_t rowBytes, depth, width, height;
  } cases[] = {
      {6, 2, 1, 4, 3},        // good
      {8, 2, 1, 4, 3},        // size is not height x row bytes
      {6, 2, 3, 4, 3},        // no such depth
      {12, 4, 8, 5, 3},       // row too short for the width
      {-6, 2, 1, 4, 3},       // negative size
      {0x7FFE0000, 0x7FFF, 8, 0x7FFF, 0x4000},  // far more than the stream could hold
  };
  for (const Case& c : cases) {
    LHandleStream s;
    uint8_t header[24] = {};
    // The fields are copied in the machine's own byte order, which must be little-endian to match
    // the header's layout.
    std::memcpy(header, &c.size, 4);
    std::memcpy(header + 4, &c.rowBytes, 2);
    std::memcpy(header + 6, &c.depth, 2);
    std::memcpy(header + 8, &c.width, 2);
    std::memcpy(header + 10, &c.height, 2);
    s.WriteRaw(header, 24);
    // a plausible packed body for the good case
    LImageDataPacker(1).Pack(std::vector<uint8_t>(6, 0xAA).data(), 6, s);
    s.WriteInt8(0);
    s.SetPosition(0, kStreamFromStart);
    CGlyph g;
    // The first entry is the control case, picked by address: it must load, which shows that the
    // others fail because of their headers and not because of the body.
    if (&c == &cases[0]) {
      EXPECT_NO_THROW(g.ReadImage(s));
      EXPECT_EQ(g.BitmapSize(), 6);
      continue;
    }
    try {
      g.ReadImage(s);
      // Recorded without leaving the test, so the remaining headers are still tried.
      ADD_FAILURE() << c.size << " " << c.depth;
    } catch (const CodedError& e) {
      EXPECT_EQ(e.Code(), -19);
    }
    EXPECT_TRUE(g.HasNoImage());
  }
}

TEST(Glyph, PictureRecordRoundTrip) {
  const int16_t box[4] = {3, 2, -1, 4};
  // Two pixels share a byte, so each row of three takes two bytes and ends in an unused half: 1 2
  // 3 and 4 5 6.
  const uint8_t bits[4] = {0x12, 0x30, 0x45, 0x60};
  CGlyph g(box, 4, 0, bits, 4, kLayoutRows);
  g.SetName("pic");
  g.SetWidths(300, 5);
  g.SetPPM(20, 21);
  PaletteRef palette = NewPalette(16);
  // Sixteen different greys, from 255 down to 15, so no two pixel values share a colour and each
  // can be told apart after the round trip.
  for (int i = 0; i < 16; ++i) SetPaletteEntryRGB(palette.get(), i, 255 - 16 * i, 255 - 16 * i, 255 - 16 * i);
  CPixMap work;
  work.SetPixelFormat(4, palette);
  LHandleStream s;
  g.WritePicture(s, &work);
  EXPECT_FALSE(work.HasPixels());
  s.SetPosition(0, kStreamFromStart);
  CGlyph r(s, &work);
  EXPECT_EQ(s.GetPosition(), s.GetLength());
  EXPECT_STREQ(r.GetName(), "pic");
  EXPECT_EQ(r.Depth(), 4);
  EXPECT_EQ(r.XOffset(), -1);
  EXPECT_EQ(r.YOffset(), 4);
  EXPECT_EQ(r.PpmY(), 21);
  ASSERT_EQ(r.BitmapSize(), g.BitmapSize());
  EXPECT_EQ(Bytes(r.Bits(), r.BitmapSize()), Bytes(g.Bits(), g.BitmapSize()));
}

TEST(Glyph, FromEngineGlyph) {
  GLYPH empty(1);
  CGlyph none(&empty, 1000);
  EXPECT_TRUE(none.HasNoImage());
  EXPECT_FALSE(none.HasName());
  EXPECT_FALSE(none.HasCodes());
  EXPECT_EQ(none.Outline(), nullptr);

  GLYPH e(1);
  e.SetName("A", false);
  e.AddUnicode(0x41);
  e.image.Allocate(16, 8);
  e.image.Fill(1);                 // paper everywhere
  // Columns 2 to 5 of row 3, both ends included. Paper is 1 here and ink 0, the reverse of the
  // glyph, so the row becomes 00111100, or 0x3C.
  e.image.FillSpan(2, 3, 5, 0);    // ink
  e.imageBounds = BOUNDS{0, -200, 800, 600};  // 50 units a pixel across, 100 down
  PACKEDPOINT adv{600, 0};
  e.metrics[0] = adv;
  CGlyph g(&e, 1000);
  EXPECT_EQ(g.Depth(), 1);
  EXPECT_EQ(g.Width(), 16);
  EXPECT_EQ(g.Height(), 8);
  EXPECT_EQ(g.Bits()[3 * g.RowBytes()], 0x3C);  // inverted: ink set
  EXPECT_EQ(g.Bits()[0], 0);
  EXPECT_EQ(g.ScalableWidth(), 600);
  // 600 units at 50 a pixel. The pixels per em follow in the same way from the em of 1000: 1000 /
  // 50 = 20 across and 1000 / 100 = 10 down.
  EXPECT_EQ(g.Advance(), 12);
  EXPECT_EQ(g.YOffset(), -2);  // 600 / 100 - 8
  EXPECT_EQ(g.PpmX(), 20);
  EXPECT_EQ(g.PpmY(), 10);
  EXPECT_STREQ(g.GetName(), "A");
  EXPECT_EQ(g.CodeAt(0), 0x41);

  // a box without extent gives no division by zero
  e.imageBounds = BOUNDS{100, 100, 100, 100};
  CGlyph flat(&e, 0);
  EXPECT_EQ(flat.ScalableWidth(), 0);
  EXPECT_EQ(flat.Advance(), 0);
}

TEST(GlyphLayouts, PackAndSetBits) {
  auto g = Glyph1({"X..", "..X"});
  int32_t size;
  // Packed rows take whole bytes, one per row here instead of the glyph's two. The caller owns the
  // returned block and releases it with std::free.
  uint8_t* rows = g->PackBits(size, kLayoutRows);
  EXPECT_EQ(Bytes(rows, size), (std::vector<uint8_t>{0x80, 0x20}));
  std::free(rows);
  // Each byte is one column, left to right, with the bottom row in the highest bit. The top-left
  // pixel therefore gives 0x40 and the bottom-right one 0x80.
  uint8_t* turned = g->PackBits(size, kLayoutRotated);
  EXPECT_EQ(Bytes(turned, size), (std::vector<uint8_t>{0x40, 0x00, 0x80}));
  auto h = Glyph1({"...", "..."});
  h->SetBits(turned, size, kLayoutRotated);
  EXPECT_EQ(Bytes(h->Bits(), h->BitmapSize()), Bytes(g->Bits(), g->BitmapSize()));
  std::free(turned);

  // byte columns: (row i, byte j) = source[i + j x height]
  const int16_t box[4] = {16, 2, 0, 0};
  const uint8_t cols[4] = {1, 2, 3, 4};
  CGlyph c(box, 1, 0, cols, 4, kLayoutByteColumns);
  EXPECT_EQ(Bytes(c.Bits(), 4), (std::vector<uint8_t>{1, 3, 2, 4}));

  CGlyph eight(box, 8, 0, nullptr, 0, kLayoutRows);
  // These conversions work on 1-bit glyphs; a deeper one is refused, for packing even in plain
  // rows.
  EXPECT_THROW(eight.SetBits(cols, 4, kLayoutRotated), LException);
  EXPECT_THROW(eight.PackBits(size, kLayoutRows), LException);
  // no source: empty pixels of the same size
  h->SetBits(nullptr, 0, kLayoutRows);
  EXPECT_EQ(Bytes(h->Bits(), h->BitmapSize()), std::vector<uint8_t>(4, 0));
}

TEST(GlyphLayouts, RowsAndHexadecimal) {
  const int16_t box[4] = {9, 3, 0, 0};
  const uint8_t bits[6] = {1, 2, 3, 4, 5, 6};
  CGlyph g(box, 1, 0, bits, 6, kLayoutRows);
  LHandleStream s;
  s.WriteInt32(0);
  // Each row of 2 bytes is filled up to 4, so three rows add 12 bytes to the 4 already in the
  // stream.
  g.WriteRows(s, 4, 4);
  EXPECT_EQ(s.GetLength(), 16);
  EXPECT_EQ(Bytes(s.GetDataHandle()->data + 4, 12), (std::vector<uint8_t>{1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0}));
  g.WriteRows(s, 3, 8);
  EXPECT_EQ(s.GetLength(), 32);  // 9 bytes of rows, then padding to 8

  char text[16];
  const uint8_t w16[2] = {0x34, 0x12};
  // A 16- or 32-bit value is stored low byte first but written high digits first, so its bytes are
  // reversed in the text and reversed again on the way back.
  EXPECT_EQ(HexFromRow(text, sizeof text, w16, 16, 2), 4);
  EXPECT_STREQ(text, "1234");
  const uint8_t w32[4] = {0x78, 0x56, 0x34, 0x12};
  HexFromRow(text, sizeof text, w32, 32, 4);
  EXPECT_STREQ(text, "12345678");
  uint8_t row[2] = {9, 9};
  // Text shorter than the row clears the rest, so the old 9 in the second byte becomes 0.
  RowFromHex("AB", row, 8, 2);
  EXPECT_EQ(Bytes(row, 2), (std::vector<uint8_t>{0xAB, 0x00}));
  RowFromHex("1234", row, 16, 2);
  EXPECT_EQ(Bytes(row, 2), (std::vector<uint8_t>{0x34, 0x12}));

  LHandleStream hex;
  g.WriteHexRows(hex, "\n");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(hex.GetDataHandle()->data), hex.GetLength()), "0102\n0304\n0506\n");
  // Rows count from 0, so this one starts at byte 2. Success gives 0; row 3 is past the end and
  // gives a non-zero result.
  EXPECT_EQ(g.SetHexRow(1, "ff80"), 0);
  EXPECT_EQ(g.Bits()[2], 0xFF);
  EXPECT_EQ(g.SetHexRow(3, "00"), 3);
}

}  // namespace
