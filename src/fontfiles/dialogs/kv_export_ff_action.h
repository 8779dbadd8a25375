// "Outline Pixelfont Export": every dark pixel of a bitmap font becomes a small outline
// primitive (square, circle, bar, cross or a shape by its luminance) on a grid of the target
// size, so that the outline font shows the pixel font. The font goes to the outline editor as
// one KGX image (command 29) or into a KGX file. The options are program-wide
// (FontDialogValues().pixelExport), asked through FontDialog::pixelExport.
//
//   CKVExportFFAction action(1, &font, 1);
//   action.Run();
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bitmapfont/actions/font_action.h"

class FONT;
class GLYPH;
struct CKVImportTarget;

// The options of one conversion, in font units where it says so.
struct SPixelPrimitiveOptions {
  int32_t kind = 1;        // 1 squares .. 8 X crosses, 9 none, 10 shapes by luminance
  int32_t step = 125;      // font units per source pixel
  int32_t extension = 0;   // added to every edge of a cell
  int32_t horizontalScale = 100;  // percent
  int32_t verticalScale = 100;    // percent
  double primitiveWidth = 10;     // percent of a cell
  int32_t overlap = 0;
  double outlineScale = 1.0;      // for the glyph's own outline
};

class CKVExportFFAction : public CFontTransformAction {
public:
  // A glyph with more set pixels stops the export.
  static constexpr int32_t kMaxSourcePixels = 750;
  // A pixel counts only when its darkness is above this.
  static constexpr int32_t kMinDarkness = 25;

  CKVExportFFAction(int32_t kind, CBmpFont* font, int32_t bringToFront);
  // A session of its own (user value 0), the font brought to the front afterwards. The link
  // takes nothing from `session`.
  CKVExportFFAction(CBmpFont* font, const CKVImportTarget* session);
  ~CKVExportFFAction() override;

  // ceil(1000 / size - 0.5).
  static int32_t StepForSize(int32_t targetSize);
  // The glyph's pixels as primitives, with its advance, name, values and own outline (as an
  // instance); work is the action's work image in the font's format.
  static std::unique_ptr<GLYPH> ConvertGlyph(CPixMap& work, CGlyph& glyph, const SPixelPrimitiveOptions& options);
  // Darkness 0 (white) .. 255 (black) of a pixel; outside the image, of the background.
  static int32_t Darkness(const CPixMap& image, int32_t x, int32_t y);
  // Pixels of the glyph darker than kMinDarkness.
  static int32_t CountSetPixels(CPixMap& work, CGlyph& glyph);

  int32_t Options();
  // Appends the current glyph's conversion unless skipped.
  void ProcessGlyph(bool skip);
  void Finish();

  int32_t EditorTarget() const { return editorTarget_; }
  int32_t Step() const { return options_.step; }
  FONT* OutlineFont() const { return font2_.get(); }
  // The KGX image Finish made (empty before).
  const std::string& Image() const { return image_; }

  bool AskParameters() override { return Options() == 1; }
  bool Prepare() override;
  // Previews convert through ConvertGlyph; the bitmap never changes.
  bool ApplyToGlyph(CGlyph*) override { return false; }
  bool TransformGlyph(bool done) override;
  void End() override { Finish(); }

private:
  void FillFont();
  void SaveImage();

  int32_t targetSize_ = 8;
  int32_t bringToFront_;
  int32_t ownSession_ = 0;
  int32_t editorTarget_ = 1;  // 1 a new font, k + 2 the editor's font k
  SPixelPrimitiveOptions options_;
  std::unique_ptr<FONT> font2_;
  std::string image_;
};
