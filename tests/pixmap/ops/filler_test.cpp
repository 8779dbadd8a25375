#include "pixmap/ops/pix_map_filler.h"

#include "foundation/array.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/ops/threshold.h"
#include "../core/pixmap_test_util.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using pixtest::Hex;
using pixtest::Picture;
using pixtest::RawValues;

// A 1-bit image from rows of '#' (ink) and '.'.
std::unique_ptr<CPixMap> Mono(std::initializer_list<const char*> rows, int32_t left = 0, int32_t top = 0) {
  const auto w = static_cast<int32_t>(std::strlen(*rows.begin()));
  auto pm =
      std::make_unique<CPixMap>(plat::Rect{left, top, left + w, top + static_cast<int32_t>(rows.size())}, 1);
  int32_t y = top;
  for (const char* r : rows) {
    for (int32_t x = 0; x < w; ++x)
      if (r[x] == '#') pm->SetPixel(left + x, y, 1);
    ++y;
  }
  return pm;
}

std::unique_ptr<CPixMap> RandomMono(int32_t w, int32_t h, double density, uint32_t seed) {
  auto pm = std::make_unique<CPixMap>(plat::Rect{0, 0, w, h}, 1);
  std::mt19937 rng(seed);
  std::bernoulli_distribution ink(density);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (ink(rng)) pm->SetPixel(x, y, 1);
  return pm;
}

// Shape as (left, top, width, height, pixels).
using Shape = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t>;

std::vector<Shape> WalkShapes(CPixMap& pm) {
  CPixMapFiller filler(&pm, false);
  std::vector<Shape> shapes;
  plat::Point cursor;
  while (filler.NextShape(cursor)) {
    plat::Rect r;
    filler.GetShapeRect(r);
    shapes.emplace_back(r.left, r.top, r.Width(), r.Height(), filler.GetShapeCount());
  }
  return shapes;
}

// One byte per pixel of a 1-bit image (0 or 1), row by row.
std::vector<uint8_t> Bytes01(const CPixMap& pm) {
  std::vector<uint8_t> v(static_cast<size_t>(pm.Width()) * pm.Height());
  for (int32_t y = 0; y < pm.Height(); ++y) pm.GetRowIndices(0, y, pm.Width(), v.data() + y * pm.Width());
  return v;
}

TEST(FillerTest, EdgeCases) {
  // Two pixels touching at a corner are two shapes, in row-major order of their first pixel.
  EXPECT_EQ(WalkShapes(*Mono({"....#", ".##..", ".#.#.", "..#.."})),
            (std::vector<Shape>{{4, 0, 1, 1, 1}, {1, 1, 2, 2, 3}, {3, 2, 1, 1, 1}, {2, 3, 1, 1, 1}}));

  // Tolerance 0 on 8 bits fills exactly the 4-connected pixels of the clicked index.
  CPixMap eight(plat::Rect{0, 0, 5, 3}, 8, GetSharedInvertedGrayPalette());
  const uint8_t idx[3][5] = {{7, 7, 9, 7, 7}, {9, 7, 9, 9, 7}, {7, 9, 7, 7, 7}};
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) eight.SetPixel(x, y, idx[y][x]);
  eight.foreColor = SColorRGBA::FromWord(0xff000000u);  // index 255 of the grey palette
  plat::Rect changed;
  eight.FloodFill({1, 1}, 0, changed);
  EXPECT_EQ(changed, (plat::Rect{0, 0, 2, 2}));
  const uint32_t want[3][5] = {{255, 255, 9, 7, 7}, {9, 255, 9, 9, 7}, {7, 9, 7, 7, 7}};
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(eight.GetPixel(x, y), want[y][x]) << x << "," << y;

  // Tolerance 40: difference 20 maps to 63 and blends with coverage 126; difference 40 stops.
  CPixMap deep(plat::Rect{0, 0, 4, 1}, 32);
  const uint32_t row[4] = {0xff404040u, 0xff904040u, 0xffe04040u, 0xff404040u};
  deep.PutRowRaw(0, 0, 4, row);
  CPixMapFiller filler(&deep, false);
  filler.FillAt({0, 0}, 40);
  EXPECT_EQ(filler.Map()[0], 0x80 | 127);
  EXPECT_EQ(filler.Map()[1], 0x80 | 63);
  EXPECT_EQ(filler.Map()[2], 0);
  EXPECT_EQ(filler.Map()[3], 127);  // a full match the fill cannot reach
  filler.PaintShape(0xff000000u);
  SColorRGBA half = SColorRGBA::FromWord(row[1]);
  half.OverAtOpacity(SColorRGBA::FromWord(0xff000000u), 126);
  EXPECT_EQ(deep.GetPixel(0, 0), 0xff000000u);
  EXPECT_EQ(deep.GetPixel(1, 0), half.Word());
  EXPECT_NEAR(half.red, 0x90 / 2, 1);
  EXPECT_EQ(deep.GetPixel(2, 0), row[2]);
  EXPECT_EQ(deep.GetPixel(3, 0), row[3]);

  // A click outside the image fills nothing.
  CPixMap before(eight, true);
  eight.FloodFill({-1, 1}, 0, changed);
  EXPECT_EQ(changed, plat::Rect{});
  EXPECT_EQ(RawValues(eight), RawValues(before));
  eight.FloodFill({2, 3}, 100, changed);
  EXPECT_EQ(RawValues(eight), RawValues(before));

  // Minimum 1 keeps every painted pixel: ink as the threshold decides it, in any shade.
  CPixMap colours(plat::Rect{0, 0, 6, 2}, 8, GetSharedInvertedGrayPalette());
  for (int32_t x = 0; x < 6; ++x) colours.SetPixel(x, x % 2, static_cast<uint32_t>(130 + 25 * x));
  auto mono = RandomMono(40, 9, 0.3, 7);
  for (CPixMap* pm : {&colours, mono.get()}) {
    CPixMap kept(*pm, true);
    kept.RemoveSmallSpots(SColorThreshold{}, 1);
    EXPECT_EQ(RawValues(kept), RawValues(*pm));
  }
}

TEST(FillerTest, MapsInvertedMapsAndShapeOperations) {
  auto image = Mono({"##..#", "#...#", "##.##"}, 10, 20);
  CPixMap& pm = *image;
  // Inverted: the empty pixels are the shapes.
  CPixMapFiller inverse(&pm, true);
  plat::Point cursor;
  ASSERT_TRUE(inverse.NextShape(cursor));
  EXPECT_EQ(inverse.GetShapeCount(), 6);
  EXPECT_FALSE(inverse.NextShape(cursor));

  CPixMapFiller filler(&pm, false);
  filler.BuildMap();
  filler.Fill(0, 0);
  EXPECT_EQ(filler.GetShapeCount(), 5);
  plat::Rect r;
  filler.GetShapeRect(r);
  EXPECT_EQ(r, (plat::Rect{10, 20, 12, 23}));
  EXPECT_TRUE(filler.RowHasShape(1));
  EXPECT_FALSE(filler.ColumnHasShape(2));
  EXPECT_TRUE(filler.ColumnHasShape(1));
  ARRAY<plat::Rect> runs;
  filler.ShapeToRuns(runs);
  ASSERT_EQ(runs.Count(), 3);
  EXPECT_EQ(runs[0], (plat::Rect{10, 20, 12, 21}));
  EXPECT_EQ(runs[1], (plat::Rect{10, 21, 11, 22}));
  EXPECT_EQ(runs[2], (plat::Rect{10, 22, 12, 23}));

  // A new image over the shape; rendering into an existing one adds ink, other pixels stay.
  CPixMap shape;
  ASSERT_TRUE(filler.RenderShape(shape, false, false));
  EXPECT_EQ(shape.directValues, 1);
  EXPECT_EQ(shape.GetBounds(), r);
  EXPECT_EQ(Picture(shape), "##\n#.\n##\n");
  CPixMap wide(plat::Rect{9, 19, 13, 21}, 8);
  wide.SetPixel(12, 20, 5);
  ASSERT_TRUE(filler.RenderShape(wide, true, false));
  EXPECT_EQ(wide.GetPixel(10, 20), 255u);
  EXPECT_EQ(wide.GetPixel(11, 20), 255u);
  EXPECT_EQ(wide.GetPixel(12, 20), 5u);
  EXPECT_EQ(wide.GetPixel(9, 20), 0u);
  // Rendering into an image of other bounds moves it onto the shape and clears it.
  CPixMap moved(plat::Rect{0, 0, 3, 3}, 8);
  moved.Clear();
  moved.SetPixel(1, 1, 9);
  ASSERT_TRUE(filler.RenderShape(moved, false, false));
  EXPECT_EQ(moved.GetBounds(), r);
  EXPECT_EQ(moved.GetPixel(11, 21), 0u);
  EXPECT_EQ(moved.GetPixel(11, 20), 255u);

  filler.EraseShape(pm);
  EXPECT_EQ(Picture(pm), "....#\n....#\n...##\n");
  filler.DropShape();
  EXPECT_FALSE(filler.RowHasShape(0));
  EXPECT_FALSE(filler.RenderShape(shape, false, false));

  // Without a drop between two fills, the bytes of the first count as filled wherever they lie
  // in the second's rectangle: a dot inside a ring renders with the ring.
  auto dotted = Mono({"#####", "#...#", "#.#.#", "#...#", "#####"});
  CPixMapFiller both(dotted.get(), false);
  both.BuildMap();
  both.Fill(2, 2);
  both.Fill(0, 0);
  EXPECT_EQ(both.GetShapeCount(), 16);
  CPixMap rendered;
  ASSERT_TRUE(both.RenderShape(rendered, false, false));
  EXPECT_EQ(Picture(rendered), "#####\n#...#\n#.#.#\n#...#\n#####\n");
  both.DropShape();
  EXPECT_FALSE(both.RowHasShape(2));

  // Statistics and extracted shapes.
  CPixMap& spots = *Mono({"#..##", "...##", "#...."}).release();
  int32_t mn = -1, mx = -1, avg = -1;
  EXPECT_EQ(spots.ComponentStats(mn, mx, avg), 3);
  EXPECT_EQ(std::tie(mn, mx, avg), std::make_tuple(1, 4, 2));
  CPixMap blank(plat::Rect{0, 0, 4, 4}, 1);
  EXPECT_EQ(blank.ComponentStats(mn, mx, avg), 0);
  EXPECT_EQ(std::tie(mn, mx, avg), std::make_tuple(0, 0, 0));
  ARRAY<CPixMap*> parts;
  EXPECT_EQ(spots.ExtractComponents(2, 8, parts), 1);
  ASSERT_EQ(parts.Count(), 1);
  EXPECT_EQ(parts[0]->GetDepth(), 8);
  EXPECT_EQ(parts[0]->GetBounds(), (plat::Rect{3, 0, 5, 2}));
  EXPECT_EQ(parts[0]->GetPixel(4, 1), 255u);
  for (CPixMap* p : parts) delete p;
  delete &spots;
}

// Far more pending segments than the old fixed stack of 10000 held: a comb of 30001 teeth
// leaves one segment per tooth pending while the row under them is walked.
TEST(FillerTest, RegionsOfManyPendingSegmentsFillWhole) {
  constexpr int32_t teeth = 30001, w = 4 * (teeth - 1) + 1;
  CPixMap comb(plat::Rect{0, 0, w, 3}, 1);
  comb.FillRowSpan(0, w - 1, 2, 1);
  for (int32_t x = 0; x < w; x += 4) comb.FillColumnSpan(0, 1, x, 1);
  CPixMapFiller filler(&comb, false);
  filler.BuildMap();
  filler.Fill(w - 1, 2);
  EXPECT_EQ(filler.GetShapeCount(), w + 2 * teeth);
  // Small spots next to it stay apart and go, the comb stays whole.
  comb.SetPixel(2, 0, 1);
  CPixMap cleaned(comb, true);
  cleaned.RemoveSmallSpots(SColorThreshold{}, 2);
  EXPECT_EQ(cleaned.CountRowPixels(0, w - 1, 0), teeth);
  EXPECT_EQ(cleaned.CountRowPixels(0, w - 1, 1), teeth);
  EXPECT_EQ(cleaned.CountRowPixels(0, w - 1, 2), w);
}

// Sizes and rectangles of the shapes of random and text pages against OpenCV's
// connectedComponentsWithStats with connectivity 4.
TEST(FillerTest, ShapesAgreeWithOpenCV) {
  LUMI_REQUIRE_PYTHON("cv2", "numpy", "PIL");
  std::vector<std::unique_ptr<CPixMap>> pages;
  pages.push_back(RandomMono(301, 203, 0.45, 1));
  pages.push_back(RandomMono(257, 111, 0.58, 2));
  pages.push_back(RandomMono(400, 300, 0.08, 3));
  // A text page rendered by Pillow.
  const char* render = R"(
from PIL import Image, ImageDraw, ImageFont
import numpy as np
im = Image.new('1', (640, 160), 0)
d = ImageDraw.Draw(im)
f = ImageFont.truetype('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf', 22)
d.text((6, 4), 'Sphinx of black quartz, judge my vow; 0123456789', font=f, fill=1)
d.text((6, 50), 'ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz', font=f, fill=1)
f = ImageFont.truetype('/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf', 13)
d.text((6, 100), 'i j ; : % & @ # the quick brown fox jumps over the lazy dog', font=f, fill=1)
print(np.array(im, dtype=np.uint8).tobytes().hex())
)";
  const auto text = lumitest::RunPython(render);
  ASSERT_TRUE(text.has_value());
  auto page = std::make_unique<CPixMap>(plat::Rect{0, 0, 640, 160}, 1);
  for (int32_t y = 0; y < 160; ++y)
    for (int32_t x = 0; x < 640; ++x)
      if (text->at(static_cast<size_t>(2 * (y * 640 + x) + 1)) == '1') page->SetPixel(x, y, 1);
  pages.push_back(std::move(page));

  std::ostringstream input;
  for (const auto& pm : pages)
    input << pm->Width() << ' ' << pm->Height() << ' ' << Hex(Bytes01(*pm)) << '\n';
  const char* oracle = R"(
import sys, cv2, numpy as np
for line in sys.stdin:
    w, h, data = line.split()
    img = np.frombuffer(bytes.fromhex(data), dtype=np.uint8).reshape(int(h), int(w))
    n, labels, stats, _ = cv2.connectedComponentsWithStats(img, connectivity=4)
    print(' '.join('%d,%d,%d,%d,%d' % tuple(s) for s in stats[1:]))
)";
  const auto stats = lumitest::RunPython(oracle, {}, input.str());
  ASSERT_TRUE(stats.has_value());
  std::istringstream lines(*stats);
  for (const auto& page : pages) {
    CPixMap& pm = *page;
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    std::vector<Shape> want;
    std::istringstream items(line);
    for (std::string item; items >> item;) {
      Shape s;
      char c;
      std::istringstream(item) >> std::get<0>(s) >> c >> std::get<1>(s) >> c >> std::get<2>(s) >> c >>
          std::get<3>(s) >> c >> std::get<4>(s);
      want.push_back(s);
    }
    std::vector<Shape> got = WalkShapes(pm);
    EXPECT_GT(got.size(), 20u);
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << pm.Width() << " x " << pm.Height();
  }
}

// RemoveSmallSpots keeps exactly what Leptonica's pixSelectByArea keeps (4-connected, area at
// least the minimum).
TEST(FillerTest, SmallSpotsGoAsLeptonicaSelectsByArea) {
  for (const double density : {0.1, 0.3, 0.5, 0.62}) {
    const auto image = RandomMono(311, 197, density, static_cast<uint32_t>(density * 100));
    const CPixMap& page = *image;
    PIX* pix = pixCreate(page.Width(), page.Height(), 1);
    for (int32_t y = 0; y < page.Height(); ++y) {
      l_uint32* line = pixGetData(pix) + y * pixGetWpl(pix);
      for (int32_t x = 0; x < page.Width(); ++x)
        if (page.GetPixel(x, y)) SET_DATA_BIT(line, x);
    }
    for (const int32_t minimum : {1, 2, 3, 7, 40}) {
      SCOPED_TRACE(::testing::Message() << "density " << density << ", minimum " << minimum);
      CPixMap ours(page, true);
      ours.RemoveSmallSpots(SColorThreshold{}, minimum);
      PIX* kept = pixSelectByArea(pix, minimum, 4, L_SELECT_IF_GTE, nullptr);
      ASSERT_NE(kept, nullptr);
      int32_t differ = 0;
      for (int32_t y = 0; y < page.Height(); ++y) {
        const l_uint32* line = pixGetData(kept) + y * pixGetWpl(kept);
        for (int32_t x = 0; x < page.Width(); ++x)
          differ += (GET_DATA_BIT(line, x) != 0) != (ours.GetPixel(x, y) != 0);
      }
      EXPECT_EQ(differ, 0);
      pixDestroy(&kept);
    }
    pixDestroy(&pix);
  }
}

// The magic wand at tolerance 0 selects what scikit-image's flood selects (connectivity 1).
TEST(FillerTest, MagicWandAgreesWithScikitImageFlood) {
  LUMI_REQUIRE_PYTHON("skimage", "numpy");
  constexpr int32_t w = 97, h = 61;
  CPixMap pm(plat::Rect{-3, 5, w - 3, h + 5}, 8, GetSharedInvertedGrayPalette());
  std::mt19937 rng(4);
  std::vector<uint8_t> values(static_cast<size_t>(w * h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Bands of three values with noise, so regions wind and touch.
      uint8_t v = static_cast<uint8_t>(((x / 7 + y / 5) % 3) * 60 + 1);
      if (rng() % 4 == 0) v = static_cast<uint8_t>((rng() % 3) * 60 + 1);
      values[static_cast<size_t>(y * w + x)] = v;
      pm.SetPixel(x - 3, y + 5, v);
    }
  const std::vector<plat::Point> seeds{{0, 0}, {10, 10}, {50, 30}, {96, 60}, {33, 47}, {71, 2}};
  std::ostringstream input;
  input << w << ' ' << h << ' ' << Hex(values) << '\n';
  for (const plat::Point& s : seeds) input << s.x << ' ' << s.y << '\n';
  const char* oracle = R"(
import sys, numpy as np
from skimage.segmentation import flood
w, h, data = sys.stdin.readline().split()
img = np.frombuffer(bytes.fromhex(data), dtype=np.uint8).reshape(int(h), int(w))
for line in sys.stdin:
    x, y = map(int, line.split())
    print(flood(img, (y, x), connectivity=1).astype(np.uint8).tobytes().hex())
)";
  const auto masks = lumitest::RunPython(oracle, {}, input.str());
  ASSERT_TRUE(masks.has_value());
  std::istringstream lines(*masks);
  for (const plat::Point& s : seeds) {
    SCOPED_TRACE(::testing::Message() << "seed " << s.x << "," << s.y);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    CPixMap mask;
    pm.SelectConnected({s.x - 3, s.y + 5}, 0, mask, nullptr);
    EXPECT_EQ(mask.GetDepth(), 1);
    EXPECT_EQ(mask.directValues, 1);
    int32_t differ = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const bool want = line[static_cast<size_t>(2 * (y * w + x) + 1)] == '1';
        const bool got = mask.GetBounds().Contains({x - 3, y + 5}) && mask.GetPixel(x - 3, y + 5) != 0;
        differ += want != got;
      }
    EXPECT_EQ(differ, 0);
  }
  // A clip keeps only what it covers.
  CPixMap clip(plat::Rect{-3, 5, 10, 15}, 1);
  clip.FillRowSpan(-3, 9, 5, 1);
  CPixMap mask;
  pm.SelectConnected({-3, 5}, 0, mask, &clip);
  for (int32_t y = mask.GetBounds().top; y < mask.GetBounds().bottom; ++y) EXPECT_EQ(y, 5);
}

}  // namespace
