// Vertical metrics and alignment zones measured on reference glyphs of Latin, Greek and
// Cyrillic designs (Cyrillic letters by their afii names).

#include "engine/glyph/glyph.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/mm_design.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

namespace {

using NAMES = std::initializer_list<const char*>;

constexpr NAMES kAscender = {"b", "d", "l", "k"};
constexpr NAMES kDescender = {"p", "q", "afii10082"};
constexpr NAMES kXHeightMeasure = {"x", "y", "v", "w"};
constexpr NAMES kCapHeightMeasure = {"H", "I", "K", "L", "B", "E", "F"};
constexpr NAMES kBaselineOvershoot = {"U", "V", "afii10032", "C", "G", "O", "Theta"};
constexpr NAMES kXHeight = {"kappa", "afii10087", "y", "v", "w", "x"};
constexpr NAMES kXHeightOvershoot = {"rho", "afii10065", "afii10080", "a", "c", "e", "o"};
constexpr NAMES kCapHeight = {"Epsilon", "E", "afii10031", "K", "L", "H", "I"};
constexpr NAMES kCapHeightOvershoot = {"A", "Theta", "afii10032", "C", "G", "O"};
constexpr NAMES kDescenderZone = {"afii10082", "rho", "p", "q"};
constexpr NAMES kDescenderOvershoot = {"eta", "afii10085", "g"};

// A reference glyph's bottom and top in every master, when it exists and has a shape.
struct REFERENCE {
  std::array<int32_t, kMasterCapacity> bottom{};
  std::array<int32_t, kMasterCapacity> top{};
};

// Fails before writing to out, and on success fills the entries of the masters asked for, so
// ForEachReference can reuse one record without old values showing through.
bool Measure(const FONT& font, const char* name, int32_t masters, REFERENCE& out) {
  int32_t index;
  if (!font.FindGlyphByName(name, &index, true)) return false;
  const GLYPH* g = font.GetGlyph(index);
  if (!g || !g->HasData(0x4000)) return false;
  for (int32_t m = 0; m < masters; ++m) {
    BOUNDS box;
    // A glyph with fewer masters than the design repeats its last one.
    g->GetMasterBounds(std::min(m, g->Masters() - 1), &box, font.glyphs.get(), 0, 0);
    // An empty box counts as 0, which cannot move a maximum or minimum that starts from 0.
    if (box.IsEmpty()) box = {0, 0, 0, 0};
    out.bottom[static_cast<size_t>(m)] = box.yMin;
    out.top[static_cast<size_t>(m)] = box.yMax;
  }
  return true;
}

// Calls f(reference) for every glyph of the list that counts.
template <typename F>
void ForEachReference(const FONT& font, NAMES names, int32_t masters, F f) {
  REFERENCE r;
  for (const char* name : names)
    if (Measure(font, name, masters, r)) f(r);
}

// Keeps an overshoot zone's far edge only when it lies near its base: a glyph that reaches
// more than 30 % beyond it (or a base that is not above 0, from a master without the glyph)
// leaves the edge on the base.
int32_t Overshoot(int32_t current, int32_t base, int32_t edge, bool below) {
  // A rejected glyph gives back the base and not current, so it also drops what earlier glyphs of
  // the list contributed, and the order of the list matters. With base 500 an edge of 512 is kept
  // (0.024) and one of 700 is not (0.4).
  if (below ? edge > base : edge < base) return base;
  if (below ? base >= 0 : base <= 0) return base;
  // Below the baseline both terms are negative, so one comparison serves both directions: base
  // -200 and edge -212 give 0.06.
  if (static_cast<double>(edge - base) / base > 0.3) return base;
  return below ? std::min(current, edge) : std::max(current, edge);
}

}  // namespace

// Bits 1, 2, 4 and 8 of flags ask for ascender, descender, x-height and cap height. A metric comes
// from the extreme of its reference glyphs in the given master, and keeps its old value when none
// of them reaches beyond 0.
void FONT::MeasureVerticalMetrics(int32_t master, int32_t flags) {
  const int32_t masters = design->MasterCount();
  if (master < 0 || master >= masters || master >= kMasterCapacity) return;
  MASTERINFO& mi = masterInfo[master];
  const size_t m = static_cast<size_t>(master);
  auto highest = [&](NAMES names) {
    int32_t v = 0;
    ForEachReference(*this, names, masters, [&](const REFERENCE& r) { v = std::max(v, r.top[m]); });
    return v;
  };
  if (flags & 1)
    if (int32_t v = highest(kAscender); v > 0) {
      mi.ascender = v;
      SetModified(1);
    }
  if (flags & 2) {
    int32_t v = 0;
    ForEachReference(*this, kDescender, masters, [&](const REFERENCE& r) { v = std::min(v, r.bottom[m]); });
    if (v < 0) {
      mi.descender = v;
      SetModified(1);
    }
  }
  if (flags & 4)
    if (int32_t v = highest(kXHeightMeasure); v > 0) {
      mi.xHeight = v;
      SetModified(1);
    }
  if (flags & 8)
    if (int32_t v = highest(kCapHeightMeasure); v > 0) {
      mi.capHeight = v;
      SetModified(1);
    }
}

// Collects zone edges in one row of cells per master, then writes neighbouring cells as the low
// and high edge of a zone. Existing blue values are left alone. The baseline pair is there from
// the start, so a font without any of the reference glyphs gets the pair 0 0.
void FONT::BuildAlignmentZones() {
  if (info.blueValuesCount > 0) return;
  const int32_t masters = std::min(design->MasterCount(), kMasterCapacity);
  std::vector<std::array<int32_t, 20>> rows(static_cast<size_t>(masters));
  for (auto& row : rows) row.fill(0);
  auto row = [&](int32_t m) -> std::array<int32_t, 20>& { return rows[static_cast<size_t>(m)]; };

  // Baseline: a deep serif below 3 % of the em does not count.
  const int32_t cutoff = -(30 * static_cast<int32_t>(info.unitsPerEm) / 1000);
  // With 1000 units per em the cutoff is -30: a bottom of -12 lowers cell 0, one of -200 is passed
  // over. Cell 1 stays 0, the baseline itself.
  ForEachReference(*this, kBaselineOvershoot, masters, [&](const REFERENCE& r) {
    for (int32_t m = 0; m < masters; ++m)
      if (int32_t b = r.bottom[static_cast<size_t>(m)]; b >= cutoff) row(m)[0] = std::min(row(m)[0], b);
  });
  int32_t n = 2;

  // The height zones: a height from one list, its overshoot from another.
  auto heightZone = [&](NAMES heights, NAMES overshoots) {
    bool found = false;
    ForEachReference(*this, heights, masters, [&](const REFERENCE& r) {
      for (int32_t m = 0; m < masters; ++m) {
        row(m)[static_cast<size_t>(n)] = std::max(row(m)[static_cast<size_t>(n)], r.top[static_cast<size_t>(m)]);
        found = found || row(m)[static_cast<size_t>(n)] > 0;
      }
    });
    // n has not moved, so a height that was not found takes up no cells.
    if (!found) return;
    bool any = false;
    ForEachReference(*this, overshoots, masters, [&](const REFERENCE& r) {
      if (!any) {
        any = true;
        // From here n is the overshoot cell and n - 1 the height it is measured against.
        ++n;
      }
      for (int32_t m = 0; m < masters; ++m) {
        auto& v = row(m);
        v[static_cast<size_t>(n)] =
            Overshoot(v[static_cast<size_t>(n)], v[static_cast<size_t>(n - 1)], r.top[static_cast<size_t>(m)], false);
      }
    });
    // Stepping past the overshoot cell is what makes the zone count. n grows by two or not at all,
    // so it stays even for the pairing below.
    if (any) ++n;
  };
  heightZone(kXHeight, kXHeightOvershoot);
  heightZone(kCapHeight, kCapHeightOvershoot);

  for (auto& v : rows) std::sort(v.begin(), v.begin() + n);

  // Zones that touch in any master become one.
  std::vector<int32_t> pairs = {0};
  for (int32_t p = 1; p < n / 2; ++p) {
    const int32_t last = pairs.back();
    bool touches = false;
    for (int32_t m = 0; m < masters; ++m) touches = touches || row(m)[2 * p] == row(m)[2 * last + 1];
    if (touches) {
      // The merge is made in every master, even where the zones do not touch, so that pair numbers
      // keep matching across masters. Pairs 500 512 and 512 700 become 500 700.
      for (int32_t m = 0; m < masters; ++m) row(m)[2 * last + 1] = row(m)[2 * p + 1];
    } else {
      pairs.push_back(p);
    }
  }
  // The rows are sorted upwards, so pairs over the limit are lost from the top.
  const int32_t kept = std::min(static_cast<int32_t>(pairs.size()), FONTINFO::kMaxBlueValues / 2);
  for (int32_t m = 0; m < masters; ++m)
    for (int32_t k = 0; k < kept; ++k) {
      masterInfo[m].blueValues[2 * k] = row(m)[2 * pairs[static_cast<size_t>(k)]];
      masterInfo[m].blueValues[2 * k + 1] = row(m)[2 * pairs[static_cast<size_t>(k)] + 1];
    }
  info.blueValuesCount = 2 * kept;

  if (info.otherBluesCount <= 0) {
    // The rows are used again: cell 0 is now the descender line and cell 1 its overshoot.
    for (auto& v : rows) v.fill(0);
    bool found = false;
    ForEachReference(*this, kDescenderZone, masters, [&](const REFERENCE& r) {
      for (int32_t m = 0; m < masters; ++m) {
        row(m)[0] = std::min(row(m)[0], r.bottom[static_cast<size_t>(m)]);
        found = found || row(m)[0] < 0;
      }
    });
    if (found) {
      // Without an overshoot glyph the zone is the descender line itself.
      for (int32_t m = 0; m < masters; ++m) row(m)[1] = row(m)[0];
      ForEachReference(*this, kDescenderOvershoot, masters, [&](const REFERENCE& r) {
        for (int32_t m = 0; m < masters; ++m) row(m)[1] = Overshoot(row(m)[1], row(m)[0], r.bottom[static_cast<size_t>(m)], true);
      });
      // The overshoot lies below the line, while a stored pair has its low edge first: a line at
      // -200 with an overshoot at -212 becomes -212 -200.
      for (int32_t m = 0; m < masters; ++m) {
        masterInfo[m].otherBlues[0] = std::min(row(m)[0], row(m)[1]);
        masterInfo[m].otherBlues[1] = std::max(row(m)[0], row(m)[1]);
      }
      info.otherBluesCount = 2;
    }
  }
  SetModified(1);
}
