// Drawing sections and coverage images, and drawing images into a DC through a section.
#include "pixmap/io/pix_map_dib.h"

#include "foundation/errors.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"

#include <algorithm>
#include <cstring>
#include <vector>

CPixMapDIB::CPixMapDIB(const plat::Rect& rect) {
  SetPixelFormat(32, nullptr);
  if (rect.IsEmpty()) return;
  // Row bytes share a 16-bit value with the flag 0x8000 below, so they must fit in 15 bits: 8191
  // pixels take 32764 bytes and pass, 8192 take 32768 and throw. The drawing methods that build a
  // section therefore throw for wider areas instead of returning false.
  if (int64_t{rect.Width()} * 4 > 0x7fff)
    throw PixMapException(ErrCode::kInternalCheck, "section rows too wide");
  section = plat::Surface::Create(rect.Width(), rect.Height());
  if (section == nullptr) {
    Create(rect, 32);
    return;
  }
  section->Fill(0xffffffffu);
  Attach(section->Bits(), static_cast<uint16_t>(0x8000 | section->Stride()), rect.left, rect.top, rect.right,
         rect.bottom, false);
}

// The pixels lie in the section's memory, so the image lets go of them before the section is
// destroyed.
CPixMapDIB::~CPixMapDIB() {
  FreeData();
  section.reset();
}

void CPixMapDIB::FlattenOnPattern(const SColorRGBA* pattern) {
  if (!HasPixels()) return;
  for (int32_t y = GetBounds().top; y < GetBounds().bottom; ++y) {
    auto* p = reinterpret_cast<SColorRGBA*>(RowAddress(y));
    if (pattern == nullptr) {
      for (int32_t i = 0; i < Width(); ++i) p[i].FlattenOnWhite();
      continue;
    }
    // The pattern is indexed by image coordinates, not from the corner of this image, so areas
    // drawn separately join without a seam. The mask also works for negative positions: -1 & 15 is
    // 15.
    const SColorRGBA* patternRow = pattern + (y & 15) * 16;
    for (int32_t i = 0; i < Width(); ++i) {
      const SColorRGBA b = patternRow[(GetBounds().left + i) & 15];
      const uint32_t a = p[i].alpha;
      // Alpha 255 keeps the pixel and 0 gives the pattern; the division rounds down. Red 200 at
      // alpha 128 over 100 gives (25600 + 12700) / 255 = 150.
      p[i] = SColorRGBA(255, static_cast<uint8_t>((p[i].red * a + b.red * (255 - a)) / 255),
                        static_cast<uint8_t>((p[i].green * a + b.green * (255 - a)) / 255),
                        static_cast<uint8_t>((p[i].blue * a + b.blue * (255 - a)) / 255));
    }
  }
}

void CAlphaChannel::MakeCoverageFormat() {
  directValues = 1;
  coverageFlag = 1;
  ResetColors();
}

CAlphaChannel::CAlphaChannel(const plat::Rect& rect, uint16_t rowBytes, void* bits, bool copy, bool invert) {
  Create(rect, 8, rowBytes, GetSharedInvertedGrayPalette(), bits, copy);
  MakeCoverageFormat();
  // Wrapped bits are complemented in place, so the caller's own buffer changes unless copy is set.
  // The loop runs over whole rows, including any padding bytes.
  if (bits != nullptr && invert && HasPixels()) {
    uint8_t* p = GetPixels();
    const size_t n = static_cast<size_t>(Height()) * GetRowBytes();
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(255 - p[i]);
  }
}

CAlphaChannel::CAlphaChannel(const CPixMap& image, bool extract, bool useIndexes) {
  Create(image.GetBounds(), 8, 0, GetSharedInvertedGrayPalette());
  MakeCoverageFormat();
  if (extract) ExtractAlpha(image, GetBounds(), useIndexes);
}

CAlphaChannel::~CAlphaChannel() = default;

// Works in absolute positions: the clipped rectangle is turned into one offset within the source
// image and another within this one, so the two may have different origins. Pixels outside the
// rectangle keep their coverage.
void CAlphaChannel::ExtractAlpha(const CPixMap& image, const plat::Rect& rect, bool useIndexes) {
  const plat::Rect r = plat::Intersect(rect, GetBounds());
  if (r.IsEmpty() || !HasPixels()) return;
  const int32_t w = r.Width();
  const int32_t ix = r.left - image.GetBounds().left, iy = r.top - image.GetBounds().top;
  const int32_t ox = r.left - GetBounds().left, oy = r.top - GetBounds().top;
  std::vector<uint32_t> words(static_cast<size_t>(w));
  std::vector<uint8_t> bytes(static_cast<size_t>(w));
  const int d = image.GetDepth();
  for (int32_t k = 0; k < r.Height(); ++k) {
    if (useIndexes && d <= 8) {
      image.GetRowIndices(ix, iy + k, w, bytes.data());
      for (uint8_t& b : bytes) {
        const uint32_t i = b;
        // Repeating the index bits spreads the range evenly up to 255: the 2-bit index 2 becomes
        // 170 (2 x 85) and the 4-bit index 9 becomes 153 (9 x 17). An 8-bit index is already the
        // coverage.
        switch (d) {
          case 1:
            b = i != 0 ? 255 : 0;
            break;
          case 2:
            b = static_cast<uint8_t>(i | i << 2 | i << 4 | i << 6);
            break;
          case 4:
            b = static_cast<uint8_t>(i | i << 4);
            break;
          default:
            break;
        }
      }
    } else {
      // Both calls leave colour words with alpha in the top byte, so one shift serves every depth;
      // 32-bit rows need no conversion.
      if (d == 32)
        image.GetRowRaw(ix, iy + k, w, words.data(), 0);
      else
        image.GetRowRGBA(ix, iy + k, w, reinterpret_cast<SColorRGBA*>(words.data()));
      for (int32_t i = 0; i < w; ++i) bytes[i] = static_cast<uint8_t>(words[i] >> 24);
    }
    PutRowBytes8(ox, oy + k, w, bytes.data());
  }
}

void CAlphaChannel::ExtractAlphaAll(const CPixMap& image, bool useIndexes) {
  ExtractAlpha(image, GetBounds(), useIndexes);
}

// Draws the whole image, flattened in a temporary section so that the copy needs no alpha. False
// tells the caller that nothing was drawn, either for lack of pixels or of a section.
bool CPixMap::DrawViaDIB(plat::DC& dc, const plat::Rect& destRect, uint32_t rop,
                         const SColorRGBA* pattern) const {
  if (!HasPixels()) return false;
  CPixMapDIB dib(bounds);
  if (dib.GetSection() == nullptr) return false;
  dib.CopyFrom(*this);
  dib.FlattenOnPattern(pattern);
  // Declared after dib so that it is destroyed first, while the section it draws from still
  // exists.
  plat::DC memory(dib.GetSection());
  if (destRect.Width() == Width() && destRect.Height() == Height())
    return dc.BitBlt(destRect.left, destRect.top, Width(), Height(), &memory, 0, 0, rop);
  return dc.StretchBlt(destRect.left, destRect.top, destRect.Width(), destRect.Height(), &memory, 0, 0,
                       Width(), Height(), rop);
}

bool CPixMap::DrawToDC(plat::DC& dc, const plat::Rect& rect, bool flatten, const plat::Rect* destRect,
                       const SColorRGBA* pattern) const {
  if (rect.IsEmpty()) return false;
  CPixMapDIB dib(rect);
  if (dib.GetSection() == nullptr) return false;
  // Aligned by position: what lies outside the image becomes empty.
  dib.BlitRect(rect, 0, 0, *this, nullptr, 0);
  if (flatten) dib.FlattenOnPattern(pattern);
  plat::DC memory(dib.GetSection());
  // Only the top left corner of destRect counts; the size comes from rect, so nothing is stretched
  // here.
  const plat::Rect& to = destRect != nullptr ? *destRect : rect;
  return dc.BitBlt(to.left, to.top, rect.Width(), rect.Height(), &memory, 0, 0, plat::SRCCOPY);
}

bool CPixMap::Draw(plat::Point origin, plat::DC& dc, int16_t zoom, const plat::Rect& destRect,
                   const SColorRGBA* pattern, const plat::Rect* extraRect) const {
  // The extra rectangle only needs painting when there is a pattern to fill it with; without one
  // it is ignored.
  const plat::Rect area =
      pattern != nullptr && extraRect != nullptr ? plat::Union(destRect, *extraRect) : destRect;
  if (area.IsEmpty()) return false;
  CPixMapDIB dib(area);
  if (dib.GetSection() == nullptr) return false;
  plat::DC memory(dib.GetSection());
  // Without a pattern the section starts from what the DC already shows, so whatever RenderZoomed
  // leaves untouched goes back unchanged in the final copy. This must come before rendering.
  if (pattern == nullptr)
    memory.BitBlt(0, 0, area.Width(), area.Height(), &dc, area.left, area.top, plat::SRCCOPY);
  const plat::Rect covered = RenderZoomed(*this, dib, origin, zoom, destRect, area, pattern);
  if (pattern != nullptr) {
    for (int32_t y = area.top; y < area.bottom; ++y) {
      auto* p = reinterpret_cast<SColorRGBA*>(dib.RowAddress(y));
      const SColorRGBA* patternRow = pattern + (y & 15) * 16;
      // Rendering has dealt with the covered rectangle, so the pattern goes only to positions
      // outside it, which would otherwise show the section's white fill. An uncovered row is
      // filled across its full width.
      const bool rowCovered = y >= covered.top && y < covered.bottom;
      for (int32_t x = area.left; x < area.right; ++x)
        if (!rowCovered || x < covered.left || x >= covered.right) p[x - area.left] = patternRow[x & 15];
    }
  }
  return dc.BitBlt(area.left, area.top, area.Width(), area.Height(), &memory, 0, 0, plat::SRCCOPY);
}

std::unique_ptr<plat::Surface> CPixMap::CreateHBitmap() const {
  try {
    if (!HasPixels()) return nullptr;
    auto surface = plat::Surface::Create(Width(), Height());
    if (surface == nullptr) return nullptr;
    plat::DC dc(surface.get());
    // The surface starts at 0, 0 whatever the image's bounds are, so an image whose left edge is
    // 10 still lands in column 0. The null pattern flattens it on white, and the caller owns the
    // result.
    const plat::Rect at{0, 0, Width(), Height()};
    if (!DrawToDC(dc, bounds, true, &at, nullptr)) return nullptr;
    return surface;
  } catch (...) {
    // The caller only learns that there is no bitmap.
    return nullptr;
  }
}
