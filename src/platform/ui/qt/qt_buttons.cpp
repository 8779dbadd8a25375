// Statics and buttons on the toolkit's labels and buttons.
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include <algorithm>

#include "platform/gdi/picture.h"
#include "platform/ui/controls.h"
#include "platform/ui/qt/qt_control_helpers.h"
#include "platform/ui/qt/qt_host.h"

namespace plat {

using namespace qtl;

// ---------------------------------------------------------------------------------------------
// Static.

bool Static::Create(std::string_view text, uint32_t style, const Rect& rect, Wnd* parent, uint32_t id) {
  QWidget* qp = ClientWidget(parent);
  if (!qp) return false;
  // The type is a number within the mask, not a set of flags, so it is compared whole.
  const uint32_t type = style & SS_TYPEMASK;
  QWidget* w = nullptr;
  switch (type) {
    case SS_BLACKRECT:
    case SS_GRAYRECT:
    case SS_WHITERECT: {
      auto* f = new QFrame(qp);
      // Without this the frame would not paint its background and the colour set below would not
      // show.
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
      // Replaces the top alignment only; left, centre or right stays as chosen above.
      if (style & SS_CENTERIMAGE) a = (a & ~Qt::AlignTop) | Qt::AlignVCenter;
      // Comes last on purpose: a picture sits at the top left even with SS_CENTERIMAGE.
      if (type == SS_ICON || type == SS_BITMAP) a = Qt::AlignLeft | Qt::AlignTop;
      l->setAlignment(a);
      // Other types that end up here, SS_LEFTNOWORDWRAP among them, stay on one line.
      l->setWordWrap(type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT);
      // Otherwise the label would guess the format, and text that looks like markup would be
      // rendered instead of shown.
      l->setTextFormat(Qt::PlainText);
      if (style & SS_SUNKEN) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      w = l;
      break;
    }
  }
  // Only a static with SS_NOTIFY takes the mouse; for the rest it goes through to what lies
  // beneath.
  if (style & SS_NOTIFY) w->installEventFilter(new ClickFilter(w));
  else w->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (!MakeControl(this, w, text, style, rect, parent, id)) return false;
  // Follows MakeControl because it needs the widget and the style of this object.
  SetWindowText(text);
  return true;
}

void Static::SetWindowText(std::string_view text) {
  text_ = std::string(text);
  // A QLabel shows either text or a picture, so setting the text would wipe out the icon. text_ is
  // updated all the same.
  if (auto* l = qobject_cast<QLabel*>(ClientWidget(this)); l && !icon_)
    l->setText(LabelText(text_, (style_ & SS_NOPREFIX) != 0));
}

void Static::SetIcon(const Picture* icon) {
  // The picture stays the caller's. The label gets its own pixmap, and icon_ serves SetWindowText
  // as the sign that an icon is shown.
  icon_ = icon;
  auto* l = qobject_cast<QLabel*>(ClientWidget(this));
  if (!l) return;
  if (icon) l->setPixmap(QPixmap::fromImage(ImageOf(*icon)));
  else l->setPixmap(QPixmap());
}

// ---------------------------------------------------------------------------------------------
// Button.

namespace {
// With these types the button changes its own state on a click; with the other check and radio
// types that is the parent's business.
bool IsAuto(uint32_t type) {
  return type == BS_AUTOCHECKBOX || type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
}
bool IsRadio(uint32_t type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }
bool IsCheck(uint32_t type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}

// A push button whose pushed look, once set (BM_SETSTATE), stays until it is set again: the
// toolkit lets go of it whenever the window loses the focus, a popup opening beside it too.
class HeldPushButton : public QPushButton {
public:
  using QPushButton::QPushButton;
  void Hold(bool pushed) {
    held_ = pushed;
    setDown(pushed);
  }

protected:
  bool event(QEvent* e) override {
    const QPointer<HeldPushButton> alive(this);  // a deferred delete ends the button here
    const bool handled = QPushButton::event(e);
    // Runs after the base class has handled the event, so a release made there is undone at once.
    if (alive && held_ && !isDown()) setDown(true);
    return handled;
  }

private:
  bool held_ = false;
};
}  // namespace

bool Button::Create(std::string_view text, uint32_t style, const Rect& rect, Wnd* parent, uint32_t id) {
  QWidget* qp = ClientWidget(parent);
  if (!qp) return false;
  const uint32_t type = style & BS_TYPEMASK;
  QAbstractButton* b = nullptr;
  QWidget* w = nullptr;
  if (type == BS_GROUPBOX) {
    auto* g = new QGroupBox(qp);
    // The box lies among the controls it surrounds and must not take their clicks.
    g->setAttribute(Qt::WA_TransparentForMouseEvents);
    w = g;
  } else if (IsCheck(type) && !(style & BS_PUSHLIKE)) {
    auto* c = new QCheckBox(qp);
    c->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
    b = c;
  } else if (IsRadio(type) && !(style & BS_PUSHLIKE)) {
    auto* r = new QRadioButton(qp);
    // Qt would treat all radio buttons of one parent as a single group. Here WS_GROUP sets the
    // bounds, and NativeClicked keeps them.
    r->setAutoExclusive(false);
    b = r;
  } else {
    auto* p = new HeldPushButton(qp);
    // Otherwise a push button in a QDialog could become the default just by taking the focus.
    p->setAutoDefault(false);
    p->setDefault(type == BS_DEFPUSHBUTTON);
    // A check box or radio button with BS_PUSHLIKE arrives here and keeps its on and off state as
    // a checkable push button.
    if (IsCheck(type) || IsRadio(type)) p->setCheckable(true);
    if (style & BS_FLAT) p->setFlat(true);
    b = p;
  }
  if (b) {
    w = b;
    // clicked comes from the user or from click(), not from setChecked. The control is looked up
    // at the time of the click, so a widget without one does nothing.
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
  // Tested before QAbstractButton, its base, whose isChecked also says true for the third state
  // and would turn 2 into 1.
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
    // Setting the state from the program must not send signals as a change by the user would.
    const QSignalBlocker block(c);
    // State 2 on a box without a third state clears it.
    c->setCheckState(state == 1 ? Qt::Checked : state == 2 && c->isTristate() ? Qt::PartiallyChecked : Qt::Unchecked);
  } else if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable()) {
    const QSignalBlocker block(b);
    // Two states only, so 2 counts as checked here.
    b->setChecked(state != 0);
  }
}

// Sent as a message rather than done here, so it passes through the window procedure like a
// BM_SETSTYLE from elsewhere.
void Button::SetButtonStyle(uint32_t style, bool redraw) { SendMessage(BM_SETSTYLE, style, redraw ? 1 : 0); }

void Button::SetState(bool pushed) { SendMessage(BM_SETSTATE, pushed ? 1 : 0); }

// Reports the pushed look alone, not the check state.
uint32_t Button::GetState() const {
  auto* b = qobject_cast<QAbstractButton*>(ClientWidget(this));
  return b && b->isDown() ? BST_PUSHED : 0;
}

LRESULT Button::DefWindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case BM_SETSTYLE: {
      const uint32_t style = static_cast<uint32_t>(wParam);
      // Replaces the type bits and keeps the other style bits. The widget stays the same; only a
      // push button's default mark follows the new type.
      style_ = (style_ & ~BS_TYPEMASK) | (style & BS_TYPEMASK);
      if (auto* p = qobject_cast<QPushButton*>(ClientWidget(this))) p->setDefault((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
      return 0;
    }
    case BM_SETSTATE:
      // Hold also records the state, so that the look is put back after a focus change; plain
      // setDown would lose it.
      if (auto* held = dynamic_cast<HeldPushButton*>(ClientWidget(this))) held->Hold(wParam != 0);
      else if (auto* b = qobject_cast<QAbstractButton*>(ClientWidget(this))) b->setDown(wParam != 0);
      return 0;
    case BM_GETSTATE:
      return GetState();
    default:
      return Wnd::DefWindowProc(msg, wParam, lParam);
  }
}

void Button::SetIcon(const Picture* icon) {
  if (auto* b = qobject_cast<QAbstractButton*>(ClientWidget(this))) {
    if (icon) {
      b->setIcon(QIcon(QPixmap::fromImage(ImageOf(*icon))));
      // Without a size Qt would fit the icon to the style's default size.
      b->setIconSize(QSize(icon->Width(), icon->Height()));
    } else {
      b->setIcon(QIcon());
    }
  }
}

void Button::Click() {
  // Emits clicked, so NativeClicked runs as it does for the mouse; a disabled button ignores it.
  if (auto* b = qobject_cast<QAbstractButton*>(ClientWidget(this))) b->click();
}

// Qt has already changed the button's own state when this runs, so the code below corrects that
// state before the parent hears of the click.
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
      // With two states, flipping once more brings back the state before the click.
      b->setChecked(!b->isChecked());
    }
  }
  if (type == BS_AUTORADIOBUTTON && b) {
    {
      const QSignalBlocker block(b);
      // With Qt's exclusive mode off, a click on a radio button that is already on would switch it
      // off.
      b->setChecked(true);
    }
    // The other automatic radio buttons of the group go out.
    if (Wnd* parent = GetParent()) {
      const auto& sib = parent->Children();
      // The group runs from the nearest sibling at or before this one with WS_GROUP, or else the
      // first child, up to the next with WS_GROUP. With children A (WS_GROUP), B, C and D
      // (WS_GROUP), a click on C clears A and B and stops at D.
      auto me = std::find(sib.begin(), sib.end(), this);
      auto first = me;
      while (first != sib.begin() && !((*first)->GetStyle() & WS_GROUP)) --first;
      for (auto it = first; it != sib.end(); ++it) {
        if (it != first && ((*it)->GetStyle() & WS_GROUP)) break;
        auto* other = dynamic_cast<Button*>(*it);
        // SetCheck blocks the signals, so the buttons that go out do not report clicks.
        if (other && other != this && (other->GetButtonStyle() == BS_AUTORADIOBUTTON)) other->SetCheck(0);
      }
    }
  }
  // A button that handles its own click (the framework's reflection) keeps it from the parent.
  NotifyParent(BN_CLICKED);
}

void Button::FocusChanged(bool gained) {
  // Focus changes are reported only to a parent that asked for them with BS_NOTIFY.
  if (style_ & BS_NOTIFY) NotifyParent(gained ? BN_SETFOCUS : BN_KILLFOCUS);
}

}  // namespace plat
