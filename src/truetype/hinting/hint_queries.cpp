/*
 * Answers questions about an interpreter's command list and about its font's zones and stems,
 * changing nothing. The list searches scan from the front and give the first index that fits, or
 * -1; the yes or no questions give 1 or 0. Zones share one numbering, bottom zones first, so
 * adding a bottom zone shifts the number of every top zone. The comparing methods take a number
 * from this interpreter and one from another, and tell whether both mean the same zone or stem,
 * which is how commands move between fonts.
 */
#include "truetype/hinting/hint_interpreter.h"

#include "outlinefont/font/font.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Zones in font units numbered bottom zones first.
bool ZoneByNumber(const TTH_INTERPRETER& in, int32_t number, TTH_ZONE* zone, bool* top) {
  const auto bottoms = static_cast<int32_t>(in.fontBottomZones.size());
  if (number < 0) return false;
  if (number < bottoms) {
    *zone = in.fontBottomZones[static_cast<size_t>(number)];
    *top = false;
    return true;
  }
  // With 2 bottom and 3 top zones, number 3 is top zone 1 and number 5 is out of range.
  if (number - bottoms < static_cast<int32_t>(in.fontTopZones.size())) {
    *zone = in.fontTopZones[static_cast<size_t>(number - bottoms)];
    *top = true;
    return true;
  }
  return false;
}

// The font's own record of a stem, which holds the thresholds. Null without a font or when its
// list is shorter than the index.
const FONTSTEM* StemRecord(const FONT* font, bool horizontal, int32_t index) {
  if (!font || index < 0) return nullptr;
  const GROWARRAY<FONTSTEM>& list = horizontal ? font->ttInfo.hStems : font->ttInfo.vStems;
  return index < list.Count() ? list.Data() + index : nullptr;
}

// Stems are the same when their widths and all four thresholds agree. An index outside its list
// matches nothing, so -1 against -1 gives 0.
int32_t SameStem(const TTH_INTERPRETER& self, const TTH_INTERPRETER& other, bool horizontal, int32_t a, int32_t b) {
  const std::vector<int32_t>& mine = horizontal ? self.fontHStems : self.fontVStems;
  const std::vector<int32_t>& theirs = horizontal ? other.fontHStems : other.fontVStems;
  if (a < 0 || b < 0 || a >= static_cast<int32_t>(mine.size()) || b >= static_cast<int32_t>(theirs.size())) return 0;
  if (TTH_INTERPRETER::StemAt(mine, a) != TTH_INTERPRETER::StemAt(theirs, b)) return 0;
  const FONTSTEM* ra = StemRecord(self.font, horizontal, a);
  const FONTSTEM* rb = StemRecord(other.font, horizontal, b);
  // True just when both records are missing: the widths then decide alone. A record on one side
  // only makes the stems differ.
  if (!ra || !rb) return ra == rb;
  return std::equal(ra->thresholds, ra->thresholds + 4, rb->thresholds);
}

}  // namespace

// params[1] is not compared, so commands that differ only there count as the same.
int32_t TTH_INTERPRETER::FindCommand(int32_t type, int32_t p0, int32_t p2, int32_t p3) const {
  for (int32_t k = 0; k < Count(); ++k) {
    const TTH_COMMAND* c = Command(k);
    if (c->type == type && c->params[0] == p0 && c->params[2] == p2 && c->params[3] == p3) return k;
  }
  return -1;
}

// Finds a delta whose range, widened by the tolerance at both ends, holds both first and last. A
// command for 10 to 14 with tolerance 1 covers a request for 9 to 12 but not one for 8 to 12. A
// shift of 0 accepts any shift.
int32_t TTH_INTERPRETER::FindDelta(int32_t type, int32_t point, int32_t shift, int32_t first, int32_t last,
                                   int32_t tolerance) const {
  for (int32_t k = 0; k < Count(); ++k) {
    const TTH_COMMAND* c = Command(k);
    if (c->type != type || c->params[0] != point || (shift != 0 && c->params[1] != shift)) continue;
    const int64_t low = int64_t{c->params[2]} - tolerance, high = int64_t{c->params[3]} + tolerance;
    if (low <= first && first <= high && low <= last && last <= high) return k;
  }
  return -1;
}

int32_t TTH_INTERPRETER::FindAlign(int32_t horizontal, int32_t point) const {
  for (int32_t k = 0; k < Count(); ++k) {
    const TTH_COMMAND* c = Command(k);
    if (c->params[0] != point) continue;
    if (horizontal ? c->type == TTH_ALIGNH
                   : c->type == TTH_ALIGNTOP || c->type == TTH_ALIGNBOTTOM || c->type == TTH_ALIGNV)
      return k;
  }
  return -1;
}

// The direction is compared by value, not for truth, so pass exactly what IsHorizontal returns. An
// except of -1 leaves no command out.
int32_t TTH_INTERPRETER::FindMover(int32_t horizontal, int32_t except, int32_t point) const {
  for (int32_t k = 0; k < Count(); ++k)
    if (k != except && Command(k)->IsHorizontal() == horizontal && Command(k)->MovesPoint(point)) return k;
  return -1;
}

int32_t TTH_INTERPRETER::FindUser(int32_t horizontal, int32_t except, int32_t point) const {
  for (int32_t k = 0; k < Count(); ++k)
    if (k != except && Command(k)->IsHorizontal() == horizontal && Command(k)->UsesPoint(point)) return k;
  return -1;
}

int32_t TTH_INTERPRETER::MovesPhantomPoint() const {
  const int32_t n = PointCount();
  for (int32_t k = 0; k < Count(); ++k) {
    const TTH_COMMAND* c = Command(k);
    // The last two points are the phantom ones: with 12 points, numbers 10 and 11. Horizontal
    // deltas are tested by their own point as well as through MovesPoint.
    for (int32_t p : {n - 2, n - 1}) {
      if (c->MovesPoint(p)) return 1;
      if ((c->type == TTH_MIDDLEDELTAH || c->type == TTH_FINALDELTAH) && c->params[0] == p) return 1;
    }
  }
  return 0;
}

int32_t TTH_INTERPRETER::HasVerticalCommands() const {
  for (int32_t k = 0; k < Count(); ++k)
    if (Command(k)->IsVertical()) return 1;
  return 0;
}

int32_t TTH_INTERPRETER::HasVerticalDeltas() const {
  for (int32_t k = 0; k < Count(); ++k)
    if (Command(k)->type == TTH_MIDDLEDELTAV || Command(k)->type == TTH_FINALDELTAV) return 1;
  return 0;
}

// A bottom zone reaches down from its position and a top zone up, with 2 units of slack at both
// ends. A bottom zone at 0 of width 15 takes y from -17 to 2. Where zones overlap the first in
// number order wins, so bottom zones go before top ones.
int32_t TTH_INTERPRETER::FindZone(int32_t y) const {
  const int64_t v = y;
  for (size_t z = 0; z < fontBottomZones.size(); ++z) {
    const TTH_ZONE& b = fontBottomZones[z];
    if (v >= int64_t{b.position} - b.width - 2 && v <= int64_t{b.position} + 2) return static_cast<int32_t>(z);
  }
  for (size_t z = 0; z < fontTopZones.size(); ++z) {
    const TTH_ZONE& t = fontTopZones[z];
    if (v >= int64_t{t.position} - 2 && v <= int64_t{t.position} + t.width + 2)
      return static_cast<int32_t>(fontBottomZones.size() + z);
  }
  return -1;
}

int32_t TTH_INTERPRETER::FindStem(int32_t horizontal, int32_t dx, int32_t dy) const {
  // A horizontal distance is measured across vertical stems, hence the crossed lists.
  const std::vector<int32_t>& stems = horizontal ? fontVStems : fontHStems;
  const int64_t want = std::abs(int64_t{horizontal ? dx : dy});
  int32_t best = -1;
  int64_t bestDistance = 0;
  for (size_t j = 0; j < stems.size(); ++j) {
    const int64_t distance = std::abs(stems[j] - want);
    // A strict comparison, so of two equally near stems the lower index stays.
    if (best < 0 || distance < bestDistance) {
      best = static_cast<int32_t>(j);
      bestDistance = distance;
    }
  }
  const int64_t d = want * 64;
  return horizontal ? DropUnfitStemH(best, d) : DropUnfitStemV(best, d);
}

// Measures both ends from the glyph's nodes in the first master, or both from the unhinted points
// when either has no node, so the two sources are not mixed. If neither source has both points the
// distance stays 0, which ends as -1.
int32_t TTH_INTERPRETER::FindStemForLink(int32_t horizontal, int32_t a, int32_t b) const {
  int64_t dx = 0, dy = 0;
  const uint8_t* na = glyph && a >= 0 ? glyph->GetNode(a) : nullptr;
  const uint8_t* nb = glyph && b >= 0 ? glyph->GetNode(b) : nullptr;
  if (na && nb && a < glyph->NodeCount() && b < glyph->NodeCount()) {
    const PACKEDPOINT pa = NODE::Point(na, glyph->Masters(), 0, 0), pb = NODE::Point(nb, glyph->Masters(), 0, 0);
    dx = int64_t{pa.x} - pb.x;
    dy = int64_t{pa.y} - pb.y;
  } else if (a >= 0 && b >= 0 && a < PointCount() && b < PointCount()) {
    const double f = UnitsPerPixel64();
    dx = static_cast<int64_t>((int64_t{unhintedPoints[a].x} - unhintedPoints[b].x) / 64 * f);
    dy = static_cast<int64_t>((int64_t{unhintedPoints[a].y} - unhintedPoints[b].y) / 64 * f);
  }
  // The sign may be lost later, as FindStem takes the absolute value.
  return FindStem(horizontal, static_cast<int32_t>(std::clamp<int64_t>(dx, -32768, 32767)),
                  static_cast<int32_t>(std::clamp<int64_t>(dy, -32768, 32767)));
}

int32_t TTH_INTERPRETER::DropUnfitStem(const std::vector<int32_t>& fontStems, int32_t stem, int64_t d) const {
  if (stem < 0) return stem;
  const int64_t w = int64_t{StemAt(fontStems, stem)} * 64;
  d = std::abs(d);
  // A stem fits from half its width to twice its width: one of 80 units takes distances from 40 to
  // 160. The test for 0 matters for a stem of width 0, which the first comparison would keep.
  return std::min(d, w) < std::abs(d - w) || d == 0 ? -1 : stem;
}

int32_t TTH_INTERPRETER::DropUnfitStemH(int32_t stem, int64_t d) const { return DropUnfitStem(fontVStems, stem, d); }

int32_t TTH_INTERPRETER::DropUnfitStemV(int32_t stem, int64_t d) const { return DropUnfitStem(fontHStems, stem, d); }

// Gives 0 for no match, 1 for the same zone, 2 when the other zone starts at the same position but
// is narrower, and 3 when the caller must widen its zone to cover both.
int32_t TTH_INTERPRETER::CompareZones(const TTH_INTERPRETER& other, int32_t a, int32_t b) const {
  TTH_ZONE za, zb;
  bool topA = false, topB = false;
  if (!ZoneByNumber(*this, a, &za, &topA) || !ZoneByNumber(other, b, &zb, &topB)) return 0;
  // The second form is one zone described from its opposite edge: position 712 with width -12
  // equals position 700 with width 12. Kinds are not looked at yet, so a caller who cares must
  // compare zones of one kind.
  if ((za.position == zb.position && za.width == zb.width) ||
      (za.position == zb.position + zb.width && za.width == -zb.width))
    return 1;
  if (topA != topB) return 0;
  if (za.position == zb.position) return zb.width >= za.width ? 3 : 2;
  auto span = [](const TTH_ZONE& z, bool top) {
    const int64_t far = top ? int64_t{z.position} + z.width : int64_t{z.position} - z.width;
    return std::pair{std::min<int64_t>(z.position, far), std::max<int64_t>(z.position, far)};
  };
  const auto [a0, a1] = span(za, topA);
  const auto [b0, b1] = span(zb, topB);
  // Zones that merely touch count as overlapping, since both ends belong to the span.
  return a0 <= b1 && b0 <= a1 ? 3 : 0;
}

int32_t TTH_INTERPRETER::SameHStem(const TTH_INTERPRETER& other, int32_t a, int32_t b) const {
  return SameStem(*this, other, true, a, b);
}

int32_t TTH_INTERPRETER::SameVStem(const TTH_INTERPRETER& other, int32_t a, int32_t b) const {
  return SameStem(*this, other, false, a, b);
}
