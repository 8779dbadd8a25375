// Image > Color Mode: the image converted to another depth, into black and white by the
// threshold options or by dithering, into a standard or an adaptive ("Custom") palette, or
// into 16 and 32 bits, flattened over the matte colour where colours lose their alpha. The new
// image replaces the old one through a CImageReplaceTarget, one undo record keeping the old.
// CChangeDepthImageAction is the same conversion over a sample of a bitmap font, the preview of
// the font's own colour-mode change; its adaptive palette is learnt from all the font's glyphs.
#pragma once

#include <cstdint>
#include <memory>

#include "editor/views/image_action.h"
#include "editor/views/targets.h"
#include "pixmap/core/color_rgba.h"
#include "pixmap/ops/threshold.h"

class CBmpFont;
class CColorTable;

// What the colour-mode dialog adds to the values every colour-mode dialog shares
// (ColorModeValues()): the matte colour, dithering and whether it was ever built.
struct SColorModeChange {
  uint8_t matte[3] = {255, 255, 255};  // red, green, blue
  int32_t dithering = 0;
  int32_t firstUse = 1;
};
SColorModeChange& ColorModeChange();
void ResetColorModeChange();
// The matte colour, opaque.
SColorRGBA MatteColour();
// The black-and-white conversion the shared values describe.
SColorThreshold ColorModeThreshold();

class CImageChangeColorAction : public CImageAction {
public:
  explicit CImageChangeColorAction(CImageActionTarget* target)
      : CImageAction(target, false, false, false, false) {}
  ~CImageChangeColorAction() override;
  bool AskParameters() override;
  CPixMap* CopyRegion(const CPixMap& image, const plat::Rect& rect) override;
  bool MakesNewImage() const override { return true; }
  CPixMap* MakeNewImage(CPixMap* image) override;
  void ProcessInPlace(CPixMap* result, const CPixMap* source) override;

  // The table the last CopyRegion chose (null at 16 and 32 bits).
  const CColorTable* Table() const { return table_; }

protected:
  // A "Custom" table of 1 << depth colours learnt from the source.
  virtual CColorTable* MakeAdaptiveTable(const CPixMap& source, int32_t depth);

private:
  void ForgetTable();

  CColorTable* table_ = nullptr;
  int32_t owned_ = 0;
  const CPixMap* source_ = nullptr;
  // The source was too wide for the new depth: the copy stays as it is.
  int32_t unchanged_ = 0;
};

class CChangeDepthImageAction : public CImageChangeColorAction {
public:
  // Over a sample picture of the font, which the caller keeps.
  CChangeDepthImageAction(CPixMap* sample, CBmpFont* font);
  CBmpFont* Font() const { return font_; }

protected:
  CColorTable* MakeAdaptiveTable(const CPixMap& source, int32_t depth) override;

private:
  CImageActionTarget sampleTarget_;
  CBmpFont* font_;
};
