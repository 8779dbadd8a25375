/*
 * Shows the progress of nested operations in one shared dialog and carries back the user's wish to
 * stop. CProgressDisplay turns reports into messages to the main window and keeps each answer in
 * stop_, which is what the working code asks for. CStatusDlg holds the window, and a level count
 * shared through file variables decides when it is created and destroyed. Each report remembers
 * the count it started from, so its end can close whatever was opened inside it.
 */
#include "app/progress.h"

#include <cmath>

#include "platform/core/string_table.h"
#include "platform/core/text.h"
#include "platform/ui/app.h"

using namespace plat;

namespace {

CStatusDlg* gInstance = nullptr;
// Number of levels now open; the window is made on the way from 0 to 1 and destroyed on the way
// back.
int32_t gLevels = 0;
// Set to 1 by a push and to 0 by a pop, even an inner one, so it is not the same as gLevels > 0.
int32_t gShowing = 0;

Wnd* MainWindow() { return App::Get() ? App::Get()->GetMainWnd() : nullptr; }

}  // namespace

// Without a main window the answer is 0, which callers read as "not stopped", so work runs on when
// there is nobody to show it to.
LRESULT SendStatusMessage(int32_t code, LPARAM value) {
  Wnd* main = MainWindow();
  return main && main->IsWindow() ? main->SendMessage(WM_PW_PROGRESS, static_cast<WPARAM>(code), value) : 0;
}

CStatusDlg::CStatusDlg() : Dialog(kTemplate) {}

CStatusDlg* CStatusDlg::Instance() { return gInstance; }

CStatusDlg* CStatusDlg::CreateOrReuse(Wnd* parent) {
  if (!gInstance) gInstance = new CStatusDlg();
  gInstance->parent_ = parent;
  gLevels = 0;
  return gInstance;
}

// The window goes before the object, and the counters are cleared so that a later instance starts
// from no open level.
void CStatusDlg::DestroyInstance() {
  if (!gInstance) return;
  if (gInstance->IsWindow()) gInstance->DestroyWindow();
  delete gInstance;
  gInstance = nullptr;
  gLevels = 0;
  gShowing = 0;
}

int32_t CStatusDlg::LevelCount() { return gLevels; }
void CStatusDlg::ResetLevelCount() { gLevels = 0; }

const MessageMap* CStatusDlg::ThisMap() {
  static constexpr MsgEntry entries[] = {MapCommand<&CStatusDlg::OnStop>(kStopButton)};
  static constexpr MessageMap map{&Dialog::ThisMap, entries};
  return &map;
}

bool CStatusDlg::OnInitDialog() {
  bar_.SubclassDlgItem(kPercentBar, this);
  *stopFlag_ = 0;
  return Dialog::OnInitDialog();
}

void CStatusDlg::OnStop() { *stopFlag_ = 1; }

// Exact halves round down: 1 of 0..8 is 12.5, less 0.5 is 12, giving 12, while 1 of 0..3 is 33.33,
// less 0.5 is 32.83, giving 33. The subtraction is done in doubles, so widely spaced limits cannot
// overflow an int. A falling range works too: 5 in 10..0 gives 50.
int32_t CStatusDlg::PercentOf(int32_t position, int32_t low, int32_t high) {
  if (low == high) return 0;
  const double v = std::ceil((static_cast<double>(position) - low) / (static_cast<double>(high) - low) * 100.0 - 0.5);
  return v < 0 ? 0 : v > 100 ? 100 : static_cast<int32_t>(v);
}

void CStatusDlg::Refresh() {
  if (!IsWindow()) return;
  SetDlgItemText(kPercentText, percentText_);
  SetDlgItemText(kMessageText, messageText_);
  if (bar_.IsWindow()) bar_.Invalidate();
}

// Opens a level; inner levels reuse the window of the outermost one. If the window cannot be made,
// the count stays as it was and there is no level to pop.
void CStatusDlg::PushLevel(int32_t* stopFlag) {
  if (gLevels == 0 && !IsWindow()) {
    if (!CreateModeless(parent_ ? parent_ : MainWindow())) return;
  }
  ++gLevels;
  gShowing = 1;
  if (Wnd* f = Wnd::GetFocus()) focusSerial_ = f->Serial();
  // Only the pointer is kept: the Stop button writes through it later, so a caller's flag has to
  // outlive the use of the dialog. With null the dialog's own flag serves.
  stopFlag_ = stopFlag ? stopFlag : &ownStop_;
  *stopFlag_ = 0;
  // Kept as a serial number instead of a pointer; PopLevel looks the window up again and turns to
  // the main window when nothing is found.
  if (Wnd* a = Wnd::GetActiveWindow()) activeSerial_ = a->Serial();
  BringWindowToTop();
  CenterWindow();
  ShowWindow(SW_SHOWNORMAL);
  // Set directly and not through SetPercent, as the Refresh below already covers the change.
  if (percent_ != 0) {
    percent_ = 0;
    percentText_ = FormatC("%u%%", 0u);
    bar_.percent = 0;
  }
  low_ = 0;
  high_ = 100;
  Refresh();
  if (Wnd* main = MainWindow()) main->SendMessage(WM_PW_BUSY, 1, reinterpret_cast<LPARAM>(this));
}

void CStatusDlg::PopLevel() {
  if (gLevels <= 0) return;
  if (IsWindow()) SetFocus();
  if (gLevels == 1 && IsWindow()) DestroyWindow();
  --gLevels;
  gShowing = 0;
  Wnd* back = Wnd::FromSerial(activeSerial_);
  if (!back) back = MainWindow();
  if (back) back->BringWindowToTop();
  // An inner level's end leaves the interface off while the outer work goes on.
  if (gLevels == 0)
    if (Wnd* main = MainWindow()) main->SendMessage(WM_PW_BUSY, 0, 0);
}

// An unchanged percentage returns early, so frequent reports cause at most one refresh per visible
// step.
void CStatusDlg::SetPercent(int32_t p) {
  p = p < 0 ? 0 : p > 100 ? 100 : p;
  if (p == percent_) return;
  percent_ = p;
  percentText_ = FormatC("%u%%", static_cast<unsigned>(p));
  bar_.percent = p;
  Refresh();
}

void CStatusDlg::SetPosition(int32_t position) { SetPercent(PercentOf(position, low_, high_)); }

// Starts the new range at its low end, which puts the percentage back to 0.
void CStatusDlg::SetRange(int32_t low, int32_t high) {
  low_ = low;
  high_ = high;
  SetPercent(PercentOf(low, low, high));
}

void CStatusDlg::SetText(const std::string& text) {
  messageText_ = text;
  Refresh();
}

void CStatusDlg::SetWindowTitle(const std::string& title) {
  if (IsWindow()) SetWindowText(title);
}

// Messages are pumped before and after, so that pending input is handled and the full bar can be
// painted before the caller goes on.
void CStatusDlg::Complete() {
  if (App* app = App::Get()) app->PumpMessages();
  SetPercent(100);
  if (App* app = App::Get()) app->PumpMessages();
}

int32_t CStatusDlg::StopRequested() const { return gLevels > 0 ? *stopFlag_ : 0; }

// Works only after a pop with no push since. After two pushes and one pop the window is still
// there and can be hidden, although one level remains open.
void CStatusDlg::Hide() {
  if (IsWindow() && !gShowing) ShowWindow(SW_HIDE);
}

// ---- the display ----

CProgressDisplay::CProgressDisplay() : previous_(SetStatusDisplay(this)), previousBeeps_(SetBeepSink(this)) {}

// Puts back what the constructor replaced, so displays that overlap must be destroyed in the
// reverse order of their creation.
CProgressDisplay::~CProgressDisplay() {
  SetBeepSink(previousBeeps_);
  SetStatusDisplay(previous_);
}

void CProgressDisplay::Begin(const std::string& text, int32_t first, int32_t last) {
  // Taken before the push, so that End returns to the state outside this report.
  depths_.push_back(CStatusDlg::LevelCount());
  SStatusLevel level;
  // The text is borrowed, which is enough because the message is handled before SendStatusMessage
  // returns.
  level.text = text.c_str();
  stop_ = SendStatusMessage(kProgressPushLevel, reinterpret_cast<LPARAM>(&level)) != 0;
  SStatusRange range{first, last};
  stop_ = SendStatusMessage(kProgressRange, reinterpret_cast<LPARAM>(&range)) != 0;
}

void CProgressDisplay::Show(int32_t position) { stop_ = SendStatusMessage(kProgressPosition, position) != 0; }

bool CProgressDisplay::SetRange(int32_t first, int32_t last, int32_t textId) {
  // A text opens a further level that is not entered in depths_. End still closes it, because it
  // pops down to the depth noted by Begin: with Begin at 0 and one such text, the count goes from
  // 2 to 0.
  if (textId != -1) {
    SStatusLevel level;
    level.textId = textId;
    SendStatusMessage(kProgressPushLevel, reinterpret_cast<LPARAM>(&level));
  }
  SStatusRange range{first, last};
  stop_ = SendStatusMessage(kProgressRange, reinterpret_cast<LPARAM>(&range)) != 0;
  return stop_;
}

void CProgressDisplay::Beep() {
  ++beeps;
  MessageBeep(1);
}

void CProgressDisplay::Beep(uint32_t type) { MessageBeep(type); }

// Without a matching Begin the target depth is 0, so all open levels are closed. The loop gives up
// as soon as a pop message fails to lower the count; otherwise it would spin for ever when no
// handler answers.
void CProgressDisplay::End() {
  const int32_t depth = depths_.empty() ? 0 : depths_.back();
  if (!depths_.empty()) depths_.pop_back();
  while (CStatusDlg::LevelCount() > depth) {
    const int32_t before = CStatusDlg::LevelCount();
    SendStatusMessage(kProgressPopLevel, 0);
    if (CStatusDlg::LevelCount() >= before) break;  // nobody is there to close it
  }
  SendStatusMessage(kProgressEndWait, 0);
  stop_ = false;
}
