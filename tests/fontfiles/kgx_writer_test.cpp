// The KGX writer: the file an empty font makes against a file worked out by hand, the
// record heads and codings, the glyph groups, and a file replaced whole or not at all.

#include "../outlinefont/font/outlinefont_fixtures.h"
#include "engine/core/engine_prefs.h"
#include "golden_bytes.h"
#include "kgx_fixtures.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <sstream>

namespace {

using namespace kgxtest;

// The file carries a stamp tied to the scanned encoding tables, so a comparison with fixed bytes
// needs the same tables on each run.
class KgxWriterTables : public outlinefonttest::DataFolderTest {
protected:
  void SetUp() override {
    // The base class goes first, so that the prefs are dropped and the tables scanned with the
    // test's data folder already in place.
    DataFolderTest::SetUp();
    ReleaseEnginePrefs();
    ScanTables(3, 14);
  }
};

TEST_F(KgxWriterTables, EmptyFontWithFlags4IsTheFileWorkedOutByHand) {
  FONT font(1);
  // Both halves of the creation time are pinned; otherwise the bytes could depend on when the font
  // was made.
  font.ttInfo.creationTime[0] = 0x12345678;
  font.ttInfo.creationTime[1] = 0;
  TTF_FILE_RAM file(16);
  KGX_WRITER writer(&file);
  writer.flags = 4;
  writer.fontState = 0;
  ASSERT_TRUE(writer.WriteFont(&font, nullptr));
  const std::vector<uint8_t> golden = GoldenBytes("empty_font.kgx.txt");
  const std::vector<uint8_t> bytes(file.GetData(), file.GetData() + file.Length());
  // The sizes are compared first, which keeps the loop inside both vectors. Stopping at the first
  // differing byte gives its offset in the message.
  ASSERT_EQ(bytes.size(), golden.size());
  for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], golden[i]) << "byte " << i;

  // It reads back as the font it was, with the stamp accepted under the same tables.
  READ back = Read(bytes);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.font->GlyphCount(), 0);
  // The namespace is spelled out because the fixture has a Write of its own, for files in the data
  // folder, which would hide this one. Only the record keys and their order are compared here.
  WRITTEN again = kgxtest::Write(back.font.get(), nullptr, 4);
  std::vector<RECORD> a = Records(again.bytes), b = Records(bytes);
  ASSERT_EQ(Keys(a), Keys(b));
}

TEST(KgxWriter, RecordsOfAFontWithoutGlyphs) {
  FONT font(1);
  std::vector<uint16_t> keys = Keys(Records(Write(&font, nullptr, 7).bytes));
  ASSERT_GE(keys.size(), 8u);
  EXPECT_EQ(std::vector<uint16_t>(keys.begin(), keys.begin() + 4), (std::vector<uint16_t>{1, 4, 10, 262}));
  EXPECT_EQ(std::vector<uint16_t>(keys.end() - 3, keys.end()), (std::vector<uint16_t>{1742, 5, 2}));
  // Gives a key's position in the list, or the list's size when the key is absent.
  auto at = [&](uint16_t key) { return std::find(keys.begin(), keys.end(), key) - keys.begin(); };
  EXPECT_LT(at(518), at(257));
  EXPECT_LT(at(513), at(271));
  EXPECT_EQ(at(527) + 1, at(1742));  // nothing font-level, no glyphs

  // Flags 0: no encoding, and only the records written always or under their own condition.
  keys = Keys(Records(Write(&font, nullptr, 0).bytes));
  // The slice runs from 257 to 513 inclusive; the + 1 takes in the closing 513. Comparing it whole
  // pins both the set of records and their order.
  std::vector<uint16_t> info(std::find(keys.begin(), keys.end(), 257), std::find(keys.begin(), keys.end(), 513) + 1);
  EXPECT_EQ(info, (std::vector<uint16_t>{257,  1026, 1530, 1531, 1532, 1533, 1534, 1535, 1267, 1060, 1059, 1264, 1271,
                                         1270, 1278, 1279, 1268, 1269, 1524, 1255, 2021, 1272, 1274, 1275, 1604, 2032,
                                         1273, 1138, 1141, 1136, 2022, 2030, 513}));
  EXPECT_EQ(std::count(keys.begin(), keys.end(), 262), 0);
}

// A head is a little-endian 16-bit key and a 16-bit length. From 65,536 bytes on, the key's top
// bit is set and the length takes 32 bits. Key 300 is 0x012C, so it starts 2C 01 in the short form
// and 2C 81 in the long one. The two sizes used sit on either side of that limit.
TEST(KgxWriter, HeadsAndCodings) {
  TTF_FILE_RAM file(16);
  KGX_WRITER w(&file);
  std::vector<uint8_t> big(65536, 7);
  ASSERT_TRUE(w.WriteRecord(300, big.data(), 65535));
  ASSERT_TRUE(w.WriteRecord(300, big.data(), 65536));
  // A null string and an empty one give the same record: a head with length 0 and no terminator
  // byte.
  ASSERT_TRUE(w.WriteString(1026, nullptr));
  ASSERT_TRUE(w.WriteString(1026, ""));
  ASSERT_TRUE(w.WriteRaw(nullptr, 0));
  const uint8_t* p = file.GetData();
  EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{0x2C, 0x01, 0xFF, 0xFF}));
  p += 4 + 65535;
  EXPECT_EQ(std::vector<uint8_t>(p, p + 6), (std::vector<uint8_t>{0x2C, 0x81, 0x00, 0x00, 0x01, 0x00}));
  p += 6 + 65536;
  EXPECT_EQ(std::vector<uint8_t>(p, p + 8), (std::vector<uint8_t>{0x02, 0x04, 0, 0, 0x02, 0x04, 0, 0}));
  // The sum has no term for WriteRaw(nullptr, 0), which succeeds and adds nothing. It also shows
  // that the 16 given to the RAM file is no upper limit on its size.
  EXPECT_EQ(file.Length(), 4 + 65535 + 6 + 65536 + 8);

  // A writer whose file fails reports it.
  TTF_FILE_RAM none;
  KGX_WRITER broken(&none);
  EXPECT_FALSE(broken.WriteHeader());
  FONT font(0);
  EXPECT_FALSE(broken.WriteFont(&font, nullptr));
  // This writer's file works, so the refusal comes from the null font alone.
  EXPECT_FALSE(w.WriteFont(nullptr, nullptr));
}

TEST(KgxWriter, GlyphRecords) {
  FONT font(1);
  GLYPH* g = new GLYPH(1);
  g->SetName("A", false);
  g->AddUnicode(0x41);
  // 0x1F600 does not fit in 16 bits. It goes to record 1253 as the four bytes 00 F6 01 00, while
  // 0x41 goes to record 1250 as two.
  g->AddUnicode(0x1F600);
  font.glyphs->Append(&g, 1);
  GLYPH* none = nullptr;
  font.glyphs->Append(&none, 1);
  GLYPH* b = new GLYPH(1);
  b->SetName("B", false);
  font.glyphs->Append(&b, 1);
  font.info.uniqueId = -1;

  FONT second(1);
  GLYPH* s = new GLYPH(1);
  s->SetName("s", false);
  // The second font starts with an empty slot too, but its slots are not written: "s" goes in at
  // index 1 and reads back at index 0. In the main font the slot is kept and later glyphs hold
  // their indices.
  second.glyphs->Append(&none, 1);
  second.glyphs->Append(&s, 1);

  std::vector<RECORD> records = Records(Write(&font, &second, 4).bytes);
  EXPECT_EQ(Find(records, 1044)->payload, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Find(records, 1250)->payload, (std::vector<uint8_t>{0x41, 0}));
  EXPECT_EQ(Find(records, 1253)->payload, (std::vector<uint8_t>{0x00, 0xF6, 0x01, 0x00}));
  std::vector<uint16_t> keys = Keys(records);
  // Glyph 1 is an empty slot between the two glyph records, so the indices hold.
  auto first = std::find(keys.begin(), keys.end(), 2001);
  auto slot = std::find(keys.begin(), keys.end(), 2006);
  auto next = std::find(first + 1, keys.end(), 2001);
  EXPECT_TRUE(first < slot && slot < next);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), 2006), 1);  // none for the second font's slot
  // The second font: its encoding, then one staged group (the raw head of a group is 0).
  auto second268 = std::find(keys.begin(), keys.end(), 268);
  ASSERT_NE(second268, keys.end());
  // The search starts at record 268, where the second font's part begins, and takes the group
  // through its closing 1231.
  std::vector<uint16_t> group(std::find(second268, keys.end(), 1239), std::find(second268, keys.end(), 1231) + 1);
  EXPECT_EQ(group, (std::vector<uint16_t>{1239, 2002, 2005, 1232, 1231}));
  EXPECT_EQ(std::count(keys.begin(), keys.end(), 1239), 1);

  READ back = Read(Write(&font, &second, 4).bytes);
  ASSERT_TRUE(back.ok);
  ASSERT_EQ(back.font->GlyphCount(), 3);
  EXPECT_EQ(back.font->GetGlyph(1), nullptr);
  // The values of records 1250 and 1253 end up in one list on the glyph, here with the 16-bit one
  // first.
  EXPECT_EQ(back.font->GetGlyph(0)->GetUnicode(1), 0x1F600);
  ASSERT_TRUE(back.second);
  ASSERT_EQ(back.second->GlyphCount(), 1);
  EXPECT_STREQ(back.second->GetGlyph(0)->Name(), "s");
}

// While a layer is swapped in, the glyph's node buffer holds the layer's nodes. The writer must
// still put out the glyph's own outline, and must leave the swap as it found it, both the flag and
// the nodes.
TEST(KgxWriter, AGlyphIsWrittenWithItsOwnOutlineWhileItsLayerIsSwappedIn) {
  if (!tracedfont::Available()) GTEST_SKIP() << "DejaVu Sans is not installed";
  std::unique_ptr<FONT> font = RichFont();
  const std::vector<uint8_t> own = Write(font.get(), nullptr, 4).bytes;
  GLYPH& a = *font->GetGlyph(0);
  const int32_t ownNodes = a.NodeCount();
  a.SwapLayer(0);
  ASSERT_TRUE(a.layerSwapped);
  // A copy, not a pointer, so that a change made to the buffer during the write would show in the
  // comparison afterwards.
  const std::vector<uint8_t> layerNodes(a.Nodes(), a.Nodes() + a.UsedBytes());
  EXPECT_EQ(Write(font.get(), nullptr, 4).bytes, own);
  EXPECT_TRUE(a.layerSwapped);
  EXPECT_EQ(std::vector<uint8_t>(a.Nodes(), a.Nodes() + a.UsedBytes()), layerNodes);
  // Swapping the same layer a second time undoes the first swap.
  a.SwapLayer(0);
  EXPECT_EQ(a.NodeCount(), ownNodes);
}

TEST(KgxWriter, RawGlyphGroupsReadBack) {
  if (!tracedfont::Available()) GTEST_SKIP() << "DejaVu Sans is not installed";
  std::unique_ptr<FONT> font = RichFont();
  // The last argument, 0, makes the glyphs come out as groups opened by record 1236 instead of
  // single 2001 records. The empty slot gets no group, hence GlyphCount() - 1 below.
  WRITTEN raw = Write(font.get(), nullptr, 4, 0);
  ASSERT_TRUE(raw.ok);
  std::vector<uint16_t> keys = Keys(Records(raw.bytes));
  EXPECT_EQ(std::count(keys.begin(), keys.end(), 2001), 0);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), 1236), font->GlyphCount() - 1);
  READ back = Read(raw.bytes);
  ASSERT_TRUE(back.ok);
  // The raw group keeps outline, advances, stems, guides, replacements, name and components.
  for (int32_t i = 0; i < font->GlyphCount(); ++i) {
    const GLYPH* a = font->GetGlyph(i);
    const GLYPH* b = back.font->GetGlyph(i);
    // Both slots must be empty or both filled; the ASSERT stops the test before a null glyph could
    // be used.
    ASSERT_EQ(!a, !b) << i;
    if (!a) continue;
    EXPECT_STREQ(a->Name(), b->Name());
    ASSERT_EQ(a->UsedBytes(), b->UsedBytes()) << i;
    // memcmp needs valid pointers even for a length of 0, so a glyph without nodes is left out.
    if (a->UsedBytes()) {
      EXPECT_EQ(std::memcmp(a->Nodes(), b->Nodes(), static_cast<size_t>(a->UsedBytes())), 0);
    }
    EXPECT_EQ(a->metrics[0], b->metrics[0]);
    EXPECT_EQ(a->ComponentCount(), b->ComponentCount());
  }
  const GLYPH& a = *back.font->GetGlyph(0);
  ASSERT_TRUE(a.hints && a.guides);
  EXPECT_EQ(a.hints->Stems(kVertical).Count(), 1);
  EXPECT_EQ(a.hints->replacement.Count(), 1);
  EXPECT_EQ(a.guides->Guide(1, 0)->position, 500);
  EXPECT_EQ(back.font->GetGlyph(28)->Component(0)->perMaster[0].yScale, 0.5);
}

TEST(KgxWriter, KerningBlock) {
  FONT font(1);
  for (int i = 0; i < 2; ++i) {
    GLYPH* g = new GLYPH(1);
    font.glyphs->Append(&g, 1);
  }
  font.GetGlyph(1)->SetKerning(0, -45, 0, false, nullptr);
  TTF_FILE_RAM file(16);
  KGX_WRITER w(&file);
  ASSERT_TRUE(w.WriteKerning(&font));
  const std::vector<uint8_t> bytes(file.GetData(), file.GetData() + file.Length());
  // Glyph 0 has no pairs and writes nothing between the opening 272 and the closing 528. The 1410
  // record has 10 bytes: glyph index 1 and right-hand key 0 in four bytes each, then the value in
  // two. -45 is 0xFFD3, stored as D3 FF.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x10, 0x01, 0, 0,                               // 272
                                         0x82, 0x05, 10, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xD3, 0xFF,  // 1410
                                         0x10, 0x02, 0, 0}));                            // 528
}

// A write that the file system stops part way keeps the old file, and leaves no temporary.
TEST(KgxWriter, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  if (!tracedfont::Available()) GTEST_SKIP() << "DejaVu Sans is not installed";
  lumitest::TempDir dir;
  const std::string path = (dir / "font.kgx").string();
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  lumitest::WriteFileBytes(path, old);
  std::unique_ptr<FONT> font = RichFont();
  std::vector<uint8_t> whole = Write(font.get(), nullptr, 4).bytes;
  // The file has to be larger than the 2048-byte limit set below, or the write would not fail.
  ASSERT_GT(whole.size(), 4096u);

  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // The default action of SIGXFSZ ends the process. With the signal ignored, a write past the
  // limit returns an error that the writer can report.
  void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  // Only the soft limit is lowered. The hard limit stays, so the old value can be put back without
  // privileges.
  small.rlim_cur = 2048;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool ok;
  {
    KGX_WRITER writer(path);
    writer.flags = 4;
    ok = writer.WriteFont(font.get(), nullptr);
  }
  // The limit holds for the whole process, so it is lifted before the checks, once the writer has
  // gone out of scope.
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, handler);
  EXPECT_FALSE(ok);
  EXPECT_EQ(lumitest::ReadFileBytes(path), old);
  // One entry in the folder means that only font.kgx is left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);

  // Without the limit the file is replaced whole.
  {
    KGX_WRITER writer(path);
    writer.flags = 4;
    ASSERT_TRUE(writer.WriteFont(font.get(), nullptr));
  }
  EXPECT_EQ(lumitest::ReadFileBytes(path), whole);
  KGX_READER reader(path);
  std::unique_ptr<FONT> back;
  ASSERT_TRUE(reader.ReadFont(back, nullptr, 0));
  EXPECT_STREQ(back->filePath, path.c_str());
}

// A KGX file is made and replaced as any other file the user saves: by the umask, then
// keeping its mode.
TEST(KgxWriter, AFileTakesTheModeOfAPlainWrite) {
  lumitest::TempDir dir;
  const std::string path = (dir / "font.kgx").string();
  // Each call makes its own writer, which is destroyed on return, so modeOf looks at a finished
  // file.
  const auto write = [&] {
    KGX_WRITER writer(path);
    writer.flags = 4;
    auto font = std::make_unique<FONT>(1);
    return writer.WriteFont(font.get(), nullptr);
  };
  const auto modeOf = [&] {
    struct stat st;
    // A failed stat gives 0, which matches neither expected mode.
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0u;
  };
  // The umask belongs to the process, so the old one is saved here and put back at the end. A new
  // file gets 0666 & ~022 = 0644.
  const mode_t kept = ::umask(022);
  ASSERT_TRUE(write());
  EXPECT_EQ(modeOf(), 0644u);
  // 0664 has the group write bit that umask 022 clears. A replacement made like a new file would
  // drop back to 0644, so finding 0664 shows that the mode was carried over.
  ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
  ASSERT_TRUE(write());
  EXPECT_EQ(modeOf(), 0664u);
  ::umask(kept);
}

}  // namespace
