/*
 * Paints the stored percentage as a blue bar on grey, sized from the client rectangle at each
 * WM_PAINT.
 */
#include "ui/dialogs/percent.h"

#include <utility>

#include "platform/gdi/gdi_objects.h"
#include "ui/draw_dc.h"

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
  CDrawDC draw;
  draw.AttachDC(dc.Get());
  Rect c = GetClientRect();
  if (c.left > c.right) std::swap(c.left, c.right);
  if (c.top > c.bottom) std::swap(c.top, c.bottom);
  draw.BevelSunken2(c);
  const Rect bar = BarArea(c);
  // A bar from x = 2 that is 200 wide splits at 2 + 200 * 25 / 100 = 52 for 25 percent.
  const int32_t split = FilledRight(bar, percent);
  const Brush blue = Brush::Solid(Rgb(0, 0, 255)), grey = Brush::Solid(Rgb(128, 128, 128));
  dc->FillRect({bar.left, bar.top, split, bar.bottom}, &blue);
  dc->FillRect({split, bar.top, bar.right, bar.bottom}, &grey);
  // dc still owns the context, so draw lets go of it first.
  draw.drawDC = nullptr;
}
