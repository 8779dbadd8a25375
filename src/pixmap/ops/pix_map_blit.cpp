// Transfer modes, row buffers, blits and the mask operations built beside them.
#include "pixmap/core/packed_bits.h"
#include "pixmap/core/row_buffer.h"
#include "pixmap/ops/blit_work.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

// Whole-word modes as functions, so that each loop below is one tight, vectorisable pass.
template <int M>
inline uint32_t WordOp(uint32_t d, uint32_t s) {
  // The arithmetic modes treat a pixel as one 32-bit number, not as four channels. An addition
  // carries from byte to byte (0xff + 1 = 0x100) and wraps at 32 bits, while a subtraction that
  // would go below zero gives 0.
  if constexpr (M == kModeCopy) return s;
  if constexpr (M == kModeAnd) return d & s;
  if constexpr (M == kModeOr) return d | s;
  if constexpr (M == kModeXor) return d ^ s;
  if constexpr (M == kModeAdd) return d + s;
  if constexpr (M == kModeSubtract) return d > s ? d - s : 0;
  return d;
}

template <int M>
void WordRun(uint32_t* d, const uint32_t* s, int32_t n, const uint8_t* mask) {
  // Coverage is a yes or no here: a mask byte of 1 lets the source through as fully as 255 does.
  if (mask == nullptr) {
    for (int32_t i = 0; i < n; ++i) d[i] = WordOp<M>(d[i], s[i]);
  } else {
    for (int32_t i = 0; i < n; ++i) d[i] = mask[i] != 0 ? WordOp<M>(d[i], s[i]) : d[i];
  }
}

void OverRun(uint32_t* d, const uint32_t* s, int32_t n, const uint8_t* mask) {
  for (int32_t i = 0; i < n; ++i) {
    const SColorRGBA src = SColorRGBA::FromWord(s[i]);
    // Without a mask, a fully opaque source replaces the pixel and a fully transparent one leaves
    // it, so the blend runs just for the alphas between. With a mask the coverage has to be worked
    // in even for opaque sources.
    if (mask == nullptr) {
      // Opaque and empty sources are most of any picture.
      if (src.alpha == 255) {
        d[i] = s[i];
      } else if (src.alpha != 0) {
        SColorRGBA dst = SColorRGBA::FromWord(d[i]);
        dst.Over(src);
        d[i] = dst.Word();
      }
    } else if (mask[i] != 0) {
      SColorRGBA dst = SColorRGBA::FromWord(d[i]);
      dst.OverAtOpacity(src, mask[i]);
      d[i] = dst.Word();
    }
  }
}

// Relative rectangle of `r` (absolute) inside an image's bounds.
plat::Rect Relative(const plat::Rect& r, const CPixMap& pm) {
  plat::Rect out = r;
  out.Offset(-pm.GetBounds().left, -pm.GetBounds().top);
  return out;
}

bool SharesMemory(const CPixMap& a, const CPixMap& b) {
  if (a.GetPixels() == nullptr || b.GetPixels() == nullptr) return false;
  // Compares the byte ranges from the first row to the end of the last. Two images lying side by
  // side in one buffer therefore count as sharing, even if no pixel belongs to both.
  const uint8_t* a0 = a.GetPixels();
  const uint8_t* a1 = a0 + static_cast<ptrdiff_t>(a.Height()) * a.GetRowBytes();
  const uint8_t* b0 = b.GetPixels();
  const uint8_t* b1 = b0 + static_cast<ptrdiff_t>(b.Height()) * b.GetRowBytes();
  return a0 < b1 && b0 < a1;
}

// Copy between images of one format: whatever the source does not cover becomes empty.
void CopySameFormat(CPixMap& dest, const plat::Rect& destRect, int32_t dx, int32_t dy,
                    const CPixMap& source) {
  const plat::Rect r = plat::Intersect(destRect, dest.GetBounds());
  if (r.IsEmpty() || dest.GetPixels() == nullptr) return;
  const int d = dest.GetDepth();
  const int32_t col0 = r.left - dest.GetBounds().left;
  const int32_t n = r.Width();
  // Source columns of the run, relative to the source.
  const int64_t s0 = int64_t{r.left} + dx - source.GetBounds().left;
  // Columns lo to hi of the run are those the source covers. For a run of 10 starting at s0 = -2
  // in a source 6 wide, lo is 2 and hi is 8: columns 2..7 take source columns 0..5, and the two at
  // each end are emptied. Bounding hi by lo below makes a source entirely to one side give an
  // empty range.
  const int64_t lo = std::clamp<int64_t>(-s0, 0, n);
  const int64_t hi = std::clamp<int64_t>(int64_t{source.Width()} - s0, lo, n);
  // Columns [a, b) of the run to the empty value.
  const uint32_t empty = dest.GetEmptyValue();
  const auto fillEmpty = [&](int32_t y, int64_t a, int64_t b) {
    // The range is half-open while FillRowSpan is given its last column, hence the - 1 and the
    // test that skips empty ranges.
    if (a < b)
      dest.FillRowSpan(static_cast<int32_t>(r.left + a), static_cast<int32_t>(r.left + b - 1), y, empty);
  };
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const int64_t sy = int64_t{y} + dy - source.GetBounds().top;
    if (source.GetPixels() == nullptr || sy < 0 || sy >= source.Height() || lo == hi) {
      fillEmpty(y, 0, n);
      continue;
    }
    uint8_t* row = dest.RowAddress(y);
    const uint8_t* srow = source.GetPixels() + sy * source.GetRowBytes();
    fillEmpty(y, 0, lo);
    const int64_t count = hi - lo;
    const int64_t from = s0 + lo;
    // Below 8 bits a pixel can begin inside a byte, so positions and lengths are counted in bits;
    // from 8 bits up they are whole bytes.
    if (d < 8)
      CopyBits(row, (col0 + lo) * d, srow, from * d, count * d);
    else
      std::memmove(row + (col0 + lo) * (d / 8), srow + from * (d / 8), static_cast<size_t>(count * (d / 8)));
    fillEmpty(y, hi, n);
  }
}

}  // namespace

// With directValues the words are plain numbers and not colours. This decides which modes have a
// meaning and which word counts as empty.
void CombineRows(uint32_t* dest, const uint32_t* source, int32_t count, bool directValues, int mode,
                 const uint8_t* maskRow) {
  switch (mode) {
    case kModeCopy:
      if (maskRow == nullptr)
        std::memmove(dest, source, static_cast<size_t>(std::max(count, 0)) * 4);
      else
        WordRun<kModeCopy>(dest, source, count, maskRow);
      break;
    case kModeOver:
      // Plain values have no alpha to blend by, so this mode leaves the destination row as it is.
      if (!directValues) OverRun(dest, source, count, maskRow);
      break;
    case kModeCopyNonEmpty: {
      const uint32_t skip = directValues ? 0 : kColorEmpty;
      for (int32_t i = 0; i < count; ++i)
        if (source[i] != skip && (maskRow == nullptr || maskRow[i] != 0)) dest[i] = source[i];
      break;
    }
    case kModeAnd:
      WordRun<kModeAnd>(dest, source, count, maskRow);
      break;
    case kModeOr:
      WordRun<kModeOr>(dest, source, count, maskRow);
      break;
    case kModeXor:
      WordRun<kModeXor>(dest, source, count, maskRow);
      break;
    case kModeAdd:
      WordRun<kModeAdd>(dest, source, count, maskRow);
      break;
    case kModeSubtract:
      WordRun<kModeSubtract>(dest, source, count, maskRow);
      break;
    // An unknown mode leaves the destination unchanged.
    default:
      break;
  }
}

// At least one word is allocated and zeroed even for a width of 0 or less; count then stays 0, so
// the row calls are asked for no pixels.
CPixMapRowBuffer::CPixMapRowBuffer(const CPixMap& src, int32_t n, bool isRaw)
    : source(&src),
      raw(isRaw),
      words(new uint32_t[static_cast<size_t>(std::max(n, 1))]()),
      fill(isRaw ? src.GetEmptyValue() : kColorEmpty),
      count(std::max(n, 0)) {}

CPixMapRowBuffer::~CPixMapRowBuffer() = default;

// The same words hold either raw pixel values or colours. Raw values mean something just to a
// destination of the source's format, so the buffer may be raw only when the two formats match.
void CPixMapRowBuffer::ReadRow(int32_t x, int32_t y) {
  if (raw)
    source->GetRowRaw(x, y, count, words.get(), fill);
  else
    source->GetRowRGBA(x, y, count, Colours());
}

void CPixMapRowBuffer::WriteRow(CPixMap& dest, int32_t x, int32_t y) {
  if (raw)
    dest.PutRowRaw(x, y, count, words.get());
  else
    dest.PutRowRGBA(x, y, count, Colours());
}

void CPixMapRowBuffer::GreyToCoverage() {
  SColorRGBA* c = Colours();
  for (int32_t i = 0; i < count; ++i) c[i].GreyToCoverage();
}

void CPixMapRowBuffer::TintRow(SColorRGBA colour, bool greyFirst) {
  if (greyFirst) GreyToCoverage();
  SColorRGBA* c = Colours();
  for (int32_t i = 0; i < count; ++i) {
    // The test comes after the grey conversion, so it judges the alpha that step leaves. Pixels
    // with no alpha are set to the one empty value instead of taking on the tint.
    if (c[i].alpha == 0)
      c[i] = SColorRGBA::FromWord(kColorEmpty);
    else
      c[i].OverWithOpacity(colour, c[i], 255);
  }
}

// Blending and skipping empty pixels work on colours, so these two modes read the row as RGBA even
// when both formats are the same.
CPixMapMaskedRowBuffer::CPixMapMaskedRowBuffer(const CPixMap& src, int32_t n, bool sameFormat,
                                               const CPixMap* m, int md, const plat::Rect* area)
    : CPixMapRowBuffer(src, n, sameFormat && md != kModeOver && md != kModeCopyNonEmpty),
      destWords(new uint32_t[static_cast<size_t>(std::max(n, 1))]()),
      mask(m),
      mode(md) {
  if (mask != nullptr) {
    maskRow.reset(new uint8_t[static_cast<size_t>(std::max(n, 1))]());
    const plat::Rect& mb = mask->GetBounds();
    maskLeft = mb.left;
    maskTop = mb.top;
    maskRight = mb.right;
    maskBottom = mb.bottom;
    // A small blit through a large mask must not scan all of it.
    if (area != nullptr) maskContent = *area;
    // The content box is moved to coordinates relative to the mask, the ones ReadMaskRow compares
    // with.
    if (mask->GetContentBounds(maskContent, area == nullptr)) maskContent.Offset(-maskLeft, -maskTop);
  }
}

CPixMapMaskedRowBuffer::~CPixMapMaskedRowBuffer() = default;

bool CPixMapMaskedRowBuffer::ReadMaskRow(int32_t x, int32_t y, int32_t destLeft, int32_t destTop) {
  if (mask == nullptr) return false;
  // Goes from a column relative to the destination, through the absolute one, to a column relative
  // to the mask: column 5 of an image at left 10 is column 3 of a mask at left 12. The sums are in
  // 64 bits so that extreme positions cannot overflow.
  const int64_t mx = int64_t{x} + destLeft - maskLeft;
  const int64_t my = int64_t{y} + destTop - maskTop;
  if (my >= maskContent.top && my < maskContent.bottom && mx < maskContent.right &&
      mx + count > maskContent.left)
    return mask->GetRowMask(static_cast<int32_t>(mx), static_cast<int32_t>(my), count, maskRow.get(), false);
  // The row is cleared because WriteRow may still use it after a false result; coverage left from
  // the previous row would otherwise apply to this one.
  std::memset(maskRow.get(), 0, static_cast<size_t>(count));
  return false;
}

bool CPixMapMaskedRowBuffer::RunMissesImage(const CPixMap& image, int32_t x, int32_t y) const {
  // The end of the run is computed in 64 bits. A run of 4 at x = -4 ends just before column 0 and
  // misses; at x = -3 it touches.
  return y < 0 || y >= image.Height() || x >= image.Width() || int64_t{x} + count <= 0;
}

void CPixMapMaskedRowBuffer::WriteRow(CPixMap& dest, int32_t x, int32_t y) {
  const uint8_t* m = nullptr;
  if (mask != nullptr) {
    // Relies on the numeric order of the modes. Up to kModeCopyNonEmpty, a false result for the
    // mask row ends the work here; modes with higher numbers go on and combine through the mask
    // row.
    if (!ReadMaskRow(x, y, dest.GetBounds().left, dest.GetBounds().top) && mode <= kModeCopyNonEmpty) return;
    m = maskRow.get();
  }
  const bool inside = dest.GetPixels() != nullptr && y >= 0 && y < dest.Height() && x >= 0 &&
                      int64_t{x} + count <= dest.Width();
  // The combining loops do not clip, so working in the destination's memory requires the whole run
  // to lie inside the image.
  if (dest.GetDepth() == 32 && inside) {
    uint32_t* row =
        reinterpret_cast<uint32_t*>(dest.GetPixels() + static_cast<ptrdiff_t>(y) * dest.GetRowBytes());
    CombineRows(row + x, words.get(), count, dest.directValues != 0, mode, m);
    return;
  }
  // Other destinations are read, combined and written back. The read is needed because masked
  // pixels and most modes keep or use what is already there.
  uint32_t* d = destWords.get();
  if (raw)
    dest.GetRowRaw(x, y, count, d, dest.GetEmptyValue());
  else
    dest.GetRowRGBA(x, y, count, reinterpret_cast<SColorRGBA*>(d));
  CombineRows(d, words.get(), count, dest.directValues != 0, mode, m);
  if (raw) {
    dest.PutRowRaw(x, y, count, d);
  } else if (dest.directValues && !source->directValues) {
    // Colours into levels: the darkness scaled to the depth's largest value.
    const uint32_t top = dest.GetDepth() >= 32 ? 0xffffffffu : (1u << dest.GetDepth()) - 1;
    for (int32_t i = 0; i < count; ++i)
      d[i] = static_cast<uint32_t>(uint64_t{top} * ColorDarkness(SColorRGBA::FromWord(d[i])) / 255);
    dest.PutRowRaw(x, y, count, d);
  } else {
    dest.PutRowRGBA(x, y, count, reinterpret_cast<const SColorRGBA*>(d));
  }
}

namespace {
// One counter per thread, so counting needs no lock and a test sees just the blits of its own
// thread.
thread_local int64_t blittedPixels = 0;
}  // namespace

int64_t BlittedPixels() { return blittedPixels; }

// Source positions are absolute: the destination's column x takes the source's column x + dx, and
// rows follow dy in the same way. Rectangles are clipped to this image alone; what lies outside
// the source is handled row by row.
void CPixMap::BlitRect(const plat::Rect& destRect, int32_t dx, int32_t dy, const CPixMap& source,
                       const CPixMap* mask, int mode) {
  const plat::Rect r = plat::Intersect(destRect, bounds);
  if (r.IsEmpty() || pixels == nullptr) return;
  // A source that shares these pixels is read from a copy, so that no row is read after it
  // was written.
  if (SharesMemory(*this, source) && (dx != 0 || dy != 0 || source.pixels != pixels)) {
    const CPixMap copy(source, true);
    // Returns before the counter below is touched, so the inner call alone counts the blit.
    // Reading the same pixels at zero offset needs no copy and goes on without one.
    BlitRect(destRect, dx, dy, copy, mask, mode);
    return;
  }
  blittedPixels += int64_t{r.Width()} * r.Height();
  const bool same = HasSameFormat(source);
  const int32_t w = r.Width();
  // Clamping keeps an extreme offset far outside the source, where a plain cast could wrap it
  // round to a column inside.
  const int32_t sx = static_cast<int32_t>(
      std::clamp<int64_t>(int64_t{r.left} + dx - source.bounds.left, INT32_MIN, INT32_MAX));
  const auto sourceRow = [&](int32_t y) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{y} + dy - source.bounds.top, INT32_MIN, INT32_MAX));
  };
  if (mode != kModeCopy || mask != nullptr) {
    // Passing r limits the search for mask content to the area being drawn.
    CPixMapMaskedRowBuffer buffer(source, w, same, mask, mode, &r);
    for (int32_t y = r.top; y < r.bottom; ++y) {
      buffer.ReadRow(sx, sourceRow(y));
      buffer.WriteRow(*this, r.left - bounds.left, y - bounds.top);
    }
    return;
  }
  if (same) {
    CopySameFormat(*this, r, dx, dy, source);
    return;
  }
  // Small grey images copied into 32 bits become coverage rather than opaque greys. Just the plain
  // copy without a mask gets here, so the other modes and masked blits take the greys as colours.
  const bool greyToCoverage =
      depth == 32 && source.depth >= 2 && source.depth <= 8 && source.HasGrayPalette();
  CPixMapRowBuffer buffer(source, w, false);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    // A 32-bit image of plain values is left out, because its words are not colours and need the
    // conversion path below.
    if (depth == 32 && !directValues) {
      // Straight into the destination's row: a 32-bit colour row is its memory.
      auto* row = reinterpret_cast<SColorRGBA*>(RowAddress(y)) + (r.left - bounds.left);
      source.GetRowRGBA(sx, sourceRow(y), w, row);
      if (greyToCoverage)
        for (int32_t i = 0; i < w; ++i) row[i].GreyToCoverage();
      continue;
    }
    buffer.ReadRow(sx, sourceRow(y));
    if (greyToCoverage) buffer.GreyToCoverage();
    buffer.WriteRow(*this, r.left - bounds.left, y - bounds.top);
  }
}

bool CPixMap::Blit(const CPixMap& source, plat::Point sourcePoint, const plat::Rect& destRect,
                   const CPixMap* mask, int mode) {
  plat::Rect r = plat::Intersect(destRect, bounds);
  if (mask != nullptr) r = plat::Intersect(r, mask->bounds);
  if (r.IsEmpty()) return false;
  // The offsets come from the rectangle as given, not from the clipped one, so clipping does not
  // shift the picture. With destRect.left -5, bounds from 0 and sourcePoint.x 20, dx is 25 and
  // column 0 shows source column 25. A true result says that the rectangles meet.
  BlitRect(r, sourcePoint.x - destRect.left, sourcePoint.y - destRect.top, source, mask, mode);
  return true;
}

void CPixMap::CopyFrom(const CPixMap& source, int32_t dx, int32_t dy) {
  // Images of equal size and format are copied row for row wherever their bounds lie, whereas
  // BlitRect matches absolute positions.
  if (Width() == source.Width() && Height() == source.Height() && HasSameFormat(source) && dx == 0 &&
      dy == 0) {
    if (!HasPixels() || source.pixels == nullptr || source.pixels == pixels) return;
    const int32_t rb = GetRowBytes(), srb = source.GetRowBytes();
    if (rb == srb) {
      std::memmove(pixels, source.pixels, static_cast<size_t>(Height()) * rb);
    } else {
      // Row lengths may differ through padding alone, so the shorter one holds all the pixels and
      // neither buffer is overrun.
      const size_t n = static_cast<size_t>(std::min(rb, srb));
      for (int32_t y = 0; y < Height(); ++y)
        std::memmove(pixels + static_cast<ptrdiff_t>(y) * rb, source.pixels + static_cast<ptrdiff_t>(y) * srb,
                     n);
    }
    return;
  }
  BlitRect(bounds, dx, dy, source, nullptr, kModeCopy);
}

void CPixMap::CopyTo(CPixMap& dest) const { dest.CopyFrom(*this, 0, 0); }

void CPixMap::PaintThroughMask(const CPixMap& source, const CPixMap& mask, const plat::Rect& rect) {
  const plat::Rect r = plat::Intersect(rect, bounds);
  if (r.IsEmpty() || pixels == nullptr) return;
  const int32_t w = r.Width();
  // Source, mask and this image are all addressed at the same absolute place, each through its own
  // offsets. Every row is built from the source and replaces what this image held there.
  const plat::Rect rs = Relative(r, source), rm = Relative(r, mask), rd = Relative(r, *this);
  std::vector<uint8_t> cover(static_cast<size_t>(w));
  std::vector<uint32_t> row(static_cast<size_t>(w));
  const bool mono = depth == 1 && source.depth == 1;
  const uint32_t ink = ColorToPixel(foreColor);
  for (int32_t k = 0; k < r.Height(); ++k) {
    mask.GetRowMask(rm.left, rm.top + k, w, cover.data(), false);
    if (mono) {
      source.GetRowRaw(rs.left, rs.top + k, w, row.data(), 0);
      // A 1-bit pixel cannot hold a blend, so coverage from 128 up paints the ink and anything
      // less leaves the source pixel.
      for (int32_t i = 0; i < w; ++i)
        if (cover[i] >= 128) row[i] = ink;
      PutRowRaw(rd.left, rd.top + k, w, row.data());
      continue;
    }
    auto* c = reinterpret_cast<SColorRGBA*>(row.data());
    source.GetRowRGBA(rs.left, rs.top + k, w, c);
    for (int32_t i = 0; i < w; ++i) c[i].OverWithOpacity(c[i], foreColor, cover[i]);
    PutRowRGBA(rd.left, rd.top + k, w, c);
  }
}

void CPixMap::EraseThroughMask(const CPixMap* mask, bool invert) {
  if (mask == nullptr) {
    Clear();
    return;
  }
  // Just the part shared with the mask is changed. With invert, pixels outside the mask's bounds
  // are therefore kept, not erased.
  const plat::Rect r = plat::Intersect(bounds, mask->bounds);
  if (r.IsEmpty() || pixels == nullptr) return;
  const int32_t w = r.Width();
  const plat::Rect rm = Relative(r, *mask), rd = Relative(r, *this);
  if (mask->depth == 1 && !directValues && (depth == 1 || depth == 8 || depth == 32)) {
    // A 1-bit mask erases whole pixels or none, so the colour rows reduce to stores: where it
    // erases, what empty white becomes; elsewhere the value the colour round trip gives back
    // (the same value but for palettes that hold a colour twice).
    std::array<uint8_t, 256> back{};
    bool same = true;
    uint8_t empty = 0;
    if (depth == 8) {
      for (uint32_t i = 0; i < 256; ++i) {
        back[i] = ColorToPaletteIndex(PixelToColor(i));
        // When each index comes back as itself, blocks of eight pixels that are not erased can be
        // skipped altogether.
        same = same && back[i] == i;
      }
      // A grey palette takes empty white by its darkness, 0: to its whitest entry.
      empty = ColorToPaletteIndex(SColorRGBA::FromWord(kColorEmpty));
    }
    for (int32_t k = 0; k < r.Height(); ++k) {
      const uint8_t* bits = mask->pixels + static_cast<ptrdiff_t>(rm.top + k) * mask->GetRowBytes();
      uint8_t* row = pixels + static_cast<ptrdiff_t>(rd.top + k) * GetRowBytes();
      for (int32_t i = 0; i < w;) {
        const int32_t mx = rm.left + i;
        // Eight mask bits at once where they lie in one byte and all say the same.
        if ((mx & 7) == 0 && i + 8 <= w && (bits[mx >> 3] == 0 || bits[mx >> 3] == 0xff)) {
          const bool erase = (bits[mx >> 3] != 0) != invert;
          if (erase) {
            if (depth == 1)
              FillBits(row, rd.left + i, 8, false);
            else if (depth == 8)
              std::memset(row + rd.left + i, empty, 8);
            else
              for (int32_t j = 0; j < 8; ++j)
                std::memcpy(row + 4 * static_cast<ptrdiff_t>(rd.left + i + j), "\xff\xff\xff\x00", 4);
          } else if (depth == 8 && !same) {
            for (int32_t j = 0; j < 8; ++j) row[rd.left + i + j] = back[row[rd.left + i + j]];
          }
          i += 8;
          continue;
        }
        // The highest bit is the leftmost pixel: mask column 10 is in byte 1, shifted right by 5.
        const bool erase = (((bits[mx >> 3] >> (7 - (mx & 7))) & 1) != 0) != invert;
        const int32_t x = rd.left + i;
        if (depth == 1) {
          if (erase) FillBits(row, x, 1, false);
        } else if (depth == 8) {
          row[x] = erase ? empty : back[row[x]];
        } else if (erase) {
          std::memcpy(row + 4 * static_cast<ptrdiff_t>(x), "\xff\xff\xff\x00", 4);
        }
        ++i;
      }
    }
    return;
  }
  std::vector<uint8_t> cover(static_cast<size_t>(w));
  std::vector<SColorRGBA> row(static_cast<size_t>(w));
  for (int32_t k = 0; k < r.Height(); ++k) {
    // The inversion is done while reading the mask, so the loop below treats both cases alike.
    // Grey coverage reduces alpha in part instead of erasing outright.
    mask->GetRowMask(rm.left, rm.top + k, w, cover.data(), invert);
    GetRowRGBA(rd.left, rd.top + k, w, row.data());
    for (int32_t i = 0; i < w; ++i) row[i].ReduceAlpha(cover[i]);
    PutRowRGBA(rd.left, rd.top + k, w, row.data());
  }
}

void CPixMap::EraseWithMask(const CPixMap& reference, const CPixMap& mask, const plat::Rect& rect) {
  const plat::Rect r = plat::Intersect(rect, bounds);
  if (r.IsEmpty() || pixels == nullptr) return;
  const int32_t w = r.Width();
  const plat::Rect rm = Relative(r, mask), rd = Relative(r, *this);
  const uint32_t A = foreColor.alpha;
  std::vector<uint8_t> cover(static_cast<size_t>(w));
  std::vector<SColorRGBA> row(static_cast<size_t>(w));
  for (int32_t k = 0; k < r.Height(); ++k) {
    mask.GetRowMask(rm.left, rm.top + k, w, cover.data(), false);
    // The reference is read at this image's relative positions, not through its own bounds, so its
    // top left corner has to correspond to this image's.
    reference.GetRowRGBA(rd.left, rd.top + k, w, row.data());
    // The mask is weakened by the foreground alpha: coverage 200 at alpha 128 takes 200 * 128 /
    // 255 = 100. Since the row comes from the reference, repeating the call with a separate,
    // unchanged reference does not erase further.
    for (int32_t i = 0; i < w; ++i) row[i].ReduceAlpha(static_cast<uint8_t>(cover[i] * A / 255));
    PutRowRGBA(rd.left, rd.top + k, w, row.data());
  }
}

// Leaves the difference of the two images in this one; a second call with the same other image
// brings the old bytes back. Rows are paired by absolute position but bytes from the start of each
// row, so the left edges have to agree. A false result means either no difference or an image
// without pixels.
bool CPixMap::XorInto(const CPixMap& other) {
  if (pixels == nullptr || other.pixels == nullptr) return false;
  const int32_t top = std::max(bounds.top, other.bounds.top);
  const int32_t bottom = std::min(bounds.bottom, other.bounds.bottom);
  const int32_t n = std::min(GetRowBytes(), other.GetRowBytes());
  uint8_t any = 0;
  for (int32_t y = top; y < bottom; ++y) {
    uint8_t* d = RowAddress(y);
    const uint8_t* s = other.RowAddress(y);
    for (int32_t i = 0; i < n; ++i) any |= (d[i] ^= s[i]);
  }
  return any != 0;
}
