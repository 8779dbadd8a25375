/*
 * Runs a list header whose columns can be hidden, and does its own divider tracking. Each column
 * may have a record in states_, indexed by column number and not by display position, so records
 * must be inserted and removed together with columns. HitTest decides what lies under the mouse
 * for cursor, press and double-click alike. A drag runs from BeginTrack through OnMouseMove to
 * EndTrack, with trackColumn >= 0 marking it as active. Changes of visibility and finished column
 * drags both go through ApplyColumnOrder, which puts hidden columns last.
 */
#include "ui/dialogs/header_ex.h"

#include <algorithm>

#include "platform/gdi/gdi_objects.h"
#include "platform/ui/cursor.h"
#include "ui/dialogs/ui_dialogs_res.h"

using namespace plat;

// The number is assigned at run time from the string, which is why the map enters it with
// MapRegisteredMessage and not as a constant like the WM_ messages.
const uint32_t kHeaderReorderMessage = RegisterWindowMessage("{8548F4AE-4A04-4c1e-9D0C-51CAEBEEA587}");

namespace {

constexpr int32_t kDividerReach = 4;  // pixels either side of a divider that grab it
bool gDragFullWindows = true;

}  // namespace

// The setting is shared by all headers and read in BeginTrack, so a change during a drag takes
// effect with the next one.
bool DragFullWindows() { return gDragFullWindows; }
void SetDragFullWindows(bool on) { gDragFullWindows = on; }

const MessageMap* CHeaderCtrlEx::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CHeaderCtrlEx::OnLButtonDown>(WM_LBUTTONDOWN),
      MapMessage<&CHeaderCtrlEx::OnMouseMove>(WM_MOUSEMOVE),
      MapMessage<&CHeaderCtrlEx::OnLButtonUp>(WM_LBUTTONUP),
      MapMessage<&CHeaderCtrlEx::OnLButtonDblClk>(WM_LBUTTONDBLCLK),
      MapMessage<&CHeaderCtrlEx::OnCaptureChanged>(WM_CAPTURECHANGED),
      MapMessage<&CHeaderCtrlEx::OnSetCursorMsg>(WM_SETCURSOR),
      MapMessage<&CHeaderCtrlEx::OnDestroy>(WM_DESTROY),
      MapRegisteredMessage<&CHeaderCtrlEx::OnReorder>(kHeaderReorderMessage),
  };
  static constexpr MessageMap map{&HeaderCtrl::ThisMap, entries};
  return &map;
}

int32_t CHeaderCtrlEx::GetColumnWidths(int32_t* widths, int32_t count) const {
  // Asking for more columns than exist fails before anything is written to widths.
  if (!widths || count > GetItemCount()) return 0;
  for (int32_t i = 0; i < count; ++i) widths[i] = GetItemWidth(i);
  return 1;
}

int32_t CHeaderCtrlEx::SetColumnWidths(int32_t count, const int32_t* widths) {
  if (!widths) return 0;
  for (int32_t i = 0; i < count; ++i) {
    // Stops at the first failure; the columns before it keep their new widths.
    if (!SetItemWidth(i, widths[i])) return 0;
  }
  return 1;
}

// The pointer is borrowed: states_ owns the record, and replacing or removing it leaves the
// pointer dangling.
ColumnState* CHeaderCtrlEx::GetColumnData(int32_t column) const {
  return column >= 0 && column < static_cast<int32_t>(states_.size()) ? states_[static_cast<size_t>(column)].get() : nullptr;
}

void CHeaderCtrlEx::SetColumnData(int32_t column, std::unique_ptr<ColumnState> state) {
  if (column < 0) return;
  if (column >= static_cast<int32_t>(states_.size())) states_.resize(static_cast<size_t>(column) + 1);
  states_[static_cast<size_t>(column)] = std::move(state);
}

void CHeaderCtrlEx::InsertColumnData(int32_t column, std::unique_ptr<ColumnState> state) {
  if (column < 0) return;
  // Pads with null records so the new one lands at its own index: with 3 records and column 5, the
  // vector grows to 5 and the insert makes it 6. Later records shift up by one, as the columns do.
  if (column > static_cast<int32_t>(states_.size())) states_.resize(static_cast<size_t>(column));
  states_.insert(states_.begin() + column, std::move(state));
}

void CHeaderCtrlEx::RemoveColumnData(int32_t column) {
  if (column >= 0 && column < static_cast<int32_t>(states_.size())) states_.erase(states_.begin() + column);
}

void CHeaderCtrlEx::RestoreColumnWidth(int32_t column) {
  if (const ColumnState* s = GetColumnData(column)) SetItemWidth(column, s->savedWidth);
}

// Only the body of a column counts, so a point within reach of a divider gives -1 although it lies
// over a column.
int32_t CHeaderCtrlEx::HitTestColumn(Point p) const {
  uint32_t flags = 0;
  const int32_t item = HitTest(p, flags);
  return (flags & HHT_ONHEADER) ? item : -1;
}

int32_t CHeaderCtrlEx::HitTest(Point p, uint32_t& flags) const {
  flags = HHT_NOWHERE;
  const Rect client = GetClientRect();
  if (p.y < client.top || p.y >= client.bottom) return -1;
  // Dividers first: right of a divider, a zero-width column sitting on it opens out; left of
  // it, the column it ends.
  const std::vector<int32_t> order = GetOrderArray();
  // Dividers are tested before bodies because their reach overlaps the bodies. Say column A ends
  // at 100 and a hidden column B sits there with zero width: x = 102 gives B with HHT_ONDIVOPEN, x
  // = 98 gives A with HHT_ONDIVIDER, and x = 90 falls through to the body of A.
  for (size_t v = 0; v < order.size(); ++v) {
    const Rect r = GetItemRect(order[v]);
    if (std::abs(p.x - r.right) > kDividerReach) continue;
    if (p.x >= r.right) {
      for (size_t w = v + 1; w < order.size(); ++w) {
        const Rect z = GetItemRect(order[w]);
        if (z.Width() == 0 && z.right == r.right) {
          flags = HHT_ONDIVOPEN;
          return order[w];
        }
      }
    }
    if (r.Width() > 0) {
      flags = HHT_ONDIVIDER;
      return order[v];
    }
  }
  for (int32_t column : order) {
    const Rect r = GetItemRect(column);
    if (p.x >= r.left && p.x < r.right) {
      flags = HHT_ONHEADER;
      return column;
    }
  }
  return -1;
}

bool CHeaderCtrlEx::IsColumnVisible(int32_t column) const {
  const ColumnState* s = GetColumnData(column);
  return !s || s->visible != 0;
}

bool CHeaderCtrlEx::IsColumnHideable(int32_t column) const {
  const ColumnState* s = GetColumnData(column);
  return s && s->hideable != 0;
}

void CHeaderCtrlEx::SetColumnHideable(int32_t column, bool hideable) {
  if (ColumnState* s = GetColumnData(column)) s->hideable = hideable ? 1 : 0;
}

int32_t CHeaderCtrlEx::CountVisibleColumns() const {
  int32_t n = 0;
  for (int32_t i = 0, count = GetItemCount(); i < count; ++i) n += IsColumnVisible(i) ? 1 : 0;
  return n;
}

int32_t CHeaderCtrlEx::GetColumnVisibility(int32_t* flags, int32_t count) const {
  if (!flags) return 0;
  for (int32_t i = 0; i < count; ++i) flags[i] = IsColumnVisible(i) ? 1 : 0;
  return 1;
}

int32_t CHeaderCtrlEx::SetColumnVisibility(int32_t count, const int32_t* flags) {
  if (!flags) return 0;
  // Each change goes through ShowColumn, which rearranges the display order at once. Hideability
  // is not consulted here; ShowHeaderMenu checks it for itself.
  for (int32_t i = 0; i < count; ++i) ShowColumn(i, flags[i] != 0);
  return 1;
}

int32_t CHeaderCtrlEx::GetColumnOrderIndex(int32_t column) const {
  const std::vector<int32_t> order = GetOrderArray();
  const auto at = std::find(order.begin(), order.end(), column);
  return at == order.end() ? -1 : static_cast<int32_t>(at - order.begin());
}

int32_t CHeaderCtrlEx::FindVisibleColumn(int32_t column) const {
  if (column < 0 || column >= GetItemCount()) return -1;
  if (IsColumnVisible(column)) return column;
  const std::vector<int32_t> order = GetOrderArray();
  // The decrement in the test makes the search start one place left of the column. With order {2,
  // 0, 1} and column 1 hidden it tries 0, then 2. A position of -1 skips the loop.
  for (int32_t v = GetColumnOrderIndex(column); v-- > 0;) {
    if (IsColumnVisible(order[static_cast<size_t>(v)])) return order[static_cast<size_t>(v)];
  }
  return -1;
}

void CHeaderCtrlEx::ShowColumn(int32_t column, bool show) {
  ColumnState* s = GetColumnData(column);
  if (!s || (s->visible != 0) == show) return;
  // The flag changes first because CountVisibleColumns and ApplyColumnOrder below read it.
  s->visible = show ? 1 : 0;
  std::vector<int32_t> order = GetOrderArray();
  const int32_t p = GetColumnOrderIndex(column);
  if (p < 0) return;
  if (show) {
    SetItemWidth(column, s->savedWidth);
    // The column goes back to the place of its own number, limited to the visible part. With order
    // {0, 2, 4, 3, 1} and column 1 shown again, 4 columns are visible, i = min(3, 1) = 1 and p =
    // 4, and the rotation gives {0, 1, 2, 4, 3}.
    const int32_t i = std::min(CountVisibleColumns() - 1, column);
    if (i >= 0 && i < p) {
      std::rotate(order.begin() + i, order.begin() + p, order.begin() + p + 1);
    } else if (i > p) {
      std::rotate(order.begin() + p, order.begin() + p + 1, order.begin() + i + 1);
    }
  } else {
    SetItemWidth(column, 0);
  }
  ApplyColumnOrder(static_cast<int32_t>(order.size()), order.data());
}

bool CHeaderCtrlEx::ApplyColumnOrder(int32_t count, const int32_t* order) {
  if (!order || count <= 0 || !IsValidColumnOrder(order, count)) return false;
  // Fills from both ends, and a valid permutation leaves no slot unset. Order {0, 1, 2, 3} with 1
  // and 2 hidden becomes {0, 3, 2, 1}. The hidden ones come out reversed, so their mutual order
  // changes with each call and carries no meaning.
  std::vector<int32_t> arranged(static_cast<size_t>(count));
  int32_t front = 0, back = count;
  for (int32_t i = 0; i < count; ++i) {
    if (IsColumnVisible(order[i])) arranged[static_cast<size_t>(front++)] = order[i];
    else arranged[static_cast<size_t>(--back)] = order[i];
  }
  const bool done = SetOrderArray(arranged);
  if (Wnd* parent = GetParent()) parent->Invalidate();
  return done;
}

// Accepts only a permutation of 0 to count - 1: {0, 2, 2} fails at the second 2. A count of 0 with
// a non-null pointer passes, so ApplyColumnOrder rejects that case itself.
int32_t CHeaderCtrlEx::IsValidColumnOrder(const int32_t* order, int32_t count) {
  if (!order || count < 0) return 0;
  std::vector<bool> seen(static_cast<size_t>(count), false);
  for (int32_t i = 0; i < count; ++i) {
    if (order[i] < 0 || order[i] >= count || seen[static_cast<size_t>(order[i])]) return 0;
    seen[static_cast<size_t>(order[i])] = true;
  }
  return 1;
}

// A press beside a hidden column drags the nearest visible column to its left, so the hidden one
// stays closed. The capture keeps moves and the release coming here when the mouse leaves the
// header.
bool CHeaderCtrlEx::BeginTrack(Point p) {
  uint32_t flags = 0;
  const int32_t hit = HitTest(p, flags);
  int32_t column = -1;
  if (flags & HHT_ONDIVIDER) column = hit;
  else if (flags & HHT_ONDIVOPEN) column = FindVisibleColumn(hit);
  if (column < 0) return false;
  trackColumn = column;
  pressX = currentX = p.x;
  pressY = currentY = p.y;
  SetCapture();
  startWidth = GetItemWidth(column);
  // A parent the toolkit draws itself cannot show the line: the column follows at once there.
  Wnd* parent = GetParent();
  fullDrag = DragFullWindows() || !parent || !parent->GetSurface() ? 1 : 0;
  if (!fullDrag) DrawTrackLine();
  return true;
}

// R2_NOT inverts the pixels, so a second call with the same currentX erases the line. Callers must
// erase before they change currentX or trackColumn.
void CHeaderCtrlEx::DrawTrackLine() {
  Wnd* parent = GetParent();
  if (!parent || trackColumn < 0) return;
  const Rect item = GetItemRect(trackColumn);
  // The line stops at the column's left edge, matching a width of 0. For an item from 120 to 200
  // pressed at 198, a mouse at 90 gives 200 + 90 - 198 = 92, which is raised to 120.
  Point at{std::max(item.left, item.right + currentX - pressX), 0};
  ClientToScreen(at);
  parent->ScreenToClient(at);
  const Rect area = parent->GetClientRect();
  ClientDC dc(parent);
  if (!dc.Get()) return;  // the toolkit draws that window itself: no line to show
  const int32_t oldMode = dc->SetROP2(R2_NOT);
  const Pen pen(PS_SOLID, 1, 0);
  const Pen* oldPen = dc->SelectPen(&pen);
  dc->MoveTo(at.x, area.top);
  dc->LineTo(at.x, area.bottom);
  dc->SelectPen(oldPen);
  dc->SetROP2(oldMode);
}

void CHeaderCtrlEx::StopTracking() {
  trackColumn = -1;
  if (GetCapture() == this) ReleaseCapture();
}

void CHeaderCtrlEx::OnLButtonDown(uint32_t, Point p) {
  BeginTrack(p);
}

void CHeaderCtrlEx::OnMouseMove(uint32_t, Point p) {
  if (trackColumn < 0) return;
  if (fullDrag) {
    currentX = p.x;
    currentY = p.y;
    // Measured from the press and not from the last move, so clamping adds no drift. With
    // startWidth 80 and pressX 198, x = 150 gives 32 and x = 100 gives 0.
    SetItemWidth(trackColumn, std::max(0, startWidth + p.x - pressX));
    return;
  }
  DrawTrackLine();
  currentX = p.x;
  currentY = p.y;
  DrawTrackLine();
}

void CHeaderCtrlEx::OnLButtonUp(uint32_t, Point p) {
  if (trackColumn < 0) return;
  releaseX = p.x;
  releaseY = p.y;
  EndTrack(true);
}

void CHeaderCtrlEx::EndTrack(bool commit) {
  if (trackColumn < 0) return;
  const int32_t column = trackColumn;
  // Must come before trackColumn is cleared, since DrawTrackLine does nothing without a column.
  if (!fullDrag) DrawTrackLine();
  trackColumn = -1;  // the capture's release below must not end the drag a second time
  if (commit) SetItemWidth(column, std::max(0, releaseX + startWidth - pressX));
  else if (fullDrag) SetItemWidth(column, startWidth);
  if (GetCapture() == this) ReleaseCapture();
}

LRESULT CHeaderCtrlEx::OnCaptureChanged(WPARAM, LPARAM) {
  // Losing the capture to another window cancels the drag. After a normal release trackColumn is
  // already -1 and this does nothing.
  EndTrack(false);
  return 0;
}

bool CHeaderCtrlEx::OnSetCursorMsg(Wnd*, uint32_t, uint32_t) {
  Point p = GetCursorPos();
  ScreenToClient(p);
  uint32_t flags = 0;
  const int32_t hit = HitTest(p, flags);
  const Cursor* c = nullptr;
  if (flags & HHT_ONDIVIDER) {
    c = LoadCursor(IDC_HEADER_DIVIDER);
  } else if (flags & HHT_ONDIVOPEN) {
    const int32_t visible = FindVisibleColumn(hit);
    // The split cursor appears when the visible neighbour has itself been dragged to width 0.
    if (visible >= 0) c = LoadCursor(GetItemWidth(visible) > 0 ? IDC_HEADER_DIVIDER : IDC_HEADER_DIVIDER_SPLIT);
  }
  plat::SetCursor(c ? c : LoadCursor(IDC_ARROW));
  return true;
}

void CHeaderCtrlEx::OnLButtonDblClk(uint32_t, Point p) {
  uint32_t flags = 0;
  const int32_t hit = HitTest(p, flags);
  if (flags & HHT_ONDIVOPEN) {
    const int32_t visible = FindVisibleColumn(hit);
    if (visible >= 0 && GetItemWidth(visible) > 0) {
      NMHEADER nm;
      nm.hdr.code = HDN_DIVIDERDBLCLICKA;
      // Reports the visible neighbour and not the hidden column that was hit, so the receiver acts
      // on a column the user can see.
      nm.item = visible;
      nm.button = 0;
      NotifyParentNm(nm.hdr);
    }
  }
}

// Afterwards GetColumnData returns null, so every column counts as visible and not hideable.
void CHeaderCtrlEx::OnDestroy() { states_.clear(); }

LRESULT CHeaderCtrlEx::OnReorder(WPARAM, LPARAM) {
  const std::vector<int32_t> order = GetOrderArray();
  ApplyColumnOrder(static_cast<int32_t>(order.size()), order.data());
  return 1;
}

bool CHeaderCtrlEx::PreTranslateMessage(Msg& msg) {
  // The toolkit's header would size columns itself; presses on a divider are ours.
  if (msg.hwnd == this && (msg.message == WM_LBUTTONDOWN || msg.message == WM_LBUTTONDBLCLK)) {
    Point p = msg.pt;
    ScreenToClient(p);
    // True consumes the press, so the base class does not start its own sizing. Off a divider it
    // returns false and the message is dispatched as usual.
    if (msg.message == WM_LBUTTONDOWN) return BeginTrack(p);
    uint32_t flags = 0;
    HitTest(p, flags);
    if (flags & HHT_ONDIVOPEN) {
      OnLButtonDblClk(0, p);
      return true;
    }
  }
  return HeaderCtrl::PreTranslateMessage(msg);
}
