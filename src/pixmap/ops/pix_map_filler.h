// The shape walker: a byte map of one image, one byte per pixel, whose 4-connected regions are
// filled by a scanline seed fill. The fill tool, the magic wand, small-spot removal and the
// connected shapes of shape separation all rest on it.
//
// Map bytes: 0 takes no part; 1..127 take part (127 a full match, lower a graded colour
// match); bit 7 marks a byte filled by this or an earlier fill. Map positions are relative to
// the image's top-left corner; every rectangle handed out is absolute and, as everywhere in
// the library, excludes its right and bottom edges.
#pragma once

#include "foundation/array.h"
#include "pixmap/core/big_buffer.h"
#include "platform/core/geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

class CPixMap;

class CPixMapFiller {
public:
  // Allocates the map; nothing is marked yet. With inverted set, empty pixels take part
  // instead of painted ones.
  CPixMapFiller(CPixMap* image, bool inverted);
  virtual ~CPixMapFiller();
  CPixMapFiller(const CPixMapFiller&) = delete;
  CPixMapFiller& operator=(const CPixMapFiller&) = delete;

  // Painted pixels (a non-zero value in direct-value mode, otherwise any colour but empty
  // white) get 127, the others 0 (the reverse when inverted).
  void BuildMap();
  // tolerance <= 0: 127 where the native value is key. Otherwise by channel difference d from
  // the key's colour: (tolerance - d) x 127 / tolerance where d < tolerance, else 0.
  void BuildMapByColor(uint32_t key, int16_t tolerance);

  // Fills the region of map position (x, y) and makes it the shape.
  void Fill(int32_t x, int32_t y);
  // Builds the map by the colour under the absolute point and fills from it; a point outside
  // the image fills nothing.
  void FillAt(plat::Point point, int16_t tolerance);
  // The first byte from the cursor on (row by row) that takes part and is not filled.
  bool FindSeed(int32_t& x, int32_t& y) const;
  // The next shape in row-major order of its first pixel (the map is built on the first call,
  // with the cursor at 0, 0); false when none is left.
  bool NextShape(plat::Point& cursor);
  // The shape's filled bytes take no further part.
  void DropShape();

  int32_t GetShapeCount() const { return shapeCount; }
  void GetShapeRect(plat::Rect& rect) const;
  bool RowHasShape(int32_t row) const;
  bool ColumnHasShape(int32_t column) const;

  // Every filled pixel of the shape becomes native value 0 in the image.
  void EraseShape(CPixMap& image) const;
  // The filled pixels take value v: stored as it is in a direct-value image, otherwise blended
  // towards v's colour by their match (127 is full cover).
  void PaintShape(uint32_t value) const;
  // Writes the shape as ink (all bits of the depth) into a direct-value target; false for an
  // empty shape. intoExisting keeps the target's bounds and pixels; otherwise the target
  // covers exactly the shape (a new 1-bit image when it has no pixels; cleared unless keep
  // and its bounds already are the shape's).
  bool RenderShape(CPixMap& target, bool intoExisting, bool keep) const;
  // One rectangle of height 1 per run of filled pixels, row by row.
  void ShapeToRuns(ARRAY<plat::Rect>& runs) const;

  const uint8_t* Map() const { return map.get(); }
  bool IsReady() const { return ready != 0; }

private:
  struct Segment {
    int32_t y, xLeft, xRight, dy;
  };

  void ClearShape();
  bool Filled(int32_t x, int32_t y) const { return (map[static_cast<size_t>(y) * width + x] & 0x80) != 0; }
  const uint8_t* MapRow(int32_t y) const { return map.get() + static_cast<size_t>(y) * width; }

  CPixMap* image;
  plat::Rect bounds;
  int32_t ready = 0;
  int32_t width = 0, height = 0;
  TBigBuffer<uint8_t> map;
  std::unique_ptr<uint32_t[]> rowBuffer;
  int64_t mapSize = 0;
  int32_t shapeCount = 0;
  plat::Rect shapeRect;  // relative; empty when nothing was filled
  int32_t inverted = 0;
  // Pending segments; grows as a region needs.
  std::vector<Segment> stack;
  // The runs the last fill marked (row, first, end), and the fills whose bytes are still
  // marked: with only the last one, dropping clears its runs instead of scanning.
  std::vector<Segment> runs;
  int32_t fillsSinceDrop = 0;
};
