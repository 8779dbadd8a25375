// The toolkit half of windows: widgets, geometry, visibility, focus, capture, input routing,
// cursors and pictures of windows.
#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QWheelEvent>

#include <algorithm>
#include <unordered_map>

#include "platform/gdi/picture.h"
#include "platform/ui/controls.h"
#include "platform/ui/cursor.h"
#include "platform/ui/frame.h"
#include "platform/ui/qt/qt_host.h"
#include "platform/ui/ui_internal.h"
#include "platform/ui/ui_testing.h"

namespace plat {

// Reaches the private state of windows for the toolkit half.
struct WndAccess {
  static std::vector<Wnd*>& Children(Wnd& w) { return w.children_; }
  static void SetParent(Wnd& w, Wnd* p) { w.parent_ = p; }
  static void Register(Wnd& w, Wnd* parent) { w.Register(parent); }
  static void Unregister(Wnd& w) { w.Unregister(); }
  static bool& Enabled(Wnd& w) { return w.enabled_; }
  static const Font*& FontOf(Wnd& w) { return w.font_; }
  static void EnsureSurface(Wnd& w, int32_t cx, int32_t cy) { w.EnsureSurface(cx, cy); }
  static void InvalidateAll(Wnd& w) {
    if (w.surface_) {
      w.update_ = w.surface_->Bounds();
      w.eraseNeeded_ = true;
    }
  }
  static void DropSurface(Wnd& w) {
    w.lentDCs_.clear();
    w.surface_.reset();
    w.update_ = {};
  }
  static bool Deleting(const Wnd& w) { return w.deleting_; }
  static bool& Destroying(Wnd& w) { return w.destroying_; }
  static void Focus(Wnd& w, bool gained) { w.FocusChanged(gained); }
};

namespace qtl {

namespace {

// The offscreen platform has no stacking order and complains when asked to raise.
void Raise(QWidget* w) {
  static const bool stacking = QGuiApplication::platformName() != QLatin1String("offscreen");
  if (stacking) w->raise();
}

struct UiState {
  std::unordered_map<const QObject*, Wnd*> widgets;
  std::vector<Wnd*> zorder;  // top-level windows, front first
  Wnd* focus = nullptr;
  Wnd* capture = nullptr;
  Wnd* active = nullptr;
  Wnd* hover = nullptr;
  const Cursor* cursor = nullptr;
};

UiState& S() {
  static UiState s;
  return s;
}

}  // namespace

void Map(QWidget* w, Wnd* wnd) {
  if (!w) return;
  S().widgets[w] = wnd;
}

void Unmap(QWidget* w) {
  if (w) S().widgets.erase(w);
}

Wnd* WndAt(const QObject* o) {
  auto it = S().widgets.find(o);
  return it == S().widgets.end() ? nullptr : it->second;
}

Wnd* WndOf(const QObject* o) {
  for (; o; o = o->parent()) {
    if (Wnd* w = WndAt(o)) return w;
  }
  return nullptr;
}

WndNative* MakeNative(Wnd* wnd, QWidget* widget, QWidget* outer, bool paints) {
  auto* n = new WndNative;
  n->wnd = wnd;
  n->widget = widget;
  n->outer = outer ? outer : widget;
  n->paints = paints;
  Map(widget, wnd);
  if (n->outer != widget) Map(n->outer, wnd);
  // A widget deleted by the toolkit (with its parent) takes the window with it.
  QObject::connect(widget, &QObject::destroyed, [widget] {
    Wnd* w = WndAt(widget);
    Unmap(widget);
    if (w && w->Native()) w->NativeDestroyed();
  });
  return n;
}

void DisposeNative(WndNative* n) {
  if (!n) return;
  if (n->onDispose) n->onDispose();
  QWidget* widget = n->widget.data();
  QWidget* outer = n->outer.data();
  Unmap(widget);
  Unmap(outer);
  if (widget) QObject::disconnect(widget, &QObject::destroyed, nullptr, nullptr);
  if (outer) {
    outer->hide();
    outer->deleteLater();
  } else if (widget && n->outer.isNull() && widget->parent() == nullptr) {
    widget->hide();
    widget->deleteLater();
  }
  delete n;
}

QWidget* ClientWidget(const Wnd* w) { return w && w->Native() ? w->Native()->widget.data() : nullptr; }
QWidget* OuterWidget(const Wnd* w) {
  if (!w || !w->Native()) return nullptr;
  return w->Native()->outer ? w->Native()->outer.data() : w->Native()->widget.data();
}

QWidget* OwnerWidget(Wnd* owner) { return owner && owner->IsWindow() ? OuterWidget(owner->GetTopLevelParent()) : nullptr; }

QString ToQ(std::string_view cp1252) { return QString::fromStdString(Cp1252ToUtf8(cp1252)); }
std::string FromQ(const QString& s) { return Utf8ToCp1252(s.toStdString()); }

QString LabelText(std::string_view cp1252, bool keepAmpersands) {
  QString s = ToQ(cp1252);
  if (keepAmpersands) return s;
  QString out;
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      if (i + 1 < s.size() && s[i + 1] == '&') out += '&';
      ++i;
      if (i < s.size() && s[i] != '&') out += s[i];
      continue;
    }
    out += s[i];
  }
  return out;
}

QFont ToQFont(const Font& f) {
  QFont q(QString::fromStdString(f.FamilyName().empty() ? f.Desc().faceName : f.FamilyName()));
  q.setPixelSize(std::max(1, f.PixelsPerEm()));
  q.setWeight(f.Desc().weight >= 600 ? QFont::Bold : QFont::Normal);
  q.setItalic(f.Desc().italic != 0);
  q.setUnderline(f.Desc().underline != 0);
  q.setStrikeOut(f.Desc().strikeOut != 0);
  return q;
}

QFont DialogQFont() { return ToQFont(*DialogFont()); }

QImage ImageOf(const Picture& p) {
  QImage img(p.Width(), p.Height(), QImage::Format_ARGB32);
  for (int32_t y = 0; y < p.Height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
    for (int32_t x = 0; x < p.Width(); ++x)
      row[x] = (p.Colour().At(x, y) & 0x00FFFFFFu) | (static_cast<uint32_t>(p.AlphaAt(x, y)) << 24);
  }
  return img;
}

QImage ImageOf(const Surface& s) {
  return QImage(s.Bits(), s.Width(), s.Height(), s.Stride(), QImage::Format_RGB32);
}

std::unique_ptr<Surface> SurfaceOf(const QImage& src) {
  const QImage img = src.convertToFormat(QImage::Format_RGB32);
  auto s = std::make_unique<Surface>(std::max(img.width(), 1), std::max(img.height(), 1));
  for (int y = 0; y < img.height(); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) s->At(x, y) = row[x] & 0x00FFFFFFu;
  }
  return s;
}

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

}  // namespace

bool RouteInput(QObject* receiver, QEvent* e) {
  if (!IsInput(e->type()) || !receiver->isWidgetType()) return false;
  App* app = App::Get();
  Wnd* target = WndOf(receiver);
  if (!app || !target) return false;

  if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
    auto* k = static_cast<QKeyEvent*>(e);
    NoteModifiers(k->modifiers());
    const bool down = e->type() == QEvent::KeyPress;
    Msg m = KeyMessage(k, down);
    if (!m.wParam) return false;
    SetKeyState(static_cast<uint32_t>(m.wParam), down);
    // Keys go to the window with the focus.
    m.hwnd = S().focus && S().focus->IsWindow() ? S().focus : target;
    m.pt = GetCursorPos();
    return app->PreTranslateInput(m);
  }

  if (e->type() == QEvent::Wheel) {
    auto* wh = static_cast<QWheelEvent*>(e);
    NoteModifiers(wh->modifiers());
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
  NoteModifiers(me->modifiers());
  NoteButtons(me->buttons());
  const Point g = GlobalOf(me->globalPosition());
  SetCursorPosForInput(g);
  Wnd* capture = S().capture && S().capture->IsWindow() ? S().capture : nullptr;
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

// ---------------------------------------------------------------------------------------------
// The surface widget.

SurfaceWidget::SurfaceWidget(QWidget* parent, Qt::WindowFlags f) : QWidget(parent, f) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
}

Wnd* SurfaceWidget::Owner() const { return WndAt(this); }

void SurfaceWidget::paintEvent(QPaintEvent* e) {
  Wnd* w = Owner();
  if (!w) return;
  const uint64_t serial = w->Serial();
  w->PaintPending();
  if (!Wnd::FromSerial(serial) || !w->GetSurface()) return;
  QPainter p(this);
  const QImage img = ImageOf(*w->GetSurface());
  const QRect r = e->rect().intersected(img.rect());
  p.drawImage(r, img, r);
}

void SurfaceWidget::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Wnd* w = Owner();
  if (!w || !w->Native() || w->Native()->widget != this) return;
  Surface* s = w->GetSurface();
  if (s && s->Width() == width() && s->Height() == height()) return;
  QWidget* outer = OuterWidget(w);
  uint32_t kind = SIZE_RESTORED;
  if (outer && outer->isMaximized()) kind = SIZE_MAXIMIZED;
  else if (outer && outer->isMinimized()) kind = SIZE_MINIMIZED;
  w->ClientResized(width(), height(), kind);
}

void SurfaceWidget::closeEvent(QCloseEvent* e) {
  e->ignore();
  if (Wnd* w = Owner()) w->SendMessage(WM_CLOSE);
}

void SurfaceWidget::keyPressEvent(QKeyEvent* e) {
  if (Wnd* w = Owner()) DeliverKey(w, e, true);
}

void SurfaceWidget::keyReleaseEvent(QKeyEvent* e) {
  if (Wnd* w = Owner()) DeliverKey(w, e, false);
}

bool SurfaceWidget::focusNextPrevChild(bool) { return false; }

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

// ---------------------------------------------------------------------------------------------
// Focus, activation, z-order.

void FocusMovedTo(Wnd* w) {
  UiState& s = S();
  if (w == s.focus) return;
  Wnd* old = s.focus;
  s.focus = w;
  if (old && old->IsWindow()) {
    const uint64_t serial = old->Serial();
    old->SendMessage(WM_KILLFOCUS, reinterpret_cast<WPARAM>(w));
    if (Wnd::FromSerial(serial)) WndAccess::Focus(*old, false);
  }
  if (w && w->IsWindow() && s.focus == w) {
    const uint64_t serial = w->Serial();
    w->SendMessage(WM_SETFOCUS, reinterpret_cast<WPARAM>(old && old->IsWindow() ? old : nullptr));
    if (Wnd::FromSerial(serial)) WndAccess::Focus(*w, true);
  }
}

void RaiseTopLevel(Wnd* w) {
  auto& z = S().zorder;
  std::erase(z, w);
  z.insert(z.begin(), w);
}

void ForgetTopLevel(Wnd* w) { std::erase(S().zorder, w); }

const std::vector<Wnd*>& TopLevelOrder() { return S().zorder; }

// ---------------------------------------------------------------------------------------------
// Cursors.

void ApplyCursor(QWidget* w, const Cursor* c) {
  if (!w) return;
  if (!c) {
    w->unsetCursor();
    return;
  }
  switch (c->GetShape()) {
    case Cursor::Shape::arrow: w->setCursor(Qt::ArrowCursor); break;
    case Cursor::Shape::ibeam: w->setCursor(Qt::IBeamCursor); break;
    case Cursor::Shape::wait: w->setCursor(Qt::WaitCursor); break;
    case Cursor::Shape::cross: w->setCursor(Qt::CrossCursor); break;
    case Cursor::Shape::upArrow: w->setCursor(Qt::UpArrowCursor); break;
    case Cursor::Shape::sizeAll: w->setCursor(Qt::SizeAllCursor); break;
    case Cursor::Shape::sizeNWSE: w->setCursor(Qt::SizeFDiagCursor); break;
    case Cursor::Shape::sizeNESW: w->setCursor(Qt::SizeBDiagCursor); break;
    case Cursor::Shape::sizeWE: w->setCursor(Qt::SizeHorCursor); break;
    case Cursor::Shape::sizeNS: w->setCursor(Qt::SizeVerCursor); break;
    case Cursor::Shape::no: w->setCursor(Qt::ForbiddenCursor); break;
    case Cursor::Shape::hand: w->setCursor(Qt::PointingHandCursor); break;
    case Cursor::Shape::appStarting: w->setCursor(Qt::BusyCursor); break;
    case Cursor::Shape::picture:
      if (const Picture* p = c->GetPicture())
        w->setCursor(QCursor(QPixmap::fromImage(ImageOf(*p)), p->HotSpot().x, p->HotSpot().y));
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Start and stop.

void StartToolkit(App*) {
  S() = UiState{};
  gSurfaceMouse = new SurfaceMouse;
  qApp->installEventFilter(gSurfaceMouse);
  QObject::connect(qApp, &QApplication::focusChanged, [](QWidget*, QWidget* now) {
    if (Wnd* w = WndOf(now)) FocusMovedTo(w);
  });
}

void StopToolkit() {
  if (gSurfaceMouse) {
    qApp->removeEventFilter(gSurfaceMouse);
    delete gSurfaceMouse;
    gSurfaceMouse = nullptr;
  }
  S() = UiState{};
}

}  // namespace qtl

using namespace qtl;

namespace internal {
void PresentRect(Wnd& w, const Rect& r) {
  if (QWidget* q = ClientWidget(&w)) q->update(qtl::ToQ(r));
}
}  // namespace internal

// ---------------------------------------------------------------------------------------------
// Wnd: creation and destruction.

void Wnd::AttachNative(WndNative* n) {
  native_ = n;
  if (n) n->wnd = this;
}

WndNative* Wnd::DetachNative() {
  WndNative* n = native_;
  native_ = nullptr;
  return n;
}

bool Wnd::CreateEx(uint32_t exStyle, std::string_view text, uint32_t style, const Rect& rect, Wnd* parent,
                   uint32_t id) {
  if (native_ || !App::Get()) return false;
  const bool child = (style & WS_CHILD) != 0;
  QWidget* qparent = nullptr;
  Qt::WindowFlags flags;
  if (child) {
    if (!parent || !parent->native_) return false;
    qparent = ClientWidget(parent);
  } else {
    flags = (exStyle & WS_EX_TOOLWINDOW) ? Qt::Tool : Qt::Window;
    if (!(style & WS_CAPTION)) flags |= Qt::FramelessWindowHint;
    qparent = OwnerWidget(parent);
  }
  auto* w = new SurfaceWidget(qparent, flags);
  CreateStruct cs{exStyle, style, std::string(text), rect, parent, id};
  return FinishCreate(MakeNative(this, w, w, true), cs);
}

bool Wnd::FinishCreate(WndNative* n, const CreateStruct& cs) {
  style_ = cs.style & ~WS_VISIBLE;
  exStyle_ = cs.exStyle;
  id_ = cs.id;
  text_ = cs.text;
  AttachNative(n);
  const bool child = (cs.style & WS_CHILD) != 0;
  Register(child ? cs.parent : nullptr);
  if (!child) {
    owner_ = cs.parent;
    RaiseTopLevel(this);
  }
  if (!font_) font_ = (cs.parent && cs.parent->font_) ? cs.parent->font_ : DialogFont();
  QWidget* outer = OuterWidget(this);
  if (!n->paints && n->widget) n->widget->setFont(ToQFont(*font_));
  if (outer) outer->setWindowTitle(qtl::ToQ(text_));
  if (child && n->widget) n->widget->setObjectName(QString::number(id_));
  Rect r = cs.rect;
  if (r.IsEmpty() && !child) {
    const Rect work = GetWorkArea();
    r = {work.left + 40, work.top + 40, work.left + 40 + std::max(work.Width() * 3 / 4, 200),
         work.top + 40 + std::max(work.Height() * 3 / 4, 150)};
  }
  if (outer) outer->setGeometry(qtl::ToQ(r));
  if (n->paints) {
    WndAccess::EnsureSurface(*this, n->widget->width(), n->widget->height());
    WndAccess::InvalidateAll(*this);
  }
  // A child the toolkit was not told to hide shows with its parent.
  if (!(cs.style & WS_VISIBLE) && outer) outer->hide();
  if (cs.style & WS_DISABLED) {
    enabled_ = false;
    if (outer) outer->setEnabled(false);
  }
  const uint64_t serial = serial_;
  CreateStruct copy = cs;
  if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&copy)) == -1) {
    if (FromSerial(serial)) DestroyWindow();
    return false;
  }
  if (!FromSerial(serial)) return false;
  const Rect client = GetClientRect();
  SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
  if (!FromSerial(serial)) return false;
  if (cs.style & WS_VISIBLE) ShowWindow((cs.style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
  return native_ != nullptr;
}

void Wnd::AttachChildNative(WndNative* n, Wnd* parent, uint32_t id) {
  AttachNative(n);
  Register(parent);
  id_ = id;
  style_ = WS_CHILD | WS_VISIBLE;
  font_ = parent && parent->font_ ? parent->font_ : DialogFont();
}

void Wnd::NativeDestroyed() {
  if (native_) DestroyWindow();
}

bool Wnd::DestroyWindow() {
  if (!native_ || destroying_) return false;
  destroying_ = true;
  const uint64_t serial = serial_;
  App* app = App::Get();
  if (app) app->Timers()->KillAll(this);
  if (S().capture == this) ReleaseCapture();
  SendMessage(WM_DESTROY);
  // Children, then the top-level windows this one owns.
  std::vector<uint64_t> doomed;
  for (Wnd* c : children_) doomed.push_back(c->serial_);
  for (Wnd* t : TopLevelOrder())
    if (t->owner_ == this) doomed.push_back(t->serial_);
  for (uint64_t s : doomed)
    if (Wnd* w = FromSerial(s)) w->DestroyWindow();
  if (S().focus == this) S().focus = nullptr;
  if (S().active == this) S().active = nullptr;
  if (S().hover == this) S().hover = nullptr;
  ForgetTopLevel(this);
  for (Wnd* t : TopLevelOrder())
    if (t->owner_ == this) t->owner_ = nullptr;
  WndAccess::DropSurface(*this);
  DisposeNative(DetachNative());
  SendMessage(WM_NCDESTROY);
  if (FromSerial(serial) == this) Unregister();
  destroying_ = false;
  if (app && app->GetMainWnd() == this) {
    app->SetMainWnd(nullptr);
    app->Quit(0);
  }
  if (!deleting_) PostNcDestroy();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Text and fonts.

void Wnd::SetWindowText(std::string_view text) {
  text_ = std::string(text);
  if (!native_) return;
  if (IsTopLevel() || dynamic_cast<MDIChildWnd*>(this)) {
    if (QWidget* o = OuterWidget(this)) o->setWindowTitle(qtl::ToQ(text_));
  }
}

std::string Wnd::GetWindowText() const { return text_; }

void Wnd::SetFont(const Font* font, bool redraw) {
  font_ = font;
  if (!native_ || !font) return;
  if (!native_->paints && native_->widget) native_->widget->setFont(ToQFont(*font));
  if (redraw) Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Geometry.

Rect Wnd::GetClientRect() const {
  const QWidget* w = ClientWidget(this);
  return w ? Rect{0, 0, w->width(), w->height()} : Rect{};
}

Rect Wnd::GetWindowRect() const {
  const QWidget* o = OuterWidget(this);
  if (!o) return {};
  if (o->isWindow()) return qtl::FromQ(o->frameGeometry());
  const QPoint tl = o->mapToGlobal(QPoint(0, 0));
  return {tl.x(), tl.y(), tl.x() + o->width(), tl.y() + o->height()};
}

void Wnd::ClientToScreen(Point& p) const {
  if (const QWidget* w = ClientWidget(this)) {
    const QPoint g = w->mapToGlobal(QPoint(p.x, p.y));
    p = {g.x(), g.y()};
  }
}

void Wnd::ClientToScreen(Rect& r) const {
  Point a{r.left, r.top};
  ClientToScreen(a);
  r.Offset(a.x - r.left, a.y - r.top);
}

void Wnd::ScreenToClient(Point& p) const {
  if (const QWidget* w = ClientWidget(this)) {
    const QPoint c = w->mapFromGlobal(QPoint(p.x, p.y));
    p = {c.x(), c.y()};
  }
}

void Wnd::ScreenToClient(Rect& r) const {
  Point a{r.left, r.top};
  ScreenToClient(a);
  r.Offset(a.x - r.left, a.y - r.top);
}

void Wnd::MoveWindow(const Rect& r, bool repaint) {
  QWidget* o = OuterWidget(this);
  if (!o) return;
  QRect target = qtl::ToQ(r);
  if (o->isWindow()) {
    // A top-level rectangle includes the frame the toolkit draws around the client.
    const QRect frame = o->frameGeometry(), client = o->geometry();
    target.adjust(client.left() - frame.left(), client.top() - frame.top(), client.right() - frame.right(),
                  client.bottom() - frame.bottom());
    // Dialogs keep a fixed size, which moves with them.
    if (o->minimumSize() == o->maximumSize()) o->setFixedSize(target.size());
  }
  o->setGeometry(target);
  if (repaint) Invalidate();
}

bool Wnd::SetWindowPos(const Wnd* insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags) {
  QWidget* o = OuterWidget(this);
  if (!o) return false;
  if (!(flags & SWP_NOMOVE)) o->move(x, y);
  if (!(flags & SWP_NOSIZE)) o->resize(std::max(cx, 0), std::max(cy, 0));
  if (!(flags & SWP_NOZORDER)) {
    if (!insertAfter) BringWindowToTop();
    else if (QWidget* a = OuterWidget(insertAfter)) o->stackUnder(a);
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow((flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(SW_HIDE);
  return true;
}

void Wnd::BringWindowToTop() {
  QWidget* o = OuterWidget(this);
  if (!o) return;
  if (IsTopLevel()) {
    Raise(o);
    RaiseTopLevel(this);
  } else {
    o->raise();
  }
}

void Wnd::CenterWindow(const Wnd* alternateOwner) {
  QWidget* o = OuterWidget(this);
  if (!o) return;
  const Wnd* over = alternateOwner ? alternateOwner : GetOwner();
  Rect area = over && over->IsWindow() ? over->GetWindowRect() : GetWorkArea();
  if (!IsTopLevel() && parent_) area = parent_->GetClientRect();
  const Rect me = GetWindowRect();
  const int32_t x = area.left + (area.Width() - me.Width()) / 2;
  const int32_t y = area.top + (area.Height() - me.Height()) / 2;
  o->move(x, y);
}

Wnd* Wnd::ChildWindowFromPoint(Point clientPt) {
  QWidget* w = ClientWidget(this);
  if (!w) return nullptr;
  QWidget* c = w->childAt(clientPt.x, clientPt.y);
  for (; c && c != w; c = c->parentWidget()) {
    if (Wnd* found = WndAt(c); found && (found == this || IsChild(found))) return found;
  }
  return Rect{0, 0, w->width(), w->height()}.Contains(clientPt) ? this : nullptr;
}

Wnd* Wnd::WindowFromPoint(Point screenPt) {
  for (Wnd* t : TopLevelOrder()) {
    QWidget* o = OuterWidget(t);
    if (!o || !o->isVisible() || !qtl::FromQ(o->frameGeometry()).Contains(screenPt)) continue;
    const QPoint local = o->mapFromGlobal(QPoint(screenPt.x, screenPt.y));
    QWidget* c = o->childAt(local);
    Wnd* found = c ? WndOf(c) : nullptr;
    return found ? found : t;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// State.

bool Wnd::ShowWindow(int32_t cmd) {
  QWidget* o = OuterWidget(this);
  if (!o) return false;
  const bool was = !o->isHidden();
  switch (cmd) {
    case SW_HIDE: o->hide(); break;
    case SW_SHOWMAXIMIZED: o->showMaximized(); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: o->showMinimized(); break;
    case SW_RESTORE:
    case SW_SHOWNORMAL: o->showNormal(); break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
      o->setAttribute(Qt::WA_ShowWithoutActivating);
      o->show();
      break;
    default: o->show(); break;
  }
  if (cmd == SW_HIDE) style_ &= ~WS_VISIBLE;
  else style_ |= WS_VISIBLE;
  if (IsTopLevel() && cmd != SW_HIDE) {
    RaiseTopLevel(this);
    if (cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWNA) {
      Raise(o);
      o->activateWindow();
    }
  }
  if (was != (cmd != SW_HIDE)) SendMessage(WM_SHOWWINDOW, cmd != SW_HIDE, 0);
  return was;
}

bool Wnd::IsWindowVisible() const {
  const QWidget* o = OuterWidget(this);
  return o && o->isVisible();
}

bool Wnd::IsIconic() const {
  const QWidget* o = OuterWidget(this);
  return o && o->isMinimized();
}

bool Wnd::IsZoomed() const {
  const QWidget* o = OuterWidget(this);
  return o && o->isMaximized();
}

bool Wnd::EnableWindow(bool enable) {
  const bool wasDisabled = !enabled_;
  enabled_ = enable;
  if (QWidget* o = OuterWidget(this)) o->setEnabled(enable);
  if (wasDisabled == enable) SendMessage(WM_ENABLE, enable, 0);
  return wasDisabled;
}

Wnd* Wnd::SetFocus() {
  Wnd* old = S().focus;
  if (!native_) return old;
  if (QWidget* w = ClientWidget(this)) w->setFocus(Qt::OtherFocusReason);
  FocusMovedTo(this);
  return old;
}

Wnd* Wnd::GetFocus() {
  Wnd* f = S().focus;
  return f && f->IsWindow() ? f : nullptr;
}

Wnd* Wnd::SetCapture() {
  Wnd* old = S().capture;
  S().capture = this;
  if (old && old != this && old->IsWindow()) old->SendMessage(WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(this));
  return old;
}

Wnd* Wnd::GetCapture() {
  Wnd* c = S().capture;
  return c && c->IsWindow() ? c : nullptr;
}

bool Wnd::ReleaseCapture() {
  Wnd* old = S().capture;
  S().capture = nullptr;
  if (old && old->IsWindow()) old->SendMessage(WM_CAPTURECHANGED, 0, 0);
  return true;
}

Wnd* Wnd::SetActiveWindow() {
  Wnd* old = S().active;
  Wnd* top = GetTopLevelParent();
  if (QWidget* o = OuterWidget(top)) {
    Raise(o);
    o->activateWindow();
  }
  RaiseTopLevel(top);
  if (old != top) {
    S().active = top;
    if (old && old->IsWindow()) old->SendMessage(WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(top));
    top->SendMessage(WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
  }
  return old;
}

Wnd* Wnd::GetActiveWindow() {
  Wnd* a = S().active;
  return a && a->IsWindow() ? a : nullptr;
}

void Wnd::InvalidateRect(const Rect* r, bool erase) {
  QWidget* w = ClientWidget(this);
  if (!w) return;
  if (!surface_) {
    if (r) w->update(qtl::ToQ(*r));
    else w->update();
    return;
  }
  const Rect rr = r ? Intersect(*r, surface_->Bounds()) : surface_->Bounds();
  if (rr.IsEmpty()) return;
  update_ = Union(update_, rr);
  eraseNeeded_ = eraseNeeded_ || erase;
  w->update(qtl::ToQ(rr));
}

// ---------------------------------------------------------------------------------------------
// Subclassing a template control.

bool Wnd::SubclassDlgItem(uint32_t id, Wnd* parent) {
  if (!parent || native_) return false;
  Wnd* placeholder = parent->GetDlgItem(id);
  if (!placeholder || placeholder == this) return false;
  auto& siblings = WndAccess::Children(*parent);
  const auto slot = std::find(siblings.begin(), siblings.end(), placeholder) - siblings.begin();

  if (NativeClass() != CtlClass::custom && NativeClass() == placeholder->NativeClass()) {
    // The same kind of control: take over the existing widget.
    WndNative* n = placeholder->DetachNative();
    style_ = placeholder->style_;
    exStyle_ = placeholder->exStyle_;
    id_ = placeholder->id_;
    text_ = placeholder->text_;
    font_ = placeholder->font_;
    enabled_ = placeholder->enabled_;
    owner_ = placeholder->owner_;
    WndAccess::Unregister(*placeholder);
    Register(parent);
    siblings.pop_back();
    siblings.insert(siblings.begin() + std::min<ptrdiff_t>(slot, static_cast<ptrdiff_t>(siblings.size())), this);
    AttachNative(n);
    Map(n->widget, this);
    if (n->outer != n->widget) Map(n->outer, this);
    return true;
  }

  // A window the program paints takes the control's place.
  Rect r = placeholder->GetWindowRect();
  parent->ScreenToClient(r);
  const uint32_t style = (placeholder->style_ | WS_CHILD) & ~WS_VISIBLE;
  const bool visible = !OuterWidget(placeholder)->isHidden();
  const uint32_t ex = placeholder->exStyle_;
  const std::string text = placeholder->GetWindowText();
  const Font* font = placeholder->font_;
  QWidget* below = OuterWidget(placeholder);
  font_ = font;
  if (!CreateEx(ex, text, style, r, parent, id)) return false;
  if (QWidget* mine = OuterWidget(this); mine && below) mine->stackUnder(below);
  placeholder->DestroyWindow();
  auto& sib = WndAccess::Children(*parent);
  std::erase(sib, this);
  sib.insert(sib.begin() + std::min<ptrdiff_t>(slot, static_cast<ptrdiff_t>(sib.size())), this);
  if (visible) ShowWindow(SW_SHOWNA);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Screens.

int32_t GetSystemMetrics(int32_t index) {
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect g = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  switch (index) {
    case SM_CXSCREEN: return g.width();
    case SM_CYSCREEN: return g.height();
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return 22;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 20;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    default: return 0;
  }
}

Rect GetWorkArea() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? qtl::FromQ(screen->availableGeometry()) : Rect{0, 0, 1024, 768};
}

uint32_t GetDoubleClickTime() { return static_cast<uint32_t>(QApplication::doubleClickInterval()); }

// ---------------------------------------------------------------------------------------------
// Cursors.

const Cursor* LoadCursor(uint32_t id) {
  static const Cursor arrow(Cursor::Shape::arrow), ibeam(Cursor::Shape::ibeam), wait(Cursor::Shape::wait),
      cross(Cursor::Shape::cross), up(Cursor::Shape::upArrow), all(Cursor::Shape::sizeAll),
      nwse(Cursor::Shape::sizeNWSE), nesw(Cursor::Shape::sizeNESW), we(Cursor::Shape::sizeWE),
      ns(Cursor::Shape::sizeNS), no(Cursor::Shape::no), hand(Cursor::Shape::hand),
      starting(Cursor::Shape::appStarting);
  switch (id) {
    case IDC_ARROW: return &arrow;
    case IDC_IBEAM: return &ibeam;
    case IDC_WAIT: return &wait;
    case IDC_CROSS: return &cross;
    case IDC_UPARROW: return &up;
    case IDC_SIZEALL: return &all;
    case IDC_SIZENWSE: return &nwse;
    case IDC_SIZENESW: return &nesw;
    case IDC_SIZEWE: return &we;
    case IDC_SIZENS: return &ns;
    case IDC_NO: return &no;
    case IDC_HAND: return &hand;
    case IDC_APPSTARTING: return &starting;
    default: break;
  }
  static std::unordered_map<uint32_t, std::unique_ptr<Cursor>> loaded;
  auto& c = loaded[id];
  if (!c) {
    const Picture* p = LoadResourcePicture(id, ImageKind::cursor);
    if (!p) return nullptr;
    c = std::make_unique<Cursor>(p);
  }
  return c.get();
}

const Cursor* SetCursor(const Cursor* c) {
  const Cursor* old = S().cursor;
  S().cursor = c;
  Wnd* over = S().capture && S().capture->IsWindow() ? S().capture : S().hover;
  if (over && over->IsWindow()) ApplyCursor(ClientWidget(over), c);
  return old;
}

const Cursor* GetCursor() { return S().cursor; }

// ---------------------------------------------------------------------------------------------
// Pictures of windows and input for tests.

namespace uitest {

std::unique_ptr<Surface> RenderWindow(Wnd& w) {
  QWidget* o = OuterWidget(&w);
  if (!o) return nullptr;
  w.UpdateWindow();
  return SurfaceOf(o->grab().toImage());
}

std::unique_ptr<Surface> RenderDesktop(Size size) {
  if (size.cx <= 0 || size.cy <= 0) {
    const Rect work = GetWorkArea();
    size = {work.right, work.bottom};
  }
  QImage desk(size.cx, size.cy, QImage::Format_RGB32);
  desk.fill(ToQColor(GetSysColor(COLOR_BACKGROUND)));
  QPainter p(&desk);
  const auto order = TopLevelOrder();
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    QWidget* o = OuterWidget(*it);
    if (!o || !o->isVisible()) continue;
    const QRect g = o->geometry();
    const bool caption = !(o->windowFlags() & Qt::FramelessWindowHint);
    const int bar = caption ? 22 : 0;
    // A plain frame like a window manager's, so that windows stand apart in the picture.
    if (caption) {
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
  p.end();
  return SurfaceOf(desk);
}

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
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) buttons |= button;
  if (type == QEvent::MouseButtonRelease) buttons &= ~Qt::MouseButtons(button);
  Qt::KeyboardModifiers mods;
  if (keyFlags & MK_SHIFT) mods |= Qt::ShiftModifier;
  if (keyFlags & MK_CONTROL) mods |= Qt::ControlModifier;
  // The widget the toolkit would pick at that point.
  QPoint local(client.x, client.y);
  QWidget* receiver = target->childAt(local);
  if (!receiver) receiver = target;
  const QPointF at = receiver->mapFrom(target, QPointF(local));
  const QPointF global = target->mapToGlobal(QPointF(local));
  QMouseEvent ev(type, at, at, global, button, buttons, mods);
  QApplication::sendEvent(receiver, &ev);
}

void KeyInput(uint32_t vk, bool ctrl, bool shift, bool alt, Wnd* w) {
  Wnd* to = w ? w : Wnd::GetFocus();
  QWidget* target = to ? ClientWidget(to) : QApplication::focusWidget();
  if (!target) return;
  if (QWidget* fp = target->focusProxy()) target = fp;
  Qt::KeyboardModifiers mods;
  if (ctrl) mods |= Qt::ControlModifier;
  if (shift) mods |= Qt::ShiftModifier;
  if (alt) mods |= Qt::AltModifier;
  const int key = QtKeyFromVk(vk);
  QString text;
  if (!ctrl && !alt) {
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
  Wnd* to = w ? w : Wnd::GetFocus();
  QWidget* target = to ? ClientWidget(to) : QApplication::focusWidget();
  if (!target) return;
  if (QWidget* fp = target->focusProxy()) target = fp;
  for (QChar c : qtl::ToQ(text)) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &press);
  }
}

void ClickControl(Wnd& control) {
  if (auto* b = qobject_cast<QAbstractButton*>(ClientWidget(&control))) b->click();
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
  static bool quiet = false;
  if (!quiet) {
    quiet = true;
    gPreviousHandler = qInstallMessageHandler(QuietHandler);
  }
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QPalette pal = QApplication::style()->standardPalette();
  const QColor face = ToQColor(GetSysColor(COLOR_BTNFACE));
  pal.setColor(QPalette::Window, face);
  pal.setColor(QPalette::Button, face);
  QApplication::setPalette(pal);
  QApplication::setFont(DialogQFont());
}

const char* PlatformName() {
  static std::string name;
  name = QGuiApplication::platformName().toStdString();
  return name.c_str();
}

}  // namespace uitest

}  // namespace plat
