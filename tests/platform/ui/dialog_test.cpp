// Dialogs from templates: controls by id, data exchange, prompts for bad input, modal runs
// driven by queued answers, keys, and program windows put in a control's place; the toolkit's
// own save dialog.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include "platform/core/resources.h"
#include "platform/test/harness.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/dialog.h"
#include "platform/ui/ui_testing.h"
#include "test_support.h"

using namespace plat;

namespace {

// Runs dialogs built from a template table in memory and checks their data exchange, keys, layout
// and modal loops, then the filter names, the command line and the toolkit's save dialog. The
// fixture installs the table before a test and removes it afterwards; the dialog class finds its
// template there by id. DoModal does not return until the dialog ends, so scripts and answers must
// be queued with the harness before the call, and a script runs while the dialog is open. Tests
// that need no result create the dialog modeless and send keys straight to it.
constexpr uint32_t IDD_TEST = 9000;
// The values run on from 101, so the three radio ids follow one another, as a call that takes the
// first and last id of a group needs.
enum : uint32_t {
  ID_COUNT = 101, ID_SCALE, ID_NAME, ID_CHECK, ID_RADIO1, ID_RADIO2, ID_RADIO3, ID_COMBO, ID_LIST, ID_PREVIEW
};

constexpr uint32_t kChild = WS_CHILD | WS_VISIBLE;
// The order of the rows is the tab order and the order of the dialog's children, so ID_NAME is
// child 3 and ID_PREVIEW child 10. The numbers are x, y, width and height in dialog units.
// WS_GROUP on the first radio button opens the group, and on the combo box it closes it.
constexpr DlgItemTemplate kItems[] = {
    {CtlClass::staticText, IDC_STATIC, "&Count:", 7, 9, 40, 8, kChild | SS_LEFT, 0, 0, ""},
    {CtlClass::edit, ID_COUNT, "", 50, 7, 40, 12, kChild | WS_TABSTOP | WS_BORDER, 0, 0, ""},
    {CtlClass::edit, ID_SCALE, "", 50, 23, 40, 12, kChild | WS_TABSTOP | WS_BORDER, 0, 0, ""},
    {CtlClass::edit, ID_NAME, "", 50, 39, 80, 12, kChild | WS_TABSTOP | WS_BORDER, 0, 0, ""},
    {CtlClass::button, ID_CHECK, "&Smooth", 7, 55, 60, 10, kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 0, ""},
    {CtlClass::button, ID_RADIO1, "One", 7, 68, 40, 10, kChild | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 0, 0, ""},
    {CtlClass::button, ID_RADIO2, "Two", 50, 68, 40, 10, kChild | BS_AUTORADIOBUTTON, 0, 0, ""},
    {CtlClass::button, ID_RADIO3, "Three", 93, 68, 40, 10, kChild | BS_AUTORADIOBUTTON, 0, 0, ""},
    {CtlClass::comboBox, ID_COMBO, "", 140, 7, 60, 60, kChild | WS_GROUP | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 0, ""},
    {CtlClass::listBox, ID_LIST, "", 140, 23, 60, 40, kChild | WS_TABSTOP | LBS_NOTIFY, 0, 0, ""},
    {CtlClass::custom, ID_PREVIEW, "", 140, 66, 40, 20, kChild, 0, 0, "PreviewBox"},
    {CtlClass::button, IDOK, "OK", 90, 90, 50, 14, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, ""},
    {CtlClass::button, IDCANCEL, "Cancel", 150, 90, 50, 14, kChild | WS_TABSTOP, 0, 0, ""},
};
constexpr DialogTemplate kDialogs[] = {
    {IDD_TEST, "Test dialog", 0, 0, 210, 110, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, "MS Shell Dlg", 8,
     kItems},
};
constexpr ResourceSet kSet{kDialogs, {}, {}, {}, {}, {}};

class TestDialog : public Dialog {
public:
  TestDialog() : Dialog(IDD_TEST) {}
  int32_t count = 42;
  double scale = 1.5;
  std::string name = "glyph";
  int32_t smooth = 1;
  // A zero-based index into the radio group, not an id: 1 stands for ID_RADIO2.
  int32_t choice = 1;
  int32_t comboIndex = 2;
  int32_t listIndex = 0;

  // The lists are filled before the base call, because that call moves the members into the
  // controls: comboIndex 2 can select Blue only if the three strings are already there.
  bool OnInitDialog() override {
    auto* combo = dynamic_cast<ComboBox*>(GetDlgItem(ID_COMBO));
    for (const char* s : {"Red", "Green", "Blue"}) combo->AddString(s);
    auto* list = dynamic_cast<ListBox*>(GetDlgItem(ID_LIST));
    for (const char* s : {"alpha", "beta"}) list->AddString(s);
    return Dialog::OnInitDialog();
  }
  void DoDataExchange(DataExchange* dx) override {
    DDX_Text(dx, ID_COUNT, count);
    // Must directly follow the exchange of the same field: as in MFC, a failed check goes back to
    // the field exchanged last.
    DDV_MinMaxInt(dx, count, 0, 1000);
    DDX_Text(dx, ID_SCALE, scale);
    DDX_Text(dx, ID_NAME, name);
    DDX_Check(dx, ID_CHECK, smooth);
    DDX_Radio(dx, ID_RADIO1, choice);
    DDX_CBIndex(dx, ID_COMBO, comboIndex);
    DDX_LBIndex(dx, ID_LIST, listIndex);
  }
};

class Dialogs : public ::testing::Test {
protected:
  test::Harness h;
  void SetUp() override { InstallResources(&kSet); }
  void TearDown() override { RemoveResources(&kSet); }
};

// The cast to a reference throws if a script is handed some other window, so a script need not
// test for null.
TestDialog& Dlg(Wnd& w) { return dynamic_cast<TestDialog&>(w); }

}  // namespace

TEST_F(Dialogs, ATemplateDialogExchangesItsDataById) {
  TestDialog dlg;
  h.ScriptDialog([&](Wnd& w) {
    TestDialog& d = Dlg(w);
    EXPECT_EQ(d.GetDlgItemText(ID_COUNT), "42");
    EXPECT_EQ(d.GetDlgItemText(ID_SCALE), "1.5");
    EXPECT_EQ(d.GetDlgItemText(ID_NAME), "glyph");
    EXPECT_EQ(d.IsDlgButtonChecked(ID_CHECK), 1);
    EXPECT_EQ(d.GetCheckedRadioButton(ID_RADIO1, ID_RADIO3), static_cast<int32_t>(ID_RADIO2));
    EXPECT_EQ(dynamic_cast<ComboBox*>(d.GetDlgItem(ID_COMBO))->GetCurSel(), 2);
    // The user edits.
    d.SetDlgItemText(ID_COUNT, " 17 ");
    d.SetDlgItemText(ID_SCALE, "2.25");
    d.SetDlgItemText(ID_NAME, "stem");
    h.ClickButton(d, ID_CHECK);
    h.ClickButton(d, ID_RADIO3);
    EXPECT_EQ(d.IsDlgButtonChecked(ID_RADIO2), 0);  // the group stays exclusive
    dynamic_cast<ListBox*>(d.GetDlgItem(ID_LIST))->SetCurSel(1);
    h.ClickButton(d, IDOK);
  }, "Test dialog");
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // The text was " 17 ", so blanks around a number are accepted.
  EXPECT_EQ(dlg.count, 17);
  EXPECT_DOUBLE_EQ(dlg.scale, 2.25);
  EXPECT_EQ(dlg.name, "stem");
  EXPECT_EQ(dlg.smooth, 0);
  EXPECT_EQ(dlg.choice, 2);
  EXPECT_EQ(dlg.listIndex, 1);
  // The window is gone after DoModal, while the object and the values read into it remain, which
  // allows it to be run again.
  EXPECT_FALSE(dlg.IsWindow());
}

TEST_F(Dialogs, BadInputShowsThePromptAndKeepsTheDialogOpenOnTheField) {
  TestDialog dlg;
  // Three ways for the count to be wrong, namely a stray letter, no text and a value out of range,
  // and one for the scale, a second point.
  struct Case {
    uint32_t field;
    const char* text;
    const char* prompt;
  } cases[] = {
      {ID_COUNT, "12x", "Please enter an integer."},
      {ID_COUNT, "", "Please enter an integer."},
      {ID_COUNT, "5000", "Please enter an integer between 0 and 1000."},
      {ID_SCALE, "1.5.", "Please enter a number."},
  };
  for (const Case& c : cases) {
    h.ScriptDialog([&](Wnd& w) {
      TestDialog& d = Dlg(w);
      d.SetDlgItemText(c.field, c.text);
      h.ClickButton(d, IDOK);
      EXPECT_TRUE(d.ContinueModal()) << c.text;
      EXPECT_EQ(Wnd::GetFocus(), d.GetDlgItem(c.field)) << c.text;
      ASSERT_FALSE(h.AskedSoFar().empty());
      EXPECT_EQ(h.AskedSoFar().back().text, c.prompt);
      // Corrected, the same button now closes it.
      d.SetDlgItemText(c.field, "3");
      h.ClickButton(d, IDOK);
    });
    // The box comes up inside the script, when the button is clicked on the bad text, so its
    // answer must also be queued before DoModal.
    h.AnswerMessageBox(IDOK);
    EXPECT_EQ(dlg.DoModal(), IDOK) << c.text;
  }
  // The same object goes through the four runs: the first three leave count at 3, and the last
  // changes just the scale.
  EXPECT_EQ(dlg.count, 3);
  EXPECT_DOUBLE_EQ(dlg.scale, 3.0);
}

TEST_F(Dialogs, QueuedAnswersEndModalDialogsWithTheirResults) {
  TestDialog dlg;
  h.AnswerDialog(IDCANCEL, "Test dialog");
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // Keys: Enter presses the default button, Escape cancels.
  h.ScriptDialog([&](Wnd& w) {
    Dlg(w).GetDlgItem(ID_NAME)->SetFocus();
    h.Key(VK_RETURN);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  h.ScriptDialog([&](Wnd&) { h.Key(VK_ESCAPE); });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(h.PendingAnswers(), 0u);
}

TEST_F(Dialogs, TabMovesThroughTheTabStopsInTemplateOrderAndWraps) {
  TestDialog dlg;
  ASSERT_TRUE(dlg.CreateModeless(nullptr, WS_VISIBLE));
  dlg.GetDlgItem(ID_NAME)->EnableWindow(false);
  dlg.GetDlgItem(ID_COUNT)->SetFocus();
  // Each step starts where the one before ended. Going back from ID_COUNT passes the label, which
  // is no tab stop, and wraps to IDCANCEL; going forward from there wraps to ID_COUNT again.
  struct Step {
    bool shift;
    uint32_t lands;
  } steps[] = {
      {false, ID_SCALE}, {false, ID_CHECK},  // the disabled field is passed over
      {true, ID_SCALE},  {true, ID_COUNT},  {true, IDCANCEL}, {false, ID_COUNT},
  };
  for (const Step& s : steps) {
    h.Key(VK_TAB, false, s.shift);
    EXPECT_EQ(Wnd::GetFocus(), dlg.GetDlgItem(s.lands)) << s.lands;
  }
  dlg.NextDlgCtrl();
  EXPECT_EQ(Wnd::GetFocus(), dlg.GetDlgItem(ID_SCALE));
  dlg.DestroyWindow();
}

// An open drop-down list keeps its keys: Escape closes the list, Return chooses the item, and
// neither ends the dialog.
TEST_F(Dialogs, KeysInAnOpenDropDownListOnlyWorkTheList) {
  TestDialog dlg;
  h.ScriptDialog([&](Wnd& w) {
    TestDialog& d = Dlg(w);
    auto* combo = dynamic_cast<ComboBox*>(d.GetDlgItem(ID_COMBO));
    combo->SetFocus();
    combo->ShowDropDown();
    ASSERT_TRUE(combo->GetDroppedState());
    h.Key(VK_ESCAPE);
    EXPECT_TRUE(d.ContinueModal());
    EXPECT_FALSE(combo->GetDroppedState());
    combo->ShowDropDown();
    // The list opens on index 2, Blue, so one step up chooses 1, Green.
    h.Key(VK_UP);
    h.Key(VK_RETURN);
    EXPECT_TRUE(d.ContinueModal());
    EXPECT_FALSE(combo->GetDroppedState());
    EXPECT_EQ(combo->GetCurSel(), 1);
    // Closed, the list leaves the keys to the dialog again.
    h.Key(VK_RETURN);
  }, "Test dialog");
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.comboIndex, 1);
}

// Alt and a marked letter: a label hands the focus to the control it names (the next that takes
// the tab key), a check box takes the focus and is clicked.
TEST_F(Dialogs, AltAndAMarkedLetterWorksTheControlItNames) {
  TestDialog dlg;
  ASSERT_TRUE(dlg.CreateModeless(nullptr, WS_VISIBLE));
  dlg.GetDlgItem(ID_NAME)->SetFocus();
  ASSERT_EQ(dlg.IsDlgButtonChecked(ID_CHECK), 1);
  // The last argument is Alt. "&Count:" marks the C, and the label stands just before ID_COUNT in
  // the template, so the focus goes there.
  h.Key('C', false, false, true);
  EXPECT_EQ(Wnd::GetFocus(), dlg.GetDlgItem(ID_COUNT));
  h.Key('S', false, false, true);
  EXPECT_EQ(Wnd::GetFocus(), dlg.GetDlgItem(ID_CHECK));
  EXPECT_EQ(dlg.IsDlgButtonChecked(ID_CHECK), 0);
  // A label whose field is disabled names the next one.
  dlg.GetDlgItem(ID_COUNT)->EnableWindow(false);
  h.Key('C', false, false, true);
  EXPECT_EQ(Wnd::GetFocus(), dlg.GetDlgItem(ID_SCALE));
  // No control marks the letter, and without Alt the letter is only a letter.
  h.Key('Q', false, false, true);
  h.Key('S');
  EXPECT_EQ(Wnd::GetFocus(), dlg.GetDlgItem(ID_SCALE));
  EXPECT_EQ(dlg.IsDlgButtonChecked(ID_CHECK), 0);
  dlg.DestroyWindow();
}

TEST_F(Dialogs, AMissingAnswerFailsTheTestWithTheDialogsTitleInsteadOfWaiting) {
  TestDialog dlg;
  int32_t result = 0;
  // The macro catches the expected failure, so this test passes when the harness reports one.
  // Unlike its fatal counterpart it may use locals, here dlg and result.
  EXPECT_NONFATAL_FAILURE(result = dlg.DoModal(), "no answer queued for the dialog \"Test dialog\"");
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_NONFATAL_FAILURE(MessageBox(nullptr, "Overwrite?", "Lumitrac 5", MB_YESNO),
                          "no answer queued for the message box \"Lumitrac 5\"");
}

namespace {
class Preview : public Wnd {};
// Derives from Edit so that it can take over an existing edit control; a plain window would not
// have the text to keep.
class NumberEdit : public Edit {};
}  // namespace

TEST_F(Dialogs, SubclassingPutsAProgramWindowInTheControlsPlace) {
  TestDialog dlg;
  ASSERT_TRUE(dlg.CreateModeless(nullptr));
  Wnd* before = dlg.GetDlgItem(ID_PREVIEW);
  ASSERT_TRUE(before);
  const Rect place = before->GetWindowRect();
  Preview preview;
  ASSERT_TRUE(preview.SubclassDlgItem(ID_PREVIEW, &dlg));
  EXPECT_EQ(dlg.GetDlgItem(ID_PREVIEW), &preview);
  EXPECT_EQ(preview.GetWindowRect(), place);
  EXPECT_TRUE(preview.GetSurface());

  // A control of the same kind takes the existing one over, text and all.
  dlg.SetDlgItemText(ID_NAME, "kept");
  NumberEdit edit;
  ASSERT_TRUE(edit.SubclassDlgItem(ID_NAME, &dlg));
  EXPECT_EQ(dlg.GetDlgItem(ID_NAME), &edit);
  EXPECT_EQ(edit.GetWindowText(), "kept");
  // Template order (the tab order) is kept.
  const auto& kids = dlg.Children();
  EXPECT_EQ(kids[3], &edit);
  EXPECT_EQ(kids[10], &preview);
  dlg.DestroyWindow();
  EXPECT_FALSE(edit.IsWindow());
}

TEST_F(Dialogs, DialogUnitsComeFromTheFixedDialogFont) {
  const Size units = DialogBaseUnits();
  EXPECT_GE(units.cx, 5);
  EXPECT_LE(units.cx, 7);
  EXPECT_GE(units.cy, 12);
  EXPECT_LE(units.cy, 14);
  TestDialog dlg;
  ASSERT_TRUE(dlg.CreateModeless(nullptr));
  EXPECT_EQ(dlg.GetClientRect(), DialogUnitsToPixels({0, 0, 210, 110}));
  Rect ok = dlg.GetDlgItem(IDOK)->GetWindowRect();
  dlg.ScreenToClient(ok);
  // The template has x 90, y 90, width 50 and height 14, so the corner is at 140, 104.
  // GetWindowRect gives screen coordinates, hence the conversion before.
  EXPECT_EQ(ok, DialogUnitsToPixels({90, 90, 140, 104}));
  // A combo box takes its natural height, not the height of its list.
  Rect combo = dlg.GetDlgItem(ID_COMBO)->GetWindowRect();
  // The template gives the combo box a height of 60 units; closed, it must take less than half of
  // that.
  EXPECT_LT(combo.Height(), DialogUnitsToPixels({0, 0, 0, 60}).bottom / 2);
}

namespace {
// Runs a step when a posted message arrives.
class Stepper : public Wnd {
public:
  std::function<void(WPARAM)> step;
  LRESULT WindowProc(uint32_t msg, WPARAM w, LPARAM l) override {
    // Tests step as well, since calling an empty std::function throws.
    if (msg == WM_USER && step) step(w);
    return Wnd::WindowProc(msg, w, l);
  }
};

class CountingDialog : public TestDialog {
public:
  int asked = 0;
  // Counts how often the loop asks, and ends the dialog at the fourth time. EndDialog comes before
  // the base call, so the answer given in that same round already says stop.
  bool ContinueModal() override {
    if (++asked >= 4) EndDialog(IDOK);
    return TestDialog::ContinueModal();
  }
};
}  // namespace

TEST_F(Dialogs, NestedModalLoopsRunOnTheToolkitsOwnLoop) {
  h.app().SetModalDriver(nullptr);  // the layer's own loops, as the program runs them
  Stepper stepper;
  ASSERT_TRUE(stepper.CreateEx(0, "", WS_POPUP, {0, 0, 10, 10}, nullptr));
  TestDialog outer, inner;
  std::vector<std::string> log;
  // Message 1 arrives in the outer dialog's loop. It posts message 2 before it opens the inner
  // dialog, as nothing after DoModal runs until that one ends. The inner loop delivers 2, which
  // logs first and ends the inner dialog with IDRETRY, whose value is 4. DoModal then returns,
  // "inner 4" is logged, and the outer dialog is ended.
  stepper.step = [&](WPARAM n) {
    if (n == 1) {
      stepper.PostMessage(WM_USER, 2);
      log.push_back("inner " + std::to_string(inner.DoModal()));
      outer.EndDialog(IDOK);
    } else {
      log.push_back("ending inner");
      inner.EndDialog(IDRETRY);
    }
  };
  stepper.PostMessage(WM_USER, 1);
  EXPECT_EQ(outer.DoModal(), IDOK);
  EXPECT_EQ(log, (std::vector<std::string>{"ending inner", "inner 4"}));

  // A dialog that asks to be woken is asked again without any event.
  CountingDialog counting;
  counting.SetModalWake(5);
  EXPECT_EQ(counting.DoModal(), IDOK);
  EXPECT_GE(counting.asked, 4);
  h.app().SetModalDriver(&h);
}

TEST(FileDialogFilters, EachNameCarriesItsPatternsOnce) {
  // Patterns are joined with blanks instead of semicolons. A description that already ends in its
  // patterns does not get them twice, but "(draft)" is no pattern, so there they are added behind
  // it.
  const struct {
    const char* description;
    const char* patterns;
    const char* name;
  } cases[] = {
      {"PNG Image (*.png)", "*.png", "PNG Image (*.png)"},
      {"JPEG Image (*.jpg;*.jpeg)", "*.jpg;*.jpeg", "JPEG Image (*.jpg *.jpeg)"},
      {"All readable files", "*.png;*.tif;*.tiff", "All readable files (*.png *.tif *.tiff)"},
      {"All files (*.*)", "*.*", "All files (*.*)"},
      {"Notes (draft)", "*.txt", "Notes (draft) (*.txt)"},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::NameFilterOf(c.description, c.patterns), c.name) << c.description;
}

TEST(CommandLine, FlagsAndFilesAsTheProgramGetsThem) {
  CommandLineInfo info;
  // The first argument is the program itself. Flags may start with - or /, yet a path that starts
  // with / is still taken as a file. The first file becomes fileName, and files holds both.
  App::ParseArguments({"lumitrac", "-nologo", "/home/ann/sheet.png", "/DDE", "b.lt"}, info);
  EXPECT_FALSE(info.showSplash);
  EXPECT_EQ(info.fileName, "/home/ann/sheet.png");
  EXPECT_EQ(info.files, (std::vector<std::string>{"/home/ann/sheet.png", "b.lt"}));
  EXPECT_EQ(info.shellCommand, CommandLineInfo::FileDDE);
  CommandLineInfo none;
  App::ParseArguments({"lumitrac"}, none);
  EXPECT_EQ(none.shellCommand, CommandLineInfo::FileNew);
  EXPECT_TRUE(none.showSplash);
}

// A name typed without an extension takes that of the row the user chose, as the file then
// holds that type; rows without a plain extension fall back to the default one.
TEST_F(Dialogs, TheToolkitsSaveDialogGivesATypedNameTheChosenRowsExtension) {
  lumitest::TempDir dir;
  // With no provider set, GetFileName uses the toolkit's own dialog. The destructor puts the
  // former provider back even when an ASSERT leaves the test early.
  struct OwnDialogs {
    DialogProvider* before = SetDialogProvider(nullptr);
    ~OwnDialogs() { SetDialogProvider(before); }
  } own;
  // Rows count from 1 in the filter below. Row 3 has two patterns and gives the first, .tif; row 4
  // is *.*, which names no extension, so the default jpg is used. A typed .tif stays even in the
  // PNG row.
  struct Case {
    int32_t row;
    const char* typed;
    const char* saved;
  } const cases[] = {
      {2, "scan-out", "scan-out.png"},  {1, "scan-out", "scan-out.jpg"},     {3, "scan-out", "scan-out.tif"},
      {4, "scan-out", "scan-out.jpg"},  {2, "scan-out.tif", "scan-out.tif"},
  };
  for (const Case& c : cases) {
    FileDialogRequest r;
    r.open = false;
    r.title = "Save As";
    r.filter = "JPEG Image (*.jpg)|*.jpg|PNG Image (*.png)|*.png|TIFF File (*.tif;*.tiff)|*.tif;*.tiff|"
               "All files (*.*)|*.*||";
    r.defaultExt = "jpg";
    r.initialDir = dir.path().string();
    r.flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    uitest::AnswerToolkitFileDialog(c.row, (dir / c.typed).string());
    const FileDialogResult result = GetFileName(r);
    ASSERT_TRUE(result.ok) << c.row << " " << c.typed;
    ASSERT_EQ(result.paths.size(), 1u);
    EXPECT_EQ(result.paths[0], (dir / c.saved).string()) << c.row;
    // The row comes back as chosen, even where the typed extension belongs to another row.
    EXPECT_EQ(result.filterIndex, c.row);
  }
}
