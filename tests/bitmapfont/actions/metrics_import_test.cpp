// Metrics import from a Type 1 metrics file, against fontTools' reading of an AFM of Debian's
// fonts, and the option rules.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "action_fixture.h"
#include "bitmapfont/actions/metrics_import.h"
#include "platform/test/support/test_support.h"

namespace {

const char* const kAfm = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.afm";

// Rounds to the nearest integer with halves going down: 2.5 gives 2, 2.6 gives 3 and -2.5 gives
// -3. std::round would take 2.5 to 3 and disagree with the expected metrics on exact halves.
int32_t Round(double v) { return static_cast<int32_t>(std::ceil(v - 0.5)); }

// A reader of the AFM lines the import needs (C, WX, N, B and KPX), or a scripted record.
class TestReader : public CMetricsReader {
public:
  // Creating the reader installs it for the whole program and keeps the one it displaced; the
  // destructor puts that one back. Readers must therefore be destroyed in the reverse order of
  // their creation.
  TestReader() : previous_(SetMetricsReader(this)) {}
  ~TestReader() override { SetMetricsReader(previous_); }
  // Returns 0 on success and -19 when the file can't be opened. The kind is recorded before
  // anything else, so kinds counts every call, and a scripted record wins without the path being
  // looked at.
  int32_t Read(const std::string& path, int32_t kind, SMetricsFileData& out) override {
    kinds.push_back(kind);
    if (scripted) {
      out = *scripted;
      return 0;
    }
    std::ifstream in(path);
    if (!in) return -19;
    std::string line;
    // Pairs name their characters, but the record stores indexes. They are held back until the
    // whole file is read, so that a pair resolves wherever its characters stand.
    std::vector<std::tuple<std::string, std::string, int32_t>> kerns;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string key;
      words >> key;
      if (key == "C") {
        SCharMetricsData c;
        // Walks a line such as "C 65 ; WX 667 ; N A ; B 17 0 653 729 ;" word by word. The code and
        // the semicolons match no key and are passed over.
        for (std::string w; words >> w;) {
          if (w == "WX") words >> c.width;
          if (w == "N") words >> c.name;
          if (w == "B") words >> c.left >> c.bottom >> c.right >> c.top;
        }
        out.characters.push_back(c);
      } else if (key == "KPX") {
        std::string l, r;
        int32_t v;
        words >> l >> r >> v;
        kerns.emplace_back(l, r, v);
      }
    }
    for (const auto& [l, r, v] : kerns) {
      const int32_t li = out.FindCharMetrics(l.c_str()), ri = out.FindCharMetrics(r.c_str());
      // A pair is stored with its left character, as the index of the right one and the value.
      // Pairs naming a character the file lacks are dropped.
      if (li >= 0 && ri >= 0) out.characters[static_cast<size_t>(li)].kerning.emplace_back(ri, v);
    }
    return 0;
  }
  std::vector<int32_t> kinds;
  std::optional<SMetricsFileData> scripted;

private:
  CMetricsReader* previous_;
};

// Runs the import with dialogs answered from the members below. A test changes path, flags,
// tolerance or filter and calls Run again. dir must be declared before path, whose initialiser
// uses it.
struct MetricsFixture : ::testing::Test, MonoFont {
  ScriptedParameters params;
  TestReader reader;
  lumitest::TempDir dir;
  std::string path = (dir / "file.afm").string();
  uint16_t flags = kMetricsAlways;
  int32_t tolerance = 10;
  int32_t filter = 1;

  MetricsFixture() {
    // The file has to exist for the import to reach the reader at all. The temporary stream is
    // closed at the end of the statement, so the line is on disk before any test runs.
    std::ofstream(path) << "StartFontMetrics\n";
    // Captures this, so the members are read when a dialog is asked and not when the fixture is
    // built.
    params.answer = [this](FontDialog d) {
      if (d == FontDialog::metricsOpen) {
        FontDialogValues().metricsOpen.path = path;
        FontDialogValues().metricsOpen.fileType = filter;
      } else {
        FontDialogValues().metricsOptions.flags = flags;
        FontDialogValues().metricsOptions.tolerance = tolerance;
      }
      return true;
    };
  }
  void Run() {
    CFontMetricsImportAction action(1, font.get());
    action.Run();
  }
};

TEST_F(MetricsFixture, WidthsAndPairsAgreeWithFontTools) {
  LUMI_REQUIRE_PYTHON("fontTools.afmLib");
  if (!std::ifstream(kAfm)) GTEST_SKIP() << "fonts-urw-base35 needed";
  // Prints each character as name, width, left, right and top; the bottom of the box is left out.
  // The loop below reads the fields in this order.
  const auto out = lumitest::RunPython(R"(
import sys
from fontTools import afmLib
afm = afmLib.AFM(sys.argv[1])
for name in afm.chars():
    c, w, box = afm[name]
    print('C', name, w, box[0], box[2], box[3])
for (l, r), v in afm._kerning.items():
    print('K', l, r, v)
)", {kAfm});
  ASSERT_TRUE(out);
  struct Char {
    int32_t width, left;
  };
  std::map<std::string, Char> chars;
  std::vector<std::tuple<std::string, std::string, int32_t>> pairs;
  std::istringstream lines(*out);
  for (std::string kind; lines >> kind;) {
    if (kind == "C") {
      std::string name;
      int32_t w, l, r, t;
      lines >> name >> w >> l >> r >> t;
      // A box whose right edge lies left of its left edge isn't valid, and its left bearing counts
      // as 0.
      chars[name] = {w, r >= l ? l : 0};
    } else {
      std::string l, r;
      int32_t v;
      lines >> l >> r >> v;
      pairs.emplace_back(l, r, v);
    }
  }
  // Without this, an empty or misread listing would let the loops below pass without comparing
  // anything.
  ASSERT_GT(pairs.size(), 1000u);
  // One glyph a character, in name order; the font is 20 pixels to the em.
  std::map<std::string, int32_t> index;
  for (const auto& [name, c] : chars) {
    CGlyph* g = MakeGlyph(name.c_str(), {"XX", "XX"}, 3, 0, 7);
    g->SetWidths(1, 7);
    // Taken before AddGlyph, so the count is the index the new glyph is about to get.
    index[name] = font->GlyphCount();
    font->AddGlyph(g);
  }
  path = kAfm;
  flags = kMetricsAlways | kMetricsAddKerning;
  Run();
  // Font units to the pixel: 1000 / 20 = 50. A width of 556 gives 11.12 and an advance of 11,
  // while 525 gives 10.5 and rounds down to 10.
  const double pf = 1000.0 / 20;
  for (const auto& [name, c] : chars) {
    const CGlyph* g = font->GetGlyph(index[name]);
    EXPECT_EQ(g->ScalableWidth(), c.width) << name;
    EXPECT_EQ(g->Advance(), Round(c.width / pf)) << name;
    EXPECT_EQ(g->XOffset(), Round(c.left / pf)) << name;
  }
  for (const auto& [l, r, v] : pairs)
    EXPECT_EQ(font->GetKerning(index[l], index[r]), Round(v / pf)) << l << " " << r;
}

TEST_F(MetricsFixture, OptionRules) {
  SMetricsFileData data;
  data.unitsPerEm = 1000;
  // The glyphs are 500 wide and the tolerance is 10 percent, so 450 and 550 are the last widths
  // let in, and 449 and 551 the first ones kept out.
  for (int32_t w : {449, 450, 550, 551}) {
    SCharMetricsData c;
    c.name = "w" + std::to_string(w);
    c.width = w;
    c.right = -1;  // no valid box: the left bearing is 0
    data.characters.push_back(c);
  }
  reader.scripted = data;
  for (int32_t w : {449, 450, 550, 551}) {
    CGlyph* g = MakeGlyph(("w" + std::to_string(w)).c_str(), {"X"}, 2, 0, 25);
    g->SetWidths(500, 25);
    font->AddGlyph(g);
  }
  // A glyph with pairs that the file lacks: replacing kerning removes them.
  font->AddGlyph(MakeGlyph("absent", {"X"}, 0, 0, 2));
  font->SetKerning(4, 0, -3);
  flags = kMetricsWithinTolerance | kMetricsReplaceKerning;
  Run();
  const int32_t expected[] = {500, 450, 550, 500};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(font->GetGlyph(i)->ScalableWidth(), expected[i]) << i;
  EXPECT_EQ(font->GetKerning(4, 0), 0);
  // GetKerning returning 0 could also mean a stored pair of value 0. This shows that the pair
  // itself is gone.
  EXPECT_FALSE(font->glyphs.Kerning().HasPair(4, 0));
}

TEST_F(MetricsFixture, FilesWithoutAScaleAreRefused) {
  SMetricsFileData data;
  data.unitsPerEm = 0;
  SCharMetricsData c;
  c.name = "a";
  c.width = 600;
  data.characters.push_back(c);
  reader.scripted = data;
  CGlyph* g = MakeGlyph("a", {"X"}, 0, 0, 2);
  g->SetWidths(0, 2);
  font->AddGlyph(g);
  Run();
  EXPECT_EQ(font->modified, 0);
  // With a scale, a glyph without a scalable width is never within the tolerance.
  reader.scripted->unitsPerEm = 1000;
  // Even a tolerance of 100 percent of a width of 0 allows no difference, so the file's 600 is not
  // taken.
  flags = kMetricsWithinTolerance;
  tolerance = 100;
  Run();
  EXPECT_EQ(font->GetGlyph(0)->ScalableWidth(), 0);
}

TEST_F(MetricsFixture, TheFilterChoosesTheReader) {
  reader.scripted = SMetricsFileData{};
  path = (dir / "file.pfm").string();
  std::ofstream(path) << "x";
  // The file is named .pfm throughout, yet filters 1 and 2 ask for AFM and only 3 for PFM: the
  // extension has no say.
  for (int32_t f : {1, 2, 3}) {
    filter = f;
    Run();
  }
  EXPECT_EQ(reader.kinds, (std::vector<int32_t>{kMetricsAfm, kMetricsAfm, kMetricsPfm}));
  // A missing file reads nothing.
  path = (dir / "missing.afm").string();
  Run();
  // Read records the kind in its first statement, so an unchanged count means that it wasn't
  // called for the missing file.
  EXPECT_EQ(reader.kinds.size(), 3u);
}

}  // namespace
