// The TrueType information of a font: escaped name texts, tables and dates, rescaling and
// merging, zones and deltas from the blue values, and the coded forms of the native font
// file with hostile counts.

#include "engine/core/coded_buffer.h"
#include "engine/core/cstrings.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/tt_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

// Copies the written bytes, so the result stays valid after the buffer itself is gone.
std::vector<uint8_t> Bytes(const CODEDBUFFER& b) { return {b.Start(), b.Start() + b.Size()}; }

// A buffer reading the bytes (kept alive by the caller).
struct Reading {
  std::vector<uint8_t> bytes;
  CODEDBUFFER buffer;
  explicit Reading(std::vector<uint8_t> b) : bytes(std::move(b)) {
    buffer.Attach(bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  // This body runs before the members are destroyed, so the buffer is reset while the vector still
  // holds the storage it was attached to.
  ~Reading() { buffer.Reset(); }
};

// Runs put on a growable buffer and returns what it wrote, so that a test can state a coded form
// as a short lambda.
std::vector<uint8_t> Coded(const std::function<void(CODEDBUFFER&)>& put) {
  CODEDBUFFER b;
  b.SetGrowable(1);
  put(b);
  return Bytes(b);
}

// The vector has at least one element even for a size of 0 or less, while GetEscapedText receives
// the size unchanged. Because of the 'x' fill, the zero that ends the returned text can come only
// from GetEscapedText.
std::string Escaped(const NAMERECORD& r, int32_t size) {
  std::vector<char> out(static_cast<size_t>(std::max(size, 1)), 'x');
  r.GetEscapedText(out.data(), size);
  return out.data();
}

std::u16string Units(const NAMERECORD& r) { return std::u16string(r.text, r.text + r.length); }

TEST(TrueTypeInfo, EscapedNameTexts) {
  NAMERECORD r;
  const uint16_t units[] = {'A', 0xE9, '\\', 'z'};
  r.SetUnits(units, 4);
  // The platform sets the width of an escape: 1 gives two hex digits and 3 gives four. The
  // backslash is escaped as well, as \5C or \005C, so that it cannot be taken for the start of an
  // escape when the text is read back.
  r.platformId = 1;
  EXPECT_EQ(Escaped(r, 64), "A\\E9\\5Cz");
  r.platformId = 3;
  EXPECT_EQ(Escaped(r, 64), "A\\00E9\\005Cz");
  EXPECT_EQ(Escaped(r, 5), "");
  EXPECT_EQ(Escaped(r, 6), "A");     // the first unit reaches size - 5
  // "A\00E9" has six characters, so with its terminator it fills the seven bytes exactly.
  EXPECT_EQ(Escaped(r, 7), "A\\00E9");  // and so does the second
  char text[16] = "ab";
  // With false as the last argument the call only measures: it returns the five characters the
  // escape would need and leaves the text alone.
  EXPECT_EQ(r.AppendEscapedUnit(text, 0x100, false), 5);
  EXPECT_STREQ(text, "ab");
  EXPECT_EQ(r.AppendEscapedUnit(text, 'c', true), 1);
  EXPECT_STREQ(text, "abc");

  // What it writes reads back; two backslashes give one, a cut escape gives nothing.
  const std::string escaped = Escaped(r, 64);
  NAMERECORD back;
  back.SetEscapedText(escaped.c_str());
  EXPECT_EQ(Units(back), Units(r));
  back.SetEscapedText("A\\\\B");
  EXPECT_EQ(Units(back), u"A\\B");
  back.SetEscapedText("A\\4");
  EXPECT_EQ(Units(back), u"A");
  // In wide input an escape and a plain unit above 255 can stand side by side: the first five
  // units become 0x20AC, and 0x263A passes through unchanged.
  const uint16_t wide[] = {'\\', '2', '0', 'A', 'C', 0x263A, 0};
  back.SetEscapedTextW(wide);
  EXPECT_EQ(Units(back), u"\u20AC\u263A");
  back.SetEscapedText("");
  // Empty text leaves a null pointer rather than an empty array, so code that reads text must go
  // by length.
  EXPECT_EQ(back.text, nullptr);

  PLATFORMNAME e;
  e.key = 1;
  std::strcpy(e.text, "Own text");
  EXPECT_TRUE(NameEntryMatches(e, -1, 1, -1, 1));
  EXPECT_FALSE(NameEntryMatches(e, 3, 1, 1033, 0));
  EXPECT_FALSE(NameEntryMatches(e, 1, -1, -1, 1));
  // The key selects the source of the text. Key 1 gives the entry's own text, cut here to three
  // characters; keys 0 and 2 give a bracketed label although text is still filled.
  EXPECT_EQ(NameEntrySourceText(e, 3), "Own");
  e.key = 0;
  EXPECT_EQ(NameEntrySourceText(e, 64), "[Unicode]");
  e.key = 2;
  EXPECT_EQ(NameEntrySourceText(e, 64), "[Font window]");
}

TEST(TrueTypeInfo, TablesAndDates) {
  // Valid indexes run from 0 to 19. An assert is used because the lookups below depend on this
  // size; index 20 is the first one past the end and has to give null.
  ASSERT_EQ(CharsetCount(), 20);
  EXPECT_EQ(CharsetCode(3), 77);
  EXPECT_STREQ(WindowsCharsetName(3), "Macintosh MacRoman");
  EXPECT_EQ(CharsetCode(19), 255);
  EXPECT_EQ(WindowsCharsetName(20), nullptr);
  // The index is the ASCII code less 32: 'A' is 65 - 32 = 33, and the last entry, underscore, is
  // 95 - 32 = 63.
  EXPECT_STREQ(StandardGlyphName(0), "space");
  EXPECT_STREQ(StandardGlyphName(33), "A");
  EXPECT_STREQ(StandardGlyphName(63), "underscore");
  EXPECT_EQ(StandardGlyphName(64), nullptr);
  EXPECT_EQ(StandardGlyphName(-1), nullptr);

  uint32_t now[2];
  // The clock is read once before TrueTypeNow, so the converted time may be later by a tick but
  // not earlier; two seconds are allowed for that.
  const int64_t before = std::time(nullptr);
  TrueTypeNow(now);
  const int64_t read = TrueTypeToLocal(now);
  EXPECT_GE(read, before);
  EXPECT_LE(read, before + 2);
  // 2050-01-01 00:00 UTC needs the high word, and comes back exactly.
  const int64_t y2050 = 2524608000;
  // TrueType dates count from 1904, so the sum is about 4.6 billion and exceeds 2^32. The low word
  // is stored first and the high word becomes 1.
  const uint64_t stored = static_cast<uint64_t>(y2050 + TrueTypeEpochOffset());
  const uint32_t date[2] = {static_cast<uint32_t>(stored), static_cast<uint32_t>(stored >> 32)};
  EXPECT_EQ(date[1], 1u);
  EXPECT_EQ(TrueTypeToLocal(date), y2050);
  // A date of zero stays 0 instead of being moved back by the epoch offset to a time before 1970.
  const uint32_t zero[2] = {0, 0};
  EXPECT_EQ(TrueTypeToLocal(zero), 0);
}

TEST(TrueTypeInfo, RescalingAndMerging) {
  TTFONTINFO t;
  t.SetDefaults(1000);
  t.hintingBlocks[0].bytes = {1, 2};
  t.hintingBlocks[0].present = true;
  t.triples = {{1, 2, 3}};
  t.hasTriples = true;
  // Scaling to the size the record already has changes nothing, so the hinting bytes and triples
  // must survive.
  t.ScaleToUnitsPerEm(1000);
  EXPECT_EQ(t.hintingBlocks[0].Length(), 2);
  EXPECT_TRUE(t.hasTriples);
  t.winAscent = 900;
  // A real change of size scales the metrics, 750 x 2.048 = 1536 and 900 x 2.048 = 1843.2, rounded
  // to 1843. The hinting blocks and triples are dropped instead of being converted.
  t.ScaleToUnitsPerEm(2048);
  EXPECT_EQ(t.unitsPerEm, 2048);
  EXPECT_EQ(t.typoAscender, 1536);
  EXPECT_EQ(t.subscript[3], 287);  // 140 x 2.048 = 286.72
  EXPECT_EQ(t.winAscent, 1843);
  EXPECT_EQ(t.ascenderCopy, 750);  // copies are not rescaled here
  EXPECT_EQ(t.hintingBlocks[0].Length(), 0);
  EXPECT_FALSE(t.hasTriples);
  t.unitsPerEm = 0;  // as a file can give it: the values stay
  t.ScaleToUnitsPerEm(1000);
  EXPECT_EQ(t.typoAscender, 1536);

  struct Case {
    const char* what;
    std::function<void(TTFONTINFO&)> set;
    bool has;
  };
  // Shows what counts as TrueType data. Program bytes count even without the present flag. The
  // first limit counts only when positive, the sixth also when negative, and the third not at all.
  const Case cases[] = {
      {"defaults", [](TTFONTINFO&) {}, false},
      {"a program", [](TTFONTINFO& x) { x.hintingBlocks[2].bytes = {0}; }, true},
      {"first limit positive", [](TTFONTINFO& x) { x.maxValues[0] = 1; }, true},
      {"first limit negative", [](TTFONTINFO& x) { x.maxValues[0] = -1; }, false},
      {"third limit", [](TTFONTINFO& x) { x.maxValues[2] = 5; }, false},
      {"sixth limit", [](TTFONTINFO& x) { x.maxValues[5] = -5; }, true},
      {"triples", [](TTFONTINFO& x) { x.triples = {{1, 1, 1}}, x.hasTriples = true; }, true},
  };
  for (const Case& c : cases) {
    TTFONTINFO x;
    c.set(x);
    EXPECT_EQ(x.HasTrueTypeData(), c.has) << c.what;
  }

  TTFONTINFO mine, theirs;
  theirs.hintingBlocks[1].bytes = {9, 9};
  theirs.hintingBlocks[1].present = true;
  // Merging fails without a source, with a different unitsPerEm, or when both records hold
  // different bytes for the same block. It succeeds when this record has none yet, or when the
  // bytes are equal.
  EXPECT_FALSE(mine.MergeTrueTypeData(nullptr));
  theirs.unitsPerEm = 1000;
  EXPECT_FALSE(mine.MergeTrueTypeData(&theirs));
  theirs.unitsPerEm = mine.unitsPerEm;
  EXPECT_TRUE(mine.MergeTrueTypeData(&theirs));
  EXPECT_EQ(mine.hintingBlocks[1].bytes, theirs.hintingBlocks[1].bytes);
  EXPECT_TRUE(mine.MergeTrueTypeData(&theirs));  // its own now, and the same
  theirs.hintingBlocks[1].bytes = {9, 8};
  EXPECT_FALSE(mine.MergeTrueTypeData(&theirs));
}

TEST(TrueTypeInfo, ZonesAndDeltasFromBlues) {
  FONT font(0);
  const int32_t blues[] = {-15, 0, 500, 512, 700, 712};
  std::memcpy(font.masterInfo[0].blueValues, blues, sizeof blues);
  font.masterInfo[0].otherBlues[0] = -250;
  font.masterInfo[0].otherBlues[1] = -240;
  // Blue values are used in pairs, so an odd count leaves its last value out: of -15, 0, 500 only
  // -15 and 0 make a zone.
  font.info.blueValuesCount = 3;  // only the first pair counts
  font.MakeZonesFromBlues();
  ASSERT_EQ(font.ttInfo.bottomZones.Count(), 1);
  EXPECT_EQ(font.ttInfo.topZones.Count(), 0);
  const NAMEDSPAN& b0 = font.ttInfo.bottomZones.Data()[0];
  // A bottom zone is placed at its upper edge and reaches down: position 0, width 0 - (-15) = 15.
  // A top zone is placed at its lower edge, so 700 and 712 below give position 700 and width 12.
  EXPECT_EQ(b0.position, 0);
  EXPECT_EQ(b0.width, 15);
  EXPECT_STREQ(b0.name, "b: 0");

  font.info.blueValuesCount = 6;
  font.info.otherBluesCount = 2;
  // The second call has to replace the zones of the first: appending would leave three bottom
  // zones instead of two. The pair from otherBlues joins the bottom zones after the first blue
  // pair, and names are numbered from 0 within each list.
  font.MakeZonesFromBlues();
  ASSERT_EQ(font.ttInfo.topZones.Count(), 2);
  ASSERT_EQ(font.ttInfo.bottomZones.Count(), 2);
  EXPECT_STREQ(font.ttInfo.topZones.Data()[1].name, "t: 1");
  EXPECT_EQ(font.ttInfo.topZones.Data()[1].position, 700);
  EXPECT_EQ(font.ttInfo.topZones.Data()[1].width, 12);
  EXPECT_STREQ(font.ttInfo.bottomZones.Data()[1].name, "b: 1");
  EXPECT_EQ(font.ttInfo.bottomZones.Data()[1].position, -240);

  // Worked out apart in integer arithmetic: only the zone at 500 changes height, at 42, 44
  // and 46 ppem.
  font.info.blueValuesCount = 4;
  font.info.otherBluesCount = 0;
  font.MakeZoneDeltas();
  std::vector<std::vector<int>> deltas;
  for (int32_t i = 0; i < font.ttInfo.zoneDeltas.Count(); ++i) {
    const PPEMENTRY& e = font.ttInfo.zoneDeltas.Data()[i];
    deltas.push_back({e.first, e.second, e.third});
  }
  // Each entry holds the zone number, the ppem and the amount; the zone at 500 is number 1.
  EXPECT_EQ(deltas, (std::vector<std::vector<int>>{{1, 42, 8}, {1, 44, 8}, {1, 46, 8}}));

  TTFONTINFO& t = font.ttInfo;
  // An amount of 0 means no entry. It adds nothing for an unknown pair and removes an existing
  // one, while another amount overwrites the entry in place, so the count stays 3 until the
  // removal.
  t.SetZoneDelta(2, 12, 0);
  EXPECT_EQ(t.zoneDeltas.Count(), 3);
  t.SetZoneDelta(1, 44, -8);
  EXPECT_EQ(t.zoneDeltas.Data()[t.FindZoneDelta(1, 44)].third, -8);
  t.SetZoneDelta(1, 44, 0);
  EXPECT_EQ(t.FindZoneDelta(1, 44), -1);
  EXPECT_EQ(t.zoneDeltas.Count(), 2);
}

TEST(TrueTypeInfo, FontInformationHelpers) {
  FONTINFO info;
  info.SetUnitsPerEm(2048);
  EXPECT_EQ(info.unitsPerEm, 2048);
  // The underline values are about a tenth and a twentieth of the em, rounded: -204.8 gives -205
  // and 102.4 gives 102.
  EXPECT_EQ(info.underlinePosition, -205);
  EXPECT_EQ(info.underlineThickness, 102);

  struct Case {
    int32_t weight;
    double angle;
    uint16_t flags;
  };
  // A weight above 500 sets 0x20 and a nonzero angle of either sign sets 1, so 700 with -12 gives
  // 0x21 = 33. The 0x40 flag appears only when neither applies, as with the weight -1.
  for (const Case& c : {Case{700, -12, 33}, Case{-1, 0, 0x40}, Case{500, 0, 0x40}, Case{501, 0, 0x20},
                        Case{400, 9.5, 1}}) {
    info.weightClass = c.weight;
    info.italicAngle = c.angle;
    info.UpdateStyleFlags();
    EXPECT_EQ(info.styleFlags, c.flags) << c.weight << " " << c.angle;
  }

  FONT font(0);
  font.SetFlag2030(3);
  // The flag reads back as 0 or 1: the 3 is reduced to 1.
  EXPECT_EQ(font.GetFlag2030(), 1);
  EXPECT_EQ(font.PrivateBlock(0), &font.masterInfo[0]);
  EXPECT_EQ(font.PrivateBlock(-1), nullptr);
  font.info.weights.Init(2);
  font.CopyInstanceWeights();
  EXPECT_EQ(font.weights.count, 2);

  // Tagged blocks copy their bytes.
  DATABLOCK table(0x68656164, "head", 4);
  table.spare = 3;
  DATABLOCK copy(table);
  EXPECT_FALSE(copy.Differs(table));
  // The copy owns separate storage with equal contents, so clearing it cannot disturb the source
  // block.
  EXPECT_NE(copy.data, table.data);
  EXPECT_EQ(DATABLOCK(1, "x", 0).data, nullptr);
  copy.Clear();
  EXPECT_EQ(copy.tag, 0u);
  EXPECT_EQ(copy.data, nullptr);
  EXPECT_EQ(copy.size, 0);

  // A class with flag B and kind 2 packs under its name with the flags word 0x803.
  char* cls = DupString("_A: A B");
  font.classes.Append(&cls, 1);
  CLASSMETRICS entry;
  entry.flagB = 1;
  entry.mode = 2;
  font.PackMetricsAssistance({entry});
  // Read as Type 1 numbers, a byte v from 32 to 246 stands for v - 139: 0x8D is 2, the length of
  // "_A", and 0x8B is 0. 0xFF introduces four bytes, high byte first, which hold the flags word.
  EXPECT_EQ(std::vector<uint8_t>(font.metricsAssist, font.metricsAssist + font.metricsAssistSize),
            (std::vector<uint8_t>{0x8C, 0x8D, '_', 'A', 0x8B, 0xFF, 0, 0, 0x08, 0x03, 0x8B}));

  // Instances keep their names (31 characters) and coordinates in ten-thousandths.
  MMINSTANCE a = {{250.0, 0.5, -1.25, 0}, "Bold Condensed"};
  MMINSTANCE b = {{0.00004, 0, 0, 0}, {}};
  std::memset(b.name, 'n', sizeof b.name);  // no terminator
  font.instances.Append(&a, 1);
  font.instances.Append(&b, 1);
  std::vector<uint8_t> bytes = Coded([&](CODEDBUFFER& c) { font.SaveInstances(c); });
  FONT back(0);
  Reading r(bytes);
  ASSERT_TRUE(back.LoadInstances(r.buffer));
  ASSERT_EQ(back.instances.Count(), 2);
  EXPECT_STREQ(back.instances.Data()[0].name, "Bold Condensed");
  // -1.25 is exactly -12500 ten-thousandths and comes back unchanged, but 0.00004 is only 0.4 of
  // one and becomes 0.
  EXPECT_EQ(back.instances.Data()[0].coordinates[2], -1.25);
  EXPECT_EQ(back.instances.Data()[1].coordinates[0], 0.0);
  EXPECT_EQ(std::string(back.instances.Data()[1].name), std::string(31, 'n'));
}

TEST(TrueTypeInfo, EmbeddingTypeIsNormalisedOnLoad) {
  struct Case {
    int32_t stored, loaded;
  };
  // Of the bits 2, 4 and 8 only the highest set one survives: 6 becomes 4 and 0xC becomes 8. Bit 1
  // is dropped. Higher up, 0xF00 is kept and 0x1000 is removed.
  for (const Case& c : {Case{0x306, 0x304}, Case{0x30C, 0x308}, Case{0x2, 0x2}, Case{0x1, 0}, Case{0x1F00, 0xF00}}) {
    TTFONTINFO t;
    Reading r(Coded([&](CODEDBUFFER& b) {
      // Header values are a tag byte followed by a number. Tag 64 brings the embedding type, and
      // 50 closes the list without a number.
      b.PutByte(64);
      b.PutNumber(c.stored);
      b.PutByte(50);
    }));
    ASSERT_TRUE(t.LoadHeaderValues(r.buffer));
    EXPECT_EQ(t.embeddingType, c.loaded) << c.stored;
  }
  // A tag of a later writer ends the values with what was read so far.
  TTFONTINFO t;
  Reading r(Coded([](CODEDBUFFER& b) {
    b.PutByte(58);
    b.PutNumber(2048);
    b.PutByte(99);
    b.PutNumber(1);
    b.PutByte(60);
    b.PutNumber(20);
  }));
  EXPECT_TRUE(t.LoadHeaderValues(r.buffer));
  EXPECT_EQ(t.unitsPerEm, 2048);
  // 9 is what a fresh record holds: the 20 behind tag 99 is never taken, although the load as a
  // whole succeeds.
  EXPECT_EQ(t.lowestPpem, 9);
}

// A record with something in every coded part.
void Populate(TTFONTINFO& t) {
  t.SetDefaults(1000);
  for (int32_t i = 0; i < 6; ++i) t.maxValues[i] = i * 1000 - 2;
  t.headerWord = 0x2000B;
  t.macStyle = 3;
  t.lowestPpem = 7;
  // Sets the top bit of the low word and a nonzero high word, so a sign or width mistake in either
  // half would break the round trip.
  t.creationTime[0] = 0xF0000001;
  t.creationTime[1] = 1;
  t.directionHint = -2;
  t.weightClass = 700;
  t.widthClass = 3;
  t.embeddingType = 0x104;
  t.familyClass = 0x801;
  // The last value, 9 x 30 = 270, wraps to 14 in a byte.
  for (int i = 0; i < 10; ++i) t.panose[i] = static_cast<uint8_t>(i * 30);
  t.fsSelection = 0x60;
  t.winAscent = 900;
  t.winDescent = 300;
  t.negatedAverageWidth = -512;
  t.codePageRanges[0] = static_cast<int32_t>(0x80000001u);
  t.codePageRanges[1] = 7;
  t.ppemListB.bytes = {12, 255};
  // The second triple holds the 16-bit limits: 65535 for the unsigned first member, -32768 and
  // 32767 for the signed others.
  t.triples = {{1, -2, 3}, {65535, -32768, 32767}};
  t.hasTriples = true;
  FONTSTEM h1(80, 1000);
  std::strcpy(h1.name, "Y: 80");
  h1.value = -3;
  FONTSTEM h2(100, 1000);
  FONTSTEM v1(120, 1000);
  // Uses the full 63 characters that loading keeps. memset writes no terminator, so the byte after
  // them must already be zero.
  std::memset(v1.name, 'v', 63);
  v1.value = 12;
  t.hStems.Append(&h1, 1);
  t.hStems.Append(&h2, 1);
  t.vStems.Append(&v1, 1);
  NAMEDSPAN top, bottom;
  top.Set(500, 512);
  std::strcpy(top.name, "t: 0");
  bottom.Set(0, -15);
  std::memset(bottom.name, 'b', 63);
  t.topZones.Append(&top, 1);
  t.bottomZones.Append(&bottom, 1);
  t.SetZoneDelta(0, 12, 8);
  t.SetZoneDelta(1, 40, -8);
  // The escapes follow the platform given first: four digits for platform 3, two for platform 1.
  t.SetNameRecord(3, 1, 1033, 1, "Caf\\00E9");
  t.SetNameRecord(1, 0, 0, 4, "Mac \\A9");
  // platformNames stores pointers, so the entry is allocated on the heap to outlive this function.
  auto* e = new PLATFORMNAME;
  e->nameId = 7;
  e->kind = 2;
  e->key = 1;
  std::strcpy(e->text, "Trademark");
  t.platformNames.Append(&e, 1);
}

TEST(TrueTypeInfo, CodedFormsRoundTrip) {
  TTFONTINFO t;
  Populate(t);
  // The parts are written one after another into a single buffer, so the loads below must run in
  // exactly this order.
  std::vector<uint8_t> bytes = Coded([&](CODEDBUFFER& b) {
    EXPECT_TRUE(t.SaveHeaderValues(b));
    EXPECT_TRUE(t.SaveTriples(b));
    EXPECT_TRUE(t.SaveStemNames(b));
    EXPECT_TRUE(t.SaveStemValues(b));
    EXPECT_TRUE(t.SaveZones(b));
    EXPECT_TRUE(t.SaveZoneDeltas(b));
    EXPECT_TRUE(t.SaveNameRecords(b));
    EXPECT_TRUE(t.SaveNameEntries(b));
  });
  TTFONTINFO back;
  back.SetDefaults(1000);  // the raw records carry the rest
  Reading r(bytes);
  ASSERT_TRUE(back.LoadHeaderValues(r.buffer));
  ASSERT_TRUE(back.LoadTriples(r.buffer));
  ASSERT_TRUE(back.LoadStemNames(r.buffer));
  // The values have no count: they fill the stems the names made.
  back.LoadStemValues(r.buffer);
  ASSERT_TRUE(back.LoadZones(r.buffer));
  ASSERT_TRUE(back.LoadZoneDeltas(r.buffer));
  ASSERT_TRUE(back.LoadNameRecords(r.buffer));
  ASSERT_TRUE(back.LoadNameEntries(r.buffer));
  // Nothing may be left over: together the loaders must consume just what the savers wrote.
  EXPECT_EQ(r.buffer.Remaining(), 0);
  // The names carry only the 6-pixel threshold; the others come from the thresholds record.
  for (GROWARRAY<FONTSTEM>* list : {&back.hStems, &back.vStems})
    for (int32_t i = 0; i < list->Count(); ++i) {
      const GROWARRAY<FONTSTEM>& from = list == &back.hStems ? t.hStems : t.vStems;
      std::memcpy(list->Data()[i].thresholds, from.Data()[i].thresholds, 8);
    }
  EXPECT_EQ(back.vStems.Data()[0].value, 12);
  EXPECT_TRUE(back.Equals(t));

  // The stem thresholds go through the font, which knows the widths from its stem snaps.
  FONT font(0);
  font.ttInfo.hStems.Assign(t.hStems);
  font.ttInfo.vStems.Assign(t.vStems);
  std::vector<uint8_t> thresholds = Coded([&](CODEDBUFFER& b) { font.ttInfo.SaveStemThresholds(b); });
  FONT loaded(0);
  loaded.info.stemSnapHCount = 1;  // the second horizontal stem has no snap: width 0
  loaded.masterInfo[0].stemSnapH[0] = 80;
  // This snap lies beyond the count of 1. A width of 999 on the second stem would mean that the
  // count was ignored.
  loaded.masterInfo[0].stemSnapH[1] = 999;
  loaded.info.stemSnapVCount = 1;
  loaded.masterInfo[0].stemSnapV[0] = 120;
  Reading rt(thresholds);
  ASSERT_TRUE(loaded.LoadStemThresholds(rt.buffer));
  ASSERT_EQ(loaded.ttInfo.hStems.Count(), 2);
  const FONTSTEM& s0 = loaded.ttInfo.hStems.Data()[0];
  // The thresholds record carries no names, so loading makes them from the list and the width: "X:
  // " for horizontal stems and "Y: " for vertical ones.
  EXPECT_STREQ(s0.name, "X: 80");
  EXPECT_EQ(s0.width, 80);
  // Each threshold is the ppem at which a stem of 80 units in 1000 reaches 1.5, 2.5, 3.5, 4.5 and
  // 5.5 pixels, rounded up: 1.5 x 1000 / 80 = 18.75 gives 19, and 5.5 x 1000 / 80 = 68.75 gives
  // 69.
  EXPECT_EQ(std::vector<int>(s0.thresholds, s0.thresholds + 5), (std::vector<int>{19, 32, 44, 57, 69}));
  EXPECT_STREQ(loaded.ttInfo.hStems.Data()[1].name, "X: 0");
  EXPECT_EQ(loaded.ttInfo.hStems.Data()[1].width, 0);
  // The stored thresholds are kept even though the width of this stem is unknown.
  EXPECT_EQ(loaded.ttInfo.hStems.Data()[1].thresholds[0], t.hStems.Data()[1].thresholds[0]);
  EXPECT_STREQ(loaded.ttInfo.vStems.Data()[0].name, "Y: 120");

  std::vector<uint8_t> two = Coded([&](CODEDBUFFER& b) { t.SaveStemThresholds2(b); });
  TTFONTINFO short2;
  Reading r2(two);
  ASSERT_TRUE(short2.LoadStemThresholds2(r2.buffer));
  ASSERT_EQ(short2.hStems.Count(), 2);
  EXPECT_EQ(short2.hStems.Data()[1].thresholds[1], t.hStems.Data()[1].thresholds[1]);
  // This shorter form does not carry the third threshold, which therefore stays 0.
  EXPECT_EQ(short2.hStems.Data()[1].thresholds[2], 0);
}

TEST(TrueTypeInfo, HostileCountsAndNamesAreRefusedOrSkipped) {
  using LOAD = std::function<bool(TTFONTINFO&, CODEDBUFFER&)>;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    LOAD load;
  };
  // Writes a count followed by only two small numbers, so a large count promises far more data
  // than the buffer holds.
  auto big = [](int32_t n) { return Coded([n](CODEDBUFFER& b) { b.PutNumber(n), b.PutNumber(1), b.PutNumber(2); }); };
  const Case cases[] = {
      {"triples", big(100000), [](TTFONTINFO& t, CODEDBUFFER& b) { return t.LoadTriples(b); }},
      {"negative triples", big(-1), [](TTFONTINFO& t, CODEDBUFFER& b) { return t.LoadTriples(b); }},
      {"zones", big(0x7FFFFFFF), [](TTFONTINFO& t, CODEDBUFFER& b) { return t.LoadZones(b); }},
      {"zone deltas", big(5000), [](TTFONTINFO& t, CODEDBUFFER& b) { return t.LoadZoneDeltas(b); }},
      {"name records", big(5000), [](TTFONTINFO& t, CODEDBUFFER& b) { return t.LoadNameRecords(b); }},
      {"name entries", big(5000), [](TTFONTINFO& t, CODEDBUFFER& b) { return t.LoadNameEntries(b); }},
      {"stem names", big(5000), [](TTFONTINFO& t, CODEDBUFFER& b) { return t.LoadStemNames(b); }},
      {"short thresholds", big(5000), [](TTFONTINFO& t, CODEDBUFFER& b) { return t.LoadStemThresholds2(b); }},
      {"text units", Coded([](CODEDBUFFER& b) {
         // One record whose last number claims 90000 text units, with none behind it.
         for (int v : {1, 1, 3, 1, 1033, 90000}) b.PutNumber(v);
       }),
       [](TTFONTINFO& t, CODEDBUFFER& b) { return t.LoadNameRecords(b); }},
      {"ppem list", Coded([](CODEDBUFFER& b) { b.PutByte(83), b.PutNumber(300); }),
       [](TTFONTINFO& t, CODEDBUFFER& b) { return t.LoadHeaderValues(b); }},
  };
  for (const Case& c : cases) {
    TTFONTINFO t;
    Reading r(c.bytes);
    EXPECT_FALSE(c.load(t, r.buffer)) << c.what;
  }

  // A stem name over 63 bytes keeps 63 of them, and the stem after it still reads right.
  std::vector<uint8_t> names = Coded([](CODEDBUFFER& b) {
    // The layout is the count of horizontal stems, then for each stem its width, a length byte,
    // the name and the 6-pixel threshold, and last the count of vertical stems, here 0. The loader
    // must skip the seven name bytes it does not keep, or it would read them as the threshold and
    // the next width.
    b.PutNumber(2);
    b.PutNumber(80);
    b.PutByte(70);
    for (int i = 0; i < 70; ++i) b.PutByte('a' + i % 26);
    b.PutNumber(69);
    b.PutNumber(90);
    b.PutByte(2);
    b.PutRaw("ok", 2);
    b.PutNumber(61);
    b.PutNumber(0);
  });
  TTFONTINFO t;
  Reading r(names);
  ASSERT_TRUE(t.LoadStemNames(r.buffer));
  ASSERT_EQ(t.hStems.Count(), 2);
  EXPECT_EQ(std::strlen(t.hStems.Data()[0].name), 63u);
  EXPECT_EQ(t.hStems.Data()[0].thresholds[4], 69);
  EXPECT_EQ(t.hStems.Data()[1].width, 90);
  EXPECT_STREQ(t.hStems.Data()[1].name, "ok");
  EXPECT_EQ(t.hStems.Data()[1].thresholds[4], 61);
}

}  // namespace
