// A seedable pseudo-random generator of 15-bit values (0 .. 0x7fff), the range the program's
// randomised passes expect. The same seed gives the same sequence on every machine.
#pragma once

#include <cstdint>

namespace plat {

class Random15 {
public:
  explicit Random15(uint32_t seed = 1) : state_(seed) {}
  void Seed(uint32_t seed) { state_ = seed; }
  int32_t Next() {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int32_t>((state_ >> 16) & 0x7fff);
  }

private:
  uint32_t state_;
};

// The process-wide generator (seed 1 until seeded).
int32_t Rand15();
void SeedRand15(uint32_t seed);

}  // namespace plat
