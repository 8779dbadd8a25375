// Glyph classes as texts: members and key glyphs, links from glyphs to their classes, member
// search, and the packed metrics- and kerning-assistance blocks.

#include "engine/core/cstrings.h"
#include "engine/glyph/glyph.h"
#include "font_fixtures.h"
#include "outlinefont/font/font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace outlinefonttest;

namespace {

// Checks how a font reads its class lines: which glyph indexes a line names, which member is the
// key, and which glyph is linked to which class. The static helpers work on the text alone, while
// parsing and linking look names up in a font, so those tests add glyphs first and rely on their
// order for the expected indexes. The last test packs per-class metrics and kerning settings into
// blocks and unpacks them against the current class list.
std::vector<int32_t> Members(const GROWARRAY<int32_t>& list) {
  return std::vector<int32_t>(list.Data(), list.Data() + list.Count());
}

void AddClass(FONT& font, const char* text) {
  char* copy = DupString(text);
  font.classes.Append(&copy, 1);
}

class FontClasses : public FontTest {};

}  // namespace

TEST_F(FontClasses, ParsingMembersAndKeys) {
  FONT font(0);
  for (const char* name : {"A", "Aacute", "Agrave", "a", "b"}) font.AddGlyph(NewGlyph(name), 0);
  font.SetGlyphName(2, "Agrave.x");  // no Agrave in the first cases
  struct Case {
    const char* text;
    std::vector<int32_t> members;
    int32_t result;
  };
  // The result is the key's position among the found members, not a glyph index: in ".sc" the key
  // A' comes third, giving 2. Without a usable key it is 0, even for an empty class, so 0 does not
  // prove there is a member. A refused name gives -1 but can still fill the list, as kern1 shows.
  const Case cases[] = {
      {"_A: A' Agrave Aacute", {0, 1}, 0},
      {"_A: missing' A", {0}, 0},      // the key is missing: the first found member stands in
      {"kern1: A b", {0, 4}, -1},      // neither '_' nor '.'
      {"_A:", {}, 0},
      {"_A", {}, -1},
      {".sc:\ta,b;\r\nA'", {3, 4, 0}, 2},
      {"_x: ' '' A", {0}, 0},          // a lone apostrophe is a name, not a key mark
  };
  // One list serves all cases, so ParseClass has to clear what the previous case left; "_A:"
  // expects it empty right after a case that found two members.
  GROWARRAY<int32_t> members(1, 1);
  for (const Case& c : cases) {
    EXPECT_EQ(font.ParseClass(members, c.text), c.result) << c.text;
    EXPECT_EQ(Members(members), c.members) << c.text;
  }
  EXPECT_EQ(font.ParseClass(members, nullptr), -1);
  font.SetGlyphName(2, "Agrave");
  // With the name restored, Agrave is found again and the key moves to position 1.
  EXPECT_EQ(font.ParseClass(members, "_A: Agrave A'"), 1);
  EXPECT_EQ(Members(members), (std::vector<int32_t>{2, 0}));

  // Member names of any length.
  std::string longName(600, 'q');
  font.AddGlyph(NewGlyph(longName.c_str()), 0);
  std::string text = "_long: " + longName + "'";
  EXPECT_EQ(font.ParseClass(members, text.c_str()), 0);
  EXPECT_EQ(Members(members), (std::vector<int32_t>{5}));
  std::string key;
  EXPECT_TRUE(FONT::ClassKeyGlyphName(key, text.c_str()));
  EXPECT_EQ(key, longName);
}

TEST_F(FontClasses, KeyNamesLinksAndMembers) {
  std::string key;
  // Without a key mark the first member counts as the key; a mark further on takes precedence, as
  // the next case shows.
  EXPECT_TRUE(FONT::ClassKeyGlyphName(key, ".x: a b"));
  EXPECT_EQ(key, "a");
  EXPECT_TRUE(FONT::ClassKeyGlyphName(key, ".x: a b'"));
  EXPECT_EQ(key, "b");
  EXPECT_FALSE(FONT::ClassKeyGlyphName(key, ".x: "));
  EXPECT_FALSE(FONT::ClassKeyGlyphName(key, "no colon"));
  EXPECT_EQ(FONT::ClassNameFromDefinition("_A: A B"), "_A");
  EXPECT_EQ(FONT::ClassNameFromDefinition("plain"), "");

  const char* text = "_A: A' Aacute";
  std::string name;
  // The result points into the searched text itself, so addresses are compared.
  EXPECT_EQ(FindClassMember("Aacute", text, &name), std::strstr(text, "Aacute"));
  EXPECT_EQ(name, "_A");
  // The search skips the A in the class name and matches the member despite its key mark; "Aacut"
  // fails because only whole names match.
  EXPECT_EQ(FindClassMember("A", text, nullptr), std::strstr(text, "A'"));
  EXPECT_EQ(FindClassMember("Aacut", text, nullptr), nullptr);

  FONT font(0);
  for (const char* n : {"A", "B", "C"}) font.AddGlyph(NewGlyph(n), 0);
  AddClass(font, "_A: A B");
  AddClass(font, "kern: A");
  AddClass(font, ".c: B C'");
  AddClass(font, "_gone: missing");
  const int32_t stale = 9;
  // A leftover index that linking must clear, since glyph 1 is no key and ends with an empty list.
  font.GetGlyph(1)->intList.Append(&stale, 1);
  // The count covers all four classes, though only two get a link: kern lacks the '_' or '.'
  // prefix, and _gone has no glyph in the font. A link goes to the key glyph alone, so .c reaches
  // C and not B.
  EXPECT_EQ(font.LinkClassesToGlyphs(), 4);
  EXPECT_EQ(Members(font.GetGlyph(0)->intList), (std::vector<int32_t>{0}));
  EXPECT_EQ(Members(font.GetGlyph(1)->intList), std::vector<int32_t>{});
  EXPECT_EQ(Members(font.GetGlyph(2)->intList), (std::vector<int32_t>{2}));
}

TEST_F(FontClasses, AssistanceBlocksRoundTrip) {
  FONT font(0);
  for (const char* text : {"_A: A", "kern: B", "_long" /* no colon */, "right: C"}) AddClass(font, text);
  std::vector<CLASSMETRICS> metrics;
  font.UnpackMetricsAssistance(metrics);
  // Without a block there is still one entry per class, with present at 0.
  ASSERT_EQ(metrics.size(), 4u);
  EXPECT_EQ(metrics[0].present, 0);
  EXPECT_EQ(metrics[0].keyGlyph, -1);
  metrics[0].flagA = metrics[0].flagC = 1;
  metrics[0].value = -300;
  metrics[0].value2 = 7;
  // The block keeps mode 2 as it is, whereas the classes text brings it back as 1.
  metrics[0].mode = 2;
  metrics[3].value = 5;
  font.PackMetricsAssistance(metrics);
  std::vector<CLASSMETRICS> back;
  font.UnpackMetricsAssistance(back);
  EXPECT_EQ(back[0].flagA, 1);
  EXPECT_EQ(back[0].flagB, 0);
  EXPECT_EQ(back[0].flagC, 1);
  EXPECT_EQ(back[0].value, -300);
  EXPECT_EQ(back[0].value2, 7);
  EXPECT_EQ(back[0].mode, 2);
  EXPECT_EQ(back[0].present, 1);
  EXPECT_EQ(back[1].present, 0);
  EXPECT_EQ(back[3].value, 5);
  // Nothing to keep: no block.
  font.PackMetricsAssistance(std::vector<CLASSMETRICS>(4));
  EXPECT_EQ(font.metricsAssist, nullptr);

  std::vector<CLASSKERNING> kerning(4);
  kerning[1].flagA = 1;
  kerning[1].value = -40;
  kerning[3].flagB = 1;
  kerning[3].value = 12;
  font.PackKerningAssistance(kerning);
  std::vector<CLASSKERNING> kernBack;
  font.GetClassProperties(kernBack);
  EXPECT_EQ(kernBack[1].flagA, 1);
  EXPECT_EQ(kernBack[1].value, -40);
  EXPECT_EQ(kernBack[3].flagB, 1);
  EXPECT_EQ(kernBack[3].value, 12);
  EXPECT_EQ(kernBack[0].flagA + kernBack[0].flagB, 0);
  // An empty kerning block still holds its count.
  font.PackKerningAssistance(std::vector<CLASSKERNING>(4));
  ASSERT_NE(font.kerningAssist, nullptr);
  EXPECT_EQ(font.kerningAssistSize, 1);

  // A renamed class loses its entry on the way back; a block cut short keeps what it holds.
  font.PackKerningAssistance(kerning);
  // Entries are matched by class name, so the one stored for kern no longer fits kern2.
  AssignString(&font.classes.Data()[1], "kern2: B");
  // The cut falls into the last entry, the one for right, whose flag then reads as 0.
  font.kerningAssistSize -= 2;
  font.GetClassProperties(kernBack);
  EXPECT_EQ(kernBack[1].flagA, 0);
  EXPECT_EQ(kernBack[3].flagB, 0);
}
