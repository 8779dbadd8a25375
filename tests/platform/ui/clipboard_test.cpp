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
  EXPECT_GE(cells, 0xC000u);
  EXPECT_NE(cells, glyphs);
  EXPECT_EQ(RegisterClipboardFormat("Pixwright Separated Cells"), cells);
  EXPECT_EQ(GetClipboardFormatName(glyphs), "Pixwright Glyphs Stream");
  EXPECT_EQ(RegisterClipboardFormat(""), 0u);

  const std::vector<uint8_t> payload = {'S', 'h', 'p', 's', 0, 1, 2, 0xFF, 0x80};
  ASSERT_TRUE(OpenClipboard());
  EmptyClipboard();
  ASSERT_TRUE(SetClipboardData(cells, payload));
  ASSERT_TRUE(SetClipboardText("cells \xe9"));
  ASSERT_TRUE(CloseClipboard());

  EXPECT_TRUE(IsClipboardFormatAvailable(cells));
  EXPECT_FALSE(IsClipboardFormatAvailable(glyphs));
  EXPECT_EQ(GetClipboardData(cells), payload);
  EXPECT_EQ(GetClipboardText(), "cells \xe9");
  EXPECT_FALSE(GetClipboardData(glyphs).has_value());

  // New contents replace the old ones whole.
  Surface picture(3, 2);
  picture.At(1, 1) = 0x00123456;
  OpenClipboard();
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
  EXPECT_TRUE(PutClipboardData(CF_TEXT, reinterpret_cast<const uint8_t*>("text\0"), 5));
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(GetClipboardData(stream), std::vector<uint8_t>(bytes, bytes + 3));
  EXPECT_EQ(GetClipboardText(), "text");
}
