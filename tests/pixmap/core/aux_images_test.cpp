// The integer row scaler, bit planes and the pixel matrix.
#include "pixmap/core/palette.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/core/pix_map_aux.h"
#include "pixmap_test_util.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using pixtest::ErrorCodeOf;

TEST(ContinuousScalerTest, Rows) {
  CPixMap two(plat::Rect{0, 0, 2, 2}, 2, NewPalette(4));
  two.SetPixel(1, 0, 3);
  two.SetPixel(0, 1, 2);  // exactly half the range: 0
  struct Case {
    int16_t factor, border;
    int32_t width, row;
    std::vector<uint8_t> want;
  };
  const Case cases[] = {
      {2, 0, 4, 0, {0, 0, 1, 1}}, {2, 1, 4, 0, {0, 0, 0, 1, 1, 0}}, {1, 1, 2, 0, {0, 0, 1, 0}},
      {-2, 0, 1, 0, {0}},         {2, 0, 4, 3, {0, 0, 0, 0}},  // output row 3 is source row 1
  };
  for (const Case& c : cases) {
    CContinuousScaler s(&two, c.factor, c.width, c.border);
    // Prefilled with 9, a value no case expects, so a byte that GetRow leaves unwritten shows up
    // in the comparison.
    std::vector<uint8_t> out(c.want.size(), 9);
    s.GetRow(c.row, out.data());
    EXPECT_EQ(out, c.want) << c.factor << " " << c.border;
  }
  // Enlarged rows repeat without reading again.
  CContinuousScaler s(&two, 2, 4, 0);
  std::vector<uint8_t> out(4);
  s.NextRow(out.data());
  EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 1, 1}));
  // The 7s reveal a write: the second call stays on the same source row and leaves the buffer
  // alone, so a caller must keep its buffer between calls.
  out.assign(4, 7);
  s.NextRow(out.data());
  EXPECT_EQ(out, std::vector<uint8_t>(4, 7));
  s.NextRow(out.data());
  EXPECT_EQ(out, std::vector<uint8_t>(4, 0));
  EXPECT_EQ(ErrorCodeOf([&] { CContinuousScaler(&two, 0, 4, 0); }), 0x61737274);
}

TEST(PlanesPixMapTest, LevelsAndRoundTrip) {
  CPlanesPixMap p(5, 2, 1, 2, nullptr, false, false);
  EXPECT_EQ(p.LevelStep(), 85);
  EXPECT_EQ(p.LevelTable(), (std::vector<uint8_t>{0, 85, 170, 255}));
  const std::vector<uint8_t> bytes{0, 40, 43, 128, 255, 255, 200, 100, 10, 0};
  // Two planes give four levels, 255 / 3 = 85 apart. A byte goes to the nearest one, so 40 becomes
  // 0, 43 becomes 85 and 128 becomes 170.
  p.FromBytes(5, 2, 5, bytes.data(), false);
  std::vector<uint8_t> back(10);
  p.ToBytes(5, back.data());
  EXPECT_EQ(back, (std::vector<uint8_t>{0, 0, 85, 170, 255, 255, 170, 85, 0, 0}));
  CPlanesPixMap inv(5, 2, 1, 2, nullptr, false, false);
  inv.FromBytes(5, 2, 5, bytes.data(), true);
  inv.ToBytes(5, back.data());
  EXPECT_EQ(back[0], 255);
  // 255 / 7 truncates to 36. The levels count down from 255 in steps of 36, and the remainder
  // makes the first step 39.
  EXPECT_EQ(CPlanesPixMap(1, 1, 1, 3, nullptr, false, false).LevelTable(),
            (std::vector<uint8_t>{0, 39, 75, 111, 147, 183, 219, 255}));
  for (int32_t planes : {0, 9, -1})
    EXPECT_EQ(ErrorCodeOf([&] { CPlanesPixMap(5, 2, 1, planes, nullptr, false, false); }), 0x61737274)
        << planes;
  // Referenced planes are read as they are.
  const uint8_t data[2] = {0x80, 0x80};
  // The constructor keeps the pointer and does not copy, so data must outlive ref. One bit from
  // each plane makes the pixel: both set give level 3, which is 255.
  CPlanesPixMap ref(1, 1, 1, 2, data, false, false);
  EXPECT_EQ(ref.Planes(), data);
  uint8_t g = 0;
  ref.ToBytes(1, &g);
  EXPECT_EQ(g, 255);
}

TEST(PixMapMatrixTest, CornerReadsOutsideAsEmpty) {
  CPixMap pm(plat::Rect{0, 0, 3, 3}, 32);
  pm.SetPixel(0, 0, 0xff112233u);
  CPixMapMatrix m(3, 3);
  // The window is centred on the image's corner, so cells 0, 2 and 6 fall outside the image and
  // cell 8 is pixel (1, 1). The returned pointer is to the matrix's own middle cell.
  SColorRGBA* centre = m.Fill(pm, 0, 0);
  EXPECT_EQ(centre->Word(), 0xff112233u);
  EXPECT_EQ(centre, m.Centre());
  EXPECT_EQ(m.Words()[0].Word(), 0x00ffffffu);
  EXPECT_EQ(m.Words()[2].Word(), 0x00ffffffu);
  EXPECT_EQ(m.Words()[6].Word(), 0x00ffffffu);
  EXPECT_EQ(m.Words()[8].Word(), 0x00ffffffu);  // inside, empty
}

}  // namespace
