// The import sheet against the fake outline editor: the size list, the controls each colour
// mode shows, the shared resolution, the live sample drawn from the editor's outlines, OK
// storing the sheet's own values, and the importer made for the chosen font.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../fontfiles/fake_font_editor.h"
#include "../views/editor_fixture.h"
#include "bitmapfont/model/bmp_font.h"
#include "editor/dialogs/import_sheet.h"
#include "editor/editor_res.h"
#include "editor/views/sample_view.h"
#include "engine/glyph/glyph.h"
#include "font_outlines.h"
#include "font_world.h"
#include "fontfiles/link/editor_font_importer.h"
#include "fontfiles/link/link_session.h"
#include "imagedoc/dialogs/imagedoc_dialogs_res.h"
#include "outlineview/rasterizer.h"
#include "platform/core/app_settings.h"
#include "platform/link/link_in_process.h"
#include "platform/ui/controls.h"

using namespace plat;

namespace {

TEST(ImportSizes, PointsAreBoundedMadeWholePixelsAndNotRepeated) {
  const struct {
    const char* text;
    int32_t resolution;
    std::vector<int32_t> sizes;
  } cases[] = {
      {"12, 12, 0, 2000", 72, {12, 1, 1024}},
      // 2 and 3 points are both one pixel at 36 dpi, which is 2 points.
      {"2 3", 36, {2}},
      {"9.12\t18\r\n-4 x 7abc", 72, {9, 12, 18, 1, 7}},
      // 1024 points at 300 dpi pass 2048 pixels.
      {"1024", 300, {492}},
      // A resolution of 0 is taken as 1: one pixel, 72 points.
      {"12", 0, {72}},
      {"", 72, {}},
      {" ,. ", 72, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseImportSizes(c.text, c.resolution), c.sizes) << c.text;

  std::string many;
  for (int32_t i = 1; i <= 100; ++i) many += std::to_string(i) + " ";
  const std::vector<int32_t> sizes = ParseImportSizes(many, 72);
  ASSERT_EQ(sizes.size(), kMaxImportSizes);
  EXPECT_EQ(sizes.back(), 77);
}

std::unique_ptr<GLYPH> Box(uint32_t code, int16_t advance, int16_t height) {
  auto g = std::make_unique<GLYPH>(1);
  g->AddUnicode(code);
  g->metrics[0].x = advance;
  const PACKEDPOINT p[4] = {{60, 0}, {static_cast<int16_t>(advance - 60), 0},
                            {static_cast<int16_t>(advance - 60), height}, {60, height}};
  for (int i = 0; i < 4; ++i) {
    NODE node;
    node.Set(1, i ? NODE_LINE : NODE_MOVE, &p[i]);
    g->AppendNode(node.Data());
  }
  return g;
}

// Dark pixels inside the frame.
int32_t Ink(const Surface& s) {
  int32_t n = 0;
  for (int32_t y = 1; y + 1 < s.Height(); ++y)
    for (int32_t x = 1; x + 1 < s.Width(); ++x) n += (s.At(x, y) & 0xFF) < 128;
  return n;
}

class ImportSheetTest : public EditorTest {
protected:
  void SetUp() override {
    EditorTest::SetUp();
    InitRasterPools();
    ImportSheetValues() = SImportSheetValues();
    for (const char* name : {"Editor Sans", "Editor Serif"}) {
      linktest::FakeFont& f = editor_.fonts.emplace_back();
      f.strings[LINK_FACE_NAME] = name;
      f.numbers[LINK_UNITS_PER_EM] = 1000;
      f.numbers[LINK_ASCENDER] = 800;
      f.numbers[LINK_DESCENDER] = -200;
      for (char c : std::string("ABCabc"))
        f.glyphs.push_back(Box(static_cast<uint8_t>(c), c < 'a' ? 700 : 550, c < 'a' ? 700 : 500));
    }
    // Real letters make the sample readable to a person; boxes serve when the font is missing.
    if (!tracedfont::Available()) return;
    FontOutlines letters;
    linktest::FakeFont& sans = editor_.fonts[0];
    sans.glyphs.clear();
    for (char c : std::string("ABCabc")) sans.glyphs.push_back(letters.Glyph(static_cast<uint8_t>(c)));
    sans.numbers[LINK_UNITS_PER_EM] = 2048;
    sans.numbers[LINK_ASCENDER] = 1901;
    sans.numbers[LINK_DESCENDER] = -483;
  }
  void TearDown() override {
    ImportSheetValues() = SImportSheetValues();
    DoneRasterPools();
    EditorTest::TearDown();
  }
  static bool Visible(Wnd& w, uint32_t id) { return w.GetDlgItem(id)->IsWindowVisible(); }
  static void Select(Wnd& w, uint32_t id, int32_t index) {
    auto* combo = dynamic_cast<ComboBox*>(w.GetDlgItem(id));
    ASSERT_NE(combo, nullptr);
    combo->SetCurSel(index);
    w.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  }

  FontWorld world_;
  linktest::FakeFontEditor editor_;
  InProcessLinkConnector connector_{&editor_};
};

TEST_F(ImportSheetTest, TheSheetShowsTheEditorsFontsWithALiveSampleAndOkStoresItsValues) {
  settings_->General.MultiPointSizes = "12 24 36";
  settings_->General.ColorMode = 1;
  settings_->Editor.ColorTable = 1;
  ColorModeValues().mode = 2;
  CKVImportSheet sheet;
  h().ScriptDialog(
      [&](Wnd& w) {
        auto& dlg = dynamic_cast<CKVImportSheet&>(w);
        auto* list = dynamic_cast<ListBox*>(w.GetDlgItem(IDC_SHEET_FONTS));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->GetCount(), 2);
        EXPECT_EQ(list->GetText(1), "Editor Serif");
        EXPECT_EQ(dlg.selectedFont, 0);
        EXPECT_EQ(dlg.sizes, (std::vector<int32_t>{12, 24, 36}));
        EXPECT_EQ(w.GetDlgItemText(IDC_SHEET_SAMPLE_TEXT), "ABCabc");

        // The timer brings the sample: one download of the six distinct letters.
        ASSERT_NE(dlg.sampleView, nullptr);
        h().Advance(CKVImportSheet::kSampleTimerPeriod);
        ASSERT_NE(dlg.sampleView->Viewer(), nullptr);
        EXPECT_EQ(dlg.sampleView->WideText(), u"ABCabc");
        EXPECT_EQ(editor_.batches, (std::vector<int32_t>{6}));
        if (const std::unique_ptr<Surface> picture = h().Render(w)) {
          EXPECT_FALSE(test::WriteArtifact(*picture, "import_sheet").empty());
        }
        // The three lines of the sample, the last shrunk to 24 pixels and labelled.
        const std::unique_ptr<Surface> sample = h().Render(*dlg.sampleView);
        ASSERT_NE(sample, nullptr);
        EXPECT_GT(Ink(*sample), 300);
        EXPECT_FALSE(test::WriteArtifact(*sample, "korvane_sample_view").empty());

        // Another font, a new sample; the same font again, none.
        list->SetCurSel(1);
        w.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SHEET_FONTS, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
        EXPECT_EQ(dlg.selectedFont, 1);
        h().Advance(CKVImportSheet::kSampleTimerPeriod);
        h().Advance(CKVImportSheet::kSampleTimerPeriod);
        EXPECT_EQ(editor_.batches, (std::vector<int32_t>{6, 6}));

        // A font opened in the editor meanwhile comes with Refresh; the choice stays.
        editor_.fonts.emplace_back().strings[LINK_FACE_NAME] = "Editor Mono";
        h().ClickButton(w, IDC_SHEET_REFRESH);
        EXPECT_EQ(list->GetCount(), 3);
        EXPECT_EQ(dlg.selectedFont, 1);
        // Coming back to the program does the same.
        editor_.fonts.emplace_back().strings[LINK_FACE_NAME] = "Editor Script";
        w.SendMessage(WM_ACTIVATEAPP, 1, 0);
        EXPECT_EQ(list->GetCount(), 4);
        EXPECT_EQ(dlg.selectedFont, 1);

        // Black and white: no depth or table, the threshold instead.
        EXPECT_FALSE(Visible(w, IDC_COLOR_DEPTH));
        EXPECT_FALSE(Visible(w, IDC_COLOR_TABLE));
        EXPECT_TRUE(Visible(w, IDC_COLOR_QUALITY_SLIDER));
        EXPECT_TRUE(Visible(w, IDC_COLOR_METHOD));
        Select(w, IDC_COLOR_MODE, 1);
        EXPECT_TRUE(Visible(w, IDC_COLOR_DEPTH));
        EXPECT_FALSE(Visible(w, IDC_COLOR_QUALITY_SLIDER));
        EXPECT_EQ(w.GetDlgItemText(IDC_COLOR_TABLE_LABEL), "Grays table:");
        Select(w, IDC_COLOR_MODE, 0);
        EXPECT_FALSE(Visible(w, IDC_COLOR_DEPTH));
        EXPECT_FALSE(Visible(w, IDC_COLOR_TABLE));
        EXPECT_TRUE(Visible(w, IDC_COLOR_QUALITY_SLIDER));

        // Colours at 16: the tables, then the adaptive palettes.
        Select(w, IDC_COLOR_MODE, 2);
        Select(w, IDC_COLOR_DEPTH, 1);
        EXPECT_EQ(dlg.values.depth, 4);
        EXPECT_TRUE(Visible(w, IDC_COLOR_DEPTH));
        EXPECT_TRUE(Visible(w, IDC_COLOR_TABLE));
        EXPECT_FALSE(Visible(w, IDC_COLOR_QUALITY_SLIDER));
        EXPECT_EQ(w.GetDlgItemText(IDC_COLOR_DEPTH_LABEL), "Colors:");
        ASSERT_GT(dlg.standardTables, 0);
        Select(w, IDC_COLOR_TABLE, dlg.standardTables + 1);
        EXPECT_EQ(dlg.values.colorTable, 0);
        EXPECT_EQ(dlg.values.adaptive, 1);
        EXPECT_EQ(dlg.values.adaptiveLevel, 2);
        if (const std::unique_ptr<Surface> picture = h().Render(w)) {
          EXPECT_FALSE(test::WriteArtifact(*picture, "import_sheet_colors").empty());
        }

        // One resolution for both: the second field follows the first and is disabled.
        EXPECT_FALSE(w.GetDlgItem(IDC_SHEET_RESOLUTION_Y)->IsWindowEnabled());
        w.SetDlgItemText(IDC_SHEET_RESOLUTION_X, "36");
        EXPECT_EQ(w.GetDlgItemText(IDC_SHEET_RESOLUTION_Y), "36");
        h().ClickButton(w, IDC_SHEET_SAME_RESOLUTION);
        EXPECT_TRUE(w.GetDlgItem(IDC_SHEET_RESOLUTION_Y)->IsWindowEnabled());
        w.SetDlgItemText(IDC_SHEET_RESOLUTION_Y, "72");
        w.SetDlgItemText(IDC_SHEET_RESOLUTION_X, "96");
        EXPECT_EQ(w.GetDlgItemText(IDC_SHEET_RESOLUTION_Y), "72");
        h().ClickButton(w, IDC_SHEET_SAME_RESOLUTION);
        EXPECT_FALSE(w.GetDlgItem(IDC_SHEET_RESOLUTION_Y)->IsWindowEnabled());
        EXPECT_EQ(w.GetDlgItemText(IDC_SHEET_RESOLUTION_Y), "96");
        w.SetDlgItemText(IDC_SHEET_RESOLUTION_X, "72");

        // The list is read at the second resolution as it is typed.
        w.SetDlgItemText(IDC_SHEET_SIZES, "12, 12, 0, 2000");
        EXPECT_EQ(dlg.sizes, (std::vector<int32_t>{12, 1, 1024}));
        h().ClickButton(w, IDOK);
      },
      "Import Korvane Font");
  EXPECT_EQ(sheet.DoModal(), IDOK);
  EXPECT_EQ(h().PendingAnswers(), 0u);
  EXPECT_EQ(settings_->General.ColorMode, 3);
  EXPECT_EQ(settings_->General.Quality, 2);
  EXPECT_EQ(settings_->Editor.ColorTable, 0);
  EXPECT_EQ(settings_->BDFDefaults[8], 4);
  EXPECT_EQ(settings_->BDFDefaults[6], 72);
  EXPECT_EQ(settings_->BDFDefaults[7], 72);
  EXPECT_EQ(settings_->General.MultiPointSizes, "12, 12, 0, 2000");
  // New Image's own values are untouched.
  EXPECT_EQ(ColorModeValues().mode, 2);
  ColorModeValues() = SColorModeValues();

  // The importer reads the chosen font with the sheet's depth and resolutions.
  CKorvaneFontImporter* importer = sheet.CreateImporter();
  ASSERT_NE(importer, nullptr);
  EXPECT_EQ(sheet.ImportValues().name, "Editor Serif");
  EXPECT_EQ(sheet.ImportValues().depth, 4);
  ASSERT_EQ(importer->Open(), 1);
  std::unique_ptr<CBmpFont> font(importer->Import(12));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GlyphCount(), 6);
  EXPECT_EQ(font->generalInfo.familyName, "Editor Serif");
}

TEST_F(ImportSheetTest, CancelStoresNothingAndASecondSheetStartsFromTheSettings) {
  settings_->BDFDefaults[6] = 96;
  settings_->BDFDefaults[7] = 120;
  settings_->General.MultiPointSizes = "10";
  const SAppSettings before = *settings_;
  h().ScriptDialog(
      [&](Wnd& w) {
        auto& dlg = dynamic_cast<CKVImportSheet&>(w);
        EXPECT_EQ(w.GetDlgItemText(IDC_SHEET_RESOLUTION_X), "96");
        // One resolution for both wins over a stored second one.
        EXPECT_EQ(w.GetDlgItemText(IDC_SHEET_RESOLUTION_Y), "96");
        EXPECT_EQ(dlg.sizes, (std::vector<int32_t>{10}));
        w.SetDlgItemText(IDC_SHEET_SIZES, "40");
        Select(w, IDC_COLOR_MODE, 1);
        h().ClickButton(w, IDCANCEL);
      },
      "Import Korvane Font");
  CKVImportSheet sheet;
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  EXPECT_TRUE(*settings_ == before);
}

TEST_F(ImportSheetTest, NoEditorNoFontsAndNoSample) {
  InProcessLinkConnector absent(nullptr, 128);
  h().ScriptDialog(
      [&](Wnd& w) {
        auto& dlg = dynamic_cast<CKVImportSheet&>(w);
        EXPECT_EQ(dynamic_cast<ListBox*>(w.GetDlgItem(IDC_SHEET_FONTS))->GetCount(), 0);
        EXPECT_EQ(dlg.selectedFont, -1);
        h().Advance(CKVImportSheet::kSampleTimerPeriod);
        EXPECT_EQ(dlg.sampleView->Viewer(), nullptr);
        h().ClickButton(w, IDCANCEL);
      },
      "Import Korvane Font");
  CKVImportSheet sheet;
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  EXPECT_TRUE(editor_.commands.empty());
}

}  // namespace
