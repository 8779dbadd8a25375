// Inverse colour table of a palette: colour -> nearest palette index. Grey palettes answer
// through a darkness table, colour palettes by a weighted nearest-colour search whose answers
// are remembered in a direct-mapped cache. The tables are shared process-wide, one per palette.
#pragma once

#include "foundation/array.h"
#include "pixmap/core/color_rgba.h"
#include "pixmap/colour/nearest_color_grid.h"

#include <cstdint>
#include <memory>

class LogPalette;

class CInvColorTable {
public:
  static constexpr int kCacheSlots = 1021;

  // A null palette gives a grey table without entries: everything maps to index 0.
  explicit CInvColorTable(const LogPalette* palette);
  virtual ~CInvColorTable();
  CInvColorTable(const CInvColorTable&) = delete;
  CInvColorTable& operator=(const CInvColorTable&) = delete;

  bool IsGray() const { return greyFlag != 0; }
  int32_t Count() const { return count; }
  // Palette index whose darkness is nearest d (grey tables only).
  uint8_t IndexForDarkness(uint16_t d) const { return darknessTable[d & 0xff]; }
  // Nearest palette index of a colour (colour tables only); empty white is index 0.
  uint8_t FindNearest(SColorRGBA colour);

private:
  struct CacheSlot {
    uint32_t key;  // colour on white, R << 16 | G << 8 | B
    uint8_t index;
    uint8_t valid;
  };

  void Build(const LogPalette* palette);
  uint8_t Scan(uint32_t r, uint32_t g, uint32_t b) const;
  uint8_t Nearest(uint32_t r, uint32_t g, uint32_t b);

  int32_t greyFlag = 1;
  std::unique_ptr<uint8_t[]> darknessTable;
  // Palette channels apart, as floats (every error is an integer below 2^24, so exact), padded
  // to whole vectors with entries too far away to win.
  std::unique_ptr<float[]> reds, greens, blues;
  int32_t count = 0;
  int32_t paddedCount = 0;
  std::unique_ptr<CacheSlot[]> cache;
  // After this many scans a table is mapping a picture of many colours: the grid takes over.
  static constexpr int32_t kScansBeforeGrid = 1024;
  int32_t scans = 0;
  std::unique_ptr<CNearestColorGrid> grid;
};

struct SInvTabStorageItem {
  uint64_t key;  // the palette's serial number
  CInvColorTable* table;
};

// The process-wide store of inverse tables, one per living palette, sorted by key. It owns the
// tables; a palette's table goes when the palette dies.
class CInvTabStorageArray : public ARRAY<SInvTabStorageItem> {
public:
  CInvTabStorageArray();
  ~CInvTabStorageArray() override;

  // The palette's table, built on first request.
  CInvColorTable* GetTable(const LogPalette& palette);
  // Deletes the table stored under the key: the remaining item count, 0 when it was absent.
  int32_t RemoveTable(uint64_t key);
  // Deletes every table.
  void Clear();

  // Rises whenever a table is deleted, so that holders of table pointers know to fetch again.
  uint64_t Generation() const { return generation_; }

  // The store while it exists (null before start-up and after shut-down).
  static CInvTabStorageArray* Live();

private:
  uint64_t generation_ = 0;
};

// The one store of the process.
CInvTabStorageArray& InvColorTableStorage();
// Deletes every stored table (for tests); images fetch theirs again, other holders of table
// pointers must.
void ResetInvColorTableStorage();

// The palette's table from the global store (a shared empty table for a null palette).
CInvColorTable* GetInvColorTableForPalette(const LogPalette* palette);
void RemoveInvColorTable(const LogPalette* palette);
