// Rows and baselines found again after a grid separation (Search Baselines, Place Into Font's
// reading order, the row a cell takes after an edit): on grids whose rows drift further than the
// gap between two rows, scanned turned or photographed with a bow, and on a template whose boxes
// hold print, the separation's rows are kept and its baselines found again as it found them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include "foundation/lhandlestream.h"
#include "imagedoc/io/raster_converters.h"
#include "imagedoc/separation/shape_separators.h"
#include "imagedoc/separation/shapes_list.h"
#include "sheet_table.h"
#include "shapes_fixtures.h"

namespace {

using sheettable::SCase;

// Each cell's rectangle, row and baseline, in the list's order.
struct SCellAt {
  plat::Rect bounds;
  int32_t row;
  double baseline;
  bool operator==(const SCellAt&) const = default;
};
void PrintTo(const SCellAt& c, std::ostream* os) {
  *os << "(" << c.bounds.left << "," << c.bounds.top << "," << c.bounds.right << "," << c.bounds.bottom << ") row "
      << c.row << " baseline " << c.baseline;
}
std::vector<SCellAt> CellsOf(const CShapesList& list) {
  std::vector<SCellAt> out;
  for (int32_t i = 1; i <= list.GetCount(); ++i) {
    const CShapesInfo& c = *list.GetCell(i);
    out.push_back({c.bounds, c.row, c.baseline});
  }
  return out;
}

// A sheet of the table drawn, brought in as its finish says and separated along its grid.
struct SSeparated {
  sheettable::SDrawn drawn;
  std::unique_ptr<CPixMap> picture;
  CShapesList list;

  explicit SSeparated(const SCase& k) : drawn(sheettable::Draw(k)) {
    picture = writtensheets::Picture(*drawn.sheet, drawn.projection, drawn.look);
    if (drawn.jpegQuality) {
      LHandleStream out;
      if (WriteJpegData(*picture, drawn.look.colour, drawn.jpegQuality, out)) {
        const std::vector<uint8_t> bytes = imagedoc_test::Bytes(out);
        picture = ReadJpegData(bytes.data(), bytes.size(), nullptr, nullptr);
      }
    }
    if (!picture) return;
    SAutosplitOptions o;
    o.Method = 1;
    if (k.threshold > 0) o.Threshold = k.threshold;
    SeparateImage(*picture, list, o);
  }

  // The box of the sheet a point of the picture lies in, or -1.
  int32_t BoxAt(double x, double y) const {
    const double sx = drawn.projection.BackX(x, y), sy = drawn.projection.BackY(x, y);
    const std::vector<plat::Rect>& boxes = drawn.sheet->boxes;
    for (size_t k = 0; k < boxes.size(); ++k)
      if (sx >= boxes[k].left && sx < boxes[k].right && sy >= boxes[k].top && sy < boxes[k].bottom)
        return static_cast<int32_t>(k);
    return -1;
  }
  // A box's inside as the picture shows it.
  plat::Rect Box(int32_t box) const {
    return writtensheets::Mapped(drawn.projection, drawn.sheet->boxes[static_cast<size_t>(box)]);
  }
};

int32_t Middle(int32_t a, int32_t b) { return (a + b) / 2; }

class GridRows : public testing::TestWithParam<SCase> {};

// Separated, then found again unedited: exactly the separation. Then the cells of the first row
// moved a little in their boxes but one, moved down into the box under it, a cell added over a
// box and two of the last row merged:
// every cell in the row of its band, the cells in rows and across each, and each baseline the
// separation's in that box (the merged cell's that of either box). Place Into Font reads them
// in that order.
TEST_P(GridRows, AreKeptAndBaselinesFoundAsTheSeparationFindsThem) {
  if (!writtensheets::FontsThere()) GTEST_SKIP() << "fonts not installed";
  SSeparated s(GetParam());
  ASSERT_NE(s.picture, nullptr);
  CShapesList& list = s.list;
  ASSERT_NE(list.GridRows(), nullptr);
  const std::vector<SCellAt> separated = CellsOf(list);
  const std::vector<int32_t> rowBounds = list.Rows().Items();
  // What the separation made of each written box, and the row it gave each row of boxes.
  std::map<int32_t, SCellAt> ofBox;
  std::map<int32_t, int32_t> rowOfBoxes;
  for (const SCellAt& c : separated) {
    const int32_t box = s.BoxAt(Middle(c.bounds.left, c.bounds.right), Middle(c.bounds.top, c.bounds.bottom));
    ASSERT_GE(box, 0);
    ofBox.emplace(box, c);
    rowOfBoxes.emplace(s.drawn.sheet->Row(box), c.row);
  }
  ASSERT_GE(rowOfBoxes.size(), 2u);
  const auto readInOrder = [&] {
    const std::vector<SCellRecord> records = list.BuildImportRecords(s.picture.get(), true, -1, true);
    std::vector<plat::Rect> read;
    for (const SCellRecord& r : records) read.push_back({r.left, r.top, r.right, r.bottom});
    return read;
  };
  EXPECT_EQ(readInOrder(), imagedoc_test::Rects(list)) << "Place Into Font reads the separation's order";

  list.RebuildRowsAndBaselines(*s.picture);
  EXPECT_EQ(CellsOf(list), separated);
  EXPECT_EQ(list.Rows().Items(), rowBounds);

  // The edits, each on a box of its own that the separation made a cell of.
  const int32_t columns = s.drawn.sheet->columns;
  const auto cellOf = [&](int32_t box) {
    const plat::Rect& r = ofBox.at(box).bounds;
    for (int32_t i = 1; i <= list.GetCount(); ++i)
      if (list.GetCell(i)->bounds == r) return i;
    return 0;
  };
  const int32_t lowered = columns / 2, added = columns + columns - 1;
  const int32_t merged = static_cast<int32_t>(s.drawn.sheet->boxes.size()) - 2;
  for (const int32_t box : {lowered, lowered + columns, added, merged, merged + 1})
    ASSERT_TRUE(ofBox.count(box)) << "box " << box << " has no cell to edit";
  std::map<int32_t, int32_t> boxOfEdit;  // cells the edits made, by their rectangle's left and top
  // The first row's other cells each moved a little: none of that row is the separation's.
  for (int32_t box = 0; box < columns; ++box) {
    if (box == lowered || !ofBox.count(box)) continue;
    CShapesInfo& cell = *list.ModifyCell(cellOf(box) - 1);
    plat::Rect r = cell.bounds;
    r.Offset(4, 3);
    cell.SetBounds(r);
    boxOfEdit[r.left * 65536 + r.top] = box;
  }
  {
    CShapesInfo& cell = *list.ModifyCell(cellOf(lowered) - 1);
    plat::Rect r = cell.bounds;
    const plat::Rect from = s.Box(lowered), to = s.Box(lowered + columns);
    r.Offset(to.left - from.left, to.top - from.top);
    cell.SetBounds(r);
    boxOfEdit[r.left * 65536 + r.top] = lowered + columns;
  }
  {
    plat::Rect r = s.Box(added);
    r.Inflate(-r.Width() / 6, -r.Height() / 8);
    imagedoc_test::AddRect(list, r);
    boxOfEdit[r.left * 65536 + r.top] = added;
    list.AssignCellsToRows(true);
  }
  {
    const int32_t a = cellOf(merged), b = cellOf(merged + 1);
    list.MergeCells(a - 1, b - 1);
    const plat::Rect& r = list.GetCell(a)->bounds;
    boxOfEdit[r.left * 65536 + r.top] = merged;
    list.AssignCellsToRows(true);
  }
  list.RebuildRowsAndBaselines(*s.picture);
  EXPECT_EQ(list.Rows().Items(), rowBounds);
  int32_t lastRow = -1, lastMiddle = INT32_MIN;
  for (int32_t i = 1; i <= list.GetCount(); ++i) {
    const CShapesInfo& c = *list.GetCell(i);
    const plat::Rect& r = c.bounds;
    const auto edit = boxOfEdit.find(r.left * 65536 + r.top);
    const int32_t box = edit != boxOfEdit.end() ? edit->second : s.BoxAt(Middle(r.left, r.right), Middle(r.top, r.bottom));
    SCOPED_TRACE(testing::Message() << "cell " << i << " in box " << box);
    ASSERT_GE(box, 0);
    EXPECT_EQ(c.row, rowOfBoxes.at(s.drawn.sheet->Row(box)));
    EXPECT_TRUE(c.row > lastRow || (c.row == lastRow && Middle(r.left, r.right) >= lastMiddle)) << "out of order";
    lastRow = c.row, lastMiddle = Middle(r.left, r.right);
    const double expected = ofBox.at(box).baseline;
    const double off = box == merged ? std::min(std::fabs(c.baseline - expected),
                                                std::fabs(c.baseline - ofBox.at(box + 1).baseline))
                                     : std::fabs(c.baseline - expected);
    EXPECT_LE(off, 1.0) << "baseline " << c.baseline << ", the separation's " << expected;
  }
  EXPECT_EQ(readInOrder(), imagedoc_test::Rects(list));
}

using L = sheettable::Layout;
using F = sheettable::Finish;
using W = sheettable::Letters;
using R = sheettable::Lines;
INSTANTIATE_TEST_SUITE_P(
    Sheets, GridRows,
    testing::Values(SCase{.name = "TwoRowsOfEightTurned", .layout = L::kGrid, .degrees = 0.5, .finish = F::kScanned,
                          .letters = W::kSmall, .lines = R::kSolid, .columns = 8, .rows = 2, .box = 200},
                    SCase{.name = "NineRowsOfTwelveTurned", .layout = L::kGrid, .degrees = 0.5, .finish = F::kScanned,
                          .letters = W::kSmall, .lines = R::kSolid, .columns = 12, .rows = 9, .box = 200},
                    SCase{.name = "BowedPhoto", .layout = L::kBowed, .degrees = 0, .finish = F::kPhoto,
                          .letters = W::kSmall, .lines = R::kSolid},
                    SCase{.name = "CircleGuidesTemplateScanned", .layout = L::kCircleGuides, .degrees = 0.3,
                          .finish = F::kScanned, .letters = W::kSmall, .lines = R::kSolid, .threshold = 25,
                          .grey = 150}),
    [](const testing::TestParamInfo<SCase>& info) { return std::string(info.param.name); });

// What a grid separation leaves of its rows goes with the list's copies (the undo records' among
// them) and not into its stream; another method's separation, rows found from the cells or a row
// list of other rows leave the list without it, and the commands take the rows found from the
// cells.
TEST(GridRowsKept, GoWithTheListsCopiesButNotIntoItsStream) {
  CPixMap page({0, 0, 200, 120}, 1);
  const auto ink = [&](const plat::Rect& r) {
    for (int32_t y = r.top; y < r.bottom; ++y) page.FillRowSpan(r.left, r.right - 1, y, 1);
  };
  for (int32_t k = 0; k <= 2; ++k) ink({10, 10 + 48 * k, 180, 13 + 48 * k});
  for (int32_t k = 0; k <= 4; ++k) ink({10 + 42 * k, 10, 13 + 42 * k, 109});
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 4; ++c) ink({24 + 42 * c, 22 + 48 * r, 32 + 42 * c, 48 + 48 * r});
  SAutosplitOptions o;
  o.Method = 1;
  CShapesList list;
  SeparateImage(page, list, o);
  ASSERT_EQ(list.GetCount(), 8);
  const SGridRows* rows = list.GridRows();
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->Rows(), 2);
  EXPECT_EQ(rows->options, o);

  CShapesList copy, borrowed(true), swapped;
  copy.Assign(list);
  list.CopyCellsTo(borrowed, true);
  swapped.Exchange(list);
  EXPECT_EQ(copy.GridRows(), rows);
  EXPECT_EQ(borrowed.GridRows(), rows);
  EXPECT_EQ(swapped.GridRows(), rows);
  EXPECT_EQ(list.GridRows(), nullptr);

  LHandleStream stream;
  swapped.Save(stream);
  stream.SetPosition(0, kStreamFromStart);
  CShapesList read;
  read.Load(stream);
  EXPECT_EQ(read.Rows().Items(), swapped.Rows().Items());
  EXPECT_EQ(read.GridRows(), nullptr);

  o.Method = 2;
  SeparateImage(page, copy, o);
  EXPECT_EQ(copy.GridRows(), nullptr);
  borrowed.FindRows(*borrowed.MakeCoverageImage(page.GetBounds()), true);
  EXPECT_EQ(borrowed.GridRows(), nullptr);
  swapped.Rows().Assign({10, 60}, 2, 10);
  EXPECT_EQ(swapped.GridRows(), nullptr);
}

}  // namespace
