#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "imagedoc/io/image_file_converter.h"
#include "imagedoc/io/raster_converters.h"
#include "pixmap/core/pix_map.h"

namespace {

struct MemorySource {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
};

int ReadMemory(GifFileType* gif, GifByteType* out, int count) {
  auto* src = static_cast<MemorySource*>(gif->UserData);
  const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), src->size - src->at);
  std::memcpy(out, src->data + src->at, n);
  src->at += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);  // frees the file even when it fails
  }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

struct Rgb {
  uint8_t r, g, b;
  bool White() const { return r == 255 && g == 255 && b == 255; }
};

// The colours with white moved to index 0; `moved` is the index white came from (0 when it
// stayed). A full map without white stays as it is.
std::vector<Rgb> WhiteFirst(std::vector<Rgb> colours, int& moved) {
  moved = 0;
  if (colours.empty() || colours[0].White()) return colours;
  int white = 0;
  for (int i = static_cast<int>(colours.size()) - 1; i >= 1 && !white; --i)
    if (colours[static_cast<size_t>(i)].White()) white = i;
  if (!white) {
    if (colours.size() >= 256) return colours;
    colours.push_back(Rgb{255, 255, 255});
    white = static_cast<int>(colours.size()) - 1;
  }
  colours[static_cast<size_t>(white)] = colours[0];
  colours[0] = Rgb{255, 255, 255};
  moved = white;
  return colours;
}

// Lines of the description go into the image where both overlap.
class LineSink {
public:
  LineSink(CPixMap& image, const GifImageDesc& desc) : image_(image), desc_(desc) {
    from_ = std::clamp(desc.Left, 0, image.Width());
    to_ = std::clamp(desc.Left + desc.Width, 0, image.Width());
    line_.resize(static_cast<size_t>(desc.Width));
  }

  bool ReadLine(GifFileType* gif, int row) {
    if (DGifGetLine(gif, line_.data(), desc_.Width) == GIF_ERROR) return false;
    const int y = desc_.Top + row;
    if (y >= 0 && y < image_.Height() && to_ > from_)
      std::memcpy(image_.RowAddress(y) + from_, line_.data() + (from_ - desc_.Left), static_cast<size_t>(to_ - from_));
    return true;
  }

  // Where white and index w changed places in the map, they do in the pixels too.
  void Exchange(uint8_t w) {
    const int top = std::clamp(desc_.Top, 0, image_.Height());
    const int bottom = std::clamp(desc_.Top + desc_.Height, 0, image_.Height());
    for (int y = top; y < bottom; ++y) {
      uint8_t* row = image_.RowAddress(y);
      for (int x = from_; x < to_; ++x) row[x] = row[x] == 0 ? w : row[x] == w ? 0 : row[x];
    }
  }

private:
  CPixMap& image_;
  const GifImageDesc& desc_;
  int from_ = 0, to_ = 0;
  std::vector<GifPixelType> line_;
};

std::unique_ptr<CPixMap> ReadImage(GifFileType* gif, ImageSizeCheck sizeCheck, void* context) {
  if (DGifGetImageDesc(gif) == GIF_ERROR) return nullptr;
  const GifImageDesc& desc = gif->Image;
  const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  std::vector<Rgb> colours;
  if (map) {
    for (int i = 0; i < std::min(map->ColorCount, 256); ++i)
      colours.push_back(Rgb{map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
  } else {
    // Without a map the indices read as greys.
    for (int i = 0; i < 256; ++i) colours.push_back(Rgb{uint8_t(i), uint8_t(i), uint8_t(i)});
  }
  int moved = 0;
  colours = WhiteFirst(std::move(colours), moved);
  PaletteRef palette = NewPalette(static_cast<int>(colours.size()));
  for (size_t i = 0; i < colours.size(); ++i)
    palette->SetEntry(static_cast<int>(i), PaletteEntry{colours[i].r, colours[i].g, colours[i].b, 0});

  const int32_t w = gif->SWidth, h = gif->SHeight;
  if (w <= 0 || h <= 0 || desc.Width <= 0 || desc.Height <= 0) return nullptr;
  // The caller's check may allow what no image can hold: the image's own limit applies too.
  // The image's rectangle is decoded row by row even where the screen does not show it, so it
  // is held to the same limits as the screen.
  auto fits = [&](int32_t width, int32_t height) {
    return (!sizeCheck || sizeCheck(context, width, height, 8)) && width <= GetMaxRowPixels(8) &&
           height <= 0x7fff;
  };
  if (!fits(w, h) || !fits(desc.Width, desc.Height)) return nullptr;
  // Where the image's rectangle leaves part of the screen, the screen comes zero (white) from
  // the allocator; where it covers it all, every pixel is written and nothing is cleared.
  const bool covered = desc.Left == 0 && desc.Top == 0 && desc.Width >= w && desc.Height >= h;
  std::unique_ptr<CPixMap> image;
  try {
    image = NewImageForReading(w, h, 8, palette, !covered);
  } catch (const PixMapException&) {
    return nullptr;  // a width the padded rows cannot hold at the current alignment
  }

  LineSink sink(*image, desc);
  // Rows below the screen are not decoded: the stream is read up to the last row it shows.
  const int32_t shown = std::clamp(h - desc.Top, 0, desc.Height);
  if (desc.Interlace) {
    static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    int64_t last = -1, at = 0;
    for (int pass = 0; pass < 4; ++pass)
      for (int row = kStart[pass]; row < desc.Height; row += kStep[pass], ++at)
        if (row < shown) last = at;
    at = 0;
    for (int pass = 0; pass < 4; ++pass)
      for (int row = kStart[pass]; row < desc.Height && at <= last; row += kStep[pass], ++at)
        if (!sink.ReadLine(gif, row)) return nullptr;
  } else if (desc.Left == 0 && desc.Top >= 0 && desc.Width == w && image->GetRowBytes() == w &&
             desc.Top + desc.Height <= h) {
    // Rows that follow each other in the image take the whole rectangle in one read.
    if (DGifGetLine(gif, image->RowAddress(desc.Top), desc.Width * desc.Height) == GIF_ERROR) return nullptr;
  } else {
    for (int row = 0; row < shown; ++row)
      if (!sink.ReadLine(gif, row)) return nullptr;
  }
  if (moved) sink.Exchange(static_cast<uint8_t>(moved));
  return image;
}

}  // namespace

std::unique_ptr<CPixMap> ReadGifData(const uint8_t* data, size_t size, ImageSizeCheck sizeCheck, void* context) {
  MemorySource source{data, size};
  int error = 0;
  GifPtr gif(DGifOpen(&source, ReadMemory, &error));
  if (!gif) return nullptr;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return nullptr;
    switch (type) {
      case IMAGE_DESC_RECORD_TYPE:
        return ReadImage(gif.get(), sizeCheck, context);
      case EXTENSION_RECORD_TYPE: {
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return nullptr;
        while (block)
          if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return nullptr;
        break;
      }
      case TERMINATE_RECORD_TYPE:
        return nullptr;
      default:
        break;
    }
  }
}
