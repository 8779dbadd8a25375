// Named Unicode ranges (blocks, and sub-ranges whose names begin with a space), sorted by
// first value and, for equal firsts, widest first, so that a block precedes the sub-ranges
// that start where it starts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bitmapfont/tables/menu_items.h"

class CUnicodeRange {
public:
  static constexpr size_t kNameSize = 80;

  CUnicodeRange(uint16_t first, uint16_t last, const char* name);
  const char* Name() const { return name_; }
  uint16_t First() const { return first_; }
  uint16_t Last() const { return last_; }
  bool IsSubRange() const { return name_[0] == ' '; }
  // The value's offset in the range, -1 outside.
  int32_t OffsetOf(int32_t value) const { return value >= first_ && value <= last_ ? value - first_ : -1; }
  int32_t Count() const { return last_ - first_ + 1; }

private:
  char name_[kNameSize] = {};
  uint16_t first_;
  uint16_t last_;
};

class CUnicodeRangeArray {
public:
  // Becomes the program's list (while no other exists).
  CUnicodeRangeArray();
  virtual ~CUnicodeRangeArray();
  CUnicodeRangeArray(const CUnicodeRangeArray&) = delete;
  CUnicodeRangeArray& operator=(const CUnicodeRangeArray&) = delete;

  // Empties the list and reads a "%%KORVANE UNICODE RANGES" file; a missing file is reported.
  void ReadFile(const std::string& path);
  void Clear() { ranges_.clear(); }
  // Takes the range unless one with the same first and last is listed; false then.
  bool Insert(CUnicodeRange* range);
  int32_t Count() const { return static_cast<int32_t>(ranges_.size()); }
  // 1-based, of the whole list or of the top-level ranges; null outside.
  const CUnicodeRange* RangeAt(int32_t index, bool topLevelOnly) const;
  int32_t IndexOf(const CUnicodeRange* range) const;  // -1 for none
  int32_t IndexOfName(const char* name) const;        // 1 when absent
  // "" above the count or below 0; null for 0.
  const char* NameAt(int32_t index) const;
  // The last range holding the code point (sub-ranges skipped with topLevelOnly), as an index
  // in the whole list or among the top-level ranges; 1 when none holds it.
  int32_t FindRange(int32_t codePoint, bool topLevelOnly) const;
  void FillComboBox(std::vector<std::string>& items) const;
  void FillListBox(std::vector<std::string>& items) const;
  void FillMenu(CMenuItems& menu, bool flat) const;

private:
  std::vector<std::unique_ptr<CUnicodeRange>> ranges_;
};

CUnicodeRangeArray* GetUnicodeRangeArray();
