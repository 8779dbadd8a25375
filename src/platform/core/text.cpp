/*
 * Folds and compares ASCII text without consulting the locale, and formats with the calling thread
 * switched to the C locale for the duration.
 */
#include "platform/core/text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace plat {

std::string AsciiLowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

int CompareNoCase(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Compared unsigned, so bytes from 0x80 up sort after ASCII whether or not char is signed.
    const auto ca = static_cast<unsigned char>(AsciiLower(a[i]));
    const auto cb = static_cast<unsigned char>(AsciiLower(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

std::string FormatC(const char* format, ...) {
  locale_t old = uselocale(CLocale());
  va_list ap;
  va_start(ap, format);
  va_list copy;
  // The measuring pass uses up ap, so the writing pass needs its own copy.
  va_copy(copy, ap);
  const int n = std::vsnprintf(nullptr, 0, format, ap);
  va_end(ap);
  std::string out;
  if (n > 0) {
    // One extra byte for the terminator vsnprintf writes, dropped again below.
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, copy);
    out.resize(static_cast<size_t>(n));
  }
  va_end(copy);
  uselocale(old);
  return out;
}

}  // namespace plat
