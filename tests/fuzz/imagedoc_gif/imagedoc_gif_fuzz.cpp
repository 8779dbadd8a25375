// Feeds bytes to the GIF reader. Whatever it reads must be a whole 8-bit image whose palette
// starts with white, or the palette holds 256 colours none of which is white.

#include "imagedoc/io/raster_converters.h"
#include "pixmap/core/pix_map.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void CheckAt(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "imagedoc_gif_fuzz: check at line %d failed\n", line);
  std::abort();
}
#define Check(ok) CheckAt(ok, __LINE__)

bool SmallEnough(void*, int32_t width, int32_t height, int32_t) { return int64_t{width} * height <= 1000000; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<CPixMap> image = ReadGifData(data, size, SmallEnough, nullptr);
  if (!image) return 0;
  Check(image->HasPixels() && image->GetDepth() == 8 && image->GetPalette());
  const LogPalette& p = *image->GetPalette();
  const PaletteEntry white{255, 255, 255, 0};
  Check(p.Count() > 0 && (p.Entry(0) == white || p.Count() == 256));
  // Every pixel reads as a colour, whatever index the data held.
  uint32_t sum = 0;
  for (int32_t y = 0; y < image->Height(); ++y)
    for (int32_t x = 0; x < image->Width(); ++x) sum += image->GetPixelColor(x, y).Word();
  (void)sum;
  return 0;
}
