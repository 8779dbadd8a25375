// The drawn sheets that the grid separator is held to: the layouts, leans, finishes, letters and
// lines that sheets of ruled boxes come in, every pair of them in at least one sheet, and the
// sheets measured on people's scans and photos. A change that mends one sheet must keep every
// other right. Header-only, on written_sheets.h.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "written_sheets.h"

namespace sheettable {

using writtensheets::SProjection;
using writtensheets::SWrittenSheet;

enum class Layout : uint8_t {
  kGrid,         // 6 x 5 boxes of 232 pixels sharing their 3-pixel lines: 300 dpi
  kOpenGrid,     // 6 x 4 of them, drawn without the bottom line, a note printed under them
  kOneColumn,    // a column of 20 boxes of 116 pixels without the bottom line
  kBoxesApart,   // 6 x 4 boxes of 180 pixels apart, a label under each
  kRowsClose,    // 6 x 4 boxes of 150 pixels, 20 apart across and their rows 3 apart
  kSmallClose,   // 8 x 4 boxes of 100 pixels, 35 apart across and 50 down, with labels
  kHalfWritten,  // the grid with its first two rows written
  kBowed,        // the photographed page whose ruled lines bow (8 x 10 boxes of 155 x 160)
  kGuides,       // 12 x 9 boxes of 240 pixels, 4-pixel lines, grey guide lines, a fine pen
  kBent,         // 8 x 10 boxes of 150 pixels on a page that does not lie flat
  kRounded,      // 6 x 6 boxes of 200 pixels 40 apart, their corners rounded
  kTwoGrids,     // 8 x 4 boxes of 200 pixels, a heading, then 10 x 4 boxes as wide in all
  kTwoWidths,    // one table: 4 rows of 6 boxes of 250 pixels, then 4 rows of 8 as wide in all
  // Printed templates in grey, print inside their boxes (written_sheets.h's Template):
  kCircleGuides,    // 6 x 8 boxes of 200 pixels 30 apart, a circle and two upright guides in each,
                    // 46 written
  kThreeBoxColumn,  // 6 x 5 of them, the first column without its second and fourth box
  kHelperSquares,   // 13 rows of 9 squares of 100 pixels sharing their sides, 40 apart down,
                    // grey diagonals and upright middle lines in each, a middle line along each row
  kInnerSquares,    // 6 x 6 boxes of 240 pixels 30 apart, a faint inner square and a label inside each
  kLighterPast,     // a grid of 6 x 10 boxes of 200 pixels, 38 written (two in the last written
                    // row), the boxes past them printed light, the line under the last written
                    // row too
  // The cross product's layouts, on small pages, each filled in every way (SFill) and brought in
  // with every finish; ruled grids with 3-pixel shared lines:
  kSquares,          // 4 x 3 boxes of 180 pixels
  kTalls,            // 5 x 3 boxes of 140 x 200
  kWides,            // 3 x 4 boxes of 200 x 140
  kThreeTalls,       // 3 x 3 boxes of 140 x 200
  kLabelledApart,    // 4 x 3 separate boxes of 160, a label under each
  // printed templates in grey, 4 x 3 boxes of 160 pixels 30 apart with a label under each, unless
  // the comment says otherwise:
  kKana,             // a circle and two upright guides in each box
  kKanaGuides,       // the two guides alone
  kSquareInside,     // boxes of 200, 30 apart, a square 60 % of the box inside each, a label in it
  kHelperLines,      // 5 rows of 4 squares of 100 sharing their sides, 40 apart down, diagonals and
                     // middle lines in each, a middle line along each row
  kLabelInside,      // 30 apart down, a small label inside each box
  kKanaChart,        // the kana boxes printed touching, sharing their lines: boxes of 200, a
                     // pitch of 197
  kKanaShortRows,    // a row-major chart of kana boxes of 140: two rows of five, then a row of
                     // three in every other place and one of three at the left
  kKanaUnwrittenRow, // two rows of four kana boxes, then a row of three left unwritten
  kKanaRowsOfThree,  // 3 x 3 kana boxes
};
enum class Finish : uint8_t {
  kCrisp,    // drawn, grey, no grain
  kScanned,  // grey, blurred 1.2 pixels, grain, JPEG 88
  kPhoto,    // colour, a little in perspective, uneven light, grain, JPEG 85
  // The print darker or lighter than the layout prints it (a template's print near black, or its
  // print and a grid's lines light grey), scanned lightly: grey, blurred 0.7 pixels, grain, JPEG 88.
  kDarker,
  kLighter,
};
enum class Letters : uint8_t {
  kSmall,     // capitals 40 % of the box
  kBig,       // capitals 70 % of the box (a pen of 0.95 of the box)
  kTouching,  // capitals half the box, each against its box's left or right line
  kEmpty,     // small, every third box left empty
  kAgainst,   // capitals 75 % of the box, each a pixel into its box's left line
  kFilling,   // capitals from the box's top line to its bottom one, a pixel into each
  kNarrow,    // I, i and l 60 % of the box, each a pixel into its box's left line
};
enum class Lines : uint8_t {
  kSolid,
  kDashed,  // the upright ones 10 pixels inked, 5 not
  kInner,   // the upright ones dashed but the outermost two
  kFaded,   // the first box's top line and a middle box's left line in pieces
  kThick,   // 8 pixels
  kDashedBoth,  // the inner lines both ways dashed, the outer frame solid
  kOnGuide,     // a dark 2-pixel guide across each box 72 % down, the letters standing on it
  kMidline,     // a dark 2-pixel guide across the middle of each box
  kGreyGuide,   // a grey 1-pixel guide across each box 72 % down, the letters standing on it
};

struct SCase {
  const char* name;
  Layout layout;
  double degrees;
  Finish finish;
  Letters letters;
  Lines lines;
  // A sheet measured on a scan has its own figures (0: the layout's): the boxes' number, size
  // and distances, the capitals' share of the box, the dashes, a scanned page's sag, the pen
  // (the pixels its strokes are thinner than the font's; negative: the layout's) and the lens
  // (negative: the finish's).
  int32_t columns = 0, rows = 0, box = 0, across = 0, down = 0;
  double share = 0;
  int32_t on = 10, off = 5;
  double bow = 0;
  int32_t thin = -1;
  double blur = -1;
  int32_t radius = 0;  // of rounded boxes' corners
  // A template's: the threshold (0: the default), the darkness of its print and its lines'
  // thickness (0: the layout's), and the mess in its doubtful box (`doubt`, -1: none), where
  // only that box's cell is in doubt.
  int32_t threshold = 0;
  uint8_t grey = 0;
  int32_t line = 0;
  writtensheets::SMess mess = writtensheets::SMess::kNone;
  int32_t doubt = -1;
  // How the boxes are filled in, the one messy box (-1: those SFill picks) and boxes left empty.
  writtensheets::SFill way = writtensheets::SFill::kClean;
  int32_t only = -1;
  std::vector<int32_t> empty{};
};

// Threshold of a sheet kept at the threshold a user picks in the preview (see the test).
inline constexpr int32_t kUsersPick = -1;

// The cross product's factors.
inline constexpr std::array kCrossLayouts{
    Layout::kSquares,      Layout::kTalls,       Layout::kWides,        Layout::kThreeTalls,    Layout::kLabelledApart,
    Layout::kKana,         Layout::kKanaGuides,  Layout::kSquareInside, Layout::kHelperLines,   Layout::kLabelInside,
    Layout::kKanaChart,    Layout::kKanaShortRows, Layout::kKanaUnwrittenRow, Layout::kKanaRowsOfThree};
inline constexpr std::array kCrossFinishes{Finish::kCrisp, Finish::kScanned, Finish::kPhoto, Finish::kDarker,
                                           Finish::kLighter};
inline constexpr std::array kCrossFills{writtensheets::SFill::kClean,      writtensheets::SFill::kOverflow,
                                        writtensheets::SFill::kPair,       writtensheets::SFill::kWide,
                                        writtensheets::SFill::kCrossedOut, writtensheets::SFill::kStray,
                                        writtensheets::SFill::kUnwritten};

inline bool Printed(Layout l) { return l >= Layout::kKana && l <= Layout::kKanaRowsOfThree; }
inline bool InCross(Layout l) { return l >= Layout::kSquares; }

inline void PrintTo(const SCase& k, std::ostream* os) { *os << k.name; }

// The cross product's sheet of a layout, a finish and a way of filling in: scanned sheets turned
// half a degree, photographed ones 0.3 with rows bowing 5 pixels, each kept at a user's threshold.
inline SCase Crossed(const char* name, Layout layout, Finish finish, writtensheets::SFill way) {
  return {.name = name,
          .layout = layout,
          .degrees = finish == Finish::kScanned ? 0.5 : finish == Finish::kPhoto ? 0.3 : 0,
          .finish = finish,
          .letters = Letters::kSmall,
          .lines = Lines::kSolid,
          .bow = finish == Finish::kPhoto ? 5.0 : 0,
          .threshold = kUsersPick,
          .way = way};
}

// The names of the cross product's sheets, built once: layout, finish, way of filling in.
inline const std::vector<std::string>& CrossNames() {
  static const std::vector<std::string> names = [] {
    const char* const layouts[] = {"Squares",  "Talls",       "Wides",        "ThreeTalls",      "LabelledApart",
                                   "Kana",     "KanaGuides",  "SquareInside", "HelperLines",     "LabelInside",
                                   "KanaChart", "KanaShortRows", "KanaUnwrittenRow", "KanaRowsOfThree"};
    const char* const finishes[] = {"Flat", "Scanned", "Photo", "Darker", "Lighter"};
    const char* const fills[] = {"Clean", "Overflow", "Pair", "Wide", "CrossedOut", "Stray", "Unwritten"};
    std::vector<std::string> all;
    for (const char* l : layouts)
      for (const char* f : finishes)
        for (const char* w : fills) all.push_back(std::string(l) + f + w);
    return all;
  }();
  return names;
}

// Every pair of the factors' values in at least one sheet (a pairwise set), then the sheets
// measured on scans and photos and those of the tests before the table, then every layout of the
// cross product with every finish and way of filling in, then the cross product's sheets
// measured on people's sheets.
inline const std::vector<SCase>& Cases() {
  using L = Layout;
  using F = Finish;
  using W = Letters;
  using R = Lines;
  static const std::vector<SCase> cases = [] {
  std::vector<SCase> cases{
      {"ApartHairCrispEmptySolid", L::kBoxesApart, 0.02, F::kCrisp, W::kEmpty, R::kSolid},
      {"ApartSlightPhotoBigFaded", L::kBoxesApart, 0.3, F::kPhoto, W::kBig, R::kFaded},
      {"ApartOnePhotoEmptyInner", L::kBoxesApart, 1, F::kPhoto, W::kEmpty, R::kInner},
      {"ApartOnePhotoSmallDashed", L::kBoxesApart, 1, F::kPhoto, W::kSmall, R::kDashed},
      {"ApartFlatScannedTouchingThick", L::kBoxesApart, 0, F::kScanned, W::kTouching, R::kThick},
      {"BowedHairPhotoTouchingFaded", L::kBowed, 0.02, F::kPhoto, W::kTouching, R::kFaded},
      {"BowedSlightScannedBigThick", L::kBowed, 0.3, F::kScanned, W::kBig, R::kThick},
      {"BowedOneCrispSmallDashed", L::kBowed, 1, F::kCrisp, W::kSmall, R::kDashed},
      {"BowedFlatCrispBigSolid", L::kBowed, 0, F::kCrisp, W::kBig, R::kSolid},
      {"BowedFlatCrispEmptyInner", L::kBowed, 0, F::kCrisp, W::kEmpty, R::kInner},
      {"CloseHairScannedSmallSolid", L::kRowsClose, 0.02, F::kScanned, W::kSmall, R::kSolid},
      {"CloseSlightCrispSmallInner", L::kRowsClose, 0.3, F::kCrisp, W::kSmall, R::kInner},
      {"CloseSlightPhotoEmptyDashed", L::kRowsClose, 0.3, F::kPhoto, W::kEmpty, R::kDashed},
      {"CloseOneCrispBigFaded", L::kRowsClose, 1, F::kCrisp, W::kBig, R::kFaded},
      {"CloseFlatCrispTouchingThick", L::kRowsClose, 0, F::kCrisp, W::kTouching, R::kThick},
      {"ColumnHairCrispSmallThick", L::kOneColumn, 0.02, F::kCrisp, W::kSmall, R::kThick},
      {"ColumnSlightPhotoTouchingFaded", L::kOneColumn, 0.3, F::kPhoto, W::kTouching, R::kFaded},
      {"ColumnOneScannedBigSolid", L::kOneColumn, 1, F::kScanned, W::kBig, R::kSolid},
      {"ColumnFlatCrispEmptyDashed", L::kOneColumn, 0, F::kCrisp, W::kEmpty, R::kDashed},
      {"ColumnFlatScannedEmptyInner", L::kOneColumn, 0, F::kScanned, W::kEmpty, R::kInner},
      {"GridHairPhotoBigThick", L::kGrid, 0.02, F::kPhoto, W::kBig, R::kThick},
      {"GridHairPhotoSmallFaded", L::kGrid, 0.02, F::kPhoto, W::kSmall, R::kFaded},
      {"GridSlightPhotoSmallInner", L::kGrid, 0.3, F::kPhoto, W::kSmall, R::kInner},
      {"GridOneCrispEmptySolid", L::kGrid, 1, F::kCrisp, W::kEmpty, R::kSolid},
      {"GridFlatScannedTouchingDashed", L::kGrid, 0, F::kScanned, W::kTouching, R::kDashed},
      {"HalfHairCrispBigDashed", L::kHalfWritten, 0.02, F::kCrisp, W::kBig, R::kDashed},
      {"HalfSlightPhotoEmptyThick", L::kHalfWritten, 0.3, F::kPhoto, W::kEmpty, R::kThick},
      {"HalfSlightPhotoTouchingSolid", L::kHalfWritten, 0.3, F::kPhoto, W::kTouching, R::kSolid},
      {"HalfOneScannedTouchingInner", L::kHalfWritten, 1, F::kScanned, W::kTouching, R::kInner},
      {"HalfFlatPhotoSmallFaded", L::kHalfWritten, 0, F::kPhoto, W::kSmall, R::kFaded},
      {"OpenHairCrispTouchingInner", L::kOpenGrid, 0.02, F::kCrisp, W::kTouching, R::kInner},
      {"OpenSlightCrispTouchingDashed", L::kOpenGrid, 0.3, F::kCrisp, W::kTouching, R::kDashed},
      {"OpenSlightScannedEmptyFaded", L::kOpenGrid, 0.3, F::kScanned, W::kEmpty, R::kFaded},
      {"OpenOneCrispSmallThick", L::kOpenGrid, 1, F::kCrisp, W::kSmall, R::kThick},
      {"OpenFlatPhotoBigSolid", L::kOpenGrid, 0, F::kPhoto, W::kBig, R::kSolid},
      {"SmallHairScannedBigInner", L::kSmallClose, 0.02, F::kScanned, W::kBig, R::kInner},
      {"SmallSlightCrispTouchingSolid", L::kSmallClose, 0.3, F::kCrisp, W::kTouching, R::kSolid},
      {"SmallOneCrispSmallFaded", L::kSmallClose, 1, F::kCrisp, W::kSmall, R::kFaded},
      {"SmallOnePhotoEmptyThick", L::kSmallClose, 1, F::kPhoto, W::kEmpty, R::kThick},
      {"SmallFlatScannedSmallDashed", L::kSmallClose, 0, F::kScanned, W::kSmall, R::kDashed},
      // Measured on people's sheets, and the sheets of the tests before the table.
      {.name = "BigLettersOnAScannedGrid", .layout = L::kGrid, .degrees = 0, .finish = F::kScanned, .letters = W::kBig,
       .lines = R::kSolid, .columns = 12, .rows = 9},
      {.name = "BigLettersOnAScannedGridTurned", .layout = L::kGrid, .degrees = 0.3, .finish = F::kScanned,
       .letters = W::kBig, .lines = R::kSolid, .columns = 12, .rows = 9},
      {.name = "GridDashedUpright", .layout = L::kGrid, .degrees = 0, .finish = F::kCrisp, .letters = W::kSmall,
       .lines = R::kDashed, .columns = 12, .rows = 9, .share = 0.6},
      {.name = "GridDashedInside", .layout = L::kGrid, .degrees = 0, .finish = F::kCrisp, .letters = W::kSmall,
       .lines = R::kInner, .columns = 12, .rows = 9, .share = 0.6},
      {.name = "OpenGridDashedLong", .layout = L::kOpenGrid, .degrees = 0, .finish = F::kCrisp, .letters = W::kSmall,
       .lines = R::kDashed, .on = 20, .off = 4},
      {.name = "OneColumnTurned", .layout = L::kOneColumn, .degrees = 0.2, .finish = F::kScanned, .letters = W::kSmall,
       .lines = R::kSolid},
      {.name = "SmallBoxesCloseScanned", .layout = L::kBoxesApart, .degrees = 0, .finish = F::kScanned,
       .letters = W::kSmall, .lines = R::kSolid, .columns = 8, .rows = 4, .box = 100, .down = 50, .thin = 0,
       .blur = 0},
      {.name = "BowedPhotoWithAFadedLine", .layout = L::kBowed, .degrees = 0, .finish = F::kPhoto, .letters = W::kSmall,
       .lines = R::kFaded},
      {.name = "BowedPhoto", .layout = L::kBowed, .degrees = 0, .finish = F::kPhoto, .letters = W::kSmall,
       .lines = R::kSolid},
      {.name = "GuidesScanned", .layout = L::kGuides, .degrees = 0, .finish = F::kScanned, .letters = W::kSmall,
       .lines = R::kSolid},
      {.name = "GuidesScannedAPixelOff", .layout = L::kGuides, .degrees = 0.02, .finish = F::kScanned,
       .letters = W::kSmall, .lines = R::kSolid},
      {.name = "GuidesScannedTurnedAndSagging", .layout = L::kGuides, .degrees = 0.3, .finish = F::kScanned,
       .letters = W::kSmall, .lines = R::kSolid, .bow = 2.5},
      {.name = "GuidesWrittenInPart", .layout = L::kGuides, .degrees = 0, .finish = F::kScanned, .letters = W::kEmpty,
       .lines = R::kSolid},
      {.name = "GuidesWrittenInPartTurned", .layout = L::kGuides, .degrees = 0.3, .finish = F::kScanned,
       .letters = W::kEmpty, .lines = R::kSolid},
      {.name = "BoxesApartPhotographed", .layout = L::kBoxesApart, .degrees = 0.7, .finish = F::kPhoto,
       .letters = W::kSmall, .lines = R::kSolid, .columns = 8, .rows = 10},
      {.name = "BentPagePhotographed", .layout = L::kBent, .degrees = 0.5, .finish = F::kPhoto, .letters = W::kSmall,
       .lines = R::kSolid},
      {.name = "RowsHalfABoxApartScanned", .layout = L::kBoxesApart, .degrees = 0, .finish = F::kScanned,
       .letters = W::kSmall, .lines = R::kSolid, .columns = 8, .rows = 4, .box = 150, .down = 75},
      // Sheet kinds a drawn-sheet audit found: grids of 8 x 10 boxes of 200 pixels with 3-pixel
      // lines and capitals half the box unless the name says otherwise.
      {.name = "BigLettersAgainstTheirLines", .layout = L::kGrid, .degrees = 0, .finish = F::kCrisp,
       .letters = W::kAgainst, .lines = R::kSolid, .columns = 8, .rows = 10, .box = 200},
      {.name = "BigLettersAgainstTheirLinesScanned", .layout = L::kGrid, .degrees = 0.3, .finish = F::kScanned,
       .letters = W::kAgainst, .lines = R::kSolid, .columns = 8, .rows = 10, .box = 200},
      {.name = "BigLettersFillingTheirBoxes", .layout = L::kGrid, .degrees = 0, .finish = F::kScanned,
       .letters = W::kFilling, .lines = R::kSolid, .columns = 8, .rows = 10, .box = 200},
      {.name = "BigLettersFillingTheirBoxesTurned", .layout = L::kGrid, .degrees = 0.3, .finish = F::kPhoto,
       .letters = W::kFilling, .lines = R::kSolid, .columns = 8, .rows = 10, .box = 200},
      {.name = "NarrowLettersAgainstTheirLines", .layout = L::kGrid, .degrees = 0, .finish = F::kScanned,
       .letters = W::kNarrow, .lines = R::kSolid, .columns = 8, .rows = 10, .box = 200},
      {.name = "RoundedBoxes", .layout = L::kRounded, .degrees = 0, .finish = F::kCrisp, .letters = W::kSmall,
       .lines = R::kSolid, .share = 0.5, .radius = 24},
      {.name = "RoundedBoxesSmallCorners", .layout = L::kRounded, .degrees = 0.3, .finish = F::kScanned,
       .letters = W::kSmall, .lines = R::kSolid, .share = 0.5, .radius = 20},
      {.name = "RoundedBoxesScannedTurned", .layout = L::kRounded, .degrees = 0.3, .finish = F::kScanned,
       .letters = W::kSmall, .lines = R::kSolid, .share = 0.5, .radius = 24},
      {.name = "RoundedBoxesWideCorners", .layout = L::kRounded, .degrees = 0, .finish = F::kScanned,
       .letters = W::kSmall, .lines = R::kSolid, .share = 0.5, .radius = 30},
      {.name = "GuideUnderTheLetters", .layout = L::kGrid, .degrees = 0.3, .finish = F::kPhoto, .letters = W::kSmall,
       .lines = R::kOnGuide, .columns = 8, .rows = 10, .box = 200, .share = 0.5},
      {.name = "GuideThroughTheLetters", .layout = L::kGrid, .degrees = 0, .finish = F::kScanned,
       .letters = W::kSmall, .lines = R::kMidline, .columns = 8, .rows = 10, .box = 200, .share = 0.5},
      {.name = "GreyGuideUnderTheLetters", .layout = L::kGrid, .degrees = 0, .finish = F::kScanned,
       .letters = W::kSmall, .lines = R::kGreyGuide, .columns = 8, .rows = 10, .box = 200, .share = 0.5},
      {.name = "TwoGridsOnOneSheet", .layout = L::kTwoGrids, .degrees = 0, .finish = F::kCrisp, .letters = W::kSmall,
       .lines = R::kSolid, .share = 0.5},
      {.name = "TwoGridsOnOneSheetScanned", .layout = L::kTwoGrids, .degrees = 0.3, .finish = F::kScanned,
       .letters = W::kSmall, .lines = R::kSolid, .share = 0.5},
      {.name = "OneTableRowsOfTwoWidths", .layout = L::kTwoWidths, .degrees = 0, .finish = F::kScanned,
       .letters = W::kSmall, .lines = R::kSolid, .share = 0.5},
      {.name = "SmallDashedGrid", .layout = L::kGrid, .degrees = 0, .finish = F::kCrisp, .letters = W::kSmall,
       .lines = R::kDashedBoth, .columns = 4, .rows = 3, .box = 120, .share = 0.5, .on = 8, .off = 6},
      {.name = "SmallDashedGridTurned", .layout = L::kGrid, .degrees = 0.3, .finish = F::kCrisp,
       .letters = W::kSmall, .lines = R::kDashedBoth, .columns = 4, .rows = 3, .box = 120, .share = 0.5, .on = 8,
       .off = 6},
      // Printed templates filled in as people fill them: grey print kept at a low threshold, the
      // writing crossing or standing against what is printed inside the boxes.
      {.name = "CircleGuideTemplate", .layout = L::kCircleGuides, .degrees = 0, .finish = F::kCrisp,
       .letters = W::kSmall, .lines = R::kSolid, .threshold = 25},
      {.name = "CircleGuideTemplateScanned", .layout = L::kCircleGuides, .degrees = 0.3, .finish = F::kScanned,
       .letters = W::kSmall, .lines = R::kSolid, .threshold = 25, .grey = 150},
      {.name = "CircleGuideTemplateAt300Dpi", .layout = L::kCircleGuides, .degrees = 0.2, .finish = F::kScanned,
       .letters = W::kSmall, .lines = R::kSolid, .columns = 5, .rows = 4, .box = 300, .across = 45, .down = 90,
       .threshold = 25, .grey = 150, .line = 3},
      {.name = "CircleGuideTemplateDarkerPrint", .layout = L::kCircleGuides, .degrees = 0, .finish = F::kScanned,
       .letters = W::kSmall, .lines = R::kSolid, .blur = 0.7, .grey = 230, .line = 2},
      // One box's mess costs that box at most.
      {.name = "AStrokeAcrossAStrip", .layout = L::kCircleGuides, .degrees = 0, .finish = F::kCrisp,
       .letters = W::kSmall, .lines = R::kSolid, .threshold = 25, .mess = writtensheets::SMess::kStroke, .doubt = 8},
      {.name = "AStrokeAcrossAStripScanned", .layout = L::kCircleGuides, .degrees = 0.3, .finish = F::kScanned,
       .letters = W::kSmall, .lines = R::kSolid, .threshold = 25, .grey = 150, .mess = writtensheets::SMess::kStroke,
       .doubt = 8},
      {.name = "ALetterOverItsGuide", .layout = L::kCircleGuides, .degrees = 0, .finish = F::kScanned,
       .letters = W::kSmall, .lines = R::kSolid, .threshold = 25, .grey = 150,
       .mess = writtensheets::SMess::kOverGuide, .doubt = 9},
      {.name = "ACrossedOutTryOverAGuide", .layout = L::kCircleGuides, .degrees = 0, .finish = F::kScanned,
       .letters = W::kSmall, .lines = R::kSolid, .threshold = 25, .grey = 150,
       .mess = writtensheets::SMess::kCrossedOut, .doubt = 20},
      {.name = "ThreeBoxColumn", .layout = L::kThreeBoxColumn, .degrees = 0, .finish = F::kCrisp,
       .letters = W::kSmall, .lines = R::kSolid, .threshold = 25},
      {.name = "ThreeBoxColumnScanned", .layout = L::kThreeBoxColumn, .degrees = 0.3, .finish = F::kScanned,
       .letters = W::kSmall, .lines = R::kSolid, .threshold = 25, .grey = 150},
      {.name = "HelperLinesInSquares", .layout = L::kHelperSquares, .degrees = 0, .finish = F::kCrisp,
       .letters = W::kSmall, .lines = R::kSolid, .threshold = 20},
      {.name = "HelperLinesInSquaresScanned", .layout = L::kHelperSquares, .degrees = 0.3, .finish = F::kScanned,
       .letters = W::kSmall, .lines = R::kSolid, .threshold = 20},
      {.name = "InnerSquaresWithLabels", .layout = L::kInnerSquares, .degrees = 0, .finish = F::kCrisp,
       .letters = W::kSmall, .lines = R::kSolid, .threshold = 30},
      {.name = "InnerSquaresWithLabelsScanned", .layout = L::kInnerSquares, .degrees = 0.3, .finish = F::kScanned,
       .letters = W::kSmall, .lines = R::kSolid, .threshold = 30},
      {.name = "LighterRowsPastTheWriting", .layout = L::kLighterPast, .degrees = 0, .finish = F::kCrisp,
       .letters = W::kSmall, .lines = R::kSolid},
      {.name = "LighterRowsPastTheWritingScanned", .layout = L::kLighterPast, .degrees = 0.3, .finish = F::kScanned,
       .letters = W::kSmall, .lines = R::kSolid},
  };
  size_t named = 0;
  for (const Layout l : kCrossLayouts)
    for (const Finish f : kCrossFinishes)
      for (const writtensheets::SFill w : kCrossFills) cases.push_back(Crossed(CrossNames()[named++].c_str(), l, f, w));
  using writtensheets::SFill;
  SCase threeByThree = Crossed("ThreeTallsOneOverflow", L::kThreeTalls, F::kCrisp, SFill::kOverflow);
  threeByThree.only = 4;
  SCase eightBySix = Crossed("TallsEightBySixScannedOneOverflow", L::kTalls, F::kScanned, SFill::kOverflow);
  eightBySix.columns = 8, eightBySix.rows = 6, eightBySix.only = 19;
  SCase squares = Crossed("SquaresNineByTwelvePhotoMessInAFifth", L::kSquares, F::kPhoto, SFill::kMixed);
  squares.columns = 9, squares.rows = 12, squares.box = 230;
  SCase chart = Crossed("KanaChartOf46Letters", L::kKanaChart, F::kCrisp, SFill::kClean);
  chart.columns = 5, chart.rows = 10, chart.empty = {36, 38, 46, 47};
  SCase wide = Crossed("SquaresTwoByEightScanned", L::kSquares, F::kScanned, SFill::kClean);
  wide.columns = 8, wide.rows = 2, wide.box = 200;
  cases.insert(cases.end(), {threeByThree, eightBySix, squares, chart, wide});
  return cases;
  }();
  return cases;
}

// A sheet drawn as a case says, its picture's projection and how the picture is brought in.
struct SDrawn {
  std::unique_ptr<SWrittenSheet> sheet;
  SProjection projection;
  writtensheets::SLook look;
  int32_t jpegQuality = 0;  // 0: not through JPEG
  // How far a cell's baseline and a row's on the mean may lie from where the letters stand.
  double cellSlack = 4, rowSlack = 3;
};

// A sheet of the cross product as drawn and filled in, before its finish; the print darker or
// lighter as the finish says.
inline std::unique_ptr<SWrittenSheet> CrossedSheet(const SCase& k) {
  using namespace writtensheets;
  const bool lighter = k.finish == Finish::kLighter, darker = k.finish == Finish::kDarker;
  const SRuling ruling{.line = 3, .level = static_cast<uint8_t>(lighter ? 120 : 255)};
  const SHand hand{.share = 0.4, .way = k.way, .only = k.only};
  const auto grid = [&](int32_t columns, int32_t rows, int32_t wide, int32_t tall) {
    return Grid({.columns = k.columns ? k.columns : columns, .rows = k.rows ? k.rows : rows,
                 .box = k.box ? k.box : wide, .ruling = ruling, .hand = hand, .thin = 0,
                 .tall = k.box ? k.box : tall, .margin = 110});
  };
  const auto printed = [&](STemplate t) {
    if (k.columns) t.columns = k.columns;
    if (k.rows) t.rows = k.rows;
    if (k.box) t.box = k.box;
    if (!k.empty.empty()) t.empty = k.empty;
    if (darker) t.level = t.innerLevel = 235;
    if (lighter) {
      t.level = static_cast<uint8_t>(t.level * 8 / 10);
      t.innerLevel = static_cast<uint8_t>(t.innerLevel * 8 / 10);
    }
    t.labelLevel = t.innerLevel;
    t.way = k.way, t.only = k.only;
    return Template(t);
  };
  const STemplate kana{.columns = 4, .rows = 3, .box = 160, .across = 30, .down = 60};
  switch (k.layout) {
    case Layout::kSquares: return grid(4, 3, 180, 180);
    case Layout::kTalls: return grid(5, 3, 140, 200);
    case Layout::kWides: return grid(3, 4, 200, 140);
    case Layout::kThreeTalls: return grid(3, 3, 140, 200);
    case Layout::kLabelledApart:
      return SeparateBoxes({.columns = 4, .rows = 3, .box = 160, .thin = 0, .ruling = ruling, .hand = hand});
    case Layout::kKana: return printed(kana);
    case Layout::kKanaGuides: {
      STemplate t = kana;
      t.inside = SInside::kGuides;
      return printed(t);
    }
    case Layout::kSquareInside:
      return printed({.columns = 4, .rows = 3, .box = 200, .across = 30, .down = 30, .level = 255, .innerLevel = 160,
                      .inside = SInside::kInnerSquare, .labels = false, .share = 0.38, .stand = 0.56});
    case Layout::kHelperLines:
      return printed({.columns = 4, .rows = 5, .box = 100, .across = 0, .down = 40, .line = 2, .level = 200,
                      .innerLevel = 110, .inside = SInside::kHelpers, .labels = false, .share = 0.5, .stand = 0.75});
    case Layout::kLabelInside: {
      STemplate t = kana;
      t.down = 30, t.inside = SInside::kLabel, t.labels = false;
      return printed(t);
    }
    case Layout::kKanaChart: {
      STemplate t = kana;
      t.box = 200, t.across = 0, t.down = 0, t.labels = false;
      return printed(t);
    }
    case Layout::kKanaShortRows: {
      STemplate t = kana;
      t.columns = 5, t.rows = 4, t.box = 140;
      t.missing = [](int32_t row, int32_t column) { return row == 2 ? column % 2 == 1 : row == 3 && column > 2; };
      return printed(t);
    }
    case Layout::kKanaUnwrittenRow: {
      STemplate t = kana;
      t.missing = [](int32_t row, int32_t column) { return row == 2 && column == 3; };
      t.written = 8;
      return printed(t);
    }
    case Layout::kKanaRowsOfThree: {
      STemplate t = kana;
      t.columns = 3;
      return printed(t);
    }
    default: return nullptr;
  }
}

inline SDrawn Draw(const SCase& k) {
  using namespace writtensheets;
  const bool big = k.letters == Letters::kBig, against = k.letters == Letters::kAgainst;
  const bool narrow = k.letters == Letters::kNarrow;
  SHand hand{.share = k.share > 0                         ? k.share
                      : big                               ? 0.7
                      : against                           ? 0.75
                      : narrow                            ? 0.6
                      : k.letters == Letters::kTouching ? 0.5
                                                          : 0.4,
             .stand = big ? 0.76 : against ? 0.87 : 0,
             .skip = k.letters == Letters::kEmpty ? 3 : 0,
             .touch = k.letters == Letters::kTouching || against || narrow,
             // Stems as tall as the letter: a row of them is no ruled line.
             .text = big       ? U"HIL1NTlIkdEbFhBDPRpg4qKMy"
                     : against ? U"HBDEFIKLMNPRTHBDEFIKLMNPRT"
                     : narrow  ? U"IilIliIlilIiIlliIi"
                     : k.letters == Letters::kFilling ? U"ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                     : nullptr,
             .leftOnly = against || narrow,
             .fill = k.letters == Letters::kFilling,
             .into = against || narrow || k.letters == Letters::kFilling ? 1 : 0};
  const bool dashed = k.lines == Lines::kDashed || k.lines == Lines::kInner || k.lines == Lines::kDashedBoth;
  SRuling ruling{.line = k.lines == Lines::kThick ? 8 : 3,
                 .on = dashed ? k.on : 0,
                 .off = k.off,
                 .outerSolid = k.lines == Lines::kInner || k.lines == Lines::kDashedBoth,
                 .faded = k.lines == Lines::kFaded,
                 .dashAcross = k.lines == Lines::kDashedBoth,
                 .radius = k.radius};
  SGuide guide;
  if (k.lines == Lines::kOnGuide) guide = {.share = 0.72, .line = 2, .level = 255, .stand = true};
  if (k.lines == Lines::kMidline) guide = {.share = 0.5, .line = 2, .level = 255, .stand = false};
  if (k.lines == Lines::kGreyGuide) guide = {.share = 0.72, .line = 1, .level = 200, .stand = true};
  SDrawn d;
  const auto grid = [&](int32_t columns, int32_t rows, int32_t box, bool bottom, std::vector<SGridPart> parts = {}) {
    return Grid({.columns = k.columns ? k.columns : columns, .rows = k.rows ? k.rows : rows, .box = k.box ? k.box : box,
                 .bottomLine = bottom, .ruling = ruling, .hand = hand, .thin = 0, .guide = guide,
                 .parts = std::move(parts)});
  };
  const auto boxes = [&](SBoxes b) {
    b.columns = k.columns ? k.columns : b.columns, b.rows = k.rows ? k.rows : b.rows, b.box = k.box ? k.box : b.box;
    if (k.across || k.down) b.across = k.across, b.down = k.down;
    b.ruling = ruling, b.hand = hand;
    if (k.thin >= 0) b.thin = k.thin;
    return SeparateBoxes(b);
  };
  const auto printed = [&](STemplate t) {
    if (k.columns) t.columns = k.columns;
    if (k.rows) t.rows = k.rows;
    if (k.box) t.box = k.box;
    if (k.across || k.down) t.across = k.across, t.down = k.down;
    if (k.grey) t.level = t.innerLevel = k.grey;
    if (k.line) t.line = t.thin = k.line;
    if (k.share > 0) t.share = k.share;
    t.mess = k.mess, t.messBox = k.doubt;
    return Template(t);
  };
  switch (k.layout) {
    case Layout::kGrid: d.sheet = grid(6, 5, 232, true); break;
    case Layout::kOpenGrid: d.sheet = grid(6, 4, 232, false); break;
    case Layout::kOneColumn: d.sheet = grid(1, 20, 116, false); break;
    case Layout::kHalfWritten:
      hand.written = 2 * (k.columns ? k.columns : 6);
      d.sheet = grid(6, 5, 232, true);
      break;
    case Layout::kBoxesApart: d.sheet = boxes({.columns = 6, .rows = 4, .box = 180, .thin = 0}); break;
    case Layout::kRowsClose: d.sheet = boxes({.columns = 6, .rows = 4, .box = 150, .across = 20, .down = 3, .thin = 0}); break;
    case Layout::kSmallClose:
      d.sheet = boxes({.columns = 8, .rows = 4, .box = 100, .across = 35, .down = 50, .thin = 0});
      break;
    case Layout::kBowed:
      d.sheet = boxes({.box = 155, .across = 32, .down = 52, .width = 1604, .height = 2339, .thin = 0, .tall = 160,
                       .titleFont = kBoldPrintFont, .level = [](int32_t row, int32_t column) -> uint8_t {
                         return row >= 3 ? 255 : column < 6 ? 225 : 153;
                       }});
      break;
    case Layout::kGuides:
      d.sheet = GuideGrid(12, 9, 240, k.letters == Letters::kEmpty ? 36 : -1);
      break;
    case Layout::kBent: d.sheet = boxes({.box = 150, .across = 35, .down = 50, .width = 1604, .height = 2339, .thin = 0}); break;
    case Layout::kRounded: d.sheet = boxes({.columns = 6, .rows = 6, .box = 200, .across = 40, .down = 40, .thin = 0}); break;
    case Layout::kTwoGrids: d.sheet = grid(8, 4, 200, true, {{.columns = 10, .rows = 4, .gap = 160}}); break;
    case Layout::kTwoWidths: d.sheet = grid(6, 4, 250, true, {{.columns = 8, .rows = 4}}); break;
    case Layout::kCircleGuides: d.sheet = printed({.empty = {13, 30}}); break;
    case Layout::kThreeBoxColumn:
      d.sheet = printed({.rows = 5, .missing = [](int32_t row, int32_t column) { return column == 0 && row % 2 == 1; }});
      break;
    case Layout::kHelperSquares:
      d.sheet = printed({.columns = 9, .rows = 13, .box = 100, .across = 0, .down = 40, .line = 2, .level = 200,
                         .innerLevel = 110, .inside = writtensheets::SInside::kHelpers, .labels = false,
                         .share = 0.5, .stand = 0.75});
      break;
    case Layout::kInnerSquares:
      d.sheet = printed({.columns = 6, .rows = 6, .box = 240, .across = 30, .down = 30, .level = 255, .innerLevel = 160,
                         .inside = writtensheets::SInside::kInnerSquare, .labels = false, .share = 0.38,
                         .stand = 0.56});
      break;
    case Layout::kLighterPast:
      d.sheet = printed({.columns = 6, .rows = 10, .across = 0, .down = 0, .level = 255, .pastLevel = 70,
                         .inside = writtensheets::SInside::kNothing, .labels = false, .written = 38});
      break;
    case Layout::kSquares:
    case Layout::kTalls:
    case Layout::kWides:
    case Layout::kThreeTalls:
    case Layout::kLabelledApart:
    case Layout::kKana:
    case Layout::kKanaGuides:
    case Layout::kSquareInside:
    case Layout::kHelperLines:
    case Layout::kLabelInside:
    case Layout::kKanaChart:
    case Layout::kKanaShortRows:
    case Layout::kKanaUnwrittenRow:
    case Layout::kKanaRowsOfThree: d.sheet = CrossedSheet(k); break;
  }
  const bool photo = k.finish == Finish::kPhoto;
  if (k.layout == Layout::kBowed) {
    d.projection = BowedPageProjection(*d.sheet);
    // Turned about the picture's middle as well.
    const double c = std::cos(k.degrees * M_PI / 180.0), s = std::sin(k.degrees * M_PI / 180.0);
    const double cx = d.projection.width / 2.0, cy = d.projection.height / 2.0;
    d.projection.to = Times({c, -s, cx - c * cx + s * cy, s, c, cy - s * cx - c * cy, 0, 0, 1}, d.projection.to);
    d.projection.from = Inverse(d.projection.to);
  } else {
    d.projection = Project(d.sheet->printed, k.degrees, photo ? 0.015 : 0, 0, k.bow);
    if (k.layout == Layout::kBent) d.projection.bend = kBentRows;
  }
  // Each sheet its own grain.
  uint32_t seed = 1;
  for (const char* c = k.name; *c; ++c) seed = seed * 31 + static_cast<uint8_t>(*c);
  switch (k.finish) {
    case Finish::kCrisp: d.look = {.colour = false, .unevenLight = 0, .grain = 0, .seed = seed}; break;
    case Finish::kScanned:
      d.look = {.colour = false, .unevenLight = 0.06, .grain = 20, .seed = seed, .blur = 1.2};
      d.jpegQuality = 88;
      break;
    case Finish::kPhoto:
      d.look = {.colour = true, .unevenLight = 0.35, .grain = 14, .seed = seed, .blur = 0.6};
      d.jpegQuality = 85;
      break;
    case Finish::kDarker:
    case Finish::kLighter:
      d.look = {.colour = false, .unevenLight = 0.06, .grain = 20, .seed = seed, .blur = 0.7};
      d.jpegQuality = 88;
      break;
  }
  if (k.blur >= 0) d.look.blur = k.blur;
  // A phone's exposure evens the light out more than the measured photos had it.
  if (InCross(k.layout) && k.finish == Finish::kPhoto) d.look.unevenLight = 0.2;
  // Writing stands less sure between printed guides and circles.
  if (InCross(k.layout) && Printed(k.layout)) d.cellSlack = d.rowSlack = 10;
  return d;
}

// A sheet the separator still fails, and why. None answers a cell over two boxes' letters.
struct SKnownFault {
  const char* cause;
};

// Sheets the separator still fails (nullptr for one that holds). A listed sheet that comes to
// hold must leave the list.
inline const SKnownFault* KnownFault(std::string_view name) {
  static constexpr const char* kUnwritten = "unwritten boxes: print that differs box to box, or is not pooled in this finish, is answered as writing";
  static constexpr const char* kWide = "letters touching both sides of their boxes: a side the letters touch along most of it measured a pixel thicker than it is, and the letter cut by a column";
  static const std::map<std::string_view, SKnownFault> known = {
      {"HelperLinesLighterUnwritten", {kUnwritten}},
      {"HelperLinesLighterWide", {kWide}},
      {"HelperLinesPhotoUnwritten", {kUnwritten}},
      {"KanaChartPhotoUnwritten", {kUnwritten}},
      {"KanaPhotoUnwritten", {kUnwritten}},
  };
  const auto it = known.find(name);
  return it == known.end() ? nullptr : &it->second;
}

}  // namespace sheettable
