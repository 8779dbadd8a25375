// Run-length bitmaps cut short or declaring far more than they hold, and ordinary big ones:
// each read answers as it should and costs what its data holds.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "imagedoc/io/bmp_io.h"
#include "pixmap/core/pix_map.h"
#include "read_cost.h"
#include "test_support.h"

using namespace imagedoc_test;

namespace {

// Colours of the tables: white, black, blue, red.
constexpr uint32_t kColours[] = {0xffffffu, 0x000000u, 0x0000ffu, 0xff0000u};

void Put(Bytes& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

Bytes Bitmap(int32_t w, int32_t h, uint16_t bits, uint32_t compression, const Bytes& runs) {
  Bytes b = {'B', 'M'};
  const uint32_t bitsAt = 14 + 40 + 4 * 4;
  Put(b, bitsAt + static_cast<uint32_t>(runs.size()), 4);
  Put(b, 0, 4);
  Put(b, bitsAt, 4);
  for (uint32_t v : {40u, static_cast<uint32_t>(w), static_cast<uint32_t>(h)}) Put(b, v, 4);
  Put(b, 1, 2);
  Put(b, bits, 2);
  for (uint32_t v : {compression, static_cast<uint32_t>(runs.size()), 2835u, 2835u, 4u, 0u}) Put(b, v, 4);
  for (uint32_t c : kColours) Put(b, c, 4);
  b.insert(b.end(), runs.begin(), runs.end());
  return b;
}

// The colour index of a test picture's pixel, top row 0.
using Picture = std::function<uint8_t(int32_t x, int32_t y)>;

uint8_t Bands(int32_t x, int32_t y) { return static_cast<uint8_t>(1 + (x / 7 + y) % 3); }

// Runs of each row (bottom row first) of the picture, an end of line after each row, then the
// end of the bitmap; at four bits two pixels a byte.
Bytes Runs(int32_t w, int32_t h, bool four, const Picture& pixel) {
  Bytes b;
  for (int32_t y = h - 1; y >= 0; --y) {
    for (int32_t x = 0; x < w;) {
      const uint8_t c = pixel(x, y);
      int32_t n = 1;
      while (x + n < w && n < 255 && pixel(x + n, y) == c) ++n;
      b.push_back(static_cast<uint8_t>(n));
      b.push_back(four ? static_cast<uint8_t>(c << 4 | c) : c);
      x += n;
    }
    b.insert(b.end(), {0, 0});
  }
  b.insert(b.end(), {0, 1});
  return b;
}

Bytes Cut(Bytes b, size_t n) {
  b.resize(n);
  return b;
}

// The A4 page at 600 dpi in two colours: black where at least half dark.
uint8_t PageInk(int32_t x, int32_t y) {
  return A4Page()[static_cast<size_t>(y) * kA4Width + x] >= 128 ? 1 : 0;
}

// Opaque pixels of the table's colours, as the 32-bit rows hold them.
bool Shows(const CPixMap& image, int32_t w, int32_t h, const Picture& pixel) {
  if (image.Width() != w || image.Height() != h || image.GetDepth() != 32) return false;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = image.RowAddress(y);
    for (int32_t x = 0; x < w; ++x) {
      uint32_t word;
      std::memcpy(&word, row + 4 * x, 4);
      if (word != (0xff000000u | kColours[pixel(x, y)])) return false;
    }
  }
  return true;
}

}  // namespace

TEST(BmpReads, RunsCutShortFailAndEveryFileCostsWhatItsDataHolds) {
  const Bytes rle8 = Runs(640, 480, false, Bands), rle4 = Runs(640, 480, true, Bands);
  const int64_t picture = int64_t{640} * 480 * 4;
  const int64_t huge = int64_t{8191} * 4 * 32767;
  const int64_t a4 = int64_t{kA4Width} * kA4Height * 4;
  const std::vector<ReadRow> rows = {
      // Data that stops before the end of the bitmap is cut short, as a plain bitmap's is.
      {"RLE8 cut at half its runs",
       [&] { return Bitmap(640, 480, 8, 1, Cut(rle8, rle8.size() / 2)); },
       {kBmpBadData, picture, picture}},
      {"RLE4 cut at half its runs",
       [&] { return Bitmap(640, 480, 4, 2, Cut(rle4, rle4.size() / 2)); },
       {kBmpBadData, picture, picture}},
      {"RLE8 cut inside a move",
       [] {
         return Bitmap(64, 64, 8, 1, {4, 1, 0, 2, 5});
       },
       {kBmpBadData, 64 * 64 * 4, 64 * 64 * 4}},
      {"RLE8 cut before its last row's end",
       [&] { return Bitmap(640, 480, 8, 1, Cut(rle8, rle8.size() - 4)); },
       {kBmpBadData, picture, picture}},
      // Runs that end past the last row hold the whole picture, with or without its end.
      {"RLE8 whole",
       [&] { return Bitmap(640, 480, 8, 1, rle8); },
       {kOpened, picture, picture},
       [](const CPixMap& image) { return Shows(image, 640, 480, Bands); }},
      {"RLE4 whole",
       [&] { return Bitmap(640, 480, 4, 2, rle4); },
       {kOpened, picture, picture},
       [](const CPixMap& image) { return Shows(image, 640, 480, Bands); }},
      {"RLE8 whose last row ends, without the bitmap's end",
       [&] { return Bitmap(640, 480, 8, 1, Cut(rle8, rle8.size() - 2)); },
       {kOpened, picture, picture},
       [](const CPixMap& image) { return Shows(image, 640, 480, Bands); }},
      // Kept: the picture a header declares is made, within 32,767 a side, and what no run
      // reaches is filled with the first colour.
      {"472 bytes: RLE8 of 8191 x 32767 ending after 200 runs",
       [] {
         Bytes runs;
         for (int i = 0; i < 200; ++i) runs.insert(runs.end(), {255, static_cast<uint8_t>(1 + i % 3)});
         runs.insert(runs.end(), {0, 1});
         return Bitmap(8191, 32767, 8, 1, runs);
       },
       {kOpened, huge, huge},
       [](const CPixMap& image) {
         return image.Width() == 8191 && image.Height() == 32767 &&
                image.GetPixelColor(0, 0).Word() == 0xffffffffu &&
                image.GetPixelColor(0, 32766).Word() == 0xff000000u;
       }},
      // An ordinary big one.
      {"A4 at 600 dpi, RLE8 in two colours",
       [] { return Bitmap(kA4Width, kA4Height, 8, 1, Runs(kA4Width, kA4Height, false, PageInk)); },
       {kOpened, a4, a4},
       [](const CPixMap& image) { return Shows(image, kA4Width, kA4Height, PageInk); },
       true},
  };
  ExpectReads(ReadBmpFileData, rows);
  // The converter's reader of files, which reads the bits where they lie, fails alike.
  lumitest::TempDir dir;
  for (const ReadRow& row : rows) {
    if (row.want.answer == kOpened) continue;
    lumitest::WriteFileBytes(dir / "cut.bmp", row.make());
    try {
      ReadBmpFile((dir / "cut.bmp").string(), nullptr, nullptr);
      ADD_FAILURE() << row.what << ": opened from the file";
    } catch (const CodedError& e) {
      EXPECT_EQ(e.Code(), row.want.answer) << row.what;
    }
  }
}
