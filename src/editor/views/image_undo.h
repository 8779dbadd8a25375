// The undo records of the editable views. Every change a view makes to its image, its selection
// or its paste mode is one record on the view's undo list. Records keep their data in
// temporary-file streams, so that large images do not stay in memory, and most of them use one
// exchange for both directions: the view's present state goes into a new stream, the stored one
// comes back into the view, and the new stream is kept, so every call toggles.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/operation.h"
#include "foundation/tmp_file_stream.h"
#include "outlineview/outline_contour.h"
#include "platform/core/geometry.h"

class CEditableZoomView;
class CPixMap;

using CViewOperation = TOperation<CEditableZoomView>;
using CViewOperationList = TOperationList<CEditableZoomView>;

// The undo-level limit every view's list points at: 10 until the options apply "UndoLevels".
int32_t& UndoLimit();

// Writes the present state into a fresh stream, reads the stored one back, keeps the fresh one.
void ExchangeState(std::unique_ptr<CTmpFileStream>& stored, const std::function<void(LStream&)>& write,
                   const std::function<void(LStream&)>& read);

// The XOR difference of a rectangle between two images; applied to the floating pixels while
// the view has a selection.
class CImageOperation : public CViewOperation {
public:
  CImageOperation(CEditableZoomView* view, const CPixMap& before, const CPixMap& after, const plat::Rect& rect);
  bool Undo() override;
  bool Redo() override { return Undo(); }

private:
  std::unique_ptr<CTmpFileStream> stream_;
};

// The view's whole state (image or selection, display origin, outline).
class CFullImageOperation : public CViewOperation {
public:
  explicit CFullImageOperation(CEditableZoomView* view);
  bool Undo() override;
  bool Redo() override { return Undo(); }

private:
  std::unique_ptr<CTmpFileStream> stream_;
};

// The whole image changed by a pass that another pass exactly undoes (a flip, a quarter turn):
// the record keeps the two passes and what lies around the pixels on each side (the image's
// bounds, the display origin, the outline), never the pixels, so that a page costs nothing to
// record. Only for the whole image, without a selection.
class CPixelPassOperation : public CViewOperation {
public:
  using Pass = void (*)(CPixMap&);
  // Takes the state before the pass.
  CPixelPassOperation(CEditableZoomView* view, Pass pass, Pass inverse);
  // Takes the state after the pass and whatever the commit did round it.
  void Finish();
  // The action failed before Finish: the state before it, the pixels turned back when the
  // pass had run.
  void Revert(bool passRan);
  bool Undo() override;
  bool Redo() override;

private:
  struct SFrame {
    plat::Rect bounds;
    int32_t originX = 0, originY = 0;
    COutlineContour outline;
  };
  SFrame Take() const;
  // The pixels are already those of the frame; they move to its bounds.
  void Put(const SFrame& frame);

  Pass pass_, inverse_;
  SFrame before_, after_;
  bool done_ = true;
};

// The image before an action that makes a new image of another format.
class CImageReplaceOperation : public CViewOperation {
public:
  explicit CImageReplaceOperation(CEditableZoomView* view);
  bool Undo() override;
  bool Redo() override { return Undo(); }

private:
  std::unique_ptr<CTmpFileStream> stream_;
};

class CSelectionOperation : public CViewOperation {
public:
  // With `lift` the selection lifts its pixels first.
  CSelectionOperation(CEditableZoomView* view, bool lift);
  bool Undo() override;
  bool Redo() override { return Undo(); }

private:
  std::unique_ptr<CTmpFileStream> stream_;
};

class CSelectionDragOperation : public CViewOperation {
public:
  CSelectionDragOperation(CEditableZoomView* view, int32_t dx, int32_t dy) : CViewOperation(view), dx_(dx), dy_(dy) {}
  bool Undo() override;
  bool Redo() override;

private:
  int32_t dx_;
  int32_t dy_;
};

class CSetDrawModeOperation : public CViewOperation {
public:
  // The paste mode before the change.
  CSetDrawModeOperation(CEditableZoomView* view, int32_t mode) : CViewOperation(view), mode_(mode) {}
  bool Undo() override;
  bool Redo() override { return Undo(); }

private:
  int32_t mode_;
};

// The selection before a paste (lifted) and the image it was pasted over.
class CPasteOperation : public CViewOperation {
public:
  explicit CPasteOperation(CEditableZoomView* view);
  bool Undo() override;
  bool Redo() override;

private:
  CSelectionOperation selection_;
  std::unique_ptr<CTmpFileStream> image_;
};

// Several records made by one command, undone last first and redone in order, so that the
// command stays one step on the list.
class CCompoundOperation : public CViewOperation {
public:
  explicit CCompoundOperation(CEditableZoomView* view) : CViewOperation(view) {}
  ~CCompoundOperation() override;
  void Append(CViewOperation* record);
  bool Empty() const { return parts_.empty(); }
  bool Undo() override;
  bool Redo() override;

private:
  std::vector<CViewOperation*> parts_;
};
