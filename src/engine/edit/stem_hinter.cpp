// The automatic stem hinter: edges from the outline, stems from facing edges, ghost stems
// from the zones.

#include "engine/edit/stem_hinter.h"

#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"
#include "engine/outline/master_view.h"
#include "engine/outline/node_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

int32_t Sign(int32_t v) { return (v > 0) - (v < 0); }

// An edge's length is signed, and its sign tells which way the outline runs along it.
int32_t DirectionOf(const STEMEDGE& e) { return Sign(e.length); }

// Two edges face each other if they run in opposite directions and their spans overlap in at least
// one of the 256 coverage cells.
bool EdgesFacing(const GROWARRAY<STEMEDGE>& edges, int32_t a, int32_t b) {
  const STEMEDGE& x = edges.Data()[a];
  const STEMEDGE& y = edges.Data()[b];
  if (DirectionOf(x) == DirectionOf(y)) return false;
  for (int32_t k = 0; k < 32; ++k)
    if (x.coverage[k] & y.coverage[k]) return true;
  return false;
}

// Searches upwards, starting after from, for an edge facing a. Returns -1 when none is left, also
// for an empty list or when from is already the last edge.
int32_t NextFacingEdge(const GROWARRAY<STEMEDGE>& edges, int32_t a, int32_t from) {
  const int32_t last = edges.Count() - 1;
  if (from < 0 || from >= last || a < 0 || a > last) return -1;
  for (int32_t i = from + 1; i <= last; ++i)
    if (EdgesFacing(edges, a, i)) return i;
  return -1;
}

int32_t PrevFacingEdge(const GROWARRAY<STEMEDGE>& edges, int32_t a, int32_t from) {
  if (from <= 0 || from > edges.Count() - 1 || a < 0 || a >= edges.Count()) return -1;
  for (int32_t i = from - 1; i >= 0; --i)
    if (EdgesFacing(edges, a, i)) return i;
  return -1;
}

// Returns the count, not -1, when there is none; Pair's upward loop ends on that value.
int32_t NextSameDirection(const GROWARRAY<STEMEDGE>& edges, int32_t a) {
  for (int32_t i = a + 1; i < edges.Count(); ++i)
    if (DirectionOf(edges.Data()[i]) == DirectionOf(edges.Data()[a])) return i;
  return edges.Count();
}

int32_t PrevSameDirection(const GROWARRAY<STEMEDGE>& edges, int32_t a) {
  for (int32_t i = a - 1; i >= 0; --i)
    if (DirectionOf(edges.Data()[i]) == DirectionOf(edges.Data()[a])) return i;
  return -1;
}

// The list is flat, with one entry per master for each stem. With two masters and master 1, the
// entries looked at are 1, 3, 5 and so on.
bool OnStemEdge(const std::vector<STEM>& collected, int32_t masters, int32_t master, int32_t y) {
  for (size_t i = master; i < collected.size(); i += masters)
    if (collected[i].position == y || collected[i].Edge() == y) return true;
  return false;
}

}  // namespace

AUTOHINTPARAMS PreferredAutoHintParams() { return AutoHintParamsOf(EnginePrefs()); }

STEMHINTER::STEMHINTER(GLYPH* g, int32_t m, const STEM* zoneList, int32_t count, const AUTOHINTPARAMS* p)
    : glyph(g), params(p) {
  for (STEM& z : zones) z = {0, 21};
  box.SetEmpty();
  if (glyph) {
    masters = glyph->Masters();
    master = std::clamp(m, 0, masters - 1);
    hEdges.Reserve(100);
    vEdges.Reserve(100);
    MASTERVIEW view(master, nullptr);
    glyph->GetBounds(view, &box, nullptr, 0, 0);
    // Maps the glyph's box into a 256 by 256 grid, so that a coordinate along an edge becomes a
    // cell number in its coverage bits.
    if (!box.IsEmpty()) placement.Fit({0, 0, 256, 256}, IRECT::FromBounds(box), 0, 0, 0, 0, 1.0);
  }
  if (zoneList) {
    // Two places stay free for the zones of the glyph's lowest and highest points, which Run
    // appends.
    zoneCount = std::clamp(count, 0, kZoneRoom - 2);
    std::copy(zoneList, zoneList + zoneCount, zones);
  }
}

PACKEDPOINT STEMHINTER::PointOf(int32_t node, int32_t j, int32_t m) const {
  return noderecords::PointOf(*glyph, node, j, m);
}

// Starts a new edge when index is negative, otherwise merges the span into an existing one. The
// caller must have set spanScale and spanOffset for the axis the span runs along.
void STEMHINTER::MarkSpan(GROWARRAY<STEMEDGE>& edges, int32_t index, int32_t position, int32_t start,
                          int32_t end, int32_t node) const {
  STEMEDGE edge;
  if (index < 0) {
    std::memset(&edge, 0, sizeof edge);
    edge.position = position;
  } else {
    edge = edges.Data()[index];
    // The merged edge takes the position of the longer part. If an edge of length 100 at 500 gains
    // a span of 150 at 505, it moves to 505 and its length becomes 250.
    if (std::abs(int64_t{start} - end) > std::abs(int64_t{edge.length})) edge.position = position;
  }
  int32_t c1 = RoundToInt32(start * spanScale) + spanOffset;
  int32_t c2 = RoundToInt32(end * spanScale) + spanOffset;
  // Coverage doesn't depend on direction; the sign is kept only in the length.
  if (c1 > c2) std::swap(c1, c2);
  // One cell is left off at each end, so spans that merely touch don't count as overlapping. A
  // span from cell 10 to 20 marks 11 to 19, and one from 10 to 12 marks nothing. Cell 19 is bit
  // 0x10 of byte 2.
  if (c1 + 1 < c2 - 1) {
    // Cells past either end of the box land in the end bytes; a few rounds of 8 fill them.
    for (int32_t k = std::max(c1 + 1, -16), last = std::min(c2 - 1, 256 + 16); k <= last; ++k)
      edge.coverage[std::clamp(k / 8, 0, 31)] |= static_cast<uint8_t>(0x80 >> (((k % 8) + 8) % 8));
  }
  edge.length += end - start;
  edge.node = node;
  if (index < 0)
    edges.Append(&edge, 1);
  else
    edges.Data()[index] = edge;
}

// Gives the first match, not the nearest. The limit is strict: with a tolerance of 12, positions
// 11 apart match and positions 12 apart don't. Asking for the same direction keeps merged lengths
// from cancelling out.
int32_t STEMHINTER::FindEdge(const GROWARRAY<STEMEDGE>& edges, int32_t position, int32_t direction) const {
  for (int32_t i = 0; i < edges.Count(); ++i) {
    const STEMEDGE& e = edges.Data()[i];
    if (e.length != 0 && std::abs(int64_t{e.position} - position) < tolerance && DirectionOf(e) == direction)
      return i;
  }
  return -1;
}

// Files a nearly vertical or horizontal segment as an edge and drops any other. Kind 0 is a
// straight segment; kind 1 is a handle whose on-curve point is a, kind 2 one whose on-curve point
// is b.
void STEMHINTER::AddSegmentEdge(PACKEDPOINT a, PACKEDPOINT b, int32_t node, int32_t kind, int32_t extremum) {
  if (a == b) return;
  const DPOINT u = NormalizeVector({double(b.x) - a.x, double(b.y) - a.y});
  // A handle stands for the flat part of its curve and is stretched away from its on-curve point,
  // more at an extremum. A handle from 100 to 200 counts as reaching 230, or 330 at an extremum.
  const double f = extremum ? 2.3 : 1.3;
  int32_t ax = a.x, ay = a.y, bx = b.x, by = b.y;
  // On a unit vector, 0.08 allows a slope of about 4.6 degrees off the axis.
  if (std::fabs(u.x) < 0.08 && u.y != 0) {
    // A slightly slanted line sits at its middle, so one from x 100 to x 104 gives 102. A handle
    // instead takes the coordinate of its on-curve point.
    int32_t position = (ax + bx) / 2;
    if (kind == 1) {
      position = ax;
      by = ay + RoundToInt32(f * (by - ay));
    } else if (kind == 2) {
      position = bx;
      ay = by - RoundToInt32(f * (by - ay));
    }
    // MarkSpan reads these two, so they must be set before the call; a vertical edge is measured
    // along y.
    spanScale = placement.sy;
    spanOffset = placement.dy;
    MarkSpan(vEdges, FindEdge(vEdges, position, Sign(by - ay)), position, ay, by, node);
  } else if (std::fabs(u.y) < 0.08 && u.x != 0) {
    int32_t position = (ay + by) / 2;
    if (kind == 1) {
      position = ay;
      bx = ax + RoundToInt32(f * (bx - ax));
    } else if (kind == 2) {
      position = by;
      ax = bx - RoundToInt32(f * (bx - ax));
    }
    spanScale = placement.sx;
    spanOffset = placement.dx;
    MarkSpan(hEdges, FindEdge(hEdges, position, Sign(bx - ax)), position, ax, bx, node);
    // Only an exactly horizontal segment is matched with the zones, though slightly sloping ones
    // still become edges.
    if (u.y == 0) {
      const int32_t zone = FindStemAt(zones, zoneCount, position);
      if (zone >= 0) {
        ZONEHIT hit = {node, zone, position};
        zoneHits.Append(&hit, 1);
      }
    }
  }
}

// Tells whether two curves meet at an extremum: the handles at the join lie on one line, exactly
// along an axis, and both far controls are on the same side of it. With a vertical tangent at x
// 500, far controls at 400 and 420 qualify, while 400 and 600 mean the outline crosses over.
bool STEMHINTER::IsExtremeJoin(int32_t in, int32_t out) const {
  const PACKEDPOINT p = PointOf(in, 0, master);
  const PACKEDPOINT inFar = PointOf(in, 1, master), inNear = PointOf(in, 2, master);
  const PACKEDPOINT outNear = PointOf(out, 1, master), outFar = PointOf(out, 2, master);
  if (!(p - inNear).IsParallel(outNear - p)) return false;
  const DPOINT u = NormalizeShortVector(outNear - inNear);
  if (u.x == 0 && u.y != 0) return Sign(p.x - inFar.x) == Sign(p.x - outFar.x);
  if (u.y == 0 && u.x != 0) return Sign(p.y - inFar.y) == Sign(p.y - outFar.y);
  return false;
}

// Feeds the outline to AddSegmentEdge and notes the nodes at the box's lowest and highest y. The
// two box zones must already be the last in zones, in that order, because they are addressed from
// the end.
void STEMHINTER::WalkNodes() {
  const int32_t n = glyph->NodeCount();
  PACKEDPOINT previous = {0, 0};
  int32_t move = -1;  // the current contour's move node; -1: none
  bool afterOffCurve = false;
  // Adds the segment back to the move node. It relies on previous still being the contour's last
  // point, so it has to run before previous is updated. If the contour already ends on its start,
  // the segment has no length and AddSegmentEdge drops it.
  auto closeContour = [&](int32_t end) {
    if (move >= 0 && end - move > 1)
      AddSegmentEdge(previous, PointOf(move, 0, master), move, afterOffCurve ? 2 : 0, 0);
  };
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* node = glyph->GetNode(i);
    const uint8_t kind = NODE::Kind(node);
    const PACKEDPOINT current = PointOf(i, 0, master);
    auto hitZone = [&](int32_t zone) {
      ZONEHIT hit = {i, zone, current.y};
      zoneHits.Append(&hit, 1);
    };
    // A node without points stands at no height.
    if (NODE::PointCount(node) > 0) {
      if (current.y == box.yMin) hitZone(zoneCount - 2);
      if (current.y == box.yMax) hitZone(zoneCount - 1);
    }
    switch (kind) {
      case NODE_LINE:
        AddSegmentEdge(previous, current, i, afterOffCurve ? 2 : 0, 0);
        afterOffCurve = false;
        break;
      case NODE_MOVE:
        // A contour is closed when the next move node turns up; the last one is closed after the
        // loop.
        closeContour(i);
        if (NODE::Header(node) & NODE_OPEN) {
          // Open contours take no part: their nodes are passed over.
          move = -1;
          while (i + 1 < n && NODE::Kind(glyph->GetNode(i + 1)) != NODE_MOVE) ++i;
          continue;
        }
        move = i;
        afterOffCurve = false;
        break;
      case NODE_OFFCURVE:
      case NODE_OFFCURVE_START:
        AddSegmentEdge(previous, current, i, 1, 0);
        afterOffCurve = true;
        break;
      case NODE_CURVE: {
        const bool atStart = i > 0 && NODE::Kind(glyph->GetNode(i - 1)) == NODE_CURVE && IsExtremeJoin(i - 1, i);
        int32_t next = i + 1;
        // After the contour's last node there is a following curve only if that node lies on the
        // start, and then it is the one after the move node. Otherwise a closing line comes
        // between.
        if (move >= 0 && glyph->FindContourEnd(i) == i) {
          next = -1;
          if (NODE::SamePosition(node, glyph->GetNode(move), masters)) next = move + 1;
        }
        // Testing next against i keeps a contour made of a single curve from being joined to
        // itself.
        const bool atEnd = next >= 0 && next < n && next != i && NODE::Kind(glyph->GetNode(next)) == NODE_CURVE &&
                           IsExtremeJoin(i, next);
        // The first handle starts at the previous node's on-curve point, so the edge is recorded
        // under i - 1; the second ends at node i itself.
        AddSegmentEdge(previous, PointOf(i, 1, master), i - 1, 1, atStart);
        AddSegmentEdge(PointOf(i, 2, master), current, i, 2, atEnd);
        break;
      }
      default:
        break;
    }
    previous = current;
  }
  closeContour(n);
}

// Packs the edges that are long enough to the front, cuts off the rest and sorts by position. Pair
// depends on that order, and indices taken earlier no longer hold.
void STEMHINTER::DropShortEdges(GROWARRAY<STEMEDGE>& edges, int32_t minimum) {
  int32_t kept = 0;
  for (int32_t i = 0; i < edges.Count(); ++i)
    if (std::abs(int64_t{edges.Data()[i].length}) >= minimum) edges.Data()[kept++] = edges.Data()[i];
  edges.RemoveRange(kept, edges.Count() - kept, 0);
  std::stable_sort(edges.Data(), edges.Data() + edges.Count(),
                   [](const STEMEDGE& a, const STEMEDGE& b) { return a.position < b.position; });
}

// Answers 0 for a stem, 1 for edges too close together, where a farther partner may still fit, and
// 2 for a pair too far apart or too wide for its length, where the search stops.
int32_t STEMHINTER::Classify(const GROWARRAY<STEMEDGE>& edges, int32_t a, int32_t b, int32_t minStem,
                             int32_t maxStem, double maxRatio) const {
  const STEMEDGE& x = edges.Data()[a];
  const STEMEDGE& y = edges.Data()[b];
  const int64_t distance = std::abs(int64_t{x.position} - y.position);
  const int64_t longer = std::max(std::abs(int64_t{x.length}), std::abs(int64_t{y.length}));
  // The limits are in thousandths of the em. With 2048 units, a minimum of 20 becomes 40.96 and is
  // cut to 40.
  const double k = unitsPerEm * 0.001;
  if (distance > static_cast<int64_t>(k * maxStem)) return 2;
  if (distance < static_cast<int64_t>(k * minStem)) return 1;
  if (longer == 0 || static_cast<double>(distance / longer) > maxRatio) return 2;
  return 0;
}

int32_t STEMHINTER::ClassifyVPair(int32_t a, int32_t b) const {
  return Classify(vEdges, a, b, params->minVStem, params->maxVStem, params->maxVRatio);
}

int32_t STEMHINTER::ClassifyHPair(int32_t a, int32_t b) const {
  return Classify(hEdges, a, b, params->minHStem, params->maxHStem, params->maxHRatio);
}

// Takes one value per master and creates the glyph's hints on first need. A stem already present
// is refused, so the two passes of Pair can propose the same stem without doubling it.
bool STEMHINTER::AddStem(int32_t type, STEM* values, std::vector<STEM>& collected) {
  GLYPHHINTS* hints = glyph->hints.get();
  if (!hints) {
    hints = glyph->EnsureHints();
    hints->hStems.Reserve(100);
    hints->vStems.Reserve(100);
  }
  if (hints->FindStem(type, values) >= 0) return false;
  hints->AddStem(type, values);
  collected.insert(collected.end(), values, values + masters);
  return true;
}

void STEMHINTER::AddVerticalStem(int32_t a, int32_t b) {
  STEM values[kMasterCapacity];
  const STEMEDGE& x = vEdges.Data()[a];
  const STEMEDGE& y = vEdges.Data()[b];
  for (int32_t i = 0; i < masters; ++i) {
    // A merged position is known only for the master being hinted. With several masters, each
    // takes the coordinate of the edge's node instead.
    const int32_t p = masters == 1 ? x.position : PointOf(x.node, 0, i).x;
    const int32_t q = masters == 1 ? y.position : PointOf(y.node, 0, i).x;
    values[i] = {Wrap16(p), Wrap16(q - p)};
    // Pair's downward pass gives the upper edge first, as in 480 and 400 with width -80. Turning
    // it round gives the same stem as the upward pass, so AddStem can recognise it.
    if (values[i].width < 0) values[i].Reverse();
  }
  AddStem(kVertical, values, vCollected);
}

void STEMHINTER::AddHorizontalStemFromEdges(int32_t a, int32_t b) {
  STEM values[kMasterCapacity];
  const STEMEDGE& x = hEdges.Data()[a];
  const STEMEDGE& y = hEdges.Data()[b];
  for (int32_t i = 0; i < masters; ++i) {
    const int32_t p = masters == 1 ? x.position : PointOf(x.node, 0, i).y;
    const int32_t q = masters == 1 ? y.position : PointOf(y.node, 0, i).y;
    values[i] = {Wrap16(p), Wrap16(q - p)};
  }
  AddHorizontalStem(values);
}

void STEMHINTER::AddHorizontalStem(const STEM* given) {
  STEM values[kMasterCapacity];
  for (int32_t i = 0; i < masters; ++i) {
    values[i] = given[i];
    // Ghost stems are known by their two special widths, which must be stored as they are.
    if (values[i].width < 0 && values[i].width != kGhostBottomWidth && values[i].width != kGhostTopWidth)
      values[i].Reverse();
  }
  AddStem(kHorizontal, values, hCollected);
}

// Pairs edges sorted by position, first upwards from the lowest edge, then downwards from the
// highest. Edges at 0, 80, 400 and 480 with alternating directions, overlapping and within the
// limits, give 0 to 80 and 400 to 480 going up, and the same two again coming down.
template <typename Classifier, typename Add>
void STEMHINTER::Pair(GROWARRAY<STEMEDGE>& edges, Classifier classify, Add add) {
  const int32_t n = edges.Count();
  int32_t d = 0;
  int32_t w = NextFacingEdge(edges, d, 0);
  while (d < n - 1 && w != -1) {
    const int32_t c = classify(d, w);
    // Too close: keep this edge and try the next facing one. With any other answer the pass goes
    // on to the next edge of the same direction.
    if (c == 1) {
      w = NextFacingEdge(edges, d, w);
      continue;
    }
    if (c == 0) add(d, w);
    d = NextSameDirection(edges, d);
    w = NextFacingEdge(edges, d, d);
  }
  int32_t e = n - 1;
  int32_t m = PrevFacingEdge(edges, e, e);
  while (e > 0 && m != -1) {
    const int32_t c = classify(e, m);
    if (c == 1) {
      m = PrevFacingEdge(edges, e, m);
      continue;
    }
    if (c == 0) add(e, m);
    e = PrevSameDirection(edges, e);
    m = e <= 0 ? -1 : PrevFacingEdge(edges, e, e);
  }
}

// Adds a ghost stem for each zone hit whose height isn't already on a stem's edge. It has to come
// after the pairing, so that real stems take precedence.
void STEMHINTER::AddGhosts() {
  for (int32_t k = 0; k < zoneHits.Count(); ++k) {
    const ZONEHIT hit = zoneHits.Data()[k];
    if (hit.zone < 0 || hit.zone >= zoneCount || hit.node < 0 || hit.node >= glyph->NodeCount()) continue;
    // AddStem also puts new ghosts into this list, so later hits are compared with them as well.
    if (OnStemEdge(hCollected, masters, master, PointOf(hit.node, 0, master).y)) continue;
    // The sign of a zone's width tells the side: zero or less is a top zone. The box's own zones
    // have widths 1 for the bottom and -1 for the top.
    const bool top = zones[hit.zone].width <= 0;
    STEM values[kMasterCapacity];
    for (int32_t i = 0; i < masters; ++i) {
      const int32_t y = PointOf(hit.node, 0, i).y;
      // A top ghost is placed on the node, a bottom one 21 units above it: a top hit at 700 gives
      // 700, a bottom hit at 0 gives 21.
      values[i] = top ? STEM{Wrap16(y), kGhostTopWidth} : STEM{Wrap16(y + 21), kGhostBottomWidth};
    }
    AddHorizontalStem(values);
  }
}

// Does nothing without a glyph or parameters. The steps build on each other: zones, edges, pairs,
// then ghosts. A hinter serves for one run, since this appends two zones and the constructor keeps
// room for just two.
void STEMHINTER::Run() {
  if (!glyph || !params) return;
  // Whole-number arithmetic: 12 units for an em of 1000, 24 for 2048.
  tolerance = unitsPerEm * 12 / 1000;
  // Without the option, existing stems stay and the new ones are added to them.
  if (EnginePrefs().hintOption && glyph->hints) {
    GLYPHHINTS& h = *glyph->hints;
    h.hStems.Clear();
    h.vStems.Clear();
    for (int32_t type : {kHorizontal, kVertical})
      if (h.Links(type)) h.Links(type)->Clear();
    h.replacement.Clear();
  }
  if (glyph->NodeCount() == 0) return;
  zones[zoneCount++] = {box.yMin, 1};
  zones[zoneCount++] = {box.yMax, -1};
  // Stems that were kept are gathered first, so that AddGhosts sees their edges too.
  if (glyph->hints) {
    STEMARRAY h(masters, 1), v(masters, 1);
    int32_t hc = 0, vc = 0;
    glyph->hints->CollectStems(glyph, h, v, &hc, &vc, nullptr, false);
    // The count is in stems and the storage holds one entry per master, hence the multiplication.
    hCollected.assign(h.Data(), h.Data() + static_cast<size_t>(std::min(hc, h.Count())) * masters);
    vCollected.assign(v.Data(), v.Data() + static_cast<size_t>(std::min(vc, v.Count())) * masters);
  }
  WalkNodes();
  const double k = unitsPerEm * 0.001;
  DropShortEdges(vEdges, static_cast<int32_t>(k * params->minVEdge));
  DropShortEdges(hEdges, static_cast<int32_t>(k * params->minHEdge));
  Pair(vEdges, [this](int32_t a, int32_t b) { return ClassifyVPair(a, b); },
       [this](int32_t a, int32_t b) { AddVerticalStem(a, b); });
  Pair(hEdges, [this](int32_t a, int32_t b) { return ClassifyHPair(a, b); },
       [this](int32_t a, int32_t b) { AddHorizontalStemFromEdges(a, b); });
  AddGhosts();
  hCollected.clear();
  vCollected.clear();
  if (glyph->hints) {
    glyph->hints->vStems.Compact(1);
    glyph->hints->hStems.Compact(1);
  }
}
