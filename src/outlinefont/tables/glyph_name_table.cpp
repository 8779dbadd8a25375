/*
 * Reads a text table of codes and names into rows sorted by code, and answers lookups in both
 * directions. Parsing gathers the names into one character block that the rows point into, so
 * whatever lengthens the block has to set those pointers again. BuildIndexes then sorts the rows
 * and derives three indexes that hold row numbers: an array for codes below 0x10000, a sorted pair
 * list for higher codes, and a list in name order. A change to row order, names or codes leaves
 * them stale until they are rebuilt. Free functions install the one shared table, parse names that
 * spell a code, and find data files.
 */
#include "outlinefont/tables/glyph_name_table.h"

#include "engine/core/cstrings.h"
#include "foundation/data_folders.h"
#include "foundation/text_utils.h"
#include "outlinefont/tables/text_lines.h"
#include "platform/core/file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// ReadText accepts a first line that merely begins with this; Text writes it as the whole line.
constexpr std::string_view kKeyword = "%%KORVANE NAMETABLE";
constexpr int32_t kBmpCodes = 0x10000;

// Tests by value, so the locale has no say and a negative char needs no cast first.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The bisections over nameIndex_ compare with this, so it has to agree with the unsigned byte
// order that BuildIndexes sorts names into.
int CompareNames(const char* a, const char* b) { return std::strcmp(a, b); }

}  // namespace

// Codes start at -1, meaning no entry, so lookups already work on a table that was never filled.
GLYPHNAMETABLE::GLYPHNAMETABLE() : entries_(1, 1), bmp_(new int32_t[kBmpCodes]), pairs_(1, 1), nameIndex_(1, 1) {
  entries_.Reserve(4096);
  std::fill_n(bmp_.get(), kBmpCodes, -1);
}

GLYPHNAMETABLE::~GLYPHNAMETABLE() = default;

// Rows, indexes and names go together: the rows hold pointers into the name block, and the indexes
// hold row numbers.
void GLYPHNAMETABLE::Clear() {
  entries_.RemoveRange(0, entries_.Count(), 0);
  pairs_.Clear();
  nameIndex_.Clear();
  names_.clear();
  std::fill_n(bmp_.get(), kBmpCodes, -1);
}

bool GLYPHNAMETABLE::Read(const std::string& path) {
  std::string text;
  // A file that cannot be read empties the table as well, so rows of an earlier read do not
  // outlive the failure.
  if (!ReadWholeFile(path, text, kMaxTextFileBytes)) {
    Clear();
    return false;
  }
  return ReadText(text);
}

bool GLYPHNAMETABLE::ReadText(std::string_view text) {
  Clear();
  TEXTLINES lines(text, kMaxLine);
  std::string_view line;
  if (!lines.Next(line) || !line.starts_with(kKeyword)) return false;

  // The names go into one block; the entries point into it once it is complete.
  names_.reserve(text.size() + 1);
  std::vector<std::pair<size_t, NAMEENTRY>> rows;
  char buffer[kMaxLine + 1];
  while (lines.Next(line)) {
    if (line.empty() || line[0] == '%') continue;
    // The copy fits because TEXTLINES yields no line longer than kMaxLine. The zero added after it
    // lets the scans below run without a length.
    std::memcpy(buffer, line.data(), line.size());
    buffer[line.size()] = 0;
    const char* p = buffer;
    int64_t code = 0;
    // Codes have to be non-negative as well as fit the field: BuildIndexes uses any code below
    // 0x10000 directly as a position in bmp_.
    if (!ScanInteger(p, 0, code) || code < 0 || code > std::numeric_limits<int32_t>::max()) continue;
    while (IsSpace(*p)) ++p;
    const char* name = p;
    while (*p && !IsSpace(*p)) ++p;
    size_t length = static_cast<size_t>(p - name);
    int16_t flags = 0;
    // The mark is not part of the name: "!Alpha" is stored as "Alpha" with kAlternate set. A bare
    // "!" leaves a length of 0, and the row is dropped.
    if (length && name[0] == '!') {
      flags = NAMEENTRY::kAlternate;
      ++name;
      --length;
    }
    while (length && static_cast<unsigned char>(name[length - 1]) < 32) --length;
    if (!length) continue;
    size_t offset = names_.size();
    names_.insert(names_.end(), name, name + length);
    names_.push_back(0);
    rows.push_back({offset, NAMEENTRY{nullptr, static_cast<int32_t>(code), flags}});
  }
  entries_.Reserve(static_cast<int32_t>(rows.size()));
  for (auto& [offset, entry] : rows) {
    entry.name = names_.data() + offset;
    entries_.Append(&entry, 1);
  }
  // This has to come last, because it reads the names through the pointers just set.
  BuildIndexes();
  return true;
}

namespace {

// The first eight bytes of a name, most significant first: comparing these compares the
// names' first eight bytes in unsigned byte order.
uint64_t NamePrefix(const char* name) {
  uint64_t key = 0;
  int i = 0;
  for (; i < 8 && name[i]; ++i) key = key << 8 | static_cast<unsigned char>(name[i]);
  // Short names are padded with zero bytes: "A" gives 0x4100000000000000. The name must not be
  // empty, or i stays 0 and the shift is the full 64 bits, which C++ leaves undefined; ReadText
  // and Learn both skip empty names.
  return key << (8 * (8 - i));
}

}  // namespace

// Sorts the rows, then fills the indexes from the sorted order. It only adds to bmp_ and pairs_,
// so the caller has to reset those first; nameIndex_ is emptied here.
void GLYPHNAMETABLE::BuildIndexes() {
  const int32_t count = entries_.Count();
  // By code, primaries before alternates, then file order (so that of several primaries of
  // one code the first in the file wins): one 64-bit key per row.
  std::vector<uint64_t> keys(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const NAMEENTRY& e = entries_.Data()[i];
    // The code fills the high 32 bits, the alternate flag bit 31, and the row number the rest: an
    // alternate of code 0x41 in row 5 gives 0x0000004180000005. Masking with 0x7FFFFFFF gets row 5
    // back. The row number makes each key unique, so an unstable sort still keeps file order.
    keys[static_cast<size_t>(i)] = uint64_t(uint32_t(e.code)) << 32 | uint64_t(e.flags & NAMEENTRY::kAlternate) << 31 |
                                   uint32_t(i);
  }
  // Rows already in order need no move. Others are gathered in a second array, since writing in
  // place would overwrite rows still to be read.
  if (!std::is_sorted(keys.begin(), keys.end())) {
    std::sort(keys.begin(), keys.end());
    std::vector<NAMEENTRY> sorted(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
      sorted[static_cast<size_t>(i)] = entries_.Data()[keys[static_cast<size_t>(i)] & 0x7FFFFFFF];
    std::copy(sorted.begin(), sorted.end(), entries_.Data());
  }
  const NAMEENTRY* begin = entries_.Data();
  std::vector<std::pair<uint64_t, int32_t>> byName(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const NAMEENTRY& e = begin[i];
    byName[static_cast<size_t>(i)] = {NamePrefix(e.name), i};
    // The name is recorded before this skip, so an alternate can be found by name but not by code.
    if (e.IsAlternate()) continue;
    if (e.code < kBmpCodes) {
      if (bmp_[e.code] == -1) bmp_[e.code] = i;
    } else if (pairs_.Count() == 0 || pairs_.Data()[pairs_.Count() - 1].code != e.code) {
      // Entries come by code, so the codes of the pairs arrive sorted and unique.
      UNICODEPAIR pair{i, e.code};
      pairs_.Append(&pair, 1);
    }
  }
  std::sort(byName.begin(), byName.end(), [begin](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    // Equal first eight bytes: a name that ends within them is the whole prefix.
    const char* na = begin[a.second].name;
    const char* nb = begin[b.second].name;
    // A zero last byte means fewer than eight characters, so equal prefixes are equal names, and
    // offset 8 would lie past the terminator. With eight or more characters, offset 8 is at
    // furthest the terminator itself.
    if ((a.first & 0xFF) == 0) return a.second < b.second;
    int c = std::strcmp(na + 8, nb + 8);
    return c != 0 ? c < 0 : a.second < b.second;
  });
  nameIndex_.RemoveRange(0, nameIndex_.Count(), 0);
  nameIndex_.Reserve(count);
  for (const auto& [prefix, index] : byName) nameIndex_.Append(&index, 1);
}

bool GLYPHNAMETABLE::ReadFromDataFolder(const char* fileName) {
  std::string path;
  // When no folder holds the file, Read is not reached and the table keeps its former rows.
  if (!FindDataFile(path, "mapping", fileName)) return false;
  return Read(path);
}

std::string GLYPHNAMETABLE::Text() const {
  std::vector<const NAMEENTRY*> order;
  order.reserve(static_cast<size_t>(entries_.Count()));
  for (int32_t i = 0; i < entries_.Count(); ++i)
    if (entries_.Data()[i].name) order.push_back(entries_.Data() + i);
  std::stable_sort(order.begin(), order.end(), [](const NAMEENTRY* a, const NAMEENTRY* b) {
    if (a->code != b->code) return a->code < b->code;
    return CompareNames(a->name, b->name) < 0;
  });
  std::string text(kKeyword);
  text += '\n';
  char number[16];
  for (const NAMEENTRY* e : order) {
    // An alternate "Alpha" of code 0x41 is written as "0x0041 !Alpha", the form ReadText takes
    // apart. The longest number, "0x7FFFFFFF " with its blank, fits the buffer.
    std::snprintf(number, sizeof number, "0x%.4X ", static_cast<unsigned>(e->code));
    text += number;
    if (e->IsAlternate()) text += '!';
    text += e->name;
    text += '\n';
  }
  return text;
}

bool GLYPHNAMETABLE::WriteTo(const std::string& path) const {
  try {
    plat::ReplaceFileAtomically(path, Text());
  } catch (const plat::FileError&) {
    return false;
  }
  return true;
}

bool GLYPHNAMETABLE::Write(const char* fileName) const {
  if (!fileName || !*fileName) return false;
  // The two parts are joined without a separator, so sharedPathUser has to end in one.
  std::string folder = DataFolders().sharedPathUser + "mapping";
  if (!plat::MakeFolders(folder, 0755)) return false;
  return WriteTo(folder + "/" + fileName);
}

const char* GLYPHNAMETABLE::EntryNameOfCode(int32_t code) const {
  // The negative test also guards the bmp_ access below. 0xFFFF gets no name even if a row carries
  // that code.
  if (code == 0xFFFF || code < 0) return nullptr;
  int32_t entry = code < kBmpCodes ? bmp_[code] : FindUnicodePair(pairs_, code);
  return entry >= 0 ? entries_.Data()[entry].name : nullptr;
}

std::string GLYPHNAMETABLE::NameFromUnicode(int32_t code) const {
  if (code == 0xFFFF || code < 0) return std::string();
  if (const char* name = EntryNameOfCode(code)) return name;
  char name[16];
  // Without an entry, 0xE000 gives "uniE000" and 0x1F600 gives "u1F600"; ParseUnicodeName reads
  // both forms back.
  std::snprintf(name, sizeof name, code < kBmpCodes ? "uni%.4X" : "u%X", static_cast<unsigned>(code));
  return name;
}

void GLYPHNAMETABLE::Learn(const std::vector<std::pair<std::string, int32_t>>& pairs) {
  std::vector<std::pair<std::string, int32_t>> added;
  for (const auto& pair : pairs) {
    // Named members, not a structured binding: a lambda below takes the name.
    const std::string& name = pair.first;
    const int32_t code = pair.second;
    if (name.empty() || code < 0) continue;
    // Codes can change during the loop because nameIndex_ depends on names alone. Only the row
    // that FindName hits is changed, and its flags stay, so an alternate remains one.
    if (const int32_t i = FindName(name.c_str()); i >= 0) {
      entries_.Data()[i].code = code;
      continue;
    }
    auto known = std::find_if(added.begin(), added.end(), [&](const auto& a) { return a.first == name; });
    // A new name given twice becomes one row with the later code.
    if (known != added.end()) known->second = code;
    else added.emplace_back(name, code);
  }
  // The entries point into the name block, which the new names may move.
  std::vector<size_t> offsets(static_cast<size_t>(entries_.Count()));
  // Offsets are taken while the old pointers are still valid; once an insertion has moved the
  // block, this subtraction would mean nothing.
  for (int32_t i = 0; i < entries_.Count(); ++i)
    offsets[static_cast<size_t>(i)] = static_cast<size_t>(entries_.Data()[i].name - names_.data());
  std::vector<size_t> newOffsets;
  for (const auto& a : added) {
    newOffsets.push_back(names_.size());
    names_.insert(names_.end(), a.first.begin(), a.first.end());
    names_.push_back(0);
  }
  for (int32_t i = 0; i < entries_.Count(); ++i) entries_.Data()[i].name = names_.data() + offsets[static_cast<size_t>(i)];
  for (size_t k = 0; k < added.size(); ++k) {
    NAMEENTRY entry{names_.data() + newOffsets[k], added[k].second, 0};
    entries_.Append(&entry, 1);
  }
  // Without this reset, a row moved from code 0x41 to 0x42 would leave a stale row number under
  // 0x41.
  pairs_.Clear();
  nameIndex_.Clear();
  std::fill_n(bmp_.get(), kBmpCodes, -1);
  BuildIndexes();
}

// Bisects nameIndex_. Among several rows of one name it returns the one the halving meets first,
// which need not be the lowest row or a primary.
int32_t GLYPHNAMETABLE::FindName(const char* name) const {
  if (!name) return -1;
  const int32_t* index = nameIndex_.Data();
  int32_t low = 0, high = nameIndex_.Count() - 1;
  while (low <= high) {
    int32_t middle = low + (high - low) / 2;
    int c = CompareNames(entries_.Data()[index[middle]].name, name);
    if (c == 0) return index[middle];
    if (c < 0) low = middle + 1;
    else high = middle - 1;
  }
  return -1;
}

int32_t GLYPHNAMETABLE::FindAllByName(const char* name, GROWARRAY<int32_t>& out) const {
  out.RemoveRange(0, out.Count(), 0);
  if (!name) return 0;
  const int32_t* index = nameIndex_.Data();
  const int32_t count = nameIndex_.Count();
  int32_t low = 0, high = count - 1, hit = -1;
  while (low <= high) {
    int32_t middle = low + (high - low) / 2;
    int c = CompareNames(entries_.Data()[index[middle]].name, name);
    if (c == 0) {
      hit = middle;
      break;
    }
    if (c < 0) low = middle + 1;
    else high = middle - 1;
  }
  if (hit < 0) return 0;
  // Equal names are neighbours in nameIndex_, so walking both ways from the hit finds them all.
  // With the hit at place 5 and equal names at 4 to 7, the places are taken as 5, 4, 6, 7.
  auto same = [&](int32_t at) { return CompareNames(entries_.Data()[index[at]].name, name) == 0; };
  out.Append(&index[hit], 1);
  for (int32_t at = hit - 1; at >= 0 && same(at); --at) out.Append(&index[at], 1);
  for (int32_t at = hit + 1; at < count && same(at); ++at) out.Append(&index[at], 1);
  return out.Count();
}

int32_t GLYPHNAMETABLE::CodesOfName(const char* name, GROWARRAY<int32_t>& codes) const {
  GROWARRAY<int32_t> found(1, 1);
  codes.RemoveRange(0, codes.Count(), 0);
  int32_t n = FindAllByName(name, found);
  // Rows of one name may share a code, so codes can repeat here.
  for (int32_t i = 0; i < n; ++i) codes.Append(&entries_.Data()[found.Data()[i]].code, 1);
  return n;
}

int32_t GLYPHNAMETABLE::UnicodesFromName(const char* name, GROWARRAY<int32_t>& codes) const {
  // A row named "uni0041" outranks the code its digits spell: the parse below runs only when no
  // row bears the name.
  if (int32_t n = CodesOfName(name, codes); n > 0 || !name) return n;
  int32_t code = ParseUnicodeName(name);
  // "uniFFFF" counts as having no code here, while UnicodeFromName returns 0xFFFF for it.
  if (code == -1 || code == 0xFFFF) return 0;
  codes.Append(&code, 1);
  return 1;
}

int32_t GLYPHNAMETABLE::UnicodeFromName(const char* name) const {
  if (!name) return 0xFFFF;
  if (int32_t entry = FindName(name); entry >= 0) return entries_.Data()[entry].code;
  return ParseUnicodeName(name);
}

namespace {
// Ownership lies here; the pointer given to SetGlyphNameTable is a plain one to the same object.
std::unique_ptr<GLYPHNAMETABLE>& OwnedTable() {
  static std::unique_ptr<GLYPHNAMETABLE> table;
  return table;
}
}  // namespace

// The cast gives null both when nothing is installed and when the installed source is of another
// type.
GLYPHNAMETABLE* GetGlyphNameTable() { return dynamic_cast<GLYPHNAMETABLE*>(GlyphNameTable()); }

GLYPHNAMETABLE* CreateGlyphNameTable() {
  DestroyGlyphNameTable();
  auto table = std::make_unique<GLYPHNAMETABLE>();
  // The result is ignored: without the file an empty table is installed, which still generates and
  // parses "uniXXXX" names.
  table->ReadFromDataFolder("glyphnames.txt");
  SetGlyphNameTable(table.get());
  OwnedTable() = std::move(table);
  return OwnedTable().get();
}

void DestroyGlyphNameTable() {
  std::unique_ptr<GLYPHNAMETABLE>& owned = OwnedTable();
  // Uninstalling comes before the deletion, so no installed pointer is left dangling. A different
  // source installed meanwhile stays in place.
  if (owned && GlyphNameTable() == owned.get()) SetGlyphNameTable(nullptr);
  owned.reset();
}

int32_t ParseUnicodeName(const char* name) {
  if (!name) return -1;
  size_t n = std::strlen(name);
  const char* digits;
  // This form is tested first because "uni0041" also meets the length test of the "u" form, where
  // its 'n' would fail as a digit.
  if (n == 7 && std::strncmp(name, "uni", 3) == 0) digits = name + 3;
  else if (name[0] == 'u' && n >= 5 && n <= 9) digits = name + 1;
  else return -1;
  uint32_t value = 0;
  for (const char* p = digits; *p; ++p) {
    int d = HexDigitValue(*p);
    if (d < 0) return -1;
    value = value * 16 + static_cast<uint32_t>(d);
  }
  // Eight digits can spell more than a code point holds.
  return value > 0x7FFFFFFF ? -1 : static_cast<int32_t>(value);
}

int32_t FindUnicodePair(const GROWARRAY<UNICODEPAIR>& pairs, int32_t code) {
  size_t n = static_cast<size_t>(pairs.Count());
  if (n == 0) return -1;
  // Halving without branches: random codes defeat the branch predictor.
  const UNICODEPAIR* base = pairs.Data();
  const UNICODEPAIR* end = base + n;
  // The loop leaves base at the last pair with a smaller code, or at the first pair if there is
  // none; the step after it then reaches the first pair not below the code. Looking for 30 among
  // 10, 20, 30, 40, 50, halves of 2, 1 and 1 leave base at 20, and the step moves it to 30.
  while (n > 1) {
    const size_t half = n / 2;
    base = base[half].code < code ? base + half : base;
    n -= half;
  }
  base += base->code < code;
  // A code above all the others moves base to end, so that test has to precede the read.
  return base != end && base->code == code ? base->entry : -1;
}

// Returns the place in the list, where FindUnicodePair returns the pair's entry. It scans from the
// front, so the list need not be sorted.
int32_t FindPairBySecond(const GROWARRAY<UNICODEPAIR>& pairs, int32_t key) {
  for (int32_t i = 0; i < pairs.Count(); ++i)
    if (pairs.Data()[i].code == key) return i;
  return -1;
}

bool FindDataFile(std::string& path, const char* subfolder, const char* fileName) {
  path.clear();
  if (!fileName) return false;
  for (const std::string& folder : DataFoldersForReading()) {
    path = folder + (subfolder ? subfolder : "") + "/" + fileName;
    if (FileExists(path)) return true;
  }
  return false;
}

std::string MakeSlotName(int32_t slot) {
  // Every empty encoding fills its 256 slots with these: spelled out, not formatted.
  if (slot >= 0 && slot <= 9999) {
    // The array has no terminator, which is why the length is passed along with it. Slot 1234
    // yields the digits 1, 2, 3, 4 in turn.
    const char name[5] = {'_', static_cast<char>('0' + slot / 1000), static_cast<char>('0' + slot / 100 % 10),
                          static_cast<char>('0' + slot / 10 % 10), static_cast<char>('0' + slot % 10)};
    return std::string(name, sizeof name);
  }
  char name[16];
  // Four digits are a minimum: 12345 gives "_12345" and -1 gives "_-001".
  std::snprintf(name, sizeof name, "_%04i", slot);
  return name;
}

NAMEDCODE::NAMEDCODE(const char* text, int32_t first, int32_t second) : value1(first), value2(second) {
  AssignString(&name, text);
}

// Each object frees its own name, so copying goes through AssignString and not through a plain
// pointer copy.
NAMEDCODE::~NAMEDCODE() { FreeString(&name); }

NAMEDCODE& NAMEDCODE::operator=(const NAMEDCODE& other) {
  // Without this test, AssignString would get the same string as both target and source.
  if (this != &other) {
    AssignString(&name, other.name);
    value1 = other.value1;
    value2 = other.value2;
  }
  return *this;
}
