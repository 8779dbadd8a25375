// The message dialogs, the palettes and the program's global objects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/message_dialogs.h"
#include "app/pixwright.h"
#include "app/program_globals.h"
#include "imagedoc/io/pixmap_palettes.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/string_table.h"
#include "platform/test/harness.h"
#include "resources/kv_res.h"
#include "resources/lumitrac_resources.h"
#include "ui/dialogs/msg_dlg.h"

using namespace plat;

namespace {

// Installs the program's string and dialog resources for each test and takes them out afterwards,
// so no test depends on what an earlier one left behind. The harness and dialogs are locals of the
// test bodies, which are gone before TearDown runs, so the resources outlast them.
class ProgramObjects : public ::testing::Test {
protected:
  void SetUp() override { InstallLumitracResources(); }
  void TearDown() override { RemoveResources(&LumitracResources()); }
};

}  // namespace

// The cut falls after the last sentence that ends before the question, and the white space between
// the two is dropped: "One. Two. Three?" gives "One. Two." and "Three?". Without a sentence in
// front, the whole text stays the statement and the question is empty.
TEST(MessageText, SplitsAStatementFromAQuestion) {
  struct Case {
    const char* text;
    const char* statement;
    const char* question;
  } const cases[] = {
      {"The file has changed. Save it?", "The file has changed.", "Save it?"},
      {"One. Two. Three?", "One. Two.", "Three?"},
      {"Line one.\n\t Keep it?", "Line one.", "Keep it?"},
      {"Keep it?", "Keep it?", ""},  // a question alone is the statement
      {"Done.", "Done.", ""},
      {"?", "?", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    std::string statement, question;
    SplitMessageText(c.text, statement, question);
    EXPECT_EQ(statement, c.statement) << c.text;
    EXPECT_EQ(question, c.question) << c.text;
  }
}

TEST_F(ProgramObjects, MessageDialogIconsButtonsAndResults) {
  test::Harness h;
  CAppPrompter prompter;
  struct Case {
    // 0 asks for the standard template, which the check on templateSeen expects to be IDD_MESSAGE.
    uint32_t templateId;
    const char* text;
    uint32_t captionId;
    // Win32 message box bits: the low hex digit picks the buttons and the next one the icon. 0x24
    // is Yes and No with the question mark, 0x34 the same buttons with the exclamation mark, 0x40
    // a lone OK with the information sign, and 0x11 OK and Cancel with the stop sign.
    uint32_t flags;
    // Handed to EndDialog by the script and expected back from ShowMessageDlg unchanged.
    int32_t answer;
    // What the dialog shows.
    const char* caption;
    int32_t icon;
    const char* ok;
    const char* cancel;
    // 0 where the flags ask for OK alone. The Cancel button keeps its caption even then, as the
    // third case shows.
    int32_t showCancel;
  } const cases[] = {
      {0, "Saved. Close it?", IDS_PROGRAM_TITLE, 0x24, IDOK, "Lumitrac 5", IDI_QUESTION, "Yes", "No", 1},
      {0, "Careful.", IDS_PROGRAM_TITLE, 0x34, IDCANCEL, "Lumitrac 5", IDI_ATTENTION, "Yes", "No", 1},
      {0, "Done.", 1, 0x40, IDOK, "", IDI_INFORMATION, "OK", "Cancel", 0},
      {IDD_MESSAGE_CHECK, "Stopped.", IDS_PROGRAM_TITLE, 0x11, IDYES, "Lumitrac 5", IDI_STOP, "&Yes, do it",
       "Cancel", 1},
  };
  for (const Case& c : cases) {
    // Copied out while the dialog is open and compared after ShowMessageDlg has returned.
    struct {
      std::string title, okCaption, cancelCaption;
      int32_t iconId = 0, showCancel = 0;
    } seen;
    uint32_t templateSeen = 0;
    h.ScriptDialog([&](Wnd& w) {
      // A cast to a reference throws when the dialog is of another class, so a wrong dialog cannot
      // pass unnoticed.
      auto& d = dynamic_cast<CMsgDlg&>(w);
      seen.title = d.GetWindowText();
      seen.iconId = d.iconId;
      seen.okCaption = d.GetDlgItemText(IDOK);
      seen.cancelCaption = d.GetDlgItemText(IDCANCEL);
      seen.showCancel = d.showCancel;
      templateSeen = d.TemplateId();
      d.EndDialog(c.answer);
    });
    EXPECT_EQ(ShowMessageDlg(c.templateId, c.text, c.captionId, c.flags), c.answer) << c.text;
    EXPECT_EQ(templateSeen, c.templateId ? c.templateId : IDD_MESSAGE) << c.text;
    EXPECT_EQ(seen.title, c.caption) << c.text;
    EXPECT_EQ(seen.iconId, c.icon) << c.text;
    EXPECT_EQ(seen.okCaption, c.ok) << c.text;
    EXPECT_EQ(seen.cancelCaption, c.cancel) << c.text;
    EXPECT_EQ(seen.showCancel, c.showCancel) << c.text;
  }
}

TEST_F(ProgramObjects, SaveCloseQuestionByKind) {
  test::Harness h;
  struct Case {
    // Chooses the word used in the statement, the question and the Save button: 0 is a font, 1 a
    // project, 2 an image.
    int32_t kind;
    uint32_t button;
    // What DoModal returns for the button: the Save button ends the dialog with 6, the value of
    // IDYES, while the other two return their own ids.
    int32_t result;
    const char* what;
  } const cases[] = {{0, IDC_SC_SAVE, 6, "font"}, {1, IDOK, 1, "project"}, {2, IDCANCEL, 2, "image"}};
  for (const Case& c : cases) {
    CSaveCloseDlg dlg(nullptr);
    // Kind and name are set before DoModal, because the texts are already expected to be in place
    // when the script looks at them.
    dlg.kind = c.kind;
    dlg.documentName = "sheet.png";
    h.ScriptDialog([&](Wnd& w) {
      EXPECT_EQ(w.GetDlgItemText(IDC_SC_NAME), "sheet.png");
      EXPECT_EQ(w.GetDlgItemText(IDC_SC_STATEMENT),
                std::string("You have unsaved changes in the ") + c.what + " you are closing:");
      EXPECT_EQ(w.GetDlgItemText(IDC_SC_QUESTION), std::string("Do you want to save this ") + c.what + "?");
      EXPECT_EQ(w.GetDlgItemText(IDC_SC_SAVE), std::string("&Yes, save the ") + c.what);
      h.ClickButton(w, c.button);
    }, "Attention!");
    EXPECT_EQ(dlg.DoModal(), c.result) << c.kind;
  }
  CAboutDlg about(nullptr);
  h.ScriptDialog([&](Wnd& w) {
    auto* list = dynamic_cast<ComboBox*>(w.GetDlgItem(IDC_ABOUT_LIST));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 3);
    h.ClickButton(w, IDOK);
  }, "About Pixwright");
  EXPECT_EQ(about.DoModal(), IDOK);
}

TEST_F(ProgramObjects, BuiltInPalettesAndPalettesFromColourTables) {
  CPaletteArray palettes;
  // The folder does not exist, so only the four built-in palettes are in the list.
  palettes.LoadPalettes("/nowhere/Palettes/*");
  // The menu ids run on from 51481 in list order, so palette n has id 51480 + n.
  const std::vector<std::pair<uint32_t, std::string>> menu = {
      {51481, "Default"}, {51482, "Black&White"}, {51483, "Grayscale"}, {51484, "Spectrum"}};
  EXPECT_EQ(palettes.PaletteMenuItems(), menu);
  for (int32_t i = 1; i <= 4; ++i) {
    const CPixMap* strip = (*palettes.ItemAt(i))->Image();
    ASSERT_NE(strip, nullptr) << i;
    EXPECT_EQ(strip->Width(), 512);
    EXPECT_EQ(strip->Height(), 8);
  }
  const CPixMap* bw = (*palettes.ItemAt(2))->Image();
  // Colour words are alpha, red, green, blue from the top byte down: the strip starts opaque white
  // and ends opaque black.
  EXPECT_EQ(bw->GetPixelColor(0, 0).Word(), 0xffffffffu);
  EXPECT_EQ(bw->GetPixelColor(511, 7).Word(), 0xff000000u);
  EXPECT_EQ(palettes.FindPalette("Grayscale"), 3);
  EXPECT_EQ(palettes.FindPalette("grayscale"), 1);  // bytes compared: none, so the first
  EXPECT_EQ(palettes.FindPalette(nullptr), 1);
  EXPECT_EQ(palettes.PaletteName(4), "Spectrum");
  // Names are asked for from 1 to 4; 0, 5 and -1 lie outside and give an empty name.
  EXPECT_EQ(palettes.PaletteName(0), "");
  EXPECT_EQ(palettes.PaletteName(5), "");
  EXPECT_EQ(palettes.PaletteName(-1), "");

  const uint8_t table[] = {0, 3, 3, 0, 255, 0, 0, 0, 0, 255, 0, 0, 1, 2, 3, 0};
  // The picture is one pixel wide for each colour and eight high, so three colours make a 3 x 8
  // strip.
  std::unique_ptr<CPixMapPalette> three(PaletteFromColorTable("Three", table));
  ASSERT_EQ(three->Image()->Width(), 3);
  EXPECT_EQ(three->Image()->Height(), 8);
  EXPECT_EQ(three->Image()->GetPixelColor(0, 7).Word(), 0xffff0000u);
  EXPECT_EQ(three->Image()->GetPixelColor(1, 0).Word(), 0xff00ff00u);
  EXPECT_EQ(three->Image()->GetPixelColor(2, 0).Word(), 0xff010203u);
  // No table at all still gives a usable palette of two colours, white and then black.
  std::unique_ptr<CPixMapPalette> none(PaletteFromColorTable("None", nullptr));
  EXPECT_EQ(none->Image()->Width(), 2);
  EXPECT_EQ(none->Image()->GetPixelColor(0, 0).Word(), 0xffffffffu);
  EXPECT_EQ(none->Image()->GetPixelColor(1, 0).Word(), 0xff000000u);
}

TEST(ProgramGlobals, BuiltInOrderAndGoneInReverse) {
  test::FixEnvironment();
  // The log belongs to the class and outlives any one object, so entries from earlier use are
  // cleared first.
  CProgramGlobals::Log().clear();
  {
    // Statics can be used in the lambda without a capture, and the argument strings stay valid for
    // as long as the application holds on to them.
    static int argc = 1;
    static char arg0[] = "lumitrac-test";
    static char* argv[] = {arg0, nullptr};
    CProgramGlobals globals([] { return std::make_unique<CPixwright>(argc, argv); });
    auto& app = dynamic_cast<CPixwright&>(globals.App());
    // Every later object finds the application's settings.
    EXPECT_EQ(AppSettings(), &app.Settings());
  }
  const std::vector<std::string> expected = {
      "built application object", "built thread creator", "built name-range list", "built Type 1 keyword table",
      "built inverse colour-table cache", "built document list", "destroyed document list",
      "destroyed inverse colour-table cache", "destroyed Type 1 keyword table", "destroyed name-range list",
      "destroyed thread creator", "destroyed application object"};
  // Read after the inner block, whose end destroys the globals and so adds the second half of the
  // log.
  EXPECT_EQ(CProgramGlobals::Log(), expected);
  EXPECT_EQ(AppSettings(), nullptr);
}
