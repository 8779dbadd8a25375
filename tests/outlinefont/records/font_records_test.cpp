/*
 * Checks the records that hold font information: their defaults, comparison, parsing of text, and
 * conversion to and from bytes. The helpers save a record into a growable buffer, or load one from
 * a byte vector, so that a test can compare whole coded forms, also with a stored golden file.
 * Some tests change the process-wide engine preferences and release them again at the end, and
 * those that need files or code pages run on temporary data folders. Expected numbers are written
 * out rather than computed, so a changed rounding or layout shows up here.
 */
#include "engine/core/coded_buffer.h"
#include "engine/core/cstrings.h"
#include "engine/core/engine_prefs.h"
#include "outlinefont/records/font_info.h"
#include "outlinefont/records/font_prefs.h"
#include "outlinefont/records/master_info.h"
#include "outlinefont/records/tt_info.h"
#include "outlinefont/tables/weight_names.h"
#include "../font/outlinefont_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

using outlinefonttest::DataFolderTest;

namespace {

// The buffer is made growable before Save writes to it, and the bytes are copied out because the
// buffer dies with the function.
std::vector<uint8_t> Coded(const auto& record) {
  CODEDBUFFER b;
  b.SetGrowable(1);
  record.Save(b);
  return std::vector<uint8_t>(b.Start(), b.Start() + b.Size());
}

// The bytes are taken by value, so the buffer is attached to storage that outlives it and the
// caller's vector stays as it was. A record whose Load returns nothing counts as loaded; otherwise
// its own result is passed on.
template <typename Record>
bool LoadFrom(Record& record, std::vector<uint8_t> bytes) {
  CODEDBUFFER b;
  b.Attach(bytes.data(), static_cast<int32_t>(bytes.size()));
  bool ok;
  if constexpr (std::is_same_v<decltype(record.Load(b)), void>) {
    record.Load(b);
    ok = true;
  } else {
    ok = record.Load(b);
  }
  b.Reset();
  return ok;
}

std::vector<uint8_t> Golden(const char* name) {
  return lumitest::ReadFileBytes(lumitest::SourceDir() / "tests/outlinefont/golden" / name);
}

// Building a std::string from a null pointer is undefined, so null gets a visible text that can be
// compared and printed.
std::string Str(const char* s) { return s ? s : "(null)"; }

}  // namespace

TEST(WeightNames, TablesAndThresholds) {
  struct Index {
    // Values outside the table go to its ends: -5 gives the first index and 100000 the last, 15.
    // The pair 149 and 150 pins the first threshold.
    int32_t value, index;
  } indices[] = {{149, 0}, {150, 1}, {449, 7}, {850, 15}, {100000, 15}, {-5, 0}, {650, 13}};
  for (const Index& c : indices) EXPECT_EQ(WeightIndexFromValue(c.value), c.index) << c.value;
  EXPECT_STREQ(WeightNameFromValue(-1), "Normal");
  EXPECT_STREQ(WeightNameFromValue(0), "All");
  EXPECT_STREQ(WeightNameFromValue(700), "Bold");
  struct Named {
    const char* name;
    // Case is ignored. A name that is not found, like a null one, gives -1, which differs from 0,
    // the value named "All".
    int32_t value;
  } names[] = {{"demibold", 600}, {"Anything", 0}, {"Extra", -1}, {"Allegro", 0}, {"BLACK", 900}, {nullptr, -1}};
  for (const Named& c : names) EXPECT_EQ(WeightValueFromName(c.name), c.value) << Str(c.name);
  EXPECT_EQ(WeightValueFromIndex(24), 400);
  EXPECT_EQ(WeightValueFromIndex(20), 1000);
  EXPECT_EQ(WidthNameFromIndex(10), nullptr);
  EXPECT_STREQ(WidthNameFromIndex(3), "Condensed");
  struct Width {
    const char* name;
    // A following word does no harm in "Condensed Bold", but "Small Condensed" gives 0 although it
    // contains the same word. Null gives 5, as "Sans Narrow" does.
    int32_t index;
  } widths[] = {{"Sans Narrow", 5}, {"Anyway", 0},       {"Condensed Bold", 3}, {"Small Condensed", 0},
                {"Semi-condensed", 3}, {"Ultra-expanded", 7}, {"Semi-Expanded", 6}, {"Ultra-condensed", 1},
                {nullptr, 5}};
  for (const Width& c : widths) EXPECT_EQ(WidthIndexFromName(c.name), c.index) << Str(c.name);
}

TEST(FontInfo, DefaultsCopiesAndComparison) {
  ReleaseEnginePrefs();
  // The vendor must be set before the record is constructed, because the constructor takes it from
  // the preferences. Three bytes include the terminating zero.
  std::memcpy(EnginePrefs().defaultVendorId, "AB", 3);
  FONTINFO info;
  EXPECT_EQ(info.unitsPerEm, 1000);
  EXPECT_EQ(info.uniqueId, -1);
  EXPECT_EQ(Str(info.widthName), "Normal");
  EXPECT_EQ(Str(info.infoText), " 9U");
  // The vendor field is compared as four bytes, so that the zeros filling it up count too.
  EXPECT_EQ(std::string(info.vendorId, 4), std::string("AB\0\0", 4));
  EXPECT_EQ(info.styleFlags, 0x40);
  EXPECT_EQ(info.underlinePosition, -100);
  EXPECT_EQ(info.appleFondId, 128);
  EXPECT_EQ(info.infoIndex1, -1);
  ReleaseEnginePrefs();

  // The copy is made before the edits, so it must differ afterwards and become equal only through
  // the assignment.
  FONTINFO copy(info);
  AssignString(&info.fontName, "Name");
  AssignString(&info.extraNames[11], "extra");
  info.classification[9] = 7;
  EXPECT_TRUE(copy.Differs(info));
  copy = info;
  EXPECT_TRUE(copy.Equals(info));
  EXPECT_NE(copy.fontName, info.fontName);  // a copy of its own
  AssignString(&copy.styleName, "derived");
  EXPECT_TRUE(copy.Equals(info));  // the style name does not count
  copy.italicAngle = -12;
  EXPECT_FALSE(copy.Equals(info));

  // The count fields may hold any number, but the accessors keep it within the arrays: 99 becomes
  // 14, -3 becomes 0 and 13 becomes 12.
  info.blueValuesCount = 99;
  info.otherBluesCount = -3;
  info.stemSnapVCount = 13;
  EXPECT_EQ(info.BlueValuesCount(), 14);
  EXPECT_EQ(info.OtherBluesCount(), 0);
  EXPECT_EQ(info.StemSnapVCount(), 12);
}

TEST(FontInfo, CopyrightYearAndOwner) {
  // The last year wins in a list or a range, and 0 means none was found. The owner ends at the
  // first company word, without its full stop, and runs of spaces shrink to one. Text with only a
  // year leaves the owner null.
  struct Case {
    const char* text;
    int year;
    const char* owner;
  } cases[] = {
      {"Copyright (c) 1997, 2001 Acme Type Corp. All rights reserved.", 2001, "Acme Type Corp"},
      {"Copyright 1990-1995 Acme Inc.", 1995, "Acme Inc"},
      {"(c) 2004", 2004, "(null)"},
      {"\xA9 2003 Foundry Intl. and partners", 2003, "Foundry Intl"},
      {"Copyright   Big    Type   Ltd.  ", 0, "Big Type Ltd"},
      {"Type by (c) Someone (c) else", 0, "Someone"},
      {"Plain Owner Inc. Extra Int. words", 0, "Plain Owner Inc"},
  };
  for (const Case& c : cases) {
    FONTINFO info;
    AssignString(&info.copyright, c.text);
    info.ParseCopyright();
    EXPECT_EQ(info.copyrightYear, c.year) << c.text;
    EXPECT_EQ(Str(info.copyrightOwner), c.owner) << c.text;
  }
  FONTINFO none;
  none.ParseCopyright();
  EXPECT_EQ(none.copyrightOwner, nullptr);
}

TEST_F(DataFolderTest, InfFiles) {
  FONTINFO info;
  // A file that cannot be opened is reported as 1, and a successful read as 0.
  EXPECT_EQ(info.ReadInfFile(Path("missing.inf")), 1);
  EXPECT_EQ(info.classification[0], 0);  // unchanged

  // The lines mix both kinds of line end and include malformed ones. The menu name keeps its inner
  // parentheses, a name without parentheses is not taken, and a line without a space does not stop
  // the reading.
  std::string path = Write("font.inf",
                           "MSMenuName (My (Menu) Font)\r\n"
                           "WindowsCharSet 2\r\n"
                           "isFixedPitch true\n"
                           "Serif TRUEly\n"
                           "AppleFONDID  1234\n"
                           "AppleName NoParenthesis\n"
                           "NoSpaceLine\n"
                           "VPStyle xN\n");
  ASSERT_EQ(info.ReadInfFile(path), 0);
  EXPECT_EQ(Str(info.menuName), "My (Menu) Font");
  EXPECT_EQ(info.windowsCharSet, 2);
  EXPECT_EQ(info.isFixedPitch, 1);
  EXPECT_EQ(info.appleFondId, 1234);
  EXPECT_EQ(info.appleName, nullptr);
  EXPECT_EQ(info.styleFlags, 0x40);
  EXPECT_EQ(Str(info.styleName), "Regular");
  EXPECT_EQ(std::vector<int>(info.classification, info.classification + 4), (std::vector<int>{2, 3, 5, 9}));

  // Each style line replaces the flags instead of adding to them: 0x21 after T falls to 0x20 after
  // B.
  info.ReadInfText("VPStyle T\n");
  EXPECT_EQ(info.styleFlags, 0x21);
  EXPECT_EQ(Str(info.styleName), "Italic");
  // The weight is set before the style line is read; after that read classification[2] is 13,
  // where the file had left 5.
  info.weightClass = 700;
  info.ReadInfText("VPStyle B\n");
  EXPECT_EQ(info.styleFlags, 0x20);
  EXPECT_EQ(Str(info.styleName), "Bold");
  EXPECT_EQ(info.classification[2], 13);

  EXPECT_EQ(MetricsKeywordIndex("weight"), 10);
  EXPECT_EQ(MetricsKeywordIndex("EndDirection"), 53);
  EXPECT_EQ(MetricsKeywordIndex("Copyright"), 43);
  EXPECT_EQ(MetricsKeywordIndex("nope"), -1);
}

TEST(MasterInfo, DefaultsAndStoredLayout) {
  MASTERINFO m;
  // The metrics are fractions of the em, rounded to whole units: a tenth of 2048 is 204.8, giving
  // 205, and seven tenths is 1433.6, giving 1434. The font matrix does not follow the em and stays
  // at 0.001.
  m.Init(2048);
  EXPECT_EQ(m.stemWidthH, 205);
  EXPECT_EQ(m.stemWidthV, 102);
  EXPECT_EQ(m.halfEm, 1024);
  EXPECT_EQ(m.ascender, 1536);
  EXPECT_EQ(m.descender, -512);
  EXPECT_EQ(m.xHeight, 1024);
  EXPECT_EQ(m.capHeight, 1434);
  EXPECT_EQ(m.fontMatrix[0], 0.001);
  EXPECT_EQ(m.blueScale, 0.039625);
  // A second Init replaces the scaled values; the stored fields checked below come from this em of
  // 1000.
  m.Init(1000);
  EXPECT_EQ(m.stemWidthH, 100);
  EXPECT_EQ(m.descender, -250);

  // Every field at its offset, little-endian.
  m.forceBold = 0x01020304;
  // Only the first element of each array is set, so its value marks the offset where the array
  // starts.
  m.blueValues[0] = -15;
  m.otherBlues[0] = 0x11;
  m.familyBlues[0] = 0x22;
  m.familyOtherBlues[0] = 0x33;
  m.blueScale = 0.5;
  m.stemSnapH[0] = 0x44;
  m.stemSnapV[0] = 0x55;
  m.bbox.Set(-1, -2, 300, 400);
  m.avgWidth = 0x66;
  m.maxWidth = 0x77;
  uint8_t bytes[MASTERINFO::kStoredBytes];
  m.ToBytes(bytes);
  // The top byte is shifted as unsigned, and the cast then restores the sign, as for -15.
  auto i32 = [&](int at) {
    return static_cast<int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24);
  };
  auto i16 = [&](int at) { return static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8); };
  // The bytes are joined from the highest down, so the result does not depend on the byte order of
  // the machine.
  auto f64 = [&](int at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | bytes[at + i];
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
  };
  EXPECT_EQ(f64(0), 0.001);
  EXPECT_EQ(f64(24), 0.001);
  EXPECT_EQ(i32(48), 0x01020304);
  EXPECT_EQ(i32(52), -15);
  // The offsets follow from the array sizes: 14 blue values of 4 bytes from 52 end at 108, and 10
  // other blues from there end at 148.
  EXPECT_EQ(i32(108), 0x11);
  EXPECT_EQ(i32(148), 0x22);
  EXPECT_EQ(i32(204), 0x33);
  EXPECT_EQ(f64(244), 0.5);
  // This field and the next are not set by the test, so they show the defaults being stored.
  EXPECT_EQ(i32(252), 7);
  EXPECT_EQ(i32(256), 1);
  EXPECT_EQ(i32(260), 100);
  EXPECT_EQ(i32(264), 50);
  EXPECT_EQ(i32(268), 0x44);
  EXPECT_EQ(i32(316), 0x55);
  // The box is stored as four 16-bit numbers, so it takes 8 bytes and the next field is at 372.
  EXPECT_EQ(i16(364), -1);
  EXPECT_EQ(i16(366), -2);
  EXPECT_EQ(i16(368), 300);
  EXPECT_EQ(i16(370), 400);
  EXPECT_EQ(i32(372), 0x66);
  EXPECT_EQ(i32(376), 0x77);
  EXPECT_EQ(i32(380), 500);
  EXPECT_EQ(i32(384), 750);
  EXPECT_EQ(i32(388), -250);
  EXPECT_EQ(i32(392), 500);
  EXPECT_EQ(i32(396), 700);
  MASTERINFO back;
  back.FromBytes(bytes);
  EXPECT_TRUE(back == m);
}

TEST(FontPrefs, CodedFormAgreesWithTheGoldenFile) {
  FONTPREFS prefs;
  EXPECT_EQ(prefs.value2, -400);
  EXPECT_EQ(prefs.value6, 70);
  EXPECT_EQ(prefs.value7, 70);
  std::vector<uint8_t> bytes = Coded(prefs);
  // Any change to a default, a tag or the order of the fields breaks this comparison with the
  // stored file.
  EXPECT_EQ(bytes, Golden("fontprefs_default.bin"));
  ASSERT_GE(bytes.size(), 3u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 3, bytes.end()), (std::vector<uint8_t>{49, 138, 100}));
  // value12 = 2.0 goes as 20000 ten-thousandths.
  const std::vector<uint8_t> two = {12, 255, 0, 0, 78, 32};
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), two.begin(), two.end()), bytes.end());

  prefs.value12 = 1.2345;
  prefs.value114 = -7;
  // All 16 bits are set to show that the value comes back unsigned and not as -1.
  prefs.value48 = 0xFFFF;
  prefs.value2 = 123456;
  FONTPREFS back;
  ASSERT_TRUE(LoadFrom(back, Coded(prefs)));
  EXPECT_EQ(Coded(back), Coded(prefs));  // the doubles come back to the nearest 0.0001
  EXPECT_DOUBLE_EQ(back.value12, 1.2345);
  EXPECT_EQ(back.value114, -7);
  EXPECT_EQ(back.value48, 0xFFFF);

  // A record ending inside a value is refused; an unknown tag ends it after one value.
  std::vector<uint8_t> cut = Coded(prefs);
  // The cut takes the end byte 100 and the value before it, so the data stops right after tag 49.
  cut.resize(cut.size() - 2);
  FONTPREFS partial;
  EXPECT_FALSE(LoadFrom(partial, cut));
  FONTPREFS odd;
  // The byte 144 stands for 5, so small numbers are stored with 139 added. Tag 60 is the unknown
  // one.
  EXPECT_TRUE(LoadFrom(odd, {7, 144, 60, 250, 0, 3, 200}));
  EXPECT_EQ(odd.value7, 5);
  EXPECT_EQ(odd.value3, 30);  // the tag after the skipped value is not read
  // No bytes at all is a valid record that leaves the defaults alone.
  FONTPREFS empty;
  EXPECT_TRUE(LoadFrom(empty, {}));
  EXPECT_TRUE(empty == FONTPREFS());
}

TEST_F(DataFolderTest, FontPrefsCodePageByName) {
  Write("appPC/codepage/a.cpg", "%%KORVANE CODEPAGE: 0; MS Windows 1252 Latin 1\n");
  Write("appPC/codepage/b.cpg", "%%KORVANE CODEPAGE: 1; MS Windows 1250 Eastern European\n");
  // The pages must be scanned before FromPrefs can turn a name into an index.
  ScanCodePageFolders();
  ReleaseEnginePrefs();
  // The reference is taken after the release, so that it refers to the fresh preferences.
  ENGINEPREFS& engine = EnginePrefs();
  std::strcpy(engine.codePageName, "MS Windows 1250 Eastern European");
  engine.value48 = 1;
  engine.value6 = 61;
  FONTPREFS prefs;
  prefs.FromPrefs(engine);
  EXPECT_EQ(prefs.value49, 1);
  EXPECT_EQ(prefs.value6, 61);
  std::strcpy(engine.codePageName, "ms windows 1250 eastern european");  // the case counts
  prefs.FromPrefs(engine);
  EXPECT_EQ(prefs.value49, -1);
  engine.value48 = 5;  // bit 2 set: no index
  // The exact name is put back, so the -1 can come only from the bit in value48.
  std::strcpy(engine.codePageName, "MS Windows 1250 Eastern European");
  prefs.FromPrefs(engine);
  EXPECT_EQ(prefs.value49, -1);

  prefs.value48 = 1;
  prefs.value49 = 0;
  prefs.value6 = 77;
  prefs.ToPrefs(engine);
  EXPECT_STREQ(engine.codePageName, "MS Windows 1252 Latin 1");
  EXPECT_EQ(engine.value6, 77);
  // Two pages were scanned, so the valid indices are 0 and 1; any stale name must be cleared, not
  // kept.
  prefs.value49 = 2;  // past the list
  prefs.ToPrefs(engine);
  EXPECT_STREQ(engine.codePageName, "");
  ReleaseEnginePrefs();
}

TEST(TrueTypeRecords, StemsZonesAndNames) {
  // Threshold n is (n + 1.5) * em / width, rounded up: 1.5 * 1000 / 80 is 18.75, giving 19, and
  // 2.5 * 1000 / 80 is 31.25, giving 32.
  FONTSTEM stem(80, 1000);
  EXPECT_EQ(std::vector<int>(stem.thresholds, stem.thresholds + 5), (std::vector<int>{19, 32, 44, 57, 69}));
  FONTSTEM partial;
  // A threshold that is already set survives SetWidth; only the others are filled in.
  partial.thresholds[1] = 40;
  partial.SetWidth(80, 1000);
  EXPECT_EQ(std::vector<int>(partial.thresholds, partial.thresholds + 5), (std::vector<int>{19, 40, 44, 57, 69}));
  // A width of zero gives zero instead of a division by it.
  EXPECT_EQ(FONTSTEM(0, 1000).thresholds[0], 0);
  EXPECT_EQ(FONTSTEM(1, 65535).thresholds[4], 65535);  // saturated, not wrapped
  EXPECT_TRUE(stem.Differs(partial));

  NAMEDSPAN span;
  span.Set(100, 150);
  EXPECT_EQ(span.position, 100);
  EXPECT_EQ(span.width, 50);
  NAMEDSPAN a, b;
  a.Set(100, 120);
  // A negative width runs downwards: 120 with -20 covers the same 100 to 120 as the other span, so
  // the two are equal.
  b.position = 120;
  b.width = -20;
  EXPECT_TRUE(a.Equals(b));
  std::strcpy(b.name, "top");
  EXPECT_TRUE(a.Differs(b));

  NAMERECORD r;
  // The platform decides the length of an escape: two hexadecimal digits for platform 1, four for
  // platform 3. An incomplete or invalid escape is dropped, and a doubled backslash gives one.
  r.platformId = 1;
  r.SetEscapedText("caf\\E9\\\\x\\4");
  uint16_t text[16];
  r.GetText(text, 16);
  EXPECT_EQ(std::u16string(text, text + r.length), u"caf\u00e9\\x");
  // The capacity counts the terminating zero, so room for one unit leaves an empty text.
  r.GetText(text, 1);
  EXPECT_EQ(text[0], 0);
  r.platformId = 3;
  r.SetEscapedText("A\\4");
  EXPECT_EQ(r.length, 1);
  r.SetEscapedText("\\00E9\\zzzzB");
  r.GetText(text, 16);
  EXPECT_EQ(std::u16string(text, text + r.length), u"\u00e9B");

  PLATFORMNAME p1, p2;
  p2.nameId = 9;
  p2.kind = 1;
  EXPECT_TRUE(p1.Equals(p2));  // the id and kind are not compared
  std::strcpy(p2.text, "x");
  EXPECT_FALSE(p1.Equals(p2));
}

TEST(TrueTypeRecords, InformationRecord) {
  TTFONTINFO info;
  info.SetDefaults(1000);
  EXPECT_EQ(info.lineGap, 9);
  EXPECT_EQ(info.subscript[0], 700);
  EXPECT_EQ(info.subscript[1], 650);
  EXPECT_EQ(info.subscript[3], 140);
  EXPECT_EQ(info.superscript[3], 477);
  EXPECT_EQ(info.strikeoutSize, 50);
  EXPECT_EQ(info.strikeoutPosition, 250);
  EXPECT_EQ(info.typoAscender, 750);
  EXPECT_EQ(info.typoDescender, -250);
  EXPECT_EQ(info.winAscent, 0);
  ASSERT_EQ(info.ppemListA.Length(), 23);
  EXPECT_EQ(info.ppemListA.bytes[22], 75);
  EXPECT_TRUE(info.ppemListB == info.ppemListA);

  // The result is the index of the record. Platform, encoding, language and name id form the key,
  // so the third call replaces the text of the first and the count stays 2.
  EXPECT_EQ(info.SetNameRecord(3, 1, 1033, 1, "First"), 0);
  EXPECT_EQ(info.SetNameRecord(3, 1, 1033, 2, "Other"), 1);
  EXPECT_EQ(info.SetNameRecord(3, 1, 1033, 1, "Second"), 0);
  ASSERT_EQ(info.nameRecords.Count(), 2);
  uint16_t text[16];
  info.nameRecords.Data()[0]->GetText(text, 16);
  EXPECT_EQ(std::u16string(text, text + 6), u"Second");
  EXPECT_EQ(text[6], 0);
  // -1 matches any value of that part of the key; as a result it means that nothing was found.
  EXPECT_EQ(info.FindNameRecord(-1, -1, -1, 2), 1);
  EXPECT_EQ(info.FindNameRecord(1, -1, -1, 2), -1);

  // The order is by the first number and then by the second: (9,2), (7,5), (9,1) becomes (7,5),
  // (9,1), (9,2).
  PPEMENTRY entries[3];
  entries[0].Set(9, 2, 0);
  entries[1].Set(7, 5, 0);
  entries[2].Set(9, 1, 0);
  info.zoneDeltas.Append(entries, 3);
  info.SortPpemEntries();
  EXPECT_EQ(info.zoneDeltas.Data()[0].first, 7);
  EXPECT_EQ(info.zoneDeltas.Data()[1].second, 1);
  EXPECT_EQ(info.zoneDeltas.Data()[2].second, 2);
  EXPECT_EQ(PPEMENTRY().first, -1);

  // Records built apart compare by content.
  TTFONTINFO copy;
  copy.AssignParts(info, 0x1FF);
  EXPECT_TRUE(copy.Equals(info));
  // The change must not reach the copy, which shows that it holds name records of its own.
  info.nameRecords.Data()[1]->SetEscapedText("Changed");
  EXPECT_FALSE(copy.Equals(info));

  TTFONTINFO bare;
  bare.AssignParts(info, 0);
  TTFONTINFO defaults;
  // The creation time is made equal first, so the comparison does not depend on when each record
  // was built.
  defaults.creationTime[0] = bare.creationTime[0];
  EXPECT_TRUE(bare.Equals(defaults));
  EXPECT_EQ(bare.unitsPerEm, 2048);
  EXPECT_EQ(bare.nameRecords.Count(), 0);

  info.hintingBlocks[0].bytes = {1, 2, 3};
  info.hintingBlocks[0].present = true;
  info.winAscent = 800;
  // Existing metrics are scaled from the old em to the new one, 800 to 1600, while the hinting
  // blocks are emptied.
  info.ResetToUnitsPerEm(2000);
  EXPECT_EQ(info.hintingBlocks[0].Length(), 0);
  EXPECT_EQ(info.unitsPerEm, 2000);
  EXPECT_EQ(info.typoAscender, 1500);
  EXPECT_EQ(info.winAscent, 1600);
}
