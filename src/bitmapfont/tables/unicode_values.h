// The Unicode values of one bitmap glyph: no value, one value, or a sorted list of distinct
// values. 0xFFFF is never a member; it stands for "none".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/array.h"

class LStream;

inline constexpr uint16_t kNoUnicode = 0xFFFF;

class CUnicodeValues {
public:
  CUnicodeValues() = default;
  explicit CUnicodeValues(uint16_t value);
  CUnicodeValues(const CUnicodeValues& other);
  CUnicodeValues& operator=(const CUnicodeValues& other);
  ~CUnicodeValues() = default;

  int32_t Count() const;
  bool IsEmpty() const { return first_ == kNoUnicode; }
  // The smallest value (0xFFFF when empty).
  uint16_t First() const { return first_; }
  // The value at a 0-based position in ascending order; 0xFFFF outside.
  uint16_t At(int32_t index) const;

  bool Add(uint16_t value);
  int32_t IndexOf(uint16_t value) const;
  bool RemoveAt(int32_t index, bool keepList = false);
  bool Remove(uint16_t value);
  bool ReplaceAt(int32_t index, uint16_t value);
  bool ReplaceValue(uint16_t oldValue, uint16_t newValue);
  // True when any value was added.
  bool AddAll(const CUnicodeValues& other);
  bool Clear();
  bool Equals(const CUnicodeValues& other) const;
  bool NotEquals(const CUnicodeValues& other) const { return !Equals(other); }

  // First value, then (unless empty) the count and, for two or more, every value; integers in
  // the stream's byte order. Reading checks the count against the bytes left (-19) and keeps
  // the set sorted and free of repeats whatever the stream holds.
  void Write(LStream& stream) const;
  void Read(LStream& stream);

  // Values as "%.4X" separated by single spaces, runs as "%.4X-%.4X" with asRanges; items that
  // would not fit the buffer (terminator included) are dropped. An empty set gives FFFFFFFF
  // with asRanges and the empty text without. True when the set is not empty.
  bool FormatText(char* buffer, int32_t size, bool asRanges) const;
  std::string FormatText(bool asRanges) const;
  // Replaces the set by the hexadecimal values and ranges of a text ("41-43, 45").
  void Parse(const char* text);

private:
  bool HasList() const { return list_ != nullptr; }
  void MakeList();

  uint16_t first_ = kNoUnicode;
  std::unique_ptr<ARRAY<uint16_t>> list_;
};
