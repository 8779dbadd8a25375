// The toolkit side of windows: the widgets behind each Wnd and the helpers the Qt sources
// share. Only files in this folder include it.
#pragma once

#include <QColor>
#include <QFont>
#include <QMenu>
#include <QImage>
#include <QPointer>
#include <QScrollBar>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>

#include "platform/ui/app.h"
#include "platform/ui/wnd.h"

namespace plat {

class ClipboardService;

class Picture;
class Menu;

// The widgets of one window. `widget` holds the client area (children go inside it); `outer`
// is what moves and shows (a main window, an MDI sub-window, a dock); often the same.
struct WndNative {
  Wnd* wnd = nullptr;
  QPointer<QWidget> widget;
  QPointer<QWidget> outer;
  bool paints = false;  // a surface window: the program paints it
  std::function<void()> onDispose;  // extra clean-up before the widgets go
  virtual ~WndNative() = default;
};

// A window with scroll bars of its own: the bars sit beside the surface in the outer widget.
struct ScrolledNative : WndNative {
  QPointer<QScrollBar> hbar;
  QPointer<QScrollBar> vbar;
};

namespace qtl {

// Widget to window map; the nearest mapped widget up the parent chain.
void Map(QWidget* w, Wnd* wnd);
void Unmap(QWidget* w);
Wnd* WndOf(const QObject* o);
Wnd* WndAt(const QObject* o);  // exact widget only

WndNative* MakeNative(Wnd* wnd, QWidget* widget, QWidget* outer = nullptr, bool paints = false);
// Maps the widgets of a native made by hand and watches its widget; answers it.
WndNative* InitNative(WndNative* n);
// Hides the widgets and deletes them once the toolkit is done with them.
void DisposeNative(WndNative* n);

// The widget children go into.
QWidget* ClientWidget(const Wnd* w);
QWidget* OuterWidget(const Wnd* w);
// What a top-level window owned by `owner` stands over: the outer widget of the owner's
// top-level window, or null.
QWidget* OwnerWidget(Wnd* owner);

QString ToQ(std::string_view cp1252);
std::string FromQ(const QString& s);
// File paths are the file system's bytes, not code-page text: a name the toolkit shows or
// picks must open as it is.
QString PathToQ(const std::string& path);
std::string PathFromQ(const QString& path);
// A control text: "&&" stays one "&", a single "&" underlines the next letter; statics with
// SS_NOPREFIX keep every "&".
QString LabelText(std::string_view cp1252, bool keepAmpersands);

QFont ToQFont(const Font& f);
QImage ImageOf(const Picture& p);
QImage ImageOf(const Surface& s);  // a view, valid while the surface lives
std::unique_ptr<Surface> SurfaceOf(const QImage& img);

// Rect conversions.
inline QRect ToQ(const Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }
inline Rect FromQ(const QRect& r) { return Rect{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }
inline QColor ToQColor(ColorRef c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

uint32_t VkFromQtKey(int key, Qt::KeyboardModifiers mods);
int QtKeyFromVk(uint32_t vk);
// The MK_ flags of the buttons and modifier keys held.
uint32_t MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods);

// A window the program paints: shows the retained surface and turns input into messages.
class SurfaceWidget : public QWidget {
public:
  explicit SurfaceWidget(QWidget* parent, Qt::WindowFlags f = {});
  Wnd* Owner() const;

protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  bool focusNextPrevChild(bool next) override;
};

// Runs input through the program's path: key state, capture, pre-translation, accelerators,
// the window. `receiver` is the widget the toolkit gave the event to. True when consumed.
bool RouteInput(QObject* receiver, QEvent* e);
// Sends a key message for a surface window (after pre-translation let it through).
void DeliverKey(Wnd* w, QKeyEvent* e, bool down);

// Focus bookkeeping: WM_KILLFOCUS and WM_SETFOCUS and the controls' focus notifications.
void FocusMovedTo(Wnd* w);
// Top-level windows, most recently raised first.
void RaiseTopLevel(Wnd* w);
void ForgetTopLevel(Wnd* w);
const std::vector<Wnd*>& TopLevelOrder();

// Adds the items of a menu to a toolkit menu: `chosen` runs with the command of a chosen item,
// `submenu` is told of each popup made for a sub-menu.
void AddMenuItems(QMenu* into, Menu& model, const std::function<void(uint32_t)>& chosen,
                  const std::function<void(QMenu*, Menu*)>& submenu);

// Applies a cursor to a widget.
void ApplyCursor(QWidget* w, const Cursor* c);

// A scroll bar shows a scroll model; the user's actions on it become scroll codes for `user`
// (code, drag position), and the thumb goes back to `position` until the owner moves it.
void ShowModelOnBar(QScrollBar* b, const ScrollModel& m);
void ConnectBarActions(QScrollBar* b, const std::function<void(uint32_t, int32_t)>& user,
                       const std::function<int32_t()>& position);

// The pen tablet's events become packets and proximity messages; off before the toolkit goes.
void WatchTablet(bool on);
// Tooltips of tools, toolbar buttons and controls of windows that enabled them; off before
// the toolkit goes.
void WatchTips(bool on);

// Takes the system colours from the toolkit's palette; true when any changed.
bool FillSysColorsFromToolkit();
// Fills them now and again whenever the palette changes, telling every window with
// WM_SYSCOLORCHANGE; off before the toolkit goes.
void WatchLook(bool on);

// The dialog font as the toolkit draws it.
QFont DialogQFont();

// Called when the application object is made and destroyed.
void StartToolkit(App* app);
void StopToolkit();

// The clipboard service the lower layers reach through the clipboard hook.
class LowerLayerClipboard;
ClipboardService* LowerLayerClipboardService();

}  // namespace qtl
}  // namespace plat
