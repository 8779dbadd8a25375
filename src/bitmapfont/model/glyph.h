// CGlyph: one glyph of a bitmap font. A bitmap of the font's depth placed against the glyph
// origin (y grows downwards, the baseline at 0: the bitmap covers xOffset .. xOffset + width
// and -(yOffset + height) .. -yOffset), the advance and scalable width, the pixels per em it
// was made at, an optional outline in font units, and (from CGlyphData) its name and values.
//
// Every change of the bitmap, box or widths tells the owning list that its bitmap bounds are
// stale and drops the cached cell rendering; every change of the outline tells it that its
// outline bounds are stale.
#pragma once

#include <cstdint>
#include <memory>

#include "bitmapfont/model/glyph_data.h"
#include "pixmap/ops/threshold.h"
#include "platform/core/geometry.h"

class CBmpFont;
class CDrawDC;
class CGlyphsList;
class CPixMap;
class COutlineContour;
class GLYPH;
class IMAGE;
class LStream;
class LogPalette;
struct SColorRGBA;

// Threshold, mode and colour with which images above 1 bit are reduced to 1 bit.
using SThresholdOptions = SColorThreshold;

// Bits of CGlyphsList::MarkStale.
inline constexpr int32_t kStaleBitmap = 1;
inline constexpr int32_t kStaleOutline = 2;

// Layouts of raw glyph bits (SetBits, PackBits).
inline constexpr int32_t kLayoutRows = 0;
inline constexpr int32_t kLayoutRotated = 1;
inline constexpr int32_t kLayoutByteColumns = 2;

// Rules of ApplySideBearings and ApplyWidth. Modes: 1 keep, 3 add, 4 subtract, else set.
// Units: 2 percent of the current value, 3 (width only) the scalable width, else pixels.
struct SSideBearingRule {
  int32_t leftMode = 1, leftValue = 0, leftUnit = 0;
  int32_t rightMode = 1, rightValue = 0, rightUnit = 0;
  int32_t outlineUnitsPerPixel = 0;  // 0 leaves the outline alone
};
struct SWidthRule {
  int32_t mode = 1, value = 0, unit = 0;
  int32_t placement = 1;  // 1 offset kept, 3 centred, 4 right edge, else left edge
};

class CGlyph : public CGlyphData {
public:
  CGlyph();
  explicit CGlyph(int16_t depth);
  explicit CGlyph(const char* fullName);
  // From a traced engine glyph: its 1-bit image, metrics, name, values and outline.
  CGlyph(const GLYPH* engineGlyph, int32_t unitsPerEm);
  // box = width, height, xOffset, yOffset; rowBytes 0 computes them.
  CGlyph(const int16_t box[4], int16_t depth, uint16_t rowBytes, const uint8_t* bits, int32_t bitsLength,
         int32_t layout);
  // A glyph record (info part, then image part).
  explicit CGlyph(LStream& stream);
  // A picture record; format gives the depth and palette the bits are laid out in.
  CGlyph(LStream& stream, CPixMap* format);
  // Name and values of the source, then Assign.
  CGlyph(const CGlyph* source, CPixMap* sourceWork, CPixMap* targetWork, bool withOutline = true,
         bool skipImage = false);
  ~CGlyph() override;
  CGlyph(const CGlyph&) = delete;
  CGlyph& operator=(const CGlyph&) = delete;

  // ---- bitmap ----
  uint16_t AllocateBitmap(int16_t depth);
  void SetSize(uint16_t width, uint16_t height);
  void SetBitmapBox(uint16_t width, uint16_t height, int16_t top, int16_t left);
  void SetRawBox(const int16_t box[4]);
  void SetBitmapBytes(const uint8_t* bytes, int32_t length);
  void CopyRowsFrom(const uint8_t* source, int32_t sourceRowBytes, int32_t sourceOffset);
  void ClearBitmap();
  bool PruneEmpty();
  // Points work at the bits (with the glyph's box as bounds); with handOver the work image
  // owns them and the glyph forgets its bitmap.
  void ToPixMap(CPixMap* work, bool handOver);
  // After the bits were changed in place through a work image: the box stays.
  void BitmapChanged() { Notify(kStaleBitmap); }
  // Takes the bits into the work image, lets the operation change it (bounds included), and
  // rebuilds the bitmap from the result trimmed to its content. The work image is left empty
  // however the operation ends.
  template <class F>
  void ReshapeBitmap(CPixMap* work, F&& operation);
  // Lets the operation change the bits through the work image; the box stays.
  template <class F>
  void ChangeBitsInPlace(CPixMap* work, F&& operation);
  // After the outline was changed through GetOutline.
  void OutlineChanged() { Notify(kStaleOutline); }
  // Takes an image that owns its pixels, trimmed to its content.
  void SetFromPixMap(CPixMap* image);
  void PlaceImage(CPixMap* work, const CPixMap* source, int32_t originX, int32_t originY,
                  const plat::Rect* sourceRect, const CPixMap* mask, bool makeAlpha);
  void Assign(const CGlyph* source, CPixMap* sourceWork, CPixMap* targetWork, bool withOutline, bool skipImage);
  void AssignFrom(const CGlyph* source, CPixMap* sourceWork, CPixMap* targetWork, bool withOutline,
                  bool skipImage);
  void CopyImageInto(CPixMap* work, const int16_t size[2], CGlyph* target) const;
  void CopyToImage(CPixMap* work, const SThresholdOptions* options, IMAGE* image, bool keepPolarity) const;

  // ---- metrics ----
  void SetAdvance(const CBmpFont& font, double pixels);
  double AdvanceFromScalableWidth(const CBmpFont& font) const;
  void SetWidths(int16_t scalableWidth, int16_t advance);
  void AddToAdvance(const CBmpFont& font, int32_t delta);
  void ShiftRight(const CBmpFont& font, int32_t delta);
  void ShiftUp(int32_t delta);
  void SetXOffset(int16_t x);
  void SetYOffset(int16_t y);
  // Returns top.
  int32_t GetBounds(plat::Rect& box) const;
  int16_t GetWidth(bool horizontal) const { return horizontal ? ppmX_ : ppmY_; }
  void SetPPM(int16_t x, int16_t y) {
    ppmX_ = x;
    ppmY_ = y;
  }

  uint16_t Width() const { return width_; }
  uint16_t Height() const { return height_; }
  int16_t XOffset() const { return xOffset_; }
  int16_t YOffset() const { return yOffset_; }
  int32_t Top() const { return yOffset_ + height_; }
  int32_t Descent() const { return -yOffset_; }
  int16_t Advance() const { return advance_; }
  int16_t ScalableWidth() const { return scalableWidth_; }
  int16_t PpmX() const { return ppmX_; }
  int16_t PpmY() const { return ppmY_; }
  uint16_t Depth() const { return depth_; }
  uint16_t RowBytes() const { return rowBytes_; }
  int32_t BitmapSize() const { return bitmapSize_; }
  const uint8_t* Bits() const { return bitmap_; }
  uint8_t* Bits() { return bitmap_; }
  bool HasNoImage() const { return !bitmap_ || bitmapSize_ == 0; }
  bool HasImage() const { return !HasNoImage(); }

  // ---- outline ----
  COutlineContour* GetOutline();
  const COutlineContour* Outline() const { return outline_.get(); }
  bool HasOutline() const;
  void SetOutline(COutlineContour* outline);
  void CopyOutline(const COutlineContour* outline);
  COutlineContour* DetachOutline();
  void DeleteOutline();

  // ---- list binding ----
  void SetOwner(CGlyphsList* owner);
  CGlyphsList* Owner() const { return owner_; }

  // ---- cached cell rendering (32-bit, 4 bytes per pixel) ----
  const uint8_t* Preview() const { return preview_; }
  const plat::Rect& PreviewRect() const { return previewRect_; }
  void FreePreview();
  uint8_t* NewPreview(const plat::Rect& rect);

  // ---- record forms ----
  // 24 raw little-endian header bytes, the packed bitmap, an outline flag and the outline.
  void WriteImage(LStream& stream) const;
  // Checks every stored size against the others and against the bytes left (-19).
  void ReadImage(LStream& stream);
  void WriteRecord(LStream& stream) const;
  void ReadRecord(LStream& stream);
  // xOffset, yOffset, advance and scalable width as int16 in the stream's order.
  void WriteMetrics(LStream& stream) const;
  void ReadMetrics(LStream& stream);
  // Info part, the 16 metric bytes, the bitmap as an image record with mask (work set to the
  // font's format), the outline flag and the outline.
  void WritePicture(LStream& stream, CPixMap* work) const;

  // ---- raw and hexadecimal layouts ----
  uint8_t* PackBits(int32_t& size, int32_t layout) const;  // malloc'ed; the caller frees it
  int32_t SetBits(const uint8_t* source, int32_t sourceLength, int32_t layout);
  int32_t CopyRowsTo(uint8_t* target, int32_t targetRowBytes) const;
  void WriteRows(LStream& out, int32_t rowLength, int32_t alignment) const;
  void WriteHexRows(LStream& out, const char* separator) const;
  int32_t SetHexRow(uint16_t row, const char* text);

  // ---- transforms and metric rules ----
  void Scale(double sx, double sy, int32_t kind, int32_t parameter, CPixMap* work, bool withOutline);
  void Slant(float angle, CPixMap* work, bool withOutline);
  void Embolden(int32_t n, CPixMap* work, bool withOutline);
  void Rotate(int32_t degrees, CPixMap* work, bool withOutline);
  void Trim(CPixMap* work);
  void MakeSubpixel(int32_t mode, CPixMap* work);
  void Combine(CPixMap* work, const CGlyph& other, CPixMap* otherWork, int32_t mode, int32_t dx, int32_t dy,
               int32_t parameter);
  void ConvertDepth(int16_t newDepth, LogPalette* palette, bool colourPath, const SColorRGBA* ink,
                    const SThresholdOptions* options, CPixMap* work);
  void FlipVertical(CPixMap* work, bool withOutline);
  void FlipHorizontal(CPixMap* work, bool withOutline);
  void RandomErase(CPixMap* work);
  void InvertInBox(CPixMap* work, const CBmpFont& font);
  bool MoveBy(double dx, double dy, double pixelsPerEm, bool withOutline);
  void ScaleMetrics(double sx, double sy);
  void ScaleMetricsTo(const uint16_t oldSize[2], const uint16_t newSize[2]);
  void ApplySideBearings(const SSideBearingRule& rule);
  void ApplyWidth(const SWidthRule& rule);

  // ---- spacing from the ink ----
  // Mode 0 optical bearings (weight and divisor index 0..4 into the optical tables), 1 fixed
  // bearings in thousandths of the em, any other leaves the glyph alone.
  void AutoSideBearings(CPixMap* work, const CBmpFont& font, int32_t weightIndex, int32_t divisorIndex,
                        int32_t mode, int32_t leftPerMille, int32_t rightPerMille, int32_t minRatio);
  // The kerning of this glyph followed by right (value starts as current), and whether it
  // should be stored.
  bool KerningWith(CPixMap* work, const CBmpFont& font, const CGlyph* right, int32_t spacing,
                   double minRelativeChange, bool allowPositive, int32_t minMagnitude, int32_t current,
                   int32_t& value) const;

  // ---- cell drawing ----
  bool NeedsReduction(const plat::Rect& box) const;
  // The glyph (or its outline's grey rendering) centred in a cell; returns the zoom used.
  int32_t DrawInCell(CDrawDC& dc, const plat::Rect& cell, CPixMap* work, int32_t pixelSize, bool limit,
                     int32_t maxZoom, bool useOutline, plat::Point* origin);

private:
  // Frees (owned) or lets go of what the work image holds.
  static void ReleaseWork(CPixMap* work, bool owned);
  // Width, height, offsets, widths and pixels per em as 16 little-endian bytes.
  void PutBoxBytes(uint8_t* out) const;
  void ReadPicture(LStream& stream, CPixMap* format);
  void TakeBoxBytes(const uint8_t* in);
  void Notify(int32_t flags);
  void FreeBitmap();
  // The box of the bitmap against the origin.
  plat::Rect BitmapRect() const;

  CGlyphsList* owner_ = nullptr;
  uint8_t* bitmap_ = nullptr;
  uint8_t* preview_ = nullptr;
  plat::Rect previewRect_{};
  int32_t bitmapSize_ = 0;
  uint16_t rowBytes_ = 0;
  uint16_t depth_ = 0;
  uint16_t width_ = 0;
  uint16_t height_ = 0;
  int16_t xOffset_ = 0;
  int16_t yOffset_ = 0;
  int16_t advance_ = 0;
  int16_t scalableWidth_ = 0;
  int16_t ppmX_ = 0;
  int16_t ppmY_ = 0;
  std::unique_ptr<COutlineContour> outline_;
};

template <class F>
void CGlyph::ReshapeBitmap(CPixMap* work, F&& operation) {
  ToPixMap(work, true);
  try {
    operation(*work);
    SetFromPixMap(work);
  } catch (...) {
    ReleaseWork(work, true);
    throw;
  }
  ReleaseWork(work, true);
}

template <class F>
void CGlyph::ChangeBitsInPlace(CPixMap* work, F&& operation) {
  ToPixMap(work, false);
  try {
    operation(*work);
  } catch (...) {
    ReleaseWork(work, false);
    throw;
  }
  ReleaseWork(work, false);
  Notify(kStaleBitmap);
}
