// 256-slot encodings (glyph names per code, with their Unicode values), their ".enc" files
// ("%%KORVANE ENCODING: id; name"), and the program's catalogue of the encoding files in the
// data folders.
#pragma once

#include "engine/core/grow_array.h"

#include <cstdint>
#include <string>
#include <string_view>

using NAMEARRAY = GROWARRAY<char*>;

// A slot other than `position` whose name equals the name; the slot (or -1) is stored back.
bool FindStringInArray(const NAMEARRAY& names, const char* name, int32_t& position);

class ENCODING {
public:
  static constexpr int32_t kSlots = 256;
  static constexpr int32_t kNoCode = 0xFFFF;

  ENCODING();
  ~ENCODING();
  ENCODING(const ENCODING&) = delete;
  ENCODING& operator=(const ENCODING&) = delete;

  // 256 empty slots, 256 codes of -1.
  void Clear();
  // Every empty slot i gets "_%04i"; returns the slot count.
  int32_t FillMissingNames();
  int32_t Count() const { return names_.Count(); }
  const char* NameAt(int32_t i) const { return i >= 0 && i < names_.Count() ? names_.Data()[i] : nullptr; }
  // Stores a copy of the name (empty or null leaves the slot empty); the array grows to i.
  void SetName(int32_t i, const char* name);
  bool ContainsName(const char* name) const;
  // Every named slot of other holds the same name here (other's empty slots match anything).
  bool NamesMatch(const NAMEARRAY& other) const;
  // The Unicode column from the installed glyph-name table (0xFFFF for an empty slot).
  void RebuildUnicodes();
  bool CopyFrom(const ENCODING* other);
  // Always true: a file that cannot be read leaves the placeholder names.
  bool Read(const std::string& path);
  void ReadText(std::string_view text);
  bool Write(const std::string& path, int32_t id, const char* name) const;
  void FreeNames();

  const NAMEARRAY& Names() const { return names_; }
  int32_t CodeCount() const { return codes_.Count(); }
  // The code of slot i; 0xFFFF when the column does not reach it.
  int32_t CodeAt(int32_t i) const { return i >= 0 && i < codes_.Count() ? codes_.Data()[i] : kNoCode; }

private:
  NAMEARRAY names_;
  GROWARRAY<int32_t> codes_;
};

// One catalogued encoding file.
struct ENCODINGINFO {
  char name[80];
  char group[64];
  char* path;  // owned
  int32_t id;  // 0xFFFF: no standard id

  void Clear();
  void FreePath();
  // Fills the entry from the file's first two lines; the path is kept on success.
  bool ReadHeader(const std::string& file);
  bool ReadHeaderText(std::string_view text, const std::string& file);
};

class ENCODINGLIST {
public:
  ENCODINGLIST();
  ~ENCODINGLIST();
  ENCODINGLIST(const ENCODINGLIST&) = delete;
  ENCODINGLIST& operator=(const ENCODINGLIST&) = delete;

  void Clear();
  int32_t Count() const { return entries_.Count(); }
  const ENCODINGINFO* At(int32_t i) const { return i >= 0 && i < entries_.Count() ? entries_.Data() + i : nullptr; }
  // The first entry with the name (ignoring case) whose id equals the id, or where either id
  // is negative; -1 when none.
  int32_t FindEntry(const char* name, int32_t id) const;
  // Adds the file, or replaces the entry FindEntry finds for it.
  bool AddFile(const std::string& path);
  // Adds the ".enc" files of the base folder's "encoding" subfolder and of its subfolders,
  // then sorts; false when there is no such folder.
  bool Scan(const std::string& baseFolder);
  // Reads the first entry with the id into the target; without one, with reset, the target
  // gets its placeholder names.
  bool GetById(ENCODING& target, int32_t id, bool reset) const;
  // The first entry (standard ids first, then the others) whose encoding holds the names.
  int32_t FindMatching(const NAMEARRAY& names) const;

private:
  GROWARRAY<ENCODINGINFO> entries_;
};

// Groups first (ignoring case), then names in byte order.
int CompareEncodingInfo(const ENCODINGINFO& a, const ENCODINGINFO& b);

// The program's catalogue, empty until start-up scans the data folders.
ENCODINGLIST& GetEncodingList();
void ResetEncodingList();
// Empties the catalogue and scans the four data folders, the user's shared folder last so
// that its files win.
void ScanEncodingFolders();
