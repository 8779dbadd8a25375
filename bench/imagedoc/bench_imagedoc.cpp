// Opening scanned pages: our JPEG, TIFF and GIF converters against bare decode loops of the same
// libraries on the same files, and our bitmap reader against stb_image's. The page is A4 at 600
// dpi (4960 x 7016), lines of text drawn with FreeType from fonts in Debian packages, saved once
// as a grey and a colour JPEG of quality 90 (the grey one also progressive, in 94 scans: every
// coefficient its own scan, then refined, what a scan-rich writer makes), a 1-bit G4 TIFF (white
// is zero, one strip) and an 8-bit LZW TIFF (black is zero, the default strips). Both sides read
// the file into memory and decode it into a fresh buffer of the image's size (ours: the image's
// rows, allocated without clearing; the reference: a malloc of the same size), so both pay the
// same page faults. Ours also checks the size, builds the image and, for a grey TIFF whose black
// is zero, turns the bytes over so that 0 is white. The GIF is the page's darkness in 256 greys
// (white at index 0, as scanners write them for us), decoded by the reference with DGifSlurp; the
// bitmap is the colour page in 24 bits, bottom row first, which stbi_load turns into 32-bit
// pixels as we do. The counter `equal` is 1 when both decodes gave the same pixels. A further row
// decodes the grey JPEG bare to 8 bits, what a grey page costs at least, beside the 32 bits the
// program opens.

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gif_lib.h>
#include <jpeglib.h>
#include <stb_image.h>
#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "imagedoc/io/raster_converters.h"
#include "jpeg_fixtures.h"
#include "pixmap/core/pix_map.h"

namespace {

constexpr int32_t kW = 4960, kH = 7016;

const char* const kFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
};
const char kText[] =
    "Sphinx of black quartz, judge my vow. The five boxing wizards jump quickly. 0123456789 "
    "Pack my box with five dozen liquor jugs! How vexingly quick daft zebras jump; ";

// Darkness per pixel (0 paper .. 255 ink): text lines at three sizes, anti-aliased.
std::vector<uint8_t> RenderPage() {
  std::vector<uint8_t> ink(size_t{kW} * kH, 0);
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) return ink;
  int32_t line = 0;
  int32_t base = 250;
  for (const char* path : kFonts) {
    FT_Face face;
    if (!std::filesystem::exists(path) || FT_New_Face(lib, path, 0, &face)) continue;
    for (int32_t size : {100, 60, 140}) {
      FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
      for (int32_t n = 0; n < 6 && base < kH - 100; ++n, ++line, base += size * 3 / 2) {
        int32_t x = 200;
        for (size_t i = static_cast<size_t>(line) * 7; x < kW - 200; ++i) {
          const char ch = kText[i % (sizeof kText - 1)];
          if (FT_Load_Char(face, static_cast<unsigned char>(ch), FT_LOAD_RENDER)) continue;
          const FT_Bitmap& bm = face->glyph->bitmap;
          for (unsigned r = 0; r < bm.rows; ++r)
            for (unsigned c = 0; c < bm.width; ++c) {
              const int32_t px = x + face->glyph->bitmap_left + static_cast<int32_t>(c);
              const int32_t py = base - face->glyph->bitmap_top + static_cast<int32_t>(r);
              if (px >= 0 && px < kW && py >= 0 && py < kH) {
                uint8_t& d = ink[static_cast<size_t>(py) * kW + px];
                d = std::max(d, bm.buffer[r * static_cast<unsigned>(bm.pitch) + c]);
              }
            }
          x += static_cast<int32_t>(face->glyph->advance.x >> 6);
        }
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return ink;
}

std::string Folder() {
  static const std::string folder = [] {
    std::string f = (std::filesystem::temp_directory_path() / "lumi-bench-imagedoc").string();
    std::filesystem::create_directories(f);
    return f;
  }();
  return folder;
}

void WriteJpeg(const std::string& path, const std::vector<uint8_t>& ink, bool colour,
               const std::vector<jpeg_scan_info>& scans = {}) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  FILE* f = std::fopen(path.c_str(), "wb");
  jpeg_stdio_dest(&c, f);
  c.image_width = kW;
  c.image_height = kH;
  c.input_components = colour ? 3 : 1;
  c.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  if (!scans.empty()) {
    c.scan_info = scans.data();
    c.num_scans = static_cast<int>(scans.size());
  }
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t{kW} * 3);
  for (int32_t y = 0; y < kH; ++y) {
    const uint8_t* src = ink.data() + static_cast<size_t>(y) * kW;
    for (int32_t x = 0; x < kW; ++x) {
      const uint8_t v = static_cast<uint8_t>(255 - src[x]);
      if (!colour) {
        row[static_cast<size_t>(x)] = v;
        continue;
      }
      // A colour cast that drifts over the page.
      uint8_t* p = &row[static_cast<size_t>(x) * 3];
      p[0] = v;
      p[1] = static_cast<uint8_t>(v * (200 + y % 56) / 255);
      p[2] = static_cast<uint8_t>(v * (180 + x % 76) / 255);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
}

void WriteTiff(const std::string& path, const std::vector<uint8_t>& ink, bool bilevel) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kW);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kH);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bilevel ? 1 : 8);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, bilevel ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_COMPRESSION, bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, bilevel ? kH : TIFFDefaultStripSize(t, 0));
  std::vector<uint8_t> row(kW);
  for (int32_t y = 0; y < kH; ++y) {
    const uint8_t* src = ink.data() + static_cast<size_t>(y) * kW;
    if (bilevel) {
      std::fill(row.begin(), row.end(), 0);
      for (int32_t x = 0; x < kW; ++x)
        if (src[x] >= 128) row[static_cast<size_t>(x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
    } else {
      for (int32_t x = 0; x < kW; ++x) row[static_cast<size_t>(x)] = static_cast<uint8_t>(255 - src[x]);
    }
    TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0);
  }
  TIFFClose(t);
}

void WriteGif(const std::string& path, const std::vector<uint8_t>& ink) {
  int error = 0;
  GifFileType* g = EGifOpenFileName(path.c_str(), false, &error);
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<GifByteType>(255 - i);
    map->Colors[i] = GifColorType{v, v, v};
  }
  EGifPutScreenDesc(g, kW, kH, 8, 0, map);
  EGifPutImageDesc(g, 0, 0, kW, kH, false, nullptr);
  std::vector<GifPixelType> row(kW);
  for (int32_t y = 0; y < kH; ++y) {
    std::memcpy(row.data(), ink.data() + static_cast<size_t>(y) * kW, kW);
    EGifPutLine(g, row.data(), kW);
  }
  EGifCloseFile(g, &error);
  GifFreeMapObject(map);
}

void WriteBmp24(const std::string& path, const std::vector<uint8_t>& ink) {
  const uint32_t stride = (kW * 3 + 3) & ~3u, bytes = stride * kH;
  std::vector<uint8_t> file(54 + size_t{bytes}, 0);
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) file[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put(2, 54 + bytes, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, kW, 4);
  put(22, kH, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  put(34, bytes, 4);
  for (int32_t y = 0; y < kH; ++y) {
    const uint8_t* src = ink.data() + static_cast<size_t>(kH - 1 - y) * kW;
    uint8_t* out = file.data() + 54 + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < kW; ++x) {
      const auto v = static_cast<uint8_t>(255 - src[x]);
      out[3 * x] = static_cast<uint8_t>(v * (180 + x % 76) / 255);
      out[3 * x + 1] = static_cast<uint8_t>(v * (200 + y % 56) / 255);
      out[3 * x + 2] = v;
    }
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
}

enum Input { kGreyJpeg, kColourJpeg, kG4Tiff, kLzwTiff, kGreyGif, kColourBmp, kProgressiveJpeg };

const std::string& InputFile(int which) {
  static std::vector<std::string> files;
  if (files.empty()) {
    const std::vector<uint8_t> ink = RenderPage();
    files = {Folder() + "/grey.jpg", Folder() + "/colour.jpg", Folder() + "/g4.tif", Folder() + "/lzw.tif",
             Folder() + "/grey.gif", Folder() + "/colour.bmp", Folder() + "/progressive.jpg"};
    WriteJpeg(files[kGreyJpeg], ink, false);
    WriteJpeg(files[kColourJpeg], ink, true);
    WriteTiff(files[kG4Tiff], ink, true);
    WriteTiff(files[kLzwTiff], ink, false);
    WriteGif(files[kGreyGif], ink);
    WriteBmp24(files[kColourBmp], ink);
    WriteJpeg(files[kProgressiveJpeg], ink, false, lumitest::NinetyFourGreyScans());
  }
  return files[static_cast<size_t>(which)];
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> bytes(std::filesystem::file_size(path));
  FILE* f = std::fopen(path.c_str(), "rb");
  const size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  bytes.resize(n);
  return bytes;
}

struct Freer {
  void operator()(uint8_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t, Freer>;

// The reference JPEG loop: the file into memory, rows of blue, green, red and alpha into one
// buffer, or of one grey byte a pixel (what a grey page needs at least).
Buffer DecodeJpegBare(const std::string& path, bool grey8 = false) {
  const std::vector<uint8_t> bytes = ReadAll(path);
  jpeg_decompress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, bytes.data(), bytes.size());
  jpeg_read_header(&c, TRUE);
  c.out_color_space = grey8 ? JCS_GRAYSCALE : JCS_EXT_BGRA;
  jpeg_start_decompress(&c);
  const size_t stride = size_t{c.output_width} * (grey8 ? 1 : 4);
  Buffer out(static_cast<uint8_t*>(std::malloc(stride * c.output_height)));
  std::vector<JSAMPROW> rows(c.output_height);
  for (size_t y = 0; y < rows.size(); ++y) rows[y] = out.get() + y * stride;
  while (c.output_scanline < c.output_height)
    jpeg_read_scanlines(&c, rows.data() + c.output_scanline, c.output_height - c.output_scanline);
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  return out;
}

// The reference TIFF loop: libtiff opens the file, every strip decoded into one buffer.
Buffer DecodeTiffBare(const std::string& path, size_t& size) {
  TIFF* t = TIFFOpen(path.c_str(), "r");
  const tmsize_t strip = TIFFStripSize(t);
  const uint32_t strips = TIFFNumberOfStrips(t);
  size = static_cast<size_t>(TIFFScanlineSize(t)) * kH;
  Buffer out(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(strip) * strips)));
  size_t at = 0;
  for (uint32_t s = 0; s < strips; ++s) {
    const tmsize_t n = TIFFReadEncodedStrip(t, s, out.get() + at, -1);
    if (n > 0) at += static_cast<size_t>(n);
  }
  TIFFClose(t);
  return out;
}

// The reference GIF: DGifSlurp of the file, the first image's raster.
GifFileType* DecodeGifBare(const std::string& path) {
  int error = 0;
  GifFileType* g = DGifOpenFileName(path.c_str(), &error);
  DGifSlurp(g);
  return g;
}
void CloseGif(GifFileType* g) {
  int error = 0;
  DGifCloseFile(g, &error);
}

struct StbFreer {
  void operator()(stbi_uc* p) const { stbi_image_free(p); }
};
using StbBuffer = std::unique_ptr<stbi_uc, StbFreer>;
StbBuffer DecodeBmpStb(const std::string& path) {
  int w = 0, h = 0, n = 0;
  return StbBuffer(stbi_load(path.c_str(), &w, &h, &n, 4));
}

bool IsJpeg(int which) { return which <= kColourJpeg || which == kProgressiveJpeg; }

std::unique_ptr<CPixMap> OpenOurs(int which) {
  static CJPEGFileConverter jpeg;
  static CTIFFFileConverter tiff;
  static CGIFFileConverter gif;
  static CPictFileConverter bmp;
  CImageFileConverter& c = IsJpeg(which)        ? static_cast<CImageFileConverter&>(jpeg)
                           : which == kGreyGif  ? static_cast<CImageFileConverter&>(gif)
                           : which == kColourBmp ? static_cast<CImageFileConverter&>(bmp)
                                                 : tiff;
  return c.ReadPixMap(InputFile(which));
}

bool SamePixels(int which) {
  std::unique_ptr<CPixMap> ours = OpenOurs(which);
  if (!ours) return false;
  if (which == kGreyGif) {
    GifFileType* g = DecodeGifBare(InputFile(which));
    bool same = g->ImageCount > 0;
    for (int32_t y = 0; same && y < kH; ++y)
      same = std::memcmp(ours->RowAddress(y), g->SavedImages[0].RasterBits + static_cast<size_t>(y) * kW, kW) == 0;
    CloseGif(g);
    return same;
  }
  if (which == kColourBmp) {
    StbBuffer ref = DecodeBmpStb(InputFile(which));
    for (int32_t y = 0; y < kH; ++y) {
      const uint8_t* a = ours->RowAddress(y);
      const uint8_t* b = ref.get() + static_cast<size_t>(y) * kW * 4;
      for (int32_t x = 0; x < kW; ++x, a += 4, b += 4)
        if (a[0] != b[2] || a[1] != b[1] || a[2] != b[0] || a[3] != b[3]) return false;
    }
    return true;
  }
  if (IsJpeg(which)) {
    Buffer ref = DecodeJpegBare(InputFile(which));
    for (int32_t y = 0; y < kH; ++y)
      if (std::memcmp(ours->RowAddress(y), ref.get() + static_cast<size_t>(y) * kW * 4, size_t{kW} * 4)) return false;
    return true;
  }
  size_t size = 0;
  Buffer ref = DecodeTiffBare(InputFile(which), size);
  const size_t row = size / kH;
  for (int32_t y = 0; y < kH; ++y) {
    const uint8_t* a = ours->RowAddress(y);
    const uint8_t* b = ref.get() + static_cast<size_t>(y) * row;
    for (size_t i = 0; i < row; ++i)
      if (a[i] != (which == kLzwTiff ? static_cast<uint8_t>(~b[i]) : b[i])) return false;
  }
  return true;
}

void BM_OpenJpeg_Ours(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  InputFile(which);
  for (auto _ : state) benchmark::DoNotOptimize(OpenOurs(which));
  state.counters["equal"] = SamePixels(which);
}
void BM_OpenJpeg_LibjpegTurbo(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  InputFile(which);
  for (auto _ : state) benchmark::DoNotOptimize(DecodeJpegBare(InputFile(which)));
  state.counters["equal"] = SamePixels(which);
}
// The grey page decoded bare to 8 bits, beside the 32 bits the program opens it in; `equal`:
// every pixel of ours has that grey in blue, green and red.
void BM_OpenJpeg_LibjpegTurboGrey8(benchmark::State& state) {
  const std::string& path = InputFile(kGreyJpeg);
  for (auto _ : state) benchmark::DoNotOptimize(DecodeJpegBare(path, true));
  const std::unique_ptr<CPixMap> ours = OpenOurs(kGreyJpeg);
  const Buffer ref = DecodeJpegBare(path, true);
  bool same = ours != nullptr;
  for (int32_t y = 0; same && y < kH; ++y) {
    const uint8_t* a = ours->RowAddress(y);
    const uint8_t* b = ref.get() + static_cast<size_t>(y) * kW;
    for (int32_t x = 0; same && x < kW; ++x, a += 4) same = a[0] == b[x] && a[1] == b[x] && a[2] == b[x];
  }
  state.counters["equal"] = same;
}
void BM_OpenTiff_Ours(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  InputFile(which);
  for (auto _ : state) benchmark::DoNotOptimize(OpenOurs(which));
  state.counters["equal"] = SamePixels(which);
}
void BM_OpenTiff_Libtiff(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  size_t size = 0;
  InputFile(which);
  for (auto _ : state) benchmark::DoNotOptimize(DecodeTiffBare(InputFile(which), size));
  state.counters["equal"] = SamePixels(which);
}

void BM_OpenGif_Ours(benchmark::State& state) {
  InputFile(kGreyGif);
  for (auto _ : state) benchmark::DoNotOptimize(OpenOurs(kGreyGif));
  state.counters["equal"] = SamePixels(kGreyGif);
}
void BM_OpenGif_Giflib(benchmark::State& state) {
  InputFile(kGreyGif);
  for (auto _ : state) CloseGif(DecodeGifBare(InputFile(kGreyGif)));
  state.counters["equal"] = SamePixels(kGreyGif);
}
void BM_OpenBmp_Ours(benchmark::State& state) {
  InputFile(kColourBmp);
  for (auto _ : state) benchmark::DoNotOptimize(OpenOurs(kColourBmp));
  state.counters["equal"] = SamePixels(kColourBmp);
}
void BM_OpenBmp_Stb(benchmark::State& state) {
  InputFile(kColourBmp);
  for (auto _ : state) benchmark::DoNotOptimize(DecodeBmpStb(InputFile(kColourBmp)));
  state.counters["equal"] = SamePixels(kColourBmp);
}

BENCHMARK(BM_OpenGif_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenGif_Giflib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenBmp_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenBmp_Stb)->Unit(benchmark::kMillisecond);

// Argument: 0 grey JPEG, 1 colour JPEG, 2 G4 TIFF, 3 LZW TIFF, 6 grey progressive JPEG.
BENCHMARK(BM_OpenJpeg_Ours)->Arg(kGreyJpeg)->Arg(kColourJpeg)->Arg(kProgressiveJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenJpeg_LibjpegTurbo)
    ->Arg(kGreyJpeg)
    ->Arg(kColourJpeg)
    ->Arg(kProgressiveJpeg)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenJpeg_LibjpegTurboGrey8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTiff_Ours)->Arg(kG4Tiff)->Arg(kLzwTiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTiff_Libtiff)->Arg(kG4Tiff)->Arg(kLzwTiff)->Unit(benchmark::kMillisecond);

}  // namespace
