// What a table's read may build and visit, in bytes of memory, granted from the table's own
// bytes: records of a table may name the same bytes any number of times, so a read is paid
// from what the file holds, not counted by what its records name.
#pragma once

#include <cstdint>

class TTReadAllowance {
public:
  explicit TTReadAllowance(uint64_t bytes) : granted_(bytes), left_(bytes) {}
  // False from the first spend past the allowance on.
  bool Spend(uint64_t bytes) {
    if (over_ || bytes > left_) {
      over_ = true;
      return false;
    }
    left_ -= bytes;
    return true;
  }
  bool Over() const { return over_; }
  uint64_t Spent() const { return granted_ - left_; }

private:
  uint64_t granted_;
  uint64_t left_;
  bool over_ = false;
};
