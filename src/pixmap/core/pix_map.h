// CPixMap, the in-memory raster image: its record, pixel formats of depths 1, 2, 4, 8, 16 and
// 32, row layout and row alignment, and the row and pixel access every image operation uses.
//
// Coordinates: bounds, single pixels and spans are absolute; row operations take a row and a
// start column relative to the top-left corner of the bounds. Row operations clip: pixels
// outside the image read as a fill value and are skipped on writing.
#pragma once

#include "pixmap/core/color_rgba.h"
#include "pixmap/core/palette.h"
#include "platform/core/geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

template <class T>
class ARRAY;
class CInvColorTable;
class LStream;
struct SColorThreshold;
struct SGrayLevelOptions;
struct SRemoveBackgroundOptions;
class CPixMapBackgroundRemover;

namespace plat {
class Bitmap;
class DC;
class Surface;
}  // namespace plat

// Row alignment modes: 0 byte, 1 two bytes (default), 2 four, 3 eight, 4 sixteen bytes; any
// other mode gives rows of 0 bytes. Returns the previous mode.
int SetRowAlignment(int mode);
int GetRowAlignment();
void ResetRowAlignment();

// Row bytes of a row of width pixels at the depth under the current alignment; throws
// 0x61737274 above 0x7fff (a negative width counts as a huge one).
uint16_t RowBytesForWidth(int32_t width, int depth);
// Widest row in pixels: 0x7fff up to 8 bits, else 0x7fff / (depth / 8), narrowed to what a
// row holds once padded under the current alignment.
int32_t GetMaxRowPixels(int depth);
// Bounds an image may be given for a request: the width limited to GetMaxRowPixels with the
// height following the aspect ratio, then both sides shrunk in proportion so that the pixels
// take at most 2e7 bytes. Left and top stay.
plat::Rect LimitImageBounds(const plat::Rect& requested, int depth);

// Fills a pixel buffer with the empty value by depth alone: 0 bytes up to 8 bits, 0xffff
// words at 16, 0x00ffffff words at 32. Throws 0x61737274 for a null buffer.
void ClearPixelBuffer(size_t byteCount, int depth, void* buffer);

// Set bits among the lastOffset + 1 bits of a packed row from bit index firstBit (bit 0 is the
// most significant bit of the first byte).
int32_t CountBits(const uint8_t* row, int32_t firstBit, int32_t lastOffset);
// Moves the rectangle to the bounds' top-left corner, then places it by mode: 0 at random, 1
// the bounds themselves, 2..10 the 3 x 3 grid row by row (2 top left, 6 centred, 10 bottom
// right); any other mode top left. Centring offsets are half the free space, truncated.
void PlaceRect(const plat::Rect& bounds, plat::Rect& rect, int mode);
// a x random / 0x7fff with the process-wide 15-bit generator.
int32_t RandomUpTo(int32_t a);
// A destination coverage byte under a brush byte at an opacity: (c 255 + d (255 - c)) / 255
// with c = brush x opacity / 255.
uint8_t StampCoverage(uint8_t brush, uint8_t opacity, uint8_t dest);
// The colour with its alpha scaled by opacity / 255; unchanged at 255.
SColorRGBA ColorWithOpacity(SColorRGBA colour, uint8_t opacity);

// The record fields of an image from its pixels through reserved2, in the image's order, as
// a header record hands them over.
struct SPixMapHeader {
  void* pixels = nullptr;
  uint16_t rowBytes = 0;
  plat::Rect bounds;
  int16_t formatVersion = 0;
  int16_t packingType = 0;
  int32_t packingSize = 0;
  int32_t horizontalResolution = 0;
  int32_t verticalResolution = 0;
  uint16_t pixelKind = 0;
  uint16_t depth = 0;
  uint16_t componentCount = 0;
  uint16_t componentBits = 0;
  uint32_t planeBytes = 0;
  PaletteRef palette;
  uint32_t reserved2 = 0;
};

class CPixMap {
public:
  // The empty image.
  CPixMap();
  // An image of the bounds and depth; see Create.
  CPixMap(const plat::Rect& bounds, int depth, PaletteRef palette = nullptr, uint16_t rowBytes = 0,
          void* bits = nullptr, bool copy = false);
  // From a platform bitmap. Without either flag a 1-bit or 32-bit bitmap is wrapped (its bits
  // as stored, a set 1-bit pixel being ink; not owned). Otherwise a 32-bit image of its own,
  // filled from the bitmap's 32-bit copy, with every alpha 255 when makeOpaque is set.
  CPixMap(const plat::Bitmap& bitmap, bool forceCopy, bool makeOpaque);
  // From width x height colour words, row by row. A 32-bit image with takeOver adopts the
  // buffer (which must come from std::malloc) and clears the caller's pointer.
  CPixMap(const plat::Rect& bounds, int depth, PaletteRef palette, uint32_t*& words, bool takeOver);
  // The fields of a header record taken as they are; the image frees the pixels (which must
  // come from std::malloc) when it owns them.
  CPixMap(const SPixMapHeader& header, bool owns);
  // Shallow (sharing the source's pixels, not owning them) or deep copy.
  CPixMap(const CPixMap& source, bool deep);
  // The source transferred through the mask into an image of the mask's bounds (with the flag)
  // or the source's.
  CPixMap(const CPixMap& source, const CPixMap* mask, bool useMaskBounds);
  // The part of the source inside the rectangle (with the flag) or the whole source.
  CPixMap(const CPixMap& source, const plat::Rect* rect, bool useRect);
  virtual ~CPixMap();
  CPixMap(const CPixMap&) = delete;
  CPixMap& operator=(const CPixMap&) = delete;

  // (Re)makes the image, first freeing pixels it owned: the format of the depth (1, 2, 4, 8,
  // 16 or 32; the palette kept up to 8 bits), the bounds, row bytes (0: computed; stored with
  // bit 15 set; bit 15 given or too few for the width throws 0x61737274) and pixels: without
  // bits a cleared buffer of its own, with bits and copy a copy of them, with bits alone the
  // bits themselves (not owned). Empty bounds give the empty image. Owned buffers come from
  // std::malloc; more than 2 GB of pixels, or a failed allocation, throws 0x6e696c50.
  void Create(const plat::Rect& bounds, int depth, uint16_t rowBytes = 0, PaletteRef palette = nullptr,
              void* bits = nullptr, bool copy = false);
  // Format fields of the depth; allocates nothing.
  void SetPixelFormat(int depth, PaletteRef palette);
  uint16_t ComputeRowBytes() const;
  // Frees owned pixels; the image becomes empty (null pixels, bounds 0, 0, 0, 0).
  void FreeData();
  // Every pixel to the empty value of the depth.
  void Clear();

  // Points the image at a buffer (row bytes stored as given; an owned buffer must come from
  // std::malloc). The previous buffer is not freed. A null buffer empties the image.
  void Attach(void* bits, uint16_t rowBytes, int32_t left, int32_t top, int32_t right, int32_t bottom,
              bool owns);
  // Hands out the pixels, their row bytes and byte count (zeros for an empty image); the
  // caller takes over a buffer the image owned.
  void DetachData(void*& bits, uint16_t& rowBytes, int32_t& byteCount);
  // Fills the image from scanner rows; false (image unchanged) for a format it cannot take.
  bool SetBits(const uint8_t* source, int32_t width, int32_t rows, int32_t stride, int samplesPerPixel,
               int bitsPerPixel, int bitsPerSample);
  void GetBits(void* buffer, int32_t byteCount, int32_t bufferRowBytes) const;
  void SetBitsRaw(void* bits, int32_t byteCount, bool copy);
  void CopyBitsFrom(const void* bits, int32_t bitsRowBytes);
  // Colour words 0xRRGGBBAA: a new std::malloc buffer of width x height from the colour rows.
  uint32_t* ExportRGBA(int32_t width, int32_t height) const;
  // A 32-bit image's own buffer, detached and turned into 0xRRGGBBAA words; null otherwise.
  uint32_t* DetachAsRGBA(int32_t width, int32_t height);
  // A 32-bit image over 0xRRGGBBAA words (a cleared buffer when none), which it then owns.
  void CreateFromRGBA(int32_t width, int32_t height, uint32_t* bits);
  void PutRGBAWords(int32_t width, int32_t rows, uint32_t* words, bool restore);
  // 32-bit images: red and blue exchanged in every word.
  void SwapRedBlue();
  // An 8-bit direct-value image of the darkness of every pixel, and back (level 0 as empty).
  std::unique_ptr<CPixMap> ToGrayLevels8() const;
  void FromGrayLevels8(const CPixMap& levels);

  // Alpha of 32-bit images (other depths are left alone).
  void MakeAlpha(bool fromDarkness);
  void SetOpaque(bool onlyIfNoAlpha);
  bool HasVaryingAlpha() const;
  void ColorizeByDarkness(const plat::Rect& rect, SColorRGBA colour);

  // Drawing into a DC through a 32-bit section. The raster operation applies to the final
  // transfer. False when nothing could be drawn.
  bool DrawViaDIB(plat::DC& dc, const plat::Rect& destRect, uint32_t rop, const SColorRGBA* pattern) const;
  // The part `rect` of the image, flattened on the pattern when asked, at destRect (or rect).
  bool DrawToDC(plat::DC& dc, const plat::Rect& rect, bool flatten, const plat::Rect* destRect,
                const SColorRGBA* pattern) const;
  // The image at a zoom (n >= 1 magnifies, n <= -1 reduces by -n) with `origin` at the
  // destination's top-left corner, over what the DC shows or over the 16 x 16 pattern.
  bool Draw(plat::Point origin, plat::DC& dc, int16_t zoom, const plat::Rect& destRect,
            const SColorRGBA* pattern, const plat::Rect* extraRect) const;
  // A 32-bit surface of the image's size holding the image drawn on white; null on failure.
  std::unique_ptr<plat::Surface> CreateHBitmap() const;

  // The mask-and-image record: a flag byte (1 when a mask follows), the mask's depth (16-bit,
  // swap-aware) and its image record, then this image's record. Reading without a mask image
  // skips a stored mask; a record without one leaves the given mask covering this image.
  void WriteWithMask(LStream& stream, const CPixMap* mask) const;
  void ReadWithMask(LStream& stream, CPixMap* mask);

  // Undo data: the exclusive-or of this image's and the other's colours over the rectangle,
  // and its application (see CPixMapDifferencesSaver).
  void SaveDifferences(const CPixMap& other, const plat::Rect& rect, LStream& stream);
  void RestoreDifferences(LStream& stream, plat::Rect& rect);

  // Copies, bounds and pixel sets.
  void Assign(const CPixMap& source);
  void CopyRectFromBitmap(const plat::Bitmap& bitmap, const plat::Rect& sourceRect,
                          const plat::Rect& destRect);
  // Direct values: 2^depth - 1 where this image is painted, else 0.
  std::unique_ptr<CPixMap> MakeMask(int depth) const;
  // New bounds exactly as given, with the pixels of the overlap kept when asked; row bytes 0
  // are computed. Bounds an image cannot have (a row too wide, too many bytes, no memory)
  // throw PixMapException and leave the image as it was. Sizes a user asks for are limited
  // first (LimitImageBounds).
  void SetBounds(int32_t left, int32_t top, int32_t right, int32_t bottom, uint16_t rowBytes, bool keep);
  void TrimToContent(bool freeWhenEmpty);
  void Inflate(int32_t dx, int32_t dy);
  void Crop(const plat::Rect& rect);
  // Pixel sets. An image without pixels first becomes a 1-bit image of the rectangle.
  void SetFilledRect(const plat::Rect& rect);
  void AddFilledRect(const plat::Rect& rect);
  void ClearRect(const plat::Rect& rect);
  void SetFilledPolygon(const plat::Rect& rect, const plat::Point* points, int32_t count);
  void AddFilledPolygon(const plat::Rect& rect, const plat::Point* points, int32_t count);
  void ClearPolygon(const plat::Point* points, int32_t count);
  void SetMaskFromAlpha(const CPixMap& image);
  void AddPixels(const CPixMap& image);
  void SubtractPixels(const CPixMap& image);
  void IntersectPixels(const CPixMap& image);
  void OrPixels(const CPixMap& image);
  void XorPixels(const CPixMap& image);
  // This image moved by (dx, dy) as base, the other blended over it (mode 1 over, else the
  // blend modes of SColorRGBA::Blend).
  void Composite(const CPixMap& other, int16_t mode, int32_t dx, int32_t dy, uint8_t opacity);

  const plat::Rect& GetBounds() const { return bounds; }
  int32_t Width() const { return bounds.right - bounds.left; }
  int32_t Height() const { return bounds.bottom - bounds.top; }
  int GetDepth() const { return depth; }
  // Row bytes without the creator's bit 15.
  int32_t GetRowBytes() const { return rowBytes & 0x7fff; }
  uint16_t GetStoredRowBytes() const { return rowBytes; }
  uint8_t* GetPixels() { return pixels; }
  const uint8_t* GetPixels() const { return pixels; }
  bool OwnsData() const { return ownsData != 0; }
  bool HasPixels() const { return pixels != nullptr && !bounds.IsEmpty(); }
  // Address of absolute row y.
  uint8_t* RowAddress(int32_t y) { return pixels + static_cast<ptrdiff_t>(y - bounds.top) * GetRowBytes(); }
  const uint8_t* RowAddress(int32_t y) const {
    return pixels + static_cast<ptrdiff_t>(y - bounds.top) * GetRowBytes();
  }

  const PaletteRef& GetPalette() const { return palette; }
  void SetPalette(PaletteRef p);
  // The palette of a 2- to 8-bit image, else null.
  LogPalette* GetIndexedPalette() const;
  // Inverse colour table of the palette, fetched from the shared store on first use.
  CInvColorTable* GetInvColorTable() const;
  bool HasGrayPalette() const;
  bool HasStandardPalette() const;
  // Same depth and, for 2 to 8 bits outside direct-value mode, the same palette object: rows
  // can then be exchanged byte for byte.
  bool HasSameFormat(const CPixMap& other) const;

  uint32_t GetEmptyValue() const;
  uint32_t GetInkValue() const;
  uint32_t GetBackgroundValue() const;
  void ResetColors();

  // Colour <-> pixel value of this image's depth.
  uint8_t ColorToPaletteIndex(SColorRGBA colour) const;
  uint32_t ColorToPixel(SColorRGBA colour) const;
  SColorRGBA PixelToColor(uint32_t value) const;
  // Colour at absolute (x, y); empty white outside (0 in direct-value mode).
  SColorRGBA GetPixelColor(int32_t x, int32_t y) const;

  // Colour rows (relative row y, start column x, count pixels).
  void GetRowRGBA(int32_t x, int32_t y, int32_t count, SColorRGBA* colours) const;
  void PutRowRGBA(int32_t x, int32_t y, int32_t count, const SColorRGBA* colours);
  void GetRectRGBA(int32_t x, int32_t y, int32_t width, int32_t height, SColorRGBA* colours) const;
  void PutRectRGBA(int32_t x, int32_t y, int32_t width, int32_t height, const SColorRGBA* colours);
  // The row composited on opaque white.
  void GetRowRGBAOnWhite(int32_t x, int32_t y, int32_t count, SColorRGBA* colours) const;
  template <class F>
  void ForEachPixelColor(F&& f);

  // Native values: 0/1, index, 16-bit word, colour word.
  void GetRowRaw(int32_t x, int32_t y, int32_t count, uint32_t* values, uint32_t fill) const;
  void PutRowRaw(int32_t x, int32_t y, int32_t count, const uint32_t* values);
  // Relative column x, from relative row y downwards.
  void GetColumnRaw(int32_t x, int32_t y, int32_t count, uint32_t* values, uint32_t fill) const;

  // One byte per pixel: 0/1 or the index; outside 0. 16- and 32-bit images keep their pixels
  // (reading writes only the outside part).
  void GetRowIndices(int32_t x, int32_t y, int32_t count, uint8_t* bytes) const;
  void PutRowIndices(int32_t x, int32_t y, int32_t count, const uint8_t* bytes);
  void GetRowsIndices(int32_t x, int32_t y, int32_t width, int32_t rows, uint8_t* bytes) const;
  void PutRowsIndices(int32_t x, int32_t y, int32_t width, int32_t rows, const uint8_t* bytes);
  // Coverage bytes 0..255 from the indexes (inverted when asked); true when any is non-zero.
  // Images above 8 bits give false.
  bool GetRowMask(int32_t x, int32_t y, int32_t count, uint8_t* bytes, bool invert) const;
  // Bytes of an 8-bit image (other depths: as the index rows).
  void GetRowBytes8(int32_t x, int32_t y, int32_t count, uint8_t* bytes) const;
  void PutRowBytes8(int32_t x, int32_t y, int32_t count, const uint8_t* bytes);
  // Zeroes the bits after the last pixel of every row of a 1-, 2- or 4-bit image.
  void ClearRowPadding();

  // Single pixels, absolute coordinates. GetPixel and SetPixel expect a point inside.
  uint32_t GetPixel(int32_t x, int32_t y) const;
  void SetPixel(int32_t x, int32_t y, uint32_t value);
  void TogglePixel(int32_t x, int32_t y, uint32_t a, uint32_t b);
  bool PixelEquals(int32_t x, int32_t y, uint32_t value) const;
  // On an 8-bit image raises the byte at (x, y) to value and returns its address; null
  // outside the bounds.
  uint8_t* RaiseByte(int32_t x, int32_t y, uint8_t value);

  // Spans, absolute coordinates, both ends included in either order, clipped to the image.
  void FillRowSpan(int32_t x0, int32_t x1, int32_t y, uint32_t value);
  void FillColumnSpan(int32_t y0, int32_t y1, int32_t x, uint32_t value);
  // 32-bit images: the colour over each pixel, then on white when asked.
  void BlendRowSpan(int32_t x0, int32_t x1, int32_t y, SColorRGBA colour, bool onWhite);
  void BlendColumnSpan(int32_t y0, int32_t y1, int32_t x, SColorRGBA colour, bool onWhite);
  // Blends over the rectangle, or with whole set over everything but the rectangle.
  void BlendOutsideRect(int32_t left, int32_t top, int32_t right, int32_t bottom, SColorRGBA colour,
                        bool whole, bool onWhite);

  // Measuring. A pixel is painted when its bit is set (1 bit), its index is not 0 (2 to 8
  // bits), its low 15 bits are not 0x7fff (16 bits) or its alpha is not 0 (32 bits).
  // Absolute coordinates, both ends included, clipped to the image.
  int32_t CountRowPixels(int32_t x0, int32_t x1, int32_t y) const;
  int32_t CountColumnPixels(int32_t y0, int32_t y1, int32_t x) const;
  // Painted pixels inside the rectangle, and its rows and columns without any.
  int32_t CountPixelsInRect(const plat::Rect& rect, int32_t& emptyColumns, int32_t& emptyRows) const;
  // The smallest rectangle holding every painted pixel of the bounds (fromBounds) or of the
  // given rectangle; false, with an empty rectangle, when nothing is painted.
  bool GetContentBounds(plat::Rect& rect, bool fromBounds) const;
  // The baseline row of a line of glyphs inside the rectangle: the row after the sharpest
  // drop of painted pixels, or bottom when the line has no clear drop.
  int32_t FindBaseline(int32_t left, int32_t top, int32_t right, int32_t bottom) const;
  // The colour (opaque) of the fullest hue, saturation and lightness class.
  SColorRGBA GetDominantColor() const;
  bool IsBlackAndWhite() const;
  void RandomErase(int32_t level);
  void AdjustColors(const SColorHLS& adjustment);
  void AdjustLevels(int16_t brightness, int16_t contrast, int16_t transparency);

  // Transfers. Modes: 0 copy, 1 alpha over, 2 copy non-empty, 3 and, 4 or, 5 xor, 6 add,
  // 7 saturating subtract; a mask's coverage gates (and in mode 1 scales) every pixel.
  // Destination pixel (X, Y) of destRect takes the source pixel (X + dx, Y + dy).
  void BlitRect(const plat::Rect& destRect, int32_t dx, int32_t dy, const CPixMap& source,
                const CPixMap* mask, int mode);
  // False when destRect, the bounds and the mask's bounds do not overlap.
  bool Blit(const CPixMap& source, plat::Point sourcePoint, const plat::Rect& destRect, const CPixMap* mask,
            int mode);
  // Images of one size and format with no offset copy top-left to top-left; all others align
  // by absolute position shifted by (dx, dy), and what the source does not cover becomes empty.
  void CopyFrom(const CPixMap& source, int32_t dx = 0, int32_t dy = 0);
  void CopyTo(CPixMap& dest) const;
  void PaintThroughMask(const CPixMap& source, const CPixMap& mask, const plat::Rect& rect);
  void EraseThroughMask(const CPixMap* mask, bool invert);
  void EraseWithMask(const CPixMap& reference, const CPixMap& mask, const plat::Rect& rect);
  // XORs the other's row bytes into these (rows matched by position); true when any differ.
  bool XorInto(const CPixMap& other);

  // Zoomed rendering into a 32-bit section whose bounds are screen coordinates; returns the
  // rectangle rendered (visible ∩ section ∩ dest). See pix_map_zoom.cpp.
  static plat::Rect RenderZoomed(const CPixMap& source, CPixMap& section, plat::Point origin, int16_t zoom,
                                 const plat::Rect& dest, const plat::Rect& visible,
                                 const SColorRGBA* pattern);
  // The same into any image, through its colour rows.
  static plat::Rect RenderZoomedInto(const CPixMap& source, CPixMap& destination, plat::Point origin,
                                     int16_t zoom, const plat::Rect& dest, const plat::Rect& visible,
                                     const SColorRGBA* pattern);
  // Copies at a zoom into a 32-bit image without compositing (reduction averages alpha too).
  static void CopyZoomed(const CPixMap& source, CPixMap& destination, plat::Point origin, int16_t zoom,
                         const plat::Rect& dest);
  // An 8-bit coverage image at 1:1 in two colours.
  static void RenderCoverage(const CPixMap& source, CPixMap& destination, plat::Point origin,
                             const plat::Rect& dest, const plat::Rect& visible, uint32_t background,
                             uint32_t foreground);

  // Geometry (see pix_map_geometry.cpp). Sub-pixel positions are absolute 16.16 fixed point.
  // Bounds only: moved, or mirrored about the origin along x and/or y.
  void Offset(int32_t dx, int32_t dy);
  void MirrorBounds(bool horizontal, bool vertical);
  void FlipHorizontal();
  void FlipVertical();
  void Rotate180();
  // Quarter turns (counter-clockwise, clockwise) into dest, an image of the same depth whose
  // width is this image's height and height its width; native values kept exactly.
  void RotateLeftPixels(CPixMap& dest) const;
  void RotateRightPixels(CPixMap& dest) const;
  // The rectangle the bounds (fromBounds) or the content take after RotatePixels turns them by
  // the angle (radians) about (cx, cy); false, with an empty rectangle, without content.
  bool RotatedBounds(double cx, double cy, double angle, plat::Rect& rect, bool fromBounds) const;
  // Bilinear samples: native values as numbers over the neighbours inside, or colours (a
  // transparent neighbour counts as white, outside as empty).
  uint32_t SampleBilinear(int32_t x, int32_t y) const;
  SColorRGBA SampleBilinearRGBA(int32_t x, int32_t y) const;
  // Fills this image (bounds already set) with the source slanted: row y moves right by
  // y tan(angle). 1-bit and direct-value images get only the non-zero samples.
  void ShearPixels(const CPixMap& source, double angle);
  // Fills this image (bounds already set) with the source turned about (cx, cy).
  void RotatePixels(const CPixMap& source, double cx, double cy, double angle);
  // The transforms below give the image the bounds their result needs. A result wider than a
  // row can be or taller than 32767 pixels, or no memory for it, throws PixMapException
  // (code 0x6e696c50) and leaves the image unchanged.
  // Turns the image about (cx, cy), its bounds growing to fit.
  void Rotate(double cx, double cy, double angle);
  // Quarter turns about the centre of the bounds.
  void RotateLeft();
  void RotateRight();
  // Horizontal slant by tan(angle) about row 0, the bounds (or, without whole, the content)
  // widened to fit.
  void Shear(double angle, bool whole);
  // n pixels wider to the right: 1-bit ink smeared right, other depths stretched.
  void Embolden(int32_t n);
  // Every three pixels of a row become one subpixel-coloured pixel (orders 1..6).
  void SubpixelReduce(int order);
  // Resamples the whole image into the target's bounds: kind 1 box, 2 bilinear, 3 Gaussian,
  // 4 Hamming, 5 Blackman, any other simple; parameter -100..100 the kernel's strength.
  void ScaleInto(CPixMap& target, int16_t kind, int16_t parameter) const;
  // The part of this image that lands in destRect of the target at the scales.
  void ScaleRectInto(CPixMap& target, const plat::Rect& destRect, double sx, double sy, int16_t kind,
                     int16_t parameter) const;
  // Bounds scaled about the coordinate origin, edges ceil(f edge - 0.5); pixels resampled.
  void Scale(double fx, double fy, int16_t kind, int16_t parameter);

  // Relief lit from the angle (radians): kernel radius 1..5, depth 0..100 percent.
  void Emboss(double angle, int16_t radius, int32_t depth);

  // Grey levels (see gray_levels.h): one byte per pixel, row by row, measuring darkness or the
  // distance from a reference colour, posterised, contrast-stretched between the levels common
  // enough, cut at both ends and, with alpha, scaled by it. False (nothing written) without
  // pixels.
  bool ToGrayLevels(const SGrayLevelOptions& options, uint8_t* levels, int32_t lowCut, int32_t highCut,
                    bool withAlpha) const;
  std::vector<uint8_t> ToGrayLevels(const SGrayLevelOptions& options, int32_t lowCut, int32_t highCut,
                                    bool withAlpha) const;
  // Every pixel becomes the colour's red, green and blue (channels of flags 1, 2, 4 varied at
  // random by up to amount) with a coverage by type: 2 its alpha, 3 its closeness to the
  // reference colour, 4 opaque (the pixel composited over the colour), any other its darkness.
  bool Colorize(SColorRGBA colour, int32_t flags, int32_t amount, int32_t type, SColorRGBA reference);
  // The same with the colours of a pattern placed over the image (PlaceRect), stretched to the
  // image unless keepSize is set.
  bool ColorizeWithImage(const CPixMap& pattern, int32_t placement, int32_t keepSize, int32_t type,
                         SColorRGBA reference);
  // Makes the background transparent through the remover (a fresh one of this image when null).
  void RemoveBackground(const SRemoveBackgroundOptions& options, CPixMapBackgroundRemover* remover);

  // Threshold, conversions and inversion.
  void ConvertColors(const SColorThreshold& settings);
  void ConvertFrom(const CPixMap& source, SColorRGBA inkColour);
  // Fills the target over its own bounds by the threshold rule: values 1 (ink) and 0 into a
  // 1-bit target, ink and paper colours into any other.
  void ConvertInto(CPixMap& target, const SColorThreshold& settings) const;
  void Invert();

  // Connected shapes: 4-connected regions, found by the shape walker (CPixMapFiller).
  // The fill tool: the region around the point whose colours lie within the tolerance of its
  // colour takes the foreground colour (graded by closeness); changed is the filled rectangle.
  void FloodFill(plat::Point point, int16_t tolerance, plat::Rect& changed);
  // The magic wand: the mask becomes a direct-value 1-bit image of that region, intersected
  // with the clip when one is given.
  void SelectConnected(plat::Point point, int16_t tolerance, CPixMap& mask, const CPixMap* clip);
  // Erases every shape of fewer than `minimum` pixels; other depths than 1 decide ink by the
  // threshold settings.
  void RemoveSmallSpots(const SColorThreshold& settings, int32_t minimum);
  // The number of shapes with the smallest, largest and average size (zeros when none).
  int32_t ComponentStats(int32_t& minimum, int32_t& maximum, int32_t& average) const;
  // Appends a direct-value image of the depth for every shape of at least minimumSize pixels
  // (the caller owns them); returns the array's count.
  int32_t ExtractComponents(int32_t minimumSize, int depth, ARRAY<CPixMap*>& images) const;

  // Convolution with an n x n kernel of 16-bit weights (row-major; the top-left weight applies
  // to the window's top-left pixel) over the content grown by n / 2 + 1 on every side, written
  // into dest (of this image's bounds; the commands pass the image itself); 0 when there is no
  // content. See CPixMapMultiRowSeparatedBuffer for the sums and their divisors.
  int32_t ApplyKernel(CPixMap& dest, const int16_t* kernel, int32_t offset, int32_t size) const;
  // Each weight w as ceil(256 w - 0.5), offset 0.
  int32_t ApplyKernelDouble(CPixMap& dest, const double* weights, int32_t size) const;
  // The same on index bytes, for 8-bit level images.
  int32_t ConvolveGrey8(CPixMap& dest, const int16_t* kernel, int32_t offset, int32_t size) const;
  void Sharpen(int32_t amount);
  void Soften(int32_t amount);
  void FindEdges();
  void GaussianBlur(double radius);

  // Neighbourhood noise filters (any depth, through colour rows; outside reads as empty white).
  // Weighted mean of the 5 x 5 neighbours whose colour lies within the level of the centre's;
  // level 0 and images of 4 pixels or fewer across are left alone.
  void SmartBlur(int32_t level);
  // A pixel that differs from the mean of its neighbours becomes that mean, unless more than
  // countLimit of them differ from it.
  void SmartDeNoise(int32_t level, int32_t countLimit);
  // The colour of middle darkness over a size x size window; sizes below 1 change nothing.
  void MedianFilter(int16_t size);
  // Per-channel median over a window kept inside the image, avoiding the extremes.
  void ChannelMedian(double radius);
  // Per-channel speckle reduction by level propagation in four directions.
  void SpeckleFilter();

  // Drawing primitives (absolute coordinates).
  void SetPixelIfInside(int32_t x, int32_t y, uint32_t value);
  void BlendPixel(int32_t x, int32_t y, uint8_t coverage, SColorRGBA colour);
  void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value, bool antialias);
  void DrawAntialiasedLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, SColorRGBA colour);
  void DrawPolyline(const plat::Point* points, int32_t n, uint32_t value, bool open);
  // Polygon k has counts[k] points; false only when the edge records cannot be had.
  bool FillPolygon(const plat::Point* points, const int32_t* counts, int32_t polygonCount, bool evenOdd,
                   uint32_t value);
  void DrawAntialiasedEllipse(int32_t left, int32_t top, int32_t right, int32_t bottom, bool outlineOnly);
  void PlotSymmetric4(int32_t dx, int32_t dy, int32_t cx, int32_t cy, uint8_t coverage);
  // 8-bit images: raise every pixel of the line to at least the value.
  void DrawLineMax8(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t value);
  void DrawAntialiasedLineMax8(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t value);
  // Replaces the run of oldValue through (x, y) by newValue and goes on into the runs above and
  // below that touch it (also at a corner with diagonal set). Each run filled is appended to
  // `runs` (when given) and united into `area`.
  void FloodFillSpan(int32_t x, int32_t y, uint32_t oldValue, uint32_t newValue, bool diagonal,
                     ARRAY<plat::Rect>* runs, plat::Rect& area);
  // 8-bit coverage images: the 8-bit brush stamped with its centre on every step of the
  // anti-aliased line, each stamp's opacity scaled by the step's coverage (StampCoverage).
  void StrokeBrush(const CPixMap& brush, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t opacity);
  // For every brush pixel, a line raising the 8-bit image to the brush value from its place
  // with the brush centred on the first point to its place on the second.
  void StrokeStamp(const CPixMap& brush, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool antialias);

  // Shapes in the image's own colours (right and bottom exclusive).
  void DrawRect(int32_t left, int32_t top, int32_t right, int32_t bottom, bool frameOnly);
  void FillBackgroundRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void DrawPolygon(const plat::Point* points, int32_t count, bool evenOdd, uint32_t value);
  void DrawPolyPolygon(const plat::Point* points, const int32_t* counts, int32_t polygonCount, bool evenOdd,
                       uint32_t value);
  void FillEllipse(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void FillWithForeground(const CPixMap* mask, bool invertMask);

  SColorRGBA foreColor = SColorRGBA::FromWord(kColorInk);
  SColorRGBA backColor = SColorRGBA::FromWord(kColorEmpty);
  // Rows hold plain numbers (levels, indexes, counts) rather than colours.
  int32_t directValues = 0;
  int32_t coverageFlag = 0;
  int32_t reserved = 0;
  // Descriptive format fields, set from the depth; only the depth itself is read.
  int16_t formatVersion = 0;
  int16_t packingType = 0;
  int32_t packingSize = 0;
  int32_t horizontalResolution = 0;  // 16.16 fixed point
  int32_t verticalResolution = 0;
  uint16_t pixelKind = 0;
  uint16_t componentCount = 0;
  uint16_t componentBits = 0;
  uint32_t planeBytes = 0;
  uint32_t reserved2 = 0;

private:
  // An image without pixels becomes a cleared 1-bit image of the rectangle (nothing for an
  // empty one); true when the image has pixels afterwards.
  bool BecomeMaskOf(const plat::Rect& rect);
  // The other's pixels, row bytes and bounds, which it gives up; this image's own go.
  void TakePixelsOf(CPixMap& other);
  void QuarterTurn(bool left);
  // Format fields, palette and flags of another image (not its pixels or bounds).
  void CopyFormatOf(const CPixMap& source);

  // The inverse table is a cache of the palette: fetching it changes nothing one can see.
  mutable CInvColorTable* invTable = nullptr;
  mutable uint64_t invTableGeneration = 0;
  uint8_t* pixels = nullptr;
  uint16_t rowBytes = 0;
  plat::Rect bounds;
  uint16_t depth = 0;
  PaletteRef palette;
  int32_t ownsData = 0;
};

template <class F>
void CPixMap::ForEachPixelColor(F&& f) {
  if (!HasPixels()) return;
  const int32_t w = Width();
  std::vector<SColorRGBA> row(static_cast<size_t>(w));
  for (int32_t y = 0; y < Height(); ++y) {
    GetRowRGBA(0, y, w, row.data());
    for (SColorRGBA& c : row) f(c);
    PutRowRGBA(0, y, w, row.data());
  }
}
