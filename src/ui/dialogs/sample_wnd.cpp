/*
 * Shows one glyph through an off-screen buffer and lets the user zoom into a dragged rectangle.
 * placement links the parts: FitGlyph and a finished drag change it, painting goes through the
 * view built on it, and its inverse turns the selected pixels back into glyph coordinates. A drag
 * runs from button down through mouse moves to button up, with selecting marking that its frame is
 * on the screen.
 */
#include "ui/dialogs/sample_wnd.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/rects.h"
#include "engine/glyph/glyph.h"
#include "outlinefont/font/font.h"
#include "outlineview/glyph_painter.h"
#include "ui/draw_dc.h"

using namespace plat;

namespace {

constexpr ColorRef kHintColour = 0xB4DCB4;
// A selection under 3 pixels in either direction counts as a click and does not zoom.
constexpr int32_t kMinZoomSpan = 3;

IRECT ToIRect(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

// The whole glyph placed in the rectangle at one pixel a unit, or fitted when larger; the box
// spans the font's ascender and descender so that every glyph sits on one baseline.
void PlaceWholeGlyph(const GLYPH& glyph, const FONT& font, PLACEMENT& placement, const MASTERVIEW& view,
                     const Rect& rect) {
  VIEWMETRICS metrics;
  // Stays null when the font has no first master, so GetViewBounds never gets unfilled metrics.
  const VIEWMETRICS* fontMetrics = nullptr;
  if (const MASTERINFO* info = font.MasterInfoAt(0)) {
    metrics.ascender = info->ascender;
    metrics.descender = info->descender;
    fontMetrics = &metrics;
  }
  glyph.GetViewBounds(placement, view, 100.0, ToIRect(rect), font.glyphs.get(), fontMetrics);
}

}  // namespace

CSampleWnd::CSampleWnd() : hintPen(PS_DOT, 1, kHintColour), view(-1, &weights, kViewFlags, &placement) {}

CSampleWnd::~CSampleWnd() {
  if (IsWindow()) DestroyWindow();
}

const MessageMap* CSampleWnd::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CSampleWnd::OnPaintMsg>(WM_PAINT),
      MapMessage<&CSampleWnd::OnLButtonDown>(WM_LBUTTONDOWN),
      MapMessage<&CSampleWnd::OnLButtonUp>(WM_LBUTTONUP),
      MapMessage<&CSampleWnd::OnMouseMove>(WM_MOUSEMOVE),
      MapMessage<&CSampleWnd::OnRButtonDown>(WM_RBUTTONDOWN),
  };
  static constexpr MessageMap map{&Wnd::ThisMap, entries};
  return &map;
}

bool CSampleWnd::Create(const Rect& rect, Wnd* parent, uint32_t id) {
  return CreateEx(0, "", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

// Answers 0 and changes nothing without both a glyph and a font. Before the window exists it fits
// into an empty rectangle, so call it again after creation.
int32_t CSampleWnd::FitGlyph() {
  if (!glyph || !font) return 0;
  PlaceWholeGlyph(*glyph, *font, placement, view, IsWindow() ? GetClientRect() : Rect{});
  if (IsWindow()) Invalidate(true);
  return 1;
}

// Draws nothing itself; OnPaintMsg calls it after the glyph and before the frame.
void CSampleWnd::DrawExtras(CDrawDC&, const Rect&) {}

void CSampleWnd::OnPaintMsg() {
  PaintDC paint(this);
  CDrawDC dc(paint.Paint());
  dc.BeginBuffer();
  const Rect rect = GetClientRect();
  if (glyph && font) {
    // Turns the italic angle from degrees into a horizontal shift per unit of height: -12 degrees
    // gives about -0.21.
    const double slant = slanted ? std::tan(font->info.italicAngle * std::numbers::pi / 180.0) : 0.0;
    CGlyphPainter painter;
    painter.glyph = glyph;
    painter.masterCount = glyph->Masters();
    painter.metricFlags = 0;
    painter.selectedItemA = painter.selectedItemB = -1;
    painter.largeMarkers = largeMarkers;
    painter.slant = slant;
    const GLYPHARRAY* glyphs = font->glyphs.get();
    // Hints, links and metric lines come first so that the glyph lies over them.
    painter.DrawHints(view, dc, glyph->hints.get(), &hintPen, rect);
    painter.DrawLinks(view, dc, rect);
    painter.DrawMetrics(view, dc, rect);
    if (filled) {
      painter.DrawFilledGlyph(view, dc, 0, glyphs, slant, 100);
      if (view.flags & 0x1) {
        // Only the node markers go over the fill.
        struct Restore {
          // The destructor puts the flags back when the block ends, even by an exception; view is
          // a member and the next paint needs its own flags.
          uint32_t& flags;
          uint32_t saved;
          ~Restore() { flags = saved; }
        } restore{view.flags, view.flags};
        view.flags = 0x80000401;
        painter.DrawOutline(view, dc, nullptr, glyphs, 0, slant);
      }
    } else {
      painter.DrawGlyph(view, dc, glyphs, slant);
    }
  } else {
    dc.FillRectFace(rect);
  }
  DrawExtras(dc, rect);
  // What was blended into the 32-bit copy goes back now: the copy would cover the frame.
  dc.CopyDIBToBuffer();
  dc.FreeDIBBits();
  if (thinFrame)
    dc.BevelSunken(rect);
  else
    dc.BevelSunken2(rect);
  dc.EndBuffer(1);
}

// A focus rectangle is drawn by inversion, so a second call with the same selection removes it.
// selection must therefore not change while its frame is visible.
void CSampleWnd::DrawSelectionFrame() {
  CDrawDC dc;
  dc.AttachWindow(this);
  if (dc.drawDC) dc.FocusRect(selection);
  dc.ReleaseWindowDC();
}

// Removes the frame and ends the drag but leaves selection as it was, because OnLButtonUp still
// reads it.
void CSampleWnd::EndSelecting() {
  if (GetCapture() == this) ReleaseCapture();
  if (!selecting) return;
  DrawSelectionFrame();
  selecting = 0;
}

void CSampleWnd::OnLButtonDown(uint32_t, Point p) {
  // A second press during a drag is ignored, since resetting selection would strand the old frame
  // on the screen.
  if (!glyph || selecting) return;
  anchor = cursor = p;
  selection = {p.x, p.y, p.x, p.y};
  selecting = 1;
  // Capture keeps the moves and the release coming when the mouse leaves the window.
  SetCapture();
  DrawSelectionFrame();
}

void CSampleWnd::OnMouseMove(uint32_t, Point p) {
  if (!glyph || !selecting || p == cursor) return;
  DrawSelectionFrame();
  cursor = p;
  // Sorting the corners allows a drag in any direction: anchor (50, 40) and cursor (20, 60) give
  // {20, 40, 50, 60}.
  selection = {std::min(anchor.x, cursor.x), std::min(anchor.y, cursor.y), std::max(anchor.x, cursor.x),
               std::max(anchor.y, cursor.y)};
  DrawSelectionFrame();
}

void CSampleWnd::OnLButtonUp(uint32_t, Point) {
  // A stray release (after a cancel, or pressed elsewhere) must not zoom to an old selection.
  const bool wasSelecting = selecting != 0;
  EndSelecting();
  if (!glyph || !wasSelecting || selection.right - selection.left < kMinZoomSpan ||
      selection.bottom - selection.top < kMinZoomSpan)
    return;
  IRECT shown;
  // The corners are mapped back with the placement the user saw, so this has to come before Fit
  // changes it.
  shown.Set(placement.InverseMap(selection.left, selection.top),
            placement.InverseMap(selection.right, selection.bottom));
  placement.Fit(ToIRect(GetClientRect()), shown, 1, 0x22, 1, 0, 1.0);
  Invalidate(true);
}

void CSampleWnd::OnRButtonDown(uint32_t, Point) {
  // A right click during a drag cancels it without zooming, and the left release that follows
  // finds selecting at 0. Otherwise it shows the whole glyph again.
  if (selecting)
    EndSelecting();
  else if (glyph)
    FitGlyph();
}
