// Files dropped from the desktop: local files among a drag's URLs become WM_DROPFILES for the
// window that accepts them.
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "platform/ui/qt/qt_host.h"
#include "platform/ui/ui_internal.h"

namespace plat {

using namespace qtl;

namespace {

std::vector<std::string> LocalFiles(const QMimeData* data) {
  std::vector<std::string> files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& u : data->urls())
    if (u.isLocalFile()) files.push_back(PathFromQ(u.toLocalFile()));
  return files;
}

class DropTarget : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    switch (e->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* d = static_cast<QDropEvent*>(e);
        if (LocalFiles(d->mimeData()).empty()) return false;
        d->acceptProposedAction();
        return true;
      }
      case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(e);
        Wnd* w = WndOf(o);
        DropFiles drop{LocalFiles(d->mimeData()), {}};
        if (!w || drop.files.empty()) return false;
        const QPoint global = static_cast<QWidget*>(o)->mapToGlobal(d->position().toPoint());
        drop.point = {global.x(), global.y()};
        w->ScreenToClient(drop.point);
        d->acceptProposedAction();
        w->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(&drop), 0);
        return true;
      }
      default: return false;
    }
  }
};

}  // namespace

namespace internal {
void AcceptDrops(Wnd& w, bool accept) {
  QWidget* o = OuterWidget(&w);
  if (!o) return;
  o->setAcceptDrops(accept);
  // Found again by name: the filter has no meta-object of its own to cast by.
  const QString name = QStringLiteral("lumi-drop-target");
  QObject* target = o->findChild<QObject*>(name, Qt::FindDirectChildrenOnly);
  if (accept && !target) {
    auto* t = new DropTarget(o);
    t->setObjectName(name);
    o->installEventFilter(t);
  }
  if (!accept && target) delete target;
}
}  // namespace internal

}  // namespace plat
