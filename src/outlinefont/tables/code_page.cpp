/*
 * Parses code-page text into pages of 256-entry blocks and keeps the loaded pages in one shared,
 * sorted list, next to a separate list of named Unicode ranges. ScanCodePageFolders empties the
 * page list and runs ScanCodePages per folder, which reads the files, replaces pages of the same
 * name, sorts, and then looks up the two kept indices. Lookups work on that list by position, so
 * an index or page pointer taken before a scan or FreeCodePages must not be used after it. The
 * built-in tables serve where no loaded page has their name.
 */
#include "outlinefont/tables/code_page.h"

#include "engine/core/coded_buffer.h"
#include "foundation/data_folders.h"
#include "foundation/text_utils.h"
#include "outlinefont/tables/array_growth.h"
#include "outlinefont/tables/code_page_tables.h"
#include "outlinefont/tables/glyph_name_table.h"
#include "outlinefont/tables/text_lines.h"
#include "platform/core/text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

namespace {

constexpr std::string_view kKeyword = "%%KORVANE CODEPAGE: ";
constexpr std::string_view kGroupKeyword = "%%GROUP:";
constexpr std::string_view kAliasKeyword = "%!AKA:";
constexpr std::string_view kScriptKeyword = "%!Macintosh Script:";
constexpr std::string_view kPCLKeyword = "%%PCLSet:";
constexpr std::string_view kRangesKeyword = "%%KORVANE UNICODE RANGES";
// The index in this array is what FindPlatformPrefix returns, and the word becomes the page's
// default group, so order and count must match that function's loop of 7.
constexpr const char* kPlatformWords[] = {"Custom", "MS Windows", "MS DOS", "IBM", "ISO", "MacOS", "OS/2"};

// Owns the pages through plain pointers and deletes them in Free. The two indices are positions in
// pages, so they go back to -1 together with the list.
struct CODEPAGELIST {
  GROWARRAY<CODEPAGE*> pages{1, 1};
  int32_t symbolIndex = -1;
  int32_t macRomanIndex = -1;

  ~CODEPAGELIST() { Free(); }
  void Free() {
    for (int32_t i = 0; i < pages.Count(); ++i) delete pages.Data()[i];
    pages.Clear();
    symbolIndex = macRomanIndex = -1;
  }
};

CODEPAGELIST& List() {
  static CODEPAGELIST list;
  return list;
}

// Skips bytes 1 to 32 only: a NUL or a byte from 128 up ends the skipping, whether char is signed
// or not.
std::string_view SkipLowBytes(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && text[start] >= 1 && text[start] <= 32) ++start;
  return text.substr(start);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && plat::EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// The order of groups and names: "ms windows" first (1252 at its head), then "ms", then the
// rest; ties by the final comparison.
int CompareKeys(const char* a, const char* b, bool ignoreCase) {
  // With these steps "MS Windows 1252" comes before "MS Windows 1250", then "MS DOS", then "IBM".
  bool wa = StartsWithNoCase(a, "ms windows"), wb = StartsWithNoCase(b, "ms windows");
  if (wa != wb) return wa ? -1 : 1;
  if (wa) {
    bool ha = std::strstr(a, "1252") != nullptr, hb = std::strstr(b, "1252") != nullptr;
    if (ha != hb) return ha ? -1 : 1;
  } else {
    bool ma = StartsWithNoCase(a, "ms"), mb = StartsWithNoCase(b, "ms");
    if (ma != mb) return ma ? -1 : 1;
  }
  int c = ignoreCase ? plat::CompareNoCase(a, b) : std::strcmp(a, b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

void CODEPAGEBLOCK::Reset(int32_t blockNumber) {
  number = blockNumber;
  std::fill_n(codes, 256, -1);
}

CODEPAGE::CODEPAGE() {
  std::memset(name, 0, sizeof name);
  std::memset(group, 0, sizeof group);
  main.Reset(0xFFFF);
}

void CODEPAGE::FreeBlocks() {
  for (int32_t i = 0; i < blocks.Count(); ++i) delete blocks.Data()[i];
  blocks.Clear();
}

int32_t CODEPAGE::FindBlock(int32_t key) const {
  for (int32_t i = 0; i < blocks.Count(); ++i)
    if (blocks.Data()[i]->number == key) return i;
  return -1;
}

// A key of 0 or less, or one without a block, falls back to the main block, so the result is never
// null.
CODEPAGEBLOCK* CODEPAGE::GetBlock(int32_t key) {
  if (key > 0) {
    if (int32_t at = FindBlock(key); at >= 0) return blocks.Data()[at];
  }
  return &main;
}

bool CODEPAGE::Read(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, text, kMaxTextFileBytes)) return false;
  return ReadText(text);
}

bool CODEPAGE::ReadText(std::string_view text) {
  std::memset(name, 0, sizeof name);
  FreeBlocks();
  TEXTLINES lines(text, 254, TEXTLINES::kSplitAll);
  std::string_view line;
  if (!lines.Next(line) || !line.starts_with(kKeyword)) return false;
  size_t semicolon = line.find(';', kKeyword.size());
  if (semicolon == std::string_view::npos) return false;

  main.Reset(0xFFFF);
  std::string number(line.substr(kKeyword.size(), semicolon - kKeyword.size()));
  const char* p = number.c_str();
  // When no number can be scanned, the 0xFFFF set by Reset stays.
  if (int64_t value; ScanInteger(p, 10, value)) main.number = static_cast<int32_t>(value);
  size_t length = 0;
  // Bytes below 32 are dropped and the name stops at 79 characters, leaving the last zero byte as
  // its terminator.
  for (char c : SkipLowBytes(line.substr(semicolon + 1)))
    if (static_cast<unsigned char>(c) >= 32 && length < sizeof name - 1) name[length++] = c;
  std::memset(group, 0, sizeof group);
  // The default group comes from the name, and a group line further down replaces it. The longest
  // word has 10 characters, well within the 64 bytes of group.
  if (int32_t word = FindPlatformPrefix(name); word >= 0) std::strcpy(group, kPlatformWords[word]);
  aliases.clear();
  macScript = -1;
  std::memset(pclSymbolSet, 0, sizeof pclSymbolSet);

  // Finds the block of a lead without searching the blocks for each line; 0 means none yet, hence
  // the + 1. A code is checked to be below 0x1000000, so its lead is at most 0xFFFF and fits.
  std::vector<int32_t> blockOf(0x10000, 0);  // lead byte -> block position + 1
  char buffer[256];
  while (lines.Next(line)) {
    if (line[0] == '%' || line[0] == '#') {
      if (line.starts_with(kGroupKeyword)) {
        CopyToField(group, sizeof group, SkipLowBytes(line.substr(kGroupKeyword.size())));
      } else if (line.starts_with(kAliasKeyword)) {
        std::string_view a = line.substr(kAliasKeyword.size());
        while (!a.empty() && static_cast<signed char>(a.front()) <= 32) a.remove_prefix(1);
        aliases.emplace_back(a.substr(0, std::min(a.find('\0'), size_t{79})));
      } else if (line.starts_with(kScriptKeyword)) {
        std::string number(line.substr(kScriptKeyword.size()));
        const char* p = number.c_str();
        if (int64_t value; ScanInteger(p, 10, value) && value >= INT32_MIN && value <= INT32_MAX)
          macScript = static_cast<int32_t>(value);
      } else if (line.starts_with(kPCLKeyword)) {
        std::string_view t = line.substr(kPCLKeyword.size());
        while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
        while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
        CopyToField(pclSymbolSet, sizeof pclSymbolSet, t);
      }
      continue;
    }
    // The scanner takes a plain pointer, so the line is copied and terminated. It must be at most
    // 255 bytes long to fit the buffer with its zero.
    std::memcpy(buffer, line.data(), line.size());
    buffer[line.size()] = 0;
    const char* q = buffer;
    int64_t code, value;
    if (!ScanInteger(q, 0, code) || !ScanInteger(q, 0, value)) continue;
    if (code < 0 || code >= 0x1000000 || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max())
      continue;
    CODEPAGEBLOCK* block = &main;
    if (code >= 256) {
      // Code 0x8140 splits into lead 0x81 and index 0x40; codes below 256 go to the main block.
      int32_t lead = static_cast<int32_t>(code >> 8);
      if (!blockOf[static_cast<size_t>(lead)]) {
        auto fresh = std::make_unique<CODEPAGEBLOCK>();
        fresh->Reset(lead);
        // The array holds the pointer before the unique_ptr lets go of it, so the block is still
        // freed if the append throws.
        AppendDoubling(blocks, fresh.get());
        fresh.release();
        blockOf[static_cast<size_t>(lead)] = blocks.Count();
      }
      block = blocks.Data()[blockOf[static_cast<size_t>(lead)] - 1];
    }
    // A code listed twice keeps its last value, and one not listed stays at the -1 from Reset.
    block->codes[code & 0xFF] = static_cast<int32_t>(value);
  }
  return true;
}

int32_t FindPlatformPrefix(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < 7; ++i)
    if (std::strncmp(name, kPlatformWords[i], std::strlen(kPlatformWords[i])) == 0) return i;
  return -1;
}

bool IsControlCode(int32_t code) {
  return (code >= 0 && code <= 0x1F) || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029;
}

int32_t GetCodePageCount() { return List().pages.Count(); }

CODEPAGE* GetCodePageEntry(int32_t i) {
  CODEPAGELIST& list = List();
  return i >= 0 && i < list.pages.Count() ? list.pages.Data()[i] : nullptr;
}

const char* GetCodePageGroup(int32_t i) {
  const CODEPAGE* page = GetCodePageEntry(i);
  return page ? page->group : nullptr;
}

int32_t FindCodePage(const char* name, bool prefix) {
  if (!name) return -1;
  CODEPAGELIST& list = List();
  for (int32_t i = 0; i < list.pages.Count(); ++i) {
    std::string_view have = list.pages.Data()[i]->name, want = name;
    // The 15 characters just cover "MS Windows 1252", so a page matches whatever its wording after
    // the number.
    if (prefix) {
      have = have.substr(0, 15);
      want = want.substr(0, 15);
    }
    if (plat::EqualNoCase(have, want)) return i;
  }
  return -1;
}

CODEPAGEBLOCK* GetCodePageBlock(int32_t i, int32_t key) {
  CODEPAGE* page = GetCodePageEntry(i);
  return page ? page->GetBlock(key) : nullptr;
}

int32_t CodePageIndexFromWindowsCodePage(int32_t number) {
  static constexpr struct {
    int32_t number;
    const char* name;
  } kNames[] = {
      {1252, "MS Windows 1252 Latin 1"},
      {1250, "MS Windows 1250 Eastern European"},
      {1251, "MS Windows 1251 Cyrillic"},
      {1253, "MS Windows 1253 Greek"},
      {1254, "MS Windows 1254 Turkish"},
      {1255, "MS Windows 1255 Hebrew"},
      {1256, "MS Windows 1256 Arabic"},
      {1257, "MS Windows 1257 Baltic"},
      {1258, "MS Windows/DOS 1258 Vietnamese"},
      {874, "MS Windows 874 Thai(OEM)"},
      {950, "MS Windows 950 Chinese Traditional"},
      {936, "MS Windows 936 Chinese Simplified"},
      {932, "MS Windows 932 Japanese"},
      {949, "MS Windows 949 Korean"},
  };
  for (const auto& n : kNames)
    if (n.number == number) return FindCodePage(n.name, true);
  return -1;
}

const char* BuiltInCodePageName(int32_t i) { return i >= 0 && i < kBuiltInCodePages ? kBuiltInCodePageNames[i] : nullptr; }

const CODEPAGEBLOCK* GetCodePageTable(int32_t index) {
  if (index < 0 || index >= kBuiltInCodePages) return nullptr;
  if (const char* name = kBuiltInCodePageNames[index]) {
    if (CODEPAGE* page = GetCodePageEntry(FindCodePage(name, false))) {
      // The loaded page takes over the built-in number, overwriting the one from its file.
      page->main.number = kBuiltInCodePageBlocks[index].number;
      return &page->main;
    }
  }
  return &kBuiltInCodePageBlocks[index];
}

int32_t GetSymbolCodePageIndex() { return List().symbolIndex; }
int32_t GetMacRomanCodePageIndex() { return List().macRomanIndex; }

void FreeCodePages() { List().Free(); }

// Pages with a group come before those without. Different groups are ordered without regard to
// case; inside one group the names decide, with case counting in the final step.
int CompareCodePages(const CODEPAGE& a, const CODEPAGE& b) {
  bool ga = a.group[0] != 0, gb = b.group[0] != 0;
  if (ga != gb) return ga ? -1 : 1;
  // Groups that differ only in letter case are one group: that keeps the order consistent.
  if (ga && !plat::EqualNoCase(a.group, b.group)) return CompareKeys(a.group, b.group, true);
  return CompareKeys(a.name, b.name, false);
}

bool ScanCodePages(const std::string& baseFolder) {
  const std::string folder = baseFolder + "codepage";
  if (!DirectoryExists(folder)) return false;
  CODEPAGELIST& list = List();
  for (const std::string& file : ListFolderFiles(folder, "*.cpg")) {
    auto page = std::make_unique<CODEPAGE>();
    if (!page->Read(file)) continue;
    // A page of the same name, ignoring case, is replaced in its slot, so the file read last wins
    // and names stay unique in the list.
    if (int32_t at = FindCodePage(page->name, false); at >= 0) {
      delete list.pages.Data()[at];
      list.pages.Data()[at] = page.release();
    } else {
      CODEPAGE* raw = page.release();
      list.pages.Append(&raw, 1);
    }
  }
  CODEPAGE** begin = list.pages.Data();
  std::stable_sort(begin, begin + list.pages.Count(),
                   [](const CODEPAGE* a, const CODEPAGE* b) { return CompareCodePages(*a, *b) < 0; });
  // The sort moves pages, so indices found by an earlier scan no longer hold and are searched
  // anew.
  list.symbolIndex = list.macRomanIndex = -1;
  for (int32_t i = list.pages.Count() - 1; i >= 0; --i) {
    if (plat::EqualNoCase(begin[i]->name, "MS Windows Symbol")) list.symbolIndex = i;
    if (plat::EqualNoCase(begin[i]->name, "MacOS Roman")) list.macRomanIndex = i;
  }
  return true;
}

void ScanCodePageFolders() {
  FreeCodePages();
  // The order of folders matters, because a page from a later folder replaces one of the same name
  // from an earlier folder.
  for (const std::string& folder : DataFoldersForScanning()) ScanCodePages(folder);
}

// Gathers the 256 codes of each block, skipping null blocks, then sorts and drops repeats: codes
// 65 and 66 in one block and 66 and 67 in another, the rest unmapped, give -1, 65, 66, 67.
std::vector<int32_t> MergeCodeSets(const CODEPAGEBLOCK* const* blocks, int32_t count) {
  std::vector<int32_t> values;
  for (int32_t i = 0; i < count; ++i)
    if (blocks[i]) values.insert(values.end(), blocks[i]->codes, blocks[i]->codes + 256);
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

// Needs 16 readable bytes at buffer. The numbers are decoded from a copy, because the coded buffer
// is given a writable pointer.
void UnpackFiveNumbers(const uint8_t* buffer, int32_t out[5]) {
  uint8_t copy[16];
  std::memcpy(copy, buffer, sizeof copy);
  CODEDBUFFER coded;
  coded.Attach(copy, sizeof copy);
  for (int i = 0; i < 5; ++i) out[i] = coded.GetNumber();
  coded.Reset();
}

void UNICODERANGE::Set(int32_t firstCode, int32_t lastCode, const char* text) {
  first = firstCode;
  last = lastCode;
  CopyToField(name, sizeof name, text ? text : "");
}

namespace {
std::unique_ptr<UNICODERANGES>& RangesState() {
  static std::unique_ptr<UNICODERANGES> ranges;
  return ranges;
}
}  // namespace

// Creates the list on first use and again after ResetUnicodeRanges, which invalidates references
// returned earlier.
UNICODERANGES& GetUnicodeRanges() {
  std::unique_ptr<UNICODERANGES>& ranges = RangesState();
  if (!ranges) {
    ranges = std::make_unique<UNICODERANGES>(1, 1);  // 88-byte items grow by 4
    ranges->SetFill(UNICODERANGE());
  }
  return *ranges;
}

void ResetUnicodeRanges() { RangesState().reset(); }

bool ReadUnicodeRanges(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, text, kMaxTextFileBytes)) {
    // A file that cannot be read leaves an empty list, not the previous ranges.
    GetUnicodeRanges().Clear();
    return false;
  }
  return ReadUnicodeRangesText(text);
}

bool ReadUnicodeRangesText(std::string_view text) {
  UNICODERANGES& ranges = GetUnicodeRanges();
  ranges.Clear();
  TEXTLINES lines(text, 253);
  std::string_view line;
  if (!lines.Next(line) || !line.starts_with(kRangesKeyword)) return false;
  while (lines.Next(line)) {
    if (!line.empty() && line[0] == '%') continue;
    std::vector<std::string_view> items;
    for (size_t at = 0; at <= line.size();) {
      size_t comma = std::min(line.find(',', at), line.size());
      // Empty items are dropped, so "32,,126" gives the two items 32 and 126.
      if (comma > at) items.push_back(line.substr(at, comma - at));
      at = comma + 1;
    }
    if (items.size() < 2) continue;
    int64_t bounds[2];
    bool ok = true;
    for (int i = 0; i < 2 && ok; ++i) {
      std::string item(items[static_cast<size_t>(i)]);
      const char* p = item.c_str();
      // Both bounds must fit the int32_t casts further down; a line that fails here or runs
      // backwards is skipped.
      ok = ScanInteger(p, 0, bounds[i]) && bounds[i] >= 0 && bounds[i] <= std::numeric_limits<int32_t>::max();
    }
    if (!ok || bounds[1] < bounds[0]) continue;
    std::string name;
    bool subRange = false;
    if (items.size() > 2) {
      std::string_view n = items[2];
      // Tested before the trimming below, which removes the space: "32,126, Latin" gives the name
      // "Latin" with subRange set.
      subRange = !n.empty() && n.front() == ' ';
      while (!n.empty() && (n.front() == ' ' || n.front() == '\t')) n.remove_prefix(1);
      while (!n.empty() && (n.back() == ' ' || n.back() == '\t')) n.remove_suffix(1);
      name = std::string(n.substr(0, std::min(n.find('\0'), size_t{79})));
    }
    UNICODERANGE range;
    range.Set(static_cast<int32_t>(bounds[0]), static_cast<int32_t>(bounds[1]), name.c_str());
    range.subRange = subRange;
    AppendDoubling(ranges, range);
  }
  return true;
}
