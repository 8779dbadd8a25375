// The boxes of a grid and the guides inside them: the stretches between its lines, the lines of
// the grid kept, the bands, each band's own upright lines, the boxes of a band and their cells.
#include "imagedoc/separation/grid_boxes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "foundation/numbers.h"
#include "imagedoc/separation/grid_check.h"
#include "imagedoc/separation/grid_corners.h"
#include "imagedoc/separation/shapes_list.h"
#include "pixmap/core/pix_map.h"

namespace gridsep {

bool Meets(const CLine& line, const CLine& upright) {
  const int32_t y = line.At(upright.Middle()), lo = upright.Low(y), hi = upright.High(y);
  return line.RunsThrough(lo - 2 * kSameLine, lo) >= kSameLine || line.RunsThrough(hi, hi + 2 * kSameLine) >= kSameLine;
}

int32_t LinesEnd(const std::vector<const CLine*>& upright, const CLine& last, int32_t limit) {
  std::vector<int32_t> ends;
  for (const CLine* l : upright) {
    if (!Meets(last, *l)) continue;
    const int32_t at = l->Middle(), start = last.High(at);
    ends.push_back(l->EndFrom(start, limit) - last.Lay(at));
  }
  const size_t need = std::max<size_t>(2, (ends.size() + 1) / 2);
  if (ends.size() < need) return last.end;
  std::nth_element(ends.begin(), ends.begin() + static_cast<ptrdiff_t>(need - 1), ends.end(), std::greater<>());
  return ends[need - 1];
}

namespace {

std::vector<const CLine*> All(const std::vector<CLine>& lines) {
  std::vector<const CLine*> out;
  for (const CLine& l : lines) out.push_back(&l);
  return out;
}

// The middle of the lines' thicknesses, 0 for none.
int32_t UsualThickness(const std::vector<CLine>& lines) {
  std::vector<int32_t> thick;
  for (const CLine& l : lines) thick.push_back(l.Thickness());
  return thick.empty() ? 0 : Median(thick);
}

}  // namespace

CGridPage::CGridPage(const CPixMap& work, const CPixMap& across, const CPixMap& down, const plat::Rect& content,
                     std::vector<CLine> rows, std::vector<CLine> columns, int32_t rowGap, int32_t columnGap)
    : work_(work),
      across_(across),
      down_(down),
      c_(content),
      rows_(std::move(rows)),
      columns_(std::move(columns)),
      rowGap_(rowGap),
      columnGap_(columnGap) {}

// A line runs across a stretch between two lines upright to it, or beyond the last, where it
// runs through seven eighths of it, its gaps bridged: the stem of a letter as tall as three
// quarters of its box is no line.
bool CGridPage::RunsAcross(const CLine& l, const std::vector<CLine>& upright, const SBetween& s) const {
  const int32_t at = l.Middle(), from = upright[s.before].High(at);
  const int32_t to = s.trailing ? s.end + upright[s.before].Lay(at) : upright[s.after].Low(at);
  if (to <= from) return false;
  if (8 * l.RunsThrough(from, to) >= 7 * (to - from)) return true;
  return !s.trailing && MeetsThroughCorners(work_, l, from, to);
}

void CGridPage::KeepLinesOfTheGrid() {
  KeepLinesOfTheGrid(columns_, rows_);
  KeepLinesOfTheGrid(rows_, columns_);
}

// A ruled line runs across the boxes it bounds, a row or column of them long; the stems of
// letters that stand in line lie across none of them, or a few.
void CGridPage::KeepLinesOfTheGrid(std::vector<CLine>& lines, const std::vector<CLine>& upright) {
  if (upright.empty()) return;
  const std::vector<SBetween> stretches = Between(upright, [&] { return upright.back().end; });
  std::vector<size_t> across;
  for (const CLine& l : lines)
    across.push_back(static_cast<size_t>(
        std::count_if(stretches.begin(), stretches.end(), [&](const SBetween& s) { return RunsAcross(l, upright, s); })));
  const size_t most = across.empty() ? 0 : *std::max_element(across.begin(), across.end());
  if (most == 0) return;
  // The stems of letters written in the same place in box after box (all against one side)
  // stack into a line far thicker than the grid's, through some of its boxes only.
  const int32_t usual = std::max(UsualThickness(lines), 2);
  std::vector<CLine> kept;
  // Nor is a path through a row of letters written as wide as their boxes: far thicker than the
  // grid's lines and uneven along them, where a thick printed rule is even.
  for (size_t k = 0; k < lines.size(); ++k) {
    const int32_t thick = lines[k].Thickness();
    if (thick > 2 * usual && lines[k].Even() < 0.9) continue;
    if (2 * across[k] >= most && (across[k] == most || thick <= 3 * usual))
      kept.push_back(std::move(lines[k]));
  }
  lines = std::move(kept);
}

// A grid printed lighter past its last written box loses the lines of the boxes past it at the
// threshold, the line under the last written row with them: the written boxes of that row keep
// their sides, which run on past where most upright lines end, and the line on top of them, too
// short for the page. It is looked for where they run on, about where the others end, and runs
// across the stretch between two of them; a row of letters does not.
void CGridPage::FindLinesPastTheLast() {
  const plat::Rect& c = c_;
  for (int32_t pass = 0; pass < 2 && rows_.size() >= 2 && columns_.size() >= 2; ++pass) {
    std::vector<int32_t> pitches;
    for (size_t k = 1; k < rows_.size(); ++k) pitches.push_back(rows_[k].first - rows_[k - 1].end);
    const int32_t pitch = Median(pitches), usual = UsualThickness(rows_);
    const CLine& last = rows_.back();
    const int32_t end = LinesEnd(All(columns_), last, c.bottom);
    // The upright lines that run on half a box or more past where most end.
    std::vector<CLine> runningOn;
    int32_t furthest = INT32_MIN;
    for (const CLine& l : columns_) {
      const int32_t at = l.Middle(), e = l.EndFrom(last.High(at), c.bottom) - last.Lay(at);
      if (!Meets(last, l) || 2 * (e - end) < pitch) continue;
      runningOn.push_back(l), furthest = std::max(furthest, e);
    }
    const int32_t top = std::max(end - pitch / 4, last.end + kSameLine), bottom = std::min(furthest, c.bottom);
    if (runningOn.size() < 2 || bottom - top < pitch / 2) return;
    trailingShears_.push_back(std::make_unique<SShear>(RowShear(across_, {c.left, top, c.right, bottom})));
    std::vector<CLine> found = LinesOf(across_, *trailingShears_.back(), true, c.left, c.right,
                                       (runningOn.back().end - runningOn.front().first) / 2);
    const std::vector<SBetween> stretches = Between(runningOn, [&] { return runningOn.back().end; });
    const auto line = std::find_if(found.begin(), found.end(), [&](CLine& l) {
      l.Bridge(rowGap_);
      return l.Thickness() <= 3 * std::max(usual, 2) &&
             std::any_of(stretches.begin(), stretches.end(), [&](const SBetween& s) { return RunsAcross(l, runningOn, s); });
    });
    if (line == found.end()) return;
    rows_.push_back(std::move(*line));
  }
}

// A row of fewer boxes than the page's has lines across too short for the page's line search,
// which looks for lines two thirds as strong as its strongest. They are looked for where the
// rows found leave room for a row of boxes: before the first, after the last, and between two
// rows further apart than a box is tall and the gap under it; each is kept where it is as thin as
// the grid's lines and bounds a box: it runs across a stretch between two of the page's upright
// lines and meets both of them. A row of letters or a label does neither.
void CGridPage::FindShortRows() {
  const plat::Rect& c = c_;
  if (rows_.size() < 2 || columns_.size() < 2) return;
  std::vector<int32_t> tall, widths;
  const int32_t usual = UsualThickness(rows_);
  const std::vector<SBetween> stretches = Between(columns_, [&] { return columns_.back().end; });
  for (const SBetween& s : stretches) widths.push_back(s.end - s.first);
  // A box is as tall as the stretches between rows that most upright lines cross.
  for (const SBetween& s : Between(rows_, [&] { return rows_.back().end; })) {
    size_t n = 0;
    for (const CLine& l : columns_) n += RunsAcross(l, rows_, s);
    if (2 * n >= columns_.size()) tall.push_back(s.end - s.first);
  }
  if (tall.empty() || widths.empty()) return;
  const int32_t box = *std::max_element(tall.begin(), tall.end()), wide = Median(widths);
  std::vector<std::pair<int32_t, int32_t>> room;
  if (rows_.front().first - c.top > box / 2) room.emplace_back(c.top, rows_.front().first);
  for (size_t k = 0; k + 1 < rows_.size(); ++k) {
    const int32_t from = rows_[k].end, to = rows_[k + 1].first;
    if (to - from > box + box / 4) room.emplace_back(from + kSameLine, to - kSameLine);
  }
  if (c.bottom - rows_.back().end > box / 2) room.emplace_back(rows_.back().end + kSameLine, c.bottom);
  std::vector<CLine> found;
  for (const auto& [from, to] : room) {
    if (to - from < 2 * kSameLine) continue;
    trailingShears_.push_back(std::make_unique<SShear>(RowShear(across_, {c.left, from, c.right, to})));
    for (CLine& l : LinesOf(across_, *trailingShears_.back(), true, c.left, c.right, 3 * wide / 4)) {
      l.Bridge(rowGap_);
      if (l.Thickness() > usual + 2) continue;
      // The box's sides run on from the line, up or down, most of a box.
      const auto meets = [&](const CLine& upright) {
        const int32_t y = l.At(upright.Middle()), near = 2 * kSameLine, reach = 3 * box / 4;
        const auto runs = [&](int32_t a, int32_t b, int32_t least) { return upright.RunsThrough(a, b) >= least; };
        return Meets(l, upright) && ((runs(y - near, y, near - 2) && runs(y - reach, y, box / 2)) ||
                                     (runs(y, y + near, near - 2) && runs(y, y + reach, box / 2)));
      };
      const bool bounds = std::any_of(stretches.begin(), stretches.end(), [&](const SBetween& s) {
        return RunsAcross(l, columns_, s) && meets(columns_[s.before]) && meets(columns_[s.after]);
      });
      // A line of the page's found again where the room reaches it, turned, is none.
      const bool again = std::any_of(rows_.begin(), rows_.end(), [&](const CLine& r) {
        return l.SharedWith(r) > 0.25 || std::abs(l.Middle() - r.Middle()) <= kSameLine + r.Thickness();
      });
      if (bounds && !again) found.push_back(std::move(l));
    }
  }
  if (found.empty()) return;
  for (CLine& l : found) shortRows_.push_back(l.first), rows_.push_back(std::move(l));
  std::stable_sort(rows_.begin(), rows_.end(), [](const CLine& a, const CLine& b) { return a.first < b.first; });
}

// A column of boxes missing from some rows has upright lines weaker than the page's strongest
// by a third or more, which the page's search leaves out (and a box's guide found without its
// side passes for a side). They are looked for again with the strongest left out of the
// measure, and kept where they are as thin and as straight as the grid's lines, lie apart from
// the lines found, and run across a box-tall stretch between two lines across in two rows at
// least that most of the page's upright lines cross too, rows of boxes apart: a letter's stem
// stands in one box, and another grid's lines lie where the page's do not. A ruled grid's
// short columns are its bands' own lines, found there.
void CGridPage::FindShortColumns(const SShear& shear) {
  const plat::Rect& c = c_;
  // Columns are missing only from rows shorter than the page's: rows found short, or lines
  // across of the page's search that run half a box less far than the longest.
  if (rows_.size() < 2 || columns_.empty()) return;
  std::vector<int32_t> tall;
  int32_t straightest = 0, thickest = 0;
  for (const CLine& l : columns_)
    straightest = std::max(straightest, l.end - l.first), thickest = std::max(thickest, l.Thickness());
  const int32_t usual = UsualThickness(columns_);
  const std::vector<SBetween> stretches = Between(rows_, [&] { return rows_.back().end; });
  // The page's lines crossing each stretch: a second grid under the first, or rows of boxes of
  // another width, have lines of their own, where the page's do not cross.
  std::vector<size_t> crossing;
  for (const SBetween& s : stretches) {
    size_t n = 0;
    for (const CLine& l : columns_) n += RunsAcross(l, rows_, s);
    crossing.push_back(n);
    if (2 * n >= columns_.size()) tall.push_back(s.end - s.first);
  }
  if (tall.empty()) return;
  const int32_t box = Median(tall);
  if (shortRows_.empty()) {
    int32_t longest = 0, shortest = INT32_MAX;
    for (const CLine& l : rows_) {
      const int32_t runs = l.RunsThrough(c.left, c.right);
      longest = std::max(longest, runs), shortest = std::min(shortest, runs);
    }
    if (shortest + box / 2 > longest) return;
  }
  const auto boxTall = [&](const SBetween& s) { return 4 * (s.end - s.first) >= 3 * box && 4 * (s.end - s.first) <= 5 * box; };
  // A ruled grid's rows share their lines: its short columns are its bands' own lines.
  for (size_t k = 1; k < stretches.size(); ++k)
    if (boxTall(stretches[k - 1]) && boxTall(stretches[k]) && stretches[k - 1].after == stretches[k].before) return;
  std::vector<CLine> found;
  // Where the page's own lines lie, found again.
  const auto known = [&](int32_t first, int32_t end) {
    return std::any_of(columns_.begin(), columns_.end(), [&](const CLine& p) {
      return first >= p.first - kSameLine && end <= p.end + kSameLine;
    });
  };
  const auto rowsOf = [&](const CLine& l) {
    std::vector<size_t> across;
    for (size_t k = 0; k < stretches.size(); ++k)
      if (boxTall(stretches[k]) && RunsAcross(l, rows_, stretches[k]) && 2 * crossing[k] >= columns_.size()) across.push_back(k);
    return across;
  };
  const auto keep = [&](CLine&& l) {
    // As thin and as straight as the page's lines (a side blurred thicker than the page's
    // guides, as thick as its own sides): another grid's, followed along this one's lean,
    // wanders across its own.
    if (l.Thickness() > std::max(usual + 1, thickest) || l.end - l.first > straightest + 2) return;
    const bool again = std::any_of(columns_.begin(), columns_.end(), [&](const CLine& p) {
      return l.SharedWith(p) > 0.25 || std::abs(l.Middle() - p.Middle()) <= kSameLine + p.Thickness();
    });
    if (!again && rowsOf(l).size() >= 2) found.push_back(std::move(l));
  };
  // Two rows of boxes at least, a quarter of it faded or missing.
  for (CLine& l : LinesOf(down_, shear, false, c.top, c.bottom, 3 * box / 2, true, known)) {
    l.Bridge(columnGap_);
    if (l.end - l.first <= straightest + 2) {
      keep(std::move(l));
      continue;
    }
    // A side and a guide a few pixels apart, which the stems of letters written against both
    // join into one run: each runs along nearly all of every row of boxes it crosses, where the
    // stems stop short.
    const std::vector<size_t> rows = rowsOf(l);
    if (rows.size() < 2) continue;
    std::vector<char> along(static_cast<size_t>(l.end - l.first), 1);
    for (int32_t x = l.first; x < l.end; ++x)
      for (const size_t k : rows) {
        const SBetween& s = stretches[k];
        int32_t inked = 0;
        for (int32_t y = s.first; y < s.end; ++y) inked += IsSet(down_, x + l.Lay(y), y);
        if (8 * inked < 7 * (s.end - s.first)) along[static_cast<size_t>(x - l.first)] = 0;
      }
    for (int32_t a = l.first; a < l.end;) {
      if (!along[static_cast<size_t>(a - l.first)]) {
        ++a;
        continue;
      }
      int32_t e = a;
      while (e < l.end && along[static_cast<size_t>(e - l.first)]) ++e;
      CLine part(down_, shear, l.Part(a, e), false, c.top, c.bottom);
      part.Bridge(columnGap_);
      keep(std::move(part));
      a = e;
    }
  }
  if (found.empty()) return;
  for (CLine& l : found) columns_.push_back(std::move(l));
  std::stable_sort(columns_.begin(), columns_.end(), [](const CLine& a, const CLine& b) { return a.first < b.first; });
}

// Boxes apart with labels under them leave bands of labels between their rows, as wide as a
// row of boxes when the rows lie half a box apart: a band is one of boxes where half the
// upright lines, and one at least, cross it; below the last line, where two of them do, and
// half of those the last line meets (a row drawn without its closing line, or shorter); in a
// row shorter than the page's, half of those its lines meet.
bool CGridPage::CrossedBy(const SBetween& band, size_t least) const {
  size_t n = 0, of = 0;
  const auto isShort = [&](const CLine& l) {
    return std::find(shortRows_.begin(), shortRows_.end(), l.first) != shortRows_.end();
  };
  const bool shortRow = isShort(rows_[band.before]) || (!band.trailing && isShort(rows_[band.after]));
  for (const CLine& l : columns_) {
    const bool met = Meets(rows_[band.before], l) || (!band.trailing && Meets(rows_[band.after], l));
    n += Crosses(l, band), of += band.trailing || shortRow ? met : 1;
  }
  return n >= least && 2 * n >= of;
}

void CGridPage::FindBandsAndBoxes(int32_t least) {
  bands_ = Between(rows_, [&] { return LinesEnd(All(columns_), rows_.back(), c_.bottom); });
  std::erase_if(bands_, [&](const SBetween& s) { return !s.trailing && !CrossedBy(s, 1); });
  // Guides printed upright inside the boxes are no sides: the box runs on across them.
  const std::vector<char> guide = UprightGuides(least);
  if (std::find(guide.begin(), guide.end(), 1) != guide.end()) {
    std::vector<CLine> sides;
    for (size_t j = 0; j < columns_.size(); ++j) (guide[j] ? uprightGuides_ : sides).push_back(std::move(columns_[j]));
    columns_ = std::move(sides);
    bands_ = Between(rows_, [&] { return LinesEnd(All(columns_), rows_.back(), c_.bottom); });
    std::erase_if(bands_, [&](const SBetween& s) { return !s.trailing && !CrossedBy(s, 1); });
  }
  boxes_ = Between(columns_, [&] { return LinesEnd(All(rows_), columns_.back(), c_.right); });
  KeepBoxes(boxes_, [&](const SBetween& s) {
    size_t n = 0;
    for (const CLine& l : rows_) n += RunsAcross(l, columns_, s);
    return n >= 2 && 2 * n >= rows_.size();
  });
  // Lines across beside one upright line (a notebook's margin) bound no box.
  if (columns_.size() < 2) boxes_.clear();
}

// Which of the page's upright lines are guides printed inside the boxes. A line's role is the
// print's: a line between two stretches that the band's lines across both run through (one
// box), where one of the stretches is too narrow to be a box (under a quarter of the band's
// height; a guide an eighth of a box in from a side) and the other is not, in most bands the line
// crosses. Lines as alike as the sides of a grid are sides, however the writing lies on them
// (a letter over its side, two letters against one side, letters as wide as their boxes), unless
// what is printed inside the boxes repeats every second stretch and not every stretch (helper
// lines: diagonals cut in two by a middle line): then one of the two sets of every second line
// is guides, the set the writing lies on (it crosses it, or stands against it with nothing of its
// own beside it) in most written boxes and stands on both sides of apart in few, the box the two
// stretches make about as wide as tall. A box cut by a guide across too is as tall as the bands
// whose line between them the writing crosses beside the upright one. Inside a box the lines
// across run on unbroken: the gap between two boxes apart, which their lines bridge, is no
// stretch of a box.
std::vector<char> CGridPage::UprightGuides(int32_t least) const {
  const CPixMap& work = work_;
  const std::vector<CLine>&columns = columns_, &rows = rows_;
  const std::vector<SBetween>& bands = bands_;
  std::vector<char> guide(columns.size(), 0);
  const auto ruled = [&](const CLine& r, const SBetween& s) {
    const int32_t at = r.Middle(), from = columns[s.before].High(at), to = columns[s.after].Low(at);
    int32_t inked = 0;
    for (int32_t x = from; x < to; ++x) {
      bool set = false;
      for (int32_t y = r.Low(x); y < r.High(x) && !set; ++y) set = IsSet(work, x, y);
      inked += set;
    }
    return to > from && 8 * inked >= 7 * (to - from);
  };
  if (columns.size() < 3) return guide;
  const std::vector<SBetween> stretches = Between(columns, [&] { return columns.back().end; });
  const auto stretchTo = [&](size_t j, bool after) -> const SBetween* {
    for (const SBetween& s : stretches)
      if (after ? s.before == j && s.after == j + 1 : s.after == j && s.before + 1 == j) return &s;
    return nullptr;
  };
  // The bands a line runs through as one box's: both lines across ruled over both stretches.
  const auto inBox = [&](const CLine& l, const SBetween& band, const SBetween& before, const SBetween& after) {
    if (band.trailing || !Crosses(l, band)) return false;
    const CLine &above = rows[band.before], &below = rows[band.after];
    return ruled(above, before) && ruled(above, after) && ruled(below, before) && ruled(below, after);
  };
  // How the writing lies on a line, over every band it runs through as one box's, in an image
  // of the page whose print inside the boxes is cleared.
  struct SOnLine {
    size_t written = 0, on = 0, apart = 0;
  };
  const auto writingOn = [&](const CPixMap& image, size_t j) {
    SOnLine o;
    const SBetween *before = stretchTo(j, false), *after = stretchTo(j, true);
    if (!before || !after) return o;
    const CLine& l = columns[j];
    const int32_t wb = before->end - before->first, wa = after->end - after->first, thin = std::min(wb, wa);
    const auto aboutAcross = [&](const CLine& r, const SBetween& s, const SBetween& upper, const SBetween& lower) {
      const int32_t x0 = columns[s.before].High(r.Middle()), x1 = columns[s.after].Low(r.Middle());
      const int32_t top = rows[upper.before].High((x0 + x1) / 2), bottom = rows[lower.after].Low((x0 + x1) / 2);
      const int32_t trim = (x1 - x0) / 8;
      return WritingAbout(
          image, false, x0 + trim, x1 - trim, top, bottom, [&](int32_t x) { return r.Low(x); },
          [&](int32_t x) { return r.High(x); }, least);
    };
    for (size_t b = 0; b < bands.size(); ++b) {
      const SBetween& band = bands[b];
      if (!inBox(l, band, *before, *after)) continue;
      const int32_t h = band.end - band.first;
      const int32_t y = (band.first + band.end) / 2;
      const int32_t x0 = columns[j - 1].High(y), x1 = columns[j + 1].Low(y);
      const CLine &above = rows[band.before], &below = rows[band.after];
      // Where the line meets the lines across, what is left of the print meets it too: the
      // writing is weighed clear of them.
      const int32_t high = below.Low((x0 + x1) / 2) - above.High((x0 + x1) / 2);
      const int32_t top = above.High((x0 + x1) / 2) + high / 8, bottom = below.Low((x0 + x1) / 2) - high / 8;
      const SAbout about = WritingAbout(
          image, true, top, bottom, x0, x1, [&](int32_t v) { return l.Low(v); }, [&](int32_t v) { return l.High(v); },
          least);
      if (!about.written) continue;
      ++o.written, o.apart += about.apart;
      if (!about.on) continue;
      // As tall as the bands beside whose line the writing crosses beside this one.
      int32_t tall = h;
      for (const size_t n : {b - 1, b + 1}) {
        if (n >= bands.size() || bands[n].trailing) continue;
        const bool up = n < b;
        if (up ? bands[n].after != band.before : bands[n].before != band.after) continue;
        const SBetween &upper = up ? bands[n] : band, &lower = up ? band : bands[n];
        const CLine& r = rows[upper.after];
        const SAbout left = aboutAcross(r, *before, upper, lower), right = aboutAcross(r, *after, upper, lower);
        if (left.on || right.on) tall += bands[n].end - bands[n].first;
      }
      if (10 * thin <= 7 * tall && 5 * (wb + wa) <= 8 * tall) ++o.on;
    }
    return o;
  };
  for (size_t j = 1; j + 1 < columns.size(); ++j) {
    const SBetween *before = stretchTo(j, false), *after = stretchTo(j, true);
    if (!before || !after) continue;
    const int32_t wb = before->end - before->first, wa = after->end - after->first;
    const int32_t thin = std::min(wb, wa), broad = std::max(wb, wa);
    size_t in = 0, narrow = 0;
    for (const SBetween& band : bands) {
      if (!inBox(columns[j], band, *before, *after)) continue;
      ++in;
      const int32_t h = band.end - band.first;
      if (4 * thin < h && 16 * thin >= h && 4 * broad >= h) ++narrow;
    }
    guide[j] = in > 0 && 2 * narrow > in;
  }
  // Runs of stretches alike in width, none of them narrow, and the print inside boxes of one
  // stretch and of two: where only boxes of two hold print besides the line between them, the
  // writing says which line of each two is the guide.
  std::vector<size_t> run;
  const auto weigh = [&] {
    if (run.size() < 4) return;
    // Each band's print, in boxes of one stretch and of two from the first stretch or the second.
    const auto printIn = [&](const SBetween& band, size_t width, size_t phase, int64_t& besides,
                             CPixMap* clear = nullptr) {
      std::vector<plat::Rect> frames;
      std::vector<int32_t> middle;
      const int32_t y = (band.first + band.end) / 2;
      for (size_t k = phase; k + width <= run.size(); k += width) {
        const SBetween &first = stretches[run[k]], &last = stretches[run[k + width - 1]];
        const int32_t x0 = columns[first.before].High(y), x1 = columns[last.after].Low(y);
        const int32_t y0 = rows[band.before].High((x0 + x1) / 2), y1 = rows[band.after].Low((x0 + x1) / 2);
        if (x1 - x0 < 8 || y1 - y0 < 8) continue;
        frames.push_back({x0, y0, x1, y1});
        if (width == 2) middle.push_back(columns[first.after].Low(y) - x0), middle.push_back(columns[first.after].High(y) - x0);
      }
      const CPrintInside print(work, frames);
      if (!print.Any()) return false;
      int32_t from = 0, to = 0;
      if (!middle.empty()) {
        from = *std::min_element(middle.begin(), middle.end()) - 2, to = *std::max_element(middle.begin(), middle.end()) + 2;
      }
      besides = print.Inside(from, to);
      // The line between the two stretches is what the writing is weighed against: it stays.
      if (clear)
        for (const plat::Rect& f : frames)
          for (int32_t y = f.top; y < f.bottom; ++y)
            for (int32_t x = f.left; x < f.right; ++x)
              if ((x - f.left < from - 4 || x - f.left >= to + 4) && print.Print(f, x, y, false)) {
                const int32_t at = x - clear->GetBounds().left;
                clear->RowAddress(y)[at >> 3] &= static_cast<uint8_t>(~(0x80 >> (at & 7)));
              }
      return true;
    };
    std::array<size_t, 2> pairsPrinted{0, 0};
    const auto weighs = [&](const SBetween& band) {
      return !band.trailing && inBox(columns[stretches[run.front()].after], band, stretches[run[0]], stretches[run[1]]);
    };
    const size_t weighed = static_cast<size_t>(std::count_if(bands.begin(), bands.end(), weighs));
    // Pooling print is the dear part: a band's boxes of one stretch are pooled only where a
    // pair's print could outweigh theirs, and the count stops once half the bands cannot be had.
    size_t left = weighed;
    for (const SBetween& band : bands) {
      if (!weighs(band)) continue;
      if (2 * (std::max(pairsPrinted[0], pairsPrinted[1]) + left) <= weighed) break;
      std::optional<int64_t> single;
      for (size_t phase = 0; phase < 2; ++phase) {
        if (2 * (pairsPrinted[phase] + left) <= weighed) continue;
        int64_t paired = 0;
        const int32_t wide = stretches[run[phase]].end - stretches[run[phase]].first;
        if (!printIn(band, 2, phase, paired) || paired < 2 * wide) continue;
        if (!single) printIn(band, 1, 0, single.emplace(0));
        if (paired > 2 * *single) ++pairsPrinted[phase];
      }
      --left;
    }
    // One of the two sets of lines is guides: the one the writing lies on, where it lies on it
    // more often than it stands apart on both sides of it, in a quarter of the written boxes at
    // least, and twice as often as on the other set's lines.
    std::array<double, 2> share{0, 0};
    std::array<bool, 2> lies{false, false};
    for (size_t phase = 0; phase < 2; ++phase) {
      if (weighed == 0 || 2 * pairsPrinted[phase] <= weighed) continue;
      // The page with the pairs' print cleared, made only where the print says the pairs hold it.
      CPixMap cleared(work, true);
      for (const SBetween& band : bands) {
        int64_t paired = 0;
        if (weighs(band)) printIn(band, 2, phase, paired, &cleared);
      }
      SOnLine sum;
      for (size_t k = phase; k + 1 < run.size(); k += 2) {
        const SOnLine o = writingOn(cleared, stretches[run[k]].after);
        sum.written += o.written, sum.on += o.on, sum.apart += o.apart;
      }
      if (sum.written == 0) continue;
      share[phase] = static_cast<double>(sum.on) / static_cast<double>(sum.written);
      lies[phase] = sum.on > sum.apart && 4 * sum.on >= sum.written;
    }
    for (size_t phase = 0; phase < 2; ++phase)
      if (lies[phase] && share[phase] >= 2 * share[1 - phase])
        for (size_t k = phase; k + 1 < run.size(); k += 2) guide[stretches[run[k]].after] = 1;
  };
  for (size_t k = 0; k < stretches.size(); ++k) {
    const SBetween& s = stretches[k];
    const bool joins = !run.empty() && stretches[run.back()].after == s.before;
    const int32_t w = s.end - s.first, w0 = run.empty() ? w : stretches[run.front()].end - stretches[run.front()].first;
    const bool alike = 10 * std::abs(w - w0) <= w0 && !guide[s.before] && !guide[s.after];
    if (!run.empty() && (!joins || !alike)) weigh(), run.clear();
    if (!guide[s.before] && !guide[s.after]) run.push_back(k);
  }
  weigh();
  return guide;
}

// Rows of boxes of another width than the others, or a second grid under the first, have
// upright lines of their own, too short to tell from letters over the whole page: each band's
// own are looked for in it, and kept where they run across it (a letter's stem stands free of
// the lines across) and the band beside it has them too (a letter stands in one box).
void CGridPage::FindOwnLines() {
  const plat::Rect& c = c_;
  const int32_t usualThickness = UsualThickness(columns_);
  own_.assign(bands_.size(), {});
  std::vector<char> beside(bands_.size(), 0);
  for (size_t b = 0; b < bands_.size() && columns_.size() >= 2; ++b) {
    const SBetween& band = bands_[b];
    if (band.trailing) continue;
    const CLine &above = rows_[band.before], &below = rows_[band.after];
    int32_t top = INT32_MIN, bottom = INT32_MAX;
    for (int32_t x = c.left; x < c.right; x += SShear::kChunk) top = std::max(top, above.High(x)), bottom = std::min(bottom, below.Low(x));
    if (bottom - top < kSameLine) continue;
    // Where the page's lines bound boxes about as wide as they are tall, the band has none of its
    // own but beside them.
    const int32_t middle = (top + bottom) / 2;
    std::vector<int32_t> at;
    for (const CLine& l : columns_)
      if (Crosses(l, band)) at.push_back(l.At(middle));
    std::sort(at.begin(), at.end());
    int32_t widest = 0;
    for (size_t k = 1; k < at.size(); ++k) widest = std::max(widest, at[k] - at[k - 1]);
    // A guide across the boxes splits a band in two: the boxes are as tall as the bands beside.
    int32_t tall = bottom - top;
    for (const size_t n : {b - 1, b + 1})
      if (n < bands_.size() && (bands_[n].after == band.before || bands_[n].before == band.after))
        tall = std::max(tall, bands_[n].end - bands_[n].first);
    if (at.size() >= 2 && 2 * widest <= 3 * tall) {
      own_[b] = LinesBeside(band, top, bottom, usualThickness);
      beside[b] = !own_[b].empty();
      continue;
    }
    if (bottom - top < 2 * SShear::kChunk) continue;
    bandShears_.push_back(std::make_unique<SShear>(ColumnShear(down_, {c.left, top, c.right, bottom})));
    std::vector<CLine> lines = LinesOf(down_, *bandShears_.back(), false, top, bottom, (bottom - top) / 2);
    for (CLine& l : lines) l.Bridge(columnGap_);
    // A line a quarter of a box or less beside one of the page's is a letter's stem against it
    // (or that line found again).
    const int32_t near = (bottom - top) / 4;
    std::erase_if(lines, [&](const CLine& l) {
      if (l.Thickness() > 3 * std::max(usualThickness, 2)) return true;
      for (const CLine& p : columns_)
        if (std::abs(p.At(middle) - l.At(middle)) <= near && Crosses(p, band)) return true;
      for (const CLine& g : uprightGuides_)
        if (std::abs(g.At(middle) - l.At(middle)) <= near) return true;
      return !RunsAcross(l, rows_, band);
    });
    own_[b] = std::move(lines);
  }
  for (size_t b = 0; b < bands_.size(); ++b)
    for (const CLine& l : own_[b])
      if (beside[b] || Paired(b, l)) ownKept_[bands_[b].before].push_back(&l);
}

// A column of boxes with boxes missing (rows left out of it) has upright lines too short for the
// page's: in a band whose boxes the page's lines bound, its lines lie beside those boxes, where
// no page line crosses the band for most of a box's width. They are looked for there, and kept
// where they run across the band and bound a box as wide as the page's with another line.
std::vector<CLine> CGridPage::LinesBeside(const SBetween& band, int32_t top, int32_t bottom, int32_t usualThickness) {
  std::vector<int32_t> pitches;
  for (const SBetween& s : boxes_)
    if (!s.trailing) pitches.push_back(columns_[s.after].Middle() - columns_[s.before].Middle());
  if (pitches.empty()) return {};
  const int32_t pitch = Median(pitches), middle = (top + bottom) / 2;
  std::vector<const CLine*> crossing;
  for (const CLine& l : columns_)
    if (Crosses(l, band)) crossing.push_back(&l);
  std::sort(crossing.begin(), crossing.end(), [&](const CLine* u, const CLine* v) { return u->At(middle) < v->At(middle); });
  if (crossing.empty()) return {};
  const auto isBox = [&](const CLine* l, const CLine* r) {
    return std::any_of(boxes_.begin(), boxes_.end(), [&](const SBetween& s) {
      return !s.trailing && &columns_[s.before] == l && &columns_[s.after] == r;
    });
  };
  // Stretches across the band free of the page's boxes: before its first line, between two
  // lines that bound none, and after its last but where the page's last box has no line after it;
  // clear of those lines wherever they lean within the band.
  const auto low = [&](const CLine* l) {
    int32_t x = INT32_MAX;
    for (int32_t y = top; y < bottom; ++y) x = std::min(x, l->Low(y));
    return x;
  };
  const auto high = [&](const CLine* l) {
    int32_t x = INT32_MIN;
    for (int32_t y = top; y < bottom; ++y) x = std::max(x, l->High(y));
    return x;
  };
  std::vector<std::pair<int32_t, int32_t>> free;
  free.emplace_back(c_.left, low(crossing.front()));
  for (size_t k = 0; k + 1 < crossing.size(); ++k)
    if (!isBox(crossing[k], crossing[k + 1])) free.emplace_back(high(crossing[k]), low(crossing[k + 1]));
  if (std::none_of(boxes_.begin(), boxes_.end(), [](const SBetween& s) { return s.trailing; }))
    free.emplace_back(high(crossing.back()), c_.right);
  std::vector<CLine> found;
  for (const auto& [from, to] : free) {
    if (4 * (to - from) < 3 * pitch) continue;
    bandShears_.push_back(std::make_unique<SShear>(ColumnShear(down_, {from, top, to, bottom})));
    for (CLine& l : LinesOf(down_, *bandShears_.back(), false, top, bottom, (bottom - top) / 2)) {
      l.Bridge(columnGap_);
      if (l.Thickness() <= 3 * std::max(usualThickness, 2) && RunsAcross(l, rows_, band)) found.push_back(std::move(l));
    }
  }
  // Boxes as wide as the page's, within a tenth: between two of the lines found first, then
  // between one of them and a page line. A line found inside such a box is a guide printed in it.
  const auto wide = [&](int32_t a, int32_t e) { return 10 * std::abs(std::abs(e - a) - pitch) <= pitch; };
  std::vector<char> side(found.size(), 0);
  std::vector<std::pair<int32_t, int32_t>> spans;
  for (size_t i = 0; i < found.size(); ++i)
    for (size_t j = i + 1; j < found.size(); ++j)
      if (wide(found[i].At(middle), found[j].At(middle))) {
        side[i] = side[j] = 1;
        spans.emplace_back(std::minmax(found[i].At(middle), found[j].At(middle)));
      }
  const auto inBox = [&](int32_t x) {
    return std::any_of(spans.begin(), spans.end(), [&](const auto& s) { return x > s.first + kSameLine && x < s.second - kSameLine; });
  };
  for (size_t i = 0; i < found.size(); ++i)
    if (!side[i] && !inBox(found[i].At(middle)))
      side[i] = std::any_of(crossing.begin(), crossing.end(), [&](const CLine* p) { return wide(p->At(middle), found[i].At(middle)); });
  std::vector<CLine> kept;
  for (size_t i = 0; i < found.size(); ++i)
    if (side[i]) kept.push_back(std::move(found[i]));
  return kept;
}

// A band's own line has one in the band above or below it, where the two bands meet.
bool CGridPage::Paired(size_t b, const CLine& l) const {
  for (const size_t n : {b - 1, b + 1}) {
    if (n >= bands_.size() || (n < b ? bands_[n].after != bands_[b].before : bands_[b].after != bands_[n].before)) continue;
    const int32_t y = n < b ? bands_[b].first : bands_[b].end;
    for (const CLine& o : own_[n])
      if (std::abs(o.At(y) - l.At(y)) <= kSameLine) return true;
  }
  return false;
}

std::vector<CGridPage::SBox> CGridPage::BoxesOf(const SBetween& band) const {
  const std::vector<CLine>& columns = columns_;
  const int32_t middle = (band.first + band.end) / 2;
  std::vector<std::pair<int32_t, const CLine*>> upright;  // where each lies in the band, page lines first
  const auto ownOf = ownKept_.find(band.before);
  const bool owns = ownOf != ownKept_.end() && !ownOf->second.empty();
  // A band with lines of its own is a grid of its own: the page's lines that do not cross it
  // are another grid's. In a band without, such a line is one faded or cut there.
  for (const CLine& l : columns)
    if (!owns || Crosses(l, band)) upright.emplace_back(l.At(middle), &l);
  const auto isPage = [&](const CLine* l) { return l >= columns.data() && l < columns.data() + columns.size(); };
  if (owns)
    for (const CLine* l : ownOf->second) upright.emplace_back(l->At(middle), l);
  std::stable_sort(upright.begin(), upright.end(), [](const auto& u, const auto& v) { return u.first < v.first; });
  const auto kept = [&](const CLine* l, const CLine* r) {
    if (owns || !isPage(l) || !isPage(r)) return true;
    const auto before = static_cast<size_t>(l - columns.data()), after = static_cast<size_t>(r - columns.data());
    return std::any_of(boxes_.begin(), boxes_.end(), [&](const SBetween& s) { return !s.trailing && s.before == before && s.after == after; });
  };
  std::vector<SBox> out;
  std::vector<int32_t> widths;
  for (size_t k = 0; k + 1 < upright.size(); ++k) {
    const CLine *l = upright[k].second, *r = upright[k + 1].second;
    if ((isPage(l) && !Crosses(*l, band)) || (isPage(r) && !Crosses(*r, band)) || !kept(l, r)) continue;
    out.push_back({l, r, 0});
    widths.push_back(upright[k + 1].first - upright[k].first);
  }
  // Two close lines of a double rule are no box.
  if (owns && !widths.empty()) {
    std::vector<int32_t> sorted = widths;
    const int32_t median = Median(sorted);
    for (size_t k = out.size(); k-- > 0;)
      if (2 * widths[k] < median) out.erase(out.begin() + static_cast<ptrdiff_t>(k));
  }
  if (!upright.empty() && upright.back().second == &columns.back() && Crosses(columns.back(), band))
    for (const SBetween& s : boxes_)
      if (s.trailing) out.push_back({&columns.back(), nullptr, s.end});
  return out;
}

// A line across every box of a row that the print lets be a guide, between lines across that
// bound boxes about as tall as wide, which the writing lies on (it crosses it, or stands on it or hangs from it with nothing
// of its own on the other side) in most of them and is on both sides of apart in few: a guide
// printed inside the boxes. The box is one band from the line above it to the line below.
void CGridPage::MergeGuides(int32_t least) {
  const std::vector<CLine>& rows = rows_;
  std::vector<SBetween>& bands = bands_;
  std::vector<char> guide(bands.size(), 0);  // the line under band k is a guide
  const auto follows = [&](size_t k) {
    return k + 1 < bands.size() && !bands[k].trailing && bands[k].after == bands[k + 1].before;
  };
  // Which lines the print lets be guides: a line between bands of unequal height (a guide under
  // the letters), one thinner than the lines above and below the two bands, or in runs of bands
  // alike in height, the lines between two bands whose boxes two bands tall hold print that
  // boxes one band tall do not (helper lines across the middle of each box). Lines as alike as
  // the grid's sides, between bands alike, are sides however the writing lies on them.
  std::vector<char> may(bands.size(), 0);
  for (size_t k = 0; k + 1 < bands.size(); ++k) {
    if (!follows(k)) continue;
    const SBetween &upper = bands[k], &lower = bands[k + 1];
    const int32_t hu = upper.end - upper.first, hl = lower.end - lower.first;
    const int32_t g = rows[upper.after].Thickness(), a = rows[upper.before].Thickness();
    const int32_t b = lower.trailing ? INT32_MAX : rows[lower.after].Thickness();
    may[k] = 4 * std::abs(hu - hl) > std::max(hu, hl) || (g < a && g < b);
  }
  // Two bands make one box only where together they are about as tall as the box is wide.
  const auto shaped = [&](size_t k, int32_t& wide) {
    const SBetween &upper = bands[k], &lower = bands[k + 1];
    const CLine& g = rows[upper.after];
    std::vector<int32_t> widths;
    for (const SBox& box : BoxesOf(upper))
      if (box.right) widths.push_back(box.right->At(g.Middle()) - box.left->At(g.Middle()));
    if (widths.empty()) return false;
    wide = Median(widths);
    const int32_t upperHigh = upper.end - upper.first, lowerHigh = lower.end - lower.first;
    return 10 * std::min(upperHigh, lowerHigh) <= 7 * wide && 5 * (upperHigh + lowerHigh) <= 8 * wide;
  };
  std::vector<int32_t> runOf(bands.size(), -1);  // each band's place in its run of alike bands
  for (size_t k = 0; k < bands.size(); ++k) {
    const int32_t h = bands[k].end - bands[k].first;
    const bool joins = k > 0 && follows(k - 1) && runOf[k - 1] >= 0;
    const int32_t h0 = joins ? bands[k - 1].end - bands[k - 1].first : h;
    runOf[k] = joins && 10 * std::abs(h - h0) <= h0 ? runOf[k - 1] + 1 : 0;
  }
  // Pooling the print is dear: done only where it may let a line be a guide.
  bool weigh = false;
  for (size_t k = 0; k + 1 < bands.size() && !weigh; ++k) {
    int32_t wide = 0;
    weigh = follows(k) && !may[k] && runOf[k + 1] == runOf[k] + 1 && shaped(k, wide);
  }
  if (weigh) {
    // Frames of a band's boxes, or of those boxes run on down through the band under it.
    const auto framesOf = [&](size_t k, bool two, std::vector<plat::Rect>& frames, std::vector<int32_t>& line) {
      const SBetween& top = bands[k];
      const SBetween& bottom = two ? bands[k + 1] : top;
      const int32_t y = (top.first + top.end) / 2;
      for (const SBox& box : BoxesOf(top)) {
        if (!box.right) continue;
        const int32_t x0 = box.left->High(y), x1 = box.right->Low(y), xm = (x0 + x1) / 2;
        const int32_t y0 = rows[top.before].High(xm);
        const int32_t y1 = bottom.trailing ? bottom.end + rows[bottom.before].Lay(xm) : rows[bottom.after].Low(xm);
        if (x1 - x0 < 8 || y1 - y0 < 8) continue;
        frames.push_back({x0, y0, x1, y1});
        if (two) line.push_back(rows[top.after].Low(xm) - y0), line.push_back(rows[top.after].High(xm) - y0);
      }
    };
    std::vector<plat::Rect> singles;
    std::array<std::vector<plat::Rect>, 2> pairs;
    std::array<std::vector<int32_t>, 2> lines;
    for (size_t k = 0; k < bands.size(); ++k) {
      if (!follows(k) && !(k > 0 && follows(k - 1))) continue;
      std::vector<int32_t> none;
      framesOf(k, false, singles, none);
      if (follows(k) && runOf[k + 1] == runOf[k] + 1) {
        const auto phase = static_cast<size_t>(runOf[k] % 2);
        framesOf(k, true, pairs[phase], lines[phase]);
      }
    }
    const CPrintInside single(work_, singles);
    const int64_t alone = single.Any() ? single.Inside(0, 0, false) : 0;
    std::array<bool, 2> printed{false, false};
    for (size_t phase = 0; phase < 2; ++phase) {
      if (pairs[phase].empty()) continue;
      const CPrintInside two(work_, pairs[phase]);
      if (!two.Any()) continue;
      const int32_t from = *std::min_element(lines[phase].begin(), lines[phase].end()) - 2,
                    to = *std::max_element(lines[phase].begin(), lines[phase].end()) + 2;
      std::vector<int32_t> wide;
      for (const plat::Rect& f : pairs[phase]) wide.push_back(f.Width());
      const int64_t besides = two.Inside(from, to, false);
      printed[phase] = besides > 2 * alone && besides >= 2 * Median(wide);
    }
    for (size_t k = 0; k + 1 < bands.size(); ++k)
      if (follows(k) && runOf[k + 1] == runOf[k] + 1 && printed[static_cast<size_t>(runOf[k] % 2)]) may[k] = 1;
  }
  for (size_t k = 0; k + 1 < bands.size(); ++k) {
    const SBetween &upper = bands[k], &lower = bands[k + 1];
    if (!may[k] || upper.trailing || upper.after != lower.before) continue;
    const CLine& g = rows[upper.after];
    const std::vector<SBox> row = BoxesOf(upper);
    int32_t wide = 0;
    if (!shaped(k, wide)) continue;
    size_t written = 0, on = 0, apart = 0;
    for (const SBox& box : row) {
      if (!box.right || !RunsAcross(*box.left, rows, lower) || !RunsAcross(*box.right, rows, lower)) continue;
      const int32_t x0 = box.left->High(g.first), x1 = box.right->Low(g.first);
      const int32_t top = rows[upper.before].High((x0 + x1) / 2);
      const int32_t bottom = lower.trailing ? lower.end : rows[lower.after].Low((x0 + x1) / 2);
      const SAbout about = WritingAbout(
          work_, false, x0, x1, top, bottom, [&](int32_t x) { return g.Low(x); }, [&](int32_t x) { return g.High(x); },
          least);
      written += about.written, on += about.on, apart += about.apart;
    }
    guide[k] = written > 0 && 2 * on >= written && 4 * apart <= written;
  }
  {
    std::vector<SBetween> merged;
    for (size_t k = 0; k < bands.size(); ++k) {
      if (k > 0 && guide[k - 1]) {
        merged.back().end = bands[k].end, merged.back().after = bands[k].after, merged.back().trailing = bands[k].trailing;
        continue;
      }
      merged.push_back(bands[k]);
    }
    bands = std::move(merged);
  }
  KeepBoxes(bands, [&](const SBetween& s) { return CrossedBy(s, 2); });
}

SBandBoxes CGridPage::FramesOf(const SBetween& band) const {
  const CPixMap& work = work_;
  const plat::Rect& c = c_;
  const std::vector<CLine>& rows = rows_;
  const CLine& above = rows[band.before];
  const CLine* below = band.trailing ? nullptr : &rows[band.after];
  // The band's rows at a column: [top, bottom).
  const auto topAt = [&](int32_t x) { return above.High(x); };
  const auto bottomAt = [&](int32_t x) { return below ? below->Low(x) : band.end + above.Lay(x); };
  SBandBoxes out;
  std::vector<plat::Rect>& boxFrames = out.frames;
  std::vector<std::pair<plat::Rect, size_t>>& framed = out.framed;
  // A side that letters touch along much of its length is measured thicker than the page's
  // sides: the box starts where a side as thick as the others would end.
  const int32_t usual = UsualThickness(columns_);
  const auto inner = [&](const CLine& l) {
    return !columns_.empty() && l.Thickness() >= usual + 2 ? usual + 2 * l.Margin() : INT32_MAX / 4;
  };
  for (const SBox& box : BoxesOf(band)) {
    const CLine& left = *box.left;
    const CLine* right = box.right;
    const int32_t leftMost = inner(left), rightMost = right ? inner(*right) : 0;
    const auto leftAt = [&](int32_t y) { return std::min(left.High(y), left.Low(y) + leftMost); };
    const auto rightAt = [&](int32_t y) {
      return right ? std::max(right->Low(y), right->High(y) - rightMost) : box.end + left.Lay(y);
    };
    // The upright rectangle inside the box's lines: every pixel along a line bounds it, as a
    // line that bows may turn inside a box. Found from the lines at the box's middle, then
    // again from the rectangle found.
    int32_t x0 = leftAt((band.first + band.end) / 2), x1 = rightAt((band.first + band.end) / 2);
    int32_t y0 = 0, y1 = 0;
    for (int32_t pass = 0; pass < 2 && x0 < x1; ++pass) {
      y0 = InnerBound(topAt, x0, x1, true), y1 = InnerBound(bottomAt, x0, x1, false);
      if (y0 >= y1) break;
      x0 = InnerBound(leftAt, y0, y1, true), x1 = InnerBound(rightAt, y0, y1, false);
    }
    if (x0 >= x1 || y0 >= y1) continue;
    boxFrames.push_back({x0, y0, x1, y1});
    // A letter that touches a line keeps what it has beside it.
    if (left.Touched(y0, y1, true)) x0 -= left.Margin();
    if (right && right->Touched(y0, y1, false)) x1 += right->Margin();
    if (above.Touched(x0, x1, true)) y0 -= above.Margin();
    if (below && below->Touched(x0, x1, false)) y1 += below->Margin();
    plat::Rect inside{x0, y0, x1, y1};
    ClearStrays(work, inside);
    InsetPastCorners(work, inside, right != nullptr, below != nullptr);
    x0 = inside.left, y0 = inside.top, x1 = inside.right, y1 = inside.bottom;
    if (x0 >= x1 || y0 >= y1) continue;
    // A cell ends a column before the line after it and a row before the line under it, but
    // for writing that reaches them.
    if (x1 - x0 > 1 && work.CountColumnPixels(y0, y1 - 1, x1 - 1) == 0) --x1;
    if (y1 - y0 > 1 && work.CountRowPixels(x0, x1 - 1, y1 - 1) == 0) --y1;
    // The band's own lines, above or below the box, run across it: the gap between two boxes
    // apart is none.
    const auto ruled = [&](const CLine* l) { return l && 2 * l->RunsThrough(x0, x1) >= x1 - x0; };
    if (!ruled(&above) && !ruled(below)) continue;
    const plat::Rect r{std::max(x0, c.left), std::max(y0, c.top), std::min(x1, c.right), std::min(y1, c.bottom)};
    if (r.IsEmpty()) continue;
    framed.emplace_back(r, boxFrames.size() - 1);
  }
  return out;
}

namespace {

// The bands grouped by the size of their boxes (each the median of its own).
std::vector<std::vector<size_t>> OfOneSize(const std::vector<SBandBoxes>& bands) {
  const auto sizeOf = [](const SBandBoxes& b) {
    std::vector<int32_t> w, h;
    for (const plat::Rect& f : b.frames) w.push_back(f.Width()), h.push_back(f.Height());
    return std::pair{w.empty() ? 0 : Median(w), h.empty() ? 0 : Median(h)};
  };
  const auto alike = [](std::pair<int32_t, int32_t> a, std::pair<int32_t, int32_t> b) {
    return 10 * std::abs(a.first - b.first) <= a.first && 10 * std::abs(a.second - b.second) <= a.second;
  };
  std::vector<std::vector<size_t>> groups;
  std::vector<char> grouped(bands.size(), 0);
  for (size_t k = 0; k < bands.size(); ++k) {
    if (grouped[k] || bands[k].frames.empty()) continue;
    const auto size = sizeOf(bands[k]);
    std::vector<size_t>& group = groups.emplace_back();
    for (size_t n = k; n < bands.size(); ++n)
      if (!grouped[n] && !bands[n].frames.empty() && alike(size, sizeOf(bands[n]))) group.push_back(n), grouped[n] = 1;
  }
  return groups;
}

}  // namespace

std::vector<std::vector<std::vector<plat::Rect>>> CGridPage::LabelsOf(const std::vector<SBandBoxes>& bands,
                                                                      int32_t least) const {
  std::vector<std::vector<std::vector<plat::Rect>>> labels(bands.size());
  for (size_t k = 0; k < bands.size(); ++k) labels[k].resize(bands[k].frames.size());
  for (const std::vector<size_t>& group : OfOneSize(bands)) {
    std::vector<plat::Rect> frames;
    for (const size_t n : group) frames.insert(frames.end(), bands[n].frames.begin(), bands[n].frames.end());
    std::vector<std::vector<plat::Rect>> found = LabelsIn(work_, frames, least);
    size_t at = 0;
    for (const size_t n : group)
      for (std::vector<plat::Rect>& l : labels[n]) l = std::move(found[at++]);
  }
  return labels;
}

std::vector<CPrintInside> CGridPage::PrintOf(const std::vector<SBandBoxes>& bands,
                                             std::vector<CPrintInside>* pages) const {
  // A band's own boxes tell its print where they are enough; a short row, a lone box or a row
  // of three take what the page's boxes of their size hold, as does a band whose boxes alone
  // show none (a page photographed is a little larger at one end: bands compared on their own
  // keep the print of their part of it). A band's own print is only what another band's own
  // print holds too: three letters of four written alike (wide, on one baseline) are no print.
  std::vector<CPrintInside> print(bands.size());
  if (pages) pages->assign(bands.size(), CPrintInside());
  for (size_t k = 0; k < bands.size(); ++k) print[k] = CPrintInside(work_, bands[k].frames);
  for (const std::vector<size_t>& group : OfOneSize(bands)) {
    std::vector<size_t> own;
    for (const size_t n : group)
      if (print[n].Any()) own.push_back(n);
    if (own.size() >= 2) {
      // Each weighed against the others as pooled, before any is trimmed.
      std::vector<CPrintInside> pooled;
      for (const size_t n : own) pooled.push_back(print[n]);
      for (size_t i = 0; i < own.size(); ++i) {
        std::vector<const CPrintInside*> others;
        for (size_t j = 0; j < own.size(); ++j)
          if (j != i) others.push_back(&pooled[j]);
        print[own[i]].KeepWhatOthersHold(others);
      }
    }
    if (std::all_of(group.begin(), group.end(), [&](size_t n) { return print[n].Any(); })) continue;
    std::vector<plat::Rect> frames;
    for (const size_t n : group) frames.insert(frames.end(), bands[n].frames.begin(), bands[n].frames.end());
    std::vector<const CPrintInside*> owned;
    for (const size_t n : group)
      if (print[n].Any()) owned.push_back(&print[n]);
    // Where the threshold lost a light figure in most of the page's boxes, what a band that
    // keeps its pieces holds is the page's.
    CPrintInside page(work_, frames, /*bridged=*/true);
    for (const CPrintInside* o : owned)
      if (!page.Any() && o->Broken()) page = *o;
    const CPrintInside lent = page.Lent();
    if (pages)
      for (const size_t n : group) (*pages)[n] = page;
    for (const size_t n : group)
      if (!print[n].Any()) {
        print[n] = lent;
        print[n].TakeWhatOthersHold(owned);
      }
  }
  return print;
}

std::vector<CPrintInside> CGridPage::WeighedPrint(const std::vector<SBandBoxes>& bands,
                                                  const std::vector<CPrintInside>& print,
                                                  const std::vector<CPrintInside>& pages) const {
  std::vector<CPrintInside> weighed(print.size());
  for (const std::vector<size_t>& group : OfOneSize(bands)) {
    std::vector<size_t> own;
    for (const size_t n : group)
      if (print[n].Any() && !print[n].Borrowed()) own.push_back(n);
    for (const size_t n : group) {
      std::vector<const CPrintInside*> others;
      for (const size_t m : own)
        if (m != n) others.push_back(&print[m]);
      // A band that borrows its print holds the page's already.
      const CPrintInside* page = n < pages.size() && pages[n].Any() && !print[n].Borrowed() ? &pages[n] : nullptr;
      if (!print[n].Any() || (others.empty() && !page)) continue;
      weighed[n] = print[n];
      weighed[n].TakeWhatMostOthersHold(others);
      // The page's pool closes the gaps a few of its boxes hold broken at one place.
      if (page) weighed[n].TakeWhatOthersHold({page});
    }
  }
  return weighed;
}

void CGridPage::CellsOf(const SBetween& band, int32_t gap, int32_t least,
                        const std::function<bool(const plat::Rect&)>& hasInk, const SBandBoxes& boxes,
                        const std::vector<std::vector<plat::Rect>>& labels, std::vector<plat::Rect>& cells,
                        std::vector<int32_t>& shifts, std::vector<plat::Rect>& frames,
                        CPrintInside& print, const CPrintInside& weighedPrint, bool& onlyPrint) const {
  const CPixMap& work = work_;
  const std::vector<CLine>& rows = rows_;
  // Print pooled over other boxes is looked for where it lies in each of these, which their
  // frames tell to a pixel or two.
  std::vector<plat::Rect> boxFrames = boxes.frames;
  if (print.Any() && print.Borrowed())
    for (plat::Rect& f : boxFrames) f = print.Registered(work, f);
  const std::vector<std::pair<plat::Rect, size_t>>& framed = boxes.framed;
  // A line across a cell is printed where it is no thicker than twice the page's lines across;
  // writing of a letter's size on each side of it spans a fifth of a box at least.
  std::vector<int32_t> acrossThick, tall;
  for (const CLine& l : rows) acrossThick.push_back(l.Thickness());
  for (const SBetween& b : bands_) tall.push_back(b.end - b.first);
  const int32_t thickest = 2 * std::max(acrossThick.empty() ? 0 : Median(acrossThick), 2);
  const int32_t letter = std::max(tall.empty() ? 0 : Median(tall) / 5, 3);
  const CLine& above = rows[band.before];
  const CLine* below = band.trailing ? nullptr : &rows[band.after];
  // How far down the band lies across a cell from where it lies at the content's middle: its
  // lines' mean there, over the middle half of the cell's columns (a letter that touches a line
  // moves it at a few).
  const auto shiftAt = [&](int32_t from, int32_t to) {
    const auto topDown = [&](int32_t x) { return above.High(x) - above.Margin() - above.end; };
    std::vector<int32_t> down;
    for (int32_t x = from; x < to; ++x)
      down.push_back(topDown(x) + (below ? below->Low(x) + below->Margin() - below->first : topDown(x)));
    std::sort(down.begin(), down.end());
    int64_t sum = 0;
    const size_t a = down.size() / 4, b = std::max(a + 1, down.size() - down.size() / 4);
    for (size_t k = a; k < b; ++k) sum += down[k];
    return static_cast<int32_t>(std::lround(static_cast<double>(sum) / static_cast<double>(b - a) / 2.0));
  };
  // A cell is never two boxes' letters with a ruled line between them that no writing
  // crosses: such a cell splits along it. A doubt about one cell costs that cell, never the
  // page's others. What is printed in every box is no such line, and a box holding only it
  // holds no letter.
  const auto isGuide = [&](int32_t a, int32_t e, int32_t x) {
    for (size_t g = band.before + 1; g < band.after + (band.trailing ? 1 : 0); ++g)
      if (a < rows[g].High(x) && e > rows[g].Low(x)) return true;
    return false;
  };
  struct SPart {
    plat::Rect r;
    size_t frame;
    int64_t all = 0, writing = 0;  // its set pixels, and those neither print nor beside it
    int64_t labelled = 0;          // its set pixels of labels
  };
  std::vector<SPart> parted;
  // Whether a box is written is weighed against the page's print too: the threshold breaks the
  // print of a band's few boxes at places of their own, and the grain along it is left.
  const CPrintInside& weighed = weighedPrint.Any() ? weighedPrint : print;
  const auto inked = [&](const plat::Rect& q) {
    int64_t n = 0;
    for (int32_t y = q.top; y < q.bottom; ++y) n += work.CountRowPixels(q.left, q.right - 1, y);
    return n;
  };
  for (const auto& [box, frame] : framed) {
    const plat::Rect& r = box;
    const plat::Rect& f = boxFrames[frame];
    // A line inside the box along [a, e) most of whose ink is print.
    const auto isPrint = [&](int32_t a, int32_t e, bool upright) {
      if (!print.Any()) return false;
      const plat::Rect l = upright ? plat::Rect{a, r.top, e, r.bottom} : plat::Rect{r.left, a, r.right, e};
      const int64_t ink = inked(l), off = print.Writing(work, f, l);
      return 4 * (ink - off) >= 3 * ink;
    };
    for (const plat::Rect& part : Apart(work, r, gap, least, thickest, letter, isGuide, isPrint, checkVisits_)) {
      if (part.IsEmpty() || !hasInk(part)) continue;
      // Labels are print that differs box to box: never writing.
      int64_t labelled = 0;
      for (const plat::Rect& l : labels[frame]) {
        if (const plat::Rect on = plat::Intersect(l, part); !on.IsEmpty()) labelled += inked(on);
      }
      SPart& p = parted.emplace_back(SPart{part, frame});
      p.labelled = labelled;
      if (print.Any())
        p.all = inked(part), p.writing = std::max<int64_t>(weighed.Writing(work, f, part) - labelled, 0);
      else if (print.Marked())
        p.all = inked(part), p.writing = std::max<int64_t>(print.OffTheMark(work, f, part, least + labelled) - labelled, 0);
      else if (labelled > 0)
        p.all = inked(part), p.writing = p.all - labelled;
    }
  }
  // Where no box holds more than what they all hold, that is told from no writing (the same
  // mark in every box) here: the page's other bands tell.
  onlyPrint = (print.Any() || print.Marked()) &&
              std::none_of(parted.begin(), parted.end(), [&](const SPart& p) { return p.writing >= least; });
  if (onlyPrint) print = CPrintInside();
  // A box holding only print holds no letter. A mark written on the print (a hyphen along a
  // line across) hides in the print and beside it, but adds ink next to it, together in one
  // place, where the grain along the print of an empty box adds a percent or so of the box's ink
  // spread all along the print.
  for (const SPart& p : parted) {
    // Nor does a box holding only what nearly all boxes hold.
    if (!print.Any() && (p.labelled > 0 || print.Marked()) && p.writing < least) continue;
    if (print.Any() && p.writing < least) {
      const plat::Rect& f = boxFrames[p.frame];
      // A letter written along a printed line shows only beside it, where the band's own print
      // lies: how much lies beside the page's print tells it from grain along what a band lost.
      const int64_t beside = print.Writing(work, f, p.r, false) - p.labelled;
      if (50 * beside < p.all || weighed.Writing(work, f, p.r, false) - p.labelled < least) continue;
      // Print pooled over the page's many boxes, each laid on it a pixel or two apart, is
      // thinner than any one box's: a pixel next to it is that box's print, and a mark on it
      // reaches out further.
      if (weighed.MarkOn(work, f, p.r, std::max(f.Height() / 5, 8), print.Borrowed(), labels[p.frame]) < least) continue;
    }
    cells.push_back(p.r);
    shifts.push_back(shiftAt(p.r.left, p.r.right));
    frames.push_back(boxFrames[p.frame]);
  }
}

}  // namespace gridsep
