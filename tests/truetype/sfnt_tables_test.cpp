/*
 * Pins the constant tables of weights, widths, vendors, languages, tags and the like, and the
 * searches that run over them. The generic lookups take a table's getter function and work by
 * index, key or name, so one set of helpers serves several tables. The getters return null behind
 * the last entry, which is how the size test finds each table's end.
 */
#include "truetype/sfnt/tt_tables.h"

#include <gtest/gtest.h>

#include <string>

TEST(SfntConstantTables, LookupsByKeyAndName) {
  EXPECT_EQ(FindEntryByKey(450, GetWeightClass), -1);
  EXPECT_STREQ(GetNameOfKey(450, GetWeightClass), "");
  EXPECT_STREQ(GetNameOfKey(700, GetWeightClass), "Bold");
  // Starts at 7 to show that an index past the end overwrites the key with 0.
  int32_t key = 7;
  EXPECT_STREQ(GetEntryName(9, &key, GetWeightClass), "");
  EXPECT_EQ(key, 0);
  EXPECT_STREQ(GetEntryName(8, &key, GetWeightClass), "Black");
  EXPECT_EQ(key, 900);
  // Names match regardless of case. A miss gives 0, which cannot be told from an entry whose key
  // is 0.
  EXPECT_EQ(GetKeyOfName("condensed", GetWidthClass), 3);
  EXPECT_EQ(GetKeyOfName("no such width", GetWidthClass), 0);
  // The high byte of the key is the class and the low byte the subclass: 0x080F is class 8,
  // subclass 15.
  EXPECT_EQ(GetKeyOfName("Sans Serifs, Miscellaneous", GetFamilyClass), 0x080F);
  EXPECT_EQ(GetKeyOfName("Scripts, No Classification", GetFamilyClass), 0x0A00);
  EXPECT_EQ(GetKeyOfName("reserved (13)", GetFamilyClass), 0x0D00);
  // The tab is part of this entry's text; a search has to spell it the same way.
  EXPECT_STREQ(GetNameOfKey(0x010D, GetFamilyClass), "Oldstyle Serifs, reserved\t(13)");
  EXPECT_STREQ(GetNameOfKey(0x0C0F, GetFamilyClass), "Symbolic, Miscellaneous");
  EXPECT_EQ(GetKeyOfName("microsoft", GetVendor), GetKeyOfName("Microsoft", GetVendor));
  EXPECT_EQ(GetNameOfKey(0x4D532020, GetVendor), std::string("Microsoft"));  // "MS  "
  EXPECT_STREQ(GetNameOfKey(63, GetUnicodeRange), "Arabic Presentation Forms-A");
}

TEST(SfntConstantTables, Sizes) {
  struct Row {
    const char* table;
    int32_t count;
    bool present, pastEnd;
  } rows[] = {
      {"known tags", 31, GetKnownTag(30) != nullptr, GetKnownTag(31) != nullptr},
      {"weights", 9, GetWeightClass(8) != nullptr, GetWeightClass(9) != nullptr},
      {"widths", 9, GetWidthClass(8) != nullptr, GetWidthClass(9) != nullptr},
      {"families", 165, GetFamilyClass(164) != nullptr, GetFamilyClass(165) != nullptr},
      {"panose", 10, GetPanoseDigit(9) != nullptr, GetPanoseDigit(10) != nullptr},
      {"unicode", 95, GetUnicodeRange(94) != nullptr, GetUnicodeRange(95) != nullptr},
      {"code pages", 64, GetCodePageRange(63) != nullptr, GetCodePageRange(64) != nullptr},
      {"vendors", 34, GetVendor(33) != nullptr, GetVendor(34) != nullptr},
      {"platforms", 48, GetPlatformEncoding(47) != nullptr, GetPlatformEncoding(48) != nullptr},
      {"languages", 81, GetLanguage(80) != nullptr, GetLanguage(81) != nullptr},
      {"name IDs", 8, GetNameID(7) != nullptr, GetNameID(8) != nullptr},
  };
  // Each row asks for the last valid index and the one after it, so adding or removing an entry
  // means changing both.
  for (const Row& r : rows) {
    EXPECT_TRUE(r.present) << r.table;
    EXPECT_FALSE(r.pastEnd) << r.table;
  }
  EXPECT_STREQ(GetCodePageRange(0)->name, "Latin 1");
  // Here the index is the bit number and the key the code page: bit 63 stands for 437.
  EXPECT_EQ(GetCodePageRange(63)->key, 437);
  EXPECT_STREQ(GetCodePageRange(47)->name, "Reserved for OEM - 16");
  EXPECT_STREQ(GetLanguage(80)->languageName, "Korean");
}

TEST(SfntConstantTables, PlatformsLanguagesAndTags) {
  // The result is an index into the table, not a key; 47 is its last entry.
  EXPECT_EQ(FindPlatformEncoding(3, 1), 41);
  EXPECT_EQ(FindPlatformEncoding(3, 10), 47);
  EXPECT_EQ(FindPlatformEncoding(3, 7), -1);
  // Encoding 10 covers codes beyond 16 bits, which format 4 cannot hold and format 12 can.
  EXPECT_EQ(GetPlatformEncoding(47)->defaultFormat, 12);
  EXPECT_EQ(FindLanguage(3, 0x409), FindEntryByName("English (American)", GetLanguage));
  EXPECT_EQ(FindLanguage(1, 23), -1);
  // Tags are four characters, padded with a space, and unlike names they are matched with case.
  EXPECT_EQ(FindKnownTag({'c', 'v', 't', ' '}), 13);
  EXPECT_EQ(FindKnownTag({'C', 'M', 'A', 'P'}), -1);
  EXPECT_EQ(FindKnownTag(MakeTag("OS/2")), kTagOS2);
}

TEST(SfntConstantTables, CodePage1252BeforeTheEuro) {
  struct Row {
    uint16_t unicode;
    int32_t code;
  } rows[] = {{0x2122, 0x99}, {0x20AC, -1}, {0x0041, 0x41}, {0x0178, 0x9F},
              {0x2026, 0x85}, {0x80, 0x80}, {0x017D, -1}, {0x9E, 0x9E}};
  // The euro has no code here, and 0x80 maps to itself. Likewise U+017D is missing and 0x9E, not
  // yet given to a letter, stands for itself.
  for (const Row& r : rows) EXPECT_EQ(FindCodePage1252(r.unicode), r.code) << std::hex << r.unicode;
}
