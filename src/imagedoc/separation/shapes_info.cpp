/*
 * Keeps one cell's box, baseline, width, scale and optional 1-bit image consistent while it is
 * moved, trimmed, united or hit-tested. The image lies in page coordinates like the box, and the
 * outline drawn around it is a cache built on demand, so whatever changes the pixels must drop the
 * outline too. The code also copies the separation options out of the settings, passes changes of
 * the shared tools scale to one listener, and keeps a sorted list of row bounds.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "imagedoc/separation/shapes_list.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/ops/pix_map_mask_frame.h"
#include "platform/core/app_settings.h"

namespace {

double gCellToolsScale = 0.0;
CellToolsScaleListener gScaleListener = nullptr;

plat::Rect Grown(plat::Rect r, int32_t t) {
  r.Inflate(t, t);
  return r;
}

}  // namespace

double GetCellToolsScale() { return gCellToolsScale; }

// The value is stored before the listener is called, so a listener that sets the same value again
// returns at the comparison instead of recursing.
void SetCellToolsScale(double value) {
  if (value == gCellToolsScale) return;
  gCellToolsScale = value;
  if (gScaleListener) gScaleListener(value);
}

// Returns the listener it replaces, so that a caller can put it back later.
CellToolsScaleListener SetCellToolsScaleListener(CellToolsScaleListener listener) {
  return std::exchange(gScaleListener, listener);
}

SSeparationOptions SSeparationOptions::FromSettings() {
  const SAppSettings* s = plat::AppSettings();
  return s ? Of(s->Autosplit) : SSeparationOptions{};
}

SSeparationOptions SSeparationOptions::Of(const SAutosplitOptions& a) {
  SSeparationOptions o;
  o.SmartSplit = a.SmartSplit;
  o.MergeCells = a.MergeCells;
  o.IntersectionArea = a.IntersectionArea;
  o.MergeUnderlaying = a.MergeUnderlaying;
  o.UnderlayingArea = a.UnderlayingArea;
  o.CreateBaselines = a.CreateBaselines;
  return o;
}

// ---- CShapesInfo ----

CShapesInfo::CShapesInfo() = default;

// A 0 asks for a value derived from the box, so a baseline of exactly 0 can't be passed in. The
// order matters because scale uses the settled baseline: top 5, bottom 30 and baseline 0 give
// baseline 30 and scale 25. Width is one more than right minus left: 10 to 20 gives 11.
CShapesInfo::CShapesInfo(const plat::Rect& rect, double baselineIn, double widthIn, double scaleIn,
                         std::unique_ptr<CPixMap> imageIn)
    : baseline(baselineIn), width(widthIn), scale(scaleIn), bounds(rect), image(std::move(imageIn)) {
  if (baseline == 0.0) baseline = bounds.bottom;
  if (width <= 0.0) width = bounds.right - bounds.left + 1;
  if (scale <= 0.0) scale = std::fabs(baseline - bounds.top);
}

// The image is copied deeply. The row is not carried over here, though assignment does carry it; a
// caller that needs it after copy construction sets it itself, as SplitCell does.
CShapesInfo::CShapesInfo(const CShapesInfo& other)
    : baseline(other.baseline), width(other.width), scale(other.scale), bounds(other.bounds) {
  if (other.image) image = std::make_unique<CPixMap>(*other.image, true);
}

CShapesInfo& CShapesInfo::operator=(const CShapesInfo& other) {
  if (this == &other) return *this;
  baseline = other.baseline;
  width = other.width;
  scale = other.scale;
  bounds = other.bounds;
  row = other.row;
  SetImage(other.image ? std::make_unique<CPixMap>(*other.image, true) : nullptr);
  return *this;
}

CShapesInfo::~CShapesInfo() = default;

void CShapesInfo::SetImage(std::unique_ptr<CPixMap> newImage) {
  image = std::move(newImage);
  // The outline was built from the old pixels.
  maskFrame.reset();
}

double CShapesInfo::SetBounds(const plat::Rect& rect) {
  // Only when both edges move is this taken as a move of the whole cell, and the baseline goes
  // along: top 10 to 15, bottom 40 to 45 and baseline 32.5 give 15 + trunc(22.5) = 37. Dragging
  // one edge leaves the baseline where it is.
  if (rect.top != bounds.top && rect.bottom != bounds.bottom)
    baseline = rect.top + std::trunc(baseline - bounds.top);
  bounds = rect;
  width = bounds.right - bounds.left + 1;
  return width;
}

void CShapesInfo::Offset(int32_t dx, int32_t dy) {
  bounds.Offset(dx, dy);
  baseline += dy;
  // The image is still at the old place on the page, so it is dropped rather than shifted.
  FreeImages();
}

void CShapesInfo::TrimToContent(const CPixMap& source) {
  plat::Rect content = bounds;
  if (source.GetContentBounds(content, false)) bounds = content;
  width = bounds.right - bounds.left + 1;
}

// The lower of the two baselines wins. Scale is left as it was; UniteCells takes care of it.
void CShapesInfo::Unite(const CShapesInfo& other) {
  bounds = plat::Union(bounds, other.bounds);
  if (other.image && other.image->HasPixels()) {
    if (image && image->HasPixels())
      image->OrPixels(*other.image);
    else
      image = std::make_unique<CPixMap>(*other.image, true);
    maskFrame.reset();
  }
  baseline = std::max(baseline, other.baseline);
  width = bounds.right - bounds.left + 1;
}

// Returns 0 and keeps the image the cell already had when the box misses the source or holds no
// ink. The cell's own bounds don't change, even though the mask is trimmed.
int32_t CShapesInfo::GrabImage(const CPixMap& source) {
  const plat::Rect r = plat::Intersect(bounds, source.GetBounds());
  if (r.IsEmpty() || !source.HasPixels()) return 0;
  const CPixMap part(source, &r, true);
  std::unique_ptr<CPixMap> mask = part.MakeMask(1);
  mask->TrimToContent(true);
  if (!mask->HasPixels()) return 0;
  SetImage(std::move(mask));
  return 1;
}

void CShapesInfo::FreeImages() {
  image.reset();
  maskFrame.reset();
}

bool CShapesInfo::ReleaseImages() {
  const bool had = image != nullptr;
  FreeImages();
  return had;
}

// Returns 2 to 5 for the corners, 6 for the baseline, 7 to 10 for the left, top, right and bottom
// edges, 1 for the inside and 0 for a miss. The areas overlap, so the order of the tests decides:
// corners beat the baseline, and the baseline beats the edges.
int32_t CShapesInfo::HitTest(plat::Point p, int32_t zoom) const {
  // The reach in image pixels shrinks as the zoom grows: zoom -2 gives 10, 1 gives 6, 2 gives 3, 5
  // gives 2, and above 5 it is 1.
  int32_t t = 1;
  if (zoom < 0)
    t = 5 * -zoom;
  else if (zoom <= 5)
    t = 5 / std::max(zoom, 1) + 1;
  const plat::Rect& b = bounds;
  const auto pixel = [](int32_t x, int32_t y) { return plat::Rect{x, y, x + 1, y + 1}; };
  if (Grown(pixel(b.left, b.top), t).Contains(p)) return 2;
  if (Grown(pixel(b.right - 1, b.top), t).Contains(p)) return 3;
  if (Grown(pixel(b.right - 1, b.bottom - 1), t).Contains(p)) return 5;
  if (Grown(pixel(b.left, b.bottom - 1), t).Contains(p)) return 4;
  if (p.x >= b.left && p.x < b.right && p.y >= baseline - t && p.y < baseline + t) return 6;
  if (Grown({b.left, b.top, b.left + 1, b.bottom}, t).Contains(p)) return 7;
  if (Grown({b.left, b.top, b.right, b.top + 1}, t).Contains(p)) return 8;
  if (Grown({b.right - 1, b.top, b.right, b.bottom}, t).Contains(p)) return 9;
  if (Grown({b.left, b.bottom - 1, b.right, b.bottom}, t).Contains(p)) return 10;
  return b.Contains(p) ? 1 : 0;
}

// The result belongs to the cell and lasts until its image is replaced or freed.
const CPixMapMaskFrame* CShapesInfo::GetMaskFrame() {
  if (!image || !image->HasPixels()) return nullptr;
  if (!maskFrame) {
    auto frame = std::make_unique<CPixMapMaskFrame>();
    frame->Build(*image);
    maskFrame = std::move(frame);
  }
  return maskFrame.get();
}

// ---- CRowList ----

void CRowList::Reserve(int32_t n) {
  // capacity_ is only a number kept beside the vector. It grows by growth_ or straight to n,
  // whichever is more: from 10 with growth 5, asking for 11 gives 15 and asking for 20 gives 20.
  if (n <= capacity_) return;
  capacity_ = std::max(n, capacity_ + std::max(growth_, 0));
}

void CRowList::Insert(int32_t value) {
  Reserve(GetCount() + 1);
  items_.insert(std::lower_bound(items_.begin(), items_.end(), value), value);
}

void CRowList::RemoveAt(int32_t index) {
  if (index < 0 || index >= GetCount()) return;
  items_.erase(items_.begin() + index);
}

void CRowList::Free() {
  items_.clear();
  items_.shrink_to_fit();
  capacity_ = 0;
}

// The items are taken in the order given, but Insert searches by halves, so they must already be
// ascending.
void CRowList::Assign(std::vector<int32_t> items, int32_t capacity, int32_t growth) {
  items_ = std::move(items);
  growth_ = growth;
  capacity_ = std::max(capacity, GetCount());
}
