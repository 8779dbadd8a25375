// The local date and time; tests fix it.
#pragma once

#include <functional>

namespace plat {

struct LocalDateTime {
  int year = 1970;  // full year
  int month = 1;    // 1..12
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

LocalDateTime LocalNow();
// An empty function restores the system clock.
void SetLocalNowForTest(std::function<LocalDateTime()> now);

}  // namespace plat
