/*
 * Remembers file dialog folders in the profile and converts between range text and byte values.
 * Parsing first reduces the text to digits, commas and minus signs, then reads it piece by piece
 * into a set of 256 marks, so order and duplicates in the input do not matter. Formatting goes the
 * other way and relies on its input being ascending, as the parser returns it.
 */
#include "ui/folder_ranges.h"

#include <bitset>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/core/profile_store.h"

namespace {

constexpr const char* kSection = "Directories";
constexpr size_t kMaxRangeText = 2048;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A whole piece of digits, saturating so that long runs stay out of range instead of wrapping.
bool ReadNumber(std::string_view text, int32_t& value) {
  if (text.empty()) return false;
  value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    // The cap keeps the next step at 1000009 or less, which fits 32 bits, and is itself past 255,
    // so the caller's range check drops such a number.
    value = std::min(value * 10 + (c - '0'), 100000);
  }
  return true;
}

}  // namespace

std::optional<std::string> GetProfileDirectory(const char* key) {
  const plat::Profile* profile = plat::AppProfile();
  if (!profile || !key) return std::nullopt;
  std::optional<std::string> folder = profile->GetString(kSection, key);
  if (!folder || folder->empty()) return std::nullopt;
  return folder;
}

void SaveProfileDirectory(const char* filePath, const char* key) {
  plat::Profile* profile = plat::AppProfile();
  if (!profile || !filePath || !key) return;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(filePath, error);
  if (error) return;
  std::string folder = absolute.parent_path().string();
  // Only a file in the root already ends in '/': "/a.txt" gives "/", while "/tmp/a.txt" gives
  // "/tmp" and needs one added.
  if (folder.empty() || folder.back() != '/') folder += '/';
  profile->WriteString(kSection, key, folder);
}

std::vector<uint8_t> ParseByteRanges(const char* text) {
  if (!text) return {};
  // Keep digits, commas and minus signs; a blank between two numbers separates them.
  std::string kept;
  bool blankAfterDigit = false;
  for (const char* p = text; *p && static_cast<size_t>(p - text) < kMaxRangeText; ++p) {
    const char c = *p;
    if (IsDigit(c)) {
      // "32 126" becomes "32,126", but in "32 - 126" the minus clears the flag first and the range
      // stays whole.
      if (blankAfterDigit) kept += ',';
      blankAfterDigit = false;
      kept += c;
    } else if (c == ',' || c == ';' || c == '-') {
      blankAfterDigit = false;
      kept += c == ';' ? ',' : c;
    } else if ((c == ' ' || c == '\t') && !kept.empty() && IsDigit(kept.back())) {
      blankAfterDigit = true;
    }
  }
  std::bitset<256> marked;
  std::string_view rest(kept);
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string_view piece = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const size_t dash = piece.find('-');
    int32_t first = 0, last = 0;
    if (dash == std::string_view::npos) {
      if (!ReadNumber(piece, first)) continue;
      last = first;
    } else if (!ReadNumber(piece.substr(0, dash), first) || !ReadNumber(piece.substr(dash + 1), last)) {
      continue;
    }
    // Must come before the marking, since bitset::set throws for a position past 255.
    if (first > 255 || last > 255 || last < first) continue;
    for (int32_t v = first; v <= last; ++v) marked.set(static_cast<size_t>(v));
  }
  std::vector<uint8_t> values;
  for (size_t v = 0; v < marked.size(); ++v) {
    if (marked.test(v)) values.push_back(static_cast<uint8_t>(v));
  }
  return values;
}

std::string FormatByteRanges(const uint8_t* values, int32_t n) {
  std::string out;
  if (!values) return out;
  for (int32_t i = 0; i < n;) {
    // j runs to the end of the run starting at i: 32, 33, 34, 160 gives "32-34, 160".
    int32_t j = i;
    while (j + 1 < n && values[j + 1] == values[j] + 1) ++j;
    if (!out.empty()) out += ", ";
    out += std::to_string(values[i]);
    if (j > i) {
      out += '-';
      out += std::to_string(values[j]);
    }
    i = j + 1;
  }
  return out;
}
