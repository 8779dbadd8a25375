// Document base classes: a dirty flag and a has-file flag beside the framework's document,
// the prompts for closing a changed document and for reverting it, the Save, Save As and
// Revert commands, and a list of every live document. LSingleDoc is bound to one file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/lfile.h"
#include "foundation/tarray.h"
#include "platform/core/cmd_ui.h"
#include "platform/core/document.h"

inline constexpr uint32_t kCmdRevert = 32888;
inline constexpr uint32_t kCmdFileSave = 57603;
inline constexpr uint32_t kCmdFileSaveAs = 57604;
inline constexpr uint32_t kStrAppTitle = 51566;  // "Lumitrac 5"

class LDocument : public plat::Document {
public:
  LDocument();   // joins the list of documents
  ~LDocument() override;  // leaves it

  // The dirty flag, not the framework's modified flag.
  bool IsModified() const override { return dirty_; }
  bool IsDirty() const { return dirty_; }
  void SetDirty(bool dirty) { dirty_ = dirty; }
  bool HasFile() const { return hasFile_; }
  void SetHasFile(bool hasFile) { hasFile_ = hasFile; }

  virtual void Destroy() { delete this; }
  // Asks the save-or-close question for a dirty document (kind: 0 font, 1 project, 2 image)
  // and destroys the document unless the user cancels or the save fails. Answers 1 when it
  // was destroyed.
  virtual int32_t CloseWithPrompt(int32_t reserved, int32_t dialogKind);
  // True when the document was written; a failed save returns false or throws.
  virtual bool Save() = 0;
  // Answers whether it saved; path receives the chosen path.
  virtual bool SaveAs(std::string& path, int32_t reserved) = 0;
  virtual void GetDisplayName(std::string& out) const = 0;
  // 1 when the command was handled.
  virtual int32_t HandleCommand(uint32_t command, int32_t reserved);
  virtual void UpdateCommand(plat::CmdUI& ui);
  virtual void Revert() = 0;
  virtual bool GetFilePath(std::string& out) const;
  // The derived document's frame window, owned by the window layer.
  virtual void* GetFrame() const { return nullptr; }

  bool ConfirmRevert();

  // Every live document, in order of construction.
  static TArray<LDocument*>& DocumentList();

private:
  bool dirty_ = false;
  bool hasFile_ = false;
};

// The first document whose file path equals the path byte for byte; null when none.
LDocument* FindDocumentByPath(const std::string& path);

class LSingleDoc : public LDocument {
public:
  LSingleDoc() = default;
  ~LSingleDoc() override = default;  // deletes its file

  void GetDisplayName(std::string& out) const override;
  bool GetFilePath(std::string& out) const override;
  virtual int32_t AnswerOne(int32_t) { return 1; }
  // Whether this document's file is the one at the path (SamePath).
  virtual bool UsesFile(const std::string& path) const;

  LFile* GetFile() const { return file_.get(); }
  void SetFile(std::unique_ptr<LFile> file) { file_ = std::move(file); }

private:
  std::unique_ptr<LFile> file_;
};
