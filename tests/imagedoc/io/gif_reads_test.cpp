// GIF files whose first image leaves the screen by far, and ordinary big ones: each read
// answers as it should and costs what the screen shows, never what the image's rectangle
// declares.

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imagedoc/io/raster_converters.h"
#include "pixmap/core/pix_map.h"
#include "read_cost.h"

using namespace imagedoc_test;

namespace {

// LZW codes of `pixels` pixels of index 0 at the smallest code size 2: strings one longer at
// each code until the table is full, then its longest again and again, the most pixels a
// code can give. Code widths follow the decoder's, which widens after the code that fills a
// width.
Bytes LongestRuns(int64_t pixels) {
  const uint32_t clear = 4, end = 5;
  uint32_t next = end + 1, bits = 3, limit = 8;
  Bytes out;
  uint64_t acc = 0;
  int filled = 0;
  auto emit = [&](uint32_t code) {
    acc |= uint64_t{code} << filled;
    filled += static_cast<int>(bits);
    for (; filled >= 8; filled -= 8, acc >>= 8) out.push_back(static_cast<uint8_t>(acc));
    if (next < 4097 && ++next > limit && bits < 12) {
      limit <<= 1;
      ++bits;
    }
  };
  emit(clear);
  next = end + 1, bits = 3, limit = 8;
  emit(0);
  int64_t made = 1;
  for (uint32_t entry = end + 1, length = 2; made < pixels;) {
    if (entry <= 4095) {
      emit(entry++);
      made += length++;
    } else {
      emit(4095);
      made += length - 1;
    }
  }
  emit(end);
  if (filled) out.push_back(static_cast<uint8_t>(acc));
  return out;
}

void PutLE16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// A screen of w x h (white, black, red, blue) holding one image of fw x fh at (0, 0), all of
// index 0.
Bytes ScreenWithRuns(uint32_t w, uint32_t h, uint32_t fw, uint32_t fh, bool interlaced) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  PutLE16(b, w);
  PutLE16(b, h);
  b.insert(b.end(), {0x81, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0x2c, 0, 0, 0, 0});
  PutLE16(b, fw);
  PutLE16(b, fh);
  b.push_back(interlaced ? 0x40 : 0);
  b.push_back(2);
  const Bytes codes = LongestRuns(int64_t{fw} * fh);
  for (size_t at = 0; at < codes.size(); at += 255) {
    const size_t n = std::min<size_t>(255, codes.size() - at);
    b.push_back(static_cast<uint8_t>(n));
    b.insert(b.end(), codes.begin() + static_cast<ptrdiff_t>(at),
             codes.begin() + static_cast<ptrdiff_t>(at + n));
  }
  b.insert(b.end(), {0, 0x3b});
  return b;
}

int Collect(GifFileType* gif, const GifByteType* bytes, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + n);
  return n;
}

// Frames written by giflib: `frames` images of w x h, each a pixel function of (x, y, frame),
// with the map given (at most 256 colours, a power of two).
Bytes WriteFrames(int32_t w, int32_t h, int frames, const std::vector<GifColorType>& colours,
                  const std::function<uint8_t(int32_t, int32_t, int)>& pixel) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, Collect, &error);
  if (!gif) return {};
  EGifSetGifVersion(gif, true);
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK;
  if (frames > 1) {
    // Looping, as animations are written.
    const GifByteType loop[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
         EGifPutExtensionBlock(gif, 3, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
  }
  std::vector<GifPixelType> row(static_cast<size_t>(w));
  for (int f = 0; ok && f < frames; ++f) {
    if (frames > 1) {
      const GifByteType control[] = {4, 10, 0, 0};  // a tenth of a second each
      ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
    for (int32_t y = 0; ok && y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) row[static_cast<size_t>(x)] = pixel(x, y, f);
      ok = EGifPutLine(gif, row.data(), w) == GIF_OK;
    }
  }
  GifFreeMapObject(map);
  if (EGifCloseFile(gif, &error) != GIF_OK || !ok) return {};
  return out;
}

// An animation's frame: a disc crossing bands of colour.
uint8_t Animation(int32_t x, int32_t y, int frame) {
  const int32_t cx = 40 + frame * 4, cy = 180, dx = x - cx, dy = y - cy;
  if (dx * dx + dy * dy < 900) return 1;
  return static_cast<uint8_t>(2 + (x / 24 + y / 18) % 14);
}

std::vector<GifColorType> AnimationColours() {
  std::vector<GifColorType> c(16);
  c[0] = {255, 255, 255};
  c[1] = {200, 20, 20};
  for (int i = 2; i < 16; ++i)
    c[static_cast<size_t>(i)] = {uint8_t(i * 15), uint8_t(250 - i * 12), uint8_t(90 + i * 9)};
  return c;
}

std::vector<GifColorType> Greys() {
  std::vector<GifColorType> c(256);
  for (int i = 0; i < 256; ++i)
    c[static_cast<size_t>(i)] = {uint8_t(255 - i), uint8_t(255 - i), uint8_t(255 - i)};
  return c;
}

bool AllWhite(const CPixMap& image) {
  for (int32_t y = 0; y < image.Height(); ++y)
    for (int32_t x = 0; x < image.Width(); ++x)
      if (image.GetPixel(x, y) != 0) return false;
  return image.GetPalette()->Entry(0) == PaletteEntry{255, 255, 255, 0};
}

// The screen of a picture read: its size, and white everywhere (index 0 white).
bool WhiteScreen(const CPixMap& image, int32_t w, int32_t h) {
  return image.Width() == w && image.Height() == h && AllWhite(image);
}

bool ShowsTheFirstFrame(const CPixMap& image) {
  for (int32_t y = 0; y < 360; ++y)
    for (int32_t x = 0; x < 480; ++x)
      if (image.GetPixel(x, y) != Animation(x, y, 0)) return false;
  return true;
}

}  // namespace

TEST(GifReads, EachFileCostsWhatTheScreenShows) {
  const int64_t huge = int64_t{32766} * 32767;
  const int64_t a4 = int64_t{kA4Width} * kA4Height;
  const std::vector<ReadRow> rows = {
      // The image's rectangle is held to the screen's limits, as the screen is: one that
      // exceeds them is refused before it is decoded.
      {"945 KB: a 16 x 16 screen holding one image of 65535 x 40000",
       [] { return ScreenWithRuns(16, 16, 65535, 40000, false); },
       {kRefused, 0, 0, 4096}},
      // Within them, rows below the screen are not decoded.
      {"a 16 x 16 screen holding one image of 32766 x 32767",
       [] { return ScreenWithRuns(16, 16, 32766, 32767, false); },
       {kOpened, 32766, 32766, 8192},
       [](const CPixMap& image) { return WhiteScreen(image, 16, 16); }},
      // Interlaced, every other row of the screen comes in the last pass: the three passes
      // before it are decoded to reach it, half the rectangle, paid by the data they take.
      {"the same image interlaced",
       [] { return ScreenWithRuns(16, 16, 32766, 32767, true); },
       {kOpened, 32766, 32766, 220 * 1024},
       [](const CPixMap& image) { return WhiteScreen(image, 16, 16); }},
      // Kept: the screen a header declares is made, within 32,767 a side. Its canvas comes
      // cleared from the allocator, so only the heap holds it.
      {"41 bytes: a screen of 32766 x 32767 holding one pixel",
       [] { return ScreenWithRuns(32766, 32767, 1, 1, false); },
       {kOpened, huge, 0, 4096},
       [](const CPixMap& image) {
         return image.Width() == 32766 && image.Height() == 32767 && image.GetPixel(0, 0) == 0 &&
                image.GetPixel(32765, 32766) == 0 && image.GetPixel(16000, 20000) == 0;
       }},
      // Ordinary big pictures open at the cost of their first image.
      {"100 frames of 480 x 360",
       [] { return WriteFrames(480, 360, 100, AnimationColours(), Animation); },
       {kOpened, 480 * 360, 480 * 360, 64 * 1024},
       ShowsTheFirstFrame},
      {"A4 at 600 dpi in 256 greys",
       [] {
         return WriteFrames(kA4Width, kA4Height, 1, Greys(), [](int32_t x, int32_t y, int) {
           return A4Page()[static_cast<size_t>(y) * kA4Width + x];
         });
       },
       {kOpened, a4, a4},
       [](const CPixMap& image) { return ShowsA4Darkness(image); },
       true},
  };
  ExpectReads(ReadGifData, rows);
}
