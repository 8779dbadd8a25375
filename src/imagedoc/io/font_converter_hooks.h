// The bitmap font's converter hooks, answered by the application's converter registries:
// glyph sheets are saved through the raster converters of the picture registry, and the
// converters the font handlers ask for, by type or by file, are looked up in the registries in
// the order given (the font-file registry before the images, as the open worker tries them).
// While it lives it answers the hooks; gone, it hands them back to what answered before.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bitmapfont/actions/converter_hooks.h"

class CDocumentStorage;
class CStorageManager;

class CRegistryConverterHooks : public CConverterRegistry {
public:
  CRegistryConverterHooks(std::vector<CStorageManager*> registries, const CStorageManager* pictures);
  ~CRegistryConverterHooks() override;
  CRegistryConverterHooks(const CRegistryConverterHooks&) = delete;
  CRegistryConverterHooks& operator=(const CRegistryConverterHooks&) = delete;

  bool SaveImage(const std::string& path, int32_t fileType, const CPixMap& image) override;
  CFileConverter* FindByType(uint32_t type, int32_t selector) override;
  CFileConverter* FindForFile(const std::string& path) override;

private:
  CFileConverter* Wrap(CDocumentStorage* storage, CStorageManager* registry);

  std::vector<CStorageManager*> registries_;
  const CStorageManager* pictures_;
  // One wrapper per converter, so that the handlers may keep what they were given.
  std::map<const CDocumentStorage*, std::unique_ptr<CFileConverter>> wrappers_;
  CConverterRegistry* previous_;
};
