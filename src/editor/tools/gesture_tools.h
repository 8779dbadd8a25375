// The gesture bases of the editing tools: a drag that makes a box, a drag that makes a line
// (Shift keeps it at 0, 45 or 90 degrees), and a polyline collected by clicks or by a drag with
// the button held. Each hands its finished shape to a virtual operation of its subclasses.
#pragma once

#include <cstdint>

#include "editor/tools/contour.h"
#include "editor/views/view_tool.h"

// The tangent of 22.5 degrees: the border between a straight and a diagonal line.
inline constexpr double kTan22 = 0.4142135623731;

class CBoxTool : public CStEditTool {
public:
  using CStEditTool::CStEditTool;

  void DrawShape(CDrawDC& dc) override;
  void OnButtonDown(int32_t bits, plat::Point image) override;
  int32_t OnButtonUp(int32_t bits, plat::Point image) override;
  void OnMouseMove(int32_t bits, plat::Point image) override;
  bool GetBoxSize(int32_t& width, int32_t& height) const override;

  virtual void DrawBox(CDrawDC& dc, const plat::Rect& box);
  // The half-open box of two corners; subclasses may constrain by the flags.
  virtual void ComputeBox(plat::Rect& out, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t flags);
  virtual void ClearBox() { currentBox = {}; }
  virtual int32_t ApplyBox(const plat::Rect& box, int32_t flags) {
    (void)box;
    (void)flags;
    return 0;
  }

  plat::Rect pressBox, finalBox, currentBox;
};

class CLineTool : public CStEditTool {
public:
  using CStEditTool::CStEditTool;

  void DrawShape(CDrawDC& dc) override;
  bool ShowsHoverFeedback() const override { return true; }
  void OnButtonDown(int32_t bits, plat::Point image) override;
  int32_t OnButtonUp(int32_t bits, plat::Point image) override;
  void OnMouseMove(int32_t bits, plat::Point image) override;
  void OnCancelDrag() override;
  bool OnKeyDown(uint32_t key, uint32_t repeat, int32_t bits) override;

  virtual void DrawLine(CDrawDC& dc);
  virtual plat::Point ConstrainEndPoint(plat::Point start, plat::Point end, int32_t flags) const;
  virtual void ApplyLine(plat::Point start, plat::Point end, int32_t flags) {
    (void)start;
    (void)end;
    (void)flags;
  }

  // An image point in the client area, on the centre of its pixel.
  plat::Point ClientCentre(plat::Point image) const;

  plat::Point lineEnd;
};

// The constraint for real points, without looking at any modifier.
struct RealPoint {
  double x = 0, y = 0;
};
RealPoint ConstrainRealEndPoint(RealPoint start, RealPoint end);

class CPolygonTool : public CLineTool {
public:
  static constexpr int32_t kMaxVertices = 500;

  using CLineTool::CLineTool;

  void DrawShape(CDrawDC& dc) override;
  bool ShowsHoverFeedback() const override { return false; }
  void OnButtonDown(int32_t bits, plat::Point image) override;
  int32_t OnButtonUp(int32_t bits, plat::Point image) override;
  void OnDoubleClick(int32_t bits, plat::Point image) override;
  void OnMouseMove(int32_t bits, plat::Point image) override;
  void OnCancelDrag() override;

  // False, adding nothing, at 500 vertices or for the last vertex again.
  virtual bool AddVertex(plat::Point p);
  virtual void DrawRubberBand(CDrawDC& dc, plat::Point last, plat::Point candidate, plat::Point start);
  virtual void ApplyPolygon(const CContour& polyline, int32_t flags) {
    (void)polyline;
    (void)flags;
  }

  plat::Point lastVertex, candidate;
  CContour vertices;
  int32_t pendingFinish = 0;
  int32_t closed = 1;
};
