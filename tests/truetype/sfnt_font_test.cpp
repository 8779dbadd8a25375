/*
 * Exercises TTF as a container of tables: how a directory is read, checked and written, and how
 * whole fonts survive the trip. Fonts come either from MakeFont byte images wrapped in a RAM file,
 * or from a TTF whose default tables are swapped for raw ones. Written serialises a font to bytes,
 * and the tests then decode the header and directory themselves, so a mistake shared by reader and
 * writer cannot hide. A RAM file wraps memory owned by the test, so each buffer is declared before
 * the file and font that use it.
 */
#include "sfnt_fixtures.h"
#include "platform/test/support/test_support.h"
#include "truetype/sfnt/glyf.h"
#include "truetype/sfnt/metrics_tables.h"
#include "truetype/sfnt/ttf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace sfnttest;

namespace {

// The caller must leave four bytes at this offset; there is no bounds check.
std::string TagAt(const std::vector<uint8_t>& b, size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

// A font of raw tables only.
void OnlyRawTables(TTF& font, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& tables) {
  // Walks the indices downward, so removing one table cannot shift those still to be visited.
  for (int32_t i = kKnownTagCount - 1; i >= 0; --i) font.RemoveTable(i);
  // A failed ASSERT returns from this helper alone; the calling test carries on.
  ASSERT_EQ(font.GetChildCount(), 0);
  for (const auto& [tag, data] : tables) {
    TTTAG t;
    // Tags must have exactly four characters: a shorter one would leave the rest of t unset, a
    // longer one would write past it.
    std::copy(tag.begin(), tag.end(), t.begin());
    TTF_TABLE* table = font.NewTable(t);
    ASSERT_NE(table, nullptr) << tag;
    table->SetData(data.data(), static_cast<uint32_t>(data.size()));
  }
}

std::vector<uint8_t> Written(TTF& font) {
  TTF_FILE_RAM out(4096);
  font.Write(&out);
  EXPECT_EQ(font.GetError(), 0);
  return FileBytes(out);
}

// Reads past a limit come back short.
class ShortFile : public TTF_FILE_RAM {
public:
  // The limit is an absolute position in the file, not a number of bytes per read.
  ShortFile(void* block, int32_t size, int32_t limit) : TTF_FILE_RAM(block, size), limit_(limit) {}
  int32_t Read(void* buffer, int32_t count) override {
    // With limit 20, a read of 8 at position 16 is cut to 4. At position 24 the difference is -4,
    // which max turns into 0 instead of a negative count.
    if (Tell() + count > limit_) count = std::max(0, limit_ - Tell());
    return TTF_FILE_RAM::Read(buffer, count);
  }

private:
  int32_t limit_;
};

}  // namespace

TEST(SfntFontContainer, SearchFieldsOfTheWrittenDirectory) {
  // The range is 16 times the largest power of two not above the count, the selector is that
  // power's exponent, and the shift is what remains of count * 16. For 17 tables: 16 * 16 = 256,
  // exponent 4, 272 - 256 = 16. The rows sit on a power of two and just beside one.
  struct Row {
    int count;
    uint16_t searchRange, entrySelector, rangeShift;
  } rows[] = {{1, 16, 0, 0}, {3, 32, 1, 16}, {16, 256, 4, 0}, {17, 256, 4, 16}};
  for (const Row& r : rows) {
    TTF font;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> tables;
    // Counting from 100 keeps every tag at four characters, t100 to t116.
    for (int i = 0; i < r.count; ++i) tables.push_back({"t" + std::to_string(100 + i), {1}});
    OnlyRawTables(font, tables);
    const auto bytes = Written(font);
    EXPECT_EQ(U16At(bytes, 4), r.count);
    EXPECT_EQ(U16At(bytes, 6), r.searchRange) << r.count;
    EXPECT_EQ(U16At(bytes, 8), r.entrySelector) << r.count;
    EXPECT_EQ(U16At(bytes, 10), r.rangeShift) << r.count;
  }
}

TEST(SfntFontContainer, DirectoryInTagOrderDataInWriteOrderPaddedToFour) {
  TTF font;
  OnlyRawTables(font, {{"name", {1, 2, 3, 4, 5}}, {"head", {}}, {"cmap", {7, 7, 7}}, {"zzzz", {1}},
                       {"DSIG", {2}}, {"GDEF", {3}}, {"PCLT", {4}}, {"BASE", {5}}});
  const auto bytes = Written(font);
  std::vector<std::string> directory;
  std::vector<std::pair<uint32_t, std::string>> placed;
  for (int i = 0; i < 8; ++i) {
    // The header takes 12 bytes and each record 16: tag, checksum at +4, offset at +8, length at
    // +12.
    const size_t at = 12 + 16 * static_cast<size_t>(i);
    directory.push_back(TagAt(bytes, at));
    const uint32_t offset = U32At(bytes, at + 8), length = U32At(bytes, at + 12);
    placed.push_back({offset, TagAt(bytes, at)});
    EXPECT_EQ(offset % 4, 0u) << TagAt(bytes, at);
    // The recorded length excludes padding. The five bytes of name must be followed by three
    // zeros, while a length already divisible by four skips the loop.
    for (uint32_t p = offset + length; p % 4; ++p) EXPECT_EQ(bytes[p], 0) << TagAt(bytes, at);
  }
  // Tags sort by byte value, so capitals come before small letters.
  EXPECT_EQ(directory, (std::vector<std::string>{"BASE", "DSIG", "GDEF", "PCLT", "cmap", "head", "name", "zzzz"}));
  // Sorting by offset recovers the order in which the data was laid down. No table here is written
  // empty, so no two offsets tie.
  std::sort(placed.begin(), placed.end());
  std::vector<std::string> order;
  for (const auto& p : placed) order.push_back(p.second);
  // head is a classed table: a new one writes its defaults.
  EXPECT_EQ(order, (std::vector<std::string>{"head", "cmap", "name", "PCLT", "DSIG", "GDEF", "BASE", "zzzz"}));
}

TEST(SfntFontContainer, ChecksumsAndHeadAdjustment) {
  TTF font;
  font.AddGlyph(".notdef", 0, 0, 0, 0, 0);
  const auto bytes = Written(font);
  uint32_t total = 0;
  // The sum wraps modulo 2^32. The adjustment stored in head is chosen so that the whole file,
  // head included, adds up to this fixed constant.
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) total += U32At(bytes, i);
  EXPECT_EQ(total, 0xB1B0AFBAu);
  for (int i = 0; i < U16At(bytes, 4); ++i) {
    const size_t at = 12 + 16 * static_cast<size_t>(i);
    const uint32_t offset = U32At(bytes, at + 8), length = U32At(bytes, at + 12);
    uint32_t sum = 0;
    // Steps in whole words, so for a length not divisible by four the last word takes in the
    // padding, which counts as zeros.
    for (uint32_t p = offset; p < offset + length; p += 4) sum += U32At(bytes, p);
    // The checksum of head is defined with its adjustment, the word at +8, taken as zero, so the
    // stored value is subtracted again.
    if (TagAt(bytes, at) == "head") sum -= U32At(bytes, offset + 8);
    EXPECT_EQ(U32At(bytes, at + 4), sum) << TagAt(bytes, at);
  }
}

TEST(SfntFontContainer, DirectoryRecordsOnReading) {
  const auto maxp = Maxp(0);
  struct Row {
    const char* what;
    std::vector<uint8_t> file;
    int32_t error;
    std::vector<std::string> tables;
  } rows[] = {
      {"semicolon tags dropped, mort raw",
       MakeFont({{";abc", {1}}, {"mort", {2}}, {"maxp", maxp}, {"GSUB", {3}}}), 0, {"mort", "maxp", "GSUB"}},
      {"no maxp", MakeFont({{"head", Head(0)}, {"name", {1}}}), kTTErrData, {}},
      {"no tables", MakeFont({}), kTTErrData, {}},
  };
  // Not const, because the RAM file takes a pointer to mutable bytes.
  for (Row& r : rows) {
    TTF_FILE_RAM file(r.file.data(), static_cast<int32_t>(r.file.size()));
    TTF font;
    font.Read(&file);
    EXPECT_EQ(font.GetError(), r.error) << r.what;
    if (r.error) continue;
    std::vector<std::string> tags;
    for (int32_t i = 0; i < font.GetChildCount(); ++i) {
      auto* t = static_cast<TTF_TABLE*>(font.GetChild(i));
      tags.push_back(std::string(t->GetTag().begin(), t->GetTag().end()));
      // Of the tags in these rows, maxp alone is exempt from the raw type; the others, GSUB and
      // mort included, must be kept as plain TTF_TABLE.
      if (tags.back() != "maxp") {
        EXPECT_STREQ(t->GetTypeName(), "type_TTF_TABLE") << tags.back();
      }
    }
    EXPECT_EQ(tags, r.tables) << r.what;
  }
}

TEST(SfntFontContainer, RecordPastTheFileEndRejectsTheDirectory) {
  auto bytes = MakeFont({{"maxp", Maxp(0)}, {"name", {1, 2, 3, 4}}});
  // name's length now runs 8 bytes past the end of the file.
  const size_t lengthAt = 12 + 16 + 12;
  // This is the low byte of the big-endian length in the second record, so 4 becomes 12.
  bytes[lengthAt + 3] = 12;
  TTF_FILE_RAM file(bytes.data(), static_cast<int32_t>(bytes.size()));
  TTF font;
  font.Read(&file);
  EXPECT_EQ(font.GetError(), kTTErrData);
  EXPECT_NE(font.GetState(), kTTStateRead);
  EXPECT_EQ(font.GetChildCount(), 10);  // the new font's own tables, none of the file's
  EXPECT_EQ(font.GetTable(kTagmaxp)->length, 0u);
}

TEST(SfntFontContainer, ResetReplacesTheTablesItHeld) {
  TTF font;
  const int32_t defaults = font.GetChildCount();
  EXPECT_EQ(defaults, 10);
  font.AddGlyph("a", 1, 0, 0, 10, 10);
  font.Reset();
  EXPECT_EQ(font.GetChildCount(), defaults);
  EXPECT_EQ(font.GetNumGlyphs(), 0);
  // The lookup by known tag and the child list must lead to the same object after the tables were
  // replaced.
  EXPECT_EQ(font.GetTable(kTaghead), font.GetChild(0));
}

TEST(SfntFontContainer, InvalidGlyphRangesChangeNothing) {
  TTF font;
  for (int i = 0; i < 4; ++i) font.AddGlyph("g", 0, 0, 0, 0, 0);
  // The end is exclusive. In turn the rows include glyph 0, are empty, end past the four glyphs,
  // run backwards, and are empty at the count.
  struct Row {
    int32_t first, end;
  } rows[] = {{0, 2}, {2, 2}, {1, 5}, {3, 1}, {4, 4}};
  for (const Row& r : rows) {
    // Clears the error of the row before, so the check below sees what this call set.
    font.SetError(0);
    font.DeleteGlyphs(r.first, r.end);
    EXPECT_EQ(font.GetError(), kTTErrValue) << r.first << " " << r.end;
    EXPECT_EQ(font.GetNumGlyphs(), 4);
  }
  font.SetError(0);
  // Removes glyphs 1 and 2, leaving 4 - 2 = 2.
  font.DeleteGlyphs(1, 3);
  EXPECT_EQ(font.GetError(), 0);
  EXPECT_EQ(font.GetNumGlyphs(), 2);
}

TEST(SfntFontContainer, ExtractEmbeddedFile) {
  lumitest::TempDir dir;
  const std::vector<uint8_t> payload = {'K', 'G', 'X', 0, 1, 2, 3, 4, 5};
  auto bytes = MakeFont({{"maxp", Maxp(0)}, {"KVKG", payload}});
  const auto target = dir / "font.kgx";
  {
    TTF_FILE_RAM file(bytes.data(), static_cast<int32_t>(bytes.size()));
    TTF font;
    EXPECT_TRUE(font.ExtractEmbeddedFile(&file, target.string()));
    EXPECT_EQ(lumitest::ReadFileBytes(target), payload);
  }
  {
    // The table's bytes cannot all be read: no file, not even half of one.
    std::filesystem::remove(target);
    // The payload is the last table. Even if up to 3 of the final bytes are padding, a cut of 8
    // takes at least 5 of its 9 bytes.
    ShortFile file(bytes.data(), static_cast<int32_t>(bytes.size()), static_cast<int32_t>(bytes.size()) - 8);
    TTF font;
    EXPECT_FALSE(font.ExtractEmbeddedFile(&file, target.string()));
    EXPECT_FALSE(std::filesystem::exists(target));
    // An empty directory also rules out a partial file left under another name.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
  {
    auto plain = MakeFont({{"maxp", Maxp(0)}});
    TTF_FILE_RAM file(plain.data(), static_cast<int32_t>(plain.size()));
    TTF font;
    EXPECT_FALSE(font.ExtractEmbeddedFile(&file, target.string()));
    EXPECT_FALSE(std::filesystem::exists(target));
  }
}

TEST(SfntFontContainer, RawTablesRoundTripByteForByte) {
  // Seven bytes need one of padding; the length read back must still be 7, not 8.
  const std::vector<uint8_t> odd = {1, 2, 3, 4, 5, 6, 7};
  auto bytes = MakeFont({{"maxp", Maxp(0)}, {"GPOS", odd}, {"cmap", {9, 8}}});
  TTF_FILE_RAM file(bytes.data(), static_cast<int32_t>(bytes.size()));
  TTF font;
  font.Read(&file);
  ASSERT_EQ(font.GetError(), 0);
  TTF_FILE_RAM out(1024);
  font.Write(&out);
  TTF again;
  again.Read(&out);
  ASSERT_EQ(again.GetError(), 0);
  for (int32_t i = 0; i < again.GetChildCount(); ++i) {
    auto* t = static_cast<TTF_TABLE*>(again.GetChild(i));
    if (t->GetTag() == MakeTag("GPOS")) {
      EXPECT_EQ(std::vector<uint8_t>(t->GetData(), t->GetData() + t->GetDataLength()), odd);
    }
  }
}

TEST(SfntFontContainer, WritingAPartlyReadFontLoadsTheRestFirst) {
  // Only the directory, or the tables for names and metrics, were read: written like that,
  // every other table went out empty while the write reported success.
  const auto bytes = [] {
    // The reference bytes come from a read and a write by TTF itself, so the later comparison is
    // between two outputs of the same writer and can be exact.
    auto glyphs = GlyphFont({SimpleGlyph({{{0, 0}, {100, 0}, {0, 100}}})});
    TTF_FILE_RAM file(glyphs.data(), static_cast<int32_t>(glyphs.size()));
    TTF font;
    font.Read(&file);
    TTTAG cvt;
    // The fourth character of this tag is a space, so four characters are copied explicitly.
    std::copy_n("cvt ", 4, cvt.begin());
    const uint8_t values[] = {0, 40, 0, 80};
    font.NewTable(cvt)->SetData(values, sizeof values);
    return Written(font);
  }();
  struct Row {
    const char* what;
    int32_t (TTF::*read)(TTF_FILE*);
  } rows[] = {{"directory", &TTF::ReadDirectory}, {"info", &TTF::ReadInfo}, {"bitmap info", &TTF::ReadBitmapInfo}};
  for (const Row& r : rows) {
    TTF_FILE_RAM file(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    TTF font;
    (font.*r.read)(&file);
    ASSERT_EQ(font.GetError(), 0) << r.what;
    const auto written = Written(font);
    // Equal sizes are required first, since the comparison below applies offsets from one buffer
    // to the other.
    ASSERT_EQ(written.size(), bytes.size()) << r.what;
    for (int i = 0; i < U16At(written, 4); ++i) {
      const size_t at = 12 + 16 * static_cast<size_t>(i);
      const std::string tag = TagAt(written, at);
      if (tag == "head") continue;  // its date is the time of writing
      const uint32_t offset = U32At(written, at + 8), length = U32At(written, at + 12);
      EXPECT_TRUE(std::equal(written.begin() + offset, written.begin() + offset + length, bytes.begin() + offset))
          << r.what << ": " << tag;
    }
    LoadedFont back(written, 0);
    ASSERT_EQ(back.font.GetError(), 0) << r.what;
    EXPECT_EQ(back.font.GetGlyf()->GetGlyph(0)->GetNumPoints(), 3) << r.what;
  }
}
