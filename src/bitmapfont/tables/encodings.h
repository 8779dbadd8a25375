// Single-byte encodings of the bitmap font model: codes to glyph names, over the encoding
// files of the data folders. A font's general record refers to one by its 1-based position
// in the global list; "Imported", without a table, is always first. Glyph names live once in
// a global sorted list, and an encoding's table holds their 1-based positions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bitmapfont/tables/menu_items.h"

class CEncoding {
public:
  static constexpr size_t kNameSize = 80;

  // A table of size codes, all without a name.
  CEncoding(const char* name, uint16_t size, const std::string& path);
  // No table.
  explicit CEncoding(const char* name);
  virtual ~CEncoding() = default;

  const char* Name() const { return name_; }
  uint16_t Size() const { return static_cast<uint16_t>(table_.size()); }
  bool HasTable() const { return hasTable_; }
  const std::string& Path() const { return path_; }
  // The first code whose glyph is the name; -1 when none.
  int32_t CodeOfName(const char* name) const;
  // "" when the code has no name.
  std::string NameOfCode(int32_t code) const;
  // Position of the code's name in the global glyph-name list (0 for none).
  void SetEntry(int32_t code, uint16_t position);
  // The names of the file at the path, by code (later lines win).
  void LoadTable();

private:
  char name_[kNameSize] = {};
  std::vector<uint16_t> table_;
  bool hasTable_;
  std::string path_;
};

class CEncodingArray {
public:
  // Becomes the program's list (while no other exists).
  CEncodingArray();
  virtual ~CEncodingArray();
  CEncodingArray(const CEncodingArray&) = delete;
  CEncodingArray& operator=(const CEncodingArray&) = delete;

  int32_t Count() const { return static_cast<int32_t>(encodings_.size()); }
  // Takes the encoding and puts it at its sorted place (without a table first, then by name).
  int32_t Insert(CEncoding* encoding);
  void DeleteAll();
  // "Imported", then every file; returns the number of files.
  int32_t Load(const std::vector<std::string>& files);
  void LoadFile(const std::string& path);
  // Locks the glyph-name list, then fills every table.
  void LoadAllTables();
  CEncoding* GetAt(int32_t position) const;  // 1-based; null outside
  // 1 when the name is none or unknown.
  int32_t IndexOfName(const char* name) const;
  std::string NameAt(int32_t position) const;
  void FillComboBox(std::vector<std::string>& items) const;
  void FillListBox(std::vector<std::string>& items) const { FillComboBox(items); }
  void FillMenu(CMenuItems& menu) const;

private:
  std::vector<std::unique_ptr<CEncoding>> encodings_;
};

CEncodingArray* GetEncodings();

// The global sorted glyph-name list of the encodings: 1-based positions, 0 for absent.
int32_t IndexOfGlyphName(const char* name);
std::string GlyphNameAt(int32_t position);
// Adds a name when absent (refused while the list is locked); its position.
int32_t AddGlyphName(const char* name);
int32_t GlyphNameCount();
void LockGlyphNames(bool locked);
// Empties and unlocks the list (start-up state; for tests).
void ResetGlyphNames();
