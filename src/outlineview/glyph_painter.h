// CGlyphPainter: draws an engine glyph and its metric lines on a drawing context, mapped
// through a view (its master, placement and flags). The caller fills the record before each
// paint and calls DrawMetrics, then DrawGlyph, so that the outline lies on top.
//
//   CGlyphPainter painter;
//   painter.glyph = &glyph;
//   painter.DrawMetrics(view, dc, client);
//   painter.DrawGlyph(view, dc, nullptr, 0.0);
#pragma once

#include <cstdint>

#include "engine/glyph/glyph.h"
#include "platform/core/geometry.h"

class CDrawDC;
struct MASTERVIEW;

struct CGlyphPainter {
  // Metric lines left out.
  static constexpr uint16_t kNoOrigin = 0x01, kNoAdvance = 0x02, kNoBaseline = 0x04, kNoVertical1 = 0x10,
                            kNoVertical2 = 0x20;

  GLYPH* glyph = nullptr;  // none: every operation returns at once
  int32_t masterCount = 1;
  uint16_t metricFlags = 0;
  int32_t selectedItemA = -1, selectedItemB = -1;
  int32_t largeMarkers = 0;
  double slant = 0.0;

  // The shown master's outline (the blend's for master -1), anti-aliased in the outline
  // colour, grey in preview mode (0x100); node markers with view flag 0x1; only the markers
  // with 0x80000000; nothing with 0x200. Other masters are not drawn: a single master is
  // shown at a time.
  void DrawGlyph(const MASTERVIEW& view, CDrawDC& dc, const GLYPHARRAY* glyphs, double slant);
  // With view flag 0x800: the origin, the advance, the baseline and the two vertical metrics
  // when not 0, each reaching one pixel beyond the area; the advances of the other masters in
  // the view's mask.
  void DrawMetrics(const MASTERVIEW& view, CDrawDC& dc, const plat::Rect& area);
};
