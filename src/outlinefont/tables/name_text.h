// Shortened names and text conversions for the font files: notices cut at a word break,
// short face names, 8-bit text with escapes for 16-bit name texts, and 16.16 numbers.
#pragma once

#include <cstdint>
#include <string>

// The text cut to fewer than n characters at its last space or period (whichever comes
// later, and without it) when it has n characters or more; the first n characters when it
// has neither. A null text gives "".
std::string TruncateAtWordBreak(const char* text, int32_t n);

// At most n characters: the name itself when short enough, else without blanks, else its
// first letters and its capitals and digits, keeping a trailing "M" or "MM" (multiple-master
// fonts) at the end. "Example Serif MM" with 8 gives "ExampSMM".
std::string AbbreviateFontName(const char* text, int32_t n);

// 16-bit text as 8-bit text: a backslash doubled, units of 128 and up as a backslash and
// four hexadecimal digits. out holds size bytes, the terminator included; encoding stops at
// a unit that does not fit. Returns the characters written.
int32_t EncodeEscapedText(const uint16_t* text, char* out, int32_t size);
// The reverse: two backslashes give one, a backslash and up to four hexadecimal digits give
// that unit, other bytes give themselves (0..255). out holds size units, the terminator
// included. Returns the units written.
int32_t DecodeEscapedText(const char* text, uint16_t* out, int32_t size);

// The low byte of each unit (or each byte as a unit), at most n, up to the terminator; out
// holds n + 1. Nothing when either pointer is null.
void NarrowText(char* out, const uint16_t* text, int32_t n);
void WidenText(uint16_t* out, const char* text, int32_t n);

// value x 65536 rounded with a half going down: the integer part in the high 16 bits.
int32_t FixedFromDouble(double value);
