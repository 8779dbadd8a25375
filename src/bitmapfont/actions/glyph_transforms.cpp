// Glyph operations of the font actions that need no resampling: depth conversion, trimming,
// erasing, inverting, moving, and the metric rules for side bearings and widths.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/model/font_errors.h"
#include "engine/core/points.h"
#include "outlineview/outline_contour.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/status_viewer.h"

namespace {

// Rounds before clamping, so 40000.2 is stored as 32767 instead of wrapping to a negative number.
int16_t SaturatedInt16(double v) { return static_cast<int16_t>(std::clamp(RoundToInt32(v), -32768, 32767)); }

// new / old x value, rounded; the value itself when there is no old one to scale by.
int16_t ScaledBy(int32_t value, int32_t newBase, int32_t oldBase) {
  if (oldBase == 0) return static_cast<int16_t>(value);
  // A value of 500 with the base going from 10 to 12 becomes 600.
  return SaturatedInt16(static_cast<double>(newBase) / oldBase * value);
}

// The value a rule sets from a current one: mode 1 keeps it, 3 adds, 4 subtracts, any other
// sets; unit 2 takes the rule's value as a percentage of the current one.
int32_t ApplyRule(int32_t mode, int32_t value, int32_t unit, int32_t current, int32_t percentOf) {
  if (mode == 1) return current;
  // With unit 2, a value of 50 and a current value of 20, v is 10: mode 3 then gives 30, mode 4
  // gives 10, and a setting mode gives 10.
  const int32_t v = unit == 2 ? RoundToInt32(value * static_cast<double>(percentOf) * 0.01) : value;
  return mode == 3 ? current + v : mode == 4 ? current - v : v;
}

}  // namespace

void CGlyph::ConvertDepth(int16_t newDepth, LogPalette* palette, bool colourPath, const SColorRGBA* ink,
                          const SThresholdOptions* options, CPixMap* work) {
  if (HasNoImage()) return;
  ToPixMap(work, false);
  // The caller's palette is passed on for depths 2 to 8 only; at other depths the new image gets
  // an empty palette reference.
  CPixMap converted(work->GetBounds(), newDepth, newDepth >= 2 && newDepth <= 8 ? PaletteRef(palette) : PaletteRef());
  // One-bit output is thresholded unless the caller asks for the colour path, which converts with
  // an ink colour instead. Null options or a null ink fall back to the defaults given here.
  if (newDepth == 1 && !colourPath) {
    const SThresholdOptions defaults{50, 1, 0};
    work->ConvertInto(converted, options ? *options : defaults);
  } else {
    converted.ConvertFrom(*work, ink ? *ink : SColorRGBA::FromWord(kColorInk));
  }
  // work still refers to the glyph's old bits, so it lets go of them before SetFromPixMap replaces
  // the bitmap.
  work->Attach(nullptr, 0, 0, 0, 0, 0, false);
  SetFromPixMap(&converted);
  depth_ = static_cast<uint16_t>(newDepth);
}

void CGlyphsList::ConvertGlyphDepths(int16_t depth, LogPalette* palette, bool colourPath, const SColorRGBA* ink,
                                     const SColorThreshold* options, CPixMap* work) {
  for (CGlyph* g : glyphs_) {
    // Glyphs without an image are not skipped: they go through AllocateBitmap with the new depth,
    // so the whole list is told of the change.
    if (g->HasImage())
      g->ConvertDepth(depth, palette, colourPath, ink, options, work);
    else
      g->AllocateBitmap(depth);
  }
}

void CGlyph::Trim(CPixMap* work) {
  if (HasNoImage()) return;
  // A box without width or height has no pixels to search for ink, so the bitmap is dropped
  // outright.
  if (width_ == 0 || height_ == 0) {
    ClearBitmap();
    return;
  }
  ToPixMap(work, true);
  work->TrimToContent(true);
  // Comes after the trim, because the trimmed width decides where each row's padding begins.
  work->ClearRowPadding();
  SetFromPixMap(work);
}

void CGlyph::RandomErase(CPixMap* work) {
  if (HasNoImage()) return;
  ToPixMap(work, false);
  // The erasing writes through work into the glyph's own bits, so nothing is copied back; the
  // notification below is what reports the change.
  work->RandomErase(128);
  work->Attach(nullptr, 0, 0, 0, 0, 0, false);
  Notify(kStaleBitmap);
}

void CGlyph::InvertInBox(CPixMap* work, const CBmpFont& font) {
  const plat::Rect box = BitmapRect();
  plat::Rect target;
  const_cast<CBmpFont&>(font).BoundingRect(target);
  // The box takes its height from the font and its width from the glyph: it reaches from the
  // origin to the advance, and further where the ink overhangs. Ink from -1 to 9 with an advance
  // of 12 gives -1 to 12.
  target.left = std::min<int32_t>(box.left, 0);
  target.right = std::max<int32_t>(box.right, advance_);
  // Depth and palette are read before the glyph is put into work, so they are those work had on
  // entry.
  const int depth = work->GetDepth();
  CPixMap image(target, depth, depth >= 2 && depth <= 8 ? work->GetPalette() : PaletteRef());
  if (HasImage()) {
    ToPixMap(work, false);
    image.Blit(*work, plat::Point{box.left, box.top}, box, nullptr, 0);
    work->Attach(nullptr, 0, 0, 0, 0, 0, false);
  }
  image.Invert();
  SetFromPixMap(&image);
  // The advance follows the right edge of the inverted box, so ink that reached 14 past an advance
  // of 12 makes the advance 14.
  SetAdvance(font, target.right);
}

// Shifts the drawing only; callers that want the advance to follow set it themselves. The result
// tells whether an outline or a bitmap was there to move.
bool CGlyph::MoveBy(double dx, double dy, double pixelsPerEm, bool withOutline) {
  bool moved = false;
  if (withOutline && HasOutline() && pixelsPerEm > 0) {
    // With 1000 units per em at 20 pixels per em a pixel is 50 units. A dx of 0.4 thus moves the
    // outline by 20 units, while the bitmap offset, kept in whole pixels, rounds back to where it
    // was.
    const double unitsPerPixel = outline_->GetUnitsPerEm() / pixelsPerEm;
    outline_->Offset(RoundToInt32(unitsPerPixel * dx), RoundToInt32(unitsPerPixel * dy));
    Notify(kStaleOutline);
    moved = true;
  }
  if (HasImage()) {
    xOffset_ = SaturatedInt16(xOffset_ + dx);
    yOffset_ = SaturatedInt16(yOffset_ + dy);
    Notify(kStaleBitmap);
    return true;
  }
  return moved;
}

void CGlyph::ScaleMetrics(double sx, double sy) {
  // Offsets are cut towards zero while sizes are rounded: at a factor of 0.75 an offset of 5
  // becomes 3, but a width of 5 becomes 4.
  yOffset_ = static_cast<int16_t>(std::clamp(std::trunc(yOffset_ * sy), -32768.0, 32767.0));
  xOffset_ = static_cast<int16_t>(std::clamp(std::trunc(xOffset_ * sx), -32768.0, 32767.0));
  const uint16_t newWidth = static_cast<uint16_t>(std::clamp(RoundToInt32(sx * width_), 0, 0xFFFF));
  const uint16_t newHeight = static_cast<uint16_t>(std::clamp(RoundToInt32(sy * height_), 0, 0xFFFF));
  advance_ = SaturatedInt16(sx * advance_);
  scalableWidth_ = SaturatedInt16(sx * scalableWidth_);
  if (HasImage() && (newWidth != width_ || newHeight != height_)) {
    // The pixels are not resampled: they keep their place from the top left, and the
    // bitmap takes the new box's size so that it stays in step with it.
    const uint16_t newRowBytes = RowBytesForWidth(newWidth, depth_);
    // When the new box has no area the size is 0 and bits stays null, so the glyph ends up without
    // a bitmap.
    const int32_t newSize = newHeight * newRowBytes;
    uint8_t* bits = nullptr;
    if (newSize > 0) {
      bits = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(newSize)));
      // Thrown before the old bitmap is touched, so width_, height_ and bitmap_ still agree with
      // each other.
      if (!bits) throw std::bad_alloc();
      // Rows and columns beyond the old box are not written by the copy below, so the buffer has
      // to be cleared first.
      ClearPixelBuffer(static_cast<size_t>(newSize), depth_, bits);
      const int32_t keepBits = std::min(width_, newWidth) * depth_;
      // At depth 1 with 13 columns kept, one whole byte is copied and 5 bits remain. The mask
      // 0xFF00 >> 5 ends in 0xF8, which keeps the five leftmost pixels of the last byte and drops
      // the rest.
      const int32_t wholeBytes = keepBits / 8, restBits = keepBits % 8;
      for (int32_t y = 0; y < std::min(height_, newHeight); ++y) {
        const uint8_t* from = bitmap_ + static_cast<ptrdiff_t>(y) * rowBytes_;
        uint8_t* to = bits + static_cast<ptrdiff_t>(y) * newRowBytes;
        std::memcpy(to, from, static_cast<size_t>(wholeBytes));
        if (restBits) to[wholeBytes] = static_cast<uint8_t>(from[wholeBytes] & (0xFF00 >> restBits));
      }
    }
    std::free(bitmap_);
    bitmap_ = bits;
    rowBytes_ = newRowBytes;
    bitmapSize_ = newSize;
  }
  // Stored last, because the size comparison and the row copy above need the old width and height.
  width_ = newWidth;
  height_ = newHeight;
  Notify(kStaleBitmap);
}

void CGlyph::ScaleMetricsTo(const uint16_t oldSize[2], const uint16_t newSize[2]) {
  // An old size of 0 gives no ratio, so that axis keeps its scale; 12 to 18 gives 1.5.
  const double sx = oldSize[0] ? static_cast<double>(newSize[0]) / oldSize[0] : 1.0;
  const double sy = oldSize[1] ? static_cast<double>(newSize[1]) / oldSize[1] : 1.0;
  ScaleMetrics(sx, sy);
}

void CGlyph::ApplySideBearings(const SSideBearingRule& rule) {
  const int32_t w = width_, x = xOffset_, a = advance_;
  // The right bearing is not stored but is what the advance leaves over: an advance of 12, a width
  // of 8 and an offset of 1 give 3.
  const int16_t rsb = static_cast<int16_t>(a - w - x);
  const int32_t left = ApplyRule(rule.leftMode, rule.leftValue, rule.leftUnit, x, x);
  const int32_t right = ApplyRule(rule.rightMode, rule.rightValue, rule.rightUnit, rsb, rsb);
  // The outline moves only when the left bearing changes, as a new right bearing alters nothing
  // but the advance.
  if (rule.outlineUnitsPerPixel != 0 && HasOutline() && left != x) {
    outline_->Offset(RoundToInt32(outline_->GetUnitsPerEm() / rule.outlineUnitsPerPixel * (left - x)), 0);
    Notify(kStaleOutline);
  }
  xOffset_ = static_cast<int16_t>(left);
  // The advance is rebuilt from its three parts, so with a width of 8 and a right bearing of 3,
  // moving the left one from 1 to 2 takes it from 12 to 13. The scalable width then follows in
  // proportion to the old advance held in a.
  advance_ = static_cast<int16_t>(right + w + left);
  scalableWidth_ = ScaledBy(scalableWidth_, advance_, a);
  Notify(kStaleBitmap);
}

void CGlyph::ApplyWidth(const SWidthRule& rule) {
  // Both old widths are kept, since each is overwritten below and the other one is scaled by their
  // ratio.
  const int32_t oldAdvance = advance_, oldScalable = scalableWidth_;
  const int32_t current = rule.unit == 3 ? oldScalable : oldAdvance;
  const int32_t d = ApplyRule(rule.mode, rule.value, rule.unit, current, current);
  if (rule.placement != 1 && HasImage()) {
    const int32_t diff = d - width_;
    if (xOffset_ >= 0) {
      // A new advance of 12 around 8 columns leaves 4 over: placement 3 puts 2 of them on the
      // left, placement 4 puts all 4 there, and the rest start the ink at the origin.
      xOffset_ = static_cast<int16_t>(rule.placement == 3 ? diff / 2 : rule.placement == 4 ? diff : 0);
    } else {
      const int32_t e = diff - xOffset_;
      xOffset_ = static_cast<int16_t>(rule.placement == 3 ? xOffset_ + e / 2
                                      : rule.placement == 4 ? xOffset_ + e
                                                            : xOffset_ - e / 2);
    }
  }
  // The rule sets one width and the other follows in proportion: an advance going from 10 to 12
  // takes a scalable width of 500 to 600.
  if (rule.unit == 3) {
    scalableWidth_ = static_cast<int16_t>(d);
    advance_ = ScaledBy(oldAdvance, d, oldScalable);
  } else {
    advance_ = static_cast<int16_t>(d);
    scalableWidth_ = ScaledBy(oldScalable, d, oldAdvance);
  }
  Notify(kStaleBitmap);
}

// ---- geometric transforms (resampled through the raster library) ----

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

}  // namespace

// Pixels that work owns are freed, but borrowed ones belong to the glyph and are only let go of.
void CGlyph::ReleaseWork(CPixMap* work, bool owned) {
  if (owned)
    work->FreeData();
  else
    work->Attach(nullptr, 0, 0, 0, 0, 0, false);
}

void CGlyph::Scale(double sx, double sy, int32_t kind, int32_t parameter, CPixMap* work, bool withOutline) {
  if (sx == 1.0 && sy == 1.0) return;
  if (HasImage())
    ReshapeBitmap(work, [&](CPixMap& w) {
      w.Scale(sx, sy, static_cast<int16_t>(kind), static_cast<int16_t>(parameter));
    });
  if (withOutline && HasOutline()) {
    const double centre[2] = {0, 0};
    outline_->Scale(sx, sy, centre);
    Notify(kStaleOutline);
  }
  // Only the horizontal factor touches the widths: 1.5 takes an advance of 10 to 15, while a
  // purely vertical scale leaves it alone.
  if (sx != 1.0) {
    advance_ = SaturatedInt16(sx * advance_);
    scalableWidth_ = SaturatedInt16(sx * scalableWidth_);
    Notify(kStaleBitmap);
  }
}

void CGlyph::Slant(float angle, CPixMap* work, bool withOutline) {
  // Bitmap and outline both get the negated angle, and the advance stays as it was.
  if (HasImage()) ReshapeBitmap(work, [&](CPixMap& w) { w.Shear(-angle, false); });
  if (withOutline && HasOutline()) {
    outline_->Slant(-angle, 0);
    Notify(kStaleOutline);
  }
}

void CGlyph::Embolden(int32_t n, CPixMap* work, bool withOutline) {
  if (HasImage()) ReshapeBitmap(work, [&](CPixMap& w) { w.Embolden(n); });
  const int32_t oldAdvance = advance_;
  // Without an advance there is no width to widen the outline by a share of.
  if (withOutline && HasOutline() && oldAdvance != 0) {
    const double centre[2] = {0, 0};
    // An advance of 10 emboldened by 1 stretches the outline horizontally by 1.1, so that it
    // widens by the same share as the advance.
    outline_->Scale(static_cast<double>(oldAdvance + n) / oldAdvance, 1.0, centre);
    Notify(kStaleOutline);
  }
  advance_ = static_cast<int16_t>(std::clamp(oldAdvance + n, -32768, 32767));
  scalableWidth_ = ScaledBy(scalableWidth_, advance_, oldAdvance);
  Notify(kStaleBitmap);
}

void CGlyph::Rotate(int32_t degrees, CPixMap* work, bool withOutline) {
  // The remainder keeps its sign, so -450 becomes -90; this is why each quarter turn below is
  // tested under both its positive and its negative angle.
  const int32_t r = static_cast<int16_t>(degrees) % 360;
  if (HasImage())
    ReshapeBitmap(work, [r](CPixMap& w) {
      if (r == 0) return;
      if (r == 90 || r == -270)
        w.RotateLeft();
      else if (r == 180 || r == -180)
        w.Rotate180();
      else if (r == 270 || r == -90)
        w.RotateRight();
      else
        w.Rotate(0, 0, r * kRadiansPerDegree);
    });
  if (withOutline && HasOutline()) {
    // Mirroring on both axes equals a half turn and needs no sine or cosine.
    if (r == 180)
      outline_->Mirror(true, true);
    else
      outline_->RotateInPlace(-r * kRadiansPerDegree);
    Notify(kStaleOutline);
  }
}

void CGlyph::MakeSubpixel(int32_t mode, CPixMap* work) {
  if (HasNoImage()) return;
  ReshapeBitmap(work, [mode](CPixMap& w) { w.SubpixelReduce(mode); });
  // Integer division cuts the remainder, so 20 becomes 6; scalableWidth_ is not divided.
  advance_ = static_cast<int16_t>(advance_ / 3);
  Notify(kStaleBitmap);
}

void CGlyph::Combine(CPixMap* work, const CGlyph& other, CPixMap* otherWork, int32_t mode, int32_t dx, int32_t dy,
                     int32_t parameter) {
  if (other.HasNoImage()) return;
  const_cast<CGlyph&>(other).ToPixMap(otherWork, false);
  // Detaches otherWork on each way out, also when the compositing throws. work and otherWork must
  // be different objects, as both glyphs are held at the same time.
  struct Release {
    CPixMap* w;
    ~Release() { w->Attach(nullptr, 0, 0, 0, 0, 0, false); }
  } release{otherWork};
  ReshapeBitmap(work, [&](CPixMap& w) {
    // The limit keeps a parameter of 300 at 255, where the bare cast would wrap it to 44.
    w.Composite(*otherWork, static_cast<int16_t>(mode), dx, dy, static_cast<uint8_t>(std::clamp(parameter, 0, 255)));
  });
}

void CGlyph::FlipVertical(CPixMap* work, bool withOutline) {
  // A flip keeps the bitmap's size, so the bits can be changed where they are instead of being
  // reshaped.
  if (HasImage()) ChangeBitsInPlace(work, [](CPixMap& w) { w.FlipVertical(); });
  if (withOutline && HasOutline()) {
    outline_->Mirror(false, true);
    Notify(kStaleOutline);
  }
}

void CGlyph::FlipHorizontal(CPixMap* work, bool withOutline) {
  if (HasImage()) ChangeBitsInPlace(work, [](CPixMap& w) { w.FlipHorizontal(); });
  if (withOutline && HasOutline()) {
    outline_->Mirror(true, false);
    Notify(kStaleOutline);
  }
}

void CGlyphsList::ScaleGlyphs(double sx, double sy, int32_t filter, int32_t mode, CPixMap* work) {
  plat::StatusViewer status(0, glyphs_.Count(), -1);
  for (int32_t i = 0; i < glyphs_.Count(); ++i) {
    // Outlines are left out: their coordinates are in units per em and do not depend on the pixel
    // size.
    glyphs_[i]->Scale(sx, sy, filter, mode, work, false);
    status.SetPosition(i + 1);
  }
  // Kerning values are horizontal distances, so they take sx alone, once for the whole table.
  kerning_.Scale(sx);
}

int32_t CBmpFont::ChangeSize(int16_t pointSize, int16_t resolutionX, int16_t resolutionY, int32_t resampleKind,
                             int32_t resampleParameter) {
  double sx = 1, sy = 1;
  // Has to run before the resolution and point size are overwritten below, as the factors compare
  // the old size with the new one.
  const bool scale = dimensions.ComputeScale(pointSize, resolutionX, resolutionY, sx, sy);
  if (scale) {
    CPixMap work;
    InitPixMap(&work);
    glyphs.ScaleGlyphs(sx, sy, resampleKind, resampleParameter, &work);
  }
  dimensions.SetResolution(resolutionX, resolutionY);
  const int32_t result = dimensions.SetPointSize(pointSize, 10 * pointSize);
  if (scale) dimensions.Scale(sx, sy);
  return result;
}
