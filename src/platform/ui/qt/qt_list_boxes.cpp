// Combo boxes and list boxes on the toolkit's combo box and list widget.
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include <algorithm>

#include "platform/gdi/dc.h"
#include "platform/gdi/picture.h"
#include "platform/ui/controls.h"
#include "platform/ui/qt/qt_control_helpers.h"
#include "platform/ui/qt/qt_host.h"

namespace plat {

using namespace qtl;

// ---------------------------------------------------------------------------------------------
// Combo box.

namespace {
// Puts the Win32-style combo box and list box calls on QComboBox and QListWidget. Create builds
// the widget, connects its signals to parent notifications and hands it to MakeControl; later
// calls find the widget again through ClientWidget and a cast, and have an answer ready when there
// is none. The widget holds the items, with the program's item data under Qt::UserRole. Methods
// that insert, remove or select items block the widget's signals, so such changes are not reported
// as the user's. Owner-drawn boxes get a delegate that asks the owner for heights and pictures.
constexpr int kHeightRole = Qt::UserRole + 7;  // an owner-drawn item's measured height

// The combo and list styles are separate sets of bits, so the control's class decides which mask
// applies.
bool OwnerDraws(const Wnd& w) {
  const uint32_t style = w.GetStyle();
  return w.NativeClass() == CtlClass::comboBox ? (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0
                                               : (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
}

// Runs the owner's drawing of one item into a picture of the item's size.
QImage DrawOwnerItem(Wnd& control, int row, uint32_t state, QSize size, uintptr_t data) {
  // An empty size still gives a real surface: 0 by 16 becomes 1 by 16.
  Surface s(std::max(size.width(), 1), std::max(size.height(), 1));
  {
    // The DC lives only in this inner block, so it is gone before the surface's pixels are read
    // below.
    DC dc(&s);
    // The background goes in first, so an owner that draws only text still gets the highlight or
    // window colour behind it.
    dc.FillRect(s.Bounds(), GetSysColorBrush((state & ODS_SELECTED) ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    dc.SelectFont(control.GetFont() ? control.GetFont() : DialogFont());
    DRAWITEMSTRUCT dis;
    dis.CtlType = control.NativeClass() == CtlClass::comboBox ? ODT_COMBOBOX : ODT_LISTBOX;
    dis.CtlID = control.GetDlgCtrlID();
    // Row -1, a closed combo with nothing chosen, reaches the owner as item 0xFFFFFFFF.
    dis.itemID = row < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(row);
    dis.itemState = state;
    dis.hwndItem = &control;
    dis.hDC = &dc;
    dis.rcItem = s.Bounds();
    dis.itemData = data;
    OwnerDrawItem(control, dis);
  }
  // A picture of its own (the surface goes with this scope), opaque as the toolkit expects.
  QImage out(s.Width(), s.Height(), QImage::Format_RGB32);
  // Format_RGB32 wants the top byte set, so a pixel 0x00123456 is stored as 0xFF123456.
  for (int32_t y = 0; y < s.Height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(out.scanLine(y));
    for (int32_t x = 0; x < s.Width(); ++x) row[x] = s.At(x, y) | 0xFF000000u;
  }
  return out;
}

// Items of owner-drawn boxes: measured once each by the owner, drawn by it.
class OwnerDrawDelegate : public QStyledItemDelegate {
public:
  // Takes the control's serial and not its pointer, so that a call arriving after the window has
  // gone finds null.
  OwnerDrawDelegate(QObject* parent, uint64_t control) : QStyledItemDelegate(parent), control_(control) {}

  // The first query for an item asks the owner and stores the answer in the model under
  // kHeightRole; later ones return the stored height. Without a window the height is 16 and
  // nothing is stored.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QVariant known = index.data(kHeightRole);
    Wnd* w = Wnd::FromSerial(control_);
    if (known.isValid() || !w) return {option.rect.width(), known.isValid() ? known.toInt() : 16};
    MEASUREITEMSTRUCT mis;
    mis.CtlType = w->NativeClass() == CtlClass::comboBox ? ODT_COMBOBOX : ODT_LISTBOX;
    mis.CtlID = w->GetDlgCtrlID();
    mis.itemID = static_cast<uint32_t>(index.row());
    mis.itemWidth = static_cast<uint32_t>(std::max(option.rect.width(), 0));
    const Font* f = w->GetFont() ? w->GetFont() : DialogFont();
    // The height offered to the owner is one line of the control's font plus 2 pixels: a 13-pixel
    // font gives 15.
    mis.itemHeight = static_cast<uint32_t>(f->Metrics().height + 2);
    mis.itemData = static_cast<uintptr_t>(index.data(Qt::UserRole).toULongLong());
    // Keeps a row between 1 and 255 pixels: an answer of 0 becomes 1, and 300 becomes 255.
    const int h = static_cast<int>(std::clamp<uint32_t>(OwnerMeasureItem(*w, mis), 1, 255));
    // The index gives only a const model, hence the cast. Once the value is stored, a size query
    // set off by this change ends at the early return above.
    const_cast<QAbstractItemModel*>(index.model())->setData(index, h, kHeightRole);
    return {option.rect.width(), h};
  }

  // Translates the toolkit's item state into ODS_ flags. Note the reversed test: the toolkit flags
  // enabled items, the owner is told of disabled ones.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    Wnd* w = Wnd::FromSerial(control_);
    if (!w) return;
    uint32_t state = 0;
    if (option.state & QStyle::State_Selected) state |= ODS_SELECTED;
    if (option.state & QStyle::State_HasFocus) state |= ODS_FOCUS;
    if (!(option.state & QStyle::State_Enabled)) state |= ODS_DISABLED;
    const uintptr_t data = static_cast<uintptr_t>(index.data(Qt::UserRole).toULongLong());
    // The owner draws in coordinates that start at 0,0; the finished picture is then placed where
    // the item lies in the view.
    painter->drawImage(option.rect.topLeft(), DrawOwnerItem(*w, index.row(), state, option.rect.size(), data));
  }

private:
  // Serial of the combo box or list box window, looked up afresh on each call.
  uint64_t control_;
};

// A combo box that tells the parent when its list opens and closes and lets the owner paint the
// closed box. It finds its window with WndAt, so while no window is mapped to it, it behaves as a
// plain QComboBox.
class NotifyingCombo : public QComboBox {
public:
  using QComboBox::QComboBox;
  // The closed box of an owner-drawn combo: the toolkit's frame and button, the owner's item.
  void paintEvent(QPaintEvent* e) override {
    Wnd* w = WndAt(this);
    // An editable box shows its line edit in the closed field, so it keeps the toolkit's painting
    // even with an owner-draw style.
    if (!w || !OwnerDraws(*w) || isEditable()) {
      QComboBox::paintEvent(e);
      return;
    }
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // Text and icon are emptied so that nothing of the toolkit's own item is drawn along with the
    // owner's.
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    uint32_t state = ODS_COMBOBOXEDIT;
    // A focused closed box counts as selected, which also makes DrawOwnerItem start from the
    // highlight colour.
    if (hasFocus()) state |= ODS_FOCUS | ODS_SELECTED;
    if (!isEnabled()) state |= ODS_DISABLED;
    const int row = currentIndex();
    const uintptr_t data = row >= 0 ? static_cast<uintptr_t>(itemData(row).toULongLong()) : 0;
    p.drawImage(field.topLeft(), DrawOwnerItem(*w, row, state, field.size(), data));
  }
  void showPopup() override {
    // Sent before the list opens, so items the parent adds while handling it are there when the
    // list shows.
    if (Wnd* w = WndAt(this)) w->NotifyParent(CBN_DROPDOWN);
    QComboBox::showPopup();
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    // Sent after the base call, when the list has already been told to close.
    if (Wnd* w = WndAt(this)) w->NotifyParent(CBN_CLOSEUP);
  }
};
}  // namespace

// Answers false when the parent has no client widget or MakeControl fails.
bool ComboBox::Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id) {
  QWidget* qp = ClientWidget(parent);
  if (!qp) return false;
  auto* c = new NotifyingCombo(qp);
  // The low two bits are a number, not flags: CBS_DROPDOWNLIST is 3, so a bit test for
  // CBS_DROPDOWN (2) would match it too and make it editable.
  const uint32_t kind = style & 0x3;
  c->setEditable(kind == CBS_DROPDOWN || kind == CBS_SIMPLE);
  // Otherwise Enter in the edit field would add the typed text to the list.
  c->setInsertPolicy(QComboBox::NoInsert);
  c->setFocusPolicy(Qt::StrongFocus);
  // The toolkit emits activated only for a user's choice, so SetCurSel does not come through here.
  // The widget is also the context object, which ends the connection with it.
  QObject::connect(c, &QComboBox::activated, c, [c](int) { NotifyPair<ComboBox>(c, CBN_SELCHANGE, CBN_SELENDOK); });
  if (c->lineEdit()) {
    // textEdited reports typing but not text set by code, so SetWindowText causes no edit
    // notifications.
    QObject::connect(c->lineEdit(), &QLineEdit::textEdited, c,
                     [c](const QString&) { NotifyPair<ComboBox>(c, CBN_EDITUPDATE, CBN_EDITCHANGE); });
  }
  // A combo box takes its natural height; the template's height is that of the open list.
  Rect r = rect;
  const int natural = c->sizeHint().height();
  // Height left below the closed box, divided by a row of font height plus 2. With a height of
  // 120, a natural height of 24 and a 14-pixel font, 96 / 16 gives 6 rows; the next line keeps the
  // count within 5 to 30.
  const int rows = std::max(1, (rect.Height() - natural) / std::max(1, c->fontMetrics().height() + 2));
  c->setMaxVisibleItems(std::clamp(rows, 5, 30));
  r.bottom = r.top + natural;
  if (!MakeControl(this, c, {}, style, r, parent, id)) return false;
  // setItemDelegate does not take ownership; the delegate is freed because the combo box is its
  // parent.
  if (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) c->setItemDelegate(new OwnerDrawDelegate(c, Serial()));
  return true;
}

namespace {
// Null when the window has no client widget or it is of another kind; callers must check.
QComboBox* ComboOf(const Wnd* w) { return qobject_cast<QComboBox*>(ClientWidget(w)); }
}  // namespace

// text_ is updated in every case and is what GetWindowText answers while there is no widget. A box
// without an edit field keeps showing its chosen item.
void ComboBox::SetWindowText(std::string_view text) {
  text_ = std::string(text);
  if (QComboBox* c = ComboOf(this); c && c->isEditable()) c->setEditText(ToQ(text));
}

std::string ComboBox::GetWindowText() const {
  QComboBox* c = ComboOf(this);
  if (!c) return text_;
  return FromQ(c->isEditable() ? c->currentText() : (c->currentIndex() >= 0 ? c->currentText() : QString()));
}

// With CBS_SORT the place comes from SortedIndex, otherwise the item goes last. InsertString
// itself does not sort.
int32_t ComboBox::AddString(std::string_view text) {
  QComboBox* c = ComboOf(this);
  if (!c) return CB_ERR;
  const int32_t at = (style_ & CBS_SORT) ? SortedIndex(c->count(), text, [c](int32_t i) { return FromQ(c->itemText(i)); })
                                         : c->count();
  return InsertString(at, text);
}

// A negative index appends, an index equal to the count is allowed, and one beyond it is an error.
int32_t ComboBox::InsertString(int32_t index, std::string_view text) {
  QComboBox* c = ComboOf(this);
  if (!c || index > c->count()) return CB_ERR;
  if (index < 0) index = c->count();
  const QSignalBlocker block(c);
  // Inserting into an empty box can make the new item current and overwrite the edit field, so the
  // user's text is saved here and put back after.
  const QString keep = c->isEditable() ? c->currentText() : QString();
  c->insertItem(index, ToQ(text));
  if (c->isEditable()) c->setEditText(keep);
  return index;
}

// Answers how many items remain: deleting one of three gives 2.
int32_t ComboBox::DeleteString(int32_t index) {
  QComboBox* c = ComboOf(this);
  if (!c || index < 0 || index >= c->count()) return CB_ERR;
  const QSignalBlocker block(c);
  c->removeItem(index);
  return c->count();
}

void ComboBox::ResetContent() {
  if (QComboBox* c = ComboOf(this)) {
    const QSignalBlocker block(c);
    c->clear();
  }
}

// Zero, not CB_ERR, without a widget, so the searches below simply see an empty list.
int32_t ComboBox::GetCount() const {
  QComboBox* c = ComboOf(this);
  return c ? c->count() : 0;
}

// The toolkit can keep its current index while the user types: with item 2, "Red", current and
// "Re" in the field, the answer is CB_ERR and not 2.
int32_t ComboBox::GetCurSel() const {
  QComboBox* c = ComboOf(this);
  if (!c) return CB_ERR;
  // An editable box whose text was typed over has no selection.
  if (c->isEditable() && c->currentIndex() >= 0 && c->currentText() != c->itemText(c->currentIndex())) return CB_ERR;
  return c->currentIndex();
}

int32_t ComboBox::SetCurSel(int32_t index) {
  QComboBox* c = ComboOf(this);
  if (!c) return CB_ERR;
  const QSignalBlocker block(c);
  // An index out of range, -1 included, clears the selection and the edit field. The answer is
  // CB_ERR even when clearing was what the caller wanted.
  if (index < 0 || index >= c->count()) {
    c->setCurrentIndex(-1);
    if (c->isEditable()) c->setEditText(QString());
    return CB_ERR;
  }
  c->setCurrentIndex(index);
  // The field must equal the item's text, or GetCurSel would report no selection.
  if (c->isEditable()) c->setEditText(c->itemText(index));
  return index;
}

// A bad index gives an empty string, the same as an empty item; GetLBTextLen tells them apart with
// CB_ERR.
std::string ComboBox::GetLBText(int32_t index) const {
  QComboBox* c = ComboOf(this);
  if (!c || index < 0 || index >= c->count()) return {};
  return FromQ(c->itemText(index));
}

int32_t ComboBox::GetLBTextLen(int32_t index) const {
  QComboBox* c = ComboOf(this);
  if (!c || index < 0 || index >= c->count()) return CB_ERR;
  // Counts the bytes of the converted text, so it matches what GetLBText returns and not the
  // QString's length.
  return static_cast<int32_t>(GetLBText(index).size());
}

// FindItem reads the items through the callback, so it compares converted text and not QStrings.
// The exact variant differs only in the flag.
int32_t ComboBox::FindString(int32_t start, std::string_view text) const {
  return FindItem(GetCount(), start, text, false, [this](int32_t i) { return GetLBText(i); });
}

int32_t ComboBox::FindStringExact(int32_t start, std::string_view text) const {
  return FindItem(GetCount(), start, text, true, [this](int32_t i) { return GetLBText(i); });
}

int32_t ComboBox::SelectString(int32_t start, std::string_view text) {
  const int32_t i = FindString(start, text);
  // Returning here leaves the present selection alone; passing -1 on to SetCurSel would clear it.
  if (i < 0) return CB_ERR;
  return SetCurSel(i);
}

int32_t ComboBox::SetItemData(int32_t index, uintptr_t data) {
  QComboBox* c = ComboOf(this);
  if (!c || index < 0 || index >= c->count()) return CB_ERR;
  // Goes under Qt::UserRole by default, where the delegate and the closed box's painting read it
  // for the owner.
  c->setItemData(index, QVariant::fromValue<qulonglong>(data));
  return 0;
}

// An item whose data was never set gives 0. The error value is CB_ERR widened to all bits set, so
// an item holding that same value looks like a failure.
uintptr_t ComboBox::GetItemData(int32_t index) const {
  QComboBox* c = ComboOf(this);
  if (!c || index < 0 || index >= c->count()) return static_cast<uintptr_t>(CB_ERR);
  return static_cast<uintptr_t>(c->itemData(index).toULongLong());
}

// showPopup and hidePopup are virtual, so opening or closing from code notifies the parent just as
// a click does.
void ComboBox::ShowDropDown(bool show) {
  if (QComboBox* c = ComboOf(this)) {
    if (show) c->showPopup();
    else c->hidePopup();
  }
}

bool ComboBox::GetDroppedState() const {
  QComboBox* c = ComboOf(this);
  return c && c->view() && c->view()->isVisible();
}

void ComboBox::LimitText(int32_t chars) {
  // Zero or less means practically no limit. Boxes without an edit field ignore the call.
  if (QComboBox* c = ComboOf(this); c && c->lineEdit()) c->lineEdit()->setMaxLength(chars > 0 ? chars : 0x7FFFFFFE);
}

void ComboBox::SetDroppedWidth(int32_t width) {
  // This is a minimum, so the list may still come out wider; a negative width counts as 0.
  if (QComboBox* c = ComboOf(this); c && c->view()) c->view()->setMinimumWidth(std::max(width, 0));
}

int32_t ComboBox::GetDroppedWidth() const {
  QComboBox* c = ComboOf(this);
  if (!c || !c->view()) return 0;
  // The list is taken to be at least as wide as the box: a minimum of 0 with a 120-pixel box gives
  // 120, a minimum of 200 gives 200.
  return std::max(c->view()->minimumWidth(), c->width());
}

// Sent whatever the style, unlike the list box's focus notifications, which need LBS_NOTIFY.
void ComboBox::FocusChanged(bool gained) { NotifyParent(gained ? CBN_SETFOCUS : CBN_KILLFOCUS); }

// ---------------------------------------------------------------------------------------------
// List box.

namespace {
QListWidget* ListOf(const Wnd* w) { return qobject_cast<QListWidget*>(ClientWidget(w)); }
}  // namespace

bool ListBox::Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id) {
  QWidget* qp = ClientWidget(parent);
  if (!qp) return false;
  auto* l = new QListWidget(qp);
  // LBS_MULTIPLESEL wins when both multiple-selection styles are set.
  l->setSelectionMode((style & LBS_MULTIPLESEL)   ? QAbstractItemView::MultiSelection
                      : (style & LBS_EXTENDEDSEL) ? QAbstractItemView::ExtendedSelection
                                                  : QAbstractItemView::SingleSelection);
  l->setFocusPolicy(Qt::StrongFocus);
  // This signal also fires when code changes the selection, which is why the methods below block
  // signals before they do so.
  QObject::connect(l, &QListWidget::itemSelectionChanged, l, [l] {
    if (ListBox* me = ControlOf<ListBox>(l); me && (me->GetStyle() & LBS_NOTIFY)) me->NotifyParent(LBN_SELCHANGE);
  });
  QObject::connect(l, &QListWidget::itemDoubleClicked, l, [l](QListWidgetItem*) {
    if (ListBox* me = ControlOf<ListBox>(l); me && (me->GetStyle() & LBS_NOTIFY)) me->NotifyParent(LBN_DBLCLK);
  });
  if (!MakeControl(this, l, {}, style, rect, parent, id)) return false;
  // As with the combo box, the widget is the delegate's parent and frees it.
  if (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) l->setItemDelegate(new OwnerDrawDelegate(l, Serial()));
  return true;
}

int32_t ListBox::AddString(std::string_view text) {
  QListWidget* l = ListOf(this);
  if (!l) return LB_ERR;
  const int32_t at = (style_ & LBS_SORT) ? SortedIndex(l->count(), text, [l](int32_t i) { return FromQ(l->item(i)->text()); })
                                         : l->count();
  return InsertString(at, text);
}

// Follows the combo box's index rules: negative appends, beyond the count fails, and LBS_SORT is
// not considered.
int32_t ListBox::InsertString(int32_t index, std::string_view text) {
  QListWidget* l = ListOf(this);
  if (!l || index > l->count()) return LB_ERR;
  if (index < 0) index = l->count();
  const QSignalBlocker block(l);
  l->insertItem(index, ToQ(text));
  return index;
}

int32_t ListBox::DeleteString(int32_t index) {
  QListWidget* l = ListOf(this);
  if (!l || index < 0 || index >= l->count()) return LB_ERR;
  const QSignalBlocker block(l);
  // takeItem hands the item to the caller, so it must be deleted here.
  delete l->takeItem(index);
  return l->count();
}

void ListBox::ResetContent() {
  if (QListWidget* l = ListOf(this)) {
    const QSignalBlocker block(l);
    l->clear();
  }
}

int32_t ListBox::GetCount() const {
  QListWidget* l = ListOf(this);
  return l ? l->count() : 0;
}

int32_t ListBox::GetCurSel() const {
  QListWidget* l = ListOf(this);
  if (!l) return LB_ERR;
  // In single selection the current row may be one that is not selected, so the selected item is
  // asked for. In the multiple modes the answer is the current row, selected or not.
  if (l->selectionMode() == QAbstractItemView::SingleSelection) {
    const auto sel = l->selectedItems();
    return sel.isEmpty() ? LB_ERR : l->row(sel.front());
  }
  return l->currentRow();
}

int32_t ListBox::SetCurSel(int32_t index) {
  QListWidget* l = ListOf(this);
  if (!l) return LB_ERR;
  const QSignalBlocker block(l);
  if (index < 0 || index >= l->count()) {
    // -1 clears the selection and, as an index out of range does, answers LB_ERR.
    l->clearSelection();
    // Clearing the selection alone would leave a current row, which GetCurSel reports in the
    // multiple modes.
    l->setCurrentRow(-1);
    return LB_ERR;
  }
  // ClearAndSelect leaves this item as the only one selected, in the multiple modes too.
  l->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
  l->scrollToItem(l->item(index));
  return index;
}

std::string ListBox::GetText(int32_t index) const {
  QListWidget* l = ListOf(this);
  if (!l || index < 0 || index >= l->count()) return {};
  return FromQ(l->item(index)->text());
}

int32_t ListBox::GetTextLen(int32_t index) const {
  QListWidget* l = ListOf(this);
  if (!l || index < 0 || index >= l->count()) return LB_ERR;
  return static_cast<int32_t>(GetText(index).size());
}

int32_t ListBox::FindString(int32_t start, std::string_view text) const {
  return FindItem(GetCount(), start, text, false, [this](int32_t i) { return GetText(i); });
}

int32_t ListBox::FindStringExact(int32_t start, std::string_view text) const {
  return FindItem(GetCount(), start, text, true, [this](int32_t i) { return GetText(i); });
}

int32_t ListBox::SelectString(int32_t start, std::string_view text) {
  const int32_t i = FindString(start, text);
  return i < 0 ? LB_ERR : SetCurSel(i);
}

int32_t ListBox::SetItemData(int32_t index, uintptr_t data) {
  QListWidget* l = ListOf(this);
  if (!l || index < 0 || index >= l->count()) return LB_ERR;
  l->item(index)->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(data));
  return 0;
}

uintptr_t ListBox::GetItemData(int32_t index) const {
  QListWidget* l = ListOf(this);
  if (!l || index < 0 || index >= l->count()) return static_cast<uintptr_t>(LB_ERR);
  return static_cast<uintptr_t>(l->item(index)->data(Qt::UserRole).toULongLong());
}

int32_t ListBox::GetSel(int32_t index) const {
  QListWidget* l = ListOf(this);
  if (!l || index < 0 || index >= l->count()) return LB_ERR;
  return l->item(index)->isSelected() ? 1 : 0;
}

// A negative index applies the change to every item; one at or beyond the count is an error.
int32_t ListBox::SetSel(int32_t index, bool select) {
  QListWidget* l = ListOf(this);
  if (!l || index >= l->count()) return LB_ERR;
  const QSignalBlocker block(l);
  if (index < 0) {
    for (int i = 0; i < l->count(); ++i) l->item(i)->setSelected(select);
  } else {
    l->item(index)->setSelected(select);
  }
  return 0;
}

int32_t ListBox::GetSelCount() const {
  QListWidget* l = ListOf(this);
  return l ? static_cast<int32_t>(l->selectedItems().size()) : LB_ERR;
}

// Walks the rows from the top, so the indexes come out in ascending order; without a widget the
// result is empty.
std::vector<int32_t> ListBox::GetSelItems() const {
  std::vector<int32_t> out;
  if (QListWidget* l = ListOf(this))
    for (int i = 0; i < l->count(); ++i)
      if (l->item(i)->isSelected()) out.push_back(i);
  return out;
}

int32_t ListBox::GetTopIndex() const {
  QListWidget* l = ListOf(this);
  if (!l || l->count() == 0) return 0;
  // Takes the item under a point just inside the viewport's corner; where no item lies there, the
  // answer falls back to 0.
  const QModelIndex i = l->indexAt(QPoint(2, 2));
  return i.isValid() ? i.row() : 0;
}

Rect ListBox::GetItemRect(int32_t index) const {
  QListWidget* l = ListOf(this);
  if (!l || index < 0 || index >= l->count()) return {};
  const QRect r = l->visualItemRect(l->item(index));
  // The toolkit gives the rectangle in viewport coordinates, while callers use those of the whole
  // widget. With a 1-pixel frame, an item at 0,16 is reported at 1,17.
  return qtl::FromQ(QRect(l->viewport()->mapTo(l, r.topLeft()), r.size()));
}

int32_t ListBox::ItemFromPoint(Point client) const {
  QListWidget* l = ListOf(this);
  if (!l) return LB_ERR;
  // The reverse of GetItemRect's mapping; a point over no item answers LB_ERR.
  const QModelIndex i = l->indexAt(l->viewport()->mapFrom(l, QPoint(client.x, client.y)));
  return i.isValid() ? i.row() : LB_ERR;
}

int32_t ListBox::SetTopIndex(int32_t index) {
  QListWidget* l = ListOf(this);
  if (!l || index < 0 || index >= l->count()) return LB_ERR;
  // An item near the end may stop short of the top, since the list scrolls no further than its
  // range.
  l->scrollToItem(l->item(index), QAbstractItemView::PositionAtTop);
  return 0;
}

void ListBox::FocusChanged(bool gained) {
  if (style_ & LBS_NOTIFY) NotifyParent(gained ? LBN_SETFOCUS : LBN_KILLFOCUS);
}

}  // namespace plat
