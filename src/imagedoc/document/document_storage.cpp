/*
 * Keeps the registry of file formats and picks the format for opening and saving. Each manager
 * owns a list of storages and enters itself in a shared list, over which the open filter and the
 * lookup by extension run. Searches take the first storage that fits, so the order of adding is
 * the order of preference. For the file dialogs, a filter list is built from the storages that
 * match the flags, and its rows are turned into filter text and back into a type. A save goes from
 * that type to the storage, which is asked whether it can handle the document before it writes.
 */
#include "imagedoc/document/document_storage.h"

#include <algorithm>
#include <filesystem>

#include "foundation/ldocument.h"
#include "platform/core/file.h"
#include "platform/core/string_table.h"
#include "platform/core/text.h"
#include "platform/core/user_prompt.h"

namespace {

// Being local to the function, the list is made on first use, so a manager built during static
// initialisation can already register. It is complete before that manager's constructor ends, and
// so outlives a static manager.
std::vector<CStorageManager*>& ManagerList() {
  static std::vector<CStorageManager*> list;
  return list;
}

SaveDialogHook& SaveDialog() {
  static SaveDialogHook hook;
  return hook;
}

// Not an owner; the manager's destructor clears it when it points to that manager.
CStorageManager* gImageConverters = nullptr;

// The extension of a path: from its last '.' in the file name on, lower-cased; empty when none.
std::string ExtensionOf(const std::string& path) {
  // The file name is cut out first, so a dot in a folder does not count: "v1.2/scan" has no
  // extension, and "a.tar.GZ" gives ".gz".
  std::string name = std::filesystem::path(path).filename().string();
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : plat::AsciiLowered(name.substr(dot));
}

// A name too short to compare is given the benefit of the doubt.
bool MayEndWithExtension(const CDocumentStorage& s, const std::string& path) {
  if (s.GetReadExtensions().empty()) return true;
  // The size test also protects the subtraction, which would wrap around for an extension longer
  // than the path.
  for (const std::string& e : s.GetReadExtensions())
    if (e.size() >= path.size() || plat::EqualNoCase(std::string_view(path).substr(path.size() - e.size()), e))
      return true;
  return false;
}

}  // namespace

CStorageManager* ImageConverters() { return gImageConverters; }
void SetImageConverters(CStorageManager* manager) { gImageConverters = manager; }
void SetSaveDialogHook(SaveDialogHook hook) { SaveDialog() = std::move(hook); }

int32_t ShowConverterMessage(const std::string& text, uint32_t flags) {
  return plat::ShowMessageDlg(0, text, kStrAppCaption, flags);
}

// A length beyond the end gives the whole path.
std::string CutPath(const std::string& path, size_t length) { return path.substr(0, length); }

// Converters.

CDocumentStorage::CDocumentStorage(uint32_t nameId, uint32_t extensionId, uint32_t type, uint32_t flags)
    : CDocumentStorage(plat::LoadStringResource(nameId).value_or(""),
                       plat::LoadStringResource(extensionId).value_or(""), type, flags) {}

CDocumentStorage::CDocumentStorage(std::string name, std::string extension, uint32_t type, uint32_t flags)
    : name_(std::move(name)), extension_(plat::AsciiLowered(extension)), type_(type), flags_(flags) {
  // With an empty extension the read list stays empty. Such a storage is never found by extension,
  // and a file name is no obstacle to it in FindStorageForFile.
  if (!extension_.empty()) readExtensions_.push_back(extension_);
}

void CDocumentStorage::AddReadExtension(const std::string& extension) {
  const std::string lowered = plat::AsciiLowered(extension);
  // The list holds each extension once, in lower case, with the storage's own extension first.
  if (!lowered.empty() && !HasExtension(lowered)) readExtensions_.push_back(lowered);
}

bool CDocumentStorage::HasExtension(const std::string& extension) const {
  for (const std::string& e : readExtensions_)
    if (plat::EqualNoCase(e, extension)) return true;
  return false;
}

// The defaults accept every document but recognise no file, so a storage that is to be found by
// content must override Identify.
int32_t CDocumentStorage::CanHandle(uint32_t, LDocument*) { return 1; }

int32_t CDocumentStorage::Identify(const std::string&) { return 0; }

LDocument* CDocumentStorage::Open(CStorageManager*, const std::string& path) {
  SetPath(path);
  return nullptr;
}

// SaveDocument reads 0 as success, so a storage with the save flag has to override this to write
// anything.
int32_t CDocumentStorage::Save(const std::string&, LDocument*) { return 0; }

void CDocumentStorage::SetPath(const std::string& path) {
  path_ = path;
  std::filesystem::path p(path);
  fileName_ = p.stem().string() + p.extension().string();
}

// Filter lists.

CStorageFilterList::CStorageFilterList(const CStorageManager& manager, uint32_t flags, LDocument* document) {
  Build(manager, flags, document, nullptr);
}

CStorageFilterList::CStorageFilterList(const CStorageManager& manager, uint32_t flags, uint32_t group) {
  Build(manager, flags, nullptr, &group);
}

void CStorageFilterList::Build(const CStorageManager& manager, uint32_t flags, LDocument* document,
                               const uint32_t* group) {
  // A list counts as one for opening unless the save or the other flag is asked for. This also
  // decides whether a row shows all read extensions or only the one used for writing.
  forOpening_ = (flags & (StorageFlag::save | StorageFlag::other)) == 0;
  // This row has no storage, which is why the loops over the rows test for one. It also moves the
  // storages of an opening list down to row 2 and on.
  if (forOpening_) Append(SSTARec{nullptr, kTypeAll});
  for (int32_t i = 0; i < manager.GetCount(); ++i) {
    CDocumentStorage* s = manager.StorageAt(i);
    // One shared flag bit is enough. Without a document, CanHandle is not asked and the storage
    // stays in.
    if ((s->GetFlags() & flags) == 0) continue;
    if (group && s->GetGroup() != *group) continue;
    if (document && !s->CanHandle(flags, document)) continue;
    Append(SSTARec{s, s->GetType()});
  }
}

std::vector<std::string> CStorageFilterList::ExtensionsOf(const CDocumentStorage& storage) const {
  if (forOpening_) return storage.GetReadExtensions();
  return {storage.GetExtension()};
}

void CStorageFilterList::AppendFilterString(std::string& text) const {
  for (int32_t i = 1; i <= static_cast<int32_t>(GetCount()); ++i) {
    const CDocumentStorage* s = ItemAt(i)->storage;
    if (!s) continue;
    std::string patterns;
    // A storage named "Picture" with .jpg and .jpeg gives "Picture (*.jpg;*.jpeg)|*.jpg;*.jpeg|".
    // The closing bar lets further entries, also from other managers, be appended directly.
    for (const std::string& e : ExtensionsOf(*s)) patterns += (patterns.empty() ? "*" : ";*") + e;
    text += s->GetName() + " (" + patterns + ")|" + patterns + "|";
  }
}

void CStorageFilterList::AppendPatterns(std::string& text) const {
  for (int32_t i = 1; i <= static_cast<int32_t>(GetCount()); ++i) {
    const CDocumentStorage* s = ItemAt(i)->storage;
    if (!s) continue;
    for (const std::string& e : ExtensionsOf(*s)) {
      const std::string pattern = "*" + e;
      // Both sides are wrapped in semicolons so that only whole patterns match; otherwise "*.tif"
      // would be found inside "*.tiff" and left out. The text may already hold the patterns of
      // other managers, so duplicates among them go too.
      if ((";" + text + ";").find(";" + pattern + ";") != std::string::npos) continue;
      if (!text.empty()) text += ';';
      text += pattern;
    }
  }
}

uint32_t CStorageFilterList::TypeForExtension(const std::string& extension) const {
  for (int32_t i = 1; i <= static_cast<int32_t>(GetCount()); ++i) {
    const SSTARec* r = ItemAt(i);
    // The comparison uses the read extensions, also in a list for saving, so a typed alternative
    // extension finds its format. 0 means no row has it.
    if (r->storage && r->storage->HasExtension(extension)) return r->type;
  }
  return 0;
}

std::string CStorageFilterList::ExtensionForType(uint32_t type) const {
  for (int32_t i = 1; i <= static_cast<int32_t>(GetCount()); ++i) {
    const SSTARec* r = ItemAt(i);
    if (r->storage && r->type == type) return r->storage->GetExtension();
  }
  return {};
}

void CStorageFilterList::MoveTypeToFront(uint32_t type) {
  for (int32_t i = 1; i <= static_cast<int32_t>(GetCount()); ++i) {
    if (ItemAt(i)->type != type) continue;
    // The row is copied first, because the pointer refers to the list's own storage, which the
    // removal changes. The return matters as well: the rows have shifted, and the loop must not go
    // on.
    SSTARec row = *ItemAt(i);
    RemoveItems(1, i);
    InsertItems(1, 1, &row);
    return;
  }
}

uint32_t CStorageFilterList::TypeOfRow(int32_t row) const {
  // Rows count from 1. A row outside the list and a row without a storage both give 0, no type.
  if (row < 1 || row > static_cast<int32_t>(GetCount())) return 0;
  return ItemAt(row)->storage ? ItemAt(row)->type : 0;
}

// The registry.

CStorageManager::CStorageManager() { ManagerList().push_back(this); }

CStorageManager::~CStorageManager() {
  // The manager owns its storages, so pointers handed out by the find methods and CollectGroup end
  // with it.
  for (CDocumentStorage* s : storages_) delete s;
  auto& list = ManagerList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (gImageConverters == this) gImageConverters = nullptr;
}

const std::vector<CStorageManager*>& CStorageManager::Managers() { return ManagerList(); }

void CStorageManager::AddStorage(CDocumentStorage* storage) {
  // Takes ownership; null is ignored. The same storage must not be added twice, as the destructor
  // would delete it twice.
  if (storage) storages_.push_back(storage);
}

CDocumentStorage* CStorageManager::FindStorageByType(uint32_t type, uint32_t flags) const {
  for (CDocumentStorage* s : storages_)
    if ((s->GetFlags() & flags) != 0 && s->IsType(type)) return s;
  return nullptr;
}

CDocumentStorage* CStorageManager::FindStorageForFile(const std::string& path) const {
  for (CDocumentStorage* s : storages_) {
    if ((s->GetFlags() & StorageFlag::open) == 0) continue;
    // The name is compared before Identify, which may have to read the file. Only a result of
    // exactly 1 counts as recognised.
    if (s->RequiresExtension() && !MayEndWithExtension(*s, path)) continue;
    if (s->Identify(path) == 1) {
      // The storage found already carries the path when it is returned.
      s->SetPath(path);
      return s;
    }
  }
  return nullptr;
}

// Goes by the extension alone, over the storages of all managers, and does not look into the file.
// A path that does not exist is unknown even when its extension is known.
uint32_t CStorageManager::GetTypeForFile(const std::string& path) {
  if (!plat::PathExists(path)) return kTypeUnknown;
  std::string ext = ExtensionOf(path);
  if (ext.empty()) return kTypeUnknown;
  for (CStorageManager* m : ManagerList())
    for (CDocumentStorage* s : m->storages_)
      if (s->HasExtension(ext)) return s->GetType();
  return kTypeUnknown;
}

int32_t CStorageManager::SaveDocument(const std::string& path, uint32_t type, LDocument* document) {
  CDocumentStorage* s = FindStorageByType(type, StorageFlag::save);
  // Ends without a message, unlike the two failures below.
  if (!s) return 0;
  if (!s->CanHandle(StorageFlag::save, document)) {
    ShowConverterMessage("This document cannot be saved as a " + s->GetName() + ".", plat::MB_ICONSTOP);
    return 0;
  }
  s->SetPath(path);
  // The meaning turns round here: a storage returns 0 for success, this method 1.
  if (s->Save(path, document) == 0) return 1;
  // A failed write must not pass for a save: the document keeps its changes and its file.
  ShowConverterMessage("Cannot write the picture file '" + path + "'.", plat::MB_ICONSTOP);
  return 0;
}

void CStorageManager::BuildFilter(std::string& filter, std::string& patterns) const {
  CStorageFilterList rows(*this, StorageFlag::open, static_cast<LDocument*>(nullptr));
  rows.AppendFilterString(filter);
  rows.AppendPatterns(patterns);
}

void CStorageManager::BuildOpenFilter(std::string& out) {
  std::string filters;
  std::string patterns;
  // All managers add to the same two strings. The combined entry needs every pattern, so it can be
  // put in front only after the loop, and it is left out when there are none.
  for (CStorageManager* m : ManagerList()) m->BuildFilter(filters, patterns);
  if (!patterns.empty()) out += "All readable files|" + patterns + "|";
  out += filters;
}

int32_t CStorageManager::SaveAsForDocument(const std::string& title, LDocument* document, SSaveAsResult& result,
                                           uint32_t& type, uint32_t flags, const std::string& defaultName) {
  CStorageFilterList rows(*this, flags, document);
  std::string name = defaultName;
  // The document's own name is used only when the caller gives none.
  if (name.empty() && document) document->GetDisplayName(name);
  return RunSaveDialog(title, rows, name, result, type, flags);
}

int32_t CStorageManager::SaveAsForGroup(const std::string& title, uint32_t group, const std::string& defaultName,
                                        SSaveAsResult& result, uint32_t& type, uint32_t flags) {
  CStorageFilterList rows(*this, flags, group);
  return RunSaveDialog(title, rows, defaultName, result, type, flags);
}

int32_t CStorageManager::RunSaveDialog(const std::string& title, CStorageFilterList& rows,
                                       const std::string& defaultName, SSaveAsResult& result, uint32_t& type,
                                       uint32_t) {
  SSaveDialogRequest request;
  request.title = title;
  // Puts the current type in row 1, which is also the last resort when the answer gives no other
  // type.
  if (type != 0) rows.MoveTypeToFront(type);
  rows.AppendFilterString(request.filter);
  request.filter += "|";
  std::string ext = rows.ExtensionForType(type);
  // The dialog gets the extension without its dot: ".lt" becomes "lt".
  request.defaultExt = ext.empty() ? ext : ext.substr(1);
  std::string name = std::filesystem::path(defaultName).filename().string();
  // Only the last extension is cut: "report.v2.lmd" is offered as "report.v2".
  size_t dot = name.rfind('.');
  request.fileName = dot == std::string::npos ? name : name.substr(0, dot);
  request.flags = 0x800006;  // hide read-only, ask before overwriting, resizable
  // Without a hook the call ends like a cancelled dialog. In both cases the result and the
  // caller's type keep their values.
  if (!SaveDialog()) return 0;
  SSaveDialogAnswer answer = SaveDialog()(request);
  if (!answer.ok || answer.path.empty()) return 0;
  result.chosen = 1;
  result.path = answer.path;
  // A typed extension no row has would give no type, and a save that could never succeed:
  // the row the user chose in the dialog decides then.
  result.type = rows.TypeForExtension(ExtensionOf(answer.path));
  // The filter index fits the row number because a list for saving has no leading row without a
  // storage.
  if (result.type == 0) result.type = rows.TypeOfRow(answer.filterIndex);
  if (result.type == 0) result.type = rows.TypeOfRow(1);
  type = result.type;
  return 1;
}

std::string CStorageManager::FindNameForType(uint32_t type) const {
  // The mask takes in the three lowest flag bits, so a storage with any of them can give its name.
  CDocumentStorage* s = FindStorageByType(type, 7);
  return s ? s->GetName() : "Unknown format";
}

CDocumentStorage* CStorageManager::FindNativeStorage() const {
  for (CDocumentStorage* s : storages_)
    if (s->IsNativeFormat() == 1) return s;
  return nullptr;
}

CDocumentStorage* CStorageManager::FindStorageForDocument(uint32_t type, LDocument* document) const {
  for (CDocumentStorage* s : storages_)
    if (s->IsType(type) && s->CanHandle(StorageFlag::other, document) == 1) return s;
  return nullptr;
}

std::vector<CDocumentStorage*> CStorageManager::CollectGroup(uint32_t group) const {
  std::vector<CDocumentStorage*> out;
  for (CDocumentStorage* s : storages_)
    if (s->GetGroup() == group) out.push_back(s);
  return out;
}

std::string CStorageManager::MakeUniqueFileName(const std::string& path) {
  if (!plat::PathExists(path)) return path;
  std::filesystem::path p(path);
  std::string stem = (p.parent_path() / p.stem()).string();
  std::string ext = p.extension().string();
  // For an existing "scan.lt" this tries "scan 1.lt", then "scan 2.lt", in the same folder until a
  // name is free. No file is created, so the name is free only at the time of the check.
  for (int32_t n = 1;; ++n) {
    std::string candidate = plat::FormatC("%s %d", stem.c_str(), n) + ext;
    if (!plat::PathExists(candidate)) return candidate;
  }
}
