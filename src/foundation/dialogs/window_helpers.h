// The foundation layer's helpers on the window layer: dialog controls enabled, moved and
// measured; report lists set up, selected and with their column widths kept in the profile;
// window placements kept in the profile and fitted to the screen or the main window. Every
// helper checks its windows first and does nothing (answering 0) without them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/geometry.h"

namespace plat {
class ListCtrl;
class Wnd;
}  // namespace plat

// 1 when the window and its control exist and the control took the state, else 0.
int32_t EnableDlgItem(plat::Wnd* wnd, uint32_t id, bool enable);
// Every child in order, stopping at the first that is no window any more.
void EnableChildWindows(plat::Wnd* wnd, bool enable);
void MoveDlgItem(plat::Wnd* wnd, uint32_t id, const plat::Rect& r);
// The window's rectangle relative to its parent's window rectangle (not its client area); 0
// with an empty rectangle when the window or its parent is missing.
int32_t GetRectInParent(plat::Wnd* wnd, plat::Rect& r);

// The width at `index` (the default outside the list), kept between 10 and the screen width.
int32_t ClampColumnWidth(int32_t index, const std::vector<int32_t>& widths, int32_t defaultWidth);
// Report view, single selection, no sorting header unless `style` says otherwise; the button
// face as background; grid lines and whole-row selection.
void SetupListView(plat::ListCtrl* list, uint32_t style = 0);
// Selects and focuses one item alone (the index kept inside the list) and scrolls it into view.
void SelectListItem(plat::ListCtrl* list, int32_t index);
// The first selected item, -1 when none.
int32_t GetSelectedListItem(plat::ListCtrl* list);
// Column widths as a long array under `entry` (see LoadLongArray).
void SaveListColumnWidths(plat::ListCtrl* list, const std::string& entry);
void RestoreListColumnWidths(plat::ListCtrl* list, const std::string& entry);

// The window's placement under "WindowPos"/`entry`; 1, or 0 without a window.
int32_t SaveWindowPos(plat::Wnd* wnd, const std::string& entry);
// Applies a stored placement: a maximised one as a normal window filling the main window's
// client area; otherwise the stored size at the window's present position, cut to the main
// window's client area (or the screen). 0 when nothing of the right size is stored.
int32_t RestoreWindowPos(plat::Wnd* wnd, const std::string& entry);
