// Every undo record of the image views, through the commands that make it: one record per
// action, and undone and redone twice it restores pixels, selection and cells exactly.
#include <gtest/gtest.h>

#include <functional>

#include "editor/views/cell_undo.h"
#include "editor/editor_res.h"
#include "editor/views/image_action.h"
#include "editor/views/targets.h"
#include "editor_fixture.h"
#include "foundation/lhandlestream.h"

using namespace plat;

namespace {

// What a record may change: the image, the selection, the cells and the paste mode.
struct State {
  Rect bounds;
  std::vector<uint32_t> pixels;
  Rect selection;
  std::vector<uint32_t> mask;
  // Each cell as the bytes its own Write produces, so whatever a cell stores is compared without
  // naming its fields here.
  std::vector<std::vector<uint8_t>> cells;
  int32_t drawMode = 0;
  // Compares member by member and also provides the != that RoundTrip uses.
  bool operator==(const State&) const = default;
};

// Row by row from the bounds' own top left corner, which need not be 0, 0. A missing image and one
// without pixels both give an empty list.
std::vector<uint32_t> WordsOf(const CPixMap* image) {
  std::vector<uint32_t> w;
  if (!image || !image->HasPixels()) return w;
  const Rect& b = image->GetBounds();
  for (int32_t y = b.top; y < b.bottom; ++y)
    for (int32_t x = b.left; x < b.right; ++x) w.push_back(image->GetPixelColor(x, y).Word());
  return w;
}

State Capture(CImgImportView& v) {
  State s;
  if (v.GetImage()) {
    s.bounds = v.GetImage()->GetBounds();
    s.pixels = WordsOf(v.GetImage());
  }
  s.selection = v.selection.Bounds();
  // Without a selection the mask stays empty, so two states without one compare equal here
  // whatever the mask object holds.
  if (v.HasSelection())
    for (int32_t y = s.selection.top; y < s.selection.bottom; ++y)
      for (int32_t x = s.selection.left; x < s.selection.right; ++x) s.mask.push_back(v.selection.mask.GetPixel(x, y));
  // Cells are numbered from 1 to GetCount inclusive.
  for (int32_t i = 1; i <= v.cells.GetCount(); ++i) {
    LHandleStream stream;
    v.cells.GetCell(i)->Write(stream);
    std::vector<uint8_t> bytes(static_cast<size_t>(stream.GetLength()));
    // Writing leaves the position at the end, so the stream is rewound before its bytes are read
    // back.
    stream.SetPosition(0, kStreamFromStart);
    stream.ReadRaw(bytes.data(), static_cast<int32_t>(bytes.size()));
    s.cells.push_back(bytes);
  }
  s.drawMode = v.drawMode;
  return s;
}

// An action that turns the image into an 8-bit grey copy of itself (a new image).
class GreyCopyAction : public CImageAction {
public:
  explicit GreyCopyAction(CImageActionTarget* t) : CImageAction(t, false, false, false, false) {}
  bool MakesNewImage() const override { return true; }
  CPixMap* MakeNewImage(CPixMap* image) override {
    auto grey = image->ToGrayLevels8();
    // Gives up ownership: the caller receives a raw pointer to the new image.
    return grey.release();
  }
};

}  // namespace

class UndoTest : public EditorTest {
protected:
  CImageDocView& View() {
    CImageDocView& v = MakeView(120, 100);
    v.SetImage(Pattern(40, 30));
    return v;
  }
  // The action pushes exactly one record; undo and redo, twice, give the states before and after.
  void RoundTrip(CImgImportView& v, const std::function<void()>& action, const char* what) {
    // Taken right before the action. As a finished round trip ends on a redo, several calls can be
    // chained on one view, each starting from the state the last one left.
    const State before = Capture(v);
    // The count is compared with its earlier value, not with 1, because the chained calls share
    // one undo list.
    const int32_t records = v.UndoList()->Count();
    action();
    EXPECT_EQ(v.UndoList()->Count(), records + 1) << what << ": one record";
    const State after = Capture(v);
    // An action without effect would make the undo checks below pass without proving anything.
    EXPECT_NE(after, before) << what << ": the action changed nothing";
    // The second round shows that a record still holds what it needs after it has been undone and
    // redone once.
    for (int round = 0; round < 2; ++round) {
      // A failed ASSERT leaves RoundTrip only; the calling test goes on with its next step.
      ASSERT_TRUE(v.UndoList()->Undo()) << what;
      EXPECT_EQ(Capture(v), before) << what << ": undo " << round;
      ASSERT_TRUE(v.UndoList()->Redo()) << what;
      EXPECT_EQ(Capture(v), after) << what << ": redo " << round;
    }
  }
};

TEST_F(UndoTest, ImageRecordsRestoreExactly) {
  CImageDocView& v = View();
  RoundTrip(
      v,
      [&] {
        CBufferedCanvasTarget canvas(&v);
        // Five lines through one canvas, ended by a single Finish, must come out as one record.
        for (int32_t i = 0; i < 5; ++i) canvas.DrawLine(2 + i, 3, 30, 20 + i);  // a stroke of many dabs
        canvas.Finish();
      },
      "CImageOperation");
  RoundTrip(v, [&] { v.SendMessage(WM_COMMAND, ID_ACTION_INVERT); }, "CFullImageOperation (Invert)");
  RoundTrip(v, [&] { v.SendMessage(WM_COMMAND, ID_EDIT_CLEAR); }, "CFullImageOperation (Delete)");
  RoundTrip(
      v,
      [&] {
        CImageReplaceTarget target(&v);
        GreyCopyAction action(&target);
        action.Run();
      },
      "CImageReplaceOperation");
  // The round trip ended on a redo, so the view must now hold the 8-bit copy.
  EXPECT_EQ(v.GetImage()->GetDepth(), 8);
}

TEST_F(UndoTest, SelectionRecordsRestoreExactly) {
  CImageDocView& v = View();
  // The order of these steps matters: each works on what the one before left, such as the
  // rectangle that is selected here and then moved.
  RoundTrip(v, [&] { v.SendMessage(WM_COMMAND, ID_EDIT_SELECT_ALL); }, "CSelectionOperation (Select All)");
  RoundTrip(v, [&] { v.SetSelectionFromRect({5, 5, 20, 15}, kSelectNew); }, "CSelectionOperation (a rectangle)");
  RoundTrip(v, [&] { v.MoveSelection(6, 4, false); }, "CSelectionDragOperation");
  RoundTrip(v, [&] { v.SendMessage(WM_COMMAND, ID_PASTE_TRANSPARENT); }, "CSetDrawModeOperation");
  RoundTrip(v, [&] { v.SendMessage(WM_COMMAND, ID_EDIT_CLEAR); }, "CSelectionOperation (Delete a selection)");
  RoundTrip(v, [&] { v.SendMessage(WM_COMMAND, ID_EDIT_FILL_SELECTION); }, "CFullImageOperation (Fill Selection)");
  RoundTrip(v, [&] { v.SendMessage(WM_COMMAND, ID_EDIT_DESELECT); }, "CSelectionOperation (Deselect)");
  // Copied outside the action, so that the round trip covers the paste alone. The ASSERT inside
  // the lambda leaves just the lambda, and RoundTrip then still checks the record count.
  const std::vector<uint8_t> data = v.CopyData();
  RoundTrip(v, [&] { ASSERT_TRUE(v.PastePixMapData(data, {11, 7})); }, "CPasteOperation");
}

TEST_F(UndoTest, CellRecordsRestoreExactly) {
  CImageDocView& v = View();
  for (const Rect r : {Rect{2, 2, 10, 12}, Rect{12, 3, 20, 14}, Rect{22, 1, 30, 13}})
    v.cells.AddCell(std::make_unique<CShapesInfo>(r, 0.0, 0.0, 0.0));
  // The first and the third cell are selected, with the second lying between them, so the merge
  // joins cells that are not neighbours.
  v.cells.SetCellSelected(1, true, &v);
  v.cells.SetCellSelected(3, true, &v);
  RoundTrip(v, [&] { v.MergeSelectedCells(true); }, "CShapesOperation (Merge Cells)");
  // Set directly and before the round trip, so the row is part of the state that undo has to bring
  // back.
  v.cells.ModifyCell(1)->row = 3;
  // The corners are given the wrong way round, left 30 with right 14 and top 20 with bottom 5, as
  // a drag towards the upper left would give them. It must still make one record.
  RoundTrip(v, [&] { v.SetCellBounds(2, 0, {30, 20, 14, 5}, true, true); }, "CShapeOperation");
  EXPECT_EQ(v.cells.GetCell(2)->row, 3) << "the cell stays in its row";
  RoundTrip(v, [&] { v.SetCellsScale(77.0, true); }, "CShapesInfoOperation");
  RoundTrip(v, [&] { v.SendMessage(WM_COMMAND, ID_IMAGE_BASELINE_TO_BOTTOM); }, "CShapesInfoOperation (baselines)");
  // Resizing one cell restores that cell only: a later change of another one stays.
  const Rect first = v.cells.GetCell(1)->bounds;
  v.SetCellBounds(1, 0, {3, 3, 9, 9}, false, true);
  // A direct change pushes no record, so the Undo below reaches the resize, and this baseline has
  // to survive it.
  v.cells.ModifyCell(1)->baseline = 5;
  ASSERT_TRUE(v.UndoList()->Undo());
  EXPECT_EQ(v.cells.GetCell(2)->baseline, 5);
  EXPECT_EQ(v.cells.GetCell(1)->bounds, first);
}

TEST_F(UndoTest, AValuesRecordForAnotherListAnswersFalse) {
  CImageDocView& v = View();
  v.cells.AddCell(std::make_unique<CShapesInfo>(Rect{2, 2, 10, 12}, 0.0, 0.0, 0.0));
  // Built by hand and never pushed, so that Undo can be called on it directly. It is made while
  // the list has one cell; by the time of the Undo there are two, which its values do not fit.
  CShapesInfoOperation values(&v);
  v.cells.AddCell(std::make_unique<CShapesInfo>(Rect{12, 2, 20, 12}, 0.0, 0.0, 0.0));
  EXPECT_FALSE(values.Undo());
  EXPECT_EQ(v.cells.GetCount(), 2);
}
