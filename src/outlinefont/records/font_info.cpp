/*
 * Keeps a font's descriptive record: its defaults, copying and comparison, the values derived from
 * other fields, and the import of settings from text. The strings are raw pointers reached through
 * one table of members, so setup, release, copying and comparison treat them alike, while plain
 * fields are listed by hand in each place. ParseCopyright and ReadInfText overwrite fields of an
 * existing record and leave alone those for which the text gives nothing. A separate lookup turns
 * metrics keywords into their positions in a fixed list.
 */
#include "outlinefont/records/font_info.h"

#include "engine/core/cstrings.h"
#include "engine/core/engine_prefs.h"
#include "foundation/text_utils.h"
#include "outlinefont/tables/text_lines.h"
#include "platform/core/text.h"

#include <cmath>
#include <cstring>

namespace {

// The strings of the record other than the twelve extra names.
constexpr char* FONTINFO::*kStrings[] = {
    &FONTINFO::version,    &FONTINFO::notice,     &FONTINFO::fontName,  &FONTINFO::fullName,
    &FONTINFO::menuName,   &FONTINFO::appleName,  &FONTINFO::familyName, &FONTINFO::styleName,
    &FONTINFO::weightName, &FONTINFO::widthName,  &FONTINFO::copyright, &FONTINFO::copyrightOwner,
    &FONTINFO::infoText,
};

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && plat::EqualNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

// Visits the strings by reference, so the callback can replace the pointers. A new string member
// must be added to kStrings, or it is neither set to null, freed, copied nor compared.
template <typename F>
void FONTINFO::ForEachString(F f) {
  for (char* FONTINFO::*field : kStrings) f(this->*field);
  for (char*& name : extraNames) f(name);
}

FONTINFO::FONTINFO() {
  weights.Reset();
  unitsPerEm = 1000;
  uniqueId = -1;
  std::memset(reservedBlock, 0, sizeof reservedBlock);
  infoWord = 0;
  versionMajor = 1;
  versionMinor = 0;
  // This must come before the two defaults below, which it would otherwise wipe out, and before
  // anything frees or reassigns a string.
  ForEachString([](char*& s) { s = nullptr; });
  widthName = DupString("Normal");
  infoText = DupString(" 9U");
  std::memset(vendorId, 0, sizeof vendorId);
  // The block is zeroed first and the length is bounded, so a short id is padded with zeros and
  // one that fills the field has no terminator.
  std::memcpy(vendorId, EnginePrefs().defaultVendorId, strnlen(EnginePrefs().defaultVendorId, sizeof vendorId));
  styleFlags = 0x40;
  copyrightYear = 0;
  weightClass = -1;
  isFixedPitch = 0;
  italicAngle = 0.0;
  slantValue = 0.0;
  underlinePosition = -100;
  underlineThickness = 50;
  infoValue = 0;
  appleFondId = 128;
  blueValuesCount = otherBluesCount = familyBluesCount = familyOtherBluesCount = 0;
  stemSnapHCount = stemSnapVCount = 0;
  windowsCharSet = 0;
  infoIndex1 = infoIndex2 = -1;
  infoIndex3 = 0;
  std::memset(classification, 0, sizeof classification);
}

void FONTINFO::FreeStrings() {
  ForEachString([](char*& s) { FreeString(&s); });
}

// A new plain field has to be added here, in the constructor and in Equals.
void FONTINFO::Assign(const FONTINFO& other) {
  if (&other == this) return;
  weights.Assign(&other.weights);
  unitsPerEm = other.unitsPerEm;
  uniqueId = other.uniqueId;
  std::memcpy(reservedBlock, other.reservedBlock, sizeof reservedBlock);
  infoWord = other.infoWord;
  versionMajor = other.versionMajor;
  versionMinor = other.versionMinor;
  for (char* FONTINFO::*field : kStrings) AssignString(&(this->*field), other.*field);
  for (int32_t i = 0; i < kExtraNames; ++i) AssignString(&extraNames[i], other.extraNames[i]);
  std::memcpy(vendorId, other.vendorId, sizeof vendorId);
  styleFlags = other.styleFlags;
  copyrightYear = other.copyrightYear;
  weightClass = other.weightClass;
  isFixedPitch = other.isFixedPitch;
  italicAngle = other.italicAngle;
  slantValue = other.slantValue;
  underlinePosition = other.underlinePosition;
  underlineThickness = other.underlineThickness;
  infoValue = other.infoValue;
  appleFondId = other.appleFondId;
  blueValuesCount = other.blueValuesCount;
  otherBluesCount = other.otherBluesCount;
  familyBluesCount = other.familyBluesCount;
  familyOtherBluesCount = other.familyOtherBluesCount;
  stemSnapHCount = other.stemSnapHCount;
  stemSnapVCount = other.stemSnapVCount;
  windowsCharSet = other.windowsCharSet;
  infoIndex1 = other.infoIndex1;
  infoIndex2 = other.infoIndex2;
  infoIndex3 = other.infoIndex3;
  std::memcpy(classification, other.classification, sizeof classification);
}

// The style name is left out on purpose of the test: records that differ only there are equal,
// although Assign does carry it over. The byte arrays are compared whole, including anything after
// a terminator.
bool FONTINFO::Equals(const FONTINFO& o) const {
  for (char* FONTINFO::*field : kStrings)
    if (field != &FONTINFO::styleName && !StringsEqual(this->*field, o.*field)) return false;
  for (int32_t i = 0; i < kExtraNames; ++i)
    if (!StringsEqual(extraNames[i], o.extraNames[i])) return false;
  return weights.Equals(o.weights) && unitsPerEm == o.unitsPerEm && uniqueId == o.uniqueId &&
         std::memcmp(reservedBlock, o.reservedBlock, sizeof reservedBlock) == 0 && infoWord == o.infoWord &&
         versionMajor == o.versionMajor && versionMinor == o.versionMinor &&
         std::memcmp(vendorId, o.vendorId, sizeof vendorId) == 0 && styleFlags == o.styleFlags &&
         copyrightYear == o.copyrightYear && weightClass == o.weightClass && isFixedPitch == o.isFixedPitch &&
         italicAngle == o.italicAngle && slantValue == o.slantValue && underlinePosition == o.underlinePosition &&
         underlineThickness == o.underlineThickness && infoValue == o.infoValue && appleFondId == o.appleFondId &&
         blueValuesCount == o.blueValuesCount && otherBluesCount == o.otherBluesCount &&
         familyBluesCount == o.familyBluesCount && familyOtherBluesCount == o.familyOtherBluesCount &&
         stemSnapHCount == o.stemSnapHCount && stemSnapVCount == o.stemSnapVCount &&
         windowsCharSet == o.windowsCharSet && infoIndex1 == o.infoIndex1 && infoIndex2 == o.infoIndex2 &&
         infoIndex3 == o.infoIndex3 && std::memcmp(classification, o.classification, sizeof classification) == 0;
}

// Replaces the underline values too, scaled from -100 and 50 per 1000 units. Taking the ceiling
// after subtracting 0.5 rounds to the nearest integer: for 2048 units, -204.8 becomes -205 and
// 102.4 becomes 102.
void FONTINFO::SetUnitsPerEm(int32_t upm) {
  unitsPerEm = static_cast<uint16_t>(upm);
  underlinePosition = static_cast<int16_t>(std::ceil(upm * 0.001 * -100 - 0.5));
  underlineThickness = static_cast<int16_t>(std::ceil(upm * 0.001 * 50 - 0.5));
}

void FONTINFO::UpdateStyleFlags() {
  // The unset weight class -1 counts as light as well. Weight 700 with an angle of -12 gives 33,
  // which is 0x20 and 1 together; weight 400 upright gives 0x40.
  const bool light = weightClass <= 500;
  if (italicAngle != 0.0) styleFlags = light ? 1 : 33;
  else styleFlags = light ? 0x40 : 0x20;
}

void FONTINFO::ParseCopyright() {
  if (!copyright) return;
  std::string work = copyright;
  std::string lower = plat::AsciiLowered(work);
  // The search runs on the lowered copy and the cut is made in the original, so the owner keeps
  // its capitals.
  if (size_t at = lower.find("all rights reserved"); at != std::string::npos) work.resize(at);

  // Each run of digits and commas becomes blanks; the search goes on after it.
  for (size_t at = 0; (at = work.find_first_of("0123456789", at)) != std::string::npos;) {
    const char* p = work.c_str() + at;
    // Each run is scanned once, at its start, and a later run overrides an earlier one.
    if (int64_t year; ScanInteger(p, 10, year)) copyrightYear = static_cast<uint16_t>(year);
    for (; at < work.size() && ((work[at] >= '0' && work[at] <= '9') || work[at] == ','); ++at) work[at] = ' ';
  }

  // This view points into work, which must not change from here on.
  std::string_view owner = work;
  for (std::string_view marker : {std::string_view("(c)"), std::string_view("\xA9")}) {
    if (size_t at = owner.find(marker); at != std::string_view::npos) {
      owner = owner.substr(at + marker.size());
      // Keeps only the stretch up to the next marker of the same kind: "(c) 1990 Foo (c) 1995 Bar"
      // leaves Foo as the owner.
      owner = owner.substr(0, owner.find(marker));
      break;
    }
  }
  if (size_t at = owner.find("Copyright"); at != std::string_view::npos) owner = owner.substr(at + 9);
  while (!owner.empty() && static_cast<unsigned char>(owner.front()) < 'A') owner.remove_prefix(1);

  std::string result;
  // Blanking the years leaves runs of blanks, so each run shrinks to one.
  for (char c : owner)
    if (c != ' ' || result.empty() || result.back() != ' ') result += c;
  while (!result.empty() && (result.back() == ' ' || result.back() == '.')) result.pop_back();

  const std::string lowered = plat::AsciiLowered(result);
  for (const char* suffix : {"intl.", "corp.", "plc.", "ltd.", "inc.", "int."}) {
    if (size_t at = lowered.find(suffix); at != std::string::npos) {
      // Cuts whatever follows the company suffix, and its full stop too: "Foo Inc., Berlin"
      // becomes "Foo Inc". The suffixes are tried in list order, not by their place in the text.
      result.resize(at + std::strlen(suffix) - 1);
      break;
    }
  }
  AssignString(&copyrightOwner, result.c_str());
}

// Returns 0 on success and 1 when the file cannot be read, in which case the record stays as it
// was.
int32_t FONTINFO::ReadInfFile(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, text, kMaxTextFileBytes)) return 1;
  ReadInfText(text);
  return 0;
}

// Each line is a key, a blank and a value; lines without a blank and unknown keys are skipped. The
// weight class and weight name should be set beforehand, because VPStyle builds the style name
// from them.
void FONTINFO::ReadInfText(std::string_view text) {
  classification[0] = 2;
  auto parenthesised = [](std::string_view value) -> std::string {
    if (value.empty() || value[0] != '(') return std::string();
    value.remove_prefix(1);
    // Cutting at the last closing parenthesis keeps inner pairs: "(Foo (Bold))" gives "Foo
    // (Bold)". If there is none, the rest of the value is taken.
    return std::string(value.substr(0, value.rfind(')')));
  };
  auto number = [](std::string_view value, auto& field) {
    std::string v(value);
    const char* p = v.c_str();
    // The field keeps its value when no number can be scanned.
    if (int64_t n; ScanInteger(p, 10, n)) field = static_cast<std::remove_reference_t<decltype(field)>>(n);
  };
  TEXTLINES lines(text, static_cast<int32_t>(std::min<size_t>(text.size(), 0x7FFFFFFF)), TEXTLINES::kSplitAll);
  std::string_view line;
  while (lines.Next(line)) {
    size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    std::string_view key = line.substr(0, space);
    std::string_view value = line.substr(space + 1);
    while (!value.empty() && static_cast<unsigned char>(value.front()) < '!') value.remove_prefix(1);
    value = value.substr(0, value.find('\0'));
    if (plat::EqualNoCase(key, "MSMenuName")) {
      if (!value.empty() && value[0] == '(') AssignString(&menuName, parenthesised(value).c_str());
    } else if (plat::EqualNoCase(key, "AppleName")) {
      if (!value.empty() && value[0] == '(') AssignString(&appleName, parenthesised(value).c_str());
    } else if (plat::EqualNoCase(key, "WindowsCharSet")) {
      number(value, windowsCharSet);
    } else if (plat::EqualNoCase(key, "AppleFONDID")) {
      number(value, appleFondId);
    } else if (plat::EqualNoCase(key, "isFixedPitch")) {
      // Only TRUE has an effect; any other value leaves both fields alone, and the same holds for
      // Serif below.
      if (StartsWithNoCase(value, "TRUE")) {
        isFixedPitch = 1;
        classification[3] = 9;
      }
    } else if (plat::EqualNoCase(key, "Serif")) {
      if (StartsWithNoCase(value, "TRUE")) classification[1] = 3;
    } else if (plat::EqualNoCase(key, "VPStyle")) {
      styleFlags = 0;
      // The first of the letters B, I, N and T decides, and other characters are passed over. With
      // none of them the flags stay 0.
      for (char c : value) {
        if (c == 'B') styleFlags = 0x20, classification[2] = 13;
        else if (c == 'I') styleFlags = 1, classification[2] = 5;
        else if (c == 'N') styleFlags = 0x40, classification[2] = 5;
        else if (c == 'T') styleFlags = 0x21, classification[2] = 13;
        if (styleFlags) break;
      }
      std::string style = (styleFlags & 1) ? "Italic" : "";
      if (weightClass >= 0 && weightClass != 400) style += weightName ? weightName : "Bold";
      if (style.empty()) style = "Regular";
      AssignString(&styleName, style.c_str());
    }
  }
}

// Returns the keyword's position in the list, ignoring case, or -1 for null or an unknown word:
// "true" gives 1 and "wx" gives 21. Reordering or inserting entries changes the results callers
// get.
int32_t MetricsKeywordIndex(const char* keyword) {
  static constexpr const char* kKeywords[] = {
      "false", "true", "Comment", "Version", "Notice", "FontBBox", "StartFontMetrics", "FontName", "FullName",
      "FamilyName", "Weight", "ItalicAngle", "IsFixedPitch", "UnderlinePosition", "UnderlineThickness", "CapHeight",
      "XHeight", "Descender", "Ascender", "StartCharMetrics", "C", "WX", "N", "B", "EndCharMetrics", "StartKernData",
      "StartKernPairs", "KPX", "EndKernPairs", "EndKernData", "StartComposites", "CC", "PCC", "EndComposites",
      "EndFontMetrics", "EncodingScheme", ";", "StartTrackKern", "TrackKern", "EndTrackKern", "StandardEncoding",
      "AdobeStandardEncoding", "FontSpecific", "Copyright", "UniqueID", "CreationDate", "Panose", "MetricsSets",
      "Characters", "CharacterSet", "IsBaseFont", "IsCIDFont", "StartDirection", "EndDirection"};
  // Ties the list to the bound of the loop below, so a changed list cannot compile with a stale
  // count.
  static_assert(sizeof kKeywords / sizeof kKeywords[0] == 54);
  if (!keyword) return -1;
  for (int32_t i = 0; i < 54; ++i)
    if (plat::EqualNoCase(keyword, kKeywords[i])) return i;
  return -1;
}
