#include "pixmap/io/pix_map_serializer.h"

#include "foundation/data_packer.h"
#include "foundation/errors.h"
#include "pixmap/core/pix_map.h"
#include "../core/pixmap_test_util.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using pixtest::Bytes;
using pixtest::BytesStream;
using pixtest::ErrorCodeOf;
using pixtest::RawValues;

class SerializerTest : public ::testing::Test {
protected:
  void TearDown() override { ResetStandardPalettes(); }
};

Bytes Record(const CPixMap& pm, bool swap = false) {
  BytesStream s;
  s.SetSwapBytes(swap);
  CPixMapSerializer(const_cast<CPixMap*>(&pm)).Write(s);
  return s.Data();
}

void ReadRecord(const Bytes& b, CPixMap& pm, bool swap = false) {
  BytesStream s(b);
  s.SetSwapBytes(swap);
  CPixMapSerializer(&pm).Read(s);
}

// The block of a record (unpacked when packed) and its header words.
struct Block {
  int32_t length = 0;
  uint8_t packed = 0;
  Bytes bytes;
  int32_t Word(int i) const { return static_cast<int16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]); }
};

Block Open(const Bytes& record, bool swap = false) {
  BytesStream s(record);
  s.SetSwapBytes(swap);
  Block b;
  s.ReadInt32(b.length);
  if (b.length == 0) return b;
  s.ReadInt8(b.packed);
  b.bytes.resize(static_cast<size_t>(b.length));
  if (b.packed)
    LDataPacker().Unpack(s, b.bytes.data(), b.length);
  else
    s.ReadRaw(b.bytes.data(), b.length);
  return b;
}

// A record made from a block (packed when asked) as a damaged or hand-made one would be.
Bytes Seal(const Bytes& block, bool packed, int32_t length = -1) {
  BytesStream s;
  s.WriteInt32(length < 0 ? static_cast<int32_t>(block.size()) : length);
  s.WriteInt8(packed ? 1 : 0);
  if (packed)
    LDataPacker().Pack(block.data(), static_cast<int32_t>(block.size()), s);
  else
    s.WriteRaw(block.data(), static_cast<int32_t>(block.size()));
  return s.Data();
}

PaletteRef Palette(std::initializer_list<uint32_t> words) {
  std::vector<SColorRGBA> c;
  for (uint32_t w : words) c.push_back(SColorRGBA::FromWord(0xff000000u | w));
  return MakePalette(c.data(), static_cast<int>(c.size()), 0);
}

PaletteRef Greys(int n) {
  std::vector<SColorRGBA> c;
  for (int i = 0; i < n; ++i) {
    const auto v = static_cast<uint8_t>(255 - i * 255 / (n - 1));
    c.push_back(SColorRGBA(255, v, v, v));
  }
  return MakePalette(c.data(), n, 0);
}

PaletteRef Colours(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<SColorRGBA> c(static_cast<size_t>(n));
  c[0] = SColorRGBA(255, 255, 255, 255);
  for (int i = 1; i < n; ++i)
    c[static_cast<size_t>(i)] = SColorRGBA::FromWord(0xff000000u | (rng() & 0xffffff));
  return MakePalette(c.data(), n, 0);
}

// Random values over an inner rectangle of an image whose bounds do not start at the origin.
std::unique_ptr<CPixMap> Sample(int depth, PaletteRef palette, bool direct, uint32_t seed) {
  auto pm = std::make_unique<CPixMap>(plat::Rect{-5, 7, 40, 30}, depth, std::move(palette));
  pm->directValues = direct ? 1 : 0;
  std::mt19937 rng(seed);
  const uint32_t top = depth >= 32 ? 0xffffffffu : (1u << depth) - 1;
  for (int32_t y = 10; y < 26; ++y)
    for (int32_t x = 3; x < 29; ++x) {
      uint32_t v = rng() & top;
      if (depth == 16) v &= 0x7fff;
      if (depth == 32 && !direct) v |= 0x01000000;  // painted
      pm->SetPixel(x, y, v);
    }
  return pm;
}

TEST_F(SerializerTest, EdgeCases) {
  // No pixels: L = 0 only; reading it frees the target.
  CPixMap none;
  EXPECT_EQ(Record(none), (Bytes{0, 0, 0, 0}));
  CPixMap target(plat::Rect{0, 0, 4, 4}, 8);
  ReadRecord(Record(none), target);
  EXPECT_FALSE(target.HasPixels());
  EXPECT_EQ(target.GetBounds(), plat::Rect{});

  // 1 bit, ink in columns 3 to 12: bytes 0 and 1 of each content row.
  CPixMap mono(plat::Rect{0, 0, 30, 5}, 1);
  mono.FillRowSpan(3, 12, 2, 1);
  const Block b = Open(Record(mono));
  EXPECT_EQ(b.packed, 1);
  EXPECT_EQ(b.Word(4), 2);   // content top
  EXPECT_EQ(b.Word(5), 0);   // content left, bytes
  EXPECT_EQ(b.Word(6), 3);   // content bottom
  EXPECT_EQ(b.Word(7), 2);   // content right, bytes
  EXPECT_EQ(b.Word(8), 16);  // content width, pixels
  EXPECT_EQ(b.Word(9), 0);
  EXPECT_EQ(b.length, 30 + 2);

  // 32 bits unpacked, 8 bits packed.
  CPixMap deep(plat::Rect{0, 0, 3, 3}, 32);
  deep.SetPixel(1, 1, 0xff102030u);
  EXPECT_EQ(Open(Record(deep)).packed, 0);
  CPixMap eight(plat::Rect{0, 0, 3, 3}, 8, Palette({0xffffff, 0x112233}));
  eight.SetPixel(1, 1, 1);
  EXPECT_EQ(Open(Record(eight)).packed, 1);

  // An 8-bit record with its own palette read into a 32-bit image: colours through it.
  CPixMap into(plat::Rect{0, 0, 9, 9}, 32);
  ReadRecord(Record(eight), into);
  EXPECT_EQ(into.GetBounds(), (plat::Rect{0, 0, 3, 3}));
  EXPECT_EQ(into.GetPixel(1, 1), 0xff112233u);
  EXPECT_EQ(into.GetPixel(0, 0), 0x00ffffffu);

  // Big-endian: L swapped, the header big-endian all the same.
  const Bytes little = Record(deep), big = Record(deep, true);
  EXPECT_EQ(Bytes(little.begin(), little.begin() + 4), (Bytes{34, 0, 0, 0}));
  EXPECT_EQ(Bytes(big.begin(), big.begin() + 4), (Bytes{0, 0, 0, 34}));
  EXPECT_TRUE(std::equal(little.begin() + 4, little.end(), big.begin() + 4));
  EXPECT_EQ(Open(big, true).Word(10), 32);
  EXPECT_EQ(big[4 + 1 + 21], 32);  // depth word, high byte first

  // The mask depth follows the swap flag too.
  BytesStream withMask;
  withMask.SetSwapBytes(true);
  deep.WriteWithMask(withMask, &mono);
  EXPECT_EQ(withMask.Data()[0], 1);
  EXPECT_EQ(withMask.Data()[1], 0);
  EXPECT_EQ(withMask.Data()[2], 1);

  // A record without mask gives a given mask covering the whole image.
  BytesStream noMask;
  deep.WriteWithMask(noMask, nullptr);
  BytesStream again(noMask.Data());
  CPixMap readBack, mask(plat::Rect{50, 50, 52, 52}, 1);
  readBack.ReadWithMask(again, &mask);
  EXPECT_EQ(mask.GetBounds(), deep.GetBounds());
  EXPECT_EQ(pixtest::Picture(mask), "###\n###\n###\n");
  EXPECT_EQ(RawValues(readBack), RawValues(deep));
}

TEST_F(SerializerTest, EveryDepthAndPaletteKindRoundTripsWithItsMaskInBothByteOrders) {
  SetStandardPalette(Greys(4), 2, true);
  SetStandardPalette(Colours(16, 3), 4, false);
  SetStandardPalette(Greys(256), 8, true);
  struct Case {
    const char* what;
    int depth;
    PaletteRef palette;
    bool direct;
  };
  const Case cases[] = {
      {"1 bit", 1, nullptr, false},
      {"1 bit, direct", 1, nullptr, true},
      {"2 bits, standard grey", 2, GetStandardPalette(2, true), false},
      {"2 bits, own colours", 2, Colours(4, 8), false},
      {"2 bits, direct", 2, nullptr, true},
      {"4 bits, standard colour", 4, GetStandardPalette(4, false), false},
      {"4 bits, own grey", 4, Greys(16), false},
      {"4 bits, direct", 4, Colours(16, 9), true},
      {"8 bits, standard grey", 8, GetStandardPalette(8, true), false},
      {"8 bits, own colours", 8, Colours(256, 5), false},
      {"8 bits, own short palette", 8, Colours(7, 6), false},
      {"8 bits, direct", 8, nullptr, true},
      {"16 bits", 16, nullptr, false},
      {"16 bits, direct", 16, nullptr, true},
      {"32 bits", 32, nullptr, false},
      {"32 bits, direct", 32, nullptr, true},
  };
  uint32_t seed = 1;
  for (const Case& c : cases) {
    for (bool swap : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (swap ? ", big-endian" : ", little-endian"));
      auto image = Sample(c.depth, c.palette, c.direct, seed++);
      // Indexes stay inside a short palette.
      if (c.palette && c.palette->Count() < 256 && c.depth == 8)
        for (int32_t y = 7; y < 30; ++y)
          for (int32_t x = -5; x < 40; ++x) image->SetPixel(x, y, image->GetPixel(x, y) % 7);
      CPixMap mask(plat::Rect{-2, 9, 20, 20}, 1);
      mask.directValues = 1;
      mask.FillRowSpan(0, 11, 12, 1);
      BytesStream out;
      out.SetSwapBytes(swap);
      image->WriteWithMask(out, &mask);

      // Into empty images, then into images of the same format (rows copied straight).
      for (bool existing : {false, true}) {
        BytesStream in(out.Data());
        in.SetSwapBytes(swap);
        CPixMap back, backMask;
        if (existing) {
          back.Create(plat::Rect{0, 0, 2, 2}, c.depth, 0, image->GetPalette());
          back.directValues = image->directValues;
          backMask.Create(plat::Rect{0, 0, 1, 1}, 1);
        }
        back.ReadWithMask(in, &backMask);
        EXPECT_EQ(in.GetPosition(), in.GetLength());
        EXPECT_EQ(back.GetBounds(), image->GetBounds());
        EXPECT_EQ(back.GetDepth(), c.depth);
        EXPECT_EQ(back.directValues, image->directValues);
        EXPECT_EQ(RawValues(back), RawValues(*image));
        EXPECT_EQ(backMask.GetBounds(), mask.GetBounds());
        EXPECT_EQ(RawValues(backMask), RawValues(mask));
        if (!c.direct && c.depth >= 2 && c.depth <= 8) {
          const LogPalette* want = c.palette.get();
          const LogPalette* got = back.GetPalette().get();
          ASSERT_NE(got, nullptr);
          if (image->HasStandardPalette() && !existing) {
            EXPECT_EQ(got, want);
          }
          ASSERT_EQ(got->Count(), want->Count());
          // Entry 0 is stored as empty white whatever it held; it always reads as such.
          for (int i = 1; i < want->Count(); ++i) EXPECT_EQ(got->Entry(i), want->Entry(i)) << i;
        }
      }
    }
  }
}

// The content rows of records decode with Pillow's raw decoders to the pixels the image
// holds: 1;I (set bit black), P;2, P;4, P (indexes), BGRA, and BGR;15 within a level.
TEST_F(SerializerTest, ContentRowsDecodeWithPillow) {
  LUMI_REQUIRE_PYTHON("PIL");
  struct Case {
    int depth;
    const char* mode;
    const char* rawmode;
  };
  const Case cases[] = {{1, "1", "1;I"}, {2, "P", "P;2"},      {4, "P", "P;4"},
                        {8, "P", "P"},   {32, "RGBA", "BGRA"}, {16, "RGB", "BGR;15"}};
  std::ostringstream input;
  std::vector<std::vector<uint32_t>> expected;
  for (const Case& c : cases) {
    auto image = Sample(c.depth, c.depth >= 2 && c.depth <= 8 ? Colours(1 << c.depth, 4) : nullptr, false,
                        static_cast<uint32_t>(c.depth));
    const Block b = Open(Record(*image));
    const int32_t top = b.Word(4), left = b.Word(5), bottom = b.Word(6), right = b.Word(7);
    const int32_t width = b.Word(8), leftPixels = b.Word(9), palette = b.Word(12);
    const int32_t rowLength = right - left, rows = bottom - top;
    input << c.mode << ' ' << c.rawmode << ' ' << width << ' ' << rows << ' ' << rowLength << ' ';
    for (int32_t i = 0; i < rowLength * rows; ++i) {
      static const char* hex = "0123456789abcdef";
      const uint8_t v = b.bytes[30 + 4 * palette + i];
      input << hex[v >> 4] << hex[v & 15];
    }
    input << '\n';
    std::vector<uint32_t> want;
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const int32_t ax = image->GetBounds().left + leftPixels + x, ay = image->GetBounds().top + top + y;
        const uint32_t v = image->GetBounds().Contains({ax, ay}) ? image->GetPixel(ax, ay) : 0;
        if (c.depth == 1)
          want.push_back(v ? 0 : 255);
        else if (c.depth == 32)
          want.push_back(v);
        else if (c.depth == 16)
          want.push_back(image->PixelToColor(v).Word() & 0xffffff);
        else
          want.push_back(v);
      }
    expected.push_back(want);
  }
  const char* script = R"(
import sys
from PIL import Image
for line in sys.stdin:
    mode, raw, w, h, stride, data = line.split()
    im = Image.frombytes(mode, (int(w), int(h)), bytes.fromhex(data), 'raw', raw, int(stride))
    out = []
    for p in im.getdata():
        if mode == 'RGBA': p = p[3] << 24 | p[0] << 16 | p[1] << 8 | p[2]
        elif mode == 'RGB': p = p[0] << 16 | p[1] << 8 | p[2]
        out.append(str(p))
    print(' '.join(out))
)";
  const auto text = lumitest::RunPython(script, {}, input.str());
  ASSERT_TRUE(text.has_value());
  std::istringstream lines(*text);
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].rawmode);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    std::istringstream values(line);
    std::vector<uint32_t> got;
    for (uint32_t v; values >> v;) got.push_back(v);
    ASSERT_EQ(got.size(), expected[k].size());
    for (size_t i = 0; i < got.size(); ++i) {
      if (cases[k].depth != 16) {
        ASSERT_EQ(got[i], expected[k][i]) << i;
        continue;
      }
      // Pillow widens 5 bits as c * 255 / 31, the image as c << 3 | c >> 2.
      for (int shift : {0, 8, 16})
        ASSERT_LE(std::abs(int((got[i] >> shift) & 255) - int((expected[k][i] >> shift) & 255)), 1) << i;
    }
  }
}

// A damaged record is refused before the image is touched.
TEST_F(SerializerTest, DamagedRecordsAreRefusedAndLeaveTheImage) {
  CPixMap source(plat::Rect{0, 0, 20, 6}, 8, Colours(5, 2));
  for (int32_t x = 2; x < 18; ++x) source.SetPixel(x, 3, static_cast<uint32_t>(1 + x % 4));
  const Bytes good = Open(Record(source)).bytes;
  ASSERT_EQ(good.size(), 30u + 4 * 5 + 16);
  const auto patched = [&](std::initializer_list<std::pair<int, int32_t>> words) {
    Bytes b = good;
    for (auto [word, value] : words) {
      b[2 * word] = static_cast<uint8_t>(value >> 8);
      b[2 * word + 1] = static_cast<uint8_t>(value);
    }
    return b;
  };
  struct Case {
    const char* what;
    Bytes record;
    int32_t code;
  };
  Bytes shortRows = good;
  shortRows.resize(good.size() - 3);
  // 300 entries at 2 bits, the content rows kept
  Bytes widePalette = patched({{10, 2}, {12, 300}});
  widePalette.erase(widePalette.begin() + 30, widePalette.begin() + 30 + 4 * 5);
  widePalette.insert(widePalette.begin() + 30, 4 * 300, 0x80);
  // one stored byte of a 32767 x 32767 image
  Bytes huge = patched({{0, 0}, {1, 0}, {2, 32767}, {3, 32767}, {4, 0}, {5, 0}, {6, 1}, {7, 1}, {8, 1}, {9, 0},
                        {11, 32767}, {12, 0}});
  huge.resize(31);
  huge[27] = 1;
  // a 1-bit page one pixel wide, its rows 32767 bytes long: eight times the widest 1-bit row
  Bytes tall = huge;
  tall[2 * 3] = 0, tall[2 * 3 + 1] = 1;
  tall[2 * 10] = 0, tall[2 * 10 + 1] = 1;
  tall[27] = 0;
  // a row of 20000 pixels, too wide for the 32-bit image it is read into
  Bytes wide = huge;
  for (auto [word, value] : {std::pair{2, 1}, std::pair{3, 20000}, std::pair{11, 20000}})
    wide[2 * word] = static_cast<uint8_t>(value >> 8), wide[2 * word + 1] = static_cast<uint8_t>(value);
  const Bytes plain = Seal(good, false);
  const Case cases[] = {
      {"depth 3", Seal(patched({{10, 3}}), true), ErrCode::kInternalCheck},
      {"palette at 16 bits", Seal(patched({{10, 16}}), true), ErrCode::kInternalCheck},
      {"row bytes below the width", Seal(patched({{11, 19}}), true), ErrCode::kInternalCheck},
      {"content below the rows", Seal(patched({{4, 6}, {6, 7}}), true), ErrCode::kInternalCheck},
      {"content right of the rows", Seal(patched({{5, 10}, {7, 26}}), true), ErrCode::kInternalCheck},
      {"content above the rows", Seal(patched({{4, -1}, {6, 0}}), true), ErrCode::kInternalCheck},
      {"content wider than its bytes", Seal(patched({{8, 17}}), true), ErrCode::kInternalCheck},
      {"more palette than length", Seal(patched({{12, 6}}), true), ErrCode::kInternalCheck},
      {"length without rows", Seal(shortRows, true), ErrCode::kInternalCheck},
      {"inverted bounds", Seal(patched({{3, -4}}), true), ErrCode::kInternalCheck},
      {"taller than 16-bit content rows reach", Seal(patched({{0, -32768}}), true), ErrCode::kInternalCheck},
      {"length under a header", Seal(Bytes(good.begin(), good.begin() + 20), true), ErrCode::kInternalCheck},
      {"palette beyond the depth", Seal(widePalette, true), ErrCode::kReadError},
      {"row wider than the image's depth allows", Seal(wide, false), ErrCode::kInternalCheck},
      // Pages no image of the program has, declared in a few bytes.
      {"8-bit page wider than the widest row", Seal(huge, false), ErrCode::kReadError},
      {"1-bit rows longer than any 1-bit row", Seal(tall, true), ErrCode::kReadError},
      {"flag 2",
       [&] {
         Bytes r = plain;
         r[4] = 2;
         return r;
       }(),
       ErrCode::kInternalCheck},
      {"short plain block", Bytes(plain.begin(), plain.end() - 1), ErrCode::kReadError},
      {"length past the stream", Seal(good, false, 1 << 30), ErrCode::kReadError},
      {"cut in the length", Bytes{7, 0}, ErrCode::kReadError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPixMap target(plat::Rect{0, 0, 3, 2}, 32);
    target.SetPixel(1, 1, 0xff123456u);
    const auto before = RawValues(target);
    EXPECT_EQ(ErrorCodeOf([&] { ReadRecord(c.record, target); }), c.code);
    EXPECT_EQ(target.GetBounds(), (plat::Rect{0, 0, 3, 2}));
    EXPECT_EQ(RawValues(target), before);
  }
  // The undamaged block in both forms reads.
  for (const Bytes& r : {Seal(good, true), plain}) {
    CPixMap target;
    ReadRecord(r, target);
    EXPECT_EQ(RawValues(target), RawValues(source));
  }
  // An empty image as large as a new one may be needs no content.
  Bytes blank = huge;
  for (int word : {2, 3, 11}) blank[2 * word] = 0x0F, blank[2 * word + 1] = 0xA0;  // 4000 x 4000
  CPixMap target;
  ReadRecord(Seal(blank, false), target);
  EXPECT_EQ(target.GetBounds(), (plat::Rect{0, 0, 4000, 4000}));
  // A stored mask of a depth no image has.
  BytesStream s;
  s.WriteInt8(1);
  s.WriteInt16(5);
  BytesStream in(s.Data());
  CPixMap image;
  EXPECT_EQ(ErrorCodeOf([&] { image.ReadWithMask(in, nullptr); }), ErrCode::kInternalCheck);
}

// Sides past 32767 or edges past 16 bits would be written wrapped round, a record its reader
// refuses (an undo state that could not come back).
TEST_F(SerializerTest, ImagesBeyondSixteenBitsHaveNoRecord) {
  const plat::Rect cases[] = {{0, 0, 3, 40000}, {5, 4, 10, 32772}, {-32770, 0, -32760, 3}, {32760, 0, 32768, 2}};
  for (const plat::Rect& bounds : cases) {
    CPixMap image(bounds, 1);
    image.SetPixel(bounds.left + 1, bounds.bottom - 1, 1);
    BytesStream s;
    EXPECT_FALSE(CPixMapSerializer::Holds(bounds));
    EXPECT_EQ(ErrorCodeOf([&] { CPixMapSerializer(&image).Write(s); }), ErrCode::kInternalCheck) << bounds.bottom;
    EXPECT_TRUE(s.Data().empty());
  }
  EXPECT_TRUE(CPixMapSerializer::Holds({-32768, -32768, -1, -1}));
  EXPECT_TRUE(CPixMapSerializer::Holds({0, 0, 32767, 32767}));
}

// An undo state of an image past the size limit for new images comes back whole, also into
// an image that already has pixels (the limit would have shrunk it).
TEST_F(SerializerTest, LargeImageReadsBackAtItsOwnSize) {
  const plat::Rect big{0, 0, 3000, 2000};  // 24 MB at 32 bits
  ASSERT_NE(LimitImageBounds(big, 32), big);
  CPixMap pm(big, 32);
  pm.SetPixel(2999, 1999, 0x01123456);
  pm.SetPixel(0, 0, 0x01abcdef);
  const Bytes record = Record(pm);
  CPixMap into(plat::Rect{5, 5, 20, 20}, 32);
  into.foreColor = SColorRGBA::FromWord(0xff102030);
  into.SetPixel(6, 6, 0x01000001);
  ReadRecord(record, into);
  EXPECT_EQ(into.GetBounds(), big);
  EXPECT_EQ(into.GetPixel(2999, 1999), 0x01123456u);
  EXPECT_EQ(into.GetPixel(0, 0), 0x01abcdefu);
  EXPECT_EQ(into.GetPixel(6, 6), pm.GetPixel(6, 6));
  EXPECT_EQ(into.foreColor.Word(), 0xff102030u);
  // Only the content is stored: a large page with one pixel drawn is a record of a few bytes,
  // and it must open again however small a share of the image it is.
  CPixMap sparse(big, 32);
  sparse.SetPixel(1500, 1000, 0xff000000);
  const Bytes few = Record(sparse);
  ASSERT_LT(few.size(), 100u);
  CPixMap back;
  ReadRecord(few, back);
  EXPECT_EQ(back.GetBounds(), big);
  EXPECT_EQ(back.GetPixel(1500, 1000), 0xff000000u);
  EXPECT_EQ(back.GetPixel(1499, 1000), 0x00ffffffu);
  // The widest row the program gives each depth, in a page with one dot.
  for (int depth : {1, 8, 16, 32}) {
    CPixMap wide(plat::Rect{0, 0, GetMaxRowPixels(depth), 3}, depth);
    wide.SetPixel(7, 1, depth == 32 ? 0xff000000u : 1u);
    CPixMap read;
    ReadRecord(Record(wide), read);
    EXPECT_EQ(read.GetBounds(), wide.GetBounds()) << depth;
    EXPECT_EQ(RawValues(read), RawValues(wide)) << depth;
  }
}

// A large 8-bit content is packed when that shrinks it (blank paper, strokes) and stored as it
// is when it would not (a noisy scan); either way it reads back exactly, also when the content
// is a part of each row.
TEST_F(SerializerTest, LargeEightBitContentPacksOnlyWhenThatPays) {
  std::mt19937 rng(4);
  struct Case {
    const char* name;
    plat::Rect content;
    bool noisy;
    uint8_t packed;
  };
  for (const Case& c : {Case{"noisy page", {0, 0, 1200, 1000}, true, 0}, Case{"noisy part", {37, 5, 1103, 998}, true, 0},
                        Case{"strokes on blank paper", {0, 0, 1200, 1000}, false, 1}}) {
    SCOPED_TRACE(c.name);
    CPixMap pm(plat::Rect{0, 0, 1200, 1000}, 8, GetSharedInvertedGrayPalette());
    for (int32_t y = c.content.top; y < c.content.bottom; ++y) {
      uint8_t* row = pm.RowAddress(y);
      for (int32_t x = c.content.left; x < c.content.right; ++x)
        row[x] = c.noisy ? static_cast<uint8_t>(1 + rng() % 40) : (x / 7 + y / 11) % 9 == 0 ? 200 : 0;
    }
    const Bytes record = Record(pm);
    EXPECT_EQ(Open(record).packed, c.packed);
    CPixMap back;
    ReadRecord(record, back);
    EXPECT_EQ(RawValues(back), RawValues(pm));
  }
}

// Read into an image of the same layout or an empty one, pixels outside the stored content
// come back empty and the rest as stored, whether the content covers every row or a part, and
// also when the rows do not hold whole pixels (a clear of the buffer in whole words would
// leave them shifted).
TEST_F(SerializerTest, ReadIntoSameLayoutReplacesEveryPixel) {
  const auto fill = [](CPixMap& pm, uint32_t v) {
    for (int32_t y = pm.GetBounds().top; y < pm.GetBounds().bottom; ++y)
      for (int32_t x = pm.GetBounds().left; x < pm.GetBounds().right; ++x) pm.SetPixel(x, y, v);
  };
  const plat::Rect bounds{2, 3, 22, 13};
  for (const uint16_t rowBytes : {uint16_t{0}, uint16_t{81}})
    for (const bool whole : {false, true})
      for (const bool empty : {false, true}) {
        SCOPED_TRACE(std::to_string(rowBytes) + (whole ? " whole" : " part") + (empty ? " into empty" : ""));
        CPixMap pm(bounds, 32, nullptr, rowBytes);
        fill(pm, whole ? 0x01203040 : 0x00ffffff);
        pm.SetPixel(7, 8, 0x01aabbcc);
        CPixMap into;
        if (!empty) {
          into.Create(bounds, 32, rowBytes);
          fill(into, 0x01ffffff);
        }
        ReadRecord(Record(pm), into);
        EXPECT_EQ(into.GetRowBytes(), pm.GetRowBytes());
        EXPECT_EQ(RawValues(into), RawValues(pm));
      }
}

TEST_F(SerializerTest, ShortRectangles) {
  const plat::Rect r{-3, 70000, 9, 70010};
  const SShortRect s = RectToShortRect(r);
  EXPECT_EQ(s.top, static_cast<int16_t>(70000));
  EXPECT_EQ(s.left, -3);
  EXPECT_EQ(s.right, 9);
  EXPECT_EQ(ShortRectToRect(s), (plat::Rect{-3, 4464, 9, 4474}));
}

}  // namespace
