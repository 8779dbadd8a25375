// Mouse cursors: the standard shapes and pictures from the program's resources.
#pragma once

#include <cstdint>

#include "platform/core/geometry.h"

namespace plat {

class Picture;

class Cursor {
public:
  enum class Shape : uint8_t {
    arrow, ibeam, wait, cross, upArrow, sizeAll, sizeNWSE, sizeNESW, sizeWE, sizeNS, no, hand, appStarting,
    picture
  };
  explicit constexpr Cursor(Shape s) : shape_(s) {}
  explicit Cursor(const Picture* p) : shape_(Shape::picture), picture_(p) {}
  Shape GetShape() const { return shape_; }
  const Picture* GetPicture() const { return picture_; }

private:
  Shape shape_;
  const Picture* picture_ = nullptr;
};

// The standard cursors by the program's numbers.
inline constexpr uint32_t IDC_ARROW = 32512, IDC_IBEAM = 32513, IDC_WAIT = 32514, IDC_CROSS = 32515, IDC_UPARROW = 32516,
  IDC_SIZEALL = 32646, IDC_SIZENWSE = 32642, IDC_SIZENESW = 32643, IDC_SIZEWE = 32644, IDC_SIZENS = 32645,
  IDC_NO = 32648, IDC_HAND = 32649, IDC_APPSTARTING = 32650;
// A standard cursor, or the cursor resource of that id; null when neither exists. Cursors
// live as long as the process.
const Cursor* LoadCursor(uint32_t id);

// Sets the cursor over the window under the pointer (or the capture window); answers the
// one before. Null hides nothing: it restores the arrow.
const Cursor* SetCursor(const Cursor* c);
const Cursor* GetCursor();

}  // namespace plat
