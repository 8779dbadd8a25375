// TIFF through libtiff, from and to memory. libtiff's messages go to a handler of this file
// only (never the process-wide handlers, which other code may use), its allocations are
// capped, and nothing that can throw runs inside its frames.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <tiffio.h>

#include "foundation/errors.h"
#include "imagedoc/io/image_file_converter.h"
#include "imagedoc/io/raster_converters.h"
#include "pixmap/core/pix_map.h"

namespace {

// A file held in memory: read from given bytes, or written into a growing buffer.
struct MemFile {
  const uint8_t* data = nullptr;
  std::vector<uint8_t>* out = nullptr;
  uint64_t size = 0;
  uint64_t pos = 0;
  // libtiff's JPEG codec tells of scan data that stops before its end only in a warning, and
  // makes up the rows that are missing.
  bool jpegDataEnded = false;
};

tmsize_t MemRead(thandle_t h, void* buffer, tmsize_t count) {
  auto* f = static_cast<MemFile*>(h);
  if (count < 0 || f->pos >= f->size) return 0;
  const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(count), f->size - f->pos);
  const uint8_t* src = f->out ? f->out->data() : f->data;
  std::memcpy(buffer, src + f->pos, n);
  f->pos += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t MemWrite(thandle_t h, void* buffer, tmsize_t count) {
  auto* f = static_cast<MemFile*>(h);
  if (!f->out || count < 0) return -1;
  const uint64_t end = f->pos + static_cast<uint64_t>(count);
  try {
    if (end > f->out->size()) f->out->resize(end);
  } catch (...) {
    return -1;
  }
  std::memcpy(f->out->data() + f->pos, buffer, static_cast<size_t>(count));
  f->pos = end;
  f->size = std::max(f->size, end);
  return count;
}

toff_t MemSeek(thandle_t h, toff_t offset, int whence) {
  auto* f = static_cast<MemFile*>(h);
  uint64_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->size : 0;
  const uint64_t target = base + offset;
  // Reading never moves past the end; writing may (the gap reads as zeros).
  if (!f->out && target > f->size) return static_cast<toff_t>(-1);
  if (target > (uint64_t{1} << 32)) return static_cast<toff_t>(-1);
  f->pos = target;
  return target;
}

int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemFile*>(h)->size; }

// Reading maps the bytes, so uncompressed strips are not copied twice.
int MemMap(thandle_t h, void** base, toff_t* size) {
  auto* f = static_cast<MemFile*>(h);
  if (f->out) return 0;
  *base = const_cast<uint8_t*>(f->data);
  *size = f->size;
  return 1;
}
void MemUnmap(thandle_t, void*, toff_t) {}

int Silent(TIFF*, void*, const char*, const char*, va_list) { return 1; }

int NoteWarning(TIFF*, void* file, const char* module, const char* format, va_list args) {
  if (!module || std::strcmp(module, "JPEGLib") != 0) return 1;
  char text[200];
  std::vsnprintf(text, sizeof text, format, args);
  if (std::strstr(text, "Premature end of JPEG")) static_cast<MemFile*>(file)->jpegDataEnded = true;
  return 1;
}

bool DataEnded(TIFF* tif) { return static_cast<MemFile*>(TIFFClientdata(tif))->jpegDataEnded; }

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Allocations of libtiff beyond this fail: a page of 32767 x 32767 bytes stays possible.
constexpr tmsize_t kMaxSingleAlloc = tmsize_t{1} << 30;

TiffPtr OpenMem(MemFile& f, const char* mode) {
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  if (!opts) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(opts, Silent, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, NoteWarning, &f);
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts, kMaxSingleAlloc);
  TIFF* t = TIFFClientOpenExt("image", mode, &f, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap,
                              opts);
  TIFFOpenOptionsFree(opts);
  return TiffPtr(t);
}

[[noreturn]] void RowReadFailed() { throw PixMapException(ErrCode::kInternalCheck, "TIFF row cannot be read"); }

// Palette images: the colour map read as 8 bits per component (16-bit maps by their high
// byte), with white arranged to be index 0. Answers the index white came from (0 when it was
// there already or the palette is kept as it is).
int32_t ReadColorMap(TIFF* tif, int32_t depth, PaletteRef& palette) {
  uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b) return 0;
  const int32_t n = 1 << depth;
  bool sixteen = false;
  for (int32_t i = 0; i < n; ++i) sixteen = sixteen || r[i] > 255 || g[i] > 255 || b[i] > 255;
  const int shift = sixteen ? 8 : 0;
  palette = NewPalette(n);
  for (int32_t i = 0; i < n; ++i)
    palette->SetEntry(i, PaletteEntry{static_cast<uint8_t>(r[i] >> shift), static_cast<uint8_t>(g[i] >> shift),
                                      static_cast<uint8_t>(b[i] >> shift), 0});
  auto isWhite = [&](int32_t i) {
    const PaletteEntry& e = palette->Entry(i);
    return e.red == 255 && e.green == 255 && e.blue == 255;
  };
  if (isWhite(0)) return 0;
  for (int32_t i = n - 1; i >= 1; --i) {
    if (!isWhite(i)) continue;
    PaletteEntry first = palette->Entry(0);
    palette->SetEntry(0, palette->Entry(i));
    palette->SetEntry(i, first);
    return i;
  }
  // No white: the palette stays (an appended white entry would need a value the depth cannot
  // hold).
  return 0;
}

// Exchanges the pixel values 0 and `other` over the whole image.
void SwapIndexes(CPixMap& image, uint32_t other) {
  const int32_t w = image.Width();
  std::vector<uint32_t> row(static_cast<size_t>(w));
  for (int32_t y = 0; y < image.Height(); ++y) {
    image.GetRowRaw(0, y, w, row.data(), 0);
    for (uint32_t& v : row) v = v == 0 ? other : v == other ? 0 : v;
    image.PutRowRaw(0, y, w, row.data());
  }
}

// Memory for bytes that are written before they are read, taken from the allocator as it
// comes: a buffer sized from a header then costs what the data fills of it, not its size.
using Bytes = std::unique_ptr<uint8_t[]>;
Bytes Uncleared(size_t n) { return Bytes(new uint8_t[n]); }

// Strips up to this size are decoded whole, larger ones row by row (but for codecs that give
// no single rows).
constexpr size_t kWholeStrip = size_t{1} << 20;

// Rows of one-sample images and of 8-bit RGB(A), strip by strip or tile by tile. Each piece of
// a row goes to `put(y, firstByte, bytes, count)`, its bytes packed as in the row of
// `width` pixels; a row's pieces come left to right, its last one ending the row.
template <class Put>
void ReadRows(TIFF* tif, int32_t width, int32_t height, size_t bitsPerPixel, Put&& put) {
  const size_t rowBytes = (static_cast<size_t>(width) * bitsPerPixel + 7) / 8;
  const auto rows = static_cast<uint32_t>(height);
  if (TIFFIsTiled(tif)) {
    uint32_t tw = 0, th = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    const tmsize_t tileSize = TIFFTileSize(tif);
    const tmsize_t tileRow = TIFFTileRowSize(tif);
    // A tile libtiff would not hold is refused before anything is made for it.
    if (tw == 0 || th == 0 || tileSize <= 0 || tileRow <= 0 || tileSize > kMaxSingleAlloc) RowReadFailed();
    // Only the tile's rows inside the picture are decoded.
    const size_t stride = static_cast<size_t>(tileRow);
    Bytes tile = Uncleared(stride * std::min(th, rows));
    for (uint32_t y0 = 0; y0 < rows; y0 += th) {
      const uint32_t n = std::min(th, rows - y0);
      const auto want = static_cast<tmsize_t>(stride * n);
      for (uint32_t x0 = 0; x0 < static_cast<uint32_t>(width); x0 += tw) {
        // Tiles start on whole bytes only for depths of 8 and more, or aligned widths.
        const size_t startBit = x0 * bitsPerPixel;
        if (startBit % 8) RowReadFailed();
        const size_t start = startBit / 8;
        if (TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x0, y0, 0, 0), tile.get(), want) < want ||
            DataEnded(tif))
          RowReadFailed();
        const size_t count = std::min(stride, rowBytes - start);
        for (uint32_t r = 0; r < n; ++r)
          put(static_cast<int32_t>(y0 + r), start, tile.get() + r * stride, count);
      }
    }
    return;
  }
  uint32_t rowsPerStrip = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  rowsPerStrip = std::min(std::max<uint32_t>(rowsPerStrip, 1), rows);
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  const tmsize_t scanline = TIFFScanlineSize(tif);
  if (scanline <= 0 || static_cast<size_t>(scanline) < rowBytes) RowReadFailed();
  const size_t stride = static_cast<size_t>(scanline);
  if (stride * rowsPerStrip > kWholeStrip && compression != COMPRESSION_JBIG) {
    // Row by row, so that a strip whose data stops early costs the rows it held.
    Bytes row = Uncleared(stride);
    for (uint32_t y = 0; y < rows; ++y) {
      if (TIFFReadScanline(tif, row.get(), y, 0) < 0 || DataEnded(tif)) RowReadFailed();
      put(static_cast<int32_t>(y), 0, row.get(), rowBytes);
    }
    return;
  }
  Bytes strip = Uncleared(stride * rowsPerStrip);
  for (uint32_t y0 = 0; y0 < rows; y0 += rowsPerStrip) {
    const uint32_t n = std::min(rowsPerStrip, rows - y0);
    const auto want = static_cast<tmsize_t>(stride * n);
    if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y0, 0), strip.get(), want) < want || DataEnded(tif))
      RowReadFailed();
    for (uint32_t r = 0; r < n; ++r) put(static_cast<int32_t>(y0 + r), 0, strip.get() + r * stride, rowBytes);
  }
}

std::unique_ptr<CPixMap> ReadIndexed(TIFF* tif, int32_t width, int32_t height, int32_t depth, uint16_t photometric,
                                     ImageSizeCheck sizeCheck, void* context) {
  PaletteRef palette;
  int32_t white = 0;
  if (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) {
    if (depth > 1) palette = StandardPaletteOfDepth(depth, true);
  } else if (photometric == PHOTOMETRIC_PALETTE) {
    white = ReadColorMap(tif, depth, palette);
    if (depth == 1) palette.reset();  // one bit is ink or paper whatever the map says
  } else if (depth > 1) {
    palette = StandardPaletteOfDepth(depth, false);
  }
  if (sizeCheck && !sizeCheck(context, width, height, depth)) return nullptr;
  std::unique_ptr<CPixMap> image = NewImageForReading(width, height, depth, palette);
  const size_t rowBytes = (static_cast<size_t>(width) * depth + 7) / 8;
  const size_t padding = static_cast<size_t>(image->GetRowBytes()) - rowBytes;
  const bool invert = photometric == PHOTOMETRIC_MINISBLACK;  // so that 0 is white
  ReadRows(tif, width, height, static_cast<size_t>(depth),
           [&](int32_t y, size_t at, const uint8_t* src, size_t n) {
             uint8_t* dst = image->RowAddress(y) + at;
             if (invert) {
               for (size_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(~src[i]);
             } else {
               std::memcpy(dst, src, n);
             }
             if (at + n == rowBytes) std::memset(dst + n, 0, padding);
           });
  image->ClearRowPadding();
  if (white != 0) SwapIndexes(*image, static_cast<uint32_t>(white));
  return image;
}

// 8-bit RGB and RGBA as stored: alpha is taken as it is, never multiplied in.
std::unique_ptr<CPixMap> ReadRGB8(TIFF* tif, int32_t width, int32_t height, int32_t samples, ImageSizeCheck sizeCheck,
                                  void* context) {
  if (sizeCheck && !sizeCheck(context, width, height, 32)) return nullptr;
  std::unique_ptr<CPixMap> image = NewImageForReading(width, height, 32, nullptr);
  ReadRows(tif, width, height, static_cast<size_t>(samples) * 8,
           [&](int32_t y, size_t at, const uint8_t* src, size_t n) {
             uint8_t* dst = image->RowAddress(y) + at / static_cast<size_t>(samples) * 4;
             for (const uint8_t* end = src + n; src != end; src += samples, dst += 4) {
               dst[0] = src[2];
               dst[1] = src[1];
               dst[2] = src[0];
               dst[3] = samples == 4 ? src[3] : 255;
             }
           });
  return image;
}

// libtiff's colour reader clears a buffer of a whole strip or tile before it decodes the
// first one. Where that buffer is large, the first strip or tile of each plane is decoded here
// first into memory that is not cleared: data that stops early then fails at the cost of what
// it held, and data that holds pays the clearing.
bool FirstPiecesDecode(TIFF* tif) {
  const bool tiled = TIFFIsTiled(tif);
  const tmsize_t size = tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
  if (size <= 0 || size > kMaxSingleAlloc) return false;
  if (static_cast<size_t>(size) <= kWholeStrip) return true;
  uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  const uint32_t planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
  const uint32_t pieces = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  if (planes == 0 || pieces < planes) return false;
  Bytes buffer = Uncleared(static_cast<size_t>(size));
  for (uint32_t p = 0; p < planes; ++p) {
    const uint32_t first = p * (pieces / planes);
    const tmsize_t got = tiled ? TIFFReadEncodedTile(tif, first, buffer.get(), size)
                               : TIFFReadEncodedStrip(tif, first, buffer.get(), size);
    if (got != size || DataEnded(tif)) return false;
  }
  return true;
}

// Everything else through libtiff's colour reader, top row first.
std::unique_ptr<CPixMap> ReadAsColours(TIFF* tif, int32_t width, int32_t height, int32_t depth,
                                       ImageSizeCheck sizeCheck, void* context) {
  if (sizeCheck && !sizeCheck(context, width, height, depth)) return nullptr;
  char message[1024];
  if (!TIFFRGBAImageOK(tif, message)) return nullptr;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (count > (size_t{1} << 29)) return nullptr;  // beyond what one image of colours may take
  if (!FirstPiecesDecode(tif)) return nullptr;
  std::unique_ptr<uint32_t, decltype(&std::free)> words(static_cast<uint32_t*>(std::malloc(count * 4)), &std::free);
  if (!words) throw std::bad_alloc();
  if (!TIFFReadRGBAImageOriented(tif, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                 words.get(), ORIENTATION_TOPLEFT, 1) ||
      DataEnded(tif))
    return nullptr;
  // libtiff packs red in the low byte; the image keeps blue there.
  for (uint32_t* w = words.get(); w != words.get() + count; ++w)
    *w = (*w & 0xff00ff00u) | (*w & 0xffu) << 16 | (*w >> 16 & 0xffu);
  if (depth == 8) {
    auto image = std::make_unique<CPixMap>(plat::Rect{0, 0, width, height}, 8, StandardPaletteOfDepth(8, true));
    if (!image->HasPixels()) throw std::bad_alloc();
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* dst = image->RowAddress(y);
      const uint32_t* src = words.get() + static_cast<size_t>(y) * width;
      for (int32_t x = 0; x < width; ++x) dst[x] = static_cast<uint8_t>(255 - (src[x] >> 16 & 0xff));
    }
    return image;
  }
  // The image takes the words over (or frees them) and clears the pointer; when it cannot be
  // made they stay ours to free.
  uint32_t* buffer = words.get();
  auto colours = std::make_unique<CPixMap>(plat::Rect{0, 0, width, height}, 32, nullptr, buffer, true);
  if (!buffer) (void)words.release();
  if (depth == 32) return colours;
  auto image = std::make_unique<CPixMap>(plat::Rect{0, 0, width, height}, depth);
  if (!image->HasPixels()) throw std::bad_alloc();
  image->CopyFrom(*colours);
  return image;
}

std::unique_ptr<CPixMap> ReadTiff(TIFF* tif, ImageSizeCheck sizeCheck, void* context) {
  uint32_t width = 0, height = 0;
  uint16_t samples = 1, bits = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height)) return nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  if (width == 0 || height == 0) return nullptr;
  // Larger than any size the check lets through; keeps the arithmetic below in range.
  const int32_t w = static_cast<int32_t>(std::min<uint32_t>(width, 0x10000));
  const int32_t h = static_cast<int32_t>(std::min<uint32_t>(height, 0x10000));
  if (samples == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8))
    return ReadIndexed(tif, w, h, bits, photometric, sizeCheck, context);
  if (bits == 8 && (samples == 3 || samples == 4) && photometric == PHOTOMETRIC_RGB && planar == PLANARCONFIG_CONTIG)
    return ReadRGB8(tif, w, h, samples, sizeCheck, context);
  const int32_t depth = samples == 3 && bits == 5 ? 16 : samples == 1 ? 8 : 32;
  return ReadAsColours(tif, w, h, depth, sizeCheck, context);
}

}  // namespace

std::unique_ptr<CPixMap> ReadTiffData(const uint8_t* data, size_t size, ImageSizeCheck sizeCheck, void* context) {
  MemFile f;
  f.data = data;
  f.size = size;
  TiffPtr tif = OpenMem(f, "r");
  if (!tif) return nullptr;
  return ReadTiff(tif.get(), sizeCheck, context);
}

std::unique_ptr<CPixMap> ReadTiffFile(const std::string& path, ImageSizeCheck sizeCheck, void* context) {
  MemHandlePtr bytes = ReadWholeFile(path);
  return bytes ? ReadTiffData(bytes->data, bytes->size, sizeCheck, context) : nullptr;
}

bool WriteTiffData(const CPixMap& image, LStream& out) {
  if (!image.HasPixels()) return false;
  const int32_t depth = image.GetDepth();
  const int32_t width = image.Width();
  const int32_t height = image.Height();
  std::vector<uint8_t> bytes;
  MemFile f;
  f.out = &bytes;
  TiffPtr tif = OpenMem(f, "w");
  if (!tif) return false;
  TIFF* t = tif.get();
  bool ok = TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height)) &&
            TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
  uint16_t compression = COMPRESSION_NONE;
  size_t rowBytes = 0;
  if (depth == 16 || depth == 32) {
    const uint16_t samples = depth == 32 ? 4 : 3;
    ok = ok && TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    if (depth == 32) {
      // Straight (unassociated) alpha: the pixels are never multiplied by it.
      const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
      ok = ok && TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    ok = ok && TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    rowBytes = static_cast<size_t>(width) * samples;
  } else if (depth == 1) {
    compression = COMPRESSION_CCITTFAX4;
    ok = ok && TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1) && TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1) &&
         TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    rowBytes = (static_cast<size_t>(width) + 7) / 8;
  } else {
    ok = ok && TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, depth) && TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1) &&
         TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    rowBytes = (static_cast<size_t>(width) * depth + 7) / 8;
  }
  // Bits most significant first: the fill order every reader must take (with the other one,
  // common readers refuse palettes below 8 bits and RGBA, or reverse the bits of every byte).
  ok = ok && TIFFSetField(t, TIFFTAG_COMPRESSION, compression) && TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) &&
       TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
       TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
       TIFFSetField(t, TIFFTAG_ROWSPERSTRIP,
                    compression == COMPRESSION_CCITTFAX4 ? static_cast<uint32_t>(height) : TIFFDefaultStripSize(t, 0));
  if (ok && depth >= 2 && depth <= 8) {
    // 16-bit components, as every reader expects.
    const size_t n = size_t{1} << depth;
    std::vector<uint16_t> r(n, 0), g(n, 0), b(n, 0);
    if (const LogPalette* p = image.GetIndexedPalette()) {
      for (size_t i = 0; i < n && i < p->Count(); ++i) {
        r[i] = static_cast<uint16_t>(p->Entry(static_cast<int>(i)).red * 257);
        g[i] = static_cast<uint16_t>(p->Entry(static_cast<int>(i)).green * 257);
        b[i] = static_cast<uint16_t>(p->Entry(static_cast<int>(i)).blue * 257);
      }
    } else {
      r[0] = g[0] = b[0] = 0xffff;
    }
    ok = TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
  }
  std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(t)) * 2 + 4, 0);
  std::vector<SColorRGBA> colours(depth >= 16 ? static_cast<size_t>(width) : 0);
  if (line.size() < rowBytes) ok = false;
  for (int32_t y = 0; ok && y < height; ++y) {
    if (depth >= 16) {
      image.GetRowRGBA(0, y, width, colours.data());
      const size_t samples = depth == 32 ? 4 : 3;
      for (int32_t x = 0; x < width; ++x) {
        const SColorRGBA c = colours[static_cast<size_t>(x)];
        uint8_t* p = line.data() + static_cast<size_t>(x) * samples;
        p[0] = c.red;
        p[1] = c.green;
        p[2] = c.blue;
        if (samples == 4) p[3] = c.alpha;
      }
    } else {
      std::memcpy(line.data(), image.RowAddress(image.GetBounds().top + y), rowBytes);
    }
    ok = TIFFWriteScanline(t, line.data(), static_cast<uint32_t>(y), 0) == 1;
  }
  if (ok) ok = TIFFFlush(t) == 1;
  tif.reset();  // closes; writes the directory
  if (!ok || bytes.empty() || bytes.size() > 0x7fffffff) return false;
  int32_t count = static_cast<int32_t>(bytes.size());
  return out.PutBytes(bytes.data(), count) == 0 && count == static_cast<int32_t>(bytes.size());
}
