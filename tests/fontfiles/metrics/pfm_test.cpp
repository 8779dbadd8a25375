// PFM files: a small font's file against one worked out by hand, read back, the reader's
// fields and hostile tables, and a file replaced whole or not at all.

#include "fontfiles/metrics/pfm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../golden_bytes.h"
#include "fontfiles/metrics/afm_reader.h"
#include "fontfiles/metrics/metrics_file_reader.h"
#include "../../outlinefont/font/outlinefont_fixtures.h"
#include "fontfiles/metrics/metrics_writing.h"
#include "metrics_fixtures.h"
#include "outlinefont/tables/code_page.h"
#include "outlinefont/tables/glyph_name_table.h"

namespace {

using namespace metricstest;

std::string GoldenText(const std::string& name) {
  const std::vector<uint8_t> b = GoldenBytes(name);
  return std::string(b.begin(), b.end());
}

// The reader names codes through the record's encoding: give it the fixture's names.
std::unique_ptr<FONTMETRICS> DemoNamedRecord() {
  auto m = std::make_unique<FONTMETRICS>();
  m->encoding.Clear();
  m->encoding.SetName(65, "A");
  m->encoding.SetName(86, "V");
  return m;
}

int32_t Kern(const FONTMETRICS& m, int32_t left, int32_t right) { return m.Character(left)->kerning.Get(right); }

void Put16(std::string& b, size_t at, int32_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

}  // namespace

TEST_F(MetricsFiles, PfmOfASmallFontIsTheFileWorkedOutByHand) {
  const std::string golden = GoldenText("demo.pfm.txt");
  ASSERT_EQ(golden.size(), 282u);
  std::string bytes;
  ASSERT_EQ(PfmBytes(*DemoMetrics(), 0, nullptr, bytes), 0);
  ASSERT_EQ(bytes.size(), golden.size());
  for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], golden[i]) << "byte " << i;
  ASSERT_EQ(WritePfm(*DemoMetrics(), Path("Demo.pfm"), 0, nullptr), 0);
  EXPECT_EQ(FileText(Path("Demo.pfm")), golden);
}

TEST_F(MetricsFiles, PfmReadsBackItsWidthsPairsAndNames) {
  auto m = DemoNamedRecord();
  ASSERT_EQ(ReadPfmBytes(*m, GoldenText("demo.pfm.txt")), 0);
  ASSERT_EQ(m->CharacterCount(), 22);  // codes 65..86
  EXPECT_STREQ(m->Character(0)->name, "A");
  EXPECT_STREQ(m->Character(21)->name, "V");
  EXPECT_EQ(m->Character(1)->name, nullptr);
  EXPECT_EQ(m->Character(0)->width, 600);
  EXPECT_EQ(m->Character(5)->width, 600);
  EXPECT_EQ(m->Character(21)->width, 650);
  EXPECT_EQ(Kern(*m, 0, 21), -80);
  EXPECT_EQ(Kern(*m, 21, 0), -70);
  const FONTINFO& info = m->info;
  EXPECT_STREQ(info.fontName, "Demo-Regular");
  EXPECT_STREQ(info.fullName, "Demo-Regular");
  EXPECT_STREQ(info.familyName, "Demo");
  EXPECT_STREQ(info.menuName, "Demo");
  EXPECT_STREQ(info.copyright, "Copyright 2026 Example Foundry.");
  EXPECT_EQ(info.copyrightYear, 2026);
  EXPECT_EQ(info.weightClass, 400);
  EXPECT_STREQ(info.styleName, "Italic");
  EXPECT_EQ(info.italicAngle, -12.0);
  EXPECT_EQ(info.styleFlags, 1);
  EXPECT_EQ(info.isFixedPitch, 0);
  EXPECT_EQ(info.infoIndex3, 2);
  EXPECT_EQ(info.underlinePosition, -100);
  EXPECT_EQ(info.underlineThickness, 50);
  EXPECT_EQ(m->master.ascender, 900);
  EXPECT_EQ(m->master.capHeight, 700);
  EXPECT_EQ(m->master.xHeight, 500);
}

TEST(ReadPfm, WeightAndItalicNameTheStyle) {
  const std::string golden = GoldenText("demo.pfm.txt");
  struct Case {
    int32_t weight;
    bool italic;
    const char* weightName;
    const char* styleName;
    uint16_t flags;
  };
  for (const Case& c : {Case{700, false, "Bold", "Bold", 0x20}, Case{700, true, "Bold", "ItalicBold", 0x21},
                        Case{400, true, "Normal", "Italic", 1}, Case{400, false, "Normal", "Regular", 0x40},
                        Case{0, false, "All", "All", 0x40}}) {
    std::string b = golden;
    Put16(b, 83, c.weight);
    b[80] = c.italic ? 1 : 0;
    FONTMETRICS m;
    ASSERT_EQ(ReadPfmBytes(m, b), 0);
    EXPECT_STREQ(m.info.weightName, c.weightName) << c.weight << c.italic;
    EXPECT_STREQ(m.info.styleName, c.styleName) << c.weight << c.italic;
    EXPECT_EQ(m.info.styleFlags, c.flags) << c.weight << c.italic;
    EXPECT_EQ(m.info.italicAngle, c.italic ? -12.0 : 0.0);
  }
}

TEST(ReadPfm, HostileHeadersAndTables) {
  // The golden file: header to 117, extension to 147, extended metrics to 199, names to 228,
  // 22 widths to 272, the pair count and two pairs to 282.
  const std::string golden = GoldenText("demo.pfm.txt");
  ASSERT_EQ(golden.size(), 282u);
  auto with32 = [&golden](size_t at, uint32_t v) {
    std::string b = golden;
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return b;
  };
  auto with16 = [&golden](size_t at, int32_t v) {
    std::string b = golden;
    Put16(b, at, v);
    return b;
  };
  std::string reversed = golden;
  reversed[95] = 90, reversed[96] = 65;
  struct Case {
    const char* what;
    std::string bytes;
    int32_t result;
  };
  const Case cases[] = {
      {"shorter than the header", golden.substr(0, 116), 1},
      {"last code below the first", reversed, -2},
      {"cut at 150 bytes", golden.substr(0, 150), 1},
      {"cut inside the widths", golden.substr(0, 230), 1},
      {"cut inside the pairs", golden.substr(0, 280), 1},
      {"cut before the pair count", golden.substr(0, 273), 1},
      {"pair count beyond the file", with16(272, 0xFFFF), 1},
      {"widths past the end", with32(117 + 6, 0x7FFFFFF0), 1},
      {"widths running over the end", with32(117 + 6, 250), 1},
      {"extended metrics past the end", with32(117 + 2, 0xFFFFFFFF), 1},
      {"pair table past the end", with32(117 + 14, 282), 1},
      {"no pair table", with32(117 + 14, 0), 0},
      // Only the two layouts hold widths: any other type is no file of blank widths.
      {"type 0", with16(66, 0), 1},
      {"type 0x82", with16(66, 0x82), 1},
      {"type 0x181", with16(66, 0x181), 1},
  };
  for (const Case& c : cases) {
    FONTMETRICS m;
    EXPECT_EQ(ReadPfmBytes(m, c.bytes), c.result) << c.what;
    // A refused file adds nothing.
    EXPECT_EQ(m.CharacterCount(), c.result == 0 ? 22 : 0) << c.what;
    if (c.result) {
      EXPECT_EQ(m.info.fontName, nullptr) << c.what;
    }
  }

  // Names are read up to a terminator, the file's end or 254 characters: none is cut short.
  std::string namesGone = golden;
  for (size_t at : {size_t{101}, size_t{105}, size_t{117 + 22}}) namesGone.replace(at, 4, "\xF0\xFF\xFF\x7F", 4);
  FONTMETRICS w;
  EXPECT_EQ(ReadPfmBytes(w, namesGone), 0);
  EXPECT_EQ(w.info.fontName, nullptr);
  EXPECT_EQ(w.info.familyName, nullptr);
  EXPECT_EQ(w.Character(21)->width, 650);

  std::string longName = golden.substr(0, 215) + std::string(400, 'N');
  FONTMETRICS n;
  Put16(longName, 117 + 14, 0);  // the name runs over the pair count
  EXPECT_EQ(ReadPfmBytes(n, longName), 0);
  EXPECT_EQ(std::string(n.info.fontName), std::string(254, 'N'));
}

TEST(ReadPfm, PairsOutsideTheCodeRangeAreDropped) {
  // A type 0x80 file: widths after the header, the extension after them and two bytes, the
  // pair count from the extended metrics (divided by 4).
  std::string b = GoldenText("demo.pfm.txt").substr(0, 117);
  Put16(b, 66, 0x80);
  b[95] = 32, b[96] = 34;  // three codes
  for (int32_t w : {250, 333, 444}) b += std::string{static_cast<char>(w & 0xFF), static_cast<char>(w >> 8)};
  b += std::string(2, '\0');
  const size_t extension = b.size(), etm = extension + 30, pairs = etm + 52;
  b += std::string(30 + 52, '\0');
  Put16(b, extension + 2, static_cast<int32_t>(etm));
  Put16(b, extension + 14, static_cast<int32_t>(pairs));
  Put16(b, etm + 48, 3 * 4);  // three pairs
  for (const char* p : {"\x20\x22\xF6\xFF", "\x14\x21\x9C\xFF", "\x22\x21\x05\x00"}) b.append(p, 4);
  FONTMETRICS m;
  m.encoding.Clear();
  ASSERT_EQ(ReadPfmBytes(m, b), 0);
  ASSERT_EQ(m.CharacterCount(), 3);
  EXPECT_EQ(m.Character(1)->width, 333);
  EXPECT_EQ(Kern(m, 0, 2), -10);
  EXPECT_EQ(m.Character(0)->kerning.Count(), 1);
  EXPECT_EQ(Kern(m, 2, 1), 5);

  // The same file cut inside its widths, its extended metrics or its pairs, or claiming a
  // fourth pair it does not hold.
  std::string claims = b;
  Put16(claims, etm + 48, 4 * 4);
  for (const std::string& cut : {b.substr(0, 120), b.substr(0, etm + 40), b.substr(0, b.size() - 1), claims}) {
    FONTMETRICS c;
    EXPECT_EQ(ReadPfmBytes(c, cut), 1) << cut.size();
    EXPECT_EQ(c.CharacterCount(), 0);
  }
}

TEST_F(MetricsFiles, PfmWriterCodesAndRefusals) {
  // One glyph at two codes: its width at both, its pairs under both left codes.
  auto m = DemoMetrics();
  m->encoding.SetName(193, "A");
  std::string bytes;
  ASSERT_EQ(PfmBytes(*m, 0, nullptr, bytes), 0);
  auto back = std::make_unique<FONTMETRICS>();
  back->encoding.CopyFrom(&m->encoding);
  ASSERT_EQ(ReadPfmBytes(*back, bytes), 0);
  ASSERT_EQ(back->CharacterCount(), 193 - 65 + 1);
  EXPECT_EQ(back->Character(0)->width, 600);
  EXPECT_EQ(back->Character(128)->width, 600);
  EXPECT_EQ(Kern(*back, 0, 21), -80);
  EXPECT_EQ(Kern(*back, 128, 21), -80);
  EXPECT_EQ(Kern(*back, 21, 128), -70);  // V's pair names A's last code
  EXPECT_EQ(Kern(*back, 21, 0), 0);

  // The default character: "space", else "bullet", ...; it counts from the first code.
  const int32_t space = m->AddCharacter("space", 250);
  m->encoding.SetName(70, "space");
  ASSERT_EQ(PfmBytes(*m, 0, nullptr, bytes), 0);
  EXPECT_EQ(bytes[97], 70 - 65);
  AssignString(&m->Character(space)->name, "bullet");
  m->encoding.SetName(70, "bullet");
  ASSERT_EQ(PfmBytes(*m, 0, nullptr, bytes), 0);
  EXPECT_EQ(bytes[97], 70 - 65);

  // No character with a code writes nothing, an old file stays; an unwritable path is 1.
  std::ofstream(Path("Old.pfm"), std::ios::binary) << "old";
  auto empty = DemoMetrics();
  empty->encoding.Clear();
  EXPECT_EQ(WritePfm(*empty, Path("Old.pfm"), 0, nullptr), -2);
  EXPECT_EQ(FileText(Path("Old.pfm")), "old");
  EXPECT_EQ(WritePfm(*DemoMetrics(), Path("missing/Demo.pfm"), 0, nullptr), 1);
  EXPECT_FALSE(std::filesystem::exists(Path("missing")));
}

TEST_F(MetricsFiles, MetricsImportHookReadsPfm) {
  ASSERT_EQ(WritePfm(*DemoMetrics(), Path("Demo.pfm"), 0, nullptr), 0);
  CMetricsFileReader reader;
  SMetricsFileData data;
  ASSERT_EQ(reader.Read(Path("Demo.pfm"), kMetricsPfm, data), 0);
  ASSERT_EQ(data.characters.size(), 22u);
  EXPECT_EQ(data.characters[0].width, 600);
  EXPECT_EQ(data.characters[21].width, 650);
  ASSERT_EQ(data.characters[0].kerning.size(), 1u);
  EXPECT_EQ(data.characters[0].kerning[0], std::make_pair(21, -80));
  EXPECT_EQ(reader.Read(Path("none.pfm"), kMetricsPfm, data), 1);
}

// The shipped glyph names and code pages: the writer names Windows 1252 codes with them.
class ShippedCodePage : public outlinefonttest::DataFolderTest {
protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    ASSERT_TRUE(CreateGlyphNameTable()->Read(outlinefonttest::ShippedData() + "mapping/glyphnames.txt"));
    ScanCodePages(outlinefonttest::ShippedData());
  }
  std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }
  lumitest::TempDir dir_;
};

TEST_F(ShippedCodePage, GhostscriptTakesOurPairsFromOurPfmBesideThePfb) {
  const std::filesystem::path pfb = "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb";
  const std::filesystem::path afm = kUrwFolder / "NimbusSans-Regular.afm";
  if (!std::filesystem::exists(pfb) || !std::filesystem::exists(afm) ||
      lumitest::CommandOutput("command -v pf2afm").empty())
    GTEST_SKIP() << "fonts-urw-base35 and Ghostscript's pf2afm needed";
  FONTMETRICS m;
  ASSERT_EQ(ReadAfm(m, afm.string()), 0);
  std::filesystem::copy_file(pfb, Path("N.pfb"));
  ASSERT_EQ(WritePfm(m, Path("N.pfm"), 0, nullptr), 0);
  lumitest::CommandOutput("cd '" + dir_.path().string() + "' && pf2afm N.pfb >/dev/null 2>&1");
  FONTMETRICS gs;
  ASSERT_EQ(ReadAfm(gs, Path("N.afm")), 0);
  ASSERT_GT(gs.CharacterCount(), 0);

  // Every pair between two glyphs with a Windows 1252 code, from our file, and no other.
  ENCODING windows;
  metrics_writing::FillFromDefaultCodePage(windows);
  int32_t expected = 0, found = 0;
  for (int32_t i = 0; i < m.CharacterCount(); ++i) {
    const POINTGROUP* c = m.Character(i);
    if (!windows.ContainsName(c->name)) continue;
    for (int32_t k = 0; k < c->kerning.Count(); ++k) {
      const KEYVALUE& kv = c->kerning.Data()[k];
      const char* right = m.Character(kv.key)->name;
      if (!windows.ContainsName(right)) continue;
      ++expected;
      const int32_t l = gs.FindCharMetrics(c->name), r = gs.FindCharMetrics(right);
      ASSERT_TRUE(l >= 0 && r >= 0) << c->name << ' ' << right;
      EXPECT_EQ(gs.Character(l)->kerning.Get(r), kv.value) << c->name << ' ' << right;
    }
  }
  for (int32_t i = 0; i < gs.CharacterCount(); ++i) found += gs.Character(i)->kerning.Count();
  EXPECT_GT(expected, 1000);
  EXPECT_EQ(found, expected);
}

TEST_F(ShippedCodePage, FontForgePfmsReadToTheAfmsWidthsAndPairs) {
  LUMI_REQUIRE_PYTHON("fontforge");
  for (const char* name : {"NimbusSans-Regular", "NimbusRoman-Italic", "URWBookman-Demi"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path pfb = std::string("/usr/share/fonts/X11/Type1/") + name + ".pfb";
    const std::filesystem::path afm = kUrwFolder / (std::string(name) + ".afm");
    if (!std::filesystem::exists(pfb) || !std::filesystem::exists(afm)) GTEST_SKIP() << "fonts-urw-base35 needed";
    const std::string out = Path(std::string(name) + ".pfb");
    ASSERT_TRUE(lumitest::RunPython(R"(
import sys, fontforge
f = fontforge.open(sys.argv[1])
f.mergeKern(sys.argv[2])
f.generate(sys.argv[3], flags=("pfm",))
)",
                                    {pfb.string(), afm.string(), out}));
    FONTMETRICS theirs;
    metrics_writing::FillFromDefaultCodePage(theirs.encoding);
    ASSERT_EQ(ReadPfm(theirs, Path(std::string(name) + ".pfm")), 0);
    FONTMETRICS cut;
    std::ifstream file(Path(std::string(name) + ".pfm"), std::ios::binary);
    std::string first150(150, '\0');
    ASSERT_TRUE(file.read(first150.data(), 150));
    EXPECT_EQ(ReadPfmBytes(cut, first150), 1);
    FONTMETRICS m;
    ASSERT_EQ(ReadAfm(m, afm.string()), 0);

    // FontForge leaves 0x8E and 0x9E out (width 0) and writes only part of the pairs: every
    // width and pair it wrote must read as the AFM has it.
    int32_t widths = 0, pairs = 0;
    for (int32_t i = 0; i < theirs.CharacterCount(); ++i) {
      const POINTGROUP* c = theirs.Character(i);
      const int32_t j = m.FindCharMetrics(c->name);
      if (j < 0 || c->width == 0) continue;
      EXPECT_EQ(c->width, m.Character(j)->width) << c->name;
      ++widths;
      for (int32_t k = 0; k < c->kerning.Count(); ++k) {
        const KEYVALUE& kv = c->kerning.Data()[k];
        const char* right = theirs.Character(kv.key)->name;
        EXPECT_EQ(kv.value, m.Character(j)->kerning.Get(m.FindCharMetrics(right))) << c->name << ' ' << right;
        ++pairs;
      }
    }
    EXPECT_GT(widths, 200);
    EXPECT_GT(pairs, 100);
  }
}
