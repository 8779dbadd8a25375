// Milliseconds since an arbitrary start, wrapping at 2^32 as the program's time stamps do.
// Tests replace the source with a virtual clock that the harness advances.
#pragma once

#include <cstdint>
#include <functional>

namespace plat {

uint32_t TickCount();
// An empty function restores the steady system clock.
void SetTickSourceForTest(std::function<uint32_t()> source);

}  // namespace plat
