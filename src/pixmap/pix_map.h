// CPixMap, the in-memory raster image: its record, pixel formats of depths 1, 2, 4, 8, 16 and
// 32, row layout and row alignment, and the row and pixel access every image operation uses.
//
// Coordinates: bounds, single pixels and spans are absolute; row operations take a row and a
// start column relative to the top-left corner of the bounds. Row operations clip: pixels
// outside the image read as a fill value and are skipped on writing.
#pragma once

#include "pixmap/color_rgba.h"
#include "pixmap/palette.h"
#include "platform/core/geometry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CInvColorTable;

// Row alignment modes: 0 byte, 1 two bytes (default), 2 four, 3 eight, 4 sixteen bytes; any
// other mode gives rows of 0 bytes. Returns the previous mode.
int SetRowAlignment(int mode);
int GetRowAlignment();
void ResetRowAlignment();

// Row bytes of a row of width pixels at the depth under the current alignment; throws
// 0x61737274 above 0x7fff (a negative width counts as a huge one).
uint16_t RowBytesForWidth(int32_t width, int depth);
// Widest row in pixels: 0x7fff up to 8 bits, else 0x7fff / (depth / 8).
int32_t GetMaxRowPixels(int depth);
// Bounds an image may be given for a request: the width limited to GetMaxRowPixels with the
// height following the aspect ratio, then both sides shrunk in proportion so that the pixels
// take at most 2e7 bytes. Left and top stay.
plat::Rect LimitImageBounds(const plat::Rect& requested, int depth);

// Fills a pixel buffer with the empty value by depth alone: 0 bytes up to 8 bits, 0xffff
// words at 16, 0x00ffffff words at 32. Throws 0x61737274 for a null buffer.
void ClearPixelBuffer(size_t byteCount, int depth, void* buffer);

class CPixMap {
public:
  // The empty image.
  CPixMap();
  // An image of the bounds and depth; see Create.
  CPixMap(const plat::Rect& bounds, int depth, PaletteRef palette = nullptr, uint16_t rowBytes = 0,
          void* bits = nullptr, bool copy = false);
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
  CInvColorTable* GetInvColorTable();
  bool HasGrayPalette();
  bool HasStandardPalette();
  // Same depth and, for 2 to 8 bits outside direct-value mode, the same palette object: rows
  // can then be exchanged byte for byte.
  bool HasSameFormat(const CPixMap& other) const;

  uint32_t GetEmptyValue() const;
  uint32_t GetInkValue();
  uint32_t GetBackgroundValue();
  void ResetColors();

  // Colour <-> pixel value of this image's depth.
  uint8_t ColorToPaletteIndex(SColorRGBA colour);
  uint32_t ColorToPixel(SColorRGBA colour);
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
  CInvColorTable* invTable = nullptr;
  uint64_t invTableGeneration = 0;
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
