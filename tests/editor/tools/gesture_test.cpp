// The box, line and polygon gestures as the user makes them on a view, and their XOR feedback.
#include <gtest/gtest.h>

#include "editor/editor_res.h"
#include "tool_fixture.h"

using namespace plat;

namespace {

// What the probe tools below were told to apply. Each call adds its geometry to the list of its
// kind and its modifiers to the one shared flags list, so flags.back() belongs to the latest call
// of whichever tool made it.
struct Applied {
  std::vector<Rect> boxes;
  std::vector<std::pair<Point, Point>> lines;
  std::vector<std::vector<Point>> polygons;
  std::vector<int32_t> flags;
};
// The view creates the tools through a factory that passes nothing but the view, so a probe cannot
// be handed a place to record into. One static object serves them all and outlives each test,
// which is why SetUp has to empty it.
Applied& Got() {
  static Applied a;
  return a;
}

// The probes inherit the whole gesture and override only the final apply step, so the tests see
// exactly what a gesture hands over while the image stays out of it.
class BoxProbe : public CBoxTool {
public:
  explicit BoxProbe(CEditableZoomView* v) : CBoxTool(v, ID_TOOL_RECT) {}
  int32_t ApplyBox(const Rect& box, int32_t flags) override {
    Got().boxes.push_back(box);
    Got().flags.push_back(flags);
    return 0;
  }
};

class LineProbe : public CLineTool {
public:
  explicit LineProbe(CEditableZoomView* v) : CLineTool(v, ID_TOOL_LINE) {}
  void ApplyLine(Point a, Point b, int32_t flags) override {
    Got().lines.push_back({a, b});
    Got().flags.push_back(flags);
  }
};

class PolygonProbe : public CPolygonTool {
public:
  explicit PolygonProbe(CEditableZoomView* v) : CPolygonTool(v, ID_TOOL_POLYGON) {}
  void ApplyPolygon(const CContour& c, int32_t flags) override {
    // The points are copied out, so the record holds even after the tool clears or reuses its
    // contour.
    Got().polygons.emplace_back(c.Points(), c.Points() + c.Count());
    Got().flags.push_back(flags);
  }
};

}  // namespace

class GestureTest : public ToolTest {
protected:
  void SetUp() override {
    ToolTest::SetUp();
    Got() = {};
    // The probes take the ids of real tools, so an ordinary SwitchTool creates them. This has to
    // happen before a test switches tools.
    RegisterEditTool(ID_TOOL_RECT, &MakeEditTool<BoxProbe>);
    RegisterEditTool(ID_TOOL_LINE, &MakeEditTool<LineProbe>);
    RegisterEditTool(ID_TOOL_POLYGON, &MakeEditTool<PolygonProbe>);
  }
  void TearDown() override {
    // The registrations outlast the fixture object, so they are taken back here; otherwise later
    // tests in the same process would get probes.
    for (uint32_t id : {ID_TOOL_RECT, ID_TOOL_LINE, ID_TOOL_POLYGON}) RegisterEditTool(id, nullptr);
    ToolTest::TearDown();
  }
};

TEST_F(GestureTest, BoxesAreHalfOpenWhicheverWayTheyAreDragged) {
  CImageDocView& v = View();
  v.SwitchTool(ID_TOOL_RECT);
  Click({10, 10});
  Drag({30, 25}, {12, 8});
  Drag({12, 8}, {30, 25});
  ASSERT_EQ(Got().boxes.size(), 3u);
  EXPECT_EQ(Got().boxes[0], (Rect{10, 10, 11, 11})) << "a click is one pixel";
  // Both end pixels belong to the box: x runs from 12 to 30 and y from 8 to 25, so the exclusive
  // right and bottom are 31 and 26.
  EXPECT_EQ(Got().boxes[1], (Rect{12, 8, 31, 26}));
  EXPECT_EQ(Got().boxes[2], Got().boxes[1]);
  // While dragging the Info read-out has the box's size.
  Press({5, 5});
  Move({9, 7});
  int32_t w = 0, hgt = 0;
  EXPECT_TRUE(v.GetCurrentTool()->GetBoxSize(w, hgt));
  // Both ends count here too: 9 - 5 + 1 = 5 and 7 - 5 + 1 = 3.
  EXPECT_EQ(w, 5);
  EXPECT_EQ(hgt, 3);
  Release({9, 7}, kShift);
  EXPECT_EQ(Got().flags.back(), 0) << "the press modifiers go to the box";
}

TEST_F(GestureTest, ShiftKeepsLinesStraightOrDiagonal) {
  CImageDocView& v = View();
  v.SwitchTool(ID_TOOL_LINE);
  auto* line = static_cast<CLineTool*>(v.GetCurrentTool());
  struct Case {
    Point end, constrained;
  };
  // The shorter offset is compared with half the longer one. With 4 against 10 the line snaps to
  // the axis; with 5 against 10 it becomes a diagonal of the longer length. Signs are kept for
  // each axis, so (-10, 6) gives (-10, 10).
  for (const Case c : {Case{{10, 4}, {10, 0}}, Case{{10, 5}, {10, 10}}, Case{{4, 10}, {0, 10}},
                       Case{{0, -7}, {0, -7}}, Case{{-10, 6}, {-10, 10}}}) {
    EXPECT_EQ(line->ConstrainEndPoint({0, 0}, c.end, kShift), c.constrained) << c.end.x << "," << c.end.y;
    EXPECT_EQ(line->ConstrainEndPoint({0, 0}, c.end, 0), c.end);
  }
  // The offset is 10.4 by 5.2, yet the end lands a whole 10 pixels away each way, so it keeps the
  // start's fraction of one half.
  const RealPoint r = ConstrainRealEndPoint({0.5, 0.5}, {10.9, 5.7});
  EXPECT_EQ(r.x, 10.5);
  EXPECT_EQ(r.y, 10.5);

  // The line applied ends at the last constrained move, not where the button comes up.
  Press({20, 20}, kShift);
  Move({30, 24}, kShift);
  // Were the release point used, its offset of 13 by 20 would give a diagonal ending at (40, 40)
  // instead of (30, 20).
  Release({33, 40}, kShift);
  // Released without a move: a line of one point.
  Click({50, 50});
  ASSERT_EQ(Got().lines.size(), 2u);
  EXPECT_EQ(Got().lines[0], (std::pair<Point, Point>{{20, 20}, {30, 20}}));
  EXPECT_EQ(Got().lines[1], (std::pair<Point, Point>{{50, 50}, {50, 50}}));
}

TEST_F(GestureTest, PolygonsByClicksAndByDrag) {
  CImageDocView& v = View();
  v.SwitchTool(ID_TOOL_POLYGON);
  auto* poly = static_cast<CPolygonTool*>(v.GetCurrentTool());
  // Clicks add a vertex each; the releases after them apply nothing; a click on the last
  // vertex adds nothing; the double click applies.
  for (const Point p : {Point{10, 10}, Point{40, 10}, Point{40, 10}, Point{40, 30}}) {
    Click(p);
  }
  EXPECT_TRUE(Got().polygons.empty());
  // Four clicks, three vertices: the third click repeats (40, 10).
  EXPECT_EQ(poly->vertices.Count(), 3);
  DoubleClick({40, 30});
  ASSERT_EQ(Got().polygons.size(), 1u);
  EXPECT_EQ(Got().polygons[0], (std::vector<Point>{{10, 10}, {40, 10}, {40, 30}}));
  EXPECT_FALSE(poly->IsDragging());

  // A drag with the button held adds a vertex at every move and is applied at the release.
  Press({5, 5});
  // The moves go to (8, 6), (11, 7), (14, 8) and (17, 9). With the press that makes five vertices,
  // and the release on the last of them adds no sixth.
  for (int32_t i = 1; i <= 4; ++i) Move({5 + 3 * i, 5 + i});
  Release({17, 9});
  ASSERT_EQ(Got().polygons.size(), 2u);
  EXPECT_EQ(Got().polygons[1].size(), 5u);

  // At most 500 vertices.
  poly->vertices.Clear();
  // x grows at every step, so no vertex repeats the one before it and only the limit can cause a
  // refusal.
  for (int32_t i = 0; i < 500; ++i) EXPECT_TRUE(poly->AddVertex({i, i % 7}));
  EXPECT_FALSE(poly->AddVertex({600, 3}));
  EXPECT_EQ(poly->vertices.Count(), 500);
}

TEST_F(GestureTest, CancelledDragsLeaveTheScreenAsItWas) {
  for (const int32_t zoom : {-2, 1, 4}) {
    CImageDocView& v = View(zoom);
    for (const uint32_t tool : {ID_TOOL_RECT, ID_TOOL_POLYGON}) {
      v.SwitchTool(tool);
      // The pointer is parked at the same place before both compared shots, so anything drawn at
      // the pointer is equal in them.
      Move({8, 8});
      const Shot before = Screen();
      // The box is dragged; the polygon is begun by a click and shows its rubber band.
      Press({8, 8});
      if (tool == ID_TOOL_POLYGON) Release({8, 8});
      Move({30, 20});
      const Shot during = Screen();
      EXPECT_FALSE(during == before) << "the feedback shows, zoom " << zoom << " tool " << tool;
      Key(VK_ESCAPE);
      EXPECT_FALSE(v.GetCurrentTool()->IsDragging());
      // Escape ends the gesture but not the button press. The box still has its button down here,
      // while the polygon's came up with the click.
      if (held_) Release({30, 20});
      Move({8, 8});
      EXPECT_TRUE(Screen() == before) << "zoom " << zoom << " tool " << tool;
    }
    // Each zoom gets a new view, so the fixture is restarted by hand. SetUp comes last because the
    // framework runs one more TearDown after the test body, and it also registers the probes
    // again.
    TearDown();
    SetUp();
  }
}

TEST_F(GestureTest, TheBoxOutlineFallsOnTheBoxsClientRectangle) {
  for (const int32_t zoom : {-2, 1, 4}) {
    CImageDocView& v = View(zoom);
    v.SwitchTool(ID_TOOL_RECT);
    Move({4, 6});
    const Shot shotBefore = Screen();
    Press({4, 6});
    Move({24, 16});
    const Shot shot = Screen();
    // The drag ends on pixel (24, 16), so the half-open box ends at (25, 17). The outline's last
    // client pixel is therefore at right - 1, bottom - 1.
    const Rect c = v.ImageToClientRect({4, 6, 25, 17});
    auto changed = [&](int32_t x, int32_t y) { return shot.At({x, y}) != shotBefore.At({x, y}); };
    // XOR with white: the corners of the outline change, the inside does not.
    EXPECT_TRUE(changed(c.left, c.top)) << zoom;
    EXPECT_TRUE(changed(c.right - 1, c.bottom - 1)) << zoom;
    EXPECT_TRUE(changed(c.left, c.bottom - 1)) << zoom;
    EXPECT_FALSE(changed((c.left + c.right) / 2, (c.top + c.bottom) / 2)) << zoom;
    EXPECT_FALSE(changed(c.right, c.bottom)) << zoom;
    Release({24, 16});
    TearDown();
    SetUp();
  }
}

TEST_F(GestureTest, RubberBandsFallOnThePixelCentres) {
  for (const int32_t zoom : {-2, 1, 4}) {
    for (const uint32_t tool : {ID_TOOL_POLYGON, ID_TOOL_CELL_KNIFE}) {
      CImageDocView& v = View(zoom);
      v.SwitchTool(tool);
      Move({8, 8});
      const Shot before = Screen();
      for (const Point p : {Point{8, 8}, Point{30, 8}}) {
        Click(p);
      }
      Move({30, 30});
      const Shot shot = Screen();
      // Both view calls change the point in place, so it is taken by value and the caller's image
      // point stays as it was.
      auto centre = [&](Point p) {
        v.ImageToClient(p);
        v.CenterInPixel(p);
        return p;
      };
      auto changed = [&](Point p) { return shot.At(p) != before.At(p); };
      // Midpoints are checked and not vertices: two lines meet at a vertex, and XOR applied twice
      // there could cancel out.
      auto mid = [](Point a, Point b) { return Point{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
      const Point a = centre({8, 8}), b = centre({30, 8}), c = centre({30, 30});
      EXPECT_TRUE(changed(mid(a, b))) << "the polyline, zoom " << zoom;
      EXPECT_TRUE(changed(mid(b, c))) << "last vertex to the pointer, zoom " << zoom;
      // Only the polygon closes its band back to the start.
      EXPECT_EQ(changed(mid(a, c)), tool == ID_TOOL_POLYGON) << "closing line, zoom " << zoom;
      Key(VK_ESCAPE);
      TearDown();
      SetUp();
    }
  }
}
