// The bitmap font's face of the glyph-name table: the standard name of a Unicode value and the
// value of a glyph name, with the bitmap font's own answers (16-bit values, the control codes
// always named, names parsed from their last four digits), and the GCGID registry of IBM
// graphic character identifiers. The application owns one; glyphs reach it through
// GetNameTable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SGCGIDRegistryEntry {
  char identifier[10];  // up to 8 characters, zero-filled
  uint16_t code;
};

class CNameTable {
public:
  // Records itself as the application's table (the first one made). Its names are those of
  // the program's glyph-name table.
  CNameTable();
  virtual ~CNameTable();
  CNameTable(const CNameTable&) = delete;
  CNameTable& operator=(const CNameTable&) = delete;

  // Adds the file's names to those known: a name already known keeps its value, and a value
  // keeps the first name given for it. A missing file is reported and false; a file without
  // the table's first line adds nothing and gives false.
  bool ReadNameTable(const std::string& path);
  // Name index, 0 for none: the program's glyph-name table first, then the names read here.
  // Names of values above 0xFFFF are not this table's; the control codes are always named
  // uni0000 to uni001F.
  int32_t FindName(const char* name) const;
  // The value of a known name; else, with parseUni, the value ParseUniName reads; else 0xFFFF.
  uint16_t UnicodeForName(const char* name, bool parseUni) const;
  // The name of the value, or "uni%.4X"; the text lives until the next call.
  const char* NameForUnicode(uint16_t value) const;
  uint16_t UnicodeAt(int32_t nameIndex) const;
  int32_t NameCount() const;

  // ---- GCGID registry ----
  void ReadGCGIDRegistry(const std::string& path);
  // 1-based entry index; 0 when absent or longer than 8 characters.
  int32_t FindGCGID(const char* identifier) const;
  uint16_t CodeForGCGID(const char* identifier) const;
  // The first entry in sorted order with the code, or null.
  const SGCGIDRegistryEntry* FindGCGIDByCode(uint16_t code) const;
  int32_t GCGIDCount() const { return static_cast<int32_t>(gcgids_.size()); }

private:
  std::vector<int32_t>::const_iterator LowerAdded(const char* name) const;
  int32_t FindAddedName(const char* name) const;
  const char* NameAt(int32_t nameIndex) const;
  void AddName(const char* name, uint16_t value, bool alternate);

  // Names read from files that the program's table does not know; the program's table may be
  // replaced at any time, so they are kept apart from it.
  std::vector<std::string> added_;
  std::vector<uint16_t> addedValues_;
  std::vector<int32_t> addedSorted_;  // positions in added_, by name
  std::vector<int32_t> byUnicode_;    // name index of each value read, 0 for none; empty until a read
  std::vector<SGCGIDRegistryEntry> gcgids_;  // sorted by identifier, equal ones kept
  mutable std::string nameBuffer_;
};

// The application's table, or null.
CNameTable* GetNameTable();

// True for a name of more than 4 characters whose last four are one hexadecimal number;
// the value is -1 otherwise. uni0041, glyph0041 and a0041 all give 0x41.
bool ParseUniName(const char* name, int32_t& value);
