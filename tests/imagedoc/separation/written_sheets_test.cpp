// "Table with borders" on handwriting sheets as people bring them: the table of drawn sheets
// (grids and boxes apart, flat or turned, crisp, scanned or photographed, small, big or touching
// letters, solid, dashed, faded or thick lines), each box one cell with its whole letter.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iomanip>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "foundation/lhandlestream.h"
#include "imagedoc/io/raster_converters.h"
#include "pixmap/io/pix_map_png.h"
#include "platform/test/support/test_support.h"
#include "profile_grid_rule.h"
#include "sheet_table.h"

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

// The pixels of a letter as its picture shows them, clear of the box's lines: those written
// dark and those of them inside a rectangle. A letter written against a line leans with it on a
// turned or bowed page, and an upright rectangle clear of the line cannot hold the slice of it
// the line leans across: pixels as near the line as it leans across the letter are not counted.
struct SLetterInk {
  int32_t all = 0, inside = 0;
  bool nearLines = false;  // a pixel of a line lies within three of the letter's
  plat::Rect outside;      // the pixels outside the rectangle
};
SLetterInk InkOf(const SWrittenSheet& sheet, const SProjection& p, const writtensheets::SLetter& letter,
                 const plat::Rect& cell) {
  SLetterInk ink;
  const plat::Rect& e = letter.ink;
  const double cx = (e.left + e.right) / 2.0, cy = (e.top + e.bottom) / 2.0;
  const double lean = std::max(std::fabs(p.X(cx, e.top) - p.X(cx, e.bottom)), std::fabs(p.Y(e.left, cy) - p.Y(e.right, cy)));
  const auto reach = static_cast<int32_t>(std::ceil(lean - 0.05));
  plat::Rect around = writtensheets::Mapped(p, letter.ink);
  around.Inflate(3, 3);
  plat::Rect seen = around;
  seen.Inflate(reach, reach);
  std::vector<char> line(static_cast<size_t>(seen.Width()) * seen.Height());
  for (int32_t y = seen.top; y < seen.bottom; ++y)
    for (int32_t x = seen.left; x < seen.right; ++x)
      line[static_cast<size_t>(y - seen.top) * seen.Width() + (x - seen.left)] = writtensheets::Darkness(sheet.lines, p, x, y) >= 100;
  const auto nearLine = [&](int32_t x, int32_t y) {
    for (int32_t v = y - reach; v <= y + reach; ++v)
      for (int32_t u = x - reach; u <= x + reach; ++u)
        if (line[static_cast<size_t>(v - seen.top) * seen.Width() + (u - seen.left)]) return true;
    return false;
  };
  for (int32_t y = around.top; y < around.bottom; ++y)
    for (int32_t x = around.left; x < around.right; ++x) {
      if (line[static_cast<size_t>(y - seen.top) * seen.Width() + (x - seen.left)]) ink.nearLines = true;
      if (nearLine(x, y) || writtensheets::Darkness(sheet.written, p, x, y) < 128) continue;
      ++ink.all;
      if (cell.Contains({x, y})) ++ink.inside;
      else ink.outside = plat::Union(ink.outside, {x, y, x + 1, y + 1});
    }
  return ink;
}

// Every box with a letter one cell, in reading order, each cell clear of its box's lines (no
// pixel the separation's mask sets that the lines alone make at least half dark, through the
// lens) and holding its whole letter (a letter against a line at least 95 % of its pixels clear
// of the line), no cell on a label or the title, each cell's baseline within 4 pixels of where its
// letter stands and each row's within 3 on the mean (a turned row's baseline leans with it). A
// box without a letter may be a cell, but not where print stands inside the boxes: a cell of
// print alone is no letter. The box in `doubt` (a mess in it) need only be a cell: what is wrong
// with it is excused. The cells of a row of boxes are a row of cells. Answers what is wrong, each
// with where, and a line of figures.
struct SVerdict {
  std::vector<std::string> faults;
  std::string figures;
};
SVerdict OneCellPerBoxOnTheWriting(const CShapesList& list, const SWrittenSheet& sheet, const SProjection& p,
                                   double blur, const CPixMap& mask, int32_t doubt = -1) {
  SVerdict v;
  std::string where;
  bool excused = false;
  const auto fault = [&](const auto&... parts) {
    if (excused) return;
    std::ostringstream os;
    os << where;
    (os << ... << parts);
    v.faults.push_back(os.str());
  };
  const std::vector<float> lines = writtensheets::Seen(sheet.lines, p, blur);
  const std::vector<float> writing = writtensheets::Seen(sheet.written, p, blur);
  std::vector<int32_t> cellsOfBox(sheet.boxes.size(), 0);
  std::map<int32_t, std::vector<double>> rowErrors;
  std::map<int32_t, int32_t> rowOfCells;
  double worst = 0;
  int32_t previous = -1;
  for (int32_t i = 1; i <= list.GetCount(); ++i) {
    const CShapesInfo& cell = *list.GetCell(i);
    const int32_t box = BoxOf(sheet, p, cell.bounds);
    excused = box >= 0 && box == doubt;
    std::ostringstream at;
    at << "cell " << i << " (" << cell.bounds.left << "," << cell.bounds.top << "," << cell.bounds.right << ","
       << cell.bounds.bottom << ") in box " << box << ": ";
    where = at.str();
    for (const plat::Rect& note : sheet.notes)
      if (!plat::Intersect(cell.bounds, writtensheets::Mapped(p, note)).IsEmpty()) fault("on a label or the title");
    if (box < 0) {
      fault("a cell outside every box");
      continue;
    }
    ++cellsOfBox[static_cast<size_t>(box)];
    if (box <= previous) fault("not in reading order after box ", previous);
    previous = box;
    // Rows without a cell have no row of cells: the others keep their order.
    const int32_t row = sheet.Row(box);
    const auto [known, added] = rowOfCells.emplace(row, cell.row);
    if (cell.row != known->second) fault("row of cells ", cell.row, ", not that of its row of boxes, ", known->second);
    if (added && known != rowOfCells.begin() && cell.row <= std::prev(known)->second) fault("rows out of order");
    for (const writtensheets::SLetter& letter : sheet.letters)
      if (letter.box == box) {
        const SLetterInk ink = InkOf(sheet, p, letter, cell.bounds);
        const plat::Rect whole = writtensheets::Mapped(p, letter.ink, 1);
        if (!ink.nearLines && !whole.IsEmpty() && plat::Intersect(cell.bounds, whole) != whole)
          fault("not the whole letter (", whole.left, ",", whole.top, ",", whole.right, ",", whole.bottom, ")");
        if (100 * int64_t{ink.inside} < 95 * int64_t{ink.all})
          fault(ink.inside, " of the letter's ", ink.all, " pixels clear of the lines, those outside the cell within (",
                ink.outside.left, ",", ink.outside.top, ",", ink.outside.right, ",", ink.outside.bottom, ")");
        const double error = cell.baseline - p.Y(letter.x, letter.baseline);
        if (std::fabs(error) > 4.0) fault("the baseline ", error, " from where the letter stands");
        if (excused) continue;
        rowErrors[row].push_back(error);
        if (std::fabs(error) > std::fabs(worst)) worst = error;
      }
    int32_t linePixels = 0;
    plat::Rect inked;
    for (int32_t y = cell.bounds.top; y < cell.bounds.bottom; ++y)
      for (int32_t x = cell.bounds.left; x < cell.bounds.right; ++x)
        if (x >= 0 && y >= 0 && x < p.width && y < p.height && mask.CountRowPixels(x, x, y) > 0 &&
            lines[static_cast<size_t>(y) * p.width + x] >= 0.5f && writing[static_cast<size_t>(y) * p.width + x] < 0.25f)
          ++linePixels, inked = plat::Union(inked, {x, y, x + 1, y + 1});
    if (linePixels > 0)
      fault(linePixels, " pixels of the box's lines, within (", inked.left, ",", inked.top, ",", inked.right, ",",
            inked.bottom, ")");
  }
  where.clear();
  excused = false;
  std::vector<int32_t> lettersOfBox(sheet.boxes.size(), 0);
  for (const writtensheets::SLetter& letter : sheet.letters) lettersOfBox[static_cast<size_t>(letter.box)] = 1;
  for (size_t k = 0; k < sheet.boxes.size(); ++k) {
    const int32_t most = lettersOfBox[k] ? 1 : sheet.printInside ? 0 : 1;
    if (static_cast<int32_t>(k) == doubt ? cellsOfBox[k] < 1
                                         : cellsOfBox[k] > most || (lettersOfBox[k] && cellsOfBox[k] < 1))
      fault("box ", k, ": ", cellsOfBox[k], " cells");
  }
  std::ostringstream errors;
  for (const auto& [row, each] : rowErrors) {
    double sum = 0;
    for (const double e : each) sum += e;
    const double error = sum / static_cast<double>(each.size());
    errors << " " << std::lround(error);
    if (std::fabs(error) > 3.0) fault("row ", row, ": baselines ", error, " off on the mean");
  }
  std::ostringstream figures;
  figures << list.GetCount() << " cells for " << sheet.boxes.size() << " boxes (" << sheet.letters.size()
          << " written); baseline errors by row:" << errors.str() << "; the worst cell's " << std::showpos
          << std::fixed << std::setprecision(1) << worst;
  v.figures = figures.str();
  return v;
}

// "Table with borders" on every sheet of the table, at the default threshold.
class SheetTable : public testing::TestWithParam<sheettable::SCase> {};

TEST_P(SheetTable, EveryBoxIsOneCellWithItsWholeLetterOnItsBaseline) {
  if (!writtensheets::FontsThere()) GTEST_SKIP() << "fonts not installed";
  plat::ScopedAppSettings settings;
  settings->Autosplit.Method = 1;
  if (GetParam().threshold > 0) settings->Autosplit.Threshold = GetParam().threshold;
  const sheettable::SDrawn d = sheettable::Draw(GetParam());
  std::unique_ptr<CPixMap> picture = writtensheets::Picture(*d.sheet, d.projection, d.look);
  if (d.jpegQuality) picture = ThroughJpeg(*picture, d.look.colour, d.jpegQuality);
  ASSERT_NE(picture, nullptr);
  CShapesList list;
  SeparateImage(*picture, list, settings->Autosplit);
  CPixMap mask(picture->GetBounds(), 1);
  MakeSeparationMask(*picture, mask, settings->Autosplit);
  const SVerdict ours =
      OneCellPerBoxOnTheWriting(list, *d.sheet, d.projection, d.look.blur, mask, GetParam().doubt);
  for (const std::string& fault : ours.faults) ADD_FAILURE() << fault;
  std::printf("%s\n", ours.figures.c_str());
  // Wherever the profile rule gives one whole cell per box, so must the separator.
  CShapesList byProfiles;
  profilerule::Separate(mask, byProfiles, settings->Autosplit);
  const SVerdict theirs =
      OneCellPerBoxOnTheWriting(byProfiles, *d.sheet, d.projection, d.look.blur, mask, GetParam().doubt);
  std::printf("the profile rule: %s, %s\n", theirs.faults.empty() ? "right" : "wrong", theirs.figures.c_str());
  if (theirs.faults.empty()) {
    EXPECT_TRUE(ours.faults.empty()) << "the profile rule is right on this sheet";
  }
  if (HasFailure()) {
    // The picture with the cells outlined in red and their baselines in green, to look at.
    for (int32_t i = 1; i <= list.GetCount(); ++i) {
      const CShapesInfo& cell = *list.GetCell(i);
      const plat::Rect r = plat::Intersect(cell.bounds, picture->GetBounds());
      for (int32_t x = r.left; x < r.right; ++x) {
        picture->SetPixel(x, r.top, 0xffff0000u), picture->SetPixel(x, r.bottom - 1, 0xffff0000u);
        const auto b = static_cast<int32_t>(cell.baseline);
        if (b >= r.top && b < r.bottom) picture->SetPixel(x, b, 0xff00c000u);
      }
      for (int32_t y = r.top; y < r.bottom; ++y) picture->SetPixel(r.left, y, 0xffff0000u), picture->SetPixel(r.right - 1, y, 0xffff0000u);
    }
    LHandleStream out;
    WritePixMapPNG(*picture, out);
    const MemHandle* bytes = out.GetDataHandle();
    lumitest::WriteFileBytes(lumitest::ArtifactsDir() / (std::string("sheet_table_") + GetParam().name + ".png"),
                             std::vector<uint8_t>(bytes->data, bytes->data + bytes->size));
  }
}

INSTANTIATE_TEST_SUITE_P(Sheets, SheetTable, testing::ValuesIn(sheettable::Cases()),
                         [](const testing::TestParamInfo<sheettable::SCase>& info) { return std::string(info.param.name); });

// A lined page has no boxes: its lines of writing are no cells, sharp or scanned, nor those of a
// notebook's page photographed with its one margin line down it.
TEST(SheetTable, ALinedPageWithoutUprightLinesHasNoCells) {
  if (!writtensheets::FontsThere()) GTEST_SKIP() << "fonts not installed";
  plat::ScopedAppSettings settings;
  settings->Autosplit.Method = 1;
  enum { kSharp, kScanned, kNotebookPhoto };
  for (const int look : {kSharp, kScanned, kNotebookPhoto}) {
    SCOPED_TRACE(look == kSharp ? "sharp" : look == kScanned ? "scanned" : "a notebook's page photographed");
    const auto sheet = look == kNotebookPhoto ? writtensheets::LinedPage(100, 300) : writtensheets::LinedPage();
    const SProjection p = writtensheets::Project(sheet->printed, look == kSharp ? 0 : 0.3, look == kNotebookPhoto ? 0.015 : 0);
    const writtensheets::SLook seen = look == kSharp     ? writtensheets::SLook{false, 0, 0, 3, 0}
                                      : look == kScanned ? writtensheets::SLook{false, 0.06, 20, 3, 1.2}
                                                         : writtensheets::SLook{true, 0.35, 14, 3, 0.6};
    std::unique_ptr<CPixMap> picture = writtensheets::Picture(*sheet, p, seen);
    if (look != kSharp) picture = ThroughJpeg(*picture, seen.colour, look == kScanned ? 88 : 85);
    ASSERT_NE(picture, nullptr);
    CShapesList list;
    SeparateImage(*picture, list, settings->Autosplit);
    EXPECT_EQ(list.GetCount(), 0);
  }
}

// Every pair of two factors' values is drawn in at least one sheet of the table.
TEST(SheetTable, HoldsEveryPairOfTheFactors) {
  using sheettable::SCase;
  const auto factors = [](const SCase& k) {
    const int32_t lean = k.degrees == 0 ? 0 : k.degrees < 0.1 ? 1 : k.degrees < 0.5 ? 2 : 3;
    return std::array<int32_t, 5>{static_cast<int32_t>(k.layout), lean, static_cast<int32_t>(k.finish),
                                  static_cast<int32_t>(k.letters), static_cast<int32_t>(k.lines)};
  };
  const std::array<int32_t, 5> values{8, 4, 3, 4, 5};
  std::set<std::array<int32_t, 4>> pairs;
  for (const SCase& k : sheettable::Cases()) {
    const auto f = factors(k);
    for (int32_t a = 0; a < 5; ++a)
      for (int32_t b = a + 1; b < 5; ++b) pairs.insert({a, f[static_cast<size_t>(a)], b, f[static_cast<size_t>(b)]});
  }
  for (int32_t a = 0; a < 5; ++a)
    for (int32_t b = a + 1; b < 5; ++b)
      for (int32_t u = 0; u < values[static_cast<size_t>(a)]; ++u)
        for (int32_t v = 0; v < values[static_cast<size_t>(b)]; ++v)
          EXPECT_TRUE(pairs.count({a, u, b, v})) << "factors " << a << " and " << b << ": values " << u << ", " << v;
}

}  // namespace
