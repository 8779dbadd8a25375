// Controls of a value in a range: scroll bars, sliders (trackbars) and progress bars.
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>

#include "platform/gdi/picture.h"
#include "platform/ui/controls.h"
#include "platform/ui/qt/qt_control_helpers.h"
#include "platform/ui/qt/qt_host.h"

namespace plat {

using namespace qtl;

// ---------------------------------------------------------------------------------------------
// Scroll bar.

namespace {
QScrollBar* BarOf(const Wnd* w) { return qobject_cast<QScrollBar*>(ClientWidget(w)); }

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

struct ScrollBarAccess {
  static void Apply(ScrollBar& s) {
    QScrollBar* b = BarOf(&s);
    if (!b) return;
    const QSignalBlocker block(b);
    const ScrollInfo& i = s.info_;
    const int page = static_cast<int>(i.page);
    b->setRange(i.min, std::max(i.min, page > 0 ? i.max - page + 1 : i.max));
    b->setPageStep(std::max(page, 1));
    b->setSingleStep(1);
    if (!s.tracking_) b->setValue(i.pos);
  }
  static bool& Tracking(ScrollBar& s) { return s.tracking_; }
};

bool ScrollBar::Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id) {
  QWidget* qp = ClientWidget(parent);
  if (!qp) return false;
  auto* b = new QScrollBar((style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, qp);
  b->setFocusPolicy(Qt::NoFocus);
  QObject::connect(b, &QAbstractSlider::actionTriggered, b, [b](int action) {
    ScrollBar* me = ControlOf<ScrollBar>(b);
    if (!me || action == QAbstractSlider::SliderNoAction) return;
    if (action == QAbstractSlider::SliderMove) {
      me->UserScroll(SB_THUMBTRACK, b->sliderPosition());
      return;
    }
    // The parent moves the thumb; the toolkit's own step is undone.
    b->setSliderPosition(me->GetScrollPos());
    me->UserScroll(ScrollCode(action));
  });
  QObject::connect(b, &QAbstractSlider::sliderReleased, b, [b] {
    if (ScrollBar* me = ControlOf<ScrollBar>(b)) me->UserScroll(SB_THUMBPOSITION, b->sliderPosition());
  });
  info_ = {};
  if (!MakeControl(this, b, {}, style, rect, parent, id)) return false;
  ScrollBarAccess::Apply(*this);
  return true;
}

bool ScrollBar::SetScrollInfo(const ScrollInfo& info, bool) {
  if (info.mask & SIF_RANGE) {
    info_.min = info.min;
    info_.max = info.max;
  }
  if (info.mask & SIF_PAGE) info_.page = info.page;
  if (info.mask & SIF_POS) info_.pos = info.pos;
  // The position stays where the page still fits.
  const int32_t top = info_.page > 0 ? info_.max - static_cast<int32_t>(info_.page) + 1 : info_.max;
  info_.pos = std::clamp(info_.pos, info_.min, std::max(info_.min, top));
  ScrollBarAccess::Apply(*this);
  return true;
}

int32_t ScrollBar::SetScrollPos(int32_t pos, bool redraw) {
  const int32_t old = info_.pos;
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

void ScrollBar::UserScroll(uint32_t code, int32_t trackPos) {
  Wnd* to = GetOwner();
  const uint32_t msg = IsVertical() ? WM_VSCROLL : WM_HSCROLL;
  const uint64_t serial = Serial();
  if (code == SB_THUMBTRACK) {
    tracking_ = true;
    info_.trackPos = trackPos;
  }
  if (code == SB_THUMBPOSITION) info_.trackPos = trackPos;
  const uint32_t pos = (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) ? static_cast<uint16_t>(trackPos) : 0;
  if (to) to->SendMessage(msg, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(this));
  if (!FromSerial(serial)) return;
  if (code == SB_THUMBPOSITION) {
    tracking_ = false;
    if (to) to->SendMessage(msg, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(this));
    if (FromSerial(serial)) ScrollBarAccess::Apply(*this);
  } else if (code != SB_THUMBTRACK && code != SB_ENDSCROLL) {
    if (to) to->SendMessage(msg, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(this));
  }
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
  s->setInvertedControls(vertical);
  s->setFocusPolicy(Qt::StrongFocus);
  if (style & TBS_NOTICKS) s->setTickPosition(QSlider::NoTicks);
  else if (style & TBS_BOTH) s->setTickPosition(QSlider::TicksBothSides);
  else if (style & TBS_TOP) s->setTickPosition(vertical ? QSlider::TicksLeft : QSlider::TicksAbove);
  else if (style & TBS_AUTOTICKS) s->setTickPosition(vertical ? QSlider::TicksRight : QSlider::TicksBelow);
  QObject::connect(s, &QAbstractSlider::actionTriggered, s, [s](int action) {
    SliderCtrl* me = ControlOf<SliderCtrl>(s);
    if (!me || action == QAbstractSlider::SliderNoAction) return;
    const uint32_t code = ScrollCode(action);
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

void SliderCtrl::UserAction(uint32_t code, int32_t trackPos) {
  model_.Apply(code, trackPos);
  Sync();
  Wnd* to = GetOwner();
  if (!to) return;
  const uint32_t msg = (style_ & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
  const uint64_t serial = Serial();
  const uint32_t pos = (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? static_cast<uint16_t>(model_.Pos()) : 0;
  to->SendMessage(msg, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(this));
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
  p->setRange(lo_, hi_);
  return MakeControl(this, p, {}, style, rect, parent, id);
}

void ProgressCtrl::SetRange(int32_t lo, int32_t hi) {
  lo_ = lo;
  hi_ = std::max(lo, hi);
  if (auto* p = qobject_cast<QProgressBar*>(ClientWidget(this))) p->setRange(lo_, hi_);
}

int32_t ProgressCtrl::SetPos(int32_t pos) {
  const int32_t old = pos_;
  pos_ = std::clamp(pos, lo_, hi_);
  if (auto* p = qobject_cast<QProgressBar*>(ClientWidget(this))) p->setValue(pos_);
  return old;
}

}  // namespace plat
