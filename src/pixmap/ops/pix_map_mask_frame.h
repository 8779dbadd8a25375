// The selection frame: the outline of a 1-bit mask as unit-wide edge segments between set and
// clear pixels, merged along each row and column, with a start table per row and per column so
// that a view draws only the segments inside the area it paints, at any zoom.
//
// Coordinates are relative to the mask's top-left pixel: a vertical segment at x lies between
// columns x - 1 and x (0 <= x <= width), a horizontal one at y between rows y - 1 and y.
//
// Stream form: vertical count (swap-aware 32 bits), the vertical segments (6 bytes each: x,
// start, end as little-endian 16-bit values, never swapped), horizontal count and segments the
// same way, width and height (swap-aware), then per column and per row the index of its first
// segment or -1 (little-endian 32 bits, never swapped).
#pragma once

#include "platform/core/geometry.h"

#include <cstdint>
#include <vector>

class CPixMap;
class LStream;

namespace plat {
class DC;
}

class CPixMapMaskFrame {
public:
  struct Segment {
    int16_t position;  // x of a vertical segment, y of a horizontal one
    int16_t start;     // along the segment; end excluded, start < end
    int16_t end;
    friend bool operator==(const Segment&, const Segment&) = default;
  };

  CPixMapMaskFrame() = default;
  virtual ~CPixMapMaskFrame() = default;

  void Clear();
  // The frame of the mask's set pixels; returns the number of vertical segments, 0 (and an
  // empty frame) when no pixel is set.
  int32_t Build(const CPixMap& mask);
  // Fills a one-pixel bar per visible segment with the context's brush. zoom > 1 magnifies,
  // zoom < 0 reduces by -zoom (0 counts as 1). The mask's top-left pixel shows at
  // (view(origin) - scroll). Returns the number of bars drawn.
  int32_t Draw(plat::DC& dc, const plat::Rect& clip, int16_t zoom, int32_t originX, int32_t originY,
               int32_t scrollX, int32_t scrollY) const;
  void Write(LStream& stream) const;
  // Counts, sizes, segments and tables that do not hold together throw 0x61737274 and leave
  // an empty frame; a short stream throws its read error, also leaving an empty frame.
  void Read(LStream& stream);
  // Moves every segment; the tables follow.
  void Offset(int32_t dx, int32_t dy);

  const std::vector<Segment>& Vertical() const { return vertical; }
  const std::vector<Segment>& Horizontal() const { return horizontal; }
  int32_t Width() const { return width; }
  int32_t Height() const { return height; }
  // Index of the first segment at column x (row y), or -1.
  int32_t FirstInColumn(int32_t x) const { return columns[static_cast<size_t>(x)]; }
  int32_t FirstInRow(int32_t y) const { return rows[static_cast<size_t>(y)]; }

  // Mask units to view units and back.
  static int32_t ToView(int32_t v, int16_t zoom);
  static int32_t ToImage(int32_t v, int16_t zoom);

private:
  void BuildTables();
  void ReadChecked(LStream& stream);

  std::vector<Segment> vertical;
  std::vector<Segment> horizontal;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<int32_t> columns;  // width + 1 entries
  std::vector<int32_t> rows;     // height + 1 entries
};
