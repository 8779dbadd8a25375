// Report lists and their headers on the toolkit's tree widget and header view.
#include <QHeaderView>
#include <QMouseEvent>
#include <QPalette>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTreeWidget>

#include <algorithm>

#include "platform/gdi/picture.h"
#include "platform/ui/controls.h"
#include "platform/ui/qt/qt_control_helpers.h"
#include "platform/ui/qt/qt_host.h"

namespace plat {

using namespace qtl;

// ---------------------------------------------------------------------------------------------
// Report list and its header.

namespace {
// Yields null when w has no tree widget behind it, and the methods below turn that null into their
// failure value.
QTreeWidget* ReportOf(const Wnd* w) { return qobject_cast<QTreeWidget*>(ClientWidget(w)); }

// The format is compared as a whole value, so whatever is not exactly LVCFMT_RIGHT or
// LVCFMT_CENTER comes out left-aligned. The result is an int because header data and the saved
// alignments in InsertColumn hold it in that form.
int ColumnAlignment(uint32_t format) {
  const Qt::Alignment h = format == LVCFMT_RIGHT ? Qt::AlignRight : format == LVCFMT_CENTER ? Qt::AlignHCenter : Qt::AlignLeft;
  return static_cast<int>(h | Qt::AlignVCenter);
}

// A header tells its owner the new width of an item the user resized.
void NotifyResizes(QHeaderView* hv) {
  // Only the widget is captured. The control is looked up on each signal because SubclassHeader
  // can put another HeaderCtrl behind the same header view. Program resizes through SetColumnWidth
  // and SetItemWidth arrive here too, unless the caller blocks the header's signals.
  QObject::connect(hv, &QHeaderView::sectionResized, hv, [hv](int index, int, int now) {
    if (auto* h = ControlOf<HeaderCtrl>(hv)) {
      NMHEADER nm;
      nm.hdr.code = HDN_ITEMCHANGED;
      nm.item = index;
      nm.width = now;
      h->NotifyParentNm(nm.hdr);
    }
  });
}
}  // namespace

// Lets the free functions below reach two members of the list: lastStates_, which holds the state
// last seen for each row by row index, and quiet_, which suppresses change notices while rows come
// and go.
struct ListCtrlAccess {
  static std::vector<uint32_t>& States(ListCtrl& l) { return l.lastStates_; }
  static bool& Quiet(ListCtrl& l) { return l.quiet_; }
};

namespace {

// Builds the state bits afresh from the widget, which is the real holder of selection and focus. A
// row that does not exist gives 0.
uint32_t StateOf(QTreeWidget* t, int row) {
  QTreeWidgetItem* i = t->topLevelItem(row);
  if (!i) return 0;
  uint32_t s = i->isSelected() ? static_cast<uint32_t>(LVIS_SELECTED) : 0u;
  if (t->currentItem() == i) s |= LVIS_FOCUSED;
  return s;
}

// Compares the rows' states with the last ones seen and reports every change.
void ReportStateChanges(ListCtrl* me, QTreeWidget* t) {
  auto& last = ListCtrlAccess::States(*me);
  const int n = t->topLevelItemCount();
  // Rows that have no remembered state yet start at 0, neither selected nor focused.
  last.resize(static_cast<size_t>(n), 0);
  // The serial outlives the object, so it can tell after a notice whether the list still exists.
  const uint64_t serial = me->Serial();
  for (int row = 0; row < n; ++row) {
    const uint32_t now = StateOf(t, row);
    const uint32_t before = last[static_cast<size_t>(row)];
    if (now == before) continue;
    // Stored before the notice goes out, so a handler that changes the list and re-enters this
    // function does not report the same change again.
    last[static_cast<size_t>(row)] = now;
    // A quiet pass still records the new state; it only leaves out the notice.
    if (ListCtrlAccess::Quiet(*me)) continue;
    NMLISTVIEW nm;
    nm.hdr.code = LVN_ITEMCHANGED;
    nm.item = row;
    nm.newState = now;
    nm.oldState = before;
    nm.changed = 0x8;  // LVIF_STATE
    // The value set by SetItemData travels with the notice; it is 0 for a row that never got one.
    nm.param = static_cast<uintptr_t>(t->topLevelItem(row)->data(0, Qt::UserRole).toULongLong());
    me->NotifyParentNm(nm.hdr);
    // The parent's handler may destroy the list, and then neither me, t nor last may be touched
    // again.
    if (!Wnd::FromSerial(serial)) return;
  }
}

void SendListNotify(ListCtrl* me, int32_t code, int32_t item, int32_t sub, Point at) {
  NMLISTVIEW nm;
  nm.hdr.code = code;
  nm.item = item;
  nm.subItem = sub;
  nm.action = at;
  me->NotifyParentNm(nm.hdr);
}

// Turns mouse releases and double clicks on the list's viewport into click notices. It watches the
// viewport because that child widget, not the tree itself, receives the mouse events over the
// rows.
class ListClicks : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::MouseButtonRelease && e->type() != QEvent::MouseButtonDblClick) return false;
    auto* viewport = qobject_cast<QWidget*>(o);
    auto* t = viewport ? qobject_cast<QTreeWidget*>(viewport->parentWidget()) : nullptr;
    ListCtrl* me = t ? ControlOf<ListCtrl>(t) : nullptr;
    if (!me) return false;
    auto* m = static_cast<QMouseEvent*>(e);
    const QPoint p = m->position().toPoint();
    // indexAt expects viewport coordinates, so p is used here as it came and converted to list
    // coordinates only for the notice.
    const QModelIndex idx = t->indexAt(p);
    const int32_t code = e->type() == QEvent::MouseButtonDblClick ? NM_DBLCLK
                         : m->button() == Qt::RightButton       ? NM_RCLICK
                                                                : NM_CLICK;
    const QPoint inList = viewport->mapTo(t, p);
    // A click below the last row is reported as item -1, column 0, so the parent can tell it from
    // a click on a row.
    SendListNotify(me, code, idx.isValid() ? idx.row() : -1, idx.isValid() ? idx.column() : 0, {inList.x(), inList.y()});
    // The event is never consumed, so the toolkit goes on with its own handling of the click.
    return false;
  }
};

}  // namespace

ListCtrl::ListCtrl() = default;
ListCtrl::~ListCtrl() = default;

// Builds the tree widget, binds it to this control and then wraps the tree's own header view as a
// second window. The order matters: the header is attached as a child of this list, so the list
// must have its native first.
bool ListCtrl::Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id) {
  QWidget* qp = ClientWidget(parent);
  if (!qp) return false;
  auto* t = new QTreeWidget(qp);
  t->setRootIsDecorated(false);
  t->setUniformRowHeights(true);
  t->setAllColumnsShowFocus(true);
  // A new tree widget starts with one column; at 0, the first InsertColumn begins with an empty
  // header.
  t->setColumnCount(0);
  t->setFocusPolicy(Qt::StrongFocus);
  t->setSelectionMode((style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
  t->setHeaderHidden((style & LVS_NOCOLUMNHEADER) != 0);
  t->header()->setStretchLastSection(false);
  t->header()->setSectionsMovable(false);
  // Columns may be as narrow as the program sets them (the style's own minimum is wider).
  t->header()->setMinimumSectionSize(0);
  // The filter is owned by the tree and goes away with it.
  t->viewport()->installEventFilter(new ListClicks(t));
  QObject::connect(t, &QTreeWidget::itemSelectionChanged, t, [t] {
    if (ListCtrl* me = ControlOf<ListCtrl>(t)) ReportStateChanges(me, t);
  });
  // Focus can move without the selection changing, so the current item needs its own signal beside
  // itemSelectionChanged.
  QObject::connect(t, &QTreeWidget::currentItemChanged, t, [t](QTreeWidgetItem*, QTreeWidgetItem*) {
    if (ListCtrl* me = ControlOf<ListCtrl>(t)) ReportStateChanges(me, t);
  });
  if (!MakeControl(this, t, {}, style, rect, parent, id)) return false;

  // The header is a window of its own, a child of the list, sharing the list's widget life.
  header_ = std::make_unique<HeaderCtrl>();
  header_->list_ = this;
  QHeaderView* hv = t->header();
  WndNative* hn = MakeNative(header_.get(), hv, nullptr, false);
  hn->outer = nullptr;
  // With the list as its parent, the header sends its notices to the list, and OnNotify passes
  // them on to the owner.
  header_->AttachChildNative(hn, this, 0);
  headerWnd_ = header_.get();
  NotifyResizes(hv);
  // Reports a finished drag of a column by its logical index, which stays the same wherever the
  // column is shown. SetOrderArray blocks this signal, so a reorder by the program sends no
  // HDN_ENDDRAG.
  QObject::connect(hv, &QHeaderView::sectionMoved, hv, [hv](int index, int, int) {
    if (auto* h = ControlOf<HeaderCtrl>(hv)) {
      NMHEADER nm;
      nm.hdr.code = HDN_ENDDRAG;
      nm.item = index;
      h->NotifyParentNm(nm.hdr);
    }
  });
  QObject::connect(hv, &QHeaderView::sectionClicked, hv, [hv, t](int index) {
    auto* h = ControlOf<HeaderCtrl>(hv);
    if (!h) return;
    NMHEADER nm;
    nm.hdr.code = HDN_ITEMCLICK;
    nm.item = index;
    h->NotifyParentNm(nm.hdr);
    if (ListCtrl* me = ControlOf<ListCtrl>(t)) SendListNotify(me, LVN_COLUMNCLICK, -1, index, {});
  });
  QObject::connect(hv, &QHeaderView::sectionHandleDoubleClicked, hv, [hv](int index) {
    if (auto* h = ControlOf<HeaderCtrl>(hv)) {
      NMHEADER nm;
      nm.hdr.code = HDN_DIVIDERDBLCLICK;
      nm.item = index;
      h->NotifyParentNm(nm.hdr);
    }
  });
  hv->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(hv, &QWidget::customContextMenuRequested, hv, [hv](const QPoint& p) {
    if (auto* h = ControlOf<HeaderCtrl>(hv)) {
      const QPoint g = hv->mapToGlobal(p);
      // The position is set before the notice goes out, so that a handler asking for the cursor
      // finds the place of the request.
      SetCursorPosForInput({g.x(), g.y()});
      NMHDR nm;
      nm.code = NM_RCLICK;
      h->NotifyParentNm(nm);
    }
  });
  return true;
}

// The header's parent is the list, while the code interested in header notices is the list's
// owner. Notices from the current header are therefore sent on unchanged, with the header still
// named as sender. The base class goes first, and what it handles is not forwarded.
bool ListCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (Wnd::OnNotify(wParam, lParam, result)) return true;
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (hdr && headerWnd_ && hdr->hwndFrom == headerWnd_) {
    if (Wnd* to = GetOwner()) {
      *result = to->SendMessage(WM_NOTIFY, wParam, lParam);
      return true;
    }
  }
  return false;
}

// Puts a column in the middle by adding one at the end and shifting contents to the right.
// Headings, widths and alignments are read out first and written back with the new entry at index.
// An index past the end appends, so 9 in a list of 3 columns becomes 3; a negative one fails with
// -1.
int32_t ListCtrl::InsertColumn(int32_t index, std::string_view heading, uint32_t format, int32_t width) {
  QTreeWidget* t = ReportOf(this);
  if (!t || index < 0) return -1;
  const int n = t->columnCount();
  index = std::min(index, n);
  QStringList labels;
  for (int i = 0; i < n; ++i) labels << t->headerItem()->text(i);
  labels.insert(index, ToQ(heading));
  std::vector<int> widths;
  for (int i = 0; i < n; ++i) widths.push_back(t->columnWidth(i));
  std::vector<int> aligns;
  for (int i = 0; i < n; ++i) aligns.push_back(t->headerItem()->textAlignment(i));
  t->setColumnCount(n + 1);
  // Move existing cells right of the new column.
  for (int r = 0; r < t->topLevelItemCount(); ++r) {
    QTreeWidgetItem* item = t->topLevelItem(r);
    // Goes from right to left so no cell is overwritten before it is copied. With 3 old columns
    // and index 1, column 3 takes the text of 2, column 2 that of 1, and column 1 is then emptied.
    // Only text moves; the row's data value stays in column 0.
    for (int c = n; c > index; --c) item->setText(c, item->text(c - 1));
    item->setText(index, QString());
  }
  t->setHeaderLabels(labels);
  // A negative width asks for a fit to the heading: a text 40 pixels wide gives a column of 52.
  widths.insert(widths.begin() + index, width >= 0 ? width : t->fontMetrics().horizontalAdvance(ToQ(heading)) + 12);
  aligns.insert(aligns.begin() + index, ColumnAlignment(format));
  for (int i = 0; i <= n; ++i) {
    t->headerItem()->setTextAlignment(i, Qt::Alignment(aligns[static_cast<size_t>(i)]));
    // Restoring the widths is not a resize to report, so no HDN_ITEMCHANGED goes out for it.
    const QSignalBlocker block(t->header());
    t->setColumnWidth(i, widths[static_cast<size_t>(i)]);
  }
  return index;
}

// The reverse of InsertColumn: texts move left over the deleted column and the last column is then
// dropped. The row data set by SetItemData stays in place even when column 0 is deleted, because
// only text is moved.
bool ListCtrl::DeleteColumn(int32_t index) {
  QTreeWidget* t = ReportOf(this);
  if (!t || index < 0 || index >= t->columnCount()) return false;
  const int n = t->columnCount();
  QStringList labels;
  std::vector<int> widths;
  for (int i = 0; i < n; ++i)
    if (i != index) labels << t->headerItem()->text(i), widths.push_back(t->columnWidth(i));
  for (int r = 0; r < t->topLevelItemCount(); ++r) {
    QTreeWidgetItem* item = t->topLevelItem(r);
    // Goes from left to right, so each source is still intact when read. With 4 columns and index
    // 1, column 1 takes the text of 2 and column 2 that of 3.
    for (int c = index; c + 1 < n; ++c) item->setText(c, item->text(c + 1));
  }
  t->setColumnCount(n - 1);
  t->setHeaderLabels(labels);
  const QSignalBlocker block(t->header());
  for (int i = 0; i < n - 1; ++i) t->setColumnWidth(i, widths[static_cast<size_t>(i)]);
  return true;
}

// An index out of range gives 0, the same answer as a column of no width.
int32_t ListCtrl::GetColumnWidth(int32_t index) const {
  QTreeWidget* t = ReportOf(this);
  return t && index >= 0 && index < t->columnCount() ? t->columnWidth(index) : 0;
}

bool ListCtrl::SetColumnWidth(int32_t index, int32_t width) {
  QTreeWidget* t = ReportOf(this);
  if (!t || index < 0 || index >= t->columnCount()) return false;
  // Signals stay on here, so a real change of width also reaches the owner as HDN_ITEMCHANGED.
  // Negative widths become 0.
  t->setColumnWidth(index, std::max(width, 0));
  return true;
}

// An index that is negative or past the end appends, and the return value is the row really used.
// With 5 rows, both -1 and 12 give 5.
int32_t ListCtrl::InsertItem(int32_t index, std::string_view text) {
  QTreeWidget* t = ReportOf(this);
  if (!t) return -1;
  const int n = t->topLevelItemCount();
  if (index < 0 || index > n) index = n;
  auto* item = new QTreeWidgetItem;
  item->setText(0, ToQ(text));
  quiet_ = true;
  t->insertTopLevelItem(index, item);
  // Later rows move down by one, so their remembered states must move too; otherwise the next
  // comparison would report changes on the wrong rows. The min keeps the insert position inside a
  // vector that is shorter than the row count.
  lastStates_.insert(lastStates_.begin() + std::min<size_t>(static_cast<size_t>(index), lastStates_.size()), 0);
  quiet_ = false;
  return index;
}

bool ListCtrl::SetItemText(int32_t item, int32_t sub, std::string_view text) {
  QTreeWidget* t = ReportOf(this);
  // Column 0 is accepted even before a column exists, since InsertItem also puts its text there.
  if (!t || item < 0 || item >= t->topLevelItemCount() || sub < 0 || sub >= std::max(t->columnCount(), 1)) return false;
  t->topLevelItem(item)->setText(sub, ToQ(text));
  return true;
}

std::string ListCtrl::GetItemText(int32_t item, int32_t sub) const {
  QTreeWidget* t = ReportOf(this);
  if (!t || item < 0 || item >= t->topLevelItemCount()) return {};
  return FromQ(t->topLevelItem(item)->text(sub));
}

bool ListCtrl::DeleteItem(int32_t item) {
  QTreeWidget* t = ReportOf(this);
  if (!t || item < 0 || item >= t->topLevelItemCount()) return false;
  quiet_ = true;
  // Taking the item out hands its ownership to the caller, so it has to be deleted here.
  delete t->takeTopLevelItem(item);
  if (static_cast<size_t>(item) < lastStates_.size()) lastStates_.erase(lastStates_.begin() + item);
  // Runs while quiet_ is set: whatever focus or selection the toolkit moved to another row is
  // recorded without a notice.
  ReportStateChanges(this, t);
  quiet_ = false;
  return true;
}

bool ListCtrl::DeleteAllItems() {
  QTreeWidget* t = ReportOf(this);
  if (!t) return false;
  quiet_ = true;
  t->clear();
  lastStates_.clear();
  quiet_ = false;
  return true;
}

int32_t ListCtrl::GetItemCount() const {
  QTreeWidget* t = ReportOf(this);
  return t ? t->topLevelItemCount() : 0;
}

// The value is kept with the row's item in column 0, so it follows the row when others are
// inserted or deleted above it.
bool ListCtrl::SetItemData(int32_t item, uintptr_t data) {
  QTreeWidget* t = ReportOf(this);
  if (!t || item < 0 || item >= t->topLevelItemCount()) return false;
  t->topLevelItem(item)->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(data));
  return true;
}

uintptr_t ListCtrl::GetItemData(int32_t item) const {
  QTreeWidget* t = ReportOf(this);
  if (!t || item < 0 || item >= t->topLevelItemCount()) return 0;
  return static_cast<uintptr_t>(t->topLevelItem(item)->data(0, Qt::UserRole).toULongLong());
}

uint32_t ListCtrl::GetItemState(int32_t item, uint32_t mask) const {
  QTreeWidget* t = ReportOf(this);
  if (!t || item < 0 || item >= t->topLevelItemCount()) return 0;
  return StateOf(t, item) & mask;
}

// Changes only the bits named in mask; a negative item means all rows. Selection can be set or
// cleared, while the focus bit acts only when it is set in state.
bool ListCtrl::SetItemState(int32_t item, uint32_t state, uint32_t mask) {
  QTreeWidget* t = ReportOf(this);
  if (!t || item >= t->topLevelItemCount()) return false;
  const int first = item < 0 ? 0 : item;
  const int last = item < 0 ? t->topLevelItemCount() - 1 : item;
  {
    // Without the block, each changed row would start its own pass of ReportStateChanges in the
    // middle of the loop. The single call afterwards reports the final states.
    const QSignalBlocker block(t);
    for (int r = first; r <= last; ++r) {
      QTreeWidgetItem* i = t->topLevelItem(r);
      if (mask & LVIS_SELECTED) i->setSelected((state & LVIS_SELECTED) != 0);
      if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED))
        t->setCurrentItem(i, 0, QItemSelectionModel::NoUpdate);
    }
  }
  // The list tells its parent about changes the program makes, as it does for the user's.
  ReportStateChanges(this, t);
  return true;
}

// The search begins after start, so -1 begins at row 0. With rows 1 and 4 selected, LVNI_SELECTED
// gives 1 from -1, 4 from 1 and -1 from 4. When both flags are given, a row must meet both.
int32_t ListCtrl::GetNextItem(int32_t start, uint32_t flags) const {
  QTreeWidget* t = ReportOf(this);
  if (!t) return -1;
  for (int r = start + 1; r < t->topLevelItemCount(); ++r) {
    const uint32_t st = StateOf(t, r);
    if ((flags & LVNI_SELECTED) && !(st & LVIS_SELECTED)) continue;
    if ((flags & LVNI_FOCUSED) && !(st & LVIS_FOCUSED)) continue;
    return r;
  }
  return -1;
}

int32_t ListCtrl::GetSelectedCount() const {
  QTreeWidget* t = ReportOf(this);
  return t ? static_cast<int32_t>(t->selectedItems().size()) : 0;
}

bool ListCtrl::EnsureVisible(int32_t item, bool) {
  QTreeWidget* t = ReportOf(this);
  if (!t || item < 0 || item >= t->topLevelItemCount()) return false;
  t->scrollToItem(t->topLevelItem(item));
  return true;
}

HeaderCtrl* ListCtrl::GetHeaderCtrl() { return headerWnd_; }

// Moves the header's native from the built-in HeaderCtrl to the caller's, leaving the widget and
// its columns as they are. It works once per list, and only for a replacement that is not yet a
// window. The list does not own the replacement.
bool ListCtrl::SubclassHeader(HeaderCtrl& replacement) {
  if (!header_ || headerWnd_ != header_.get() || !header_->Native() || replacement.IsWindow()) return false;
  WndNative* n = header_->DetachNative();
  replacement.AttachChildNative(n, this, 0);
  // Makes the replacement's item calls go to this list's columns, as those of the built-in header
  // do.
  replacement.list_ = this;
  headerWnd_ = &replacement;
  return true;
}

// The color is kept even when there is no widget to paint with it.
void ListCtrl::SetBkColor(ColorRef c) {
  bkColor_ = c;
  if (QTreeWidget* t = ReportOf(this)) {
    QPalette pal = t->palette();
    pal.setColor(QPalette::Base, ToQColor(c));
    t->setPalette(pal);
  }
}

void ListCtrl::SetTextBkColor(ColorRef c) {
  textBkColor_ = c;
  if (QTreeWidget* t = ReportOf(this)) {
    QPalette pal = t->palette();
    pal.setColor(QPalette::AlternateBase, ToQColor(c));
    t->setPalette(pal);
  }
}

void ListCtrl::SetExtendedStyle(uint32_t exStyle) {
  exStyleLv_ = exStyle;
  // Dragging columns is the one extended style acted on here; the other bits are just stored.
  if (QTreeWidget* t = ReportOf(this)) t->header()->setSectionsMovable((exStyle & LVS_EX_HEADERDRAGDROP) != 0);
}

Rect ListCtrl::GetItemRect(int32_t item) const {
  QTreeWidget* t = ReportOf(this);
  if (!t || item < 0 || item >= t->topLevelItemCount()) return {};
  QRect r = t->visualItemRect(t->topLevelItem(item));
  // The toolkit's rectangle is relative to the viewport, which lies below the header. With the
  // viewport at y 24, a row at y 20 in it is at y 44 in the list.
  r.translate(t->viewport()->pos());
  // The rectangle spans the full width of the list, whatever the columns take up. The right edge
  // of a QRect is inclusive, hence width minus 1.
  r.setLeft(0);
  r.setRight(t->width() - 1);
  return qtl::FromQ(r);
}

namespace {
QHeaderView* HeaderOf(const HeaderCtrl* h) { return qobject_cast<QHeaderView*>(ClientWidget(h)); }
}  // namespace

bool HeaderCtrl::Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id) {
  QWidget* qp = ClientWidget(parent);
  if (!qp) return false;
  auto* hv = new QHeaderView(Qt::Horizontal, qp);
  // A header view has no sections without a model. A header inside a list uses the tree's model;
  // one standing alone gets an empty model of its own, owned by the view.
  hv->setModel(new QStandardItemModel(0, 0, hv));
  hv->setStretchLastSection(false);
  NotifyResizes(hv);
  return MakeControl(this, hv, {}, style, rect, parent, id);
}

namespace {
// Null for a header inside a list, because the tree's model is of another type.
QStandardItemModel* OwnModel(const HeaderCtrl* h) {
  QHeaderView* hv = HeaderOf(h);
  return hv ? qobject_cast<QStandardItemModel*>(hv->model()) : nullptr;
}
}  // namespace

int32_t HeaderCtrl::GetItemCount() const {
  QHeaderView* h = HeaderOf(this);
  return h ? h->count() : 0;
}

int32_t HeaderCtrl::InsertItem(int32_t index, std::string_view text, int32_t width, uint32_t format) {
  // In a list the columns belong to the list, which must also shift its cells. Note that
  // InsertColumn takes format before width.
  if (list_) return list_->InsertColumn(index, text, format, width);
  QStandardItemModel* m = OwnModel(this);
  if (!m || index < 0) return -1;
  index = std::min(index, m->columnCount());
  m->insertColumn(index);
  m->setHeaderData(index, Qt::Horizontal, ToQ(text));
  m->setHeaderData(index, Qt::Horizontal, ColumnAlignment(format), Qt::TextAlignmentRole);
  // A negative width leaves the toolkit's default section size; the list's columns are fitted to
  // the heading instead.
  if (QHeaderView* hv = HeaderOf(this); hv && width >= 0) {
    const QSignalBlocker block(hv);
    hv->resizeSection(index, width);
  }
  return index;
}

bool HeaderCtrl::DeleteItem(int32_t index) {
  if (list_) return list_->DeleteColumn(index);
  QStandardItemModel* m = OwnModel(this);
  return m && index >= 0 && index < m->columnCount() && m->removeColumn(index);
}

int32_t HeaderCtrl::GetItemWidth(int32_t index) const {
  QHeaderView* h = HeaderOf(this);
  return h && index >= 0 && index < h->count() ? h->sectionSize(index) : 0;
}

bool HeaderCtrl::SetItemWidth(int32_t index, int32_t width) {
  QHeaderView* h = HeaderOf(this);
  if (!h || index < 0 || index >= h->count()) return false;
  h->resizeSection(index, std::max(width, 0));
  return true;
}

std::string HeaderCtrl::GetItemText(int32_t index) const {
  if (!list_) {
    QStandardItemModel* m = OwnModel(this);
    return m && index >= 0 && index < m->columnCount()
               ? FromQ(m->headerData(index, Qt::Horizontal).toString())
               : std::string();
  }
  QTreeWidget* t = ReportOf(list_);
  return t && index >= 0 && index < t->columnCount() ? FromQ(t->headerItem()->text(index)) : std::string();
}

// Entry v is the logical index of the item shown at position v, so {2, 0, 1} means that item 2 is
// shown first.
std::vector<int32_t> HeaderCtrl::GetOrderArray() const {
  std::vector<int32_t> order;
  if (QHeaderView* h = HeaderOf(this)) {
    for (int v = 0; v < h->count(); ++v) order.push_back(h->logicalIndex(v));
  }
  return order;
}

bool HeaderCtrl::SetOrderArray(const std::vector<int32_t>& order) {
  QHeaderView* h = HeaderOf(this);
  if (!h || static_cast<int>(order.size()) != h->count()) return false;
  std::vector<bool> seen(order.size(), false);
  // The whole order is checked before anything moves, so a bad one leaves the header untouched.
  // {0, 0, 1} fails on the second 0.
  for (int32_t i : order) {
    if (i < 0 || i >= h->count() || seen[static_cast<size_t>(i)]) return false;
    seen[static_cast<size_t>(i)] = true;
  }
  const QSignalBlocker block(h);
  // Filled from the left: when position v is set, those before it are final, and the wanted item
  // comes from v or further right. From 0, 1, 2 to {2, 0, 1}, moving item 2 to the front already
  // gives the result.
  for (int v = 0; v < h->count(); ++v) h->moveSection(h->visualIndex(order[static_cast<size_t>(v)]), v);
  return true;
}

Rect HeaderCtrl::GetItemRect(int32_t index) const {
  QHeaderView* h = HeaderOf(this);
  if (!h || index < 0 || index >= h->count()) return {};
  // The position follows horizontal scrolling, so x can be negative for an item partly scrolled
  // out.
  const int x = h->sectionViewportPosition(index);
  return {x, 0, x + h->sectionSize(index), h->height()};
}

}  // namespace plat
