// The Greyglyph library's failure record and the registry its texts would come from.
#pragma once

#include "foundation/errors.h"

#include <array>
#include <cstdint>

namespace gg {

namespace ErrCode {
inline constexpr int32_t kBadIndex = -2;      // row array: bad row, column or removal range
inline constexpr int32_t kShortTransfer = 258;
inline constexpr int32_t kCannotOpen = 261;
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
  int32_t Line() const noexcept { return line_; }
  int32_t Column() const noexcept { return column_; }
  const char* Message() const noexcept { return message_; }

private:
  int32_t line_;
  int32_t column_;
  const char* message_;
};

}  // namespace gg
