// Controls of a value in a range: scroll bars, sliders (trackbars) and progress bars.
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <functional>

#include "platform/gdi/picture.h"
#include "platform/ui/controls.h"
#include "platform/ui/qt/qt_control_helpers.h"
#include "platform/ui/qt/qt_host.h"
#include "platform/ui/ui_internal.h"

namespace plat {

using namespace qtl;

// ---------------------------------------------------------------------------------------------
// Scroll bar.

namespace {
QScrollBar* BarOf(const Wnd* w) { return qobject_cast<QScrollBar*>(ClientWidget(w)); }

// Shared by scroll bars and sliders, whose SB_ and TB_ codes have the same numbers.
// ConnectBarActions handles SliderMove itself, so that case serves the slider.
uint32_t ScrollCode(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub: return SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd: return SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub: return SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum: return SB_TOP;
    case QAbstractSlider::SliderToMaximum: return SB_BOTTOM;
    case QAbstractSlider::SliderMove: return SB_THUMBTRACK;
    default: return SB_ENDSCROLL;
  }
}
}  // namespace

namespace qtl {

// Copies a scroll model to the toolkit's bar, both for ScrollBar controls and for a window's own
// bars. Signals are blocked so that showing a state is not taken for a change.
void ShowModelOnBar(QScrollBar* b, const ScrollModel& m) {
  if (!b) return;
  const QSignalBlocker block(b);
  const ScrollInfo& i = m.Info();
  // The maximum is kept from falling below the minimum: with min 0 and a Top() of -1 the range is
  // 0 to 0.
  b->setRange(i.min, std::max(i.min, m.Top()));
  b->setPageStep(std::max(static_cast<int>(i.page), 1));
  b->setSingleStep(1);
  // During a drag the thumb stays where the user holds it.
  if (!m.tracking) b->setValue(i.pos);
}

// Translates the toolkit's actions for user and leaves the decision about the new position to the
// owner. Drags pass the thumb's position, other actions pass a code with 0, and letting go of the
// thumb sends SB_THUMBPOSITION.
void ConnectBarActions(QScrollBar* b, const std::function<void(uint32_t, int32_t)>& user,
                       const std::function<int32_t()>& position) {
  QObject::connect(b, &QAbstractSlider::actionTriggered, b, [b, user, position](int action) {
    if (action == QAbstractSlider::SliderNoAction) return;
    if (action == QAbstractSlider::SliderMove) {
      user(SB_THUMBTRACK, b->sliderPosition());
      return;
    }
    // The owner moves the thumb; the toolkit's own step is undone.
    b->setSliderPosition(position());
    user(ScrollCode(action), 0);
  });
  QObject::connect(b, &QAbstractSlider::sliderReleased, b,
                   [b, user] { user(SB_THUMBPOSITION, b->sliderPosition()); });
}

}  // namespace qtl

// Lets file-level code show a ScrollBar's private model on its widget.
struct ScrollBarAccess {
  static void Apply(ScrollBar& s) { ShowModelOnBar(BarOf(&s), s.model_); }
};

bool ScrollBar::Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id) {
  QWidget* qp = ClientWidget(parent);
  if (!qp) return false;
  auto* b = new QScrollBar((style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, qp);
  b->setFocusPolicy(Qt::NoFocus);
  ConnectBarActions(
      b,
      [b](uint32_t code, int32_t track) {
        if (ScrollBar* me = ControlOf<ScrollBar>(b)) me->UserScroll(code, track);
      },
      [b] {
        ScrollBar* me = ControlOf<ScrollBar>(b);
        return me ? me->GetScrollPos() : 0;
      });
  // Each creation starts with a fresh model. It is shown only after MakeControl, because the bar
  // is found through the control's widget.
  model_ = {};
  if (!MakeControl(this, b, {}, style, rect, parent, id)) return false;
  ScrollBarAccess::Apply(*this);
  return true;
}

bool ScrollBar::SetScrollInfo(const ScrollInfo& info, bool) {
  model_.Set(info);
  ScrollBarAccess::Apply(*this);
  return true;
}

int32_t ScrollBar::SetScrollPos(int32_t pos, bool redraw) {
  // Read before the model changes, since callers get the previous position back.
  const int32_t old = model_.Info().pos;
  ScrollInfo i;
  i.mask = SIF_POS;
  i.pos = pos;
  SetScrollInfo(i, redraw);
  return old;
}

void ScrollBar::SetScrollRange(int32_t min, int32_t max, bool redraw) {
  ScrollInfo i;
  i.mask = SIF_RANGE;
  i.min = min;
  i.max = max;
  SetScrollInfo(i, redraw);
}

// Sends the action to the owner and then shows the model as the handlers left it. A handler may
// destroy the bar, so the lambda checks by serial whether it still exists, and without success the
// bar is not touched again.
void ScrollBar::UserScroll(uint32_t code, int32_t trackPos) {
  const uint64_t serial = Serial();
  if (SendUserScroll(GetOwner(), IsVertical() ? WM_VSCROLL : WM_HSCROLL, reinterpret_cast<LPARAM>(this), model_, code,
                     trackPos, [serial] { return Wnd::FromSerial(serial) != nullptr; }))
    ScrollBarAccess::Apply(*this);
}

// ---------------------------------------------------------------------------------------------
// A window's own scroll bars: beside its surface, in the container its native made for them.

namespace internal {
// Brings one of a window's own bars in line with its model: range, enabled state and visibility.
// Any bar other than SB_HORZ means the vertical one, and a window without a ScrolledNative is left
// alone.
void ShowScrollState(Wnd& w, int32_t bar) {
  auto* n = dynamic_cast<ScrolledNative*>(w.Native());
  QScrollBar* b = !n ? nullptr : bar == SB_HORZ ? n->hbar.data() : n->vbar.data();
  if (!b) return;
  const ScrollModel& m = w.GetScrollModel(bar);
  ShowModelOnBar(b, m);
  b->setEnabled(m.CanScroll());
  const bool shown = w.IsScrollBarShown(bar);
  // isVisibleTo gives the bar's own setting even while the window is still hidden; isVisible would
  // be false then. An unchanged setting needs no new layout.
  if (b->isVisibleTo(b->parentWidget()) == shown) return;
  b->setVisible(shown);
  // The client area changes size now, not at the toolkit's next layout pass.
  if (QLayout* l = b->parentWidget()->layout()) l->activate();
}
}  // namespace internal

// ---------------------------------------------------------------------------------------------
// Up-down (spin) control: two arrow buttons; the buddy's arrow keys step it with UDS_ARROWKEYS.

namespace {
// Steps a spin control from the up and down keys of its buddy. The spin is held by serial, because
// the filter lives as long as the buddy's widget and may outlast the spin. Handled keys are
// consumed; once the spin is gone they pass through to the buddy.
class SpinKeys : public QObject {
public:
  explicit SpinKeys(QObject* parent, uint64_t spin) : QObject(parent), spin_(spin) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
    auto* spin = dynamic_cast<SpinButtonCtrl*>(Wnd::FromSerial(spin_));
    if (!spin) return false;
    spin->UserStep(key == Qt::Key_Up ? 1 : -1);
    return true;
  }

private:
  uint64_t spin_;
};
}  // namespace

namespace internal {
void WatchSpinKeys(Wnd& spin, Wnd& buddy) {
  // The filter is a child of the buddy's widget and is deleted with it.
  if (QWidget* w = ClientWidget(&buddy)) w->installEventFilter(new SpinKeys(w, spin.Serial()));
}
}  // namespace internal

bool SpinButtonCtrl::Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id) {
  QWidget* qp = ClientWidget(parent);
  if (!qp) return false;
  auto* box = new QWidget(qp);
  const bool horizontal = (style & UDS_HORZ) != 0;
  QBoxLayout* layout = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(box)) : new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Up (or right) first in a vertical control, left first in a horizontal one.
  const std::array<int32_t, 2> steps = horizontal ? std::array<int32_t, 2>{-1, 1} : std::array<int32_t, 2>{1, -1};
  for (int32_t step : steps) {
    auto* b = new QToolButton(box);
    b->setArrowType(horizontal ? (step > 0 ? Qt::RightArrow : Qt::LeftArrow) : (step > 0 ? Qt::UpArrow : Qt::DownArrow));
    // Holding a button down repeats its clicked signal, and so the step.
    b->setAutoRepeat(true);
    // The focus stays where it was, for example in the buddy, while the arrows are clicked.
    b->setFocusPolicy(Qt::NoFocus);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    b->setObjectName(step > 0 ? QStringLiteral("up") : QStringLiteral("down"));
    layout->addWidget(b);
    QObject::connect(b, &QToolButton::clicked, b, [box, step] {
      if (auto* me = ControlOf<SpinButtonCtrl>(box)) me->UserStep(step);
    });
  }
  if (!MakeControl(this, box, {}, style, rect, parent, id)) return false;
  // An automatic buddy is the control made just before it.
  if ((style & UDS_AUTOBUDDY) && parent) {
    const auto& kids = parent->Children();
    // Searches from the newest child and stops at index 1, so kids[i - 1] exists. With 3 children,
    // i takes 2 and then 1; a control that is the first child gets no buddy.
    for (size_t i = kids.size(); i-- > 1;)
      if (kids[i] == this) {
        SetBuddy(kids[i - 1]);
        break;
      }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Slider (trackbar).

namespace {
QSlider* SliderOf(const Wnd* w) { return qobject_cast<QSlider*>(ClientWidget(w)); }
}  // namespace

bool SliderCtrl::Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id) {
  QWidget* qp = ClientWidget(parent);
  if (!qp) return false;
  const bool vertical = (style & TBS_VERT) != 0;
  auto* s = new QSlider(vertical ? Qt::Vertical : Qt::Horizontal, qp);
  // The trackbar's minimum is at the top of a vertical bar.
  s->setInvertedAppearance(vertical);
  // Keys and wheel are turned around along with the appearance, so that they match the direction
  // shown.
  s->setInvertedControls(vertical);
  s->setFocusPolicy(Qt::StrongFocus);
  // The first matching style wins: TBS_NOTICKS overrides TBS_BOTH, which overrides TBS_TOP, and
  // TBS_AUTOTICKS counts last.
  if (style & TBS_NOTICKS) s->setTickPosition(QSlider::NoTicks);
  else if (style & TBS_BOTH) s->setTickPosition(QSlider::TicksBothSides);
  else if (style & TBS_TOP) s->setTickPosition(vertical ? QSlider::TicksLeft : QSlider::TicksAbove);
  else if (style & TBS_AUTOTICKS) s->setTickPosition(vertical ? QSlider::TicksRight : QSlider::TicksBelow);
  QObject::connect(s, &QAbstractSlider::actionTriggered, s, [s](int action) {
    SliderCtrl* me = ControlOf<SliderCtrl>(s);
    if (!me || action == QAbstractSlider::SliderNoAction) return;
    const uint32_t code = ScrollCode(action);
    // The toolkit's position must be read before the next line puts it back. After a drag from 10
    // to 14, track is 14, the slider returns to 10, and UserAction lets the model decide the new
    // position.
    const int32_t track = s->sliderPosition();
    s->setSliderPosition(me->GetPos());
    me->UserAction(code, track);
  });
  QObject::connect(s, &QAbstractSlider::sliderReleased, s, [s] {
    if (SliderCtrl* me = ControlOf<SliderCtrl>(s)) me->UserAction(TB_THUMBPOSITION, s->sliderPosition());
  });
  if (!MakeControl(this, s, {}, style, rect, parent, id)) return false;
  Sync();
  return true;
}

// The model holds the truth and the widget is redrawn from it. The range goes in before the value,
// because the toolkit clamps a value to the range it has at that moment.
void SliderCtrl::Sync() {
  QSlider* s = SliderOf(this);
  if (!s) return;
  const QSignalBlocker block(s);
  s->setRange(model_.Min(), model_.Max());
  s->setSingleStep(model_.LineSize());
  s->setPageStep(model_.EffectivePage());
  s->setTickInterval(model_.TicFreq());
  s->setValue(model_.Pos());
}

void SliderCtrl::SetRange(int32_t min, int32_t max, bool) {
  model_.SetRange(min, max);
  Sync();
}

void SliderCtrl::SetPos(int32_t pos) {
  model_.SetPos(pos);
  Sync();
}

void SliderCtrl::SetTicFreq(int32_t freq) {
  model_.SetTicFreq(freq);
  Sync();
}

// Applies a user action to the model, shows it and then tells the owner. The model comes first so
// that a handler asking for the position gets the new one.
void SliderCtrl::UserAction(uint32_t code, int32_t trackPos) {
  model_.Apply(code, trackPos);
  Sync();
  Wnd* to = GetOwner();
  if (!to) return;
  const uint32_t msg = (style_ & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
  const uint64_t serial = Serial();
  // Thumb messages carry the position in the 16-bit high word of wParam, so 70000 arrives as 4464;
  // GetPos gives the full value. Other codes carry 0.
  const uint32_t pos = (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? static_cast<uint16_t>(model_.Pos()) : 0;
  to->SendMessage(msg, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(this));
  // Every action but a running drag is closed with TB_ENDTRACK, so one arrow key gives TB_LINEDOWN
  // or TB_LINEUP and then TB_ENDTRACK. It is skipped when the first message destroyed the slider.
  if (FromSerial(serial) && code != TB_THUMBTRACK && code != TB_ENDTRACK)
    to->SendMessage(msg, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(this));
}

// ---------------------------------------------------------------------------------------------
// Progress bar.

bool ProgressCtrl::Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id) {
  QWidget* qp = ClientWidget(parent);
  if (!qp) return false;
  auto* p = new QProgressBar(qp);
  p->setTextVisible(false);
  // A range set before the widget existed is kept in the fields and takes effect here.
  p->setRange(lo_, hi_);
  return MakeControl(this, p, {}, style, rect, parent, id);
}

void ProgressCtrl::SetRange(int32_t lo, int32_t hi) {
  lo_ = lo;
  // Keeps lo_ no greater than hi_, which std::clamp in SetPos requires. A range of 50 to 10
  // becomes 50 to 50.
  hi_ = std::max(lo, hi);
  if (auto* p = qobject_cast<QProgressBar*>(ClientWidget(this))) p->setRange(lo_, hi_);
}

int32_t ProgressCtrl::SetPos(int32_t pos) {
  const int32_t old = pos_;
  // Positions outside the range stop at its ends: in 0 to 100, 130 is stored as 100. The return
  // value is the position before the call.
  pos_ = std::clamp(pos, lo_, hi_);
  if (auto* p = qobject_cast<QProgressBar*>(ClientWidget(this))) p->setValue(pos_);
  return old;
}

}  // namespace plat
