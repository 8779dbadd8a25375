// What is printed inside a grid's boxes besides their lines, told from the writing.
// Private to the separation folder.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "pixmap/core/pix_map.h"
#include "platform/core/geometry.h"

namespace gridsep {

// What is printed inside a band's boxes besides their lines (guides, circles, helper lines, an
// inner square): what lies in the same place of nearly every box, each box taken from its frame
// (the rectangle inside its lines), written or not. The writing differs box to box. Each box's
// ink is widened by a pixel either way before it is compared, as a page turned or scanned moves
// the print a pixel from box to box; what is print is widened by two more where the boxes' ink
// is weighed, to leave out the grain along it.
class CPrintInside {
public:
  CPrintInside() = default;
  // Compared over the boxes of these frames of a bilevel picture; none where fewer than four
  // are alike in size. `bridged`: many boxes (the page's), where the stretches of a printed line
  // that most of them hold close the gaps that the threshold broke in a few.
  CPrintInside(const CPixMap& image, const std::vector<plat::Rect>& frames, bool bridged = false);

  // Whether any print was found.
  bool Any() const { return !print_.empty(); }
  // The print inside the boxes, clear of their lines, less what lies in columns [from, to) of
  // the frame (rows when not `upright`: a line through every box).
  int64_t Inside(int32_t from, int32_t to, bool upright = true) const;
  // Whether the pixel (x, y) of the box with this frame is print (`wider`: or beside it).
  bool Print(const plat::Rect& frame, int32_t x, int32_t y, bool wider = false) const;
  // Whether the set pixel (x, y) of the box with this frame is print that no writing crosses
  // (ink goes on beyond the print above and below it, or either side of an upright line through
  // the box), and not of a guide across the box, which the baselines hold to on their own.
  bool LeftOut(const CPixMap& image, const plat::Rect& frame, int32_t x, int32_t y) const;
  // The set pixels of a rectangle of the box with this frame that are no print (nor beside it
  // when `wider`).
  int64_t Writing(const CPixMap& image, const plat::Rect& frame, const plat::Rect& r, bool wider = true) const;
  // The set pixels of a rectangle of the box with this frame that lie off (and not beside) what
  // nearly every box holds in the same place where that was too little to be print (a speck
  // where printed lines cross, darkest), counted until `enough`.
  int64_t OffTheMark(const CPixMap& image, const plat::Rect& frame, const plat::Rect& r, int64_t enough) const;
  bool Marked() const { return !mark_.empty(); }
  // The most set pixels of a rectangle of the box with this frame that are no print (nor next to
  // it when `apart`) nor of its `labels`, within any square of `side` pixels: a mark made on the
  // print lies together, the grain along it apart.
  int64_t MarkOn(const CPixMap& image, const plat::Rect& frame, const plat::Rect& r, int32_t side,
                 bool apart = false, const std::vector<plat::Rect>& labels = {}) const;

  // The frame moved by the pixel or two that lays most of the box's ink on the print: frames
  // found from lines blurred or bowed lie a little off from box to box.
  plat::Rect Registered(const CPixMap& image, const plat::Rect& frame) const;
  // Whether the print is a figure the threshold broke into thin pieces, which few boxes keep.
  bool Broken() const { return broken_; }
  // Whether the print was pooled over other boxes than those it is looked for in (the page's,
  // for a short row or a band whose own boxes show none).
  bool Borrowed() const { return borrowed_; }
  CPrintInside Lent() const;
  // Leaves out what none of the others (the own print of the page's other bands of this size,
  // with the thin pieces the threshold broke off it) holds, nor beside it, in the same place of
  // its box (as much larger, and moved by the few pixels that lay most of the print on its
  // print), but for lines through the box and specks: a band's few boxes may hold letters
  // written alike.
  void KeepWhatOthersHold(const std::vector<const CPrintInside*>& others);
  // Takes in what the others (the own print of the page's bands of this size) hold, each in the
  // same place of its box as KeepWhatOthersHold finds it: print pooled over many boxes loses
  // what the threshold broke in a few, which a band's own few boxes keep.
  void TakeWhatOthersHold(const std::vector<const CPrintInside*>& others);
  // Takes in what most of the others (the own print of the page's other bands of this size)
  // hold, whole, each in the same place of its box as KeepWhatOthersHold finds it.
  void TakeWhatMostOthersHold(const std::vector<const CPrintInside*>& others);

private:
  // The boxes are compared a few pixels out past their frames, over their lines: where print
  // meets a line, frames a pixel apart cut it differently.
  static constexpr int32_t kOut = 4;
  // The breadth of a printed line pooled (a pixel wider each side than a line of three), short
  // of a pen's stroke.
  static constexpr int32_t kThin = 5;

  // The rectangle these pieces span clear of the box's lines (empty where none lies there).
  plat::Rect ClearSpan(const std::vector<uint8_t>& pieces) const;
  // Whether these thin pieces run along a quarter of every side of a rectangle half the box
  // across and down at least.
  bool BrokenFigure(const std::vector<uint8_t>& pieces) const;
  // A light figure the threshold broke into pieces at places of each box's own, so that most of
  // the `n` boxes hold none of them: thin pieces a quarter of the boxes hold, which together run
  // along every side of a rectangle half the box across and down. Whether one was found.
  bool FaintFigure(const std::vector<uint16_t>& count, size_t n);
  // Closes the gaps in the print that `most` of the boxes (their counts at each place) hold.
  void BridgeGaps(const std::vector<uint16_t>& count, size_t most);
  // Keeps the print as what nearly every box holds, where it is dropped as too little.
  void KeepAsMark();
  // The rows and columns of the print that run along most of the box.
  void FindLinesThrough();
  // Clears what lies against a side of the boxes broadly, along much of it.
  void LeaveOutWritingAgainstTheSides();
  // The index of the place (u, v) of `from`'s compared rectangle, moved by (du, dv), in this
  // one's (as much larger), or SIZE_MAX past it.
  size_t Place(const CPrintInside& from, int32_t u, int32_t v, int32_t du, int32_t dv) const;
  // How many of the others hold each place of this print's rectangle (only their print as thin
  // as a printed line where `thin`), each moved as KeepWhatOthersHold moves it.
  std::vector<uint16_t> HeldByOthers(const std::vector<const CPrintInside*>& others, bool thin) const;
  // The move that lays most of the places `at` of this print on the other's print.
  std::pair<int32_t, int32_t> MoveOnto(const CPrintInside& o, const std::vector<std::pair<int32_t, int32_t>>& at) const;
  // The print as thin as a printed line, across or down.
  std::vector<uint8_t> Thin() const;

  int32_t w_ = 0, h_ = 0;
  // The print widened two pixels, made when first asked for: most pooled print is only weighed.
  const std::vector<uint8_t>& Wider() const;

  std::vector<uint8_t> print_;
  // What nearly every box holds where it is too little to be print, widened as the print is
  // where it is lent (only the page's is weighed).
  std::vector<uint8_t> mark_;
  int32_t markW_ = 0, markH_ = 0;
  // Thin pieces a quarter of the box long that the boxes hold alike but the print leaves out
  // as shorter than half the box: print the threshold broke in a box or two.
  std::vector<uint8_t> pooled_;
  mutable std::vector<uint8_t> wider_;
  std::vector<char> lineRow_, lineColumn_;  // print along most of the box
  bool borrowed_ = false, broken_ = false;
};

// Labels: small print in the same corner of most boxes, a different name or number in each, which
// no pooling holds. Each frame's labels' bounds, over frames of boxes of one size (none where
// fewer than four; `least`: the fewest pixels of writing).
std::vector<std::vector<plat::Rect>> LabelsIn(const CPixMap& image, const std::vector<plat::Rect>& frames,
                                              int32_t least);

}  // namespace gridsep
