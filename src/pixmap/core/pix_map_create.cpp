// Construction from platform bitmaps and colour words, handing pixel storage in and out, the
// 0xRRGGBBAA word exchange and the alpha operations of 32-bit images.
#include "foundation/errors.h"
#include "pixmap/core/pix_map.h"
#include "platform/gdi/bitmap.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Moves pixels between images and outside storage (platform bitmaps, caller buffers and colour
// words) and edits the alpha of 32-bit images in place. The ownsData flag records whether the
// image has to free its buffer, and the calls that hand storage over change the flag, the pointer
// or both. Buffers that change hands go through malloc and free, so words given to an image for
// keeping must come from malloc. Where formats differ, pixels pass row by row through GetRowRGBA
// and PutRowRGBA, while the 0xRRGGBBAA exchange converts whole buffers in place.
[[noreturn]] void ThrowCheck(const char* what) { throw PixMapException(ErrCode::kInternalCheck, what); }

// The limit keeps the size in bytes within int32_t. A count of 0 still allocates one word, so the
// result is never null; the words are not initialised.
uint32_t* AllocWords(int64_t count) {
  if (count < 0 || count > INT32_MAX / 4)
    throw PixMapException(ErrCode::kNoPixels, "colour buffer too large");
  auto* p = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(std::max<int64_t>(count, 1)) * 4));
  if (p == nullptr) throw PixMapException(ErrCode::kNoPixels, "no memory for colour words");
  return p;
}

}  // namespace

CPixMap::CPixMap(const plat::Bitmap& bitmap, bool forceCopy, bool makeOpaque) {
  const plat::Rect r{0, 0, bitmap.Width(), bitmap.Height()};
  // The image writes through the wrapped bits, as it would through a bitmap's own.
  auto& target = const_cast<plat::Bitmap&>(bitmap);
  // Wrapping shares the bitmap's bits, so the bitmap must outlive the image. With makeOpaque a
  // copy is needed, as setting the alpha would otherwise change the bitmap itself.
  if (!forceCopy && !makeOpaque) {
    if (auto* s = dynamic_cast<plat::Surface*>(&target)) {
      if (s->Stride() > 0x7fff) ThrowCheck("bitmap rows too wide");
      Create(r, 32, static_cast<uint16_t>(s->Stride()), nullptr, s->Bits(), false);
      return;
    }
    if (auto* m = dynamic_cast<plat::MonoBitmap*>(&target)) {
      Create(r, 1, static_cast<uint16_t>(m->RowBytes()), nullptr, m->Bits(), false);
      return;
    }
  }
  Create(r, 32);
  if (!HasPixels()) return;
  const size_t rowBytes32 = static_cast<size_t>(Width()) * 4;
  if (static_cast<size_t>(GetRowBytes()) == rowBytes32) {
    plat::CopyToDib32(bitmap, pixels, static_cast<size_t>(Height()) * rowBytes32);
  } else {
    // The 32-bit copy has rows of exactly Width() * 4 bytes, so when the image's rows have another
    // length it goes through a buffer and is copied row by row.
    std::vector<uint8_t> dib(plat::Dib32Size(bitmap));
    plat::CopyToDib32(bitmap, dib.data(), dib.size());
    for (int32_t y = 0; y < Height(); ++y)
      std::memcpy(pixels + static_cast<ptrdiff_t>(y) * GetRowBytes(), dib.data() + y * rowBytes32,
                  rowBytes32);
  }
  if (makeOpaque) SetOpaque(false);
}

CPixMap::CPixMap(const plat::Rect& r, int d, PaletteRef p, uint32_t*& words, bool takeOver) {
  Create(r, d, 0, std::move(p));
  // On this return words stays set and remains the caller's, even with takeOver.
  if (!HasPixels() || words == nullptr) return;
  const int32_t w = Width();
  // The words can serve as the pixels only when the image has the same layout, 32 bits and
  // unpadded rows. The buffer Create made is then freed, and the caller's pointer is cleared so
  // that the words are not freed twice.
  if (d == 32 && takeOver && GetRowBytes() == int64_t{w} * 4) {
    std::free(pixels);
    pixels = reinterpret_cast<uint8_t*>(words);
    words = nullptr;
    return;
  }
  // Otherwise the words are converted to the image's depth, and with takeOver they are freed
  // afterwards, so the caller's pointer ends up null here too.
  for (int32_t y = 0; y < Height(); ++y)
    PutRowRGBA(0, y, w, reinterpret_cast<const SColorRGBA*>(words) + static_cast<ptrdiff_t>(y) * w);
  if (takeOver) {
    std::free(words);
    words = nullptr;
  }
}

CPixMap::CPixMap(const SPixMapHeader& h, bool owns) {
  pixels = static_cast<uint8_t*>(h.pixels);
  rowBytes = h.rowBytes;
  bounds = h.bounds;
  formatVersion = h.formatVersion;
  packingType = h.packingType;
  packingSize = h.packingSize;
  horizontalResolution = h.horizontalResolution;
  verticalResolution = h.verticalResolution;
  pixelKind = h.pixelKind;
  depth = h.depth;
  componentCount = h.componentCount;
  componentBits = h.componentBits;
  planeBytes = h.planeBytes;
  palette = h.palette;
  reserved2 = h.reserved2;
  // The header's pixels are shared, not copied; with owns set, the duty to free them passes to
  // this image.
  ownsData = owns && pixels != nullptr ? 1 : 0;
}

void CPixMap::Attach(void* bits, uint16_t rb, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     bool owns) {
  if (bits == nullptr) {
    pixels = nullptr;
    rowBytes = 0;
    bounds = plat::Rect{};
    ownsData = 0;
    return;
  }
  // Depth and the other format fields keep their values, so the bits must already be in the
  // image's current format.
  pixels = static_cast<uint8_t*>(bits);
  rowBytes = rb;
  bounds = plat::Rect{left, top, right, bottom};
  ownsData = owns ? 1 : 0;
}

void CPixMap::DetachData(void*& bits, uint16_t& rb, int32_t& byteCount) {
  if (pixels == nullptr) {
    bits = nullptr;
    rb = 0;
    byteCount = 0;
  } else {
    bits = pixels;
    rb = static_cast<uint16_t>(GetRowBytes());
    byteCount = Height() * GetRowBytes();
  }
  // The pixel pointer stays, so the image can still read the buffer, but whoever receives bits now
  // decides how long it lives.
  ownsData = 0;
}

bool CPixMap::SetBits(const uint8_t* source, int32_t width, int32_t rows, int32_t stride, int samples,
                      int bitsPerPixel, int bitsPerSample) {
  // One-bit data is copied as it is, without regard to width. With a stride of 4 and image rows of
  // 6 bytes, 4 are copied and 2 zeroed; rows beyond the source are zeroed whole.
  if (samples == 1 && bitsPerPixel == 1 && bitsPerSample == 1 && depth == 1) {
    if (!HasPixels()) return true;
    const int32_t rb = GetRowBytes();
    const int32_t n = std::clamp(stride, 0, rb);
    for (int32_t y = 0; y < Height(); ++y) {
      uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * rb;
      const bool have = y < rows;
      if (have) std::memcpy(row, source + static_cast<ptrdiff_t>(y) * stride, static_cast<size_t>(n));
      std::memset(row + (have ? n : 0), 0, static_cast<size_t>(rb - (have ? n : 0)));
    }
    return true;
  }
  // Samples must take at least a byte each: 3 samples in 16 bits give 16 / 3 = 5 and are refused.
  // Five-bit samples are accepted, but also one to a byte.
  if (samples < 1 || bitsPerPixel / 8 < 1 || bitsPerPixel / samples < 8 || samples == 2 ||
      (bitsPerSample != 8 && bitsPerSample != 5))
    return false;
  const int32_t step = bitsPerPixel / 8;
  const bool five = bitsPerSample == 5;
  const auto sample = [five](uint8_t v) {
    // Spreads 0 to 31 over the full byte range: 31 becomes 248 | 7 = 255 and 16 becomes 128.
    return five ? static_cast<uint8_t>(((v << 3) & 0xff) | (v & 7)) : v;
  };
  // With more than 4 samples no case below sets a pixel, so the rows are written in this empty
  // colour.
  std::vector<SColorRGBA> row(static_cast<size_t>(std::max(width, 0)), SColorRGBA::FromWord(kColorEmpty));
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* p = source + static_cast<ptrdiff_t>(y) * stride;
    // The step comes from the pixel size, so 3 samples in 32 bits skip the fourth byte.
    for (int32_t x = 0; x < width; ++x, p += step) {
      switch (samples) {
        case 1: {
          const uint8_t g = sample(p[0]);
          row[x] = SColorRGBA(255, g, g, g);
          break;
        }
        case 3:
          row[x] = SColorRGBA(255, sample(p[0]), sample(p[1]), sample(p[2]));
          break;
        case 4:
          row[x] = SColorRGBA(sample(p[0]), sample(p[1]), sample(p[2]), sample(p[3]));
          break;
        default:
          break;
      }
    }
    PutRowRGBA(0, y, width, row.data());
  }
  return true;
}

void CPixMap::GetBits(void* buffer, int32_t byteCount, int32_t bufferRowBytes) const {
  if (pixels == nullptr || buffer == nullptr || byteCount <= 0) ThrowCheck("no pixels or no buffer");
  const int32_t rb = GetRowBytes();
  const int64_t size = int64_t{Height()} * rb;
  auto* out = static_cast<uint8_t*>(buffer);
  // A bufferRowBytes of 0 means the image's own row length, and the rows then go over in one block
  // with the rest of the buffer zeroed.
  if (bufferRowBytes == 0 || bufferRowBytes == rb) {
    if (byteCount < size) ThrowCheck("buffer smaller than the image");
    std::memcpy(out, pixels, static_cast<size_t>(size));
    std::memset(out + size, 0, static_cast<size_t>(byteCount - size));
    return;
  }
  // Cleared first, because the row copies may leave row ends and a tail unwritten. 100 bytes in
  // rows of 30 take 3 image rows at most, and the last 10 bytes stay 0. A negative row length
  // yields only zeros.
  std::memset(out, 0, static_cast<size_t>(byteCount));
  if (bufferRowBytes < 0) return;
  const int32_t rows = std::min(byteCount / bufferRowBytes, Height());
  const size_t n = static_cast<size_t>(std::min(bufferRowBytes, rb));
  for (int32_t y = 0; y < rows; ++y)
    std::memcpy(out + static_cast<ptrdiff_t>(y) * bufferRowBytes, pixels + static_cast<ptrdiff_t>(y) * rb, n);
}

void CPixMap::SetBitsRaw(void* bits, int32_t byteCount, bool copy) {
  if (copy) {
    if (pixels == nullptr) throw PixMapException(ErrCode::kNoPixels, "no pixels to copy into");
    const int64_t n = std::clamp<int64_t>(byteCount, 0, int64_t{Height()} * GetRowBytes());
    std::memcpy(pixels, bits, static_cast<size_t>(n));
    return;
  }
  // Without copy the image drops its old buffer and refers to bits, which the caller keeps owning.
  // Bounds and row length do not change, so bits must hold a whole image of that size; byteCount
  // is not used here.
  if (ownsData) std::free(pixels);
  ownsData = 0;
  pixels = static_cast<uint8_t*>(bits);
}

void CPixMap::CopyBitsFrom(const void* bits, int32_t bitsRowBytes) {
  if (!HasPixels() || bits == nullptr || bitsRowBytes <= 0) return;
  const int32_t rb = GetRowBytes();
  const auto* in = static_cast<const uint8_t*>(bits);
  if (bitsRowBytes == rb) {
    std::memcpy(pixels, in, static_cast<size_t>(Height()) * rb);
    return;
  }
  // Shorter source rows do not reach the end of the image's rows, so those bytes are cleared
  // beforehand.
  if (bitsRowBytes < rb) Clear();
  const size_t n = static_cast<size_t>(std::min(bitsRowBytes, rb));
  for (int32_t y = 0; y < Height(); ++y)
    std::memcpy(pixels + static_cast<ptrdiff_t>(y) * rb, in + static_cast<ptrdiff_t>(y) * bitsRowBytes, n);
}

uint32_t* CPixMap::ExportRGBA(int32_t width, int32_t height) const {
  // Multiplied in 64 bits so that AllocWords sees the true count and can refuse it. The caller
  // releases the result with std::free.
  const int64_t count = int64_t{std::max(width, 0)} * std::max(height, 0);
  uint32_t* words = AllocWords(count);
  for (int32_t y = 0; y < height; ++y)
    GetRowRGBA(0, y, width, reinterpret_cast<SColorRGBA*>(words) + static_cast<ptrdiff_t>(y) * width);
  ColorsToRGBAWords(words, static_cast<int32_t>(count));
  return words;
}

uint32_t* CPixMap::DetachAsRGBA(int32_t, int32_t) {
  if (depth != 32 || pixels == nullptr) return nullptr;
  void* bits;
  uint16_t rb;
  int32_t byteCount;
  // A buffer the image does not own is the caller's already; copy it so that the result is
  // always the caller's to free.
  const bool owned = ownsData != 0;
  // This call clears ownsData, which is why the flag was saved first.
  DetachData(bits, rb, byteCount);
  uint32_t* words = static_cast<uint32_t*>(bits);
  if (!owned) {
    words = AllocWords(byteCount / 4);
    std::memcpy(words, bits, static_cast<size_t>(byteCount));
  }
  // DetachData leaves the pointer in place; it is dropped here because the words now belong to the
  // caller and are about to change their byte order. The count comes from the row length, so any
  // row padding is included, and the two size arguments play no part.
  pixels = nullptr;
  bounds = plat::Rect{};
  ColorsToRGBAWords(words, byteCount / 4);
  return words;
}

void CPixMap::CreateFromRGBA(int32_t width, int32_t height, uint32_t* bits) {
  // The row length has to fit 0x7fff: a width of 8191 gives 32764 bytes and passes, 8192 gives
  // 32768 and throws.
  if (width < 0 || height < 0 || int64_t{width} * 4 > 0x7fff) ThrowCheck("image row too wide");
  Create(plat::Rect{0, 0, width, height}, 32, static_cast<uint16_t>(width * 4), nullptr, bits, false);
  if (!HasPixels()) return;
  // The image takes over bits and converts them in place, so the caller must neither free them nor
  // expect the old word order afterwards.
  ownsData = 1;
  if (bits != nullptr) ColorsFromRGBAWords(bits, width * height);
}

// The caller's words serve as the work buffer; without restore they are left in the image's colour
// order.
void CPixMap::PutRGBAWords(int32_t width, int32_t rows, uint32_t* words, bool restore) {
  const int32_t count = width * rows;
  ColorsFromRGBAWords(words, count);
  PutRectRGBA(0, 0, width, rows, reinterpret_cast<const SColorRGBA*>(words));
  if (restore) ColorsToRGBAWords(words, count);
}

void CPixMap::SwapRedBlue() {
  if (depth != 32 || !HasPixels()) return;
  for (int32_t y = 0; y < Height(); ++y) {
    uint8_t* p = pixels + static_cast<ptrdiff_t>(y) * GetRowBytes();
    // Exchanges bytes 0 and 2 of each pixel, so a second call undoes the first. A wrapped bitmap
    // changes along with the image.
    for (int32_t x = 0; x < Width(); ++x) std::swap(p[4 * x], p[4 * x + 2]);
  }
}

std::unique_ptr<CPixMap> CPixMap::ToGrayLevels8() const {
  auto levels = std::make_unique<CPixMap>(bounds, 8);
  // Set before any row is written, so that the image is marked as holding plain values when
  // PutRowBytes8 stores the darkness bytes.
  levels->directValues = 1;
  if (!HasPixels()) return levels;
  const int32_t w = Width();
  std::vector<SColorRGBA> row(static_cast<size_t>(w));
  std::vector<uint8_t> bytes(static_cast<size_t>(w));
  for (int32_t y = 0; y < Height(); ++y) {
    GetRowRGBA(0, y, w, row.data());
    for (int32_t x = 0; x < w; ++x) bytes[x] = static_cast<uint8_t>(ColorDarkness(row[x]));
    levels->PutRowBytes8(0, y, w, bytes.data());
  }
  return levels;
}

// Reads levels from its top left corner over this image's size. Level 0 becomes the empty colour,
// and a level such as 90 becomes opaque grey 90, 90, 90.
void CPixMap::FromGrayLevels8(const CPixMap& levels) {
  if (!HasPixels()) return;
  const int32_t w = Width();
  std::vector<uint8_t> bytes(static_cast<size_t>(w));
  std::vector<SColorRGBA> row(static_cast<size_t>(w));
  for (int32_t y = 0; y < Height(); ++y) {
    levels.GetRowBytes8(0, y, w, bytes.data());
    for (int32_t x = 0; x < w; ++x)
      row[x] =
          bytes[x] == 0 ? SColorRGBA::FromWord(kColorEmpty) : SColorRGBA(255, bytes[x], bytes[x], bytes[x]);
    PutRowRGBA(0, y, w, row.data());
  }
}

namespace {

// Calls f on every word of a 32-bit image's rows.
template <class F>
void ForEachWord(CPixMap& pm, F&& f) {
  if (pm.GetDepth() != 32 || !pm.HasPixels()) return;
  // Rows run in the coordinates of the bounds, as RowAddress expects, while columns count from 0.
  // The function gets a reference, so what it assigns lands in the pixels; images of another depth
  // are passed over silently.
  for (int32_t y = pm.GetBounds().top; y < pm.GetBounds().bottom; ++y) {
    auto* p = reinterpret_cast<SColorRGBA*>(pm.RowAddress(y));
    for (int32_t x = 0; x < pm.Width(); ++x) f(p[x]);
  }
}

}  // namespace

void CPixMap::MakeAlpha(bool fromDarkness) {
  if (!fromDarkness) {
    const SColorRGBA back = backColor;
    // The old alpha is overwritten: pixels matching the background colour get 0, the others 255,
    // with no values between.
    ForEachWord(*this, [back](SColorRGBA& c) { c.alpha = c.SameRGB(back) ? 0 : 255; });
    return;
  }
  const SColorRGBA fore = foreColor;
  ForEachWord(*this, [fore](SColorRGBA& c) { c.SetErased(fore); });
}

void CPixMap::SetOpaque(bool onlyIfNoAlpha) {
  // A single pixel with alpha other than 0 leaves the whole image as it is, since its alpha then
  // counts as meaningful.
  if (onlyIfNoAlpha) {
    bool anyAlpha = false;
    ForEachWord(*this, [&](SColorRGBA& c) { anyAlpha |= c.alpha != 0; });
    if (anyAlpha) return;
  }
  ForEachWord(*this, [](SColorRGBA& c) { c.alpha = 255; });
}

bool CPixMap::HasVaryingAlpha() const {
  if (depth != 32 || !HasPixels()) return false;
  // Every pixel is compared with the first, so a uniform alpha of 128 gives false just as 0 or 255
  // does.
  const uint8_t first = pixels[3];
  for (int32_t y = bounds.top; y < bounds.bottom; ++y) {
    const uint8_t* p = RowAddress(y);
    for (int32_t x = 0; x < Width(); ++x)
      if (p[4 * x + 3] != first) return true;
  }
  return false;
}

SColorRGBA ColorWithOpacity(SColorRGBA colour, uint8_t opacity) {
  // Scales the existing alpha and rounds down: alpha 200 at opacity 128 gives 25600 / 255 = 100.
  if (opacity != 255) colour.alpha = static_cast<uint8_t>(colour.alpha * opacity / 255);
  return colour;
}

void CPixMap::ColorizeByDarkness(const plat::Rect& rect, SColorRGBA colour) {
  const plat::Rect r = plat::Intersect(rect, bounds);
  if (depth != 32 || pixels == nullptr || r.IsEmpty()) return;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    // The rectangle shares the coordinates of the bounds, so with bounds starting at 10 a left
    // edge of 15 is column 5. Clipping first keeps rows and columns inside the buffer.
    auto* p = reinterpret_cast<SColorRGBA*>(RowAddress(y)) + (r.left - bounds.left);
    for (int32_t x = 0; x < r.Width(); ++x) p[x].SetErased(colour);
  }
}
