/*
 * Reads, holds and writes the font's PostScript table: a fixed header and one name per glyph, kept
 * either as an index into the standard list or as free text. Reading brings the versions it
 * accepts into that one list, sized by maxp's glyph count, and then copies the names into the
 * glyphs of glyf, so maxp has to be available first. AddName and RemoveNames keep list positions
 * equal to glyph numbers. Writing folds texts back to standard indices where it can and picks
 * version 2.0 or 3.0 itself, whatever version was read.
 */
#include "truetype/sfnt/post_table.h"

#include "truetype/sfnt/be_bytes.h"
#include "truetype/sfnt/metrics_tables.h"
#include "truetype/sfnt/os2_table.h"
#include "truetype/sfnt/ttf.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <unordered_map>

namespace {

// The position is the index stored in the font, so entries must not be reordered or dropped:
// "space" is 3 and "A" is 36.
constexpr const char* kStandardNames[] = {
    ".notdef", "null", "CR", "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand",
    "quotesingle", "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero",
    "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less",
    "equal", "greater", "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N",
    "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright",
    "asciicircum", "underscore", "grave", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n",
    "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde",
    "Adieresis", "Aring", "Ccedilla", "Eacute", "Ntilde", "Odieresis", "Udieresis", "aacute", "agrave",
    "acircumflex", "adieresis", "atilde", "aring", "ccedilla", "eacute", "egrave", "ecircumflex", "edieresis",
    "iacute", "igrave", "icircumflex", "idieresis", "ntilde", "oacute", "ograve", "ocircumflex", "odieresis",
    "otilde", "uacute", "ugrave", "ucircumflex", "udieresis", "dagger", "degree", "cent", "sterling", "section",
    "bullet", "paragraph", "germandbls", "registered", "copyright", "trademark", "acute", "dieresis", "notequal",
    "AE", "Oslash", "infinity", "plusminus", "lessequal", "greaterequal", "yen", "mu", "partialdiff",
    "summation", "product", "pi", "integral", "ordfeminine", "ordmasculine", "Omega", "ae", "oslash",
    "questiondown", "exclamdown", "logicalnot", "radical", "florin", "approxequal", "increment",
    "guillemotleft", "guillemotright", "ellipsis", "nbspace", "Agrave", "Atilde", "Otilde", "OE", "oe",
    "endash", "emdash", "quotedblleft", "quotedblright", "quoteleft", "quoteright", "divide", "lozenge",
    "ydieresis", "Ydieresis", "fraction", "currency", "guilsinglleft", "guilsinglright", "fi", "fl",
    "daggerdbl", "middot", "quotesinglbase", "quotedblbase", "perthousand", "Acircumflex", "Ecircumflex",
    "Aacute", "Edieresis", "Egrave", "Iacute", "Icircumflex", "Idieresis", "Igrave", "Oacute", "Ocircumflex",
    "apple", "Ograve", "Uacute", "Ucircumflex", "Ugrave", "dotlessi", "circumflex", "tilde", "overscore",
    "breve", "dotaccent", "ring", "cedilla", "hungarumlaut", "ogonek", "caron", "Lslash", "lslash", "Scaron",
    "scaron", "Zcaron", "zcaron", "brokenbar", "Eth", "eth", "Yacute", "yacute", "Thorn", "thorn", "minus",
    "multiply", "onesuperior", "twosuperior", "threesuperior", "onehalf", "onequarter", "threequarters",
    "franc", "Gbreve", "gbreve", "Idot", "Scedilla", "scedilla", "Cacute", "cacute", "Ccaron", "ccaron",
    "dslash"};
// Lookups check an index against the count, not against the array, so the two must agree.
static_assert(std::size(kStandardNames) == kStandardGlyphNameCount);

// Other readers know these indices by their published names: a text equal to ours must stay
// a text, or it would read back as another name.
bool SpelledOurWay(int32_t index) {
  // Reading an index still yields these spellings; only the way back from text to index is barred.
  // A glyph whose text is "null" is therefore written with a string of its own instead of index 1.
  switch (index) {
    case 1: case 2: case 168: case 172: case 195: case 218: case 250: case 257: return true;
    default: return false;
  }
}

// The match is exact and case-sensitive: "A" gives 36 and "a" gives 68. -1 tells DoWrite to keep
// the text, either because it is not in the list or because its spelling is one of ours.
int32_t FindStandardName(const std::string& text) {
  for (int32_t i = 0; i < kStandardGlyphNameCount; ++i)
    if (text == kStandardNames[i]) return SpelledOurWay(i) ? -1 : i;
  return -1;
}

}  // namespace

const char* GetStandardGlyphName(int32_t index) {
  return index >= 0 && index < kStandardGlyphNameCount ? kStandardNames[index] : nullptr;
}

// Text wins over the index when both are set. Unlike GetGlyphName, an index outside the list gives
// ".notdef" here and not an empty string.
std::string GlyphNameText(const TTGlyphName& name) {
  if (!name.text.empty()) return name.text;
  const char* standard = GetStandardGlyphName(name.standardIndex);
  return standard ? standard : ".notdef";
}

postTABLE::postTABLE(TTF* owner, uint32_t lengthIn, uint32_t checksumIn, uint32_t offsetIn)
    : TTF_TABLE(kKnownTags[kTagpost].tag, owner, lengthIn, checksumIn, offsetIn) {}

TTObject* postTABLE::Clone() const { return FinishClone(new (std::nothrow) postTABLE(nullptr, 0, 0, 0)); }

// The base part is copied before the type is checked, so a source of another type still replaces
// state, error and children but leaves the header fields and names as they were.
void postTABLE::CopyFrom(const TTObject& source) {
  TTObject::CopyFrom(source);
  const auto* src = dynamic_cast<const postTABLE*>(&source);
  if (!src || src == this) return;
  CopyTableFields(*src);
  version = src->version;
  italicAngle = src->italicAngle;
  underlinePosition = src->underlinePosition;
  underlineThickness = src->underlineThickness;
  isFixedPitch = src->isFixedPitch;
  minMemType42 = src->minMemType42, maxMemType42 = src->maxMemType42;
  minMemType1 = src->minMemType1, maxMemType1 = src->maxMemType1;
  names = src->names;
  hasNames = src->hasNames;
}

// Resets the table to defaults without any names, so the next write gives version 3.0 unless names
// are added in between.
void postTABLE::Update() {
  error_ = kTTErrNone;
  state_ = kTTStateNew;
  const TTF* font = GetFont();
  const OS2TABLE* os2 = font ? font->GetOS2() : nullptr;
  version = 0x00010000;
  italicAngle = 0;
  underlinePosition = 0;
  // Taken from OS/2 as it stands now, so that table needs its strikeout size before this call;
  // without an OS/2 table the thickness is 0.
  underlineThickness = os2 ? os2->yStrikeoutSize : 0;
  isFixedPitch = minMemType42 = maxMemType42 = minMemType1 = maxMemType1 = 0;
  names.clear();
  hasNames = false;
}

std::string postTABLE::GetGlyphName(int32_t glyph) const {
  if (!hasNames || glyph < 0 || static_cast<size_t>(glyph) >= names.size()) return "";
  const TTGlyphName& n = names[static_cast<size_t>(glyph)];
  if (!n.text.empty()) return n.text;
  const char* standard = GetStandardGlyphName(n.standardIndex);
  return standard ? standard : "";
}

// The new name must land at index glyphsBefore, the number of its glyph. With 3 names and
// glyphsBefore 5, two .notdef entries are added and the name becomes entry 5; a longer list is cut
// to 5 first.
void postTABLE::AddName(const TTGlyphName& name, int32_t glyphsBefore) {
  if (!hasNames) {
    hasNames = true;
    names.clear();
  }
  names.resize(static_cast<size_t>(std::max(glyphsBefore, 0)), TTGlyphName{0, {}});
  names.push_back(name);
  state_ = kTTStateChanged;
}

// Removes the half-open range first to end, so 2 and 5 take out entries 2, 3 and 4 and later names
// move down with their glyphs. The list may be shorter than the glyph count, hence the clamp of
// end; end must not be below first.
void postTABLE::RemoveNames(uint16_t first, uint16_t end) {
  if (!hasNames || first >= names.size()) return;
  names.erase(names.begin() + first, names.begin() + std::min<size_t>(end, names.size()));
  state_ = kTTStateChanged;
}

// The header is kept for every version, but a version not handled below returns with hasNames
// false and leaves the glyphs' own names alone.
int32_t postTABLE::DoRead() {
  if (!PrepareRead()) return error_;
  std::vector<uint8_t> bytes;
  if (!ReadWholeTable(bytes)) return error_;
  BEReader r(bytes.data(), bytes.size());
  version = r.U32();
  italicAngle = r.U32();
  underlinePosition = r.I16();
  underlineThickness = r.I16();
  isFixedPitch = r.U32();
  minMemType42 = r.U32();
  maxMemType42 = r.U32();
  minMemType1 = r.U32();
  maxMemType1 = r.U32();
  names.clear();
  hasNames = false;
  const TTF* font = GetFont();
  const maxpTABLE* maxp = font ? font->GetMaxp() : nullptr;
  // Without maxp the list has no entries, whatever number of names the table holds.
  const uint32_t n = maxp ? maxp->numGlyphs : 0;
  if (version != 0x00010000 && version != 0x00020000 && version != 0x00025000) return error_;
  hasNames = true;
  names.assign(n, TTGlyphName{0, {}});
  if (version == 0x00010000) {
    // Version 1.0 stores no names: glyph i bears standard name i. Glyphs from 258 on keep index 0,
    // .notdef.
    for (uint32_t i = 0; i < std::min<uint32_t>(n, kStandardGlyphNameCount); ++i) names[i].standardIndex = static_cast<int16_t>(i);
  } else if (version == 0x00020000) {
    // The table's own count may differ from maxp's. It decides where the strings start, while the
    // list keeps maxp's size and entries without an index stay .notdef.
    const uint32_t count = r.U16();
    std::vector<uint16_t> indices;
    // The count is bounded by what the table holds.
    for (uint32_t i = 0; i < count && r.Has(2); ++i) indices.push_back(r.U16());
    std::vector<std::string> texts;
    // Strings follow one another, each behind a length byte, up to the end of the table. They can
    // only be found by walking them in order, so one that is cut off ends the walk.
    while (r.Has(1)) {
      const uint8_t length = r.U8();
      const uint8_t* text = r.Take(length);
      if (!text) break;
      texts.emplace_back(reinterpret_cast<const char*>(text), length);
    }
    for (uint32_t i = 0; i < std::min<uint32_t>(n, static_cast<uint32_t>(indices.size())); ++i) {
      const uint16_t k = indices[i];
      // Indices from 258 on count into the strings: 258 is the first and 260 the third, texts[2].
      if (k < kStandardGlyphNameCount) names[i].standardIndex = static_cast<int16_t>(k);
      else if (k != 0xFFFF && k - kStandardGlyphNameCount < static_cast<int32_t>(texts.size()))
        names[i].SetName(texts[k - kStandardGlyphNameCount]);
      // 0xFFFF and texts that were not read are .notdef.
    }
  } else {
    for (uint32_t i = 0; i < n && r.Has(1); ++i)
      names[i].standardIndex = static_cast<int16_t>(static_cast<int32_t>(i) + static_cast<int8_t>(r.U8()));
  }
  if (glyfTABLE* glyf = font ? font->GetGlyf() : nullptr)
    for (uint32_t i = 0; i < n && static_cast<int32_t>(i) < glyf->GetGlyphCount(); ++i)
      if (TTGLYPH* g = glyf->GetGlyph(static_cast<int32_t>(i))) {
        // Each glyph holds a copy of its name, so a later change to the list does not reach it
        // through this code.
        g->name = names[i];
        g->SetState(kTTStateChanged);
      }
  return error_;
}

// Works on the table as well as the file: texts equal to a standard name are turned into indices
// in the list, and the version field takes the value written.
int32_t postTABLE::DoWrite() {
  if (!PrepareWrite()) return error_;
  error_ = kTTErrNone;
  const TTF* font = GetFont();
  const uint32_t n = font ? font->GetNumGlyphs() : 0;
  std::vector<uint16_t> indices;
  std::vector<uint8_t> data;
  bool needed = false;
  if (hasNames) {
    // Exactly one name per glyph; glyphs past the list are .notdef.
    names.resize(std::max<size_t>(names.size(), n), TTGlyphName{0, {}});
    for (uint32_t i = 0; i < n; ++i) {
      TTGlyphName& name = names[i];
      if (!name.text.empty()) {
        const int32_t standard = FindStandardName(name.text);
        if (standard >= 0) name = TTGlyphName{static_cast<int16_t>(standard), {}};
      }
      // Names that are all index 0 or 1 are not worth storing, so such a font goes out as version
      // 3.0, just like one without names. A single text or higher index makes every glyph's index
      // go out.
      needed = needed || !name.text.empty() || name.standardIndex > 1;
    }
  }
  if (needed) {
    // Strings are numbered from 258 in the order they are first met, which must also be their
    // order in data. If glyphs 4 and 9 are both "foo", the first text, both get index 258 and the
    // string is written once.
    uint32_t next = kStandardGlyphNameCount;
    // A text goes out once, however many glyphs bear it: the names a table gives many glyphs
    // would otherwise be written as many times.
    std::unordered_map<std::string_view, uint16_t> written;
    for (uint32_t i = 0; i < n; ++i) {
      const TTGlyphName& name = names[i];
      // The length is stored in one byte, so a text is cut to 255 bytes, and texts that agree that
      // far share one string. The map's keys point into names, which must not change until the
      // loop is done.
      const std::string_view text(name.text.data(), std::min<size_t>(name.text.size(), 255));
      const auto before = text.empty() ? written.end() : written.find(text);
      // Every text is kept: a cut after some amount of text would leave the later glyphs
      // without names for every reader. Only the 16-bit index limits them.
      if (before != written.end()) {
        indices.push_back(before->second);
      } else if (!text.empty() && next > 0xFFFF) {
        // No index is left for another new text, so the glyph becomes .notdef; texts already
        // written can still be shared.
        indices.push_back(0);
      } else if (!text.empty()) {
        written.emplace(text, static_cast<uint16_t>(next));
        indices.push_back(static_cast<uint16_t>(next++));
        data.push_back(static_cast<uint8_t>(text.size()));
        data.insert(data.end(), text.begin(), text.end());
      } else {
        indices.push_back(name.standardIndex >= 0 && name.standardIndex < kStandardGlyphNameCount
                              ? static_cast<uint16_t>(name.standardIndex)
                              : 0);
      }
    }
  }
  version = needed ? 0x00020000 : 0x00030000;
  // The header takes 32 bytes, and for version 3.0 it is the whole table.
  std::vector<uint8_t> out;
  PutU32(out, version);
  PutU32(out, italicAngle);
  PutU16(out, static_cast<uint16_t>(underlinePosition));
  PutU16(out, static_cast<uint16_t>(underlineThickness));
  for (uint32_t v : {isFixedPitch, minMemType42, maxMemType42, minMemType1, maxMemType1}) PutU32(out, v);
  if (needed) {
    PutU16(out, n);
    for (uint16_t k : indices) PutU16(out, k);
    out.insert(out.end(), data.begin(), data.end());
  }
  WriteData(out.data(), 1, static_cast<int32_t>(out.size()));
  return error_;
}
