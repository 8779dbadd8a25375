// The metrics files beside a font: the set written for a flags word, the first failure
// reported, and loading by name from the font's folder and its pfm subfolder.

#include "fontfiles/metrics/metrics_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../../outlinefont/font/font_fixtures.h"
#include "engine/core/cstrings.h"
#include "fontfiles/metrics/afm_reader.h"
#include "fontfiles/metrics/pfm.h"
#include "metrics_fixtures.h"
#include "outlinefont/font/font.h"

namespace fs = std::filesystem;

namespace {

using namespace metricstest;

// "A" and "V" at 65 and 86 of the font's own encoding, with A V -80; its file is Demo.pfb.
std::unique_ptr<FONT> DemoFont(const std::string& file) {
  auto font = std::make_unique<FONT>(1);
  font->AppendGlyph(outlinefonttest::Letter("A", 600));
  font->AppendGlyph(outlinefonttest::Letter("V", 650));
  font->GetGlyph(0)->SetKerning(1, -80, 0, true, nullptr);
  font->encoding->Clear();
  font->encoding->SetName(65, "A");
  font->encoding->SetName(86, "V");
  font->encodingMode = 0;
  AssignString(&font->info.fontName, "Demo-Regular");
  AssignString(&font->info.familyName, "Demo");
  AssignString(&font->filePath, file.c_str());
  return font;
}

int32_t KernAV(const FONT& font) {
  const GLYPH* a = font.GetGlyph(0);
  const int32_t at = a->FindKerning(1);
  return at < 0 ? 0 : a->GetKerningValue(at, 0, nullptr);
}

void WriteText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string AfmWithKern(int32_t value) {
  return "StartFontMetrics 2.0\r\nStartCharMetrics 2\r\nC 65 ; WX 600 ; N A ;\r\nC 86 ; WX 650 ; N V ;\r\n"
         "EndCharMetrics\r\nStartKernPairs 1\r\nKPX A V " +
         std::to_string(value) + "\r\nEndKernPairs\r\nEndFontMetrics\r\n";
}

}  // namespace

TEST_F(MetricsFiles, TheFlagsChooseTheFilesWritten) {
  auto font = DemoFont(Path("Demo.pfb"));
  EXPECT_EQ(WriteMetricsFiles(*font, nullptr, 0x1001, -1), -1);
  EXPECT_TRUE(fs::is_empty(dir_.path()));
  ASSERT_EQ(WriteMetricsFiles(*font, nullptr, 0x30001, -1), 0);
  for (const char* name : {"Demo.afm", "Demo.inf", "Demo.pfm"}) EXPECT_TRUE(fs::exists(Path(name))) << name;

  FONTMETRICS afm;
  ASSERT_EQ(ReadAfm(afm, Path("Demo.afm")), 0);
  const int32_t a = afm.FindCharMetrics("A"), v = afm.FindCharMetrics("V");
  ASSERT_GE(a, 0);
  EXPECT_EQ(afm.Character(a)->width, 600);
  EXPECT_EQ(afm.Character(a)->kerning.Get(v), -80);
  auto pfm = std::make_unique<FONTMETRICS>();
  pfm->encoding.CopyFrom(font->encoding.get());
  ASSERT_EQ(ReadPfm(*pfm, Path("Demo.pfm")), 0);
  EXPECT_STREQ(pfm->info.fontName, "Demo-Regular");
  EXPECT_EQ(pfm->Character(0)->kerning.Get(86 - 65), -80);

  EXPECT_EQ(WriteMetricsFiles(*font, Path("Other.pfb").c_str(), 0x10000, -1), 0);
  EXPECT_TRUE(fs::exists(Path("Other.pfm")));
  EXPECT_FALSE(fs::exists(Path("Other.afm")));
  AssignString(&font->filePath, nullptr);
  EXPECT_EQ(WriteMetricsFiles(*font, nullptr, 0x30000, -1), -1);
}

TEST_F(MetricsFiles, TheFirstFailureIsReported) {
  // The AFM cannot replace a folder: no INF follows it, the PFM is still written, and the
  // result is the AFM's failure rather than the PFM's success.
  auto font = DemoFont(Path("Demo.pfb"));
  fs::create_directories(Path("Demo.afm"));
  EXPECT_EQ(WriteMetricsFiles(*font, nullptr, 0x30001, -1), 1);
  EXPECT_FALSE(fs::exists(Path("Demo.inf")));
  EXPECT_TRUE(fs::exists(Path("Demo.pfm")));
}

TEST_F(MetricsFiles, LoadingByNameSearchesTheFolderThenPfm) {
  auto font = DemoFont(Path("Demo.pfb"));
  EXPECT_EQ(LoadMetricsByName(*font, nullptr, 0), -1);

  // Both beside the font: the AFM alone is read.
  auto pfmSource = DemoMetrics();
  pfmSource->Character(0)->kerning.Set(1, -44);
  ASSERT_EQ(WritePfm(*pfmSource, Path("Demo.pfm"), 0, nullptr), 0);
  WriteText(Path("Demo.afm"), AfmWithKern(-55));
  AssignString(&font->info.menuName, "Stale");
  ASSERT_EQ(LoadMetricsByName(*font, nullptr, 0), 0);
  EXPECT_EQ(KernAV(*font), -55);
  EXPECT_EQ(font->info.menuName, nullptr);

  fs::remove(Path("Demo.afm"));
  ASSERT_EQ(LoadMetricsByName(*font, nullptr, 0), 0);
  EXPECT_EQ(KernAV(*font), -44);

  // X.pfb with its metrics in the pfm subfolder only.
  auto x = DemoFont(Path("X.pfb"));
  fs::create_directories(Path("pfm"));
  ASSERT_EQ(WritePfm(*pfmSource, Path("pfm/X.pfm"), 0, nullptr), 0);
  ASSERT_EQ(LoadMetricsByName(*x, nullptr, -1), 0);
  EXPECT_EQ(KernAV(*x), -44);

  // A file that does not read leaves the font as it was.
  WriteText(Path("Bad.pfm"), "\x01\x01short");
  auto bad = DemoFont(Path("Bad.pfb"));
  EXPECT_EQ(LoadMetricsByName(*bad, nullptr, 0), 1);
  EXPECT_EQ(KernAV(*bad), -80);
}

TEST_F(MetricsFiles, LoadingNamedFiles) {
  auto font = DemoFont(Path("Demo.pfb"));
  EXPECT_EQ(LoadMetricsFiles(*font, nullptr, nullptr, nullptr, nullptr, 0), -1);
  WriteText(Path("in/M.afm"), AfmWithKern(-33));
  WriteText(Path("in/M.inf"), "FontName (Renamed)\r\n");
  ASSERT_EQ(LoadMetricsFiles(*font, nullptr, Path("in/M.afm").c_str(), nullptr, Path("in/M.inf").c_str(), -1), 0);
  EXPECT_EQ(KernAV(*font), -33);
  EXPECT_EQ(LoadMetricsFiles(*font, nullptr, Path("in/none.afm").c_str(), nullptr, nullptr, 0), 1);
  auto pfmSource = DemoMetrics();
  ASSERT_EQ(WritePfm(*pfmSource, Path("in/M.pfm"), 0, nullptr), 0);
  ASSERT_EQ(LoadMetricsFiles(*font, nullptr, nullptr, Path("in/M.pfm").c_str(), nullptr, 0), 0);
  EXPECT_EQ(KernAV(*font), -80);
}
