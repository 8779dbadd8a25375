/*
 * Sets up images and translates between colours and pixel values. Create is the centre: it drops
 * the old pixels, sets the format, settles the row size, then allocates or adopts a buffer, and
 * sets the bounds only once all checks have passed. Row sizes depend on a process-wide alignment
 * mode that is read when they are computed. For 2- to 8-bit images, colours become indices through
 * an inverse table that is fetched from a shared store when needed, cached in the image and
 * forgotten when the palette changes.
 */
#include "pixmap/core/pix_map.h"

#include "foundation/errors.h"
#include "pixmap/core/big_buffer.h"
#include "pixmap/colour/inv_color_table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr int kDefaultRowAlignment = 1;
int gRowAlignment = kDefaultRowAlignment;

bool IsSupportedDepth(int depth) {
  return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16 || depth == 32;
}

// Bytes a row of the width needs at the least, whatever the alignment.
int64_t MinRowBytes(int32_t width, int depth) { return (int64_t{width} * depth + 7) / 8; }

// Pixel buffers stay below 2 GB, as the image formats and row arithmetic expect.
constexpr int64_t kMaxPixelBytes = INT32_MAX;

}  // namespace

// Hands back the previous mode, so that a caller can restore it afterwards. The mode is not
// checked here.
int SetRowAlignment(int mode) { return std::exchange(gRowAlignment, mode); }
int GetRowAlignment() { return gRowAlignment; }
void ResetRowAlignment() { gRowAlignment = kDefaultRowAlignment; }

// Mode m rounds a row up to a multiple of 2^m bytes. Ten 1-bit pixels take 2, 2, 4, 8 and 16 bytes
// in modes 0 to 4. A negative width turns into a huge unsigned one and ends in the exception.
uint16_t RowBytesForWidth(int32_t width, int depth) {
  // In 64 bits, so that no width wraps around into a small row.
  const uint64_t bits = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(depth);
  uint64_t bytes = 0;
  switch (gRowAlignment) {
    case 0:
      bytes = (bits + 7) / 8;
      break;
    case 1:
      bytes = ((bits + 15) / 8) & ~uint64_t{1};
      break;
    case 2:
      bytes = ((bits + 31) / 8) & ~uint64_t{3};
      break;
    case 3:
      bytes = ((bits + 63) / 8) & ~uint64_t{7};
      break;
    case 4:
      bytes = ((bits + 127) / 8) & ~uint64_t{15};
      break;
    default:
      // An unknown mode gives 0 bytes, which Create then rejects as too small for the row.
      bytes = 0;
      break;
  }
  // Staying within 15 bits leaves bit 15 free for the mark that Create puts into rowBytes.
  if (bytes > 0x7fff) throw PixMapException(ErrCode::kInternalCheck, "image row too wide");
  return static_cast<uint16_t>(bytes);
}

int32_t GetMaxRowPixels(int depth) {
  // Depths below 8 need the separate case, because depth / 8 would be 0 for them.
  const int32_t widest = depth <= 8 ? 0x7fff : 0x7fff / (depth / 8);
  // Padding can push the widest row past what a row may hold (8-bit rows of 32,767 pixels
  // pad to 32,768 bytes): answer the widest row that fits once padded.
  if (depth <= 0 || gRowAlignment < 0 || gRowAlignment > 4) return widest;
  // The row limit is rounded down to the alignment first. In mode 4 that is 32752 bytes, so a
  // 32-bit row holds 8188 pixels instead of 8191.
  const int64_t unit = int64_t{1} << gRowAlignment;
  const int64_t rowBytes = 0x7fff / unit * unit;
  return static_cast<int32_t>(std::min<int64_t>(widest, rowBytes * 8 / depth));
}

plat::Rect LimitImageBounds(const plat::Rect& r, int depth) {
  const int64_t maxWidth = GetMaxRowPixels(depth);
  int64_t w = int64_t{r.right} - r.left;
  int64_t h = int64_t{r.bottom} - r.top;
  // A zero width or height falls back to an aspect of 1, which keeps both divisions defined.
  double aspect = h != 0 ? static_cast<double>(w) / static_cast<double>(h) : 1.0;
  if (aspect == 0) aspect = 1.0;
  if (w > maxWidth) {
    w = maxWidth;
    h = static_cast<int64_t>(static_cast<double>(maxWidth) / aspect);
  }
  const double size = static_cast<double>(h) * static_cast<double>(w) * depth / 8;
  if (size > 2e7) {
    // Both sides shrink by the square root, so that the area shrinks by the full ratio: 8000 x
    // 10000 at 8 bits is 80,000,000 bytes, f is 0.5, and 4000 x 5000 meets the limit of
    // 20,000,000.
    const double f = std::sqrt(2e7 / size);
    w = static_cast<int64_t>(static_cast<double>(w) * f);
    h = static_cast<int64_t>(static_cast<double>(h) * f);
  }
  const auto clamp32 = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  return plat::Rect{r.left, r.top, clamp32(r.left + w), clamp32(r.top + h)};
}

void ClearPixelBuffer(size_t byteCount, int depth, void* buffer) {
  if (buffer == nullptr) throw PixMapException(ErrCode::kInternalCheck, "no pixel buffer to clear");
  auto* bytes = static_cast<uint8_t*>(buffer);
  if (depth == 16) {
    // An odd last byte is left as it is, since it holds no whole pixel.
    std::memset(bytes, 0xff, byteCount & ~size_t{1});
  } else if (depth == 32) {
    // Empty is white with alpha 0, which in memory on a little-endian machine is these four bytes.
    static constexpr uint8_t kEmpty[4] = {0xff, 0xff, 0xff, 0x00};
    for (size_t i = 0; i + 4 <= byteCount; i += 4) std::memcpy(bytes + i, kEmpty, 4);
  } else {
    std::memset(bytes, 0, byteCount);
  }
}

namespace {

// 32-bit rows need not hold whole pixels (row bytes given by the caller): each row then starts
// its own run of empty words, or every row after the first would start mid-word and read as ink.
void ClearRows(uint8_t* buffer, int64_t height, size_t rowBytes, int depth) {
  if (depth != 32 || rowBytes % 4 == 0) {
    ClearPixelBuffer(static_cast<size_t>(height) * rowBytes, depth, buffer);
    return;
  }
  for (int64_t y = 0; y < height; ++y) ClearPixelBuffer(rowBytes, depth, buffer + static_cast<size_t>(y) * rowBytes);
}

}  // namespace

CPixMap::CPixMap() = default;

CPixMap::CPixMap(const plat::Rect& r, int d, PaletteRef p, uint16_t rb, void* bits, bool copy) {
  Create(r, d, rb, std::move(p), bits, copy);
}

CPixMap::~CPixMap() { FreeData(); }

void CPixMap::SetPixelFormat(int d, PaletteRef p) {
  // Both checks come before the first assignment, so a refused depth leaves the format as it was.
  if (!IsSupportedDepth(d)) throw PixMapException(ErrCode::kInternalCheck, "unsupported pixel depth");
  // Rows already there must still hold a whole row of the new depth.
  if (HasPixels() && MinRowBytes(Width(), d) > GetRowBytes())
    throw PixMapException(ErrCode::kInternalCheck, "pixel depth does not fit the rows");
  formatVersion = 0;
  packingType = 0;
  packingSize = d;
  horizontalResolution = 0x00480000;
  verticalResolution = 0x00480000;
  pixelKind = d <= 8 ? 0 : 16;
  depth = static_cast<uint16_t>(d);
  // Above 8 bits there are three components, of 5 bits at depth 16 and 8 bits at depth 32; alpha
  // is not counted.
  componentCount = d <= 8 ? 1 : 3;
  componentBits = static_cast<uint16_t>(d <= 8 ? d : (d == 16 ? 5 : 8));
  planeBytes = d <= 8 ? 0 : static_cast<uint32_t>(d);
  // Direct-colour depths drop any palette passed in.
  SetPalette(d <= 8 ? std::move(p) : nullptr);
  reserved2 = 0;
}

void CPixMap::Create(const plat::Rect& r, int d, uint16_t rb, PaletteRef p, void* bits, bool copy) {
  // From here on a failure leaves the image without pixels, not with its old ones. If the image
  // owns its buffer, bits must not point into it, as it is freed before the copy.
  FreeData();
  SetPixelFormat(d, std::move(p));
  reserved = 0;
  ResetColors();
  if (r.IsEmpty()) {
    rowBytes = 0;
    return;
  }
  if (rb & 0x8000) throw PixMapException(ErrCode::kInternalCheck, "row bytes with bit 15 set");
  // Sides in 64 bits: bounds far apart must fail, not wrap.
  const int64_t width = int64_t{r.right} - r.left, height = int64_t{r.bottom} - r.top;
  // 8 * 0x7fff is the pixel count of the widest row at 1 bit per pixel. Passing this check also
  // makes the casts of width to 32 bits exact.
  if (width > 8 * 0x7fff) throw PixMapException(ErrCode::kInternalCheck, "image row too wide");
  // Row bytes of 0 ask for the size under the current alignment; a caller's own value need only be
  // large enough for the pixels.
  const uint16_t usedRowBytes = rb != 0 ? rb : RowBytesForWidth(static_cast<int32_t>(width), d);
  if (usedRowBytes < MinRowBytes(static_cast<int32_t>(width), d))
    throw PixMapException(ErrCode::kInternalCheck, "row bytes too small");
  const int64_t byteCount = height * usedRowBytes;
  if (byteCount > kMaxPixelBytes) throw PixMapException(ErrCode::kNoPixels, "image too large");
  uint8_t* buffer = static_cast<uint8_t*>(bits);
  // With bits and no copy the image uses the caller's buffer without owning it: ownsData stays 0,
  // and the buffer must outlive its use here. With copy, bits must hold height * usedRowBytes
  // bytes.
  if (bits == nullptr || copy) {
    // Pages of megabytes go on huge pages: their passes stream faster.
    buffer = static_cast<uint8_t*>(AllocateBig(static_cast<size_t>(byteCount)));
    if (buffer == nullptr) throw PixMapException(ErrCode::kNoPixels, "no memory for pixels");
    if (bits != nullptr)
      std::memcpy(buffer, bits, static_cast<size_t>(byteCount));
    else
      ClearRows(buffer, height, usedRowBytes, d);
    ownsData = 1;
  }
  pixels = buffer;
  bounds = r;
  // Bit 15 marks an image that has pixels: 40 bytes are stored as 0x8028. An empty image keeps 0.
  rowBytes = static_cast<uint16_t>(usedRowBytes | 0x8000);
}

// Uses the alignment in force now, so the answer can differ from the stored row bytes.
uint16_t CPixMap::ComputeRowBytes() const { return RowBytesForWidth(Width(), depth); }

void CPixMap::FreeData() {
  // Matches AllocateBig in Create, whose memory must therefore stay releasable with free. Adopted
  // buffers are only forgotten.
  if (ownsData) std::free(pixels);
  ownsData = 0;
  pixels = nullptr;
  bounds = plat::Rect{};
}

void CPixMap::Clear() {
  if (HasPixels()) ClearRows(pixels, Height(), GetRowBytes(), depth);
}

void CPixMap::SetPalette(PaletteRef p) {
  palette = std::move(p);
  // The cached table belongs to the previous palette.
  invTable = nullptr;
}

LogPalette* CPixMap::GetIndexedPalette() const { return depth >= 2 && depth <= 8 ? palette.get() : nullptr; }

CInvColorTable* CPixMap::GetInvColorTable() const {
  // Tables may have been dropped from the store since this image fetched its own.
  const uint64_t generation = InvColorTableStorage().Generation();
  // The generation is read before the fetch, so if the store changes meanwhile, the next call
  // fetches again instead of keeping a stale pointer.
  if (invTable == nullptr || invTableGeneration != generation) {
    invTable = GetInvColorTableForPalette(palette.get());
    invTableGeneration = generation;
  }
  return invTable;
}

bool CPixMap::HasGrayPalette() const {
  if (depth == 1 || depth > 8) return false;
  return GetInvColorTable()->IsGray();
}

bool CPixMap::HasStandardPalette() const {
  if (depth == 1 || depth > 8 || directValues) return true;
  // Contents are compared, not identity, so an equal copy of the standard palette counts. The
  // image's own greyness picks the registry to compare with.
  return ComparePalettes(palette.get(), GetStandardPalette(depth, HasGrayPalette()).get()) == 0;
}

bool CPixMap::HasSameFormat(const CPixMap& o) const {
  if (depth != o.depth) return false;
  // Here palettes are compared by identity: two separate palettes with equal entries count as
  // different formats.
  return (directValues && o.directValues) || depth > 8 || depth == 1 || palette == o.palette;
}

uint32_t CPixMap::GetEmptyValue() const {
  if (directValues) return 0;
  if (depth == 16) return 0x7fff;
  if (depth == 32) return kColorEmpty;
  return 0;
}

uint32_t CPixMap::GetInkValue() const {
  // Depth 32 is handled apart because shifting a 32-bit one by 32 is undefined. At depth 8 the
  // result is 255.
  if (directValues) return depth >= 32 ? 0xffffffffu : (1u << depth) - 1;
  return ColorToPixel(SColorRGBA::FromWord(kColorInk));
}

uint32_t CPixMap::GetBackgroundValue() const { return ColorToPixel(backColor); }

void CPixMap::ResetColors() {
  foreColor = SColorRGBA::FromWord(kColorInk);
  backColor = SColorRGBA::FromWord(kColorEmpty);
  reserved = 0;
}

uint8_t CPixMap::ColorToPaletteIndex(SColorRGBA colour) const {
  CInvColorTable* table = GetInvColorTable();
  // In a grey palette darkness alone determines the index, so no search for the nearest colour is
  // needed.
  if (table->IsGray()) return table->IndexForDarkness(ColorDarkness(colour));
  return table->FindNearest(colour);
}

uint32_t CPixMap::ColorToPixel(SColorRGBA colour) const {
  const uint32_t word = colour.Word();
  if (depth == 32) return word;
  // Empty is settled before any palette lookup, so in a palette image it becomes index 0 even if
  // another entry is white too.
  if (word == kColorEmpty) return depth > 8 ? 0x7fff : 0;
  // The word is taken as a plain number and capped at the largest pixel value: 300 at depth 8
  // gives 255. Depth 32 has already returned, so the shift stays in range.
  if (directValues) return std::min(word, (1u << depth) - 1);
  switch (depth) {
    case 1:
      return static_cast<uint32_t>(ColorToMonoPixel(colour));
    case 2:
    case 4:
    case 8:
      return ColorToPaletteIndex(colour);
    case 16:
      return ColorToPixel16(colour);
    default:
      return 0;
  }
}

SColorRGBA CPixMap::PixelToColor(uint32_t value) const {
  if (directValues || value == kColorEmpty) return SColorRGBA::FromWord(value);
  switch (depth) {
    case 1:
      return SColorRGBA::FromWord(value != 0 ? kColorInk : kColorEmpty);
    case 2:
    case 4:
    case 8:
      if (value == 0) return SColorRGBA::FromWord(kColorEmpty);
      // Keeps the lookup below inside the 256-word table; without a palette, nonzero values read
      // as ink.
      if (value > 255 || !palette) return SColorRGBA::FromWord(kColorInk);
      return SColorRGBA::FromWord(palette->IndexColors()[value]);
    case 16:
      return SColorRGBA::FromWord(PixelToColorWord16(value & 0xffff));
    case 32:
      return SColorRGBA::FromWord(value);
    default:
      return SColorRGBA::FromWord(kColorEmpty);
  }
}

SColorRGBA CPixMap::GetPixelColor(int32_t x, int32_t y) const {
  // x and y are in the coordinates of bounds, whose top-left corner need not be 0, 0. Points
  // outside read as empty, or as 0 when pixels are plain values.
  if (pixels == nullptr || !bounds.Contains(plat::Point{x, y}))
    return SColorRGBA::FromWord(directValues ? 0 : kColorEmpty);
  return PixelToColor(GetPixel(x, y));
}
