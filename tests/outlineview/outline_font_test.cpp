// The outline font file held whole: its kinds, stream form and saving.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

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

// Raw bitmap tables added by fontTools to real fonts: exactly those go, every other table
// keeps its bytes, the checksums hold and FreeType opens what is left.
TEST(OutlineFontFile, RealFontsLoseTheBitmapTablesFontToolsAdded) {
  LUMI_REQUIRE_PYTHON("fontTools");
  const char* const fonts[] = {kTrueType, "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"};
  const std::string add = R"(
import sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.DefaultTable import DefaultTable
font = TTFont(sys.argv[1])
for n, tag in enumerate(["EBLC", "EBDT", "bdat", "bloc"]):
    t = DefaultTable(tag)
    t.data = bytes(range(n, n + 37 + 11 * n))
    font[tag] = t
font.save(sys.argv[2])
)";
  const std::string compare = R"(
import sys
from fontTools.ttLib import TTFont
bitmaps = {"EBLC", "EBDT", "bdat", "bloc", "EBSC", "bhed"}
given = TTFont(sys.argv[1], lazy=True)
left = TTFont(sys.argv[2], lazy=True, checkChecksums=2)
kept = sorted(t for t in given.reader.keys() if t not in bitmaps)
print("tags", sorted(left.reader.keys()) == kept, len(kept))
same = all(left.reader[t] == given.reader[t] for t in kept if t != "head")
head = left.reader["head"][:8] + left.reader["head"][12:] == given.reader["head"][:8] + given.reader["head"][12:]
print("bytes", same and head)
data = open(sys.argv[2], "rb").read()
total = sum(int.from_bytes(data[i:i + 4].ljust(4, b"\0"), "big") for i in range(0, len(data), 4)) & 0xFFFFFFFF
print("whole", total == 0xB1B0AFBA)
)";
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  lumitest::TempDir dir;
  for (const char* path : fonts) {
    if (!std::ifstream(path)) continue;
    SCOPED_TRACE(path);
    const auto with = dir / "with.ttf", left = dir / "left.ttf";
    ASSERT_TRUE(lumitest::RunPython(add, {path, with.string()}));
    const COutlineFont font(with.string(), kOutlineFontNone);
    ASSERT_GT(font.Length(), 0);
    EXPECT_EQ(font.SaveToFile(left.string()), 0);
    const auto answer = lumitest::RunPython(compare, {with.string(), left.string()});
    ASSERT_TRUE(answer) << "checksums";
    EXPECT_NE(answer->find("tags True"), std::string::npos) << *answer;
    EXPECT_NE(answer->find("bytes True"), std::string::npos) << *answer;
    EXPECT_NE(answer->find("whole True"), std::string::npos) << *answer;
    const std::string listing = lumitest::CommandOutput("/usr/bin/python3 -m fontTools.ttx -l " + left.string());
    EXPECT_NE(listing.find("glyf"), std::string::npos) << listing;
    for (const char* tag : {"EBLC", "EBDT", "bdat", "bloc"}) EXPECT_EQ(listing.find(tag), std::string::npos) << tag;
    FT_Face face = nullptr;
    EXPECT_EQ(FT_New_Memory_Face(library, font.Block()->data, font.Length(), 0, &face), 0);
    if (face) FT_Done_Face(face);

    // The stream form gives back the same bytes; a font without bitmap tables is left alone.
    LHandleStream s;
    font.Write(s);
    s.SetPosition(0, kStreamFromStart);
    const COutlineFont back(s);
    ASSERT_EQ(back.Length(), font.Length());
    EXPECT_TRUE(std::equal(font.Block()->data, font.Block()->data + font.Length(), back.Block()->data));
    const auto plain = lumitest::ReadFileBytes(path);
    const COutlineFont untouched(plain.data(), static_cast<int32_t>(plain.size()), kOutlineFontTrueType);
    ASSERT_EQ(untouched.Length(), static_cast<int32_t>(plain.size()));
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), untouched.Block()->data));
  }
  FT_Done_FreeType(library);
}

}  // namespace
