// Point transforms, the interpolation of untouched points, glyph instances and the small
// operations on a glyph's fields.
#include "engine/outline/point_transforms.h"

#include "engine/outline/contour.h"
#include "engine/glyph/glyph.h"
#include "engine/outline/master_weights.h"
#include "foundation/errors.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Dividing by 2.0 keeps the half unit: a reference x of 5 gives a centre at 2.5.
DPOINT Centre(PACKEDPOINT reference) { return {reference.x / 2.0, reference.y / 2.0}; }

}  // namespace

void ScaleTransform(PACKEDPOINT* out, PACKEDPOINT p, const DPOINT& f, PACKEDPOINT reference) {
  *out = ScaleAbout(p, f, Centre(reference));
}

void OffsetTransform(PACKEDPOINT* out, PACKEDPOINT p, const DPOINT&, PACKEDPOINT reference) {
  *out = {Wrap16(p.x + reference.x), Wrap16(p.y + reference.y)};
}

void MirrorTransform(PACKEDPOINT* out, PACKEDPOINT p, const DPOINT& ba, PACKEDPOINT reference) {
  const DPOINT c = Centre(reference);
  const double b = ba.x, a = ba.y;
  // For a unit normal, k is twice the signed distance of p from the line, so stepping back by k
  // along (a, -b) lands on the mirror image. With b = 0, a = 1 and centre x 50, a point at x 70
  // has k = 40 and goes to x 30, y unchanged.
  const double k = 2 * ((p.x - c.x) * a - (p.y - c.y) * b);
  *out = {Wrap16(p.x - RoundToInt32(a * k)), Wrap16(p.y - RoundToInt32(-b * k))};
}

void SlantTransform(PACKEDPOINT* out, PACKEDPOINT p, const DPOINT& f, PACKEDPOINT reference) {
  *out = SlantAbout(p, f, Centre(reference));
}

void RotateTransform(PACKEDPOINT* out, PACKEDPOINT p, const DPOINT& sc, PACKEDPOINT reference) {
  *out = RotateAbout(p, sc.x, sc.y, Centre(reference));
}

// ---- interpolation ----

namespace {

// The ratio of p between the anchors a and b on one axis; -1 when they coincide.
double Ratio(int32_t p, int32_t a, int32_t b) { return a == b ? -1 : double(p - a) / double(b - a); }

bool Between(int32_t p, int32_t a, int32_t b) { return std::min(a, b) <= p && p <= std::max(a, b); }

int16_t MoveOnAxis(int32_t p, int32_t a, int32_t b, int32_t a2, int32_t b2, double otherRatio) {
  if (Between(p, a, b)) {
    // Coinciding anchors give no ratio, so the other axis lends its own, held to 0..1; a negative
    // one, which also marks coinciding anchors there, counts as 0 and lands on a2. With anchors
    // 100 and 200 moved to 100 and 300, p = 150 has u = 0.5 and goes to 200.
    double u = a != b ? Ratio(p, a, b) : (otherRatio >= 0 ? std::clamp(otherRatio, 0.0, 1.0) : 0.0);
    return Wrap16(RoundToInt32(u * (b2 - a2) + a2));
  }
  // Beyond an anchor: with the nearer one.
  bool beyondB = a <= b ? p > b : p < b;
  // With the same anchors, p = 250 moves by b's 100 to 350, and p = 50 stays, as a did not move.
  return Wrap16(p + (beyondB ? b2 - b : a2 - a));
}

}  // namespace

void InterpolatePoint(PACKEDPOINT a, PACKEDPOINT b, PACKEDPOINT a2, PACKEDPOINT b2, PACKEDPOINT* p) {
  // Both ratios come from the old position before *p is written, since either axis may need the
  // other's.
  const double rx = Ratio(p->x, a.x, b.x), ry = Ratio(p->y, a.y, b.y);
  PACKEDPOINT out;
  out.x = MoveOnAxis(p->x, a.x, b.x, a2.x, b2.x, ry);
  out.y = MoveOnAxis(p->y, a.y, b.y, a2.y, b2.y, rx);
  *p = out;
}

// Reads positions from old and writes them here, so the outcome does not depend on what the other
// nodes of first..last hold now. Nodes a and b must already stand at their new places in this
// outline, because their first points here are the targets.
void CONTOUR::InterpolateRange(int32_t first, int32_t last, const CONTOUR& old, int32_t a, int32_t b,
                               int32_t master) {
  if (master < 0 || master >= masters || master >= old.masters) return;
  if (a < 0 || b < 0 || a >= old.nodeCount || b >= old.nodeCount || a >= nodeCount || b >= nodeCount) return;
  first = std::max(first, 0);
  last = std::min({last, nodeCount - 1, old.nodeCount - 1});
  const PACKEDPOINT oldA = NODE::Point(old.GetNode(a), old.masters, 0, master);
  const PACKEDPOINT oldB = NODE::Point(old.GetNode(b), old.masters, 0, master);
  const PACKEDPOINT newA = NODE::Point(GetNode(a), masters, 0, master);
  const PACKEDPOINT newB = NODE::Point(GetNode(b), masters, 0, master);
  for (int32_t i = first; i <= last; ++i) {
    const uint8_t* from = old.GetNode(i);
    uint8_t* to = GetNode(i);
    int32_t n = std::min(NODE::PointCount(from), NODE::PointCount(to));
    for (int32_t j = 0; j < n; ++j) {
      PACKEDPOINT p = NODE::Point(from, old.masters, j, master);
      InterpolatePoint(oldA, oldB, newA, newB, &p);
      NODE::SetPoint(to, masters, j, master, p);
    }
  }
}

void CONTOUR::InterpolateUntouched(MOVEDNODE* records, int32_t count, int32_t master, const CONTOUR& old) {
  if (!records || count <= 0 || master < 0 || master >= masters || master >= old.masters) return;
  // Every index is checked before the first write, so one bad record leaves the outline untouched.
  for (int32_t k = 0; k < count; ++k)
    if (records[k].index < 0 || records[k].index >= nodeCount || records[k].index >= old.nodeCount) return;
  // Order by index puts the records of one contour side by side and makes neighbours bound each
  // gap. The caller's array stays reordered.
  std::sort(records, records + count, [](const MOVEDNODE& a, const MOVEDNODE& b) { return a.index < b.index; });
  auto movement = [&](const MOVEDNODE& r) {
    PACKEDPOINT was = NODE::Point(old.GetNode(r.index), old.masters, 0, master);
    return PACKEDPOINT{Wrap16(r.position.x - was.x), Wrap16(r.position.y - was.y)};
  };
  // Nodes first..last take old's points moved by d (whether or not the caller moved them).
  auto shift = [&](int32_t first, int32_t last, PACKEDPOINT d) {
    for (int32_t i = first; i <= last; ++i) {
      const uint8_t* from = old.GetNode(i);
      uint8_t* to = GetNode(i);
      for (int32_t j = 0, n = std::min(NODE::PointCount(from), NODE::PointCount(to)); j < n; ++j) {
        PACKEDPOINT p = NODE::Point(from, old.masters, j, master);
        NODE::SetPoint(to, masters, j, master, {Wrap16(p.x + d.x), Wrap16(p.y + d.y)});
      }
    }
  };
  // A single record carries the whole outline along, other contours included.
  if (count == 1) {
    shift(0, std::min(nodeCount, old.nodeCount) - 1, movement(records[0]));
    return;
  }
  // Moved nodes go first, with all their points: InterpolateRange below reads its new anchors from
  // them.
  for (int32_t k = 0; k < count; ++k) shift(records[k].index, records[k].index, movement(records[k]));
  for (int32_t g = 0; g < count;) {
    int32_t start = FindContourStart(records[g].index), end = FindContourEnd(records[g].index);
    int32_t h = g;
    while (h + 1 < count && records[h + 1].index <= end) ++h;
    if (h == g) {
      shift(start, end, movement(records[g]));
    } else {
      // In a contour of nodes 0..9 with 3 and 6 moved, nodes 0..2 and 7..9 lie between 6 and 3,
      // and nodes 4..5 between 3 and 6. Contours without a record stay as they are.
      const int32_t firstMoved = records[g].index, lastMoved = records[h].index;
      // The contour is cyclic: before the first and after the last moved node lies one run.
      if (firstMoved > start) InterpolateRange(start, firstMoved - 1, old, lastMoved, firstMoved, master);
      if (lastMoved < end) InterpolateRange(lastMoved + 1, end, old, lastMoved, firstMoved, master);
      for (int32_t k = g; k < h; ++k)
        if (records[k + 1].index > records[k].index + 1)
          InterpolateRange(records[k].index + 1, records[k + 1].index - 1, old, records[k].index, records[k + 1].index,
                           master);
    }
    g = h + 1;
  }
}

// ---- instances ----

uint32_t GLYPH::MakeInstance(const GLYPH* source, const MASTERWEIGHTS* weights, double scale) {
  layer.reset();
  if (!source) return CheckInstance();
  layerWeights.Init(source->Masters());
  if (source->NodeCount() > 0) layer = std::make_unique<CONTOUR>(masters);
  // Without weights and with equal master counts, each master is copied across. Otherwise a single
  // outline is blended, from master 0 if no weights are given, and each master gets the same
  // advance.
  if (!weights && source->Masters() == masters) {
    if (layer) layer->Copy(source);
    for (int32_t m = 0; m < masters; ++m) layerMetrics[m] = source->metrics[m];
  } else {
    if (weights)
      layerWeights.Assign(weights);
    else
      layerWeights.SelectMaster(0);
    if (layer) layer->CopyMaster(CONTOUR(*source, -1, &layerWeights), 0);
    PACKEDPOINT advance = source->metrics[0];
    if (weights) {
      // The copy's count is cut to the source's masters so that the sum takes no metrics beyond
      // them; layerWeights keeps the full count.
      MASTERWEIGHTS w = *weights;
      w.count = std::min(w.count, source->Masters());
      advance = w.BlendPackedPoint(source->metrics);
    }
    for (int32_t m = 0; m < masters; ++m) layerMetrics[m] = advance;
  }
  if (scale != 1.0) {
    for (int32_t m = 0; m < masters; ++m) {
      if (layer) layer->ScaleNodes(m, scale, 0, -1);
      layerMetrics[m] = ScalePacked(layerMetrics[m], scale);
    }
  }
  return CheckInstance();
}

uint32_t GLYPH::CheckInstance() {
  flags &= ~(0x04000000u | 0x08000000u);
  if (!layer || layer->NodeCount() == 0 || nodeCount == 0) return flags;
  // Both bits set: the instance is compatible with this glyph. Only 0x08000000: both have nodes
  // but they do not match. Neither: one of them has no nodes.
  flags |= layer->IsCompatible(this, 0) ? 0x0C000000u : 0x08000000u;
  return flags;
}

void GLYPH::SyncInstance(int32_t) {
  // The blend below takes one of this glyph's masters per weight, hence the equal counts.
  if (!layer || layerSwapped || layer->NodeCount() != nodeCount || layerWeights.count != masters) return;
  if ((CheckInstance() & 0x0C000000u) != 0x0C000000u) return;
  // Weights that pick nothing would flatten the instance onto the origin.
  bool any = false;
  for (int32_t m = 0; m < masters; ++m) any = any || layerWeights.x[m] != 0 || layerWeights.y[m] != 0;
  if (!any) return;
  const CONTOUR blend(*this, -1, &layerWeights);
  if (blend.NodeCount() != nodeCount) return;
  for (int32_t i = 0; i < nodeCount; ++i) {
    uint8_t* to = layer->GetNode(i);
    const uint8_t* from = blend.GetNode(i);
    if (!to || !from || NODE::PointCount(to) != NODE::PointCount(from)) return;
    // The blend has one master, and its point goes to each master of the layer.
    for (int32_t j = 0; j < NODE::PointCount(to); ++j)
      for (int32_t m = 0; m < layer->Masters(); ++m) NODE::SetPoint(to, layer->Masters(), j, m, NODE::Point(from, 1, j, 0));
  }
  const PACKEDPOINT advance = layerWeights.BlendPackedPoint(metrics);
  for (int32_t m = 0; m < masters; ++m) layerMetrics[m] = advance;
}

void GLYPH::MakeViewCopy(int32_t master, const MASTERWEIGHTS* weights) {
  savedOutline = std::make_unique<CONTOUR>(*this, master, weights);
  savedOutline->DeselectAll();
}

void GLYPH::DropHintCommands() {
  if (layerSwapped) return;
  std::free(hintCommands);
  hintCommands = nullptr;
  hintCommandsLength = 0;
}

// ---- small operations ----

int32_t GLYPH::IsSmallCapsName() const {
  if (!name) return 0;
  size_t n = std::strlen(name);
  // Only the name is lowered, so suffixes must be given in lower case.
  auto endsWith = [&](const char* suffix) {
    size_t k = std::strlen(suffix);
    if (n < k) return false;
    for (size_t i = 0; i < k; ++i)
      if (std::tolower(static_cast<unsigned char>(name[n - k + i])) != suffix[i]) return false;
    return true;
  };
  // The length tests refuse a name that is nothing but the suffix: "a.sc" passes, ".sc" does not.
  if (n > 5 && (endsWith("small") || endsWith(".smcp"))) return 1;
  return n > 3 && endsWith(".sc") ? 1 : 0;
}

void GLYPH::SetText(const char* text) {
  // The old text is freed before the new one is read, so text must not point into text1. Clearing
  // the pointer at once keeps it from dangling if the allocation fails and throws.
  std::free(text1);
  text1 = nullptr;
  if (!text) return;
  size_t n = std::strlen(text) + 1;
  text1 = static_cast<char*>(std::malloc(n));
  if (!text1) throw EngineException(ErrCode::kMemFullError, "glyph text");
  std::memcpy(text1, text, n);
}

int32_t GLYPH::DropImage() {
  if (image.IsEmpty()) return 0;
  image.Destroy();
  imageBounds.SetEmpty();
  return 1;
}

void DRAGCONTEXT::ClearTail() {
  tangent1 = tangent2 = {0, 0};
  length1 = length2 = 0;
}
