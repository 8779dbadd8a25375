// Geometry and colour-reference types of the platform layer. Rectangles exclude their right
// and bottom edges, as every caller of the layer expects.
#pragma once

#include <algorithm>
#include <cstdint>

namespace plat {

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int32_t cx = 0;
  int32_t cy = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void Offset(int32_t dx, int32_t dy) { left += dx; right += dx; top += dy; bottom += dy; }
  void Inflate(int32_t dx, int32_t dy) { left -= dx; right += dx; top -= dy; bottom += dy; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Intersection; an empty result is all zeros.
inline Rect Intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  return r.IsEmpty() ? Rect{} : r;
}

// Smallest rectangle holding both; an empty operand does not count.
inline Rect Union(const Rect& a, const Rect& b) {
  if (a.IsEmpty()) return b.IsEmpty() ? Rect{} : b;
  if (b.IsEmpty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// A colour reference: 0x00BBGGRR.
using ColorRef = uint32_t;

constexpr ColorRef Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<ColorRef>(r) | (static_cast<ColorRef>(g) << 8) | (static_cast<ColorRef>(b) << 16);
}
constexpr uint8_t GetRValue(ColorRef c) { return static_cast<uint8_t>(c); }
constexpr uint8_t GetGValue(ColorRef c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t GetBValue(ColorRef c) { return static_cast<uint8_t>(c >> 16); }

}  // namespace plat
