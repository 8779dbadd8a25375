/*
 * Lets the bitmap font code reach the application's storage converters through its own hook
 * interface. Constructing the hooks object installs it as the current registry, and lookups then
 * walk the registries until one has a match, which is wrapped in an adapter and cached. The
 * adapters and the hooks hold plain pointers to storages and registries, so those must outlive
 * them.
 */
#include "imagedoc/io/font_converter_hooks.h"

#include <new>

#include "foundation/errors.h"
#include "imagedoc/document/document_storage.h"
#include "imagedoc/io/image_file_converter.h"
#include "pixmap/core/pix_map.h"

namespace {

class CStorageConverter : public CFileConverter {
public:
  CStorageConverter(CDocumentStorage* storage, CStorageManager* registry) : storage_(storage), registry_(registry) {}
  uint32_t Type() const override { return storage_->GetType(); }
  std::string Name() const override { return storage_->GetName(); }
  std::string Extension() const override { return storage_->GetExtension(); }
  bool Open(const std::string& path) override {
    // The converters tell the user why a file did not open; what escapes them is a damaged
    // file or no memory for it.
    try {
      // Only success is reported; the opened document's pointer is not passed on.
      return storage_->Open(registry_, path) != nullptr;
    } catch (const CodedError&) {
    } catch (const std::bad_alloc&) {
    }
    ShowFileReadError(path);
    return false;
  }

private:
  CDocumentStorage* storage_;
  CStorageManager* registry_;
};

}  // namespace

// previous_ is declared last and so initialized last: the other members are ready when `this`
// becomes the current registry.
CRegistryConverterHooks::CRegistryConverterHooks(std::vector<CStorageManager*> registries,
                                                 const CStorageManager* pictures)
    : registries_(std::move(registries)), pictures_(pictures), previous_(SetConverterRegistry(this)) {}

CRegistryConverterHooks::~CRegistryConverterHooks() {
  // If another registry has been installed since, it is left in place.
  if (GetConverterRegistry() == this) SetConverterRegistry(previous_);
}

bool CRegistryConverterHooks::SaveImage(const std::string& path, int32_t fileType, const CPixMap& image) {
  return WritePictureFile(pictures_, path, static_cast<uint32_t>(fileType), image) == 0;
}

CFileConverter* CRegistryConverterHooks::FindByType(uint32_t type, int32_t selector) {
  if (selector != 1 && selector != 2) return nullptr;
  for (CStorageManager* registry : registries_)
    if (CDocumentStorage* s = registry->FindStorageByType(type, static_cast<uint32_t>(selector)))
      return Wrap(s, registry);
  return nullptr;
}

CFileConverter* CRegistryConverterHooks::FindForFile(const std::string& path) {
  for (CStorageManager* registry : registries_)
    if (CDocumentStorage* s = registry->FindStorageForFile(path)) return Wrap(s, registry);
  return nullptr;
}

CFileConverter* CRegistryConverterHooks::Wrap(CDocumentStorage* storage, CStorageManager* registry) {
  // The lookup inserts an empty entry for a new storage, filled just below. Later calls return the
  // same pointer, valid until the hooks are destroyed.
  std::unique_ptr<CFileConverter>& w = wrappers_[storage];
  if (!w) w = std::make_unique<CStorageConverter>(storage, registry);
  return w.get();
}
