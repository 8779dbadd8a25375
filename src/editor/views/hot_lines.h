// Guide lines over a view: horizontal or vertical lines the user drags, each with a small icon
// at the window's edge. A view keeps one list of groups of lines and asks it first on every
// mouse event; what a line's position means, a group's colour and when it is enabled is up to
// the classes derived from these.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/gdi/gdi_objects.h"
#include "ui/small_digits.h"

class CDrawDC;

namespace plat {
class Cursor;
class Wnd;
}  // namespace plat

// The strip of legend icons, cells 9 pixels high.
inline constexpr uint32_t kHotLineLegendStrip = 347;
// Cursors over a line by the modifiers held: vertical line, then horizontal.
inline constexpr uint32_t kHotLineCursorShiftControl[2] = {193, 189};
inline constexpr uint32_t kHotLineCursorShift[2] = {194, 191};
inline constexpr uint32_t kHotLineCursorControl[2] = {195, 190};
inline constexpr uint32_t kHotLineCursorPlain[2] = {196, 192};

class CHotLine {
public:
  // vertical: a line at an x position, else at a y position (client coordinates).
  CHotLine(plat::Wnd* owner, bool vertical, int32_t legendIndex);
  virtual ~CHotLine();
  CHotLine(const CHotLine&) = delete;
  CHotLine& operator=(const CHotLine&) = delete;

  virtual int32_t GetThickness() const { return 1; }
  // Lets a line snap or limit the dragged point.
  virtual void ConvertPoint(plat::Point& p) const { (void)p; }
  virtual void OnDragEnd() {}
  virtual int32_t GetPosition() const = 0;
  // The position in image units for the Info read-out; false when the line has none.
  virtual bool GetImagePosition(int32_t& value) const {
    (void)value;
    return false;
  }
  virtual void MoveBy(int32_t distance, bool control) = 0;
  virtual void OnShiftPress(plat::Point p, int32_t modifiers) {
    (void)p;
    (void)modifiers;
  }
  virtual void OnDragStart(plat::Point p, int32_t modifiers) {
    (void)p;
    (void)modifiers;
  }
  virtual int32_t TrackPosition(plat::Point p, int32_t modifiers) const;
  virtual bool IsControlDrag(int32_t modifiers) const { return (modifiers & 0x1000) != 0; }
  virtual bool IsShiftDrag(int32_t modifiers) const { return (modifiers & 0x200) != 0; }
  virtual void BeginDrag(plat::Point p, int32_t modifiers);
  virtual void EndDrag();

  // A move while dragging: the line follows, unless the press held Shift.
  void Drag(plat::Point p, int32_t modifiers);
  // 1 on the line (or while dragging), 2 on its icon, else 0.
  int32_t HitTest(plat::Point p) const;
  // The thickness drawn on screen.
  int32_t DrawnThickness() const;
  // Where it is drawn: the dragged place while dragging.
  int32_t ShownPosition() const { return dragging ? current : GetPosition(); }
  plat::Rect LineRect() const;
  plat::Rect LegendRect() const;
  void Invalidate() const;
  // Across `area`, or across the whole client area with `toEdges`, then its icon.
  void Draw(CDrawDC& dc, const plat::Rect& area, bool toEdges, plat::ColorRef colour);
  // The cursor for the modifiers: the press's while dragging.
  uint32_t CursorId(int32_t modifiers) const;

  plat::Wnd* owner;
  int32_t vertical;
  int32_t legendIndex;
  // Shown over the view and so taken by a press on its body; set by the list for enabled groups.
  int32_t hover = 0;
  int32_t dragging = 0;
  int32_t current = 0;
  int32_t start = 0;
  uint16_t pressModifiers = 0;
  StSmallLegend legend;
};

class CHotLinesGroup {
public:
  explicit CHotLinesGroup(plat::Wnd* owner) : owner(owner) {}
  virtual ~CHotLinesGroup();
  CHotLinesGroup(const CHotLinesGroup&) = delete;
  CHotLinesGroup& operator=(const CHotLinesGroup&) = delete;

  virtual bool IsEnabled() const = 0;
  virtual plat::ColorRef GetLineColor() const = 0;

  void Add(std::unique_ptr<CHotLine> line) { lines.push_back(std::move(line)); }
  // The first line hit, tested from the last; its hit code in `code`.
  CHotLine* HitTest(plat::Point p, int32_t* code = nullptr) const;
  void Draw(CDrawDC& dc, const plat::Rect& area, bool toEdges);
  // The lines' and icons' rectangles.
  std::vector<plat::Rect> Rects() const;

  plat::Wnd* owner;
  CHotLine* active = nullptr;
  int32_t showAlways = 0;
  std::vector<std::unique_ptr<CHotLine>> lines;
};

class CHotLinesList {
public:
  explicit CHotLinesList(plat::Wnd* view) : view(view) {}
  CHotLinesList(const CHotLinesList&) = delete;
  CHotLinesList& operator=(const CHotLinesList&) = delete;

  void Add(std::unique_ptr<CHotLinesGroup> group) { groups.push_back(std::move(group)); }
  bool IsEmpty() const { return groups.empty(); }
  // Each answers whether the list took the event.
  bool MouseDown(plat::Point p, int32_t modifiers);
  bool MouseMove(plat::Point p, int32_t modifiers);
  bool MouseUp(plat::Point p, int32_t modifiers);
  bool SetCursor(plat::Point p, int32_t modifiers);
  void Draw(CDrawDC& dc, const plat::Rect& area, bool toEdges);
  // Every line's and icon's rectangle as one region.
  void Invalidate() const;
  CHotLine* ActiveLine() const { return activeGroup ? activeGroup->active : nullptr; }

  plat::Wnd* view;
  CHotLinesGroup* activeGroup = nullptr;
  int32_t showAll = 0;
  std::vector<std::unique_ptr<CHotLinesGroup>> groups;

private:
  bool Counts(const CHotLinesGroup& g) const { return showAll || g.IsEnabled(); }
  CHotLine* HitLine(plat::Point p, CHotLinesGroup** group) const;
};
