/*
 * Maps each 16-bit code to the index of a glyph holding it, with -1 for an empty slot, and counts
 * the members of a code set. Small edits go straight into the slots; where an edit cannot tell
 * which glyph should now hold a code, it clears the valid flag. Lookup, MarkCodes and MarkGlyphs
 * call Refresh first, so the rebuild from the list waits until an answer is needed.
 */
#include "bitmapfont/model/unicode_index.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "bitmapfont/model/glyph_data.h"
#include "foundation/bit_array.h"

void CUnicodeMap::Clear() { std::memset(words_.get(), 0, sizeof(uint32_t) * kWords); }

int32_t CUnicodeMap::CountSet() const {
  int32_t n = 0;
  for (int32_t i = 0; i < kWords; ++i) n += std::popcount(words_[i]);
  return n;
}

namespace {
// Code 0xFFFF means "no code" and never holds a glyph.
constexpr int32_t kUsedSlots = CGlyphUnicodeIndex::kSlots - 1;
}  // namespace

CGlyphUnicodeIndex::CGlyphUnicodeIndex(const CGlyphsListBase* list)
    : list_(list), slots_(new int32_t[kSlots]) {
  Clear();
  // Clear stops before this last slot, so it is set once here and Slot(0xFFFF) also answers -1.
  slots_[kUsedSlots] = -1;
}

CGlyphUnicodeIndex::CGlyphUnicodeIndex(const CGlyphUnicodeIndex& other)
    : list_(other.list_), slots_(new int32_t[kSlots]), valid_(other.valid_) {
  std::memcpy(slots_.get(), other.slots_.get(), sizeof(int32_t) * kSlots);
}

CGlyphUnicodeIndex& CGlyphUnicodeIndex::operator=(const CGlyphUnicodeIndex& other) {
  if (this != &other) {
    std::memcpy(slots_.get(), other.slots_.get(), sizeof(int32_t) * kSlots);
    valid_ = other.valid_;
  }
  return *this;
}

void CGlyphUnicodeIndex::Clear() {
  std::fill(slots_.get(), slots_.get() + kUsedSlots, -1);
  valid_ = false;
}

void CGlyphUnicodeIndex::Refresh() {
  if (valid_) return;
  if (list_) list_->ForEachGlyph(*this);
  // Set after the walk, because the walk begins with Clear, which resets the flag. While it is
  // false, Set overwrites shared codes quietly, so the highest glyph index wins.
  valid_ = true;
}

int32_t CGlyphUnicodeIndex::Lookup(uint16_t code) {
  Refresh();
  return code == 0xFFFF ? -1 : slots_[code];
}

void CGlyphUnicodeIndex::Set(int32_t glyphIndex, uint16_t code) {
  if (code == 0xFFFF) return;
  int32_t& slot = slots_[code];
  // Two glyphs share the code. If 5 held it and 3 is set, 3 is stored for now, but the next
  // Refresh gives it back to 5 if both still have it.
  if (valid_ && slot != -1 && slot != glyphIndex) valid_ = false;
  slot = glyphIndex;
}

void CGlyphUnicodeIndex::Remove(int32_t glyphIndex, uint16_t code) {
  if (code == 0xFFFF) return;
  if (slots_[code] == glyphIndex) {
    slots_[code] = -1;
    // Another glyph may hold the same code and have been hidden by this one; a rebuild is needed
    // to find it.
    valid_ = false;
  }
}

void CGlyphUnicodeIndex::AddGlyph(int32_t glyphIndex, const CGlyphData* glyph) {
  if (!glyph) return;
  for (int32_t i = 0; i < glyph->CodeCount(); ++i) Set(glyphIndex, glyph->CodeAt(i));
}

void CGlyphUnicodeIndex::RemoveGlyph(int32_t glyphIndex, const CGlyphData* glyph) {
  if (!glyph) return;
  for (int32_t i = 0; i < glyph->CodeCount(); ++i) Remove(glyphIndex, glyph->CodeAt(i));
}

// With fromIndex 3 and delta 1, slot value 2 stays and 3 becomes 4. When inserting, shift before
// adding the new glyph, or its own slots move as well.
void CGlyphUnicodeIndex::Shift(int32_t fromIndex, int32_t delta) {
  for (int32_t c = 0; c < kUsedSlots; ++c)
    if (slots_[c] != -1 && slots_[c] >= fromIndex) slots_[c] += delta;
}

void CGlyphUnicodeIndex::Remap(const ARRAY<int32_t>& newIndexes) {
  for (int32_t c = 0; c < kUsedSlots; ++c) {
    int32_t& slot = slots_[c];
    if (slot == -1) continue;
    if (slot >= 0 && slot < newIndexes.Count()) {
      // With the table {2, 0, 1}, a code held by glyph 0 now names glyph 2.
      slot = newIndexes[slot];
    } else {
      slot = -1;
      valid_ = false;
    }
  }
}

// Bits already set in the map stay set. The result counts codes, so a glyph with two codes can
// count twice.
int32_t CGlyphUnicodeIndex::MarkCodes(CUnicodeMap& codes) {
  Refresh();
  int32_t n = 0;
  for (int32_t c = 0; c < kUsedSlots; ++c)
    if (slots_[c] != -1) {
      codes.Set(static_cast<uint16_t>(c), true);
      ++n;
    }
  return n;
}

void CGlyphUnicodeIndex::MarkGlyphs(CBitArray& glyphs) {
  Refresh();
  for (int32_t c = 0; c < kUsedSlots; ++c) {
    const int32_t g = slots_[c];
    if (g >= 0 && g < glyphs.GetCount()) glyphs.SetBit(g, true);
  }
}
