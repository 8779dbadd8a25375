// Rows of glyph bits as hexadecimal text: two digits per byte up to 8 bits, four per 16-bit
// value and eight per 32-bit value, most significant digit first.
#pragma once

#include <cstdint>

// The text of byteCount bytes of a row, a value at a time while the value's digits and a
// terminator fit textSize; returns the digits written.
int32_t HexFromRow(char* text, int32_t textSize, const uint8_t* row, int16_t depth, int32_t byteCount);
// Zeroes byteCount bytes of the row, then reads 2 x byteCount digits; a missing digit counts
// 0, a character that is no digit 0.
void RowFromHex(const char* text, uint8_t* row, int16_t depth, int32_t byteCount);
