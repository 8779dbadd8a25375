// Components as outlines: building a component's glyph, bounds that see through components,
// decomposition, and keeping kerning keys and component references valid when glyphs of the
// font are removed or renumbered.

#include "engine/glyph/glyph.h"
#include "engine/glyph/hint_commands.h"
#include "engine/outline/master_view.h"
#include "engine/core/placement.h"
#include "engine/outline/segments.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Rounds to the nearest whole number with halves going down, also below zero: 5 at scale 0.5 gives
// 2 and -5 gives -3. A whole v at scale 1 comes back unchanged, which PlacePoints relies on when
// it skips the scaling.
int32_t ScaleRound(int32_t v, double scale) { return static_cast<int32_t>(std::ceil(v * scale - 0.5)); }

int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

int32_t SlantedX(PACKEDPOINT p, double slant) {
  return p.x + static_cast<int32_t>(std::ceil(slant * p.y - 0.5));
}

void PlaceStems(STEMARRAY& stems, int32_t hintMasters, const COMPONENT& c, bool horizontal) {
  STEM* s = stems.Data();
  for (int32_t i = 0; i < stems.Count(); ++i) {
    for (int32_t k = 0; k < hintMasters; ++k, ++s) {
      const COMPONENTMASTER& m = c.perMaster[k];
      double scale = horizontal ? m.yScale : m.xScale;
      int32_t offset = horizontal ? m.dy : m.dx;
      // Both edges are rounded and the width is their difference, so that the far edge lands where
      // an outline point at the same coordinate lands. Position 5 and width 5 at scale 0.5 give
      // edges 2 and 5, a width of 3, where scaling the width alone would give 2.
      int32_t low = ScaleRound(s->position, scale);
      int32_t high = ScaleRound(s->position + s->width, scale);
      s->position = static_cast<int16_t>(low + offset);
      s->width = static_cast<int16_t>(high - low);
    }
  }
}

void PlaceHints(GLYPHHINTS& hints, const COMPONENT& c) {
  PlaceStems(hints.hStems, hints.Masters(), c, true);
  PlaceStems(hints.vStems, hints.Masters(), c, false);
}

// Moves and scales the points of n nodes from node on as the component places them.
void PlacePoints(uint8_t* node, int32_t n, int32_t masters, const COMPONENT& c) {
  // Points of masters beyond kMasterCapacity stay where they are. NODE::Next still gets the full
  // count, since the size of a node depends on it.
  const int32_t m = std::min(masters, kMasterCapacity);
  // Rounding leaves a whole coordinate at scale 1 as it is: then the points only move.
  bool moveOnly = true;
  for (int32_t k = 0; k < m; ++k) moveOnly = moveOnly && c.perMaster[k].xScale == 1.0 && c.perMaster[k].yScale == 1.0;
  for (int32_t i = 0; node && i < n; ++i, node = NODE::Next(node, masters)) {
    for (int32_t j = 0; j < NODE::PointCount(node); ++j) {
      for (int32_t k = 0; k < m; ++k) {
        const COMPONENTMASTER& place = c.perMaster[k];
        PACKEDPOINT p = NODE::Point(node, masters, j, k);
        const int32_t x = moveOnly ? p.x : ScaleRound(p.x, place.xScale);
        const int32_t y = moveOnly ? p.y : ScaleRound(p.y, place.yScale);
        p.x = static_cast<int16_t>(x + place.dx);
        p.y = static_cast<int16_t>(y + place.dy);
        NODE::SetPoint(node, masters, j, k, p);
      }
    }
  }
}

// Keeps the kerning pairs whose key the rule keeps, moving their rows along; the rule
// returns the new key, or a negative value to drop the pair.
template <typename Rule>
bool FilterKerning(GROWARRAY<int32_t>& keys, GROWARRAY16* values, int32_t masters, Rule rule) {
  // Rows are packed in place: kept never passes r, so a write cannot overtake a row still to be
  // read. With keys 5, 8, 9 and 8 dropped, 9 moves from row 2 to row 1, and with two masters its
  // values move from index 4 to index 2.
  bool dropped = false;
  int32_t n = keys.Count();
  int32_t kept = 0;
  for (int32_t r = 0; r < n; ++r) {
    int32_t key = rule(keys.Data()[r]);
    if (key < 0) {
      dropped = true;
      continue;
    }
    keys.Data()[kept] = key;
    if (values && kept != r && r < values->Count())
      std::memmove(values->Data() + static_cast<size_t>(kept) * masters,
                   values->Data() + static_cast<size_t>(r) * masters, sizeof(int16_t) * static_cast<size_t>(masters));
    ++kept;
  }
  keys.RemoveRange(kept, n - kept, 1);
  if (values) values->RemoveRange(kept, values->Count() - kept, 1);
  return dropped;
}

// Empties the box, then unites the boxes of the component glyphs (one level deep).
template <typename Measure>
void UniteComponentBoxes(const GLYPH& g, const GLYPHARRAY* glyphs, BOUNDS* box, Measure measure) {
  // Callers add their own outline afterwards, so the box must start empty here. Their measure
  // functions pass null for glyphs, which stops the recursion: a component's own components add
  // nothing.
  box->SetEmpty();
  for (int32_t i = 0; glyphs && i < g.ComponentCount(); ++i) {
    std::unique_ptr<GLYPH> built(g.components->Data()[i].BuildGlyph(glyphs));
    if (!built) continue;
    BOUNDS part;
    measure(*built, &part);
    box->Union(part);
  }
}

}  // namespace

// Makes a placed heap copy that the caller owns; the glyph in the font is not changed. An index
// outside the array gives null, but a null entry in the array gives an empty one-master glyph,
// because the copy constructor accepts a null source.
GLYPH* COMPONENT::BuildGlyph(const GLYPHARRAY* glyphs) const {
  if (!glyphs || glyphIndex < 0 || glyphIndex >= glyphs->Count()) return nullptr;
  auto* copy = new GLYPH(glyphs->Data()[glyphIndex]);
  // While layerSwapped is set, the outline a component shows is the one held in layer. The copy
  // takes it over before placement, then drops layer and flag so that later readers find it as the
  // ordinary outline.
  if (copy->layerSwapped) {
    copy->Adopt(copy->layer.get());
    copy->layer.reset();
    copy->layerSwapped = 0;
  }
  PlacePoints(copy->NodeCount() > 0 ? copy->GetNode(0) : nullptr, copy->NodeCount(), copy->Masters(), *this);
  if (copy->hints) PlaceHints(*copy->hints, *this);
  return copy;
}

void GLYPH::AppendPlaced(const COMPONENT& component, const GLYPHARRAY* glyphs, bool withHints) {
  if (!glyphs || component.glyphIndex < 0 || component.glyphIndex >= glyphs->Count()) return;
  const GLYPH* source = glyphs->Data()[component.glyphIndex];
  // Without a swapped-in layer the glyph's own nodes and stems are placed as they are
  // appended, with no copy of the whole glyph in between.
  std::unique_ptr<GLYPH> built;
  // BuildGlyph returns nodes and stems already placed, so from here on a non-null built means that
  // neither may be placed a second time.
  if (source && source->layerSwapped) {
    built.reset(component.BuildGlyph(glyphs));
    source = built.get();
  }
  if (!source) return;
  const int32_t n = nodeCount;
  // Outlines of another master count cannot share one node buffer.
  if (source->Masters() == masters && source->NodeCount() > 0) {
    // A byte offset rather than a pointer, so it still finds the first new node should the append
    // move the buffer.
    const int32_t before = usedBytes;
    AppendNodes(source, 0, source->NodeCount());
    if (!built && nodeCount > n) PlacePoints(nodes + before, nodeCount - n, masters, component);
  }
  const GLYPHHINTS* hints = source->hints.get();
  if (!withHints || !hints ||
      !(hints->hStems.Count() || hints->vStems.Count() || hints->LinkCount(kHorizontal) || hints->LinkCount(kVertical)))
    return;
  if (built) {
    EnsureHints()->Merge(hints, n);
    return;
  }
  GLYPHHINTS placed;
  placed.Assign(hints);
  PlaceHints(placed, component);
  EnsureHints()->Merge(&placed, n);
}

// Both the components and the outline are limited to the y band, and y1 and y2 may come in either
// order. Flag 1 measures the outline held in layer while a layer is swapped in.
void GLYPH::GetBoundsInBand(int32_t master, BOUNDS* box, const GLYPHARRAY* glyphs, double slant, int32_t y1,
                            int32_t y2, int32_t f) const {
  UniteComponentBoxes(*this, glyphs, box,
                      [&](const GLYPH& c, BOUNDS* part) { c.GetBoundsInBand(master, part, nullptr, slant, y1, y2, f); });
  const CONTOUR* outline = (f & 1) && layerSwapped && layer ? layer.get() : this;
  const int32_t m = outline->Masters();
  const int32_t lo = std::min(y1, y2), hi = std::max(y1, y2);
  if (master < 0 || master >= m || outline->NodeCount() == 0) {
    if (box->xMax < box->xMin) box->SetEmpty();
    return;
  }
  const IRECT band = {-1000000, lo, 1000000, hi};
  IPOINT last = {0, 0};
  const uint8_t* node = outline->Nodes();
  for (int32_t i = 0; i < outline->NodeCount(); ++i, node = NODE::Next(node, m)) {
    if (NODE::Kind(node) == NODE_CURVE) {
      PACKEDPOINT end = NODE::Point(node, m, 0, master);
      PACKEDPOINT c1 = NODE::Point(node, m, 1, master);
      PACKEDPOINT c2 = NODE::Point(node, m, 2, master);
      BEZIER b;
      b.Set(last, {SlantedX(c1, slant), c1.y}, {SlantedX(c2, slant), c2.y}, {SlantedX(end, slant), end.y});
      // The box of the whole curve is cut, not the curve: for a curve from y 0 to 700 and a band
      // from 0 to 100, y stops at 100 while x still spans the full curve.
      IRECT r = IRECT::Intersection(b.Bounds(), band);
      if (!r.IsEmpty())
        box->Union(BOUNDS::FromPoints({Clamp16(r.left), Clamp16(r.top)}, {Clamp16(r.right), Clamp16(r.bottom)}));
      last = b.p3;
    } else if (NODE::PointCount(node) > 0) {
      PACKEDPOINT p = NODE::Point(node, m, 0, master);
      last = {SlantedX(p, slant), p.y};
      // Other nodes add only their end point, so a line that crosses the band with both ends
      // outside it adds nothing.
      if (lo <= p.y && p.y <= hi) box->Include({Clamp16(last.x), p.y});
    }
  }
  if (box->xMax < box->xMin) box->SetEmpty();
}

// Works like GetBoundsInBand without a band, but on points the view has mapped: the box is in the
// view's coordinates, and the slant applies after the mapping.
void GLYPH::GetScreenBounds(const MASTERVIEW& view, BOUNDS* box, const GLYPHARRAY* glyphs, double slant,
                            int32_t f) const {
  UniteComponentBoxes(*this, glyphs, box,
                      [&](const GLYPH& c, BOUNDS* part) { c.GetScreenBounds(view, part, nullptr, slant, f); });
  const CONTOUR* outline = (f & 1) && layerSwapped && layer ? layer.get() : this;
  const int32_t m = outline->Masters();
  const IRECT whole = {-1000000, -1000000, 1000000, 1000000};
  auto slanted = [slant](PACKEDPOINT p) { return IPOINT{SlantedX(p, slant), p.y}; };
  IPOINT last = {0, 0};
  PACKEDPOINT points[kMasterCapacity > 3 ? kMasterCapacity : 3];
  const uint8_t* node = outline->Nodes();
  for (int32_t i = 0; i < outline->NodeCount(); ++i, node = NODE::Next(node, m)) {
    if (view.MapNodePoints(node, m, points, view.master, 0) == 0) continue;
    if (NODE::Kind(node) == NODE_CURVE) {
      BEZIER b;
      b.Set(last, slanted(points[1]), slanted(points[2]), slanted(points[0]));
      IRECT r = IRECT::Intersection(b.Bounds(), whole);
      if (!r.IsEmpty())
        box->Union(BOUNDS::FromPoints({Clamp16(r.left), Clamp16(r.top)}, {Clamp16(r.right), Clamp16(r.bottom)}));
      last = b.p3;
    } else {
      last = slanted(points[0]);
      box->Include({Clamp16(last.x), Clamp16(last.y)});
    }
  }
  if (box->xMax < box->xMin) box->SetEmpty();
}

int32_t GLYPH::FindComponentsInRect(const MASTERVIEW& view, const BOUNDS* rect, GROWARRAY<int32_t>* found,
                                    const GLYPHARRAY* glyphs) const {
  found->Clear();
  for (int32_t i = 0; rect && i < ComponentCount(); ++i) {
    std::unique_ptr<GLYPH> built(components->Data()[i].BuildGlyph(glyphs));
    if (!built) continue;
    BOUNDS box;
    built->GetScreenBounds(view, &box, nullptr, 0, 0);
    if (rect->xMax >= box.xMin && rect->yMax >= box.yMin && box.xMax >= rect->xMin && box.yMax >= rect->yMin)
      found->Append(&i, 1);
  }
  return found->Count();
}

namespace {

// HitTest also fills part and t, which are dropped here; a negative result is a miss. Clamping
// keeps a far point far, where a plain cast could wrap it back onto the outline.
bool Hits(const GLYPH& g, const MASTERVIEW& view, int32_t tolerance, const IPOINT& point) {
  int32_t part = 0;
  double t = 0;
  return g.HitTest(view, tolerance, {Clamp16(point.x), Clamp16(point.y)}, 3, &part, &t, -1) >= 0;
}

}  // namespace

int32_t GLYPH::FindComponentAt(const MASTERVIEW& view, int32_t tolerance, const IPOINT* point,
                               const GLYPHARRAY* glyphs) const {
  for (int32_t i = 0; point && i < ComponentCount(); ++i) {
    std::unique_ptr<GLYPH> built(components->Data()[i].BuildGlyph(glyphs));
    if (built && Hits(*built, view, tolerance, *point)) return i;
  }
  return -1;
}

int32_t GLYPH::FindOtherMasterAt(const MASTERVIEW& view, int32_t tolerance, const IPOINT* point,
                                 const GLYPHARRAY* glyphs) const {
  if (masters == 1 || !point) return -1;
  for (int32_t m = 0; m < masters && m < 16; ++m) {
    // Bit m of otherMasters says whether master m takes part, and the view's own master never
    // does. With master 0 and bits 0 and 2 set, only master 2 is tried. The lowest master that is
    // hit wins.
    if (m == view.master || !(view.otherMasters & (1u << m))) continue;
    MASTERVIEW other(m, view.weights, view.flags, view.placement);
    if (Hits(*this, other, tolerance, *point)) return m;
    for (int32_t i = 0; glyphs && i < ComponentCount(); ++i) {
      std::unique_ptr<GLYPH> built(components->Data()[i].BuildGlyph(glyphs));
      if (built && Hits(*built, other, tolerance, *point)) return m;
    }
  }
  return -1;
}

void GLYPH::FitImageToGlyph(int32_t master, const GLYPHARRAY* glyphs, int32_t height) {
  if (image.IsEmpty()) return;
  int32_t left, top, right, bottom;
  image.GetInkBox(&left, &top, &right, &bottom);
  IPOINT offset = {0, 0};
  if (left > right || top > bottom) {
    left = 0;
    top = 0;
    right = image.width - 1;
    bottom = image.height - 1;
  } else {
    // Image rows run downwards and glyph y upwards, so the lower margin is counted from the last
    // row: height 100 with ink down to row 89 leaves 10.
    offset = {left, image.height - 1 - bottom};
  }
  const int32_t inkWidth = std::max(right - left, 1), inkHeight = std::max(bottom - top, 1);
  BOUNDS box = {0, 0, 0, 0};
  double scale;
  if (nodeCount > 0 || ComponentCount() > 0) {
    GetBoundsInBand(master, &box, glyphs, 0, -1000000, 1000000, 1);
    if (box.IsEmpty()) box = {0, 0, 0, 0};
    scale = std::min(double(box.xMax - box.xMin) / inkWidth, double(box.yMax - box.yMin) / inkHeight);
  } else {
    scale = double(height) / inkHeight;
  }
  const IPOINT scaledOffset = ScalePoint(offset, scale);
  const IPOINT scaledSize = ScalePoint({image.width - 1, image.height - 1}, scale);
  // The margin is taken off so that the ink, not the image corner, meets the box corner: box.xMin
  // 50, a left margin of 10 and scale 5 put the image at 0.
  imageBounds.xMin = Clamp16(int64_t{box.xMin} - scaledOffset.x);
  imageBounds.yMin = Clamp16(int64_t{box.yMin} - scaledOffset.y);
  imageBounds.xMax = Clamp16(int64_t{imageBounds.xMin} + scaledSize.x);
  imageBounds.yMax = Clamp16(int64_t{imageBounds.yMin} + scaledSize.y);
}

int32_t GLYPH::AddComponent(const MASTERVIEW* view, int32_t glyph, const GLYPHARRAY* glyphs,
                            const PACKEDPOINT* offsets, int32_t options) {
  if (!glyphs || glyph < 0 || glyph >= glyphs->Count()) return 0;
  const GLYPH* ref = glyphs->Data()[glyph];
  // A glyph with both nodes and components is refused: only its components would be copied below,
  // and its own nodes would be lost.
  if (!ref || (ref->NodeCount() > 0 && ref->ComponentCount() > 0)) return 0;
  if (options & 2) return 1;
  PACKEDPOINT at[kMasterCapacity] = {};
  if (offsets) std::copy(offsets, offsets + masters, at);
  // With a view, only offsets[0] counts: it is the point in view coordinates on which the
  // component is centred in every master. Without one, offsets gives a separate shift for each
  // master.
  if (view && offsets) {
    PACKEDPOINT point = offsets[0];
    if (view->placement) point = view->placement->InverseMapPacked(point);
    for (int32_t m = 0; m < masters; ++m) {
      BOUNDS box;
      ref->GetBoundsInBand(std::min(m, ref->Masters() - 1), &box, glyphs, 0, -1000000, 1000000, 1);
      if (box.IsEmpty()) box = {0, 0, 0, 0};
      const PACKEDPOINT centre = {static_cast<int16_t>((box.xMin + box.xMax) / 2),
                                  static_cast<int16_t>((box.yMin + box.yMax) / 2)};
      at[m] = point - centre;
    }
  }
  COMPONENTARRAY* list = EnsureComponents();
  auto place = [&](COMPONENT c) {
    for (int32_t m = 0; m < masters; ++m) {
      c.perMaster[m].dx = Wrap16(c.perMaster[m].dx + at[m].x);
      c.perMaster[m].dy = Wrap16(c.perMaster[m].dy + at[m].y);
    }
    list->Append(&c, 1);
  };
  // A glyph made of components is replaced by those components, each with the shift added, so one
  // call can append several entries. References stay one level deep, which is as far as
  // UniteComponentBoxes looks.
  if (ref->ComponentCount() > 0) {
    for (int32_t i = 0; i < ref->ComponentCount(); ++i) place(ref->components->Data()[i]);
  } else {
    COMPONENT c;
    c.glyphIndex = glyph;
    place(c);
  }
  if (options & 4) CopyAdvancesAndExtraBytes(ref);
  return 1;
}

// The nodes are appended while the entry still exists; then it is removed, and later components
// move down by one index. An emptied list is deleted, so a caller looping over components must
// test the pointer again.
void GLYPH::DecomposeComponent(int32_t index, const GLYPHARRAY* glyphs) {
  if (ComponentCount() == 0 || index < 0 || index >= ComponentCount() || !glyphs) return;
  Reset();
  AppendPlaced(*Component(index), glyphs, true);
  components->RemoveRange(index, 1, 1);
  if (components->Count() == 0) components.reset();
}

namespace {

// Rewrites the point numbers of commands first.. of the list by the rule.
template <typename Rule>
void RewritePoints(TTH_BASIC_INTERPRETER& list, int32_t first, Rule rule) {
  // The first pointCount params hold point numbers and the others are left alone; paramCount
  // bounds the loop for a command with fewer.
  for (int32_t c = first; c < list.Count(); ++c)
    if (auto* command = dynamic_cast<TTH_EMPTY_COMMAND*>(list.Command(c)))
      for (int32_t p = 0; p < command->pointCount && p < command->paramCount; ++p)
        command->params[p] = rule(command->params[p]);
}

bool Unscaled(const COMPONENT& c, int32_t masters) {
  for (int32_t m = 0; m < masters && m < kMasterCapacity; ++m)
    if (c.perMaster[m].xScale != 1.0 || c.perMaster[m].yScale != 1.0) return false;
  return true;
}

}  // namespace

void GLYPH::Decompose(const GLYPHARRAY* glyphs, int32_t options) {
  if (ComponentCount() == 0 || !glyphs) return;
  ClearData();
  // Decided once before the loop, because nodeCount grows as components are appended.
  const bool merging = (options & 2) && nodeCount == 0;
  // The phantom points of a component's glyph become markers until the final node count is
  // known: -1 and -2.
  TTH_BASIC_INTERPRETER list;
  for (int32_t i = 0; i < ComponentCount(); ++i) {
    const COMPONENT& component = *Component(i);
    if (merging && Unscaled(component, masters)) {
      const int32_t ref = component.glyphIndex;
      const GLYPH* source = ref >= 0 && ref < glyphs->Count() ? glyphs->Data()[ref] : nullptr;
      if (!source) continue;
      if (source->hintCommands && source->hintCommandsLength > 0) {
        const int32_t first = list.Count();
        list.LoadCommands(source->hintCommands, source->hintCommandsLength, nodeCount);
        // After 10 nodes, a source of 20 nodes has its phantom points at 30 and 31, the numbers
        // that the next component's first two nodes will take. Marking them before AppendPlaced
        // runs keeps the two apart.
        const int32_t phantom = nodeCount + source->NodeCount();
        RewritePoints(list, first, [&](int32_t p) { return p == phantom ? -1 : (p == phantom + 1 ? -2 : p); });
      }
    }
    AppendPlaced(component, glyphs, (options & 4) != 0);
  }
  if (options & 1) components.reset();
  // The commands belong to the glyph's own outline, while the nodes just added went into the
  // swapped-in one, so the commands stay as they are.
  if (layerSwapped) return;
  if (options & 2) {
    // All nodes are in, so the markers become the two numbers after the last node: 50 and 51 for
    // 50 nodes. The glyph's own commands are loaded afterwards with offset 0 and so escape this
    // rewrite.
    RewritePoints(list, 0, [&](int32_t p) { return p == -1 ? nodeCount : (p == -2 ? nodeCount + 1 : p); });
    list.LoadCommands(hintCommands, hintCommandsLength, 0);
    std::free(hintCommands);
    hintCommands = list.SaveCommands(&hintCommandsLength);
  } else {
    std::free(hintCommands);
    hintCommands = nullptr;
    hintCommandsLength = 0;
  }
}

// Both ends of the range are included. The result is 1 if a pair or component went, and 0 for
// renumbering alone. With option 2, glyphs must still hold the removed glyphs under their old
// numbers, since their outlines are fetched from it.
int32_t GLYPH::OnGlyphsRemoved(int32_t first, int32_t last, const GLYPHARRAY* glyphs, int32_t options) {
  const int32_t shift = last - first + 1;
  const bool renumber = !(options & 1);
  // For first 10 and last 12, index 9 stays, 11 gives -1 and 15 becomes 12; with option 1 it stays
  // 15.
  auto rule = [&](int32_t index) {
    if (index >= first && index <= last) return -1;
    return index > last && renumber ? index - shift : index;
  };
  bool dropped = KerningCount() > 0 && FilterKerning(kernKeys, kernValues.get(), masters, rule);
  if (kernKeys.Count() == 0) ClearKerning();
  if (options & 2) {
    // The index stays put after a decomposition, since the next component has moved into its
    // place, and components is tested each round because DecomposeComponent may delete the list.
    for (int32_t i = 0; components && i < components->Count();) {
      int32_t& index = Component(i)->glyphIndex;
      if (index >= first && index <= last) {
        DecomposeComponent(i, glyphs);
        dropped = true;
      } else {
        if (index > last) index -= shift;
        ++i;
      }
    }
  } else if (components) {
    int32_t kept = 0;
    for (int32_t i = 0; i < components->Count(); ++i) {
      COMPONENT c = *Component(i);
      int32_t index = rule(c.glyphIndex);
      // A component whose index was negative to begin with is kept unchanged; only a negative
      // result for an index of 0 or more drops it.
      if (index < 0 && c.glyphIndex >= 0) {
        dropped = true;
        continue;
      }
      c.glyphIndex = c.glyphIndex < 0 ? c.glyphIndex : index;
      *Component(kept++) = c;
    }
    components->RemoveRange(kept, components->Count() - kept, 1);
    if (components->Count() == 0) components.reset();
  }
  return dropped ? 1 : 0;
}

// The table is read by old glyph number, and a negative entry marks a removed glyph. Table 0, -1,
// 1 removes glyph 1 and turns 2 into 1, while indices beyond the table stay. A null table changes
// nothing.
int32_t GLYPH::ApplyIndexMap(const int32_t* newIndex, int32_t tableSize, const GLYPHARRAY* glyphs, int32_t options) {
  if (!newIndex) return 0;
  const bool renumber = !(options & 1);
  auto removed = [&](int32_t index) { return index >= 0 && index < tableSize && newIndex[index] < 0; };
  auto mapped = [&](int32_t index) {
    return index >= 0 && index < tableSize && renumber ? newIndex[index] : index;
  };
  bool dropped = KerningCount() > 0 && FilterKerning(kernKeys, kernValues.get(), masters, [&](int32_t index) {
                   return removed(index) ? -1 : mapped(index);
                 });
  if (kernKeys.Count() == 0) ClearKerning();
  if (options & 2) {
    for (int32_t i = 0; components && i < components->Count();) {
      int32_t& index = Component(i)->glyphIndex;
      if (removed(index)) {
        DecomposeComponent(i, glyphs);
        dropped = true;
      } else {
        if (index >= 0 && index < tableSize) index = newIndex[index];
        ++i;
      }
    }
  } else if (components) {
    int32_t kept = 0;
    for (int32_t i = 0; i < components->Count(); ++i) {
      COMPONENT c = *Component(i);
      if (removed(c.glyphIndex)) {
        dropped = true;
        continue;
      }
      c.glyphIndex = mapped(c.glyphIndex);
      *Component(kept++) = c;
    }
    components->RemoveRange(kept, components->Count() - kept, 1);
    if (components->Count() == 0) components.reset();
  }
  return dropped ? 1 : 0;
}
