// Tools > Outline on an image view: Trace Bitmap (the whole image without Ctrl, the tracing
// dialog with it), Rasterize back against potrace's trace of the same bitmap, the outline through
// the document file and undo, a selection's boundary merged in, a failed trace, Clear, and the
// tracing dialog's presets, fields, sample glyph zoom and its shorter 1-bit form.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <memory>

#include "editor/editor_res.h"
#include "editor/dialogs/fill_dialog.h"
#include "editor/actions/outline_actions.h"
#include "editor/views/targets.h"
#include "editor/dialogs/tracing_dialog.h"
#include "../views/editor_fixture.h"
#include "engine/overlap/overlap.h"
#include "imagedoc/document/document_file.h"
#include "outlineview/pixel_merge.h"
#include "outlineview/rasterizer.h"
#include "pixmap/core/palette.h"
#include "pixmap/ops/threshold.h"
#include "platform/core/profile_store.h"
#include "platform/ui/wnd.h"
#include "test_support.h"
#include "text_sheets.h"

#ifdef LUMI_HAVE_POTRACE
#include <potracelib.h>
#endif

using namespace plat;
using textsheets::CSheet;

namespace {

// Sent as bare WM_COMMAND ids, and also passed to Enabled(), which asks the view whether the same
// command is available.
constexpr uint32_t kRasterize = 40512;
constexpr uint32_t kClearOutline = 40516;

// The test calls Grey() on this sheet twice: one picture goes to the view, which redraws it, and
// the other stays untouched as the reference.
std::unique_ptr<CSheet> Letters() {
  auto sheet = std::make_unique<CSheet>(320, 110);
  sheet->Text(textsheets::kDejaVuSans, 72, 12, 80, U"Rag&8", 6, 0);
  return sheet;
}

bool FontsThere() { return CSheet::FontsThere({textsheets::kDejaVuSans}); }

// Compares the low byte of each point's kind, so flags in the higher bits make no difference;
// coordinates and the em must match exactly. Pixels per em are no part of the comparison, so a
// test that cares checks the scale separately.
bool SamePoints(const COutlineContour& a, const COutlineContour& b) {
  if (a.PointCount() != b.PointCount() || a.GetUnitsPerEm() != b.GetUnitsPerEm()) return false;
  for (int32_t i = 0; i < a.PointCount(); ++i)
    if ((a.Point(i).kind & 0xFF) != (b.Point(i).kind & 0xFF) || a.Point(i).x != b.Point(i).x ||
        a.Point(i).y != b.Point(i).y)
      return false;
  return true;
}

// A 1-bit page with a square of ink.
std::unique_ptr<CPixMap> InkSquare(const Rect& page, const Rect& ink) {
  auto image = std::make_unique<CPixMap>(page, 1);
  // Right and bottom are exclusive: ink {10, 10, 50, 50} covers columns 10 to 49, a square 40
  // pixels wide.
  for (int32_t y = ink.top; y < ink.bottom; ++y)
    for (int32_t x = ink.left; x < ink.right; ++x) image->SetPixel(x, y, 1);
  return image;
}

// Pixels where the two images' ink decisions differ (the images share bounds).
int32_t InkDifference(const CPixMap& a, const CPixMap& b) {
  // Both pictures pass through the same default threshold first, so two greys on the same side of
  // it count as equal. This lets an antialiased drawing be measured against a scanned one by ink
  // alone.
  CPixMap ma(a.GetBounds(), 1), mb(b.GetBounds(), 1);
  a.ConvertInto(ma, SColorThreshold{});
  b.ConvertInto(mb, SColorThreshold{});
  int32_t n = 0;
  const Rect& r = a.GetBounds();
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) n += (ma.GetPixel(x, y) != 0) != (mb.GetPixel(x, y) != 0);
  return n;
}

// A trace that fails the way the tracer reports running out of memory.
class FailingTrace : public CImageTraceAction {
public:
  using CImageTraceAction::CImageTraceAction;
  // Empties the working outline as well as returning the code, so the test can show that a
  // half-made result does not reach the view.
  int32_t Trace(const CPixMap&, const TRACEOPTIONS&) override {
    work.Clear();
    return 2005;
  }
};

#ifdef LUMI_HAVE_POTRACE
// potrace's trace of the image's ink as an outline in pixel units, rows downwards.
COutlineContour Potrace(const CPixMap& image) {
  const Rect& b = image.GetBounds();
  const int32_t w = b.Width(), h = b.Height();
  CPixMap mono(b, 1);
  image.ConvertInto(mono, SColorThreshold{});
  constexpr int kBits = 8 * sizeof(potrace_word);
  // Words per row, rounded up so that a partly filled word still has room: with 64-bit words a
  // width of 320 takes 5 and a width of 321 takes 6.
  const int dy = (w + kBits - 1) / kBits;
  std::vector<potrace_word> words(static_cast<size_t>(dy) * h, 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (mono.GetPixel(b.left + x, b.top + y))
        words[static_cast<size_t>(h - 1 - y) * dy + x / kBits] |= potrace_word{1} << (kBits - 1 - x % kBits);
  potrace_bitmap_t bm{w, h, dy, words.data()};
  potrace_param_t* param = potrace_param_default();
  potrace_state_t* st = potrace_trace(param, &bm);
  // With one unit to the pixel, lround snaps potrace's fractional coordinates to whole pixels, so
  // its curves lose the same precision an outline with an em of 1 has to give up.
  COutlineContour out(1.0);
  auto X = [&](const potrace_dpoint_t& p) { return static_cast<int32_t>(std::lround(p.x)) + b.left; };
  // Undoes the flip made when the bitmap was filled: potrace's y grows upwards, so y = h becomes
  // the image's top row.
  auto Y = [&](const potrace_dpoint_t& p) { return static_cast<int32_t>(std::lround(h - p.y)) + b.top; };
  // A null state skips the loop and yields an empty outline. Following next visits holes as well
  // as outer paths, each becoming a contour of its own.
  for (const potrace_path_t* p = st ? st->plist : nullptr; p; p = p->next) {
    const potrace_curve_t& c = p->curve;
    // potrace's curves are closed and store no starting point: the end of the last segment is
    // where the first one begins.
    const potrace_dpoint_t start = c.c[c.n - 1][2];
    out.AddPoint(0, X(start), Y(start));
    for (int i = 0; i < c.n; ++i) {
      // A corner segment is two straight lines, through the vertex c[1] to the end c[2]; its c[0]
      // holds nothing usable and must not be read.
      if (c.tag[i] == POTRACE_CORNER) {
        out.AddPoint(1, X(c.c[i][1]), Y(c.c[i][1]));
        out.AddPoint(1, X(c.c[i][2]), Y(c.c[i][2]));
      } else {
        // For a curve the end point is added first and the two control points after it, whereas
        // potrace lists the controls first. Changing this order would bend the curve through the
        // wrong points.
        out.AddPoint(2, X(c.c[i][2]), Y(c.c[i][2]));
        out.AddPoint(2, X(c.c[i][0]), Y(c.c[i][0]));
        out.AddPoint(2, X(c.c[i][1]), Y(c.c[i][1]));
      }
    }
  }
  potrace_state_free(st);
  potrace_param_free(param);
  return out;
}
#endif

}  // namespace

// Adds the outline commands to the editor fixture. The tests drive them through the view's
// messages, except where a failing action has to be built by hand and run directly.
class OutlineTest : public EditorTest {
protected:
  void SetUp() override {
    EditorTest::SetUp();
    RegisterOutlineActions();
  }
  // Asks through the same update message a menu would use, so the answer comes from the view's
  // current state: Rasterize, for example, turns from disabled to enabled once a trace has left
  // points.
  static bool Enabled(CImageDocView& v, uint32_t id) {
    CmdUI ui(id);
    v.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
    return ui.IsEnabled();
  }
  lumitest::TempDir dir_;
};

TEST_F(OutlineTest, TraceBitmapWithoutCtrlTracesTheWholeImageAndRasterizeGivesItBack) {
  if (!FontsThere()) GTEST_SKIP() << "fonts not installed";
  const auto sheet = Letters();
  CImageDocView& v = MakeView(400, 200);
  v.SetImage(sheet->Grey());
  EXPECT_TRUE(Enabled(v, ID_ACTION_TRACE));
  EXPECT_FALSE(Enabled(v, kRasterize));  // nothing to rasterise yet
  v.SendMessage(WM_COMMAND, ID_ACTION_TRACE);  // no dialog: none is queued
  ASSERT_GT(v.GetOutline()->PointCount(), 0);
  // The view had no outline before, so the trace uses one unit per pixel; the scale read back from
  // the document file further down is 1 for the same reason.
  EXPECT_EQ(v.GetOutline()->GetUnitsPerEm(), 1.0);
  EXPECT_TRUE(Enabled(v, kRasterize));
  // A copy, because the view's own outline is cleared below and the points are needed for
  // comparison after both the file and the undo.
  const COutlineContour traced = *v.GetOutline();

  // Back to pixels: no further from the picture than potrace's trace of it.
  const std::unique_ptr<CPixMap> original = sheet->Grey();
  v.SendMessage(WM_COMMAND, kRasterize);
  ASSERT_EQ(v.GetImage()->GetBounds(), original->GetBounds());
  const int32_t ours = InkDifference(*v.GetImage(), *original);
  // Curves on whole-pixel points cannot redraw small letters exactly, so no difference at all
  // would suggest that the command had left the picture alone.
  EXPECT_GT(ours, 0);
#ifdef LUMI_HAVE_POTRACE
  const COutlineContour theirs = Potrace(*original);
  CGraysRasterizer grey(100);
  std::unique_ptr<CPixMap> drawn(theirs.Rasterize(1, 1, 0.0, grey, 0, 0));
  ASSERT_NE(drawn, nullptr);
  // InkDifference reads both pictures over the bounds of the first, so potrace's drawing is laid
  // on a page of the original's size. Sharing the original's palette makes an index mean the same
  // darkness in both.
  CPixMap placed(original->GetBounds(), 8, original->GetPalette());
  placed.Blit(*drawn, Point{0, 0}, placed.GetBounds(), nullptr, 0);
  const int32_t potrace = InkDifference(placed, *original);
  EXPECT_LE(ours, potrace) << "potrace differs by " << potrace;
#endif

  // Through the document file, and back by undo.
  const std::filesystem::path file = dir_ / "traced.lt";
  ASSERT_EQ(WriteDocumentFile(file.string(), v.GetImage(), &v.cells, v.GetOutline(), v.GetOutlineScale()), 0);
  CPixMap image;
  CShapesList cells;
  COutlineContour read;
  int32_t scale = 0;
  // Only the outline part is asked for; the scale comes back through its own argument, starting
  // from 0 so that an unset value would show.
  ASSERT_EQ(ReadDocumentFile(file.string(), &image, &cells, &read, scale, DocumentPart::outline), 0);
  EXPECT_TRUE(SamePoints(read, traced));
  EXPECT_EQ(scale, 1);

  v.SendMessage(WM_COMMAND, kClearOutline);
  EXPECT_EQ(v.GetOutline()->PointCount(), 0);
  ASSERT_TRUE(v.UndoList()->Undo());
  EXPECT_TRUE(SamePoints(*v.GetOutline(), traced));
}

TEST_F(OutlineTest, TheEmFollowsTheResolutionAndUndoBringsBackTheOutlineBefore) {
  CImageDocView& v = MakeView(300, 200);
  v.SetImage(InkSquare({0, 0, 60, 60}, {10, 10, 50, 50}));
  COutlineContour before(1000.0);
  before.AddPoint(0, 0, 0);
  before.AddPoint(1, 500, 0);
  before.AddPoint(1, 500, 500);
  // An em of 1000 units at 50 pixels gives 20 units to the pixel. The trace has to take over this
  // ratio from the outline it replaces.
  v.SetOutline(&before, 50);
  v.SendMessage(WM_COMMAND, ID_ACTION_TRACE);
  EXPECT_EQ(v.GetOutline()->GetUnitsPerEm(), 1000.0);
  EXPECT_FALSE(SamePoints(*v.GetOutline(), before));
  // The square of 40 pixels at 50 pixels an em: 800 units wide.
  SPixelBox box{};
  ASSERT_TRUE(v.GetOutline()->GetBounds(box));
  // The tolerance of 25 units is a little over one pixel (20 units), which leaves the tracer room
  // to place an edge slightly off the pixel border.
  EXPECT_NEAR(box.right - box.left, 800, 25);
  ASSERT_TRUE(v.UndoList()->Undo());
  EXPECT_TRUE(SamePoints(*v.GetOutline(), before));
}

TEST_F(OutlineTest, ASelectionsBoundaryMergesIntoTheTrace) {
  CImageDocView& v = MakeView(300, 200);
  // 1 bit, as most scanned sheets are.
  v.SetImage(InkSquare({0, 0, 80, 60}, {5, 5, 25, 25}));
  v.SendMessage(WM_COMMAND, ID_ACTION_TRACE);
  int32_t alone = 0, points = 0;
  // The first argument receives the number of contours and the second the number of points; only
  // the contours matter here.
  ASSERT_TRUE(v.GetOutline()->CountPoints(alone, points));
  EXPECT_EQ(alone, 1);
  // The rectangle lies clear of the ink, which ends at column 25. If the two touched, the union
  // would join them into one contour and the count below would not tell a merge from a plain
  // trace.
  v.SetSelectionFromRect({50, 20, 70, 40}, kSelectNew);
  ASSERT_TRUE(v.HasSelection());
  v.SendMessage(WM_COMMAND, ID_ACTION_TRACE);
  int32_t merged = 0;
  ASSERT_TRUE(v.GetOutline()->CountPoints(merged, points));
  // The ink lies outside the selection and still counts, so the selection adds its boundary
  // without limiting what is traced.
  EXPECT_EQ(merged, 2);  // the square of ink and the selection's boundary
}

// A selection too far out for the outline, or one whose union with it fails (memory runs out),
// is left out of the outline, and the user is told.
TEST_F(OutlineTest, ASelectionThatCannotBeMergedIsLeftOutAndTheUserIsTold) {
  const struct Case {
    const char* what;
    int32_t pixelsPerEm;
    bool unionFails;
  } cases[] = {
      // Two pixels an em of 1000 units: the ink reaches 12500 units, the selection 35000.
      {"too far out", 2, false},
      {"the union fails", 50, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CImageDocView& v = MakeView(300, 200);
    v.SetImage(InkSquare({0, 0, 80, 60}, {5, 5, 25, 25}));
    COutlineContour before(1000.0);
    before.AddPoint(0, 0, 0);
    before.AddPoint(1, 500, 0);
    v.SetOutline(&before, c.pixelsPerEm);
    v.SetSelectionFromRect({50, 20, 70, 40}, kSelectNew);
    ASSERT_TRUE(v.HasSelection());
    // The replacement returns the engine that was in place, and it is put back straight after the
    // command, before any check can leave the test early and pass the failing union on to later
    // tests.
    const PolygonUnion engine = SetPolygonUnionForTesting(
        c.unionFails ? +[](GLYPH&, const GROWARRAY<IPOINT>&) { return OVERLAP::kNoMemory; } : nullptr);
    // Queued before the command because the message is modal: it opens and has to be answered
    // while SendMessage is still running.
    h().AnswerDialog(IDOK);
    v.SendMessage(WM_COMMAND, ID_ACTION_TRACE);
    SetPolygonUnionForTesting(engine);
    // An answer left over would mean that no message came up. The assertion after it also guards
    // back(), which must not be called on an empty list.
    EXPECT_EQ(h().PendingAnswers(), 0u);
    ASSERT_FALSE(h().AskedSoFar().empty());
    EXPECT_NE(h().AskedSoFar().back().text.find("was not merged into the outline"), std::string::npos);
    int32_t contours = 0, points = 0;
    ASSERT_TRUE(v.GetOutline()->CountPoints(contours, points));
    EXPECT_EQ(contours, 1) << "the trace of the ink alone";
  }
}

TEST_F(OutlineTest, AFailedTraceSaysSoAndKeepsTheOutline) {
  CImageDocView& v = MakeView(300, 200);
  v.SetImage(Pattern(40, 30));
  COutlineContour before(1.0);
  before.AddPoint(0, 1, 1);
  before.AddPoint(1, 20, 1);
  before.AddPoint(1, 20, 20);
  v.SetOutline(&before, 1);
  h().AnswerMessageBox(IDOK, "Error message");
  CEZVFullImageTarget target(&v, true);
  // Built and run directly because the menu command would create the ordinary action, whose trace
  // succeeds.
  FailingTrace action(&target);
  // Run() reports failure as 1, while the tracer's own code stays readable in traceCode. A
  // cancelled dialog gives 0 instead, as the failing preview test at the end shows.
  EXPECT_EQ(action.Run(), 1);
  EXPECT_EQ(action.traceCode, 2005);
  EXPECT_EQ(h().PendingAnswers(), 0u);
  EXPECT_TRUE(SamePoints(*v.GetOutline(), before));
}

TEST_F(OutlineTest, WithCtrlTheTracingDialogEditsAndStoresTheOptions) {
  CImageDocView& v = MakeView(300, 200);
  v.SetImage(Pattern(120, 90));
  // Starts from the default options, since the stored ones decide which preset the dialog opens
  // with.
  settings_->Tracer = TRACEOPTIONS{};
  // The script is only queued here. It runs when the command opens a dialog with this title, so
  // its checks take place inside the SendMessage call further down.
  h().ScriptDialog(
      [&](Wnd& w) {
        auto& dlg = dynamic_cast<CTracingOptionsDialog&>(w);
        auto* preset = dynamic_cast<ComboBox*>(w.GetDlgItem(IDC_TRACE_PRESET));
        ASSERT_NE(preset, nullptr);
        EXPECT_EQ(preset->GetCurSel(), 3);  // "Normal"
        preset->SetCurSel(4);             // "Loose"
        // The dialog reacts to the notification, so the test sends it by hand after changing the
        // selection.
        w.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TRACE_PRESET, CBN_SELCHANGE), reinterpret_cast<LPARAM>(preset));
        EXPECT_EQ(w.GetDlgItemText(IDC_TRACE_TOLERANCE), "2");
        EXPECT_EQ(w.GetDlgItemText(IDC_TRACE_ANGLE), "5");
        EXPECT_EQ(w.GetDlgItemText(IDC_TRACE_CURVE_FIT), "20");
        // The field shows the curve fit in tenths: "20" stands for 2.0. The profile file uses
        // tenths as well, where 5.0 is read back as 50.
        EXPECT_EQ(TracingWorkingOptions().CurveFit, 2.0f);
        dlg.toleranceSlider.SetPos(3, true);
        w.SendMessage(WM_HSCROLL, TB_THUMBPOSITION, reinterpret_cast<LPARAM>(&dlg.toleranceSlider));
        // Moving one value away from the preset's set turns the choice to "Custom", which the
        // options record as -1 and not as the list index 0.
        EXPECT_EQ(preset->GetCurSel(), 0);  // "Custom"
        EXPECT_EQ(TracingWorkingOptions().PresetMode, -1);
        struct Typed {
          const char* text;
          int32_t stored;
        } typed[] = {{"0", 1}, {"9", 4}, {"-3", 1}, {"2", 2}};
        for (const Typed& t : typed) {
          w.SetDlgItemText(IDC_TRACE_TOLERANCE, t.text);
          EXPECT_EQ(TracingWorkingOptions().Tolerance, t.stored) << t.text;
        }
        // 77 tenths would be 7.7, which is cut to the upper limit of 5.0.
        w.SetDlgItemText(IDC_TRACE_CURVE_FIT, "77");
        EXPECT_FLOAT_EQ(TracingWorkingOptions().CurveFit, 5.0f);
        // The sample glyph zooms by doubling up to 800% from 100%.
        ASSERT_NE(dlg.sample, nullptr);
        // Sets a known start, as the dialog may open at another zoom. The first click gives 200%,
        // the next two 400% and 800%, and the remaining three change nothing.
        dlg.sample->scale = 1.0;
        h().ClickButton(w, IDC_SAMPLE_ZOOM_IN);
        EXPECT_EQ(w.GetDlgItemText(IDC_SAMPLE_ZOOM_CAPTION), "200%");
        for (int i = 0; i < 5; ++i) h().ClickButton(w, IDC_SAMPLE_ZOOM_IN);
        EXPECT_EQ(w.GetDlgItemText(IDC_SAMPLE_ZOOM_CAPTION), "800%");
        // Already at or below the smallest zoom, so the click must leave the scale exactly as it
        // is and not halve it.
        dlg.sample->scale = 0.005;
        h().ClickButton(w, IDC_SAMPLE_ZOOM_OUT);
        EXPECT_EQ(dlg.sample->scale, 0.005);
        h().ClickButton(w, IDOK);
      },
      "Trace Options");
  // The key state outlives the command, so it is released right after; otherwise the next trace
  // would open the dialog too.
  SetKeyState(VK_CONTROL, true);
  v.SendMessage(WM_COMMAND, ID_ACTION_TRACE);
  SetKeyState(VK_CONTROL, false);
  EXPECT_EQ(settings_->Tracer.Tolerance, 2);
  // Comes from the "Loose" preset: going to "Custom" keeps the values the preset had filled in and
  // changes only the edited one.
  EXPECT_EQ(settings_->Tracer.StraightenAngle, 5);
  EXPECT_FLOAT_EQ(settings_->Tracer.CurveFit, 5.0f);
  EXPECT_EQ(settings_->Tracer.PresetMode, -1);
  EXPECT_GT(v.GetOutline()->PointCount(), 0);
  {
    // The shell writes the record to the profile file: the "Tracer" block holds the choice.
    lumitest::TempDir dir;
    const std::string path = (dir.path() / "profile.conf").string();
    {
      ProfileStore store(path);
      // The store is a local object, so the former profile must be put back before this block
      // ends, or the program would keep a pointer to a destroyed store.
      Profile* old = SetAppProfile(&store);
      settings_->Save();
      store.Save();
      SetAppProfile(old);
    }
    // A second store on the same path, so the values checked below were really read from disk and
    // not left in the first one's memory.
    const ProfileStore reread(path);
    EXPECT_EQ(reread.GetInt("Tracer", "Tolerance"), 2);
    EXPECT_EQ(reread.GetInt("Tracer", "StraightenAngle"), 5);
    EXPECT_EQ(reread.GetInt("Tracer", "CurveFit"), 50);
    EXPECT_EQ(reread.GetInt("Tracer", "PresetMode"), -1);
  }

  // Cancel keeps the stored block and the image's outline.
  const TRACEOPTIONS stored = settings_->Tracer;
  const COutlineContour outline = *v.GetOutline();
  h().ScriptDialog(
      [&](Wnd& w) {
        // Typing changes the dialog's working options at once. Cancel has to drop them, and both
        // the stored block and the outline are compared with copies taken beforehand.
        w.SetDlgItemText(IDC_TRACE_ANGLE, "9");
        h().ClickButton(w, IDCANCEL);
      },
      "Trace Options");
  SetKeyState(VK_CONTROL, true);
  v.SendMessage(WM_COMMAND, ID_ACTION_TRACE);
  SetKeyState(VK_CONTROL, false);
  EXPECT_EQ(settings_->Tracer, stored);
  EXPECT_TRUE(SamePoints(*v.GetOutline(), outline));
}

TEST_F(OutlineTest, TheTracePreviewIsTheThresholdedPictureAndA1BitImageDropsThatSection) {
  CImageDocView& v = MakeView(300, 200);
  v.SetImage(Pattern(120, 90));
  // Lives outside both scripts: the first dialog records its full height and the second, shorter
  // one is measured against it.
  int32_t fullHeight = 0;
  h().ScriptDialog(
      [&](Wnd& w) {
        auto& dlg = dynamic_cast<CTracingOptionsDialog&>(w);
        fullHeight = w.GetWindowRect().Height();
        ASSERT_NE(dlg.sampled.result, nullptr);
        // Black and white, of the image's own depth.
        const CPixMap& r = *dlg.sampled.result;
        EXPECT_EQ(r.GetDepth(), 32);
        // Checks a grid of samples, every seventh row and fifth column. The mask leaves out the
        // top byte, so only the three colour bytes must be all 0 or all 0xFF.
        for (int32_t y = r.GetBounds().top; y < r.GetBounds().bottom; y += 7)
          for (int32_t x = r.GetBounds().left; x < r.GetBounds().right; x += 5) {
            const uint32_t c = r.GetPixelColor(x, y).Word() & 0xFFFFFF;
            EXPECT_TRUE(c == 0 || c == 0xFFFFFF) << x << "," << y;
          }
        EXPECT_TRUE(w.GetDlgItem(IDC_TRACE_THRESHOLD)->IsWindowVisible());
        h().ClickButton(w, IDCANCEL);
      },
      "Trace Options");
  SetKeyState(VK_CONTROL, true);
  v.SendMessage(WM_COMMAND, ID_ACTION_TRACE);

  v.SetImage(Pattern(120, 90, 1));
  h().ScriptDialog(
      [&](Wnd& w) {
        auto& dlg = dynamic_cast<CTracingOptionsDialog&>(w);
        EXPECT_FALSE(w.GetDlgItem(IDC_TRACE_THRESHOLD)->IsWindowVisible());
        EXPECT_FALSE(w.GetDlgItem(IDC_TRACE_THRESHOLD)->IsWindowEnabled());
        EXPECT_TRUE(w.GetDlgItem(IDC_TRACE_TOLERANCE)->IsWindowVisible());
        // Without this check the height comparison below would also hold if nothing had been
        // removed, with a section height of 0.
        EXPECT_GT(dlg.sectionHeight, 0);
        EXPECT_EQ(w.GetWindowRect().Height(), fullHeight - dlg.sectionHeight);
        Rect tolerance = w.GetDlgItem(IDC_TRACE_TOLERANCE)->GetWindowRect();
        w.ScreenToClient(tolerance);
        // In client coordinates the tolerance field now starts within the height the threshold
        // section used to take, so the controls below have moved up and not just lost their
        // neighbours.
        EXPECT_LT(tolerance.top, dlg.sectionHeight);
        h().ClickButton(w, IDCANCEL);
      },
      "Trace Options");
  v.SendMessage(WM_COMMAND, ID_ACTION_TRACE);
  SetKeyState(VK_CONTROL, false);
}

namespace {

// A square outline in pixel units (em 1, one pixel an em).
COutlineContour PixelSquare(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  COutlineContour o(1.0);
  o.AddPoint(0, left, top);
  o.AddPoint(1, right, top);
  o.AddPoint(1, right, bottom);
  o.AddPoint(1, left, bottom);
  return o;
}

std::unique_ptr<CPixMap> White(int32_t w, int32_t h, int depth) {
  auto image = std::make_unique<CPixMap>(Rect{0, 0, w, h}, depth);
  // Only the 32-bit page is painted white; at other depths the pixels stay as the constructor
  // leaves them.
  if (depth == 32)
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) image->SetPixel(x, y, 0xffffffffu);
  return image;
}

// An action whose previews fail.
class FailingPreview : public CImageFillContourAction {
public:
  using CImageFillContourAction::CImageFillContourAction;
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override {
    // Throws while busy is not set, which is the state during a preview, and hands the call to the
    // real fill otherwise.
    if (!busy) throw std::runtime_error("preview failed");
    CImageFillContourAction::ProcessInPlace(image, source);
  }
};

}  // namespace

TEST_F(OutlineTest, FillPaintsTheInsideShiftedRightAndUp) {
  CImageDocView& v = MakeView(300, 200);
  v.SetImage(White(40, 40, 32));
  const COutlineContour square = PixelSquare(10, 10, 20, 20);
  v.SetOutline(&square, 1);
  // The settings are shared by the whole program, so values left by an earlier test are cleared
  // first. Typing in the dialog writes to them immediately, which the opacity check relies on.
  FillSettings() = SFillSettings{};
  h().ScriptDialog(
      [&](Wnd& w) {
        EXPECT_FALSE(w.GetDlgItem(IDC_WHOLE_FONT)->IsWindowVisible());
        w.SetDlgItemText(IDC_FILL_SHIFT_X, "2");
        w.SetDlgItemText(IDC_FILL_SHIFT_Y, "3");
        w.SetDlgItemText(IDC_FILL_OPACITY, "300");  // clamped
        EXPECT_EQ(FillSettings().opacity, 255);
        h().ClickButton(w, IDOK);
      },
      "Fill Outline");
  v.SendMessage(WM_COMMAND, 40513);
  const CPixMap& img = *v.GetImage();
  // Starts inside out, so the first black pixel sets all four sides. With no black pixel it stays
  // inside out and the comparison fails.
  Rect ink{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 40; ++x)
      if ((img.GetPixelColor(x, y).Word() & 0xFFFFFF) == 0)
        ink = Rect{std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x + 1), std::max(ink.bottom, y + 1)};
  // The square 10 to 20 moves right by 2, to 12 and 22, and up by 3, to 7 and 17, because a
  // positive vertical shift lowers the row numbers.
  EXPECT_EQ(ink, (Rect{12, 7, 22, 17}));
  EXPECT_TRUE(SamePoints(*v.GetOutline(), square));  // the outline stays
}

TEST_F(OutlineTest, RasterizeIsBlackAndWhiteOn1BitAndGreyOtherwiseAndClearIgnoresTheTransformFlag) {
  struct Case {
    int depth;
    bool greyLevels;
  } cases[] = {{1, false}, {8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    CImageDocView& v = MakeView(300, 200);
    // Grey images keep darkness as the index.
    v.SetImage(std::make_unique<CPixMap>(Rect{0, 0, 40, 40}, c.depth,
                                         c.depth == 8 ? GetSharedInvertedGrayPalette() : nullptr));
    // At 20 pixels an em (50 units a pixel) the right edge lies half-way through column 25.
    COutlineContour square(1000.0);
    square.AddPoint(0, 100, 100);
    // 1275 / 50 = 25.5, so column 25 is half covered. That gives a middle level on the 8-bit image
    // and must come out as plain ink or paper on the 1-bit one; the other sides fall on whole
    // pixels.
    square.AddPoint(1, 1275, 100);
    square.AddPoint(1, 1275, 600);
    square.AddPoint(1, 100, 600);
    v.SetOutline(&square, 20);
    v.SendMessage(WM_COMMAND, kRasterize);
    const CPixMap& img = *v.GetImage();
    const uint32_t full = c.depth == 1 ? 1 : 255;
    bool between = false, dark = false;
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        const uint32_t g = img.GetPixel(x, y);
        dark = dark || g == full;
        between = between || (g != 0 && g != full);
      }
    EXPECT_TRUE(dark);
    EXPECT_EQ(between, c.greyLevels);

    // Clear has to remove the outline even with this shared flag off.
    ApplyToOutline() = 0;  // as a transform dialog may leave it
    v.SendMessage(WM_COMMAND, kClearOutline);
    EXPECT_EQ(v.GetOutline()->PointCount(), 0);
    // Each pass makes a view of its own, so the windows of this one are taken down before the next
    // depth is tried.
    scroller_->DestroyWindow();
    top_->DestroyWindow();
  }
}

TEST_F(OutlineTest, AFailingPreviewLeavesTheDialogOpen) {
  CImageDocView& v = MakeView(300, 200);
  v.SetImage(White(40, 40, 32));
  const COutlineContour square = PixelSquare(10, 10, 20, 20);
  v.SetOutline(&square, 1);
  CEZVFullImageTarget target(&v, true);
  FailingPreview action(&target);
  h().ScriptDialog(
      [&](Wnd& w) {
        auto& dlg = dynamic_cast<CFillContourDialog&>(w);
        h().Advance(40);
        dlg.ContinueModal();
        // The exception ended in an empty sample and went no further: the dialog is still a window
        // and can be cancelled normally.
        EXPECT_EQ(dlg.sampled.result, nullptr);
        EXPECT_TRUE(w.IsWindow());
        h().ClickButton(w, IDCANCEL);
      },
      "Fill Outline");
  // Cancel counts as no error, so Run() gives 0 even though the preview had failed.
  EXPECT_EQ(action.Run(), 0);
}
