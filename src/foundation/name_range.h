// Named lists of glyph names read from the "name ranges" data folder, and the global list of
// them that dialogs and font actions offer by name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct NAMERANGE {
  char name[256] = {};             // zero-terminated, at most 255 characters
  std::vector<std::string> names;  // glyph names in file order

  void SetName(const std::string& text);  // cut to 255 characters
  void FreeNames() { names.clear(); }
};

// The global list, built at start-up.
std::vector<std::unique_ptr<NAMERANGE>>& NameRangeList();

// Index of the first range whose name equals the given one in its first 255 characters; -1
// for a null or empty name or when there is none.
int32_t FindNameRange(const char* name);
// Empties the list; answers how many ranges it held.
int32_t FreeNameRanges();

// A name-range file: "%%KORVANE NAMERANGE" and the title on the first line, then a glyph name
// a line ("%" starts a comment). False, with the range untouched, for a file that cannot be
// read or lacks the keyword.
bool ReadNameRangeFile(NAMERANGE& range, const std::string& path);
// Empties the list, then reads every "*.dat" of "<folder>name ranges/" (folder ends in a slash),
// in name order, keeping the ranges that read.
void LoadNameRanges(const std::string& folder);
