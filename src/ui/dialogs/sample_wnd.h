// CSampleWnd: a child window that shows one glyph of an outline font with its hints, links and
// metric lines, filled anti-aliased or as an outline, inside a sunken frame. Dragging a
// rectangle with the left button zooms into it; the right button cancels a drag or shows the
// whole glyph again.
//
//   CSampleWnd sample;
//   sample.Create({10, 10, 130, 130}, &dialog, IDC_SAMPLE);
//   sample.font = &font;
//   sample.SetGlyph(font.GetGlyph(index));
//   sample.FitGlyph();
#pragma once

#include <cstdint>

#include "engine/core/placement.h"
#include "engine/outline/master_view.h"
#include "engine/outline/master_weights.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/ui/wnd.h"

class CDrawDC;
class FONT;
class GLYPH;

class CSampleWnd : public plat::Wnd {
public:
  // Flags of the view: node markers, hints, no hint values or arrows.
  static constexpr uint32_t kViewFlags = 0x40010101;

  CSampleWnd();
  ~CSampleWnd() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  // Always a visible child, with the arrow cursor and nothing erased under the paint.
  bool Create(const plat::Rect& rect, plat::Wnd* parent, uint32_t id);

  void SetGlyph(GLYPH* shown) { glyph = shown; }
  void Redraw() {
    if (IsWindow()) Invalidate(true);
  }
  // Places the whole glyph in the window again; 0 without a glyph and a font.
  int32_t FitGlyph();
  // Drawn after the glyph, before the frame.
  virtual void DrawExtras(CDrawDC& dc, const plat::Rect& rect);

  GLYPH* glyph = nullptr;  // none: an empty face-coloured area
  FONT* font = nullptr;    // components and the italic angle
  int32_t filled = 1;
  int32_t thinFrame = 0;
  int32_t slanted = 1;
  int32_t largeMarkers = 0;
  plat::Pen hintPen;
  MASTERWEIGHTS weights;
  PLACEMENT placement;
  MASTERVIEW view;
  int32_t selecting = 0;
  plat::Rect selection;  // both corners inside the frame
  plat::Point anchor;
  plat::Point cursor;

protected:
  void OnPaintMsg();
  void OnLButtonDown(uint32_t flags, plat::Point p);
  void OnMouseMove(uint32_t flags, plat::Point p);
  void OnLButtonUp(uint32_t flags, plat::Point p);
  void OnRButtonDown(uint32_t flags, plat::Point p);

private:
  void DrawSelectionFrame();
  // Releases the capture and takes the frame away.
  void EndSelecting();
};
