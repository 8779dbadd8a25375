/*
 * Moves glyph shapes between bitmap and outline. The tracing actions borrow a glyph's pixels
 * through work_, build a new COutlineContour from them and hand it to the glyph. The rendering
 * actions go the other way through Render, whose picture either replaces the bitmap or serves as
 * the mask of a colour fill. Both directions use the font's pixel sizes, so the two shapes stay at
 * one scale. Parameters travel through the shared FontDialogValues(), which the dialogs fill
 * before TransformGlyph or the preview reads them.
 */
#include "bitmapfont/actions/trace_actions.h"

#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/actions/font_parameters.h"
#include "outlineview/outline_contour.h"
#include "outlineview/rasterizer.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/io/pix_map_dib.h"
#include "platform/core/app_settings.h"
#include "platform/core/key_state.h"

namespace {

// Units per em of the outlines traced here: in a font of 20 pixels per em, one pixel is 50 units.
constexpr double kOutlineEm = 1000;
constexpr int32_t kMakeOutlineTitle = 50424;
constexpr int32_t kRasterizeTitle = 50425;

// The result is never null. Without application settings it points to one static set, so options
// written back after the dialog last as long as the program runs.
TRACEOPTIONS* StoredTracerOptions() {
  static TRACEOPTIONS defaults;
  SAppSettings* settings = plat::AppSettings();
  return settings ? &settings->Tracer : &defaults;
}

// Lets go of the glyph's bits however the work ends.
struct Release {
  CPixMap& work;
  // Attaching nothing leaves work_ empty instead of pointing at pixels that belong to the glyph.
  ~Release() { work.Attach(nullptr, 0, 0, 0, 0, 0, false); }
};

}  // namespace

// ---- tracing ----

CTraceContoursAction::CTraceContoursAction(int32_t kind, CBmpFont* font, TRACEOPTIONS* options, int32_t* dontAsk)
    : CFontTransformAction(kind, font, kMakeOutlineTitle),
      dontAsk_(dontAsk),
      pixelsX_(font ? font->PixelSize(true) : 0),
      pixelsY_(font ? font->PixelSize(false) : 0),
      options_(options ? options : StoredTracerOptions()) {}

// When the dialog is skipped, the trace runs with *options_ as it stands, and dialogShown_ stays
// false.
bool CTraceContoursAction::AskParameters() {
  if (dontAsk_ && *dontAsk_ && !IsControlKeyDown()) return true;
  dialogShown_ = true;
  auto& t = FontDialogValues().tracing;
  t.options = *options_;
  t.colour = font_ && font_->Depth() != 1;
  if (dontAsk_) t.dontAsk = *dontAsk_;
  const bool ok = AskFontDialog(FontDialog::tracingOptions, this);
  // The flag is written back before the answer is looked at, so it is kept even after a cancel;
  // the options are kept only on OK.
  if (dontAsk_) *dontAsk_ = t.dontAsk;
  if (ok) *options_ = t.options;
  return ok;
}

bool CTraceContoursAction::TransformGlyph(bool) {
  glyph_->ToPixMap(&work_, false);
  Release release{work_};
  // The unique_ptr owns the outline until release() passes it to the glyph, so an exception while
  // tracing leaks nothing.
  auto outline = std::make_unique<COutlineContour>(kOutlineEm);
  outline->TraceContours(work_, pixelsX_, pixelsY_, kOutlineEm, *options_, true);
  glyph_->SetOutline(outline.release());
  return true;
}

// Runs for a single glyph outside the usual loop, so it must set up the work image and glyph_
// itself.
bool CTraceContoursAction::ApplyToGlyph(CGlyph* glyph) {
  directCall_ = true;
  PrepareWork();
  glyph_ = glyph;
  const TRACEOPTIONS& preview = FontDialogValues().tracing.preview;
  {
    // This block ends the first loan of the pixels before work_ is attached to the glyph again
    // below.
    glyph->ToPixMap(&work_, false);
    Release release{work_};
    auto outline = std::make_unique<COutlineContour>(kOutlineEm);
    outline->TraceContours(work_, pixelsX_, pixelsY_, kOutlineEm, preview, true);
    glyph->SetOutline(outline.release());
  }
  // The reduction to black and white follows the trace, so the tracer above has read the pixels as
  // they were before it.
  glyph->ToPixMap(&work_, false);
  Release release{work_};
  if (work_.HasPixels()) {
    CPixMap mono(work_.GetBounds(), 1);
    work_.ConvertInto(mono, SColorThreshold{preview.Threshold, preview.ThrMode, static_cast<uint32_t>(preview.ThrColor)});
    work_.CopyFrom(mono);
    glyph->BitmapChanged();
  }
  return true;
}

CTracePixelsAction::CTracePixelsAction(int32_t kind, CBmpFont* font)
    : CFontTransformAction(kind, font, kMakeOutlineTitle),
      pixelsX_(font ? font->PixelSize(true) : 0),
      pixelsY_(font ? font->PixelSize(false) : 0) {}

bool CTracePixelsAction::TransformGlyph(bool) {
  glyph_->ToPixMap(&work_, false);
  Release release{work_};
  auto outline = std::make_unique<COutlineContour>(kOutlineEm);
  outline->TracePixels(work_, pixelsX_, pixelsY_, kOutlineEm, true);
  glyph_->SetOutline(outline.release());
  return true;
}

// ---- rendering ----

CRasterizeAction::CRasterizeAction(int32_t kind, CBmpFont* font, int32_t titleId)
    : CFontTransformAction(kind, font, titleId == -1 ? kRasterizeTitle : titleId) {
  // Chosen once from the font's depth and shared by all glyphs of the run; a null font gets the
  // grey rasterizer.
  if (font && font->Depth() == 1)
    rasterizer_ = std::make_unique<CBlackWhiteRasterizer>();
  else
    rasterizer_ = std::make_unique<CGraysRasterizer>(100);
}

// Defined here because the header only declares CRasterizer, and unique_ptr needs the complete
// type to delete it.
CRasterizeAction::~CRasterizeAction() = default;

std::unique_ptr<CPixMap> CRasterizeAction::Render(const CGlyph& glyph) const {
  if (!glyph.HasOutline()) return nullptr;
  return std::unique_ptr<CPixMap>(
      glyph.Outline()->Rasterize(font_->PixelSize(true), font_->PixelSize(false), 0, *rasterizer_, 1, 0));
}

bool CRasterizeAction::TransformGlyph(bool) {
  const std::unique_ptr<CPixMap> rendered = Render(*glyph_);
  if (!rendered) return false;
  glyph_->PlaceImage(&work_, rendered.get(), 0, 0, nullptr, nullptr, false);
  return true;
}

bool CFillContourAction::AskParameters() { return AskFontDialog(FontDialog::fillContour, this); }

bool CFillContourAction::TransformGlyph(bool) {
  const std::unique_ptr<CPixMap> rendered = Render(*glyph_);
  if (!rendered) return false;
  const auto& fill = FontDialogValues().fillContour;
  // dy counts upwards while image rows count downwards: a dy of 3 moves the shape up three rows.
  rendered->Offset(fill.dx, -fill.dy);
  const CAlphaChannel mask(*rendered, true, true);
  const plat::Rect area = rendered->GetBounds();
  glyph_->ReshapeBitmap(&work_, [&](CPixMap& image) {
    // The bounds grow to cover both: an image (0, 0, 10, 10) and an area (5, -2, 14, 8) give (0,
    // -2, 14, 10).
    const plat::Rect grown = plat::Union(image.GetBounds(), area);
    image.SetBounds(grown.left, grown.top, grown.right, grown.bottom, 0, true);
    struct Ink {
      CPixMap& image;
      SColorRGBA kept;
      ~Ink() { image.foreColor = kept; }
    } ink{image, image.foreColor};
    // The mask is painted in the image's foreground colour, which is changed only for this paint;
    // ink puts the old one back.
    image.foreColor = SColorRGBA::FromWord(fill.colour);
    image.PaintThroughMask(image, mask, area);
  });
  return true;
}

bool CClearOutlineAction::TransformGlyph(bool) {
  glyph_->DeleteOutline();
  return true;
}

bool CClearBitmapAction::TransformGlyph(bool) {
  glyph_->ClearBitmap();
  return true;
}
