// Tooltips on the toolkit's tips: the mouse resting over a tool of a tooltip control, over a
// toolbar button (whose owner is asked first, then the command's string), or over a control
// of a window that enabled tooltips; and the tooltip controls' tracking tips.
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/qt/qt_control_helpers.h"
#include "platform/ui/qt/qt_host.h"
#include "platform/ui/ui_internal.h"

namespace plat {

using namespace qtl;

namespace {

std::vector<uint64_t>& TipControls() {
  static std::vector<uint64_t> serials;
  return serials;
}

// The tip for a toolbar button: the toolbar's owner may give it; without that the tool
// button keeps the text the toolkit has for it.
std::optional<std::string> ToolbarTip(QObject* receiver) {
  auto* button = qobject_cast<QToolButton*>(receiver);
  auto* bar = button ? qobject_cast<QToolBar*>(button->parentWidget()) : nullptr;
  auto* ctrl = bar ? dynamic_cast<ToolBarCtrl*>(WndAt(bar)) : nullptr;
  QAction* action = button ? button->defaultAction() : nullptr;
  if (!ctrl || !action) return std::nullopt;
  TBBUTTON b;
  if (!ctrl->GetButton(action->data().toInt(), b)) return std::nullopt;
  std::string text = AskTipText(ctrl->GetOwner(), ctrl, b.command, false);
  if (text.empty()) return std::nullopt;
  return text;
}

// `shownMs`: how long the tip stays up, -1 for the toolkit's time.
std::optional<std::string> TipFor(QObject* receiver, QHelpEvent* help, int32_t& shownMs) {
  shownMs = -1;
  if (auto t = ToolbarTip(receiver)) return t;
  Wnd* w = WndOf(receiver);
  if (!w) return std::nullopt;
  Point client{help->globalPos().x(), help->globalPos().y()};
  w->ScreenToClient(client);
  for (uint64_t serial : std::vector<uint64_t>(TipControls()))
    if (auto* tip = dynamic_cast<ToolTipCtrl*>(Wnd::FromSerial(serial)))
      if (auto t = tip->TipAt(w, client)) {
        shownMs = tip->GetDelayTime(TTDT_AUTOPOP);
        return t;
      }
  if (Wnd* parent = w->GetParent(); parent && !w->IsTopLevel() && parent->ToolTipsEnabled()) {
    std::string text = AskTipText(parent, w, reinterpret_cast<uintptr_t>(w), true);
    if (!text.empty()) return text;
  }
  return std::nullopt;
}

class TipFilter : public QObject {
public:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::ToolTip || !o->isWidgetType()) return false;
    auto* help = static_cast<QHelpEvent*>(e);
    int32_t shownMs = -1;
    const std::optional<std::string> text = TipFor(o, help, shownMs);
    if (!text) return false;
    if (text->empty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), ToQ(*text), static_cast<QWidget*>(o), QRect(), shownMs);
    return true;
  }
};
TipFilter* gTipFilter = nullptr;

QLabel* LabelOf(const Wnd& w) { return qobject_cast<QLabel*>(ClientWidget(&w)); }

}  // namespace

bool ToolTipCtrl::Create(Wnd* owner, uint32_t style) {
  if (IsWindow() || !App::Get()) return false;
  auto* label = new QLabel(OwnerWidget(owner), Qt::ToolTip | Qt::FramelessWindowHint);
  label->setTextFormat(Qt::PlainText);
  label->setMargin(2);
  label->setAutoFillBackground(true);
  label->setAttribute(Qt::WA_ShowWithoutActivating);
  QPalette pal = label->palette();
  pal.setColor(QPalette::Window, ToQColor(GetSysColor(COLOR_INFOBK)));
  pal.setColor(QPalette::WindowText, ToQColor(GetSysColor(COLOR_INFOTEXT)));
  label->setPalette(pal);
  CreateStruct cs{WS_EX_TOPMOST, WS_POPUP | style, {}, {}, owner, 0};
  if (!FinishCreate(MakeNative(this, label, label, false), cs)) return false;
  SetOwner(owner);
  TipControls().push_back(Serial());
  const uint64_t serial = Serial();
  QObject::connect(label, &QObject::destroyed, [serial] { std::erase(TipControls(), serial); });
  return true;
}

bool ToolTipCtrl::IsTrackShown() const {
  const QLabel* l = LabelOf(*this);
  return l && l->isVisible();
}

std::string ToolTipCtrl::TrackText() const {
  const QLabel* l = LabelOf(*this);
  return l ? FromQ(l->text()) : std::string();
}

namespace internal {
void ShowTrackTip(Wnd& tip, const std::string& text, Point screen) {
  QLabel* l = LabelOf(tip);
  if (!l) return;
  l->setText(ToQ(text));
  l->adjustSize();
  l->move(screen.x, screen.y);
  l->show();
}

void HideTrackTip(Wnd& tip) {
  if (QLabel* l = LabelOf(tip)) l->hide();
}

void HideToolTip() {
  if (QToolTip::isVisible()) QToolTip::hideText();
}
}  // namespace internal

namespace qtl {
void WatchTips(bool on) {
  if (on && !gTipFilter) {
    gTipFilter = new TipFilter;
    qApp->installEventFilter(gTipFilter);
  } else if (!on && gTipFilter) {
    qApp->removeEventFilter(gTipFilter);
    delete gTipFilter;
    gTipFilter = nullptr;
  }
}
}  // namespace qtl

}  // namespace plat
