// Input on the toolkit side: keys and their virtual-key codes both ways, mouse and wheel events
// through the program's pre-translation chain, capture and the surface windows' mouse messages.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

#include "platform/ui/qt/qt_host.h"
#include "platform/ui/qt/qt_wnd_state.h"

namespace plat {
namespace qtl {

// ---------------------------------------------------------------------------------------------
// Keys.

namespace {

struct KeyPair {
  int qt;
  uint32_t vk;
};
// Keys with a code of their own on both sides. Where a code appears twice, the first pair is
// the way back to the toolkit.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB},         {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},  {Qt::Key_Enter, VK_RETURN},    {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},       {Qt::Key_Pause, VK_PAUSE},
    {Qt::Key_CapsLock, VK_CAPITAL}, {Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},   {Qt::Key_PageDown, VK_NEXT},   {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},      {Qt::Key_Left, VK_LEFT},       {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},    {Qt::Key_Down, VK_DOWN},       {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},  {Qt::Key_Help, VK_HELP},       {Qt::Key_Asterisk, VK_MULTIPLY},
    {Qt::Key_Plus, VK_OEM_PLUS},  {Qt::Key_Minus, VK_OEM_MINUS}, {Qt::Key_Comma, VK_OEM_COMMA},
    {Qt::Key_Period, VK_OEM_PERIOD}, {Qt::Key_Slash, VK_DIVIDE}, {Qt::Key_NumLock, VK_NUMLOCK},
    {Qt::Key_ScrollLock, VK_SCROLL},
};

}  // namespace

uint32_t VkFromQtKey(int key, Qt::KeyboardModifiers mods) {
  const bool keypad = (mods & Qt::KeypadModifier) != 0;
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<uint32_t>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9)
    return static_cast<uint32_t>(keypad ? VK_NUMPAD0 + (key - Qt::Key_0) : '0' + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return VK_F1 + static_cast<uint32_t>(key - Qt::Key_F1);
  if (keypad) {
    if (key == Qt::Key_Plus) return VK_ADD;
    if (key == Qt::Key_Minus) return VK_SUBTRACT;
    if (key == Qt::Key_Period) return VK_DECIMAL;
  }
  for (const KeyPair& k : kKeys)
    if (k.qt == key) return k.vk;
  return 0;
}

int QtKeyFromVk(uint32_t vk) {
  if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + static_cast<int>(vk - 'A');
  if (vk >= '0' && vk <= '9') return Qt::Key_0 + static_cast<int>(vk - '0');
  if (vk >= VK_F1 && vk <= VK_F12) return Qt::Key_F1 + static_cast<int>(vk - VK_F1);
  for (const KeyPair& k : kKeys)
    if (k.vk == vk) return k.qt;
  return 0;
}

uint32_t MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  uint32_t f = 0;
  if (buttons & Qt::LeftButton) f |= MK_LBUTTON;
  if (buttons & Qt::RightButton) f |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) f |= MK_MBUTTON;
  if (mods & Qt::ShiftModifier) f |= MK_SHIFT;
  if (mods & Qt::ControlModifier) f |= MK_CONTROL;
  return f;
}

namespace {

void NoteModifiers(Qt::KeyboardModifiers mods) {
  SetKeyState(VK_SHIFT, (mods & Qt::ShiftModifier) != 0);
  SetKeyState(VK_CONTROL, (mods & Qt::ControlModifier) != 0);
  SetKeyState(VK_MENU, (mods & Qt::AltModifier) != 0);
}

void NoteButtons(Qt::MouseButtons b) {
  SetKeyState(VK_LBUTTON, (b & Qt::LeftButton) != 0);
  SetKeyState(VK_RBUTTON, (b & Qt::RightButton) != 0);
  SetKeyState(VK_MBUTTON, (b & Qt::MiddleButton) != 0);
}

uint32_t MouseMessage(const QMouseEvent* m) {
  const bool dbl = m->type() == QEvent::MouseButtonDblClick;
  const bool up = m->type() == QEvent::MouseButtonRelease;
  switch (m->button()) {
    case Qt::LeftButton: return dbl ? WM_LBUTTONDBLCLK : up ? WM_LBUTTONUP : WM_LBUTTONDOWN;
    case Qt::RightButton: return dbl ? WM_RBUTTONDBLCLK : up ? WM_RBUTTONUP : WM_RBUTTONDOWN;
    case Qt::MiddleButton: return dbl ? WM_MBUTTONDBLCLK : up ? WM_MBUTTONUP : WM_MBUTTONDOWN;
    default: return WM_MOUSEMOVE;
  }
}

Point GlobalOf(const QPointF& p) { return {static_cast<int32_t>(std::floor(p.x())), static_cast<int32_t>(std::floor(p.y()))}; }

// Sends a mouse message to a window at a screen point, with WM_SETCURSOR first as the
// system does.
void SendMouse(Wnd* w, uint32_t msg, Point screen, uint32_t flags) {
  const uint64_t serial = w->Serial();
  if (msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) {
    S().hover = w;
    w->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(HTCLIENT, msg));
    if (!Wnd::FromSerial(serial)) return;
  }
  Point p = screen;
  w->ScreenToClient(p);
  w->SendMessage(msg, flags, PointToLParam(p));
}

// The key message of a key event (wParam 0 for a key without a virtual-key code). Alt held
// makes the system variants.
Msg KeyMessage(const QKeyEvent* k, bool down) {
  Msg m;
  const uint32_t vk = VkFromQtKey(k->key(), k->modifiers());
  const bool alt = (k->modifiers() & Qt::AltModifier) != 0 && vk != VK_MENU;
  m.message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
  m.wParam = vk;
  m.lParam = MAKELPARAM(1, (k->isAutoRepeat() ? 0x4000 : 0) | (down ? 0 : 0xC000) | (alt ? 0x2000 : 0));
  return m;
}

bool IsInput(QEvent::Type t) {
  switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel: return true;
    default: return false;
  }
}

// A window the toolkit made for itself over ours: its file, colour, font and message dialogs,
// a combo box's open list, a menu. What the user does there is meant for it alone.
bool InToolkitsOwnWindow(const QObject* receiver) {
  return !WndAt(static_cast<const QWidget*>(receiver)->window());
}

}  // namespace

bool RouteInput(QObject* receiver, QEvent* e) {
  if (!IsInput(e->type()) || !receiver->isWidgetType()) return false;
  App* app = App::Get();
  Wnd* target = WndOf(receiver);
  if (!app || !target) return false;
  const bool toolkits = InToolkitsOwnWindow(receiver);

  if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
    auto* k = static_cast<QKeyEvent*>(e);
    NoteModifiers(k->modifiers());
    const bool down = e->type() == QEvent::KeyPress;
    Msg m = KeyMessage(k, down);
    if (!m.wParam) return false;
    SetKeyState(static_cast<uint32_t>(m.wParam), down);
    if (toolkits) return false;
    // Keys go to the window with the focus.
    m.hwnd = S().focus && S().focus->IsWindow() ? S().focus : target;
    m.pt = GetCursorPos();
    return app->PreTranslateInput(m);
  }

  if (e->type() == QEvent::Wheel) {
    auto* wh = static_cast<QWheelEvent*>(e);
    NoteModifiers(wh->modifiers());
    if (toolkits) return false;
    const Point g = GlobalOf(wh->globalPosition());
    SetCursorPosForInput(g);
    Msg m;
    m.hwnd = S().focus && S().focus->IsWindow() ? S().focus : target;
    m.message = WM_MOUSEWHEEL;
    m.wParam = MAKEWPARAM(MouseKeyFlags(wh->buttons(), wh->modifiers()),
                          static_cast<uint16_t>(static_cast<int16_t>(wh->angleDelta().y())));
    m.lParam = MAKELPARAM(static_cast<uint16_t>(g.x), static_cast<uint16_t>(g.y));
    m.pt = g;
    if (app->PreTranslateInput(m)) return true;
    if (!m.hwnd->Native() || !m.hwnd->Native()->paints) return false;
    m.hwnd->SendMessage(m.message, m.wParam, m.lParam);
    return true;
  }

  auto* me = static_cast<QMouseEvent*>(e);
  // Scroll bars that are no window of their own (a window's bars, a list's) are its frame,
  // whose clicks the program never sees as client mouse messages.
  if (qobject_cast<QScrollBar*>(receiver) && !WndAt(receiver) && !(S().capture && S().capture->IsWindow()))
    return false;
  NoteModifiers(me->modifiers());
  NoteButtons(me->buttons());
  const Point g = GlobalOf(me->globalPosition());
  SetCursorPosForInput(g);
  Wnd* capture = S().capture && S().capture->IsWindow() ? S().capture : nullptr;
  // The capture keeps the mouse wherever it goes.
  if (toolkits && !capture) return false;
  if (capture) target = capture;
  Msg m;
  m.hwnd = target;
  m.message = MouseMessage(me);
  m.wParam = MouseKeyFlags(me->buttons(), me->modifiers());
  Point client = g;
  target->ScreenToClient(client);
  m.lParam = PointToLParam(client);
  m.pt = g;
  if (m.message != WM_MOUSEMOVE && app->PreTranslateInput(m)) return true;
  // A captured mouse goes to the capture window whatever widget the toolkit chose.
  if (capture && WndOf(receiver) != capture) {
    SendMouse(capture, m.message, g, static_cast<uint32_t>(m.wParam));
    return true;
  }
  return false;
}

void DeliverKey(Wnd* w, QKeyEvent* e, bool down) {
  const uint64_t serial = w->Serial();
  if (const Msg m = KeyMessage(e, down); m.wParam) w->SendMessage(m.message, m.wParam, m.lParam);
  if (!down || !Wnd::FromSerial(serial)) return;
  const std::string text = FromQ(e->text());
  for (char c : text) {
    if (!Wnd::FromSerial(serial)) return;
    w->SendMessage(WM_CHAR, static_cast<uint8_t>(c), 1);
  }
}

namespace {
// Mouse events reach surface widgets through this filter so that the window (or the capture
// window) gets them as messages; native controls keep theirs.
class SurfaceMouse : public QObject {
public:
  bool eventFilter(QObject* o, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove: break;
      default: return false;
    }
    Wnd* w = WndAt(o);
    if (!w || !w->Native() || !w->Native()->paints || w->Native()->widget != o) return false;
    auto* me = static_cast<QMouseEvent*>(e);
    Wnd* to = S().capture && S().capture->IsWindow() ? S().capture : w;
    SendMouse(to, MouseMessage(me), GlobalOf(me->globalPosition()), MouseKeyFlags(me->buttons(), me->modifiers()));
    return true;
  }
};
SurfaceMouse* gSurfaceMouse = nullptr;
}  // namespace

void InstallSurfaceMouse() {
  gSurfaceMouse = new SurfaceMouse;
  qApp->installEventFilter(gSurfaceMouse);
}

void RemoveSurfaceMouse() {
  if (!gSurfaceMouse) return;
  qApp->removeEventFilter(gSurfaceMouse);
  delete gSurfaceMouse;
  gSurfaceMouse = nullptr;
}

}  // namespace qtl
}  // namespace plat
