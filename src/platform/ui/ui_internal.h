// Hooks between the toolkit-free half of the window layer and its toolkit half.
#pragma once

#include <cstdint>
#include <string>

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
// The buddy's up and down keys step the spin control.
void WatchSpinKeys(Wnd& spin, Wnd& buddy);
// Lets the window take files dropped from the desktop, or stops it.
void AcceptDrops(Wnd& w, bool accept);
// Fixes a top-level window's client size (dialogs do not resize).
void FixClientSize(Wnd& w, int32_t cx, int32_t cy);

}  // namespace internal
}  // namespace plat
