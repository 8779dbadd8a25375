/*
 * Paints a framed swatch and lets a left-button release inside the control open the colour
 * chooser. The release goes through Click, which stores the answer with SetColor before it
 * notifies the parent, so a BN_CLICKED handler already reads the new colour from GetColor.
 */
#include "ui/dialogs/color_button.h"

#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/sys_colors.h"
#include "platform/ui/common_dialogs.h"

using namespace plat;

CColorButton::CColorButton() = default;

CColorButton::~CColorButton() {
  if (IsWindow()) DestroyWindow();
}

const MessageMap* CColorButton::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CColorButton::OnPaintMsg>(WM_PAINT),
      MapMessage<&CColorButton::OnLButtonUp>(WM_LBUTTONUP),
      MapMessage<&CColorButton::OnEraseBkgnd>(WM_ERASEBKGND),
  };
  static constexpr MessageMap map{&Wnd::ThisMap, entries};
  return &map;
}

void CColorButton::SetColor(ColorRef colour) {
  // Only the three colour bytes are kept: 0xFF123456 is stored as 0x123456.
  colour_ = colour & 0xFFFFFF;
  // No erase is needed, since OnPaintMsg fills the whole client area itself.
  if (IsWindow()) Invalidate(false);
}

void CColorButton::Click() {
  if (other_.empty() || !IsWindowEnabled()) return;
  const std::optional<ColorRef> chosen = Dialogs().ChooseColor(colour_, GetParent());
  if (!chosen) return;
  SetColor(*chosen);
  NotifyParent(BN_CLICKED);
}

void CColorButton::OnLButtonUp(uint32_t, Point p) {
  if (GetClientRect().Contains(p)) Click();
}

void CColorButton::OnPaintMsg() {
  PaintDC paint(this);
  const Rect client = GetClientRect();
  const Brush face = Brush::Solid(GetSysColor(COLOR_BTNFACE));
  paint->FillRect(client, &face);
  const Brush shadow = Brush::Solid(GetSysColor(COLOR_BTNSHADOW));
  paint->FrameRect(client, &shadow);
  Rect swatch = client;
  // Three pixels go from each side, so a client area 6 pixels wide leaves no swatch, just the face
  // and its frame.
  swatch.Inflate(-3, -3);
  if (swatch.IsEmpty()) return;
  // A disabled control hides its colour behind grey, but colour_ keeps it.
  const Brush ink = Brush::Solid(IsWindowEnabled() ? colour_ : GetSysColor(COLOR_GRAYTEXT));
  paint->FillRect(swatch, &ink);
  const Brush black = Brush::Solid(0);
  paint->FrameRect(swatch, &black);
}
