// The program's own document file, which keeps an image with its separated cells and its
// outline, and the separation file, the same file with the cells alone.
//
// Current form (".lt"): the magic 0x01042003 and a time stamp, then chunks of a four-letter
// tag, a length and the data: "PngD" the image as PNG, "Shps" the cell list, "CntD" the
// outline scale and outline, "DEnd" last. Integers are big-endian.
//
// Older form (".lmd", read only): a 136-byte little-endian header with the magic 0x04091996
// and version 1, then records of an int16 kind and an int32 length; kind 1 holds a 1-bit image
// as run-length packed rows (a stored 0 is black), kind 0 ends the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imagedoc/document/document_storage.h"

class COutlineContour;
class CPixMap;
class CShapesList;

inline constexpr uint32_t kDocumentMagic = 0x01042003;
inline constexpr uint32_t kOldDocumentMagic = 0x04091996;
// Codes of the older file's reader: a wrong version, and data that cannot be.
inline constexpr int32_t kOldFileBadVersion = 3517;
inline constexpr int32_t kOldFileBadData = 3519;

// What ReadDocumentFile reads.
namespace DocumentPart {
inline constexpr uint32_t image = 1;
inline constexpr uint32_t cells = 2;
inline constexpr uint32_t outline = 4;
}  // namespace DocumentPart

// 0, or the code of the failure; the file at the path is replaced only by a whole new file.
int32_t WriteDocumentFile(const std::string& path, const CPixMap* image, const CShapesList* list,
                          const COutlineContour* outline, int32_t outlineScale);
// 0, or the code of the failure (a cell list to fill is then left empty): -19 for a file cut
// short, -50 for a wrong magic or a chunk whose data claims more than its length holds.
int32_t ReadDocumentFile(const std::string& path, CPixMap* image, CShapesList* list, COutlineContour* outline,
                         int32_t& outlineScale, uint32_t parts);

class CNewLMDConverter : public CDocumentStorage {
public:
  CNewLMDConverter();
  int32_t CanHandle(uint32_t flags, LDocument* document) override;
  int32_t Identify(const std::string& path) override;
  int32_t IsNativeFormat() const override { return 1; }
  // The document, or null after the read-error message.
  LDocument* Open(CStorageManager* manager, const std::string& path) override;
  int32_t Save(const std::string& path, LDocument* document) override;
};

class CLMDConverter : public CDocumentStorage {
public:
  CLMDConverter();
  int32_t CanHandle(uint32_t flags, LDocument* document) override;
  int32_t Identify(const std::string& path) override;
  LDocument* Open(CStorageManager* manager, const std::string& path) override;
  // Writes nothing: the older form is only read.
  int32_t Save(const std::string& path, LDocument* document) override;
  // 0 with the 1-bit image and an empty cell list, or the code of the failure.
  static int32_t ReadFile(const std::string& path, std::unique_ptr<CPixMap>& image, CShapesList& list);
};
