// The areas a view repaints when the editor's selected item changes.
#include "engine/glyph/glyph.h"
#include "engine/outline/master_view.h"
#include "engine/outline/master_weights.h"
#include "engine/core/placement.h"

namespace {

// The per-master value the view shows: its master's, or the blend's.
template <typename T, typename Blend>
T Shown(const MASTERVIEW& view, const T* perMaster, int32_t masters, Blend blend) {
  // A view pinned to a master that the item does not have falls back to the first master's value
  // instead of reading past the array.
  if (view.master >= 0) return view.master < masters ? perMaster[view.master] : perMaster[0];
  // A negative master asks for the blend; with no weights there is nothing to blend, so the first
  // master stands in.
  return view.weights ? blend(*view.weights) : perMaster[0];
}

STEM ShownStem(const MASTERVIEW& view, const STEM* stem, int32_t masters) {
  // Position and width are blended separately; the sizeof(STEM) stride steps from one master's
  // field to the same field of the next master.
  return Shown(view, stem, masters, [&](const MASTERWEIGHTS& w) {
    return STEM{Wrap16(BlendValues(w, &stem[0].position, sizeof(STEM), masters, false)),
                Wrap16(BlendValues(w, &stem[0].width, sizeof(STEM), masters, false))};
  });
}

// The margins are added after mapping, so they do not scale with the view: p = (100, 50) with 8 on
// each side adds the corners (92, 42) and (108, 58).
void IncludeBox(MASTERVIEW& view, PACKEDPOINT p, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  view.ExtendBounds({Wrap16(p.x - left), Wrap16(p.y - top)});
  view.ExtendBounds({Wrap16(p.x + right), Wrap16(p.y + bottom)});
}

}  // namespace

// Extends the bounds by the selected item and leaves them alone when the index is out of range or
// the kind has no case here. Stems, guides and links each own two adjacent kinds, and the
// subtraction turns these into type 1 or 2: guide kinds 4 and 5 less 3, link kinds 12 and 13 less
// 11.
void MASTERVIEW::IncludeSelection(const GLYPH& glyph) {
  const int32_t item = glyph.selectedItem;
  switch (glyph.selectedKind) {
    case 1:
    case 17: {
      if (item < 0 || item >= glyph.NodeCount()) return;
      PACKEDPOINT p;
      glyph.EvaluateSegment(&p, *this, item, glyph.selectedPart, 1.0, nullptr);
      IncludeBox(*this, Map(p), 8, 8, 8, 8);
      return;
    }
    case 2:
    case 3:
      if (glyph.hints) IncludeStem(*glyph.hints, glyph.selectedKind - 1, item);
      return;
    case 4:
    case 5:
      if (glyph.guides) IncludeGuide(*glyph.guides, glyph.selectedKind - 3, item);
      return;
    case 12:
    case 13:
      IncludeLink(glyph, glyph.selectedKind - 11, item);
      return;
    case 18: {
      if (item < 0 || item >= glyph.NodeCount()) return;
      PACKEDPOINT p;
      glyph.EvaluateSegment(&p, *this, item, 0, 0.5, nullptr);
      IncludeBox(*this, Map(p), 6, 6, 6, 6);
      return;
    }
    case 19:
      IncludeNamedPoint(glyph, item);
      return;
    default:
      return;
  }
}

void MASTERVIEW::IncludeStem(const GLYPHHINTS& hints, int32_t type, int32_t index) {
  if (index < 0 || index >= hints.Stems(type).Count()) return;
  STEM s = ShownStem(*this, hints.Stem(type, index), hints.Masters());
  ExtendBoundsByStem(s.position, s.width, type);
}

void MASTERVIEW::IncludeGuide(const GLYPHGUIDES& guides, int32_t type, int32_t index) {
  if (index < 0 || index >= guides.Guides(type).Count()) return;
  const GUIDE* perMaster = guides.Guide(type, index);
  const int32_t n = guides.Masters();
  const GUIDE g = Shown(*this, perMaster, n, [&](const MASTERWEIGHTS& w) {
    return GUIDE{Wrap16(BlendValues(w, &perMaster[0].position, sizeof(GUIDE), n, false)),
                 Wrap16(BlendValues(w, &perMaster[0].slant, sizeof(GUIDE), n, false))};
  });
  // Without a slant the guide has one position along its whole length, so it is handled as a stem
  // of width 0.
  if (g.slant == 0) {
    ExtendBoundsByStem(g.position, 0, type);
    return;
  }
  // A slanted guide: its line at both ends of the extent, taken in glyph units.
  bool across = second.xMin <= second.xMax && second.yMin <= second.yMax;
  // The second rectangle gives the extent unless it is inverted (a minimum above its maximum);
  // then the dirty rectangle is used.
  IRECT screen;
  screen.Set(across ? second.xMin : dirty.xMin, across ? second.yMin : dirty.yMin,
             across ? second.xMax : dirty.xMax, across ? second.yMax : dirty.yMax);
  if (screen.IsEmpty()) return;
  BOUNDS box;
  // The guide is evaluated in glyph units, so the extent goes back through the inverse placement;
  // with no placement the values are taken unchanged.
  box.Set(Wrap16(placement ? placement->InverseMapX(screen.left) : screen.left),
          Wrap16(placement ? placement->InverseMapY(screen.top) : screen.top),
          Wrap16(placement ? placement->InverseMapX(screen.right) : screen.right),
          Wrap16(placement ? placement->InverseMapY(screen.bottom) : screen.bottom));
  int32_t a, b;
  if (type == 1) {
    // a and b come back already mapped, so only the box's own ends still go through MapX or MapY.
    MapHorizontalGuide(&a, &b, g, box);
    ExtendBounds({Wrap16(MapX(box.xMin)), Wrap16(a)});
    ExtendBounds({Wrap16(MapX(box.xMax)), Wrap16(b)});
  } else {
    MapVerticalGuide(&a, &b, g, box);
    ExtendBounds({Wrap16(a), Wrap16(MapY(box.yMin))});
    ExtendBounds({Wrap16(b), Wrap16(MapY(box.yMax))});
  }
}

void MASTERVIEW::IncludeLink(const GLYPH& glyph, int32_t type, int32_t index) {
  if (!glyph.hints || index < 0 || index >= glyph.hints->LinkCount(type)) return;
  STEM perMaster[kMasterCapacity];
  // GetStem fills one stem per master from the glyph; a link it cannot resolve adds nothing.
  if (!glyph.hints->Links(type)->Data()[index].GetStem(&glyph, perMaster, type)) return;
  STEM s = ShownStem(*this, perMaster, glyph.Masters());
  ExtendBoundsByStem(s.position, s.width, type);
}

// Works on points supplied by the caller, so no master is chosen or blended. The number of links
// is not passed: the caller must keep index below it, as only a negative index is caught here.
void MASTERVIEW::IncludeLinkOnPoints(const NODEPAIR* links, const PACKEDPOINT* points, int32_t pointCount,
                                     int32_t type, int32_t index) {
  if (!links || !points || index < 0) return;
  const NODEPAIR& pair = links[index];
  if (pair.first < 0 || pair.first >= pointCount || pair.second >= pointCount) return;
  // A negative second index is allowed and means that the link has one point; StemOf then receives
  // null for the other.
  STEM s = pair.StemOf(points[pair.first], pair.second >= 0 ? &points[pair.second] : nullptr, type);
  ExtendBoundsByStem(s.position, s.width, type);
}

void MASTERVIEW::IncludeNamedPoint(const GLYPH& glyph, int32_t index) {
  if (!glyph.namedPoints || index < 0 || index >= glyph.namedPoints->Count()) return;
  const NAMEDPOINT* p = glyph.namedPoints->Point(index);
  IPOINT at = p->at[0];
  GetPoint(&at, p->at);
  // Same fallback as in Shown: a master beyond the glyph's count shows the first master's point.
  if (master >= glyph.Masters()) at = p->at[0];
  // The box is lopsided: a point mapped to (100, 200) covers (95, 195) to (180, 215).
  IncludeBox(*this, Map({Wrap16(at.x), Wrap16(at.y)}), 5, 5, 80, 15);
}
