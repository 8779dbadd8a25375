/*
 * Keeps keywords in fixed slots, brings them into one form and sorts them, then finds them by
 * length. Put must come before NormalizeKeywordTable, and FindKeyword answers -1 until that has
 * set `sorted`.
 */
#include "foundation/keyword_table.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "platform/core/text.h"

namespace {

// Length byte first, then the characters without regard to case.
int CompareSlots(const char* a, const char* b) {
  const auto la = static_cast<uint8_t>(a[0]), lb = static_cast<uint8_t>(b[0]);
  if (la != lb) return la < lb ? -1 : 1;
  return plat::CompareNoCase(std::string_view(a + 1, la), std::string_view(b + 1, lb));
}

}  // namespace

void SKeywordTable::Put(int32_t position, std::string_view keyword) {
  char* slot = slots[position];
  std::memset(slot, 0, kSlotSize);
  // At most 22 characters are kept, leaving room for the length byte and the zero; longer keywords
  // are cut.
  const size_t n = std::min<size_t>(keyword.size(), kSlotSize - 2);
  if (position % 8 == 0) {
    slot[0] = static_cast<char>(n);
    std::memcpy(slot + 1, keyword.data(), n);
  } else {
    std::memcpy(slot, keyword.data(), n);
  }
}

void NormalizeKeywordTable(SKeywordTable& t) {
  if (t.sorted) return;
  constexpr int32_t n = SKeywordTable::kSlots;
  std::iota(t.index, t.index + n, 0);
  for (int32_t i = 0; i < n; ++i) {
    char* slot = t.slots[i];
    if (i % 8 == 0) {
      const auto len = std::min<uint8_t>(static_cast<uint8_t>(slot[0]), SKeywordTable::kSlotSize - 2);
      slot[0] = static_cast<char>(len);
      slot[1 + len] = 0;
    } else {
      const size_t len = strnlen(slot, SKeywordTable::kSlotSize - 2);
      // The text moves up one place to make room for its length; the ranges overlap, hence
      // memmove.
      std::memmove(slot + 1, slot, len);
      slot[0] = static_cast<char>(len);
      slot[1 + len] = 0;
    }
  }
  char scratch[SKeywordTable::kSlotSize];
  // Each pass brings the smallest remaining slot down to i - 1. Equal slots are not exchanged, so
  // they keep their original order.
  for (int32_t i = 1; i < n; ++i)
    for (int32_t j = n - 1; j >= i; --j)
      if (CompareSlots(t.slots[j - 1], t.slots[j]) > 0) {
        std::memcpy(scratch, t.slots[j - 1], sizeof scratch);
        std::memcpy(t.slots[j - 1], t.slots[j], sizeof scratch);
        std::memcpy(t.slots[j], scratch, sizeof scratch);
        std::swap(t.index[j - 1], t.index[j]);
      }
  // A keyword put at 7 and sorted to slot 2 has index[2] = 7 and inverse[7] = 2.
  for (int32_t i = 0; i < n; ++i) t.inverse[t.index[i]] = i;
  std::fill(std::begin(t.byLength), std::end(t.byLength), -1);
  // Running backwards lets the lowest slot of each length be written last and stay.
  for (int32_t i = n - 1; i >= 0; --i) t.byLength[static_cast<uint8_t>(t.slots[i][0])] = i;
  t.sorted = true;
}

int32_t FindKeyword(const SKeywordTable& t, std::string_view keyword) {
  // A size over 255 would wrap in the one-byte length below.
  if (!t.sorted || keyword.empty() || keyword.size() > 255) return -1;
  const auto len = static_cast<uint8_t>(keyword.size());
  for (int32_t i = t.byLength[len]; i >= 0 && i < SKeywordTable::kSlots && static_cast<uint8_t>(t.slots[i][0]) == len;
       ++i)
    if (plat::EqualNoCase(std::string_view(t.slots[i] + 1, len), keyword)) return t.index[i];
  return -1;
}

SKeywordTable& Type1KeywordTable() {
  static SKeywordTable table;
  return table;
}
