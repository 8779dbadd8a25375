// A page of letter-like marks (bowls, some with a stem or a bar) in lines, as the tracer
// gets it from a scan: for the overlap tests and benchmarks that unite whole traced pages.
#pragma once

#include "engine/image/image.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace tracedpage {

struct PAGE {
  IMAGE image;
  std::vector<uint8_t> ink;  // 1 where a pixel is inked, row by row from the top
};

// Marks in cells of `cell` x `line` pixels, 10 pixels of margin round the page.
inline void Draw(PAGE& page, int32_t width, int32_t height, uint32_t seed, int32_t cell = 24, int32_t line = 30) {
  page.image.Allocate(width, height);
  page.image.Fill(1);
  page.ink.assign(static_cast<size_t>(width) * height, 0);
  std::mt19937 rng(seed);
  auto uniform = [&](int32_t a, int32_t b) { return std::uniform_int_distribution<int32_t>(a, b)(rng); };
  for (int32_t top = 10; top + line <= height - 10; top += line)
    for (int32_t left = 10; left + cell <= width - 10; left += cell) {
      const double cx = left + 11 + uniform(-1, 1), cy = top + 16 + uniform(-1, 1);
      const double outer = uniform(55, 95) / 10.0, inner = outer - uniform(20, 40) / 10.0;
      const int32_t stem = uniform(0, 2), bar = uniform(0, 3) == 0;
      for (int32_t y = top; y < top + line; ++y)
        for (int32_t x = left; x < left + cell; ++x) {
          const double d = std::hypot(x - cx, y - cy);
          bool on = d <= outer && d >= inner;
          if (stem == 1) on |= x >= cx - outer && x < cx - outer + 3 && y >= top + 2 && y < cy + outer;
          if (stem == 2) on |= x > cx + outer - 3 && x <= cx + outer && y > cy - outer && y < top + line - 2;
          if (bar) on |= std::fabs(y - cy) < 1.5 && std::fabs(x - cx) <= outer;
          if (on) {
            page.image.SetPixel(x, y, 0);
            page.ink[static_cast<size_t>(y) * width + x] = 1;
          }
        }
    }
}

}  // namespace tracedpage
