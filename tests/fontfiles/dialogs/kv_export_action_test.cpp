// Place Into Font's export under the harness: the transaction over the socket into a new font
// or an editor font, the KGX file when the settings ask for it or the editor cannot take the
// font, and link failures reported.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "../fake_font_editor.h"
#include "../link_test_util.h"
#include "bit_glyph.h"
#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/tables/color_tables.h"
#include "bitmapfont/model/glyph.h"
#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"
#include "font_world.h"
#include "fontfiles/dialogs/fontfiles_dialogs_res.h"
#include "fontfiles/dialogs/fontfiles_dialogs_resources.h"
#include "fontfiles/dialogs/kv_dialogs.h"
#include "fontfiles/dialogs/kv_export_action.h"
#include "fontfiles/kgx/kgx_reader.h"
#include "fontfiles/link/link_glyph.h"
#include "fontfiles/link/link_session.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/font_prefs.h"
#include "outlineview/outline_contour.h"
#include "pixmap/core/palette.h"
#include "platform/core/app_settings.h"
#include "platform/test/harness.h"
#include "test_support.h"
#include "tracing_answer.h"

using namespace plat;
using linktest::FakeFontEditor;
using plat::test::FakeEditor;
using plat::test::FakeEditorProfile;

namespace {

// Runs CKVExportAction over a small bitmap font and checks what arrives in a fake editor or in a
// KGX file that is read back. The fixture's Run builds a new action each time over shared state
// (font, settings, tracing options, don't-ask flag), so what one run changes there is where the
// next one starts. Fake editors and dialog answers must be in place before Run, because the action
// reaches for them while it works. Glyphs are compared as lines of text made by Summary, which
// lets an upload and a file be checked against each other whole.
CGlyph* Glyph(const char* name, uint16_t code, std::vector<std::string> rows, int16_t x, int16_t y,
              int16_t advance) {
  return BitGlyph(name, code, rows, x, y, advance);
}

// Six glyphs at 20 pixels per em: four to trace, one with an outline of its own, one without
// bitmap.
struct SixGlyphs {
  FontWorld world;
  // Declared before the font, which takes its address: members are built in this order and
  // destroyed in reverse, so the pixmap outlives the font.
  CPixMap mono{plat::Rect{0, 0, 1, 1}, 1};
  CBmpFont font{&mono};
  SixGlyphs() {
    font.dimensions.SetResolution(72, 72);
    // With an em of 1000 units, 20 pixels make 50 units a pixel; the expected metrics in the tests
    // follow from this factor.
    font.dimensions.SetPixelSize(20, 0);
    font.dimensions.Set(CFontDimensions::kFontAscent, 16);
    font.dimensions.Set(CFontDimensions::kFontDescent, 4);
    font.dimensions.Set(CFontDimensions::kXHeight, 10);
    font.dimensions.Set(CFontDimensions::kCapHeight, 14);
    // In tenths of a pixel, unlike its neighbours: 95 is 9.5 pixels, or 475 units.
    font.dimensions.Set(CFontDimensions::kAverageWidth, 95);
    font.dimensions.Set(CFontDimensions::kUnderlinePosition, -2);
    font.dimensions.Set(CFontDimensions::kUnderlineThickness, 1);
    font.generalInfo.familyName = "Fam";
    font.styleInfo.fontName = "FamBold";
    font.styleInfo.faceName = "Fam Bold";
    font.styleInfo.weightName = "Bold";
    font.generalInfo.trademark = "TM";
    font.styleInfo.hiVersion = 2;
    font.generalInfo.creationYear = 2024;
    // Shared by "A" and "O", so that tracing both must give the same nodes whatever the tracer's
    // exact result is.
    const std::vector<std::string> block = {".XXX.", "X...X", "XXXXX", "X...X", "X...X", "X...X"};
    font.AddGlyph(Glyph("A", 'A', block, 1, 0, 7));
    font.AddGlyph(Glyph("B", 'B', {"XXXX.", "X...X", "XXXX.", "X...X", "XXXX."}, 1, 0, 7));
    font.AddGlyph(Glyph("C", 'C', {".XXX", "X...", "X...", ".XXX"}, 0, 0, 6));
    font.AddGlyph(Glyph("I", 'I', {"X", "X", "X", "X", "X"}, 2, 0, 5));
    CGlyph* outlined = Glyph("O", 'O', block, 1, 0, 8);
    auto* outline = new COutlineContour(1000);
    // The square is a temporary that is destroyed at the end of this statement.
    outline->AppendContour(*Square(), 1000);
    outlined->SetOutline(outline);
    font.AddGlyph(outlined);
    font.AddGlyph(Glyph("space", ' ', {}, 0, 0, 4));
  }
  static std::unique_ptr<GLYPH> Square() {
    LinkGlyph* h = nullptr;
    LinkGlyphNew(&h);
    // One move and three lines give a rectangle of four nodes, 400 units wide and 600 high; no
    // line back to the start is added.
    LinkGlyphAddMove(h, PACKEDPOINT{100, 0});
    LinkGlyphAddLine(h, PACKEDPOINT{500, 0});
    LinkGlyphAddLine(h, PACKEDPOINT{500, 600});
    LinkGlyphAddLine(h, PACKEDPOINT{100, 600});
    std::unique_ptr<GLYPH> g(h->glyph);
    // The unique_ptr owns the glyph now, so it is taken out of the handle before the handle is
    // deleted.
    h->glyph = nullptr;
    LinkGlyphDelete(h);
    return g;
  }
};

// What a glyph that reached the editor or a file holds.
std::string Summary(const GLYPH& g) {
  // Builds one line per glyph: name, code values, advance, then kind and point of each node, and
  // the image with its bounds only if there is one. A glyph without bitmap therefore ends after
  // its nodes, as in "space u 32 adv 200 nodes 0".
  std::ostringstream out;
  out << (g.Name() ? g.Name() : "") << " u";
  for (int32_t i = 0; i < g.UnicodeCount(); ++i) out << ' ' << g.GetUnicode(i);
  out << " adv " << g.metrics[0].x << " nodes " << g.NodeCount();
  for (int32_t i = 0; i < g.NodeCount(); ++i) {
    const uint8_t* node = g.GetNode(i);
    out << ' ' << int{NODE::Kind(node)} << ':' << NODE::Point(node, g.Masters(), 0, 0).x << ','
        << NODE::Point(node, g.Masters(), 0, 0).y;
  }
  if (!g.image.IsEmpty())
    out << " image " << g.image.width << 'x' << g.image.height << " at " << g.imageBounds.xMin << ','
        << g.imageBounds.yMin << ',' << g.imageBounds.xMax << ',' << g.imageBounds.yMax;
  return out.str();
}

std::vector<std::string> Summaries(const std::vector<std::unique_ptr<GLYPH>>& glyphs) {
  std::vector<std::string> out;
  // A null entry becomes "none" rather than being skipped, so positions and counts still match the
  // font's.
  for (const auto& g : glyphs) out.push_back(g ? Summary(*g) : "none");
  return out;
}

std::vector<std::string> ReadKgx(const std::string& path) {
  KGX_READER reader(path);
  std::unique_ptr<FONT> font;
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value. After a failed read the empty list makes the caller's comparison or size check fail
  // too.
  EXPECT_TRUE(reader.ReadFont(font, nullptr, 0)) << path;
  std::vector<std::string> out;
  if (!font) return out;
  for (int32_t i = 0; i < font->glyphs->Count(); ++i) {
    const GLYPH* g = font->glyphs->Data()[i];
    out.push_back(g ? Summary(*g) : "none");
  }
  return out;
}

class KVExport : public ::testing::Test {
protected:
  test::Harness h;
  ScopedAppSettings settings;
  SixGlyphs six;
  TRACEOPTIONS options;
  // Starts set, so the runs go through without export or tracing questions; the test of those
  // questions puts it back to 0.
  int32_t dontAsk = 1;
  lumitest::TempDir dir;

  void SetUp() override {
    InstallFontfilesDialogsResources();
    // The selection is static and outlives a test, so it is put back to "New font..." here.
    CKorvaneTargetDialog::Selection() = 1;
  }
  void TearDown() override {
    RemoveFontfilesDialogsResources();
    ResetFontDialogValues();
  }

  void Run(const std::string& imageName = std::string()) {
    // The action gets pointers to the fixture's options and flag and to the outline mode in the
    // settings, so a run can change all three for the runs after it.
    CKVExportAction action(1, &six.font, 1, &options, &dontAsk, &settings->ImageImport.OutlineMode);
    action.SetImageName(imageName);
    action.Run();
  }
  // The glyphs a run into a new font leaves in the editor.
  std::vector<std::string> Uploaded() {
    // The socket points to the editor and the profile is built on the socket; in this order each
    // is destroyed before the one it depends on.
    FakeFontEditor editor;
    FakeEditor socket(FakeEditor::Options{false, &editor});
    FakeEditorProfile profile(socket, 5000);
    Run();
    // Not fatal, since this function returns a value; without a font the empty list makes the
    // callers' size checks fail.
    EXPECT_EQ(editor.fonts.size(), 1u);
    return editor.fonts.empty() ? std::vector<std::string>{} : Summaries(editor.fonts[0].glyphs);
  }
  std::string Path(const char* name) { return (dir.path() / name).string(); }
};

TEST_F(KVExport, ANewFontGetsTheFontInformationAndEveryGlyphInOneTransaction) {
  FakeFontEditor editor;
  FakeEditor socket(FakeEditor::Options{false, &editor});
  FakeEditorProfile profile(socket, 5000);
  settings->ImageImport.Replace = 1;
  Run();
  // The font count first (no font: no target dialog), then the transaction; the set width
  // has its default "Normal".
  EXPECT_EQ(editor.Commands(),
            (std::vector<int32_t>{8, 12, 14, 14, 14, 14, 14, 16, 16, 16, 16, 16, 16, 16, 14, 16, 16, 3, 11}));
  EXPECT_EQ(editor.keysSet, (std::vector<int32_t>{LINK_FAMILY_NAME, LINK_FONT_NAME, LINK_FACE_NAME,
                                                  LINK_WEIGHT_NAME, LINK_SETWIDTH_NAME, 1038, 1039, 1040,
                                                  1041, 1035, 1009, 1010, LINK_TRADEMARK, 1002, 1006}));
  ASSERT_TRUE(socket.WaitForCalls(5 + 18));
  std::vector<plat::LinkOp> ops = socket.Ops();
  ASSERT_GE(ops.size(), 3u);
  ops.erase(ops.begin(), ops.begin() + 3);  // the count's own connection
  std::vector<plat::LinkOp> expected{plat::LinkOp::checkVersion, plat::LinkOp::sessionStart};
  // One exchange for each command after the count: 12, then fifteen keys (six strings by 14, nine
  // numbers by 16), then 3 and 11, which makes 18.
  expected.insert(expected.end(), 18, plat::LinkOp::exchange);
  expected.push_back(plat::LinkOp::disconnect);
  EXPECT_EQ(ops, expected);
  EXPECT_EQ(editor.replace, 1);
  EXPECT_EQ(editor.second, 1);
  EXPECT_EQ(editor.em, 1000);

  ASSERT_EQ(editor.fonts.size(), 1u);
  const linktest::FakeFont& font = editor.fonts[0];
  EXPECT_EQ(font.strings.at(LINK_FACE_NAME), "Fam Bold");
  // 16 pixels at 50 units are 800. The descent is held as a positive 4 and goes out as -200, while
  // the underline position is already negative: -2 gives -100.
  EXPECT_EQ(font.numbers.at(LINK_ASCENDER), 800);
  EXPECT_EQ(font.numbers.at(LINK_DESCENDER), -200);
  EXPECT_EQ(font.numbers.at(LINK_AVERAGE_WIDTH), 475);
  EXPECT_EQ(font.numbers.at(LINK_UNDERLINE_POSITION), -100);
  ASSERT_EQ(font.glyphs.size(), 6u);
  const std::vector<std::string> got = Summaries(font.glyphs);
  // A traced glyph: its bitmap at x 1 .. 6 and y 0 .. 6 pixels, the advance of 7 pixels.
  EXPECT_NE(got[0].find("A u 65 adv 350 nodes "), std::string::npos) << got[0];
  // The bounds are in font units: left 1 * 50 = 50, right (1 + 5) * 50 = 300, top 6 * 50 = 300.
  // The image size stays in pixels, 5 by 6.
  EXPECT_NE(got[0].find("image 5x6 at 50,0,300,300"), std::string::npos) << got[0];
  // Nodes must be there, which shows that the glyph was traced and not just sent as a bitmap.
  EXPECT_EQ(got[0].find("nodes 0"), std::string::npos) << got[0];
  // The outlined glyph keeps its outline.
  const std::unique_ptr<GLYPH> square = SixGlyphs::Square();
  EXPECT_EQ(font.glyphs[4]->NodeCount(), square->NodeCount());
  EXPECT_NE(got[4].find("17:100,0 1:500,0 1:500,600 1:100,600"), std::string::npos) << got[4];
  // No bitmap: name, value and advance only.
  EXPECT_EQ(got[5], "space u 32 adv 200 nodes 0");
}

TEST_F(KVExport, AnEditorFontIsAddressedByItsIndexWithoutNewFontOrInformation) {
  FakeFontEditor editor;
  // Two fonts, so that an upload to the wrong index shows: the glyphs belong in the second and the
  // first must stay empty.
  editor.fonts.resize(2);
  editor.fonts[1].strings[LINK_FACE_NAME] = "Open";
  FakeEditor socket(FakeEditor::Options{false, &editor});
  FakeEditorProfile profile(socket, 5000);
  h.ScriptDialog([&](Wnd& w) {
    auto* dlg = dynamic_cast<CKorvaneTargetDialog*>(&w);
    ASSERT_NE(dlg, nullptr);
    ASSERT_EQ(dlg->Combo().GetCount(), 3);
    EXPECT_EQ(dlg->Combo().GetLBText(2), "Open");
    // Entry 0 is "New font...", so entry 2 is the editor's font index 1.
    dlg->Combo().SetCurSel(2);
    h.ClickButton(w, IDOK);
  });
  Run();
  std::vector<int32_t> commands = editor.Commands();
  // The count, the target dialog's font list, then the upload.
  EXPECT_EQ(commands, (std::vector<int32_t>{8, 8, 13, 13, 13, 13, 13, 3, 11}));
  EXPECT_TRUE(editor.keysSet.empty());
  EXPECT_EQ(editor.fonts[1].glyphs.size(), 6u);
  EXPECT_TRUE(editor.fonts[0].glyphs.empty());
}

TEST_F(KVExport, AKgxFileHoldsTheSameGlyphsAsTheEditorWouldGet) {
  // The upload is the reference; each of the three ways to a file below must give exactly these
  // glyphs.
  const std::vector<std::string> uploaded = Uploaded();
  ASSERT_EQ(uploaded.size(), 6u);

  // The setting asks for a file: no link at all.
  settings->KVServer.SaveKGX = 1;
  h.AnswerFile({Path("setting.kgx")});
  Run();
  EXPECT_EQ(ReadKgx(Path("setting.kgx")), uploaded);
  // Back to the link, so that the next two runs reach the file only because the link gives them no
  // font.
  settings->KVServer.SaveKGX = 0;

  // The editor answers without a font: the question, then the file.
  {
    FakeFontEditor editor;
    // Command 12 is answered without a font, so the command list ends there and no glyph or font
    // information is sent.
    editor.newFontAnswer = -1;
    FakeEditor socket(FakeEditor::Options{false, &editor});
    FakeEditorProfile profile(socket, 5000);
    h.AnswerDialog(IDOK);
    h.AnswerFile({Path("no font.kgx")});
    Run();
    EXPECT_EQ(editor.Commands(), (std::vector<int32_t>{8, 12}));
    EXPECT_EQ(ReadKgx(Path("no font.kgx")), uploaded);
  }

  // Nobody listens: the message once, then the question.
  {
    FakeEditorProfile profile(Path("nobody.sock"), 500);
    // The first OK closes the message, the second agrees to save as a file; the file name is asked
    // for last.
    h.AnswerDialog(IDOK);
    h.AnswerDialog(IDOK);
    h.AnswerFile({Path("no server.kgx")});
    Run();
    EXPECT_EQ(ReadKgx(Path("no server.kgx")), uploaded);
    const auto& asked = h.AskedSoFar();
    // The record also holds the questions of the earlier runs, so it is read from its end:
    // message, question, file dialog.
    ASSERT_GE(asked.size(), 3u);
    EXPECT_EQ(asked[asked.size() - 3].text, "Unable to find the Korvane server application.");
    EXPECT_NE(asked[asked.size() - 2].text.find("Do you want to save the font as a KGX font file?"),
              std::string::npos);
  }
  // An answer still waiting here would mean that a question expected above was never asked.
  EXPECT_EQ(h.PendingAnswers(), 0u);
}

// The Trace Options preview thresholds a glyph in the action's work image; the run that
// follows must still take glyphs of the font's own depth.
TEST_F(KVExport, APreviewBeforeTheRunWorksOnFontsOfEveryDepth) {
  settings->KVServer.SaveKGX = 1;
  h.AnswerFile({Path("reference.kgx")});
  // The reference comes from the untouched 1-bit font without any preview.
  Run();
  const std::vector<std::string> reference = ReadKgx(Path("reference.kgx"));
  ASSERT_EQ(reference.size(), 6u);
  for (const int16_t depth : {1, 8, 32}) {
    SCOPED_TRACE(depth);
    // A new font for each depth, since ChangeDepth alters the font itself and the fixture's must
    // not carry over.
    SixGlyphs fresh;
    CBmpFont& font = fresh.font;
    if (depth == 8)
      font.ChangeDepth(8, 0, false, nullptr, nullptr, new CColorTable("Grey", 8, GetStandardPalette(8, true), true));
    else if (depth == 32)
      font.ChangeDepth(32, 1, false, nullptr, nullptr, nullptr);
    ASSERT_EQ(font.Depth(), depth);
    // Built here instead of through Run(), because the preview and the run must share one action
    // and its work image.
    CKVExportAction action(1, &font, 1, &options, &dontAsk, &settings->ImageImport.OutlineMode);
    CPixMap from, to;
    font.InitPixMap(&from);
    font.InitPixMap(&to);
    // The sample is the font's first glyph, with both pixmaps set up from the font, so it has the
    // depth under test.
    CGlyph sample(font.GetGlyph(0), &from, &to, true);
    action.ApplyToGlyph(&sample);
    // Options changed in the dialog preview the glyph again.
    action.ApplyToGlyph(&sample);
    const std::string path = Path(("depth " + std::to_string(depth) + ".kgx").c_str());
    h.AnswerFile({path});
    EXPECT_NO_THROW(action.Run());
    // Two previews came before, yet only the font's six glyphs count as processed, the one without
    // bitmap included.
    EXPECT_EQ(action.Processed(), 6);
    // The fonts of 8 and 32 bits come from the 1-bit one, so thresholding must bring back the same
    // bitmaps and thus the same outlines.
    EXPECT_EQ(ReadKgx(path), reference);
  }
}

TEST_F(KVExport, TheFileProposesTheFaceFamilyOrImageNameAndACancelledDialogWritesNothing) {
  settings->KVServer.SaveKGX = 1;
  // The face name wins over the family name, and that over the image name. Only the last extension
  // is cut from an image name: "letters.300dpi.tif" gives "letters.300dpi.kgx", and "Untitled" has
  // nothing to cut.
  const struct {
    const char* face;
    const char* family;
    const char* image;
    const char* proposed;
  } cases[] = {{"Fam Bold", "Fam", "scan.png", "Fam Bold.kgx"},
               {"", "Fam", "scan.png", "Fam.kgx"},
               {"", "", "scan.png", "scan.kgx"},
               {"", "", "letters.300dpi.tif", "letters.300dpi.kgx"},
               {"", "", "Untitled", "Untitled.kgx"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proposed);
    six.font.styleInfo.faceName = c.face;
    six.font.generalInfo.familyName = c.family;
    h.CancelFile();
    Run(c.image);
    ASSERT_FALSE(h.AskedSoFar().empty());
    EXPECT_EQ(h.AskedSoFar().back().kind, test::Answer::Kind::fileDialog);
    // The file dialog is the last thing asked in each case, so the end of the record holds the
    // proposed name.
    EXPECT_EQ(h.AskedSoFar().back().text, c.proposed);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(KVExport, AFontWithoutNamesIsNamedAfterItsImageInTheKgxFile) {
  settings->KVServer.SaveKGX = 1;
  // The image name steps in only when the family name is empty as well. Folder and last extension
  // go, and the font name also loses blanks and brackets: "my scan (7).png" gives "myscan7" but
  // the family "my scan (7)". With the family "Fam" the font name and full name stay unset.
  const struct {
    const char* family;
    const char* image;
    const char* fontName;
    const char* familyName;
    const char* fullName;
  } cases[] = {{"", "my scan (7).png", "myscan7", "my scan (7)", "my scan (7)"},
               {"", "/tmp/letters.300dpi.tif", "letters.300dpi", "letters.300dpi", "letters.300dpi"},
               {"Fam", "scan.png", "(null)", "Fam", "(null)"},
               {"", "", "(null)", "(null)", "(null)"}};
  // Null and empty count as the same here: both mean that the file carries no name.
  const auto text = [](const char* s) { return std::string(s && *s ? s : "(null)"); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    six.font.generalInfo.familyName = c.family;
    six.font.styleInfo.fontName.clear();
    six.font.styleInfo.faceName.clear();
    const std::string path = Path("named.kgx");
    // The cases share one path; without this, a run that wrote nothing would pass on the file of
    // the case before.
    std::filesystem::remove(path);
    h.AnswerFile({path});
    Run(c.image);
    KGX_READER reader(path);
    std::unique_ptr<FONT> font;
    ASSERT_TRUE(reader.ReadFont(font, nullptr, 0));
    EXPECT_EQ(text(font->info.fontName), c.fontName);
    EXPECT_EQ(text(font->info.appleName), c.fontName);
    EXPECT_EQ(text(font->info.familyName), c.familyName);
    EXPECT_EQ(text(font->info.fullName), c.fullName);
  }
}

TEST_F(KVExport, AKgxFileCarriesTheNamesTheMetricsAndTheFontParameters) {
  six.font.styleInfo.menuName = "Fam Menu";
  six.font.styleInfo.addStyleName = "Italic";
  six.font.styleInfo.setwidthName = "Condensed";
  six.font.styleInfo.uniqueFontId = "ID-7";
  // Preferences that differ from the values the file must carry, and one it takes over.
  ENGINEPREFS& prefs = EnginePrefs();
  // A copy, not a reference: the preferences are global, and the three changed fields are put back
  // from it right after the run.
  const ENGINEPREFS kept = prefs;
  // 750 must turn up in the file, while value18 and value22 are set to the opposite of the 1 and 0
  // the file must hold whatever the preferences say.
  prefs.value1 = 750;
  prefs.value18 = 0;
  prefs.value22 = 1;
  settings->KVServer.SaveKGX = 1;
  h.AnswerFile({Path("font.kgx")});
  Run();
  prefs.value1 = kept.value1;
  prefs.value18 = kept.value18;
  prefs.value22 = kept.value22;

  KGX_READER reader(Path("font.kgx"));
  std::unique_ptr<FONT> font;
  ASSERT_TRUE(reader.ReadFont(font, nullptr, 0));
  EXPECT_EQ(font->glyphs->Count(), 6);
  const FONTINFO& info = font->info;
  EXPECT_EQ(info.unitsPerEm, 1000);
  const auto text = [](const char* s) { return std::string(s ? s : "(null)"); };
  EXPECT_EQ(text(info.fontName), "FamBold");
  EXPECT_EQ(text(info.appleName), "FamBold");
  EXPECT_EQ(text(info.familyName), "Fam");
  EXPECT_EQ(text(info.fullName), "Fam Bold");
  EXPECT_EQ(text(info.menuName), "Fam Menu");
  EXPECT_EQ(text(info.weightName), "Bold");
  EXPECT_EQ(text(info.styleName), "Italic");
  EXPECT_EQ(text(info.widthName), "Condensed");
  EXPECT_EQ(text(info.extraNames[11]), "ID-7");
  EXPECT_EQ(info.weightClass, 700);
  // Bold, and italic in place of regular.
  EXPECT_EQ(info.styleFlags, 0x21);
  // At 20 pixels per em: 50 units a pixel.
  EXPECT_EQ(info.underlinePosition, -100);
  EXPECT_EQ(info.underlineThickness, 50);
  const MASTERINFO& master = font->masterInfo[0];
  EXPECT_EQ(master.ascender, 800);
  EXPECT_EQ(master.descender, -200);
  // 10 pixels at 50 units, and below it 14 pixels for the capital height.
  EXPECT_EQ(master.xHeight, 500);
  EXPECT_EQ(master.capHeight, 700);
  EXPECT_EQ(master.avgWidth, 475);
  ASSERT_NE(font->paramRecord, nullptr);
  EXPECT_EQ(font->paramRecord->value1, 750);
  EXPECT_EQ(font->paramRecord->value18, 1);
  EXPECT_EQ(font->paramRecord->value22, 0);
  EXPECT_EQ(font->paramWord, 1);
}

TEST_F(KVExport, WithTheDontAskFlagAtZeroOutlinesAndTheSettingsChooseTheQuestion) {
  // Taken from a default object, so that "untouched" stays right if the default changes.
  const int32_t untouched = TRACEOPTIONS{}.Tolerance;
  const int32_t taken = 5;  // the tolerance the tracing options answer with
  // In the export dialog: another choice, the box, OK; or the tracing options (which set the
  // box), another choice, Cancel.
  const std::vector<int32_t> choiceBoxOk{IDC_KV_ALWAYS_TRACE, IDC_KV_DONT_ASK, IDOK};
  const std::vector<int32_t> viaTracing{IDC_KV_TRACE_OPTIONS, IDC_KV_TRACE_MISSING, IDCANCEL};
  // Each case gives the starting state, the clicks and answers, and what must be left afterwards.
  // tracingOk matters only where tracingAsked is set, and sent tells whether any command reached
  // the editor.
  struct Case {
    const char* name;
    bool outlines;
    int32_t askEachTime, mode;
    std::vector<int32_t> exportClicks;  // none: no export dialog
    bool tracingAsked, tracingOk;
    bool sent;
    int32_t dontAskAfter, modeAfter, toleranceAfter;
  };
  // With outlines in the font, askEachTime brings up the export dialog; without it, only mode 1
  // asks for the tracing options. A font without outlines goes straight to the tracing options
  // even in mode 0 with askEachTime set. A Cancel there leaves flag and tolerance alone, but a
  // Cancel in the export dialog does not undo tracing options already accepted.
  const Case cases[] = {
      {"asked: the choice and the box", true, 1, 0, choiceBoxOk, false, true, true, 1, 1, untouched},
      {"asked, Cancel: tracing's box, first choice", true, 1, 2, viaTracing, true, true, false, 1, 2, taken},
      {"not asked, outlines when present", true, 0, 0, {}, false, true, true, 0, 0, untouched},
      {"not asked, outlines only", true, 0, 2, {}, false, true, true, 0, 2, untouched},
      {"not asked, always trace", true, 0, 1, {}, true, true, true, 1, 1, taken},
      {"not asked, always trace, Cancel", true, 0, 1, {}, true, false, false, 0, 1, untouched},
      {"no outline to ask about", false, 1, 0, {}, true, true, true, 1, 0, taken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Glyph 4 is "O", the only one with an outline. The removal lasts for the rest of the test, so
    // the case without outlines has to stay last.
    if (!c.outlines) six.font.GetGlyph(4)->SetOutline(nullptr);
    // The cases share the fixture, so dialog values, options and flag are set back before each
    // one.
    ResetFontDialogValues();
    options = TRACEOPTIONS{};
    dontAsk = 0;
    settings->ImageImport.AskEachTime = c.askEachTime;
    settings->ImageImport.OutlineMode = c.mode;
    TracingAnswer tracing;
    tracing.answer = c.tracingOk;
    if (!c.exportClicks.empty()) {
      h.ScriptDialog([&](Wnd& w) {
        // Indexed by the outline mode: 0 traces what is missing, 1 traces always, 2 takes existing
        // outlines only. The button checked at the start must be the one for the current mode.
        const int32_t radios[] = {IDC_KV_TRACE_MISSING, IDC_KV_ALWAYS_TRACE, IDC_KV_EXISTING_ONLY};
        EXPECT_EQ(w.IsDlgButtonChecked(radios[c.mode]), 1);
        EXPECT_EQ(w.IsDlgButtonChecked(IDC_KV_DONT_ASK), 0);
        for (int32_t id : c.exportClicks) h.ClickButton(w, id);
      });
    }
    FakeFontEditor editor;
    plat::InProcessLinkConnector connector(&editor);
    Run();
    // The scripted export dialog must have been used up, which shows that it really came up in the
    // cases that expect it.
    EXPECT_EQ(h.PendingAnswers(), 0u);
    EXPECT_EQ(tracing.asked.size(), c.tracingAsked ? 1u : 0u);
    if (c.tracingAsked) {
      EXPECT_EQ(tracing.startedWith, 0);
      EXPECT_FALSE(tracing.colour);  // a 1-bit font
    }
    // A cancelled run must stop before even the font count is asked for, hence no commands at all.
    EXPECT_EQ(!editor.Commands().empty(), c.sent);
    EXPECT_EQ(dontAsk, c.dontAskAfter);
    EXPECT_EQ(settings->ImageImport.OutlineMode, c.modeAfter);
    EXPECT_EQ(options.Tolerance, c.toleranceAfter);
  }
}

TEST_F(KVExport, TheOutlineModeTracesAlwaysOrSendsOnlyTheOutlinesThereAre) {
  settings->ImageImport.OutlineMode = 1;
  const std::vector<std::string> traced = Uploaded();
  ASSERT_EQ(traced.size(), 6u);
  // "O" has the bitmap of "A": traced, it gets A's nodes instead of its own square.
  const auto nodes = [](const std::string& s) {
    // Cuts out only the part between " nodes " and " image", because "A" and "O" differ in name,
    // code and advance (350 and 400 units).
    const size_t from = s.find(" nodes ");
    return s.substr(from, s.find(" image") - from);
  };
  EXPECT_EQ(nodes(traced[4]), nodes(traced[0]));
  // A corner of the square that "O" brought along: it must be gone once the bitmap was traced.
  EXPECT_EQ(traced[4].find("1:500,600"), std::string::npos) << traced[4];

  settings->ImageImport.OutlineMode = 2;
  const std::vector<std::string> existing = Uploaded();
  ASSERT_EQ(existing.size(), 6u);
  // Without an outline a glyph goes with its bitmap, name, value and advance but no nodes.
  for (size_t i : {0u, 1u, 2u, 3u}) {
    EXPECT_NE(existing[i].find(" nodes 0 image "), std::string::npos) << existing[i];
    // The image part must equal that of the traced run, since the mode decides about outlines and
    // not about bitmaps.
    EXPECT_EQ(existing[i].substr(existing[i].find(" image")), traced[i].substr(traced[i].find(" image")));
  }
  EXPECT_NE(existing[0].find("A u 65 adv 350 nodes 0 image 5x6 at 50,0,300,300"), std::string::npos)
      << existing[0];
  EXPECT_NE(existing[4].find("17:100,0 1:500,0 1:500,600 1:100,600"), std::string::npos) << existing[4];
  EXPECT_EQ(existing[5], "space u 32 adv 200 nodes 0");
}

// Answers like the editor, and from the second exchange on (the transaction's first) as the
// fault says.
struct Faulting : plat::LinkHandler {
  FakeFontEditor inner;
  // Set after construction, because the socket itself needs the handler first; it must be set
  // before the second exchange.
  FakeEditor* socket = nullptr;
  plat::test::FakeEditorFault fault = plat::test::FakeEditorFault::none;
  int32_t exchanges = 0;
  int32_t Exchange(std::span<const uint8_t> request, std::vector<uint8_t>& reply) override {
    // The first exchange is the font count on its own connection and must succeed. The fault is
    // set before the second one is answered, so it already strikes that reply.
    if (++exchanges == 2) socket->fault = fault;
    return inner.Exchange(request, reply);
  }
};

TEST_F(KVExport, BrokenLinksAreReportedAndSlowPiecesStillArrive) {
  struct Case {
    const char* name;
    plat::test::FakeEditorFault fault;
    bool reported;
  } cases[] = {{"time-out", plat::test::FakeEditorFault::stall, true},
               {"closed mid-frame", plat::test::FakeEditorFault::closeMidFrame, true},
               {"split frames", plat::test::FakeEditorFault::splitFrames, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Faulting handler;
    handler.fault = c.fault;
    FakeEditor socket(FakeEditor::Options{false, &handler});
    handler.socket = &socket;
    FakeEditorProfile profile(socket, 400);
    // The record of questions grows over all cases, so each case counts from where it began.
    const size_t before = h.AskedSoFar().size();
    // Queued only where a message is expected; split frames must go through without a question,
    // and the answer would be left over for a later case.
    if (c.reported) h.AnswerDialog(IDOK);
    Run();
    if (c.reported) {
      ASSERT_EQ(h.AskedSoFar().size(), before + 1);
      // The stalled and the cut-off reply are both reported with this one text.
      EXPECT_NE(h.AskedSoFar().back().text.find("not responding in time"), std::string::npos);
    } else {
      EXPECT_EQ(h.AskedSoFar().size(), before);
      ASSERT_EQ(handler.inner.fonts.size(), 1u);
      EXPECT_EQ(handler.inner.fonts[0].glyphs.size(), 6u);
    }
  }
}

TEST_F(KVExport, AnAverageWidthGoesWhenItsScaledTenthIsNotZeroEvenIfItTruncatesToZero) {
  // 200 pixels per em: 5 units a pixel, so one tenth of a pixel scales to half a unit.
  six.font.dimensions.SetPixelSize(200, 0);
  // 1 tenth is 0.1 * 5 = 0.5 units: not zero, so the key is sent, though the value truncates to 0.
  // With 0 tenths the key must be left out.
  for (int32_t tenths : {1, 0}) {
    SCOPED_TRACE(tenths);
    six.font.dimensions.Set(CFontDimensions::kAverageWidth, tenths);
    FakeFontEditor editor;
    plat::InProcessLinkConnector connector(&editor);
    Run();
    ASSERT_EQ(editor.fonts.size(), 1u);
    EXPECT_EQ(editor.fonts[0].numbers.count(LINK_AVERAGE_WIDTH), tenths ? 1u : 0u);
    if (tenths) {
      EXPECT_EQ(editor.fonts[0].numbers.at(LINK_AVERAGE_WIDTH), 0);
    }
  }
}

TEST_F(KVExport, AFileThatCannotBeWrittenIsReported) {
  settings->KVServer.SaveKGX = 1;
  // The folder is never created, so the file cannot be opened for writing; the OK queued next
  // closes the message about it.
  h.AnswerFile({Path("missing folder/font.kgx")});
  h.AnswerDialog(IDOK);
  Run();
  ASSERT_FALSE(h.AskedSoFar().empty());
  EXPECT_EQ(h.AskedSoFar().back().text, "Unable to write the KGX font file.");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(KVExport, AFileDeepInFoldersIsWrittenAtTheWholePathChosen) {
  settings->KVServer.SaveKGX = 1;
  std::filesystem::path deep = dir.path();
  // Three folder names of 100 characters take the path past 300 while each single name stays
  // within the usual limit of 255.
  for (int32_t k = 0; k < 3; ++k) deep /= std::string(100, 'd');
  std::filesystem::create_directories(deep);
  const std::string file = (deep / "font.kgx").string();
  ASSERT_GT(file.size(), 300u);
  h.AnswerFile({file});
  Run();
  EXPECT_EQ(ReadKgx(file).size(), 6u);
  // Counts files in the whole tree: a second one, or one at a shortened path, would show here even
  // if the chosen file reads well.
  int32_t files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(KVExport, AFontWithoutPixelSizeIsRefused) {
  // Pixel size, point size and the second resolution value are all zero, so nothing is left to
  // work out the units per pixel from.
  six.font.dimensions.SetPixelSize(0, 0);
  six.font.dimensions.SetResolution(72, 0);
  six.font.dimensions.Set(CFontDimensions::kPointSize, 0);
  h.AnswerDialog(IDOK);
  FakeFontEditor editor;
  plat::InProcessLinkConnector connector(&editor);
  Run();
  // The refusal must come before the link is used: not even the font count is asked for, and the
  // one queued OK closes the message.
  EXPECT_TRUE(editor.Commands().empty());
  EXPECT_EQ(h.PendingAnswers(), 0u);
}

}  // namespace
