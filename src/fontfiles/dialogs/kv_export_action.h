// Image > Place Into Font's last step: every glyph of a bitmap font, with its outline or one
// traced on the spot, its bitmap, name, Unicode values and advance, goes to the outline editor
// in one transaction over the link (into a new font with the bitmap font's names and metrics,
// or into a font open there), or into a KGX font file when the settings ask for one or the
// editor cannot be reached and the user agrees.
//
//   CKVExportAction action(1, &font, 1, &traceOptions, &dontAsk, &settings.ImageImport.OutlineMode);
//   action.Run();
#pragma once

#include <cstdint>
#include <string>

#include "bitmapfont/actions/font_action.h"
#include "platform/core/trace_options.h"

class FONT;
struct CKVImportTarget;
struct LinkGlyphList;

class CKVExportAction : public CFontTransformAction {
public:
  CKVExportAction(int32_t kind, CBmpFont* font, int32_t stored, TRACEOPTIONS* options, int32_t* dontAsk,
                  int32_t* outlineMode);
  // Glyphs in place of those of an editor font, when the editor takes them so.
  CKVExportAction(CBmpFont* font, CKVImportTarget* target, TRACEOPTIONS* options, int32_t* dontAsk,
                  int32_t* outlineMode);
  ~CKVExportAction() override;

  // ceil(value x 1000 / pixel size - 0.5): font metrics in units of 1/1000 em.
  int32_t Scale(int32_t value) const;
  // The questions before the loop: 1 to go on, 0 to cancel.
  int32_t Options();
  // The current glyph into a link glyph of the list.
  int32_t ProcessGlyph();
  // The transaction with the editor, or the KGX file.
  void Finish();
  // Writes the glyphs as a KGX file where the user chooses; the dialog's answer (1 for OK).
  int32_t SaveAsKgx(std::string& path);
  // The name of the image the glyphs come from: the file's name proposed when the font has none.
  void SetImageName(const std::string& name) { imageName_ = name; }
  static void ReportLinkError(int32_t code);
  // The save dialog of a KGX file proposing `name`; false when the user cancels.
  static bool ChooseKgxPath(const std::string& name, std::string& path);
  // The names and style of the bitmap font on an outline font of 1000 units per em.
  static void FillOutlineFontInfo(const CBmpFont& bitmapFont, FONT& font);

  int32_t Target() const { return target_; }
  int32_t Processed() const { return glyphCount_; }
  LinkGlyphList* Glyphs() const { return glyphs_; }

  // The framework's steps.
  bool AskParameters() override { return Options() == 1; }
  // Shows the bitmap as the tracer will see it, thresholded.
  bool ApplyToGlyph(CGlyph* glyph) override;
  bool TransformGlyph(bool done) override;
  void End() override { Finish(); }

private:
  TRACEOPTIONS* options_;
  int32_t* dontAsk_;
  int32_t* outlineMode_;
  double scale_;
  LinkGlyphList* glyphs_ = nullptr;
  int32_t glyphCount_ = 0;
  int32_t stored_;
  int32_t target_ = 1;  // 1 a new font, k + 2 the editor's font k
  int32_t replaceForm_ = 0;
  CKVImportTarget* importTarget_ = nullptr;
  bool previewMade_ = false;
  std::string imageName_;
};
