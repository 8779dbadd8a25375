// Code page 1252, the program's text encoding, and its conversions.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// One code point per byte; the five unassigned bytes map to themselves.
std::u32string DecodeCp1252(std::string_view text);
std::string Cp1252ToUtf8(std::string_view text);
// Characters code page 1252 does not have become '?'.
std::string Utf8ToCp1252(std::string_view text);

}  // namespace plat
