// The outline font file held whole: its kinds, stream form and saving.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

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
  // No kind is given here, so the TrueType kind checked below has to be worked out by the
  // constructor.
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
  // An empty font still writes its header, a 16-bit kind and a 32-bit length: 2 + 4 = 6 bytes.
  EXPECT_EQ(s.GetLength(), 6);
  EXPECT_EQ(COutlineFont().SaveToFile("/tmp/never"), -50);
  ttf.Write(s);
  // The stream now holds two records, the empty font's at 0 and the real one right after it.
  // Reading starts at the current position, so 6 skips the empty record.
  s.SetPosition(6, kStreamFromStart);
  const COutlineFont back(s);
  EXPECT_EQ(back.Length(), ttf.Length());

  lumitest::TempDir dir;
  EXPECT_EQ(ttf.SaveToFile((dir / "copy.ttf").string()), 0);
  EXPECT_EQ(lumitest::ReadFileBytes(dir / "copy.ttf"), bytes);

  // A length past the stream's end is refused.
  LHandleStream cut;
  // The header promises 1000 bytes but just the 4 of the last integer follow.
  cut.WriteInt16(1).WriteInt32(1000).WriteInt32(7);
  cut.SetPosition(0, kStreamFromStart);
  // The braces matter: as a statement, COutlineFont(cut) would declare a new variable called cut
  // instead of reading the stream.
  EXPECT_THROW(COutlineFont{cut}, CodedError);
}

TEST(OutlineFontFile, TrueTypeLosesOnlyItsBitmapTables) {
  using namespace otsfnt;
  // The lengths 10 and 21 are not multiples of four, so the size checks below also cover the
  // padding after each table.
  const Bytes maxp(6, 7), eblc(10, 1), ebdt(21, 2), bdat(4, 3);
  const Bytes plain = MakeFont({{"head", HeadBytes()}, {"maxp", maxp}});
  const Bytes withBitmaps = MakeFont({{"EBLC", eblc}, {"head", HeadBytes()}, {"EBDT", ebdt}, {"maxp", maxp}});
  const Bytes garbage = {0, 1, 0, 0, 0, 200, 1, 2, 3};
  auto bytesOf = [](const COutlineFont& f) { return Bytes(f.Block()->data, f.Block()->data + f.Length()); };
  // Tables in the file start on four-byte boundaries, so a table takes its length rounded up: 10
  // takes 12, 21 takes 24 and 4 stays 4.
  auto padded = [](size_t n) { return (n + 3) / 4 * 4; };

  // Nothing to take out, or nothing the container reads: the block stays as it came.
  for (const Bytes* same : {&plain, &garbage})
    EXPECT_EQ(bytesOf(COutlineFont(same->data(), static_cast<int32_t>(same->size()), kOutlineFontTrueType)), *same);
  // Only TrueType blocks are stripped.
  EXPECT_EQ(bytesOf(COutlineFont(withBitmaps.data(), static_cast<int32_t>(withBitmaps.size()), kOutlineFontType1)),
            withBitmaps);

  const COutlineFont stripped(withBitmaps.data(), static_cast<int32_t>(withBitmaps.size()), kOutlineFontTrueType);
  const Bytes out = bytesOf(stripped);
  // Each table removed also gives up its 16-byte directory entry. Here that makes 32 + 12 + 24 =
  // 68 bytes less.
  EXPECT_EQ(out.size(), withBitmaps.size() - 32 - padded(eblc.size()) - padded(ebdt.size()));
  // A TrueType file whose head table carries the right checksum adjustment sums to this constant
  // as a whole, so the adjustment must be worked out again once tables are gone.
  EXPECT_EQ(WholeSum(out), 0xB1B0AFBAu);
  Bytes copy = out;
  TTF_FILE_RAM in(copy.data(), static_cast<int32_t>(copy.size()));
  OTF_FONT font;
  font.input = &in;
  // The two tables left are head and maxp.
  ASSERT_EQ(font.ReadDirectory(), 2);
  EXPECT_LT(font.FindTable("EBLC"), 0);
  EXPECT_LT(font.FindTable("EBDT"), 0);
  const OTF_TABLE* kept = font.GetTable("maxp");
  ASSERT_NE(kept, nullptr);
  // Reading maxp through its directory entry shows that the offset was moved along with the data.
  EXPECT_EQ(Bytes(out.begin() + kept->offset, out.begin() + kept->offset + kept->length), maxp);

  // The same from a file and from a byte file.
  lumitest::TempDir dir;
  const auto path = dir / "bitmaps.ttf";
  lumitest::WriteFileBytes(path, withBitmaps);
  EXPECT_EQ(bytesOf(COutlineFont(path.string(), kOutlineFontNone)), out);
  const Bytes withBdat = MakeFont({{"bdat", bdat}, {"head", HeadBytes()}, {"maxp", maxp}});
  Bytes held = withBdat;
  TTF_FILE_RAM file(held.data(), static_cast<int32_t>(held.size()));
  // The position is set to 5 to show two things: the constructor reads the file from its start all
  // the same, and it puts the position back where the caller had it.
  file.Seek(5, TTF_FILE::kSeekSet);
  const COutlineFont fromFile(file, kOutlineFontTrueType);
  EXPECT_EQ(file.Tell(), 5);
  EXPECT_EQ(fromFile.Length(), static_cast<int32_t>(withBdat.size() - 16 - padded(bdat.size())));
}

// Raw bitmap tables added by fontTools to real fonts: exactly those go, every other table
// keeps its bytes, the checksums hold and FreeType opens what is left.
TEST(OutlineFontFile, RealFontsLoseTheBitmapTablesFontToolsAdded) {
  LUMI_REQUIRE_PYTHON("fontTools");
  std::vector<std::string> fonts;
  for (const char* path : {kTrueType, "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"})
    if (std::ifstream(path)) fonts.push_back(path);
  if (fonts.empty()) GTEST_SKIP() << "fonts-dejavu-core or fonts-liberation2 needed";
  // Each script takes (given, made) path pairs, all fonts in one run.
  const std::string add = R"(
import sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.DefaultTable import DefaultTable
for given, made in zip(sys.argv[1::2], sys.argv[2::2]):
    # Nothing recomputed: the other tables go out as they came in.
    font = TTFont(given, recalcBBoxes=False, recalcTimestamp=False)
    for n, tag in enumerate(["EBLC", "EBDT", "bdat", "bloc"]):
        t = DefaultTable(tag)
        t.data = bytes(range(n, n + 37 + 11 * n))
        font[tag] = t
    font.save(made)
)";
  // Bytes 8 to 11 of head hold the checksum adjustment, which changes when tables go, so head is
  // compared without them. With checkChecksums=2 fontTools raises an error on a bad checksum,
  // which ends the script and leaves the test without an answer. The last word of the file is
  // filled up with zeros before summing.
  const std::string compare = R"(
import sys
from fontTools.ttLib import TTFont
bitmaps = {"EBLC", "EBDT", "bdat", "bloc", "EBSC", "bhed"}
for given_path, left_path in zip(sys.argv[1::2], sys.argv[2::2]):
    given = TTFont(given_path, lazy=True)
    left = TTFont(left_path, lazy=True, checkChecksums=2)
    kept = sorted(t for t in given.reader.keys() if t not in bitmaps)
    same = all(left.reader[t] == given.reader[t] for t in kept if t != "head")
    head = left.reader["head"][:8] + left.reader["head"][12:] == given.reader["head"][:8] + given.reader["head"][12:]
    data = open(left_path, "rb").read()
    total = sum(int.from_bytes(data[i:i + 4].ljust(4, b"\0"), "big") for i in range(0, len(data), 4)) & 0xFFFFFFFF
    print("tags", sorted(left.reader.keys()) == kept, "bytes", same and head, "whole", total == 0xB1B0AFBA)
)";
  lumitest::TempDir dir;
  std::vector<std::string> made, stripped;
  // Given and made paths alternate, as the scripts read them: font k is at 2 * k and its copy with
  // bitmaps at 2 * k + 1, so the second font's copy is made[3].
  for (size_t k = 0; k < fonts.size(); ++k) {
    made.push_back(fonts[k]);
    made.push_back((dir / ("with" + std::to_string(k) + ".ttf")).string());
  }
  ASSERT_TRUE(lumitest::RunPython(add, made));
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  std::string listed;
  for (size_t k = 0; k < fonts.size(); ++k) {
    SCOPED_TRACE(fonts[k]);
    const std::string with = made[2 * k + 1], left = (dir / ("left" + std::to_string(k) + ".ttf")).string();
    const COutlineFont font(with, kOutlineFontNone);
    ASSERT_GT(font.Length(), 0);
    EXPECT_EQ(font.SaveToFile(left), 0);
    stripped.push_back(with);
    stripped.push_back(left);
    listed += " " + left;
    FT_Face face = nullptr;
    // FreeType reads from the font's block without copying it, so the face has to be released
    // while font is still alive, inside this round of the loop.
    EXPECT_EQ(FT_New_Memory_Face(library, font.Block()->data, font.Length(), 0, &face), 0);
    if (face) FT_Done_Face(face);

    // The stream form gives back the same bytes; a font without bitmap tables is left alone.
    LHandleStream s;
    font.Write(s);
    s.SetPosition(0, kStreamFromStart);
    const COutlineFont back(s);
    ASSERT_EQ(back.Length(), font.Length());
    EXPECT_TRUE(std::equal(font.Block()->data, font.Block()->data + font.Length(), back.Block()->data));
    const auto plain = lumitest::ReadFileBytes(fonts[k]);
    // The installed font goes in as it is, to show that a real font with nothing to strip is not
    // rewritten.
    const COutlineFont untouched(plain.data(), static_cast<int32_t>(plain.size()), kOutlineFontTrueType);
    ASSERT_EQ(untouched.Length(), static_cast<int32_t>(plain.size()));
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), untouched.Block()->data));
  }
  FT_Done_FreeType(library);
  const auto answer = lumitest::RunPython(compare, stripped);
  ASSERT_TRUE(answer) << "a checksum fontTools refuses";
  std::string want;
  // The script prints one line per font, so two installed fonts need two such lines.
  for (size_t k = 0; k < fonts.size(); ++k) want += "tags True bytes True whole True\n";
  EXPECT_EQ(*answer, want);
  const std::string listing = lumitest::CommandOutput("/usr/bin/python3 -m fontTools.ttx -l" + listed);
  size_t glyf = 0;
  // Each font listed by ttx has one glyf row. Counting them proves that the listing covers all the
  // fonts; an empty listing would otherwise satisfy the checks for missing tags below.
  for (size_t at = listing.find("glyf"); at != std::string::npos; at = listing.find("glyf", at + 1)) ++glyf;
  EXPECT_EQ(glyf, fonts.size()) << listing;
  for (const char* tag : {"EBLC", "EBDT", "bdat", "bloc"}) EXPECT_EQ(listing.find(tag), std::string::npos) << tag;
}

}  // namespace
