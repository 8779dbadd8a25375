/*
 * Checks how a glyph's text forms convert into one another: full names with code suffixes, lookup
 * keys, file names, escaped names and the stream form of a name. Text goes in through the
 * constructor or a setter, is split into a name and codes, and is then rebuilt or written and read
 * back. Malformed input is tried beside good input in each group.
 */
#include <gtest/gtest.h>

#include "bitmapfont/model/glyph.h"
#include "foundation/lhandlestream.h"

namespace {

TEST(GlyphNames, FullNameCarriesValues) {
  // The codes come out in ascending order whatever the order in the text, so the rebuilt full name
  // differs from this one.
  CGlyph g("alpha.uni03B1.uni0251");
  EXPECT_STREQ(g.GetName(), "alpha");
  ASSERT_EQ(g.CodeCount(), 2);
  EXPECT_EQ(g.CodeAt(0), 0x251);
  EXPECT_EQ(g.CodeAt(1), 0x3B1);
  std::string full;
  g.GetFullName(full);
  EXPECT_EQ(full, "alpha.uni0251.uni03B1");

  struct Case {
    const char* text;
    const char* name;
    std::vector<uint16_t> codes;
  } cases[] = {
      {"x.uniZZ", "x.uniZZ", {}},
      {"a.b.uni0041", "a.b", {0x41}},
      {"b.UNI0042junk", "b", {0x42}},
      {"c.uni", "c.uni", {}},
  };
  for (const Case& c : cases) {
    CGlyph h(c.text);
    EXPECT_STREQ(h.GetName(), c.name) << c.text;
    std::vector<uint16_t> got;
    for (int32_t i = 0; i < h.CodeCount(); ++i) got.push_back(h.CodeAt(i));
    EXPECT_EQ(got, c.codes) << c.text;
  }
  // a bare suffix adds the value and keeps the name
  CGlyph k("kept");
  k.SetFullName(".uni0041");
  EXPECT_STREQ(k.GetName(), "kept");
  EXPECT_EQ(k.CodeAt(0), 0x41);
}

TEST(GlyphNames, KeysAndFileNames) {
  CGlyph none;
  EXPECT_EQ(none.GetKey(), "XUnknown");
  char file[32];
  none.GetFileName(file, sizeof file, true);
  EXPECT_STREQ(file, "");

  CGlyph slash;
  slash.SetName("a/b.c");
  // The key is N plus the escaped name: '/' is 0x2F and '.' is 0x2E. A file name drops both
  // characters instead.
  EXPECT_EQ(slash.GetKey(), "Na%2Fb%2Ec");
  slash.GetFileName(file, sizeof file, false);
  EXPECT_STREQ(file, "abc");
  // The size counts the terminator, so 3 leaves room for two characters.
  slash.GetFileName(file, 3, false);
  EXPECT_STREQ(file, "ab");

  CGlyph space;
  space.SetName("space");
  space.AddCode(0x20);
  // A code takes precedence over the name in the key.
  EXPECT_EQ(space.GetKey(), "U0020");

  std::string name;
  int16_t code = 0;
  // The result tells the kind of key: 1 for a code, 2 for a name, 0 for neither.
  EXPECT_EQ(ParseGlyphKey("U41", name, code), 1);
  EXPECT_EQ(code, 0x41);
  EXPECT_EQ(ParseGlyphKey("UZZ", name, code), 0);
  EXPECT_EQ(ParseGlyphKey("Na%20b", name, code), 2);
  EXPECT_EQ(name, "a b");
  EXPECT_EQ(ParseGlyphKey("XUnknown", name, code), 0);
  // escaping round-trips every byte; a cut escape ends the text safely
  std::string esc, back;
  const char raw[] = "\x01 \xff%A9z";
  EscapeName(raw, esc, false);
  EscapeName(esc.c_str(), back, true);
  EXPECT_EQ(back, raw);
  // A lone digit counts as the high half of the byte, so %4 gives 0x40.
  EscapeName("ab%4", back, true);
  EXPECT_EQ(back, std::string("ab\x40"));
  EscapeName("ab%", back, true);
  EXPECT_EQ(back, "ab");
}

TEST(GlyphNames, NameStreamForm) {
  for (bool swap : {false, true}) {
    LHandleStream s;
    s.SetSwapBytes(swap);
    NameString a, none;
    a.Set("glyph");
    a.Write(s);
    none.Write(s);
    // A 16-bit length, five letters with their terminator, then the bare length of the empty name.
    EXPECT_EQ(s.GetLength(), 2 + 6 + 2);
    s.SetPosition(0, kStreamFromStart);
    NameString ra, rn;
    rn.Set("old");
    ra.Read(s);
    rn.Read(s);
    EXPECT_STREQ(ra.Get(), "glyph");
    EXPECT_TRUE(rn.IsEmpty());
  }
  // a length past the end is refused before anything is made
  LHandleStream s;
  s.WriteInt16(30000);
  s.WriteRaw("abc", 3);
  s.SetPosition(0, kStreamFromStart);
  NameString n;
  EXPECT_THROW(n.Read(s), LException);
  // empty and overlong texts are no name
  n.Set("");
  EXPECT_TRUE(n.IsEmpty());
  n.Set(std::string(32768, 'a').c_str());
  EXPECT_TRUE(n.IsEmpty());
}

}  // namespace
