// Colour palettes of 2- to 8-bit images, the registry of standard palettes and the shared
// inverted grey palette.
//
// A palette is shared by reference count: every image, registry slot and caller that keeps
// one holds a PaletteRef, and the palette dies with the last of them (taking its inverse colour
// table with it). Its stored form (version 0x300, entry count, entries of red, green, blue,
// flags) is what the file formats write.
#pragma once

#include "pixmap/core/color_rgba.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

struct PaletteEntry {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t flags = 0;
  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

class PaletteRef;

class LogPalette {
public:
  static constexpr uint16_t kVersion = 0x300;

  LogPalette(const LogPalette&) = delete;
  LogPalette& operator=(const LogPalette&) = delete;

  uint16_t Version() const { return version_; }
  uint16_t Count() const { return count_; }
  const PaletteEntry& Entry(int index) const { return entries_[index]; }
  const PaletteEntry* Entries() const { return entries_.get(); }
  void SetEntry(int index, PaletteEntry entry);

  // Identity that no other palette of this run shares, even after this one is freed.
  uint64_t Serial() const { return serial_; }

  // The colour word each pixel index reads as: index 0 is empty white, an index with an entry
  // is that entry opaque, an index without one is opaque black.
  const uint32_t* IndexColors() const { return indexColors_.data(); }

  int32_t RefCount() const { return refs_.load(std::memory_order_relaxed); }

private:
  friend class PaletteRef;
  friend PaletteRef NewPalette(int count);
  friend class CInvTabStorageArray;

  explicit LogPalette(uint16_t count);
  ~LogPalette();
  void AddRef() const { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release() const {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  mutable std::atomic<int32_t> refs_{0};
  // Set once an inverse colour table was built for this palette, so that its death drops it.
  mutable std::atomic<bool> hasInvTable_{false};
  uint64_t serial_;
  uint16_t version_ = kVersion;
  uint16_t count_;
  std::unique_ptr<PaletteEntry[]> entries_;
  std::array<uint32_t, 256> indexColors_;
};

// Counted reference to a palette; null is "no palette".
class PaletteRef {
public:
  PaletteRef() = default;
  PaletteRef(std::nullptr_t) {}
  explicit PaletteRef(LogPalette* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  PaletteRef(const PaletteRef& o) : PaletteRef(o.p_) {}
  PaletteRef(PaletteRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  PaletteRef& operator=(PaletteRef o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~PaletteRef() {
    if (p_) p_->Release();
  }

  LogPalette* get() const { return p_; }
  LogPalette* operator->() const { return p_; }
  LogPalette& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() { PaletteRef().swap(*this); }
  void swap(PaletteRef& o) noexcept { std::swap(p_, o.p_); }
  friend bool operator==(const PaletteRef& a, const PaletteRef& b) { return a.p_ == b.p_; }
  friend bool operator==(const PaletteRef& a, std::nullptr_t) { return a.p_ == nullptr; }

private:
  LogPalette* p_ = nullptr;
};

// A new palette of count entries (0..65535), every entry zero.
PaletteRef NewPalette(int count);
// Lets go of the caller's reference; a null palette is allowed.
void FreePalette(PaletteRef& palette);

int GetPaletteCount(const LogPalette* palette);
// Red, green and blue of an entry (flags 0); index must be below the count.
PaletteEntry GetPaletteEntry(const LogPalette* palette, int index);
// These three do nothing for a null palette; the first two also ignore an index outside the
// entries, the third clamps it.
void SetPaletteEntry(LogPalette* palette, int index, PaletteEntry entry);
void SetPaletteEntryRGB(LogPalette* palette, int index, uint8_t red, uint8_t green, uint8_t blue);
void SetPaletteEntryClamped(LogPalette* palette, int index, SColorRGBA rgb);

// -1, 0 or 1: a null palette orders after any other, fewer entries first, then the entry bytes.
int ComparePalettes(const LogPalette* a, const LogPalette* b);
// 0 when the palette holds exactly the n colours (as opaque words), else the count
// difference or the difference of the first unequal pair.
int32_t PaletteMatchesColors(const LogPalette* palette, const SColorRGBA* colors, int n);
// Palette for n colours. Depth 2..8: the registered grey or colour standard palette of the
// depth when it holds exactly these colours; depth 1 or above 8: none; depth 0 or no match: a
// new palette of the colours (zero entries without colours).
PaletteRef MakePalette(const SColorRGBA* colors, int n, int depth);

// Registry of standard palettes, grey and colour, one slot per depth class (1, 2, 3..4, 5..8,
// 9..16, above 16).
void SetStandardPalette(PaletteRef palette, int depth, bool grey);
PaletteRef GetStandardPalette(int depth, bool grey);
// Empties both registries (start-up state; for tests).
void ResetStandardPalettes();

// 256 entries, entry i = 255 - i on every channel: index 0 white, 255 black.
PaletteRef NewInvertedGrayPalette();
PaletteRef GetSharedInvertedGrayPalette();
void FreeSharedInvertedGrayPalette();
