// The message dialog: its parts shown, hidden and moved as its fields ask, its results and
// the check boxes read back after it closed.
#include <gtest/gtest.h>

#include "platform/test/harness.h"
#include "platform/ui/controls.h"
#include "ui/dialogs/msg_dlg.h"
#include "ui/dialogs/ui_dialogs_resources.h"

using namespace plat;

namespace {

// Runs the message dialog modally and checks which controls it shows, where they stand and what it
// returns. A test fills the fields of a CMsgDlg, hands the harness a script and then calls
// DoModal. The script runs while the dialog is open, inspects the controls and ends the dialog, so
// it has to be registered before DoModal. The fields are read again after the return, when the
// controls can no longer be asked.
class MessageDialog : public ::testing::Test {
protected:
  test::Harness h;
  void SetUp() override { InstallUiDialogsResources(); }
  void TearDown() override { RemoveResources(&UiDialogsResources()); }

  // A control's rectangle in the dialog's client coordinates.
  static Rect Place(Wnd& dlg, uint32_t id) {
    Rect r = dlg.GetDlgItem(id)->GetWindowRect();
    dlg.ScreenToClient(r);
    return r;
  }
  static bool Shown(Wnd& dlg, uint32_t id) { return dlg.GetDlgItem(id)->IsWindowVisible(); }
  // Takes position and size, as dialog templates do, but converts edges: 134, 58, 64, 14 becomes
  // 134 to 198 across and 58 to 72 down.
  static Rect Dlu(int16_t x, int16_t y, int16_t cx, int16_t cy) {
    return DialogUnitsToPixels({x, y, x + cx, y + cy});
  }
};

}  // namespace

TEST_F(MessageDialog, AQuestionShowsBoldUnderTheMessage) {
  CMsgDlg dlg(nullptr);
  dlg.title = "Lumitrac 5";
  dlg.message = "The image has changed.";
  dlg.question = "Do you want to save it?";
  dlg.okCaption = "&Save";
  h.ScriptDialog([&](Wnd& w) {
    EXPECT_EQ(w.GetWindowText(), "Lumitrac 5");
    EXPECT_EQ(w.GetDlgItemText(IDC_MSG_TEXT), "The image has changed.");
    EXPECT_EQ(w.GetDlgItemText(IDC_MSG_QUESTION), "Do you want to save it?");
    EXPECT_EQ(w.GetDlgItem(IDC_MSG_QUESTION)->GetFont()->Desc().weight, FW_BOLD);
    EXPECT_EQ(w.GetDlgItemText(IDOK), "&Save");
    EXPECT_TRUE(Shown(w, IDOK));
    EXPECT_TRUE(Shown(w, IDCANCEL));
    EXPECT_TRUE(Shown(w, IDC_MSG_QUESTION));
    EXPECT_FALSE(Shown(w, IDC_YES_FOR_ALL));
    // Checked apart from visibility, because hiding a window does not disable it.
    EXPECT_FALSE(w.GetDlgItem(IDC_YES_FOR_ALL)->IsWindowEnabled());
    EXPECT_FALSE(Shown(w, IDC_MSG_CHECK1));
    // With a question present nothing moves: OK keeps its place, and the client area is the full
    // 260 by 79 units.
    EXPECT_EQ(Place(w, IDOK), Dlu(134, 58, 64, 14));
    EXPECT_EQ(w.GetClientRect(), Dlu(0, 0, 260, 79));
    h.ClickButton(w, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(MessageDialog, WithoutAQuestionTheButtonsMoveUpAndTheDialogShrinks) {
  CMsgDlg dlg(nullptr);
  dlg.message = "Color bitmap fonts may cause problems on certain MacOS versions. Use them carefully.";
  h.ScriptDialog([&](Wnd& w) {
    // The question line's height in pixels is the one distance used throughout: both buttons rise
    // by it and the client area loses it.
    const int32_t line = Dlu(34, 42, 219, 8).Height();
    EXPECT_FALSE(Shown(w, IDC_MSG_QUESTION));
    Rect ok = Dlu(134, 58, 64, 14), cancel = Dlu(203, 58, 50, 14);
    ok.Offset(0, -line);
    cancel.Offset(0, -line);
    EXPECT_EQ(Place(w, IDOK), ok);
    EXPECT_EQ(Place(w, IDCANCEL), cancel);
    EXPECT_EQ(w.GetClientRect().Height(), Dlu(0, 0, 260, 79).Height() - line);
    h.ClickButton(w, IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(MessageDialog, AnOkOnlyBoxShowsOneButtonAtCancelsPlace) {
  CMsgDlg dlg(nullptr);
  dlg.message = "Cannot read from the file.";
  // The empty caption alone asks for the OK-only form; the dialog itself sets showCancel to 0, as
  // checked at the end.
  dlg.cancelCaption.clear();
  h.ScriptDialog([&](Wnd& w) {
    EXPECT_FALSE(Shown(w, IDCANCEL));
    EXPECT_TRUE(Shown(w, IDOK));
    // At Cancel's right edge (and up by the missing question line).
    Rect ok = Dlu(134, 58, 64, 14);
    // OK is aligned by its right edge and keeps its width. In dialog units, Cancel ends at 203 +
    // 50 = 253 and OK at 134 + 64 = 198, so OK moves 55 to the right.
    ok.Offset(Dlu(203, 58, 50, 14).right - ok.right, -Dlu(34, 42, 219, 8).Height());
    EXPECT_EQ(Place(w, IDOK), ok);
    h.ClickButton(w, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.showCancel, 0);
}

TEST_F(MessageDialog, OnlyYesForAllWhenBothCaptionsAreEmpty) {
  CMsgDlg dlg(nullptr);
  // Each empty caption removes its button, which leaves showYesForAll to supply the one way out
  // that the script clicks.
  dlg.okCaption.clear();
  dlg.cancelCaption.clear();
  dlg.showYesForAll = 1;
  h.ScriptDialog([&](Wnd& w) {
    EXPECT_FALSE(Shown(w, IDOK));
    EXPECT_FALSE(Shown(w, IDCANCEL));
    EXPECT_TRUE(Shown(w, IDC_YES_FOR_ALL));
    EXPECT_TRUE(w.GetDlgItem(IDC_YES_FOR_ALL)->IsWindowEnabled());
    EXPECT_EQ(w.GetDlgItemText(IDC_YES_FOR_ALL), "Yes for &all");
    h.ClickButton(w, IDC_YES_FOR_ALL);
  });
  EXPECT_EQ(dlg.DoModal(), 6);
}

TEST_F(MessageDialog, CheckBoxesReportBackWhateverEndsTheDialog) {
  // WM_CLOSE counts as Cancel. The check box is expected back in all four rows, so its state must
  // be saved on Cancel too, not just on OK.
  struct Case {
    const char* how;
    int32_t result;
  } cases[] = {{"ok", IDOK}, {"cancel", IDCANCEL}, {"yes for all", 6}, {"close", IDCANCEL}};
  for (const Case& c : cases) {
    CMsgDlg dlg(nullptr, IDD_MESSAGE_CHECK);
    dlg.message = "Replace the glyph?";
    dlg.question = "It has an outline.";
    dlg.check1Caption = "Do not ask again";
    dlg.showYesForAll = 1;
    h.ScriptDialog([&](Wnd& w) {
      EXPECT_TRUE(Shown(w, IDC_MSG_CHECK1));
      EXPECT_EQ(w.GetDlgItemText(IDC_MSG_CHECK1), "Do not ask again");
      // Turns the box from 0 to 1 before the dialog ends; check2 is left alone and must come back
      // as 0.
      h.ClickButton(w, IDC_MSG_CHECK1);
      const std::string how = c.how;
      if (how == "ok") h.ClickButton(w, IDOK);
      else if (how == "cancel") h.ClickButton(w, IDCANCEL);
      else if (how == "yes for all") h.ClickButton(w, IDC_YES_FOR_ALL);
      else w.SendMessage(WM_CLOSE);
    });
    EXPECT_EQ(dlg.DoModal(), c.result) << c.how;
    EXPECT_EQ(dlg.check1, 1) << c.how;
    EXPECT_EQ(dlg.check2, 0) << c.how;
  }
}

TEST_F(MessageDialog, CheckBoxesStartFromTheirFieldsEachItsOwn) {
  // The rows with a single 1 would expose swapped fields, and {1, 1} a box that clears the other.
  struct Case {
    int32_t check1, check2;
  } cases[] = {{1, 0}, {0, 1}, {1, 1}};
  for (const Case& c : cases) {
    CMsgDlg dlg(nullptr, IDD_MESSAGE_CHECK);
    dlg.message = "Replace the glyph?";
    dlg.check1Caption = "Do not ask again";
    dlg.check1 = c.check1;
    // check2 gets no caption, so its box stays hidden, yet its value must make the round trip
    // through the dialog unchanged.
    dlg.check2 = c.check2;
    h.ScriptDialog([&](Wnd& w) {
      EXPECT_EQ(w.IsDlgButtonChecked(IDC_MSG_CHECK1), c.check1);
      EXPECT_EQ(w.IsDlgButtonChecked(IDC_MSG_CHECK2), c.check2);  // hidden, yet loaded
      h.ClickButton(w, IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.check1, c.check1);
    EXPECT_EQ(dlg.check2, c.check2);
  }
}

TEST_F(MessageDialog, IconsComeFromTheirResourcesAndTheTemplateKeepsItsOwn) {
  for (int32_t id : {IDI_ATTENTION, 426, 427, 428}) {
    CMsgDlg dlg(nullptr);
    dlg.iconId = id;
    h.ScriptDialog([&](Wnd& w) {
      auto* s = dynamic_cast<Static*>(w.GetDlgItem(IDC_MSG_ICON));
      ASSERT_TRUE(s);
      EXPECT_EQ(s->GetIcon(), LoadResourcePicture(static_cast<uint32_t>(id), ImageKind::icon)) << id;
      // Needed beside the comparison, which would also hold if both pictures were null.
      EXPECT_TRUE(s->GetIcon()) << id;
      h.ClickButton(w, IDOK);
    });
    dlg.DoModal();
  }
}
