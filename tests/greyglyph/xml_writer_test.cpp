/*
 * Checks the bytes that ggXmlWriter produces, first in fixed cases and then in random trees. A
 * fixed case drives a writer over a StringOutput and compares the collected bytes, or expects a
 * gg::error with a given code. TreeMaker makes random calls on a writer and keeps beside them the
 * events a reader must report, so it is a second model of the writer's rules and has to change
 * together with them. Its trees go to expat in Python, to xmllint where installed, and to
 * ggXmlReader. Events are compared as plain strings, so Hex, the Python script and ReadBack must
 * print one and the same form.
 */
#include "greyglyph/gg_error.h"
#include "greyglyph/png_picture.h"
#include "greyglyph/xml_decoder.h"
#include "greyglyph/xml_reader.h"
#include "greyglyph/xml_writer.h"
#include "string_output.h"

#include "platform/core/code_page.h"
#include "platform/test/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using gg::ggXmlWriter;
using U16 = std::vector<uint16_t>;

// Appends the terminating zero the wide calls read up to. The result is a temporary in most uses,
// so its data() holds good only until the end of the statement that calls Z.
U16 Z(U16 units) {
  units.push_back(0);
  return units;
}

// One row of the table: steps run on a fresh writer, bytes is the whole output they must give, and
// what names the row in a failure.
struct WriterCase {
  const char* what;
  std::function<void(ggXmlWriter&)> steps;
  std::string bytes;
};

// Twenty bytes make one full row of 16 and a short one of 4, and as each byte equals its index, a
// lost or moved byte shows at once.
const std::vector<uint8_t> kTwenty = [] {
  std::vector<uint8_t> b;
  for (uint8_t i = 0; i < 20; ++i) b.push_back(i);
  return b;
}();

TEST(GgXmlWriter, WritesTheseExactBytes) {
  const WriterCase cases[] = {
      {"empty root", [](ggXmlWriter& w) { w.BeginElement("font"); w.EndElement(); }, "<font />"},
      {"attribute and text",
       [](ggXmlWriter& w) {
         w.BeginElement("a");
         // The five characters with a predefined entity are all replaced in a value, so the value
         // could stand in either kind of quotes.
         w.AddAttribute("v", "\"&'<>");
         w.WriteText("x<y");
         w.EndElement();
       },
       "<a v=\"&quot;&amp;&apos;&lt;&gt;\">x&lt;y</a>"},
      {"attribute on an open start tag ends once",
       [](ggXmlWriter& w) { w.BeginElement("a"); w.AddIntAttribute("n", -12); w.EndElement(); }, "<a n=\"-12\" />"},
      {"TAB LF CR in values, CR in text",
       [](ggXmlWriter& w) {
         w.BeginElement("a");
         // A reader turns raw TAB, LF and CR in a value into spaces, so all three are written as
         // references. In text only CR needs one, because a reader would turn it into LF.
         w.AddAttribute("v", "1\t2\n3\r4");
         w.WriteText("t\tu\nv\rw");
         w.EndElement();
       },
       "<a v=\"1&#9;2&#10;3&#13;4\">t\tu\nv&#13;w</a>"},
      {"attributes after content",
       [](ggXmlWriter& w) {
         w.BeginElement("a");
         w.WriteText("t");
         // The text has ended the start tag, so no attribute fits there any more. The writer opens
         // an empty element named "attributes" instead, and the next call adds to that same
         // element.
         w.AddAttribute("k", "v");
         w.AddAttribute("l", "w");
         w.EndElement();
       },
       "<a>t<attributes k=\"v\" l=\"w\" /></a>"},
      {"attributes element closed by a child",
       [](ggXmlWriter& w) {
         w.BeginElement("a");
         w.CloseStartTag();
         w.AddIntAttribute("k", 1);
         // A child ends the open "attributes" element with "/>", while EndElement, as in the case
         // above, ends it with " />". Both forms are pinned.
         w.BeginElement("b");
         w.EndElement();
         w.EndElement();
       },
       "<a><attributes k=\"1\"/><b /></a>"},
      {"indentation after line breaks",
       [](ggXmlWriter& w) {
         w.BeginElement("r");
         w.NewLine();  // a line break inside the open start tag
         // The break stands inside the start tag of r, but its indentation is written only after
         // the ">": one space for each element open at that moment, so c gets one space and d gets
         // two.
         w.BeginElement("c");
         w.CloseStartTag();
         w.NewLine();
         w.BeginElement("d");
         w.WriteInt(5);
         w.EndElement();
         w.NewLine();
         // The end tag is indented by the elements still open around it: c has only r around it
         // and gets one space, and the end tag of r gets none.
         w.EndElement();
         w.NewLine();
         w.EndElement();
       },
       "<r\r\n> <c>\r\n  <d>5</d>\r\n </c>\r\n</r>"},
      {"numbers",
       [](ggXmlWriter& w) {
         w.BeginElement("n");
         // The largest 32-bit value would come out as -1 if it passed through a signed type on the
         // way.
         w.WriteUnsigned(4294967295u);
         w.WriteText(" ");
         w.WriteReal(-0.5);
         w.WriteText(" ");
         // 1.1f widened to double is slightly above 1.1, and six decimals hide the difference.
         w.WriteReal(static_cast<double>(1.1f));
         w.EndElement();
       },
       "<n>4294967295 -0.500000 1.100000</n>"},
      {"hex block of 20 bytes",
       [](ggXmlWriter& w) { w.BeginElement("h"); w.WriteHexBlock(kTwenty.data(), 20); w.EndElement(); },
       "<h>00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f\r\n 10 11 12 13\r\n</h>"},
      {"hex block of one byte",
       [](ggXmlWriter& w) {
         // A byte with the high bit set must still give two digits, not a sign-extended number.
         // The row ends with a line break even when it is the only one.
         const uint8_t b = 0x80;
         w.BeginElement("h");
         w.WriteHexBlock(&b, 1);
         w.EndElement();
       },
       "<h>80\r\n</h>"},
      {"hex block of nothing",
       [](ggXmlWriter& w) { w.BeginElement("h"); w.CloseStartTag(); w.NewLine(); w.WriteHexBlock(nullptr, 0); w.EndElement(); },
       "<h>\r\n </h>"},
      {"hex element",
       [](ggXmlWriter& w) {
         w.BeginElement("r");
         w.CloseStartTag();
         w.NewLine();
         w.BeginElement("s");
         w.CloseStartTag();
         w.NewLine();
         // 17 bytes give a full row and a row of one. Rows are indented by the two elements around
         // "data", while its end tag is not indented. An indentation stays due after it, which is
         // why a space stands before the end tag of s though no line break comes between.
         w.WriteHexElement("data", kTwenty.data(), 17);
         w.EndElement();
         w.EndElement();
       },
       "<r>\r\n <s>\r\n  <data>\r\n  00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f\r\n  10\r\n</data> </s></r>"},
      {"non-ASCII names and text",
       [](ggXmlWriter& w) {
         // Narrow names are read as Windows-1252: byte E9 is U+00E9 and byte 8A is U+0160, each
         // two bytes in UTF-8.
         w.BeginElement("\xE9t\x8A");
         // The surrogate pair D83D DE00 is the one character U+1F600 and must come out as a single
         // four-byte sequence, not as two of three bytes.
         w.WriteTextW(Z({0x20AC, 0xD83D, 0xDE00}).data());
         w.EndElement();
       },
       "<\xC3\xA9t\xC5\xA0>\xE2\x82\xAC\xF0\x9F\x98\x80</\xC3\xA9t\xC5\xA0>"},
  };
  for (const WriterCase& c : cases) {
    StringOutput out;
    ggXmlWriter w(out);
    c.steps(w);
    EXPECT_EQ(out.bytes, c.bytes) << c.what;
    // Each row has to end as many elements as it begins, or the depth left over fails it.
    EXPECT_EQ(w.Depth(), 0) << c.what;
  }
}

TEST(GgXmlWriter, LongTextsKeepPairsAcrossPieces) {
  // Odd and even leads shift the pairs by one unit: with 254 the first pair takes units 254 and
  // 255, with 255 it takes 255 and 256. Wherever a long text is cut into pieces, one of the leads
  // puts the two halves of a pair on both sides of the cut.
  for (int32_t lead : {254, 255, 256, 257}) {
    U16 text(static_cast<size_t>(lead), 0x41);
    for (int i = 0; i < 300; ++i) {
      text.push_back(0xD83D);
      text.push_back(0xDE00);
    }
    StringOutput out;
    ggXmlWriter w(out);
    w.WriteUtf16Escaped(Z(text).data());
    std::string want(static_cast<size_t>(lead), 'A');
    for (int i = 0; i < 300; ++i) want += "\xF0\x9F\x98\x80";
    EXPECT_EQ(out.bytes, want) << lead;
  }
  StringOutput out;
  ggXmlWriter w(out);
  // Each "&" grows to the five characters of "&amp;", so 300 of them give 1500, far more than the
  // input's own length.
  w.WriteAnsiEscaped(std::string(300, '&').c_str());
  EXPECT_EQ(out.bytes.size(), 1500u);
}

// XML holds no such character, raw or referred to, and no such name: the file would not read.
TEST(GgXmlWriter, RefusesWhatXmlCannotHold) {
  // The counted rows pass a length on purpose: "kept", the zero and "lost" are 4 + 1 + 4 = 9
  // characters, and without the 9 the text would simply end at the zero. Byte 80 is the euro sign
  // in Windows-1252, which XML allows in text but not in a name.
  const std::pair<const char*, std::function<void(ggXmlWriter&)>> cases[] = {
      {"a control character in text", [](ggXmlWriter& w) { w.WriteText("a\x01"); }},
      {"a control character in a value", [](ggXmlWriter& w) { w.AddAttribute("v", "\x1F"); }},
      {"U+0000 inside a counted text", [](ggXmlWriter& w) { w.WriteText("kept\0lost", 9); }},
      {"U+0000 inside a counted wide text", [](ggXmlWriter& w) { w.WriteTextW(Z({'k', 0, 'l'}).data(), 3); }},
      {"U+FFFE", [](ggXmlWriter& w) { w.WriteTextW(Z({'a', 0xFFFE}).data()); }},
      {"U+FFFF in a wide value", [](ggXmlWriter& w) { w.AddAttributeW(Z({'v'}).data(), Z({0xFFFF}).data()); }},
      {"a lone surrogate in a wide value", [](ggXmlWriter& w) { w.AddAttributeW(Z({'v'}).data(), Z({'A', 0xD83D}).data()); }},
      {"a low surrogate before its high one", [](ggXmlWriter& w) { w.WriteTextW(Z({0xDE00, 0xD83D}).data()); }},
      {"a name with a space", [](ggXmlWriter& w) { w.BeginElement("a b"); }},
      {"a name starting with a digit", [](ggXmlWriter& w) { w.BeginElement("1x"); }},
      {"an empty name", [](ggXmlWriter& w) { w.BeginElement(""); }},
      {"a name with the euro sign", [](ggXmlWriter& w) { w.BeginElement("t\x80"); }},
      {"a wide name with a lone surrogate", [](ggXmlWriter& w) { w.BeginElementW(Z({'a', 0xD800}).data()); }},
      {"an attribute name with a space", [](ggXmlWriter& w) { w.AddAttribute("v w", "x"); }},
      {"a wide attribute name", [](ggXmlWriter& w) { w.AddAttributeW(Z({'-'}).data(), Z({'x'}).data()); }},
      {"a number's attribute name", [](ggXmlWriter& w) { w.AddIntAttribute("2", 1); }},
      {"a hex element's name", [](ggXmlWriter& w) { w.WriteHexElement("d d", kTwenty.data(), 2); }},
  };
  for (const auto& [what, steps] : cases) {
    StringOutput out;
    ggXmlWriter w(out);
    // Gives the attribute rows an open start tag to write into, so that the name or value is what
    // gets refused.
    w.BeginElement("r");
    try {
      steps(w);
      // Reached only when nothing was thrown; the output then shows what was let through.
      ADD_FAILURE() << what << " written as " << out.bytes;
    } catch (const gg::error& e) {
      EXPECT_EQ(e.Code(), gg::ErrCode::kBadValue) << what;
    }
  }
}

TEST(GgXmlWriter, EndingMoreElementsThanBegunThrows) {
  StringOutput out;
  ggXmlWriter w(out);
  try {
    w.EndElement();
    ADD_FAILURE();
  } catch (const gg::error& e) {
    EXPECT_EQ(e.Code(), -2);
  }
  // The refusal has to come before any byte goes out.
  EXPECT_EQ(out.bytes, "");
}

TEST(GgXmlWriter, EscapedLengths) {
  const U16 text = Z({'<', '>', '&', '\'', '"', 'a', '\t', '\n', '\r'});
  // With no destination only the length is counted, and -1 means up to the terminating zero, which
  // is not counted itself. The terms follow the order of the characters in text.
  EXPECT_EQ(gg::XmlEscape(text.data(), nullptr, -1), 4 + 4 + 5 + 6 + 6 + 1 + 1 + 1 + 5);
  // In a value TAB grows from 1 to 4 and LF from 1 to 5, which makes 40 instead of 33.
  EXPECT_EQ(gg::XmlEscape(text.data(), nullptr, -1, gg::EscapeFor::attribute), 4 + 4 + 5 + 6 + 6 + 1 + 4 + 5 + 5);
  // A count of 2 stops after "<" and ">", 4 characters each, before the terminator is reached.
  EXPECT_EQ(gg::XmlEscape(text.data(), nullptr, 2), 8);
}

// ---- Random trees read back by outside XML readers ----

// Events as both sides print them: kind, then each field as hex of its UTF-8.
std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  // The leading dash keeps an empty string visible as a field of its own; without it an empty
  // value would vanish between two spaces.
  std::string h = "-";
  // The bytes are taken as unsigned, since a negative char would index before the start of the
  // digits.
  for (unsigned char c : s) {
    h += d[c >> 4];
    h += d[c & 15];
  }
  return h;
}

// Prints one line per event in the form of TreeMaker::Events. ordered_attributes gives names and
// values as one flat list in document order, as Event::fields holds them. buffer_text joins the
// pieces of a text, and the large buffer keeps a long text from being split when the buffer fills
// up.
const char kExpatEvents[] = R"(
import sys, xml.parsers.expat
def h(s): return '-' + s.encode('utf-8').hex()
out = []
p = xml.parsers.expat.ParserCreate()
p.ordered_attributes = True
p.buffer_text = True
p.buffer_size = 1 << 20
p.StartElementHandler = lambda n, a: out.append(' '.join(['S', h(n)] + [h(x) for x in a]))
p.EndElementHandler = lambda n: out.append('E ' + h(n))
p.CharacterDataHandler = lambda t: out.append('T ' + h(t))
p.Parse(open(sys.argv[1], 'rb').read(), True)
sys.stdout.write('\n'.join(out) + '\n')
)";

// Writes a random tree and keeps the events a reader must report, following the writer's
// rules for where indentation and the "attributes" element go.
class TreeMaker {
public:
  explicit TreeMaker(uint32_t seed) : rng_(seed), w_(out_) {}

  // Builds the whole document and closes everything it opened. The root and the chain make 101
  // open levels before any content comes. Call it once for each maker, as output and events are
  // never cleared.
  std::string Make() {
    Begin();
    for (int depth = 0; depth < 100; ++depth) {  // one chain of 100 levels
      if (Chance(3)) Line();
      Begin();
    }
    // The budget allows three more levels of children, so the deepest element can stand at level
    // 104.
    Content(3);
    while (!open_.empty()) End();
    return out_.bytes;
  }

  std::string Events() const {
    std::string s;
    for (const Event& e : events_) {
      s += e.kind;
      for (const std::string& f : e.fields) s += " " + Hex(f);
      s += "\n";
    }
    return s;
  }

private:
  // For "S" the fields are the element name followed by attribute names and values in turn; for
  // "T" the one text; for "E" the one name.
  struct Event {
    std::string kind;
    std::vector<std::string> fields;
  };
  struct Open {
    std::string name;
    int state;  // 0 start tag open, 1 attributes element open, 2 content
  };

  // True once in n calls on average. The numbers come from the seeded generator, so a seed named
  // in a failure gives the same tree again with the same standard library.
  bool Chance(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_) == 0; }
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  // Readers report neighbouring texts as one, while line breaks, indentation and text arrive here
  // separately, so they are joined. An empty text adds no event, because a reader would report
  // none.
  void Text(const std::string& t) {
    if (t.empty()) return;
    if (!events_.empty() && events_.back().kind == "T") {
      events_.back().fields[0] += t;
    } else {
      events_.push_back({"T", {t}});
    }
  }

  // Models what any content does to the innermost element: it ends the start tag, or the
  // "attributes" element if that is still open. Needs at least one open element, and must run
  // before the event of the content itself is added.
  void Close() {
    if (open_.back().state != 2) open_.back().state = 2;
    if (closingAttributes_) {
      events_.push_back({"E", {"attributes"}});
      closingAttributes_ = false;
    }
  }

  void Indent() {
    if (!pending_) return;
    // The depth is taken at this moment, so Begin calls this before it adds the new element and
    // End after it has removed the old one.
    Text(std::string(open_.size(), ' '));
    pending_ = false;
  }

  void Line() {
    w_.NewLine();
    // Inside an open tag the break is mere white space between attributes and no reader reports
    // it. In content a reader turns CR LF into a single LF. The indentation falls due either way.
    if (open_.empty() || open_.back().state == 2) Text("\n");
    pending_ = true;
  }

  // Texts in UTF-16 with the characters that need care.
  U16 Units16() {
    // U+FFFD is the highest character of the basic plane that XML accepts; the two above it are
    // among the refused ones.
    static const U16 pool = {'a', 'Z', '<', '>', '&', '\'', '"', '\t', '\r', '\n', ' ', 0xE9, 0x20AC, 0x4E00, 0xFFFD};
    U16 t;
    for (int n = Pick(12); n > 0; --n) {
      if (Chance(6)) {
        // Both halves are added together, so a text never holds a lone surrogate, which the writer
        // would refuse.
        t.push_back(0xD83D);
        t.push_back(static_cast<uint16_t>(0xDE00 + Pick(64)));
      } else {
        t.push_back(pool[static_cast<size_t>(Pick(static_cast<int>(pool.size())))]);
      }
    }
    return t;
  }
  std::string Ansi() {
    // Bytes 80 and 9F are where Windows-1252 differs from Latin-1: they stand for U+20AC and
    // U+0178, so a plain widening of the bytes would show up.
    static const std::string pool = "aZ<>&'\"\t\r\n \xE9\x80\x9F";
    std::string t;
    for (int n = Pick(12); n > 0; --n) t += pool[static_cast<size_t>(Pick(static_cast<int>(pool.size())))];
    return t;
  }
  static std::string Utf8(const U16& t) {
    const U16 z = Z(t);
    // The first call, without a destination, gives the length. The extra byte is room for the
    // terminating zero and is dropped again below.
    std::string s(static_cast<size_t>(gg::Utf16ToUtf8(z.data(), nullptr)) + 1, '\0');
    gg::Utf16ToUtf8(z.data(), s.data());
    s.pop_back();
    return s;
  }
  // Begins a random element in the writer and in the model. The parent's tag must end and the due
  // indentation must be counted before the new element goes onto open_.
  void Begin() {
    static const char* ansiNames[] = {"glyph", "b.c", "x-1", "_u", "\xE9l\xE8ve", "data9"};
    // U+00B7 may stand inside an XML name but not at its start, so it comes second.
    static const U16 wideNames[] = {{0x540D, 0x524D}, {0x03A9, 0x03B1}, {'k', 0xB7, '2'}};
    if (!open_.empty()) Close();
    Indent();
    std::string name;
    if (Chance(2)) {
      const char* n = ansiNames[Pick(6)];
      w_.BeginElement(n);
      name = plat::Cp1252ToUtf8(n);
    } else {
      const U16& n = wideNames[Pick(3)];
      w_.BeginElementW(Z(n).data());
      name = Utf8(n);
    }
    events_.push_back({"S", {name}});
    open_.push_back({name, 0});
    // An index rather than a pointer, because events_ moves its elements as it grows.
    attributesEvent_ = events_.size() - 1;
    // Numbering restarts with each element, which keeps names unique within it; a repeated
    // attribute name would make the file ill-formed.
    nextAttribute_ = 0;
    for (int n = Pick(3); n > 0; --n) Attribute();
  }

  void Attribute() {
    Open& top = open_.back();
    // The element already has content, so the writer opens an "attributes" element, after any due
    // indentation. State 1 lets the next attributes join it until Close or End finishes it.
    if (top.state == 2) {
      if (closingAttributes_) {
        events_.push_back({"E", {"attributes"}});
        closingAttributes_ = false;
      }
      Indent();
      events_.push_back({"S", {"attributes"}});
      attributesEvent_ = events_.size() - 1;
      nextAttribute_ = 0;
      top.state = 1;
    }
    const std::string name = "a" + std::to_string(nextAttribute_++);
    std::string value;
    switch (Pick(3)) {
      case 0: {
        const std::string v = Ansi();
        w_.AddAttribute(name.c_str(), v.c_str());
        value = plat::Cp1252ToUtf8(v);
        break;
      }
      case 1: {
        const U16 v = Units16();
        w_.AddAttributeW(Z(U16(name.begin(), name.end())).data(), Z(v).data());
        value = Utf8(v);
        break;
      }
      default: {
        const int32_t v = Pick(2000) - 1000;
        w_.AddIntAttribute(name.c_str(), v);
        value = std::to_string(v);
      }
    }
    events_[attributesEvent_].fields.push_back(name);
    events_[attributesEvent_].fields.push_back(value);
    if (top.state == 1) closingAttributes_ = true;
  }

  // Takes up to four random steps in the innermost element. A child uses up one unit of budget,
  // which bounds the recursion, and it is ended here, so open_ is the same before and after.
  void Content(int budget) {
    for (int n = Pick(5); n > 0; --n) {
      switch (Pick(8)) {
        case 0: Line(); break;
        case 1: {
          const std::string t = Ansi();
          w_.WriteText(t.c_str());
          // Even an empty text ends the start tag, so Close runs whether or not Text adds
          // something. Text takes no indentation itself and leaves a due one for whatever comes
          // next.
          Close();
          Text(plat::Cp1252ToUtf8(t));
          break;
        }
        case 2: {
          const U16 t = Units16();
          w_.WriteTextW(Z(t).data());
          Close();
          Text(Utf8(t));
          break;
        }
        case 3: Attribute(); break;
        case 4: HexBlock(); break;
        case 5: HexElement(); break;
        default:
          if (budget > 0) {
            Begin();
            Content(budget - 1);
            End();
          }
      }
    }
  }

  std::vector<uint8_t> Bytes() {
    // From 0 to 39 bytes, so blocks of no rows and of up to three (16 + 16 + 7) both turn up.
    std::vector<uint8_t> b(static_cast<size_t>(Pick(40)));
    for (uint8_t& x : b) x = static_cast<uint8_t>(Pick(256));
    return b;
  }
  static std::string HexLine(const uint8_t* b, size_t n) {
    std::string s;
    // Room for a space, two digits and the terminator.
    char t[4];
    for (size_t i = 0; i < n; ++i) {
      std::snprintf(t, sizeof t, i ? " %.2x" : "%.2x", b[i]);
      s += t;
    }
    return s + "\n";
  }

  void HexBlock() {
    const std::vector<uint8_t> b = Bytes();
    w_.WriteHexBlock(b.data(), static_cast<int32_t>(b.size()));
    Close();
    // A block without bytes still writes the due indentation, as in the "hex block of nothing"
    // case, so this stands outside the loop.
    Indent();
    for (size_t at = 0; at < b.size(); at += 16) {
      Indent();
      Text(HexLine(&b[at], std::min<size_t>(16, b.size() - at)));
      pending_ = true;
    }
  }

  void HexElement() {
    const std::vector<uint8_t> b = Bytes();
    w_.WriteHexElement("hex", b.data(), static_cast<int32_t>(b.size()));
    Close();
    Indent();
    events_.push_back({"S", {"hex"}});
    Text("\n");
    for (size_t at = 0; at < b.size(); at += 16)
      Text(std::string(open_.size(), ' ') + HexLine(&b[at], std::min<size_t>(16, b.size() - at)));
    events_.push_back({"E", {"hex"}});
    // The indentation falls due though no line break follows the end tag, as in the "hex element"
    // case.
    pending_ = true;
  }

  void End() {
    const Open top = open_.back();
    open_.pop_back();
    w_.EndElement();
    if (top.state == 1) {
      events_.push_back({"E", {"attributes"}});
      closingAttributes_ = false;
    }
    // An element without content ends as "<a />" and has no room for indentation, so a due one
    // passes on to whatever follows it.
    if (top.state != 0) Indent();
    events_.push_back({"E", {top.name}});
  }

  std::mt19937 rng_;
  // Must stay above w_: members are built in this order, and the writer is built on this output.
  StringOutput out_;
  ggXmlWriter w_;
  std::vector<Open> open_;
  std::vector<Event> events_;
  size_t attributesEvent_ = 0;
  int nextAttribute_ = 0;
  // True while the innermost element has an "attributes" start event without its end event.
  bool closingAttributes_ = false;
  bool pending_ = false;
};

TEST(GgXmlWriter, RandomTreesReadBackInOutsideReaders) {
  LUMI_REQUIRE_PYTHON("xml.parsers.expat");
  const bool haveXmllint = std::system("command -v xmllint >/dev/null 2>&1") == 0;
  lumitest::TempDir dir;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    TreeMaker maker(seed);
    const std::string xml = maker.Make();
    const auto path = dir / ("tree" + std::to_string(seed) + ".xml");
    lumitest::WriteFileBytes(path, std::vector<uint8_t>(xml.begin(), xml.end()));
    if (haveXmllint) {
      const std::string cmd = "xmllint --noout '" + path.string() + "'";
      EXPECT_EQ(std::system(cmd.c_str()), 0) << "seed " << seed;
    }
    const auto events = lumitest::RunPython(kExpatEvents, {path.string()});
    // Stops the test here, because the result is dereferenced on the next line.
    ASSERT_TRUE(events.has_value()) << "expat refused seed " << seed;
    EXPECT_EQ(*events, maker.Events()) << "seed " << seed;
  }
  // Placed after the loop so that every seed has gone through expat before the test reports itself
  // as skipped.
  if (!haveXmllint) GTEST_SKIP() << "oracle not installed: xmllint (expat passed)";
}

std::string Utf8Of(const gg::ggString32& s) {
  // No character takes more than two UTF-16 units, and one more is for the terminator.
  std::vector<uint16_t> units(static_cast<size_t>(s.Length()) * 2 + 1);
  s.ToUtf16(units.data());
  std::string out(static_cast<size_t>(gg::Utf16ToUtf8(units.data(), nullptr)) + 1, '\0');
  gg::Utf16ToUtf8(units.data(), out.data());
  out.pop_back();
  return out;
}

// Our own reader's events in the form TreeMaker keeps: attributes on their start element,
// adjacent texts merged.
std::string ReadBack(const std::string& xml) {
  gg::MemFile stream(reinterpret_cast<const uint8_t*>(xml.data()), xml.size());
  gg::ggXmlDecoder decoder(&stream);
  gg::ggXmlReader reader;
  reader.AttachDecoder(&decoder);
  std::string out;
  std::string text;
  // Called before every event that is not text, so texts that arrive in pieces become one line, as
  // TreeMaker::Text joins them.
  auto flush = [&] {
    if (!text.empty()) out += "\nT " + Hex(text);
    text.clear();
  };
  for (int32_t e = reader.Next(); e != gg::ggXmlReader::kEndOfInput; e = reader.Next()) {
    if (e == gg::ggXmlReader::kText) {
      text += Utf8Of(reader.Value());
      continue;
    }
    flush();
    // Each event starts with its line break instead of ending with it, because attributes arrive
    // as separate events and still have to go onto the line of their element.
    if (e == gg::ggXmlReader::kStartElement) out += "\nS " + Hex(Utf8Of(reader.Name()));
    if (e == gg::ggXmlReader::kAttribute) out += " " + Hex(Utf8Of(reader.Name())) + " " + Hex(Utf8Of(reader.Value()));
    if (e == gg::ggXmlReader::kEndElement) out += "\nE " + Hex(Utf8Of(reader.Name()));
  }
  flush();
  // Drops the first line break and adds the last. At least one event is needed, since substr(1)
  // throws on an empty string.
  return out.substr(1) + "\n";
}

// Uses the same seeds as the test with outside readers, so a tree that fails only here points to
// the reader or decoder rather than to the writer.
TEST(GgXmlWriter, RandomTreesReadBackInOurReader) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    TreeMaker maker(seed);
    const std::string xml = maker.Make();
    EXPECT_EQ(ReadBack(xml), maker.Events()) << "seed " << seed;
  }
}

}  // namespace
