// Glyph bits in the layouts of bitmap font files: rows without padding, rows turned into
// columns, byte columns, and rows as hexadecimal text.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "bitmapfont/model/font_errors.h"
#include "bitmapfont/model/glyph.h"
#include "bitmapfont/model/glyph_layouts.h"
#include "bitmapfont/model/glyphs_list.h"
#include "foundation/lstream.h"
#include "pixmap/core/pix_map.h"

namespace {

// Rounds up to whole bytes: 8 bits take 1, 9 bits take 2. The 64-bit parameter lets callers pass
// width times depth without overflow.
int32_t BytesForBits(int64_t bits) { return static_cast<int32_t>((bits + 7) / 8); }

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

}  // namespace

// Returns a calloc'ed buffer that the caller frees, at least one byte long even when size is 0. A
// glyph without an image gives zeros of the full size. In the rotated layout the columns become
// rows, rightmost column first: a glyph 10 wide and 12 high gives 10 rows of 2 bytes, 20 in all,
// and its top right pixel lands in bit 0x80 of byte 0.
uint8_t* CGlyph::PackBits(int32_t& size, int32_t layout) const {
  if (depth_ != 1) ThrowBadFormat("only 1-bit glyphs pack");
  const bool rotated = layout == kLayoutRotated;
  const int32_t rowLen = rotated ? BytesForBits(height_) : BytesForBits(width_);
  const int32_t rows = rotated ? width_ : height_;
  size = rowLen * rows;
  auto* out = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(std::max(size, 1)), 1));
  if (!out) throw std::bad_alloc();
  if (HasNoImage()) return out;
  for (int32_t r = 0; r < height_; ++r) {
    const uint8_t* row = bitmap_ + static_cast<ptrdiff_t>(r) * rowBytes_;
    if (!rotated) {
      std::memcpy(out + static_cast<ptrdiff_t>(r) * rowLen, row, static_cast<size_t>(rowLen));
      continue;
    }
    for (int32_t c = 0; c < width_; ++c)
      if (row[c >> 3] & (0x80 >> (c & 7)))
        out[static_cast<ptrdiff_t>(width_ - 1 - c) * rowLen + (r >> 3)] |= static_cast<uint8_t>(0x80 >> (r & 7));
  }
  // A width of 10 leaves 2 pixels in the last byte, and 0xFF00 >> 2 cut to 8 bits is 0xC0. Widths
  // divisible by 8 must skip this, because their mask would come out as 0 and wipe a full byte.
  if (!rotated && (width_ & 7)) {
    // Pixels past the width are not the glyph's.
    const uint8_t keep = static_cast<uint8_t>(0xFF00 >> (width_ & 7));
    for (int32_t r = 0; r < height_; ++r) out[static_cast<ptrdiff_t>(r) * rowLen + rowLen - 1] &= keep;
  }
  return out;
}

// The owner's cached bounds and the preview are dropped before anything else, even if no image
// exists. The result is the bitmap size, or 0 when there was nothing to fill or no source; a null
// source still clears the bitmap.
int32_t CGlyph::SetBits(const uint8_t* source, int32_t sourceLength, int32_t layout) {
  if (owner_) owner_->MarkStale(kStaleBitmap);
  FreePreview();
  if (HasNoImage()) return 0;
  ClearPixelBuffer(static_cast<size_t>(bitmapSize_), depth_, bitmap_);
  if (!source || height_ == 0) return 0;
  if (sourceLength <= 0) sourceLength = height_ * rowBytes_;
  switch (layout) {
    case kLayoutRows: {
      std::memset(bitmap_, 0, static_cast<size_t>(bitmapSize_));
      // The source's row length follows from its total: 24 bytes for 12 rows means 2 bytes per
      // row.
      const int32_t sourceRow = sourceLength / height_;
      if (sourceRow == rowBytes_) {
        std::memcpy(bitmap_, source, static_cast<size_t>(std::min(sourceLength, bitmapSize_)));
      } else {
        // Longer source rows are cut and shorter ones leave the rest of the bitmap row zero.
        const int32_t n = std::min<int32_t>(sourceRow, rowBytes_);
        for (int32_t r = 0; r < height_; ++r)
          std::memcpy(bitmap_ + static_cast<ptrdiff_t>(r) * rowBytes_,
                      source + static_cast<ptrdiff_t>(r) * sourceRow, static_cast<size_t>(n));
      }
      break;
    }
    case kLayoutRotated: {
      if (depth_ != 1) ThrowBadFormat("only 1-bit glyphs take turned columns");
      const int32_t rowLen = BytesForBits(height_);
      for (int32_t i = 0; i < width_; ++i) {
        // Undoes the turn made by PackBits: source row 0 is the rightmost column.
        const int32_t c = width_ - 1 - i;
        for (int32_t r = 0; r < height_; ++r) {
          const int64_t at = int64_t{i} * rowLen + (r >> 3);
          if (at >= sourceLength) break;
          if (source[at] & (0x80 >> (r & 7)))
            bitmap_[static_cast<ptrdiff_t>(r) * rowBytes_ + (c >> 3)] |= static_cast<uint8_t>(0x80 >> (c & 7));
        }
      }
      break;
    }
    case kLayoutByteColumns: {
      const int32_t columns = std::min<int32_t>(BytesForBits(int64_t{width_} * depth_), rowBytes_);
      for (int32_t j = 0; j < columns; ++j)
        for (int32_t i = 0; i < height_; ++i) {
          // The source holds a full column of bytes before the next one starts. With a height of
          // 12, byte 12 is the second byte of the top row. Bytes past the end of a short source
          // leave the bitmap as cleared.
          const int64_t at = i + int64_t{j} * height_;
          if (at < sourceLength) bitmap_[static_cast<ptrdiff_t>(i) * rowBytes_ + j] = source[at];
        }
      break;
    }
    default:
      break;
  }
  return bitmapSize_;
}

// Returns the bytes needed, so a null target serves to ask for the size: 12 rows of 4 bytes give
// 48. Target rows longer than the glyph's are padded with zeros.
int32_t CGlyph::CopyRowsTo(uint8_t* target, int32_t targetRowBytes) const {
  const int32_t size = targetRowBytes * height_;
  if (!target || size <= 0 || width_ == 0) return size;
  std::memset(target, 0, static_cast<size_t>(size));
  if (HasNoImage()) return size;
  const int32_t n = std::min<int32_t>(targetRowBytes, rowBytes_);
  for (int32_t r = 0; r < height_; ++r)
    std::memcpy(target + static_cast<ptrdiff_t>(r) * targetRowBytes, bitmap_ + static_cast<ptrdiff_t>(r) * rowBytes_,
                static_cast<size_t>(n));
  return size;
}

void CGlyph::WriteRows(LStream& out, int32_t rowLength, int32_t alignment) const {
  if (rowLength > 0) {
    // The buffer starts zeroed and rows overwrite just the first n bytes, so the padding stays
    // zero from row to row, and a glyph without an image writes zero rows.
    std::vector<uint8_t> row(static_cast<size_t>(rowLength));
    const int32_t n = HasImage() ? std::min<int32_t>(rowLength, rowBytes_) : 0;
    for (int32_t r = 0; r < height_; ++r) {
      if (n > 0) std::memcpy(row.data(), bitmap_ + static_cast<ptrdiff_t>(r) * rowBytes_, static_cast<size_t>(n));
      if (out.WriteRaw(row.data(), rowLength) != 0) throw LException(ErrCode::kWriteError);
    }
  }
  // Alignment counts from the start of the stream, not of the glyph: at position 13 with alignment
  // 4, three zero bytes follow.
  if (alignment > 1) {
    static const uint8_t kZero = 0;
    while (out.GetPosition() % alignment != 0)
      if (out.WriteRaw(&kZero, 1) != 0) throw LException(ErrCode::kWriteError);
  }
}

// The separator follows each row, including the last. The text buffer has room for two digits per
// byte plus the terminator that HexFromRow insists on.
void CGlyph::WriteHexRows(LStream& out, const char* separator) const {
  if (rowBytes_ == 0) return;
  std::vector<char> text(2 * static_cast<size_t>(rowBytes_) + 10);
  std::vector<uint8_t> zeros(rowBytes_, 0);
  const int32_t sepLen = separator ? static_cast<int32_t>(std::strlen(separator)) : 0;
  for (int32_t r = 0; r < height_; ++r) {
    const uint8_t* row = HasImage() ? bitmap_ + static_cast<ptrdiff_t>(r) * rowBytes_ : zeros.data();
    const int32_t n = HexFromRow(text.data(), static_cast<int32_t>(text.size()), row, static_cast<int16_t>(depth_),
                                 rowBytes_);
    if (out.WriteRaw(text.data(), n) != 0 || (sepLen && out.WriteRaw(separator, sepLen) != 0))
      throw LException(ErrCode::kWriteError);
  }
}

// A row outside the glyph returns the height; otherwise the result is 0, even if there is no image
// to change.
int32_t CGlyph::SetHexRow(uint16_t row, const char* text) {
  if (row >= height_) return height_;
  if (HasImage()) {
    RowFromHex(text, bitmap_ + static_cast<ptrdiff_t>(row) * rowBytes_, static_cast<int16_t>(depth_), rowBytes_);
    Notify(kStaleBitmap);
  }
  return 0;
}

// Values are stored low byte first, so the 16-bit bytes 34 12 print as "1234". With a textSize of
// 9 two such values fit, since 4 + 4 + 1 = 9. If not even one fits, text is left untouched,
// without a terminator.
int32_t HexFromRow(char* text, int32_t textSize, const uint8_t* row, int16_t depth, int32_t byteCount) {
  static const char kDigits[] = "0123456789ABCDEF";
  const int32_t valueBytes = depth == 16 ? 2 : depth == 32 ? 4 : 1;
  int32_t written = 0;
  for (int32_t i = 0; i + valueBytes <= byteCount; i += valueBytes) {
    // Every value's digits and a terminator must fit.
    if (written + 2 * valueBytes + 1 > textSize) break;
    for (int32_t k = valueBytes - 1; k >= 0; --k) {  // most significant byte first
      const uint8_t b = row[i + k];
      text[written++] = kDigits[b >> 4];
      text[written++] = kDigits[b & 15];
    }
    text[written] = 0;
  }
  return written;
}

// The inverse of HexFromRow: at 16 bits "1234" is stored as 34 12. At 8 bits "12A" fills two bytes
// with 12 and A0. Bytes at the end that do not make up a whole value stay zero.
void RowFromHex(const char* text, uint8_t* row, int16_t depth, int32_t byteCount) {
  std::memset(row, 0, static_cast<size_t>(std::max(byteCount, 0)));
  if (!text) return;
  const int32_t valueBytes = depth == 16 ? 2 : depth == 32 ? 4 : 1;
  const size_t textLen = std::strlen(text);
  auto digit = [&](size_t at) { return at < textLen ? HexDigitValue(text[at]) : 0; };
  for (int32_t i = 0; i + valueBytes <= byteCount; i += valueBytes) {
    uint32_t v = 0;
    for (int32_t d = 0; d < 2 * valueBytes; ++d) v = v << 4 | static_cast<uint32_t>(digit(2 * static_cast<size_t>(i) + d));
    for (int32_t k = 0; k < valueBytes; ++k) row[i + k] = static_cast<uint8_t>(v >> (8 * k));  // little-endian
  }
}
