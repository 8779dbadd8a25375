/*
 * Wraps a 1-based array of variable-size items as a 0-based list of strings, each stored with its
 * terminator. Indices gain 1 on the way in and mostly lose it on the way out, and null text is
 * stored and searched for as an empty string. The constructors leave the array locked, and changes
 * go through a scoped Unlocked object. Bulk loading clears the list, appends with automatic
 * sorting off and then restores the setting.
 */
#include "foundation/cstrings.h"

#include <cstring>
#include <fstream>
#include <vector>

#include "foundation/errors.h"
#include "foundation/text_utils.h"

// The sizes are ignored, so both items must be zero-terminated. Unsigned bytes put 0xE9 after 'z',
// where signed ones would put it before.
int32_t CStringComparator::Compare(const void* a, const void* b, uint32_t, uint32_t) const {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (;; ++x, ++y) {
    if (*x != *y) return *x < *y ? -1 : 1;
    if (!*x) return 0;
  }
}

// Unlocks the array for one change and locks it again, also when the change throws.
class CStrings::Unlocked {
public:
  explicit Unlocked(CStrings& s) : s_(s) { s_.Unlock(); }
  ~Unlocked() { s_.Lock(); }
  Unlocked(const Unlocked&) = delete;
  Unlocked& operator=(const Unlocked&) = delete;

private:
  CStrings& s_;
};

namespace {
uint32_t SizeOf(const char* text) { return static_cast<uint32_t>(std::strlen(text ? text : "") + 1); }
const char* OrEmpty(const char* text) { return text ? text : ""; }
}  // namespace

CStrings::CStrings() { Lock(); }

CStrings::CStrings(LComparator* comparator, bool keepSorted) : LVariableArray(comparator, keepSorted) { Lock(); }

CStrings::CStrings(const CStrings& other) : LVariableArray(other) { Lock(); }

CStrings& CStrings::operator=(const CStrings& other) {
  if (this != &other) {
    Unlocked u(*this);
    LVariableArray::operator=(other);
  }
  return *this;
}

// Undoes the constructor's Lock before the base class destructor runs.
CStrings::~CStrings() { Unlock(); }

const char* CStrings::GetString(int32_t i) const {
  int32_t index = i + 1;
  if (i < 0 || !ValidIndex(index)) return nullptr;
  return static_cast<const char*>(ItemPtr(index));
}

int32_t CStrings::GetStringSize(int32_t i) const {
  if (i < 0) return 0;
  return static_cast<int32_t>(GetItemSize(i + 1));
}

int32_t CStrings::Add(const char* text) {
  Unlocked u(*this);
  return Append(OrEmpty(text), SizeOf(text)) - 1;
}

int32_t CStrings::SetString(int32_t i, const char* text) {
  Unlocked u(*this);
  SetItems(1, i + 1, OrEmpty(text), SizeOf(text));
  return i;
}

int32_t CStrings::Insert(int32_t i, const char* text) {
  Unlocked u(*this);
  return InsertItems(1, i + 1, OrEmpty(text), SizeOf(text)) - 1;
}

// The base search answers 0 for an absent string, which becomes -1 here.
int32_t CStrings::Find(const char* text) const { return FindIndexOf(OrEmpty(text), SizeOf(text)) - 1; }

int32_t CStrings::RemoveAt(int32_t i) {
  int32_t index = i + 1;
  if (i < 0 || !ValidIndex(index)) return 0;
  Unlocked u(*this);
  RemoveItems(1, index);
  return 1;
}

int32_t CStrings::Remove(const char* text) {
  int32_t index = FindIndexOf(OrEmpty(text), SizeOf(text));
  if (index > 0) {
    Unlocked u(*this);
    RemoveItems(1, index);
  }
  return index;
}

void CStrings::Clear() {
  Unlocked u(*this);
  RemoveItems(GetCount(), 1);
}

int32_t CStrings::Write(LStream& stream) {
  const int32_t n = Count();
  stream.WriteInt32(n);
  for (int32_t i = 0; i < n; ++i) stream.WriteSizedString(GetString(i));
  return n;
}

int32_t CStrings::Read(LStream& stream) {
  // Clear comes before u is made, because its own Unlocked locks the array again on return.
  Clear();
  const bool sorted = IsKeptSorted();
  Unlocked u(*this);
  // With sorting off, strings are appended in stream order. If a read throws, u still locks the
  // array.
  SetAutoSort(false);
  int32_t n = 0;
  stream.ReadInt32(n);
  if (n < 0) throw LException(ErrCode::kBadFormat, "negative string count");
  std::string text;
  for (int32_t i = 0; i < n; ++i) {
    stream.ReadSizedString(text);  // any length the stream really holds
    Append(text.c_str(), static_cast<uint32_t>(text.size() + 1));
  }
  SetAutoSort(sorted);
  return n;
}

int32_t CStrings::LoadTextFile(const std::string& path) {
  Clear();
  const bool sorted = IsKeptSorted();
  Unlocked u(*this);
  SetAutoSort(false);
  std::ifstream in(path, std::ios::binary);
  if (in) {
    // One byte more than the limit passed to ReadTextLine, for the terminator.
    std::vector<char> line(32767);
    while (in.good()) {
      ReadTextLine(in, line.data(), 32766);
      Append(line.data(), SizeOf(line.data()));
    }
  }
  // Also reached when the file did not open; the list is then empty and 0 is returned.
  SetAutoSort(sorted);
  return static_cast<int32_t>(GetCount());
}
