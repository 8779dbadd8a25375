#include <gtest/gtest.h>

#include "bitmapfont/tables/unicode_values.h"
#include "foundation/lhandlestream.h"

namespace {

std::vector<uint16_t> Values(const CUnicodeValues& s) {
  std::vector<uint16_t> v;
  for (int32_t i = 0; i < s.Count(); ++i) v.push_back(s.At(i));
  return v;
}

TEST(UnicodeValues, AddKeepsDistinctSortedValues) {
  CUnicodeValues s;
  EXPECT_TRUE(s.Add(0x41));
  EXPECT_FALSE(s.Add(0x41));
  EXPECT_FALSE(s.Add(0xFFFF));
  EXPECT_EQ(s.Count(), 1);
  s.Add(0x42);
  s.Add(0x40);
  EXPECT_EQ(Values(s), (std::vector<uint16_t>{0x40, 0x41, 0x42}));
  EXPECT_EQ(s.First(), 0x40);
  EXPECT_EQ(s.IndexOf(0x42), 2);
  EXPECT_EQ(s.IndexOf(0x43), -1);

  EXPECT_TRUE(s.Remove(0x40));
  EXPECT_EQ(s.First(), 0x41);
  EXPECT_TRUE(s.Remove(0x42));
  // one value left: back to the single form, which never equals a list
  CUnicodeValues single(0x41);
  EXPECT_TRUE(s.Equals(single));
  EXPECT_TRUE(s.Remove(0x41));
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_FALSE(s.Remove(0x41));
}

TEST(UnicodeValues, ReplaceAndKeepList) {
  CUnicodeValues s;
  for (uint16_t v : {0x10, 0x20, 0x30}) s.Add(v);
  EXPECT_TRUE(s.ReplaceAt(0, 0x40));
  EXPECT_EQ(Values(s), (std::vector<uint16_t>{0x20, 0x30, 0x40}));
  EXPECT_TRUE(s.ReplaceAt(1, 0xFFFF));  // removes
  EXPECT_EQ(Values(s), (std::vector<uint16_t>{0x20, 0x40}));
  EXPECT_TRUE(s.RemoveAt(0, true));
  EXPECT_EQ(s.Count(), 1);
  EXPECT_FALSE(s.Equals(CUnicodeValues(0x40)));  // still a list
  EXPECT_TRUE(s.ReplaceValue(0x40, 0x50));
  EXPECT_EQ(Values(s), (std::vector<uint16_t>{0x50}));
  EXPECT_FALSE(s.ReplaceValue(0x99, 0x50));
}

TEST(UnicodeValues, TextForms) {
  CUnicodeValues s;
  for (uint16_t v : {0x41, 0x42, 0x43, 0x45}) s.Add(v);
  char buf[64];
  EXPECT_TRUE(s.FormatText(buf, sizeof buf, true));
  EXPECT_STREQ(buf, "0041-0043 0045");
  s.FormatText(buf, sizeof buf, false);
  EXPECT_STREQ(buf, "0041 0042 0043 0045");
  // items that do not fit are dropped, the terminator always fits
  s.FormatText(buf, 10, false);
  EXPECT_STREQ(buf, "0041 0042");
  s.FormatText(buf, 9, false);
  EXPECT_STREQ(buf, "0041");
  CUnicodeValues empty;
  EXPECT_FALSE(empty.FormatText(buf, sizeof buf, true));
  EXPECT_STREQ(buf, "FFFFFFFF");
  EXPECT_FALSE(empty.FormatText(buf, sizeof buf, false));
  EXPECT_STREQ(buf, "");

  struct Case {
    const char* text;
    std::vector<uint16_t> values;
  } cases[] = {
      {"41-43, 45", {0x41, 0x42, 0x43, 0x45}},
      {"41 - 43", {0x41, 0x42, 0x43}},
      {"43-41", {}},
      {"x41y_43", {0x41, 0x42, 0x43}},
      {"10000 41", {0x41}},      // beyond 16 bits: nothing
      {"FFF0-FFFF", {0xFFF0, 0xFFF1, 0xFFF2, 0xFFF3, 0xFFF4, 0xFFF5, 0xFFF6, 0xFFF7, 0xFFF8, 0xFFF9, 0xFFFA, 0xFFFB,
                     0xFFFC, 0xFFFD, 0xFFFE}},
      {"41-42-43", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    CUnicodeValues p;
    p.Parse(c.text);
    EXPECT_EQ(Values(p), c.values) << c.text;
  }
  // The whole range after a value inside it: one sorted list, each value once (the list grows
  // once for a long range; by its small step it took seconds under the sanitizers).
  CUnicodeValues all;
  all.Parse("41 0-FFFF 41");
  EXPECT_EQ(all.Count(), 0xFFFF);
  EXPECT_EQ(all.FormatText(true), "0000-FFFE");
}

TEST(UnicodeValues, StreamRoundTripAndHostileCounts) {
  for (bool swap : {false, true}) {
    CUnicodeValues s;
    for (uint16_t v : {0x300, 0x41, 0x20}) s.Add(v);
    LHandleStream st;
    st.SetSwapBytes(swap);
    s.Write(st);
    CUnicodeValues single(0x7F);
    single.Write(st);
    CUnicodeValues().Write(st);
    EXPECT_EQ(st.GetLength(), 2 + 4 + 6 + 2 + 4 + 2);
    st.SetPosition(0, kStreamFromStart);
    CUnicodeValues a, b, c(5);
    a.Read(st);
    b.Read(st);
    c.Read(st);
    EXPECT_TRUE(a.Equals(s));
    EXPECT_TRUE(b.Equals(single));
    EXPECT_TRUE(c.IsEmpty());
  }
  // a count far beyond the bytes: -19 before anything is made
  LHandleStream st;
  st.WriteInt16(0x41).WriteInt32(0x40000000).WriteInt16(0x41);
  st.SetPosition(0, kStreamFromStart);
  CUnicodeValues v;
  try {
    v.Read(st);
    FAIL();
  } catch (const CodedError& e) {
    EXPECT_EQ(e.Code(), -19);
  }
  // unsorted repeats and 0xFFFF in a stored list still give a proper set
  LHandleStream bad;
  bad.WriteInt16(0x50).WriteInt32(4).WriteInt16(0x50).WriteInt16(0x20).WriteInt16(0x50).WriteInt16(-1);
  bad.SetPosition(0, kStreamFromStart);
  v.Read(bad);
  EXPECT_EQ(Values(v), (std::vector<uint16_t>{0x20, 0x50}));
}

}  // namespace
