// Outline operations of a glyph: flattening composites, placements, point and contour
// editing, component records and scaled points.
#include "truetype/sfnt/glyf.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace {

// One value for the whole process. ScaleValue reads it at each call, so a change affects the later
// scaling of every glyph and nothing already scaled.
int16_t g_targetEm = 1000;

// A hostile font can nest composites deeply or fan them out exponentially: a composite named
// again in one flattening is copied, not flattened again, and the walk stops following
// components past these limits.
constexpr size_t kMaxNesting = 64;
// Both budgets cover one whole GetOutline call, not each level: 4096 followed components and
// 4194304 copied points.
constexpr int32_t kComponentVisits = 1 << 12;
constexpr int64_t kPointsCopied = int64_t{1} << 22;
// GetNumPoints returns the size as int16_t, so 32767 is the largest count that does not turn
// negative. The editing methods refuse to grow past it too.
constexpr size_t kMaxOutlinePoints = 0x7FFF;

struct Outline {
  std::vector<TTPOINT> points;
  std::vector<uint16_t> ends;
};

// State shared by every level of one flattening. The path holds the composites now open, outermost
// first, and serves both as the cycle check and as the nesting depth.
struct Walk {
  std::vector<const TTGLYPH*> path;
  int32_t budget = kComponentVisits;
  int64_t pointBudget = kPointsCopied;
  // The composites flattened so far, before their placement: one named again is copied.
  std::unordered_map<const TTGLYPH*, Outline> flattened;

  bool OnPath(const TTGLYPH* g) const { return std::find(path.begin(), path.end(), g) != path.end(); }
};

// The component's glyph when it may be followed from the walk's current glyph.
TTGLYPH* Follow(glyfTABLE* table, const TTCOMPONENT& c, Walk& walk) {
  if (!table || c.glyphIndex >= table->GetGlyphCount()) return nullptr;
  TTGLYPH* child = table->GetGlyph(c.glyphIndex);
  // The order matters: a visit is paid for only when the child exists, is not on the path and the
  // nesting allows it. With 64 composites open no component is followed, simple ones included. The
  // point budget is tested before a copy and charged after it, so the last copy may overshoot it.
  if (!child || walk.OnPath(child) || walk.path.size() >= kMaxNesting || --walk.budget < 0 ||
      walk.pointBudget <= 0)
    return nullptr;
  return child;
}

// Multiplies by a F2Dot14 factor, where 0x4000 is 1.0. The shift rounds down, not towards zero:
// with 0x2000 (0.5), 3 becomes 1 and -1 stays -1.
int16_t Scaled(int32_t v, int16_t f) { return static_cast<int16_t>((v * f) >> 14); }

void Transform(std::vector<TTPOINT>& pts, const TTCOMPONENT& c) {
  // The uniform scale lives in its own field and wins over the matrix fields. Without any scale
  // flag the points stay as they are, whatever the fields hold.
  if (c.flags & kWeHaveAScale) {
    for (TTPOINT& p : pts) {
      p.x = Scaled(p.x, c.scale);
      p.y = Scaled(p.y, c.scale);
    }
  } else if (c.flags & (kWeHaveAnXAndYScale | kWeHaveATwoByTwo)) {
    for (TTPOINT& p : pts) {
      // Both old coordinates are saved first because y' also needs the old x. With xscale and
      // yscale 0, scale01 0x4000 and scale10 -0x4000, the point (10, 0) becomes (0, 10), a quarter
      // turn.
      const int32_t x = p.x, y = p.y;
      p.x = static_cast<int16_t>(Scaled(x, c.xscale) + Scaled(y, c.scale10));
      p.y = static_cast<int16_t>(Scaled(x, c.scale01) + Scaled(y, c.yscale));
    }
  }
}

// The offset of a component: its x/y values, or a placed point minus one of its own.
void Offset(const TTCOMPONENT& c, const std::vector<TTPOINT>& placed, const std::vector<TTPOINT>& own,
            int32_t& dx, int32_t& dy) {
  dx = dy = 0;
  if (c.flags & kArgsAreXYValues) {
    dx = c.arg1;
    dy = c.arg2;
  } else if (c.arg1 != 0 || c.arg2 != 0) {
    // The arguments are point numbers here, so they are read as unsigned. If placed point a is
    // (300, 100) and own point b is (50, 20), the offset is (250, 80), which lays b on a. A number
    // out of range leaves the offset at zero.
    const uint16_t a = static_cast<uint16_t>(c.arg1), b = static_cast<uint16_t>(c.arg2);
    if (a < placed.size() && b < own.size()) {
      dx = placed[a].x - own[b].x;
      dy = placed[a].y - own[b].y;
    }
  }
}

// Appends nothing for a glyph that is empty or fails to load, so its parent simply goes on without
// it. Both output vectors must come in empty, since a simple or already flattened glyph overwrites
// them.
void Flatten(TTGLYPH& g, Walk& walk, std::vector<TTPOINT>& pts, std::vector<uint16_t>& ends) {
  if (const auto known = walk.flattened.find(&g); known != walk.flattened.end()) {
    pts = known->second.points;
    ends = known->second.ends;
    walk.pointBudget -= static_cast<int64_t>(pts.size());
    return;
  }
  // Only an outline loaded by this call is released at the end; one that was already in memory may
  // carry edits and must stay.
  const bool loadedHere = !g.HasOutline() && g.kind != 0;
  if (loadedHere && g.LoadOutline() != 0) {
    g.FreeOutline();
    return;
  }
  if (g.kind == 1) {
    pts = g.points;
    ends = g.endPtsOfContours;
    walk.pointBudget -= static_cast<int64_t>(pts.size());
  } else if (g.kind == 2) {
    walk.path.push_back(&g);
    glyfTABLE* table = g.GetTable();
    for (const TTCOMPONENT& c : g.components) {
      TTGLYPH* child = Follow(table, c, walk);
      if (!child) continue;
      std::vector<TTPOINT> cp;
      std::vector<uint16_t> ce;
      Flatten(*child, walk, cp, ce);
      // An outline holds at most 32767 points: the components that do not fit are left out.
      if (pts.size() + cp.size() > kMaxOutlinePoints) break;
      // Scaling comes before Offset, because point matching compares the component's scaled points
      // with those already placed. The offset itself is therefore not scaled.
      Transform(cp, c);
      int32_t dx, dy;
      Offset(c, pts, cp, dx, dy);
      for (TTPOINT& p : cp) {
        p.x = static_cast<int16_t>(p.x + dx);
        p.y = static_cast<int16_t>(p.y + dy);
      }
      // A negative determinant means the component is mirrored, which turns its contours the other
      // way round. Reversing the points of each contour restores their direction. For example,
      // xscale -0x4000 with yscale 0x4000 gives -0x4000.
      if ((c.flags & kAnyScale) && static_cast<int16_t>(Scaled(c.yscale, c.xscale) - Scaled(c.scale10, c.scale01)) < 0) {
        size_t start = 0;
        for (uint16_t end : ce) {
          if (end < start || end >= cp.size()) break;
          std::reverse(cp.begin() + static_cast<ptrdiff_t>(start), cp.begin() + end + 1);
          start = size_t{end} + 1;
        }
      }
      // Contour ends are relative to the component, so they move up by the points already placed.
      // With 4 points placed, an end of 2 becomes 6. The base must be taken before the insertion.
      const size_t base = pts.size();
      for (uint16_t end : ce) ends.push_back(static_cast<uint16_t>(end + base));
      pts.insert(pts.end(), cp.begin(), cp.end());
    }
    walk.path.pop_back();
    // Kept unless it is the glyph asked for; the copy is paid too. What a cycle or a limit
    // left out of it stays out wherever it is named again.
    if (!walk.path.empty()) {
      walk.flattened.emplace(&g, Outline{pts, ends});
      walk.pointBudget -= static_cast<int64_t>(pts.size());
    }
  }
  if (loadedHere) g.FreeOutline();
}

}  // namespace

int16_t TTMATRIX::Determinant() const {
  return static_cast<int16_t>(((int32_t{d} * a) >> 14) - ((int32_t{b} * c) >> 14));
}

// Widened to 32 bits so that the product cannot overflow: 0x2000 times 0x2000 (0.5 squared) gives
// 0x1000, or 0.25.
int16_t MulF2Dot14(int16_t a, int16_t b) { return static_cast<int16_t>((int32_t{a} * b) >> 14); }

int16_t TTTargetEm() { return g_targetEm; }
void SetTTTargetEm(int16_t em) { g_targetEm = em; }
void ResetTTTargetEm() { g_targetEm = 1000; }

int32_t TTGLYPH::GetOutline(std::vector<TTPOINT>& outPoints, std::vector<uint16_t>& outEnds) {
  outPoints.clear();
  outEnds.clear();
  Walk walk;
  Flatten(*this, walk, outPoints, outEnds);
  state_ = kTTStateChanged;
  if (glyfTABLE* table = GetTable()) table->SetState(kTTStateChanged);
  return error_;
}

void TTGLYPH::Decompose() {
  if (kind != 2) return;
  if (LoadOutline() != 0) return;
  // Flattening goes into local vectors because GetOutline clears its outputs and still reads this
  // glyph's components. They replace the outline only afterwards.
  std::vector<TTPOINT> pts;
  std::vector<uint16_t> ends;
  GetOutline(pts, ends);
  kept = 1;
  boxAsRead = 0;
  points = std::move(pts);
  endPtsOfContours = std::move(ends);
  numberOfContours = static_cast<int16_t>(endPtsOfContours.size());
  components.clear();
  kind = 1;
}

int32_t TTGLYPH::GetComponentPlacements(std::vector<TTPLACEMENT>& out) {
  out.clear();
  if (kind != 2) return 0;
  const bool selfLoaded = !HasOutline();
  if (selfLoaded && LoadOutline() != 0) return 0;
  glyfTABLE* table = GetTable();
  std::vector<TTPOINT> placed;
  int32_t result = 1;
  for (const TTCOMPONENT& c : components) {
    TTGLYPH* child = table && c.glyphIndex < table->GetGlyphCount() ? table->GetGlyph(c.glyphIndex) : nullptr;
    if (!child || child == this || child->kind != 1) {
      result = 0;
      break;
    }
    const bool loadedHere = !child->HasOutline();
    if (loadedHere && child->LoadOutline() != 0) {
      child->FreeOutline();
      result = 0;
      break;
    }
    // Copied before the child's outline is released, and because scaling and placing must not
    // touch the child's own points.
    std::vector<TTPOINT> pts = child->points;
    if (loadedHere) child->FreeOutline();
    TTPLACEMENT record;
    record.glyphIndex = c.glyphIndex;
    if (c.flags & kWeHaveAScale) {
      record.xscale = record.yscale = c.scale;
    } else if (c.flags & (kWeHaveAnXAndYScale | kWeHaveATwoByTwo)) {
      // A two-by-two matrix with zero off-diagonal terms is a plain x/y scale and is accepted; any
      // other cannot be expressed by a placement.
      if (c.scale10 != 0 || c.scale01 != 0) {
        result = 0;
        break;
      }
      record.xscale = c.xscale;
      record.yscale = c.yscale;
    }
    Transform(pts, c);
    int32_t dx, dy;
    Offset(c, placed, pts, dx, dy);
    record.offset.flags = kPtOnCurve;
    record.offset.x = static_cast<int16_t>(dx);
    record.offset.y = static_cast<int16_t>(dy);
    for (TTPOINT& p : pts) {
      p.x = static_cast<int16_t>(p.x + dx);
      p.y = static_cast<int16_t>(p.y + dy);
    }
    // Points of earlier components are collected only so that Offset can match later components
    // against them.
    placed.insert(placed.end(), pts.begin(), pts.end());
    out.push_back(record);
  }
  if (selfLoaded) FreeOutline();
  // All or nothing: one unsuitable component discards the placements gathered before it.
  if (!result) out.clear();
  return result;
}

// Every editing method calls this before its range checks, because the counts they test against
// are those of the loaded outline. The outline is then marked as kept, and its stored box no
// longer counts as the one read.
void TTGLYPH::MarkEdited() {
  if (!HasOutline()) LoadOutline();
  kept = 1;
  boxAsRead = 0;
  state_ = kTTStateChanged;
}

void TTGLYPH::InsertPoint(int32_t at, const TTPOINT& point) {
  MarkEdited();
  if (at < 0 || at > GetNumPoints() || points.size() >= kMaxOutlinePoints) return;
  points.insert(points.begin() + at, point);
  // The new point joins the contour that held index at. With ends 3 and 7, inserting at 4 gives 3
  // and 8, so the point becomes the first of the second contour.
  for (uint16_t& end : endPtsOfContours)
    if (end >= at) ++end;
}

void TTGLYPH::DeletePoint(int32_t at) {
  MarkEdited();
  if (at < 0 || at >= GetNumPoints()) return;
  points.erase(points.begin() + at);
  for (uint16_t& end : endPtsOfContours)
    if (end >= at) --end;
}

int32_t TTGLYPH::AddContour(const TTPOINT* pts, int32_t count) {
  MarkEdited();
  // The sign of count is tested before the cast, which would turn a negative count into a huge
  // size. A refused call returns the unchanged contour count.
  if (!pts || count <= 0 || points.size() + static_cast<size_t>(count) > kMaxOutlinePoints) return numberOfContours;
  points.insert(points.end(), pts, pts + count);
  endPtsOfContours.push_back(static_cast<uint16_t>(points.size() - 1));
  numberOfContours = static_cast<int16_t>(endPtsOfContours.size());
  if (kind == 0) kind = 1;
  return numberOfContours;
}

void TTGLYPH::InsertContourPoints(const TTPOINT* pts, int32_t count, int32_t contour) {
  MarkEdited();
  if (!pts || count <= 0 || contour < 0 || contour >= static_cast<int32_t>(endPtsOfContours.size()) ||
      points.size() + static_cast<size_t>(count) > kMaxOutlinePoints)
    return;
  // The points go in front of the contour's first point. With ends 3 and 7, adding 2 points to
  // contour 1 inserts at 4 and moves its end to 9; earlier contours keep theirs.
  const int32_t at = contour == 0 ? 0 : endPtsOfContours[contour - 1] + 1;
  if (at > GetNumPoints()) return;
  points.insert(points.begin() + at, pts, pts + count);
  for (size_t k = static_cast<size_t>(contour); k < endPtsOfContours.size(); ++k)
    endPtsOfContours[k] = static_cast<uint16_t>(endPtsOfContours[k] + count);
}

void TTGLYPH::DeleteContour(int32_t contour) {
  MarkEdited();
  if (contour < 0 || contour >= static_cast<int32_t>(endPtsOfContours.size())) return;
  const int32_t start = contour == 0 ? 0 : endPtsOfContours[contour - 1] + 1;
  const int32_t end = endPtsOfContours[contour];
  if (end < start || end >= GetNumPoints()) return;
  const int32_t n = end - start + 1;
  points.erase(points.begin() + start, points.begin() + end + 1);
  endPtsOfContours.erase(endPtsOfContours.begin() + contour);
  // After the erase, index contour names the following contour, so the shift starts there. With
  // ends 3, 7 and 9, deleting contour 1 removes 4 points and leaves 3 and 5.
  for (size_t k = static_cast<size_t>(contour); k < endPtsOfContours.size(); ++k)
    endPtsOfContours[k] = static_cast<uint16_t>(endPtsOfContours[k] - n);
  numberOfContours = static_cast<int16_t>(endPtsOfContours.size());
}

void TTGLYPH::SetComponent(int32_t at, uint16_t glyphIndex, int16_t arg1, int16_t arg2, bool argsAreXY,
                           bool roundXYToGrid, bool useMyMetrics, int16_t xscale, int16_t yscale,
                           int16_t scale10, int16_t scale01) {
  MarkEdited();
  if (at < 0 || at > GetComponentCount()) return;
  if (at == GetComponentCount()) components.emplace_back();
  TTCOMPONENT& c = components[at];
  c.glyphIndex = glyphIndex;
  c.arg1 = arg1;
  c.arg2 = arg2;
  // The scale is stored in both forms, so that whichever flag is derived below finds its value in
  // the field that Transform reads.
  c.scale = xscale;
  c.xscale = xscale;
  c.scale10 = scale10;
  c.scale01 = scale01;
  c.yscale = yscale;
  int32_t f = 0;
  if (argsAreXY) f |= kArgsAreXYValues;
  if (roundXYToGrid) f |= kRoundXYToGrid;
  if (useMyMetrics) f |= kUseMyMetrics;
  // Offsets from -127 to 127 and point numbers from 0 to 127 stay in byte form; anything else asks
  // for words. Point numbers are compared unsigned, so a negative int16_t counts as a large
  // number.
  const bool words = argsAreXY ? (arg1 >= 128 || arg1 <= -128 || arg2 >= 128 || arg2 <= -128)
                               : (static_cast<uint16_t>(arg1) >= 128 || static_cast<uint16_t>(arg2) >= 128);
  if (words) f |= kArg1And2AreWords;
  // At most one scale flag is set, the smallest form that holds the values. Equal scales of 0x2000
  // give kWeHaveAScale, and equal scales of 0x4000 give none.
  if (scale10 != 0 || scale01 != 0) f |= kWeHaveATwoByTwo;
  else if (xscale != yscale) f |= kWeHaveAnXAndYScale;
  else if (xscale != 0x4000) f |= kWeHaveAScale;
  c.flags = f;
  kind = 2;
  // The glyph format marks a composite with a negative contour count.
  numberOfContours = -1;
}

bool TTGLYPH::GetComponent(int32_t at, uint16_t& glyphIndex, int16_t& arg1, int16_t& arg2, int32_t& argsAreXY,
                           int32_t& roundXYToGrid, int32_t& useMyMetrics, int16_t& xscale, int16_t& yscale,
                           int16_t& scale10, int16_t& scale01) const {
  const TTCOMPONENT* c = GetComponentRecord(at);
  if (!c) return false;
  glyphIndex = c->glyphIndex;
  arg1 = c->arg1;
  arg2 = c->arg2;
  argsAreXY = (c->flags & kArgsAreXYValues) ? -1 : 0;
  roundXYToGrid = (c->flags & kRoundXYToGrid) ? -1 : 0;
  useMyMetrics = (c->flags & kUseMyMetrics) ? -1 : 0;
  // With kWeHaveAScale the factor in force is scale, as in Transform, so it is reported for both
  // axes.
  xscale = (c->flags & kWeHaveAScale) ? c->scale : c->xscale;
  yscale = (c->flags & kWeHaveAScale) ? c->scale : c->yscale;
  scale10 = c->scale10;
  scale01 = c->scale01;
  return true;
}

int16_t TTGLYPH::ScaleValue(int16_t v) const {
  const int32_t u = unitsPerEm, t = TTTargetEm();
  if (t == u || u <= 0) return v;
  // Rounds to nearest, halves away from zero, with the same result for both signs. At 1000 over
  // 2048 units, 2 gives (2000 + 1024) / 2048 = 1 and -2 gives -1. The negative branch negates
  // first because integer division truncates towards zero.
  if (v >= 0) return static_cast<int16_t>((t * v + u / 2) / u);
  return static_cast<int16_t>(-((u / 2 - t * v) / u));
}

int32_t TTGLYPH::GetScaledPoints(TTPOINT* out, int32_t capacity) const {
  if (kind != 1 || unitsPerEm == 0 || !out || GetNumPoints() > capacity) return 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const TTPOINT& p = points[i];
    out[i].flags = p.flags & 0xFF;
    // Shifts the glyph so that its left edge xMin lands on the left side bearing before scaling:
    // with xMin 50 and a bearing of 80, x = 50 becomes 80.
    out[i].x = ScaleValue(static_cast<int16_t>(p.x + leftSideBearing - xMin));
    out[i].y = ScaleValue(p.y);
  }
  return GetNumPoints();
}

// Walks the component graph depth first with an explicit stack, so nesting costs no call depth. If
// C names simple glyph B (4 points, 1 contour) twice, C has 8 points, 2 contours and depth 1. If A
// names B and C, it has 12 points, 3 contours and depth 2. That takes 7 steps: 3 glyphs and 4
// component records.
void glyfTABLE::GetGlyphFigures(std::vector<TTGLYPHFIGURES>& out) {
  const int32_t count = GetGlyphCount();
  out.assign(static_cast<size_t>(count), {});
  enum : uint8_t { kUnseen, kOnPath, kDone };
  std::vector<uint8_t> mark(static_cast<size_t>(count), kUnseen);
  // The composites being summed, innermost last; each keeps its outline while it is here.
  struct Frame {
    TTGLYPH* glyph;
    int32_t index;
    size_t next;
    bool loadedHere;
  };
  std::vector<Frame> path;
  int64_t steps = 0;
  // A glyph's own figures; a composite goes on the path to gather its components'.
  auto enter = [&](int32_t i) {
    ++steps;
    // Marked before loading, so a glyph whose outline fails to load keeps zero figures and is not
    // tried again.
    mark[i] = kDone;
    TTGLYPH* g = GetGlyph(i);
    const bool loadedHere = !g->HasOutline() && g->kind != 0;
    if (loadedHere && g->LoadOutline() != 0) {
      g->FreeOutline();
      return;
    }
    TTGLYPHFIGURES& f = out[i];
    f.instructions = g->GetInstructionLength();
    if (g->kind == 2) {
      f.components = g->GetComponentCount();
      mark[i] = kOnPath;
      path.push_back({g, i, 0, loadedHere});
      return;
    }
    f.points = g->GetNumPoints();
    f.contours = g->kind == 1 ? std::max<int32_t>(g->numberOfContours, 0) : 0;
    if (loadedHere) g->FreeOutline();
  };
  auto add = [](TTGLYPHFIGURES& to, const TTGLYPHFIGURES& from) {
    auto sum = [](int32_t a, int32_t b) { return static_cast<int32_t>(std::min<int64_t>(int64_t{a} + b, INT32_MAX)); };
    to.depth = std::max(to.depth, from.depth);
    to.points = sum(to.points, from.points);
    to.contours = sum(to.contours, from.contours);
    to.instructions = sum(to.instructions, from.instructions);
  };
  for (int32_t root = 0; root < count; ++root) {
    if (mark[root] != kUnseen) continue;
    enter(root);
    while (!path.empty()) {
      Frame& top = path.back();
      if (top.next < top.glyph->components.size()) {
        // Copied out of the frame because enter may push onto path, and a reallocation would leave
        // top dangling.
        const int32_t parent = top.index;
        const int32_t child = top.glyph->components[top.next++].glyphIndex;
        ++steps;
        if (child >= count || mark[child] == kOnPath) continue;
        if (mark[child] == kUnseen) {
          enter(child);
          // A composite child is now the top frame; its figures reach the parent when that frame
          // is popped, so adding them here would count them twice.
          if (mark[child] == kOnPath) continue;
        }
        add(out[parent], out[child]);
        continue;
      }
      const Frame done = top;
      path.pop_back();
      // Depth has so far been the maximum of the components' depths. The glyph's own level is
      // added once, before its figures are passed to the parent or reused by later ones.
      out[done.index].depth += 1;
      mark[done.index] = kDone;
      if (done.loadedHere) done.glyph->FreeOutline();
      if (!path.empty()) add(out[path.back().index], out[done.index]);
    }
  }
  figureSteps_ = steps;
}
