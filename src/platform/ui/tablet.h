// The pen tablet: pressure, buttons and proximity of a pen, from the toolkit's tablet events.
// A window that opens a packet context receives WT_PACKET for every pen event (wParam the
// packet's serial number, lParam the context) and reads the packet with GetTabletPacket; the
// pen entering or leaving the tablet's range sends WT_PROXIMITY (lParam's low word 1 or 0).
#pragma once

#include <cstdint>

#include "platform/core/geometry.h"

namespace plat {

class Wnd;

inline constexpr uint32_t WT_PACKET = 0x7FF0, WT_PROXIMITY = 0x7FF5;

struct TabletPacket {
  uint32_t serial = 0;
  uint32_t buttons = 0;         // bit 0 the tip, bit 1 the first barrel button, ...
  Point screen;                 // the pen's place in screen pixels
  uint16_t normalPressure = 0;  // 0 (none) to 255 (full)
};

// Whether a tablet is known: the toolkit reports one, or one has been used.
bool IsTabletPresent();
// Sends the pen's packets and proximity to `w` until closed (or the window goes); answers
// the context (0 when none could be opened).
uintptr_t OpenTabletContext(Wnd* w);
void CloseTabletContext(uintptr_t context);
// One of the last packets; false when it is no longer kept (a few hundred are).
bool GetTabletPacket(uintptr_t context, uint32_t serial, TabletPacket* out);

}  // namespace plat
