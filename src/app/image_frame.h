// CImageDocFrame: the MDI child window of one image document. It holds a zoom scroller that
// fills its client area and holds the image view; it routes commands (its own map, then the
// application, then the scroller and its view), posts the Image-menu commands to the view,
// passes Save and Save As to its document, restores and saves its placement, tells the main
// frame when it becomes active and asks its document before it closes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "editor/views/import_view.h"
#include "editor/views/zoom_scroller.h"
#include "platform/ui/frame.h"

inline constexpr uint32_t kScrollerId = 59650;

class CImageDocFrame : public plat::MDIChildWnd {
public:
  CImageDocFrame();
  ~CImageDocFrame() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  // The view inside the frame's scroller, made once the frame is; false when it cannot be.
  virtual bool CreateViewHolder();
  CImageDocView* GetViewHolder() const;
  CZoomScroller* GetScroller() const { return scroller_.get(); }
  void SetDocument(CImgImportDocument* doc) { document_ = doc; }
  CImgImportDocument* GetDocument() const { return document_; }
  bool IsBusy() const { return busy_ != 0; }

  bool OnCmdMsg(uint32_t id, int32_t code, void* extra, plat::CmdHandlerInfo* info) override;
  // The view's update handler decides; a command the view has no handler for shows disabled.
  virtual void UpdateViewCommand(plat::CmdUI* ui);

private:
  int32_t OnCreateMsg(plat::CreateStruct* cs);
  void OnSizeMsg(uint32_t kind, int32_t cx, int32_t cy);
  void OnCloseMsg();
  plat::LRESULT OnEraseBkgnd(plat::WPARAM, plat::LPARAM) { return 1; }
  void OnDestroyMsg();
  void OnMDIActivateMsg(bool activate, plat::Wnd* activated, plat::Wnd* deactivated);
  void OnSetFocusMsg(plat::Wnd* old);
  plat::LRESULT OnPassFocus(plat::WPARAM, plat::LPARAM);
  plat::LRESULT OnFrameKind(plat::WPARAM, plat::LPARAM) { return 5004; }
  plat::LRESULT OnBusyMsg(plat::WPARAM on, plat::LPARAM);
  plat::LRESULT OnSettingsChanged(plat::WPARAM, plat::LPARAM);
  void OnFileClose();
  void OnUpdateFileClose(plat::CmdUI* ui);
  bool OnDocumentCommand(uint32_t id);
  void OnUpdateDocumentCommand(plat::CmdUI* ui);
  void OnUpdateDisabled(plat::CmdUI* ui) { ui->Enable(false); }
  bool OnViewCommandPost(uint32_t id);
  void OnUpdateViewCommandPost(plat::CmdUI* ui) { UpdateViewCommand(ui); }

  CImgImportDocument* document_ = nullptr;
  std::unique_ptr<CZoomScroller> scroller_;
  int32_t busy_ = 0;
  bool focusPosted_ = false;
};
