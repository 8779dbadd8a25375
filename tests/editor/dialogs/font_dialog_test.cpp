// The parameter dialogs answering the font actions: the preview in glyph mode (the sample glyph
// before and after the action, with its metric lines), Trace Options over a font's glyph, Fill
// Outline's values written where the font action reads them, and the outline check box of the
// transform dialogs shown only when the action would change an outline.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/model/glyph.h"
#include "bitmapfont/actions/trace_actions.h"
#include "editor/editor_res.h"
#include "editor/dialogs/fill_dialog.h"
#include "editor/dialogs/filter_dialogs.h"
#include "editor/actions/filter_actions.h"
#include "editor/actions/transform_actions.h"
#include "bitmapfont/actions/transform_actions.h"
#include "editor/dialogs/font_parameter_dialogs.h"
#include "editor/views/image_action.h"
#include "editor/actions/outline_actions.h"
#include "editor/views/targets.h"
#include "editor/dialogs/tracing_dialog.h"
#include "../views/editor_fixture.h"
#include "font_world.h"
#include "platform/core/resources.h"
#include "platform/ui/wnd.h"

using namespace plat;

namespace {

// A 1-bit glyph of rows of 'X' and '.', its top-left at (0, -height) above the baseline.
CGlyph* RowsGlyph(const std::vector<std::string>& rows, int16_t advance) {
  // The width comes from the first row, so there must be at least one row and none longer than the
  // first.
  const int16_t box[4] = {static_cast<int16_t>(rows[0].size()), static_cast<int16_t>(rows.size()), 1, 0};
  auto* g = new CGlyph(box, 1, 0, nullptr, 0, kLayoutRows);
  // Pixels are packed with the leftmost in the highest bit. Column 10, for example, is byte 10 / 8
  // = 1 with the mask 0x80 >> 2 = 0x20. Rows are RowBytes() apart, which need not be the bare
  // width in bytes.
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      if (rows[r][c] == 'X') g->Bits()[r * g->RowBytes() + c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
  g->SetWidths(0, advance);
  return g;
}

// A square of 12 by 12 with a hole of 4 by 4 in its middle, 144 - 16 = 128 pixels of ink. The hole
// gives the tracer a second, inner contour to find.
std::vector<std::string> Ring() {
  std::vector<std::string> rows(12, std::string(12, 'X'));
  for (size_t r = 4; r < 8; ++r) rows[r].replace(4, 4, "....");
  return rows;
}

// Counts the pixels that are not zero. It walks the picture's own bounds, so a picture whose
// top-left is not at (0, 0) is counted correctly; right and bottom are exclusive.
int32_t Ink(const CPixMap& p) {
  int32_t n = 0;
  const Rect& b = p.GetBounds();
  for (int32_t y = b.top; y < b.bottom; ++y)
    for (int32_t x = b.left; x < b.right; ++x) n += p.GetPixel(x, y) != 0;
  return n;
}

// A transform dialog's template: the preview, the two check boxes and OK.
constexpr uint32_t IDD_TRANSFORM_TEST = 9300;
constexpr uint32_t kCheck = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
// The control ids are the ones the dialog code looks up; the positions only need to keep the
// controls apart.
constexpr DlgItemTemplate kTransformItems[] = {
    {CtlClass::staticText, kPreviewControl, "", 7, 7, 100, 80, WS_CHILD | WS_VISIBLE | SS_SUNKEN, 0, 0, ""},
    {CtlClass::button, kWholeFontCheck, "Apply to all glyphs in the &font", 7, 92, 120, 10, kCheck, 0, 0, ""},
    {CtlClass::button, kOutlineTooCheck, "Apply to &outline layer too", 7, 104, 120, 10, kCheck, 0, 0, ""},
    {CtlClass::button, IDOK, "OK", 130, 7, 50, 14, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 0, 0, ""},
};
constexpr DialogTemplate kTransformDialogs[] = {{IDD_TRANSFORM_TEST, "Transform", 0, 0, 190, 120,
                                                  WS_POPUP | WS_CAPTION, 0, "MS Shell Dlg", 8, kTransformItems}};
constexpr ResourceSet kTransformSet{kTransformDialogs, {}, {}, {}, {}, {}};

// Lets a case choose the two flags that decide about the outline check box, with the other flags
// held at false. Processing does nothing, so answering OK leaves the picture as it was.
class NoOpAction : public CImageAction {
public:
  NoOpAction(CImageActionTarget* t, bool follows, bool always) : CImageAction(t, false, follows, false, always) {}
  void ProcessInPlace(CPixMap*, const CPixMap*) override {}
};

// Gives each test a 1-bit font whose only glyph is the ring, with an advance of 14.
class FontDialogTest : public EditorTest {
protected:
  void SetUp() override {
    EditorTest::SetUp();
    // At 72 dots per inch a point is one pixel, so the size of 20 points is 20 pixels, the number
    // the metric checks in the Fill Outline test count with.
    font_->SetResolution(72, 72);
    font_->dimensions.SetPointSize(20, 200);
    font_->AddGlyph(RowsGlyph(Ring(), 14));
  }
  void TearDown() override {
    // The font dialogs' values are shared between tests, so they are reset here; otherwise a shift
    // or radius typed in one test would be the starting value in the next.
    ResetFontDialogValues();
    EditorTest::TearDown();
  }
  CGlyph* Glyph() { return font_->GetGlyph(0); }

  FontWorld world_;
  // Declared before font_, which is given its address: members are built in this order and
  // destroyed in reverse, so the pixmap outlasts the font.
  CPixMap mono_{Rect{0, 0, 1, 1}, 1};
  std::unique_ptr<CBmpFont> font_ = std::make_unique<CBmpFont>(&mono_);
  CFontParameterDialogs dialogs_;
  // Queues the answer for a Slant dialog opened later. Only the pointer is captured, so the text
  // must still exist when the dialog runs, as a string literal does.
  void AnswerSlant(const char* angle) {
    h().ScriptDialog(
        [this, angle](Wnd& w) {
          w.SetDlgItemText(1393, angle);
          h().ClickButton(w, IDOK);
        },
        "Slant");
  }
};

}  // namespace

TEST_F(FontDialogTest, TraceOptionsTraceTheFontsSampleGlyphAndStoreTheOptions) {
  // Starts from default options, so the tolerance and angle checked after OK must come from the
  // preset chosen in the dialog.
  settings_->Tracer = TRACEOPTIONS{};
  h().ScriptDialog(
      [&](Wnd& w) {
        auto& dlg = dynamic_cast<CTracingOptionsDialog&>(w);
        EXPECT_EQ(dlg.sampled.isFontAction, 1);
        EXPECT_EQ(dlg.sampled.sampleGlyph, Glyph());
        // A 1-bit font: no threshold section, the ring traced as two contours.
        EXPECT_GT(dlg.sectionHeight, 0);
        EXPECT_FALSE(w.GetDlgItem(IDC_TRACE_THRESHOLD)->IsWindowVisible());
        ASSERT_NE(dlg.sample, nullptr);
        ASSERT_TRUE(dlg.sample->hasGlyph);
        int32_t contours = 0, points = 0;
        ASSERT_TRUE(dlg.sample->glyph.CountPoints(contours, points));
        EXPECT_EQ(contours, 2);
        EXPECT_EQ(dlg.sample->glyph.GetUnitsPerEm(), 1000.0);
        // The window shows it whole: its outline drawn inside the frame, its baseline across.
        dlg.sample->Invalidate();
        const std::unique_ptr<Surface> shot = h().Render(*dlg.sample);
        ASSERT_NE(shot, nullptr);
        // Counts dark pixels by their lowest colour byte and leaves out two pixels on each side,
        // so the window's frame cannot pass for the glyph's outline.
        int32_t dark = 0;
        for (int32_t y = 2; y < shot->Height() - 2; ++y)
          for (int32_t x = 2; x < shot->Width() - 2; ++x) dark += (shot->At(x, y) & 0xFF) < 96;
        EXPECT_GT(dark, 40);
        const int32_t baseline = static_cast<int32_t>(std::lround(dlg.sample->offsetY));
        // The baseline must lie inside the frame, or the pixel read below could be the frame's or
        // lie outside the surface.
        ASSERT_GT(baseline, 2);
        ASSERT_LT(baseline, shot->Height() - 2);
        EXPECT_NE(shot->At(shot->Width() - 3, baseline) & 0xFFFFFF, 0xFFFFFFu) << "the baseline";
        auto* preset = dynamic_cast<ComboBox*>(w.GetDlgItem(IDC_TRACE_PRESET));
        preset->SetCurSel(4);  // "Loose"
        // SetCurSel does not notify the parent, so the selection change is sent by hand; without
        // it the dialog would not load the preset.
        w.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TRACE_PRESET, CBN_SELCHANGE), reinterpret_cast<LPARAM>(preset));
        // The font action's own preview traces with what the dialog shows.
        EXPECT_EQ(FontDialogValues().tracing.preview.Tolerance, 2);
        h().ClickButton(w, IDOK);
      },
      "Trace Options");
  // Run opens the dialog scripted above. After OK the options must be in the settings and the
  // glyph must have its outline.
  CTraceContoursAction action(1, font_.get());
  action.Run();
  EXPECT_EQ(h().PendingAnswers(), 0u);
  EXPECT_EQ(settings_->Tracer.Tolerance, 2);
  EXPECT_EQ(settings_->Tracer.StraightenAngle, 5);
  EXPECT_TRUE(Glyph()->HasOutline());

  // Cancel leaves the glyph's outline and the stored options alone.
  const int32_t before = Glyph()->GetOutline()->PointCount();
  // The glyph already has an outline from the first run, so the point count shows whether a
  // cancelled run replaced it.
  h().ScriptDialog([&](Wnd& w) { h().ClickButton(w, IDCANCEL); }, "Trace Options");
  CTraceContoursAction(1, font_.get()).Run();
  EXPECT_EQ(Glyph()->GetOutline()->PointCount(), before);
  EXPECT_EQ(settings_->Tracer.Tolerance, 2);
}

TEST_F(FontDialogTest, FillOutlinePreviewsTheGlyphAndWritesTheFontsFillValues) {
  // With this flag set the trace runs without its dialog, so no answer is queued for it. The fill
  // needs the outline it makes.
  int32_t dontAsk = 1;
  CTraceContoursAction(1, font_.get(), nullptr, &dontAsk).Run();
  ASSERT_TRUE(Glyph()->HasOutline());
  // Clears the stored fill values, so the first preview is drawn with no shift.
  FontDialogValues().fillContour = {};
  h().ScriptDialog(
      [&](Wnd& w) {
        auto& dlg = dynamic_cast<CFillContourDialog&>(w);
        EXPECT_TRUE(w.GetDlgItem(IDC_WHOLE_FONT)->IsWindowVisible()) << "a font action offers the whole font";
        CPixMapView* view = dlg.Preview();
        ASSERT_NE(view, nullptr);
        // The preview needs time and a turn of the modal loop before its pictures exist. The same
        // pair of calls is repeated after the shift is typed.
        h().Advance(31);
        dlg.ContinueModal();
        ASSERT_TRUE(view->InGlyphMode());
        ASSERT_NE(view->glyphs[0].picture, nullptr);
        ASSERT_NE(view->glyphs[1].picture, nullptr);
        EXPECT_EQ(view->ShownPixMap(), view->glyphs[1].picture.get()) << "the result, unless asked for the source";
        // The glyph's cell: origin on the baseline, the advance 14 pixels on.
        EXPECT_EQ(view->glyphs[0].advanceEnd - view->glyphs[0].origin.x, 14);
        EXPECT_EQ(view->glyphs[0].box.left, view->glyphs[0].origin.x - 1);
        // In whole numbers 20 * 85 / 100 = 17, so the cell's top is 17 pixels above the baseline.
        // Multiplying first matters, as 85 / 100 alone would be 0.
        EXPECT_EQ(view->glyphs[0].box.top, view->glyphs[0].origin.y - 20 * 85 / 100);
        const int32_t filled = Ink(*view->glyphs[1].picture);
        EXPECT_EQ(filled, Ink(*view->glyphs[0].picture)) << "unshifted, the fill lies on the ring itself";
        const int32_t zoom = view->GetZoom();
        w.SetDlgItemText(IDC_FILL_SHIFT_X, "3");
        h().Advance(31);
        dlg.ContinueModal();
        EXPECT_EQ(FontDialogValues().fillContour.dx, 3);
        // The count can rise only if the moved fill joins the ring's own pixels; a fill moved by
        // itself would cover no more than before.
        EXPECT_GT(Ink(*view->glyphs[1].picture), filled) << "the shifted fill reaches past the ring";
        EXPECT_EQ(view->GetZoom(), zoom) << "the same font keeps the user's zoom";
        w.Invalidate();
        EXPECT_NE(h().Render(w), nullptr);  // the glyph with its metric lines
        h().ClickButton(w, IDOK);
      },
      "Fill Outline");
  // The action is run after its script was queued, and it must both store the shift and report a
  // change.
  CFillContourAction action(1, font_.get());
  action.Run();
  EXPECT_EQ(h().PendingAnswers(), 0u);
  EXPECT_EQ(FontDialogValues().fillContour.dx, 3);
  EXPECT_TRUE(action.Changed());
}

// For an image action the check box depends on three things: the action must be one the outline
// follows, and it must either always apply or find an outline on the target. That is follows &&
// (always || hasOutline), which the four cases check from both sides.
TEST_F(FontDialogTest, TheOutlineCheckBoxShowsOnlyWhenTheActionWouldChangeAnOutline) {
  // The dialogs below are built from this template, so it has to be installed before the first one
  // opens; it is removed again at the end.
  InstallResources(&kTransformSet);
  CImageDocView& v = MakeView(200, 150);
  v.SetImage(Pattern(40, 30));
  struct Case {
    bool follows, always, hasOutline, shown;
  } cases[] = {
      {true, false, true, true}, {true, false, false, false}, {true, true, false, true}, {false, true, true, false}};
  for (const Case& c : cases) {
    CEZVFullImageTarget target(&v, true);
    target.hasOutline = c.hasOutline ? 1 : 0;
    NoOpAction action(&target, c.follows, c.always);
    CWholeFontOutlineDialog dlg(&action, IDD_TRANSFORM_TEST);
    // The decision is available before the window exists; the script then checks that the control
    // itself agrees with it.
    EXPECT_EQ(dlg.ActsOnOutline(), c.shown) << c.follows << c.always << c.hasOutline;
    h().ScriptDialog([&](Wnd& w) {
      EXPECT_EQ(w.GetDlgItem(kOutlineTooCheck)->IsWindowVisible(), c.shown);
      EXPECT_FALSE(w.GetDlgItem(kWholeFontCheck)->IsWindowVisible()) << "never for an image action";
      h().ClickButton(w, IDOK);
    });
    dlg.DoModal();
  }
  // A font action: by whether its glyphs have outlines.
  for (const bool traced : {false, true}) {
    if (traced) {
      int32_t dontAsk = 1;
      CTraceContoursAction(1, font_.get(), nullptr, &dontAsk).Run();
    }
    // This action is only handed to the dialog and never run, so the outline is still there when
    // the dialog looks for it.
    CClearOutlineAction action(1, font_.get());
    CWholeFontOutlineDialog dlg(&action, IDD_TRANSFORM_TEST);
    h().ScriptDialog([&](Wnd& w) {
      EXPECT_EQ(w.GetDlgItem(kOutlineTooCheck)->IsWindowVisible(), traced);
      EXPECT_TRUE(w.GetDlgItem(kWholeFontCheck)->IsWindowVisible());
      h().ClickButton(w, IDOK);
    });
    dlg.DoModal();
  }
  RemoveResources(&kTransformSet);
}

TEST_F(FontDialogTest, TheFontsFiltersAndTransformsShareTheImageDialogsAndTheirValues) {
  // These values are shared with the image dialogs, so they are reset at both ends: to start from
  // known values and to leave none of the numbers typed here behind.
  ResetFilterParameters();
  ResetTransformParameters();
  // Any action of the font serves the dialogs as the sample's source.
  CGaussianBlurAction sampleSource(1, font_.get());
  // A font action's dialog shows the values an image action's left, over the sample glyph.
  FilterParameters().gaussianRadius = 25;
  h().ScriptDialog(
      [&](Wnd& w) {
        auto& dlg = dynamic_cast<CSimpleFilterDialog&>(w);
        EXPECT_EQ(dlg.sampled.isFontAction, 1);
        EXPECT_TRUE(w.GetDlgItem(IDC_WHOLE_FONT)->IsWindowVisible());
        EXPECT_EQ(w.GetDlgItemText(1385), "25");
        // One edit has to reach both stores, the image dialogs' parameters and the values the font
        // actions read. The preview uses the second, so that copy is made while the dialog is
        // still open.
        w.SetDlgItemText(1385, "12");
        h().Advance(31);
        dlg.ContinueModal();
        EXPECT_EQ(FontDialogValues().gaussianRadius, 12) << "the preview's action reads it";
        ASSERT_NE(dlg.Preview(), nullptr);
        EXPECT_TRUE(dlg.Preview()->InGlyphMode());
        EXPECT_NE(dlg.sampled.previewGlyph, nullptr);
        h().ClickButton(w, IDCANCEL);
      },
      "Gaussian Blur");
  // False means the dialog was cancelled. The caller must not apply the action then, although the
  // typed radius stays as the next starting value.
  EXPECT_FALSE(AskFontDialog(FontDialog::gaussianBlur, &sampleSource));
  EXPECT_EQ(FilterParameters().gaussianRadius, 12) << "kept after Cancel";
  EXPECT_EQ(FontDialogValues().gaussianRadius, 12);

  // Make Bold's shift typed beyond its range is clamped for both.
  h().ScriptDialog(
      [&](Wnd& w) {
        // The field corrects itself as soon as the text is set, so 10 and not 40 is what OK stores
        // in both places.
        w.SetDlgItemText(1388, "40");
        EXPECT_EQ(w.GetDlgItemText(1388), "10");
        h().ClickButton(w, IDOK);
      },
      "Make Bold");
  EXPECT_TRUE(AskFontDialog(FontDialog::makeBold, &sampleSource));
  EXPECT_EQ(FontDialogValues().boldAmount, 10);
  EXPECT_EQ(TransformParameters().boldShift, 10);
  // Slant answers with its angle; the action refuses beyond 45 degrees itself.
  AnswerSlant("30");
  EXPECT_TRUE(AskFontDialog(FontDialog::italize, &sampleSource));
  EXPECT_EQ(FontDialogValues().slantAngle, 30.0);
  EXPECT_EQ(h().PendingAnswers(), 0u);
  ResetFilterParameters();
  ResetTransformParameters();
}
