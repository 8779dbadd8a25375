// The outline font file held whole: its kinds, stream form and saving.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "foundation/errors.h"
#include "foundation/lhandlestream.h"
#include "outlineview/outline_font.h"
#include "platform/test/support/test_support.h"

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

}  // namespace
