/*
 * Finds the text for a failure code in the registered tables and builds the exception's message
 * from it. The lookup runs when an error is made, so a table registered later changes nothing in
 * an existing error.
 */
#include "greyglyph/gg_error.h"

#include <string>
#include <utility>

namespace gg {

// Keeps the pointer, so the table and its texts must outlive the registration and the errors that
// point to them.
bool MessageRegistry::Register(const MessageTable* table) {
  if (table == nullptr || count_ >= kMaxTables) return false;
  tables_[static_cast<size_t>(count_++)] = table;
  return true;
}

// Codes of zero or less have no text, which includes kBadIndex. Tables are tried in order of
// registration and the first match wins; one whose range covers the code but has no entry for it
// is passed over.
const char* MessageRegistry::Lookup(int32_t code) const {
  if (code <= 0) return nullptr;
  for (int i = 0; i < count_; ++i) {
    const MessageTable& t = *tables_[static_cast<size_t>(i)];
    if (code < t.firstCode || code > t.lastCode || t.entries == nullptr) continue;
    for (const MessageEntry* e = t.entries; e->text != nullptr; ++e)
      if (e->code == code) return e->text;
  }
  return nullptr;
}

void MessageRegistry::Reset() {
  tables_.fill(nullptr);
  count_ = 0;
}

MessageRegistry& Messages() {
  static MessageRegistry registry;
  return registry;
}

namespace {

std::string Describe(int32_t code, int32_t line, int32_t column, const char* message) {
  std::string s = "greyglyph error " + std::to_string(code) + " at line " + std::to_string(line) +
                  ", column " + std::to_string(column);
  if (message != nullptr) s += std::string(": ") + message;
  return s;
}

}  // namespace

error::error(int32_t code, int32_t line, int32_t column)
    : CodedError(code, Describe(code, line, column, Messages().Lookup(code))),
      line_(line),
      column_(column),
      message_(Messages().Lookup(code)) {}

// The base reads where before it is moved into where_, since bases are initialised first.
error::error(const error& cause, std::string where)
    : CodedError(cause.Code(), std::string(cause.what()) + " in " + where),
      line_(cause.line_),
      column_(cause.column_),
      message_(cause.message_),
      where_(std::move(where)) {}

}  // namespace gg
