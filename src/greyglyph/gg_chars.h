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

}  // namespace gg
