// LHiLoControl: a range inside 0..255 edited with two handles over a grey ramp (Remove
// Background's mapping). Created in place of a static 263 pixels wide, so that the ramp is 255
// pixels and a pixel is a unit. A drag holds the mouse capture and ends with one WM_COMMAND of
// the control's id to the parent, after the release.
#pragma once

#include <cstdint>

#include "platform/ui/wnd.h"

class LHiLoControl : public plat::Wnd {
public:
  static constexpr uint32_t kCommand = 1300;

  LHiLoControl();
  ~LHiLoControl() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  // Replaces the dialog's static of the id with the control; false when there is none.
  bool CreateInPlaceOf(plat::Wnd& dialog, uint32_t id);

  // Sets the hit and ramp rectangles from the client size (painting does it too).
  void Layout();
  // 1 low handle, 2 high handle, 3 the bar between them, 0 elsewhere.
  int32_t HitTest(plat::Point p) const;
  int32_t LowX() const;
  int32_t HighX() const;

  int32_t maxValue = 255;
  int32_t highMargin = 10;
  int32_t low = 10;
  plat::Rect lowRect, highRect, barRect, rampRect;
  int32_t dragging = 0;  // the part held
  int32_t grab = 0;

private:
  void OnPaintMsg();
  void OnLButtonDown(uint32_t flags, plat::Point p);
  void OnMouseMove(uint32_t flags, plat::Point p);
  void OnLButtonUp(uint32_t flags, plat::Point p);
  void OnCaptureChanged();
  bool OnSetCursorMsg(plat::Wnd* w, uint32_t hit, uint32_t msg);
  plat::LRESULT OnEraseBkgnd(plat::WPARAM, plat::LPARAM) { return 1; }
  void Drag(int32_t x);
  void EndDrag();
};
