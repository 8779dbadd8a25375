// The base of the raster converters. It turns a converter's open and save into fixed steps
// that each format fills in (open, read or write the body, close), makes the image document
// for an opened file, refuses to save documents that carry cells, checks image sizes against
// the image library's limits and tells the user about read errors. A save encodes the whole
// file in memory and replaces the target only when that succeeded, so a failed save leaves
// the old file as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/lhandlestream.h"
#include "foundation/memhandle.h"
#include "imagedoc/document/document_storage.h"
#include "pixmap/core/palette.h"

class CPixMap;
class LFileStream;

class CImageFileConverter : public CDocumentStorage {
public:
  CImageFileConverter(std::string name, std::string extension, uint32_t type, uint32_t flags);
  ~CImageFileConverter() override;

  // Open: always; save: only image documents without cells.
  int32_t CanHandle(uint32_t flags, LDocument* document) override;
  LDocument* Open(CStorageManager* manager, const std::string& path) override;
  // 0 or -20.
  int32_t Save(const std::string& path, LDocument* document) override;

  // 1 when an image of this size can be held; otherwise tells the user, remembers that it
  // did, and answers 0.
  int32_t CheckImageSize(const std::string& path, int32_t width, int32_t height, int32_t depth);
  bool SizeRefused() const { return sizeRefused_; }

  // The image of the file, or null when the format produced none; a read error throws its code.
  virtual std::unique_ptr<CPixMap> ReadPixMap(const std::string& path);
  // 0 when written, -20 when not (the file at the path is then untouched).
  virtual int32_t WritePixMap(const std::string& path, const CPixMap& image);
  // ReadPixMap, with the read-error message shown (unless the size was refused) instead of
  // a thrown code.
  std::unique_ptr<CPixMap> ReadPixMapReporting(const std::string& path);

protected:
  // Reading: the base opens the file as a stream; formats whose library opens the file
  // itself only keep the path.
  virtual void OpenRead(const std::string& path);
  // Writing: an empty stream in memory for the body.
  virtual void OpenWrite(const std::string& path);
  virtual std::unique_ptr<CPixMap> ReadBody() { return nullptr; }
  virtual void WriteBody(const CPixMap& image) { (void)image; }
  virtual void Close();

  LFileStream* ReadStream() const { return readStream_.get(); }
  LHandleStream* WriteStream() const { return writeStream_.get(); }
  const std::string& FilePath() const { return filePath_; }

private:
  std::unique_ptr<LFileStream> readStream_;
  std::unique_ptr<LHandleStream> writeStream_;
  std::string filePath_;
  bool sizeRefused_ = false;
};

// The converters' read-error message for a file that could not be opened.
void ShowFileReadError(const std::string& path);

struct MemHandleDisposer {
  void operator()(MemHandle* h) const { DisposeMemHandle(h); }
};
using MemHandlePtr = std::unique_ptr<MemHandle, MemHandleDisposer>;
// The whole file in memory; null when it cannot be read.
MemHandlePtr ReadWholeFile(const std::string& path);
// The first bytes of a file, at most `count`; empty when it cannot be read.
std::string ReadFileHead(const std::string& path, size_t count);
// Replaces the file by the bytes through a new file beside it; an existing file keeps its
// permissions, and a link is written through to its target. Throws plat::FileError.
void ReplaceImageFile(const std::string& path, std::string_view bytes);

// An image whose rows a reader fills completely, so that their bytes are not cleared first (a
// pass over the whole of a large page); or, `zeroed`, one whose bytes come zero from the
// allocator, which costs nothing for a large one. Throws 0x6E696C50 when it cannot be had.
std::unique_ptr<CPixMap> NewImageForReading(int32_t width, int32_t height, int32_t depth, PaletteRef palette,
                                            bool zeroed = false);

// The palette new images of a depth get: the registered standard one, or for grey a ramp from
// white at index 0 to black at the last index.
PaletteRef StandardPaletteOfDepth(int32_t depth, bool grey);

// A picture file read into an image for the dialogs that need one, or null after telling the
// user why.
std::unique_ptr<CPixMap> LoadPictureFile(const std::string& path);
// Writes an image in the format of a raster type, appending the converter's extension to a
// path without one: 0, -20, or -50 for a type no raster converter saves.
int32_t WritePictureFile(std::string path, uint32_t type, const CPixMap& image);
// The same through the converters of the given registry rather than the application's.
int32_t WritePictureFile(const CStorageManager* registry, std::string path, uint32_t type, const CPixMap& image);
// The Save As dialog for the raster formats: 1 with the path and type chosen.
int32_t ChoosePictureFile(const std::string& defaultName, std::string& path, int32_t& chosen, uint32_t& type);
