// The editing tool framework: how the view's mouse, keys and tool commands reach the current
// tool, the tool table with its buttons, and the brush-size step.
#include <gtest/gtest.h>

#include <string>

#include "editor/editor_res.h"
#include "editor/tools/draw_brush.h"
#include "editor/tools/selection_helper.h"
#include "tool_fixture.h"

using namespace plat;

namespace {

// The log lives outside the tools because a probe still writes to it from its destructor. It is
// shared by the tests, so SetUp empties it.
std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// A tool that writes down what reaches it.
class ProbeTool : public CStEditTool {
public:
  // The probe carries the Pen's id whichever command created it, which is how a test can see that
  // another id fell back on the Pen.
  explicit ProbeTool(CEditableZoomView* v) : CStEditTool(v, ID_TOOL_PEN) {}
  ~ProbeTool() override { Log().push_back("deleted"); }
  void OnMouseMove(int32_t bits, Point p) override {
    CStEditTool::OnMouseMove(bits, p);
    moves.push_back(p);
    moveBits.push_back(bits);
  }
  void OnButtonDown(int32_t bits, Point p) override {
    // Must be read before the base call, which starts the drag; afterwards each press would look
    // like a repeated one.
    hidden += dragging ? 0 : 1;
    CStEditTool::OnButtonDown(bits, p);
  }
  void OnCancelDrag() override {
    Log().push_back("cancel");
    CStEditTool::OnCancelDrag();
  }
  void DrawFeedback(int32_t how, CDrawDC* dc) override {
    // Only calls without a DC are logged, so ordinary painting adds no entries to the order the
    // tests check.
    if (!dc) Log().push_back("feedback");
    CStEditTool::DrawFeedback(how, dc);
  }
  std::vector<Point> moves;
  std::vector<int32_t> moveBits;
  int32_t hidden = 0;
};

std::unique_ptr<CStEditTool> MakeProbe(CEditableZoomView* v) { return std::make_unique<ProbeTool>(v); }

// A tool that only drags the selection.
class MoverTool : public CSelectionHelper<CStEditTool> {
public:
  explicit MoverTool(CEditableZoomView* v) : CSelectionHelper<CStEditTool>(v, ID_TOOL_WAND) {}
  // The base press handler is not called, so a press that starts no selection drag starts nothing
  // else. OnMouseMove then relies on moving to tell whether there is a drag to track.
  void OnButtonDown(int32_t bits, Point p) override { BeginSelectionDrag(bits, p); }
  void OnMouseMove(int32_t bits, Point p) override {
    CStEditTool::OnMouseMove(bits, p);
    if (moving) TrackSelectionDrag(p, bits);
  }
  int32_t OnButtonUp(int32_t bits, Point p) override { return EndSelectionDrag(bits, p) ? 1 : 0; }
  void OnCancelDrag() override {
    // The base cancel runs only when there was no selection drag to take back.
    if (!CancelSelectionDrag()) CStEditTool::OnCancelDrag();
  }
};

std::unique_ptr<CStEditTool> MakeMover(CEditableZoomView* v) { return std::make_unique<MoverTool>(v); }

constexpr uint32_t kToolButtons[] = {ID_TOOL_ZOOM, ID_TOOL_SELECT, ID_TOOL_SELECT_REGION, ID_TOOL_WAND,
                                     ID_TOOL_PEN,  ID_TOOL_BRUSH,  ID_TOOL_ERASER,        ID_TOOL_FILL,
                                     ID_TOOL_LINE, ID_TOOL_POLYGON, ID_TOOL_RECT,         ID_TOOL_ELLIPSE,
                                     ID_TOOL_TEXT, ID_TOOL_EYEDROPPER, ID_TOOL_CELL_SELECT, ID_TOOL_CELL_KNIFE,
                                     ID_TOOL_SCALE};

// Asks the view through its command-update route, without choosing the tool.
bool Enabled(CEditableZoomView& v, uint32_t id) {
  CmdUI ui(id);
  v.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
  return ui.IsEnabled();
}

}  // namespace

class FrameworkTest : public ToolTest {
protected:
  void SetUp() override {
    ToolTest::SetUp();
    Log().clear();
    // The factory table is not part of the fixture, so the row filled here has to be cleared again
    // in TearDown, or later tests would get the probe as their Pen.
    ASSERT_TRUE(RegisterEditTool(ID_TOOL_PEN, &MakeProbe));
  }
  void TearDown() override {
    RegisterEditTool(ID_TOOL_PEN, nullptr);
    ToolTest::TearDown();
  }
  // The cast is unchecked: call this only while the current tool was made by MakeProbe.
  ProbeTool& Probe() { return *static_cast<ProbeTool*>(view_->GetCurrentTool()); }
};

TEST_F(FrameworkTest, MovesReachTheToolOncePerImagePixelOrModifierChange) {
  CImageDocView& v = View(4);
  ASSERT_EQ(v.ZoomFactor(), 4);
  v.SwitchTool(ID_TOOL_PEN);
  const Point origin = Client({10, 10});
  // At zoom 4, offsets 0 to 15 cover image columns 10 to 13, four positions each, and one pixel
  // down stays in row 10.
  for (int32_t dx = 0; dx < 16; ++dx) MoveClient({origin.x + dx, origin.y + 1});
  ASSERT_EQ(Probe().moves.size(), 4u) << "16 screen pixels are 4 image pixels";
  EXPECT_EQ(Probe().moves.back(), (Point{13, 10}));
  // Shift pressed and let go without a move: two more calls.
  MoveClient({origin.x + 15, origin.y + 1}, kShift);
  MoveClient({origin.x + 15, origin.y + 1});
  ASSERT_EQ(Probe().moves.size(), 6u);
  EXPECT_EQ(Probe().moveBits[4], static_cast<int32_t>(kShift));
}

TEST_F(FrameworkTest, PressReleaseEscapeAndArrows) {
  CImageDocView& v = View();
  v.SwitchTool(ID_TOOL_PEN);
  ProbeTool& t = Probe();
  // A second press while dragging hides nothing again and keeps dragging.
  t.OnButtonDown(0, {5, 5});
  t.OnButtonDown(0, {6, 6});
  EXPECT_EQ(t.hidden, 1);
  EXPECT_TRUE(t.IsDragging());
  // A release with Control reports it and leaves it in the press modifiers.
  EXPECT_EQ(t.OnButtonUp(kCtrl, {7, 7}), 0x1000);
  EXPECT_EQ(t.pressBits & 0x1000, 0x1000);
  EXPECT_EQ(t.endPoint, (Point{7, 7}));
  EXPECT_EQ(t.OnButtonUp(0, {7, 7}), 0) << "a release without a press does nothing";

  // Escape: used while dragging (the drag is cancelled), not when idle.
  EXPECT_FALSE(t.OnKeyDown(VK_ESCAPE, 1, 0));
  t.OnButtonDown(0, {5, 5});
  EXPECT_TRUE(t.OnKeyDown(VK_ESCAPE, 1, 0));
  EXPECT_FALSE(t.IsDragging());

  // Arrows move a selection by 1, with Shift by 5, one undo step each; Control or Alt: nothing.
  v.SetSelectionFromRect({10, 10, 20, 20}, 0);
  const int32_t records = v.UndoList()->Count();
  struct Step {
    uint32_t key;
    int32_t bits;
    bool used;
    Point topLeft;
  };
  // Each step starts where the last one ended: (10, 10), (11, 10), (11, 15), (6, 15), (6, 14). The
  // two refused keys leave both the selection and the undo list alone, so four records are added
  // in all.
  for (const Step s : {Step{VK_RIGHT, 0, true, {11, 10}}, Step{VK_DOWN, 0x200, true, {11, 15}},
                       Step{VK_LEFT, 0x200, true, {6, 15}}, Step{VK_UP, 0, true, {6, 14}},
                       Step{VK_UP, 0x1100, false, {6, 14}}, Step{VK_UP, 0x800, false, {6, 14}}}) {
    EXPECT_EQ(t.OnKeyDown(s.key, 1, s.bits), s.used) << s.key;
    const Rect b = v.GetSelectionBounds();
    EXPECT_EQ((Point{b.left, b.top}), s.topLeft) << s.key << " " << s.bits;
  }
  EXPECT_EQ(v.UndoList()->Count(), records + 4);
}

TEST_F(FrameworkTest, ToolChangeCancelsDetachesAndDeletesInThatOrder) {
  CImageDocView& v = View();
  v.SwitchTool(ID_TOOL_PEN);
  CStEditTool* first = v.GetCurrentTool();
  // A drag must be under way, or the switch would have nothing to cancel.
  first->OnButtonDown(0, {3, 3});
  v.SwitchTool(ID_TOOL_PEN);
  EXPECT_EQ(v.GetCurrentTool(), first) << "choosing the current tool again keeps it";
  EXPECT_TRUE(first->IsDragging());
  Log().clear();
  v.SwitchTool(ID_TOOL_CELL_SELECT);
  // Only the first entry and the last two are fixed; others may come between them.
  ASSERT_GE(Log().size(), 3u);
  EXPECT_EQ(Log().front(), "cancel");
  EXPECT_EQ(Log()[Log().size() - 2], "feedback");
  EXPECT_EQ(Log().back(), "deleted");
  EXPECT_EQ(v.GetCurrentToolId(), static_cast<uint32_t>(ID_TOOL_CELL_SELECT));
  // The old tool is deleted by now, so its pointer is only compared and must not be followed.
  for (CViewTool* tool : v.Tools()) EXPECT_NE(tool, first);
}

TEST_F(FrameworkTest, EveryToolButtonIsDisabledOrMakesItsTool) {
  CImageDocView& v = View();
  // Takes out the probe that SetUp registered, so that the Pen's row is empty like those of the
  // other drawing tools.
  RegisterEditTool(ID_TOOL_PEN, nullptr);
  EXPECT_FALSE(RegisterEditTool(ID_TOOL_CELL_SELECT, &MakeProbe)) << "only the table's ids take a factory";
  for (const uint32_t id : kToolButtons) {
    const bool cellTool = id == ID_TOOL_CELL_SELECT || id == ID_TOOL_CELL_KNIFE || id == ID_TOOL_SCALE;
    EXPECT_EQ(Enabled(v, id), cellTool) << id;
    if (!Enabled(v, id)) continue;
    v.SendMessage(WM_COMMAND, id, 0);
    EXPECT_EQ(v.GetCurrentToolId(), id);
  }
  // A filled row enables its button; without a tool of its own an id falls back on the Pen.
  RegisterEditTool(ID_TOOL_PEN, &MakeProbe);
  EXPECT_TRUE(Enabled(v, ID_TOOL_PEN));
  v.SendMessage(WM_COMMAND, ID_TOOL_BRUSH, 0);
  ASSERT_NE(v.GetCurrentTool(), nullptr);
  EXPECT_EQ(v.GetCurrentToolId(), static_cast<uint32_t>(ID_TOOL_PEN));
}

TEST_F(FrameworkTest, BrushSizeSteps) {
  struct Case {
    int32_t size, n, after;
  };
  // The step depends on the size before the change: 1 up to 10, then 10, 25 from 100, 50 from 200
  // and 100 from 300. So 99 goes to 109 and 199 down to 174. Results stay within 1 to 1000: 950 +
  // 100 stops at 1000.
  for (const Case c : {Case{1, -1, 1}, Case{10, 1, 11}, Case{11, 1, 21}, Case{99, 1, 109}, Case{100, 1, 125},
                       Case{199, -1, 174}, Case{200, 1, 250}, Case{299, 1, 349}, Case{300, 1, 400},
                       Case{950, 1, 1000}, Case{5, -10, 1}}) {
    EXPECT_EQ(SteppedBrushSize(c.size, c.n), c.after) << c.size << " " << c.n;
  }
  CImageDocView& v = View();
  // Static, so that the listener can count without capturing anything; it is reset below in case
  // the test runs again in the same process.
  static int32_t heard = 0;
  heard = 0;
  const BrushChangedListener old = SetBrushChangedListener([] { ++heard; });
  CurrentBrush().size = 10;
  // The step is worked out afresh on each call, 10 to 11 and then 11 to 21, and the listener hears
  // both.
  v.StepBrushSize(1);
  v.StepBrushSize(1);
  EXPECT_EQ(CurrentBrush().size, 21);
  EXPECT_EQ(heard, 2);
  // The listener and the brush are shared beyond this view, so both are put back for later tests.
  SetBrushChangedListener(old);
  CurrentBrush() = CDrawBrush();
}

TEST_F(FrameworkTest, SelectionDragsMoveTheSelectionWithOneRecord) {
  CImageDocView& v = View();
  // TearDown clears only the Pen's row, so this one is cleared at the end of the test.
  RegisterEditTool(ID_TOOL_WAND, &MakeMover);
  v.SwitchTool(ID_TOOL_WAND);
  v.SetSelectionFromRect({10, 10, 20, 20}, 0);
  const int32_t records = v.UndoList()->Count();
  auto topLeft = [&] { return Point{v.GetSelectionBounds().left, v.GetSelectionBounds().top}; };
  Press({15, 15});
  Move({20, 16});
  Move({25, 18});
  Release({25, 18});
  // The pointer went from (15, 15) to (25, 18), so the selection moves by (10, 3) from its start;
  // the stop on the way adds nothing.
  EXPECT_EQ(topLeft(), (Point{20, 13}));
  EXPECT_EQ(v.UndoList()->Count(), records + 1);
  v.SendMessage(WM_COMMAND, 57643, 0);
  EXPECT_EQ(topLeft(), (Point{10, 10}));
  // Shift held after the press keeps the move on one axis; Escape puts the selection back
  // without a record.
  Press({15, 15});
  Move({22, 17}, kShift);
  // Of the movement (7, 2) only the larger part, 7 across, is kept.
  EXPECT_EQ(topLeft(), (Point{17, 10}));
  Key(VK_ESCAPE);
  Release({22, 17});
  EXPECT_EQ(topLeft(), (Point{10, 10}));
  // The undone first move still counts in the list, so the number stays at one more than at the
  // start; the escaped drag added none.
  EXPECT_EQ(v.UndoList()->Count(), records + 1);
  // A press away from the selection does not move it.
  Drag({50, 50}, {60, 60});
  EXPECT_EQ(topLeft(), (Point{10, 10}));
  RegisterEditTool(ID_TOOL_WAND, nullptr);
}
