// What the bitmap font needs of the image documents' converter registry, as hooks they
// install: saving a picture as an image file, and the converters of font files by type or by
// file. Without an installed registry nothing is saved and no converter is found.
#pragma once

#include <cstdint>
#include <string>

class CPixMap;

// A converter of the registry: its four-character type, name and extension, and its open.
class CFileConverter {
public:
  virtual ~CFileConverter() = default;
  virtual uint32_t Type() const = 0;
  virtual std::string Name() const = 0;
  virtual std::string Extension() const = 0;
  // Opens the file as a document.
  virtual bool Open(const std::string& path) = 0;
};

class CConverterRegistry {
public:
  virtual ~CConverterRegistry() = default;
  // Writes the image to the path with the converter of the type, appending the converter's
  // extension to a path without one; reports its own failures. False when nothing was written.
  virtual bool SaveImage(const std::string& path, int32_t fileType, const CPixMap& image) = 0;
  // The converter registered for a type (selector 1 or 2 picks one of the two registrations).
  virtual CFileConverter* FindByType(uint32_t type, int32_t selector) = 0;
  // The converter that recognises the file.
  virtual CFileConverter* FindForFile(const std::string& path) = 0;
};

CConverterRegistry* GetConverterRegistry();
CConverterRegistry* SetConverterRegistry(CConverterRegistry* registry);  // returns the previous one
