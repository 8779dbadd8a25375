// A font's size dialogs keeping point size, resolutions and pixel size consistent as the user
// types; the font commands' settings dialogs exchanging their process-wide values; and the
// program's parameter source answering Change Size, Subpixel Antialiasing, the metrics import
// and a missing font file. Every dialog is left as a picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bitmapfont/actions/font_handlers.h"
#include "bitmapfont/actions/font_wide_actions.h"
#include "bitmapfont/actions/font_parameters.h"
#include "bitmapfont/actions/font_settings.h"
#include "bitmapfont/actions/metrics_import.h"
#include "bitmapfont/actions/transform_actions.h"
#include "bitmapfont/dialogs/bitmapfont_dialogs_res.h"
#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/model/glyph.h"
#include "editor/actions/transform_actions.h"
#include "editor/dialogs/font_parameter_dialogs.h"
#include "editor/dialogs/font_setting_dialogs.h"
#include "editor/dialogs/font_size_dialogs.h"
#include "editor/editor_res.h"
#include "../views/editor_fixture.h"
#include "font_world.h"
#include "platform/core/profile_store.h"
#include "platform/test/support/test_support.h"
#include "ui/folder_ranges.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

// Records each file dialog's request before the harness answers it.
class FileRequests : public DialogProvider {
public:
  // Installing the recorder returns the provider it replaces, here the one holding the harness's
  // scripted answers. The destructor puts that one back, so nested providers must end in the
  // reverse order of their creation.
  FileRequests() : previous_(SetDialogProvider(this)) {}
  ~FileRequests() override { SetDialogProvider(previous_); }
  FileDialogResult FileDialog(const FileDialogRequest& req) override {
    // The request is copied before it is passed on, so it is recorded even when the answer is a
    // cancel.
    asked.push_back(req);
    return previous_->FileDialog(req);
  }
  std::optional<ColorRef> ChooseColor(ColorRef c, Wnd* o) override { return previous_->ChooseColor(c, o); }
  std::optional<FontChoice> ChooseFont(const FontChoice& f, Wnd* o) override { return previous_->ChooseFont(f, o); }
  std::optional<std::string> BrowseForFolder(const std::string& t, const std::string& i, Wnd* o) override {
    return previous_->BrowseForFolder(t, i, o);
  }
  int32_t MessageBox(Wnd* o, const std::string& t, const std::string& c, uint32_t s) override {
    return previous_->MessageBox(o, t, c, s);
  }
  uint32_t PopupMenu(Menu& m, Point p, Wnd* o) override { return previous_->PopupMenu(m, p, o); }

  std::vector<FileDialogRequest> asked;

private:
  DialogProvider* previous_;
};

// Takes the place of the process's metrics reader while it lives. The path is ignored, so the file
// on disk needs no real metrics in it. The one character returned is named like the fixture's
// glyph, and its width of 600 differs from that glyph's 500, so an applied import shows.
class FakeMetricsReader : public CMetricsReader {
public:
  FakeMetricsReader() : previous_(SetMetricsReader(this)) {}
  ~FakeMetricsReader() override { SetMetricsReader(previous_); }
  int32_t Read(const std::string&, int32_t kind, SMetricsFileData& out) override {
    kinds.push_back(kind);
    SCharMetricsData a;
    a.name = "A";
    a.left = 100;
    a.right = 500;
    a.top = 700;
    a.width = 600;
    out.characters = {a};
    return 0;
  }
  // The kind passed to each Read, in call order, which shows how the chosen file filter was
  // translated.
  std::vector<int32_t> kinds;

private:
  CMetricsReader* previous_;
};

// Gives each test a one-glyph font at 72 dpi and clean process-wide values. The dialogs write to
// those shared values on OK, so they are reset on the way out as well; otherwise one test's
// choices would become the next one's defaults.
class FontSizeDialogTest : public EditorTest {
protected:
  void SetUp() override {
    EditorTest::SetUp();
    // From here on remembered folders go into a store owned by the fixture. TearDown must put the
    // earlier profile back before store_ is destroyed.
    previousProfile_ = SetAppProfile(&store_);
    ResetNewFontValues();
    ResetFontCommandSettings();
    // At 72 dpi one point is one pixel, so the 20 points set next are also 20 pixels.
    font_->SetResolution(72, 72);
    font_->dimensions.SetPointSize(20, 200);
    const int16_t box[4] = {8, 8, 1, 0};
    auto* g = new CGlyph(box, 1, 0, nullptr, 0, kLayoutRows);
    // Rows are reached through RowBytes because a row may take more bytes than its pixels need.
    // 0xF0 sets the high four bits of the first byte in each row.
    for (size_t i = 0; i < 8; ++i) g->Bits()[i * g->RowBytes()] = 0xF0;
    g->SetName("A");
    g->SetWidths(500, 10);
    font_->AddGlyph(g);
  }
  void TearDown() override {
    ResetFontDialogValues();
    ResetNewFontValues();
    ResetFontCommandSettings();
    // Change Size also writes the resampling kind shared with Scale, so that has to be reset too.
    ResetTransformParameters();
    SetAppProfile(previousProfile_);
    EditorTest::TearDown();
  }

  // No notification is sent by hand: setting an edit control's text raises its change
  // notification, and the dialogs recalculate their other fields from that.
  static void Type(Wnd& w, uint32_t id, const char* text) { w.SetDlgItemText(id, text); }
  // Sets the given state instead of toggling, so the result does not depend on the earlier one.
  // SetCheck alone tells the dialog nothing, hence the BN_CLICKED message. Radio buttons in the
  // same group are not cleared here; callers do that themselves.
  static void Click(Wnd& w, uint32_t id, int32_t check) {
    auto* b = dynamic_cast<Button*>(w.GetDlgItem(id));
    ASSERT_NE(b, nullptr) << id;
    b->SetCheck(check);
    w.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(b));
  }
  // Setting the selection from code does not raise CBN_SELCHANGE, so it is sent afterwards, when
  // the dialog can already read the new index.
  static void Select(Wnd& w, uint32_t id, int32_t index) {
    auto* c = dynamic_cast<ComboBox*>(w.GetDlgItem(id));
    ASSERT_NE(c, nullptr) << id;
    c->SetCurSel(index);
    w.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(c));
  }
  // The index counts from 0, while several of the stored settings count from 1: a paletteMode of 2
  // appears as index 1.
  static int32_t Selected(Wnd& w, uint32_t id) { return dynamic_cast<ComboBox*>(w.GetDlgItem(id))->GetCurSel(); }
  // Only checks that a picture could be drawn and written; it is not compared with a reference.
  void Picture(Wnd& w, const std::string& name) {
    auto picture = h().Render(w);
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(test::WriteArtifact(*picture, "font_dialog_" + name).empty());
  }

  FontWorld world_;
  CPixMap mono_{Rect{0, 0, 1, 1}, 1};
  // Takes the address of mono_, so it must be declared after it. Members are destroyed in reverse
  // order, so the font also goes before the pixmap.
  std::unique_ptr<CBmpFont> font_ = std::make_unique<CBmpFont>(&mono_);
  ProfileStore store_;
  Profile* previousProfile_ = nullptr;
  lumitest::TempDir dir_;
};

}  // namespace

TEST_F(FontSizeDialogTest, NewFontSizesFollowEachOtherAsTheUserTypes) {
  NewFontValues().settings.paletteMode = 2;
  NewFontValues().settings.depth = 4;
  CNewFontDimensionsDialog dlg(IDD_NEW_FONT_SIZE);
  // The script is only queued here and runs inside DoModal below, so everything it captures by
  // reference must still exist then.
  h().ScriptDialog([&](Wnd& w) {
    EXPECT_EQ(w.GetDlgItemText(kPointSizeField), "12");
    EXPECT_EQ(w.GetDlgItemText(kPixelSizeField), "12");
    EXPECT_FALSE(w.GetDlgItem(kResolutionYField)->IsWindowEnabled());
    EXPECT_EQ(Selected(w, 1233), 1);  // grey, from the new-font settings
    // 96 dpi down the em: 16 pixels.
    Click(w, kSameResolutionCheck, 0);
    EXPECT_TRUE(w.GetDlgItem(kResolutionYField)->IsWindowEnabled());
    // Pixels are points times dpi over 72: 12 * 96 / 72 = 16. The vertical resolution decides, and
    // the horizontal one stays as it was.
    Type(w, kResolutionYField, "96");
    EXPECT_EQ(w.GetDlgItemText(kPixelSizeField), "16");
    EXPECT_EQ(w.GetDlgItemText(kResolutionXField), "72");
    // Locked, a pixel size past the limit stops there and the point size follows.
    Click(w, kLockPixelSizeCheck, 1);
    Type(w, kPixelSizeField, "3000");
    EXPECT_EQ(w.GetDlgItemText(kPixelSizeField), "2048");
    // By plain arithmetic 2048 * 72 / 96 is 1536 points. The expected text comes from
    // PixelsToPoints, so the dialog has to agree with that function's own rounding and limits.
    EXPECT_EQ(w.GetDlgItemText(kPointSizeField), std::to_string(PixelsToPoints(2048, 96, false)));
    // Unlocked, the resolution gives way: 24 pixels at 12 points are 144 dpi.
    Click(w, kLockPixelSizeCheck, 0);
    // The points must be set back first, since the resolution is worked out from both sizes: 24 *
    // 72 / 12 = 144.
    Type(w, kPointSizeField, "12");
    Type(w, kPixelSizeField, "24");
    EXPECT_EQ(w.GetDlgItemText(kResolutionYField), "144");
    // A point size of 0 (on the way to another) leaves the resolutions.
    Type(w, kPointSizeField, "0");
    EXPECT_EQ(w.GetDlgItemText(kResolutionYField), "144");
    EXPECT_EQ(w.GetDlgItemText(kResolutionXField), "72");
    // Number fields take expressions. That this one counts as 12 shows below, where 72 dpi gives
    // 12 pixels.
    Type(w, kPointSizeField, "2*6");
    // Same resolution again takes the horizontal one.
    Click(w, kSameResolutionCheck, 1);
    EXPECT_EQ(w.GetDlgItemText(kResolutionYField), "72");
    EXPECT_EQ(w.GetDlgItemText(kPixelSizeField), "12");
    // The resolutions are separated again so that OK has two different values to store.
    Click(w, kSameResolutionCheck, 0);
    Type(w, kResolutionYField, "144");
    Select(w, 1233, 2);  // colour
    Picture(w, "new_font_size");
    h().ClickButton(w, IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  const SNewFontValues::Settings& s = NewFontValues().settings;
  EXPECT_EQ(s.pointSize, 12);
  EXPECT_EQ(s.resolutionX, 72);
  EXPECT_EQ(s.resolutionY, 144);
  EXPECT_EQ(s.paletteMode, 3);
  // Compared with the stored depth instead of a fixed number, so the two must agree whichever
  // depth the colour mode leaves.
  EXPECT_EQ(s.colourCount, 1 << s.depth);
  EXPECT_EQ(NewFontValues().sizes.pixelSize, 24);
}

TEST_F(FontSizeDialogTest, AscentAndDescentFollowThePixelSize) {
  CFontDimensionsADDialog dlg(IDD_NEW_FONT_SIZE_AD);
  h().ScriptDialog([&](Wnd& w) {
    EXPECT_EQ(w.GetDlgItemText(kAscentField), "8");
    EXPECT_EQ(w.GetDlgItemText(kDescentField), "-2");
    Click(w, kLockPixelSizeCheck, 1);
    Type(w, kPixelSizeField, "30");
    // The expected values agree with 70 and 20 percent of the pixel size: 8.4 and 2.4 appear as 8
    // and -2 at 12 pixels, while 30 pixels give exactly 21 and -6. Descent is negative because it
    // lies below the baseline.
    EXPECT_EQ(w.GetDlgItemText(kAscentField), "21");
    EXPECT_EQ(w.GetDlgItemText(kDescentField), "-6");
    EXPECT_EQ(w.GetDlgItemText(kPointSizeField), "30");
    Picture(w, "new_font_size_ascent");
    h().ClickButton(w, IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(NewFontValues().settings.pointSize, 12);  // Cancel keeps the new-font settings
}

TEST_F(FontSizeDialogTest, ChangeSizeAndSubpixelOrderAnswerTheFontActions) {
  // Used only by being in scope: it must outlive both AskFontDialog calls below.
  CFontParameterDialogs dialogs;
  CChangePPMAction resize(1, font_.get());
  SFontDialogValues::ChangePPM& p = FontDialogValues().changePPM;
  // p refers to the process-wide values, so this sets what the dialog opens with, and the checks
  // after OK read what it stored through the same name.
  p = {20, 72, 72, 1, 0};
  // This dialog shares the new-font size options. With separate resolutions, the vertical one can
  // be typed alone: 20 * 144 / 72 = 40 pixels.
  NewFontValues().sizes.sameResolution = 0;
  h().ScriptDialog(
      [&](Wnd& w) {
        EXPECT_EQ(w.GetDlgItemText(kPixelSizeField), "20");
        Type(w, kResolutionYField, "144");
        EXPECT_EQ(w.GetDlgItemText(kPixelSizeField), "40");
        Select(w, IDC_SIZE_RESAMPLE, 2);
        Type(w, IDC_SIZE_PARAMETER, "150");
        // The parameter is cut to its limit of 100 while it is being typed, not only on OK.
        EXPECT_EQ(w.GetDlgItemText(IDC_SIZE_PARAMETER), "100");
        // The preview scales the sample glyph with the sizes shown: twice as tall.
        auto& d = dynamic_cast<CChangePPMDialog&>(w);
        // The sample is brought up to date directly, so the preview glyph can be examined without
        // waiting for a repaint.
        d.sampled.Update();
        ASSERT_NE(d.sampled.previewGlyph, nullptr);
        EXPECT_EQ(d.sampled.previewGlyph->Height(), 2 * font_->GetGlyph(0)->Height());
        Picture(w, "change_size");
        h().ClickButton(w, IDOK);
      },
      "Change Size");
  ASSERT_TRUE(AskFontDialog(FontDialog::changePPM, &resize));
  EXPECT_EQ(p.pointSize, 20);
  EXPECT_EQ(p.resolutionX, 72);
  EXPECT_EQ(p.resolutionY, 144);
  EXPECT_EQ(p.kind, 3);
  EXPECT_EQ(p.parameter, 100);
  EXPECT_EQ(TransformParameters().resample, 3);  // shared with Scale

  CMakeCTAction subpixel(1, font_.get());
  h().ScriptDialog(
      [&](Wnd& w) {
        auto& d = dynamic_cast<CMakeCTDialog&>(w);
        EXPECT_FALSE(d.Preview()->IsWindowVisible());
        EXPECT_EQ(Selected(w, IDC_MAKE_CT_ORDER), 0);
        // Index 4 is stored as mode 5.
        Select(w, IDC_MAKE_CT_ORDER, 4);
        Picture(w, "make_ct");
        h().ClickButton(w, IDOK);
      },
      "Subpixel Antialiasing");
  ASSERT_TRUE(AskFontDialog(FontDialog::makeCT, &subpixel));
  EXPECT_EQ(FontDialogValues().makeCTMode, 5);
}

TEST_F(FontSizeDialogTest, SettingsDialogsExchangeTheirValues) {
  CMakeCTAction action(1, font_.get());
  SFontCommandSettings& s = FontCommandSettings();
  // The starting values differ from the defaults' likely positions in the lists: leftMode 2 must
  // appear as index 1, rightMode 3 as index 2 and rightUnit 1 as index 0. A field wired to the
  // wrong control would therefore show.
  s.sidebearings = {2, 2, 3, 1, 4, -5};
  s.width = {2, 2, 3, 7};
  s.exportImages = {1, 2, 2, 3, 4};
  s.plainImport = {8, 9, 16};
  s.names = {1, "u"};

  {
    CMakeNamesFromUnicodeDialog dlg(&action);
    h().ScriptDialog([&](Wnd& w) {
      EXPECT_EQ(w.GetDlgItemText(IDC_NAMES_PREFIX), "u");
      EXPECT_EQ(dynamic_cast<Button*>(w.GetDlgItem(IDC_NAMES_WITH_PREFIX))->GetCheck(), 1);
      Type(w, IDC_NAMES_PREFIX, "glyph");
      // The old radio is cleared by hand before the new one is set, because Click does not
      // maintain the group.
      Click(w, IDC_NAMES_WITH_PREFIX, 0);
      Click(w, IDC_NAMES_STANDARD, 1);
      Picture(w, "make_names");
      h().ClickButton(w, IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(s.names.choice, 0);
    // The prefix is stored even though the choice made no longer uses it.
    EXPECT_EQ(s.names.prefix, "glyph");
  }
  {
    CSidebearingsAdjustDialog dlg(&action);
    h().ScriptDialog([&](Wnd& w) {
      EXPECT_EQ(Selected(w, IDC_SB_LEFT_MODE), 1);
      EXPECT_EQ(Selected(w, IDC_SB_RIGHT_MODE), 2);
      EXPECT_EQ(Selected(w, IDC_SB_RIGHT_UNIT), 0);
      EXPECT_EQ(w.GetDlgItemText(IDC_SB_RIGHT), "-5");
      Select(w, IDC_SB_LEFT_MODE, 3);
      Type(w, IDC_SB_LEFT, "3+3");
      Picture(w, "sidebearings");
      h().ClickButton(w, IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(s.sidebearings.leftMode, 4);
    EXPECT_EQ(s.sidebearings.left, 6);
    // A control nobody touched must return its value unchanged, so index 0 goes back to 1.
    EXPECT_EQ(s.sidebearings.rightUnit, 1);
  }
  {
    CWidthAdjustDialog dlg(&action);
    h().ScriptDialog([&](Wnd& w) {
      EXPECT_EQ(Selected(w, IDC_WIDTH_KEEP), 2);
      EXPECT_EQ(w.GetDlgItemText(IDC_WIDTH_VALUE), "7");
      Select(w, IDC_WIDTH_MODE, 0);
      Picture(w, "width_adjust");
      h().ClickButton(w, IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(s.width.mode, 1);
    EXPECT_EQ(s.width.unit, 2);
  }
  {
    CExportImagesDlg dlg;
    h().ScriptDialog([&](Wnd& w) {
      EXPECT_EQ(Selected(w, IDC_EXPORT_FORMAT), 0);
      EXPECT_EQ(Selected(w, IDC_EXPORT_NAME_BY), 1);
      EXPECT_EQ(w.GetDlgItemText(IDOK), "Export");
      Select(w, IDC_EXPORT_FORMAT, 1);
      Type(w, IDC_EXPORT_RIGHT, "9");
      Picture(w, "export_images");
      h().ClickButton(w, IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(s.exportImages.format, 2);
    EXPECT_EQ(s.exportImages.right, 9);
    EXPECT_EQ(s.exportImages.left, 3);
  }
  {
    CPlainFileImportDialog dlg;
    h().ScriptDialog([&](Wnd& w) {
      // The positions used here fit powers of two: 1 << 4 is 16, and index 1 selected below is
      // stored as depth 2.
      EXPECT_EQ(Selected(w, IDC_PLAIN_DEPTH), 4);  // 16 bits
      EXPECT_EQ(w.GetDlgItemText(IDC_PLAIN_WIDTH), "8");
      Select(w, IDC_PLAIN_DEPTH, 1);
      Type(w, IDC_PLAIN_HEIGHT, "12");
      Picture(w, "plain_import");
      h().ClickButton(w, IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(s.plainImport.depth, 2);
    EXPECT_EQ(s.plainImport.cellHeight, 12);
  }
}

TEST_F(FontSizeDialogTest, ResetKerningChoosesTheRadioOfTheFieldTyped) {
  SFontCommandSettings::ResetKerning& k = FontCommandSettings().resetKerning;
  {
    DRESET dlg;
    h().ScriptDialog([&](Wnd& w) {
      EXPECT_FALSE(w.GetDlgItem(IDC_RESET_PAIR)->IsWindowEnabled());  // no current pair
      EXPECT_EQ(w.GetDlgItemText(IDC_RESET_LIMIT), "1000");
      EXPECT_EQ(w.GetDlgItemText(IDC_RESET_LESS), "10");
      Type(w, IDC_RESET_LESS, "4");
      EXPECT_EQ(dynamic_cast<Button*>(w.GetDlgItem(IDC_RESET_LESS_CHOICE))->GetCheck(), 1);
      // Typing moves the choice to this field's radio and clears the other. The text remains an
      // expression until OK, which stores 200.
      Type(w, IDC_RESET_LIMIT, "2*100");
      EXPECT_EQ(dynamic_cast<Button*>(w.GetDlgItem(IDC_RESET_LIMIT_CHOICE))->GetCheck(), 1);
      EXPECT_EQ(dynamic_cast<Button*>(w.GetDlgItem(IDC_RESET_LESS_CHOICE))->GetCheck(), 0);
      Picture(w, "reset_kerning");
      h().ClickButton(w, IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.choice, 3);
    EXPECT_EQ(k.limit, 200);
    // Both numbers are stored, including the one whose radio lost the choice.
    EXPECT_EQ(k.lessThan, 4);
  }
  {
    // Closing evaluates the expression into the field, which chooses nothing.
    DRESET dlg;
    // With a choice of 0 set before opening, the pair radio is available, unlike in the first
    // dialog.
    dlg.choice = 0;
    h().ScriptDialog([&](Wnd& w) {
      EXPECT_TRUE(w.GetDlgItem(IDC_RESET_PAIR)->IsWindowEnabled());
      Click(w, IDC_RESET_PAIR, 0);
      Click(w, IDC_RESET_ALL, 1);
      h().ClickButton(w, IDOK);
    });
    k.lessThan = 0;
    ASSERT_EQ(dlg.DoModal(), IDOK);
    // 5 belongs to the radio for all pairs. A 3 here would mean that rewriting the limit field on
    // closing had been taken for typing.
    EXPECT_EQ(dlg.choice, 5);
  }
}

TEST_F(FontSizeDialogTest, MetricsImportAsksInTheRememberedFolderAndAppliesTheOptions) {
  CFontParameterDialogs dialogs;
  FileRequests requests;
  FakeMetricsReader reader;
  const fs::path metrics = dir_ / "metrics" / "Sans.pfm";
  fs::create_directories(metrics.parent_path());
  std::ofstream(metrics) << "x";
  // A file path goes in, but only its folder is kept, with a closing slash. That folder is never
  // created, so it need not exist to be offered.
  SaveProfileDirectory((dir_ / "before" / "x.afm").string().c_str(), "MetricsOpen");

  // Answers are queued in the order the questions come: first the file dialog, where 3 is the
  // filter chosen, then the options shown once the file has been read.
  h().AnswerFile({metrics.string()}, 3);
  h().ScriptDialog(
      [&](Wnd& w) {
        EXPECT_EQ(w.GetDlgItemText(IDC_METRICS_REPORT), "Import of metrics file " + metrics.string() + " was successful");
        Select(w, IDC_METRICS_WIDTHS, 1);
        Select(w, IDC_METRICS_KERNING, 2);
        Picture(w, "metrics_options");
        h().ClickButton(w, IDOK);
      },
      "Import Metrics");
  CFontMetricsImportAction action(1, font_.get());
  action.Run();

  ASSERT_EQ(requests.asked.size(), 1u);
  const FileDialogRequest& req = requests.asked[0];
  EXPECT_EQ(req.initialDir, (dir_ / "before").string() + "/");
  EXPECT_EQ(req.defaultExt, "afm");
  EXPECT_EQ(req.flags, 0x801004u);
  EXPECT_TRUE(req.filter.starts_with("All Metrics Files|*.afm;*.pfm|"));
  // The folder of the chosen file replaces the one remembered before.
  EXPECT_EQ(GetProfileDirectory("MetricsOpen"), metrics.parent_path().string() + "/");
  // The third filter reads printer font metrics.
  EXPECT_EQ(reader.kinds, std::vector<int32_t>{kMetricsPfm});
  // Each list contributes its own flag, and the two are combined into one value.
  EXPECT_EQ(FontDialogValues().metricsOptions.flags, kMetricsAlways | kMetricsAddKerning);
  // Always: the file's 600 units become the glyph's scalable width.
  EXPECT_EQ(font_->GetGlyph(0)->ScalableWidth(), 600);
  // Nothing left in the queue proves that both dialogs really appeared.
  EXPECT_EQ(h().PendingAnswers(), 0u);
}

TEST_F(FontSizeDialogTest, AMissingFontFileIsLocatedOrSkipped) {
  CFontParameterDialogs dialogs;
  CFontHandlersTable table;
  const fs::path unknown = dir_ / "notes.unknown";
  std::ofstream(unknown) << "x";
  SLinkedFile missing;
  // This file is never created, which is what makes LoadFont ask for it.
  missing.Set((dir_ / "gone.fnt").string().c_str(), -1, 0, 12);
  auto* handler = new CFontHandler("Serif", missing, kFontFileType, 12, 1, false);

  // A file of no known kind is refused and the question comes again; Skip gives up.
  h().ScriptDialog(
      [&](Wnd& w) {
        EXPECT_EQ(w.GetDlgItemText(IDC_LOCATE_PATH), missing.path);
        Picture(w, "locate_file");
        h().ClickButton(w, IDOK);
      },
      "Locate font file");
  // One pass through the queue: OK in the first dialog opens the file dialog, its answer is
  // refused in a message box, and the second Locate dialog is cancelled.
  h().AnswerFile({unknown.string()});
  h().AnswerDialog(IDOK);
  h().ScriptDialog([&](Wnd& w) { h().ClickButton(w, IDCANCEL); }, "Locate font file");
  EXPECT_EQ(handler->LoadFont(false), 0);
  bool refused = false;
  for (const test::Asked& a : h().AskedSoFar()) refused |= a.text.starts_with("Unknown file format.");
  EXPECT_TRUE(refused);
  EXPECT_EQ(handler->BitmapFont(), nullptr);
  // The second Locate dialog must have been shown too, or its script would still be waiting.
  EXPECT_EQ(h().PendingAnswers(), 0u);
}
