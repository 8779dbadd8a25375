// Edit controls on the toolkit's line and text editors.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>

#include <algorithm>

#include "platform/gdi/picture.h"
#include "platform/ui/controls.h"
#include "platform/ui/qt/qt_control_helpers.h"
#include "platform/ui/qt/qt_host.h"

namespace plat {

using namespace qtl;

// ---------------------------------------------------------------------------------------------
// Edit.

bool Edit::Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id) {
  QWidget* qp = ClientWidget(parent);
  // Without a client widget to sit in, creation fails before any editor is made.
  if (!qp) return false;
  QWidget* w;
  if (style & ES_MULTILINE) {
    auto* t = new QPlainTextEdit(qp);
    t->setReadOnly((style & ES_READONLY) != 0);
    // A horizontal scroll style means long lines run on; without it they wrap at the editor's
    // width.
    t->setLineWrapMode((style & WS_HSCROLL) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    QObject::connect(t, &QPlainTextEdit::textChanged, t, [t] { NotifyPair<Edit>(t, EN_UPDATE, EN_CHANGE); });
    w = t;
  } else {
    auto* l = new QLineEdit(qp);
    l->setReadOnly((style & ES_READONLY) != 0);
    if (style & ES_PASSWORD) l->setEchoMode(QLineEdit::Password);
    // The pattern also matches empty text, so the field can be cleared. The validator belongs to
    // the editor and goes with it.
    if (style & ES_NUMBER) l->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), l));
    if (style & ES_CENTER) l->setAlignment(Qt::AlignHCenter);
    else if (style & ES_RIGHT) l->setAlignment(Qt::AlignRight);
    // This is the starting limit, which LimitText replaces.
    l->setMaxLength(30000);
    QObject::connect(l, &QLineEdit::textChanged, l, [l] { NotifyPair<Edit>(l, EN_UPDATE, EN_CHANGE); });
    w = l;
  }
  w->setFocusPolicy(Qt::StrongFocus);
  return MakeControl(this, w, {}, style, rect, parent, id);
}

void Edit::SetWindowText(std::string_view text) {
  // GetWindowText falls back on this copy when no toolkit editor stands behind the control.
  text_ = std::string(text);
  QWidget* w = ClientWidget(this);
  if (auto* l = qobject_cast<QLineEdit*>(w)) {
    l->setText(ToQ(text));
    // Text set by the program does not count as an edit, so GetModify is false afterwards.
    l->setModified(false);
  } else if (auto* t = qobject_cast<QPlainTextEdit*>(w)) {
    QString q = ToQ(text);
    // The editor works with bare line feeds: "a\r\nb" is stored as "a\nb", and GetWindowText puts
    // the carriage returns back.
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
  // Zero or a negative count lifts the limit. The toolkit cuts text that is already longer than a
  // new limit.
  if (auto* l = qobject_cast<QLineEdit*>(ClientWidget(this))) l->setMaxLength(chars > 0 ? chars : 0x7FFFFFFE);
}

void Edit::SetSel(int32_t start, int32_t end, bool) {
  if (auto* l = qobject_cast<QLineEdit*>(ClientWidget(this))) {
    const int32_t n = static_cast<int32_t>(l->text().size());
    // For a single line, a negative start means no selection, whatever the end is.
    if (start < 0) {
      l->deselect();
      return;
    }
    // A negative end stands for the end of the text: with five characters, SetSel(1, -1) gives end
    // 5 and so a length of 4, which is what setSelection takes.
    if (end < 0 || end > n) end = n;
    start = std::min(start, n);
    l->setSelection(start, end - start);
  } else if (auto* t = qobject_cast<QPlainTextEdit*>(ClientWidget(this))) {
    QTextCursor c = t->textCursor();
    // The document counts its closing paragraph mark as a character, so the last valid position is
    // one less; an empty document gives 0.
    const int n = t->document()->characterCount() - 1;
    c.setPosition(std::clamp(start, 0, n));
    // The first setPosition put both anchor and caret at the start; KeepAnchor now moves the caret
    // alone, which spans the selection.
    c.setPosition(end < 0 ? n : std::clamp(end, 0, n), QTextCursor::KeepAnchor);
    t->setTextCursor(c);
  }
}

void Edit::GetSel(int32_t& start, int32_t& end) const {
  start = end = 0;
  if (auto* l = qobject_cast<QLineEdit*>(ClientWidget(this))) {
    // Asked first because selectionStart is -1 when nothing is selected; then both ends report the
    // caret instead.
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
  // The stored style follows the editor's state, so code that reads ES_READONLY from it sees the
  // change.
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

}  // namespace plat
