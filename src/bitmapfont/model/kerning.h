// Kerning of a bitmap font: per left glyph a list of (right glyph, value) pairs, both levels
// sorted by glyph index. Glyphs are named by their 0-based index in the glyph list, so the
// lists follow every insertion, removal and reordering of glyphs. -1 means no glyph.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/array.h"

class CGlyphsList;
class CPropertiesList;
class LStream;

struct SKerningListRecord {
  int32_t right;
  int32_t value;
};
class CKerningPairs;
// Sort keys for ARRAY's searches.
inline int32_t ArrayItemKey(const SKerningListRecord& r) { return r.right; }
int32_t ArrayItemKey(CKerningPairs* const& list);

class CKerningPairs {
public:
  explicit CKerningPairs(int32_t left) : left_(left) {}
  CKerningPairs(const CKerningPairs&) = delete;
  CKerningPairs& operator=(const CKerningPairs&) = delete;

  int32_t Left() const { return left_; }
  int32_t Count() const { return pairs_.Count(); }
  // 0 when an existing pair was overwritten, 1 when a pair was added.
  int32_t SetValue(int32_t right, int32_t value);
  int32_t GetValue(int32_t right) const;
  bool HasPair(int32_t right) const;
  // Whether the list is empty afterwards.
  bool RemovePair(int32_t right);
  void RemoveGlyph(int32_t g);
  void InsertGlyph(int32_t g);
  // Index i becomes table[i]; a pair the table does not cover is dropped. Keeps the order.
  void RemapGlyphs(const ARRAY<int32_t>& table);
  bool RemoveSmall(int32_t threshold);
  // Whether the list is empty afterwards.
  bool Scale(double factor);
  int32_t GetValueAt(int32_t i) const { return i >= 0 && i < Count() ? pairs_[i].value : 0; }
  int32_t GetRightAt(int32_t i) const { return i >= 0 && i < Count() ? pairs_[i].right : -1; }
  void Shift(int32_t offset);
  void Reserve(int32_t n) { pairs_.Grow(n); }

private:
  friend class CKerningList;
  // True with the pair's position, else false with where it goes.
  bool Find(int32_t right, int32_t& at) const;

  int32_t left_;
  ARRAY<SKerningListRecord> pairs_{0, 10};
};

inline int32_t ArrayItemKey(CKerningPairs* const& list) { return list->Left(); }

class CKerningList {
public:
  CKerningList() = default;
  virtual ~CKerningList();
  CKerningList(const CKerningList&) = delete;
  CKerningList& operator=(const CKerningList&) = delete;

  int32_t SetPair(int32_t left, int32_t right, int32_t value);
  int32_t GetPair(int32_t left, int32_t right) const;
  bool HasPair(int32_t left, int32_t right) const;
  int32_t IndexOfLeft(int32_t left) const;
  // Right -1 removes the left glyph's whole list.
  void RemovePair(int32_t left, int32_t right);
  void RemoveGlyph(int32_t g);
  void InsertGlyph(int32_t g);
  void RemapGlyphs(const ARRAY<int32_t>& table);
  void Scale(double factor);
  bool RemoveSmall(int32_t threshold);
  bool KeepStrongest(int32_t n);
  // Left lists, or with all every pair.
  int32_t CountPairs(bool all) const;
  void Clear();
  void DeleteListAt(int32_t position);  // 1-based
  void CopyFrom(const CKerningList& other);
  void AppendShifted(CKerningList& target, int32_t offset) const;
  int32_t ListCount() const { return lists_.Count(); }
  const CKerningPairs* ListAt(int32_t i) const { return i >= 0 && i < lists_.Count() ? lists_[i] : nullptr; }

  // Lists, then per list the left glyph, the pair count and (right, value) pairs, all int32.
  // Reading checks every count against the bytes left (-19).
  void Write(LStream& stream) const;
  void Read(LStream& stream);

  // KERNING_PAIR "leftKey rightKey value" lines for the pairs whose glyphs exist.
  void WriteProperties(const CGlyphsList& glyphs, CPropertiesList& properties) const;
  // Keeps the value of a KERNING_PAIR line for ResolvePropertyLines; 1 when taken.
  int32_t AddPropertyLine(const char* name, const char* value);
  void ResolvePropertyLines(const CGlyphsList& glyphs);
  int32_t PendingLines() const { return static_cast<int32_t>(pending_.size()); }

private:
  bool FindLeft(int32_t left, int32_t& at) const;
  CKerningPairs* AddList(int32_t left);
  void DeleteAt(int32_t i);

  ARRAY<CKerningPairs*> lists_{0, 10};
  std::vector<std::string> pending_;
};
