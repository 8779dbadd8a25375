// PNG reading and writing against a bare libpng loop with the same transforms, thresholding a
// grey scan to 1 bit against a bare SSE2 loop and Leptonica's pixThresholdToBinary, and the
// zoomed renderer drawing a view-sized section from a page-sized image.
#include "foundation/lhandlestream.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/io/pix_map_dib.h"
#include "pixmap/io/pix_map_png.h"
#include "pixmap/ops/threshold.h"

#include <benchmark/benchmark.h>
#include <emmintrin.h>
#include <leptonica/allheaders.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Reads from bytes it does not own.
class MemoryStream : public LStream {
public:
  // The stream keeps a reference to the bytes, so the vector must outlive it. Lengths are 32-bit
  // here, which limits the data to under 2 GB.
  explicit MemoryStream(const Bytes& b) : data_(b) { length_ = static_cast<int32_t>(b.size()); }
  // `count` goes in as the bytes wanted and comes out as the bytes copied. With 10 bytes left and
  // 16 wanted, 10 are copied, count becomes 10 and the result is -19; a request that is met in
  // full returns 0, even one that ends exactly at the last byte.
  int32_t GetBytes(void* buffer, int32_t& count) override {
    const int32_t n = std::clamp<int32_t>(length_ - position_, 0, count);
    std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    // Must be worked out before `count` is overwritten with the number copied.
    const bool shortRead = n < count;
    count = n;
    return shortRead ? -19 : 0;
  }

private:
  const Bytes& data_;
};

// A printed page as a scanner delivers it: white paper, dark strokes with soft edges, a little
// grain. Values are darkness 0..255 (0 paper).
std::vector<uint8_t> Page(int32_t w, int32_t h, uint32_t seed) {
  // The generator is seeded by the caller, so the same size and seed give the same page on every
  // run.
  std::vector<uint8_t> d(static_cast<size_t>(w) * h, 0);
  std::mt19937 rng(seed);
  // Shapes stand on a common base at line + 40 and are 20 to 39 rows high, so they stay between
  // line + 1 and line + 39. The loop condition therefore keeps every row written inside the page.
  for (int32_t line = 60; line + 40 < h; line += 70) {
    // A shape is at most 31 pixels wide (8 + 23), so its last column is x + 30, which this
    // condition keeps inside the row.
    for (int32_t x = 50; x + 30 < w;) {
      const int32_t gw = 8 + static_cast<int32_t>(rng() % 24), gh = 20 + static_cast<int32_t>(rng() % 20);
      const int32_t stroke = 3 + static_cast<int32_t>(rng() % 4);
      for (int32_t y = line + 40 - gh; y < line + 40; ++y)
        for (int32_t k = 0; k < gw; ++k) {
          // Left side, right side and top are inked and the bottom stays open. A shape no wider
          // than two strokes, such as 8 pixels with strokes of 4, comes out solid.
          const bool edge = k < stroke || k >= gw - stroke || (y - (line + 40 - gh)) < stroke;
          if (edge) d[static_cast<size_t>(y) * w + x + k] = static_cast<uint8_t>(200 + rng() % 56);
        }
      x += gw + 4 + static_cast<int32_t>(rng() % 12);
      if (rng() % 9 == 0) x += 30;
    }
  }
  // Steps of 1 to 7 pixels touch about one pixel in four. The grain adds at most 11, so paper
  // stays at 11 or below and ink at 200 or above, and a cut at 128 separates them whatever the
  // grain.
  for (size_t i = 0; i < d.size(); i += 1 + rng() % 7)
    d[i] = static_cast<uint8_t>(std::min<uint32_t>(255, d[i] + static_cast<uint32_t>(rng() % 12)));
  return d;
}

std::unique_ptr<CPixMap> GreyScan(int32_t w, int32_t h) {
  auto pm = std::make_unique<CPixMap>(plat::Rect{0, 0, w, h}, 8, GetSharedInvertedGrayPalette());
  const auto page = Page(w, h, 5);
  // The page is packed at w bytes a row, while the image's rows are found through RowAddress, so
  // the copy goes row by row. Darkness is stored directly as the palette index.
  for (int32_t y = 0; y < h; ++y) std::memcpy(pm->RowAddress(y), page.data() + static_cast<size_t>(y) * w, w);
  return pm;
}

std::unique_ptr<CPixMap> MonoPage(int32_t w, int32_t h) {
  auto pm = std::make_unique<CPixMap>(plat::Rect{0, 0, w, h}, 1);
  const auto page = Page(w, h, 6);
  std::vector<uint8_t> bits(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    // One byte per pixel, 1 for ink: darkness 128 is set, 127 is not.
    for (int32_t x = 0; x < w; ++x) bits[x] = page[static_cast<size_t>(y) * w + x] >= 128;
    pm->PutRowIndices(0, y, w, bits.data());
  }
  return pm;
}

// A photo-like picture with a transparent border and a translucent band.
std::unique_ptr<CPixMap> ColourPicture(int32_t w, int32_t h) {
  auto pm = std::make_unique<CPixMap>(plat::Rect{0, 0, w, h}, 32);
  std::mt19937 rng(8);
  std::vector<uint32_t> row(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // Each call draws its own grain of -3 to 3, and the clamp keeps the sum within a byte before
      // it is shifted into place.
      const auto ch = [&](double v) {
        return static_cast<uint32_t>(std::clamp(v + static_cast<int>(rng() % 7) - 3, 0.0, 255.0));
      };
      // The border test comes first, so it wins where a band crosses it. Rows 500 to 559 are half
      // transparent from column 40 to w - 41, and rows 0 to 39 are wholly transparent.
      uint32_t alpha = 255;
      if (x < 40 || y < 40 || x >= w - 40 || y >= h - 40)
        alpha = 0;
      else if (y % 500 < 60)
        alpha = 128;
      // Alpha is the top byte, then red, green and blue. In little-endian memory that is blue,
      // green, red, alpha, which is why the bare libpng loops ask for BGR order.
      row[x] = alpha << 24 | ch(128 + 100 * std::sin(x / 300.0)) << 16 |
               ch(128 + 90 * std::cos(y / 200.0 + x / 500.0)) << 8 | ch((x + y) / 40 % 256);
    }
    pm->PutRowRaw(0, y, w, row.data());
  }
  return pm;
}

// The values are benchmark arguments as well as indexes into the image, byte and label arrays, so
// all of these must keep the same order.
enum Kind { kRGBA = 0, kGrey8 = 1, kMono = 2 };

const CPixMap& PngImage(int kind) {
  static std::unique_ptr<CPixMap> images[3];
  // Built on first use and kept until exit, so the returned reference stays valid and the
  // benchmarks can fetch it before their timed loops.
  if (!images[kind]) {
    if (kind == kRGBA) images[kind] = ColourPicture(4000, 3000);
    if (kind == kGrey8) images[kind] = GreyScan(4000, 3000);
    if (kind == kMono) images[kind] = MonoPage(4000, 3000);
  }
  return *images[kind];
}

const Bytes& PngBytes(int kind) {
  static Bytes bytes[3];
  // An empty entry means not encoded yet. Both read benchmarks decode these same bytes, so they do
  // not differ in input.
  if (bytes[kind].empty()) {
    LHandleStream s;
    WritePixMapPNG(PngImage(kind), s);
    MemHandle* h = s.GetDataHandle();
    bytes[kind].assign(h->data, h->data + h->size);
  }
  return bytes[kind];
}

void SetLabel(benchmark::State& state) {
  static const char* kNames[] = {"rgba 4000x3000", "grey8 4000x3000", "1-bit 4000x3000"};
  state.SetLabel(kNames[state.range(0)]);
}

// ---- The bare libpng loops, with the settings the library asks for ----

struct Buffer {
  // Reading uses `in` and `at`, the offset of the next byte; writing uses only `out`.
  const Bytes* in;
  size_t at;
  Bytes* out;
};

void PNGCBAPI ReadBytes(png_structp png, png_bytep data, size_t n) {
  auto* b = static_cast<Buffer*>(png_get_io_ptr(png));
  // libpng expects exactly n bytes or no return at all. png_error does not return: it jumps to the
  // setjmp point in BareRead.
  if (b->at + n > b->in->size()) png_error(png, "short");
  std::memcpy(data, b->in->data() + b->at, n);
  b->at += n;
}

void PNGCBAPI WriteBytes(png_structp png, png_bytep data, size_t n) {
  auto* b = static_cast<Buffer*>(png_get_io_ptr(png));
  b->out->insert(b->out->end(), data, data + n);
}

// Nothing to flush in memory, but the function is still needed: given a null flush, libpng falls
// back to its own, which treats the io pointer as a FILE.
void PNGCBAPI Flush(png_structp) {}

bool BareRead(const Bytes& png, std::vector<png_bytep>& rows) {
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  Buffer b{&png, 0, nullptr};
  uint8_t* pixels = nullptr;
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_read_struct(&p, &info, nullptr);
    std::free(pixels);
    return false;
  }
  png_set_read_fn(p, &b, ReadBytes);
  png_set_strip_16(p);
  png_read_info(p, info);
  // Depth and type are known only after png_read_info, and the transforms that depend on them must
  // be set before png_read_update_info.
  const int depth = png_get_bit_depth(p, info), type = png_get_color_type(p, info);
  // PNG's 1-bit grey has 0 for black, while a 1-bit image here has 1 for black.
  if (depth == 1 && type == PNG_COLOR_TYPE_GRAY) png_set_invert_mono(p);
  if (type == PNG_COLOR_TYPE_RGB_ALPHA) png_set_bgr(p);
  png_set_interlace_handling(p);
  png_read_update_info(p, info);
  // Taken after the update, so it is the size of a transformed row: for 4000 pixels, 16000 bytes
  // as RGBA, 4000 at 8 bits and 500 at 1 bit.
  const size_t rowBytes = png_get_rowbytes(p, info);
  const png_uint_32 h = png_get_image_height(p, info);
  pixels = static_cast<uint8_t*>(std::malloc(rowBytes * h));
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels + y * rowBytes;
  png_read_image(p, rows.data());
  png_read_end(p, nullptr);
  png_destroy_read_struct(&p, &info, nullptr);
  // Reading one decoded byte before the free keeps the compiler from treating the pixels as
  // unused.
  benchmark::DoNotOptimize(pixels[rowBytes * h / 2]);
  std::free(pixels);
  return true;
}

bool BareWrite(const CPixMap& image, Bytes& out) {
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  Buffer b{nullptr, 0, &out};
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, &info);
    return false;
  }
  png_set_write_fn(p, &b, WriteBytes, Flush);
  const int d = image.GetDepth();
  png_set_IHDR(p, info, image.Width(), image.Height(), d == 32 ? 8 : d,
               d == 1    ? PNG_COLOR_TYPE_GRAY
               : d == 32 ? PNG_COLOR_TYPE_RGB_ALPHA
                         : PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color plte[256];
  // The palette has to be set before png_write_info, which writes the chunks that precede the
  // pixel data.
  if (d == 8) {
    for (int i = 0; i < 256; ++i)
      plte[i] = png_color{image.GetPalette()->Entry(i).red, image.GetPalette()->Entry(i).green,
                          image.GetPalette()->Entry(i).blue};
    png_set_PLTE(p, info, plte, 256);
  }
  png_write_info(p, info);
  // Row transforms, applied as each row is written. The BGR swap affects only RGB and RGBA rows,
  // so it changes nothing at 1 or 8 bits.
  if (d == 1) png_set_invert_mono(p);
  png_set_bgr(p);
  // libpng transforms its own copy of the row, so the image behind the const_cast is not altered.
  for (int32_t y = 0; y < image.Height(); ++y)
    png_write_row(p,
                  const_cast<uint8_t*>(image.GetPixels()) + static_cast<ptrdiff_t>(y) * image.GetRowBytes());
  png_write_end(p, nullptr);
  png_destroy_write_struct(&p, &info);
  return true;
}

void BM_PngRead_Ours(benchmark::State& state) {
  const Bytes& png = PngBytes(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A new stream starts again at the first byte, and a new image makes each round pay for its
    // own pixels, as BareRead does with malloc.
    MemoryStream s(png);
    CPixMap image;
    if (ReadPixMapPNG(s, image) != 0) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(image.GetPixels());
  }
  SetLabel(state);
}

void BM_PngRead_Libpng(benchmark::State& state) {
  const Bytes& png = PngBytes(static_cast<int>(state.range(0)));
  std::vector<png_bytep> rows;
  for (auto _ : state)
    if (!BareRead(png, rows)) state.SkipWithError("read failed");
  SetLabel(state);
}

void BM_PngWrite_Ours(benchmark::State& state) {
  const CPixMap& image = PngImage(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    LHandleStream s;
    if (WritePixMapPNG(image, s) != 0) state.SkipWithError("write failed");
    benchmark::DoNotOptimize(s.GetLength());
  }
  SetLabel(state);
}

void BM_PngWrite_Libpng(benchmark::State& state) {
  const CPixMap& image = PngImage(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Starts empty each round, so the growth of the output is part of the time.
    Bytes out;
    if (!BareWrite(image, out)) state.SkipWithError("write failed");
    benchmark::DoNotOptimize(out.size());
  }
  SetLabel(state);
}

BENCHMARK(BM_PngRead_Ours)->Arg(kRGBA)->Arg(kGrey8)->Arg(kMono)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRead_Libpng)->Arg(kRGBA)->Arg(kGrey8)->Arg(kMono)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngWrite_Ours)->Arg(kRGBA)->Arg(kGrey8)->Arg(kMono)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngWrite_Libpng)->Arg(kRGBA)->Arg(kGrey8)->Arg(kMono)->Unit(benchmark::kMillisecond);

// ---- Threshold of a 5000 x 7000 grey scan ----

constexpr int32_t kScanW = 5000, kScanH = 7000;

const CPixMap& Scan() {
  static const auto scan = GreyScan(kScanW, kScanH);
  return *scan;
}

// The same scan as Leptonica's 8-bit grey: value 255 - darkness.
PIX* LeptonicaScan() {
  // Shared by all threshold benchmarks and kept until exit, so callers must not destroy it.
  static PIX* pix = [] {
    PIX* p = pixCreate(kScanW, kScanH, 8);
    const CPixMap& s = Scan();
    for (int32_t y = 0; y < kScanH; ++y) {
      // pixGetWpl counts 32-bit words, not bytes, which suits the l_uint32 pointer.
      l_uint32* line = pixGetData(p) + static_cast<ptrdiff_t>(y) * pixGetWpl(p);
      const uint8_t* row = s.RowAddress(y);
      // Leptonica orders bytes from the high end of each word, so on little-endian machines a
      // plain memcpy of the row would misplace pixels; the macro takes care of it.
      for (int32_t x = 0; x < kScanW; ++x) SET_DATA_BYTE(line, x, 255 - row[x]);
    }
    return p;
  }();
  return pix;
}

// Pixels where our 1-bit result and Leptonica's disagree (1 is black in both).
int64_t Differences(const CPixMap& ours, PIX* theirs) {
  // Both images must be kScanW x kScanH, as neither size is checked.
  int64_t n = 0;
  for (int32_t y = 0; y < kScanH; ++y) {
    const l_uint32* line = pixGetData(theirs) + static_cast<ptrdiff_t>(y) * pixGetWpl(theirs);
    for (int32_t x = 0; x < kScanW; ++x)
      n += ours.GetPixel(x, y) != static_cast<uint32_t>(GET_DATA_BIT(line, x));
  }
  return n;
}

// Ours and the plain vector loop write into a 1-bit image made once (the work measured is the
// thresholding, not the fresh pages of a new image); Leptonica's call makes its own.
void BM_Threshold_Ours(benchmark::State& state) {
  const CPixMap& scan = Scan();
  SColorThreshold settings;  // darkness 128 and up is ink: grey below 128
  CPixMap target(scan.GetBounds(), 1);
  for (auto _ : state) {
    scan.ConvertInto(target, settings);
    benchmark::DoNotOptimize(target.GetPixels());
  }
  // Leptonica sets a pixel whose grey is below 128. Darkness 128 is grey 127 and is set; darkness
  // 127 is grey 128 and is not, so its cut matches darkness >= 128. The check runs after the timed
  // loop.
  PIX* theirs = pixThresholdToBinary(LeptonicaScan(), 128);
  state.counters["differing_pixels"] = static_cast<double>(Differences(target, theirs));
  pixDestroy(&theirs);
  state.SetLabel("grey8 5000x7000");
}

// The reference: a bare SSE2 loop over the rows, sixteen compares and a movemask at a time,
// the mask's bits turned round into the first-pixel-high order of a 1-bit row.
void BM_Threshold_Sse2Loop(benchmark::State& state) {
  const CPixMap& scan = Scan();
  CPixMap target(scan.GetBounds(), 1);
  uint8_t reversed[256];
  for (int v = 0; v < 256; ++v) {
    int b = 0;
    // movemask puts the first pixel in bit 0, a 1-bit row wants it in bit 7. So 0x01 becomes 0x80
    // and 0x06 becomes 0x60.
    for (int k = 0; k < 8; ++k) b |= ((v >> k) & 1) << (7 - k);
    reversed[v] = static_cast<uint8_t>(b);
  }
  const __m128i cut = _mm_set1_epi8(static_cast<char>(128));
  for (auto _ : state) {
    for (int32_t y = 0; y < kScanH; ++y) {
      const uint8_t* s = scan.RowAddress(y);
      uint8_t* out = target.RowAddress(y);
      int32_t x = 0;
      for (; x + 16 <= kScanW; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
        // SSE2 has no unsigned byte >=, but max(v, 128) equals v exactly when v >= 128: 200 stays
        // 200 and matches, 127 becomes 128 and does not.
        const uint32_t m = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, cut), v)));
        out[x / 8] = reversed[m & 0xff];
        out[x / 8 + 1] = reversed[m >> 8];
      }
      // 5000 is 312 x 16 + 8, so this writes one last byte per row, for pixels 4992 to 4999. The
      // bound on x + k would leave spare bits at 0 for a width not divisible by 8.
      for (; x < kScanW; x += 8) {
        int b = 0;
        for (int k = 0; k < 8 && x + k < kScanW; ++k) b |= (s[x + k] >= 128) << (7 - k);
        out[x / 8] = static_cast<uint8_t>(b);
      }
    }
    benchmark::DoNotOptimize(target.GetPixels());
  }
  PIX* theirs = pixThresholdToBinary(LeptonicaScan(), 128);
  state.counters["differing_pixels"] = static_cast<double>(Differences(target, theirs));
  pixDestroy(&theirs);
  state.SetLabel("grey8 5000x7000");
}

void BM_Threshold_Leptonica(benchmark::State& state) {
  PIX* scan = LeptonicaScan();
  for (auto _ : state) {
    PIX* binary = pixThresholdToBinary(scan, 128);
    benchmark::DoNotOptimize(binary);
    // Freed inside the loop so that memory does not pile up; making and freeing the result are
    // thus both timed.
    pixDestroy(&binary);
  }
  // Fixed at 0 because this result is the one the other two are compared with.
  state.counters["differing_pixels"] = 0;
  state.SetLabel("grey8 5000x7000");
}

BENCHMARK(BM_Threshold_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Threshold_Sse2Loop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Threshold_Leptonica)->Unit(benchmark::kMillisecond);

// ---- Zoomed rendering of a view from a 6000 x 8000 page ----

const CPixMap& BigPage(int kind) {
  static std::unique_ptr<CPixMap> pages[2];
  if (!pages[kind]) pages[kind] = kind == 0 ? GreyScan(6000, 8000) : ColourPicture(6000, 8000);
  return *pages[kind];
}

void BM_RenderZoomed(benchmark::State& state) {
  // A positive zoom centres the view: at 8 the 1600 x 1200 section spans 200 x 150 page pixels,
  // starting at 2900, 3925; at 1 it starts at 2200, 3400. A negative zoom starts at the page's top
  // left corner.
  const int16_t zoom = static_cast<int16_t>(state.range(0));
  const CPixMap& page = BigPage(static_cast<int>(state.range(1)));
  CPixMapDIB section(plat::Rect{0, 0, 1600, 1200});
  const SColorRGBA* pattern = GetBackgroundPattern(1, 1, 0);
  // The view looks at the middle of the page.
  const plat::Point origin = zoom < 0 ? plat::Point{0, 0} : plat::Point{3000 - 800 / zoom, 4000 - 600 / zoom};
  for (auto _ : state) {
    CPixMap::RenderZoomed(page, section, origin, zoom, section.GetBounds(), section.GetBounds(), pattern);
    benchmark::DoNotOptimize(section.GetPixels());
  }
  state.SetLabel(state.range(1) == 0 ? "grey8 6000x8000 into 1600x1200" : "rgba 6000x8000 into 1600x1200");
}

// Six runs, each zoom with each page. The order of the lists matters: range(0) is read as the zoom
// and range(1) as the index of the page.
BENCHMARK(BM_RenderZoomed)
    ->ArgsProduct({{-4, 1, 8}, {0, 1}})
    ->ArgNames({"zoom", "rgba"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
