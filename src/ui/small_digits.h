// Tiny numbers for the rulers and cell views: a strip of 17 digit cells (0-9, minus, A-F)
// copied out cell by cell, horizontally (4 x 6 cells, resource 348) or turned upright (6 x 4
// cells, resource 349). Strings are length-prefixed: a length byte, then the characters. One
// horizontal and one vertical object are shared by the whole program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/geometry.h"
#include "platform/gdi/bitmap.h"

class CDrawDC;

inline constexpr uint32_t kSmallDigitsStrip = 348;
inline constexpr uint32_t kVerticalSmallDigitsStrip = 349;

class StSmallDigits {
public:
  explicit StSmallDigits(uint32_t resourceId);
  virtual ~StSmallDigits();
  StSmallDigits(const StSmallDigits&) = delete;
  StSmallDigits& operator=(const StSmallDigits&) = delete;

  // Places a w x h cell relative to (x, y) (align low nibble 1: x is its right edge, 2: its
  // centre; high nibble 0x10: y is its bottom, 0x20: its middle) and copies the strip's area
  // at (srcX, srcY) there with the raster operation.
  void DrawCell(int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h, uint32_t rop, int32_t align);
  void DrawGridCell(int32_t x, int32_t y, int32_t cellW, int32_t cellH, int32_t column, int32_t row, uint32_t rop,
                    int32_t align);
  // Characters advance 5 pixels; flag 1 makes x the right end, flag 2 the centre.
  virtual void DrawString(const uint8_t* string, int32_t flags, uint32_t rop, int32_t x, int32_t y);
  virtual plat::Rect GetStringRect(int32_t n, int32_t flags, int32_t x, int32_t y) const;

  // The strip's cell of a character: 10 the minus, 0-9 the digits, 11-16 A-F.
  static int32_t CellOf(uint8_t c);

  CDrawDC* target = nullptr;
  int32_t cellWidth = 4;
  int32_t cellHeight = 6;

protected:
  std::unique_ptr<plat::MonoBitmap> strip_;
};

class StVerticalSmallDigits : public StSmallDigits {
public:
  explicit StVerticalSmallDigits(uint32_t resourceId);
  // The text runs upwards from y; flag 1 moves the start down by 5 n, flag 2 by 5 n / 2.
  void DrawString(const uint8_t* string, int32_t flags, uint32_t rop, int32_t x, int32_t y) override;
  plat::Rect GetStringRect(int32_t n, int32_t flags, int32_t x, int32_t y) const override;
};

// One icon out of a strip of icons stacked from top to bottom, centred on a point.
class StSmallLegend {
public:
  // The cell is as wide as the strip unless `width` is positive.
  StSmallLegend(int32_t cellHeight, uint32_t resourceId, int32_t width = 0);
  virtual ~StSmallLegend();
  StSmallLegend(const StSmallLegend&) = delete;
  StSmallLegend& operator=(const StSmallLegend&) = delete;

  plat::Rect GetItemRect(int32_t x, int32_t y) const;
  // 0, drawing nothing, when the cell misses the clip or the strip has no icon `index`.
  int32_t DrawItem(CDrawDC& dc, const plat::Rect& clip, int32_t index, int32_t x, int32_t y, uint32_t rop);

  int32_t cellHeight = 0;
  int32_t cellWidth = 0;
  int32_t stripHeight = 0;

private:
  std::unique_ptr<plat::Bitmap> strip_;
};

// Makes the two shared objects when they do not exist yet; DeleteSmallDigits frees them.
void CreateSmallDigits();
void DeleteSmallDigits();
StSmallDigits* SmallDigits();
StVerticalSmallDigits* VerticalSmallDigits();

// The number in base 2..16 (its magnitude, a minus first when negative), as a
// length-prefixed string.
std::string FormatNumberInBase(int32_t value, int32_t base);
// Draws it with the shared objects: horizontally at (x, y - 5), else upright at (x, y).
void DrawNumberInBase(CDrawDC& dc, int32_t x, int32_t y, int32_t value, int32_t base, bool horizontal,
                      int32_t flags, uint32_t rop);
// 0-9 for digits, 10-15 for A-F in either case, 0 for anything else.
int32_t HexDigitValue(uint8_t c);
