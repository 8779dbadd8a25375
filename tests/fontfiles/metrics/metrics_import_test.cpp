// The bitmap font's metrics import through the outline readers the shell installs: widths
// and kerning from a URW AFM, and from the PFM we write of it.

#include <gtest/gtest.h>

#include <cmath>

#include "../../bitmapfont/actions/action_fixture.h"
#include "../../outlinefont/font/outlinefont_fixtures.h"
#include "bitmapfont/actions/metrics_import.h"
#include "fontfiles/metrics/afm_reader.h"
#include "fontfiles/metrics/metrics_file_reader.h"
#include "fontfiles/metrics/pfm.h"
#include "metrics_fixtures.h"

namespace {

int32_t Round(double v) { return static_cast<int32_t>(std::ceil(v - 0.5)); }

struct ImportFixture : ::testing::Test, MonoFont {
  ScriptedParameters params;
  CMetricsFileReader reader;
  CMetricsReader* previous = SetMetricsReader(&reader);
  // PFM codes are named through Windows 1252, as the shipped encodings give it.
  outlinefonttest::ShippedEncodings encodings;
  lumitest::TempDir dir;
  std::string path;
  int32_t filter = 1;

  ImportFixture() {
    params.answer = [this](FontDialog d) {
      if (d == FontDialog::metricsOpen) {
        FontDialogValues().metricsOpen.path = path;
        FontDialogValues().metricsOpen.fileType = filter;
      } else {
        FontDialogValues().metricsOptions.flags = kMetricsAlways | kMetricsAddKerning;
        FontDialogValues().metricsOptions.tolerance = 10;
      }
      return true;
    };
  }
  ~ImportFixture() override { SetMetricsReader(previous); }
};

}  // namespace

TEST_F(ImportFixture, WidthsAndAVKerningFromAfmAndOurPfm) {
  const std::string afm = (metricstest::kUrwFolder / "NimbusSans-Regular.afm").string();
  if (!std::filesystem::exists(afm)) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  FONTMETRICS m;
  ASSERT_EQ(ReadAfm(m, afm), 0);
  const int32_t a = m.FindCharMetrics("A"), v = m.FindCharMetrics("V");
  ASSERT_GE(a, 0);
  ASSERT_GE(v, 0);
  const int32_t kern = m.Character(a)->kerning.Get(v);
  ASSERT_NE(kern, 0);
  m.encodingId = 0;  // the AFM's standard codes: A and V keep 65 and 86, as in Windows 1252
  const std::string pfm = (dir / "NimbusSans-Regular.pfm").string();
  ASSERT_EQ(WritePfm(m, pfm, 0, nullptr), 0);

  // The open dialog's filters: 1 AFM, 3 PFM.
  for (const auto& [file, fileFilter] : {std::pair{afm, 1}, std::pair{pfm, 3}}) {
    SCOPED_TRACE(file);
    font = std::make_unique<CBmpFont>(&mono);
    font->SetResolution(72, 72);
    font->dimensions.SetPointSize(20, 200);
    font->generalInfo.SetCodePage(nullptr, false);
    for (const char* name : {"A", "V"}) {
      CGlyph* g = MakeGlyph(name, {"XX", "XX"}, 0, 0, 7);
      g->SetWidths(1, 7);
      font->AddGlyph(g);
    }
    path = file;
    filter = fileFilter;
    CFontMetricsImportAction action(1, font.get());
    action.Run();
    const double pf = 1000.0 / 20;
    EXPECT_EQ(font->GetGlyph(0)->ScalableWidth(), m.Character(a)->width);
    EXPECT_EQ(font->GetGlyph(1)->ScalableWidth(), m.Character(v)->width);
    EXPECT_EQ(font->GetKerning(0, 1), Round(kern / pf));
  }
}
