// Helpers the standard controls share on the toolkit side: looking a control up from its
// widget, item searches of list-like controls, paired notifications, click reports of statics
// and the creation of a control over its widget. Only files in this folder include it.
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <string>
#include <string_view>

#include "platform/core/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/qt/qt_host.h"

namespace plat::qtl {

template <class C>
C* ControlOf(const QObject* w) {
  return dynamic_cast<C*>(WndAt(w));
}

inline bool StartsNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

// Searches items after `start`, wrapping round, for a prefix or a whole text.
template <class GetText>
int32_t FindItem(int32_t count, int32_t start, std::string_view text, bool exact, GetText get) {
  if (count <= 0) return -1;
  const int32_t first = (start < 0 || start >= count) ? 0 : start + 1;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t i = (first + k) % count;
    const std::string item = get(i);
    if (exact ? CompareNoCase(item, text) == 0 : StartsNoCase(item, text)) return i;
  }
  return -1;
}

// Where a sorted box places a new text: after every item that does not sort after it.
template <class GetText>
int32_t SortedIndex(int32_t count, std::string_view text, GetText get) {
  int32_t at = 0;
  while (at < count && CompareNoCase(get(at), text) <= 0) ++at;
  return at;
}

// Two notifications in a row; the second only while the control still lives.
template <class C>
void NotifyPair(const QObject* w, uint32_t first, uint32_t second) {
  if (C* me = ControlOf<C>(w)) me->NotifyParent(first);
  if (C* me = ControlOf<C>(w)) me->NotifyParent(second);
}

// Reports clicks on a static with SS_NOTIFY.
class ClickFilter : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonRelease || e->type() == QEvent::MouseButtonDblClick) {
      if (Wnd* w = WndAt(o)) {
        const bool dbl = e->type() == QEvent::MouseButtonDblClick;
        w->NotifyParent(dbl ? STN_DBLCLK : STN_CLICKED);
        return true;
      }
    }
    return false;
  }
};

// Statics, edits, buttons and list boxes ask for their colours before they paint.
void WatchCtlColor(Wnd& control);

inline bool MakeControl(Wnd* self, QWidget* w, std::string_view text, uint32_t style, const Rect& rect, Wnd* parent,
                        uint32_t id) {
  CreateStruct cs{0, style | WS_CHILD, std::string(text), rect, parent, id};
  if (!self->FinishCreate(MakeNative(self, w, w, false), cs)) return false;
  WatchCtlColor(*self);
  return true;
}

}  // namespace plat::qtl
