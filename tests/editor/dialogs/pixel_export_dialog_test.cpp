// "Outline Pixelfont Export" answering the pixel-primitive export: the sample glyph converted
// as the export will, the controls each primitive uses, linked scales, clamped values, and OK
// storing the program-wide options.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../views/editor_fixture.h"
#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/model/glyph.h"
#include "editor/dialogs/font_parameter_dialogs.h"
#include "editor/dialogs/pixel_export_dialog.h"
#include "editor/editor_res.h"
#include "font_world.h"
#include "fontfiles/dialogs/kv_export_ff_action.h"
#include "platform/core/app_settings.h"
#include "platform/ui/wnd.h"

using namespace plat;

namespace {

// Gives each test a font of one glyph, a 4 by 4 ring of twelve set pixels in rows of 4, 2, 2 and
// 4. The contour counts expected below rest on that ring, so another picture needs other counts.
class PixelExportDialogTest : public EditorTest {
protected:
  void SetUp() override {
    EditorTest::SetUp();
    font_->SetResolution(72, 72);
    // This 16 is what the dialog later shows as its source PPM.
    font_->dimensions.SetPixelSize(16, 0);
    const std::vector<std::string> rows = {"XXXX", "X..X", "X..X", "XXXX"};
    const int16_t box[4] = {4, 4, 0, 0};
    auto* g = new CGlyph(box, 1, 0, nullptr, 0, kLayoutRows);
    // The leftmost pixel is the highest bit of a byte: "X..X" becomes 0x80 | 0x10 = 0x90. The
    // index moves by whole rows only, so a row may be at most eight pixels wide.
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < rows[r].size(); ++c)
        if (rows[r][c] == 'X') g->Bits()[r * g->RowBytes()] |= static_cast<uint8_t>(0x80 >> c);
    g->SetWidths(0, 5);
    font_->AddGlyph(g);
    settings_->KVServer.SaveKGX = 1;
  }
  void TearDown() override {
    // The options that OK stores are program-wide and would carry over into the next test.
    ResetFontDialogValues();
    EditorTest::TearDown();
  }
  bool Visible(Wnd& w, uint32_t id) { return w.GetDlgItem(id)->IsWindowVisible(); }
  int32_t SampleContours(CKorvaneExportFFDialog& dlg) {
    int32_t contours = 0, points = 0;
    dlg.sample->glyph.CountPoints(contours, points);
    return contours;
  }
  void Select(Wnd& w, uint32_t id, int32_t index) {
    auto* combo = dynamic_cast<ComboBox*>(w.GetDlgItem(id));
    combo->SetCurSel(index);
    // Sends the notification along with the new selection, so that the dialog's handler runs as
    // for a user's choice.
    w.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  }

  FontWorld world_;
  CPixMap mono_{Rect{0, 0, 1, 1}, 1};
  std::unique_ptr<CBmpFont> font_ = std::make_unique<CBmpFont>(&mono_);
  CFontParameterDialogs dialogs_;
};

TEST_F(PixelExportDialogTest, TheSampleFollowsTheOptionsAndOkStoresThem) {
  h().ScriptDialog(
      [&](Wnd& w) {
        auto& dlg = dynamic_cast<CKorvaneExportFFDialog&>(w);
        EXPECT_EQ(w.GetDlgItemText(IDC_PIXEL_SOURCE_PPM), "Source PPM: 16");
        ASSERT_NE(dlg.sample, nullptr);
        dlg.sampled.Update();
        // Twelve pixels, twelve squares.
        EXPECT_EQ(SampleContours(dlg), 12);
        if (const std::unique_ptr<Surface> picture = h().Render(w)) {
          EXPECT_FALSE(test::WriteArtifact(*picture, "pixel_export_dialog").empty());
        }
        EXPECT_FALSE(Visible(w, IDC_PIXEL_WIDTH));
        EXPECT_TRUE(Visible(w, IDC_PIXEL_HSCALE));

        Select(w, IDC_PIXEL_KIND, 9);  // shapes by luminance: no scales, no width
        EXPECT_FALSE(Visible(w, IDC_PIXEL_HSCALE));
        EXPECT_FALSE(Visible(w, IDC_PIXEL_LINKED));
        EXPECT_FALSE(Visible(w, IDC_PIXEL_WIDTH));
        Select(w, IDC_PIXEL_KIND, 2);  // horizontal lines
        EXPECT_TRUE(Visible(w, IDC_PIXEL_WIDTH));
        EXPECT_TRUE(Visible(w, IDC_PIXEL_HSCALE));

        // Linked scales: the vertical one follows.
        w.SetDlgItemText(IDC_PIXEL_HSCALE, "50");
        EXPECT_EQ(w.GetDlgItemText(IDC_PIXEL_VSCALE), "50");
        // Out of range: brought back when the sample is made.
        w.SetDlgItemText(IDC_PIXEL_TARGET_SIZE, "5000");
        w.SetDlgItemText(IDC_PIXEL_WIDTH, "20000");
        // Marking and updating directly makes the sample at once, so the test needs no clock.
        dlg.MarkChanged();
        dlg.sampled.Update();
        EXPECT_EQ(w.GetDlgItemText(IDC_PIXEL_TARGET_SIZE), "2048");
        EXPECT_EQ(w.GetDlgItemText(IDC_PIXEL_WIDTH), "10000");
        // Still one contour for each pixel: a line for each run of pixels would give 1 + 2 + 2 + 1
        // = 6.
        EXPECT_EQ(SampleContours(dlg), 12);
        h().ClickButton(w, IDOK);
      },
      "Outline Pixelfont Export");
  CKVExportFFAction action(1, font_.get(), 1);
  EXPECT_EQ(action.Options(), 1);
  // The checks above sit in the scripted answer; had no dialog opened, they would have been passed
  // over in silence.
  EXPECT_EQ(h().PendingAnswers(), 0u);
  const SFontDialogValues::PixelExport& v = FontDialogValues().pixelExport;
  // Stored kinds count from 1 while the list counts from 0, so index 2 is kind 3.
  EXPECT_EQ(v.kind, 3);
  EXPECT_EQ(v.targetSize, 2048);
  EXPECT_EQ(v.horizontalScale, 50);
  // Only the horizontal scale was typed; this 50 came through the link.
  EXPECT_EQ(v.verticalScale, 50);
  EXPECT_EQ(v.primitiveWidth, 10000);

  // Cancel: the export does not run and the options stay.
  h().ScriptDialog([&](Wnd& w) { h().ClickButton(w, IDCANCEL); }, "Outline Pixelfont Export");
  EXPECT_EQ(CKVExportFFAction(1, font_.get(), 1).Options(), 0);
  EXPECT_EQ(FontDialogValues().pixelExport.kind, 3);
}

}  // namespace
