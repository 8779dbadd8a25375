// A font of the outline editor made into a bitmap font against the fake editor: the metrics
// with their defaults, the font's texts, each glyph's image as the rasteriser draws its
// outline, a download the user stops, and the messages of link failures.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/model/glyph.h"
#include "engine/glyph/glyph.h"
#include "fake_font_editor.h"
#include "font_world.h"
#include "fontfiles/link/editor_font_importer.h"
#include "fontfiles/link/link_glyph.h"
#include "fontfiles/link/link_session.h"
#include "outlineview/outline_contour.h"
#include "outlineview/rasterizer.h"
#include "platform/core/status_viewer.h"
#include "platform/core/tick_count.h"
#include "platform/core/user_prompt.h"
#include "platform/link/link_in_process.h"
#include "font_outlines.h"
#include "traced_font.h"

namespace {

// Makes a glyph with one master whose first point becomes a NODE_MOVE and the rest NODE_LINE
// nodes. No closing node is added, so the list ends at the last point given. Points and advance
// are in font units, not pixels.
std::unique_ptr<GLYPH> Polygon(const char* name, uint32_t code, int16_t advance,
                               std::initializer_list<PACKEDPOINT> points) {
  auto g = std::make_unique<GLYPH>(1);
  g->SetName(name, false);
  g->AddUnicode(code);
  g->metrics[0].x = advance;
  bool first = true;
  for (const PACKEDPOINT& p : points) {
    NODE node;
    node.Set(1, first ? NODE_MOVE : NODE_LINE, &p);
    g->AppendNode(node.Data());
    first = false;
  }
  return g;
}

// Whether the pixel sets of two images are the same (outside an image: no ink).
bool SameInk(const CPixMap& a, const CPixMap& b) {
  // The union takes in pixels that lie in just one of the images, so ink in the part that sticks
  // out counts as a difference. Scanning one image's bounds would miss ink of the other beyond
  // them.
  const plat::Rect all = plat::Union(a.GetBounds(), b.GetBounds());
  for (int32_t y = all.top; y < all.bottom; ++y)
    for (int32_t x = all.left; x < all.right; ++x) {
      // The bounds are tested first, so GetPixel is not asked about a point outside its own image.
      const bool ia = a.GetBounds().Contains(plat::Point{x, y}) && a.GetPixel(x, y) != 0;
      const bool ib = b.GetBounds().Contains(plat::Point{x, y}) && b.GetPixel(x, y) != 0;
      if (ia != ib) return false;
    }
  return true;
}

// Gives each test a fake editor whose font 0 has the glyphs A (index 0) and V (index 1) and no
// texts or numbers, so a test adds just the metrics it is about. The importers are handed the
// sheet alone; the glyphs come over the link from the editor.
class EditorImport : public ::testing::Test {
protected:
  FontWorld world;
  linktest::FakeFontEditor editor;
  // Holds the editor's address, so it is declared after the editor and, members being destroyed in
  // reverse order, goes before it.
  plat::InProcessLinkConnector connector{&editor};
  plat::ScriptedPrompter prompter;
  // Passed to the importers by address. Its name is the family name of a font whose editor gives
  // none.
  SImportSheet sheet;

  void SetUp() override {
    // Paired with DoneRasterPools in TearDown, which runs once the test's local fonts and outlines
    // are gone but before the fixture's members are destroyed.
    InitRasterPools();
    sheet.name = "Imported";
    linktest::FakeFont& f = editor.fonts.emplace_back();
    // A is a plain box, 400 units wide and 700 high, with 100 units free on either side of it
    // within its advance of 600.
    f.glyphs.push_back(Polygon("A", 'A', 600, {{100, 0}, {500, 0}, {500, 700}, {100, 700}}));
    f.glyphs.push_back(Polygon("V", 'V', 500, {{0, 700}, {250, 0}, {500, 700}}));
  }
  void TearDown() override { DoneRasterPools(); }
};

// The expected image is drawn here straight from the editor's own glyph, without the link, so a
// change to the outline on its way through the download shows up as a difference in ink.
TEST_F(EditorImport, EachGlyphIsItsOutlineRasterisedAtThePixelSize) {
  editor.fonts[0].numbers[LINK_UNITS_PER_EM] = 1000;
  editor.fonts[0].strings[LINK_FAMILY_NAME] = "Editor Sans";
  CKorvaneFontImporter importer(&sheet, 0);
  ASSERT_EQ(importer.Open(), 1);
  std::unique_ptr<CBmpFont> font(importer.Import(12));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->generalInfo.familyName, "Editor Sans");
  ASSERT_EQ(font->GlyphCount(), 2);
  CBlackWhiteRasterizer mono;
  for (int32_t i = 0; i < 2; ++i) {
    CGlyph& g = *font->GetGlyph(i);
    SCOPED_TRACE(g.GetName());
    COutlineContour outline(1000);
    outline.AppendContour(*editor.fonts[0].glyphs[static_cast<size_t>(i)], 1000);
    // The size 12 has to match the one given to Import and the 1000 the font's units per em, or
    // the two images are drawn at different scales.
    std::unique_ptr<CPixMap> expected(outline.Rasterize(12, 12, 0, mono, 1, 0));
    ASSERT_NE(expected, nullptr);
    CPixMap got;
    font->InitPixMap(&got);
    g.ToPixMap(&got, false);
    EXPECT_TRUE(SameInk(got, *expected));
    // Lets go of the pixels before got is destroyed at the end of the round. It has to follow
    // SameInk, which still reads them.
    got.Attach(nullptr, 0, 0, 0, 0, 0, false);
    EXPECT_EQ(g.CodeAt(0), i == 0 ? 'A' : 'V');
    EXPECT_FALSE(g.HasOutline());
  }
  // 600 units at 1000 / 12 units a pixel.
  EXPECT_EQ(font->GetGlyph(0)->Advance(), 7);
  // An import that goes well puts no question or message to the user.
  EXPECT_TRUE(prompter.Asked().empty());
}

TEST_F(EditorImport, MissingMetricsTakeTheirDefaults) {
  // Units per em, ascender and descender all answered 0: 1000, 700 and -200 stand in.
  CKorvaneFontImporter importer(&sheet, 0);
  ASSERT_EQ(importer.Open(), 1);
  std::unique_ptr<CBmpFont> font(importer.Import(10));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(importer.UnitsPerEm(), 1000);
  // 1000 units over 10 pixels is 100 units a pixel, so the ascender 700 gives 7 and the descender
  // -200 gives 2: the descent is kept as a positive number.
  EXPECT_DOUBLE_EQ(importer.Scale(), 100.0);
  EXPECT_EQ(font->dimensions.Get(CFontDimensions::kFontAscent), 7);
  EXPECT_EQ(font->dimensions.Get(CFontDimensions::kFontDescent), 2);
  EXPECT_EQ(font->generalInfo.familyName, "Imported");

  // The second round has 2048 / 20 = 102.4 units a pixel: 1638 gives 15.996, -410 gives -4.004 and
  // 1065 gives 10.4, each of which goes to the nearest whole pixel.
  editor.fonts[0].numbers[LINK_UNITS_PER_EM] = 2048;
  editor.fonts[0].numbers[LINK_ASCENDER] = 1638;
  editor.fonts[0].numbers[LINK_DESCENDER] = -410;
  editor.fonts[0].numbers[LINK_X_HEIGHT] = 1065;
  CKorvaneFontImporter scaled(&sheet, 0);
  ASSERT_EQ(scaled.Open(), 1);
  // Import runs before reset lets the old font go, so the first font lives until the second one is
  // made.
  font.reset(scaled.Import(20));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->dimensions.Get(CFontDimensions::kFontAscent), 16);  // 15.996
  EXPECT_EQ(font->dimensions.Get(CFontDimensions::kFontDescent), 4);
  EXPECT_EQ(font->dimensions.Get(CFontDimensions::kXHeight), 10);     // 10.4
}

TEST_F(EditorImport, KerningIsScaledToPixelsHalvesDown) {
  // A V: -125 units at 1000 / 12 a pixel is -1.5, which goes to -2; a pair to a glyph the
  // font does not have is passed over.
  editor.fonts[0].glyphs[0]->SetKerning(1, -125, 0, true, nullptr);
  // The font has just the glyphs 0 and 1, so 7 names nothing. Such a pair must not make the import
  // fail.
  editor.fonts[0].glyphs[0]->SetKerning(7, -300, 0, true, nullptr);
  editor.fonts[0].glyphs[1]->SetKerning(0, 420, 0, true, nullptr);  // 5.04
  CKorvaneFontImporter importer(&sheet, 0);
  ASSERT_EQ(importer.Open(), 1);
  std::unique_ptr<CBmpFont> font(importer.Import(12));
  ASSERT_NE(font, nullptr);
  // The value lies exactly on a half, so this tells the roundings apart: cutting off the fraction
  // or taking halves up would both give -1.
  EXPECT_EQ(font->GetKerning(0, 1), -2);
  EXPECT_EQ(font->GetKerning(1, 0), 5);
}

// Real letters bring curves, counters and several contours, which the two polygons of the fixture
// lack. The metrics are set by hand to fit the 2048 units of the outlines.
TEST_F(EditorImport, DejaVuSansOutlinesComeInAsTheirOwnRasterisation) {
  if (!tracedfont::Available()) GTEST_SKIP() << "DejaVu Sans is not installed";
  FontOutlines source;
  ASSERT_TRUE(source.Ok());
  linktest::FakeFont& f = editor.fonts[0];
  // Drops the fixture's A and V, so the glyph indices below are those of the letters in the
  // string.
  f.glyphs.clear();
  // The u32string leaves out the literal's closing zero, which a loop over the bare literal would
  // take for an eleventh letter.
  for (uint32_t code : std::u32string(U"AgQ&%@jkw8")) f.glyphs.push_back(source.Glyph(code));
  f.numbers[LINK_UNITS_PER_EM] = 2048;
  f.numbers[LINK_ASCENDER] = 1901;
  f.numbers[LINK_DESCENDER] = -483;
  CKorvaneFontImporter importer(&sheet, 0);
  ASSERT_EQ(importer.Open(), 1);
  std::unique_ptr<CBmpFont> font(importer.Import(24));
  ASSERT_NE(font, nullptr);
  ASSERT_EQ(font->GlyphCount(), static_cast<int32_t>(f.glyphs.size()));
  // 1901 * 24 / 2048 is 22.28 and goes down to 22, while 483 * 24 / 2048 is 5.66 and goes up to 6,
  // so both directions of rounding are covered.
  EXPECT_EQ(font->dimensions.Get(CFontDimensions::kFontAscent), 22);  // 22.28
  EXPECT_EQ(font->dimensions.Get(CFontDimensions::kFontDescent), 6);  // 5.66
  CBlackWhiteRasterizer mono;
  for (int32_t i = 0; i < font->GlyphCount(); ++i) {
    SCOPED_TRACE(i);
    COutlineContour outline(2048);
    outline.AppendContour(*f.glyphs[static_cast<size_t>(i)], 2048);
    std::unique_ptr<CPixMap> expected(outline.Rasterize(24, 24, 0, mono, 1, 0));
    ASSERT_NE(expected, nullptr);
    CPixMap got;
    font->InitPixMap(&got);
    font->GetGlyph(i)->ToPixMap(&got, false);
    EXPECT_TRUE(SameInk(got, *expected));
    // SameInk also holds for two images without ink; a least height keeps an empty result from
    // passing.
    EXPECT_GT(got.GetBounds().Height(), 10);
    got.Attach(nullptr, 0, 0, 0, 0, 0, false);
  }
}

TEST_F(EditorImport, KeptOutlinesTravelWithTheGlyphs) {
  CKorvaneFontImporter importer(&sheet, 0);
  // Set before Open and Import. Left at its default, as in the first test, the glyphs have no
  // outline after the import.
  importer.keepOutlines = true;
  ASSERT_EQ(importer.Open(), 1);
  std::unique_ptr<CBmpFont> font(importer.Import(12));
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(font->GetGlyph(0)->HasOutline());
}

TEST_F(EditorImport, TheFontsTextsGoEachToItsFieldAndItsComments) {
  // These are references into the fake font, so the assignments below replace what the editor
  // answers.
  std::map<int32_t, std::string>& texts = editor.fonts[0].strings;
  std::map<int32_t, int32_t>& numbers = editor.fonts[0].numbers;
  // 300 characters, well over the 255 that are kept, so the cut is seen.
  const std::string longText(300, 'v');
  texts = {{LINK_VERSION, longText},        {LINK_COPYRIGHT, "(c) K"},   {LINK_FOUNDRY, "Foundry"},
           {LINK_ADD_STYLE_NAME, "Sans"},   {LINK_WEIGHT_NAME, "Bold"},  {LINK_SETWIDTH_NAME, "Condensed"},
           {LINK_MENU_NAME, "Menu"},        {LINK_FACE_NAME, "Face"},    {LINK_FONT_NAME, "Font-Bold"},
           {LINK_UNIQUE_FONT_ID, "uid"},    {LINK_NOTICE, "Notice"},     {LINK_TRADEMARK, "TM"},
           {LINK_DESIGNER, "A. Designer"},  {LINK_DESIGNER_URL, ""},     {LINK_VENDOR, "KORV"},
           {LINK_VENDOR_URL, "korvane.example"}, {LINK_PCL_CHARSET, "19U-and-more"}};
  numbers = {{LINK_HI_VERSION, 2}, {LINK_LO_VERSION, 5}, {LINK_CREATION_YEAR, 2024}};
  CKorvaneFontImporter importer(&sheet, 0);
  ASSERT_EQ(importer.Open(), 1);
  std::unique_ptr<CBmpFont> font(importer.Import(12));
  ASSERT_NE(font, nullptr);
  // Texts stop at 255 characters, the PCL character set at 9.
  EXPECT_EQ(font->styleInfo.version, std::string(255, 'v'));
  EXPECT_EQ(font->generalInfo.pclCharset, "19U-and-m");
  // Pairs each field's address with its text. The addresses point into the font, which outlives
  // the loop.
  const std::pair<const std::string*, const char*> fields[] = {
      {&font->generalInfo.copyright, "(c) K"}, {&font->generalInfo.foundry, "Foundry"},
      {&font->styleInfo.addStyleName, "Sans"}, {&font->styleInfo.weightName, "Bold"},
      {&font->styleInfo.setwidthName, "Condensed"}, {&font->styleInfo.menuName, "Menu"},
      {&font->styleInfo.faceName, "Face"}, {&font->styleInfo.fontName, "Font-Bold"},
      {&font->styleInfo.uniqueFontId, "uid"}, {&font->generalInfo.notice, "Notice"},
      {&font->generalInfo.trademark, "TM"}, {&font->generalInfo.vendor, "KORV"},
      // No family name from the editor: the sheet's name stands in.
      {&font->generalInfo.familyName, "Imported"}};
  for (const auto& [field, text] : fields) EXPECT_EQ(*field, text);
  // The designer's empty URL makes no comment.
  std::vector<std::string> comments;
  // Comments are numbered from 1, so the loop runs up to and including Count.
  for (int32_t i = 1; i <= font->comments.Count(); ++i) comments.emplace_back(font->comments.GetComment(i));
  // The whole list is compared, so a comment made from one of the other texts would fail here as
  // well as a missing one.
  EXPECT_EQ(comments, (std::vector<std::string>{"Designer: A. Designer", "VendorURL: korvane.example"}));
  EXPECT_EQ(font->styleInfo.hiVersion, 2);
  EXPECT_EQ(font->styleInfo.loVersion, 5);
  EXPECT_EQ(font->generalInfo.creationYear, 2024);
}

TEST_F(EditorImport, StoppingTheDownloadEndsItWithoutAFontOrAMessage) {
  // 98 boxes and the fixture's two glyphs make 100, more than one batch. Each box has its own
  // code, from 0xE000 to 0xE061.
  for (int16_t i = 0; i < 98; ++i)
    editor.fonts[0].glyphs.push_back(Polygon("box", 0xE000u + static_cast<uint32_t>(i), 500, {{0, 0}, {400, 0}, {400, 400}}));
  // Every report of the progress is shown, so the stop comes between the first two batches.
  uint32_t clock = 0;
  // Each reading moves the clock on by 1000 ticks. The function refers to the local clock, so it
  // must be taken out again before the test returns.
  plat::SetTickSourceForTest([&] { return clock += 1000; });
  plat::FakeStatusDisplay display;
  // The stop comes when the progress reaches one full batch.
  display.StopAt(kLinkFetchBatch);
  {
    // The inner block destroys the stopped importer before the next one opens.
    CKorvaneFontImporter importer(&sheet, 0);
    EXPECT_EQ(importer.Open(), 0);
    EXPECT_EQ(importer.GetGlyphCount(), 0);
    // One batch was asked for and no second one after the stop; Open fails and the glyphs already
    // fetched are not kept.
    EXPECT_EQ(editor.batches, (std::vector<int32_t>{kLinkFetchBatch}));
    EXPECT_EQ(display.texts, (std::vector<std::string>{"Getting outlines..."}));
    EXPECT_EQ(display.ends, 1);
    EXPECT_EQ(display.beeps, 1);
  }
  // The progress window of the stopped download is gone: the next one runs to its end.
  display.StopAt(INT32_MAX);
  CKorvaneFontImporter again(&sheet, 0);
  EXPECT_EQ(again.Open(), 1);
  EXPECT_EQ(again.GetGlyphCount(), 100);
  // The count runs over both downloads, so the second adds exactly one end.
  EXPECT_EQ(display.ends, 2);
  // Puts the tick source back while clock still exists. The checks above are EXPECTs, which do not
  // leave the test early, so a failed one does not skip this line.
  plat::SetTickSourceForTest({});
  EXPECT_TRUE(prompter.Asked().empty());
}

TEST_F(EditorImport, LinkFailuresShowTheirMessages) {
  // Some codes share a text: 128 with 135, and 133 with 136.
  const std::pair<int32_t, const char*> cases[] = {
      {128, "Unable to find the Korvane server application."},
      {135, "Unable to find the Korvane server application."},
      {129, "Not enough free memory to launch Korvane server application."},
      {130, "Cannot communicate with this version of the Korvane server."},
      {131, "Data transfer canceled"},
      {132, "Not enough memory."},
      {138, "Do you want to save the font as a KGX font file?"},
      {136, "Korvane server is not responding in time."},
      {133, "Korvane server is not responding in time."},
  };
  for (const auto& [code, text] : cases) {
    // An answer is laid ready before each report, since the report asks the prompter.
    prompter.Answer(1);
    CKorvaneFontImporter::ReportError(code);
    // An ASSERT, because back() on an empty list is undefined.
    ASSERT_FALSE(prompter.Asked().empty());
    // Looks for the text as a part, so the message may hold more around it.
    EXPECT_NE(prompter.Asked().back().text.find(text), std::string::npos) << code;
    EXPECT_EQ(prompter.Asked().back().id, 51566u);
  }
}

}  // namespace

TEST_F(EditorImport, TheCodePageComesFromTheEditorsCodePageElseItsCharacterSet) {
  // The code page is a script number and wins over the character set; what the program has no
  // code page for leaves the font without one.
  struct Case {
    int32_t codePage, charset;
    const char* page;
    int32_t msCharset;
  };
  // A code page of 0 leaves the choice to the character set. In the third case script 1 beats
  // character set 77 and also changes the font's character set to 128; in the last, 99 has no page
  // but is itself kept.
  const Case cases[] = {
      {0, 77, "MacOS Roman", 77},
      {7, 0, "MacOS Cyrillic", 204},
      {1, 77, "MacOS Japanese", 128},
      {0, 99, "", 99},
  };
  for (const Case& c : cases) {
    // Both numbers are written in each round, so nothing of the case before is left in the shared
    // font.
    editor.fonts[0].numbers[LINK_CODE_PAGE] = c.codePage;
    editor.fonts[0].numbers[LINK_MS_CHARSET] = c.charset;
    CKorvaneFontImporter importer(&sheet, 0);
    ASSERT_EQ(importer.Open(), 1);
    std::unique_ptr<CBmpFont> font(importer.Import(12));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->generalInfo.GetCodePageName(), c.page) << c.codePage << " " << c.charset;
    EXPECT_EQ(font->generalInfo.msCharset, c.msCharset) << c.codePage << " " << c.charset;
  }
  EXPECT_TRUE(prompter.Asked().empty());
}
