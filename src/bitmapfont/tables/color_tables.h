// Colour tables: named palettes of 2 to 8 bits, and the names of the 1-, 16- and 32-bit colour
// modes. The program keeps one set of standard tables, one list per depth: nine built-in
// tables and those read from the palette files of the "color tables" data folder. A font
// refers to a standard table by its 1-based index in its depth's list, or owns a table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pixmap/core/palette.h"

class LArray;
class LStream;

class CColorTable {
public:
  static constexpr size_t kNameSize = 256;

  CColorTable() = default;
  // The palette is copied with copy, else shared; none at 9 bits and more.
  CColorTable(const char* name, uint16_t depth, PaletteRef palette, bool copy);
  CColorTable(const CColorTable& other);
  CColorTable& operator=(const CColorTable&) = delete;
  ~CColorTable() = default;

  const char* Name() const { return name_; }
  void SetName(const char* name);
  uint16_t Depth() const { return depth_; }
  const PaletteRef& Palette() const { return palette_; }
  int32_t ColorCount() const { return palette_ ? palette_->Count() : 0; }
  bool IsClassified() const { return classified_; }
  bool IsGrey() const { return grey_; }
  void Classify();
  void SetGrey(bool grey);
  // Classifies on first use.
  bool IsGreyClassified();

  // "%%KORVANE PALETTE" text files. Reading resets the table first; false rejects the file.
  bool ReadPaletteFile(const std::string& path);
  bool WritePaletteFile(const std::string& path) const;
  // Name, depth, palette flag (up to 8 bits), count and raw entries. Reading checks the name
  // and the count (at most 2^depth) against the bytes left (-19).
  void Write(LStream& stream) const;
  void Read(LStream& stream);

private:
  void Reset();

  char name_[kNameSize] = {};
  uint16_t depth_ = 0;
  PaletteRef palette_;
  bool classified_ = false;
  bool grey_ = false;
};

// One of the seven built-in palettes (they live as long as the program).
bool IsStandardPalette(const LogPalette* palette);
// 1 for none or up to 2 entries, 2 up to 4, 4 up to 16, 8 up to 256, else 32.
int32_t DepthForPaletteSize(const LogPalette* palette);
// The built-in palette of a built-in table's string id; none for any other id.
PaletteRef StandardPaletteForName(int32_t stringId);

class ColorTableArray {
public:
  static constexpr int32_t kSlots = 6;

  // Becomes the program's set (while no other exists).
  ColorTableArray();
  virtual ~ColorTableArray();
  ColorTableArray(const ColorTableArray&) = delete;
  ColorTableArray& operator=(const ColorTableArray&) = delete;

  // The built-in tables, then the palette files of "<folder>color tables/" in case-insensitive
  // order of their names (fonts keep the indexes).
  void Load(const std::string& folder);
  void Clear();

  static int32_t DepthSlot(int32_t depth);
  CColorTable* FindStandard(int32_t depth, int32_t index) const;
  std::string NameAt(int32_t depth, int32_t index) const;
  int32_t IndexOfName(int32_t depth, const char* name) const;
  int32_t IndexOf(int32_t depth, const CColorTable* table) const;
  CColorTable* FindByPalette(int32_t depth, const LogPalette* palette) const;
  int32_t Count(int32_t depth) const;
  int32_t DefaultIndex(int32_t depth, bool grey) const;
  // Adds a table to its depth's list (taking it); its 1-based index.
  int32_t Append(CColorTable* table);
  // The names of the tables of a depth and kind (every table at 1 bit), then the extra texts;
  // indexList receives each table's 1-based index.
  void FillComboBox(std::vector<std::string>& items, int32_t depth, bool grey, bool addExtra,
                    const std::vector<std::string>& extraStrings, LArray& indexList);

private:
  std::vector<std::unique_ptr<CColorTable>> lists_[kSlots];
  int32_t defaultColour_[kSlots] = {};
  int32_t defaultGrey_[kSlots] = {};
};

// The program's set of standard tables, or null.
ColorTableArray* GetColorTableArray();
