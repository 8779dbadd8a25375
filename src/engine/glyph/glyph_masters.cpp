// Moving and transforming a glyph's masters with everything tied to their coordinates, and
// reordering the masters.
#include "engine/glyph/glyph.h"
#include "engine/outline/master_weights.h"
#include "engine/glyph/per_master.h"

#include <algorithm>
#include <type_traits>

namespace {

// The masters a move or transform touches: one, or every one for a negative master.
struct MasterRange {
  // Both ends are inclusive. A master past the last one leaves from above to, so the loops over
  // the range do nothing: master 3 of 2 masters gives 3..1.
  int32_t from, to;
  MasterRange(int32_t master, int32_t masters)
      : from(master < 0 ? 0 : master), to(master < 0 ? masters - 1 : std::min(master, masters - 1)) {}
};

int16_t Add16(int32_t a, int32_t b) { return Wrap16(a + b); }

// Where a slanted guide lies after the outline moved by d across it.
int16_t SlantedGuideShift(const GUIDE& g, int32_t d) {
  // A guide's position is where it crosses coordinate 0 of the other axis, so moving it by d along
  // that axis lowers the position by d times the slant. With position 100, slant 2000 and d 50 the
  // change is 50 * 2000 * 0.0001 = 10, giving 90.
  return Wrap16(g.position - RoundToInt32(d * g.slant * 0.0001));
}

}  // namespace

void GLYPH::MoveBy(int32_t master, int16_t dx, int16_t dy, int32_t moveFlags, GLYPHARRAY* glyphs,
                   GROWARRAY<int32_t>* changed) {
  if ((dx == 0 && dy == 0) || master >= masters) return;
  const MasterRange range(master, masters);

  // Composites keep their look: their references to this glyph move the other way.
  if (glyphs && !(moveFlags & 2) && dx != 0) {
    // Components name glyphs by index, so this glyph has to be found in the array first. If it is
    // not there, self stays -1 and the composite loop never starts.
    int32_t self = -1;
    for (int32_t i = 0; i < glyphs->Count(); ++i)
      if (glyphs->Data()[i] == this) self = i;
    for (int32_t i = 0; self >= 0 && i < glyphs->Count(); ++i) {
      GLYPH* g = glyphs->Data()[i];
      if (!g || g == this || !g->UsesComponent(self)) continue;
      // A composite may have fewer masters than this glyph, so the range is built from its own
      // count and may be empty.
      const MasterRange theirs(master, g->Masters());
      for (int32_t c = 0; c < g->ComponentCount(); ++c) {
        COMPONENT* comp = g->Component(c);
        if (comp->glyphIndex != self) continue;
        // A component at dx 100 goes to 70 when this glyph moves by 30, so a point at x 10 still
        // shows at 110.
        for (int32_t m = theirs.from; m <= theirs.to; ++m) comp->perMaster[m].dx = Add16(comp->perMaster[m].dx, -dx);
      }
      g->modified = 1;
      if (changed) changed->Append(&i, 1);
    }
  }

  OffsetNodes(master < 0 ? -1 : range.from, {dx, dy}, 0, -1);
  // There is one reference point for all masters, so it moves whichever master was asked for.
  referencePoint = {Add16(referencePoint.x, dx), Add16(referencePoint.y, dy)};

  if (namedPoints) {
    for (int32_t i = 0; i < namedPoints->Count(); ++i) {
      NAMEDPOINT* p = namedPoints->Point(i);
      for (int32_t m = range.from; m <= range.to; ++m) p->at[m] = {Add16(p->at[m].x, dx), Add16(p->at[m].y, dy)};
      // The count fields mirror the first master's coordinates and are refreshed after the move,
      // even when another master moved.
      p->xRef.count = Wrap16(p->at[0].x);
      p->yRef.count = Wrap16(p->at[0].y);
    }
    for (int32_t i = 0; i < namedPoints->positions.Count(); ++i) {
      INDEXLIST& item = namedPoints->positions.Data()[i];
      // A position holds a single x value with no master of its own, so only dx applies.
      item.count = Add16(item.count, dx);
    }
  }

  for (int32_t c = 0; c < ComponentCount(); ++c) {
    COMPONENT* comp = Component(c);
    for (int32_t m = range.from; m <= range.to; ++m) {
      comp->perMaster[m].dx = Add16(comp->perMaster[m].dx, dx);
      comp->perMaster[m].dy = Add16(comp->perMaster[m].dy, dy);
    }
  }

  // The slant correction comes first, then the plain shift along the guide's own axis. A
  // horizontal guide at 200 with slant 1000, moved by dx 100 and dy 20, goes to 190 and then to
  // 210.
  auto moveGuides = [&](int32_t type, int32_t straight, int32_t across) {
    if (!guides) return;
    for (int32_t i = 0; i < guides->Guides(type).Count(); ++i) {
      GUIDE* g = guides->Guide(type, i);
      // Guides carry their own master count, which can be lower than the glyph's, so the loop
      // checks both limits.
      for (int32_t m = range.from; m <= range.to && m < guides->Masters(); ++m) {
        if (across != 0 && g[m].slant != 0) g[m].position = SlantedGuideShift(g[m], across);
        g[m].position = Add16(g[m].position, straight);
      }
    }
  };
  for (int32_t m = range.from; m <= range.to && hints; ++m) {
    // Horizontal stems are measured on y and vertical ones on x, hence dy for the first and dx for
    // the second.
    hints->ShiftHStems(dy, 0, -1, m);
    hints->ShiftVStems(dx, 0, -1, m);
  }
  moveGuides(kHorizontal, dy, dx);
  moveGuides(kVertical, dx, dy);

  imageBounds.Offset(dx, dy);
  if (!(moveFlags & 1) && layer) {
    // Bit 1 of moveFlags leaves the layer where it is. Otherwise a negative master moves all of
    // the layer, and a single master moves only if the layer has it.
    if (master < 0)
      layer->OffsetNodes(-1, {dx, dy}, 0, -1);
    else if (master < layer->Masters())
      layer->OffsetNodes(master, {dx, dy}, 0, -1);
  }
}

// Transforms one master in place. Unlike in MoveBy, a negative master does not mean all of them
// but returns at once. The outline and component offsets are always transformed; the layer, stems,
// guides and metrics each depend on a bit of transformFlags.
void GLYPH::TransformMaster(int32_t m, POINTTRANSFORM f, const DPOINT& parameter, PACKEDPOINT reference,
                            int32_t transformFlags) {
  if (!f || m < 0 || m >= masters) return;
  auto apply = [&](PACKEDPOINT p) {
    PACKEDPOINT out;
    f(&out, p, parameter, reference);
    return out;
  };
  auto transformOutline = [&](CONTOUR& c) {
    for (int32_t i = 0; i < c.NodeCount(); ++i) {
      uint8_t* node = c.GetNode(i);
      for (int32_t j = 0; j < NODE::PointCount(node); ++j)
        NODE::SetPoint(node, c.Masters(), j, m, apply(NODE::Point(node, c.Masters(), j, m)));
    }
  };
  transformOutline(*this);
  for (int32_t c = 0; c < ComponentCount(); ++c) {
    COMPONENTMASTER& cm = Component(c)->perMaster[m];
    // The offset is put through f as if it were a point, so the component's origin lands where an
    // outline point at the same place would.
    PACKEDPOINT offset = apply({cm.dx, cm.dy});
    cm.dx = offset.x;
    cm.dy = offset.y;
  }
  if ((transformFlags & 0x40) && layer && m < layer->Masters()) transformOutline(*layer);

  // Stems and guides cross the centre's other coordinate.
  const PACKEDPOINT centre = {static_cast<int16_t>(reference.x / 2), static_cast<int16_t>(reference.y / 2)};
  if ((transformFlags & 0x01) && hints && m < hints->Masters()) {
    for (int32_t type : {kHorizontal, kVertical}) {
      const bool horizontal = type == kHorizontal;
      for (int32_t i = 0; i < hints->Stems(type).Count(); ++i) {
        STEM* stem = hints->Stem(type, i);
        // The ghost widths are markers, not distances, so such a stem keeps its width and only its
        // position is transformed. It counts as a ghost only if every master holds one of the two
        // widths.
        bool ghost = true;
        for (int32_t k = 0; k < hints->Masters(); ++k)
          ghost = ghost && (stem[k].width == kGhostBottomWidth || stem[k].width == kGhostTopWidth);
        STEM& s = stem[m];
        auto at = [&](int32_t v) {
          PACKEDPOINT r = apply(horizontal ? PACKEDPOINT{centre.x, Wrap16(v)} : PACKEDPOINT{Wrap16(v), centre.y});
          return horizontal ? r.y : r.x;
        };
        // Both edges are transformed before either field is written, because Edge() depends on
        // position. If f doubles y, position 100 and width 50 give edges 200 and 300, so the new
        // width is 100; a mirroring f gives a negative width.
        int16_t a = at(s.position), b = at(s.Edge());
        s.position = a;
        if (!ghost) s.width = Wrap16(b - a);
      }
    }
  }
  if ((transformFlags & 0x04) && guides && m < guides->Masters()) {
    for (int32_t type : {kHorizontal, kVertical})
      for (int32_t i = 0; i < guides->Guides(type).Count(); ++i) {
        GUIDE& g = guides->Guide(type, i)[m];
        PACKEDPOINT r =
            apply(type == kHorizontal ? PACKEDPOINT{centre.x, g.position} : PACKEDPOINT{g.position, centre.y});
        g.position = type == kHorizontal ? r.y : r.x;
      }
  }
  if (transformFlags & 0x02) {
    const PACKEDPOINT origin = apply({0, 0}), far = apply({1000, 1000});
    // The kerning factor is the x distance between the images of (0,0) and (1000,1000), divided by
    // 1000. Subtracting the origin's image removes any translation: a scale of 1.5 gives 1.5, and
    // a plain offset gives 1 and leaves kerning alone.
    const double factor = (far.x - origin.x) * 0.001;
    for (int32_t k = 0; k < KerningCount(); ++k) {
      int16_t& v = KerningRow(k)[m];
      v = RoundToInt16(v * factor);
    }
    // The advance is transformed here but stored only after the closing MoveBy, which does not
    // touch metrics. That call takes the origin's image back to (0,0); its flag 2 leaves
    // composites alone, and 3 also spares a layer that was not transformed.
    const PACKEDPOINT advance = apply(metrics[m]);
    referencePoint = apply(referencePoint);
    if (namedPoints) {
      for (int32_t i = 0; i < namedPoints->Count(); ++i) {
        NAMEDPOINT* p = namedPoints->Point(i);
        PACKEDPOINT r = apply({Wrap16(p->at[m].x), Wrap16(p->at[m].y)});
        p->at[m] = {r.x, r.y};
        p->xRef.count = Wrap16(p->at[0].x);
        p->yRef.count = Wrap16(p->at[0].y);
      }
      for (int32_t i = 0; i < namedPoints->positions.Count(); ++i) {
        INDEXLIST& item = namedPoints->positions.Data()[i];
        item.count = apply({item.count, 0}).x;
      }
    }
    // Last, so that the reference and named points end where the outline's points do.
    MoveBy(m, Wrap16(-origin.x), Wrap16(-origin.y), (transformFlags & 0x40) ? 2 : 3, nullptr, nullptr);
    // The advance gets the same correction as the outline, so it is still measured from the
    // origin.
    metrics[m] = {Wrap16(advance.x - origin.x), Wrap16(advance.y - origin.y)};
  }
}

namespace {

void DropTransformedData(GLYPH& g, int32_t flags) {
  // Bit 0x20 keeps the derived data and hint commands; without it both are dropped before the
  // coordinates change.
  if (flags & 0x20) return;
  g.ClearData();
  g.DropHintCommands();
}

}  // namespace

void GLYPH::Scale(int32_t master, const DPOINT& factors, PACKEDPOINT reference, int32_t transformFlags) {
  DropTransformedData(*this, transformFlags);
  TransformMaster(master, ScaleTransform, factors, reference, transformFlags);
}

void GLYPH::Rotate(int32_t master, const DPOINT& sineCosine, PACKEDPOINT reference, int32_t transformFlags) {
  DropTransformedData(*this, transformFlags);
  TransformMaster(master, RotateTransform, sineCosine, reference, transformFlags);
}

void GLYPH::Slant(int32_t master, const DPOINT& factors, PACKEDPOINT reference, int32_t transformFlags) {
  DropTransformedData(*this, transformFlags);
  TransformMaster(master, SlantTransform, factors, reference, transformFlags);
}

void GLYPH::Offset(int32_t master, PACKEDPOINT offset, int32_t transformFlags) {
  DropTransformedData(*this, transformFlags);
  // The offset travels in the reference argument, and the parameter pair is left at zero.
  TransformMaster(master, OffsetTransform, {0, 0}, offset, transformFlags);
}

// order[m] is the old master that becomes master m. The whole table is checked before anything
// changes, so a bad index leaves the glyph as it was.
void GLYPH::ReorderMasters(const int32_t* order) {
  if (!order) return;
  for (int32_t m = 0; m < masters; ++m)
    if (order[m] < 0 || order[m] >= masters) return;
  ResetBounds();
  CONTOUR::ReorderMasters(order);
  // The layer, hints and guides are reordered only if their master count equals the glyph's, since
  // the table describes exactly that many masters.
  if (layer && layer->Masters() == masters) layer->ReorderMasters(order);
  if (hints && hints->Masters() == masters) hints->ReorderMasters(order);
  if (guides && guides->Masters() == masters) guides->ReorderMasters(order);
  auto permute = [&](auto* values) {
    using T = std::remove_reference_t<decltype(values[0])>;
    // The old values are copied first, because writing in place would overwrite entries still to
    // be read. With order {2, 0, 1}, the values {10, 20, 30} become {30, 10, 20}.
    T old[kMasterCapacity];
    std::copy(values, values + masters, old);
    for (int32_t m = 0; m < masters; ++m) values[m] = old[order[m]];
  };
  permute(layerMetrics);
  permute(metrics);
  permute(vertical);
  for (int32_t c = 0; c < ComponentCount(); ++c) permute(Component(c)->perMaster);
  if (kernValues) ReorderPerMaster(*kernValues, masters, order);
  if (namedPoints) namedPoints->ReorderMasters(order, masters);
}
