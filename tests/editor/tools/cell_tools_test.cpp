// The cell tools on an image-import view: Cell Select's clicks, marquees, moves, resizes,
// duplicates and baseline drags, the knife's cut, and the Scale ruler. After each drag the cell
// list is compared with its expected "Shps" bytes, and Undo and Redo must give back the bytes
// before and after.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "editor/editor_res.h"
#include "tool_fixture.h"

using namespace plat;

class CellToolTest : public ToolTest {
protected:
  // Three cells in a row, 20 x 30 pixels, baselines at 35, scale 30.
  CImageDocView& CellView(int32_t zoom = 1) {
    CImageDocView& v = View(zoom, 400, 300, 120, 60);
    for (int32_t i = 0; i < 3; ++i)
      v.cells.AddCell(std::make_unique<CShapesInfo>(Rect{10 + 35 * i, 10, 30 + 35 * i, 40}, 35.0, 0.0, 30.0));
    v.cells.AssignCellsToRows(true);
    v.SwitchTool(ID_TOOL_CELL_SELECT);
    return v;
  }

  std::vector<int32_t> Selected() const {
    std::vector<int32_t> s;
    for (int32_t i = 1; i <= view_->cells.GetCount(); ++i)
      if (view_->cells.IsSelected(i)) s.push_back(i);
    return s;
  }

  // The list as it is now, with cell i's rectangle (and baseline with the top) offset.
  std::vector<uint8_t> Expected(const std::vector<std::pair<int32_t, Rect>>& bounds) const {
    CShapesList expected;
    expected.Assign(view_->cells);
    for (const auto& [i, r] : bounds) expected.ModifyCell(i - 1)->SetBounds(r);
    return Shps(expected);
  }

  // Undo gives `before`, Redo `after`.
  void ExpectUndoRedo(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, const char* what) {
    view_->SendMessage(WM_COMMAND, 57643, 0);
    EXPECT_EQ(Shps(view_->cells), before) << what << ": undo";
    view_->SendMessage(WM_COMMAND, 57644, 0);
    EXPECT_EQ(Shps(view_->cells), after) << what << ": redo";
  }

  int32_t Records() const { return view_->UndoList()->Count(); }
};

TEST_F(CellToolTest, ClicksSelectByModifier) {
  CImageDocView& v = CellView();
  struct Step {
    Point at;
    uint32_t mods;
    std::vector<int32_t> selected;
  };
  // The cells' middles: near an edge, a press would grab the active cell's handle.
  const Point a{20, 20}, b{55, 20}, c{90, 20}, empty{110, 55};
  for (const Step& s : {Step{a, 0, {1}}, Step{b, 0, {2}}, Step{a, kShift, {1, 2}}, Step{c, kShift, {1, 2, 3}},
                        Step{b, kShift, {1, 3}}, Step{a, kAlt, {3}}, Step{empty, 0, {}}}) {
    Click(s.at, s.mods);
    EXPECT_EQ(Selected(), s.selected) << s.at.x << " " << s.mods;
  }
  // A marquee replaces the selection with the cells it meets.
  Drag({20, 5}, {50, 45});
  EXPECT_EQ(Selected(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(v.cells.activeCell, 0) << "two cells: no active cell";
  Click(c);
  EXPECT_EQ(v.cells.activeCell, 3);
}

TEST_F(CellToolTest, MovesHaveADeadZoneAndOneRecord) {
  CImageDocView& v = CellView();
  Click({20, 20});
  const auto start = Shps(v.cells);
  const int32_t records = Records();
  // 3 pixels: nothing.
  Press({20, 20});
  Move({23, 23});
  Release({23, 23});
  EXPECT_EQ(Shps(v.cells), start);
  EXPECT_EQ(Records(), records);
  // 4 pixels, then on: one record for the whole drag.
  const auto expected = Expected({{1, {16, 12, 36, 42}}});
  Press({20, 20});
  Move({24, 20});
  Move({26, 22});
  Release({26, 22});
  EXPECT_EQ(Shps(v.cells), expected);
  EXPECT_EQ(Records(), records + 1);
  ExpectUndoRedo(start, expected, "move");
}

TEST_F(CellToolTest, ControlAltLeavesCopiesBehind) {
  CImageDocView& v = CellView();
  Click({20, 20});
  Press({20, 20}, kCtrl | kAlt);
  Move({20, 30}, kCtrl | kAlt);
  Release({20, 30}, kCtrl | kAlt);
  ASSERT_EQ(v.cells.GetCount(), 4);
  EXPECT_EQ(v.cells.GetCell(1)->bounds, (Rect{10, 20, 30, 50}));
  EXPECT_EQ(v.cells.GetCell(4)->bounds, (Rect{10, 10, 30, 40})) << "the copy stays";
  EXPECT_EQ(Selected(), (std::vector<int32_t>{1}));
}

TEST_F(CellToolTest, HandlesResizeTheActiveCellUnlessControlIsHeld) {
  CImageDocView& v = CellView();
  Click({20, 20});
  ASSERT_EQ(v.cells.activeCell, 1);
  const auto start = Shps(v.cells);
  // The bottom-right corner, dragged by (5, 3).
  Move({29, 39});
  EXPECT_EQ(static_cast<CCellSelectTool*>(v.GetCurrentTool())->hitPart, 5);
  const auto expected = Expected({{1, {10, 10, 35, 43}}});
  Press({29, 39});
  Move({32, 40});
  Move({34, 42});
  Release({34, 42});
  EXPECT_EQ(Shps(v.cells), expected);
  ExpectUndoRedo(start, expected, "resize");
  // With Control the handles are off: a drag from the corner draws a new cell instead.
  Move({34, 42}, kCtrl);
  EXPECT_EQ(static_cast<CCellSelectTool*>(v.GetCurrentTool())->hitPart, 1);
  Press({34, 42}, kCtrl);
  Move({50, 55}, kCtrl);
  Release({50, 55}, kCtrl);
  ASSERT_EQ(v.cells.GetCount(), 4);
  EXPECT_EQ(Selected(), (std::vector<int32_t>{4}));
}

TEST_F(CellToolTest, EveryHandleResizesItsSides) {
  CImageDocView& v = CellView();
  Click({20, 20});
  const auto start = Shps(v.cells);
  struct Case {
    Point grab;
    int32_t part;
    Rect after;  // dragged by (3, 2)
  };
  // At zoom 1 a handle reaches 6 pixels; the baseline band (part 6) lies over the bottom edge,
  // so the bottom edge is grabbed below it.
  for (const Case c : {Case{{10, 10}, 2, {13, 12, 30, 40}}, Case{{29, 10}, 3, {10, 12, 33, 40}},
                       Case{{10, 39}, 4, {13, 10, 30, 42}}, Case{{29, 39}, 5, {10, 10, 33, 42}},
                       Case{{10, 25}, 7, {13, 10, 30, 40}}, Case{{20, 10}, 8, {10, 12, 30, 40}},
                       Case{{29, 25}, 9, {10, 10, 33, 40}}, Case{{20, 44}, 10, {10, 10, 30, 42}}}) {
    Move(c.grab);
    EXPECT_EQ(static_cast<CCellSelectTool*>(v.GetCurrentTool())->hitPart, c.part);
    Press(c.grab);
    Move({c.grab.x + 1, c.grab.y + 1});
    Move({c.grab.x + 3, c.grab.y + 2});
    Release({c.grab.x + 3, c.grab.y + 2});
    EXPECT_EQ(v.cells.GetCell(1)->bounds, c.after) << "part " << c.part;
    v.SendMessage(WM_COMMAND, 57643, 0);
    EXPECT_EQ(Shps(v.cells), start) << "one record for the drag, part " << c.part;
  }
}

TEST_F(CellToolTest, BaselineDrags) {
  CImageDocView& v = CellView();
  struct Case {
    uint32_t mods;
    Point to;
    double baseline;
  };
  // Without Control the baseline follows the pointer's movement, with it the pointer itself.
  for (const Case c : {Case{0, {50, 38}, 38.0}, Case{kCtrl, {50, 31}, 31.0}}) {
    const auto before = Shps(v.cells);
    const int32_t records = Records();
    Press({50, 35}, c.mods);
    Move({50, 36}, c.mods);
    Move(c.to, c.mods);
    Release(c.to, c.mods);
    EXPECT_EQ(v.cells.GetCell(2)->baseline, c.baseline) << c.mods;
    EXPECT_EQ(v.cells.GetCell(2)->bounds, (Rect{45, 10, 65, 40}));
    EXPECT_EQ(Records(), records + 1);
    ExpectUndoRedo(before, Shps(v.cells), "baseline");
  }
  // With the baseline layer hidden, the same press is a press on the cell.
  v.showBaselines = 0;
  Click({50, 35});
  EXPECT_EQ(Selected(), (std::vector<int32_t>{2}));
  EXPECT_EQ(v.cells.GetCell(2)->baseline, 31.0);
}

TEST_F(CellToolTest, EscapeTakesTheDragBack) {
  CImageDocView& v = CellView();
  Click({20, 20});
  const auto start = Shps(v.cells);
  const int32_t records = Records();
  Press({20, 20});
  Move({30, 25});
  EXPECT_NE(Shps(v.cells), start);
  Key(VK_ESCAPE);
  Release({30, 25});
  EXPECT_EQ(Shps(v.cells), start);
  EXPECT_EQ(Records(), records);
  // The next press starts afresh: a marquee, not a move.
  Drag({100, 50}, {110, 55});
  EXPECT_EQ(Shps(v.cells).size(), start.size());
}

TEST_F(CellToolTest, DoubleClicksNeedAPixelSelection) {
  CImageDocView& v = CellView();
  Click({20, 20});
  const auto start = Shps(v.cells);
  DoubleClick({20, 20}, kCtrl);
  EXPECT_EQ(Shps(v.cells), start);
  // With a pixel selection, Control's double click merges the selected cells.
  Click({50, 20}, kShift);
  v.SetSelectionFromRect({0, 0, 5, 5}, 0);
  DoubleClick({50, 20}, kCtrl);
  EXPECT_EQ(v.cells.GetCount(), 2);
}

TEST_F(CellToolTest, KnifeCutsAndUndoes) {
  CImageDocView& v = CellView();
  // Give the cells ink to cut: a bar across each.
  for (int32_t y = 15; y < 35; ++y)
    for (int32_t x = 12; x < 28; ++x) v.GetImage()->SetPixel(x, y, 0xff000000u);
  v.SwitchTool(ID_TOOL_CELL_KNIFE);
  const auto start = Shps(v.cells);
  const int32_t records = Records();
  // A cut down the middle of the first cell, by two clicks and a double click.
  Click({20, 2});
  Click({20, 50});
  DoubleClick({20, 50});
  EXPECT_GT(v.cells.GetCount(), 3);
  EXPECT_EQ(Records(), records + 1);
  const auto cut = Shps(v.cells);
  ExpectUndoRedo(start, cut, "knife");
  // A line that misses every cell still reverses the list and records.
  v.SendMessage(WM_COMMAND, 57643, 0);
  const Rect first = v.cells.GetCell(1)->bounds;
  Press({2, 55});
  Move({100, 55});
  Release({100, 55});
  EXPECT_EQ(v.cells.GetCount(), 3);
  EXPECT_EQ(v.cells.GetCell(3)->bounds, first);
}

TEST_F(CellToolTest, ScaleRuler) {
  EXPECT_EQ(RulerScale(12.345), 12.34);
  EXPECT_EQ(RulerScale(12.346), 12.35);
  CImageDocView& v = CellView();
  v.SwitchTool(ID_TOOL_SCALE);
  auto* s = static_cast<CScaleTool*>(v.GetCurrentTool());
  // No cells selected: the ruler stands upright at the view's corner, as long as the scale.
  EXPECT_NEAR(s->RulerLength(), 30.0, 1e-9);
  EXPECT_EQ(s->rulerTop.x, s->rulerBase.x);
  // Selecting a cell puts the ruler at its left edge and baseline.
  Click({50, 20});
  EXPECT_EQ(s->rulerBase.x, 45.0);
  EXPECT_EQ(s->rulerBase.y, 35.0);
  const auto before = Shps(v.cells);
  const int32_t records = Records();
  // Dragging the segment moves the ruler and leaves no record.
  const Point mid{45, 20};
  Drag(mid, {55, 20});
  EXPECT_EQ(s->rulerBase.x, 55.0);
  EXPECT_EQ(Records(), records);
  EXPECT_EQ(Shps(v.cells), before);
  // Dragging the top end changes the selected cell's scale: one record.
  const Point top{static_cast<int32_t>(s->rulerTop.x), static_cast<int32_t>(s->rulerTop.y)};
  Press(top);
  Move({top.x, top.y - 10});
  Release({top.x, top.y - 10});
  EXPECT_EQ(v.cells.GetCell(2)->scale, 40.0);
  EXPECT_EQ(v.cells.GetCell(1)->scale, 30.0);
  EXPECT_EQ(Records(), records + 1);
  ExpectUndoRedo(before, Shps(v.cells), "ruler");
  // Escape during an end drag brings the scales back.
  const auto now = Shps(v.cells);
  Press({static_cast<int32_t>(s->rulerTop.x), static_cast<int32_t>(s->rulerTop.y)});
  Move({static_cast<int32_t>(s->rulerTop.x), static_cast<int32_t>(s->rulerTop.y) + 5});
  Key(VK_ESCAPE);
  Release({0, 0});
  EXPECT_EQ(Shps(v.cells), now);
}

TEST_F(CellToolTest, ControlAloneKeepsTheRulersPlace) {
  CImageDocView& v = CellView();
  v.cells.ModifyCell(2)->scale = 20.0;
  v.SwitchTool(ID_TOOL_SCALE);
  auto* s = static_cast<CScaleTool*>(v.GetCurrentTool());
  Click({55, 20});
  ASSERT_EQ(s->rulerBase, (RulerPoint{45, 35}));
  // Control alone: the ruler stays and takes the new selection's scale as its length.
  Click({90, 20}, kCtrl);
  ASSERT_EQ(Selected(), (std::vector<int32_t>{3}));
  EXPECT_EQ(s->rulerBase, (RulerPoint{45, 35}));
  EXPECT_EQ(s->rulerTop, (RulerPoint{45, 15}));
  // Without it the ruler goes to the selection.
  Click({20, 20});
  EXPECT_EQ(s->rulerBase, (RulerPoint{10, 35}));
  EXPECT_EQ(s->rulerTop, (RulerPoint{10, 5}));
}

TEST_F(CellToolTest, ARulerTheUserHasNotPlacedFollowsTheViewsCorner) {
  CImageDocView& v = CellView();
  v.SwitchTool(ID_TOOL_SCALE);
  auto* s = static_cast<CScaleTool*>(v.GetCurrentTool());
  auto atCorner = [&] { return s->rulerBase == s->DefaultRulerBase(); };
  EXPECT_TRUE(atCorner());
  SizeView(300, 220);
  h().Pump();
  v.UpdateWindow();
  EXPECT_TRUE(atCorner()) << "re-placed after the size change";
  // Once the user moved it, it stays while it is still in view.
  const Point mid{static_cast<int32_t>(s->rulerBase.x), static_cast<int32_t>(s->rulerBase.y) - 10};
  Drag(mid, {mid.x + 20, mid.y - 20});
  const RulerPoint placed = s->rulerBase;
  SizeView(320, 240);
  h().Pump();
  v.UpdateWindow();
  EXPECT_EQ(s->rulerBase, placed);
}

TEST_F(CellToolTest, ScaleRulerAxisLock) {
  struct Case {
    int32_t setting;
    uint32_t mods;
    bool locked;
  };
  for (const Case c : {Case{0, 0, false}, Case{0, kShift, true}, Case{1, 0, true}, Case{1, kShift, false}}) {
    settings_->General.VerticalScaleBar = c.setting;
    CImageDocView& v = CellView();
    v.SwitchTool(ID_TOOL_SCALE);
    auto* s = static_cast<CScaleTool*>(v.GetCurrentTool());
    const Point top{static_cast<int32_t>(s->rulerTop.x), static_cast<int32_t>(s->rulerTop.y)};
    Press(top, c.mods);
    Move({top.x + 6, top.y - 4}, c.mods);
    Release({top.x + 6, top.y - 4}, c.mods);
    EXPECT_EQ(s->rulerBase.x == s->rulerTop.x, c.locked) << c.setting << " " << c.mods;
    TearDown();
    SetUp();
  }
}

TEST_F(CellToolTest, RulerMarksFallOnTheirPixels) {
  struct Case {
    int32_t zoom;
    std::vector<int32_t> tenths;  // ticked
    int32_t badge;                // badge size
    std::vector<int32_t> badged;
  };
  for (const Case& c : {Case{4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 8, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                        Case{1, {0, 7, 10}, 8, {0, 7, 10}}, Case{-2, {0, 10}, 8, {0, 10}},
                        Case{-4, {0, 10}, 8, {}}}) {
    CImageDocView& v = CellView(c.zoom);
    v.SwitchTool(ID_TOOL_SCALE);
    auto* s = static_cast<CScaleTool*>(v.GetCurrentTool());
    v.Invalidate();
    const Shot with = Screen();
    const RulerPoint base = s->rulerBase, top = s->rulerTop;
    s->rulerBase = {-5000, -5000};
    s->rulerTop = {-5000, -5030};
    v.Invalidate();
    const Shot without = Screen();
    const Point b = s->ImageToClientReal(base), t = s->ImageToClientReal(top);
    ASSERT_EQ(b.x, t.x) << "upright";
    const int32_t d = b.y - t.y;
    auto changed = [&](Point p) { return with.At(p) != without.At(p); };
    for (int32_t i = 0; i <= 10; ++i) {
      const Point at{b.x, b.y - static_cast<int32_t>(std::trunc(i * static_cast<double>(d) / 10))};
      const bool ticked = std::find(c.tenths.begin(), c.tenths.end(), i) != c.tenths.end();
      if (!ticked) continue;
      EXPECT_TRUE(changed(at)) << "marker " << i << " zoom " << c.zoom;
      EXPECT_TRUE(changed({at.x + 6, at.y})) << "tick " << i << " zoom " << c.zoom;
      // The badge's corner lies (e + 5) / 2 + 11.5 beside the axis, less half the badge.
      const int32_t centre = static_cast<int32_t>(std::ceil(at.x + (c.badge + 5) / 2.0 + 11.5 - 0.5));
      const bool badged = std::find(c.badged.begin(), c.badged.end(), i) != c.badged.end();
      EXPECT_EQ(changed({centre - c.badge / 2, at.y - c.badge / 2}), badged) << "badge " << i << " zoom " << c.zoom;
    }
    EXPECT_FALSE(changed({b.x - 12, b.y - d / 2})) << "nothing on the far side, zoom " << c.zoom;
    TearDown();
    SetUp();
  }
}

TEST_F(CellToolTest, ScreenshotOfCellsAndTheRuler) {
  CImageDocView& v = CellView(2);
  Click({50, 20});
  v.SwitchTool(ID_TOOL_SCALE);
  Click({85, 20}, kShift);
  v.Invalidate();
  const auto shot = h().Render(*top_);
  ASSERT_TRUE(shot);
  const auto path = plat::test::WriteArtifact(*shot, "scale_tool");
  EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

// A move dragged out of the view: the source keeps its cells as they were, and another image
// view takes copies of the selected ones when they are released over it.
class CellDragOutTest : public CellToolTest {
protected:
  void SetUp() override {
    CellToolTest::SetUp();
    CImageDocView& v = CellView();
    // Cells 1 and 3: a selection with a gap.
    Click({20, 20});
    Click({90, 20}, kShift);
    start_ = Shps(v.cells);
    records_ = Records();
    targetTop_ = std::make_unique<Wnd>();
    targetTop_->CreateEx(0, "target", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {700, 0, 1100, 300}, nullptr);
    targetScroller_ = std::make_unique<CZoomScroller>();
    targetScroller_->Create("", WS_CHILD | WS_VISIBLE, targetTop_->GetClientRect(), targetTop_.get(), 59650);
    auto target = std::make_unique<CImageDocView>();
    target_ = target.get();
    ASSERT_EQ(targetScroller_->CreateChildren(std::move(target), true), 0);
    target_->SetImage(Pattern(120, 60));
    h().Pump();
  }
  void TearDown() override {
    if (targetScroller_ && targetScroller_->IsWindow()) targetScroller_->DestroyWindow();
    targetScroller_.reset();
    if (targetTop_ && targetTop_->IsWindow()) targetTop_->DestroyWindow();
    targetTop_.reset();
    CellToolTest::TearDown();
  }

  // The middle of the target view, and a point over no window, in the source's client
  // coordinates.
  Point OverTarget() const {
    const Rect r = target_->GetClientRect();
    Point p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    target_->ClientToScreen(p);
    view_->ScreenToClient(p);
    return p;
  }
  Point OverNothing() const {
    Point p{target_->GetClientRect().left, 0};
    target_->ClientToScreen(p);
    view_->ScreenToClient(p);
    return {p.x - 150, p.y + 50};
  }

  // Grabs cell 1 and moves the selection by 10, 5 (one record) before leaving the view.
  void MoveThenLeave(Point client) {
    Press({20, 20});
    Move({30, 25});
    EXPECT_NE(Shps(view_->cells), start_);
    MoveClient(client);
  }
  void ReleaseClient(Point client) {
    held_ = false;
    SetKeyState(VK_LBUTTON, false);
    h().Mouse(*view_, WM_LBUTTONUP, client, 0);
  }

  // The cells' rectangles, in list order.
  static std::vector<Rect> Bounds(const CShapesList& cells) {
    std::vector<Rect> r;
    for (int32_t i = 1; i <= cells.GetCount(); ++i) r.push_back(cells.GetCell(i)->bounds);
    return r;
  }

  std::vector<uint8_t> start_;
  int32_t records_ = 0;
  std::unique_ptr<Wnd> targetTop_;
  std::unique_ptr<CZoomScroller> targetScroller_;
  CImageDocView* target_ = nullptr;
};

TEST_F(CellDragOutTest, LeavingTheViewRestoresTheCellsAndADropCopiesThemOver) {
  CImageDocView& v = *view_;
  MoveThenLeave(OverNothing());
  EXPECT_TRUE(v.IsDragging());
  EXPECT_EQ(Shps(v.cells), start_) << "the move is taken back as the cells leave";
  // Over the other view, and back out: nothing lands until the release.
  MoveClient(OverTarget());
  MoveClient(OverNothing());
  MoveClient(OverTarget());
  EXPECT_EQ(target_->cells.GetCount(), 0);
  ReleaseClient(OverTarget());
  EXPECT_FALSE(v.IsDragging());
  EXPECT_EQ(Shps(v.cells), start_);
  EXPECT_EQ(Records(), records_) << "the abandoned move leaves no record";
  auto bounds = Bounds(target_->cells);
  std::sort(bounds.begin(), bounds.end(), [](const Rect& a, const Rect& b) { return a.left < b.left; });
  EXPECT_EQ(bounds, (std::vector<Rect>{{10, 10, 30, 40}, {80, 10, 100, 40}})) << "the selected cells, as they were";
  // The drop is one step of the target's undo.
  target_->SendMessage(WM_COMMAND, 57643, 0);
  EXPECT_EQ(target_->cells.GetCount(), 0);
  // A drop that names no source of its own takes nothing from the last one's.
  target_->SendMessage(WM_DRAG_DROP, 1006 /* cells */, 0);
  EXPECT_EQ(target_->cells.GetCount(), 0);
}

TEST_F(CellDragOutTest, ReleasedOverNothingOrBackInTheView) {
  CImageDocView& v = *view_;
  MoveThenLeave(OverNothing());
  ReleaseClient(OverNothing());
  EXPECT_FALSE(v.IsDragging());
  EXPECT_EQ(Shps(v.cells), start_);
  EXPECT_EQ(Records(), records_);
  EXPECT_EQ(target_->cells.GetCount(), 0);
  // Back over the view the move goes on from where it started.
  MoveThenLeave(OverNothing());
  Move({30, 25});
  EXPECT_FALSE(v.IsDragging());
  Move({26, 22});
  Release({26, 22});
  const auto moved = Shps(v.cells);
  EXPECT_EQ(Bounds(v.cells)[0], (Rect{16, 12, 36, 42}));
  EXPECT_EQ(Bounds(v.cells)[2], (Rect{86, 12, 106, 42}));
  EXPECT_EQ(Records(), records_ + 1);
  ExpectUndoRedo(start_, moved, "move back in");
}

TEST_F(CellDragOutTest, EscapeAndAToolChangeEndTheDragOutWithoutADrop) {
  CImageDocView& v = *view_;
  MoveThenLeave(OverTarget());
  ASSERT_TRUE(v.IsDragging());
  Key(VK_ESCAPE);
  EXPECT_FALSE(v.IsDragging());
  ReleaseClient(OverTarget());
  EXPECT_EQ(target_->cells.GetCount(), 0);
  EXPECT_EQ(Shps(v.cells), start_);
  EXPECT_EQ(Records(), records_);
  // The cells are still the user's to move.
  Drag({20, 20}, {26, 22});
  EXPECT_EQ(Bounds(v.cells)[0], (Rect{16, 12, 36, 42}));
  EXPECT_EQ(Records(), records_ + 1);

  const auto moved = Shps(v.cells);
  MoveThenLeave(OverTarget());
  ASSERT_TRUE(v.IsDragging());
  v.SwitchTool(ID_TOOL_CELL_KNIFE);
  EXPECT_FALSE(v.IsDragging());
  EXPECT_EQ(target_->cells.GetCount(), 0);
  EXPECT_EQ(Shps(v.cells), moved);
  EXPECT_EQ(Records(), records_ + 1) << "the earlier move stays";
}

TEST_F(CellToolTest, AToolChangeAfterADragKeepsWhatItDid) {
  CImageDocView& v = CellView();
  struct Case {
    const char* what;
    Point cell, from, to;
  };
  // A move of cell 1, and a resize of cell 2 by its bottom-right handle.
  for (const Case& c : {Case{"move", {20, 20}, {20, 20}, {26, 22}}, Case{"resize", {55, 20}, {65, 40}, {69, 44}}}) {
    v.SwitchTool(ID_TOOL_CELL_SELECT);
    Click(c.cell);
    const auto before = Shps(v.cells);
    Drag(c.from, c.to);
    const auto done = Shps(v.cells);
    EXPECT_NE(done, before) << c.what;
    v.SwitchTool(ID_TOOL_CELL_KNIFE);
    EXPECT_EQ(Shps(v.cells), done) << c.what;
  }
}
