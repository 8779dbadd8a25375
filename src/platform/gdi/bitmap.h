// Pixel stores a DC draws on: the 32-bit colour Surface (also what the program calls a device
// independent section and a compatible bitmap) and the 1-bit MonoBitmap.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/core/geometry.h"

namespace plat {

// Surface words are read and written as host words; the byte order B, G, R, A only holds on a
// little-endian host.
static_assert(std::endian::native == std::endian::little, "surface words are little-endian");

class Bitmap {
public:
  virtual ~Bitmap() = default;
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  Size GetSize() const { return {width_, height_}; }
  Rect Bounds() const { return {0, 0, width_, height_}; }
  int32_t BitsPixel() const { return bitsPixel_; }
  bool IsMono() const { return bitsPixel_ == 1; }

protected:
  explicit Bitmap(int32_t bitsPixel) : bitsPixel_(bitsPixel) {}
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t bitsPixel_;
};

namespace detail {
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
}  // namespace detail

// Top-down 32-bit pixels, stride width x 4, bytes B, G, R, A. The fourth byte is not shown;
// everything a DC draws leaves it 0.
class Surface final : public Bitmap {
public:
  // Zero-filled (black); throws std::bad_alloc when the memory is not there.
  Surface(int32_t width, int32_t height);
  // Null when the size is not positive, too large or the memory is not there.
  static std::unique_ptr<Surface> Create(int32_t width, int32_t height) noexcept;

  int32_t Stride() const { return width_ * 4; }
  uint8_t* Bits() { return reinterpret_cast<uint8_t*>(bits_.get()); }
  const uint8_t* Bits() const { return reinterpret_cast<const uint8_t*>(bits_.get()); }
  size_t ByteSize() const { return static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4; }
  uint32_t* Row(int32_t y) { return bits_.get() + static_cast<size_t>(y) * static_cast<size_t>(width_); }
  const uint32_t* Row(int32_t y) const {
    return bits_.get() + static_cast<size_t>(y) * static_cast<size_t>(width_);
  }
  uint32_t& At(int32_t x, int32_t y) { return Row(y)[x]; }
  uint32_t At(int32_t x, int32_t y) const { return Row(y)[x]; }
  void Fill(uint32_t word);

  // A colour reference (0x00BBGGRR) as a surface word (0x00RRGGBB) and back.
  static constexpr uint32_t WordOf(ColorRef c) {
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
  }
  static constexpr ColorRef ColorOf(uint32_t w) {
    return ((w & 0xFFu) << 16) | (w & 0xFF00u) | ((w >> 16) & 0xFFu);
  }

private:
  struct NoThrow {};
  Surface(int32_t width, int32_t height, NoThrow) noexcept;
  std::unique_ptr<uint32_t[], detail::FreeDeleter> bits_;
};

// 1 bit a pixel, most significant bit first, rows padded to 16 bits. A set bit is white (the
// background), a clear bit black.
class MonoBitmap final : public Bitmap {
public:
  // All bits clear (black); throws std::bad_alloc when the memory is not there.
  MonoBitmap(int32_t width, int32_t height);
  // Copies the rows from `bits` (rows of `rowBytes` bytes each).
  MonoBitmap(int32_t width, int32_t height, const uint8_t* bits, int32_t rowBytes);
  static std::unique_ptr<MonoBitmap> Create(int32_t width, int32_t height) noexcept;

  int32_t RowBytes() const { return rowBytes_; }
  static int32_t RowBytesFor(int32_t width) { return ((width + 15) / 16) * 2; }
  uint8_t* Bits() { return bits_.get(); }
  const uint8_t* Bits() const { return bits_.get(); }
  size_t ByteSize() const { return static_cast<size_t>(rowBytes_) * static_cast<size_t>(height_); }
  uint8_t* Row(int32_t y) { return bits_.get() + static_cast<size_t>(y) * static_cast<size_t>(rowBytes_); }
  const uint8_t* Row(int32_t y) const {
    return bits_.get() + static_cast<size_t>(y) * static_cast<size_t>(rowBytes_);
  }
  bool Get(int32_t x, int32_t y) const { return (Row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
  void Set(int32_t x, int32_t y, bool white) {
    uint8_t& b = Row(y)[x >> 3];
    const uint8_t m = static_cast<uint8_t>(0x80 >> (x & 7));
    b = white ? static_cast<uint8_t>(b | m) : static_cast<uint8_t>(b & ~m);
  }
  void Fill(bool white);

private:
  struct NoThrow {};
  MonoBitmap(int32_t width, int32_t height, NoThrow) noexcept;
  int32_t rowBytes_ = 0;
  std::unique_ptr<uint8_t[], detail::FreeDeleter> bits_;
};

// Which side of black and white a colour is nearest to (true: white).
constexpr bool IsNearerWhite(ColorRef c) {
  return static_cast<int>(GetRValue(c)) + GetGValue(c) + GetBValue(c) >= 383;
}

// The program's 32-bit copy of a bitmap: top-down rows of width x 4 bytes B, G, R, unused (0).
// A mono bitmap reads as black and white.
size_t Dib32Size(const Bitmap& b);
// Fills `out` (Dib32Size bytes) from the bitmap; false when `outBytes` is too small.
bool CopyToDib32(const Bitmap& b, uint8_t* out, size_t outBytes);
// Writes a 32-bit copy back; a mono bitmap takes the nearer of black and white. False when
// `inBytes` is too small.
bool CopyFromDib32(Bitmap& b, const uint8_t* in, size_t inBytes);

// Writes the bitmap as an 8-bit RGB PNG file (through a temporary file renamed into place).
bool WritePng(const Bitmap& b, const std::filesystem::path& path);

}  // namespace plat
