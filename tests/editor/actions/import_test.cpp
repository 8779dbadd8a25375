// The image-import view: its Image-menu commands and their states, cells through the clipboard,
// separation files, Crop by Selection, the layers and the cell versions of the Edit commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "editor/editor_res.h"
#include "editor/views/view_tool.h"
#include "../views/editor_fixture.h"
#include "platform/ui/clipboard.h"
#include "test_support.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

// The view the program makes; its cell tool commands make the cell tools.
using CellToolView = CImageDocView;

// Drives the import view through its menu commands and checks cells, selection, settings and undo
// records afterwards. The state checks send the view a command-update request and read the answer,
// as a menu would. The fixture builds a window, a scroller and a view with an 80 by 40 image and
// no cells; the tests add cells, queue the answer a dialog will need and then send the command.
// Cells are numbered from 1 in GetCell and SetCellSelected, but from 0 in ModifyCell.
bool Enabled(CImgImportView& v, uint32_t id) {
  CmdUI ui(id);
  v.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
  return ui.IsEnabled();
}

void AddCells(CImgImportView& v, int32_t n) {
  // Cells are 7 wide and 10 high with a gap of 3, so their left edges are 2, 12, 22 and so on. In
  // the fixture's 80 columns the eighth is the last that fits, ending at 79.
  for (int32_t i = 0; i < n; ++i)
    v.cells.AddCell(std::make_unique<CShapesInfo>(Rect{2 + 10 * i, 2, 9 + 10 * i, 12}, 0.0, 0.0, 0.0));
}

}  // namespace

class ImportTest : public EditorTest {
protected:
  CellToolView& CellView() {
    top_ = std::make_unique<Wnd>();
    top_->CreateEx(0, "view", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 300, 260}, nullptr);
    scroller_ = std::make_unique<CZoomScroller>();
    scroller_->Create("", WS_CHILD | WS_VISIBLE, top_->GetClientRect(), top_.get(), 59650);
    auto owned = std::make_unique<CellToolView>();
    // The address is taken before ownership moves to the scroller, because owned is empty after
    // the move.
    CellToolView* v = owned.get();
    // ASSERT cannot be used in a function that returns a value, so a failure is noted here and the
    // function goes on.
    EXPECT_EQ(scroller_->CreateChildren(std::move(owned), true), 0);
    v->SetImage(Pattern(80, 40));
    return *v;
  }
  lumitest::TempDir dir_;
};

TEST_F(ImportTest, ImageMenuCommandsEnableAsStated) {
  CellToolView& v = CellView();
  struct Row {
    uint32_t id;
    // One column for each state, in the order in which the test reaches them. The three cells stay
    // once added, so the last column means a pixel selection on top of cells, none of them
    // selected.
    bool empty, cells, cellSelected, pixelSelection;
  };
  // Enabled with: nothing; cells; a selected cell; a pixel selection and cells.
  const Row rows[] = {
      {ID_IMAGE_MERGE_CELLS, false, false, true, false},
      {ID_IMAGE_CELL_FROM_SELECTION, false, false, false, true},
      {ID_IMAGE_SELECTION_FROM_CELL, false, false, true, false},
      {ID_IMAGE_SAVE_SEPARATION, false, true, true, true},
      {ID_IMAGE_LOAD_SEPARATION, true, true, true, true},
      {ID_IMAGE_DETECT_BOXES, false, true, true, true},
      {ID_IMAGE_BASELINE_SEARCH, false, true, true, true},
      {ID_IMAGE_BASELINE_TO_BOTTOM, false, true, true, true},
      {ID_IMAGE_ALIGN_TOP, false, false, true, false},
      {ID_IMAGE_ALIGN_AUTO, false, false, true, false},
      {ID_IMAGE_MASK_FROM_SELECTION, false, false, false, true},
      {ID_IMAGE_MASK_REMOVE, false, true, true, true},
      {ID_CELLS_AUTO_SCALE, false, true, true, true},
      {ID_CELLS_SCALE_FIELD, true, true, true, true},
      {ID_IMAGE_CROP, false, false, false, true},  // crops to the pixel selection
      {ID_IMAGE_SEPARATE_SHAPES, true, true, true, true},
  };
  auto check = [&](int column, const char* state) {
    for (const Row& r : rows) {
      const bool expected = column == 0 ? r.empty : column == 1 ? r.cells : column == 2 ? r.cellSelected : r.pixelSelection;
      EXPECT_EQ(Enabled(v, r.id), expected) << r.id << " with " << state;
    }
  };
  check(0, "nothing");
  // A tool shows enabled only where the view makes it.
  EXPECT_TRUE(Enabled(v, ID_TOOL_CELL_KNIFE));
  EXPECT_FALSE(Enabled(v, ID_TOOL_PEN));
  AddCells(v, 3);
  check(1, "cells");
  v.cells.SetCellSelected(2, true, &v);
  check(2, "a selected cell");
  // A cell still selected would spoil the last column, where Merge Cells and the align commands
  // must be disabled.
  v.cells.DeselectAll();
  v.SetSelectionFromRect({1, 1, 20, 20}, kSelectNew);
  check(3, "a pixel selection");
  // The layers show their flags.
  CmdUI layer(ID_LAYER_CELLS);
  v.OnCmdMsg(ID_LAYER_CELLS, CN_UPDATE_COMMAND_UI, &layer, nullptr);
  EXPECT_EQ(layer.Check(), 1);
  EXPECT_FALSE(Enabled(v, ID_LAYER_OUTLINE)) << "no outline to show";
  // While a cell tool is active the Edit commands follow the cells.
  v.SendMessage(WM_COMMAND, ID_EDIT_DESELECT);
  v.SendMessage(WM_COMMAND, ID_TOOL_CELL_SELECT);
  ASSERT_TRUE(v.IsCellToolActive());
  // There are cells but none is selected, so Select All has something to do while Copy and
  // Deselect have not.
  EXPECT_TRUE(Enabled(v, ID_EDIT_SELECT_ALL));
  EXPECT_FALSE(Enabled(v, ID_EDIT_COPY));
  EXPECT_FALSE(Enabled(v, ID_EDIT_DESELECT));
  v.cells.SetCellSelected(1, true, &v);
  EXPECT_TRUE(Enabled(v, ID_EDIT_COPY));
  EXPECT_TRUE(Enabled(v, ID_EDIT_SELECT_INVERSE));
  EXPECT_TRUE(Enabled(v, ID_EDIT_CLEAR));
  // Choosing the knife deselects every cell.
  v.SendMessage(WM_COMMAND, ID_TOOL_CELL_KNIFE);
  EXPECT_FALSE(v.cells.HasSelection());
}

TEST_F(ImportTest, CellsTravelThroughTheClipboard) {
  CellToolView& v = CellView();
  AddCells(v, 3);
  // ModifyCell counts from 0, so this is the cell GetCell calls 2, one of the two copied below.
  // That is why its baseline turns up in pasted cell 5.
  v.cells.ModifyCell(1)->baseline = 11;
  v.SendMessage(WM_COMMAND, ID_TOOL_CELL_SELECT);
  v.cells.SetCellSelected(2, true, &v);
  v.cells.SetCellSelected(3, true, &v);
  v.SendMessage(WM_COMMAND, ID_EDIT_COPY);
  ASSERT_TRUE(IsClipboardFormatAvailable(CellsClipboardFormat()));
  EXPECT_TRUE(Enabled(v, ID_EDIT_PASTE));
  v.SendMessage(WM_COMMAND, ID_EDIT_PASTE);
  ASSERT_EQ(v.cells.GetCount(), 5);
  EXPECT_EQ(v.UndoList()->Count(), 1);
  // Last selected first, as they were copied.
  EXPECT_EQ(v.cells.GetCell(4)->bounds, v.cells.GetCell(3)->bounds);
  EXPECT_EQ(v.cells.GetCell(5)->bounds, v.cells.GetCell(2)->bounds);
  EXPECT_EQ(v.cells.GetCell(5)->baseline, 11);
  ASSERT_TRUE(v.UndoList()->Undo());
  EXPECT_EQ(v.cells.GetCount(), 3);
  // Cut takes them out with one record.
  v.cells.SetCellSelected(1, true, &v);
  v.SendMessage(WM_COMMAND, ID_EDIT_CUT);
  EXPECT_EQ(v.cells.GetCount(), 2);
  ASSERT_TRUE(v.UndoList()->Undo());
  EXPECT_EQ(v.cells.GetCount(), 3);
  // Bytes that do not read as cells paste nothing and leave no record.
  const int32_t records = v.UndoList()->Count();
  EXPECT_FALSE(v.PasteCellsData({0x53, 0x68, 0x70, 0x73, 0, 0, 0, 0xff, 0xff, 0xff}));
  EXPECT_EQ(v.cells.GetCount(), 3);
  EXPECT_EQ(v.UndoList()->Count(), records);
}

TEST_F(ImportTest, WithoutCellsOnTheClipboardPasteTakesTheImage) {
  CellToolView& v = CellView();
  v.SendMessage(WM_COMMAND, ID_EDIT_COPY);
  // With no cells in the view, Copy takes the image instead, so the paste ends as a pixel
  // selection and adds no cell.
  ASSERT_FALSE(IsClipboardFormatAvailable(CellsClipboardFormat()));
  v.SendMessage(WM_COMMAND, ID_EDIT_PASTE);
  EXPECT_TRUE(v.HasSelection());
  EXPECT_EQ(v.cells.GetCount(), 0);
}

TEST_F(ImportTest, SeparationFilesSaveAndLoad) {
  CellToolView& v = CellView();
  AddCells(v, 3);
  v.cells.ModifyCell(2)->baseline = 9.5;
  const std::string path = (dir_.path() / "cells.sep").string();
  h().AnswerFile({path});
  v.SendMessage(WM_COMMAND, ID_IMAGE_SAVE_SEPARATION);
  ASSERT_TRUE(fs::exists(path));
  // Emptied so that the three cells found later must have come from the file. This leaves no undo
  // record: the count of 1 after loading belongs to the load.
  v.cells.DeleteAllCells();
  h().AnswerFile({path});
  v.SendMessage(WM_COMMAND, ID_IMAGE_LOAD_SEPARATION);
  ASSERT_EQ(v.cells.GetCount(), 3);
  EXPECT_EQ(v.cells.GetCell(3)->baseline, 9.5);
  EXPECT_EQ(v.UndoList()->Count(), 1);
  // Cancel in the dialog changes nothing and pushes nothing.
  h().CancelFile();
  v.SendMessage(WM_COMMAND, ID_IMAGE_LOAD_SEPARATION);
  EXPECT_EQ(v.UndoList()->Count(), 1);
  // A damaged file: the read error is shown, and cells, undo list and document stay.
  const std::string bad = (dir_.path() / "bad.sep").string();
  {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Half of a good file begins as it should and then ends too early, so the read has to fail for
    // want of data.
    bytes.resize(bytes.size() / 2);
    std::ofstream(bad, std::ios::binary) << bytes;
  }
  h().AnswerFile({bad});
  h().AnswerDialog(IDOK);
  v.SendMessage(WM_COMMAND, ID_IMAGE_LOAD_SEPARATION);
  EXPECT_NE(h().AskedSoFar().back().text.find("Cannot read from the file"), std::string::npos);
  EXPECT_EQ(v.cells.GetCount(), 3);
  EXPECT_EQ(v.UndoList()->Count(), 1);
}

TEST_F(ImportTest, CropBySelectionAsksFirstWhenThereAreCells) {
  CellToolView& v = CellView();
  AddCells(v, 2);
  v.SetSelectionFromRect({10, 5, 50, 30}, kSelectNew);
  const std::vector<uint32_t> before = Words(*v.GetImage());
  const int32_t records = v.UndoList()->Count();
  h().AnswerDialog(IDCANCEL);
  v.SendMessage(WM_COMMAND, ID_IMAGE_CROP);
  EXPECT_NE(h().AskedSoFar().back().text.find("All separation information will be lost"), std::string::npos);
  EXPECT_EQ(Words(*v.GetImage()), before);
  EXPECT_EQ(v.cells.GetCount(), 2);
  EXPECT_TRUE(v.HasSelection());
  EXPECT_EQ(v.UndoList()->Count(), records);
  h().AnswerDialog(IDOK);
  v.SendMessage(WM_COMMAND, ID_IMAGE_CROP);
  // 50 - 10 = 40 wide and 30 - 5 = 25 high; the cropped image starts at 0, 0 again.
  EXPECT_EQ(v.GetImage()->GetBounds(), (Rect{0, 0, 40, 25}));
  EXPECT_EQ(v.cells.GetCount(), 0);
  EXPECT_FALSE(v.HasSelection());
  EXPECT_EQ(v.UndoList()->Count(), records + 1) << "one step";
  // The crop's single record covers image, cells and selection, so one undo must bring back all
  // three.
  ASSERT_TRUE(v.UndoList()->Undo());
  EXPECT_EQ(Words(*v.GetImage()), before);
  EXPECT_EQ(v.cells.GetCount(), 2);
  EXPECT_EQ(v.selection.Bounds(), (Rect{10, 5, 50, 30}));
}

TEST_F(ImportTest, MakeCellFromSelectionIsOneStep) {
  CellToolView& v = CellView();
  v.SetSelectionFromRect({10, 5, 30, 25}, kSelectNew);
  const int32_t records = v.UndoList()->Count();
  v.SendMessage(WM_COMMAND, ID_IMAGE_CELL_FROM_SELECTION);
  ASSERT_EQ(v.cells.GetCount(), 1);
  EXPECT_EQ(v.cells.GetCell(1)->bounds, (Rect{10, 5, 30, 25}));
  EXPECT_FALSE(v.HasSelection());
  // The new cell and the dropped selection share one record; with two, the single undo below would
  // bring back just one of them.
  EXPECT_EQ(v.UndoList()->Count(), records + 1);
  ASSERT_TRUE(v.UndoList()->Undo());
  EXPECT_EQ(v.cells.GetCount(), 0);
  EXPECT_EQ(v.selection.Bounds(), (Rect{10, 5, 30, 25}));
}

TEST_F(ImportTest, LayerTogglesWriteTheirSettings) {
  CellToolView& v = CellView();
  struct Layer {
    uint32_t id;
    // Points into the live settings, so the value read after the command is the one the command
    // wrote.
    int32_t* setting;
  };
  for (const Layer l : {Layer{ID_LAYER_GRID, &settings_->Editor.ShowGrid},
                        Layer{ID_LAYER_OUTLINE, &settings_->Editor.ShowOutline},
                        Layer{ID_LAYER_BASELINE, &settings_->Editor.GlyphBaseline},
                        Layer{ID_LAYER_CELLS, &settings_->ImageImport.ShowCells},
                        Layer{ID_LAYER_MASKS, &settings_->ImageImport.ShowMask}}) {
    const int32_t was = *l.setting;
    v.SendMessage(WM_COMMAND, l.id);
    // The command stores exactly 0 or 1: any value other than 0 turns into 0, and 0 turns into 1.
    EXPECT_EQ(*l.setting, was ? 0 : 1) << l.id;
  }
  EXPECT_EQ(v.ShowsOutline(), settings_->Editor.ShowOutline != 0);
  // The next view starts the same way.
  CImageDocView next;
  // A fresh view takes its layer flags from the settings when it is constructed, before any
  // message reaches it.
  EXPECT_EQ(next.showCells, settings_->ImageImport.ShowCells);
  EXPECT_EQ(next.showGrid, settings_->Editor.ShowGrid);
}

TEST_F(ImportTest, TheSavedCellSelectionGrowsWithTheList) {
  CellToolView& v = CellView();
  // 66000 cells go past 65535, the highest number that 16 bits can hold.
  for (int32_t i = 0; i < 66000; ++i) v.cells.AddCell(std::make_unique<CShapesInfo>(Rect{0, 0, 2, 2}, 0.0, 0.0, 0.0));
  v.cells.SetCellSelected(65999, true, &v);
  v.SaveSelection();
  // Bits are addressed by cell number, which starts at 1, so reaching cell 66000 takes bits 0 to
  // 66000, 66001 in all.
  EXPECT_GE(v.savedSelection.GetCount(), 66001);
  EXPECT_TRUE(v.savedSelection.GetBit(65999));
  // Toggling against the saved bits reaches cells past the old fixed size.
  v.SelectByRegion({50, 50, 60, 60}, 1);
  // The cells lie within 0 to 2 and the region starts at 50, so it touches none of them; cell
  // 65999 stays selected because its saved bit says so.
  EXPECT_TRUE(v.cells.IsSelected(65999));
}
