// The glyph sheet: the bitmaps of the glyphs an action's target yields drawn into one picture,
// in a grid or packed in rows, with where each glyph went; and its export as an image file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bitmapfont/actions/font_action.h"
#include "foundation/lcomparator.h"
#include "foundation/tarray.h"

// Where one glyph went on the sheet.
struct SRelGlyphInfo {
  int32_t index;
  int32_t dx, dy;   // added to the glyph's own coordinates
  int32_t rect[4];  // left, top, right, bottom on the sheet
};

class CRelGlyphInfoComparator : public LComparator {
public:
  int32_t Compare(const void* a, const void* b, uint32_t sizeA, uint32_t sizeB) const override;
  LComparator* Clone() const override { return new CRelGlyphInfoComparator; }
};

// Message texts of a layout that fails.
inline constexpr int32_t kSheetTooBig = 50143;
inline constexpr int32_t kSheetNoMemory = 50144;

class CMakePixMapAction : public CFontTransformAction {
public:
  CMakePixMapAction(int32_t kind, CBmpFont* font, int32_t titleId);
  ~CMakePixMapAction() override;

  bool ShowsProgress() override { return false; }
  bool AlwaysAsks() override { return false; }
  bool RepeatsGlyphs() override { return true; }
  bool AskParameters() override { return true; }
  // The layout and the sheet; false, with the message shown, when they cannot be made.
  bool Prepare() override;
  bool TransformGlyph(bool done) override;
  bool HasHooks() override { return false; }
  // Whether layout failures are shown to the user.
  virtual bool ReportsErrors() { return true; }

  void SetGrid(bool grid) { grid_ = grid ? 1 : 0; }
  const CPixMap* Sheet() const { return sheet_.get(); }
  // The placement of a glyph; false when it was not placed.
  bool GetGlyphInfo(int32_t index, SRelGlyphInfo& info) const;
  int32_t Columns() const { return columns_; }
  // The code of the message a failed layout gave (0 none).
  int32_t LayoutError() const { return layoutError_; }

private:
  bool GridValid(int32_t columns, int32_t steps, int32_t& width, int32_t& height) const;
  bool Fail(int32_t messageId);

  TArray<SRelGlyphInfo> placed_{new CRelGlyphInfoComparator, true};
  std::vector<SRelGlyphInfo> packed_;  // the packed layout in the target's order
  int32_t layoutReady_ = 0;
  int32_t grid_ = 1;
  std::unique_ptr<CPixMap> sheet_;
  int32_t passed_ = 0;
  int32_t originX_ = 0, originY_ = 0, columns_ = 0, cellWidth_ = 0, cellHeight_ = 0;
  uint16_t gap_;
  int32_t nextPacked_ = 1;
  int32_t layoutError_ = 0;
};

// Saves the sheet as an image file chosen in the image-save dialog.
class CPictureExportAction : public CMakePixMapAction {
public:
  CPictureExportAction(int32_t kind, CBmpFont* font) : CMakePixMapAction(kind, font, 50180) {}
  bool ShowsProgress() override { return true; }
  bool AlwaysAsks() override { return true; }
  bool AskParameters() override;
  void End() override;
  bool Saved() const { return saved_; }

private:
  std::string path_;
  bool replace_ = false;
  int32_t fileType_ = 2;
  bool saved_ = false;
};
