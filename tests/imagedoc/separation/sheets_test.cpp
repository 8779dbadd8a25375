// Separate Shapes on sheets of letters rendered with FreeType from Debian's fonts: a free page
// read grey, the same page turned a little with noise and read from a JPEG, the page white on
// black, connected components against OpenCV, a ruled grid and widely spaced monospaced lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>

#include "foundation/lhandlestream.h"
#include "imagedoc/io/raster_converters.h"
#include "pixmap/io/pix_map_png.h"
#include "platform/test/support/test_support.h"
#include "shapes_fixtures.h"
#include "text_sheets.h"

namespace {

namespace fs = std::filesystem;
using textsheets::CSheet;
using textsheets::SeparateSheet;

#define REQUIRE_FONTS(...)                                                      \
  do {                                                                          \
    if (!CSheet::FontsThere({__VA_ARGS__})) GTEST_SKIP() << "fonts not installed"; \
  } while (0)

constexpr int32_t kLines = textsheets::kFreePageLines;
using textsheets::FreePage;

bool IsDescender(char32_t c) { return c == U'j' || c == U'p' || c == U'y' || c == U'q' || c == U'g'; }

void ExpectOneCellPerGlyph(const CShapesList& list, const CSheet& sheet, int32_t tolerance) {
  ASSERT_EQ(list.GetCount(), static_cast<int32_t>(sheet.glyphs.size()));
  ASSERT_EQ(list.Rows().GetRowCount(), kLines);
  const double em = list.GetCell(1)->scale;
  EXPECT_EQ(em, std::trunc(em));
  for (int32_t i = 1; i <= list.GetCount(); ++i) {
    const CShapesInfo& cell = *list.GetCell(i);
    const textsheets::SGlyph& g = sheet.glyphs[static_cast<size_t>(i - 1)];
    SCOPED_TRACE(testing::Message() << "glyph " << i << " '" << static_cast<char>(g.ch < 128 ? g.ch : '?')
                                    << "' of line " << g.line);
    EXPECT_NEAR(cell.bounds.left, g.ink.left, tolerance);
    EXPECT_NEAR(cell.bounds.top, g.ink.top, tolerance);
    EXPECT_NEAR(cell.bounds.right, g.ink.right, tolerance);
    EXPECT_NEAR(cell.bounds.bottom, g.ink.bottom, tolerance);
    EXPECT_EQ(cell.row, g.line);
    EXPECT_LE(std::fabs(cell.baseline - g.baseline), 1.0);
    if (IsDescender(g.ch)) {
      EXPECT_GT(cell.bounds.bottom, cell.baseline);
    }
    EXPECT_EQ(cell.scale, em);
  }
}

TEST(Sheets, FreePageReadGreyGivesOneCellPerGlyph) {
  REQUIRE_FONTS(textsheets::kDejaVuSans, textsheets::kLiberationSerif, textsheets::kNimbusRoman);
  plat::ScopedAppSettings settings;
  const auto sheet = FreePage();
  CShapesList list;
  SeparateSheet(*sheet->Grey(), list, settings->Autosplit);
  ExpectOneCellPerGlyph(list, *sheet, 1);

  // White on black in inverted mode: the same cells.
  settings->Autosplit.AdjustScale = 1;
  CShapesList inverted;
  SeparateSheet(*sheet->Grey(true), inverted, settings->Autosplit);
  ASSERT_EQ(imagedoc_test::Rects(inverted), imagedoc_test::Rects(list));
  for (int32_t i = 1; i <= list.GetCount(); ++i) EXPECT_EQ(inverted.GetCell(i)->baseline, list.GetCell(i)->baseline);
  EXPECT_EQ(inverted.inverted, 1);
}

TEST(Sheets, TurnedNoisyPageFromAJpegGivesOneCellPerGlyph) {
  REQUIRE_FONTS(textsheets::kDejaVuSans, textsheets::kLiberationSerif, textsheets::kNimbusRoman);
  plat::ScopedAppSettings settings;
  const auto sheet = FreePage();
  // Turned about the centre, paper grain and dust.
  const textsheets::STurn turn(*sheet, 0.3);
  const std::unique_ptr<CPixMap> colour = textsheets::TurnedNoisy(*sheet, turn, 5);
  lumitest::TempDir dir;
  const fs::path jpg = dir / "turned.jpg";
  {
    LHandleStream out;
    ASSERT_TRUE(WriteJpegData(*colour, false, 92, out));
    const MemHandle* bytes = out.GetDataHandle();
    lumitest::WriteFileBytes(jpg, std::vector<uint8_t>(bytes->data, bytes->data + bytes->size));
  }
  CJPEGFileConverter converter;
  std::unique_ptr<CPixMap> read = converter.ReadPixMap(jpg.string());
  ASSERT_NE(read, nullptr);

  CShapesList list;
  SeparateSheet(*read, list, settings->Autosplit);
  ASSERT_EQ(list.GetCount(), static_cast<int32_t>(sheet->glyphs.size()));
  ASSERT_EQ(list.Rows().GetRowCount(), kLines);
  const double em = list.GetCell(1)->scale;
  for (int32_t i = 1; i <= list.GetCount(); ++i) {
    const CShapesInfo& cell = *list.GetCell(i);
    const textsheets::SGlyph& g = sheet->glyphs[static_cast<size_t>(i - 1)];
    SCOPED_TRACE(testing::Message() << "glyph " << i << " of line " << g.line);
    // Where the glyph's centre went.
    const double gx = (g.ink.left + g.ink.right) / 2.0, gy = (g.ink.top + g.ink.bottom) / 2.0;
    EXPECT_NEAR((cell.bounds.left + cell.bounds.right) / 2.0, turn.X(gx, gy), 2.5);
    EXPECT_NEAR((cell.bounds.top + cell.bounds.bottom) / 2.0, turn.Y(gx, gy), 2.5);
    EXPECT_EQ(cell.row, g.line);
    EXPECT_EQ(cell.scale, em);
    if (IsDescender(g.ch)) {
      EXPECT_GT(cell.bounds.bottom, cell.baseline);
    }
  }
  // One baseline a line: the rendered one at the line's middle, give or take the drift that
  // the turn puts across the line.
  for (int32_t line = 0; line < kLines; ++line) {
    int32_t first = -1, last = -1;
    for (size_t k = 0; k < sheet->glyphs.size(); ++k)
      if (sheet->glyphs[k].line == line) {
        if (first < 0) first = static_cast<int32_t>(k);
        last = static_cast<int32_t>(k);
      }
    const double x0 = sheet->glyphs[static_cast<size_t>(first)].ink.left;
    const double x1 = sheet->glyphs[static_cast<size_t>(last)].ink.right;
    const double b = sheet->glyphs[static_cast<size_t>(first)].baseline;
    const double middle = turn.Y((x0 + x1) / 2, b);
    const double drift = (x1 - x0) * turn.s;
    EXPECT_LE(std::fabs(list.GetCell(first + 1)->baseline - middle), 1.0 + drift / 2) << "line " << line;
    EXPECT_EQ(list.GetCell(last + 1)->baseline, list.GetCell(first + 1)->baseline);
  }
}

// Rectangles sorted, for comparing sets of cells.
std::vector<plat::Rect> Sorted(std::vector<plat::Rect> r) {
  std::sort(r.begin(), r.end(), [](const plat::Rect& a, const plat::Rect& b) {
    return std::tie(a.top, a.left, a.bottom, a.right) < std::tie(b.top, b.left, b.bottom, b.right);
  });
  return r;
}

TEST(Sheets, WithoutSmartSplitCellsAreTheConnectedComponents) {
  REQUIRE_FONTS(textsheets::kDejaVuSans, textsheets::kLiberationSerif, textsheets::kNimbusRoman);
  LUMI_REQUIRE_PYTHON("cv2", "numpy");
  plat::ScopedAppSettings settings;
  settings->Autosplit.SmartSplit = 0;
  const auto sheet = FreePage();
  // Dust of every size around the minimum.
  std::mt19937 rng(11);
  for (int32_t k = 0; k < 300; ++k) {
    const int32_t x = static_cast<int32_t>(rng() % 1490), y = static_cast<int32_t>(rng() % 810);
    const int32_t n = 1 + static_cast<int32_t>(rng() % 6);
    sheet->Fill({x, y, x + n, y + 1 + static_cast<int32_t>(rng() % 5)}, 255);
  }
  CPixMap mono({0, 0, sheet->Width(), sheet->Height()}, 1);
  sheet->Grey()->ConvertInto(mono, SColorThreshold{});
  lumitest::TempDir dir;
  const fs::path png = dir / "mono.png";
  {
    LHandleStream out;
    ASSERT_EQ(WritePixMapPNG(mono, out), 0);
    const MemHandle* bytes = out.GetDataHandle();
    lumitest::WriteFileBytes(png, std::vector<uint8_t>(bytes->data, bytes->data + bytes->size));
  }
  const char* script = R"(
import sys, cv2
img = cv2.imread(sys.argv[1], cv2.IMREAD_GRAYSCALE)
n, labels, stats, _ = cv2.connectedComponentsWithStats((img < 128).astype('uint8'), connectivity=4)
for i in range(1, n):
    x, y, w, h, a = stats[i]
    if a >= int(sys.argv[2]):
        print(x, y, x + w, y + h)
)";
  auto out = lumitest::RunPython(script, {png.string(), std::to_string(settings->Autosplit.NoiseArea)});
  ASSERT_TRUE(out);
  std::vector<plat::Rect> opencv;
  std::istringstream lines(*out);
  plat::Rect r;
  while (lines >> r.left >> r.top >> r.right >> r.bottom) opencv.push_back(r);

  CShapesList list;
  SeparateSheet(mono, list, settings->Autosplit);
  ASSERT_GT(opencv.size(), sheet->glyphs.size());
  EXPECT_EQ(Sorted(imagedoc_test::Rects(list)), Sorted(opencv));
}

TEST(Sheets, RuledGridGivesOneCellPerBoxInReadingOrder) {
  REQUIRE_FONTS(textsheets::kDejaVuSans, textsheets::kLiberationSerif);
  plat::ScopedAppSettings settings;
  settings->Autosplit.Method = 1;
  const int32_t columns = 8, rows = 4, box = 110;
  CSheet sheet(columns * box + 60, rows * box + 60);
  for (int32_t k = 0; k <= rows; ++k) sheet.Fill({30, 30 + k * box, 33 + columns * box, 33 + k * box}, 255);
  for (int32_t k = 0; k <= columns; ++k) sheet.Fill({30 + k * box, 30, 33 + k * box, 33 + rows * box}, 255);
  const std::u32string letters = U"AbCdEfGhKmNpQrStUvWxYz&@%ijg?#\u00e47";
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c)
      sheet.Text(r % 2 ? textsheets::kLiberationSerif : textsheets::kDejaVuSans, 56, 30 + c * box + 30,
                 30 + r * box + 75, letters.substr(static_cast<size_t>(r * columns + c), 1), 0, r);
  CShapesList list;
  SeparateSheet(*sheet.Grey(), list, settings->Autosplit);
  ASSERT_EQ(list.GetCount(), columns * rows);
  for (int32_t i = 1; i <= list.GetCount(); ++i) {
    const plat::Rect cell = list.GetCell(i)->bounds;
    const plat::Rect ink = sheet.glyphs[static_cast<size_t>(i - 1)].ink;
    EXPECT_EQ(plat::Intersect(cell, ink), ink) << "box " << i;
    EXPECT_GT(cell.Width(), box - 10);
  }
}

TEST(Sheets, SpacedMonospacedLinesBySeparatorsOfRowsAndColumns) {
  REQUIRE_FONTS(textsheets::kDejaVuMono, textsheets::kLiberationMono);
  plat::ScopedAppSettings settings;
  CSheet sheet(1100, 560);
  for (int32_t line = 0; line < 4; ++line)
    sheet.Text(line % 2 ? textsheets::kLiberationMono : textsheets::kDejaVuMono, 48, 30, 80 + line * 130,
               U"ABCDEFGHKLMNPRSTUVWXYZ&", 16, line);
  for (int32_t method : {2, 3}) {
    SCOPED_TRACE(testing::Message() << "method " << method);
    settings->Autosplit.Method = method;
    CShapesList list;
    SeparateSheet(*sheet.Grey(), list, settings->Autosplit);
    ASSERT_EQ(list.GetCount(), static_cast<int32_t>(sheet.glyphs.size()));
    for (int32_t i = 1; i <= list.GetCount(); ++i) {
      const plat::Rect cell = list.GetCell(i)->bounds;
      const plat::Rect ink = sheet.glyphs[static_cast<size_t>(i - 1)].ink;
      // The smoothed profiles of the irregular separator may lose an edge column or row.
      plat::Rect inner = ink;
      if (method == 3) inner.Inflate(-2, -2);
      EXPECT_EQ(plat::Intersect(cell, inner), inner) << "glyph " << i;
      if (method == 2) {
        // Columns without ink part the cells exactly.
        EXPECT_EQ(cell.left, ink.left) << "glyph " << i;
        EXPECT_EQ(cell.right, ink.right) << "glyph " << i;
      }
    }
  }
}

TEST(Sheets, TableWithBordersGivesTheBoxesOfAnEmptyTemplateAndNothingOutsideTheGrid) {
  REQUIRE_FONTS(textsheets::kDejaVuSans);
  using T = textsheets::STemplate;
  plat::ScopedAppSettings settings;
  settings->Autosplit.Method = 1;
  const auto sheet = textsheets::EmptyTemplate();
  for (int32_t threshold : {50, 20}) {
    SCOPED_TRACE(testing::Message() << "threshold " << threshold);
    settings->Autosplit.Threshold = threshold;
    // Empty boxes are cells once spots are kept.
    settings->Autosplit.SkipNoise = 0;
    CShapesList list;
    SeparateSheet(*sheet->Grey(), list, settings->Autosplit);
    ASSERT_EQ(list.GetCount(), T::kColumns * T::kRows);
    for (int32_t r = 0; r < T::kRows; ++r)
      for (int32_t c = 0; c < T::kColumns; ++c) {
        // A cell ends one column before the line after it, its band one row before.
        plat::Rect box = T::Box(c, r);
        box.right -= 1;
        box.bottom -= 1;
        EXPECT_EQ(list.GetCell(r * T::kColumns + c + 1)->bounds, box) << "box " << c << "," << r;
      }
    // With spots skipped the empty boxes fall to the noise test, and the squares and the text
    // outside the grid are no boxes.
    settings->Autosplit.SkipNoise = 1;
    SeparateSheet(*sheet->Grey(), list, settings->Autosplit);
    EXPECT_EQ(list.GetCount(), 0);
  }
}

// A filled-in template scanned a little turned: one cell per box, inside its four lines, with
// the whole letter and the baseline where its letter stands.
TEST(Sheets, TableWithBordersOnATurnedTemplateGivesTheInsideOfEachBox) {
  REQUIRE_FONTS(textsheets::kDejaVuSans);
  using T = textsheets::STemplate;
  plat::ScopedAppSettings settings;
  settings->Autosplit.Method = 1;
  const auto sheet = textsheets::FilledTemplate();
  CSheet lines(T::kWidth, T::kHeight);
  textsheets::RuleTemplate(lines);
  for (double degrees : {0.0, 0.3, 0.6, 1.0, -0.5}) {
    SCOPED_TRACE(testing::Message() << degrees << " degrees");
    const textsheets::STurn turn(*sheet, degrees);
    CShapesList list;
    SeparateSheet(*textsheets::TurnedNoisy(*sheet, turn, 3), list, settings->Autosplit);
    ASSERT_EQ(list.GetCount(), T::kColumns * T::kRows);
    std::vector<int32_t> cellsOfBox(static_cast<size_t>(T::kColumns * T::kRows), 0);
    for (int32_t i = 1; i <= list.GetCount(); ++i) {
      const CShapesInfo& cell = *list.GetCell(i);
      SCOPED_TRACE(testing::Message() << "cell " << i);
      // The box whose turned middle the cell's middle is nearest.
      int32_t n = 0;
      double nearest = 1e9;
      for (int32_t k = 0; k < T::kColumns * T::kRows; ++k) {
        const plat::Rect box = T::Box(k % T::kColumns, k / T::kColumns);
        const double bx = (box.left + box.right) / 2.0, by = (box.top + box.bottom) / 2.0;
        const double d = std::hypot(turn.X(bx, by) - (cell.bounds.left + cell.bounds.right) / 2.0,
                                    turn.Y(bx, by) - (cell.bounds.top + cell.bounds.bottom) / 2.0);
        if (d < nearest) nearest = d, n = k;
      }
      ++cellsOfBox[static_cast<size_t>(n)];
      const int32_t r = n / T::kColumns, c = n % T::kColumns;
      if (degrees == 0.0) {
        // The straight page's cells, in reading order: up to one column and one row before the
        // next lines, give or take the pixel a speck of dust against a line moves a side by.
        plat::Rect box = T::Box(c, r);
        box.right -= 1;
        box.bottom -= 1;
        EXPECT_NEAR(cell.bounds.left, box.left, 1);
        EXPECT_NEAR(cell.bounds.top, box.top, 1);
        EXPECT_NEAR(cell.bounds.right, box.right, 1);
        EXPECT_NEAR(cell.bounds.bottom, box.bottom, 1);
      }
      // Reading order, also where the drift along a row is more than the gap between the rows
      // of cells.
      EXPECT_EQ(n, i - 1);
      EXPECT_EQ(cell.row, r);
      // Where the corners of the letter's pixels went, less the blur of resampling.
      const plat::Rect ink = sheet->glyphs[static_cast<size_t>(n)].ink;
      double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
      for (const double x : {ink.left, ink.right})
        for (const double y : {ink.top, ink.bottom}) {
          x0 = std::min(x0, turn.X(x, y)), x1 = std::max(x1, turn.X(x, y));
          y0 = std::min(y0, turn.Y(x, y)), y1 = std::max(y1, turn.Y(x, y));
        }
      const plat::Rect letter{static_cast<int32_t>(x0) + 1, static_cast<int32_t>(y0) + 1, static_cast<int32_t>(x1) - 1,
                              static_cast<int32_t>(y1) - 1};
      EXPECT_EQ(plat::Intersect(cell.bounds, letter), letter);
      // No pixel that a ruled line could have set (its darkness with the grain reaching half).
      int32_t linePixels = 0;
      for (int32_t y = cell.bounds.top; y < cell.bounds.bottom; ++y)
        for (int32_t x = cell.bounds.left; x < cell.bounds.right; ++x)
          linePixels += textsheets::TurnedDarkness(lines, turn, x, y) >= 100;
      EXPECT_EQ(linePixels, 0);
      const plat::Rect box = T::Box(c, r);
      EXPECT_NEAR(cell.baseline, turn.Y((box.left + box.right) / 2.0, textsheets::TemplateBaseline(r)), 2);
    }
    EXPECT_EQ(list.Rows().GetRowCount(), T::kRows);
    EXPECT_EQ(cellsOfBox, std::vector<int32_t>(cellsOfBox.size(), 1));
  }
}

// Three rows of capitals, each letter in a box: a ruled grid, or boxes of their own apart.
std::unique_ptr<textsheets::CSheet> BoxedCapitals(bool grid, const int32_t (&baselines)[3]) {
  const int32_t box = 180, gap = grid ? 0 : 20, high = grid ? 220 : 200, columns = 8;
  const char32_t* const rows[] = {U"ABCDEFGH", U"KLMNPRST", U"UVWXYZEH"};
  auto sheet = std::make_unique<textsheets::CSheet>(60 + columns * (box + gap), 820);
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < columns; ++c) {
      const int32_t x = 40 + c * (box + gap), y = grid ? 100 + r * high : baselines[r] - 150;
      sheet->Fill({x, y, x + box + 4, y + 4}, 255);
      sheet->Fill({x, y + high, x + box + 4, y + high + 4}, 255);
      sheet->Fill({x, y, x + 4, y + high + 4}, 255);
      sheet->Fill({x + box, y, x + box + 4, y + high + 4}, 255);
      sheet->Text(textsheets::kDejaVuSans, 100, x + 50, baselines[r], std::u32string(1, rows[r][c]), 0, r);
    }
  return sheet;
}

TEST(Sheets, GlobalBaselinesOfCapitalsInBoxesLieUnderTheLetters) {
  REQUIRE_FONTS(textsheets::kDejaVuSans);
  plat::ScopedAppSettings settings;
  const int32_t baselines[3] = {260, 480, 700};
  struct Case {
    const char* name;
    bool grid;
    int32_t method;
  } const cases[] = {
      {"ruled grid, table with borders", true, 1},
      {"boxes apart, table with borders", false, 1},
      {"boxes apart, book smart", false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings->Autosplit.Method = c.method;
    const auto sheet = BoxedCapitals(c.grid, baselines);
    CShapesList list;
    SeparateSheet(*sheet->Grey(), list, settings->Autosplit);
    ASSERT_EQ(list.GetCount(), 24);
    for (int32_t i = 1; i <= list.GetCount(); ++i)
      EXPECT_NEAR(list.GetCell(i)->baseline, baselines[(i - 1) / 8], 2) << "cell " << i;
  }
}

}  // namespace
