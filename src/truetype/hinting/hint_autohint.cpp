/*
 * Builds the TrueType hinting commands of a glyph from its stem hints. The interpreter first reads
 * the packed glyph into a flat node list, turns the stems into node pairs (links), then has a
 * hinter place nodes in y, then in x, and if asked interpolate sharp corners between them. The
 * passes communicate through the interpreter's command list and a per-node record of what is
 * placed: a step scans the commands made so far to see whether an edge already has a place, so the
 * order of links and passes decides the result. The geometry tests at the top work on the same
 * node list, which must therefore belong to the glyph being hinted.
 */
#include "truetype/hinting/hint_interpreter.h"

#include "engine/glyph/glyph_hints.h"
#include "outlinefont/font/font.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using NodeInfo = TTH_NODE;

// Widened to 64 bits because the square of a 16-bit coordinate difference can pass 32 bits: 65535
// squared is about 4.29 billion. Callers compare with squared limits, 25 for 5 units and 36 for 6,
// so no root is taken.
int64_t SquaredDistance(const NodeInfo& a, const NodeInfo& b) {
  const int64_t dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// The neighbours that the curve tests look at: across the contour's closing point, and past
// a last node that repeats the first.
int32_t PreviousNode(const std::vector<NodeInfo>& nodes, int32_t i) {
  const NodeInfo& n = nodes[static_cast<size_t>(i)];
  if (i != n.start) return i - 1;
  int32_t p = n.end;
  // With a contour of nodes 0 to 4 where node 4 lies on node 0, the node before 0 is 3. Returning
  // 4 would give a zero-length segment with no direction. A contour of one node answers the node
  // itself.
  if (p != i && p > n.start && SquaredDistance(nodes[static_cast<size_t>(p)], n) == 0) --p;
  return p;
}

// The mirror of PreviousNode: in the same contour 0 to 4 with node 4 on node 0, the node after 4
// is 1.
int32_t NextNode(const std::vector<NodeInfo>& nodes, int32_t i) {
  const NodeInfo& n = nodes[static_cast<size_t>(i)];
  if (i != n.end) return i + 1;
  int32_t q = n.start;
  if (q != i && q < n.end && SquaredDistance(nodes[static_cast<size_t>(q)], n) == 0) ++q;
  return q;
}

// Counts steps in node order, not the shorter way round, except that a contour's first and last
// nodes are 1 apart. In a contour 0 to 5, nodes 0 and 5 give 1 while 0 and 4 give 4. Nodes of
// different contours give at least 2, so they never pass for neighbours: 5 and 6 give 2 when 6
// starts the next contour.
inline int32_t NodeDistance(const std::vector<NodeInfo>& nodes, int32_t a, int32_t b) {
  if (a > b) std::swap(a, b);
  if (a == b) return 0;
  const auto n = static_cast<int32_t>(nodes.size());
  const int64_t apart = int64_t{b} - a;
  // Commands also name the phantom points just past the last node, and these must not index the
  // list. The difference is taken in 64 bits, and the result capped, because a parameter may hold
  // any number.
  if (a < 0 || b >= n) return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(apart, 2), INT32_MAX));
  const int32_t start = nodes[static_cast<size_t>(a)].start, end = nodes[static_cast<size_t>(a)].end;
  if (b > end) return static_cast<int32_t>(std::max<int64_t>(apart, 2));
  return a == start && b == end ? 1 : static_cast<int32_t>(apart);
}

}  // namespace

// ---- heuristics

const std::vector<TTH_NODE>& TTH_INTERPRETER::ReadHintNodes(BOUNDS* box, std::vector<STEMNODE>* stemNodes,
                                                            bool* unhintedContour) const {
  // Refills the cached node list and records which glyph and node count it was read for. Without a
  // glyph the list is empty and the box keeps its empty bounds.
  const int32_t count = hintGlyph ? hintGlyph->NodeCount() : 0;
  hintNodes_.resize(static_cast<size_t>(count));
  hintNodesOf_ = hintGlyph;
  hintNodesCount_ = count;
  if (stemNodes) stemNodes->resize(static_cast<size_t>(count));
  const int32_t masters = count ? hintGlyph->Masters() : 1;
  const uint8_t* node = count ? hintGlyph->GetNode(0) : nullptr;
  int16_t xMin = BOUNDS::kEmptyMin, yMin = BOUNDS::kEmptyMin, xMax = BOUNDS::kEmptyMax, yMax = BOUNDS::kEmptyMax;
  auto include = [&](PACKEDPOINT q) {
    xMin = std::min(xMin, q.x), yMin = std::min(yMin, q.y);
    xMax = std::max(xMax, q.x), yMax = std::max(yMax, q.y);
  };
  TTH_NODE* out = hintNodes_.data();
  STEMNODE* stems = stemNodes ? stemNodes->data() : nullptr;
  const int32_t ox = originX, oy = originY;
  int32_t start = 0, i = 0;
  uint16_t marks = 0;
  for (; i < count && node; ++i, node = NODE::Next(node, masters)) {
    // Records differ in length, so the glyph can only be walked from node to node; the flat list
    // exists to give the tests below access by index.
    const uint8_t kind = NODE::Kind(node);
    const int32_t points = NODE::PointCount(node);
    const PACKEDPOINT p = NODE::Point(node, masters, 0, 0);
    if (kind == NODE_MOVE) start = i, marks |= NODE::Header(node);
    // The origin is taken off here alone: the stem nodes and the box keep the glyph's own
    // coordinates.
    out[i] = {p.x - ox, p.y - oy, kind == NODE_OFFCURVE, start, 0};
    if (stems) stems[i] = {p, !NODE::IsOffCurve(node) && points != 0};
    if (points) include(p);
    // A node's further points widen the box, though the node's entry holds just its first point.
    for (int32_t j = 1; j < points; ++j) include(NODE::Point(node, masters, j, 0));
  }
  // The vector is reused between glyphs, so entries the walk did not reach would still hold an
  // earlier glyph's nodes.
  for (; i < count; ++i) {
    out[i] = {};
    if (stems) stems[i] = {};
  }
  if (box) *box = {xMin, yMin, xMax, yMax};
  // The headers of the contour starts were merged by OR, so one marked contour is enough to report
  // the whole glyph.
  if (unhintedContour) *unhintedContour = (marks & 0x8000) != 0;
  // A contour's end is known once the next contour's start is met, so the ends are filled in
  // backwards. With starts 0, 0, 0, 3, 3, nodes 4 and 3 get end 4; node 3 is its own start, so
  // nodes 2 to 0 get end 2.
  for (int32_t k = count - 1, end = count - 1; k >= 0; --k) {
    out[k].end = end;
    if (out[k].start == k) end = k - 1;
  }
  return hintNodes_;
}

int32_t TTH_INTERPRETER::ContourDistance(int32_t a, int32_t b) const { return NodeDistance(HintNodes(), a, b); }

namespace {

// Finds whether a double link of the wanted axis has an end at this node or its contour neighbour,
// within the tolerance of the coordinate. The answer is 0 for no; in y it is the number of the
// end, 1 or 2, so that the caller can read the matching parameter at answer minus 1. In x it is
// just 1.
int32_t DoubleLinkNearOn(const std::vector<NodeInfo>& nodes, const TTH_COMMAND& c, int32_t horizontal,
                         int32_t tolerance, int32_t node, int32_t coordinate) {
  if (c.type != (horizontal ? TTH_DOUBLELINKH : TTH_DOUBLELINKV)) return 0;
  for (int32_t which = 0; which < 2; ++which) {
    const int32_t p = c.params[which];
    if (p < 0 || p >= static_cast<int32_t>(nodes.size()) || NodeDistance(nodes, p, node) > 1) continue;
    const int64_t v = horizontal ? nodes[static_cast<size_t>(p)].x : nodes[static_cast<size_t>(p)].y;
    if (std::abs(v - coordinate) <= tolerance) return horizontal ? 1 : which + 1;
  }
  return 0;
}

}  // namespace

int32_t TTH_INTERPRETER::DoubleLinkNear(const TTH_COMMAND& c, int32_t horizontal, int32_t tolerance, int32_t node,
                                        int32_t coordinate) const {
  return DoubleLinkNearOn(HintNodes(), c, horizontal, tolerance, node, coordinate);
}

// An on-curve node counts as near a curve when each neighbour is an off-curve point or at most 5
// units away. A neighbour offset by 3 and 4 has squared distance 25 and still qualifies. Off-curve
// nodes and numbers outside the glyph answer 0.
int32_t TTH_INTERPRETER::IsNearCurve(int32_t node) const {
  const std::vector<NodeInfo>& nodes = HintNodes();
  if (node < 0 || node >= static_cast<int32_t>(nodes.size()) || nodes[static_cast<size_t>(node)].offCurve) return 0;
  const NodeInfo& at = nodes[static_cast<size_t>(node)];
  const NodeInfo& p = nodes[static_cast<size_t>(PreviousNode(nodes, node))];
  const NodeInfo& q = nodes[static_cast<size_t>(NextNode(nodes, node))];
  return (p.offCurve || SquaredDistance(p, at) <= 25) && (q.offCurve || SquaredDistance(q, at) <= 25);
}

// Tells whether one of the two segments at an on-curve node runs nearly along a stem edge: close
// to vertical when `horizontal` is set, since that direction measures x, and close to horizontal
// otherwise.
int32_t TTH_INTERPRETER::IsStemEdgePoint(int32_t node, int32_t horizontal) const {
  const std::vector<NodeInfo>& nodes = HintNodes();
  if (node < 0 || node >= static_cast<int32_t>(nodes.size()) || nodes[static_cast<size_t>(node)].offCurve) return 0;
  const NodeInfo& at = nodes[static_cast<size_t>(node)];
  const NodeInfo& p = nodes[static_cast<size_t>(PreviousNode(nodes, node))];
  const NodeInfo& q = nodes[static_cast<size_t>(NextNode(nodes, node))];
  // The allowed slant is one part in 6 where the outline runs fairly straight through the node,
  // and one in 4 where it turns or a neighbour is within 6 units. For a segment 60 units high, the
  // sideways drift must stay below 10 or below 15.
  double m = 6;
  if (SquaredDistance(p, at) <= 36 || SquaredDistance(q, at) <= 36) {
    m = 4;
  } else {
    const PACKEDPOINT u{static_cast<int16_t>(q.x - p.x), static_cast<int16_t>(q.y - p.y)};
    const PACKEDPOINT v{static_cast<int16_t>(at.x - p.x), static_cast<int16_t>(at.y - p.y)};
    // Not even pointing the same way: the exact test only when they do.
    if (int64_t{u.x} * v.x + int64_t{u.y} * v.y <= 0 || CompareUnitDot(u, v, 0.9) <= 0) m = 4;
  }
  auto along = [&](const NodeInfo& a, const NodeInfo& b) {
    const double dx = std::abs(double(b.x) - a.x), dy = std::abs(double(b.y) - a.y);
    // The comparison is strict, so a segment of zero length never counts as an edge.
    return horizontal ? dx < dy / m : dy < dx / m;
  };
  return along(p, at) || along(at, q);
}

// Adds size-limited moves that thin a vertical stem whose two edges both lie on curves. Which edge
// moves depends on the side of the glyph: the left edge moves right in a stem right of the box
// centre, the right edge moves left in any other. referenceX must already be set for this glyph.
void TTH_INTERPRETER::AddStemDeltas(int32_t stem, int32_t a, int32_t b, int32_t ca, int32_t cb, int32_t lowSide,
                                    int32_t highSide) {
  if (!IsNearCurve(a) || !IsNearCurve(b)) return;
  int32_t e = 23;
  // The moves stop one size below the stem's first threshold, or at 23 when no stem of the font
  // matched.
  if (stem >= 0 && font && stem < font->ttInfo.vStems.Count()) e = font->ttInfo.vStems.Data()[stem].thresholds[0] - 1;
  // The low and high flags speak of edges by position, so the nodes are put in order of x
  // whichever way the link ran.
  if (ca > cb) {
    std::swap(a, b);
    std::swap(ca, cb);
  }
  const int32_t side = int64_t{ca} + cb > 2 * int64_t{referenceX} ? 1 : -1;
  auto deltas = [&](int32_t node, int32_t d1, int32_t d2) {
    // Long ranges are split so that the last two sizes get the stronger move. With e = 23 the
    // first amount serves sizes 9 to 21 and the second 22 to 23; up to e = 13 a single command
    // covers 9 to e.
    if (e - 9 > 4) {
      AppendCommand(CreateCommand(TTH_MIDDLEDELTAH));
      Command(Count() - 1)->params[0] = node, Command(Count() - 1)->params[1] = d1;
      Command(Count() - 1)->params[2] = 9, Command(Count() - 1)->params[3] = e - 2;
      AppendCommand(CreateCommand(TTH_MIDDLEDELTAH));
      Command(Count() - 1)->params[0] = node, Command(Count() - 1)->params[1] = d2;
      Command(Count() - 1)->params[2] = e - 1, Command(Count() - 1)->params[3] = e;
    } else {
      AppendCommand(CreateCommand(TTH_MIDDLEDELTAH));
      Command(Count() - 1)->params[0] = node, Command(Count() - 1)->params[1] = d1;
      Command(Count() - 1)->params[2] = 9, Command(Count() - 1)->params[3] = e;
    }
  };
  if (lowSide && side == 1) deltas(a, 2, 3);
  if (highSide && side == -1) deltas(b, -2, -3);
}

namespace {

// What the candidate order reads of a link, found once per link rather than per comparison.
struct CandidateKey {
  bool valid = false, single = false, lowInBottom = false, highInTop = false;
  // From the box centre: the single edge's distance, or the low edge's.
  int32_t distance = 0;
};

// Works out what decides a link's turn in the y pass. A second node of -1 marks a single edge. The
// distances are measured from referenceY, so the box centre must be set first.
CandidateKey KeyOf(const TTH_INTERPRETER& in, const NODEPAIR& link) {
  CandidateKey key;
  const int32_t n = in.hintGlyph ? in.hintGlyph->NodeCount() : 0;
  key.valid = link.first >= 0 && link.first < n && (link.second == -1 || (link.second >= 0 && link.second < n));
  if (!key.valid) return key;
  const std::vector<TTH_NODE>& nodes = in.HintNodes();
  auto y = [&](int32_t node) { return nodes[static_cast<size_t>(node)].y; };
  const int32_t r = in.referenceY;
  key.single = link.second < 0;
  if (key.single) {
    key.distance = std::abs(y(link.first) - r);
    return key;
  }
  const int32_t low = std::min(y(link.first), y(link.second)), high = std::max(y(link.first), y(link.second));
  const auto bottoms = static_cast<int32_t>(in.fontBottomZones.size());
  // Zones are numbered with the bottom ones first and the top ones after them; a negative number
  // means no zone and so fails both tests.
  const int32_t zLow = in.FindZone(low);
  key.lowInBottom = zLow >= 0 && zLow < bottoms;
  key.highInTop = in.FindZone(high) >= bottoms;
  key.distance = std::abs(low - r);
  return key;
}

// A negative answer puts `a` first: single edges, then stems standing in a bottom zone, then stems
// reaching a top zone, then whatever is further from the centre, so that distances 300 and 100
// give -200 and 300 goes first. An invalid link equals anything, which is why this is not an
// ordering std::sort could use.
int32_t CompareKeys(const CandidateKey& a, const CandidateKey& b) {
  if (!a.valid || !b.valid) return 0;
  if (a.single != b.single) return a.single ? -1 : 1;
  if (!a.single) {
    if (a.lowInBottom != b.lowInBottom) return a.lowInBottom ? -1 : 1;
    if (a.highInTop != b.highInTop) return a.highInTop ? -1 : 1;
  }
  return b.distance - a.distance;
}

}  // namespace

int32_t TTH_INTERPRETER::CompareCandidates(const NODEPAIR& a, const NODEPAIR& b) const {
  return CompareKeys(KeyOf(*this, a), KeyOf(*this, b));
}

// ---- the hinter

namespace {

struct StemEntry {
  // A link with its ends sorted by x, so Width is never negative; the x values are kept to spare
  // lookups.
  int32_t left, leftX, right, rightX;
  int32_t Width() const { return rightX - leftX; }
};

// A direction's links, in order.
struct LinkList {
  // A view that owns nothing: the array behind it must stay unchanged while a pass runs.
  const NODEPAIR* data = nullptr;
  int32_t count = 0;
  int32_t Count() const { return count; }
  const NODEPAIR* Data() const { return data; }
};

// The on-curve nodes, each axis packed in node order and padded to whole chunks with a
// coordinate far from any node's.
struct OnCurve {
  // The padding value is a compromise: no tolerance reaches it, yet its difference from a 16-bit
  // coordinate still fits in 32 bits.
  static constexpr int32_t kChunk = 4, kFar = -(1 << 30);
  std::vector<int32_t> x, y, node;
  size_t padded = 0;
};

// Per node, phantoms included: placed in x and in y, and the geometry answers once known
// (-1 before), indexed by horizontal.
struct NodeState {
  uint8_t touched[2] = {0, 0};
  int8_t stemEdge[2] = {-1, -1};
  int8_t nearCurve = -1;
};

struct Corner {
  // Here x and y are flags, not coordinates: non-zero once the corner is settled on that axis.
  int32_t node, x, y;
};

struct Candidate {
  NODEPAIR link;
  CandidateKey key;
};

// What the hinter fills for every glyph, kept by the interpreter so a font hinted glyph by
// glyph allocates once.
struct HintScratch {
  std::vector<STEMNODE> stemNodes;
  std::vector<NODEPAIR> hLinks, vLinks;
  std::vector<Candidate> order;
  std::vector<int32_t> near;
  OnCurve onCurve;
  std::vector<NodeState> state;
  std::vector<StemEntry> stems;
  std::vector<Corner> corners;
};

// One run over one glyph. It holds references to the interpreter's node list and to the scratch
// buffers, so it must be made after the nodes are read and they must not be read for another glyph
// while it lives. The y and x passes record the outermost nodes they placed, and the corner pass
// reads those, so it comes last.
class AUTOHINTER {
public:
  AUTOHINTER(TTH_INTERPRETER& in, GLYPH& g, uint32_t options, HintScratch& scratch)
      : in_(in), g_(g), options_(options), nodes_(in.HintNodes()), n_(static_cast<int32_t>(nodes_.size())),
        scratch_(scratch), near_(scratch.near), onCurve_(scratch.onCurve), state_(scratch.state) {
    // The low byte of the options is the tolerance in thousandths of the em: 10 in an em of 2048
    // gives 20 units.
    t_ = static_cast<int32_t>(static_cast<uint32_t>(in.unitsPerEm) * (options & 0xFF) / 1000);
    // Two more than the nodes, for the phantom points numbered n and n + 1.
    state_.assign(nodes_.size() + 2, NodeState{});
    // One chunk of spare room covers the padding below, which adds at most three entries. The
    // arrays only grow; what lies beyond `padded` is left over from other glyphs and is not read.
    const size_t room = static_cast<size_t>(n_) + OnCurve::kChunk;
    if (onCurve_.node.size() < room) onCurve_.x.resize(room), onCurve_.y.resize(room), onCurve_.node.resize(room);
    int32_t *x = onCurve_.x.data(), *y = onCurve_.y.data(), *node = onCurve_.node.data();
    // Each node is written and kept only by the count: no branch to miss.
    size_t k = 0;
    for (int32_t i = 0; i < n_; ++i) {
      x[k] = N(i).x, y[k] = N(i).y, node[k] = i;
      k += N(i).offCurve ? 0 : 1;
    }
    for (; k % OnCurve::kChunk; ++k) x[k] = y[k] = OnCurve::kFar, node[k] = -1;
    onCurve_.padded = k;
  }

  void VerticalPass(const LinkList* links);
  void HorizontalPass(const LinkList* links);
  void CornerPass();

private:
  const NodeInfo& N(int32_t i) const { return nodes_[static_cast<size_t>(i)]; }
  bool InGlyph(int32_t i) const { return i >= 0 && i < n_; }
  // Phantoms and other numbers outside the glyph read as 0, which is also a real coordinate, so
  // code that must tell them apart asks InGlyph first.
  int32_t X(int32_t p) const { return InGlyph(p) ? N(p).x : 0; }
  int32_t Y(int32_t p) const { return InGlyph(p) ? N(p).y : 0; }
  // The command goes straight into the interpreter's list, which owns it, so loops that scan up to
  // Count() see it at once.
  TTH_COMMAND* Make(int32_t type, std::initializer_list<int32_t> params) {
    TTH_COMMAND* c = in_.CreateCommand(type);
    int32_t i = 0;
    for (int32_t v : params) c->params[i++] = v;
    in_.AppendCommand(c);
    return c;
  }
  // Candidates: on-curve nodes not yet placed in the direction.
  bool Free(int32_t i, bool horizontal) const {
    return InGlyph(i) && !N(i).offCurve && !State(i).touched[horizontal];
  }
  bool Touched(int32_t i, bool horizontal) const {
    return i >= 0 && i < n_ + 2 && State(i).touched[horizontal];
  }
  void Mark(int32_t i, bool horizontal) {
    if (i >= 0 && i < n_ + 2) State(i).touched[horizontal] = 1;
  }
  // Asked for every node against every command: straight on the hinter's copy of the nodes.
  int32_t Distance(int32_t a, int32_t b) const { return NodeDistance(nodes_, a, b); }
  int32_t DoubleLinkNear(const TTH_COMMAND& c, int32_t horizontal, int32_t tolerance, int32_t node,
                         int32_t coordinate) const {
    return DoubleLinkNearOn(nodes_, c, horizontal, tolerance, node, coordinate);
  }
  // Exactly 1, so a node is not its own neighbour, while the first and last nodes of a contour
  // are.
  bool Neighbours(int32_t a, int32_t b) const { return Distance(a, b) == 1; }
  // The geometry tests of a node never change during a call: asked once each.
  bool StemEdge(int32_t i, bool horizontal) {
    int8_t& known = State(i).stemEdge[horizontal];
    if (known < 0) known = static_cast<int8_t>(in_.IsStemEdgePoint(i, horizontal));
    return known;
  }
  bool NearCurve(int32_t i) {
    int8_t& known = State(i).nearCurve;
    if (known < 0) known = static_cast<int8_t>(in_.IsNearCurve(i));
    return known;
  }
  // Measured on the hinter's copy of the nodes: the glyph's own nodes, less the same origin.
  int32_t StemFor(bool horizontal, int32_t a, int32_t b) const {
    // Two 16-bit coordinates can differ by up to 65535, so the difference is limited to the 16-bit
    // range: 40000 becomes 32767.
    auto clamp16 = [](int32_t v) { return std::clamp(v, -32768, 32767); };
    const int32_t s = InGlyph(a) && InGlyph(b)
                          ? in_.FindStem(horizontal, clamp16(N(a).x - N(b).x), clamp16(N(a).y - N(b).y))
                          : in_.FindStemForLink(horizontal, a, b);
    // No match becomes -2, the value also given to links that span the gap between stems. Nodes
    // that merely follow their own edge are linked with -1 instead.
    return s < 0 ? -2 : s;
  }
  int32_t LastOneWidePpem(bool horizontal, int32_t s) const {
    // Distances in x are the widths of vertical stems, hence the crossed lists.
    const GROWARRAY<FONTSTEM>* stems = in_.font ? (horizontal ? &in_.font->ttInfo.vStems : &in_.font->ttInfo.hStems) : nullptr;
    if (s < 0 || !stems || s >= stems->Count()) return 23;
    return stems->Data()[s].thresholds[0] - 1;
  }
  // Splits the sizes as AddStemDeltas does but serves both axes and leaves the sign to the caller.
  // With e = 17 the node moves by d1 at sizes 9 to 15 and by d2 at 16 and 17.
  void ThinDeltas(bool horizontal, int32_t node, int32_t s, int32_t d1, int32_t d2) {
    const int32_t type = horizontal ? TTH_MIDDLEDELTAH : TTH_MIDDLEDELTAV;
    const int32_t e = LastOneWidePpem(horizontal, s);
    if (e - 9 > 4) {
      Make(type, {node, d1, 9, e - 2});
      Make(type, {node, d2, e - 1, e});
    } else {
      Make(type, {node, d1, 9, e});
    }
  }
  // Alignments name the node they move first, a single link names its parent first and the moved
  // child second.
  bool MovesItself(const TTH_COMMAND* c, int32_t node) const {
    if (c->type == TTH_ALIGNTOP || c->type == TTH_ALIGNBOTTOM || c->type == TTH_ALIGNV) return c->params[0] == node;
    return c->type == TTH_SINGLELINKV && c->params[1] == node;
  }
  // The on-curve nodes within the tolerance of either coordinate along the axis, in node
  // order: the only ones a pass over the nodes near an edge can act on. The passes that use
  // it do not nest.
  std::span<const int32_t> NearNodes(bool horizontal, int32_t v1, int32_t v2);
  bool CoveredY(int32_t i, int32_t edge) const;
  void LinkFlatNodes(int32_t lo, int32_t hi);
  void FreeStem(int32_t lo, int32_t hi, int32_t s);
  void AnchoredStem(int32_t lo, int32_t hi, int32_t s, bool top, int32_t zone);
  void SingleEdge(int32_t a);
  bool CoveredX(int32_t i, int32_t edge, bool perLink) const;
  void LinkEdges(int32_t a, int32_t b, bool perLink);
  bool StemTable(const LinkList* links, std::vector<StemEntry>& s) const;
  bool ThreeStems(const LinkList* links);
  bool TwoStems(const LinkList* links);
  void LinkOneByOne(const LinkList* links);

  TTH_INTERPRETER& in_;
  GLYPH& g_;
  uint32_t options_;
  const std::vector<NodeInfo>& nodes_;
  int32_t n_;
  int32_t t_ = 0;
  HintScratch& scratch_;
  std::vector<int32_t>& near_;
  OnCurve& onCurve_;
  std::vector<NodeState>& state_;
  NodeState& State(int32_t i) { return state_[static_cast<size_t>(i)]; }
  const NodeState& State(int32_t i) const { return state_[static_cast<size_t>(i)]; }
  // These stay -1 until a pass has placed something, and CornerPass then leaves the axis without a
  // fallback.
  int32_t lowestAligned_ = -1, highestAligned_ = -1;
  int32_t leftmostLinked_ = -1, rightmostLinked_ = -1;
};

// A node is listed when it is near either target, and the list is not updated while nodes are
// being placed. Callers therefore check Free again for each node and measure against the edge they
// are working on. The span points into a shared buffer and is overwritten by the next call.
std::span<const int32_t> AUTOHINTER::NearNodes(bool horizontal, int32_t v1, int32_t v2) {
  if (t_ < 0) return {};
  // Room for every node, so each is written and kept only by the count: no branch to miss.
  const size_t padded = onCurve_.padded;
  if (near_.size() < padded) near_.resize(padded);
  int32_t* out = near_.data();
  size_t count = 0;
  const int32_t* c = horizontal ? onCurve_.x.data() : onCurve_.y.data();
  const int32_t* node = onCurve_.node.data();
  // Coordinates and both targets are nodes' (16-bit differences), so no difference below
  // overflows, and a tolerance past their whole range takes every node but the padding.
  const int32_t t = std::min(t_, int32_t{1} << 18);
#if defined(__SSE2__)
  const __m128i a1 = _mm_set1_epi32(v1), a2 = _mm_set1_epi32(v2);
  // SSE2 compares integers only strictly, so "at most t away" is written as strictly between -t -
  // 1 and t + 1: with t = 3, differences from -3 to 3 pass.
  const __m128i below = _mm_set1_epi32(-t - 1), above = _mm_set1_epi32(t + 1);
  for (size_t k = 0; k < padded; k += OnCurve::kChunk) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + k));
    const __m128i d1 = _mm_sub_epi32(v, a1), d2 = _mm_sub_epi32(v, a2);
    const __m128i in = _mm_or_si128(_mm_and_si128(_mm_cmpgt_epi32(d1, below), _mm_cmplt_epi32(d1, above)),
                                    _mm_and_si128(_mm_cmpgt_epi32(d2, below), _mm_cmplt_epi32(d2, above)));
    // One bit per lane, lowest lane first, which keeps the node order that the passes depend on.
    const auto bits = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(in)));
    for (size_t j = 0; j < OnCurve::kChunk; ++j) {
      out[count] = node[k + j];
      count += (bits >> j) & 1;
    }
  }
#else
  for (size_t k = 0; k < padded; ++k) {
    out[count] = node[k];
    count += std::abs(c[k] - v1) <= t || std::abs(c[k] - v2) <= t;
  }
#endif
  return {out, count};
}

// ---- y pass

void AUTOHINTER::SingleEdge(int32_t a) {
  // Aligns the nodes lying at the height of a lone edge: to its zone when it has one, else by a
  // plain alignment.
  const int32_t z = in_.FindZone(Y(a));
  const auto bottoms = static_cast<int32_t>(in_.fontBottomZones.size());
  const bool bottom = z >= 0 && z < bottoms;
  // The commands count top zones from 0 again: with three bottom zones, FindZone's answer 4 is top
  // zone 1.
  const int32_t k = z < 0 ? -1 : bottom ? z : z - bottoms;
  for (const int32_t i : NearNodes(false, Y(a), Y(a))) {
    // The edge's own node passes here, being at distance 0 from itself; its direct neighbours at
    // that height get no command of their own.
    if (!Free(i, false) || std::abs(Y(i) - Y(a)) > t_ || Neighbours(i, a)) continue;
    bool covered = false;
    for (int32_t c = 0; c < in_.Count() && !covered; ++c) {
      const TTH_COMMAND* cmd = in_.Command(c);
      const bool zoned = z >= 0 && cmd->type == (bottom ? TTH_ALIGNBOTTOM : TTH_ALIGNTOP) && cmd->params[1] == k;
      if (!zoned && cmd->type != TTH_ALIGNV) continue;
      const int32_t p = cmd->params[0];
      // Commands made earlier in this loop count too, so a flat run is not aligned node by node.
      // With nodes 5, 6 and 7 level and the edge at 5, node 6 is skipped as a neighbour, and 7
      // gets a command because nothing at 6 covers it.
      covered = p == i || (Neighbours(p, i) && std::abs(Y(p) - Y(i)) <= t_);
    }
    if (covered) continue;
    if (z < 0)
      Make(TTH_ALIGNV, {i, 0});
    else
      Make(bottom ? TTH_ALIGNBOTTOM : TTH_ALIGNTOP, {i, k});
    Mark(i, false);
  }
}

// Says whether a node near the given edge is already taken care of in y: by a double link at it or
// beside it, as the child of a single link, or through a level neighbour that hangs on the same
// edge.
bool AUTOHINTER::CoveredY(int32_t i, int32_t edge) const {
  for (int32_t c = 0; c < in_.Count(); ++c) {
    const TTH_COMMAND* cmd = in_.Command(c);
    if (cmd->type == TTH_DOUBLELINKV && DoubleLinkNear(*cmd, 0, t_, i, Y(i))) return true;
    if (cmd->type != TTH_SINGLELINKV) continue;
    const int32_t parent = cmd->params[0], child = cmd->params[1];
    // If the edge itself hangs on this node, linking the node back to the edge would make the two
    // depend on each other.
    if (child == i || (parent == i && child == edge)) return true;
    if (parent == edge && Neighbours(child, i) && std::abs(Y(child) - Y(i)) <= t_) return true;
  }
  return false;
}

// Hangs the remaining flat nodes at the stem's two heights on the edge they lie on. Nodes less
// than two steps from either edge node are passed over.
void AUTOHINTER::LinkFlatNodes(int32_t lo, int32_t hi) {
  for (const int32_t i : NearNodes(false, Y(lo), Y(hi))) {
    if (!Free(i, false) || Distance(i, lo) < 2 || Distance(i, hi) < 2 || !StemEdge(i, false))
      continue;
    // In a stem thinner than the tolerance a node may be near both edges; the lower one is tried
    // first, and the mark then keeps the upper from linking it again.
    for (int32_t edge : {lo, hi}) {
      if (!Free(i, false) || i == edge || std::abs(Y(i) - Y(edge)) > t_ || CoveredY(i, edge)) continue;
      Make(TTH_SINGLELINKV, {edge, i, -1, Y(i) == Y(edge) ? -1 : 0});
      Mark(i, false);
    }
  }
}

// Places a stem with neither edge in a zone. The first command found to hold one edge makes that
// edge the parent and the other its child; if there is none, a double link places both together.
// An edge already placed is not placed again.
void AUTOHINTER::FreeStem(int32_t lo, int32_t hi, int32_t s) {
  int32_t parent = -1, child = -1;
  bool decided = false;
  for (int32_t c = 0; c < in_.Count() && !decided; ++c) {
    const TTH_COMMAND* cmd = in_.Command(c);
    // With tolerance 0 the heights must be equal, but the match may be a neighbour. If a double
    // link joins 12 and 40 and lo is 13, level with 12, the answer is 1 and the parent becomes 12,
    // the node the command really moves.
    if (const int32_t w = DoubleLinkNear(*cmd, 0, 0, lo, Y(lo))) {
      decided = true, parent = cmd->params[w - 1], child = hi;
    } else if (MovesItself(cmd, lo)) {
      decided = true, parent = lo, child = hi;
    } else if (const int32_t w2 = DoubleLinkNear(*cmd, 0, 0, hi, Y(hi))) {
      decided = true, parent = cmd->params[w2 - 1], child = lo;
    } else if (MovesItself(cmd, hi)) {
      decided = true, parent = hi, child = lo;
    }
  }
  if (decided) {
    if (!Touched(child, false)) {
      Make(TTH_SINGLELINKV, {parent, child, s, -1});
      Mark(child, false);
    }
  } else if (!Touched(lo, false) && !Touched(hi, false)) {
    Make(TTH_DOUBLELINKV, {lo, hi, s});
    Mark(lo, false);
    Mark(hi, false);
  }
  LinkFlatNodes(lo, hi);
}

// The edge in the zone is aligned; the other edge hangs on the nearest aligned point, its
// further nodes on the node linked before them.
void AUTOHINTER::AnchoredStem(int32_t lo, int32_t hi, int32_t s, bool top, int32_t zone) {
  const int32_t type = top ? TTH_ALIGNTOP : TTH_ALIGNBOTTOM;
  const int32_t zoned = top ? hi : lo, free = top ? lo : hi;
  // Falls back to the edge's own node; the loops below move it to a node that an alignment in this
  // zone actually names.
  int32_t anchor = zoned;
  for (const int32_t i : NearNodes(false, Y(zoned), Y(zoned))) {
    if (!Free(i, false) || std::abs(Y(i) - Y(zoned)) > t_) continue;
    bool covered = false;
    for (int32_t c = 0; c < in_.Count() && !covered; ++c) {
      const TTH_COMMAND* cmd = in_.Command(c);
      if (cmd->type != type || cmd->params[1] != zone) continue;
      const int32_t p = cmd->params[0];
      if (p == i) {
        covered = true;
        if (top) anchor = p;
      } else if (Neighbours(p, i) && std::abs(Y(p) - Y(i)) <= t_) {
        covered = true;
        anchor = p;
      }
    }
    if (covered) continue;
    Make(type, {i, zone});
    Mark(i, false);
  }
  int32_t last = -1;
  for (const int32_t i : NearNodes(false, Y(free), Y(free))) {
    if (!Free(i, false) || std::abs(Y(i) - Y(free)) > t_ || !StemEdge(i, false)) continue;
    int32_t best = 10000;
    bool covered = false;
    for (int32_t c = 0; c < in_.Count() && !covered; ++c) {
      const TTH_COMMAND* cmd = in_.Command(c);
      if (cmd->type == type && cmd->params[1] == zone) {
        // The zone's aligned node closest in x becomes the anchor. The search starts afresh for
        // each node, but the previous anchor stays when none is nearer than 10000 units.
        const int32_t distance = std::abs(X(cmd->params[0]) - X(i));
        if (distance < best) anchor = cmd->params[0], best = distance;
        continue;
      }
      if (cmd->type == TTH_DOUBLELINKV && DoubleLinkNear(*cmd, 0, t_, i, Y(i))) covered = true;
      if (cmd->type == TTH_SINGLELINKV) {
        const int32_t parent = cmd->params[0], child = cmd->params[1];
        if (child == i) covered = true;
        if ((parent == anchor || parent == last) && Neighbours(child, i) && std::abs(Y(child) - Y(i)) <= t_)
          covered = true;
      }
      if (covered) break;
    }
    if (covered || i == anchor) continue;
    // Only the first node of the free edge is tied across the stem and carries its width; the rest
    // follow along the edge. Nodes 4, 9 and 15 give links anchor to 4, 4 to 9 and 9 to 15, so the
    // edge moves as one.
    if (last < 0) {
      Make(TTH_SINGLELINKV, {anchor, i, s, -1});
      // The signs point from the free edge to the zoned one, up under a top zone and down over a
      // bottom zone, so the stem gets thinner while the zoned edge stays put.
      if ((options_ & 0x0200) && NearCurve(i)) ThinDeltas(false, i, s, top ? 1 : -1, top ? 2 : -2);
    } else {
      Make(TTH_SINGLELINKV, {last, i, -1, Y(i) == Y(free) ? -1 : 0});
    }
    Mark(i, false);
    last = i;
  }
}

// Sorts the links by how firmly they tie to the glyph's heights, then places each one. The order
// matters because nodes placed for an earlier link are not free for a later one.
void AUTOHINTER::VerticalPass(const LinkList* links) {
  std::vector<Candidate>& order = scratch_.order;
  order.clear();
  for (int32_t k = 0; links && k < links->Count(); ++k)
    order.push_back({links->Data()[k], KeyOf(in_, links->Data()[k])});
  // Insertion sort: the candidate order is no strict weak ordering, so no std::sort.
  for (size_t k = 1; k < order.size(); ++k)
    for (size_t j = k; j > 0 && CompareKeys(order[j].key, order[j - 1].key) < 0; --j) std::swap(order[j], order[j - 1]);
  const auto bottoms = static_cast<int32_t>(in_.fontBottomZones.size());
  for (const Candidate& candidate : order) {
    const NODEPAIR& link = candidate.link;
    if (!InGlyph(link.first)) continue;
    if (link.second < 0) {
      SingleEdge(link.first);
      continue;
    }
    if (!InGlyph(link.second) || Y(link.first) == Y(link.second)) continue;
    const int32_t lo = Y(link.first) < Y(link.second) ? link.first : link.second;
    const int32_t hi = lo == link.first ? link.second : link.first;
    const int32_t s = StemFor(false, lo, hi);
    // The bottom zone is asked first: a stem with its low edge in a bottom zone and its high edge
    // in a top zone is aligned at the bottom, and the high edge follows by width.
    const int32_t zLo = in_.FindZone(Y(lo)), zHi = in_.FindZone(Y(hi));
    if (zLo >= 0 && zLo < bottoms)
      AnchoredStem(lo, hi, s, false, zLo);
    else if (zHi >= bottoms)
      AnchoredStem(lo, hi, s, true, zHi - bottoms);
    else
      FreeStem(lo, hi, s);
  }
  // Keeps the lowest and highest nodes that an alignment holds, as the frame for corners no link
  // reaches. Nodes placed through links do not count here.
  for (int32_t c = 0; c < in_.Count(); ++c) {
    const TTH_COMMAND* cmd = in_.Command(c);
    if (cmd->type != TTH_ALIGNTOP && cmd->type != TTH_ALIGNBOTTOM && cmd->type != TTH_ALIGNV) continue;
    const int32_t p = cmd->params[0];
    if (!InGlyph(p)) continue;
    if (lowestAligned_ < 0 || Y(p) < Y(lowestAligned_)) lowestAligned_ = p;
    if (highestAligned_ < 0 || Y(p) > Y(highestAligned_)) highestAligned_ = p;
  }
}

// ---- x pass

bool AUTOHINTER::CoveredX(int32_t i, int32_t edge, bool perLink) const {
  // With perLink a neighbour counts as cover only when it hangs on the same edge; without it the
  // child of any horizontal single link will do. Double links and links to the node itself count
  // in both modes.
  for (int32_t c = 0; c < in_.Count(); ++c) {
    const TTH_COMMAND* cmd = in_.Command(c);
    if (cmd->type == TTH_DOUBLELINKH && DoubleLinkNear(*cmd, 1, t_, i, X(i))) return true;
    if (cmd->type != TTH_SINGLELINKH) continue;
    const int32_t parent = cmd->params[0], child = cmd->params[1];
    if (child == i) return true;
    if (perLink && parent == i && child == edge) return true;
    if ((!perLink || parent == edge) && Neighbours(child, i) && std::abs(X(child) - X(i)) <= t_) return true;
  }
  return false;
}

// Ties further nodes at the x of either edge to that edge. When links are handled one by one a
// node must also look like a stem edge; the two- and three-stem layouts skip that test.
void AUTOHINTER::LinkEdges(int32_t a, int32_t b, bool perLink) {
  for (const int32_t i : NearNodes(true, X(a), X(b))) {
    if (!Free(i, true) || i == a || i == b || Distance(i, a) < 2 || Distance(i, b) < 2) continue;
    if (perLink && !StemEdge(i, true)) continue;
    for (int32_t edge : {a, b}) {
      if (!Free(i, true) || std::abs(X(i) - X(edge)) > t_ || CoveredX(i, edge, perLink)) continue;
      Make(TTH_SINGLELINKH, {edge, i, -1, X(i) == X(edge) ? -1 : 0});
      Mark(i, true);
    }
  }
}

// The links as stems ordered by their left edges; false when a link leaves the glyph.
bool AUTOHINTER::StemTable(const LinkList* links, std::vector<StemEntry>& s) const {
  s.clear();
  for (int32_t k = 0; k < links->Count(); ++k) {
    const NODEPAIR& l = links->Data()[k];
    // A single edge has -1 as its second node and fails here too, so the two- and three-stem
    // layouts need complete stems throughout.
    if (!InGlyph(l.first) || !InGlyph(l.second)) return false;
    const bool firstLeft = X(l.first) <= X(l.second);
    const int32_t left = firstLeft ? l.first : l.second, right = firstLeft ? l.second : l.first;
    s.push_back({left, X(left), right, X(right)});
  }
  // Two or three entries: an insertion sort, stable like the order it stands for, and no
  // buffer to allocate.
  for (size_t k = 1; k < s.size(); ++k)
    for (size_t j = k; j > 0 && s[j].leftX < s[j - 1].leftX; --j) std::swap(s[j], s[j - 1]);
  return true;
}

bool AUTOHINTER::ThreeStems(const LinkList* links) {
  // The glyph's flags last: their line is seldom read, and few glyphs have three stems.
  if (!(options_ & 0x0100) || !links || links->Count() != 3 || !(g_.flags & 0x40000000u)) return false;
  std::vector<StemEntry>& s = scratch_.stems;
  if (!StemTable(links, s)) return false;
  // Twice the middle stem's centre, so that no half is lost. Stems at 100 to 180, 300 to 380 and
  // 500 to 580 give 680; both sides of the test below come to 320 and the outer widths are equal,
  // so the layout is accepted.
  const int64_t middle = int64_t{s[1].leftX} + s[1].rightX;
  if (s[0].Width() != s[2].Width() || middle - 2 * int64_t{s[0].rightX} != 2 * int64_t{s[2].leftX} - middle) return false;
  const int32_t n = n_;
  // The outer stems were just found equally wide, so one width entry serves both and they cannot
  // round apart.
  const int32_t s13 = StemFor(true, s[0].left, s[0].right), s2 = StemFor(true, s[1].left, s[1].right);
  // The chain starts at the first phantom point and runs through the left edges of the three
  // stems, with each right edge hanging on its own left one. The links between stems carry no stem
  // width.
  Make(TTH_ALIGNH, {n, 0});
  Make(TTH_SINGLELINKH, {n, s[0].left, -1, 0});
  Make(TTH_SINGLELINKH, {s[0].left, s[0].right, s13, -1});
  Make(TTH_SINGLELINKH, {s[2].left, s[2].right, s13, -1});
  Make(TTH_SINGLELINKH, {s[1].left, s[1].right, s2, -1});
  Make(TTH_SINGLELINKH, {s[0].left, s[1].left, -2, -1});
  Make(TTH_SINGLELINKH, {s[1].left, s[2].left, -2, -1});
  if (options_ & 0x2000) Make(TTH_SINGLELINKH, {s[2].right, n + 1, -2, -1});
  for (const StemEntry& e : s) Mark(e.left, true), Mark(e.right, true);
  // The trial runs below work through other sizes, so the current one is kept to be restored.
  const int32_t keep = in_.ppem;
  // Sorting a sorted list changes nothing, so one sort serves every size.
  in_.SortCommands();
  // A delta made for one size is idle at the others, so the moves can all be found first.
  int64_t moves[24 - 9 + 1];
  in_.RunAxisMoves(9, 24, s[2].left, true, moves);
  for (int32_t size = 9; size <= 24; ++size) {
    const int64_t d = moves[size - 9];
    // Where the third stem's left edge moves by more than 51 either way, the middle and third
    // stems are both pushed 8 against that move, at this size alone. A move of 60 at size 12 gives
    // two commands with -8 for sizes 12 to 12.
    if (std::abs(d) > 51) {
      const int32_t back = d > 0 ? -8 : 8;
      Make(TTH_MIDDLEDELTAH, {s[1].left, back, size, size});
      Make(TTH_MIDDLEDELTAH, {s[2].left, back, size, size});
    }
  }
  in_.SetPpem(keep);
  for (const StemEntry& e : s) LinkEdges(e.left, e.right, false);
  return true;
}

bool AUTOHINTER::TwoStems(const LinkList* links) {
  if (!links || links->Count() != 2) return false;
  std::vector<StemEntry>& s = scratch_.stems;
  if (!StemTable(links, s)) return false;
  const int32_t w1 = s[0].Width(), w2 = s[1].Width();
  // Two stems count as a pair when their widths differ by no more than half the thinner one and
  // they stand side by side. Widths 80 and 100 differ by 20 against 40 and pass; 40 and 80 differ
  // by 40 against 20 and do not.
  if (std::min(w1, w2) / 2 < std::abs(w1 - w2) || RangesOverlap(s[0].leftX, s[0].rightX, s[1].leftX, s[1].rightX))
    return false;
  const int32_t n = n_;
  const int32_t s1 = StemFor(true, s[0].left, s[0].right);
  Make(TTH_ALIGNH, {n, 0});
  Make(TTH_SINGLELINKH, {n, s[0].left, -1, 0});
  Make(TTH_SINGLELINKH, {s[0].left, s[0].right, s1, -1});
  if ((options_ & 0x0200) && NearCurve(s[0].left) && NearCurve(s[0].right))
    ThinDeltas(true, s[0].right, s1, -2, -3);
  const int32_t s2 = StemFor(true, s[1].left, s[1].right);
  // With this option the right stem hangs on the right phantom point and is built from its right
  // edge inwards; otherwise its left edge is aligned by itself.
  if (options_ & 0x0400) {
    Make(TTH_ALIGNH, {n + 1, 0});
    Make(TTH_SINGLELINKH, {n + 1, s[1].right, -2, -1});
    Make(TTH_SINGLELINKH, {s[1].right, s[1].left, s2, -1});
  } else {
    Make(TTH_ALIGNH, {s[1].left, 0});
    Make(TTH_SINGLELINKH, {s[1].left, s[1].right, s2, -1});
    const int32_t advance = g_.GetAdvance(0, nullptr).x;
    // The right phantom is tied to the stem only if the stem's right edge lies in the last quarter
    // of the advance: beyond 750 for an advance of 1000.
    if ((options_ & 0x2000) && advance * 3 / 4 < s[1].rightX) Make(TTH_SINGLELINKH, {s[1].right, n + 1, -2, -1});
  }
  if ((options_ & 0x0200) && NearCurve(s[1].left) && NearCurve(s[1].right))
    ThinDeltas(true, s[1].left, s2, 2, 3);
  // The edges are marked before LinkEdges runs, so it cannot give them a second place.
  for (const StemEntry& e : s) Mark(e.left, true), Mark(e.right, true);
  LinkEdges(s[0].left, s[0].right, false);
  LinkEdges(s[1].left, s[1].right, false);
  return true;
}

// Handles links that fit no special layout. Each is joined to an earlier horizontal link that
// shares one of its edges, or else gets a place of its own, so the order of the links matters.
void AUTOHINTER::LinkOneByOne(const LinkList* links) {
  const int32_t advance = std::abs(int32_t{g_.GetAdvance(0, nullptr).x});
  int32_t rightmost = -1;
  for (int32_t k = 0; links && k < links->Count(); ++k) {
    const int32_t a = links->Data()[k].first, b = links->Data()[k].second;
    if (!InGlyph(a) || !InGlyph(b) || X(a) == X(b)) continue;
    const int32_t lo = std::min(X(a), X(b)), hi = std::max(X(a), X(b));
    // Leaves out links about as wide as the glyph itself, unless the glyph is narrow. With an em
    // of 1000 and an advance of 600, a width of 500 is off by 100, less than 120, and is skipped;
    // with an advance of 300 the second test keeps any width.
    if (!(std::abs((hi - lo) - advance) >= advance / 5 || in_.unitsPerEm / 3 >= advance)) continue;
    const int32_t s = StemFor(true, a, b);
    bool done = false, linked = false;
    int32_t remembered = -1;
    for (int32_t c = 0; c < in_.Count() && !done && !linked; ++c) {
      const TTH_COMMAND* cmd = in_.Command(c);
      if (cmd->type != TTH_SINGLELINKH && cmd->type != TTH_DOUBLELINKH) continue;
      const int32_t p0 = cmd->params[0], p1 = cmd->params[1], x0 = X(p0), x1 = X(p1);
      auto link = [&](int32_t parent, int32_t child) {
        Make(TTH_SINGLELINKH, {parent, child, s, -1});
        Mark(child, true);
        linked = true;
      };
      // The next four tests look for an end of this earlier link lying on one of our edges. If the
      // other edge is placed as well, the link needs nothing more; otherwise that edge is hung on
      // the end found. The first match ends the search.
      if (std::abs(X(b) - x0) <= t_) {
        if (std::abs(X(a) - x1) <= t_ || Touched(a, true)) done = true;
        else link(p0, a);
      } else if (std::abs(X(a) - x0) <= t_) {
        if (std::abs(X(b) - x1) <= t_ || Touched(b, true)) done = true;
        else link(p0, b);
      } else if (std::abs(X(a) - x1) <= t_) {
        if (Touched(b, true)) done = true;
        else link(p1, b);
      } else if (std::abs(X(b) - x1) <= t_) {
        if (Touched(a, true)) done = true;
        else link(p1, a);
      } else if (cmd->type == TTH_DOUBLELINKH && RangesOverlap(x0, x1, X(a), X(b))) {
        // Shares no edge but crosses our range; the last such double link is kept for the overlap
        // case below.
        remembered = c;
      }
    }
    if (done) continue;
    if (linked) {
      LinkEdges(a, b, true);
      continue;
    }
    if (Touched(a, true) || Touched(b, true)) continue;
    int32_t edgeA = a, edgeB = b;
    if ((options_ & 0x1000) && remembered >= 0) {
      const TTH_COMMAND* old = in_.Command(remembered);
      // Copied out because the old command may be deleted before this branch ends.
      const int32_t p0 = old->params[0], p1 = old->params[1], oldStem = old->params[2];
      const int32_t mn = std::min(X(p0), X(p1)), mx = std::max(X(p0), X(p1));
      // The new stem encloses the old one, so the roles are turned round: the outer stem gets the
      // double link, and the inner one is interpolated between its edges and rebuilt by its own
      // width.
      if (lo < mn && mx < hi) {
        Make(TTH_DOUBLELINKH, {a, b, s});
        Mark(a, true), Mark(b, true);
        if (options_ & 0x0200) in_.AddStemDeltas(s, a, b, X(a), X(b), 1, 1);
        Make(TTH_INTERPOLATEH, {p0, a, b, 0});
        Mark(p0, true);
        Make(TTH_SINGLELINKH, {p0, p1, oldStem, -1});
        Mark(p1, true);
        // The old double link would otherwise place the inner stem a second time. The list holds
        // bare pointers, so the command is freed before its slot is removed; the index still fits
        // because new commands were appended behind it.
        delete in_.commands.Data()[remembered];
        in_.commands.RemoveRange(remembered, 1, 0);
      } else {
        // The stems overlap in part: the edge inside the old stem is interpolated between its ends
        // and carries the other edge by width. With an old stem at 100 to 200 and a new one at 150
        // to 260, 150 is interpolated and 260 linked to it.
        const bool aInside = X(a) >= mn && X(a) <= mx;
        const int32_t c = aInside ? a : b, d = aInside ? b : a;
        Make(TTH_INTERPOLATEH, {c, p0, p1, 0});
        Mark(c, true);
        if (options_ & 0x0200) in_.AddStemDeltas(s, c, d, X(c), X(d), 1, 0);
        Make(TTH_SINGLELINKH, {c, d, s, -1});
        Mark(d, true);
        edgeA = c, edgeB = d;
      }
    } else {
      Make(TTH_DOUBLELINKH, {a, b, s});
      Mark(a, true), Mark(b, true);
      if (options_ & 0x0200) in_.AddStemDeltas(s, a, b, X(a), X(b), 1, 1);
    }
    for (int32_t e : {a, b})
      if (rightmost < 0 || X(e) > X(rightmost)) rightmost = e;
    LinkEdges(edgeA, edgeB, true);
  }
  if ((options_ & 0x2000) && rightmost > 0 && advance * 3 / 4 < X(rightmost))
    Make(TTH_SINGLELINKH, {rightmost, n_ + 1, -2, -1});
}

// Tries the most specific layout first. ThreeStems and TwoStems refuse before they make a command,
// so the next attempt finds the list as the y pass left it.
void AUTOHINTER::HorizontalPass(const LinkList* links) {
  if (!ThreeStems(links) && !TwoStems(links)) LinkOneByOne(links);
  for (int32_t c = 0; c < in_.Count(); ++c) {
    const TTH_COMMAND* cmd = in_.Command(c);
    if (cmd->type != TTH_SINGLELINKH && cmd->type != TTH_DOUBLELINKH) continue;
    int32_t p = cmd->params[0], q = cmd->params[1];
    // Links to the phantom points are passed over, since their x would read as 0 and falsify the
    // extremes.
    if (!InGlyph(p) || !InGlyph(q)) continue;
    if (X(q) < X(p)) std::swap(p, q);
    if (leftmostLinked_ < 0 || X(p) < X(leftmostLinked_)) leftmostLinked_ = p;
    if (rightmostLinked_ < 0 || X(q) > X(rightmostLinked_)) rightmostLinked_ = q;
  }
}

// ---- corners

void AUTOHINTER::CornerPass() {
  // Finds sharp outline turns and interpolates those that neither pass placed. It relies on the
  // marks and extreme nodes of both passes.
  std::vector<Corner>& corners = scratch_.corners;
  corners.clear();
  for (int32_t i = 0, previous = -1; i < n_; ++i) {
    if (i == N(i).start) previous = N(i).end;
    const int32_t next = i == N(i).end ? N(i).start : i + 1;
    // A node less than about 6 units before the next one is skipped without becoming `previous`.
    // The last node of such a cluster is then judged by the segments before and after the cluster,
    // not by a tiny one whose direction means little.
    if (SquaredDistance(N(i), N(next)) <= 36) continue;
    if (N(i).offCurve) {
      previous = i;
      continue;
    }
    const PACKEDPOINT u1{static_cast<int16_t>(N(i).x - N(previous).x), static_cast<int16_t>(N(i).y - N(previous).y)};
    const PACKEDPOINT u2{static_cast<int16_t>(N(next).x - N(i).x), static_cast<int16_t>(N(next).y - N(i).y)};
    // A turn of at most a right angle is never a corner: the exact test only for the rest.
    const int64_t dot = int64_t{u1.x} * u2.x + int64_t{u1.y} * u2.y;
    // The product of the two directions must be below -0.25, a turn of more than about 104
    // degrees. A corner already placed on an axis starts out settled there.
    if (dot < 0 && CompareUnitDot(u1, u2, -0.25) < 0) corners.push_back({i, Touched(i, true), Touched(i, false)});
    previous = i;
  }
  // Taken before the loop, as the interpolations it appends need no visit.
  const int32_t links = in_.Count();
  for (int32_t c = 0; c < links; ++c) {
    const TTH_COMMAND* cmd = in_.Command(c);
    // Relies on the four link types being numbered without a gap from the horizontal single link
    // to the vertical double link.
    if (cmd->type < TTH_SINGLELINKH || cmd->type > TTH_DOUBLELINKV) continue;
    const int32_t p0 = cmd->params[0], p1 = cmd->params[1];
    if (!InGlyph(p0) || !InGlyph(p1)) continue;
    const bool horizontal = cmd->IsHorizontal() != 0;
    const int32_t a = horizontal ? X(p0) : Y(p0), b = horizontal ? X(p1) : Y(p1);
    // Too short a span to interpolate within; such a link does not settle its neighbours either.
    if (std::abs(a - b) < 3) continue;
    const int32_t low = std::min(a, b), high = std::max(a, b);
    // A link only settles corners still open on its own axis.
    for (Corner& k : corners) {
      int32_t& settled = horizontal ? k.x : k.y;
      if (settled) continue;
      // A corner beside an end of the link is settled without a command of its own.
      if (Neighbours(k.node, p0) || Neighbours(k.node, p1)) {
        settled = 1;
        continue;
      }
      const int32_t v = horizontal ? X(k.node) : Y(k.node);
      // Strictly between the ends: for a link from 0 to 700 a corner at 350 is interpolated, while
      // one at 700 stays open for a later link.
      if (v > low && v < high) {
        Make(horizontal ? TTH_INTERPOLATEH : TTH_INTERPOLATEV, {k.node, p0, p1, -1});
        settled = 1;
      }
    }
  }
  for (Corner& k : corners) {
    // Corners that no single link spans are placed between the outermost nodes each pass held.
    // Those on or beyond these nodes get no command.
    if (!k.x && leftmostLinked_ >= 0 && rightmostLinked_ >= 0 && X(k.node) > X(leftmostLinked_) &&
        X(k.node) < X(rightmostLinked_))
      Make(TTH_INTERPOLATEH, {k.node, leftmostLinked_, rightmostLinked_, -1});
    if (!k.y && lowestAligned_ >= 0 && highestAligned_ >= 0 && Y(k.node) > Y(lowestAligned_) &&
        Y(k.node) < Y(highestAligned_))
      Make(TTH_INTERPOLATEV, {k.node, lowestAligned_, highestAligned_, -1});
  }
}

}  // namespace

struct TTH_INTERPRETER::AutoHintBuffers : HintScratch {};

// Defined here because the buffers' base type is local to this source, so elsewhere the type is
// incomplete and could not be deleted properly.
void TTH_INTERPRETER::AutoHintBuffersDelete::operator()(AutoHintBuffers* buffers) const { delete buffers; }

// Replaces the interpreter's commands with new ones for the target; without hints or nodes it
// leaves them alone. The low byte of the options is the tolerance. The bits add: 0x0100 the
// three-stem layout, 0x0200 thinning moves on curves, 0x0400 a right stem hung on the right
// phantom, 0x0800 corners, 0x1000 treatment of overlapping stems, 0x2000 a link from the last stem
// to the right phantom.
void TTH_INTERPRETER::AutoHint(GLYPH* target, uint32_t options) {
  if (!target || !target->hints || target->NodeCount() == 0) return;
  // The glyph's stem lists and the line of its record with the flags and the stored block's
  // place are cold here: asked for now, they arrive while the nodes are read. A list may
  // straddle two lines.
  for (const int32_t type : {kHorizontal, kVertical}) {
    const auto* list = reinterpret_cast<const char*>(&target->hints->Stems(type));
    __builtin_prefetch(list);
    __builtin_prefetch(list + sizeof(STEMARRAY) - 1);
  }
  __builtin_prefetch(&target->layerSwapped);
  __builtin_prefetch(&target->hintCommandsLength);
  if (!autoHint_) autoHint_.reset(new AutoHintBuffers);
  HintScratch& scratch = *autoHint_;
  // Read afresh: the glyph may have been edited since the last read. A glyph with a contour
  // marked as not to be hinted leaves the interpreter's glyphs as they were; the nodes read
  // are kept as the target's, so they are read again for the glyph in hand when asked.
  GLYPH* const was = hintGlyph;
  hintGlyph = target;
  BOUNDS box;
  bool unhinted = false;
  ReadHintNodes(&box, &scratch.stemNodes, &unhinted);
  if (unhinted) {
    hintGlyph = was;
    return;
  }
  // The stems are read first by the stem search and the stored block when the commands are
  // stored: asked for now, they arrive while the search files the nodes.
  for (const int32_t type : {kHorizontal, kVertical}) {
    const STEMARRAY& stems = target->hints->Stems(type);
    if (stems.Count() > 0) __builtin_prefetch(stems.Data());
  }
  if (target->hintCommands) __builtin_prefetch(target->hintCommands);
  if (glyph != target) SetGlyph(target);
  // The box centre decides the order of the y links and the side on which stems are thinned, so it
  // is set before the hinter runs.
  referenceX = static_cast<int16_t>((box.xMin + box.xMax) / 2);
  referenceY = static_cast<int16_t>((box.yMin + box.yMax) / 2);
  // Set up before the stems are first read, to give them time to arrive.
  DeleteCommands();
  AUTOHINTER hinter(*this, *target, options, scratch);

  // The stem hints as links; the glyph keeps its own stems.
  if (target->layerSwapped) {
    target->hints->LinksFromStems(nullptr, 0, scratch.hLinks, scratch.vLinks);
  } else if (target->Masters() == 1) {
    target->hints->LinksFromStems(scratch.stemNodes.data(), static_cast<int32_t>(scratch.stemNodes.size()),
                                  scratch.hLinks, scratch.vLinks);
  } else {
    // With several masters the links are worked out on temporary single-master copies of the first
    // master, so the target's own hints and nodes stay as they are.
    GLYPHHINTS hints(1);
    hints.MakeSingleMaster(target->hints.get(), 0, nullptr);
    GLYPH single(target, 0, nullptr);
    hints.StemsToLinks(&single, 0, 0, 0);
    for (int32_t type : {kHorizontal, kVertical}) {
      const LINKARRAY* found = hints.Links(type);
      std::vector<NODEPAIR>& out = type == kHorizontal ? scratch.hLinks : scratch.vLinks;
      // The buffer still holds the previous glyph's links, and must end up empty when this
      // direction has none.
      out.clear();
      if (found) out.assign(found->Data(), found->Data() + found->Count());
    }
  }
  // Made after the vectors are filled, since filling them may move their storage.
  const LinkList hLinks{scratch.hLinks.data(), static_cast<int32_t>(scratch.hLinks.size())};
  const LinkList vLinks{scratch.vLinks.data(), static_cast<int32_t>(scratch.vLinks.size())};
  // The names cross: the edges of a horizontal stem differ in y, so its links feed the vertical
  // pass, and those of vertical stems the horizontal one.
  hinter.VerticalPass(&hLinks);
  hinter.HorizontalPass(&vLinks);
  if (options & 0x0800) hinter.CornerPass();
}
