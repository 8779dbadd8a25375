/*
 * Reads the system's local time unless a test has stored a replacement function, which then
 * answers instead.
 */
#include "platform/core/clock.h"

#include <ctime>

namespace plat {

namespace {
std::function<LocalDateTime()>& Override() {
  static std::function<LocalDateTime()> f;
  return f;
}
}  // namespace

LocalDateTime LocalNow() {
  if (Override()) return Override()();
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm counts years from 1900 and months from 0.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void SetLocalNowForTest(std::function<LocalDateTime()> now) { Override() = std::move(now); }

}  // namespace plat
