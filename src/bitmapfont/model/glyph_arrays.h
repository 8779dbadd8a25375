// Sets of glyphs as arrays: glyph indexes, (glyph, code position) pairs of an encoding,
// reverse records for looking pairs up, glyphs detached from a font, and a name-sorted table
// of glyph names and values.
#pragma once

#include <cstdint>

#include "foundation/array.h"

class CBitArray;
class CGlyph;
class CGlyphData;
class LArray;

struct GlyphIndexEx {
  int32_t index = -1;  // -1: none
  int16_t code = 0;
  GlyphIndexEx() = default;
  GlyphIndexEx(int32_t i, int16_t c) : index(i), code(c) {}
};

struct GlyphIndexExBack {
  int32_t index;
  int16_t code;
  int32_t value;
};

struct SDetachedGlyph {
  int32_t index;
  CGlyph* glyph;
};

class GlyphIndexesArray : public ARRAY<int32_t> {
public:
  GlyphIndexesArray() : ARRAY<int32_t>(0, 10) {}
  // The index of every set bit, ascending.
  explicit GlyphIndexesArray(CBitArray& selection);
  GlyphIndexesArray(const int32_t* values, int32_t count);
  // first, first + 1, ..., first + count - 1.
  GlyphIndexesArray(int32_t first, int32_t count);
};

void SortIndexes(ARRAY<int32_t>& indexes, bool descending);
// Ascending, each value once.
void SortUniqueIndexes(ARRAY<int32_t>& indexes);

class GlyphIndexesArrayEx : public ARRAY<GlyphIndexEx> {
public:
  GlyphIndexesArrayEx() : ARRAY<GlyphIndexEx>(0, 10) {}
};

// Looks a (glyph, code) pair up for its value: sorted by glyph index, then code, both
// descending.
class GlyphIndexesBackArray : public ARRAY<GlyphIndexExBack> {
public:
  GlyphIndexesBackArray() : ARRAY<GlyphIndexExBack>(0, 10) {}
  void Reset(int32_t capacity);
  int32_t Add(const GlyphIndexEx& pair, int32_t value);
  void Sort();
  // The pair's value, or -1.
  int32_t Find(const GlyphIndexEx& pair);
  bool IsSorted() const { return sorted_; }

private:
  bool sorted_ = false;
};

// Glyph names, each once, sorted by unsigned bytes, with the values of every glyph of that
// name. Owns its entries.
class CSortedGlyphDataArray {
public:
  CSortedGlyphDataArray() = default;
  ~CSortedGlyphDataArray();
  CSortedGlyphDataArray(const CSortedGlyphDataArray&) = delete;
  CSortedGlyphDataArray& operator=(const CSortedGlyphDataArray&) = delete;

  // True with the entry's position for an equal name; else false with where it would go.
  bool Find(const CGlyphData& key, int32_t& position) const;
  // Merges the values into an entry of the same name, or inserts a copy; its position.
  int32_t Add(const CGlyphData& data);
  int32_t Count() const { return entries_.Count(); }
  const CGlyphData* At(int32_t i) const { return i >= 0 && i < entries_.Count() ? entries_[i] : nullptr; }

private:
  ARRAY<CGlyphData*> entries_{0, 10};
};

// Copies of glyph data, owned; deleted from the last to the first.
class CGlyphDataCopies : public ARRAY<const CGlyphData*> {
public:
  CGlyphDataCopies() : ARRAY<const CGlyphData*>(0, 10) {}
  ~CGlyphDataCopies() override;
  int32_t AddCopy(const CGlyphData& data);
};

// Deletes every glyph from the last to the first; the count becomes 0.
void DeleteAllGlyphs(ARRAY<CGlyph*>& glyphs);

template <class T>
T* PointerAt(const ARRAY<T*>& array, int32_t i) {
  return i >= 0 && i < array.Count() ? array[i] : nullptr;
}

// Keeps an LArray locked, refusing changes, while it lives.
class ArrayLockGuard {
public:
  explicit ArrayLockGuard(LArray* array);
  ~ArrayLockGuard();
  ArrayLockGuard(const ArrayLockGuard&) = delete;
  ArrayLockGuard& operator=(const ArrayLockGuard&) = delete;

private:
  LArray* array_;
};
