// Tools > Options: every page shows and stores its fields, the pages step and wrap, Apply,
// Cancel and Reset keep the settings as the user meant, and the options go to a file and come
// back from one without touching the user's settings until they are applied.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/options_dialog.h"
#include "app_fixture.h"
#include "failing_streambuf.h"
#include "platform/core/paths.h"
#include "resources/options_res.h"
#include "test_support.h"

using namespace plat;
using lumitest::TempDir;

namespace {

// Tests of the options dialog, which the application opens modally through its own menu command.
// Each test hands a script to Run, which queues it, sends the command and gets control back once
// the script has closed the dialog. The checks compare three places a value can be: the dialog's
// controls, the settings in memory and the profile behind them. The current page and the expanded
// tree items are static state shared by successive dialogs, so the fixture resets them before each
// test.
enum class Kind { check, edit, combo, radio, colour };

using Field = int32_t& (*)(SAppSettings&);

// One bound control: the field's value before, what the control shows for it, what the test
// puts in the control (hidden controls keep theirs) and the field's value after OK.
struct Binding {
  int32_t page;
  uint32_t id;
  Kind kind;
  // The accessor returns a reference, so one function serves to set the starting value in the live
  // settings and to write the expected value into a copy.
  Field field;
  // The two differ where a combo's index is not the stored value: a GridZoom of 5 shows as index
  // 4, and an OutlineStyle of 2 as index 1.
  int32_t before, shows;
  // False marks a control that the page keeps hidden; the test also uses this as the expected
  // visibility.
  bool set;
  // Both follow the same split as above: choosing index 7 for GridZoom must store 8. For a radio
  // group, a put of 0 clicks the first button and 1 the second.
  int32_t put, after;
  uint32_t second = 0;  // a radio group's second button
};

// The bytes are copied one for one, so line ends such as \r\n stay visible to the comparisons.
std::string ReadBytes(const std::filesystem::path& p) {
  const std::vector<uint8_t> bytes = lumitest::ReadFileBytes(p);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// Fixture that starts the application with the dialog's remembered state cleared. Its helpers work
// on an open dialog, except Run, which opens one, and Store, which reads the profile.
class OptionsDialog : public AppTest {
protected:
  void SetUp() override {
    AppTest::SetUp();
    // These statics outlive a dialog, so without the reset a test would start on whatever page an
    // earlier test in the same process left. Several scripts rely on page 0 being shown first.
    COptionsBaseDlg::CurrentPage() = 0;
    COptionsBaseDlg::ExpandedFlags().fill(0);
    ASSERT_TRUE(app().InitInstance());
    h().Pump();
  }

  // Tools > Options with `script` run inside the dialog; the script closes it.
  void Run(const std::function<void(COptionsBaseDlg&)>& script) {
    // The script has to be queued before the command is sent, because the command does not return
    // until the dialog has closed.
    h().ScriptDialog(
        [&](Wnd& w) {
          auto* d = dynamic_cast<COptionsBaseDlg*>(&w);
          ASSERT_NE(d, nullptr) << w.GetWindowText();
          script(*d);
          // A failed ASSERT inside the script returns from the script alone, with the dialog still
          // open. Ending it here lets the modal loop finish, so the test reports the failure
          // instead of hanging.
          if (d->IsWindow() && d->ContinueModal()) d->EndDialog(IDCANCEL);
        },
        "Options");
    EXPECT_TRUE(app().OnCmdMsg(ID_APP_OPTIONS, CN_COMMAND, nullptr, nullptr));
    // Nothing may be left in the queue: a leftover answer means that a dialog or message the test
    // expected never appeared.
    EXPECT_EQ(h().PendingAnswers(), 0u);
  }

  static void Command(Wnd& d, uint32_t id) {
    d.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(d.GetDlgItem(id)));
  }
  // Looks up the page at the time of the call. A reference kept across a page change still means
  // the earlier page, so call it again after SelectPage.
  static COptionsPage& Shown(COptionsBaseDlg& d) { return *d.Page(COptionsBaseDlg::CurrentPage()); }
  static bool ApplyEnabled(COptionsBaseDlg& d) { return d.GetDlgItem(IDC_OPTIONS_APPLY)->IsWindowEnabled(); }
  // The cast to a reference throws std::bad_cast if the id belongs to some other kind of control.
  static int32_t CheckOf(Wnd& page, uint32_t id) { return dynamic_cast<Button&>(*page.GetDlgItem(id)).GetCheck(); }
  static ComboBox& Combo(Wnd& page, uint32_t id) { return dynamic_cast<ComboBox&>(*page.GetDlgItem(id)); }
  // The profile under the application's options. Reading it shows what was really saved, as
  // opposed to what only changed in app().Settings().
  Profile& Store() { return *app().Options().Inner(); }
};

TEST_F(OptionsDialog, EveryPageShowsAndStoresItsFields) {
  // clang-format off
  const Binding table[] = {
      {0, IDC_CREATE_AT_STARTUP, Kind::check, [](SAppSettings& s) -> int32_t& { return s.General.CreateAtStartup; }, 1, 1, true, 0, 0},
      {0, IDC_SHOW_TOOLTIPS, Kind::check, [](SAppSettings& s) -> int32_t& { return s.General.EnableToolTips; }, 0, 0, false, 0, 0},
      {1, IDC_UNDO_LEVELS, Kind::edit, [](SAppSettings& s) -> int32_t& { return s.General.UndoLevels; }, 37, 37, true, 250, 250},
      {1, IDC_VERTICAL_SCALE_BAR, Kind::check, [](SAppSettings& s) -> int32_t& { return s.General.VerticalScaleBar; }, 1, 1, true, 0, 0},
      {1, IDC_CONVERTERS_MODE, Kind::combo, [](SAppSettings& s) -> int32_t& { return s.General.ImgConvertersMode; }, 2, 2, false, 0, 2},
      {2, IDC_GRID_COLOR, Kind::colour, [](SAppSettings& s) -> int32_t& { return s.Colors.Grids; }, 0x123456, 0x123456, true, 0xABCDEF, 0xABCDEF},
      {2, IDC_GRID_ZOOM, Kind::combo, [](SAppSettings& s) -> int32_t& { return s.Editor.GridZoom; }, 5, 4, true, 7, 8},
      {2, IDC_CONTOUR_COLOR, Kind::colour, [](SAppSettings& s) -> int32_t& { return s.Colors.Contour; }, 0x0000AA, 0x0000AA, true, 0x00BB00, 0x00BB00},
      {2, IDC_OUTLINE_STYLE, Kind::combo, [](SAppSettings& s) -> int32_t& { return s.Editor.OutlineStyle; }, 2, 1, true, 0, 1},
      {2, IDC_SHOW_NODES, Kind::check, [](SAppSettings& s) -> int32_t& { return s.Editor.ShowNodes; }, 1, 1, true, 0, 0},
      {2, IDC_CELL_COLOR, Kind::colour, [](SAppSettings& s) -> int32_t& { return s.Colors.Cell; }, 0x010203, 0x010203, true, 0x040506, 0x040506},
      {2, IDC_SEL_CELL_COLOR, Kind::colour, [](SAppSettings& s) -> int32_t& { return s.Colors.SelCell; }, 0x070809, 0x070809, true, 0x0A0B0C, 0x0A0B0C},
      {2, IDC_CELL_MASK_COLOR, Kind::colour, [](SAppSettings& s) -> int32_t& { return s.Colors.CellMask; }, 0x0D0E0F, 0x0D0E0F, true, 0x101112, 0x101112},
      {2, IDC_ONE_PIXEL_LINE, Kind::check, [](SAppSettings& s) -> int32_t& { return s.Editor.OnePixelWideLine; }, 0, 0, false, 0, 0},
      {3, IDC_ORDER_COLUMNS, Kind::radio, [](SAppSettings& s) -> int32_t& { return s.ImageImport.AutoAssign; }, 0, 0, true, 1, 1, IDC_ORDER_ROWS},
      {3, IDC_REPLACE_GLYPHS, Kind::check, [](SAppSettings& s) -> int32_t& { return s.ImageImport.Replace; }, 1, 1, true, 0, 0},
      {3, IDC_DONT_SCALE, Kind::check, [](SAppSettings& s) -> int32_t& { return s.ImageImport.MetricsDontScaleBitmaps; }, 0, 0, true, 1, 1},
      {3, IDC_METRICS_AUTO, Kind::radio, [](SAppSettings& s) -> int32_t& { return s.ImageImport.MetricsGenerationMode; }, 1, 1, true, 0, 0, IDC_METRICS_FIXED},
      {3, IDC_METRICS_LSB, Kind::edit, [](SAppSettings& s) -> int32_t& { return s.ImageImport.MetricsLSB; }, -7, -7, true, 12, 12},
      {3, IDC_METRICS_RSB, Kind::edit, [](SAppSettings& s) -> int32_t& { return s.ImageImport.MetricsRSB; }, 9, 9, true, -3, -3},
      {4, IDC_OUTLINE_MODE, Kind::combo, [](SAppSettings& s) -> int32_t& { return s.ImageImport.OutlineMode; }, 2, 2, true, 1, 1},
      {4, IDC_ASK_EACH_TIME, Kind::check, [](SAppSettings& s) -> int32_t& { return s.ImageImport.AskEachTime; }, 0, 0, true, 1, 1},
      {4, IDC_ACTIVATE_KV, Kind::check, [](SAppSettings& s) -> int32_t& { return s.KVServer.ActivateKV; }, 0, 0, false, 0, 0},
      {4, IDC_SAVE_KGX, Kind::check, [](SAppSettings& s) -> int32_t& { return s.KVServer.SaveKGX; }, 1, 1, true, 0, 0},
      {4, IDC_SERVER_SEARCH, Kind::radio, [](SAppSettings& s) -> int32_t& { return s.KVServer.ServerMode; }, 1, 1, false, 0, 1, IDC_SERVER_USE},
  };
  // clang-format on
  SAppSettings& settings = app().Settings();
  for (const Binding& b : table) b.field(settings) = b.before;
  // Carried through the Image Window page unchanged.
  settings.Editor.ShowGrid = 0;
  settings.Editor.ShowOutline = 0;
  settings.ImageImport.ShowCells = 0;
  settings.ImageImport.ShowMask = 0;
  // Taken after the table's starting values and the four zeros are in place, since the expected
  // result is built from this copy.
  const SAppSettings before = settings;

  Run([&](COptionsBaseDlg& d) {
    EXPECT_FALSE(ApplyEnabled(d));
    // All rows are edited in one dialog, and OK comes only after the last. Edits on earlier pages
    // therefore have to survive the page changes that follow.
    for (const Binding& b : table) {
      d.SelectPage(b.page);
      COptionsPage& page = Shown(d);
      Wnd* control = page.GetDlgItem(b.id);
      ASSERT_NE(control, nullptr) << b.id;
      EXPECT_EQ(control->IsWindowVisible(), b.set) << b.id;
      switch (b.kind) {
        case Kind::check:
          EXPECT_EQ(CheckOf(page, b.id), b.shows) << b.id;
          // A click toggles the box, so it is sent only when the wanted state differs from the one
          // shown.
          if (b.set && b.put != b.shows) h().ClickButton(page, b.id);
          break;
        case Kind::edit:
          EXPECT_EQ(page.GetDlgItemText(b.id), std::to_string(b.shows)) << b.id;
          if (b.set) page.SetDlgItemText(b.id, std::to_string(b.put));
          break;
        case Kind::combo:
          EXPECT_EQ(Combo(page, b.id).GetCurSel(), b.shows) << b.id;
          if (b.set) Combo(page, b.id).SetCurSel(b.put);
          break;
        case Kind::radio:
          // A value of 0 checks the first button and 1 the second: MetricsGenerationMode starts at
          // 1, so IDC_METRICS_FIXED must be checked and IDC_METRICS_AUTO clear.
          EXPECT_EQ(CheckOf(page, b.shows ? b.second : b.id), 1) << b.id;
          EXPECT_EQ(CheckOf(page, b.shows ? b.id : b.second), 0) << b.id;
          if (b.set) h().ClickButton(page, b.put ? b.second : b.id);
          break;
        case Kind::colour: {
          auto& button = dynamic_cast<CColorButton&>(*control);
          EXPECT_EQ(button.GetColor(), static_cast<ColorRef>(b.shows)) << b.id;
          EXPECT_EQ(button.OtherLabel(), "Other...");
          // Queued before the click, because the colour dialog opens and takes its answer while
          // Click runs.
          h().AnswerColor(static_cast<ColorRef>(b.put));
          button.Click();
          break;
        }
      }
    }
    EXPECT_TRUE(ApplyEnabled(d));
    Command(d, IDOK);
  });
  SAppSettings expected = before;
  // Hidden rows have the same value before and after, such as ImgConvertersMode at 2. Comparing
  // the whole structure also catches a change to a field that no row names, such as ShowGrid.
  for (const Binding& b : table) b.field(expected) = b.after;
  EXPECT_EQ(settings, expected);
  EXPECT_EQ(Store().GetInt("Editor", "GridZoom"), 8);  // applied: saved to the profile
}

TEST_F(OptionsDialog, PagesWrapAndTheDialogReopensWhereItWasLeft) {
  const char* titles[] = {"Interface options", "Other options", "View options", "Image to font conversion",
                          "Outline font editor"};
  Run([&](COptionsBaseDlg& d) {
    ASSERT_EQ(d.pages.size(), 5u);
    EXPECT_EQ(d.Tree()->GetItemText(d.items[1]), "Other options");
    EXPECT_EQ(d.Tree()->GetParentItem(d.items[1]), d.items[0]);
    EXPECT_EQ(d.Tree()->GetParentItem(d.items[2]), 0u);
    // Five steps from page 0 visit 1, 2, 3 and 4 and then wrap: at i = 5 the index 5 % 5 is 0, the
    // first title again.
    for (int32_t i = 1; i <= 5; ++i) {
      Command(d, IDC_OPTIONS_NEXT);
      EXPECT_EQ(d.GetDlgItemText(IDC_OPTIONS_TITLE), titles[i % 5]);
    }
    // The loop ended on page 0, so one step back must wrap to the last page, 4.
    Command(d, IDC_OPTIONS_PREVIOUS);
    EXPECT_EQ(COptionsBaseDlg::CurrentPage(), 4);
    d.Tree()->SelectItem(d.items[2]);  // the user's choice in the tree
    EXPECT_EQ(COptionsBaseDlg::CurrentPage(), 2);
    EXPECT_TRUE(Shown(d).IsWindowVisible());
    EXPECT_FALSE(d.Page(4)->IsWindowVisible());
    // Ctrl+Tab and Ctrl+Shift+Tab step the same way, wrapping.
    h().Key(VK_TAB, true, false, false, d.Tree());
    EXPECT_EQ(COptionsBaseDlg::CurrentPage(), 3);
    // Two steps back from page 3 lead to page 1, which the focus check below relies on.
    h().Key(VK_TAB, true, true, false, d.Tree());
    h().Key(VK_TAB, true, true, false, d.Tree());
    EXPECT_EQ(COptionsBaseDlg::CurrentPage(), 1);
    // Tab from the tree enters the page.
    d.Tree()->SetFocus();
    h().Key(VK_TAB, false, false, false, d.Tree());
    EXPECT_EQ(Wnd::GetFocus(), Shown(d).GetDlgItem(IDC_UNDO_LEVELS));
    d.Tree()->Expand(d.items[0], TVE_EXPAND);
    // Three steps from page 1 reach page 4, where the second dialog must open.
    Command(d, IDC_OPTIONS_NEXT);
    Command(d, IDC_OPTIONS_NEXT);
    Command(d, IDC_OPTIONS_NEXT);
    Command(d, IDOK);
  });
  Run([&](COptionsBaseDlg& d) {
    EXPECT_EQ(COptionsBaseDlg::CurrentPage(), 4);
    EXPECT_EQ(d.GetDlgItemText(IDC_OPTIONS_TITLE), "Outline font editor");
    EXPECT_EQ(d.Tree()->GetSelectedItem(), d.items[4]);
    EXPECT_TRUE(d.IsItemExpanded(d.items[0]));
    Command(d, IDOK);
  });
}

TEST_F(OptionsDialog, ApplyThenCancelPutsBackTheSettingsAndTellsTheWindowsAgain) {
  SettingsListener listener;
  ASSERT_TRUE(listener.Create("", WS_CHILD, Rect{0, 0, 4, 4}, app().MainFrame()));
  const SAppSettings before = app().Settings();
  Run([&](COptionsBaseDlg& d) {
    // SetUp left page 0 current, so this box is on the shown page. It goes from 0 to 1.
    h().ClickButton(Shown(d), IDC_CREATE_AT_STARTUP);
    EXPECT_TRUE(ApplyEnabled(d));
    h().ClickButton(d, IDC_OPTIONS_APPLY);
    EXPECT_FALSE(ApplyEnabled(d));
    EXPECT_EQ(app().Settings().General.CreateAtStartup, 1);
    EXPECT_EQ(Store().GetInt("General", "CreateAtStartup"), 1);
    EXPECT_EQ(listener.told, 1);
    Command(d, IDCANCEL);
  });
  EXPECT_EQ(app().Settings(), before);
  EXPECT_EQ(Store().GetInt("General", "CreateAtStartup"), 0);
  // One notice came from Apply, the second from Cancel putting the old settings back.
  EXPECT_EQ(listener.told, 2);
  // Without an Apply, Cancel changes nothing and tells nobody.
  Run([&](COptionsBaseDlg& d) {
    h().ClickButton(Shown(d), IDC_CREATE_AT_STARTUP);
    Command(d, IDCANCEL);
  });
  EXPECT_EQ(app().Settings(), before);
  EXPECT_EQ(listener.told, 2);
  // The listener is a local object whose window is a child of the main frame, so the window goes
  // before the object does.
  listener.DestroyWindow();
}

TEST_F(OptionsDialog, UndoLevelsStayWithinOneAndNineHundredNinetyNine) {
  Run([&](COptionsBaseDlg& d) {
    d.SelectPage(1);
    COptionsPage& page = Shown(d);
    for (auto [typed, shown] : {std::pair{"0", "1"}, {"1500", "999"}, {"-4", "1"}, {"42", "42"}}) {
      // The limit takes effect as the text is set: the control is read back at once, with no OK or
      // page change between.
      page.SetDlgItemText(IDC_UNDO_LEVELS, typed);
      EXPECT_EQ(page.GetDlgItemText(IDC_UNDO_LEVELS), shown) << typed;
    }
    // Out of range again and followed directly by OK, to show that the limited value is the one
    // stored.
    page.SetDlgItemText(IDC_UNDO_LEVELS, "1500");
    Command(d, IDOK);
  });
  EXPECT_EQ(app().Settings().General.UndoLevels, 999);
}

TEST_F(OptionsDialog, ResetGivesDefaultsEvenOnPagesNotYetShown) {
  app().Settings().General.UndoLevels = 37;
  app().Settings().Editor.GridZoom = 3;
  Run([&](COptionsBaseDlg& d) {
    h().AnswerDialog(IDCANCEL);  // No: nothing changes
    Command(d, IDC_OPTIONS_RESET);
    d.SelectPage(1);
    // Page 1 is first shown after the refused reset, so it must still load 37 from the settings.
    EXPECT_EQ(Shown(d).GetDlgItemText(IDC_UNDO_LEVELS), "37");
    std::string question;
    AnswerMessage(IDOK, &question);
    Command(d, IDC_OPTIONS_RESET);
    EXPECT_NE(question.find("reset all options"), std::string::npos) << question;
    EXPECT_EQ(Shown(d).GetDlgItemText(IDC_UNDO_LEVELS), "101");
    EXPECT_FALSE(ApplyEnabled(d));
    // This page was not yet shown when the reset ran. It must come up with the default zoom, not
    // the 3 still held in the settings.
    d.SelectPage(2);
    ComboBox& zoom = Combo(Shown(d), IDC_GRID_ZOOM);
    EXPECT_EQ(zoom.GetLBText(zoom.GetCurSel()), "5 : 1");
    Command(d, IDCANCEL);
  });
  EXPECT_EQ(app().Settings().General.UndoLevels, 37);  // nothing was committed
}

TEST_F(OptionsDialog, SaveToFileWritesTheOptionsAndLeavesTheProfileAlone) {
  TempDir dir;
  const std::string folder = dir.path().string() + "/";
  // The load test below finds this entry set to the folder of the chosen file. Having the same
  // folder here beforehand keeps such a write from making the two profile copies differ.
  Store().WriteString("Directories", "Preferences", folder);
  ASSERT_TRUE(app().SaveProfileNow());
  const std::string profileBefore = ReadBytes(ProfilePath());
  const auto path = dir / "PixwrightOptions.reg";
  Run([&](COptionsBaseDlg& d) {
    d.SelectPage(1);
    // Typed but never applied, so the value in the file can only have come from the dialog's
    // controls.
    Shown(d).SetDlgItemText(IDC_UNDO_LEVELS, "37");
    h().AnswerFile({path.string()});
    Command(d, IDC_OPTIONS_SAVE);
    Command(d, IDCANCEL);
  });
  EXPECT_EQ(h().AskedSoFar().back().kind, plat::test::Answer::Kind::fileDialog);
  const std::string file = ReadBytes(path);
  // Searching backwards from position 0 can match only at the very start, so this checks a prefix.
  EXPECT_EQ(file.rfind("Windows Registry Editor Version 5.00\r\n\r\n", 0), 0u);
  // Hexadecimal 25 is 2 x 16 + 5 = 37, the number typed.
  EXPECT_NE(file.find("\"General::UndoLevels\"=dword:00000025\r\n"), std::string::npos);
  EXPECT_EQ(app().Settings().General.UndoLevels, 101);  // saving commits nothing
  ASSERT_TRUE(app().SaveProfileNow());
  EXPECT_EQ(ReadBytes(ProfilePath()), profileBefore);
}

TEST_F(OptionsDialog, AWriteThatFailsKeepsTheOldFileAndSaysSo) {
  TempDir dir;
  const auto path = dir / "options.reg";
  lumitest::WriteFileBytes(path, {'o', 'l', 'd'});
  app().Options().SetExportFilterForTest(
      [](std::streambuf* to) { return std::make_unique<FailingStreambuf>(to, 500); });
  std::string statement;
  Run([&](COptionsBaseDlg& d) {
    // The answers are queued in the order of the questions: first the file name, then the message
    // about the failure.
    h().AnswerFile({path.string()});
    AnswerMessage(IDOK, &statement);
    Command(d, IDC_OPTIONS_SAVE);
    Command(d, IDCANCEL);
  });
  app().Options().SetExportFilterForTest({});
  EXPECT_NE(statement.find(path.string()), std::string::npos) << statement;
  EXPECT_EQ(ReadBytes(path), "old");
  // The old file must be the only entry, so a failed write leaves no partial file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(OptionsDialog, LoadFromFileServesTheSettingsFromTheFileAlone) {
  TempDir dir;
  const auto path = dir / "carried.reg";
  const std::string text =
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Korvane\\Lumitrac5\\Options]\r\n"
      "\"General::OptionsVersion\"=dword:00000001\r\n\"General::UndoLevels\"=dword:00000014\r\n";
  lumitest::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
  lumitest::WriteFileBytes(dir / "empty.reg", {});
  // Zoom is 3 in the settings, 7 in the profile and absent from the file, so the value shown tells
  // which source was used. Undo levels likewise are 5 in the profile and hexadecimal 14, that is
  // 20, in the file.
  app().Settings().Editor.GridZoom = 3;
  Store().WriteInt("General", "OptionsVersion", 1);
  Store().WriteInt("General", "UndoLevels", 5);
  Store().WriteInt("Editor", "GridZoom", 7);
  Run([&](COptionsBaseDlg& d) {
    std::string statement;
    h().AnswerFile({(dir / "empty.reg").string()});
    AnswerMessage(IDOK, &statement);
    // The refused file must leave the dialog open and usable, as the next load runs in the same
    // one.
    Command(d, IDC_OPTIONS_LOAD);
    EXPECT_EQ(statement, "The file is not a Lumitrac options file or holds no options.");

    h().AnswerFile({path.string()});
    Command(d, IDC_OPTIONS_LOAD);
    EXPECT_TRUE(app().Options().ImportedOptions().empty());
    d.SelectPage(1);
    EXPECT_EQ(Shown(d).GetDlgItemText(IDC_UNDO_LEVELS), "20");
    d.SelectPage(2);
    EXPECT_EQ(Combo(Shown(d), IDC_GRID_ZOOM).GetCurSel(), 2);  // not in the file: the dialog's value stays
    EXPECT_EQ(Store().GetInt("General", "UndoLevels"), 5);     // nothing reaches the profile yet
    EXPECT_EQ(Store().GetString("Directories", "Preferences"), dir.path().string() + "/");
    Command(d, IDOK);
  });
  EXPECT_EQ(app().Settings().General.UndoLevels, 20);
  EXPECT_EQ(Store().GetInt("General", "UndoLevels"), 20);
  // OK saves the dialog's own zoom over the 7 in the profile, though the loaded file never
  // mentioned it.
  EXPECT_EQ(Store().GetInt("Editor", "GridZoom"), 3);
}

TEST_F(OptionsDialog, ScreensOfThePages) {
  Run([&](COptionsBaseDlg& d) {
    for (int32_t i = 0; i < 5; ++i) {
      d.SelectPage(i);
      // Lets the messages pending after the page change run before the picture is taken.
      h().Pump();
      std::unique_ptr<Surface> screen = h().Render(d);
      ASSERT_NE(screen, nullptr);
      EXPECT_GT(screen->Width(), 300);
      plat::test::WriteArtifact(*screen, "options_page_" + std::to_string(i + 1));
    }
    Command(d, IDCANCEL);
  });
}
