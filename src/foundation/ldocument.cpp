/*
 * Keeps documents in a process-wide list from construction to destruction and drives their
 * closing, saving and reverting. The base class makes the decisions, while writing, reloading and
 * naming come from derived classes. The dirty flag decides whether closing asks a question, and
 * the has-file flag chooses between Save and SaveAs.
 */
#include "foundation/ldocument.h"

#include "platform/core/user_prompt.h"

TArray<LDocument*>& LDocument::DocumentList() {
  // Never destroyed: documents still alive at exit leave it after static destruction.
  static auto* list = new TArray<LDocument*>();
  return *list;
}

LDocument::LDocument() { DocumentList().Append(this); }

LDocument::~LDocument() { DocumentList().RemoveItem(this); }

// A clean document is destroyed without a question. Answers other than cancel and yes fall through
// to the same destruction, dropping the changes. Destroy deletes this object by default, so
// nothing after it may touch a member.
int32_t LDocument::CloseWithPrompt(int32_t, int32_t dialogKind) {
  if (IsDirty()) {
    std::string name;
    GetDisplayName(name);
    int answer = plat::AskSaveOrClose(name, static_cast<plat::SaveCloseKind>(dialogKind));
    if (answer == plat::IDCANCEL) return 0;
    if (answer == plat::IDYES) {
      std::string path;
      // A save that did not happen keeps the document and its changes.
      bool saved = HasFile() ? Save() : SaveAs(path, 0);
      if (!saved) return 0;
    }
  }
  Destroy();
  return 1;
}

int32_t LDocument::HandleCommand(uint32_t command, int32_t) {
  std::string path;
  switch (command) {
    case kCmdRevert:
      if (ConfirmRevert()) Revert();
      return 1;
    case kCmdFileSave:
      if (HasFile()) Save();
      else SaveAs(path, 0);
      return 1;
    case kCmdFileSaveAs:
      SaveAs(path, 0);
      return 1;
    default:
      return 0;
  }
}

void LDocument::UpdateCommand(plat::CmdUI& ui) {
  switch (ui.Id()) {
    case kCmdRevert: ui.Enable(IsModified() && HasFile()); break;
    case kCmdFileSave: ui.Enable(IsModified() || !HasFile()); break;
    case kCmdFileSaveAs: ui.Enable(true); break;
    default: break;
  }
}

bool LDocument::GetFilePath(std::string&) const { return false; }

bool LDocument::ConfirmRevert() {
  std::string name;
  GetDisplayName(name);
  std::string text = "Revert command will discard all changes made since last save and reopen \"" + name +
                     "\". Do you want to discard the changes in document?";
  return plat::ShowMessageDlg(0, text, kStrAppTitle, plat::MB_ICONQUESTION | plat::MB_YESNO) == plat::IDOK;
}

LDocument* FindDocumentByPath(const std::string& path) {
  auto& list = LDocument::DocumentList();
  std::string filePath;
  for (int32_t i = 1; i <= static_cast<int32_t>(list.GetCount()); ++i) {
    LDocument* doc = *list.ItemAt(i);
    // The result is tested first because a document without a path leaves an earlier document's
    // text in filePath.
    if (doc->GetFilePath(filePath) && filePath == path) return doc;
  }
  return nullptr;
}

// The name stays empty until the has-file flag is set, whereas GetFilePath answers as soon as a
// file object exists.
void LSingleDoc::GetDisplayName(std::string& out) const {
  out.clear();
  if (file_ && HasFile()) file_->GetPath(out);
}

bool LSingleDoc::GetFilePath(std::string& out) const {
  if (!file_) return false;
  file_->GetPath(out);
  return true;
}

bool LSingleDoc::UsesFile(const std::string& path) const { return file_ && SamePath(file_->GetPath(), path); }
