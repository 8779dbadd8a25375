// Small rules the font operations share: selection bit sets and the slot-table entries of the
// Unicode slot modes.
#pragma once

#include <cstdint>

// Bit i of 32-bit word i / 32; a null set selects everything.
inline bool BitSelected(const uint32_t* set, int32_t i) {
  return !set || (i >= 0 && ((set[i >> 5] >> (i & 31)) & 1u));
}

// In the Unicode slot modes a slot shows a glyph without a code through the glyph index minus
// 0x10000.
inline bool IsGlyphReference(int32_t entry) { return static_cast<uint32_t>(entry) >= 0xFFFF0000u && entry != -1; }
inline int32_t GlyphReference(int32_t glyph) { return glyph < 0 ? -1 : static_cast<int32_t>(0xFFFF0000u + static_cast<uint32_t>(glyph)); }
inline int32_t ReferencedGlyph(int32_t entry) { return static_cast<int32_t>(static_cast<uint32_t>(entry) - 0xFFFF0000u); }

// A Unicode value that stands for a code: not 0xFFFF, -1 or a glyph reference.
inline bool IsRealCode(int32_t value) { return value != 0xFFFF && value != -1 && !IsGlyphReference(value); }

#include "engine/glyph/glyph.h"

#include <cstdlib>
#include <cstring>
#include <new>

// The target block becomes a copy of the source block (none for none).
inline void CopyOwnedBlock(const uint8_t* from, int32_t size, uint8_t*& to, int32_t& toSize) {
  std::free(to);
  to = nullptr;
  toSize = 0;
  if (!from || size <= 0) return;
  to = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
  if (!to) throw std::bad_alloc();
  std::memcpy(to, from, static_cast<size_t>(size));
  toSize = size;
}

// Removes the value from the glyph's list; false when it does not hold it.
inline bool RemoveCode(GLYPH* glyph, int32_t code) {
  int32_t at = glyph ? glyph->FindUnicode(code) : -1;
  return at >= 0 && glyph->RemoveUnicode(at);
}
