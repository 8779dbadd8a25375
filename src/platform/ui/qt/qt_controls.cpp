// Standard controls on the toolkit's widgets. Signal handlers look the control up through its
// widget each time, so that a program class that takes over a template control receives them.
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardItemModel>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cctype>

#include "platform/core/text.h"
#include "platform/gdi/picture.h"
#include "platform/ui/controls.h"
#include "platform/ui/qt/qt_host.h"

namespace plat {

using namespace qtl;

namespace {

template <class C>
C* ControlOf(const QObject* w) {
  return dynamic_cast<C*>(WndAt(w));
}

bool StartsNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

// Searches items after `start`, wrapping round, for a prefix or a whole text.
template <class GetText>
int32_t FindItem(int32_t count, int32_t start, std::string_view text, bool exact, GetText get) {
  if (count <= 0) return -1;
  const int32_t first = (start < 0 || start >= count) ? 0 : start + 1;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t i = (first + k) % count;
    const std::string item = get(i);
    if (exact ? CompareNoCase(item, text) == 0 : StartsNoCase(item, text)) return i;
  }
  return -1;
}

// Where a sorted box places a new text: after every item that does not sort after it.
template <class GetText>
int32_t SortedIndex(int32_t count, std::string_view text, GetText get) {
  int32_t at = 0;
  while (at < count && CompareNoCase(get(at), text) <= 0) ++at;
  return at;
}

// Two notifications in a row; the second only while the control still lives.
template <class C>
void NotifyPair(const QObject* w, uint32_t first, uint32_t second) {
  if (C* me = ControlOf<C>(w)) me->NotifyParent(first);
  if (C* me = ControlOf<C>(w)) me->NotifyParent(second);
}

// Reports clicks on a static with SS_NOTIFY.
class ClickFilter : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonRelease || e->type() == QEvent::MouseButtonDblClick) {
      if (Wnd* w = WndAt(o)) {
        const bool dbl = e->type() == QEvent::MouseButtonDblClick;
        w->NotifyParent(dbl ? STN_DBLCLK : STN_CLICKED);
        return true;
      }
    }
    return false;
  }
};

bool MakeControl(Wnd* self, QWidget* w, std::string_view text, uint32_t style, const Rect& rect, Wnd* parent,
                 uint32_t id) {
  CreateStruct cs{0, style | WS_CHILD, std::string(text), rect, parent, id};
  return self->FinishCreate(MakeNative(self, w, w, false), cs);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Static.

bool Static::Create(std::string_view text, uint32_t style, const Rect& rect, Wnd* parent, uint32_t id) {
  QWidget* qp = ClientWidget(parent);
  if (!qp) return false;
  const uint32_t type = style & SS_TYPEMASK;
  QWidget* w = nullptr;
  switch (type) {
    case SS_BLACKRECT:
    case SS_GRAYRECT:
    case SS_WHITERECT: {
      auto* f = new QFrame(qp);
      f->setAutoFillBackground(true);
      QPalette pal = f->palette();
      const ColorRef c = type == SS_BLACKRECT ? GetSysColor(COLOR_3DDKSHADOW)
                         : type == SS_GRAYRECT ? GetSysColor(COLOR_BTNSHADOW)
                                               : GetSysColor(COLOR_WINDOW);
      pal.setColor(QPalette::Window, ToQColor(c));
      f->setPalette(pal);
      w = f;
      break;
    }
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
    case SS_WHITEFRAME:
    case SS_ETCHEDFRAME: {
      auto* f = new QFrame(qp);
      f->setFrameStyle(QFrame::Box | (type == SS_ETCHEDFRAME ? QFrame::Sunken : QFrame::Plain));
      w = f;
      break;
    }
    case SS_ETCHEDHORZ:
    case SS_ETCHEDVERT: {
      auto* f = new QFrame(qp);
      f->setFrameStyle((type == SS_ETCHEDHORZ ? QFrame::HLine : QFrame::VLine) | QFrame::Sunken);
      w = f;
      break;
    }
    default: {
      auto* l = new QLabel(qp);
      Qt::Alignment a = Qt::AlignTop;
      if (type == SS_CENTER) a |= Qt::AlignHCenter;
      else if (type == SS_RIGHT) a |= Qt::AlignRight;
      else a |= Qt::AlignLeft;
      if (style & SS_CENTERIMAGE) a = (a & ~Qt::AlignTop) | Qt::AlignVCenter;
      if (type == SS_ICON || type == SS_BITMAP) a = Qt::AlignLeft | Qt::AlignTop;
      l->setAlignment(a);
      l->setWordWrap(type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT);
      l->setTextFormat(Qt::PlainText);
      if (style & SS_SUNKEN) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      w = l;
      break;
    }
  }
  if (style & SS_NOTIFY) w->installEventFilter(new ClickFilter(w));
  else w->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (!MakeControl(this, w, text, style, rect, parent, id)) return false;
  SetWindowText(text);
  return true;
}

void Static::SetWindowText(std::string_view text) {
  text_ = std::string(text);
  if (auto* l = qobject_cast<QLabel*>(ClientWidget(this)); l && !icon_)
    l->setText(LabelText(text_, (style_ & SS_NOPREFIX) != 0));
}

void Static::SetIcon(const Picture* icon) {
  icon_ = icon;
  auto* l = qobject_cast<QLabel*>(ClientWidget(this));
  if (!l) return;
  if (icon) l->setPixmap(QPixmap::fromImage(ImageOf(*icon)));
  else l->setPixmap(QPixmap());
}

// ---------------------------------------------------------------------------------------------
// Button.

namespace {
bool IsAuto(uint32_t type) {
  return type == BS_AUTOCHECKBOX || type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
}
bool IsRadio(uint32_t type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }
bool IsCheck(uint32_t type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}
}  // namespace

bool Button::Create(std::string_view text, uint32_t style, const Rect& rect, Wnd* parent, uint32_t id) {
  QWidget* qp = ClientWidget(parent);
  if (!qp) return false;
  const uint32_t type = style & BS_TYPEMASK;
  QAbstractButton* b = nullptr;
  QWidget* w = nullptr;
  if (type == BS_GROUPBOX) {
    auto* g = new QGroupBox(qp);
    g->setAttribute(Qt::WA_TransparentForMouseEvents);
    w = g;
  } else if (IsCheck(type) && !(style & BS_PUSHLIKE)) {
    auto* c = new QCheckBox(qp);
    c->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
    b = c;
  } else if (IsRadio(type) && !(style & BS_PUSHLIKE)) {
    auto* r = new QRadioButton(qp);
    r->setAutoExclusive(false);
    b = r;
  } else {
    auto* p = new QPushButton(qp);
    p->setAutoDefault(false);
    p->setDefault(type == BS_DEFPUSHBUTTON);
    if (IsCheck(type) || IsRadio(type)) p->setCheckable(true);
    if (style & BS_FLAT) p->setFlat(true);
    b = p;
  }
  if (b) {
    w = b;
    QObject::connect(b, &QAbstractButton::clicked, b, [b] {
      if (Button* me = ControlOf<Button>(b)) me->NativeClicked();
    });
  }
  if (!MakeControl(this, w, text, style, rect, parent, id)) return false;
  SetWindowText(text);
  return true;
}

void Button::SetWindowText(std::string_view text) {
  text_ = std::string(text);
  QWidget* w = ClientWidget(this);
  if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(LabelText(text_, false));
  else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(ToQ(text_));
}

int32_t Button::GetCheck() const {
  QWidget* w = ClientWidget(this);
  if (auto* c = qobject_cast<QCheckBox*>(w)) {
    switch (c->checkState()) {
      case Qt::Checked: return 1;
      case Qt::PartiallyChecked: return 2;
      default: return 0;
    }
  }
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->isChecked() ? 1 : 0;
  return 0;
}

void Button::SetCheck(int32_t state) {
  QWidget* w = ClientWidget(this);
  if (auto* c = qobject_cast<QCheckBox*>(w)) {
    const QSignalBlocker block(c);
    c->setCheckState(state == 1 ? Qt::Checked : state == 2 && c->isTristate() ? Qt::PartiallyChecked : Qt::Unchecked);
  } else if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable()) {
    const QSignalBlocker block(b);
    b->setChecked(state != 0);
  }
}

void Button::SetButtonStyle(uint32_t style, bool) {
  style_ = (style_ & ~BS_TYPEMASK) | (style & BS_TYPEMASK);
  if (auto* p = qobject_cast<QPushButton*>(ClientWidget(this))) p->setDefault((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
}

void Button::SetIcon(const Picture* icon) {
  if (auto* b = qobject_cast<QAbstractButton*>(ClientWidget(this))) {
    if (icon) {
      b->setIcon(QIcon(QPixmap::fromImage(ImageOf(*icon))));
      b->setIconSize(QSize(icon->Width(), icon->Height()));
    } else {
      b->setIcon(QIcon());
    }
  }
}

void Button::Click() {
  if (auto* b = qobject_cast<QAbstractButton*>(ClientWidget(this))) b->click();
}

void Button::NativeClicked() {
  const uint32_t type = style_ & BS_TYPEMASK;
  auto* b = qobject_cast<QAbstractButton*>(ClientWidget(this));
  if (b && (IsCheck(type) || IsRadio(type)) && !IsAuto(type)) {
    // A box that is not automatic leaves its state to the parent.
    const QSignalBlocker block(b);
    if (auto* c = qobject_cast<QCheckBox*>(b); c && c->isTristate()) {
      const Qt::CheckState back[] = {Qt::PartiallyChecked, Qt::Unchecked, Qt::Checked};
      c->setCheckState(back[c->checkState() == Qt::Unchecked ? 0 : c->checkState() == Qt::Checked ? 2 : 1]);
    } else {
      b->setChecked(!b->isChecked());
    }
  }
  if (type == BS_AUTORADIOBUTTON && b) {
    {
      const QSignalBlocker block(b);
      b->setChecked(true);
    }
    // The other automatic radio buttons of the group go out.
    if (Wnd* parent = GetParent()) {
      const auto& sib = parent->Children();
      auto me = std::find(sib.begin(), sib.end(), this);
      auto first = me;
      while (first != sib.begin() && !((*first)->GetStyle() & WS_GROUP)) --first;
      for (auto it = first; it != sib.end(); ++it) {
        if (it != first && ((*it)->GetStyle() & WS_GROUP)) break;
        auto* other = dynamic_cast<Button*>(*it);
        if (other && other != this && (other->GetButtonStyle() == BS_AUTORADIOBUTTON)) other->SetCheck(0);
      }
    }
  }
  NotifyParent(BN_CLICKED);
}

void Button::FocusChanged(bool gained) {
  if (style_ & BS_NOTIFY) NotifyParent(gained ? BN_SETFOCUS : BN_KILLFOCUS);
}

// ---------------------------------------------------------------------------------------------
// Edit.

bool Edit::Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id) {
  QWidget* qp = ClientWidget(parent);
  if (!qp) return false;
  QWidget* w;
  if (style & ES_MULTILINE) {
    auto* t = new QPlainTextEdit(qp);
    t->setReadOnly((style & ES_READONLY) != 0);
    t->setLineWrapMode((style & WS_HSCROLL) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    QObject::connect(t, &QPlainTextEdit::textChanged, t, [t] { NotifyPair<Edit>(t, EN_UPDATE, EN_CHANGE); });
    w = t;
  } else {
    auto* l = new QLineEdit(qp);
    l->setReadOnly((style & ES_READONLY) != 0);
    if (style & ES_PASSWORD) l->setEchoMode(QLineEdit::Password);
    if (style & ES_NUMBER) l->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), l));
    if (style & ES_CENTER) l->setAlignment(Qt::AlignHCenter);
    else if (style & ES_RIGHT) l->setAlignment(Qt::AlignRight);
    l->setMaxLength(30000);
    QObject::connect(l, &QLineEdit::textChanged, l, [l] { NotifyPair<Edit>(l, EN_UPDATE, EN_CHANGE); });
    w = l;
  }
  w->setFocusPolicy(Qt::StrongFocus);
  return MakeControl(this, w, {}, style, rect, parent, id);
}

void Edit::SetWindowText(std::string_view text) {
  text_ = std::string(text);
  QWidget* w = ClientWidget(this);
  if (auto* l = qobject_cast<QLineEdit*>(w)) {
    l->setText(ToQ(text));
    l->setModified(false);
  } else if (auto* t = qobject_cast<QPlainTextEdit*>(w)) {
    QString q = ToQ(text);
    q.replace("\r\n", "\n");
    t->setPlainText(q);
  }
}

std::string Edit::GetWindowText() const {
  QWidget* w = ClientWidget(this);
  if (auto* l = qobject_cast<QLineEdit*>(w)) return FromQ(l->text());
  if (auto* t = qobject_cast<QPlainTextEdit*>(w)) {
    QString q = t->toPlainText();
    q.replace("\n", "\r\n");
    return FromQ(q);
  }
  return text_;
}

void Edit::LimitText(int32_t chars) {
  limit_ = chars;
  if (auto* l = qobject_cast<QLineEdit*>(ClientWidget(this))) l->setMaxLength(chars > 0 ? chars : 0x7FFFFFFE);
}

void Edit::SetSel(int32_t start, int32_t end, bool) {
  if (auto* l = qobject_cast<QLineEdit*>(ClientWidget(this))) {
    const int32_t n = static_cast<int32_t>(l->text().size());
    if (start < 0) {
      l->deselect();
      return;
    }
    if (end < 0 || end > n) end = n;
    start = std::min(start, n);
    l->setSelection(start, end - start);
  } else if (auto* t = qobject_cast<QPlainTextEdit*>(ClientWidget(this))) {
    QTextCursor c = t->textCursor();
    const int n = t->document()->characterCount() - 1;
    c.setPosition(std::clamp(start, 0, n));
    c.setPosition(end < 0 ? n : std::clamp(end, 0, n), QTextCursor::KeepAnchor);
    t->setTextCursor(c);
  }
}

void Edit::GetSel(int32_t& start, int32_t& end) const {
  start = end = 0;
  if (auto* l = qobject_cast<QLineEdit*>(ClientWidget(this))) {
    if (l->hasSelectedText()) {
      start = static_cast<int32_t>(l->selectionStart());
      end = start + static_cast<int32_t>(l->selectedText().size());
    } else {
      start = end = static_cast<int32_t>(l->cursorPosition());
    }
  } else if (auto* t = qobject_cast<QPlainTextEdit*>(ClientWidget(this))) {
    start = t->textCursor().selectionStart();
    end = t->textCursor().selectionEnd();
  }
}

void Edit::ReplaceSel(std::string_view text) {
  if (auto* l = qobject_cast<QLineEdit*>(ClientWidget(this))) l->insert(ToQ(text));
  else if (auto* t = qobject_cast<QPlainTextEdit*>(ClientWidget(this))) t->insertPlainText(ToQ(text));
}

void Edit::SetReadOnly(bool readOnly) {
  style_ = readOnly ? (style_ | ES_READONLY) : (style_ & ~ES_READONLY);
  if (auto* l = qobject_cast<QLineEdit*>(ClientWidget(this))) l->setReadOnly(readOnly);
  else if (auto* t = qobject_cast<QPlainTextEdit*>(ClientWidget(this))) t->setReadOnly(readOnly);
}

bool Edit::GetModify() const {
  if (auto* l = qobject_cast<QLineEdit*>(ClientWidget(this))) return l->isModified();
  if (auto* t = qobject_cast<QPlainTextEdit*>(ClientWidget(this))) return t->document()->isModified();
  return false;
}

void Edit::SetModify(bool modified) {
  if (auto* l = qobject_cast<QLineEdit*>(ClientWidget(this))) l->setModified(modified);
  else if (auto* t = qobject_cast<QPlainTextEdit*>(ClientWidget(this))) t->document()->setModified(modified);
}

void Edit::FocusChanged(bool gained) { NotifyParent(gained ? EN_SETFOCUS : EN_KILLFOCUS); }

// ---------------------------------------------------------------------------------------------
// Combo box.

namespace {
class NotifyingCombo : public QComboBox {
public:
  using QComboBox::QComboBox;
  void showPopup() override {
    if (Wnd* w = WndAt(this)) w->NotifyParent(CBN_DROPDOWN);
    QComboBox::showPopup();
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    if (Wnd* w = WndAt(this)) w->NotifyParent(CBN_CLOSEUP);
  }
};
}  // namespace

bool ComboBox::Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id) {
  QWidget* qp = ClientWidget(parent);
  if (!qp) return false;
  auto* c = new NotifyingCombo(qp);
  const uint32_t kind = style & 0x3;
  c->setEditable(kind == CBS_DROPDOWN || kind == CBS_SIMPLE);
  c->setInsertPolicy(QComboBox::NoInsert);
  c->setFocusPolicy(Qt::StrongFocus);
  QObject::connect(c, &QComboBox::activated, c, [c](int) { NotifyPair<ComboBox>(c, CBN_SELCHANGE, CBN_SELENDOK); });
  if (c->lineEdit()) {
    QObject::connect(c->lineEdit(), &QLineEdit::textEdited, c,
                     [c](const QString&) { NotifyPair<ComboBox>(c, CBN_EDITUPDATE, CBN_EDITCHANGE); });
  }
  // A combo box takes its natural height; the template's height is that of the open list.
  Rect r = rect;
  const int natural = c->sizeHint().height();
  const int rows = std::max(1, (rect.Height() - natural) / std::max(1, c->fontMetrics().height() + 2));
  c->setMaxVisibleItems(std::clamp(rows, 5, 30));
  r.bottom = r.top + natural;
  return MakeControl(this, c, {}, style, r, parent, id);
}

namespace {
QComboBox* ComboOf(const Wnd* w) { return qobject_cast<QComboBox*>(ClientWidget(w)); }
}  // namespace

void ComboBox::SetWindowText(std::string_view text) {
  text_ = std::string(text);
  if (QComboBox* c = ComboOf(this); c && c->isEditable()) c->setEditText(ToQ(text));
}

std::string ComboBox::GetWindowText() const {
  QComboBox* c = ComboOf(this);
  if (!c) return text_;
  return FromQ(c->isEditable() ? c->currentText() : (c->currentIndex() >= 0 ? c->currentText() : QString()));
}

int32_t ComboBox::AddString(std::string_view text) {
  QComboBox* c = ComboOf(this);
  if (!c) return CB_ERR;
  const int32_t at = (style_ & CBS_SORT) ? SortedIndex(c->count(), text, [c](int32_t i) { return FromQ(c->itemText(i)); })
                                         : c->count();
  return InsertString(at, text);
}

int32_t ComboBox::InsertString(int32_t index, std::string_view text) {
  QComboBox* c = ComboOf(this);
  if (!c || index > c->count()) return CB_ERR;
  if (index < 0) index = c->count();
  const QSignalBlocker block(c);
  const QString keep = c->isEditable() ? c->currentText() : QString();
  c->insertItem(index, ToQ(text));
  if (c->isEditable()) c->setEditText(keep);
  return index;
}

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

int32_t ComboBox::GetCount() const {
  QComboBox* c = ComboOf(this);
  return c ? c->count() : 0;
}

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
  if (index < 0 || index >= c->count()) {
    c->setCurrentIndex(-1);
    if (c->isEditable()) c->setEditText(QString());
    return CB_ERR;
  }
  c->setCurrentIndex(index);
  if (c->isEditable()) c->setEditText(c->itemText(index));
  return index;
}

std::string ComboBox::GetLBText(int32_t index) const {
  QComboBox* c = ComboOf(this);
  if (!c || index < 0 || index >= c->count()) return {};
  return FromQ(c->itemText(index));
}

int32_t ComboBox::GetLBTextLen(int32_t index) const {
  QComboBox* c = ComboOf(this);
  if (!c || index < 0 || index >= c->count()) return CB_ERR;
  return static_cast<int32_t>(GetLBText(index).size());
}

int32_t ComboBox::FindString(int32_t start, std::string_view text) const {
  return FindItem(GetCount(), start, text, false, [this](int32_t i) { return GetLBText(i); });
}

int32_t ComboBox::FindStringExact(int32_t start, std::string_view text) const {
  return FindItem(GetCount(), start, text, true, [this](int32_t i) { return GetLBText(i); });
}

int32_t ComboBox::SelectString(int32_t start, std::string_view text) {
  const int32_t i = FindString(start, text);
  if (i < 0) return CB_ERR;
  return SetCurSel(i);
}

int32_t ComboBox::SetItemData(int32_t index, uintptr_t data) {
  QComboBox* c = ComboOf(this);
  if (!c || index < 0 || index >= c->count()) return CB_ERR;
  c->setItemData(index, QVariant::fromValue<qulonglong>(data));
  return 0;
}

uintptr_t ComboBox::GetItemData(int32_t index) const {
  QComboBox* c = ComboOf(this);
  if (!c || index < 0 || index >= c->count()) return static_cast<uintptr_t>(CB_ERR);
  return static_cast<uintptr_t>(c->itemData(index).toULongLong());
}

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
  if (QComboBox* c = ComboOf(this); c && c->lineEdit()) c->lineEdit()->setMaxLength(chars > 0 ? chars : 0x7FFFFFFE);
}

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
  l->setSelectionMode((style & LBS_MULTIPLESEL)   ? QAbstractItemView::MultiSelection
                      : (style & LBS_EXTENDEDSEL) ? QAbstractItemView::ExtendedSelection
                                                  : QAbstractItemView::SingleSelection);
  l->setFocusPolicy(Qt::StrongFocus);
  QObject::connect(l, &QListWidget::itemSelectionChanged, l, [l] {
    if (ListBox* me = ControlOf<ListBox>(l); me && (me->GetStyle() & LBS_NOTIFY)) me->NotifyParent(LBN_SELCHANGE);
  });
  QObject::connect(l, &QListWidget::itemDoubleClicked, l, [l](QListWidgetItem*) {
    if (ListBox* me = ControlOf<ListBox>(l); me && (me->GetStyle() & LBS_NOTIFY)) me->NotifyParent(LBN_DBLCLK);
  });
  return MakeControl(this, l, {}, style, rect, parent, id);
}

int32_t ListBox::AddString(std::string_view text) {
  QListWidget* l = ListOf(this);
  if (!l) return LB_ERR;
  const int32_t at = (style_ & LBS_SORT) ? SortedIndex(l->count(), text, [l](int32_t i) { return FromQ(l->item(i)->text()); })
                                         : l->count();
  return InsertString(at, text);
}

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
    l->setCurrentRow(-1);
    return LB_ERR;
  }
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
  const QModelIndex i = l->indexAt(QPoint(2, 2));
  return i.isValid() ? i.row() : 0;
}

int32_t ListBox::SetTopIndex(int32_t index) {
  QListWidget* l = ListOf(this);
  if (!l || index < 0 || index >= l->count()) return LB_ERR;
  l->scrollToItem(l->item(index), QAbstractItemView::PositionAtTop);
  return 0;
}

void ListBox::FocusChanged(bool gained) {
  if (style_ & LBS_NOTIFY) NotifyParent(gained ? LBN_SETFOCUS : LBN_KILLFOCUS);
}

// ---------------------------------------------------------------------------------------------
// Scroll bar.

namespace {
QScrollBar* BarOf(const Wnd* w) { return qobject_cast<QScrollBar*>(ClientWidget(w)); }

uint32_t ScrollCode(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub: return SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd: return SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub: return SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum: return SB_TOP;
    case QAbstractSlider::SliderToMaximum: return SB_BOTTOM;
    case QAbstractSlider::SliderMove: return SB_THUMBTRACK;
    default: return SB_ENDSCROLL;
  }
}
}  // namespace

struct ScrollBarAccess {
  static void Apply(ScrollBar& s) {
    QScrollBar* b = BarOf(&s);
    if (!b) return;
    const QSignalBlocker block(b);
    const ScrollInfo& i = s.info_;
    const int page = static_cast<int>(i.page);
    b->setRange(i.min, std::max(i.min, page > 0 ? i.max - page + 1 : i.max));
    b->setPageStep(std::max(page, 1));
    b->setSingleStep(1);
    if (!s.tracking_) b->setValue(i.pos);
  }
  static bool& Tracking(ScrollBar& s) { return s.tracking_; }
};

bool ScrollBar::Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id) {
  QWidget* qp = ClientWidget(parent);
  if (!qp) return false;
  auto* b = new QScrollBar((style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, qp);
  b->setFocusPolicy(Qt::NoFocus);
  QObject::connect(b, &QAbstractSlider::actionTriggered, b, [b](int action) {
    ScrollBar* me = ControlOf<ScrollBar>(b);
    if (!me || action == QAbstractSlider::SliderNoAction) return;
    if (action == QAbstractSlider::SliderMove) {
      me->UserScroll(SB_THUMBTRACK, b->sliderPosition());
      return;
    }
    // The parent moves the thumb; the toolkit's own step is undone.
    b->setSliderPosition(me->GetScrollPos());
    me->UserScroll(ScrollCode(action));
  });
  QObject::connect(b, &QAbstractSlider::sliderReleased, b, [b] {
    if (ScrollBar* me = ControlOf<ScrollBar>(b)) me->UserScroll(SB_THUMBPOSITION, b->sliderPosition());
  });
  info_ = {};
  if (!MakeControl(this, b, {}, style, rect, parent, id)) return false;
  ScrollBarAccess::Apply(*this);
  return true;
}

bool ScrollBar::SetScrollInfo(const ScrollInfo& info, bool) {
  if (info.mask & SIF_RANGE) {
    info_.min = info.min;
    info_.max = info.max;
  }
  if (info.mask & SIF_PAGE) info_.page = info.page;
  if (info.mask & SIF_POS) info_.pos = info.pos;
  // The position stays where the page still fits.
  const int32_t top = info_.page > 0 ? info_.max - static_cast<int32_t>(info_.page) + 1 : info_.max;
  info_.pos = std::clamp(info_.pos, info_.min, std::max(info_.min, top));
  ScrollBarAccess::Apply(*this);
  return true;
}

int32_t ScrollBar::SetScrollPos(int32_t pos, bool redraw) {
  const int32_t old = info_.pos;
  ScrollInfo i;
  i.mask = SIF_POS;
  i.pos = pos;
  SetScrollInfo(i, redraw);
  return old;
}

void ScrollBar::SetScrollRange(int32_t min, int32_t max, bool redraw) {
  ScrollInfo i;
  i.mask = SIF_RANGE;
  i.min = min;
  i.max = max;
  SetScrollInfo(i, redraw);
}

void ScrollBar::UserScroll(uint32_t code, int32_t trackPos) {
  Wnd* to = GetOwner();
  const uint32_t msg = IsVertical() ? WM_VSCROLL : WM_HSCROLL;
  const uint64_t serial = Serial();
  if (code == SB_THUMBTRACK) {
    tracking_ = true;
    info_.trackPos = trackPos;
  }
  if (code == SB_THUMBPOSITION) info_.trackPos = trackPos;
  const uint32_t pos = (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) ? static_cast<uint16_t>(trackPos) : 0;
  if (to) to->SendMessage(msg, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(this));
  if (!FromSerial(serial)) return;
  if (code == SB_THUMBPOSITION) {
    tracking_ = false;
    if (to) to->SendMessage(msg, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(this));
    if (FromSerial(serial)) ScrollBarAccess::Apply(*this);
  } else if (code != SB_THUMBTRACK && code != SB_ENDSCROLL) {
    if (to) to->SendMessage(msg, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(this));
  }
}

// ---------------------------------------------------------------------------------------------
// Slider (trackbar).

namespace {
QSlider* SliderOf(const Wnd* w) { return qobject_cast<QSlider*>(ClientWidget(w)); }
}  // namespace

bool SliderCtrl::Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id) {
  QWidget* qp = ClientWidget(parent);
  if (!qp) return false;
  const bool vertical = (style & TBS_VERT) != 0;
  auto* s = new QSlider(vertical ? Qt::Vertical : Qt::Horizontal, qp);
  // The trackbar's minimum is at the top of a vertical bar.
  s->setInvertedAppearance(vertical);
  s->setInvertedControls(vertical);
  s->setFocusPolicy(Qt::StrongFocus);
  if (style & TBS_NOTICKS) s->setTickPosition(QSlider::NoTicks);
  else if (style & TBS_BOTH) s->setTickPosition(QSlider::TicksBothSides);
  else if (style & TBS_TOP) s->setTickPosition(vertical ? QSlider::TicksLeft : QSlider::TicksAbove);
  else if (style & TBS_AUTOTICKS) s->setTickPosition(vertical ? QSlider::TicksRight : QSlider::TicksBelow);
  QObject::connect(s, &QAbstractSlider::actionTriggered, s, [s](int action) {
    SliderCtrl* me = ControlOf<SliderCtrl>(s);
    if (!me || action == QAbstractSlider::SliderNoAction) return;
    const uint32_t code = ScrollCode(action);
    const int32_t track = s->sliderPosition();
    s->setSliderPosition(me->GetPos());
    me->UserAction(code, track);
  });
  QObject::connect(s, &QAbstractSlider::sliderReleased, s, [s] {
    if (SliderCtrl* me = ControlOf<SliderCtrl>(s)) me->UserAction(TB_THUMBPOSITION, s->sliderPosition());
  });
  if (!MakeControl(this, s, {}, style, rect, parent, id)) return false;
  Sync();
  return true;
}

void SliderCtrl::Sync() {
  QSlider* s = SliderOf(this);
  if (!s) return;
  const QSignalBlocker block(s);
  s->setRange(model_.Min(), model_.Max());
  s->setSingleStep(model_.LineSize());
  s->setPageStep(model_.EffectivePage());
  s->setTickInterval(model_.TicFreq());
  s->setValue(model_.Pos());
}

void SliderCtrl::SetRange(int32_t min, int32_t max, bool) {
  model_.SetRange(min, max);
  Sync();
}

void SliderCtrl::SetPos(int32_t pos) {
  model_.SetPos(pos);
  Sync();
}

void SliderCtrl::SetTicFreq(int32_t freq) {
  model_.SetTicFreq(freq);
  Sync();
}

void SliderCtrl::UserAction(uint32_t code, int32_t trackPos) {
  model_.Apply(code, trackPos);
  Sync();
  Wnd* to = GetOwner();
  if (!to) return;
  const uint32_t msg = (style_ & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
  const uint64_t serial = Serial();
  const uint32_t pos = (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? static_cast<uint16_t>(model_.Pos()) : 0;
  to->SendMessage(msg, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(this));
  if (FromSerial(serial) && code != TB_THUMBTRACK && code != TB_ENDTRACK)
    to->SendMessage(msg, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(this));
}

// ---------------------------------------------------------------------------------------------
// Tree.

namespace {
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
  QObject::connect(t, &QTreeWidget::currentItemChanged, t, [t](QTreeWidgetItem* now, QTreeWidgetItem* before) {
    TreeCtrl* me = ControlOf<TreeCtrl>(t);
    if (!me) return;
    NMTREEVIEW nm;
    nm.hdr.code = TVN_SELCHANGED;
    nm.itemNew = HandleOf(now);
    nm.itemOld = HandleOf(before);
    me->NotifyParentNm(nm.hdr);
  });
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
    at = (p ? p->indexOfChild(a) : t->indexOfTopLevelItem(a)) + 1;
    if (at <= 0) at = count;
  }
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

bool TreeCtrl::Expand(HTREEITEM h, uint32_t code) {
  if (!Valid(h)) return false;
  QTreeWidgetItem* i = ItemOf(h);
  if (code == TVE_EXPAND) i->setExpanded(true);
  else if (code == TVE_COLLAPSE) i->setExpanded(false);
  else if (code == TVE_TOGGLE) i->setExpanded(!i->isExpanded());
  return true;
}

uint32_t TreeCtrl::GetCount() const { return static_cast<uint32_t>(items_.size()); }

// ---------------------------------------------------------------------------------------------
// Report list and its header.

namespace {
QTreeWidget* ReportOf(const Wnd* w) { return qobject_cast<QTreeWidget*>(ClientWidget(w)); }

int ColumnAlignment(uint32_t format) {
  const Qt::Alignment h = format == LVCFMT_RIGHT ? Qt::AlignRight : format == LVCFMT_CENTER ? Qt::AlignHCenter : Qt::AlignLeft;
  return static_cast<int>(h | Qt::AlignVCenter);
}

// A header tells its owner the new width of an item the user resized.
void NotifyResizes(QHeaderView* hv) {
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

struct ListCtrlAccess {
  static std::vector<uint32_t>& States(ListCtrl& l) { return l.lastStates_; }
  static bool& Quiet(ListCtrl& l) { return l.quiet_; }
};

namespace {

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
  last.resize(static_cast<size_t>(n), 0);
  const uint64_t serial = me->Serial();
  for (int row = 0; row < n; ++row) {
    const uint32_t now = StateOf(t, row);
    const uint32_t before = last[static_cast<size_t>(row)];
    if (now == before) continue;
    last[static_cast<size_t>(row)] = now;
    if (ListCtrlAccess::Quiet(*me)) continue;
    NMLISTVIEW nm;
    nm.hdr.code = LVN_ITEMCHANGED;
    nm.item = row;
    nm.newState = now;
    nm.oldState = before;
    nm.changed = 0x8;  // LVIF_STATE
    nm.param = static_cast<uintptr_t>(t->topLevelItem(row)->data(0, Qt::UserRole).toULongLong());
    me->NotifyParentNm(nm.hdr);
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
    const QModelIndex idx = t->indexAt(p);
    const int32_t code = e->type() == QEvent::MouseButtonDblClick ? NM_DBLCLK
                         : m->button() == Qt::RightButton       ? NM_RCLICK
                                                                : NM_CLICK;
    const QPoint inList = viewport->mapTo(t, p);
    SendListNotify(me, code, idx.isValid() ? idx.row() : -1, idx.isValid() ? idx.column() : 0, {inList.x(), inList.y()});
    return false;
  }
};

}  // namespace

ListCtrl::ListCtrl() = default;
ListCtrl::~ListCtrl() = default;

bool ListCtrl::Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id) {
  QWidget* qp = ClientWidget(parent);
  if (!qp) return false;
  auto* t = new QTreeWidget(qp);
  t->setRootIsDecorated(false);
  t->setUniformRowHeights(true);
  t->setAllColumnsShowFocus(true);
  t->setColumnCount(0);
  t->setFocusPolicy(Qt::StrongFocus);
  t->setSelectionMode((style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
  t->setHeaderHidden((style & LVS_NOCOLUMNHEADER) != 0);
  t->header()->setStretchLastSection(false);
  t->header()->setSectionsMovable(false);
  t->viewport()->installEventFilter(new ListClicks(t));
  QObject::connect(t, &QTreeWidget::itemSelectionChanged, t, [t] {
    if (ListCtrl* me = ControlOf<ListCtrl>(t)) ReportStateChanges(me, t);
  });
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
  header_->AttachChildNative(hn, this, 0);
  NotifyResizes(hv);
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
      SetCursorPosForInput({g.x(), g.y()});
      NMHDR nm;
      nm.code = NM_RCLICK;
      h->NotifyParentNm(nm);
    }
  });
  return true;
}

bool ListCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (Wnd::OnNotify(wParam, lParam, result)) return true;
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (hdr && header_ && hdr->hwndFrom == header_.get()) {
    if (Wnd* to = GetOwner()) {
      *result = to->SendMessage(WM_NOTIFY, wParam, lParam);
      return true;
    }
  }
  return false;
}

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
    for (int c = n; c > index; --c) item->setText(c, item->text(c - 1));
    item->setText(index, QString());
  }
  t->setHeaderLabels(labels);
  widths.insert(widths.begin() + index, width >= 0 ? width : t->fontMetrics().horizontalAdvance(ToQ(heading)) + 12);
  aligns.insert(aligns.begin() + index, ColumnAlignment(format));
  for (int i = 0; i <= n; ++i) {
    t->headerItem()->setTextAlignment(i, Qt::Alignment(aligns[static_cast<size_t>(i)]));
    const QSignalBlocker block(t->header());
    t->setColumnWidth(i, widths[static_cast<size_t>(i)]);
  }
  return index;
}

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
    for (int c = index; c + 1 < n; ++c) item->setText(c, item->text(c + 1));
  }
  t->setColumnCount(n - 1);
  t->setHeaderLabels(labels);
  const QSignalBlocker block(t->header());
  for (int i = 0; i < n - 1; ++i) t->setColumnWidth(i, widths[static_cast<size_t>(i)]);
  return true;
}

int32_t ListCtrl::GetColumnWidth(int32_t index) const {
  QTreeWidget* t = ReportOf(this);
  return t && index >= 0 && index < t->columnCount() ? t->columnWidth(index) : 0;
}

bool ListCtrl::SetColumnWidth(int32_t index, int32_t width) {
  QTreeWidget* t = ReportOf(this);
  if (!t || index < 0 || index >= t->columnCount()) return false;
  t->setColumnWidth(index, std::max(width, 0));
  return true;
}

int32_t ListCtrl::InsertItem(int32_t index, std::string_view text) {
  QTreeWidget* t = ReportOf(this);
  if (!t) return -1;
  const int n = t->topLevelItemCount();
  if (index < 0 || index > n) index = n;
  auto* item = new QTreeWidgetItem;
  item->setText(0, ToQ(text));
  quiet_ = true;
  t->insertTopLevelItem(index, item);
  lastStates_.insert(lastStates_.begin() + std::min<size_t>(static_cast<size_t>(index), lastStates_.size()), 0);
  quiet_ = false;
  return index;
}

bool ListCtrl::SetItemText(int32_t item, int32_t sub, std::string_view text) {
  QTreeWidget* t = ReportOf(this);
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
  delete t->takeTopLevelItem(item);
  if (static_cast<size_t>(item) < lastStates_.size()) lastStates_.erase(lastStates_.begin() + item);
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

bool ListCtrl::SetItemState(int32_t item, uint32_t state, uint32_t mask) {
  QTreeWidget* t = ReportOf(this);
  if (!t || item >= t->topLevelItemCount()) return false;
  const int first = item < 0 ? 0 : item;
  const int last = item < 0 ? t->topLevelItemCount() - 1 : item;
  {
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

HeaderCtrl* ListCtrl::GetHeaderCtrl() { return header_.get(); }

Rect ListCtrl::GetItemRect(int32_t item) const {
  QTreeWidget* t = ReportOf(this);
  if (!t || item < 0 || item >= t->topLevelItemCount()) return {};
  QRect r = t->visualItemRect(t->topLevelItem(item));
  r.translate(t->viewport()->pos());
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
  hv->setModel(new QStandardItemModel(0, 0, hv));
  hv->setStretchLastSection(false);
  NotifyResizes(hv);
  return MakeControl(this, hv, {}, style, rect, parent, id);
}

namespace {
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
  if (list_) return list_->InsertColumn(index, text, format, width);
  QStandardItemModel* m = OwnModel(this);
  if (!m || index < 0) return -1;
  index = std::min(index, m->columnCount());
  m->insertColumn(index);
  m->setHeaderData(index, Qt::Horizontal, ToQ(text));
  m->setHeaderData(index, Qt::Horizontal, ColumnAlignment(format), Qt::TextAlignmentRole);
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

Rect HeaderCtrl::GetItemRect(int32_t index) const {
  QHeaderView* h = HeaderOf(this);
  if (!h || index < 0 || index >= h->count()) return {};
  const int x = h->sectionViewportPosition(index);
  return {x, 0, x + h->sectionSize(index), h->height()};
}

// ---------------------------------------------------------------------------------------------
// Toolbar control.

namespace {
QToolBar* ToolsOf(const Wnd* w) { return qobject_cast<QToolBar*>(ClientWidget(w)); }

void ShowState(QAction* a, uint8_t state) {
  a->setEnabled((state & TBSTATE_ENABLED) != 0);
  a->setChecked((state & TBSTATE_CHECKED) != 0);
  a->setVisible(!(state & TBSTATE_HIDDEN));
}
}  // namespace

struct ToolBarAccess {
  static std::vector<TBBUTTON>& Buttons(ToolBarCtrl& t) { return t.buttons_; }
};

bool ToolBarCtrl::Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id) {
  QWidget* qp = ClientWidget(parent);
  if (!qp) return false;
  auto* tb = new QToolBar(qp);
  tb->setMovable(false);
  tb->setFloatable(false);
  tb->setIconSize(QSize(cx_, cy_));
  tb->setToolButtonStyle(Qt::ToolButtonIconOnly);
  return MakeControl(this, tb, {}, style, rect, parent, id);
}

void ToolBarCtrl::SetVertical(bool vertical) {
  if (QToolBar* tb = ToolsOf(this)) tb->setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
}

bool ToolBarCtrl::SetBitmap(uint32_t bitmapId, int32_t cx, int32_t cy) {
  bitmapId_ = bitmapId;
  cx_ = std::max(cx, 1);
  cy_ = std::max(cy, 1);
  if (QToolBar* tb = ToolsOf(this)) tb->setIconSize(QSize(cx_, cy_));
  Rebuild();
  return LoadResourcePicture(bitmapId, ImageKind::bitmap) != nullptr;
}

bool ToolBarCtrl::AddButtons(const std::vector<TBBUTTON>& buttons) {
  buttons_.insert(buttons_.end(), buttons.begin(), buttons.end());
  Rebuild();
  return true;
}

bool ToolBarCtrl::DeleteButton(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(buttons_.size())) return false;
  buttons_.erase(buttons_.begin() + index);
  Rebuild();
  return true;
}

int32_t ToolBarCtrl::GetButtonCount() const { return static_cast<int32_t>(buttons_.size()); }

int32_t ToolBarCtrl::CommandToIndex(uint32_t command) const {
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i].command == command && !(buttons_[i].style & TBSTYLE_SEP)) return static_cast<int32_t>(i);
  return -1;
}

bool ToolBarCtrl::GetButton(int32_t index, TBBUTTON& out) const {
  if (index < 0 || index >= static_cast<int32_t>(buttons_.size())) return false;
  out = buttons_[static_cast<size_t>(index)];
  return true;
}

uint8_t ToolBarCtrl::GetState(uint32_t command) const {
  const int32_t i = CommandToIndex(command);
  return i < 0 ? 0 : buttons_[static_cast<size_t>(i)].state;
}

bool ToolBarCtrl::SetState(uint32_t command, uint8_t state) {
  const int32_t i = CommandToIndex(command);
  if (i < 0) return false;
  TBBUTTON& b = buttons_[static_cast<size_t>(i)];
  if (b.state == state) return true;
  b.state = state;
  QToolBar* tb = ToolsOf(this);
  if (!tb) return true;
  const auto actions = tb->actions();
  if (i < actions.size()) {
    const QSignalBlocker block(actions[i]);
    ShowState(actions[i], state);
  }
  return true;
}

bool ToolBarCtrl::EnableButton(uint32_t command, bool enable) {
  const uint8_t s = GetState(command);
  return SetState(command, enable ? (s | TBSTATE_ENABLED) : (s & ~TBSTATE_ENABLED));
}

bool ToolBarCtrl::CheckButton(uint32_t command, bool check) {
  const uint8_t s = GetState(command);
  return SetState(command, check ? (s | TBSTATE_CHECKED) : (s & ~TBSTATE_CHECKED));
}

bool ToolBarCtrl::HideButton(uint32_t command, bool hide) {
  const uint8_t s = GetState(command);
  return SetState(command, hide ? (s | TBSTATE_HIDDEN) : (s & ~TBSTATE_HIDDEN));
}

bool ToolBarCtrl::IsButtonEnabled(uint32_t command) const { return (GetState(command) & TBSTATE_ENABLED) != 0; }
bool ToolBarCtrl::IsButtonChecked(uint32_t command) const { return (GetState(command) & TBSTATE_CHECKED) != 0; }
bool ToolBarCtrl::IsButtonHidden(uint32_t command) const { return (GetState(command) & TBSTATE_HIDDEN) != 0; }

Rect ToolBarCtrl::GetItemRect(int32_t index) const {
  QToolBar* tb = ToolsOf(this);
  if (!tb || index < 0 || index >= tb->actions().size()) return {};
  QWidget* w = tb->widgetForAction(tb->actions()[index]);
  return w ? qtl::FromQ(w->geometry()) : Rect{};
}

void ToolBarCtrl::Rebuild() {
  QToolBar* tb = ToolsOf(this);
  if (!tb) return;
  tb->clear();
  const Picture* strip = bitmapId_ ? LoadResourcePicture(bitmapId_, ImageKind::bitmap) : nullptr;
  const QImage all = strip ? ImageOf(*strip) : QImage();
  QActionGroup* group = nullptr;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const TBBUTTON& b = buttons_[i];
    if (b.style & TBSTYLE_SEP) {
      tb->addSeparator();
      group = nullptr;
      continue;
    }
    QAction* a = tb->addAction(ToQ(b.text));
    if (!all.isNull() && b.bitmap >= 0 && (b.bitmap + 1) * cx_ <= all.width())
      a->setIcon(QIcon(QPixmap::fromImage(all.copy(b.bitmap * cx_, 0, cx_, std::min(cy_, all.height())))));
    const std::string tip = LoadStringResource(b.command).value_or(std::string());
    const auto nl = tip.find('\n');
    if (nl != std::string::npos) a->setToolTip(ToQ(tip.substr(nl + 1)));
    a->setCheckable((b.style & TBSTYLE_CHECK) != 0);
    if ((b.style & TBSTYLE_CHECK) && (b.style & TBSTYLE_GROUP)) {
      if (!group) group = new QActionGroup(a);
      group->addAction(a);
    } else {
      group = nullptr;
    }
    ShowState(a, b.state);
    a->setData(static_cast<int>(i));
    QObject::connect(a, &QAction::triggered, tb, [tb, i] {
      if (auto* me = ControlOf<ToolBarCtrl>(tb)) me->NativeTriggered(static_cast<int32_t>(i));
    });
  }
}

void ToolBarCtrl::NativeTriggered(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(buttons_.size())) return;
  TBBUTTON& b = buttons_[static_cast<size_t>(index)];
  if (!(b.state & TBSTATE_ENABLED)) return;
  if (QToolBar* tb = ToolsOf(this); tb && index < tb->actions().size())
    b.state = tb->actions()[index]->isChecked() ? (b.state | TBSTATE_CHECKED) : (b.state & ~TBSTATE_CHECKED);
  if (Wnd* to = GetOwner()) to->SendMessage(WM_COMMAND, MAKEWPARAM(b.command, BN_CLICKED), reinterpret_cast<LPARAM>(this));
}

void ToolBarCtrl::PressCommand(uint32_t command) {
  const int32_t i = CommandToIndex(command);
  QToolBar* tb = ToolsOf(this);
  if (i < 0 || !tb || i >= tb->actions().size()) return;
  tb->actions()[i]->trigger();
}

void ToolBarCtrl::UpdateButtons(CmdTarget* target, bool disableIfNoHandler) {
  for (const TBBUTTON& b : std::vector<TBBUTTON>(buttons_)) {
    if (b.style & TBSTYLE_SEP) continue;
    struct ButtonUI : CmdUI {
      ToolBarCtrl* bar;
      ButtonUI(uint32_t id, ToolBarCtrl* t) : CmdUI(id), bar(t) {}
      void Enable(bool on) override {
        CmdUI::Enable(on);
        bar->EnableButton(Id(), on);
      }
      void SetCheck(int state) override {
        CmdUI::SetCheck(state);
        bar->CheckButton(Id(), state != 0);
      }
    } ui(b.command, this);
    UpdateCmdUI(ui, target, disableIfNoHandler);
  }
}

// ---------------------------------------------------------------------------------------------
// Progress bar.

bool ProgressCtrl::Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id) {
  QWidget* qp = ClientWidget(parent);
  if (!qp) return false;
  auto* p = new QProgressBar(qp);
  p->setTextVisible(false);
  p->setRange(lo_, hi_);
  return MakeControl(this, p, {}, style, rect, parent, id);
}

void ProgressCtrl::SetRange(int32_t lo, int32_t hi) {
  lo_ = lo;
  hi_ = std::max(lo, hi);
  if (auto* p = qobject_cast<QProgressBar*>(ClientWidget(this))) p->setRange(lo_, hi_);
}

int32_t ProgressCtrl::SetPos(int32_t pos) {
  const int32_t old = pos_;
  pos_ = std::clamp(pos, lo_, hi_);
  if (auto* p = qobject_cast<QProgressBar*>(ClientWidget(this))) p->setValue(pos_);
  return old;
}

// ---------------------------------------------------------------------------------------------
// Controls from templates.

namespace {
template <class T>
std::unique_ptr<Wnd> MakeTemplateControl(uint32_t style, const Rect& px, Wnd* parent, uint32_t id) {
  auto c = std::make_unique<T>();
  if (!c->Create(style, px, parent, id)) return nullptr;
  return c;
}
}  // namespace

std::unique_ptr<Wnd> CreateTemplateControl(const DlgItemTemplate& item, const Rect& px, Wnd* parent) {
  const uint32_t style = item.style | WS_CHILD;
  switch (item.cls) {
    case CtlClass::button: {
      auto b = std::make_unique<Button>();
      if (!b->Create(item.text, style, px, parent, item.id)) return nullptr;
      if (item.imageId) b->SetIcon(LoadResourcePicture(item.imageId, ImageKind::icon));
      return b;
    }
    case CtlClass::staticText: {
      auto s = std::make_unique<Static>();
      if (!s->Create(item.text, style, px, parent, item.id)) return nullptr;
      if (item.imageId) {
        const Picture* p = LoadResourcePicture(item.imageId, ImageKind::icon);
        s->SetIcon(p ? p : LoadResourcePicture(item.imageId, ImageKind::bitmap));
      }
      return s;
    }
    case CtlClass::edit: {
      auto e = MakeTemplateControl<Edit>(style, px, parent, item.id);
      if (e && !item.text.empty()) e->SetWindowText(item.text);
      return e;
    }
    case CtlClass::comboBox: return MakeTemplateControl<ComboBox>(style, px, parent, item.id);
    case CtlClass::listBox: return MakeTemplateControl<ListBox>(style, px, parent, item.id);
    case CtlClass::scrollBar: return MakeTemplateControl<ScrollBar>(style, px, parent, item.id);
    case CtlClass::trackbar: return MakeTemplateControl<SliderCtrl>(style, px, parent, item.id);
    case CtlClass::treeView: return MakeTemplateControl<TreeCtrl>(style, px, parent, item.id);
    case CtlClass::listView: return MakeTemplateControl<ListCtrl>(style, px, parent, item.id);
    case CtlClass::header: return MakeTemplateControl<HeaderCtrl>(style, px, parent, item.id);
    case CtlClass::toolbar: return MakeTemplateControl<ToolBarCtrl>(style, px, parent, item.id);
    case CtlClass::progress: return MakeTemplateControl<ProgressCtrl>(style, px, parent, item.id);
    case CtlClass::custom: {
      // A class of the program's own: a window it paints, until the program takes it over.
      auto w = std::make_unique<Wnd>();
      if (!w->CreateEx(item.exStyle, item.text, style, px, parent, item.id)) return nullptr;
      return w;
    }
  }
  return nullptr;
}

}  // namespace plat
