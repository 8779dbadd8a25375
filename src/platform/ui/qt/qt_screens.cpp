// Screens: metrics of the primary screen, its work area and the double-click time.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include "platform/ui/qt/qt_host.h"

namespace plat {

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

}  // namespace plat
