/*
 * Stores kerning values on two levels: heap-allocated lists ordered by left glyph index, each
 * holding its pairs ordered by right glyph index. A search on either level gives the place of a
 * match or, on a miss, the place to insert, which is how edits keep the order. Since glyphs are
 * known here only by index, inserting, removing or reordering glyphs has to be mirrored by the
 * matching call here, or pairs point at other glyphs. The binary stream form stores raw indexes,
 * while the property form stores glyph keys, which are collected first and turned into indexes in
 * a later call.
 */
#include "bitmapfont/model/kerning.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "bitmapfont/model/glyph.h"
#include "bitmapfont/model/glyphs_list.h"
#include "bitmapfont/model/properties.h"
#include "bitmapfont/model/stream_checks.h"
#include "engine/core/points.h"
#include "foundation/lstream.h"

namespace {

int32_t RoundScaled(double factor, int32_t value) { return RoundToInt32(factor * value); }

}  // namespace

// ---- CKerningPairs ----

bool CKerningPairs::Find(int32_t right, int32_t& at) const {
  return pairs_.Find(right, at);
}

// Returns 1 when a pair is added and 0 when an existing value is replaced. A value of 0 is stored
// like any other.
int32_t CKerningPairs::SetValue(int32_t right, int32_t value) {
  int32_t at;
  if (Find(right, at)) {
    pairs_[at].value = value;
    return 0;
  }
  const SKerningListRecord r{right, value};
  pairs_.InsertAt(at, 1, &r);
  return 1;
}

// Gives 0 both for a missing pair and for a stored 0; HasPair tells them apart.
int32_t CKerningPairs::GetValue(int32_t right) const {
  int32_t at;
  return Find(right, at) ? pairs_[at].value : 0;
}

bool CKerningPairs::HasPair(int32_t right) const {
  int32_t at;
  return Find(right, at);
}

// Returns whether the list is empty afterwards, even if nothing was removed, so that the caller
// can delete it.
bool CKerningPairs::RemovePair(int32_t right) {
  int32_t at;
  if (right != -1 && Find(right, at)) pairs_.RemoveAt(at);
  return pairs_.Count() == 0;
}

// The pair of g must go before the indexes close up: with g = 3, rights 1, 3, 4 become 1, 3,
// whereas shifting first would leave two entries for 3. The left index is adjusted by
// CKerningList::RemoveGlyph.
void CKerningPairs::RemoveGlyph(int32_t g) {
  int32_t at;
  if (Find(g, at)) pairs_.RemoveAt(at);
  for (SKerningListRecord& r : pairs_)
    if (r.right > g) --r.right;
}

// Makes room for a new glyph at g: with g = 3, rights 1, 3, 5 become 1, 4, 6. Order is kept
// because all indexes from g up move by the same step.
void CKerningPairs::InsertGlyph(int32_t g) {
  if (left_ >= g) ++left_;
  for (SKerningListRecord& r : pairs_)
    if (r.right >= g) ++r.right;
}

void CKerningPairs::RemapGlyphs(const ARRAY<int32_t>& table) {
  if (left_ >= 0 && left_ < table.Count()) left_ = table[left_];
  // Backwards, so that removing a pair whose glyph lies outside the table does not shift those
  // still to be visited.
  for (int32_t i = pairs_.Count() - 1; i >= 0; --i) {
    SKerningListRecord& r = pairs_[i];
    if (r.right >= 0 && r.right < table.Count())
      r.right = table[r.right];
    else
      pairs_.RemoveAt(i);
  }
  // New indexes can come in any order, so the ascending order that searches and insertions use is
  // restored here.
  std::stable_sort(pairs_.begin(), pairs_.end(),
                   [](const SKerningListRecord& a, const SKerningListRecord& b) { return a.right < b.right; });
  // A table that maps two glyphs to one keeps the first pair.
  for (int32_t i = pairs_.Count() - 1; i > 0; --i)
    if (pairs_[i].right == pairs_[i - 1].right) pairs_.RemoveAt(i);
}

bool CKerningPairs::RemoveSmall(int32_t threshold) {
  bool removed = false;
  // Widened to 64 bits because the absolute value of INT32_MIN does not fit in 32.
  for (int32_t i = pairs_.Count() - 1; i >= 0; --i)
    if (std::abs(int64_t{pairs_[i].value}) < threshold) {
      pairs_.RemoveAt(i);
      removed = true;
    }
  return removed;
}

// Drops pairs that round to 0: a factor of 0.25 turns -8 into -2 but removes a value of 1. Returns
// true when no pair is left, and CKerningList::Scale then deletes the list.
bool CKerningPairs::Scale(double factor) {
  for (int32_t i = pairs_.Count() - 1; i >= 0; --i) {
    pairs_[i].value = RoundScaled(factor, pairs_[i].value);
    if (pairs_[i].value == 0) pairs_.RemoveAt(i);
  }
  return pairs_.Count() == 0;
}

void CKerningPairs::Shift(int32_t offset) {
  left_ += offset;
  for (SKerningListRecord& r : pairs_) r.right += offset;
}

// ---- CKerningList ----

CKerningList::~CKerningList() { Clear(); }

bool CKerningList::FindLeft(int32_t left, int32_t& at) const {
  return lists_.Find(left, at);
}

// Returns the list for this left glyph, creating an empty one if needed. The new list belongs to
// lists_ only once InsertAt succeeds, so a throw there has to free it.
CKerningPairs* CKerningList::AddList(int32_t left) {
  int32_t at;
  if (FindLeft(left, at)) return lists_[at];
  auto* list = new CKerningPairs(left);
  try {
    lists_.InsertAt(at, 1, &list);
  } catch (...) {
    delete list;
    throw;
  }
  return list;
}

void CKerningList::DeleteAt(int32_t i) {
  delete lists_[i];
  lists_.RemoveAt(i);
}

// Returns 1 for a new pair, and 0 for a replaced value or for left -1, which is refused.
int32_t CKerningList::SetPair(int32_t left, int32_t right, int32_t value) {
  if (left == -1) return 0;
  int32_t at;
  if (FindLeft(left, at)) return lists_[at]->SetValue(right, value);
  AddList(left)->SetValue(right, value);
  return 1;
}

int32_t CKerningList::GetPair(int32_t left, int32_t right) const {
  int32_t at;
  if (left == -1 || !FindLeft(left, at)) return 0;
  return lists_[at]->GetValue(right);
}

bool CKerningList::HasPair(int32_t left, int32_t right) const {
  int32_t at;
  return left != -1 && FindLeft(left, at) && lists_[at]->HasPair(right);
}

int32_t CKerningList::IndexOfLeft(int32_t left) const {
  int32_t at;
  return left != -1 && FindLeft(left, at) ? at : -1;
}

void CKerningList::RemovePair(int32_t left, int32_t right) {
  int32_t at;
  if (left == -1 || !FindLeft(left, at)) return;
  // A right of -1 removes every pair of the left glyph; otherwise the list goes once its last pair
  // has gone.
  if (right == -1 || lists_[at]->RemovePair(right)) DeleteAt(at);
}

// Deletes the list of g itself first, then removes g as a right glyph from the others and closes
// the gap in both left and right indexes.
void CKerningList::RemoveGlyph(int32_t g) {
  int32_t at;
  if (FindLeft(g, at)) DeleteAt(at);
  for (int32_t i = lists_.Count() - 1; i >= 0; --i) {
    CKerningPairs* list = lists_[i];
    list->RemoveGlyph(g);
    if (list->left_ > g) --list->left_;
  }
}

void CKerningList::InsertGlyph(int32_t g) {
  for (CKerningPairs* list : lists_) list->InsertGlyph(g);
}

void CKerningList::RemapGlyphs(const ARRAY<int32_t>& table) {
  for (int32_t i = lists_.Count() - 1; i >= 0; --i) {
    CKerningPairs* list = lists_[i];
    if (list->Left() < 0 || list->Left() >= table.Count()) {
      DeleteAt(i);
      continue;
    }
    list->RemapGlyphs(table);
  }
  // Each list has changed its own left index by now, so the lists need sorting again. If two end
  // up with the same left, the one that came first before the remapping stays and the other is
  // deleted whole, without merging pairs.
  std::stable_sort(lists_.begin(), lists_.end(),
                   [](const CKerningPairs* a, const CKerningPairs* b) { return a->Left() < b->Left(); });
  for (int32_t i = lists_.Count() - 1; i > 0; --i)
    if (lists_[i]->Left() == lists_[i - 1]->Left()) DeleteAt(i);
}

void CKerningList::Scale(double factor) {
  for (int32_t i = lists_.Count() - 1; i >= 0; --i)
    if (lists_[i]->Scale(factor)) DeleteAt(i);
}

// Lists that lose all their pairs stay in place, unlike in Scale.
bool CKerningList::RemoveSmall(int32_t threshold) {
  bool removed = false;
  for (CKerningPairs* list : lists_) removed |= list->RemoveSmall(threshold);
  return removed;
}

// Keeps the n pairs of largest absolute value: from -50, 30 and 10 with n = 2, -50 and 30 remain.
// Ties go to the lower left, then the lower right index, as the sort is stable. Returns false and
// changes nothing if at most n nonzero pairs exist; once a cut is made, zero pairs go too.
bool CKerningList::KeepStrongest(int32_t n) {
  struct Triple {
    int32_t value, left, right;
  };
  std::vector<Triple> all;
  for (const CKerningPairs* list : lists_)
    for (const SKerningListRecord& r : list->pairs_)
      if (r.value != 0) all.push_back({r.value, list->Left(), r.right});
  if (all.empty() || static_cast<int64_t>(all.size()) <= n) return false;
  std::stable_sort(all.begin(), all.end(), [](const Triple& a, const Triple& b) {
    return std::abs(int64_t{a.value}) > std::abs(int64_t{b.value});
  });
  // The triples are copies, so the lists can be deleted before being rebuilt from them.
  Clear();
  for (int32_t i = 0; i < std::max(n, 0); ++i) SetPair(all[i].left, all[i].right, all[i].value);
  return true;
}

// With all false this counts left glyphs that have a list, not pairs.
int32_t CKerningList::CountPairs(bool all) const {
  if (!all) return lists_.Count();
  int32_t n = 0;
  for (const CKerningPairs* list : lists_) n += list->Count();
  return n;
}

void CKerningList::Clear() {
  for (int32_t i = lists_.Count() - 1; i >= 0; --i) delete lists_[i];
  lists_.RemoveAll();
}

// The position is 1-based; values out of range are ignored.
void CKerningList::DeleteListAt(int32_t position) {
  if (position >= 1 && position <= lists_.Count()) DeleteAt(position - 1);
}

void CKerningList::CopyFrom(const CKerningList& other) {
  // Clearing first would destroy the source when copying onto itself.
  if (&other == this) return;
  Clear();
  lists_.Grow(other.lists_.Count());
  for (const CKerningPairs* list : other.lists_) {
    CKerningPairs* copy = AddList(list->Left());
    copy->pairs_.Grow(list->Count());
    // The source pairs are already in order and the copy starts empty, so appending needs no
    // search.
    for (const SKerningListRecord& r : list->pairs_) copy->pairs_.Append(r);
  }
}

// With an offset of 100, pair (2, 5) becomes (102, 105) in the target. A pair already there takes
// the new value.
void CKerningList::AppendShifted(CKerningList& target, int32_t offset) const {
  for (const CKerningPairs* list : lists_) {
    CKerningPairs* copy = target.AddList(list->Left() + offset);
    for (const SKerningListRecord& r : list->pairs_) copy->SetValue(r.right + offset, r.value);
  }
}

void CKerningList::Write(LStream& stream) const {
  stream.WriteInt32(lists_.Count());
  for (const CKerningPairs* list : lists_) {
    stream.WriteInt32(list->Left()).WriteInt32(list->Count());
    for (const SKerningListRecord& r : list->pairs_) stream.WriteInt32(r.right).WriteInt32(r.value);
  }
}

void CKerningList::Read(LStream& stream) {
  Clear();
  int32_t n;
  stream.ReadInt32(n);
  // A stored list takes at least 8 bytes, its left index and its count, and a pair takes exactly
  // 8. The counts are checked before memory is reserved for them.
  RequireItems(stream, n, 8);
  lists_.Grow(n);
  for (int32_t i = 0; i < n; ++i) {
    int32_t left, count;
    stream.ReadInt32(left).ReadInt32(count);
    RequireItems(stream, count, 8);
    // Glyph -1 never kerns: such a stored list is skipped.
    CKerningPairs* list = left >= 0 ? AddList(left) : nullptr;
    // Count() is not 0 when the same left glyph was stored twice; the lists then merge and later
    // values win.
    if (list) list->Reserve(list->Count() + count);
    for (int32_t k = 0; k < count; ++k) {
      int32_t right, value;
      // Pairs are read even when they are not kept, so that the stream stands at the next list.
      stream.ReadInt32(right).ReadInt32(value);
      if (list && right >= 0) list->SetValue(right, value);
    }
    if (list && list->Count() == 0) RemovePair(left, -1);
  }
}

void CKerningList::WriteProperties(const CGlyphsList& glyphs, CPropertiesList& properties) const {
  for (const CKerningPairs* list : lists_) {
    const CGlyph* left = glyphs.GetGlyph(list->Left());
    if (!left || list->Count() == 0) continue;
    const std::string leftKey = left->GetKey();
    for (const SKerningListRecord& r : list->pairs_) {
      const CGlyph* right = glyphs.GetGlyph(r.right);
      if (!right) continue;
      const std::string value = leftKey + " " + right->GetKey() + " " + std::to_string(r.value);
      WriteQuotedProperty(properties, "KERNING_PAIR", value.c_str());
    }
  }
}

// Returns 1 for any line with the kerning name, even a malformed one, as the text is parsed only
// in ResolvePropertyLines. No glyphs are needed until then.
int32_t CKerningList::AddPropertyLine(const char* name, const char* value) {
  if (!name || std::strcmp(name, "KERNING_PAIR") != 0) return 0;
  std::string text;
  UnquoteProperty(text, value);
  pending_.push_back(std::move(text));
  return 1;
}

void CKerningList::ResolvePropertyLines(const CGlyphsList& glyphs) {
  // Every key the writer makes reads back: a stored name escapes to at most three characters
  // a byte. Longer keys name no glyph; such lines are dropped.
  constexpr size_t kMaxKey = 1 + 3 * NameString::kMaxLength;
  for (const std::string& line : pending_) {
    const char* p = line.c_str();
    std::string keys[2];
    bool ok = true;
    // Splits "U41 U56 -40" into the keys U41 and U56, leaving p before the number. A missing or
    // overlong key marks the line as bad.
    for (std::string& key : keys) {
      while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
      const size_t n = std::strcspn(p, " \t\n\r\v\f");
      if (n == 0 || n > kMaxKey) ok = false;
      key.assign(p, n);
      p += n;
    }
    if (!ok) continue;
    char* end = nullptr;
    const long value = std::strtol(p, &end, 10);
    // No digits were found, so the line has no value and is dropped.
    if (end == p) continue;
    const int32_t left = glyphs.FindGlyphByReference(keys[0].c_str()).index;
    const int32_t right = glyphs.FindGlyphByReference(keys[1].c_str()).index;
    // Both glyphs must exist. Values beyond 32 bits are clamped, and a later line for the same
    // pair replaces an earlier one.
    if (left >= 0 && right >= 0)
      SetPair(left, right, static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX)));
  }
  pending_.clear();
}
