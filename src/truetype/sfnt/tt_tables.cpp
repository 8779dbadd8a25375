/*
 * Keeps the sfnt vocabulary as static tables and answers lookups on them. Fixed lists are
 * constexpr arrays. Lists whose text or numbering is computed are built once, on the first call of
 * their accessor, and live until the program ends, so pointers handed out stay valid. Each
 * accessor returns null just past its last entry, and the index loops here and in the header's
 * generic lookups stop at that null, so a table must have no gaps. Searches are linear and return
 * the first match.
 */
#include "truetype/sfnt/tt_tables.h"

#include <iterator>
#include <string>
#include <vector>

namespace {

// N is deduced from the array, so the bound follows when a row is added to a table. It takes real
// arrays only; the tables held in vectors repeat the same test in their own accessors.
template <class E, size_t N>
const E* At(const E (&table)[N], int32_t i) {
  // The sign test has to come before the cast, since -1 as size_t would be a huge number and only
  // the order of the tests makes the meaning clear.
  return i >= 0 && static_cast<size_t>(i) < N ? &table[i] : nullptr;
}

// The index is not the key: 700 "Bold" sits at index 6. A stored weight therefore goes through
// FindEntryByKey, which gives -1 for values between the steps, such as 350.
constexpr TTNAMEDKEY kWeightClasses[] = {
    {100, "Thin"},   {200, "Extra-light"}, {300, "Light"},      {400, "Normal"}, {500, "Medium"},
    {600, "Semi-bold"}, {700, "Bold"},     {800, "Extra-bold"}, {900, "Black"}};

// Keys start at 1 and indices at 0, so key 5 "Medium" is index 4.
constexpr TTNAMEDKEY kWidthClasses[] = {
    {1, "Ultra-condensed"}, {2, "Extra-condensed"}, {3, "Condensed"},
    {4, "Semi-condensed"},  {5, "Medium"},          {6, "Semi-expanded"},
    {7, "Expanded"},        {8, "Extra-expanded"},  {9, "Ultra-expanded"}};

// Subclass names of a class; null marks a reserved subclass.
struct FAMILYCLASS {
  // The high byte of the entry's key; the subclass number is the low byte.
  int32_t cls;
  // Null marks a whole class as reserved, which gives one entry instead of sixteen.
  const char* name;
  // The position in the array is the subclass number, so a reserved subclass needs its null to
  // keep the later ones in place.
  const char* sub[16];
};

// Class 0 has no row because FamilyTable adds its single entry itself. Rows must stay in class
// order, as their order becomes the index order of GetFamilyClass.
constexpr FAMILYCLASS kFamilyClassNames[] = {
    {1, "Oldstyle Serifs",
     {"No Classification", "IBM Rounded Legibility", "Garalde", "Venetian", "Modified Venetian",
      "Dutch Modern", "Dutch Traditional", "Contemporary", "Calligraphic", nullptr, nullptr,
      nullptr, nullptr, nullptr, nullptr, "Miscellaneous"}},
    {2, "Traditional Serifs", {"No Classification", "Direct Line", "Script", nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, "Miscellaneous"}},
    {3, "Modern Serifs", {"No Classification", "Italian", "Script", nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          "Miscellaneous"}},
    {4, "Clarendon Serifs",
     {"No Classification", "Clarendon", "Modern", "Traditional", "Newspaper", "Stub Serif",
      "Monotone", "Typewriter", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      "Miscellaneous"}},
    {5, "Slab Serifs", {"No Classification", "Monotone", "Humanist", "Geometric", "Swiss",
                        "Typewriter", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, "Miscellaneous"}},
    {6, nullptr, {}},
    {7, "Freeform Serifs", {"No Classification", "Modern", nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            "Miscellaneous"}},
    {8, "Sans Serifs",
     {"No Classification", "IBM Neo-grotesque Gothic", "Humanist", "Low-x Round Geometric",
      "High-x Round Geometric", "Neo-grotesque Gothic", "Modified Neo-grotesque Gothic", nullptr,
      nullptr, "Typewriter Neo-grotesque Gothic", "Matrix", nullptr, nullptr, nullptr, nullptr,
      "Miscellaneous"}},
    {9, "Ornamental", {"No Classification", "Engraver", "Black Letter", "Decorative",
                       "Three Dimensional", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, "Miscellaneous"}},
    {10, "Scripts",
     {"No Classification", "Uncial", "Brush Joined", "Formal Joined", "Monotone Joined",
      "Calligraphic", "Brush Unjoined", "Formal Unjoined", "Monotone Unjoined", nullptr, nullptr,
      nullptr, nullptr, nullptr, nullptr, "Miscellaneous"}},
    {11, nullptr, {}},
    {12, "Symbolic", {"No Classification", nullptr, nullptr, "Mixed Serif", nullptr, nullptr,
                      "Oldstyle Serif", "Neo-grotesque Sans Serif", nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, "Miscellaneous"}},
    {13, nullptr, {}},
    {14, nullptr, {}},
};

// The name pointers in entries point into the strings of names, so names must not change once
// entries is filled. Moving the struct keeps the strings where they are; a copy would have entries
// that still point into the source.
struct FAMILYTABLE {
  std::vector<std::string> names;
  std::vector<TTNAMEDKEY> entries;
};

// Flattens the class rows into one list of key and text, where the key is class * 256 + subclass.
// Class 8, subclass 5 becomes 2053 "Sans Serifs, Neo-grotesque Gothic" at index 103.
const FAMILYTABLE& FamilyTable() {
  // The static is initialized on the first call, and the language makes that initialization happen
  // once even when several threads call together.
  static const FAMILYTABLE table = [] {
    FAMILYTABLE t;
    // One entry for class 0, sixteen for each of the ten named classes and one for each of the
    // four reserved classes: 1 + 160 + 4 = 165. The reserve saves regrowth only; a wrong number
    // would not break anything.
    t.names.reserve(165);
    std::vector<int32_t> keys;
    t.names.push_back("No Classification");
    keys.push_back(0);
    for (const FAMILYCLASS& c : kFamilyClassNames) {
      if (!c.name) {
        t.names.push_back("reserved (" + std::to_string(c.cls) + ")");
        // Only subclass 0 of a reserved class has a key. Class 6 is found as 1536, while 1539
        // gives -1 from FindEntryByKey.
        keys.push_back(c.cls * 256);
        continue;
      }
      for (int32_t s = 0; s < 16; ++s) {
        std::string sub;
        // Subclasses 13 and 14 of class 1 have a tab before the parenthesis where the others have
        // a space. FindEntryByName ignores case but not white space, so the text has to be matched
        // with the tab.
        if (c.sub[s]) sub = c.sub[s];
        else sub = std::string("reserved") + (c.cls == 1 && (s == 13 || s == 14) ? "\t(" : " (") +
                   std::to_string(s) + ")";
        t.names.push_back(std::string(c.name) + ", " + sub);
        keys.push_back(c.cls * 256 + s);
      }
    }
    // The pointers are taken only now that names has its final size. Growing the vector moves the
    // strings, and a short string that keeps its text inside itself would then leave its pointer
    // dangling.
    for (size_t i = 0; i < keys.size(); ++i) t.entries.push_back({keys[i], t.names[i].c_str()});
    return t;
  }();
  return table;
}

// The row is the position of the PANOSE digit and the column is the digit's value, so row 2 with
// value 8 reads "Bold". Unused values must keep their empty strings, or the names after them would
// move to other values. The rows have no number of their own: EntryKey gives 0 for each, so they
// are reached by index or by name.
constexpr TTPANOSEDIGIT kPanose[] = {
    {"Family Kind", {"Any", "No Fit", "Text and Display", "Script", "Decorative", "Pictorial", "", "",
                     "", "", "", "", "", "", "", ""}},
    {"Serif Style", {"Any", "No Fit", "Cove", "Obtuse Cove", "Square Cove", "Obtuse Square Cove",
                     "Square", "Thin", "Bone", "Exaggerated", "Triangle", "Normal Sans",
                     "Obtuse Sans", "Perp sans", "Flared", "Rounded"}},
    {"Weight", {"Any", "No Fit", "Veru Light", "Light", "Thin", "Book", "Medium", "Demi", "Bold",
                "Heavy", "Black", "Nord", "", "", "", ""}},
    {"Proportion", {"Any", "No Fit", "Old Style", "Modern", "Even width", "Expanded", "Condensed",
                    "Very Expanded", "Very Condensed", "Monospaced", "", "", "", "", "", ""}},
    {"Contrast", {"Any", "No Fit", "None", "Very Low", "Low", "Medium Low", "Medium", "Medium High",
                  "High", "Very High", "", "", "", "", "", ""}},
    {"Stroke Variation", {"Any", "No Fit", "Gradual/Diagonal", "Gradual/Transitional",
                          "Gradual/Vertical", "Gradual/Horizontal", "Rapid/Vertical",
                          "Rapid/Horizontal", "Instant/Vertical", "", "", "", "", "", "", ""}},
    {"Arm Style", {"Any", "No Fit", "Straight Arms/Horizontal", "Straight Arms/Wedge",
                   "Straight Arms/Vertical", "Straight Arms/Single Serif",
                   "Straight Arms/Double Serif", "Non-Straight Arms/Horizontal",
                   "Non-Straight Arms/Wedge", "Non-Straight Arms/Vertical",
                   "Non-Straight Arms/Single Serif", "Non-Straight Arms/Double Serif", "", "", "",
                   ""}},
    {"Letterform", {"Any", "No Fit", "Normal/Contact", "Normal/Weighted", "Normal/Boxed",
                    "Normal/Flattened", "Normal/Rounded", "Normal/Off Center", "Normal/Square",
                    "Oblique/Contact", "Oblique/Weighted", "Oblique/Boxed", "Oblique/Flattened",
                    "Oblique/Rounded", "Oblique/Off Center", "Oblique/Square"}},
    {"Midline", {"Any", "No Fit", "Standard/Trimmed", "Standard/Pointed", "Standard/Serifed",
                 "High/Trimmed", "High/Pointed", "High/Serifed", "Constant/Trimmed",
                 "Constant/Pointed", "Constant/Serifed", "Low/Trimmed", "Low/Pointed",
                 "Low/Serifed", "", ""}},
    {"X-height", {"Any", "No Fit", "Constant/Small", "Constant/Standard", "Constant/Large",
                  "Ducking/Small", "Ducking/Standard", "Ducking/Large", "", "", "", "", "", "", "",
                  ""}},
};

// Same ownership as in FAMILYTABLE: entries borrows its text from names.
struct CODEPAGETABLE {
  std::vector<std::string> names;
  std::vector<TTNAMEDKEY> entries;
};

// The position of an entry is its meaning here, so the groups are added in a fixed order and a row
// added or dropped shifts all that follow. The groups make 8 + 9 + 5 + 8 + 2 = 32 entries, then 16
// reserved for OEM and 16 OEM pages, 64 in all. The OEM pages thus start at index 48 with 869 and
// end at 63 with 437.
const CODEPAGETABLE& CodePageTable() {
  static const CODEPAGETABLE table = [] {
    CODEPAGETABLE t;
    std::vector<int32_t> keys;
    // Keys and names grow together, so the same index in both belongs to one entry.
    auto add = [&](int32_t key, std::string name) {
      keys.push_back(key);
      t.names.push_back(std::move(name));
    };
    const TTNAMEDKEY first[] = {{1252, "Latin 1"}, {1250, "Latin 2: Eastern Europe"}, {1251, "Cyrillic"},
                                {1253, "Greek"},   {1254, "Turkish"},                 {1255, "Hebrew"},
                                {1256, "Arabic"},  {1257, "Windows Baltic"}};
    for (const TTNAMEDKEY& e : first) add(e.key, e.name);
    // Reserved rows have no code page and share key 0. FindEntryByKey(0) therefore stops at the
    // first of them, index 8, and the others can be told apart only by index or name.
    for (int32_t i = 1; i <= 9; ++i) add(0, "Reserved for Alternate ANSI - " + std::to_string(i));
    const TTNAMEDKEY asian[] = {{874, "Thai"},
                                {932, "JIS/Japan"},
                                {936, "Chinese: Simplified chars--PRC and Singapore"},
                                {949, "Korean Wansung"},
                                {950, "Chinese: Traditional chars--Taiwan and Hong Kong"}};
    for (const TTNAMEDKEY& e : asian) add(e.key, e.name);
    for (int32_t i = 1; i <= 8; ++i) add(0, "Reserved for Alternate ANSI and OEM - " + std::to_string(i));
    // This row and the next have key 0 as well, although they are not reserved, so a search by
    // number cannot find them.
    add(0, "Macintosh Character Set (Standard Roman)");
    add(0, "Symbol Character Set");
    for (int32_t i = 1; i <= 16; ++i) add(0, "Reserved for OEM - " + std::to_string(i));
    // The order is that of the positions, not of the numbers: 850 and 437 come last. It must not
    // be sorted.
    const TTNAMEDKEY oem[] = {{869, "IBM Greek"},
                              {866, "MS-DOS Russian"},
                              {865, "MS-DOS Nordic"},
                              {864, "Arabic"},
                              {863, "MS-DOS Canadian French"},
                              {862, "Hebrew"},
                              {861, "MS-DOS Icelandic"},
                              {860, "MS-DOS Portuguese"},
                              {857, "IBM Turkish"},
                              {855, "IBM Cyrillic; primarily Russian"},
                              {852, "Latin 2"},
                              {775, "MS-DOS Baltic"},
                              {737, "Greek; former 437 G"},
                              {708, "Arabic; ASMO 708"},
                              {850, "WE/Latin 1"},
                              {437, "US"}};
    for (const TTNAMEDKEY& e : oem) add(e.key, e.name);
    // As in FamilyTable, the text pointers wait until names has stopped growing.
    for (size_t i = 0; i < keys.size(); ++i) t.entries.push_back({keys[i], t.names[i].c_str()});
    return t;
  }();
  return table;
}

// IDs shorter than four characters are padded with spaces, but NEC and URW end in a zero byte. A
// key lookup compares all four bytes, so "NEC" is found as 0x4E454300 and not with a space as
// 0x4E454320.
constexpr TTVENDOR kVendors[] = {
    {MakeTag("AGFA"), "AGFA Compugraphic"}, {MakeTag("ADBE"), "Adobe"},
    {MakeTag("APPL"), "Apple"},             {MakeTag("ALTS"), "Altsys"},
    {MakeTag("B&H "), "Bigelow & Holmes"},  {MakeTag("BERT"), "Berthold"},
    {MakeTag("BITS"), "Bitstream"},         {MakeTag("CANO"), "Canon"},
    {MakeTag("DTC "), "Digital Typeface Corp."}, {MakeTag("ELSE"), "Elseware"},
    {MakeTag("EPSN"), "Epson"},             {MakeTag("GLYF"), "Glyph Systems"},
    {MakeTag("GPI "), "Gamma Productions, Inc."}, {MakeTag("HP  "), "Hewlett-Packard"},
    {MakeTag("HY  "), "HanYang System"},    {MakeTag("IBM "), "IBM"},
    {MakeTag("IMPR"), "Impress"},           {MakeTag("KATF"), "Kingsley/ATF"},
    {MakeTag("LANS"), "Lanston Type Co., Ltd."}, {MakeTag("LETR"), "Letraset"},
    {MakeTag("LINO"), "Linotype"},          {MakeTag("LTRX"), "Lighttracks"},
    {MakeTag("MACR"), "Macromedia"},        {MakeTag("MONO"), "Monotype"},
    {MakeTag("MLGC"), "Micrologic Software"}, {MakeTag("MS  "), "Microsoft"},
    {{'N', 'E', 'C', 0}, "NEC"},            {MakeTag("PRFS"), "Production First Software"},
    {MakeTag("QMSI"), "QMS/Imagen"},        {MakeTag("SFUN"), "Soft Union"},
    {MakeTag("SWFT"), "Swfte International"}, {MakeTag("TILD"), "SIA Tilde"},
    {{'U', 'R', 'W', 0}, "URW"},            {MakeTag("ZSFT"), "ZSoft"}};

struct PLATFORMROW {
  int16_t platformID;
  const char* platformName;
  int16_t format;
};

// Gives 48 pairs: Unicode at index 0 to 3, Macintosh at 4 to 36, ISO at 37 to 39 and Microsoft
// from 40, so (3, 1) is index 41. The local arrays hold pointers to string literals, which outlive
// the function, so the entries may keep them.
std::vector<TTPLATFORMENCODING> BuildPlatformEncodings() {
  std::vector<TTPLATFORMENCODING> t;
  const char* unicode[] = {"Unicode 1.0", "Unicode 1.1", "ISO 10646:1993", "Unicode 2.0"};
  // In the first three groups the encoding ID is the position in the name array, so the loop limit
  // and the array length must change together.
  for (int16_t e = 0; e < 4; ++e) t.push_back({0, e, 0, "Unicode", unicode[e]});
  const char* mac[] = {"Roman", "Japanese", "Chinese (traditional)", "Korean", "Arabic", "Hebrew",
                       "Greek", "Russian", "RSymbol", "Devanagari", "Gurmukhi", "Gujarati", "Oriya",
                       "Bengali", "Tamil", "Telugu", "Kannada", "Malayalam", "Sinhalese", "Burmese",
                       "Khmer", "Thai", "Laotian", "Georgian", "Armenian", "Chinese (simplified)",
                       "Tibetan", "Mongolian", "Geez", "Slavic", "Vietnamese", "Sindhi", "Uninterp"};
  for (int16_t e = 0; e < 33; ++e) t.push_back({1, e, 0, "Macintosh", mac[e]});
  const char* iso[] = {"7-bit ASCII", "ISO 10646", "ISO 8859-1"};
  for (int16_t e = 0; e < 3; ++e) t.push_back({2, e, 0, "ISO", iso[e]});
  // These rows are written out because the IDs jump from 6 to 10 and the default format varies: 2
  // for ShiftJIS and Wansung, 12 for UCS4, 4 for the rest.
  const TTPLATFORMENCODING ms[] = {{3, 0, 4, "Microsoft", "Symbol"},  {3, 1, 4, "Microsoft", "Unicode"},
                                   {3, 2, 2, "Microsoft", "ShiftJIS"}, {3, 3, 4, "Microsoft", "PRC"},
                                   {3, 4, 4, "Microsoft", "Big5"},     {3, 5, 2, "Microsoft", "Wansung"},
                                   {3, 6, 4, "Microsoft", "Johab"},    {3, 10, 12, "Microsoft", "UCS4"}};
  t.insert(t.end(), std::begin(ms), std::end(ms));
  return t;
}

// Macintosh languages come first, with the language ID equal to the index (0 to 22); the Microsoft
// ones follow from index 23. EntryKey of a language is its platform, so a key search finds only
// the first language of a platform; FindLanguage is the search for one language.
std::vector<TTLANGUAGE> BuildLanguages() {
  std::vector<TTLANGUAGE> t;
  const char* mac[] = {"English", "French", "German", "Italian", "Dutch", "Swedish", "Spanish",
                       "Danish", "Portuguese", "Norwegian", "Hebrew", "Japanese", "Arabic",
                       "Finnish", "Greek", "Icelandic", "Maltese", "Turkish", "Yugosalvian",
                       "Chinese", "Urdu", "Hindi", "Thai"};
  for (int16_t l = 0; l < 23; ++l) t.push_back({1, l, "Macintosh", mac[l]});
  // A Microsoft ID holds the primary language in its low ten bits and the variant above them:
  // 0x409 and 0x809 are both English (9), variants 1 and 2. Every listed ID fits a positive
  // int16_t.
  const std::pair<int16_t, const char*> ms[] = {
      {0x41C, "Albanian"}, {0x42D, "Basque"}, {0x423, "Byelorussian"}, {0x402, "Bulgarian"},
      {0x403, "Catalan"}, {0x41A, "Croatian"}, {0x405, "Czech"}, {0x406, "Danish"},
      {0x413, "Dutch (Standard)"}, {0x813, "Dutch (Flemish)"}, {0x409, "English (American)"},
      {0x809, "English (British)"}, {0xC09, "English (Australian)"}, {0x1009, "English (Canadian)"},
      {0x1409, "English (New Zealand)"}, {0x1809, "English (Ireland)"}, {0x425, "Estonian"},
      {0x40B, "Finnish"}, {0x40C, "French (Standard)"}, {0x80C, "French (Belgian)"},
      {0xC0C, "French (Canadian)"}, {0x100C, "French (Swiss)"}, {0x140C, "French (Luxembourg)"},
      {0x407, "German (Standard)"}, {0x807, "German (Swiss)"}, {0xC07, "German (Austrian)"},
      {0x1007, "German (Luxembourg)"}, {0x1407, "German (Liechtenstein)"}, {0x408, "Greek"},
      {0x40E, "Hungarian"}, {0x40F, "Icelandic"}, {0x410, "Italian (Standard)"},
      {0x810, "Italian (Swiss)"}, {0x426, "Latvian"}, {0x427, "Lithuanian"}, {0x42F, "Macedonian"},
      {0x414, "Norwegian (Bokmal)"}, {0x814, "Norwegian (Nynorsk)"}, {0x415, "Polish"},
      {0x416, "Portuguese (Brazilian)"}, {0x816, "Portuguese (Standard)"}, {0x418, "Romanian"},
      {0x419, "Russian"}, {0x41B, "Slovak"}, {0x424, "Slovenian"},
      {0x40A, "Spanish (Traditional Sort)"}, {0x80A, "Spanish (Mexican)"},
      {0xC0A, "Spanish (Modern Sort)"}, {0x41D, "Swedish"}, {0x41F, "Turkish"},
      {0x422, "Ukrainian"}, {0x411, "Japanese"}, {0x404, "Chinese Taiwan"}, {0x804, "Chinese PRC"},
      {0xC04, "Chinese Hong-Kong"}, {0x1004, "Chinese Singapore"}, {0x1404, "Chinese Macau"},
      {0x412, "Korean"}};
  for (const auto& [id, name] : ms) t.push_back({3, id, "Microsoft", name});
  return t;
}

// Here index and key are the same number, as long as new rows continue the sequence.
constexpr TTNAMEDKEY kNameIDs[] = {{0, "Copyright"},    {1, "FontFamily"},
                                   {2, "FontSubfamily"}, {3, "FontId"},
                                   {4, "FullFontName"}, {5, "Version"},
                                   {6, "PostscriptName"}, {7, "Trademark"}};

// The codes 0x80 to 0x9F; the rest map to themselves.
constexpr uint16_t kCp1252High[32] = {
    0x80,   0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x8E,   0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x9E,   0x0178};

// The tag's bytes as a big-endian number: "IBM " becomes 0x49424D20. Each byte goes through
// uint8_t first, because a signed char of 0x80 or more would otherwise extend its sign over the
// higher bytes. Such a first byte makes the result negative, which does no harm to a comparison
// for equality.
int32_t TagNumber(const TTTAG& t) {
  return static_cast<int32_t>((uint32_t{static_cast<uint8_t>(t[0])} << 24) |
                              (uint32_t{static_cast<uint8_t>(t[1])} << 16) |
                              (uint32_t{static_cast<uint8_t>(t[2])} << 8) | static_cast<uint8_t>(t[3]));
}

}  // namespace

int32_t EntryKey(const TTKNOWNTAG& e) { return TagNumber(e.tag); }
int32_t EntryKey(const TTVENDOR& e) { return TagNumber(e.id); }

// Folds only A to Z, independent of the locale; all other bytes must be equal. Both texts must be
// non-null and end in a zero byte.
bool SameTextIgnoringCase(const char* a, const char* b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (;; ++a, ++b) {
    // Texts of different length end here too: "Bold" against "Bolder" compares the zero byte with
    // 'e' and returns false, so neither pointer runs past its end.
    if (lower(*a) != lower(*b)) return false;
    if (!*a) return true;
  }
}

const TTKNOWNTAG* GetKnownTag(int32_t i) { return At(kKnownTags, i); }
const TTNAMEDKEY* GetWeightClass(int32_t i) { return At(kWeightClasses, i); }
const TTNAMEDKEY* GetWidthClass(int32_t i) { return At(kWidthClasses, i); }
// The table is a vector built at run time, so At cannot be used and the bound is taken from its
// size.
const TTNAMEDKEY* GetFamilyClass(int32_t i) {
  const auto& e = FamilyTable().entries;
  return i >= 0 && static_cast<size_t>(i) < e.size() ? &e[i] : nullptr;
}
const TTPANOSEDIGIT* GetPanoseDigit(int32_t i) { return At(kPanose, i); }
const TTNAMEDKEY* GetCodePageRange(int32_t i) {
  const auto& e = CodePageTable().entries;
  return i >= 0 && static_cast<size_t>(i) < e.size() ? &e[i] : nullptr;
}
const TTVENDOR* GetVendor(int32_t i) { return At(kVendors, i); }
const TTPLATFORMENCODING* GetPlatformEncoding(int32_t i) {
  // Built on the first call of this accessor and constant after that, so a returned pointer may be
  // kept.
  static const std::vector<TTPLATFORMENCODING> table = BuildPlatformEncodings();
  return i >= 0 && static_cast<size_t>(i) < table.size() ? &table[i] : nullptr;
}
const TTLANGUAGE* GetLanguage(int32_t i) {
  static const std::vector<TTLANGUAGE> table = BuildLanguages();
  return i >= 0 && static_cast<size_t>(i) < table.size() ? &table[i] : nullptr;
}
const TTNAMEDKEY* GetNameID(int32_t i) { return At(kNameIDs, i); }

// Both IDs must match. The generic FindEntryByKey sees only the platform ID and would return the
// platform's first encoding.
int32_t FindPlatformEncoding(int16_t platformID, int16_t encodingID) {
  for (int32_t i = 0; const TTPLATFORMENCODING* e = GetPlatformEncoding(i); ++i)
    if (e->platformID == platformID && e->encodingID == encodingID) return i;
  return -1;
}

// Compares the pair, as the same language number may mean different things on two platforms. (1,
// 0) gives index 0 and (3, 0x409) gives 23 + 10 = 33.
int32_t FindLanguage(int16_t platformID, int16_t languageID) {
  for (int32_t i = 0; const TTLANGUAGE* e = GetLanguage(i); ++i)
    if (e->platformID == platformID && e->languageID == languageID) return i;
  return -1;
}

// Only 0x80 to 0x9F go through the table: 0x92 is entry 18 and gives 0x2019, while 0xE9 gives
// itself.
uint16_t CodePage1252ToUnicode(uint8_t code) {
  return code >= 0x80 && code <= 0x9F ? kCp1252High[code - 0x80] : code;
}

// Inverts CodePage1252ToUnicode by trying the codes in order, up to 256 for each call. 0x0152
// gives 0x8C. A value from 0x80 to 0x9F is found only if its code maps to itself: 0x81 gives 0x81,
// but 0x92 gives -1, since that code stands for 0x2019.
int32_t FindCodePage1252(uint16_t unicode) {
  // The counter is wider than the code, because a uint8_t could never reach 256 and the loop would
  // not end.
  for (int32_t c = 0; c < 256; ++c)
    if (CodePage1252ToUnicode(static_cast<uint8_t>(c)) == unicode) return c;
  return -1;
}
