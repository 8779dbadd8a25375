// CPercent: a percentage shown as a blue bar inside a sunken frame; the progress dialog
// subclasses one of its statics with it and sets the percentage directly before redrawing.
#pragma once

#include <cstdint>

#include "platform/ui/wnd.h"

class CPercent : public plat::Wnd {
public:
  CPercent() = default;
  ~CPercent() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  // Drawn as given; the caller keeps it within 0..100.
  int32_t percent = 0;

  // The bar area and its blue part for a client rectangle (inside the 2-pixel frame).
  static plat::Rect BarArea(const plat::Rect& client) {
    return {client.left + 2, client.top + 2, client.right - 2, client.bottom - 2};
  }
  static int32_t FilledRight(const plat::Rect& bar, int32_t percent) {
    return bar.left + bar.Width() * percent / 100;
  }

private:
  void OnPaint();
};
