// The export's dialogs under the harness: their fields in and out, the tracing options asked
// from the export dialog, and the target list with the choice kept between runs.
#include <gtest/gtest.h>

#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/actions/font_action.h"
#include "bitmapfont/actions/font_parameters.h"
#include "fontfiles/dialogs/fontfiles_dialogs_res.h"
#include "fontfiles/dialogs/fontfiles_dialogs_resources.h"
#include "fontfiles/dialogs/kv_dialogs.h"
#include "fontfiles/link/font_list_source.h"
#include "platform/test/harness.h"
#include "platform/ui/controls.h"
#include "tracing_answer.h"

using namespace plat;

namespace {

// Runs the export dialog and the target dialog with scripted clicks and checks what they leave
// behind: their own fields, the tracing options passed in, and the static target selection. Each
// test queues its script with ScriptDialog before DoModal, because the script works on the open
// dialog, and reads the results once DoModal has returned. The resources are installed before each
// test and removed after it, and the font dialog values are reset so that one test's answers do
// not become the next one's starting point.
class KorvaneDialogs : public ::testing::Test {
protected:
  test::Harness h;
  void SetUp() override { InstallFontfilesDialogsResources(); }
  void TearDown() override {
    RemoveFontfilesDialogsResources();
    ResetFontDialogValues();
  }
};

TEST_F(KorvaneDialogs, ExportDialogExchangesItsFieldsAndAsksTheTracingOptions) {
  CBmpFont font;
  CFontAction action(1, &font, -1);
  TRACEOPTIONS options;
  TracingAnswer tracing;
  {
    CKorvaneExportDialog dlg(&action, &options, nullptr);
    // Choice 2 must open with the existing-only button checked; the script's click on always-trace
    // then turns it into 1 on OK.
    dlg.outlineChoice = 2;
    h.ScriptDialog([&](Wnd& w) {
      EXPECT_EQ(w.GetWindowText(), "Export as Outline Font");
      EXPECT_EQ(w.IsDlgButtonChecked(IDC_KV_EXISTING_ONLY), 1);
      EXPECT_EQ(w.IsDlgButtonChecked(IDC_KV_DONT_ASK), 0);
      h.ClickButton(w, IDC_KV_ALWAYS_TRACE);
      h.ClickButton(w, IDC_KV_DONT_ASK);
      h.ClickButton(w, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.outlineChoice, 1);
    EXPECT_EQ(dlg.dontAsk, 1);
  }
  {
    // The tracing options set the don't-ask box; Cancel still hands the fields back.
    CKorvaneExportDialog dlg(&action, &options, nullptr);
    dlg.outlineChoice = 0;
    h.ScriptDialog([&](Wnd& w) {
      h.ClickButton(w, IDC_KV_TRACE_OPTIONS);
      EXPECT_EQ(w.IsDlgButtonChecked(IDC_KV_DONT_ASK), 1);
      h.ClickButton(w, IDC_KV_EXISTING_ONLY);
      h.ClickButton(w, IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // The script had clicked existing-only, which would be 2, so 0 shows that Cancel kept the
    // starting choice, while the don't-ask flag set through the tracing options stays.
    EXPECT_EQ(dlg.outlineChoice, 0);
    EXPECT_EQ(dlg.dontAsk, 1);
  }
  // One entry for two dialogs: the first, where only the radio button and the box were clicked,
  // must not have asked for the tracing options.
  EXPECT_EQ(tracing.asked, std::vector<FontDialog>{FontDialog::tracingOptions});
  EXPECT_EQ(tracing.askedFor, &action);
  EXPECT_EQ(tracing.startedWith, 0);
  EXPECT_EQ(options.Tolerance, 5);
}

// A target dialog over a list of given names.
class FixedFonts : public CFontListSource {
public:
  explicit FixedFonts(std::vector<std::string> names) : names_(std::move(names)) {}
  int32_t Fill() override { return 0; }
  int32_t GetCount() override { return static_cast<int32_t>(names_.size()); }
  const char* GetFontName(int32_t i) override {
    return i >= 0 && i < GetCount() ? names_[static_cast<size_t>(i)].c_str() : nullptr;
  }
  // The font index equals the position in the list, so a test can derive the expected fontIndex
  // from the order of its names.
  int32_t GetFontIndex(int32_t i, int32_t) override { return i >= 0 && i < GetCount() ? i : -1; }

private:
  std::vector<std::string> names_;
};

class TargetDialog : public CKorvaneTargetDialog {
public:
  explicit TargetDialog(std::vector<std::string> names)
      : CKorvaneTargetDialog(nullptr), names_(std::move(names)) {}
  // Hands out a copy of the names, so the dialog keeps its own and can build the list again.
  std::unique_ptr<CFontListSource> MakeFontList() override { return std::make_unique<FixedFonts>(names_); }

private:
  std::vector<std::string> names_;
};

TEST_F(KorvaneDialogs, TargetDialogListsTheEditorFontsAndKeepsTheChoiceWithinTheList) {
  // The stored selection is the combo index plus one: 1 stands for entry 0, "New font...", and
  // choosing entry 3 stores 4.
  CKorvaneTargetDialog::Selection() = 1;
  {
    TargetDialog dlg({"Alpha", "Beta", "Gamma"});
    h.ScriptDialog([&](Wnd& w) {
      ASSERT_EQ(dlg.Combo().GetCount(), 4);
      EXPECT_EQ(dlg.Combo().GetLBText(0), "New font...");
      EXPECT_EQ(dlg.Combo().GetLBText(3), "Gamma");
      EXPECT_EQ(dlg.Combo().GetCurSel(), 0);
      EXPECT_TRUE(dlg.Combo().IsWindowEnabled());
      dlg.Combo().SetCurSel(3);
      h.ClickButton(w, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(CKorvaneTargetDialog::Selection(), 4);
    ASSERT_NE(dlg.GetSelectedTarget(), nullptr);
    EXPECT_STREQ(dlg.GetSelectedTarget()->name, "Gamma");
    EXPECT_EQ(dlg.GetSelectedTarget()->fontIndex, 2);
  }
  {
    // Two fonts now: the last one stays chosen.
    TargetDialog dlg({"Alpha", "Beta"});
    h.ScriptDialog([&](Wnd& w) {
      // The stored 4 means entry 3, but "New font..." and two fonts end at entry 2, so the choice
      // is pulled back to "Beta", font index 1.
      EXPECT_EQ(dlg.Combo().GetCurSel(), 2);
      h.ClickButton(w, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(CKorvaneTargetDialog::Selection(), 3);
    EXPECT_EQ(dlg.GetSelectedTarget()->fontIndex, 1);
  }
  {
    TargetDialog dlg({"Alpha"});
    h.ScriptDialog([&](Wnd& w) {
      dlg.Combo().SetCurSel(0);
      h.ClickButton(w, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // A null target is how the dialog says "New font...", so callers must test it before reading
    // the index.
    EXPECT_EQ(dlg.GetSelectedTarget(), nullptr);
  }
  {
    // With no fonts only "New font..." remains and the combo is disabled; the stale 2 drops to 1
    // even though the dialog is cancelled.
    CKorvaneTargetDialog::Selection() = 2;
    TargetDialog dlg({});
    h.ScriptDialog([&](Wnd& w) {
      EXPECT_EQ(dlg.Combo().GetCount(), 1);
      EXPECT_FALSE(dlg.Combo().IsWindowEnabled());
      h.ClickButton(w, IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(CKorvaneTargetDialog::Selection(), 1);
  }
}

}  // namespace
