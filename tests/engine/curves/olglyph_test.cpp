/*
 * Streams small contours into an OLGLYPH and compares the text of the segments it emits. Input
 * goes in between Begin and End, is kept as contours of links allocated from a BLOCKPOOL, and is
 * replayed by Emit into a recorder. Quadratics enter and leave in doubled units, while moves,
 * lines and cubics are in plain units at both ends. One table covers which segments collapse to
 * lines or vanish, and a second test covers contour order and the halving of odd stored points.
 */
#include "engine/curves/olglyph.h"

#include "../outline/segment_recorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using enginetest::SegmentRecorder;

// Streams one contour into a fresh collector and returns what it emits.
std::vector<std::string> Collected(const std::function<void(OLGLYPH&)>& segments) {
  // Declared before the glyph that is given its address, so it is destroyed after it.
  BLOCKPOOL pool;
  OLGLYPH glyph(&pool);
  glyph.Begin();
  segments(glyph);
  glyph.End();
  SegmentRecorder out;
  glyph.Emit(out);
  return out.events;
}

using Events = std::vector<std::string>;

TEST(Olglyph, DegenerateSegmentsBecomeLinesOrNothing) {
  struct Case {
    const char* what;
    std::function<void(OLGLYPH&)> feed;
    Events events;
  };
  const Case cases[] = {
      {"a LineTo to the current point adds nothing",
       [](OLGLYPH& g) {
         g.MoveTo({0, 0}, 0);
         g.LineTo({0, 0});
         g.LineTo({10, 0});
         g.LineTo({10, 0});
         g.LineTo({10, 10});
         // The edge from 10,10 back to the start is never written as a line; the closing Z stands
         // for it.
         g.Close();
       },
       {"Begin", "M 0,0", "L 10,0", "L 10,10", "Z", "End"}},
      {"a contour of a move and a close leaves no contour",
       [](OLGLYPH& g) {
         g.MoveTo({5, 5}, 0);
         g.Close();
       },
       {"Begin", "End"}},
      {"a cubic whose controls lie on its chord is a line to its end",
       [](OLGLYPH& g) {
         g.MoveTo({0, 0}, 0);
         // Both controls lie on y = x, the second one behind the start. Only the distance from the
         // chord's line counts, so this still collapses.
         g.CurveTo({{0, 0}, {30, 30}, {-10, -10}, {100, 100}});
         g.LineTo({100, 0});
         g.Close();
       },
       {"Begin", "M 0,0", "L 100,100", "L 100,0", "Z", "End"}},
      {"a tiny quadratic with its control near an end is a line",
       [](OLGLYPH& g) {
         g.MoveTo({0, 0}, 0);
         // In plain units the control is 1,1 and the end 1.5,-0.5, which truncates toward zero to
         // the expected 1,0.
         g.QuadTo({{0, 0}, {2, 2}, {3, -1}}, 1);  // doubled units
         g.LineTo({50, 0});
         g.Close();
       },
       {"Begin", "M 0,0", "L 1,0", "L 50,0", "Z", "End"}},
      {"a quadratic with its control on the chord is a line",
       [](OLGLYPH& g) {
         g.MoveTo({0, 0}, 0);
         // Halved, the end is 100,0. A quadratic that collapses comes out as a line in plain
         // units.
         g.QuadTo({{0, 0}, {40, 0}, {200, 0}}, 1);
         g.LineTo({100, 50});
         g.Close();
       },
       {"Begin", "M 0,0", "L 100,0", "L 100,50", "Z", "End"}},
      {"a real quadratic travels doubled and keeps its flag",
       [](OLGLYPH& g) {
         g.MoveTo({0, 0}, 0);
         g.QuadTo({{0, 0}, {100, 200}, {200, 0}}, 0);
         g.Close();
       },
       {"Begin", "M 0,0", "Q 0,0 100,200 200,0", "Z", "End"}},
      // The chord products of these arches are 0 and 2^32: in 32 bits they wrapped to equal
      // and the arch became a line.
      {"a cubic arch of 65,536 units stays a curve",
       [](OLGLYPH& g) {
         g.MoveTo({0, 0}, 0);
         // The height and chord are both 65536 because their product, 2^32, has 32 low bits of
         // zero.
         g.CurveTo({{0, 0}, {0, 65536}, {65536, 65536}, {65536, 0}});
         g.Close();
       },
       {"Begin", "M 0,0", "C 0,65536 65536,65536 65536,0", "Z", "End"}},
      {"a quadratic arch of 65,536 doubled units stays a curve",
       [](OLGLYPH& g) {
         g.MoveTo({0, 0}, 0);
         g.QuadTo({{0, 0}, {32768, 65536}, {65536, 0}}, 0);
         g.Close();
       },
       {"Begin", "M 0,0", "Q 0,0 32768,65536 65536,0", "Z", "End"}},
      {"a real cubic is halved back, the last straight link left to Close",
       [](OLGLYPH& g) {
         g.MoveTo({0, 0}, 0x8000);
         g.CurveTo({{0, 0}, {0, 50}, {50, 100}, {100, 100}});
         g.LineTo({100, 0});
         g.Close();
       },
       {"Begin", "M 0,0", "C 0,50 50,100 100,100", "L 100,0", "Z", "End"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Collected(c.feed), c.events) << c.what;
}

TEST(Olglyph, ContoursComeOutInInputOrderAndOddPointsTruncate) {
  BLOCKPOOL pool;
  OLGLYPH glyph(&pool);
  glyph.Begin();
  for (int32_t k = 0; k < 3; ++k) {
    // Each contour starts 100 units further right than the one before, so the expected text shows
    // any change of order.
    glyph.MoveTo({k * 100, 0}, 0);
    glyph.LineTo({k * 100 + 10, 0});
    glyph.LineTo({k * 100 + 10, 10});
    glyph.Close();
  }
  glyph.End();
  SegmentRecorder out;
  glyph.Emit(out);
  EXPECT_EQ(out.events, (Events{"Begin", "M 0,0", "L 10,0", "L 10,10", "Z", "M 100,0", "L 110,0", "L 110,10", "Z",
                                "M 200,0", "L 210,0", "L 210,10", "Z", "End"}));
  // Crossing points of the overlap sweep come out odd in doubled units: 5 -> 2, -5 -> -2.
  auto* contour = pool.New<OLCONTOUR>();
  // These links hold doubled units. The second one returns to the start, so it shows up only as Z,
  // and 7 becomes 3. Rounding down instead of toward zero would turn -5 into -3.
  auto* a = pool.New<VECTORLINK>(IPOINT{5, -5}, IPOINT{-5, 7});
  auto* b = pool.New<VECTORLINK>(IPOINT{-5, 7}, IPOINT{5, -5});
  a->next = b;
  contour->links = a;
  // Replaces the whole contour list, so the second Emit writes the handmade contour alone.
  glyph.contours = contour;
  SegmentRecorder odd;
  glyph.Emit(odd);
  EXPECT_EQ(odd.events, (Events{"Begin", "M 2,-2", "L -2,3", "Z", "End"}));
  EXPECT_GE(pool.BlockCount(), 1);
}

}  // namespace
