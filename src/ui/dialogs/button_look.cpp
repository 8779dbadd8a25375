/*
 * Paints button frames straight onto the caller's device context and keeps no state between calls.
 * The themed look picks a face and an edge colour from the button's state, fills, then frames if
 * wanted. The classic look nests two one-pixel edges drawn by Edge.
 */
#include "ui/dialogs/button_look.h"

#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/sys_colors.h"

using namespace plat;

namespace {

// The top and left strips stop one pixel short, so the top-right and bottom-left corners take the
// bottomRight colour.
void Edge(DC& dc, const Rect& r, ColorRef topLeft, ColorRef bottomRight) {
  const Brush tl = Brush::Solid(topLeft), br = Brush::Solid(bottomRight);
  dc.FillRect(Rect{r.left, r.top, r.right - 1, r.top + 1}, &tl);
  dc.FillRect(Rect{r.left, r.top, r.left + 1, r.bottom - 1}, &tl);
  dc.FillRect(Rect{r.left, r.bottom - 1, r.right, r.bottom}, &br);
  dc.FillRect(Rect{r.right - 1, r.top, r.right, r.bottom}, &br);
}

}  // namespace

void DrawThemedButton(DC& dc, const Rect& r, ButtonState state, bool toolbar) {
  ColorRef face = kThemeFace, edge = kThemeEdge;
  bool framed = !toolbar;
  switch (state) {
    case ButtonState::normal:
      if (toolbar) face = GetSysColor(COLOR_BTNFACE);
      break;
    case ButtonState::pressed:
      face = kThemePressedFace, edge = kThemePressedEdge, framed = true;
      break;
    case ButtonState::set:
      face = kThemeSetFace, edge = kThemeSetEdge, framed = true;
      break;
    case ButtonState::disabled:
      // A toolbar button keeps framed false here, so the edge colour shows on push buttons only.
      face = toolbar ? GetSysColor(COLOR_BTNFACE) : kThemeDisabledFace, edge = kThemeDisabledEdge;
      break;
  }
  const Brush fill = Brush::Solid(face);
  dc.FillRect(r, &fill);
  if (framed) {
    const Brush frame = Brush::Solid(edge);
    dc.FrameRect(r, &frame);
  }
}

// Paints no face, so the caller fills it. A 20 by 20 rectangle comes back as 16 by 16, the area
// left for content.
void DrawClassicButtonFrame(DC& dc, Rect& r, bool sunken) {
  if (sunken) {
    Edge(dc, r, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    r.Inflate(-1, -1);
    Edge(dc, r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_3DLIGHT));
  } else {
    Edge(dc, r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    r.Inflate(-1, -1);
    Edge(dc, r, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_BTNSHADOW));
  }
  r.Inflate(-1, -1);
}
