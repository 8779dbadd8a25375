// Exceptions that carry the system's numeric codes. Each family of libraries throws its own
// type; all of them derive from CodedError, so a caller that only needs the code catches that.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

// Codes of the foundation layer.
namespace ErrCode {
inline constexpr int32_t kOutOfMemory = 0;        // memory handles and scratch buffers
inline constexpr int32_t kReadError = -19;        // read, positioning, length, whole-file operations
inline constexpr int32_t kWriteError = -20;
inline constexpr int32_t kNotOpen = -28;          // buffered byte file that is not open
inline constexpr int32_t kBadFormat = -50;
inline constexpr int32_t kMemFullError = 2005;    // the growable ARRAY template
inline constexpr int32_t kInternalCheck = 0x61737274;  // raster library: violated precondition
inline constexpr int32_t kNoPixels = 0x6e696c50;       // raster library: missing pixel storage
}  // namespace ErrCode

class CodedError : public std::exception {
public:
  explicit CodedError(int32_t code, std::string what = {});
  int32_t Code() const noexcept { return code_; }
  const char* what() const noexcept override { return what_.c_str(); }

private:
  int32_t code_;
  std::string what_;
};

// Foundation classes: -19, -20, -28, -50, 0 (out of memory), and file-open cause codes.
class LException : public CodedError {
public:
  explicit LException(int32_t code, std::string what = {}) : CodedError(code, std::move(what)) {}
};

// Raster image library: 0x61737274 (precondition) and 0x6e696c50 (no pixel storage).
class PixMapException : public CodedError {
public:
  explicit PixMapException(int32_t code, std::string what = {}) : CodedError(code, std::move(what)) {}
};

// Outline engine and the growable ARRAY template: 2005 and the engine's own codes.
class EngineException : public CodedError {
public:
  explicit EngineException(int32_t code, std::string what = {}) : CodedError(code, std::move(what)) {}
};

// Readable text for a code: its name when the code is one of the system's, else the number.
std::string DescribeErrorCode(int32_t code);
