// Targets: what an edit reaches an editable view through. The action targets give an image
// action the pixels to process (the whole image, or the lifted pixels of the selection) in a
// frame whose display origin is (0, 0), a working copy of the outline, and at the end put the
// result back, refresh the view and push one undo record. The canvas targets give the painting
// commands a canvas, report every changed rectangle and push one record for the whole stroke.
// Targets live on the stack of the command that uses them.
#pragma once

#include <cstdint>
#include <memory>

#include "editor/views/image_action.h"
#include "engine/core/points.h"
#include "foundation/operation.h"
#include "platform/core/geometry.h"

class CEditableZoomView;
class COutlineContour;
class CPixelPassOperation;
class CPixMap;

class CImageActionTarget {
public:
  // A copy of the outline, or an empty one.
  explicit CImageActionTarget(const COutlineContour* outline);
  virtual ~CImageActionTarget();
  CImageActionTarget(const CImageActionTarget&) = delete;
  CImageActionTarget& operator=(const CImageActionTarget&) = delete;

  virtual bool Begin(bool geometry) {
    (void)geometry;
    return true;
  }
  virtual void Start(bool geometry) { (void)geometry; }
  virtual void Commit(bool geometry) { (void)geometry; }
  virtual void Scaled(double x, double y) {
    (void)x;
    (void)y;
  }
  // An action failed between Start and Commit: put back what Start changed.
  virtual void Abandon() {}

  CPixMap* TakeNewImage();
  // Pixels to outline units (u = em / pixelsPerEm, y negated when yUp): the centre of a
  // rectangle, and one point (at the pixel's centre when asked).
  DPOINT OutlineCentre(const plat::Rect& r) const;
  DPOINT PixelToOutline(plat::Point p, bool centre) const;

  int32_t keepCanvas = 0;
  int32_t originX = 0, originY = 0;
  CPixMap* image = nullptr;
  CPixMap* mask = nullptr;
  CPixMap* newImage = nullptr;
  COutlineContour* outline = nullptr;
  int32_t hasOutline = 0;
  int32_t outlineChanged = 0;
  int32_t pixelsPerEm = 1;
  int32_t yUp = 0;
  int32_t moveX = 0, moveY = 0;
  // The running action's passes when it has them, and whether its pass over the image has run.
  SInversePasses passes;
  int32_t imageProcessed = 0;
};

class CEZVBaseTarget : public CImageActionTarget {
public:
  CEZVBaseTarget(CEditableZoomView* view, bool selectionOnly);
  void Start(bool geometry) override;
  void Commit(bool geometry) override;
  void Scaled(double x, double y) override;
  void Abandon() override;

  CEditableZoomView* view;
  int32_t selectionOnly;
  plat::Rect startBounds;
  plat::Rect startContent;
  // How Start moved the outline in selection mode.
  int32_t outlineMoveX = 0, outlineMoveY = 0;
};

class CEZVFullImageTarget : public CEZVBaseTarget {
public:
  // With wholeImage the target never takes the selection.
  CEZVFullImageTarget(CEditableZoomView* view, bool wholeImage);
  ~CEZVFullImageTarget() override;
  bool Begin(bool geometry) override;
  void Start(bool geometry) override;
  void Commit(bool geometry) override;
  // Undoes the whole-state record taken at Start and forgets it.
  void Abandon() override;

  TOperation<CEditableZoomView>* undoRecord = nullptr;
  // Inside undoRecord when the record keeps passes instead of pixels.
  CPixelPassOperation* passRecord = nullptr;
};

// Drops a pixel selection into the image with its own undo record; once the user has
// confirmed an action, so that a cancelled one leaves the undo list as it was.
void DropSelectionUndoably(CEditableZoomView* view);

// Image Size and Canvas Size: a whole-image target that drops a pixel selection again before
// it starts, so the resized image never has lifted pixels put back at their old place.
class CImgResizeTarget : public CEZVFullImageTarget {
public:
  explicit CImgResizeTarget(CEditableZoomView* view);
  bool Begin(bool geometry) override;
  void Start(bool geometry) override;
};

// A new image in place of the old one (Color Mode): one record keeps the old image.
class CImageReplaceTarget : public CImageActionTarget {
public:
  explicit CImageReplaceTarget(CEditableZoomView* view);
  bool Begin(bool geometry) override;
  void Commit(bool geometry) override;

  CEditableZoomView* view;
};

// Raises the 8-bit coverage image to the share of every pixel that the ellipse inscribed in the
// box covers (filled), or the one-pixel ring inside its edge (outlined).
void DrawEllipseCoverage(CPixMap& coverage, const plat::Rect& box, bool filled);

// The canvas of Fill Selection, Invert and the painting tools.
class CCanvasTargetBase {
public:
  explicit CCanvasTargetBase(CEditableZoomView* view);
  virtual ~CCanvasTargetBase() = default;
  CCanvasTargetBase(const CCanvasTargetBase&) = delete;
  CCanvasTargetBase& operator=(const CCanvasTargetBase&) = delete;

  void Changed(const plat::Rect& rect);
  void InvertAll();
  // The canvas filled with the foreground colour under the mask (the whole canvas without one).
  void FillWithForeground(const CPixMap* mask);
  // A line in the foreground colour: one pixel wide, anti-aliased when the tool options ask for
  // it and the canvas can show it (32 bits, or a palette above 1 bit); wider lines are round
  // strokes of that width.
  void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width = 1);
  // The region around the point within the tool options' tolerance takes the foreground colour;
  // outside the canvas nothing happens.
  void FloodFill(plat::Point point);
  virtual void Cancel() = 0;
  virtual void Finish() = 0;

  CEditableZoomView* view;
  CPixMap* canvas = nullptr;
  int32_t finished = 0;
  plat::Rect dirty;
  plat::Rect selectionBounds;
  int32_t changed = 0;
  int32_t selectionOnly = 0;

protected:
  void Redraw();
};

// Keeps a copy of the canvas and pushes the XOR difference of what changed.
class CBufferedCanvasTarget : public CCanvasTargetBase {
public:
  explicit CBufferedCanvasTarget(CEditableZoomView* view);
  ~CBufferedCanvasTarget() override;
  // Inside the rectangle the canvas becomes the copy painted with the foreground colour
  // through the coverage, so that the dabs of one stroke never build up beyond it.
  void PaintCoverage(const CPixMap& coverage, const plat::Rect& rect);
  // Inside the rectangle the canvas becomes the copy with its alpha lowered by the coverage.
  void EraseCoverage(const CPixMap& coverage, const plat::Rect& rect);
  // Figures inside the rectangle (right and bottom exclusive), outlined or filled.
  void DrawEllipse(const plat::Rect& rect, bool filled);
  void DrawRectangle(const plat::Rect& rect, bool filled);
  void Cancel() override;
  void Finish() override;

  std::unique_ptr<CPixMap> before;
};

// Keeps the whole state in a record made at once.
class CCanvasTarget : public CCanvasTargetBase {
public:
  explicit CCanvasTarget(CEditableZoomView* view);
  ~CCanvasTarget() override;
  void Cancel() override;
  void Finish() override;

  TOperation<CEditableZoomView>* undoRecord = nullptr;
};
