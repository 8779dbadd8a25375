/*
 * Copies glyphs to the clipboard and reads them back. On copy, Begin writes the glyph count,
 * TransformGlyph adds one record per call and takes a picture from the first glyph that has an
 * image, and End publishes it all in one go. On paste, Prepare takes its own copy of the stream
 * and works out how many items to expect, then NextImportedGlyph reads one record after another.
 * Both sides rely on the same order: the count first, then the records.
 */
#include "bitmapfont/actions/clipboard_actions.h"

#include <algorithm>
#include <cstring>

#include "bitmapfont/model/bmp_font.h"
#include "foundation/memhandle.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/clipboard_hook.h"
#include "platform/core/messages.h"

namespace {

constexpr int32_t kCopyTitle = 50181;
constexpr int32_t kPasteTitle = 50183;
// The smallest glyph record: an empty name and value list, the box and widths, an empty
// image record and the outline flag.
constexpr int64_t kMinGlyphRecord = 2 + 2 + 16 + 4 + 1;

// Writes the low byte first whatever the machine's byte order, so 40 becomes 28 00 00 00 in hex.
// The buffer must already reach to at + 4.
void PutLE32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// The picture for other programs: a packed 32-bit device-independent bitmap, rows from the
// bottom, each pixel blue, green, red, alpha.
std::vector<uint8_t> PackedDib(const CPixMap& image) {
  const int32_t w = image.Width(), h = image.Height();
  if (w <= 0 || h <= 0) return {};
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  // The vector starts zeroed, so header fields not set below stay 0, which for the compression
  // field means plain pixels. Four bytes per pixel need no row padding.
  std::vector<uint8_t> dib(40 + rowBytes * static_cast<size_t>(h));
  PutLE32(dib, 0, 40);
  PutLE32(dib, 4, static_cast<uint32_t>(w));
  PutLE32(dib, 8, static_cast<uint32_t>(h));
  dib[12] = 1;   // planes
  dib[14] = 32;  // bits per pixel
  PutLE32(dib, 20, static_cast<uint32_t>(rowBytes * static_cast<size_t>(h)));
  std::vector<SColorRGBA> row(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    image.GetRowRGBAOnWhite(0, y, w, row.data());
    // Flips the rows: in an image 2 wide and 3 high a row takes 8 bytes, so row 0 lands at 40 + 8
    // x 2 = 56, the last row of the 64 bytes.
    uint8_t* out = dib.data() + 40 + rowBytes * static_cast<size_t>(h - 1 - y);
    for (int32_t x = 0; x < w; ++x) {
      out[4 * x] = row[static_cast<size_t>(x)].blue;
      out[4 * x + 1] = row[static_cast<size_t>(x)].green;
      out[4 * x + 2] = row[static_cast<size_t>(x)].red;
      // Opaque throughout, since the row was already blended on white.
      out[4 * x + 3] = 255;
    }
  }
  return dib;
}

void PutStream(uint32_t format, const LHandleStream& stream) {
  const MemHandle* h = stream.GetDataHandle();
  if (h && stream.GetLength() > 0) plat::PutClipboardData(format, h->data, static_cast<size_t>(stream.GetLength()));
}

}  // namespace

// ---- copy ----

CClipboardExportAction::CClipboardExportAction(int32_t kind, CBmpFont* font)
    : CFontTransformAction(kind, font, kCopyTitle) {}

bool CClipboardExportAction::AskTarget() {
  WholeFontScope() = 0;
  return true;
}

void CClipboardExportAction::Begin() {
  glyphs_.SetLength(0);
  glyphs_.SetPosition(0, kStreamFromStart);
  // The count must lead the stream, as Prepare reads it before any record.
  glyphs_.WriteInt32(stepCount_);
}

bool CClipboardExportAction::TransformGlyph(bool) {
  glyph_->WritePicture(glyphs_, &work_);
  // Glyphs without an image are passed over, so the picture may come from a later glyph than the
  // first.
  if (!pictureTaken_ && glyph_->HasImage()) {
    pictureTaken_ = true;
    glyph_->ToPixMap(&work_, false);
    // Empties work_ however the block is left, an exception included, because the next glyph's
    // WritePicture is handed it again. Bounds and bitmap are therefore taken inside the block.
    struct Release {
      CPixMap& w;
      ~Release() { w.Attach(nullptr, 0, 0, 0, 0, 0, false); }
    } release{work_};
    work_.WriteWithMask(picture_, nullptr);
    pictureX_ = work_.GetBounds().left;
    pictureY_ = work_.GetBounds().top;
    dib_ = PackedDib(work_);
  }
  return false;
}

void CClipboardExportAction::End() {
  if (!plat::OpenClipboardForData()) return;
  // All formats go in between one emptying and the closing, so they describe the same copy. The
  // clipboard is closed even if emptying fails.
  if (plat::EmptyClipboardData()) {
    PutStream(plat::RegisterClipboardFormatName(kGlyphsStreamFormat), glyphs_);
    PutStream(plat::RegisterClipboardFormatName(kPixMapDataFormat), picture_);
    if (!dib_.empty()) plat::PutClipboardData(plat::CF_DIB, dib_.data(), dib_.size());
    // The offset is written even when no glyph had an image; it is then 0, 0.
    std::vector<uint8_t> offset(8);
    PutLE32(offset, 0, static_cast<uint32_t>(pictureX_));
    PutLE32(offset, 4, static_cast<uint32_t>(pictureY_));
    plat::PutClipboardData(plat::RegisterClipboardFormatName(kRelativeOffsetFormat), offset.data(), offset.size());
  }
  plat::CloseClipboardForData();
}

// ---- paste ----

CClipboardImport::CClipboardImport(int32_t kind, CBmpFont* font) : CImportAction(kind, font, kPasteTitle) {}

bool CClipboardImport::Prepare() {
  PrepareImport();
  const uint32_t format = plat::RegisterClipboardFormatName(kGlyphsStreamFormat);
  if (!format || !plat::IsClipboardDataAvailable(format) || !plat::OpenClipboardForData()) return false;
  // Declared only after the clipboard was opened, so every return below closes it, and so does an
  // exception.
  struct Close {
    ~Close() { plat::CloseClipboardForData(); }
  } close;
  const auto bytes = plat::GetClipboardDataBytes(format);
  // Keeps the size within what a signed 32-bit stream length can hold.
  if (!bytes || bytes->size() > 0x7FFFFFF0u) return false;
  // The stream owns this copy, so glyphs can be read after the clipboard is closed.
  MemHandle* h = NewMemHandleOrThrow(static_cast<uint32_t>(bytes->size()));
  if (!bytes->empty()) std::memcpy(h->data, bytes->data(), bytes->size());
  stream_.AdoptHandle(h);
  int32_t count;
  stream_.ReadInt32(count);
  // Only as many records as the bytes could hold: the count is the clipboard's word.
  const int64_t fits = (int64_t{stream_.GetLength()} - stream_.GetPosition()) / kMinGlyphRecord;
  // With 104 bytes, 100 follow the count and could hold 4 records of at least 25 bytes: a count of
  // 1000 becomes 4, a negative one 0.
  itemCount_ = static_cast<int32_t>(std::clamp<int64_t>(count, 0, fits));
  return true;
}

CGlyph* CClipboardImport::NextImportedGlyph() {
  // The end is found by position, not by itemCount_; each glyph's constructor moves the stream on
  // to the next record.
  if (stream_.GetPosition() >= stream_.GetLength()) return nullptr;
  return new CGlyph(stream_, &work_);
}
