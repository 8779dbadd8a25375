// The Greyglyph library's failure record and the registry its texts would come from.
#pragma once

#include "foundation/errors.h"

#include <array>
#include <cstdint>
#include <string>

namespace gg {

namespace ErrCode {
inline constexpr int32_t kBadIndex = -2;      // row array: bad row, column or removal range
inline constexpr int32_t kShortTransfer = 258;
inline constexpr int32_t kCannotOpen = 261;
// The font file's own codes.
inline constexpr int32_t kMissingElement = 4112;
inline constexpr int32_t kWrongElement = 4113;
inline constexpr int32_t kBadEnd = 4114;
inline constexpr int32_t kTwice = 4115;
inline constexpr int32_t kOrder = 4116;
inline constexpr int32_t kMissingAttribute = 4117;
inline constexpr int32_t kAttributeNotAllowed = 4118;
inline constexpr int32_t kInfoTooLate = 4119;
inline constexpr int32_t kBadArray = 4120;
inline constexpr int32_t kBadValue = 4121;
inline constexpr int32_t kNoImageText = 4129;
inline constexpr int32_t kPictureConflict = 4130;
inline constexpr int32_t kPublicIdDiffers = 4131;
inline constexpr int32_t kNotInteger = 4132;
inline constexpr int32_t kBadPicture = 4133;
inline constexpr int32_t kUnresolvedEntity = 4134;
inline constexpr int32_t kCancelled = 4249;
}  // namespace ErrCode

struct MessageEntry {
  int32_t code;
  const char* text;  // a null text ends a table's list
};

struct MessageTable {
  int32_t firstCode;
  int32_t lastCode;
  const MessageEntry* entries;
};

// Process-wide and empty in this program; tests register tables and reset it.
class MessageRegistry {
public:
  static constexpr int kMaxTables = 64;
  bool Register(const MessageTable* table);
  const char* Lookup(int32_t code) const;
  void Reset();

private:
  std::array<const MessageTable*, kMaxTables> tables_{};
  int count_ = 0;
};

MessageRegistry& Messages();

// Thrown by value. Streams and strings raise it with line and column -1.
class error : public CodedError {
public:
  explicit error(int32_t code, int32_t line = -1, int32_t column = -1);
  // The same failure, said of what it happened in (an item by its name, say).
  error(const error& cause, std::string where);
  int32_t Line() const noexcept { return line_; }
  int32_t Column() const noexcept { return column_; }
  const char* Message() const noexcept { return message_; }
  // Empty when nobody said.
  const std::string& Where() const noexcept { return where_; }

private:
  int32_t line_;
  int32_t column_;
  const char* message_;
  std::string where_;
};

}  // namespace gg
