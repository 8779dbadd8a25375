/*
 * Checks the base layer under the font tables: big-endian reading and writing, error codes for
 * missing files, raw tables, child lists, cloning and checksums. Probe exposes the stream routines
 * by themselves, TTF_TABLE stands for a table kept as bytes, and glyfTABLE serves as an object
 * with real children to clone. Files are small byte blocks in memory, so each expected value can
 * be read off the initialiser.
 */
#include "sfnt_fixtures.h"
#include "truetype/sfnt/glyf.h"
#include "truetype/sfnt/tt_object.h"
#include "truetype/sfnt/ttf.h"

#include <gtest/gtest.h>

using namespace sfnttest;

namespace {

// A streamed object that only reads and writes through the base routines.
class Probe : public TTStreamed {
protected:
  // Both hooks hand back the error state and touch no data; the tests call ReadData and WriteData
  // themselves.
  int32_t DoRead() override { return error_; }
  int32_t DoWrite() override { return error_; }
};

}  // namespace

TEST(SfntObjectModel, BigEndianValuesAndShortReads) {
  std::vector<uint8_t> bytes = {0x00, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFE, 0x80, 0x00, 0x12, 0x34, 0x56};
  TTF_FILE_RAM file(bytes.data(), static_cast<int32_t>(bytes.size()));
  Probe probe;
  probe.SetReadFile(&file);
  uint32_t two[2] = {};
  // ReadData returns the number of items, 2 here, while WriteData below returns the number of
  // bytes, 4 * 2 = 8.
  ASSERT_EQ(probe.ReadData(two, 4, 2), 2);
  EXPECT_EQ(two[0], 65536u);
  EXPECT_EQ(two[1], 0xFFFFFFFEu);
  uint16_t half = 0;
  ASSERT_TRUE(probe.ReadU16(half));
  EXPECT_EQ(half, 0x8000);
  uint32_t past = 0;
  EXPECT_EQ(probe.ReadData(&past, 4, 1), 0);  // three bytes left
  EXPECT_EQ(probe.GetError(), kTTErrData);

  TTF_FILE_RAM out(16);
  Probe writer;
  writer.SetWriteFile(&out);
  const uint32_t values[2] = {0x01020304, 0xA0B0C0D0};
  EXPECT_EQ(writer.WriteData(values, 4, 2), 8);
  const uint16_t word = 0x8001;
  EXPECT_EQ(writer.WriteData(&word, 2, 1), 2);
  EXPECT_EQ(FileBytes(out), (std::vector<uint8_t>{1, 2, 3, 4, 0xA0, 0xB0, 0xC0, 0xD0, 0x80, 0x01}));
}

TEST(SfntObjectModel, NoUsableFileIsErrorTwo) {
  Probe probe;
  uint16_t v;
  EXPECT_FALSE(probe.ReadU16(v));
  EXPECT_EQ(probe.GetError(), kTTErrFile);
  TTF_FILE_RAM closed;  // no block: not a usable file
  TTF_TABLE table(MakeTag("abcd"), nullptr, 4, 0, 0);
  table.SetReadFile(&closed);
  // An unusable file given to a table is a data error, whereas having no file at all, as with the
  // probe above, is a file error.
  EXPECT_EQ(table.Read(&closed), kTTErrData);
}

TEST(SfntObjectModel, RawTableReadsThroughItsFontAndKeepsTheFile) {
  std::vector<uint8_t> bytes = {9, 9, 'a', 'b', 'c', 0};
  TTF_FILE_RAM file(bytes.data(), static_cast<int32_t>(bytes.size()));
  TTF font;
  font.SetReadFile(&file);
  // Length 3 at offset 2 picks "abc" out of the six bytes.
  auto* table = new TTF_TABLE(MakeTag("zzzz"), &font, 3, 0, 2);
  font.AddChild(table);
  ASSERT_EQ(table->GetReadFile(), nullptr);
  // Read with no file of its own: the font's is found and kept.
  table->SetReadFile(nullptr);
  EXPECT_TRUE(table->PrepareRead());
  EXPECT_EQ(table->GetReadFile(), &file);
  // Cleared so that Read has data to fetch through the file found above.
  table->loaded = 0;
  EXPECT_EQ(table->Read(nullptr), 0);
  ASSERT_EQ(table->GetDataLength(), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(table->GetData()), 3), "abc");

  auto* none = new TTF_TABLE(MakeTag("nnnn"), &font, 0, 0, 4);
  font.AddChild(none);
  // A table of length 0 counts as loaded from the start; reading it makes no data and writing it
  // adds no bytes.
  EXPECT_TRUE(none->loaded);
  none->Read(&file);
  EXPECT_EQ(none->GetData(), nullptr);
  TTF_FILE_RAM out(16);
  none->Write(&out);
  EXPECT_EQ(out.Length(), 0);
}

TEST(SfntObjectModel, ChildListsAndClones) {
  TTObject root;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(root.AddChild(new TTObject), i + 1);
  // A null child is allowed: it takes a slot and is counted like the others.
  EXPECT_EQ(root.InsertChild(nullptr, 1), 4);
  EXPECT_EQ(root.GetChild(1), nullptr);
  EXPECT_EQ(root.GetChild(0)->GetParent(), &root);
  // The range includes both ends: 2 to 1 is empty, while 1 to 2 below removes two children, the
  // null one among them.
  EXPECT_EQ(root.RemoveChildren(2, 1), 0);
  EXPECT_EQ(root.RemoveChild(root.GetChildCount()), 0);
  EXPECT_EQ(root.GetChildCount(), 4);
  EXPECT_EQ(root.RemoveChildren(1, 2), 2);

  glyfTABLE table(nullptr, 0, 0, 0);
  TTGLYPH* g = table.NewGlyph(1, 0, 0, 10, 10);
  const TTPOINT square[4] = {{1, 0, 0}, {1, 10, 0}, {1, 10, 10}, {1, 0, 10}};
  g->AddContour(square, 4);
  std::unique_ptr<TTObject> copy(table.Clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->GetTypeName(), "type_glyfTABLE");
  auto* copiedGlyph = static_cast<TTGLYPH*>(copy->GetChild(0));
  ASSERT_NE(copiedGlyph, g);
  EXPECT_EQ(copiedGlyph->GetNumPoints(), 4);
  // Changing the copy and then destroying it must leave the original's points alone, which shows
  // that the glyph was copied and not shared.
  copiedGlyph->DeletePoint(0);
  copy.reset();
  EXPECT_EQ(g->GetNumPoints(), 4);
  EXPECT_EQ(table.GetGlyph(0), g);
}

TEST(SfntObjectModel, ChecksumCountsThePaddingOfTheLastWord) {
  std::vector<uint8_t> bytes = {0, 0, 0, 0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0, 0};
  TTF_FILE_RAM file(bytes.data(), static_cast<int32_t>(bytes.size()));
  TTF_TABLE table(MakeTag("abcd"), nullptr, 6, 0, 4);
  file.Seek(1, TTF_FILE::kSeekSet);
  // Six bytes make two words, 0x01020304 and 0x0506 filled up with zeros. The file position, moved
  // to 1 beforehand, is put back.
  EXPECT_EQ(table.CalcChecksum(&file), 0x01020304u + 0x05060000u);
  EXPECT_EQ(file.Tell(), 1);
}
