// Image > Separate Shapes from the view's command on sheets of letters: the dialogs answered by
// control id, the cells against the library's own run, the preview's timing and zoom, Cancel,
// undo, the tool, and the cells through the document file.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <utility>

#include "editor/editor_res.h"
#include "editor/separate_shapes.h"
#include "editor_fixture.h"
#include "imagedoc/document_file.h"
#include "imagedoc/raster_converters.h"
#include "outlineview/outline_contour.h"
#include "platform/core/tick_count.h"
#include "platform/ui/ui_testing.h"
#include "platform/ui/wnd.h"
#include "test_support.h"
#include "text_sheets.h"

using namespace plat;
using textsheets::CSheet;

namespace {

// Three lines in two families, kept apart so that no two letters' boxes overlap.
std::unique_ptr<CSheet> Page() {
  auto sheet = std::make_unique<CSheet>(760, 300);
  const int32_t sizes[] = {48, 64, 40};
  int32_t baseline = 0;
  for (int32_t line = 0; line < 3; ++line) {
    // The baselines come to 78, 172 and 242 on a sheet 300 high. That leaves a free strip at the
    // bottom, where the one-bit test puts its spots.
    baseline += sizes[line] + 30;
    // The spacing argument grows with the letters: 48 / 6 = 8, 64 / 6 = 10 and 40 / 6 = 6.
    sheet->Text(line == 1 ? textsheets::kLiberationSerif : textsheets::kDejaVuSans, sizes[line], 30, baseline,
                U"quartz wok fig! jumpy", sizes[line] / 6, line);
  }
  return sheet;
}

// The tests on lettered sheets skip themselves without these fonts, as the page cannot be drawn as
// intended.
bool FontsThere() { return CSheet::FontsThere({textsheets::kDejaVuSans, textsheets::kLiberationSerif}); }

// The part of a cell that the tests compare. The baseline is compared as an exact double, with no
// tolerance, so both sides have to come from the same calculation or from a lossless copy.
struct CellRecord {
  Rect bounds;
  double baseline;
  int32_t row;
  bool operator==(const CellRecord&) const = default;
};

std::vector<CellRecord> Cells(const CShapesList& list) {
  std::vector<CellRecord> r;
  // Cells are numbered from 1, so the loop includes GetCount() itself.
  for (int32_t i = 1; i <= list.GetCount(); ++i) {
    const CShapesInfo& c = *list.GetCell(i);
    r.push_back({c.bounds, c.baseline, c.row});
  }
  return r;
}

// The image written in a format and opened again, as the user's file would be.
std::unique_ptr<CPixMap> ThroughFile(const CPixMap& image, const std::filesystem::path& path) {
  std::unique_ptr<CImageFileConverter> c;
  const std::string ext = path.extension().string();
  // The extension picks the converter, and whatever is neither .png nor .jpg is written as TIFF.
  if (ext == ".png") c = std::make_unique<CPNGFileConverter>();
  else if (ext == ".jpg") c = std::make_unique<CJPEGFileConverter>();
  else c = std::make_unique<CTIFFFileConverter>();
  // A failed write is reported with its path, but the read is still tried; the callers check the
  // result for null.
  EXPECT_EQ(c->WritePixMap(path.string(), image), 0) << path;
  return c->ReadPixMap(path.string());
}

void Select(Wnd& dlg, uint32_t id, int32_t index) {
  auto* combo = dynamic_cast<ComboBox*>(dlg.GetDlgItem(id));
  // A failed ASSERT leaves only this helper. The calling script goes on with its next step, so one
  // wrong id can bring further failures after it.
  ASSERT_NE(combo, nullptr) << id;
  combo->SetCurSel(index);
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

void Check(Wnd& dlg, uint32_t id, bool on) {
  auto* b = dynamic_cast<Button*>(dlg.GetDlgItem(id));
  ASSERT_NE(b, nullptr) << id;
  // The state is set first and the click reported afterwards, so the handler already finds the new
  // state when it runs.
  b->SetCheck(on ? 1 : 0);
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(b));
}

}  // namespace

// Runs the command on a view with the dialogs answered by script. An answer has to be queued
// before the command is sent, because the dialog opens and closes while the command is being
// handled. The choices made in the dialog end up in settings_->Autosplit, and the tests hand that
// same block to the library to get the cells they expect.
class SeparateTest : public EditorTest {
protected:
  // Runs Image > Separate Shapes with the full dialog answered: method, threshold, skip noise,
  // baselines.
  void SeparateFull(CImageDocView& v, int32_t method, int32_t threshold, bool skip, bool baselines) {
    h().ScriptDialog(
        [&](Wnd& w) {
          EXPECT_NE(w.GetDlgItem(IDC_SEP_THRESHOLD), nullptr);
          // Methods count from 1 and list entries from 0, so method 4 is entry 3.
          Select(w, IDC_SEP_METHOD, method - 1);
          w.SetDlgItemText(IDC_SEP_THRESHOLD, std::to_string(threshold));
          Check(w, IDC_SEP_SKIP, skip);
          Check(w, IDC_SEP_BASELINES, baselines);
          h().ClickButton(w, IDOK);
        },
        "Separate Shapes");
    v.SendMessage(WM_COMMAND, ID_IMAGE_SEPARATE_SHAPES);
  }
  lumitest::TempDir dir_;
};

TEST_F(SeparateTest, TheViewsCellsAreTheLibrarysOnGreyInvertedAndTurnedNoisySheets) {
  if (!FontsThere()) GTEST_SKIP() << "fonts not installed";
  const auto sheet = Page();
  struct Case {
    const char* name;
    std::unique_ptr<CPixMap> image;
    int32_t inverted;
  };
  std::vector<Case> cases;
  cases.push_back({"grey PNG", ThroughFile(*sheet->Grey(), dir_ / "grey.png"), 0});
  cases.push_back({"inverted PNG", ThroughFile(*sheet->Grey(true), dir_ / "inverted.png"), 1});
  {
    // Turned by a little shear and sprinkled with dust, in colour.
    auto colour = std::make_unique<CPixMap>(Rect{0, 0, sheet->Width(), sheet->Height()}, 32);
    // A fixed seed gives the same noise and dust on every run, so a failure can be repeated.
    std::mt19937 rng(3);
    for (int32_t y = 0; y < sheet->Height(); ++y)
      for (int32_t x = 0; x < sheet->Width(); ++x) {
        // x / 150 runs from 0 to 5 over the 760 columns, so the shift goes from -2 to 3 rows, one
        // more every 150 columns. The clamp keeps the first and last rows from reading outside the
        // sheet.
        const int32_t sy = std::clamp(y + x / 150 - 2, 0, sheet->Height() - 1);
        // Adds 0 to 19 of noise to the darkness: blank paper ends between 255 and 236, and full
        // ink stays at 255 darkness through the limit.
        const int32_t d = std::min(255, sheet->darkness[static_cast<size_t>(sy) * sheet->Width() + x] + int32_t(rng() % 20));
        const auto g = static_cast<uint32_t>(255 - d);
        colour->SetPixel(x, y, 0xff000000u | g << 16 | g << 8 | g);
      }
    for (int32_t k = 0; k < 150; ++k) {
      // Each speck is two pixels wide. With x below 740, x + 1 stays well inside the 760 columns.
      const int32_t x = int32_t(rng() % 740), y = int32_t(rng() % 290);
      colour->SetPixel(x, y, 0xff000000u);
      colour->SetPixel(x + 1, y, 0xff000000u);
    }
    cases.push_back({"turned and noisy JPEG", ThroughFile(*colour, dir_ / "turned.jpg"), 0});
  }
  std::vector<CellRecord> greyCells;
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.image, nullptr);
    CImageDocView& v = MakeView(400, 300);
    // The view gets a copy, since the case's own image is needed again for the library's run.
    v.SetImage(std::make_unique<CPixMap>(*c.image, true));
    // SeparateFull leaves the inverted box alone, so the mode has to be in the settings before the
    // dialog opens.
    settings_->Autosplit.AdjustScale = c.inverted;
    SeparateFull(v, 4, 50, true, true);
    CShapesList expected;
    // OK has left the dialog's choices in the settings, so the library works with the same options
    // as the view did.
    textsheets::SeparateSheet(*c.image, expected, settings_->Autosplit);
    // Two empty lists would compare equal, so a minimum is asked for. The text has 18 letters and
    // marks, 54 on three lines, which leaves some room for cells that join.
    EXPECT_GT(expected.GetCount(), 40);
    EXPECT_EQ(Cells(v.cells), Cells(expected));
    EXPECT_EQ(v.cells.inverted, c.inverted);
    // Inverted mode on the white-on-black page finds the cells of the plain page.
    if (std::string(c.name) == "grey PNG") greyCells = Cells(v.cells);
    if (c.inverted) {
      EXPECT_EQ(Cells(v.cells), greyCells);
    }
    EXPECT_EQ(CurrentToolId(), static_cast<uint32_t>(ID_TOOL_CELL_SELECT));
    // Closes this case's windows before the next case makes its own view.
    scroller_->DestroyWindow();
    top_->DestroyWindow();
  }
}

TEST_F(SeparateTest, TheDialogWritesTheSettingsAsTheUserGoesAndTheSliderAndFieldFollowEachOther) {
  CImageDocView& v = MakeView(300, 200);
  v.SetImage(Pattern(120, 80));
  h().ScriptDialog(
      [&](Wnd& w) {
        auto& dlg = dynamic_cast<CSeparateShapesDialog&>(w);
        EXPECT_FALSE(w.GetDlgItem(IDC_WHOLE_FONT)->IsWindowVisible());
        EXPECT_FALSE(w.GetDlgItem(IDC_THRESHOLD_COLOR)->IsWindowVisible());
        EXPECT_EQ(w.GetDlgItem(IDC_SEP_MASK_LABEL)->GetFont()->Desc().weight, FW_BOLD);
        // The field takes a sum: 30+5 is stored as 35 and moves the slider, all before OK.
        w.SetDlgItemText(IDC_SEP_THRESHOLD, "30+5");
        EXPECT_EQ(settings_->Autosplit.Threshold, 35);
        EXPECT_EQ(dlg.slider.GetPos(), 35);
        // A value above the range is held to 100 in the settings.
        w.SetDlgItemText(IDC_SEP_THRESHOLD, "250");
        EXPECT_EQ(settings_->Autosplit.Threshold, 100);
        // The move is followed by the scroll message that a user's drag would send, and that
        // message carries the value into the field and the settings.
        dlg.slider.SetPos(20, true);
        w.SendMessage(WM_HSCROLL, TB_THUMBPOSITION, reinterpret_cast<LPARAM>(&dlg.slider));
        EXPECT_EQ(w.GetDlgItemText(IDC_SEP_THRESHOLD), "20");
        // Writing the field in turn feeds the slider; the position has to come out of that round
        // trip unchanged.
        EXPECT_EQ(dlg.slider.GetPos(), 20);
        EXPECT_EQ(settings_->Autosplit.Threshold, 20);
        // Entry 2 is threshold mode 3, the one shown here to bring up the colour control.
        Select(w, IDC_SEP_THRESHOLD_BY, 2);
        EXPECT_TRUE(w.GetDlgItem(IDC_THRESHOLD_COLOR)->IsWindowVisible());
        EXPECT_EQ(settings_->Autosplit.ThrMode, 3);
        for (int32_t m = 1; m <= 4; ++m) {
          Select(w, IDC_SEP_METHOD, m - 1);
          // The button for more options is enabled for method 4 alone.
          EXPECT_EQ(w.GetDlgItem(IDC_SEP_MORE)->IsWindowEnabled(), m == 4) << m;
          EXPECT_EQ(settings_->Autosplit.Method, m);
        }
        Check(w, IDC_SEP_INVERTED, true);
        EXPECT_EQ(settings_->Autosplit.AdjustScale, 1);
        h().ClickButton(w, IDCANCEL);
      },
      "Separate Shapes");
  v.SendMessage(WM_COMMAND, ID_IMAGE_SEPARATE_SHAPES);
  // Cancel put the block back and separated nothing.
  EXPECT_EQ(settings_->Autosplit, SAutosplitOptions{});
  EXPECT_EQ(v.cells.GetCount(), 0);
  // A cancelled command must leave no empty step for the user to undo.
  EXPECT_EQ(v.UndoList()->Count(), 0);
}

TEST_F(SeparateTest, CancelAfterMoreOptionsRestoresThemButTheShortDialogKeepsThem) {
  CImageDocView& v = MakeView(300, 200);
  v.SetImage(Pattern(120, 80));
  // Answers the options dialog for both halves of the test. Turning merging off disables only the
  // merge area, while turning the smart switch off disables the stack box and its area. Both are
  // switched on again before the end, so the merge area of 80 is the value the test then follows.
  auto options = [&](Wnd& w) {
    EXPECT_TRUE(w.GetDlgItem(IDC_SEP_MERGE_AREA)->IsWindowEnabled());
    Check(w, IDC_SEP_MERGE, false);
    EXPECT_FALSE(w.GetDlgItem(IDC_SEP_MERGE_AREA)->IsWindowEnabled());
    EXPECT_TRUE(w.GetDlgItem(IDC_SEP_STACK_AREA)->IsWindowEnabled());
    Check(w, IDC_SEP_SMART, false);
    EXPECT_FALSE(w.GetDlgItem(IDC_SEP_STACK)->IsWindowEnabled());
    EXPECT_FALSE(w.GetDlgItem(IDC_SEP_STACK_AREA)->IsWindowEnabled());
    Check(w, IDC_SEP_SMART, true);
    Check(w, IDC_SEP_MERGE, true);
    w.SetDlgItemText(IDC_SEP_MERGE_AREA, "80");
    h().ClickButton(w, IDOK);
  };
  h().ScriptDialog(
      [&](Wnd& w) {
        // This click opens the options dialog inside the first one, and that dialog takes the next
        // queued answer. The scripts are therefore queued in the order in which the dialogs open.
        h().ClickButton(w, IDC_SEP_MORE);
        EXPECT_EQ(settings_->Autosplit.IntersectionArea, 80);
        h().ClickButton(w, IDCANCEL);
      },
      "Separate Shapes");
  h().ScriptDialog(options, "Separate Shapes Options");
  v.SendMessage(WM_COMMAND, ID_IMAGE_SEPARATE_SHAPES);
  // The accepted 80 is gone: Cancel in the full dialog restores the whole block as it was on
  // opening, including what the inner dialog changed.
  EXPECT_EQ(settings_->Autosplit.IntersectionArea, 50);

  // The short dialog of a 1-bit image: no threshold; its Cancel keeps an accepted options
  // dialog.
  v.SetImage(Pattern(120, 80, 1));
  h().ScriptDialog(
      [&](Wnd& w) {
        EXPECT_EQ(w.GetDlgItem(IDC_SEP_THRESHOLD), nullptr);
        EXPECT_EQ(w.GetDlgItem(IDC_PREVIEW), nullptr);
        // Method 3 disables the button, so method 4 has to be chosen again before it can be
        // clicked.
        Select(w, IDC_SEP_METHOD, 2);
        EXPECT_FALSE(w.GetDlgItem(IDC_SEP_MORE)->IsWindowEnabled());
        Select(w, IDC_SEP_METHOD, 3);
        h().ClickButton(w, IDC_SEP_MORE);
        h().ClickButton(w, IDCANCEL);
      },
      "Separate Shapes");
  h().ScriptDialog(options, "Separate Shapes Options");
  v.SendMessage(WM_COMMAND, ID_IMAGE_SEPARATE_SHAPES);
  // The same steps as before end with 80 here instead of 50.
  EXPECT_EQ(settings_->Autosplit.IntersectionArea, 80);
  EXPECT_EQ(v.cells.GetCount(), 0);
}

TEST_F(SeparateTest, OneBitSheetUndoToolAndTheDocumentFile) {
  if (!FontsThere()) GTEST_SKIP() << "fonts not installed";
  const auto sheet = Page();
  CPixMap mono({0, 0, sheet->Width(), sheet->Height()}, 1);
  sheet->Grey()->ConvertInto(mono, SColorThreshold{});
  // Spots of 15 pixels under the last line go with the default minimum of 16, from the cells
  // as from the image. (Added to the sheet: setting a rectangle would make it the whole mask.)
  for (int32_t k = 0; k < 5; ++k) mono.AddFilledRect({20 + 30 * k, 285, 25 + 30 * k, 288});
  // A G4 TIFF, as scanners write them.
  const std::unique_ptr<CPixMap> opened = ThroughFile(mono, dir_ / "sheet.tif");
  ASSERT_NE(opened, nullptr);
  ASSERT_EQ(opened->GetDepth(), 1);
  // The picture must come back from the file bit for bit, since the expected cells are worked out
  // from mono while the view works on the opened copy.
  ASSERT_EQ(Words(*opened), Words(mono));
  CImageDocView& v = MakeView(400, 300);
  v.SetImage(std::make_unique<CPixMap>(*opened, true));
  // An existing cell gives Undo something to bring back; with an empty list, a plain clearing
  // would pass as well.
  v.cells.AddCell(std::make_unique<CShapesInfo>(Rect{5, 5, 25, 25}, 20.0, 0.0, 0.0));
  const auto before = Cells(v.cells);
  h().ScriptDialog(
      [&](Wnd& w) {
        EXPECT_EQ(w.GetDlgItem(IDC_SEP_THRESHOLD), nullptr);
        h().ClickButton(w, IDOK);
      },
      "Separate Shapes");
  v.SendMessage(WM_COMMAND, ID_IMAGE_SEPARATE_SHAPES);
  CShapesList expected;
  textsheets::SeparateSheet(mono, expected, settings_->Autosplit);
  EXPECT_EQ(Cells(v.cells), Cells(expected));
  // The spots begin at row 285, so a cell reaching past 280 would show that one of them was kept.
  for (int32_t i = 1; i <= v.cells.GetCount(); ++i) EXPECT_LT(v.cells.GetCell(i)->bounds.bottom, 280);
  EXPECT_EQ(CurrentToolId(), static_cast<uint32_t>(ID_TOOL_CELL_SELECT));
  // The image itself is untouched.
  EXPECT_EQ(Words(*v.GetImage()), Words(mono));

  const std::filesystem::path file = dir_ / "sheet.lt";
  ASSERT_EQ(WriteDocumentFile(file.string(), v.GetImage(), &v.cells, v.GetOutline(), v.GetOutlineScale()), 0);
  CPixMap image;
  CShapesList read;
  COutlineContour outline;
  int32_t scale = 0;
  ASSERT_EQ(ReadDocumentFile(file.string(), &image, &read, &outline, scale,
                             DocumentPart::image | DocumentPart::cells | DocumentPart::outline),
            0);
  // Compares the baselines as exact doubles too, so the file has to keep them without rounding.
  EXPECT_EQ(Cells(read), Cells(v.cells));

  // One step has to be enough. It comes after the file check because it takes the separated cells
  // out of the view.
  ASSERT_TRUE(v.UndoList()->Undo());
  EXPECT_EQ(Cells(v.cells), before);
}

TEST_F(SeparateTest, ThePreviewFollowsThePauseAfterTheLastEditNotTheHeldButton) {
  if (!FontsThere()) GTEST_SKIP() << "fonts not installed";
  const auto sheet = Page();
  CImageDocView& v = MakeView(400, 300);
  v.SetImage(sheet->Grey());
  h().ScriptDialog(
      [&](Wnd& w) {
        auto& dlg = dynamic_cast<CSeparateShapesDialog&>(w);
        CActionPreview& p = dlg.sampled;
        ASSERT_NE(p.preview, nullptr);
        // Opening counts as a change: previewed once after the pause.
        const int32_t start = p.updates;
        // The pause has to be longer than 30 ms, so 31 is the shortest wait that brings an update.
        h().Advance(31);
        dlg.ContinueModal();
        EXPECT_EQ(p.updates, start + 1);
        ASSERT_NE(p.result, nullptr);
        EXPECT_EQ(p.result->GetDepth(), 1);
        // The preview is the thresholded picture of what the window shows (and around it).
        CPixMap mask(p.result->GetBounds(), 1);
        // Cuts the same rectangle out of the sheet, so that both masks cover the same pixels and
        // can be compared word by word.
        CPixMap part(*sheet->Grey(), &p.result->GetBounds(), true);
        MakeSeparationMask(part, mask, settings_->Autosplit);
        EXPECT_EQ(Words(*p.result), Words(mask));

        w.SetDlgItemText(IDC_SEP_THRESHOLD, "70");
        h().Advance(30);
        dlg.ContinueModal();
        EXPECT_EQ(p.updates, start + 1);  // 30 ms is not yet a pause
        SetKeyState(VK_LBUTTON, true);
        // 35 ms have now passed since the edit, so the held button is all that keeps the update
        // back.
        h().Advance(5);
        dlg.ContinueModal();
        EXPECT_EQ(p.updates, start + 1);  // never while the button is held
        SetKeyState(VK_LBUTTON, false);
        // The clock does not move after the release: the pause is already over and the update
        // comes at the next turn.
        dlg.ContinueModal();
        EXPECT_EQ(p.updates, start + 2);
        h().Advance(100);
        dlg.ContinueModal();
        EXPECT_EQ(p.updates, start + 2);  // once per burst

        {
          w.Invalidate();
          const std::unique_ptr<Surface> shot = h().Render(w);
          ASSERT_NE(shot, nullptr);
          EXPECT_TRUE(WritePng(*shot, lumitest::ArtifactsDir() /
                                          (std::string("road_a_separate_dialog_") + uitest::PlatformName() + ".png")));
        }
        // The zoom buttons show magnifiers and say what they do.
        for (auto [id, tip] : {std::pair{IDC_ZOOM_IN, "Zoom In"}, std::pair{IDC_ZOOM_OUT, "Zoom Out"}}) {
          auto* button = dynamic_cast<Button*>(w.GetDlgItem(id));
          ASSERT_NE(button, nullptr);
          EXPECT_EQ(button->GetWindowText(), "");
          EXPECT_EQ(uitest::HoverTip(*button, {4, 4}), tip);
        }
        h().ClickButton(w, IDC_ZOOM_CAPTION);
        EXPECT_EQ(w.GetDlgItemText(IDC_ZOOM_CAPTION), "100%");
        h().ClickButton(w, IDC_ZOOM_IN);
        EXPECT_EQ(w.GetDlgItemText(IDC_ZOOM_CAPTION), "2x");
        // Goes back to 100% first, so that the step down starts there and ends at 50%.
        h().ClickButton(w, IDC_ZOOM_CAPTION);
        h().ClickButton(w, IDC_ZOOM_OUT);
        EXPECT_EQ(w.GetDlgItemText(IDC_ZOOM_CAPTION), "50%");
        h().ClickButton(w, IDCANCEL);
      },
      "Separate Shapes");
  v.SendMessage(WM_COMMAND, ID_IMAGE_SEPARATE_SHAPES);
}
