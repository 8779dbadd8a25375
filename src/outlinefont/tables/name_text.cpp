/*
 * Shortens names and converts text between 8-bit and 16-bit units, keeping no state between calls.
 * The shortening functions return a new string, while the converters write into the caller's
 * buffer and end it with a zero. The two escape functions take a buffer size that counts the
 * terminator, whereas the narrowing and widening pair take a character count and may write one
 * unit beyond it.
 */
#include "outlinefont/tables/name_text.h"

#include "engine/core/points.h"
#include "foundation/text_utils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

std::string TruncateAtWordBreak(const char* text, int32_t n) {
  if (!text || n <= 0) return std::string();
  std::string work(text, strnlen(text, static_cast<size_t>(std::min(n, 1023))));
  // Only a text shorter than n passes whole; one of exactly n characters is cut too, so "Hello
  // big" with n = 9 gives "Hello".
  if (static_cast<int32_t>(work.size()) < n) return work;
  size_t space = work.rfind(' ');
  size_t period = work.rfind('.');
  size_t cut = space == std::string::npos ? period
               : period == std::string::npos ? space
                                             : std::max(space, period);
  if (cut != std::string::npos) work.resize(cut);
  return work;
}

namespace {
bool IsCapitalOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
}  // namespace

std::string AbbreviateFontName(const char* text, int32_t n) {
  if (!text || n <= 0) return std::string();
  std::string work(text, strnlen(text, 254));
  if (static_cast<int32_t>(work.size()) <= n) return work;
  // Compared as signed, bytes of 128 and up are negative and go out along with blanks and control
  // characters.
  std::erase_if(work, [](char c) { return static_cast<signed char>(c) <= 32; });
  if (static_cast<int32_t>(work.size()) <= n) return work;

  std::vector<char> out(static_cast<size_t>(n) + 1, 0);
  // Up to two closing "M"s take the last places of out, and n shrinks so that the rest is fitted
  // in front of them.
  for (int pass = 0; pass < 2 && n > 0 && !work.empty() && work.back() == 'M'; ++pass) {
    out[static_cast<size_t>(n - 1)] = 'M';
    work.pop_back();
    --n;
  }
  const int32_t length = static_cast<int32_t>(work.size());
  int32_t k = 0, first = 0;
  for (int32_t i = 1; i < length; ++i) {
    if (!IsCapitalOrDigit(work[static_cast<size_t>(i)])) continue;
    if (!first) first = i;
    ++k;
  }
  // Capitals and digits after the first character get places first; the opening letters take what
  // is left but stop before the first capital. "GoBigRedNarrow" with n = 8 has k = 3 and first =
  // 2, so c drops from 5 to 2.
  k = std::min(k, n - 1);
  int32_t c = n - k;
  if (first != 0 && c >= first) c = first;
  int32_t written = 0;
  for (int32_t i = 0; i < c && i < length; ++i) out[static_cast<size_t>(written++)] = work[static_cast<size_t>(i)];

  int32_t extra = n - c - k;
  int32_t per = 0, firstExtra = 0;
  if (extra > 0 && k > 0) {
    // Places still spare go to the letters following each capital. In the same example extra is 3
    // and per is 1, which gives "GoBiReNa".
    per = std::max(extra / k, 1);
    firstExtra = std::max(extra - k * per, 1);
  } else {
    extra = 0;
  }
  int32_t i = std::max(c, 0);
  bool firstCapital = true;
  while (written < n && i < length) {
    char ch = work[static_cast<size_t>(i++)];
    if (!IsCapitalOrDigit(ch)) continue;
    out[static_cast<size_t>(written++)] = ch;
    int32_t follow = firstCapital ? firstExtra : per;
    firstCapital = false;
    for (; follow > 0 && extra > 0 && written < n && i < length; --follow, --extra)
      out[static_cast<size_t>(written++)] = work[static_cast<size_t>(i++)];
  }
  while (written < n && i < length) out[static_cast<size_t>(written++)] = work[static_cast<size_t>(i++)];
  // A short result would leave a gap before the kept "M"s: close it up.
  std::string result;
  for (char ch : out)
    if (ch) result += ch;
  return result;
}

int32_t EncodeEscapedText(const uint16_t* text, char* out, int32_t size) {
  if (!out || size <= 0) return 0;
  int32_t written = 0;
  const int32_t room = size - 1;
  for (; text && *text && written < room; ++text) {
    uint16_t unit = *text;
    if (unit == '\\') {
      out[written++] = '\\';
      if (written < room) out[written++] = '\\';
    } else if (unit < 128) {
      out[written++] = static_cast<char>(unit);
    } else {
      // An escape takes five characters and is written whole or not at all. The sixth that
      // snprintf needs for its terminator is the one room holds back.
      if (written + 5 > room) break;
      std::snprintf(out + written, 6, "\\%.4X", unsigned{unit});
      written += 5;
    }
  }
  out[written] = 0;
  return written;
}

int32_t DecodeEscapedText(const char* text, uint16_t* out, int32_t size) {
  if (!out || size <= 0) return 0;
  int32_t written = 0;
  const int32_t room = size - 1;
  while (text && *text && written < room) {
    if (text[0] == '\\' && text[1] == '\\') {
      out[written++] = '\\';
      text += 2;
    } else if (text[0] == '\\') {
      // At most four digits, so that the text after the escape is kept.
      ++text;
      uint32_t value = 0;
      int digits = 0;
      for (; digits < 4 && HexDigitValue(*text) >= 0; ++digits) value = value * 16 + static_cast<uint32_t>(HexDigitValue(*text++));
      // A backslash with no hexadecimal digit after it is dropped and yields no unit.
      if (digits) out[written++] = static_cast<uint16_t>(value);
    } else {
      // The cast keeps byte 0xE9 as 0x00E9; a signed char would widen to 0xFFE9.
      out[written++] = static_cast<uint8_t>(*text++);
    }
  }
  out[written] = 0;
  return written;
}

void NarrowText(char* out, const uint16_t* text, int32_t n) {
  if (!out || !text) return;
  int32_t i = 0;
  for (; i < n && text[i]; ++i) out[i] = static_cast<char>(text[i] & 0xFF);
  // A count of zero or less copies nothing but still writes the terminator.
  out[std::max(i, 0)] = 0;
}

void WidenText(uint16_t* out, const char* text, int32_t n) {
  if (!out || !text) return;
  int32_t i = 0;
  for (; i < n && text[i]; ++i) out[i] = static_cast<uint8_t>(text[i]);
  out[std::max(i, 0)] = 0;
}

// 1.5 gives 98304, which is 0x18000.
int32_t FixedFromDouble(double value) { return RoundToInt32(value * 65536.0); }
