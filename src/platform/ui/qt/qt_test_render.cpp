// What the test harness needs of the toolkit side: pictures of windows and of the desktop,
// input as the user gives it, and the fixed look.
#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QHelpEvent>
#include <QToolTip>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTabletEvent>

#include <functional>
#include <memory>

#include "platform/core/key_state.h"
#include "platform/ui/qt/qt_host.h"
#include "platform/ui/qt/qt_wnd_state.h"
#include "platform/ui/ui_testing.h"

namespace plat {

using namespace qtl;

// ---------------------------------------------------------------------------------------------
// Pictures of windows and input for tests.

namespace uitest {

// Gives tests a way to picture windows and to drive them without a real user. The input functions
// find the toolkit widget behind a Wnd, build the event the toolkit would make and send it
// directly, so the handlers have run by the time the call returns; only AnswerToolkitFileDialog
// works later, through timers. Tests that compare pictures should call UseFixedLook first, as it
// settles style, palette and font. A window without a toolkit widget gives a null picture here and
// is passed over by the input functions.
std::unique_ptr<Surface> RenderWindow(Wnd& w) {
  QWidget* o = OuterWidget(&w);
  if (!o) return nullptr;
  w.UpdateWindow();
  return SurfaceOf(o->grab().toImage());
}

std::unique_ptr<Surface> RenderDesktop(Size size) {
  if (size.cx <= 0 || size.cy <= 0) {
    const Rect work = GetWorkArea();
    // The picture starts at (0, 0) of the desktop, so the right and bottom edges are its size; a
    // work area from (0, 30) to (1920, 1080) gives 1920 by 1080.
    size = {work.right, work.bottom};
  }
  QImage desk(size.cx, size.cy, QImage::Format_RGB32);
  desk.fill(ToQColor(GetSysColor(COLOR_BACKGROUND)));
  QPainter p(&desk);
  const auto order = TopLevelOrder();
  // Painted from the last window to the first, so the first in the order ends on top.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    QWidget* o = OuterWidget(*it);
    if (!o || !o->isVisible()) continue;
    const QRect g = o->geometry();
    const bool caption = !(o->windowFlags() & Qt::FramelessWindowHint);
    // The widget's geometry leaves out the title bar, so room for it is added above.
    const int bar = caption ? 22 : 0;
    // A plain frame like a window manager's, so that windows stand apart in the picture.
    if (caption) {
      // One pixel wider than window and bar on each side: a window at (100, 100) of 200 by 150
      // gets a frame at (99, 77) of 202 by 174.
      const QRect frame(g.x() - 1, g.y() - bar - 1, g.width() + 2, g.height() + bar + 2);
      p.fillRect(frame, ToQColor(GetSysColor(COLOR_WINDOWFRAME)));
      p.fillRect(QRect(g.x(), g.y() - bar, g.width(), bar), ToQColor(GetSysColor(COLOR_ACTIVECAPTION)));
      p.setPen(Qt::black);
      p.setFont(DialogQFont());
      p.drawText(QRect(g.x() + 6, g.y() - bar, g.width() - 12, bar), Qt::AlignVCenter | Qt::AlignLeft,
                 o->windowTitle());
    }
    p.drawPixmap(g.topLeft(), o->grab());
  }
  // The painter must let go of the image before it is handed on.
  p.end();
  return SurfaceOf(desk);
}

// The point is in the client coordinates of w, though a child widget may get the event. A message
// not listed in the switch is sent as a plain move.
void MouseInput(Wnd& w, uint32_t msg, Point client, uint32_t keyFlags) {
  QWidget* target = ClientWidget(&w);
  if (!target) return;
  QEvent::Type type = QEvent::MouseMove;
  Qt::MouseButton button = Qt::NoButton;
  switch (msg) {
    case WM_LBUTTONDOWN: type = QEvent::MouseButtonPress, button = Qt::LeftButton; break;
    case WM_LBUTTONUP: type = QEvent::MouseButtonRelease, button = Qt::LeftButton; break;
    case WM_LBUTTONDBLCLK: type = QEvent::MouseButtonDblClick, button = Qt::LeftButton; break;
    case WM_RBUTTONDOWN: type = QEvent::MouseButtonPress, button = Qt::RightButton; break;
    case WM_RBUTTONUP: type = QEvent::MouseButtonRelease, button = Qt::RightButton; break;
    case WM_RBUTTONDBLCLK: type = QEvent::MouseButtonDblClick, button = Qt::RightButton; break;
    case WM_MBUTTONDOWN: type = QEvent::MouseButtonPress, button = Qt::MiddleButton; break;
    case WM_MBUTTONUP: type = QEvent::MouseButtonRelease, button = Qt::MiddleButton; break;
    default: break;
  }
  Qt::MouseButtons buttons;
  if (keyFlags & MK_LBUTTON) buttons |= Qt::LeftButton;
  if (keyFlags & MK_RBUTTON) buttons |= Qt::RightButton;
  if (keyFlags & MK_MBUTTON) buttons |= Qt::MiddleButton;
  // The toolkit's button set describes the state after the event: a press includes its own button,
  // a release does not. WM_LBUTTONUP with MK_LBUTTON and MK_RBUTTON set leaves only the right
  // button.
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) buttons |= button;
  if (type == QEvent::MouseButtonRelease) buttons &= ~Qt::MouseButtons(button);
  Qt::KeyboardModifiers mods;
  if (keyFlags & MK_SHIFT) mods |= Qt::ShiftModifier;
  if (keyFlags & MK_CONTROL) mods |= Qt::ControlModifier;
  if (keyFlags & MK_ALT_FLAG) mods |= Qt::AltModifier;
  // The widget the toolkit would pick at that point.
  QPoint local(client.x, client.y);
  QWidget* receiver = target->childAt(local);
  if (!receiver) receiver = target;
  // The event needs the receiver's own coordinates: (30, 25) in the target is (20, 15) in a child
  // placed at (10, 10).
  const QPointF at = receiver->mapFrom(target, QPointF(local));
  const QPointF global = target->mapToGlobal(QPointF(local));
  QMouseEvent ev(type, at, at, global, button, buttons, mods);
  QApplication::sendEvent(receiver, &ev);
}

namespace {
// Where the toolkit sends a key nobody aimed: an open list or menu takes it, then a dialog of
// the toolkit's own that is up, and only then the program's focus.
QWidget* KeyTarget(Wnd* w) {
  if (!w) {
    QWidget* own = QApplication::activePopupWidget();
    // A modal dialog counts only when no Wnd belongs to it; the program's own dialogs go through
    // the focus below. An open popup wins over both.
    if (QWidget* m = QApplication::activeModalWidget(); !own && m && !WndAt(m)) own = m;
    if (own) return own->focusWidget() ? own->focusWidget() : own;
  }
  Wnd* to = w ? w : Wnd::GetFocus();
  QWidget* target = to ? ClientWidget(to) : QApplication::focusWidget();
  // A widget with a focus proxy leaves its keys to the proxy, so the event goes there.
  if (target && target->focusProxy()) target = target->focusProxy();
  return target;
}
}  // namespace

// Sends a press and a release of one virtual key. With w null, KeyTarget picks the receiver as for
// a real key.
void KeyInput(uint32_t vk, bool ctrl, bool shift, bool alt, Wnd* w) {
  QWidget* target = KeyTarget(w);
  if (!target) return;
  Qt::KeyboardModifiers mods;
  if (ctrl) mods |= Qt::ControlModifier;
  if (shift) mods |= Qt::ShiftModifier;
  if (alt) mods |= Qt::AltModifier;
  const int key = QtKeyFromVk(vk);
  QString text;
  // With Ctrl or Alt the text stays empty, so the key acts as a command and types nothing.
  if (!ctrl && !alt) {
    // Virtual keys for letters are the capitals; adding 32 gives the small letter, so 'A' (65)
    // becomes 'a' (97). Digits stay digits even with Shift.
    if (vk >= 'A' && vk <= 'Z') text = QChar(shift ? vk : vk + 32);
    else if (vk >= '0' && vk <= '9') text = QChar(vk);
    else if (vk == VK_SPACE) text = " ";
    else if (vk == VK_RETURN) text = "\r";
    else if (vk == VK_ESCAPE) text = QChar(27);
  }
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(target, &release);
}

void TypeText(std::string_view text, Wnd* w) {
  QWidget* target = KeyTarget(w);
  if (!target) return;
  for (QChar c : qtl::ToQ(text)) {
    // The character travels in the text and the key code is 0; this is for fields that take text,
    // not for handlers that look at key codes.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &press);
  }
}

// Call this before the code that opens the dialog: it returns at once, and the answer is given
// from the event loop, including the one a modal dialog runs itself.
void AnswerToolkitFileDialog(int32_t filterRow, const std::string& typed, std::function<void()> first) {
  // The function has to call itself again from a timer. It holds itself only weakly, since a
  // strong copy inside its own closure would never be freed.
  auto answer = std::make_shared<std::function<void(int)>>();
  *answer = [filterRow, typed, first, weak = std::weak_ptr(answer)](int triesLeft) {
    QFileDialog* dlg = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dlg = d;
    if (!dlg) {
      // Looks again every 10 ms while tries are left; with 200 of them it gives up after about two
      // seconds, without an error.
      if (auto again = weak.lock(); again && triesLeft > 0)
        QTimer::singleShot(10, [again, triesLeft] { (*again)(triesLeft - 1); });
      return;
    }
    // Runs while the dialog is up and before anything in it is changed, so a test can look at its
    // first state.
    if (first) first();
    const QStringList rows = dlg->nameFilters();
    // Rows count from 1; any number outside the list leaves the filter as it is.
    if (filterRow >= 1 && filterRow <= rows.size()) dlg->selectNameFilter(rows[filterRow - 1]);
    // The field is found by the object name that the toolkit's own dialog gives it.
    if (auto* name = dlg->findChild<QLineEdit*>("fileNameEdit")) name->setText(qtl::ToQ(typed));
    // Called by name because accept is protected in QFileDialog.
    QMetaObject::invokeMethod(dlg, "accept");
  };
  // The timer's copy keeps the search alive until the dialog is there.
  QTimer::singleShot(0, [answer] { (*answer)(200); });
}

// A control that is a button is clicked itself; otherwise a direct child button named "up" or
// "down" is clicked, as up says.
void ClickControl(Wnd& control, bool up) {
  QWidget* w = ClientWidget(&control);
  if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->click();
  } else if (w) {
    const QString arrow = up ? QStringLiteral("up") : QStringLiteral("down");
    if (auto* b = w->findChild<QAbstractButton*>(arrow, Qt::FindDirectChildrenOnly)) b->click();
  }
}

namespace {
QtMessageHandler gPreviousHandler = nullptr;
// The offscreen platform says so whenever a window feature it lacks is used; that is noise.
void QuietHandler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
  if (msg.startsWith(QLatin1String("This plugin does not support"))) return;
  if (gPreviousHandler) gPreviousHandler(type, ctx, msg);
}
}  // namespace

void UseFixedLook() {
  // The handler is installed once only: a second time, QuietHandler would be stored as its own
  // predecessor and call itself without end.
  static bool quiet = false;
  if (!quiet) {
    quiet = true;
    gPreviousHandler = qInstallMessageHandler(QuietHandler);
  }
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  // Read from the style set just above, so the order of these two lines matters.
  QApplication::setPalette(QApplication::style()->standardPalette());
  // Done here directly, so the colours are right even when WatchLook is off.
  FillSysColorsFromToolkit();
  QApplication::setFont(DialogQFont());
}

namespace {
// A single static device, because each event keeps a pointer to it.
const QPointingDevice* TestPen() {
  static const QPointingDevice pen(QStringLiteral("test pen"), 7, QInputDevice::DeviceType::Stylus,
                                   QPointingDevice::PointerType::Pen,
                                   QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
  return &pen;
}
}  // namespace

// Sends a pen move; the tip shows only as the left button in the button set. With the tablet
// filter on, the packet's buttons are 1 with the tip down and 0 without.
void TabletInput(Wnd& w, Point client, double pressure, bool tipDown) {
  QWidget* target = ClientWidget(&w);
  if (!target) return;
  const QPointF local(client.x, client.y);
  QTabletEvent e(QEvent::TabletMove, TestPen(), local, target->mapToGlobal(local), pressure, 0, 0, 0, 0, 0,
                 Qt::NoModifier, Qt::NoButton, tipDown ? Qt::LeftButton : Qt::NoButton);
  QApplication::sendEvent(target, &e);
}

void TabletProximity(bool entering) {
  QTabletEvent e(entering ? QEvent::TabletEnterProximity : QEvent::TabletLeaveProximity, TestPen(), QPointF(),
                 QPointF(), 0, 0, 0, 0, 0, 0, Qt::NoModifier, Qt::NoButton, Qt::NoButton);
  // Proximity belongs to no window, so it goes to the application, where the tablet filter picks
  // it up.
  QApplication::sendEvent(qApp, &e);
}

// As ShowHoverTip, but takes the tip down again so that it does not show up in later steps.
std::string HoverTip(Wnd& w, Point client) {
  std::string shown = ShowHoverTip(w, client);
  QToolTip::hideText();
  return shown;
}

std::string ShownTip() { return QToolTip::isVisible() ? FromQ(QToolTip::text()) : std::string(); }

// Returns the tip the widget under the point shows and leaves it on screen; the result is empty if
// none came.
std::string ShowHoverTip(Wnd& w, Point client) {
  QWidget* target = ClientWidget(&w);
  if (!target) return {};
  const QPoint local(client.x, client.y);
  QWidget* under = target->childAt(local);
  if (!under) under = target;
  const QPoint at = under->mapFrom(target, local);
  // A hidden tip stays on screen a moment longer: a probe text tells whether a new one came.
  const QString probe = QStringLiteral("\x01probe");
  QToolTip::showText(under->mapToGlobal(at), probe, under);
  QHelpEvent help(QEvent::ToolTip, at, under->mapToGlobal(at));
  QApplication::sendEvent(under, &help);
  // If the probe is still the text, the widget showed nothing new; the probe is then hidden as
  // well.
  const QString shown = QToolTip::isVisible() ? QToolTip::text() : QString();
  if (shown == probe) QToolTip::hideText();
  return shown == probe ? std::string() : FromQ(shown);
}

// Plays a drag of files: the nearest widget upwards from the point that accepts drops gets the
// enter event, and the drop follows only if that was accepted. The result tells whether the drop
// was taken.
bool DropFilesOn(Wnd& w, const std::vector<std::string>& paths, Point client) {
  QWidget* target = ClientWidget(&w);
  if (!target) return false;
  QPoint local(client.x, client.y);
  QWidget* under = target->childAt(local);
  if (!under) under = target;
  while (under && !under->acceptDrops()) under = under->parentWidget();
  if (!under) return false;
  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& p : paths) urls << QUrl::fromLocalFile(PathToQ(p));
  data.setUrls(urls);
  // Mapped by way of the screen, since the search may have climbed above the target, where a
  // parent-to-child mapping would not hold.
  const QPointF at = under->mapFromGlobal(target->mapToGlobal(QPointF(local)));
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(under, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(under, &drop);
  return drop.isAccepted();
}

// Works the bar as a user would. False means no such bar, a hidden one or an unknown code; any bar
// value but SB_HORZ means the vertical one.
bool ScrollBarInput(Wnd& w, int32_t bar, uint32_t code, int32_t dragTo) {
  auto* n = dynamic_cast<ScrolledNative*>(w.Native());
  QScrollBar* b = !n ? nullptr : bar == SB_HORZ ? n->hbar.data() : n->vbar.data();
  if (!b || !b->isVisible()) return false;
  switch (code) {
    case SB_LINEUP: b->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case SB_LINEDOWN: b->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case SB_PAGEUP: b->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case SB_PAGEDOWN: b->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case SB_THUMBPOSITION:
      // Holding the slider down around the move makes the bar treat it as a drag with a release at
      // the end. The toolkit keeps dragTo within the bar's range.
      b->setSliderDown(true);
      b->setSliderPosition(dragTo);
      b->setSliderDown(false);
      break;
    default: return false;
  }
  return true;
}

// Button and Window are the roles that FillSysColorsFromToolkit reads for COLOR_BTNFACE and
// COLOR_MENU.
void UseFaceColour(ColorRef face) {
  QPalette pal = QApplication::palette();
  pal.setColor(QPalette::Button, ToQColor(face));
  pal.setColor(QPalette::Window, ToQColor(face));
  QApplication::setPalette(pal);
}

const char* PlatformName() {
  // Static so that the returned pointer outlives the call; it holds until the next call.
  static std::string name;
  name = QGuiApplication::platformName().toStdString();
  return name.c_str();
}

}  // namespace uitest

}  // namespace plat
