// The painting tools of the editable view: Pencil, Brush, Eraser, Fill and Eye Dropper, and the
// shape tools Rectangle, Ellipse, Line and Polygon. Each stroke or figure goes through one
// buffered canvas target and so leaves one undo record; Escape during a stroke puts the image
// back as it was before the press.
#pragma once

#include <cstdint>
#include <memory>

#include "editor/tools/gesture_tools.h"
#include "editor/views/view_tool.h"

class CAlphaChannel;
class CBufferedCanvasTarget;
class CDrawDC;

class CPenTool : public CStEditTool {
public:
  explicit CPenTool(CEditableZoomView* view);
  ~CPenTool() override;

  void DrawFeedback(int32_t how, CDrawDC* dc) override;
  void OnButtonDown(int32_t bits, plat::Point image) override;
  int32_t OnButtonUp(int32_t bits, plat::Point image) override;
  void OnMouseMove(int32_t bits, plat::Point image) override;
  void OnCancelDrag() override;

  uint32_t strokeValue = 0xffffff;
  int32_t lineStroke = 0;
  int32_t firstStroke = 1;
  std::unique_ptr<CBufferedCanvasTarget> target;

private:
  // The drawing colour, or white when the pressed pixel has the drawing colour already.
  void ChooseStrokeValue(plat::Point pressed);
  void Line(plat::Point from, plat::Point to);
};

class CBrushTool : public CStEditTool {
public:
  explicit CBrushTool(CEditableZoomView* view, uint32_t commandId = 0);
  ~CBrushTool() override;

  void DrawShape(CDrawDC& dc) override;
  bool ShowsHoverFeedback() const override { return true; }
  void OnButtonDown(int32_t bits, plat::Point image) override;
  int32_t OnButtonUp(int32_t bits, plat::Point image) override;
  void OnMouseMove(int32_t bits, plat::Point image) override;
  void OnCancelDrag() override;
  bool OnKeyDown(uint32_t key, uint32_t repeat, int32_t bits) override;

  virtual void PaintSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t modifiers, bool continuing);
  virtual void BeginStroke();
  virtual void EndStroke();

  std::unique_ptr<CAlphaChannel> coverage;
  std::unique_ptr<CBufferedCanvasTarget> target;
  int32_t lineStroke = 0;
  int32_t firstStroke = 1;
  int32_t strokeState = 0;
  // Where the last stroke ended, for a Shift-press that continues it.
  plat::Point strokeEnd;

protected:
  // The covered rectangle of the segment (empty when the brush painted nothing new).
  plat::Rect CoverSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool continuing);

private:
  // What the last stroke left in the coverage map, cleared at the next stroke.
  plat::Rect used_;
};

class CEraserTool : public CBrushTool {
public:
  explicit CEraserTool(CEditableZoomView* view);
  void PaintSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t modifiers, bool continuing) override;
};

class CFillTool : public CStEditTool {
public:
  explicit CFillTool(CEditableZoomView* view);
  void DrawFeedback(int32_t, CDrawDC*) override {}
  int32_t OnButtonUp(int32_t bits, plat::Point image) override;
};

// The eye dropper.
class CThermometerTool : public CStEditTool {
public:
  explicit CThermometerTool(CEditableZoomView* view);
  void DrawFeedback(int32_t, CDrawDC*) override {}
  bool EditsPixels() const override { return false; }
  void OnButtonDown(int32_t bits, plat::Point image) override;
  int32_t OnButtonUp(int32_t bits, plat::Point image) override;
  void OnMouseMove(int32_t bits, plat::Point image) override;

private:
  void Pick(plat::Point p);
};

class CRectDrawTool : public CBoxTool {
public:
  explicit CRectDrawTool(CEditableZoomView* view, uint32_t commandId = 0);
  // Option, Shift and Control shape the figure; they do not call up another tool.
  bool UsesModifierKeys() const override { return true; }
  void DrawBox(CDrawDC& dc, const plat::Rect& box) override;
  void ComputeBox(plat::Rect& out, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t flags) override;
  int32_t ApplyBox(const plat::Rect& box, int32_t flags) override;

protected:
  // The feedback figure's centre cross, on boxes of at least 9 view pixels each way.
  static void DrawCentreCross(CDrawDC& dc, const plat::Rect& client);
};

class CEllipseDrawTool : public CRectDrawTool {
public:
  explicit CEllipseDrawTool(CEditableZoomView* view);
  void DrawBox(CDrawDC& dc, const plat::Rect& box) override;
  int32_t ApplyBox(const plat::Rect& box, int32_t flags) override;
};

class CLineDrawTool : public CLineTool {
public:
  explicit CLineDrawTool(CEditableZoomView* view);
  bool UsesModifierKeys() const override { return true; }
  void ApplyLine(plat::Point start, plat::Point end, int32_t flags) override;
};

class CPolyDrawTool : public CPolygonTool {
public:
  explicit CPolyDrawTool(CEditableZoomView* view);
  bool UsesModifierKeys() const override { return true; }
  void ApplyPolygon(const CContour& polygon, int32_t flags) override;
};

// Whether a figure is filled: the Tool Options' "Fill interior", turned round by Control.
bool FillsFigure(int32_t flags);

// Fills the tool table's rows of the painting and shape tools and the eye dropper.
void RegisterPaintingTools();
