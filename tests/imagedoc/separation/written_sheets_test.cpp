// "Table with borders" on handwriting sheets as people bring them: the table of drawn sheets
// (grids and boxes apart, flat or turned, crisp, scanned or photographed, small, big or touching
// letters, solid, dashed, faded or thick lines), each box one cell with its whole letter.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>

#include "foundation/lhandlestream.h"
#include "imagedoc/io/raster_converters.h"
#include "pixmap/io/pix_map_png.h"
#include "pixmap/ops/threshold.h"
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

// The pixels of a letter as its picture shows them, clear of the box's lines: those it wrote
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
  // The letter's own ink, not a neighbour's written against the other side of the same line.
  const auto ofTheLetter = [&](int32_t x, int32_t y) {
    if (sheet.owner.empty()) return true;
    const auto [sx, sy] = p.Back(x, y);
    const auto x0 = static_cast<int32_t>(std::floor(sx)), y0 = static_cast<int32_t>(std::floor(sy));
    for (int32_t v = y0; v <= y0 + 1; ++v)
      for (int32_t u = x0; u <= x0 + 1; ++u)
        if (u >= 0 && v >= 0 && u < sheet.written.Width() && v < sheet.written.Height() &&
            sheet.owner[static_cast<size_t>(v) * sheet.written.Width() + u] == 2 * letter.box)
          return true;
    return false;
  };
  const auto nearLine = [&](int32_t x, int32_t y) {
    for (int32_t v = y - reach; v <= y + reach; ++v)
      for (int32_t u = x - reach; u <= x + reach; ++u)
        if (line[static_cast<size_t>(v - seen.top) * seen.Width() + (u - seen.left)]) return true;
    return false;
  };
  for (int32_t y = around.top; y < around.bottom; ++y)
    for (int32_t x = around.left; x < around.right; ++x) {
      if (line[static_cast<size_t>(y - seen.top) * seen.Width() + (x - seen.left)]) ink.nearLines = true;
      if (nearLine(x, y) || writtensheets::Darkness(sheet.written, p, x, y) < 128 || !ofTheLetter(x, y)) continue;
      ++ink.all;
      if (cell.Contains({x, y})) ++ink.inside;
      else ink.outside = plat::Union(ink.outside, {x, y, x + 1, y + 1});
    }
  return ink;
}

// How a sheet is judged beyond its letters: the box whose mess excuses what is wrong with its
// cell (`doubt`), how far baselines may lie from the writing, and whether the sheet is one of the
// cross product (`strict`: an unwritten box has no cell, and a messy box's cell, possibly cut at
// its side, holds its letter alone).
struct SRules {
  int32_t doubt = -1;
  double cellSlack = 4, rowSlack = 3;
  bool strict = false;
};

// Where the writing of each box lies in the picture, for the invariant that no cell holds the
// letters of two boxes: a box's "home" ink is what it wrote inside its own box (a few pixels clear
// of its sides), so the ink a letter or a stray puts over a side into the next box is no other
// box's letter there. Counted per cell and box, and for the letters alone.
struct SHomeInk {
  std::vector<int32_t> total, letters;                      // per box
  std::vector<std::vector<int32_t>> inCell, lettersInCell;  // per cell, per box
};
SHomeInk HomeInk(const CShapesList& list, const SWrittenSheet& sheet, const SProjection& p) {
  constexpr int32_t kClear = 6;
  SHomeInk h;
  const size_t boxes = sheet.boxes.size(), cells = static_cast<size_t>(list.GetCount());
  h.total.assign(boxes, 0), h.letters.assign(boxes, 0);
  h.inCell.assign(cells, std::vector<int32_t>(boxes, 0)), h.lettersInCell = h.inCell;
  if (sheet.owner.empty()) return h;
  std::vector<plat::Rect> bounds;
  for (int32_t i = 1; i <= list.GetCount(); ++i) bounds.push_back(list.GetCell(i)->bounds);
  const int32_t w = sheet.written.Width(), hgt = sheet.written.Height();
  for (int32_t y = 0; y < hgt; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const size_t at = static_cast<size_t>(y) * w + x;
      const int32_t owner = sheet.owner[at];
      if (owner < 0 || sheet.written.darkness[at] < 128) continue;
      const auto box = static_cast<size_t>(owner / 2);
      const bool letter = owner % 2 == 0;
      plat::Rect home = sheet.boxes[box];
      home.Inflate(-kClear, -kClear);
      if (!home.Contains({x, y})) continue;
      ++h.total[box];
      if (letter) ++h.letters[box];
      const plat::Point seen{static_cast<int32_t>(std::lround(p.X(x, y))), static_cast<int32_t>(std::lround(p.Y(x, y)))};
      for (size_t c = 0; c < cells; ++c)
        if (bounds[c].Contains(seen)) {
          ++h.inCell[c][box];
          if (letter) ++h.lettersInCell[c][box];
        }
    }
  return h;
}

// Whether a cell holds a share of a box's home ink that counts as holding its writing.
bool Holds(int32_t inCell, int32_t total) { return inCell > std::max(12, total / 50); }

// The kinds of faults a verdict finds, for the figures.
enum FaultKind : size_t {
  kTwoBoxes,      // a cell over two boxes' letters
  kCellsPerBox,   // a written box not one cell, an unwritten one a cell, a cell outside the boxes
  kWholeLetters,  // a letter not whole in its cell, or the box's lines in it
  kBaselines,
  kOrder,         // reading order and rows of cells
  kLabels,        // a cell on a label or the title
  kSearchBaselines,
  kFaultKinds
};
const char* const kFaultNames[kFaultKinds] = {"two boxes' letters in a cell", "cells per box", "whole letters",
                                               "baselines", "order and rows", "cells on labels",
                                               "Search Baselines"};

// Every box with a letter one cell, in reading order, each cell clear of its box's lines (no
// pixel the separation's mask sets that the lines alone make at least half dark, through the
// lens) and holding its whole letter (a letter against a line at least 95 % of its pixels clear
// of the line), no cell on a label or the title, each cell's baseline within 4 pixels of where its
// letter stands and each row's within 3 on the mean (a turned row's baseline leans with it;
// rules.cellSlack and rowSlack). A box without a letter may be a cell, but not where print stands
// inside the boxes (a cell of print alone is no letter), nor on a sheet of the cross product. The
// box in `doubt` (a mess in it) need only be a cell: what is wrong with it is excused. A messy box
// of the cross product needs its own cell, which may be cut at its side, holding at least 90 % of
// its letter, and no other cell holding any of it. The cells of a row of boxes are a row of cells.
// No cell holds two boxes' letters, whatever else. Answers what is wrong, each with where, and a
// line of figures.
struct SVerdict {
  std::vector<std::string> faults;
  std::array<int32_t, kFaultKinds> kinds{};
  int32_t twoBoxCells = 0;
  std::string figures;
};
SVerdict OneCellPerBoxOnTheWriting(const CShapesList& list, const SWrittenSheet& sheet, const SProjection& p,
                                   const writtensheets::SSeenLayers& seen, const CPixMap& mask,
                                   const SRules& rules = {}) {
  SVerdict v;
  std::string where;
  bool excused = false;
  const auto fault = [&](FaultKind kind, const auto&... parts) {
    if (excused) return;
    std::ostringstream os;
    os << where;
    (os << ... << parts);
    v.faults.push_back(os.str());
    ++v.kinds[kind];
  };
  const std::vector<float>& lines = seen.lines;
  const std::vector<float>& writing = seen.written;
  const SHomeInk home = HomeInk(list, sheet, p);
  const auto messy = [&](int32_t box) {
    return rules.strict && std::find(sheet.messy.begin(), sheet.messy.end(), box) != sheet.messy.end();
  };
  std::vector<int32_t> cellsOfBox(sheet.boxes.size(), 0);
  std::map<int32_t, std::vector<double>> rowErrors;
  std::map<int32_t, int32_t> rowOfCells;
  double worst = 0;
  int32_t previous = -1;
  for (int32_t i = 1; i <= list.GetCount(); ++i) {
    const CShapesInfo& cell = *list.GetCell(i);
    const int32_t box = BoxOf(sheet, p, cell.bounds);
    std::ostringstream at;
    at << "cell " << i << " (" << cell.bounds.left << "," << cell.bounds.top << "," << cell.bounds.right << ","
       << cell.bounds.bottom << ") in box " << box << ": ";
    where = at.str();
    // No box's mess excuses a cell over two boxes' letters.
    excused = false;
    std::vector<size_t> held;
    for (size_t b = 0; b < sheet.boxes.size(); ++b)
      if (Holds(home.inCell[static_cast<size_t>(i - 1)][b], home.total[b])) held.push_back(b);
    if (held.size() > 1) {
      std::ostringstream boxes;
      for (const size_t b : held) boxes << " " << b << " (" << home.inCell[static_cast<size_t>(i - 1)][b] << " of " << home.total[b] << ")";
      fault(kTwoBoxes, "holds the letters of boxes", boxes.str());
      ++v.twoBoxCells;
    }
    excused = box >= 0 && box == rules.doubt;
    for (const plat::Rect& note : sheet.notes)
      if (!plat::Intersect(cell.bounds, writtensheets::Mapped(p, note)).IsEmpty()) fault(kLabels, "on a label or the title");
    if (box < 0) {
      fault(kCellsPerBox, "a cell outside every box");
      continue;
    }
    ++cellsOfBox[static_cast<size_t>(box)];
    if (box <= previous) fault(kOrder, "not in reading order after box ", previous);
    previous = box;
    // Rows without a cell have no row of cells: the others keep their order.
    const int32_t row = sheet.Row(box);
    const auto [known, added] = rowOfCells.emplace(row, cell.row);
    if (cell.row != known->second) fault(kOrder, "row of cells ", cell.row, ", not that of its row of boxes, ", known->second);
    if (added && known != rowOfCells.begin() && cell.row <= std::prev(known)->second) fault(kOrder, "rows out of order");
    // What is wrong with a messy box's letter is its box's alone, but for the cell holding it.
    if (messy(box)) continue;
    for (const writtensheets::SLetter& letter : sheet.letters)
      if (letter.box == box) {
        const SLetterInk ink = InkOf(sheet, p, letter, cell.bounds);
        const plat::Rect whole = writtensheets::Mapped(p, letter.ink, 1);
        if (!ink.nearLines && !whole.IsEmpty() && plat::Intersect(cell.bounds, whole) != whole)
          fault(kWholeLetters, "not the whole letter (", whole.left, ",", whole.top, ",", whole.right, ",", whole.bottom, ")");
        if (100 * int64_t{ink.inside} < 95 * int64_t{ink.all})
          fault(kWholeLetters, ink.inside, " of the letter's ", ink.all, " pixels clear of the lines, those outside the cell within (",
                ink.outside.left, ",", ink.outside.top, ",", ink.outside.right, ",", ink.outside.bottom, ")");
        const double error = cell.baseline - p.Y(letter.x, letter.baseline);
        if (std::fabs(error) > rules.cellSlack) fault(kBaselines, "the baseline ", error, " from where the letter stands");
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
      fault(kWholeLetters, linePixels, " pixels of the box's lines, within (", inked.left, ",", inked.top, ",", inked.right, ",",
            inked.bottom, ")");
  }
  where.clear();
  excused = false;
  std::vector<int32_t> lettersOfBox(sheet.boxes.size(), 0);
  for (const writtensheets::SLetter& letter : sheet.letters) lettersOfBox[static_cast<size_t>(letter.box)] = 1;
  for (size_t k = 0; k < sheet.boxes.size(); ++k) {
    const int32_t most = lettersOfBox[k] ? 1 : sheet.printInside || rules.strict ? 0 : 1;
    if (messy(static_cast<int32_t>(k))) {
      // Its own cell, holding its letter at least but for what lies over its side, and no
      // other cell holding any of it.
      int32_t holding = 0, best = 0;
      for (size_t c = 0; c < home.lettersInCell.size(); ++c) {
        holding += Holds(home.lettersInCell[c][k], home.letters[k]);
        best = std::max(best, home.lettersInCell[c][k]);
      }
      if (cellsOfBox[k] < 1 || holding > 1 || 10 * int64_t{best} < 9 * int64_t{home.letters[k]})
        fault(kCellsPerBox, "messy box ", k, ": ", cellsOfBox[k], " cells, ", holding, " holding its letter, at best ",
              best, " of its ", home.letters[k], " pixels");
    } else if (static_cast<int32_t>(k) == rules.doubt ? cellsOfBox[k] < 1
                                                      : cellsOfBox[k] > most || (lettersOfBox[k] && cellsOfBox[k] < 1)) {
      fault(kCellsPerBox, "box ", k, ": ", cellsOfBox[k], " cells");
    }
  }
  std::ostringstream errors;
  for (const auto& [row, each] : rowErrors) {
    double sum = 0;
    for (const double e : each) sum += e;
    const double error = sum / static_cast<double>(each.size());
    errors << " " << std::lround(error);
    if (std::fabs(error) > rules.rowSlack) fault(kBaselines, "row ", row, ": baselines ", error, " off on the mean");
  }
  std::ostringstream figures;
  figures << list.GetCount() << " cells for " << sheet.boxes.size() << " boxes (" << sheet.letters.size()
          << " written); baseline errors by row:" << errors.str() << "; the worst cell's " << std::showpos
          << std::fixed << std::setprecision(1) << worst;
  v.figures = figures.str();
  return v;
}

// Image > Search Baselines as the command runs it, on the document's picture: the rows and
// baselines the separation found stay, and the cells their order. Answers what changed, in
// words, and the faults.
std::string SearchBaselines(CShapesList& list, const CPixMap& picture, SVerdict& v) {
  struct SKept {
    plat::Rect bounds;
    int32_t row;
    double baseline;
  };
  std::vector<SKept> before;
  for (int32_t i = 1; i <= list.GetCount(); ++i)
    before.push_back({list.GetCell(i)->bounds, list.GetCell(i)->row, list.GetCell(i)->baseline});
  list.RebuildRowsAndBaselines(picture);
  int32_t moved = 0, rows = 0, lost = 0;
  double off = 0;
  std::ostringstream first;
  for (int32_t i = 1; i <= list.GetCount(); ++i) {
    const CShapesInfo& cell = *list.GetCell(i);
    const auto same = std::find_if(before.begin(), before.end(), [&](const SKept& k) { return k.bounds == cell.bounds; });
    if (same == before.end()) {
      ++lost;
      continue;
    }
    const auto was = static_cast<int32_t>(same - before.begin()) + 1;
    if (was != i) ++moved;
    if (cell.row != same->row) ++rows;
    const double d = cell.baseline - same->baseline;
    if (std::fabs(d) > std::fabs(off)) off = d;
    if ((was != i || cell.row != same->row || std::fabs(d) > 2) && first.tellp() == 0)
      first << "cell " << was << " (row " << same->row << ", baseline " << same->baseline << ") became cell " << i
            << " (row " << cell.row << ", baseline " << cell.baseline << ")";
  }
  const bool kept = lost == 0 && moved == 0 && rows == 0 && std::fabs(off) <= 2 &&
                    list.GetCount() == static_cast<int32_t>(before.size());
  std::ostringstream outcome;
  if (kept) {
    outcome << "kept";
  } else {
    outcome << moved << " cells moved in order, " << rows << " changed rows, baselines up to " << std::showpos
            << std::fixed << std::setprecision(1) << off << std::noshowpos << " off";
    if (lost) outcome << ", " << lost << " cells changed";
    v.faults.push_back("Search Baselines: " + outcome.str() + "; the first: " + first.str());
    ++v.kinds[kSearchBaselines];
  }
  return outcome.str();
}

// The threshold a user picks in the preview: the default while the box lines stay whole at it
// (97 % of the pixels of their middles ink), else the highest below it in steps of five that
// keeps them whole. 0 when none does with the paper still paper (at most 0.5 % of it ink).
int32_t UsersThreshold(const CPixMap& picture, const writtensheets::SSeenLayers& seen, std::string& why) {
  const int32_t w = picture.Width(), h = picture.Height();
  // How dark the lines' middles and the paper are, as the threshold sees them.
  std::array<int64_t, 257> lines{}, paper{};
  std::vector<SColorRGBA> row(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    picture.GetRowRGBA(0, y, w, row.data());
    for (int32_t x = 0; x < w; ++x) {
      const size_t at = static_cast<size_t>(y) * w + x;
      const uint16_t dark = std::min<uint16_t>(ColorDarkness(row[static_cast<size_t>(x)]), 256);
      if (seen.lines[at] >= 0.5f && seen.written[at] < 0.05f) ++lines[dark];
      if (seen.printed[at] < 0.02f && seen.written[at] < 0.02f) ++paper[dark];
    }
  }
  const auto share = [](const std::array<int64_t, 257>& counts, int32_t from) {
    int64_t inked = 0, all = 0;
    for (size_t d = 0; d < counts.size(); ++d) all += counts[d], inked += static_cast<int32_t>(d) >= from ? counts[d] : 0;
    return all ? static_cast<double>(inked) / static_cast<double>(all) : 0.0;
  };
  std::ostringstream tried;
  for (int32_t level = 50; level >= 5; level -= 5) {
    const double kept = share(lines, ThresholdValue(level)), dark = share(paper, ThresholdValue(level));
    tried << " " << level << ": lines " << kept << ", paper " << dark << ";";
    if (kept < 0.97) continue;
    if (dark <= 0.005) return level;
    break;
  }
  why = tried.str();
  return 0;
}

// "Table with borders" on every sheet of the table, at the default threshold or the one the
// sheet gives or a user picks; then Search Baselines.
class SheetTable : public testing::TestWithParam<sheettable::SCase> {};

TEST_P(SheetTable, EveryBoxIsOneCellWithItsWholeLetterOnItsBaseline) {
  if (!writtensheets::FontsThere()) GTEST_SKIP() << "fonts not installed";
  const sheettable::SCase& k = GetParam();
  plat::ScopedAppSettings settings;
  settings->Autosplit.Method = 1;
  const sheettable::SDrawn d = sheettable::Draw(k);
  ASSERT_NE(d.sheet, nullptr);
  const writtensheets::SSeenLayers seen = writtensheets::SeenAll(*d.sheet, d.projection, d.look.blur);
  std::unique_ptr<CPixMap> picture = writtensheets::Picture(*d.sheet, d.projection, d.look, &seen);
  if (d.jpegQuality) picture = ThroughJpeg(*picture, d.look.colour, d.jpegQuality);
  ASSERT_NE(picture, nullptr);
  if (k.threshold == sheettable::kUsersPick) {
    std::string why;
    settings->Autosplit.Threshold = UsersThreshold(*picture, seen, why);
    ASSERT_GT(settings->Autosplit.Threshold, 0) << "no threshold keeps the lines whole and the paper paper:" << why;
  } else if (k.threshold > 0) {
    settings->Autosplit.Threshold = k.threshold;
  }
  CShapesList list;
  SeparateImage(*picture, list, settings->Autosplit);
  CPixMap mask(picture->GetBounds(), 1);
  MakeSeparationMask(*picture, mask, settings->Autosplit);
  const SRules rules{.doubt = k.doubt, .cellSlack = d.cellSlack, .rowSlack = d.rowSlack,
                     .strict = sheettable::InCross(k.layout)};
  SVerdict ours = OneCellPerBoxOnTheWriting(list, *d.sheet, d.projection, seen, mask, rules);
  // The picture with the cells outlined in red and their baselines in green, to look at: the
  // separation's before Search Baselines changes them.
  std::vector<std::pair<plat::Rect, double>> separated;
  for (int32_t i = 1; i <= list.GetCount(); ++i) separated.emplace_back(list.GetCell(i)->bounds, list.GetCell(i)->baseline);
  const bool separatedRight = ours.faults.empty();
  const std::string search = SearchBaselines(list, *picture, ours);
  // A sheet the separator still fails is listed with its cause: its faults are printed, not
  // failed, until it holds, when it must leave the list; a cell over two boxes' letters fails it
  // all the same.
  const sheettable::SKnownFault* known = sheettable::KnownFault(k.name);
  for (const std::string& fault : ours.faults) {
    if (known) std::printf("known fault: %s\n", fault.c_str());
    else ADD_FAILURE() << fault;
  }
  if (known) {
    EXPECT_EQ(ours.twoBoxCells, 0) << "cells over two boxes' letters";
  }
  std::ostringstream kinds;
  for (size_t kind = 0; kind < kFaultKinds; ++kind)
    if (ours.kinds[kind]) kinds << (kinds.tellp() ? ", " : "") << kFaultNames[kind] << " " << ours.kinds[kind];
  std::printf("%s; cells over two boxes' letters: %d; threshold %d; Search Baselines: %s%s%s\n", ours.figures.c_str(),
              ours.twoBoxCells, settings->Autosplit.Threshold, search.c_str(), kinds.tellp() ? "; faults: " : "",
              kinds.str().c_str());
  // Wherever the profile rule gives one whole cell per box, so must the separator.
  CShapesList byProfiles;
  profilerule::Separate(mask, byProfiles, settings->Autosplit);
  const SVerdict theirs = OneCellPerBoxOnTheWriting(byProfiles, *d.sheet, d.projection, seen, mask, rules);
  std::printf("the profile rule: %s, %s\n", theirs.faults.empty() ? "right" : "wrong", theirs.figures.c_str());
  if (theirs.faults.empty() && !known) {
    EXPECT_TRUE(separatedRight) << "the profile rule is right on this sheet";
  }
  if (known && ours.faults.empty() && !HasFailure())
    ADD_FAILURE() << "listed as failing (" << known->cause << ") but holds now: take it off the list";
  if (HasFailure() || (known && !ours.faults.empty())) {
    for (const auto& [bounds, baseline] : separated) {
      const plat::Rect r = plat::Intersect(bounds, picture->GetBounds());
      for (int32_t x = r.left; x < r.right; ++x) {
        picture->SetPixel(x, r.top, 0xffff0000u), picture->SetPixel(x, r.bottom - 1, 0xffff0000u);
        const auto b = static_cast<int32_t>(baseline);
        if (b >= r.top && b < r.bottom) picture->SetPixel(x, b, 0xff00c000u);
      }
      for (int32_t y = r.top; y < r.bottom; ++y) picture->SetPixel(r.left, y, 0xffff0000u), picture->SetPixel(r.right - 1, y, 0xffff0000u);
    }
    LHandleStream out;
    WritePixMapPNG(*picture, out);
    const MemHandle* bytes = out.GetDataHandle();
    lumitest::WriteFileBytes(lumitest::ArtifactsDir() / (std::string("sheet_table_") + k.name + ".png"),
                             std::vector<uint8_t>(bytes->data, bytes->data + bytes->size));
  }
  if (known && !HasFailure()) GTEST_SKIP() << "still failing: " << known->cause;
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

// The table holds every layout of the cross product with every finish and every way of filling
// in the boxes, each once.
TEST(SheetTable, HoldsEveryLayoutWithEveryFinishAndWayOfFillingIn) {
  using sheettable::Finish;
  using sheettable::Layout;
  using writtensheets::SFill;
  std::map<std::tuple<Layout, Finish, SFill>, int32_t> drawn;
  for (const sheettable::SCase& k : sheettable::Cases())
    if (sheettable::InCross(k.layout) && k.only < 0 && k.columns == 0 && k.empty.empty()) ++drawn[{k.layout, k.finish, k.way}];
  for (const Layout l : sheettable::kCrossLayouts)
    for (const Finish f : sheettable::kCrossFinishes)
      for (const SFill w : sheettable::kCrossFills)
        EXPECT_EQ((drawn[{l, f, w}]), 1) << "layout " << static_cast<int>(l) << ", finish " << static_cast<int>(f)
                                         << ", filled in " << static_cast<int>(w);
  EXPECT_EQ(drawn.size(), sheettable::kCrossLayouts.size() * sheettable::kCrossFinishes.size() *
                              sheettable::kCrossFills.size());
}

// Each way of filling in draws what it says on a grid and on a template: a third of a letter
// past its side, two letters against the side between them at one height, letters touching both
// sides, a stray reaching into the next box, a struck-out try beside the letter, boxes and a
// template's whole row left empty.
TEST(SheetTable, EachWayOfFillingInDrawsWhatItSays) {
  if (!writtensheets::FontsThere()) GTEST_SKIP() << "fonts not installed";
  using sheettable::Layout;
  using writtensheets::SFill;
  for (const Layout layout : {Layout::kTalls, Layout::kKana}) {
    const auto sheetOf = [&](SFill way) {
      return sheettable::CrossedSheet(sheettable::Crossed("", layout, sheettable::Finish::kCrisp, way));
    };
    SCOPED_TRACE(layout == Layout::kTalls ? "a grid" : "a template");
    // The ink of box b's writing that lies right of x, and left of x.
    const auto inkBeside = [](const SWrittenSheet& s, int32_t box, int32_t x) {
      std::array<int32_t, 2> n{};
      for (int32_t y = 0; y < s.written.Height(); ++y)
        for (int32_t u = 0; u < s.written.Width(); ++u) {
          const size_t at = static_cast<size_t>(y) * s.written.Width() + u;
          if (s.owner[at] >= 0 && s.owner[at] / 2 == box && s.written.darkness[at] >= 128) ++n[u >= x ? 1 : 0];
        }
      return n;
    };
    // Whether any ink of box a's writing lies within 3 pixels of box b's.
    const auto near = [](const SWrittenSheet& s, int32_t a, int32_t b) {
      const int32_t w = s.written.Width(), h = s.written.Height();
      const auto is = [&](int32_t x, int32_t y, int32_t box) {
        const size_t at = static_cast<size_t>(y) * w + x;
        return s.owner[at] >= 0 && s.owner[at] / 2 == box && s.written.darkness[at] >= 128;
      };
      for (int32_t y = 3; y + 3 < h; ++y)
        for (int32_t x = 3; x + 3 < w; ++x)
          if (is(x, y, b))
            for (int32_t v = -3; v <= 3; ++v)
              for (int32_t u = -3; u <= 3; ++u)
                if (is(x + u, y + v, a)) return true;
      return false;
    };
    const auto clean = sheetOf(SFill::kClean);
    EXPECT_EQ(clean->letters.size(), clean->boxes.size());
    EXPECT_TRUE(clean->messy.empty());

    const auto over = sheetOf(SFill::kOverflow);
    ASSERT_FALSE(over->messy.empty());
    for (const int32_t box : over->messy) {
      const plat::Rect& inside = over->boxes[static_cast<size_t>(box)];
      const auto [left, right] = inkBeside(*over, box, inside.right + 3);
      EXPECT_GT(4 * right, left + right) << "box " << box;  // about a third past the side
      EXPECT_LT(5 * right, 2 * (left + right)) << "box " << box;
      EXPECT_FALSE(near(*over, box, box + 1)) << "box " << box;
    }

    const auto pair = sheetOf(SFill::kPair);
    int32_t pairs = 0;
    for (size_t a = 0; a + 1 < pair->letters.size(); ++a) {
      const writtensheets::SLetter &l = pair->letters[a], &r = pair->letters[a + 1];
      if (l.row != r.row || l.ink.right != pair->boxes[static_cast<size_t>(l.box)].right) continue;
      ++pairs;
      EXPECT_EQ(r.box, l.box + 1);
      EXPECT_EQ(r.ink.left, pair->boxes[static_cast<size_t>(r.box)].left);
      EXPECT_EQ(r.baseline, l.baseline);
    }
    EXPECT_GE(pairs, 2);

    const auto wide = sheetOf(SFill::kWide);
    ASSERT_EQ(wide->letters.size(), wide->boxes.size());
    for (const writtensheets::SLetter& l : wide->letters) {
      const plat::Rect& inside = wide->boxes[static_cast<size_t>(l.box)];
      EXPECT_LE(l.ink.left, inside.left) << "box " << l.box;
      EXPECT_GE(l.ink.right, inside.right) << "box " << l.box;
      EXPECT_LE(l.ink.right, inside.right + 2) << "box " << l.box;
    }

    const auto stray = sheetOf(SFill::kStray);
    ASSERT_FALSE(stray->messy.empty());
    for (const int32_t box : stray->messy) {
      const auto next = static_cast<size_t>(box + 1);
      EXPECT_GT((inkBeside(*stray, box, stray->boxes[next].left + 10)[1]), 50) << "box " << box;
      EXPECT_FALSE(near(*stray, box, box + 1)) << "box " << box;
    }

    const auto tried = sheetOf(SFill::kCrossedOut);
    ASSERT_FALSE(tried->messy.empty());
    for (const int32_t box : tried->messy) {
      const plat::Rect& inside = tried->boxes[static_cast<size_t>(box)];
      EXPECT_GT((inkBeside(*tried, box, inside.left + inside.Width() / 3)[0]), 100) << "box " << box;
    }

    const auto unwritten = sheetOf(SFill::kUnwritten);
    std::set<int32_t> rows;
    for (const writtensheets::SLetter& l : unwritten->letters) rows.insert(l.row);
    EXPECT_LT(unwritten->letters.size(), unwritten->boxes.size() * 3 / 4);
    EXPECT_EQ(rows.count(1), layout == Layout::kKana ? 0u : 1u);
  }
}

}  // namespace
