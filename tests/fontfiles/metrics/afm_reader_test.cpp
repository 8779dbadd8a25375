/*
 * Checks the AFM reader on small texts written in the tests and on the installed URW fonts. The
 * small texts fix how odd input is taken: bad numbers, empty values, repeated names, overlong
 * lines and embedded NULs. The URW tests compare widths and kerning with FreeType, and codes,
 * widths, boxes and kerning with fontTools, and skip themselves when the fonts are not installed.
 * Kerning is stored with the left character under the index of the right one, so names have to be
 * turned into indices before a value can be looked up or compared. The last test reaches the same
 * reader through the import hook.
 */
#include "fontfiles/metrics/afm_reader.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fontfiles/metrics/metrics_file_reader.h"
#include "metrics_fixtures.h"
#include "outlinefont/font/font_metrics.h"
#include "outlinefont/tables/encoding.h"

namespace fs = std::filesystem;

namespace {

// Goes through the stream overload; the overloads for a path and for bytes in memory are called
// directly where a test needs them.
int32_t Read(FONTMETRICS& m, const std::string& text) {
  std::istringstream in(text, std::ios::binary);
  return ReadAfm(m, in);
}

// Gives -9999 when either name is unknown, so that a lost character is not mistaken for a pair
// without kerning, which reads as 0.
int32_t Kern(const FONTMETRICS& m, const char* left, const char* right) {
  const int32_t l = m.FindCharMetrics(left), r = m.FindCharMetrics(right);
  return l < 0 || r < 0 ? -9999 : m.Character(l)->kerning.Get(r);
}

}  // namespace

TEST(ReadAfm, HeaderAndCharacterLines) {
  FONTMETRICS m;
  const std::string text =
      "StartFontMetrics 4.1\r\n"
      "Comment Copyright 2026 Somebody\r\n"
      "Comment anything else\r\n"
      "FontName Test-Regular\r\n"
      "FamilyName Test Family\r\n"
      "Weight Bold ItalicAngle -12.5\r\n"
      "IsFixedPitch TRUE\r\n"
      "FontBBox -10.5 -250 1000.5 900\r\n"
      "UnderlinePosition -100\r\nUnderlineThickness 50\r\n"
      "CapHeight 700\r\nXHeight 500\r\nAscender 750\r\nDescender -250\r\n"
      "EncodingScheme FontSpecific\r\n"
      "StartCharMetrics 6\r\n"
      "C 65 ; WX 600 ; N A ; B 10 0 590 700 ;\r\n"
      "\r\n"
      "C 0x42 ; WX 010 ; N B ;\r\n"
      "WX 300 ; N unencoded ;\r\n"
      "C -1 ; WX 300 ; N minus ;\r\n"
      "C 256 ; WX 300 ; N big ;\r\n"
      "C 67 ; WX\t500 ; N C ;\r\n"
      "EndCharMetrics\r\n"
      "EndFontMetrics\r\n";
  EXPECT_EQ(Read(m, text), 0);
  EXPECT_STREQ(m.info.notice, "2026 Somebody");
  EXPECT_STREQ(m.info.fontName, "Test-Regular");
  EXPECT_STREQ(m.info.familyName, "Test Family");
  EXPECT_STREQ(m.info.weightName, "Bold");  // a one-word value: the line goes on as keywords
  EXPECT_DOUBLE_EQ(m.info.italicAngle, -12.5);
  EXPECT_EQ(m.info.isFixedPitch, 1);
  // Fractions go down to the lower whole number: -10.5 becomes -11 and 1000.5 becomes 1000.
  // Cutting off the fraction would give -10 for the first, and rounding away from zero 1001 for
  // the second.
  EXPECT_EQ(m.master.bbox.xMin, -11);
  EXPECT_EQ(m.master.bbox.xMax, 1000);
  EXPECT_EQ(m.master.bbox.yMax, 900);
  EXPECT_EQ(m.info.underlinePosition, -100);
  EXPECT_EQ(m.master.descender, -250);
  EXPECT_EQ(m.encodingId, 0);
  EXPECT_EQ(m.info.windowsCharSet, 200);
  // The blank line adds nothing, while the lines without a code, with -1 and with 256 each still
  // add a character.
  ASSERT_EQ(m.CharacterCount(), 6);
  EXPECT_EQ(m.Character(0)->width, 600);
  EXPECT_EQ(m.Character(0)->bounds.xMax, 590);
  EXPECT_EQ(m.Character(1)->width, 8);  // %i: octal
  // Code 0x42 is read as hexadecimal, so the name lands at 66.
  EXPECT_STREQ(m.encoding.NameAt(66), "B");
  EXPECT_STREQ(m.encoding.NameAt(65), "A");
  EXPECT_EQ(m.Character(5)->width, 0);  // the tab joined "WX" to its value
  // Character 2 is "unencoded", whose line has no B entry, so its box stays empty.
  EXPECT_TRUE(m.Character(2)->HasEmptyBox());
}

TEST(ReadAfm, EmptyCommentsAndMissingValuesLeaveTheRestOfTheFile) {
  FONTMETRICS m;
  const std::string text =
      "StartFontMetrics 4.1\n"
      "Comment\n"
      "FontName After-Empty-Comment\n"
      "CapHeight\n"
      "XHeight 500\n"
      "Ascender tall\n"
      "Descender -200\n"
      "FontBBox 1 2 x\n"
      "UnderlinePosition 99999\n"
      "UnderlineThickness 40\n"
      "StartCharMetrics 1\n"
      "C 65 ; WX 600 ; N A ;\n"
      "EndCharMetrics\n";
  // Each damaged line may cost only its own value. The fields checked below stand right behind
  // such lines, so a reader that took the next line as the missing value, or gave up, would lose
  // them.
  EXPECT_EQ(Read(m, text), 0);
  // The bare "Comment" must not swallow the FontName line that follows it.
  EXPECT_STREQ(m.info.fontName, "After-Empty-Comment");
  EXPECT_EQ(m.master.xHeight, 500);
  EXPECT_EQ(m.master.descender, -200);
  // 99999 on the line before does not fit in 16 bits, and reading goes on after it all the same.
  EXPECT_EQ(m.info.underlineThickness, 40);
  EXPECT_EQ(m.CharacterCount(), 1);
}

TEST(ReadAfm, KerningPairs) {
  FONTMETRICS m;
  const std::string text =
      "StartCharMetrics 2\n"
      "C 65 ; WX 600 ; N A ;\nC 86 ; WX 600 ; N V ;\n"
      "EndCharMetrics\n"
      "StartKernData\nStartKernPairs 5\n"
      "KPX A V -80\n"
      "KPX V A -70\n"
      "KPX V A -60\n"
      "KPX A V 0\n"
      "KPX A W -10\n"
      "EndKernPairs\n"
      "StartKernPairs 1\nKPX V A 5\nKPY A V 3\nKPX A V -1\n"
      "EndKernData\n";
  EXPECT_EQ(Read(m, text), 0);
  EXPECT_EQ(Kern(m, "A", "V"), 0);   // 0 removed it
  // V A is given as -70, then -60, and at last as 5 in a second block of pairs, so a later block
  // overrides an earlier one.
  EXPECT_EQ(Kern(m, "V", "A"), 5);   // the last value wins
  // Nothing is left for A: the pair with W names a character the file does not have, and the -1
  // behind the KPY line is not taken, or A V would be back.
  EXPECT_EQ(m.Character(0)->kerning.Count(), 0);
  // A name used twice means its first character; a line of separators alone ends the pairs.
  FONTMETRICS twice;
  EXPECT_EQ(Read(twice, "StartCharMetrics 3\nC 65 ; WX 1 ; N A ;\nC 66 ; WX 2 ; N A ;\nC 86 ; WX 3 ; N V ;\n"
                        "EndCharMetrics\nStartKernPairs 3\nKPX A V -5\nKPX V A -4\n ;; ;\nKPX A V -7\n"),
            0);
  // Key 2 is V, as the two characters named A have the indices 0 and 1. The value stays -5 because
  // the -7 comes after the line of separators.
  EXPECT_EQ(twice.Character(0)->kerning.Get(2), -5);
  EXPECT_EQ(twice.Character(1)->kerning.Count(), 0);
  // On the right side too, the name A means index 0 and not 1.
  EXPECT_EQ(twice.Character(2)->kerning.Get(0), -4);
  // A character's pairs in two groups, a pair removed and set again within one, and a NUL
  // ending a line with more text behind it.
  FONTMETRICS groups;
  // An array and not a pointer, so that sizeof counts past the NUL inside the text.
  const char pairs[] =
      "StartCharMetrics 2\nC 65 ; WX 1 ; N A ;\nC 86 ; WX 2 ; N V ;\nEndCharMetrics\nStartKernPairs 9\n"
      "KPX A V -80\nKPX A A 4\nKPX A A 0\nKPX A A 6\nKPX V A -70\nKPX A V -50\nKPX V V 3\0 7\nKPX V A 0\n"
      "KPX V A -9\nEndKernPairs\nComment text enough behind the pairs that their lines are read as in a font\n";
  // The explicit length keeps the inner NUL and leaves out the one the compiler adds at the end;
  // building the string from the pointer alone would stop at "KPX V V 3".
  EXPECT_EQ(Read(groups, std::string(pairs, sizeof pairs - 1)), 0);
  // Lists the pairs in their stored order, which looking them up with Get would not show.
  const auto list = [&](int32_t i) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t k = 0; k < groups.Character(i)->kerning.Count(); ++k)
      out.emplace_back(groups.Character(i)->kerning.Data()[k].key, groups.Character(i)->kerning.Data()[k].value);
    return out;
  };
  // A V keeps its first place when -50 replaces -80, and A A carries the 6 set after its removal.
  EXPECT_EQ(list(0), (std::vector<std::pair<int32_t, int32_t>>{{1, -50}, {0, 6}}));
  // V A was stored first, but setting it to 0 took it out, so the later -9 goes in behind V V. V V
  // is 3, with the 7 after the NUL ignored.
  EXPECT_EQ(list(1), (std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {0, -9}}));
  // No character block end: read to the end of the file.
  FONTMETRICS open;
  EXPECT_EQ(Read(open, "StartCharMetrics 1\nC 65 ; WX 600 ; N A ;\n"), 0);
  EXPECT_EQ(open.CharacterCount(), 1);
  FONTMETRICS missing;
  // A path that cannot be opened gives 1, and so does the folder in the next test.
  EXPECT_EQ(ReadAfm(missing, "/nonexistent/file.afm"), 1);
}

TEST(ReadAfm, LinesAtTheEdgesOfTheText) {
  // A character line past 1024 characters goes on as the next line; a NUL ends a line.
  std::string text = "StartCharMetrics 3\nC 65 ; WX 600 ; N A ;";
  // Spaces push "C 66" to offset 1100 with no line break before it. The character line is cut at
  // its limit of 1024, so the rest is read as a line of its own and becomes character B.
  text.resize(1100, ' ');
  text += "C 66 ; WX 500 ; N B ;\n";
  // The length of 30 counts the NUL and the newline; without it the string would end at the NUL.
  text += std::string("C 67 ; WX 300 ; N C ;\0 WX 1 ;\n", 30);
  text += "EndCharMetrics\nAscender 750";  // a number ends the text
  FONTMETRICS m;
  EXPECT_EQ(ReadAfmBytes(m, text), 0);
  ASSERT_EQ(m.CharacterCount(), 3);
  EXPECT_EQ(m.Character(0)->width, 600);
  EXPECT_STREQ(m.Character(1)->name, "B");
  // 300 and not 1, as the second WX stands behind the NUL.
  EXPECT_EQ(m.Character(2)->width, 300);
  EXPECT_EQ(m.master.ascender, 750);
  // The stream is read from where it stands.
  std::istringstream in("FontName Skipped\nFontName Kept\n");
  // 17 is the length of "FontName Skipped" with its newline, 16 + 1, so the stream now stands at
  // the second line.
  in.ignore(17);
  FONTMETRICS fromStream;
  EXPECT_EQ(ReadAfm(fromStream, in), 0);
  EXPECT_STREQ(fromStream.info.fontName, "Kept");
  // A folder opens but cannot be read.
  FONTMETRICS folder;
  EXPECT_EQ(ReadAfm(folder, fs::temp_directory_path().string()), 1);
}

TEST(ReadAfm, UrwMetricsAgreeWithFreeType) {
  const std::vector<fs::path> afms = metricstest::UrwAfms();
  if (afms.empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  int32_t files = 0, pairs = 0;
  for (const fs::path& afm : afms) {
    // Each AFM has its Type 1 font beside it under the same name, and FreeType needs both: the
    // font for the glyphs, the AFM for the kerning.
    const fs::path t1 = fs::path(afm).replace_extension(".t1");
    SCOPED_TRACE(afm.filename().string());
    ++files;
    FONTMETRICS m;
    ASSERT_EQ(ReadAfm(m, afm.string()), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(lib, t1.c_str(), 0, &face), 0);
    ASSERT_EQ(FT_Attach_File(face, afm.c_str()), 0);
    for (int32_t i = 0; i < m.CharacterCount(); ++i) {
      const POINTGROUP* c = m.Character(i);
      ASSERT_TRUE(c && c->name);
      const FT_UInt g = FT_Get_Name_Index(face, c->name);
      // FT_Get_Name_Index returns 0 for a name it does not know, and 0 is also the index of
      // .notdef, so 0 is accepted for that name alone.
      ASSERT_TRUE(g != 0 || std::string(c->name) == ".notdef") << c->name;
      // FT_LOAD_NO_SCALE leaves the metrics in font units, the units of the AFM, so they can be
      // compared without rounding.
      ASSERT_EQ(FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE), 0);
      EXPECT_EQ(c->width, face->glyph->metrics.horiAdvance) << c->name;
      for (int32_t k = 0; k < c->kerning.Count(); ++k) {
        const KEYVALUE& kv = c->kerning.Data()[k];
        FT_Vector v{};
        // The key is an index into our characters, not a FreeType glyph index, so the right glyph
        // is found by its name.
        FT_Get_Kerning(face, g, FT_Get_Name_Index(face, m.Character(kv.key)->name), FT_KERNING_UNSCALED, &v);
        EXPECT_EQ(kv.value, v.x) << c->name << " " << m.Character(kv.key)->name;
        ++pairs;
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  // The totals guard against a run that passes because files or pairs were silently left out of
  // the loops.
  EXPECT_EQ(files, 35);
  EXPECT_EQ(pairs, 110918);
}

// fontTools' afmLib on every URW AFM: each character's code, width and box, and every pair.
TEST(ReadAfm, UrwAfmsMatchAfmLib) {
  LUMI_REQUIRE_PYTHON("fontTools.afmLib");
  const std::vector<fs::path> afms = metricstest::UrwAfms();
  if (afms.empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  std::vector<std::string> args;
  for (const fs::path& afm : afms) args.push_back(afm.string());
  const auto out = lumitest::RunPython(R"(
import sys
from fontTools import afmLib
out = []  # written at once: 140,000 prints cost seconds
for path in sys.argv[1:]:
    afm = afmLib.AFM(path)
    out.append(f'F {path}')
    for name in afm.chars():
        code, width, box = afm[name]
        out.append(f'C {name} {code} {width} {box[0]} {box[1]} {box[2]} {box[3]}')
    out.extend(f'K {left} {right} {value}' for (left, right), value in afm._kerning.items())
sys.stdout.write('\n'.join(out) + '\n')
)",
                                       args);
  ASSERT_TRUE(out);
  // The output is read word by word, which works as long as the paths and names hold no spaces. An
  // F record starts a new file, and the C and K records after it belong to that file.
  std::istringstream lines(*out);
  std::unique_ptr<FONTMETRICS> m;
  std::map<std::string, int32_t> index;  // FindCharMetrics is linear: too slow for 110,918 pairs
  int32_t files = 0, characters = 0, pairs = 0;
  for (std::string kind; lines >> kind;) {
    if (kind == "F") {
      std::string path;
      lines >> path;
      m = std::make_unique<FONTMETRICS>();
      ASSERT_EQ(ReadAfm(*m, path), 0) << path;
      index.clear();
      // emplace keeps the first index when a name comes twice, the same choice the reader makes
      // for kerning names.
      for (int32_t i = 0; i < m->CharacterCount(); ++i) index.emplace(m->Character(i)->name, i);
      ++files;
      continue;
    }
    // A C or K record before the first F would have no metrics to be compared with.
    ASSERT_TRUE(m);
    if (kind == "C") {
      std::string name;
      int32_t code = 0, width = 0, box[4] = {};
      lines >> name >> code >> width >> box[0] >> box[1] >> box[2] >> box[3];
      ASSERT_TRUE(index.count(name)) << name;
      const POINTGROUP& c = *m->Character(index[name]);
      EXPECT_EQ(c.width, width) << name;
      EXPECT_EQ((std::vector<int32_t>{c.bounds.xMin, c.bounds.yMin, c.bounds.xMax, c.bounds.yMax}),
                (std::vector<int32_t>{box[0], box[1], box[2], box[3]}))
          << name;
      // A negative code means the character is not encoded, so there is no slot to look at.
      if (code >= 0) {
        EXPECT_STREQ(m->encoding.NameAt(code), name.c_str()) << code;
      }
      ++characters;
    } else {
      std::string left, right;
      int32_t value = 0;
      lines >> left >> right >> value;
      ASSERT_TRUE(index.count(left) && index.count(right)) << left << " " << right;
      EXPECT_EQ(m->Character(index[left])->kerning.Get(index[right]), value) << left << " " << right;
      ++pairs;
    }
  }
  EXPECT_EQ(files, 35);
  // 33 × 855 is 28,215, and the two remaining files bring 203 and 191 more, 28,609 characters in
  // all.
  EXPECT_EQ(characters, 33 * 855 + 203 + 191);
  EXPECT_EQ(pairs, 110918);
}

TEST(MetricsFileReader, AnswersTheImportHookForAfm) {
  CMetricsFileReader reader;
  SMetricsFileData data;
  const fs::path afm = metricstest::kUrwFolder / "NimbusSans-Regular.afm";
  if (!fs::exists(afm)) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  ASSERT_EQ(reader.Read(afm.string(), kMetricsAfm, data), 0);
  const int32_t a = data.FindCharMetrics("A"), v = data.FindCharMetrics("V");
  ASSERT_GE(a, 0);
  ASSERT_GE(v, 0);
  EXPECT_EQ(data.characters[static_cast<size_t>(a)].width, 667);
  bool kernsAV = false;
  // Here the kerning is a plain list of right index and value, so it is searched for V; a negative
  // value means the pair moves closer together.
  for (const auto& [right, value] : data.characters[static_cast<size_t>(a)].kerning)
    kernsAV = kernsAV || (right == v && value < 0);
  EXPECT_TRUE(kernsAV);
  // The format argument is obeyed: the same file asked for as PFM must fail and not be recognized
  // as AFM.
  EXPECT_NE(reader.Read(afm.string(), kMetricsPfm, data), 0);
}
