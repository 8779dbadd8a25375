// CCheckButton: an owner-drawn button showing one picture and keeping a check state of its
// own, drawn as a push button that stays down while set (flat: as a toolbar button). The
// tool-options bar uses them for its paste and selection modes; dialog code may treat it as a
// check box through BM_GETCHECK and BM_SETCHECK.
#pragma once

#include <cstdint>

#include "platform/ui/wnd.h"

namespace plat {
class Picture;
}

class CCheckButton : public plat::Wnd {
public:
  ~CCheckButton() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  // Light grey (0xC0C0C0) in the picture is transparent. A second call replaces the picture.
  void SetBitmap(uint32_t bitmapId);
  int32_t GetCheck() const { return checkState; }
  void SetCheck(int32_t state);
  virtual void DrawItem(plat::DC& dc, const plat::Rect& rect);

  int32_t tracking = 0;
  int32_t inside = 0;
  int32_t checkState = 0;
  const plat::Picture* image = nullptr;
  int32_t autoToggle = 0;
  int32_t flat = 0;

private:
  int32_t OnCreateMsg(plat::CreateStruct* cs);
  void OnPaintMsg();
  void OnLButtonDown(uint32_t flags, plat::Point p);
  void OnMouseMove(uint32_t flags, plat::Point p);
  void OnLButtonUp(uint32_t flags, plat::Point p);
  plat::LRESULT OnGetCheck(plat::WPARAM, plat::LPARAM) { return checkState; }
  plat::LRESULT OnSetCheck(plat::WPARAM wParam, plat::LPARAM);
  plat::LRESULT OnEraseBkgnd(plat::WPARAM, plat::LPARAM) { return 1; }
  void DrawImage(plat::DC& dc, int32_t x, int32_t y, bool enabled) const;
};
