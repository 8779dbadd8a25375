// The two derived images: CPixMapDIB, an image over a 32-bit drawing section (what views draw
// to the screen), and CAlphaChannel, an 8-bit coverage image kept beside a 32-bit image.
#pragma once

#include "pixmap/core/pix_map.h"

#include <memory>

class CPixMapDIB : public CPixMap {
public:
  // A 32-bit image of the rectangle over a new section filled with opaque white; an image of
  // its own (cleared, owned) when no section can be made; empty for an empty rectangle.
  explicit CPixMapDIB(const plat::Rect& rect);
  ~CPixMapDIB() override;

  // Makes every pixel opaque: composited over pattern word (y & 15) x 16 + (x & 15) of the
  // 16 x 16 pattern, or on white without one.
  void FlattenOnPattern(const SColorRGBA* pattern);

  // The section (null when the image had to use a buffer of its own).
  plat::Surface* GetSection() const { return section.get(); }

private:
  std::unique_ptr<plat::Surface> section;
};

class CAlphaChannel : public CPixMap {
public:
  // Coverage image of the rectangle: row bytes given or computed; bits copied (copy) or
  // wrapped, complemented when invert is set; without bits all zero.
  CAlphaChannel(const plat::Rect& rect, uint16_t rowBytes = 0, void* bits = nullptr, bool copy = false,
                bool invert = false);
  // Zero coverage over the image's bounds, then its alpha extracted when asked.
  CAlphaChannel(const CPixMap& image, bool extract, bool useIndexes);
  ~CAlphaChannel() override;

  // Inside rect, the coverage of the image's pixel at each position: with useIndexes the
  // index of an image of up to 8 bits scaled to 0..255, else its alpha.
  void ExtractAlpha(const CPixMap& image, const plat::Rect& rect, bool useIndexes);
  void ExtractAlphaAll(const CPixMap& image, bool useIndexes);

private:
  void MakeCoverageFormat();
};
