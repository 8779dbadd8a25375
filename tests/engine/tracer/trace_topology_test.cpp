// The tracer finds the same shapes and holes as an outside tracer wherever pixels never touch
// only at a corner (where the two may join or part them differently).
#include "engine/outline/contour.h"
#include "engine/image/image.h"
#include "engine/tracer/trace_request.h"

#include "trace_fixtures.h"

#include <gtest/gtest.h>

#ifdef LUMI_HAVE_POTRACE
#include <potracelib.h>
#endif

#include <memory>
#include <random>
#include <vector>

namespace {

using Grid = std::vector<std::vector<uint8_t>>;  // 1 = ink

// Random ink with every diagonal-only contact filled in, so that 4- and 8-connectivity agree.
Grid RandomGrid(int32_t w, int32_t h, double density, std::mt19937& rng) {
  Grid g(static_cast<size_t>(h), std::vector<uint8_t>(static_cast<size_t>(w)));
  std::bernoulli_distribution ink(density);
  for (auto& row : g)
    for (auto& v : row) v = ink(rng);
  // Filling one pixel can create a new diagonal contact in a block already passed, so the sweep
  // repeats until nothing changes. It must end, since pixels only turn from paper to ink.
  for (bool changed = true; changed;) {
    changed = false;
    for (int32_t y = 0; y + 1 < h; ++y)
      for (int32_t x = 0; x + 1 < w; ++x) {
        const uint8_t a = g[y][x], b = g[y][x + 1], c = g[y + 1][x], d = g[y + 1][x + 1];
        // Matches both diagonal patterns of a 2 by 2 block. With ink at a and d, b is filled; with
        // ink at b and c, a is filled. Either way three inked pixels join by their sides.
        if (a == d && b == c && a != b) {
          (a ? g[y][x + 1] : g[y][x]) = 1;
          changed = true;
        }
      }
  }
  return g;
}

struct Counts {
  int32_t outer = 0;
  int32_t holes = 0;
  bool operator==(const Counts&) const = default;
};

Counts Ours(const Grid& g) {
  IMAGE image;
  const int32_t h = static_cast<int32_t>(g.size()), w = static_cast<int32_t>(g[0].size());
  image.Allocate(w, h);
  image.Fill(1);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (g[y][x]) image.SetPixel(x, y, 0);
  TRACEREQUEST r;
  // Cubic mode keeps single pixels, which line mode would drop, and Potrace is set to count them.
  r.mode = kTraceCubic;
  r.source = &image;
  EXPECT_EQ(TraceImage(&r), 0);
  std::unique_ptr<CONTOUR> c(r.result);
  Counts n;
  // Orientation tells the two apart: counter-clockwise outlines have a positive area, and anything
  // else counts as a hole.
  for (const auto& p : tracetest::SubPathsOf(*c)) (p.Area() > 0 ? n.outer : n.holes)++;
  return n;
}

#ifdef LUMI_HAVE_POTRACE
Counts Potrace(const Grid& g) {
  const int32_t h = static_cast<int32_t>(g.size()), w = static_cast<int32_t>(g[0].size());
  constexpr int kBits = 8 * sizeof(potrace_word);
  // Words per row, rounded up: with 64-bit words a width of 65 needs 2.
  const int dy = (w + kBits - 1) / kBits;
  // Potrace stores the bottom row first and the leftmost pixel in a word's highest bit, hence the
  // turned row index and the shift counted down from the top bit.
  std::vector<potrace_word> words(static_cast<size_t>(dy) * h, 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (g[y][x])
        words[static_cast<size_t>(h - 1 - y) * dy + x / kBits] |= potrace_word{1} << (kBits - 1 - x % kBits);
  // The bitmap only points into words, which must therefore stay alive and unresized during the
  // trace.
  potrace_bitmap_t bm{w, h, dy, words.data()};
  potrace_param_t* param = potrace_param_default();
  param->turdsize = 0;  // every speck counts
  potrace_state_t* st = potrace_trace(param, &bm);
  Counts n;
  for (const potrace_path_t* p = st ? st->plist : nullptr; p; p = p->next)
    (p->sign == '+' ? n.outer : n.holes)++;
  // The path list belongs to the state, so the state is freed only after counting.
  potrace_state_free(st);
  potrace_param_free(param);
  return n;
}
#endif

TEST(TraceTopology, ShapesAndHolesAgreeWithPotrace) {
#ifndef LUMI_HAVE_POTRACE
  GTEST_SKIP() << "oracle not installed: libpotrace";
#else
  std::mt19937 rng(11);
  struct Case {
    int32_t w, h;
    // Widths 64, 65 and 129 end exactly on a 64-bit word or one pixel past it, where packing
    // mistakes would show.
    double density;
  } cases[] = {{12, 9, 0.3},   {30, 20, 0.45}, {40, 40, 0.55}, {64, 48, 0.35},
               {23, 57, 0.6},  {80, 80, 0.5},  {65, 21, 0.4},  {129, 17, 0.5}};
  for (const Case& c : cases)
    for (int rep = 0; rep < 8; ++rep) {
      const Grid g = RandomGrid(c.w, c.h, c.density, rng);
      const Counts ours = Ours(g), theirs = Potrace(g);
      EXPECT_EQ(ours.outer, theirs.outer) << c.w << "x" << c.h << " rep " << rep;
      EXPECT_EQ(ours.holes, theirs.holes) << c.w << "x" << c.h << " rep " << rep;
    }
#endif
}

}  // namespace
