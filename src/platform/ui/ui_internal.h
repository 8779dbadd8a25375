// Hooks between the toolkit-free half of the window layer and its toolkit half.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "platform/core/geometry.h"
#include "platform/core/messages.h"

namespace plat {

class Wnd;

namespace internal {

// Queues a posted message for the window with the serial number; any thread may call it. False
// when no application runs.
bool PostToQueue(uint64_t serial, uint32_t msg, WPARAM w, LPARAM l);
// Shows the part of the window's surface on screen at the next chance.
void PresentRect(Wnd& w, const Rect& r);
// A top-level window that blocks input to the other windows while shown, or stops doing so.
void SetModal(Wnd& w, bool modal);
// Shows the window's own scroll bar as its model and visibility say.
void ShowScrollState(Wnd& w, int32_t bar);
// A tooltip's tracking tip at a screen point, or hidden.
void ShowTrackTip(Wnd& tip, const std::string& text, Point screen);
void HideTrackTip(Wnd& tip);
// Takes down the tip the resting mouse brought up, if one is shown.
void HideToolTip();
// The buddy's up and down keys step the spin control.
void WatchSpinKeys(Wnd& spin, Wnd& buddy);
// Lets the window take files dropped from the desktop, or stops it.
void AcceptDrops(Wnd& w, bool accept);
// Fixes a top-level window's client size (dialogs do not resize).
void FixClientSize(Wnd& w, int32_t cx, int32_t cy);

// Calls into the program open on this thread since the toolkit last took the stack. It is 1
// outside any toolkit turn, so that code calling the program directly (start-up, tests) still
// sees the program's exceptions.
int32_t& OpenProgramCalls();
// Hands an exception that left the program to the application's report; never throws.
void ReportUncaught(std::exception_ptr error) noexcept;

// While alive, the toolkit has the stack: the next call into the program is the outermost.
class ToolkitTurn {
public:
  ToolkitTurn() : saved_(OpenProgramCalls()) { OpenProgramCalls() = 0; }
  ~ToolkitTurn() { OpenProgramCalls() = saved_; }
  ToolkitTurn(const ToolkitTurn&) = delete;
  ToolkitTurn& operator=(const ToolkitTurn&) = delete;

private:
  int32_t saved_;
};

// Runs `f`. The outermost call of a toolkit turn keeps an exception from unwinding into the
// toolkit: it is reported and the call answers false. Nested calls let it pass to their caller.
template <class F>
bool CallProgram(F&& f) {
  int32_t& open = OpenProgramCalls();
  struct Open {
    int32_t& n;
    explicit Open(int32_t& x) : n(x) { ++n; }
    ~Open() { --n; }
  };
  if (open > 0) {
    Open scope(open);
    std::forward<F>(f)();
    return true;
  }
  try {
    Open scope(open);
    std::forward<F>(f)();
    return true;
  } catch (...) {
    ReportUncaught(std::current_exception());
    return false;
  }
}

}  // namespace internal
}  // namespace plat
