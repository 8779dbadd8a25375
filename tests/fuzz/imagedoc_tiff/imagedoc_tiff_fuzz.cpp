// Feeds bytes to the TIFF reader of the image documents. Whatever it reads must write as a
// TIFF that reads back to the same colours.

#include "foundation/errors.h"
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
  std::fprintf(stderr, "imagedoc_tiff_fuzz: check at line %d failed\n", line);
  std::abort();
}
#define Check(ok) CheckAt(ok, __LINE__)

bool SmallEnough(void*, int32_t width, int32_t height, int32_t) {
  return int64_t{width} * height <= 1000000;
}

std::unique_ptr<CPixMap> Read(const uint8_t* data, size_t size) {
  try {
    return ReadTiffData(data, size, SmallEnough, nullptr);
  } catch (const CodedError& e) {
    Check(e.Code() == ErrCode::kInternalCheck);  // a row that cannot be read
    return nullptr;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<CPixMap> image = Read(data, size);
  if (!image) return 0;
  Check(image->HasPixels());
  LHandleStream out;
  Check(WriteTiffData(*image, out));
  MemHandle* written = out.GetDataHandle();
  std::unique_ptr<CPixMap> back = Read(written->data, written->size);
  Check(back && back->GetBounds() == image->GetBounds());
  // Alpha is kept by 32-bit images only (16-bit ones are written as RGB).
  const uint32_t mask = image->GetDepth() == 32 ? 0xffffffffu : 0x00ffffffu;
  for (int32_t y = 0; y < image->Height(); ++y)
    for (int32_t x = 0; x < image->Width(); ++x)
      Check((image->GetPixelColor(x, y).Word() & mask) == (back->GetPixelColor(x, y).Word() & mask));
  return 0;
}
