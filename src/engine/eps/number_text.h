// Number helpers of the PostScript token reader: whether a text is a decimal number, and
// integer powers for numbers written as base#digits.
#pragma once

#include <cstdint>

// Digits with an optional point, minus signs and one exponent; the last part needs a digit.
// A minus may stand anywhere in its part ("5-" passes).
bool IsNumberText(const char* text);
// base^exponent as int32; shifts for the bases 2, 4, 8 and 16, a table for 10 (0 past 10^9),
// and for other bases exact products up to the fourth power, else the power in floating
// point, truncated.
int32_t IntPower(int32_t base, int32_t exponent);
inline bool BytesEqual(const uint8_t* a, const uint8_t* b) { return *a == *b; }
