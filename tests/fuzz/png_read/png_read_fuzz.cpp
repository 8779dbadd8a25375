// Feeds bytes to the PNG reader: as they are, and again with every chunk's CRC made right, so
// that mutations reach past libpng's checksum test into the header, palette and image data.
// Whatever reads must write back and read again to the same pixels.

#include "foundation/lhandlestream.h"
#include "foundation/memhandle.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/io/pix_map_png.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void CheckAt(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "png_read_fuzz: check at line %d failed\n", line);
  std::abort();
}
#define Check(ok) CheckAt(ok, __LINE__)

uint32_t Be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// The input with the CRC of every whole chunk recomputed; false when a header claims more than
// a few million pixels (a valid file may, but the fuzzer has no time for it).
bool FixCrcs(Bytes& b) {
  for (size_t i = 8; i + 12 <= b.size();) {
    const uint32_t n = Be32(&b[i]);
    if (n > b.size() - i - 12) break;
    if (std::memcmp(&b[i + 4], "IHDR", 4) == 0 && n >= 8 &&
        uint64_t{Be32(&b[i + 8])} * Be32(&b[i + 12]) > 4000000)
      return false;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, &b[i + 4], n + 4));
    for (int k = 0; k < 4; ++k) b[i + 8 + n + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
    i += 12 + n;
  }
  return true;
}

int16_t ReadFrom(const uint8_t* data, size_t size, CPixMap& image) {
  MemHandle* h = NewMemHandle(static_cast<uint32_t>(size));
  Check(h != nullptr && (size == 0 || h->data != nullptr));
  if (size > 0) std::memcpy(h->data, data, size);
  LHandleStream stream(h);
  return ReadPixMapPNG(stream, image);
}

void Exercise(const uint8_t* data, size_t size) {
  CPixMap image;
  if (ReadFrom(data, size, image) != 0) {
    Check(!image.HasPixels());
    return;
  }
  Check(image.HasPixels());
  LHandleStream out;
  Check(WritePixMapPNG(image, out) == 0);
  MemHandle* written = out.ReleaseHandle();
  const Bytes again(written->data, written->data + written->size);
  DisposeMemHandle(written);
  CPixMap back;
  Check(ReadFrom(again.data(), again.size(), back) == 0);
  Check(back.GetBounds() == image.GetBounds() && back.GetDepth() == image.GetDepth());
  for (int32_t y = 0; y < image.Height(); ++y)
    for (int32_t x = 0; x < image.Width(); ++x) Check(back.GetPixelColor(x, y) == image.GetPixelColor(x, y));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Exercise(data, size);
  Bytes fixed(data, data + size);
  if (FixCrcs(fixed)) Exercise(fixed.data(), fixed.size());
  return 0;
}
