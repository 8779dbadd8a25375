// The table container: directories read and refused, tables removed, fonts written back with
// their tables in layout order, a sorted directory and a checksum that holds.
#include "sfnt_fixture.h"
#include "foundation/ttf_file.h"
#include "opentype/sfnt/otf_font.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

using namespace otsfnt;

namespace {

// Reads a font's directory; the code thrown, else the table count.
int32_t ReadCount(Bytes bytes) {
  // The stream works on the caller's bytes through a mutable pointer, hence the parameter by
  // value. It is declared before the font that points to it, so it outlives that font.
  TTF_FILE_RAM in(bytes.data(), static_cast<int32_t>(bytes.size()));
  OTF_FONT font;
  font.input = &in;
  int32_t count = 0;
  const int32_t code = CodeOf([&] { count = font.ReadDirectory(); });
  // A failure is negative and a table count is not, so one number can carry either into the tables
  // of expected values.
  return code ? code : count;
}

// Runs one full pass: read the directory, drop the named tables, write to memory and return the
// bytes. A failed Write is reported as a test failure here, while an exception goes through to the
// caller.
Bytes Written(const Bytes& input, const std::vector<std::string>& remove = {}, int32_t forceCff = 0) {
  Bytes copy = input;
  TTF_FILE_RAM in(copy.data(), static_cast<int32_t>(copy.size()));
  OTF_FONT font;
  font.input = &in;
  font.ReadDirectory();
  // FindTable gives -1 for a tag the font lacks, and that goes straight to RemoveTable, which has
  // to accept it: the strip test below names EBSC, bloc and bhed, which its input does not hold.
  for (const auto& tag : remove) font.RemoveTable(font.FindTable(tag.c_str()));
  // Sixteen bytes is only the starting size; the fonts written here are longer, so the stream has
  // to grow.
  TTF_FILE_RAM out(16);
  font.output = &out;
  EXPECT_EQ(font.Write(forceCff), 0);
  return Bytes(out.GetData(), out.GetData() + out.Length());
}

struct Entry {
  std::string tag;
  uint32_t checksum, offset, length;
};

// Decodes the records in stored order, without sorting, so that a test can check the order itself.
// Record i starts at 12 + 16 * i, after the 12-byte header, and holds tag, checksum, offset and
// length at 0, 4, 8 and 12.
std::vector<Entry> Directory(const Bytes& b) {
  std::vector<Entry> entries;
  for (int i = 0; i < U16At(b, 4); ++i) {
    const size_t e = 12 + 16 * static_cast<size_t>(i);
    entries.push_back({std::string(b.begin() + e, b.begin() + e + 4), U32At(b, e + 4), U32At(b, e + 8),
                       U32At(b, e + 12)});
  }
  return entries;
}

// Repeatable contents that differ by seed, so that a mixed-up table shows: Filler(3, 9) is 9, 16,
// 23. Values wrap at 256.
Bytes Filler(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + 7 * i);
  return b;
}

TEST(OtfFontDirectory, CountsAndBoundsTabled) {
  // Builds n tables with distinct four-character tags, t000 upwards, to probe the limit of 256.
  auto many = [](int n) {
    std::vector<Table> t;
    for (int i = 0; i < n; ++i) {
      char tag[16];
      std::snprintf(tag, sizeof tag, "t%03d", i % 1000);
      t.push_back({tag, Filler(4, static_cast<uint8_t>(i))});
    }
    return MakeFont(t);
  };
  // The file is 28 bytes: a 12-byte header and one 16-byte record. An empty table at offset 28
  // takes no room and is accepted; offset 29 is refused even though the length is 0.
  Bytes atEnd = MakeFont({{"abcd", {}}});
  PutU32(atEnd, 12 + 8, static_cast<uint32_t>(atEnd.size()));
  Bytes pastEnd = atEnd;
  PutU32(pastEnd, 12 + 8, static_cast<uint32_t>(pastEnd.size() + 1));
  Bytes runsPast = MakeFont({{"abcd", Filler(8, 1)}});
  // The eight data bytes run from 28 to the file's end at 36. A length of 9 would end at 37.
  PutU32(runsPast, 12 + 12, U32At(runsPast, 12 + 12) + 1);
  Bytes wraps = MakeFont({{"abcd", Filler(8, 1)}});
  // In 32 bits 28 + 0xFFFFFFF0 wraps to 12, which would look well inside the file, so the bounds
  // check must not add in 32 bits.
  PutU32(wraps, 12 + 12, 0xFFFFFFF0u);
  Bytes shortDirectory = many(3);
  // Leaves 49 bytes: two whole records and five bytes of the third, while the header still counts
  // three.
  shortDirectory.resize(12 + 16 * 2 + 5);

  struct Case {
    const char* what;
    Bytes font;
    int32_t expected;
  } cases[] = {
      {"no tables", many(0), -2},
      {"256 tables", many(256), 256},
      {"257 tables", many(257), -2},
      {"offset equal to the length", atEnd, 1},
      {"offset one past the length", pastEnd, -2},
      {"a table one byte past the end", runsPast, -2},
      {"a length that wraps 32 bits", wraps, -2},
      {"a directory cut short", shortDirectory, -2},
      {"an empty file", {}, -2},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadCount(c.font), c.expected) << c.what;
}

TEST(OtfFontDirectory, HeadIsParsedAndTablesKeepFileOrder) {
  const Bytes font = MakeFont({{"zzzz", Filler(3, 9)}, {"head", HeadBytes()}, {"aaaa", {}}});
  TTF_FILE_RAM in(const_cast<uint8_t*>(font.data()), static_cast<int32_t>(font.size()));
  OTF_FONT f;
  f.input = &in;
  ASSERT_EQ(f.ReadDirectory(), 3);
  // Indices follow the order of the input's directory, which is deliberately unsorted here;
  // sorting belongs to writing.
  EXPECT_EQ(f.FindTable("zzzz"), 0);
  EXPECT_EQ(f.FindTable(OT_TAG("aaaa").Value()), 2);
  EXPECT_EQ(f.FindTable("EBDT"), -1);
  // The cast also checks that reading the directory built the head-specific class for this tag
  // rather than a plain table.
  auto* head = dynamic_cast<TABLE_HEAD*>(f.GetTable("head"));
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->state, OTF_TABLE::kParsed);
  EXPECT_EQ(head->unitsPerEm, 2048);
  EXPECT_EQ(head->checkSumAdjustment, 0x12345678u);
  // Tables without a parser of their own stay raw, to be copied from the input when the font is
  // written.
  EXPECT_EQ(f.TableAt(0)->state, OTF_TABLE::kRaw);
}

TEST(OtfFontDirectory, HeadCutShortIsRefused) {
  // The directory entry itself is in bounds; the refusal comes from parsing, since a head needs 54
  // bytes and this one has 20.
  Bytes font = MakeFont({{"head", Bytes(20, 1)}});
  EXPECT_EQ(ReadCount(font), -2);
}

TEST(OtfFontWrite, StrippedFontKeepsTablesInLayoutOrderAndSumsRight) {
  const Bytes input = MakeFont({{"DSIG", Filler(8, 1)},
                                {"EBDT", Filler(40, 2)},
                                {"glyf", Filler(13, 3)},
                                {"zzzz", Filler(5, 4)},
                                {"cmap", Filler(6, 5)},
                                {"head", HeadBytes()},
                                {"EBLC", Filler(9, 6)},
                                {"Zapf", Filler(2, 7)},
                                {"bdat", Filler(4, 8)},
                                {"empt", {}}});
  const Bytes out = Written(input, {"EBLC", "EBSC", "EBDT", "bdat", "bloc", "bhed"});
  EXPECT_EQ(U32At(out, 0), 0x00010000u);
  // The sum that a finished sfnt file must give over its 32-bit words. The writer reaches it by
  // setting head's checkSumAdjustment last, so any later change to the bytes breaks it.
  EXPECT_EQ(WholeSum(out), 0xB1B0AFBAu);
  const auto dir = Directory(out);
  std::vector<std::string> tags;
  for (const auto& e : dir) tags.push_back(e.tag);
  // The directory is sorted by byte value, so capitals come before small letters: "Zapf" stands
  // ahead of "cmap".
  EXPECT_EQ(tags, (std::vector<std::string>{"DSIG", "Zapf", "cmap", "empt", "glyf", "head", "zzzz"}));
  // The largest power of two not above 7 is 4, so searchRange is 4 * 16 = 64, entrySelector is
  // log2(4) = 2 and rangeShift is 112 - 64 = 48.
  EXPECT_EQ(U16At(out, 6), 64);  // searchRange for 7 tables
  EXPECT_EQ(U16At(out, 8), 2);
  EXPECT_EQ(U16At(out, 10), 7 * 16 - 64);

  // Data in layout order: listed tags first, then the rest in directory order.
  std::map<std::string, Entry> byTag;
  for (const auto& e : dir) byTag[e.tag] = e;
  const std::vector<std::string> layout = {"head", "cmap", "glyf", "DSIG", "Zapf", "empt", "zzzz"};
  uint32_t expectedOffset = 12 + 16 * 7;
  for (const auto& tag : layout) {
    const Entry& e = byTag[tag];
    EXPECT_EQ(e.offset, expectedOffset) << tag;
    // The next table starts at the next multiple of four: glyf's 13 bytes take up 16. The recorded
    // length stays 13.
    expectedOffset += (e.length + 3) & ~3u;
  }
  EXPECT_EQ(out.size(), expectedOffset);
  EXPECT_EQ(byTag["empt"].length, 0u);

  // Every kept raw table is the input's, byte for byte, with the input's checksum.
  const auto inDir = Directory(input);
  for (const auto& in : inDir) {
    // Skips the removed tables, and head, whose adjustment is rewritten and which is checked
    // separately below.
    if (!byTag.count(in.tag) || in.tag == "head") continue;
    const Entry& e = byTag[in.tag];
    EXPECT_EQ(e.checksum, in.checksum) << in.tag;
    EXPECT_TRUE(std::equal(input.begin() + in.offset, input.begin() + in.offset + in.length, out.begin() + e.offset))
        << in.tag;
  }
  // head: 54 bytes and two zero bytes, its checksum taken with the adjustment zero.
  const Entry& head = byTag["head"];
  EXPECT_EQ(head.length, 54u);
  Bytes headCopy(out.begin() + head.offset, out.begin() + head.offset + 56);
  EXPECT_EQ(headCopy[54], 0);
  EXPECT_EQ(headCopy[55], 0);
  const Bytes original = HeadBytes();
  for (size_t i = 0; i < 54; ++i) {
    // Bytes 8 to 11 hold the adjustment, the one field that writing may change.
    if (i < 8 || i >= 12) {
      EXPECT_EQ(headCopy[i], original[i]) << i;
    }
  }
  PutU32(headCopy, 8, 0);
  EXPECT_EQ(head.checksum, Checksum(headCopy, 0, 56));
}

TEST(OtfFontWrite, VersionAndAdjustmentTabled) {
  // The version written depends on the outlines, not on the input: 'OTTO' for a font with a CFF
  // table or when forced, otherwise 0x00010000, even where the input said 'true'.
  struct Case {
    const char* what;
    std::vector<Table> tables;
    uint32_t inputVersion;
    int32_t forceCff;
    uint32_t version;
  } cases[] = {
      {"CFF table", {{"CFF ", Filler(12, 1)}, {"head", HeadBytes()}}, 0x4F54544F, 0, 0x4F54544F},
      {"forced", {{"glyf", Filler(12, 1)}, {"head", HeadBytes()}}, 0x00010000, 1, 0x4F54544F},
      {"'true'", {{"glyf", Filler(12, 1)}, {"head", HeadBytes()}}, 0x74727565, 0, 0x00010000},
      {"no head", {{"glyf", Filler(12, 1)}, {"name", Filler(3, 2)}}, 0x00010000, 0, 0x00010000},
  };
  for (const auto& c : cases) {
    const Bytes input = MakeFont(c.tables, c.inputVersion);
    const Bytes out = Written(input, {}, c.forceCff);
    EXPECT_EQ(U32At(out, 0), c.version) << c.what;
    const bool hasHead = std::string(c.what) != "no head";
    if (hasHead) {
      EXPECT_EQ(WholeSum(out), 0xB1B0AFBAu) << c.what;
    } else {
      // Without a head there is no field to hold the adjustment, so the sum stays whatever the
      // tables make it.
      EXPECT_NE(WholeSum(out), 0xB1B0AFBAu) << c.what;
    }
  }
}

TEST(OtfFontWrite, WrittenFontReadsBackAndWritesTheSame) {
  const Bytes input = MakeFont({{"head", HeadBytes()}, {"maxp", Filler(6, 1)}, {"OS/2", Filler(96, 2)}});
  const Bytes once = Written(input);
  // The first pass starts from a stale adjustment, the second from a right one. Equal results show
  // that the old value does not leak into the new.
  const Bytes twice = Written(once);
  EXPECT_EQ(once, twice);
  // The same font written again still copies its tables from the input.
  Bytes copy = input;
  TTF_FILE_RAM in(copy.data(), static_cast<int32_t>(copy.size()));
  OTF_FONT font;
  font.input = &in;
  font.ReadDirectory();
  font.RemoveTable(font.FindTable("maxp"));
  std::vector<Bytes> outputs;
  for (int k = 0; k < 2; ++k) {
    TTF_FILE_RAM out(16);
    font.output = &out;
    ASSERT_EQ(font.Write(0), 0);
    // The bytes are copied inside the loop because the stream ends with each pass.
    outputs.emplace_back(out.GetData(), out.GetData() + out.Length());
  }
  EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(OtfFontErrors, CodesTabled) {
  const Bytes font = MakeFont({{"head", HeadBytes()}, {"glyf", Filler(8, 1)}});
  TTF_FILE_RAM in(const_cast<uint8_t*>(font.data()), static_cast<int32_t>(font.size()));
  TTF_FILE_RAM out(16);
  OTF_FONT read;
  read.input = &in;
  read.ReadDirectory();
  OTF_FONT noInput;
  OTF_TABLE orphan(OT_TAG("glyf"), nullptr);
  // Marked raw so that Write takes the path that copies from the input, where the missing font is
  // noticed.
  orphan.state = OTF_TABLE::kRaw;
  // This table has a font but was never read from a file, so there are no input bytes to copy.
  OTF_TABLE fresh(OT_TAG("glyf"), &read);

  struct Case {
    const char* what;
    std::function<void()> f;
    int32_t code;
  } cases[] = {
      {"no input", [&] { noInput.ReadDirectory(); }, -3},
      {"no output", [&] { read.Write(0); }, -7},
      {"table without font", [&] { orphan.Write(&out); }, -4},
      {"raw copy of a new table", [&] { fresh.Write(&out); }, -6},
      {"raw copy without output", [&] { read.TableAt(read.FindTable("glyf"))->Write(nullptr); }, -7},
  };
  for (const auto& c : cases) EXPECT_EQ(CodeOf(c.f), c.code) << c.what;
}

// A table whose bytes vanished from a shrunk input is refused, not filled with stale bytes.
TEST(OtfFontErrors, ShortReadWhileCopyingIsRefused) {
  Bytes font = MakeFont({{"glyf", Filler(64, 1)}});
  TTF_FILE_RAM in(font.data(), static_cast<int32_t>(font.size()));
  OTF_FONT f;
  f.input = &in;
  f.ReadDirectory();
  TTF_FILE_RAM shorter(font.data(), static_cast<int32_t>(font.size()) - 10);
  // The stream is swapped only after the directory was read; with the short one in place from the
  // start, the bounds check would refuse the font first. The table covers bytes 28 to 92, but only
  // 82 remain, so the copy comes up ten bytes short.
  f.input = &shorter;
  TTF_FILE_RAM out(16);
  f.output = &out;
  EXPECT_EQ(CodeOf([&] { f.Write(0); }), -2);
}

}  // namespace
