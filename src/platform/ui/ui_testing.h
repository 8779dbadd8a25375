// What the test harness needs of the toolkit side: input as the user would give it, pictures
// of windows, and the toolkit's state. Nothing of the program calls these.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/gdi/bitmap.h"

namespace plat {

class Wnd;

namespace uitest {

// The window as the toolkit shows it (its children and native controls included), after any
// pending paint.
std::unique_ptr<Surface> RenderWindow(Wnd& w);
// Every visible top-level window in stacking order, with a plain caption and border drawn
// around each, over a desktop of `size` (empty: the work area).
std::unique_ptr<Surface> RenderDesktop(Size size = {});

// Mouse input at a client point of the window: WM_LBUTTONDOWN, WM_MOUSEMOVE and so on go
// through the toolkit's event path (capture, pre-translation, key state). The key flags are
// the MK_ bits, with MK_ALT_FLAG for the Alt key.
void MouseInput(Wnd& w, uint32_t msg, Point client, uint32_t keyFlags = 0);
// A key press and release (with the modifiers held) through `w`, or where the toolkit sends
// keys: an open drop-down list or menu, a dialog of the toolkit's own, the focused window.
void KeyInput(uint32_t vk, bool ctrl = false, bool shift = false, bool alt = false, Wnd* w = nullptr);
// Types text into the focused native control.
void TypeText(std::string_view text, Wnd* w = nullptr);
// Clicks a native button as the user would; for an up-down control, its up (or down) arrow.
void ClickControl(Wnd& control, bool up = true);
// A pen on the tablet at a client point of the window with a pressure (0 to 1), the tip
// down or not; or entering or leaving the tablet's range.
void TabletInput(Wnd& w, Point client, double pressure, bool tipDown);
void TabletProximity(bool entering);
// The mouse resting at a client point of the window: the tooltip text shown, or empty.
std::string HoverTip(Wnd& w, Point client);
// The same, leaving the tip up; and the tip up now (empty when none is).
std::string ShowHoverTip(Wnd& w, Point client);
std::string ShownTip();
// Drags files from the desktop onto the window at a client point and drops them there. False
// when nothing under the point takes the drop.
bool DropFilesOn(Wnd& w, const std::vector<std::string>& paths, Point client);
// The user's action on one of a window's own scroll bars (SB_HORZ, SB_VERT): a line or page
// step (SB_LINEUP .. SB_PAGEDOWN) or a drag of the thumb to `dragTo` and its release
// (SB_THUMBPOSITION). False when the window has no such bar on screen.
bool ScrollBarInput(Wnd& w, int32_t bar, uint32_t code, int32_t dragTo = 0);

// Answers the next file dialog of the toolkit's own (not the harness's) as a user would: picks
// the filter row (1-based), types the name into the name field and accepts. `first` runs once
// the dialog is up, before that.
void AnswerToolkitFileDialog(int32_t filterRow, const std::string& typed, std::function<void()> first = {});

// Applies the fixed look: the toolkit's Fusion style, its standard palette and the dialog font.
void UseFixedLook();
// Gives the toolkit's palette another button and window face, as a change of the desktop's
// theme does.
void UseFaceColour(ColorRef face);
// The toolkit's name of the platform it runs on ("offscreen", "xcb", ...).
const char* PlatformName();

}  // namespace uitest
}  // namespace plat
