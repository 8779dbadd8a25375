// Feeds bytes to the outline font model's readers: the first byte chooses the reader (name
// table, encoding file and its header, code page, Unicode ranges, .inf file, escaped name
// text, font parameter record, encoding stamp), the rest is its input. What a reader
// accepts must hold together: the name table writes what it reads again, an encoding keeps
// its slot rule, a loaded record codes back to the same bytes.

#include "engine/core/coded_buffer.h"
#include "engine/core/cstrings.h"
#include "outlinefont/tables/code_page.h"
#include "outlinefont/tables/encoding.h"
#include "outlinefont/records/font_info.h"
#include "outlinefont/records/font_prefs.h"
#include "outlinefont/tables/glyph_name_table.h"
#include "outlinefont/tables/name_text.h"
#include "outlinefont/records/tt_info.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Aborts in every build, unlike assert, so a broken rule ends the run as a crash the fuzzer can
// record.
void Check(bool ok) {
  if (!ok) std::abort();
}

std::vector<uint8_t> Coded(const FONTPREFS& prefs) {
  CODEDBUFFER b;
  b.SetGrowable(1);
  prefs.Save(b);
  return std::vector<uint8_t>(b.Start(), b.Start() + b.Size());
}

// A refused text must leave the table empty. For an accepted one the reference is the table's own
// written text, not the input, so input laid out differently from the writer's form still passes.
void NameTable(std::string_view text) {
  GLYPHNAMETABLE t;
  if (!t.ReadText(text)) {
    Check(t.Count() == 0);
    return;
  }
  for (int32_t i = 0; i < t.Count(); ++i) {
    const NAMEENTRY* e = t.EntryAt(i);
    Check(e->name && *e->name && e->code >= 0);
    Check(t.FindName(e->name) >= 0);
    // Asks only for some name, not this entry's own, so entries that share a code pass.
    if (!e->IsAlternate() && e->code != 0xFFFF) Check(!t.NameFromUnicode(e->code).empty());
  }
  std::string written = t.Text();
  GLYPHNAMETABLE again;
  Check(again.ReadText(written));
  Check(again.Count() == t.Count());
  Check(again.Text() == written);
}

void Encoding(std::string_view text) {
  ENCODING e;
  e.ReadText(text);
  // The reader's result is ignored because these rules must hold after a refusal too: the first
  // 256 slots are named, while later ones may be null.
  Check(e.Count() >= 256 && e.Count() <= 0x10000);
  for (int32_t i = 0; i < 256; ++i) Check(e.NameAt(i) != nullptr);
  std::set<std::string_view> names;  // every name stands once
  for (int32_t i = 0; i < e.Count(); ++i)
    if (const char* name = e.NameAt(i)) Check(names.insert(name).second);
  ENCODINGINFO info;
  info.Clear();
  if (info.ReadHeaderText(text, "fuzz.enc")) {
    Check(std::strlen(info.name) < sizeof info.name && std::strlen(info.group) < sizeof info.group);
    Check(info.path != nullptr);
  }
  info.FreePath();
}

void CodePage(std::string_view text) {
  CODEPAGE page;
  if (!page.ReadText(text)) return;
  Check(std::strlen(page.name) < sizeof page.name && std::strlen(page.group) < sizeof page.group);
  for (int32_t i = 0; i < page.BlockCount(); ++i) {
    int32_t number = page.blocks.Data()[i]->number;
    // Getting i back also proves the numbers unique: if blocks 0 and 2 both held 5, one lookup
    // result could not equal both indexes.
    Check(number >= 1 && number <= 0xFFFF && page.FindBlock(number) == i);
  }
}

void Ranges(std::string_view text) {
  if (!ReadUnicodeRangesText(text)) Check(GetUnicodeRanges().Count() == 0);
  const UNICODERANGES& r = GetUnicodeRanges();
  for (int32_t i = 0; i < r.Count(); ++i)
    Check(r.Data()[i].first >= 0 && r.Data()[i].last >= r.Data()[i].first && std::strlen(r.Data()[i].name) < 80);
  // The ranges outlive this call, and the fuzzer runs many inputs in one process, so they are
  // reset to keep one input from affecting the next.
  ResetUnicodeRanges();
}

void Inf(std::string_view text) {
  FONTINFO info;
  info.ReadInfText(text);
  std::string copyright(text.substr(0, text.find('\0')));
  AssignString(&info.copyright, copyright.c_str());
  info.ParseCopyright();
  FONTINFO copy(info);
  Check(copy.Equals(info));
}

void Escaped(std::string_view text) {
  std::string s(text.substr(0, text.find('\0')));
  uint16_t units[64];
  int32_t n = DecodeEscapedText(s.c_str(), units, 64);
  // At most 63 units fit, since the terminating zero takes one of the 64 places.
  Check(n >= 0 && n < 64 && units[n] == 0);
  char back[400];
  int32_t m = EncodeEscapedText(units, back, sizeof back);
  Check(m >= 0 && m < static_cast<int32_t>(sizeof back) && back[m] == 0);
  NAMERECORD record;
  // The low bit of the first character picks the platform, so the input reaches both: 'A' (0x41)
  // gives 1, 'B' (0x42) gives 3, and empty text gives 3.
  record.platformId = s.empty() ? 3 : static_cast<uint16_t>(s[0] & 1 ? 1 : 3);
  record.SetEscapedText(s.c_str());
  Check(record.length <= s.size());
}

void Records(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  CODEDBUFFER b;
  b.Attach(bytes.data(), static_cast<int32_t>(bytes.size()));
  FONTPREFS prefs;
  if (prefs.Load(b)) {
    // The first coding is the reference, not the input, which may hold bytes after the record.
    std::vector<uint8_t> coded = Coded(prefs);
    FONTPREFS again;
    CODEDBUFFER c;
    c.Attach(coded.data(), static_cast<int32_t>(coded.size()));
    Check(again.Load(c));
    c.Reset();
    Check(Coded(again) == coded);
  }
  b.Reset();
  // The same bytes are attached afresh, so the stamp is read from their start, not from where the
  // preferences stopped.
  b.Attach(bytes.data(), static_cast<int32_t>(bytes.size()));
  ENCODINGSTAMP stamp;
  stamp.Load(b);
  Check(b.Size() <= static_cast<int32_t>(size));
  b.Reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without a first byte there is no selector, and size - 1 would wrap round to a huge length.
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  // Remainders 6 and 7 both reach Records: a first byte of 14 leaves 6, and 15 leaves 7.
  switch (data[0] % 8) {
    case 0: NameTable(text); break;
    case 1: Encoding(text); break;
    case 2: CodePage(text); break;
    case 3: Ranges(text); break;
    case 4: Inf(text); break;
    case 5: Escaped(text); break;
    default: Records(data + 1, size - 1); break;
  }
  return 0;
}
