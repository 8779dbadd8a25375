// The KGX reader: what it refuses, what it mends on the way in, and the scans.

#include "../outlinefont/font/outlinefont_fixtures.h"
#include "kgx_fixtures.h"
#include "kgx_old_files.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace kgxtest;
using enginetest::B;
using enginetest::Encode;
using enginetest::N;

std::vector<RECORD> EmptyFontRecords() {
  FONT font(1);
  FixDates(font);
  return Records(Write(&font, nullptr, 4).bytes);
}

RECORD& First(std::vector<RECORD>& records, uint16_t key) {
  for (RECORD& r : records)
    if (r.key == key) return r;
  throw std::runtime_error("no record " + std::to_string(key));
}

void InsertBefore(std::vector<RECORD>& records, uint16_t key, const std::vector<RECORD>& added) {
  auto at = std::find_if(records.begin(), records.end(), [&](const RECORD& r) { return r.key == key; });
  records.insert(at, added.begin(), added.end());
}

RECORD Rec(uint16_t key, std::vector<uint8_t> payload) { return {key, std::move(payload), false}; }

std::vector<uint8_t> U16(int32_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }

// A file with one glyph record (of the glyph given) before the stamp, then the records given.
std::vector<RECORD> WithGlyph(const GLYPH& g, const std::vector<RECORD>& after) {
  std::vector<RECORD> records = EmptyFontRecords();
  CODEDBUFFER b;
  b.SetGrowable(1);
  g.Save(b);
  std::vector<RECORD> added = {Rec(2001, enginetest::Bytes(b))};
  added.insert(added.end(), after.begin(), after.end());
  InsertBefore(records, 1742, added);
  return records;
}

std::unique_ptr<GLYPH> Square() {
  auto g = std::make_unique<GLYPH>(1);
  for (PACKEDPOINT p : {PACKEDPOINT{0, 0}, PACKEDPOINT{100, 0}, PACKEDPOINT{100, 100}}) {
    NODE n;
    n.Set(1, g->NodeCount() == 0 ? NODE_MOVE : NODE_LINE, &p);
    g->AppendNode(n.Data());
  }
  return g;
}

TEST(KgxReader, RefusesWhatTheFormatForbids) {
  using EDIT = std::function<void(std::vector<RECORD>&)>;
  struct Case {
    const char* what;
    EDIT edit;
  };
  const std::vector<uint8_t> many = Encode({N(100000), N(1), N(2)});
  auto inInfo = [](uint16_t key, std::vector<uint8_t> payload) {
    return [key, payload](std::vector<RECORD>& r) { InsertBefore(r, 513, {Rec(key, payload)}); };
  };
  auto inDesign = [](uint16_t key, std::vector<uint8_t> payload) {
    return [key, payload](std::vector<RECORD>& r) { InsertBefore(r, 527, {Rec(key, payload)}); };
  };
  auto staged = [](std::vector<RECORD> group) {
    return [group](std::vector<RECORD>& r) {
      std::vector<RECORD> all = {Rec(1236, {}), Rec(1235, U16(1))};
      all.insert(all.end(), group.begin(), group.end());
      all.push_back(Rec(1231, {}));
      InsertBefore(r, 1742, all);
    };
  };
  // A staged glyph whose node section claims 16 masters (one move node), then a per-master record.
  auto numbers = [](std::initializer_list<int32_t> head, int32_t repeated, int32_t times, int32_t byteAfterHead) {
    CODEDBUFFER b;
    b.SetGrowable(1);
    for (int32_t v : head) b.PutNumber(v);
    if (byteAfterHead >= 0) b.PutByte(byteAfterHead);
    for (int32_t i = 0; i < times; ++i) b.PutNumber(repeated);
    return enginetest::Bytes(b);
  };
  const std::vector<uint8_t> sixteenMasters = numbers({16, NODE::SizeOf(NODE_MOVE, 16), 1}, 7, 32, 0);
  auto lone = [](std::vector<RECORD> glyph) {
    return [glyph](std::vector<RECORD>& r) {
      r = {Rec(1, {}), Rec(4, {}), Rec(1236, {})};
      r.insert(r.end(), glyph.begin(), glyph.end());
      r.insert(r.end(), {Rec(1231, {}), Rec(5, {}), Rec(2, {})});
    };
  };
  const Case cases[] = {
      {"node section of 16 masters, then their advances",
       lone({Rec(2002, sixteenMasters), Rec(2005, numbers({}, 500, 32, -1))})},
      {"node section of 16 masters after a master count of 1, then a stem",
       lone({Rec(1235, U16(1)), Rec(2002, sixteenMasters), Rec(1242, {10, 0, 20, 0})})},
      {"record 1 with a payload", [](std::vector<RECORD>& r) { First(r, 1).payload = {0}; }},
      {"record 4 with a payload", [](std::vector<RECORD>& r) { First(r, 4).payload = {0}; }},
      {"two masters", [](std::vector<RECORD>& r) { First(r, 1503).payload = U16(2); }},
      {"a second master row", inDesign(1505, std::vector<uint8_t>(36, 0))},
      {"a second private block", inDesign(1536, std::vector<uint8_t>(400, 0))},
      {"five axes", [](std::vector<RECORD>& r) { First(r, 1513).payload = U16(5); }},
      {"axis name of 32 bytes",
       [](std::vector<RECORD>& r) {
         First(r, 1513).payload = U16(1);
         InsertBefore(r, 1523, {Rec(1514, std::vector<uint8_t>(32, 'a'))});
       }},
      {"axis count without its names", [](std::vector<RECORD>& r) { First(r, 1513).payload = U16(1); }},
      {"eleven design points", [](std::vector<RECORD>& r) { First(r, 1515).payload[0] = 11; }},
      {"master name of 40 bytes", [](std::vector<RECORD>& r) { First(r, 1504).payload.assign(40, 'm'); }},
      {"unique id of 5 bytes", inInfo(1044, {1, 2, 3, 4, 5})},
      {"angle of 9 bytes", inInfo(1029, std::vector<uint8_t>(9, 0))},
      {"double of 9 bytes", inInfo(1047, std::vector<uint8_t>(9, 0))},
      {"PANOSE of 11 bytes", inInfo(1118, std::vector<uint8_t>(11, 0))},
      {"identifier block of 81 bytes", inInfo(1133, std::vector<uint8_t>(81, 0))},
      {"16-bit value of 3 bytes", inInfo(1030, {1, 2, 3})},
      {"ranges of 17 bytes", inInfo(2021, std::vector<uint8_t>(17, 0))},
      {"map counts of 17 bytes", inDesign(1515, std::vector<uint8_t>(17, 0))},
      {"maps of 641 bytes", inDesign(1516, std::vector<uint8_t>(641, 0))},
      {"integer list count", inInfo(1068, many)},
      {"name record count", inInfo(1138, many)},
      {"name entry count", inInfo(1141, many)},
      {"zone count", inInfo(1255, many)},
      {"stem name count", inInfo(1269, many)},
      {"triple count", inInfo(1271, many)},
      {"zone delta count", inInfo(1273, many)},
      {"instance count", inDesign(1254, many)},
      {"map point count",
       [](std::vector<RECORD>& r) {
         First(r, 1513).payload = U16(1);
         InsertBefore(r, 1523, {Rec(1514, {'w', 'g', 'h', 't'})});
         First(r, 1523).payload = Encode({N(11), N(0), N(0), N(1), N(1)});
       }},
      {"staged name of 41 bytes", staged({Rec(1232, std::vector<uint8_t>(41, 'n'))})},
      {"staged glyph of two masters", [](std::vector<RECORD>& r) {
         InsertBefore(r, 1742, {Rec(1236, {}), Rec(1235, U16(2)), Rec(1231, {})});
       }},
      {"node headers past the buffer", staged({Rec(1238, {0x11, 0, 1, 0, 1, 0, 0x23, 0, 5, 0})})},
      {"unknown node kind", staged({Rec(1238, {0x11, 0, 1, 0, 1, 0, 0x31, 0, 5, 0, 5, 0})})},
      {"a record past the end of the file",
       [](std::vector<RECORD>& r) {
         r.resize(r.size() - 2);
         r.push_back({2001, std::vector<uint8_t>(10, 0), true});  // its length is made huge below
       }},
  };
  for (const Case& c : cases) {
    std::vector<RECORD> records = EmptyFontRecords();
    c.edit(records);
    std::vector<uint8_t> bytes = FileOf(records);
    if (std::string(c.what) == "a record past the end of the file") {
      bytes[bytes.size() - 12] = 0xFF;  // the upper half of the long length: 0x7FFF000A
      bytes[bytes.size() - 11] = 0x7F;
    }
    READ back = Read(bytes);
    EXPECT_FALSE(back.ok) << c.what;
    EXPECT_EQ(back.error, ErrCode::kBadFormat) << c.what;
  }

  // A reader told to take no design block refuses one.
  EXPECT_TRUE(Read(FileOf(EmptyFontRecords())).ok);
  EXPECT_FALSE(Read(FileOf(EmptyFontRecords()), KGX_READER::kNoDesign).ok);

  // Every cut of a file before its font is closed ends the read with false.
  std::vector<uint8_t> whole = Write(std::make_unique<FONT>(1).get(), nullptr, 4).bytes;
  for (size_t n = 0; n + 8 <= whole.size(); n += 7) {
    READ cut = Read(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(n)));
    EXPECT_FALSE(cut.ok) << n;
  }
}

TEST(KgxReader, GlyphRecordsNeedTheirGlyph) {
  const std::unique_ptr<GLYPH> owned = Square();
  const GLYPH& square = *owned;
  const std::vector<uint8_t> unicodes(130, 0x41);
  EXPECT_FALSE(Read(FileOf(WithGlyph(square, {Rec(1250, unicodes)}))).ok);
  READ ok = Read(FileOf(WithGlyph(square, {Rec(1250, std::vector<uint8_t>(129, 0x41))})));
  ASSERT_TRUE(ok.ok);
  EXPECT_EQ(ok.font->GetGlyph(0)->UnicodeCount(), 1);  // the same value 64 times
  EXPECT_FALSE(Read(FileOf(WithGlyph(square, {Rec(1253, std::vector<uint8_t>(260, 0))}))).ok);

  // After an empty slot no glyph is current.
  std::vector<RECORD> records = WithGlyph(square, {Rec(2006, {}), Rec(2012, U16(5))});
  EXPECT_FALSE(Read(FileOf(records)).ok);
  // A file whose only glyph record is an empty slot has no glyphs.
  std::vector<RECORD> empty = EmptyFontRecords();
  InsertBefore(empty, 1742, {Rec(2006, {})});
  READ none = Read(FileOf(empty));
  ASSERT_TRUE(none.ok);
  EXPECT_EQ(none.font->GlyphCount(), 0);
}

TEST(KgxReader, MendsOnTheWayIn) {
  // 1057 and 1058 come back as written, sign-extended like the weight class.
  FONT font(1);
  FixDates(font);
  font.info.infoIndex1 = 5;
  font.info.infoIndex2 = 0x7FFF;
  WRITTEN first = Write(&font, nullptr, 4);
  READ back = Read(first.bytes);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.font->info.infoIndex1, 5);
  EXPECT_EQ(back.font->info.infoIndex2, 0x7FFF);
  EXPECT_EQ(Write(back.font.get(), nullptr, 4).bytes, first.bytes);
  std::vector<RECORD> records = Records(first.bytes);
  First(records, 1057).payload = U16(0xFFFE);
  EXPECT_EQ(Read(FileOf(records)).font->info.infoIndex1, -2);

  // A kerning pair of another length is passed over whole; the next is read where it lies.
  const std::unique_ptr<GLYPH> owned = Square();
  const GLYPH& square = *owned;
  std::vector<RECORD> kerning = WithGlyph(square, {});
  std::vector<uint8_t> odd = {0, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0x0A, 0x14};  // 12 bytes
  std::vector<uint8_t> pair = {0, 0, 0, 0, 7, 0, 0, 0, 0xF6, 0xFF};      // glyph 0, key 7, -10
  std::vector<uint8_t> again = pair;
  again[8] = 0xF5;  // the same right glyph, -11
  InsertBefore(kerning, 1742, {Rec(272, {}), Rec(1410, odd), Rec(1410, std::vector<uint8_t>(4, 0)), Rec(1410, pair),
                               Rec(1410, again), Rec(528, {})});
  READ kerned = Read(FileOf(kerning));
  ASSERT_TRUE(kerned.ok);
  const GLYPH& g = *kerned.font->GetGlyph(0);
  ASSERT_EQ(g.KerningCount(), 2);
  EXPECT_EQ(g.kernKeys.Data()[0], 9);
  EXPECT_EQ(g.KerningRow(0)[0], 1);
  EXPECT_EQ(g.kernKeys.Data()[1], 7);
  EXPECT_EQ(g.KerningRow(1)[0], -11);  // a second pair for glyph 7 takes the first one's place
}

// Records other writers put in the information block: the first master's metrics (out of key
// order in the private block, which a later private-block record would replace whole) and a
// vendor code padded with spaces or high bytes.
TEST(KgxReader, FirstMasterMetricsAndVendorCode) {
  std::vector<RECORD> records = EmptyFontRecords();
  std::erase_if(records, [](const RECORD& r) { return r.key == 1536; });
  InsertBefore(records, 513,
               {Rec(1040, U16(760)), Rec(1041, U16(-240)), Rec(1042, U16(700)), Rec(1043, U16(0xFE00)),
                Rec(1121, {'A', 'B', ' ', 0xE9})});
  READ back = Read(FileOf(records));
  ASSERT_TRUE(back.ok) << back.error;
  uint8_t stored[MASTERINFO::kStoredBytes];
  back.font->masterInfo[0].ToBytes(stored);
  auto slot = [&](int i) {
    int32_t v;
    std::memcpy(&v, stored + 4 * i, 4);
    return v;
  };
  EXPECT_EQ(slot(96), 760);
  EXPECT_EQ(slot(97), -240);
  EXPECT_EQ(slot(99), 700);
  EXPECT_EQ(slot(98), -512);  // signed
  EXPECT_EQ(std::string(back.font->info.vendorId, 4), std::string("AB\0\0", 4));
}

// What the writer leaves out when it is empty or zero must not come back as a new font's
// default.
TEST(KgxReader, ValuesLeftOutAsEmptyStayEmpty) {
  FONT font(1);
  FixDates(font);
  ASSERT_NE(font.encoding->NameAt(65), nullptr);
  font.encoding->SetName(65, nullptr);
  FreeString(&font.info.infoText);
  std::unique_ptr<GLYPH> g = Square();
  g->flags = 0;
  GLYPH* raw = g.release();
  font.glyphs->Append(&raw, 1);
  font.info.stemSnapHCount = 1;  // a snap of width 0
  font.masterInfo[0].stemSnapH[0] = 0;
  WRITTEN first = Write(&font, nullptr, 7);
  READ back = Read(first.bytes);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.font->encoding->NameAt(65), nullptr);
  EXPECT_EQ(back.font->info.infoText, nullptr);
  EXPECT_EQ(back.font->GetGlyph(0)->flags, 0u);
  EXPECT_EQ(back.font->ttInfo.hStems.Count(), 0);
  EXPECT_EQ(Write(back.font.get(), nullptr, 7).bytes, first.bytes);
}

TEST(KgxReader, ReadFontCompletesTheFont) {
  // A cubic that follows a quadratic off-curve point in a raw node buffer gets a line node at
  // the midpoint of the off-curve point and the cubic's first control; the links move with
  // the nodes.
  GLYPH g(1);
  auto add = [&](uint8_t kind, std::vector<PACKEDPOINT> points) {
    NODE n;
    n.Set(1, kind, points.data());
    g.AppendNode(n.Data());
  };
  add(NODE_MOVE, {{0, 0}});
  add(NODE_OFFCURVE, {{101, 51}});
  add(NODE_CURVE, {{200, 0}, {150, -30}, {180, -10}});
  add(NODE_LINE, {{0, -50}});
  g.EnsureHints()->AddLink(kHorizontal, {2, 3});
  g.hints->AddLink(kVertical, {1, 40});  // past the last node
  g.image.Allocate(8, 1);
  g.image.Fill(0);
  CODEDBUFFER b;
  b.SetGrowable(1);
  g.hints->SaveLinks(b);
  std::vector<uint8_t> links = enginetest::Bytes(b);
  b.Rewind();
  g.SaveImage(b);
  std::vector<uint8_t> picture = enginetest::Bytes(b);
  // Components of the glyph after the square: one naming glyph 2, which the file does not
  // have, and one naming the square.
  std::vector<uint8_t> components(48, 0);
  components[20] = 2;
  components[4 + 6] = components[12 + 6] = components[24 + 4 + 6] = components[24 + 12 + 6] = 0xF0;  // 1.0
  components[4 + 7] = components[12 + 7] = components[24 + 4 + 7] = components[24 + 12 + 7] = 0x3F;
  std::vector<RECORD> records = EmptyFontRecords();
  CODEDBUFFER square;
  square.SetGrowable(1);
  Square()->Save(square);
  InsertBefore(records, 1742,
               {Rec(2001, enginetest::Bytes(square)), Rec(1236, {}), Rec(1235, U16(1)),
                Rec(1238, std::vector<uint8_t>(g.Nodes(), g.Nodes() + g.UsedBytes())), Rec(1251, components),
                Rec(1231, {}), Rec(2008, links), Rec(2007, picture)});
  First(records, 10).payload = Encode({B(1), N(1), B(0)});  // pictures are stored inverted

  // Master 0 snaps without font stems, and no zone record: both come from the private values.
  std::erase_if(records, [](const RECORD& r) { return r.key == 1255; });
  MASTERINFO m;
  m.stemSnapH[0] = 88;
  m.stemSnapV[0] = 99;
  m.blueValues[0] = -10;
  m.blueValues[1] = 0;
  uint8_t stored[400];
  m.ToBytes(stored);
  First(records, 1536).payload.assign(stored, stored + 400);
  First(records, 1534).payload = U16(1);
  First(records, 1535).payload = U16(1);
  First(records, 1530).payload = U16(2);

  READ back = Read(FileOf(records));
  ASSERT_TRUE(back.ok) << back.error;
  ASSERT_EQ(back.font->GlyphCount(), 2);
  const GLYPH& r = *back.font->GetGlyph(1);
  ASSERT_EQ(r.NodeCount(), 5);
  EXPECT_EQ(NODE::Kind(r.GetNode(2)), NODE_LINE);
  EXPECT_EQ(NODE::Point(r.GetNode(2), 1, 0, 0), (PACKEDPOINT{125, 10}));  // (101 + 150) / 2, (51 - 30) / 2
  ASSERT_EQ(r.hints->LinkCount(kHorizontal), 1);
  EXPECT_EQ(r.hints->Links(kHorizontal)->Data()[0].first, 3);
  EXPECT_EQ(r.hints->LinkCount(kVertical), 0);
  ASSERT_EQ(r.ComponentCount(), 1);
  EXPECT_EQ(r.components->Data()[0].glyphIndex, 0);
  EXPECT_EQ(r.components->Data()[0].perMaster[0].xScale, 1.0);
  EXPECT_EQ(r.image.bits[0], 0xFF);  // inverted back

  const TTFONTINFO& tt = back.font->ttInfo;
  ASSERT_EQ(tt.hStems.Count(), 1);
  EXPECT_STREQ(tt.hStems.Data()[0].name, "Y: 88");
  EXPECT_EQ(tt.hStems.Data()[0].width, 88);
  EXPECT_EQ(tt.hStems.Data()[0].thresholds[4], 63);  // ceil(1000 x 11 / 176)
  ASSERT_EQ(tt.vStems.Count(), 1);
  EXPECT_STREQ(tt.vStems.Data()[0].name, "X: 99");
  ASSERT_EQ(tt.bottomZones.Count(), 1);
  EXPECT_STREQ(tt.bottomZones.Data()[0].name, "b: 0");
  EXPECT_EQ(tt.bottomZones.Data()[0].width, 10);
}

class KgxReaderTables : public outlinefonttest::DataFolderTest {};

TEST_F(KgxReaderTables, TheEncodingStampCountsOnlyUnderTheSameTables) {
  FONT font(1);
  font.codeKind = 3;
  TTF_FILE_RAM file(16);
  KGX_WRITER writer(&file);
  writer.fontState = 7;
  ASSERT_TRUE(writer.WriteFont(&font, nullptr));
  const std::vector<uint8_t> bytes(file.GetData(), file.GetData() + file.Length());

  TTF_FILE_RAM same(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  KGX_READER reader(&same);
  std::unique_ptr<FONT> back;
  ASSERT_TRUE(reader.ReadFont(back, nullptr, 0));
  EXPECT_EQ(reader.fontState, 7);
  EXPECT_EQ(back->codeKind, 3);

  Write("appPC/codepage/extra.cpg", "%%KORVANE CODEPAGE: 1; Extra\n");
  ScanCodePageFolders();
  TTF_FILE_RAM other(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  KGX_READER later(&other);
  std::unique_ptr<FONT> moved;
  ASSERT_TRUE(later.ReadFont(moved, nullptr, 0));
  EXPECT_EQ(later.fontState, -1);
  EXPECT_EQ(moved->codeKind, 1);
}

TEST(KgxReader, Scans) {
  if (!tracedfont::Available()) GTEST_SKIP() << "DejaVu Sans is not installed";
  std::unique_ptr<FONT> font = RichFont();
  WRITTEN written = Write(font.get(), nullptr, 4);
  TTF_FILE_RAM file(written.bytes.data(), static_cast<int32_t>(written.bytes.size()));
  KGX_READER reader(&file);
  int32_t count = 0;
  ASSERT_TRUE(reader.CountGlyphs(&count));
  EXPECT_EQ(count, 28);
  char name[8];
  ASSERT_TRUE(reader.GetFontName(name, sizeof name));
  EXPECT_STREQ(name, "Traced-");
  FONT zones(1);
  ASSERT_TRUE(reader.ReadTrueTypeZones(&zones));
  EXPECT_EQ(zones.ttInfo.topZones.Count(), font->ttInfo.topZones.Count());
  EXPECT_STREQ(zones.ttInfo.topZones.Data()[0].name, "x-height");
  FONT stems(1);
  ASSERT_TRUE(reader.ReadTrueTypeHints(&stems));
  ASSERT_EQ(stems.ttInfo.hStems.Count(), 2);
  EXPECT_EQ(stems.ttInfo.hStems.Data()[1].width, 94);
  EXPECT_EQ(stems.ttInfo.hStems.Data()[1].value, 4);

  // Stem widths of an older file as floats, completed for its units per em.
  std::vector<RECORD> records = EmptyFontRecords();
  std::erase_if(records, [](const RECORD& r) { return r.key == 1268 || r.key == 1269 || r.key == 1524; });
  float width = 61.7f;
  uint32_t bits;
  std::memcpy(&bits, &width, 4);
  InsertBefore(records, 1026, {Rec(1135, U16(2048)), Rec(1109, {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                                                                static_cast<uint8_t>(bits >> 16),
                                                                static_cast<uint8_t>(bits >> 24)})});
  std::vector<uint8_t> old = FileOf(records);
  TTF_FILE_RAM oldFile(old.data(), static_cast<int32_t>(old.size()));
  KGX_READER oldReader(&oldFile);
  FONT floats(1);
  ASSERT_TRUE(oldReader.ReadTrueTypeHints(&floats));
  ASSERT_EQ(floats.ttInfo.hStems.Count(), 1);
  EXPECT_EQ(floats.ttInfo.hStems.Data()[0].width, 61);
  EXPECT_STREQ(floats.ttInfo.hStems.Data()[0].name, "Y: 61");
  EXPECT_EQ(floats.ttInfo.hStems.Data()[0].thresholds[0], 51);  // ceil(2048 x 3 / 122)

  KGX_READER missing("/nonexistent/font.kgx");
  std::unique_ptr<FONT> none;
  EXPECT_FALSE(missing.ReadFont(none, nullptr, 0));
  EXPECT_FALSE(missing.CountGlyphs(&count));
}

}  // namespace

namespace {

// The glyphs named by each glyph's components, glyph by glyph.
std::vector<std::vector<int32_t>> ComponentsOf(const FONT& font) {
  std::vector<std::vector<int32_t>> out;
  for (int32_t i = 0; i < font.GlyphCount(); ++i) {
    GLYPH* g = font.GetGlyph(i);
    out.emplace_back();
    for (int32_t c = 0; g && c < g->ComponentCount(); ++c) out.back().push_back(g->Component(c)->glyphIndex);
  }
  return out;
}

}  // namespace

// A component that leads back to its own glyph (naming it, or round a cycle of composites of
// any length) would be followed without end: it goes, in either form of the file, as a seac of
// the glyph itself does in a Type 1 font. Components of other glyphs stay, in their order.
TEST(KgxReader, ComponentsLeadingBackToTheirGlyphAreDropped) {
  using Lists = std::vector<std::vector<int32_t>>;
  auto ring = [](int32_t n) {
    Lists l;
    for (int32_t i = 0; i < n; ++i) l.push_back({(i + 1) % n});
    return l;
  };
  Lists chain = ring(600);
  chain.back().clear();
  Lists chainKept = chain;
  // Every other component names no glyph: 40,000 of them in one glyph.
  Lists holes(2), holesKept(2);
  for (int32_t i = 0; i < 40000; ++i) holes[0].push_back(i % 2 ? 1 : 639);
  holesKept[0].assign(20000, 1);
  struct Case {
    const char* what;
    Lists components;  // per glyph, the glyphs its components name
    Lists kept;
  } cases[] = {
      {"a glyph naming itself", {{0}}, {{}}},
      {"two glyphs naming each other", {{1}, {0}}, {{}, {}}},
      {"a cycle of four", {{1}, {2}, {3}, {0}}, {{}, {}, {}, {}}},
      {"a cycle of 600", ring(600), Lists(600)},
      {"a chain of 600", chain, chainKept},
      {"a composite of a cycle's glyphs", {{1}, {0}, {0, 1}}, {{}, {}, {0, 1}}},
      {"itself among other glyphs", {{0, 1, 0, 2}, {}, {}}, {{1, 2}, {}, {}}},
      {"two cycles, one naming the other", {{1}, {0}, {3}, {2, 0}}, {{}, {}, {}, {0}}},
      {"a glyph the file does not have", {{5, 1}, {}}, {{1}, {}}},
      {"40,000 components, every other naming no glyph", holes, holesKept},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto n = static_cast<int32_t>(c.components.size());
    // The current form, written from a font and its second font of the same glyphs.
    FONT font(1), second(1);
    FixDates(font);
    for (FONT* f : {&font, &second})
      for (int32_t i = 0; i < n; ++i) {
        auto g = std::make_unique<GLYPH>(1);
        g->SetName(("g" + std::to_string(i)).c_str(), false);
        for (int32_t to : c.components[static_cast<size_t>(i)]) {
          COMPONENT k;
          k.glyphIndex = to;
          g->EnsureComponents()->Append(&k, 1);
        }
        GLYPH* raw = g.release();
        f->glyphs->Append(&raw, 1);
      }
    READ current = Read(Write(&font, &second).bytes);
    ASSERT_TRUE(current.ok) << current.error;
    EXPECT_EQ(ComponentsOf(*current.font), c.kept);
    ASSERT_TRUE(current.second);
    EXPECT_EQ(ComponentsOf(*current.second), c.kept);
    // The older form: glyph i has code i, and components name codes.
    kgxold::Records records = {{259, {}}};
    for (int32_t i = 0; i < n; ++i) {
      records.push_back({1230, {}});
      records.push_back({1200, kgxold::U16s({i})});
      kgxold::Bytes list;
      for (int32_t to : c.components[static_cast<size_t>(i)]) {
        const kgxold::Bytes one = kgxold::Component(1, 1, 0, 0, to);
        list.insert(list.end(), one.begin(), one.end());
      }
      if (!list.empty()) records.push_back({1224, list});
      records.push_back({1231, {}});
    }
    records.push_back({515, {}});
    kgxold::READ older = kgxold::ReadOld(kgxold::File(records));
    ASSERT_TRUE(older.ok);
    EXPECT_EQ(ComponentsOf(*older.font), c.kept);
  }
}
