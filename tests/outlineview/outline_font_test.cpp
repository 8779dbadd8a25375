// The outline font file held whole: its kinds, stream form and saving.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "foundation/errors.h"
#include "foundation/lhandlestream.h"
#include "foundation/ttf_file.h"
#include "outlineview/outline_font.h"
#include "opentype/sfnt/otf_font.h"
#include "platform/test/support/test_support.h"
#include "../opentype/sfnt/sfnt_fixture.h"

namespace {

const char* const kTrueType = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(OutlineFontFile, KindsStreamsAndFiles) {
  if (!std::ifstream(kTrueType)) GTEST_SKIP() << "fonts-dejavu-core needed";
  const auto bytes = lumitest::ReadFileBytes(kTrueType);
  const COutlineFont ttf(kTrueType, kOutlineFontNone);
  EXPECT_EQ(ttf.Kind(), kOutlineFontTrueType);
  ASSERT_EQ(ttf.Length(), static_cast<int32_t>(bytes.size()));
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), ttf.Block()->data));
  EXPECT_EQ(ttf.GetMacType(), 1936092788u);
  EXPECT_EQ(ttf.GetSizeMarker(), kTrueTypeSizeMarker);

  EXPECT_TRUE(IsTrueTypePath("A.TTF"));
  const COutlineFont pfb("/x/font.pfb", kOutlineFontNone);
  EXPECT_EQ(pfb.Kind(), kOutlineFontNone);
  EXPECT_EQ(pfb.Length(), 0);
  EXPECT_EQ(pfb.GetExtension(), "");

  LHandleStream s;
  COutlineFont().Write(s);
  EXPECT_EQ(s.GetLength(), 6);
  EXPECT_EQ(COutlineFont().SaveToFile("/tmp/never"), -50);
  ttf.Write(s);
  s.SetPosition(6, kStreamFromStart);
  const COutlineFont back(s);
  EXPECT_EQ(back.Length(), ttf.Length());

  lumitest::TempDir dir;
  EXPECT_EQ(ttf.SaveToFile((dir / "copy.ttf").string()), 0);
  EXPECT_EQ(lumitest::ReadFileBytes(dir / "copy.ttf"), bytes);

  // A length past the stream's end is refused.
  LHandleStream cut;
  cut.WriteInt16(1).WriteInt32(1000).WriteInt32(7);
  cut.SetPosition(0, kStreamFromStart);
  EXPECT_THROW(COutlineFont{cut}, CodedError);
}

TEST(OutlineFontFile, TrueTypeLosesOnlyItsBitmapTables) {
  using namespace otsfnt;
  const Bytes maxp(6, 7), eblc(10, 1), ebdt(21, 2), bdat(4, 3);
  const Bytes plain = MakeFont({{"head", HeadBytes()}, {"maxp", maxp}});
  const Bytes withBitmaps = MakeFont({{"EBLC", eblc}, {"head", HeadBytes()}, {"EBDT", ebdt}, {"maxp", maxp}});
  const Bytes garbage = {0, 1, 0, 0, 0, 200, 1, 2, 3};
  auto bytesOf = [](const COutlineFont& f) { return Bytes(f.Block()->data, f.Block()->data + f.Length()); };
  auto padded = [](size_t n) { return (n + 3) / 4 * 4; };

  // Nothing to take out, or nothing the container reads: the block stays as it came.
  for (const Bytes* same : {&plain, &garbage})
    EXPECT_EQ(bytesOf(COutlineFont(same->data(), static_cast<int32_t>(same->size()), kOutlineFontTrueType)), *same);
  // Only TrueType blocks are stripped.
  EXPECT_EQ(bytesOf(COutlineFont(withBitmaps.data(), static_cast<int32_t>(withBitmaps.size()), kOutlineFontType1)),
            withBitmaps);

  const COutlineFont stripped(withBitmaps.data(), static_cast<int32_t>(withBitmaps.size()), kOutlineFontTrueType);
  const Bytes out = bytesOf(stripped);
  EXPECT_EQ(out.size(), withBitmaps.size() - 32 - padded(eblc.size()) - padded(ebdt.size()));
  EXPECT_EQ(WholeSum(out), 0xB1B0AFBAu);
  Bytes copy = out;
  TTF_FILE_RAM in(copy.data(), static_cast<int32_t>(copy.size()));
  OTF_FONT font;
  font.input = &in;
  ASSERT_EQ(font.ReadDirectory(), 2);
  EXPECT_LT(font.FindTable("EBLC"), 0);
  EXPECT_LT(font.FindTable("EBDT"), 0);
  const OTF_TABLE* kept = font.GetTable("maxp");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(Bytes(out.begin() + kept->offset, out.begin() + kept->offset + kept->length), maxp);

  // The same from a file and from a byte file.
  lumitest::TempDir dir;
  const auto path = dir / "bitmaps.ttf";
  lumitest::WriteFileBytes(path, withBitmaps);
  EXPECT_EQ(bytesOf(COutlineFont(path.string(), kOutlineFontNone)), out);
  const Bytes withBdat = MakeFont({{"bdat", bdat}, {"head", HeadBytes()}, {"maxp", maxp}});
  Bytes held = withBdat;
  TTF_FILE_RAM file(held.data(), static_cast<int32_t>(held.size()));
  file.Seek(5, TTF_FILE::kSeekSet);
  const COutlineFont fromFile(file, kOutlineFontTrueType);
  EXPECT_EQ(file.Tell(), 5);
  EXPECT_EQ(fromFile.Length(), static_cast<int32_t>(withBdat.size() - 16 - padded(bdat.size())));
}

}  // namespace
