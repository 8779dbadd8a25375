// Locale-independent text helpers: ASCII case folding (the program's names, keys and flags
// compare without case the same way under every user locale) and C-locale number formatting.
#pragma once

#include <locale.h>

#include <string>
#include <string_view>

namespace plat {

constexpr char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
std::string AsciiLowered(std::string_view s);
// Three-way comparison after ASCII lower-casing: -1, 0 or 1.
int CompareNoCase(std::string_view a, std::string_view b);
inline bool EqualNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }

// The C locale, for the *_l functions (strtod_l, ...).
locale_t CLocale();
// printf-style formatting in the C locale: a German desktop still writes "0.5".
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace plat
