// System colours (the COLOR_ numbers) and their brushes. The table starts with a fixed light set
// so that drawing below the window layer never depends on the desktop; the window layer fills it
// from the toolkit's palette when it starts and again when the palette changes. Brushes keep
// their address across changes and take the new colour.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "platform/core/geometry.h"

namespace plat {

class Brush;

inline constexpr int32_t COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2,
  COLOR_INACTIVECAPTION = 3, COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6,
  COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8, COLOR_CAPTIONTEXT = 9, COLOR_ACTIVEBORDER = 10,
  COLOR_INACTIVEBORDER = 11, COLOR_APPWORKSPACE = 12, COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14,
  COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18,
  COLOR_INACTIVECAPTIONTEXT = 19, COLOR_BTNHIGHLIGHT = 20, COLOR_3DDKSHADOW = 21, COLOR_3DLIGHT = 22,
  COLOR_INFOTEXT = 23, COLOR_INFOBK = 24, COLOR_HOTLIGHT = 26;
inline constexpr int32_t COLOR_3DFACE = COLOR_BTNFACE, COLOR_3DSHADOW = COLOR_BTNSHADOW,
  COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT, COLOR_DESKTOP = COLOR_BACKGROUND;
inline constexpr int32_t kSysColorCount = 31;

// The colour of an index; an unknown index answers the button face.
ColorRef GetSysColor(int32_t index);
// A solid brush of the colour, owned by the table.
const Brush* GetSysColorBrush(int32_t index);

// Sets colours (index, colour); answers whether any changed.
bool SetSysColors(std::span<const std::pair<int32_t, ColorRef>> colors);
// Back to the fixed light set (tests).
void ResetSysColors();

}  // namespace plat
