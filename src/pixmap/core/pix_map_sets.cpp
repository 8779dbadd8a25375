// Copies, new bounds, trimming, and images as sets of painted pixels (masks and selections).
#include "pixmap/core/pix_map.h"
#include "pixmap/core/row_buffer.h"
#include "platform/gdi/bitmap.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// A source of any other depth gives copies without pixels here, though the deep copy and Assign
// still take over its format fields.
bool IsSupported(int depth) {
  return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16 || depth == 32;
}

// A standard palette of the depth with the same colours stands in for the source's own.
PaletteRef StandardOrOwn(const CPixMap& s) {
  const PaletteRef& own = s.GetPalette();
  if (s.GetDepth() < 2 || s.GetDepth() > 8 || !own) return own;
  for (bool grey : {false, true}) {
    PaletteRef standard = GetStandardPalette(s.GetDepth(), grey);
    if (standard && ComparePalettes(own.get(), standard.get()) == 0) return standard;
  }
  return own;
}

void FillRect(CPixMap& pm, const plat::Rect& rect, uint32_t value) {
  const plat::Rect r = plat::Intersect(rect, pm.GetBounds());
  // The right edge is exclusive but FillRowSpan takes its last column inclusively: left 2 and
  // right 5 fill columns 2 to 4.
  for (int32_t y = r.top; y < r.bottom; ++y) pm.FillRowSpan(r.left, r.right - 1, y, value);
}

}  // namespace

// Leaves pixels, row bytes, bounds and ownership alone, so callers can run it again after Create
// without losing the new buffer.
void CPixMap::CopyFormatOf(const CPixMap& s) {
  formatVersion = s.formatVersion;
  packingType = s.packingType;
  packingSize = s.packingSize;
  horizontalResolution = s.horizontalResolution;
  verticalResolution = s.verticalResolution;
  pixelKind = s.pixelKind;
  depth = s.depth;
  componentCount = s.componentCount;
  componentBits = s.componentBits;
  planeBytes = s.planeBytes;
  reserved2 = s.reserved2;
  SetPalette(s.palette);
  directValues = s.directValues;
  coverageFlag = s.coverageFlag;
}

CPixMap::CPixMap(const CPixMap& s, bool deep) {
  CopyFormatOf(s);
  if (!deep) {
    // Shares the source's buffer instead of copying it, so this image is usable only while those
    // pixels live.
    pixels = s.pixels;
    rowBytes = s.rowBytes;
    bounds = s.bounds;
    return;
  }
  SetPalette(StandardOrOwn(s));
  if (!s.HasPixels() || !IsSupported(s.depth)) return;
  const PaletteRef p = palette;
  const int32_t dv = directValues, cf = coverageFlag;
  Create(s.bounds, s.depth, 0, p);
  // Create may set format fields of its own, so the source's are copied once more; that brings
  // back the source's palette pointer, and the chosen palette has to be set again after it.
  CopyFormatOf(s);
  SetPalette(p);
  directValues = dv;
  coverageFlag = cf;
  // Row for row: the palettes hold the same colours even where the pointers differ.
  const size_t n = static_cast<size_t>(std::min(GetRowBytes(), s.GetRowBytes()));
  for (int32_t y = 0; y < Height(); ++y)
    std::memcpy(pixels + static_cast<ptrdiff_t>(y) * GetRowBytes(),
                s.pixels + static_cast<ptrdiff_t>(y) * s.GetRowBytes(), n);
}

CPixMap::CPixMap(const CPixMap& s, const CPixMap* mask, bool useMaskBounds) {
  if (!IsSupported(s.depth)) return;
  const plat::Rect b = mask != nullptr && useMaskBounds ? mask->bounds : s.bounds;
  Create(b, s.depth, 0, s.palette);
  directValues = s.directValues;
  coverageFlag = s.coverageFlag;
  Blit(s, plat::Point{b.left, b.top}, b, mask, kModeCopy);
}

CPixMap::CPixMap(const CPixMap& s, const plat::Rect* rect, bool useRect) {
  if (!IsSupported(s.depth)) return;
  const plat::Rect b = rect != nullptr && useRect ? *rect : s.bounds;
  Create(b, s.depth, 0, s.palette);
  directValues = s.directValues;
  coverageFlag = s.coverageFlag;
  if (rect != nullptr && !useRect && plat::Intersect(s.bounds, *rect).IsEmpty()) return;
  BlitRect(plat::Intersect(b, s.bounds), 0, 0, s, nullptr, kModeCopy);
}

void CPixMap::Assign(const CPixMap& s) {
  // Needed because SetBounds without keep would clear or free these very pixels before CopyFrom
  // could read them.
  if (&s == this) return;
  if (HasSameFormat(s) && directValues == s.directValues && IsSupported(depth)) {
    SetBounds(s.bounds.left, s.bounds.top, s.bounds.right, s.bounds.bottom, 0, false);
    CopyFrom(s);
  } else {
    FreeData();
    CopyFormatOf(s);
    if (s.HasPixels() && IsSupported(s.depth)) {
      const PaletteRef p = palette;
      const int32_t dv = directValues, cf = coverageFlag;
      Create(s.bounds, s.depth, 0, p);
      CopyFormatOf(s);
      directValues = dv;
      coverageFlag = cf;
      CopyFrom(s);
    }
  }
  ResetColors();
}

void CPixMap::CopyRectFromBitmap(const plat::Bitmap& bitmap, const plat::Rect& sourceRect,
                                 const plat::Rect& destRect) {
  const CPixMap image(bitmap, false, false);
  // Offsets are source minus destination: with source left 10 and destination left 4 the offset is
  // 6, so column 4 reads column 10. The size comes from destRect alone.
  BlitRect(destRect, sourceRect.left - destRect.left, sourceRect.top - destRect.top, image, nullptr,
           kModeCopy);
}

std::unique_ptr<CPixMap> CPixMap::MakeMask(int d) const {
  if (depth == 1 && d == 1) {
    auto copy = std::make_unique<CPixMap>(*this, true);
    copy->directValues = 1;
    return copy;
  }
  auto mask = std::make_unique<CPixMap>(bounds, d);
  mask->directValues = 1;
  if (!HasPixels() || !mask->HasPixels()) return mask;
  // All bits of the depth, such as 255 for 8; shifting a 32-bit one by 32 would be undefined,
  // hence the separate case.
  const uint32_t full = d >= 32 ? 0xffffffffu : (1u << d) - 1;
  const int32_t w = Width();
  std::vector<SColorRGBA> row(static_cast<size_t>(w));
  std::vector<uint32_t> values(static_cast<size_t>(w));
  for (int32_t y = 0; y < Height(); ++y) {
    GetRowRGBA(0, y, w, row.data());
    for (int32_t x = 0; x < w; ++x) values[x] = row[x].Word() != kColorEmpty ? full : 0;
    mask->PutRowRaw(0, y, w, values.data());
  }
  return mask;
}

void CPixMap::SetBounds(int32_t left, int32_t top, int32_t right, int32_t bottom, uint16_t rb, bool keep) {
  const plat::Rect nb{left, top, right, bottom};
  // Only an owned buffer may be reused. Borrowed pixels go on to the new image below, so clearing
  // never reaches the buffer of the image they came from.
  if (ownsData && pixels != nullptr) {
    if (nb == bounds) {
      if (!keep) Clear();
      return;
    }
    // The same size elsewhere can reuse the buffer only when the content is dropped: kept pixels
    // hold their absolute coordinates, so a moved rectangle would need them at other places in the
    // rows.
    if (!keep && nb.Width() == bounds.Width() && nb.Height() == bounds.Height()) {
      bounds = nb;
      Clear();
      return;
    }
  }
  if (nb.IsEmpty()) {
    FreeData();
    return;
  }
  // The new pixels are had before the old go: bounds that cannot be given leave the image as
  // it was.
  CPixMap fresh(nb, depth, palette, rb);
  // The constructor is given only depth and palette. Both flags must be in place before the blit,
  // so that old and new pixels are read in the same way.
  fresh.directValues = directValues;
  fresh.coverageFlag = coverageFlag;
  // Offsets of 0 keep absolute positions: when left goes from 0 to -3, column 5 moves from
  // relative column 5 to 8.
  if (keep && HasPixels()) fresh.BlitRect(bounds, 0, 0, *this, nullptr, kModeCopy);
  TakePixelsOf(fresh);
}

// Moves the buffer and its ownership, leaving the other image with no pixels to free. Depth,
// palette and flags are not taken, so the other must already have this image's format.
void CPixMap::TakePixelsOf(CPixMap& other) {
  FreeData();
  pixels = std::exchange(other.pixels, nullptr);
  rowBytes = other.rowBytes;
  bounds = std::exchange(other.bounds, plat::Rect{});
  ownsData = std::exchange(other.ownsData, 0);
}

void CPixMap::TrimToContent(bool freeWhenEmpty) {
  if (!HasPixels()) return;
  plat::Rect content;
  if (GetContentBounds(content, true)) {
    if (content != bounds) SetBounds(content.left, content.top, content.right, content.bottom, 0, true);
  } else if (freeWhenEmpty) {
    FreeData();
  }
}

// Both sides move: dx 2 turns a width of 10 into 14, while -5 leaves no width and frees the
// pixels.
void CPixMap::Inflate(int32_t dx, int32_t dy) {
  SetBounds(bounds.left - dx, bounds.top - dy, bounds.right + dx, bounds.bottom + dy, 0, true);
}

void CPixMap::Crop(const plat::Rect& rect) {
  const plat::Rect r = plat::Intersect(bounds, rect);
  if (r.IsEmpty()) {
    FreeData();
    return;
  }
  SetBounds(r.left, r.top, r.right, r.bottom, 0, true);
  TrimToContent(true);
}

// Existing pixels are left as they are, whatever rect is. Otherwise the flags are cleared first,
// so that GetInkValue answers for a plain 1-bit image; false means there is nothing to draw on.
bool CPixMap::BecomeMaskOf(const plat::Rect& rect) {
  if (HasPixels()) return true;
  FreeData();
  directValues = 0;
  coverageFlag = 0;
  if (rect.IsEmpty()) return false;
  Create(rect, 1);
  return HasPixels();
}

void CPixMap::SetFilledRect(const plat::Rect& rect) {
  if (!HasPixels()) {
    if (!BecomeMaskOf(rect)) return;
  } else {
    // The old content goes, but the image keeps its depth; only an image without pixels starts as
    // a 1-bit mask.
    SetBounds(rect.left, rect.top, rect.right, rect.bottom, 0, false);
  }
  FillRect(*this, rect, GetInkValue());
}

void CPixMap::AddFilledRect(const plat::Rect& rect) {
  if (!HasPixels()) {
    if (!BecomeMaskOf(rect)) return;
  } else {
    // Growing to the union keeps the old pixels: 0 to 10 and 20 to 30 give 0 to 30, with the gap
    // unpainted.
    const plat::Rect u = plat::Union(bounds, rect);
    SetBounds(u.left, u.top, u.right, u.bottom, 0, true);
  }
  FillRect(*this, rect, GetInkValue());
}

void CPixMap::ClearRect(const plat::Rect& rect) {
  FillRect(*this, rect, GetEmptyValue());
  TrimToContent(true);
}

void CPixMap::SetFilledPolygon(const plat::Rect& rect, const plat::Point* points, int32_t count) {
  if (!HasPixels()) {
    if (!BecomeMaskOf(rect)) return;
  } else {
    // The bounds come from rect alone and are not worked out from the points, so it must enclose
    // the polygon for the whole shape to be kept.
    SetBounds(rect.left, rect.top, rect.right, rect.bottom, 0, false);
  }
  DrawPolygon(points, count, true, GetInkValue());
}

void CPixMap::AddFilledPolygon(const plat::Rect& rect, const plat::Point* points, int32_t count) {
  if (!HasPixels()) {
    if (!BecomeMaskOf(rect)) return;
  } else {
    const plat::Rect u = plat::Union(bounds, rect);
    SetBounds(u.left, u.top, u.right, u.bottom, 0, true);
  }
  DrawPolygon(points, count, true, GetInkValue());
}

void CPixMap::ClearPolygon(const plat::Point* points, int32_t count) {
  DrawPolygon(points, count, true, GetEmptyValue());
  TrimToContent(true);
}

void CPixMap::SetMaskFromAlpha(const CPixMap& image) {
  const plat::Rect& r = image.bounds;
  if (!HasPixels()) {
    if (!BecomeMaskOf(r)) return;
  } else {
    // The image must be another object, as its pixels are read after this one's have been cleared.
    SetBounds(r.left, r.top, r.right, r.bottom, 0, false);
  }
  if (image.depth == 1) {
    CopyFrom(image);
  } else if (HasPixels()) {
    const uint32_t ink = directValues ? 1 : kColorInk, empty = directValues ? 0 : kColorEmpty;
    const int32_t w = Width();
    std::vector<SColorRGBA> row(static_cast<size_t>(w));
    for (int32_t y = 0; y < Height(); ++y) {
      image.GetRowRGBA(bounds.left - image.bounds.left, bounds.top + y - image.bounds.top, w, row.data());
      // Alpha is not graded: 1 counts as painted just like 255.
      for (SColorRGBA& c : row) c = SColorRGBA::FromWord(c.alpha != 0 ? ink : empty);
      PutRowRGBA(0, y, w, row.data());
    }
  }
  TrimToContent(true);
}

void CPixMap::AddPixels(const CPixMap& image) {
  if (!HasPixels()) {
    Assign(image);
    return;
  }
  const plat::Rect u = plat::Union(bounds, image.bounds);
  SetBounds(u.left, u.top, u.right, u.bottom, 0, true);
  BlitRect(image.bounds, 0, 0, image, nullptr, kModeAdd);
}

void CPixMap::SubtractPixels(const CPixMap& image) {
  if (!HasPixels()) return;
  BlitRect(bounds, 0, 0, image, nullptr, kModeSubtract);
  TrimToContent(true);
}

void CPixMap::IntersectPixels(const CPixMap& image) {
  // Covers the whole of these bounds, not just the overlap, so that pixels beyond the other image
  // meet its empty value and are dropped.
  if (HasPixels()) BlitRect(bounds, 0, 0, image, nullptr, kModeAnd);
  TrimToContent(true);
}

void CPixMap::OrPixels(const CPixMap& image) {
  if (!HasPixels()) {
    Assign(image);
    return;
  }
  const plat::Rect u = plat::Union(bounds, image.bounds);
  SetBounds(u.left, u.top, u.right, u.bottom, 0, true);
  // Only the other image's rectangle can change: a page-sized mask that takes in small ones one
  // by one must not be walked whole each time.
  BlitRect(image.bounds, 0, 0, image, nullptr, kModeOr);
}

void CPixMap::XorPixels(const CPixMap& image) {
  if (!HasPixels()) {
    Assign(image);
  } else {
    const plat::Rect u = plat::Union(bounds, image.bounds);
    SetBounds(u.left, u.top, u.right, u.bottom, 0, true);
    BlitRect(bounds, 0, 0, image, nullptr, kModeXor);
  }
  TrimToContent(true);
}

void CPixMap::Composite(const CPixMap& other, int16_t mode, int32_t dx, int32_t dy, uint8_t opacity) {
  if (!HasPixels()) {
    Assign(other);
    return;
  }
  // A deep copy, since SetBounds clears or replaces the pixels that are still needed as the lower
  // layer.
  const CPixMap base(*this, true);
  plat::Rect moved = bounds;
  moved.Offset(dx, dy);
  const plat::Rect u = plat::Union(moved, other.bounds);
  SetBounds(u.left, u.top, u.right, u.bottom, 0, false);
  if (!HasPixels()) return;
  const int32_t w = Width();
  std::vector<SColorRGBA> below(static_cast<size_t>(w)), above(static_cast<size_t>(w));
  for (int32_t y = 0; y < Height(); ++y) {
    const int32_t absY = bounds.top + y;
    // The shift is taken back to find the lower pixel: with dx 3, result column 10 reads column 7
    // of the old image.
    base.GetRowRGBA(bounds.left - dx - base.bounds.left, absY - dy - base.bounds.top, w, below.data());
    other.GetRowRGBA(bounds.left - other.bounds.left, absY - other.bounds.top, w, above.data());
    for (int32_t x = 0; x < w; ++x) {
      if (mode == 1)
        below[x].OverWithOpacity(below[x], above[x], opacity);
      else
        below[x].Blend(mode, below[x], above[x], opacity);
    }
    PutRowRGBA(0, y, w, below.data());
  }
}
