/*
 * Reads vendor codes and names into parallel vectors and looks codes up through a separate list of
 * 1-based indexes sorted without regard to letter case. Indexes follow reading order, so reading
 * another file adds vendors without changing earlier indexes.
 */
#include "bitmapfont/tables/vendors.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "bitmapfont/tables/data_files.h"
#include "foundation/text_utils.h"

int32_t CVendorsList::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ReportMissingDataFile(path);
    return 0;
  }
  bool added = false;
  char line[1024];
  while (in) {
    ReadTextLine(in, line, 1023);
    char* save = nullptr;
    const char* code = strtok_r(line, " \n\t\r", &save);
    if (!code) continue;
    const char* name = strtok_r(nullptr, " \n\t\r", &save);
    codes_.emplace_back(code);
    names_.emplace_back(name ? name : "");
    const int32_t index = static_cast<int32_t>(codes_.size());
    // The code is already in codes_, but its index is not yet in the sorted list. Equal codes go
    // after earlier ones, so FindVendor returns the vendor read first.
    auto at = std::upper_bound(sortedCodes_.begin(), sortedCodes_.end(), code, [&](const char* key, int32_t i) {
      return strcasecmp(key, codes_[static_cast<size_t>(i - 1)].c_str()) < 0;
    });
    sortedCodes_.insert(at, index);
    added = true;
  }
  return added ? 1 : 0;
}

int32_t CVendorsList::FindVendor(const char* code) const {
  if (!code) return 0;
  auto at = std::lower_bound(sortedCodes_.begin(), sortedCodes_.end(), code, [&](int32_t i, const char* key) {
    return strcasecmp(codes_[static_cast<size_t>(i - 1)].c_str(), key) < 0;
  });
  // The lower bound may be the next larger code, so equality still has to be checked.
  if (at == sortedCodes_.end() || strcasecmp(codes_[static_cast<size_t>(*at - 1)].c_str(), code) != 0) return 0;
  return *at;
}

std::string CVendorsList::CodeAt(int32_t index) const {
  return index >= 1 && index <= Count() ? codes_[static_cast<size_t>(index - 1)] : std::string();
}

std::string CVendorsList::NameAt(int32_t index) const {
  return index >= 1 && index <= Count() ? names_[static_cast<size_t>(index - 1)] : std::string();
}
