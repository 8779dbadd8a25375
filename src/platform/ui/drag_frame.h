// The outline of a window that follows the mouse while the user drags the window to a new
// place (a panel torn off a bar): a thin frame over everything that takes no input.
#pragma once

#include <memory>

#include "platform/core/geometry.h"

namespace plat {

class DragFrame {
public:
  DragFrame();
  ~DragFrame();
  DragFrame(const DragFrame&) = delete;
  DragFrame& operator=(const DragFrame&) = delete;

  // Shows the frame around a screen rectangle, or moves it there.
  void Show(const Rect& screen);
  void Hide();
  bool IsShown() const;
  // Where it is shown (empty when hidden).
  Rect ScreenRect() const;

private:
  struct Native;
  std::unique_ptr<Native> native_;
};

}  // namespace plat
