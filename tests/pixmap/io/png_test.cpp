/*
 * Puts PNG reading and writing through memory streams and checks the results three ways: against
 * the image that was written, against Pillow and pngcheck, and against small hand-made PNGs with
 * known answers. Images written here are read back, and files or crafted chunks go straight to the
 * reader. Shown() and the Pillow script must give the same byte form for each kind of image, so a
 * change to one needs the same change in the other. Several tests also fix what a failure leaves
 * behind: a status code, and an image that still has its old pixels or still has none.
 */
#include "pixmap/core/pix_map.h"
#include "pixmap/io/pix_map_png.h"

#include "foundation/errors.h"
#include "foundation/lhandlestream.h"
#include "../core/pixmap_test_util.h"
#include "png_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using pixtest::Bytes;
using pixtest::BytesStream;

// Accepts at most `room` bytes, then writes short (as a full disk does).
class FullStream : public BytesStream {
public:
  explicit FullStream(int32_t room) : room_(room) {}
  // count goes in as the size asked for and comes back as the size written. With room 8 and 10
  // bytes asked, 8 are stored, count becomes 8 and the result is kWriteError; a request that fits
  // exactly succeeds.
  int32_t PutBytes(const void* buffer, int32_t& count) override {
    const int32_t asked = count;
    count = std::min(count, room_);
    room_ -= count;
    BytesStream::PutBytes(buffer, count);
    return count < asked ? ErrCode::kWriteError : 0;
  }

private:
  // Bytes that can still be taken; it falls with each write and reaches 0 at the first short one.
  int32_t room_;
};

// Throws its read error after `room` bytes, as streams over files do.
class ThrowingStream : public BytesStream {
public:
  ThrowingStream(Bytes data, int32_t room) : BytesStream(std::move(data)), room_(room) {}
  // A request larger than what is left throws and delivers nothing, not even the part that would
  // fit. With room 20, a read of 8 leaves 12, and a following read of 16 throws.
  int32_t GetBytes(void* buffer, int32_t& count) override {
    if (count > room_) throw LException(ErrCode::kReadError);
    // Charged before the base call, so the size asked for counts even if the base class delivers
    // less.
    room_ -= count;
    return BytesStream::GetBytes(buffer, count);
  }

private:
  // Bytes that may still be asked for before the error.
  int32_t room_;
};

using lumitest::MakePng;
using lumitest::PngChunkList;

// Bodies of every chunk of one type.
std::vector<Bytes> Chunks(const Bytes& png, const std::string& type) {
  std::vector<Bytes> found;
  // Chunks start after the 8-byte signature. The smallest chunk takes 12 bytes, so the loop stops
  // where no further chunk can fit. The input must be a complete PNG, because the body is cut out
  // by its declared length.
  for (size_t i = 8; i + 12 <= png.size();) {
    // PNG stores chunk lengths with the high byte first, and the length covers the body alone.
    const uint32_t n =
        uint32_t{png[i]} << 24 | uint32_t{png[i + 1]} << 16 | uint32_t{png[i + 2]} << 8 | png[i + 3];
    if (std::string(png.begin() + i + 4, png.begin() + i + 8) == type)
      found.emplace_back(png.begin() + i + 8, png.begin() + i + 8 + n);
    // The 12 bytes are length, type and CRC. After the 13-byte IHDR body the index goes from 8 to
    // 33.
    i += 12 + n;
  }
  return found;
}

int16_t Read(const Bytes& png, CPixMap& image) {
  BytesStream s(png);
  return ReadPixMapPNG(s, image);
}

// A failed write is recorded as a test failure but does not stop the caller, which then gets
// whatever bytes reached the stream.
Bytes Write(const CPixMap& image) {
  BytesStream s;
  EXPECT_EQ(WritePixMapPNG(image, s), 0);
  return s.Data();
}

// What an image shows, for comparison with the oracle: 1-bit images as ink flags, indexed
// ones as colours on white, 32-bit ones as red, green, blue, alpha bytes.
std::string Shown(const CPixMap& pm) {
  // The string serves as a byte buffer with no separators. A 37 x 11 image gives 407 bytes at 1
  // bit, 1221 when indexed and 1628 at 32 bits.
  std::string out;
  std::vector<SColorRGBA> row(static_cast<size_t>(pm.Width()));
  for (int32_t y = 0; y < pm.Height(); ++y) {
    // Alpha is part of the comparison at 32 bits only; at other depths the pixels are first laid
    // on white, so an empty pixel and a white one look the same.
    if (pm.GetDepth() == 32)
      pm.GetRowRGBA(0, y, pm.Width(), row.data());
    else
      pm.GetRowRGBAOnWhite(0, y, pm.Width(), row.data());
    for (SColorRGBA c : row) {
      if (pm.GetDepth() == 1) {
        out.push_back(c.Word() == kColorInk ? 1 : 0);
      } else {
        out.push_back(static_cast<char>(c.red));
        out.push_back(static_cast<char>(c.green));
        out.push_back(static_cast<char>(c.blue));
        if (pm.GetDepth() == 32) out.push_back(static_cast<char>(c.alpha));
      }
    }
  }
  return out;
}

// Decodes each PNG with Pillow and prints "name width height hexbytes" in the form Shown()
// gives: 1-bit PNGs as ink flags (grey: black is ink; palette: the darker entry is ink),
// palette PNGs as colours on white (a transparent entry white; index 0 white when white cannot
// be moved there), everything else as RGBA with 16-bit samples cut to their high byte.
const char* kPillowOracle = R"(
import sys, struct
import numpy as np
from PIL import Image
def chunks(d):
    i, out = 8, {}
    while i + 8 <= len(d):
        n, t = struct.unpack('>I4s', d[i:i+8])
        out.setdefault(t.decode('latin-1'), d[i+8:i+8+n])
        i += 12 + n
    return out
def dark(r, g, b, a=255):
    on = lambda c: (255 * (255 - a) + a * c) // 255
    return 255 - (77 * on(r) + 150 * on(g) + 28 * on(b)) // 255
for p in sys.argv[1:]:
    d = open(p, 'rb').read()
    c = chunks(d)
    w, h, depth, ctype = struct.unpack('>IIBB', c['IHDR'][:10])
    im = Image.open(p); im.load()
    if ctype == 3:
        idx = np.array(im, dtype=np.int64)
        pal = list(c['PLTE'])
        n = len(pal) // 3
        trns = list(c.get('tRNS', b''))
        alpha = [trns[i] if i < len(trns) else 255 for i in range(n)]
        cols = [(pal[3*i], pal[3*i+1], pal[3*i+2]) for i in range(n)]
        if depth == 1:
            d0 = dark(*cols[0], alpha[0])
            d1 = dark(*cols[1], alpha[1]) if n > 1 else 0
            data = (idx == (0 if d0 >= d1 else 1)).astype(np.uint8)
        else:
            white = [(255, 255, 255) if alpha[i] == 0 else cols[i] for i in range(n)]
            movable = white[0] == (255, 255, 255) or any(x == (255, 255, 255) for x in white[1:]) or n < (1 << depth)
            if not movable: white[0] = (255, 255, 255)
            data = np.array(white, dtype=np.uint8)[idx]
    elif depth == 1:
        data = (np.array(im.convert('L')) == 0).astype(np.uint8)
    elif ctype == 0 and depth < 8 and 'transparency' in im.info:
        # Pillow widens the samples to 8 bits but not the transparent key.
        g = np.array(im, dtype=np.uint8)
        a = np.where(g == im.info['transparency'] * 255 // ((1 << depth) - 1), 0, 255).astype(np.uint8)
        data = np.stack([g, g, g, a], axis=-1)
    elif im.mode in ('I', 'I;16', 'I;16B'):
        v = np.array(im, dtype=np.int64)
        g = (v >> 8).astype(np.uint8)
        a = np.full(g.shape, 255, np.uint8)
        if 'transparency' in im.info: a[v == im.info['transparency']] = 0
        data = np.stack([g, g, g, a], axis=-1)
    else:
        data = np.array(im.convert('RGBA'))
    sys.stdout.write('%s %d %d %s\n' % (p, w, h, data.astype(np.uint8).tobytes().hex()))
)";

using Decoded = lumitest::HexPicture;

// Without output from Python the map is empty, so callers must compare its size with the number of
// paths before they look anything up.
std::map<std::string, Decoded> PillowDecode(const std::vector<std::string>& paths) {
  const auto text = lumitest::RunPython(kPillowOracle, paths);
  return text ? lumitest::HexPictures(*text) : std::map<std::string, Decoded>{};
}

class PngTest : public ::testing::Test {
protected:
  // The standard palettes live outside the fixture, so they are reset here to keep one test from
  // affecting the next.
  void TearDown() override { ResetStandardPalettes(); }
};

// ---- Reading the PngSuite ----

TEST_F(PngTest, EveryValidPngSuiteFileReadsAsPillowDecodesIt) {
  LUMI_REQUIRE_PYTHON("PIL", "numpy");
  const auto dir = lumitest::OutsideTestData("pngsuite");
  if (!dir) GTEST_SKIP() << "../shared/testdata/pngsuite is not there";
  std::vector<std::string> paths;
  for (const auto& e : fs::directory_iterator(*dir)) {
    const std::string name = e.path().filename().string();
    // Names beginning with x are the suite's corrupt files, which have a test of their own below.
    if (e.path().extension() == ".png" && name[0] != 'x') paths.push_back(e.path().string());
  }
  // Directory order is unspecified; sorting makes runs and their messages comparable.
  std::sort(paths.begin(), paths.end());
  // Without this an empty or half-copied directory would pass with nothing compared.
  ASSERT_GT(paths.size(), 100u);
  const auto oracle = PillowDecode(paths);
  // Also catches a script that stopped part way, before at() would throw for a path it never
  // printed.
  ASSERT_EQ(oracle.size(), paths.size());
  std::map<int, int> depths;
  for (const std::string& p : paths) {
    CPixMap image;
    ASSERT_EQ(Read(lumitest::ReadFileBytes(p), image), 0) << p;
    const Decoded& want = oracle.at(p);
    EXPECT_EQ(image.Width(), want.width) << p;
    EXPECT_EQ(image.Height(), want.height) << p;
    // Compared inside EXPECT_TRUE so that a mismatch prints the file name and not two long byte
    // strings.
    EXPECT_TRUE(Shown(image) == want.bytes) << p << " differs from Pillow";
    ++depths[image.GetDepth()];
  }
  // The suite reaches every kind of image the reader makes.
  for (int d : {1, 2, 4, 8, 32}) EXPECT_GT(depths[d], 0) << d;
}

TEST_F(PngTest, CorruptPngSuiteFilesAreRefusedAndLeaveTheImage) {
  const auto dir = lumitest::OutsideTestData("pngsuite");
  if (!dir) GTEST_SKIP() << "../shared/testdata/pngsuite is not there";
  int files = 0;
  for (const auto& e : fs::directory_iterator(*dir)) {
    if (e.path().filename().string()[0] != 'x') continue;
    ++files;
    // The target starts with its own size, depth and one marked pixel, so that a reader that
    // recreates or clears the image before it finds the damage is noticed.
    CPixMap image(plat::Rect{0, 0, 3, 2}, 8);
    image.SetPixel(1, 1, 7);
    EXPECT_EQ(Read(lumitest::ReadFileBytes(e.path()), image), -108) << e.path();
    EXPECT_EQ(image.GetDepth(), 8);
    EXPECT_EQ(image.GetBounds(), (plat::Rect{0, 0, 3, 2}));
    EXPECT_EQ(image.GetPixel(1, 1), 7u);
  }
  EXPECT_GE(files, 10);
}

// ---- Writing ----

// An image of the depth with random pixels (index 0 white for indexed images, so that the
// palette needs no rearranging when read back).
std::unique_ptr<CPixMap> RandomImage(int depth, int32_t w, int32_t h, std::mt19937& rng) {
  // Stays null at 1, 16 and 32 bits, where the image is made without a palette.
  PaletteRef palette;
  if (depth >= 2 && depth <= 8) {
    palette = NewPalette(1 << depth);
    SetPaletteEntryRGB(palette.get(), 0, 255, 255, 255);
    for (int i = 1; i < (1 << depth); ++i)
      SetPaletteEntryRGB(palette.get(), i, static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                         static_cast<uint8_t>(rng()));
  }
  // The bounds deliberately start away from the origin. A PNG read back starts at 0,0, so
  // comparisons must add 3 and -2 to reach the same pixel here.
  auto pm = std::make_unique<CPixMap>(plat::Rect{3, -2, 3 + w, -2 + h}, depth, palette);
  std::vector<uint32_t> row(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    for (uint32_t& v : row) {
      v = static_cast<uint32_t>(rng());
      // About one pixel in five is made empty, which random 32-bit values would almost never
      // produce; the others have random alpha.
      if (depth == 32 && v % 5 == 0) v = kColorEmpty;
      if (depth == 16 && v % 5 == 0) v = 0x7fff;
    }
    pm->PutRowRaw(0, y, w, row.data());
  }
  return pm;
}

// At 37 pixels the rows need 37, 74 and 148 bits for the 1, 2 and 4-bit depths, none of them a
// whole number of bytes.
TEST_F(PngTest, EveryDepthRoundTripsAndPassesOutsideChecks) {
  // The fixed seed gives the same pixels on every run. The depths share one generator, so adding
  // or reordering depths changes the later images.
  std::mt19937 rng(5);
  lumitest::TempDir dir;
  std::vector<std::string> paths;
  std::vector<std::string> shown;
  for (int depth : {1, 2, 4, 8, 16, 32}) {
    // Widths that end inside a byte, and a row buffer with spare bytes at its end.
    const auto pm = RandomImage(depth, 37, 11, rng);
    const Bytes png = Write(*pm);
    CPixMap back;
    ASSERT_EQ(Read(png, back), 0) << depth;
    ASSERT_EQ(back.GetBounds(), (plat::Rect{0, 0, 37, 11}));
    if (depth == 16) {
      // Written as RGB on white: the colours survive, composited, in a 32-bit image.
      EXPECT_EQ(back.GetDepth(), 32);
      for (int32_t y = 0; y < 11; ++y)
        for (int32_t x = 0; x < 37; ++x) {
          SColorRGBA want = pm->GetPixelColor(3 + x, -2 + y);
          // The file holds no alpha for this depth, so the expected colour has to be flattened the
          // same way before it is compared.
          want.FlattenOnWhite();
          ASSERT_EQ(back.GetPixelColor(x, y), want) << x << "," << y;
        }
    } else {
      EXPECT_EQ(back.GetDepth(), depth);
      for (int32_t y = 0; y < 11; ++y)
        for (int32_t x = 0; x < 37; ++x)
          ASSERT_EQ(back.GetPixelColor(x, y), pm->GetPixelColor(3 + x, -2 + y))
              << depth << " " << x << "," << y;
    }
    const std::string path = (dir / ("d" + std::to_string(depth) + ".png")).string();
    lumitest::WriteFileBytes(path, png);
    paths.push_back(path);
    // Taken from the image read back, not from the source. Agreement with Pillow below therefore
    // covers the written file and our reader's view of it together.
    shown.push_back(Shown(back));
  }
  // This comes after the comparisons in memory, so a machine without the tools still runs those; a
  // failure already recorded there is not undone by the skip.
  if (std::system("command -v pngcheck >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "oracle not installed: pngcheck";
  for (const std::string& p : paths)
    EXPECT_EQ(std::system(("pngcheck -q " + p + " >/dev/null").c_str()), 0) << p;
  LUMI_REQUIRE_PYTHON("PIL", "numpy");
  const auto oracle = PillowDecode(paths);
  ASSERT_EQ(oracle.size(), paths.size());
  for (size_t i = 0; i < paths.size(); ++i) EXPECT_TRUE(oracle.at(paths[i]).bytes == shown[i]) << paths[i];
}

TEST_F(PngTest, WrittenLayoutPerDepth) {
  // 1 bit: grey, ink written as black.
  CPixMap mono(plat::Rect{0, 0, 8, 1}, 1);
  mono.SetPixel(0, 0, 1);
  const Bytes monoPng = Write(mono);
  // In the IHDR body, width and height take four bytes each, so bit depth is byte 8 and colour
  // type byte 9.
  EXPECT_EQ(Chunks(monoPng, "IHDR")[0][8], 1);  // bit depth
  EXPECT_EQ(Chunks(monoPng, "IHDR")[0][9], 0);  // grey
  // One row of 8 one-bit pixels unpacks to two bytes: the row's filter type, then the samples.
  Bytes raw(2);
  uLongf size = 2;
  // Only the first IDAT is unpacked, so this relies on so small an image fitting in one; a stream
  // split over several would fail the Z_OK check.
  const Bytes idat = Chunks(monoPng, "IDAT")[0];
  ASSERT_EQ(uncompress(raw.data(), &size, idat.data(), static_cast<uLong>(idat.size())), Z_OK);
  // The leftmost pixel is the top bit, giving 0111 1111. The row has nothing above it or to the
  // left of this byte, so each PNG filter type would leave the value as it is.
  EXPECT_EQ(raw[1], 0x7f);  // the ink pixel is sample 0

  // Indexed images without a palette get white and black.
  CPixMap bare(plat::Rect{0, 0, 4, 4}, 8);
  EXPECT_EQ(Chunks(Write(bare), "PLTE")[0], (Bytes{255, 255, 255, 0, 0, 0}));

  // A palette longer than the depth can index writes only what it can (it used to write all
  // of it, which libpng refuses).
  PaletteRef long16 = NewPalette(16);
  // Red rises by 16 per entry, so entry 3 is 48, or 0x30, which is the colour expected after
  // reading back.
  for (int i = 0; i < 16; ++i) SetPaletteEntryRGB(long16.get(), i, static_cast<uint8_t>(i * 16), 0, 0);
  CPixMap twoBit(plat::Rect{0, 0, 4, 4}, 2, long16);
  twoBit.SetPixel(1, 1, 3);
  const Bytes twoBitPng = Write(twoBit);
  // Two bits can index 4 entries of 3 bytes each, so 12 of the palette's 16 entries are left out.
  EXPECT_EQ(Chunks(twoBitPng, "PLTE")[0].size(), 12u);
  CPixMap back;
  ASSERT_EQ(Read(twoBitPng, back), 0);
  EXPECT_EQ(back.GetPixelColor(1, 1), SColorRGBA::FromWord(0xff300000u));

  // Indexes beyond the palette (they show as black) get black entries: a PNG may not use
  // an index its palette lacks, and libpng refuses to write one.
  PaletteRef short2 = NewPalette(2);
  SetPaletteEntryRGB(short2.get(), 1, 9, 9, 9);
  CPixMap beyond(plat::Rect{0, 0, 4, 1}, 8, short2);
  // Index 9 needs entries 0 to 9, hence 10 x 3 = 30 bytes of PLTE although the palette itself has
  // two entries.
  beyond.SetPixel(2, 0, 9);
  const Bytes beyondPng = Write(beyond);
  EXPECT_EQ(Chunks(beyondPng, "PLTE")[0].size(), 30u);
  ASSERT_EQ(Read(beyondPng, back), 0);
  EXPECT_EQ(back.GetPixelColor(2, 0), beyond.GetPixelColor(2, 0));

  // 16 bits: RGB, an empty pixel as white.
  CPixMap sixteen(plat::Rect{0, 0, 2, 1}, 16);
  // The low five bits are blue at full strength, which widens to 0xff in the 32-bit image read
  // back.
  sixteen.SetPixel(1, 0, 0x001f);
  ASSERT_EQ(Read(Write(sixteen), back), 0);
  EXPECT_EQ(back.GetPixel(0, 0), 0xffffffffu);
  EXPECT_EQ(back.GetPixel(1, 0), 0xff0000ffu);

  // 32 bits: empty stays empty (transparent white), alpha kept.
  CPixMap deep(plat::Rect{0, 0, 2, 1}, 32);
  deep.SetPixel(1, 0, 0x80123456u);
  ASSERT_EQ(Read(Write(deep), back), 0);
  EXPECT_EQ(back.GetPixel(0, 0), kColorEmpty);
  EXPECT_EQ(back.GetPixel(1, 0), 0x80123456u);
}

TEST_F(PngTest, AFailedWriteIsReportedNotSuccess) {
  std::mt19937 rng(9);
  const auto pm = RandomImage(32, 40, 40, rng);
  const size_t full = Write(*pm).size();
  // The limits fall before the signature, right after it, inside the IHDR chunk, in mid-file and
  // one byte short of the end. The last one catches a writer that ignores the result of its final
  // write.
  for (int32_t room : {0, 8, 30, static_cast<int32_t>(full / 2), static_cast<int32_t>(full) - 1}) {
    FullStream s(room);
    EXPECT_EQ(WritePixMapPNG(*pm, s), -108) << room;
  }
  // Exactly enough room must succeed, which shows that the failures above come from the missing
  // bytes alone.
  FullStream enough(static_cast<int32_t>(full));
  EXPECT_EQ(WritePixMapPNG(*pm, enough), 0);
}

// ---- Reading: hostile and cut-short data ----

TEST_F(PngTest, CutShortDataIsAnErrorAtEveryLength) {
  std::mt19937 rng(3);
  for (int depth : {1, 8, 32}) {
    const Bytes png = Write(*RandomImage(depth, 30, 20, rng));
    // The step grows with the cut: 0 to 8 are tried one by one, then 10, 12, 14, 16, 19 and so on.
    // The signature and first header bytes are covered closely without decoding the file once for
    // each byte.
    for (size_t cut = 0; cut < png.size(); cut += 1 + cut / 8) {
      CPixMap image(plat::Rect{0, 0, 2, 2}, 4);
      // Any nonzero status will do, since the kind of error may depend on where the data ends.
      EXPECT_NE(Read(Bytes(png.begin(), png.begin() + cut), image), 0) << depth << " cut at " << cut;
      EXPECT_EQ(image.GetDepth(), 4);
      EXPECT_EQ(image.GetBounds(), (plat::Rect{0, 0, 2, 2}));
    }
  }
}

TEST_F(PngTest, AStreamsOwnReadErrorBecomesTheStatus) {
  std::mt19937 rng(4);
  const Bytes png = Write(*RandomImage(8, 30, 20, rng));
  // The last limit ends inside the CRC of the closing chunk, when the data of all rows has already
  // been delivered. Even then the image must stay without pixels.
  for (int32_t room : {0, 20, 60, static_cast<int32_t>(png.size()) - 3}) {
    ThrowingStream s(png, room);
    CPixMap image;
    // The exception must not leave the reader. Its status, -19, differs from the -108 expected for
    // the corrupt suite files.
    EXPECT_EQ(ReadPixMapPNG(s, image), -19) << room;
    EXPECT_FALSE(image.HasPixels());
  }
}

TEST_F(PngTest, WidthIsCheckedForTheDepthTheImageWillHave) {
  // 16384 RGBA pixels pass a check by sample size but not the 32-bit row limit.
  struct Case {
    uint32_t width;
    int bitDepth, colourType;
    int16_t status;
  };
  // Neighbouring widths mark each limit: 8190 passes and 8191 fails for an image of 32 bits, 32766
  // passes and 32767 fails at 8 bits and at 1 bit. The grey row of 9000 samples takes 18000 bytes
  // in the file but 36000 once widened to 32 bits, so it is refused.
  const Case cases[] = {
      {16384, 8, 6, -19}, {8191, 8, 6, -19}, {8190, 8, 6, 0},    {16383, 8, 2, -19}, {9000, 16, 0, -19},
      {32767, 8, 3, -19}, {32766, 8, 3, 0},  {32767, 1, 0, -19}, {32766, 1, 0, 0},
  };
  for (const Case& c : cases) {
    const int channels = c.colourType == 6 ? 4 : c.colourType == 2 ? 3 : 1;
    // Rounded up to whole bytes: 32766 one-bit samples need 4096 bytes.
    const size_t rowBytes = (size_t{c.width} * channels * c.bitDepth + 7) / 8;
    PngChunkList extra;
    // PNG requires a palette for colour type 3. The all-zero rows then use entry 0, which is
    // white.
    if (c.colourType == 3) extra.push_back({"PLTE", Bytes{255, 255, 255, 0, 0, 0}});
    CPixMap image;
    EXPECT_EQ(
        Read(MakePng(c.width, 2, c.bitDepth, c.colourType, {Bytes(rowBytes), Bytes(rowBytes)}, extra), image),
        c.status)
        << c.width << " x " << c.bitDepth << " type " << c.colourType;
    EXPECT_EQ(image.HasPixels(), c.status == 0);
  }
  CPixMap tall;
  // Height has a limit too: at one pixel wide, the row check cannot be what refuses this image.
  EXPECT_EQ(Read(MakePng(1, 32767, 8, 0, std::vector<Bytes>(32767, Bytes(1))), tall), -19);
}

// ---- Reading: palettes ----

TEST_F(PngTest, OneBitPalettesTakeInkFromTheDarkerEntry) {
  // The same picture (black pixel, then white) in both palette orders, and as grey.
  const Bytes blackFirst = MakePng(2, 1, 1, 3, {Bytes{0x40}}, {{"PLTE", Bytes{0, 0, 0, 255, 255, 255}}});
  // With the entries swapped the bits swap as well: 0x80 is index 1 then 0, which is again black
  // then white.
  const Bytes whiteFirst = MakePng(2, 1, 1, 3, {Bytes{0x80}}, {{"PLTE", Bytes{255, 255, 255, 0, 0, 0}}});
  const Bytes grey = MakePng(2, 1, 1, 0, {Bytes{0x40}});
  // A transparent dark entry counts as white.
  const Bytes clearDark =
      MakePng(2, 1, 1, 3, {Bytes{0x40}}, {{"PLTE", Bytes{0, 0, 0, 90, 90, 90}}, {"tRNS", Bytes{0}}});
  for (const Bytes& png : {blackFirst, whiteFirst, grey}) {
    CPixMap image;
    ASSERT_EQ(Read(png, image), 0);
    EXPECT_EQ(image.GetDepth(), 1);
    EXPECT_EQ(image.GetPixel(0, 0), 1u);
    EXPECT_EQ(image.GetPixel(1, 0), 0u);
  }
  CPixMap image;
  ASSERT_EQ(Read(clearDark, image), 0);
  // Entry 0 is black but has alpha 0, so it counts as white and the grey 90 becomes the darker
  // entry. The ink is therefore on the second pixel, the reverse of the pictures above.
  EXPECT_EQ(image.GetPixel(0, 0), 0u);
  EXPECT_EQ(image.GetPixel(1, 0), 1u);
}

TEST_F(PngTest, WhiteIsMovedToIndexZeroAndEveryPixelKeepsItsColour) {
  const auto entries = [](std::initializer_list<uint32_t> words) {
    Bytes b;
    // Each word is 0xRRGGBB, so the small values 1 to 4 in the cases are near-black colours that
    // differ only in blue.
    for (uint32_t w : words) b.insert(b.end(), {uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)});
    return b;
  };
  struct Case {
    const char* what;
    int bitDepth;
    Bytes plte, trns;
    std::vector<uint32_t> expectPalette;  // opaque words, entry by entry
  };
  // A transparent entry is the first choice for index 0, then an opaque white one, and the chosen
  // entry trades places with entry 0. With neither, white goes to index 0 and the old entry 0
  // moves to the end: red, green becomes white, green, red. That needs a free index, which four
  // entries at 2 bits do not leave.
  const Case cases[] = {
      {"red first, white at 5",
       8,
       entries({0xff0000, 1, 2, 3, 4, 0xffffff}),
       {},
       {0xffffff, 1, 2, 3, 4, 0xff0000}},
      {"white already first", 8, entries({0xffffff, 0xff0000}), {}, {0xffffff, 0xff0000}},
      {"transparent entry 2 wins over white at 3",
       8,
       entries({0xff0000, 1, 2, 0xffffff}),
       Bytes{255, 255, 0},
       {0xffffff, 1, 0xff0000, 0xffffff}},
      {"only white at entry 1, 2 bits",
       2,
       entries({0xff0000, 0xffffff, 2, 3}),
       {},
       {0xffffff, 0xff0000, 2, 3}},
      {"only white at entry 1, 4 bits", 4, entries({0xff0000, 0xffffff, 2}), {}, {0xffffff, 0xff0000, 2}},
      {"only white at entry 1, 8 bits", 8, entries({0x00ff00, 0xffffff}), {}, {0xffffff, 0x00ff00}},
      {"no white: one is added", 8, entries({0xff0000, 0x00ff00}), {}, {0xffffff, 0x00ff00, 0xff0000}},
      {"no white and no room at 2 bits: unchanged", 2, entries({0xff0000, 1, 2, 3}), {}, {0xff0000, 1, 2, 3}},
      {"no white, room at 4 bits", 4, entries({0xff0000, 1, 2, 3}), {}, {0xffffff, 1, 2, 3, 0xff0000}},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.plte.size() / 3);
    // One pixel of every index, eight bits a sample unpacked here into the depth.
    std::vector<uint32_t> idx;
    for (int i = 0; i < n; ++i) idx.push_back(static_cast<uint32_t>(i));
    Bytes row((idx.size() * c.bitDepth + 7) / 8);
    // The first sample goes into the high bits of each byte. Indexes 0 to 3 at 2 bits give 0x1b,
    // and 0 to 2 at 4 bits give 0x01, 0x20.
    for (size_t i = 0; i < idx.size(); ++i)
      row[i * c.bitDepth / 8] |= static_cast<uint8_t>(idx[i] << (8 - c.bitDepth - (i * c.bitDepth) % 8));
    PngChunkList extra{{"PLTE", c.plte}};
    if (!c.trns.empty()) extra.push_back({"tRNS", c.trns});
    CPixMap image;
    ASSERT_EQ(Read(MakePng(static_cast<uint32_t>(n), 1, c.bitDepth, 3, {row}, extra), image), 0) << c.what;
    ASSERT_EQ(image.GetDepth(), c.bitDepth) << c.what;
    const LogPalette* p = image.GetIndexedPalette();
    ASSERT_NE(p, nullptr);
    // The count tells a swap, which keeps it, from an added white, which raises it by one; it also
    // guards the lookups in expectPalette below.
    ASSERT_EQ(p->Count(), static_cast<int>(c.expectPalette.size())) << c.what;
    for (int i = 0; i < p->Count(); ++i)
      EXPECT_EQ(0xff000000u | p->Entry(i).red << 16 | p->Entry(i).green << 8 | p->Entry(i).blue,
                0xff000000u | c.expectPalette[i])
          << c.what << " entry " << i;
    // Pixels follow their colour; index 0 reads as empty white whatever its entry.
    for (int i = 0; i < n; ++i) {
      // The expected colour comes from the palette in the file, not the rearranged one. Pixels
      // that were not renumbered along with their entries would show up here.
      const uint8_t* e = &c.plte[3 * i];
      uint32_t want = 0xff000000u | e[0] << 16 | e[1] << 8 | e[2];
      if (i < static_cast<int>(c.trns.size()) && c.trns[i] == 0) want = 0xffffffff;
      SColorRGBA got = image.GetPixelColor(i, 0);
      got.FlattenOnWhite();
      // In the full palette red stays at index 0, where pixels read as empty, so that one pixel is
      // expected white. The case is recognised by the words "no room" in its description, so
      // rewording that text changes what is checked.
      const bool lostAtZero = std::string(c.what).find("no room") != std::string::npos && i == 0;
      EXPECT_EQ(got.Word(), lostAtZero ? 0xffffffffu : want) << c.what << " pixel " << i;
    }
  }
}

TEST_F(PngTest, GreyAndColourPngsReadAsThirtyTwoBits) {
  CPixMap image;
  // For grey the transparent key is one two-byte sample value, here 0x10. The matching pixel gets
  // alpha 0 but keeps its grey, giving 0x00101010 and not kColorEmpty.
  ASSERT_EQ(Read(MakePng(2, 1, 8, 0, {Bytes{0x80, 0x10}}, {{"tRNS", Bytes{0, 0x10}}}), image), 0);
  EXPECT_EQ(image.GetDepth(), 32);
  EXPECT_EQ(image.GetPixel(0, 0), 0xff808080u);
  EXPECT_EQ(image.GetPixel(1, 0), 0x00101010u);
  ASSERT_EQ(Read(MakePng(1, 1, 16, 2, {Bytes{0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc}}), image), 0);
  // Each 16-bit sample is cut to its high byte: 0x1234, 0x5678 and 0x9abc become 12, 56 and 9a.
  EXPECT_EQ(image.GetPixel(0, 0), 0xff12569au);
}

}  // namespace
