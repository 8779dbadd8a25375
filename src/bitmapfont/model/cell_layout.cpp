// Glyphs shown in cells: the cell and origin for a glyph, the fit of a whole font into a
// rectangle, the plain copy of a glyph into an image, and the drawing of a glyph centred in a
// cell with its cached reduced rendering.
#include <algorithm>
#include <cstdlib>

#include "bitmapfont/model/bmp_font.h"
#include "foundation/text_utils.h"
#include "outlineview/outline_contour.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/app_settings.h"
#include "platform/gdi/dc.h"
#include "ui/draw_dc.h"

namespace {

// Percentages of the pixel size, the descender counted as negative below the baseline. At 20
// pixels the defaults give 17 above and 5 below.
struct FitSettings {
  int32_t ascender = 85;
  int32_t descender = -25;
};

// Without application settings the defaults of FitSettings stand.
FitSettings Fit() {
  FitSettings f;
  if (const SAppSettings* s = plat::AppSettings()) {
    f.ascender = s->Editor.FitAscender;
    f.descender = s->Editor.FitDescender;
  }
  return f;
}

}  // namespace

// Makes a cell that holds both the font's bounding box and the given glyph, with the origin on the
// baseline. With a null glyph only the font counts and the origin is not centred.
void CBmpFont::GetGlyphCellRect(const CGlyph* glyph, bool enlarge, int32_t minWidth, int32_t minHeight,
                                plat::Point& origin, plat::Rect& cell) {
  const FitSettings fit = Fit();
  const int32_t p = PixelSize(true);
  const int16_t* box = FontBoundingBox();
  const int32_t w = box[0], h = box[1], x = box[2], y = box[3];
  // At 20 pixels, with a box of 18 by 22 at x -1, y -5 and the default settings, the ascent is
  // max(17, 17) = 17 and the descent max(5, 5) = 5, which half the ascent then raises to 8.
  int32_t ascent = std::max(h + y, fit.ascender * p / 100);
  int32_t descent = std::max(y < 0 ? -y : 0, -(fit.descender * p / 100));
  descent = std::max(descent, ascent / 2);
  int32_t left = x < 0 ? -x : 0;
  int32_t right = std::max(w + x, p);
  const int32_t a = glyph ? std::max<int32_t>(glyph->Advance(), 0) : 0;
  if (glyph) {
    ascent = std::max(ascent, glyph->Height() + glyph->YOffset());
    right = std::max(right, a);
    left = std::max(left, glyph->XOffset() < 0 ? -glyph->XOffset() : 0);
    descent = std::max(descent, glyph->YOffset() < 0 ? -glyph->YOffset() : 0);
  }
  int32_t width = static_cast<int16_t>(right + left);
  int32_t height = static_cast<int16_t>(descent + ascent);
  // An enlarged cell grows by half and ignores minWidth and minHeight.
  if (enlarge) {
    width = width * 3 / 2;
    height = height * 3 / 2;
    ascent = ascent * 3 / 2;
    right = right * 3 / 2;
    left = left * 3 / 2;
  } else {
    if (height < minHeight) {
      // Two thirds of the missing height go above the baseline and the rest below: raising 25 to
      // 40 adds 10 to the ascent.
      ascent += 2 * ((minHeight - height) / 3);
      height = minHeight;
    }
    if (width < minWidth) {
      const int32_t t = (minWidth - width) / 3;
      left += t;
      right += 2 * t;
      width = minWidth;
    }
  }
  cell = plat::Rect{0, 0, width, height};
  origin = plat::Point{left, ascent};
  // Centres the advance in the room between left and right: with left 1, right 20 and an advance
  // of 9 the origin moves to 1 + (20 - 9 - 1) / 2 = 6. A glyph too wide for that starts at left.
  if (glyph && a < right && a + left < right) origin.x = left + (right - a - left) / 2;
}

// With limit, or with a step of 1 or less, the origin is (0, ascent), counted from the font's own
// box and not from rect. Otherwise the font stays at its natural size, the result is 1 and the
// origin is in rect's coordinates.
int32_t CBmpFont::FitInRect(const plat::Rect& rect, bool limit, int32_t maxZoom, plat::Point& origin) {
  const plat::Rect inset{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
  const int16_t* bb = FontBoundingBox();
  const int32_t ascent = dimensions.Get(CFontDimensions::kFontAscent);
  const plat::Rect box{0, 0, bb[0], ascent + dimensions.Get(CFontDimensions::kFontDescent)};
  int32_t zoom = RectZoomStep(box, inset);
  if (limit) {
    zoom = std::min(zoom, maxZoom);
    origin = plat::Point{0, ascent};
    return zoom;
  }
  if (zoom > 1) {
    const int32_t insetW = RectWidth(inset), insetH = RectHeight(inset);
    const int32_t fontW = bb[0] + bb[2];
    // In an inset from 1 to 101, a font 20 wide starts at 1 + (100 - 20) / 2 = 41. A font that
    // does not fit starts at the inset's edge.
    origin.x = fontW < insetW ? inset.left + (insetW - fontW) / 2 : inset.left;
    origin.y = ascent + (RectHeight(box) < insetH ? inset.top + (insetH - RectHeight(box)) / 2 : inset.top);
    return 1;
  }
  origin = plat::Point{0, ascent};
  return zoom;
}

void CBmpFont::DrawGlyph(CGlyph* glyph, const plat::Point& origin, CPixMap* target) const {
  if (!glyph || !target) return;
  CPixMap work;
  InitPixMap(&work);
  glyph->ToPixMap(&work, false);
  if (work.HasPixels()) {
    plat::Rect dest = work.GetBounds();
    // The image's bounds are relative to the glyph origin, so moving them by origin puts the
    // baseline at origin.y.
    dest.Offset(origin.x, origin.y);
    target->Blit(work, plat::Point{work.GetBounds().left, work.GetBounds().top}, dest, nullptr, 0);
  }
  work.Attach(nullptr, 0, 0, 0, 0, 0, false);
}

namespace {

// The one 32-bit image through which cached cell renderings are drawn.
CPixMap& PreviewImage() {
  // One image is shared by all DrawInCell calls, so calls must not overlap, and none leaves it
  // attached to a glyph's bits.
  static CPixMap image;
  return image;
}

}  // namespace

// Chooses a zoom from the cell's height, takes the glyph's bitmap or else its outline, and draws
// it centred and clipped. A zoom of -m means reduced m times; it is returned even when nothing is
// drawn.
int32_t CGlyph::DrawInCell(CDrawDC& dc, const plat::Rect& cell, CPixMap* work, int32_t pixelSize, bool limit,
                           int32_t maxZoom, bool useOutline, plat::Point* origin) {
  const FitSettings fit = Fit();
  int32_t ascent = fit.ascender * pixelSize / 100;
  int32_t total = ascent - fit.descender * pixelSize / 100;
  const int32_t ch = cell.bottom - cell.top;
  int32_t zoom = 1;
  if (ch != 0 && total != 0 && ch != total) {
    zoom = std::abs(ch) > std::abs(total) ? ch / total : -(2 * total) / ch;
    if (zoom == 0) zoom = 1;
  }
  if (limit) zoom = std::min(zoom, maxZoom);

  const CPixMap* image = nullptr;
  bool ownBitmap = false;
  if (HasImage()) {
    ToPixMap(work, false);
    image = work;
    ownBitmap = true;
  } else if (useOutline && HasOutline()) {
    // An outline is rendered at its final size, so it is drawn with zoom 1 and never goes through
    // the preview.
    int32_t size = pixelSize;
    if (zoom > 1) {
      ascent *= zoom;
      size *= zoom;
    } else if (zoom < 0) {
      ascent /= -zoom;
      size /= -zoom;
    }
    image = outline_->GetGreyImage(size, 50);
  }
  if (!image || !image->HasPixels()) {
    // On this way out origin is not written, so the caller must not rely on it.
    if (ownBitmap) work->Attach(nullptr, 0, 0, 0, 0, 0, false);
    return zoom;
  }
  plat::Rect box = image->GetBounds();
  box.Offset(-box.left, ascent);
  if (ownBitmap) {
    if (limit && zoom >= 2) {
      box = plat::Rect{box.left * zoom, box.top * zoom, box.right * zoom, box.bottom * zoom};
      ascent *= zoom;
      total *= zoom;
    } else if (zoom < 0) {
      const int32_t m = -zoom;
      const int32_t w = box.Width(), h = box.Height();
      box.left /= m;
      // Rounded up so that a thin glyph does not vanish: a width of 3 reduced 4 times is (3 + 3) /
      // 4 = 1 pixel.
      box.right = box.left + (w + m - 1) / m;
      box.top /= m;
      box.bottom = box.top + (h + m - 1) / m;
      ascent /= m;
      total /= m;
    }
  }
  const int32_t top = cell.top + (ch - total) / 2;
  // Across the cell the image's own width is centred, not the advance.
  box.Offset(cell.left + (cell.Width() - box.Width()) / 2 - box.left, top);
  if (origin) *origin = plat::Point{0, top + ascent};
  if (box.IsEmpty()) {
    if (ownBitmap) work->Attach(nullptr, 0, 0, 0, 0, 0, false);
    return zoom;
  }

  const CPixMap* drawn = image;
  int32_t drawZoom = ownBitmap ? zoom : 1;
  CPixMap& preview = PreviewImage();
  if (ownBitmap) {
    // Only the size is compared, as the position is set anew below. Code that changes the glyph's
    // pixels must drop the preview itself.
    if (preview_ && previewRect_.Width() == box.Width() && previewRect_.Height() == box.Height()) {
      drawn = &preview;
      drawZoom = 1;
    } else {
      FreePreview();
      // A preview row takes 4 bytes a pixel and may not pass 0x7FFF bytes, so the widest is 8191
      // pixels. Wider images are drawn straight from the bitmap with the zoom.
      if (NeedsReduction(box) && box.Width() * 4 <= 0x7FFF) {
        uint8_t* bits = NewPreview(box);
        ClearPixelBuffer(static_cast<size_t>(box.Width()) * box.Height() * 4, 32, bits);
        preview.SetPixelFormat(32, nullptr);
        preview.Attach(bits, static_cast<uint16_t>(box.Width() * 4), box.left, box.top, box.right, box.bottom, false);
        CPixMap::CopyZoomed(*image, preview, plat::Point{image->GetBounds().left, image->GetBounds().top},
                            static_cast<int16_t>(zoom), box);
        drawn = &preview;
        drawZoom = 1;
      }
    }
    // On a cache hit this is where the stored bits are attached, at the box of this call, so one
    // rendering serves cells at different places.
    if (drawn == &preview) {
      preview.SetPixelFormat(32, nullptr);
      preview.Attach(preview_, static_cast<uint16_t>(previewRect_.Width() * 4), box.left, box.top, box.right,
                     box.bottom, false);
    }
  }
  plat::DC* target = dc.bufferDC ? dc.bufferDC : dc.drawDC;
  if (target) {
    const int32_t level = target->SaveDC();
    target->IntersectClipRect(cell);
    drawn->Draw(plat::Point{drawn->GetBounds().left, drawn->GetBounds().top}, *target, static_cast<int16_t>(drawZoom),
                box, nullptr, nullptr);
    target->RestoreDC(level);
  }
  // The shared image outlives the glyph, so it must let go of bits that FreePreview may later
  // release.
  preview.Attach(nullptr, 0, 0, 0, 0, 0, false);
  if (ownBitmap) work->Attach(nullptr, 0, 0, 0, 0, 0, false);
  return zoom;
}
