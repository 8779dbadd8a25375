/*
 * Both functions share one generator, so all callers draw from a single sequence.
 */
#include "platform/core/random15.h"

namespace plat {

namespace {
Random15 gRandom;
}

int32_t Rand15() { return gRandom.Next(); }
void SeedRand15(uint32_t seed) { gRandom.Seed(seed); }

}  // namespace plat
