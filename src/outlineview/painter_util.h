// Helpers the glyph painter's files share: table lookups, the slanted one-master copy of an
// outline, and the guards that undo a drawing context's state on every path.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/outline/contour.h"
#include "engine/outline/master_view.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/gdi_objects.h"
#include "ui/draw_dc.h"
#include "ui/gdi_resources.h"

namespace painter {

inline const plat::Pen* Pen(int32_t i) { return GdiResources() ? GdiResources()->Pen(i) : nullptr; }
inline plat::Bitmap* Bitmap(int32_t i) { return GdiResources() ? GdiResources()->Bitmap(i) : nullptr; }
inline const plat::Font* Font(int32_t i) { return GdiResources() ? GdiResources()->Font(i) : nullptr; }

// The view's master when the outline has it, else the blend.
inline int32_t ShownMaster(const MASTERVIEW& view, const CONTOUR& outline) {
  return view.master >= 0 && view.master < outline.Masters() ? view.master : -1;
}

// A one-master outline of the view's master (or blend), every point slanted, in glyph units.
std::unique_ptr<CONTOUR> SlantedCopy(const CONTOUR& outline, const MASTERVIEW& view, double slant);

// The mapped point j of node i of a one-master outline.
inline PACKEDPOINT MappedPoint(const MASTERVIEW& view, const CONTOUR& c, int32_t i, int32_t j) {
  return view.Map(NODE::Point(c.GetNode(i), 1, j, 0));
}
inline plat::Point ToPoint(PACKEDPOINT p) { return {p.x, p.y}; }

// SaveDC with the blit DC open, undone however the scope is left.
class DcScope {
public:
  explicit DcScope(CDrawDC& dc, bool blit = true)
      : dc_(dc),
        blit_(blit && !dc.blitDC),
        pen_(dc.currentPen),
        brush_(dc.currentBrush),
        font_(dc.currentFont) {
    dc_.SaveDC();
    if (blit_) dc_.OpenBlitDC();
  }
  ~DcScope() {
    if (blit_) dc_.CloseBlitDC();
    dc_.RestoreDC();
    // Pens made for one pass die with it; the context must not remember them.
    dc_.currentPen = pen_;
    dc_.currentBrush = brush_;
    dc_.currentFont = font_;
  }
  DcScope(const DcScope&) = delete;
  DcScope& operator=(const DcScope&) = delete;

private:
  CDrawDC& dc_;
  bool blit_;
  const plat::Pen* pen_;
  const plat::Brush* brush_;
  const plat::Font* font_;
};

// True when the glyph holds a blended instance compatible with its outline.
bool IsBlendedInstance(const GLYPH& glyph);

}  // namespace painter
