// Font handlers of a project, their stream form and lazy loading, the style names, and the
// outline font file they keep.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "action_fixture.h"
#include "bitmapfont/actions/converter_hooks.h"
#include "bitmapfont/actions/font_handlers.h"
#include "foundation/lhandlestream.h"
#include "outlineview/outline_font.h"
#include "platform/core/user_prompt.h"
#include "platform/test/support/test_support.h"

namespace {

// Exercises the font handlers of a project: the text they show, their stream form, and the loading
// of the font behind them. Constructing a handler enters it in the fixture's CFontHandlersTable
// and destroying it takes it out again, so the counts in the tests follow object lifetimes. A
// handler may know its font only as stream data or as a linked file until LoadFont is called, and
// for a file that cannot be found LoadFont(true) asks the user through the scripted dialog. The
// outline tests read the font at this path, so it has to be installed on the machine.
const char* const kTrueType = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(StyleNames, Forms) {
  struct Case {
    uint16_t bits;
    std::string longName, shortName, suffix;
  };
  // Known bits give words, letters or three-letter pieces: 0x45 is 0x40 + 0x04 + 0x01, so Extend,
  // Underline and Bold. Condense has no letter, so its short form is a lone space. Unknown bits
  // are shown in hex, and the suffix pads them to three digits: 0x80 becomes "080".
  const Case cases[] = {
      {3, " Bold Italic", " BI", "BolIta"},
      {0, " Plain", " P", ""},
      {0x101, " Bold Others (0x100)", " B", "Bol100"},
      {0x45, " Bold Underline Extend", " BUE", "BolUndExt"},
      {0x20, " Condense", " ", "Con"},
      {0x80, " Others (0x80)", " ", "080"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StyleName(c.bits, true, false), c.longName);
    EXPECT_EQ(StyleName(c.bits, false, true), c.shortName);
    EXPECT_EQ(StyleSuffix(c.bits), c.suffix);
  }
  // With neither form asked for the result is empty, even for style 0, which otherwise reads "
  // Plain".
  EXPECT_EQ(StyleName(0, false, false), "");
}

// The table is a member and MonoFont a base, so the table and the handlers it deletes go before
// the fixture's font does.
struct HandlerFixture : ::testing::Test, MonoFont {
  CFontHandlersTable table;
  lumitest::TempDir dir;
};

TEST_F(HandlerFixture, Descriptions) {
  struct Case {
    int16_t depth;
    bool grey;
    std::string text;
  };
  // The colour count is 2 to the power of the depth: 4 bits give 16, 8 bits give 256. At 1 bit no
  // count is added, and 16 and 32 bits use words instead.
  const Case cases[] = {
      {1, false, "12 Pixels"},
      {4, true, "12 Pixels, 16 Grays"},
      {8, false, "12 Pixels, 256 Colors"},
      {16, false, "12 Pixels, Thousands Colors"},
      {32, false, "12 Pixels, Millions Colors"},
  };
  for (const Case& c : cases) {
    CFontHandler h("", SLinkedFile{}, kTextFileType, 12, c.depth, c.grey);
    EXPECT_EQ(h.GetDescription(), c.text);
    EXPECT_EQ(h.DisplayName(), c.text);  // an empty name becomes the description
    EXPECT_EQ(h.FormatName("Sans", 2), "Sans Italic " + c.text);
    h.SetMetrics(20, c.depth, c.grey);  // a generated name follows
    EXPECT_EQ(h.DisplayName().substr(0, 2), "20");
  }
  // The handlers above were locals and have left their scope, so the table must be empty again.
  EXPECT_EQ(table.Count(), 0);
}

TEST_F(HandlerFixture, StreamFormKeepsTheFontUntilItIsNeeded) {
  font->AddGlyph(MakeGlyph("a", {"X.X"}, 0, 0, 4));
  // The handler gets a copy, so the fixture's own font stays apart from what the table deletes.
  auto* handler = new CFontHandler(new CBmpFont(*font));
  auto* outline = new CFontHandler(new COutlineFont(kTrueType, kOutlineFontNone));
  ASSERT_EQ(table.Count(), 2);
  // Indexes start at 1, so the second handler is number 2.
  EXPECT_EQ(table.IndexOf(outline), 2);
  EXPECT_EQ(outline->GetDescription(), "Outline");
  LHandleStream s;
  handler->Write(s);
  outline->Write(s);
  const int32_t length = s.GetLength();
  s.SetPosition(0, kStreamFromStart);
  auto* back = new CFontHandler(s);
  auto* backOutline = new CFontHandler(s);
  // Reading has to use up exactly what was written. One byte more or less in the first handler
  // would make the second start in the wrong place.
  EXPECT_EQ(s.GetPosition(), length);
  EXPECT_EQ(back->DisplayName(), "20 Pixels");
  // The handler has read its font but not built it: HasFont is already true while BitmapFont stays
  // null until LoadFont.
  EXPECT_EQ(back->BitmapFont(), nullptr);
  EXPECT_TRUE(back->HasFont());
  ASSERT_EQ(back->LoadFont(false), 1);
  EXPECT_EQ(back->BitmapFont()->GlyphCount(), 1);
  EXPECT_TRUE(backOutline->IsOutline());
  ASSERT_EQ(backOutline->LoadFont(false), 1);
  EXPECT_EQ(backOutline->OutlineFont()->Length(), outline->OutlineFont()->Length());
  std::unique_ptr<CFontHandler> clone(back->Clone(0, 0));
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone->BitmapFont()->GlyphCount(), 1);
  // The clone counts in the table although a unique_ptr owns it. Deleting it must remove the
  // entry, or the table would delete it a second time.
  EXPECT_EQ(table.Count(), 5);
  clone.reset();
  EXPECT_EQ(table.Count(), 4);
  // The table deletes the rest.
}

TEST_F(HandlerFixture, HandlerZeroIsNotThere) {
  try {
    // Numbers start at 1, so 0 names no handler and the lookup throws instead of returning null.
    table.HandlerAt(0);
    ADD_FAILURE();
  } catch (const CodedError& e) {
    EXPECT_EQ(e.Code(), 1634955892);
  }
}

struct FontConverter : CFileConverter {
  uint32_t type;
  explicit FontConverter(uint32_t t) : type(t) {}
  uint32_t Type() const override { return type; }
  std::string Name() const override { return "Font file"; }
  std::string Extension() const override { return ".ttf"; }
  // Accepts any path, so OpenFile succeeds or fails here by whether a converter is found for the
  // file.
  bool Open(const std::string&) override { return true; }
};

struct Registry : CConverterRegistry {
  FontConverter font{kFontFileType};
  FontConverter text{kTextFileType};
  // Installs this registry and keeps the former one, which the destructor puts back. The two
  // converters are declared earlier and so exist before the registry can be asked for them.
  CConverterRegistry* previous = SetConverterRegistry(this);
  ~Registry() override { SetConverterRegistry(previous); }
  bool SaveImage(const std::string&, int32_t, const CPixMap&) override { return false; }
  CFileConverter* FindByType(uint32_t t, int32_t) override { return t == kFontFileType ? &font : nullptr; }
  CFileConverter* FindForFile(const std::string& path) override {
    // A .txt path does get a converter, but FindByType returns nothing for that converter's type.
    return IsTrueTypePath(path) ? &font : path.ends_with(".txt") ? &text : nullptr;
  }
};

TEST_F(HandlerFixture, MissingFilesAreLocatedOrSkipped) {
  Registry registry;
  ScriptedParameters params;
  plat::ScriptedPrompter prompter;
  SLinkedFile missing;
  missing.Set((dir / "gone.ttf").string().c_str(), -1, 0, kTrueTypeSizeMarker);
  auto* h = new CFontHandler("Sans", missing, kFontFileType, 0, 0, false);

  // Declining the question makes LoadFont return 0 and leaves no font, after which CheckFont fails
  // and writes to the error stream.
  params.answer = [](FontDialog d) {
    EXPECT_EQ(d, FontDialog::locateFile);
    return false;  // "Skip"
  };
  EXPECT_EQ(h->LoadFont(true), 0);
  EXPECT_EQ(h->OutlineFont(), nullptr);
  LHandleStream errors;
  EXPECT_FALSE(h->CheckFont(&errors));
  EXPECT_GT(errors.GetLength(), 0);

  // First a file of no known kind (a message, and the question again), then the font file.
  const std::string text = (dir / "notes.txt").string();
  std::ofstream(text) << "x";
  int32_t asked = 0;
  params.answer = [&](FontDialog) {
    // The first question is answered with the text file and the second with the real font, so
    // asked must end at 2.
    FontDialogValues().locateFile.chosenPath = asked++ == 0 ? text : kTrueType;
    return true;
  };
  // One answer is queued for the one message that the text file causes.
  prompter.Answer(1);
  EXPECT_EQ(h->LoadFont(true), 1);
  EXPECT_EQ(asked, 2);
  ASSERT_EQ(prompter.Asked().size(), 1u);
  // The located path replaces the one that led nowhere, so the handler now refers to the file that
  // was found.
  EXPECT_EQ(h->Reference().path, kTrueType);
  EXPECT_GT(h->OutlineFont()->Length(), 0);
  EXPECT_EQ(h->ConverterName(), "Font file");
  EXPECT_TRUE(CFontHandlersTable::OpenFile(kTrueType));
  // The registry knows no converter for .bin, so nothing is opened.
  EXPECT_FALSE(CFontHandlersTable::OpenFile("/nowhere.bin"));
}

TEST_F(HandlerFixture, MenuTextFitsItsLength) {
  SLinkedFile ref;
  ref.Set("/fonts/VeryLongFamilyName.fnt", 1, 0, 12);
  CFontHandler h("", ref, kTextFileType, 12, 1, false);
  // The parts are the file name from the path, the style suffix and the size. The second argument
  // is added at the end only when it is not 1, as the next case shows with 3.
  EXPECT_EQ(FontMenuText(false, 1, 12, h, 1, 100), "VeryLongFamilyName.fntBol 12");
  EXPECT_EQ(FontMenuText(false, 3, 12, h, 0, 100), "VeryLongFamilyName.fnt 12 3");
  // Only the name is shortened: "Bol 12" takes 6 of the 10 characters, which leaves 4 for "Very".
  EXPECT_EQ(FontMenuText(false, 1, 12, h, 1, 10), "Very" + std::string("Bol 12"));
  EXPECT_EQ(FontMenuText(true, 1, 12, h, 0, 8), "VeryLong");
}

}  // namespace
