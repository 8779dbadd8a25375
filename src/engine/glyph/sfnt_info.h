// Font-level values kept for the sfnt fonts a font came from or will become; the native
// font file stores them as one record in coded form.
#pragma once

#include <cstdint>

class CODEDBUFFER;

struct SFNTINFO {
  int32_t value = 0;
  uint16_t values[6] = {};
  uint8_t block16[16] = {};
  uint8_t block8[8] = {};
  uint8_t block6[6] = {};
  uint8_t bytes[3] = {};
  int32_t present = 0;  // filled from a font; not part of the coded form

  // 1 when everything fitted in the buffer, else 0.
  int32_t Save(CODEDBUFFER& buffer) const;
  // 1 when the buffer held the whole record, else 0; present is left as it is.
  int32_t Load(CODEDBUFFER& buffer);
};
