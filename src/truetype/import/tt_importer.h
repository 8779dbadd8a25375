// The TrueType import: one sfnt font (a file, or a font inside a larger byte file from a
// given offset) becomes an outline FONT with its names, metrics, glyphs, Unicode values,
// glyph names, encoding, kerning and, on request, its hinting tables, raw tables, device
// widths and 1-bit embedded bitmaps.
//
//   TTF_IMPORTER importer("/path/font.ttf");
//   FONT* font = nullptr;                       // created by the import
//   if (importer.ImportFont(font, nullptr, 0) == 0) ...
//
// The import sets the engine's target em for its duration: no two imports may run at once.
#pragma once

#include "truetype/sfnt/ttf.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class FONT;
class GLYPH;
class TTGLYPH;
class TTcmapSubtable;
class cmapTABLE;
struct TTPOINT;

// Option bits of ImportFont.
enum : uint32_t {
  kTTImportHinting = 0x0001,      // cvt, fpgm, prep, limits, gasp, VDMX, hdmx; glyphs keep their data
  kTTImportCubic = 0x0002,        // quadratic outlines become cubic
  kTTImportReverse = 0x0004,      // contours reversed
  kTTImport1000Units = 0x0008,    // the font gets 1000 units per em
  kTTImportDecompose = 0x0010,    // composites become contours
  kTTImportAutoHint = 0x0020,     // automatic hinting, zones and stems
  kTTImportBitmaps = 0x0040,      // 1-bit embedded strikes become bitmap pieces
  kTTImportRawTables = 0x0080,    // every other table kept raw
  kTTImportDropEmpty = 0x0100,    // empty glyphs removed at the end
  kTTImportLayoutTables = 0x0200, // GDEF, GPOS and GSUB kept raw
  kTTImportSmallOnly = 0x1000,    // fonts of more than 1000 glyphs refused
  kTTImportTeachNames = 0x8000,   // the glyph-name table learns the font's names
};

class TTF_IMPORTER {
public:
  static constexpr int32_t kMaxPoints = 32767;

  // Opens the file read-only; state 1 when it cannot be opened.
  explicit TTF_IMPORTER(const std::string& path);
  // Over a caller's byte file, which stays the caller's.
  explicit TTF_IMPORTER(TTF_FILE* file);
  ~TTF_IMPORTER();
  TTF_IMPORTER(const TTF_IMPORTER&) = delete;
  TTF_IMPORTER& operator=(const TTF_IMPORTER&) = delete;

  // 0 done (also after a cancel, state 2), 1 not ready, unreadable or without a usable 'head',
  // 2 refused by kTTImportSmallOnly, kTableFailed done from the tables that could be read.
  // A null font is created (and deleted again on result 1); a font passed in is filled, not
  // cleared, its glyphs kept in front of the new ones.
  int32_t ImportFont(FONT*& font, TTProgressCallback progress, uint32_t options);
  static constexpr int32_t kTableFailed = 3;
  // The tables the last import could not read, with their sfnt errors.
  const std::vector<std::pair<TTTAG, int32_t>>& FailedTables() const { return failedTables_; }
  int32_t Import(FONT** font, TTProgressCallback progress, uint32_t options) {
    if (!font) return 1;
    return ImportFont(*font, progress, options);
  }
  int32_t error() const { return state; }
  // The FONT's glyph count after the last import.
  int32_t glyphCount() const { return glyphCount_; }
  // The groups and codes the last import walked in a map of groups.
  int64_t MapSteps() const { return mapSteps_; }

  // The full name from the header tables, terminated within size; false when there is none.
  bool GetFullName(char* buffer, int32_t size);

  void ImportHintingTables(FONT& font, uint32_t options);
  void ImportKerning(FONT& font);
  void ImportDeviceWidths(FONT& font, uint32_t options);

  // A new one-master glyph (the caller's) from the TrueType glyph; null when out of memory.
  GLYPH* ConvertGlyph(FONT& font, TTGLYPH& glyph, uint32_t options);
  // Replaces the glyph's TrueType data by the source's, unscaled; 0 when either is missing
  // or the source is empty.
  int32_t CopyGlyphTrueTypeData(FONT* font, GLYPH* glyph, TTGLYPH* source, uint32_t options);

  // A (3,1) subtable of the cmap made from a CJK subtable through code page 0 (932), 1 (936),
  // 2 (950) or 3 (949); null when the number or the code page is not there.
  TTcmapSubtable* MakeUnicodeSubtable(cmapTABLE* cmap, TTcmapSubtable* source, int32_t codePage);
  // 1 when the file has 'EBDT', 'cmap' and a usable subtable; the FONT's glyphs take the
  // 1-bit strikes of the glyphs that share their Unicode values.
  int32_t ImportBitmapsByUnicode(FONT& font, int32_t replace);

  int32_t state = 0;
  uint32_t fontOffset = 0;
  double scale = 1.0;
  TTF* GetFont() const { return ttf_.get(); }

private:
  bool EnsureBuffers(int32_t points, int32_t contours);
  void ImportNames(FONT& font);
  void ImportNameRecords(FONT& font);
  void ImportFontValues(FONT& font, uint32_t options);
  void ImportRawTables(FONT& font, uint32_t options);
  void ImportGlyphs(FONT& font, TTProgressCallback progress, uint32_t options);
  void NameFromPost(GLYPH& glyph, const TTGLYPH& source);
  void AssignCharacterMap(FONT& font, uint32_t options);
  void ImportEmbeddedBitmaps(FONT& font);
  void FinishGlyphs(FONT& font, uint32_t options);
  int32_t Scaled(double v) const;
  // The components of a composite that passes the checks; false when it must be decomposed.
  bool ConvertComponents(GLYPH& out, TTGLYPH& glyph, uint32_t& remembered);
  void ConvertOutline(GLYPH& out, TTGLYPH& glyph, uint32_t options);
  // The glyph index of the import in the FONT's list (the glyphs it held come first).
  int32_t Slot(int32_t ttIndex) const { return base_ + ttIndex; }

  TTF_FILE* file_ = nullptr;
  bool ownsFile_ = false;
  std::unique_ptr<TTF> ttf_;
  std::string path_;
  // Scratch buffers for one glyph, grown to the largest glyph met: most imports never need
  // room for the largest glyph a font may hold.
  std::unique_ptr<TTPOINT[]> points_;
  std::unique_ptr<TTPOINT[]> spare_;
  int32_t pointRoom_ = 0;
  std::unique_ptr<uint16_t[]> ends_;
  int32_t endRoom_ = 0;
  std::vector<std::pair<TTTAG, int32_t>> failedTables_;
  int32_t base_ = 0;
  int32_t glyphCount_ = 0;
  int64_t mapSteps_ = 0;
  int32_t upm_ = 1000;  // the FONT's units per em during an import
  int32_t namePlatform_ = 3;
  int32_t nameLanguage_ = 0x409;
  int32_t defaultChar_ = 0;
  bool symbolFont_ = false;
  bool macMode_ = false;
};
