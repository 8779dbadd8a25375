#include "outlineview/rasterizer.h"

#include "pixmap/palette.h"
#include "pixmap/pix_map.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <numeric>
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
  box = {static_cast<int32_t>(xmin >> 6), static_cast<int32_t>(ymin >> 6),
         static_cast<int32_t>((xmax + 127) >> 6), static_cast<int32_t>((ymax + 127) >> 6)};
  const FT_Pos dx = xmin & ~FT_Pos{63}, dy = ymin & ~FT_Pos{63};
  for (FT_Vector& v : path.points) {
    v.x -= dx;
    v.y -= dy;
  }
  return true;
}

// Contours whose boxes overlap form one group, so that holes stay with their outer contours;
// different groups cover disjoint areas and may be rendered apart. Groups come sorted by
// their left edge, so that neighbouring groups make narrow batches. False when a group is
// more than one FreeType outline can hold.
struct ContourGroup {
  FT_Pos left;
  std::vector<int32_t> contours;
  size_t points = 0;
};

bool GroupContours(const FtPath& path, std::vector<ContourGroup>& groups, std::vector<int32_t>& first) {
  const int32_t n = static_cast<int32_t>(path.ends.size());
  struct Box {
    FT_Pos x0, y0, x1, y1;
  };
  std::vector<Box> boxes(static_cast<size_t>(n));
  first.assign(static_cast<size_t>(n), 0);
  for (int32_t c = 0, p = 0; c < n; ++c) {
    first[c] = p;
    Box b{LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
    for (; p <= path.ends[c]; ++p) {
      b.x0 = std::min(b.x0, path.points[p].x);
      b.y0 = std::min(b.y0, path.points[p].y);
      b.x1 = std::max(b.x1, path.points[p].x);
      b.y1 = std::max(b.y1, path.points[p].y);
    }
    boxes[c] = b;
  }
  std::vector<int32_t> parent(static_cast<size_t>(n));
  std::iota(parent.begin(), parent.end(), 0);
  auto find = [&](int32_t a) {
    while (parent[a] != a) a = parent[a] = parent[parent[a]];
    return a;
  };
  std::vector<int32_t> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return boxes[a].x0 < boxes[b].x0; });
  // Sweep in x. Boxes that only touch leave the areas apart: the coverage of a shared
  // boundary pixel adds up exactly.
  std::vector<int32_t> active;
  for (int32_t c : order) {
    const Box& b = boxes[c];
    size_t keep = 0;
    for (int32_t a : active) {
      if (boxes[a].x1 <= b.x0) continue;
      active[keep++] = a;
      if (boxes[a].y1 > b.y0 && b.y1 > boxes[a].y0) parent[find(a)] = find(c);
    }
    active.resize(keep);
    active.push_back(c);
  }
  std::vector<int32_t> groupOf(static_cast<size_t>(n), -1);
  for (int32_t c : order) {
    const int32_t r = find(c);
    if (groupOf[r] < 0) {
      groupOf[r] = static_cast<int32_t>(groups.size());
      groups.push_back({boxes[c].x0, {}, 0});
    }
    ContourGroup& g = groups[groupOf[r]];
    g.contours.push_back(c);
    g.points += static_cast<size_t>(path.ends[c] - first[c] + 1);
    if (g.points > FT_OUTLINE_POINTS_MAX || g.contours.size() > FT_OUTLINE_CONTOURS_MAX) return false;
  }
  return true;
}

bool Fits(size_t points, size_t contours) {
  return points <= FT_OUTLINE_POINTS_MAX && contours <= FT_OUTLINE_CONTOURS_MAX;
}

// Renders a path that fits one FT_Outline.
int RenderPath(const CRasterizer& r, FtPath& path, CPixMap& target, int32_t x0, int32_t x1) {
  std::vector<short> ends(path.ends.begin(), path.ends.end());
  FT_Outline o{};
  o.n_contours = static_cast<short>(ends.size());
  o.n_points = static_cast<short>(path.points.size());
  o.points = path.points.data();
  o.tags = path.tags.data();
  o.contours = ends.data();
  o.flags = 0;
  return r.Render(o, target, x0, x1);
}

FtPath BatchOf(const FtPath& path, const std::vector<int32_t>& first, const ContourGroup* g,
               const ContourGroup* gEnd) {
  FtPath batch;
  for (; g != gEnd; ++g)
    for (int32_t c : g->contours) {
      batch.points.insert(batch.points.end(), path.points.begin() + first[c],
                          path.points.begin() + path.ends[c] + 1);
      batch.tags.insert(batch.tags.end(), path.tags.begin() + first[c], path.tags.begin() + path.ends[c] + 1);
      batch.ends.push_back(static_cast<int32_t>(batch.points.size()) - 1);
    }
  return batch;
}

// Renders groups [g, gEnd) that only set pixels: a batch that is too large or too complex for
// FreeType's own pool is halved until its parts go through. False when one group fails.
bool RenderSettingGroups(const CRasterizer& r, const FtPath& path, const std::vector<int32_t>& first,
                         const ContourGroup* g, const ContourGroup* gEnd, CPixMap& target) {
  size_t points = 0, contours = 0;
  for (const ContourGroup* k = g; k != gEnd; ++k) {
    points += k->points;
    contours += k->contours.size();
  }
  int err = FT_Err_Raster_Overflow;
  if (Fits(points, contours)) {
    FtPath batch = BatchOf(path, first, g, gEnd);
    err = RenderPath(r, batch, target, 0, target.Width());
  }
  if (err == 0) return true;
  if (err != FT_Err_Raster_Overflow || gEnd - g < 2) return false;
  const ContourGroup* mid = g + (gEnd - g) / 2;
  return RenderSettingGroups(r, path, first, g, mid, target) &&
         RenderSettingGroups(r, path, first, mid, gEnd, target);
}

// Renders groups that add coverage in batches of whole groups, each in strips narrow enough
// that no row holds more cells than FreeType's pool takes.
bool RenderAddingGroups(const CRasterizer& r, const FtPath& path, const std::vector<int32_t>& first,
                        const std::vector<ContourGroup>& groups, CPixMap& target) {
  constexpr int32_t kStrip = 256;
  const ContourGroup* g = groups.data();
  const ContourGroup* end = g + groups.size();
  while (g != end) {
    const ContourGroup* gEnd = g;
    size_t points = 0, contours = 0;
    while (gEnd != end && Fits(points + gEnd->points, contours + gEnd->contours.size())) {
      points += gEnd->points;
      contours += gEnd->contours.size();
      ++gEnd;
    }
    FtPath batch = BatchOf(path, first, g, gEnd);
    for (int32_t x0 = 0; x0 < target.Width(); x0 += kStrip)
      if (RenderPath(r, batch, target, x0, std::min(target.Width(), x0 + kStrip)) != 0) return false;
    g = gEnd;
  }
  return true;
}

struct GraySpanTarget {
  uint8_t* bits;
  int32_t rowBytes;
  int32_t rows;
};

// Adds the coverage, so that batches sharing a boundary pixel sum their parts.
void AddGraySpans(int y, int count, const FT_Span* spans, void* user) {
  auto* t = static_cast<GraySpanTarget*>(user);
  const int32_t row = t->rows - 1 - y;
  if (row < 0 || row >= t->rows) return;
  uint8_t* line = t->bits + static_cast<ptrdiff_t>(row) * t->rowBytes;
  for (int i = 0; i < count; ++i) {
    uint8_t* p = line + spans[i].x;
    const int c = spans[i].coverage;
    for (int k = 0; k < spans[i].len; ++k) p[k] = static_cast<uint8_t>(std::min(255, p[k] + c));
  }
}

}  // namespace

void InitRasterPools() { Library(); }

void DoneRasterPools() {
  if (g_library) FT_Done_FreeType(g_library);
  g_library = nullptr;
}

CPixMap* CRasterizer::Rasterize(const FT_Outline_& outline, const SPixelBox& box) {
  std::unique_ptr<CPixMap> target(NewTarget(box));
  if (!target || Render(outline, *target, 0, target->Width()) != 0) return nullptr;
  Finish(*target);
  return target.release();
}

CPixMap* CGraysRasterizer::NewTarget(const SPixelBox& box) const {
  PaletteRef grey = GetStandardPalette(8, true);
  if (!grey) grey = GetSharedInvertedGrayPalette();
  return new CPixMap(RectOf(box), 8, grey);
}

int CGraysRasterizer::Render(const FT_Outline_& outline, CPixMap& target, int32_t x0, int32_t x1) const {
  FT_Library lib = Library();
  if (!lib || !target.HasPixels()) return FT_Err_Invalid_Argument;
  GraySpanTarget spans{target.GetPixels(), target.GetRowBytes(), target.Height()};
  FT_Raster_Params params{};
  params.source = &outline;
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
  params.gray_spans = AddGraySpans;
  params.user = &spans;
  params.clip_box = {x0, 0, x1, target.Height()};
  return FT_Outline_Render(lib, const_cast<FT_Outline*>(&outline), &params);
}

void CGraysRasterizer::Finish(CPixMap& target) const {
  if (intensity_ == 100 || !target.HasPixels()) return;
  uint8_t* p = target.GetPixels();
  const size_t n = static_cast<size_t>(target.Height()) * static_cast<size_t>(target.GetRowBytes());
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(p[i] * intensity_ / 100);
}

CPixMap* CBlackWhiteRasterizer::NewTarget(const SPixelBox& box) const { return new CPixMap(RectOf(box), 1); }

int CBlackWhiteRasterizer::Render(const FT_Outline_& outline, CPixMap& target, int32_t, int32_t) const {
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
  SPointTransform t{pixelsPerEmX * 64.0 / em_, pixelsPerEmY * 64.0 / em_, slant};
  if (!yUp) t.yScale = -t.yScale;
  FtPath path;
  SPixelBox box;
  if (!BuildFtPath(*this, t, path, box, margin)) return nullptr;
  if (box.left > box.right || box.top > box.bottom) return nullptr;
  box.right += 2;
  box.bottom += 2;
  std::unique_ptr<CPixMap> target(rasterizer.NewTarget(box));
  if (!target || !target->HasPixels()) return nullptr;
  int err = FT_Err_Raster_Overflow;
  if (Fits(path.points.size(), path.ends.size()))
    err = RenderPath(rasterizer, path, *target, 0, target->Width());
  if (err != 0) {
    // Too many points for one FreeType outline, or too many crossings for its small pool.
    std::vector<ContourGroup> groups;
    std::vector<int32_t> first;
    if (err != FT_Err_Raster_Overflow || !GroupContours(path, groups, first)) return nullptr;
    if (rasterizer.Accumulates()) {
      target->Clear();
      if (!RenderAddingGroups(rasterizer, path, first, groups, *target)) return nullptr;
    } else if (!RenderSettingGroups(rasterizer, path, first, groups.data(), groups.data() + groups.size(),
                                    *target)) {
      return nullptr;
    }
  }
  rasterizer.Finish(*target);
  // Rows run from the highest scaled y down: the bounds become y-down about 0.
  const plat::Rect b = target->GetBounds();
  const uint16_t rowBytes = target->GetStoredRowBytes();
  void* bits = nullptr;
  uint16_t unused = 0;
  int32_t bytes = 0;
  target->DetachData(bits, unused, bytes);
  target->Attach(bits, rowBytes, b.left, -b.bottom, b.right, -b.top, true);
  return target.release();
}

const CPixMap* COutlineContour::GetGreyImage(int32_t size, int32_t intensity) {
  if (!cache_ || cacheSize_ != size) {
    DropCache();
    cacheSize_ = size;
    CGraysRasterizer grey(intensity);
    cache_ = Rasterize(size, size, 0.0, grey, 1, 0);
  }
  return cache_;
}
