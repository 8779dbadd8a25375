/*
 * Maps byte codes to Unicode through 256-entry tables, keeps the pages that hold them in one
 * sorted list, and looks up the group, script, character set, PCL and IBM names that go with them.
 * A page gets its group by matching the start of its name against the shared group list, and
 * group, script and name then decide where Insert files it. List indexes are 1-based and shift
 * when a page is put in ahead of them, so SetDefaults, or AssignScripts which ends with it, has to
 * run once the pages are in. The fixed tables are scanned from the top, so row order decides
 * between duplicates.
 */
#include "bitmapfont/tables/code_pages.h"

#include <strings.h>

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/core/file.h"
#include "platform/core/random15.h"

namespace {

// Not an owner: the first CodePageArray constructed puts itself here and its destructor sets this
// back to null.
CodePageArray* gCodePages = nullptr;

// Positions are group numbers: kGroupMacOS (1) and kGroupIBM (5) refer to this order, and pages
// sort by it, so a new default group belongs at the end.
const char* const kDefaultGroups[] = {"Imported", "MacOS", "MS Windows", "MS DOS", "ISO", "IBM",
                                      "EBCDIC",   "PCL",   "OS/2",       "ANSI",   "TEC"};

// Built on first use and shared by all pages. A page stores its group as an index into this list,
// so entries may be appended but not reordered.
std::vector<std::string>& Groups() {
  static std::vector<std::string> groups(std::begin(kDefaultGroups), std::end(kDefaultGroups));
  return groups;
}

// The position is the Macintosh script number, 0 to 32.
const char* const kScriptNames[kMacScriptCount] = {
    "Roman",     "Japanese",  "Traditional Chinese", "Korean",    "Arabic",    "Hebrew",
    "Greek",     "Cyrillic",  "Right-to-left Symbols", "Devanagari", "Gurmukhi", "Gujarati",
    "Oriya",     "Bengali",   "Tamil",     "Telugu",    "Kannada/Kanarese", "Malayalam",
    "Sinhalese", "Burmese",   "Khmer",     "Thai",      "Laotian",   "Georgian",
    "Armenian",  "Simplified Chinese", "Tibetan", "Mongolian", "Geez/Ethiopic", "Central European Roman",
    "Vietnamese", "Extended Arabic", "Uninterpreted symbols"};

struct Charset {
  int32_t value;
  int32_t script;
  const char* name;
};
// CharsetFromScript returns the first row with a script, so order matters: script 0 gives charset
// 0 rather than 77, and script 29 gives 186 rather than 238.
const Charset kCharsets[kCharsetRows] = {
    {0, 0, "MS Windows 1252 Latin 1"},
    {1, 32, "Unknown"},
    {2, 32, "MS Windows Symbol"},
    {77, 0, "MacOS Roman"},
    {128, 1, "Japanese ShiftJIS"},
    {129, 3, "Korean EUC-KR or Unified Hangul Code *"},
    {130, 3, "Korean Hangeul (Johab) *"},
    {134, 25, "Simplified Chinese GB2312 (EUC-CN / GBK) *"},
    {136, 2, "Chinese BIG5 *"},
    {161, 6, "MS Windows 1253 Greek"},
    {162, 0, "MS Windows 1254 Turkish"},
    {163, 30, "MS Windows/DOS 1258 Vietnamese"},
    {177, 5, "MS Windows 1255 Hebrew"},
    {178, 4, "MS Windows 1256 Arabic"},
    {186, 29, "MS Windows 1257 Baltic"},
    {200, 32, "Bitstream font set"},
    {204, 7, "MS Windows 1251 Cyrillic"},
    {222, 21, "MS Windows/DOS 874 Thai"},
    {238, 29, "MS Windows 1250 Eastern European"},
    {255, 0, "OEM/DOS"},
};

struct PCLSet {
  const char* id;
  const char* name;
};
// Row 0 doubles as the answer for an unknown identifier, so it has to stay first.
const PCLSet kPCLSets[kPCLRows] = {
    {"0Q", "Undefined"}, {"19M", "Adobe Symbol"}, {"0V", "Arabic (McKay's)"}, {"8V", "Arabic-8"},
    {"0Y", "Barcode 3 of 9"}, {"1P", "Bit Paired APL"}, {"5Y", "CODABAR Barcode"}, {"7Y", "Code 11 Barcode"},
    {"9J", "Code Page 1004"}, {"1R", "Cyrillic"}, {"0R", "Cyrillic ASCII (113/86 8859/5)"}, {"7J", "DeskTop"},
    {"10N", "ECMA-113/88 Ltn/Cyr (8859/5.2)"}, {"5N", "ECMA-128 Latin 5 (8859/9)"},
    {"0N", "ECMA-94  Latin 1 (8859/1)"}, {"2N", "ECMA-94  Latin 2 (8859/2)"}, {"8G", "Greek-8"},
    {"1L", "HP Block Characters"}, {"0G", "HP German"}, {"1S", "HP Spanish"}, {"5U", "HPL Set"},
    {"0H", "Hebrew-7"}, {"8H", "Hebrew-8"}, {"2U", "ISO 2: Int'l Reference Version"}, {"1E", "ISO 4: United Kingdom"},
    {"0U", "ISO 6: ASCII"}, {"3S", "ISO 10: Swedish"}, {"0S", "ISO 11: Swedish"}, {"1K", "ISO 13: Katakana"},
    {"0K", "ISO 14: JIS ASCII"}, {"0I", "ISO 15: Italian"}, {"4S", "ISO 16: Portuguese"}, {"2S", "ISO 17: Spanish"},
    {"1G", "ISO 21: German"}, {"0F", "ISO 25: French"}, {"2K", "ISO 57: Chinese"}, {"0D", "ISO 60: Danish/Norwegian"},
    {"1D", "ISO 61: Norwegian V2"}, {"1F", "ISO 69: French"}, {"5S", "ISO 84: Portuguese"}, {"6S", "ISO 85: Spanish"},
    {"11L", "ITC Zapf Dingbats Series 100"}, {"12L", "ITC Zapf Dingbats Series 200"},
    {"13L", "ITC Zapf Dingbats Series 300"}, {"1Y", "Industrial 2 of 5 Barcode"},
    {"4Y", "Interleaved 2 of 5 Barcode"}, {"8K", "Kana-8"}, {"9K", "Korean-8"}, {"1U", "Legal"},
    {"0B", "Line Draw-7"}, {"0L", "Line Draw-7 (Same as 0B)"}, {"8L", "Line Draw-8"}, {"6Y", "MSI/Plessey Barcode"},
    {"12J", "Macintosh"}, {"0A", "Math-7"}, {"0M", "Math-7 (Same as 0A)"}, {"8M", "Math-8"},
    {"2Y", "Matrix 2 of 5 Barcode"}, {"6J", "Microsoft Publishing"}, {"0O", "OCR-A"}, {"1O", "OCR-B"},
    {"2O", "OCR-M"}, {"7U", "OEM-1"}, {"3R", "PC Cyrillic"}, {"4Q", "PC Line"}, {"10U", "PC-8"}, {"11U", "PC-8 D/N"},
    {"12U", "PC-850"}, {"17U", "PC-852"}, {"10L", "PS ITC Zapf Dingbats"}, {"5M", "PS Math"},
    {"10J", "PS Text(Std. Encoding)"}, {"11J", "PS ISO Latin 1"}, {"15U", "Pi Font"}, {"0E", "Roman Extension"},
    {"8U", "Roman-8"}, {"2L", "Tax Line Draw"}, {"1M", "Tech-7"}, {"0T", "Thai-8"}, {"8T", "Turkish-8"},
    {"0P", "Typewriter APL"}, {"8Y", "UPC/EAN Barcode"}, {"15Y", "USPS Zip"}, {"9L", "Ventura ITC Zapf Dingbats"},
    {"13J", "Ventura International"}, {"6M", "Ventura Math"}, {"14J", "Ventura US"}, {"9U", "Windows"},
    {"19U", "Windows 3.1"},
};

struct IBMRow {
  int32_t number;
  std::string id;
};

// Built once and constant afterwards, so the identifier pointers handed out by
// IBMIdentifierForNumber stay valid. Some numbers occur more than once; the earlier row wins a
// lookup by number, so 37 gives T1H00037 and not T1V1037.
const std::vector<IBMRow>& IBMRows() {
  static const std::vector<IBMRow> rows = [] {
    std::vector<IBMRow> r;
    auto add = [&](int32_t n, const std::string& id) { r.push_back({n, id}); };
    // Pads the number to seven digits after the T1: 437 gives T1000437 and 1025 gives T1001025.
    auto plain = [&](int32_t n) {
      char id[16];
      std::snprintf(id, sizeof id, n < 1000 ? "T1000%03d" : "T100%04d", n);
      add(n, id);
    };
    auto v1 = [&](int32_t n) { add(n, "T1V10" + std::to_string(n)); };
    auto h0 = [&](int32_t n) {
      char id[16];
      std::snprintf(id, sizeof id, n < 1000 ? "T1H00%03d" : "T1H0%04d", n);
      add(n, id);
    };
    h0(37), v1(37), plain(259);
    for (int32_t n : {273, 274, 275, 277, 278, 280, 281, 282, 284, 285}) v1(n);
    h0(290), plain(293), v1(297), add(300, "T10300"), plain(310), plain(361), plain(363);
    for (int32_t n = 382; n <= 395; ++n) plain(n);
    add(396, "T1B00BGS"), plain(420), plain(423), plain(424), plain(437), v1(500), plain(803), plain(813);
    plain(819), plain(829), h0(833), add(834, "T10834"), add(835, "T10835"), h0(836), add(837, "T10837");
    for (int32_t n : {850, 851, 852, 853, 855, 856, 857, 860, 861, 862, 863, 864, 865, 866, 869, 870}) plain(n);
    v1(871);
    for (int32_t n : {875, 876, 877, 880, 892, 893, 899, 905, 910, 912, 914, 915, 916, 920, 1002}) plain(n);
    h0(1002), plain(1003), plain(1004), plain(1008), plain(1025), plain(1026), h0(1027), plain(1028), plain(1029);
    plain(1038);
    // Lookups stop at the first of these equal rows; the repeats count only towards IBMRowCount.
    for (int i = 0; i < 7; ++i) plain(1039);
    h0(1041), h0(1043), plain(1046), plain(1068), plain(1069), plain(1087), h0(1088), plain(1091), plain(1092);
    plain(1093), h0(1114), h0(1115);
    std::vector<std::string> tails = {"037", "273", "274", "275", "277", "278", "280", "281", "282",
                                      "284", "285", "297", "361"};
    for (int32_t n = 382; n <= 395; ++n) tails.push_back(std::to_string(n));
    tails.push_back("500");
    // Numbers run on from 2118 in the order of tails: 2118 is T1B00037, 2130 is T1B00361, 2131 is
    // T1B00382 and 2145 is T1B00500. Inserting a tail would renumber those after it.
    for (size_t i = 0; i < tails.size(); ++i) add(2118 + static_cast<int32_t>(i), "T1B00" + tails[i]);
    add(2147, "T1B00871");
    return r;
  }();
  return rows;
}

// Null and text of nothing but white space both give an empty string.
std::string Trim(const char* text) {
  std::string s = text ? text : "";
  const size_t b = s.find_first_not_of(" \t\r\n\v\f");
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(" \t\r\n\v\f");
  return s.substr(b, e - b + 1);
}

// Reduces a name to lower-case letters and digits, at most 255 of them, for loose comparison: "MS
// Windows 1252" becomes "mswindows1252". The casts to unsigned char are needed because the ctype
// functions are undefined for negative char values.
std::string Normalize(const char* text) {
  std::string out;
  for (const char* p = text; p && *p && out.size() < 255; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) out += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  return out;
}

const char* SkipSpaces(const char* p) {
  while (*p == ' ') ++p;
  return p;
}

// The script that orders a MacOS code page among the others.
int32_t SortScript(const CCodePage& p) {
  // A page without a valid script is judged by its table. AssignScripts later stores the same
  // BestStandardScript result, so giving such a page its script does not upset the sorted order.
  return p.Script() >= 0 && p.Script() < kMacScriptCount ? p.Script() : BestStandardScript(p);
}

int CompareBytes(const char* a, const char* b) {
  return std::strcmp(a, b);  // compares as unsigned bytes
}

// Orders by group number, which puts pages without a group (0x7FFF) last. MacOS pages then go by
// script times 256 plus the not-Roman flag: "MacOS Roman" with script 0 has key 0, another script
// 0 page has 1, and a Japanese page has 257. Changing a listed page's name, group or script can
// break the order Insert searches by.
int32_t ComparePages(const CCodePage& a, const CCodePage& b) {
  if (a.Group() != b.Group()) return a.Group() - b.Group();
  if (a.Group() == kGroupMacOS) {
    const int32_t ka = SortScript(a) * 256 + (a.IsNotRoman() ? 1 : 0);
    const int32_t kb = SortScript(b) * 256 + (b.IsNotRoman() ? 1 : 0);
    if (ka != kb) return ka - kb;
    return CompareBytes(a.NameWithoutGroup(), b.NameWithoutGroup());
  }
  return CompareBytes(a.Name(), b.Name());
}

}  // namespace

// ---- groups ----

int32_t CodePageGroupCount() { return static_cast<int32_t>(Groups().size()); }

std::string CodePageGroupName(int32_t index) {
  return index >= 0 && index < CodePageGroupCount() ? Groups()[static_cast<size_t>(index)] : "Custom";
}

// Gives 0 outside the list, although CodePageGroupName answers "Custom" there.
int32_t CodePageGroupNameLength(int32_t index) {
  return index >= 0 && index < CodePageGroupCount() ? static_cast<int32_t>(Groups()[static_cast<size_t>(index)].size())
                                                    : 0;
}

int32_t CodePageGroupIndex(const char* name) {
  for (int32_t i = 0; name && i < CodePageGroupCount(); ++i)
    if (Groups()[static_cast<size_t>(i)] == name) return i;
  return kNoGroup;
}

// The first matching group in list order wins, even if a later one is longer. The match is
// case-sensitive and needs no space after the prefix.
int32_t CodePageGroupPrefixIndex(const char* text) {
  for (int32_t i = 0; text && i < CodePageGroupCount(); ++i) {
    const std::string& g = Groups()[static_cast<size_t>(i)];
    if (std::strncmp(text, g.c_str(), g.size()) == 0) return i;
  }
  return kNoGroup;
}

// Returns the existing number for a known name, so adding a group twice is harmless; a new one
// goes to the end and leaves earlier numbers unchanged.
int32_t AddCodePageGroup(const char* name) {
  const int32_t i = CodePageGroupIndex(name);
  if (i != kNoGroup) return i;
  Groups().emplace_back(name ? name : "");
  return CodePageGroupCount() - 1;
}

// Pages keep the group numbers they already hold; one above 10 reads as "Custom" until groups are
// added again.
void ResetCodePageGroups() { Groups().assign(std::begin(kDefaultGroups), std::end(kDefaultGroups)); }

// ---- CCodePage ----

CCodePage::CCodePage(const char* name, const char* groupText, bool pclFromGroup) {
  // 0xFFFF marks a byte code without a Unicode value.
  std::fill(std::begin(table_), std::end(table_), uint16_t{0xFFFF});
  SetName(name);
  // Has to follow SetName, which derives the group from the name and would overwrite this one.
  if (groupText) SetGroup(groupText);
  if (pclFromGroup) SetPCLSymbolSet(groupText);
}

// The marks are left out of the copy and start at zero through their member initializer.
CCodePage::CCodePage(const CCodePage& other)
    : script_(other.script_),
      notRoman_(other.notRoman_),
      group_(other.group_),
      groupLength_(other.groupLength_),
      undefined_(other.undefined_),
      aliases_(other.aliases_) {
  std::memcpy(name_, other.name_, sizeof name_);
  std::memcpy(groupName_, other.groupName_, sizeof groupName_);
  std::memcpy(pclSymbolSet_, other.pclSymbolSet_, sizeof pclSymbolSet_);
  std::memcpy(table_, other.table_, sizeof table_);
}

// Expects the name, group name and group length to be set already. With an empty group name it
// leaves group_ as the caller set it. The flag is cleared only when the group is MacOS and the
// rest of the name is exactly "Roman".
void CCodePage::ClassifyGroup() {
  notRoman_ = 1;
  if (groupLength_ == 0) return;
  group_ = static_cast<int16_t>(CodePageGroupIndex(groupName_));
  if (group_ == kGroupMacOS && std::strcmp(NameWithoutGroup(), "Roman") == 0) notRoman_ = 0;
}

// Keeps at most 79 bytes; the buffer is zeroed first, so the copy is terminated even when cut. Any
// group set earlier is replaced by the one the new name starts with, or by none.
void CCodePage::SetName(const char* name) {
  std::memset(name_, 0, sizeof name_);
  if (name) std::strncpy(name_, name, kNameSize - 1);
  const int32_t g = CodePageGroupPrefixIndex(name_);
  std::memset(groupName_, 0, sizeof groupName_);
  if (g == kNoGroup) {
    group_ = kNoGroup;
    groupLength_ = 0;
  } else {
    std::strncpy(groupName_, CodePageGroupName(g).c_str(), kNameSize - 1);
    groupLength_ = static_cast<int16_t>(std::strlen(groupName_));
  }
  ClassifyGroup();
}

void CCodePage::SetGroup(const char* text) {
  std::memset(groupName_, 0, sizeof groupName_);
  if (text) std::strncpy(groupName_, text, kNameSize - 2);
  // The group has to be in the list before ClassifyGroup looks up its number there.
  AddCodePageGroup(groupName_);
  group_ = kNoGroup;
  groupLength_ = static_cast<int16_t>(std::strlen(groupName_));
  ClassifyGroup();
}

// Keeps three characters after trimming, so " 0U" is stored as "0U" and the fourth byte remains
// the terminator.
void CCodePage::SetPCLSymbolSet(const char* text) {
  const std::string t = Trim(text);
  std::memset(pclSymbolSet_, 0, sizeof pclSymbolSet_);
  std::strncpy(pclSymbolSet_, t.c_str(), 3);
}

void CCodePage::AddAlias(const char* text) { aliases_.emplace_back(std::string(text ? text : "").substr(0, 79)); }

// The pointer refers to the stored alias and may become invalid when another alias is added.
const char* CCodePage::AliasAt(int32_t index) const {
  return index >= 0 && index < AliasCount() ? aliases_[static_cast<size_t>(index)].c_str() : nullptr;
}

const char* CCodePage::NameWithoutGroup() const {
  // SetGroup can give a group longer than the name, so the cut is limited to the end of the name.
  const size_t n = std::min<size_t>(static_cast<size_t>(std::max<int16_t>(groupLength_, 0)), std::strlen(name_));
  return SkipSpaces(name_ + n);
}

// The page's own name is preferred if it is in the group, then the first alias that starts with
// the group name. An alias "IBM-437" gives "-437" for the IBM group: spaces are skipped, other
// separators stay.
std::string CCodePage::NameInGroup(int32_t group) const {
  const std::string g = CodePageGroupName(group);
  auto strip = [&](const char* text) -> std::string {
    if (std::strlen(text) < g.size()) return text;
    return SkipSpaces(text + g.size());
  };
  if (group_ == group) return strip(name_);
  for (const std::string& a : aliases_)
    if (a.compare(0, g.size(), g) == 0) return strip(a.c_str());
  return {};
}

int32_t CCodePage::CodeOfUnicode(uint16_t value) const {
  // Without this check 0xFFFF would match the first unmapped code.
  if (value == 0xFFFF) return -1;
  for (int32_t c = 0; c < 256; ++c)
    if (table_[c] == value) return c;
  return -1;
}

// Only defined entries of values count, and a code undefined in this page is not held against it.
// With 200 defined entries and 10 that differ, the result is 1000 - 10 * 1000 / 200 = 950. The
// measure is one-sided: swapping the two tables can change it.
int32_t CCodePage::Similarity(const uint16_t* values, int32_t count) const {
  int32_t defined = 0, mismatches = 0;
  for (int32_t i = 0; i < std::min(count, 256); ++i) {
    if (values[i] == 0xFFFF) continue;
    ++defined;
    if (table_[i] != 0xFFFF && values[i] != table_[i]) ++mismatches;
  }
  // Nothing to compare is no agreement.
  return defined == 0 ? 0 : 1000 - mismatches * 1000 / defined;
}

bool CCodePage::WriteHeaderFile(const std::string& folderPath, const char* fileName) const {
  std::string file;
  if (fileName) {
    file = std::string(fileName).substr(0, 259);
  } else {
    file = name_;
    // Only a name taken from the page is adapted: "MS Windows 1252" becomes "MS_Windows_1252". A
    // fileName from the caller is used unchanged apart from the length limit.
    for (char& c : file)
      if (std::strchr(" *./:?\\", c)) c = '_';
  }
  // Whatever follows the last slash is dropped: "a/b/" leads to "a/b/new/", but "a/b" leads to
  // "a/new/".
  const size_t cut = folderPath.find_last_of('/');
  const std::string path = (cut == std::string::npos ? std::string() : folderPath.substr(0, cut + 1)) + "new/" + file + ".cpg";
  std::ostringstream out;
  out << "%%KORVANE CODEPAGE: 0xff; " << name_ << "\n";
  // -1 is the value of a page whose script was never set.
  if (script_ != -1) out << "%!Macintosh Script: " << script_ << "\n";
  for (const std::string& a : aliases_) out << "%!AKA: " << a << "\n";
  if (groupName_[0]) out << "%%GROUP:" << groupName_ << "\n";
  if (pclSymbolSet_[0]) out << "%%PCLSet:" << pclSymbolSet_ << "\n";
  try {
    plat::ReplaceFileAtomically(path, out.str());
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// ---- Macintosh scripts ----

std::string MakeMacScriptName(int32_t script) {
  return std::string("MacOS ") + kScriptNames[script >= 0 && script < kMacScriptCount ? script : 0];
}

// After "MacOS" the whole rest must equal a script name, ignoring case. Other text is searched for
// a script name anywhere within it, case-sensitively, and the lowest script found wins. 0 means
// Roman as well as no match.
int32_t MacScriptFromName(const char* text) {
  if (!text) return 0;
  if (std::strncmp(text, "MacOS", 5) == 0 && text[5]) {
    const char* rest = SkipSpaces(text + 5);
    for (int32_t s = 0; s < kMacScriptCount; ++s)
      if (strcasecmp(rest, kScriptNames[s]) == 0) return s;
    return 0;
  }
  for (int32_t s = 0; s < kMacScriptCount; ++s)
    if (std::strstr(text, kScriptNames[s])) return s;
  return 0;
}

// Compares which Unicode values occur, not the codes they sit at. Scripts 0 to 31 are tried, and
// the lower number wins a tie. Without any built-in table the result is 0.
int32_t BestStandardScript(const CCodePage& page) {
  std::bitset<65536> mine;
  for (int32_t c = 0; c < 256; ++c) mine.set(page.UnicodeAt(c));
  int32_t bestScore = 0, best = -1;
  for (int32_t s = 0; s < 32; ++s) {
    const uint16_t* t = MacScriptTable(s);
    if (!t) continue;
    std::bitset<65536> theirs;
    int32_t missing = 0;
    for (int32_t c = 0; c < 256; ++c) {
      if (t[c] == 0xFFFF)
        ++missing;
      else
        theirs.set(t[c]);
    }
    // A value found on one side only costs one point, and so does each undefined table entry. If a
    // full table of 256 distinct values has 10 replaced by foreign ones, 20 values differ and the
    // score is 980.
    const int32_t score = 1000 - static_cast<int32_t>((mine ^ theirs).count()) - missing;
    if (best == -1 || score > bestScore) {
      bestScore = score;
      best = s;
    }
  }
  return bestScore > 0 && best >= 0 ? best : 0;
}

// Script 0 has 513 up to 16384. Later scripts have blocks of 512 numbers whose first 16 are left
// out: script 1 gets 16400 up to 16896. The value in last is where the next script's block starts.
void MacFontIdRange(int32_t script, int16_t& first, int16_t& last) {
  if (script == 0) {
    first = 513;
    last = 16384;
    return;
  }
  last = static_cast<int16_t>((script + 32) * 512);
  first = static_cast<int16_t>(last - 496);
}

// 16384 to 16895 give script 1 and 16896 gives 2; everything below 16384, negative numbers
// included, is script 0.
int32_t MacScriptOfFontId(int32_t id) { return id < 0x4000 ? 0 : (id - 0x4000) / 512 + 1; }

int32_t RandomInRange(int32_t first, int32_t top) {
  // The product is formed in 64 bits so that a wide range cannot overflow it.
  return first + static_cast<int32_t>(int64_t{plat::Rand15()} * (top - first) / 65536);
}

int32_t RandomMacFontId(int32_t script, bool reserveTop) {
  int16_t first, last;
  MacFontIdRange(script, first, last);
  // Reserving keeps the last 64 numbers of the block free: for script 1 the top drops from 16896
  // to 16832.
  const int32_t top = script * 512 + 16384 - (reserveTop ? 64 : 0);
  return RandomInRange(first, top);
}

// ---- character sets ----

const char* CharsetName(int32_t charset) {
  for (const Charset& c : kCharsets)
    if (c.value == charset) return c.name;
  return nullptr;
}

// An unknown character set gives 0, the same as Roman.
int32_t CharsetScript(int32_t charset) {
  for (const Charset& c : kCharsets)
    if (c.value == charset) return c.script;
  return 0;
}

// Needs the exact name. 0 is returned for no match and is also the value of the first row.
int32_t CharsetFromName(const char* name) {
  for (const Charset& c : kCharsets)
    if (name && std::strcmp(c.name, name) == 0) return c.value;
  return 0;
}

int32_t CharsetFromScript(int32_t script) {
  for (const Charset& c : kCharsets)
    if (c.script == script) return c.value;
  return 0;
}

int32_t CharsetRow(int32_t charset) {
  for (int32_t r = 0; r < kCharsetRows; ++r)
    if (kCharsets[r].value == charset) return r;
  return 0;
}

int32_t CharsetAtRow(int32_t row) { return row >= 0 && row < kCharsetRows ? kCharsets[row].value : 0; }

// Appends in row order, so an item's position fits CharsetAtRow only if the list was empty before.
void FillCharsetComboBox(std::vector<std::string>& items) {
  for (const Charset& c : kCharsets) items.emplace_back(c.name);
}

// ---- PCL symbol sets ----

const char* PCLSymbolSetId(int32_t row) {
  // One buffer per row, so a returned pointer keeps its text when other rows are asked for. "0U"
  // is stored as " 0U"; PCLSymbolSetRow trims that padding again.
  static char fields[kPCLRows][6];
  if (row < 0 || row >= kPCLRows) return "";
  char* f = fields[row];
  std::memset(f, 0, 6);
  std::snprintf(f, 6, "%3s", kPCLSets[row].id);
  return f;
}

const char* PCLSymbolSetName(int32_t row) { return row >= 0 && row < kPCLRows ? kPCLSets[row].name : ""; }

int32_t PCLSymbolSetRow(const char* text) {
  const std::string t = Trim(text);
  // Starts at 1 because 0 is the result for no match, which is also what the identifier of row 0
  // gets.
  for (int32_t r = 1; r < kPCLRows; ++r)
    if (strcasecmp(kPCLSets[r].id, t.c_str()) == 0) return r;
  return 0;
}

void FillPCLComboBox(std::vector<std::string>& items) {
  for (const PCLSet& p : kPCLSets) items.emplace_back(p.name);
}

// ---- IBM ----

std::string IBMCodePageName(const char* identifier) {
  for (const IBMRow& r : IBMRows())
    if (identifier && r.id == identifier) return "IBM-" + std::to_string(r.number);
  return {};
}

const char* IBMIdentifierForNumber(int32_t number) {
  for (const IBMRow& r : IBMRows())
    if (r.number == number) return r.id.c_str();
  return nullptr;
}

int32_t IBMRowCount() { return static_cast<int32_t>(IBMRows().size()); }

// ---- CodePageArray ----

CodePageArray* GetCodePages() { return gCodePages; }

// A list created while another is registered does not replace it, nor does it take over when that
// one is destroyed.
CodePageArray::CodePageArray() {
  if (!gCodePages) gCodePages = this;
}

CodePageArray::~CodePageArray() {
  Clear();
  if (gCodePages == this) gCodePages = nullptr;
}

// Takes ownership at once, so the page is freed if the insertion throws. The page must not be
// null. Later pages move up by one index, so indexes held elsewhere, the defaults included, need
// refreshing; page pointers stay valid.
int32_t CodePageArray::Insert(CCodePage* page) {
  std::unique_ptr<CCodePage> owned(page);
  // upper_bound places a page after those that compare equal, so the earlier one is still found
  // first.
  auto at = std::upper_bound(pages_.begin(), pages_.end(), owned,
                             [](const auto& a, const auto& b) { return ComparePages(*a, *b) < 0; });
  const auto index = at - pages_.begin();
  pages_.insert(at, std::move(owned));
  macRomanIndex_ = 0;
  return static_cast<int32_t>(index) + 1;
}

void CodePageArray::Clear() {
  pages_.clear();
  // These pointers refer to the pages just destroyed.
  std::fill(std::begin(firstForScript_), std::end(firstForScript_), nullptr);
  defaultMac_ = defaultWindows_ = 0;
  macRomanIndex_ = 0;
}

// Fills gaps only: a script is skipped if it already has a first page, has no built-in table, or
// its name matches a listed page or alias.
void CodePageArray::AddBuiltInScriptTables() {
  auto oem = std::make_unique<CCodePage>(CharsetName(255));
  for (int32_t c = 0; c < 256; ++c) oem->SetUnicode(c, static_cast<uint16_t>(c));
  // Ownership passes to the list only if the name is new; otherwise the unique_ptr frees the page.
  if (FindByName(oem->Name(), false) == -1) Insert(oem.release());
  for (int32_t s = 0; s < kMacScriptCount; ++s) {
    if (firstForScript_[s] || !MacScriptTable(s)) continue;
    const std::string name = MakeMacScriptName(s);
    if (FindByName(name.c_str(), false) != -1) continue;
    CCodePage* page = CopyForScript(s);
    // Set before Insert, since the script is part of the sort key of MacOS pages.
    page->SetScript(s);
    Insert(page);
    firstForScript_[s] = page;
  }
}

// Adds a page mapping each byte to itself, with all marks set. There is no check for an existing
// one; after a second call FindImported still returns the earlier page.
void CodePageArray::AddImportedEncoding() {
  auto page = std::make_unique<CCodePage>("Imported Encoding");
  page->SetScript(0);
  for (int32_t c = 0; c < 256; ++c) page->SetUnicode(c, static_cast<uint16_t>(c));
  page->SetAllMarks();
  Insert(page.release());
}

// An exact match anywhere in the list beats a loose one nearer the front, which is why there are
// two passes. "macos-roman" is found as "MacOS Roman" in the second. exactOnly leaves out the
// aliases, not the loose pass.
int32_t CodePageArray::FindByName(const char* name, bool exactOnly) const {
  if (!name) return -1;
  for (size_t i = 0; i < pages_.size(); ++i) {
    const CCodePage& p = *pages_[i];
    if (std::strcmp(p.Name(), name) == 0) return static_cast<int32_t>(i) + 1;
    for (int32_t a = 0; !exactOnly && a < p.AliasCount(); ++a)
      if (std::strcmp(p.AliasAt(a), name) == 0) return static_cast<int32_t>(i) + 1;
  }
  const std::string key = Normalize(name);
  for (size_t i = 0; i < pages_.size(); ++i) {
    const CCodePage& p = *pages_[i];
    if (Normalize(p.Name()) == key) return static_cast<int32_t>(i) + 1;
    for (int32_t a = 0; !exactOnly && a < p.AliasCount(); ++a)
      if (Normalize(p.AliasAt(a)) == key) return static_cast<int32_t>(i) + 1;
  }
  return -1;
}

// Null, "default" in any case and unknown names all give the default index, which is 0 as long as
// none is set.
int32_t CodePageArray::FindIndex(const char* name, bool mac) const {
  if (name && strcasecmp(name, "default") != 0) {
    const int32_t i = FindByName(name, false);
    if (i != -1) return i;
  }
  return DefaultIndex(mac);
}

// Compares addresses, so a copy of a listed page gives the Windows default.
int32_t CodePageArray::IndexOfCodePage(const CCodePage* page) const {
  for (size_t i = 0; page && i < pages_.size(); ++i)
    if (pages_[i].get() == page) return static_cast<int32_t>(i) + 1;
  return defaultWindows_;
}

std::string CodePageArray::NameAt(int32_t index) const {
  if (index < 1 || index > Count()) return "MacOS Roman";
  return pages_[static_cast<size_t>(index - 1)]->Name();
}

CCodePage* CodePageArray::CodePageAt(int32_t index) const {
  if (index >= 1 && index <= Count()) return pages_[static_cast<size_t>(index - 1)].get();
  // The default is 0 until SetDefaults has found a page, hence the second range check; callers
  // must be ready for null.
  if (defaultWindows_ >= 1 && defaultWindows_ <= Count()) return pages_[static_cast<size_t>(defaultWindows_ - 1)].get();
  return nullptr;
}

int32_t CodePageArray::FindImported() const {
  for (size_t i = 0; i < pages_.size(); ++i)
    if (std::strcmp(pages_[i]->Name(), "Imported Encoding") == 0) return static_cast<int32_t>(i) + 1;
  return defaultWindows_;
}

int32_t CodePageArray::FindByPCLSymbolSet(const char* text) const {
  const std::string t = Trim(text);
  // Pages without a symbol set hold an empty string, which empty text would otherwise match.
  if (!t.empty())
    for (size_t i = 0; i < pages_.size(); ++i)
      if (strcasecmp(pages_[i]->PCLSymbolSet(), t.c_str()) == 0) return static_cast<int32_t>(i) + 1;
  // If no page carries the identifier, its name in the PCL table is looked up among the page names
  // and aliases.
  const char* rowName = PCLSymbolSetName(PCLSymbolSetRow(t.c_str()));
  if (strcasecmp(rowName, "default") == 0) return -1;
  return FindByName(rowName, false);
}

// Takes the number from the first digit of the page's IBM name or alias: "IBM-037" leaves "-037",
// which reads as 37 and gives T1H00037.
std::string CodePageArray::IBMIdentifierAt(int32_t index) const {
  if (index < 1 || index > Count()) return {};
  const std::string text = pages_[static_cast<size_t>(index - 1)]->NameInGroup(kGroupIBM);
  const size_t digit = text.find_first_of("0123456789");
  if (digit == std::string::npos) return {};
  const char* id = IBMIdentifierForNumber(std::atoi(text.c_str() + digit));
  return id ? id : "";
}

// Considers groups numbered up to maxGroup, so pages without a group take part only from 0x7FFF
// on. The first page wins a tie, and a score of 0 still returns a page; -1 means no page
// qualified.
int32_t CodePageArray::BestMatch(const uint16_t* values, int32_t count, int32_t maxGroup, int32_t& score) const {
  int32_t best = -1;
  score = 0;
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i]->Group() > maxGroup) continue;
    const int32_t s = pages_[i]->Similarity(values, count);
    if (best == -1 || s > score) {
      score = s;
      best = static_cast<int32_t>(i) + 1;
    }
  }
  return best;
}

// Afterwards every page has a script from 0 to 32, and firstForScript_ holds the first page of
// each in list order. Valid scripts are left alone.
void CodePageArray::AssignScripts() {
  std::fill(std::begin(firstForScript_), std::end(firstForScript_), nullptr);
  for (const auto& p : pages_) {
    if (p->Script() < 0 || p->Script() >= kMacScriptCount) p->SetScript(BestStandardScript(*p));
    if (!firstForScript_[p->Script()]) firstForScript_[p->Script()] = p.get();
  }
  SetDefaults();
}

// Stores list positions, so it has to run again after pages are inserted. If the Windows page is
// missing, the previous default stays; if the Mac page is missing, it takes the Windows default
// held on entry.
int32_t CodePageArray::SetDefaults() {
  const int32_t mac = FindByName("MacOS Roman", false);
  defaultMac_ = mac != -1 ? mac : defaultWindows_;
  const int32_t windows = FindByName("MS Windows 1252 Western (ANSI)", false);
  if (windows != -1) defaultWindows_ = windows;
  return defaultWindows_;
}

// The caller owns the new page. A listed page for the script is preferred to the built-in table;
// null means there is neither.
CCodePage* CodePageArray::CopyForScript(int32_t script) const {
  if (script >= 0 && script < 32 && firstForScript_[script]) return new CCodePage(*firstForScript_[script]);
  const uint16_t* t = MacScriptTable(script);
  if (!t) return nullptr;
  auto* page = new CCodePage(MakeMacScriptName(script).c_str());
  // Undefined entries take their own byte code, so the new page has no unmapped codes.
  for (int32_t c = 0; c < 256; ++c) page->SetUnicode(c, t[c] == 0xFFFF ? static_cast<uint16_t>(c) : t[c]);
  page->SetUndefinedValue(-1);
  return page;
}

uint16_t CodePageArray::MacRomanUnicode(uint8_t byte) const {
  // 0 means not looked up yet. Insert and Clear reset it because they change positions; the member
  // is mutable so that this const method can store it.
  if (macRomanIndex_ == 0) {
    const int32_t i = FindByName(MakeMacScriptName(0).c_str(), false);
    macRomanIndex_ = i != -1 ? i : defaultWindows_;
  }
  const CCodePage* page = CodePageAt(macRomanIndex_);
  return page ? page->UnicodeAt(byte) : 0xFFFF;
}

// The list keeps ownership; the pointer is valid until Clear.
const CCodePage* CodePageArray::FirstForScript(int32_t script) const {
  return script >= 0 && script < kMacScriptCount ? firstForScript_[script] : nullptr;
}

// Item positions are 0-based, so the page at position i has index i + 1.
void CodePageArray::FillComboBox(std::vector<std::string>& items) const {
  items.clear();
  for (const auto& p : pages_) items.emplace_back(p->Name());
}

// Commands follow list order, so command - kFirstListCommand + 1 is the page index. Sorting keeps
// the pages of a group together; flat leaves the group text empty.
void CodePageArray::FillMenu(CMenuItems& menu, bool flat) const {
  menu.clear();
  int32_t command = kFirstListCommand;
  for (const auto& p : pages_)
    menu.push_back({flat ? std::string() : CodePageGroupName(p->Group()), p->Name(), command++});
}
