#include "app/main_frame.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "app/pixwright.h"
#include "foundation/ldocument.h"
#include "platform/core/text.h"
#include "resources/kv_res.h"

using namespace plat;

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() {
  if (CPixwright* app = ThePixwright(); app && app->MainFrame() == this) app->MainFrameGone();
}

const MessageMap* CMainFrame::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CMainFrame::OnCloseMsg>(WM_CLOSE),
      MapMessage<&CMainFrame::OnFrameActivated>(WM_PW_FRAME_ACTIVATED),
      MapMessage<&CMainFrame::OnDDEExecute>(WM_DDE_EXECUTE),
  };
  static constexpr MessageMap map{&MDIFrameWnd::ThisMap, entries};
  return &map;
}

bool CMainFrame::LoadFrame(uint32_t resourceId, uint32_t style, Wnd* parent) {
  if (!MDIFrameWnd::LoadFrame(resourceId, style, parent)) return false;
  EnableDocking(CBRS_ALIGN_ANY);
  if (!standard_.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_SIZE_DYNAMIC,
                        ID_STANDARD_TOOLBAR) ||
      !standard_.LoadToolBar(IDR_MAINFRAME))
    return false;
  standard_.SetWindowText("Standard");
  standard_.EnableDocking(CBRS_ALIGN_ANY);
  DockControlBar(&standard_, CBRS_ALIGN_TOP);
  const uint32_t panes[] = {ID_SEPARATOR};
  if (!status_.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, ID_MAIN_STATUS_BAR) || !status_.SetIndicators(panes, 1))
    return false;
  RecalcLayout();
  return true;
}

bool CMainFrame::CloseAllDocuments(bool stopAtFirstRefusal) {
  std::vector<LDocument*> docs;
  auto& list = LDocument::DocumentList();
  for (int32_t i = 1; i <= static_cast<int32_t>(list.GetCount()); ++i) docs.push_back(*list.ItemAt(i));
  bool all = true;
  for (LDocument* doc : docs) {
    if (list.FindIndexOf(doc) <= 0) continue;  // went with an earlier one
    auto* frame = static_cast<Wnd*>(doc->GetFrame());
    const uint64_t serial = frame ? frame->Serial() : 0;
    if (doc->CloseWithPrompt(0, 2) == 0) {
      all = false;
      if (stopAtFirstRefusal) return false;
      continue;
    }
    if (Wnd* w = serial ? Wnd::FromSerial(serial) : nullptr) w->DestroyWindow();
  }
  return all;
}

void CMainFrame::OnCloseMsg() {
  if (!CloseAllDocuments(true)) return;  // the program stays open with all its windows
  DestroyWindow();
}

LRESULT CMainFrame::OnFrameActivated(WPARAM, LPARAM) { return 0; }

LRESULT CMainFrame::OnDDEExecute(WPARAM, LPARAM text) {
  const char* command = reinterpret_cast<const char*>(text);
  if (!command || strnlen(command, 520) >= 520) return 0;
  const std::string copy(command);
  if (IsWindowEnabled())
    if (auto* app = dynamic_cast<CPixwright*>(App::Get())) app->OnDDECommand(copy);
  return 0;
}

// Progress in the status bar.

CStatusBarDisplay::CStatusBarDisplay(CMainFrame* frame) : frame_(frame), previous_(SetStatusDisplay(this)) {}

CStatusBarDisplay::~CStatusBarDisplay() { SetStatusDisplay(previous_); }

void CStatusBarDisplay::Begin(const std::string& text, int32_t first, int32_t last) {
  text_ = text;
  first_ = first;
  last_ = last;
  ++levels_;
  Show(first);
}

void CStatusBarDisplay::Show(int32_t position) {
  if (!frame_ || !frame_->StatusBarCtrl().IsWindow()) return;
  const double span = static_cast<double>(last_) - first_;
  const int32_t percent =
      span == 0 ? 0 : static_cast<int32_t>(std::ceil((position - first_) / span * 100.0 - 0.5));
  frame_->StatusBarCtrl().SetPaneText(0, text_ + FormatC(" %d%%", percent < 0 ? 0 : percent > 100 ? 100 : percent));
  frame_->StatusBarCtrl().UpdateWindow();
}

void CStatusBarDisplay::End() {
  if (levels_ > 0 && --levels_ == 0 && frame_ && frame_->StatusBarCtrl().IsWindow())
    frame_->StatusBarCtrl().SetPaneText(0, "");
}
