// Tree controls on the toolkit's tree widget.
#include <QSignalBlocker>
#include <QTreeWidget>

#include <algorithm>

#include "platform/gdi/picture.h"
#include "platform/ui/controls.h"
#include "platform/ui/qt/qt_control_helpers.h"
#include "platform/ui/qt/qt_host.h"

namespace plat {

using namespace qtl;

// ---------------------------------------------------------------------------------------------
// Tree.

namespace {
// Presents a QTreeWidget through handle-based calls, where a handle is the address of a
// QTreeWidgetItem. Create builds the widget and turns its signals into notifications to the parent
// window; the other methods turn a handle back into an item once Valid has accepted it. InsertItem
// records each new handle in items_ and the delete methods take handles out again, so the set has
// to stay in step with the widget's items. A handle that fails the check yields false, 0 or an
// empty string.
QTreeWidget* TreeOf(const Wnd* w) { return qobject_cast<QTreeWidget*>(ClientWidget(w)); }
QTreeWidgetItem* ItemOf(HTREEITEM h) { return reinterpret_cast<QTreeWidgetItem*>(h); }
HTREEITEM HandleOf(QTreeWidgetItem* i) { return reinterpret_cast<HTREEITEM>(i); }
}  // namespace

struct TreeAccess {
  static std::unordered_set<HTREEITEM>& Items(TreeCtrl& t) { return t.items_; }
  static bool Valid(const TreeCtrl& t, HTREEITEM h) { return t.Valid(h); }
};

bool TreeCtrl::Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id) {
  QWidget* qp = ClientWidget(parent);
  if (!qp) return false;
  auto* t = new QTreeWidget(qp);
  t->setHeaderHidden(true);
  t->setColumnCount(1);
  t->setRootIsDecorated((style & TVS_LINESATROOT) != 0);
  t->setFocusPolicy(Qt::StrongFocus);
  t->setContextMenuPolicy(Qt::CustomContextMenu);
  // The control is looked up from the widget at each signal instead of being captured, because
  // Wnd::SubclassDlgItem can hand the same widget to another control object after this connection
  // is made.
  QObject::connect(t, &QTreeWidget::currentItemChanged, t, [t](QTreeWidgetItem* now, QTreeWidgetItem* before) {
    TreeCtrl* me = ControlOf<TreeCtrl>(t);
    if (!me) return;
    NMTREEVIEW nm;
    nm.hdr.code = TVN_SELCHANGED;
    nm.itemNew = HandleOf(now);
    nm.itemOld = HandleOf(before);
    me->NotifyParentNm(nm.hdr);
  });
  // Shared by the expand and collapse signals below, which differ only in the action they report.
  // Calls to Expand change the item through the same widget, so they notify the parent just as a
  // user's click does.
  auto expanded = [t](QTreeWidgetItem* i, uint32_t action) {
    if (TreeCtrl* me = ControlOf<TreeCtrl>(t)) {
      NMTREEVIEW nm;
      nm.hdr.code = TVN_ITEMEXPANDED;
      nm.action = action;
      nm.itemNew = HandleOf(i);
      me->NotifyParentNm(nm.hdr);
    }
  };
  QObject::connect(t, &QTreeWidget::itemExpanded, t, [expanded](QTreeWidgetItem* i) { expanded(i, TVE_EXPAND); });
  QObject::connect(t, &QTreeWidget::itemCollapsed, t, [expanded](QTreeWidgetItem* i) { expanded(i, TVE_COLLAPSE); });
  QObject::connect(t, &QTreeWidget::itemDoubleClicked, t, [t](QTreeWidgetItem*, int) {
    if (TreeCtrl* me = ControlOf<TreeCtrl>(t)) {
      NMHDR h;
      h.code = NM_DBLCLK;
      me->NotifyParentNm(h);
    }
  });
  QObject::connect(t, &QWidget::customContextMenuRequested, t, [t](const QPoint&) {
    if (TreeCtrl* me = ControlOf<TreeCtrl>(t)) {
      NMHDR h;
      h.code = NM_RCLICK;
      me->NotifyParentNm(h);
    }
  });
  return MakeControl(this, t, {}, style, rect, parent, id);
}

// TVI_ROOT and 0 both mean the top level; another parent that is not valid makes the call return 0
// before an item is allocated.
HTREEITEM TreeCtrl::InsertItem(std::string_view text, HTREEITEM parent, HTREEITEM after) {
  QTreeWidget* t = TreeOf(this);
  if (!t) return 0;
  QTreeWidgetItem* p = (parent == TVI_ROOT || parent == 0) ? nullptr : (Valid(parent) ? ItemOf(parent) : nullptr);
  if (parent != TVI_ROOT && parent != 0 && !p) return 0;
  auto* item = new QTreeWidgetItem(QStringList(ToQ(text)));
  const int count = p ? p->childCount() : t->topLevelItemCount();
  int at = count;
  if (after == TVI_FIRST) at = 0;
  else if (after != TVI_LAST && Valid(after)) {
    QTreeWidgetItem* a = ItemOf(after);
    // An item at index 1 gives position 2, just behind it. If `after` belongs to another parent
    // the index is -1, the sum is 0, and the new item goes to the end instead.
    at = (p ? p->indexOfChild(a) : t->indexOfTopLevelItem(a)) + 1;
    if (at <= 0) at = count;
  }
  // Keeps the widget's signals during the insertion from reaching the parent as notifications,
  // before the new handle is in items_.
  const QSignalBlocker block(t);
  if (p) p->insertChild(at, item);
  else t->insertTopLevelItem(at, item);
  items_.insert(HandleOf(item));
  return HandleOf(item);
}

bool TreeCtrl::DeleteItem(HTREEITEM h) {
  if (h == TVI_ROOT) return DeleteAllItems();
  if (!Valid(h)) return false;
  QTreeWidgetItem* item = ItemOf(h);
  // Deleting an item also deletes its descendants, so the whole subtree is walked and each handle
  // removed first. Otherwise items_ would keep addresses of freed items and GetCount would be too
  // high. Signals are not blocked here, so the delete may still report a selection change.
  std::vector<QTreeWidgetItem*> stack{item};
  while (!stack.empty()) {
    QTreeWidgetItem* i = stack.back();
    stack.pop_back();
    items_.erase(HandleOf(i));
    for (int c = 0; c < i->childCount(); ++c) stack.push_back(i->child(c));
  }
  delete item;
  return true;
}

bool TreeCtrl::DeleteAllItems() {
  QTreeWidget* t = TreeOf(this);
  if (!t) return false;
  const QSignalBlocker block(t);
  t->clear();
  items_.clear();
  return true;
}

std::string TreeCtrl::GetItemText(HTREEITEM h) const { return Valid(h) ? FromQ(ItemOf(h)->text(0)) : std::string(); }

bool TreeCtrl::SetItemText(HTREEITEM h, std::string_view text) {
  if (!Valid(h)) return false;
  ItemOf(h)->setText(0, ToQ(text));
  return true;
}

uintptr_t TreeCtrl::GetItemData(HTREEITEM h) const {
  // An item whose data was never set holds an empty variant, which converts to 0, the same answer
  // as for a handle that is not valid.
  return Valid(h) ? static_cast<uintptr_t>(ItemOf(h)->data(0, Qt::UserRole).toULongLong()) : 0;
}

bool TreeCtrl::SetItemData(HTREEITEM h, uintptr_t data) {
  if (!Valid(h)) return false;
  ItemOf(h)->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(data));
  return true;
}

HTREEITEM TreeCtrl::GetRootItem() const {
  QTreeWidget* t = TreeOf(this);
  return t && t->topLevelItemCount() ? HandleOf(t->topLevelItem(0)) : 0;
}

// A top-level item has no parent item, so its null pointer becomes handle 0.
HTREEITEM TreeCtrl::GetParentItem(HTREEITEM h) const { return Valid(h) ? HandleOf(ItemOf(h)->parent()) : 0; }

HTREEITEM TreeCtrl::GetChildItem(HTREEITEM h) const {
  if (h == TVI_ROOT || h == 0) return GetRootItem();
  return Valid(h) && ItemOf(h)->childCount() ? HandleOf(ItemOf(h)->child(0)) : 0;
}

HTREEITEM TreeCtrl::GetNextSiblingItem(HTREEITEM h) const {
  QTreeWidget* t = TreeOf(this);
  if (!t || !Valid(h)) return 0;
  QTreeWidgetItem* i = ItemOf(h);
  if (QTreeWidgetItem* p = i->parent()) {
    // Siblings are found by position: with three children, index 1 leads to 2, while index 2 leads
    // to 3, which is past the end and gives 0.
    const int at = p->indexOfChild(i) + 1;
    return at < p->childCount() ? HandleOf(p->child(at)) : 0;
  }
  const int at = t->indexOfTopLevelItem(i) + 1;
  return at < t->topLevelItemCount() ? HandleOf(t->topLevelItem(at)) : 0;
}

HTREEITEM TreeCtrl::GetSelectedItem() const {
  QTreeWidget* t = TreeOf(this);
  return t ? HandleOf(t->currentItem()) : 0;
}

bool TreeCtrl::SelectItem(HTREEITEM h) {
  QTreeWidget* t = TreeOf(this);
  if (!t) return false;
  if (h == 0) {
    t->setCurrentItem(nullptr);
    return true;
  }
  if (!Valid(h)) return false;
  t->setCurrentItem(ItemOf(h));
  return true;
}

// A code other than the three handled here changes nothing, yet the call still returns true for a
// valid handle.
bool TreeCtrl::Expand(HTREEITEM h, uint32_t code) {
  if (!Valid(h)) return false;
  QTreeWidgetItem* i = ItemOf(h);
  if (code == TVE_EXPAND) i->setExpanded(true);
  else if (code == TVE_COLLAPSE) i->setExpanded(false);
  else if (code == TVE_TOGGLE) i->setExpanded(!i->isExpanded());
  return true;
}

uint32_t TreeCtrl::GetCount() const { return static_cast<uint32_t>(items_.size()); }

}  // namespace plat
