// Handwriting sheets as people bring them: letters written (glyphs of a font, each slanted
// and stretched a little as a hand would) into printed boxes, then scanned or photographed:
// turned, seen a little in perspective, under uneven light, with grain. A sheet is drawn in
// layers (what is printed, the box lines alone, what is written) with a record of every box and
// every letter, so a test knows what each cell should hold and where its writing stands.
// Header-only, on text_sheets.h.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "text_sheets.h"

namespace writtensheets {

using textsheets::CSheet;

// Even strokes, as of a felt pen.
inline const char* const kPenFont = "/usr/share/fonts/opentype/urw-base35/URWGothic-Book.otf";
inline const char* const kPrintFont = textsheets::kDejaVuSans;
inline const char* const kBoldPrintFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline bool FontsThere() { return CSheet::FontsThere({kPenFont, kPrintFont, kBoldPrintFont}); }

// Where a point of a sheet lands in its picture (a plane projective map), and back.
struct SProjection {
  std::array<double, 9> to{1, 0, 0, 0, 1, 0, 0, 0, 1}, from{1, 0, 0, 0, 1, 0, 0, 0, 1};
  int32_t width = 0, height = 0;  // of the picture
  double bow = 0;  // rows a straight line sags at the picture's middle against its sides
  // A sheet that does not lie flat: each row leans by this many degrees more, given at shares
  // of the picture's height (share, degrees), smooth between them and level beyond them.
  std::vector<std::array<double, 2>> bend;
  // A sheet whose rows bow each their own way: the rows a point of the sheet moves down, known
  // at the sheet's columns dropX and rows dropY (drop holds dropY.size() rows of dropX.size()),
  // straight between the columns, smooth between the rows, level beyond both.
  std::vector<double> dropX, dropY, drop;

  double X(double x, double y) const { return (to[0] * x + to[1] * y + to[2]) / (to[6] * x + to[7] * y + to[8]); }
  double Y(double x, double y) const {
    const double flat = (to[3] * x + to[4] * y + to[5]) / (to[6] * x + to[7] * y + to[8]) + Sag(X(x, y));
    return flat + Lean(X(x, y), flat) + Drop(x, y);
  }
  // The sheet's point of a picture's point.
  std::array<double, 2> Back(double x, double y) const {
    const auto unmoved = [&](double down) {
      const double flat = Unbent(x, y - down) - Sag(x), d = from[6] * x + from[7] * flat + from[8];
      return std::array<double, 2>{(from[0] * x + from[1] * flat + from[2]) / d, (from[3] * x + from[4] * flat + from[5]) / d};
    };
    std::array<double, 2> s = unmoved(0);
    // The drop changes little across a few pixels.
    for (int k = 0; k < 5 && !drop.empty(); ++k) s = unmoved(Drop(s[0], s[1]));
    return s;
  }
  double BackX(double x, double y) const { return Back(x, y)[0]; }
  double BackY(double x, double y) const { return Back(x, y)[1]; }
  double Drop(double x, double y) const {
    if (drop.empty()) return 0;
    const size_t columns = dropX.size(), rows = dropY.size();
    const auto next = static_cast<size_t>(std::upper_bound(dropX.begin(), dropX.end(), x) - dropX.begin());
    const size_t c0 = next == 0 ? 0 : next - 1, c1 = std::min(next, columns - 1);
    const double t = c0 == c1 ? 0 : (x - dropX[c0]) / (dropX[c1] - dropX[c0]);
    const auto along = [&](size_t r) { return drop[r * columns + c0] * (1 - t) + drop[r * columns + c1] * t; };
    if (y <= dropY.front()) return along(0);
    if (y >= dropY.back()) return along(rows - 1);
    const auto r1 = static_cast<size_t>(std::upper_bound(dropY.begin(), dropY.end(), y) - dropY.begin()), r0 = r1 - 1;
    // A cubic through the rows known about, its slopes those of the rows on either side.
    const auto slope = [&](size_t r) {
      const size_t a = r == 0 ? 0 : r - 1, b = std::min(r + 1, rows - 1);
      return (along(b) - along(a)) / (dropY[b] - dropY[a]);
    };
    const double h = dropY[r1] - dropY[r0], u = (y - dropY[r0]) / h;
    return (2 * u * u * u - 3 * u * u + 1) * along(r0) + (u * u * u - 2 * u * u + u) * h * slope(r0) +
           (-2 * u * u * u + 3 * u * u) * along(r1) + (u * u * u - u * u) * h * slope(r1);
  }
  double Sag(double x) const {
    const double u = (x - width / 2.0) / (width / 2.0);
    return bow * (1 - u * u);
  }
  // Rows the bend moves a point of the flat picture down.
  double Lean(double x, double y) const {
    if (bend.empty()) return 0;
    const double share = y / height;
    double degrees = share <= bend.front()[0] ? bend.front()[1] : bend.back()[1];
    for (size_t k = 1; k < bend.size(); ++k)
      if (share > bend[k - 1][0] && share <= bend[k][0]) {
        const double t = (share - bend[k - 1][0]) / (bend[k][0] - bend[k - 1][0]);
        degrees = bend[k - 1][1] + (bend[k][1] - bend[k - 1][1]) * (1 - std::cos(M_PI * t)) / 2;
      }
    return (x - width / 2.0) * std::tan(degrees * M_PI / 180.0);
  }
  // The flat picture's row of a bent picture's point: the bend hardly changes along a column.
  double Unbent(double x, double y) const {
    double flat = y;
    for (int k = 0; k < 4 && !bend.empty(); ++k) flat = y - Lean(x, flat);
    return flat;
  }
};

inline std::array<double, 9> Times(const std::array<double, 9>& a, const std::array<double, 9>& b) {
  std::array<double, 9> c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) c[static_cast<size_t>(3 * i + j)] += a[static_cast<size_t>(3 * i + k)] * b[static_cast<size_t>(3 * k + j)];
  return c;
}

inline std::array<double, 9> Inverse(const std::array<double, 9>& m) {
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
  const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  return {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
          (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
          (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
}

// The sheet turned by `degrees` about its centre, its top `keystone` narrower than its bottom
// (a camera held below the sheet's middle), `quarter` quarter turns clockwise (a sheet fed
// sideways), in a picture of the sheet's size (its sides exchanged by an odd quarter), and its
// rows sagging by `bow` at the middle (a sheet not quite flat on the glass).
inline SProjection Project(const CSheet& sheet, double degrees, double keystone = 0, int quarter = 0, double bow = 0) {
  const double w = sheet.Width(), h = sheet.Height();
  const double c = std::cos(degrees * M_PI / 180.0), s = std::sin(degrees * M_PI / 180.0);
  const double a = keystone / h;
  std::array<double, 9> m{1, 0, -w / 2, 0, 1, -h / 2, 0, 0, 1};
  m = Times({1, 0, 0, 0, 1, 0, 0, -a, 1}, m);
  m = Times({c, -s, 0, s, c, 0, 0, 0, 1}, m);
  SProjection p;
  p.width = sheet.Width(), p.height = sheet.Height();
  for (int k = 0; k < (quarter & 3); ++k) {
    m = Times({0, -1, 0, 1, 0, 0, 0, 0, 1}, m);
    std::swap(p.width, p.height);
  }
  p.to = Times({1, 0, p.width / 2.0, 0, 1, p.height / 2.0, 0, 0, 1}, m);
  p.from = Inverse(p.to);
  p.bow = bow;
  return p;
}

// The darkness of a sheet at a point of the sheet, between its pixels.
inline double DarknessAt(const CSheet& sheet, double sx, double sy) {
  const int32_t w = sheet.Width(), h = sheet.Height();
  const auto at = [&](int32_t px, int32_t py) -> double {
    return px < 0 || py < 0 || px >= w || py >= h ? 0.0 : sheet.darkness[static_cast<size_t>(py) * w + px];
  };
  const auto x0 = static_cast<int32_t>(std::floor(sx)), y0 = static_cast<int32_t>(std::floor(sy));
  const double fx = sx - x0, fy = sy - y0;
  return (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0)) + fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1));
}

// The darkness of a sheet at a picture's pixel, sampled back through the projection.
inline double Darkness(const CSheet& sheet, const SProjection& p, int32_t x, int32_t y) {
  const auto [sx, sy] = p.Back(x, y);
  return DarknessAt(sheet, sx, sy);
}

// A letter on the sheet: what it is, the row of boxes it is in, the box's index in reading
// order, the point on its baseline under its middle, and its pixels' box.
struct SLetter {
  char32_t ch;
  int32_t row, box;
  double x, baseline;
  plat::Rect ink;
};

// A handwriting sheet in its layers. Coordinates are the sheet's.
struct SWrittenSheet {
  SWrittenSheet(int32_t width, int32_t height) : printed(width, height), lines(width, height), written(width, height) {}
  CSheet printed;  // everything printed: box lines, guide lines, labels, the title
  CSheet lines;    // the box lines alone
  CSheet written;  // the letters
  std::vector<plat::Rect> boxes;  // the inside of every box, in reading order
  int32_t columns = 0;
  std::vector<int32_t> rowStarts;  // the first box of each row, where rows differ in columns
  std::vector<SLetter> letters;
  std::vector<plat::Rect> notes;  // the pixels' boxes of the labels and the title
  // Print inside the boxes (guides, circles, labels): a box without a letter has no cell, for a
  // cell of print alone is no letter.
  bool printInside = false;
  // Boxes with a mess in them (a letter over a side, a stray, a try struck through): such a box's
  // cell may be cut at its side.
  std::vector<int32_t> messy;
  // Whose each pixel of the writing is, once written (-1: no one's): the box times two, plus one
  // for a mark that is no letter (a stray, a stroke through a try).
  std::vector<int16_t> owner;
  int32_t pairBaseline = 0;  // where the first letter of a pair against one side stands

  // The pixels of the writing within r (darkness 128 and more) that are no one's yet become the
  // box's.
  void Own(const plat::Rect& r, int32_t box, bool mark) {
    const int32_t w = written.Width(), h = written.Height();
    if (owner.empty()) owner.assign(written.darkness.size(), -1);
    for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, h); ++y)
      for (int32_t x = std::max(r.left, 0); x < std::min(r.right, w); ++x) {
        const size_t at = static_cast<size_t>(y) * w + x;
        if (owner[at] < 0 && written.darkness[at] >= 128) owner[at] = static_cast<int16_t>(2 * box + (mark ? 1 : 0));
      }
  }

  // The row of boxes a box is in.
  int32_t Row(int32_t box) const {
    if (rowStarts.empty()) return box / std::max(columns, 1);
    return static_cast<int32_t>(std::upper_bound(rowStarts.begin(), rowStarts.end(), box) - rowStarts.begin()) - 1;
  }

  // A letter written with its baseline at y and its middle near x: each a little slanted,
  // wider or narrower, taller or lower, as a hand writes. Written against a line (`side` -1:
  // its ink starts at x; 1: its ink ends at x), it touches the line.
  // With `over`, that share of its ink lies past x instead (side 1).
  void Write(char32_t ch, int32_t pixels, double x, int32_t baseline, int32_t box, std::mt19937& rng, int side = 0,
             double over = 0) {
    const auto jitter = [&](double range) { return (static_cast<double>(rng() % 2001) / 1000.0 - 1.0) * range; };
    const FT_Matrix m{static_cast<FT_Fixed>((1.0 + jitter(0.08)) * 65536), static_cast<FT_Fixed>(jitter(0.14) * 65536), 0,
                      static_cast<FT_Fixed>((1.0 + jitter(0.08)) * 65536)};
    // Drawn once aside to learn its width, then centred.
    CSheet probe(4 * pixels, 3 * pixels);
    probe.Text(kPenFont, pixels, pixels, 2 * pixels, std::u32string(1, ch), 0, 0, &m);
    if (probe.glyphs.empty()) return;
    const plat::Rect& probed = probe.glyphs[0].ink;
    const double half = (probed.left + probed.right) / 2.0 - pixels, shift = jitter(6);
    // The column of the probe past which `over` of the ink lies (its right edge without).
    int32_t cut = probed.right;
    if (over > 0) {
      std::vector<int64_t> columns(static_cast<size_t>(probe.Width()), 0);
      int64_t all = 0;
      for (int32_t y = 0; y < probe.Height(); ++y)
        for (int32_t u = 0; u < probe.Width(); ++u) {
          const uint8_t d = probe.darkness[static_cast<size_t>(y) * probe.Width() + u];
          if (d >= 128) ++columns[static_cast<size_t>(u)], ++all;
        }
      int64_t past = 0;
      for (cut = probed.right; cut > probed.left && past < over * all;) past += columns[static_cast<size_t>(--cut)];
    }
    const auto left = static_cast<int32_t>(side < 0   ? x - (probed.left - pixels)
                                           : side > 0 ? x - (cut - pixels)
                                                      : std::lround(x - half + shift));
    Put(ch, pixels, left, baseline, m, box);
  }

  // Box's letter drawn with the pen at (left, baseline) through m and recorded, standing on the
  // baseline or, `onInk`, on its ink's bottom.
  void Put(char32_t ch, int32_t pixels, int32_t left, int32_t baseline, const FT_Matrix& m, int32_t box,
           bool onInk = false) {
    const size_t before = written.glyphs.size();
    written.Text(kPenFont, pixels, left, baseline, std::u32string(1, ch), 0, 0, &m);
    if (written.glyphs.size() == before) return;
    const plat::Rect ink = written.glyphs.back().ink;
    letters.push_back({ch, Row(box), box, (ink.left + ink.right) / 2.0, static_cast<double>(onInk ? ink.bottom : baseline), ink});
    Own(ink, box, false);
  }

  // A letter `pixels` high stretched across `inside`, `into` pixels past each side (into the
  // box's upright lines), a little slanted, standing on the baseline.
  void WriteWide(char32_t ch, int32_t pixels, const plat::Rect& inside, int32_t into, int32_t baseline, int32_t box,
                 std::mt19937& rng) {
    const auto jitter = [&](double range) { return (static_cast<double>(rng() % 2001) / 1000.0 - 1.0) * range; };
    const double slant = jitter(0.1), wide = inside.Width() + 2 * into;
    const auto probe = [&](double sx) {
      const FT_Matrix m{static_cast<FT_Fixed>(sx * 65536), static_cast<FT_Fixed>(slant * 65536), 0, 65536};
      CSheet aside(6 * pixels + static_cast<int32_t>(sx * pixels), 3 * pixels);
      aside.Text(kPenFont, pixels, pixels, 2 * pixels, std::u32string(1, ch), 0, 0, &m);
      return std::pair{m, aside.glyphs.empty() ? plat::Rect{} : aside.glyphs[0].ink};
    };
    auto [m, ink] = probe(1);
    double sx = 1;
    for (int k = 0; k < 4 && !ink.IsEmpty() && ink.Width() != static_cast<int32_t>(wide); ++k) {
      sx *= wide / ink.Width();
      std::tie(m, ink) = probe(sx);
    }
    if (ink.IsEmpty()) return;
    // The aside sheet's pen stood at x = pixels.
    Put(ch, pixels, inside.left - into - (ink.left - pixels), baseline, m, box);
  }

  // A capital reaching from the top of `inside` to its bottom, `into` pixels past each (into the
  // box's lines), at most `wide` of it wide, a little slanted, in the middle of the box.
  void Fill(char32_t ch, const plat::Rect& inside, int32_t into, double wide, int32_t box, std::mt19937& rng) {
    const auto jitter = [&](double range) { return (static_cast<double>(rng() % 2001) / 1000.0 - 1.0) * range; };
    const int32_t pixels = inside.Height(), tall = inside.Height() + 2 * into;
    const double slant = jitter(0.1);
    // Drawn aside to learn its size, then stretched to the box and drawn aside again to learn
    // where its ink lies.
    const auto probe = [&](double sx, double sy) {
      const FT_Matrix m{static_cast<FT_Fixed>(sx * 65536), static_cast<FT_Fixed>(slant * sy * 65536), 0,
                        static_cast<FT_Fixed>(sy * 65536)};
      CSheet aside(4 * pixels, 4 * pixels);
      aside.Text(kPenFont, pixels, pixels, 3 * pixels, std::u32string(1, ch), 0, 0, &m);
      return std::pair{m, aside.glyphs.empty() ? plat::Rect{} : aside.glyphs[0].ink};
    };
    const plat::Rect first = probe(1, 1).second;
    if (first.IsEmpty()) return;
    const double sy = static_cast<double>(tall) / first.Height();
    const double sx = std::min(sy, wide * inside.Width() / first.Width());
    auto [m, ink] = probe(sx, sy);
    for (int k = 0; k < 3 && !ink.IsEmpty() && ink.Height() != tall; ++k)
      std::tie(m, ink) = probe(sx, sy * tall / ink.Height());
    if (ink.IsEmpty()) return;
    // The aside sheet's pen stood at (pixels, 3 * pixels).
    const auto left = static_cast<int32_t>(std::lround((inside.left + inside.right - ink.Width()) / 2.0 - (ink.left - pixels)));
    const int32_t baseline = inside.top - into - (ink.top - 3 * pixels);
    Put(ch, pixels, left, baseline, m, box, true);
  }

  // The letters' strokes made `by` pixels thinner on each side, as of a fine pen: the letters
  // then stand that much higher.
  void Thin(int32_t by) {
    const int32_t w = written.Width(), h = written.Height();
    std::vector<uint8_t>& d = written.darkness;
    std::vector<uint8_t> pass(d.size());
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint8_t v = 255;
        for (int32_t k = std::max(x - by, 0); k <= std::min(x + by, w - 1); ++k) v = std::min(v, d[static_cast<size_t>(y) * w + k]);
        pass[static_cast<size_t>(y) * w + x] = v;
      }
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint8_t v = 255;
        for (int32_t k = std::max(y - by, 0); k <= std::min(y + by, h - 1); ++k) v = std::min(v, pass[static_cast<size_t>(k) * w + x]);
        d[static_cast<size_t>(y) * w + x] = v;
      }
    for (SLetter& letter : letters) {
      letter.baseline -= by;
      letter.ink.Inflate(-by, -by);
    }
  }

  // Printed text, kept as a note when it lies outside the boxes; printed at the darkness `level`.
  void Print(const std::u32string& text, int32_t pixels, int32_t x, int32_t baseline,
             const char* font = kPrintFont, bool note = true, uint8_t level = 255) {
    const size_t before = printed.glyphs.size();
    // What lay there before: a lighter print darkens nothing already printed.
    const plat::Rect around{x - pixels, baseline - 2 * pixels, x + 2 * pixels * static_cast<int32_t>(text.size()) + pixels,
                            baseline + pixels};
    const int32_t w = printed.Width(), h = printed.Height();
    std::vector<uint8_t> under;
    if (level < 255)
      for (int32_t y = std::max(around.top, 0); y < std::min(around.bottom, h); ++y)
        for (int32_t px = std::max(around.left, 0); px < std::min(around.right, w); ++px)
          under.push_back(printed.darkness[static_cast<size_t>(y) * w + px]);
    printed.Text(font, pixels, x, baseline, text, 0, 0);
    if (level < 255) {
      size_t k = 0;
      for (int32_t y = std::max(around.top, 0); y < std::min(around.bottom, h); ++y)
        for (int32_t px = std::max(around.left, 0); px < std::min(around.right, w); ++px, ++k) {
          uint8_t& d = printed.darkness[static_cast<size_t>(y) * w + px];
          d = std::max(under[k], static_cast<uint8_t>(d * level / 255));
        }
    }
    plat::Rect all;
    for (size_t k = before; k < printed.glyphs.size(); ++k) all = plat::Union(all, printed.glyphs[k].ink);
    printed.glyphs.resize(before);
    if (note && !all.IsEmpty()) notes.push_back(all);
  }

  // A ruled line printed at the darkness `level` where `kept(p)` says (p along it: y for an
  // upright line, x for one across), and whole in the record of the lines.
  template <class Kept>
  void Rule(const plat::Rect& r, bool upright, uint8_t level, const Kept& kept) {
    lines.Fill(r, 255);
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x)
        if (kept(upright ? y : x)) printed.Fill({x, y, x + 1, y + 1}, level);
  }
  void Rule(const plat::Rect& r, uint8_t level = 255) {
    Rule(r, false, level, [](int32_t) { return true; });
  }
  // A box's lines `line` pixels thick, its corners rounded to `radius` outside, printed at the
  // darkness `level` and whole in the record of the lines, smooth at the edges.
  void RoundedBox(const plat::Rect& r, int32_t line, int32_t radius, uint8_t level) {
    // Whether a point lies inside a rectangle whose corners are rounded to a radius.
    const auto within = [](const plat::Rect& b, double rounded, double x, double y) {
      if (x < b.left || x >= b.right || y < b.top || y >= b.bottom) return false;
      const double cx = std::clamp(x, b.left + rounded, b.right - rounded), cy = std::clamp(y, b.top + rounded, b.bottom - rounded);
      return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= rounded * rounded;
    };
    const plat::Rect inner{r.left + line, r.top + line, r.right - line, r.bottom - line};
    const double outside = radius, inside = std::max(radius - line, 0);
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) {
        int32_t covered = 0;
        for (int32_t v = 0; v < 4; ++v)
          for (int32_t u = 0; u < 4; ++u) {
            const double px = x + (u + 0.5) / 4, py = y + (v + 0.5) / 4;
            covered += within(r, outside, px, py) && !within(inner, inside, px, py);
          }
        if (covered == 0) continue;
        const size_t at = static_cast<size_t>(y) * lines.Width() + x;
        lines.darkness[at] = std::max<uint8_t>(lines.darkness[at], static_cast<uint8_t>(255 * covered / 16));
        printed.darkness[at] = std::max<uint8_t>(printed.darkness[at], static_cast<uint8_t>(level * covered / 16));
      }
  }
};

// How a sheet's box lines are printed: `line` pixels thick, the upright ones dashed (`on` pixels
// inked, then `off` not) but for the outermost two when `outerSolid`, and, when `faded`, the
// first box's top line and the left line of a box in the middle broken into pieces, as a line
// printed too light breaks when the scan is made 1 bit.
struct SRuling {
  int32_t line = 3, on = 0, off = 0;
  bool outerSolid = false, faded = false;
  bool dashAcross = false;  // the lines across dashed as the upright ones
  int32_t radius = 0;       // separate boxes' corners rounded, the outside's radius
  uint8_t level = 255;      // the lines' darkness
};

// Where a faded line keeps its ink along `length` pixels: pieces of 7 to 14 pixels (shorter
// ones are specks the separation cleans away) with gaps of 1 to 11, mostly short, about two
// thirds kept (a line measured on a photo at the default threshold kept 106 of 162 columns in
// 16 pieces).
inline std::vector<char> FadedPieces(int32_t length, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<char> kept(static_cast<size_t>(std::max(length, 0)), 0);
  for (int32_t p = 0; p < length;) {
    const int32_t piece = 7 + static_cast<int32_t>(rng() % 8);
    for (int32_t k = p; k < std::min(p + piece, length); ++k) kept[static_cast<size_t>(k)] = 1;
    p += piece + (rng() % 10 < 3 ? 5 + static_cast<int32_t>(rng() % 7) : 1 + static_cast<int32_t>(rng() % 5));
  }
  return kept;
}

// The test of a ruling for one line: dashed or whole, or in pieces over [from, to).
struct SLineInk {
  int32_t start = 0, on = 0, off = 0;  // dashes from `start`
  int32_t from = 0, to = 0;            // the faded stretch
  std::vector<char> pieces;
  bool operator()(int32_t p) const {
    if (p >= from && p < to) return pieces[static_cast<size_t>(p - from)] != 0;
    return on == 0 || (p - start) % (on + off) < on;
  }
};

inline SLineInk Dashed(const SRuling& ruling, int32_t start, bool outer) {
  SLineInk ink;
  if (!(outer && ruling.outerSolid)) ink.start = start, ink.on = ruling.on, ink.off = ruling.off;
  return ink;
}
inline SLineInk Faded(SLineInk ink, int32_t from, int32_t to, uint32_t seed) {
  ink.from = from, ink.to = to, ink.pieces = FadedPieces(to - from, seed);
  return ink;
}

// How people fill in a sheet's boxes: cleanly, or with a mess in a few of them (every fifth box
// from the second that has a box after it in its row, or only the box `only` when there is one).
enum class SFill : uint8_t {
  kClean,
  kOverflow,    // a letter with a third of its ink past its box's right side
  kPair,        // in every other row, two neighbours' letters against the sides they face, at one height
  kWide,        // every letter stretched to touch both upright sides of its box
  kCrossedOut,  // a small try struck through at the left, the letter right of the middle
  kStray,       // a stroke from above the letter over the right side into the next box
  kUnwritten,   // every third box left empty (on a template its second row all of it)
  kMixed,       // by turns a letter over its side, a crossbar through it, a try struck out, a stray
};
// Where a box lies: its number, its row, its place k among the `count` boxes of its row, its
// inside and that of the box after it in its row (empty: none), and its lines' thickness.
struct SPlace {
  int32_t n = 0, row = 0, k = 0, count = 0;
  plat::Rect inside, next;
  int32_t line = 3;
};

// What is written into the boxes: capitals `share` of a box tall (else the sheet's own size),
// standing `stand` of the box down (else where the sheet's writing stands); every `skip`th box
// left empty; each letter against a side line (the left one, then the right) when `touch`; only
// the first `written` boxes when it is not negative; the letters of `text` (else the sheet's).
struct SHand {
  double share = 0, stand = 0;
  int32_t skip = 0, written = -1;
  bool touch = false;
  const char32_t* text = nullptr;
  // Touching letters all against their box's left line, their ink `into` pixels over the line's
  // inner edge; with `fill` capitals reaching from the box's top line to its bottom one, `into`
  // pixels into each, at most `wide` of the box wide.
  bool leftOnly = false, fill = false;
  int32_t into = 0;
  double wide = 0.8;
  SFill way = SFill::kClean;
  int32_t only = -1;

  // The pen's size for capitals `share` of a box of `box` pixels (the pen's capitals are 0.739
  // of its size).
  int32_t Pixels(int32_t box, int32_t otherwise) const {
    return share > 0 ? static_cast<int32_t>(std::lround(share * box / 0.739)) : otherwise;
  }
  bool Writes(int32_t n) const { return (written < 0 || n < written) && (skip <= 0 || n % skip != skip - 1); }
  // The letter of box n, written into the inside of its box as `way` says where it says how.
  void Write(SWrittenSheet& sheet, int32_t n, int32_t pixels, const plat::Rect& inside, double x, int32_t baseline,
             std::mt19937& rng, const SPlace* at = nullptr) const;
};

// A whole sheet in the order people write it: capitals, small letters with their descenders,
// digits, punctuation.
inline const std::u32string kWriting =
    U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";


// A ruled grid of rows x columns boxes of `box` pixels, boxes sharing their lines, on a page at
// 300 dpi; with `guides` a light grey guide line printed across each box a third of the box
// above its bottom (a scan thresholded at half keeps specks of it) and each letter written with
// a fine pen standing on it, else standing 0.68 of the box down. A grid of more than two
// columns has a title over it, and drawn without its bottom line a printed note under it.
// A grid may be drawn in parts one under another, each of its own columns and rows of square
// boxes as wide as the first part's boxes make it: a part `gap` pixels under the one before
// has a heading in the gap, one without a gap shares its line with the one before.
struct SGridPart {
  int32_t columns = 0, rows = 0, gap = 0;
};
// A printed line across each box `share` of the box down, `line` pixels thick at the darkness
// `level`, the letters standing on it when `stand`.
struct SGuide {
  double share = 0;
  int32_t line = 2;
  uint8_t level = 255;
  bool stand = false;
};
struct SGrid {
  int32_t columns = 12, rows = 9, box = 240;
  bool bottomLine = true, guides = false;
  SRuling ruling{.line = 4};
  SHand hand{};
  int32_t thin = 1;
  SGuide guide{};
  std::vector<SGridPart> parts{};  // more parts under the first (columns x rows of `box`)
  int32_t tall = 0;                // the boxes' height (0: square)
  int32_t margin = 0;              // the paper around the grid (0: 210 pixels across, 195 down)
};

inline std::unique_ptr<SWrittenSheet> Grid(const SGrid& g) {
  const int32_t line = g.ruling.line, kGuide = 3, wide = g.columns * g.box;
  std::vector<SGridPart> parts{{g.columns, g.rows, 0}};
  parts.insert(parts.end(), g.parts.begin(), g.parts.end());
  // Each part's boxes: their edges across, and their height.
  const auto edge = [&](const SGridPart& part, int32_t k) {
    return static_cast<int32_t>(std::lround(static_cast<double>(k) * wide / part.columns));
  };
  const auto tall = [&](const SGridPart& part) { return g.tall > 0 ? g.tall : edge(part, 1); };
  int32_t high = 0;
  for (const SGridPart& part : parts) high += part.gap + part.rows * tall(part);
  const int32_t width = wide + (g.margin ? 2 * g.margin : 420), height = high + (g.margin ? 2 * g.margin : 390);
  auto sheet = std::make_unique<SWrittenSheet>(width, height);
  sheet->columns = g.columns;
  const int32_t left = (width - wide) / 2, top = (height - high) / 2, right = left + wide + line;
  if (g.columns > 2) sheet->Print(U"Name: ______________   Sheet 1 of 1", 40, left, top - 50);
  std::mt19937 rng(82);
  int32_t partTop = top, n = 0;
  for (size_t at = 0; at < parts.size(); ++at) {
    const SGridPart& part = parts[at];
    const bool first = at == 0, last = at + 1 == parts.size(), bottomLine = !last || g.bottomLine;
    partTop += part.gap;
    if (!first && part.gap > 0) sheet->Print(U"Digits and signs", 40, left, partTop - part.gap / 3);
    const int32_t box = tall(part), bottom = partTop + part.rows * box + (bottomLine ? line : 0);
    for (int32_t k = first || part.gap > 0 ? 0 : 1; k <= part.rows - (bottomLine ? 0 : 1); ++k) {
      SLineInk ink;
      if (g.ruling.dashAcross) ink = Dashed(g.ruling, left, k == 0 || k == part.rows);
      if (first && k == 0 && g.ruling.faded) ink = Faded(ink, left, left + box + line, 1);
      sheet->Rule({left, partTop + k * box, right, partTop + k * box + line}, false, g.ruling.level, ink);
    }
    for (int32_t k = 0; k <= part.columns; ++k) {
      SLineInk ink = Dashed(g.ruling, partTop, k == 0 || k == part.columns);
      if (first && k == part.columns / 2 && g.ruling.faded) {
        const int32_t y = partTop + (part.rows / 2) * box;
        ink = Faded(ink, y, y + box + line, 2);
      }
      const int32_t x = left + edge(part, k);
      sheet->Rule({x, partTop, x + line, bottom}, true, g.ruling.level, ink);
    }
    if (!bottomLine && g.columns > 2) sheet->Print(U"Please write each letter in its own box", 40, left, bottom + 90);
    const int32_t inside = box - line, pixels = g.hand.Pixels(inside, box / 2);
    for (int32_t r = 0; r < part.rows; ++r) {
      sheet->rowStarts.push_back(n);
      for (int32_t c = 0; c < part.columns; ++c, ++n) {
        const int32_t x = left + edge(part, c) + line, y = partTop + r * box + line;
        const plat::Rect inner{x, y, left + edge(part, c + 1), y + inside};
        sheet->boxes.push_back(inner);
        int32_t baseline = y + static_cast<int32_t>(std::lround(inside * (g.hand.stand > 0 ? g.hand.stand : 0.68)));
        if (g.guides) {
          baseline = y + inside - box / 3;
          sheet->printed.Fill({x, baseline, inner.right, baseline + kGuide}, 120);
        }
        if (g.guide.share > 0) {
          const auto guide = y + static_cast<int32_t>(std::lround(inside * g.guide.share));
          sheet->printed.Fill({x, guide, inner.right, guide + g.guide.line}, g.guide.level);
          if (g.guide.stand) baseline = guide;
        }
        SPlace at{.n = n, .row = static_cast<int32_t>(sheet->rowStarts.size()) - 1, .k = c, .count = part.columns,
                  .inside = inner, .next = {}, .line = line};
        if (c + 1 < part.columns)
          at.next = {left + edge(part, c + 1) + line, y, left + edge(part, c + 2), y + inside};
        g.hand.Write(*sheet, n, pixels, inner, (inner.left + inner.right) / 2.0, baseline, rng, &at);
      }
    }
    partTop += part.rows * box;
  }
  if (g.thin > 0) sheet->Thin(g.thin);
  return sheet;
}

// A ruled grid of rows x columns boxes of `box` pixels with 4-pixel lines on a landscape page at
// 300 dpi, a light grey guide line printed across each box a third of the box above its bottom
// (a scan thresholded at half keeps specks of it), and a letter written with a fine pen
// standing on each guide line of the first `written` boxes (all of them when negative).
inline std::unique_ptr<SWrittenSheet> GuideGrid(int32_t columns = 12, int32_t rows = 9, int32_t box = 240,
                                                int32_t written = -1) {
  return Grid({.columns = columns, .rows = rows, .box = box, .guides = true, .hand = {.written = written}});
}

// How separate boxes lie on a sheet: columns x rows square boxes of `box` pixels, `across` and
// `down` apart (else a tenth of a box, and a seventh more down for the label), on a page of
// width x height (else just large enough), the letters' strokes made `thin` pixels thinner.
// Boxes may be `tall` pixels high instead, the title printed in another font, and each box's
// lines printed at the darkness `level` gives for its row and column (else black). The lines
// are ruled and the letters written as `ruling` and `hand` say; boxes only a few pixels apart
// have no labels.
struct SBoxes {
  int32_t columns = 8, rows = 10, box = 180, across = 0, down = 0, width = 0, height = 0, thin = 1, tall = 0;
  const char* titleFont = kPrintFont;
  uint8_t (*level)(int32_t row, int32_t column) = nullptr;
  SRuling ruling{};
  SHand hand{};
};

// A sheet of separate square boxes, each with a small printed label under it, a title above
// them all, and a letter written in each box on a common line per row.
inline std::unique_ptr<SWrittenSheet> SeparateBoxes(SBoxes l = {}) {
  const int32_t line = l.ruling.line;
  const int32_t gap = l.box / 10, label = l.box / 7, tall = l.tall ? l.tall : l.box;
  const int32_t pitchX = l.box + (l.across ? l.across : gap), pitchY = tall + (l.down ? l.down : label + gap);
  const int32_t margin = l.box * 2 / 3, titleHeight = l.box * 2 / 3;
  if (l.width == 0) l.width = l.columns * pitchX - gap + 2 * margin, l.height = l.rows * pitchY + titleHeight + 2 * margin;
  const int32_t left = l.across ? (l.width - l.columns * pitchX + l.across) / 2 : margin;
  const int32_t top = l.down ? (l.height - l.rows * pitchY + l.down - titleHeight) / 2 : margin;
  auto sheet = std::make_unique<SWrittenSheet>(l.width, l.height);
  sheet->columns = l.columns;
  sheet->Print(U"Handwriting sample \u2013 letters and digits", l.box / 4, left, top + l.box / 4, l.titleFont);
  std::mt19937 rng(80);
  const int32_t pixels = l.hand.Pixels(tall - 2 * line, l.box * 9 / 20);
  for (int32_t r = 0; r < l.rows; ++r)
    for (int32_t c = 0; c < l.columns; ++c) {
      const int32_t x = left + c * pitchX, y = top + titleHeight + r * pitchY;
      const plat::Rect inside{x + line, y + line, x + l.box - line, y + tall - line};
      const uint8_t level = l.level ? l.level(r, c) : l.ruling.level;
      SLineInk topInk;
      if (l.ruling.faded && r == 0 && c == 0) topInk = Faded(topInk, x, x + l.box, 1);
      SLineInk leftInk = Dashed(l.ruling, y, c == 0);
      if (l.ruling.faded && r == l.rows / 2 && c == l.columns / 2) leftInk = Faded(leftInk, y, y + tall, 2);
      if (l.ruling.radius > 0) {
        sheet->RoundedBox({x, y, x + l.box, y + tall}, line, l.ruling.radius, level);
      } else {
        sheet->Rule({x, y, x + l.box, y + line}, false, level, topInk);
        sheet->Rule({x, y + tall - line, x + l.box, y + tall}, level);
        sheet->Rule({x, y, x + line, y + tall}, true, level, leftInk);
        sheet->Rule({x + l.box - line, y, x + l.box, y + tall}, true, level, Dashed(l.ruling, y, c == l.columns - 1));
      }
      sheet->boxes.push_back(inside);
      const auto n = static_cast<size_t>(r * l.columns + c);
      if (l.down == 0 || l.down >= label) {
        const std::u32string name = U"No. " + std::u32string(1, static_cast<char32_t>(U'0' + (n + 1) / 10)) +
                                    std::u32string(1, static_cast<char32_t>(U'0' + (n + 1) % 10));
        sheet->Print(name, label * 3 / 5, x + 4, y + tall + label * 4 / 5);
      }
      const double stand = l.hand.stand > 0 ? l.hand.stand : 0.68;
      const auto baseline = static_cast<int32_t>(y + tall * stand + static_cast<int32_t>(rng() % 3) - 1);
      SPlace at{.n = static_cast<int32_t>(n), .row = r, .k = c, .count = l.columns, .inside = inside, .next = {}, .line = line};
      if (c + 1 < l.columns) at.next = {inside.left + pitchX, inside.top, inside.right + pitchX, inside.bottom};
      l.hand.Write(*sheet, static_cast<int32_t>(n), pixels, inside, x + l.box / 2.0, baseline, rng, &at);
    }
  if (l.thin > 0) sheet->Thin(l.thin);
  return sheet;
}

// What a printed template holds inside each box besides its lines.
enum class SInside : uint8_t {
  kNothing,
  kCircleGuides,  // an inscribed circle and two upright guides an eighth of the box inside its sides
  kHelpers,       // both diagonals and an upright middle line; a middle line across the whole row
  kInnerSquare,   // a centred square 60 % of the box, and a small label at the top left inside
  kGuides,        // the two upright guides alone
  kLabel,         // a small label at the top left inside alone
};
// A mess in one box of a template, beside or instead of its letter.
enum class SMess : uint8_t {
  kNone,
  kStroke,      // a pen stroke across the strip between the left side and its guide
  kOverGuide,   // the letter written over the left guide
  kCrossedOut,  // a try crossed out with a stroke reaching over the left guide, the letter beside
};

// A printed template: columns x rows boxes of `box` pixels, `across` apart and `down` apart
// (labels under them when `labels`; 0 apart: sharing their lines), lines `line` thick at the
// darkness `level`, the print inside the boxes `thin` thick at `innerLevel`. The first `written`
// boxes (all when negative) hold a letter each but those of `empty`; `missing` boxes are not
// printed; boxes past the written ones are printed at `pastLevel` when it is not 0; `mess` is done
// in box `messBox`; the boxes are filled in the `way` SFill says (`only` its messy box), the labels
// inside printed at `labelLevel`.
struct STemplate {
  int32_t columns = 6, rows = 8, box = 200, across = 30, down = 60, line = 3, thin = 2;
  uint8_t level = 130, innerLevel = 130, pastLevel = 0;
  SInside inside = SInside::kCircleGuides;
  bool labels = true;
  int32_t written = -1;  // all
  std::vector<int32_t> empty{};
  bool (*missing)(int32_t row, int32_t column) = nullptr;
  SMess mess = SMess::kNone;
  int32_t messBox = -1;
  double share = 0.45, stand = 0.68;
  SFill way = SFill::kClean;
  int32_t only = -1;
  uint8_t labelLevel = 255;
};

// Ink at least `level` dark over a pixel's share of it that `inside(x, y)` covers (16 samples),
// where `near(x, y)` says the pixel may be covered at all.
template <class Inside, class Near>
void Paint(CSheet& layer, const plat::Rect& r, uint8_t level, const Inside& inside, const Near& near) {
  for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, layer.Height()); ++y)
    for (int32_t x = std::max(r.left, 0); x < std::min(r.right, layer.Width()); ++x) {
      if (!near(x, y)) continue;
      int32_t covered = 0;
      for (int32_t v = 0; v < 4; ++v)
        for (int32_t u = 0; u < 4; ++u) covered += inside(x + (u + 0.5) / 4, y + (v + 0.5) / 4);
      uint8_t& d = layer.darkness[static_cast<size_t>(y) * layer.Width() + x];
      d = std::max(d, static_cast<uint8_t>(level * covered / 16));
    }
}
template <class Inside>
void Paint(CSheet& layer, const plat::Rect& r, uint8_t level, const Inside& inside) {
  Paint(layer, r, level, inside, [](int32_t, int32_t) { return true; });
}
// A straight stroke `width` thick from (x0, y0) to (x1, y1), its ends square.
inline void Stroke(CSheet& layer, double x0, double y0, double x1, double y1, double width, uint8_t level) {
  const double dx = x1 - x0, dy = y1 - y0, length = std::hypot(dx, dy);
  const plat::Rect r{static_cast<int32_t>(std::floor(std::min(x0, x1) - width)),
                     static_cast<int32_t>(std::floor(std::min(y0, y1) - width)),
                     static_cast<int32_t>(std::ceil(std::max(x0, x1) + width)),
                     static_cast<int32_t>(std::ceil(std::max(y0, y1) + width))};
  Paint(layer, r, level, [&](double x, double y) {
    const double along = ((x - x0) * dx + (y - y0) * dy) / length,
                 off = ((x - x0) * dy - (y - y0) * dx) / length;
    return along >= 0 && along <= length && std::fabs(off) <= width / 2;
  });
}

// Box at's letter written the way `fill` says (see SFill), `only` the messy box if not negative.
inline void WriteFilled(SWrittenSheet& sheet, SFill fill, int32_t only, const SPlace& at, char32_t ch, int32_t pixels,
                        double x, int32_t baseline, std::mt19937& rng) {
  enum Mess { kNone, kOver, kCrossbar, kTry, kStroke };
  const auto messOf = [&](int32_t n, bool next) {
    if (!(only >= 0 ? n == only : n % 5 == 1 && next)) return kNone;
    if (fill == SFill::kMixed) return std::array{kOver, kCrossbar, kTry, kStroke}[static_cast<size_t>(n / 5) % 4];
    return fill == SFill::kOverflow ? kOver : fill == SFill::kCrossedOut ? kTry : fill == SFill::kStray ? kStroke : kNone;
  };
  Mess mess = messOf(at.n, !at.next.IsEmpty());
  if ((mess == kCrossbar || mess == kStroke) && at.next.IsEmpty()) mess = kNone;
  // The letter after one over its side keeps clear of it, a little right of the middle.
  const Mess before = at.k > 0 ? messOf(at.n - 1, true) : kNone;
  if (before == kOver || before == kCrossbar) x += at.inside.Width() * 0.12;
  const plat::Rect& in = at.inside;
  const double pen = std::max(3.0, pixels / 14.0);
  if (mess != kNone) sheet.messy.push_back(at.n);
  if (fill == SFill::kUnwritten && at.n % 3 == 2) return;
  if (fill == SFill::kWide) {
    // Letters that stay letters when stretched, written larger as wide ones are, clear of the
    // box's top (capitals are 0.739 of the pen's size).
    const std::u32string_view wide = U"AHMNOUWVDGBKXRQCSZ";
    const double room = (baseline - in.top - 0.06 * in.Height()) / 0.739;
    const auto size = static_cast<int32_t>(std::min(pixels * 1.4, room));
    sheet.WriteWide(wide[static_cast<size_t>(at.n) % wide.size()], size, in, 1, baseline, at.n, rng);
  } else if (fill == SFill::kPair && at.count >= 2 && at.row % 2 == 0 && at.k == (at.row / 2) % (at.count - 1)) {
    sheet.pairBaseline = baseline;
    sheet.Write(ch, pixels, in.right, baseline, at.n, rng, 1);
  } else if (fill == SFill::kPair && at.count >= 2 && at.row % 2 == 0 && at.k == (at.row / 2) % (at.count - 1) + 1) {
    sheet.Write(ch, pixels, in.left, sheet.pairBaseline, at.n, rng, -1);
  } else if (mess == kOver) {
    // A round letter: a third of a letter like L is a foot reaching into the next box's letter.
    const std::u32string_view round = U"OCDGQSBU";
    sheet.Write(round[static_cast<size_t>(at.n) % round.size()], pixels, in.right + at.line, baseline, at.n, rng, 1,
                1.0 / 3);
  } else if (mess == kTry) {
    const size_t glyphs = sheet.written.glyphs.size();
    sheet.written.Text(kPenFont, pixels / 2, in.left + in.Width() / 16, baseline, std::u32string(1, ch), 0, 0);
    if (sheet.written.glyphs.size() > glyphs) {
      const plat::Rect tried = sheet.written.glyphs.back().ink;
      sheet.written.glyphs.resize(glyphs);
      const double y0 = tried.top + tried.Height() * 0.6, y1 = tried.top + tried.Height() * 0.4;
      Stroke(sheet.written, tried.left - 3, y0, tried.right + 3, y1, pen, 255);
      plat::Rect struck = tried;
      struck.Inflate(static_cast<int32_t>(pen) + 4, static_cast<int32_t>(pen) + 4);
      sheet.Own(struck, at.n, true);
    }
    sheet.Write(ch, pixels, x + in.Width() * 0.17, baseline, at.n, rng);
  } else {
    sheet.Write(ch, pixels, x, baseline, at.n, rng);
  }
  if (mess == kCrossbar && !sheet.letters.empty()) {
    // Through the letter at two fifths of its height, over the side to a sixth into the next box.
    const plat::Rect& ink = sheet.letters.back().ink;
    const double y = ink.bottom - ink.Height() * 0.4;
    Stroke(sheet.written, (ink.left + ink.right) / 2.0, y, at.next.left + at.next.Width() / 6.0, y - pen, pen, 255);
    sheet.Own({ink.left, static_cast<int32_t>(y - 3 * pen), at.next.right, static_cast<int32_t>(y + 2 * pen)}, at.n,
              false);
  }
  if (mess == kStroke) {
    // Above the letters, from the box's right quarter to a sixth into the next box.
    const double x0 = in.left + in.Width() * 0.78, y0 = in.top + in.Height() * 0.14;
    const double x1 = at.next.left + at.next.Width() / 6.0, y1 = in.top + in.Height() * 0.2;
    Stroke(sheet.written, x0, y0, x1, y1, pen, 255);
    sheet.Own({static_cast<int32_t>(x0 - pen), static_cast<int32_t>(y0 - pen), static_cast<int32_t>(x1 + pen),
               static_cast<int32_t>(y1 + pen)},
              at.n, true);
  }
}

inline void SHand::Write(SWrittenSheet& sheet, int32_t n, int32_t pixels, const plat::Rect& inside, double x,
                         int32_t baseline, std::mt19937& rng, const SPlace* at) const {
  if (!Writes(n)) return;
  const std::u32string_view letters = text ? std::u32string_view(text) : std::u32string_view(kWriting);
  const char32_t ch = letters[static_cast<size_t>(n) % letters.size()];
  if (way != SFill::kClean && at) WriteFilled(sheet, way, only, *at, ch, pixels, x, baseline, rng);
  else if (fill) sheet.Fill(ch, inside, into, wide, n, rng);
  else if (touch && (leftOnly || n % 2 == 0)) sheet.Write(ch, pixels, inside.left - into, baseline, n, rng, -1);
  else if (touch) sheet.Write(ch, pixels, inside.right + into, baseline, n, rng, 1);
  else sheet.Write(ch, pixels, x, baseline, n, rng);
}

inline std::unique_ptr<SWrittenSheet> Template(const STemplate& t) {
  // Boxes 0 apart share their lines.
  const int32_t pitchX = t.box + (t.across ? t.across : -t.line),
                pitchY = t.box + (t.down ? t.down : -t.line);
  const int32_t margin = t.box * 2 / 3, title = t.box / 2;
  const int32_t width = t.columns * pitchX + 2 * margin, height = t.rows * pitchY + title + 2 * margin;
  auto sheet = std::make_unique<SWrittenSheet>(width, height);
  sheet->columns = t.columns;
  sheet->printInside = t.inside != SInside::kNothing;
  sheet->Print(U"Handwriting template \u2013 one letter a box", t.box / 5, margin, margin + t.box / 5);
  std::mt19937 rng(84);
  const SHand hand{.share = t.share};
  const int32_t pixels = hand.Pixels(t.box, 0);
  const bool grid = t.across == 0 && t.down == 0;
  int32_t n = 0;
  for (int32_t r = 0; r < t.rows; ++r) {
    sheet->rowStarts.push_back(n);
    const int32_t y = margin + title + r * pitchY;
    const uint8_t innerLevel = t.innerLevel;
    if (t.inside == SInside::kHelpers) {
      const int32_t mid = y + t.box / 2 - t.thin / 2;
      sheet->printed.Fill({margin, mid, margin + (t.columns - 1) * pitchX + t.box, mid + t.thin}, innerLevel);
    }
    for (int32_t c = 0; c < t.columns; ++c) {
      if (t.missing && t.missing(r, c)) continue;
      const int32_t x = margin + c * pitchX;
      const plat::Rect outer{x, y, x + t.box, y + t.box};
      const plat::Rect inside{x + t.line, y + t.line, x + t.box - t.line, y + t.box - t.line};
      const uint8_t level = t.pastLevel && t.written >= 0 && n >= t.written ? t.pastLevel : t.level;
      // A grid's box prints its line across on top (the last row its bottom one too), so a
      // lighter box lightens the line under the box above it; an upright line is as dark as the
      // darker box beside it.
      const auto rule = [&](const plat::Rect& l) {
        sheet->lines.Fill(l, 255);
        Paint(sheet->printed, l, level, [](double, double) { return true; });
      };
      rule({outer.left, outer.top, outer.right, outer.top + t.line});
      if (!grid || r + 1 == t.rows) rule({outer.left, outer.bottom - t.line, outer.right, outer.bottom});
      rule({outer.left, outer.top, outer.left + t.line, outer.bottom});
      rule({outer.right - t.line, outer.top, outer.right, outer.bottom});
      sheet->boxes.push_back(inside);
      const double cx = (outer.left + outer.right) / 2.0, cy = (outer.top + outer.bottom) / 2.0;
      const int32_t guide = t.box / 8;
      switch (t.inside) {
        case SInside::kNothing:
          break;
        case SInside::kCircleGuides: {
          const double outside = t.box / 2.0 - t.line, within = outside - t.thin;
          Paint(
              sheet->printed, inside, innerLevel,
              [&](double px, double py) {
                const double d = std::hypot(px - cx, py - cy);
                return d <= outside && d > within;
              },
              [&](int32_t px, int32_t py) {  // a pixel's samples lie within 0.71 of its middle
                const double d = std::hypot(px + 0.5 - cx, py + 0.5 - cy);
                return d <= outside + 1 && d > within - 1;
              });
          sheet->printed.Fill({x + guide, inside.top, x + guide + t.thin, inside.bottom}, innerLevel);
          sheet->printed.Fill({x + t.box - guide - t.thin, inside.top, x + t.box - guide, inside.bottom},
                              innerLevel);
          break;
        }
        case SInside::kGuides:
          sheet->printed.Fill({x + guide, inside.top, x + guide + t.thin, inside.bottom}, innerLevel);
          sheet->printed.Fill({x + t.box - guide - t.thin, inside.top, x + t.box - guide, inside.bottom},
                              innerLevel);
          break;
        case SInside::kLabel: {
          const std::u32string name(1, kWriting[static_cast<size_t>(n) % kWriting.size()]);
          sheet->Print(name, t.box / 9, inside.left + 4, inside.top + 4 + t.box / 9, kPrintFont, false, t.labelLevel);
          break;
        }
        case SInside::kHelpers:
          Stroke(sheet->printed, inside.left, inside.top, inside.right, inside.bottom, t.thin, innerLevel);
          Stroke(sheet->printed, inside.right, inside.top, inside.left, inside.bottom, t.thin, innerLevel);
          sheet->printed.Fill({static_cast<int32_t>(cx) - t.thin / 2, inside.top,
                               static_cast<int32_t>(cx) - t.thin / 2 + t.thin, inside.bottom},
                              innerLevel);
          break;
        case SInside::kInnerSquare: {
          const int32_t half = t.box * 3 / 10, sx = static_cast<int32_t>(cx) - half,
                        sy = static_cast<int32_t>(cy) - half;
          for (const plat::Rect& l : {plat::Rect{sx, sy, sx + 2 * half, sy + t.thin},
                                      plat::Rect{sx, sy + 2 * half - t.thin, sx + 2 * half, sy + 2 * half},
                                      plat::Rect{sx, sy, sx + t.thin, sy + 2 * half},
                                      plat::Rect{sx + 2 * half - t.thin, sy, sx + 2 * half, sy + 2 * half}})
            sheet->printed.Fill(l, innerLevel);
          const std::u32string name(1, kWriting[static_cast<size_t>(n) % kWriting.size()]);
          sheet->Print(name, t.box / 9, inside.left + 4, inside.top + 4 + t.box / 9, kPrintFont, false, t.labelLevel);
          break;
        }
      }
      if (t.labels) {
        const std::u32string name = U"No. " + std::u32string(1, static_cast<char32_t>(U'0' + (n + 1) / 10)) +
                                    std::u32string(1, static_cast<char32_t>(U'0' + (n + 1) % 10));
        sheet->Print(name, t.down * 2 / 5, x + 4, outer.bottom + t.down / 2);
      }
      const bool writes = (t.written < 0 || n < t.written) &&
                          std::find(t.empty.begin(), t.empty.end(), n) == t.empty.end() &&
                          !(t.way == SFill::kUnwritten && r == 1);
      const auto baseline = static_cast<int32_t>(y + t.box * t.stand + static_cast<int32_t>(rng() % 3) - 1);
      const char32_t ch = kWriting[static_cast<size_t>(n) % kWriting.size()];
      const double pen = std::max(3.0, pixels / 14.0);
      if (writes && t.way != SFill::kClean) {
        // The place among the printed boxes of the row.
        SPlace at{.n = n, .row = r, .k = 0, .count = 0, .inside = inside, .next = {}, .line = t.line};
        for (int32_t o = 0; o < t.columns; ++o) {
          if (t.missing && t.missing(r, o)) continue;
          if (o < c) ++at.k;
          if (o > c && at.next.IsEmpty()) at.next = {inside.left + (o - c) * pitchX, inside.top, inside.right + (o - c) * pitchX, inside.bottom};
          ++at.count;
        }
        WriteFilled(*sheet, t.way, t.only, at, ch, pixels, cx, baseline, rng);
      } else if (writes && n == t.messBox && t.mess == SMess::kStroke) {
        // From the side's inside to the guide, touching both, beside the letter, clear of where
        // the circle meets the side: the circle's arcs in the strip lie above and below it.
        sheet->Write(ch, pixels, cx, baseline, n, rng);
        const double across = cy - t.box * 0.15;
        Stroke(sheet->written, inside.left, across, x + guide, across, pen, 255);
        sheet->Own(outer, n, true);
      } else if (writes && n == t.messBox && t.mess == SMess::kOverGuide) {
        sheet->Write(ch, pixels, x + guide + pixels / 6.0, baseline, n, rng);
      } else if (writes && n == t.messBox && t.mess == SMess::kCrossedOut) {
        // A small try at the left, struck through from over the left guide to past it.
        const size_t glyphs = sheet->written.glyphs.size();
        sheet->written.Text(kPenFont, pixels / 2, x + guide + 4, baseline, std::u32string(1, ch), 0, 0);
        sheet->written.glyphs.resize(glyphs);
        Stroke(sheet->written, x + guide / 2.0, baseline - pixels / 5.0, x + guide + pixels / 2.0,
               baseline - pixels / 4.0, pen, 255);
        sheet->Write(ch, pixels, cx + t.box / 10.0, baseline, n, rng);
        sheet->Own(outer, n, true);
      } else if (writes) {
        sheet->Write(ch, pixels, cx, baseline, n, rng);
      }
      ++n;
    }
  }
  return sheet;
}

// A lined page at 300 dpi: ruled lines across it `pitch` apart and none upright, lines of
// handwriting standing on them; a notebook's page has a margin line down it (printed in red:
// as dark as `marginLevel` in grey) `margin` pixels from its left, the writing right of it.
inline std::unique_ptr<SWrittenSheet> LinedPage(int32_t pitch = 110, int32_t margin = 0, uint8_t marginLevel = 150) {
  constexpr int32_t kWidth = 2480, kHeight = 1700, kLine = 3;
  auto sheet = std::make_unique<SWrittenSheet>(kWidth, kHeight);
  const std::u32string words[] = {U"The quick brown fox jumps over the lazy dog", U"Pack my box with five dozen liquor jugs",
                                  U"Sphinx of black quartz, judge my vow"};
  for (int32_t k = 0, y = 200; y + kLine < kHeight - 100; ++k, y += pitch) {
    sheet->Rule({150, y, kWidth - 150, y + kLine});
    if (k % 4 != 3) sheet->written.Text(kPenFont, 72, margin > 0 ? margin + 40 : 180, y - 2, words[k % 3], 2, k);
  }
  if (margin > 0) sheet->Rule({margin, 60, margin + kLine, kHeight - 60}, marginLevel);
  return sheet;
}

// A phone photo's page that does not lie flat, written with a felt pen: 8 x 10 boxes of 150
// pixels, 35 apart across and 50 down, on a page of 1604 x 2339 turned 0.5 degrees, whose rows
// lean 0.2 degrees at the top, 0.9 a little below the middle and 0.6 at the bottom.
inline std::unique_ptr<SWrittenSheet> BentPageBoxes() {
  return SeparateBoxes({.box = 150, .across = 35, .down = 50, .width = 1604, .height = 2339, .thin = 0});
}
inline const std::vector<std::array<double, 2>> kBentRows{{0.0, -0.32}, {0.12, -0.3}, {0.55, 0.4}, {1.0, 0.1}};

// A phone photo's page whose ruled lines bow, as measured on one: 8 x 10 boxes of 155 x 160
// pixels, 32 apart across and 52 down, on a page of 1604 x 2339 with a bold title, under light
// that greys the lines of the top three rows (the right two boxes' most).
inline std::unique_ptr<SWrittenSheet> BowedPageBoxes() {
  return SeparateBoxes({.box = 155, .across = 32, .down = 52, .width = 1604, .height = 2339, .thin = 0, .tall = 160,
                        .titleFont = kBoldPrintFont, .level = [](int32_t row, int32_t column) -> uint8_t {
                          return row >= 3 ? 255 : column < 6 ? 225 : 153;
                        }});
}

// The rows of the photo where the top edge of each box of rows 1-4, 7 and 10 lies, at the box's
// left and right ends, boxes from left to right.
inline const std::array<int32_t, 6> kBowedRowsMeasured{0, 1, 2, 3, 6, 9};
inline const std::array<std::array<int32_t, 16>, 6> kBowedTops{{
    {168, 173, 177, 180, 182, 182, 182, 182, 181, 180, 180, 179, 178, 177, 175, 174},
    {386, 389, 391, 393, 394, 396, 397, 397, 396, 397, 397, 396, 396, 395, 394, 393},
    {600, 602, 603, 605, 607, 609, 610, 610, 611, 612, 613, 613, 612, 611, 609, 608},
    {808, 810, 812, 814, 815, 817, 819, 820, 821, 822, 823, 823, 824, 824, 825, 825},
    {1438, 1438, 1439, 1440, 1441, 1442, 1443, 1444, 1445, 1447, 1449, 1451, 1453, 1454, 1456, 1458},
    {2074, 2072, 2072, 2072, 2074, 2074, 2075, 2077, 2078, 2080, 2082, 2083, 2083, 2084, 2086, 2088},
}};

// BowedPageBoxes as its photo shows it: the top rows arch (a line drops 14 pixels from the left
// to the middle and rises 8 to the right), the lower ones lean, steeper to the right, each box's
// edge turned its own way, the rows between those measured smooth between them; the columns
// lean 0.2 degrees.
inline SProjection BowedPageProjection(const SWrittenSheet& sheet) {
  constexpr int32_t kLine = 3;
  SProjection p = Project(sheet.printed, 0);
  const double lean = 7.0 / 1900;
  p.to = {1, lean, 3.5 - lean * p.height / 2.0, 0, 1, 0, 0, 0, 1};
  p.from = Inverse(p.to);
  for (int32_t c = 0; c < sheet.columns; ++c) {
    const plat::Rect& inside = sheet.boxes[static_cast<size_t>(c)];
    p.dropX.push_back(inside.left - kLine), p.dropX.push_back(inside.right + kLine);
  }
  for (size_t k = 0; k < kBowedRowsMeasured.size(); ++k) {
    const int32_t top = sheet.boxes[static_cast<size_t>(kBowedRowsMeasured[k] * sheet.columns)].top - kLine;
    p.dropY.push_back(top);
    for (const int32_t at : kBowedTops[k]) p.drop.push_back(at - top);
  }
  return p;
}

// How a sheet is brought in.
struct SLook {
  bool colour = false;
  double unevenLight = 0;  // how much darker the dimmest corner's paper is, 0 to 1
  int32_t grain = 20;      // the paper's grain, in levels
  uint32_t seed = 1;
  double blur = 0;         // of the lens, as a Gaussian's deviation in pixels
};

// A layer of the picture through the lens.
inline std::vector<float> Blurred(std::vector<float> layer, const SProjection& p, double blur) {
  const int32_t w = p.width, h = p.height;
  if (blur <= 0) return layer;
  const auto radius = static_cast<int32_t>(std::ceil(3 * blur));
  std::vector<float> kernel(static_cast<size_t>(2 * radius + 1));
  float sum = 0;
  for (int32_t k = -radius; k <= radius; ++k) sum += kernel[static_cast<size_t>(k + radius)] = static_cast<float>(std::exp(-k * k / (2 * blur * blur)));
  for (float& k : kernel) k /= sum;
  // The lens spreads nothing where its window holds no ink (a sum of zeros): those pixels stay 0.
  const float* k0 = kernel.data() + radius;
  std::vector<float> pass(layer.size());
  std::vector<int32_t> before(static_cast<size_t>(w) + 1);  // a row's inked pixels left of x
  for (int32_t y = 0; y < h; ++y) {
    const float* in = layer.data() + static_cast<size_t>(y) * w;
    float* out = pass.data() + static_cast<size_t>(y) * w;
    for (int32_t x = 0; x < w; ++x) before[static_cast<size_t>(x) + 1] = before[static_cast<size_t>(x)] + (in[x] != 0);
    if (before[static_cast<size_t>(w)] == 0) continue;
    for (int32_t x = 0; x < w; ++x) {
      if (before[static_cast<size_t>(std::min(x + radius + 1, w))] == before[static_cast<size_t>(std::max(x - radius, 0))])
        continue;
      float v = 0;
      if (x >= radius && x + radius < w) {
        for (int32_t k = -radius; k <= radius; ++k) v += k0[k] * in[x + k];
      } else {
        for (int32_t k = -radius; k <= radius; ++k) v += k0[k] * in[std::clamp(x + k, 0, w - 1)];
      }
      out[x] = v;
    }
  }
  // The inked pixels of each column in the rows of the window.
  std::vector<int32_t> inked(static_cast<size_t>(w), 0);
  const auto count = [&](int32_t y, int32_t by) {
    const float* row = pass.data() + static_cast<size_t>(y) * w;
    for (int32_t x = 0; x < w; ++x) inked[static_cast<size_t>(x)] += row[x] != 0 ? by : 0;
  };
  for (int32_t y = 0; y < std::min(radius, h); ++y) count(y, 1);
  std::vector<const float*> rows(static_cast<size_t>(2 * radius + 1));
  for (int32_t y = 0; y < h; ++y) {
    if (y + radius < h) count(y + radius, 1);
    if (y - radius - 1 >= 0) count(y - radius - 1, -1);
    for (int32_t k = -radius; k <= radius; ++k)
      rows[static_cast<size_t>(k + radius)] = pass.data() + static_cast<size_t>(std::clamp(y + k, 0, h - 1)) * w;
    float* out = layer.data() + static_cast<size_t>(y) * w;
    for (int32_t x = 0; x < w; ++x) {
      float v = 0;
      if (inked[static_cast<size_t>(x)] != 0)
        for (int32_t k = -radius; k <= radius; ++k) v += k0[k] * rows[static_cast<size_t>(k + radius)][x];
      out[x] = v;
    }
  }
  return layer;
}

// A layer of the sheet as the picture sees it, through the projection and the lens.
inline std::vector<float> Seen(const CSheet& sheet, const SProjection& p, double blur) {
  const int32_t w = p.width, h = p.height;
  std::vector<float> layer(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) layer[static_cast<size_t>(y) * w + x] = static_cast<float>(Darkness(sheet, p, x, y) / 255.0);
  return Blurred(std::move(layer), p, blur);
}

// The printed layer, the writing and the box lines as the picture sees them, each point of the
// picture found on the sheet once for all three.
struct SSeenLayers {
  std::vector<float> printed, written, lines;
};
inline SSeenLayers SeenAll(const SWrittenSheet& sheet, const SProjection& p, double blur) {
  const int32_t w = p.width, h = p.height;
  SSeenLayers seen;
  for (std::vector<float>* layer : {&seen.printed, &seen.written, &seen.lines}) layer->resize(static_cast<size_t>(w) * h);
  // The sheet's inked pixels counted over rectangles (a summed-area table): a tile of the
  // picture whose corners come back to blank paper, a few pixels around, is blank, for the map
  // is smooth over a tile.
  const int32_t sw = sheet.printed.Width(), sh = sheet.printed.Height();
  std::vector<int32_t> sums(static_cast<size_t>(sw + 1) * (sh + 1), 0);
  for (int32_t y = 0; y < sh; ++y)
    for (int32_t x = 0; x < sw; ++x) {
      const size_t at = static_cast<size_t>(y) * sw + x;
      const bool ink = sheet.printed.darkness[at] || sheet.written.darkness[at] || sheet.lines.darkness[at];
      sums[static_cast<size_t>(y + 1) * (sw + 1) + x + 1] = ink + sums[static_cast<size_t>(y) * (sw + 1) + x + 1] +
                                                            sums[static_cast<size_t>(y + 1) * (sw + 1) + x] -
                                                            sums[static_cast<size_t>(y) * (sw + 1) + x];
    }
  const auto blank = [&](double x0, double y0, double x1, double y1) {
    const auto at = [&](double v, int32_t most) { return std::clamp(static_cast<int32_t>(std::floor(v)), 0, most); };
    const int32_t l = at(x0 - 3, sw), t = at(y0 - 3, sh), r = at(x1 + 4, sw), b = at(y1 + 4, sh);
    return sums[static_cast<size_t>(b) * (sw + 1) + r] - sums[static_cast<size_t>(t) * (sw + 1) + r] -
               sums[static_cast<size_t>(b) * (sw + 1) + l] + sums[static_cast<size_t>(t) * (sw + 1) + l] ==
           0;
  };
  constexpr int32_t kTile = 16;
  for (int32_t ty = 0; ty < h; ty += kTile)
    for (int32_t tx = 0; tx < w; tx += kTile) {
      const int32_t ex = std::min(tx + kTile, w) - 1, ey = std::min(ty + kTile, h) - 1;
      double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
      for (const auto& [cx, cy] : {std::array{tx, ty}, std::array{ex, ty}, std::array{tx, ey}, std::array{ex, ey}}) {
        const auto [sx, sy] = p.Back(cx, cy);
        x0 = std::min(x0, sx), y0 = std::min(y0, sy), x1 = std::max(x1, sx), y1 = std::max(y1, sy);
      }
      if (blank(x0, y0, x1, y1)) continue;
      for (int32_t y = ty; y <= ey; ++y)
        for (int32_t x = tx; x <= ex; ++x) {
          const auto [sx, sy] = p.Back(x, y);
          const size_t at = static_cast<size_t>(y) * w + x;
          seen.printed[at] = static_cast<float>(DarknessAt(sheet.printed, sx, sy) / 255.0);
          seen.written[at] = static_cast<float>(DarknessAt(sheet.written, sx, sy) / 255.0);
          seen.lines[at] = static_cast<float>(DarknessAt(sheet.lines, sx, sy) / 255.0);
        }
    }
  seen.printed = Blurred(std::move(seen.printed), p, blur);
  seen.written = Blurred(std::move(seen.written), p, blur);
  seen.lines = Blurred(std::move(seen.lines), p, blur);
  return seen;
}

// The sheet as its picture (32-bit): the printed layer in black, the writing in a pen's blue
// (or black when grey), on paper under the light, with grain and dust.
inline std::unique_ptr<CPixMap> Picture(const SWrittenSheet& sheet, const SProjection& p, const SLook& look,
                                        const SSeenLayers* seen = nullptr) {
  std::mt19937 rng(look.seed);
  auto picture = std::make_unique<CPixMap>(plat::Rect{0, 0, p.width, p.height}, 32);
  std::vector<SColorRGBA> row(static_cast<size_t>(p.width));
  const double paper[3] = {look.colour ? 246.0 : 238.0, look.colour ? 238.0 : 238.0, look.colour ? 222.0 : 238.0};
  const double pen[3] = {look.colour ? 30.0 : 25.0, look.colour ? 45.0 : 25.0, look.colour ? 130.0 : 25.0};
  const double print[3] = {30, 30, 34};
  const std::vector<float> printedLayer = seen ? std::vector<float>{} : Seen(sheet.printed, p, look.blur);
  const std::vector<float> writtenLayer = seen ? std::vector<float>{} : Seen(sheet.written, p, look.blur);
  const std::vector<float>& printedSeen = seen ? seen->printed : printedLayer;
  const std::vector<float>& writtenSeen = seen ? seen->written : writtenLayer;
  for (int32_t y = 0; y < p.height; ++y) {
    for (int32_t x = 0; x < p.width; ++x) {
      // Light from above the sheet's upper left, falling off towards the opposite corner.
      const double u = static_cast<double>(x) / p.width, v = static_cast<double>(y) / p.height;
      const double light = 1.0 - look.unevenLight * (0.6 * (u * u + v * v) / 2 + 0.4 * v);
      const size_t at = static_cast<size_t>(y) * p.width + x;
      const double printed = printedSeen[at], written = writtenSeen[at];
      const double grain = static_cast<double>(static_cast<int32_t>(rng() % static_cast<uint32_t>(2 * look.grain + 1)) - look.grain);
      uint8_t c[3];
      for (int k = 0; k < 3; ++k) {
        double value = paper[k];
        value += (print[k] - value) * printed;
        value += (pen[k] - value) * written;
        c[k] = static_cast<uint8_t>(std::clamp(value * light + grain, 0.0, 255.0));
      }
      if (!look.colour) c[0] = c[1] = c[2] = static_cast<uint8_t>((c[0] + c[1] + c[2]) / 3);
      row[static_cast<size_t>(x)] = SColorRGBA(255, c[0], c[1], c[2]);
    }
    picture->PutRowRGBA(0, y, p.width, row.data());
  }
  for (int32_t k = 0; k < p.width * p.height / 20000; ++k) {
    const int32_t x = static_cast<int32_t>(rng() % static_cast<uint32_t>(p.width - 2));
    const int32_t y = static_cast<int32_t>(rng() % static_cast<uint32_t>(p.height - 2));
    picture->SetPixel(x, y, 0xff505050u);
  }
  return picture;
}

// Where a rectangle of the sheet lands: the box of its four corners in the picture.
inline plat::Rect Mapped(const SProjection& p, const plat::Rect& r, int32_t shrink = 0) {
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  for (const double x : {static_cast<double>(r.left), static_cast<double>(r.right)})
    for (const double y : {static_cast<double>(r.top), static_cast<double>(r.bottom)}) {
      x0 = std::min(x0, p.X(x, y)), x1 = std::max(x1, p.X(x, y));
      y0 = std::min(y0, p.Y(x, y)), y1 = std::max(y1, p.Y(x, y));
    }
  return {static_cast<int32_t>(std::ceil(x0)) + shrink, static_cast<int32_t>(std::ceil(y0)) + shrink,
          static_cast<int32_t>(std::floor(x1)) - shrink, static_cast<int32_t>(std::floor(y1)) - shrink};
}

}  // namespace writtensheets
