/*
 * Checks the typed items of a font file, from single number texts up to whole documents. Items are
 * set on the header of a fixture's font, written, read back, and compared by value or by writing
 * them a second time and comparing the bytes. Other tests read hand-made elements and compare
 * error codes, or set values that can't be stored in XML and expect Write to throw. Read fills the
 * fixture's own font, so pointers to items taken before a read must not be used after it.
 */
#include "font_fixture.h"
#include "greyglyph/data_item.h"
#include "greyglyph/xml_scanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace gg {
namespace {

std::string Header(const std::string& items) { return Doc("<header>" + items + "</header>"); }

// The header's single item read from its element text.
struct ItemRead {
  // The code is 0 when the read succeeded. The item points into the fixture's header and is good
  // only until the next read or change of that list, and it is null when no item was read.
  int32_t code;
  const ggDataItem* item;
};

ItemRead ReadItem(FontFixture& f, const std::string& element) {
  const int32_t code = f.Read(Header(element));
  return {code, f.font.header.empty() ? nullptr : &f.font.header[0]};
}

TEST(DataItem, IntegerTextsDetectTheBaseAndSaturateAtThirtyTwoBits) {
  // Results are held in 64 bits with the sign extended, so -7 as a short fills the upper bits. A
  // leading 0x means hexadecimal and a leading 0 octal: "010" is 8. Int and dword texts beyond 32
  // bits stop at the limit, but a byte keeps only its low eight bits: 300 - 256 = 44. A dword
  // takes "-1" as 4294967295.
  struct Case {
    const char* text;
    int32_t type;
    uint64_t expected;
  } cases[] = {
      {"0x10", ggInt, 16},
      {"010", ggInt, 8},
      {" 5", ggInt, 5},
      {"-7", ggShort, static_cast<uint64_t>(-7)},
      {"300", ggByte, 44},
      {"99999999999", ggInt, 2147483647},
      {"-99999999999", ggInt, static_cast<uint64_t>(int64_t{INT32_MIN})},
      {"4294967296", ggDword, 4294967295u},
      {"4294967295", ggDword, 4294967295u},
      {"-1", ggDword, 4294967295u},
      {"18446744073709551615", ggQword, UINT64_MAX},
      {"99999999999999999999", ggQword, UINT64_MAX},
      {"-9223372036854775808", ggHuge, uint64_t{1} << 63},
      {"9999999999999999999", ggHuge, static_cast<uint64_t>(INT64_MAX)},
  };
  for (const Case& c : cases) {
    uint64_t v = 0;
    ASSERT_TRUE(ParseItemInteger(c.text, c.type, &v)) << c.text;
    EXPECT_EQ(v, c.expected) << c.text;
  }
  // Leading blanks are accepted, trailing ones are not: the number must reach the end of the text.
  // A prefix without digits is refused as well.
  for (const char* bad : {"5 ", "", "0x", "1.5", "--1", "12a"}) {
    uint64_t v = 0;
    EXPECT_FALSE(ParseItemInteger(bad, ggInt, &v)) << bad;
  }
}

TEST(DataItem, RealsWriteFixedWhenExactElseTheShortestText) {
  // Six fixed decimals are kept if they read back as the same number. 0.1234567 would turn into
  // 0.123457 and 1e-7 into 0.000000, so these get the shortest text that is still exact.
  EXPECT_EQ(FormatItemReal(1.5, false), "1.500000");
  EXPECT_EQ(FormatItemReal(1.5, true), "1.500000");
  EXPECT_EQ(FormatItemReal(1e-7, false), "1e-07");
  // The flag asks for float precision. The float nearest to 1e-7 is a different double, and
  // without the flag it would need many more digits.
  EXPECT_EQ(FormatItemReal(static_cast<double>(1e-7f), true), "1e-07");
  EXPECT_EQ(FormatItemReal(0.1, false), "0.100000");
  EXPECT_EQ(FormatItemReal(0.1234567, false), "0.1234567");
  // Compared for exact equality, not nearness, since the text has to give back the very same
  // double.
  for (double d : {1e-7, 0.1, 1.0 / 3, 123456789.123456789, -2.5e-300, 1.7976931348623157e308}) {
    double back = 0;
    ASSERT_TRUE(ParseItemReal(FormatItemReal(d, false).c_str(), &back));
    EXPECT_EQ(back, d);
  }
  // An array's numbers are at most 255 characters long.
  EXPECT_EQ(FormatItemReal(1e300, false), "1e+300");
  EXPECT_EQ(FormatItemReal(-3.4028234663852886e38, true), "-340282346638528859811704183484516925440.000000");
  FontFixture f;
  std::vector<ggValue> values(3);
  values[0].real = 1e300;
  values[1].real = -1.7976931348623157e308;
  // 248 digits, the point and six decimals make just 255 characters, so this value still fits in
  // its fixed form. 1e300 would need 308 and is written with an exponent.
  values[2].real = 1e247;  // 255 characters written fixed
  f.font.header.emplace_back().SetArray("big", ggDouble, std::move(values));
  ASSERT_EQ(f.Read(f.Write()), 0);
  ASSERT_EQ(f.font.header[0].Count(), 3);
  EXPECT_EQ(f.font.header[0].Value(0)->real, 1e300);
  EXPECT_EQ(f.font.header[0].Value(1)->real, -1.7976931348623157e308);
  EXPECT_EQ(f.font.header[0].Value(2)->real, 1e247);
}

TEST(DataItem, MalformedItemsGiveTheirCodes) {
  // A missing type or subtype has its own code. The same bad content gives kBadValue in a single
  // item and kBadArray inside an array: the non-ASCII string appears in both forms. Elements of a
  // string array must be named d, and number lists take no empty places.
  struct Case {
    const char* element;
    int32_t code;
  } cases[] = {
      {"<a>1</a>", ErrCode::kMissingAttribute},
      {"<a type=\"array\">1</a>", ErrCode::kMissingAttribute},
      {"<a type=\"int\"></a>", ErrCode::kBadValue},
      {"<a type=\"int\">5 </a>", ErrCode::kBadValue},
      {"<a type=\"string\">\xC3\xA9</a>", ErrCode::kBadValue},
      {"<a type=\"rawdata\">0g</a>", ErrCode::kBadValue},
      {"<a type=\"rawdata\">012</a>", ErrCode::kBadValue},
      {"<a type=\"int\"><b/></a>", ErrCode::kBadValue},
      {"<a type=\"array\" subtype=\"int\">1,,2</a>", ErrCode::kBadArray},
      {"<a type=\"array\" subtype=\"int\">,1</a>", ErrCode::kBadArray},
      {"<a type=\"array\" subtype=\"int\">1,</a>", ErrCode::kBadArray},
      {"<a type=\"array\" subtype=\"int\">1 2</a>", ErrCode::kBadArray},
      {"<a type=\"array\" subtype=\"string\"><e>x</e></a>", ErrCode::kBadArray},
      {"<a type=\"array\" subtype=\"string\"><d>\xC3\xA9</d></a>", ErrCode::kBadArray},
      {"<a type=\"array\" subtype=\"rawdata\"><d>zz</d></a>", ErrCode::kBadArray},
      {"<a type=\"array\" subtype=\"string\"><d>x<b/></d></a>", ErrCode::kBadArray},
  };
  for (const Case& c : cases) {
    FontFixture f;
    EXPECT_EQ(ReadItem(f, c.element).code, c.code) << c.element;
  }
}

// Setters of one wide string and one string of codes, each without its terminator.
std::function<void(ggDataItem&)> Wide(std::u16string units) {
  // The setter reads up to the zero unit that c_str() supplies, so a text with U+0000 inside can't
  // be made this way. The cases that need one fill the value directly. The text is captured by
  // copy because the lambda runs after this function has returned.
  return [units](ggDataItem& i) { i.SetWString("w", reinterpret_cast<const uint16_t*>(units.c_str())); };
}

std::function<void(ggDataItem&)> Codes(std::vector<int32_t> codes) {
  // The terminator is added before the capture, so the lambda's copy already ends in 0.
  codes.push_back(0);
  return [codes](ggDataItem& i) { i.SetUString("u", codes.data()); };
}

// Every font the writer accepts reads back equal; what would not is refused when written, and
// the refusal names the item.
TEST(DataItem, ItemsThatWouldNotReadBackAreRefusedWhenWritten) {
  // Each entry pairs a description for the failure message with a setter that puts one
  // unacceptable item into the font. The setters themselves succeed; the refusal is expected only
  // from Write.
  const std::pair<const char*, std::function<void(ggDataItem&)>> refused[] = {
      {"a name with a space", [](ggDataItem& i) { i.SetInt("a b", 1); }},
      {"a name starting with a digit", [](ggDataItem& i) { i.SetInt("1x", 1); }},
      {"a name with a byte 1252 leaves undefined", [](ggDataItem& i) { i.SetInt("x\x81", 1); }},
      {"a string beyond ASCII", [](ggDataItem& i) { i.SetString("s", "caf\xE9"); }},
      {"a string element beyond ASCII",
       [](ggDataItem& i) {
         // The first element is left without a text, so the refusal must come from the second.
         // Checking only the front of the array would miss it.
         std::vector<ggValue> values(2);
         values[1].text = "\xE9";
         i.SetArray("s", ggStringType, std::move(values));
       }},
      {"a control character in a string", [](ggDataItem& i) { i.SetString("s", "a\x02"); }},
      {"U+0000 in a wide string",
       [](ggDataItem& i) {
         std::vector<ggValue> values(1);
         // The length 9 is given explicitly: four letters, the zero and four letters. Without it
         // the constructor would stop at the zero and the case would hold a harmless "kept".
         values[0].wtext = std::u16string(u"kept\0lost", 9);
         i.SetArray("w", ggWString, std::move(values));
       }},
      {"U+FFFE in a wide string", Wide({'a', 0xFFFE})},
      {"no name", [](ggDataItem& i) { i.SetInt(nullptr, 1); }},
      {"a high surrogate alone in a wide string", Wide({'a', 0xD83D, 'b'})},
      {"a low surrogate alone in a wide string", Wide({0xDE00, 0xD83D})},
      {"a high surrogate ending a wide string element",
       [](ggDataItem& i) {
         std::vector<ggValue> values(1);
         values[0].wtext = u"ab";
         // Added as a number because a literal can't spell half of a surrogate pair.
         values[0].wtext->push_back(static_cast<char16_t>(0xD83D));
         i.SetArray("w", ggWString, std::move(values));
       }},
      {"a code beyond U+10FFFF", Codes({'a', 0x110000})},
      {"a negative code", Codes({-1})},
      {"a surrogate code", Codes({0xDC00})},
      {"two surrogate codes that would pair", Codes({0xD83D, 0xDE00})},
      {"objects of two kinds in one array",
       [](ggDataItem& i) {
         std::vector<ggValue> values(2);
         values[0].object = std::make_unique<ggUnicodeMap>();
         values[1].object = std::make_unique<ggKerningPair>();
         i.SetArray("o", ggObject, std::move(values));
       }},
      {"a void array with elements", [](ggDataItem& i) { i.SetArray("v", ggVoid, std::vector<ggValue>(2)); }},
      {"U+0000 in a code string element",
       [](ggDataItem& i) {
         std::vector<ggValue> values(1);
         values[0].utext = std::u32string(U"kept\0lost", 9);
         i.SetArray("u", ggUString, std::move(values));
       }},
  };
  for (const auto& [what, set] : refused) {
    FontFixture f;
    // A good item stands before the bad one, so the error has to name the right item and not just
    // the first.
    f.font.header.emplace_back().SetInt("sound", 1);
    ggDataItem& item = f.font.header.emplace_back();
    set(item);
    try {
      f.Write();
      ADD_FAILURE() << what << " written";
    } catch (const error& e) {
      EXPECT_EQ(e.Code(), ErrCode::kBadValue) << what;
      // The error quotes the name in UTF-8, so the expected text is built from NameUtf8 and not
      // from the raw bytes of Name.
      const std::string named = item.Name().empty() ? "without a name" : "\"" + item.NameUtf8() + "\"";
      EXPECT_NE(e.Where().find(named), std::string::npos) << what << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << what << ": " << e.what();
    }
  }
  // The same texts as SetText keeps them, and names XML takes, read back.
  FontFixture f;
  // SetText accepts the bytes that SetString was refused for above, because it stores text beyond
  // ASCII as a wide string.
  f.font.header.emplace_back().SetText("s", "caf\xE9");
  f.font.header.emplace_back().SetInt("_x.1-y:z", 7);
  f.font.header.emplace_back().SetInt("\xE9t\xE9", 8);
  const std::string written = f.Write();
  // In memory the name is in single bytes; in the file the byte E9 becomes the UTF-8 pair C3 A9,
  // and reading turns it back.
  EXPECT_NE(written.find("<\xC3\xA9t\xC3\xA9 type=\"int\">8<"), std::string::npos) << written;
  ASSERT_EQ(f.Read(written), 0) << written;
  EXPECT_EQ(f.Write(), written);
  std::string text;
  f.font.header[0].GetText(text);
  EXPECT_EQ(text, "caf\xE9");
  EXPECT_EQ(f.font.header[1].Name(), "_x.1-y:z");
  EXPECT_EQ(f.font.header[2].Name(), "\xE9t\xE9");
  EXPECT_EQ(f.font.header[2].GetInt(), 8);
  // U+0000 in a value is refused when read, not cut short.
  EXPECT_EQ(ReadItem(f, "<a type=\"wstring\">kept&#0;lost</a>").code, ErrCode::kBadDecimalCharRef);
}

// An empty or null text is written as an empty element, and other writers close it at once:
// each reads as one empty text, which callers take as a C string.
TEST(DataItem, EmptyTextElementsReadAsEmptyTexts) {
  FontFixture f;
  // A reference to the font's own list, so after each Read it shows the newly read items.
  ggItemList& items = f.font.header;
  items.emplace_back().SetString("s", "");
  items.emplace_back().SetString("n", nullptr);
  const uint16_t noUnits[] = {0};
  items.emplace_back().SetWString("w", noUnits);
  const int32_t noCodes[] = {0};
  items.emplace_back().SetUString("u", noCodes);
  // Even before writing, a null string is handed out as an empty text.
  EXPECT_STREQ(GetTextItem(items, "n"), "");
  ASSERT_EQ(f.Read(f.Write()), 0);
  ASSERT_EQ(items.size(), 4u);
  for (const ggDataItem& item : items) {
    // The value has to exist. A void item is the one that reads without any value, as checked
    // below.
    ASSERT_NE(item.Value(), nullptr) << item.Name();
    std::string text;
    EXPECT_GE(item.GetText(text), 0) << item.Name();
    EXPECT_EQ(text, "") << item.Name();
  }
  EXPECT_STREQ(GetTextItem(items, "s"), "");
  EXPECT_STREQ(GetTextItem(items, "n"), "");
  EXPECT_EQ(items[2].Value()->wtext, u"");
  EXPECT_EQ(items[3].Value()->utext, U"");

  const ItemRead closed = ReadItem(f, "<e type=\"string\"/>");
  ASSERT_EQ(closed.code, 0);
  EXPECT_STREQ(GetTextItem(f.font.header, "e"), "");
  // Null means that there is no such item or that it holds no text, while "" means an empty text.
  // Callers can tell the two apart.
  EXPECT_EQ(GetTextItem(f.font.header, "absent"), nullptr);
  ASSERT_EQ(ReadItem(f, "<v type=\"void\"/>").code, 0);
  EXPECT_EQ(f.font.header[0].Value(), nullptr);
  EXPECT_EQ(GetTextItem(f.font.header, "v"), nullptr);
}

TEST(DataItem, NumberListsTakeAnySeparatorsAndWriteSeventeenALine) {
  FontFixture f;
  // Blanks may surround a separator, but each gap holds exactly one comma or semicolon. Blanks
  // alone don't separate: "1 2" is refused in the malformed cases.
  ItemRead r = ReadItem(f, "<a type=\"array\" subtype=\"int\"> 1;2 ,3\t;\n4 , 0x10</a>");
  ASSERT_EQ(r.code, 0);
  ASSERT_EQ(r.item->Count(), 5);
  EXPECT_EQ(r.item->Value(4)->integer, 16u);

  std::vector<ggValue> values(40);
  for (int i = 0; i < 40; ++i) values[static_cast<size_t>(i)].integer = static_cast<uint64_t>(i);
  f.font.header.clear();
  f.font.header.emplace_back().SetArray("list", ggInt, std::move(values));
  const std::string text = f.Write();
  // Only the list's own element is cut out, so line breaks elsewhere in the document don't enter
  // the count. The values 0 to 16 fill the first line and 17 to 33 the second, which leaves six
  // for the last.
  const size_t open = text.find("<list");
  const std::string body = text.substr(open, text.find("</list>") - open);
  EXPECT_NE(body.find("15, 16,\r\n"), std::string::npos) << body;
  EXPECT_NE(body.find("32, 33,\r\n"), std::string::npos) << body;
  EXPECT_NE(body.find("34, 35, 36, 37, 38, 39"), std::string::npos) << body;
  EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 3) << body;  // nothing after the last value
}

// Every type, scalar and array, and both object kinds and an unknown one, written and read back.
TEST(DataItem, EveryTypeSurvivesWritingAndReading) {
  FontFixture f;
  ggItemList& items = f.font.header;
  // The checks below go by position, so a change to the order or number of items this helper adds
  // must be followed here.
  FillEveryType(items);

  const std::string first = f.Write();
  ASSERT_EQ(f.Read(first), 0) << first;
  // Equal bytes cover what the checks below don't look at. Those checks are still needed, because
  // a value lost in the first writing would be missing from both texts.
  EXPECT_EQ(f.Write(), first);
  ASSERT_EQ(items.size(), 22u);

  EXPECT_TRUE(items[0].Vital());
  EXPECT_EQ(items[1].GetInt(), -5);
  EXPECT_EQ(items[5].GetInt(), INT32_MIN);
  EXPECT_EQ(items[6].Value()->integer, UINT32_MAX);
  // The integer field is unsigned for every type, so the smallest signed 64-bit number appears as
  // its bit pattern, 2 to the power 63.
  EXPECT_EQ(items[7].Value()->integer, uint64_t{1} << 63);
  EXPECT_EQ(items[8].Value()->integer, UINT64_MAX);
  // Expected as the float's value widened to double, which is not equal to the double 1e-7 of the
  // next item.
  EXPECT_EQ(items[9].Value()->real, static_cast<double>(1e-7f));
  EXPECT_EQ(items[10].Value()->real, 1e-7);
  EXPECT_EQ(*items[11].Value()->text, "a<b>&\"c\"");
  EXPECT_EQ(*items[12].Value()->wtext, u"A\u20AC\U0001F600");
  EXPECT_EQ(*items[13].Value()->utext, U"\U0001F600A");
  ASSERT_EQ(items[14].Value()->raw->size(), 17u);
  EXPECT_EQ((*items[14].Value()->raw)[3], 0xFF);
  auto* kern = dynamic_cast<ggKerningPair*>(items[15].Object());
  ASSERT_NE(kern, nullptr);
  EXPECT_EQ(kern->x, -80);
  EXPECT_EQ(items[17].Value(1)->real, 0.0);
  // 0.0 and -0.0 compare equal, so the sign that has to survive is checked separately.
  EXPECT_TRUE(std::signbit(items[17].Value(1)->real));
  ASSERT_EQ(items[18].Count(), 3);
  // An array element without a text stays without one and doesn't turn into an empty string.
  EXPECT_FALSE(items[18].Value(1)->text.has_value());
  EXPECT_EQ(*items[19].Value()->utext, U"\u00e9\U0001F600");
  ASSERT_EQ(items[20].Count(), 2);
  EXPECT_EQ(*items[20].Value()->raw, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(items[20].Value(1)->raw.has_value());
  ASSERT_EQ(items[21].Count(), 2);
  EXPECT_EQ(dynamic_cast<ggUnicodeMap*>(items[21].Value()->object.get())->unicode, 65);
}

TEST(DataItem, ObjectsOfUnregisteredTypesKeepTheirTypeAndElement) {
  FontFixture f;
  // The type my_obj has no class of its own, so its element is kept as generic content. The type
  // name and the element name differ on purpose here, since both must be written back.
  const std::string doc = Header(
      "<o type=\"my_obj\">\r\n<thing a=\"1\">t<i/></thing>\r\n</o>"
      "<oa type=\"array\" subtype=\"my_obj\"><thing/><thing b=\"2\"/></oa>");
  ASSERT_EQ(f.Read(doc), 0);
  ASSERT_EQ(f.font.header.size(), 2u);
  auto* o = dynamic_cast<ggUnknownDataObject*>(f.font.header[0].Object());
  ASSERT_NE(o, nullptr);
  EXPECT_STREQ(o->TypeName(), "my_obj");
  EXPECT_TRUE(o->ElementName().Equals("thing"));
  EXPECT_EQ(o->Content().size(), 4u);
  EXPECT_EQ(f.font.header[1].Count(), 2);
  const std::string written = f.Write();
  EXPECT_NE(written.find("<o type=\"my_obj\">"), std::string::npos) << written;
  EXPECT_NE(written.find("subtype=\"my_obj\""), std::string::npos) << written;
  // The text is read again into the same fixture, which replaces the items, so o must not be used
  // from here on.
  ASSERT_EQ(f.Read(written), 0);
  EXPECT_EQ(f.Write(), written);
}

TEST(DataItem, GettersFollowTheType) {
  ggDataItem item;
  std::string out;
  // One item is reused throughout, so each setter also has to clear what the one before it left.
  item.SetChar("c", 'x');
  EXPECT_EQ(item.GetText(out), 1);
  EXPECT_EQ(out, "x");
  item.SetChar("c", 0);
  // A zero character still counts as one, though the text comes out empty, so the result isn't
  // always the length of the text.
  EXPECT_EQ(item.GetText(out), 1);
  EXPECT_EQ(out, "");
  item.SetString("s", "hello");
  EXPECT_EQ(item.GetText(out, 3), 3);
  item.SetInt("i", 7);
  // -1 says that the item holds no text, which differs from an empty one.
  EXPECT_EQ(item.GetText(out), -1);
  item.SetDouble("d", -2.9);
  // The fraction is cut toward zero; rounding down would give -3.
  EXPECT_EQ(item.GetInt(), -2);
  item.SetText("t", "caf\xE9");
  // SetText picks the type by content: a byte beyond ASCII makes a wide string, plain ASCII stays
  // a simple one.
  EXPECT_EQ(item.Type(), ggWString);
  EXPECT_EQ(item.GetText(out), 5);
  EXPECT_EQ(out, "caf\xE9");
  item.SetText("t", "plain");
  EXPECT_EQ(item.Type(), ggStringType);

  std::vector<ggValue> values(3);
  item.SetArray("a", ggInt, std::move(values));
  // A single value set over an array drops the array form and its other elements: the count goes
  // from 3 to 1.
  item.SetInt("i", 3);
  EXPECT_FALSE(item.IsArray());
  EXPECT_EQ(item.Count(), 1);
}

}  // namespace
}  // namespace gg
