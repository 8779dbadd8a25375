/*
 * Builds and searches the arrays that describe sets of glyphs. Index lists come from a selection,
 * a plain array or a range, and can then be sorted or stripped of duplicates. The reverse table is
 * filled first and sorted on the first lookup, while the name table stays sorted on every
 * insertion, so both can use binary search. The arrays that own their elements delete them from
 * the last to the first.
 */
#include "bitmapfont/model/glyph_arrays.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "bitmapfont/model/glyph.h"
#include "foundation/bit_array.h"
#include "foundation/larray.h"

GlyphIndexesArray::GlyphIndexesArray(CBitArray& selection) : ARRAY<int32_t>(0, 10) {
  Grow(selection.CountBits(true));
  // FindNextSet takes the previous hit, so -1 starts the scan before bit 0, and -1 coming back
  // ends it.
  for (int32_t i = selection.FindNextSet(-1); i != -1; i = selection.FindNextSet(i)) Append(i);
}

GlyphIndexesArray::GlyphIndexesArray(const int32_t* values, int32_t count) : ARRAY<int32_t>(0, 10) {
  if (count <= 0) return;
  InsertAt(0, count, values);
}

GlyphIndexesArray::GlyphIndexesArray(int32_t first, int32_t count) : ARRAY<int32_t>(0, 10) {
  Grow(std::max(count, 0));
  for (int32_t i = 0; i < count; ++i) Append(first + i);
}

void SortIndexes(ARRAY<int32_t>& indexes, bool descending) {
  if (descending)
    std::sort(indexes.begin(), indexes.end(), std::greater<int32_t>());
  else
    std::sort(indexes.begin(), indexes.end());
}

void SortUniqueIndexes(ARRAY<int32_t>& indexes) {
  SortIndexes(indexes, false);
  // Walking down from the end means RemoveAt shifts only elements already compared: 3 3 3 5
  // becomes 3 3 5, then 3 5.
  for (int32_t i = indexes.Count() - 1; i > 0; --i)
    if (indexes[i] == indexes[i - 1]) indexes.RemoveAt(i);
}

void GlyphIndexesBackArray::Reset(int32_t capacity) {
  RemoveAll();
  if (capacity > 0) Grow(capacity);
  sorted_ = false;
}

// Returns the new count, not the position of the record; the next Find sorts again.
int32_t GlyphIndexesBackArray::Add(const GlyphIndexEx& pair, int32_t value) {
  Append(GlyphIndexExBack{pair.index, pair.code, value});
  sorted_ = false;
  return Count();
}

namespace {

// Negative when a sorts first: higher glyph indexes, then higher codes, come first.
int32_t CompareBack(int32_t indexA, int16_t codeA, int32_t indexB, int16_t codeB) {
  if (indexA != indexB) return indexA > indexB ? -1 : 1;
  if (codeA != codeB) return codeA > codeB ? -1 : 1;
  return 0;
}

}  // namespace

// The pairs (5,1), (7,0), (5,3) end up as (7,0), (5,3), (5,1).
void GlyphIndexesBackArray::Sort() {
  std::sort(begin(), end(), [](const GlyphIndexExBack& a, const GlyphIndexExBack& b) {
    return CompareBack(a.index, a.code, b.index, b.code) < 0;
  });
  sorted_ = true;
}

// May reorder the array, so positions taken before the call can be out of date. If a pair was
// added twice, either value may come back, and a stored value of -1 looks the same as no match.
int32_t GlyphIndexesBackArray::Find(const GlyphIndexEx& pair) {
  if (!sorted_) Sort();
  int32_t low = 0, high = Count() - 1;
  while (low <= high) {
    const int32_t mid = low + (high - low) / 2;
    const GlyphIndexExBack& m = (*this)[mid];
    const int32_t c = CompareBack(m.index, m.code, pair.index, pair.code);
    if (c == 0) return m.value;
    if (c < 0)
      low = mid + 1;
    else
      high = mid - 1;
  }
  return -1;
}

CSortedGlyphDataArray::~CSortedGlyphDataArray() {
  for (int32_t i = entries_.Count() - 1; i >= 0; --i) delete entries_[i];
}

// On a miss, position ends equal to low, the insertion point that keeps the order. With A, C, E
// and key D: C is smaller, giving 2; E is larger, giving 2 again; D belongs at 2.
bool CSortedGlyphDataArray::Find(const CGlyphData& key, int32_t& position) const {
  int32_t low = 0, high = entries_.Count() - 1;
  position = 0;
  while (low <= high) {
    const int32_t mid = low + (high - low) / 2;
    const int c = std::strcmp(entries_[mid]->GetName(), key.GetName());
    if (c == 0) {
      position = mid;
      return true;
    }
    if (c < 0) {
      low = mid + 1;
      position = low;
    } else {
      high = mid - 1;
      position = mid;
    }
  }
  return false;
}

int32_t CSortedGlyphDataArray::Add(const CGlyphData& data) {
  int32_t at;
  if (Find(data, at)) {
    entries_[at]->AddCodes(data);
    return at;
  }
  auto* copy = new CGlyphData(data);
  // Until InsertAt succeeds the copy belongs to nobody, so a failure has to delete it here.
  try {
    entries_.InsertAt(at, 1, &copy);
  } catch (...) {
    delete copy;
    throw;
  }
  return at;
}

CGlyphDataCopies::~CGlyphDataCopies() {
  for (int32_t i = Count() - 1; i >= 0; --i) delete (*this)[i];
}

// Returns the position of the new copy; equal names are not merged, unlike in the sorted table.
int32_t CGlyphDataCopies::AddCopy(const CGlyphData& data) {
  const CGlyphData* copy = new CGlyphData(data);
  try {
    Append(copy);
  } catch (...) {
    delete copy;
    throw;
  }
  return Count() - 1;
}

void DeleteAllGlyphs(ARRAY<CGlyph*>& glyphs) {
  for (int32_t i = glyphs.Count() - 1; i >= 0; --i) delete glyphs[i];
  glyphs.RemoveAll();
}

// A null array is accepted, and then neither locking nor unlocking takes place. The array must
// outlive the guard.
ArrayLockGuard::ArrayLockGuard(LArray* array) : array_(array) {
  if (array_) array_->Lock();
}

ArrayLockGuard::~ArrayLockGuard() {
  if (array_) array_->Unlock();
}
