// The program's string table, looked up by id. The resource compiler's table is installed at
// start-up; tests install their own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace plat {

struct StringResource {
  uint32_t id;
  std::string_view text;
};

// Replaces the table (an empty span removes it). Later entries win over earlier equal ids.
void SetStringTable(std::span<const StringResource> table);
std::optional<std::string> LoadStringResource(uint32_t id);

}  // namespace plat
