// The character classes of XML 1.0 (Appendix B) that the XML scanner tests characters with.
#pragma once

#include <cstdint>

namespace gg {

bool XmlIsBaseChar(int32_t c);
bool XmlIsIdeographic(int32_t c);
bool XmlIsLetter(int32_t c);
bool XmlIsCombiningChar(int32_t c);
bool XmlIsDigit(int32_t c);
bool XmlIsExtender(int32_t c);
bool XmlIsNameChar(int32_t c);
bool XmlIsPubidChar(int32_t c);
bool XmlIsVersionNumChar(int32_t c);
bool XmlIsEncNameChar(int32_t c);
// What may begin a name: a letter, "_" or ":".
bool XmlIsNameStart(int32_t c);

// The characters an XML 1.0 document may hold at all, raw or referred to.
inline bool XmlIsChar(int32_t c) {
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  return c <= 0xD7FF || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace gg
