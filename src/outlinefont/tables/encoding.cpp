/*
 * Turns text files that pair glyph names with slot numbers into encodings, and keeps a sorted
 * catalogue of such files. ReadText fills the name slots and then has RebuildUnicodes derive the
 * code column from them; SetName alone leaves that column as it was. The catalogue holds header
 * data and a path per file, so GetById and FindMatching read the file again on each use. Names and
 * paths are raw owned strings, which have to be freed before their arrays are emptied.
 * ScanEncodingFolders has to run before a lookup in the shared catalogue can find anything.
 */
#include "outlinefont/tables/encoding.h"

#include "engine/core/cstrings.h"
#include "foundation/data_folders.h"
#include "foundation/text_utils.h"
#include "outlinefont/tables/glyph_name_table.h"
#include "outlinefont/tables/text_lines.h"
#include "platform/core/file.h"
#include "platform/core/text.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>

namespace {

constexpr std::string_view kKeyword = "%%KORVANE ENCODING: ";
constexpr std::string_view kGroupKeyword = "%%GROUP:";

// Copies text after its leading bytes 1..32 into a field.
void CopyTrimmed(char* field, size_t size, std::string_view text) {
  size_t start = 0;
  while (start < text.size() && text[start] >= 1 && text[start] <= 32) ++start;
  CopyToField(field, size, text.substr(start));
}

}  // namespace

// The position works both ways: the slot passed in is skipped, so a caller can look for a second
// copy of a slot's own name, and -1 skips nothing. The search starts at slot 0 regardless: in
// {"A", "B", "A"}, position 0 gives 2 and position 2 gives 0. A null name gives -1.
bool FindStringInArray(const NAMEARRAY& names, const char* name, int32_t& position) {
  if (name) {
    for (int32_t i = 0; i < names.Count(); ++i) {
      const char* slot = names.Data()[i];
      if (i != position && slot && std::strcmp(slot, name) == 0) {
        position = i;
        return true;
      }
    }
  }
  position = -1;
  return false;
}

ENCODING::ENCODING() : names_(1, 1), codes_(1, 1) {
  codes_.SetFill(kNoCode);
  codes_.Reserve(kSlots);
  // Asking for the last slot grows the array to 256 entries, so the reference it returns is not
  // needed.
  names_.At(kSlots - 1);
}

ENCODING::~ENCODING() { FreeNames(); }

// The array holds bare pointers, so the strings go first. No slots are left afterwards, which is
// why Clear grows the array again.
void ENCODING::FreeNames() {
  for (int32_t i = 0; i < names_.Count(); ++i) FreeString(&names_.Data()[i]);
  names_.Clear();
}

void ENCODING::Clear() {
  FreeNames();
  names_.At(kSlots - 1);
  codes_.Clear();
  codes_.Reserve(kSlots);
  // Cleared codes are -1, not kNoCode, and stay so until RebuildUnicodes or CopyFrom replaces
  // them.
  const int32_t none = -1;
  for (int32_t i = 0; i < kSlots; ++i) codes_.Append(&none, 1);
}

int32_t ENCODING::FillMissingNames() {
  for (int32_t i = 0; i < names_.Count(); ++i)
    if (!names_.Data()[i]) names_.Data()[i] = DupString(MakeSlotName(i).c_str());
  return names_.Count();
}

void ENCODING::SetName(int32_t i, const char* name) {
  // There is no upper bound here, so callers limit the index themselves: ReadText stays below
  // 0x10000 and CopyFrom below kSlots.
  if (i < 0) return;
  // Growing by doubling keeps a long file from reallocating once per line.
  if (i >= names_.Capacity()) names_.Reserve(std::max(i + 1 - names_.Count(), names_.Capacity()));
  AssignString(names_.At(i), name);
}

bool ENCODING::ContainsName(const char* name) const {
  int32_t position = -1;
  return FindStringInArray(names_, name, position);
}

// The match runs one way: further names on this side do not matter, so {null, "A"} fits any
// encoding with "A" in slot 1. A longer list fails at once, even if its surplus slots are empty.
bool ENCODING::NamesMatch(const NAMEARRAY& other) const {
  if (names_.Count() < other.Count()) return false;
  for (int32_t i = 0; i < other.Count(); ++i) {
    const char* wanted = other.Data()[i];
    if (!wanted) continue;
    const char* have = names_.Data()[i];
    if (!have || std::strcmp(have, wanted) != 0) return false;
  }
  return true;
}

// The column is first cut or grown to the length of the names, so that the loop below can write by
// index. Without a glyph-name table the codes keep the values they had.
void ENCODING::RebuildUnicodes() {
  const int32_t count = names_.Count();
  if (count < codes_.Count()) codes_.RemoveRange(count, codes_.Count() - count, 0);
  else if (count > codes_.Count()) codes_.At(count - 1);
  const GLYPHNAMETABLE* table = GetGlyphNameTable();
  if (!table) return;
  for (int32_t i = 0; i < count; ++i) codes_.Data()[i] = table->UnicodeFromName(names_.Data()[i]);
}

// The other encoding must be a different object, because Clear runs before its names are read.
// Codes are taken over as they stand rather than looked up again.
bool ENCODING::CopyFrom(const ENCODING* other) {
  if (!other) return false;
  Clear();
  for (int32_t i = 0; i < kSlots && i < other->names_.Count(); ++i) SetName(i, other->names_.Data()[i]);
  FillMissingNames();
  codes_.Assign(other->codes_);
  return true;
}

// An unreadable file still clears the old contents, so no names from an earlier read survive.
bool ENCODING::Read(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, text, kMaxTextFileBytes)) {
    Clear();
    FillMissingNames();
    RebuildUnicodes();
    return true;
  }
  ReadText(text);
  return true;
}

// A data line is a name with an optional slot number; without one the name goes into the slot
// after the last one filled. "A 65", "B", "C 70" fill slots 65, 66 and 70. Slots that no line
// reaches keep their placeholder names.
void ENCODING::ReadText(std::string_view text) {
  Clear();
  FillMissingNames();
  TEXTLINES lines(text, 511);
  std::string_view line;
  if (lines.Next(line)) {  // the header, whatever it holds
    int32_t current = 0;
    char buffer[512];
    // The names standing in the slots, so that a long file is not searched line by line.
    std::unordered_set<std::string> present;
    for (int32_t i = 0; i < names_.Count(); ++i)
      if (names_.Data()[i]) present.insert(names_.Data()[i]);
    // A line over 510 bytes ends the reading instead of being skipped. The limit leaves room in
    // the buffer for the terminator.
    while (lines.Next(line) && line.size() <= 510) {
      if (!line.empty() && line[0] == '%') continue;
      std::memcpy(buffer, line.data(), line.size());
      buffer[line.size()] = 0;
      char* name = buffer;
      while ((*name >= 1 && *name <= 32) || *name == ',' || *name == ';') ++name;
      char* end = name + std::strcspn(name, " \t,;");
      // The start of the number is fixed before the end of the name moves back below; otherwise
      // trimming would shift it.
      const char* rest = *end ? end + 1 : end;
      // Stored names lose trailing control bytes: compare them the way they are stored.
      while (end > name && static_cast<unsigned char>(end[-1]) < 32) --end;
      if (end == name) continue;
      *end = 0;
      rest += std::strspn(rest, " \t,;");
      // Held in 64 bits so that the range check sees the full number before it is narrowed.
      int64_t value = current;
      int64_t number;
      if (ScanInteger(rest, 0, number)) value = number;
      // An out-of-range number is checked before it can move the slot: a hostile file must
      // not drive the names array to a huge size.
      if (value < 0 || value >= 0x10000) continue;
      // The slot only moves forward: after "A 65", the line "B 10" lands in slot 66.
      if (value > current) current = static_cast<int32_t>(value);
      if (current >= 0x10000) continue;  // no slot past the codes a number can give
      // A name already in some slot is skipped, but a number on its line has moved the slot by
      // then: "A 65", "A 70", "B" puts B into slot 70.
      if (present.contains(name)) continue;
      // The overwritten name, often a placeholder, leaves the set so that a later line may use it
      // again.
      if (const char* replaced = NameAt(current)) present.erase(replaced);
      SetName(current, name);
      present.insert(name);
      ++current;
    }
  }
  RebuildUnicodes();
}

// Slots go out in rising order with explicit numbers, which suits the forward-only counter in
// ReadText and keeps gaps in place.
bool ENCODING::Write(const std::string& path, int32_t id, const char* name) const {
  std::string text(kKeyword);
  text += std::to_string(id) + "; " + (name ? name : "") + "\n";
  for (int32_t i = 0; i < names_.Count(); ++i)
    if (const char* slot = names_.Data()[i]) text += std::string(slot) + " " + std::to_string(i) + "\n";
  try {
    plat::ReplaceFileAtomically(path, text);
  } catch (const plat::FileError&) {
    return false;
  }
  return true;
}

// Meant for a fresh entry, whose members start out undefined: the path is set to null without
// being freed. An entry that owns a path needs FreePath first.
void ENCODINGINFO::Clear() {
  std::memset(name, 0, sizeof name);
  std::memset(group, 0, sizeof group);
  path = nullptr;
  id = 0;
}

void ENCODINGINFO::FreePath() { FreeString(&path); }

bool ENCODINGINFO::ReadHeader(const std::string& file) {
  FreePath();
  std::string text;
  if (!ReadWholeFile(file, text, kMaxTextFileBytes)) return false;
  return ReadHeaderText(text, file);
}

// "%%KORVANE ENCODING: 12; Windows Latin" gives id 12, name "Windows Latin" and group "Windows".
// An id that does not scan leaves the earlier value, which is 0 after Clear.
bool ENCODINGINFO::ReadHeaderText(std::string_view text, const std::string& file) {
  FreePath();
  TEXTLINES lines(text, 1023);
  std::string_view line;
  if (!lines.Next(line) || !line.starts_with(kKeyword)) return false;
  size_t semicolon = line.find(';', kKeyword.size());
  if (semicolon == std::string_view::npos) return false;
  std::string number(line.substr(kKeyword.size(), semicolon - kKeyword.size()));
  const char* p = number.c_str();
  if (int64_t value; ScanInteger(p, 10, value)) id = static_cast<int32_t>(value);
  CopyTrimmed(name, sizeof name, line.substr(semicolon + 1));
  std::memset(group, 0, sizeof group);
  for (const char* word : {"Adobe", "Macintosh", "Windows"}) {
    if (std::strncmp(name, word, std::strlen(word)) == 0) {
      std::strcpy(group, word);
      break;
    }
  }
  // An explicit group on the second line overrides the one derived from the start of the name.
  if (lines.Next(line) && line.starts_with(kGroupKeyword))
    CopyTrimmed(group, sizeof group, line.substr(kGroupKeyword.size()));
  path = DupString(file.c_str());
  return true;
}

ENCODINGLIST::ENCODINGLIST() : entries_(1, 1) {}

ENCODINGLIST::~ENCODINGLIST() { Clear(); }

void ENCODINGLIST::Clear() {
  for (int32_t i = 0; i < entries_.Count(); ++i) entries_.Data()[i].FreePath();
  entries_.Clear();
}

int32_t ENCODINGLIST::FindEntry(const char* name, int32_t id) const {
  if (!name) return -1;
  for (int32_t i = 0; i < entries_.Count(); ++i) {
    const ENCODINGINFO& e = entries_.Data()[i];
    if (plat::EqualNoCase(e.name, name) && (e.id == id || e.id < 0 || id < 0)) return i;
  }
  return -1;
}

// The entry is copied member by member, so its path pointer passes to the list. The struct has no
// destructor, so the local copy does not free it on return.
bool ENCODINGLIST::AddFile(const std::string& path) {
  ENCODINGINFO entry;
  entry.Clear();
  if (!entry.ReadHeader(path)) return false;
  int32_t at = FindEntry(entry.name, entry.id);
  if (at >= 0) {
    // The old path is freed before the assignment overwrites the last pointer to it.
    entries_.Data()[at].FreePath();
    entries_.Data()[at] = entry;
  } else {
    entries_.Append(&entry, 1);
  }
  return true;
}

bool ENCODINGLIST::Scan(const std::string& baseFolder) {
  // The name is appended directly, so the base folder must end with a separator.
  const std::string folder = baseFolder + "encoding";
  if (!DirectoryExists(folder)) return false;
  // Files whose header does not parse are passed over; the result of AddFile does not affect the
  // return value.
  for (const std::string& file : ListFolderFiles(folder, "*.enc")) AddFile(file);
  ENCODINGINFO* begin = entries_.Data();
  // Sorting moves entries, so an index or pointer taken before a scan may mean another entry
  // afterwards.
  std::stable_sort(begin, begin + entries_.Count(),
                   [](const ENCODINGINFO& a, const ENCODINGINFO& b) { return CompareEncodingInfo(a, b) < 0; });
  return true;
}

// False means that no entry has the id. Since Read returns true even for an unreadable file, true
// does not prove that the file was loaded.
bool ENCODINGLIST::GetById(ENCODING& target, int32_t id, bool reset) const {
  for (int32_t i = 0; i < entries_.Count(); ++i) {
    const ENCODINGINFO& e = entries_.Data()[i];
    if (e.id == id) return target.Read(e.path ? e.path : "");
  }
  if (reset) {
    target.Clear();
    target.FillMissingNames();
  }
  return false;
}

int32_t ENCODINGLIST::FindMatching(const NAMEARRAY& names) const {
  auto encoding = std::make_unique<ENCODING>();
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t i = 0; i < entries_.Count(); ++i) {
      const ENCODINGINFO& e = entries_.Data()[i];
      // Pass 0 skips the entries with id 0xFFFF, and pass 1 skips the others.
      if ((e.id == 0xFFFF) != (pass == 1)) continue;
      encoding->Read(e.path ? e.path : "");
      // Entries with a standard id count only up to 256 slots; those of pass 1 may be longer.
      if ((pass == 1 || encoding->Count() <= ENCODING::kSlots) && encoding->NamesMatch(names)) return i;
    }
  }
  return -1;
}

int CompareEncodingInfo(const ENCODINGINFO& a, const ENCODINGINFO& b) {
  bool ga = a.group[0] != 0, gb = b.group[0] != 0;
  if (ga != gb) return ga ? -1 : 1;
  // Groups ignoring case throughout, so that the order stays consistent for the sort.
  if (ga) {
    if (int c = plat::CompareNoCase(a.group, b.group); c != 0) return c;
  }
  int c = std::strcmp(a.name, b.name);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

namespace {
// Held through a pointer so that the catalogue can be destroyed and made anew. A reference from
// GetEncodingList does not outlive ResetEncodingList.
std::unique_ptr<ENCODINGLIST>& EncodingListState() {
  static std::unique_ptr<ENCODINGLIST> list;
  return list;
}
}  // namespace

ENCODINGLIST& GetEncodingList() {
  std::unique_ptr<ENCODINGLIST>& list = EncodingListState();
  if (!list) list = std::make_unique<ENCODINGLIST>();
  return *list;
}

void ResetEncodingList() { EncodingListState().reset(); }

void ScanEncodingFolders() {
  ENCODINGLIST& list = GetEncodingList();
  list.Clear();
  // Folder order matters: through AddFile, a later file replaces an earlier entry of the same name
  // and a matching id.
  for (const std::string& folder : DataFoldersForScanning()) list.Scan(folder);
}
