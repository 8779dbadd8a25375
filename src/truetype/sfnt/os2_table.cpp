/*
 * Holds the fields of the OS/2 table, fills them with defaults or from the font's glyphs and
 * character map, and moves them between memory and the file. Update derives its defaults from the
 * em size; ComputeUnicodeRanges sets the range bits from the character map and then calls
 * ComputeMetrics, which measures widths, heights and the first and last character. The version
 * decides how many fields are read and written and which average width is used, so it must be
 * right before measuring or writing. The functions at the end look up display names for field
 * values.
 */
#include "truetype/sfnt/os2_table.h"

#include "truetype/sfnt/be_bytes.h"
#include "truetype/sfnt/cmap_table.h"
#include "truetype/sfnt/glyf.h"
#include "truetype/sfnt/metrics_tables.h"
#include "truetype/sfnt/tt_tables.h"
#include "truetype/sfnt/ttf.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

namespace {

bool HasData(const TTF_TABLE* t) { return t && t->GetState() != kTTStateEmpty; }

// The published weights of the lower-case letters and the space for the average width.
int32_t WidthWeight(const TTGlyphName& name) {
  // These weights and the 166 of the space add up to 1000. ComputeMetrics divides by the weights
  // it actually met, so a font lacking some letters still gets a proper mean.
  static constexpr int32_t kLetters[26] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6, 35, 20,
                                           56, 56, 17, 4,  49, 56, 71,  31, 10, 18, 3,  18, 2};
  // Standard names: index 3 is the space, 68 to 93 the letters a to z.
  if (name.standardIndex == 3) return 166;
  if (name.standardIndex >= 68 && name.standardIndex <= 93) return kLetters[name.standardIndex - 68];
  if (name.standardIndex >= 0) return 0;
  if (name.text == "space") return 166;
  if (name.text.size() == 1 && name.text[0] >= 'a' && name.text[0] <= 'z') return kLetters[name.text[0] - 'a'];
  return 0;
}

// The cast cuts toward zero: 2048 * -0.17 = -348.16 gives -348, and 2048 * 0.1 = 204.8 gives 204.
int16_t Scaled(uint16_t em, double factor) { return static_cast<int16_t>(em * factor); }

}  // namespace

OS2TABLE::OS2TABLE(TTF* owner, uint32_t lengthIn, uint32_t checksumIn, uint32_t offsetIn)
    : TTF_TABLE(kKnownTags[kTagOS2].tag, owner, lengthIn, checksumIn, offsetIn) {}

TTObject* OS2TABLE::Clone() const { return FinishClone(new (std::nothrow) OS2TABLE(nullptr, 0, 0, 0)); }

// Fields are copied one by one, so a field added to the class must be added here as well, or
// copies will miss it.
void OS2TABLE::CopyFrom(const TTObject& source) {
  TTObject::CopyFrom(source);
  const auto* src = dynamic_cast<const OS2TABLE*>(&source);
  if (!src || src == this) return;
  CopyTableFields(*src);
  version = src->version;
  xAvgCharWidth = src->xAvgCharWidth;
  usWeightClass = src->usWeightClass;
  usWidthClass = src->usWidthClass;
  fsType = src->fsType;
  ySubscriptXSize = src->ySubscriptXSize, ySubscriptYSize = src->ySubscriptYSize;
  ySubscriptXOffset = src->ySubscriptXOffset, ySubscriptYOffset = src->ySubscriptYOffset;
  ySuperscriptXSize = src->ySuperscriptXSize, ySuperscriptYSize = src->ySuperscriptYSize;
  ySuperscriptXOffset = src->ySuperscriptXOffset, ySuperscriptYOffset = src->ySuperscriptYOffset;
  yStrikeoutSize = src->yStrikeoutSize, yStrikeoutPosition = src->yStrikeoutPosition;
  sFamilyClass = src->sFamilyClass;
  std::memcpy(panose, src->panose, sizeof panose);
  std::memcpy(ulUnicodeRange, src->ulUnicodeRange, sizeof ulUnicodeRange);
  std::memcpy(achVendID, src->achVendID, sizeof achVendID);
  fsSelection = src->fsSelection, usFirstCharIndex = src->usFirstCharIndex, usLastCharIndex = src->usLastCharIndex;
  sTypoAscender = src->sTypoAscender, sTypoDescender = src->sTypoDescender, sTypoLineGap = src->sTypoLineGap;
  usWinAscent = src->usWinAscent, usWinDescent = src->usWinDescent;
  std::memcpy(ulCodePageRange, src->ulCodePageRange, sizeof ulCodePageRange);
  sxHeight = src->sxHeight, sCapHeight = src->sCapHeight;
  usDefaultChar = src->usDefaultChar, usBreakChar = src->usBreakChar, usMaxContext = src->usMaxContext;
  usLowerOpticalPointSize = src->usLowerOpticalPointSize;
  usUpperOpticalPointSize = src->usUpperOpticalPointSize;
}

void OS2TABLE::Update() {
  error_ = kTTErrNone;
  state_ = kTTStateNew;
  const TTF* font = GetFont();
  const headTABLE* head = font ? font->GetHead() : nullptr;
  // The head table must hold its unitsPerEm before this runs; without a head 2048 is taken, which
  // makes sTypoAscender 1536.
  const uint16_t em = head ? head->unitsPerEm : 2048;
  version = 0;
  xAvgCharWidth = 0;
  usWeightClass = 400;
  usWidthClass = 5;
  fsType = 1;
  ySubscriptXSize = ySubscriptYSize = ySuperscriptXSize = ySuperscriptYSize = Scaled(em, 0.1);
  ySubscriptXOffset = ySuperscriptXOffset = 0;
  ySubscriptYOffset = Scaled(em, 0.14);
  ySuperscriptYOffset = Scaled(em, 0.47);
  yStrikeoutSize = Scaled(em, 0.05);
  yStrikeoutPosition = Scaled(em, 0.25);
  sFamilyClass = 0;
  std::fill(std::begin(panose), std::end(panose), 0);
  std::fill(std::begin(ulUnicodeRange), std::end(ulUnicodeRange), 0);
  std::memcpy(achVendID, "SWAP", 4);
  fsSelection = usFirstCharIndex = usLastCharIndex = 0;
  sTypoAscender = Scaled(em, 0.75);
  sTypoDescender = Scaled(em, -0.17);
  sTypoLineGap = Scaled(em, 0.03);
  // Zero in both marks the pair as unmeasured: only then does ComputeMetrics derive them from the
  // glyphs.
  usWinAscent = usWinDescent = 0;
  ulCodePageRange[0] = ulCodePageRange[1] = 0;
  sxHeight = Scaled(em, 0.5);
  sCapHeight = Scaled(em, 0.75);
  usDefaultChar = usBreakChar = usMaxContext = 0;
  usLowerOpticalPointSize = usUpperOpticalPointSize = 0;
}

// Later versions append fields: two 32-bit code page words lead from 78 to 86 bytes, five 16-bit
// fields to 96, and the two optical sizes to 100.
uint32_t OS2TABLE::WrittenLength() const {
  if (version == 0) return 78;
  if (version == 1) return 86;
  return version >= 5 ? 100 : 96;
}

namespace {

// Bits count from the lowest bit of the first word, so bit 57 is bit 25 of words[1]. A bit out of
// range reads as false.
bool BitOf(const uint32_t* words, int32_t bits, int32_t bit) {
  return bit >= 0 && bit < bits && (words[bit / 32] >> (bit % 32)) & 1;
}

bool SetBitOf(uint32_t* words, int32_t bits, int32_t bit, bool on) {
  if (bit < 0 || bit >= bits) return false;
  const uint32_t mask = 1u << (bit % 32);
  words[bit / 32] = on ? words[bit / 32] | mask : words[bit / 32] & ~mask;
  return true;
}

}  // namespace

bool OS2TABLE::GetUnicodeRangeBit(int32_t bit) const { return BitOf(ulUnicodeRange, 128, bit); }

void OS2TABLE::SetUnicodeRangeBit(int32_t bit, bool on) {
  if (SetBitOf(ulUnicodeRange, 128, bit, on)) state_ = kTTStateChanged;
}

bool OS2TABLE::GetCodePageBit(int32_t bit) const { return BitOf(ulCodePageRange, 64, bit); }

void OS2TABLE::SetCodePageBit(int32_t bit, bool on) {
  if (SetBitOf(ulCodePageRange, 64, bit, on)) state_ = kTTStateChanged;
}

// The threshold is the percentage of a range's characters that the font must map; 0 asks for just
// one character. The old bits are cleared even when no suitable map is found.
void OS2TABLE::ComputeUnicodeRanges(int32_t threshold) {
  threshold = std::clamp(threshold, 0, 100);
  std::fill(std::begin(ulUnicodeRange), std::end(ulUnicodeRange), 0);
  state_ = kTTStateChanged;
  TTF* font = GetFont();
  cmapTABLE* cmap = font ? font->GetCmap() : nullptr;
  TTcmapSubtable* unicode = cmap ? cmap->FindSubtable(3, 1) : nullptr;
  // Ranges are judged only by a Unicode map; a symbol map (3, 0) beside it leaves all the bits
  // clear.
  if (unicode && !cmap->FindSubtable(3, 0)) {
    uint32_t size[128] = {}, hits[128] = {};
    for (int32_t i = 0; const UNICODERANGEBIT* e = GetUnicodeRange(i); ++i) {
      if (e->bit < 0) break;
      if (e->first >= 0xFFFF || e->bit >= 128) continue;
      // Sizes and hits add up per bit, so list entries that carry the same bit are judged together
      // as one range.
      size[e->bit] += e->last - e->first + 1;
      for (uint32_t c = e->first; c <= e->last && c <= 0xFFFF; ++c)
        if (unicode->GlyphSlot(c) != 0) ++hits[e->bit];
    }
    // Products are compared so that no division rounds: with 128 characters and a threshold of 50,
    // 64 hits give 6400 >= 6400 and set the bit, while 63 do not.
    for (int32_t bit = 0; bit < 128; ++bit)
      if (hits[bit] && size[bit] && (threshold == 0 || hits[bit] * 100 >= static_cast<uint32_t>(threshold) * size[bit]))
        SetUnicodeRangeBit(bit, true);
  }
  ComputeMetrics();
}

void OS2TABLE::ComputeMetrics() {
  TTF* font = GetFont();
  cmapTABLE* cmap = font ? font->GetCmap() : nullptr;
  glyfTABLE* glyf = font ? font->GetGlyf() : nullptr;
  if (!HasData(cmap) || !HasData(glyf)) return;
  state_ = kTTStateChanged;
  TTcmapSubtable* unicode = cmap->FindSubtable(3, 1);
  TTcmapSubtable* symbol = cmap->FindSubtable(3, 0);
  TTcmapSubtable* map = unicode ? unicode : symbol;
  const int32_t count = glyf->GetGlyphCount();

  int64_t total = 0, weights = 0;
  // Up to version 2, a font with a Unicode map and no symbol map gets the weighted mean: a space
  // of width 500 and an e of 1000, as the only weighted glyphs, give 183000 / 266 = 687. The other
  // cases take the plain mean of the nonzero widths.
  if (version <= 2 && unicode && !symbol) {
    for (int32_t i = 0; i < count; ++i)
      if (const TTGLYPH* g = glyf->GetGlyph(i)) {
        const int32_t w = WidthWeight(g->GetName());
        weights += w;
        total += int64_t{w} * g->advanceWidth;
      }
  } else {
    for (int32_t i = 0; i < count; ++i)
      if (const TTGLYPH* g = glyf->GetGlyph(i); g && g->advanceWidth != 0) {
        ++weights;
        total += g->advanceWidth;
      }
  }
  xAvgCharWidth = static_cast<int16_t>(weights ? total / weights : 0);

  if (usWinAscent == 0 && usWinDescent == 0) {
    // Only ever raises the two values: a yMin of -430 lifts a smaller usWinDescent to 430, and a
    // glyph that stays above the baseline leaves it alone. The comparison is done in 32 bits,
    // where -32768 can be negated.
    auto raise = [&](const TTGLYPH* g) {
      if (!g) return;
      if (g->yMax > 0 && g->yMax > usWinAscent) usWinAscent = static_cast<uint16_t>(g->yMax);
      if (-int32_t{g->yMin} > 0 && -int32_t{g->yMin} > usWinDescent) usWinDescent = static_cast<uint16_t>(-g->yMin);
    };
    if (map)
      for (uint32_t i = 0; i < 256; ++i) {
        // A symbol map is searched from 0xF000 on, so byte 0x41 is looked up at 0xF041; a Unicode
        // map is searched for the character that code page 1252 gives the byte.
        const uint32_t code = map == symbol && !unicode ? 0xF000 + i : CodePage1252ToUnicode(static_cast<uint8_t>(i));
        const uint16_t glyph = map->GlyphSlot(code);
        if (glyph != 0 && glyph != 0xFFFF && glyph < count) raise(glyf->GetGlyph(glyph));
      }
    // When the map led to no glyph with any height or depth, the first 256 glyphs are measured
    // instead.
    if (usWinAscent == 0 && usWinDescent == 0)
      for (int32_t i = 0; i < std::min(count, 256); ++i) raise(glyf->GetGlyph(i));
  }
  usWinAscent = static_cast<uint16_t>(usWinAscent + font->winMetricsMargin);
  usWinDescent = static_cast<uint16_t>(usWinDescent + font->winMetricsMargin);

  if (map) {
    uint32_t first = 0xFFFF, last = 0xFFFF;
    // The counter is wider than 16 bits so that it can pass 0xFFFF and end the loop.
    for (uint32_t c = 0; c <= 0xFFFF; ++c)
      if (map->GlyphSlot(c)) {
        first = c;
        break;
      }
    // Walks down to the highest mapped character. If nothing is mapped, first is still 0xFFFF, so
    // the loop meets last == first at once and sets both to 0.
    while (last >= first && map->GlyphSlot(last) == 0) {
      if (last == first) {
        first = last = 0;
        break;
      }
      --last;
    }
    usFirstCharIndex = static_cast<uint16_t>(first);
    usLastCharIndex = static_cast<uint16_t>(last);
  }
}

int32_t OS2TABLE::DoRead() {
  if (!PrepareRead()) return error_;
  std::vector<uint8_t> bytes;
  if (!ReadWholeTable(bytes)) return error_;
  // Fields past the table's length read as 0 (old version-0 tables stop at 68 bytes).
  bytes.resize(std::max<size_t>(bytes.size(), 100), 0);
  BEReader r(bytes.data(), bytes.size());
  version = r.U16();
  xAvgCharWidth = r.I16();
  usWeightClass = r.U16();
  usWidthClass = r.U16();
  fsType = r.U16();
  for (int16_t* f : {&ySubscriptXSize, &ySubscriptYSize, &ySubscriptXOffset, &ySubscriptYOffset, &ySuperscriptXSize,
                     &ySuperscriptYSize, &ySuperscriptXOffset, &ySuperscriptYOffset, &yStrikeoutSize,
                     &yStrikeoutPosition, &sFamilyClass})
    *f = r.I16();
  for (uint8_t& p : panose) p = r.U8();
  for (uint32_t& u : ulUnicodeRange) u = r.U32();
  for (char& c : achVendID) c = static_cast<char>(r.U8());
  fsSelection = r.U16();
  usFirstCharIndex = r.U16();
  usLastCharIndex = r.U16();
  sTypoAscender = r.I16();
  sTypoDescender = r.I16();
  sTypoLineGap = r.I16();
  usWinAscent = r.U16();
  usWinDescent = r.U16();
  if (version == 0) {
    ulCodePageRange[0] = ulCodePageRange[1] = 0;
    return error_;
  }
  ulCodePageRange[0] = r.U32();
  ulCodePageRange[1] = r.U32();
  // Returning here leaves the later fields with the values they had before the read, whereas
  // version 0 sets the code page words to 0.
  if (version < 2) return error_;
  sxHeight = r.I16();
  sCapHeight = r.I16();
  usDefaultChar = r.U16();
  usBreakChar = r.U16();
  usMaxContext = r.U16();
  if (version < 5) return error_;
  usLowerOpticalPointSize = r.U16();
  usUpperOpticalPointSize = r.U16();
  return error_;
}

int32_t OS2TABLE::DoWrite() {
  if (!PrepareWrite()) return error_;
  error_ = kTTErrNone;
  std::vector<uint8_t> out;
  PutU16(out, version);
  PutU16(out, static_cast<uint16_t>(xAvgCharWidth));
  PutU16(out, usWeightClass);
  PutU16(out, usWidthClass);
  PutU16(out, fsType);
  for (int16_t f : {ySubscriptXSize, ySubscriptYSize, ySubscriptXOffset, ySubscriptYOffset, ySuperscriptXSize,
                    ySuperscriptYSize, ySuperscriptXOffset, ySuperscriptYOffset, yStrikeoutSize, yStrikeoutPosition,
                    sFamilyClass})
    PutU16(out, static_cast<uint16_t>(f));
  out.insert(out.end(), std::begin(panose), std::end(panose));
  for (uint32_t u : ulUnicodeRange) PutU32(out, u);
  out.insert(out.end(), std::begin(achVendID), std::end(achVendID));
  for (int32_t f : {int32_t{fsSelection}, int32_t{usFirstCharIndex}, int32_t{usLastCharIndex}, int32_t{sTypoAscender},
                    int32_t{sTypoDescender}, int32_t{sTypoLineGap}, int32_t{usWinAscent}, int32_t{usWinDescent}})
    PutU16(out, static_cast<uint32_t>(f));
  PutU32(out, ulCodePageRange[0]);
  PutU32(out, ulCodePageRange[1]);
  for (int32_t f : {int32_t{sxHeight}, int32_t{sCapHeight}, int32_t{usDefaultChar}, int32_t{usBreakChar},
                    int32_t{usMaxContext}, int32_t{usLowerOpticalPointSize}, int32_t{usUpperOpticalPointSize}})
    PutU16(out, static_cast<uint32_t>(f));
  // The fields were put out in the order in which the versions added them, 100 bytes in all, so
  // cutting the tail gives the layout of the version: version 1 keeps the first 86 bytes.
  out.resize(WrittenLength());
  WriteData(out.data(), 1, static_cast<int32_t>(out.size()));
  return error_;
}

// The weight, width and family lists each have the same three lookups: an entry by index, a name
// by value and an index by value. They differ only in the accessor handed to the shared helpers.
const char* GetWeightClassEntry(int32_t index, int32_t* weight) { return GetEntryName(index, weight, GetWeightClass); }
const char* GetWeightClassName(int32_t value) { return GetNameOfKey(value, GetWeightClass); }
int32_t FindWeightClass(int32_t value) { return FindEntryByKey(value, GetWeightClass); }
const char* GetWidthClassEntry(int32_t index, int32_t* width) { return GetEntryName(index, width, GetWidthClass); }
const char* GetWidthClassName(int32_t value) { return GetNameOfKey(value, GetWidthClass); }
int32_t FindWidthClass(int32_t value) { return FindEntryByKey(value, GetWidthClass); }
const char* GetFamilyClassEntry(int32_t index, int32_t* family) { return GetEntryName(index, family, GetFamilyClass); }
const char* GetFamilyClassName(int32_t value) { return GetNameOfKey(value, GetFamilyClass); }
int32_t FindFamilyClass(int32_t value) { return FindEntryByKey(value, GetFamilyClass); }

const char* GetPanoseCategoryName(int32_t digit) {
  const TTPANOSEDIGIT* d = GetPanoseDigit(digit);
  return d ? d->name : "";
}

const char* GetPanoseValueName(int32_t digit, int32_t value) {
  const TTPANOSEDIGIT* d = GetPanoseDigit(digit);
  return d && value >= 0 && value < 16 ? d->values[value] : "";
}

// The index counts the entries of the list and is not a bit number, which each entry keeps in its
// own field; GetCodePageName below does take a bit.
const char* GetUnicodeRangeName(int32_t index) {
  const UNICODERANGEBIT* e = GetUnicodeRange(index);
  return e ? e->name : "";
}

const char* GetCodePageName(int32_t bit) { return GetNameOfKey(bit, GetCodePageRange); }

std::string GetVendorEntry(int32_t index, const char** name) {
  const TTVENDOR* v = GetVendor(index);
  if (name) *name = v ? v->name : "";
  if (!v) return "";
  std::string id(v->id.begin(), v->id.end());
  // Cuts the ID at its first NUL, so 'A', 'B', 0, 0 becomes "AB". The string ends in a NUL of its
  // own, which stops strlen when all the characters are used.
  id.resize(std::strlen(id.c_str()));
  return id;
}

// Returns the first entry whose four characters match regardless of case, or -1. A shorter id is
// compared as if filled up with NULs, and characters after the fourth are ignored, so "abcde"
// finds "ABCD". The id must not be null.
int32_t FindVendor(const char* id) {
  for (int32_t i = 0; const TTVENDOR* v = GetVendor(i); ++i) {
    bool same = true;
    for (size_t k = 0; k < 4 && same; ++k) {
      const char a = k < std::strlen(id) ? id[k] : '\0';
      same = std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(v->id[k]));
    }
    if (same) return i;
  }
  return -1;
}
