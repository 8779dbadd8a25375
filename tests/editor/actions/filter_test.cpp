// Tools > Filter and Tools > Adjust on an image view: every command through its dialog against
// the library called directly with the arguments the dialog stands for, typed values clamped,
// Cancel, the preview's pause, one undo step, the selection, and an action that throws.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "editor/actions/filter_actions.h"
#include "editor/dialogs/filter_dialogs.h"
#include "editor/editor_res.h"
#include "editor/views/targets.h"
#include "imagedoc/separation/shapes_list.h"
#include "pixmap/ops/threshold.h"
#include "platform/ui/controls.h"
#include "platform/ui/wnd.h"

using namespace plat;

namespace {

// Runs the filter commands on a view and checks the result against the pixel library called
// directly, then checks how dialogs, previews and failures behave. A table pairs what is typed
// into a dialog with the library call it must amount to. One loop resets the shared parameters,
// computes the expected page on a copy and queues the dialog's answer before it sends the command,
// because the dialog is answered while the command runs. The preview test at the end needs neither
// view nor dialog and compares MakePreview with a run on the whole image.
struct FilterCase {
  const char* name;
  uint32_t command;
  const char* caption;  // empty: no dialog
  std::vector<STyped> typed;
  std::function<void(CPixMap&)> direct;
  bool changes = true;  // the page comes out otherwise
};

const std::vector<FilterCase>& Cases() {
  // Typed numbers and library arguments differ in scale. Tenths become pixels (30 gives 3.0), a
  // median radius r becomes a window of 2r + 1 (5 gives 11), and the colour values are offsets
  // from 100 (-30 gives 70, 5 gives 105). The third member of a typed entry is the text after
  // clamping, so a radius typed as 9 must read 5 before OK is clicked.
  static const std::vector<FilterCase> cases = {
      {"Gaussian Blur as it starts: 5.0 pixels", 40525, "Gaussian Blur", {}, [](CPixMap& m) { m.GaussianBlur(5.0); }},
      {"Gaussian Blur 30 tenths", 40525, "Gaussian Blur", {{1385, "30", "30"}}, [](CPixMap& m) { m.GaussianBlur(3.0); }},
      {"Median Noise radius 1: window 3", 40528, "Median Noise", {}, [](CPixMap& m) { m.MedianFilter(3); }},
      {"Median Noise radius 9 typed: 5, window 11", 40528, "Median Noise", {{1389, "9", "5"}},
       [](CPixMap& m) { m.MedianFilter(11); }},
      {"Hue/Saturation all 0: 100, 100, 100", 40518, "Hue/Saturation", {},
       [](CPixMap& m) { m.AdjustColors(SColorHLS{100.0, 100.0, 100.0}); }, false},
      {"Hue/Saturation -30, 150 typed, 5", 40518, "Hue/Saturation",
       {{1386, "-30", "-30"}, {1387, "150", "100"}, {1319, "5", "5"}},
       [](CPixMap& m) { m.AdjustColors(SColorHLS{70.0, 200.0, 105.0}); }},
      {"Brightness/Contrast 20, -10, 0", 40517, "Brightness/Contrast", {{1374, "20", "20"}, {1375, "-10", "-10"}},
       [](CPixMap& m) { m.AdjustLevels(20, -10, 0); }},
      {"Emboss as it starts: 145 degrees, 2, 50", 40523, "Emboss", {},
       [](CPixMap& m) { m.Emboss(145 * kDegree, 2, 50); }},
      {"Emboss 400 typed: 360, height 0 typed: 1", 40523, "Emboss", {{1380, "400", "360"}, {1381, "0", "1"}},
       [](CPixMap& m) { m.Emboss(360 * kDegree, 1, 50); }},
      {"Custom Filter as it starts", 40531, "Custom Filter", {},
       [](CPixMap& m) {
         const int16_t k[9] = {0, 1, 0, 1, 4, 1, 0, 1, 0};
         m.ApplyKernel(m, k, 0, 3);
       }},
      {"Custom Filter with a weight and a scale", 40531, "Custom Filter", {{1325, "-2", "-2"}, {1379, "-300", "-100"}},
       [](CPixMap& m) {
         // Typing -2 replaces the centre weight, index 4 of this row-by-row table, and leaves the
         // others as they start; -300 is clamped to -100 before it reaches the call.
         const int16_t k[9] = {0, 1, 0, 1, -2, 1, 0, 1, 0};
         m.ApplyKernel(m, k, -100, 3);
       }},
      {"Sharpen 0 typed (the slider starts at 1)", 40529, "Sharpen", {{1389, "0", "0"}}, [](CPixMap& m) { m.Sharpen(0); }},
      {"Soften as it starts", 40530, "Soften", {}, [](CPixMap& m) { m.Soften(50); }},
      {"Smart Blur as it starts", 40524, "Smart Blur", {}, [](CPixMap& m) { m.SmartBlur(50); }},
      {"Enhance as it starts", 40526, "Enhance", {}, [](CPixMap& m) { m.SmartDeNoise(700, 8); }, false},
      {"Threshold as it starts", 40519, "Threshold", {}, [](CPixMap& m) { m.ConvertColors(SColorThreshold{50, 1, 0}); }},
      {"Threshold 30", 40519, "Threshold", {{1389, "30", "30"}},
       [](CPixMap& m) { m.ConvertColors(SColorThreshold{30, 1, 0}); }},
      {"Reduce Noise as it starts", 40527, "Reduce Noise", {},
       [](CPixMap& m) { m.RemoveSmallSpots(SColorThreshold{50, 1, 0}, 10); }},
      {"Reduce Noise area 2000 typed: 1000", 40527, "Reduce Noise", {{1314, "2000", "1000"}},
       [](CPixMap& m) { m.RemoveSmallSpots(SColorThreshold{50, 1, 0}, 1000); }},
      {"Find Edges", 40532, "", {}, [](CPixMap& m) { m.FindEdges(); }},
  };
  return cases;
}

// Clears the image and throws as a large page's allocation would.
class OutOfMemoryAction : public CImageAction {
public:
  explicit OutOfMemoryAction(CImageActionTarget* t) : CImageAction(t, true, true, false, true) {}
  static std::unique_ptr<CImageAction> Make(CImageActionTarget* t) { return std::make_unique<OutOfMemoryAction>(t); }
  // True so that the cells are at stake too: the target then asks about the separation data before
  // the action runs.
  bool ChangesGeometry() const override { return true; }
  void ProcessInPlace(CPixMap* image, const CPixMap*) override {
    // Clearing first leaves real damage behind, so the test can tell an image that was put back
    // from one that was never touched.
    image->Clear();
    throw std::bad_alloc();
  }
};

}  // namespace

using FilterTest = CommandTest;

TEST_F(FilterTest, EveryFilterCallsTheLibraryWithTheDialogsValuesInOneUndoStep) {
  for (const FilterCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Parameters outlive a dialog, so without the reset a case "as it starts" would open with
    // values typed by a case before it.
    ResetFilterParameters();
    CImageDocView& v = FreshView(InkPage(64, 48));
    const CPixMap before(*v.GetImage(), true);
    CPixMap expected(before, true);
    c.direct(expected);
    if (*c.caption) AnswerTyped(c.caption, c.typed);
    v.SendMessage(WM_COMMAND, c.command);
    // An answer still waiting here would mean that no dialog with that caption had opened.
    EXPECT_EQ(h().PendingAnswers(), 0u);
    EXPECT_EQ(Words(*v.GetImage()), Words(expected));
    // Two cases, Hue/Saturation at 0 and Enhance, are not required to alter the page; they still
    // owe one undo record, which is checked for every case below.
    if (c.changes) {
      EXPECT_NE(Words(*v.GetImage()), Words(before));
    }
    ASSERT_EQ(v.UndoList()->Count(), 1);
    ASSERT_TRUE(v.UndoList()->Undo());
    EXPECT_EQ(Words(*v.GetImage()), Words(before));
  }
}

TEST_F(FilterTest, CancelChangesNothingButTheDialogKeepsWhatWasShown) {
  CImageDocView& v = MakeView(200, 150);
  v.SetImage(InkPage(64, 48));
  const std::vector<uint32_t> before = Words(*v.GetImage());
  h().ScriptDialog(
      [&](Wnd& w) {
        w.SetDlgItemText(1385, "120");
        h().ClickButton(w, IDCANCEL);
      },
      "Gaussian Blur");
  v.SendMessage(WM_COMMAND, 40525);
  EXPECT_EQ(Words(*v.GetImage()), before);
  EXPECT_EQ(v.UndoList()->Count(), 0);
  // An edit goes into the shared parameters while the dialog is open, and Cancel does not take it
  // back, so 120 is there for the next opening.
  EXPECT_EQ(FilterParameters().gaussianRadius, 120);
  h().ScriptDialog(
      [&](Wnd& w) {
        EXPECT_EQ(w.GetDlgItemText(1385), "120");
        h().ClickButton(w, IDCANCEL);
      },
      "Gaussian Blur");
  v.SendMessage(WM_COMMAND, 40525);
  EXPECT_EQ(h().PendingAnswers(), 0u);
}

TEST_F(FilterTest, ThePreviewFollowsTheLastEditAfterThePause) {
  CImageDocView& v = MakeView(200, 150);
  v.SetImage(InkPage(64, 48));
  h().ScriptDialog(
      [&](Wnd& w) {
        auto& dlg = dynamic_cast<CSimpleFilterDialog&>(w);
        h().Advance(31);
        dlg.ContinueModal();
        // Opening the dialog has already counted at least one update, so the later checks are
        // relative to this number.
        const int32_t first = dlg.sampled.updates;
        EXPECT_GE(first, 1);
        ASSERT_NE(dlg.sampled.result, nullptr);
        w.SetDlgItemText(1389, "3");
        // An advance of 30 after the edit is not enough and one more is: the update comes at 31,
        // counted from the last edit.
        h().Advance(30);
        dlg.ContinueModal();
        EXPECT_EQ(dlg.sampled.updates, first);
        h().Advance(1);
        dlg.ContinueModal();
        EXPECT_EQ(dlg.sampled.updates, first + 1);
        // The slider is an edit too: its change restarts the pause.
        CZipSliderCtl* slider = dlg.SliderOf(1389);
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->GetPos(), 3);
        slider->SetPos(2, true);
        // SetPos moves the slider, and this message tells the dialog about it. The dialog then
        // brings field and parameter to 2 and starts the pause again, so another 31 must pass
        // before the next update.
        w.SendMessage(WM_HSCROLL, TB_THUMBPOSITION, reinterpret_cast<LPARAM>(slider));
        EXPECT_EQ(w.GetDlgItemText(1389), "2");
        EXPECT_EQ(FilterParameters().medianRadius, 2);
        h().Advance(31);
        dlg.ContinueModal();
        EXPECT_EQ(dlg.sampled.updates, first + 2);
        h().ClickButton(w, IDCANCEL);
      },
      "Median Noise");
  v.SendMessage(WM_COMMAND, 40528);
  EXPECT_EQ(h().PendingAnswers(), 0u);
}

TEST_F(FilterTest, OnASelectionOnlyTheSelectedPixelsChange) {
  CImageDocView& v = MakeView(200, 150);
  v.SetImage(InkPage(64, 48));
  const CPixMap before(*v.GetImage(), true);
  ASSERT_TRUE(v.selection.CombineRect(Rect{10, 8, 40, 30}, kSelectNew));
  h().ScriptDialog([&](Wnd& w) { h().ClickButton(w, IDOK); }, "Threshold");
  v.SendMessage(WM_COMMAND, 40519);
  v.Deselect();
  const CPixMap& after = *v.GetImage();
  int32_t changedInside = 0;
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const bool inside = x >= 10 && x < 40 && y >= 8 && y < 30;
      // Outside the selection a single changed pixel fails the test. Inside, the changes are
      // merely counted, since a threshold may leave some pixels as they were; a count above 0
      // rules out a filter that did nothing.
      if (!inside) EXPECT_EQ(after.GetPixelColor(x, y).Word(), before.GetPixelColor(x, y).Word()) << x << ',' << y;
      else changedInside += after.GetPixelColor(x, y).Word() != before.GetPixelColor(x, y).Word();
    }
  EXPECT_GT(changedInside, 0);
}

TEST_F(FilterTest, TheThresholdRuleShowsItsColourOnlyWhenItGoesByColour) {
  CImageDocView& v = MakeView(200, 150);
  v.SetImage(InkPage(64, 48));
  h().ScriptDialog(
      [&](Wnd& w) {
        EXPECT_FALSE(w.GetDlgItem(1298)->IsWindowVisible());
        Choose(w, 1344, 2);
        EXPECT_TRUE(w.GetDlgItem(1298)->IsWindowVisible());
        EXPECT_TRUE(w.GetDlgItem(1299)->IsWindowVisible());
        // The mode is the list index plus one: index 2 gives 3, index 1 gives 2. The last choice
        // stays after Cancel, as the final check shows.
        EXPECT_EQ(FilterParameters().noiseThreshold.ThrMode, 3);
        Choose(w, 1344, 1);
        EXPECT_FALSE(w.GetDlgItem(1298)->IsWindowVisible());
        h().ClickButton(w, IDCANCEL);
      },
      "Reduce Noise");
  v.SendMessage(WM_COMMAND, 40527);
  EXPECT_EQ(FilterParameters().noiseThreshold.ThrMode, 2);
}

TEST_F(FilterTest, AnActionOutOfMemoryIsToldAndLeavesImageCellsAndUndoAsTheyWere) {
  RegisterImageAction(40503, &OutOfMemoryAction::Make, ActionRule::always);
  CImageDocView& v = MakeView(200, 150);
  v.SetImage(InkPage(64, 48));
  v.cells.AddCell(std::make_unique<CShapesInfo>(Rect{2, 2, 10, 10}, 0.0, 0.0, 0.0));
  // One earlier record makes a lost undo step visible as well as an added one.
  v.SendMessage(WM_COMMAND, ID_ACTION_INVERT);
  ASSERT_EQ(v.UndoList()->Count(), 1);
  const std::vector<uint32_t> before = Words(*v.GetImage());
  h().AnswerDialog(IDOK);  // Yes to "All separation information will be lost ..."
  h().AnswerMessageBox(IDOK, "Error message");
  v.SendMessage(WM_COMMAND, 40503);
  EXPECT_EQ(h().PendingAnswers(), 0u);
  EXPECT_EQ(Words(*v.GetImage()), before);
  EXPECT_EQ(v.cells.GetCount(), 1);
  EXPECT_EQ(v.UndoList()->Count(), 1);
  EXPECT_FALSE(h().app().InWaitCursor());
  // A selection is put back as well.
  ASSERT_TRUE(v.selection.CombineRect(Rect{5, 5, 30, 20}, kSelectNew));
  const std::vector<uint32_t> floating = Words(*v.selection.GetFloating());
  // The cells survived the first failure, so the question comes again and needs an answer of its
  // own.
  h().AnswerDialog(IDOK);
  h().AnswerMessageBox(IDOK, "Error message");
  v.SendMessage(WM_COMMAND, 40503);
  EXPECT_EQ(h().PendingAnswers(), 0u);
  ASSERT_NE(v.selection.GetFloating(), nullptr);
  EXPECT_EQ(Words(*v.selection.GetFloating()), floating);
  EXPECT_EQ(v.cells.GetCount(), 1);
}

// A preview works on what it shows plus the filter's reach, not on three times the view, and
// its shown pixels are those of a run on the whole image: inside and along the image's edges.
TEST(FilterPreview, ShowsWhatTheWholeImageRunGivesFromTheShownPartAndItsReach) {
  CPixMap sample(Rect{0, 0, 240, 160}, 32);
  // A fixed seed gives the same page in each run, so a failing comparison can be repeated.
  std::mt19937 rng(7);
  std::vector<SColorRGBA> row(240);
  for (int32_t y = 0; y < 160; ++y) {
    for (int32_t x = 0; x < 240; ++x) {
      // Blank squares 40 pixels wide lie where the square's column and row numbers add up to a
      // multiple of 3: (0, 0) and (1, 2), for example.
      const bool blank = (x / 40 + y / 40) % 3 == 0;  // white stretches where nothing is drawn
      const auto v = static_cast<uint8_t>(blank ? 255 : rng() % 256);
      row[static_cast<size_t>(x)] = SColorRGBA(255, v, static_cast<uint8_t>(blank ? 255 : rng()), v);
    }
    sample.PutRowRGBA(0, y, 240, row.data());
  }
  struct Case {
    const char* name;
    std::function<void()> set;
    std::function<std::unique_ptr<CImageAction>()> make;
    // How many pixels past the shown part the filter needs. A Gaussian of 2.3 needs 3, rounded up;
    // a median needs its radius; Soften needs 2.
    int32_t reach;
  };
  // The null pointer passed as tag is there for its type alone: the lambda strips the pointer from
  // it and creates that class with a null target.
  const auto make = [](auto* tag) {
    return [] { return std::unique_ptr<CImageAction>(new std::remove_pointer_t<decltype(tag)>(nullptr)); };
  };
  const std::vector<Case> cases = {
      {"Gaussian 5.0", [] { FilterParameters().gaussianRadius = 50; }, make((CImageGaussianBlurAction*)nullptr), 5},
      {"Gaussian 2.3", [] { FilterParameters().gaussianRadius = 23; }, make((CImageGaussianBlurAction*)nullptr), 3},
      {"Median radius 1", [] { FilterParameters().medianRadius = 1; }, make((CImageMedianFilterAction*)nullptr), 1},
      {"Median radius 4", [] { FilterParameters().medianRadius = 4; }, make((CImageMedianFilterAction*)nullptr), 4},
      {"Sharpen", [] {}, make((CImageSharpenAction*)nullptr), 1},
      {"Soften", [] {}, make((CImageSoftenAction*)nullptr), 2},
      {"Custom 3x3", [] {}, make((CImageCustomFilterAction*)nullptr), 1},
      {"Find Edges", [] {}, make((CImageFindEdgesAction*)nullptr), 1},
  };
  const Rect views[] = {{90, 50, 150, 100}, {0, 0, 50, 30}, {200, 130, 240, 160}};
  const auto pixels = [](const CPixMap& m, const Rect& r) {
    const Rect& b = m.GetBounds();
    std::vector<uint32_t> out;
    std::vector<SColorRGBA> line(static_cast<size_t>(r.Width()));
    for (int32_t y = r.top; y < r.bottom; ++y) {
      // GetRowRGBA counts from the bitmap's own corner, so left and top are taken off. View column
      // 90 is then read at 5 in a preview that starts at 85 and at 90 in the whole image, and both
      // give the same image pixel.
      m.GetRowRGBA(r.left - b.left, y - b.top, r.Width(), line.data());
      for (const SColorRGBA& c : line)
        out.push_back(uint32_t{c.alpha} << 24 | uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue);
    }
    return out;
  };
  for (const Case& c : cases) {
    ResetFilterParameters();
    c.set();
    auto action = c.make();
    CPixMap whole(sample, true);
    action->ProcessInPlace(&whole, nullptr);
    for (const Rect& view : views) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(view.left) + "," + std::to_string(view.top));
      std::unique_ptr<CPixMap> preview(action->MakePreview(sample, view));
      ASSERT_TRUE(preview);
      Rect work = view;
      work.Inflate(c.reach, c.reach);
      // For the first view and a reach of 5 this is 85, 45, 155, 105. The view at 0, 0 would start
      // at -5, -5 and is cut to 0, 0, 55, 35.
      EXPECT_EQ(preview->GetBounds(), Intersect(work, sample.GetBounds()));
      EXPECT_TRUE(pixels(*preview, view) == pixels(whole, view));
    }
  }
  // This test has no fixture to reset the shared parameters when it ends, so it does so itself.
  ResetFilterParameters();
}
