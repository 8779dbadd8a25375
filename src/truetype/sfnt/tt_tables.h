// The sfnt library's vocabulary: known table tags, OS/2 classes and PANOSE digits, Unicode
// and code-page ranges, vendors, cmap platform/encoding pairs, name-table languages and name
// IDs, and code page 1252. Each table is read through an accessor (entry of an index, null
// past the end); the generic lookups below work on any accessor.
#pragma once

#include "outlinefont/tables/unicode_range_bits.h"

#include <array>
#include <cstdint>

// A table tag: its four bytes in file order.
using TTTAG = std::array<char, 4>;

constexpr TTTAG MakeTag(const char (&text)[5]) { return {text[0], text[1], text[2], text[3]}; }

struct TTKNOWNTAG {
  TTTAG tag;
  const char* description;
};

// Entries keyed by a number (weight, width and family classes, code-page ranges, name IDs).
struct TTNAMEDKEY {
  int32_t key;
  const char* name;
};

struct TTPANOSEDIGIT {
  const char* name;
  const char* values[16];  // "" where a value is unused
};

struct TTVENDOR {
  TTTAG id;  // three-character IDs end in a zero byte
  const char* name;
};

struct TTPLATFORMENCODING {
  int16_t platformID;
  int16_t encodingID;
  int16_t defaultFormat;  // the cmap format a new subtable for the pair gets
  const char* platformName;
  const char* encodingName;
};

struct TTLANGUAGE {
  int16_t platformID;
  int16_t languageID;
  const char* platformName;
  const char* languageName;
};

// Known tags; the font container's slots use these indices.
enum TTTagIndex : int32_t {
  kTagEBDT, kTagEBLC, kTagEBSC, kTagGDEF, kTagGPOS, kTagGSUB, kTagLTSH, kTagOS2, kTagPCLT,
  kTagVDMX, kTagbdat, kTagbloc, kTagcmap, kTagcvt, kTagfpgm, kTaggasp, kTagglyf, kTaghdmx,
  kTaghead, kTagbhed, kTaghhea, kTaghmtx, kTagkern, kTagloca, kTagmaxp, kTagmort, kTagname,
  kTagpost, kTagprep, kTagvhea, kTagvmtx, kKnownTagCount
};

inline constexpr TTKNOWNTAG kKnownTags[kKnownTagCount] = {
    {MakeTag("EBDT"), "Embedded bitmap data"},
    {MakeTag("EBLC"), "Embedded bitmap location data"},
    {MakeTag("EBSC"), "Embedded bitmap scaling data"},
    {MakeTag("GDEF"), "OpenType GDEF table"},
    {MakeTag("GPOS"), "OpenType GPOS table"},
    {MakeTag("GSUB"), "OpenType GSUB table"},
    {MakeTag("LTSH"), "Linear threshold table"},
    {MakeTag("OS/2"), "OS/2 and Windows specific metrics"},
    {MakeTag("PCLT"), "PCL5"},
    {MakeTag("VDMX"), "Vertical Device Metrics table"},
    {MakeTag("bdat"), "Embedded bitmap data"},
    {MakeTag("bloc"), "Embedded bitmap location data"},
    {MakeTag("cmap"), "character to glyph mapping"},
    {MakeTag("cvt "), "Control Value Table"},
    {MakeTag("fpgm"), "font program"},
    {MakeTag("gasp"), "grid-fit and scan conv. proc.(grayscale)"},
    {MakeTag("glyf"), "glyph data"},
    {MakeTag("hdmx"), "horizontal device metrics"},
    {MakeTag("head"), "font header"},
    {MakeTag("bhed"), "Apple bitmap only font header"},
    {MakeTag("hhea"), "horizontal header"},
    {MakeTag("hmtx"), "horizontal metrics"},
    {MakeTag("kern"), "kerning"},
    {MakeTag("loca"), "index to location"},
    {MakeTag("maxp"), "maximum profile"},
    {MakeTag("mort"), "metarmophosis table"},
    {MakeTag("name"), "naming table"},
    {MakeTag("post"), "PostStript information"},
    {MakeTag("prep"), "CVT program"},
    {MakeTag("vhea"), "vertical header"},
    {MakeTag("vmtx"), "vertical metrics"},
};

// The index of a known tag, or -1.
constexpr int32_t FindKnownTag(const TTTAG& tag) {
  for (int32_t i = 0; i < kKnownTagCount; ++i)
    if (kKnownTags[i].tag == tag) return i;
  return -1;
}

// Accessors: the entry of an index from 0, null outside.
const TTKNOWNTAG* GetKnownTag(int32_t i);
const TTNAMEDKEY* GetWeightClass(int32_t i);
const TTNAMEDKEY* GetWidthClass(int32_t i);
const TTNAMEDKEY* GetFamilyClass(int32_t i);
const TTPANOSEDIGIT* GetPanoseDigit(int32_t i);
const TTNAMEDKEY* GetCodePageRange(int32_t i);  // the index is the ulCodePageRange bit
const TTVENDOR* GetVendor(int32_t i);
const TTPLATFORMENCODING* GetPlatformEncoding(int32_t i);
const TTLANGUAGE* GetLanguage(int32_t i);
const TTNAMEDKEY* GetNameID(int32_t i);
// GetUnicodeRange (outlinefont) is the Unicode-range accessor.

// Key and name of an entry, as the generic lookups see them.
inline int32_t EntryKey(const TTNAMEDKEY& e) { return e.key; }
inline const char* EntryName(const TTNAMEDKEY& e) { return e.name; }
int32_t EntryKey(const TTKNOWNTAG& e);  // the tag bytes as a big-endian number
inline const char* EntryName(const TTKNOWNTAG& e) { return e.description; }
int32_t EntryKey(const TTVENDOR& e);
inline const char* EntryName(const TTVENDOR& e) { return e.name; }
inline int32_t EntryKey(const UNICODERANGEBIT& e) { return e.bit; }
inline const char* EntryName(const UNICODERANGEBIT& e) { return e.name; }
inline int32_t EntryKey(const TTPLATFORMENCODING& e) { return e.platformID; }
inline const char* EntryName(const TTPLATFORMENCODING& e) { return e.encodingName; }
inline int32_t EntryKey(const TTLANGUAGE& e) { return e.platformID; }
inline const char* EntryName(const TTLANGUAGE& e) { return e.languageName; }
inline int32_t EntryKey(const TTPANOSEDIGIT&) { return 0; }
inline const char* EntryName(const TTPANOSEDIGIT& e) { return e.name; }

bool SameTextIgnoringCase(const char* a, const char* b);

template <class E>
using TTAccessor = const E* (*)(int32_t);

// The name of entry index and its key; "" and key 0 outside.
template <class E>
const char* GetEntryName(int32_t index, int32_t* key, TTAccessor<E> accessor) {
  const E* e = accessor(index);
  if (key) *key = e ? EntryKey(*e) : 0;
  return e ? EntryName(*e) : "";
}

template <class E>
int32_t FindEntryByKey(int32_t key, TTAccessor<E> accessor) {
  for (int32_t i = 0; const E* e = accessor(i); ++i)
    if (EntryKey(*e) == key) return i;
  return -1;
}

// Names compare without regard to (ASCII) case.
template <class E>
int32_t FindEntryByName(const char* name, TTAccessor<E> accessor) {
  for (int32_t i = 0; const E* e = accessor(i); ++i)
    if (SameTextIgnoringCase(EntryName(*e), name)) return i;
  return -1;
}

template <class E>
const char* GetNameOfKey(int32_t key, TTAccessor<E> accessor) {
  const int32_t i = FindEntryByKey(key, accessor);
  return i < 0 ? "" : EntryName(*accessor(i));
}

template <class E>
int32_t GetKeyOfName(const char* name, TTAccessor<E> accessor) {
  const int32_t i = FindEntryByName(name, accessor);
  return i < 0 ? 0 : EntryKey(*accessor(i));
}

int32_t FindPlatformEncoding(int16_t platformID, int16_t encodingID);
int32_t FindLanguage(int16_t platformID, int16_t languageID);
// The code of code page 1252 (as published before the euro sign) whose Unicode value is
// `unicode`, or -1.
int32_t FindCodePage1252(uint16_t unicode);
// The Unicode value of a code of that code page.
uint16_t CodePage1252ToUnicode(uint8_t code);
