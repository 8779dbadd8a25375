// CColorButton: the colour control of the parameter dialogs. It shows its colour as a swatch;
// a click offers the colour dialog (its "Other..." entry) and tells the parent (BN_CLICKED)
// when the colour changed. It takes the place of a template push button.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/wnd.h"

class CColorButton : public plat::Wnd {
public:
  CColorButton();
  ~CColorButton() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  void SetColor(plat::ColorRef colour);
  plat::ColorRef GetColor() const { return colour_; }
  // The entry that opens the colour dialog; without one a click changes nothing.
  void EnableOtherButton(std::string label) { other_ = std::move(label); }
  const std::string& OtherLabel() const { return other_; }
  // What a click does.
  void Click();

private:
  void OnPaintMsg();
  void OnLButtonUp(uint32_t flags, plat::Point p);
  plat::LRESULT OnEraseBkgnd(plat::WPARAM, plat::LPARAM) { return 1; }

  plat::ColorRef colour_ = 0;
  std::string other_;
};
