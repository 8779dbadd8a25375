// Classes as texts: the classes text and the assistance texts read and written, plain class
// lines, and feature-file class definitions (read back by fontTools' feaLib).

#include "engine/core/cstrings.h"
#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"
#include "font_fixtures.h"
#include "outlinefont/font/font.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace outlinefonttest;

namespace {

// Checks a font's glyph classes in text form. The fixture's font gets nine glyphs, classes go in
// as lines of the form "name: members", and the tests then write them with the font's methods or
// read new ones from text. Kerning and metrics settings live in packed blocks beside the class
// list and are unpacked by class index, so a class has to be in the list before its settings are
// packed. Round trips read the written text into a second font, and the feature-file form is
// parsed by fontTools.
class ClassTexts : public FontTest {
protected:
  void SetUp() override {
    FontTest::SetUp();
    for (const char* name : {"o", "c", "e", "a", "b", "x", "y", "A", "Aacute"}) font.AddGlyph(Letter(name, 500), 0);
  }
  void TearDown() override {
    // The feature-file test changes a preference that belongs to no font, so the preferences are
    // released here to keep that setting from reaching later tests.
    ReleaseEnginePrefs();
    FontTest::TearDown();
  }

  // Appends a heap copy, as the list holds char pointers. The text is not checked, which lets
  // tests put in malformed lines.
  void AddClass(const char* text) {
    char* copy = DupString(text);
    font.classes.Append(&copy, 1);
  }
  std::vector<std::string> Classes() const {
    std::vector<std::string> out;
    for (int32_t c = 0; c < font.classes.Count(); ++c) out.emplace_back(font.classes.Data()[c]);
    return out;
  }
  // Unpacks the whole block on each call and returns a copy of one entry. The index is not
  // checked, so it must be below the class count.
  CLASSKERNING Kerning(int32_t c) const {
    std::vector<CLASSKERNING> entries;
    font.GetClassProperties(entries);
    return entries[static_cast<size_t>(c)];
  }
  CLASSMETRICS Metrics(int32_t c) const {
    std::vector<CLASSMETRICS> entries;
    font.UnpackMetricsAssistance(entries);
    return entries[static_cast<size_t>(c)];
  }
  // The example class: kerning on both sides with -20, widths shared with mode 1 and 5.
  void AddExample() {
    AddClass("_o: o' c e");
    CLASSKERNING k;
    k.flagA = k.flagB = 1;
    // Written as an unsigned 16-bit number: 65536 - 20 = 65516.
    k.value = -20;
    font.PackKerningAssistance({k});
    CLASSMETRICS m;
    m.flagC = 1;
    m.mode = 1;
    m.value2 = 5;
    font.PackMetricsAssistance({m});
  }

  FONT font{0};
};

// LR stands for flagA and flagB, W for flagC and % for the mode; value follows on the same line
// and value2 on the next. The comparison is exact, down to the double blank after GLYPHS and the
// blank after 0.
constexpr const char* kExample =
    "%%KORVANE CLASSES\n\n%%CLASS _o\n%%GLYPHS  o' c e\n%%KERNING LR 65516\n%%METRICS W% 0 \n5\n%%END\n";

}  // namespace

TEST_F(ClassTexts, TheClassesTextRoundTrips) {
  AddExample();
  // A line without a colon stays in the list but is not written, so the output still equals the
  // single example class.
  AddClass("no colon");
  std::ostringstream out;
  EXPECT_EQ(font.WriteClasses(out), 0);
  EXPECT_EQ(out.str(), kExample);

  FONT other(0);
  for (const char* name : {"o", "c", "e"}) other.AddGlyph(Letter(name, 500), 0);
  ASSERT_EQ(other.ReadClasses(out.str().c_str(), nullptr), 0);
  ASSERT_EQ(other.classes.Count(), 1);
  EXPECT_STREQ(other.classes.Data()[0], "_o: o' c e");
  std::vector<CLASSKERNING> k;
  other.GetClassProperties(k);
  EXPECT_TRUE(k[0].flagA && k[0].flagB);
  EXPECT_EQ(k[0].value, -20);
  std::vector<CLASSMETRICS> m;
  other.UnpackMetricsAssistance(m);
  EXPECT_TRUE(m[0].flagC && !m[0].flagA && !m[0].flagB);
  EXPECT_EQ(m[0].mode, 1);
  EXPECT_EQ(m[0].value, 0);
  EXPECT_EQ(m[0].value2, 5);
  EXPECT_EQ(other.GetGlyph(0)->intList.Count(), 1);  // linked to its key glyph
}

TEST_F(ClassTexts, ReadingKeywordsModesAndRepeats) {
  // Covers words after the header, a CRLF, keywords in lower case, a class defined twice, stray
  // text between blocks and a last %%END without a line break.
  const char* text =
      "%%KORVANE CLASSES and more\r\n%%class _a\n%%GLYPHS a' b\n%%metrics L% -7\n3\n%%END\n"
      "%%CLASS _a\n%%GLYPHS a b'\n%%KERNING r 12\n%%END\nignored\n%%CLASS .x\n%%GLYPHS x\n%%END";
  ASSERT_EQ(font.ReadClasses(text, nullptr), 0);
  // The second _a replaces the first in its place: the key mark has moved to b, and the metrics of
  // the first definition are gone.
  EXPECT_EQ(Classes(), (std::vector<std::string>{"_a: a b'", ".x: x"}));
  EXPECT_TRUE(Kerning(0).flagB);
  EXPECT_EQ(Kerning(0).value, 12);
  EXPECT_FALSE(Metrics(0).flagA);  // the second definition holds

  // A mode of 2 is written as "%" and comes back as 1.
  CLASSMETRICS m;
  m.flagA = 1;
  m.mode = 2;
  m.value = -7;
  font.PackMetricsAssistance({m, CLASSMETRICS()});
  std::ostringstream out;
  font.WriteClasses(out);
  // This font has no glyphs and no callback is passed, yet the class and its metrics are kept.
  FONT other(0);
  ASSERT_EQ(other.ReadClasses(out.str().c_str(), nullptr), 0);
  std::vector<CLASSMETRICS> back;
  other.UnpackMetricsAssistance(back);
  EXPECT_EQ(back[0].mode, 1);
  EXPECT_EQ(back[0].value, -7);

  // A first line of any length is the header line alone.
  FONT third(0);
  std::string longHeader = "%%KORVANE CLASSES";
  longHeader += std::string(300, 'x') + " %%CLASS _h %%GLYPHS a %%END\n";
  ASSERT_EQ(third.ReadClasses(longHeader.c_str(), nullptr), 0);
  EXPECT_EQ(third.classes.Count(), 0);

  // Without the header a text needs at least a line with a colon; otherwise the result is -1, as
  // for empty text.
  EXPECT_EQ(font.ReadClasses("no header and no colon", nullptr), -1);
  EXPECT_EQ(font.ReadClasses("", nullptr), -1);
}

TEST_F(ClassTexts, MissingGlyphsAreBuiltOrDropped) {
  const char* text = "%%KORVANE CLASSES\n%%CLASS _A\n%%GLYPHS A' Abreve q\n%%END\n%%CLASS _z\n%%GLYPHS z1 z2\n%%END\n";
  std::vector<std::string> asked;
  // The callback receives the missing names of both classes as one list, in the order of the text,
  // and its return value decides what becomes of them.
  ASSERT_EQ(font.ReadClasses(text, [&](const std::vector<std::string>& names) {
    asked = names;
    return 6;
  }),
            0);
  EXPECT_EQ(asked, (std::vector<std::string>{"Abreve", "q", "z1", "z2"}));
  // With 6 returned, Abreve and q are dropped from _A, and _z goes entirely because no member is
  // left.
  EXPECT_EQ(Classes(), (std::vector<std::string>{"_A: A'"}));

  FONT other(0);
  other.AddGlyph(Letter("A", 600), 0);
  other.AddGlyph(Letter("breve", 300), 0);
  // With 1 returned, the missing member is built: A+breve becomes a third glyph with two
  // components, marked by its tag.
  ASSERT_EQ(other.ReadClasses("%%KORVANE CLASSES\n%%CLASS _A\n%%GLYPHS A' A+breve\n%%END\n",
                              [](const std::vector<std::string>&) { return 1; }),
            0);
  ASSERT_EQ(other.GlyphCount(), 3);
  EXPECT_EQ(other.GetGlyph(2)->tag, FONT::kMissingMemberMark);
  EXPECT_EQ(other.GetGlyph(2)->ComponentCount(), 2);
}

TEST_F(ClassTexts, AssistanceTexts) {
  // Only _a is taken from the class section, without its trailing blanks. The rows for an unknown
  // class and without numbers are passed over.
  std::string kerning = "%%KORVANE KERNING ASSISTANCE\n%%CLASSES\n_a: a' b   \n bad: line\n%%CLASSES_END\n"
                        "_a 3072 65516\n_missing 1024 5\n_a nonsense\n";
  kerning += "_a " + std::string(5000, '9') + " 1\n";  // a number past every bound: its low bits
  ASSERT_EQ(font.ReadKerningAssistance(kerning.c_str()), 0);
  EXPECT_EQ(Classes(), (std::vector<std::string>{"_a: a' b"}));
  // The last row for _a holds, so the value is 1 and no longer -20.
  EXPECT_EQ(Kerning(0).value, 1);

  // 3072 is 2048 + 1024 and sets both flags. With no class section in the text, the row applies to
  // the _a already in the font.
  font.ReadKerningAssistance("%%KORVANE KERNING ASSISTANCE\n_a 3072 65516\n");
  EXPECT_TRUE(Kerning(0).flagA && Kerning(0).flagB);
  EXPECT_EQ(Kerning(0).value, -20);

  const std::string longName(100000, 'n');
  const std::string metrics = "%%KORVANE METRICS ASSISTANCE\n%%CLASSES\n" + longName + ": a\n%%CLASSES_END\n" +
                              longName + " -12 4098 7\n_a 5 3072 0\n";
  ASSERT_EQ(font.ReadMetricsAssistance(metrics.c_str()), 0);
  // The long-named class is appended behind _a, which is why its metrics are at index 1.
  ASSERT_EQ(font.classes.Count(), 2);
  const CLASSMETRICS m = Metrics(1);
  EXPECT_EQ(m.value, -12);
  // 4098 is 4096 + 2, read as flagC and mode 1; the 3072 in the row for _a gives flagA and flagB
  // with mode 0.
  EXPECT_TRUE(m.flagC && !m.flagA);
  EXPECT_EQ(m.mode, 1);
  EXPECT_EQ(m.value2, 7);
  EXPECT_TRUE(Metrics(0).flagA && Metrics(0).flagB);
  EXPECT_EQ(Metrics(0).mode, 0);

  EXPECT_EQ(font.ReadMetricsAssistance("%%KORVANE KERNING ASSISTANCE\n"), -1);
  EXPECT_EQ(font.ReadClasses(metrics.c_str(), nullptr), 0);  // the reader the header names
}

TEST_F(ClassTexts, PlainClassLines) {
  // Reading ends before _b, so one class is added.
  ASSERT_EQ(font.ReadClassLines("_a: a b\n%comment: x\nx y\n_b: b\n"), 0);
  EXPECT_EQ(Classes(), (std::vector<std::string>{"_a: a b"}));
  font.ReadClassLines("_a: a b\r\n\r\nbad : x\n_c: c  \n%%CLASSES_END\n_d: x\n");
  // Lines are appended and a repeated _a is kept twice, unlike repeated %%CLASS blocks. The empty
  // line and "bad : x" do not stop the reading, but %%CLASSES_END does, so _d is not read.
  EXPECT_EQ(Classes(), (std::vector<std::string>{"_a: a b", "_a: a b", "_c: c"}));
  EXPECT_EQ(font.ReadClasses("kern: a b", nullptr), 0);
  EXPECT_EQ(font.classes.Count(), 4);
}

TEST_F(ClassTexts, FeatureClassesReadBackByFeaLib) {
  AddClass("_o: o' c e");
  AddClass(".hidden: x");
  AddClass("plain:  a\tb, A ;Aacute");
  AddClass("empty: ");
  std::ostringstream out;
  // Counts _o and plain: the dot name is left out by default, and a class without members is not
  // written.
  EXPECT_EQ(font.WriteClassFeatures(out), 2);
  // The key mark turns into a blank, hence the two blanks after o; the compared line is 14
  // characters long with its line break.
  EXPECT_EQ(out.str().substr(0, 14), "@_o=[o  c e];\n");
  EnginePrefs().keepDotNames = 1;
  std::ostringstream all;
  EXPECT_EQ(font.WriteClassFeatures(all), 3);

  LUMI_REQUIRE_PYTHON("fontTools.feaLib.parser");
  const std::string script =
      "import io, sys\n"
      "from fontTools.feaLib import ast\n"
      "from fontTools.feaLib.parser import Parser\n"
      "text = sys.stdin.read()\n"
      "doc = Parser(io.StringIO(text), glyphNames=sys.argv[1:]).parse()\n"
      "for s in doc.statements:\n"
      "  if isinstance(s, ast.GlyphClassDefinition):\n"
      "    print(s.name + ' ' + ' '.join(s.glyphSet()))\n";
  std::vector<std::string> names;
  for (int32_t i = 0; i < font.GlyphCount(); ++i) names.push_back(font.GetGlyph(i)->Name());
  std::optional<std::string> parsed = lumitest::RunPython(script, names, all.str());
  ASSERT_TRUE(parsed) << all.str();
  // Tab, comma and semicolon all separated the members of plain, and the empty class is absent.
  EXPECT_EQ(*parsed, "_o o c e\n.hidden x\nplain a b A Aacute\n");
}
