// Converters and their registry. Every file format the program opens or saves is a
// CDocumentStorage; a CStorageManager holds them in registration order (the order files are
// tried in), finds the one for a file on disk by its content and, where a converter asks for
// it, its extension, saves documents through the converter of a type, and builds the file
// filters of the Open and Save As dialogs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/tarray.h"

class LDocument;

// Four-character type codes, written as big-endian character constants.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8 | static_cast<uint8_t>(d);
}
inline constexpr uint32_t kTypePNG = FourCC('P', 'N', 'G', 'f');
inline constexpr uint32_t kTypeJPEG = FourCC('J', 'P', 'E', 'G');
inline constexpr uint32_t kTypeGIF = FourCC('G', 'I', 'F', ' ');
inline constexpr uint32_t kTypeTIFF = FourCC('T', 'I', 'F', 'F');
inline constexpr uint32_t kTypeEPSF = FourCC('E', 'P', 'S', 'F');
inline constexpr uint32_t kTypeNewLMD = FourCC('S', 'D', '\xa5', 'N');
inline constexpr uint32_t kTypeLMD = FourCC('L', 'T', 'd', '\xa5');
inline constexpr uint32_t kTypeBMP = 2;
inline constexpr uint32_t kTypePICT = FourCC('P', 'I', 'C', 'T');  // no converter has it
inline constexpr uint32_t kTypeUnknown = FourCC('?', '?', '?', '?');
inline constexpr uint32_t kTypeAll = FourCC('*', '*', '*', '*');
inline constexpr uint32_t kGroupImage = FourCC('I', 'm', 'g', 'n');
static_assert(kTypeNewLMD == 0x5344A54E && kTypeLMD == 0x4C5464A5 && kGroupImage == 0x496D676E);

// Flags of a converter and of requests made to it.
namespace StorageFlag {
inline constexpr uint32_t open = 1;
inline constexpr uint32_t save = 2;
inline constexpr uint32_t other = 4;  // accepted in requests; no converter sets it
}  // namespace StorageFlag

class CStorageManager;

class CDocumentStorage {
public:
  // The name and extension as string-table ids, or as texts. The extension is kept
  // lower-cased.
  CDocumentStorage(uint32_t nameId, uint32_t extensionId, uint32_t type, uint32_t flags);
  CDocumentStorage(std::string name, std::string extension, uint32_t type, uint32_t flags);
  virtual ~CDocumentStorage() = default;
  CDocumentStorage(const CDocumentStorage&) = delete;
  CDocumentStorage& operator=(const CDocumentStorage&) = delete;

  // Whether it can open (flags 1) or save (flags 2) the document.
  virtual int32_t CanHandle(uint32_t flags, LDocument* document);
  // 1 when the file's content is this format.
  virtual int32_t Identify(const std::string& path);
  virtual bool IsType(uint32_t type) const { return type == type_; }
  // 1: only tried for files whose name ends with the extension.
  virtual int32_t RequiresExtension() const { return 0; }
  virtual int32_t IsNativeFormat() const { return 0; }
  // A new document, or null (after telling the user why).
  virtual LDocument* Open(CStorageManager* manager, const std::string& path);
  // 0 when saved, else an error code.
  virtual int32_t Save(const std::string& path, LDocument* document);

  void SetPath(const std::string& path);
  const std::string& GetName() const { return name_; }
  const std::string& GetExtension() const { return extension_; }
  // Every extension its files go by, the extension first (".jpg", ".jpeg").
  const std::vector<std::string>& GetReadExtensions() const { return readExtensions_; }
  bool HasExtension(const std::string& extension) const;
  const std::string& GetPath() const { return path_; }
  const std::string& GetFileName() const { return fileName_; }
  uint32_t GetType() const { return type_; }
  uint32_t GetFlags() const { return flags_; }
  uint32_t GetGroup() const { return group_; }

protected:
  void SetGroup(uint32_t group) { group_ = group; }
  void AddReadExtension(const std::string& extension);

private:
  std::string name_;
  std::string extension_;
  std::vector<std::string> readExtensions_;
  std::string path_;
  std::string fileName_;
  uint32_t type_;
  uint32_t flags_;
  uint32_t group_ = 0;
};

// One row of a dialog's filter: a converter and its type; no converter and '****' stands for
// all readable files.
struct SSTARec {
  CDocumentStorage* storage;
  uint32_t type;
};

// The rows of one dialog's filter, built from one registry.
class CStorageFilterList : public TArray<SSTARec> {
public:
  CStorageFilterList(const CStorageManager& manager, uint32_t flags, LDocument* document);
  CStorageFilterList(const CStorageManager& manager, uint32_t flags, uint32_t group);

  // "Name (*.ext)|*.ext|" for every row with a converter; a list for opening names every
  // extension the converter reads ("Name (*.a;*.b)|*.a;*.b|").
  void AppendFilterString(std::string& text) const;
  // "*.ext" for every extension of every row with a converter, ";" between them; a pattern the
  // text holds already is not added again.
  void AppendPatterns(std::string& text) const;
  // The type of the first row with that extension (case ignored); 0 when none.
  uint32_t TypeForExtension(const std::string& extension) const;
  std::string ExtensionForType(uint32_t type) const;
  void MoveTypeToFront(uint32_t type);
  // The type of a 1-based filter row; 0 outside the rows.
  uint32_t TypeOfRow(int32_t row) const;

private:
  void Build(const CStorageManager& manager, uint32_t flags, LDocument* document, const uint32_t* group);
  // The extensions of a row's converter that the list shows.
  std::vector<std::string> ExtensionsOf(const CDocumentStorage& storage) const;

  bool forOpening_ = false;
};

// What the Save As dialog gives back.
struct SSaveAsResult {
  int32_t chosen = 0;
  uint32_t type = 0;
  std::string path;
};

// The platform's save-file dialog, as the registry asks for it; the shell answers it.
struct SSaveDialogRequest {
  std::string title;
  std::string filter;      // "Name (*.ext)|*.ext|...||"
  std::string defaultExt;  // without the dot
  std::string fileName;
  uint32_t flags = 0;
};
struct SSaveDialogAnswer {
  bool ok = false;
  std::string path;
  int32_t filterIndex = 1;  // 1-based row of the filter the user chose
};
using SaveDialogHook = std::function<SSaveDialogAnswer(const SSaveDialogRequest&)>;
// Without a hook every Save As is cancelled.
void SetSaveDialogHook(SaveDialogHook hook);

class CStorageManager {
public:
  CStorageManager();   // joins the list of every registry
  virtual ~CStorageManager();  // deletes its converters and leaves the list
  CStorageManager(const CStorageManager&) = delete;
  CStorageManager& operator=(const CStorageManager&) = delete;

  // Every registry alive, in order of construction.
  static const std::vector<CStorageManager*>& Managers();

  // Takes the converter over; null is ignored.
  void AddStorage(CDocumentStorage* storage);
  int32_t GetCount() const { return static_cast<int32_t>(storages_.size()); }
  CDocumentStorage* StorageAt(int32_t index) const { return storages_[static_cast<size_t>(index)]; }

  CDocumentStorage* FindStorageByType(uint32_t type, uint32_t flags) const;
  bool IsTypeKnown(uint32_t type) const { return FindStorageByType(type, 7) != nullptr; }
  // The converter that opens the file: by content, in registration order.
  CDocumentStorage* FindStorageForFile(const std::string& path) const;
  // The type registered for an existing file's extension across every registry, or '????'.
  static uint32_t GetTypeForFile(const std::string& path);
  // Saves through the converter of the type: 1 when saved. A converter that refuses the
  // document, and a failed write, are told to the user.
  virtual int32_t SaveDocument(const std::string& path, uint32_t type, LDocument* document);
  // The Open dialog's filter over every registry.
  static void BuildOpenFilter(std::string& out);
  // The Open dialog's filter of this registry alone: the per-format entries and their patterns.
  void BuildFilter(std::string& filter, std::string& patterns) const;

  // The Save As dialog: 1 when the user chose a file; `type` receives the chosen type.
  int32_t SaveAsForDocument(const std::string& title, LDocument* document, SSaveAsResult& result, uint32_t& type,
                            uint32_t flags, const std::string& defaultName);
  int32_t SaveAsForGroup(const std::string& title, uint32_t group, const std::string& defaultName,
                         SSaveAsResult& result, uint32_t& type, uint32_t flags);

  // Lookups kept for completeness of the registry.
  std::string FindNameForType(uint32_t type) const;
  CDocumentStorage* FindNativeStorage() const;
  CDocumentStorage* FindStorageForDocument(uint32_t type, LDocument* document) const;
  std::vector<CDocumentStorage*> CollectGroup(uint32_t group) const;
  // The path, or the path with " 1", " 2", ... before its extension, whichever does not exist.
  static std::string MakeUniqueFileName(const std::string& path);

private:
  int32_t RunSaveDialog(const std::string& title, CStorageFilterList& rows, const std::string& defaultName,
                        SSaveAsResult& result, uint32_t& type, uint32_t flags);

  std::vector<CDocumentStorage*> storages_;
};

// The registry of image converters the application registers at start-up; documents save and
// revert through it. Null until the application sets it.
CStorageManager* ImageConverters();
void SetImageConverters(CStorageManager* manager);

// Messages of the converters and documents: caption "Lumitrac 5".
inline constexpr uint32_t kStrAppCaption = 51566;
// Shows the program's message dialog with the text and the flags' icon and buttons.
int32_t ShowConverterMessage(const std::string& text, uint32_t flags);
// A path cut to the length a message holds.
std::string CutPath(const std::string& path, size_t length);
