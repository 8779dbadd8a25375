/*
 * Checks the XML decoder and reader on documents held in memory. ReadAll joins stream, decoder and
 * reader, pulls events until the input ends or an error is thrown, and returns them as one line
 * with the error's code and position and the scanner's step count. Events reduces this to one
 * string for the tables of expected results, while Decode leaves the reader out and takes code
 * points straight from the decoder. Hostile documents run in a child process so that their cost
 * can be bounded. The last test encodes the same document as UTF-8 and UTF-16 and expects equal
 * outcomes.
 */
#include "greyglyph/gg_error.h"
#include "greyglyph/png_picture.h"
#include "greyglyph/xml_decoder.h"
#include "greyglyph/xml_reader.h"
#include "child_cost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace gg {
namespace {

// Printable ASCII stays as it is and the rest becomes a backslash, the hex code point and ";", so
// a line feed shows as \A; and U+1F600 as \1F600;. The closing ";" keeps a following letter such
// as "a" from reading as another digit.
std::string Show(const ggString32& s) {
  std::string out;
  for (int32_t i = 0; i < s.Length(); ++i) {
    const int32_t c = s.Data()[i];
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      // Enough for the backslash, eight hex digits, ";" and the closing zero, 11 in all.
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\%X;", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out;
}

// A document's events as one line, e.g. "<a x=1 'hi' /a> end"; a failure as "E1284@2:5".
struct Outcome {
  // On a failure this still holds the events read before it.
  std::string events;
  int32_t code = 0;
  // Both stay 0 when nothing fails. Lines count from 1 and columns from 0: the stray x in "<a/>x
  // " is reported at 1:4.
  int32_t line = 0;
  int32_t column = 0;
  int64_t steps = 0;  // the scanner's work
};

Outcome ReadAll(const std::string& bytes) {
  Outcome out;
  // The decoder keeps the stream's address and the reader is given the decoder's, so they are
  // declared in this order and destroyed in reverse.
  MemFile stream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ggXmlDecoder decoder(&stream);
  ggXmlReader reader;
  reader.AttachDecoder(&decoder);
  try {
    // Bounds a reader that keeps handing out events and never ends. Running out leaves code 0 but
    // no "end" in the line, so a comparison of events still fails.
    for (int guard = 0; guard < 1000000; ++guard) {
      const int32_t e = reader.Next();
      // Added only once Next has returned, so an error leaves no trailing space.
      if (!out.events.empty()) out.events += ' ';
      switch (e) {
        case ggXmlReader::kEndOfInput:
          out.events += "end";
          out.steps = reader.Scanner().Steps();
          return out;
        case ggXmlReader::kStartElement:
          out.events += "<" + Show(reader.Name());
          break;
        case ggXmlReader::kEndElement:
          // Tells the two spellings of an empty element apart: "<a/>" gives "<a /a/>" and
          // "<a></a>" gives "<a /a>".
          out.events += "/" + Show(reader.Name()) + (reader.IsEmptyElement() ? "/>" : ">");
          break;
        case ggXmlReader::kAttribute:
          out.events += Show(reader.Name()) + "=" + Show(reader.Value());
          break;
        case ggXmlReader::kText:
          out.events += "'" + Show(reader.Value()) + "'";
          break;
        default:
          // Event kinds without a notation of their own show their number: a SYSTEM entity
          // declaration reads "#16:e=e.xml". An unresolved reference has a name but no value to
          // show, as in "#18:e".
          out.events += "#" + std::to_string(e) + ":" + Show(reader.Name());
          if (e != ggXmlReader::kUnresolvedReference) out.events += "=" + Show(reader.Value());
          break;
      }
    }
  } catch (const error& e) {
    out.code = e.Code();
    out.line = e.Line();
    out.column = e.Column();
  }
  // Taken on the failing path as well, because the hostile documents are measured by the work done
  // up to their refusal.
  out.steps = reader.Scanner().Steps();
  return out;
}

// A failure becomes "E" and the code alone; the events before it and the position are dropped.
std::string Events(const std::string& bytes) {
  const Outcome o = ReadAll(bytes);
  if (o.code != 0) return "E" + std::to_string(o.code);
  return o.events;
}

// Asks for exactly count code points and lets errors through, so count decides how far into the
// bytes a broken sequence can lie and still be met.
std::vector<int32_t> Decode(const std::string& bytes, size_t count) {
  MemFile stream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ggXmlDecoder decoder(&stream);
  std::vector<int32_t> out;
  for (size_t i = 0; i < count; ++i) out.push_back(decoder.NextCodePoint());
  return out;
}

// Works for ASCII alone, since each char is paired with a zero byte: "<" is 00 3C in big-endian
// order and 3C 00 in little-endian. No mark is written; callers put one in front where they want
// it.
std::string Utf16(const std::string& ascii, bool bigEndian) {
  std::string out;
  for (char c : ascii) {
    // The braces build a string of these two chars. Parentheses would select the constructor that
    // takes a count and a char.
    out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return out;
}

TEST(XmlDecoder, DetectsEncodingFromMarkOrFirstBytes) {
  struct Case {
    std::string bytes;
    int32_t mode;
    int32_t first;
  };
  // A mark is consumed, so the first code point is "<" in all rows. Rows without a mark have just
  // the zero bytes beside "<" to tell the byte order. The last row has a space after "<a/>"
  // because four bytes alone are refused as too short.
  const Case cases[] = {
      {"\xEF\xBB\xBF<a/>x", ggXmlDecoder::kUtf8Marked, '<'},
      {"\xFE\xFF" + Utf16("<a/>", true), ggXmlDecoder::kUtf16Be, '<'},
      {"\xFF\xFE" + Utf16("<a/>", false), ggXmlDecoder::kUtf16Le, '<'},
      {Utf16("<a/>", true), ggXmlDecoder::kUtf16Be, '<'},
      {Utf16("<a/>", false), ggXmlDecoder::kUtf16Le, '<'},
      {"<a/> ", ggXmlDecoder::kUtf8, '<'},
  };
  for (const Case& c : cases) {
    MemFile stream(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    ggXmlDecoder decoder(&stream);
    EXPECT_EQ(decoder.NextCodePoint(), c.first);
    EXPECT_EQ(decoder.CurrentMode(), c.mode);
  }
}

TEST(XmlDecoder, MultiUnitCharactersAndBrokenSequences) {
  // The same character in four UTF-8 bytes and as a surrogate pair must come out as one code
  // point, with the next character read from the right place. The explicit length in the second
  // line keeps the zero bytes in the string.
  EXPECT_EQ(Decode("\xF0\x9F\x98\x80<a/>", 2), (std::vector<int32_t>{0x1F600, '<'}));
  EXPECT_EQ(Decode(std::string("\xFE\xFF\xD8\x3D\xDE\x00\x00<\x00a", 10), 2), (std::vector<int32_t>{0x1F600, '<'}));
  // Returns 0 when decoding succeeds, so an input that is wrongly accepted shows up as 0 against
  // the expected code.
  const auto fails = [](const std::string& bytes, size_t n) {
    try {
      Decode(bytes, n);
    } catch (const error& e) {
      return e.Code();
    }
    return 0;
  };
  // The high surrogate D83D is followed by 0041, which is no low surrogate.
  EXPECT_EQ(fails(std::string("\xFE\xFF\xD8\x3D\x00\x41\x00<\x00a", 10), 1), ErrCode::kBadByteSequence);
  EXPECT_EQ(fails("\xFF<a/>x", 1), ErrCode::kBadByteSequence);
  // The first four characters decode. The fifth begins with E2, which calls for two more bytes,
  // and only one is there, so this is an end of stream and not a bad sequence.
  EXPECT_EQ(fails("<a/>\xE2\x82", 6), ErrCode::kEndOfStream);
  // Too short to detect anything: a coded failure, not a bare integer.
  EXPECT_EQ(fails("<a/>", 1), ErrCode::kInputTooShort);
  EXPECT_EQ(fails("", 1), ErrCode::kInputTooShort);
}

TEST(XmlDecoder, SelectsEncodingsByName) {
  const std::string doc = "<a>\xE9\x80</a>";
  // Names can be selected before there is a stream. Case does not matter, and a name that is not
  // taken gives false instead of an exception.
  ggXmlDecoder utf8;
  EXPECT_TRUE(utf8.SelectEncoding("iso-8859-1"));
  EXPECT_EQ(utf8.CurrentMode(), ggXmlDecoder::kLatin1);
  EXPECT_TRUE(utf8.SelectEncoding("LATIN1"));
  EXPECT_TRUE(utf8.SelectEncoding("Windows-1252"));
  EXPECT_EQ(utf8.CurrentMode(), ggXmlDecoder::kTable);
  EXPECT_FALSE(utf8.SelectEncoding("utf-16"));
  EXPECT_FALSE(utf8.SelectEncoding("koi8-r"));

  MemFile stream(reinterpret_cast<const uint8_t*>(doc.data()), doc.size());
  ggXmlDecoder decoder(&stream);
  EXPECT_EQ(decoder.NextCodePoint(), '<');
  // Switching takes effect from the next character on, after "<" has already been handed out.
  // Under the table E9 is U+00E9 and 80 is U+20AC, whereas in UTF-8 E9 80 would begin a sequence
  // that the following "<" breaks.
  ASSERT_TRUE(decoder.SelectEncoding("windows-1252"));
  EXPECT_EQ(decoder.NextCodePoint(), 'a');
  EXPECT_EQ(decoder.NextCodePoint(), '>');
  EXPECT_EQ(decoder.NextCodePoint(), 0xE9);
  EXPECT_EQ(decoder.NextCodePoint(), 0x20AC);
}

TEST(XmlReader, LineBreaksReadAsOneLineFeed) {
  // A carriage return and a line feed count as one break in either order, but two carriage returns
  // are two. A carriage return written as &#13; is no line break and stays \D;.
  const std::pair<std::string, std::string> cases[] = {
      {"<a>x\r\ny</a>", "<a 'x\\A;y' /a> end"},
      {"<a>x\n\ry</a>", "<a 'x\\A;y' /a> end"},
      {"<a>x\ry</a>", "<a 'x\\A;y' /a> end"},
      {"<a>x\r\ry</a>", "<a 'x\\A;\\A;y' /a> end"},
      {"<a>x&#13;y</a>", "<a 'x\\D;y' /a> end"},
      {"<a b='1\r\n2'/>", "<a b=1\\A;2 /a/> end"},
  };
  for (const auto& [doc, events] : cases) EXPECT_EQ(Events(doc), events) << doc;
}

TEST(XmlReader, EventsOfWellFormedDocuments) {
  // Comments, processing instructions and the XML declaration give no event, and CDATA joins the
  // text around it. An entity that starts with markup is preceded by an empty text, shown as ''.
  // In the last row &x; is undeclared but does no harm, as e is never referred to.
  const std::pair<std::string, std::string> cases[] = {
      {"<a/> ", "<a /a/> end"},
      {"<a  />", "<a /a/> end"},
      {"<a></a>", "<a /a> end"},
      {"<a x='1' y=\"2\" x='3'>t</a>", "<a x=1 y=2 x=3 't' /a> end"},
      {"<a>\n <b/>\n</a>", "<a '\\A; ' <b /b/> '\\A;' /a> end"},
      {"<a>x&lt;y&#60;z&#x3c;</a>", "<a 'x<y<z<' /a> end"},
      {"<a v='&lt;&amp;&quot;&apos;&gt;'/>", "<a v=<&\"'> /a/> end"},
      {"<a>x<![CDATA[<&]]>y</a>", "<a 'x<&y' /a> end"},
      {"<?xml version='1.0' encoding='utf-8'?><a/>", "<a /a/> end"},
      {"  <?xml version=\"1.0\"?><a/>", "<a /a/> end"},
      {"<?xml-stylesheet href='s'?><a/>", "<a /a/> end"},
      {"<?pi?><?pi data ?><a/><!-- c --> ", "<a /a/> end"},
      {"<!DOCTYPE a [<!ENTITY e 'E&amp;'>]><a t='&e;'>1&e;2</a>", "<a t=E& '1E&2' /a> end"},
      {"<!DOCTYPE a [<!ENTITY e '<b>x</b>'>]><a>&e;</a>", "<a '' <b 'x' /b> /a> end"},
      {"<!DOCTYPE a [<!ENTITY % p '<!ENTITY e \"P\">'> %p;]><a>&e;</a>", "<a 'P' /a> end"},
      {"<!DOCTYPE a [<!ENTITY e SYSTEM 'e.xml'>]><a/>", "#16:e=e.xml <a /a/> end"},
      {"<!DOCTYPE a [<!ENTITY e PUBLIC 'p' 's'>]><a>x&e;</a>", "#17:e=s <a 'x' #18:e /a> end"},
      {"<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\"><a/>", "<a /a/> end"},
      {"<!DOCTYPE a PUBLIC '-//x' 'a.dtd' [<!ELEMENT a (#PCDATA|b)*><!ATTLIST a x CDATA #IMPLIED"
       " y (p|q) 'p' z NOTATION (n) #REQUIRED><!ELEMENT b ((c,d?)|e+)*><!NOTATION n PUBLIC 'n'>]><a/>",
       "<a /a/> end"},
      {"<!DOCTYPE a [<!ELEMENT a EMPTY><!ELEMENT b ANY><!ELEMENT c (#PCDATA)>]><a/>", "<a /a/> end"},
      {"<!DOCTYPE a [<!ENTITY e '&#60;&x;'>]><a v='&#38;'/>", "<a v=& /a/> end"},
  };
  for (const auto& [doc, events] : cases) EXPECT_EQ(Events(doc), events) << doc;
}

TEST(XmlReader, MalformedDocumentsFailWithCodeAndPosition) {
  struct Case {
    std::string doc;
    int32_t code;
    int32_t line;
    int32_t column;
  };
  // Some positions are those of the offending character, others lie just past it: the "<" in "<a
  // b='<'/>" is at 6 and reported at 7. Character references stop as soon as the value passes
  // 0x10FFFF, before it can overflow: &#99999999999; fails at column 12, after seven digits, since
  // 9999999 is above 1114111 and 999999 is not.
  const Case cases[] = {
      {"<a>\n<b></a>", ErrCode::kEndTagMismatch, 2, 7},
      {"<a>\n  x", ErrCode::kEndOfInput, 2, 3},
      {"<a>x]]>y</a>", ErrCode::kUnexpected, 1, 5},
      {"<a b='<'/>", ErrCode::kLessThanInValue, 1, 7},
      {"<a b=1/>  ", ErrCode::kQuoteExpected, 1, 6},
      {"<a><!-- x -- y --></a>", ErrCode::kBadReference, 1, 13},
      {"<a>&#12a;</a>", ErrCode::kBadDecimalCharRef, 1, 8},
      {"<a>&#x1g;</a>", ErrCode::kBadHexCharRef, 1, 8},
      {"<a>&#99999999999;</a>", ErrCode::kBadDecimalCharRef, 1, 12},
      {"<a>&#x7FFFFFFF0;</a>", ErrCode::kBadHexCharRef, 1, 12},
      {"<a>&#x110000;</a>", ErrCode::kBadHexCharRef, 1, 12},
      {"<a>&x;</a>", ErrCode::kUndeclaredEntity, 1, 5},
      {"<a/><b/>", ErrCode::kAfterRoot, 1, 4},
      {"<a/>x   ", ErrCode::kAfterRoot, 1, 4},
      {"<?xml version='1.1'?><a/>", ErrCode::kBadVersion, 1, 18},
      {"<?xml version='1.0' encoding='utf-16'?><a/>", ErrCode::kBadEncoding, 1, 36},
      {"<?xml version='1.0' encoding='ebcdic'?><a/>", ErrCode::kBadEncoding, 1, 36},
      {"<?xml version='1.0' encoding='ASCII'?>\n<a>\xC3\xA9</a>", ErrCode::kBadByteSequence, 2, 3},
      {"<a><?XmL x?></a>", ErrCode::kReservedPiTarget, 1, 8},
      {"<a b='&#60;' c='&x' />", ErrCode::kBadReference, 1, 19},
      {"<!DOCTYPE a [<!ENTITY e 'x'><!ENTITY e 'y'>]><a/>", ErrCode::kGeneralEntityTwice, 1, 38},
      {"<!DOCTYPE a [<!ENTITY % e 'x'><!ENTITY % e 'y'>]><a/>", ErrCode::kParameterEntityTwice, 1, 42},
      {"<!DOCTYPE a [<!ENTITY e SYSTEM 'e'>]><a v='&e;'/>", ErrCode::kExternalEntity, 1, 46},
      {"<!DOCTYPE a PUBLIC '{' 'x'><a/>", ErrCode::kBadPubidChar, 1, 21},
      {"<?xml version='1.0'?>", ErrCode::kEndOfInput, 1, 21},
      {"<a>\xFF</a>", ErrCode::kBadByteSequence, 1, 3},
      {"<a>\xE2\x82", ErrCode::kEndOfStream, 1, 3},
  };
  for (const Case& c : cases) {
    const Outcome o = ReadAll(c.doc);
    EXPECT_EQ(o.code, c.code) << c.doc << " -> " << o.events;
    // The position is checked apart from the code, as the right error in the wrong place would
    // mislead whoever has to mend the document.
    EXPECT_EQ(o.line, c.line) << c.doc;
    EXPECT_EQ(o.column, c.column) << c.doc;
  }
}

// What XML does not hold is refused wherever it stands: decoded one character at a time (a
// name, a short text), taken in runs straight from the bytes (a value, a longer text), raw or
// referred to.
TEST(XmlReader, CharactersXmlForbidsAreRefused) {
  const std::string bad[] = {
      std::string("\0", 1), "\x01", "\x0B", "\x1F",  // control characters, U+0000 among them
      "\xC0\xBC", "\xE0\x80\xAF", "\xF0\x80\x80\x80",  // overlong: <, / and U+0000
      "\xED\xA0\x80", "\xED\xBF\xBF",                    // surrogates
      "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",           // past U+10FFFF
      "\xC3\x28", "\xE2\x28\xA1", "\xE2\x82\x28",       // a continuation byte that is none
      "\xEF\xBF\xBE", "\xEF\xBF\xBF",                    // U+FFFE, U+FFFF
  };
  const std::string run(40, 'x');
  for (const std::string& b : bad) {
    // Each sequence goes into a short text, the middle of a long one, the end of a long value, a
    // short value, a name and the space after the root element.
    for (const std::string& doc : {"<a>" + b + "b/></a>", "<a>" + run + b + run + "</a>", "<a v='" + run + b + "'/>",
                                   "<a v='" + b + "'/>", "<a" + b + "/>", "<a>x</a>  " + b})
      EXPECT_EQ(ReadAll(doc).code, ErrCode::kBadByteSequence) << testing::PrintToString(doc);
  }
  // These are plain ASCII in the bytes and fail by their number, so the codes are those of
  // references and not kBadByteSequence. &#65535; is U+FFFF, &#xD800; is a surrogate, and &#x; has
  // no digits at all.
  const std::pair<std::string, int32_t> references[] = {
      {"&#0;", ErrCode::kBadDecimalCharRef}, {"&#x;", ErrCode::kBadHexCharRef},
      {"&#x0;", ErrCode::kBadHexCharRef},    {"&#1;", ErrCode::kBadDecimalCharRef},
      {"&#xD800;", ErrCode::kBadHexCharRef}, {"&#xFFFE;", ErrCode::kBadHexCharRef},
      {"&#65535;", ErrCode::kBadDecimalCharRef},
  };
  for (const auto& [ref, code] : references) {
    for (const std::string& doc : {"<a>kept" + ref + "lost</a>", "<a v='" + ref + "'/>"})
      EXPECT_EQ(ReadAll(doc).code, code) << doc;
    // An entity value is looked ahead at first, and one that cannot be read is no declaration.
    EXPECT_EQ(ReadAll("<!DOCTYPE a [<!ENTITY e '" + ref + "'>]><a/>").code, ErrCode::kUnexpected) << ref;
  }
  // Other encodings alike.
  EXPECT_EQ(ReadAll("\xFE\xFF" + Utf16("<a>", true) + std::string("\xDC\x00\x00a", 4)).code, ErrCode::kBadByteSequence);
  // The encodings of one byte per character must refuse U+0002 too, here behind a run of 40
  // characters.
  EXPECT_EQ(ReadAll("<?xml version='1.0' encoding='latin1'?><a>" + run + "\x02</a>").code, ErrCode::kBadByteSequence);
  EXPECT_EQ(ReadAll("<?xml version='1.0' encoding='ASCII'?><a>\x7F\x02</a>").code, ErrCode::kBadByteSequence);
  // The edges of what is allowed read as they are.
  EXPECT_EQ(Events("<a v='\t\xEE\x80\x80'>" + run + "\t\xEF\xBF\xBD\xF4\x8F\xBF\xBF&#x10FFFF;&#9;</a>"),
            "<a v=\\9;\\E000; '" + run + "\\9;\\FFFD;\\10FFFF;\\10FFFF;\\9;' /a> end");
}

// After PushBack the next call must return the same event with its name, value and empty flag. The
// flag is tested on the end of <b/>, where it is set, and then on </a>, where it must be clear
// again.
TEST(XmlReader, PushBackRepeatsTheEventWithItsEmptyFlag) {
  const std::string doc = "<a><b/>x</a>";
  MemFile stream(reinterpret_cast<const uint8_t*>(doc.data()), doc.size());
  ggXmlDecoder decoder(&stream);
  ggXmlReader reader;
  reader.AttachDecoder(&decoder);
  EXPECT_EQ(reader.Next(), ggXmlReader::kStartElement);
  EXPECT_EQ(reader.Next(), ggXmlReader::kStartElement);
  EXPECT_EQ(reader.Next(), ggXmlReader::kEndElement);
  EXPECT_TRUE(reader.IsEmptyElement());
  reader.PushBack();
  EXPECT_EQ(reader.Next(), ggXmlReader::kEndElement);
  EXPECT_TRUE(reader.IsEmptyElement());
  EXPECT_TRUE(reader.Name().Equals("b"));
  EXPECT_EQ(reader.Next(), ggXmlReader::kText);
  reader.PushBack();
  EXPECT_EQ(reader.Next(), ggXmlReader::kText);
  EXPECT_TRUE(reader.Value().Equals("x"));
  EXPECT_EQ(reader.Next(), ggXmlReader::kEndElement);
  EXPECT_FALSE(reader.IsEmptyElement());
  EXPECT_EQ(reader.Next(), ggXmlReader::kEndOfInput);
  // Calling Next after the end is allowed and repeats the end.
  EXPECT_EQ(reader.Next(), ggXmlReader::kEndOfInput);
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Each is refused within 100 MB and within the scanner steps that its bytes and the entity text
// it may expand pay for, measured in a child so that a runaway stays there.
TEST(XmlReader, HostileDocumentsAreRefusedQuickly) {
  // Ten levels of ten references each: l1 holds 10 copies of "lol" and l10 would hold 10 to the
  // power of 10, some 30 billion characters from a document of a few hundred bytes.
  std::string laughs = "<!DOCTYPE a [<!ENTITY l0 'lol'>";
  for (int i = 1; i <= 10; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " '" + Repeat("&l" + std::to_string(i - 1) + ";", 10) + "'>";
  }
  // The same growth through parameter entities. The document never refers to l10, because a
  // parameter reference inside an entity value is expanded while the declaration is read.
  std::string peLaughs = "<!DOCTYPE a [<!ENTITY % l0 'lol'>";
  for (int i = 1; i <= 10; ++i) {
    peLaughs += "<!ENTITY % l" + std::to_string(i) + " '" + Repeat("%l" + std::to_string(i - 1) + ";", 10) + "'>";
  }
  // Here the text does not grow, as each entity is one reference to the one before, but resolving
  // e99999 leads through 99,999 further entities. It catches an expansion that limits size but not
  // depth.
  std::string chain = "<!DOCTYPE a [<!ENTITY e0 'x'>";
  for (int i = 1; i < 100000; ++i) {
    chain += "<!ENTITY e" + std::to_string(i) + " '&e" + std::to_string(i - 1) + ";'>";
  }
  struct Case {
    std::string name;
    std::string doc;
    int32_t code;
  };
  // The rows cover growth, self-reference, a cycle of two, long chains and deep nesting, mostly
  // both in content and in a value, as a document can refer to entities in either place.
  const Case cases[] = {
      {"laughs in content", laughs + "]><a>&l10;</a>", ErrCode::kEntityExpansion},
      {"laughs in a value", laughs + "]><a v='&l10;'/>", ErrCode::kEntityExpansion},
      {"parameter laughs", peLaughs + "]><a/>", ErrCode::kEntityExpansion},
      {"self in content", "<!DOCTYPE a [<!ENTITY e 'x&e;'>]><a>&e;</a>", ErrCode::kEntityExpansion},
      {"self in a value", "<!DOCTYPE a [<!ENTITY e 'x&e;'>]><a v='&e;'/>", ErrCode::kEntityExpansion},
      {"pair in content", "<!DOCTYPE a [<!ENTITY e '&f;'><!ENTITY f '&e;'>]><a>&e;</a>", ErrCode::kEntityExpansion},
      {"chain in content", chain + "]><a>&e99999;</a>", ErrCode::kEntityExpansion},
      {"chain in a value", chain + "]><a v='&e99999;'/>", ErrCode::kEntityExpansion},
      {"nested elements", Repeat("<a>", 100000) + Repeat("</a>", 100000), ErrCode::kTooDeep},
      {"nested content model", "<!DOCTYPE a [<!ELEMENT a " + Repeat("(", 100000) + "b" + Repeat(")", 100000) + ">]><a/>",
       ErrCode::kTooDeep},
      {"four bytes", "<a/>", ErrCode::kInputTooShort},
  };
  for (const Case& c : cases) {
    // Reading in a child keeps its memory peak apart from that of the other cases, and a crash or
    // a hang ends only the child.
    const lumitest::ChildCost cost = lumitest::CostInChild(
        [&c] {
          const Outcome o = ReadAll(c.doc);
          // An error that carries no line gives -1, which matches none of the expected codes, so
          // each refusal must also have a position.
          return lumitest::ChildResult{o.line > 0 ? o.code : -1, o.steps};
        },
        /*timeoutSeconds=*/240);  // against a hang only
    // Without a finished child there is no result or cost to compare, so the test stops here.
    ASSERT_TRUE(cost.finished) << c.name;
    EXPECT_EQ(cost.result, c.code) << c.name;
    // A million characters of entity text, not the reader's own limit, so that loosening it shows.
    const int64_t paid = static_cast<int64_t>(c.doc.size()) + 1'000'000;
    // Sixteen steps for each byte of the document and for each of the million characters: the
    // four-byte case may use 16 * 1,000,004 = 16,000,064.
    EXPECT_LE(cost.count, 16 * paid) << c.name;
    EXPECT_LT(cost.peakBytes, 100 << 20) << c.name;
  }
  // The deepest nesting allowed still reads.
  EXPECT_EQ(ReadAll(Repeat("<a>", 256) + Repeat("</a>", 256)).code, 0);
  // One more open element is refused, so these two checks together pin the limit at 256.
  EXPECT_EQ(ReadAll(Repeat("<a>", 257) + Repeat("</a>", 257)).code, ErrCode::kTooDeep);
}

TEST(XmlReader, LongValuesAndTextsReadWhole) {
  const std::string big(1 << 20, 'v');
  const Outcome o = ReadAll("<a v='" + big + "'>" + big + "</a>");
  ASSERT_EQ(o.code, 0);
  // The line is <a v=BIG 'BIG' /a> end, and 16 is what remains of it without the two big strings.
  // A text handed out in several pieces would add quotes and spaces and miss this size.
  EXPECT_EQ(o.events.size(), 2 * big.size() + 16);
}

TEST(XmlReader, Utf16DocumentsReadLikeUtf8) {
  const std::string doc = "<?xml version='1.0' encoding='UTF-16'?><a b='c'>d</a>";
  for (bool be : {true, false}) {
    // Without a mark the byte order must be found from the first bytes, and the declared name
    // UTF-16 then has to agree with it. The same declaration over UTF-8 bytes is refused, as the
    // table of malformed documents shows.
    EXPECT_EQ(Events(Utf16(doc, be)), "<a b=c 'd' /a> end");
    EXPECT_EQ(Events((be ? "\xFE\xFF" : "\xFF\xFE") + Utf16(doc, be)), "<a b=c 'd' /a> end");
  }
}

}  // namespace
}  // namespace gg

namespace gg {
namespace {

// Characters from U+10000 up are split into a surrogate pair. For U+1F600 the remainder is 0xF600;
// its upper ten bits, 0x3D, give D83D and its lower ten, 0x200, give DE00.
std::vector<uint16_t> Utf16Units(const std::u32string& text) {
  std::vector<uint16_t> units;
  for (char32_t c : text) {
    if (c < 0x10000) {
      units.push_back(static_cast<uint16_t>(c));
    } else {
      units.push_back(static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
  }
  return units;
}

std::string EncodeUtf8(const std::u32string& text) {
  const std::vector<uint16_t> units = Utf16Units(text);
  const int32_t n = static_cast<int32_t>(units.size());
  // The first call, without a target, returns the number of bytes, and the second fills exactly
  // that many. The length is passed in, so no closing zero is involved.
  std::string out(static_cast<size_t>(Utf16RangeToUtf8(units.data(), n, nullptr)), '\0');
  Utf16RangeToUtf8(units.data(), n, out.data());
  return out;
}

// Writes the low byte first by shifting, whatever the byte order of the machine, and adds no mark,
// so the decoder has to detect this form by itself.
std::string EncodeUtf16Le(const std::u32string& text) {
  std::string out;
  for (uint16_t u : Utf16Units(text)) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

// UTF-8 texts, values and names are taken in runs straight from the input bytes, UTF-16 ones
// character by character: line breaks, multi-byte characters and stops placed across the
// boundaries of the input buffer must give the same events and the same error positions.
TEST(XmlReader, RunsAcrossBufferBoundariesReadLikeSingleCharacters) {
  // Line break pairs that merge and pairs that do not, characters of two, three and four UTF-8
  // bytes, and the places where a run has to stop or look further: "]]", a tag and a reference.
  const std::u32string pieces[] = {U"\r\n", U"\n\r", U"\r\r", U"\n\n", U"\r", U"\u00E9", U"\u20AC", U"\U0001F600",
                                   U"]]", U"<b/>", U"&amp;"};
  const size_t buffer = static_cast<size_t>(ggXmlDecoder::kBufferSize);
  for (const std::u32string& piece : pieces) {
    // In a text the piece starts at byte "before" of the UTF-8 form, so it moves from six bytes
    // ahead of the buffer's size to two past it. A break such as "\r\n" is thus also cut between
    // its two characters.
    for (size_t before = buffer - 6; before <= buffer + 2; ++before) {
      for (int where = 0; where < 3; ++where) {
        // The piece in a text, in an attribute value or (for name characters) in a name.
        std::u32string doc = U"<r>";
        // Takes off what is already written and, for values and names, a fixed eight for the
        // markup still to come. "<v a='" has six characters, so in a value the piece starts two
        // bytes sooner than in a text.
        const size_t pad = before - doc.size() - (where == 0 ? 0 : 8);
        if (where == 0) {
          doc += std::u32string(pad, U't') + piece + U"tail";
        } else if (where == 1) {
          doc += U"<v a='" + std::u32string(pad, U'v') + piece + U"'/>";
        } else {
          // A line break, "]", "<" or "&" cannot be part of a name, which leaves the three
          // non-ASCII characters for this place.
          if (piece.find_first_of(U"\r\n]<&") != std::u32string::npos) continue;
          doc += U"<n" + std::u32string(pad, U'n') + piece + U"n/>";
        }
        // The "&" without a name makes the reading fail, so that line and column are reported.
        // They agree between the encodings only if the runs counted the breaks and characters
        // before them in the same way.
        doc += U"\n x &; </r>";  // fails at a known place after the runs
        const Outcome utf8 = ReadAll(EncodeUtf8(doc));
        const Outcome utf16 = ReadAll(EncodeUtf16Le(doc));
        const std::string label = std::to_string(before) + "/" + std::to_string(where);
        EXPECT_EQ(utf8.events, utf16.events) << label;
        EXPECT_EQ(utf8.code, utf16.code) << label;
        EXPECT_EQ(utf8.line, utf16.line) << label;
        EXPECT_EQ(utf8.column, utf16.column) << label;
        // Equal results could also mean that both forms were accepted, and then no position would
        // have been compared.
        EXPECT_NE(utf8.code, 0) << label;
      }
    }
  }
}

}  // namespace
}  // namespace gg
