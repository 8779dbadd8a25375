// A table of up to 90 keywords of 23 characters at most, sorted once so that a keyword is
// found by its length and then among the few of that length (the Type 1 font reader keeps
// the keywords of font dictionaries in one).
#pragma once

#include <cstdint>
#include <string_view>

struct SKeywordTable {
  static constexpr int32_t kSlots = 90;
  static constexpr int32_t kSlotSize = 24;

  // Before sorting: slots at positions that are multiples of 8 hold a length byte and the
  // characters, every other slot a zero-terminated text. Afterwards every slot holds a length
  // byte, the characters and a zero.
  char slots[kSlots][kSlotSize] = {};
  int32_t index[kSlots] = {};    // the position each sorted slot came from
  int32_t inverse[kSlots] = {};  // where each original position went
  int32_t byLength[256] = {};    // the first sorted slot of each length, -1 for none
  bool sorted = false;

  // Stores a keyword at a position in the form the position takes before sorting.
  void Put(int32_t position, std::string_view keyword);
};

// Makes every slot length-prefixed, sorts by length and then by the characters without
// regard to case, and builds the index tables. A sorted table is left as it is.
void NormalizeKeywordTable(SKeywordTable& table);
// The original position of the keyword (case ignored), or -1.
int32_t FindKeyword(const SKeywordTable& table, std::string_view keyword);

// The Type 1 reader's table, filled by that reader; application start-up sorts it.
SKeywordTable& Type1KeywordTable();
