// The widest vectors the filter and transform passes may use. Every width gives the same
// pixels; tests narrow it to hold each road against the others.
#pragma once

#include <cstdint>

// 512 (the default: whatever the processor has), 256, or 0 for the portable code. Returns
// the previous limit.
int32_t SetVectorLimit(int32_t bits);
int32_t GetVectorLimit();

// Whether the processor has the 512-bit (AVX-512 F and BW) or 256-bit (AVX2) instructions and
// the limit allows them.
bool UseVectors512();
bool UseVectors256();
