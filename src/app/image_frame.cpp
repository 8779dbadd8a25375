/*
 * Hosts one image document's view in an MDI child window, through a scroller the frame owns.
 * WM_CREATE builds the scroller, CreateViewHolder then puts the view into it, and WM_DESTROY saves
 * the window's place and takes the scroller down. Commands reach the frame's own map first: file
 * commands go to the document, image commands are posted to the view as WM_COMMAND, and the rest
 * pass to the application and then the scroller. Closing asks the document first and is ignored
 * while busy_ is set.
 */
#include "app/image_frame.h"

#include "app/main_frame.h"
#include "app/progress.h"
#include "foundation/dialogs/window_helpers.h"
#include "foundation/ldocument.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/ui/app.h"
#include "resources/kv_res.h"

using namespace plat;

namespace {

constexpr char kPlacementEntry[] = "CImageDocFrame";
// Private message the frame posts to itself, so that OnPassFocus runs from the message queue and
// not inside WM_SETFOCUS.
constexpr uint32_t kPassFocusMessage = WM_APP + 29;

// The commands the frame posts to its view (they run after the menu or button has finished).
constexpr uint32_t kPostedCommands[] = {
    ID_TOOL_CELL_SELECT, ID_TOOL_CELL_KNIFE, ID_TOOL_SCALE, ID_LAYER_BASELINE, ID_LAYER_CELLS, ID_LAYER_MASKS,
    ID_IMAGE_ALIGN_TOP, ID_IMAGE_ALIGN_MIDDLE, ID_IMAGE_ALIGN_BOTTOM, ID_IMAGE_ALIGN_AUTO, ID_IMAGE_MERGE_CELLS,
    ID_IMAGE_SEPARATE_SHAPES, ID_IMAGE_BASELINE_SEARCH, ID_IMAGE_DETECT_BOXES, ID_IMAGE_BASELINE_TO_BOTTOM,
    ID_IMAGE_PLACE_INTO_FONT, ID_IMAGE_SAVE_SEPARATION, ID_IMAGE_LOAD_SEPARATION, ID_IMAGE_COLOR_MODE,
    ID_IMAGE_CELL_FROM_SELECTION, ID_IMAGE_SELECTION_FROM_CELL, ID_IMAGE_MASK_FROM_SELECTION,
    ID_IMAGE_MASK_REMOVE, ID_CELLS_AUTO_SCALE, ID_CELLS_SCALE_FIELD, ID_IMAGE_SIZE, ID_IMAGE_CANVAS_SIZE,
    ID_IMAGE_CROP};

// The id ranges in the message map can take in commands missing from this list; OnViewCommandPost
// refuses those.
bool IsPosted(uint32_t id) {
  for (uint32_t c : kPostedCommands)
    if (c == id) return true;
  return false;
}

}  // namespace

CImageDocFrame::CImageDocFrame() = default;

CImageDocFrame::~CImageDocFrame() {
  if (scroller_ && scroller_->IsWindow()) scroller_->DestroyWindow();
  scroller_.reset();
}

const MessageMap* CImageDocFrame::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CImageDocFrame::OnCreateMsg>(WM_CREATE),
      MapMessage<&CImageDocFrame::OnSizeMsg>(WM_SIZE),
      MapMessage<&CImageDocFrame::OnCloseMsg>(WM_CLOSE),
      MapMessage<&CImageDocFrame::OnEraseBkgnd>(WM_ERASEBKGND),
      MapMessage<&CImageDocFrame::OnDestroyMsg>(WM_DESTROY),
      MapMessage<&CImageDocFrame::OnMDIActivateMsg>(WM_MDIACTIVATE),
      MapMessage<&CImageDocFrame::OnSetFocusMsg>(WM_SETFOCUS),
      MapMessage<&CImageDocFrame::OnPassFocus>(kPassFocusMessage),
      MapMessage<&CImageDocFrame::OnFrameKind>(WM_PW_FRAME_KIND),
      MapMessage<&CImageDocFrame::OnBusyMsg>(WM_PW_BUSY),
      MapMessage<&CImageDocFrame::OnSettingsChanged>(WM_PW_SETTINGS_CHANGED),
      MapCommand<&CImageDocFrame::OnFileClose>(ID_FILE_CLOSE),
      MapUpdate<&CImageDocFrame::OnUpdateFileClose>(ID_FILE_CLOSE),
      MapCommandEx<&CImageDocFrame::OnDocumentCommand>(ID_FILE_SAVE),
      MapCommandEx<&CImageDocFrame::OnDocumentCommand>(ID_FILE_SAVE_AS),
      MapCommandEx<&CImageDocFrame::OnDocumentCommand>(ID_FILE_REVERT),
      MapUpdate<&CImageDocFrame::OnUpdateDocumentCommand>(ID_FILE_SAVE),
      MapUpdate<&CImageDocFrame::OnUpdateDocumentCommand>(ID_FILE_SAVE_AS),
      MapUpdate<&CImageDocFrame::OnUpdateDocumentCommand>(ID_FILE_REVERT),
      MapUpdate<&CImageDocFrame::OnUpdateDisabled>(32887),
      MapCommandExRange<&CImageDocFrame::OnViewCommandPost>(ID_TOOL_SCALE, ID_TOOL_SCALE),
      MapUpdateRange<&CImageDocFrame::OnUpdateViewCommandPost>(ID_TOOL_SCALE, ID_TOOL_SCALE),
      MapCommandExRange<&CImageDocFrame::OnViewCommandPost>(ID_TOOL_CELL_SELECT, ID_TOOL_CELL_SELECT),
      MapUpdateRange<&CImageDocFrame::OnUpdateViewCommandPost>(ID_TOOL_CELL_SELECT, ID_TOOL_CELL_SELECT),
      MapCommandExRange<&CImageDocFrame::OnViewCommandPost>(ID_TOOL_CELL_KNIFE, ID_TOOL_CELL_KNIFE),
      MapUpdateRange<&CImageDocFrame::OnUpdateViewCommandPost>(ID_TOOL_CELL_KNIFE, ID_TOOL_CELL_KNIFE),
      MapCommandExRange<&CImageDocFrame::OnViewCommandPost>(ID_LAYER_BASELINE, ID_LAYER_BASELINE),
      MapUpdateRange<&CImageDocFrame::OnUpdateViewCommandPost>(ID_LAYER_BASELINE, ID_LAYER_BASELINE),
      MapCommandExRange<&CImageDocFrame::OnViewCommandPost>(ID_LAYER_CELLS, ID_LAYER_MASKS),
      MapUpdateRange<&CImageDocFrame::OnUpdateViewCommandPost>(ID_LAYER_CELLS, ID_LAYER_MASKS),
      MapCommandExRange<&CImageDocFrame::OnViewCommandPost>(ID_IMAGE_SEPARATE_SHAPES, ID_IMAGE_LOAD_SEPARATION),
      MapUpdateRange<&CImageDocFrame::OnUpdateViewCommandPost>(ID_IMAGE_SEPARATE_SHAPES, ID_IMAGE_LOAD_SEPARATION),
      MapCommandExRange<&CImageDocFrame::OnViewCommandPost>(ID_IMAGE_DETECT_BOXES, ID_IMAGE_COLOR_MODE),
      MapUpdateRange<&CImageDocFrame::OnUpdateViewCommandPost>(ID_IMAGE_DETECT_BOXES, ID_IMAGE_COLOR_MODE),
      MapCommandExRange<&CImageDocFrame::OnViewCommandPost>(ID_IMAGE_CROP, ID_IMAGE_CROP),
      MapUpdateRange<&CImageDocFrame::OnUpdateViewCommandPost>(ID_IMAGE_CROP, ID_IMAGE_CROP),
      MapCommandExRange<&CImageDocFrame::OnViewCommandPost>(ID_CELLS_AUTO_SCALE, ID_CELLS_AUTO_SCALE),
      MapUpdateRange<&CImageDocFrame::OnUpdateViewCommandPost>(ID_CELLS_AUTO_SCALE, ID_CELLS_AUTO_SCALE),
      MapCommandExRange<&CImageDocFrame::OnViewCommandPost>(ID_CELLS_SCALE_FIELD, ID_CELLS_SCALE_FIELD),
      MapUpdateRange<&CImageDocFrame::OnUpdateViewCommandPost>(ID_CELLS_SCALE_FIELD, ID_CELLS_SCALE_FIELD),
  };
  static constexpr MessageMap map{&MDIChildWnd::ThisMap, entries};
  return &map;
}

// Gives null before the scroller or view exists, or when the view is of another type, so callers
// test the result. The pointer is borrowed from the scroller.
CImageDocView* CImageDocFrame::GetViewHolder() const {
  return scroller_ ? dynamic_cast<CImageDocView*>(scroller_->GetView()) : nullptr;
}

int32_t CImageDocFrame::OnCreateMsg(CreateStruct*) {
  ModifyStyle(0, 0);
  scroller_ = std::make_unique<CZoomScroller>();
  // Returning -1 from WM_CREATE makes the window's creation fail.
  if (!scroller_->Create("", WS_CHILD | WS_VISIBLE, GetClientRect(), this, kScrollerId)) return -1;
  // Comes after the scroller is created, because OnSizeMsg ignores any size that arrives while
  // there is none.
  RestoreWindowPos(this, kPlacementEntry);
  return 0;
}

bool CImageDocFrame::CreateViewHolder() {
  if (!scroller_ || !scroller_->IsWindow()) return false;
  auto view = std::make_unique<CImageDocView>();
  CImageDocView* raw = view.get();
  if (scroller_->CreateChildren(std::move(view), true) != 0) return false;
  SetActiveView(raw, false);
  return true;
}

void CImageDocFrame::OnSizeMsg(uint32_t kind, int32_t cx, int32_t cy) {
  if (kind == SIZE_MINIMIZED || !scroller_ || !scroller_->IsWindow()) return;
  // A size of 0 by 0 stands for the present client area, so a sender can ask for a new layout
  // without measuring.
  if (cx == 0 && cy == 0) {
    const Rect c = GetClientRect();
    cx = c.Width();
    cy = c.Height();
  }
  scroller_->MoveWindow(Rect{0, 0, cx, cy});
  scroller_->Layout(kind, cx, cy);
}

void CImageDocFrame::OnCloseMsg() {
  if (busy_) return;
  CImgImportDocument* doc = document_;
  if (!doc)
    if (CImageDocView* v = GetViewHolder()) doc = v->GetDocument();
  if (doc) {
    // A changed document asks first; Cancel, or a save that failed, keeps the window.
    if (doc->CloseWithPrompt(0, 2) == 0) return;
    // Cleared before DestroyWindow, so that nothing run during the teardown reaches the closed
    // document through this field.
    document_ = nullptr;
  }
  DestroyWindow();
}

void CImageDocFrame::OnDestroyMsg() {
  // The place is saved while the window still has one. Resetting the scroller afterwards leaves
  // the destructor nothing to do.
  SaveWindowPos(this, kPlacementEntry);
  if (scroller_ && scroller_->IsWindow()) scroller_->DestroyWindow();
  scroller_.reset();
}

void CImageDocFrame::OnMDIActivateMsg(bool activate, Wnd* activated, Wnd*) {
  Wnd* main = GetMDIFrame();
  if (activate) {
    if (main) main->SendMessage(WM_PW_FRAME_ACTIVATED, 0, reinterpret_cast<LPARAM>(this));
    if (CImageDocView* v = GetViewHolder()) {
      if (v->IsWindow()) v->SetFocus();
      v->StartIdleTimers();
    }
    return;
  }
  if (scroller_) scroller_->StopViewTimers();
  // Sent only when no other window takes over; an image frame that does take over reports itself
  // through the branch above.
  if (!activated && main) main->SendMessage(WM_PW_FRAME_ACTIVATED, 1, 0);
}

void CImageDocFrame::OnSetFocusMsg(Wnd*) {
  // The focus passes to the view once the toolkit has settled: passing it at once, while the
  // MDI area is still moving the focus itself, would have the two hand it back and forth.
  if (focusPosted_) return;
  focusPosted_ = true;
  PostMessage(kPassFocusMessage);
}

LRESULT CImageDocFrame::OnPassFocus(WPARAM, LPARAM) {
  // Cleared first, so that a focus change caused by SetFocus below can post again.
  focusPosted_ = false;
  CImageDocView* v = GetViewHolder();
  // The focus may have moved on since the message was posted; it is passed to the view only if the
  // frame still holds it.
  if (v && v->IsWindow() && v->IsWindowVisible() && GetFocus() == this) v->SetFocus();
  return 0;
}

LRESULT CImageDocFrame::OnBusyMsg(WPARAM on, LPARAM) {
  // Only a wParam of exactly 1 turns the busy state on; other values end it. Disabling the windows
  // stops input, but a WM_CLOSE can still be sent, so OnCloseMsg checks busy_ itself.
  busy_ = on == 1 ? 1 : 0;
  EnableWindow(busy_ == 0);
  if (scroller_ && scroller_->IsWindow()) scroller_->EnableWindow(busy_ == 0);
  return 0;
}

LRESULT CImageDocFrame::OnSettingsChanged(WPARAM, LPARAM) {
  // SendMessage returns once the view has handled the message, so the immediate redraw below comes
  // after the view's own update.
  if (scroller_)
    if (Wnd* v = scroller_->GetView(); v && v->IsWindow()) v->SendMessage(WM_PW_SETTINGS_CHANGED);
  RedrawWindow(nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  return 0;
}

// Posted, not called, because closing destroys the frame and this handler still runs inside it.
void CImageDocFrame::OnFileClose() { PostMessage(WM_CLOSE); }

void CImageDocFrame::OnUpdateFileClose(CmdUI* ui) {
  ui->Enable(true);
  ui->SetCheck(0);
}

bool CImageDocFrame::OnDocumentCommand(uint32_t id) {
  CImgImportDocument* doc = document_;
  if (!doc)
    if (CImageDocView* v = GetViewHolder()) doc = v->GetDocument();
  // False lets the command go on to other handlers. With a document the answer is true whatever
  // HandleCommand does.
  if (!doc) return false;
  doc->HandleCommand(id, 0);
  return true;
}

void CImageDocFrame::OnUpdateDocumentCommand(CmdUI* ui) {
  CImgImportDocument* doc = document_;
  if (!doc)
    if (CImageDocView* v = GetViewHolder()) doc = v->GetDocument();
  if (doc) doc->UpdateCommand(*ui);
}

bool CImageDocFrame::OnViewCommandPost(uint32_t id) {
  if (!IsPosted(id)) return false;
  CImageDocView* v = GetViewHolder();
  if (!v || !v->IsWindow()) return false;
  // The view acts on this after the current handler has returned; true therefore means posted, not
  // done.
  v->PostMessage(WM_COMMAND, id, 0);
  return true;
}

void CImageDocFrame::UpdateViewCommand(CmdUI* ui) {
  CImageDocView* v = GetViewHolder();
  if (!v) {
    ui->Enable(false);
    return;
  }
  CmdHandlerInfo info;
  // With a CmdHandlerInfo passed, OnCmdMsg only looks for a handler and does not run it, so this
  // asks whether the view can carry out the command.
  if (!v->OnCmdMsg(ui->Id(), CN_COMMAND, nullptr, &info)) {
    ui->Enable(false);  // the command's action is not there yet
    return;
  }
  // A command with a handler but no update handler counts as available.
  if (!v->OnCmdMsg(ui->Id(), CN_UPDATE_COMMAND_UI, ui, nullptr)) ui->Enable(true);
}

// The frame's own map must come first: if the scroller were asked before it, a command such as
// ID_IMAGE_CROP could run in the view at once and not be posted.
bool CImageDocFrame::OnCmdMsg(uint32_t id, int32_t code, void* extra, CmdHandlerInfo* info) {
  if (CmdTarget::OnCmdMsg(id, code, extra, info)) return true;
  if (App* app = App::Get(); app && app->OnCmdMsg(id, code, extra, info)) return true;
  return scroller_ && scroller_->OnCmdMsg(id, code, extra, info);
}
