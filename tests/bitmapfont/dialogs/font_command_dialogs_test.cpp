// The metrics import's options, automatic kerning, the preview's sample text and the missing
// font file, answered by control id through the headless harness; each dialog is also left as
// a picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bitmapfont/actions/font_settings.h"
#include "bitmapfont/dialogs/bitmapfont_dialogs_res.h"
#include "bitmapfont/dialogs/bitmapfont_dialogs_resources.h"
#include "bitmapfont/dialogs/font_command_dialogs.h"
#include "platform/core/profile_store.h"
#include "platform/test/harness.h"
#include "platform/test/support/test_support.h"
#include "ui/folder_ranges.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

// The dialogs read and write program-wide state, namely the application profile and the remembered
// command settings. The fixture puts a private profile in place and resets the settings before a
// test, so that what one test leaves in a dialog does not show up in the next.
class FontCommandDialogs : public ::testing::Test {
protected:
  test::Harness h;
  ProfileStore store;
  Profile* previousProfile = nullptr;
  lumitest::TempDir dir;

  void SetUp() override {
    InstallBitmapfontDialogsResources();
    // The former profile is kept so that TearDown can put it back while store still exists.
    // Otherwise the application would be left pointing at a destroyed member.
    previousProfile = SetAppProfile(&store);
    ResetFontCommandSettings();
  }
  void TearDown() override {
    SetAppProfile(previousProfile);
    RemoveBitmapfontDialogsResources();
  }

  // The result is null both for an id that is not in the dialog and for a control of another kind,
  // so callers have to check it.
  static ComboBox* Combo(Wnd& dlg, uint32_t id) { return dynamic_cast<ComboBox*>(dlg.GetDlgItem(id)); }
  // Setting the selection from code sends no notification, as in Windows, so the CBN_SELCHANGE a
  // user's choice would cause is sent by hand. Without it the dialog would not react to the new
  // entry. A failed ASSERT leaves this helper but not the test that called it.
  static void Select(Wnd& dlg, uint32_t id, int32_t index) {
    ComboBox* combo = Combo(dlg, id);
    ASSERT_NE(combo, nullptr) << id;
    combo->SetCurSel(index);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  }
  static std::vector<std::string> Entries(Wnd& dlg, uint32_t id) {
    std::vector<std::string> out;
    ComboBox* combo = Combo(dlg, id);
    // A missing list gives an empty vector, so the comparison in the test fails with a readable
    // message instead of a crash.
    for (int32_t i = 0; combo && i < combo->GetCount(); ++i) out.push_back(combo->GetLBText(i));
    return out;
  }
  void Picture(Wnd& w, const std::string& name) {
    auto picture = h.Render(w);
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(test::WriteArtifact(*picture, name).empty());
  }
  void Write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    // Binary mode keeps the line ends exactly as given. The temporary stream is closed at the end
    // of the statement, so the file is complete before a dialog opens it.
    std::ofstream(p, std::ios::binary) << bytes;
  }
};

}  // namespace

TEST_F(FontCommandDialogs, MetricsOptionsOrTheChosenEntriesIntoThePresetFlags) {
  struct Case {
    int32_t widths, kerning;
    uint16_t preset, flags;
  };
  // The width entries do not follow the order of their bits: entries 1 to 4 give 0x01, 0x08, 0x02
  // and 0x04. The kerning entries 1 and 2 give 0x10 and 0x20. The last row shows that preset bits
  // survive: 0x40 | 0x01 | 0x20 = 0x61.
  const Case cases[] = {
      {0, 0, 0, 0},       {1, 0, 0, 0x01}, {2, 0, 0, 0x08}, {3, 0, 0, 0x02},
      {4, 0, 0, 0x04},    {0, 1, 0, 0x10}, {0, 2, 0, 0x20}, {1, 2, 0x40, 0x61},
  };
  for (const Case& c : cases) {
    DAFM dlg;
    dlg.flags = c.preset;
    dlg.report = "Import of metrics file /fonts/a.afm was successful";
    // The script has to be in place before DoModal, which does not return until the script has
    // closed the dialog.
    h.ScriptDialog([&](Wnd& w) {
      EXPECT_EQ(w.GetDlgItemText(IDC_METRICS_REPORT), dlg.report);
      EXPECT_EQ(w.GetDlgItemText(IDC_METRICS_TOLERANCE), "10");
      Select(w, IDC_METRICS_WIDTHS, c.widths);
      Select(w, IDC_METRICS_KERNING, c.kerning);
      h.ClickButton(w, IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.flags, c.flags) << c.widths << " " << c.kerning;
  }

  // Typing a tolerance chooses to apply within it.
  DAFM dlg;
  dlg.report = "Import of metrics file /fonts/Serif.afm was successful";
  h.ScriptDialog([&](Wnd& w) {
    EXPECT_EQ(Combo(w, IDC_METRICS_WIDTHS)->GetCurSel(), 0);
    w.SetDlgItemText(IDC_METRICS_TOLERANCE, "25");
    EXPECT_EQ(Combo(w, IDC_METRICS_WIDTHS)->GetCurSel(), 2);
    Picture(w, "font_dialog_metrics_options");
    h.ClickButton(w, IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  // Entry 2 of the widths list, selected by the typing alone, is the one that stands for 0x08.
  EXPECT_EQ(dlg.flags, 0x08);
  EXPECT_EQ(dlg.tolerance, 25);
}

// The preset mode decides which entries the list has, so a position in it is not the recorded
// value. With preset 1 the current pair comes first and the record is the position plus 1; with
// preset 0 that entry is absent and the record is the position plus 2.
TEST_F(FontCommandDialogs, AutoKerningRecordsEachEntryInBothPresetModes) {
  // The list is looked for in the kerning folder below a data folder, and its first line is the
  // name the dialog shows.
  Write(dir / "app" / "kerning" / "latin.txt", "Latin pairs\nA V -80\n");
  const std::vector<std::string> withFiles = {(dir / "app").string() + "/"};
  const std::vector<std::string> noFiles = {(dir / "none").string() + "/"};
  // The 3 and 4 must come back as valueA and valueB of the records below. The 150 and 42 must not,
  // since the loop expects a unit of 10 and a factor of 0.
  FontCommandSettings().kerning = {3, 4, 150, 42};

  struct Case {
    int16_t preset;
    bool files;
    std::vector<std::string> modes;
    int32_t pick;   // entry of the mode list chosen
    int16_t mode;   // what it records
    int32_t file;
  };
  // Without a kerning file the mode list loses its last entry, the file list is disabled and the
  // recorded file is -1. In the fourth row position 1 of the shorter list records mode 3, the same
  // as position 2 in the second row.
  const Case cases[] = {
      {1, true, {"The current pair", "All pairs of the font", "The pairs of the file"}, 0, 1, 0},
      {1, true, {"The current pair", "All pairs of the font", "The pairs of the file"}, 2, 3, 0},
      {0, true, {"All pairs of the font", "The pairs of the file"}, 0, 2, 0},
      {0, true, {"All pairs of the font", "The pairs of the file"}, 1, 3, 0},
      {1, false, {"The current pair", "All pairs of the font"}, 1, 2, -1},
      {0, false, {"All pairs of the font"}, 0, 2, -1},
  };
  for (const Case& c : cases) {
    SAutoKerning record;
    record.mode = c.preset;
    DAKG dlg(&record);
    dlg.folders = c.files ? withFiles : noFiles;
    h.ScriptDialog([&](Wnd& w) {
      EXPECT_EQ(Entries(w, IDC_KERN_MODE), c.modes);
      EXPECT_EQ(w.GetDlgItem(IDC_KERN_FILE)->IsWindowEnabled(), c.files);
      if (c.files) {
        EXPECT_EQ(Entries(w, IDC_KERN_FILE), std::vector<std::string>{"Latin pairs"});
        // Without a current pair the file's entry is the one preset.
        if (c.preset != 1) {
          EXPECT_EQ(Combo(w, IDC_KERN_MODE)->GetCurSel(), 1);
        }
      }
      Select(w, IDC_KERN_MODE, c.pick);
      h.ClickButton(w, IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(record.mode, c.mode) << c.preset << " " << c.pick;
    EXPECT_EQ(record.file, c.file);
    EXPECT_EQ(record.unit, 100 / 10);  // the preset entry divides by 10
    EXPECT_EQ(record.factor, 0);
    EXPECT_EQ(record.valueA, 3);
    EXPECT_EQ(record.valueB, 4);
  }

  // Each unit entry, the custom one through its field, and the scaled strength.
  const int32_t units[] = {500 / 25, 500 / 17, 500 / 10, 500 / 7, 500 / 5};
  // The custom entry has to come last, because the check after the loop reads the settings the
  // last dialog left behind.
  for (int32_t entry = 0; entry < 6; ++entry) {
    SAutoKerning record;
    record.mode = 1;
    DAKG dlg(&record);
    dlg.base = 0;
    dlg.folders = withFiles;
    h.ScriptDialog([&](Wnd& w) {
      // Typing in a field or choosing a file moves the list that belongs to it: the unit goes to
      // its custom entry 5, the strength to entry 1 and the mode to entry 2. So 75 is recorded as
      // 0.75 and the mode as 3, although the record came in with mode 1.
      if (entry == 5) {
        w.SetDlgItemText(IDC_KERN_UNIT_VALUE, "7");
        EXPECT_EQ(Combo(w, IDC_KERN_UNIT)->GetCurSel(), 5);
        w.SetDlgItemText(IDC_KERN_FACTOR, "75");
        EXPECT_EQ(Combo(w, IDC_KERN_FACTOR_MODE)->GetCurSel(), 1);
        Select(w, IDC_KERN_FILE, 0);
        EXPECT_EQ(Combo(w, IDC_KERN_MODE)->GetCurSel(), 2);
        dynamic_cast<Button*>(w.GetDlgItem(IDC_KERN_REMOVE_FIRST))->SetCheck(1);
        Picture(w, "font_dialog_auto_kerning");
      } else {
        Select(w, IDC_KERN_UNIT, entry);
      }
      h.ClickButton(w, IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    if (entry < 5) {
      EXPECT_EQ(record.unit, units[entry]) << entry;
    } else {
      EXPECT_EQ(record.unit, 7);
      EXPECT_DOUBLE_EQ(record.factor, 0.75);
      EXPECT_EQ(record.mode, 3);
      EXPECT_EQ(record.flag, 1);
    }
  }
  // The fields come back the next time.
  EXPECT_EQ(FontCommandSettings().kerning.unit, 7);
  EXPECT_EQ(FontCommandSettings().kerning.factor, 75);
}

TEST_F(FontCommandDialogs, LoadTextReplacesTheTextOrCancelLeavesIt) {
  const fs::path texts = dir / "texts";
  // The empty line in the middle is dropped when the file is loaded, so the text expected below
  // has two lines.
  Write(texts / "crlf.txt", "Hamburgefonts\r\n\r\nxyz\r\n");
  std::string many;
  for (int i = 0; i < 20000; ++i) many += "sample " + std::to_string(i) + "\n";
  Write(texts / "many.txt", many);
  // A different folder is remembered first, so the check for the texts folder can pass only if
  // loading a file replaces it.
  SaveProfileDirectory((dir / "start" / "x.txt").string().c_str(), "PreviewText");

  CPreviewOptions dlg;
  dlg.text = "old\r\n";
  h.ScriptDialog([&](Wnd& w) {
    EXPECT_EQ(w.GetDlgItemText(IDC_PREVIEW_TEXT), "old\r\n");
    // The answer of the file dialog is queued before the click that opens it. Cancelling leaves
    // the old text in the field.
    h.CancelFile();
    h.ClickButton(w, IDC_PREVIEW_OPEN);
    EXPECT_EQ(w.GetDlgItemText(IDC_PREVIEW_TEXT), "old\r\n");
    h.AnswerFile({(texts / "crlf.txt").string()});
    h.ClickButton(w, IDC_PREVIEW_OPEN);
    EXPECT_EQ(w.GetDlgItemText(IDC_PREVIEW_TEXT), "Hamburgefonts\r\nxyz\r\n");
    Picture(w, "font_dialog_preview_text");
    h.ClickButton(w, IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.text, "Hamburgefonts\r\nxyz\r\n");
  // The folder of the file chosen is remembered for the next time.
  EXPECT_EQ(GetProfileDirectory("PreviewText"), texts.string() + "/");

  CPreviewOptions big;
  h.ScriptDialog([&](Wnd& w) {
    h.AnswerFile({(texts / "many.txt").string()});
    h.ClickButton(w, IDC_PREVIEW_OPEN);
    h.ClickButton(w, IDOK);
  });
  ASSERT_EQ(big.DoModal(), IDOK);
  // The samples count from 0, so the ten thousand lines that are kept end with sample 9999. The
  // file has bare line feeds, and the text still ends its lines with CR LF.
  EXPECT_TRUE(big.text.ends_with("sample 9999\r\n"));
  EXPECT_EQ(big.text.find("sample 10000"), std::string::npos);

  CPreviewOptions cancelled;
  cancelled.text = "kept\r\n";
  h.ScriptDialog([&](Wnd& w) {
    // The typed text reaches only the control. The text member is left alone when the dialog is
    // cancelled, so it still reads as it did before.
    w.SetDlgItemText(IDC_PREVIEW_TEXT, "typed");
    h.ClickButton(w, IDCANCEL);
  });
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  EXPECT_EQ(cancelled.text, "kept\r\n");
}

TEST_F(FontCommandDialogs, TheMissingFileIsLocatedThroughTheFileDialog) {
  CLinkFileDialog dlg("/fonts/gone/Serif.fnt");
  h.ScriptDialog([&](Wnd& w) {
    EXPECT_EQ(w.GetDlgItemText(IDC_LOCATE_PATH), "/fonts/gone/Serif.fnt");
    EXPECT_EQ(w.GetDlgItemText(IDCANCEL), "Skip");
    Picture(w, "font_dialog_locate_file");
    // A cancelled file dialog keeps the question open.
    h.CancelFile();
    h.ClickButton(w, IDOK);
    // The path can be read while the dialog is open because the script holds dlg by reference. It
    // is filled only by the second click, when the file dialog has given a name, and that click
    // also closes the dialog.
    EXPECT_TRUE(dlg.chosenPath.empty());
    h.AnswerFile({"/fonts/found/Serif.fnt"});
    h.ClickButton(w, IDOK);
  }, "Locate font file");
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.chosenPath, "/fonts/found/Serif.fnt");

  CLinkFileDialog skipped("/fonts/gone/Serif.fnt");
  // The button labelled Skip carries the id IDCANCEL, so skipping ends the dialog like a cancel
  // and leaves no path.
  h.ScriptDialog([&](Wnd& w) { h.ClickButton(w, IDCANCEL); });
  EXPECT_EQ(skipped.DoModal(), IDCANCEL);
  EXPECT_TRUE(skipped.chosenPath.empty());
}
