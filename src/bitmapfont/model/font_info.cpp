/*
 * Keeps the descriptive data of a bitmap font: general names with code page and encoding, style, a
 * 64-bit code page mask, and the parts of an XLFD name. The records travel both as named text
 * properties and as a binary stream. ParseProperty returns 1 when it knows the name and 0
 * otherwise, so a caller can offer the property elsewhere; the style record offers it to its code
 * page mask first. The stream carries no field tags, so Read has to follow the order of Write
 * exactly. Code page and encoding are looked up in global lists again after reading.
 */
#include "bitmapfont/model/font_info.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "bitmapfont/tables/code_pages.h"
#include "bitmapfont/tables/encodings.h"
#include "bitmapfont/model/font_dimensions.h"
#include "bitmapfont/model/font_errors.h"
#include "bitmapfont/model/properties.h"
#include "bitmapfont/model/stream_checks.h"
#include "foundation/lstream.h"
#include "bitmapfont/model/unicode_index.h"
#include "outlinefont/tables/code_page.h"

// Reads an int32 byte count, passes it to RequireItems before the buffer is allocated, then takes
// that many raw bytes. The text ends at the first NUL, so the bytes A, B, 0, C give "AB". The
// target is assigned last, so an exception on the way leaves the old text in place.
void ReadSizedText(LStream& stream, std::string& text) {
  int32_t n;
  stream.ReadInt32(n);
  RequireItems(stream, n, 1);
  std::string s(static_cast<size_t>(n), '\0');
  stream.ReadRaw(s.data(), n);
  s.resize(std::strlen(s.c_str()));
  text = std::move(s);
}

namespace {

void WriteText(LStream& stream, const std::string& text) { stream.WriteSizedString(std::string_view(text)); }

// A null property name matches nothing, so the parsers below return 0 for it instead of passing
// null to strcmp.
bool Named(const char* name, const char* property) { return name && std::strcmp(name, property) == 0; }

std::string Unquoted(const char* value) {
  std::string s;
  UnquoteProperty(s, value);
  return s;
}

// Turns a missing list into the internal check failure, so callers can work with a reference and
// need no null test.
CodePageArray& CodePagesOrFail() {
  CodePageArray* list = GetCodePages();
  if (!list) ThrowFontCheck("no code page list");
  return *list;
}

}  // namespace

// ---- CGeneralInfo ----

void CGeneralInfo::Reset() {
  codePageIndex = 0;
  encodingId = 0;
  codePage = nullptr;
  encoding = nullptr;
  macFontFamily = 0;
  msCharset = 0;
  pclCharset.clear();
  // 0xFFFF stands for no default character; as a property it is written as -1.
  defaultChar = 0xFFFF;
  familyName.clear();
  copyright.clear();
  foundry.clear();
  notice.clear();
  trademark.clear();
  designer.clear();
  designerURL.clear();
  vendor.clear();
  vendorURL.clear();
  creationYear = 2001;
  noUnicodes = 0;
  pclTypefaceFamily = 0;
  encodingMode = 2;
}

// Assigns the whole record and then puts back the four saved fields, so a field added to the class
// is copied unless it is saved here too. The character set is not saved and therefore comes from
// the other record, even though the code page stays.
void CGeneralInfo::CopyAllButNameAndCodePage(const CGeneralInfo& other) {
  const std::string family = familyName;
  const int32_t index = codePageIndex, fond = macFontFamily;
  CCodePage* page = codePage;
  *this = other;
  familyName = family;
  codePageIndex = index;
  codePage = page;
  macFontFamily = fond;
}

// A failed choice keeps the code page there was.
void CGeneralInfo::SelectCodePage(int32_t index) {
  CCodePage* page = CodePagesOrFail().CodePageAt(index);
  if (!page) ThrowFontCheck("the code page list gives no code page");
  // Index and pointer describe the same page and change together, only after the lookup has
  // succeeded.
  codePageIndex = index;
  codePage = page;
}

// Brings the Mac font id and the Windows character set into line with a script. An id that already
// belongs to the script is kept unless alwaysNewFond asks for a fresh random one.
void CGeneralInfo::RecomputeForScript(int32_t script, bool alwaysNewFond) {
  // A script outside the range takes the nearest end, so -3 is treated as 0.
  const int32_t s = std::clamp(script, 0, kMacScriptCount - 1);
  if (alwaysNewFond || MacScriptOfFontId(macFontFamily) != s) macFontFamily = RandomMacFontId(s, false);
  msCharset = CharsetFromScript(s);
}

void CGeneralInfo::SetCodePage(const char* name, bool recompute) {
  SelectCodePage(CodePagesOrFail().FindIndex(name, false));
  // The script comes from the page just selected, so the selection has to be done first.
  if (recompute) RecomputeForScript(codePage->Script(), false);
}

// Finds the page through the name made from the script number. The recomputation then uses the
// number passed in, not the script the page reports.
void CGeneralInfo::SetCodePageById(int32_t script, bool recompute) {
  SelectCodePage(CodePagesOrFail().FindIndex(MakeMacScriptName(script).c_str(), false));
  if (recompute) RecomputeForScript(script, false);
}

// Here the Mac font id decides the code page, the reverse of RecomputeForScript. With recompute
// on, the id survives when the page found reports the same script.
void CGeneralInfo::SetCodePageFromFond(bool recompute) {
  SetCodePage(MakeMacScriptName(MacScriptOfFontId(macFontFamily)).c_str(), recompute);
}

void CGeneralInfo::SetCodePageByIndex(int32_t index, bool recompute) {
  CodePageArray& list = CodePagesOrFail();
  codePage = list.CodePageAt(index);
  if (!codePage) ThrowFontCheck("the code page list gives no code page");
  codePageIndex = list.IndexOfCodePage(codePage);
  // Passing true draws a new Mac font id even when the script has not changed, unlike the choice
  // by name.
  if (recompute) RecomputeForScript(codePage->Script(), true);
}

// The character set stays even without a code page for it (the editor import keeps it).
void CGeneralInfo::SetCharset(int32_t charset, bool newFond, int32_t code) {
  msCharset = charset;
  const char* name = CharsetName(charset);
  // A character set without a name gives -1, the same as a name missing from the list, so both end
  // in the check below.
  const int32_t index = name ? CodePagesOrFail().FindByName(name, false) : -1;
  if (index == -1) ThrowFontCheck("no code page for the character set");
  SelectCodePage(index);
  if (newFond) macFontFamily = RandomMacFontId(CharsetScript(charset), false);
  // The code is translated through the page selected above, so this has to follow SelectCodePage.
  // Codes outside 0 to 255, such as -1, leave the default character alone.
  if (code != -1 && code >= 0 && code < 256) defaultChar = codePage->UnicodeAt(code);
}

void CGeneralInfo::SetPCLCharsetAndCodePage(const char* name) {
  SetPCLCharset(name);
  const int32_t index = CodePagesOrFail().FindByPCLSymbolSet(name);
  if (index == -1) ThrowFontCheck("no code page for the PCL symbol set");
  SelectCodePage(index);
}

// The id is stored even when there is no encoding list; the pointer is then null and
// GetEncodingName gives an empty text.
void CGeneralInfo::SetEncodingId(int32_t id) {
  encodingId = id;
  const CEncodingArray* list = GetEncodings();
  encoding = list ? list->GetAt(id) : nullptr;
}

void CGeneralInfo::SetEncodingByName(const char* name) {
  const CEncodingArray* list = GetEncodings();
  // Without a list the id becomes 1 and the encoding pointer null.
  SetEncodingId(list ? list->IndexOfName(name) : 1);
}

int32_t CGeneralInfo::GetCharsetRow() const { return CharsetRow(msCharset); }

void CGeneralInfo::SetCharsetRow(int32_t row) { msCharset = CharsetAtRow(row); }

uint16_t CGeneralInfo::GetUnicodeOfCode(int32_t code) const {
  // UnicodeAt is asked only for codes 0 to 255; other codes, or a record without a code page, give
  // the default character.
  if (codePage && code >= 0 && code < 256) return codePage->UnicodeAt(code);
  return defaultChar;
}

int32_t CGeneralInfo::GetCodeOfUnicode(uint16_t u) const { return codePage ? codePage->CodeOfUnicode(u) : 0; }

std::string CGeneralInfo::GetCodePageName() const { return codePage ? codePage->Name() : std::string(); }

std::string CGeneralInfo::GetEncodingName() const { return encoding ? encoding->Name() : std::string(); }

int32_t CGeneralInfo::ParseProperty(const char* name, const char* value) {
  struct Text {
    const char* name;
    std::string CGeneralInfo::*field;
  };
  // Pairs each property name with a pointer to its member, so a new text property needs only a row
  // here and a line in WriteProperties.
  static const Text kTexts[] = {
      {"FAMILY_NAME", &CGeneralInfo::familyName}, {"COPYRIGHT", &CGeneralInfo::copyright},
      {"FOUNDRY", &CGeneralInfo::foundry},        {"NOTICE", &CGeneralInfo::notice},
      {"TRADEMARK", &CGeneralInfo::trademark},    {"DESIGNER", &CGeneralInfo::designer},
      {"DESIGNER_URL", &CGeneralInfo::designerURL}, {"VENDOR", &CGeneralInfo::vendor},
      {"VENDOR_URL", &CGeneralInfo::vendorURL},   {"PCL_CHARSET", &CGeneralInfo::pclCharset}};
  for (const Text& t : kTexts)
    if (Named(name, t.name)) {
      this->*t.field = Unquoted(value);
      return 1;
    }
  struct Number {
    const char* name;
    int32_t CGeneralInfo::*field;
  };
  static const Number kNumbers[] = {{"CREATION_YEAR", &CGeneralInfo::creationYear},
                                    {"MS_CHARSET", &CGeneralInfo::msCharset},
                                    {"NO_UNICODES", &CGeneralInfo::noUnicodes},
                                    {"ENC_MODE", &CGeneralInfo::encodingMode},
                                    {"PCL_TYPEFACE_FAMILY", &CGeneralInfo::pclTypefaceFamily}};
  for (const Number& n : kNumbers)
    if (Named(name, n.name)) {
      // Only the number itself is set: MS_CHARSET, for instance, does not select another code page
      // or Mac font id as SetCharset does.
      this->*n.field = ParseIntProperty(value);
      return 1;
    }
  if (Named(name, "DEFAULT_CHAR")) {
    // The cast to 16 bits turns a written -1 back into 0xFFFF, the value for no default character.
    defaultChar = static_cast<uint16_t>(ParseIntProperty(value));
    return 1;
  }
  if (Named(name, "ENC_ID")) {
    // Goes through the setter so that the encoding pointer follows the id.
    SetEncodingId(ParseIntProperty(value));
    return 1;
  }
  return 0;
}

void CGeneralInfo::WriteProperties(CPropertiesList& p) const {
  WriteQuotedProperty(p, "FAMILY_NAME", familyName.c_str());
  WriteIntProperty(p, "DEFAULT_CHAR", defaultChar == 0xFFFF ? -1 : defaultChar, true);
  WriteQuotedProperty(p, "FOUNDRY", foundry.c_str());
  WriteQuotedProperty(p, "COPYRIGHT", copyright.c_str());
  WriteQuotedProperty(p, "NOTICE", notice.c_str());
  if (codePage) WriteQuotedProperty(p, "CODEPAGE", codePage->Name());
  WriteQuotedProperty(p, "TRADEMARK", trademark.c_str());
  WriteQuotedProperty(p, "DESIGNER", designer.c_str());
  WriteQuotedProperty(p, "DESIGNER_URL", designerURL.c_str());
  WriteQuotedProperty(p, "VENDOR", vendor.c_str());
  WriteQuotedProperty(p, "VENDOR_URL", vendorURL.c_str());
  WriteIntProperty(p, "CREATION_YEAR", creationYear, true);
  WriteIntProperty(p, "MS_CHARSET", msCharset, true);
  WriteQuotedProperty(p, "PCL_CHARSET", pclCharset.c_str());
  WriteIntProperty(p, "PCL_TYPEFACE_FAMILY", pclTypefaceFamily, true);
}

void CGeneralInfo::Write(LStream& s) const {
  WriteText(s, familyName);
  WriteText(s, pclCharset);
  // The code page goes out by name, not by index, so Read can find it in a list with a different
  // order. Without a page the name is empty.
  WriteText(s, GetCodePageName());
  s.WriteInt32(macFontFamily).WriteInt32(msCharset).WriteInt16(static_cast<int16_t>(defaultChar));
  for (const std::string* t : {&copyright, &foundry, &notice, &trademark, &vendor, &vendorURL, &designer, &designerURL})
    WriteText(s, *t);
  s.WriteInt32(creationYear).WriteInt32(noUnicodes).WriteInt32(pclTypefaceFamily).WriteInt32(encodingMode);
  s.WriteInt32(encodingId);
}

void CGeneralInfo::Read(LStream& s) {
  ReadSizedText(s, familyName);
  ReadSizedText(s, pclCharset);
  std::string page;
  ReadSizedText(s, page);
  // Cuts the name to 255 characters before it is used for the lookup.
  page.resize(std::min<size_t>(page.size(), 255));
  s.ReadInt32(macFontFamily).ReadInt32(msCharset).ReadInt16(defaultChar);
  for (std::string* t : {&copyright, &foundry, &notice, &trademark, &vendor, &vendorURL, &designer, &designerURL})
    ReadSizedText(s, *t);
  s.ReadInt32(creationYear).ReadInt32(noUnicodes).ReadInt32(pclTypefaceFamily).ReadInt32(encodingMode);
  int32_t id;
  s.ReadInt32(id);
  // Recomputing is off because it could replace the Mac font id and character set just read from
  // the stream. An empty name is passed on as null.
  SetCodePage(page.empty() ? nullptr : page.c_str(), false);
  SetEncodingId(id);
}

// ---- CCodepageRange ----

namespace {

// The text holds the code page number, a tab and a label; entries without a number begin with the
// tab.
struct NamedBit {
  int32_t bit;
  const char* name;
};
// The order of the rows is the display order. Each bit may appear only once and must lie in 0 to
// 63, because DisplayOrder relies on named and unnamed bits together filling exactly 64 places.
const NamedBit kNamedBits[] = {
    {0, "1252\tLatin 1"},
    {1, "1250\tLatin 2: Eastern Europe"},
    {2, "1251\tCyrillic"},
    {3, "1253\tGreek"},
    {4, "1254\tTurkish"},
    {5, "1255\tHebrew"},
    {6, "1256\tArabic"},
    {7, "1257\tWindows Baltic"},
    {8, "1258\tWindows Vietnamese"},
    {16, "874\tThai"},
    {17, "932\tJIS/Japan"},
    {18, "936\tSimplified Chinese"},
    {19, "949\tKorean Wansung"},
    {20, "950\tTraditional Chinese"},
    {21, "1361\tKorean Johab"},
    {29, "\tMacintosh Character Set (US Roman)"},
    {30, "\tOEM Character Set"},
    {31, "\tSymbol Character Set"},
    {48, "869\tIBM Greek"},
    {49, "866\tMS-DOS Russian"},
    {50, "865\tMS-DOS Nordic"},
    {51, "864\tArabic"},
    {52, "863\tMS-DOS Canadian French"},
    {53, "862\tHebrew"},
    {54, "861\tMS-DOS Icelandic"},
    {55, "860\tMS-DOS Portuguese"},
    {56, "857\tIBM Turkish"},
    {57, "855\tIBM Cyrillic; primarily Russian"},
    {58, "852\tLatin 2"},
    {59, "775\tMS-DOS Baltic"},
    {60, "737\tGreek; former 437 G"},
    {61, "708\tArabic; ASMO 708"},
    {62, "850\tWE/Latin 1"},
    {63, "437\tUS"},
};
constexpr int32_t kNamedBitCount = static_cast<int32_t>(std::size(kNamedBits));

// Builds the row-to-bit table once, on first use: the 34 named bits in table order, then the
// remaining 30 in rising order. Row 9 is bit 16, and row 34 is bit 9, the first without a name.
const int32_t* DisplayOrder() {
  static const auto order = [] {
    std::array<int32_t, 64> o{};
    int32_t n = 0;
    for (const NamedBit& b : kNamedBits) o[n++] = b.bit;
    for (int32_t bit = 0; bit < 64; ++bit) {
      const bool named = std::any_of(std::begin(kNamedBits), std::end(kNamedBits),
                                     [&](const NamedBit& b) { return b.bit == bit; });
      if (!named) o[n++] = bit;
    }
    return o;
  }();
  return order.data();
}

}  // namespace

// The first mask holds bits 0 to 31 and the second 32 to 63, so bit 33 is bit 1 of the second
// mask. Bits out of range read as clear.
bool CCodepageRange::TestBit(int32_t bit) const {
  return bit >= 0 && bit < 64 && (masks[bit / 32] >> (bit % 32) & 1u);
}

void CCodepageRange::SetBit(int32_t bit, bool on) {
  // Bits out of range are ignored, which keeps the index within the two masks.
  if (bit < 0 || bit >= 64) return;
  if (on)
    masks[bit / 32] |= 1u << (bit % 32);
  else
    masks[bit / 32] &= ~(1u << (bit % 32));
}

int32_t CCodepageRange::GetOrderedBit(int32_t i) { return i >= 0 && i < 64 ? DisplayOrder()[i] : -1; }

std::string CCodepageRange::GetBitName(int32_t i) {
  if (i < 0 || i >= 64) return {};
  // The argument is a display row, not a bit number. Rows past the named ones get a made-up text:
  // row 34 gives "Reserved bit 09".
  if (i < kNamedBitCount) return kNamedBits[i].name;
  char text[32];
  std::snprintf(text, sizeof text, "Reserved bit %.2d", GetOrderedBit(i));
  return text;
}

// The leading colons reach the global function; without them the member would call itself without
// end.
const CODEPAGEBLOCK* CCodepageRange::GetCodePageTable(int32_t i) { return ::GetCodePageTable(i); }

// Rebuilds both masks from the characters the font has. A code page is marked when the given
// percentage of its 256 codes is covered.
void CCodepageRange::FromUnicodeMap(const CUnicodeMap& map, int32_t percent) {
  Clear();
  for (int32_t t = 0; t < 28; ++t) {
    const CODEPAGEBLOCK* table = GetCodePageTable(t);
    // The table's number is the bit to set; 0xFFFF marks a table that has none.
    if (!table || table->number == 0xFFFF) continue;
    int32_t count = 32;  // the control codes count as present
    for (int32_t c = 0; c < 256; ++c) {
      const uint16_t u = static_cast<uint16_t>(table->codes[c]);
      // Values below 0x20 are skipped because the starting 32 already stands for the control
      // codes; counting them here would count them twice.
      if (u >= 0x20 && map.Contains(u)) ++count;
    }
    // The limit itself is enough: at 50 percent a page needs a count of 128, that is 96 characters
    // found besides the 32 counted in advance.
    if (percent * 0.01 <= count / 256.0) SetBit(table->number, true);
  }
}

int32_t CCodepageRange::ParseProperty(const char* name, const char* value) {
  for (int32_t k = 0; k < 2; ++k)
    if (Named(name, k == 0 ? "CP_RANGE_1" : "CP_RANGE_2")) {
      masks[k] = static_cast<uint32_t>(ParseIntProperty(value));
      return 1;
    }
  return 0;
}

void CCodepageRange::WriteProperties(CPropertiesList& p) const {
  // The masks are written as signed numbers, so one with its top bit set appears negative; the
  // cast in ParseProperty restores the same bits.
  WriteIntProperty(p, "CP_RANGE_1", static_cast<int32_t>(masks[0]), true);
  WriteIntProperty(p, "CP_RANGE_2", static_cast<int32_t>(masks[1]), true);
}

void CCodepageRange::Write(LStream& s) const {
  s.WriteInt32(static_cast<int32_t>(masks[0])).WriteInt32(static_cast<int32_t>(masks[1]));
}

void CCodepageRange::Read(LStream& s) { s.ReadInt32(masks[0]).ReadInt32(masks[1]); }

// ---- CStyleInfo ----

void CStyleInfo::Reset() {
  macFontStyle = 0;
  addStyleName.clear();
  weightName = "Normal";
  setwidthName = "Normal";
  faceName.clear();
  fontName.clear();
  menuName.clear();
  uniqueFontId.clear();
  version.clear();
  hiVersion = 1;
  loVersion = 0;
  weight = destination = slant = 0;
  // 8 is proportional spacing, written as "P"; 16 is "M" and 32 is "C".
  spacing = 8;
  relativeSetwidth = relativeWeight = 0;
}

// Slants 1 to 4 are I, O, RI and RO, so obliques and reverse slants count as italic, while OT and
// unknown slants do not. Bit 2 of the Mac style counts only on request.
bool CStyleInfo::IsItalic(bool useMacStyle) const {
  return (useMacStyle && (macFontStyle & 2)) || (slant >= 1 && slant <= 4);
}

// An explicit value wins; 0 means not set and gives 70 for a bold Mac style and 40 otherwise.
int32_t CStyleInfo::GetRelativeWeight() const {
  if (relativeWeight != 0) return relativeWeight;
  return (macFontStyle & 1) ? 70 : 40;
}

// Replaces the whole Mac style, so bits other than bold (1) and italic (2) are lost. The weight
// name has to be exactly "bold" in any case; "DemiBold" does not count.
void CStyleInfo::ComputeMacFontStyle() {
  macFontStyle = (slant >= 1 && slant <= 4) ? 2 : 0;
  if (strcasecmp(weightName.c_str(), "bold") == 0) macFontStyle |= 1;
}

// Searches for parts of words, unlike ComputeMacFontStyle, so "SemiBold Italic" gives 1 | 2 = 3.
// Other style bits are cleared here too.
void CStyleInfo::MacStyleFromAddStyleName() {
  std::string lower = addStyleName;
  // tolower is undefined for negative values other than EOF, so characters above 127 have to pass
  // through unsigned char.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  macFontStyle = (lower.find("bold") != std::string::npos ? 1 : 0) | (lower.find("italic") != std::string::npos ? 2 : 0);
}

// Carries the Mac style over into the names and the slant, filling only what is still empty or 0.
// A weight name of "Normal", as Reset leaves it, is therefore kept.
void CStyleInfo::ApplyMacFontStyle(const CGeneralInfo& general) {
  if (macFontStyle & 1) {
    if (addStyleName.empty()) addStyleName = "Bold";
    if (weightName.empty()) weightName = "Bold";
  }
  if ((macFontStyle & 2) && slant == 0) slant = 1;
  if (faceName.empty()) faceName = general.familyName;
}

// The index is the stored slant value. Anything outside 0 to 5 gives "P", which ParseProperty
// matches to no slant and reads back as 6.
const char* CStyleInfo::SlantLetters(int32_t slant) {
  static const char* const kLetters[] = {"R", "I", "O", "RI", "RO", "OT"};
  return slant >= 0 && slant <= 5 ? kLetters[slant] : "P";
}

int32_t CStyleInfo::ParseProperty(const char* name, const char* value) {
  if (Named(name, "SPACING")) {
    const std::string v = Unquoted(value);
    // Letters other than m and c, in either case, fall back to proportional spacing.
    spacing = strcasecmp(v.c_str(), "m") == 0 ? 16 : strcasecmp(v.c_str(), "c") == 0 ? 32 : 8;
    return 1;
  }
  if (Named(name, "SLANT")) {
    const std::string v = Unquoted(value);
    // 6 stands for an unknown slant and stays when none of the six letter codes matches.
    slant = 6;
    for (int32_t s = 0; s <= 5; ++s)
      if (strcasecmp(v.c_str(), SlantLetters(s)) == 0) slant = s;
    return 1;
  }
  struct Number {
    const char* name;
    int32_t CStyleInfo::*field;
  };
  static const Number kNumbers[] = {
      {"RELATIVE_SETWIDTH", &CStyleInfo::relativeSetwidth}, {"RELATIVE_WEIGHT", &CStyleInfo::relativeWeight},
      {"WEIGHT", &CStyleInfo::weight},           {"DESTINATION", &CStyleInfo::destination},
      {"HI_VERSION", &CStyleInfo::hiVersion},    {"LO_VERSION", &CStyleInfo::loVersion},
      {"MAC_FONT_STYLE", &CStyleInfo::macFontStyle}};
  for (const Number& n : kNumbers)
    if (Named(name, n.name)) {
      this->*n.field = ParseIntProperty(value);
      return 1;
    }
  struct Text {
    const char* name;
    std::string CStyleInfo::*field;
  };
  // FACE_NAME and FULL_NAME share one member, so whichever is parsed last wins; WriteProperties
  // writes only FACE_NAME.
  static const Text kTexts[] = {
      {"VERSION", &CStyleInfo::version},          {"ADD_STYLE_NAME", &CStyleInfo::addStyleName},
      {"FACE_NAME", &CStyleInfo::faceName},       {"FULL_NAME", &CStyleInfo::faceName},
      {"WEIGHT_NAME", &CStyleInfo::weightName},   {"SETWIDTH_NAME", &CStyleInfo::setwidthName},
      {"UNIQUE_FONT_ID", &CStyleInfo::uniqueFontId}, {"MENU_NAME", &CStyleInfo::menuName},
      {"FONT_NAME", &CStyleInfo::fontName}};
  for (const Text& t : kTexts)
    if (Named(name, t.name)) {
      this->*t.field = Unquoted(value);
      return 1;
    }
  return codePageRange.ParseProperty(name, value);
}

void CStyleInfo::WriteProperties(CPropertiesList& p) const {
  WriteQuotedProperty(p, "WEIGHT_NAME", weightName.c_str());
  WriteQuotedProperty(p, "SLANT", SlantLetters(slant));
  WriteQuotedProperty(p, "SETWIDTH_NAME", setwidthName.c_str());
  WriteQuotedProperty(p, "ADD_STYLE_NAME", addStyleName.c_str());
  // A spacing outside these three values, which the stream can bring in, writes no SPACING
  // property at all.
  if (spacing == 8 || spacing == 16 || spacing == 32)
    WriteQuotedProperty(p, "SPACING", spacing == 16 ? "M" : spacing == 32 ? "C" : "P");
  WriteIntProperty(p, "WEIGHT", weight, true);
  WriteQuotedProperty(p, "FACE_NAME", faceName.c_str());
  WriteIntProperty(p, "RELATIVE_SETWIDTH", relativeSetwidth, true);
  WriteIntProperty(p, "RELATIVE_WEIGHT", relativeWeight, true);
  WriteIntProperty(p, "DESTINATION", destination, true);
  WriteQuotedProperty(p, "VERSION", version.c_str());
  WriteIntProperty(p, "HI_VERSION", hiVersion, true);
  WriteIntProperty(p, "LO_VERSION", loVersion, true);
  WriteQuotedProperty(p, "UNIQUE_FONT_ID", uniqueFontId.c_str());
  WriteQuotedProperty(p, "MENU_NAME", menuName.c_str());
  WriteQuotedProperty(p, "FONT_NAME", fontName.c_str());
  WriteIntProperty(p, "MAC_FONT_STYLE", macFontStyle, true);
  codePageRange.WriteProperties(p);
}

void CStyleInfo::Write(LStream& s) const {
  for (const std::string* t : {&addStyleName, &weightName, &setwidthName, &faceName, &fontName, &menuName,
                               &uniqueFontId, &version})
    WriteText(s, *t);
  // This order is the stream format and has to stay the same as the list in Read; swapping two
  // entries on one side would exchange their values without an error.
  for (int32_t v : {hiVersion, loVersion, slant, weight, destination, relativeSetwidth, relativeWeight, spacing,
                    macFontStyle})
    s.WriteInt32(v);
  codePageRange.Write(s);
}

void CStyleInfo::Read(LStream& s) {
  for (std::string* t : {&addStyleName, &weightName, &setwidthName, &faceName, &fontName, &menuName,
                         &uniqueFontId, &version})
    ReadSizedText(s, *t);
  for (int32_t* v : {&hiVersion, &loVersion, &slant, &weight, &destination, &relativeSetwidth, &relativeWeight,
                     &spacing, &macFontStyle})
    s.ReadInt32(*v);
  // The two code page masks close the style record, after its strings and nine numbers.
  codePageRange.Read(s);
}

// ---- CFormatSpecificInfo ----

void CFormatSpecificInfo::BuildXLFDName(const CGeneralInfo& general, const CStyleInfo& style,
                                        const CFontDimensions& dims, std::string* out) {
  // snprintf cuts the name at 1023 characters. The registry prefix is added afterwards and does
  // not count towards that limit.
  char text[1024];
  std::snprintf(text, sizeof text, "-%s-%s-%s-%s-%s-%s-%d-%d-%d-%d-%c-%d-%s-%s", general.foundry.c_str(),
                general.familyName.c_str(), style.weightName.c_str(),
                style.slant >= 0 && style.slant <= 5 ? CStyleInfo::SlantLetters(style.slant) : "OT",
                style.setwidthName.c_str(), style.addStyleName.c_str(), dims.Get(CFontDimensions::kPixelSize),
                dims.Get(CFontDimensions::kPointSizeTenths), dims.Get(CFontDimensions::kResolutionX),
                dims.Get(CFontDimensions::kResolutionY), style.spacing == 16 ? 'M' : style.spacing == 32 ? 'C' : 'P',
                dims.Get(CFontDimensions::kAverageWidth), charsetRegistry.c_str(), charsetEncoding.c_str());
  // The text already begins with a dash, which separates it from the prefix: a registry of ABC
  // gives "+ABC-" followed by the foundry.
  std::string name = fontnameRegistry.empty() ? std::string(text) : "+" + fontnameRegistry + text;
  // With a target the result goes there and the stored xlfdName stays as it was.
  if (out)
    *out = std::move(name);
  else
    xlfdName = std::move(name);
}

int32_t CFormatSpecificInfo::ParseProperty(const char* name, const char* value) {
  if (Named(name, "CHARSET_REGISTRY")) {
    charsetRegistry = Unquoted(value);
  } else if (Named(name, "CHARSET_ENCODING")) {
    charsetEncoding = Unquoted(value);
  } else if (Named(name, "FCS_NAME")) {
    fcsName = Unquoted(value);
  } else if (Named(name, "FONTNAME_REGISTRY")) {
    const std::string v = Unquoted(value);
    const size_t b = v.find_first_not_of("+-");
    // Takes the part between the signs, so "+ABC-" gives ABC and a lone "-" gives an empty
    // registry. With no closing sign the count is huge and substr stops at the end of the text.
    fontnameRegistry = b == std::string::npos ? std::string() : v.substr(b, v.find_first_of("+-", b) - b);
  } else if (Named(name, "PITCH_AND_FAMILY")) {
    pitchAndFamily = ParseIntProperty(value);
  } else if (Named(name, "BREAK_CHAR")) {
    breakChar = ParseIntProperty(value);
  } else {
    return 0;
  }
  return 1;
}

void CFormatSpecificInfo::WriteProperties(CPropertiesList& p) const {
  // Puts back the signs that ParseProperty strips; an empty registry is written as "-", which
  // reads back as empty.
  const std::string registry = fontnameRegistry.empty() ? "FONTNAME_REGISTRY \"-\""
                                                        : "FONTNAME_REGISTRY \"+" + fontnameRegistry + "-\"";
  // Passes on at most 2047 characters of the line.
  p.AppendLine(registry.substr(0, 2047));
  WriteQuotedProperty(p, "CHARSET_REGISTRY", charsetRegistry.c_str());
  WriteQuotedProperty(p, "CHARSET_ENCODING", charsetEncoding.c_str());
  WriteIntProperty(p, "PITCH_AND_FAMILY", pitchAndFamily, true);
  WriteIntProperty(p, "BREAK_CHAR", breakChar, true);
  WriteQuotedProperty(p, "FCS_NAME", fcsName.c_str());
}

void CFormatSpecificInfo::Write(LStream& s) const {
  // Here the numbers come before the strings, the other way round from the style record, and Read
  // does the same.
  s.WriteInt32(pitchAndFamily).WriteInt32(breakChar);
  for (const std::string* t : {&xlfdName, &charsetRegistry, &charsetEncoding, &fontnameRegistry, &fcsName})
    WriteText(s, *t);
}

void CFormatSpecificInfo::Read(LStream& s) {
  s.ReadInt32(pitchAndFamily).ReadInt32(breakChar);
  for (std::string* t : {&xlfdName, &charsetRegistry, &charsetEncoding, &fontnameRegistry, &fcsName})
    ReadSizedText(s, *t);
}
