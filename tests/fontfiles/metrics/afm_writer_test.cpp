// The AFM and INF writers: a small font's files line by line, the AFM read back, and the
// encoding, kerning and style choices.

#include "fontfiles/metrics/afm_writer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "engine/core/engine_prefs.h"
#include "fontfiles/metrics/afm_reader.h"
#include "metrics_fixtures.h"

namespace fs = std::filesystem;

namespace {

using namespace metricstest;

// Finds whole lines only, since a line break is needed on both sides: "KPX A V -8" is not found in
// "KPX A V -80". The very first line of a text has no break before it and can't be found this way.
bool HasLine(const std::string& text, const std::string& line) {
  return text.find("\r\n" + line + "\r\n") != std::string::npos;
}

}  // namespace

TEST(WriteAfm, SmallFontLineByLine) {
  const std::string expected =
      "StartFontMetrics 2.0\r\n"
      "Comment Copyright 2026 Example Foundry\r\n"
      "Comment Panose 0 0 0 0 0 0 0 0 0 0\r\n"
      "FullName Demo Regular\r\n"
      "FontName Demo-Regular\r\n"
      "FamilyName Demo\r\n"
      "Weight Regular\r\n"
      "Notice Copyright 2026 Example Foundry.\r\n"
      "Version 001.000\r\n"
      "IsFixedPitch false\r\n"
      "ItalicAngle -12.00\r\n"
      "FontBBox -10 -250 700 900\r\n"
      "Ascender 750\r\n"
      "Descender -250\r\n"
      "XHeight 500\r\n"
      "CapHeight 700\r\n"
      "UnderlinePosition -100\r\n"
      "UnderlineThickness 50\r\n"
      "EncodingScheme FontSpecific\r\n"
      "StartCharMetrics 2\r\n"
      "C 65 ; WX 600 ; N A ; B 0 0 600 700 ;\r\n"
      "C 86 ; WX 650 ; N V ; B -10 0 660 700 ;\r\n"
      "EndCharMetrics\r\n"
      "StartKernData\r\n"
      "StartKernPairs 2\r\n"
      "KPX A V -80\r\n"
      "\r\n"
      "KPX V A -70\r\n"
      "\r\n"
      "EndKernPairs\r\n"
      "EndKernData\r\n"
      "EndFontMetrics\r\n";
  auto m = DemoMetrics();
  // The expected Panose line is ten zeros, so the bytes are cleared here.
  std::memset(m->info.classification, 0, sizeof m->info.classification);
  EXPECT_EQ(AfmText(*m, 0), expected);
}

TEST_F(MetricsFiles, WrittenAfmReadsBackTheSame) {
  auto m = DemoMetrics();
  m->encoding.SetName(193, "A");  // one glyph, two codes: two lines, both counted
  m->AddCharacter("unencoded", 300);
  m->Character(0)->kerning.Set(2, -5);  // ".notdef" may be a right glyph
  ASSERT_EQ(WriteAfm(*m, Path("Demo.afm"), 0), 0);
  const std::string text = FileText(Path("Demo.afm"));
  // The four lines are A twice, V and unencoded; .notdef gets no line and is not counted.
  EXPECT_TRUE(HasLine(text, "StartCharMetrics 4"));
  EXPECT_TRUE(HasLine(text, "C 193 ; WX 600 ; N A ; B 0 0 600 700 ;"));
  // An empty box is written as its inverted limits and not left out. It reads back unchanged,
  // which the xMax check below covers for this character.
  EXPECT_TRUE(HasLine(text, "C -1 ; WX 300 ; N unencoded ; B 32767 32767 -32767 -32767 ;"));
  EXPECT_TRUE(HasLine(text, "KPX A .notdef -5"));
  // Though .notdef may stand on the right of a pair, it must not appear as a character of its own.
  EXPECT_EQ(text.find("N .notdef"), std::string::npos);

  FONTMETRICS back;
  ASSERT_EQ(ReadAfm(back, Path("Demo.afm")), 0);
  EXPECT_STREQ(back.info.fontName, "Demo-Regular");
  EXPECT_STREQ(back.info.notice, "Copyright 2026 Example Foundry.");  // the Notice line comes last
  EXPECT_EQ(back.master.bbox.yMin, -250);
  EXPECT_EQ(back.info.italicAngle, -12.0);
  for (const char* name : {"A", "V", "unencoded"}) {
    // Looked up by name on both sides, because leaving out .notdef can shift the indices in the
    // file read back.
    const int32_t i = m->FindCharMetrics(name), j = back.FindCharMetrics(name);
    ASSERT_GE(j, 0) << name;
    EXPECT_EQ(back.Character(j)->width, m->Character(i)->width) << name;
    EXPECT_EQ(back.Character(j)->bounds.xMax, m->Character(i)->bounds.xMax) << name;
  }
  const int32_t a = back.FindCharMetrics("A"), v = back.FindCharMetrics("V");
  EXPECT_EQ(back.Character(a)->kerning.Get(v), -80);
  EXPECT_EQ(back.Character(v)->kerning.Get(a), -70);
  EXPECT_STREQ(back.encoding.NameAt(193), "A");

  // Neither writer creates the folder; a path that can't be opened gives 1.
  EXPECT_EQ(WriteAfm(*m, Path("missing/Demo.afm"), 0), 1);
  EXPECT_EQ(WriteInf(*m, Path("missing/Demo.inf"), 0), 1);
}

TEST(WriteAfm, EncodingSchemeAndKerningBlock) {
  struct Case {
    int32_t flags, encodingId;
    uint16_t charSet;
    const char* scheme;
  };
  // Flag 1 gives the standard scheme even with encodingId 0, flag 2 goes by encodingId, and flag 3
  // gives FontSpecific even with encodingId 1. Under flag 1 the character set still counts: 204
  // turns the scheme Cyrillic, and 238 makes it FontSpecific.
  for (const Case& c : {Case{1, 0, 0, "AdobeStandardEncoding"}, Case{2, 1, 0, "AdobeStandardEncoding"},
                        Case{2, 0, 0, "FontSpecific"}, Case{3, 1, 0, "FontSpecific"},
                        Case{1, 0, 204, "AdobeStandardCyrillic"}, Case{1, 0, 238, "FontSpecific"}}) {
    auto m = DemoMetrics();
    m->encodingId = c.encodingId;
    m->info.windowsCharSet = c.charSet;
    const std::string text = AfmText(*m, c.flags);
    EXPECT_TRUE(HasLine(text, std::string("EncodingScheme ") + c.scheme)) << c.flags << ' ' << c.charSet;
  }
  auto m = DemoMetrics();
  // Sets the two pairs of the demo font to 0, A with V and then V with A, so nothing is left to
  // kern.
  m->Character(0)->kerning.Set(1, 0);
  m->Character(1)->kerning.Set(0, 0);
  // With no pairs the whole block goes, not just its KPX lines: "Kern" is part of both its Start
  // and End lines.
  EXPECT_EQ(AfmText(*m, 0).find("Kern"), std::string::npos);
}

TEST(WriteInf, SmallFontLineByLine) {
  // The preferences are shared by the whole process, so they are dropped first to keep a setting
  // from an earlier test out of the expected text.
  ReleaseEnginePrefs();
  auto m = DemoMetrics();
  m->info.classification[1] = 2;
  // The angle is a whole number here, -12, where the AFM has -12.00. Names and file names stand in
  // parentheses, while numbers and true or false do not.
  EXPECT_EQ(InfText(*m, 0),
            "FontName (Demo-Regular)\r\n"
            "FullName (Demo Regular)\r\n"
            "FamilyName (Demo)\r\n"
            "Version (001.000)\r\n"
            "isFixedPitch false\r\n"
            "CharacterSet (custom)\r\n"
            "Encoding (SpecificEncoding)\r\n"
            "Pi false\r\n"
            "ItalicAngle -12\r\n"
            "CapHeight 700\r\n"
            "UnderlinePosition -100\r\n"
            "UnderlineThickness 50\r\n"
            "Serif true\r\n"
            "AppleName (Demo-Regular)\r\n"
            "MSMenuName (Demo)\r\n"
            "VPMenuName (Demo)\r\n"
            "WORDMenuName (Demo)\r\n"
            "AppleFONDID 128\r\n"
            "VPStyle (I)\r\n"
            "WindowsCharSet 0\r\n"
            "WindowsFirstChar 32\r\n"
            "WindowsLastChar 255\r\n");
}

TEST(WriteInf, CharacterSetsStylesAndNames) {
  ReleaseEnginePrefs();
  struct Case {
    int32_t flags;
    uint16_t charSet, style;
    const char* lines[4];
  };
  // Pi is false only for character set 0. For set 204 the style's lowest bit picks the italic
  // file, so 1 gives cyrillicit.cs and 0x20 gives cyrillicreg.cs. VPStyle is N for 0x40, B for
  // 0x20 and T for 0x21, where both bits are set.
  for (const Case& c :
       {Case{1, 0, 0x40, {"CharacterSet (isoadobe)", "Encoding (StandardEncoding)", "Pi false", "VPStyle (N)"}},
        Case{1, 204, 1, {"CharacterSet (cyrillicit.cs)", "Encoding (cyrillic.enc)", "Pi true", "WindowsCharSet 204"}},
        Case{0, 204, 0x20, {"CharacterSet (cyrillicreg.cs)", "Pi true", "VPStyle (B)", "WindowsCharSet 204"}},
        Case{0, 238, 0x21, {"CharacterSet (ce.cs)", "Encoding (ce.enc)", "Pi true", "VPStyle (T)"}},
        Case{1, 2, 0x40, {"CharacterSet (custom)", "Encoding (SpecificEncoding)", "Pi true", "WindowsCharSet 2"}}}) {
    auto m = DemoMetrics();
    m->info.windowsCharSet = c.charSet;
    m->info.styleFlags = c.style;
    const std::string text = InfText(*m, c.flags);
    for (const char* line : c.lines) EXPECT_TRUE(HasLine(text, line)) << c.charSet << ": " << line;
  }
  // With this preference on, a Cyrillic font reports Windows character set 0 in place of its own
  // 204.
  EnginePrefs().cyrillicCharSetZero = 1;
  auto m = DemoMetrics();
  m->info.windowsCharSet = 204;
  m->info.italicAngle = 0;
  AssignString(&m->info.menuName, "Example Serif Condensed Extra Bold");
  const std::string text = InfText(*m, 0);
  EXPECT_TRUE(HasLine(text, "WindowsCharSet 0"));
  EXPECT_TRUE(HasLine(text, "ItalicAngle 0"));
  // 12 is the length of "MSMenuName (", so at points to the first character of the name.
  const size_t at = text.find("MSMenuName (") + 12;
  // The name set above has 34 characters, so it must be shortened to pass the limit of 27.
  EXPECT_LE(text.find(')', at) - at, 27u);
  // Drops the preference changed above, so that it does not reach later tests.
  ReleaseEnginePrefs();
}

TEST_F(MetricsFiles, UrwMetricsWrittenReadBackAndKernThroughFreeType) {
  const std::vector<fs::path> afms = UrwAfms();
  if (afms.empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  int32_t files = 0, pairs = 0;
  for (const fs::path& afm : afms) {
    const fs::path t1 = fs::path(afm).replace_extension(".t1");
    SCOPED_TRACE(afm.filename().string());
    ++files;
    FONTMETRICS m;
    ASSERT_EQ(ReadAfm(m, afm.string()), 0);
    m.encodingId = 0;  // the file's own codes, whatever its scheme
    const std::string ours = Path("ours.afm");
    ASSERT_EQ(WriteAfm(m, ours, 0), 0);
    FONTMETRICS back;
    ASSERT_EQ(ReadAfm(back, ours), 0);
    int32_t notdefs = 0;  // never written
    for (int32_t i = 0; i < m.CharacterCount(); ++i) notdefs += std::strcmp(m.Character(i)->name, ".notdef") == 0;
    ASSERT_EQ(back.CharacterCount(), m.CharacterCount() - notdefs);
    // NameAt may give null for a code without a name, and ASSERT_STREQ treats null and an empty
    // string as different, so both sides are turned into "" first.
    for (int32_t code = 0; code < 256; ++code)
      ASSERT_STREQ(back.encoding.NameAt(code) ? back.encoding.NameAt(code) : "", m.encoding.NameAt(code) ? m.encoding.NameAt(code) : "")
          << code;
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(lib, t1.c_str(), 0, &face), 0);
    // The glyphs come from the original font, but the kerning comes from the file just written, so
    // a second AFM parser has to understand our output.
    ASSERT_EQ(FT_Attach_File(face, ours.c_str()), 0);
    for (int32_t i = 0; i < m.CharacterCount(); ++i) {
      const POINTGROUP* c = m.Character(i);
      if (std::strcmp(c->name, ".notdef") == 0) continue;
      const POINTGROUP* b = back.Character(back.FindCharMetrics(c->name));
      ASSERT_TRUE(b) << c->name;
      EXPECT_EQ(b->width, c->width) << c->name;
      // Compares the four sides at once, including the inverted limits of an empty box.
      EXPECT_EQ(std::memcmp(&b->bounds, &c->bounds, sizeof c->bounds), 0) << c->name;
      // Together with the value checks below, equal counts rule out extra pairs in the file read
      // back.
      EXPECT_EQ(b->kerning.Count(), c->kerning.Count()) << c->name;
      const FT_UInt g = FT_Get_Name_Index(face, c->name);
      for (int32_t k = 0; k < c->kerning.Count(); ++k) {
        const KEYVALUE& kv = c->kerning.Data()[k];
        const char* right = m.Character(kv.key)->name;
        // kv.key is an index into m and may differ in back, so the right glyph is found again by
        // its name.
        EXPECT_EQ(b->kerning.Get(back.FindCharMetrics(right)), kv.value) << c->name << ' ' << right;
        FT_Vector v{};
        FT_Get_Kerning(face, g, FT_Get_Name_Index(face, right), FT_KERNING_UNSCALED, &v);
        EXPECT_EQ(v.x, kv.value) << c->name << ' ' << right;
        ++pairs;
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  EXPECT_EQ(files, 35);
  // The same total as when the original files are read, so no pair was lost on the way through the
  // writer.
  EXPECT_EQ(pairs, 110918);
}
