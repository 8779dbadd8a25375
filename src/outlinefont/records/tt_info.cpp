/*
 * Builds, edits, copies and compares the data a font keeps for TrueType output. A TTFONTINFO
 * starts from SetDefaults for 2048 units per em; callers then edit names and zone deltas, change
 * the em, merge instruction blocks or copy selected parts. Name text arrives escaped, is held as
 * 16-bit units in a NAMERECORD and leaves through GetEscapedText; platformId decides the digits
 * per escape, so it must be set before the text. The name lists hold raw pointers that TTFONTINFO
 * owns and FreeData deletes. Instruction blocks belong to one units-per-em value, so both
 * em-changing calls drop them.
 */
#include "outlinefont/records/tt_info.h"

#include "engine/core/engine_prefs.h"
#include "foundation/text_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <type_traits>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

namespace {

// The smallest ppem at which the scaled width reaches pixels - 0.5, the point where it rounds up
// to that many pixels. For upm 1000, width 80 and 2 pixels: 1000 * 3 / 160 = 18.75, so 19; at 19
// ppem the stem measures 1.52 pixels, at 18 only 1.44. The width must not be 0; SetWidth checks
// that.
uint16_t Threshold(int32_t upm, int32_t width, int32_t pixels) {
  double t = std::ceil(static_cast<double>(upm) * (2 * pixels - 1) / (2.0 * width));
  // A narrow stem in a large em can pass 16 bits: upm 16000, width 1 and 6 pixels give 88000,
  // stored as 65535 rather than wrapped.
  return static_cast<uint16_t>(std::clamp(t, 0.0, 65535.0));
}

// The cast drops the fraction toward zero, for negative results too: 1001 * -0.25 = -250.25 gives
// -250.
int32_t Truncated(int32_t upm, double fraction) { return static_cast<int32_t>(upm * fraction); }

// Rounds to nearest with exact halves going down: 2.5 becomes ceil(2.0) = 2 and -2.5 becomes
// ceil(-3.0) = -3.
int32_t Rescaled(int32_t v, double f) {
  double r = std::ceil(v * f - 0.5);
  // The clamp comes before the cast because converting an out-of-range double to int32_t is
  // undefined.
  return static_cast<int32_t>(std::clamp(r, -2147483648.0, 2147483647.0));
}

// Ascending, and each size fits the single byte that a ppem list gives it.
constexpr uint8_t kStandardPpems[23] = {9, 10, 11, 12, 13, 15, 16, 17, 19, 21, 24, 27, 29, 32, 33, 37, 42, 46, 50, 54, 58, 67, 75};

}  // namespace

// Clear has to come first: SetWidth fills only thresholds that are 0, and the array has no initial
// values of its own.
FONTSTEM::FONTSTEM(int32_t stemWidth, int32_t upm) {
  Clear();
  SetWidth(stemWidth, upm);
}

void FONTSTEM::Clear() {
  std::fill_n(thresholds, 5, 0);
  value = 0;
  std::memset(name, 0, sizeof name);
  width = 0;
}

// Thresholds that are already set survive, so values given beforehand are kept. For the same
// reason a second call with another width changes the width but not the old thresholds; call Clear
// first to have them computed anew.
void FONTSTEM::SetWidth(int32_t stemWidth, int32_t upm) {
  width = static_cast<uint16_t>(stemWidth);
  // Tested after the narrowing to 16 bits, so a width of 65536 counts as 0 too. Without this
  // return Threshold would divide by zero.
  if (width == 0) return;
  for (int32_t n = 2; n <= 6; ++n)
    if (thresholds[n - 2] == 0) thresholds[n - 2] = Threshold(upm, width, n);
}

// strncmp stops at the terminator, so bytes left behind a shorter name do not matter, and it stays
// within the array when a name fills all 64 bytes.
bool FONTSTEM::Equals(const FONTSTEM& o) const {
  return width == o.width && value == o.value && std::memcmp(thresholds, o.thresholds, sizeof thresholds) == 0 &&
         std::strncmp(name, o.name, sizeof name) == 0;
}

void NAMEDSPAN::Clear() {
  position = width = 0;
  std::memset(name, 0, sizeof name);
}

// The width keeps its sign: Set(120, 100) gives position 120 and width -20, which SameSpan treats
// as equal to Set(100, 120). Any earlier name is lost through Clear.
void NAMEDSPAN::Set(int32_t a, int32_t b) {
  Clear();
  position = static_cast<int16_t>(a);
  width = static_cast<int16_t>(b - a);
}

// The second test turns the other span round: position 100, width 20 matches position 120, width
// -20, since 120 + -20 = 100 and 20 = -(-20). The sums are done in int, so they cannot overflow 16
// bits.
bool NAMEDSPAN::SameSpan(const NAMEDSPAN& o) const {
  return (position == o.position && width == o.width) ||
         (position == o.position + o.width && width == -o.width);
}

bool NAMEDSPAN::Equals(const NAMEDSPAN& o) const { return SameSpan(o) && std::strncmp(name, o.name, sizeof name) == 0; }

// Uses free because SetUnits allocates with malloc. Pointer and length are reset together, so a
// second call, as when the destructor follows, does nothing harmful.
void NAMERECORD::FreeText() {
  std::free(text);
  text = nullptr;
  length = 0;
}

// Stores a private copy without a terminator, so length alone marks the end. The old text is freed
// before the copy, so units must not point into this record's own text.
void NAMERECORD::SetUnits(const uint16_t* units, int32_t count) {
  FreeText();
  // length has 16 bits; longer input is cut to 65535 units and a negative count becomes 0.
  count = std::clamp(count, 0, 0xFFFF);
  if (count == 0 || !units) return;
  text = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * static_cast<size_t>(count)));
  // At this point the old text is gone and length is 0, so a caller that catches the exception
  // finds an empty but valid record.
  if (!text) throw std::bad_alloc();
  std::memcpy(text, units, sizeof(uint16_t) * static_cast<size_t>(count));
  length = static_cast<uint16_t>(count);
}

// Frees the text before it reads other, so other must be a different record: the self test in
// Assign comes too late to keep the text.
void NAMERECORD::Init(const NAMERECORD& other) {
  FreeText();
  nameId = 0;
  platformId = 3;
  encodingId = 1;
  languageId = 1033;
  Assign(other);
}

void NAMERECORD::Assign(const NAMERECORD& other) {
  // Needed because SetUnits frees this record's text before reading the source.
  if (&other == this) return;
  SetUnits(other.text, other.length);
  nameId = other.nameId;
  platformId = other.platformId;
  encodingId = other.encodingId;
  languageId = other.languageId;
}

// Lengths are compared before memcmp, which bounds the read in both texts, and the test for 0
// keeps null text pointers away from memcmp.
bool NAMERECORD::Equals(const NAMERECORD& o) const {
  return nameId == o.nameId && platformId == o.platformId && encodingId == o.encodingId &&
         languageId == o.languageId && length == o.length &&
         (length == 0 || std::memcmp(text, o.text, sizeof(uint16_t) * length) == 0);
}

// The name id has no wildcard: -1 there matches nothing, as the stored ids are unsigned. Stored
// 0xFFFF is 65535 and is not taken for -1 either.
bool NAMERECORD::Matches(int32_t platform, int32_t encoding, int32_t language, int32_t id) const {
  return nameId == id && (platform == -1 || platformId == platform) && (encoding == -1 || encodingId == encoding) &&
         (language == -1 || languageId == language);
}

// size counts 16-bit units, including the terminator. With length 10 and size 4, three units are
// copied and out[3] becomes 0; an empty record gives just the terminator.
void NAMERECORD::GetText(uint16_t* out, int32_t size) const {
  if (!out || size <= 0) return;
  int32_t n = std::min<int32_t>(length, size - 1);
  if (n > 0) std::memcpy(out, text, sizeof(uint16_t) * static_cast<size_t>(n));
  out[std::max(n, 0)] = 0;
}

namespace {

// Units from escaped text of 8- or 16-bit characters.
template <typename Char>
std::vector<uint16_t> Unescape(const Char* escaped, int digits) {
  // With four digits, A\0042 gives the units 0x41 and 0x42. With two digits, \4142 gives 0x41 and
  // then the plain characters 4 and 2. A null pointer gives no units.
  std::vector<uint16_t> units;
  for (const Char* p = escaped; p && *p;) {
    // A doubled backslash is tested first; otherwise the second one would be read as a digit of an
    // escape.
    if (p[0] == '\\' && p[1] == '\\') {
      units.push_back('\\');
      p += 2;
    } else if (p[0] == '\\') {
      ++p;
      int n = 0;
      while (n < digits && p[n]) ++n;
      // The text ends inside the escape, so the tail is dropped. Counting up to the terminator
      // first keeps the digit loop from reading past it.
      if (n < digits) break;
      uint32_t value = 0;
      bool hex = true;
      for (int i = 0; i < digits; ++i) {
        // Wide characters are checked before narrowing to char: 0x0141 would otherwise shrink to
        // 0x41 and pass as the digit A.
        int d = p[i] < 128 ? HexDigitValue(static_cast<char>(p[i])) : -1;
        hex = hex && d >= 0;
        value = value * 16 + static_cast<uint32_t>(std::max(d, 0));
      }
      // A group with a wrong digit yields no unit but is still skipped whole, so reading resumes
      // after it.
      if (hex) units.push_back(static_cast<uint16_t>(value));
      p += digits;
    } else {
      // Going through the unsigned type prevents sign extension: where char is signed, byte 0xE9
      // becomes 0x00E9, not 0xFFE9.
      units.push_back(static_cast<uint16_t>(static_cast<std::make_unsigned_t<Char>>(*p++)));
    }
  }
  return units;
}

}  // namespace

// The digit count follows platformId as it stands now; changing platformId afterwards does not
// convert the text. The widths are those AppendEscapedUnit writes.
void NAMERECORD::SetEscapedText(const char* escaped) {
  std::vector<uint16_t> units = Unescape(escaped, platformId == 1 ? 2 : 4);
  SetUnits(units.data(), static_cast<int32_t>(units.size()));
}

void NAMERECORD::SetEscapedTextW(const uint16_t* escaped) {
  std::vector<uint16_t> units = Unescape(escaped, platformId == 1 ? 2 : 4);
  SetUnits(units.data(), static_cast<int32_t>(units.size()));
}

// Unit 0x00E9 becomes \E9 on platform 1 and \00E9 elsewhere; a backslash becomes \5C or \005C.
// With write false only the length is worked out, so a caller can measure first.
int32_t NAMERECORD::AppendEscapedUnit(char* out, uint16_t unit, bool write) const {
  char piece[8];
  int32_t n;
  if (unit < 128 && unit != '\\') {
    piece[0] = static_cast<char>(unit);
    piece[1] = 0;
    n = 1;
  } else if (platformId == 1) {
    // Only the low byte is written, so on platform 1 the high byte of a unit does not survive the
    // round trip.
    n = std::snprintf(piece, sizeof piece, "\\%.2X", unit & 0xFFu);
  } else {
    n = std::snprintf(piece, sizeof piece, "\\%.4X", static_cast<unsigned>(unit));
  }
  if (write && out) std::strcat(out, piece);
  return n;
}

void NAMERECORD::GetEscapedText(char* out, int32_t size) const {
  if (!out || size <= 0) return;
  out[0] = 0;
  // The longest escape is five characters and a terminator, so six is the least size that can take
  // any unit.
  if (size < 6) return;
  int32_t used = 0;
  for (int32_t i = 0; i < length && text[i] != 0; ++i) {
    // Passing out + used puts strcat at the current terminator, so it need not scan the text
    // written so far.
    used += AppendEscapedUnit(out + used, text[i], true);
    // Leaves room for one more full escape before each append. With size 12 the loop goes on only
    // while used is at most 6, and 6 + 5 + 1 terminator = 12.
    if (used >= size - 5) break;
  }
}

// source has no wildcard, unlike the three ids. The entry's nameId and kind take no part.
bool NameEntryMatches(const PLATFORMNAME& e, int32_t platform, int32_t encoding, int32_t language, int32_t source) {
  return e.key == source && (platform == -1 || e.platformId == platform) &&
         (encoding == -1 || e.encodingId == encoding) && (language == -1 || e.languageId == language);
}

// strnlen bounds the read when the entry's text fills its 64 bytes without a terminator. A
// negative n is treated as 0.
std::string NameEntrySourceText(const PLATFORMNAME& e, int32_t n) {
  std::string text = e.key == 0 ? "[Unicode]" : e.key == 1 ? std::string(e.text, strnlen(e.text, sizeof e.text))
                     : e.key == 2 ? "[Font window]" : "";
  if (n < 0) n = 0;
  if (text.size() > static_cast<size_t>(n)) text.resize(static_cast<size_t>(n));
  return text;
}

bool PLATFORMNAME::Equals(const PLATFORMNAME& o) const {
  return key == o.key && platformId == o.platformId && encodingId == o.encodingId && languageId == o.languageId &&
         std::strncmp(text, o.text, sizeof text) == 0;
}

// 66 years with 17 leap days are 24107 days, times 86400 seconds.
int64_t TrueTypeEpochOffset() { return 2082844800; }

// Whole 64 bits of UTC seconds: a date past 2040 no longer wraps, and no zone offset is stored.
void TrueTypeNow(uint32_t date[2]) {
  const uint64_t seconds = static_cast<uint64_t>(int64_t{std::time(nullptr)} + TrueTypeEpochOffset());
  date[0] = static_cast<uint32_t>(seconds);
  date[1] = static_cast<uint32_t>(seconds >> 32);
}

// Despite the name, no zone offset is applied: the result is UTC. Dates before 1970 come out
// negative, and 0 means either an unset date or exactly the start of 1970.
int64_t TrueTypeToLocal(const uint32_t date[2]) {
  const uint64_t seconds = (uint64_t{date[1]} << 32) | date[0];
  if (seconds == 0) return 0;
  return static_cast<int64_t>(seconds) - TrueTypeEpochOffset();
}

namespace {

struct CHARSETROW {
  uint16_t code;
  const char* name;
};

// Lookups go by row, not by code: row 3 holds code 77.
constexpr CHARSETROW kCharsets[] = {
    {0, "Western (Latin 1) CP1252 / ANSI"},
    {1, "Unknown"},
    {2, "Symbol"},
    {77, "Macintosh MacRoman"},
    {128, "Japanese ShiftJIS"},
    {129, "Korean EUC-KR or Unified Hangul Code *"},
    {130, "Korean Hangeul (Johab) *"},
    {134, "Simplified Chinese GB2312 (EUC-CN / GBK) *"},
    {136, "Chinese BIG5 *"},
    {161, "Greek CP1253"},
    {162, "Turkish (Latin 5) CP1254"},
    {163, "Vietnamese CP1258 *"},
    {177, "Hebrew CP1255"},
    {178, "Arabic CP1256"},
    {186, "Baltic CP1257"},
    {200, "Bitstream font set"},
    {204, "Cyrillic CP1251"},
    {222, "Thai"},
    {238, "Central (Eastern) European, (Latin 2) CP1250"},
    {255, "OEM/DOS"},
};

// Indexed by code - 0x20, so A (0x41) is at 33 and the last entry, underscore (0x5F), at 63.
constexpr const char* kStandardNames[64] = {
    "space",       "exclam",    "quotedbl",     "numbersign",  "dollar",     "percent", "ampersand", "quotesingle",
    "parenleft",   "parenright", "asterisk",    "plus",        "comma",      "hyphen",  "period",    "slash",
    "zero",        "one",       "two",          "three",       "four",       "five",    "six",       "seven",
    "eight",       "nine",      "colon",        "semicolon",   "less",       "equal",   "greater",   "question",
    "at",          "A",         "B",            "C",           "D",          "E",       "F",         "G",
    "H",           "I",         "J",            "K",           "L",          "M",       "N",         "O",
    "P",           "Q",         "R",            "S",           "T",          "U",       "V",         "W",
    "X",           "Y",         "Z",            "bracketleft", "backslash",  "bracketright", "asciicircum",
    "underscore",
};

}  // namespace

int32_t CharsetCount() { return static_cast<int32_t>(std::size(kCharsets)); }
// A row out of range gives 0, which is also the code of row 0, so check against CharsetCount where
// the difference matters.
uint16_t CharsetCode(int32_t i) { return i >= 0 && i < CharsetCount() ? kCharsets[i].code : 0; }
const char* WindowsCharsetName(int32_t i) { return i >= 0 && i < CharsetCount() ? kCharsets[i].name : nullptr; }
const char* StandardGlyphName(int32_t index) { return index >= 0 && index < 64 ? kStandardNames[index] : nullptr; }

// Many of the numeric members have no initializer in the class; this call gives them their first
// values.
TTFONTINFO::TTFONTINFO() { SetDefaults(2048); }

TTFONTINFO::~TTFONTINFO() { FreeData(); }

// Leaves the name records and entries alone. For upm 2048 the truncated fractions give, for
// example, line gap 18, ascender 1536, descender -512 and strikeout size 102.
void TTFONTINFO::SetDefaults(int32_t upm) {
  hStems.Clear();
  vStems.Clear();
  topZones.Clear();
  bottomZones.Clear();
  zoneDeltas.Clear();
  for (OWNEDBLOCK& b : hintingBlocks) b.Free();
  std::memset(maxValues, 0, sizeof maxValues);
  headerWord = EnginePrefs().sfntOption5 ? 0x60000 : 0x20000;
  unitsPerEm = static_cast<uint16_t>(upm);
  macStyle = 0;
  value1272 = 68;
  value1274 = 48;
  value1275 = 0;
  value1604 = 255;
  lineGap = static_cast<uint16_t>(Truncated(upm, 0.009));
  typoAscender = Truncated(upm, 0.75);
  typoDescender = Truncated(upm, -0.25);
  typoLineGap = 0;
  ascenderCopy = static_cast<int16_t>(typoAscender);
  descenderCopy = static_cast<int16_t>(typoDescender);
  lowestPpem = 9;
  directionHint = 2;
  // Takes the current time, so two objects given defaults in different seconds are not Equal.
  TrueTypeNow(creationTime);
  weightClass = 400;
  widthClass = 5;
  embeddingType = EnginePrefs().headerValue;
  // The order is x size, y size, x offset, y offset; the two arrays differ only in the last, 286
  // against 976 for upm 2048.
  const int32_t sub[4] = {Truncated(upm, 0.7), Truncated(upm, 0.65), 0, Truncated(upm, 0.14)};
  const int32_t super[4] = {Truncated(upm, 0.7), Truncated(upm, 0.65), 0, Truncated(upm, 0.477)};
  std::memcpy(subscript, sub, sizeof subscript);
  std::memcpy(superscript, super, sizeof superscript);
  strikeoutSize = Truncated(upm, 0.05);
  strikeoutPosition = Truncated(upm, 0.25);
  familyClass = 0;
  codePageRanges[0] = codePageRanges[1] = 0;
  std::memset(unicodeRanges, 0, sizeof unicodeRanges);
  std::memset(panose, 0, sizeof panose);
  negatedAverageWidth = 0;
  fsSelection = winAscent = winDescent = 0;
  for (OWNEDBLOCK* list : {&ppemListA, &ppemListB}) {
    list->bytes.assign(std::begin(kStandardPpems), std::end(kStandardPpems));
    list->present = true;
  }
  int32List.clear();
  hasInt32List = false;
  triples.clear();
  hasTriples = false;
}

// The pointed-to records are deleted before the arrays drop their pointers; the other order would
// lose them. Stems, zones, deltas and plain values stay, and SetDefaults resets those.
void TTFONTINFO::FreeData() {
  for (int32_t i = 0; i < nameRecords.Count(); ++i) delete nameRecords.Data()[i];
  nameRecords.RemoveRange(0, nameRecords.Count(), 0);
  for (int32_t i = 0; i < platformNames.Count(); ++i) delete platformNames.Data()[i];
  platformNames.RemoveRange(0, platformNames.Count(), 0);
  for (OWNEDBLOCK& b : hintingBlocks) b.Free();
  ppemListA.Free();
  ppemListB.Free();
  int32List.clear();
  hasInt32List = false;
  triples.clear();
  hasTriples = false;
}

namespace {

// The values in font units, rescaled alike by ScaleToUnitsPerEm and ResetToUnitsPerEm.
void RescaleFontUnits(TTFONTINFO& t, double f) {
  for (int32_t* v : {&t.subscript[0], &t.subscript[1], &t.subscript[2], &t.subscript[3], &t.superscript[0],
                     &t.superscript[1], &t.superscript[2], &t.superscript[3], &t.strikeoutSize,
                     &t.strikeoutPosition, &t.typoAscender, &t.typoDescender, &t.typoLineGap,
                     &t.negatedAverageWidth})
    *v = Rescaled(*v, f);
  // These two are 16-bit members, so they cannot join the int32_t pointer list above and are
  // rescaled by value.
  t.winAscent = static_cast<uint16_t>(Rescaled(t.winAscent, f));
  t.winDescent = static_cast<uint16_t>(Rescaled(t.winDescent, f));
}

}  // namespace

void TTFONTINFO::ResetToUnitsPerEm(int32_t upm) {
  for (OWNEDBLOCK& b : hintingBlocks) b.Free();
  std::memset(maxValues, 0, sizeof maxValues);
  // Must be computed while unitsPerEm still holds the old em. Going from 1000 to 2000 gives 2.0,
  // so a strikeout size of 50 becomes 100; an old em of 0 gives 1.0 and leaves the values alone.
  const double f = unitsPerEm ? static_cast<double>(upm) / unitsPerEm : 1.0;
  RescaleFontUnits(*this, f);
  // The shared helper does not cover the two copies, so they are rescaled here by the same factor.
  ascenderCopy = static_cast<int16_t>(Rescaled(ascenderCopy, f));
  descenderCopy = static_cast<int16_t>(Rescaled(descenderCopy, f));
  macStyle = 0;
  unitsPerEm = static_cast<uint16_t>(upm);
  lowestPpem = 9;
  directionHint = 2;
}

void TTFONTINFO::ScaleToUnitsPerEm(int32_t upm) {
  // An equal em also returns before the drops below, so the blocks and triples survive.
  if (upm == unitsPerEm) return;
  // A stored 0 (from a file) keeps the values as they are.
  const double f = unitsPerEm ? static_cast<double>(upm) / unitsPerEm : 1.0;
  unitsPerEm = static_cast<uint16_t>(upm);
  RescaleFontUnits(*this, f);
  for (OWNEDBLOCK& b : hintingBlocks) b.Free();
  triples.clear();
  hasTriples = false;
}

// A set hasTriples flag with an empty list does not count as data, nor does a block that is
// present but has no bytes.
bool TTFONTINFO::HasTrueTypeData() const {
  for (const OWNEDBLOCK& b : hintingBlocks)
    if (b.Length() > 0) return true;
  return maxValues[0] > 0 || maxValues[1] != 0 || maxValues[3] != 0 || maxValues[4] != 0 || maxValues[5] != 0 ||
         (hasTriples && !triples.empty());
}

bool TTFONTINFO::MergeTrueTypeData(const TTFONTINFO* other) {
  if (!other || other->unitsPerEm != unitsPerEm) return false;
  bool own = maxValues[3] != 0 || maxValues[4] != 0;
  for (const OWNEDBLOCK& b : hintingBlocks) own = own || b.Length() > 0;
  // With data of its own this record is only compared, not changed: the limits and all three
  // blocks must match exactly.
  if (own) {
    if (std::memcmp(maxValues, other->maxValues, sizeof maxValues) != 0) return false;
    // Compares the bytes alone, so an absent block agrees with one that is present but empty.
    for (int i = 0; i < 3; ++i)
      if (hintingBlocks[i].bytes != other->hintingBlocks[i].bytes) return false;
    return true;
  }
  for (int i = 0; i < 3; ++i) hintingBlocks[i] = other->hintingBlocks[i];
  return true;
}

// A linear search, so the list need not be sorted. The index holds only until entries are removed
// or sorted.
int32_t TTFONTINFO::FindZoneDelta(int32_t zone, int32_t ppem) const {
  for (int32_t i = 0; i < zoneDeltas.Count(); ++i)
    if (zoneDeltas.Data()[i].first == zone && zoneDeltas.Data()[i].second == ppem) return i;
  return -1;
}

// A missing entry stands for a delta of 0, so zeros are not stored. New entries go to the end,
// which can break the order until SortPpemEntries runs.
void TTFONTINFO::SetZoneDelta(int32_t zone, int32_t ppem, int32_t delta) {
  const int32_t at = FindZoneDelta(zone, ppem);
  if (at < 0) {
    if (delta == 0) return;
    PPEMENTRY e;
    e.Set(static_cast<int16_t>(zone), static_cast<int16_t>(ppem), static_cast<int16_t>(delta));
    zoneDeltas.Append(&e, 1);
  } else if (delta == 0) {
    zoneDeltas.Remove(at, 1, 0);
  } else {
    // The delta is not part of the sort order, so changing it in place keeps a sorted list sorted.
    zoneDeltas.Data()[at].third = static_cast<int16_t>(delta);
  }
}

// Returns the first match in list order, which matters when -1 is passed for an id and several
// records fit.
int32_t TTFONTINFO::FindNameRecord(int32_t platform, int32_t encoding, int32_t language, int32_t nameId) const {
  for (int32_t i = 0; i < nameRecords.Count(); ++i)
    if (nameRecords.Data()[i]->Matches(platform, encoding, language, nameId)) return i;
  return -1;
}

// Pass actual ids: a -1 would act as a wildcard in the search, could replace an unrelated record,
// and would be stored as 65535.
int32_t TTFONTINFO::SetNameRecord(int32_t platform, int32_t encoding, int32_t language, int32_t nameId,
                                  const char* escaped) {
  auto record = std::make_unique<NAMERECORD>();
  record->platformId = static_cast<uint16_t>(platform);
  record->encodingId = static_cast<uint16_t>(encoding);
  record->languageId = static_cast<uint16_t>(language);
  record->nameId = static_cast<uint16_t>(nameId);
  // Comes after platformId is set, since that decides the digits per escape, and before the list
  // is touched, so an allocation failure here leaves the list unchanged.
  record->SetEscapedText(escaped);
  int32_t at = FindNameRecord(platform, encoding, language, nameId);
  if (at >= 0) {
    delete nameRecords.Data()[at];
    // The list takes over ownership, and the new record keeps the old one's index.
    nameRecords.Data()[at] = record.release();
    return at;
  }
  NAMERECORD* raw = record.release();
  nameRecords.Append(&raw, 1);
  return nameRecords.Count() - 1;
}

// Orders by zone, then ppem. The sort is stable, so entries with the same pair keep their relative
// order.
void TTFONTINFO::SortPpemEntries() {
  PPEMENTRY* begin = zoneDeltas.Data();
  std::stable_sort(begin, begin + zoneDeltas.Count());
}

void TTFONTINFO::AssignParts(const TTFONTINFO& o, int32_t parts) {
  // Without this test FreeData would empty the source before it is copied.
  if (&o == this) return;
  FreeData();
  // Parts that are not selected keep these defaults, not the values held before the call.
  SetDefaults(2048);
  if (parts & kPartNameRecords) {
    for (int32_t i = 0; i < o.nameRecords.Count(); ++i) {
      auto record = std::make_unique<NAMERECORD>();
      // NAMERECORD cannot be copied by construction; Init gives the new record its own copy of the
      // text.
      record->Init(*o.nameRecords.Data()[i]);
      NAMERECORD* raw = record.release();
      nameRecords.Append(&raw, 1);
    }
  }
  if (parts & kPartPlatformNames) {
    for (int32_t i = 0; i < o.platformNames.Count(); ++i) {
      PLATFORMNAME* copy = new PLATFORMNAME(*o.platformNames.Data()[i]);
      platformNames.Append(&copy, 1);
    }
  }
  if (parts & kPartHintingBlocks) {
    for (int i = 0; i < 3; ++i) hintingBlocks[i] = o.hintingBlocks[i];
    std::memcpy(maxValues, o.maxValues, sizeof maxValues);
  }
  if (parts & kPartPpemLists) {
    ppemListA = o.ppemListA;
    ppemListB = o.ppemListB;
  }
  if (parts & kPartInt32List) {
    int32List = o.int32List;
    hasInt32List = o.hasInt32List;
  }
  if (parts & kPartTriples) {
    triples = o.triples;
    hasTriples = o.hasTriples;
  }
  if (parts & kPartStemsAndZones) {
    hStems.Assign(o.hStems);
    vStems.Assign(o.vStems);
    topZones.Assign(o.topZones);
    bottomZones.Assign(o.bottomZones);
    zoneDeltas.Assign(o.zoneDeltas);
    value1272 = o.value1272;
    value1274 = o.value1274;
    value1275 = o.value1275;
    value1604 = o.value1604;
  }
  // Several of these are in font units, while unitsPerEm comes with kPartOtherValues. Copying this
  // part alone from a font of another em leaves the values beside an em of 2048.
  if (parts & kPartOs2Values) {
    lowestPpem = o.lowestPpem;
    directionHint = o.directionHint;
    weightClass = o.weightClass;
    widthClass = o.widthClass;
    embeddingType = o.embeddingType;
    std::memcpy(subscript, o.subscript, sizeof subscript);
    std::memcpy(superscript, o.superscript, sizeof superscript);
    strikeoutSize = o.strikeoutSize;
    strikeoutPosition = o.strikeoutPosition;
    familyClass = o.familyClass;
    typoAscender = o.typoAscender;
    typoDescender = o.typoDescender;
    typoLineGap = o.typoLineGap;
    negatedAverageWidth = o.negatedAverageWidth;
    codePageRanges[0] = o.codePageRanges[0];
    codePageRanges[1] = o.codePageRanges[1];
  }
  if (parts & kPartOtherValues) {
    headerWord = o.headerWord;
    unitsPerEm = o.unitsPerEm;
    macStyle = o.macStyle;
    lineGap = o.lineGap;
    ascenderCopy = o.ascenderCopy;
    descenderCopy = o.descenderCopy;
    creationTime[0] = o.creationTime[0];
    creationTime[1] = o.creationTime[1];
    fsSelection = o.fsSelection;
    winAscent = o.winAscent;
    winDescent = o.winDescent;
    std::memcpy(panose, o.panose, sizeof panose);
    std::memcpy(unicodeRanges, o.unicodeRanges, sizeof unicodeRanges);
  }
}

// Lists are compared position by position, so the same records in another order count as
// different. The counts are checked first, which keeps the indexing into o in range.
bool TTFONTINFO::Equals(const TTFONTINFO& o) const {
  if (nameRecords.Count() != o.nameRecords.Count() || platformNames.Count() != o.platformNames.Count()) return false;
  for (int32_t i = 0; i < nameRecords.Count(); ++i)
    if (!nameRecords.Data()[i]->Equals(*o.nameRecords.Data()[i])) return false;
  for (int32_t i = 0; i < platformNames.Count(); ++i)
    if (!platformNames.Data()[i]->Equals(*o.platformNames.Data()[i])) return false;
  for (int i = 0; i < 3; ++i)
    if (!(hintingBlocks[i] == o.hintingBlocks[i])) return false;
  // The present flags count here: an absent ppem list differs from a present empty one.
  if (!(ppemListA == o.ppemListA) || !(ppemListB == o.ppemListB) || int32List != o.int32List ||
      hasInt32List != o.hasInt32List || hasTriples != o.hasTriples || triples.size() != o.triples.size())
    return false;
  for (size_t i = 0; i < triples.size(); ++i)
    if (triples[i].a != o.triples[i].a || triples[i].b != o.triples[i].b || triples[i].c != o.triples[i].c) return false;
  auto sameList = [](const auto& a, const auto& b) {
    if (a.Count() != b.Count()) return false;
    for (int32_t i = 0; i < a.Count(); ++i)
      if (!a.Data()[i].Equals(b.Data()[i])) return false;
    return true;
  };
  // Uses the elements' own Equals, so two zones match even if one is written from its far end,
  // provided the names agree.
  if (!sameList(hStems, o.hStems) || !sameList(vStems, o.vStems) || !sameList(topZones, o.topZones) ||
      !sameList(bottomZones, o.bottomZones) || zoneDeltas.Count() != o.zoneDeltas.Count())
    return false;
  for (int32_t i = 0; i < zoneDeltas.Count(); ++i)
    if (zoneDeltas.Data()[i] != o.zoneDeltas.Data()[i]) return false;
  return std::memcmp(maxValues, o.maxValues, sizeof maxValues) == 0 && headerWord == o.headerWord &&
         unitsPerEm == o.unitsPerEm && macStyle == o.macStyle && value1272 == o.value1272 &&
         value1274 == o.value1274 && value1275 == o.value1275 && value1604 == o.value1604 && lineGap == o.lineGap &&
         ascenderCopy == o.ascenderCopy && descenderCopy == o.descenderCopy && lowestPpem == o.lowestPpem &&
         directionHint == o.directionHint && creationTime[0] == o.creationTime[0] &&
         creationTime[1] == o.creationTime[1] && weightClass == o.weightClass && widthClass == o.widthClass &&
         embeddingType == o.embeddingType && std::memcmp(subscript, o.subscript, sizeof subscript) == 0 &&
         std::memcmp(superscript, o.superscript, sizeof superscript) == 0 && strikeoutSize == o.strikeoutSize &&
         strikeoutPosition == o.strikeoutPosition && familyClass == o.familyClass &&
         codePageRanges[0] == o.codePageRanges[0] && codePageRanges[1] == o.codePageRanges[1] &&
         typoAscender == o.typoAscender && typoDescender == o.typoDescender && typoLineGap == o.typoLineGap &&
         negatedAverageWidth == o.negatedAverageWidth && fsSelection == o.fsSelection && winAscent == o.winAscent &&
         winDescent == o.winDescent && std::memcmp(unicodeRanges, o.unicodeRanges, sizeof unicodeRanges) == 0 &&
         std::memcmp(panose, o.panose, sizeof panose) == 0;
}
