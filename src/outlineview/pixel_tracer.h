// Exact tracing of a 1-bit bitmap along its pixel edges. Every polygon follows the boundary
// between ink and paper with horizontal and vertical edges only, clockwise around ink in the
// bitmap's own coordinates (x right, y down) and the other way around holes; ink pixels that
// touch only at a corner share one polygon, which passes that corner twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class COutlineContour;

// Index of the first set bit after position in a row of length bits (position -1 searches
// from 0); -1 when there is none. The most significant bit of a byte is its first pixel.
int32_t FindNextSetBit(int32_t position, const uint8_t* bits, int32_t length);

class CPixelTracer {
public:
  // One edge on a grid line: horizontal edges lie on row boundaries (line = y), vertical ones
  // on column boundaries (line = x). -1 marks a used or missing end.
  struct Edge {
    int32_t line;
    int32_t from;
    int32_t to;
    int32_t second;  // end of a second edge leaving the same point along the same line
  };

  // Bits: rows top first, a set bit being ink.
  CPixelTracer(const uint8_t* bits, int32_t width, int32_t height, int32_t bytesPerRow)
      : bits_(bits), width_(width), height_(height), bytesPerRow_(bytesPerRow) {}
  virtual ~CPixelTracer() = default;

  virtual void MoveTo(int32_t x, int32_t y) = 0;
  virtual void LineTo(int32_t x, int32_t y) = 0;
  // Room for count more points.
  virtual void Reserve(int32_t count) = 0;

  // Traces every polygon. A grid corner (X, Y) is reported as
  // (nearest((X + ox) * sx), nearest((Y + oy) * sy)), halves going down.
  void Trace(double sx, double sy, int32_t ox, int32_t oy);

  // The edges of one direction, merged and sorted by line and start, into the buffer;
  // without a buffer the count of raw edges (two per run of ink).
  int32_t CollectEdges(std::vector<Edge>* buffer, bool horizontal) const;
  void LinkEdges(std::vector<Edge>& vertical, std::vector<Edge>& horizontal, double sx, double sy, int32_t ox,
                 int32_t oy);

private:
  const uint8_t* Row(int32_t y) const { return bits_ + static_cast<ptrdiff_t>(y) * bytesPerRow_; }

  const uint8_t* bits_;
  int32_t width_;
  int32_t height_;
  int32_t bytesPerRow_;
};

// Writes the polygons into an outline: moves as kind 0, the rest as kind 1.
class COCPixelTracer : public CPixelTracer {
public:
  COCPixelTracer(COutlineContour& target, const uint8_t* bits, int32_t width, int32_t height,
                 int32_t bytesPerRow)
      : CPixelTracer(bits, width, height, bytesPerRow), target_(target) {}

  void MoveTo(int32_t x, int32_t y) override;
  void LineTo(int32_t x, int32_t y) override;
  void Reserve(int32_t count) override;

private:
  COutlineContour& target_;
};
