/*
 * Allocates the two pixel stores, converts them to and from a plain 32-bit copy, and saves them as
 * PNG. Both stores are built by a constructor that cannot throw and leaves a null buffer with zero
 * size on failure; the public constructors turn that into bad_alloc and Create turns it into null.
 * WritePng goes through the 32-bit copy, so it needs no separate path for mono bitmaps.
 */
#include "platform/gdi/bitmap.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "platform/core/file.h"

namespace plat {

namespace {

// Large enough for any screen, small enough that sizes never overflow 32-bit arithmetic.
constexpr int64_t kMaxPixels = int64_t{1} << 28;

// The product is taken in 64 bits, so it cannot wrap before the comparison. At the limit, 16384 x
// 16384 pixels, a surface takes 2^30 bytes, which still fits an int32_t.
bool SizeOk(int32_t width, int32_t height) {
  return width > 0 && height > 0 && int64_t{width} * height <= kMaxPixels;
}

}  // namespace

Surface::Surface(int32_t width, int32_t height, NoThrow) noexcept : Bitmap(32) {
  if (!SizeOk(width, height)) return;
  bits_.reset(static_cast<uint32_t*>(std::calloc(static_cast<size_t>(width) * height, 4)));
  // The size is set only once the memory is there, so a failed object reports 0 x 0.
  if (!bits_) return;
  width_ = width;
  height_ = height;
}

Surface::Surface(int32_t width, int32_t height) : Surface(width, height, NoThrow{}) {
  if (!bits_) throw std::bad_alloc();
}

std::unique_ptr<Surface> Surface::Create(int32_t width, int32_t height) noexcept {
  std::unique_ptr<Surface> s(new (std::nothrow) Surface(width, height, NoThrow{}));
  // Two failures are possible: the object itself could not be allocated, or its pixels could not.
  if (s && !s->bits_) s.reset();
  return s;
}

void Surface::Fill(uint32_t word) { std::fill_n(bits_.get(), static_cast<size_t>(width_) * height_, word); }

MonoBitmap::MonoBitmap(int32_t width, int32_t height, NoThrow) noexcept : Bitmap(1) {
  if (!SizeOk(width, height)) return;
  const int32_t rb = RowBytesFor(width);
  bits_.reset(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(rb) * height, 1)));
  if (!bits_) return;
  width_ = width;
  height_ = height;
  rowBytes_ = rb;
}

MonoBitmap::MonoBitmap(int32_t width, int32_t height) : MonoBitmap(width, height, NoThrow{}) {
  if (!bits_) throw std::bad_alloc();
}

MonoBitmap::MonoBitmap(int32_t width, int32_t height, const uint8_t* bits, int32_t rowBytes)
    : MonoBitmap(width, height) {
  // The two strides may differ. With a shorter source row the rest of the row keeps the zeros from
  // calloc.
  const int32_t n = std::min(rowBytes, rowBytes_);
  for (int32_t y = 0; y < height_; ++y) std::memcpy(Row(y), bits + static_cast<size_t>(y) * rowBytes, n);
}

std::unique_ptr<MonoBitmap> MonoBitmap::Create(int32_t width, int32_t height) noexcept {
  std::unique_ptr<MonoBitmap> b(new (std::nothrow) MonoBitmap(width, height, NoThrow{}));
  if (b && !b->bits_) b.reset();
  return b;
}

// Padding bits at the row ends are set as well.
void MonoBitmap::Fill(bool white) { std::memset(bits_.get(), white ? 0xFF : 0x00, ByteSize()); }

size_t Dib32Size(const Bitmap& b) { return static_cast<size_t>(b.Width()) * b.Height() * 4; }

bool CopyToDib32(const Bitmap& b, uint8_t* out, size_t outBytes) {
  if (outBytes < Dib32Size(b)) return false;
  auto* words = reinterpret_cast<uint32_t*>(out);
  if (!b.IsMono()) {
    const auto& s = static_cast<const Surface&>(b);
    const size_t n = static_cast<size_t>(s.Width()) * s.Height();
    const uint32_t* src = s.Row(0);
    // The fourth byte is cleared, whatever the surface holds there.
    for (size_t i = 0; i < n; ++i) words[i] = src[i] & 0x00FFFFFFu;
    return true;
  }
  const auto& m = static_cast<const MonoBitmap&>(b);
  for (int32_t y = 0; y < m.Height(); ++y)
    for (int32_t x = 0; x < m.Width(); ++x) *words++ = m.Get(x, y) ? 0x00FFFFFFu : 0u;
  return true;
}

bool CopyFromDib32(Bitmap& b, const uint8_t* in, size_t inBytes) {
  if (inBytes < Dib32Size(b)) return false;
  const auto* words = reinterpret_cast<const uint32_t*>(in);
  if (!b.IsMono()) {
    auto& s = static_cast<Surface&>(b);
    const size_t n = static_cast<size_t>(s.Width()) * s.Height();
    uint32_t* dst = s.Row(0);
    for (size_t i = 0; i < n; ++i) dst[i] = words[i] & 0x00FFFFFFu;
    return true;
  }
  auto& m = static_cast<MonoBitmap&>(b);
  for (int32_t y = 0; y < m.Height(); ++y)
    for (int32_t x = 0; x < m.Width(); ++x) m.Set(x, y, IsNearerWhite(Surface::ColorOf(*words++)));
  return true;
}

bool WritePng(const Bitmap& b, const std::filesystem::path& path) {
  if (b.Width() <= 0 || b.Height() <= 0) return false;
  std::vector<uint8_t> dib(Dib32Size(b));
  CopyToDib32(b, dib.data(), dib.size());
  const size_t n = static_cast<size_t>(b.Width()) * b.Height();
  std::vector<uint8_t> bgr(n * 3);
  // The first three bytes of a word are B, G, R, the order PNG_FORMAT_BGR expects.
  for (size_t i = 0; i < n; ++i) std::memcpy(&bgr[i * 3], &dib[i * 4], 3);

  // libpng's simplified writer keeps its error jumps inside the library.
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(b.Width());
  image.height = static_cast<png_uint_32>(b.Height());
  image.format = PNG_FORMAT_BGR;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only reports the size needed; the second call does the writing. A
  // row stride of 0 means tightly packed rows.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, bgr.data(), 0, nullptr)) return false;
  std::vector<uint8_t> png(size);
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, bgr.data(), 0, nullptr)) return false;
  try {
    ReplaceFileAtomically(path.string(), std::string_view(reinterpret_cast<const char*>(png.data()), size));
  } catch (const FileError&) {
    return false;
  }
  return true;
}

}  // namespace plat
