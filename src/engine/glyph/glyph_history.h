// The glyph history: serialised snapshots of glyphs, each tagged with the glyph's index in
// its font and a kind, kept in a list of at most 256 (the oldest goes first), from which undo
// and redo rebuild glyphs. A snapshot holds the whole glyph and then the font state that glyph
// edits can change; restoring writes that state back and reports what changed.
//
// Undo and redo walk back and forth over a glyph's snapshots: the newest entry of a key
// counts how many steps undo has taken; a new edit after undos drops the steps undone.
#pragma once

#include <cstdint>

class CODEDBUFFER;
class GLYPH;
class GLYPHGUIDES;

// The font state saved with a glyph snapshot; the outline font provides it.
class HISTORYFONT {
public:
  virtual ~HISTORYFONT() = default;

  virtual int32_t Masters() const = 0;
  // The font's guides, null when it has none.
  virtual GLYPHGUIDES* Guides() = 0;
  virtual GLYPHGUIDES* CreateGuides() = 0;
  virtual void DeleteGuides() = 0;
  // Blue values (kind 0) and other blues (kind 1): a count per master and the values.
  virtual int32_t BlueCount(int32_t kind) const = 0;
  // False when the font cannot hold that many.
  virtual bool SetBlueCount(int32_t kind, int32_t count) = 0;
  virtual int32_t Blue(int32_t kind, int32_t master, int32_t i) const = 0;
  virtual void SetBlue(int32_t kind, int32_t master, int32_t i, int32_t value) = 0;
  // Four further values of each master.
  virtual int32_t MasterValue(int32_t master, int32_t which) const = 0;
  virtual void SetMasterValue(int32_t master, int32_t which, int32_t value) = 0;
  // The font-wide value (300 for a new font).
  virtual int32_t EditorValue() const = 0;
  virtual void SetEditorValue(int32_t value) = 0;
};

// What RestoreFontState reports changed.
inline constexpr uint16_t kHistoryGuidesChanged = 0x08;
inline constexpr uint16_t kHistoryEditorValueChanged = 0x10;
inline constexpr uint16_t kHistoryValuesChanged = 0x80;

// Snapshot kinds: an edit, and an edit that does not mark the glyph changed.
inline constexpr int16_t kSnapshotEdit = 10001;
inline constexpr int16_t kSnapshotQuiet = 10003;

// The snapshot bytes of the glyph and the font in a new heap block (the caller frees it), or
// null with length 0 for a null glyph.
uint8_t* SnapshotGlyph(HISTORYFONT* font, const GLYPH* glyph, int32_t* length);
// A new glyph rebuilt from the bytes (the font state is written back), or null.
GLYPH* GlyphFromSnapshot(HISTORYFONT* font, const uint8_t* data, int32_t length, uint16_t* flags);

struct HISTORYENTRY {
  int32_t key = -1;  // -3 matches every key; -2 an empty block; -1 a cleared entry
  int16_t kind = -1;
  uint8_t* data = nullptr;  // owned by the entry while it stands in a history
  int32_t length = 0;
  int16_t counter = -1;  // on a key's newest entry: the undo steps taken

  void Clear() { *this = HISTORYENTRY(); }
  // A new zeroed block of 20 bytes; key -2.
  void SetEmptyBuffer();
  void FreeData();
  // The fields, data shared: one of the two entries must give the block up.
  void CopyFrom(const HISTORYENTRY& other) { *this = other; }
  void Set(HISTORYFONT* font, const GLYPH* glyph, int32_t key, int16_t kind);
  GLYPH* Restore(HISTORYFONT* font, uint16_t* flags) const;
};

class GLYPHHISTORY {
public:
  static constexpr int32_t kCapacity = 256;

  GLYPHHISTORY() = default;
  ~GLYPHHISTORY() { FreeAll(); }
  GLYPHHISTORY(const GLYPHHISTORY&) = delete;
  GLYPHHISTORY& operator=(const GLYPHHISTORY&) = delete;

  int32_t Count() const { return count_; }
  const HISTORYENTRY& Entry(int32_t i) const { return entries_[i]; }

  void FreeAll();
  // Appends an entry with a new zeroed 20-byte block (key -2); returns the block.
  uint8_t* AddEmpty();
  void Push(HISTORYFONT* font, const GLYPH* glyph, int32_t key, int16_t kind);
  // Before an edit changes glyph `key` (the glyph may be null).
  void Record(HISTORYFONT* font, GLYPH* glyph, int32_t key, int16_t kind);
  // A new glyph (the caller's) or null; key -2 asks for the most recently edited glyph and
  // receives its key.
  GLYPH* Undo(HISTORYFONT* font, const GLYPH* glyph, int32_t* key, uint16_t* flags);
  GLYPH* Redo(HISTORYFONT* font, int32_t* key, uint16_t* flags);
  bool CanUndo(int32_t key) const;
  bool CanRedo(int32_t key) const;

  int32_t FindLast(int32_t key) const;
  int32_t FindNth(int32_t key, int32_t n, bool onlyEdits) const;
  int32_t FindUndoTarget() const;
  int32_t FindRedoTarget() const;
  void DropFrom(int32_t key, int32_t start);
  bool DropEdits(int32_t key, int32_t last);
  // Keys of 0 or more within the table become table[key].
  void RemapKeys(const int32_t* table, int32_t size);
  void RemapAndDrop(const int32_t* table, int32_t size);
  void SwapKeys(int32_t a, int32_t b);
  // Entries of keys a..b go; higher keys move down by b - a + 1.
  void DeleteRange(int32_t a, int32_t b);

  // The font part of a snapshot; RestoreFontState reports what it changed.
  static void SaveFontState(HISTORYFONT* font, CODEDBUFFER& buffer);
  static void RestoreFontState(HISTORYFONT* font, CODEDBUFFER& buffer, uint16_t* flags);

private:
  static bool Matches(const HISTORYENTRY& e, int32_t key) { return e.key == key || e.key == -3; }
  // Takes the entry over (its block with it), dropping the oldest when the list is full.
  void Append(const HISTORYENTRY& entry);
  // Frees entry i's block and moves the later entries up.
  void RemoveAt(int32_t i);
  template <typename Drop>
  void RemoveWhere(Drop drop);

  int32_t count_ = 0;
  HISTORYENTRY entries_[kCapacity];
};
