// Real documents of the system, in UTF-8 and made UTF-16 both ways with and without a mark,
// read to the same elements, attributes and merged texts as the system's Python expat.

#include "greyglyph/gg_error.h"
#include "greyglyph/gg_stream.h"
#include "greyglyph/xml_decoder.h"
#include "greyglyph/xml_reader.h"
#include "platform/test/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace gg {
namespace {

namespace fs = std::filesystem;

// Writes each document that expat reads in five forms, next to the events expat reports.
const char kVariantsAndEvents[] = R"(
import os, re, sys, xml.parsers.expat
out_dir = sys.argv[1]
def h(s): return '-' + s.encode('utf-8').hex()
def events(data):
    out = []
    p = xml.parsers.expat.ParserCreate()
    p.ordered_attributes = True
    p.specified_attributes = True
    p.buffer_text = True
    p.buffer_size = 1 << 20
    p.StartElementHandler = lambda n, a: out.append(' '.join(['S', h(n)] + [h(x) for x in a]))
    p.EndElementHandler = lambda n: out.append('E ' + h(n))
    p.CharacterDataHandler = lambda t: out.append('T ' + h(t))
    p.Parse(data, True)
    return '\n'.join(out) + '\n'
for i, path in enumerate(sys.argv[2:]):
    text = open(path, 'rb').read().decode('utf-8')
    try:
        events(text.encode('utf-8'))
    except xml.parsers.expat.ExpatError:
        continue  # an empty or broken system file is no reference
    wide = re.sub(r'''^(\s*<\?xml[^>]*encoding=)(["'])[^"']*\2''', r'\1\2UTF-16\2', text, count=1)
    forms = {'utf8': text.encode('utf-8'), 'le': wide.encode('utf-16-le'), 'be': wide.encode('utf-16-be'),
             'lemark': b'\xff\xfe' + wide.encode('utf-16-le'), 'bemark': b'\xfe\xff' + wide.encode('utf-16-be')}
    for name, data in forms.items():
        base = os.path.join(out_dir, '%d.%s' % (i, name))
        open(base + '.xml', 'wb').write(data)
        open(base + '.events', 'w').write(events(data))
)";

// Turns the code points into UTF-16, then UTF-8, then lower-case hex, the form the script's h()
// writes. The leading "-" keeps an empty string visible as a token: "" gives "-" and U+00E9 gives
// "-c3a9".
std::string Hex(const ggString32& s) {
  // Room for two units per code point, the most UTF-16 needs, and one for the closing zero.
  std::vector<uint16_t> units(static_cast<size_t>(s.Length()) * 2 + 1);
  s.ToUtf16(units.data());
  // The call without a target only measures. The extra byte takes the closing zero of the second
  // call and is dropped again by pop_back.
  std::string utf8(static_cast<size_t>(Utf16ToUtf8(units.data(), nullptr)) + 1, '\0');
  Utf16ToUtf8(units.data(), utf8.data());
  utf8.pop_back();
  static const char* d = "0123456789abcdef";
  std::string out = "-";
  for (unsigned char c : utf8) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// Expat normalises attribute values: each white-space character becomes a space.
ggString32 Normalised(const ggString32& s) {
  ggString32 out;
  // Characters are replaced one for one, without collapsing: a line feed and a tab between two
  // words become two spaces.
  for (int32_t i = 0; i < s.Length(); ++i) {
    const int32_t c = s.Data()[i];
    out.Append(c == '\t' || c == '\n' || c == '\r' ? ' ' : c);
  }
  return out;
}

// Writes the same lines as the script: "S" with the name and then attribute names and values in
// document order, "E" with the name, "T" with a text. Reader errors pass on to the caller.
std::string OurEvents(const fs::path& path) {
  FileStream stream;
  stream.Open(path.string());
  ggXmlDecoder decoder(&stream);
  ggXmlReader reader;
  reader.AttachDecoder(&decoder);
  std::string out;
  ggString32 text;
  // Joins texts that the reader hands out in pieces, as the script's buffer_text does for expat.
  // Nothing is written for an empty text, which the reader can report but expat does not.
  auto flush = [&] {
    if (text.Length() > 0) out += "T " + Hex(text) + "\n";
    text.Clear();
  };
  bool inStart = false;
  for (int32_t e = reader.Next(); e != ggXmlReader::kEndOfInput; e = reader.Next()) {
    // The "S" line stays open while attributes follow. It has to be closed before the event is
    // handled, even for a text, or the next line would run into it.
    if (e != ggXmlReader::kAttribute && inStart) {
      out += "\n";
      inStart = false;
    }
    if (e == ggXmlReader::kText) {
      text.AppendString(reader.Value());
      continue;
    }
    if (e != ggXmlReader::kAttribute) flush();
    if (e == ggXmlReader::kStartElement) {
      out += "S " + Hex(reader.Name());
      inStart = true;
    } else if (e == ggXmlReader::kAttribute) {
      out += " " + Hex(reader.Name()) + " " + Hex(Normalised(reader.Value()));
    } else if (e == ggXmlReader::kEndElement) {
      out += "E " + Hex(reader.Name()) + "\n";
    }
  }
  flush();
  return out;
}

// What is found depends on the machine, and the folder order is unspecified. That does no harm
// because the script numbers its files by the positions in this very list.
std::vector<std::string> Documents() {
  std::vector<std::string> docs;
  auto add = [&](const fs::path& p) {
    if (fs::is_regular_file(p)) docs.push_back(p.string());
  };
  add("/usr/share/mime/packages/freedesktop.org.xml");
  add("/etc/fonts/fonts.conf");
  for (const char* folder : {"/usr/share/xml/iso-codes", "/usr/share/fontconfig/conf.avail"}) {
    // Iterating a folder that does not exist would throw, so absent packages are passed over.
    if (!fs::is_directory(folder)) continue;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string ext = entry.path().extension().string();
      if (ext == ".xml" || ext == ".conf") add(entry.path());
    }
  }
  return docs;
}

// Python writes the five forms and expat's events into a temporary folder; each form is then read
// here and the two event lists are compared as whole strings.
TEST(XmlDocuments, SystemDocumentsReadLikeExpatInEveryEncoding) {
  LUMI_REQUIRE_PYTHON("xml.parsers.expat");
  const std::vector<std::string> docs = Documents();
  if (docs.empty()) GTEST_SKIP() << "no system XML documents (shared-mime-info, iso-codes, fontconfig)";
  lumitest::TempDir dir;
  // The output folder comes first, then the documents, so docs[i] is number i in the script's
  // enumeration.
  std::vector<std::string> args{dir.path().string()};
  args.insert(args.end(), docs.begin(), docs.end());
  ASSERT_TRUE(lumitest::RunPython(kVariantsAndEvents, args).has_value());
  for (size_t i = 0; i < docs.size(); ++i) {
    for (const char* form : {"utf8", "le", "be", "lemark", "bemark"}) {
      const fs::path base = dir.path() / (std::to_string(i) + "." + form);
      // The script writes no files for a document that expat itself refuses, so a missing events
      // file means there is nothing to compare.
      if (!fs::exists(base.string() + ".events")) continue;
      const std::vector<uint8_t> expected = lumitest::ReadFileBytes(base.string() + ".events");
      std::string ours;
      try {
        ours = OurEvents(base.string() + ".xml");
      } catch (const error& e) {
        // Recorded without ending the test, so the other forms and documents are still compared.
        ADD_FAILURE() << docs[i] << " " << form << ": " << e.what();
        continue;
      }
      EXPECT_EQ(ours, std::string(expected.begin(), expected.end())) << docs[i] << " " << form;
    }
  }
}

}  // namespace
}  // namespace gg
