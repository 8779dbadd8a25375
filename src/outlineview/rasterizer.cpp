/*
 * Renders outlines and polygons as pixels, through FreeType first and through CScanConverter when
 * the path exceeds FreeType's limits or its renderer fails. COutlineContour::Rasterize scales the
 * points into an FtPath, asks the given CRasterizer for a target, draws, lets the rasterizer
 * finish the pixels and then turns the bounds over. The grey and black-and-white rasterizers
 * differ in the target they make and the way they fill it. RenderPolygonSpans does the same
 * two-way drawing for ready polygons and hands the coverage to a callback. The FreeType work
 * shares one library handle, created on first use and released by DoneRasterPools.
 */
#include "outlineview/rasterizer.h"

#include "outlineview/scan_converter.h"
#include "pixmap/core/palette.h"
#include "pixmap/core/pix_map.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace {

FT_Library g_library = nullptr;

FT_Library Library() {
  if (!g_library && FT_Init_FreeType(&g_library) != 0) g_library = nullptr;
  return g_library;
}

plat::Rect RectOf(const SPixelBox& box) { return {box.left, box.top, box.right, box.bottom}; }

// An outline in 26.6 with 32-bit contour ends, so that it may exceed what one FT_Outline holds.
struct FtPath {
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<int32_t> ends;  // index of each contour's last point
};

// The FreeType form of the outline and its pixel box (right and bottom exclusive). Points
// before the first move belong to no contour and are left out. False without points.
bool BuildFtPath(const COutlineContour& outline, const SPointTransform& t, FtPath& path, SPixelBox& box,
                 int32_t margin) {
  int32_t subpaths = 0, count = 0;
  if (!outline.CountPoints(subpaths, count)) return false;
  path.points.reserve(static_cast<size_t>(count));
  path.tags.reserve(static_cast<size_t>(count));
  path.ends.reserve(static_cast<size_t>(subpaths));
  FT_Pos xmin = INT_MAX, ymin = INT_MAX, xmax = -INT_MAX, ymax = -INT_MAX;
  // The box takes in controls as well as end points, so the curves cannot leave it, unlike the box
  // of GetBounds.
  auto add = [&](const IPOINT& p, char tag) {
    xmin = std::min<FT_Pos>(xmin, p.x);
    ymin = std::min<FT_Pos>(ymin, p.y);
    xmax = std::max<FT_Pos>(xmax, p.x);
    ymax = std::max<FT_Pos>(ymax, p.y);
    path.points.push_back({p.x, p.y});
    path.tags.push_back(tag);
  };
  bool open = false;
  for (int32_t i = 0; i < outline.PointCount();) {
    uint16_t kind = 0;
    IPOINT pts[3];
    i = outline.GetTransformedPoint(i, kind, pts, t);
    if (kind > kOutlineQuad) continue;
    if (kind == kOutlineMove) {
      if (open) path.ends.push_back(static_cast<int32_t>(path.points.size()) - 1);
      open = true;
    }
    if (!open) continue;
    switch (kind) {
      case kOutlineCubic:
        // The outline stores a cubic's end point first, while FreeType wants it after the two
        // controls.
        add(pts[1], FT_CURVE_TAG_CUBIC);
        add(pts[2], FT_CURVE_TAG_CUBIC);
        add(pts[0], FT_CURVE_TAG_ON);
        break;
      case kOutlineQuad:
        add(pts[0], FT_CURVE_TAG_CONIC);
        break;
      default:
        add(pts[0], FT_CURVE_TAG_ON);
    }
  }
  if (open) path.ends.push_back(static_cast<int32_t>(path.points.size()) - 1);
  if (path.points.empty()) return false;
  if (margin != 0) {
    const FT_Pos m = RoundToInt32(margin * t.xScale);
    xmin -= m;
    ymin -= m;
    xmax += m;
    ymax += m;
  }
  // Lower sides round down and upper ones round up with a spare pixel: from 70 to 130 in 64ths
  // gives 1 to 4.
  box = {static_cast<int32_t>(xmin >> 6), static_cast<int32_t>(ymin >> 6),
         static_cast<int32_t>((xmax + 127) >> 6), static_cast<int32_t>((ymax + 127) >> 6)};
  // Only whole pixels are taken off, so the position within a pixel survives: with xmin 70, dx is
  // 64 and that point lands at 6.
  const FT_Pos dx = xmin & ~FT_Pos{63}, dy = ymin & ~FT_Pos{63};
  for (FT_Vector& v : path.points) {
    v.x -= dx;
    v.y -= dy;
  }
  return true;
}

// RenderPath narrows the counts and contour ends to short, so this test has to come before it.
bool FitsOneOutline(const FtPath& path) {
  return path.points.size() <= FT_OUTLINE_POINTS_MAX && path.ends.size() <= FT_OUTLINE_CONTOURS_MAX;
}

// Renders a path that fits one FT_Outline.
int RenderPath(const CRasterizer& r, FtPath& path, CPixMap& target) {
  std::vector<short> ends(path.ends.begin(), path.ends.end());
  FT_Outline o{};
  o.n_contours = static_cast<short>(ends.size());
  o.n_points = static_cast<short>(path.points.size());
  o.points = path.points.data();
  o.tags = path.tags.data();
  o.contours = ends.data();
  o.flags = 0;
  return r.Render(o, target);
}

// The path in pixels for the scan converter; conic runs imply on-curve points between their
// controls, as in FreeType's outlines.
void ScanPath(const FtPath& path, CScanConverter& scan) {
  auto px = [](FT_Pos v) { return static_cast<double>(v) / 64.0; };
  size_t p = 0;
  for (int32_t end : path.ends) {
    const size_t last = static_cast<size_t>(end);
    if (p > last) continue;
    const FT_Vector start = path.points[p];
    scan.MoveTo(px(start.x), px(start.y));
    bool conic = false;
    FT_Vector control{};
    // One step past the last point revisits the start as an on-curve point, which closes the
    // contour with a line or with the pending conic.
    for (size_t i = p + 1; i <= last + 1; ++i) {
      const bool closing = i > last;
      const FT_Vector v = closing ? start : path.points[i];
      const char tag = closing ? FT_CURVE_TAG_ON : FT_CURVE_TAG(path.tags[i]);
      if (tag == FT_CURVE_TAG_CONIC) {
        // Two controls in a row meet at their midpoint: 64 and 192 give 4.0 / 2, or pixel position
        // 2.
        if (conic)
          scan.ConicTo(px(control.x), px(control.y), px(control.x + v.x) / 2, px(control.y + v.y) / 2);
        control = v;
        conic = true;
      } else if (tag == FT_CURVE_TAG_CUBIC) {
        if (i + 1 > last) break;  // a lone control: the contour closes with a line
        const FT_Vector c2 = path.points[i + 1];
        const FT_Vector e = i + 2 <= last ? path.points[i + 2] : start;
        scan.CubicTo(px(v.x), px(v.y), px(c2.x), px(c2.y), px(e.x), px(e.y));
        conic = false;
        // With the loop's own increment this passes both controls and the end; if the start served
        // as the end, the closing step is passed too.
        i += 2;
      } else {
        if (conic)
          scan.ConicTo(px(control.x), px(control.y), px(v.x), px(v.y));
        else
          scan.LineTo(px(v.x), px(v.y));
        conic = false;
      }
    }
    scan.Close();
    p = last + 1;
  }
}

struct GraySpanTarget {
  uint8_t* bits;
  int32_t rowBytes;
  int32_t rows;
};

void AddGraySpans(int y, int count, const FT_Span* spans, void* user) {
  auto* t = static_cast<GraySpanTarget*>(user);
  // FreeType counts rows from the bottom, the pixmap from the top: of 10 rows, y = 0 is row 9.
  const int32_t row = t->rows - 1 - y;
  if (row < 0 || row >= t->rows) return;
  uint8_t* line = t->bits + static_cast<ptrdiff_t>(row) * t->rowBytes;
  for (int i = 0; i < count; ++i) {
    uint8_t* p = line + spans[i].x;
    const int c = spans[i].coverage;
    // Coverage adds to what is there and stops at 255, so 200 plus 100 does not wrap.
    for (int k = 0; k < spans[i].len; ++k) p[k] = static_cast<uint8_t>(std::min(255, p[k] + c));
  }
}

}  // namespace

void InitRasterPools() { Library(); }

// Clearing the handle lets a later call create a new library.
void DoneRasterPools() {
  if (g_library) FT_Done_FreeType(g_library);
  g_library = nullptr;
}

// Has no second route: a failed render yields null and frees the target. On success the caller
// owns the pixmap.
CPixMap* CRasterizer::Rasterize(const FT_Outline_& outline, const SPixelBox& box) {
  std::unique_ptr<CPixMap> target(NewTarget(box));
  if (!target || Render(outline, *target) != 0) return nullptr;
  Finish(*target);
  return target.release();
}

CPixMap* CGraysRasterizer::NewTarget(const SPixelBox& box) const {
  PaletteRef grey = GetStandardPalette(8, true);
  if (!grey) grey = GetSharedInvertedGrayPalette();
  return new CPixMap(RectOf(box), 8, grey);
}

int CGraysRasterizer::Render(const FT_Outline_& outline, CPixMap& target) const {
  FT_Library lib = Library();
  if (!lib || !target.HasPixels()) return FT_Err_Invalid_Argument;
  GraySpanTarget spans{target.GetPixels(), target.GetRowBytes(), target.Height()};
  FT_Raster_Params params{};
  params.source = &outline;
  // Direct mode sends spans to AddGraySpans instead of a bitmap. That callback checks rows but not
  // columns, so it depends on the clip box to keep x within the row.
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
  params.gray_spans = AddGraySpans;
  params.user = &spans;
  params.clip_box = {0, 0, target.Width(), target.Height()};
  return FT_Outline_Render(lib, const_cast<FT_Outline*>(&outline), &params);
}

void CGraysRasterizer::Fill(CScanConverter& scan, CPixMap& target) const {
  if (target.HasPixels())
    scan.FillCoverage(target.GetPixels(), target.GetRowBytes(), target.Width(), target.Height());
}

void CGraysRasterizer::Finish(CPixMap& target) const {
  if (intensity_ == 100 || !target.HasPixels()) return;
  uint8_t* p = target.GetPixels();
  // The count covers whole rows, so any padding bytes are scaled along with the pixels. An
  // intensity of 50 turns 200 into 100.
  const size_t n = static_cast<size_t>(target.Height()) * static_cast<size_t>(target.GetRowBytes());
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(p[i] * intensity_ / 100);
}

CPixMap* CBlackWhiteRasterizer::NewTarget(const SPixelBox& box) const { return new CPixMap(RectOf(box), 1); }

void CBlackWhiteRasterizer::Fill(CScanConverter& scan, CPixMap& target) const {
  if (target.HasPixels())
    scan.FillCentres(target.GetPixels(), target.GetRowBytes(), target.Width(), target.Height());
}

int CBlackWhiteRasterizer::Render(const FT_Outline_& outline, CPixMap& target) const {
  FT_Library lib = Library();
  if (!lib || !target.HasPixels()) return FT_Err_Invalid_Argument;
  FT_Bitmap bitmap{};
  bitmap.rows = static_cast<unsigned>(target.Height());
  bitmap.width = static_cast<unsigned>(target.Width());
  bitmap.pitch = target.GetRowBytes();
  bitmap.buffer = target.GetPixels();
  bitmap.num_grays = 0;
  bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
  return FT_Outline_Get_Bitmap(lib, const_cast<FT_Outline*>(&outline), &bitmap);
}

CPixMap* COutlineContour::Rasterize(double pixelsPerEmX, double pixelsPerEmY, double slant,
                                    CRasterizer& rasterizer, int32_t yUp, int32_t margin, int32_t) const {
  // Scales go straight to 64ths of a pixel: at 50 pixels and an em of 1000 the factor is 3.2, so
  // 500 units become 1600, or 25 pixels.
  SPointTransform t{pixelsPerEmX * 64.0 / em_, pixelsPerEmY * 64.0 / em_, slant};
  // FreeType takes y as growing upward; a yUp of 0 turns the picture over.
  if (!yUp) t.yScale = -t.yScale;
  FtPath path;
  SPixelBox box;
  if (!BuildFtPath(*this, t, path, box, margin)) return nullptr;
  if (box.left > box.right || box.top > box.bottom) return nullptr;
  box.right += 2;
  box.bottom += 2;
  std::unique_ptr<CPixMap> target(rasterizer.NewTarget(box));
  if (!target || !target->HasPixels()) return nullptr;
  // A failed attempt may leave some pixels drawn, so the target is cleared before the second route
  // adds its own.
  if (!FitsOneOutline(path) || RenderPath(rasterizer, path, *target) != 0) {
    // Too many points for one FreeType outline, or too many crossings for its pools.
    target->Clear();
    CScanConverter scan;
    ScanPath(path, scan);
    rasterizer.Fill(scan, *target);
  }
  rasterizer.Finish(*target);
  // Rows run from the highest scaled y down: the bounds become y-down about 0.
  const plat::Rect b = target->GetBounds();
  // The row size is read before DetachData takes the pixels away, as Attach needs it again.
  const uint16_t rowBytes = target->GetStoredRowBytes();
  void* bits = nullptr;
  uint16_t unused = 0;
  int32_t bytes = 0;
  target->DetachData(bits, unused, bytes);
  // Only the bounds change: top 2 and bottom 8 become -8 and -2, while the first row is still the
  // highest.
  target->Attach(bits, rowBytes, b.left, -b.bottom, b.right, -b.top, true);
  return target.release();
}

// The outline keeps hold of the image. A request for another size replaces it, and a failed render
// leaves null, so the next call tries again.
const CPixMap* COutlineContour::GetGreyImage(int32_t size, int32_t intensity) {
  if (!cache_ || cacheSize_ != size) {
    DropCache();
    cacheSize_ = size;
    CGraysRasterizer grey(intensity);
    cache_ = Rasterize(size, size, 0.0, grey, 1, 0);
  }
  return cache_;
}

namespace {

struct SpanRelay {
  CoverageSink sink;
  void* context;
  int32_t rows;
  std::vector<SCoverageSpan> runs;
};

// Turns FreeType's spans into SCoverageSpan with rows counted from the top. One row may arrive in
// several calls, so a sink must accept that.
void RelaySpans(int y, int count, const FT_Span* spans, void* user) {
  auto* r = static_cast<SpanRelay*>(user);
  const int32_t row = r->rows - 1 - y;
  if (row < 0 || row >= r->rows || count <= 0) return;
  r->runs.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    r->runs[static_cast<size_t>(i)] = {spans[i].x, spans[i].len, spans[i].coverage};
  r->sink(row, r->runs.data(), count, r->context);
}

}  // namespace

// Points are in 64ths of a pixel with y upward, laid out polygon after polygon. False is answered
// for unusable arguments; when FreeType cannot draw, the scan converter does.
bool RenderPolygonSpans(const IPOINT* points, const int32_t* counts, int32_t polygons, int32_t width,
                        int32_t rows, CoverageSink sink, void* context) {
  if (!points || !counts || polygons <= 0 || width <= 0 || rows <= 0 || !sink) return false;
  int64_t total = 0;
  for (int32_t k = 0; k < polygons; ++k) total += std::max(counts[k], 0);
  FT_Library lib = Library();
  if (lib && total <= FT_OUTLINE_POINTS_MAX && polygons <= FT_OUTLINE_CONTOURS_MAX) {
    thread_local std::vector<FT_Vector> pts;
    thread_local std::vector<char> tags;
    thread_local std::vector<short> ends;
    pts.resize(static_cast<size_t>(total));
    tags.assign(static_cast<size_t>(total), FT_CURVE_TAG_ON);
    ends.clear();
    size_t at = 0;
    for (int32_t k = 0; k < polygons; ++k) {
      // An empty polygon must not add an end, as that would repeat the previous index: counts 4, 0
      // and 3 give ends 3 and 6.
      if (counts[k] <= 0) continue;
      for (int32_t i = 0; i < counts[k]; ++i, ++at) pts[at] = {points[at].x, points[at].y};
      ends.push_back(static_cast<short>(at - 1));
    }
    FT_Outline o{};
    o.n_contours = static_cast<short>(ends.size());
    o.n_points = static_cast<short>(pts.size());
    o.points = pts.data();
    o.tags = tags.data();
    o.contours = ends.data();
    o.flags = FT_OUTLINE_NONE;
    SpanRelay relay{sink, context, rows, {}};
    FT_Raster_Params params{};
    params.source = &o;
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = RelaySpans;
    params.user = &relay;
    params.clip_box = {0, 0, width, rows};
    if (FT_Outline_Render(lib, &o, &params) == 0) return true;
  }
  CScanConverter scan;
  size_t at = 0;
  for (int32_t k = 0; k < polygons; ++k) {
    for (int32_t i = 0; i < counts[k]; ++i, ++at) {
      const double x = points[at].x / 64.0, y = points[at].y / 64.0;
      if (i == 0)
        scan.MoveTo(x, y);
      else
        scan.LineTo(x, y);
    }
    scan.Close();
  }
  std::vector<uint8_t> cover(static_cast<size_t>(width) * static_cast<size_t>(rows));
  scan.FillCoverage(cover.data(), width, width, rows);
  std::vector<SCoverageSpan> runs;
  for (int32_t r = 0; r < rows; ++r) {
    runs.clear();
    const uint8_t* line = cover.data() + static_cast<size_t>(r) * static_cast<size_t>(width);
    for (int32_t x = 0; x < width;) {
      // Equal neighbours join into one run and zero is dropped: 0, 0, 80, 80, 255 gives 80 for two
      // pixels at 2 and 255 for one at 4.
      const uint8_t c = line[x];
      int32_t end = x + 1;
      while (end < width && line[end] == c) ++end;
      if (c) runs.push_back({x, end - x, c});
      x = end;
    }
    if (!runs.empty()) sink(r, runs.data(), static_cast<int32_t>(runs.size()), context);
  }
  return true;
}

namespace {

struct CoverageTarget {
  uint8_t* bits;
  int32_t pitch;
};

// Rows already count from the top, so there is no flip. Coverage adds to what bits holds, so a
// caller that wants only these polygons clears it first.
void AddCoverage(int32_t row, const SCoverageSpan* spans, int32_t count, void* context) {
  auto* t = static_cast<CoverageTarget*>(context);
  uint8_t* line = t->bits + static_cast<ptrdiff_t>(row) * t->pitch;
  for (int32_t i = 0; i < count; ++i)
    for (int32_t k = 0; k < spans[i].length; ++k) {
      uint8_t& p = line[spans[i].x + k];
      p = static_cast<uint8_t>(std::min(255, p + spans[i].coverage));
    }
}

}  // namespace

bool RenderPolygonCoverage(const IPOINT* points, const int32_t* counts, int32_t polygons, uint8_t* bits,
                           int32_t width, int32_t rows, int32_t pitch) {
  // Spans can reach width bytes into a row, so a smaller pitch would spill into the next one. The
  // other arguments are checked in RenderPolygonSpans.
  if (!bits || pitch < width) return false;
  CoverageTarget target{bits, pitch};
  return RenderPolygonSpans(points, counts, polygons, width, rows, AddCoverage, &target);
}
