// Walking an outline into a drawer: sub-paths closed, quadratic runs resolved, curves outside
// the painted area skipped; and the direct drawer's marks on a 32-bit copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outlineview/outline_contour.h"
#include "outlineview/outline_drawer.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "ui/draw_dc.h"

namespace {

// Writes every call it gets, in device coordinates.
class RecordingDrawer : public COutlineDrawer {
public:
  RecordingDrawer() : COutlineDrawer(100, 200) {}
  std::vector<std::string> calls;

protected:
  void OnMoveTo(int32_t x, int32_t y) override { calls.push_back("M" + P(x, y)); }
  void OnLineTo(int32_t x, int32_t y) override { calls.push_back("L" + P(x, y)); }
  void OnQuadTo(int32_t cx, int32_t cy, int32_t x, int32_t y) override { calls.push_back("Q" + P(cx, cy) + P(x, y)); }
  // A cubic reaches the drawer with its two controls first and its end point last, while the
  // outline stores the end first: {30,0}, {10,10}, {20,10} is recorded as C(10,10)(20,10)(30,0).
  void OnCubicTo(int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y, int32_t x, int32_t y) override {
    calls.push_back("C" + P(c1x, c1y) + P(c2x, c2y) + P(x, y));
  }

private:
  // Relative to the offset, so that cases read in outline coordinates.
  static std::string P(int32_t x, int32_t y) { return "(" + std::to_string(x - 100) + "," + std::to_string(y - 200) + ")"; }
};

struct Pt {
  uint16_t kind;
  int32_t x, y;
};

// The default clip is wide enough to hold the points of the cases that pass none, so skipping
// shows up just in the case that gives its own.
std::vector<std::string> Walk(std::initializer_list<Pt> points, plat::Rect clip = {-32767, -32767, 32767, 32767}) {
  COutlineContour o;
  for (const Pt& p : points) o.AddPoint(p.kind, p.x, p.y);
  RecordingDrawer d;
  // The clip is compared in the drawer's coordinates, so it has to move by the same offset as the
  // points: {0, 0, 50, 50} becomes {100, 200, 150, 250}.
  clip.Offset(100, 200);
  o.DrawTo(clip, 1.0, 1.0, 0.0, d);
  return d.calls;
}

using V = std::vector<std::string>;

}  // namespace

TEST(OutlineDrawTo, SubPathsQuadraticsAndClipping) {
  const uint16_t M = kOutlineMove, L = kOutlineLine, Cu = kOutlineCubic, Q = kOutlineQuad;
  struct Case {
    const char* what;
    std::vector<std::string> calls;
    V expected;
  };
  // In the implied-point case the controls (10,0) and (20,10) give ((10+20)/2, (0+10)/2) = (15,5),
  // which ends the first quadratic and starts the second. A skipped cubic still moves to its end,
  // so the line after it starts at (300,200) and not at (200,200).
  const Case cases[] = {
      {"a triangle closes back to its start", Walk({{M, 0, 0}, {L, 10, 0}, {L, 10, 10}}),
       V{"M(0,0)", "L(10,0)", "L(10,10)", "L(0,0)"}},
      {"a triangle that repeats its start draws no extra line", Walk({{M, 0, 0}, {L, 10, 0}, {L, 10, 10}, {L, 0, 0}}),
       V{"M(0,0)", "L(10,0)", "L(10,10)", "L(0,0)"}},
      {"two off-curve points imply the point between them", Walk({{M, 0, 0}, {Q, 10, 0}, {Q, 20, 10}, {L, 30, 30}}),
       V{"M(0,0)", "Q(10,0)(15,5)", "Q(20,10)(30,30)", "L(0,0)"}},
      {"a sub-path ending off the curve closes with a quadratic", Walk({{M, 0, 0}, {L, 10, 0}, {Q, 10, 10}}),
       V{"M(0,0)", "L(10,0)", "Q(10,10)(0,0)"}},
      {"a cubic outside the clip is replaced by a move to its end",
       Walk({{M, 200, 200}, {Cu, 300, 200}, {Cu, 220, 260}, {Cu, 280, 260}, {L, 300, 50}}, {0, 0, 50, 50}),
       V{"M(200,200)", "M(300,200)", "L(300,50)", "L(200,200)"}},
      {"a cubic inside is drawn", Walk({{M, 0, 0}, {Cu, 30, 0}, {Cu, 10, 10}, {Cu, 20, 10}}),
       V{"M(0,0)", "C(10,10)(20,10)(30,0)", "L(0,0)"}},
      {"two lines to the same place draw one", Walk({{M, 0, 0}, {L, 5, 5}, {L, 5, 5}, {L, 9, 0}}),
       V{"M(0,0)", "L(5,5)", "L(9,0)", "L(0,0)"}},
      {"a single move draws only the move", Walk({{M, 7, 8}}), V{"M(7,8)"}},
      {"a second sub-path closes the first", Walk({{M, 0, 0}, {L, 4, 0}, {L, 4, 4}, {M, 10, 10}, {L, 14, 10}}),
       V{"M(0,0)", "L(4,0)", "L(4,4)", "L(0,0)", "M(10,10)", "L(14,10)", "L(10,10)"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.calls, c.expected) << c.what;
  EXPECT_TRUE(Walk({}).empty());
}

TEST(OutlineDrawTo, ScalesPointsAndMarksEndPoints) {
  plat::Surface s(60, 60);
  s.Fill(0xFFFFFFFFu);
  plat::DC dc(&s);
  for (const int32_t centred : {0, 1}) {
    // Ink left by the first pass would let the line check at (30,10) succeed in the second without
    // any drawing.
    s.Fill(0xFFFFFFFFu);
    CDrawDC draw;
    draw.AttachDIBSection(&dc, &s, 0, 0);
    draw.centredDots = centred;
    CDirectDrawer d(10, 10, draw);
    d.markPoints = 1;
    d.colour = plat::Rgb(255, 0, 0);
    COutlineContour o;
    o.AddPoint(kOutlineMove, 0, 0);
    o.AddPoint(kOutlineLine, 20, 0);
    o.DrawTo({0, 0, 60, 60}, 2.0, 2.0, 0.0, d);  // twice the size: the line runs to 50
    draw.DetachDIBSection();
    draw.drawDC = nullptr;
    // The mark around (50, 10): 3 x 3, or 5 x 5 with centred dots.
    const int32_t h = centred ? 2 : 1;
    // The end point (20,0) lands on (10 + 20 * 2, 10 + 0) = (50,10). With h = 1 the corner (51,11)
    // is inked and (52,12) is still paper; with h = 2 those are (52,12) and (53,13). The mask
    // drops the top byte, so colour alone is compared.
    EXPECT_NE(s.At(50 + h, 10 + h) & 0xFFFFFF, 0xFFFFFFu) << centred;
    EXPECT_EQ(s.At(50 + h + 1, 10 + h + 1) & 0xFFFFFF, 0xFFFFFFu) << centred;
    // x = 30 is halfway between the ends at 10 and 50, out of reach of both marks, so ink here
    // comes from the line itself.
    EXPECT_NE(s.At(30, 10) & 0xFFFFFF, 0xFFFFFFu) << "the line";
  }
}
