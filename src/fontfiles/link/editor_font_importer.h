// A font of the outline editor made into a new bitmap font: its information, each glyph's
// outline rasterised at the font's pixel size (the outline kept on request), and its kerning.
// The session stays open from Open until the importer is destroyed.
//
//   CKorvaneFontImporter importer(&sheet, editorFontIndex);
//   if (importer.Open()) font.reset(importer.Import(pointSize));
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bitmapfont/actions/font_importer.h"

class COutlineContour;
class CRasterizer;
class GLYPH;
struct LinkSession;
template <typename T>
class GROWARRAY;

// The message of a link failure code; 138 asks for a KGX file instead, unknown codes say the
// editor did not answer in time.
std::string LinkErrorText(int32_t code);

// The whole-font download's progress: 0 opens the progress window over `value` glyphs, 1
// moves it (1 when the user stopped), 2 closes it.
int32_t LinkFetchProgress(int32_t phase, int32_t value);

class CKorvaneFontImporter : public CFontImporter {
public:
  CKorvaneFontImporter(const SImportSheet* sheet, int32_t fontIndex);
  ~CKorvaneFontImporter() override;

  // Opens the session and downloads the font; 1 on success (also with no font chosen), 0 when
  // the editor failed.
  int32_t Open();
  bool CreateFont(int32_t pointSize, int32_t resolutionX, int32_t resolutionY) override;
  int32_t GetGlyphCount() override { return glyphCount_; }
  CGlyph* NextGlyph(int32_t number) override;
  void Finish() override;

  // The message of a link failure (caption "Lumitrac 5", stop icon).
  static void ReportError(int32_t code);

  // The glyph takes its outline as well as its image.
  bool keepOutlines = false;
  double Scale() const { return scale_; }
  int32_t UnitsPerEm() const { return unitsPerEm_; }

private:
  int32_t fontIndex_;
  LinkSession* session_ = nullptr;
  GROWARRAY<GLYPH*>* glyphs_ = nullptr;
  int32_t glyphCount_ = 0;
  double scale_ = 1.0;
  int32_t unitsPerEm_ = 1000;
  std::unique_ptr<CRasterizer> rasterizer_;
  std::unique_ptr<COutlineContour> outline_;
};
