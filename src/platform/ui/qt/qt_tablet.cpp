// The pen tablet on the toolkit's tablet events.
#include <QApplication>
#include <QInputDevice>
#include <QTabletEvent>

#include <cmath>
#include <deque>
#include <map>

#include "platform/ui/qt/qt_host.h"
#include "platform/ui/tablet.h"

namespace plat {

using namespace qtl;

namespace {

// Turns the toolkit's pen events into numbered packets and tells each open context about them. The
// filter stores a packet, then sends its serial to the windows, which fetch the data with
// GetTabletPacket. All of it shares the one state behind T(), which WatchTablet resets when it
// switches on or off. Only this many packets are kept: once serial 300 is in, 45 is the oldest
// left.
constexpr size_t kKeptPackets = 256;

struct TabletState {
  std::map<uintptr_t, uint64_t> contexts;  // context -> window serial
  uintptr_t nextContext = 1;
  uint32_t nextSerial = 1;
  std::deque<TabletPacket> packets;
  bool used = false;
};

TabletState& T() {
  static TabletState t;
  return t;
}

// The two kinds of message order their arguments differently: WT_PACKET has the serial first and
// the context second, others have the context first and l second.
void Broadcast(uint32_t msg, WPARAM w, LPARAM l) {
  for (const auto& [context, serial] : T().contexts)
    Wnd::PostTo(serial, msg, msg == WT_PACKET ? w : context, msg == WT_PACKET ? static_cast<LPARAM>(context) : l);
}

class TabletFilter : public QObject {
public:
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::TabletEnterProximity:
      case QEvent::TabletLeaveProximity:
        // A pen event proves that a tablet exists, even if the device list in IsTabletPresent
        // shows none.
        T().used = true;
        Broadcast(WT_PROXIMITY, 0, e->type() == QEvent::TabletEnterProximity ? 1 : 0);
        return false;
      case QEvent::TabletMove:
      case QEvent::TabletPress:
      case QEvent::TabletRelease: {
        auto* t = static_cast<QTabletEvent*>(e);
        T().used = true;
        TabletPacket p;
        p.serial = T().nextSerial++;
        p.buttons = static_cast<uint32_t>(t->buttons().toInt());
        const QPointF g = t->globalPosition();
        // Floor and not a cast, so that positions left of or above the origin round the same way:
        // -0.5 becomes -1.
        p.screen = {static_cast<int32_t>(std::floor(g.x())), static_cast<int32_t>(std::floor(g.y()))};
        // Pressure from 0 to 1 becomes 0 to 255; 0.5 gives 127.5, which rounds to 128.
        p.normalPressure = static_cast<uint16_t>(std::lround(std::clamp(t->pressure(), 0.0, 1.0) * 255));
        T().packets.push_back(p);
        if (T().packets.size() > kKeptPackets) T().packets.pop_front();
        Broadcast(WT_PACKET, p.serial, 0);
        // Not taken: the toolkit goes on to make the mouse events the views read.
        return false;
      }
      default: return false;
    }
  }
};
TabletFilter* gTabletFilter = nullptr;

}  // namespace

bool IsTabletPresent() {
  if (T().used) return true;
  for (const QInputDevice* d : QInputDevice::devices())
    if (d->type() == QInputDevice::DeviceType::Stylus || d->type() == QInputDevice::DeviceType::Airbrush ||
        d->type() == QInputDevice::DeviceType::Puck)
      return true;
  return false;
}

// Returns 0 for no window; real contexts count from 1.
uintptr_t OpenTabletContext(Wnd* w) {
  if (!w || !w->IsWindow()) return 0;
  const uintptr_t context = T().nextContext++;
  T().contexts[context] = w->Serial();
  return context;
}

void CloseTabletContext(uintptr_t context) { T().contexts.erase(context); }

// False for a closed context or a packet already pushed out; out may be null to ask only whether
// it is there.
bool GetTabletPacket(uintptr_t context, uint32_t serial, TabletPacket* out) {
  if (!T().contexts.count(context)) return false;
  for (const TabletPacket& p : T().packets)
    if (p.serial == serial) {
      if (out) *out = p;
      return true;
    }
  return false;
}

namespace qtl {
void WatchTablet(bool on) {
  if (on && !gTabletFilter) {
    T() = TabletState{};
    gTabletFilter = new TabletFilter;
    qApp->installEventFilter(gTabletFilter);
  } else if (!on && gTabletFilter) {
    qApp->removeEventFilter(gTabletFilter);
    delete gTabletFilter;
    gTabletFilter = nullptr;
    T() = TabletState{};
  }
}
}  // namespace qtl

}  // namespace plat
