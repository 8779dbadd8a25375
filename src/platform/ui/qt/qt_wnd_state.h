// State and helpers that the toolkit half of windows shares between its files: the widget map,
// focus, capture and cursor bookkeeping, and access to the private state of windows. Only files
// in this folder include it.
#pragma once

#include <unordered_map>
#include <vector>

#include "platform/ui/cursor.h"
#include "platform/ui/qt/qt_host.h"

namespace plat {

// Reaches the private state of windows for the toolkit half.
struct WndAccess {
  static std::vector<Wnd*>& Children(Wnd& w) { return w.children_; }
  static void SetParent(Wnd& w, Wnd* p) { w.parent_ = p; }
  static void Register(Wnd& w, Wnd* parent) { w.Register(parent); }
  static void Unregister(Wnd& w) { w.Unregister(); }
  static bool& Enabled(Wnd& w) { return w.enabled_; }
  static const Font*& FontOf(Wnd& w) { return w.font_; }
  static void EnsureSurface(Wnd& w, int32_t cx, int32_t cy) { w.EnsureSurface(cx, cy); }
  static void InvalidateAll(Wnd& w) {
    if (w.surface_) {
      w.update_.Clear();
      w.update_.Add(w.surface_->Bounds());
      w.eraseNeeded_ = true;
    }
  }
  static void DropSurface(Wnd& w) {
    w.lentDCs_.clear();
    w.surface_.reset();
    w.update_.Clear();
  }
  static bool Deleting(const Wnd& w) { return w.deleting_; }
  static bool& Destroying(Wnd& w) { return w.destroying_; }
  static void Focus(Wnd& w, bool gained) { w.FocusChanged(gained); }
};

namespace qtl {

struct UiState {
  std::unordered_map<const QObject*, Wnd*> widgets;
  std::vector<Wnd*> zorder;  // top-level windows, front first
  Wnd* focus = nullptr;
  Wnd* capture = nullptr;
  Wnd* active = nullptr;
  Wnd* hover = nullptr;
  const Cursor* cursor = nullptr;
};
UiState& S();

// Mouse events of surface widgets become messages through an application-wide filter.
void InstallSurfaceMouse();
void RemoveSurfaceMouse();

}  // namespace qtl
}  // namespace plat
