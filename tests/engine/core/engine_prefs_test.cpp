/*
 * Checks the engine's one shared preferences record and the small accessors that read it.
 * EnginePrefs creates the record with its defaults when first called, EnginePrefsExist only looks,
 * and ReleaseEnginePrefs drops it so that the next call starts afresh. Because the record outlives
 * a single test, the fixture releases it before and after each one. Assign copies between separate
 * records, text included.
 */
#include "engine/core/engine_prefs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class EnginePrefsTest : public ::testing::Test {
protected:
  void SetUp() override { ReleaseEnginePrefs(); }
  void TearDown() override { ReleaseEnginePrefs(); }
};

// The glyph editor's preferences read their fields, with the fields' defaults.
TEST_F(EnginePrefsTest, EditingAccessorsFollowTheirFields) {
  EXPECT_FALSE(ShowOtherMasters());
  EXPECT_FALSE(EditSelectedCurves());
  EXPECT_TRUE(DragFollowsHandles());
  EXPECT_FALSE(DragSnapsExactly());
  EXPECT_EQ(ContourSnapDistance(), 3);
  ENGINEPREFS& p = EnginePrefs();
  // Each setting moves away from its default, so an accessor that returned a constant would fail
  // in one half of the test.
  p.showOtherMasters = p.glyphOption2 = p.glyphOption3 = 1;
  p.glyphOption4 = 0;
  p.snapDistance = 7;
  EXPECT_TRUE(ShowOtherMasters());
  EXPECT_TRUE(EditSelectedCurves());
  EXPECT_FALSE(DragFollowsHandles());
  EXPECT_TRUE(DragSnapsExactly());
  EXPECT_EQ(ContourSnapDistance(), 7);
}

TEST_F(EnginePrefsTest, CreatedOnFirstNeedWithItsDefaults) {
  // This has to come before the first EnginePrefs call, which would create the record.
  EXPECT_FALSE(EnginePrefsExist());
  const ENGINEPREFS& p = EnginePrefs();
  EXPECT_TRUE(EnginePrefsExist());
  EXPECT_EQ(p.value1, 1000);
  EXPECT_EQ(p.value2, -400);
  EXPECT_EQ(p.value6, 60);
  EXPECT_EQ(p.glyphSortMode, 1);
  EXPECT_EQ(p.pointMarkSize, 8);
  EXPECT_EQ(p.antiAliasStrength, 50);
  EXPECT_EQ(p.snapDistance, 3);
  EXPECT_EQ(p.value14, 100);
  EXPECT_EQ(p.value114, 100);
  EXPECT_EQ(p.value12, 2.0);
  EXPECT_EQ(p.optionFlags, 0x9F3);
  EXPECT_EQ(p.value20, 15111);
  EXPECT_EQ(p.value48, 22);
  EXPECT_EQ(p.value50, 2048);
  EXPECT_EQ(std::strlen(p.defaultVendorId), 4u);
  EXPECT_EQ(p.ownedText.Get(), nullptr);

  struct Font {
    const char* face;
    int32_t size;
  };
  const Font fonts[] = {{"Small Fonts", 60},          {"Arial", 180},
                        {"Small Fonts", 60},          {"Small Fonts", 70},
                        {"Microsoft Sans Serif", 80}, {"Small Fonts", 60},
                        {"Microsoft Sans Serif", 70}, {"Microsoft Sans Serif", 70},
                        {"Microsoft Sans Serif", 70}};
  for (int i = 0; i < ENGINEPREFS::kInterfaceFonts; ++i) {
    EXPECT_STREQ(p.interfaceFonts[i].face, fonts[i].face) << i;
    EXPECT_EQ(p.interfaceFonts[i].size, fonts[i].size) << i;
  }
  // The colours are separate members, so they are gathered here to be checked in one loop; i + 1
  // in the message gives the member's number.
  const int32_t colours[] = {p.colour1, p.colour2, p.colour3,  p.colour4,  p.colour5,  p.colour6, p.colour7,
                             p.colour8, p.colour9, p.colour10, p.colour11, p.colour12, p.colour13};
  const int32_t expected[] = {0x808080, 0x808040, 0xFFF0FF, 0xC0C0C0, 0xC0C0FF, 0x000000, 0x8C8C8C,
                              0x8C8C8C, 0xE0E0E0, 0x404040, 0xC8C8C8, 0xFF0000, 0x0000FF};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(colours[i], expected[i]) << "colour" << i + 1;
  EXPECT_EQ(p.penStyle1, 1);
  EXPECT_EQ(p.penStyle2, 2);
}

TEST_F(EnginePrefsTest, ReleaseStartsTheNextUserFromTheDefaults) {
  EnginePrefs().value1 = 1234;
  // Text is set as well as a number, to show that release also drops what the record owns.
  EnginePrefs().ownedText.Set("kept");
  ReleaseEnginePrefs();
  EXPECT_FALSE(EnginePrefsExist());
  EXPECT_EQ(EnginePrefs().value1, 1000);
  EXPECT_EQ(EnginePrefs().ownedText.Get(), nullptr);
}

TEST_F(EnginePrefsTest, AssignGivesEachRecordItsOwnText) {
  ENGINEPREFS a, b;
  a.ownedText.Set("notice");
  a.antiAliasStrength = 7;
  b.ownedText.Set("old");
  b.Assign(a);
  EXPECT_EQ(b.antiAliasStrength, 7);
  ASSERT_NE(b.ownedText.Get(), nullptr);
  EXPECT_STREQ(b.ownedText.Get(), "notice");
  // Equal text at a different address: with a shared pointer, freeing a's text below would leave b
  // pointing at freed memory.
  EXPECT_NE(b.ownedText.Get(), a.ownedText.Get());
  a.FreeBuffer();
  EXPECT_STREQ(b.ownedText.Get(), "notice");

  ENGINEPREFS empty;
  empty.ownedText.Set("");
  b.Assign(empty);
  // Empty text arrives as null, and the old "notice" does not survive the assignment.
  EXPECT_EQ(b.ownedText.Get(), nullptr);
  b.Assign(b);
  // The 7 was replaced by the default 50 when empty was assigned, and assigning b to itself must
  // leave that value in place.
  EXPECT_EQ(b.antiAliasStrength, 50);
}

}  // namespace
