/*
 * Converts an image to another colour depth, using the settings from the depth dialog. CopyRegion
 * chooses the colour table and makes the result image, then ProcessInPlace fills it from the
 * source remembered in between, so the source must live until both have run. The settings are
 * shared through ColorModeChange and ColorModeValues. A variant for a font's sample takes its
 * adaptive colours from the font's glyphs.
 */
#include "editor/actions/color_mode.h"

#include <algorithm>
#include <cstdint>

#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/tables/color_tables.h"
#include "editor/dialogs/change_depth_dialog.h"
#include "imagedoc/dialogs/new_image_dialogs.h"
#include "pixmap/colour/color_quantizer.h"
#include "pixmap/core/pix_map.h"

using namespace plat;

SColorModeChange& ColorModeChange() {
  static SColorModeChange change;
  return change;
}

void ResetColorModeChange() { ColorModeChange() = SColorModeChange{}; }

SColorRGBA MatteColour() {
  const SColorModeChange& c = ColorModeChange();
  return SColorRGBA(255, c.matte[0], c.matte[1], c.matte[2]);
}

SColorThreshold ColorModeThreshold() {
  const SColorModeValues& v = ColorModeValues();
  SColorThreshold t;
  // Quality serves as the threshold, limited to 0 to 100. Method 1 is translated to kThrDarkness,
  // and other methods pass through as they are.
  t.Threshold = std::clamp(v.quality, 0, 100);
  t.ThrMode = v.method == 1 ? kThrDarkness : v.method;
  t.ThrColor = v.thresholdColor & 0xFFFFFF;
  return t;
}

// ---- the image's colour mode ----

CImageChangeColorAction::~CImageChangeColorAction() { ForgetTable(); }

// Only an adaptive table is owned. One from the shared table array is borrowed and must not be
// deleted.
void CImageChangeColorAction::ForgetTable() {
  if (owned_) delete table_;
  table_ = nullptr;
  owned_ = 0;
}

bool CImageChangeColorAction::AskParameters() {
  const CPixMap* image = target ? target->image : nullptr;
  if (!image) return false;
  const int32_t depth = image->GetDepth();
  // Index 1 is the preselection when the image's palette matches no known table.
  int32_t index = 1;
  if (depth >= 2 && depth <= 8 && image->GetPalette())
    if (const ColorTableArray* tables = GetColorTableArray())
      if (const CColorTable* found = tables->FindByPalette(depth, image->GetPalette().get()))
        index = std::max(1, tables->IndexOf(depth, found));
  CChangeDepthDialog dlg(this, depth, index, image->HasGrayPalette());
  dlg.width = image->Width();
  dlg.height = image->Height();
  return dlg.DoModal() == IDOK;
}

CColorTable* CImageChangeColorAction::MakeAdaptiveTable(const CPixMap& source, int32_t depth) {
  const int64_t pixels = int64_t{source.Width()} * source.Height();
  // The product is formed in 64 bits, since 50000 by 50000 pixels is already more than an int32_t
  // holds.
  CNeuralQuantizator quantiser(static_cast<int32_t>(std::clamp<int64_t>(pixels, 1, INT32_MAX)));
  const SColorRGBA matte = MatteColour();
  quantiser.AddImage(source, matte);
  const int16_t level = static_cast<int16_t>(ColorModeValues().adaptiveLevel);
  // The depth in bits becomes a number of colours: 4 gives 16, 8 gives 256.
  PaletteRef palette = quantiser.GetPalette(static_cast<int16_t>(1 << depth), level, matte);
  // The caller owns the new table; CopyRegion records that in owned_.
  return new CColorTable("Custom", static_cast<uint16_t>(depth), palette, false);
}

CPixMap* CImageChangeColorAction::CopyRegion(const CPixMap& source, const Rect& rect) {
  source_ = &source;
  // Drops the table of an earlier run before its pointer is overwritten below.
  ForgetTable();
  unchanged_ = 0;
  const int32_t depth = ColorModeValues().depth;
  // Rows too wide for the new depth leave the image as it is: a copy is returned, and unchanged_
  // keeps ProcessInPlace from touching it.
  if (GetMaxRowPixels(depth) < source.Width()) {
    unchanged_ = 1;
    return new CPixMap(source, true);
  }
  if (depth >= 2 && depth <= 8) {
    if (ColorModeValues().adaptive) {
      table_ = MakeAdaptiveTable(source, depth);
      owned_ = table_ ? 1 : 0;
    } else if (const ColorTableArray* tables = GetColorTableArray()) {
      table_ = tables->FindStandard(depth, ColorModeValues().colorTable);
    }
  }
  return new CPixMap(rect, depth, table_ ? table_->Palette() : PaletteRef{});
}

CPixMap* CImageChangeColorAction::MakeNewImage(CPixMap* image) {
  if (!image) return nullptr;
  // Held by a unique_ptr so that an exception during conversion frees it; release then hands it to
  // the caller.
  std::unique_ptr<CPixMap> result(CopyRegion(*image, image->GetBounds()));
  ProcessInPlace(result.get(), nullptr);
  return result.release();
}

void CImageChangeColorAction::ProcessInPlace(CPixMap* result, const CPixMap*) {
  if (!result || !source_ || unchanged_) return;
  const int32_t depth = result->GetDepth();
  const bool dither = ColorModeChange().dithering != 0;
  // Depth 1 without dithering goes by the threshold, and dithering at up to 8 bits uses CopyTo.
  // The rest, which includes 2 to 8 bits without dithering and all greater depths, is converted
  // against the matte.
  if (depth == 1 && !dither)
    source_->ConvertInto(*result, ColorModeThreshold());
  else if (depth <= 8 && dither)
    source_->CopyTo(*result);
  else
    result->ConvertFrom(*source_, MatteColour());
}

// ---- a font's sample ----

CChangeDepthImageAction::CChangeDepthImageAction(CPixMap* sample, CBmpFont* font)
    : CImageChangeColorAction(&sampleTarget_), sampleTarget_(nullptr), font_(font) {
  // The base is given the address of sampleTarget_ before that member is constructed, so the image
  // is set only here.
  sampleTarget_.image = sample;
}

CColorTable* CChangeDepthImageAction::MakeAdaptiveTable(const CPixMap& source, int32_t depth) {
  if (!font_) return CImageChangeColorAction::MakeAdaptiveTable(source, depth);
  // The quantiser is sized by the area of the font's glyphs instead of the sample's pixels,
  // because the colours come from the glyphs.
  const int64_t area = font_->glyphs.GetTotalArea();
  CNeuralQuantizator quantiser(static_cast<int32_t>(std::clamp<int64_t>(area, 1, INT32_MAX)));
  SColorRGBA matte = MatteColour();
  return font_->MakeColorTableFromGlyphs(static_cast<int16_t>(depth), ColorModeValues().adaptiveLevel, &matte,
                                         &quantiser, nullptr);
}
