/*
 * Converts between code page 1252 and Unicode through one table for the bytes 0x80 to 0x9F.
 * Cp1252ToUtf8 encodes what DecodeCp1252 yields, and Utf8ToCp1252 builds its reverse lookup from
 * the same function, so text converted to UTF-8 and back keeps its bytes.
 */
#include "platform/core/code_page.h"

#include <cstdint>
#include <unordered_map>

namespace plat {

std::u32string DecodeCp1252(std::string_view text) {
  // 0x80..0x9F differ from Latin-1; 0 marks the five unassigned bytes, which map to themselves.
  static constexpr char16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  std::u32string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    // Byte 0x80 gives high[0], 0x20AC; byte 0x81 finds 0 and stays 0x81.
    out.push_back(b >= 0x80 && b < 0xA0 && high[b - 0x80] ? high[b - 0x80] : b);
  }
  return out;
}

std::string Cp1252ToUtf8(std::string_view text) {
  const std::u32string cps = DecodeCp1252(text);
  std::string out;
  out.reserve(text.size());
  for (char32_t c : cps) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // Three bytes are enough, as the largest value in the table is 0x2122. 0x20AC becomes E2 82
      // AC.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view text) {
  // Built on the first call and kept. It covers only 0x80 to 0xFF, because ASCII is copied without
  // a lookup.
  static const std::unordered_map<char32_t, char> reverse = [] {
    std::unordered_map<char32_t, char> m;
    for (int b = 0x80; b < 0x100; ++b) {
      const char c = static_cast<char>(b);
      const std::u32string cp = DecodeCp1252(std::string_view(&c, 1));
      if (!cp.empty()) m.emplace(cp[0], c);
    }
    return m;
  }();
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    // A lead byte counts only with all its continuation bytes; otherwise it alone becomes '?'
    // and the bytes after it are read afresh.
    const size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    // Text ending in E2 82 lacks the third byte: E2 becomes '?', then 82, no lead byte, becomes
    // another.
    bool whole = n != 0 && i + n <= text.size();
    for (size_t k = 1; whole && k < n; ++k) whole = (static_cast<uint8_t>(text[i + k]) & 0xC0) == 0x80;
    // Stays so for broken input and for four-byte sequences, which are skipped whole. The reverse
    // table lacks it, so either gives one '?'.
    char32_t c = 0xFFFD;
    if (!whole) {
      i += 1;
    } else {
      if (n == 1) c = b;
      else if (n == 2) c = ((b & 0x1F) << 6) | (text[i + 1] & 0x3F);
      else if (n == 3) c = ((b & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
      i += n;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      auto it = reverse.find(c);
      out += it != reverse.end() ? it->second : '?';
    }
  }
  return out;
}

}  // namespace plat
