// Filled renderings of the glyph painter: the anti-aliased fill blended onto a drawing
// context, the device fill, the 1-bit image, the framed tile and the cached glyph image.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/engine_prefs.h"
#include "engine/core/placement.h"
#include "engine/outline/master_view.h"
#include "engine/outline/master_weights.h"
#include "engine/outline/segments.h"
#include "outlineview/glyph_painter.h"
#include "outlineview/painter_util.h"
#include "outlineview/rasterizer.h"
#include "truetype/raster/scan_convert.h"
#include "ui/hls.h"

namespace {

constexpr int32_t kFlattenSteps = 30;

// Flattened closed polygons in device units (26.6 when the placement is).
struct Polygons {
  std::vector<IPOINT> points;
  std::vector<int32_t> counts;
  // Grows with the added points and isn't reduced when BuildPolygons drops small polygons, so it
  // may be larger than the kept points need.
  IRECT box = IRECT::Empty();

  // Counts the point for the last polygon, so a count must have been pushed before the first call.
  void Add(IPOINT p) {
    points.push_back(p);
    ++counts.back();
    box.left = std::min(box.left, p.x), box.right = std::max(box.right, p.x);
    box.top = std::min(box.top, p.y), box.bottom = std::max(box.bottom, p.y);
  }
};

// Both coordinates must lie strictly within the limit; FlattenCubicInto tests all four points, as
// one outlying control point is enough to rule out flattening.
bool InFlattenRange(const IPOINT& p) {
  return std::abs(p.x) < kSegmentCoordinateLimit && std::abs(p.y) < kSegmentCoordinateLimit;
}

// The points that stand for a cubic after p0, its end point last; one too far out for the
// flattener is a straight line.
template <typename Add>
void FlattenCubicInto(Add add, IPOINT p0, IPOINT c1, IPOINT c2, IPOINT p3) {
  if (!InFlattenRange(p0) || !InFlattenRange(c1) || !InFlattenRange(c2) || !InFlattenRange(p3)) {
    add(p3);
    return;
  }
  BEZIER b;
  b.p0 = p0, b.p1 = c1, b.p2 = c2, b.p3 = p3;
  IPOINT flat[kFlattenMaxPoints];
  const int32_t n = b.Flatten(flat, kFlattenSteps);
  for (int32_t i = 0; i < n; ++i) add(flat[i]);
}

void AddCubic(Polygons& out, IPOINT p0, IPOINT c1, IPOINT c2, IPOINT p3) {
  FlattenCubicInto([&](IPOINT p) { out.Add(p); }, p0, c1, c2, p3);
}

// Point j of node i of a one-master outline through the placement, x slanted by y first.
IPOINT MapNodePoint(const CONTOUR& c, const PLACEMENT& p, double slant, int32_t i, int32_t j) {
  // Point 0 is the node's own position, 1 and 2 are the control points of a curve node. The slant
  // works in font units before the scaling: with 0.25, a point at y = 400 moves by 100 units in x.
  const PACKEDPOINT q = NODE::Point(c.GetNode(i), 1, j, 0);
  const int32_t x = slant != 0 ? q.x + static_cast<int32_t>(std::lround(slant * q.y)) : q.x;
  return IPOINT{p.MapX(x), p.MapY(q.y)};
}

// Walks a one-master outline through the placement, every x slanted by its y first: per
// contour Start, then Line and Cubic pieces (quadratic runs raised to cubics through their
// implied mid points), then End. Open contours are left out when the preference keeps them
// apart from fills.
template <typename Sink>
void WalkOutline(const CONTOUR& c, const PLACEMENT& p, double slant, Sink& sink) {
  const bool skipOpen = EnginePrefs().openContoursApart != 0;
  const int32_t n = c.NodeCount();
  auto map = [&](int32_t i, int32_t j) { return MapNodePoint(c, p, slant, i, j); };
  // run holds the off-curve points still waiting for their end point, cur the end of the last
  // piece sent, and start the point where a pending run closes the contour.
  bool inContour = false, skipping = false, open = false;
  IPOINT start{}, cur{};
  std::vector<IPOINT> run;
  // Two thirds of the way from a to b, which is where raising a quadratic to a cubic puts a
  // control point. From an end (0, 0) with the quadratic control point (30, 60) this gives (20,
  // 40).
  auto third = [](IPOINT a, IPOINT b) {
    return IPOINT{a.x + static_cast<int32_t>(std::lround((b.x - a.x) * 2.0 / 3.0)),
                  a.y + static_cast<int32_t>(std::lround((b.y - a.y) * 2.0 / 3.0))};
  };
  // Sends one cubic per collected off-curve point. Between two neighbours the curve passes through
  // their middle: (10, 20) and (30, 20) imply an end point at (20, 20). The last piece ends at
  // end, and cur follows along.
  auto flushRun = [&](IPOINT end) {
    for (size_t k = 0; k < run.size(); ++k) {
      const IPOINT to =
          k + 1 < run.size() ? IPOINT{(run[k].x + run[k + 1].x) / 2, (run[k].y + run[k + 1].y) / 2} : end;
      sink.Cubic(cur, third(cur, run[k]), third(to, run[k]), to);
      cur = to;
    }
    run.clear();
  };
  // A run left at the end of a contour curves back to its start. Otherwise no closing piece is
  // sent; the sink has to close the contour if it needs that. Skipped contours send nothing.
  auto finish = [&] {
    if (!inContour || skipping) return;
    if (!run.empty()) flushRun(start);
    sink.End(open);
  };
  for (int32_t i = 0; i < n; ++i) {
    const uint16_t header = NODE::Header(c.GetNode(i));
    const uint8_t kind = header & 0xFF;
    // The first node begins a contour whatever its kind, but only a move node can mark one as
    // open. finish must come before the run is cleared, since it may still have to send it.
    if (kind == NODE_MOVE || !inContour) {
      finish();
      run.clear();
      inContour = true;
      open = kind == NODE_MOVE && (header & NODE_OPEN);
      skipping = open && skipOpen;
      if (skipping) continue;
      start = cur = map(i, 0);
      sink.Start(start);
      continue;
    }
    if (skipping) continue;
    const IPOINT at = map(i, 0);
    if (kind == NODE_OFFCURVE || kind == NODE_OFFCURVE_START) {
      run.push_back(at);
      continue;
    }
    // Before a curve node the run ends on its own last off-curve point, and the cubic goes on from
    // there. Before any other node it ends at that node, which then needs no line of its own.
    if (!run.empty()) {
      if (kind == NODE_CURVE) {
        flushRun(run.back());
      } else {
        flushRun(at);
        continue;
      }
    }
    if (kind == NODE_CURVE)
      sink.Cubic(cur, map(i, 1), map(i, 2), at);
    else
      sink.Line(at);
    cur = at;
  }
  // The last contour has no following move node to finish it.
  finish();
}

// The polygons of a one-master outline, curves flattened.
Polygons BuildPolygons(const CONTOUR& c, const PLACEMENT& p, double slant) {
  struct Sink {
    // The sink starts a count before adding the first point, as Add needs one. End does nothing
    // because a polygon's last point joins its first when filled.
    Polygons& out;
    void Start(IPOINT at) {
      out.counts.push_back(0);
      out.Add(at);
    }
    void Line(IPOINT to) { out.Add(to); }
    void Cubic(IPOINT from, IPOINT c1, IPOINT c2, IPOINT to) { AddCubic(out, from, c1, c2, to); }
    void End(bool) {}
  };
  Polygons out;
  out.points.reserve(static_cast<size_t>(c.NodeCount()) * 8);
  Sink sink{out};
  WalkOutline(c, p, slant, sink);
  // Polygons of two points or fewer fill nothing.
  if (std::all_of(out.counts.begin(), out.counts.end(), [](int32_t k) { return k > 2; })) return out;
  std::vector<IPOINT> kept;
  std::vector<int32_t> keptCounts;
  size_t at = 0;
  // at walks over the dropped polygons too, to stay in step with the points. Counts 4, 2, 5 keep
  // points 0 to 3 and 6 to 10, with the counts 4, 5.
  for (int32_t k : out.counts) {
    if (k > 2) {
      kept.insert(kept.end(), out.points.begin() + static_cast<ptrdiff_t>(at),
                  out.points.begin() + static_cast<ptrdiff_t>(at + k));
      keptCounts.push_back(k);
    }
    at += static_cast<size_t>(k);
  }
  out.points.swap(kept);
  out.counts.swap(keptCounts);
  return out;
}

// The outline as a device path; open contours stay open.
void AppendGlyphPath(plat::DC& d, const CONTOUR& c, const PLACEMENT& p, double slant) {
  struct Sink {
    plat::DC& d;
    void Start(IPOINT at) { d.MoveTo(at.x, at.y); }
    void Line(IPOINT to) { d.LineTo(to.x, to.y); }
    // The starting point is left out: it is the device's current position after the previous
    // piece.
    void Cubic(IPOINT, IPOINT c1, IPOINT c2, IPOINT to) {
      const plat::Point piece[3] = {{c1.x, c1.y}, {c2.x, c2.y}, {to.x, to.y}};
      CGlyphPainter::PolyBezierTo(d, piece, 3);
    }
    void End(bool open) {
      if (!open) d.CloseFigure();
    }
  };
  Sink sink{d};
  WalkOutline(c, p, slant, sink);
}

// The same placement in 64ths of a pixel: a scale of 0.5 and an offset of 10 become 32 and 640.
// Mapped points then keep fractions of a pixel that whole device units would lose.
PLACEMENT Fixed(const PLACEMENT& p) {
  PLACEMENT q = p;
  q.sx *= 64.0;
  q.sy *= 64.0;
  q.dx *= 64;
  q.dy *= 64;
  return q;
}

// Bytes of a 1-bit row padded to 16 bits: widths 1 to 16 take 2 bytes, width 17 takes 4.
int32_t RowBytes(int32_t width) { return ((width + 15) >> 3) & ~1; }

// A placement taking the glyph's display box into a width x height image at a pixel a unit.
PLACEMENT ImagePlacement(const GLYPH& g, const MASTERVIEW& view, int32_t width, int32_t height,
                         const GLYPHARRAY* glyphs, const VIEWMETRICS* fontMetrics) {
  PLACEMENT p;
  IRECT target;
  // Negative sizes still give a rectangle with its corners in order.
  target.Set(std::min(0, width), std::min(0, height), std::max(0, width), std::max(0, height));
  g.GetViewBounds(p, view, 100.0, target, glyphs, fontMetrics);
  return p;
}

}  // namespace

// The number of steps that v reaches, 0 to 7: 18 gives 0, 127 gives 3, 128 gives 4 and 255 gives
// 7.
int32_t CoverageLevel(int32_t v) {
  static constexpr int32_t kSteps[7] = {19, 55, 91, 128, 164, 201, 237};
  int32_t level = 0;
  while (level < 7 && v >= kSteps[level]) ++level;
  return level;
}

// Makes a one-master working copy with the components merged in, which the outline walkers and
// polygon builders need. The glyph itself is left as it is; the caller owns the copy.
std::unique_ptr<GLYPH> CGlyphPainter::PrepareGlyph(const MASTERVIEW& view, const GLYPHARRAY* glyphs) const {
  if (!glyph) return nullptr;
  int32_t master = painter::ShownMaster(view, *glyph);
  // A negative master asks for a blend. The weights count only if there is at least one and no
  // more than the glyph has masters; otherwise master 0 is taken.
  const MASTERWEIGHTS* weights =
      master < 0 && view.weights && view.weights->count >= 1 && view.weights->count <= glyph->Masters()
          ? view.weights
          : nullptr;
  if (master < 0 && !weights) master = 0;
  auto copy = std::make_unique<GLYPH>(glyph, master, weights);
  // Such a glyph takes its nodes from its layer, replacing those just copied.
  if (painter::IsBlendedInstance(*glyph)) {
    CONTOUR instance(*glyph->layer, 0, nullptr);
    copy->CONTOUR::Assign(instance);
  }
  // Components become nodes of the copy, each placed for the same master or blend.
  if (glyph->ComponentCount() > 0 && glyphs) {
    for (int32_t k = 0; k < glyph->ComponentCount(); ++k) {
      std::unique_ptr<GLYPH> part(glyph->Component(k)->BuildGlyph(glyphs));
      if (!part) continue;
      // A component with a single master is taken as it is. One with several follows the glyph's
      // master or blend, but falls back to its master 0 when the weights outnumber its masters.
      const int32_t m = part->Masters() > 1 ? master : 0;
      const MASTERWEIGHTS* w =
          part->Masters() > 1 && weights && weights->count <= part->Masters() ? weights : nullptr;
      const GLYPH slice(part.get(), m < 0 && !w ? 0 : m, w);
      copy->CONTOUR::AppendNodes(&slice, 0, slice.NodeCount());
    }
  }
  // The components are nodes by now, and keeping them would let them count twice. They go even
  // when no glyph array was given, in which case they are absent from the copy. The index is built
  // last, once the nodes are final.
  copy->components.reset();
  copy->BuildIndex();
  return copy;
}

namespace {

// Where the coverage of a fill goes: the 32-bit copy, or the device pixel by pixel.
struct FillBlend {
  CDrawDC* dc;
  uint8_t* dib;  // null: through the device
  int32_t stride;
  int32_t left, top;      // the coverage box's corner in the copy's (or the window's) pixels
  int32_t width, height;  // of the copy
  uint32_t r, g, b;
  plat::ColorRef colour;
  // Percent, 0 to 100; it scales the coverage, so 50 makes a fully covered pixel about half
  // opaque.
  int32_t strength;
};

// Called back by RenderPolygonSpans with a row of the coverage box, row 0 at its top; context is
// the FillBlend set up by DrawFilledGlyph.
void BlendSpans(int32_t row, const SCoverageSpan* spans, int32_t count, void* context) {
  const FillBlend& f = *static_cast<const FillBlend*>(context);
  const int32_t y = f.top + row;
  if (!f.dib) {
    for (int32_t i = 0; i < count; ++i)
      for (int32_t k = 0; k < spans[i].length; ++k)
        f.dc->BlendPixel(f.left + spans[i].x + k, y, spans[i].coverage, f.colour, f.strength);
    return;
  }
  // Writing straight into memory has no device clipping behind it, so rows and spans are cut to
  // the copy here.
  if (y < 0 || y >= f.height) return;
  uint8_t* line = f.dib + static_cast<ptrdiff_t>(y) * f.stride;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t x0 = std::max(f.left + spans[i].x, 0),
                  x1 = std::min(f.left + spans[i].x + spans[i].length, f.width);
    // Coverage up to 255 and strength up to 100 keep a within 255, so the unsigned keep can't
    // wrap. Coverage 200 at strength 50 gives a = 100; black on a white pixel then leaves 155.
    const uint32_t a = static_cast<uint32_t>(spans[i].coverage) * static_cast<uint32_t>(f.strength) / 100;
    const uint32_t keep = 255 - a, br = a * f.b, bg = a * f.g, bb = a * f.r;
    for (int32_t x = x0; x < x1; ++x) {
      // The fourth byte of the pixel is left alone.
      uint8_t* px = line + static_cast<ptrdiff_t>(x) * 4;  // B, G, R
      px[0] = static_cast<uint8_t>((br + keep * px[0]) / 255);
      px[1] = static_cast<uint8_t>((bg + keep * px[1]) / 255);
      px[2] = static_cast<uint8_t>((bb + keep * px[2]) / 255);
    }
  }
}

}  // namespace

// The outline is mapped to 26.6 device units and flattened, its box is cut to what can be drawn,
// and the coverage found by the rasteriser is blended span by span in BlendSpans. Nothing to draw
// or nothing visible returns early, before any copy of the buffer is made.
void CGlyphPainter::DrawFilledGlyph(const MASTERVIEW& view, CDrawDC& dc, plat::ColorRef colour,
                                    const GLYPHARRAY* glyphs, double slantFactor, int32_t intensity) {
  if (!glyph || !dc.drawDC) return;
  // A one-master glyph without components or instance is its own working copy.
  std::unique_ptr<GLYPH> copy;
  const GLYPH* shape = glyph;
  // Other glyphs need PrepareGlyph first, since the walk over the nodes reads one master and knows
  // no components.
  if (glyph->Masters() > 1 || glyph->ComponentCount() > 0 || painter::IsBlendedInstance(*glyph)) {
    copy = PrepareGlyph(view, glyphs);
    shape = copy.get();
  }
  if (!shape || shape->NodeCount() == 0) return;
  const PLACEMENT identity;
  const PLACEMENT fixed = Fixed(view.placement ? *view.placement : identity);
  Polygons polygons = BuildPolygons(*shape, fixed, slantFactor);
  if (polygons.counts.empty()) return;

  // The device box, one pixel wider, must be visible.
  const IRECT& b = polygons.box;
  // The shift rounds left and top down, and adding 63 first rounds right and bottom up. A 26.6
  // range of -10 to 130 covers pixels -1 to 3, and with the margin -2 to 4.
  const plat::Rect device{(b.left >> 6) - 1, (b.top >> 6) - 1, ((b.right + 63) >> 6) + 1,
                          ((b.bottom + 63) >> 6) + 1};
  if (!dc.RectVisible(device)) return;
  // Drawing is confined to the clip box and, with a buffer bitmap, to the part of the window the
  // buffer holds.
  plat::Rect area = dc.drawDC->GetClipBox();
  if (dc.bufferBitmap) {
    const plat::Rect buffer{dc.bufferLeft, dc.bufferTop, dc.bufferLeft + dc.bufferWidth,
                            dc.bufferTop + dc.bufferHeight};
    area = {std::max(area.left, buffer.left), std::max(area.top, buffer.top),
            std::min(area.right, buffer.right), std::min(area.bottom, buffer.bottom)};
  }
  // Here the box goes without its margin: the margin served the visibility test, while this one
  // sizes the coverage.
  const int32_t left = std::max(b.left >> 6, area.left), right = std::min((b.right + 63) >> 6, area.right);
  const int32_t top = std::max(b.top >> 6, area.top), bottom = std::min((b.bottom + 63) >> 6, area.bottom);
  if (right <= left || bottom <= top) return;

  // The rasteriser's y runs up from the box's bottom.
  const int64_t ox = int64_t{left} * 64, oy = int64_t{bottom} * 64;
  // Makes the points relative to the cut box and turns y over: a point on the bottom edge gets y =
  // 0. Points beyond the cut edges stay in the polygons with coordinates outside the box, so that
  // the shape keeps its form.
  for (IPOINT& p : polygons.points) p = {static_cast<int32_t>(p.x - ox), static_cast<int32_t>(oy - p.y)};

  // A copy that exists already is drawn into and left for whoever made it to write back. If none
  // exists and none can be made, dibBits stays null and BlendSpans goes through the device.
  const bool hadCopy = dc.dibBits != nullptr;
  if (!hadCopy) dc.CopyBufferToDIB();
  // The colour has red in its low byte, while the copy's pixels begin with blue. Without a stated
  // stride, rows are taken as four bytes a pixel.
  FillBlend blend{&dc,
                  dc.dibBits,
                  dc.dibStride ? dc.dibStride : dc.bufferWidth * 4,
                  left,
                  top,
                  dc.bufferWidth,
                  dc.bufferHeight,
                  colour & 0xFF,
                  (colour >> 8) & 0xFF,
                  (colour >> 16) & 0xFF,
                  colour,
                  std::clamp(intensity, 0, 100)};
  // Pixels of the copy count from the buffer's corner, those drawn through the device from the
  // window's; hence the shift for the copy alone.
  if (blend.dib) {
    blend.left -= dc.bufferLeft;
    blend.top -= dc.bufferTop;
  }
  RenderPolygonSpans(polygons.points.data(), polygons.counts.data(),
                     static_cast<int32_t>(polygons.counts.size()), right - left, bottom - top, BlendSpans,
                     &blend);
  // A copy made here goes back to the buffer at once.
  if (!hadCopy && dc.dibBits) {
    // The blended pixels must be written back before the copy that holds them is freed.
    dc.CopyDIBToBuffer();
    dc.FreeDIBBits();
  }
}

// Fills with the device's own means in whole device units. The flattened polygons serve for the
// visibility test and for plain polygon drawing; the path route walks the outline again and hands
// the device true curves. Bit 0 of mode asks for a path that is filled without a stroke.
void CGlyphPainter::DrawGlyphPath(const MASTERVIEW& view, CDrawDC& dc, const plat::Pen* pen,
                                  const plat::Brush* brush, const GLYPHARRAY* glyphs, double slantFactor,
                                  int32_t mode) {
  if (!glyph || !dc.drawDC) return;
  const std::unique_ptr<GLYPH> copy = PrepareGlyph(view, glyphs);
  if (!copy || copy->NodeCount() == 0) return;
  const PLACEMENT identity;
  const PLACEMENT& p = view.placement ? *view.placement : identity;
  const Polygons polygons = BuildPolygons(*copy, p, slantFactor);
  if (polygons.counts.empty()) return;
  const IRECT& b = polygons.box;
  // The margin leaves room for the pen, which draws past the polygon's edge.
  if (!dc.RectVisible({b.left - 1, b.top - 1, b.right + 2, b.bottom + 2})) return;
  plat::DC& d = *dc.drawDC;
  // Brush, pen and fill mode all change below; restoring the saved state hands the device back as
  // it came.
  const int32_t saved = d.SaveDC();
  d.SelectBrush(brush ? brush : plat::GetStockBrush(plat::BLACK_BRUSH));
  d.SelectPen(pen ? pen : (EnginePrefs().drawOnDIB ? plat::GetStockPen(plat::NULL_PEN) : painter::Pen(7)));
  // With winding, overlapping contours of the same direction fill as one shape, where alternate
  // filling would leave holes.
  d.SetPolyFillMode(plat::WINDING);
  std::vector<plat::Point> pts(polygons.points.size());
  for (size_t i = 0; i < pts.size(); ++i) pts[i] = {polygons.points[i].x, polygons.points[i].y};
  // With the preference set, WalkOutline has already left the open contours out, so polygons,
  // which close themselves, will do. Without it open contours are present, and only a path lets
  // the stroke leave them open.
  const bool devicePath = (mode & 1) || !EnginePrefs().openContoursApart;
  if (!devicePath) {
    if (polygons.counts.size() == 1)
      d.Polygon(pts.data(), polygons.counts[0]);
    else
      d.PolyPolygon(pts.data(), polygons.counts.data(), static_cast<int32_t>(polygons.counts.size()));
  } else {
    d.BeginPath();
    AppendGlyphPath(d, *copy, p, slantFactor);
    d.EndPath();
    if ((mode & 1) || EnginePrefs().drawOnDIB)
      d.FillPath();
    else
      d.StrokeAndFillPath();
  }
  d.RestoreDC(saved);
}

// Takes whole groups of three points and ignores the rest: of 7 points 6 are drawn. Fewer than 3
// draw nothing and give false.
bool CGlyphPainter::PolyBezierTo(plat::DC& dc, const plat::Point* points, int32_t count) {
  if (!points || count < 3) return false;
  return dc.PolyBezierTo(points, count - count % 3);
}

// Draws black on white into a 1-bit image the size of the box, whose right and bottom edges count
// as part of it. Without a given box one is worked out from the glyph's bounds. Any failure
// returns a result without bits.
GLYPHBITMAP CGlyphPainter::RenderGlyphBitmap(const MASTERVIEW& view, const plat::Rect* givenBox,
                                             const GLYPHARRAY* glyphs, double slantFactor) {
  GLYPHBITMAP out;
  if (!glyph) return out;
  plat::Rect box;
  if (givenBox) {
    box = *givenBox;
  } else {
    const std::unique_ptr<GLYPH> copy = PrepareGlyph(view, glyphs);
    if (!copy || copy->NodeCount() == 0) return out;
    BOUNDS bounds;
    copy->GetBounds(&bounds, 0);
    if (bounds.IsEmpty()) return out;
    const PLACEMENT identity;
    const PLACEMENT& p = view.placement ? *view.placement : identity;
    const auto sx = [&](int32_t y) { return static_cast<int32_t>(std::lround(slantFactor * y)); };
    // The slant moves the bottom and the top by different amounts, and its sign decides which goes
    // further left. With 0.25 and y from -200 to 800 the shifts are -50 and 200, so the box runs
    // from xMin - 50 to xMax + 200.
    const int32_t x0 = std::min(bounds.xMin + std::min(sx(bounds.yMin), sx(bounds.yMax)), 0x7FFF);
    const int32_t x1 = std::max(bounds.xMax + std::max(sx(bounds.yMin), sx(bounds.yMax)), -0x7FFF);
    // The placement may turn an axis over, so the mapped corners are put in order before they
    // become the box.
    const IPOINT a = p.MapXY(x0, bounds.yMin), c = p.MapXY(x1, bounds.yMax);
    // The fill takes in its right and bottom edges with the pen: a pixel more than the mapped
    // width and height.
    box = {std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
  }
  // Both edges count, so a box from -5 to 10 is 16 pixels wide. The 64-bit sums can't overflow for
  // far-apart edges; sizes over 32767 are refused.
  const int64_t w = int64_t{box.right} - box.left + 1, h = int64_t{box.bottom} - box.top + 1;
  if (w <= 0 || h <= 0 || w > 0x7FFF || h > 0x7FFF) return out;
  auto bitmap = plat::MonoBitmap::Create(static_cast<int32_t>(w), static_cast<int32_t>(h));
  if (!bitmap) return out;
  {
    plat::DC dc(bitmap.get());
    dc.PatBlt(0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h), plat::WHITENESS);
    // Moves the box's corner to pixel (0, 0), so the view's placement can be used unchanged.
    dc.SetViewportOrg(-box.left, -box.top);
    CDrawDC draw;
    draw.AttachDC(&dc);
    DrawGlyphPath(view, draw, plat::GetStockPen(plat::BLACK_PEN), plat::GetStockBrush(plat::BLACK_BRUSH),
                  glyphs, slantFactor, 0);
    // The device context is a local of this block, so the wrapper lets go of it before both are
    // destroyed.
    draw.drawDC = nullptr;
  }
  // The box is stored only after the bits, so a failed allocation leaves the result as it was
  // created.
  out.bits.reset(new (std::nothrow) uint8_t[bitmap->ByteSize()]);
  if (!out.bits) return out;
  std::memcpy(out.bits.get(), bitmap->Bits(), bitmap->ByteSize());
  out.box = box;
  return out;
}

// Returns the anti-aliased glyph, black on white, with the box it covers. The box is written only
// on success; its right and bottom edges are part of it.
std::unique_ptr<plat::Surface> CGlyphPainter::RenderGreyBitmap(const MASTERVIEW& view, plat::Rect* box,
                                                               const GLYPHARRAY* glyphs, double slantFactor) {
  if (!glyph) return nullptr;
  const std::unique_ptr<GLYPH> copy = PrepareGlyph(view, glyphs);
  if (!copy || copy->NodeCount() == 0) return nullptr;
  const PLACEMENT identity;
  const Polygons polygons = BuildPolygons(*copy, view.placement ? *view.placement : identity, slantFactor);
  if (polygons.counts.empty()) return nullptr;
  const IRECT& b = polygons.box;
  // One extra pixel on the left and top: a polygon box from 0 to 10 gives bounds of -1 to 10,
  // hence 12 pixels.
  const plat::Rect bounds{b.left - 1, b.top - 1, b.right, b.bottom};
  const int64_t w = int64_t{bounds.right} - bounds.left + 1, h = int64_t{bounds.bottom} - bounds.top + 1;
  if (w <= 0 || h <= 0 || w > 0x7FFF || h > 0x7FFF) return nullptr;
  auto surface = plat::Surface::Create(static_cast<int32_t>(w), static_cast<int32_t>(h));
  if (!surface) return nullptr;
  // The fill blends with what is there already, so the background must be white beforehand.
  surface->Fill(0xFFFFFFFFu);
  {
    plat::DC dc(surface.get());
    dc.SetViewportOrg(-bounds.left, -bounds.top);
    CDrawDC draw;
    draw.AttachDIBSection(&dc, surface.get(), bounds.left, bounds.top);
    DrawFilledGlyph(view, draw, 0x000000, glyphs, slantFactor, 100);
    draw.DetachDIBSection();
    draw.drawDC = nullptr;
  }
  if (box) *box = bounds;
  return surface;
}

// Replaces the glyph's source image by a rendering at numerator / denominator pixels per font
// unit. The old image and its bounds go first, so every early return leaves the glyph without an
// image.
void CGlyphPainter::RebuildSourceImage(int32_t master, const MASTERWEIGHTS* weights, int32_t numerator,
                                       const GLYPHARRAY* glyphs, int32_t denominator) {
  if (!glyph) return;
  glyph->image.Destroy();
  glyph->imageBounds.SetEmpty();
  if ((glyph->NodeCount() == 0 && glyph->ComponentCount() == 0) || denominator == 0 || numerator == 0) return;
  PLACEMENT scaled;
  scaled.sx = static_cast<double>(numerator) / denominator;
  // Font y runs up while image rows run down, hence the negative vertical scale.
  scaled.sy = -scaled.sx;
  const MASTERVIEW view(master, weights, 0, &scaled);
  const GLYPHBITMAP bits = RenderGlyphBitmap(view, nullptr, glyphs, 0.0);
  if (bits.Empty()) return;
  // Allocating may throw; the image is then destroyed again and the bounds stay empty, so the two
  // still agree.
  try {
    uint8_t* to = glyph->image.Allocate(bits.Width(), bits.Height());
    std::memcpy(to, bits.bits.get(),
                static_cast<size_t>(bits.RowBytes()) * static_cast<size_t>(bits.Height()));
  } catch (...) {
    glyph->image.Destroy();
    return;
  }
  // The bounds are taken without a placement and so are in font units. RenderCachedGreyPlanes
  // relies on that to find the part of the glyph an image pixel covers.
  const std::unique_ptr<GLYPH> copy = PrepareGlyph(MASTERVIEW(master, weights), glyphs);
  if (copy) copy->GetBounds(&glyph->imageBounds, 0);
}

// A square tile of 1 to 4096 pixels. The order of the steps matters: the glyph is drawn on white,
// then tinted by its tag, then marked, and the frame comes last so that neither tint nor mark
// changes it.
std::unique_ptr<plat::Surface> CGlyphPainter::RenderGlyphDIB(const GLYPHARRAY* glyphs,
                                                             const VIEWMETRICS* fontMetrics, int32_t marked, int32_t size,
                                                             const MASTERWEIGHTS* weights) {
  if (!glyph || size <= 0 || size > 4096) return nullptr;
  auto tile = plat::Surface::Create(size, size);
  if (!tile) return nullptr;
  tile->Fill(0xFFFFFFFFu);
  plat::DC dc(tile.get());
  CDrawDC draw;
  draw.AttachDIBSection(&dc, tile.get(), 0, 0);
  const bool blend = weights && weights->count >= 1 && weights->count <= glyph->Masters();
  PLACEMENT placement;
  // The view keeps the address of placement, which GetViewBounds is still to receive; the drawing
  // then sees the placement through the view.
  MASTERVIEW view(blend ? -1 : 0, blend ? weights : nullptr, 0, &placement);
  IRECT target;
  target.Set(0, 0, size, size);
  glyph->GetViewBounds(placement, view, 100.0, target, glyphs, fontMetrics);
  DrawFilledGlyph(view, draw, 0x000000, glyphs, 0.0, 100);
  draw.DetachDIBSection();
  draw.drawDC = nullptr;

  if (glyph->tag != 0) {
    // The tag sets the hue: 127 gives 127.5 / 255 = 0.5. The minimum keeps tag 255 from passing 1.
    const Hls hls{std::min(1.0, (glyph->tag + 0.5) / 255.0), 0.9, 1.0};
    const plat::ColorRef tint = HlsToRgb(hls);
    const int32_t tr = tint & 0xFF, tg = (tint >> 8) & 0xFF, tb = (tint >> 16) & 0xFF;
    for (int32_t y = 0; y < size; ++y)
      for (int32_t x = 0; x < size; ++x) {
        uint32_t& px = tile->At(x, y);  // 0x00RRGGBB
        // Adding the tint and taking off 255 turns white into the tint and keeps black black;
        // greys in between get darker, down to 0.
        const int32_t r = std::max(0, static_cast<int32_t>((px >> 16) & 0xFF) + tr - 255);
        const int32_t g = std::max(0, static_cast<int32_t>((px >> 8) & 0xFF) + tg - 255);
        const int32_t b = std::max(0, static_cast<int32_t>(px & 0xFF) + tb - 255);
        px = (px & 0xFF000000u) | static_cast<uint32_t>(r << 16 | g << 8 | b);
      }
  }
  // Replaces the blue byte by 128 throughout, which turns a white background light yellow.
  if (marked)
    for (int32_t y = 0; y < size; ++y)
      for (int32_t x = 0; x < size; ++x) tile->At(x, y) = (tile->At(x, y) & ~0xFFu) | 128u;
  const uint32_t light = plat::Surface::WordOf(0xC0C0C0), dark = plat::Surface::WordOf(0xA0A0A0);
  for (int32_t i = 0; i < size; ++i) tile->At(i, 0) = tile->At(0, i) = light;
  // Drawn after the light edges, so the top right and bottom left corners come out dark.
  for (int32_t i = 0; i < size; ++i) tile->At(size - 1, i) = tile->At(i, size - 1) = dark;
  return tile;
}

// Lists the outline as 16-bit points with flags: quadratic off-curve points are kept as such,
// cubics are flattened to on-curve points. False means that out was null or that a point didn't
// fit, and then the list is empty.
bool CGlyphPainter::BuildPolyPoints(const MASTERVIEW& view, const GLYPH& shape, POLYPOINTS* out) {
  if (!out) return false;
  out->clear();
  const std::unique_ptr<CONTOUR> one = painter::SlantedCopy(shape, view, 0.0);
  const CONTOUR& c = *one;
  const PLACEMENT identity;
  const PLACEMENT& p = view.placement ? *view.placement : identity;
  const bool skipOpen = EnginePrefs().openContoursApart != 0;
  bool fits = true;
  auto add = [&](IPOINT q, uint16_t flags) {
    // Once a point falls outside 16 bits, fits stays false: nothing more is added and the loop
    // over the nodes ends.
    fits = fits && q.x >= -0x8000 && q.x <= 0x7FFF && q.y >= -0x8000 && q.y <= 0x7FFF;
    if (fits) out->push_back({static_cast<int16_t>(q.x), static_cast<int16_t>(q.y), flags});
  };
  bool skipping = false;
  IPOINT cur{};
  for (int32_t i = 0; i < c.NodeCount() && fits; ++i) {
    const uint16_t header = NODE::Header(c.GetNode(i));
    const uint8_t kind = header & 0xFF;
    const IPOINT at = MapNodePoint(c, p, 0.0, i, 0);
    if (kind == NODE_MOVE || kind == NODE_OFFCURVE_START) {
      // A contour may start off the curve, and its flags then say so. Only a move node can be open
      // and so be skipped; the nodes after it are passed over until the next start.
      skipping = kind == NODE_MOVE && (header & NODE_OPEN) && skipOpen;
      if (!skipping) add(at, kPolyContourStart | (kind == NODE_MOVE ? kPolyOnCurve : kPolyOffCurve));
    } else if (skipping) {
      continue;
    } else if (kind == NODE_OFFCURVE) {
      add(at, kPolyOffCurve);
    } else if (kind == NODE_CURVE) {
      // Flattening starts from cur, the previous node's position, which is in the list already.
      FlattenCubicInto([&](IPOINT q) { add(q, kPolyOnCurve); }, cur, MapNodePoint(c, p, 0.0, i, 1),
                       MapNodePoint(c, p, 0.0, i, 2), at);
    } else {
      add(at, kPolyOnCurve);
    }
    cur = at;
  }
  if (!fits) out->clear();
  return fits;
}

// The box counts its right and bottom edges, so the image is 33 x 32 pixels, while the placement
// fits the glyph into 32 x 31.
GLYPHBITMAP CGlyphPainter::RenderViewBoxBitmap(const GLYPHARRAY* glyphs, const VIEWMETRICS* fontMetrics) {
  if (!glyph || !glyph->HasData(0x21)) return {};
  PLACEMENT placement;
  const MASTERVIEW view(0, nullptr, 0, &placement);
  IRECT target;
  target.Set(0, 0, 32, 31);
  glyph->GetViewBounds(placement, view, 100.0, target, glyphs, fontMetrics);
  const plat::Rect box{0, 0, 32, 31};
  return RenderGlyphBitmap(view, &box, glyphs, 0.0);
}

// Stores a new cached image in the glyph, as grey planes or as a 1-bit image by the painter's
// setting. The key is set before rendering, so it stands even when no image comes out.
void CGlyphPainter::UpdateCoverageImage(const int16_t size[2], const GLYPHARRAY* glyphs,
                                        const VIEWMETRICS* fontMetrics,
                                        const MASTERWEIGHTS* weights) {
  if (!glyph || !size) return;
  glyph->ResetBounds();
  // Width in the upper half, height in the lower: 32 x 24 gives 0x200018. The cast keeps a
  // negative height from spilling its sign into the width.
  glyph->renderKey = (int32_t{size[0]} << 16) | static_cast<uint16_t>(size[1]);
  std::vector<uint8_t> image = PainterGreyCachedImages()
                                   ? RenderCachedGreyPlanes(size, glyphs, fontMetrics, weights)
                                   : RenderCachedBitmap(size, glyphs, fontMetrics, weights);
  if (image.empty()) return;
  // The glyph holds a malloc block, which has to be released with free. If the allocation fails,
  // renderBits is null.
  glyph->renderBits = static_cast<uint8_t*>(std::malloc(image.size()));
  if (glyph->renderBits) std::memcpy(glyph->renderBits, image.data(), image.size());
}

namespace {

// The view both cached forms draw: the blend by the weights, or equal weights.
struct CachedView {
  // view points at the two members before it, so a set-up object must stay where it is: a copy's
  // view would still point into the original.
  MASTERWEIGHTS weights;
  PLACEMENT placement;
  MASTERVIEW view{-1, nullptr};
};

void SetUpCachedView(CachedView& v, const GLYPH& g, const MASTERWEIGHTS* weights, int32_t width,
                     int32_t height, const GLYPHARRAY* glyphs, const VIEWMETRICS* fontMetrics) {
  // Weights that don't suit the glyph's masters are replaced by equal ones, so the view has a
  // usable blend in either case.
  if (weights && weights->count >= 1 && weights->count <= g.Masters()) {
    v.weights = *weights;
  } else {
    v.weights.Init(g.Masters());
    v.weights.SetEqual();
  }
  // The view has to be complete before ImagePlacement, which measures the glyph through it. The
  // placement then lands in the member the view points to.
  v.view = MASTERVIEW(-1, &v.weights, 0, &v.placement);
  v.placement = ImagePlacement(g, v.view, width, height, glyphs, fontMetrics);
}

}  // namespace

// A 1-bit image with the top row first and rows padded to 16 bits; clear bits are ink. A size of 0
// or less gives an empty vector, a glyph with nothing to draw an image of set bits.
std::vector<uint8_t> CGlyphPainter::RenderCachedBitmap(const int16_t size[2], const GLYPHARRAY* glyphs,
                                                       const VIEWMETRICS* fontMetrics,
                                                       const MASTERWEIGHTS* weights) {
  std::vector<uint8_t> image;
  if (!glyph || !size || size[0] <= 0 || size[1] <= 0) return image;
  const int32_t width = size[0], height = size[1], rowBytes = RowBytes(width);
  image.assign(static_cast<size_t>(rowBytes) * static_cast<size_t>(height), 0);
  CachedView v;
  SetUpCachedView(v, *glyph, weights, width, height, glyphs, fontMetrics);
  const std::unique_ptr<GLYPH> copy = PrepareGlyph(v.view, glyphs);
  if (copy && copy->NodeCount() > 0) {
    std::vector<int32_t> xs, ys;
    std::vector<uint8_t> onCurve;
    std::vector<int16_t> ends;
    int32_t total = 0;
    // The converter's rows run bottom-up.
    auto take = [&](int32_t x, int32_t y, uint8_t on) {
      xs.push_back(x);
      // Turns y over to match: in an image 10 pixels high, y = 0 becomes 640, the top edge in
      // 64ths.
      ys.push_back(height * 64 - y);
      onCurve.push_back(on);
    };
    const PLACEMENT fixed = Fixed(v.placement);
    // The copy holds the blend as its one master.
    const MASTERVIEW fixedView(0, nullptr, 0, &fixed);
    POLYPOINTS points;
    // Contour ends are stored as 16-bit indexes, so the number of points has to stay within 32767
    // as well.
    if (BuildPolyPoints(fixedView, *copy, &points) && points.size() <= 0x7FFF) {
      for (const POLYPOINT& q : points) {
        // Each new start closes the contour before it, and the last one is closed after the loop.
        // Contours of 4 and 3 points give the ends 3 and 6.
        if ((q.flags & kPolyContourStart) && total > 0) ends.push_back(static_cast<int16_t>(total - 1));
        take(q.x, q.y, (q.flags & kPolyOffCurve) ? 0 : 1);
        ++total;
      }
      if (total > 0) ends.push_back(static_cast<int16_t>(total - 1));
    } else {
      // Past 16 bits (images beyond 511 pixels) the flattened 32-bit polygons stand in.
      const Polygons polygons = BuildPolygons(*copy, fixed, 0.0);
      for (int32_t k : polygons.counts) {
        // Stops before the first polygon that would exceed 32767 points, so the points passed on
        // form whole contours.
        if (total + k > 0x7FFF) break;
        total += k;
        ends.push_back(static_cast<int16_t>(total - 1));
      }
      for (int32_t i = 0; i < total; ++i)
        take(polygons.points[static_cast<size_t>(i)].x, polygons.points[static_cast<size_t>(i)].y, 1);
    }
    if (!ends.empty()) {
      // Working memory handed to the converter by ScanConvInit; both vectors must live until
      // ScanConvRender is done. The pool's size is given in bytes, four per entry.
      std::vector<int32_t> pool(16384);
      std::vector<uint8_t> grey(4096);
      ScanConvInit(pool.data(), static_cast<int32_t>(pool.size() * 4), grey.data(),
                   static_cast<int32_t>(grey.size()));
      ScanConvSetHighPrecision(true);
      std::vector<uint8_t> bottomUp(image.size(), 0);
      const SCANOUTLINE outline{
          static_cast<int32_t>(ends.size()), ends.data(), total, xs.data(), ys.data(), onCurve.data()};
      const SCANBITMAP bitmap{height, rowBytes,        width,
                              0,      bottomUp.data(), static_cast<int32_t>(bottomUp.size())};
      ScanConvRender(&outline, &bitmap, 5);
      // Copies the rows in reverse, as the image is kept with its top row first.
      for (int32_t r = 0; r < height; ++r)
        std::memcpy(image.data() + static_cast<size_t>(r) * rowBytes,
                    bottomUp.data() + static_cast<size_t>(height - 1 - r) * rowBytes,
                    static_cast<size_t>(rowBytes));
    }
  }
  // Up to here a set bit was ink. The inversion covers the padding bits too, and turns an image
  // without any outline into 0xFF bytes.
  for (uint8_t& b : image) b = static_cast<uint8_t>(~b);
  return image;
}

// Gives three 1-bit planes one after another, each laid out like the cached bitmap; plane k holds
// bit k of every pixel's level, 0 to 7. An outline goes through the coverage rasteriser, and a
// glyph with nothing but a source image is resampled from that.
std::vector<uint8_t> CGlyphPainter::RenderCachedGreyPlanes(const int16_t size[2], const GLYPHARRAY* glyphs,
                                                           const VIEWMETRICS* fontMetrics,
                                                           const MASTERWEIGHTS* weights) {
  std::vector<uint8_t> planes;
  if (!glyph || !size || size[0] <= 0 || size[1] <= 0) return planes;
  const int32_t width = size[0], height = size[1], rowBytes = RowBytes(width);
  const size_t plane = static_cast<size_t>(rowBytes) * static_cast<size_t>(height);
  planes.assign(plane * 3, 0);
  CachedView v;
  SetUpCachedView(v, *glyph, weights, width, height, glyphs, fontMetrics);
  // Sets bits and clears none, so it relies on the planes starting at 0 and on one call per pixel.
  // Level 5 at x = 10 sets bit 0x20 of the row's second byte in planes 0 and 2.
  auto put = [&](int32_t x, int32_t y, int32_t level) {
    const size_t at = static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x >> 3);
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    for (int32_t k = 0; k < 3; ++k)
      if (level & (1 << k)) planes[plane * k + at] |= bit;
  };
  if (glyph->NodeCount() > 0 || glyph->ComponentCount() > 0 || glyph->image.IsEmpty()) {
    const std::unique_ptr<GLYPH> copy = PrepareGlyph(v.view, glyphs);
    const Polygons polygons = copy ? BuildPolygons(*copy, Fixed(v.placement), 0.0) : Polygons{};
    if (polygons.counts.empty()) {
      // Level 7 everywhere, the same as pixels the outline branch finds uncovered.
      std::fill(planes.begin(), planes.end(), uint8_t{0xFF});
      return planes;
    }
    std::vector<IPOINT> moved(polygons.points.size());
    for (size_t i = 0; i < moved.size(); ++i)
      moved[i] = {polygons.points[i].x, height * 64 - polygons.points[i].y};
    std::vector<uint8_t> coverage(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    RenderPolygonCoverage(moved.data(), polygons.counts.data(), static_cast<int32_t>(polygons.counts.size()),
                          coverage.data(), width, height, width);
    // Coverage is inverted first: full coverage gives level 0, none gives 7, and 128 gives 127 and
    // so level 3.
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        put(x, y, CoverageLevel(255 - coverage[static_cast<size_t>(y) * width + x]));
    return planes;
  }
  // A source image without nodes: each pixel's share of ink over the image pixels it covers.
  const IMAGE& image = glyph->image;
  const BOUNDS& ib = glyph->imageBounds;
  // The rows must be long enough for the width and the block large enough for the rows before any
  // pixel is read; the product is formed in 64 bits. Otherwise the planes stay 0.
  if (ib.IsEmpty() || image.rowBytes < (image.width + 7) / 8 ||
      int64_t{image.rowBytes} * image.height > image.size)
    return planes;
  // Font units per image pixel. The bounds include both ends: 0 to 99 over 50 pixels makes 2 units
  // a pixel.
  const double unitsX = (ib.xMax - ib.xMin + 1.0) / image.width,
               unitsY = (ib.yMax - ib.yMin + 1.0) / image.height;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      // Two opposite corners of the target pixel in font units. They are sorted and cut to the
      // image's bounds next; a pixel left with no area is skipped and stays at level 0.
      const IPOINT a = v.placement.InverseMap(x, y + 1), b = v.placement.InverseMap(x + 1, y);
      const double x0 = std::max<double>(std::min(a.x, b.x), ib.xMin),
                   x1 = std::min<double>(std::max(a.x, b.x), ib.xMax + 1);
      const double y0 = std::max<double>(std::min(a.y, b.y), ib.yMin),
                   y1 = std::min<double>(std::max(a.y, b.y), ib.yMax + 1);
      if (x1 <= x0 || y1 <= y0) continue;
      double ink = 0, area = 0;
      // Source pixels as unit boxes; rows counted from the image's bottom.
      const double sx0 = (x0 - ib.xMin) / unitsX, sx1 = (x1 - ib.xMin) / unitsX;
      const double sy0 = (y0 - ib.yMin) / unitsY, sy1 = (y1 - ib.yMin) / unitsY;
      // Weighs each source pixel by the part of it that is covered: a range from 1.5 to 3 takes
      // half of pixel 1 and the whole of pixel 2. The cut to the bounds keeps the starting indexes
      // from being negative.
      for (int32_t sy = static_cast<int32_t>(sy0); sy < sy1 && sy < image.height; ++sy)
        for (int32_t sx = static_cast<int32_t>(sx0); sx < sx1 && sx < image.width; ++sx) {
          const double ow = std::min<double>(sx + 1, sx1) - std::max<double>(sx, sx0);
          const double oh = std::min<double>(sy + 1, sy1) - std::max<double>(sy, sy0);
          if (ow <= 0 || oh <= 0) continue;
          area += ow * oh;
          // A clear bit counts as ink. The image is stored from the top, so the row counted from
          // the bottom is turned over.
          if (!image.GetPixel(sx, image.height - 1 - sy)) ink += ow * oh;
        }
      // Rounds the share to 0 to 255 with halves down: half ink is 127.5, becomes 127 and gives
      // level 3.
      if (area > 0) put(x, y, CoverageLevel(static_cast<int32_t>(std::ceil(ink / area * 255 - 0.5))));
    }
  return planes;
}
