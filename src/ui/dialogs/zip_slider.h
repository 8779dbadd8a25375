// CZipSliderCtl: the slider of the parameter dialogs. It takes the place of a template trackbar,
// keeps the trackbar's range and position, paints itself from a pre-rendered track and a thumb
// picture, tracks the mouse itself, and posts WM_HSCROLL (SB_THUMBPOSITION) to its parent after
// every change made with the mouse. It can show the position in a buddy window and, while the
// thumb is held, in a tip.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gdi/bitmap.h"
#include "platform/ui/controls.h"

namespace plat {
class Cursor;
class Picture;
}

// Pictures of the default look: the track (383 x 7) and the thumb (15 x 11).
inline constexpr uint32_t kSliderTrackBitmap = 375;
inline constexpr uint32_t kSliderThumbBitmap = 376;
// Flags of SetBitmaps the dialogs pass: the track stretched across, starting half a thumb in.
inline constexpr uint32_t kSliderDialogFlags = 12;

class CZipSliderCtl : public plat::SliderCtrl {
public:
  CZipSliderCtl();
  ~CZipSliderCtl() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  plat::CtlClass NativeClass() const override { return plat::CtlClass::custom; }

  // Builds the look for the present client size; 0 ids take the default pictures.
  void SetBitmaps(uint32_t background, uint32_t thumb, uint32_t pressedThumb, uint32_t flags);
  // 0x10: a tip while the thumb is held; 0x20: the tip follows the thumb. Answers whether on.
  bool SetTipFlags(uint32_t flags);
  void SetBuddy(plat::Wnd* window) { buddy = window; }
  void UpdateBuddy();
  void SetPos(int32_t position, bool redraw);
  using plat::SliderCtrl::SetPos;
  void SetSliderCursor(uint32_t cursorId);
  virtual std::string GetTipText();

  plat::Rect GetThumbRect() const;
  // The position under a client point, clamped to the range.
  int32_t PosFromPoint(plat::Point p) const;
  bool HasLook() const { return background != nullptr; }
  bool TipShown() const;

  plat::Wnd* buddy = nullptr;
  const plat::Picture* thumb = nullptr;
  const plat::Picture* pressedThumb = nullptr;
  std::unique_ptr<plat::Surface> background;
  const plat::Cursor* cursor = nullptr;
  int32_t buttonDown = 0;
  int32_t thumbPressed = 0;
  int32_t vertical = 0;
  int32_t tipOn = 0;
  int32_t tipFollows = 0;
  plat::Rect client;

protected:
  void Sync() override;

private:
  void Notify();
  void ShowTip();
  void OnPaintMsg();
  void OnLButtonDown(uint32_t flags, plat::Point p);
  void OnMouseMove(uint32_t flags, plat::Point p);
  void OnLButtonUp(uint32_t flags, plat::Point p);
  bool OnSetCursorMsg(plat::Wnd* w, uint32_t hit, uint32_t msg);
  void OnKeyDownMsg(uint32_t key, uint32_t repeat, uint32_t flags);
  plat::LRESULT OnEraseBkgnd(plat::WPARAM, plat::LPARAM) { return 1; }

  std::unique_ptr<plat::ToolTipCtrl> tip_;
  int32_t thumbWidth_ = 15;
  int32_t thumbHeight_ = 11;
};
