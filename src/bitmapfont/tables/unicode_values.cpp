/*
 * Holds a set of 16-bit values that needs no allocation for zero or one value and moves to a
 * sorted list at the second. The field first_ mirrors the smallest value in both forms, so each
 * change to the list must update it. Values from text and from streams are brought to the same
 * sorted, distinct form, which lets Equals compare position by position.
 */
#include "bitmapfont/tables/unicode_values.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bitmapfont/model/stream_checks.h"
#include "foundation/lstream.h"

namespace {
constexpr int32_t kListGrowStep = 4;
}

CUnicodeValues::CUnicodeValues(uint16_t value) : first_(value) {}

CUnicodeValues::CUnicodeValues(const CUnicodeValues& other) : first_(other.first_) {
  if (other.list_) {
    list_ = std::make_unique<ARRAY<uint16_t>>(other.list_->Count(), kListGrowStep);
    for (uint16_t v : *other.list_) list_->Append(v);
  }
}

CUnicodeValues& CUnicodeValues::operator=(const CUnicodeValues& other) {
  if (this != &other) {
    // The copy is completed before anything here changes, so an exception while copying leaves
    // this set as it was.
    CUnicodeValues copy(other);
    first_ = copy.first_;
    list_ = std::move(copy.list_);
  }
  return *this;
}

int32_t CUnicodeValues::Count() const {
  if (list_) return list_->Count();
  return first_ != kNoUnicode ? 1 : 0;
}

uint16_t CUnicodeValues::At(int32_t index) const {
  if (list_) return index >= 0 && index < list_->Count() ? (*list_)[index] : kNoUnicode;
  // Without a list, first_ is the answer for position 0 even when the set is empty, as it is then
  // 0xFFFF itself.
  return index == 0 ? first_ : kNoUnicode;
}

void CUnicodeValues::MakeList() {
  list_ = std::make_unique<ARRAY<uint16_t>>(2, kListGrowStep);
  if (first_ != kNoUnicode) list_->Append(first_);
}

// The first value goes into first_ alone; a second, different one creates the list. A repeat or
// 0xFFFF changes nothing and gives false.
bool CUnicodeValues::Add(uint16_t value) {
  if (value == kNoUnicode) return false;
  if (!list_) {
    if (first_ == kNoUnicode) {
      first_ = value;
      return true;
    }
    if (first_ == value) return false;
    MakeList();
  }
  int32_t at;
  // When the value is absent, at is the place where it has to be inserted to keep the list
  // ascending.
  if (list_->Find(value, at)) return false;
  list_->InsertAt(at, 1, &value);
  // The new value may have become the smallest.
  first_ = (*list_)[0];
  return true;
}

int32_t CUnicodeValues::IndexOf(uint16_t value) const {
  if (value == kNoUnicode) return -1;
  if (!list_) return first_ == value ? 0 : -1;
  int32_t at;
  return list_->Find(value, at) ? at : -1;
}

// With keepList the list survives even with one value or none. That is a passing state: Equals
// treats a set with a list as different from one without, so the caller must drop a short list
// afterwards, as ReplaceAt does.
bool CUnicodeValues::RemoveAt(int32_t index, bool keepList) {
  if (index < 0 || index >= Count()) return false;
  if (!list_) {
    first_ = kNoUnicode;
    return true;
  }
  list_->RemoveAt(index);
  // Set before the list may go, so the last value lives on in first_.
  first_ = list_->Count() > 0 ? (*list_)[0] : kNoUnicode;
  if (list_->Count() <= 1 && !keepList) list_.reset();
  return true;
}

// An absent value gives index -1, which RemoveAt refuses.
bool CUnicodeValues::Remove(uint16_t value) { return RemoveAt(IndexOf(value)); }

bool CUnicodeValues::ReplaceAt(int32_t index, uint16_t value) {
  if (index < 0 || index >= Count()) return false;
  if (value == kNoUnicode) return RemoveAt(index);
  if (!list_) {
    if (first_ == value) return false;
    first_ = value;
    return true;
  }
  if ((*list_)[index] == value) return false;
  // Removing and adding puts the new value at its sorted place, which may be another index. The
  // list is kept meanwhile so that a pair does not free and allocate it again.
  RemoveAt(index, true);
  Add(value);
  // The new value may have been in the set already: replacing 43 by 41 in {41, 43} leaves only 41,
  // which needs no list.
  if (list_ && list_->Count() < 2) list_.reset();
  return true;
}

// True whenever the old value was present, even if the new one adds nothing. If the old one was
// absent, the new value is simply added.
bool CUnicodeValues::ReplaceValue(uint16_t oldValue, uint16_t newValue) {
  if (Remove(oldValue)) {
    Add(newValue);
    return true;
  }
  return Add(newValue);
}

bool CUnicodeValues::AddAll(const CUnicodeValues& other) {
  bool changed = false;
  const int32_t n = other.Count();
  for (int32_t i = 0; i < n; ++i) changed |= Add(other.At(i));
  return changed;
}

bool CUnicodeValues::Clear() {
  const bool had = first_ != kNoUnicode || list_;
  first_ = kNoUnicode;
  list_.reset();
  return had;
}

bool CUnicodeValues::Equals(const CUnicodeValues& other) const {
  // Enough to tell the sets apart, because a list normally means two values or more.
  if (HasList() != other.HasList()) return false;
  if (!list_) return first_ == other.first_;
  if (list_->Count() != other.list_->Count()) return false;
  return std::equal(list_->begin(), list_->end(), other.list_->begin());
}

// The smallest value is written twice when there is a list: {41, 43} gives 0041, the count 2,
// 0041, 0043. An empty set is FFFF alone, with no count.
void CUnicodeValues::Write(LStream& stream) const {
  stream.WriteInt16(static_cast<int16_t>(first_));
  if (first_ == kNoUnicode) return;
  const int32_t n = Count();
  stream.WriteInt32(n);
  if (n > 1)
    for (uint16_t v : *list_) stream.WriteInt16(static_cast<int16_t>(v));
}

void CUnicodeValues::Read(LStream& stream) {
  uint16_t first;
  stream.ReadInt16(first);
  Clear();
  if (first == kNoUnicode) return;
  int32_t n;
  stream.ReadInt32(n);
  // No values follow a count below 2, so the leading value is the whole set.
  if (n < 2) {
    first_ = first;
    return;
  }
  // Must come before the vector is sized by a count taken from the stream.
  RequireItems(stream, n, 2);
  std::vector<uint16_t> values(static_cast<size_t>(n));
  for (uint16_t& v : values) stream.ReadInt16(v);
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  // 0xFFFF sorts last and repeats are already gone, so removing one element is enough.
  if (!values.empty() && values.back() == kNoUnicode) values.pop_back();
  if (values.size() < 2) {
    first_ = values.empty() ? kNoUnicode : values[0];
    return;
  }
  list_ = std::make_unique<ARRAY<uint16_t>>(static_cast<int32_t>(values.size()), kListGrowStep);
  for (uint16_t v : values) list_->Append(v);
  // Taken from the sorted values, not from the leading value in the stream, which may differ.
  first_ = values[0];
}

namespace {

// Items of the text form: single values, or runs joined when asked.
template <class Emit>
void ForEachItem(const CUnicodeValues& set, bool asRanges, Emit emit) {
  // The longest item, such as 0041-0043, needs 10 bytes with its terminator.
  char item[16];
  const int32_t n = set.Count();
  for (int32_t i = 0; i < n;) {
    int32_t j = i;
    // Two neighbours are enough for a run: 41, 42, 43, 45 gives 0041-0043 and 0045.
    if (asRanges)
      while (j + 1 < n && set.At(j + 1) == set.At(j) + 1) ++j;
    if (j > i)
      std::snprintf(item, sizeof item, "%.4X-%.4X", set.At(i), set.At(j));
    else
      std::snprintf(item, sizeof item, "%.4X", set.At(i));
    // The first item refused ends the walk, so the text is never missing an item from its middle.
    if (!emit(item)) return;
    i = j + 1;
  }
}

}  // namespace

bool CUnicodeValues::FormatText(char* buffer, int32_t size, bool asRanges) const {
  if (!buffer || size <= 0) return !IsEmpty();
  buffer[0] = 0;
  int32_t used = 0;
  auto append = [&](const char* item) {
    const int32_t sep = used > 0 ? 1 : 0;
    const int32_t len = static_cast<int32_t>(std::strlen(item));
    // Equality is refused to leave room for the terminator: 0041 0043 is 9 characters and needs a
    // size of 10.
    if (used + sep + len >= size) return false;
    if (sep) buffer[used++] = ' ';
    std::memcpy(buffer + used, item, static_cast<size_t>(len) + 1);
    used += len;
    return true;
  };
  if (IsEmpty()) {
    if (asRanges) append("FFFFFFFF");
    return false;
  }
  ForEachItem(*this, asRanges, append);
  return true;
}

std::string CUnicodeValues::FormatText(bool asRanges) const {
  std::string out;
  if (IsEmpty()) return asRanges ? "FFFFFFFF" : "";
  ForEachItem(*this, asRanges, [&](const char* item) {
    if (!out.empty()) out += ' ';
    out += item;
    return true;
  });
  return out;
}

namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A hexadecimal number of 16 bits at most, wholly made of digits; false otherwise.
bool ReadHex16(const char* begin, const char* end, uint16_t& value) {
  // Read into 32 bits so that a number such as 10041 is seen and refused, not cut to 0041. Leading
  // zeros do no harm.
  uint32_t v = 0;
  auto [ptr, ec] = std::from_chars(begin, end, v, 16);
  if (ec != std::errc() || ptr != end || begin == end || v > 0xFFFF) return false;
  value = static_cast<uint16_t>(v);
  return true;
}

}  // namespace

void CUnicodeValues::Parse(const char* text) {
  Clear();
  if (!text) return;
  // Normalised: digits, ' ' between items, '-' inside ranges.
  std::string norm;
  for (const char* p = text; *p; ++p) {
    const char c = *p;
    if (IsHexDigit(c)) {
      norm += c;
    } else if (c == ' ' || c == ',' || c == '.' || c == '\t' || c == '\n' || c == '\r') {
      // Runs of separators become one space, and none is kept after a dash. With the space before
      // a dash removed below, "41 - 43" becomes 41-43. Characters of no listed kind are dropped,
      // so U+0041 reads as 0041.
      if (!norm.empty() && norm.back() != ' ' && norm.back() != '-') norm += ' ';
    } else if (c == '-' || c == '_') {
      if (!norm.empty() && norm.back() == ' ') norm.pop_back();
      norm += '-';
    }
  }
  size_t start = 0;
  while (start < norm.size()) {
    size_t end = norm.find(' ', start);
    if (end == std::string::npos) end = norm.size();
    const char* b = norm.data() + start;
    const char* e = norm.data() + end;
    const char* dash = static_cast<const char*>(std::memchr(b, '-', static_cast<size_t>(e - b)));
    uint16_t lo, hi;
    if (dash) {
      // The split is at the first dash, so 41-43-45 fails on its second part and is ignored. A
      // range whose end is below its start adds nothing. The 32-bit counter lets a range ending at
      // FFFF finish, where a 16-bit one would wrap to 0.
      if (ReadHex16(b, dash, lo) && ReadHex16(dash + 1, e, hi))
        for (uint32_t v = lo; v <= hi; ++v) {
          Add(static_cast<uint16_t>(v));
          // A long range grows the list once, not by its small step for every value.
          if (v == lo + 1u && list_) list_->Grow(list_->Count() + static_cast<int32_t>(hi - v));
        }
    } else if (ReadHex16(b, e, lo)) {
      Add(lo);
    }
    start = end + 1;
  }
}
