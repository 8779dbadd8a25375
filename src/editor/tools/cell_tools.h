// The tools of the image-import view's cells: Cell Select (select, draw, move, resize and
// duplicate cells, drag baselines), Cell Knife (cut cells apart along a polyline) and Scale (a
// ruler whose length is the cells' em size).
#pragma once

#include <cstdint>
#include <memory>

#include "editor/tools/gesture_tools.h"
#include "imagedoc/separation/shapes_list.h"

#include <array>

class CImgImportView;
class CShapesInfoOperation;

// Cursors of the cell tools.
enum CellCursor : int32_t {
  kCursorArrow = 20026,
  kCursorArrowPlus = 20027,
  kCursorArrowMinus = 20028,
  kCursorCross = 188,
  kCursorThinCross = 183,
  kCursorNwSe = 20032,
  kCursorNeSw = 20031,
  kCursorBaseline = 20024,
  kCursorBaselineSet = 20038,
  kCursorWestEast = 369,
  kCursorNorthSouth = 1097,
  kCursorKnife = 330,
  kCursorRulerEnd = 349,
  kCursorRulerSegment = 350,
  kCursorPlainArrow = 20025,
};

class CCellSelectTool : public CBoxTool {
public:
  // Selection modes.
  static constexpr int32_t kReplace = 0, kToggle = 1, kRemove = 2, kNewCell = 3;
  // Drag modes.
  static constexpr int32_t kMarquee = 0, kBaselineDrag = 1, kMove = 2;

  CCellSelectTool(CImgImportView* view, uint32_t id, bool editsCells = true);
  ~CCellSelectTool() override;

  void UpdateCursor(int32_t bits) override;
  bool ForcesMoveEvents() const override { return true; }
  bool UsesModifierKeys() const override { return true; }
  void OnButtonDown(int32_t bits, plat::Point image) override;
  int32_t OnButtonUp(int32_t bits, plat::Point image) override;
  void OnDoubleClick(int32_t bits, plat::Point image) override;
  void OnMouseMove(int32_t bits, plat::Point image) override;
  bool OnKeyDown(uint32_t key, uint32_t repeat, int32_t bits) override;
  void OnCancelDrag() override;
  int32_t ApplyBox(const plat::Rect& box, int32_t flags) override;

  virtual bool EditsCells() const { return true; }
  virtual int32_t SelectionModeFor(int32_t flags) const;
  virtual void SelectInBox(const plat::Rect& box, int32_t mode);

  CImgImportView* ImportView() const;
  // A zoomed point as a client point, and a zoomed length in image units.
  plat::Point ZoomedToClient(plat::Point zoomed) const;
  double UnzoomReal(int32_t v) const;

  plat::Point pointerPos, previousPointerPos;
  int32_t baselineCell = 0;
  int32_t hitPart = 0;
  int32_t dragChanged = 0;
  int32_t resizing = 0;
  plat::Point resizePress;
  plat::Rect resizeStartRect;
  plat::Point moveStart, moveLast;
  CShapesList snapshot;
  int32_t dragMode = kMarquee;

private:
  void Hover(int32_t bits, plat::Point image);
  void DragOutOrBack(plat::Point client);
};

class CCellKnifeTool : public CPolygonTool {
public:
  CCellKnifeTool(CImgImportView* view, uint32_t id);

  void UpdateCursor(int32_t) override { SetCursorId(kCursorKnife, false); }
  bool UsesModifierKeys() const override { return true; }
  void DrawRubberBand(CDrawDC& dc, plat::Point last, plat::Point candidate, plat::Point start) override;
  void ApplyPolygon(const CContour& polyline, int32_t flags) override;
};

// A point in real image coordinates.
struct RulerPoint {
  double x = 0, y = 0;
  friend bool operator==(const RulerPoint&, const RulerPoint&) = default;
};

class CScaleTool : public CCellSelectTool {
public:
  // Ruler parts.
  static constexpr int32_t kNone = 0, kBase = 1, kTop = 2, kSegment = 3;

  CScaleTool(CImgImportView* view, uint32_t id);
  ~CScaleTool() override;

  void OnViewPainted(CDrawDC& dc) override;
  void OnViewChanged() override { InvalidateRuler(); }
  bool RedrawAfterMove() const override { return false; }
  void UpdateCursor(int32_t bits) override;
  void OnButtonDown(int32_t bits, plat::Point image) override;
  int32_t OnButtonUp(int32_t bits, plat::Point image) override;
  void OnMouseMove(int32_t bits, plat::Point image) override;
  void OnCancelDrag() override;
  bool EditsCells() const override { return false; }
  int32_t SelectionModeFor(int32_t flags) const override;
  void SelectInBox(const plat::Rect& box, int32_t mode) override;

  void SetRuler(double x, double y, bool reset);
  void RefreshRuler();
  void FitRulerToSelection();
  void ApplyRulerLength();
  int32_t HitTestRuler(RulerPoint p) const;
  void InvalidateRuler();
  // The client polygon the ruler covers with its ticks and badges; false for a ruler of no
  // client length.
  bool RulerArea(std::array<plat::Point, 4>& corners) const;
  void DrawRuler(CDrawDC& dc);
  RulerPoint DefaultRulerBase() const;
  double RulerLength() const;

  // The one client rectangle remembered for all Scale tools (tests reset it).
  static plat::Rect& RememberedClientRect();
  // A real image point in the client area, rounded halves down.
  plat::Point ImageToClientReal(RulerPoint p) const;

  plat::Point lastFeedbackPos;
  RulerPoint rulerBase, rulerTop, savedBase, savedTop, lastDelta, pointerImage, pressPointer;
  int32_t autoPlaced = 0;
  std::unique_ptr<CShapesInfoOperation> pendingRecord;
  int32_t scaleChanged = 0;
  int32_t dragPart = kNone;

private:
  RulerPoint ZoomedToImage(plat::Point zoomed) const;
  void InvalidateRulerArea();
};

// The rounding of the Scale ruler's length: hundredths, halves down.
double RulerScale(double length);
