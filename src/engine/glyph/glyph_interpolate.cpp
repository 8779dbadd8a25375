// New multiple-master glyphs from a glyph's masters: every master repeated, or new masters
// interpolated between pairs of the old ones.

#include "engine/core/cstrings.h"
#include "engine/glyph/glyph.h"
#include "engine/glyph/per_master.h"

#include <algorithm>
#include <memory>

namespace {

// va + round((vb - va) t), kept to 16 bits.
int16_t Between16(int32_t a, int32_t b, double t) { return Wrap16(a + RoundToInt32((b - a) * t)); }

// Each coordinate is worked out separately: x 100 and x 200 at t 0.25 give 125. t is not clamped
// here, so a value outside 0 to 1 lands beyond the two points.
PACKEDPOINT Between(PACKEDPOINT a, PACKEDPOINT b, double t) {
  return {Between16(a.x, b.x, t), Between16(a.y, b.y, t)};
}

// The outline with every master written twice.
void DoubleNodes(const CONTOUR& from, CONTOUR& to) {
  const int32_t n = from.Masters();
  // The master count has to be set before nodes are appended, because a node record's size depends
  // on it; the points double, hence twice the source's bytes are reserved.
  to.Init(2 * n);
  to.ReserveTotal(2 * from.UsedBytes());
  uint8_t bytes[NODE::kMaxBytes];
  for (int32_t i = 0; i < from.NodeCount(); ++i) {
    NODE::DuplicateMasters(from.GetNode(i), n, bytes);
    to.AppendNode(bytes);
  }
}

// The outline of `count` masters between the pairs of the source's masters.
void InterpolateNodes(const CONTOUR& from, CONTOUR& to, int32_t count, const NODEPAIR* pairs, double t) {
  // Points are read with the source's master count n and written with the new count, so the two
  // must not be mixed up. Each pair must index masters below n; the caller checks that.
  const int32_t n = from.Masters();
  to.Init(count);
  to.ReserveTotal(from.UsedBytes());
  NODE record;
  for (int32_t i = 0; i < from.NodeCount(); ++i) {
    const uint8_t* node = from.GetNode(i);
    // The record is reused for every node, so it is reset and given the source node's header
    // before its points are filled in.
    record.Init();
    NODE::SetHeader(record.bytes, NODE::Header(node));
    for (int32_t j = 0; j < NODE::PointCount(node); ++j)
      for (int32_t m = 0; m < count; ++m)
        NODE::SetPoint(record.bytes, count, j, m,
                       Between(NODE::Point(node, n, j, pairs[m].first), NODE::Point(node, n, j, pairs[m].second), t));
    to.AppendNode(record.bytes);
  }
  to.Shrink(1);
}

// None of these fields varies by master, so both builders take them over unchanged.
void CopyNames(GLYPH& to, const GLYPH& from) {
  to.SetName(from.name, false);
  AssignString(&to.text1, from.text1);
  AssignString(&to.text2, from.text2);
  to.CopyUnicodes(&from);
  to.unicodeAgrees = from.unicodeAgrees;
  to.modified = from.modified;
  to.tag = from.tag;
}

// An empty source image also clears the target's image and bounds, while the flags and image
// pieces are copied either way.
void CopyImage(GLYPH& to, const GLYPH& from) {
  if (!from.image.IsEmpty()) {
    from.image.CopyTo(&to.image);
    to.imageBounds = from.imageBounds;
  } else {
    to.image.Destroy();
    to.imageBounds.SetEmpty();
  }
  to.flags = from.flags;
  to.imagePieces.Assign(&from.imagePieces);
}

}  // namespace

// Old master m ends up as masters m and n + m, so masters 0, 1 become 0, 1, 0, 1; every per-master
// part has to follow that order. Returns null for a single master unless evenOne is set, and when
// 2n exceeds kMasterCapacity. The caller owns the result.
GLYPH* GLYPH::DoubleMasters(int32_t evenOne) {
  const int32_t n = masters;
  if ((n == 1 && !evenOne) || 2 * n > kMasterCapacity) return nullptr;
  // The copy must start from the glyph's own outline, so a layer now shown in its place is swapped
  // back first. This changes the source glyph, which stays unswapped afterwards.
  if (layerSwapped) SwapLayer(0);
  auto out = std::make_unique<GLYPH>(2 * n);
  DoubleNodes(*this, *out);
  if (layer) {
    // A layer may have a different master count from the glyph. Its master 0 is then repeated over
    // n masters, so that doubling gives 2n like the outline.
    CONTOUR spread(n);
    spread.CopyMaster(*layer, 0);
    out->layer = std::make_unique<CONTOUR>(2 * n);
    DoubleNodes(layer->Masters() == n ? *layer : spread, *out->layer);
    out->layerWeights.Assign(&layerWeights);
    for (int32_t m = 0; m < n; ++m) out->layerMetrics[m] = out->layerMetrics[n + m] = layerMetrics[m];
  }
  if (hints) out->hints.reset(hints->DoubleMasters());
  if (guides) out->guides.reset(guides->DoubleMasters());
  if (namedPoints) {
    out->namedPoints = std::make_unique<NAMEDPOINTSET>(*namedPoints);
    for (int32_t i = 0; i < out->namedPoints->Count(); ++i) out->namedPoints->Point(i)->DuplicateMasters(n);
  }
  CopyNames(*out, *this);
  for (int32_t m = 0; m < n; ++m) {
    out->metrics[m] = out->metrics[n + m] = metrics[m];
    out->vertical[m] = out->vertical[n + m] = vertical[m];
  }
  if (components) {
    out->components = std::make_unique<COMPONENTARRAY>(1, 1);
    out->components->Assign(*components);
    for (int32_t i = 0; i < out->ComponentCount(); ++i) out->Component(i)->DuplicateMasters(n);
  }
  out->referencePoint = referencePoint;
  // Keys and rows are parallel, so rows are appended in key order. A row of -20, -35 becomes -20,
  // -35, -20, -35; it fits the buffer because 2n was checked against kMasterCapacity above.
  if (kernValues) {
    out->kernKeys.Assign(kernKeys);
    out->kernValues = std::make_unique<GROWARRAY16>(2 * n, 1);
    for (int32_t i = 0; i < KerningCount(); ++i) {
      int16_t row[kMasterCapacity];
      std::copy(KerningRow(i), KerningRow(i) + n, row);
      std::copy(KerningRow(i), KerningRow(i) + n, row + n);
      out->kernValues->Append(row, 1);
    }
  }
  CopyImage(*out, *this);
  return out.release();
}

// New master m lies at t between old masters pairs[m].first and pairs[m].second, so pairs (0,1)
// and (2,3) at 0.5 turn four masters into two midpoints. Returns null when the glyph has fewer
// than two masters or a pair is out of range; otherwise the caller owns the result.
GLYPH* GLYPH::InterpolateMasters(int32_t count, const NODEPAIR* pairs, double t) {
  if (masters < 2 || !PairsInRange(pairs, count, masters)) return nullptr;
  auto out = std::make_unique<GLYPH>(count);
  InterpolateNodes(*this, *out, count, pairs, t);
  // The pairs index the glyph's masters, so a layer with another master count cannot be
  // interpolated and is left out along with its weights and metrics.
  if (layer && layer->Masters() == masters) {
    out->layer = std::make_unique<CONTOUR>(count);
    InterpolateNodes(*layer, *out->layer, count, pairs, t);
    out->layerWeights.Assign(&layerWeights);
    for (int32_t m = 0; m < count; ++m)
      out->layerMetrics[m] = Between(layerMetrics[pairs[m].first], layerMetrics[pairs[m].second], t);
  }
  out->referencePoint = referencePoint;
  if (hints) out->hints.reset(hints->Interpolate(count, pairs, t));
  if (guides) out->guides.reset(guides->Interpolate(count, pairs, t));
  if (namedPoints) {
    out->namedPoints = std::make_unique<NAMEDPOINTSET>(*namedPoints);
    for (int32_t i = 0; i < out->namedPoints->Count(); ++i) {
      NAMEDPOINT* p = out->namedPoints->Point(i);
      // The new positions are gathered apart because p->at still holds the old masters: with pairs
      // (0,1) and (0,1), writing master 0 in place would spoil the input of master 1. Slots from
      // count on are then zeroed, since the copied point may still hold old masters there.
      IPOINT at[kMasterCapacity];
      for (int32_t m = 0; m < count; ++m) {
        const IPOINT a = p->at[pairs[m].first], b = p->at[pairs[m].second];
        at[m] = {a.x + RoundToInt32((b.x - a.x) * t), a.y + RoundToInt32((b.y - a.y) * t)};
      }
      std::copy(at, at + count, p->at);
      std::fill(p->at + count, p->at + kMasterCapacity, IPOINT{0, 0});
    }
  }
  CopyNames(*out, *this);
  for (int32_t m = 0; m < count; ++m) {
    out->metrics[m] = Between(metrics[pairs[m].first], metrics[pairs[m].second], t);
    out->vertical[m] = Between16(vertical[pairs[m].first], vertical[pairs[m].second], t);
  }
  if (components) {
    out->components = std::make_unique<COMPONENTARRAY>(1, 1);
    for (int32_t i = 0; i < ComponentCount(); ++i) {
      // The offsets are rounded to 16 bits like outline points, but the scales are blended without
      // rounding, as rounding would ruin a factor such as 0.75.
      const COMPONENT& from = components->Data()[i];
      COMPONENT c;
      c.glyphIndex = from.glyphIndex;
      for (int32_t m = 0; m < count; ++m) {
        const COMPONENTMASTER& a = from.perMaster[pairs[m].first];
        const COMPONENTMASTER& b = from.perMaster[pairs[m].second];
        c.perMaster[m] = {Between16(a.dx, b.dx, t), Between16(a.dy, b.dy, t), a.xScale + t * (b.xScale - a.xScale),
                          a.yScale + t * (b.yScale - a.yScale)};
      }
      out->components->Append(&c, 1);
    }
  }
  // Each row is rebuilt in key order with the new width: old values -20 and -40 at t 0.5 give -30.
  if (kernValues && KerningCount() > 0) {
    out->kernKeys.Assign(kernKeys);
    out->kernValues = std::make_unique<GROWARRAY16>(count, 1);
    for (int32_t i = 0; i < KerningCount(); ++i) {
      int16_t row[kMasterCapacity];
      for (int32_t m = 0; m < count; ++m)
        row[m] = Between16(KerningRow(i)[pairs[m].first], KerningRow(i)[pairs[m].second], t);
      out->kernValues->Append(row, 1);
    }
  }
  CopyImage(*out, *this);
  return out.release();
}
