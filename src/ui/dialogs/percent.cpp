#include "ui/dialogs/percent.h"

#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/sys_colors.h"

using namespace plat;

CPercent::~CPercent() {
  if (IsWindow()) DestroyWindow();
}

const MessageMap* CPercent::ThisMap() {
  static constexpr MsgEntry entries[] = {MapMessage<&CPercent::OnPaint>(WM_PAINT)};
  static constexpr MessageMap map{&Wnd::ThisMap, entries};
  return &map;
}

void CPercent::OnPaint() {
  PaintDC dc(this);
  const Rect c = GetClientRect();
  // The sunken frame: shadow above and left, highlight below and right, two pixels deep.
  auto edge = [&](int32_t inset, ColorRef topLeft, ColorRef bottomRight) {
    const Rect r{c.left + inset, c.top + inset, c.right - inset, c.bottom - inset};
    if (r.IsEmpty()) return;
    const Brush tl = Brush::Solid(topLeft), br = Brush::Solid(bottomRight);
    dc->FillRect({r.left, r.top, r.right, r.top + 1}, &tl);
    dc->FillRect({r.left, r.top, r.left + 1, r.bottom}, &tl);
    dc->FillRect({r.left, r.bottom - 1, r.right, r.bottom}, &br);
    dc->FillRect({r.right - 1, r.top, r.right, r.bottom}, &br);
  };
  edge(0, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
  edge(1, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
  const Rect bar = BarArea(c);
  if (bar.IsEmpty()) return;
  const int32_t split = FilledRight(bar, percent);
  const Brush blue = Brush::Solid(Rgb(0, 0, 255)), grey = Brush::Solid(Rgb(128, 128, 128));
  dc->FillRect({bar.left, bar.top, split, bar.bottom}, &blue);
  dc->FillRect({split, bar.top, bar.right, bar.bottom}, &grey);
}
