/*
 * Creates, edits and compares palettes, and holds the process-wide ones: the standard palettes by
 * depth class and one shared inverted grey. Edits pass through LogPalette::SetEntry, which keeps
 * the table of index colours in step with the entries. MakePalette asks the registry before it
 * builds anything, so images with the same standard colours can share one object. The holders are
 * created on first use and keep counted references, so emptying them does not take a palette away
 * from an image that still has it.
 */
#include "pixmap/core/palette.h"

#include "foundation/errors.h"
#include "pixmap/colour/inv_color_table.h"

#include <algorithm>
#include <cstring>

namespace {

// Relaxed increments are enough, because serials need to be unique but order nothing else.
std::atomic<uint64_t> gNextPaletteSerial{1};

uint32_t OpaqueWord(const PaletteEntry& e) {
  return 0xff000000u | uint32_t{e.red} << 16 | uint32_t{e.green} << 8 | e.blue;
}

// Slot of a depth class in the standard registries.
int StandardSlot(int depth) {
  // Depths between the classes round up, so 3 shares a slot with 4, and everything above 16 falls
  // into the last slot; the result stays within the six slots.
  if (depth <= 1) return 0;
  if (depth == 2) return 1;
  if (depth <= 4) return 2;
  if (depth <= 8) return 3;
  if (depth <= 16) return 4;
  return 5;
}

struct StandardPalettes {
  std::array<PaletteRef, 6> grey;
  std::array<PaletteRef, 6> colour;
};

StandardPalettes& Standards() {
  // The inverse-table store must outlive the palettes held here.
  InvColorTableStorage();
  static StandardPalettes registries;
  return registries;
}

PaletteRef& SharedInvertedGray() {
  InvColorTableStorage();
  static PaletteRef shared;
  return shared;
}

}  // namespace

LogPalette::LogPalette(uint16_t count)
    : serial_(gNextPaletteSerial.fetch_add(1, std::memory_order_relaxed)),
      count_(count),
      entries_(new PaletteEntry[count]()) {
  // The table starts out agreeing with the zeroed entries, which read as opaque black; only index
  // 0 differs, being empty.
  indexColors_.fill(kColorInk);
  indexColors_[0] = kColorEmpty;
}

LogPalette::~LogPalette() {
  // A palette that never had an inverse table leaves the store alone. The relaxed load suffices,
  // since the acquire-release decrement in Release orders the other holders' writes before the
  // delete.
  if (hasInvTable_.load(std::memory_order_relaxed))
    if (CInvTabStorageArray* store = CInvTabStorageArray::Live()) store->RemoveTable(serial_);
}

void LogPalette::SetEntry(int index, PaletteEntry entry) {
  entries_[index] = entry;
  // Index 0 goes on reading as empty whatever its entry says, and entries from 256 up have no
  // place in the table. The index is not checked against the count here; the setters below do
  // that.
  if (index > 0 && index < 256) indexColors_[index] = OpaqueWord(entry);
}

PaletteRef NewPalette(int count) {
  // The count is stored in 16 bits, so a larger one would be cut short without this check.
  if (count < 0 || count > 0xffff) throw PixMapException(ErrCode::kInternalCheck, "palette entry count");
  PaletteRef p(new LogPalette(static_cast<uint16_t>(count)));
  return p;
}

void FreePalette(PaletteRef& palette) { palette.reset(); }

int GetPaletteCount(const LogPalette* palette) { return palette ? palette->Count() : 0; }

PaletteEntry GetPaletteEntry(const LogPalette* palette, int index) {
  // Reads unchecked, unlike the setters: the palette must not be null.
  const PaletteEntry& e = palette->Entry(index);
  return PaletteEntry{e.red, e.green, e.blue, 0};
}

void SetPaletteEntry(LogPalette* palette, int index, PaletteEntry entry) {
  if (palette == nullptr || index < 0 || index >= palette->Count()) return;
  palette->SetEntry(index, entry);
}

void SetPaletteEntryRGB(LogPalette* palette, int index, uint8_t red, uint8_t green, uint8_t blue) {
  SetPaletteEntry(palette, index, PaletteEntry{red, green, blue, 0});
}

void SetPaletteEntryClamped(LogPalette* palette, int index, SColorRGBA rgb) {
  // An empty palette must leave here, since the clamp below would get an upper bound of -1, under
  // its lower bound.
  if (palette == nullptr || palette->Count() == 0) return;
  palette->SetEntry(std::clamp(index, 0, palette->Count() - 1),
                    PaletteEntry{rgb.red, rgb.green, rgb.blue, 0});
}

int ComparePalettes(const LogPalette* a, const LogPalette* b) {
  if (a == b) return 0;
  if (a == nullptr) return 1;
  if (b == nullptr) return -1;
  if (a->Count() != b->Count()) return a->Count() < b->Count() ? -1 : 1;
  // The comparison covers the flags byte too, so palettes with equal colours but different flags
  // are unequal.
  const int c = std::memcmp(a->Entries(), b->Entries(), size_t{a->Count()} * sizeof(PaletteEntry));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int32_t PaletteMatchesColors(const LogPalette* palette, const SColorRGBA* colors, int n) {
  // A null palette counts as 0 entries and therefore matches an empty colour list.
  const int count = GetPaletteCount(palette);
  if (count != n) return count - n;
  for (int i = 0; i < n; ++i) {
    const uint32_t entry = OpaqueWord(palette->Entry(i));
    // The difference is taken modulo 2^32: it is not 0 for unequal words, but its sign gives no
    // usable order. A colour that is not fully opaque cannot match.
    if (entry != colors[i].Word()) return static_cast<int32_t>(entry - colors[i].Word());
  }
  return 0;
}

PaletteRef MakePalette(const SColorRGBA* colors, int n, int depth) {
  if (depth != 0) {
    if (depth == 1 || depth > 8) return nullptr;
    if (colors != nullptr) {
      // Grey is tried first and wins when both registries hold the colours. The result is the
      // registered object itself, so changing its entries changes them for its other holders too.
      for (bool grey : {true, false}) {
        PaletteRef standard = GetStandardPalette(depth, grey);
        if (standard && PaletteMatchesColors(standard.get(), colors, n) == 0) return standard;
      }
    }
  }
  PaletteRef p = NewPalette(n);
  if (colors != nullptr)
    for (int i = 0; i < n; ++i)
      p->SetEntry(i, PaletteEntry{colors[i].red, colors[i].green, colors[i].blue, 0});
  return p;
}

// Passing null empties the slot; the palette that was there loses only the registry's reference.
void SetStandardPalette(PaletteRef palette, int depth, bool grey) {
  auto& r = Standards();
  (grey ? r.grey : r.colour)[StandardSlot(depth)] = std::move(palette);
}

PaletteRef GetStandardPalette(int depth, bool grey) {
  auto& r = Standards();
  return (grey ? r.grey : r.colour)[StandardSlot(depth)];
}

void ResetStandardPalettes() {
  auto& r = Standards();
  r.grey.fill(nullptr);
  r.colour.fill(nullptr);
}

PaletteRef NewInvertedGrayPalette() {
  PaletteRef p = NewPalette(256);
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(255 - i);
    p->SetEntry(i, PaletteEntry{v, v, v, 0});
  }
  return p;
}

PaletteRef GetSharedInvertedGrayPalette() {
  PaletteRef& shared = SharedInvertedGray();
  if (!shared) shared = NewInvertedGrayPalette();
  return shared;
}

// Drops only the reference held here. The next request builds a new palette with a new serial,
// while earlier callers keep the old one.
void FreeSharedInvertedGrayPalette() { SharedInvertedGray().reset(); }
