// CServiceButton: the small icon button of the parameter dialogs that picks up a tool. A click
// arms it (the drag cursor shows and the mouse stays captured); the next press, the moves and
// the release anywhere are its drag, reported to the drag operations. CColorPickerButton is the
// eyedropper beside a colour control: the drag samples the colour under the pointer into the
// control and tells the control's parent; a cancelled pick puts the old colour back.
#pragma once

#include <cstdint>

#include "platform/ui/wnd.h"

class CColorButton;
namespace plat {
class Cursor;
class Picture;
}

// The eyedropper's pictures: the drag cursor and the icons (normal, disabled).
inline constexpr uint32_t kEyedropperCursor = 161;
inline constexpr uint32_t kEyedropperIcon = 416;
inline constexpr uint32_t kEyedropperIconDisabled = 415;

// The rotate-measuring button's pictures: the drag cursor and the icons.
inline constexpr uint32_t kLevelCursor = 422;
inline constexpr uint32_t kLevelIcon = 421;
inline constexpr uint32_t kLevelIconDisabled = 420;

// The program's buttons draw the theme's push button when this is on.
void SetServiceButtonTheme(bool on);
bool ServiceButtonTheme();

class CServiceButton : public plat::Wnd {
public:
  CServiceButton();
  ~CServiceButton() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  // Drag operations; points in the button's client coordinates.
  virtual void OnDragMove(uint32_t flags, plat::Point p) {
    (void)flags;
    (void)p;
  }
  virtual void OnDragStart(uint32_t flags, plat::Point p) {
    (void)flags;
    (void)p;
  }
  virtual void OnDragEnd(uint32_t flags, plat::Point p) {
    (void)flags;
    (void)p;
  }
  virtual void DrawBackground(plat::DC& dc, const plat::Rect& rect);
  // Shrinks and shifts the rectangle for the icon.
  virtual void DrawFrame(plat::DC& dc, plat::Rect& rect, uint32_t itemState);
  virtual void DrawIcon(plat::DC& dc, const plat::Rect& rect, uint32_t itemState);
  // The system took the mouse away: back to idle.
  virtual void CancelMode();

  bool IsArmed() const { return armed != 0; }
  bool IsDragging() const { return dragging != 0; }

  int32_t frameless = 0;
  int32_t parentBackground = 0;
  const plat::Picture* icon = nullptr;
  const plat::Picture* disabledIcon = nullptr;
  int32_t iconWidth = 0, iconHeight = 0;
  int32_t pressed = 0;
  int32_t armed = 0;
  int32_t dragging = 0;
  int32_t captured = 0;
  int32_t iconId = -1;
  int32_t disabledIconId = -1;
  int32_t iconsLoaded = 0;
  int32_t pressOffsetX = 2, pressOffsetY = 2;
  const plat::Cursor* dragCursor = nullptr;

protected:
  void EndCapture();

private:
  void OnPaintMsg();
  void OnLButtonDown(uint32_t flags, plat::Point p);
  void OnMouseMove(uint32_t flags, plat::Point p);
  void OnLButtonUp(uint32_t flags, plat::Point p);
  bool OnSetCursorMsg(plat::Wnd* w, uint32_t hit, uint32_t msg);
  void OnCaptureChanged();
  plat::LRESULT OnEraseBkgnd(plat::WPARAM, plat::LPARAM) { return 1; }

  bool releasing_ = false;
};

class CColorPickerButton : public CServiceButton {
public:
  CColorPickerButton();
  void SetTarget(CColorButton* target);
  void OnDragStart(uint32_t flags, plat::Point p) override;
  void OnDragMove(uint32_t flags, plat::Point p) override;
  void OnDragEnd(uint32_t flags, plat::Point p) override;
  void CancelMode() override;
  // The colour of the program's own window pixels under a client point (black where none).
  plat::ColorRef GetScreenColor(plat::Point client) const;

  CColorButton* target = nullptr;
  plat::ColorRef savedColor = 0;
  plat::ColorRef pickedColor = 0;

private:
  void Notify(plat::ColorRef colour);
};

// The button of the rotate dialog that measures the slant of a line meant to be horizontal:
// the drag draws a rubber line, the release reports its angle in degrees (y down) to the
// parent, which reads `angle`.
class CHorizontalButton : public CServiceButton {
public:
  CHorizontalButton();
  void OnDragStart(uint32_t flags, plat::Point p) override;
  void OnDragMove(uint32_t flags, plat::Point p) override;
  void OnDragEnd(uint32_t flags, plat::Point p) override;
  void CancelMode() override;

  double angle = 0.0;
  plat::Point startPoint;
  plat::Point endPoint;

private:
  // Drawn with NOTXOR, so drawing it twice takes it away again.
  void DrawRubberLine();
  // The top-level window the line is drawn on: the one under the start of the drag.
  uint64_t canvas_ = 0;
  bool lineShown_ = false;
};
