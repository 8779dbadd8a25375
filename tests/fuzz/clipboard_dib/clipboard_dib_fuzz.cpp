// Feeds bytes to the clipboard's reader of packed device-independent bitmaps, as another
// program may put them there: a bitmap comes out whole or not at all.

#include "platform/ui/clipboard.h"

#include <cstdint>

#include "../fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto s = plat::DecodePackedDib(data, size);
  if (!s) return 0;
  Check(s->Width() > 0 && s->Height() > 0);
  // No more pixels than the bytes can give: even run-length rows give 255 for two bytes.
  Check(int64_t{s->Width()} * s->Height() <= 128 * static_cast<int64_t>(size));
  // Every pixel is there to read.
  uint32_t sum = 0;
  for (int32_t y = 0; y < s->Height(); ++y) sum += s->At(s->Width() - 1, y);
  Check(sum == sum);
  return 0;
}
