// The selection, zoom and text tools driven as the user drives them: clicks, drags and modifiers
// on a headless view, one undo record per change, and the wand's region against OpenCV's fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "editor/editor_res.h"
#include "editor/panels/tool_frame.h"
#include "editor/panels/tool_settings.h"
#include "editor/tools/paint_tools.h"
#include "editor/tools/selection_tools.h"
#include "editor/tools/text_tool.h"
#include "editor/tools/zoom_tool.h"
#include "editor/views/zoom_scroller.h"
#include "pixmap/core/palette.h"
#include "platform/core/app_settings.h"
#include "platform/core/string_table.h"
#include "platform/ui/cursor.h"
#include "test_support.h"
#include "tool_fixture.h"

using namespace plat;

namespace {

// Drives the selection, region, wand, zoom and text tools with mouse, key and command input, then
// checks selection bounds, mask, undo count, cursor and zoom. Start builds the scene: image,
// optional selection, empty undo list, then the tool, so the counts that follow come from the
// test's own input. It also sets view_, which Sel, Records and the input helpers dereference, so
// it has to run before them. Tool registrations and tool settings are shared beyond one test,
// which is why SetUp fills them and TearDown puts them back. The text tests reuse the same scene
// but swap in a plain white page.
constexpr uint32_t kTableIds[] = {ID_TOOL_ZOOM, ID_TOOL_SELECT, ID_TOOL_SELECT_REGION, ID_TOOL_WAND, ID_TOOL_TEXT};

// The selected pixels of the view, row by row over the image.
std::vector<uint8_t> SelectedPixels(const CEditableZoomView& v) {
  // Each image pixel gives one byte, 1 for any nonzero mask value, so two results can be compared
  // directly. On a 120 by 80 image, pixel (x, y) is at index y * 120 + x.
  const Rect b = v.GetImage()->GetBounds();
  std::vector<uint8_t> out;
  // The mask has bounds of its own that need not cover the image, so a position is tested against
  // them before GetPixel; positions outside count as unselected.
  const CPixMap& m = v.selection.mask;
  for (int32_t y = b.top; y < b.bottom; ++y)
    for (int32_t x = b.left; x < b.right; ++x)
      out.push_back(!v.selection.IsEmpty() && m.GetBounds().Contains({x, y}) && m.GetPixel(x, y) != 0 ? 1 : 0);
  return out;
}

}  // namespace

class SelectionToolTest : public ToolTest {
protected:
  // The base SetUp runs first, and TearDown undoes the steps in the opposite order, with the base
  // last.
  void SetUp() override {
    ToolTest::SetUp();
    RegisterSelectionTools();
    ResetToolSettings();
  }
  void TearDown() override {
    // The ids registered for this fixture get a null entry again, so that a later test does not
    // find these tools by accident.
    for (uint32_t id : kTableIds) RegisterEditTool(id, nullptr);
    ResetToolSettings();
    ToolTest::TearDown();
  }

  // A fresh image and undo list with a selection of `rect` (none when empty), the tool current.
  CImageDocView& Start(uint32_t tool, const Rect& rect = {}, int32_t zoom = 1) {
    // The view is made once and reused, so references from an earlier Start stay valid. The zoom
    // argument counts only on the first call of a test.
    CImageDocView& v = view_ ? *view_ : View(zoom);
    // The tool of the previous case is left before its image is replaced, so no half-finished
    // state of it meets the new image.
    v.SwitchTool(ID_TOOL_ZOOM);
    v.SetImage(Pattern(120, 80));
    // The selection is set before the list is cleared; the other way round, a record made by the
    // setup would be counted as the test's.
    if (!rect.IsEmpty()) v.SetSelectionFromRect(rect, kSelectNew);
    v.UndoList()->Clear();
    v.SwitchTool(tool);
    EXPECT_EQ(v.GetCurrentToolId(), tool);
    return v;
  }
  // Right and bottom are exclusive: a selection of {10, 10, 30, 30} is 20 pixels wide and its last
  // column is 29.
  Rect Sel() const { return view_->GetSelectionBounds(); }
  int32_t Records() const { return view_->UndoList()->Count(); }
};

TEST_F(SelectionToolTest, SelectToolClicksDragsAndMoves) {
  // Every case starts from this 20 by 20 selection. A drag on it from (15, 15) to (25, 20) shifts
  // it by (10, 5) to {20, 15, 40, 35}. A box includes both end pixels, so (50, 40) to (60, 45)
  // ends at {61, 46}. Added with Shift, the box {20, 20, 41, 26} and the start span {10, 10, 41,
  // 30}.
  const Rect start{10, 10, 30, 30};
  struct Case {
    const char* name;
    std::vector<Point> path;  // press, moves, release
    // The modifiers are kept apart by phase because the same key means different things: Shift at
    // the press picks add mode, while Shift taken only during the move locks an axis. There the
    // offset (15, 4) becomes (15, 0).
    uint32_t pressMods, moveMods, releaseMods;
    Rect after;
    int32_t records;
  };
  const Case cases[] = {
      {"plain click off the selection drops", {{50, 50}, {50, 50}}, 0, 0, 0, {}, 1},
      {"plain click on the selection keeps", {{15, 15}, {15, 15}}, 0, 0, 0, start, 0},
      {"Shift click keeps", {{50, 50}, {50, 50}}, kShift, kShift, kShift, start, 0},
      {"drag on the selection moves it", {{15, 15}, {25, 20}, {25, 20}}, 0, 0, 0, {20, 15, 40, 35}, 1},
      {"drag off the selection makes a box", {{50, 40}, {60, 45}, {60, 45}}, 0, 0, 0, {50, 40, 61, 46}, 1},
      {"Shift at the press adds a box", {{20, 20}, {40, 25}, {40, 25}}, kShift, kShift, kShift, {10, 10, 41, 30}, 1},
      {"under 3 pixels stays", {{15, 15}, {17, 16}, {17, 16}}, 0, 0, 0, start, 0},
      {"under 3 pixels with Control drops", {{15, 15}, {17, 16}, {17, 16}}, kCtrl, kCtrl, kCtrl, {}, 1},
      {"Shift while moving keeps one axis", {{15, 15}, {30, 19}, {30, 19}}, 0, kShift, kShift, {25, 10, 45, 30}, 1},
  };
  for (const Case& c : cases) {
    // A new scene for each case keeps both the selection and the record count independent of the
    // case before.
    CImageDocView& v = Start(ID_TOOL_SELECT, start);
    Press(c.path.front(), c.pressMods);
    // Only the points between the first and the last are sent as moves; a path of two points is a
    // press and a release with no move between them.
    for (size_t i = 1; i + 1 < c.path.size(); ++i) Move(c.path[i], c.moveMods);
    Release(c.path.back(), c.releaseMods);
    // Release leaves the key states of its modifiers down, so they are lifted here before the next
    // case.
    Flags(0);
    EXPECT_EQ(Sel(), c.after) << c.name;
    EXPECT_EQ(Records(), c.records) << c.name;
    EXPECT_FALSE(v.GetCurrentTool()->IsDragging()) << c.name;
  }
}

TEST_F(SelectionToolTest, UndoAndRedoGiveBackMaskAndPixels) {
  CImageDocView& v = Start(ID_TOOL_SELECT, {10, 10, 30, 30});
  // Mask and pixels are both kept, as moving a selection changes the image as well and undo has to
  // restore the two together.
  const auto pixels = Words(*v.GetImage());
  const auto mask = SelectedPixels(v);
  Press({15, 15});
  // Two moves within one press must still end as a single record, which the count after the
  // release checks.
  Move({22, 25});
  Move({35, 31});
  Release({35, 31});
  ASSERT_EQ(Records(), 1);
  const auto movedPixels = Words(*v.GetImage());
  const auto movedMask = SelectedPixels(v);
  // Guards the checks below: if the drag had changed nothing, comparing after undo would prove
  // nothing.
  ASSERT_NE(movedMask, mask);
  // Undo and redo go through the view's command handling, the way a menu item would reach them,
  // not straight to the undo list.
  v.SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
  EXPECT_EQ(SelectedPixels(v), mask);
  EXPECT_EQ(Words(*v.GetImage()), pixels);
  v.SendMessage(WM_COMMAND, ID_EDIT_REDO, 0);
  EXPECT_EQ(SelectedPixels(v), movedMask);
  EXPECT_EQ(Words(*v.GetImage()), movedPixels);
  // A box selection is one record too, undone to the selection before it.
  Drag({60, 50}, {70, 60});
  EXPECT_EQ(Sel(), (Rect{60, 50, 71, 61}));
  v.SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
  EXPECT_EQ(SelectedPixels(v), movedMask);
}

TEST_F(SelectionToolTest, CombineModesAndCursorsFollowTheModifiers) {
  CImageDocView& v = Start(ID_TOOL_SELECT);
  struct Case {
    uint32_t mods;
    int32_t mode, selectCursor, regionCursor;
  };
  for (const Case c : {Case{0, 0, 183, 185}, Case{kShift, 1, 179, 186}, Case{kAlt, 2, 181, 187},
                       Case{kShift | kAlt, 4, 20037, 20036}}) {
    // The mode and the cursor are computed from the modifiers passed in, so no key is pressed in
    // this loop.
    EXPECT_EQ(v.GetSelectionMode(static_cast<int32_t>(c.mods)), c.mode);
    v.GetCurrentTool()->UpdateCursor(static_cast<int32_t>(c.mods));
    EXPECT_EQ(v.GetCurrentTool()->cursorId, c.selectCursor);
    // The region tool is built on the stack over the same view, while the select tool stays the
    // current one. It is detached before it goes out of scope.
    CPolySelectTool region(&v);
    region.UpdateCursor(static_cast<int32_t>(c.mods));
    EXPECT_EQ(region.cursorId, c.regionCursor);
    region.Detach();
  }
  // Hovering over the selection offers the move; with Shift the combine mode again.
  v.SetSelectionFromRect({10, 10, 30, 30}, kSelectNew);
  // A hover without a button is enough to change cursor and hint, so these checks need no press.
  Move({20, 20});
  EXPECT_EQ(v.GetCurrentTool()->cursorId, 178);
  EXPECT_EQ(v.GetCurrentTool()->GetHintId(), 51517);
  Move({21, 20}, kShift);
  EXPECT_EQ(v.GetCurrentTool()->cursorId, 179);
  EXPECT_EQ(v.GetCurrentTool()->GetHintId(), 51519);
  // The last move left Shift down in the key state.
  Flags(0);
}

TEST_F(SelectionToolTest, EveryCursorAndHintOfTheToolsHasItsPictureAndText) {
  CImageDocView& v = Start(ID_TOOL_SELECT);
  // Ids are gathered first and looked up at the end; the same id may be in the lists several
  // times, which only repeats its check.
  std::vector<int32_t> cursors, hints;
  auto take = [&](const CStEditTool& t) {
    cursors.push_back(t.cursorId);
    hints.push_back(t.GetHintId());
  };
  for (uint32_t mods : {0u, kShift, kAlt, kShift | kAlt}) {
    for (uint32_t id : {ID_TOOL_SELECT, ID_TOOL_SELECT_REGION, ID_TOOL_WAND, ID_TOOL_ZOOM, ID_TOOL_TEXT}) {
      v.SwitchTool(id);
      // The cursor is refreshed by hand for each set of modifiers, since no mouse message arrives
      // in this loop to do it.
      v.GetCurrentTool()->UpdateCursor(static_cast<int32_t>(mods));
      take(*v.GetCurrentTool());
    }
  }
  // Over the selection, moving it (with and without Shift) and dragging it out.
  v.SwitchTool(ID_TOOL_SELECT);
  v.SetSelectionFromRect({10, 10, 30, 30}, kSelectNew);
  Move({20, 20});
  take(*v.GetCurrentTool());
  Press({20, 20});
  // Six pixels each way is past the 3-pixel threshold, so the tool is really moving the selection
  // when its cursor is taken.
  Move({26, 26});
  take(*v.GetCurrentTool());
  Move({27, 26}, kShift);
  take(*v.GetCurrentTool());
  Release({27, 26}, kShift);
  Flags(0);
  // These two hints are added by number, so their texts are checked whether or not a state above
  // reported them.
  for (int32_t hint : {51516, 51518}) hints.push_back(hint);
  for (int32_t id : cursors) EXPECT_NE(LoadCursor(static_cast<uint32_t>(id)), nullptr) << "cursor " << id;
  for (int32_t id : hints) {
    const std::optional<std::string> text = LoadStringResource(static_cast<uint32_t>(id));
    EXPECT_TRUE(text && !text->empty()) << "hint " << id;
  }
  // Proves that the walk reached the axis-locked move and the zoom-out state; otherwise the loops
  // above could pass on fewer cursors than intended.
  EXPECT_NE(std::find(cursors.begin(), cursors.end(), IDC_MOVE_AXIS_CURSOR), cursors.end());
  EXPECT_NE(std::find(cursors.begin(), cursors.end(), IDC_ZOOM_OUT_CURSOR), cursors.end());
}

TEST_F(SelectionToolTest, SelectRegionLassoAndPolygon) {
  // A drag draws the outline; Shift picks add mode and does not bend the segments.
  CImageDocView& v = Start(ID_TOOL_SELECT_REGION, {80, 10, 90, 20});
  // Shift is held from the press to the release, so the lasso is added to the rectangle on the
  // right.
  Press({10, 10}, kShift);
  Move({40, 25}, kShift);
  Move({40, 40}, kShift);
  Move({10, 40}, kShift);
  Release({10, 40}, kShift);
  Flags(0);
  EXPECT_EQ(Records(), 1);
  EXPECT_EQ(Sel().left, 10);
  // The lasso itself reaches only about x = 40, so a right edge of 90 can come only from the
  // earlier rectangle.
  EXPECT_EQ(Sel().right, 90) << "added to the selection there was";
  // The straight segment from (10, 10) to (40, 25) passes x = 38 at y = 24, so (38, 30) lies
  // inside. Bent to 45 degrees it would pass there at y = 38 and leave the point outside.
  EXPECT_NE(v.HitTestSelection({38, 30}), 0) << "the segment to (40, 25) was bent to 45 degrees";

  // A lasso of one point leaves the selection alone.
  Start(ID_TOOL_SELECT_REGION, {80, 10, 90, 20});
  // Press, release and double click all hit one point, so there is no area to select; the old
  // selection and the empty undo list must both survive.
  Click({50, 50});
  DoubleClick({50, 50});
  EXPECT_EQ(Sel(), (Rect{80, 10, 90, 20}));
  EXPECT_EQ(Records(), 0);
  EXPECT_FALSE(v.GetCurrentTool()->IsDragging());

  // Clicked vertices, finished by a double click.
  Start(ID_TOOL_SELECT_REGION);
  Click({20, 20});
  Click({60, 20});
  Click({60, 50});
  // The double click closes the outline without adding its own point. The result is the triangle
  // (20, 20), (60, 20), (60, 50), whose slanted side passes x = 50 at y = 42.5 and x = 25 at y =
  // 23.75. So (50, 28) is inside and (25, 45) outside, though a fourth corner at (20, 50) would
  // have taken it in.
  DoubleClick({20, 50});
  EXPECT_EQ(Records(), 1);
  EXPECT_NE(v.HitTestSelection({50, 28}), 0);
  EXPECT_EQ(v.HitTestSelection({25, 45}), 0);
}

TEST_F(SelectionToolTest, WandSelectsTheRegionAroundTheClick) {
  // Two colours far apart and a slightly different one: the tolerance decides.
  auto image = std::make_unique<CPixMap>(Rect{0, 0, 40, 30}, 32);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      // The left half is 20 and the right half e0 in each channel; the top ten rows on the right
      // are e4, only 4 levels away from the area below them.
      uint32_t word = x < 20 ? 0xff202020u : 0xffe0e0e0u;
      if (x >= 20 && y < 10) word = 0xffe4e4e4u;
      image->SetPixel(x, y, image->ColorToPixel(SColorRGBA::FromWord(word)));
    }
  CImageDocView& v = Start(ID_TOOL_WAND);
  v.SetImage(std::move(image));
  // Start cleared the list for its own image; it is cleared again after the swap so that the count
  // at the end covers the clicks alone.
  v.UndoList()->Clear();
  struct Case {
    int32_t tolerance;
    Point click;
    uint32_t mods;
    Rect after;
  };
  // The cases build on each other, with no reset between them. Tolerance 1 keeps e0 and e4 apart,
  // so a click at (30, 20) stops at row 10; tolerance 20 joins them. The Shift click then adds the
  // left half to the right one, and the last click, outside the image, must leave the whole page
  // selected.
  for (const Case c : {Case{1, {5, 5}, 0, {0, 0, 20, 30}}, Case{1, {30, 20}, 0, {20, 10, 40, 30}},
                       Case{20, {30, 5}, 0, {20, 0, 40, 30}}, Case{1, {5, 5}, kShift, {0, 0, 40, 30}},
                       Case{1, {500, 5}, kShift, {0, 0, 40, 30}}}) {
    ToolSettings().tolerance = c.tolerance;
    Click(c.click, c.mods);
    Flags(0);
    EXPECT_EQ(Sel(), c.after) << c.tolerance << " " << c.click.x;
  }
  // The click outside the image is counted too, even though it leaves the selection bounds as they
  // were.
  EXPECT_EQ(Records(), 5) << "one record per click";
}

TEST_F(SelectionToolTest, WandAgreesWithOpenCVFloodFill) {
  // The comparison needs an external interpreter with both modules; a machine without them skips
  // the test and does not fail it.
  if (!lumitest::PythonHas({"cv2", "numpy"})) GTEST_SKIP() << "python3-opencv is not installed";
  // Blobs of four grey levels 60 apart on an 8-bit grey page.
  std::mt19937 rng(48);
  // The generator above has a fixed seed, so each run fills the same page and a failing seed point
  // can be reproduced.
  const int32_t w = 90, h = 70;
  auto image = std::make_unique<CPixMap>(Rect{0, 0, w, h}, 8, GetSharedInvertedGrayPalette());
  std::vector<uint8_t> grey(static_cast<size_t>(w * h));
  // The levels are 10, 70, 130 and 190.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) grey[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>(60 * (rng() % 4) + 10);
  // Smear the noise into regions: each pixel takes its left or upper neighbour half the time.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y * w + x);
      // Pixels are visited in reading order, so the left and upper neighbours are already final
      // and a value can spread over many pixels. The upper one is tried only when the left one was
      // not taken; pixel (0, 0) has neither and keeps its noise.
      if (x > 0 && rng() % 3 != 0) grey[i] = grey[i - 1];
      else if (y > 0 && rng() % 2 != 0) grey[i] = grey[i - static_cast<size_t>(w)];
      image->RowAddress(y)[x] = grey[i];
    }
  CImageDocView& v = Start(ID_TOOL_WAND);
  v.SetImage(std::move(image));
  // With levels 60 apart, a tolerance of 1 matches equal greys only, which is the same rule as the
  // zero differences given to floodFill.
  ToolSettings().tolerance = 1;
  std::ostringstream input;
  input << w << ' ' << h << '\n';
  // The cast matters: a uint8_t would be streamed as a character, not as a number.
  for (uint8_t g : grey) input << int(g) << ' ';
  input << '\n';
  // The seeds include the first and the last pixel of the page, where a fill has neighbours on two
  // sides only.
  const Point seeds[] = {{0, 0}, {45, 35}, {89, 69}, {10, 60}, {70, 5}};
  std::vector<std::vector<uint8_t>> ours;
  for (const Point s : seeds) {
    // A click without modifiers replaces the selection, so each entry of ours holds the region of
    // one seed alone. The seed is also added to the input, and one Python run answers them all.
    Click(s);
    ours.push_back(SelectedPixels(v));
    input << s.x << ' ' << s.y << '\n';
  }
  // The script fills through edge neighbours only (4) and writes 1 into the mask, leaving the
  // image alone. OpenCV wants that mask one pixel larger on each side, so the border is cut off
  // before printing. A fresh mask per seed keeps earlier regions from blocking the fill.
  const std::string script = R"(
import sys, numpy as np, cv2
lines = sys.stdin.read().split('\n')
w, h = map(int, lines[0].split())
img = np.array(list(map(int, lines[1].split())), dtype=np.uint8).reshape(h, w)
for line in lines[2:]:
    if not line.strip(): continue
    x, y = map(int, line.split())
    mask = np.zeros((h + 2, w + 2), np.uint8)
    cv2.floodFill(img.copy(), mask, (x, y), 255, 0, 0, 4 | cv2.FLOODFILL_MASK_ONLY | (1 << 8))
    print(*mask[1:-1, 1:-1].flatten().tolist())
)";
  const auto out = lumitest::RunPython(script, {}, input.str());
  ASSERT_TRUE(out.has_value());
  const auto rows = lumitest::NumberRows(*out);
  // Checked with ASSERT because the loops below index both lists by the same k and i.
  ASSERT_EQ(rows.size(), ours.size());
  for (size_t k = 0; k < rows.size(); ++k) {
    ASSERT_EQ(rows[k].size(), ours[k].size());
    int32_t wrong = 0, mine = 0, theirs = 0;
    for (size_t i = 0; i < ours[k].size(); ++i) {
      // Both sides are reduced to selected or not before comparing; the two totals only help to
      // read a failure.
      wrong += (rows[k][i] != 0) != (ours[k][i] != 0);
      mine += ours[k][i] != 0;
      theirs += rows[k][i] != 0;
    }
    EXPECT_EQ(wrong, 0) << "seed " << k << ": ours " << mine << ", OpenCV " << theirs;
  }
}

TEST_F(SelectionToolTest, ZoomByClickBoxAndOption) {
  Start(ID_TOOL_ZOOM, {}, 1);
  CZoomScroller& s = *scroller_;
  const Rect client = view_->GetClientRect();
  struct Case {
    const char* name;
    int32_t before;
    Point from, to;
    uint32_t mods;
    int32_t after;
  };
  // The box from (10, 10) to (29, 19) includes both ends, so it covers 20 by 10 image pixels. In a
  // client area of 400 by 300 that would give min(20, 30) = 20, before ClampZoom limits it to a
  // zoom the scroller accepts.
  const Case cases[] = {
      {"click zooms in", 1, {30, 30}, {30, 30}, 0, 2},
      {"Option-click zooms out", 3, {30, 30}, {30, 30}, kAlt, 2},
      {"a box fills the view", 1, {10, 10}, {29, 19}, 0,
       s.ClampZoom(std::min(client.Width() / 20, client.Height() / 10))},
  };
  for (const Case& c : cases) {
    // The zoom is set anew for each case and the messages are pumped, because the drag converts
    // its image points with the zoom in force at that moment.
    s.SetZoom(c.before, nullptr);
    h().Pump();
    Drag(c.from, c.to, c.mods);
    Flags(0);
    EXPECT_EQ(s.zoom, c.after) << c.name;
    EXPECT_FALSE(view_->GetCurrentTool()->IsDragging()) << c.name;
  }
  // A drag that stays inside one image pixel is a click.
  s.SetZoom(4, nullptr);
  h().Pump();
  const Point corner = Client({30, 30});
  Press({30, 30});
  // At zoom 4 an image pixel spans 4 client pixels, so a shift of (2, 1) stays within it. Move
  // could not express this, as it takes whole image pixels.
  MoveClient({corner.x + 2, corner.y + 1});
  Release({30, 30});
  EXPECT_EQ(s.zoom, 5);
  // Alt taken during a drag: the smaller the box, the further out.
  auto optionDrag = [&](Point from, Point to) {
    s.SetZoom(4, nullptr);
    h().Pump();
    Press(from);
    // Alt is missing at the press and comes with the move, so the drag begins as an ordinary box
    // and turns into zooming out.
    Move(to, kAlt);
    Release(to, kAlt);
    Flags(0);
    return s.zoom;
  };
  // Boxes of 3 by 3 and 31 by 21 pixels: both must end below the starting zoom of 4, the small one
  // lower.
  const int32_t small = optionDrag({10, 10}, {12, 12});
  const int32_t large = optionDrag({10, 10}, {40, 30});
  EXPECT_LT(small, large);
  EXPECT_LT(large, 4);
}

// A selection moved out of its view goes back where it was and travels to another image window,
// which takes it as a floating selection where the pointer lets go.
TEST_F(SelectionToolTest, ASelectionDraggedOutLandsInAnotherImageWindow) {
  CImageDocView& v = Start(ID_TOOL_SELECT, {10, 10, 30, 30});
  const auto pixels = Words(*v.GetImage());
  const std::vector<uint8_t> selected = SelectedPixels(v);
  Wnd top;
  ASSERT_TRUE(top.CreateEx(0, "target", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {700, 0, 1100, 300}, nullptr));
  CZoomScroller scroller;
  ASSERT_TRUE(scroller.Create("", WS_CHILD | WS_VISIBLE, top.GetClientRect(), &top, 59650));
  auto made = std::make_unique<CImageDocView>();
  // The reference is taken before the pointer is moved into the scroller, and is the way to reach
  // the view afterwards.
  CImageDocView& target = *made;
  ASSERT_EQ(scroller.CreateChildren(std::move(made), true), 0);
  target.SetImage(std::make_unique<CPixMap>(Rect{0, 0, 120, 60}, 32));
  h().Pump();
  // Mouse input keeps going to the source view during the drag, so a point over the target is
  // taken to the screen and back into the source's client coordinates. The parameter is a copy,
  // converted in place.
  auto sourceClient = [&](Point targetClient) {
    target.ClientToScreen(targetClient);
    v.ScreenToClient(targetClient);
    return targetClient;
  };
  const Rect t = target.GetClientRect();
  const Point overTarget = sourceClient({t.Width() / 2, t.Height() / 2});
  const Point overNothing = sourceClient({-150, 50});

  Press({15, 15});
  // An offset of (10, 7) inside the view, so the selection first follows the pointer as in any
  // other move.
  Move({25, 22});
  EXPECT_EQ(Sel(), (Rect{20, 17, 40, 37})) << "moving inside the view";
  MoveClient(overNothing);
  EXPECT_TRUE(v.IsDragging());
  EXPECT_EQ(Sel(), (Rect{10, 10, 30, 30})) << "the move is taken back as the selection leaves";
  MoveClient(overTarget);
  EXPECT_FALSE(target.HasSelection()) << "nothing lands before the release";
  // Release takes an image point of the source view, but this one is a client point outside it, so
  // its steps are done by hand: held_, the key state, then the message.
  held_ = false;
  SetKeyState(VK_LBUTTON, false);
  h().Mouse(v, WM_LBUTTONUP, overTarget, 0);
  h().Pump();
  EXPECT_FALSE(v.IsDragging());
  EXPECT_EQ(Words(*v.GetImage()), pixels) << "the source keeps its pixels";
  EXPECT_EQ(SelectedPixels(v), selected) << "and its selection";
  ASSERT_TRUE(target.HasSelection());
  EXPECT_EQ(target.GetSelectionBounds().Width(), 20);
  EXPECT_EQ(target.GetSelectionBounds().Height(), 20);
  const Rect landed = target.GetSelectionBounds();
  // The selection began at (10, 10) in the source, so the pixel (3, 4) into the landed one is (13,
  // 14) there. The offset tells a correct copy from one that is shifted.
  EXPECT_EQ(target.GetImage()->GetPixelColor(landed.left + 3, landed.top + 4).Word(),
            v.GetImage()->GetPixelColor(13, 14).Word()) << "the selected pixels, where the pointer let go";
  // The inner window is destroyed before its parent, while both C++ objects still exist.
  scroller.DestroyWindow();
  top.DestroyWindow();
}

TEST_F(SelectionToolTest, EveryToolButtonMakesItsTool) {
  // The fixture registers the selection tools only, so this test adds the painting tools and gives
  // their ids a null entry again at the end.
  RegisterPaintingTools();
  CImageDocView& v = Start(ID_TOOL_SELECT);
  const uint32_t ids[] = {ID_TOOL_ZOOM, ID_TOOL_SELECT, ID_TOOL_SELECT_REGION, ID_TOOL_WAND, ID_TOOL_PEN,
                          ID_TOOL_BRUSH, ID_TOOL_ERASER, ID_TOOL_FILL, ID_TOOL_LINE, ID_TOOL_POLYGON,
                          ID_TOOL_RECT, ID_TOOL_ELLIPSE, ID_TOOL_TEXT, ID_TOOL_EYEDROPPER, ID_TOOL_CELL_SELECT,
                          ID_TOOL_CELL_KNIFE, ID_TOOL_SCALE};
  for (const uint32_t id : ids) {
    CmdUI ui(id);
    // A button first asks for its state and then sends the command; both must go through the view
    // for the tool to be usable.
    v.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
    EXPECT_TRUE(ui.IsEnabled()) << id;
    v.SendMessage(WM_COMMAND, id, 0);
    EXPECT_EQ(v.GetCurrentToolId(), id);
  }
  for (uint32_t id : {ID_TOOL_PEN, ID_TOOL_BRUSH, ID_TOOL_ERASER, ID_TOOL_FILL, ID_TOOL_LINE, ID_TOOL_POLYGON,
                      ID_TOOL_RECT, ID_TOOL_ELLIPSE, ID_TOOL_EYEDROPPER})
    RegisterEditTool(id, nullptr);
}

// ---- text ----

class TextToolTest : public SelectionToolTest {
protected:
  // The cast is unchecked, so the text tool has to be the current one; StartText sees to that.
  CTextTool& Tool() { return *static_cast<CTextTool*>(view_->GetCurrentTool()); }
  int32_t InkPixels() const {
    int32_t n = 0;
    // Counts each pixel that is not pure white, ignoring the top byte, so it means something only
    // on the white page of StartText.
    for (uint32_t word : Words(*view_->GetImage())) n += (word & 0xffffff) != 0xffffff;
    return n;
  }
  void StartText() {
    CImageDocView& v = Start(ID_TOOL_TEXT);
    // The patterned image from Start is replaced by a white page and the list cleared again, so
    // that ink and records come from the text alone.
    v.SetImage(std::make_unique<CPixMap>(Rect{0, 0, 200, 120}, 32));
    auto& img = *v.GetImage();
    for (int32_t y = 0; y < 120; ++y)
      for (int32_t x = 0; x < 200; ++x) img.SetPixel(x, y, img.ColorToPixel(SColorRGBA::FromWord(0xffffffffu)));
    v.SetDrawColor(SColorRGBA::FromWord(0xff000000u), true);
    v.UndoList()->Clear();
  }
};

TEST_F(TextToolTest, DescriptionNamesWeightStyleAndPixels) {
  FontRecord f;
  f.SetFaceName("Serif");
  struct Case {
    int32_t weight;
    uint8_t italic;
    int32_t height;
    const char* text;
  };
  // Weight 300 adds Light, 700 and 900 add Bold, and both 0 and 400 add no word at all.
  for (const Case c : {Case{300, 1, 40, "Serif Light Italic at 40 pixels"}, Case{0, 0, 12, "Serif at 12 pixels"},
                       Case{400, 0, 9, "Serif at 9 pixels"}, Case{700, 0, 30, "Serif Bold at 30 pixels"},
                       Case{900, 1, 30, "Serif Bold Italic at 30 pixels"}}) {
    f.weight = c.weight;
    f.italic = c.italic;
    EXPECT_EQ(DescribeTextFont(f, c.height), c.text);
  }
  // The dialog takes the number from the settings' block, whatever its sign.
  StartText();
  ScopedAppSettings settings;
  f.weight = 300;
  f.italic = 1;
  // The negative height must be shown as 40 pixels, without its sign.
  f.height = -40;
  settings->Editor.LastTextFont = f;
  view_->SetTextFont(f);
  Click({20, 40});
  ASSERT_NE(Tool().Dialog(), nullptr);
  Tool().Dialog()->font = f;
  Tool().Dialog()->BuildDescription();
  EXPECT_EQ(Tool().Dialog()->GetDlgItemText(IDC_TEXT_TOOL_DESCRIPTION), "Serif Light Italic at 40 pixels");
}

TEST_F(TextToolTest, ClickTypeRenderMoveAndPlaceAgain) {
  StartText();
  CImageDocView& v = *view_;
  Click({20, 60});
  ASSERT_NE(Tool().Frame(), nullptr);
  EXPECT_TRUE(Tool().Frame()->IsWindowVisible());
  EXPECT_EQ(Tool().Frame()->panelId, 1005);
  EXPECT_EQ(Tool().Frame()->GetWindowText(), "Text Tool");
  EXPECT_EQ(Tool().cursorId, 183);
  EXPECT_FALSE(v.HasSelection()) << "nothing typed, nothing placed";

  // Quick typing renders once, 500 ms after the last key.
  for (const char* s : {"H", "Hi", "Hi!"}) {
    // Each change starts the 500 ms wait again. After the loop 200 ms have passed since the last
    // one, so nothing is placed yet; the 350 ms that follow make it 550.
    Tool().Edit()->SetWindowText(s);
    h().Advance(200);
  }
  EXPECT_FALSE(v.HasSelection());
  h().Advance(350);
  ASSERT_TRUE(v.HasSelection());
  EXPECT_EQ(v.text, "Hi!");
  // Three edits but one rendering, and so one record.
  EXPECT_EQ(Records(), 1);
  const Rect placed = Sel();
  // A colour change renders the pending text at once.
  Tool().Edit()->SetWindowText("Hi!!");
  // Makes sure the text is still waiting; otherwise the colour change would have nothing to bring
  // forward and the next checks would show little.
  ASSERT_TRUE(v.textTimerRunning);
  v.SetDrawColor(SColorRGBA::FromWord(0xffff0000u), false);
  EXPECT_FALSE(v.textTimerRunning);
  EXPECT_GT(Sel().Width(), placed.Width());

  // A press on the text moves it.
  const Rect before = Sel();
  // The middle of the bounds is surely on the text, so the press moves it and does not start a new
  // one.
  const Point on{(before.left + before.right) / 2, (before.top + before.bottom) / 2};
  Drag(on, {on.x + 30, on.y + 10});
  EXPECT_EQ(Sel(), (Rect{before.left + 30, before.top + 10, before.right + 30, before.bottom + 10}));

  // A second click elsewhere drops the text into the image and starts an empty one.
  Click({150, 110});
  EXPECT_FALSE(v.HasSelection());
  // The dropped text must now be part of the image itself, since no selection is left to hold it.
  EXPECT_GT(InkPixels(), 0);
  EXPECT_EQ(Tool().Edit()->GetWindowText(), "");
  EXPECT_EQ(v.textAnchor, (Point{150, 110}));
}

TEST_F(TextToolTest, KeysAtTheViewGoToTheEditField) {
  StartText();
  Click({20, 60});
  ASSERT_NE(Tool().Edit(), nullptr);
  // Opening the tool's frame may leave the focus elsewhere; the keys have to arrive at the view
  // for this test to say anything.
  view_->SetFocus();
  // Letters that would otherwise choose other tools ('b' is the brush).
  h().Type("ab", view_);
  EXPECT_EQ(view_->GetCurrentToolId(), static_cast<uint32_t>(ID_TOOL_TEXT));
  EXPECT_EQ(Tool().Edit()->GetWindowText(), "ab");
}

TEST_F(TextToolTest, TheFontButtonAsksForAFontAndKeepsIt) {
  StartText();
  ScopedAppSettings settings;
  Click({20, 60});
  ASSERT_NE(Tool().Dialog(), nullptr);
  FontChoice answer;
  answer.desc.faceName = "Sans";
  answer.desc.height = -30;
  answer.desc.weight = 700;
  answer.pointSize = 220;
  // The answer is set before the click, because the button asks for the font while the click is
  // being handled.
  h().AnswerFont(answer);
  h().ClickButton(*Tool().Dialog(), IDC_TEXT_TOOL_FONT);
  EXPECT_EQ(view_->GetTextFont().FaceName(), "Sans");
  // The choice must reach three places: the view's font, the stored settings and the dialog, where
  // the height of -30 is shown as 30 pixels.
  EXPECT_EQ(settings->Editor.LastTextFont.height, -30);
  EXPECT_EQ(Tool().Dialog()->pointSize, 220);
  EXPECT_EQ(Tool().Dialog()->GetDlgItemText(IDC_TEXT_TOOL_DESCRIPTION), "Sans Bold at 30 pixels");
  // Cancelled: the font stays, the description is rebuilt all the same.
  h().AnswerFont(std::nullopt);
  h().ClickButton(*Tool().Dialog(), IDC_TEXT_TOOL_FONT);
  EXPECT_EQ(view_->GetTextFont().FaceName(), "Sans");
}
