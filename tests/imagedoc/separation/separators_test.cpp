// The four separators and spot removal on small drawn sheets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "imagedoc/separation/shape_separators.h"
#include "imagedoc/separation/shapes_list.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/ops/blit_work.h"
#include "pixmap/ops/pix_map_filler.h"
#include "platform/core/app_settings.h"
#include "shapes_fixtures.h"

namespace {

using imagedoc_test::Rects;

void Ink(CPixMap& image, const plat::Rect& r) {
  if (r.IsEmpty()) return;
  for (int32_t y = r.top; y < r.bottom; ++y) image.FillRowSpan(r.left, r.right - 1, y, 1);
}

template <class S>
int32_t Separate(const CPixMap& image, CShapesList& list, int32_t minInk) {
  S separator(&image, &list, minInk);
  return separator.Separate();
}

// A grid of `columns` x `rows` boxes of `box` pixels ruled with lines of two, from (10, 10).
std::unique_ptr<CPixMap> RuledGrid(int32_t columns, int32_t rows, int32_t box) {
  auto image = std::make_unique<CPixMap>(plat::Rect{0, 0, 20 + columns * box + 2, 20 + rows * box + 2}, 1);
  for (int32_t r = 0; r <= rows; ++r) Ink(*image, {10, 10 + r * box, 10 + columns * box + 2, 12 + r * box});
  for (int32_t c = 0; c <= columns; ++c) Ink(*image, {10 + c * box, 10, 12 + c * box, 10 + rows * box + 2});
  return image;
}

// Where the list holds a cell for each letter, each cell holds its letter whole.
void ExpectEachLetterWhole(const CShapesList& list, const std::vector<plat::Rect>& letters) {
  if (list.GetCount() != static_cast<int32_t>(letters.size())) return;
  for (int32_t i = 1; i <= list.GetCount(); ++i) {
    const plat::Rect& letter = letters[static_cast<size_t>(i - 1)];
    EXPECT_EQ(plat::Intersect(list.GetCell(i)->bounds, letter), letter) << "cell " << i;
  }
}

// Writes the n-th letter of a sheet into `within`: a stem down it and a bar across it, at places
// of that letter's own.
void WriteLetter(CPixMap& image, const plat::Rect& within, int32_t n, std::vector<plat::Rect>& letters) {
  const int32_t stem = within.left + 2 + n % 4 * ((within.Width() - 8) / 4);
  const int32_t bar = within.top + 5 + n % 5 * ((within.Height() - 10) / 5);
  Ink(image, {stem, within.top, stem + 4, within.bottom}), Ink(image, {within.left, bar, within.right, bar + 4});
  letters.push_back(within);
}

// A grid of 4 x 3 boxes of 100 (or `columns` x `rows`, the last row only `last` boxes long where
// given) whose boxes `draw(image, x, y, row, column, letters)` draws in from their top left
// inside, adding the letters it writes in reading order: it separates into `cells` cells, each
// letter whole where there is a cell for each.
template <class Draw>
void ExpectCellsOfADrawnGrid(int32_t cells, const Draw& draw, int32_t columns = 4, int32_t rows = 3,
                             int32_t last = 0) {
  constexpr int32_t kBox = 100;
  const std::unique_ptr<CPixMap> grid = RuledGrid(columns, rows, kBox);
  if (last > 0)
    for (int32_t y = 12 + (rows - 1) * kBox; y < 12 + rows * kBox; ++y)
      grid->FillRowSpan(12 + last * kBox, 12 + columns * kBox, y, 0);
  std::vector<plat::Rect> letters;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < (last > 0 && r == rows - 1 ? last : columns); ++c)
      draw(*grid, 12 + c * kBox, 12 + r * kBox, r, c, letters);
  CShapesList list;
  EXPECT_EQ(Separate<CGridsSeparator>(*grid, list, 8), 1);
  ASSERT_EQ(list.GetCount(), cells);
  ExpectEachLetterWhole(list, letters);
}

TEST(Separators, BlankImageGivesNoCells) {
  plat::ScopedAppSettings settings;
  CPixMap blank({0, 0, 50, 40}, 1);
  CShapesList list;
  imagedoc_test::AddRect(list, {0, 0, 1, 1});
  EXPECT_EQ(Separate<CGridsSeparator>(blank, list, 1), 0);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(Separate<CNonGridsSeparator>(blank, list, 1), 0);
  EXPECT_EQ(Separate<CIrregularSeparator>(blank, list, 1), 0);
  EXPECT_EQ(Separate<CAreasSeparator>(blank, list, 1), 0);
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(Separators, NonGridsCellsBandsAndNoise) {
  plat::ScopedAppSettings settings;
  settings->Autosplit.CreateBaselines = 0;
  CPixMap image({0, 0, 60, 40}, 1);
  // Two letters one empty column apart, and a speck of 3 pixels.
  Ink(image, {5, 5, 10, 15});
  Ink(image, {11, 5, 16, 15});
  Ink(image, {30, 10, 33, 11});
  CShapesList list;
  EXPECT_EQ(Separate<CNonGridsSeparator>(image, list, 1), 1);
  // Cells span the band, which smoothing widens by a row on each side; the baseline is the
  // band's end.
  EXPECT_EQ(Rects(list), (std::vector<plat::Rect>{{5, 4, 10, 16}, {11, 4, 16, 16}, {30, 4, 33, 16}}));
  EXPECT_EQ(list.GetCell(1)->baseline, 16.0);
  EXPECT_EQ(Separate<CNonGridsSeparator>(image, list, 4), 1);
  EXPECT_EQ(list.GetCount(), 2);

  // One empty row between two lines parts them only while it smooths to 0: its neighbours
  // must hold fewer than 3 pixels together.
  struct Case {
    int32_t above, below;
    int32_t bands;
  } cases[] = {{1, 1, 2}, {2, 1, 1}, {1, 0, 2}, {3, 0, 1}};
  for (const Case& c : cases) {
    CPixMap lines({0, 0, 40, 30}, 1);
    Ink(lines, {5, 2, 20, 9});
    Ink(lines, {5, 9, 5 + c.above, 10});  // the last row of the first line
    Ink(lines, {5, 11, 5 + c.below, 12});
    Ink(lines, {5, 12, 20, 20});
    CShapesList bands;
    Separate<CNonGridsSeparator>(lines, bands, 1);
    EXPECT_EQ(bands.GetCount(), c.bands) << c.above << " above, " << c.below << " below";
  }
}

// Without "SkipNoise" every shape is a candidate however small, whatever "NoiseArea" says;
// with it, the shapes below that size are gone.
TEST(Separators, WithoutSkipNoiseNoCandidateIsTooSmall) {
  CPixMap image({0, 0, 70, 40}, 1);
  Ink(image, {5, 5, 10, 15});     // 50 pixels
  image.SetPixel(30, 10, 1);      // 1
  Ink(image, {45, 9, 47, 11});    // 4
  struct Case {
    int32_t method, skipNoise;
    std::vector<plat::Rect> cells;
  } cases[] = {
      {4, 0, {{5, 5, 10, 15}, {30, 10, 31, 11}, {45, 9, 47, 11}}},
      {4, 1, {{5, 5, 10, 15}}},
      {2, 0, {{5, 4, 10, 16}, {30, 4, 31, 16}, {45, 4, 47, 16}}},
      {2, 1, {{5, 4, 10, 16}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.method << " skip " << c.skipNoise);
    SAutosplitOptions o;
    o.Method = c.method;
    o.SkipNoise = c.skipNoise;
    o.NoiseArea = 20;
    CShapesList list;
    SeparateImage(image, list, o);
    EXPECT_EQ(Rects(list), c.cells);
  }
}

// The band separators take "CreateBaselines" from the options they are run with, as the
// finishing steps do, not from the installed settings.
TEST(Separators, BandBaselinesFollowTheOptionsGiven) {
  CPixMap image({0, 0, 60, 40}, 1);
  Ink(image, {5, 5, 15, 20});
  Ink(image, {20, 5, 30, 20});
  Ink(image, {35, 5, 45, 20});
  Ink(image, {50, 5, 55, 28});  // a descender
  const auto baselines = [&](int32_t method, int32_t installed, int32_t given) {
    plat::ScopedAppSettings settings;
    settings->Autosplit.CreateBaselines = installed;
    SAutosplitOptions o;
    o.Method = method;
    o.CreateBaselines = given;
    CShapesList list;
    SeparateImage(image, list, o);
    std::vector<double> out;
    for (int32_t i = 1; i <= list.GetCount(); ++i) out.push_back(list.GetCell(i)->baseline);
    return out;
  };
  // The non-grids band runs from row 4 to 29; its baseline is found at the letters' foot.
  EXPECT_EQ(baselines(2, 1, 0), std::vector<double>(4, 29.0));
  EXPECT_EQ(baselines(2, 0, 1), std::vector<double>(4, image.FindBaseline(0, 4, 60, 29)));
  EXPECT_NE(image.FindBaseline(0, 4, 60, 29), 29);
  for (const int32_t method : {2, 3}) {
    SCOPED_TRACE(method);
    EXPECT_EQ(baselines(method, 1, 0), baselines(method, 0, 0));
    EXPECT_EQ(baselines(method, 0, 1), baselines(method, 1, 1));
    EXPECT_NE(baselines(method, 0, 0), baselines(method, 1, 1));
  }
}

TEST(Separators, NonGridsRowsOfManyInkPixelsDoNotWrap) {
  plat::ScopedAppSettings settings;
  // Three rows whose counts add up to 65536: a 16-bit sum would be 0 and cut the band there.
  const int32_t w = 21846;
  CPixMap image({0, 0, w, 12}, 1);
  Ink(image, {0, 2, 100, 4});
  Ink(image, {1, 4, w, 5});
  Ink(image, {0, 5, w, 6});
  Ink(image, {1, 6, w, 7});
  Ink(image, {0, 7, 100, 9});
  CShapesList list;
  Separate<CNonGridsSeparator>(image, list, 1);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetCell(1)->bounds, (plat::Rect{0, 1, w, 10}));
}

// Lines across with fewer than two upright lines bound no box: a column of boxes drawn without
// its right line, or lines of writing beside a margin line, give no cells.
TEST(Separators, GridsOfOneUprightLineHaveNoCells) {
  for (const bool margin : {false, true}) {
    SCOPED_TRACE(margin ? "margin" : "column");
    CPixMap image({0, 0, 200, 140}, 1);
    for (int32_t k = 0; k <= 3; ++k) Ink(image, {margin ? 5 : 30, 10 + 40 * k, 190, 12 + 40 * k});
    Ink(image, {30, 5, 32, margin ? 135 : 132});
    for (int32_t k = 0; k < 3; ++k) {
      const int32_t x = 45 + 23 * k;  // writing, not stacked into dashes
      Ink(image, {x, 20 + 40 * k, x + 10, 45 + 40 * k}), Ink(image, {x + 60, 25 + 40 * k, x + 66, 45 + 40 * k});
    }
    CShapesList list;
    Separate<CGridsSeparator>(image, list, 1);
    EXPECT_EQ(list.GetCount(), 0);
  }
}

// A cell never holds two boxes' letters with a ruled line between them that no writing crosses:
// a row of boxes whose middle line is too broken to be found splits along it, and so does a
// column of two boxes whose line across is (two rows in one band).
TEST(Separators, GridsNeverAnswerTwoBoxesAsOneCell) {
  plat::ScopedAppSettings settings;
  settings->Autosplit.CreateBaselines = 0;
  for (const bool upright : {true, false}) {
    SCOPED_TRACE(upright ? "upright" : "across");
    // Drawn as two boxes side by side, and for the line across turned a quarter.
    const auto at = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
      return upright ? plat::Rect{x0, y0, x1, y1} : plat::Rect{y0, x0, y1, x1};
    };
    CPixMap image(at(0, 0, 260, 160), 1);
    Ink(image, at(20, 20, 243, 23)), Ink(image, at(20, 130, 243, 133));
    Ink(image, at(20, 20, 23, 133)), Ink(image, at(240, 20, 243, 133));
    // Dashes of 8 with gaps of 14: less than the ink a line needs, and gaps wider than bridged.
    for (int32_t y = 23; y < 130; y += 22) Ink(image, at(130, y, 133, std::min(y + 8, 130)));
    const plat::Rect letters[] = {at(60, 45, 80, 105), at(170, 45, 190, 105)};
    for (const plat::Rect& r : letters) Ink(image, r);
    CShapesList list;
    Separate<CGridsSeparator>(image, list, 1);
    ASSERT_EQ(list.GetCount(), 2);
    for (int32_t i = 1; i <= 2; ++i) {
      const plat::Rect& cell = list.GetCell(i)->bounds;
      EXPECT_EQ(plat::Intersect(cell, letters[i - 1]), letters[i - 1]) << "cell " << i;
      const plat::Rect line = at(130, 23, 133, 130);
      EXPECT_TRUE(plat::Intersect(cell, line).IsEmpty()) << "cell " << i << " over the line";
    }
  }
}

// A doubt about one box costs that box only: one box of a grid, or of boxes apart, holds a line
// across it that is none of the grid's, writing on both sides of it. A printed line with a letter
// on each side parts them into two cells; over a speck, or where it is a pen stroke (thicker than
// the printed lines), the box stays one cell. Every other box keeps its cell.
TEST(Separators, GridsCostADoubtfulBoxThatBoxOnly) {
  plat::ScopedAppSettings settings;
  settings->Autosplit.CreateBaselines = 0;
  constexpr int32_t kBox = 60, kColumns = 4, kRows = 2, kDoubt = 1;
  struct Case {
    const char* name;
    int32_t gap;    // between boxes apart, 0 for a grid
    int32_t thick;  // of the line across the doubtful box
    bool letterBelow;
    int32_t cells;  // of the doubtful box
  } const cases[] = {
      {"grid, a printed line between two letters", 0, 2, true, 2},
      {"grid, a printed line over a speck", 0, 2, false, 1},
      {"grid, a pen stroke between two letters", 0, 6, true, 1},
      {"boxes apart, a printed line between two letters", 12, 2, true, 2},
      {"boxes apart, a pen stroke between two letters", 12, 6, true, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const int32_t pitch = kBox + k.gap;
    CPixMap image({0, 0, 20 + kColumns * pitch, 20 + kRows * pitch}, 1);
    std::vector<std::vector<plat::Rect>> letters;  // of each box
    for (int32_t r = 0; r < kRows; ++r)
      for (int32_t c = 0; c < kColumns; ++c) {
        const int32_t x = 10 + c * pitch, y = 10 + r * pitch;
        Ink(image, {x, y, x + kBox + 2, y + 2}), Ink(image, {x, y + kBox, x + kBox + 2, y + kBox + 2});
        Ink(image, {x, y, x + 2, y + kBox + 2}), Ink(image, {x + kBox, y, x + kBox + 2, y + kBox + 2});
        // Each letter its own: the same mark in every box is print.
        const int32_t n = r * kColumns + c;
        if (n != kDoubt) {
          letters.push_back({{x + 12 + 4 * n, y + 12 + n % 3, x + 26 + 3 * n, y + 40 + 2 * (n % 3)}});
        } else {
          Ink(image, {x + 2, y + 30 - k.thick / 2, x + kBox, y + 30 + k.thick - k.thick / 2});
          letters.push_back({{x + 20, y + 6, x + 40, y + 24}});
          if (k.letterBelow) letters.back().push_back({x + 22, y + 38, x + 38, y + 55});
          else Ink(image, {x + 28, y + 44, x + 31, y + 47});
        }
        for (const plat::Rect& l : letters.back()) Ink(image, l);
      }
    CShapesList list;
    EXPECT_EQ(Separate<CGridsSeparator>(image, list, 1), 1);
    ASSERT_EQ(list.GetCount(), kColumns * kRows - 1 + k.cells);
    std::vector<plat::Rect> cells = Rects(list);
    for (size_t b = 0; b < letters.size(); ++b) {
      const int32_t x = 10 + static_cast<int32_t>(b % kColumns) * pitch, y = 10 + static_cast<int32_t>(b / kColumns) * pitch;
      const plat::Rect box{x + 2, y + 2, x + kBox, y + kBox};
      const auto inBox = std::count_if(cells.begin(), cells.end(), [&](const plat::Rect& c) { return plat::Intersect(c, box) == c; });
      EXPECT_EQ(inBox, static_cast<int32_t>(b) == kDoubt ? k.cells : 1) << "box " << b;
      for (const plat::Rect& l : letters[b])
        EXPECT_TRUE(std::any_of(cells.begin(), cells.end(), [&](const plat::Rect& c) { return plat::Intersect(c, l) == l; }))
            << "box " << b << ": a letter in no cell";
    }
  }
}

// Print inside the boxes (two diagonals in each) is told in a row of more boxes than a byte
// counts: the unwritten boxes of the row hold no cell.
TEST(Separators, GridsTellPrintInRowsOfManyBoxes) {
  plat::ScopedAppSettings settings;
  settings->Autosplit.CreateBaselines = 0;
  constexpr int32_t kBox = 60, kColumns = 300, kRows = 3, kWritten = 150;
  CPixMap image({0, 0, 20 + kColumns * kBox + 2, 20 + kRows * kBox + 2}, 1);
  Ink(image, {10, 10, 10 + kColumns * kBox + 2, 12});
  for (int32_t c = 0; c <= kColumns; ++c) Ink(image, {10 + c * kBox, 10, 12 + c * kBox, 10 + kRows * kBox + 2});
  std::vector<plat::Rect> letters;
  for (int32_t r = 0; r < kRows; ++r) {
    const int32_t y = 10 + r * kBox;
    Ink(image, {10, y + kBox, 10 + kColumns * kBox + 2, y + kBox + 2});
    for (int32_t c = 0; c < kColumns; ++c) {
      const int32_t x = 10 + c * kBox;
      for (int32_t t = 8; t < kBox - 6; ++t) image.SetPixel(x + t, y + t, 1), image.SetPixel(x + kBox + 1 - t, y + t, 1);
      if (c >= kWritten) continue;
      // Each letter its own: the same mark in every box is print.
      const int32_t n = c + 2 * r;
      letters.push_back({x + 12 + n % 5, y + 10 + n % 3, x + 24 + n % 7, y + 40 + n % 4});
      Ink(image, letters.back());
    }
  }
  CShapesList list;
  EXPECT_EQ(Separate<CGridsSeparator>(image, list, 1), 1);
  ASSERT_EQ(list.GetCount(), kRows * kWritten);
  for (int32_t i = 1; i <= list.GetCount(); ++i) {
    const plat::Rect& letter = letters[static_cast<size_t>(i - 1)];
    EXPECT_EQ(plat::Intersect(list.GetCell(i)->bounds, letter), letter) << "cell " << i;
  }
}

// A name printed small in a corner of every box, each box's own, is no writing: a box holding
// only its name has no cell. Small marks written alone in the boxes (quotes in a corner, points at
// the foot) are letters, and so are names where no box holds anything besides. Printed lines
// crossing in the middle of every box, too light for the threshold but where they cross, leave a
// speck in the same place of every box, which no letter written over it hides: a box holding
// only the speck has no cell, nor a row of such boxes, but a point written beside it is a letter.
TEST(Separators, GridsTellMarksInEveryBoxFromWriting) {
  plat::ScopedAppSettings settings;
  settings->Autosplit.CreateBaselines = 0;
  enum class EMark { kLabel, kPointAtTheFoot, kSpeck };
  struct SCase {
    const char* name;
    EMark mark;
    bool letters;     // letters written in the boxes the pattern picks
    bool rowOfNone;   // none in the second row
    bool pointBeside; // a point written in the first box of the second row
    int32_t cells;
  };
  const SCase cases[] = {
      {"labels, some boxes written", EMark::kLabel, true, false, false, 7},
      {"labels, none written", EMark::kLabel, false, false, false, 12},
      {"points at the foot, some boxes written", EMark::kPointAtTheFoot, true, false, false, 12},
      {"a speck, some boxes written, a row none", EMark::kSpeck, true, true, false, 4},
      {"a speck and a point beside it", EMark::kSpeck, true, true, true, 5},
      {"a speck, none written", EMark::kSpeck, false, false, false, 12},
  };
  for (const SCase& t : cases) {
    SCOPED_TRACE(t.name);
    ExpectCellsOfADrawnGrid(t.cells, [&](CPixMap& image, int32_t x, int32_t y, int32_t r, int32_t c,
                                         std::vector<plat::Rect>& letters) {
      const int32_t n = r * 4 + c;
      if (t.mark == EMark::kSpeck) {
        Ink(image, {x + 46, y + 46, x + 52, y + 52});
      } else {
        // Each box's name its own: a stem and a bar that moves. Points written by hand lie a
        // little apart box to box (the same mark in the same place of nearly every box is print).
        const bool foot = t.mark == EMark::kPointAtTheFoot;
        const int32_t top = foot ? y + 80 : y + 5, left = foot ? x + 5 + n % 5 * 3 : x + 5;
        Ink(image, {left, top, left + 2, top + 10});
        Ink(image, {left + 2, top + n % 4 * 3, left + 7, top + n % 4 * 3 + 2});
      }
      if (t.pointBeside && r == 1 && c == 0) {
        Ink(image, {x + 20, y + 80, x + 25, y + 85});
        letters.push_back({x + 20, y + 46, x + 52, y + 85});
      }
      if (!t.letters || (t.rowOfNone && r == 1) || n % 5 == 1 || n % 5 == 3) return;
      WriteLetter(image, {x + 28, y + 25, x + 72, y + 75}, n, letters);
    });
  }
}

// Prints a square inside a box from (x, y), its foot broken in the middle where `broken`.
void PrintSquare(CPixMap& image, int32_t x, int32_t y, bool broken) {
  Ink(image, {x + 25, y + 25, x + 75, y + 27}), Ink(image, {x + 25, y + 25, x + 27, y + 75});
  Ink(image, {x + 73, y + 25, x + 75, y + 75});
  if (broken) {
    Ink(image, {x + 25, y + 73, x + 40, y + 75}), Ink(image, {x + 60, y + 73, x + 75, y + 75});
  } else {
    Ink(image, {x + 25, y + 73, x + 75, y + 75});
  }
}

// Writes a stroke along the left side of the square a box from (x, y) holds, reaching past it.
void WriteAlongASide(CPixMap& image, int32_t x, int32_t y, std::vector<plat::Rect>& letters) {
  Ink(image, {x + 22, y + 35, x + 30, y + 65});
  letters.push_back({x + 22, y + 35, x + 30, y + 65});
}

// A square printed inside every box, its foot broken by the threshold in the written boxes of
// one row: that row's print lacks the stretch, which its unwritten box holds whole. The other
// rows' print tells it is print: the box has no cell. A stroke written along a side of the square,
// hidden in it and beside it, is a letter all the same.
TEST(Separators, GridsWeighABoxAgainstThePrintOfTheOtherRows) {
  plat::ScopedAppSettings settings;
  settings->Autosplit.CreateBaselines = 0;
  struct SCase {
    const char* name;
    bool alongASide;  // a stroke written along the square's left side in the last box of the last row
    int32_t cells;
  };
  const SCase cases[] = {{"the unwritten box of the broken row", false, 8}, {"and a stroke along a side", true, 9}};
  for (const SCase& t : cases) {
    SCOPED_TRACE(t.name);
    ExpectCellsOfADrawnGrid(t.cells, [&](CPixMap& image, int32_t x, int32_t y, int32_t r, int32_t c,
                                         std::vector<plat::Rect>& letters) {
      const int32_t n = r * 4 + c;
      const bool written = c < 3 && !(r == 2 && c == 1);
      PrintSquare(image, x, y, r == 1 && written);
      if (t.alongASide && r == 2 && c == 3) WriteAlongASide(image, x, y, letters);
      if (!written) return;
      WriteLetter(image, {x + 32, y + 33, x + 68, y + 68}, n, letters);
    });
  }
}

// Rows of three boxes pool no print of their own: each takes what the page's boxes hold. A
// square printed in every box, its foot broken by the threshold at one place in two written
// boxes, is held there by most boxes but not nearly all: the page's print holds it still, and the
// unwritten boxes, which hold it whole, have no cell. Nor has an unwritten box whose square's sides
// the threshold set a pixel thicker: pooled over many boxes laid a pixel apart, the print is
// thinner than any one box's. A stroke written along that side, reaching out past it, is a
// letter all the same.
TEST(Separators, GridsOfShortRowsWeighABoxAgainstThePrintOfThePage) {
  plat::ScopedAppSettings settings;
  settings->Autosplit.CreateBaselines = 0;
  struct SCase {
    const char* name;
    bool thicker;     // the square's top and left side a pixel thicker in the page's middle box
    bool alongASide;  // and a stroke written along it there
    int32_t cells;
  };
  const SCase cases[] = {{"a stretch broken in two boxes", false, false, 6},
                         {"and a side a pixel thicker", true, false, 6},
                         {"and a stroke along it", true, true, 7}};
  for (const SCase& t : cases) {
    SCOPED_TRACE(t.name);
    ExpectCellsOfADrawnGrid(
        t.cells,
        [&](CPixMap& image, int32_t x, int32_t y, int32_t r, int32_t c, std::vector<plat::Rect>& letters) {
          const int32_t n = r * 3 + c;
          const bool written = n != 2 && n != 4 && n != 8;
          // The print lies a pixel or two apart box to box, as on a page scanned.
          const int32_t px = x + n % 3, py = y + n / 3 % 3;
          PrintSquare(image, px, py, n == 0 || n == 6);
          if (t.thicker && n == 4)
            Ink(image, {px + 24, py + 30, px + 25, py + 70}), Ink(image, {px + 30, py + 24, px + 70, py + 25});
          if (t.alongASide && n == 4) WriteAlongASide(image, x, y, letters);
          if (!written) return;
          WriteLetter(image, {x + 32, y + 33, x + 68, y + 68}, n, letters);
        },
        3, 3);
  }
}

// Where a short row takes the page's print, the long rows weigh their boxes against it too: the
// threshold broke a square's foot at one place in two written boxes of each long row, so neither
// row's own print holds that stretch, which most of the page's boxes hold. The unwritten boxes,
// which hold it whole, have no cell; a stroke written along a side of the square is a letter.
TEST(Separators, GridsWithAShortRowWeighTheLongRowsAgainstThePrintOfThePage) {
  plat::ScopedAppSettings settings;
  settings->Autosplit.CreateBaselines = 0;
  struct SCase {
    const char* name;
    bool alongASide;  // a stroke written along the square's left side in the first row's last box
    int32_t cells;
  };
  const SCase cases[] = {{"the unwritten boxes of the long rows", false, 11}, {"and a stroke along a side", true, 12}};
  for (const SCase& t : cases) {
    SCOPED_TRACE(t.name);
    ExpectCellsOfADrawnGrid(
        t.cells,
        [&](CPixMap& image, int32_t x, int32_t y, int32_t r, int32_t c, std::vector<plat::Rect>& letters) {
          const bool written = c < 4;
          PrintSquare(image, x, y, r < 2 && written && c / 2 == r);
          if (t.alongASide && r == 0 && c == 4) WriteAlongASide(image, x, y, letters);
          if (!written) return;
          WriteLetter(image, {x + 32, y + 33, x + 68, y + 68}, r * 5 + c, letters);
        },
        5, 3, 3);
  }
}

// A light square printed in every box that the threshold broke box by box, each box keeping
// half of it at places of its own: no band and not most of the page's boxes hold any of it, but a
// quarter of them hold all of it. The unwritten boxes, holding only their pieces, have no cell;
// nor does one whose pieces came out thicker where a name is printed in the corner of every
// box, each box's own.
TEST(Separators, GridsTellASquareTheThresholdBrokeBoxByBoxFromWriting) {
  plat::ScopedAppSettings settings;
  settings->Autosplit.CreateBaselines = 0;
  struct SCase {
    const char* name;
    bool named;  // a name in every box's corner, and an unwritten box's pieces thicker
    int32_t cells;
  };
  const SCase cases[] = {{"the pieces alone", false, 9}, {"and a name in every box", true, 9}};
  for (const SCase& t : cases) {
    SCOPED_TRACE(t.name);
    ExpectCellsOfADrawnGrid(t.cells, [&](CPixMap& image, int32_t x, int32_t y, int32_t r, int32_t c,
                                         std::vector<plat::Rect>& letters) {
      const int32_t n = r * 4 + c;
      const bool written = n != 2 && n != 5 && n != 11;
      // The square's sides in halves, every other one kept, which ones by the box.
      const plat::Rect halves[] = {{x + 25, y + 25, x + 50, y + 27}, {x + 50, y + 25, x + 75, y + 27},
                                   {x + 73, y + 25, x + 75, y + 50}, {x + 73, y + 50, x + 75, y + 75},
                                   {x + 50, y + 73, x + 75, y + 75}, {x + 25, y + 73, x + 50, y + 75},
                                   {x + 25, y + 50, x + 27, y + 75}, {x + 25, y + 25, x + 27, y + 50}};
      // Where the light was darker, an unwritten box's pieces came out thicker, outwards.
      const int32_t out = t.named && n == 5 ? 6 : 0;
      for (int32_t k = 0; k < 8; ++k)
        if ((k + n) % 2 == 0) {
          plat::Rect h = halves[k];
          (k < 2 ? h.top : k < 4 ? h.right : k < 6 ? h.bottom : h.left) += k < 2 || k >= 6 ? -out : out;
          Ink(image, h);
        }
      if (t.named) Ink(image, {x + 5, y + 5, x + 7, y + 15}), Ink(image, {x + 7, y + 5 + n % 4 * 3, x + 12, y + 7 + n % 4 * 3});
      if (!written) return;
      WriteLetter(image, {x + 32, y + 33, x + 68, y + 68}, n, letters);
    });
  }
}

// Baselines are rows of the image, however tall it is: a grid at the foot of a page taller than
// a 16-bit row number reaches, and a band of letters there.
TEST(Separators, BaselinesBelowRow32767AreRowsOfThePage) {
  plat::ScopedAppSettings settings;
  settings->Autosplit.CreateBaselines = 1;
  constexpr int32_t kWidth = 1400, kHeight = 34000, kTop = 33200, kBox = 200;
  CPixMap image({0, 0, kWidth, kHeight}, 1);
  for (int32_t k = 0; k <= 3; ++k) Ink(image, {100, kTop + k * kBox, 100 + 6 * kBox + 3, kTop + k * kBox + 3});
  for (int32_t k = 0; k <= 6; ++k) Ink(image, {100 + k * kBox, kTop, 100 + k * kBox + 3, kTop + 3 * kBox + 3});
  std::vector<plat::Rect> letters;
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 6; ++c) {
      const int32_t x = 100 + c * kBox + 80, y = kTop + r * kBox + 40;
      letters.push_back({x, y, x + 30, y + 120});
      Ink(image, letters.back());
    }
  CShapesList list;
  EXPECT_EQ(Separate<CGridsSeparator>(image, list, 1), 1);
  ASSERT_EQ(list.GetCount(), 18);
  for (int32_t i = 1; i <= list.GetCount(); ++i) {
    const CShapesInfo& cell = *list.GetCell(i);
    const plat::Rect& letter = letters[static_cast<size_t>(i - 1)];
    EXPECT_EQ(plat::Intersect(cell.bounds, letter), letter) << "cell " << i;
    EXPECT_NEAR(cell.baseline, letter.bottom, 2) << "cell " << i;
  }
  CPixMap band({0, 0, 300, kHeight}, 1);
  Ink(band, {20, kHeight - 100, 40, kHeight - 20});
  Ink(band, {60, kHeight - 100, 80, kHeight - 40});
  for (const int32_t method : {2, 3}) {
    SAutosplitOptions o;
    o.Method = method;
    SeparateImage(band, list, o);
    ASSERT_GT(list.GetCount(), 0) << method;
    EXPECT_GT(list.GetCell(1)->baseline, kHeight - 60) << method;
  }
}

// A ruled sheet: frame and lines one or two pixels wide, a letter in most boxes, and a mark
// above the frame.
std::unique_ptr<CPixMap> RuledSheet(int32_t columns, int32_t rows, int32_t box) {
  const int32_t w = columns * box + 2, h = rows * box + 2;
  auto sheet = std::make_unique<CPixMap>(plat::Rect{0, 0, w + 10, h + 20}, 1);
  CPixMap& image = *sheet;
  for (int32_t k = 0; k <= rows; ++k) Ink(image, {5, 15 + k * box, 5 + w, 15 + k * box + 2});
  for (int32_t k = 0; k <= columns; ++k) Ink(image, {5 + k * box, 15, 5 + k * box + 2, 15 + h});
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c)
      if ((r + c) % 3 != 2) Ink(image, {5 + c * box + 6, 15 + r * box + 5, 5 + c * box + 10, 15 + r * box + box - 4});
  Ink(image, {8, 2, 30, 4});
  return sheet;
}

TEST(Separators, GridsOneCellPerBoxInReadingOrder) {
  plat::ScopedAppSettings settings;
  settings->Autosplit.CreateBaselines = 0;
  const int32_t box = 20;
  const auto sheet = RuledSheet(5, 3, box);
  const CPixMap& image = *sheet;
  CShapesList list;
  EXPECT_EQ(Separate<CGridsSeparator>(image, list, 1), 1);
  ASSERT_EQ(list.GetCount(), 15);
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 5; ++c) {
      // Cells end one column before the next line; the band ends one row before it.
      const plat::Rect expected{5 + c * box + 2, 15 + r * box + 2, 5 + (c + 1) * box - 1, 15 + (r + 1) * box - 1};
      EXPECT_EQ(list.GetCell(r * 5 + c + 1)->bounds, expected) << r << "," << c;
      EXPECT_EQ(list.GetCell(r * 5 + c + 1)->baseline, expected.bottom);
    }
  // Empty boxes fall to the noise test.
  EXPECT_EQ(Separate<CGridsSeparator>(image, list, 4), 1);
  EXPECT_EQ(list.GetCount(), 10);
}

// Grids of 20-pixel boxes with a letter in each: closed, with notes under them, drawn without
// a closing line (also with one row or one column of boxes), or boxes apart with narrow gaps
// that hold labels and specks, or rows of boxes only a few pixels apart, or a grid whose first
// column lacks its middle boxes (its upright lines too short for the page's); straight, and turned
// (each column drawn `drop` x / width rows lower: gaps of a few pixels are narrower than a
// turned line's spread).
TEST(Separators, GridsMakeACellOfEveryBoxAndOfNothingElse) {
  plat::ScopedAppSettings settings;
  settings->Autosplit.CreateBaselines = 0;
  constexpr int32_t kBox = 20, kWidth = 140;
  struct Case {
    const char* name;
    int32_t columns, rows, gap;  // gap: between boxes apart, 0 for a grid
    bool bottomLine, rightLine, notes;
    int32_t down = 0;  // rows between boxes apart with no label between them, else 0
    bool shortColumn = false;  // the first column without its boxes but the first and last
  } const cases[] = {
      {"closed grid", 5, 3, 0, true, true, false},
      {"closed grid with notes under it", 5, 3, 0, true, true, true},
      {"grid without its bottom line", 5, 3, 0, false, true, false},
      {"grid without its right line", 5, 3, 0, true, false, false},
      {"one row without its bottom line", 5, 1, 0, false, true, false},
      {"one column", 1, 3, 0, true, true, false},
      {"boxes apart", 4, 2, 3, true, true, false},
      {"rows of boxes 2 apart", 4, 3, 3, true, true, false, 2},
      {"grid with a short first column", 4, 4, 0, true, true, false, 0, true},
  };
  for (const Case& k : cases)
    for (const int32_t drop : {0, 4}) {
      SCOPED_TRACE(testing::Message() << k.name << ", drop " << drop);
      const auto down = [&](int32_t x) { return static_cast<int32_t>(std::lround(drop * x / double{kWidth})); };
      CPixMap image({0, 0, kWidth, 110}, 1);
      const auto ink = [&](const plat::Rect& r) {
        for (int32_t x = r.left; x < r.right; ++x) Ink(image, {x, r.top + down(x), x + 1, r.bottom + down(x)});
      };
      const int32_t left = 5, top = 10;
      // Boxes apart each have their own four lines, with a label in the gap under them unless
      // their rows lie only a few pixels apart.
      const int32_t pitchX = kBox + (k.gap ? k.gap + 2 : 0), pitchY = kBox + (k.down ? k.down + 2 : k.gap ? k.gap + 6 : 0);
      std::vector<plat::Rect> letters;
      for (int32_t r = 0; r < k.rows; ++r)
        for (int32_t c = 0; c < k.columns; ++c) {
          const int32_t x = left + c * pitchX, y = top + r * pitchY;
          const bool lastRow = r == k.rows - 1, lastColumn = c == k.columns - 1;
          if (k.shortColumn && c == 0 && r > 0 && !lastRow) continue;
          ink({x, y, x + kBox + 2, y + 2});
          if (k.bottomLine || !lastRow) ink({x, y + kBox, x + kBox + 2, y + kBox + 2});
          ink({x, y, x + 2, y + kBox + 2});
          if (k.rightLine || !lastColumn) ink({x + kBox, y, x + kBox + 2, y + kBox + 2});
          const plat::Rect letter{x + 6, y + 6, x + 10, y + kBox - 5};
          ink(letter);
          letters.push_back({letter.left, letter.top + down(letter.left), letter.right, letter.bottom + down(letter.right - 1)});
          if (k.gap) {
            if (!k.down) ink({x + 12, y + kBox + 3, x + 17, y + kBox + 5});
            if (!lastColumn) ink({x + kBox + 3, y + 8, x + kBox + 4, y + 11});
          }
        }
      if (k.notes)
        for (int32_t c = 0; c < 4; ++c)
          ink({left + 14 + 20 * c, top + k.rows * kBox + 5, left + 17 + 20 * c, top + k.rows * kBox + 21});
      CShapesList list;
      EXPECT_EQ(Separate<CGridsSeparator>(image, list, 1), 1);
      ASSERT_EQ(list.GetCount(), static_cast<int32_t>(letters.size()));
      for (int32_t i = 1; i <= list.GetCount(); ++i) {
        const plat::Rect& letter = letters[static_cast<size_t>(i - 1)];
        EXPECT_EQ(plat::Intersect(list.GetCell(i)->bounds, letter), letter) << "cell " << i;
        EXPECT_LE(list.GetCell(i)->bounds.Height(), kBox + 2) << "cell " << i;
      }
    }
}

// Boxes with a label under each, on a sheet whose rows lie at least half a box apart, and one
// row of a grid drawn without its bottom line with labels under it: straight and turned, every
// box is a cell and no label is in one.
TEST(Separators, GridsGiveTheLabelsUnderTheBoxesNoCell) {
  plat::ScopedAppSettings settings;
  settings->Autosplit.CreateBaselines = 0;
  struct Case {
    const char* name;
    int32_t box, across, down, rows;  // across 0: the boxes share their lines
  } const cases[] = {
      {"100 px boxes, rows 48 apart", 100, 35, 48, 3},
      {"100 px boxes, rows 55 apart", 100, 35, 55, 3},
      {"150 px boxes, rows 75 apart", 150, 35, 75, 3},
      {"one row of a grid without its bottom line", 100, 0, 0, 1},
  };
  constexpr int32_t kColumns = 8, kLine = 3;
  for (const Case& k : cases)
    for (const int32_t tenths : {0, 4}) {
      SCOPED_TRACE(testing::Message() << k.name << ", turned " << tenths << " tenths of a degree");
      const double degrees = tenths / 10.0;
      const int32_t pitchX = k.box + k.across, pitchY = k.box + k.down + (k.down ? 0 : 30);
      const int32_t width = kColumns * pitchX + 80, height = k.rows * pitchY + 100;
      const double slope = std::tan(degrees * M_PI / 180.0);
      const auto down = [&](int32_t x) { return static_cast<int32_t>(std::lround(slope * x)); };
      CPixMap image({0, 0, width, height}, 1);
      const auto ink = [&](const plat::Rect& r) {
        for (int32_t x = r.left; x < r.right; ++x) Ink(image, {x, r.top + down(x), x + 1, r.bottom + down(x)});
      };
      const auto at = [&](const plat::Rect& r) {
        return plat::Rect{r.left, r.top + down(r.left), r.right, r.bottom + down(r.right - 1)};
      };
      std::vector<plat::Rect> letters, labels;
      const int32_t left = 40, top = 40;
      if (k.across == 0) ink({left, top, left + kColumns * k.box + kLine, top + kLine});
      for (int32_t r = 0; r < k.rows; ++r)
        for (int32_t c = 0; c < kColumns; ++c) {
          const int32_t x = left + c * pitchX, y = top + r * pitchY;
          if (k.across) {
            ink({x, y, x + k.box, y + kLine});
            ink({x, y + k.box - kLine, x + k.box, y + k.box});
            ink({x, y, x + kLine, y + k.box});
            ink({x + k.box - kLine, y, x + k.box, y + k.box});
          } else {
            ink({x, y, x + kLine, y + k.box});
            if (c == kColumns - 1) ink({x + k.box, y, x + k.box + kLine, y + k.box});
          }
          const plat::Rect letter{x + k.box / 3, y + k.box / 4, x + k.box / 2, y + 2 * k.box / 3};
          ink(letter);
          letters.push_back(at(letter));
          // "No. 12", a few marks under the box.
          for (int32_t m = 0; m < 4; ++m) {
            const plat::Rect mark{x + 4 + 9 * m, y + k.box + 10, x + 10 + 9 * m, y + k.box + 10 + k.box / 12};
            ink(mark);
            labels.push_back(at(mark));
          }
        }
      CShapesList list;
      EXPECT_EQ(Separate<CGridsSeparator>(image, list, 1), 1);
      EXPECT_EQ(list.GetCount(), kColumns * k.rows);
      for (int32_t i = 1; i <= list.GetCount(); ++i) {
        const plat::Rect& cell = list.GetCell(i)->bounds;
        if (i <= static_cast<int32_t>(letters.size())) {
          const plat::Rect& letter = letters[static_cast<size_t>(i - 1)];
          EXPECT_EQ(plat::Intersect(cell, letter), letter) << "cell " << i;
        }
        for (const plat::Rect& label : labels) EXPECT_TRUE(plat::Intersect(cell, label).IsEmpty()) << "cell " << i << " on a label";
      }
    }
}

TEST(Separators, BandSeparatorsStopAtAThousandCells) {
  plat::ScopedAppSettings settings;
  const int32_t box = 8;
  const auto sheet = RuledSheet(40, 30, box);
  const CPixMap& image = *sheet;
  CShapesList list;
  Separate<CGridsSeparator>(image, list, 1);
  ASSERT_EQ(list.GetCount(), 1000);
  // The last cell kept is the thousandth in scan order: row 24, column 39.
  EXPECT_EQ(list.GetCell(1000)->bounds.left, 5 + 39 * box + 2);
  EXPECT_EQ(list.GetCell(1000)->bounds.top, 15 + 24 * box + 2);
  // The areas separator has no limit.
  CPixMap dots({0, 0, 200, 60}, 1);
  for (int32_t y = 0; y < 60; y += 2)
    for (int32_t x = 0; x < 200; x += 2) dots.SetPixel(x, y, 1);
  Separate<CAreasSeparator>(dots, list, 1);
  EXPECT_EQ(list.GetCount(), 3000);
}

TEST(Separators, IrregularBandsEndWhereTheSmoothedProfileDrops) {
  plat::ScopedAppSettings settings;
  settings->Autosplit.CreateBaselines = 0;
  CPixMap image({0, 0, 120, 100}, 1);
  // Two lines of blocks 30 rows apart, and one faint row between them that smoothing drowns.
  for (int32_t x = 10; x < 110; x += 20) {
    Ink(image, {x, 10, x + 12, 30});
    Ink(image, {x, 60, x + 12, 80});
  }
  image.SetPixel(50, 45, 1);
  CShapesList list;
  EXPECT_EQ(Separate<CIrregularSeparator>(image, list, 1), 1);
  ASSERT_EQ(list.GetCount(), 10);
  for (int32_t i = 1; i <= 10; ++i) {
    const plat::Rect r = list.GetCell(i)->bounds;
    // Smoothing widens each band and cell by a few pixels, within the content.
    EXPECT_EQ(r.top, i <= 5 ? 10 : 58) << i;
    EXPECT_EQ(r.bottom, i <= 5 ? 32 : 80) << i;
    EXPECT_EQ(list.GetCell(i)->baseline, r.bottom - 1);
  }
}

TEST(Separators, GaussSmoothDividesByTheNeighboursCounted) {
  struct Case {
    std::vector<int32_t> in, out;
  } cases[] = {
      {{0, 0, 0, 0, 10, 0, 0, 0, 0}, {0, 0, 50, 50, 50, 50, 50, 0, 0}},
      {{0, 0, 0}, {0, 0, 0}},
      {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // all round to 0
      {{4, 4, 4, 4}, {33, 50, 50, 33}},
  };
  for (Case& c : cases) {
    std::vector<int32_t> p = c.in;
    CIrregularSeparator::GaussSmooth(p, 50);
    EXPECT_EQ(p, c.out);
  }
}

TEST(Separators, AreasGiveOneCellPerShapeWithItsPixels) {
  CPixMap image({0, 0, 40, 30}, 1);
  Ink(image, {20, 2, 25, 8});
  Ink(image, {3, 5, 8, 12});
  image.SetPixel(9, 13, 1);  // touches the second shape only at a corner
  CShapesList list;
  EXPECT_EQ(Separate<CAreasSeparator>(image, list, 1), 0);
  EXPECT_EQ(Rects(list), (std::vector<plat::Rect>{{20, 2, 25, 8}, {3, 5, 8, 12}, {9, 13, 10, 14}}));
  ASSERT_NE(list.GetCell(2)->image, nullptr);
  EXPECT_EQ(list.GetCell(2)->image->GetBounds(), (plat::Rect{3, 5, 8, 12}));
  Separate<CAreasSeparator>(image, list, 2);
  EXPECT_EQ(list.GetCount(), 2);
}

TEST(Separators, RemoveSpotsErasesShapesBelowTheMinimum) {
  CPixMap image({0, 0, 40, 20}, 1);
  Ink(image, {1, 1, 4, 6});     // 15 pixels
  Ink(image, {10, 1, 14, 5});   // 16 pixels
  Ink(image, {20, 1, 25, 4});   // 15 pixels
  image.SetPixel(25, 4, 1);     // corner contact: its own shape
  RemoveSpots(image, 16);
  int32_t ec = 0, er = 0;
  EXPECT_EQ(image.CountPixelsInRect(image.GetBounds(), ec, er), 16);
  EXPECT_EQ(image.GetPixel(10, 1), 1u);
  RemoveSpots(image, 1);
  EXPECT_EQ(image.GetPixel(13, 4), 1u);
}

// The separator and spot removal follow runs of pixels rather than the shape walker's byte
// map; both must find the walker's shapes, in its order, whatever the bounds' origin and
// width and with stray bits in the rows' padding.
TEST(Separators, AreasAndSpotsFindTheShapesOfTheShapeWalker) {
  struct Case {
    plat::Rect bounds;
    int density;  // in 100
    int32_t minimum;
  } cases[] = {
      {{0, 0, 64, 40}, 45, 1}, {{-3, 7, 130, 61}, 40, 3}, {{5, -2, 70, 30}, 60, 8}, {{0, 0, 200, 9}, 25, 2},
      {{1, 1, 2, 30}, 50, 2},  {{9, 0, 100, 1}, 55, 1},
  };
  std::mt19937 rng(28);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.bounds.Width() << " minimum " << c.minimum);
    CPixMap image(c.bounds, 1);
    for (int32_t y = c.bounds.top; y < c.bounds.bottom; ++y) {
      for (int32_t x = c.bounds.left; x < c.bounds.right; ++x)
        if (static_cast<int>(rng() % 100) < c.density) image.SetPixel(x, y, 1);
      // Set every bit past the row's last pixel.
      uint8_t* row = image.RowAddress(y);
      const int32_t w = c.bounds.Width();
      if (w % 8) row[w / 8] |= static_cast<uint8_t>(0xffu >> (w % 8));
      for (int32_t k = (w + 7) / 8; k < image.GetRowBytes(); ++k) row[k] = 0xff;
    }

    // The walker's shapes, taken as the image library took them before it read runs.
    ARRAY<CPixMap*> shapes;
    {
      CPixMapFiller walker(&image, false);
      plat::Point at;
      while (walker.NextShape(at)) {
        if (walker.GetShapeCount() < c.minimum) continue;
        plat::Rect r;
        walker.GetShapeRect(r);
        auto shape = std::make_unique<CPixMap>(r, 1);
        shape->directValues = 1;
        ASSERT_TRUE(walker.RenderShape(*shape, true, false));
        shapes.Append(shape.release());
      }
    }
    CShapesList list;
    Separate<CAreasSeparator>(image, list, c.minimum);
    ASSERT_EQ(list.GetCount(), shapes.Count());
    for (int32_t i = 0; i < shapes.Count(); ++i) {
      const CPixMap& want = *shapes[i];
      const CShapesInfo& cell = *list.GetCell(i + 1);
      EXPECT_EQ(cell.bounds, want.GetBounds());
      ASSERT_NE(cell.image, nullptr);
      for (int32_t y = want.GetBounds().top; y < want.GetBounds().bottom; ++y)
        for (int32_t x = want.GetBounds().left; x < want.GetBounds().right; ++x)
          ASSERT_EQ(cell.image->GetPixel(x, y), want.GetPixel(x, y)) << x << "," << y;
    }
    for (CPixMap* shape : shapes) delete shape;

    CPixMap walked(image, true), cleaned(image, true);
    CPixMapFiller filler(&walked, false);
    plat::Point cursor;
    while (filler.NextShape(cursor))
      if (filler.GetShapeCount() < c.minimum) filler.EraseShape(walked);
    RemoveSpots(cleaned, c.minimum);
    for (int32_t y = c.bounds.top; y < c.bounds.bottom; ++y)
      for (int32_t x = c.bounds.left; x < c.bounds.right; ++x)
        ASSERT_EQ(cleaned.GetPixel(x, y), walked.GetPixel(x, y)) << x << "," << y;
  }
}

TEST(Separators, AreasMergeManyLettersIntoAPageWideGridWithoutWalkingThePageForEach) {
  // A ruled A4 page at 600 dpi: the grid is one shape as large as the page, and each letter
  // inside it is merged into it: only the letters' pixels are walked. Or-ing the page-wide
  // mask whole for each letter walked the page once a letter.
  CPixMap page({0, 0, 4961, 7016}, 1);
  for (int32_t x = 100; x <= 4800; x += 235) Ink(page, {x, 100, x + 3, 6900});
  for (int32_t y = 100; y <= 6900; y += 340) Ink(page, {100, y, 4803, y + 3});
  int32_t letters = 0;
  for (int32_t y = 100; y + 340 <= 6900; y += 340)
    for (int32_t x = 100; x + 235 <= 4800; x += 235, ++letters) Ink(page, {x + 60, y + 80, x + 160, y + 260});
  ASSERT_GT(letters, 350);
  SAutosplitOptions o;
  o.Method = 4;
  CShapesList list;
  const int64_t before = BlittedPixels();
  SeparateImage(page, list, o);
  EXPECT_EQ(Rects(list), (std::vector<plat::Rect>{{100, 100, 4803, 6903}}));
  EXPECT_LT(BlittedPixels() - before, 2 * int64_t{page.GetBounds().Width()} * page.GetBounds().Height());
}

// The check of a cell labels its pixels once each way, not once for every line inside it: a
// frame of big boxes holding hundreds of thin upright strokes joined at their top (a comb, each
// stroke a line inside its box) costs a few times the boxes' area, as the empty frame does.
TEST(Separators, GridsCheckACellOfManyStrokesFromItsArea) {
  plat::ScopedAppSettings settings;
  settings->Autosplit.CreateBaselines = 0;
  for (const int32_t strokes : {0, 300, 600}) {
    SCOPED_TRACE(strokes);
    CPixMap image({0, 0, 2440, 1640}, 1);
    for (const int32_t x : {20, 1220, 2417}) Ink(image, {x, 20, x + 3, 1623});
    for (const int32_t y : {20, 1620}) Ink(image, {20, y, 2420, y + 3});
    int64_t inside = 0;
    for (int32_t box = 0; box < 2; ++box) {
      const int32_t left = 23 + box * 1200, right = left + 1197;
      inside += int64_t{right - left} * 1597;
      if (strokes == 0) continue;
      const int32_t pitch = (right - left - 80) / (strokes / 2);
      Ink(image, {left + 40, 100, right - 40, 104});
      for (int32_t k = 0; k < strokes / 2; ++k) Ink(image, {left + 40 + k * pitch, 104, left + 41 + k * pitch, 1500});
    }
    CShapesList list;
    CGridsSeparator separator(&image, &list, 8);
    separator.Separate();
    EXPECT_GT(separator.CheckVisits(), 0);
    EXPECT_LE(separator.CheckVisits(), 6 * inside);
  }
}

}  // namespace
