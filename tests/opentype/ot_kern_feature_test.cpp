// The kerning-class flags the "kern" lookups give the font's classes, and the kern feature
// text written back from the font's glyph and class kerning.
#include "ot_test_support.h"

#include "opentype/ot_data.h"
#include "opentype/ot_kern_feature.h"
#include "opentype/ot_positionings.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks kerning in both directions. The first test builds pair lookups by hand, has
// StoreKernClassFlags derive two flags per class from them and reads the flags back from the font.
// The other tests put classes, flags and glyph kerning into a small font and compare the whole
// feature text, or the places of its subtable breaks. Class flags are matched to the font's
// classes by position, so classes and flags have to be added in the same order.
void AddFontClass(FONT& font, const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  font.classes.Append(&copy, 1);
}

void Kern(FONT& font, const char* left, const char* right, int32_t value) {
  int32_t l, r;
  // An unknown glyph name ends this helper, not the calling test, which goes on with that pair
  // unkerned.
  ASSERT_TRUE(font.FindGlyphByName(left, &l, true) && font.FindGlyphByName(right, &r, true)) << left << " " << right;
  font.GetGlyph(l)->SetKerning(r, value, 0, false, nullptr);
}

// Reads the class flags back from the font first, so the text depends on what FlagClasses packed.
// The name is copied into the returned string before the info is freed.
std::string Text(FONT& font) {
  std::vector<CLASSKERNING> classes;
  font.GetClassProperties(classes);
  std::unique_ptr<OT_FEATURE_INFO> info(MakeKernFeatureInfo(&font, classes, 0, nullptr));
  return info->Name();
}

// A coverage of n glyphs g0.. registered as a class record of the layout data.
OT_COVERAGE Glyphs(FONT* font, int32_t first, int32_t n) {
  OT_COVERAGE c;
  for (int32_t i = 0; i < n; ++i) {
    OT_GLYPH g;
    g.FromFont(font, first + i);
    c.Append(g);
  }
  return c;
}

// A layout with one "kern" feature over one pair lookup, plus a font that receives the resulting
// flags. Records and classes pile up over a test, so a later Flags() call sees the earlier ones
// too.
struct ClassLayout {
  std::unique_ptr<FONT> font = ottest::NumberedGlyphs(120);
  OT_DATA data;
  // Still points at the subtable after the lookup has taken it, so Record can go on adding pairs
  // to the registered layout.
  OT_LSP_PAIR* pair = nullptr;

  ClassLayout() {
    pair = new OT_LSP_PAIR();
    auto* lookup = new OT_LOOKUP();
    lookup->lookupType = 2;
    lookup->AddSubtable(pair);
    // The feature names its lookup by index, so the lookup has to be added before the feature is
    // filled.
    const int32_t index = data.AddLookup(lookup);
    auto* kern = new OT_FEATURE(OT_TAG("kern"));
    kern->lookups.Append(&index, 1);
    data.AddFeature(kern);
  }
  // A record between two class records (-1: a glyph set that is no class).
  void Record(int32_t firstClass, int32_t firstCount, int32_t secondClass, int32_t secondCount) {
    auto r = std::make_unique<OT_PAIRRECORD>();
    *r->first = Glyphs(font.get(), 0, firstCount);
    *r->second = Glyphs(font.get(), 0, secondCount);
    // A class index is the position in data.classes, that is, the order of the Class calls,
    // starting at 0.
    r->first->classIndex = firstClass;
    r->second->classIndex = secondClass;
    pair->pairs.push_back(std::move(r));
  }
  // Adds the class to the layout and to the font together, so that one index means the same class
  // in both.
  void Class(const char* name, int32_t useCount) {
    OT_CLASSRECORD r = OT_CLASSRECORD::Cleared();
    r.SetName(name);
    r.useCount = useCount;
    data.classes.Append(&r, 1);
    AddFontClass(*font, std::string(name) + ": g1 g2");
  }
  // Passes replace as 1, so the flags are worked out again from all records so far.
  std::vector<std::pair<int32_t, int32_t>> Flags() {
    StoreKernClassFlags(font.get(), &data, 1);
    std::vector<CLASSKERNING> entries;
    font->GetClassProperties(entries);
    std::vector<std::pair<int32_t, int32_t>> flags;
    for (const auto& e : entries) flags.push_back({e.flagA, e.flagB});
    return flags;
  }
};

TEST(KernClassFlags, LeftAndRightClassesFromThePairLookups) {
  ClassLayout l;
  l.Class("_kern0", 1);
  l.Class("_kern1", 1);
  l.Class("_kern2", 0);  // not written as a class: no flags
  l.Class("_space", 1);
  l.Class("_kern4", 1);
  l.Record(0, 2, 1, 2);
  l.Record(1, 2, -1, 1);
  l.Record(2, 2, 0, 2);
  l.Record(3, 101, -1, 3);  // a space rule
  using F = std::vector<std::pair<int32_t, int32_t>>;
  // Class 0 is a first set in record (0, 1) and a second set in (2, 0); class 1 is second in (0,
  // 1) and first in (1, -1). Both therefore get both flags. Class 2 is a first set too, but its
  // use count is 0.
  EXPECT_EQ(l.Flags(), (F{{1, 1}, {1, 1}, {0, 0}, {0, 0}, {0, 0}}));
  // The last record that uses a class as a first set decides.
  l.Record(3, 101, 4, 5);
  EXPECT_EQ(l.Flags(), (F{{1, 1}, {1, 1}, {0, 0}, {1, 0}, {0, 1}}));
  l.Record(3, 101, -1, 2);
  EXPECT_EQ(l.Flags()[3], std::make_pair(0, 0));

  // replace 0 keeps the font's block.
  const std::vector<uint8_t> before(l.font->kerningAssist, l.font->kerningAssist + l.font->kerningAssistSize);
  l.Record(1, 2, 4, 2);
  StoreKernClassFlags(l.font.get(), &l.data, 0);
  EXPECT_EQ(std::vector<uint8_t>(l.font->kerningAssist, l.font->kerningAssist + l.font->kerningAssistSize), before);
  // Without a kern feature nothing changes.
  OT_DATA none;
  StoreKernClassFlags(l.font.get(), &none, 1);
  EXPECT_EQ(std::vector<uint8_t>(l.font->kerningAssist, l.font->kerningAssist + l.font->kerningAssistSize), before);
}

std::unique_ptr<FONT> LetterFont() {
  return ottest::MakeFont({{"A", {}}, {"Aacute", {}}, {"Agrave", {}}, {"V", {}}, {"W", {}}, {"T", {}}, {"o", {}},
                           {"e", {}}, {nullptr, {}}});
}

// Bit 0 of the number becomes flagA, for the left side of a pair, and bit 1 flagB, for the right:
// 1 is left only, 2 right only, 0 neither.
void FlagClasses(FONT& font, const std::vector<std::pair<std::string, int32_t>>& classes) {
  std::vector<CLASSKERNING> entries;
  for (const auto& [text, flags] : classes) {
    AddFontClass(font, text);
    CLASSKERNING e;
    e.flagA = flags & 1;
    e.flagB = (flags >> 1) & 1;
    entries.push_back(e);
  }
  // Packs one entry per class in a single call, so the font should have no classes before this
  // helper runs.
  font.PackKerningAssistance(entries);
}

TEST(KernFeatureText, GlyphClassAndClassPairLines) {
  auto font = LetterFont();
  FlagClasses(*font, {{"_A: A' Aacute Agrave", 1}, {"_V: V' W", 2}, {"_o: o e", 0}});
  Kern(*font, "Aacute", "T", -30);
  Kern(*font, "T", "o", -50);
  Kern(*font, "A", "T", -30);
  Kern(*font, "T", "V", -40);
  Kern(*font, "A", "V", -60);
  Kern(*font, "A", "o", 0);
  // Aacute has its own pair with T, so the kerning of A covers only what is left of its class, [A
  // Agrave]. The class _o has no flag, so o stays a plain glyph, and the zero pair A o writes no
  // line.
  EXPECT_EQ(Text(*font),
            "feature kern {\n"
            "   pos Aacute T -30;\n"
            "   pos T o -50;\n"
            "   enum pos [A Agrave] T -30;\n"
            "   subtable;\n"
            "   enum pos T @_V -40;\n"
            "   subtable;\n"
            "   pos @_A @_V -60;\n"
            "} kern;\n");

  // A class whose members are all written already says nothing, one member left is a pair.
  auto partial = LetterFont();
  FlagClasses(*partial, {{"_A: A' Aacute Agrave", 1}, {"_V: V' W", 2}});
  Kern(*partial, "Aacute", "T", -30);
  Kern(*partial, "Agrave", "T", -30);
  Kern(*partial, "A", "T", -30);
  Kern(*partial, "T", "W", -40);
  Kern(*partial, "T", "V", -40);
  // W is already paired with T, which leaves V alone. Both breaks are written although no
  // class-to-class line follows.
  EXPECT_EQ(Text(*partial),
            "feature kern {\n"
            "   pos Aacute T -30;\n"
            "   pos Agrave T -30;\n"
            "   pos T W -40;\n"
            "   pos A T -30;\n"
            "   subtable;\n"
            "   pos T V -40;\n"
            "   subtable;\n"
            "} kern;\n");

  // Kerning without classes: glyph lines only; no kerning: nothing is written.
  auto plain = LetterFont();
  Kern(*plain, "T", "o", -50);
  EXPECT_EQ(Text(*plain), "feature kern {\n   pos T o -50;\n} kern;\n");
  std::ostringstream none;
  WriteKernFeature(LetterFont().get(), none);
  EXPECT_EQ(none.str(), "");
  std::ostringstream written;
  WriteKernFeature(plain.get(), written);
  // Unlike the info's own text, the written feature ends with an extra empty line.
  EXPECT_EQ(written.str(), "feature kern {\n   pos T o -50;\n} kern;\n\n");
  std::vector<CLASSKERNING> noClasses;
  EXPECT_EQ(MakeKernFeatureInfo(nullptr, noClasses, 0, nullptr), nullptr);
}

std::vector<size_t> BreakLines(const std::string& text) {
  std::vector<size_t> at;
  std::istringstream in(text);
  std::string line;
  for (size_t n = 0; std::getline(in, line); ++n)
    if (line == "   subtable;") at.push_back(n);
  return at;
}

TEST(KernFeatureText, SubtableBreaks) {
  // 6,400 glyph pairs: one break, before the 5,001st.
  auto font = ottest::NumberedGlyphs(80);
  for (int32_t l = 0; l < 80; ++l)
    for (int32_t r = 0; r < 80; ++r) font->GetGlyph(l)->SetKerning(r, -1 - r, 0, false, nullptr);
  EXPECT_EQ(BreakLines(Text(*font)), std::vector<size_t>{1 + 5000});

  // Four left classes against 450 right classes each: the break waits for a new left class.
  auto classes = ottest::NumberedGlyphs(460);
  std::vector<std::pair<std::string, int32_t>> texts;
  // Each class holds one glyph: g0 to g3 on the left, g10 to g459 on the right, so no glyph is on
  // both sides.
  for (int32_t a = 0; a < 4; ++a) texts.push_back({"_L" + std::to_string(a) + ": g" + std::to_string(a), 1});
  for (int32_t b = 0; b < 450; ++b) texts.push_back({"_R" + std::to_string(b) + ": g" + std::to_string(10 + b), 2});
  FlagClasses(*classes, texts);
  for (int32_t a = 0; a < 4; ++a)
    for (int32_t b = 0; b < 450; ++b) classes->GetGlyph(a)->SetKerning(10 + b, -5, 0, false, nullptr);
  const std::string text = Text(*classes);
  EXPECT_EQ(BreakLines(text), std::vector<size_t>{1 + 3 * 450});
  EXPECT_NE(text.find("   subtable;\n   pos @_L3 @_R0 -5;\n"), std::string::npos);
}

}  // namespace
