// Build-wide limits of the engine.
#pragma once

#include <cstdint>

// Masters a multiple-master outline may have: four design axes with their corner masters.
// Per-master inline fields, weight vectors and master tables are sized by it, and loaders
// refuse stored master counts above it.
inline constexpr int32_t kMasterCapacity = 16;
