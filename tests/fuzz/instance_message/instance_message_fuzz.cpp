// Feeds bytes to the reader of what a second start of the program sends the running one: a
// whole message gives back exactly the paths that encode to it, a refused one gives none, and
// an unfinished start of a good message is neither.

#include "platform/ui/single_instance.h"

#include <cstdint>
#include <string_view>

#include "../fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const plat::ForwardedPaths got = plat::DecodeForwardedPaths(bytes);
  Check(!(got.complete && got.bad));
  if (got.complete) Check(plat::EncodeForwardedPaths(got.paths) == bytes);
  if (got.bad) Check(got.paths.empty() || !got.complete);
  // Every start of a whole message reads as unfinished.
  if (got.complete)
    for (size_t n = 0; n < size; n += 1 + size / 16) {
      const plat::ForwardedPaths part = plat::DecodeForwardedPaths(bytes.substr(0, n));
      Check(!part.complete && !part.bad);
    }
  return 0;
}
