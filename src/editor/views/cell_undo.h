// The undo records of an image's cells, on the same list as the image records. Undo and Redo
// of each are one and the same exchange, so a record can be undone and redone any number of
// times.
#pragma once

#include <cstdint>
#include <memory>

#include "editor/views/image_undo.h"
#include "foundation/lhandlestream.h"
#include "imagedoc/separation/shapes_list.h"

class CImgImportView;

// A whole copy of the cell list with its rows and settings; the exchange moves the cells
// themselves, no copying.
class CShapesOperation : public CViewOperation {
public:
  explicit CShapesOperation(CImgImportView* view);
  bool Undo() override;
  bool Redo() override { return Undo(); }

private:
  CImgImportView* view_;
  CShapesList savedCells_;
};

// One cell (1-based index) and its values.
class CShapeOperation : public CViewOperation {
public:
  CShapeOperation(CImgImportView* view, int32_t index);
  bool Undo() override;
  bool Redo() override { return Undo(); }

private:
  CImgImportView* view_;
  std::unique_ptr<CShapesInfo> savedCell_;
  int32_t cellIndex_;
};

// The values of every cell (baseline, width, scale, row).
class CShapesInfoOperation : public CViewOperation {
public:
  explicit CShapesInfoOperation(CImgImportView* view);
  // False, changing nothing, when the list no longer has the cells the values were taken of.
  bool Undo() override;
  bool Redo() override { return Undo(); }

private:
  CImgImportView* view_;
  std::unique_ptr<LHandleStream> savedValues_;
  int32_t savedCount_;
};

// The whole image with the whole cell list: undo restores the image, then the cells; redo the
// cells, then the image.
class CImgImportFullImageOperation : public CViewOperation {
public:
  explicit CImgImportFullImageOperation(CImgImportView* view);
  // With another record of the image.
  CImgImportFullImageOperation(CImgImportView* view, std::unique_ptr<CViewOperation> image);
  bool Undo() override;
  bool Redo() override;

private:
  std::unique_ptr<CViewOperation> image_;
  std::unique_ptr<CShapesOperation> cells_;
};
