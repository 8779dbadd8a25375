// Screens and the desktop's look: metrics of the primary screen, its work area, the
// double-click time, and the system colours taken from the toolkit's palette.
#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#include <array>
#include <utility>
#include <vector>

#include "platform/gdi/sys_colors.h"
#include "platform/ui/qt/qt_host.h"

namespace plat {

namespace qtl {

namespace {
// Feeds the program's system colours and screen metrics from the toolkit's palette and primary
// screen. FillSysColorsFromToolkit maps palette roles to colour indexes and stores them; WatchLook
// does this once, then installs one global filter on the application that repeats it at each
// palette change and tells the windows. Both switching on and switching off therefore need a live
// qApp. The metric functions keep no state and ask the toolkit at every call.
ColorRef FromQColor(const QColor& c) { return Rgb(static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()), static_cast<uint8_t>(c.blue())); }
}  // namespace

bool FillSysColorsFromToolkit() {
  const QPalette p = QApplication::palette();
  const auto at = [&](QPalette::ColorRole role, QPalette::ColorGroup group = QPalette::Active) {
    return FromQColor(p.color(group, role));
  };
  // The size must match the rows: a missing row would reach SetSysColors as a {0, 0} pair.
  const std::array<std::pair<int32_t, ColorRef>, 17> colors{{
      {COLOR_BTNFACE, at(QPalette::Button)},
      {COLOR_BTNTEXT, at(QPalette::ButtonText)},
      {COLOR_BTNHIGHLIGHT, at(QPalette::Light)},
      {COLOR_3DLIGHT, at(QPalette::Midlight)},
      {COLOR_BTNSHADOW, at(QPalette::Dark)},
      {COLOR_3DDKSHADOW, at(QPalette::Shadow)},
      {COLOR_WINDOW, at(QPalette::Base)},
      {COLOR_WINDOWTEXT, at(QPalette::Text)},
      {COLOR_GRAYTEXT, at(QPalette::Text, QPalette::Disabled)},
      {COLOR_HIGHLIGHT, at(QPalette::Highlight)},
      {COLOR_HIGHLIGHTTEXT, at(QPalette::HighlightedText)},
      {COLOR_MENU, at(QPalette::Window)},
      {COLOR_MENUTEXT, at(QPalette::WindowText)},
      {COLOR_INFOBK, at(QPalette::ToolTipBase)},
      {COLOR_INFOTEXT, at(QPalette::ToolTipText)},
      {COLOR_HOTLIGHT, at(QPalette::Link)},
      {COLOR_APPWORKSPACE, at(QPalette::Mid)},
  }};
  return SetSysColors(colors);
}

namespace {
// A new palette (the desktop's theme changed) gives new system colours; windows hear of it.
class LookWatcher : public QObject {
public:
  bool eventFilter(QObject* o, QEvent* e) override {
    // The filter sits on the application and sees events for other objects too, hence the test for
    // qApp. The colours are refilled before the windows hear of it, and a false result sends no
    // message.
    if (e->type() == QEvent::ApplicationPaletteChange && o == qApp && FillSysColorsFromToolkit()) {
      std::vector<uint64_t> tops;
      // Serials are collected first because a handler may destroy windows while the messages go
      // round. Each is looked up again before each send, so a window that went in between is
      // skipped.
      for (Wnd* w : TopLevelOrder()) tops.push_back(w->Serial());
      for (uint64_t serial : tops) {
        if (Wnd* w = Wnd::FromSerial(serial)) w->SendMessage(WM_SYSCOLORCHANGE);
        if (Wnd* w = Wnd::FromSerial(serial)) w->SendMessageToDescendants(WM_SYSCOLORCHANGE);
      }
    }
    return false;
  }
};
LookWatcher* gLookWatcher = nullptr;
}  // namespace

void WatchLook(bool on) {
  if (on && !gLookWatcher) {
    // Filled before the filter exists, so the first colours are set without WM_SYSCOLORCHANGE.
    FillSysColorsFromToolkit();
    gLookWatcher = new LookWatcher;
    qApp->installEventFilter(gLookWatcher);
  } else if (!on && gLookWatcher) {
    qApp->removeEventFilter(gLookWatcher);
    delete gLookWatcher;
    gLookWatcher = nullptr;
  }
}

}  // namespace qtl

// ---------------------------------------------------------------------------------------------
// Screens.

int32_t GetSystemMetrics(int32_t index) {
  // There may be no screen at all; the size then falls back to 1024 by 768, as in GetWorkArea.
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect g = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  switch (index) {
    case SM_CXSCREEN: return g.width();
    case SM_CYSCREEN: return g.height();
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 17;
    // RenderDesktop draws its title bars with the same height of 22.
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

// Unlike the full geometry in GetSystemMetrics, this leaves out space the desktop reserves, such
// as panels.
Rect GetWorkArea() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? qtl::FromQ(screen->availableGeometry()) : Rect{0, 0, 1024, 768};
}

uint32_t GetDoubleClickTime() { return static_cast<uint32_t>(QApplication::doubleClickInterval()); }

}  // namespace plat
