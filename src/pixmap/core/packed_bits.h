// Copies and fills of bit runs inside packed rows (1-, 2- and 4-bit pixels are runs of
// depth x count bits, the leftmost pixel in the most significant bits). Only bytes that hold
// bits of the run are read or written.
#pragma once

#include <cstdint>

void CopyBits(uint8_t* dst, int64_t dstBit, const uint8_t* src, int64_t srcBit, int64_t count);
void FillBits(uint8_t* dst, int64_t dstBit, int64_t count, bool set);
