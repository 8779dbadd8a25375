#include "outlineview/pixel_merge.h"

#include "engine/glyph/glyph.h"
#include "engine/overlap/overlap.h"
#include "engine/outline/simple_iterator.h"
#include "outlineview/outline_contour.h"
#include "pixmap/core/pix_map.h"

#include <utility>

namespace {

bool Fits16(int64_t v) { return v >= -32768 && v <= 32767; }

PolygonUnion gUnite = &RemoveOverlapWithPolygon;

}  // namespace

PolygonUnion SetPolygonUnionForTesting(PolygonUnion unite) {
  return std::exchange(gUnite, unite ? unite : &RemoveOverlapWithPolygon);
}

int32_t RemoveOverlapWithPolygon(GLYPH& glyph, const GROWARRAY<IPOINT>& points) {
  OVERLAP polygons;
  polygons.Begin();
  const IPOINT* p = points.Data();
  // Fed as one path, the steps from one polygon to the next would enclose phantom areas.
  for (int32_t i = 0; i < points.Count();) {
    const IPOINT start = p[i];
    polygons.MoveTo(start, 0);
    for (++i; i < points.Count(); ++i) {
      polygons.LineTo(p[i]);
      if (p[i].x == start.x && p[i].y == start.y) {
        ++i;
        break;
      }
    }
    polygons.Close();
  }
  polygons.End();

  OVERLAP united;
  glyph.Iterate(&united, 0, 0, 0);
  const int32_t code = united.Unite(polygons, 0);
  if (code != 0) return code;

  CONTOUR result(1);
  SIMPLE_ITERATOR sink(&result);
  united.Kept().Emit(sink);
  if (result.Error() != 0) return result.Error();
  result.SelectAll();
  glyph.DeleteNodes(0, glyph.NodeCount());
  glyph.AppendNodes(&result, 0, result.NodeCount());
  glyph.BuildIndex();
  return 0;
}

bool COutlineContour::MergePixels(const CPixMap& pixmap, int32_t offsetX, int32_t offsetY, int32_t pixelsPerEmX,
                                  int32_t pixelsPerEmY, bool flipY) {
  if (points_.Count() == 0 || pixelsPerEmX == 0 || pixelsPerEmY == 0) return true;
  COutlineContour region;
  region.TracePixels(pixmap, pixelsPerEmX, pixelsPerEmY, em_, flipY);
  if (region.PointCount() == 0) return true;
  const double sy = flipY ? -em_ / pixelsPerEmY : em_ / pixelsPerEmY;
  const int64_t dx = RoundToInt32(-offsetX * em_ / pixelsPerEmX), dy = RoundToInt32(-offsetY * sy);

  // Engine nodes hold 16-bit coordinates: a union of clamped shapes would replace the outline
  // with another one, so an outline or region beyond them stays as it is.
  for (const SOutlinePoint& q : points_)
    if (!Fits16(q.x) || !Fits16(q.y)) return false;
  GROWARRAY<IPOINT> points(1, 1);
  points.Reserve(region.PointCount());
  for (const SOutlinePoint& q : region.Points()) {
    if (!Fits16(q.x + dx) || !Fits16(q.y + dy)) return false;
    const IPOINT at{static_cast<int32_t>(q.x + dx), static_cast<int32_t>(q.y + dy)};
    points.Append(&at, 1);
  }
  GLYPH glyph(1);
  ToContour(glyph, em_, true);
  // The outline stays as it was, and the selection is not in it: the caller must say so.
  if (gUnite(glyph, points) != 0) return false;
  const double em = em_;
  Clear();
  SetFromContour(glyph, em);
  return true;
}
