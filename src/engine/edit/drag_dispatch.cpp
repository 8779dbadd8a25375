// The node-drag dispatcher: each mouse position goes to the handler of the drag's mode, and
// the area of the outline that changed is collected for repainting.
#include "engine/glyph/glyph.h"
#include "engine/outline/master_view.h"
#include "engine/edit/node_drag.h"

namespace {

// The casts through uint16_t keep a negative x from sign-extending into the half that holds y:
// {-1, 2} packs to 0x0002FFFF.
int32_t Pack(PACKEDPOINT p) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(p.x)) |
                              (static_cast<uint32_t>(static_cast<uint16_t>(p.y)) << 16));
}

}  // namespace

void GLYPH::DragTo(int32_t* result, BOUNDS* area, PACKEDPOINT point) {
  // With no drag under way the point goes straight back and *area keeps whatever the caller put
  // there.
  if (!drag) {
    *result = Pack(point);
    return;
  }
  ClearData();
  drag->Dispatch(result, area, point);
}

void DRAGCONTEXT::Dispatch(int32_t* result, BOUNDS* area, PACKEDPOINT point) {
  area->SetEmpty();
  MASTERVIEW view(master, nullptr, 0, &placement);
  GLYPH& g = *glyph;
  const int32_t n = g.NodeCount();
  auto valid = [&](int32_t i) { return i >= 0 && i < n; };

  if (mode == 29) {
    // The move works on the selection, so the glyph's selection is replaced by these two nodes and
    // left empty afterwards.
    g.DeselectAll();
    if (valid(nodeIndex)) NODE::Select(g.GetNode(nodeIndex));
    if (valid(prevIndex)) NODE::Select(g.GetNode(prevIndex));
    g.MoveSelection(view, {Wrap16(point.x - grabPoint.x), Wrap16(point.y - grabPoint.y)}, 0);
    *area = view.dirty;
    // The grab point follows the mouse because each delta is applied to nodes already moved: x
    // going 10, 15, 18 must give 5 and then 3, not 8.
    grabPoint = point;
    g.DeselectAll();
    *result = Pack(point);
    return;
  }

  auto include = [&](int32_t i) {
    if (valid(i)) view.IncludeNode(g.GetNode(i), g.Masters());
  };
  auto includeRange = [&] {
    if (valid(follow1) && valid(follow2)) view.IncludeNodeRange(g, follow1, follow2);
    include(nodeIndex);
    // Handles turned beyond the neighbours move too.
    include(follow3);
    include(follow4);
  };
  // Taken before the handler runs and again after it, so the area covers both where the nodes were
  // and where they end up.
  includeRange();

  const bool constrained = options & 1, mirrored = options & (1 | 0x2000);
  switch (mode) {
    case 1:
      if (constrained)
        DragPlaceWithFollow(*this, point);
      else
        DragHandle(*this, 1, &point);
      break;
    case 10:
    case 11:
    case 12:
    case 31:
      DragHandle(*this, constrained ? 1 : mode, &point);
      break;
    case 23:
    case 24:
    case 27:
    case 28:
      if (mirrored)
        DragMirrorHandle(*this, point);
      else
        DragHandle(*this, mode == 23 || mode == 28 ? 23 : 24, &point);
      break;
    default:
      // A mode outside 1 to 38 moves nothing, but the area and result are still filled in.
      if (mode >= 1 && mode <= 38) DragHandle(*this, mode, &point);
      break;
  }

  includeRange();
  *area = view.dirty;
  *result = Pack(point);
}
