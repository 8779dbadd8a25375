/*
 * Runs the fixed read and write sequence of the raster converters and offers picture-file helpers
 * built on it. ReadPixMap opens a stream, lets the format's ReadBody decode it and closes;
 * WritePixMap lets WriteBody fill a memory stream, then hands the bytes to ReplaceImageFile. Open
 * and Save wrap image documents around these two, while LoadPictureFile and WritePictureFile find
 * a converter by type and call them directly. Streams, path and the refusal flag are members, so a
 * converter works on one file at a time.
 */
#include "imagedoc/io/image_file_converter.h"


#include <array>
#include <cstdlib>
#include <filesystem>

#include "foundation/errors.h"
#include "foundation/lfile.h"
#include "imagedoc/document/image_doc.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/file.h"
#include "platform/core/user_prompt.h"

void ShowFileReadError(const std::string& path) {
  ShowConverterMessage("Cannot read from the file '" + CutPath(path, 260) +
                           "'.\nFile is damaged or contains invalid data.",
                       plat::MB_ICONSTOP);
}

CImageFileConverter::CImageFileConverter(std::string name, std::string extension, uint32_t type, uint32_t flags)
    : CDocumentStorage(std::move(name), std::move(extension), type, flags) {
  SetGroup(kGroupImage);
}

CImageFileConverter::~CImageFileConverter() = default;

int32_t CImageFileConverter::CanHandle(uint32_t flags, LDocument* document) {
  if (flags & StorageFlag::open) return 1;
  auto* image = dynamic_cast<CImgImportDocument*>(document);
  if (!image) return 0;
  return image->GetView() == nullptr || image->GetView()->GetCellCount() == 0 ? 1 : 0;
}

void CImageFileConverter::OpenRead(const std::string& path) {
  Close();
  filePath_ = path;
  // The stream becomes a member only after Open returned. If Open throws, readStream_ stays null
  // and the local pointer frees the stream.
  auto stream = std::make_unique<LFileStream>(path);
  stream->Open(1);
  readStream_ = std::move(stream);
}

void CImageFileConverter::OpenWrite(const std::string& path) {
  Close();
  filePath_ = path;
  // Nothing touches the file before the whole image is encoded.
  writeStream_ = std::make_unique<LHandleStream>();
}

void CImageFileConverter::Close() {
  // Only ever a file that was read: nothing of it can be lost on closing.
  if (readStream_) {
    // An error from closing is dropped because Close also runs inside catch handlers, where a new
    // exception would replace the one being passed on.
    try {
      readStream_->Close();
    } catch (...) {
    }
    readStream_.reset();
  }
  writeStream_.reset();
}

std::unique_ptr<CPixMap> CImageFileConverter::ReadPixMap(const std::string& path) {
  filePath_ = path;
  OpenRead(path);
  std::unique_ptr<CPixMap> image;
  try {
    image = ReadBody();
  } catch (...) {
    Close();
    throw;
  }
  Close();
  return image;
}

int32_t CImageFileConverter::WritePixMap(const std::string& path, const CPixMap& image) {
  if (!image.HasPixels()) return ErrCode::kWriteError;
  // Any exception from here on, from encoding or from replacing the file, becomes kWriteError, so
  // callers test a code.
  try {
    OpenWrite(path);
    WriteBody(image);
    MemHandle* bytes = writeStream_ ? writeStream_->GetDataHandle() : nullptr;
    if (!bytes) throw LException(ErrCode::kWriteError, "nothing was encoded");
    // Has to come before Close, which destroys the stream that the bytes were taken from.
    ReplaceImageFile(path, std::string_view(reinterpret_cast<const char*>(bytes->data), bytes->size));
    Close();
    return 0;
  } catch (...) {
    Close();
    return ErrCode::kWriteError;
  }
}

std::unique_ptr<CPixMap> CImageFileConverter::ReadPixMapReporting(const std::string& path) {
  // Cleared for each file, or a size refused earlier would silence the message for this one.
  sizeRefused_ = false;
  std::unique_ptr<CPixMap> image;
  bool failed = false;
  try {
    image = ReadPixMap(path);
  } catch (...) {
    failed = true;
    image.reset();
  }
  if ((failed || !image) && !sizeRefused_) ShowFileReadError(path);
  return failed ? nullptr : std::move(image);
}

LDocument* CImageFileConverter::Open(CStorageManager*, const std::string& path) {
  SetPath(path);
  std::unique_ptr<CPixMap> image = ReadPixMapReporting(path);
  if (!image) return nullptr;
  return new CImgImportDocument(std::move(image), nullptr, 0, &path, GetType());
}

int32_t CImageFileConverter::Save(const std::string& path, LDocument* document) {
  auto* doc = dynamic_cast<CImgImportDocument*>(document);
  if (!doc) throw PixMapException(ErrCode::kNoPixels, "not an image document");
  const CPixMap* image = doc->GetView() ? doc->GetView()->GetImage() : nullptr;
  if (!image || !image->HasPixels()) return ErrCode::kWriteError;
  return WritePixMap(path, *image);
}

int32_t CImageFileConverter::CheckImageSize(const std::string& path, int32_t width, int32_t height,
                                            int32_t depth) {
  const int32_t widest = GetMaxRowPixels(depth);
  if (width <= widest && height <= 0x7fff) return 1;
  ShowConverterMessage("Lumitrac cannot open the image file '" + path +
                           "' because the image size exceeded the limit of the " + std::to_string(widest + 1) +
                           " pixels width or 32767 pixels height.",
                       plat::MB_ICONSTOP);
  // ReadPixMapReporting looks at this flag and keeps quiet, so a refused image gives one message
  // instead of two.
  sizeRefused_ = true;
  return 0;
}

MemHandlePtr ReadWholeFile(const std::string& path) {
  try {
    LFile file(path);
    file.Open(1);
    return MemHandlePtr(file.ReadWhole());
  } catch (const CodedError&) {
    return nullptr;
  }
}

std::string ReadFileHead(const std::string& path, size_t count) {
  plat::File f;
  if (!f.Open(path, plat::FileMode::modeRead)) return {};
  std::string head(count, '\0');
  try {
    // Cut to the count that Read returned: asking for 16 bytes of a 10-byte file gives a string of
    // 10.
    head.resize(f.Read(head.data(), count));
  } catch (const plat::FileError&) {
    return {};
  }
  return head;
}

void ReplaceImageFile(const std::string& path, std::string_view bytes) {
  // The platform keeps an old file's mode and gives a new one the umask's, without touching
  // the process-wide umask as reading it here would.
  plat::ReplaceFileAtomically(path, bytes);
}

std::unique_ptr<CPixMap> NewImageForReading(int32_t width, int32_t height, int32_t depth, PaletteRef palette,
                                            bool zeroed) {
  auto image = std::make_unique<CPixMap>();
  image->SetPixelFormat(depth, std::move(palette));
  const uint16_t rowBytes = RowBytesForWidth(width, depth);
  // Multiplied in 64 bits, so the product cannot wrap at 32 before the check against 0x7fffffff.
  // With rows of 400 bytes, 300 rows need 120000 bytes; a height of 0 gives 0 and a height of -1 a
  // number near 2^64, and both leave pixels null and end in the exception.
  const uint64_t bytes = uint64_t{rowBytes} * static_cast<uint64_t>(height);
  void* pixels = nullptr;
  if (bytes > 0 && bytes <= 0x7fffffff)
    pixels = zeroed ? std::calloc(static_cast<size_t>(bytes), 1) : std::malloc(static_cast<size_t>(bytes));
  if (!pixels) throw PixMapException(ErrCode::kNoPixels, "no memory for the image");
  image->Attach(pixels, rowBytes, 0, 0, width, height, true);
  return image;
}

PaletteRef StandardPaletteOfDepth(int32_t depth, bool grey) {
  if (depth < 2 || depth > 8) return nullptr;
  if (PaletteRef p = GetStandardPalette(depth, grey)) return p;
  if (!grey) return nullptr;
  // Built once per depth and kept, with nine slots so that the depth is the index directly.
  static std::array<PaletteRef, 9> ramps;
  PaletteRef& ramp = ramps[static_cast<size_t>(depth)];
  if (!ramp) {
    const int n = 1 << depth;
    ramp = NewPalette(n);
    for (int i = 0; i < n; ++i) {
      // The divisor n - 1 makes the last entry exactly 0. At depth 2, n is 4 and the entries are
      // 255, 170, 85 and 0.
      const auto v = static_cast<uint8_t>(255 - i * 255 / (n - 1));
      ramp->SetEntry(i, PaletteEntry{v, v, v, 0});
    }
  }
  return ramp;
}

namespace {

// Null for a missing registry, an unknown type, a storage of another group and one that is not a
// raster converter, so callers need a single test.
CImageFileConverter* RasterConverterOf(const CStorageManager* registry, uint32_t type, uint32_t flags) {
  CDocumentStorage* s = registry ? registry->FindStorageByType(type, flags) : nullptr;
  if (!s || s->GetGroup() != kGroupImage) return nullptr;
  return dynamic_cast<CImageFileConverter*>(s);
}

void ShowNotAPicture(const std::string& path) {
  ShowConverterMessage("The file '" + path + "' isn't a picture.", plat::MB_ICONSTOP);
}

}  // namespace

std::unique_ptr<CPixMap> LoadPictureFile(const std::string& path) {
  uint32_t type = CStorageManager::GetTypeForFile(path);
  if (type == kTypeUnknown) type = kTypePICT;
  CImageFileConverter* converter = RasterConverterOf(ImageConverters(), type, StorageFlag::open);
  if (!converter) {
    ShowNotAPicture(path);
    return nullptr;
  }
  std::unique_ptr<CPixMap> image;
  try {
    // ReadPixMap rather than the reporting variant, because this function shows its own message
    // for a thrown error and for a null image alike.
    image = converter->ReadPixMap(path);
  } catch (...) {
    image.reset();
  }
  if (!image)
    ShowConverterMessage("Cannot read the picture file '" + path +
                             "'.\nFile is damaged, contains invalid data or too big to read.",
                         plat::MB_ICONSTOP);
  return image;
}

int32_t WritePictureFile(std::string path, uint32_t type, const CPixMap& image) {
  return WritePictureFile(ImageConverters(), std::move(path), type, image);
}

int32_t WritePictureFile(const CStorageManager* registry, std::string path, uint32_t type, const CPixMap& image) {
  CImageFileConverter* converter = RasterConverterOf(registry, type, StorageFlag::save);
  if (!converter) {
    ShowNotAPicture(path);
    return ErrCode::kBadFormat;
  }
  // Looks at the last path component only, so a dot in a folder name does not count as an
  // extension. 'scan.old' keeps its name whatever the type, while 'scan' and '.scan' get the
  // converter's extension added.
  const std::string name = std::filesystem::path(path).filename().string();
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) path += converter->GetExtension();
  const int32_t result = converter->WritePixMap(path, image);
  if (result != 0)
    ShowConverterMessage("Cannot write the picture file '" + path + "'.", plat::MB_ICONSTOP);
  return result;
}

int32_t ChoosePictureFile(const std::string& defaultName, std::string& path, int32_t& chosen, uint32_t& type) {
  CStorageManager* registry = ImageConverters();
  SSaveAsResult result;
  // chosen ends up equal to the return value; path is written only on success, so a cancelled
  // dialog leaves the caller's path as it was.
  chosen = 0;
  if (!registry || !registry->SaveAsForGroup("Save File As: ", kGroupImage, defaultName, result, type,
                                             StorageFlag::save))
    return 0;
  chosen = 1;
  path = result.path;
  return 1;
}
