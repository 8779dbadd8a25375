/*
 * Checks how a name table is read, edited, given a suffix and written, on tables laid out byte by
 * byte. NameTable turns RawRecord entries and a block of text storage into a table without
 * checking that lengths and offsets fit, and FontWithName wraps it in a font for LoadedFont to
 * read. Edits go through nameTABLE and TTNameRecord, and WrittenTable gives back the bytes. The
 * last test also reads fonts in a child process, to bound the memory and work that a table can
 * cost.
 */
#include "child_cost.h"
#include "sfnt_fixtures.h"
#include "truetype/sfnt/name_table.h"
#include "truetype/sfnt/ttf.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace sfnttest;

namespace {

using Ids = std::tuple<uint16_t, uint16_t, uint16_t, uint16_t>;

// Length and offset go into the table as given, so a test can make records that overlap or reach
// past the storage.
struct RawRecord {
  Ids ids;
  uint16_t length, offset;
};

std::vector<uint8_t> NameTable(uint16_t format, const std::vector<RawRecord>& records, const std::vector<uint8_t>& storage,
                               uint16_t stringOffset = 0) {
  Bytes b;
  b.u16(format).u16(static_cast<uint32_t>(records.size()));
  // An offset of 0 asks for the true place of the storage: 6 bytes of header, 12 for each record
  // and 2 for the language tag count of format 1. Four records in format 1 give 6 + 48 + 2 = 56.
  b.u16(stringOffset ? stringOffset : 6 + 12 * static_cast<uint32_t>(records.size()) + (format == 1 ? 2 : 0));
  for (const auto& [ids, length, offset] : records) {
    const auto& [p, e, l, n] = ids;
    b.u16(p).u16(e).u16(l).u16(n).u16(length).u16(offset);
  }
  if (format == 1) b.u16(0);  // no language tags
  return b.raw(storage).b;
}

std::vector<uint8_t> FontWithName(const std::vector<uint8_t>& name) {
  return MakeFont({{"head", Head(0)}, {"maxp", Maxp(1)}, {"name", name}});
}

// The ids come in table order, so comparing them checks the order as well.
std::vector<Ids> IdsOf(const nameTABLE& t) {
  std::vector<Ids> ids;
  for (int32_t i = 0; i < t.GetRecordCount(); ++i) {
    const TTNameRecord* r = t.GetRecord(i);
    ids.emplace_back(r->platformID, r->encodingID, r->languageID, r->nameID);
  }
  return ids;
}

}  // namespace

TEST(SfntName, ReadKeepsTheRecordsInsideTheStorage) {
  // Mac "Caf\x8E" (é in Mac OS Roman), Windows "AB" + odd byte, platform 17, a record
  // reaching past the storage.
  const std::vector<uint8_t> storage = {'C', 'a', 'f', 0x8E, 0, 'A', 0, 'B', 0};
  for (uint16_t format : {0, 1}) {
    LoadedFont font(FontWithName(NameTable(format,
                                           {{{1, 0, 0, 1}, 4, 0},
                                            {{3, 1, 0x409, 1}, 5, 4},
                                            {{17, 0, 0, 1}, 2, 0},
                                            {{3, 1, 0x409, 2}, 4, 8}},
                                           storage)));
    ASSERT_EQ(font.font.GetError(), 0);
    nameTABLE* name = font.font.GetName();
    EXPECT_EQ(IdsOf(*name), (std::vector<Ids>{{1, 0, 0, 1}, {3, 1, 0x409, 1}}));
    EXPECT_EQ(name->GetRecord(0)->GetWideText(), u"Caf\u00E9");
    EXPECT_EQ(name->GetRecord(1)->GetWideText(), u"AB");
    // A text the Windows page lacks becomes '?' in its 8-bit form.
    name->GetRecord(1)->SetText(std::u16string(u"A\u0416\u20AC"));
    // The euro sign has a place in the Windows page, the single byte 0x80, while the Cyrillic
    // letter has none.
    EXPECT_EQ(name->GetRecord(1)->GetText(), "A?\x80");

    const auto out = WrittenTable(font.font, "name");
    // Format 1 goes out as format 0, so the storage begins at 6 + 2 * 12 = 30 whichever format was
    // read.
    EXPECT_EQ(U16At(out, 0), 0) << "format " << format;
    EXPECT_EQ(U16At(out, 2), 2);
    EXPECT_EQ(U16At(out, 4), 30);
    // The length of the second record is that of its new text, three UTF-16 units or 6 bytes, not
    // the 5 that were read.
    EXPECT_EQ(U16At(out, 6 + 12 + 8), 6);
  }
  // A storage offset past the table holds no texts.
  LoadedFont past(FontWithName(NameTable(0, {{{3, 1, 0x409, 1}, 2, 0}}, {0, 'A'}, 0x400)));
  EXPECT_EQ(past.font.GetName()->GetRecordCount(), 0);
}

TEST(SfntName, WrittenSortedWithTextsInRecordOrder) {
  TTF font;
  nameTABLE* name = font.GetName();
  name->AddRecordCopy(TTNameRecord(3, 1, 0x409, 4, std::u16string(u"Full")));
  name->AddRecordCopy(TTNameRecord(1, 0, 0, 1, std::string("Fam")));
  name->AddRecordCopy(TTNameRecord(3, 1, 0x409, 1, std::u16string(u"Fa")));
  name->AddRecordCopy(TTNameRecord(0xFFFF, 0, 0, 1, std::string("x")));  // platform -1 sorts first
  const auto out = WrittenTable(font, "name");
  ASSERT_EQ(U16At(out, 2), 4);
  EXPECT_EQ(U16At(out, 4), 6 + 48);
  std::vector<std::tuple<uint16_t, uint16_t, uint16_t>> rows;  // platform, length, offset
  // Length and offset sit 8 and 10 bytes into a record, and the first record begins at byte 6,
  // hence 14 and 16.
  for (size_t i = 0; i < 4; ++i) rows.emplace_back(U16At(out, 6 + 12 * i), U16At(out, 14 + 12 * i), U16At(out, 16 + 12 * i));
  // The texts lie end to end in sorted order: "x" at 0, "Fam" at 1, then "Fa" as 4 bytes of UTF-16
  // at 4 and "Full" as 8 bytes at 8.
  EXPECT_EQ(rows, (std::vector<std::tuple<uint16_t, uint16_t, uint16_t>>{{0xFFFF, 1, 0}, {1, 3, 1}, {3, 4, 4}, {3, 8, 8}}));
  EXPECT_EQ(std::string(out.begin() + 54, out.begin() + 58), "xFam");

  TTF empty;
  // Just the header: format 0, no records, storage at byte 6.
  EXPECT_EQ(WrittenTable(empty, "name"), (std::vector<uint8_t>{0, 0, 0, 0, 0, 6}));
}

TEST(SfntName, SetRecordReplacesTheTextOfTheSameIds) {
  TTF font;
  nameTABLE* name = font.GetName();
  name->AddRecordCopy(TTNameRecord(3, 1, 0x409, 1, std::u16string(u"Old")));
  TTNameRecord* found = name->SetRecord(TTNameRecord(3, 1, 0x409, 1, std::u16string(u"New")));
  EXPECT_EQ(name->GetRecordCount(), 1);
  EXPECT_EQ(found->GetWideText(), u"New");
  // The name id comes first, then the platform.
  EXPECT_STREQ(name->FindStringById(1, 3), "New");
  EXPECT_EQ(name->FindStringById(1, 1), nullptr);
  name->SetRecord(TTNameRecord(1, 0, 0, 1, std::string("Mac")));
  // -1 matches whatever value a record has, so this removes name 1 on both platforms.
  name->RemoveRecords(-1, -1, -1, 1);
  EXPECT_EQ(name->GetRecordCount(), 0);
}

TEST(SfntName, NameSuffix) {
  struct Row {
    const char* suffix;
    std::u16string family, full, postscript;
    // 3 where the suffix is applied, one for each record with text; 0 where the names have it
    // already. In the first row the suffix goes in right after the family inside the full name,
    // and the PostScript name takes it at its end without the space.
    int32_t result;
    std::u16string newFamily, newFull, newPostscript;
  } rows[] = {
      {" Bold", u"Sans", u"Sans Regular", u"Sans-Regular", 3, u"Sans Bold", u"Sans Bold Regular", u"Sans-RegularBold"},
      {"-X", u"Sans-X", u"Sans-X", u"SansX", 0, u"Sans-X", u"Sans-X", u"SansX"},
      // The family is not part of the full name: the suffix goes to its end.
      {" B", u"Serif", u"Other", u"O", 3, u"Serif B", u"Other B", u"OB"},
  };
  for (const Row& r : rows) {
    TTF font;
    nameTABLE* name = font.GetName();
    name->AddRecordCopy(TTNameRecord(3, 1, 0x409, 1, r.family));
    name->AddRecordCopy(TTNameRecord(3, 1, 0x409, 4, r.full));
    name->AddRecordCopy(TTNameRecord(3, 1, 0x409, 6, r.postscript));
    name->AddRecordCopy(TTNameRecord(3, 1, 0x409, 7, std::u16string()));
    const int32_t result = font.AddNameSuffix(r.suffix);
    EXPECT_EQ(result, r.result) << r.suffix;
    EXPECT_EQ(*name->GetWideString(3, 1, 0x409, 1), r.newFamily);
    EXPECT_EQ(*name->GetWideString(3, 1, 0x409, 4), r.newFull);
    EXPECT_EQ(*name->GetWideString(3, 1, 0x409, 6), r.newPostscript);
    // The empty record goes in the same call that applies the suffix and stays when the call has
    // nothing to do.
    EXPECT_EQ(name->FindRecord(3, 1, 0x409, 7) == nullptr, r.result != 0);
  }
}

TEST(SfntName, TextsPastSixteenBitsAreRefused) {
  TTF font;
  // 40,000 characters are 80,000 bytes in UTF-16, more than the 16-bit length field of a record
  // can state.
  font.GetName()->AddRecordCopy(TTNameRecord(3, 1, 0x409, 1, std::u16string(40000, u'a')));
  int32_t error = 0;
  WrittenTable(font, "name", &error);
  EXPECT_EQ(error, 3);
}

// Records may all name one long text or overlapping pieces of it: 3,000 records naming one
// 30,000-byte text took 270 MB to read, and as Windows records seconds more, each character's
// byte searched among 256. Records naming the same bytes, converted alike, hold one text;
// the texts of all records together are paid from the table's bytes, so such tables are
// refused whole (error 3) before a record is made. A licence text that every language
// shares, as font tools store it, still reads.
TEST(SfntName, TextsOfManyRecordsArePaidFromTheTablesBytes) {
  const std::vector<uint8_t> storage = {0, 'A', 0, 0xE9, 'z'};
  LoadedFont shared(FontWithName(NameTable(
      0, {{{3, 1, 0x409, 1}, 4, 0}, {{3, 1, 0x40C, 1}, 4, 0}, {{1, 0, 0, 1}, 4, 0}, {{0, 3, 0, 1}, 4, 0}}, storage)));
  const nameTABLE* name = shared.font.GetName();
  ASSERT_EQ(name->GetRecordCount(), 4);
  EXPECT_EQ(name->GetRecord(0)->GetWideText(), u"A\u00E9");
  EXPECT_EQ(name->GetRecord(0)->GetText(), "A\xE9");
  // Comparing addresses proves that the records hold one string object, not two equal ones. The
  // language plays no part in the sharing; the way the bytes are converted does.
  EXPECT_EQ(&name->GetRecord(1)->GetWideText(), &name->GetRecord(0)->GetWideText());
  // The same bytes as Macintosh text are another text; a Unicode record converts as Windows.
  EXPECT_EQ(name->GetRecord(2)->GetText(), std::string("\0A\0\xE9", 4));
  EXPECT_NE(&name->GetRecord(2)->GetWideText(), &name->GetRecord(0)->GetWideText());
  EXPECT_EQ(&name->GetRecord(3)->GetWideText(), &name->GetRecord(0)->GetWideText());

  // Makes records with distinct ids whose texts start step bytes apart and run to the end of the
  // storage. With step 0 they name one text, 3,000 * 30,000 = 90,000,000 bytes in total; with step
  // 2 no two texts are alike and the total is still 81,003,000.
  auto many = [](uint16_t platform, uint32_t records, uint32_t textBytes, uint32_t step) {
    std::vector<RawRecord> r;
    for (uint32_t k = 0; k < records; ++k)
      r.push_back({{platform, platform == 1 ? 0 : 1, static_cast<uint16_t>(k % 100), static_cast<uint16_t>(256 + k / 100)},
                   static_cast<uint16_t>(textBytes - step * k), static_cast<uint16_t>(step * k)});
    return FontWithName(NameTable(0, r, std::vector<uint8_t>(textBytes, 'a')));
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> font;
    int32_t error, records;
  };
  const Case cases[] = {
      {"3,000 Macintosh records of one text", many(1, 3000, 30000, 0), kTTErrValue, 0},
      {"3,000 Windows records of one text", many(3, 3000, 30000, 0), kTTErrValue, 0},
      {"3,000 records of overlapping texts", many(3, 3000, 30000, 2), kTTErrValue, 0},
      {"500 records sharing a licence", many(3, 500, 8000, 0), 0, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A child process gives each case a memory peak of its own, not raised by the cases before it.
    const lumitest::ChildCost cost = lumitest::CostInChild([&]() -> lumitest::ChildResult {
      LoadedFont font(c.font);
      const nameTABLE* t = font.font.GetName();
      // -1 marks a missing table or a wrong record count, apart from the error codes compared
      // below.
      if (!t || t->GetRecordCount() != c.records) return {-1, 0};
      return {font.font.GetError(), static_cast<int64_t>(t->ReadSpent())};
    });
    ASSERT_TRUE(cost.finished);
    EXPECT_EQ(cost.result, c.error);
    EXPECT_LT(cost.peakBytes, 16 << 20);
    // The work is held to the margin where the table is accepted: 500 records of 8,000 bytes name
    // 4,000,000 bytes in total.
    if (c.error == 0) {
      EXPECT_LT(cost.count, static_cast<int64_t>(nameTABLE::kReadMargin));
    }
  }
}
