// Tooltip texts and tools, apart from the toolkit's tip window.
#include <algorithm>
#include <cstring>

#include "platform/ui/controls.h"
#include "platform/ui/ui_internal.h"

namespace plat {

std::string TipTextOf(const NMTTDISPINFO& info) {
  if (info.lpszText) return info.lpszText;
  return std::string(info.szText, strnlen(info.szText, sizeof info.szText));
}

std::string AskTipText(Wnd* owner, Wnd* from, uintptr_t id, bool isWindow) {
  if (!owner) return {};
  NMTTDISPINFO info;
  info.hdr.hwndFrom = from;
  info.hdr.idFrom = id;
  info.hdr.code = TTN_NEEDTEXT;
  info.uFlags = isWindow ? TTF_IDISHWND : 0;
  owner->SendMessage(WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&info.hdr));
  return TipTextOf(info);
}

ToolTipCtrl::Tool* ToolTipCtrl::Find(Wnd* window, uintptr_t id) {
  const uint64_t serial = window ? window->Serial() : 0;
  for (Tool& t : tools_)
    if (t.window == serial && t.id == id) return &t;
  return nullptr;
}

bool ToolTipCtrl::AddTool(Wnd* window, std::string_view text, const Rect* rect, uintptr_t id, uint32_t flags) {
  if (!IsWindow() || (!window && !(flags & TTF_TRACK))) return false;
  DelTool(window, id);
  tools_.push_back({window ? window->Serial() : 0, id, rect == nullptr, rect ? *rect : Rect{}, std::string(text), flags});
  return true;
}

void ToolTipCtrl::DelTool(Wnd* window, uintptr_t id) {
  const uint64_t serial = window ? window->Serial() : 0;
  std::erase_if(tools_, [&](const Tool& t) { return t.window == serial && t.id == id; });
}

void ToolTipCtrl::UpdateTipText(std::string_view text, Wnd* window, uintptr_t id) {
  if (Tool* t = Find(window, id)) t->text = std::string(text);
  if (IsTrackShown() && trackWindow_ == (window ? window->Serial() : 0) && trackId_ == id)
    internal::ShowTrackTip(*this, GetToolText(window, id), trackAt_);
}

std::string ToolTipCtrl::GetToolText(Wnd* window, uintptr_t id) {
  Tool* t = Find(window, id);
  if (!t) return {};
  if (!t->text.empty()) return t->text;
  const bool isWindow = t->wholeWindow && id == 0 && window;
  return AskTipText(GetOwner(), this, isWindow ? reinterpret_cast<uintptr_t>(window) : id, isWindow);
}

std::optional<std::string> ToolTipCtrl::TipAt(Wnd* window, Point client) {
  if (!active_ || !window) return std::nullopt;
  const uint64_t serial = window->Serial();
  for (const Tool& t : std::vector<Tool>(tools_)) {
    if (t.window != serial || (t.flags & TTF_TRACK)) continue;
    if (!t.wholeWindow && !t.rect.Contains(client)) continue;
    return GetToolText(window, t.id);
  }
  return std::nullopt;
}

void ToolTipCtrl::TrackPosition(Point screen) {
  trackAt_ = screen;
  if (IsTrackShown()) internal::ShowTrackTip(*this, TrackText(), trackAt_);
}

void ToolTipCtrl::TrackActivate(bool show, Wnd* window, uintptr_t id) {
  trackWindow_ = window ? window->Serial() : 0;
  trackId_ = id;
  if (show && active_) internal::ShowTrackTip(*this, GetToolText(window, id), trackAt_);
  else internal::HideTrackTip(*this);
}

}  // namespace plat
