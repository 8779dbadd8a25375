/*
 * Checks how external XML entities get their text: from a single byte stream, for the entities of
 * a read document that match a pair of identifiers, and from files beside a document on disk. Byte
 * strings go through a MemFile and a ggXmlDecoder, and the result, text or error position, is
 * flattened to one comparable string. Matching needs a document read to its end first, so that its
 * entities are declared. One test takes its expected texts from Python's expat parser.
 */
#include "greyglyph/external_entity.h"
#include "greyglyph/gg_error.h"
#include "greyglyph/png_picture.h"
#include "greyglyph/xml_decoder.h"
#include "greyglyph/xml_reader.h"
#include "greyglyph/xml_scanner.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace gg {
namespace {

// A UTF-32 character takes at most two UTF-16 units, hence twice the length plus one unit for the
// terminator. Utf16ToUtf8 runs twice: with a null output it only returns the size, then it fills
// the buffer, and the resize cuts off the spare byte.
std::string Utf8(const ggString32& s) {
  std::vector<uint16_t> units(static_cast<size_t>(s.Length()) * 2 + 1);
  s.ToUtf16(units.data());
  std::string out(static_cast<size_t>(Utf16ToUtf8(units.data(), nullptr)) + 1, '\0');
  out.resize(static_cast<size_t>(Utf16ToUtf8(units.data(), out.data())));
  return out;
}

// The loaded text as UTF-8, or "E<code>@<line>:<column>".
std::string Load(const std::string& bytes) {
  MemFile stream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ggXmlDecoder decoder(&stream);
  ggXmlEntity entry;
  try {
    LoadEntityText(entry, decoder);
  } catch (const error& e) {
    EXPECT_FALSE(entry.hasText);
    return "E" + std::to_string(e.Code()) + "@" + std::to_string(e.Line()) + ":" + std::to_string(e.Column());
  }
  EXPECT_TRUE(entry.hasText);
  return Utf8(entry.text);
}

TEST(ExternalEntity, TextDeclarationChoosesTheDecoding) {
  const std::string longName(300, 'a');
  const struct {
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"plain <b>text</b> &amp; more\n", "plain <b>text</b> &amp; more\n"},
      {"", ""},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"<?xml encoding='utf-8'?>caf\xC3\xA9", "caf\xC3\xA9"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>caf\xE9 \xFF", "caf\xC3\xA9 \xC3\xBF"},
      {"<?xml encoding='klingon'?>x", "E20501@1:23"},
      {"\n<?xml encoding='" + longName + "'?>x", "E20501@2:" + std::to_string(16 + 300)},
      {"<?xml encoding='utf-8'?>\xC3", "E257@1:24"},
      // The decoder needs five bytes to tell the encoding.
      {"abcd", "E20504@1:0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Load(c.bytes), c.expected) << c.bytes.substr(0, 60);
}

// A reader that has read a whole document, its entities declared.
struct Declared {
  explicit Declared(const std::string& document)
      : bytes(document), stream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), decoder(&stream) {
    reader.AttachDecoder(&decoder);
    while (reader.Next() != ggXmlReader::kEndOfInput) {
    }
  }
  // name=text for each entity of a table, "-" for one without text.
  std::string Texts(ggXmlScanner::EntityTable table) {
    std::string out;
    for (const ggXmlEntity& e : reader.Scanner().Entities(table))
      out += e.name.ToPlatformString() + "=" + (e.hasText ? "'" + Utf8(e.text) + "'" : "-") + " ";
    return out;
  }
  void LoadFrom(const std::string& file, const std::string& systemId, const char* publicId) {
    MemFile s(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    ggXmlDecoder d(&s);
    ggString16 pub;
    if (publicId != nullptr) pub.AssignAnsi(publicId);
    LoadMatchingEntities(reader, systemId, pub, d);
  }

  // The declaration order matters, because members are built in it: stream is made from bytes, and
  // decoder from stream. Moving bytes lower would hand stream the data of a string not yet built.
  std::string bytes;
  MemFile stream;
  ggXmlDecoder decoder;
  ggXmlReader reader;
};

TEST(ExternalEntity, MatchingEntitiesShareOneFile) {
  Declared doc(
      "<!DOCTYPE r [\n"
      "<!ENTITY % p SYSTEM 'e.xml'>\n"
      "<!ENTITY a SYSTEM 'e.xml'>\n"
      "<!ENTITY b SYSTEM 'e.xml'>\n"
      "<!ENTITY c SYSTEM 'other.xml'>\n"
      "<!ENTITY d PUBLIC 'pub' 'e.xml'>\n"
      "<!ENTITY f PUBLIC '' 'e.xml'>\n"
      "]><r/>");
  // Entity d shares the system identifier but carries the public one 'pub', so a call without a
  // public identifier passes it over.
  doc.LoadFrom("<?xml encoding='utf-8'?>text", "e.xml", nullptr);
  // General entities first; the second of a file finds it read to its end. An empty public
  // identifier is none.
  EXPECT_EQ(doc.Texts(ggXmlScanner::kGeneral), "a='text' b='' c=- d=- f='' ");
  EXPECT_EQ(doc.Texts(ggXmlScanner::kParameter), "p='' ");

  // With 'pub' only d matches, and a, b and f keep what the first call gave them. The text has
  // five bytes, the least that a stream with any content needs.
  doc.LoadFrom("more.", "e.xml", "pub");
  EXPECT_EQ(doc.Texts(ggXmlScanner::kGeneral), "a='text' b='' c=- d='more.' f='' ");
  // System identifiers compare whole, not as prefixes.
  doc.LoadFrom("xxxxx", "other", nullptr);
  doc.LoadFrom("xxxxx", "other.xml2", nullptr);
  EXPECT_EQ(doc.Texts(ggXmlScanner::kGeneral), "a='text' b='' c=- d='more.' f='' ");
}

// The texts expat gives for the same entity files, referenced from a document.
TEST(ExternalEntity, TextsAgreeWithExpat) {
  LUMI_REQUIRE_PYTHON("xml.parsers.expat");
  const std::string files[] = {
      "plain text, more than five bytes",
      "line\r\nbreaks\rand\nmore",
      "<?xml encoding='utf-8'?>caf\xC3\xA9 \xE2\x98\x83",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>caf\xE9 \xFF",
      "<?xml encoding='windows-1252'?>\x80 \x93q\x94",
      "\xEF\xBB\xBF<?xml encoding='UTF-8'?>marked",
  };
  lumitest::TempDir dir;
  std::vector<std::string> args;
  for (size_t i = 0; i < std::size(files); ++i) {
    const std::string name = "e" + std::to_string(i);
    // Binary mode keeps the bare CR and the CRLF of the second sample as they are, so that both
    // parsers normalise the line ends themselves.
    std::ofstream(dir / (name + ".xml"), std::ios::binary) << files[i];
    std::ofstream(dir / (name + ".doc"), std::ios::binary)
        << "<!DOCTYPE r [<!ENTITY e SYSTEM '" << name << ".xml'>]><r>&e;</r>";
    args.push_back((dir / (name + ".doc")).string());
  }
  // The script prints one line for each document, in the order given. The subparser made for the
  // entity inherits the character handler, so its text lands in out, and ext returns 1 to let
  // parsing go on. Hex keeps line breaks in the text from splitting an output line.
  const auto output = lumitest::RunPython(
      "import os, sys, xml.parsers.expat\n"
      "for path in sys.argv[1:]:\n"
      "    out = []\n"
      "    p = xml.parsers.expat.ParserCreate()\n"
      "    def ext(context, base, sysid, pubid):\n"
      "        e = p.ExternalEntityParserCreate(context)\n"
      "        with open(os.path.join(os.path.dirname(path), sysid), 'rb') as f:\n"
      "            e.ParseFile(f)\n"
      "        return 1\n"
      "    p.ExternalEntityRefHandler = ext\n"
      "    p.CharacterDataHandler = out.append\n"
      "    with open(path, 'rb') as f:\n"
      "        p.ParseFile(f)\n"
      "    print(''.join(out).encode('utf-8').hex())\n",
      args);
  ASSERT_TRUE(output.has_value());
  std::istringstream lines(*output);
  for (const std::string& file : files) {
    std::string hex;
    ASSERT_TRUE(std::getline(lines, hex));
    std::string expected;
    // Two hex digits make one byte, so c3a9 becomes C3 A9. The bound i + 1 also ignores a single
    // character left over at the end.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) expected += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    EXPECT_EQ(Load(file), expected) << file;
  }
}

int32_t LoadDocument(const std::string& path) {
  try {
    LoadDocumentEntities(path);
  } catch (const error& e) {
    return e.Code();
  }
  return 0;
}

TEST(ExternalEntity, DocumentLoadsTheFilesBesideIt) {
  lumitest::TempDir dir;
  const auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
  };
  write("ent.xml", "<?xml encoding='ISO-8859-1'?>caf\xE9");
  write("bad.xml", "<?xml encoding='klingon'?>x");
  write("font.xml", "<!DOCTYPE r [<!ENTITY e SYSTEM 'ent.xml'>]><r>&e;</r>");
  write("missing.xml", "<!DOCTYPE r [<!ENTITY e SYSTEM 'none.xml'>]><r>&e;</r>");
  // The entity file's own error shows that it was found beside the document.
  write("badref.xml", "<!DOCTYPE r [<!ENTITY e PUBLIC 'p' 'bad.xml'>]><r/>");
  EXPECT_EQ(LoadDocument((dir / "font.xml").string()), 0);
  // An entity file that cannot be opened fails the whole load, with the same code as a missing
  // document.
  EXPECT_EQ(LoadDocument((dir / "missing.xml").string()), ErrCode::kCannotOpen);
  // The root here does not reference e, yet its file is read: the declaration is enough.
  EXPECT_EQ(LoadDocument((dir / "badref.xml").string()), ErrCode::kBadEntityEncoding);
  EXPECT_EQ(LoadDocument((dir / "absent.xml").string()), ErrCode::kCannotOpen);
}

}  // namespace
}  // namespace gg
