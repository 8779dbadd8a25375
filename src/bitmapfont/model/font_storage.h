// Pieces that stand beside a bitmap font: a private copy of its descriptive records, the
// template font's glyph pictures as small bitmaps, the path of a linked font file, and the
// stream form of an outline encoding's glyph names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bitmapfont/model/bmp_font.h"
#include "platform/gdi/bitmap.h"

class ENCODING;
class LStream;
struct UNICODEPAIR;
template <class T>
class GROWARRAY;

// References to the records Store copies from and Restore copies into; null ones are skipped.
struct SFontInfoRefs {
  CGeneralInfo* general = nullptr;
  CStyleInfo* style = nullptr;
  CFormatSpecificInfo* format = nullptr;
  CFontDimensions* dimensions = nullptr;
  CCommentsList* comments = nullptr;
  CPropertiesList* properties = nullptr;
  int32_t value1 = 0;
  int32_t value2 = 0;
  std::string* text = nullptr;
};

class CFontInfoDataStorage {
public:
  CFontInfoDataStorage() = default;
  virtual ~CFontInfoDataStorage() = default;

  void Store(const SFontInfoRefs* refs);
  void Restore(const SFontInfoRefs* refs) const;

  CGeneralInfo general;
  CStyleInfo style;
  CFormatSpecificInfo format;
  CFontDimensions dimensions{nullptr};
  CCommentsList comments;
  CPropertiesList properties{nullptr};
  std::string text;
};

// The three tables of the template font, as the outline font side loads them.
class CTemplateFontTables {
public:
  virtual ~CTemplateFontTables() = default;
  // The glyph of a value below 0x10000, 0xFFFF for none.
  virtual uint16_t GlyphOfUnicode(uint16_t u) const = 0;
  // (code, glyph) pairs of the values from 0x10000 on, sorted by code.
  virtual const GROWARRAY<UNICODEPAIR>& HigherPairs() const = 0;
  // The 72 bytes (24 rows of 3) of a glyph picture; null outside.
  virtual const uint8_t* Picture(int32_t index) const = 0;
};

class CFontTemplate {
public:
  explicit CFontTemplate(const CTemplateFontTables* tables = nullptr) : tables_(tables) {}
  virtual ~CFontTemplate();
  CFontTemplate(const CFontTemplate&) = delete;
  CFontTemplate& operator=(const CFontTemplate&) = delete;

  // The 24 x 24 picture of the value's glyph; null for -1, 0xFFFF or a value without one.
  plat::MonoBitmap* GetGlyphBitmap(int32_t u);

private:
  const CTemplateFontTables* tables_;
  std::unique_ptr<plat::MonoBitmap> bitmap_;
};

struct SLinkedFile {
  void Set(const char* path, int32_t a, int32_t b, int32_t c);
  void Recheck();
  bool Exists();
  // Keeps the folder (up to the last slash or backslash) and takes the new name.
  void ReplaceFileName(const char* name);

  std::string path;
  int32_t value1 = 0, value2 = 0, value3 = 0;
  bool missing = false;
  bool tested = false;
};

// n = the slot count, then (slot, name) for every named slot, then -1.
void WriteEncodingNames(const ENCODING& names, LStream& stream);
// A new encoding the caller owns; reading stops at the first slot outside the stored count.
ENCODING* ReadEncodingNames(LStream& stream);
