// Cursors: the standard shapes and the program's cursor pictures on the toolkit's cursors.
#include <QCursor>
#include <QPixmap>

#include <memory>
#include <unordered_map>

#include "platform/gdi/picture.h"
#include "platform/ui/qt/qt_host.h"
#include "platform/ui/qt/qt_wnd_state.h"

namespace plat {
namespace qtl {

// ---------------------------------------------------------------------------------------------
// Cursors.

void ApplyCursor(QWidget* w, const Cursor* c) {
  if (!w) return;
  // No cursor means the widget drops its own and shows the one it inherits from its parent widget.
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
    // Qt's forward diagonal runs from top left to bottom right, its backward one from top right to
    // bottom left.
    case Cursor::Shape::sizeNWSE: w->setCursor(Qt::SizeFDiagCursor); break;
    case Cursor::Shape::sizeNESW: w->setCursor(Qt::SizeBDiagCursor); break;
    case Cursor::Shape::sizeWE: w->setCursor(Qt::SizeHorCursor); break;
    case Cursor::Shape::sizeNS: w->setCursor(Qt::SizeVerCursor); break;
    case Cursor::Shape::no: w->setCursor(Qt::ForbiddenCursor); break;
    case Cursor::Shape::hand: w->setCursor(Qt::PointingHandCursor); break;
    case Cursor::Shape::appStarting: w->setCursor(Qt::BusyCursor); break;
    case Cursor::Shape::picture:
      // A cursor without a picture changes nothing, so the widget keeps the shape it had.
      if (const Picture* p = c->GetPicture())
        w->setCursor(QCursor(QPixmap::fromImage(ImageOf(*p)), p->HotSpot().x, p->HotSpot().y));
      break;
  }
}

}  // namespace qtl

using namespace qtl;

// ---------------------------------------------------------------------------------------------
// Cursors.

const Cursor* LoadCursor(uint32_t id) {
  // Built once and kept until the program ends, so callers may hold the returned pointers and
  // compare them.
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
  // Cursors made from resources, one for each id. The map owns them through unique_ptr, so their
  // addresses hold when it grows.
  static std::unordered_map<uint32_t, std::unique_ptr<Cursor>> loaded;
  auto& c = loaded[id];
  if (!c) {
    const Picture* p = LoadResourcePicture(id, ImageKind::cursor);
    // The empty entry stays in the map, and a later call with the same id tries the load again.
    if (!p) return nullptr;
    c = std::make_unique<Cursor>(p);
  }
  return c.get();
}

const Cursor* SetCursor(const Cursor* c) {
  const Cursor* old = S().cursor;
  // Only the pointer is kept, so the cursor must outlive its use here; those from LoadCursor do.
  S().cursor = c;
  // The window that has captured the mouse comes before the one under the pointer, because it
  // receives the mouse input meanwhile.
  Wnd* over = S().capture && S().capture->IsWindow() ? S().capture : S().hover;
  // A null cursor is passed on as well and clears the widget's own.
  if (over && over->IsWindow()) ApplyCursor(ClientWidget(over), c);
  return old;
}

const Cursor* GetCursor() { return S().cursor; }

}  // namespace plat
