/*
 * Turns numeric codes into text and builds the message a CodedError carries, once, at
 * construction, so that what() just returns a stored string.
 */
#include "foundation/errors.h"

#include <cstdio>

std::string DescribeErrorCode(int32_t code) {
  switch (code) {
    case ErrCode::kOutOfMemory: return "out of memory (0)";
    case ErrCode::kReadError: return "read error (-19)";
    case ErrCode::kWriteError: return "write error (-20)";
    case ErrCode::kNotOpen: return "file not open (-28)";
    case ErrCode::kBadFormat: return "bad format (-50)";
    case ErrCode::kMemFullError: return "out of memory (2005)";
    case ErrCode::kInternalCheck: return "internal check failed ('asrt')";
    case ErrCode::kNoPixels: return "no pixel storage ('nilP')";
    default: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "error %d", static_cast<int>(code));
      return buf;
    }
  }
}

// The description follows a caller's text in brackets: -19 with "header" gives "header (read error
// (-19))"; without a text it stands alone.
CodedError::CodedError(int32_t code, std::string what)
    : code_(code), what_(what.empty() ? DescribeErrorCode(code) : std::move(what) + " (" + DescribeErrorCode(code) + ")") {}
