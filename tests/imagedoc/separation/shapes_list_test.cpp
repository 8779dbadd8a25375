// The cell list: cells, selection, values, stream forms (against bytes built by hand) and
// drawing into a surface.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "foundation/errors.h"
#include "foundation/lhandlestream.h"
#include "imagedoc/separation/shapes_list.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/app_settings.h"
#include "platform/gdi/dc.h"
#include "shapes_fixtures.h"
#include "ui/draw_dc.h"

namespace {

using imagedoc_test::AddRect;
using imagedoc_test::Bytes;
using imagedoc_test::FakeCellView;
using imagedoc_test::Rects;
using imagedoc_test::StreamOf;

// Byte swapping makes the stream write its integers high byte first, the order in which the
// expected tables are laid out. Fields saved raw are not turned by it.
std::vector<uint8_t> Saved(const CShapesList& list) {
  LHandleStream s;
  s.SetSwapBytes(true);
  list.Save(s);
  return Bytes(s);
}

// Same stream set-up for the values-only form, which holds no bounds, images or row list, so it
// can be read back only into a list that already has its cells.
std::vector<uint8_t> SavedBody(const CShapesList& list) {
  LHandleStream s;
  s.SetSwapBytes(true);
  list.SaveBody(s);
  return Bytes(s);
}

// Turns the outcome of a load into a number: 0 for success, else the code of the CodedError. The
// list comes by reference, so a caller can look at what a failed load left in it. An exception of
// another type passes through and fails the test.
int32_t LoadError(CShapesList& list, const std::vector<uint8_t>& bytes) {
  auto s = StreamOf(bytes);
  try {
    list.Load(*s);
  } catch (const CodedError& e) {
    return e.Code();
  }
  return 0;
}

// One cell (10, 5, 20, 25) with baseline 3 / 65536 (1.5 fixed units: rounds down to 1), scale
// 24, width 11 and row 0.
const std::vector<uint8_t> kCellRecord = {
    3,                       // version
    0x00, 0x0A, 0x00, 0x14,  // left 10, right 20
    0x00, 0x05, 0x00, 0x19,  // top 5, bottom 25
    0,                       // no image
    0x00, 0x00, 0x00, 0x00,  // row 0
    0x00, 0x00, 0x00, 0x01,  // baseline
    0x00, 0x0C, 0x00, 0x00,  // scale 24 x 32768
    0x00, 0x05, 0x80, 0x00,  // width 11 x 32768
};

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The head of a payload: version, scale 100, threshold 50, the mode, inverted, one cell.
std::vector<uint8_t> Head(uint8_t version, uint8_t mode, uint8_t inverted) {
  // Fourteen bytes: the version at 0, the scale at 1 to 4 (100 x 32768 = 0x00320000), the
  // threshold at 5 and 6, the mode at 7 and 8, inverted at 9 and the cell count at 10 to 13. The
  // damage tests patch bytes by these offsets.
  return {version, 0x00, 0x32, 0x00, 0x00, 0x00, 0x32, 0x00, mode, inverted, 0x00, 0x00, 0x00, 0x01};
}

// The list whose saved form is Head(3, 1, 0), kCellRecord, two rows and the colour. Scale 100,
// threshold 50 and mode 1 are not set here but come from the list's defaults, so a changed default
// breaks the byte comparisons.
std::unique_ptr<CShapesList> OneCellList() {
  auto list = std::make_unique<CShapesList>();
  // The baseline is one and a half units of 1 / 32768, so that saving has to round. It is written
  // as 1 and reads back as 1.0 / 32768, not as the value given here.
  auto cell = std::make_unique<CShapesInfo>(plat::Rect{10, 5, 20, 25}, 3.0 / 65536, 11.0, 24.0);
  cell->row = 0;
  list->AddCell(std::move(cell));
  list->Rows().Insert(5);
  list->Rows().Insert(25);
  // Stored low byte first, this gives 0x12, 0x34, 0x56 at the end of the payload; the top byte is
  // not written.
  list->thresholdColor = 0x00563412;
  return list;
}

TEST(ShapesStream, PayloadsEqualBytesBuiltByHand) {
  // Rows: count 2, capacity 10, growth 10, then the bounds little-endian whatever the file's
  // order; the colour's three bytes low first.
  const std::vector<uint8_t> rows = {0, 0, 0, 2, 0, 0, 0, 10, 0, 0, 0, 10, 5, 0, 0, 0, 25, 0, 0, 0};
  const std::vector<uint8_t> v3 = Cat({Head(3, 1, 0), kCellRecord, rows, {0x12, 0x34, 0x56}});
  EXPECT_EQ(Saved(*OneCellList()), v3);

  // Loading and saving again must give the same bytes: the baseline lost its fraction in the first
  // save, and the rounded value has to be stable from then on.
  CShapesList back;
  ASSERT_EQ(LoadError(back, v3), 0);
  EXPECT_EQ(Saved(back), v3);
  EXPECT_EQ(back.thresholdColor, 0x00563412);
  EXPECT_EQ(back.Rows().Items(), (std::vector<int32_t>{5, 25}));
  EXPECT_EQ(back.GetCell(1)->baseline, 1.0 / 32768);

  // An empty list: count 0, an empty row list of capacity 0 and growth 10, the colour.
  const std::vector<uint8_t> empty = {3, 0x00, 0x32, 0x00, 0x00, 0x00, 0x32, 0x00, 0x01, 0x00, 0, 0, 0, 0,
                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0};
  EXPECT_EQ(Saved(CShapesList()), empty);
  CShapesList none;
  // Differs from the 50 in the payload, so the check below shows that loading replaces the value
  // even when there are no cells.
  none.threshold = 7;
  ASSERT_EQ(LoadError(none, empty), 0);
  EXPECT_EQ(none.GetCount(), 0);
  EXPECT_EQ(none.threshold, 50);
  EXPECT_EQ(Saved(none), empty);
}

TEST(ShapesStream, OlderPayloadsLoad) {
  const std::vector<uint8_t> rows = {0, 0, 0, 2, 0, 0, 0, 10, 0, 0, 0, 10, 5, 0, 0, 0, 25, 0, 0, 0};
  // Version 1 has neither rows nor colour, version 2 adds the rows and version 3 the colour. The
  // older versions number the modes differently and are translated on loading: 6 becomes 5 in
  // both, 5 becomes 2 in version 1, 7 becomes 6 in version 2. Both turn 9 into 1, while version 3
  // keeps 9 as it is.
  struct Case {
    uint8_t version, mode;
    int32_t expectedMode;
    bool rows;
  } cases[] = {{1, 6, 5, false}, {1, 9, 1, false}, {1, 5, 2, false}, {2, 6, 5, true},
               {2, 9, 1, true},  {2, 7, 6, true},  {2, 3, 1, true},  {3, 9, 9, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << int(c.version) << " mode " << int(c.mode));
    std::vector<uint8_t> bytes = Cat({Head(c.version, c.mode, 1), kCellRecord});
    if (c.version >= 2) bytes = Cat({bytes, rows});
    if (c.version >= 3) bytes = Cat({bytes, {0x12, 0x34, 0x56}});
    CShapesList list;
    // A mark in the top byte tells apart what loading touches. Version 3 replaces the low three
    // bytes only, giving 0x7f563412; the older versions leave the whole colour alone.
    list.thresholdColor = 0x7f000000;
    ASSERT_EQ(LoadError(list, bytes), 0);
    EXPECT_EQ(list.thresholdMode, c.expectedMode);
    EXPECT_EQ(list.inverted, 1);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetCell(1)->bounds, (plat::Rect{10, 5, 20, 25}));
    EXPECT_EQ(list.GetCell(1)->scale, 24.0);
    EXPECT_EQ(list.Rows().GetCount(), c.rows ? 2 : 0);
    EXPECT_EQ(list.thresholdColor, c.version >= 3 ? 0x7f563412 : 0x7f000000);
  }
}

TEST(ShapesStream, ValuesBodyEqualsBytesBuiltByHand) {
  auto owned = OneCellList();
  CShapesList& list = *owned;
  list.threshold = 70;
  list.thresholdMode = 3;
  list.inverted = 1;
  // After the count each cell has just 16 bytes: row, baseline, scale and width. Threshold, mode
  // and colour stand low byte first although the stream swaps, while the fields around them are
  // high byte first.
  const std::vector<uint8_t> body = {
      0x00, 0x32, 0x00, 0x00,                                                    // scale 100
      70, 0, 0, 0, 3, 0, 0, 0, 0x12, 0x34, 0x56, 0x00,                          // raw native int32s
      1, 0x00, 0x00, 0x00, 0x01,                                                 // inverted, one cell
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x05, 0x80, 0x00};
  EXPECT_EQ(SavedBody(list), body);

  // The body has no bounds to build a cell from, so the receiving list needs the same number of
  // cells beforehand.
  auto backOwned = OneCellList();
  CShapesList& back = *backOwned;
  // A value that the body must overwrite; without it the cell would already be close to the
  // expected baseline.
  back.GetCell(1)->baseline = 40;
  auto s = StreamOf(body);
  back.LoadBody(*s);
  EXPECT_EQ(back.threshold, 70);
  EXPECT_EQ(back.thresholdMode, 3);
  EXPECT_EQ(back.inverted, 1);
  EXPECT_EQ(back.GetCell(1)->baseline, 1.0 / 32768);
  EXPECT_EQ(SavedBody(back), body);
}

TEST(ShapesStream, DamagedPayloadsLeaveAnEmptyList) {
  const std::vector<uint8_t> good = Saved(*OneCellList());
  // Overwrites four bytes of a good payload, high byte first, so that each case damages one field
  // and the rest stays valid.
  const auto withInt = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = good;
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
    return b;
  };
  // The row list begins after the 14-byte head and the 26-byte cell record, at offset 40: its
  // count there, the capacity at 44, the growth at 48.
  const size_t rowsAt = 14 + kCellRecord.size();
  // The two cuts give different codes. With 20 bytes only 6 are left for a cell of 26, and the
  // result is kBadFormat; without the last byte everything up to the colour still reads, and the
  // result is kReadError. A capacity of 0x10000000 four-byte entries would be a gigabyte for two
  // rows.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t code;
  } cases[] = {
      {"cell count past the data", withInt(10, 70000), ErrCode::kBadFormat},
      {"negative cell count", withInt(10, 0xffffffff), ErrCode::kBadFormat},
      {"row count past the data", withInt(rowsAt, 1000), ErrCode::kBadFormat},
      {"capacity below the count", withInt(rowsAt + 4, 1), ErrCode::kBadFormat},
      {"capacity of a gigabyte", withInt(rowsAt + 4, 0x10000000), ErrCode::kBadFormat},
      {"negative growth", withInt(rowsAt + 8, 0xfffffff0), ErrCode::kBadFormat},
      {"cut inside the colour", std::vector<uint8_t>(good.begin(), good.end() - 1), ErrCode::kReadError},
      {"cut inside the cell", std::vector<uint8_t>(good.begin(), good.begin() + 20), ErrCode::kBadFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts with a cell and two rows, so the zero counts below prove that a failed load empties
    // the list and does not merely leave it untouched.
    auto list = OneCellList();
    EXPECT_EQ(LoadError(*list, c.bytes), c.code);
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->Rows().GetCount(), 0);
  }

  // A values body for more cells than the list holds changes nothing.
  auto two = OneCellList();
  AddRect(*two, {30, 5, 40, 25});
  std::vector<uint8_t> body = SavedBody(*two);
  auto one = OneCellList();
  // The body holds threshold 50. Finding 9 afterwards shows that the cell count is checked before
  // any value is stored, even though it comes after the threshold in the stream.
  one->threshold = 9;
  auto s = StreamOf(body);
  EXPECT_THROW(one->LoadBody(*s), CodedError);
  EXPECT_EQ(one->threshold, 9);
  EXPECT_EQ(one->GetCount(), 1);
}

TEST(ShapesStream, CellImagesRoundTrip) {
  CShapesList list;
  auto mask = std::make_unique<CPixMap>(plat::Rect{3, 4, 13, 9}, 1);
  // The first and the last pixel of the mask: right and bottom are exclusive, so (12, 8) is the
  // far corner of {3, 4, 13, 9}. A shift or a wrong row length would lose one of them.
  mask->SetPixel(3, 4, 1);
  mask->SetPixel(12, 8, 1);
  mask->SetPixel(7, 6, 1);
  const plat::Rect image{0, 0, 50, 50};
  CPixMap page(image, 1);
  // The mask is passed by reference and given up to the cell only when one is added, which is why
  // the pointer is null afterwards.
  ASSERT_GT(list.AddCellFromRect({3, 4, 13, 9}, &page, mask), 0);
  EXPECT_EQ(mask, nullptr);
  LHandleStream s;
  list.Save(s);
  s.SetPosition(0, kStreamFromStart);
  CShapesList back;
  back.Load(s);
  ASSERT_EQ(back.GetCount(), 1);
  const CPixMap* read = back.GetCell(1)->image.get();
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetBounds(), (plat::Rect{3, 4, 13, 9}));
  // Compares all 50 pixels, so stray set pixels are noticed as well as lost ones.
  for (int32_t y = 4; y < 9; ++y)
    for (int32_t x = 3; x < 13; ++x)
      EXPECT_EQ(read->GetPixel(x, y), list.GetCell(1)->image->GetPixel(x, y)) << x << "," << y;
}

TEST(ShapesList, CellDefaultsAndRectangleRules) {
  // Baseline 0 becomes the bottom, width right - left + 1, scale |baseline - top|.
  CShapesInfo cell({10, 20, 30, 60}, 0.0, 0.0, 0.0);
  EXPECT_EQ(cell.baseline, 60.0);
  EXPECT_EQ(cell.width, 21.0);
  EXPECT_EQ(cell.scale, 40.0);

  CShapesList list;
  AddRect(list, {10, 20, 30, 60});
  struct Case {
    plat::Point p;
    int32_t found;
  } cases[] = {{{10, 20}, 1}, {{29, 59}, 1}, {{30, 40}, 0}, {{20, 60}, 0}, {{9, 40}, 0}};
  // Cells are numbered from 1 and 0 means none. Left and top belong to the cell, right and bottom
  // do not: (29, 59) is inside, (30, 40) and (20, 60) are not.
  for (const Case& c : cases) EXPECT_EQ(list.FindCellAtPoint(c.p), c.found) << c.p.x << "," << c.p.y;

  // A rectangle that misses the image adds nothing and the caller keeps the mask.
  CPixMap page({0, 0, 100, 100}, 1);
  auto mask = std::make_unique<CPixMap>(plat::Rect{0, 0, 2, 2}, 1);
  EXPECT_EQ(list.AddCellFromRect({200, 200, 210, 210}, &page, mask), 0);
  EXPECT_NE(mask, nullptr);
  // The same mask can be offered again because the call before did not take it. This rectangle
  // overlaps the page and is clipped to it, 120 becoming 100 on both axes.
  EXPECT_GT(list.AddCellFromRect({90, 90, 120, 120}, &page, mask), 0);
  EXPECT_EQ(list.GetCell(2)->bounds, (plat::Rect{90, 90, 100, 100}));
}

TEST(ShapesList, HitTestToleranceFollowsTheZoom) {
  // The reach before the left and top edges shrinks as the zoom grows: 10 pixels at -2, 6 at 1, 3
  // at 2 and 1 at 6. Past the right and bottom edges it is one less, at zoom 2 up to 202 but not
  // 203. Corners are parts 2 to 5, the baseline 6, the sides 7 to 10, the inside 1 and a miss 0.
  CShapesInfo cell({100, 100, 200, 200}, 180.0, 0.0, 0.0);
  struct Case {
    int32_t zoom;
    plat::Point p;
    int32_t part;
  } cases[] = {
      {2, {97, 97}, 2},    {2, {96, 97}, 0},   {-2, {90, 90}, 2},  {-2, {89, 90}, 0},  {1, {94, 100}, 2},
      {1, {93, 100}, 0},   {6, {99, 99}, 2},   {6, {98, 99}, 0},   {2, {202, 97}, 3},  {2, {150, 182}, 6},
      {2, {150, 183}, 1},  {2, {98, 150}, 7},  {2, {150, 98}, 8},  {2, {201, 150}, 9}, {2, {150, 202}, 10},
      {2, {202, 202}, 5},  {2, {97, 202}, 4},  {2, {150, 150}, 1}, {2, {150, 203}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cell.HitTest(c.p, c.zoom), c.part) << "zoom " << c.zoom << " at " << c.p.x << "," << c.p.y;
}

TEST(ShapesList, RemovingCellsMovesSelectionAndMarks) {
  CShapesList list;
  for (int32_t k = 0; k < 6; ++k) AddRect(list, {10 * k, 0, 10 * k + 5, 5});
  list.SetCellSelected(5, true, nullptr);
  list.SetCellSelected(6, true, nullptr);
  list.activeCell = 5;
  list.markedCell = 2;
  // The first argument is the number of cells, the second the first cell to go. Cells 5 and 6 move
  // down to 3 and 4 and take their selection and the active mark along; the marked cell 2 is
  // itself removed, so its mark becomes 0.
  list.RemoveCells(2, 2);  // cells 2 and 3
  EXPECT_EQ(list.GetCount(), 4);
  EXPECT_TRUE(list.IsSelected(3));
  EXPECT_TRUE(list.IsSelected(4));
  EXPECT_FALSE(list.IsSelected(5));
  EXPECT_FALSE(list.IsSelected(6));
  EXPECT_EQ(list.activeCell, 3);
  EXPECT_EQ(list.markedCell, 0);
  // Selection bits are indexed by cell number, so bit 0 belongs to no cell and must stay clear
  // when the bits move.
  EXPECT_FALSE(list.GetSelection().GetBit(0));

  // The active cell among the removed ones goes; a cell appended afterwards is not selected.
  list.RemoveCells(1, 3);
  EXPECT_EQ(list.activeCell, 0);
  // Becomes cell 4, whose bit was set before the last removal moved it to 3. A bit left behind
  // there would make the new cell selected.
  AddRect(list, {90, 0, 95, 5});
  EXPECT_FALSE(list.IsSelected(list.GetCount()));

  list.activeCell = 2;
  list.markedCell = 1;
  list.RemoveCells(list.GetCount(), 1);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_FALSE(list.HasSelection());
  EXPECT_EQ(list.activeCell, 0);
  EXPECT_EQ(list.markedCell, 0);
}

TEST(ShapesList, SelectionGrowsPastItsFirstSizeWithTheList) {
  CShapesList list;
  // One-pixel cells on a grid 300 wide, all distinct, so the selection region can be matched to a
  // single cell.
  for (int32_t k = 0; k < 70000; ++k)
    list.AddCell(std::make_unique<CShapesInfo>(plat::Rect{k % 300, k / 300, k % 300 + 1, k / 300 + 1}, 0.0, 0.0, 0.0));
  EXPECT_EQ(list.SetCellSelected(70000, true, nullptr), 1);
  EXPECT_TRUE(list.IsSelected(70000));
  EXPECT_EQ(list.CountSelected(), 1);
  EXPECT_EQ(list.GetSelectionRegion(), (std::vector<plat::Rect>{list.GetCell(70000)->bounds}));
  // Removing the first cell moves the one selected bit across the whole array, from 70000 to
  // 69999. Of the 69999 cells left, inverting then selects all but that one.
  list.RemoveCells(1, 1);
  EXPECT_TRUE(list.IsSelected(69999));
  list.InvertSelection();
  EXPECT_EQ(list.CountSelected(), 69998);
}

TEST(ShapesList, SelectionModes) {
  CShapesList list;
  for (int32_t k = 0; k < 5; ++k) AddRect(list, {10 * k, 0, 10 * k + 5, 5});
  // The selection from before the region was drawn, cells 1 and 2, with bits indexed by cell
  // number.
  CBitArray previous(64);
  previous.SetBit(1, true);
  previous.SetBit(2, true);
  // The region meets cells 2 and 3 (x 12..27).
  const plat::Rect region{12, 2, 23, 3};
  // Mode 0 selects just what the region meets. Mode 1 toggles against the previous selection: {1,
  // 2} and {2, 3} give {1, 3}. Mode 2 takes the met cells out of it and leaves {1}.
  struct Case {
    int32_t mode;
    std::vector<int32_t> selected;
  } cases[] = {{0, {2, 3}}, {1, {1, 3}}, {2, {1}}};
  for (const Case& c : cases) {
    // Clears the result of the case before, so that what remains selected can only come from the
    // region and the previous bits.
    list.DeselectAll();
    list.SelectByRegion(region, previous, c.mode, nullptr);
    std::vector<int32_t> got;
    for (int32_t i = 1; i <= list.GetCount(); ++i)
      if (list.IsSelected(i)) got.push_back(i);
    EXPECT_EQ(got, c.selected) << "mode " << c.mode;
  }

  FakeCellView view;
  list.DeselectAll();
  list.SelectAt({21, 2}, 0, &view);
  EXPECT_EQ(list.CountSelected(), 1);
  EXPECT_EQ(list.lastSelected, 3);
  list.SelectAt({31, 2}, 1, &view);
  EXPECT_EQ(list.CountSelected(), 2);
  list.SelectAt({21, 2}, 2, &view);
  EXPECT_FALSE(list.IsSelected(3));
  // The calls above may have redrawn the whole view too, so the last one is measured as a
  // difference.
  const int32_t before = view.allInvalidated;
  list.SelectAt({8, 8}, 0, &view);  // nothing there: all deselected, the whole view redrawn
  EXPECT_FALSE(list.HasSelection());
  EXPECT_EQ(view.allInvalidated, before + 1);
}

TEST(ShapesList, ScaleRoundsToHundredthsHalvesDown) {
  struct Case {
    double in, out;
  } cases[] = {{0.125, 0.12}, {0.126, 0.13}, {12.345, 12.34}, {7.0, 7.0}};
  for (const Case& c : cases) {
    // Without cells the scale is kept in the list itself and also becomes the value that
    // GetCellToolsScale returns. 0.125 is exactly 12.5 hundredths and goes down to 0.12, while
    // 0.126 goes up to 0.13.
    CShapesList empty;
    empty.SetCellsScale(c.in);
    EXPECT_DOUBLE_EQ(empty.scale, c.out) << c.in;
    EXPECT_DOUBLE_EQ(GetCellToolsScale(), c.out);
  }
  CShapesList list;
  AddRect(list, {0, 0, 5, 5});
  AddRect(list, {10, 0, 15, 5});
  list.SetCellSelected(2, true, nullptr);
  // With a selection only the selected cells change; cell 1 keeps the 5.0 that follows from its
  // height.
  list.SetCellsScale(3.333);
  EXPECT_DOUBLE_EQ(list.GetCell(2)->scale, 3.33);
  EXPECT_DOUBLE_EQ(list.GetCell(1)->scale, 5.0);
}

TEST(ShapesList, DominantScaleAndEmSize) {
  CShapesList list;
  const double scales[] = {30, 20, 30, 20, 10};
  for (int32_t k = 0; k < 5; ++k) {
    AddRect(list, {10 * k, 0, 10 * k + 5, 20});
    list.GetCell(k + 1)->scale = scales[k];
  }
  // 20 and 30 are counted twice each: the smaller value wins the tie.
  EXPECT_EQ(list.GetDominantScale(), 20.0);
  // Computing the dominant scale clears the stale mark.
  EXPECT_EQ(list.dominantScaleStale, 0);
  // Once something is selected only the selected cells are counted, so the single 10 wins over the
  // more frequent values.
  list.SetCellSelected(5, true, nullptr);
  EXPECT_EQ(list.GetDominantScale(), 10.0);
  // Mean of baseline - top (20 each, from the bottoms) times 10 / 7.
  EXPECT_DOUBLE_EQ(list.EstimateEmSize(false), 200.0 / 7.0);
  // Without cells there is no mean to take and the estimate is 0, whereas the dominant scale falls
  // back to 100.
  EXPECT_EQ(CShapesList().EstimateEmSize(false), 0.0);
  EXPECT_EQ(CShapesList().GetDominantScale(), 100.0);
}

TEST(ShapesList, AlignBaselines) {
  // Three cells with the first two selected. The third has a baseline of 15, which would shift the
  // result if unselected cells were counted, and must still be 15 afterwards.
  const auto make = [](CShapesList& list) {
    const double baselines[] = {10, 11, 15};
    for (int32_t k = 0; k < 3; ++k) {
      AddRect(list, {10 * k, 0, 10 * k + 5, 20});
      list.GetCell(k + 1)->baseline = baselines[k];
    }
    list.SetCellSelected(1, true, nullptr);
    list.SetCellSelected(2, true, nullptr);
  };
  struct Case {
    int32_t mode;
    double value;
  } cases[] = {{0, 10}, {1, 10}, {2, 11}};  // the mean 10.5 rounds down
  for (const Case& c : cases) {
    CShapesList list;
    make(list);
    list.AlignBaselines(c.mode, nullptr, nullptr);
    EXPECT_EQ(list.GetCell(1)->baseline, c.value) << c.mode;
    EXPECT_EQ(list.GetCell(2)->baseline, c.value);
    EXPECT_EQ(list.GetCell(3)->baseline, 15);
  }
  CShapesList list;
  make(list);
  // Mode 3 cannot work without an image and throws a coded error. The failure line is reached only
  // if nothing was thrown.
  try {
    list.AlignBaselines(3, nullptr, nullptr);
    ADD_FAILURE() << "mode 3 without an image";
  } catch (const CodedError& e) {
    EXPECT_EQ(e.Code(), 0x6E696C50);
  }
}

TEST(ShapesList, SplitAndKnife) {
  CPixMap page({0, 0, 60, 40}, 1);
  // Both ends of a row span are inclusive, so this ink fills {5, 10, 15, 30}, the rectangle the
  // first part is trimmed to.
  for (int32_t y = 10; y < 30; ++y) page.FillRowSpan(5, 14, y, 1);
  page.FillRowSpan(20, 24, 20, 1);
  CShapesList list;
  AddRect(list, {0, 0, 30, 40});
  list.GetCell(1)->baseline = 30.5;
  // The flag picks the direction: false cuts at the x value, true at the y value, and the other
  // coordinate is passed as 0.
  list.SplitCell(1, false, 18, 0, &page);
  ASSERT_EQ(list.GetCount(), 2);
  // The first part is trimmed to its ink, width right - left; the second begins at the cut.
  EXPECT_EQ(Rects(list), (std::vector<plat::Rect>{{5, 10, 15, 30}, {18, 0, 30, 40}}));
  EXPECT_EQ(list.GetCell(1)->width, 10.0);
  EXPECT_EQ(list.GetCell(2)->width, 12.0);

  // Here neither part is trimmed, although the upper one has ink on row 20 only. The lower part's
  // baseline comes out as the whole number 30, from the 30.5 set at the start.
  list.SplitCell(2, true, 0, 25, &page);
  EXPECT_EQ(Rects(list), (std::vector<plat::Rect>{{5, 10, 15, 30}, {18, 0, 30, 25}, {18, 25, 30, 40}}));
  EXPECT_EQ(list.GetCell(3)->baseline, 30.0);

  // A vertical cut through two cells gives two parts of each; the order is reversed.
  CShapesList cut;
  AddRect(cut, {0, 0, 10, 10});
  AddRect(cut, {20, 0, 30, 10});
  AddRect(cut, {0, 20, 30, 30});
  // The line at x 5 runs from y -2 to 12 and crosses {0, 0, 10, 10}. The column of the cut belongs
  // to both parts: the left one ends at 6, exclusive, and the right one begins at 5.
  cut.KnifeSplit({{5, -2}, {5, 12}}, &page);
  EXPECT_EQ(Rects(cut), (std::vector<plat::Rect>{{0, 20, 30, 30}, {20, 0, 30, 10}, {0, 0, 6, 10}, {5, 0, 10, 10}}));
}

TEST(ShapesList, MergeUniteAndOwnership) {
  CPixMap page({0, 0, 60, 40}, 1);
  CShapesList list;
  for (const plat::Rect r : {plat::Rect{0, 0, 4, 4}, plat::Rect{10, 10, 14, 20}}) {
    auto mask = std::make_unique<CPixMap>(r, 1);
    mask->SetPixel(r.left, r.top, 1);
    list.AddCellFromRect(r, &page, mask);
  }
  list.GetCell(1)->baseline = 3;
  list.GetCell(2)->baseline = 19;
  // Returns a new cell and leaves the list as it was. Its bounds enclose both cells, and its image
  // keeps the page coordinates, so each mask's pixel is found at its old place.
  std::unique_ptr<CShapesInfo> united = list.UniteCells();
  EXPECT_EQ(united->bounds, (plat::Rect{0, 0, 14, 20}));
  EXPECT_EQ(united->baseline, 19.0);
  EXPECT_EQ(united->image->GetPixel(10, 10), 1u);
  EXPECT_EQ(united->image->GetPixel(0, 0), 1u);

  // A borrowing list gets pointers; moving back from it copies into an owning one.
  CShapesList borrowed(true);
  list.CopyCellsTo(borrowed, true);
  // The very same object, not a copy, so the owning list has to outlive the borrowing one.
  EXPECT_EQ(borrowed.GetCell(1), list.GetCell(1));
  CShapesList owner;
  borrowed.MoveCellTo(1, owner);
  EXPECT_NE(owner.GetCell(1), list.GetCell(1));
  EXPECT_EQ(owner.GetCell(1)->bounds, list.GetCell(1)->bounds);
  EXPECT_EQ(list.GetCount(), 2);

  // The snapshot has cells of its own: merging in the list does not reach them, and assigning back
  // restores both rectangles.
  CShapesList snapshot;
  snapshot.Assign(list);
  list.MergeCells(0, 1);
  EXPECT_EQ(Rects(list), (std::vector<plat::Rect>{{0, 0, 14, 20}}));
  list.Assign(snapshot);
  EXPECT_EQ(Rects(list), (std::vector<plat::Rect>{{0, 0, 4, 4}, {10, 10, 14, 20}}));
}

// Draws into a white surface through a drawing context.
struct Canvas {
  explicit Canvas(int32_t w, int32_t h) : surface(w, h), dc(&surface) {
    surface.Fill(0xffffff);
    draw.AttachDC(&dc);
  }
  uint32_t At(int32_t x, int32_t y) const { return plat::Surface::ColorOf(surface.At(x, y)); }
  // The order of these members matters: they are built from top to bottom, and the device context
  // is given the surface's address. They are destroyed in reverse, so the drawing context goes
  // before what it is attached to.
  plat::Surface surface;
  plat::DC dc;
  CDrawDC draw;
};

TEST(ShapesDraw, CellsFramesBaselinesAndMasks) {
  plat::ScopedAppSettings settings;
  CShapesList list;
  CPixMap page({0, 0, 40, 40}, 1);
  auto mask = std::make_unique<CPixMap>(plat::Rect{22, 5, 26, 9}, 1);
  for (int32_t y = 5; y < 9; ++y) mask->FillRowSpan(22, 25, y, 1);
  list.AddCellFromRect({20, 4, 30, 12}, &page, mask);
  AddRect(list, {5, 5, 15, 15});
  list.GetCell(2)->baseline = 11;
  list.SetCellSelected(1, true, nullptr);
  list.activeCell = 2;

  FakeCellView view;  // zoom 2, offset (0, 0)
  Canvas c(80, 80);
  list.DrawCells(c.draw, view, {0, 0, 80, 80}, true, true, true, false);
  // Read from the settings rather than written as numbers, so the checks follow the configured
  // colours. Cell 1 covers (40, 8) to (60, 24) in the view.
  const uint32_t cell = settings->Colors.Cell, sel = settings->Colors.SelCell, mask_ = settings->Colors.CellMask;
  // Cell 2 at zoom 2: frame from (10, 10) to (30, 30) inclusive, tinted inside.
  EXPECT_EQ(c.At(10, 20), cell);
  EXPECT_EQ(c.At(30, 20), cell);
  EXPECT_EQ(c.At(20, 30), cell);
  // Chosen clear of the corner square, which ends at 12, and of the baseline on row 22, so only
  // the tint shows.
  EXPECT_EQ(c.At(14, 14), 0xDCDCDCu);
  // The active cell's corner squares reach 2 before and 2 after each corner.
  EXPECT_EQ(c.At(8, 8), cell);
  EXPECT_EQ(c.At(32, 32), cell);
  EXPECT_EQ(c.At(33, 33), 0xffffffu);
  // Its baseline on view row 22 from the left to the right edge.
  EXPECT_EQ(c.At(20, 22), cell);
  // The selected cell: its own colour and the light tint.
  EXPECT_EQ(c.At(40, 14), sel);
  EXPECT_EQ(c.At(50, 14), 0xDCFFFFu);
  // The mask's outline: its top edge lies on view row 10, its left edge on column 44.
  EXPECT_EQ(c.At(46, 10), static_cast<uint32_t>(mask_));
  EXPECT_EQ(c.At(44, 14), static_cast<uint32_t>(mask_));

  // Green selection: the selected cell loses its own frame for two green ones.
  Canvas g(80, 80);
  list.DrawCells(g.draw, view, {0, 0, 80, 80}, true, false, false, true);
  // One green line lies on the cell's left edge at column 40 and the other just outside at 39;
  // column 38 is untouched paper.
  EXPECT_EQ(g.At(40, 14), 0x00FF00u);
  EXPECT_EQ(g.At(39, 14), 0x00FF00u);
  EXPECT_EQ(g.At(38, 14), 0xffffffu);

  // The marked cell's square is drawn with exclusive-or: twice leaves the surface as it was.
  Canvas m(80, 80);
  list.SetMarkedCell(2, &m.draw, &view);
  EXPECT_NE(m.At(20, 20), 0xffffffu);
  // Mark 0 means no cell. Unmarking draws the old square once more, which works only if nothing
  // else has painted there in between.
  list.SetMarkedCell(0, &m.draw, &view);
  EXPECT_EQ(m.At(20, 20), 0xffffffu);

  // Hit test of a baseline marker in the view, and invalidation of both rectangles.
  int32_t index = 0;
  list.DeselectAll();
  // The baseline of cell 2 is on view row 22: two rows below still hits, five rows below does not.
  // The index receives the cell's number.
  EXPECT_TRUE(list.HitTestInView({20, 24}, index, view));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(list.HitTestInView({20, 27}, index, view));
  list.InvalidateCell(2, &view, false);
  // The baseline strip comes first, from 3 above row 22 to 4 below, exclusive. The second
  // rectangle is the frame from 10 to 30 widened by 3, which takes in the corner squares.
  EXPECT_EQ(view.invalidated, (std::vector<plat::Rect>{{7, 19, 33, 26}, {7, 7, 33, 33}}));
}

}  // namespace
