// The folders file dialogs remember in the profile, and lists of byte values as range text
// such as "32-126, 160".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The folder last remembered under key in the profile's "Directories"; nothing when none was
// or there is no profile.
std::optional<std::string> GetProfileDirectory(const char* key);
// Remembers the folder of filePath (made absolute), with its trailing '/'.
void SaveProfileDirectory(const char* filePath, const char* key);

// The values a range text marks, ascending and each once. Pieces are separated by commas or
// blanks between numbers; "a-b" marks a to b (blanks around the '-' allowed). Values past 255,
// reversed ranges and pieces that do not read mark nothing.
std::vector<uint8_t> ParseByteRanges(const char* text);
// Ascending values as "first-last" runs and single values, separated by ", ".
std::string FormatByteRanges(const uint8_t* values, int32_t n);
