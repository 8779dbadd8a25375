// The header of a report list whose columns can be hidden and shown again without deleting
// them: a hidden column has width 0 and sits at the end of the display order, and its divider
// acts on the nearest visible column to its left. Divider drags are tracked here, live or with
// an inverted line.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/controls.h"

// The state of one column.
struct ColumnState {
  int32_t savedWidth = 0;  // restored when the column is shown again
  int32_t hideable = 1;
  int32_t visible = 1;
};

// Sent to a header to move its hidden columns back to the end after a column drag; answers 1.
extern const uint32_t kHeaderReorderMessage;
inline constexpr int32_t HDN_DIVIDERDBLCLICKA = -305;
inline constexpr uint32_t HHT_NOWHERE = 0x1, HHT_ONHEADER = 0x2, HHT_ONDIVIDER = 0x4, HHT_ONDIVOPEN = 0x8;

// Whether a dragged divider moves the column at once (on by default) or shows a line until the
// release.
bool DragFullWindows();
void SetDragFullWindows(bool on);

class CHeaderCtrlEx : public plat::HeaderCtrl {
public:
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  int32_t GetColumnWidth(int32_t column) const { return GetItemWidth(column); }
  bool SetColumnWidth(int32_t column, int32_t width) { return SetItemWidth(column, width); }
  // 0 as soon as a column is missing, else 1.
  int32_t GetColumnWidths(int32_t* widths, int32_t count) const;
  int32_t SetColumnWidths(int32_t count, const int32_t* widths);
  // The column's record; null for a column inserted without one, which counts as visible and
  // not hideable.
  ColumnState* GetColumnData(int32_t column) const;
  void SetColumnData(int32_t column, std::unique_ptr<ColumnState> state);
  // Keep the records in step with the columns.
  void InsertColumnData(int32_t column, std::unique_ptr<ColumnState> state);
  void RemoveColumnData(int32_t column);
  void RestoreColumnWidth(int32_t column);
  int32_t HitTestColumn(plat::Point p) const;
  // The item at the point with the HHT_ part of it.
  int32_t HitTest(plat::Point p, uint32_t& flags) const;

  bool IsColumnVisible(int32_t column) const;
  bool IsColumnHideable(int32_t column) const;
  void SetColumnHideable(int32_t column, bool hideable);
  int32_t CountVisibleColumns() const;
  int32_t GetColumnVisibility(int32_t* flags, int32_t count) const;
  int32_t SetColumnVisibility(int32_t count, const int32_t* flags);
  int32_t GetColumnOrderIndex(int32_t column) const;
  // The column when visible, else the first visible one left of it in the display order; -1.
  int32_t FindVisibleColumn(int32_t column) const;
  void ShowColumn(int32_t column, bool show);
  // Visible columns first in the given order, hidden ones from the end backwards.
  bool ApplyColumnOrder(int32_t count, const int32_t* order);
  static int32_t IsValidColumnOrder(const int32_t* order, int32_t count);
  // Ends a divider drag: as a release at the last point, or as a cancel.
  void EndTrack(bool commit);

  bool PreTranslateMessage(plat::Msg& msg) override;

  int32_t trackColumn = -1;
  int32_t pressX = 0, pressY = 0;
  int32_t currentX = 0, currentY = 0;
  int32_t releaseX = 0, releaseY = 0;
  int32_t startWidth = 0;
  int32_t fullDrag = 0;

private:
  void OnLButtonDown(uint32_t flags, plat::Point p);
  void OnMouseMove(uint32_t flags, plat::Point p);
  void OnLButtonUp(uint32_t flags, plat::Point p);
  void OnLButtonDblClk(uint32_t flags, plat::Point p);
  plat::LRESULT OnCaptureChanged(plat::WPARAM, plat::LPARAM);
  bool OnSetCursorMsg(plat::Wnd* w, uint32_t hit, uint32_t msg);
  void OnDestroy();
  plat::LRESULT OnReorder(plat::WPARAM, plat::LPARAM);
  // Starts a drag at a divider; false when the point is on none.
  bool BeginTrack(plat::Point p);
  void DrawTrackLine();
  void StopTracking();

  std::vector<std::unique_ptr<ColumnState>> states_;
};
