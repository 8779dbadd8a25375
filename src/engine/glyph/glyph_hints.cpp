// The glyph hint record: stems, links, the replacement list, their byte forms and the
// operations that move stems between masters and between stems and links.

#include "engine/glyph/glyph_hints.h"

#include "engine/core/coded_counts.h"
#include "engine/outline/contour.h"
#include "engine/glyph/glyph.h"
#include "engine/outline/master_view.h"
#include "engine/outline/master_weights.h"
#include "engine/glyph/per_master.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Largest coordinate difference, in either direction, at which a node still counts as lying on a
// stem edge.
constexpr int32_t kNear = 3;

// Horizontal stems are measured along y, and every other type along x.
int32_t Coordinate(PACKEDPOINT p, int32_t type) { return type == kHorizontal ? p.y : p.x; }

// A stem of a record in the view's master, or blended for the blend.
STEM StemInView(const STEM* values, int32_t masters, const MASTERVIEW& view, int32_t type) {
  // A view master that the record does not have gives an empty stem instead of reading past the
  // values.
  if (view.master >= 0) return view.master < masters ? values[view.master] : STEM{0, 0};
  if (!view.weights) return values[0];
  bool y = type == kHorizontal;
  return {static_cast<int16_t>(BlendValues(*view.weights, &values[0].position, sizeof(STEM), masters, y)),
          static_cast<int16_t>(BlendValues(*view.weights, &values[0].width, sizeof(STEM), masters, y))};
}

// The stem edge (0 near, 1 far) at the screen point, with its screen coordinate.
bool HitEdge(const MASTERVIEW& view, const STEM& s, PACKEDPOINT screen, int32_t type, int32_t tolerance,
             int32_t* edge, int32_t* coordinate) {
  // A negative result is a miss and leaves both outputs unset. Otherwise it is the edge number,
  // which picks the matching end of the mapped stem.
  int32_t hit = view.StemEdgeHit(s, screen, type, tolerance);
  if (hit < 0) return false;
  int32_t start, end;
  view.MapStem(s, &start, &end, type);
  *edge = hit;
  *coordinate = hit == 0 ? start : end;
  return true;
}

std::unique_ptr<LINKARRAY> CopyLinks(const LINKARRAY* list) {
  if (!list) return nullptr;
  auto copy = std::make_unique<LINKARRAY>(1, 1);
  copy->Assign(*list);
  return copy;
}

}  // namespace

namespace glyphhints_detail {

// Point 0 of every node in every master, read once for all the stems a glyph is searched
// for; a node without a usable point (off-curve or empty) is left out of every search. With
// one master the usable nodes' coordinates are also packed, each axis in node order, so a
// search compares eight at a time and looks closer only at the few near its target. Searches
// pick by score and then node number, so the order they are met in does not matter.
struct NODETABLE {
  // Packed entries kept in the table itself up to this many (most glyphs), with a chunk's
  // worth of padding after the last.
  static constexpr int32_t kChunk = 8, kInline = 256;

  // Node i's points start at i * masters, in master order. Packing is done for one master only,
  // since with more a search has to weigh all masters of a node together.
  explicit NODETABLE(const CONTOUR* outline) : masters(outline->Masters()), count(outline->NodeCount()) {
    const int32_t n = count;
    points.resize(static_cast<size_t>(n) * static_cast<size_t>(masters));
    usable.resize(static_cast<size_t>(n));
    const uint8_t* p = outline->Nodes();
    for (int32_t i = 0; i < n; ++i, p = NODE::Next(p, masters)) {
      usable[static_cast<size_t>(i)] = !NODE::IsOffCurve(p) && NODE::PointCount(p) != 0;
      PACKEDPOINT* at = points.data() + static_cast<size_t>(i) * static_cast<size_t>(masters);
      for (int32_t m = 0; m < masters; ++m) at[m] = NODE::Point(p, masters, 0, m);
    }
    if (masters == 1) Pack();
  }
  // One master's nodes as the caller has read them, read in place.
  NODETABLE(const STEMNODE* nodes, int32_t n) : masters(1), count(n), given(nodes) { Pack(); }
  // xs, ys and ids may point into this object's own inline arrays, so a copied table would go on
  // reading the arrays of the one it came from.
  NODETABLE(const NODETABLE&) = delete;
  NODETABLE& operator=(const NODETABLE&) = delete;
  bool Usable(int32_t i) const { return given ? given[i].usable : usable[static_cast<size_t>(i)] != 0; }
  void Pack() {
    // Padding is counted in, so 248 nodes still fit the 256 inline entries while 249 move to the
    // vectors.
    const size_t room = static_cast<size_t>(count) + kChunk;
    if (room > static_cast<size_t>(kInline)) {
      heldX.resize(room), heldY.resize(room), heldNode.resize(room);
      xs = heldX.data(), ys = heldY.data(), ids = heldNode.data();
    }
    // Every node is written and only a usable one kept, by the count: no branch to miss.
    int32_t k = 0;
    // k moves on only past a usable node, so an unusable one is overwritten by its successor. With
    // nodes 0 and 2 usable and 1 not, slot 1 first gets node 1 and then node 2, leaving ids 0, 2
    // and k at 2.
    for (int32_t i = 0; i < count; ++i) {
      const PACKEDPOINT p = *At(i);
      xs[k] = p.x, ys[k] = p.y, ids[k] = i;
      k += Usable(i) ? 1 : 0;
    }
    // The vector search loads eight entries at a time, so these give its last load defined values
    // to read. k never exceeds count, so they fit in the room reserved above.
    for (int32_t j = 0; j < kChunk; ++j) xs[k + j] = ys[k + j] = 0;
    packed = k;
  }
  // Calls visit(k) for each packed entry k whose coordinate is within kNear of t.
  template <class Visit>
  static void ForEachNear(const int16_t* c, int32_t n, int32_t t, Visit visit) {
#if defined(__SSE2__)
    const __m128i target = _mm_set1_epi16(static_cast<int16_t>(t));
    // The comparisons are strict, so the limits sit one outside kNear and differences from -3 to 3
    // pass.
    const __m128i below = _mm_set1_epi16(-kNear - 1), above = _mm_set1_epi16(kNear + 1);
    for (int32_t k = 0; k < n; k += kChunk) {
      // Saturated, a difference beyond 16 bits still stays beyond kNear.
      const __m128i d = _mm_subs_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + k)), target);
      const __m128i in = _mm_and_si128(_mm_cmpgt_epi16(d, below), _mm_cmplt_epi16(d, above));
      // Two mask bits per entry: the low one of each.
      uint32_t bits = static_cast<uint32_t>(_mm_movemask_epi8(in)) & 0x5555u;
      // The padding past the last entry is read, never kept.
      if (n - k < kChunk) bits &= (1u << (2 * (n - k))) - 1;
      // Each turn takes the lowest set bit and then clears it. If entries 1 and 4 of a chunk
      // match, bits is 0x104, with bits 2 and 8 set, and halving those positions gives k + 1 and k
      // + 4.
      for (; bits; bits &= bits - 1) visit(k + std::countr_zero(bits) / 2);
    }
#else
    // Visits the same entries in the same order as the vector form.
    for (int32_t k = 0; k < n; ++k)
      if (std::abs(c[k] - t) <= kNear) visit(k);
#endif
  }
  int32_t Count() const { return count; }
  const PACKEDPOINT* At(int32_t i) const {
    // A table over given nodes has one master, so only element 0 of the returned pointer may be
    // read.
    if (given) return &given[i].point;
    return points.data() + static_cast<size_t>(i) * static_cast<size_t>(masters);
  }
  // As NodeDistance: the smallest mismatch over the masters, -1 for an unusable node.
  int32_t Mismatch(int32_t i, int32_t from, int32_t to, int32_t kind, const int16_t* targets) const {
    if (!Usable(i)) return -1;
    const PACKEDPOINT* at = At(i);
    // Larger than any difference of two 16-bit coordinates, which is at most 65535, so the first
    // master compared replaces it.
    int32_t smallest = 100000;
    // One close master is enough: differences of 2 and 40 give 2. Targets are indexed by master
    // number, not counted from the first master searched.
    for (int32_t m = from; m <= to; ++m) smallest = std::min(smallest, std::abs(Coordinate(at[m], kind) - targets[m]));
    return smallest;
  }
  // With one master, the candidates of a search, kept so that a second search for the same
  // target reads them instead of the nodes.
  struct Kept {
    static constexpr int32_t kRoom = 32;
    int32_t count = -1;  // -1: none kept (not yet searched, or too many)
    std::array<int32_t, kRoom> node, mismatch;
  };
  // The usable node within kNear of the targets with the smallest score(node, mismatch), the
  // lowest-numbered of equals; -1 when none is near. Scores are whole numbers. Given kept,
  // reads its candidates if it has them, else keeps them there.
  template <class Score>
  int32_t Nearest(int32_t kind, int32_t master, const int16_t* targets, Score score, Kept* kept = nullptr) const {
    // A negative master means that all masters are searched.
    const int32_t from = master < 0 ? 0 : master, to = master < 0 ? masters - 1 : master;
    int64_t best = 0;
    int32_t found = -1;
    auto consider = [&](int32_t i, int32_t mismatch) {
      const int64_t s = score(i, mismatch);
      // The test on found comes first, so the starting value of best is never compared with a
      // score. The tie rule makes the result independent of visiting order.
      if (found < 0 || s < best || (s == best && i < found)) best = s, found = i;
    };
    // Kept candidates carry no record of their search, so the caller must pass them back only for
    // the same table, direction and target. Scores are worked out afresh, so the second search may
    // rank them differently.
    if (masters == 1 && kept && kept->count >= 0) {
      for (int32_t k = 0; k < kept->count; ++k) consider(kept->node[k], kept->mismatch[k]);
      return found;
    }
    if (masters == 1) {
      const int32_t t = targets[0];
      const int16_t* c = kind == kHorizontal ? ys : xs;
      int32_t n = 0;
      ForEachNear(c, packed, t, [&](int32_t k) {
        const int32_t mismatch = std::abs(c[k] - t);
        consider(ids[k], mismatch);
        // n goes on counting after the room is full, so the line after the search can tell that
        // candidates were left out.
        if (kept && n < Kept::kRoom) kept->node[n] = ids[k], kept->mismatch[n] = mismatch;
        ++n;
      });
      // With 33 or more candidates the kept set is incomplete. It is marked as none, and the next
      // search goes through the nodes again.
      if (kept) kept->count = n <= Kept::kRoom ? n : -1;
      return found;
    }
    // With several masters every node is examined and kept is left alone, so a later search
    // repeats the work.
    for (int32_t i = 0; i < Count(); ++i) {
      const int32_t mismatch = Mismatch(i, from, to, kind, targets);
      if (mismatch >= 0 && mismatch <= kNear) consider(i, mismatch);
    }
    return found;
  }

  int32_t masters;
  int32_t count;
  const STEMNODE* given = nullptr;
  std::vector<PACKEDPOINT> points;
  std::vector<uint8_t> usable;
  int32_t packed = 0;
  std::array<int16_t, kInline> inlineX, inlineY;
  std::array<int32_t, kInline> inlineNode;
  std::vector<int16_t> heldX, heldY;
  std::vector<int32_t> heldNode;
  // These point at the inline arrays until Pack finds the table too large for them. Member
  // initializers run before the constructor body, so Pack sees them set.
  int16_t* xs = inlineX.data();
  int16_t* ys = inlineY.data();
  int32_t* ids = inlineNode.data();
};

}  // namespace glyphhints_detail

namespace {

using glyphhints_detail::NODETABLE;

// The node (not off-curve) whose point 0 is nearest the targets, by mismatch and then by
// distance to a reference node; -1 when none is within reach.
int32_t BestNode(const NODETABLE& nodes, const int16_t* targets, int32_t kind, int32_t master, int32_t reference,
                 NODETABLE::Kept* kept = nullptr) {
  const int32_t from = master < 0 ? 0 : master, to = master < 0 ? nodes.masters - 1 : master;
  // The reference must be a valid node index, as returned by an earlier search.
  const PACKEDPOINT* ref = nodes.At(reference);
  if (nodes.masters == 1) {
    // The distance as PACKEDPOINT measures it, 16-bit differences, worked out in place.
    const PACKEDPOINT r = *ref;
    return nodes.Nearest(
        kind, master, targets,
        [&](int32_t i, int32_t mismatch) {
          const PACKEDPOINT at = *nodes.At(i);
          const int64_t dx = Wrap16(at.x - r.x), dy = Wrap16(at.y - r.y);
          // The factor ranks mismatch ahead of distance while the squared distance stays under
          // 100000000, that is, within 10000 units. An exact node 300 units away scores 90000 and
          // beats a node off by 1 at 10 units, which scores 100000100.
          return mismatch * int64_t{100000000} + dx * dx + dy * dy;
        },
        kept);
  }
  return nodes.Nearest(kind, master, targets, [&](int32_t i, int32_t mismatch) {
    int64_t score = mismatch * int64_t{100000000};
    const PACKEDPOINT* at = nodes.At(i);
    // With several masters the squared distances are added up, so the chosen node is close to the
    // reference over all of them together.
    for (int32_t m = from; m <= to; ++m) score += at[m].SquaredDistance(ref[m]);
    return score;
  });
}

// Finds the nodes behind a stem in three searches: a node on the near edge, then the far-edge node
// closest to it, then the near-edge node closest to that one. Returns 1 with the pair filled, or 0
// with the pair untouched. A negative master matches against all masters.
int32_t FindPair(NODEPAIR& pair, const NODETABLE& nodes, const STEM* stem, int32_t kind, int32_t master) {
  if (nodes.Count() == 0 || master >= nodes.masters) return 0;
  int32_t masters = nodes.masters;
  int32_t from = master < 0 ? 0 : master, to = master < 0 ? masters - 1 : master;
  bool ghostTop = true, ghostBottom = true;
  for (int32_t m = from; m <= to; ++m) {
    // Both flags start true and hold only if every searched master has such a width, so one
    // ordinary width among them makes the stem an ordinary one.
    ghostTop = ghostTop && (stem[m].width == -20 || stem[m].width == 20);
    ghostBottom = ghostBottom && stem[m].width == kGhostBottomWidth;
  }
  int16_t near[kMasterCapacity] = {}, far[kMasterCapacity] = {};
  for (int32_t m = 0; m < masters; ++m) {
    // A bottom ghost's node lies at the stem's Edge(), because StemOf sets the position 21 above
    // the node. Searching from the position would miss it.
    near[m] = ghostBottom ? Wrap16(stem[m].Edge()) : stem[m].position;
    far[m] = Wrap16(stem[m].Edge());
  }
  // The first node exact in every master, else the first of the least mismatch.
  // The near edge is searched twice: its candidates are found once.
  NODETABLE::Kept nearKept;
  int32_t a = nodes.Nearest(
      kind, master, near,
      [&](int32_t i, int32_t mismatch) -> int64_t {
        // With one master the mismatch is the only coordinate's.
        bool exact = mismatch == 0;
        // The mismatch is the smallest over the masters, so 0 may mean that only one of them is
        // exact. Scoring -1 for a node exact in all of them puts it ahead of those.
        for (int32_t m = from; m <= to && exact && masters > 1; ++m) exact = Coordinate(nodes.At(i)[m], kind) == near[m];
        return exact ? -1 : mismatch;
      },
      &nearKept);
  if (kind == kHorizontal && (ghostTop || ghostBottom)) {
    if (a < 0) return 0;
    int16_t width = stem[from].width;
    // A width of 20 passes the ghost test but goes on to the two-node search. Other ghosts need
    // only the one node, and second then holds -2 for a top or -1 for a bottom in place of a node
    // number. The first searched master's width decides.
    if (width != 20) {
      pair.first = a;
      pair.second = width == kGhostTopWidth ? -2 : -1;
      return 1;
    }
  }
  if (a < 0) return 0;
  int32_t b = BestNode(nodes, far, kind, master, a);
  if (b < 0) return 0;
  // Chooses the near node again, now by closeness to b, since the first choice was made without
  // regard to the far edge. The candidates kept earlier serve because the target is unchanged.
  a = BestNode(nodes, near, kind, master, b, &nearKept);
  if (a < 0) return 0;
  pair.first = a;
  pair.second = b;
  return 1;
}

}  // namespace

// Requires an exact coordinate in every master looked at, whereas NodeDistance reports the closest
// single master.
int32_t NodeMatches(const uint8_t* node, int32_t masters, int32_t master, int32_t type,
                    const int16_t* values) {
  if (NODE::IsOffCurve(node) || NODE::PointCount(node) == 0) return 0;
  int32_t from = master < 0 ? 0 : master, to = master < 0 ? masters - 1 : master;
  for (int32_t m = from; m <= to; ++m)
    if (Coordinate(NODE::Point(node, masters, 0, m), type) != values[m]) return 0;
  return 1;
}

// Returns -1 for an off-curve or empty node, so callers have to test the sign before comparing the
// distance with a limit.
int32_t NodeDistance(const uint8_t* node, int32_t masters, int32_t master, int32_t type,
                     const int16_t* values) {
  if (NODE::IsOffCurve(node) || NODE::PointCount(node) == 0) return -1;
  int32_t from = master < 0 ? 0 : master, to = master < 0 ? masters - 1 : master;
  int32_t smallest = 100000;
  for (int32_t m = from; m <= to; ++m)
    smallest = std::min(smallest, std::abs(Coordinate(NODE::Point(node, masters, 0, m), type) - values[m]));
  return smallest;
}

// Turns a pair's points back into a stem. Without b the pair is a ghost, and second tells top from
// bottom: a bottom ghost on a node at y 0 gets position 21 and width kGhostBottomWidth, a top
// ghost on the same node gets position 0 and width kGhostTopWidth.
STEM NODEPAIR::StemOf(PACKEDPOINT a, const PACKEDPOINT* b, int32_t direction) const {
  int32_t type = direction == 1 ? kHorizontal : kVertical;
  int32_t position = Coordinate(a, type);
  int32_t width;
  if (b) {
    width = Coordinate(*b, type) - position;
  } else if (second == -2) {
    width = kGhostTopWidth;
  } else {
    width = kGhostBottomWidth;
    position += 21;
  }
  return {Wrap16(position), Wrap16(width)};
}

int32_t NODEPAIR::GetStem(const CONTOUR* outline, STEM* out, int32_t direction) const {
  // second is checked only against the upper limit, because a negative value marks a ghost and is
  // valid.
  if (!outline || first < 0 || first >= outline->NodeCount() || second >= outline->NodeCount()) return 0;
  int32_t masters = outline->Masters();
  const uint8_t* a = outline->GetNode(first);
  const uint8_t* b = second >= 0 ? outline->GetNode(second) : nullptr;
  // A node without points has no coordinate to measure, so the pair is refused before anything is
  // written to out.
  if (NODE::PointCount(a) == 0 || (b && NODE::PointCount(b) == 0)) return 0;
  for (int32_t m = 0; m < masters; ++m) {
    PACKEDPOINT q = b ? NODE::Point(b, masters, 0, m) : PACKEDPOINT{0, 0};
    out[m] = StemOf(NODE::Point(a, masters, 0, m), b ? &q : nullptr, direction);
  }
  return 1;
}

// Reads every node into a table for this one search. StemsToLinksOn is given a table that serves
// all its stems.
int32_t NODEPAIR::FindNodes(const CONTOUR* outline, const STEM* stem, int32_t kind, int32_t master) {
  if (!outline || outline->NodeCount() == 0 || master >= outline->Masters()) return 0;
  return FindPair(*this, NODETABLE(outline), stem, kind, master);
}

GLYPHHINTS::GLYPHHINTS(int32_t masters) { Init(masters); }

GLYPHHINTS::~GLYPHHINTS() = default;

// Also drops the links and ends any edit in progress, but leaves the replacement list alone, so
// callers have to clear or assign it themselves.
int32_t GLYPHHINTS::Init(int32_t masters) {
  hintMasters = std::clamp(masters, 1, kMasterCapacity);
  hStems = STEMARRAY(hintMasters, 1);
  vStems = STEMARRAY(hintMasters, 1);
  hLinks.reset();
  vLinks.reset();
  std::fill(work, work + 4, -1);
  savedHCount = savedVCount = -1;
  editDepth = 0;
  return -1;
}

// Null leaves an empty record with one master. The edit depth and saved counts are not taken from
// the other; Init resets them.
void GLYPHHINTS::Assign(const GLYPHHINTS* other) {
  if (other == this) return;
  if (!other) {
    Init(1);
    replacement.Clear();
    return;
  }
  Init(other->hintMasters);
  hStems.Assign(other->hStems);
  vStems.Assign(other->vStems);
  hLinks = CopyLinks(other->hLinks.get());
  vLinks = CopyLinks(other->vLinks.get());
  replacement.Assign(other->replacement);
}

int32_t GLYPHHINTS::AddStem(int32_t type, const STEM* values) {
  Stems(type).Append(values, 1);
  return Stems(type).Count() - 1;
}

int32_t GLYPHHINTS::AddLink(int32_t type, const NODEPAIR& pair) {
  // A direction without links has a null list, so the list is made when the first link arrives.
  std::unique_ptr<LINKARRAY>& list = LinkSlot(type);
  if (!list) list = std::make_unique<LINKARRAY>(1, 1);
  list->Append(&pair, 1);
  return list->Count() - 1;
}

// Later stems move down by one index while replacement entries refer to stems by index. StemToLink
// and StemsToLinksOn therefore clear the replacement list after removing stems.
void GLYPHHINTS::RemoveStem(int32_t type, int32_t index) { Stems(type).RemoveRange(index, 1, 1); }

void GLYPHHINTS::AddReplacement(uint16_t kind, int32_t value) {
  HINTREPLACE e{kind, value};
  replacement.Append(&e, 1);
}

// Writes neither the master count nor the links. Load has to run on a record that already has the
// same hintMasters, and SaveLinks covers the links.
void GLYPHHINTS::Save(CODEDBUFFER& b) const {
  for (int32_t type : {kHorizontal, kVertical}) {
    const STEMARRAY& stems = Stems(type);
    b.PutNumber(stems.Count());
    const STEM* s = stems.Data();
    for (int32_t i = 0; i < stems.Count() * hintMasters; ++i) {
      b.PutNumber(s[i].position);
      b.PutNumber(s[i].width);
    }
  }
  b.PutNumber(replacement.Count());
  for (int32_t i = 0; i < replacement.Count(); ++i) {
    b.PutByte(replacement.Data()[i].replaceKind & 0xFF);
    b.PutNumber(replacement.Data()[i].replaceValue);
  }
}

// Existing links stay as they are. On false the record may hold the part that was read before the
// failure.
bool GLYPHHINTS::Load(CODEDBUFFER& b) {
  hStems.Clear();
  vStems.Clear();
  replacement.Clear();
  STEM values[kMasterCapacity];
  for (int32_t type : {kHorizontal, kVertical}) {
    int32_t n = ReadCount(b, 2 * int64_t{hintMasters});
    if (n < 0) return false;
    Stems(type).ReserveTotal(n);
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t m = 0; m < hintMasters; ++m) {
        values[m].position = static_cast<int16_t>(b.GetNumber());
        values[m].width = static_cast<int16_t>(b.GetNumber());
      }
      AddStem(type, values);
    }
  }
  int32_t n = ReadCount(b, 2);
  if (n < 0) return false;
  replacement.ReserveTotal(n);
  for (int32_t i = 0; i < n; ++i) {
    // Read in a statement of its own because C++ does not fix the order in which call arguments
    // are evaluated, and the kind comes before the value in the data.
    uint16_t kind = b.GetByte();
    AddReplacement(kind, b.GetNumber());
  }
  return !b.ReadPastEnd();
}

void GLYPHHINTS::SaveLinks(CODEDBUFFER& b) const {
  for (int32_t type : {kHorizontal, kVertical}) {
    b.PutNumber(LinkCount(type));
    for (int32_t i = 0; i < LinkCount(type); ++i) {
      b.PutNumber(Links(type)->Data()[i].first);
      b.PutNumber(Links(type)->Data()[i].second);
    }
  }
}

bool GLYPHHINTS::LoadLinks(CODEDBUFFER& b) {
  for (int32_t type : {kHorizontal, kVertical}) {
    std::unique_ptr<LINKARRAY>& list = LinkSlot(type);
    list.reset();
    // Each link is two numbers. A count of 0 leaves the list null, which is how a direction
    // without links is represented.
    int32_t n = ReadCount(b, 2);
    if (n < 0) return false;
    if (n == 0) continue;
    list = std::make_unique<LINKARRAY>(1, 1);
    list->ReserveTotal(n);
    for (int32_t i = 0; i < n; ++i) {
      NODEPAIR pair;
      pair.first = b.GetNumber();
      pair.second = b.GetNumber();
      list->Append(&pair, 1);
    }
    list->Compact(0);
  }
  return !b.ReadPastEnd();
}

// A stem matches only if position and width agree in every master, and the first such index is
// returned. values must hold hintMasters entries.
int32_t GLYPHHINTS::FindStem(int32_t type, const STEM* values) const {
  for (int32_t i = 0; i < Stems(type).Count(); ++i)
    if (std::equal(values, values + hintMasters, Stem(type, i))) return i;
  return -1;
}

void GLYPHHINTS::ReverseStem(int32_t index, int32_t type) {
  if (index < 0 || index >= Stems(type).Count()) return;
  STEM* s = Stem(type, index);
  for (int32_t m = 0; m < hintMasters; ++m) s[m].Reverse();
}

// Moves positions in one master only and keeps the widths. A negative or too large last means the
// final stem, and with no stems last becomes -1 and the loop does not run.
void GLYPHHINTS::ShiftStems(int32_t type, int32_t delta, int32_t first, int32_t last, int32_t master) {
  int32_t count = Stems(type).Count();
  if (delta == 0 || master < 0 || master >= hintMasters) return;
  first = std::max(first, 0);
  if (last < 0 || last >= count) last = count - 1;
  for (int32_t i = first; i <= last; ++i) {
    STEM& s = Stem(type, i)[master];
    s.position = Wrap16(s.position + delta);
  }
}

void GLYPHHINTS::ShiftHStems(int32_t delta, int32_t first, int32_t last, int32_t master) {
  ShiftStems(kHorizontal, delta, first, last, master);
}

void GLYPHHINTS::ShiftVStems(int32_t delta, int32_t first, int32_t last, int32_t master) {
  ShiftStems(kVertical, delta, first, last, master);
}

void GLYPHHINTS::CopyMasterToAll(int32_t master) {
  if (master < 0 || master >= hintMasters) return;
  for (int32_t type : {kHorizontal, kVertical})
    for (int32_t i = 0; i < Stems(type).Count(); ++i) {
      STEM* s = Stem(type, i);
      // The fill value is a reference into the range being filled. It stays constant because that
      // element is only ever assigned itself.
      std::fill(s, s + hintMasters, s[master]);
    }
}

void GLYPHHINTS::ReorderMasters(const int32_t* order) {
  ReorderPerMaster(hStems, hintMasters, order);
  ReorderPerMaster(vStems, hintMasters, order);
}

void GLYPHHINTS::MakeSingleMaster(const GLYPHHINTS* other, int32_t master, const MASTERWEIGHTS* weights) {
  if (!other) {
    Assign(nullptr);
    return;
  }
  STEMARRAY h(1, 1), v(1, 1);
  int32_t om = other->hintMasters;
  // If the master does not exist, or a blend has no weights, the result has no stems, but links
  // and replacements are still carried over.
  bool copyStems = master >= 0 ? master < om : weights != nullptr;
  if (copyStems) {
    for (int32_t type : {kHorizontal, kVertical}) {
      STEMARRAY& out = type == kHorizontal ? h : v;
      for (int32_t i = 0; i < other->Stems(type).Count(); ++i) {
        const STEM* s = other->Stem(type, i);
        STEM one = s[0];
        if (master >= 0) {
          one = s[master];
        } else {
          bool y = type == kHorizontal;
          one.position = static_cast<int16_t>(BlendValues(*weights, &s[0].position, sizeof(STEM), om, y));
          one.width = static_cast<int16_t>(BlendValues(*weights, &s[0].width, sizeof(STEM), om, y));
        }
        out.Append(&one, 1);
      }
    }
  }
  // Links hold node numbers, not coordinates, so they stay the same whatever the number of
  // masters.
  std::unique_ptr<LINKARRAY> hl = CopyLinks(other->hLinks.get()), vl = CopyLinks(other->vLinks.get());
  GROWARRAY<HINTREPLACE> groups(1, 1);
  groups.Assign(other->replacement);
  // other may be this record, and Init wipes the stems and links. That is why everything was
  // gathered in locals first and is moved in only now.
  Init(1);
  hStems = std::move(h);
  vStems = std::move(v);
  hLinks = std::move(hl);
  vLinks = std::move(vl);
  replacement = std::move(groups);
}

// Returns a new record that the caller owns, or null when the doubled count would exceed
// kMasterCapacity.
GLYPHHINTS* GLYPHHINTS::DoubleMasters() const {
  if (2 * hintMasters > kMasterCapacity) return nullptr;
  auto doubled = std::make_unique<GLYPHHINTS>(2 * hintMasters);
  AppendDoubled(hStems, hintMasters, doubled->hStems);
  AppendDoubled(vStems, hintMasters, doubled->vStems);
  doubled->hLinks = CopyLinks(hLinks.get());
  doubled->vLinks = CopyLinks(vLinks.get());
  doubled->replacement.Assign(replacement);
  return doubled.release();
}

GLYPHHINTS* GLYPHHINTS::Interpolate(int32_t masters, const NODEPAIR* pairs, double t) const {
  // Each pair names two source masters, so a pair outside this record's masters gives null before
  // any stem is read.
  if (!PairsInRange(pairs, masters, hintMasters)) return nullptr;
  auto made = std::make_unique<GLYPHHINTS>(masters);
  for (int32_t type : {kHorizontal, kVertical})
    AppendInterpolated(Stems(type), hintMasters, masters, pairs, t, &STEM::position, &STEM::width,
                       made->Stems(type));
  made->hLinks = CopyLinks(hLinks.get());
  made->vLinks = CopyLinks(vLinks.get());
  made->replacement.Assign(replacement);
  return made.release();
}

// Stems and links are counted together, as CollectStems lists them. The outputs are overwritten,
// not added to.
void GLYPHHINTS::CountHints(int32_t* h, int32_t* v, const GLYPHHINTS* other) const {
  *h = hStems.Count() + LinkCount(kHorizontal);
  *v = vStems.Count() + LinkCount(kVertical);
  if (other) {
    *h += other->hStems.Count() + other->LinkCount(kHorizontal);
    *v += other->vStems.Count() + other->LinkCount(kVertical);
  }
}

// Appends the other record's hints for an outline whose nodes were added from nodeOffset on. If
// this record has 2 horizontal stems, the other has 3 and neither has replacements, the list
// becomes stems 0 and 1, a marker at nodeOffset, then stems 2, 3 and 4.
void GLYPHHINTS::Merge(const GLYPHHINTS* other, int32_t nodeOffset) {
  if (!other || other == this || other->hintMasters != hintMasters) return;
  int32_t oh, ov, h, v;
  other->CountHints(&oh, &ov, nullptr);
  // An empty record changes nothing, not even adding a marker.
  if (oh == 0 && ov == 0) return;
  CountHints(&h, &v, nullptr);
  if (h == 0 && v == 0) {
    // Nothing of our own: the other's record, its links moved to where its nodes now lie.
    replacement.Clear();
  } else {
    // An empty list is first written out as one group of all own hints, so that the marker added
    // next separates them from the other's.
    if (replacement.Count() == 0) {
      for (int32_t i = 0; i < h; ++i) AddReplacement(kReplaceHStem, i);
      for (int32_t i = 0; i < v; ++i) AddReplacement(kReplaceVStem, i);
    }
    AddReplacement(kReplaceMarker, nodeOffset);
  }
  for (int32_t type : {kHorizontal, kVertical}) {
    for (int32_t i = 0; i < other->Stems(type).Count(); ++i) AddStem(type, other->Stem(type, i));
    for (int32_t i = 0; i < other->LinkCount(type); ++i) {
      NODEPAIR pair = other->Links(type)->Data()[i];
      pair.first += nodeOffset;
      // A negative second marks a ghost, not a node, so adding the offset would turn it into a
      // wrong node number.
      if (pair.second >= 0) pair.second += nodeOffset;
      AddLink(type, pair);
    }
  }
  if (other->replacement.Count() > 0) {
    for (int32_t i = 0; i < other->replacement.Count(); ++i) {
      // Stem entries move up by the number of hints already here. A marker's offset is applied
      // away from zero, because its magnitude is the node: with offset 10, 5 becomes 15 and -5
      // becomes -15.
      HINTREPLACE e = other->replacement.Data()[i];
      if (e.replaceKind == kReplaceHStem)
        e.replaceValue += h;
      else if (e.replaceKind == kReplaceVStem)
        e.replaceValue += v;
      else if (e.replaceKind == kReplaceMarker)
        e.replaceValue += e.replaceValue <= 0 ? -nodeOffset : nodeOffset;
      replacement.Append(&e, 1);
    }
  } else if (h != 0 || v != 0) {
    // The other has no groups of its own, so all its hints are listed as one group after the
    // marker.
    for (int32_t i = 0; i < oh; ++i) AddReplacement(kReplaceHStem, h + i);
    for (int32_t i = 0; i < ov; ++i) AddReplacement(kReplaceVStem, v + i);
  }
}

// Lists the extra record's hints before this one's, and within each record and direction the stems
// before the links, which are measured on the outline. The output arrays are replaced, not
// extended.
void GLYPHHINTS::CollectStems(const GLYPH* glyph, STEMARRAY& hOut, STEMARRAY& vOut, int32_t* hCount,
                              int32_t* vCount, const GLYPHHINTS* extra, bool normalise) const {
  const CONTOUR* outline = glyph;
  // While the layer is swapped in, the glyph's own outline sits in the layer slot, and the links'
  // node numbers refer to that outline.
  if (glyph && glyph->layerSwapped && glyph->layer) outline = glyph->layer.get();
  hOut = STEMARRAY(hintMasters, 1);
  vOut = STEMARRAY(hintMasters, 1);
  STEM measured[kMasterCapacity];
  auto collect = [&](const GLYPHHINTS& r) {
    if (r.hintMasters != hintMasters) return;
    for (int32_t type : {kHorizontal, kVertical}) {
      STEMARRAY& out = type == kHorizontal ? hOut : vOut;
      for (int32_t i = 0; i < r.Stems(type).Count(); ++i) out.Append(r.Stem(type, i), 1);
      for (int32_t i = 0; i < r.LinkCount(type); ++i) {
        // A link that cannot be measured still adds a stem of zeros, so the hints after it keep
        // their indices.
        std::fill(measured, measured + kMasterCapacity, STEM{0, 0});
        STEM got[kMasterCapacity];
        if (outline && outline->Masters() == hintMasters &&
            r.Links(type)->Data()[i].GetStem(outline, got, type == kHorizontal ? 1 : 2))
          std::copy(got, got + hintMasters, measured);
        out.Append(measured, 1);
      }
    }
  };
  if (extra) collect(*extra);
  collect(*this);
  if (normalise) {
    for (int32_t type : {kHorizontal, kVertical}) {
      STEMARRAY& out = type == kHorizontal ? hOut : vOut;
      STEM* s = out.Data();
      for (int32_t i = 0; i < out.Count() * hintMasters; ++i) {
        // A ghost is recognised by its negative width, so reversing it would lose the mark. Other
        // negative widths are turned round, separately in each master.
        bool ghost = type == kHorizontal && (s[i].width == kGhostBottomWidth || s[i].width == kGhostTopWidth);
        if (s[i].width < 0 && !ghost) s[i].Reverse();
      }
    }
  }
  *hCount = hOut.Count();
  *vCount = vOut.Count();
}

int32_t GLYPHHINTS::FindLink(const LINKARRAY* list, const NODEPAIR& pair) {
  if (!list) return -1;
  for (int32_t i = 0; i < list->Count(); ++i)
    if (list->Data()[i].Matches(pair.first, pair.second)) return i;
  return -1;
}

// With apply false it only reports whether the link can be swapped. A ghost has just one node and
// cannot.
int32_t GLYPHHINTS::SwapLinkEnds(int32_t index, int32_t type, bool apply) {
  if (index < 0 || index >= LinkCount(type)) return 0;
  NODEPAIR& pair = Links(type)->Data()[index];
  if (pair.second < 0) return 0;
  if (apply) std::swap(pair.first, pair.second);
  return 1;
}

// Removes the link whatever happens, even if it cannot be measured or an equal stem already
// exists. The loop in LinksToStems depends on this to come to an end.
void GLYPHHINTS::LinkToStem(const CONTOUR* outline, int32_t index, int32_t type) {
  if (index < 0 || index >= LinkCount(type)) return;
  STEM values[kMasterCapacity];
  if (outline && outline->Masters() == hintMasters &&
      Links(type)->Data()[index].GetStem(outline, values, type == kHorizontal ? 1 : 2) &&
      FindStem(type, values) < 0)
    AddStem(type, values);
  Links(type)->RemoveRange(index, 1, 1);
}

// With apply false this is a trial that changes nothing. Returns 0 if no pair of nodes fits the
// stem.
int32_t GLYPHHINTS::StemToLink(const CONTOUR* outline, int32_t node, int32_t stemIndex, int32_t type,
                               bool apply) {
  if (!outline || outline->Masters() != hintMasters || stemIndex < 0 || stemIndex >= Stems(type).Count())
    return 0;
  NODEPAIR pair;
  if (!pair.FindNodes(outline, Stem(type, stemIndex), type, -1)) return 0;
  // A node of 0 or more restricts the change to links that touch that node.
  if (node >= 0 && pair.first != node && pair.second != node) return 0;
  if (apply) {
    if (FindLink(Links(type), pair) < 0) AddLink(type, pair);
    RemoveStem(type, stemIndex);
    // Removing the stem renumbered those after it, so replacement entries would now point at other
    // hints.
    ClearReplacements();
  }
  return 1;
}

// Each pass converts link 0, since removal brings the next one to the front. Returns 1 if there
// were links at the start, even if none produced a new stem.
int32_t GLYPHHINTS::LinksToStems(const GLYPH* glyph) {
  if (glyph && glyph->layerSwapped) return 0;
  bool had = LinkCount(kHorizontal) + LinkCount(kVertical) > 0;
  for (int32_t type : {kHorizontal, kVertical}) {
    while (LinkCount(type) > 0) LinkToStem(glyph, 0, type);
    LinkSlot(type).reset();
  }
  return had ? 1 : 0;
}

int32_t GLYPHHINTS::StemsToLinks(const GLYPH* glyph, int32_t firstH, int32_t firstV, int32_t mode) {
  (void)mode;
  // Node numbers found on a swapped-in layer would not belong to the glyph's own outline, so
  // nothing is converted then.
  if (!glyph || glyph->layerSwapped || glyph->Masters() != hintMasters) return 0;
  return StemsToLinksOn(NODETABLE(glyph), firstH, firstV);
}

// The caller's nodes hold one point each, so this works only for a record with one master. They
// are read in place and have to stay valid throughout the call.
int32_t GLYPHHINTS::StemsToLinks(const STEMNODE* nodes, int32_t count, int32_t firstH, int32_t firstV) {
  if (hintMasters != 1 || count < 0 || (count > 0 && !nodes)) return 0;
  return StemsToLinksOn(NODETABLE(nodes, count), firstH, firstV);
}

// Replaces each stem from the given index on by a link where nodes fit, leaving the rest as stems.
// A negative start skips that direction. One node table serves all the searches.
int32_t GLYPHHINTS::StemsToLinksOn(const NODETABLE& nodes, int32_t firstH, int32_t firstV) {
  bool changed = false;
  for (int32_t type : {kHorizontal, kVertical}) {
    int32_t i = type == kHorizontal ? firstH : firstV;
    if (i < 0) continue;
    while (i < Stems(type).Count()) {
      NODEPAIR pair;
      if (!FindPair(pair, nodes, Stem(type, i), type, -1)) {
        ++i;
        continue;
      }
      if (FindLink(Links(type), pair) < 0) AddLink(type, pair);
      // i stays put because the next stem slides into this index: after stem 1 is removed, the
      // former stem 2 is examined as stem 1.
      RemoveStem(type, i);
      changed = true;
    }
  }
  if (changed) ClearReplacements();
  return changed ? 1 : 0;
}

// Gives the links that conversion would produce without changing the record: its own links first,
// then one for each stem that finds nodes and is not yet listed. Stems are matched by their first
// master only.
void GLYPHHINTS::LinksFromStems(const STEMNODE* nodes, int32_t count, std::vector<NODEPAIR>& h,
                                std::vector<NODEPAIR>& v) const {
  // With no nodes every search fails, so the outputs hold just the record's own links.
  if (count < 0 || !nodes) count = 0;
  const NODETABLE table(nodes, count);
  for (int32_t type : {kHorizontal, kVertical}) {
    std::vector<NODEPAIR>& out = type == kHorizontal ? h : v;
    out.clear();
    if (const LINKARRAY* own = Links(type)) out.assign(own->Data(), own->Data() + own->Count());
    for (int32_t i = 0; i < Stems(type).Count(); ++i) {
      NODEPAIR pair;
      if (!FindPair(pair, table, Stem(type, i), type, -1)) continue;
      if (std::none_of(out.begin(), out.end(), [&](const NODEPAIR& l) { return l.Matches(pair.first, pair.second); }))
        out.push_back(pair);
    }
  }
}

// Gives the coordinate of one edge of a link in the view's master or blend. The result is also 0
// when the link cannot be measured, so 0 alone does not tell the two cases apart.
int32_t GLYPHHINTS::LinkStem(const MASTERVIEW& view, const CONTOUR* outline, int32_t index, bool farEdge,
                             int32_t type) const {
  if (index < 0 || index >= LinkCount(type) || !outline || outline->Masters() != hintMasters) return 0;
  STEM values[kMasterCapacity];
  if (!Links(type)->Data()[index].GetStem(outline, values, type == kHorizontal ? 1 : 2)) return 0;
  STEM s = StemInView(values, hintMasters, view, type);
  return farEdge ? s.Edge() : s.position;
}

int32_t GLYPHHINTS::HitStem(const MASTERVIEW& view, PACKEDPOINT screen, int32_t type, int32_t tolerance,
                            int32_t* edge, int32_t* coordinate) const {
  // Without this view flag nothing is hit. Otherwise stems are tried in index order and the first
  // within the tolerance is returned.
  if (!(view.flags & 0x10000)) return -1;
  for (int32_t i = 0; i < Stems(type).Count(); ++i)
    if (HitEdge(view, StemInView(Stem(type, i), hintMasters, view, type), screen, type, tolerance, edge,
                coordinate))
      return i;
  return -1;
}

int32_t GLYPHHINTS::HitLink(const MASTERVIEW& view, const CONTOUR* outline, PACKEDPOINT screen, int32_t type,
                            int32_t tolerance, int32_t* edge, int32_t* coordinate) const {
  if (!(view.flags & 0x10000) || !outline || outline->Masters() != hintMasters) return -1;
  STEM values[kMasterCapacity];
  for (int32_t i = 0; i < LinkCount(type); ++i) {
    const NODEPAIR& pair = Links(type)->Data()[i];
    // A link whose nodes are missing or empty is passed over, and the search goes on to the next.
    if (!pair.GetStem(outline, values, type == kHorizontal ? 1 : 2)) continue;
    if (!HitEdge(view, StemInView(values, hintMasters, view, type), screen, type, tolerance, edge,
                 coordinate))
      continue;
    // A bottom ghost is measured from its far edge.
    if (pair.second == -1) *edge = 1 - *edge;
    return i;
  }
  return -1;
}

// Only the outermost of nested calls acts. It turns links into stems so that they can be edited as
// such, and EndEdit turns them back. With 3 stems and 2 links that become new stems, the saved
// count is 3 and the former links are stems 3 and 4.
void GLYPHHINTS::BeginEdit(GLYPH* glyph) {
  if (glyph && glyph->layerSwapped) return;
  // The depth is raised even when there are no links. The saved counts then stay -1, which tells
  // EndEdit that there is nothing to convert back.
  if (++editDepth != 1 || LinkCount(kHorizontal) + LinkCount(kVertical) == 0) return;
  ClearReplacements();
  savedHCount = hStems.Count();
  savedVCount = vStems.Count();
  LinksToStems(glyph);
}

void GLYPHHINTS::EndEdit(GLYPH* glyph) {
  if (glyph && glyph->layerSwapped) return;
  // The test keeps an EndEdit without a matching BeginEdit from taking the depth below zero.
  if (editDepth > 0) --editDepth;
  if (editDepth != 0 || savedHCount < 0) return;
  // Starts at the saved counts, so stems that existed before the edit stay stems. A former link
  // whose edges no longer find nodes also remains a stem.
  StemsToLinks(glyph, savedHCount, savedVCount, 0);
  savedHCount = savedVCount = -1;
}

// Searches from the given index to the end of that group. The match is tested before the marker
// stops the search, so the marker that closes the group can itself be found.
int32_t GLYPHHINTS::FindReplacement(int32_t kind, int32_t value, int32_t from) const {
  for (int32_t i = std::max(from, 0); i < replacement.Count(); ++i) {
    const HINTREPLACE& e = replacement.Data()[i];
    if (e.replaceKind == kind && e.replaceValue == value) return i;
    if (e.replaceKind == kReplaceMarker) break;
  }
  return -1;
}

int32_t GLYPHHINTS::FindReplacementMarker(int32_t node) const {
  for (int32_t i = 0; i < replacement.Count(); ++i) {
    const HINTREPLACE& e = replacement.Data()[i];
    // Widened to 64 bits because the magnitude of the lowest 32-bit value does not fit in 32 bits.
    if (e.replaceKind == kReplaceMarker && std::abs(int64_t{e.replaceValue}) == node) return i;
  }
  return -1;
}

// Returns the index of the first entry in the group that applies at the node. For stem 0, marker
// 10, stem 1, marker 20, stem 2, node 5 gives 0, node 15 gives 2 and node 25 gives 4.
int32_t GLYPHHINTS::ReplacementGroupOf(int32_t node) const {
  int32_t group = 0;
  for (int32_t i = 0; i < replacement.Count(); ++i) {
    const HINTREPLACE& e = replacement.Data()[i];
    if (e.replaceKind != kReplaceMarker) continue;
    // Stops at the first marker beyond the node, which relies on markers standing in ascending
    // order of node.
    if (std::abs(int64_t{e.replaceValue}) > node) break;
    group = i + 1;
  }
  return group;
}
