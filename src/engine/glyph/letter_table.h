// Letter case and decimal digits of the 16-bit Unicode range, from a fixed table (never the
// C library's locale). Codes above 0xFFFF are none of them.
#pragma once

#include <cstddef>
#include <cstdint>

bool IsUppercaseCode(uint32_t code);
bool IsLowercaseCode(uint32_t code);
bool IsDigitCode(uint32_t code);
