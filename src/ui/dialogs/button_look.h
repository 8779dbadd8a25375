// The frames of the program's owner-drawn buttons in their two looks: classic 3D edges in the
// system colours, and one flat themed look (SetServiceButtonTheme) drawn in the same four
// states. The themed colours are fixed, so pictures of them can be compared exactly.
#pragma once

#include <cstdint>

#include "platform/gdi/dc.h"

enum class ButtonState : uint8_t { normal, pressed, set, disabled };

inline constexpr plat::ColorRef kThemeFace = 0xE1E1E1, kThemeEdge = 0xADADAD, kThemePressedFace = 0xF7E4CC,
                                kThemePressedEdge = 0x995400, kThemeSetFace = 0xFBF1E5, kThemeSetEdge = 0xD77800,
                                kThemeDisabledFace = 0xCCCCCC, kThemeDisabledEdge = 0xBFBFBF;

// A themed push button (a frame in every state) or toolbar button (a frame only when pressed
// or set) over the whole rectangle.
void DrawThemedButton(plat::DC& dc, const plat::Rect& r, ButtonState state, bool toolbar);
// Two classic edges, raised or sunken; the rectangle shrinks by 2 on every side.
void DrawClassicButtonFrame(plat::DC& dc, plat::Rect& r, bool sunken);
