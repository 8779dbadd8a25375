// "Table with borders" on handwriting sheets as people bring them: letters written into
// separate boxes with labels under them and a title, photographed; letters written on the
// guide lines of a ruled grid, scanned straight, and scanned a little turned.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <utility>

#include "foundation/lhandlestream.h"
#include "imagedoc/io/raster_converters.h"
#include "platform/test/support/test_support.h"
#include "written_sheets.h"

namespace {

namespace fs = std::filesystem;
using writtensheets::SProjection;
using writtensheets::SWrittenSheet;

// The picture as the JPEG file a scanner or a camera gives, read back.
std::unique_ptr<CPixMap> ThroughJpeg(const CPixMap& picture, bool colour, int quality) {
  lumitest::TempDir dir;
  const fs::path jpg = dir / "sheet.jpg";
  LHandleStream out;
  if (!WriteJpegData(picture, colour, quality, out)) return nullptr;
  const MemHandle* bytes = out.GetDataHandle();
  lumitest::WriteFileBytes(jpg, std::vector<uint8_t>(bytes->data, bytes->data + bytes->size));
  CJPEGFileConverter converter;
  return converter.ReadPixMap(jpg.string());
}

// The box of the sheet that a cell's middle lies in, or -1.
int32_t BoxOf(const SWrittenSheet& sheet, const SProjection& p, const plat::Rect& cell) {
  const double x = (cell.left + cell.right) / 2.0, y = (cell.top + cell.bottom) / 2.0;
  const double sx = p.BackX(x, y), sy = p.BackY(x, y);
  for (size_t k = 0; k < sheet.boxes.size(); ++k) {
    const plat::Rect& b = sheet.boxes[k];
    if (sx >= b.left && sx < b.right && sy >= b.top && sy < b.bottom) return static_cast<int32_t>(k);
  }
  return -1;
}

// Every box with a letter one cell, in reading order, each cell inside its box's lines and
// holding its whole letter, no cell on a label or the title, each cell's baseline within 4
// pixels of where its letter stands and each row's within 3 on the mean (a turned row's
// baseline leans with it). A box without a letter may be a cell.
void ExpectOneCellPerBoxOnTheWriting(const CShapesList& list, const SWrittenSheet& sheet, const SProjection& p) {
  std::vector<int32_t> cellsOfBox(sheet.boxes.size(), 0);
  std::map<int32_t, std::vector<double>> rowErrors;
  double worst = 0;
  int32_t previous = -1;
  for (int32_t i = 1; i <= list.GetCount(); ++i) {
    const CShapesInfo& cell = *list.GetCell(i);
    const int32_t box = BoxOf(sheet, p, cell.bounds);
    SCOPED_TRACE(testing::Message() << "cell " << i << " (" << cell.bounds.left << "," << cell.bounds.top << ","
                                    << cell.bounds.right << "," << cell.bounds.bottom << ") in box " << box);
    for (const plat::Rect& note : sheet.notes)
      EXPECT_TRUE(plat::Intersect(cell.bounds, writtensheets::Mapped(p, note)).IsEmpty()) << "on a label or the title";
    if (box < 0) {
      ADD_FAILURE() << "a cell outside every box";
      continue;
    }
    ++cellsOfBox[static_cast<size_t>(box)];
    EXPECT_GT(box, previous) << "reading order";
    previous = box;
    const int32_t row = box / sheet.columns;
    EXPECT_EQ(cell.row, row);
    for (const writtensheets::SLetter& letter : sheet.letters)
      if (letter.box == box) {
        const plat::Rect ink = writtensheets::Mapped(p, letter.ink, 1);
        if (!ink.IsEmpty()) {
          EXPECT_EQ(plat::Intersect(cell.bounds, ink), ink) << "the whole letter";
        }
        const double error = cell.baseline - p.Y(letter.x, letter.baseline);
        EXPECT_LE(std::fabs(error), 4.0) << "the baseline where the letter stands";
        rowErrors[row].push_back(error);
        if (std::fabs(error) > std::fabs(worst)) worst = error;
      }
    int32_t linePixels = 0;
    for (int32_t y = cell.bounds.top; y < cell.bounds.bottom; ++y)
      for (int32_t x = cell.bounds.left; x < cell.bounds.right; ++x)
        linePixels += writtensheets::Darkness(sheet.lines, p, x, y) >= 100;
    EXPECT_EQ(linePixels, 0) << "pixels of the box's lines";
  }
  std::vector<int32_t> lettersOfBox(sheet.boxes.size(), 0);
  for (const writtensheets::SLetter& letter : sheet.letters) lettersOfBox[static_cast<size_t>(letter.box)] = 1;
  for (size_t k = 0; k < sheet.boxes.size(); ++k) {
    if (lettersOfBox[k]) {
      EXPECT_EQ(cellsOfBox[k], 1) << "box " << k;
    } else {
      EXPECT_LE(cellsOfBox[k], 1) << "box " << k;
    }
  }
  std::ostringstream errors;
  for (const auto& [row, each] : rowErrors) {
    double sum = 0;
    for (const double e : each) sum += e;
    const double error = sum / static_cast<double>(each.size());
    errors << " " << std::lround(error);
    EXPECT_LE(std::fabs(error), 3.0) << "row " << row;
  }
  std::printf("%d cells for %zu boxes (%zu written); baseline errors by row:%s; the worst cell's %+.1f\n",
              list.GetCount(), sheet.boxes.size(), sheet.letters.size(), errors.str().c_str(), worst);
}

TEST(WrittenSheets, SeparateBoxesPhotographedGiveOneCellEachAndNoneOnAGapALabelOrTheTitle) {
  if (!writtensheets::FontsThere()) GTEST_SKIP() << "fonts not installed";
  plat::ScopedAppSettings settings;
  settings->Autosplit.Method = 1;
  const auto sheet = writtensheets::SeparateBoxes();
  const SProjection p = writtensheets::Project(sheet->printed, 0.7, 0.015);
  const auto photo = ThroughJpeg(*writtensheets::Picture(*sheet, p, {true, 0.35, 14, 5}), true, 85);
  ASSERT_NE(photo, nullptr);
  CShapesList list;
  SeparateImage(*photo, list, settings->Autosplit);
  ExpectOneCellPerBoxOnTheWriting(list, *sheet, p);
}

// A phone photo of a page that does not lie flat: its rows lean each their own way, from 0.2
// to 0.9 degrees.
TEST(WrittenSheets, BoxesOfABentPagePhotographedGiveOneCellEach) {
  if (!writtensheets::FontsThere()) GTEST_SKIP() << "fonts not installed";
  plat::ScopedAppSettings settings;
  settings->Autosplit.Method = 1;
  const auto sheet = writtensheets::BentPageBoxes();
  SProjection p = writtensheets::Project(sheet->printed, 0.5, 0.015);
  p.bend = writtensheets::kBentRows;
  const auto photo = ThroughJpeg(*writtensheets::Picture(*sheet, p, {true, 0.35, 14, 9}), true, 85);
  ASSERT_NE(photo, nullptr);
  CShapesList list;
  SeparateImage(*photo, list, settings->Autosplit);
  ExpectOneCellPerBoxOnTheWriting(list, *sheet, p);
}

// A phone photo of a page whose ruled lines bow: the top rows arch, the lower ones lean, each
// box's edge is turned its own way, and the light greys the top rows' lines.
TEST(WrittenSheets, BoxesOfAPageWhoseLinesBowGiveOneCellEach) {
  if (!writtensheets::FontsThere()) GTEST_SKIP() << "fonts not installed";
  plat::ScopedAppSettings settings;
  settings->Autosplit.Method = 1;
  const auto sheet = writtensheets::BowedPageBoxes();
  const SProjection p = writtensheets::BowedPageProjection(*sheet);
  const auto photo = ThroughJpeg(*writtensheets::Picture(*sheet, p, {true, 0.35, 14, 11}), true, 85);
  ASSERT_NE(photo, nullptr);
  CShapesList list;
  SeparateImage(*photo, list, settings->Autosplit);
  EXPECT_EQ(list.GetCount(), 80);
  ExpectOneCellPerBoxOnTheWriting(list, *sheet, p);
}

// Boxes of 150 pixels apart scanned flat, their rows 75 apart: a band of labels between two
// rows is as wide as a row of boxes, and no row.
TEST(WrittenSheets, BoxesWhoseRowsLieHalfABoxApartScannedFlatGiveOneCellEach) {
  if (!writtensheets::FontsThere()) GTEST_SKIP() << "fonts not installed";
  plat::ScopedAppSettings settings;
  settings->Autosplit.Method = 1;
  const auto sheet = writtensheets::SeparateBoxes({.rows = 4, .box = 150, .down = 75});
  const SProjection p = writtensheets::Project(sheet->printed, 0);
  const auto scan = ThroughJpeg(*writtensheets::Picture(*sheet, p, {false, 0.06, 20, 7}), false, 88);
  ASSERT_NE(scan, nullptr);
  CShapesList list;
  SeparateImage(*scan, list, settings->Autosplit);
  ExpectOneCellPerBoxOnTheWriting(list, *sheet, p);
}

TEST(WrittenSheets, LettersOnGuideLinesOfAScannedGridHaveTheirRowsBaselines) {
  if (!writtensheets::FontsThere()) GTEST_SKIP() << "fonts not installed";
  plat::ScopedAppSettings settings;
  settings->Autosplit.Method = 1;
  const auto sheet = writtensheets::GuideGrid();
  // Straight, scanned so little turned that a line drops a pixel across the page, and a
  // little turned and not quite flat (sideways and turned back a quarter: the same).
  for (const auto& [degrees, bow] : {std::pair{0.0, 0.0}, {0.02, 0.0}, {0.3, 2.5}}) {
    SCOPED_TRACE(testing::Message() << degrees << " degrees");
    const SProjection p = writtensheets::Project(sheet->printed, degrees, 0, 0, bow);
    const auto scan = ThroughJpeg(*writtensheets::Picture(*sheet, p, {false, 0.06, 20, 7, 1.2}), false, 88);
    ASSERT_NE(scan, nullptr);
    CShapesList list;
    SeparateImage(*scan, list, settings->Autosplit);
    ExpectOneCellPerBoxOnTheWriting(list, *sheet, p);
  }
}

// A template of 9 x 12 boxes with only its first three rows written: the blank rows say nothing
// of where the letters stand.
TEST(WrittenSheets, AGridWrittenInPartHasTheBaselinesOfItsWriting) {
  if (!writtensheets::FontsThere()) GTEST_SKIP() << "fonts not installed";
  plat::ScopedAppSettings settings;
  settings->Autosplit.Method = 1;
  const auto sheet = writtensheets::GuideGrid(12, 9, 240, 36);
  for (const double degrees : {0.0, 0.3}) {
    SCOPED_TRACE(testing::Message() << degrees << " degrees");
    const SProjection p = writtensheets::Project(sheet->printed, degrees);
    const auto scan = ThroughJpeg(*writtensheets::Picture(*sheet, p, {false, 0.06, 20, 7, 1.2}), false, 88);
    ASSERT_NE(scan, nullptr);
    CShapesList list;
    SeparateImage(*scan, list, settings->Autosplit);
    ExpectOneCellPerBoxOnTheWriting(list, *sheet, p);
  }
}

}  // namespace
