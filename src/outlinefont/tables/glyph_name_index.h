// A font's glyphs by name: a hash table of glyph indexes that answers with the lowest index
// bearing a name, so that an indexed search and a front-to-back search agree. Renames and
// appends made through the font keep it in step; any other change drops it.
#pragma once

#include "engine/glyph/glyph.h"

#include <cstdint>
#include <set>
#include <vector>

class GLYPHNAMEINDEX {
public:
  // Entries for every named glyph of the array.
  void Build(const GLYPHARRAY& glyphs);
  // The lowest index of a glyph that bears the name, or -1.
  int32_t Find(const GLYPHARRAY& glyphs, const char* name) const;
  // Adds the glyph at index under its current name (nothing for an unnamed glyph).
  void Insert(const GLYPHARRAY& glyphs, int32_t index);
  // Removes the entry of the glyph at index, which bears the name.
  void Erase(int32_t index, const char* name);
  int32_t Count() const { return count_; }

  static uint32_t Hash(const char* name);

private:
  // One slot a name: the lowest index bearing it, and the others in a group of their own, so
  // that a font of many glyphs of one name probes no longer than one of distinct names.
  struct SLOT {
    uint32_t hash;
    int32_t index;  // kEmpty, kErased or the lowest glyph index bearing the name
    int32_t group;  // -1, or where the name's other indexes are in groups_
  };
  static constexpr int32_t kEmpty = -1;
  static constexpr int32_t kErased = -2;

  void Rehash(const GLYPHARRAY& glyphs, size_t capacity);
  void Place(const GLYPHARRAY& glyphs, uint32_t hash, int32_t index, const char* name);

  std::vector<SLOT> slots_;
  std::vector<std::set<int32_t>> groups_;
  uint32_t mask_ = 0;
  int32_t count_ = 0;
  int32_t erased_ = 0;
};

// Glyph indexes in name order: named glyphs by name in byte order, then missing and unnamed
// ones; with notdefFirst ".notdef" leads the named ones. Equal names keep index order.
std::vector<int32_t> GlyphsInNameOrder(const GLYPHARRAY& glyphs, bool notdefFirst);
