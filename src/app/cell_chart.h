// CCellChartView: a scrolling chart of equal cells, filled row by row, with one selected cell.
// A subclass says how many cells there are and draws each; the owner's Remove and Accept
// Changes buttons follow the selection.
#pragma once

#include <cstdint>

#include "platform/ui/wnd.h"

namespace plat {
class DC;
class ScrollBar;
}

class CCellChartView : public plat::Wnd {
public:
  CCellChartView() = default;
  ~CCellChartView() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  // A visible child with a vertical scroll bar.
  bool Create(const plat::Rect& rect, plat::Wnd* parent, uint32_t id);

  virtual void OnCellClick(int32_t index) { Select(index); }
  // -1 when no cell is under the pointer.
  virtual void OnCellDoubleClick(int32_t index) { (void)index; }
  virtual void Select(int32_t index);
  virtual void Add() {}
  virtual void Remove(int32_t index) { (void)index; }
  virtual void Accept(int32_t index) { (void)index; }
  virtual void Refresh();
  virtual int32_t Count() const { return 0; }
  virtual void Paint(plat::DC& dc);
  // Columns for the client width, then a refresh.
  virtual void Relayout();
  virtual void DrawCell(plat::DC& dc, int32_t index, bool selected, const plat::Rect& cell) {
    (void)dc, (void)index, (void)selected, (void)cell;
  }
  virtual plat::Rect CellRect(int32_t index) const;

  // The cell at a client point, or -1.
  int32_t HitTest(plat::Point p) const;
  int32_t Selection() const { return selection; }
  int32_t Rows() const;
  int32_t ScrollLimit() const;

  // The owner's buttons enabled exactly while a cell is selected.
  plat::Wnd* owner = nullptr;
  uint32_t ownerButtons[2] = {0, 0};
  int32_t columns = 1;
  int32_t rows = 0;
  int32_t visibleRows = 0;
  int32_t firstRow = 0;
  int32_t count = 0;
  int32_t selection = -1;
  int32_t cellWidth = 32;
  int32_t cellHeight = 32;

protected:
  void UpdateScrollBar();
  void EnableOwnerButtons();
  void OnPaintMsg();
  plat::LRESULT OnEraseBkgnd(plat::WPARAM, plat::LPARAM) { return 1; }
  void OnSizeMsg(uint32_t kind, int32_t cx, int32_t cy);
  void OnVScrollMsg(uint32_t code, uint32_t pos, plat::ScrollBar* bar);
  void OnLButtonDown(uint32_t flags, plat::Point p);
  void OnLButtonDblClk(uint32_t flags, plat::Point p);
};
