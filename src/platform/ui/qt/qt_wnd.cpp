// The toolkit half of windows: widgets, geometry, visibility, focus and capture. Input, cursors,
// screens and pictures for tests have files of their own beside this one.
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QFile>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWindow>

#include <algorithm>

#include "platform/gdi/picture.h"
#include "platform/ui/controls.h"
#include "platform/ui/cursor.h"
#include "platform/ui/frame.h"
#include "platform/ui/qt/qt_host.h"
#include "platform/ui/qt/qt_wnd_state.h"
#include "platform/ui/ui_internal.h"

namespace plat {

namespace qtl {

namespace {

// The offscreen platform has no stacking order and complains when asked to raise.
void Raise(QWidget* w) {
  // The platform name is read once, on the first call, so the application object must exist by
  // then.
  static const bool stacking = QGuiApplication::platformName() != QLatin1String("offscreen");
  if (stacking) w->raise();
}

// The frame the platform draws around a top-level window. The widget learns it only once the
// window has shown; until then the platform's own window tells it, where one was made, so that
// a size set before the first show (a panel's saved size) means the same as one set later.
QMargins FrameOf(const QWidget* o) {
  if (!o->isWindow()) return {};
  const QRect frame = o->frameGeometry(), client = o->geometry();
  // With a frame of 408 by 434 at (100,100) around a client of 400 by 400 at (104,130), the
  // margins are left 4, top 30, right 507-503 = 4 and bottom 533-529 = 4. QRect's right and bottom
  // are inclusive, which cancels out in the subtraction.
  const QMargins seen(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                      frame.bottom() - client.bottom());
  if (!seen.isNull() || o->isVisible()) return seen;
  const QWindow* h = o->windowHandle();
  return h && h->handle() ? h->frameMargins() : seen;
}

// Places a top-level window by its outer rectangle.
void SetOuterGeometry(QWidget* o, const QRect& outer) {
  // Undoes what FrameOf measured: an outer 408 by 434 at (100,100) with margins 4, 30, 4, 4 gives
  // a client of 400 by 400 at (104,130). An outer size smaller than the frame would turn negative,
  // hence the clamp to 0.
  const QRect client = outer.marginsRemoved(FrameOf(o));
  o->setGeometry(client.x(), client.y(), std::max(client.width(), 0), std::max(client.height(), 0));
}

}  // namespace

// The state all windows share: the widget-to-window map, focus, active window, capture, hover and
// the stacking order. It is built on first use, and StartToolkit and StopToolkit replace it with
// an empty one.
UiState& S() {
  static UiState s;
  return s;
}


// Mapping a widget again replaces its window; SubclassDlgItem relies on this to move a live widget
// to a new Wnd.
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

// Climbs from the object through its parents to the nearest mapped one, so an inner part of a
// compound widget resolves to the window that holds it. WndAt, by contrast, accepts an exact match
// only.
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
  return InitNative(n);
}

WndNative* InitNative(WndNative* n) {
  Wnd* wnd = n->wnd;
  QWidget* widget = n->widget.data();
  Map(widget, wnd);
  if (n->outer != widget) Map(n->outer, wnd);
  // A widget deleted by the toolkit (with its parent) takes the window with it.
  QObject::connect(widget, &QObject::destroyed, [widget] {
    // By now the widget is partly destroyed, so the captured pointer serves only as a map key. The
    // window is looked up here rather than captured because the mapping may have changed since
    // InitNative.
    Wnd* w = WndAt(widget);
    Unmap(widget);
    if (w && w->Native()) w->NativeDestroyed();
  });
  return n;
}

// Releases the widgets and the record itself. onDispose runs first, while the widgets are still
// mapped; unmapping then keeps late events from finding the window, and dropping the destroyed
// connection keeps the deletion from coming back through NativeDestroyed.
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
    // Deletion waits for the event loop, because this can run inside one of the widget's own event
    // handlers, for example when closeEvent's WM_CLOSE ends in DestroyWindow.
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

// Goes up to the owner's top-level window, so an owned window hangs on a whole window even when
// the caller passes one of its controls.
QWidget* OwnerWidget(Wnd* owner) { return owner && owner->IsWindow() ? OuterWidget(owner->GetTopLevelParent()) : nullptr; }

QString ToQ(std::string_view cp1252) { return QString::fromStdString(Cp1252ToUtf8(cp1252)); }
std::string FromQ(const QString& s) { return Utf8ToCp1252(s.toStdString()); }
// Paths are bytes in the file system's encoding, so they bypass the code page 1252 conversion that
// ToQ applies to text.
QString PathToQ(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
std::string PathFromQ(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Strips the mnemonic marks unless told to keep them: "&File" becomes "File" and "A && B" becomes
// "A & B". A single ampersand at the very end is dropped.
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
  // QFont rejects a pixel size of 0 or less, so the smallest size passed is 1.
  q.setPixelSize(std::max(1, f.PixelsPerEm()));
  q.setWeight(f.Desc().weight >= 600 ? QFont::Bold : QFont::Normal);
  q.setItalic(f.Desc().italic != 0);
  q.setUnderline(f.Desc().underline != 0);
  q.setStrikeOut(f.Desc().strikeOut != 0);
  return q;
}

QFont DialogQFont() { return ToQFont(*DialogFont()); }

// Puts alpha in the top byte above the colour's 24 bits: colour 0x112233 with alpha 0x80 gives
// 0x80112233.
QImage ImageOf(const Picture& p) {
  QImage img(p.Width(), p.Height(), QImage::Format_ARGB32);
  for (int32_t y = 0; y < p.Height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
    for (int32_t x = 0; x < p.Width(); ++x)
      row[x] = (p.Colour().At(x, y) & 0x00FFFFFFu) | (static_cast<uint32_t>(p.AlphaAt(x, y)) << 24);
  }
  return img;
}

// Wraps the surface's pixels without copying them, so the image must not be used after the surface
// is freed or resized.
QImage ImageOf(const Surface& s) {
  return QImage(s.Bits(), s.Width(), s.Height(), s.Stride(), QImage::Format_RGB32);
}

std::unique_ptr<Surface> SurfaceOf(const QImage& src) {
  const QImage img = src.convertToFormat(QImage::Format_RGB32);
  // A null image still yields a surface of 1 by 1, as neither side may be 0; the copy loops then
  // do nothing.
  auto s = std::make_unique<Surface>(std::max(img.width(), 1), std::max(img.height(), 1));
  for (int y = 0; y < img.height(); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) s->At(x, y) = row[x] & 0x00FFFFFFu;
  }
  return s;
}

// ---------------------------------------------------------------------------------------------
// The surface widget.

SurfaceWidget::SurfaceWidget(QWidget* parent, Qt::WindowFlags f) : QWidget(parent, f) {
  // The toolkit clears nothing before painting, so what shows is what paintEvent copies from the
  // surface.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
}

Wnd* SurfaceWidget::Owner() const { return WndAt(this); }

void SurfaceWidget::paintEvent(QPaintEvent* e) {
  Wnd* w = Owner();
  if (!w) return;
  // PaintPending runs the program's paint code, which may destroy the window. The serial is kept
  // so that the pointer is not used again until FromSerial has confirmed the window.
  const uint64_t serial = w->Serial();
  w->PaintPending();
  if (!Wnd::FromSerial(serial) || !w->GetSurface()) return;
  QPainter p(this);
  const QImage img = ImageOf(*w->GetSurface());
  // Copies just the exposed part, cut to the surface, which may differ in size from the widget for
  // a moment.
  const QRect r = e->rect().intersected(img.rect());
  p.drawImage(r, img, r);
}

void SurfaceWidget::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Wnd* w = Owner();
  if (!w || !w->Native() || w->Native()->widget != this) return;
  // The program's answer may resize this widget again (a scroll bar it hides lets the container
  // lay out anew). While the toolkit delivers a resize it held back for a hidden widget, it drops
  // that second one, and the surface would stay smaller than the widget, its rest never painted:
  // the size is reported again until it holds.
  const Surface* s = w->GetSurface();
  if (s && s->Width() == width() && s->Height() == height()) return;
  const uint64_t serial = w->Serial();
  // If the program is told 300 by 200 and hides a bar so that the widget grows to 316 by 200, the
  // sizes differ and a second round reports the new one. Four rounds at most keep a window that
  // changes its size at each answer from looping forever.
  for (int round = 0; round < 4; ++round) {
    QWidget* outer = OuterWidget(w);
    uint32_t kind = SIZE_RESTORED;
    if (outer && outer->isMaximized()) kind = SIZE_MAXIMIZED;
    else if (outer && outer->isMinimized()) kind = SIZE_MINIMIZED;
    const QSize told = size();
    w->ClientResized(told.width(), told.height(), kind);
    if (!Wnd::FromSerial(serial) || size() == told) return;
  }
}

void SurfaceWidget::closeEvent(QCloseEvent* e) {
  // The toolkit must not close the widget by itself; the window's WM_CLOSE handling decides
  // whether it goes away.
  e->ignore();
  if (Wnd* w = Owner()) w->SendMessage(WM_CLOSE);
}

void SurfaceWidget::keyPressEvent(QKeyEvent* e) {
  if (Wnd* w = Owner()) DeliverKey(w, e, true);
}

void SurfaceWidget::keyReleaseEvent(QKeyEvent* e) {
  if (Wnd* w = Owner()) DeliverKey(w, e, false);
}

// Refusing the move makes the toolkit pass Tab on to keyPressEvent, so the program sees it as an
// ordinary key.
bool SurfaceWidget::focusNextPrevChild(bool) { return false; }

// ---------------------------------------------------------------------------------------------
// Focus, activation, z-order.

void FocusMovedTo(Wnd* w) {
  UiState& s = S();
  // SetFocus can arrive here twice, through the toolkit's focusChanged signal and by its own
  // direct call; this test keeps the messages from being sent twice.
  if (w == s.focus) return;
  Wnd* old = s.focus;
  // Recorded before any message goes out, so a WM_KILLFOCUS handler that asks GetFocus sees the
  // new window. If that handler moves the focus on, the test of s.focus below skips the outdated
  // WM_SETFOCUS.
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

// The front of the list is the topmost window. Removing the old entry first keeps each window in
// the list once, and WindowFromPoint depends on the order.
void RaiseTopLevel(Wnd* w) {
  auto& z = S().zorder;
  std::erase(z, w);
  z.insert(z.begin(), w);
}

void ForgetTopLevel(Wnd* w) { std::erase(S().zorder, w); }

const std::vector<Wnd*>& TopLevelOrder() { return S().zorder; }

// ---------------------------------------------------------------------------------------------
// Start and stop.

void StartToolkit(App*) {
  S() = UiState{};
  InstallSurfaceMouse();
  WatchLook(true);
  WatchTips(true);
  WatchTablet(true);
  QObject::connect(qApp, &QApplication::focusChanged, [](QWidget*, QWidget* now) {
    // When the focus goes to no widget, as when the application loses it, or to one without a
    // window, the recorded focus stays unchanged.
    if (Wnd* w = WndOf(now)) FocusMovedTo(w);
  });
}

void StopToolkit() {
  // Stops the watchers in the reverse order of StartToolkit, before the state is emptied.
  WatchTablet(false);
  WatchTips(false);
  WatchLook(false);
  RemoveSurfaceMouse();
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

// Gives up the native record without disposing of it. The caller becomes responsible:
// DestroyWindow disposes of it, SubclassDlgItem attaches it to another window.
WndNative* Wnd::DetachNative() {
  WndNative* n = native_;
  native_ = nullptr;
  return n;
}

bool Wnd::CreateEx(uint32_t exStyle, std::string_view text, uint32_t style, const Rect& rect, Wnd* parent,
                   uint32_t id) {
  // A Wnd can have one native window at a time, and none without an App.
  if (native_ || !App::Get()) return false;
  const bool child = (style & WS_CHILD) != 0;
  QWidget* qparent = nullptr;
  Qt::WindowFlags flags;
  if (child) {
    if (!parent || !parent->native_) return false;
    // A child sits inside its parent's client widget, while a top-level window is merely owned and
    // may have no owner at all.
    qparent = ClientWidget(parent);
  } else {
    flags = (exStyle & WS_EX_TOOLWINDOW) ? Qt::Tool : Qt::Window;
    if (!(style & WS_CAPTION)) flags |= Qt::FramelessWindowHint;
    qparent = OwnerWidget(parent);
  }
  CreateStruct cs{exStyle, style, std::string(text), rect, parent, id};
  if (!(style & (WS_HSCROLL | WS_VSCROLL))) {
    auto* w = new SurfaceWidget(qparent, flags);
    return FinishCreate(MakeNative(this, w, w, true), cs);
  }
  // Scroll bars of its own: the surface and the bars share a container, which moves and shows.
  auto* box = new QWidget(qparent, flags);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  auto* w = new SurfaceWidget(box);
  grid->addWidget(w, 0, 0);
  auto* n = new ScrolledNative;
  for (int32_t bar : {SB_HORZ, SB_VERT}) {
    auto* b = new QScrollBar(bar == SB_HORZ ? Qt::Horizontal : Qt::Vertical, box);
    b->setFocusPolicy(Qt::NoFocus);
    b->hide();
    // The surface fills cell (0,0), the horizontal bar goes below it in row 1 and the vertical one
    // beside it in column 1. A hidden bar takes no room in the grid, so the surface grows into it.
    grid->addWidget(b, bar == SB_HORZ ? 1 : 0, bar == SB_HORZ ? 0 : 1);
    ConnectBarActions(
        b,
        [w, bar](uint32_t code, int32_t track) {
          if (Wnd* me = WndAt(w)) me->UserWindowScroll(bar, code, track);
        },
        [w, bar] {
          Wnd* me = WndAt(w);
          return me ? me->GetScrollPos(bar) : 0;
        });
    (bar == SB_HORZ ? n->hbar : n->vbar) = b;
  }
  n->wnd = this;
  n->widget = w;
  n->outer = box;
  n->paints = true;
  InitNative(n);
  // Until a range is set there is nothing to scroll, and the bars stay hidden.
  scrollShown_ = {};
  return FinishCreate(n, cs);
}

// The last stage of creation, run once the widgets exist; ToolTipCtrl::Create ends here too. It
// registers the window, places it, makes its surface, sends WM_CREATE and WM_SIZE, and shows it
// last. WS_VISIBLE is left out of style_ until ShowWindow sets it.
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
  // A widget the toolkit draws needs the font itself; a window the program paints just keeps it in
  // font_.
  if (!n->paints && n->widget) n->widget->setFont(ToQFont(*font_));
  if (outer) outer->setWindowTitle(qtl::ToQ(text_));
  if (child && n->widget) n->widget->setObjectName(QString::number(id_));
  Rect r = cs.rect;
  if (r.IsEmpty() && !child) {
    const Rect work = GetWorkArea();
    // An empty rectangle gives a top-level window three quarters of the work area: 1920 by 1080 at
    // the origin yields 1440 by 810 at (40,40), and never less than 200 by 150.
    r = {work.left + 40, work.top + 40, work.left + 40 + std::max(work.Width() * 3 / 4, 200),
         work.top + 40 + std::max(work.Height() * 3 / 4, 150)};
  }
  if (outer) outer->setGeometry(qtl::ToQ(r));
  // A window with a frame gets its platform window now, which knows the frame before it shows.
  if (outer && !child && (cs.style & WS_CAPTION) && outer->isWindow()) outer->winId();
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
  // The handlers called from here on may destroy this window, so its serial is checked after each
  // message before members are touched again.
  const uint64_t serial = serial_;
  CreateStruct copy = cs;
  // An answer of -1 refuses the creation. The window is then destroyed, unless the handler has
  // already done so.
  if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&copy)) == -1) {
    if (FromSerial(serial)) DestroyWindow();
    return false;
  }
  if (!FromSerial(serial)) return false;
  const Rect client = GetClientRect();
  // Comes after WM_CREATE, so children made by that handler already exist when the first size
  // arrives.
  SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
  if (!FromSerial(serial)) return false;
  if (cs.style & WS_VISIBLE) ShowWindow((cs.style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
  return native_ != nullptr;
}

// Adopts a ready-made child widget: it sends neither WM_CREATE nor WM_SIZE and leaves the geometry
// alone.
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

// Takes the window down in a fixed order: WM_DESTROY while widget and children still exist, then
// children and owned windows, then shared state, surface and widget, and finally WM_NCDESTROY with
// no native window left. destroying_ makes a nested call from a handler return false.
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
  // Serials are collected instead of pointers, because destroying one window can destroy others
  // and changes both lists being read.
  for (Wnd* c : children_) doomed.push_back(c->serial_);
  for (Wnd* t : TopLevelOrder())
    if (t->owner_ == this) doomed.push_back(t->serial_);
  for (uint64_t s : doomed)
    if (Wnd* w = FromSerial(s)) w->DestroyWindow();
  if (S().focus == this) S().focus = nullptr;
  if (S().active == this) S().active = nullptr;
  if (S().hover == this) S().hover = nullptr;
  ForgetTopLevel(this);
  // Owned windows that are still there must not keep a pointer to this one.
  for (Wnd* t : TopLevelOrder())
    if (t->owner_ == this) t->owner_ = nullptr;
  WndAccess::DropSurface(*this);
  DisposeNative(DetachNative());
  SendMessage(WM_NCDESTROY);
  if (FromSerial(serial) == this) Unregister();
  destroying_ = false;
  // Losing the main window ends the application with exit code 0.
  if (app && app->GetMainWnd() == this) {
    app->SetMainWnd(nullptr);
    app->Quit(0);
  }
  // Comes last because an override may delete the object; no member is read after it.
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

// Stores the pointer, not a copy, so the font must outlive its use by the window. A null font
// leaves the widget's present font as it is.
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
  // A top-level window reports its outer rectangle, frame included, in the same terms MoveWindow
  // accepts; a child reports its place on the screen.
  if (o->isWindow()) return qtl::FromQ(o->geometry().marginsAdded(FrameOf(o)));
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
  // Shifts the rectangle by its corner's movement and keeps its size: {10,10,30,20} in a client at
  // (100,200) becomes {110,210,130,220}.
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

// For a child, the rectangle is in the coordinates of the parent's widget and is used as given.
void Wnd::MoveWindow(const Rect& r, bool repaint) {
  QWidget* o = OuterWidget(this);
  if (!o) return;
  QRect target = qtl::ToQ(r);
  if (o->isWindow()) {
    // A top-level rectangle includes the frame the toolkit draws around the client.
    target = target.marginsRemoved(FrameOf(o));
    // Dialogs keep a fixed size, which moves with them.
    if (o->minimumSize() == o->maximumSize()) o->setFixedSize(target.size());
  }
  o->setGeometry(target);
  if (repaint) Invalidate();
}

bool Wnd::SetWindowPos(const Wnd* insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags) {
  QWidget* o = OuterWidget(this);
  if (!o) return false;
  if (o->isWindow()) {
    // Position and size are the frame's, which the toolkit draws around the client.
    QRect outer = qtl::ToQ(GetWindowRect());
    // moveTo keeps the size and setSize keeps the corner, so either can be left out: 408 by 434 at
    // (100,100) with SWP_NOSIZE and x 50, y 60 stays 408 by 434 at (50,60).
    if (!(flags & SWP_NOMOVE)) outer.moveTo(x, y);
    if (!(flags & SWP_NOSIZE)) outer.setSize(QSize(cx, cy));
    if ((flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) SetOuterGeometry(o, outer);
  } else {
    if (!(flags & SWP_NOMOVE)) o->move(x, y);
    if (!(flags & SWP_NOSIZE)) o->resize(std::max(cx, 0), std::max(cy, 0));
  }
  if (!(flags & SWP_NOZORDER)) {
    // A null insertAfter means the top; otherwise this window goes directly beneath the given one.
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
  // A child is placed in its parent's client coordinates, so the parent's client area overrides
  // whatever owner was picked above.
  if (!IsTopLevel() && parent_) area = parent_->GetClientRect();
  const Rect me = GetWindowRect();
  // An area starting at 100 and 800 wide puts a window 400 wide at 300. A window wider than the
  // area sticks out on both sides.
  const int32_t x = area.left + (area.Width() - me.Width()) / 2;
  const int32_t y = area.top + (area.Height() - me.Height()) / 2;
  if (o->isWindow())
    SetOuterGeometry(o, QRect(x, y, me.Width(), me.Height()));
  else
    o->move(x, y);
}

Wnd* Wnd::ChildWindowFromPoint(Point clientPt) {
  QWidget* w = ClientWidget(this);
  if (!w) return nullptr;
  QWidget* c = w->childAt(clientPt.x, clientPt.y);
  // childAt returns the deepest widget, which may be an inner part without a window, so the search
  // climbs to the nearest one mapped to a descendant.
  for (; c && c != w; c = c->parentWidget()) {
    if (Wnd* found = WndAt(c); found && (found == this || IsChild(found))) return found;
  }
  return Rect{0, 0, w->width(), w->height()}.Contains(clientPt) ? this : nullptr;
}

Wnd* Wnd::WindowFromPoint(Point screenPt) {
  for (Wnd* t : TopLevelOrder()) {
    QWidget* o = OuterWidget(t);
    if (!o || !o->isVisible() || !t->GetWindowRect().Contains(screenPt)) continue;
    const QPoint local = o->mapFromGlobal(QPoint(screenPt.x, screenPt.y));
    QWidget* c = o->childAt(local);
    // A point on the frame lies outside the widget's own area, so no child is found there and the
    // top-level window is the answer.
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
  // Tests the hidden flag rather than actual visibility, so a shown child inside a hidden parent
  // counts as shown.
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
  // Sent only when the state changes: showing a window that was already shown sends nothing.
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

bool Wnd::GetWindowPlacement(PlacementRecord& p) const {
  const QWidget* o = OuterWidget(this);
  if (!o) return false;
  p = PlacementRecord{};
  // Minimized is tested first, so a window that is both minimized and maximized is reported as
  // minimized.
  p.showCmd = o->isMinimized() ? PlacementRecord::kShowMinimized
              : o->isMaximized() ? PlacementRecord::kShowMaximized
                                 : PlacementRecord::kShowNormal;
  if (o->isWindow()) {
    // The restored rectangle with the frame the toolkit draws around it, as GetWindowRect has it.
    const QRect normal = o->normalGeometry().isValid() ? o->normalGeometry() : o->geometry();
    p.normalPosition = qtl::FromQ(normal.marginsAdded(FrameOf(o)));
  } else {
    p.normalPosition = qtl::FromQ(o->geometry());
  }
  return true;
}

bool Wnd::SetWindowPlacement(const PlacementRecord& p) {
  QWidget* o = OuterWidget(this);
  if (!o) return false;
  // The window returns to its normal state first, so that the rectangle becomes its restored
  // position and a later maximize keeps it to return to.
  if (o->isMaximized() || o->isMinimized()) o->showNormal();
  MoveWindow(p.normalPosition);
  switch (p.showCmd) {
    case 0: ShowWindow(SW_HIDE); break;
    case PlacementRecord::kShowMinimized: ShowWindow(SW_SHOWMINIMIZED); break;
    case PlacementRecord::kShowMaximized: ShowWindow(SW_SHOWMAXIMIZED); break;
    default: ShowWindow(SW_SHOWNORMAL); break;
  }
  return true;
}

bool Wnd::EnableWindow(bool enable) {
  const bool wasDisabled = !enabled_;
  enabled_ = enable;
  if (QWidget* o = OuterWidget(this)) o->setEnabled(enable);
  // Equal values mean a change: disabled (true) and now enabled (true), or enabled (false) and now
  // disabled (false). The other two pairs repeat the present state and send nothing.
  if (wasDisabled == enable) SendMessage(WM_ENABLE, enable, 0);
  return wasDisabled;
}

Wnd* Wnd::SetFocus() {
  Wnd* old = S().focus;
  if (!native_) return old;
  if (QWidget* w = ClientWidget(this)) w->setFocus(Qt::OtherFocusReason);
  // Called directly because the toolkit reports no focus change while the window is inactive.
  FocusMovedTo(this);
  return old;
}

Wnd* Wnd::GetFocus() {
  Wnd* f = S().focus;
  return f && f->IsWindow() ? f : nullptr;
}

Wnd* Wnd::SetCapture() {
  Wnd* old = S().capture;
  // Capture is a record in the shared state; this call does not grab the mouse from the toolkit.
  // It is set before the message, so the old holder's handler already sees the new one.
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
  // Activation applies to whole windows, so a call on a child acts on its top-level parent.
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
  // The area joins the pending region, and an erase request stays set even if later calls pass
  // false. update() merely schedules a paint, and paintEvent then calls PaintPending.
  update_.Add(rr);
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
  // Remembers the placeholder's position among its siblings, so that this window can take the same
  // one on either path below.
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
    // Registering put this window at the end of the list; it is taken off there and inserted at
    // the old position. With slot 2 of 5, four siblings remain and it lands at index 2 again.
    siblings.pop_back();
    siblings.insert(siblings.begin() + std::min<ptrdiff_t>(slot, static_cast<ptrdiff_t>(siblings.size())), this);
    AttachNative(n);
    // Events and the destroyed handler find their window through the map, so both widgets must
    // point to this object from now on.
    Map(n->widget, this);
    if (n->outer != n->widget) Map(n->outer, this);
    return true;
  }

  // A window the program paints takes the control's place.
  Rect r = placeholder->GetWindowRect();
  parent->ScreenToClient(r);
  // Created hidden, and shown only after the placeholder is gone, if that one was shown.
  const uint32_t style = (placeholder->style_ | WS_CHILD) & ~WS_VISIBLE;
  const bool visible = !OuterWidget(placeholder)->isHidden();
  const uint32_t ex = placeholder->exStyle_;
  const std::string text = placeholder->GetWindowText();
  const Font* font = placeholder->font_;
  QWidget* below = OuterWidget(placeholder);
  font_ = font;
  if (!CreateEx(ex, text, style, r, parent, id)) return false;
  // The stacking has to be set while the placeholder's widget still exists, so it comes before
  // DestroyWindow.
  if (QWidget* mine = OuterWidget(this); mine && below) mine->stackUnder(below);
  placeholder->DestroyWindow();
  auto& sib = WndAccess::Children(*parent);
  std::erase(sib, this);
  sib.insert(sib.begin() + std::min<ptrdiff_t>(slot, static_cast<ptrdiff_t>(sib.size())), this);
  if (visible) ShowWindow(SW_SHOWNA);
  return true;
}

}  // namespace plat
