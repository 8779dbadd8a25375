// A 6-pixel bar between two sibling panes of a parent window. Dragging it shows a halftone bar
// on the parent; the release moves the bar and both panes, within limits, and tells the parent
// with kSplitterMovedMessage. A horizontal bar linked to a vertical one opens its line where
// they meet.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi_objects.h"
#include "platform/ui/wnd.h"

inline constexpr uint32_t kSplitterMovedMessage = plat::WM_USER + 1001;
inline constexpr int32_t kSplitterBarSize = 6;

class CSmartSplitterBar : public plat::Wnd {
public:
  CSmartSplitterBar();
  ~CSmartSplitterBar() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  // Every bar is a child window.
  bool Create(uint32_t style, const plat::Rect& rect, plat::Wnd* parent, uint32_t id);
  // Places the bar between the panes (top and bottom, or left and right) and limits its
  // travel to their outer edges less the margins.
  void SetPanes(plat::Wnd* first, plat::Wnd* second);
  // After the panes were rearranged.
  virtual void OnSplitterMoved() {}

  CSmartSplitterBar* linkedBar = nullptr;
  plat::Wnd* invalidateWindow = nullptr;
  const plat::Cursor* verticalCursor = nullptr;
  const plat::Cursor* horizontalCursor = nullptr;
  plat::Rect barRect;       // the bar's rectangle in the parent's client coordinates when the drag began
  plat::Rect lastDragRect;  // the halftone drawn last
  plat::Rect dragRect;
  int32_t dragging = 0;
  plat::Wnd* pane1 = nullptr;
  plat::Wnd* pane2 = nullptr;
  int32_t minPos = 0, maxPos = 0;  // the bar's top (left) edge, in the parent's client coordinates
  int32_t horizontal = 1;
  int32_t minMargin = 0, maxMargin = 0;

private:
  int32_t OnCreate(plat::CreateStruct* cs);
  void OnPaint();
  bool OnSetCursorMsg(plat::Wnd* w, uint32_t hit, uint32_t msg);
  void OnLButtonDown(uint32_t flags, plat::Point p);
  void OnMouseMove(uint32_t flags, plat::Point p);
  void OnLButtonUp(uint32_t flags, plat::Point p);
  plat::LRESULT OnCaptureChanged(plat::WPARAM, plat::LPARAM);

  plat::Rect RectInParent(const plat::Wnd& w) const;
  // The halftone bar with its leading edge at the point (the bar's client coordinates).
  void DrawHalftone(plat::Point p);
  void InvertOnParent(const plat::Rect& r);
  void ArrangePanes();
  plat::Brush halftone_;
};

// A child window whose owner draws into it: painting only validates it.
class COwnDrawWnd : public plat::Wnd {
public:
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

private:
  void OnPaint();
};
