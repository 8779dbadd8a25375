// Messages between the floating panels' frames and the main window. The frames know the main
// window only through these, so the shell's panels and the text tool's window share one frame.
#pragma once

#include <cstdint>

// Busy state: wParam 1 while a long operation reports progress, 0 after it.
inline constexpr uint32_t WM_PW_BUSY = 2050;
// Panel list queries to the main window: wParam 3 raises it, 1008 answers the number of
// panels, 1009 the frame of panel lParam (a plat::Wnd*, or null).
inline constexpr uint32_t WM_PW_PANEL_QUERY = 2078;
inline constexpr uint32_t kPanelRaiseMain = 3, kPanelCount = 1008, kPanelAt = 1009;
// A panel's frame was closed: wParam the panel id, lParam its new state (0 hidden).
inline constexpr uint32_t WM_PW_PANEL_CLOSED = 2080;
