// Tooltip texts and tools, apart from the toolkit's tip window.
#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/ui/controls.h"
#include "platform/ui/ui_internal.h"

namespace plat {

std::string TipTextOf(const NMTTDISPINFO& info) {
  if (info.lpszText) return info.lpszText;
  // The length is bounded because the text may fill the whole array without a terminating zero.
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

// A null window matches tools stored with serial 0. The pointer points into tools_, so it must not
// be used after a tool is added or removed.
ToolTipCtrl::Tool* ToolTipCtrl::Find(Wnd* window, uintptr_t id) {
  const uint64_t serial = window ? window->Serial() : 0;
  for (Tool& t : tools_)
    if (t.window == serial && t.id == id) return &t;
  return nullptr;
}

bool ToolTipCtrl::AddTool(Wnd* window, std::string_view text, const Rect* rect, uintptr_t id, uint32_t flags) {
  if (!IsWindow() || (!window && !(flags & TTF_TRACK))) return false;
  // Removing the old tool first keeps each pair of window and id unique, so adding again replaces.
  // A null rect makes the tool cover the whole window.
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
  // A tracking tip already on screen is redrawn at its last position, or it would keep the old
  // text.
  if (IsTrackShown() && trackWindow_ == (window ? window->Serial() : 0) && trackId_ == id)
    internal::ShowTrackTip(*this, GetToolText(window, id), trackAt_);
}

// Stored text wins; a tool with empty text asks the owner each time, so the answer can vary. A
// whole-window tool with id 0 is identified to the owner by its window pointer, with TTF_IDISHWND
// set.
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
    // The first matching tool decides, even when its text is empty; no value at all means that no
    // tool lies under the point.
    return GetToolText(window, t.id);
  }
  return std::nullopt;
}

void ToolTipCtrl::SetDelayTime(uint32_t which, int32_t ms) {
  if (which == TTDT_AUTOMATIC) {
    // The other delays derive from the initial one: 500 gives 5000 for autopop and 100 for reshow.
    // A negative value stores -1 in all three, and the tenfold value is computed in 64 bits and
    // capped at INT32_MAX.
    const int32_t initial = ms < 0 ? -1 : ms;
    delays_[TTDT_INITIAL] = initial;
    delays_[TTDT_AUTOPOP] = initial < 0 ? -1 : static_cast<int32_t>(std::min<int64_t>(int64_t{initial} * 10, INT32_MAX));
    delays_[TTDT_RESHOW] = initial < 0 ? -1 : initial / 5;
    return;
  }
  if (which < 4) delays_[which] = ms < 0 ? -1 : ms;
}

int32_t ToolTipCtrl::GetDelayTime(uint32_t which) const { return which >= 1 && which < 4 ? delays_[which] : -1; }

void ToolTipCtrl::RelayEvent(const Msg& msg) {
  switch (msg.message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: internal::HideToolTip(); break;
    default: break;
  }
}

void ToolTipCtrl::TrackPosition(Point screen) {
  // The position is stored even while no tip is shown, because TrackActivate takes it from here.
  trackAt_ = screen;
  if (IsTrackShown()) internal::ShowTrackTip(*this, TrackText(), trackAt_);
}

// The tracked tool is recorded even when hiding. Showing while the control is inactive hides the
// tip instead.
void ToolTipCtrl::TrackActivate(bool show, Wnd* window, uintptr_t id) {
  trackWindow_ = window ? window->Serial() : 0;
  trackId_ = id;
  if (show && active_) internal::ShowTrackTip(*this, GetToolText(window, id), trackAt_);
  else internal::HideTrackTip(*this);
}

}  // namespace plat
