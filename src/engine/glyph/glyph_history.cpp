// Glyph snapshots and the undo and redo list built on them.

#include "engine/glyph/glyph_history.h"

#include "engine/core/coded_buffer.h"
#include "engine/core/coded_counts.h"
#include "engine/glyph/glyph.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The most values a font keeps in one blue list; larger counts are malformed data.
constexpr int32_t kMaxBlues = 64;

// A null pointer or a non-positive length is stored as a count of 0, which GetBlock turns back
// into a null pointer.
void PutBlock(CODEDBUFFER& b, const void* data, int32_t length) {
  const int32_t n = data && length > 0 ? length : 0;
  b.PutNumber(n);
  b.PutRaw(data, n);
}

// A heap copy of a stored block (with a terminating zero for texts); null for none. False
// when the data runs short.
bool GetBlock(CODEDBUFFER& b, uint8_t** out, int32_t* length) {
  *out = nullptr;
  // Both outputs are cleared before the first read, so a failed or empty read leaves null and 0
  // rather than stale values.
  if (length) *length = 0;
  const int32_t n = ReadCount(b, 1);
  if (n < 0) return false;
  if (n == 0) return true;
  // One byte more than the stored length leaves room for the terminator; the reported length does
  // not count it. The block comes from malloc and the caller must release it with free.
  auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n) + 1));
  if (!block) throw EngineException(ErrCode::kMemFullError, "snapshot");
  b.GetRaw(block, n);
  block[n] = 0;
  *out = block;
  if (length) *length = n;
  return true;
}

// Writes the parts in the order in which LoadGlyph reads them. Optional parts are preceded by a
// presence flag and nothing else marks where a part begins, so a change to the order or to a field
// has to be made in both functions.
void SaveGlyph(const GLYPH& g, CODEDBUFFER& b) {
  b.PutByte(1);
  g.Save(b);
  g.SaveNodeMarks(b);
  b.PutNumber(g.modified);
  // Links are written apart from the glyph record, whose hint section covers only the stems and
  // the replacement list.
  if (g.hints && g.HasData(0x300)) {
    b.PutByte(1);
    g.hints->SaveLinks(b);
  } else {
    b.PutByte(0);
  }
  if (g.layer) {
    b.PutByte(1);
    g.layerWeights.Save(b);
    g.layer->SaveNodes(b);
    // No count precedes these pairs: the reader takes as many as the glyph has masters.
    for (int32_t m = 0; m < g.Masters(); ++m) {
      b.PutNumber(g.layerMetrics[m].x);
      b.PutNumber(g.layerMetrics[m].y);
    }
    g.layer->SaveNodeMarks(b);
  } else {
    b.PutByte(0);
  }
  if (g.HasData(0x40)) {
    b.PutByte(1);
    g.SaveImage(b);
  } else {
    b.PutByte(0);
  }
  b.PutNumber(static_cast<int32_t>(g.flags));
  b.PutByte(g.UnicodeCount());
  for (int32_t i = 0; i < g.UnicodeCount(); ++i) b.PutNumber(g.GetUnicode(i));
  g.imagePieces.Save(b);
  b.PutString(g.text1);
  b.PutString(g.text2);
  PutBlock(b, g.block1, g.block1Length);
  b.PutNumber(g.intList.Count());
  for (int32_t i = 0; i < g.intList.Count(); ++i) b.PutNumber(g.intList.Data()[i]);
  if (g.namedPoints) {
    b.PutByte(1);
    g.namedPoints->SaveEntries(b);
    g.namedPoints->SavePositions(b, g.Masters());
    g.namedPoints->SaveFlags(b);
  } else {
    b.PutByte(0);
  }
  b.PutNumber(g.tag);
  PutBlock(b, g.tripleList, g.tripleListLength);
  b.PutNumber(g.referencePoint.x);
  b.PutNumber(g.referencePoint.y);
  b.PutNumber(g.layerSwapped);
  for (int32_t m = 0; m < g.Masters(); ++m) b.PutNumber(g.vertical[m]);
  b.PutNumber(g.sourceIndex1);
  b.PutNumber(g.sourceIndex2);
  if (g.guides) {
    b.PutByte(1);
    g.guides->SaveNames(b);
  } else {
    b.PutByte(0);
  }
}

// Reads the glyph part after its first byte; false when the data is malformed or short.
bool LoadGlyph(GLYPH& g, CODEDBUFFER& b) {
  // The glyph record must load first, because the per-master loops below take their length from
  // Masters() and the glyph starts out with a single master.
  if (!g.Load(b) || !g.LoadNodeMarks(b)) return false;
  g.modified = b.GetNumber();
  if (b.GetNumber() && !g.EnsureHints()->LoadLinks(b)) return false;
  if (b.GetNumber()) {
    if (!g.layerWeights.Load(b)) return false;
    g.layer = std::make_unique<CONTOUR>(1);
    if (!g.layer->LoadNodes(b)) return false;
    for (int32_t m = 0; m < g.Masters(); ++m) {
      g.layerMetrics[m].x = Wrap16(b.GetNumber());
      g.layerMetrics[m].y = Wrap16(b.GetNumber());
    }
    if (!g.layer->LoadNodeMarks(b)) return false;
  }
  if (b.GetNumber() && !g.LoadImage(b)) return false;
  // Assigned after the parts above have loaded, so the saved value replaces whatever the flags
  // held during loading.
  g.flags = static_cast<uint32_t>(b.GetNumber());
  const int32_t unicodes = b.GetByte();
  for (int32_t i = 0; i < unicodes; ++i) g.AddUnicode(static_cast<uint32_t>(b.GetNumber()));
  if (!g.imagePieces.Load(b)) return false;
  uint8_t* text = nullptr;
  // The texts were written with PutString but are read as counted blocks, so both must keep the
  // same layout. The old text is freed only once its replacement has been read.
  for (char** field : {&g.text1, &g.text2}) {
    if (!GetBlock(b, &text, nullptr)) return false;
    std::free(*field);
    *field = reinterpret_cast<char*>(text);
  }
  // Freeing before the read leaves no dangling pointer, since GetBlock sets the field to null
  // before it can fail. The same holds for tripleList below.
  std::free(g.block1);
  if (!GetBlock(b, &g.block1, &g.block1Length)) return false;
  const int32_t items = ReadCount(b, 1);
  if (items < 0) return false;
  g.intList.Clear();
  for (int32_t i = 0; i < items; ++i) {
    const int32_t v = b.GetNumber();
    g.intList.Append(&v, 1);
  }
  if (b.GetNumber()) {
    NAMEDPOINTSET* points = g.EnsureNamedPoints();
    if (!points->LoadEntries(b) || !points->LoadPositions(b) || !points->LoadFlags(b)) return false;
  }
  g.tag = static_cast<uint16_t>(b.GetNumber());
  std::free(g.tripleList);
  if (!GetBlock(b, &g.tripleList, &g.tripleListLength)) return false;
  g.referencePoint.x = Wrap16(b.GetNumber());
  g.referencePoint.y = Wrap16(b.GetNumber());
  g.layerSwapped = b.GetNumber() ? 1 : 0;
  for (int32_t m = 0; m < g.Masters(); ++m) g.vertical[m] = Wrap16(b.GetNumber());
  g.sourceIndex1 = b.GetNumber();
  g.sourceIndex2 = b.GetNumber();
  if (b.GetNumber() && !g.EnsureGuides()->LoadNames(b)) return false;
  // Single numbers are not checked as they are read; this one test at the end rejects a glyph
  // whose data ran out on the way.
  return !b.ReadPastEnd();
}

}  // namespace

// The block holds the glyph part followed by the font state, so restoring a glyph snapshot also
// brings back the font's guides, blue values and master values. The caller owns the malloc block;
// a null glyph gives null and length 0.
uint8_t* SnapshotGlyph(HISTORYFONT* font, const GLYPH* glyph, int32_t* length) {
  *length = 0;
  if (!glyph) return nullptr;
  CODEDBUFFER b;
  b.SetGrowable(1);
  // A starting size, as the buffer can grow: 2 masters with 10000 nodes reserve 4 * 2 * 10000 =
  // 80000 bytes, while small glyphs get 65535. The product is taken in 64 bits so that it cannot
  // overflow an int32_t.
  b.ReserveTotal(static_cast<uint32_t>(std::max<int64_t>(65535, int64_t{4} * glyph->Masters() * glyph->NodeCount())));
  SaveGlyph(*glyph, b);
  GLYPHHISTORY::SaveFontState(font, b);
  auto* data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(b.Size())));
  if (!data) throw EngineException(ErrCode::kMemFullError, "snapshot");
  std::memcpy(data, b.Start(), static_cast<size_t>(b.Size()));
  *length = b.Size();
  return data;
}

// The caller owns the returned glyph. Null means missing or malformed data, or a snapshot whose
// first byte says it has no glyph; in that last case the font state is still applied.
GLYPH* GlyphFromSnapshot(HISTORYFONT* font, const uint8_t* data, int32_t length, uint16_t* flags) {
  if (flags) *flags = 0;
  if (!data || length <= 0) return nullptr;
  CODEDBUFFER b;
  b.Attach(const_cast<uint8_t*>(data), length);
  std::unique_ptr<GLYPH> glyph;
  bool ok = true;
  // An engine exception while the glyph is read counts as malformed data, and the unique_ptr frees
  // the half-built glyph.
  try {
    if (b.GetByte()) {
      glyph = std::make_unique<GLYPH>(1);
      ok = LoadGlyph(*glyph, b);
    }
  } catch (const EngineException&) {
    ok = false;
  }
  // The font state follows the glyph part, so it can be found only after a complete glyph load. A
  // failed load therefore leaves the font unchanged.
  if (ok) {
    uint16_t changed = 0;
    GLYPHHISTORY::RestoreFontState(font, b, &changed);
    if (flags) *flags = changed;
  }
  b.Reset();
  return ok ? glyph.release() : nullptr;
}

// The key -2 belongs to no glyph; Undo and Redo take the same value as a request for the latest
// edit of whichever glyph.
void HISTORYENTRY::SetEmptyBuffer() {
  data = static_cast<uint8_t*>(std::calloc(20, 1));
  if (!data) throw EngineException(ErrCode::kMemFullError, "history");
  length = 20;
  key = -2;
  kind = -1;
  counter = -1;
}

void HISTORYENTRY::FreeData() {
  std::free(data);
  data = nullptr;
  length = 0;
}

// Overwrites the data pointer without freeing it, so the entry must not own a block yet. The
// counter starts at -1, meaning that no undo is under way for the key.
void HISTORYENTRY::Set(HISTORYFONT* font, const GLYPH* glyph, int32_t k, int16_t c) {
  data = SnapshotGlyph(font, glyph, &length);
  key = k;
  kind = c;
  counter = -1;
}

GLYPH* HISTORYENTRY::Restore(HISTORYFONT* font, uint16_t* flags) const {
  return GlyphFromSnapshot(font, data, length, flags);
}

void GLYPHHISTORY::FreeAll() {
  for (int32_t i = 0; i < count_; ++i) {
    entries_[i].FreeData();
    entries_[i].Clear();
  }
  count_ = 0;
}

// The index must lie within the count. Entries after it move down by one, so indices found earlier
// no longer hold.
void GLYPHHISTORY::RemoveAt(int32_t i) {
  entries_[i].FreeData();
  // The later entries move up; each block keeps one owner.
  for (int32_t k = i; k + 1 < count_; ++k) entries_[k] = entries_[k + 1];
  entries_[--count_].Clear();
}

// Takes over the entry's block. When the list is full the oldest entry goes, whatever its key, and
// the remaining indices shift by one.
void GLYPHHISTORY::Append(const HISTORYENTRY& entry) {
  if (count_ == kCapacity) RemoveAt(0);
  entries_[count_++] = entry;
}

// The returned pointer still belongs to the history: it stays valid until the entry is removed,
// and the caller must not free it.
uint8_t* GLYPHHISTORY::AddEmpty() {
  HISTORYENTRY e;
  e.SetEmptyBuffer();
  Append(e);
  return e.data;
}

void GLYPHHISTORY::Push(HISTORYFONT* font, const GLYPH* glyph, int32_t key, int16_t kind) {
  if (!glyph) return;
  HISTORYENTRY e;
  e.Set(font, glyph, key, kind);
  Append(e);
}

int32_t GLYPHHISTORY::FindLast(int32_t key) const {
  for (int32_t i = count_ - 1; i >= 0; --i)
    if (Matches(entries_[i], key)) return i;
  return -1;
}

// Counts back from the newest matching entry, which is n = 0. Entries of other keys, and of other
// kinds when onlyEdits is set, do not use up a step.
int32_t GLYPHHISTORY::FindNth(int32_t key, int32_t n, bool onlyEdits) const {
  for (int32_t i = count_ - 1; i >= 0; --i) {
    const HISTORYENTRY& e = entries_[i];
    if (!Matches(e, key) || (onlyEdits && e.kind != kSnapshotEdit)) continue;
    if (n-- == 0) return i;
  }
  return -1;
}

// Compacts the list in one pass and keeps its order. The predicate sees the index an entry had
// before the call, because the write position never passes the read position; callers can thus
// compare against indices found beforehand.
template <typename Drop>
void GLYPHHISTORY::RemoveWhere(Drop drop) {
  int32_t kept = 0;
  for (int32_t i = 0; i < count_; ++i) {
    if (drop(i, entries_[i])) {
      entries_[i].FreeData();
      continue;
    }
    entries_[kept++] = entries_[i];
  }
  // The tail slots may still point to blocks that now belong to entries further down, so they are
  // cleared without FreeData; freeing here would release a block in use.
  for (int32_t i = kept; i < count_; ++i) entries_[i].Clear();
  count_ = kept;
}

void GLYPHHISTORY::DropFrom(int32_t key, int32_t start) {
  RemoveWhere([&](int32_t i, const HISTORYENTRY& e) { return i >= start && Matches(e, key); });
}

// A negative last removes the key's edits throughout the list; otherwise only those up to and
// including that index go. Returns whether anything was removed.
bool GLYPHHISTORY::DropEdits(int32_t key, int32_t last) {
  const int32_t before = count_;
  RemoveWhere([&](int32_t i, const HISTORYENTRY& e) {
    return (last < 0 || i <= last) && Matches(e, key) && e.kind == kSnapshotEdit;
  });
  return count_ != before;
}

// Called with the glyph as it is before a change. With no undo under way the state is pushed.
// After an undo it is already in the list: with A, B, C stored and counter 1 the glyph shows B, so
// C is dropped, B becomes the newest entry and its counter returns to -1.
void GLYPHHISTORY::Record(HISTORYFONT* font, GLYPH* glyph, int32_t key, int16_t kind) {
  if (key < 0) return;
  const int32_t last = FindLast(key);
  if (last < 0 || entries_[last].counter < 0) {
    Push(font, glyph, key, kind);
  } else {
    // Undos stepped back: the steps undone go, and the state being edited is the one the
    // undo reached, already kept.
    const int32_t reached = FindNth(key, entries_[last].counter, kind == kSnapshotEdit);
    DropFrom(key, reached < 0 ? 0 : reached + 1);
    const int32_t remaining = FindLast(key);
    if (remaining >= 0) entries_[remaining].counter = -1;
    if (kind != kSnapshotEdit) DropEdits(key, -1);
  }
  // Set after the snapshot is taken, so the snapshot keeps the earlier value and an undo brings it
  // back.
  if (glyph && kind != kSnapshotQuiet) glyph->modified = 1;
}

// Looks for the latest edit over all keys, judging each key once by its newest edit entry. A key
// whose edits are all undone is passed over in favour of the next older one. Undo uses only the
// key of the result.
int32_t GLYPHHISTORY::FindUndoTarget() const {
  std::vector<int32_t> seen;
  for (int32_t i = count_ - 1; i >= 0; --i) {
    const HISTORYENTRY& e = entries_[i];
    if (e.kind != kSnapshotEdit || std::find(seen.begin(), seen.end(), e.key) != seen.end()) continue;
    seen.push_back(e.key);
    // A newer entry of another kind for the key: its edits are not the latest change.
    for (int32_t k = i + 1; k < count_; ++k)
      if (Matches(entries_[k], e.key) && entries_[k].kind != e.kind) return -1;
    if (e.counter < 0) return i;
    const int32_t target = FindNth(e.key, e.counter + 1, true);
    if (target >= 0) return target;
  }
  return -1;
}

// A counter above 0 on a key's newest edit entry means that steps back remain to be redone.
int32_t GLYPHHISTORY::FindRedoTarget() const {
  std::vector<int32_t> seen;
  for (int32_t i = count_ - 1; i >= 0; --i) {
    const HISTORYENTRY& e = entries_[i];
    if (e.kind != kSnapshotEdit || std::find(seen.begin(), seen.end(), e.key) != seen.end()) continue;
    seen.push_back(e.key);
    if (e.counter > 0) return i;
  }
  return -1;
}

// Entries hold states before a change, so the first undo also stores the current one for redo.
// With A and B stored and C on screen, C is pushed, B is restored and C's entry gets counter 1;
// the next undo restores A and sets 2. A key of -2 picks the latest edit and receives the key
// found. The caller owns the result.
GLYPH* GLYPHHISTORY::Undo(HISTORYFONT* font, const GLYPH* glyph, int32_t* key, uint16_t* flags) {
  if (flags) *flags = 0;
  if (count_ == 0 || !key) return nullptr;
  const bool onlyEdits = *key == -2;
  if (onlyEdits) {
    const int32_t target = FindUndoTarget();
    if (target < 0) return nullptr;
    *key = entries_[target].key;
  }
  int32_t last = FindLast(*key);
  int32_t c;
  if (last < 0 || entries_[last].counter < 0) {
    // The pushed state takes the kind of the key's newest entry, so that an edits-only search
    // counts it as step 0.
    Push(font, glyph, *key, last < 0 ? -1 : entries_[last].kind);
    c = 0;
  } else {
    c = entries_[last].counter;
  }
  const int32_t target = FindNth(*key, c + 1, onlyEdits);
  if (target < 0) return nullptr;
  GLYPH* restored = entries_[target].Restore(font, flags);
  if (!restored) return nullptr;
  restored->snapshotKind = entries_[target].kind;
  // Looked up again because the push may have added an entry or dropped the oldest. The counter
  // always sits on the key's newest entry, and moves only after the restore has succeeded.
  last = FindLast(*key);
  if (last >= 0) entries_[last].counter = static_cast<int16_t>(c + 1);
  return restored;
}

// Walks the counter back towards 0, where the newest stored state is shown and nothing is left to
// redo. With A, B, C and counter 2 it restores B and sets 1, then restores C and sets 0. Nothing
// is pushed, so the index in last stays valid.
GLYPH* GLYPHHISTORY::Redo(HISTORYFONT* font, int32_t* key, uint16_t* flags) {
  if (flags) *flags = 0;
  if (count_ == 0 || !key) return nullptr;
  const bool onlyEdits = *key == -2;
  int32_t last;
  if (onlyEdits) {
    last = FindRedoTarget();
    if (last < 0) return nullptr;
    *key = entries_[last].key;
  } else {
    last = FindLast(*key);
  }
  if (last < 0 || entries_[last].counter <= 0) return nullptr;
  const int32_t b = entries_[last].counter;
  const int32_t target = FindNth(*key, b - 1, onlyEdits);
  if (target < 0) return nullptr;
  GLYPH* restored = entries_[target].Restore(font, flags);
  if (!restored) return nullptr;
  restored->snapshotKind = entries_[target].kind;
  entries_[last].counter = static_cast<int16_t>(b - 1);
  return restored;
}

// With counter -1 the search asks for step 0, the newest entry, since Undo would first push the
// current state above it. With three entries, counter 1 asks for step 2 and succeeds, while
// counter 2 asks for step 3 and fails.
bool GLYPHHISTORY::CanUndo(int32_t key) const {
  if (count_ == 0) return false;
  const int32_t entry = key == -2 ? FindUndoTarget() : FindLast(key);
  if (entry < 0) return false;
  const HISTORYENTRY& e = entries_[entry];
  return FindNth(key == -2 ? e.key : key, e.counter + 1, key == -2) >= 0;
}

bool GLYPHHISTORY::CanRedo(int32_t key) const {
  if (count_ == 0) return false;
  const int32_t entry = key == -2 ? FindRedoTarget() : FindLast(key);
  return entry >= 0 && entries_[entry].counter > 0;
}

// Keys outside the table, negative ones included, stay as they are; a null table changes nothing.
void GLYPHHISTORY::RemapKeys(const int32_t* table, int32_t size) {
  for (int32_t i = 0; table && i < count_; ++i)
    if (entries_[i].key >= 0 && entries_[i].key < size) entries_[i].key = table[entries_[i].key];
}

// A negative table value marks a key for removal. Entries that already had a negative key, such as
// those from AddEmpty, go too.
void GLYPHHISTORY::RemapAndDrop(const int32_t* table, int32_t size) {
  RemapKeys(table, size);
  RemoveWhere([](int32_t, const HISTORYENTRY& e) { return e.key < 0; });
}

void GLYPHHISTORY::SwapKeys(int32_t a, int32_t b) {
  for (int32_t i = 0; i < count_; ++i) {
    if (entries_[i].key == a)
      entries_[i].key = b;
    else if (entries_[i].key == b)
      entries_[i].key = a;
  }
}

// Later keys close the gap: deleting 3 to 5 turns key 6 into 3 and key 8 into 5. An empty range
// does nothing.
void GLYPHHISTORY::DeleteRange(int32_t a, int32_t b) {
  if (b < a) return;
  RemoveWhere([&](int32_t, const HISTORYENTRY& e) { return e.key >= a && e.key <= b; });
  for (int32_t i = 0; i < count_; ++i)
    if (entries_[i].key > b) entries_[i].key -= b - a + 1;
}

// The layout mirrors RestoreFontState: master count, guides, two blue lists with a count each,
// four values per master and the editor value.
void GLYPHHISTORY::SaveFontState(HISTORYFONT* font, CODEDBUFFER& b) {
  if (!font) {
    b.PutByte(0);
    return;
  }
  b.PutByte(1);
  const int32_t masters = font->Masters();
  b.PutNumber(masters);
  if (GLYPHGUIDES* guides = font->Guides()) {
    b.PutByte(1);
    guides->SavePositions(b);
    guides->SaveNames(b);
  } else {
    b.PutByte(0);
  }
  for (int32_t kind : {0, 1}) {
    const int32_t n = font->BlueCount(kind);
    b.PutNumber(n);
    for (int32_t m = 0; m < masters; ++m)
      for (int32_t i = 0; i < n; ++i) b.PutNumber(font->Blue(kind, m, i));
  }
  for (int32_t m = 0; m < masters; ++m)
    for (int32_t k = 0; k < 4; ++k) b.PutNumber(font->MasterValue(m, k));
  b.PutNumber(font->EditorValue());
}

// Applies the stored state piece by piece and reports in flags what differed from the font.
// Without a stored state or a font it does nothing.
void GLYPHHISTORY::RestoreFontState(HISTORYFONT* font, CODEDBUFFER& b, uint16_t* flags) {
  uint16_t changed = 0;
  if (flags) *flags = 0;
  if (!b.GetNumber() || !font) return;
  const int32_t masters = b.GetNumber();
  // Values are stored per master, so a state from a different master count is not applied.
  if (masters != font->Masters() || b.ReadPastEnd()) return;
  if (!b.GetNumber()) {
    GLYPHGUIDES* guides = font->Guides();
    // Deleting guides that held no positions or names is not reported as a change.
    if (guides && (guides->hGuides.Count() || guides->vGuides.Count() || guides->hGuideNames.Count() ||
                   guides->vGuideNames.Count()))
      changed |= kHistoryGuidesChanged;
    font->DeleteGuides();
  } else {
    // Read into a temporary first, so that data which fails to load leaves the font's guides as
    // they were.
    GLYPHGUIDES read(masters);
    if (!read.LoadPositions(b) || !read.LoadNames(b)) return;
    GLYPHGUIDES* guides = font->Guides();
    if (!guides) {
      guides = font->CreateGuides();
      changed |= kHistoryGuidesChanged;
    } else if (!guides->Equals(read)) {
      changed |= kHistoryGuidesChanged;
    }
    if (guides) guides->Assign(&read);
  }
  bool intact = true;
  for (int32_t kind : {0, 1}) {
    const int32_t n = b.GetNumber();
    // Stays false until the whole list has been handled, so each break below leaves it false.
    intact = false;
    // The count is checked before the font is resized. The product is widened to 64 bits, and the
    // data must have at least one byte left per value: 10 values in 4 masters need 40.
    if (n < 0 || n > kMaxBlues || int64_t{n} * masters > b.Remaining()) break;
    if (n != font->BlueCount(kind)) {
      // Values that come or go change the font too.
      if (!font->SetBlueCount(kind, n)) break;
      changed |= kHistoryValuesChanged;
    }
    for (int32_t m = 0; m < masters; ++m)
      for (int32_t i = 0; i < n; ++i) {
        const int32_t v = b.GetNumber();
        if (v != font->Blue(kind, m, i)) changed |= kHistoryValuesChanged;
        font->SetBlue(kind, m, i, v);
      }
    intact = true;
  }
  // The guides and the first blue list may already have been changed, so those changes are still
  // reported.
  if (!intact) {
    if (flags) *flags = changed;
    return;
  }
  for (int32_t m = 0; m < masters; ++m)
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t v = b.GetNumber();
      if (v != font->MasterValue(m, k)) changed |= kHistoryValuesChanged;
      font->SetMasterValue(m, k, v);
    }
  const int32_t editor = b.GetNumber();
  if (editor != font->EditorValue()) changed |= kHistoryEditorValueChanged;
  font->SetEditorValue(editor);
  if (flags) *flags = changed;
}
