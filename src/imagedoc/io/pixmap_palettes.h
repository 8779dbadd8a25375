// The named palettes the palette panel and the tablet dialog offer: swatch strips the panels
// draw and pick colours from. The application loads the four built-in ones at start-up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/tarray.h"

class CPixMap;

class CPixMapPalette {
public:
  // Takes the image over (null allowed).
  CPixMapPalette(const std::string& name, std::unique_ptr<CPixMap> image);
  virtual ~CPixMapPalette();
  CPixMapPalette(const CPixMapPalette&) = delete;
  CPixMapPalette& operator=(const CPixMapPalette&) = delete;

  const char* Name() const { return name_; }
  const CPixMap* Image() const { return image_.get(); }

private:
  char name_[80] = {};
  std::unique_ptr<CPixMap> image_;
};

inline constexpr uint32_t kFirstPaletteCommand = 51481;

// Owns its palettes; indexes are 1-based.
class CPaletteArray : public TArray<CPixMapPalette*> {
public:
  CPaletteArray() = default;
  ~CPaletteArray() override { RemoveAll(); }
  CPaletteArray(const CPaletteArray&) = delete;
  CPaletteArray& operator=(const CPaletteArray&) = delete;

  void RemoveAll();
  // Empties the array, then adds "Default", "Black&White", "Grayscale" and "Spectrum" from
  // the bitmap resources 153, 236, 240 and 153. The folder pattern is accepted and not read.
  void LoadPalettes(const std::string& pattern);
  int32_t Add(CPixMapPalette* palette) { return Append(palette); }
  // The first palette of that name (bytes compared); 1 when none has it or the name is null.
  int32_t FindPalette(const char* name) const;
  // Empty outside 1..count.
  std::string PaletteName(int32_t index) const;
  // Menu items, one per palette in order: command ids from 51481 up, and the names.
  std::vector<std::pair<uint32_t, std::string>> PaletteMenuItems() const;
};

// The application's list, which the image views' colour strips offer; null until the
// application sets it.
CPaletteArray* ApplicationPalettes();
void SetApplicationPalettes(CPaletteArray* list);

// A strip one pixel per colour wide and 8 high, from a colour table's bytes (the colour count
// in the 16-bit value at offset 2, colour i at offset 4 + 4i as red, green, blue); white and
// black without a table.
CPixMapPalette* PaletteFromColorTable(const std::string& name, const uint8_t* table);
CPixMapPalette* PaletteFromImage(const std::string& name, std::unique_ptr<CPixMap> image);
