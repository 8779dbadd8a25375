// Guide lines over an image view, through a group of our own with one vertical and one
// horizontal line: cursors, drags, the Info read-out, drawing and invalidation, and a view
// without lines handing every event to its tool.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "../tools/tool_fixture.h"
#include "editor/editor_res.h"
#include "editor/tools/paint_tools.h"
#include "editor/views/hot_lines.h"
#include "platform/test/harness.h"
#include "platform/ui/cursor.h"

using namespace plat;

namespace {

constexpr ColorRef kRed = 0x0000FF;  // a colour reference: red in the low byte

class TestLine : public CHotLine {
public:
  TestLine(CEditableZoomView* view, bool vertical, int32_t at) : CHotLine(view, vertical, vertical ? 0 : 1), view(view), at(at) {}
  int32_t GetThickness() const override { return thickness; }
  int32_t GetPosition() const override { return at; }
  bool GetImagePosition(int32_t& value) const override {
    Point p{at, at};
    view->ClientToImage(p);
    value = vertical ? p.x : p.y;
    return true;
  }
  void MoveBy(int32_t distance, bool control) override {
    moves.emplace_back(distance, control);
    at += distance;
  }
  void OnShiftPress(Point, int32_t) override { ++shiftPresses; }

  CEditableZoomView* view;
  int32_t at;
  int32_t thickness = 1;
  int32_t shiftPresses = 0;
  std::vector<std::pair<int32_t, bool>> moves;
};

class TestGroup : public CHotLinesGroup {
public:
  using CHotLinesGroup::CHotLinesGroup;
  bool IsEnabled() const override { return enabled; }
  ColorRef GetLineColor() const override { return kRed; }
  bool enabled = true;
};

}  // namespace

class HotLinesTest : public ToolTest {
protected:
  void SetUp() override {
    ToolTest::SetUp();
    RegisterPaintingTools();
  }
  void TearDown() override {
    for (uint32_t id : {ID_TOOL_PEN, ID_TOOL_BRUSH, ID_TOOL_ERASER, ID_TOOL_FILL, ID_TOOL_LINE, ID_TOOL_POLYGON,
                        ID_TOOL_RECT, ID_TOOL_ELLIPSE, ID_TOOL_EYEDROPPER})
      RegisterEditTool(id, nullptr);
    ToolTest::TearDown();
  }
  // The view at the zoom with a vertical line at client x 100 and a horizontal one at y 60.
  void Guides(int32_t zoom = 1) {
    View(zoom);
    auto group = std::make_unique<TestGroup>(view_);
    auto v = std::make_unique<TestLine>(view_, true, 100);
    auto hz = std::make_unique<TestLine>(view_, false, 60);
    vertical_ = v.get();
    horizontal_ = hz.get();
    group_ = group.get();
    group->Add(std::move(v));
    group->Add(std::move(hz));
    view_->hotLines.Add(std::move(group));
    view_->Invalidate();
    h().Pump();
  }
  void PressAt(Point client, uint32_t mods = 0) {
    MoveClient(client, mods);
    held_ = true;
    h().Mouse(*view_, WM_LBUTTONDOWN, client, Flags(mods) | MK_LBUTTON);
  }
  void ReleaseAt(Point client, uint32_t mods = 0) {
    held_ = false;
    h().Mouse(*view_, WM_LBUTTONUP, client, Flags(mods));
  }
  const Cursor* CursorAt(Point client, uint32_t mods) {
    MoveClient(client, mods);
    return GetCursor();
  }

  TestGroup* group_ = nullptr;
  TestLine* vertical_ = nullptr;
  TestLine* horizontal_ = nullptr;
};

TEST_F(HotLinesTest, CursorsFollowTheModifiersOverEachLine) {
  Guides();
  view_->SwitchTool(ID_TOOL_BRUSH);
  struct Case {
    uint32_t mods;
    uint32_t overVertical, overHorizontal;
  };
  for (const Case c : {Case{0, 196, 192}, Case{kShift, 194, 191}, Case{kCtrl, 195, 190}, Case{kShift | kCtrl, 193, 189}}) {
    EXPECT_EQ(CursorAt({100, 150}, c.mods), LoadCursor(c.overVertical)) << c.mods;
    EXPECT_EQ(CursorAt({101, 150}, c.mods), LoadCursor(c.overVertical)) << "within 2 pixels";
    EXPECT_EQ(CursorAt({250, 60}, c.mods), LoadCursor(c.overHorizontal)) << c.mods;
    EXPECT_NE(CursorAt({250, 150}, c.mods), LoadCursor(c.overVertical)) << "away from the lines";
  }
  ASSERT_NE(LoadCursor(196), nullptr);
  EXPECT_NE(LoadCursor(196), LoadCursor(192));
  // While dragging the press's modifiers count, not the ones held now.
  PressAt({100, 150}, kCtrl);
  EXPECT_EQ(CursorAt({120, 150}, 0), LoadCursor(195));
  ReleaseAt({120, 150});
  // A disabled group's lines take nothing.
  group_->enabled = false;
  EXPECT_NE(CursorAt({vertical_->at, 150}, 0), LoadCursor(196));
}

TEST_F(HotLinesTest, ADragMovesTheLineOnceAndShiftNever) {
  Guides();
  view_->SwitchTool(ID_TOOL_BRUSH);
  const auto image = Words(*view_->GetImage());
  // Plain: one MoveBy of the whole distance on release; the tool never sees the drag.
  PressAt({100, 150});
  MoveClient({110, 150});
  MoveClient({130, 150});
  EXPECT_TRUE(vertical_->moves.empty()) << "nothing moves before the release";
  EXPECT_EQ(vertical_->current, 130);
  ReleaseAt({130, 150});
  EXPECT_EQ(vertical_->moves, (std::vector<std::pair<int32_t, bool>>{{30, false}}));
  EXPECT_EQ(vertical_->at, 130);
  EXPECT_EQ(view_->hotLines.ActiveLine(), nullptr);
  // Control: the bit goes with the distance, taken at the press.
  PressAt({250, 60}, kCtrl);
  MoveClient({250, 45}, 0);
  ReleaseAt({250, 45});
  EXPECT_EQ(horizontal_->moves, (std::vector<std::pair<int32_t, bool>>{{-15, true}}));
  // Shift: OnShiftPress, and the line stays.
  PressAt({130, 150}, kShift);
  MoveClient({170, 150}, kShift);
  ReleaseAt({170, 150}, kShift);
  EXPECT_EQ(vertical_->shiftPresses, 1);
  EXPECT_EQ(vertical_->moves.size(), 1u);
  EXPECT_EQ(vertical_->at, 130);
  // The icon at the top edge takes a press as well.
  PressAt({130, 7});
  MoveClient({140, 7});
  ReleaseAt({140, 7});
  EXPECT_EQ(vertical_->moves.back(), (std::pair<int32_t, bool>{10, false}));
  EXPECT_EQ(Words(*view_->GetImage()), image) << "the brush painted nothing";
  EXPECT_EQ(view_->UndoList()->Count(), 0);
}

TEST_F(HotLinesTest, AGroupTestsItsLinesFromTheLast) {
  Guides();
  auto top = std::make_unique<TestLine>(view_, true, 100);
  TestLine* last = top.get();
  group_->Add(std::move(top));
  PressAt({100, 150});
  MoveClient({105, 150});
  ReleaseAt({105, 150});
  EXPECT_EQ(last->moves.size(), 1u);
  EXPECT_TRUE(vertical_->moves.empty());
}

TEST_F(HotLinesTest, TheInfoReadOutShowsTheActiveLinesPosition) {
  Guides(4);
  PressAt({100, 150});
  MoveClient({120, 150});
  SColorMeterInfo info;
  ASSERT_EQ(view_->FillColorMeter(info), 1);
  int32_t x = 0;
  ASSERT_TRUE(vertical_->GetImagePosition(x));
  EXPECT_EQ(info.imageX, x);
  EXPECT_EQ(info.shownX, view_->DisplayX(x));
  EXPECT_EQ(info.hiddenMask, 2 | 4 | 8) << "Y, width and height hidden";
  ReleaseAt({120, 150});
  PressAt({250, 60});
  info = {};
  ASSERT_EQ(view_->FillColorMeter(info), 1);
  EXPECT_EQ(info.hiddenMask, 1 | 4 | 8) << "X, width and height hidden";
  ReleaseAt({250, 60});
}

TEST_F(HotLinesTest, LinesAreDottedAcrossTheViewAndInvalidatedWhereTheyGo) {
  for (int32_t zoom : {1, 4}) {
    SCOPED_TRACE(zoom);
    Guides(zoom);
    settings_->Editor.OnePixelWideLine = 0;
    vertical_->thickness = 10;  // drawn 10 / 5 + 1 = 3 wide: x 99 to 101
    view_->Invalidate();
    const Shot shot = Screen();
    if (auto picture = h().Render(*view_))
      std::cout << "picture: " << test::WriteArtifact(*picture, "guide_lines_zoom_" + std::to_string(zoom)) << "\n";
    const Rect client = view_->GetClientRect();
    for (int32_t y = 20; y < client.bottom; y += 37) {
      for (int32_t x = 99; x <= 101; ++x) {
        const uint32_t want = ((x + y) & 1) ? 0x808080u : 0xFF0000u;
        EXPECT_EQ(shot.At({x, y}), want) << x << "," << y;
      }
    }
    // The horizontal line is one pixel at y 60, across the whole width.
    EXPECT_EQ(shot.At({client.right - 1, 60}), ((client.right - 1 + 60) & 1) ? 0x808080u : 0xFF0000u);
    EXPECT_EQ(shot.At({30, 60}), 0xFF0000u);
    // The legend icons sit 7 pixels from the top and the left edge.
    const Rect icon = vertical_->LegendRect();
    EXPECT_EQ((icon.top + icon.bottom) / 2, 7);
    EXPECT_EQ((icon.left + icon.right) / 2, 100);
    EXPECT_EQ((horizontal_->LegendRect().left + horizontal_->LegendRect().right) / 2, 7);

    // A move invalidates the old place and the new one.
    PressAt({100, 150});
    h().Pump();
    MoveClient({140, 150});
    Rect dirty;
    ASSERT_TRUE(view_->GetUpdateRect(&dirty));
    EXPECT_LE(dirty.left, 99);
    EXPECT_GE(dirty.right, 142);
    EXPECT_LE(dirty.top, 0);
    EXPECT_GE(dirty.bottom, client.bottom);
    ReleaseAt({140, 150});
    // A thick line is held by its middle: the point plus half the thickness.
    EXPECT_EQ(vertical_->moves.back(), (std::pair<int32_t, bool>{45, false}));
    EXPECT_EQ(Screen().At({145, 150 + (145 & 1)}), 0xFF0000u);
  }
}

TEST_F(HotLinesTest, WithoutLinesEveryEventReachesTheTool) {
  // The same brush stroke past lines that are disabled or elsewhere, and with no lines at all.
  Guides();
  view_->SwitchTool(ID_TOOL_BRUSH);
  auto stroke = [&]() {
    view_->SetImage(Pattern(120, 80));
    view_->UndoList()->Clear();
    h().Pump();
    Drag({10, 40}, {90, 40});
    EXPECT_EQ(view_->UndoList()->Count(), 1);
    return Words(*view_->GetImage());
  };
  group_->enabled = false;
  const auto disabled = stroke();
  EXPECT_NE(disabled, Words(*Pattern(120, 80)));
  group_->enabled = true;
  vertical_->at = 390;
  horizontal_->at = 290;
  EXPECT_EQ(stroke(), disabled);
  view_->hotLines.groups.clear();
  EXPECT_TRUE(view_->hotLines.IsEmpty());
  EXPECT_EQ(stroke(), disabled);
}
