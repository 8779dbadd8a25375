/*
 * Draws guide lines with their icons and lets the mouse drag them. The list passes a press to the
 * first line hit in a group that counts, and remembers group and line as active until the release,
 * so moves and releases act on a drag only after MouseDown has started one. During a drag only the
 * line's `current` changes; EndDrag hands the whole distance to MoveBy, where the derived class
 * applies it. Drawing, hit testing and invalidation take their place from ShownPosition, so they
 * follow the drag before the real position changes.
 */
#include "editor/views/hot_lines.h"

#include "platform/core/app_settings.h"
#include "platform/ui/cursor.h"
#include "platform/ui/wnd.h"
#include "ui/draw_dc.h"

using namespace plat;

namespace {

constexpr int32_t kLegendCell = 9;
constexpr int32_t kLegendInset = 7;
constexpr ColorRef kDotGrey = 0x808080;

Rect Widened(Rect r, int32_t dx, int32_t dy) {
  r.left -= dx;
  r.right += dx;
  r.top -= dy;
  r.bottom += dy;
  return r;
}

// Without a live window the rectangle is empty, and Draw then paints no line.
Rect ClientOf(const Wnd* w) { return w && w->IsWindow() ? w->GetClientRect() : Rect{}; }

}  // namespace

// ---- one line ----

CHotLine::CHotLine(Wnd* owner, bool vertical, int32_t legendIndex)
    : owner(owner), vertical(vertical ? 1 : 0), legendIndex(legendIndex), legend(kLegendCell, kHotLineLegendStrip) {}

CHotLine::~CHotLine() = default;

int32_t CHotLine::TrackPosition(Point p, int32_t modifiers) const {
  (void)modifiers;
  // A thick line is held by its middle.
  const int32_t t = GetThickness();
  if (t > 1) (vertical ? p.x : p.y) += t / 2;
  ConvertPoint(p);
  return vertical ? p.x : p.y;
}

// Starting `current` at the line's own position makes a press without a move end as MoveBy(0). A
// Shift press does its work here at once, yet still sets `dragging`, so that the release is taken
// too.
void CHotLine::BeginDrag(Point p, int32_t modifiers) {
  start = current = GetPosition();
  dragging = 1;
  pressModifiers = static_cast<uint16_t>(modifiers);
  if (IsShiftDrag(modifiers)) {
    Invalidate();
    OnShiftPress(p, modifiers);
    Invalidate();
  } else {
    OnDragStart(p, modifiers);
  }
}

void CHotLine::Drag(Point p, int32_t modifiers) {
  // The modifiers of the press decide, so pressing or releasing Shift during the drag changes
  // nothing.
  if (!dragging || IsShiftDrag(pressModifiers)) return;
  // Invalidated on both sides of the change: first where the line was, then where it is now.
  Invalidate();
  current = TrackPosition(p, modifiers);
  Invalidate();
}

// A drag from 40 to 55 calls MoveBy(15). The distance and the Control state must be read before
// the fields are reset; OnDragEnd runs after that and sees the line at rest.
void CHotLine::EndDrag() {
  if (!IsShiftDrag(pressModifiers)) MoveBy(current - start, IsControlDrag(pressModifiers));
  dragging = 0;
  current = start = 0;
  pressModifiers = 0;
  OnDragEnd();
}

// Grows far more slowly than the real thickness: 4 draws as 1, 5 as 2 and 10 as 3.
int32_t CHotLine::DrawnThickness() const {
  const int32_t t = GetThickness();
  const SAppSettings* settings = AppSettings();
  if (t < 3 || (settings && settings->Editor.OnePixelWideLine)) return 1;
  return t / 5 + 1;
}

// The line is centred on its position, so an even thickness comes out one pixel wider: at 50, both
// 2 and 3 span 49 to 52.
Rect CHotLine::LineRect() const {
  const Rect client = ClientOf(owner);
  const int32_t p = ShownPosition(), t = DrawnThickness();
  if (vertical) return {p - t / 2, client.top, p + t / 2 + 1, client.bottom};
  return {client.left, p - t / 2, client.right, p + t / 2 + 1};
}

Rect CHotLine::LegendRect() const {
  const Rect client = ClientOf(owner);
  const int32_t p = ShownPosition();
  return vertical ? legend.GetItemRect(p, client.top + kLegendInset) : legend.GetItemRect(client.left + kLegendInset, p);
}

// A dragged line is hit wherever the pointer is. Otherwise the body counts only with `hover` set,
// and has 2 pixels of slack across the line but none along it; the icon has slack on all sides.
int32_t CHotLine::HitTest(Point p) const {
  if (dragging) return 1;
  if (hover && Widened(LineRect(), vertical ? 2 : 0, vertical ? 0 : 2).Contains(p)) return 1;
  if (Widened(LegendRect(), 2, 2).Contains(p)) return 2;
  return 0;
}

void CHotLine::Invalidate() const {
  if (!owner || !owner->IsWindow()) return;
  const Rect line = LineRect(), icon = LegendRect();
  owner->InvalidateRect(&line, false);
  owner->InvalidateRect(&icon, false);
}

void CHotLine::Draw(CDrawDC& dc, const Rect& area, bool toEdges, ColorRef colour) {
  const Rect clip = toEdges ? ClientOf(owner) : Intersect(area, ClientOf(owner));
  Rect r = LineRect();
  if (vertical) {
    r.top = clip.top;
    r.bottom = clip.bottom;
  } else {
    r.left = clip.left;
    r.right = clip.right;
  }
  r = Intersect(r, clip);
  if (!r.IsEmpty()) {
    // Every other pixel in the group's colour, grey between, so the guide shows on any image.
    static const Brush dots = Brush::MonoPattern({0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA});
    // A monochrome pattern brush paints in the DC's text and background colours, so both are set
    // for the fill and then put back.
    const ColorRef text = dc.SetTextColor(colour);
    const ColorRef back = dc.SetBkColor(kDotGrey);
    dc.FillRectBrush(r, &dots);
    dc.SetTextColor(text);
    dc.SetBkColor(back);
  }
  if (!toEdges) return;
  const Rect icon = LegendRect();
  legend.DrawItem(dc, icon, legendIndex, (icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2, SRCCOPY);
}

uint32_t CHotLine::CursorId(int32_t modifiers) const {
  const int32_t m = dragging ? pressModifiers : modifiers;
  // Both modifiers together are tested first, or the Shift cursor would hide the combined one.
  const bool shift = IsShiftDrag(m), control = IsControlDrag(m);
  const int32_t k = vertical ? 0 : 1;
  if (shift && control) return kHotLineCursorShiftControl[k];
  if (shift) return kHotLineCursorShift[k];
  if (control) return kHotLineCursorControl[k];
  return kHotLineCursorPlain[k];
}

// ---- a group ----

CHotLinesGroup::~CHotLinesGroup() = default;

CHotLine* CHotLinesGroup::HitTest(Point p, int32_t* code) const {
  // Lines are drawn first to last, so searching backwards finds the one on top. `code` is written
  // only on a hit.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (const int32_t c = (*it)->HitTest(p)) {
      if (code) *code = c;
      return it->get();
    }
  return nullptr;
}

void CHotLinesGroup::Draw(CDrawDC& dc, const Rect& area, bool toEdges) {
  const ColorRef colour = GetLineColor();
  for (auto& line : lines) line->Draw(dc, area, toEdges, colour);
}

std::vector<Rect> CHotLinesGroup::Rects() const {
  std::vector<Rect> out;
  for (const auto& line : lines) {
    out.push_back(line->LineRect());
    out.push_back(line->LegendRect());
  }
  return out;
}

// ---- the list ----

CHotLine* CHotLinesList::HitLine(Point p, CHotLinesGroup** group) const {
  for (const auto& g : groups) {
    if (!Counts(*g)) continue;
    // Must come before the group's HitTest, which ignores a line's body while `hover` is 0.
    for (auto& line : g->lines) line->hover = 1;
    if (CHotLine* line = g->HitTest(p)) {
      if (group) *group = g.get();
      return line;
    }
  }
  return nullptr;
}

bool CHotLinesList::MouseDown(Point p, int32_t modifiers) {
  CHotLinesGroup* group = nullptr;
  CHotLine* line = HitLine(p, &group);
  if (!line) return false;
  activeGroup = group;
  group->active = line;
  line->BeginDrag(p, modifiers);
  return true;
}

bool CHotLinesList::MouseMove(Point p, int32_t modifiers) {
  // A running drag takes each move, even off the line; otherwise the answer is only whether the
  // pointer is over a line.
  if (CHotLine* line = ActiveLine(); line && line->dragging) {
    line->Drag(p, modifiers);
    return true;
  }
  return HitLine(p, nullptr) != nullptr;
}

bool CHotLinesList::MouseUp(Point p, int32_t modifiers) {
  (void)p;
  (void)modifiers;
  CHotLine* line = ActiveLine();
  if (!line || !line->dragging) return false;
  line->EndDrag();
  // The group's pointer is cleared first because it is reached through activeGroup.
  activeGroup->active = nullptr;
  activeGroup = nullptr;
  return true;
}

bool CHotLinesList::SetCursor(Point p, int32_t modifiers) {
  CHotLine* line = ActiveLine();
  if (!line || !line->dragging) line = HitLine(p, nullptr);
  if (line) {
    plat::SetCursor(LoadCursor(line->CursorId(modifiers)));
    return true;
  }
  // With showAll set the list takes the cursor everywhere, showing an arrow away from the lines.
  if (showAll) {
    plat::SetCursor(LoadCursor(IDC_ARROW));
    return true;
  }
  return false;
}

void CHotLinesList::Draw(CDrawDC& dc, const Rect& area, bool toEdges) {
  for (auto& g : groups)
    if (Counts(*g)) g->Draw(dc, area, toEdges);
}

// Unlike Draw, this includes groups that do not count, so the lines of a group just disabled are
// painted over.
void CHotLinesList::Invalidate() const {
  if (!view || !view->IsWindow()) return;
  for (const auto& g : groups)
    for (const Rect& r : g->Rects()) view->InvalidateRect(&r, false);
}
