// The drag frame as a frameless top-level widget shaped to a ring.
#include <QPalette>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include "platform/ui/drag_frame.h"

namespace plat {

namespace {
// Draws a hollow rectangle on the screen with a top-level widget that takes neither input nor
// focus. Show makes the widget the first time it gets a rectangle that is not empty and reuses it
// afterwards; Hide just hides it, and the destructor deletes it. IsShown and ScreenRect ask the
// widget itself, so no second copy of the state can drift from it.
constexpr int kLine = 2;
}

struct DragFrame::Native {
  QPointer<QWidget> widget;
};

DragFrame::DragFrame() : native_(std::make_unique<Native>()) {}

// The pointer is null if nothing was ever shown, and deleting null does nothing.
DragFrame::~DragFrame() { delete native_->widget.data(); }

void DragFrame::Show(const Rect& screen) {
  if (screen.IsEmpty()) {
    Hide();
    return;
  }
  if (!native_->widget) {
    auto* made = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                                          Qt::WindowDoesNotAcceptFocus);
    made->setAttribute(Qt::WA_ShowWithoutActivating);
    made->setAttribute(Qt::WA_TransparentForMouseEvents);
    made->setAutoFillBackground(true);
    QPalette pal = made->palette();
    pal.setColor(QPalette::Window, QColor(64, 64, 64));
    made->setPalette(pal);
    native_->widget = made;
  }
  QWidget* frame = native_->widget.data();
  const QRect r(screen.left, screen.top, screen.Width(), screen.Height());
  if (frame->geometry() != r) {
    frame->setGeometry(r);
    // The hole is the frame less kLine on each side: a 100 by 50 frame gets a 96 by 46 hole at (2,
    // 2).
    const QRect inside = QRect(QPoint(0, 0), r.size()).adjusted(kLine, kLine, -kLine, -kLine);
    frame->setMask(QRegion(QRect(QPoint(0, 0), r.size())).subtracted(QRegion(inside)));
  }
  if (!frame->isVisible()) frame->show();
  frame->raise();
}

void DragFrame::Hide() {
  if (native_->widget) native_->widget->hide();
}

bool DragFrame::IsShown() const { return native_->widget && native_->widget->isVisible(); }

Rect DragFrame::ScreenRect() const {
  if (!IsShown()) return {};
  const QRect g = native_->widget->geometry();
  // Computed from the width and height because QRect's right() and bottom() lie one pixel inside
  // the edge that Rect uses.
  return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

}  // namespace plat
