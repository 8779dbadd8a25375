// Scan conversion of outlines of any size. FreeType's rasters take at most 32,767 points in
// one outline and a bounded number of crossings per row, while a traced page can hold far
// more inside a single contour; this converter has no such limits. Curves are flattened to
// well under a tenth of a pixel; the fill rule is non-zero winding.
#pragma once

#include <cstdint>
#include <vector>

class CScanConverter {
public:
  // Pixel units, y up; pixel (x, y) covers [x, x + 1) x [y, y + 1).
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void ConicTo(double cx, double cy, double x, double y);
  void CubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
  // Closes the open contour back to its start (also done by MoveTo).
  void Close();
  bool Empty() const { return edges_.empty(); }

  // Row 0 of the bitmap is the top pixel row, y = rows - 1. Pixels outside 0 .. width - 1
  // and 0 .. rows - 1 are left alone.
  // Exact area coverage, 0 (none) to 255 (whole pixel), written over the bytes it reaches.
  void FillCoverage(uint8_t* bits, int32_t rowBytes, int32_t width, int32_t rows);
  // One bit per pixel, most significant first: set where the pixel's centre lies inside.
  // Set bits are added to what the rows hold.
  void FillCentres(uint8_t* bits, int32_t rowBytes, int32_t width, int32_t rows);
  // The work of this thread's FillCentres calls so far (edge steps and columns read), so that
  // a caller's rendering can be weighed against its edges and pixels without a clock.
  static int64_t CentreFillSteps();

private:
  struct Edge {
    float x0, y0, x1, y1;  // y0 < y1
    int32_t dir;           // +1 upwards, -1 downwards
  };
  void Line(double x0, double y0, double x1, double y1);
  // Edge indices in order of their lower end (for the coverage fill).
  void SortEdges();

  std::vector<Edge> edges_;
  std::vector<int32_t> order_;
  double startX_ = 0, startY_ = 0, x_ = 0, y_ = 0;
  bool open_ = false;
};
