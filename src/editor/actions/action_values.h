// Parameters of the Tools menu's filters and transforms as the image library takes them.
#pragma once

#include <algorithm>
#include <cstdint>

// Radians in a degree; the dialogs keep their angles in degrees.
inline constexpr double kDegree = 0.017453292519943295;

// A parameter narrowed to the image library's 16 bits, saturating.
inline int16_t Short(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }
