/*
 * Gives a millisecond clock cut to 32 bits, read from the installed function when there is one and
 * otherwise from the steady clock, which never runs backwards.
 */
#include "platform/core/tick_count.h"

#include <chrono>

namespace plat {

namespace {
std::function<uint32_t()>& Source() {
  static std::function<uint32_t()> source;
  return source;
}
}  // namespace

uint32_t TickCount() {
  if (const auto& s = Source()) return s();
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SetTickSourceForTest(std::function<uint32_t()> source) { Source() = std::move(source); }

}  // namespace plat
