/*
 * Passes progress from a StatusViewer to the installed display, thinned by time, and carries the
 * user's stop request back. A viewer takes the display current at its construction and pairs Begin
 * there with End in its destructor, so that display must outlive it. The fake display installs
 * itself while it lives and records the calls.
 */
#include "platform/core/status_viewer.h"

#include "platform/core/string_table.h"
#include "platform/core/tick_count.h"

namespace plat {

namespace {
StatusDisplay* gDisplay = nullptr;
}

StatusDisplay* GetStatusDisplay() { return gDisplay; }

StatusDisplay* SetStatusDisplay(StatusDisplay* display) {
  StatusDisplay* old = gDisplay;
  gDisplay = display;
  return old;
}

StatusViewer::StatusViewer(int32_t first, int32_t last, int32_t textId)
    : display_(gDisplay), first_(first), last_(last), position_(first) {
  const int32_t id = textId == -1 ? kStatusDefaultTextId : textId;
  auto text = LoadStringResource(static_cast<uint32_t>(id));
  Start(text ? *text : std::string("Processing..."));
}

StatusViewer::StatusViewer(int32_t first, int32_t last, const std::string& text)
    : display_(gDisplay), first_(first), last_(last), position_(first) {
  Start(text);
}

void StatusViewer::Start(const std::string& text) {
  if (display_) display_->Begin(text, first_, last_);
}

StatusViewer::~StatusViewer() {
  if (display_) display_->End();
}

bool StatusViewer::Step() { return SetPosition(position_ + 1); }

bool StatusViewer::SetPosition(int32_t position) {
  position_ = position;
  if (!display_) return false;
  const uint32_t now = TickCount();
  // With last_ 100 and a show at tick 1000, position 5 is held back at tick 1500 and goes out at
  // 1501; position 100 goes out at once. Unsigned subtraction keeps the interval right when the
  // tick count wraps. A held-back position answers false without asking about a stop.
  if (shownOnce_ && position < last_ && now - lastShown_ <= kRedrawInterval) return false;
  shownOnce_ = true;
  lastShown_ = now;
  display_->Show(position);
  if (!display_->StopRequested()) return false;
  display_->Beep();
  return true;
}

int32_t StatusViewer::SetRange(int32_t first, int32_t last, int32_t textId) {
  first_ = first;
  last_ = last;
  position_ = first;
  shownOnce_ = false;
  return display_ && display_->SetRange(first, last, textId) ? 1 : 0;
}

FakeStatusDisplay::FakeStatusDisplay() : previous_(SetStatusDisplay(this)) {}

FakeStatusDisplay::~FakeStatusDisplay() { SetStatusDisplay(previous_); }

void FakeStatusDisplay::Begin(const std::string& text, int32_t f, int32_t l) {
  texts.push_back(text);
  first = f;
  last = l;
}

void FakeStatusDisplay::Show(int32_t position) { shown.push_back(position); }

bool FakeStatusDisplay::SetRange(int32_t f, int32_t l, int32_t textId) {
  if (textId != -1) texts.push_back(LoadStringResource(static_cast<uint32_t>(textId)).value_or(""));
  ranges.emplace_back(f, l);
  first = f;
  last = l;
  return StopRequested();
}

// Judged from the last position shown; the 64-bit default lies above every int32_t, so without
// StopAt it never asks to stop.
bool FakeStatusDisplay::StopRequested() { return !shown.empty() && shown.back() >= stopAt_; }

}  // namespace plat
