// Which glyph of a list holds a Unicode value: one slot per 16-bit code. The list keeps the
// slots current as glyphs come and go; a glyph whose name or values change behind the list's
// back only marks the index stale, and the next lookup rebuilds it from the glyphs.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/array.h"

class CBitArray;
class CGlyphData;
class CGlyphUnicodeIndex;

// The set of the Unicode values 0..65535, bit u % 32 of word u / 32.
class CUnicodeMap {
public:
  static constexpr int32_t kWords = 2048;

  CUnicodeMap() : words_(new uint32_t[kWords]()) {}
  virtual ~CUnicodeMap() = default;
  CUnicodeMap(const CUnicodeMap&) = delete;
  CUnicodeMap& operator=(const CUnicodeMap&) = delete;

  void Clear();
  bool Contains(uint16_t u) const { return words_[u >> 5] >> (u & 31) & 1u; }
  void Set(uint16_t u, bool on) {
    if (on) words_[u >> 5] |= 1u << (u & 31);
    else words_[u >> 5] &= ~(1u << (u & 31));
  }
  uint32_t* Words() { return words_.get(); }
  int32_t CountSet() const;

private:
  std::unique_ptr<uint32_t[]> words_;
};

// What the index needs of a glyph list: every glyph handed over with its index.
class CGlyphsListBase {
public:
  virtual ~CGlyphsListBase() = default;
  // Clears the index, then adds every glyph in ascending index order.
  virtual void ForEachGlyph(CGlyphUnicodeIndex& index) const = 0;
};

class CGlyphUnicodeIndex {
public:
  static constexpr int32_t kSlots = 65536;

  explicit CGlyphUnicodeIndex(const CGlyphsListBase* list);
  // The same list, a copy of the slots and the valid flag.
  CGlyphUnicodeIndex(const CGlyphUnicodeIndex& other);
  // Copies the slots and the flag; keeps its list.
  CGlyphUnicodeIndex& operator=(const CGlyphUnicodeIndex& other);
  ~CGlyphUnicodeIndex() = default;

  bool IsValid() const { return valid_; }
  void Clear();
  void Invalidate() { valid_ = false; }
  void Refresh();
  // The glyph index holding the code, -1 when none; rebuilds first when stale.
  int32_t Lookup(uint16_t code);
  // The slot as it stands, without a rebuild.
  int32_t Slot(uint16_t code) const { return slots_[code]; }

  void Set(int32_t glyphIndex, uint16_t code);
  void Remove(int32_t glyphIndex, uint16_t code);
  void AddGlyph(int32_t glyphIndex, const CGlyphData* glyph);
  void RemoveGlyph(int32_t glyphIndex, const CGlyphData* glyph);
  // Slots at or above fromIndex move by delta.
  void Shift(int32_t fromIndex, int32_t delta);
  // Slot e becomes newIndexes[e]; a slot the table does not cover is emptied.
  void Remap(const ARRAY<int32_t>& newIndexes);
  // Marks every code that has a glyph; returns their number.
  int32_t MarkCodes(CUnicodeMap& codes);
  // Sets the bit of every glyph found in a slot, within the array's size.
  void MarkGlyphs(CBitArray& glyphs);

private:
  const CGlyphsListBase* list_;
  std::unique_ptr<int32_t[]> slots_;
  bool valid_ = false;
};
