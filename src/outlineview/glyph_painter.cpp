/*
 * Paints a glyph's outline with its handles, mask, components, node markers and captions.
 * DrawGlyph first strokes the other masters asked for, one colour each, then hands the current one
 * to DrawOutline, which works from a slanted one-master copy in glyph units and maps points to the
 * device as it draws. Later layers cover earlier ones, so the order of the steps in DrawOutline is
 * what puts the markers on top. Lines go either straight to the device or into a pixel copy of it,
 * chosen by the global drawOnDIB preference; the copy hangs on the CDrawDC, is made on demand and
 * has to be written back before device drawing that should stay visible.
 */
#include "outlineview/glyph_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/core/engine_prefs.h"
#include "engine/core/placement.h"
#include "engine/outline/master_view.h"
#include "engine/outline/master_weights.h"
#include "outlineview/painter_util.h"
#include "ui/draw_dc.h"

using painter::DcScope;
using painter::MappedPoint;

// Indexed by master number. DrawGlyph stops its loop at 16 to stay inside this table, so the two
// sizes have to change together.
const plat::ColorRef CGlyphPainter::kMasterColours[16] = {
    0xFF0000, 0xFF8000, 0x00FF00, 0xFFFF00, 0xFF00FF, 0x004080, 0x408080, 0x008000,
    0x80FF00, 0xFF8080, 0x8000FF, 0x4080FF, 0x008080, 0x0040FF, 0x800080, 0x00FFFF,
};

namespace painter {

// Reduces the outline to the one master that ShownMaster picks and applies the slant. Node i of
// the copy is node i of the source, which lets callers use one index for both.
std::unique_ptr<CONTOUR> SlantedCopy(const CONTOUR& outline, const MASTERVIEW& view, double slant) {
  MASTERVIEW unmapped = view;
  // With a placement left in, the points would come out already placed, and the callers' later
  // view.Map would place them a second time.
  unmapped.placement = nullptr;
  const int32_t master = ShownMaster(view, outline);
  auto out = std::make_unique<CONTOUR>(1);
  out->ReserveNodes(outline.NodeCount());
  PACKEDPOINT points[kMasterCapacity * 3];
  NODE node;
  for (int32_t i = 0; i < outline.NodeCount(); ++i) {
    const uint8_t* n = outline.GetNode(i);
    // A missing node or a failed append ends the copy early, so it can hold fewer nodes than the
    // source. DrawOtherMasterHandles compares the counts for that reason.
    if (!n) break;
    // Clears the previous node's points, so that a cubic's controls cannot linger in the buffer
    // when the next node has a single point.
    std::fill(std::begin(points), std::end(points), PACKEDPOINT{});
    unmapped.MapNodePoints(n, outline.Masters(), points, master, slant);
    node.Set(1, NODE::Header(n), points);
    if (!out->AppendNode(node.Data())) break;
  }
  out->BuildIndex();
  return out;
}

// Both bits must be set and a layer present; one bit alone gives false. DrawOutline then keeps the
// normal pen and leaves the mask out.
bool IsBlendedInstance(const GLYPH& glyph) {
  return glyph.layer && (glyph.flags & 0x0C000000u) == 0x0C000000u;
}

}  // namespace painter

namespace {

constexpr plat::ColorRef kSoftLineColour = 0xB0B0B0;
constexpr plat::ColorRef kHandleLinkColour = 0x808000;
constexpr plat::ColorRef kCaptionColour = 0x303030;
constexpr plat::ColorRef kAlternativeColour = 0x0000FF;
constexpr uint32_t kMaskRop = 0x8800C6;    // SRCAND
constexpr uint32_t kImageRop = 0xEE0086;   // SRCPAINT
constexpr uint32_t kInvertRop = 0x990066;  // inverted XOR

uint8_t KindOf(const CONTOUR& c, int32_t i) { return NODE::Kind(c.GetNode(i)); }
uint16_t HeaderOf(const CONTOUR& c, int32_t i) { return NODE::Header(c.GetNode(i)); }
// Reads the node as holding one master, so it fits the copies from SlantedCopy but not a glyph
// with several masters. The index must be valid, as the node is not checked for null.
PACKEDPOINT PointOf(const CONTOUR& c, int32_t i, int32_t j = 0) { return NODE::Point(c.GetNode(i), 1, j, 0); }

// The marker strip cell centred on the device point: its mask, then its image.
void BlitMarker(CDrawDC& dc, plat::Bitmap* strip, PACKEDPOINT p, int32_t cell, int32_t row) {
  if (!strip) return;
  // The AND with the mask has to come first, since it would wipe out an image already ORed in. The
  // mask lies 7 rows below its image: cell 2 at row 14 takes the image from (14, 14) and the mask
  // from (14, 21).
  dc.BltBitmap(strip, p.x - 3, p.y - 3, 7, 7, cell * 7, row + 7, kMaskRop);
  dc.BltBitmap(strip, p.x - 3, p.y - 3, 7, 7, cell * 7, row, kImageRop);
}

// The point of the segment a cubic handle runs from: the previous on-curve point of node i.
PACKEDPOINT PreviousEnd(const CONTOUR& c, int32_t i) {
  const int32_t prev = c.PreviousInContour(i);
  // Without a previous node the node's own end point stands in, so the callers still get a usable
  // point.
  return PointOf(c, prev >= 0 ? prev : i);
}

// The shortened handles of a cubic (first control towards the previous end, second towards
// the node's end), each stopping a third short of its on-curve point.
void DrawShortHandles(CGlyphPainter& p, const MASTERVIEW& view, CDrawDC& dc, const CONTOUR& c, int32_t i) {
  const PACKEDPOINT p0 = view.Map(PreviousEnd(c, i));
  const PACKEDPOINT p3 = MappedPoint(view, c, i, 0), c1 = MappedPoint(view, c, i, 1),
                    c2 = MappedPoint(view, c, i, 2);
  auto handle = [&](PACKEDPOINT from, PACKEDPOINT to) {
    // The line starts at the control and covers two thirds of the way: from x 10 towards x 40 it
    // ends at 10 + 20 = 30.
    const int32_t ex = from.x + static_cast<int32_t>(std::lround((to.x - from.x) * 2.0 / 3.0));
    const int32_t ey = from.y + static_cast<int32_t>(std::lround((to.y - from.y) * 2.0 / 3.0));
    p.DrawSoftLine(dc, from.x, from.y, ex, ey, kSoftLineColour);
  };
  handle(c1, p0);
  handle(c2, p3);
}

// The marker row offset of node i: the coincident variants lie 14 rows lower.
int32_t MarkerRow(const CONTOUR& c, int32_t i) {
  // Together the two choices give the row bases 0, 14, 28 and 42, each with room for a 7-row image
  // and its 7-row mask. The prev != i test keeps a one-node contour from counting as coincident
  // with itself.
  int32_t row = kPainterAltMarkerRows ? 28 : 0;
  const int32_t prev = c.PreviousInContour(i);
  if (prev >= 0 && prev != i && PointOf(c, prev) == PointOf(c, i)) row += 14;
  return row;
}

}  // namespace

// Picks the marker cell from the kind alone. DrawOutline uses it when kPainterSelectedNodeHandles
// is set, and ClassifyNodeMarker, which also looks at smoothness and neighbours, when it is not.
int32_t NodeKindMarker(uint8_t kind) {
  switch (kind) {
    case NODE_CURVE:
      return 2;
    case NODE_MOVE:
      return 1;
    case NODE_OFFCURVE:
      return 4;
    default:
      return 0;
  }
}

// Chooses the marker cell from the node's kind, its smooth flag and the kind of the node after it.
// An index out of range gives cell 0. It needs a one-master outline, as it compares points through
// PointOf.
int32_t CGlyphPainter::ClassifyNodeMarker(const CONTOUR& c, int32_t i) {
  const int32_t n = c.NodeCount();
  if (i < 0 || i >= n) return 0;
  const uint16_t header = HeaderOf(c, i);
  const bool smooth = header & NODE_SMOOTH;
  // The last node looks at node 0. When that is a move, the last contour ends in the same way as
  // one followed by another contour's move.
  const uint8_t next = KindOf(c, i + 1 < n ? i + 1 : 0);
  switch (header & 0xFF) {
    case NODE_OFFCURVE:
      return 4;
    case NODE_LINE:
      return next == NODE_CURVE && smooth ? 14 : 0;
    case NODE_MOVE: {
      if (next != NODE_CURVE) return 1;
      // If the contour's last node lies on its start, the two form one joint and the last node's
      // flag decides whether it is smooth. Otherwise the move's own flag decides, with cell 15 for
      // smooth.
      const int32_t last = c.FindContourEnd(i);
      if (last != i && PointOf(c, last) == PointOf(c, i)) return (HeaderOf(c, last) & NODE_SMOOTH) ? 2 : 1;
      return smooth ? 15 : 1;
    }
    case NODE_CURVE:
      if (next == NODE_LINE) return smooth ? 14 : 0;
      if (next == NODE_CURVE) return smooth ? 2 : 0;
      if (next == NODE_MOVE) {
        const int32_t start = c.FindContourStart(i);
        if (PointOf(c, start) == PointOf(c, i)) return smooth ? 2 : 0;
        // The end lies away from the start, so a contour not marked open closes with a straight
        // stretch. A smooth end then gets cell 14, the same as a smooth curve followed by a line.
        return smooth && !(HeaderOf(c, start) & NODE_OPEN) ? 14 : 0;
      }
      if (next == NODE_OFFCURVE) return 0;
      return 2;
    default:
      return 0;
  }
}

void CGlyphPainter::DrawGlyph(const MASTERVIEW& view, CDrawDC& dc, const GLYPHARRAY* glyphs,
                              double slantFactor) {
  if (!glyph) return;
  // The other masters are left out when both preferences are set; either one alone still lets them
  // through.
  if (glyph->Masters() > 1 && !(EnginePrefs().drawOnDIB && EnginePrefs().singleMasterView)) {
    // The other masters always go with plain device lines; the switch comes back however the
    // pass ends.
    struct Restore {
      int32_t saved;
      ~Restore() { EnginePrefs().drawOnDIB = saved; }
    } restore{EnginePrefs().drawOnDIB};
    EnginePrefs().drawOnDIB = 0;
    // The limit of 16 also keeps the shift below within the width of the mask.
    for (int32_t m = 0; m < glyph->Masters() && m < 16; ++m) {
      if (m == view.master || !(view.otherMasters & (1u << m))) continue;
      // The mask goes along so that handle links can reach the other masters.
      const MASTERVIEW other(m, nullptr, 0, view.placement, view.otherMasters);
      const plat::Pen pen(plat::PS_SOLID, 1, kMasterColours[m]);
      DrawOutline(other, dc, &pen, glyphs, 0, slantFactor);
    }
  }
  // The Restore object ended with the block above, so this call sees the saved drawOnDIB value
  // again. Coming last, the current master lies over the others.
  DrawOutline(view, dc, nullptr, glyphs, 1, slantFactor);
}

// A null pen means the view's own colours; a given pen overrides them and marks the pass as
// another master or a component. isCurrent enables the parts that follow the selected node. Flag
// 0x200 or a missing drawDC draws nothing.
void CGlyphPainter::DrawOutline(const MASTERVIEW& view, CDrawDC& dc, const plat::Pen* pen,
                                const GLYPHARRAY* glyphs, int32_t isCurrent, double slantFactor) {
  if (!glyph || (view.flags & 0x200) || !dc.drawDC) return;
  DcScope scope(dc);
  // A copy made here goes back to the buffer before device drawing that must stay on top.
  const bool hadCopy = dc.dibBits != nullptr;
  // Does nothing when the caller brought the copy or none exists, so it can be called after any
  // step. Once the copy is freed, the next buffered line takes a fresh one that includes what the
  // device has received since.
  auto settle = [&] {
    if (hadCopy || !dc.dibBits) return;
    dc.CopyDIBToBuffer();
    dc.FreeDIBBits();
  };
  const uint32_t flags = view.flags;
  // Leaves out the short handles of flagged pairs, the mask and the outline. Handles, control
  // polygon, components and node markers still follow their own flag bits.
  const bool markersOnly = flags & 0x80000000u;

  plat::ColorRef colour = static_cast<plat::ColorRef>(PainterOutlineColour()) & 0xFFFFFF;
  const plat::Pen* strokePen = pen;
  if (pen) {
    colour = pen->Color();
  } else if ((flags & 0x100) && !painter::IsBlendedInstance(*glyph)) {
    strokePen = plat::GetStockPen(plat::NULL_PEN);
    colour = 0x808080;
  } else {
    strokePen = painter::Pen(34);
  }

  const std::unique_ptr<CONTOUR> slanted = painter::SlantedCopy(*glyph, view, slantFactor);
  const CONTOUR& c = *slanted;
  const int32_t n = c.NodeCount();

  // Handles of every cubic.
  if (flags & 0x4) {
    for (int32_t i = 0; i < n; ++i) {
      if (KindOf(c, i) != NODE_CURVE) continue;
      // Node order, with the end point ahead of the controls: start, end, first control, second
      // control. DrawCurveHandles unpacks the array in this order.
      const PACKEDPOINT pts[4] = {PreviousEnd(c, i), PointOf(c, i, 0), PointOf(c, i, 1), PointOf(c, i, 2)};
      const int32_t prev = c.PreviousInContour(i);
      const int32_t start = c.FindContourStart(i);
      // A cubic that ends on its contour's start passes header 0, which suppresses the tick at its
      // end. A cubic that begins there draws its own tick at that point, because the node before
      // it is a move.
      const bool closing = c.FindContourEnd(i) == i && PointOf(c, i) == PointOf(c, start);
      DrawCurveHandles(view, pts, dc, prev >= 0 ? HeaderOf(c, prev) : 0, closing ? 0 : HeaderOf(c, i));
    }
  }

  const int32_t selected = glyph->currentNode;
  // The glyph's edit mode, as the editing code keeps it: mode 1 captions the segment after the
  // node, mode 3 shows the node with its predecessor and its controls.
  const int32_t mode = glyph->currentPart;
  // The steps below index the copy with the selected node, so they depend on this range check.
  const bool haveSelected = isCurrent && selected >= 0 && selected < n;
  // The selected point in glyph units, unslanted: the end of the segment ending at the node
  // (in mode 1 the segment after it).
  PACKEDPOINT captionPoint{};
  if (haveSelected) {
    const std::unique_ptr<CONTOUR> upright = painter::SlantedCopy(*glyph, view, 0.0);
    const int32_t after = upright->NextInContour(selected);
    const int32_t segment = mode == 1 && after >= 0 ? after : selected;
    // Parameter 1.0 is the end of the segment. The master is 0 because the upright copy holds just
    // one, whichever master the view shows.
    upright->EvaluateSegment(&captionPoint, MASTERVIEW(0, nullptr), segment, 0, 1.0, nullptr);
  }
  // Mode 3 shows no caption; in the plain modes the captions of every node already name it.
  const bool captionAllowed = mode != 3 && !(mode <= 0 && (flags & 0x1) && (flags & 0x04000000u));
  if (haveSelected) {
    // Stands back when flag 0x4 has already ticked every cubic; the inverted XOR of a second tick
    // at the same place would erase its marker.
    if (kPainterSelectedNodeHandles && !(flags & 0x4)) {
      for (int32_t i : {selected, c.NextInContour(selected)}) {
        if (i < 0 || KindOf(c, i) != NODE_CURVE) continue;
        const PACKEDPOINT pts[4] = {PreviousEnd(c, i), PointOf(c, i, 0), PointOf(c, i, 1), PointOf(c, i, 2)};
        const int32_t prev = c.PreviousInContour(i);
        DrawCurveHandles(view, pts, dc, prev >= 0 ? HeaderOf(c, prev) : 0, HeaderOf(c, i));
      }
    }
    // Value 1 puts the caption down here, beneath the later layers; value 3 draws it at the end of
    // the method, over them.
    if (kPainterShowPointCaption == 1 && captionAllowed)
      DrawPointCaption(view, dc, captionPoint, kCaptionColour);
  }

  // The control polygon.
  if (const plat::Pen* p1 = painter::Pen(1)) dc.SelectPen(p1);
  dc.SetROP2(plat::R2_COPYPEN);
  if (flags & 0x2) {
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t kind = KindOf(c, i);
      if (kind == NODE_OFFCURVE) {
        // Each off-curve point draws the line that leads to it, and the last of a run also the
        // line that leaves it. For on-curve A, off-curve B and C, on-curve D, node B draws A-B and
        // node C draws B-C and C-D.
        const int32_t prev = c.PreviousInContour(i), next = c.NextInContour(i);
        const PACKEDPOINT here = MappedPoint(view, c, i, 0);
        if (prev >= 0) {
          const PACKEDPOINT a = MappedPoint(view, c, prev, 0);
          DrawSoftLine(dc, a.x, a.y, here.x, here.y, kSoftLineColour);
        }
        // The run's last point goes on to the next on-curve point, or back to the start.
        if (next >= 0 && KindOf(c, next) != NODE_OFFCURVE) {
          const PACKEDPOINT b = MappedPoint(view, c, next, 0);
          DrawSoftLine(dc, here.x, here.y, b.x, b.y, kSoftLineColour);
        }
      } else if (kind == NODE_CURVE) {
        DrawShortHandles(*this, view, dc, c, i);
      }
    }
  }

  // The handles of the cubics at the selected node.
  if (haveSelected && !(flags & 0x2)) {
    if (const plat::Pen* p1 = painter::Pen(1)) dc.SelectPen(p1);
    dc.SetROP2(plat::R2_COPYPEN);
    auto shortHandle = [&](PACKEDPOINT control, PACKEDPOINT onCurve) {
      const PACKEDPOINT a = view.Map(control), b = view.Map(onCurve);
      DrawSoftLine(dc, a.x, a.y, a.x + static_cast<int32_t>(std::lround((b.x - a.x) * 0.7)),
                   a.y + static_cast<int32_t>(std::lround((b.y - a.y) * 0.7)), kSoftLineColour);
    };
    // Mode 3 joins each control towards the far end of its segment instead of its own.
    const bool crossed = mode == 3;
    // Covers the segment arriving at the node and the one leaving it. A node that is no cubic has
    // no controls to read, so it is skipped.
    for (int32_t i : {selected, c.NextInContour(selected)}) {
      if (i < 0 || KindOf(c, i) != NODE_CURVE) continue;
      const PACKEDPOINT start = PreviousEnd(c, i), end = PointOf(c, i, 0);
      shortHandle(PointOf(c, i, 1), crossed ? end : start);
      shortHandle(PointOf(c, i, 2), crossed ? start : end);
    }
  }

  // Components.
  settle();
  if (glyph->ComponentCount() > 0 && glyphs && !(flags & 0x400)) {
    for (int32_t k = 0; k < glyph->ComponentCount(); ++k) {
      std::unique_ptr<GLYPH> part(glyph->Component(k)->BuildGlyph(glyphs));
      if (!part) continue;
      MASTERVIEW child = view;
      // Replaces the parent's flags except for one bit, so the component does not inherit the
      // parent's handles, markers or captions.
      child.flags = (flags & 0x10000000u) | 0x08000000u;
      CGlyphPainter childPainter;
      // A borrowed pointer: part keeps ownership and, being declared first, outlives the child
      // painter.
      childPainter.glyph = part.get();
      childPainter.masterCount = part->Masters();
      const plat::Pen* componentPen = pen ? pen : painter::Pen(12);
      // In the DrawOutline branch the null glyph array keeps the component loop from running again
      // for the child.
      if (EnginePrefs().drawOnDIB)
        childPainter.StrokeGlyphAA(child, dc, componentPen, nullptr, slantFactor);
      else
        childPainter.DrawOutline(child, dc, componentPen, nullptr, 0, slantFactor);
    }
  }

  // Shortened handles of flagged cubic pairs.
  if (!markersOnly && kPainterShowHandleTicks && (!pen || kPainterExtraPenMarkers) && !(flags & 0x2)) {
    if (const plat::Pen* p1 = painter::Pen(1)) dc.SelectPen(p1);
    for (int32_t i = 0; i < n; ++i) {
      if (KindOf(c, i) != NODE_CURVE) continue;
      const int32_t prev = c.PreviousInContour(i);
      if ((HeaderOf(c, i) & NODE_SELECTED) && prev >= 0 && (HeaderOf(c, prev) & NODE_SELECTED))
        DrawShortHandles(*this, view, dc, c, i);
    }
  }

  // The mask: only where it differs from the outline.
  const CONTOUR* mask = glyph->layer.get();
  // Nodes are compared by index, so a mask with another node count cannot be matched up and is not
  // drawn.
  if (!markersOnly && kPainterShowMaskOutline && mask && mask->NodeCount() == glyph->NodeCount() &&
      !painter::IsBlendedInstance(*glyph)) {
    const std::unique_ptr<CONTOUR> m = painter::SlantedCopy(*mask, view, slantFactor);
    // Collects the stretches that differ. For a mask A, B, C, D where only D differs from the
    // glyph, the moves at A and B give way to one at C, then D is added as a segment. D is not the
    // start, so a closing line to A follows, and the result is C-D-A.
    CONTOUR diff(1);
    NODE node;
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t* mn = m->GetNode(i);
      const uint8_t* gn = c.GetNode(i);
      bool same = NODE::Kind(mn) == NODE::Kind(gn);
      // Points are compared only when the kinds agree, so the mask node's point count holds for
      // both nodes.
      for (int32_t j = 0; same && j < NODE::PointCount(mn); ++j)
        same = NODE::Point(mn, 1, j, 0) == NODE::Point(gn, 1, j, 0);
      const bool startsContour = NODE::Kind(mn) == NODE_MOVE;
      if (startsContour || same) {
        // A fresh open stretch from here; a stretch that got no segment gives way to it.
        const PACKEDPOINT at = NODE::Point(mn, 1, 0, 0);
        node.Set(1, NODE_MOVE | NODE_OPEN, &at);
        if (diff.NodeCount() > 0 && NODE::Kind(diff.GetNode(diff.NodeCount() - 1)) == NODE_MOVE)
          diff.RemoveLastNode();
        diff.AppendNode(node.Data());
      } else {
        diff.AppendNode(mn);
      }
      // The closing stretch of a contour, when its last point is not its start.
      if (m->FindContourEnd(i) == i && !startsContour) {
        const PACKEDPOINT startPoint = NODE::Point(m->GetNode(m->FindContourStart(i)), 1, 0, 0);
        const PACKEDPOINT startGlyph = NODE::Point(c.GetNode(c.FindContourStart(i)), 1, 0, 0);
        // The closing line is dropped when it has no length, or when both its ends agree with the
        // glyph.
        if (NODE::Point(mn, 1, 0, 0) != startPoint && !(same && startPoint == startGlyph)) {
          node.Set(1, NODE_LINE, &startPoint);
          diff.AppendNode(node.Data());
        }
      }
    }
    // A move left over at the end has no segment after it to stroke.
    if (diff.NodeCount() > 0 && NODE::Kind(diff.GetNode(diff.NodeCount() - 1)) == NODE_MOVE)
      diff.RemoveLastNode();
    diff.BuildIndex();
    const plat::ColorRef maskColour = static_cast<plat::ColorRef>(PainterMaskOutlineColour()) & 0xFFFFFF;
    if (EnginePrefs().drawOnDIB) {
      if (!dc.dibBits) dc.CopyBufferToDIB();
      StrokeContourAA(view, dc, diff, maskColour, maskColour, maskColour);
      settle();
    } else {
      const plat::Pen* p29 = painter::Pen(29);
      StrokeContour(view, dc, diff, p29, p29, p29);
    }
  }

  // The outline itself.
  if (!markersOnly) {
    const plat::ColorRef open = static_cast<plat::ColorRef>(PainterOutlineColour()) & 0xFFFFFF;
    if (EnginePrefs().drawOnDIB) {
      if (!dc.dibBits) dc.CopyBufferToDIB();
      StrokeContourAA(view, dc, c, colour, kAlternativeColour, open);
      // settle leaves a caller's copy alone, so its pixels are written to the device here and the
      // copy stays in place for the caller.
      if (hadCopy) dc.CopyDIBToBuffer();
      settle();
    } else {
      const plat::Pen* given = pen;
      const plat::Pen* main = strokePen;
      // Under flag 0x100 the stroke pen is the null pen. Pen 34 replaces it as the first pen,
      // while the third argument still receives strokePen.
      if (main && main->IsNull() && EnginePrefs().openContoursApart) main = painter::Pen(34);
      StrokeContour(view, dc, c, main, painter::Pen(2), given ? given : strokePen);
    }
  }

  if (pen && !markersOnly && kPainterShowHandleTicks && (kPainterExtraPenMarkers != 0 || kPainterExtraPenLinks != 0))
    DrawOtherMasterHandles(view, dc, c, colour, kPainterExtraPenMarkers != 0, kPainterExtraPenLinks != 0,
                           slantFactor);

  // Node markers.
  settle();
  plat::Bitmap* strip = painter::Bitmap(largeMarkers ? 16 : 0);
  const bool altNodes = flags & 0x10;
  if (flags & 0x1) {
    for (int32_t i = 0; i < n; ++i) {
      const uint16_t header = HeaderOf(c, i);
      const bool marked = altNodes && (header & NODE_SELECTED);
      int32_t cell = kPainterSelectedNodeHandles ? NodeKindMarker(header & 0xFF) : ClassifyNodeMarker(c, i);
      // Selected nodes use the cells 8 further along: a curve's cell 2 becomes 10, and the handle
      // cell 3 below becomes 11.
      if (marked) cell += 8;
      BlitMarker(dc, strip, MappedPoint(view, c, i, 0), cell, MarkerRow(c, i));
      if ((flags & 0x2) && (header & 0xFF) == NODE_CURVE) {
        const int32_t handleCell = 3 + (marked ? 8 : 0);
        const int32_t row = kPainterAltMarkerRows ? 28 : 0;
        BlitMarker(dc, strip, MappedPoint(view, c, i, 1), handleCell, row);
        BlitMarker(dc, strip, MappedPoint(view, c, i, 2), handleCell, row);
      }
      if (flags & 0x04000000u) {
        const uint8_t* own = glyph->GetNode(i);
        PACKEDPOINT at = PointOf(c, i);
        const int32_t m = painter::ShownMaster(view, *glyph);
        // Takes the stored point of the shown master, so that the caption gives the glyph's real
        // coordinates and not the slanted ones. The slanted point remains the fallback.
        if (own && m >= 0) at = NODE::Point(own, glyph->Masters(), 0, m);
        DrawPointCaption(view, dc, at, kCaptionColour);
      }
    }
  } else if (haveSelected) {
    auto markNode = [&](int32_t i) {
      const int32_t cell = kPainterSelectedNodeHandles ? NodeKindMarker(KindOf(c, i)) : ClassifyNodeMarker(c, i);
      BlitMarker(dc, strip, MappedPoint(view, c, i, 0), cell, MarkerRow(c, i));
    };
    auto markControls = [&](int32_t i) {
      const int32_t row = kPainterAltMarkerRows ? 28 : 0;
      BlitMarker(dc, strip, MappedPoint(view, c, i, 1), 3, row);
      BlitMarker(dc, strip, MappedPoint(view, c, i, 2), 3, row);
    };
    markNode(selected);
    if (mode == 3) {
      const int32_t previous = c.PreviousInContour(selected);
      if (previous >= 0 && previous != selected) markNode(previous);
      if (KindOf(c, selected) == NODE_CURVE) markControls(selected);
    }
    // The controls of the cubic that closes the contour on the selected point.
    const int32_t last = c.FindContourEnd(selected);
    // When the selected node is a start on which the contour's last cubic ends, that cubic also
    // shapes the joint, so its controls are marked as well.
    if ((mode == 0 || mode == 2) && c.FindContourStart(selected) == selected && KindOf(c, last) == NODE_CURVE &&
        PointOf(c, last) == PointOf(c, selected))
      markControls(last);
  }
  if (haveSelected && kPainterShowPointCaption == 3 && captionAllowed)
    DrawPointCaption(view, dc, captionPoint, kCaptionColour);
  settle();
}

// For cubics where both the node and its predecessor are selected, marks the two controls and
// links each to the same control in the other masters.
void CGlyphPainter::DrawOtherMasterHandles(const MASTERVIEW& view, CDrawDC& dc, const CONTOUR& c,
                                           plat::ColorRef colour, bool markers, bool links, double slantFactor) {
  std::vector<std::unique_ptr<CONTOUR>> others;
  std::vector<MASTERVIEW> otherViews;
  if (links) {
    for (int32_t m = 0; m < glyph->Masters() && m < 16; ++m) {
      if (m == view.master || !(view.otherMasters & (1u << m))) continue;
      otherViews.emplace_back(m, nullptr, 0, view.placement);
      others.push_back(painter::SlantedCopy(*glyph, otherViews.back(), slantFactor));
      // Links pair nodes by index, so a copy cut short is dropped. It leaves both vectors, because
      // position k must name the same master in each.
      if (others.back()->NodeCount() != c.NodeCount()) {
        others.pop_back();
        otherViews.pop_back();
      }
    }
  }
  plat::Bitmap* strip = painter::Bitmap(largeMarkers ? 16 : 0);
  if (markers) dc.SetTextColors(colour, 0xFFFFFF);
  for (int32_t i = 0; i < c.NodeCount(); ++i) {
    if (KindOf(c, i) != NODE_CURVE) continue;
    const int32_t prev = c.PreviousInContour(i);
    if (!(HeaderOf(c, i) & NODE_SELECTED) || prev < 0 || !(HeaderOf(c, prev) & NODE_SELECTED)) continue;
    for (int32_t j = 1; j <= 2; ++j) {
      const PACKEDPOINT at = MappedPoint(view, c, i, j);
      if (markers && strip) dc.BltBitmap(strip, at.x - 1, at.y - 1, 3, 3, 11, 1, kMaskRop);
      for (size_t k = 0; k < others.size(); ++k) {
        const PACKEDPOINT to = MappedPoint(otherViews[k], *others[k], i, j);
        DrawSoftLine(dc, at.x, at.y, to.x, to.y, kHandleLinkColour);
      }
    }
  }
}

void CGlyphPainter::DrawSoftLine(CDrawDC& dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                 plat::ColorRef colour) {
  const int32_t strength = EnginePrefs().antiAliasStrength;
  if (EnginePrefs().drawOnDIB) {
    // The copy is left on dc for later lines to share; DrawOutline's settle writes it back and
    // frees it.
    if (!dc.dibBits) dc.CopyBufferToDIB();
    dc.AALineDIB(x0, y0, x1, y1, colour, strength);
  } else if (strength < 100) {
    dc.AALine(x0, y0, x1, y1, colour, strength);
  } else {
    // The colour argument has no effect here: the pen currently selected in dc draws the line,
    // which is why DrawOutline selects pen 1 before its handle passes.
    dc.MoveTo(x0, y0);
    dc.LineTo(x1, y1);
  }
}

// Draws a short tick at the cubic's ends, not the handle lines themselves. The headers passed in
// decide which ends get one and which marker it carries.
void CGlyphPainter::DrawCurveHandles(const MASTERVIEW& view, const PACKEDPOINT* pts, CDrawDC& dc,
                                     uint16_t previousHeader, uint16_t currentHeader) {
  if (const plat::Pen* p1 = painter::Pen(1)) dc.SelectPen(p1);
  plat::Bitmap* strip = painter::Bitmap(largeMarkers ? 16 : 0);
  const double scale = view.placement ? view.placement->sx : 1.0;
  // A tick across the handle from `handle` to `end`, at the end's device point.
  auto tick = [&](PACKEDPOINT end, PACKEDPOINT handle, PACKEDPOINT other, uint16_t header) {
    const double hx = end.x - handle.x, hy = end.y - handle.y;
    // The handle's length in device pixels, capped at 7: a handle of (30, 40) is 50 units long,
    // giving 5 at scale 0.1 and 7 at scale 1.
    const double length = std::min(std::hypot(hx, hy) * std::fabs(scale), 7.0);
    // A control lying on its end point has no direction, and the divisions below would be by zero.
    if (std::hypot(hx, hy) == 0) return;
    // The sign tells on which side of the handle the other control lies. With handle (0, 0), end
    // (10, 0) and other (5, 5) it is -50, so side is -1 and the normal is (0, 1): 7 pixels down
    // the device at scale 1, away from the other control. With all three in line the tick shrinks
    // to a point.
    const double cross = (other.x - handle.x) * hy - (other.y - handle.y) * hx;
    const int32_t side = cross > 0 ? 1 : (cross < 0 ? -1 : 0);
    const double ux = hx / std::hypot(hx, hy), uy = hy / std::hypot(hx, hy);
    // The normal, turned to the side, y flipped for the device.
    const double nx = -uy * side, ny = -ux * side;
    const PACKEDPOINT a = view.Map(end);
    const int32_t bx = a.x + static_cast<int32_t>(std::lround(nx * length));
    const int32_t by = a.y + static_cast<int32_t>(std::lround(ny * length));
    dc.MoveTo(a.x, a.y);
    dc.LineTo(bx, by);
    if ((header & NODE_SMOOTH_AXIS) && !EnginePrefs().hideHandleDots && strip)
      dc.BltBitmap(strip, bx - 1, by - 1, 3, 3, 35, 7, 0xCC0020);
    if (strip) dc.BltBitmap(strip, bx - 3, by - 3, 7, 7, ((header & NODE_SMOOTH) ? 5 : 6) * 7, 0, kInvertRop);
  };
  const PACKEDPOINT p0 = pts[0], p3 = pts[1], c1 = pts[2], c2 = pts[3];
  if ((currentHeader & 0xFF) == NODE_CURVE) tick(p3, c2, c1, currentHeader);
  // After another cubic this joint already has that cubic's end tick, so a start tick is drawn
  // only when the previous node is of another kind.
  if ((previousHeader & 0xFF) != NODE_CURVE) tick(p0, c1, c2, previousHeader);
}

// The text shows the point in glyph units, while the box is placed at its mapped device position.
void CGlyphPainter::DrawPointCaption(const MASTERVIEW& view, CDrawDC& dc, PACKEDPOINT point,
                                     plat::ColorRef colour) {
  char text[32];
  std::snprintf(text, sizeof text, "%d, %d", point.x, point.y);
  const PACKEDPOINT at = view.Map(point);
  dc.SetTextColors(colour, 0xF0F0F0);
  if (const plat::Font* f = painter::Font(1)) dc.SelectFont(f);
  plat::Rect measure{0, 0, 0, 0};
  dc.drawDC->DrawText(text, &measure, 0x400);  // measures only
  // For a point mapped to (100, 50) and text measuring 40 by 12, the box runs from (103, 35) to
  // (148, 47), above and to the right of the node.
  const plat::Rect box{at.x + 3, at.y - 15, at.x + measure.Width() + 8, at.y - 15 + measure.Height()};
  if (box.Width() > 0 && box.Height() > 0) dc.DrawTextROP(box, text, 0x21, true, kMaskRop);
}
