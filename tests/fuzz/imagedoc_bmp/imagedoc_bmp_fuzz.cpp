// Feeds bytes to the bitmap reader, as a file and as a packed bitmap from the clipboard.
// Whatever it reads must be a whole opaque 32-bit image, and must write as a file that reads
// back to the same pixels.

#include "foundation/errors.h"
#include "imagedoc/io/bmp_io.h"
#include "pixmap/core/pix_map.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void CheckAt(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "imagedoc_bmp_fuzz: check at line %d failed\n", line);
  std::abort();
}
#define Check(ok) CheckAt(ok, __LINE__)

// Run-length files name sizes they need not fill; the fuzzer has no time for large ones.
bool SmallEnough(void*, int32_t width, int32_t height, int32_t) { return int64_t{width} * height <= 1000000; }

void CheckImage(const CPixMap& image) {
  Check(image.HasPixels() && image.GetDepth() == 32);
  Check(image.GetPixelColor(image.Width() - 1, image.Height() - 1).alpha == 255);
  const std::string file = EncodeBmp(image);
  std::unique_ptr<CPixMap> back =
      ReadBmpFileData(reinterpret_cast<const uint8_t*>(file.data()), file.size(), SmallEnough, nullptr);
  Check(back && back->GetBounds() == image.GetBounds());
  for (int32_t y = 0; y < image.Height(); ++y)
    Check(std::memcmp(back->RowAddress(y), image.RowAddress(y), 4 * static_cast<size_t>(image.Width())) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool packed : {false, true}) {
    try {
      std::unique_ptr<CPixMap> image = packed ? ReadPackedBitmap(data, size, SmallEnough, nullptr)
                                              : ReadBmpFileData(data, size, SmallEnough, nullptr);
      if (image) CheckImage(*image);
    } catch (const CodedError& e) {
      Check(e.Code() == kBmpBadData || e.Code() == 2005);
    }
  }
  return 0;
}
