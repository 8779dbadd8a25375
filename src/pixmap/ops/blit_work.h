// The work of the image transfers, counted: a measure that does not depend on the machine, for
// tests and benchmarks of what calls them.
#pragma once

#include <cstdint>

// The pixels CPixMap::BlitRect has walked on this thread.
int64_t BlittedPixels();
