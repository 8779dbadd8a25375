/*
 * Keeps a grid of equal cells in step with its item count, scroll position and selection. A
 * subclass supplies the count and the drawing; Refresh caches the count, and the scroll bar, hit
 * test and painting work from that cached value, so Refresh must run after items are added or
 * removed. Resizing sets the number of columns and of whole visible rows, from which the scroll
 * limit follows. Mouse clicks pass through HitTest to the virtual click methods.
 */
#include "app/cell_chart.h"

#include <algorithm>

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "ui/gdi_resources.h"

using namespace plat;

namespace {
constexpr int32_t kGreyPen = 7;
}

CCellChartView::~CCellChartView() {
  if (IsWindow()) DestroyWindow();
}

const MessageMap* CCellChartView::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CCellChartView::OnPaintMsg>(WM_PAINT),
      MapMessage<&CCellChartView::OnEraseBkgnd>(WM_ERASEBKGND),
      MapMessage<&CCellChartView::OnSizeMsg>(WM_SIZE),
      MapMessage<&CCellChartView::OnVScrollMsg>(WM_VSCROLL),
      MapMessage<&CCellChartView::OnLButtonDown>(WM_LBUTTONDOWN),
      MapMessage<&CCellChartView::OnLButtonDblClk>(WM_LBUTTONDBLCLK),
  };
  static constexpr MessageMap map{&Wnd::ThisMap, entries};
  return &map;
}

bool CCellChartView::Create(const Rect& rect, Wnd* parent, uint32_t id) {
  return Wnd::Create("", WS_CHILD | WS_VISIBLE | WS_VSCROLL, rect, parent, id);
}

// Rounds up so that a part-filled last row counts: 10 cells in 4 columns give (10 + 3) / 4 = 3
// rows.
int32_t CCellChartView::Rows() const { return count > 0 ? (count + columns - 1) / columns : 0; }

int32_t CCellChartView::ScrollLimit() const { return std::max(0, Rows() - visibleRows); }

void CCellChartView::EnableOwnerButtons() {
  if (!owner || !owner->IsWindow()) return;
  for (uint32_t id : ownerButtons)
    if (Wnd* b = id ? owner->GetDlgItem(id) : nullptr) b->EnableWindow(selection != -1);
}

void CCellChartView::Refresh() {
  count = std::max(0, Count());
  if (IsWindow()) columns = std::max(1, GetClientRect().Width() / std::max(1, cellWidth));
  rows = Rows();
  // When the last cells are gone the selection moves to the new last cell, and an empty chart
  // gives -1. The field is set directly, so a subclass's Select does not run.
  if (selection >= count) selection = count - 1;
  EnableOwnerButtons();
  UpdateScrollBar();
  if (IsWindow()) Invalidate(false);
}

void CCellChartView::Relayout() {
  if (IsWindow()) columns = std::max(1, GetClientRect().Width() / std::max(1, cellWidth));
  Refresh();
}

void CCellChartView::Select(int32_t index) {
  // The old cell is marked for repainting before selection changes, because afterwards its index
  // is lost.
  if (IsWindow() && selection != -1) {
    const Rect old = CellRect(selection);
    InvalidateRect(&old, false);
  }
  selection = index;
  if (IsWindow() && selection != -1) {
    const Rect now = CellRect(selection);
    InvalidateRect(&now, false);
  }
  EnableOwnerButtons();
}

void CCellChartView::UpdateScrollBar() {
  rows = Rows();
  if (!IsWindow()) return;
  ScrollInfo info;
  info.mask = SIF_RANGE | SIF_PAGE;
  info.min = 0;
  // With max at rows - 1 and the page at visibleRows, the thumb stops at rows - visibleRows, which
  // is ScrollLimit.
  info.max = std::max(0, rows - 1);
  info.page = static_cast<uint32_t>(std::max(0, visibleRows));
  if (!SetScrollInfo(SB_VERT, info)) SetScrollRange(SB_VERT, 0, ScrollLimit());
  ShowScrollBar(SB_VERT, visibleRows < rows);
}

Rect CCellChartView::CellRect(int32_t index) const {
  const int32_t c = index % columns;
  const int32_t r = index / columns - firstRow;
  return {c * cellWidth, r * cellHeight, (c + 1) * cellWidth, (r + 1) * cellHeight};
}

int32_t CCellChartView::HitTest(Point p) const {
  if (p.x < 0 || cellWidth <= 0 || cellHeight <= 0 || p.x / cellWidth >= columns) return -1;
  // Floor division: a point above the first cell belongs to no cell.
  const int32_t row = p.y >= 0 ? p.y / cellHeight : -((-p.y + cellHeight - 1) / cellHeight);
  const int32_t i = std::max(0, p.x / cellWidth + columns * (row + firstRow));
  return i < count ? i : -1;
}

void CCellChartView::Paint(DC& dc) {
  const Rect client = GetClientRect();
  const Brush white = Brush::Solid(0xFFFFFF);
  dc.FillRect(client, &white);
  if (CGdiResources* gdi = GdiResources()) dc.SelectPen(gdi->Pen(kGreyPen));
  if (count <= 0 || cellHeight <= 0) return;
  const int32_t first = firstRow * columns;
  // This bound is one row past the last visible one; the intersection test below drops the extra
  // cells.
  const int32_t lastRow = firstRow + (client.Height() + cellHeight - 1) / cellHeight;
  const int32_t last = std::min(count - 1, (lastRow + 1) * columns - 1);
  for (int32_t i = first; i <= last; ++i) {
    const Rect r = CellRect(i);
    if (Intersect(r, client).IsEmpty()) continue;
    DrawCell(dc, i, i == selection, r);
    // LineTo leaves out its end point, so the right edge runs to top - 1 to cover the cell's first
    // pixel row.
    dc.MoveTo(r.left, r.bottom - 1);
    dc.LineTo(r.right - 1, r.bottom - 1);
    dc.LineTo(r.right - 1, r.top - 1);
  }
}

void CCellChartView::OnPaintMsg() {
  PaintDC paint(this);
  Paint(*paint);
}

void CCellChartView::OnSizeMsg(uint32_t kind, int32_t cx, int32_t cy) {
  if (kind == SIZE_MINIMIZED) return;
  const int32_t oldColumns = columns, oldFirst = firstRow;
  columns = std::max(1, cx / std::max(1, cellWidth));
  visibleRows = cy / std::max(1, cellHeight);
  // columns and visibleRows must be new by now: the range and the limit below are worked out from
  // both.
  UpdateScrollBar();
  if (firstRow > ScrollLimit()) {
    firstRow = ScrollLimit();
    SetScrollPos(SB_VERT, firstRow);
  }
  if (firstRow != oldFirst || columns != oldColumns) Invalidate(false);
}

void CCellChartView::OnVScrollMsg(uint32_t code, uint32_t pos, ScrollBar*) {
  const int32_t limit = ScrollLimit();
  // A page keeps two rows of the old view in sight: 10 visible rows move by 8, and small charts by
  // at least 1.
  const int32_t step = std::max(1, visibleRows - 2);
  int32_t p = firstRow;
  switch (code) {
    case SB_LINEUP: p = p - 1; break;
    case SB_LINEDOWN: p = p + 1; break;
    case SB_PAGEUP: p = p - step; break;
    case SB_PAGEDOWN:
      if (p < limit) p = p + step;
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: p = static_cast<int32_t>(pos); break;
    case SB_TOP: p = 0; break;
    case SB_BOTTOM: p = limit; break;
    default: break;
  }
  p = std::clamp(p, 0, limit);
  if (p == firstRow) return;
  // Rows move up as firstRow grows: from 2 to 5 with 32-pixel cells is 32 * -3 = -96. The shift
  // needs the old firstRow, so the assignment follows.
  ScrollWindow(0, cellHeight * (firstRow - p));
  firstRow = p;
  SetScrollPos(SB_VERT, firstRow);
}

void CCellChartView::OnLButtonDown(uint32_t flags, Point p) {
  (void)flags;
  if (const int32_t i = HitTest(p); i >= 0) OnCellClick(i);
}

void CCellChartView::OnLButtonDblClk(uint32_t flags, Point p) {
  (void)flags;
  OnCellDoubleClick(HitTest(p));
}
