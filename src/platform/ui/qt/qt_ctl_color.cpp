// Control colours: before a standard control paints, its parent may choose its text and
// background colours (WM_CTLCOLORSTATIC and its kin, a DC to set and a brush to answer); when
// the parent does not, the control may itself (the reflected WM_CTLCOLOR). The answer becomes
// the widget's palette.
#include <QEvent>
#include <QPalette>
#include <QWidget>

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/ui/controls.h"
#include "platform/ui/qt/qt_host.h"

namespace plat {

using namespace qtl;

namespace {

struct Asked {
  uint32_t msg;
  uint32_t kind;
};

// Which message a control sends, as the system's controls choose it.
Asked MessageOf(const Wnd& w) {
  const uint32_t style = w.GetStyle();
  switch (w.NativeClass()) {
    case CtlClass::edit:
      return (style & ES_READONLY) ? Asked{WM_CTLCOLORSTATIC, CTLCOLOR_STATIC} : Asked{WM_CTLCOLOREDIT, CTLCOLOR_EDIT};
    case CtlClass::listBox: return {WM_CTLCOLORLISTBOX, CTLCOLOR_LISTBOX};
    case CtlClass::button: {
      const uint32_t type = style & BS_TYPEMASK;
      const bool push = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW;
      return push ? Asked{WM_CTLCOLORBTN, CTLCOLOR_BTN} : Asked{WM_CTLCOLORSTATIC, CTLCOLOR_STATIC};
    }
    default: return {WM_CTLCOLORSTATIC, CTLCOLOR_STATIC};
  }
}

class CtlColorFilter : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Paint) return false;
    auto* widget = static_cast<QWidget*>(o);
    Wnd* w = WndAt(widget);
    Wnd* parent = w ? w->GetParent() : nullptr;
    if (!w || !parent) return false;
    const Asked asked = MessageOf(*w);
    DC dc;
    dc.SetTextColor(GetSysColor(asked.msg == WM_CTLCOLOREDIT || asked.msg == WM_CTLCOLORLISTBOX ? COLOR_WINDOWTEXT
                                                                                              : COLOR_BTNTEXT));
    dc.SetBkColor(GetSysColor(asked.msg == WM_CTLCOLOREDIT || asked.msg == WM_CTLCOLORLISTBOX ? COLOR_WINDOW : COLOR_BTNFACE));
    const uint64_t serial = w->Serial();
    LRESULT r = parent->SendMessage(asked.msg, reinterpret_cast<WPARAM>(&dc), reinterpret_cast<LPARAM>(w));
    if (!Wnd::FromSerial(serial)) return true;
    if (r == 0) r = w->SendMessage(WM_REFLECT_BASE + WM_CTLCOLOR, reinterpret_cast<WPARAM>(&dc), asked.kind);
    if (!Wnd::FromSerial(serial)) return true;
    Apply(widget, reinterpret_cast<const Brush*>(r), dc);
    return false;
  }

private:
  void Apply(QWidget* widget, const Brush* brush, const DC& dc) {
    if (!brush) {
      // Nobody chooses (any more): the palette it had before.
      if (coloured_) {
        widget->setPalette(original_);
        widget->setAutoFillBackground(originalFill_);
        coloured_ = false;
      }
      return;
    }
    if (!coloured_) {
      original_ = widget->palette();
      originalFill_ = widget->autoFillBackground();
      coloured_ = true;
    }
    QPalette pal = original_;
    const QColor text = ToQColor(dc.GetTextColor());
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) pal.setColor(role, text);
    // A null brush leaves the parent's background showing.
    const bool fill = !brush->IsNull();
    if (fill) {
      const QColor back = ToQColor(brush->Color());
      for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) pal.setColor(role, back);
    }
    if (widget->palette() != pal) widget->setPalette(pal);
    if (widget->autoFillBackground() != fill) widget->setAutoFillBackground(fill);
  }

  bool coloured_ = false;
  bool originalFill_ = false;
  QPalette original_;
};

}  // namespace

namespace qtl {
void WatchCtlColor(Wnd& control) {
  switch (control.NativeClass()) {
    case CtlClass::staticText:
    case CtlClass::edit:
    case CtlClass::button:
    case CtlClass::listBox: break;
    default: return;
  }
  if (QWidget* w = ClientWidget(&control)) w->installEventFilter(new CtlColorFilter(w));
}
}  // namespace qtl

}  // namespace plat
