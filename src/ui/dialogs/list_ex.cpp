/*
 * Adds hideable, persistent columns to a report list and supplies the edit box used for changing a
 * cell in place. The list puts its own header object over the control's header on the first
 * GetHeader call, and from then on keeps one record per inserted column. Header notifications
 * arrive in OnNotify, which opens the column menu, restores the order after a drag or fits a
 * column to its contents. The edit box makes no change to the cell itself: it posts the reason for
 * ending to its parent, which decides what to do.
 */
#include "ui/dialogs/list_ex.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/profile_store.h"
#include "platform/gdi/dc.h"
#include "platform/ui/frame.h"
#include "ui/column_values.h"

using namespace plat;

namespace {

// Nothing for a missing value.
std::optional<std::vector<int32_t>> Unpack(const std::optional<ProfileBinary>& bytes, int32_t count) {
  return bytes ? UnpackColumnValues(*bytes, count) : std::nullopt;
}

// Starts every profile key, so both modes can share one section: the count is stored under
// "Kerning Mode Column Count" or "Metrics Mode Column Count".
std::string Prefix(bool kerningMode) { return kerningMode ? "Kerning Mode " : "Metrics Mode "; }

}  // namespace

CListCtrlEx::~CListCtrlEx() {
  if (IsWindow()) DestroyWindow();
}

// Call this before inserting columns. Those inserted earlier get no record, so they count as
// visible and cannot be hidden. The reference returned is the same whether or not the header could
// be put in place.
CHeaderCtrlEx& CListCtrlEx::GetHeader() {
  if (!headerInPlace_ && IsWindow()) headerInPlace_ = SubclassHeader(header);
  return header;
}

int32_t CListCtrlEx::InsertColumn(int32_t index, std::string_view heading, uint32_t format, int32_t width) {
  const int32_t at = ListCtrl::InsertColumn(index, heading, format, width);
  if (at >= 0 && headerInPlace_) {
    auto state = std::make_unique<ColumnState>();
    // Reads the width back from the control, so the record holds what the column really got and
    // not what was asked for.
    state->savedWidth = GetColumnWidth(at);
    header.InsertColumnData(at, std::move(state));
  }
  return at;
}

bool CListCtrlEx::DeleteColumn(int32_t index) {
  // The control goes first: if it refuses, the record stays and both remain in step.
  if (!ListCtrl::DeleteColumn(index)) return false;
  if (headerInPlace_) header.RemoveColumnData(index);
  return true;
}

bool CListCtrlEx::SaveColumnState(bool kerningMode) {
  Profile* profile = AppProfile();
  if (profileSection.empty() || !profile) return false;
  const std::string prefix = Prefix(kerningMode);
  const int32_t count = header.IsWindow() ? header.GetItemCount() : 0;
  std::vector<int32_t> widths(static_cast<size_t>(count)), visible(static_cast<size_t>(count));
  header.GetColumnWidths(widths.data(), count);
  header.GetColumnVisibility(visible.data(), count);
  profile->WriteInt(profileSection, prefix + "Column Count", count);
  const std::vector<uint8_t> w = PackColumnValues(widths);
  profile->WriteBinary(profileSection, prefix + "Column Width", w.data(), w.size());
  // Kerning mode stores no visibility, and LoadColumnState accordingly does not look for it there.
  if (!kerningMode) {
    const std::vector<uint8_t> v = PackColumnValues(visible);
    profile->WriteBinary(profileSection, prefix + "Column Visible", v.data(), v.size());
  }
  return true;
}

bool CListCtrlEx::LoadColumnState(bool kerningMode) {
  const Profile* profile = AppProfile();
  if (profileSection.empty() || !profile || !header.IsWindow()) return false;
  const std::string prefix = Prefix(kerningMode);
  const int32_t count = header.GetItemCount();
  // Stored values fit only the same number of columns. All values are read and checked before the
  // header is touched, so a missing one leaves the columns as they were.
  if (profile->GetInt(profileSection, prefix + "Column Count") != count) return false;
  const auto widths = Unpack(profile->GetBinary(profileSection, prefix + "Column Width"), count);
  if (!widths) return false;
  std::optional<std::vector<int32_t>> visible;
  if (!kerningMode) {
    visible = Unpack(profile->GetBinary(profileSection, prefix + "Column Visible"), count);
    if (!visible) return false;
  }
  // A stored width is never negative on screen.
  std::vector<int32_t> sane(*widths);
  for (int32_t& w : sane) w = std::max(w, 0);
  // Widths go before visibility, because ShowColumn sets a column it hides to 0 and a later width
  // would open it again.
  if (!header.SetColumnWidths(count, sane.data())) return false;
  // In kerning mode visible is empty, and the short circuit keeps it from being dereferenced.
  return kerningMode || header.SetColumnVisibility(count, visible->data()) != 0;
}

bool CListCtrlEx::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (hdr && headerInPlace_ && hdr->hwndFrom == &header) {
    switch (hdr->code) {
      case NM_RCLICK:
        if (!CanHideColumns()) break;
        *result = 0;
        ShowHeaderMenu();
        return true;
      case HDN_ENDDRAG:
        // Posted and not sent, so the hidden columns are moved back only after this notification
        // has been answered. The result 0 leaves the header to finish the drop itself.
        header.PostMessage(kHeaderReorderMessage);
        *result = 0;
        return true;
      case HDN_DIVIDERDBLCLICK:
        *result = 1;
        // FindVisibleColumn may give -1, which SizeColumnToContents ignores.
        SizeColumnToContents(header.FindVisibleColumn(reinterpret_cast<NMHEADER*>(lParam)->item));
        return true;
      default: break;
    }
  }
  return ListCtrl::OnNotify(wParam, lParam, result);
}

void CListCtrlEx::ShowHeaderMenu() {
  Menu menu;
  for (int32_t i = 0, n = header.GetItemCount(); i < n; ++i) {
    uint8_t flags = 0;
    if (header.IsColumnVisible(i)) flags |= MFS_CHECKED;
    // A column that cannot be hidden shows as checked and greyed, so it is listed but cannot be
    // chosen.
    if (!header.IsColumnHideable(i)) flags |= MFS_CHECKED | MFS_GRAYED;
    // Ids start at 1 because TrackPopupMenu returns 0 when nothing is chosen; column 0 has id 1.
    menu.AppendItem(static_cast<uint32_t>(i + 1), header.GetItemText(i).substr(0, 63), flags);
  }
  const uint32_t chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, GetCursorPos(), this);
  const int32_t column = static_cast<int32_t>(chosen) - 1;
  // The column is checked again because messages are still handled while the menu is open and the
  // columns may have changed.
  if (chosen == 0 || column >= header.GetItemCount() || !header.IsColumnHideable(column)) return;
  header.ShowColumn(column, !header.IsColumnVisible(column));
}

void CListCtrlEx::SizeColumnToContents(int32_t column) {
  // With no rows the widest text would be 0 and the column would shrink to the 12 pixels of
  // padding, so its width is left alone.
  if (column < 0 || GetItemCount() == 0) return;
  DC dc;
  dc.SelectFont(GetFont());
  int32_t widest = 0;
  for (int32_t item = 0, n = GetItemCount(); item < n; ++item)
    widest = std::max(widest, dc.GetTextExtent(GetItemText(item, column)).cx);
  // The heading is not measured: a widest cell of 88 gives a width of 100 even under a longer
  // heading.
  SetColumnWidth(column, widest + 12);
}

// ---------------------------------------------------------------------------------------------
// The in-place edit.

CLCtrlEdit::~CLCtrlEdit() {
  if (IsWindow()) DestroyWindow();
}

const MessageMap* CLCtrlEdit::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CLCtrlEdit::OnLButtonDown>(WM_LBUTTONDOWN),
      MapMessage<&CLCtrlEdit::OnRButtonDown>(WM_RBUTTONDOWN),
  };
  static constexpr MessageMap map{&Edit::ThisMap, entries};
  return &map;
}

// Posting lets the edit's handler return before the parent reacts, so the parent may destroy the
// edit in response. The reason is a key code or one of the kCellEdit values.
void CLCtrlEdit::Report(int32_t reason) {
  if (Wnd* parent = GetParent(); parent && parent->IsWindow()) parent->PostMessage(kCellEditEndMessage, static_cast<WPARAM>(reason), 0);
}

bool CLCtrlEdit::PreTranslateMessage(Msg& msg) {
  if (msg.hwnd == this && msg.message == WM_KEYDOWN &&
      (msg.wParam == VK_TAB || msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE)) {
    // The key is reported and then still passed on to the base class below.
    Report(static_cast<int32_t>(msg.wParam));
  }
  if (msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN) {
    // A press anywhere while the edit is in place ends the editing unless it is in the box.
    Point p = msg.pt;
    ScreenToClient(p);
    if (msg.message == WM_RBUTTONDOWN && msg.hwnd == this) Report(kCellEditEnter);
    else if (msg.hwnd == this && !GetClientRect().Contains(p)) Report(kCellEditEnter);
  }
  return Edit::PreTranslateMessage(msg);
}

void CLCtrlEdit::OnLButtonDown(uint32_t, Point p) {
  if (!GetClientRect().Contains(p)) Report(kCellEditEnter);
}

void CLCtrlEdit::OnRButtonDown(uint32_t, Point) { Report(kCellEditEnter); }

void CLCtrlEdit::FocusChanged(bool gained) {
  Edit::FocusChanged(gained);
  Wnd* parent = GetParent();
  // Focus moving to the parent list is not reported as a loss. Otherwise both the list and its own
  // parent are told, each by a posted message.
  if (gained || !parent || !parent->IsWindow() || GetFocus() == parent) return;
  parent->PostMessage(kCellEditEndMessage, kCellEditFocusLost, 0);
  if (Wnd* grand = parent->GetParent(); grand && grand->IsWindow())
    grand->PostMessage(kCellEditEndMessage, kCellEditFocusLost, 0);
}
