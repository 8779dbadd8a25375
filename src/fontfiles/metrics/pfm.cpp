/*
 * Converts PFM bytes to and from a FONTMETRICS record. Reading checks the header and the tables it
 * relies on before it touches the record, then appends one character per code, fills in the
 * font-wide values and adds the kerning last, since pairs refer to the characters just appended.
 * Writing assigns codes to characters, collects and sorts the pairs, works out the offsets from
 * the name lengths and then emits the fields in strict file order, so the sizes behind the offsets
 * must match the bytes written. The path versions wrap the byte versions in file access.
 */
#include "fontfiles/metrics/pfm.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/core/cstrings.h"
#include "engine/core/points.h"
#include "fontfiles/metrics/metrics_writing.h"
#include "outlinefont/font/font.h"
#include "outlinefont/font/font_metrics.h"
#include "outlinefont/tables/name_text.h"
#include "outlinefont/tables/weight_names.h"

namespace {

constexpr size_t kHeaderSize = 117;
constexpr uint32_t kExtensionSize = 30;
constexpr int32_t kExtMetricsSize = 52;
constexpr size_t kNameMax = 254;
// 117 for the header, 30 for the extension, 52 for the extended metrics and 11 for "PostScript"
// with its terminator make 210; a change to any of these blocks moves it.
constexpr size_t kFaceOffset = 210;

using Bytes = metrics_writing::ByteReader;

// The class sits in the high four bits and only 1 to 5 are accepted: 0x21 gives 2, while 0x61 and
// 0x01 both give 0.
int32_t FamilyClassFromNibble(uint32_t pitchAndFamily) {
  const uint32_t n = pitchAndFamily >> 4;
  return n >= 1 && n <= 5 ? static_cast<int32_t>(n) : 0;
}

// Names longer than two characters are recased to one capital followed by small letters; shorter
// ones keep their case, and a weight without a name gives an empty string.
std::string WeightNameOf(int32_t weightClass) {
  if (weightClass == 0) return "All";
  const char* n = WeightNameFromIndex(WeightIndexFromValue(weightClass));
  std::string name = n ? n : "";
  if (name.size() > 2) {
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    for (size_t i = 1; i < name.size(); ++i) name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  }
  return name;
}

}  // namespace

int32_t ReadPfmBytes(FONTMETRICS& m, std::string_view data) {
  if (data.size() < kHeaderSize) return 1;
  const Bytes b(data);
  const uint32_t first = b.U8(95), last = b.U8(96);
  // Must come before the count below, an unsigned subtraction that would wrap. A single code is a
  // valid range: 32 to 32 counts 1.
  if (last < first) return -2;
  const uint32_t type = b.U16(66);
  const size_t count = last - first + 1;
  size_t widths = 0, extension = 0;
  if (type == 0x80) {
    widths = kHeaderSize;
    // The width table in this layout has one entry more than the range has codes, hence the extra
    // 2: for codes 32 to 255 the extension starts at 117 + 448 + 2 = 567.
    extension = kHeaderSize + 2 * count + 2;
  } else if (type == 0x81) {
    extension = kHeaderSize;
  } else {
    // Either layout holds the widths; a file of neither is no metrics file this reader knows,
    // not one of blank widths.
    return 1;
  }
  // A table the header claims but the file does not hold whole means the file was cut short;
  // reading zeros in its place would pass it off as a font of blank widths. The record is
  // left as it was.
  auto fits = [&](size_t at, size_t n) { return at <= data.size() && n <= data.size() - at; };
  if (extension && !fits(extension, kExtensionSize)) return 1;
  // This offset lies inside the extension, so it can be read only once the extension is known to
  // fit.
  if (type == 0x81) widths = b.U32(extension + 6);
  if (widths && !fits(widths, 2 * count)) return 1;
  const uint32_t extMetrics = extension ? b.U32(extension + 2) : 0;
  const uint32_t pairTable = extension ? b.U32(extension + 14) : 0;
  const uint32_t driverInfo = extension ? b.U32(extension + 22) : 0;
  if (extMetrics && !fits(extMetrics, kExtMetricsSize)) return 1;
  size_t pairs = pairTable;
  uint32_t pairCount = 0;
  if (pairTable && type == 0x80) {
    // Here the size field counts bytes, four to a pair. The other layout opens the table with a
    // 16-bit pair count, which the pair position then has to skip.
    pairCount = (extMetrics ? b.U16(extMetrics + 48) : 0) / 4;
  } else if (pairTable && type == 0x81) {
    if (!fits(pairTable, 2)) return 1;
    pairCount = b.U16(pairTable);
    pairs += 2;
  }
  if (pairCount && !fits(pairs, 4 * size_t{pairCount})) return 1;

  FONTINFO& info = m.info;
  const uint32_t pitchAndFamily = b.U8(90);
  info.windowsCharSet = static_cast<uint16_t>(b.U8(85));
  info.infoIndex3 = FamilyClassFromNibble(pitchAndFamily);
  if (!(pitchAndFamily & 1)) info.isFixedPitch = 1;

  // Characters already in the record stay in front, so code c of the file becomes index base + c -
  // first, both here and in the kerning.
  const int32_t base = m.CharacterCount();
  for (size_t i = 0; i < count; ++i) {
    const int32_t width = widths ? static_cast<int32_t>(b.U16(widths + 2 * i)) : 0;
    m.AddCharacter(m.encoding.NameAt(static_cast<int32_t>(first + i)), width);
  }
  // The header stores the default character relative to the first code, so it is added to base as
  // it stands; the count test refuses one beyond the range.
  if (const POINTGROUP* d = m.Character(base + static_cast<int32_t>(b.U8(97))); d && b.U8(97) < count && d->name)
    AssignString(&m.defaultGlyph, d->name);

  b.Text(b.U32(101), kNameMax);  // the device name: read, not used
  const std::string face = b.Text(b.U32(105), kNameMax);
  const std::string psName = extension ? b.Text(driverInfo, kNameMax) : std::string();

  info.unitsPerEm = 1000;
  AssignString(&info.copyright, b.Text(6, 60).c_str());
  info.ParseCopyright();
  for (char** s : {&info.fontName, &info.fullName, &info.extraNames[2]}) AssignString(s, psName.c_str());
  for (char** s : {&info.menuName, &info.appleName, &info.familyName}) AssignString(s, face.c_str());

  const bool italic = b.U8(80) != 0;
  info.weightClass = static_cast<int32_t>(b.U16(83));
  const std::string weight = WeightNameOf(info.weightClass);
  AssignString(&info.weightName, weight.c_str());
  std::string style = italic ? "Italic" : "";
  if (info.weightClass != 400) style += weight;
  AssignString(&info.styleName, style.empty() ? "Regular" : style.c_str());
  info.italicAngle = italic ? -12.0 : 0.0;
  // Weight 700 italic gives 0x21 and weight 700 upright 0x20; 0x40 is set only when neither bit
  // is, as for weight 400 upright.
  info.styleFlags = static_cast<uint16_t>((italic ? 1 : 0) | (info.weightClass > 500 ? 0x20 : 0));
  if (!info.styleFlags) info.styleFlags = 0x40;
  // A zero leaves the master's value as it was, and the same goes for the cap height and x-height
  // below.
  if (const int32_t ascent = b.I16(74)) m.master.ascender = ascent;

  if (extMetrics) {
    if (const int32_t under = b.I16(extMetrics + 32)) {
      // The file measures the underline downwards and the record upwards, so 100 becomes -100. A
      // zero offset leaves the thickness alone too.
      info.underlinePosition = static_cast<int16_t>(-under);
      info.underlineThickness = static_cast<int16_t>(b.I16(extMetrics + 34));
    }
    if (const int32_t cap = b.I16(extMetrics + 14)) m.master.capHeight = cap;
    if (const int32_t x = b.I16(extMetrics + 16)) m.master.xHeight = x;
  }
  for (uint32_t k = 0; k < pairCount; ++k) {
    const size_t at = pairs + 4 * k;
    const uint32_t left = b.U8(at), right = b.U8(at + 1);
    // Only codes from first to last were given characters above; any other would index a character
    // that is not from this file.
    if (left < first || left > last || right < first || right > last) continue;
    m.Character(base + static_cast<int32_t>(left - first))->kerning.Set(base + static_cast<int32_t>(right - first), b.I16(at + 2));
  }
  return 0;
}

int32_t ReadPfm(FONTMETRICS& metrics, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return 1;
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return 1;
  return ReadPfmBytes(metrics, data);
}

int32_t PfmBytes(const FONTMETRICS& m, int32_t flags, const FONT* font, std::string& out) {
  using namespace metrics_writing;
  const FONTINFO& info = m.info;
  const bool codePage = (flags & 0x1000) != 0;
  ENCODING working;
  // The codes are assigned from a working copy, so the default code page can stand in for the
  // record's encoding without changing the record.
  if (codePage || (m.encodingId != 0 && info.windowsCharSet == 0)) FillFromDefaultCodePage(working);
  else working.CopyFrom(&m.encoding);
  const CodeAssignment codes = AssignCodes(m, working);

  int32_t first = -1, last = -1;
  for (int32_t c = 0; c < 256; ++c)
    if (codes.entryOfCode[static_cast<size_t>(c)] >= 0) {
      if (first < 0) first = c;
      last = c;
    }
  if (first < 0) return -2;

  int32_t defaultChar = 0;
  {
    // The substitutes are tried in turn only while no character is found. One that is found but
    // has no code leaves 0, which stands for the first code of the range.
    int32_t entry = m.FindCharMetrics(m.defaultGlyph);
    for (const char* n : {"space", "bullet", "middot", "periodcentered"})
      if (entry < 0) entry = m.FindCharMetrics(n);
    if (entry >= 0 && codes.lastCode[static_cast<size_t>(entry)] >= 0) defaultChar = codes.lastCode[static_cast<size_t>(entry)] - first;
  }

  struct Pair {
    uint32_t left, right;
    int32_t value;
  };
  std::vector<Pair> pairs;
  for (int32_t c = first; c <= last; ++c) {
    const POINTGROUP* left = m.Character(codes.entryOfCode[static_cast<size_t>(c)]);
    if (!left) continue;
    for (int32_t k = 0; k < left->kerning.Count(); ++k) {
      const KEYVALUE& kv = left->kerning.Data()[k];
      if (kv.key < 0 || kv.key >= m.CharacterCount()) continue;
      const int32_t right = codes.lastCode[static_cast<size_t>(kv.key)];
      if (right >= 0) pairs.push_back({static_cast<uint32_t>(c), static_cast<uint32_t>(right), kv.value});
    }
  }
  // The order is that of the two code bytes read as one little-endian number: left 65 with right
  // 86 sorts as 86 * 256 + 65 = 22081. Sorting before the cut below means that the pairs dropped
  // are those with the highest keys.
  std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
    return (a.right << 8 | a.left) < (b.right << 8 | b.left);
  });
  // The count is a 16-bit field.
  if (pairs.size() > 0xFFFF) pairs.resize(0xFFFF);

  const std::string face = MenuName(info, 27);
  // Readers take the names to 254 characters.
  const std::string psName = PostScriptName(info).substr(0, kNameMax);
  // The parts follow each other without padding. With a face of 5 characters, a PostScript name of
  // 8 and codes 32 to 255, the name is at 216, the widths at 225 and the pairs at 225 + 448 = 673;
  // ten pairs make a file of 673 + 2 + 40 = 715 bytes.
  const uint32_t psOffset = static_cast<uint32_t>(kFaceOffset + face.size() + 1);
  const uint32_t extentOffset = static_cast<uint32_t>(psOffset + psName.size() + 1);
  const uint32_t codeCount = static_cast<uint32_t>(last - first + 1);
  const uint32_t pairOffset = extentOffset + 2 * codeCount;
  const uint32_t size = pairOffset + 2 + 4 * static_cast<uint32_t>(pairs.size());
  const SHORTRECT& box = m.master.bbox;
  const bool italic = info.styleFlags & 1;
  const bool bold = info.styleFlags & 0x20;
  const int32_t avgWidth = m.master.avgWidth;

  ByteWriter w;
  w.U16(0x0100);
  w.U32(size);
  w.Text(TruncateAtWordBreak(info.copyright, 60), 61);
  w.bytes.pop_back();  // 60 bytes: a full field needs no terminator
  w.U16(0x0081);
  w.U16(10);
  w.U16(300);
  w.U16(300);
  w.I16(box.yMax);
  // What the box height exceeds 1000 units by, or 0: yMax 900 and yMin -250 give 150. A yMin above
  // the baseline counts as 0.
  w.I16(std::max(0, box.yMax - std::min<int32_t>(box.yMin, 0) - 1000));
  w.U16(0);
  w.U8(italic ? 1 : 0);
  w.U8(0);
  w.U8(0);
  w.U16(static_cast<uint32_t>(info.weightClass >= 1 ? info.weightClass : (bold ? 700 : 400)));
  w.U8(codePage ? 0 : info.windowsCharSet);
  w.U16(0);
  w.I16(box.yMax - box.yMin);
  const int32_t familyClass = info.infoIndex3;
  // The reverse of what the reader does: class 2 in a proportional font gives 0x21, in a
  // fixed-pitch one 0x20.
  w.U8((familyClass >= 0 && familyClass <= 5 ? static_cast<uint32_t>(familyClass) << 4 : 0) | (info.isFixedPitch ? 0 : 1));
  w.U16(static_cast<uint32_t>(avgWidth));
  w.U16(static_cast<uint32_t>(m.master.maxWidth));
  w.U8(static_cast<uint32_t>(first));
  w.U8(static_cast<uint32_t>(last));
  w.U8(static_cast<uint32_t>(defaultChar));
  w.U8(0);
  w.U16(0);
  // The device name follows the header, extension and extended metrics: 117 + 30 + 52 = 199. The
  // 147 below is the same sum without the metrics.
  w.U32(199);
  w.U32(kFaceOffset);
  w.U32(0);
  w.U32(0);
  // The extension.
  w.U16(kExtensionSize);
  w.U32(147);
  w.U32(extentOffset);
  w.U32(0);
  w.U32(pairOffset);
  w.U32(0);
  w.U32(psOffset);
  w.U32(0);
  // The extended text metrics.
  int32_t capHeight = m.master.capHeight, descent = std::abs(m.master.descender);
  if (font && font->ttInfo.unitsPerEm) {
    // Brings the font's own units to those of the record: with 2048 and 1000 units per em, an
    // ascender of 1434 becomes 700. The test above also keeps a zero out of the division.
    const double s = static_cast<double>(info.unitsPerEm) / font->ttInfo.unitsPerEm;
    capHeight = RoundToInt32(font->ttInfo.ascenderCopy * s);
    descent = std::abs(RoundToInt32(font->ttInfo.descenderCopy * s));
  }
  for (int32_t v : {kExtMetricsSize, 240, 0, 1000, 3, 1000, 1000}) w.I16(v);
  w.I16(capHeight);
  w.I16(m.master.xHeight);
  w.I16(m.master.capHeight);
  w.I16(descent);
  w.I16(RoundToInt32(info.italicAngle * -10));
  for (int32_t v : {700, -100, 100, 100}) w.I16(v);
  w.I16(-info.underlinePosition);
  w.I16(info.underlineThickness);
  for (int32_t v : {50, 100, 25, 25}) w.I16(v);
  w.I16((m.master.xHeight - info.underlineThickness) / 2);
  w.I16(info.underlineThickness);
  w.I16(static_cast<int32_t>(pairs.size()));
  w.I16(0);
  w.Text("PostScript", 11);
  w.Text(face, face.size() + 1);
  w.Text(psName, psName.size() + 1);
  // A code inside the range without a character still needs its entry, or later widths would shift
  // to the wrong codes; it gets the average width.
  for (int32_t c = first; c <= last; ++c) {
    const POINTGROUP* g = m.Character(codes.entryOfCode[static_cast<size_t>(c)]);
    w.U16(static_cast<uint32_t>(g ? g->width : avgWidth));
  }
  w.U16(static_cast<uint32_t>(pairs.size()));
  for (const Pair& p : pairs) {
    w.U8(p.left);
    w.U8(p.right);
    w.I16(p.value);
  }
  out = std::move(w.bytes);
  return 0;
}

// The bytes are complete before the path is touched, so a font without codes returns its error
// with no file access.
int32_t WritePfm(const FONTMETRICS& metrics, const std::string& path, int32_t flags, const FONT* font) {
  std::string bytes;
  if (const int32_t r = PfmBytes(metrics, flags, font, bytes)) return r;
  return metrics_writing::WriteWhole(path, bytes);
}
