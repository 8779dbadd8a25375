/*
 * Resolves glyph names to 16-bit values and back, asking the program's glyph-name table first and
 * then the names read from files. A name travels as an integer index whose range tells its source,
 * so the result of FindName can go to UnicodeAt without a second search. File names live in
 * parallel vectors, found through a list of positions sorted by name. The program's table is
 * fetched anew for each call, so an index into it holds only while that table stays in place. The
 * identifier registry shares the class but none of this data.
 */
#include "bitmapfont/tables/name_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "bitmapfont/tables/data_files.h"
#include "foundation/text_utils.h"
#include "outlinefont/tables/glyph_name_table.h"

namespace {
// Set by the first table constructed. A table made while another is registered works but is not
// returned here, and destroying it leaves the pointer alone.
CNameTable* gNameTable = nullptr;

// Stored identifiers have at most 8 characters in a zero-filled field of 10, so the comparison
// meets a terminator within the field.
int CompareIdentifiers(const char* a, const char* b) {
  return std::strncmp(a, b, sizeof(SGCGIDRegistryEntry::identifier));
}
}  // namespace

CNameTable* GetNameTable() { return gNameTable; }

CNameTable::CNameTable() {
  if (!gNameTable) gNameTable = this;
}

CNameTable::~CNameTable() {
  if (gNameTable == this) gNameTable = nullptr;
}

namespace {

// Name indexes: 1 to the program table's count for its entries, then these two ranges.
constexpr int32_t kAddedNames = 0x20000000;
// These indexes are also above kAddedNames, so code that tells the ranges apart must test this one
// first.
constexpr int32_t kControlNames = 0x40000000;
constexpr int32_t kLongestName = 255;

}  // namespace

// A line holds a number, white space and a name. Lines that do not fit this are skipped and do not
// make the read fail.
bool CNameTable::ReadNameTable(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!FileExists(path) || !in) {
    ReportMissingDataFile(path);
    return false;
  }
  static const char kHeader[] = "%%KORVANE NAMETABLE";
  char line[2048];
  ReadTextLine(in, line, 255);
  // The terminator is left out of the length, so other text may follow the header on its line.
  if (std::strncmp(line, kHeader, sizeof kHeader - 1) != 0) return false;
  // One slot for each 16-bit value lets AddName index without a check. A later read keeps the
  // slots, so names from earlier files stay first.
  if (byUnicode_.empty()) byUnicode_.assign(0x10000, 0);
  while (in) {
    ReadTextLine(in, line, 2047);
    if (line[0] == '%') continue;
    const char* p = line;
    int64_t value;
    // The range is checked before the cast to 16 bits, which would turn 0x10041 into 0x41.
    if (!ScanInteger(p, 0, value) || value < 0 || value > 0xFFFF) continue;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    const char* end = p;
    while (*end && *end != ' ' && !(*end >= '\t' && *end <= '\r')) ++end;
    std::string name(p, static_cast<size_t>(std::min<ptrdiff_t>(end - p, kLongestName)));
    // A leading '!' makes the name findable without making it the name of its value. The mark is
    // not stored.
    const bool alternate = !name.empty() && name[0] == '!';
    if (alternate) name.erase(0, 1);
    if (name.empty()) continue;
    AddName(name.c_str(), static_cast<uint16_t>(value), alternate);
  }
  return true;
}

// Gives the place of the name or, when it is absent, the place where its position must be inserted
// to keep the order.
std::vector<int32_t>::const_iterator CNameTable::LowerAdded(const char* name) const {
  return std::lower_bound(addedSorted_.begin(), addedSorted_.end(), name,
                          [this](int32_t i, const char* key) { return added_[static_cast<size_t>(i)] < key; });
}

// For a known name the value only selects a slot in byUnicode_. If foo is known as 0x41 and a file
// gives it 0x42, foo still means 0x41, but 0x42 takes foo as its name when no earlier line named
// it.
void CNameTable::AddName(const char* name, uint16_t value, bool alternate) {
  int32_t index = FindName(name);
  if (index == 0) {
    auto at = LowerAdded(name);
    // Done before the name is appended, while the size still equals the position the name will
    // get.
    addedSorted_.insert(at, static_cast<int32_t>(added_.size()));
    added_.emplace_back(name);
    addedValues_.push_back(value);
    // The size now counts the new name, so the first one added gets 0x20000001, the same index
    // FindAddedName computes.
    index = kAddedNames + static_cast<int32_t>(added_.size());
  }
  if (!alternate && byUnicode_[value] == 0) byUnicode_[value] = index;
}

int32_t CNameTable::FindAddedName(const char* name) const {
  auto at = LowerAdded(name);
  if (at == addedSorted_.end() || added_[static_cast<size_t>(*at)] != name) return 0;
  return kAddedNames + *at + 1;
}

int32_t CNameTable::FindName(const char* name) const {
  if (!name) return 0;
  const GLYPHNAMETABLE* table = GetGlyphNameTable();
  const int32_t entry = table ? table->FindName(name) : -1;
  // A program name whose code is above 0xFFFF does not end the search; an added name may still
  // answer.
  if (entry >= 0 && table->EntryAt(entry)->code <= 0xFFFF) return entry + 1;
  if (const int32_t added = FindAddedName(name)) return added;
  // uni0000 to uni001F name their control codes unless the tables give them other names.
  unsigned value;
  char rest;
  // The extra %c makes the count 2 when fewer than four digits were read. The comparison then
  // rejects other spellings, such as uni001f, and codes that a table names differently. It calls
  // NameForUnicode, so the text returned by an earlier call of that is replaced.
  if (std::strlen(name) == 7 && std::sscanf(name, "uni%4X%c", &value, &rest) == 1 && value < 0x20 &&
      std::strcmp(name, NameForUnicode(static_cast<uint16_t>(value))) == 0)
    return kControlNames + static_cast<int32_t>(value);
  return 0;
}

// Includes program entries that FindName passes over and leaves out the control names. It is no
// upper limit for indexes, since added names start at 0x20000001.
int32_t CNameTable::NameCount() const {
  const GLYPHNAMETABLE* table = GetGlyphNameTable();
  return (table ? table->Count() : 0) + static_cast<int32_t>(added_.size());
}

uint16_t CNameTable::UnicodeAt(int32_t nameIndex) const {
  if (nameIndex >= kControlNames) return static_cast<uint16_t>(nameIndex - kControlNames);
  if (nameIndex > kAddedNames) {
    const auto i = static_cast<size_t>(nameIndex - kAddedNames - 1);
    return i < addedValues_.size() ? addedValues_[i] : 0xFFFF;
  }
  const GLYPHNAMETABLE* table = GetGlyphNameTable();
  const NAMEENTRY* e = table ? table->EntryAt(nameIndex - 1) : nullptr;
  return e && e->code <= 0xFFFF ? static_cast<uint16_t>(e->code) : 0xFFFF;
}

const char* CNameTable::NameAt(int32_t nameIndex) const {
  if (nameIndex > kAddedNames) {
    const auto i = static_cast<size_t>(nameIndex - kAddedNames - 1);
    // An index of a control name lands far past the end and gives null, which makes NameForUnicode
    // write the uni form.
    return i < added_.size() ? added_[i].c_str() : nullptr;
  }
  const GLYPHNAMETABLE* table = GetGlyphNameTable();
  const NAMEENTRY* e = table ? table->EntryAt(nameIndex - 1) : nullptr;
  return e ? e->name : nullptr;
}

uint16_t CNameTable::UnicodeForName(const char* name, bool parseUni) const {
  if (!name) return 0xFFFF;
  // A known name keeps its table value whatever its last digits say; they are parsed only for
  // unknown names.
  if (const int32_t i = FindName(name)) return UnicodeAt(i);
  int32_t value;
  if (parseUni && ParseUniName(name, value)) return static_cast<uint16_t>(value);
  return 0xFFFF;
}

const char* CNameTable::NameForUnicode(uint16_t value) const {
  const GLYPHNAMETABLE* table = GetGlyphNameTable();
  const char* name = table && value != 0xFFFF ? table->EntryNameOfCode(value) : nullptr;
  // The program's name wins over one read from a file, and byUnicode_ is empty until a file has
  // been read.
  if (!name && !byUnicode_.empty() && byUnicode_[value]) name = NameAt(byUnicode_[value]);
  if (name) {
    // The text is copied so that the result does not depend on the program's table or on added_
    // staying unchanged.
    nameBuffer_ = name;
  } else {
    char text[16];
    std::snprintf(text, sizeof text, "uni%.4X", value);
    nameBuffer_ = text;
  }
  return nameBuffer_.c_str();
}

bool ParseUniName(const char* name, int32_t& value) {
  value = -1;
  if (!name) return false;
  const size_t n = std::strlen(name);
  if (n <= 4) return false;
  unsigned int v = 0;
  char rest[8];
  // The %7s catches what follows the digits: a name ending in 00g1 reads 0, then g1, and the count
  // of 2 rejects it.
  if (std::sscanf(name + n - 4, "%x%7s", &v, rest) != 1) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// ---- GCGID registry ----

void CNameTable::ReadGCGIDRegistry(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  static const char kHeader[] = "%%KORVANE GCGID REGISTRY";
  char line[1024];
  ReadTextLine(in, line, 1023);
  if (std::strncmp(line, kHeader, sizeof kHeader - 1) != 0) return;
  in.seekg(0, std::ios::end);
  const auto size = static_cast<int64_t>(in.tellg());
  // Back to the start after measuring the file; the header line is then read a second time to step
  // over it.
  in.seekg(0);
  ReadTextLine(in, line, 1023);
  // One entry for every 16 bytes is only a guess for reserving memory: 64000 bytes reserve 4000
  // places. Entries are added whatever the guess was.
  const int64_t estimate = size / 16;
  if (estimate > 0 && estimate < 128000) gcgids_.reserve(gcgids_.size() + static_cast<size_t>(estimate));
  while (in) {
    ReadTextLine(in, line, 1023);
    if (line[0] == '%') continue;
    char word[1024];
    unsigned int code;
    // The 0x must be present before the digits, otherwise only the word is converted and the line
    // is skipped.
    if (std::sscanf(line, "%1023s 0x%x", word, &code) != 2) continue;
    SGCGIDRegistryEntry entry{};
    std::memcpy(entry.identifier, word, std::min<size_t>(std::strlen(word), 8));
    entry.code = static_cast<uint16_t>(code);
    // Equal identifiers go after those already there, so FindGCGID gives the one read first. An
    // insertion shifts later entries, so indexes and entry pointers do not outlast a read.
    auto at = std::upper_bound(gcgids_.begin(), gcgids_.end(), entry,
                               [](const SGCGIDRegistryEntry& a, const SGCGIDRegistryEntry& b) {
                                 return CompareIdentifiers(a.identifier, b.identifier) < 0;
                               });
    gcgids_.insert(at, entry);
  }
}

int32_t CNameTable::FindGCGID(const char* identifier) const {
  if (!identifier || std::strlen(identifier) > 8) return 0;
  auto at = std::lower_bound(gcgids_.begin(), gcgids_.end(), identifier,
                             [](const SGCGIDRegistryEntry& e, const char* key) {
                               return CompareIdentifiers(e.identifier, key) < 0;
                             });
  if (at == gcgids_.end() || CompareIdentifiers(at->identifier, identifier) != 0) return 0;
  return static_cast<int32_t>(at - gcgids_.begin()) + 1;
}

uint16_t CNameTable::CodeForGCGID(const char* identifier) const {
  const int32_t i = FindGCGID(identifier);
  return i ? gcgids_[static_cast<size_t>(i - 1)].code : 0xFFFF;
}

const SGCGIDRegistryEntry* CNameTable::FindGCGIDByCode(uint16_t code) const {
  // The entries are ordered by identifier, not by code, so this has to look at them in turn.
  for (const SGCGIDRegistryEntry& e : gcgids_)
    if (e.code == code) return &e;
  return nullptr;
}
