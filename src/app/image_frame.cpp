#include "app/image_frame.h"

#include "foundation/ldocument.h"
#include "platform/gdi/gdi_objects.h"

using namespace plat;

CImageDocView::CImageDocView() = default;

CImageDocView::~CImageDocView() {
  // A window that goes while its document lives (the program ends without asking): the
  // document goes with it, unsaved.
  if (CImgImportDocument* d = document_) {
    document_ = nullptr;
    d->DetachView();
    d->Destroy();
  }
}

const MessageMap* CImageDocView::ThisMap() { return View::ThisMap(); }

void CImageDocView::OnDraw(DC* dc) {
  static const Brush around = Brush::Solid(Rgb(160, 160, 160));
  static const Brush paper = Brush::Solid(Rgb(255, 255, 255));
  dc->FillRect(GetClientRect(), &around);
  if (!image_ || !image_->HasPixels()) return;
  const Rect& b = image_->GetBounds();
  const Rect dest{0, 0, b.Width(), b.Height()};
  dc->FillRect(dest, &paper);
  image_->DrawToDC(*dc, b, true, &dest, nullptr);
}

void CImageDocView::SetImage(std::unique_ptr<CPixMap> image) {
  image_ = std::move(image);
  if (IsWindow()) Invalidate();
}

void CImageDocView::SetOutline(const COutlineContour* outline, int32_t scale) {
  outline_ = outline ? std::make_unique<COutlineContour>(*outline) : nullptr;
  scale_ = scale < 1 ? 1 : scale;
}

void CImageDocView::TakeFocus() {
  if (IsWindow()) SetFocus();
}

void* CImageDocView::GetFrame() const { return GetParentFrame(); }

void CImageDocView::SetFrameCaption(const std::string& caption) {
  if (FrameWnd* f = GetParentFrame()) f->SetWindowText(caption);
}

void CImageDocView::BringFrameToTop() {
  if (auto* f = dynamic_cast<MDIChildWnd*>(GetParentFrame())) {
    f->MDIActivate();
    f->BringWindowToTop();
  }
}

// The frame.

CImageDocFrame::CImageDocFrame() = default;

CImageDocFrame::~CImageDocFrame() {
  if (view_ && view_->IsWindow()) view_->DestroyWindow();
}

const MessageMap* CImageDocFrame::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CImageDocFrame::OnCloseMsg>(WM_CLOSE),
      MapMessage<&CImageDocFrame::OnSizeMsg>(WM_SIZE),
      MapCommand<&CImageDocFrame::OnFileClose>(ID_FILE_CLOSE),
  };
  static constexpr MessageMap map{&MDIChildWnd::ThisMap, entries};
  return &map;
}

bool CImageDocFrame::CreateViewHolder() {
  auto view = std::make_unique<CImageDocView>();
  if (!view->Create("", WS_CHILD | WS_VISIBLE, GetClientRect(), this, AFX_IDW_PANE_FIRST)) return false;
  view_ = std::move(view);
  SetActiveView(view_.get(), false);
  return true;
}

bool CImageDocFrame::OnCmdMsg(uint32_t id, int32_t code, void* extra, CmdHandlerInfo* info) {
  CImgImportDocument* doc = view_ ? view_->GetDocument() : nullptr;
  if (doc && (id == kCmdFileSave || id == kCmdFileSaveAs || id == kCmdRevert)) {
    if (code == CN_UPDATE_COMMAND_UI && extra) {
      doc->UpdateCommand(*static_cast<CmdUI*>(extra));
      return true;
    }
    if (code == CN_COMMAND) {
      if (info) return true;
      doc->HandleCommand(id, 0);
      return true;
    }
  }
  return MDIChildWnd::OnCmdMsg(id, code, extra, info);
}

void CImageDocFrame::OnCloseMsg() {
  CImgImportDocument* doc = view_ ? view_->GetDocument() : nullptr;
  // A changed document asks first; Cancel, or a save that failed, keeps the window.
  if (doc && doc->CloseWithPrompt(0, 2) == 0) return;
  DestroyWindow();
}

void CImageDocFrame::OnFileClose() { SendMessage(WM_CLOSE); }

void CImageDocFrame::OnSizeMsg(uint32_t, int32_t cx, int32_t cy) {
  if (view_ && view_->IsWindow()) view_->MoveWindow(Rect{0, 0, cx, cy});
}
