/*
 * Decodes PNG bytes into a colour surface with a separate alpha array, and blends the result onto
 * a solid colour or a DC's bitmap. Resource pictures pass through a process-wide cache that owns
 * them, so callers get plain pointers. Both drawing paths mix through the same BlendWord, with the
 * background word first and the picture's word second.
 */
#include "platform/gdi/picture.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/gdi/dc.h"
#include "platform/gdi/raster_ops.h"

namespace plat {

Picture::Picture(std::unique_ptr<Surface> colour, std::vector<uint8_t> alpha, Point hotSpot)
    : colour_(std::move(colour)), alpha_(std::move(alpha)), hotSpot_(hotSpot) {}

std::unique_ptr<Surface> Picture::Flatten(ColorRef background) const {
  auto out = std::make_unique<Surface>(Width(), Height());
  const uint32_t bg = Surface::WordOf(background);
  for (int32_t y = 0; y < Height(); ++y)
    for (int32_t x = 0; x < Width(); ++x)
      out->At(x, y) = detail::BlendWord(bg, colour_->At(x, y), AlphaAt(x, y));
  return out;
}

std::unique_ptr<Picture> DecodePng(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return nullptr;
  png_image image;
  // libpng's simplified reader needs the struct zeroed and its version set before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return nullptr;
  // The header alone gives the size, so oversized pictures are refused before any pixel memory is
  // taken. The limit keeps the buffer to 4096 * 4096 * 4 bytes, 64 MiB.
  if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096) {
    png_image_free(&image);
    return nullptr;
  }
  // Whatever the file holds, libpng converts it to four bytes a pixel: blue, green, red, alpha.
  // Bytes 10 20 30 (hex) then make the word 0x302010.
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return nullptr;
  }
  const auto w = static_cast<int32_t>(image.width);
  const auto h = static_cast<int32_t>(image.height);
  auto colour = std::make_unique<Surface>(w, h);
  std::vector<uint8_t> alpha(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = pixels.data() + (static_cast<size_t>(y) * w + x) * 4;
      colour->At(x, y) = p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
      alpha[static_cast<size_t>(y) * w + x] = p[3];
    }
  }
  return std::make_unique<Picture>(std::move(colour), std::move(alpha));
}

const Picture* LoadResourcePicture(uint32_t id, ImageKind kind) {
  static std::mutex lock;
  static std::map<const ImageResource*, std::unique_ptr<Picture>> cache;
  const ImageResource* r = FindImageResource(id, kind);
  if (!r) return nullptr;
  // The lock is held through decoding, so two threads asking for the same resource decode it once.
  std::lock_guard<std::mutex> guard(lock);
  auto it = cache.find(r);
  if (it == cache.end()) {
    std::unique_ptr<Picture> p = DecodePng(r->png);
    if (p) p->SetHotSpot({r->hotX, r->hotY});
    // A failed decode is stored as null too, so it is not tried again. Entries are never removed,
    // which keeps the returned pointers valid.
    it = cache.emplace(r, std::move(p)).first;
  }
  return it->second.get();
}

void DrawPicture(DC& dc, int32_t x, int32_t y, const Picture& p) {
  Bitmap* target = dc.GetBitmap();
  const Point org = dc.GetViewportOrg();
  const Rect clip = dc.GetClipBox();  // logical
  // Clipping is done in logical coordinates before the loop: with x = -5 and clip.left = 0,
  // drawing starts at the picture's column 5. The viewport origin is added only to address the
  // bitmap.
  const int32_t x0 = std::max(x, clip.left), y0 = std::max(y, clip.top);
  const int32_t x1 = std::min(x + p.Width(), clip.right), y1 = std::min(y + p.Height(), clip.bottom);
  for (int32_t ly = y0; ly < y1; ++ly) {
    for (int32_t lx = x0; lx < x1; ++lx) {
      const uint8_t a = p.AlphaAt(lx - x, ly - y);
      if (a == 0) continue;
      const uint32_t src = p.Colour().At(lx - x, ly - y);
      const int32_t dx = lx + org.x, dy = ly + org.y;
      if (target->IsMono()) {
        // One bit cannot hold a blend, so alpha 128 sets the pixel and 127 leaves it alone.
        if (a > 127) static_cast<MonoBitmap*>(target)->Set(dx, dy, IsNearerWhite(Surface::ColorOf(src)));
      } else {
        uint32_t& d = static_cast<Surface*>(target)->At(dx, dy);
        d = a == 255 ? src : detail::BlendWord(d, src, a);
      }
    }
  }
}

}  // namespace plat
