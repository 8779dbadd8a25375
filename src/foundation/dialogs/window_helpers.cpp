/*
 * Wraps common operations on dialogs, report lists and window placements so that callers need not
 * test their windows first. Alive is the gate the public helpers that take a window pass through,
 * for the window itself and for a control or parent looked up from it. Column widths and
 * placements travel between the window and the profile through the functions of sys_utils, and are
 * fitted to the present screen or main window when they are restored, not when they are saved.
 */
#include "foundation/dialogs/window_helpers.h"

#include <algorithm>

#include "foundation/sys_utils.h"
#include "platform/ui/app.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

using namespace plat;

namespace {

bool Alive(const Wnd* w) { return w && w->IsWindow(); }

Wnd* MainWindow() {
  App* app = App::Get();
  Wnd* main = app ? app->GetMainWnd() : nullptr;
  return Alive(main) ? main : nullptr;
}

}  // namespace

int32_t EnableDlgItem(Wnd* wnd, uint32_t id, bool enable) {
  if (!Alive(wnd)) return 0;
  Wnd* item = wnd->GetDlgItem(id);
  if (!Alive(item)) return 0;
  item->EnableWindow(enable);
  return 1;
}

void EnableChildWindows(Wnd* wnd, bool enable) {
  if (!Alive(wnd)) return;
  // The list is fetched once, before the first child changes, so the loop does not depend on the
  // window's own list staying as it was.
  const std::vector<Wnd*> children = wnd->Children();
  for (Wnd* c : children) {
    if (!Alive(c)) break;
    c->EnableWindow(enable);
  }
}

void MoveDlgItem(Wnd* wnd, uint32_t id, const Rect& r) {
  if (!Alive(wnd)) return;
  if (Wnd* item = wnd->GetDlgItem(id); Alive(item)) item->MoveWindow(r, true);
}

int32_t GetRectInParent(Wnd* wnd, Rect& r) {
  r = {};
  if (!Alive(wnd) || !Alive(wnd->GetParent())) return 0;
  const Rect parent = wnd->GetParent()->GetWindowRect();
  r = wnd->GetWindowRect();
  // Both rectangles are in the same coordinates: a parent at (100, 50) and a window at (130, 90)
  // give left 30, top 40.
  r.Offset(-parent.left, -parent.top);
  return 1;
}

int32_t ClampColumnWidth(int32_t index, const std::vector<int32_t>& widths, int32_t defaultWidth) {
  const int32_t w = index >= 0 && index < static_cast<int32_t>(widths.size()) ? widths[static_cast<size_t>(index)]
                                                                              : defaultWidth;
  // The default is clamped like a listed width: 3 becomes 10, and 5000 on a screen 1920 wide
  // becomes 1920.
  return std::min(std::max(w, 10), GetSystemMetrics(SM_CXSCREEN));
}

void SetupListView(ListCtrl* list, uint32_t style) {
  if (!Alive(list)) return;
  if (style == 0) style = LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER;
  list->SetBkColor(GetSysColor(COLOR_BTNFACE));
  list->SetTextBkColor(GetSysColor(COLOR_BTNFACE));
  if (style != (list->GetStyle() & LVS_TYPEMASK)) list->ModifyStyle(LVS_TYPEMASK, style);
  list->SetExtendedStyle(list->GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
}

void SelectListItem(ListCtrl* list, int32_t index) {
  if (!Alive(list)) return;
  // Each search continues after item i, so clearing i does not upset it. An empty index range is
  // handled after this, so old selections go first.
  for (int32_t i = list->GetNextItem(-1, LVNI_SELECTED); i >= 0; i = list->GetNextItem(i, LVNI_SELECTED))
    list->SetItemState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
  const int32_t count = list->GetItemCount();
  if (count <= 0) return;
  // Needs count of at least 1, or the upper bound would lie below the lower. In a list of 5, index
  // 12 becomes 4 and -1 becomes 0.
  index = std::clamp(index, 0, count - 1);
  list->SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  list->EnsureVisible(index, false);
}

int32_t GetSelectedListItem(ListCtrl* list) { return Alive(list) ? list->GetNextItem(-1, LVNI_SELECTED) : -1; }

void SaveListColumnWidths(ListCtrl* list, const std::string& entry) {
  if (!Alive(list) || !list->GetHeaderCtrl()) return;
  std::vector<int32_t> widths;
  for (int32_t i = 0, n = list->GetHeaderCtrl()->GetItemCount(); i < n; ++i) widths.push_back(list->GetColumnWidth(i));
  SaveLongArray(entry, widths);
}

void RestoreListColumnWidths(ListCtrl* list, const std::string& entry) {
  if (!Alive(list) || !list->GetHeaderCtrl()) return;
  std::vector<int32_t> widths;
  LoadLongArray(entry, widths);
  // The header decides how many columns are set: columns beyond the stored widths get 100, surplus
  // widths are ignored.
  for (int32_t i = 0, n = list->GetHeaderCtrl()->GetItemCount(); i < n; ++i)
    list->SetColumnWidth(i, ClampColumnWidth(i, widths, 100));
}

int32_t SaveWindowPos(Wnd* wnd, const std::string& entry) {
  PlacementRecord p;
  if (!Alive(wnd) || !wnd->GetWindowPlacement(p)) return 0;
  WriteWindowPlacement(entry, p);
  return 1;
}

int32_t RestoreWindowPos(Wnd* wnd, const std::string& entry) {
  if (!Alive(wnd)) return 0;
  std::optional<PlacementRecord> stored = ReadWindowPlacement(entry);
  if (!stored) return 0;
  Rect bounds{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  Wnd* main = MainWindow();
  if (stored->showCmd == PlacementRecord::kShowMaximized) {
    if (main) {
      bounds = main->GetClientRect();
      bounds.right -= 2 * GetSystemMetrics(SM_CXBORDER);
      bounds.bottom -= GetSystemMetrics(SM_CYBORDER) + GetSystemMetrics(SM_CYCAPTION);
    }
    stored->normalPosition = bounds;
    stored->showCmd = PlacementRecord::kShowNormal;
    return wnd->SetWindowPlacement(*stored) ? 1 : 0;
  }
  if (main) {
    // Laid out first, so that the client area measured next is up to date.
    if (auto* frame = dynamic_cast<FrameWnd*>(main)) frame->RecalcLayout();
    bounds = main->GetClientRect();
    // GetWindowRect below answers in screen coordinates, so the bounds must be in them before the
    // two are subtracted.
    main->ClientToScreen(bounds);
  }
  const Rect now = wnd->GetWindowRect();
  // A stored width of 900 with the window at left 300 and bounds ending at 1000 is cut to 700; a
  // window beyond the edge gets 0, not a negative size.
  const int32_t cx = std::max(0, std::min(stored->normalPosition.Width(), bounds.right - now.left));
  const int32_t cy = std::max(0, std::min(stored->normalPosition.Height(), bounds.bottom - now.top));
  wnd->SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER);
  return 1;
}
