/*
 * Keeps one glyph's packed pixel rows with its box, widths, names and optional outline, and
 * builds, edits, converts and streams them. The buffer is described by width, height, row length,
 * depth and byte size, which must agree with one another. For drawing and depth conversion
 * ToPixMap lends the buffer to a CPixMap, and the CPixMap is attached to nothing afterwards so
 * that it keeps no pointer to bits the glyph may free. Notify reports a change by marking the
 * owning list stale and dropping the preview. A stored record is the glyph information, then the
 * image, then the outline if there is one.
 */
#include "bitmapfont/model/glyph.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "bitmapfont/model/font_errors.h"
#include "bitmapfont/model/glyphs_list.h"
#include "bitmapfont/model/stream_checks.h"
#include "engine/glyph/glyph.h"
#include "engine/image/image.h"
#include "foundation/data_packer.h"
#include "foundation/lstream.h"
#include "outlineview/outline_contour.h"
#include "pixmap/core/packed_bits.h"
#include "pixmap/core/pix_map.h"

namespace {

// Uses malloc because FreeBitmap and FreePreview release with free. Failure throws, so callers
// need no null test.
uint8_t* AllocateBytes(size_t n) {
  void* p = std::malloc(n);
  if (!p) throw std::bad_alloc();
  return static_cast<uint8_t*>(p);
}

// A double truncated toward zero into 16 bits, saturating instead of overflowing.
int16_t TruncToInt16(double v) {
  // Only NaN differs from itself, and it becomes 0. Other values are cut and held in range: -3.9
  // gives -3 and 40000.7 gives 32767.
  if (!(v == v)) return 0;
  return static_cast<int16_t>(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

// Low byte first whatever the machine, so 0x1234 is stored as 34 12.
void PutLE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t GetLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool ValidDepth(int32_t depth) {
  return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16 || depth == 32;
}

// PackBits codes turn two bytes into at most 128, and every chunk costs a length word: a
// stored bitmap can never be more than this many times the bytes that carry it.
constexpr int64_t kMaxPackRatio = 64;

}  // namespace

// ---- construction ----

CGlyph::CGlyph() = default;

CGlyph::CGlyph(int16_t depth) : depth_(static_cast<uint16_t>(depth)) {}

CGlyph::CGlyph(const char* fullName) { SetFullName(fullName); }

// Builds a one-bit glyph from an engine glyph. When the image is absent, empty or too large, the
// constructor returns early and the glyph stays blank, without name, codes or outline.
CGlyph::CGlyph(const GLYPH* engineGlyph, int32_t unitsPerEm) {
  if (!engineGlyph) return;
  const IMAGE& image = engineGlyph->image;
  if (image.width <= 0 || image.height <= 0 || !image.bits) return;
  // These limits fit the 16-bit fields and keep the byte count in a signed 32-bit number: 65535
  // rows of 32767 bytes are 2147385345, below 2147483647.
  if (image.width > 0xFFFF || image.height > 0xFFFF || image.rowBytes > 0x7FFF) return;
  depth_ = 1;
  width_ = static_cast<uint16_t>(image.width);
  height_ = static_cast<uint16_t>(image.height);
  rowBytes_ = static_cast<uint16_t>(image.rowBytes);
  bitmapSize_ = height_ * rowBytes_;
  bitmap_ = AllocateBytes(static_cast<size_t>(bitmapSize_));
  // The engine image has the opposite polarity, so every bit is flipped. CopyToImage flips back
  // unless told to keep the polarity.
  for (int32_t i = 0; i < bitmapSize_; ++i) bitmap_[i] = static_cast<uint8_t>(~image.bits[i]);

  const int32_t a = engineGlyph->GetAdvance(0, nullptr).x;
  // The advance in thousandths of the em: 1229 units of 2048 give 600.
  scalableWidth_ = unitsPerEm != 0 ? static_cast<int16_t>(a * 1000 / unitsPerEm) : 0;
  const BOUNDS& b = engineGlyph->imageBounds;
  // Pixels per font unit as exact quotients: through a float reciprocal an exact 12-pixel
  // advance came out as 11. A box without extent along an axis gives no scale there; the
  // other axis stands in.
  const int32_t spanX = b.xMax - b.xMin, spanY = b.yMax - b.yMin;
  auto scaled = [](double v, int32_t pixels, int32_t span) { return span != 0 ? v * pixels / span : 0.0; };
  // A 10-pixel width over a span of 500 units turns an advance of 600 into 12 pixels, and an em of
  // 1000 units into 20 pixels.
  const int32_t px = spanX != 0 ? width_ : height_, sx = spanX != 0 ? spanX : spanY;
  const int32_t py = spanY != 0 ? height_ : width_, sy = spanY != 0 ? spanY : spanX;
  advance_ = TruncToInt16(scaled(a, px, sx));
  xOffset_ = TruncToInt16(scaled(b.xMin, px, sx));
  // The offset is that of the bottom edge, found by taking the rows from the top: a top at 14 with
  // 16 rows gives -2.
  yOffset_ = TruncToInt16(scaled(b.yMax, py, sy) - height_);
  ppmY_ = TruncToInt16(scaled(unitsPerEm, py, sy));
  ppmX_ = TruncToInt16(scaled(unitsPerEm, px, sx));

  SetName(engineGlyph->Name());
  for (int32_t i = 0; i < engineGlyph->UnicodeCount(); ++i)
    AddCode(static_cast<int16_t>(engineGlyph->GetUnicode(i)));
  outline_ = std::make_unique<COutlineContour>();
  outline_->AppendContour(*engineGlyph, unitsPerEm);
}

CGlyph::CGlyph(const int16_t box[4], int16_t depth, uint16_t rowBytes, const uint8_t* bits, int32_t bitsLength,
               int32_t layout) {
  width_ = static_cast<uint16_t>(box[0]);
  height_ = static_cast<uint16_t>(box[1]);
  xOffset_ = box[2];
  yOffset_ = box[3];
  depth_ = static_cast<uint16_t>(depth);
  // A row length of 0 asks for the one computed from width and depth. The box holds width, height,
  // x offset and y offset in that order.
  rowBytes_ = rowBytes != 0 ? rowBytes : RowBytesForWidth(width_, depth_);
  bitmapSize_ = height_ * rowBytes_;
  if (bitmapSize_ != 0) {
    bitmap_ = AllocateBytes(static_cast<size_t>(bitmapSize_));
    SetBits(bits, bitsLength, layout);
  }
}

CGlyph::CGlyph(LStream& stream) {
  try {
    ReadRecord(stream);
  } catch (...) {
    FreeBitmap();  // the destructor does not run for a constructor that throws
    throw;
  }
}

CGlyph::CGlyph(const CGlyph* source, CPixMap* sourceWork, CPixMap* targetWork, bool withOutline, bool skipImage) {
  if (!source) return;
  CopyInfo(*source);
  Assign(source, sourceWork, targetWork, withOutline, skipImage);
}

CGlyph::~CGlyph() {
  FreeBitmap();
  FreePreview();
  // The owner is told only when an outline disappears. It is a plain pointer, so the list must
  // still exist, or be detached through SetOwner, when such a glyph is destroyed.
  if (outline_) {
    outline_.reset();
    if (owner_) owner_->MarkStale(kStaleOutline);
  }
}

// ---- notifications ----

void CGlyph::Notify(int32_t flags) {
  if (owner_) owner_->MarkStale(flags);
  // The preview depends on the bits, so a change of the outline alone leaves it in place.
  if (flags & kStaleBitmap) FreePreview();
}

void CGlyph::FreePreview() {
  std::free(preview_);
  preview_ = nullptr;
  previewRect_ = plat::Rect{};
}

uint8_t* CGlyph::NewPreview(const plat::Rect& rect) {
  FreePreview();
  // Four bytes for each pixel. The buffer comes back unfilled and stays the glyph's property; an
  // empty rectangle gives null and leaves no preview.
  const size_t n = static_cast<size_t>(rect.Width()) * static_cast<size_t>(rect.Height()) * 4;
  if (n == 0) return nullptr;
  preview_ = AllocateBytes(n);
  previewRect_ = rect;
  return preview_;
}

void CGlyph::SetOwner(CGlyphsList* owner) {
  owner_ = owner;
  // A new owner knows nothing of this glyph yet, so both kinds of data are reported. Detaching
  // with null reports nothing.
  if (owner_) Notify(kStaleBitmap | kStaleOutline);
}

// Leaves the byte size as it was. A caller that goes on using the glyph must set it to match.
void CGlyph::FreeBitmap() {
  std::free(bitmap_);
  bitmap_ = nullptr;
}

// Pixel rows count downward while the offsets count upward, hence the signs. An 8 x 10 glyph at
// offsets 1 and -2 covers left 1, top -8, right 9, bottom 2.
plat::Rect CGlyph::BitmapRect() const {
  return plat::Rect{xOffset_, -(yOffset_ + height_), xOffset_ + width_, -yOffset_};
}

// ---- bitmap ----

uint16_t CGlyph::AllocateBitmap(int16_t depth) {
  FreeBitmap();
  // The size is 0 until the new buffer exists, so a failed allocation leaves a glyph without bits
  // rather than a size without a buffer. The former pixels are lost even when the dimensions stay
  // the same.
  bitmapSize_ = 0;
  depth_ = static_cast<uint16_t>(depth);
  rowBytes_ = RowBytesForWidth(width_, depth_);
  const int32_t size = height_ * rowBytes_;
  if (size != 0) {
    bitmap_ = AllocateBytes(static_cast<size_t>(size));
    bitmapSize_ = size;
    ClearPixelBuffer(static_cast<size_t>(size), depth_, bitmap_);
  }
  Notify(kStaleBitmap);
  return rowBytes_;
}

void CGlyph::SetSize(uint16_t width, uint16_t height) {
  width_ = width;
  height_ = height;
  AllocateBitmap(static_cast<int16_t>(depth_));
}

void CGlyph::SetBitmapBox(uint16_t width, uint16_t height, int16_t top, int16_t left) {
  // The buffer is remade only when the size changes, so a pure move keeps the pixels.
  if (width != width_ || height != height_) SetSize(width, height);
  xOffset_ = left;
  // A top of 14 with 16 rows puts the bottom edge at -2.
  yOffset_ = static_cast<int16_t>(top - height);
  Notify(kStaleBitmap);
}

// Changes the four numbers and nothing else. Row length, bits and notification are left to the
// caller, who must bring them into line with the new box.
void CGlyph::SetRawBox(const int16_t box[4]) {
  width_ = static_cast<uint16_t>(box[0]);
  height_ = static_cast<uint16_t>(box[1]);
  xOffset_ = box[2];
  yOffset_ = box[3];
}

void CGlyph::SetBitmapBytes(const uint8_t* bytes, int32_t length) {
  if (length <= 0 || !bytes) {
    FreeBitmap();
    bitmapSize_ = 0;
  } else {
    // A buffer that is large enough is reused, and the size then shrinks to the new length. The
    // bytes must not lie in the glyph's own buffer, which may be freed before the copy. Box and
    // row length are not touched.
    if (bitmapSize_ < length || !bitmap_) {
      FreeBitmap();
      bitmap_ = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(length), 1));
      if (!bitmap_) throw std::bad_alloc();
    }
    bitmapSize_ = length;
    std::memcpy(bitmap_, bytes, static_cast<size_t>(length));
  }
  Notify(kStaleBitmap);
}

// Takes the glyph's own row length from each source row, so the source must hold that many bytes
// after the offset. With source rows of 8 bytes and an offset of 2, row 3 starts at byte 26.
void CGlyph::CopyRowsFrom(const uint8_t* source, int32_t sourceRowBytes, int32_t sourceOffset) {
  if (HasNoImage()) return;
  if (!source || sourceRowBytes == 0) ThrowFontCheck("CopyRowsFrom without rows");
  for (int32_t y = 0; y < height_; ++y)
    std::memcpy(bitmap_ + static_cast<ptrdiff_t>(y) * rowBytes_,
                source + static_cast<ptrdiff_t>(y) * sourceRowBytes + sourceOffset, rowBytes_);
  Notify(kStaleBitmap);
}

// Empties the box and the bits but keeps the advance, the scalable width and the depth, so a blank
// glyph can still take up space in a line.
void CGlyph::ClearBitmap() {
  FreeBitmap();
  bitmapSize_ = 0;
  width_ = height_ = 0;
  xOffset_ = yOffset_ = 0;
  ppmX_ = ppmY_ = 0;
  Notify(kStaleBitmap);
}

bool CGlyph::PruneEmpty() {
  // A glyph without bits is reported as empty with its box left as it is; the box is reset only
  // when bits exist for a zero width or height.
  if (HasNoImage()) return true;
  if (width_ == 0 || height_ == 0) {
    ClearBitmap();
    return true;
  }
  return false;
}

// Shows the glyph's bits to a work image. Without handOver they are a loan: the glyph stays the
// owner and the caller must detach the image when done. With it the image takes the buffer and the
// glyph is left empty.
void CGlyph::ToPixMap(CPixMap* work, bool handOver) {
  const plat::Rect r = BitmapRect();
  // Rows too short for the work image's depth (bits of another depth) must not be read.
  const bool usable = HasImage() && int64_t{rowBytes_} * 8 >= int64_t{width_} * work->GetDepth() &&
                      int64_t{height_} * rowBytes_ <= bitmapSize_;
  work->Attach(usable ? bitmap_ : nullptr, rowBytes_, r.left, r.top, r.right, r.bottom, handOver && usable);
  if (!handOver) return;
  // Bits that cannot be used were not handed to the image, so they have to be freed here before
  // the pointer is dropped.
  if (!usable) FreeBitmap();
  bitmap_ = nullptr;
  bitmapSize_ = 0;
  rowBytes_ = 0;
  width_ = height_ = 0;
  xOffset_ = yOffset_ = 0;
}

void CGlyph::SetFromPixMap(CPixMap* image) {
  // The glyph takes over the image's buffer instead of copying it, which is possible only when the
  // image owns it.
  if (!image || !image->OwnsData()) return;
  ClearBitmap();
  depth_ = static_cast<uint16_t>(image->GetDepth());
  image->TrimToContent(true);
  if (image->HasPixels()) {
    image->ClearRowPadding();
    const plat::Rect& b = image->GetBounds();
    xOffset_ = static_cast<int16_t>(b.left);
    // Turns the downward bottom edge back into an offset, the reverse of BitmapRect: a bottom of 2
    // gives -2.
    yOffset_ = static_cast<int16_t>(-b.bottom);
    width_ = static_cast<uint16_t>(b.right - b.left);
    height_ = static_cast<uint16_t>(b.bottom - b.top);
    void* bits;
    uint16_t rb;
    int32_t size;
    image->DetachData(bits, rb, size);
    // The buffer now belongs to the glyph, so the image also gives up the bounds that described
    // it.
    image->Attach(nullptr, 0, 0, 0, 0, 0, false);
    bitmap_ = static_cast<uint8_t*>(bits);
    rowBytes_ = rb;
    bitmapSize_ = size;
  }
  Notify(kStaleBitmap);
}

void CGlyph::PlaceImage(CPixMap* work, const CPixMap* source, int32_t originX, int32_t originY,
                        const plat::Rect* sourceRect, const CPixMap* mask, bool makeAlpha) {
  plat::Rect content = sourceRect ? *sourceRect : plat::Rect{};
  // Without a source, or when no content is found in it, the glyph is emptied and the rest is
  // skipped.
  if (!source || !source->GetContentBounds(content, sourceRect == nullptr)) {
    ClearBitmap();
    return;
  }
  if (depth_ != work->GetDepth()) {
    ClearBitmap();
    depth_ = static_cast<uint16_t>(work->GetDepth());
  }
  plat::Rect box = content;
  // The origin is the glyph's zero point on the source: content starting at 12 with an origin of
  // 10 gets an x offset of 2.
  box.Offset(-originX, -originY);
  if (box.Width() != width_ || box.Height() != height_ || HasNoImage())
    SetSize(static_cast<uint16_t>(box.Width()), static_cast<uint16_t>(box.Height()));
  xOffset_ = static_cast<int16_t>(box.left);
  yOffset_ = static_cast<int16_t>(-box.bottom);
  const int32_t d = depth_;
  const plat::Rect& from = source->GetBounds();
  const int64_t sourceRowBytes = source->GetRowBytes();
  const auto sourceAt = reinterpret_cast<uintptr_t>(source->GetPixels());
  const auto bitmapAt = reinterpret_cast<uintptr_t>(bitmap_);
  // Compared as numbers because the two buffers may be unrelated. The direct copy below is taken
  // only when neither range reaches into the other.
  const bool apart = sourceAt + static_cast<uintptr_t>(from.Height() * sourceRowBytes) <= bitmapAt ||
                     bitmapAt + static_cast<uintptr_t>(bitmapSize_) <= sourceAt;
  // The direct copy needs no mask, no alpha and a depth below 8, and checks that the rows hold the
  // width. Content 3 pixels in at depth 2 starts at bit 6, inside a byte, which is why it is
  // addressed in bits.
  if (!mask && !makeAlpha && d < 8 && bitmap_ && apart && work->HasSameFormat(*source) &&
      int64_t{rowBytes_} * 8 >= int64_t{width_} * d && int64_t{height_} * rowBytes_ <= bitmapSize_) {
    // Packed rows of one format: straight into the bitmap, without a blit's set-up per glyph.
    CopyBitRows(bitmap_, rowBytes_, source->GetPixels() + (content.top - from.top) * sourceRowBytes,
                sourceRowBytes, int64_t{content.left - from.left} * d, int64_t{width_} * d, height_);
    Notify(kStaleBitmap);
    return;
  }
  ToPixMap(work, false);
  if (mask) {
    // The mask lies on the source's coordinates; seen through a view whose top-left
    // corner is the work image's.
    CPixMap view(*mask, false);
    const plat::Rect& mb = mask->GetBounds();
    view.Attach(const_cast<uint8_t*>(mask->GetPixels()), mask->GetStoredRowBytes(), box.left,
                box.top, box.left + mb.Width(), box.top + mb.Height(), false);
    work->Blit(*source, plat::Point{content.left, content.top}, work->GetBounds(), &view, 0);
  } else {
    work->Blit(*source, plat::Point{content.left, content.top}, work->GetBounds(), nullptr, 0);
  }
  // Has to run while the work image still shows the glyph's bits, before the detaching below.
  if (makeAlpha) work->MakeAlpha(true);
  work->Attach(nullptr, 0, 0, 0, 0, 0, false);
  Notify(kStaleBitmap);
}

// Copies the image with its metrics, the outline, or both; names and codes are left to AssignFrom.
// Copying a glyph onto itself must stop here, or its bits would be freed before they were read.
void CGlyph::Assign(const CGlyph* source, CPixMap* sourceWork, CPixMap* targetWork, bool withOutline,
                    bool skipImage) {
  if (!source || source == this) return;
  if (!skipImage) {
    FreeBitmap();
    bitmapSize_ = 0;
    width_ = source->width_;
    height_ = source->height_;
    xOffset_ = source->xOffset_;
    yOffset_ = source->yOffset_;
    advance_ = source->advance_;
    scalableWidth_ = source->scalableWidth_;
    ppmX_ = source->ppmX_;
    ppmY_ = source->ppmY_;
    // With a target image the pixels are converted to that image's depth and the row length is
    // computed anew. Without one the bytes, depth and row length are taken over as they are.
    if (targetWork) {
      depth_ = static_cast<uint16_t>(targetWork->GetDepth());
      rowBytes_ = RowBytesForWidth(width_, depth_);
      const int32_t size = height_ * rowBytes_;
      if (size != 0) {
        if (!sourceWork) ThrowFontCheck("Assign without a source work image");
        bitmap_ = AllocateBytes(static_cast<size_t>(size));
        bitmapSize_ = size;
        // Cleared before the copy, so a source with a box but no bits gives a blank image of the
        // right size.
        ClearPixelBuffer(static_cast<size_t>(size), depth_, bitmap_);
        if (source->HasImage()) {
          const_cast<CGlyph*>(source)->ToPixMap(sourceWork, false);
          ToPixMap(targetWork, false);
          targetWork->CopyFrom(*sourceWork);
          sourceWork->Attach(nullptr, 0, 0, 0, 0, 0, false);
          targetWork->Attach(nullptr, 0, 0, 0, 0, 0, false);
        }
      }
    } else {
      depth_ = source->depth_;
      rowBytes_ = source->rowBytes_;
      if (source->HasImage()) {
        bitmap_ = AllocateBytes(static_cast<size_t>(source->bitmapSize_));
        std::memcpy(bitmap_, source->bitmap_, static_cast<size_t>(source->bitmapSize_));
        bitmapSize_ = source->bitmapSize_;
      }
    }
  }
  if (withOutline) {
    if (source->HasOutline())
      SetOutline(new COutlineContour(*source->outline_));
    else
      DeleteOutline();
  }
}

void CGlyph::AssignFrom(const CGlyph* source, CPixMap* sourceWork, CPixMap* targetWork, bool withOutline,
                        bool skipImage) {
  if (!source) return;
  AssignInfo(*source);
  Assign(source, sourceWork, targetWork, withOutline, skipImage);
}

// Fills a target that already has bits. The target keeps its box and depth and receives the
// pixels, both widths and, if this glyph has one, the name.
void CGlyph::CopyImageInto(CPixMap* work, const int16_t size[2], CGlyph* target) const {
  if (!target) return;
  if (HasName()) target->SetName(GetName());
  target->advance_ = advance_;
  target->scalableWidth_ = scalableWidth_;
  if (target->HasNoImage()) ThrowFontCheck("CopyImageInto a glyph without bits");
  if (width_ == size[0] && height_ == size[1] && bitmapSize_ >= target->bitmapSize_) {
    std::memcpy(target->bitmap_, bitmap_, static_cast<size_t>(target->bitmapSize_));
  } else {
    // The blit covers just the area of this glyph, so whatever lies outside it must be blanked
    // first.
    ClearPixelBuffer(static_cast<size_t>(target->bitmapSize_), target->depth_, target->bitmap_);
    if (HasImage()) {
      CPixMap targetView;
      targetView.SetPixelFormat(target->depth_, work->GetPalette());
      target->ToPixMap(&targetView, false);
      const_cast<CGlyph*>(this)->ToPixMap(work, false);
      targetView.Blit(*work, plat::Point{work->GetBounds().left, work->GetBounds().top}, work->GetBounds(),
                      nullptr, 0);
      work->Attach(nullptr, 0, 0, 0, 0, 0, false);
    }
  }
  target->Notify(kStaleBitmap);
}

void CGlyph::CopyToImage(CPixMap* work, const SThresholdOptions* options, IMAGE* image, bool keepPolarity) const {
  if (!image) ThrowFontMissing("CopyToImage without an engine image");
  // The old image goes first, so a glyph without pixels leaves the engine image empty instead of
  // showing earlier content.
  image->Destroy();
  if (HasNoImage() || width_ == 0 || height_ == 0) return;
  image->Allocate(width_, height_);
  const plat::Rect r = BitmapRect();
  // A one-bit view that writes straight into the engine image's rows and does not own them; the
  // conversion needs no copy afterwards.
  CPixMap mono(r, 1, nullptr, static_cast<uint16_t>(image->rowBytes), image->bits, false);
  const_cast<CGlyph*>(this)->ToPixMap(work, false);
  SThresholdOptions defaults;
  work->ConvertInto(mono, options ? *options : defaults);
  work->Attach(nullptr, 0, 0, 0, 0, 0, false);
  if (!keepPolarity) mono.Invert();
}

// ---- metrics ----

void CGlyph::SetWidths(int16_t scalableWidth, int16_t advance) {
  scalableWidth_ = scalableWidth;
  advance_ = advance;
  Notify(kStaleBitmap);
}

void CGlyph::ShiftUp(int32_t delta) {
  yOffset_ = static_cast<int16_t>(yOffset_ + delta);
  Notify(kStaleBitmap);
}

void CGlyph::SetXOffset(int16_t x) {
  // An unchanged value returns early, which spares the preview and does not mark the list stale.
  if (x == xOffset_) return;
  xOffset_ = x;
  Notify(kStaleBitmap);
}

void CGlyph::SetYOffset(int16_t y) {
  if (y == yOffset_) return;
  yOffset_ = y;
  Notify(kStaleBitmap);
}

int32_t CGlyph::GetBounds(plat::Rect& box) const {
  box.left = xOffset_;
  box.right = xOffset_ + width_;
  box.top = -height_ - yOffset_;
  box.bottom = box.top + height_;
  return box.top;
}

// ---- outline ----

COutlineContour* CGlyph::GetOutline() {
  // Asking creates an empty outline, so a set pointer does not prove that there is a shape.
  // HasOutline therefore counts the points as well.
  if (!outline_) {
    outline_ = std::make_unique<COutlineContour>(1000.0);
    Notify(kStaleOutline);
  }
  return outline_.get();
}

bool CGlyph::HasOutline() const { return outline_ && outline_->PointCount() > 0; }

// Takes ownership, so the outline must come from new and must not be the one the glyph already
// holds.
void CGlyph::SetOutline(COutlineContour* outline) {
  outline_.reset(outline);
  Notify(kStaleOutline);
}

void CGlyph::CopyOutline(const COutlineContour* outline) {
  if (!outline_ && (!outline || outline->PointCount() == 0)) return;
  // The copy is made before the old outline is released, so the argument may be the glyph's own
  // outline.
  outline_.reset(outline ? new COutlineContour(*outline) : nullptr);
  Notify(kStaleOutline);
}

// The caller owns the result, which is null when the glyph has no outline.
COutlineContour* CGlyph::DetachOutline() {
  COutlineContour* o = outline_.release();
  Notify(kStaleOutline);
  return o;
}

void CGlyph::DeleteOutline() {
  if (!outline_) return;
  outline_.reset();
  Notify(kStaleOutline);
}

// ---- record forms ----

void CGlyph::PutBoxBytes(uint8_t* out) const {
  // Sixteen bytes in an order that TakeBoxBytes repeats; the two must change together.
  const int16_t fields[8] = {static_cast<int16_t>(width_), static_cast<int16_t>(height_), xOffset_, yOffset_,
                             advance_, scalableWidth_, ppmX_, ppmY_};
  for (int i = 0; i < 8; ++i) PutLE16(out + 2 * i, static_cast<uint16_t>(fields[i]));
}

void CGlyph::TakeBoxBytes(const uint8_t* in) {
  int16_t f[8];
  for (int i = 0; i < 8; ++i) f[i] = static_cast<int16_t>(GetLE16(in + 2 * i));
  // A width above 32767 passes through a negative number and returns whole: 40000 is held as
  // -25536 and becomes 40000 again.
  width_ = static_cast<uint16_t>(f[0]);
  height_ = static_cast<uint16_t>(f[1]);
  xOffset_ = f[2];
  yOffset_ = f[3];
  advance_ = f[4];
  scalableWidth_ = f[5];
  ppmX_ = f[6];
  ppmY_ = f[7];
}

void CGlyph::WriteImage(LStream& stream) const {
  // The size fills bytes 0-3, row length 4-5, depth 6-7 and the box 8-23. ReadImage relies on
  // these positions.
  uint8_t header[24];
  // Without a buffer the size is written as 0, and the box and widths are still kept.
  const uint32_t size = static_cast<uint32_t>(bitmap_ ? bitmapSize_ : 0);
  for (int i = 0; i < 4; ++i) header[i] = static_cast<uint8_t>(size >> (8 * i));
  PutLE16(header + 4, rowBytes_);
  PutLE16(header + 6, depth_);
  PutBoxBytes(header + 8);
  if (stream.WriteRaw(header, sizeof header) != 0) throw LException(ErrCode::kWriteError);
  if (size > 0) LImageDataPacker(static_cast<int16_t>(depth_)).Pack(bitmap_, bitmapSize_, stream);
  const bool withOutline = HasOutline();
  stream.WriteInt8(withOutline ? 1 : 0);
  if (withOutline) outline_->Write(stream);
}

void CGlyph::ReadImage(LStream& stream) {
  // The old bits go before anything is read, so a failed read leaves the glyph without bits. The
  // header is checked before its values reach the fields.
  FreeBitmap();
  bitmapSize_ = 0;
  uint8_t header[24];
  stream.ReadRaw(header, sizeof header);
  const int32_t size = static_cast<int32_t>(GetLE16(header) | uint32_t{GetLE16(header + 2)} << 16);
  const uint16_t rowBytes = GetLE16(header + 4);
  const uint16_t depth = GetLE16(header + 6);
  const uint16_t width = GetLE16(header + 8), height = GetLE16(header + 10);
  if (size != 0) {
    // The sizes must describe one another and fit what the stream still holds.
    const int64_t rowBits = int64_t{width} * depth;
    // At width 10 and depth 4 a row has 40 bits and needs at least 5 bytes; with 12 rows of 6
    // bytes the size must be exactly 72. This comes before the allocation, so a false size cannot
    // ask for memory the stream could not fill.
    if (size < 0 || !ValidDepth(depth) || rowBytes > 0x7FFF || rowBytes < (rowBits + 7) / 8 ||
        int64_t{height} * rowBytes != size || size > kMaxPackRatio * BytesLeft(stream))
      throw LException(ErrCode::kReadError);
  }
  rowBytes_ = rowBytes;
  depth_ = depth;
  TakeBoxBytes(header + 8);
  if (size > 0) {
    uint8_t* bits = AllocateBytes(static_cast<size_t>(size));
    // The buffer becomes the glyph's only after it is completely unpacked; until then a failure
    // must free it here.
    try {
      LImageDataPacker(static_cast<int16_t>(depth_)).Unpack(stream, bits, size);
    } catch (...) {
      std::free(bits);
      throw;
    }
    bitmap_ = bits;
    bitmapSize_ = size;
  }
  Notify(kStaleBitmap);
  uint8_t flag;
  stream.ReadInt8(flag);
  if (flag == 0) {
    DeleteOutline();
  } else {
    if (outline_)
      outline_->Clear();
    else
      outline_ = std::make_unique<COutlineContour>();
    outline_->Read(stream);
    Notify(kStaleOutline);
  }
}

void CGlyph::WriteRecord(LStream& stream) const {
  WriteInfo(stream);
  WriteImage(stream);
}

void CGlyph::ReadRecord(LStream& stream) {
  ReadInfo(stream);
  ReadImage(stream);
}

void CGlyph::WriteMetrics(LStream& stream) const {
  stream.WriteInt16(xOffset_).WriteInt16(yOffset_).WriteInt16(advance_).WriteInt16(scalableWidth_);
}

void CGlyph::ReadMetrics(LStream& stream) {
  int16_t v[4];
  // All four values are read before the first is assigned, so a stream that ends early leaves the
  // metrics unchanged.
  for (int16_t& x : v) stream.ReadInt16(x);
  xOffset_ = v[0];
  yOffset_ = v[1];
  advance_ = v[2];
  scalableWidth_ = v[3];
  Notify(kStaleBitmap);
}

void CGlyph::WritePicture(LStream& stream, CPixMap* work) const {
  WriteInfo(stream);
  uint8_t metrics[16];
  PutBoxBytes(metrics);
  if (stream.WriteRaw(metrics, sizeof metrics) != 0) throw LException(ErrCode::kWriteError);
  // Lends the bits to the work image, which writes them in its own form. The cast lifts const for
  // the loan; without handOver the glyph is not changed.
  const_cast<CGlyph*>(this)->ToPixMap(work, false);
  try {
    work->WriteWithMask(stream, nullptr);
  } catch (...) {
    // The work image outlives this call, so it must let go of the glyph's bits on the failing path
    // too.
    work->Attach(nullptr, 0, 0, 0, 0, 0, false);
    throw;
  }
  work->Attach(nullptr, 0, 0, 0, 0, 0, false);
  const bool withOutline = HasOutline();
  stream.WriteInt8(withOutline ? 1 : 0);
  if (withOutline) outline_->Write(stream);
}

CGlyph::CGlyph(LStream& stream, CPixMap* format) {
  try {
    ReadPicture(stream, format);
  } catch (...) {
    // The format image may still point at the bits freed here, so it is detached before the error
    // goes on.
    FreeBitmap();
    format->Attach(nullptr, 0, 0, 0, 0, 0, false);
    throw;
  }
}

void CGlyph::ReadPicture(LStream& stream, CPixMap* format) {
  ReadInfo(stream);
  uint8_t metrics[16];
  stream.ReadRaw(metrics, sizeof metrics);
  TakeBoxBytes(metrics);
  // The metric bytes carry no depth; the format image supplies it and so decides the form the
  // pixels take.
  depth_ = static_cast<uint16_t>(format->GetDepth());
  CPixMap picture;
  picture.ReadWithMask(stream, nullptr);
  // The bits are made only for a stored image of the glyph's own size: the 16 metric bytes
  // alone must not decide how much memory a record takes.
  if (picture.HasPixels()) {
    if (picture.Width() != width_ || picture.Height() != height_) throw LException(ErrCode::kReadError);
    AllocateBitmap(static_cast<int16_t>(depth_));
    // The format image is laid over the new buffer, so copying the picture into it fills the
    // glyph.
    ToPixMap(format, false);
    format->CopyFrom(picture);
    format->Attach(nullptr, 0, 0, 0, 0, 0, false);
  }
  uint8_t flag;
  stream.ReadInt8(flag);
  if (flag) {
    outline_ = std::make_unique<COutlineContour>();
    outline_->Read(stream);
  }
}

bool CGlyph::NeedsReduction(const plat::Rect& box) const {
  if (box.IsEmpty()) return false;
  // One direction is enough: a 20 x 30 glyph needs reduction for a 24 x 24 box. An empty box sets
  // no limit.
  return box.Width() < width_ || box.Height() < height_;
}
