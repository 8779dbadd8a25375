// The program's one table of glyph names and Unicode values ("%%KORVANE NAMETABLE" files):
// which name a code gets, which codes a name stands for, and the uniXXXX / uXXXXX names;
// with the small naming functions the data files share.
//
//   CreateGlyphNameTable();                  // at start-up, after the data folders are set
//   GetGlyphNameTable()->NameFromUnicode(0x41);   // "A"
//   DestroyGlyphNameTable();                 // at exit
#pragma once

#include "engine/glyph/glyph_names.h"
#include "engine/core/grow_array.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One row of the table. An alternate name leads to its code, but the code never leads back
// to it.
struct NAMEENTRY {
  static constexpr int16_t kAlternate = 1;

  const char* name;  // never null or empty in a table that was read
  int32_t code;      // 0 and up
  int16_t flags;

  bool IsAlternate() const { return flags & kAlternate; }
};

// An (entry or glyph index, code) pair of a code-sorted list.
struct UNICODEPAIR {
  int32_t entry = -1;
  int32_t code = 0xFFFF;
};

class GLYPHNAMETABLE : public GLYPHNAMESOURCE {
public:
  // The longest line a table file may hold; a longer one ends the reading.
  static constexpr int32_t kMaxLine = 2046;

  GLYPHNAMETABLE();
  ~GLYPHNAMETABLE() override;
  GLYPHNAMETABLE(const GLYPHNAMETABLE&) = delete;
  GLYPHNAMETABLE& operator=(const GLYPHNAMETABLE&) = delete;

  // Replaces the table by the file's rows; false, with an empty table, when the file cannot
  // be read or its first line is not the keyword line. Malformed rows are skipped.
  bool Read(const std::string& path);
  bool ReadText(std::string_view text);
  // Read of the first data folder whose "mapping" subfolder holds the file.
  bool ReadFromDataFolder(const char* fileName);
  // Writes the table into the "mapping" subfolder of the user's shared data folder.
  bool Write(const char* fileName) const;
  bool WriteTo(const std::string& path) const;
  // The file form: the keyword line, then one row per entry by code and name.
  std::string Text() const;

  // The name of a code: its entry's name, else "uniXXXX" (below 0x10000) or "uXXXXX"; empty
  // for 0xFFFF and negative codes.
  std::string NameFromUnicode(int32_t code) const;
  // The name of the code's primary entry; null when the table has none (no generated name).
  const char* EntryNameOfCode(int32_t code) const;
  // An entry carrying the name, or -1.
  int32_t FindName(const char* name) const;
  // Every entry carrying the name, the bisection's hit first, then those before it, then
  // those after it; returns their number.
  int32_t FindAllByName(const char* name, GROWARRAY<int32_t>& entries) const;
  int32_t UnicodesFromName(const char* name, GROWARRAY<int32_t>& codes) const override;
  int32_t CodesOfName(const char* name, GROWARRAY<int32_t>& codes) const override;
  // 0xFFFF for null, the code of an entry carrying the name, else ParseUnicodeName (which
  // may be -1).
  int32_t UnicodeFromName(const char* name) const;

  // Each name's entry takes its code, or the pair becomes a new entry; the indexes are built
  // again once, after the last pair. Empty names and negative codes are skipped.
  void Learn(const std::vector<std::pair<std::string, int32_t>>& pairs);

  int32_t Count() const { return entries_.Count(); }
  const NAMEENTRY* EntryAt(int32_t i) const {
    return i >= 0 && i < entries_.Count() ? entries_.Data() + i : nullptr;
  }

private:
  void Clear();
  void BuildIndexes();

  GROWARRAY<NAMEENTRY> entries_;
  std::unique_ptr<int32_t[]> bmp_;  // entry naming each code below 0x10000, or -1
  GROWARRAY<UNICODEPAIR> pairs_;    // the codes above, sorted
  GROWARRAY<int32_t> nameIndex_;    // entries in byte order of their names
  std::vector<char> names_;         // the names, each terminated
};

// The installed table (null before start-up and after exit).
GLYPHNAMETABLE* GetGlyphNameTable();
// Creates the table, fills it from "glyphnames.txt" of the data folders (a user's copy wins)
// and installs it for the engine; returns it. An earlier table is destroyed first.
GLYPHNAMETABLE* CreateGlyphNameTable();
void DestroyGlyphNameTable();

// "uniXXXX" (exactly four digits) or "u" and four to eight hexadecimal digits; -1 for any
// other name.
int32_t ParseUnicodeName(const char* name);
// The entry (or glyph index) of the pair holding the code in a code-sorted list, or -1.
int32_t FindUnicodePair(const GROWARRAY<UNICODEPAIR>& pairs, int32_t code);
// The first pair whose code equals the key, or -1.
int32_t FindPairBySecond(const GROWARRAY<UNICODEPAIR>& pairs, int32_t key);
// The first of the data folders (reading order) whose subfolder holds the file; false when
// none does, and path then names the last candidate.
bool FindDataFile(std::string& path, const char* subfolder, const char* fileName);
// "_0007" for slot 7.
std::string MakeSlotName(int32_t slot);

// A glyph name with two numbers, kept by the TrueType importer.
class NAMEDCODE {
public:
  NAMEDCODE(const char* name, int32_t value1, int32_t value2 = 0);
  ~NAMEDCODE();
  NAMEDCODE(const NAMEDCODE& other) : NAMEDCODE(other.name, other.value1, other.value2) {}
  NAMEDCODE& operator=(const NAMEDCODE& other);

  char* name = nullptr;
  int32_t value1;
  int32_t value2;
};
