// Font vendors: short codes (the first word of each line of the vendor file) with their
// names, found by code whatever its letter case.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CVendorsList {
public:
  CVendorsList() = default;
  virtual ~CVendorsList() = default;

  // 1 when this call added a vendor. A missing file is reported.
  int32_t ReadFile(const std::string& path);
  // 1-based index of a vendor with the code (any letter case), 0 for none.
  int32_t FindVendor(const char* code) const;
  int32_t Count() const { return static_cast<int32_t>(codes_.size()); }
  // By 1-based index; "" outside.
  std::string CodeAt(int32_t index) const;
  std::string NameAt(int32_t index) const;

private:
  std::vector<std::string> codes_;
  std::vector<std::string> names_;
  std::vector<int32_t> sortedCodes_;  // indexes by code, case-insensitive
};
