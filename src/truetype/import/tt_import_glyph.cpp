/*
 * Turns one TrueType glyph into an engine glyph: metrics first, then components or outline, and on
 * request the unscaled TrueType data. ConvertGlyph drives the rest. A composite goes to
 * ConvertComponents, which either records references or refuses, and a refused glyph is decomposed
 * before ConvertOutline draws it. ConvertOutline works in the importer's shared buffers points_,
 * ends_ and spare_, so one importer converts one glyph at a time. Outlines are loaded on demand
 * and freed after use unless the glyph is marked kept.
 */
#include "truetype/import/tt_importer.h"

#include "engine/curves/spline_points.h"
#include "engine/glyph/glyph.h"
#include "engine/outline/simple_iterator.h"
#include "outlinefont/font/font.h"
#include "truetype/sfnt/glyf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Halves go towards minus infinity, as in TTF_IMPORTER::Scaled: 2.5 gives 2 and -2.5 gives -3.
int32_t RoundHalfDown(double v) { return static_cast<int32_t>(std::ceil(v - 0.5)); }

// Loads a glyph's outline for the length of a scope, releasing it again unless it was there
// before or is kept.
class OutlineScope {
public:
  // A null glyph is allowed and makes the scope do nothing; ConvertComponents relies on this when
  // no points have to be matched.
  explicit OutlineScope(TTGLYPH* glyph) : glyph_(glyph) {
    if (glyph_ && !glyph_->HasOutline()) {
      loadedHere_ = true;
      glyph_->LoadOutline();
    }
  }
  ~OutlineScope() {
    if (loadedHere_ && !glyph_->kept) glyph_->FreeOutline();
  }
  OutlineScope(const OutlineScope&) = delete;
  OutlineScope& operator=(const OutlineScope&) = delete;

private:
  TTGLYPH* glyph_;
  bool loadedHere_ = false;
};

}  // namespace

GLYPH* TTF_IMPORTER::ConvertGlyph(FONT& font, TTGLYPH& glyph, uint32_t options) {
  if (!glyph.HasOutline()) glyph.LoadOutline();
  auto* out = new (std::nothrow) GLYPH(1);
  if (!out) return nullptr;
  out->metrics[0].x = static_cast<int16_t>(Scaled(glyph.advanceWidth));
  if (glyph.advanceHeight != 0) {
    // The vertical extent runs down from the top origin. With yMax 1400, top side bearing 100 and
    // advance height 2048 at scale 1, y becomes 1500 and vertical[0] becomes -548.
    const int32_t top = glyph.yMax + glyph.topSideBearing;
    out->metrics[0].y = static_cast<int16_t>(Scaled(top));
    out->vertical[0] = static_cast<int16_t>(Scaled(top - glyph.advanceHeight));
  }
  try {
    if (glyph.GetKind() != 0) {
      uint32_t remembered = 0;
      if (glyph.GetKind() == 2) {
        // With kTTImportDecompose the component step is not even tried, so remembered stays 0. A
        // refusal by ConvertComponents can still leave remembered set from the first component.
        if ((options & kTTImportDecompose) || !ConvertComponents(*out, glyph, remembered)) glyph.Decompose();
      }
      if (options & kTTImportHinting) CopyGlyphTrueTypeData(&font, out, &glyph, options);
      // The low 16 bits are replaced by the remembered component flags; the high 16 bits keep what
      // the glyph already had.
      out->flags = (out->flags & 0xFFFF0000u) | (remembered & 0xFFFF);
    }
    ConvertOutline(*out, glyph, options);
  } catch (...) {
    // The half-built glyph belongs to nobody yet, so it is deleted here before ImportFont catches
    // the exception.
    delete out;
    if (!glyph.kept) glyph.FreeOutline();
    throw;
  }
  if (!glyph.kept) glyph.FreeOutline();
  return out;
}

// Works in two passes. The first only checks, so a refusal leaves the glyph without components and
// the caller can decompose it instead; the second appends one COMPONENT for each record. Point
// matching is noticed in the first pass, because it needs the children's outlines and the list of
// points placed so far.
bool TTF_IMPORTER::ConvertComponents(GLYPH& out, TTGLYPH& glyph, uint32_t& remembered) {
  glyfTABLE* glyf = glyph.GetTable();
  const int32_t count = glyf ? glyf->GetGlyphCount() : 0;
  const int32_t n = glyph.GetComponentCount();
  bool matching = false;
  for (int32_t i = 0; i < n; ++i) {
    const TTCOMPONENT& c = *glyph.GetComponentRecord(i);
    if (i == 0) {
      remembered = static_cast<uint32_t>(c.flags) & 0x0104;
      // The first component has no earlier points to be matched against, so it must carry offsets.
      if (!(c.flags & kArgsAreXYValues)) return false;
    }
    // A COMPONENT takes one factor for each axis, so a record that rotates or skews cannot be
    // expressed.
    if ((c.flags & kWeHaveATwoByTwo) && (c.scale01 != 0 || c.scale10 != 0)) return false;
    if (c.glyphIndex >= count) return false;
    TTGLYPH* child = glyf->GetGlyph(c.glyphIndex);
    if (!child || child == &glyph) return false;
    OutlineScope scope(child);
    // References go one level deep: a child that is itself composite makes the whole glyph
    // decompose.
    if (child->GetKind() == 2) return false;
    if (!(c.flags & kArgsAreXYValues)) matching = true;
  }

  COMPONENTARRAY* list = out.EnsureComponents();
  list->Reserve(n);
  std::vector<TTPOINT> placed;
  if (matching) placed.reserve(1024);
  for (int32_t i = 0; i < n; ++i) {
    const TTCOMPONENT& c = *glyph.GetComponentRecord(i);
    TTGLYPH* child = c.glyphIndex < count ? glyf->GetGlyph(c.glyphIndex) : nullptr;
    if (matching && !child) break;
    OutlineScope scope(matching ? child : nullptr);
    double sx = 1.0, sy = 1.0;
    // Scales are 2.14 fixed point, so 16384 is 1.0 and 8192 is 0.5.
    if (c.flags & kWeHaveAScale) sx = sy = c.scale / 16384.0;
    if (c.flags & (kWeHaveAnXAndYScale | kWeHaveATwoByTwo)) {
      sx *= c.xscale / 16384.0;
      sy *= c.yscale / 16384.0;
    }
    // The offset stays zero when a record names a point past those placed so far, or one its child
    // does not have.
    int32_t dx = 0, dy = 0;
    if (c.flags & kArgsAreXYValues) {
      dx = c.arg1;
      dy = c.arg2;
    } else if (child && child->GetKind() == 1 && c.arg1 < static_cast<int32_t>(placed.size()) && c.arg2 >= 0 &&
               c.arg2 < child->GetNumPoints()) {
      TTPOINT anchor;
      if (c.arg1 >= 0) anchor = placed[static_cast<size_t>(c.arg1)];
      const TTPOINT& own = child->points[static_cast<size_t>(c.arg2)];
      dx = anchor.x - own.x;
      dy = anchor.y - own.y;
    }
    COMPONENT component;
    component.glyphIndex = Slot(c.glyphIndex);
    component.perMaster[0] = {static_cast<int16_t>(Scaled(dx)), static_cast<int16_t>(Scaled(dy)), sx, sy};
    list->Append(&component, 1);
    // The points pile up in component order and in source units, since arg1 of a later record
    // counts through the points of all components before it.
    if (matching && child && child->GetKind() == 1) {
      for (const TTPOINT& p : child->points) {
        TTPOINT q;
        q.x = static_cast<int16_t>(RoundHalfDown(p.x * sx) + dx);
        q.y = static_cast<int16_t>(RoundHalfDown(p.y * sy) + dy);
        placed.push_back(q);
      }
    }
  }
  return true;
}

void TTF_IMPORTER::ConvertOutline(GLYPH& out, TTGLYPH& glyph, uint32_t options) {
  const int32_t contours = std::min<int32_t>(static_cast<int32_t>(glyph.endPtsOfContours.size()), kMaxPoints);
  // Room for the points and a midpoint per contour, never more than the largest glyph.
  const int32_t room = static_cast<int32_t>(std::min<int64_t>(kMaxPoints, int64_t{glyph.GetNumPoints()} + contours));
  // If the buffers cannot be had, the glyph keeps its metrics and simply has no outline.
  if (room <= 0 || !EnsureBuffers(room, contours)) return;
  TTPOINT* pts = points_.get();
  int32_t n = glyph.GetScaledPoints(pts, room);
  if (n <= 0) return;
  uint16_t* ends = ends_.get();
  std::copy_n(glyph.endPtsOfContours.begin(), contours, ends);

  // Every contour starts on the curve: at its first on-curve point, or at an added midpoint
  // when it has none.
  int32_t s = 0;
  for (int32_t c = 0; c < contours; ++c) {
    const int32_t e = ends[c];
    // An end past the points or behind its predecessor stops the work; the contours before it are
    // still drawn.
    if (e >= n || e < s) break;
    if (!(pts[s].flags & kPtOnCurve)) {
      int32_t k = s + 1;
      while (k <= e && !(pts[k].flags & kPtOnCurve)) ++k;
      if (k > e && e > s) {
        // The buffer holds no point more: such a glyph keeps no outline at all.
        if (n >= kMaxPoints) return;
        TTPOINT mid;
        mid.flags = kPtOnCurve;
        mid.x = static_cast<int16_t>((pts[s].x + pts[e].x) / 2);
        mid.y = static_cast<int16_t>((pts[s].y + pts[e].y) / 2);
        std::memmove(pts + s + 1, pts + s, static_cast<size_t>(n - s) * sizeof(TTPOINT));
        pts[s] = mid;
        ++n;
        // The inserted point moves the end of this contour and of each later one up by one.
        for (int32_t j = c; j < contours; ++j) ++ends[j];
      } else if (k <= e) {
        // Rotates the contour in place. With points 0 to 4 and the first on-curve point at 2, the
        // order becomes 2, 3, 4, 0, 1.
        TTPOINT* spare = spare_.get();
        const int32_t head = k - s;
        std::copy(pts + s, pts + k, spare);
        std::copy(pts + k, pts + e + 1, pts + s);
        std::copy(spare, spare + head, pts + e + 1 - head);
      }
    }
    s = ends[c] + 1;
  }

  out.ReserveNodes(n);
  SIMPLE_ITERATOR sink(&out);
  sink.Begin();
  SPLINEPOINTS splines(&sink);
  const bool cubic = options & kTTImportCubic;
  if (cubic) splines.Init();
  const bool reverse = options & kTTImportReverse;
  auto at = [&](int32_t i) { return IPOINT{pts[i].x, pts[i].y}; };
  s = 0;
  for (int32_t c = 0; c < contours; ++c) {
    const int32_t e = ends[c];
    if (e >= n || e < s) break;
    // A contour of a single point draws nothing and is skipped.
    if (e > s) {
      if (cubic) splines.Start(at(s), 0);
      else sink.MoveTo(at(s), 0);
      for (int32_t step = 1; step <= e - s; ++step) {
        // The start point stays first in both directions. For points 0 to 3 the forward order goes
        // on with 1, 2, 3 and the reversed one with 3, 2, 1.
        const int32_t i = reverse ? e + 1 - step : s + step;
        if (cubic) splines.AddPoint(at(i), pts[i].flags & kPtOnCurve);
        else sink.LineToMarked(at(i), pts[i].flags & kPtOnCurve);
      }
      if (cubic) splines.Close();
      else sink.Close();
    }
    s = e + 1;
  }
  sink.End();
}

// Keeps metrics, box and instructions in the source's own units, without applying scale. Points
// and contour ends are stored for kind 1 alone, and a glyph of kind 0 gets no data and returns 0.
// ImportDeviceWidths later fills the extra bytes of this record.
int32_t TTF_IMPORTER::CopyGlyphTrueTypeData(FONT* font, GLYPH* glyph, TTGLYPH* source, uint32_t /*options*/) {
  if (!font || !glyph || !source || source->GetKind() == 0) return 0;
  auto data = std::make_unique<TTSOURCE>();
  data->advance = static_cast<uint16_t>(source->advanceWidth);
  data->sideBearing = source->leftSideBearing;
  data->vAdvance = static_cast<uint16_t>(source->advanceHeight);
  data->vSideBearing = source->topSideBearing;
  data->flag = static_cast<uint8_t>(source->yPels);
  data->box = BOUNDS{source->xMin, source->yMin, source->xMax, source->yMax};
  if (source->GetKind() == 1) {
    const size_t contours = std::min<size_t>(source->endPtsOfContours.size(), kMaxPoints);
    data->endPoints.assign(source->endPtsOfContours.begin(), source->endPtsOfContours.begin() + contours);
    const size_t points = std::min<size_t>(source->points.size(), kMaxPoints);
    data->points.reserve(points);
    for (size_t i = 0; i < points; ++i) {
      const TTPOINT& p = source->points[i];
      data->points.push_back({static_cast<uint8_t>(p.flags & kPtOnCurve), p.x, p.y});
    }
  }
  const size_t length = std::min<size_t>(source->instructions.size(), kMaxPoints);
  data->instructions.assign(source->instructions.begin(), source->instructions.begin() + length);
  glyph->ttSource = std::move(data);
  return 1;
}
