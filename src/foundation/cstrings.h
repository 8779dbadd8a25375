// Lists of zero-terminated strings in a variable-size array, 0-based, storable in a stream
// (count, then each string with a 32-bit length) and loadable from a text file line by line.
// The underlying array stays locked so that the generic array operations cannot change it
// from outside; each operation here unlocks, changes and locks again.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/lcomparator.h"
#include "foundation/lstream.h"
#include "foundation/lvariablearray.h"

// Orders strings by unsigned bytes up to the first difference or terminator.
class CStringComparator : public LComparator {
public:
  int32_t Compare(const void* a, const void* b, uint32_t sizeA, uint32_t sizeB) const override;
  LComparator* Clone() const override { return new CStringComparator; }
};

class CStrings : public LVariableArray {
public:
  CStrings();
  CStrings(LComparator* comparator, bool keepSorted);
  CStrings(const CStrings& other);
  CStrings& operator=(const CStrings& other);
  ~CStrings() override;

  int32_t Count() const { return static_cast<int32_t>(GetCount()); }
  // Null for an index outside the list.
  const char* GetString(int32_t i) const;
  int32_t GetStringSize(int32_t i) const;  // with the terminator; 0 outside the list
  int32_t Add(const char* text);           // the new string's index
  int32_t SetString(int32_t i, const char* text);
  int32_t Insert(int32_t i, const char* text);
  int32_t Find(const char* text) const;  // -1 when absent
  int32_t RemoveAt(int32_t i);           // 1 when a string was removed
  int32_t Remove(const char* text);      // its 1-based array index, 0 when absent
  void Clear();

  int32_t Write(LStream& stream);
  // Replaces the contents; a failing read throws the stream's code and leaves the strings
  // read so far, unsorted.
  int32_t Read(LStream& stream);
  // Replaces the contents with the file's lines (a line over 32766 characters continues as
  // the next string); a file that cannot be opened gives an empty list.
  int32_t LoadTextFile(const std::string& path);

private:
  class Unlocked;
};

class CSortedCStrings : public CStrings {
public:
  CSortedCStrings() : CStrings(new CStringComparator, true) {}
};
