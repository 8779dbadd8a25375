// The tools that make the editable view's selection: Select (a click, or a box once the mouse
// moves), Select Region (a lasso or polygon) and the Magic Wand. A press on the selection moves
// it instead; dragged out of the view it goes to another window through the views' drag protocol.
#pragma once

#include <cstdint>

#include "editor/tools/gesture_tools.h"
#include "editor/tools/selection_helper.h"

// A box tool that becomes a box drag only when the mouse actually moves; a release before that
// is a click.
class CDualModeTool : public CBoxTool {
public:
  using CBoxTool::CBoxTool;

  void DrawShape(CDrawDC& dc) override;
  void OnButtonDown(int32_t bits, plat::Point image) override;
  int32_t OnButtonUp(int32_t bits, plat::Point image) override;
  void OnMouseMove(int32_t bits, plat::Point image) override;
  void OnCancelDrag() override;
  int32_t ApplyBox(const plat::Rect& box, int32_t flags) override {
    (void)box;
    (void)flags;
    return 0;
  }

  virtual void BeginBox(int32_t bits);
  virtual int32_t EndBox(int32_t bits, plat::Point image);
  virtual void CancelBox();
  virtual void DrawDragBox(CDrawDC& dc);
  virtual void TrackBox(int32_t bits, plat::Point image);
  virtual void OnClick(plat::Point image, int32_t bits) {
    (void)image;
    (void)bits;
  }

  plat::Point clickPoint;
  int32_t boxMode = 0;
};

class CSelectTool : public CSelectionHelper<CDualModeTool> {
public:
  explicit CSelectTool(CEditableZoomView* view);

  bool UsesModifierKeys() const override { return true; }
  bool EditsPixels() const override { return false; }
  void UpdateCursor(int32_t bits) override;
  void DrawShape(CDrawDC& dc) override;
  void OnButtonDown(int32_t bits, plat::Point image) override;
  int32_t OnButtonUp(int32_t bits, plat::Point image) override;
  void OnMouseMove(int32_t bits, plat::Point image) override;
  void OnCancelDrag() override;
  bool OnKeyDown(uint32_t key, uint32_t repeat, int32_t bits) override;
  int32_t ApplyBox(const plat::Rect& box, int32_t flags) override;
  void OnClick(plat::Point image, int32_t bits) override;
};

class CPolySelectTool : public CSelectionHelper<CPolygonTool> {
public:
  explicit CPolySelectTool(CEditableZoomView* view);

  bool UsesModifierKeys() const override { return true; }
  bool EditsPixels() const override { return false; }
  void UpdateCursor(int32_t bits) override;
  int32_t ModeCursor(int32_t mode) const override;
  void DrawShape(CDrawDC& dc) override;
  void OnButtonDown(int32_t bits, plat::Point image) override;
  int32_t OnButtonUp(int32_t bits, plat::Point image) override;
  void OnMouseMove(int32_t bits, plat::Point image) override;
  void OnCancelDrag() override;
  bool OnKeyDown(uint32_t key, uint32_t repeat, int32_t bits) override;
  // Shift and Option choose the combine mode here, so they do not bend the segments.
  plat::Point ConstrainEndPoint(plat::Point start, plat::Point end, int32_t flags) const override;
  void ApplyPolygon(const CContour& polygon, int32_t flags) override;
};

class CWandTool : public CSelectionHelper<CStEditTool> {
public:
  explicit CWandTool(CEditableZoomView* view);

  void DrawFeedback(int32_t, CDrawDC*) override {}
  bool UsesModifierKeys() const override { return true; }
  bool EditsPixels() const override { return false; }
  void UpdateCursor(int32_t bits) override;
  void OnButtonDown(int32_t bits, plat::Point image) override;
  int32_t OnButtonUp(int32_t bits, plat::Point image) override;
  void OnMouseMove(int32_t bits, plat::Point image) override;
  void OnCancelDrag() override;
  bool OnKeyDown(uint32_t key, uint32_t repeat, int32_t bits) override;
  virtual void WandSelect(plat::Point image, int32_t bits);
};

// Fills the tool table's rows of the zoom, selection and text tools.
void RegisterSelectionTools();
