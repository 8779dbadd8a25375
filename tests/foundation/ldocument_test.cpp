/*
 * Drives a document through closing with a prompt, the file commands and lookup by path. TestDoc
 * replaces saving and reverting with preset outcomes and counters, while ScriptedPrompter supplies
 * the answers and logs the questions. An answer has to be queued before the call that asks for it.
 */
#include "foundation/ldocument.h"

#include <gtest/gtest.h>

#include "foundation/errors.h"
#include "platform/core/user_prompt.h"

namespace {

// A document whose save and save-as outcomes the test sets; it records what was asked.
class TestDoc : public LSingleDoc {
public:
  explicit TestDoc(bool* destroyed = nullptr) : destroyed_(destroyed) {}
  ~TestDoc() override {
    if (destroyed_) *destroyed_ = true;
  }
  bool Save() override {
    // Counted before a possible throw, so a failed attempt shows up too.
    ++saves;
    if (saveThrows) throw LException(ErrCode::kWriteError);
    return saveWorks;
  }
  bool SaveAs(std::string& path, int32_t) override {
    ++saveAses;
    path = "/chosen";
    return saveAsWorks;
  }
  void Revert() override { ++reverts; }

  bool saveWorks = true, saveThrows = false, saveAsWorks = true;
  int saves = 0, saveAses = 0, reverts = 0;

private:
  // Points to a flag outside the document, because the object itself can't be inspected after it
  // is destroyed. It is null for documents that live on the stack.
  bool* destroyed_;
};

// Makes the document on the heap, since a successful CloseWithPrompt destroys it; the caller
// deletes it only if it stays open. A document with a path but hasFile false counts as never
// saved.
TestDoc* NewDoc(bool* destroyed, bool dirty, bool hasFile, const std::string& path = "/docs/a.png") {
  auto* d = new TestDoc(destroyed);
  d->SetFile(std::make_unique<LFile>(path));
  d->SetDirty(dirty);
  d->SetHasFile(hasFile);
  return d;
}

}  // namespace

TEST(LDocument, CloseWithPromptKeepsChangesUnlessSavedOrDiscarded) {
  plat::ScriptedPrompter prompts;
  bool gone = false;
  NewDoc(&gone, false, true)->CloseWithPrompt(0, 2);  // clean: no question
  EXPECT_TRUE(gone);
  EXPECT_TRUE(prompts.Asked().empty());

  struct Case { int answer; bool hasFile, saveWorks, saveThrows, saveAsWorks; bool closed; int saves, saveAses; };
  // Yes leads to Save when there is a file and to SaveAs when there is none, and the document
  // closes only if that call succeeds. No closes it without saving, and cancel keeps it open.
  const Case cases[] = {
      {plat::IDCANCEL, true, true, false, true, false, 0, 0},
      {plat::IDNO, true, true, false, true, true, 0, 0},
      {plat::IDYES, true, true, false, true, true, 1, 0},
      {plat::IDYES, true, false, false, true, false, 1, 0},  // a failed save keeps it
      {plat::IDYES, false, true, false, true, true, 0, 1},
      {plat::IDYES, false, true, false, false, false, 0, 1},
  };
  for (const auto& c : cases) {
    gone = false;
    TestDoc* d = NewDoc(&gone, true, c.hasFile);
    d->saveWorks = c.saveWorks;
    d->saveAsWorks = c.saveAsWorks;
    prompts.Answer(c.answer);
    EXPECT_EQ(d->CloseWithPrompt(0, 2), c.closed ? 1 : 0) << c.answer;
    EXPECT_EQ(gone, c.closed);
    // The counters live in the document, so they can be read only in the cases where it stays
    // open.
    if (!gone) {
      EXPECT_EQ(d->saves, c.saves);
      EXPECT_EQ(d->saveAses, c.saveAses);
      EXPECT_TRUE(d->IsDirty());
      delete d;
    }
  }
  // The log grows over the whole loop: its front comes from the first case, which has a file, and
  // its back from the last, which has none.
  EXPECT_EQ(prompts.Asked().front().text, "/docs/a.png");
  EXPECT_EQ(prompts.Asked().back().text, "");  // never saved: no name yet
  EXPECT_EQ(prompts.Asked().back().id, 2u);

  gone = false;
  TestDoc* d = NewDoc(&gone, true, true);
  d->saveThrows = true;
  prompts.Answer(plat::IDYES);
  // The exception passes through to the caller, and the document must survive it, so the test
  // still has to delete it.
  EXPECT_THROW(d->CloseWithPrompt(0, 2), LException);
  EXPECT_FALSE(gone);
  delete d;
}

TEST(LDocument, CommandsAndTheirStates) {
  plat::ScriptedPrompter prompts;
  TestDoc d;
  d.SetFile(std::make_unique<LFile>("/docs/x.png"));
  // Uses a fresh CmdUI for each query, so an earlier state can't show through.
  auto enabled = [&](uint32_t id) {
    plat::CmdUI ui(id);
    d.UpdateCommand(ui);
    return ui.IsEnabled();
  };
  EXPECT_FALSE(enabled(kCmdRevert));  // never saved
  EXPECT_TRUE(enabled(kCmdFileSave));
  EXPECT_TRUE(enabled(kCmdFileSaveAs));
  EXPECT_EQ(d.HandleCommand(kCmdFileSave, 0), 1);  // no file yet: Save As
  EXPECT_EQ(d.saveAses, 1);
  d.SetHasFile(true);
  EXPECT_FALSE(enabled(kCmdRevert));  // no changes
  EXPECT_FALSE(enabled(kCmdFileSave));
  d.SetDirty(true);
  EXPECT_TRUE(enabled(kCmdRevert));
  EXPECT_TRUE(d.IsModified());
  d.SetModifiedFlag(false);  // the framework's flag is another thing
  EXPECT_TRUE(d.IsModified());
  d.HandleCommand(kCmdFileSave, 0);
  EXPECT_EQ(d.saves, 1);
  plat::CmdUI other(4242);
  d.UpdateCommand(other);
  // For an unknown command the document leaves the state untouched, which differs from disabling
  // it, and HandleCommand returns 0.
  EXPECT_FALSE(other.WasEnableSet());
  EXPECT_EQ(d.HandleCommand(4242, 0), 0);

  // The answers are used in order: the first Revert gets 7 and leaves the count at 0, the second
  // gets 1 and raises it to 1.
  prompts.Answer(7);  // no
  prompts.Answer(1);  // yes
  d.HandleCommand(kCmdRevert, 0);
  EXPECT_EQ(d.reverts, 0);
  d.HandleCommand(kCmdRevert, 0);
  EXPECT_EQ(d.reverts, 1);
  EXPECT_EQ(prompts.Asked()[0].text,
            "Revert command will discard all changes made since last save and reopen \"/docs/x.png\". Do you "
            "want to discard the changes in document?");
  EXPECT_EQ(prompts.Asked()[0].id, kStrAppTitle);
  EXPECT_EQ(prompts.Asked()[0].style, 0x24u);
}

TEST(LDocument, FoundByExactPathAndUsedByTheSameFile) {
  TestDoc a, b, none;
  a.SetFile(std::make_unique<LFile>("/d/Sheet.png"));
  b.SetFile(std::make_unique<LFile>("/d/sheet.png"));
  // The lookup works although SetHasFile was not called on either document, whereas GetDisplayName
  // below stays empty until it is. The lookup takes letter case exactly, and UsesFile also sees
  // through the "./" in a path.
  EXPECT_EQ(FindDocumentByPath("/d/sheet.png"), &b);
  EXPECT_EQ(FindDocumentByPath("/d/Sheet.png"), &a);
  EXPECT_EQ(FindDocumentByPath("/d/SHEET.png"), nullptr);
  EXPECT_TRUE(a.UsesFile("/d/./Sheet.png"));
  EXPECT_FALSE(a.UsesFile("/d/sheet.png"));
  EXPECT_FALSE(none.UsesFile("/d/Sheet.png"));
  std::string name = "x";
  a.GetDisplayName(name);
  EXPECT_EQ(name, "");  // no file to show until it has one
  a.SetHasFile(true);
  a.GetDisplayName(name);
  EXPECT_EQ(name, "/d/Sheet.png");
  // Compared relative to a starting count, because the documents above are in the list already.
  // Construction adds an entry and destruction removes it.
  auto count = LDocument::DocumentList().GetCount();
  { TestDoc c; EXPECT_EQ(LDocument::DocumentList().GetCount(), count + 1); }
  EXPECT_EQ(LDocument::DocumentList().GetCount(), count);
}
