/*
 * Turns a FONTMETRICS record into AFM and INF text. AfmText and InfText each build the whole text
 * in a string stream, leaving the record unchanged, and WriteAfm and WriteInf pass the finished
 * string to WriteWhole. In the AFM text the codes are assigned first, since the character count,
 * the coded lines and the uncoded lines all rest on them. Counts stand before the lines they
 * count, so a counting loop and its printing loop must apply the same tests.
 */
#include "fontfiles/metrics/afm_writer.h"

#include <cstdio>
#include <locale>
#include <sstream>

#include "engine/core/engine_prefs.h"
#include "fontfiles/metrics/metrics_writing.h"
#include "outlinefont/font/font_metrics.h"

using namespace metrics_writing;

namespace {

constexpr const char* kEol = "\r\n";

// Null and empty strings both count as absent, so their keyword line is left out.
bool Set(const char* s) { return s && *s; }

std::string Fixed2(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// `c.name` must not be null; AfmText passes only entries that `written` accepts. The box goes out
// in the order ReadCharacters takes it: xMin, yMin, xMax, yMax.
void CharLine(std::ostream& out, int32_t code, const POINTGROUP& c) {
  const SHORTRECT& b = c.bounds;
  out << "C " << code << " ; WX " << c.width << " ; N " << c.name << " ; B " << b.xMin << ' ' << b.yMin << ' ' << b.xMax
      << ' ' << b.yMax << " ;" << kEol;
}

}  // namespace

void WriteAfmNameLines(std::ostream& out, const FONTINFO& info) {
  if (Set(info.notice)) out << "Comment Copyright " << info.notice << kEol;
  if (info.uniqueId > 0) out << "Comment UniqueID " << info.uniqueId << kEol;
  out << "Comment Panose";
  // Without the cast a uint8_t would be streamed as a raw character, not as a number.
  for (uint8_t d : info.classification) out << ' ' << static_cast<unsigned>(d);
  out << kEol;
  if (Set(info.fullName)) out << "FullName " << info.fullName << kEol;
  if (Set(info.fontName)) out << "FontName " << info.fontName << kEol;
  if (const char* family = FamilyName(info)) out << "FamilyName " << family << kEol;
}

std::string AfmText(const FONTMETRICS& m, int32_t flags) {
  const FONTINFO& info = m.info;
  const MASTERINFO& mi = m.master;
  std::ostringstream out;
  // Keeps a global locale from grouping digits, such as 1000 as "1,000".
  out.imbue(std::locale::classic());
  out << "StartFontMetrics 2.0" << kEol;
  WriteAfmNameLines(out, info);
  if (Set(info.weightName)) out << "Weight " << info.weightName << kEol;
  if (Set(info.copyright)) out << "Notice " << info.copyright << kEol;
  if (Set(info.version)) out << "Version " << info.version << kEol;
  out << "IsFixedPitch " << (info.isFixedPitch ? "true" : "false") << kEol;
  out << "ItalicAngle " << Fixed2(info.italicAngle) << kEol;
  out << "FontBBox " << mi.bbox.xMin << ' ' << mi.bbox.yMin << ' ' << mi.bbox.xMax << ' ' << mi.bbox.yMax << kEol;
  out << "Ascender " << mi.ascender << kEol << "Descender " << mi.descender << kEol << "XHeight " << mi.xHeight << kEol
      << "CapHeight " << mi.capHeight << kEol << "UnderlinePosition " << info.underlinePosition << kEol
      << "UnderlineThickness " << info.underlineThickness << kEol;
  if (info.StemSnapHCount() > 0) out << "StdHW " << mi.stemSnapH[0] << kEol;
  if (info.StemSnapVCount() > 0) out << "StdVW " << mi.stemSnapV[0] << kEol;
  const bool standard = StandardEncodingChosen(m, flags);
  out << "EncodingScheme "
      << (standard ? "AdobeStandardEncoding" : info.windowsCharSet == 204 ? "AdobeStandardCyrillic" : "FontSpecific")
      << kEol;

  // Only a record with a nonzero encodingId and character set 0, as ReadText leaves after a
  // standard EncodingScheme, starts from the default code page; others start from their own
  // encoding.
  ENCODING working;
  if (m.encodingId == 0 || info.windowsCharSet != 0) working.CopyFrom(&m.encoding);
  else FillFromDefaultCodePage(working);
  const CodeAssignment codes = AssignCodes(m, working);
  const std::vector<int32_t> order = SortedEntries(m);
  // Unnamed and .notdef entries get no line, and neither does an index without a character.
  auto written = [&](int32_t i) {
    const POINTGROUP* c = m.Character(i);
    return c && c->name && !IsNotdef(c->name);
  };
  // Counts lines, not characters: an entry standing at two codes adds two, as it is printed twice
  // below.
  int32_t lines = 0;
  for (int32_t i : codes.entryOfCode) lines += written(i) ? 1 : 0;
  for (int32_t i : order) lines += written(i) && !codes.used[static_cast<size_t>(i)] ? 1 : 0;
  out << "StartCharMetrics " << lines << kEol;
  for (int32_t code = 0; code < 256; ++code)
    if (const int32_t i = codes.entryOfCode[static_cast<size_t>(code)]; written(i)) CharLine(out, code, *m.Character(i));
  // Entries left without a code follow with -1, which ReadCharacters keeps out of the encoding.
  for (int32_t i : order)
    if (written(i) && !codes.used[static_cast<size_t>(i)]) CharLine(out, -1, *m.Character(i));
  out << "EndCharMetrics" << kEol;

  int32_t pairs = 0;
  for (int32_t i : order)
    if (written(i))
      for (int32_t k = 0; k < m.Character(i)->kerning.Count(); ++k) {
        const KEYVALUE& kv = m.Character(i)->kerning.Data()[k];
        // Pairs of value 0, or whose right character is missing or unnamed, are neither counted
        // nor printed.
        pairs += kv.value != 0 && m.Character(kv.key) && m.Character(kv.key)->name ? 1 : 0;
      }
  if (pairs > 0) {
    out << "StartKernData" << kEol << "StartKernPairs " << pairs << kEol;
    for (int32_t i : order) {
      if (!written(i)) continue;
      const POINTGROUP& left = *m.Character(i);
      for (int32_t k = 0; k < left.kerning.Count(); ++k) {
        const KEYVALUE& kv = left.kerning.Data()[k];
        const POINTGROUP* right = m.Character(kv.key);
        if (kv.value != 0 && right && right->name)
          out << "KPX " << left.name << ' ' << right->name << ' ' << kv.value << kEol;
      }
      // The blank line parts the groups of left characters; NextLine skips it, so it does not end
      // the pairs on reading.
      if (left.kerning.Count() > 0) out << kEol;
    }
    out << "EndKernPairs" << kEol << "EndKernData" << kEol;
  }
  out << "EndFontMetrics" << kEol;
  return out.str();
}

std::string InfText(const FONTMETRICS& m, int32_t flags) {
  const FONTINFO& info = m.info;
  std::ostringstream out;
  out.imbue(std::locale::classic());
  if (Set(info.fontName)) out << "FontName (" << info.fontName << ")" << kEol;
  if (Set(info.fullName)) out << "FullName (" << info.fullName << ")" << kEol;
  if (const char* family = FamilyName(info)) out << "FamilyName (" << family << ")" << kEol;
  if (Set(info.version)) out << "Version (" << info.version << ")" << kEol;
  out << "isFixedPitch " << (info.isFixedPitch ? "true" : "false") << kEol;
  const uint16_t set = info.windowsCharSet;
  const char* charSet = "custom";
  const char* encoding = "SpecificEncoding";
  // Follows the character set alone: a set of 204 gives "true" even when the standard encoding is
  // chosen below.
  bool pi = set != 0;
  if (StandardEncodingChosen(m, flags)) {
    charSet = "isoadobe";
    encoding = "StandardEncoding";
  } else if (set == 204) {
    charSet = info.styleFlags & 1 ? "cyrillicit.cs" : "cyrillicreg.cs";
    encoding = "cyrillic.enc";
  } else if (set == 238) {
    charSet = "ce.cs";
    encoding = "ce.enc";
  }
  out << "CharacterSet (" << charSet << ")" << kEol << "Encoding (" << encoding << ")" << kEol << "Pi "
      << (pi ? "true" : "false") << kEol;
  out << "ItalicAngle ";
  // Negative zero also equals 0, so it prints as "0" and not "-0".
  if (info.italicAngle == 0) out << '0';
  else out << info.italicAngle;
  out << kEol << "CapHeight " << m.master.capHeight << kEol << "UnderlinePosition " << info.underlinePosition << kEol
      << "UnderlineThickness " << info.underlineThickness << kEol;
  if (info.StemSnapVCount() > 0) out << "StemWidth " << m.master.stemSnapV[0] << kEol;
  // The second PANOSE digit: 2 to 10 are serif styles, while 0, 1 and the sans styles from 11 up
  // give "false".
  const uint8_t serif = info.classification[1];
  out << "Serif " << (serif >= 2 && serif <= 10 ? "true" : "false") << kEol;
  if (const char* apple = Set(info.appleName) ? info.appleName : info.fontName; Set(apple))
    out << "AppleName (" << apple << ")" << kEol;
  const std::string menu = MenuName(info, 27);
  for (const char* key : {"MSMenuName (", "VPMenuName (", "WORDMenuName ("}) out << key << menu << ")" << kEol;
  if (info.appleFondId != 0) out << "AppleFONDID " << info.appleFondId << kEol;
  const bool italic = info.styleFlags & 1, bold = info.styleFlags & 0x20;
  out << "VPStyle (" << (bold ? (italic ? 'T' : 'B') : (italic ? 'I' : 'N')) << ")" << kEol;
  // The preference changes only the number written here; the CharacterSet, Encoding and Pi lines
  // above still follow 204.
  const bool zero = set == 204 && EnginePrefs().cyrillicCharSetZero;
  out << "WindowsCharSet " << (zero ? 0 : set) << kEol;
  out << "WindowsFirstChar 32" << kEol << "WindowsLastChar 255" << kEol;
  return out.str();
}

int32_t WriteAfm(const FONTMETRICS& metrics, const std::string& path, int32_t flags) {
  return WriteWhole(path, AfmText(metrics, flags));
}

int32_t WriteInf(const FONTMETRICS& metrics, const std::string& path, int32_t flags) {
  return WriteWhole(path, InfText(metrics, flags));
}
