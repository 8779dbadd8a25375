// TIFF files whose headers promise far more than their data holds, and ordinary big pages:
// each read answers as it should and costs what its data holds, never what its header says.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "imagedoc/io/raster_converters.h"
#include "pixmap/core/pix_map.h"
#include "read_cost.h"
#include "test_support.h"

using namespace imagedoc_test;

namespace {

constexpr int64_t kMB = 1 << 20;

// One directory of tags whose values fit in their entries; kData stands for where `data`,
// placed after the directory, starts.
struct Tag {
  uint16_t tag, type;
  uint32_t value;
};
constexpr uint16_t kShort = 3, kLong = 4;
constexpr uint32_t kData = 0xffffffffu;

Bytes TinyTiff(std::vector<Tag> tags, const Bytes& data) {
  Bytes out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const auto dataAt = static_cast<uint32_t>(8 + 2 + 12 * tags.size() + 4);
  put(static_cast<uint32_t>(tags.size()), 2);
  for (const Tag& t : tags) {
    put(t.tag, 2);
    put(t.type, 2);
    put(1, 4);
    put(t.value == kData ? dataAt : t.value, t.type == kShort ? 2 : 4);
    if (t.type == kShort) put(0, 2);
  }
  put(0, 4);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// The start of a deflate stream (one stored block announcing 65,535 bytes), `n` bytes of it.
Bytes CutDeflate(size_t n) {
  Bytes b = {0x78, 0x01, 0x00, 0xff, 0xff, 0x00, 0x00};
  b.resize(n, 0);
  return b;
}

// One grey strip of `bits` per sample, deflated, with the strip's byte count given.
Bytes GreyStrip(uint32_t w, uint32_t h, uint16_t bits, uint32_t byteCount, const Bytes& data) {
  return TinyTiff({{256, kLong, w},
                   {257, kLong, h},
                   {258, kShort, bits},
                   {259, kShort, COMPRESSION_ADOBE_DEFLATE},
                   {262, kShort, PHOTOMETRIC_MINISBLACK},
                   {273, kLong, kData},
                   {277, kShort, 1},
                   {278, kLong, h},
                   {279, kLong, byteCount}},
                  data);
}

// One grey tile of tw x th for a picture of w x h, deflated.
Bytes GreyTile(uint32_t w, uint32_t h, uint32_t tw, uint32_t th, const Bytes& data) {
  return TinyTiff({{256, kLong, w},
                   {257, kLong, h},
                   {258, kShort, 8},
                   {259, kShort, COMPRESSION_ADOBE_DEFLATE},
                   {262, kShort, PHOTOMETRIC_MINISBLACK},
                   {277, kShort, 1},
                   {322, kLong, tw},
                   {323, kLong, th},
                   {324, kLong, kData},
                   {325, kLong, static_cast<uint32_t>(data.size())}},
                  data);
}

// An A4 page written by libtiff: grey (black 0) or, at one bit, ink where the page is at least
// half dark (white 0); in strips of `rowsPerStrip` (0: libtiff's choice), or in tiles.
struct PageFile {
  uint16_t bits = 8;
  uint16_t compression = COMPRESSION_LZW;
  uint32_t rowsPerStrip = 0;
  uint32_t tile = 0;
  int pages = 1;
  int32_t scale = 1;  // every scale-th pixel of the page, each way
};

// The page's rows as stored: packed bits (ink 1), grey bytes (black 0) or 16-bit greys.
std::vector<uint8_t> PageRaster(uint16_t bits, int32_t scale, size_t& rowBytes) {
  const std::vector<uint8_t>& page = A4Page();
  const int32_t w = kA4Width / scale, h = kA4Height / scale;
  rowBytes = (static_cast<size_t>(w) * bits + 7) / 8;
  std::vector<uint8_t> raster(rowBytes * static_cast<size_t>(h), 0);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* in = page.data() + static_cast<size_t>(y) * scale * kA4Width;
    uint8_t* out = raster.data() + static_cast<size_t>(y) * rowBytes;
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t d = in[x * scale];
      if (bits == 1) {
        if (d >= 128) out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      } else if (bits == 16) {
        out[2 * x] = out[2 * x + 1] = static_cast<uint8_t>(255 - d);  // 257 (255 - d) either way round
      } else {
        out[x] = static_cast<uint8_t>(255 - d);
      }
    }
  }
  return raster;
}

Bytes WritePage(const PageFile& f) {
  const int32_t w = kA4Width / f.scale, h = kA4Height / f.scale;
  size_t rowBytes = 0;
  const std::vector<uint8_t> raster = PageRaster(f.bits, f.scale, rowBytes);
  lumitest::TempDir dir;
  const std::string path = (dir / "page.tif").string();
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return {};
  for (int p = 0; p < f.pages; ++p) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, f.bits);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, f.bits == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_COMPRESSION, f.compression);
    if (f.pages > 1) {
      TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
      TIFFSetField(t, TIFFTAG_PAGENUMBER, p, f.pages);
    }
    if (f.tile) {
      TIFFSetField(t, TIFFTAG_TILEWIDTH, f.tile);
      TIFFSetField(t, TIFFTAG_TILELENGTH, f.tile);
      const size_t side = f.tile;
      std::vector<uint8_t> tile(side * side);
      for (size_t y0 = 0; y0 < static_cast<size_t>(h); y0 += side)
        for (size_t x0 = 0; x0 < static_cast<size_t>(w); x0 += side) {
          std::fill(tile.begin(), tile.end(), 255);  // paper past the page's edges
          for (size_t r = 0; r < side && y0 + r < static_cast<size_t>(h); ++r)
            std::memcpy(tile.data() + r * side, raster.data() + (y0 + r) * rowBytes + x0,
                        std::min(side, static_cast<size_t>(w) - x0));
          TIFFWriteTile(t, tile.data(), static_cast<uint32_t>(x0), static_cast<uint32_t>(y0), 0, 0);
        }
    } else {
      TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, f.rowsPerStrip ? f.rowsPerStrip : TIFFDefaultStripSize(t, 0));
      for (int32_t y = 0; y < h; ++y)
        TIFFWriteScanline(t, const_cast<uint8_t*>(raster.data()) + static_cast<size_t>(y) * rowBytes,
                          static_cast<uint32_t>(y), 0);
    }
    TIFFWriteDirectory(t);
  }
  TIFFClose(t);
  return lumitest::ReadFileBytes(path);
}

// A JPEG strip of 32766 x 32767 holding the scan of a 16 x 16 picture, without its end
// marker: libtiff writes the small one, whose sizes are then raised in the directory and in
// the JPEG header.
Bytes CutJpegStrip() {
  lumitest::TempDir dir;
  const std::string path = (dir / "jpeg.tif").string();
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return {};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 16);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 16);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
  uint8_t row[16];
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint8_t x = 0; x < 16; ++x) row[x] = static_cast<uint8_t>(x * 16 + y);
    TIFFWriteScanline(t, row, y, 0);
  }
  TIFFClose(t);
  Bytes b = lumitest::ReadFileBytes(path);
  auto get = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint32_t{b[at + static_cast<size_t>(i)]} << (8 * i);
    return v;
  };
  auto set = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  const size_t ifd = get(4, 4);
  size_t strip = 0, count = 0;
  for (size_t e = ifd + 2; e < ifd + 2 + 12 * get(ifd, 2); e += 12) {
    const uint32_t tag = get(e, 2);
    const int width = get(e + 2, 2) == kShort ? 2 : 4;
    if (tag == 256) set(e + 8, 32766, width);
    if (tag == 257 || tag == 278) set(e + 8, 32767, width);
    if (tag == 273) strip = get(e + 8, width);
    if (tag == 279) count = e + 8;
  }
  for (size_t at = strip; at + 9 < b.size(); ++at)
    if (b[at] == 0xff && b[at + 1] == 0xc0) {  // the frame: precision, height, width
      b[at + 5] = 32767 >> 8, b[at + 6] = 32767 & 0xff, b[at + 7] = 32766 >> 8, b[at + 8] = 32766 & 0xff;
      break;
    }
  set(count, get(count, 4) - 2, 4);
  return b;
}

// The page as read: one bit with ink 1, or the darkness as the grey index.
bool ShowsThePage(const CPixMap& image, int32_t scale) {
  if (image.Width() != kA4Width / scale || image.Height() != kA4Height / scale) return false;
  const bool bits = image.GetDepth() == 1;
  size_t rowBytes = 0;
  std::vector<uint8_t> want = PageRaster(bits ? 1 : 8, scale, rowBytes);
  if (!bits)
    for (uint8_t& v : want) v = static_cast<uint8_t>(255 - v);
  for (int32_t y = 0; y < image.Height(); ++y)
    if (std::memcmp(image.RowAddress(y), want.data() + static_cast<size_t>(y) * rowBytes, rowBytes) != 0)
      return false;
  return true;
}

// An A4 page that must open with its pixels, at a scale.
ReadRow PageRow(const char* what, const PageFile& f, const Expected& want) {
  if (f.compression == COMPRESSION_JPEG)
    // libtiff's quality 75 loses the paper's grain: 4.6 levels on average.
    return {what, [f] { return WritePage(f); }, want,
            [](const CPixMap& image) { return ShowsA4Darkness(image, 6); }, true};
  return {what, [f] { return WritePage(f); }, want,
          [scale = f.scale](const CPixMap& image) { return ShowsThePage(image, scale); }, true};
}

}  // namespace

TEST(TiffReads, EachFileCostsWhatItsDataHolds) {
  // The picture a header declares is made (within 32,767 a side) and held, but no buffer
  // besides it is sized from the header, and nothing is written past what the data holds.
  const int64_t page8 = int64_t{32766} * 32767;
  const int64_t a4 = int64_t{kA4Width} * kA4Height;
  const std::vector<ReadRow> rows = {
      {"160 bytes: a tile of 65536 x 65536 for a 64 x 64 picture",
       [] { return GreyTile(64, 64, 65536, 65536, CutDeflate(26)); },
       {ErrCode::kInternalCheck, 0, 0}},
      // Of a tile only the rows inside the picture are decoded.
      {"a tile of 16384 x 16384 for a 64 x 64 picture, its data cut",
       [] { return GreyTile(64, 64, 16384, 16384, CutDeflate(500)); },
       {ErrCode::kInternalCheck, kMB, kMB}},
      {"222 bytes: one deflated strip of 32766 x 32767 cut to 100 bytes",
       [] { return GreyStrip(32766, 32767, 8, 100, CutDeflate(100)); },
       {ErrCode::kInternalCheck, page8, 0}},
      {"that strip with a byte count past the file's end",
       [] { return GreyStrip(32766, 32767, 8, 10 << 20, CutDeflate(100)); },
       {ErrCode::kInternalCheck, page8, 0}},
      // libtiff's colour reader clears its strip buffer first: the strip is decoded before,
      // into memory written only as far as the data goes.
      {"a 16-bit grey strip of 16383 x 32767 cut to 100 bytes",
       [] { return GreyStrip(16383, 32767, 16, 100, CutDeflate(100)); },
       {kNoImage, int64_t{16383} * 2 * 32767, 0}},
      // The JPEG codec makes up the rows its data does not hold, telling of it in a warning.
      {"a JPEG strip of 32766 x 32767 whose data stops after 16 x 16 pixels",
       CutJpegStrip,
       {ErrCode::kInternalCheck, page8, 0}},
      // Ordinary big pages open, at the cost of the page.
      PageRow("A4 at 600 dpi, G4 in one strip", {1, COMPRESSION_CCITTFAX4, 7016}, {kOpened, a4 / 8, a4 / 8}),
      PageRow("A4 at 600 dpi, 8-bit LZW in strips of 8 KB", {8, COMPRESSION_LZW}, {kOpened, a4, a4}),
      PageRow("A4 at 600 dpi, 8-bit deflate in one strip", {8, COMPRESSION_ADOBE_DEFLATE, 7016},
              {kOpened, a4, a4}),
      PageRow("A4 at 600 dpi, 8-bit deflate in tiles of 256", {8, COMPRESSION_ADOBE_DEFLATE, 0, 256},
              {kOpened, a4, a4}),
      PageRow("A4 at 600 dpi, 8-bit JPEG in strips of 8 KB", {8, COMPRESSION_JPEG}, {kOpened, a4, a4}),
      // The first page is read; the other nineteen are not looked at.
      PageRow("20 pages of A4 at 600 dpi, G4", {1, COMPRESSION_CCITTFAX4, 7016, 0, 20},
              {kOpened, a4 / 8, a4 / 8, kMB}),
      // libtiff's colour reader: its colours, its strip, and the grey picture made of them.
      PageRow("A4 at 300 dpi, 16-bit grey deflate in one strip",
              {16, COMPRESSION_ADOBE_DEFLATE, 3508, 0, 1, 2}, {kOpened, a4 / 4 * 7, a4 / 4 * 7}),
  };
  ExpectReads(ReadTiffData, rows);
}
