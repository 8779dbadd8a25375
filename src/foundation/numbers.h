// Rounding rules shared by every library.
#pragma once

#include <cmath>
#include <cstdint>

// The engine's rounding: an exact half goes down (2.5 -> 2, -2.5 -> -3).
inline double NearestHalfDown(double x) { return std::ceil(x - 0.5); }
