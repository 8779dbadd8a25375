/*
 * Writes small bitmaps with WritePng into a temporary folder and decodes them again, comparing
 * pixels, so the writing and reading halves check each other. The first test also reads raw header
 * bytes, which a round trip alone would not settle. The others cover replacing a file, a folder
 * that does not exist, and input that decoding answers with a null pointer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <vector>

#include "platform/gdi/picture.h"
#include "test_support.h"

using namespace plat;

namespace {

std::unique_ptr<Picture> ReadBack(const std::filesystem::path& p) {
  const std::vector<uint8_t> bytes = lumitest::ReadFileBytes(p);
  return DecodePng(bytes);
}

// Gives bare names in whatever order the directory yields them, so comparing with a list is
// dependable only for a single entry.
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
  return names;
}

}  // namespace

// Colour and mono bitmaps come back pixel for pixel as opaque 8-bit RGB; the unshown fourth
// byte of a surface word is not written.
TEST(PlatPng, BitmapsWriteAsRgbAndDecodeToTheSamePixels) {
  lumitest::TempDir dir;
  std::mt19937 rng(5);
  Surface colour(7, 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 7; ++x) colour.At(x, y) = rng();
  MonoBitmap mono(11, 2);
  for (int32_t x = 0; x < 11; ++x) mono.Set(x, x % 2, (x % 3) != 0);

  for (const Bitmap* b : {static_cast<const Bitmap*>(&colour), static_cast<const Bitmap*>(&mono)}) {
    SCOPED_TRACE(b->IsMono() ? "mono" : "colour");
    const auto path = dir / "b.png";
    ASSERT_TRUE(WritePng(*b, path));
    const std::vector<uint8_t> bytes = lumitest::ReadFileBytes(path);
    // Depth and colour type follow 8 signature bytes, 8 bytes of chunk length and type, and 4
    // bytes each of width and height: 8 + 8 + 4 + 4 = 24. The size is asserted first because the
    // indexing is unchecked.
    ASSERT_GT(bytes.size(), 26u);
    EXPECT_EQ(bytes[24], 8) << "bit depth";
    EXPECT_EQ(bytes[25], 2) << "colour type RGB";
    const auto pic = DecodePng(bytes);
    ASSERT_NE(pic, nullptr);
    ASSERT_EQ(pic->Width(), b->Width());
    ASSERT_EQ(pic->Height(), b->Height());
    for (int32_t y = 0; y < b->Height(); ++y)
      for (int32_t x = 0; x < b->Width(); ++x) {
        const uint32_t want = b->IsMono() ? (mono.Get(x, y) ? 0xFFFFFFu : 0u) : colour.At(x, y) & 0xFFFFFFu;
        EXPECT_EQ(pic->Colour().At(x, y), want) << x << "," << y;
        EXPECT_EQ(pic->AlphaAt(x, y), 255) << x << "," << y;
      }
  }
}

// A second write replaces the file whole and leaves nothing beside it; a folder that is not
// there fails without a trace.
TEST(PlatPng, WritingReplacesTheFileAndFailsCleanly) {
  lumitest::TempDir dir;
  const auto path = dir / "shot.png";
  Surface first(4, 4);
  first.Fill(0x123456);
  Surface second(2, 5);
  second.Fill(0xABCDEF);
  ASSERT_TRUE(WritePng(first, path));
  ASSERT_TRUE(WritePng(second, path));
  const auto pic = ReadBack(path);
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->Width(), 2);
  EXPECT_EQ(pic->Height(), 5);
  // Row 4 exists only in the second picture, so this pixel cannot be left over from the 4 by 4
  // one.
  EXPECT_EQ(pic->Colour().At(1, 4), 0xABCDEFu);
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::filesystem::path>{"shot.png"});

  EXPECT_FALSE(WritePng(first, dir / "missing" / "shot.png"));
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::filesystem::path>{"shot.png"});
}

// The width limit belongs to decoding: WritePng accepts both 4097 and 4096, but only 4096 can be
// read back.
TEST(PlatPng, DecodingRefusesWhatIsNotAPictureOrTooLarge) {
  lumitest::TempDir dir;
  ASSERT_TRUE(WritePng(Surface(4097, 1), dir / "wide.png"));
  EXPECT_EQ(ReadBack(dir / "wide.png"), nullptr);
  ASSERT_TRUE(WritePng(Surface(4096, 1), dir / "widest.png"));
  EXPECT_NE(ReadBack(dir / "widest.png"), nullptr);

  std::vector<uint8_t> cut = lumitest::ReadFileBytes(dir / "widest.png");
  // Half the file still starts with a valid PNG signature, so a look at the opening bytes would
  // not be enough to refuse it.
  cut.resize(cut.size() / 2);
  EXPECT_EQ(DecodePng(cut), nullptr);
  const std::vector<uint8_t> text{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
  EXPECT_EQ(DecodePng(text), nullptr);
  EXPECT_EQ(DecodePng({}), nullptr);
}
