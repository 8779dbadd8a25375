// PackBits coding: a signed code byte c; 0..127: c + 1 literal bytes follow; -1..-127: the
// next byte repeated 1 - c times; -128: nothing.
#pragma once

#include <cstdint>

// Codes from in (advanced in place) into out (advanced in place) without passing
// outCapacity bytes; stops early when the output is nearly full, taking back a literal it had
// begun so that the next call starts with it. Answers the input bytes consumed.
int32_t PackBitsEncode(const uint8_t*& in, int32_t inCount, uint8_t*& out, int32_t outCapacity);

// Decodes into out (advanced in place), never past outLimit bytes; a literal or run cut by the
// limit ends the decoding. Answers the bytes produced. Codes whose bytes are missing from the
// coded block throw LException(-50).
int32_t PackBitsDecode(const uint8_t* coded, int32_t codedLength, uint8_t*& out, int32_t outLimit);
