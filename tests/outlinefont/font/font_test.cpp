/*
 * Exercises a font object on its own: its lifetime and notifications, the lookups between codes,
 * slots and glyphs, glyph order, comparison of font-level data, per-master metrics and zones, and
 * encodings with their saved stamp. Two callbacks write to file-level globals, a list of events
 * and a call counter, which tests clear before they measure. Glyphs are mostly appended straight
 * to the font's list, so the naming and slot rules of the normal adding path do not interfere.
 * Tests that depend on name tables, code pages or encoding files use the data folder fixture, and
 * there the order of loading tables and constructing fonts decides the result.
 */
#include "outlinefont/font/font.h"

#include "engine/core/coded_buffer.h"
#include "engine/core/cstrings.h"
#include "engine/glyph/glyph.h"
#include "engine/glyph/glyph_guides.h"
#include "engine/outline/master_view.h"
#include "outlinefont/tables/encoding.h"
#include "outlinefont/records/font_prefs.h"
#include "outlinefont/records/mm_design.h"
#include "outlinefont_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using outlinefonttest::DataFolderTest;

namespace {

// One recorded notification. What the argument refers to is copied while the callback runs,
// because a glyph or a pair may be gone by the time the test looks.
struct EVENT {
  int32_t event;
  intptr_t argument;
  std::string glyphName;  // of the glyph at the index, for event 1
  int32_t pair[2];
};
std::vector<EVENT> gEvents;

// Notification callback that logs to gEvents. It returns ten times the event number, so a test can
// see that the font hands the callback's result back to its caller.
int32_t Record(int32_t event, FONT* font, intptr_t argument) {
  EVENT e{event, argument, "", {0, 0}};
  if (event == 1) {
    // Event 1 carries a glyph index. Looking the glyph up here proves that it still exists when
    // the event is sent.
    const GLYPH* g = font->GetGlyph(static_cast<int32_t>(argument));
    e.glyphName = g ? (g->Name() ? g->Name() : "") : "(null)";
  }
  // For event 2 the argument is the address of two integers, not a number.
  if (event == 2) std::memcpy(e.pair, reinterpret_cast<int32_t*>(argument), sizeof e.pair);
  gEvents.push_back(e);
  return event * 10;
}

std::vector<uint8_t> Coded(const ENCODINGSTAMP& stamp) {
  CODEDBUFFER b;
  b.SetGrowable(1);
  stamp.Save(b);
  // Copies the bytes out before the local buffer is destroyed.
  return std::vector<uint8_t>(b.Start(), b.Start() + b.Size());
}

// Takes the bytes by value, so the buffer has writable storage of its own that lasts through the
// load, and resets the buffer while those bytes still exist.
bool LoadFrom(ENCODINGSTAMP& stamp, std::vector<uint8_t> bytes) {
  CODEDBUFFER b;
  b.Attach(bytes.data(), static_cast<int32_t>(bytes.size()));
  stamp.Load(b);
  b.Reset();
  return true;
}

std::vector<uint8_t> Golden(const char* name) {
  return lumitest::ReadFileBytes(lumitest::SourceDir() / "tests/outlinefont/golden" / name);
}

int gModifiedCalls = 0;
void CountModified(FONT*) { ++gModifiedCalls; }

// Appends directly to the glyph list, without unique names, slots or notifications. A null name
// appends an empty entry, and code 0 means no Unicode value.
GLYPH* AddGlyph(FONT& font, const char* name, int32_t code = 0) {
  GLYPH* g = name ? new GLYPH(1) : nullptr;
  if (g) {
    g->SetName(name, false);
    if (code) g->AddUnicode(static_cast<uint32_t>(code));
  }
  font.glyphs->Append(&g, 1);
  return g;
}

// A missing encoding and an unnamed slot both read as "(null)", so callers can compare strings
// without testing for null.
std::string Slot(const FONT& font, int32_t slot) {
  const char* n = font.encoding ? font.encoding->NameAt(slot) : nullptr;
  return n ? n : "(null)";
}

}  // namespace

TEST(Font, ConstructionAndDestruction) {
  // Counted relative to the fonts already alive, so the test does not depend on there being none.
  const int32_t before = LiveFontCount();
  {
    FONT plain(0);
    EXPECT_EQ(LiveFontCount(), before + 1);
    EXPECT_EQ(plain.encoding, nullptr);
    EXPECT_EQ(plain.encodingMode, 1);
    EXPECT_EQ(plain.codeCount, 256);
    // The last used slot is -1 while no slot is laid out, and unset entries of the code map read
    // -1, meaning no glyph.
    EXPECT_EQ(plain.codeMapLast, -1);
    EXPECT_EQ(plain.editorValue, 300);
    EXPECT_STREQ(plain.defaultNameFormat, "_%u");
    EXPECT_EQ(plain.design->MasterCount(), 1);
    EXPECT_EQ(plain.codeMap->Fill(), -1);
    // The box starts at the largest 16-bit value, so the first real minimum replaces it. Master 3
    // is set up as well, although the font has one master.
    EXPECT_EQ(plain.masterInfo[3].bbox.xMin, 32767);
    EXPECT_EQ(plain.masterInfo[0].ascender, 750);
    EXPECT_EQ(plain.ttInfo.unitsPerEm, 1000);
    EXPECT_EQ(plain.weights.count, 1);
  }
  EXPECT_EQ(LiveFontCount(), before);

  // Every index is announced before its glyph goes, empty slots too.
  gEvents.clear();
  {
    auto font = std::make_unique<FONT>(0);
    AddGlyph(*font, "a");
    AddGlyph(*font, nullptr);
    AddGlyph(*font, "c");
    // Set after the glyphs are added, so the list holds nothing but what the destructor announces.
    font->notifyCallback = Record;
  }
  ASSERT_EQ(gEvents.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(gEvents[static_cast<size_t>(i)].event, 1);
    EXPECT_EQ(gEvents[static_cast<size_t>(i)].argument, i);
  }
  EXPECT_EQ(gEvents[0].glyphName, "a");
  EXPECT_EQ(gEvents[1].glyphName, "(null)");
  EXPECT_EQ(gEvents[2].glyphName, "c");
}

TEST(Font, NotificationsAndModifiedFlag) {
  FONT font(0);
  // Without a callback a notification is simply answered with 0.
  EXPECT_EQ(font.NotifyEvent1(4), 0);  // no callback
  font.notifyCallback = Record;
  gEvents.clear();
  EXPECT_EQ(font.NotifyEvent2(1, 2), 20);
  EXPECT_EQ(font.NotifyEvent2(7, -1), 20);
  int32_t map[2] = {1, 0};
  EXPECT_EQ(font.NotifyEvent3(map), 30);
  EXPECT_EQ(font.NotifyEvent1(4), 10);
  ASSERT_EQ(gEvents.size(), 4u);
  EXPECT_EQ(std::vector<int32_t>(gEvents[0].pair, gEvents[0].pair + 2), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(std::vector<int32_t>(gEvents[1].pair, gEvents[1].pair + 2), (std::vector<int32_t>{7, -1}));
  // Event 3 passes the caller's own array through, where event 2 packs its two values into a pair.
  EXPECT_EQ(gEvents[2].argument, reinterpret_cast<intptr_t>(map));
  EXPECT_EQ(gEvents[3].argument, 4);
  font.notifyCallback = nullptr;

  gModifiedCalls = 0;
  font.modifiedCallback = CountModified;
  font.SetModified(1);
  font.SetModified(1);
  // Only a change of the flag is reported, so the second identical call is silent. Clearing the
  // flag is a change too and makes the count 2.
  EXPECT_EQ(gModifiedCalls, 1);
  font.SetModified(0);
  EXPECT_EQ(gModifiedCalls, 2);
}

TEST(Font, CodesSlotsAndUnicodeLookups) {
  FONT font(0);
  // The font starts with 256 slots, so 256 is the first one outside. 0xFFFF is the answer for no
  // code.
  EXPECT_EQ(font.CodeForSlot(256), 0xFFFF);
  EXPECT_EQ(font.CodeForSlot(65), 65);
  EXPECT_EQ(font.CodeForSlot(-1), 0xFFFF);
  // In a range layout the slot is the code minus the first code: 32 gives 0, and 255 - 32 = 223.
  font.firstCode = 32;
  font.lastCode = 255;
  EXPECT_EQ(font.SlotForCode(31), -1);
  EXPECT_EQ(font.SlotForCode(32), 0);
  EXPECT_EQ(font.SlotForCode(255), 223);
  EXPECT_EQ(font.SlotForCode(0xFFFFFFFF), -1);
  // 0x41 appears twice on purpose: the lookup returns the lowest slot holding the code.
  const uint32_t table[3] = {0x41, 0x20AC, 0x41};
  font.codeTable = table;
  font.codeCount = 3;
  // Kind 3 makes both lookups use the table instead of the range.
  font.codeKind = 3;
  EXPECT_TRUE(font.IsUnicodeCoded());
  EXPECT_EQ(font.SlotForCode(0x41), 0);
  EXPECT_EQ(font.SlotForCode(0x42), -1);
  EXPECT_EQ(font.CodeForSlot(1), 0x20AC);

  EXPECT_EQ(font.GlyphForUnicode(0x41), -1);  // no map
  // One entry for each 16-bit value, with 0xFFFF for no glyph. The block must have the full
  // 0x10000 entries because the value itself is the index.
  font.unicodeMap = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * 0x10000));
  std::fill_n(font.unicodeMap, 0x10000, uint16_t{0xFFFF});
  font.unicodeMap[0x41] = 3;
  // Values beyond 16 bits do not fit the map and live in this list as glyph index, then code.
  UNICODEPAIR pairs[] = {{7, 0x1F600}, {8, 0x20000}};
  font.unicodePairs.Append(pairs, 2);
  // A code with 0xFFFF in its upper half names a glyph index directly, so this gives 5 without any
  // map entry. The all-ones value is excluded and still means no glyph.
  EXPECT_EQ(font.GlyphForUnicode(0xFFFF0000u + 5), 5);
  EXPECT_EQ(font.GlyphForUnicode(0xFFFF), -1);
  EXPECT_EQ(font.GlyphForUnicode(0xFFFFFFFFu), -1);
  EXPECT_EQ(font.GlyphForUnicode(0x41), 3);
  EXPECT_EQ(font.GlyphForUnicode(0x42), -1);
  EXPECT_EQ(font.GlyphForUnicode(0x20000), 8);
  EXPECT_EQ(font.GlyphForUnicode(0x1F601), -1);
}

TEST(Font, GlyphOrderAndGlyphAccess) {
  FONT font(0);
  // With no glyphs there is nothing to order, so no array is made.
  EXPECT_EQ(font.ResetGlyphOrder(), nullptr);
  for (const char* n : {"a", "b", "c", "d"}) AddGlyph(font, n);
  ASSERT_TRUE(font.ResetGlyphOrder());
  // The order 0, 1, 2, 3 becomes 0, -1, 1, 2: the removed entry is marked and the later ones close
  // up.
  font.RemoveFromGlyphOrder(1);
  EXPECT_EQ(font.GlyphOrderAt(0), 0);
  EXPECT_EQ(font.GlyphOrderAt(1), -1);
  EXPECT_EQ(font.GlyphOrderAt(3), 2);
  EXPECT_EQ(font.GlyphOrderAt(4), -1);
  // Renumbering gives every entry a place again, the removed one included, and returns how many
  // there are.
  EXPECT_EQ(font.RenumberGlyphOrder(), 4);
  EXPECT_EQ(font.GlyphOrderAt(1), 1);
  font.FreeGlyphOrder();
  EXPECT_EQ(font.GlyphOrderAt(0), -1);
  EXPECT_EQ(font.RenumberGlyphOrder(), 0);

  EXPECT_EQ(font.GetGlyph(-1), nullptr);
  EXPECT_EQ(font.GetGlyph(4), nullptr);
  // Deleting leaves an empty entry, so the indexes of later glyphs do not shift. Repeating it, or
  // passing an index outside the list, does nothing.
  font.DeleteGlyphAt(2);
  EXPECT_EQ(font.GetGlyph(2), nullptr);
  font.DeleteGlyphAt(2);
  font.DeleteGlyphAt(-1);
  int32_t first, last;
  // -1 asks for all masters, here just 0 to 0. A specific master comes back as both ends, without
  // being checked against the master count.
  font.MasterRange(-1, first, last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 0);
  font.MasterRange(3, first, last);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(last, 3);
}

TEST(Font, SameFontDataComparesTheFontLevelData) {
  FONT a(0), b(0);
  b.ttInfo.creationTime[0] = a.ttInfo.creationTime[0];  // made in another second, perhaps
  // Glyphs are not part of the comparison, so an extra one must not matter.
  AddGlyph(b, "only in b");
  EXPECT_TRUE(a.SameFontData(b));

  // Each entry alters one part of the font-level data. A new field that the comparison should
  // cover needs an entry here.
  std::vector<std::function<void(FONT&)>> changes = {
      [](FONT& f) { AssignString(&f.info.fullName, "Full"); },
      [](FONT& f) { f.ttInfo.weightClass = 700; },
      [](FONT& f) { AssignString(&f.referenceGlyphName, "space"); },
      [](FONT& f) { f.design->AddAxis("Weight"); },
      [](FONT& f) {
        f.block = static_cast<uint8_t*>(std::malloc(2));
        f.block[0] = f.block[1] = 1;
        f.blockSize = 2;
      },
      [](FONT& f) { AssignString(&f.text2, "t"); },
      [](FONT& f) {
        DATABLOCK* d = new DATABLOCK(0x47535542, "ab", 2);
        f.dataBlocks.Append(&d, 1);
      },
      [](FONT& f) { f.paramRecord = std::make_unique<FONTPREFS>(); },
      [](FONT& f) { f.paramWord = 1; },
      [](FONT& f) { f.guides = std::make_unique<GLYPHGUIDES>(1); },
      [](FONT& f) {
        // Zeroed, so that two records made separately hold the same contents.
        EXTRARECORD r = {};
        f.extraRecords.Append(&r, 1);
      },
      [](FONT& f) { f.sfntInfo.present = 1; },
  };
  for (size_t i = 0; i < changes.size(); ++i) {
    FONT c(0);
    c.ttInfo.creationTime[0] = a.ttInfo.creationTime[0];
    changes[i](c);
    // Checked from both sides, since a comparison led by one font's data could miss what only the
    // other has.
    EXPECT_FALSE(a.SameFontData(c)) << "change " << i;
    EXPECT_FALSE(c.SameFontData(a)) << "change " << i;
    FONT d(0);
    d.ttInfo.creationTime[0] = a.ttInfo.creationTime[0];
    changes[i](d);
    // The same change on a separate font must compare equal, which shows that contents and not
    // pointers are compared.
    EXPECT_TRUE(c.SameFontData(d)) << "change " << i;
  }
  FONT e(0), f(0);
  f.ttInfo.creationTime[0] = e.ttInfo.creationTime[0];
  e.paramRecord = std::make_unique<FONTPREFS>();
  f.paramRecord = std::make_unique<FONTPREFS>();
  // Both fonts own a record here, so the difference can only be found inside it.
  f.paramRecord->value30 = 5;
  EXPECT_FALSE(e.SameFontData(f));
}

TEST(Font, NamesAndClassification) {
  FONT font(0);
  // The full name is preferred, then the font name, then null.
  EXPECT_EQ(font.DisplayName(), nullptr);
  AssignString(&font.info.fontName, "PS-Name");
  EXPECT_STREQ(font.DisplayName(), "PS-Name");
  AssignString(&font.info.fullName, "Full Name");
  EXPECT_STREQ(font.DisplayName(), "Full Name");
  EXPECT_FALSE(font.HasClassification());
  // One nonzero byte is enough, even the last of the ten.
  font.info.classification[9] = 1;
  EXPECT_TRUE(font.HasClassification());

  MASTERWEIGHTS w;
  EXPECT_EQ(font.InstanceWeightName(w), "Normal");
  AssignString(&font.info.weightName, "Semibold");
  EXPECT_EQ(font.InstanceWeightName(w), "Semibold");
  // "ALL" is treated like a missing name, so the answer falls back to Normal or, with force bold
  // set, Bold.
  AssignString(&font.info.weightName, "ALL");
  EXPECT_EQ(font.InstanceWeightName(w), "Normal");
  font.masterInfo[0].forceBold = 1;
  EXPECT_EQ(font.InstanceWeightName(w), "Bold");
}

TEST(Font, PerMasterValues) {
  FONT font(0);
  font.masterInfo[0].forceBold = 0;
  font.masterInfo[1].forceBold = 1;
  MASTERWEIGHTS w;
  w.Init(2);
  w.x[0] = w.x[1] = 0.5;
  // The flags are blended by weight: 0 * 0.5 + 1 * 0.5 = 0.5 just reaches the limit, while 0.4
  // below does not.
  EXPECT_TRUE(font.ForceBoldDecision(w));
  w.x[0] = 0.6;
  w.x[1] = 0.4;
  EXPECT_FALSE(font.ForceBoldDecision(w));

  int32_t master = 0;
  EXPECT_EQ(font.MetricValue(&master, 1), 0);
  EXPECT_EQ(font.MetricValue(&master, 2), 750);
  EXPECT_EQ(font.MetricValue(&master, 5), 700);
  // A master index on either side of the array yields 0 instead of a read outside it.
  int32_t negative = -1, past = kMasterCapacity;
  EXPECT_EQ(font.MetricValue(&negative, 2), 0);
  EXPECT_EQ(font.MetricValue(&past, 2), 0);

  MASTERINFO& m = font.masterInfo[0];
  const int32_t blues[] = {-15, 0, 500, 515};
  std::copy(std::begin(blues), std::end(blues), m.blueValues);
  m.otherBlues[0] = -250;
  m.otherBlues[1] = -240;
  font.info.blueValuesCount = 4;
  font.info.otherBluesCount = 2;
  auto zones = [&] {
    std::vector<std::pair<int, int>> out;
    for (const ZONE& z : font.ZonesForMaster(0)) out.emplace_back(z.position, z.height);
    return out;
  };
  // The first pair is held by its lower edge, -15 with height 15. Later blue pairs are held by the
  // upper edge with a negative height, so 500 and 515 become 515 and -15. The other blues count
  // upwards again, from -250 by 10.
  EXPECT_EQ(zones(), (std::vector<std::pair<int, int>>{{-15, 15}, {515, -15}, {-250, 10}}));
  // With an odd count the unpaired 500 makes no zone, yet it can still be read as a single value.
  font.info.blueValuesCount = 3;
  font.info.otherBluesCount = 0;
  EXPECT_EQ(zones(), (std::vector<std::pair<int, int>>{{-15, 15}}));
  EXPECT_EQ(font.ZoneValueAt(&master, 2), 500);
  EXPECT_EQ(font.ZoneValueAt(&master, 3), 0);
  // Counts from a file beyond what the arrays hold are cut to them.
  font.info.blueValuesCount = 1000;
  font.info.otherBluesCount = 1000;
  EXPECT_EQ(font.ZonesForMaster(0).size(), 7u + 5u);
  // Indexes run through the 14 blue values first and then the 10 other blues, so 14 is the first
  // of those and 24 lies past the end.
  EXPECT_EQ(font.ZoneValueAt(&master, 14), -250);
  EXPECT_EQ(font.ZoneValueAt(&master, 24), 0);
  // Puts the real counts back, because the picking and comparing below rely on them.
  font.info.blueValuesCount = 4;
  font.info.otherBluesCount = 2;

  MASTERVIEW view(0, &font.weights, 0x1000 | 0x200000);
  PACKEDPOINT near = {0, 703};
  EXPECT_EQ(font.PickMetricLine(view, &near), 5);
  near.y = 705;
  EXPECT_EQ(font.PickMetricLine(view, &near), -1);
  near.y = 512;
  // The middle argument is the tolerance: 512 is 3 units from the value 515 at index 3, so 3 finds
  // it and 2 does not.
  EXPECT_EQ(font.PickZoneValue(view, 3, &near), 3);
  EXPECT_EQ(font.PickZoneValue(view, 2, &near), -1);
  MASTERVIEW off(0, &font.weights, 0);
  EXPECT_EQ(font.PickMetricLine(off, &near), -1);
  // A view without those flags picks nothing, however wide the tolerance.
  EXPECT_EQ(font.PickZoneValue(off, 50, &near), -1);

  // Zones and stems between two one-master fonts.
  FONT other(0);
  EXPECT_TRUE(other.SameZonesAndStems(&font));  // no zones here: nothing to differ
  EXPECT_FALSE(font.SameZonesAndStems(&other));
  other.TakeZonesAndStems(&font);
  EXPECT_EQ(other.info.blueValuesCount, 4);
  EXPECT_EQ(other.masterInfo[0].otherBlues[1], -240);
  EXPECT_TRUE(font.SameZonesAndStems(&other));
  // The same numbers on another em size are different heights, so the fonts no longer match.
  other.info.unitsPerEm = 2048;
  EXPECT_FALSE(font.SameZonesAndStems(&other));
  EXPECT_FALSE(font.SameZonesAndStems(nullptr));
}

TEST_F(DataFolderTest, EncodingFromTheDefaultCodePage) {
  {
    FONT none(1);  // no glyph-name table: placeholders only
    EXPECT_EQ(Slot(none, 65), "_0065");
  }
  GLYPHNAMETABLE* table = CreateGlyphNameTable();  // nothing in the data folders: empty
  {
    FONT font(1);
    EXPECT_EQ(font.encodingMode, 1);
    ASSERT_TRUE(font.encoding);
    EXPECT_EQ(font.encoding->Count(), 256);
    // With an empty table the name is built from the Unicode value of the slot.
    EXPECT_EQ(Slot(font, 65), "uni0041");
  }
  ASSERT_TRUE(table->Read(outlinefonttest::ShippedData() + "mapping/glyphnames.txt"));
  // The names are taken when a font is constructed, so a new font is needed after the table is
  // read.
  FONT font(1);
  EXPECT_EQ(Slot(font, 65), "A");
  EXPECT_EQ(Slot(font, 0x80), "Euro");
  EXPECT_EQ(Slot(font, 0x8E), "uni008E");  // the built-in table keeps 0x8E as itself

  // Mode 0 keeps the names as the custom encoding; later switches restore them.
  font.encoding->SetName(65, "Custom");
  // Mode 1 is already active, so nothing happens and the edited name survives for the switch to
  // mode 0.
  EXPECT_FALSE(font.SetEncodingMode(1));
  EXPECT_TRUE(font.SetEncodingMode(0));
  ASSERT_TRUE(font.savedEncoding);
  EXPECT_EQ(Slot(font, 65), "Custom");
  EXPECT_TRUE(font.SetEncodingMode(1));
  EXPECT_EQ(Slot(font, 65), "A");
  EXPECT_TRUE(font.SetEncodingMode(0));
  EXPECT_EQ(Slot(font, 65), "Custom");

  FONT named(0);
  // Encoding names are matched without regard to case.
  named.SetEncodingByName("isolatin1encoding");
  EXPECT_EQ(named.encodingMode, 3);
  EXPECT_EQ(Slot(named, 65), "A");
  named.SetEncodingByName("StandardEncoding");
  EXPECT_EQ(named.encodingMode, 1);
  named.SetEncodingByName("Other");
  EXPECT_EQ(named.encodingMode, 1);

  // With the shipped code pages the loaded 1252 names the encoding, and the shipped
  // encoding 1 holds the same names.
  ScanCodePages(outlinefonttest::ShippedData());
  ScanEncodingFolders();
  ASSERT_TRUE(GetEncodingList().Scan(outlinefonttest::ShippedData()));
  FONT shipped(1);
  EXPECT_EQ(Slot(shipped, 0x8E), "Zcaron");
  ENCODING one;
  ASSERT_TRUE(GetEncodingList().GetById(one, 1, false));
  for (int32_t slot = 0; slot < 256; ++slot) EXPECT_EQ(Slot(shipped, slot), one.NameAt(slot)) << slot;
}

TEST_F(DataFolderTest, EncodingStamp) {
  ENCODINGSTAMP stamp;
  EXPECT_EQ(stamp.writerValue, -1);
  ASSERT_TRUE(LoadFrom(stamp, {1, 140, 0}));
  EXPECT_EQ(stamp.flags, 1);
  EXPECT_EQ(stamp.codePageCount, 0);
  EXPECT_EQ(stamp.writerValue, -1);
  EXPECT_EQ(stamp.IsCustomMapping(), 1);
  EXPECT_EQ(stamp.IsValueTable(), 0);

  ScanTables(3, 14);
  FONT font(0);
  font.codeKind = 3;
  // The second argument becomes the writer value, and kind 3 gives the flags 3 that are read back
  // below.
  stamp.Set(font, 0);
  // Comparing with stored bytes pins the saved format, which a plain round trip would not.
  EXPECT_EQ(Coded(stamp), Golden("encoding_stamp.bin"));
  EXPECT_TRUE(stamp.MatchesTables());
  ENCODINGSTAMP back;
  ASSERT_TRUE(LoadFrom(back, Golden("encoding_stamp.bin")));
  EXPECT_EQ(back.flags, 3);
  EXPECT_EQ(back.writerValue, 0);
  EXPECT_TRUE(back.MatchesTables());
  // A stamp whose count differs from the scanned tables no longer matches them.
  back.codePageCount = 13;
  EXPECT_FALSE(back.MatchesTables());
  font.codeKind = 1;
  stamp.Set(font, 9);
  EXPECT_EQ(stamp.flags, 0);
}

TEST_F(DataFolderTest, CodePageCoverage) {
  FONT font(0);
  EXPECT_FALSE(CodePageCoverage(0, nullptr, 10));
  // Table 27 is accepted further down, 28 is refused.
  EXPECT_FALSE(CodePageCoverage(28, &font, 10));
  // 0x20 to 0x7E gives 95 glyphs, and the repeated 0x41 makes 96. Of 216 codes that is 44.44
  // percent, which passes as an inclusive limit and fails with 0.01 added.
  for (int32_t code = 0x20; code < 0x7F; ++code) {
    AddGlyph(font, ("g" + std::to_string(code)).c_str(), code);
  }
  AddGlyph(font, "dup", 0x41);   // a value carried twice counts twice
  AddGlyph(font, "ctl", 0x01);   // control codes never count
  // Of table 0's codes 216 are not control codes: 0x80..0x9F are, where 1252 leaves them.
  EXPECT_TRUE(CodePageCoverage(0, &font, 96.0 * 100 / 216));
  EXPECT_FALSE(CodePageCoverage(0, &font, 96.0 * 100 / 216 + 0.01));
  EXPECT_TRUE(CodePageCoverage(27, &font, 0));
  EXPECT_FALSE(CodePageCoverage(27, &font, 1));  // the Symbol table lies in the private area
}
