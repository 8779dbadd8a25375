// The consoles and the export question answered by control id: what a stream's lines become,
// the buttons each form offers, and the message window's limit and life.
#include <gtest/gtest.h>

#include <string>

#include "foundation/lhandlestream.h"
#include "imagedoc/dialogs/console_dialogs.h"
#include "imagedoc/dialogs/imagedoc_dialogs_res.h"
#include "imagedoc/dialogs/imagedoc_dialogs_resources.h"
#include "platform/core/string_table.h"
#include "platform/test/harness.h"

using namespace plat;

namespace {

class Consoles : public ::testing::Test {
protected:
  test::Harness h;
  void SetUp() override { InstallImagedocDialogsResources(); }
  void TearDown() override { RemoveImagedocDialogsResources(); }

  // Goes back to the start after writing, because the consoles read from where the stream stands
  // and would otherwise find nothing.
  static LHandleStream Stream(const std::string& bytes) {
    LHandleStream s;
    if (!bytes.empty()) s.WriteRaw(bytes.data(), static_cast<int32_t>(bytes.size()));
    s.SetPosition(0, kStreamFromStart);
    return s;
  }
};

}  // namespace

// CR LF, a lone LF and a lone CR each end one line, and a last line without an end is given one.
// "a\rb\n\nc" therefore holds four lines, the third of them empty, while an empty stream gives no
// line at all.
TEST(ConsoleText, LinesFromTheStreamEndWithCarriageReturnAndLineFeed) {
  struct Case {
    std::string stream, text;
  };
  // Five characters past the limit: the line is cut into one of exactly the limit and a second of
  // five, and nothing is lost.
  const std::string longLine(kConsoleLineLimit + 5, 'x');
  for (const Case& c : {Case{"", ""}, Case{"one\r\ntwo\r\n", "one\r\ntwo\r\n"}, Case{"one\ntwo", "one\r\ntwo\r\n"},
                        Case{"a\rb\n\nc", "a\r\nb\r\n\r\nc\r\n"}, Case{"\r\n", "\r\n"},
                        Case{longLine, std::string(kConsoleLineLimit, 'x') + "\r\nxxxxx\r\n"}}) {
    LHandleStream s;
    if (!c.stream.empty()) s.WriteRaw(c.stream.data(), static_cast<int32_t>(c.stream.size()));
    s.SetPosition(0, kStreamFromStart);
    EXPECT_EQ(ReadConsoleText(s), c.text) << c.stream.substr(0, 20);
  }
  // From where the stream stands.
  LHandleStream s;
  s.WriteRaw("skip\nkeep\n", 10);
  // Position 5 lies just past "skip" and its line feed.
  s.SetPosition(5, kStreamFromStart);
  EXPECT_EQ(ReadConsoleLines(s), (std::vector<std::string>{"keep"}));
}

TEST(ConsoleText, MessagesTakeTheirArgumentsForEachPercentS) {
  // Only %s takes an argument and %% becomes a single percent sign; %d is no placeholder here and
  // stays as it is.
  EXPECT_EQ(FormatConsoleMessage("Glyph %s in %s: 100%% %d", {"A", "Sans"}, 100), "Glyph A in Sans: 100% %d");
  // A %s without an argument left gives nothing.
  EXPECT_EQ(FormatConsoleMessage("%s%s%s", {"a"}, 100), "a");
  EXPECT_EQ(FormatConsoleMessage("%s", {std::string(20000, 'y')}, kExportMessageLimit).size(), kExportMessageLimit);
}

TEST_F(Consoles, TheConsoleShowsTheStreamsLines) {
  LHandleStream s = Stream("Cannot find the font file 'a.bdf'\nCannot find the font file 'b.bdf'\n");
  CErrorsConsoleDialog dlg(s, IDD_ERRORS_CONSOLE, nullptr);
  std::string shown;
  // The script is handed over first and runs while DoModal has the dialog open. What it reads is
  // copied into shown, as the dialog has ended by the time it is compared.
  h.ScriptDialog([&](Wnd& w) {
    shown = w.GetDlgItemText(IDC_CONSOLE_TEXT);
    static_cast<Dialog&>(w).EndDialog(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(shown, "Cannot find the font file 'a.bdf'\r\nCannot find the font file 'b.bdf'\r\n");
}

TEST_F(Consoles, TheCheckConsolesButtonEndsWithOkWhenEnabled) {
  LHandleStream s = Stream("x\n");
  CCheckConsoleDialog off(s, nullptr);
  off.enabled = 0;
  h.ScriptDialog([&](Wnd& w) {
    EXPECT_FALSE(w.GetDlgItem(IDC_CONSOLE_SKIP)->IsWindowEnabled());
    static_cast<Dialog&>(w).EndDialog(IDCANCEL);
  });
  EXPECT_EQ(off.DoModal(), IDCANCEL);
  EXPECT_EQ(off.pressed, 0);
  CCheckConsoleDialog on(s, nullptr);
  h.ScriptDialog([&](Wnd& w) { h.ClickButton(w, IDC_CONSOLE_SKIP); });
  // The button ends the dialog with IDOK, and pressed tells the caller that it was this button.
  EXPECT_EQ(on.DoModal(), IDOK);
  EXPECT_EQ(on.pressed, 1);
}

TEST_F(Consoles, TheExportQuestionOffersWhatTheCallerAllows) {
  static const StringResource table[] = {{700, "The glyph %s of %s cannot be exported."}};
  // Must be set before the dialog is constructed, since the constructor already fills text from
  // string 700, as the check before DoModal shows. The table is emptied again at the end of the
  // test.
  SetStringTable(table);
  // Nothing can be removed: only Skip and Cancel work; Skip tells the caller.
  int32_t canRemove = 0, skip = 0;
  CExportErrorsDialog withFlags(700, "A", "Sans", "", "", &canRemove, &skip, nullptr);
  EXPECT_EQ(withFlags.text, "The glyph A of Sans cannot be exported.");
  h.ScriptDialog([&](Wnd& w) {
    EXPECT_FALSE(w.GetDlgItem(IDOK)->IsWindowEnabled());
    EXPECT_TRUE(w.GetDlgItem(IDC_CONSOLE_SKIP)->IsWindowVisible());
    EXPECT_TRUE(w.GetDlgItem(IDC_CONSOLE_ICON)->IsWindowVisible());
    EXPECT_EQ(w.GetDlgItemText(IDC_CONSOLE_TEXT), "The glyph A of Sans cannot be exported.");
    h.ClickButton(w, IDC_CONSOLE_SKIP);
  });
  // Skip ends the dialog with IDCANCEL, just as Cancel would, so only the skip flag tells the
  // caller which of the two it was.
  EXPECT_EQ(withFlags.DoModal(), IDCANCEL);
  EXPECT_EQ(skip, 1);
  // Without flags OK stays and Skip is hidden.
  CExportErrorsDialog plain(700, "B", "Serif", "");
  h.ScriptDialog([&](Wnd& w) {
    EXPECT_TRUE(w.GetDlgItem(IDOK)->IsWindowEnabled());
    EXPECT_FALSE(w.GetDlgItem(IDC_CONSOLE_SKIP)->IsWindowVisible());
    static_cast<Dialog&>(w).EndDialog(IDOK);
  });
  EXPECT_EQ(plain.DoModal(), IDOK);
  SetStringTable({});
}

TEST_F(Consoles, TheMessageWindowStopsPastItsLimitAndANewOneStartsEmpty) {
  CErrorConsole console;
  console.prefix = "Import";
  console.Report("first");
  ASSERT_NE(console.Window(), nullptr);
  EXPECT_TRUE(console.Window()->IsWindowVisible());
  // The prefix is joined with " : "; once it is cleared below, messages stand alone without the
  // separator.
  EXPECT_EQ(console.Window()->text, "Import : first\r\n");
  // Reports until the text holds more than the limit; the next one is the skip line, once.
  console.prefix.clear();
  // With CR LF each report adds 1001 characters.
  const std::string line(999, 'm');
  while (console.Window()->text.size() <= kConsoleTextLimit) console.Report(line);
  // The limit is tested before a message is added, not after, so the text may pass it by one whole
  // message at most.
  EXPECT_LE(console.Window()->text.size(), kConsoleTextLimit + line.size() + 2);
  const std::string full = console.Window()->text;
  console.Report("dropped");
  console.Report("dropped too");
  // Two messages were dropped but a single skip line was added; the text stays fixed from then on.
  EXPECT_EQ(console.Window()->text, full + kConsoleSkippedLine + "\r\n");
  EXPECT_EQ(console.Window()->GetDlgItemText(IDC_CONSOLE_TEXT), console.Window()->text);
  // Closed by the user: the next message opens a new, empty window.
  h.ClickButton(*console.Window(), IDCANCEL);
  h.Pump();
  EXPECT_EQ(console.Window(), nullptr);
  console.Report("again");
  ASSERT_NE(console.Window(), nullptr);
  EXPECT_EQ(console.Window()->text, "again\r\n");
  // Switched off, the console takes nothing.
  console.on = false;
  console.Report("ignored");
  EXPECT_EQ(console.Window()->text, "again\r\n");
  console.Window()->DestroyWindow();
}
