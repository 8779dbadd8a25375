/*
 * Numbers message names by counting the distinct lower-cased ones registered so far, under a lock.
 */
#include "platform/core/messages.h"

#include <map>
#include <mutex>
#include <string>

#include "platform/core/text.h"

namespace plat {

uint32_t RegisterWindowMessage(std::string_view name) {
  if (name.empty()) return 0;
  static std::mutex lock;
  static std::map<std::string, uint32_t> numbers;
  std::lock_guard guard(lock);
  const std::string key = AsciiLowered(std::string(name));
  if (auto it = numbers.find(key); it != numbers.end()) return it->second;
  // Tested after the lookup, so known names keep answering; the last number given is 0xC000 +
  // 0x3FFF = 0xFFFF.
  if (numbers.size() >= 0x4000) return 0;  // the range is spent
  const uint32_t number = 0xC000 + static_cast<uint32_t>(numbers.size());
  numbers.emplace(key, number);
  return number;
}

}  // namespace plat
