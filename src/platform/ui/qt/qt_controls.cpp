// Standard controls on the toolkit's widgets, one file a family beside this one. Signal handlers
// look the control up through its widget each time, so that a program class that takes over a
// template control receives them. Here: controls made from dialog templates.
#include <memory>

#include "platform/gdi/picture.h"
#include "platform/ui/controls.h"

namespace plat {

// ---------------------------------------------------------------------------------------------
// Controls from templates.

namespace {
template <class T>
std::unique_ptr<Wnd> MakeTemplateControl(uint32_t style, const Rect& px, Wnd* parent, uint32_t id) {
  auto c = std::make_unique<T>();
  if (!c->Create(style, px, parent, id)) return nullptr;
  return c;
}
}  // namespace

std::unique_ptr<Wnd> CreateTemplateControl(const DlgItemTemplate& item, const Rect& px, Wnd* parent) {
  const uint32_t style = item.style | WS_CHILD;
  switch (item.cls) {
    case CtlClass::button: {
      auto b = std::make_unique<Button>();
      if (!b->Create(item.text, style, px, parent, item.id)) return nullptr;
      if (item.imageId) b->SetIcon(LoadResourcePicture(item.imageId, ImageKind::icon));
      return b;
    }
    case CtlClass::staticText: {
      auto s = std::make_unique<Static>();
      if (!s->Create(item.text, style, px, parent, item.id)) return nullptr;
      if (item.imageId) {
        const Picture* p = LoadResourcePicture(item.imageId, ImageKind::icon);
        s->SetIcon(p ? p : LoadResourcePicture(item.imageId, ImageKind::bitmap));
      }
      return s;
    }
    case CtlClass::edit: {
      auto e = MakeTemplateControl<Edit>(style, px, parent, item.id);
      if (e && !item.text.empty()) e->SetWindowText(item.text);
      return e;
    }
    case CtlClass::comboBox: return MakeTemplateControl<ComboBox>(style, px, parent, item.id);
    case CtlClass::listBox: return MakeTemplateControl<ListBox>(style, px, parent, item.id);
    case CtlClass::scrollBar: return MakeTemplateControl<ScrollBar>(style, px, parent, item.id);
    case CtlClass::trackbar: return MakeTemplateControl<SliderCtrl>(style, px, parent, item.id);
    case CtlClass::treeView: return MakeTemplateControl<TreeCtrl>(style, px, parent, item.id);
    case CtlClass::listView: return MakeTemplateControl<ListCtrl>(style, px, parent, item.id);
    case CtlClass::header: return MakeTemplateControl<HeaderCtrl>(style, px, parent, item.id);
    case CtlClass::toolbar: return MakeTemplateControl<ToolBarCtrl>(style, px, parent, item.id);
    case CtlClass::progress: return MakeTemplateControl<ProgressCtrl>(style, px, parent, item.id);
    case CtlClass::upDown: return MakeTemplateControl<SpinButtonCtrl>(style, px, parent, item.id);
    case CtlClass::custom: {
      // A class of the program's own: a window it paints, until the program takes it over.
      auto w = std::make_unique<Wnd>();
      if (!w->CreateEx(item.exStyle, item.text, style, px, parent, item.id)) return nullptr;
      return w;
    }
  }
  return nullptr;
}

}  // namespace plat
