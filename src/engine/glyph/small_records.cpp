/*
 * Keeps node-index pairs in step with insertions and deletions, and manages the heap block behind
 * the short index lists.
 */
#include "engine/glyph/small_records.h"

#include "engine/core/coded_buffer.h"
#include "foundation/errors.h"

#include <cstdlib>
#include <cstring>

// With `at` 3 and n 2, the pair (2, 3) becomes (2, 5).
void NODEPAIR::ShiftForInsert(int32_t at, int32_t n) {
  if (first >= at) first += n;
  if (second >= at) second += n;
}

bool NODEPAIR::ShiftForDelete(int32_t at, int32_t n) {
  auto deleted = [&](int32_t i) { return i >= at && i < at + n; };
  if (deleted(first) || deleted(second)) return true;
  // With `at` 2 and n 3, the pair (1, 6) becomes (1, 3).
  if (first > at) first -= n;
  if (second > at) second -= n;
  return false;
}

void INDEXLIST::Init() {
  count = 0;
  key = -1;
  data = nullptr;
  extra = 0;
}

void INDEXLIST::Free() {
  std::free(data);
  data = nullptr;
}

void INDEXLIST::Assign(const INDEXLIST& other) {
  if (&other == this) return;
  // The new block is filled before the old one is freed, so a failed allocation throws with this
  // list unchanged.
  int16_t* copy = nullptr;
  if (other.count > 0 && other.data) {
    copy = static_cast<int16_t*>(std::malloc(sizeof(int16_t) * static_cast<size_t>(other.count)));
    if (!copy) throw EngineException(ErrCode::kMemFullError, "index list");
    std::memcpy(copy, other.data, sizeof(int16_t) * static_cast<size_t>(other.count));
  }
  Free();
  data = copy;
  count = copy ? other.count : 0;
  key = other.key;
}

void INDEXLIST::LoadHeader(CODEDBUFFER& buffer) {
  // Free must come first, because Init drops the pointer without freeing it.
  Free();
  Init();
  count = static_cast<int16_t>(buffer.GetNumber());
  key = static_cast<int16_t>(buffer.GetNumber());
}
