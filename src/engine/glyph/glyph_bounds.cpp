// The box a glyph covers in a view, its components placed, and the placement that shows it.
#include "engine/glyph/glyph.h"
#include "engine/glyph/hint_records.h"
#include "engine/outline/master_view.h"
#include "engine/outline/master_weights.h"
#include "engine/core/placement.h"

#include <algorithm>
#include <cmath>

namespace {

// A view that measures one master (or the blend) and nothing besides.
MASTERVIEW MeasuringView(const MASTERVIEW& view, int32_t master) {
  MASTERVIEW v = view;
  v.master = master;
  // The box is gathered in the copy's dirty field, so the copy starts from a reset one. Without
  // that, damage already noted in the caller's view would count as part of the glyph.
  v.otherMasters = 0;
  v.showBlend = 0;
  v.ResetDirty();
  return v;
}

// The outline a glyph is measured on: with a swapped-in layer its own outline (kept in
// layer) unless bit 0 asks for the layer.
const CONTOUR& MeasuredOutline(const GLYPH& g, int32_t flags) {
  if (g.layerSwapped && !(flags & 1) && g.layer) return *g.layer;
  return g;
}

void IncludeOutline(MASTERVIEW& v, const CONTOUR& c, double slant) {
  for (int32_t i = 0; i < c.NodeCount(); ++i) v.IncludeNode(c.GetNode(i), c.Masters(), slant);
}

}  // namespace

// Only this glyph's own list is searched; a glyph reached through a component's components is not
// reported.
bool GLYPH::UsesComponent(int32_t glyphIndex) const {
  for (int32_t c = 0; c < ComponentCount(); ++c)
    if (components->Data()[c].glyphIndex == glyphIndex) return true;
  return false;
}

// Both outlines go through one measuring view, whose dirty box then overwrites *box. Components
// are followed one level deep, and without a glyph array only the glyph's own outline counts.
void GLYPH::GetBoundsWithComponents(const MASTERVIEW& view, BOUNDS* box, const GLYPHARRAY* glyphs, double slant,
                                    int32_t flags) const {
  MASTERVIEW v = MeasuringView(view, view.master);
  if (glyphs) {
    NODE record;
    for (int32_t c = 0; c < ComponentCount(); ++c) {
      const COMPONENT& comp = components->Data()[c];
      // An index can be -1 from the COMPONENT constructor or any number read from a record, so it
      // is checked on each use and a bad one is skipped.
      if (comp.glyphIndex < 0 || comp.glyphIndex >= glyphs->Count()) continue;
      const GLYPH* g = glyphs->Data()[comp.glyphIndex];
      if (!g || g == this) continue;
      const CONTOUR& outline = MeasuredOutline(*g, flags);
      const int32_t gm = outline.Masters();
      for (int32_t i = 0; i < outline.NodeCount(); ++i) {
        const uint8_t* node = outline.GetNode(i);
        // The record is a scratch copy, so the component's own glyph is never moved. Only its
        // points are rewritten below.
        record.CopyFrom(node, gm);
        for (int32_t j = 0; j < NODE::PointCount(node); ++j)
          for (int32_t m = 0; m < gm && m < kMasterCapacity; ++m) {
            // perMaster holds kMasterCapacity entries, which is why the loop stops there even if
            // the outline has more masters.
            const COMPONENTMASTER& cm = comp.perMaster[m];
            PACKEDPOINT p = NODE::Point(node, gm, j, m);
            // Scaling and rounding come before the offset: x = 100 with xScale 0.5 and dx 20
            // becomes 70. The sum is then brought back into 16 bits.
            NODE::SetPoint(record.bytes, gm, j, m,
                           {Wrap16(RoundToInt32(p.x * cm.xScale) + cm.dx), Wrap16(RoundToInt32(p.y * cm.yScale) + cm.dy)});
          }
        v.IncludeNode(record.bytes, gm, slant);
      }
    }
  }
  IncludeOutline(v, MeasuredOutline(*this, flags), slant);
  *box = v.dirty;
}

void GLYPH::GetBounds(const MASTERVIEW& view, BOUNDS* box, const GLYPHARRAY* glyphs, double slant,
                      int32_t flags) const {
  // A negative master stands for the blend, which is measured in one pass.
  if (view.master < 0) {
    GetBoundsWithComponents(view, box, glyphs, slant, flags);
    return;
  }
  box->SetEmpty();
  for (int32_t m = 0; m < masters; ++m) {
    // The shown master counts, and so does each one with its bit set: master 0 with otherMasters
    // binary 100 measures masters 0 and 2. The bits reach only masters below 16.
    if (m != view.master && !(m < 16 && ((view.otherMasters >> m) & 1))) continue;
    BOUNDS one;
    GetBoundsWithComponents(MeasuringView(view, m), &one, glyphs, slant, flags);
    box->Union(one);
  }
}

BOUNDS GLYPH::DisplayBox(const MASTERVIEW& view, double slant, const GLYPHARRAY* glyphs, bool withMetrics) const {
  // Measured in glyph units: the placement is what is being made.
  MASTERVIEW v = view;
  v.placement = nullptr;
  BOUNDS box;
  GetBounds(v, &box, glyphs, 0, 0);
  int32_t advance;
  // The advance follows what is shown: the chosen master's own, else the blend by the view's
  // weights, else the first master's.
  if (view.master >= 0 && view.master < masters)
    advance = metrics[view.master].x;
  else
    advance = view.weights ? BlendValues(*view.weights, &metrics[0].x, sizeof(PACKEDPOINT), masters, false)
                           : metrics[0].x;
  if (withMetrics || slant != 0 || (view.flags & 0x800)) {
    // The origin and the advance point widen the box so that both stay in view beside the outline.
    box.Include({0, 0});
    box.Include({Wrap16(advance), 0});
  }
  if ((view.flags & 0x80) && !image.IsEmpty()) box.Union(imageBounds);
  // The layer has its own master count, so the view's master is checked against that as well.
  if ((view.flags & 0x100000) && layer && view.master >= 0 && view.master < layer->Masters()) {
    BOUNDS layerBox;
    layer->GetBounds(&layerBox, view.master);
    box.Union(layerBox);
  }
  return box;
}

void GLYPH::PlaceInView(PLACEMENT& placement, const MASTERVIEW& view, double slant, const IRECT& rectangle,
                        const GLYPHARRAY* glyphs, int32_t zoom, bool fit) const {
  PlaceGlyph(placement, DisplayBox(view, slant, glyphs, false), rectangle, zoom, fit);
}

IRECT GLYPH::GetViewBounds(PLACEMENT& placement, const MASTERVIEW& view, double scale, const IRECT& rectangle,
                           const GLYPHARRAY* glyphs, const VIEWMETRICS* fontMetrics) const {
  BOUNDS box = DisplayBox(view, 0, glyphs, true);
  if (fontMetrics) {
    // Clamping first means the wrap cannot change the value: 40000 gives 32767 instead of a
    // negative number.
    box.Include({0, Wrap16(std::clamp(fontMetrics->ascender, -0x7FFF, 0x7FFF))});
    box.Include({0, Wrap16(std::clamp(fontMetrics->descender, -0x7FFF, 0x7FFF))});
  }
  // The placement must be set before the box is mapped through it below, and the caller gets it
  // back changed.
  PlaceGlyph(placement, box, rectangle, static_cast<int32_t>(std::lround(scale)), true);
  if (box.IsEmpty()) return IRECT::Empty();
  IRECT shown;
  shown.Set(placement.MapX(box.xMin), placement.MapY(box.yMin), placement.MapX(box.xMax), placement.MapY(box.yMax));
  return shown;
}
