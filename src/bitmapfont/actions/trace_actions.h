// Moving glyphs between their two shapes: tracing a bitmap into an outline (autotraced curves
// or exact pixel edges), rendering an outline into the bitmap (replacing it, or filled into
// it), and clearing either. Outlines have an em of 1000 at the font's pixel size.
#pragma once

#include <cstdint>
#include <memory>

#include "bitmapfont/actions/font_action.h"
#include "platform/core/trace_options.h"

class CRasterizer;

class CTraceContoursAction : public CFontTransformAction {
public:
  // Without options the stored tracer options of the settings are used. With a don't-ask flag
  // that is set, the options dialog shows only while Ctrl is held.
  CTraceContoursAction(int32_t kind, CBmpFont* font, TRACEOPTIONS* options = nullptr, int32_t* dontAsk = nullptr);
  bool AskParameters() override;
  bool TransformGlyph(bool done) override;
  // The preview: traced with the dialog's own options; the work image then shows the 1-bit
  // picture the tracer saw.
  bool ApplyToGlyph(CGlyph* glyph) override;
  bool DialogShown() const { return dialogShown_; }

private:
  int32_t* dontAsk_;
  int16_t pixelsX_;
  int16_t pixelsY_;
  bool dialogShown_ = false;
  TRACEOPTIONS* options_;
};

class CTracePixelsAction : public CFontTransformAction {
public:
  CTracePixelsAction(int32_t kind, CBmpFont* font);
  bool TransformGlyph(bool done) override;

private:
  int16_t pixelsX_;
  int16_t pixelsY_;
};

class CRasterizeAction : public CFontTransformAction {
public:
  // titleId -1: "Rasterize Outline". Depth 1 renders black and white, deeper fonts grey.
  CRasterizeAction(int32_t kind, CBmpFont* font, int32_t titleId = -1);
  ~CRasterizeAction() override;
  bool TransformGlyph(bool done) override;

protected:
  // The glyph's outline rendered at the font's pixel sizes, y downwards; null without one.
  std::unique_ptr<CPixMap> Render(const CGlyph& glyph) const;

  std::unique_ptr<CRasterizer> rasterizer_;
};

// Fills the outline, moved by the dialog's offsets, into the existing bitmap with the dialog's
// colour; the bitmap grows to hold it.
class CFillContourAction : public CRasterizeAction {
public:
  CFillContourAction(int32_t kind, CBmpFont* font) : CRasterizeAction(kind, font, -1) {}
  bool AskParameters() override;
  bool TransformGlyph(bool done) override;
};

class CClearOutlineAction : public CFontTransformAction {
public:
  CClearOutlineAction(int32_t kind, CBmpFont* font) : CFontTransformAction(kind, font, 50422) {}
  bool TransformGlyph(bool done) override;
};

class CClearBitmapAction : public CFontTransformAction {
public:
  CClearBitmapAction(int32_t kind, CBmpFont* font) : CFontTransformAction(kind, font, 50423) {}
  bool TransformGlyph(bool done) override;
};
