// Feeds bytes to the JPEG reader of the image documents. Whatever it reads must be a whole
// 32-bit image of the header's size, and must write as a JPEG that reads back at that size.

#include "foundation/lhandlestream.h"
#include "foundation/memhandle.h"
#include "imagedoc/io/raster_converters.h"
#include "pixmap/core/pix_map.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void CheckAt(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "imagedoc_jpeg_fuzz: check at line %d failed\n", line);
  std::abort();
}
#define Check(ok) CheckAt(ok, __LINE__)

// Valid files may be large; the fuzzer has no time for them.
bool SmallEnough(void*, int32_t width, int32_t height, int32_t) {
  return int64_t{width} * height <= 1000000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<CPixMap> image = ReadJpegData(data, size, SmallEnough, nullptr);
  if (!image) return 0;
  Check(image->HasPixels() && image->GetDepth() == 32);
  LHandleStream out;
  Check(WriteJpegData(*image, true, 75, out));
  MemHandle* written = out.GetDataHandle();
  std::unique_ptr<CPixMap> back = ReadJpegData(written->data, written->size, SmallEnough, nullptr);
  Check(back && back->GetBounds() == image->GetBounds());
  return 0;
}
