// The clipboard with formats registered by name.
#include <gtest/gtest.h>

#include "platform/test/harness.h"
#include "platform/core/clipboard_hook.h"
#include "platform/core/messages.h"
#include "platform/ui/clipboard.h"

using namespace plat;

TEST(Clipboard, DataInARegisteredFormatRoundTrips) {
  test::Harness h;
  const uint32_t cells = RegisterClipboardFormat("Pixwright Separated Cells");
  const uint32_t glyphs = RegisterClipboardFormat("Pixwright Glyphs Stream");
  // Registered formats are numbered from 0xC000 up, clear of the predefined ones such as CF_TEXT.
  // Registering a name again must give the same number, since that is how two users of a format
  // find each other's data.
  EXPECT_GE(cells, 0xC000u);
  EXPECT_NE(cells, glyphs);
  EXPECT_EQ(RegisterClipboardFormat("Pixwright Separated Cells"), cells);
  EXPECT_EQ(GetClipboardFormatName(glyphs), "Pixwright Glyphs Stream");
  EXPECT_EQ(RegisterClipboardFormat(""), 0u);

  // The zero in the middle and the bytes from 0x80 up would expose a copy that stops at a
  // terminator or treats the data as text.
  const std::vector<uint8_t> payload = {'S', 'h', 'p', 's', 0, 1, 2, 0xFF, 0x80};
  ASSERT_TRUE(OpenClipboard());
  EmptyClipboard();
  ASSERT_TRUE(SetClipboardData(cells, payload));
  ASSERT_TRUE(SetClipboardText("cells \xe9"));
  ASSERT_TRUE(CloseClipboard());

  EXPECT_TRUE(IsClipboardFormatAvailable(cells));
  // Registering a format puts nothing on the clipboard, so glyphs is known by name and still
  // unavailable.
  EXPECT_FALSE(IsClipboardFormatAvailable(glyphs));
  EXPECT_EQ(GetClipboardData(cells), payload);
  EXPECT_EQ(GetClipboardText(), "cells \xe9");
  EXPECT_FALSE(GetClipboardData(glyphs).has_value());

  // New contents replace the old ones whole.
  Surface picture(3, 2);
  picture.At(1, 1) = 0x00123456;
  OpenClipboard();
  // Emptying is what removes the cells and the text; the bitmap put next is then the sole content.
  EmptyClipboard();
  SetClipboardBitmap(picture);
  CloseClipboard();
  EXPECT_FALSE(IsClipboardFormatAvailable(cells));
  const auto back = GetClipboardBitmap();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->At(1, 1), 0x00123456u);
}

TEST(Clipboard, LowerLayersPutBytesThroughTheHookWhileTheApplicationRuns) {
  test::Harness h;
  const uint32_t stream = RegisterClipboardFormat("CPixMap Data");
  const uint8_t bytes[] = {0, 1, 0xFE};
  ASSERT_TRUE(OpenClipboard());
  EmptyClipboard();
  EXPECT_TRUE(PutClipboardData(stream, bytes, sizeof bytes));
  // The length of 5 takes in the four letters and one terminating zero, which GetClipboardText
  // must leave off again.
  EXPECT_TRUE(PutClipboardData(CF_TEXT, reinterpret_cast<const uint8_t*>("text\0"), 5));
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(GetClipboardData(stream), std::vector<uint8_t>(bytes, bytes + 3));
  EXPECT_EQ(GetClipboardText(), "text");
}

TEST(Clipboard, LowerLayersReadDataAndPutPackedBitmapsThroughTheHook) {
  test::Harness h;
  // The hook and the window layer must share one table of names, or data put under one number
  // could not be found under the other.
  const uint32_t glyphs = RegisterClipboardFormatName("Pixwright Glyphs Stream");
  EXPECT_EQ(glyphs, RegisterClipboardFormat("Pixwright Glyphs Stream"));
  // A 2 x 1 packed bitmap, 32 bits, rows from the bottom: red then blue.
  std::vector<uint8_t> dib(40 + 8, 0);
  dib[0] = 40;
  dib[4] = 2;
  dib[8] = 1;
  dib[12] = 1;
  dib[14] = 32;
  // Bytes run blue, green, red, then a fourth one, so 00 00 FF FF is red and FF 00 00 FF is blue.
  const uint8_t pixels[8] = {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF};
  std::copy(pixels, pixels + 8, dib.begin() + 40);
  const uint8_t bytes[] = {7, 0, 0, 0};
  ASSERT_TRUE(OpenClipboardForData());
  ASSERT_TRUE(EmptyClipboardData());
  EXPECT_TRUE(PutClipboardData(glyphs, bytes, sizeof bytes));
  EXPECT_TRUE(PutClipboardData(CF_DIB, dib.data(), dib.size()));
  // 20 bytes can't even hold the 40-byte header. The refused put must also leave the bitmap before
  // it in place, as the read below still finds it.
  EXPECT_FALSE(PutClipboardData(CF_DIB, dib.data(), 20));  // not a bitmap
  ASSERT_TRUE(CloseClipboardForData());
  EXPECT_TRUE(IsClipboardDataAvailable(glyphs));
  EXPECT_EQ(GetClipboardDataBytes(glyphs), std::vector<uint8_t>(bytes, bytes + 4));
  const auto back = GetClipboardBitmap();
  ASSERT_TRUE(back);
  // The mask drops the fourth byte, which carries no colour.
  EXPECT_EQ(back->At(0, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(back->At(1, 0) & 0xFFFFFF, 0x0000FFu);
}

TEST(Clipboard, APictureOnTheClipboardReadsAsAPackedBitmap) {
  test::Harness h;
  ASSERT_TRUE(OpenClipboard());
  // Starts from an empty clipboard, so that CF_DIB found later must come from the picture.
  EmptyClipboard();
  ASSERT_TRUE(CloseClipboard());
  EXPECT_FALSE(GetClipboardData(CF_DIB).has_value());
  Surface picture(3, 2);
  picture.Fill(0x00FFFFFF);
  // Two marked pixels in opposite corners: a picture flipped or mirrored on the way would put them
  // elsewhere.
  picture.At(0, 0) = 0x00102030;
  picture.At(2, 1) = 0x00A0B0C0;
  ASSERT_TRUE(OpenClipboard());
  EmptyClipboard();
  SetClipboardBitmap(picture);
  ASSERT_TRUE(CloseClipboard());

  // What File > New reads, through the hook as through the window layer.
  ASSERT_TRUE(IsClipboardDataAvailable(CF_DIB));
  const std::optional<std::vector<uint8_t>> dib = GetClipboardDataBytes(CF_DIB);
  ASSERT_TRUE(dib.has_value());
  EXPECT_EQ(GetClipboardData(CF_BITMAP), dib);
  ASSERT_EQ(dib->size(), 40u + 3 * 2 * 4);
  EXPECT_EQ((*dib)[0], 40);
  EXPECT_EQ((*dib)[4], 3);
  EXPECT_EQ((*dib)[8], 2);  // rows from the bottom
  EXPECT_EQ((*dib)[14], 32);
  // The top row's first pixel comes after the bottom row, blue first.
  EXPECT_EQ(std::vector<uint8_t>(dib->begin() + 40 + 12, dib->begin() + 40 + 15), (std::vector<uint8_t>{0x30, 0x20, 0x10}));
  // Decoding must undo the row order, so the comparison below uses the same coordinates on both
  // sides.
  const std::unique_ptr<Surface> back = DecodePackedDib(dib->data(), dib->size());
  ASSERT_TRUE(back);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(back->At(x, y) & 0xFFFFFF, picture.At(x, y)) << x << "," << y;
}
