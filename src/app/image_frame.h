// The window of an image document until the image views arrive: an MDI child frame whose
// view owns the image, the outline and the cells and shows the image at its own size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imagedoc/image_doc.h"
#include "imagedoc/shapes_list.h"
#include "outlineview/outline_contour.h"
#include "pixmap/pix_map.h"
#include "platform/ui/frame.h"

class CImageDocView : public plat::View, public CImageDocViewBase {
public:
  CImageDocView();
  ~CImageDocView() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  void OnDraw(plat::DC* dc) override;

  // CImageDocViewBase
  void SetDocument(CImgImportDocument* document) override { document_ = document; }
  void SetImage(std::unique_ptr<CPixMap> image) override;
  CPixMap* GetImage() const override { return image_.get(); }
  void SetOutline(const COutlineContour* outline, int32_t scale) override;
  const COutlineContour* GetOutline() const override { return outline_.get(); }
  int32_t GetOutlineScale() const override { return scale_; }
  int32_t GetCellCount() const override { return cells_.GetCount(); }
  CShapesList* GetShapesList() override { return &cells_; }
  void InvalidateAll() override { Invalidate(); }
  void TakeFocus() override;
  void FitToWindow() override { Invalidate(); }
  void* GetFrame() const override;
  void SetFrameCaption(const std::string& caption) override;
  void BringFrameToTop() override;

  CImgImportDocument* GetDocument() const { return document_; }

private:
  CImgImportDocument* document_ = nullptr;
  std::unique_ptr<CPixMap> image_;
  std::unique_ptr<COutlineContour> outline_;
  int32_t scale_ = 1;
  CShapesList cells_;
};

class CImageDocFrame : public plat::MDIChildWnd {
public:
  CImageDocFrame();
  ~CImageDocFrame() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  // The view inside the frame (the frame's view holder), made once the frame is; false when
  // it cannot be.
  virtual bool CreateViewHolder();
  CImageDocView* GetViewHolder() const { return view_.get(); }
  // Save, Save As and Revert go to the document first.
  bool OnCmdMsg(uint32_t id, int32_t code, void* extra, plat::CmdHandlerInfo* info) override;

private:
  void OnCloseMsg();
  void OnSizeMsg(uint32_t kind, int32_t cx, int32_t cy);
  void OnFileClose();

  std::unique_ptr<CImageDocView> view_;
};
