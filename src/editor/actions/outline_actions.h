// The actions of Tools > Outline over an image's outline layer: Trace Bitmap builds it from the
// pixels (asking for the tracing options only while Ctrl is held), Rasterize turns it back into
// pixels, Clear empties it; Clear Bitmap clears the pixels. RegisterOutlineActions hands them to
// the editable views' command dispatch.
#pragma once

#include <cstdint>
#include <memory>

#include "editor/views/image_action.h"
#include "outlineview/outline_contour.h"
#include "pixmap/core/color_rgba.h"

struct TRACEOPTIONS;

// The em the tracers write in: outline units are pixels for a plain image, thousandths of an
// em for a glyph image.
inline int32_t TraceEm(int32_t pixelsPerEm) { return pixelsPerEm == 1 ? 1 : 1000; }

class CImageTraceAction : public CImageAction {
public:
  explicit CImageTraceAction(CImageActionTarget* target);
  static std::unique_ptr<CImageAction> Make(CImageActionTarget* target);

  // Without Ctrl the stored options apply; with it the tracing dialog, true on OK.
  bool AskParameters() override;
  // In the run: traces the image. In a preview: the black-and-white picture the trace sees.
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;
  // The traced outline replaces the layer; a failed trace leaves the layer as it was.
  int32_t ProcessOutline(COutlineContour* outline) override;
  // The trace itself: 0 or the failure's code.
  virtual int32_t Trace(const CPixMap& image, const TRACEOPTIONS& options);

  COutlineContour work;
  int32_t traceCode = 0;
};

class CImagePixelsTraceAction : public CImageTraceAction {
public:
  using CImageTraceAction::CImageTraceAction;
  bool AskParameters() override { return true; }
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;
};

class CImageRasterizeAction : public CImageAction {
public:
  explicit CImageRasterizeAction(CImageActionTarget* target);
  static std::unique_ptr<CImageAction> Make(CImageActionTarget* target);
  // Runs first: renders the outline (black and white into 1-bit images, grey otherwise).
  int32_t ProcessOutline(COutlineContour* outline) override;
  // The outline rendered with the rasteriser of the image's depth; null for an empty one.
  std::unique_ptr<CPixMap> Render(const COutlineContour& outline) const;
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;

  std::unique_ptr<CPixMap> rendered;
};

// Fill...: the outline's inside painted in the fill colour, shifted; settings kept while the
// program runs.
struct SFillSettings {
  SColorRGBA colour = SColorRGBA::FromWord(0xFF000000u);  // alpha is the opacity
  int32_t opacity = 255;
  int32_t shiftX = 0, shiftY = 0;                         // pixels, y upwards
};
SFillSettings& FillSettings();

class CImageFillContourAction : public CImageRasterizeAction {
public:
  explicit CImageFillContourAction(CImageActionTarget* target);
  static std::unique_ptr<CImageAction> Make(CImageActionTarget* target);
  bool AskParameters() override;
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;

private:
  void Paint(CPixMap& image, CPixMap& rendered);
};

class CImageClearOutlineAction : public CImageAction {
public:
  explicit CImageClearOutlineAction(CImageActionTarget* target);
  static std::unique_ptr<CImageAction> Make(CImageActionTarget* target);
  int32_t ProcessOutline(COutlineContour* outline) override;
};

class CImageClearBitmapAction : public CImageAction {
public:
  explicit CImageClearBitmapAction(CImageActionTarget* target);
  static std::unique_ptr<CImageAction> Make(CImageActionTarget* target);
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;
};

void RegisterOutlineActions();
