// The base of importers that build a new bitmap font glyph by glyph from another font source
// (the outline editor's import renders its glyphs): the font is made with the size,
// resolution, depth and colour table the import settings ask for, and filled from NextGlyph
// with a progress display the user can stop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "outlineview/outline_contour.h"
#include "pixmap/core/pix_map.h"

class CBmpFont;
class CGlyph;
namespace plat {
class StatusViewer;
}

// The import dialog's settings: the font's name and FOND id (as text), depth, colour table,
// resolutions and a third value.
struct SImportSheet {
  std::string name;
  std::string secondText;
  int16_t depth = 1;
  int16_t tableIndex = 1;
  int32_t resolutionX = 72;
  int32_t resolutionY = 72;
  int32_t third = 0;
};

class CFontImporter {
public:
  // textId: the progress text, a format with the pixel size (-1: "Rasterizing glyphs (%d
  // pixels)...").
  CFontImporter(const SImportSheet* sheet, int32_t textId = -1);
  virtual ~CFontImporter();
  CFontImporter(const CFontImporter&) = delete;
  CFontImporter& operator=(const CFontImporter&) = delete;

  virtual bool CanImport() { return true; }
  virtual bool AskOptions(int32_t) { return true; }
  virtual bool CreateFont(int32_t pointSize, int32_t resolutionX, int32_t resolutionY);
  virtual int32_t GetGlyphCount() { return 0; }
  virtual bool Prepare();
  virtual void Begin() {}
  virtual void End() {}
  virtual bool ImportGlyphs();
  // Glyph number `number` of the source (the importer owns it until it is added); none for a
  // number without a glyph.
  virtual CGlyph* NextGlyph(int32_t number) = 0;
  virtual void Finish() {}

  // The whole import; the caller owns the font, none when it failed.
  CBmpFont* Import(int32_t pointSize);

  // The font index of each source glyph number (-1 none).
  const std::vector<int32_t>& IndexMap() const { return indexMap_; }
  bool Stopped() const { return stopped_; }

protected:
  COutlinesArray outlines_;
  std::string name_;
  int32_t fondId_ = 0;
  int32_t third_ = 0;
  std::unique_ptr<CBmpFont> font_;
  CPixMap work_;
  const SImportSheet* sheet_;
  std::string progressFormat_;
  int32_t current_ = 0;
  int32_t count_ = 0;
  std::unique_ptr<plat::StatusViewer> status_;
  bool stopped_ = false;
  std::vector<int32_t> indexMap_;
};
