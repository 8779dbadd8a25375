// Pictures of the program's resources (bitmaps, icons, cursors): PNG bytes decoded into a
// colour surface and a coverage mask, drawn over what is there.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/core/resources.h"
#include "platform/gdi/bitmap.h"

namespace plat {

class DC;

class Picture {
public:
  Picture(std::unique_ptr<Surface> colour, std::vector<uint8_t> alpha, Point hotSpot = {});

  int32_t Width() const { return colour_->Width(); }
  int32_t Height() const { return colour_->Height(); }
  const Surface& Colour() const { return *colour_; }
  // One byte a pixel, row by row: 0 transparent .. 255 opaque.
  const std::vector<uint8_t>& Alpha() const { return alpha_; }
  uint8_t AlphaAt(int32_t x, int32_t y) const { return alpha_[static_cast<size_t>(y) * Width() + x]; }
  Point HotSpot() const { return hotSpot_; }
  void SetHotSpot(Point p) { hotSpot_ = p; }

  // The picture over a solid colour, as a plain surface (toolbar strips, bitmaps drawn by blit).
  std::unique_ptr<Surface> Flatten(ColorRef background) const;

private:
  std::unique_ptr<Surface> colour_;
  std::vector<uint8_t> alpha_;
  Point hotSpot_;
};

// Null for bytes that are not a PNG picture, or one larger than 4096 pixels a side.
std::unique_ptr<Picture> DecodePng(std::span<const uint8_t> bytes);

// The installed resource of that id and kind, decoded once and kept for the process; null when
// there is none or it does not decode.
const Picture* LoadResourcePicture(uint32_t id, ImageKind kind);

// Blends the picture over the DC's bitmap with its top-left corner at (x, y) (logical), inside
// the clip. On a mono bitmap a pixel more than half covered takes the nearer of black and white.
void DrawPicture(DC& dc, int32_t x, int32_t y, const Picture& p);

}  // namespace plat
