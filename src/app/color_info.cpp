/*
 * Shows a live read-out by polling: a timer started with the dialog asks the static source for a
 * view, swaps in that view's colour strip when the pointer is over it, and has the result fill an
 * SColorMeterInfo. Show compares it with stored_, the last read-out shown, and stops there if
 * nothing changed. Otherwise it updates the controls, and SetText and ShowItems again skip those
 * already in the right state.
 */
#include "app/color_info.h"

#include <cstdlib>
#include <string>

#include "editor/views/color_strip.h"
#include "pixmap/core/color_rgba.h"
#include "resources/kv_res.h"

using namespace plat;

bool SameColorMeter(const SColorMeterInfo& a, const SColorMeterInfo& b) {
  return a.hasAlpha == b.hasAlpha && a.hasColor == b.hasColor && a.color.Word() == b.color.Word() &&
         a.hiddenMask == b.hiddenMask && a.imageX == b.imageX && a.imageY == b.imageY && a.shownX == b.shownX &&
         a.shownY == b.shownY && a.width == b.width && a.height == b.height;
}

CColorInfoPalette::Source CColorInfoPalette::source = nullptr;

CColorInfoPalette::CColorInfoPalette(Wnd* parent) : Dialog(IDD_COLOR_INFO, parent) {
  stored_ = SColorMeterInfo{};
  stored_.color = SColorRGBA::FromWord(0);
  stored_.hiddenMask = 0;
}

CColorInfoPalette::~CColorInfoPalette() {
  if (IsWindow()) DestroyWindow();
}

const MessageMap* CColorInfoPalette::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CColorInfoPalette::OnTimerMsg>(WM_TIMER),
      MapMessage<&CColorInfoPalette::OnDestroyMsg>(WM_DESTROY),
  };
  static constexpr MessageMap map{&Dialog::ThisMap, entries};
  return &map;
}

bool CColorInfoPalette::OnInitDialog() {
  Dialog::OnInitDialog();
  UpdateFromActiveView();
  SetTimer(kTimer, kPeriodMs);
  return false;
}

void CColorInfoPalette::OnDestroyMsg() { KillTimer(kTimer); }

void CColorInfoPalette::UpdateFromActiveView() {
  const CColorMeterMixIn* view = source ? source() : nullptr;
  // Without a view the panel is greyed but keeps its last numbers.
  EnableWindow(view != nullptr);
  if (view) UpdateFrom(SourceUnderPointer(*view));
}

const CColorMeterMixIn& CColorInfoPalette::SourceUnderPointer(const CColorMeterMixIn& source) {
  const auto* view = dynamic_cast<const CZoomView*>(&source);
  // The parameter hides the static source pointer here. A source that is not a CZoomView has no
  // strip to look for and is returned as it is.
  if (!view) return source;
  if (CColorWnd* strip = view->GetColorStrip(); strip && strip->IsWindow()) {
    Point p = GetCursorPos();
    strip->ScreenToClient(p);
    if (strip->GetClientRect().Contains(p)) return *strip;
  }
  return source;
}

void CColorInfoPalette::OnTimerMsg(uintptr_t id) {
  if (id != kTimer) return;
  const CColorMeterMixIn* view = source ? source() : nullptr;
  if (!view) return;
  // Made with the main frame, before any image window: greyed until a view reports.
  if (!IsWindowEnabled()) EnableWindow(true);
  UpdateFrom(SourceUnderPointer(*view));
}

void CColorInfoPalette::UpdateFrom(const CColorMeterMixIn& view) {
  if (!GetDlgItem(IDC_INFO_X)) return;
  SColorMeterInfo info;
  info.color = SColorRGBA::FromWord(0);
  info.hiddenMask = 0;
  view.FillColorMeter(info);
  Show(info);
}

void CColorInfoPalette::SetText(uint32_t id, const std::string& text) {
  if (Wnd* w = GetDlgItem(id); w && w->GetWindowText() != text) {
    w->SetWindowText(text);
    ++writes_;
  }
}

void CColorInfoPalette::SetNumber(uint32_t id, int32_t value) {
  const Wnd* w = GetDlgItem(id);
  if (!w) return;
  const std::string text = w->GetWindowText();
  char* end = nullptr;
  const long shown = std::strtol(text.c_str(), &end, 10);
  // The end test tells an empty field from a shown 0: strtol gives 0 for both, and without it a
  // value of 0 would never replace empty text.
  if (end != text.c_str() && shown == value) return;
  SetText(id, std::to_string(value));
}

void CColorInfoPalette::ShowItems(std::initializer_list<uint32_t> ids, bool show) {
  // SW_SHOWNA shows a control without activating it, so a timer tick does not disturb the active
  // window.
  for (uint32_t id : ids)
    if (Wnd* w = GetDlgItem(id); w && w->IsWindowVisible() != show) w->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
}

void CColorInfoPalette::Show(const SColorMeterInfo& info) {
  if (SameColorMeter(info, stored_)) return;
  stored_ = info;
  SetNumber(IDC_INFO_X, info.shownX);
  SetNumber(IDC_INFO_Y, info.shownY);
  SetNumber(IDC_INFO_H, info.height);
  SetNumber(IDC_INFO_W, info.width);
  // Each hiddenMask bit hides one field: a mask of 12 (4 + 8) hides width and height and leaves X
  // and Y.
  ShowItems({IDC_INFO_X}, !(info.hiddenMask & 1));
  ShowItems({IDC_INFO_Y}, !(info.hiddenMask & 2));
  ShowItems({IDC_INFO_W}, !(info.hiddenMask & 4));
  ShowItems({IDC_INFO_H}, !(info.hiddenMask & 8));
  if (info.hasAlpha) {
    SetText(IDC_INFO_ALPHA, std::to_string(info.color.alpha));
    ShowItems({IDC_INFO_DARK_ICON, IDC_INFO_DARK_MARK, IDC_INFO_DARKNESS}, false);
    ShowItems({IDC_INFO_ALPHA_ICON, IDC_INFO_ALPHA_MARK, IDC_INFO_ALPHA}, true);
  } else {
    // Whole-number division drops the fraction: a darkness of 128 gives 12800 / 255 = 50%.
    SetText(IDC_INFO_DARKNESS, std::to_string(ColorDarkness(info.color) * 100 / 255) + "%");
    ShowItems({IDC_INFO_DARK_ICON, IDC_INFO_DARK_MARK, IDC_INFO_DARKNESS}, true);
    ShowItems({IDC_INFO_ALPHA_ICON, IDC_INFO_ALPHA_MARK, IDC_INFO_ALPHA}, false);
  }
  const bool colour = info.hasColor != 0;
  if (colour) {
    // A fully transparent pixel has no meaningful colour, so its three numbers are blanked while
    // their marks stay shown.
    const bool empty = info.hasAlpha && info.color.alpha == 0;
    SetText(IDC_INFO_RED, empty ? "" : std::to_string(info.color.red));
    SetText(IDC_INFO_GREEN, empty ? "" : std::to_string(info.color.green));
    SetText(IDC_INFO_BLUE, empty ? "" : std::to_string(info.color.blue));
  }
  // The texts are set before this so that fields coming back into view already hold the new
  // numbers; without colour the old texts stay, hidden.
  ShowItems({IDC_INFO_COLOR_ICON, IDC_INFO_RED_MARK, IDC_INFO_GREEN_MARK, IDC_INFO_BLUE_MARK, IDC_INFO_RED,
             IDC_INFO_GREEN, IDC_INFO_BLUE},
            colour);
}
