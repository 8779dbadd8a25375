/*
 * Holds id and text pairs in one process-wide map. Installing copies the text, so the caller's
 * table need not live on, and a lookup returns its own copy, or nothing for an unknown id.
 */
#include "platform/core/string_table.h"

#include <unordered_map>

namespace plat {

namespace {
std::unordered_map<uint32_t, std::string>& Table() {
  static std::unordered_map<uint32_t, std::string> table;
  return table;
}
}  // namespace

void SetStringTable(std::span<const StringResource> table) {
  auto& t = Table();
  t.clear();
  for (const auto& e : table) t.insert_or_assign(e.id, std::string(e.text));
}

std::optional<std::string> LoadStringResource(uint32_t id) {
  const auto& t = Table();
  auto it = t.find(id);
  if (it == t.end()) return std::nullopt;
  return it->second;
}

}  // namespace plat
