/*
 * Stores how two images differ inside a rectangle and later applies that difference to an image,
 * one row of colour words at a time. Save writes the rectangle raw and then packs each row
 * separately; Restore reads in the same order but walks the rows twice, first only to unpack them,
 * then to change pixels. The CPixMap methods at the end bind a short-lived saver to the image.
 */
#include "pixmap/io/pix_map_differences.h"

#include "foundation/byte_order.h"
#include "foundation/data_packer.h"
#include "foundation/errors.h"
#include "foundation/lstream.h"
#include "pixmap/core/pix_map.h"

#include <algorithm>
#include <vector>

namespace {

// Colour words as the little-endian bytes the packer stores.
void ToBytes(const std::vector<SColorRGBA>& words, std::vector<uint8_t>& bytes) {
  // Writes in place, so bytes must already hold four bytes for each word.
  for (size_t i = 0; i < words.size(); ++i) StoreUInt(words[i].Word(), &bytes[4 * i]);
}

}  // namespace

void CPixMapDifferencesSaver::Save(const CPixMap& other, const plat::Rect& r, LStream& stream) {
  uint8_t head[16];
  StoreUInt(static_cast<uint32_t>(r.left), head);
  StoreUInt(static_cast<uint32_t>(r.top), head + 4);
  StoreUInt(static_cast<uint32_t>(r.right), head + 8);
  StoreUInt(static_cast<uint32_t>(r.bottom), head + 12);
  if (stream.WriteRaw(head, 16) != 0) throw LException(ErrCode::kWriteError);
  const int32_t w = std::max(r.Width(), 0);
  if (w == 0) return;
  const plat::Rect& b = image->GetBounds();
  std::vector<SColorRGBA> mine(static_cast<size_t>(w)), theirs(static_cast<size_t>(w));
  std::vector<uint8_t> bytes(static_cast<size_t>(w) * 4);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    // Row calls count from the image's corner: with bounds starting at 10, a rectangle starting at
    // 14 begins at column 4.
    image->GetRowRGBA(r.left - b.left, y - b.top, w, mine.data());
    other.GetRowRGBA(r.left - b.left, y - b.top, w, theirs.data());
    for (int32_t i = 0; i < w; ++i)
      mine[static_cast<size_t>(i)] = mine[static_cast<size_t>(i)] ^ theirs[static_cast<size_t>(i)];
    ToBytes(mine, bytes);
    LDataPacker().Pack(bytes.data(), w * 4, stream);
  }
}

void CPixMapDifferencesSaver::Restore(LStream& stream, plat::Rect& rect) {
  uint8_t head[16];
  stream.ReadRaw(head, 16);
  const plat::Rect r{static_cast<int32_t>(LoadUInt<uint32_t>(head)),
                     static_cast<int32_t>(LoadUInt<uint32_t>(head + 4)),
                     static_cast<int32_t>(LoadUInt<uint32_t>(head + 8)),
                     static_cast<int32_t>(LoadUInt<uint32_t>(head + 12))};
  if (r.right < r.left || r.bottom < r.top)
    throw PixMapException(ErrCode::kInternalCheck, "difference: inverted rectangle");
  // Widened first, since right - left can overflow 32 bits; 536870911 pixels is the widest row
  // that passes.
  const int64_t rowBytes = (int64_t{r.right} - r.left) * 4;
  if (rowBytes > INT32_MAX) throw PixMapException(ErrCode::kInternalCheck, "difference: row too long");
  if (rowBytes == 0) {
    rect = r;
    return;
  }
  // A packed record yields at most 64 bytes per stream byte: a longer row cannot be there.
  const int32_t start = stream.GetPosition();
  // With 100 bytes left, a row of up to 6400 bytes (1600 pixels) passes; this comes before the row
  // buffer is allocated.
  if (rowBytes > 64 * int64_t{std::max(0, stream.GetLength() - start)})
    throw LException(ErrCode::kReadError, "difference: stream too short");
  const auto w = static_cast<int32_t>(rowBytes / 4);
  std::vector<uint8_t> bytes(static_cast<size_t>(rowBytes));
  // First through the whole difference, so that a damaged one changes nothing.
  for (int64_t y = r.top; y < r.bottom; ++y)
    LDataPacker().Unpack(stream, bytes.data(), static_cast<int32_t>(rowBytes));
  // Back to the first row record, just past the rectangle, for the pass that applies it.
  stream.SetPosition(start, kStreamFromStart);
  // Set only after the trial pass, so a read error there leaves the caller's rectangle alone too.
  rect = r;
  const plat::Rect& b = image->GetBounds();
  std::vector<SColorRGBA> row(static_cast<size_t>(w));
  for (int32_t y = r.top; y < r.bottom; ++y) {
    image->GetRowRGBA(r.left - b.left, y - b.top, w, row.data());
    LDataPacker().Unpack(stream, bytes.data(), static_cast<int32_t>(rowBytes));
    // For states 5 and 3 the record holds 6: 5 ^ 6 gives 3, and 3 ^ 6 gives 5.
    for (int32_t i = 0; i < w; ++i)
      row[static_cast<size_t>(i)] =
          row[static_cast<size_t>(i)] ^
          SColorRGBA::FromWord(LoadUInt<uint32_t>(&bytes[4 * static_cast<size_t>(i)]));
    image->PutRowRGBA(r.left - b.left, y - b.top, w, row.data());
  }
}

void CPixMap::SaveDifferences(const CPixMap& other, const plat::Rect& rect, LStream& stream) {
  CPixMapDifferencesSaver(this).Save(other, rect, stream);
}

void CPixMap::RestoreDifferences(LStream& stream, plat::Rect& rect) {
  CPixMapDifferencesSaver(this).Restore(stream, rect);
}
