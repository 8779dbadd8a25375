/*
 * Builds and parses the two document forms in memory. Saving runs through WriteDocumentFile, which
 * collects the chunks in a stream and hands the finished bytes to the disk in one step; loading
 * runs through ReadDocumentFile, which walks the chunks by their lengths and fills just the parts
 * the caller asks for. The separation file takes the same path with only a cell list. The older
 * form has its own reader, ReadFile. Failures inside travel as exceptions and leave these
 * functions as codes, which the converters turn into a message and a null document.
 */
#include "imagedoc/document/document_file.h"

#include <algorithm>
#include <array>
#include <optional>
#include <cstring>
#include <new>
#include <string_view>

#include "engine/image/image.h"
#include "engine/image/packed_image.h"
#include "foundation/errors.h"
#include "foundation/lfile.h"
#include "foundation/lhandlestream.h"
#include "imagedoc/document/image_doc.h"
#include "imagedoc/io/image_file_converter.h"
#include "imagedoc/separation/shapes_list.h"
#include "outlineview/outline_contour.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/io/pix_map_png.h"
#include "platform/core/tick_count.h"

namespace {

constexpr uint32_t kTagPng = FourCC('P', 'n', 'g', 'D');
constexpr uint32_t kTagImage = FourCC('I', 'm', 'g', 'D');
constexpr uint32_t kTagShapes = FourCC('S', 'h', 'p', 's');
constexpr uint32_t kTagOutline = FourCC('C', 'n', 't', 'D');
constexpr uint32_t kTagEnd = FourCC('D', 'E', 'n', 'd');
// A raw read of the older reader that finds too few bytes.
constexpr int32_t kShortRawRead = 0x61737274;
constexpr int32_t kOldHeaderBytes = 136;
constexpr int32_t kMaxSide = 32767;

// Codes outside the 16-bit range, such as kShortRawRead, are not passed on by the current form's
// reader and writer, which return a general read or write error in their place.
bool Fits16(int32_t code) { return code >= INT16_MIN && code <= INT16_MAX; }

int64_t BytesLeft(const LStream& s) { return int64_t{s.GetLength()} - s.GetPosition(); }

// A chunk: tag, placeholder length, the data, then the length patched in.
template <class F>
void WriteChunk(LStream& s, uint32_t tag, F&& data) {
  // The length counts the data alone. With the tag at 8, the length field is at 12 and the data
  // starts at 16; 100 bytes of data end at 116, and 116 - 12 - 4 gives 100. The position must
  // return to the end afterwards, or the next chunk would overwrite this data.
  s.WriteInt32(static_cast<int32_t>(tag));
  const int32_t lengthAt = s.GetPosition();
  s.WriteInt32(0);
  data();
  const int32_t end = s.GetPosition();
  s.SetPosition(lengthAt, kStreamFromStart);
  s.WriteInt32(end - lengthAt - 4);
  s.SetPosition(end, kStreamFromStart);
}

// The stream of a chunk's data alone, so that nothing in it reads past its length.
std::unique_ptr<LHandleStream> ChunkStream(LStream& s, int32_t length) {
  // The caller must have checked the length against the bytes left, since it decides the size of
  // the allocation. Byte swapping is set again here because the new stream does not take it over
  // from the file's stream.
  MemHandle* h = NewMemHandleOrThrow(static_cast<uint32_t>(length));
  auto chunk = std::make_unique<LHandleStream>(h);
  chunk->SetSwapBytes(true);
  s.ReadRaw(h->data, length);
  return chunk;
}

// Reads a chunk's data from its own stream. The file holds the whole chunk, so data that runs
// past its end disagrees with its own counts: a damaged file (-50), not one cut short (-19).
template <class F>
void ReadChunk(LStream& s, int32_t length, F&& read) {
  std::unique_ptr<LHandleStream> chunk = ChunkStream(s, length);
  try {
    read(*chunk);
  } catch (const CodedError& e) {
    // Only the read error is translated. Other codes thrown while the data is parsed go on
    // unchanged.
    if (e.Code() == ErrCode::kReadError) throw LException(ErrCode::kBadFormat, "chunk data past its length");
    throw;
  }
}

// The file is closed again before parsing starts, so everything after this works on memory.
std::unique_ptr<LHandleStream> WholeFile(const std::string& path) {
  LFile file(path);
  file.Open(1);
  auto s = std::make_unique<LHandleStream>(file.ReadWhole());
  file.Close();
  return s;
}

// Checks before a raw read, so that a short older file ends with its own code. A negative count is
// refused as well.
void NeedRaw(const LStream& s, int64_t n) {
  if (n < 0 || BytesLeft(s) < n) throw CodedError(kShortRawRead, "older document cut short");
}

// Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more does not shift
// into the sign of an int.
int32_t LE32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

// The older file's image record: its size, its packed rows, a 1-bit image whose stored 0s
// are ink.
std::unique_ptr<CPixMap> ReadOldImage(LStream& s) {
  uint8_t head[12];
  NeedRaw(s, 12);
  s.ReadRaw(head, 12);
  const int32_t width = LE32(head), height = LE32(head + 4), packed = LE32(head + 8);
  if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide)
    throw CodedError(kOldFileBadData, "older document: image size");
  // Checked before the buffer is allocated, so a false length cannot ask for more memory than the
  // file has bytes.
  if (packed < 0 || packed > BytesLeft(s)) throw CodedError(kOldFileBadData, "older document: packed length");
  // Rows are padded to 16-bit words: a width of 17 takes 4 bytes. A height of 1000 then needs 4000
  // bytes, and the test below refuses 60 packed bytes (3870 + 129 = 3999) but lets 61 through.
  const int64_t rowBytes = (int64_t{width} + 15) / 16 * 2;
  // A packet of two bytes repeats a byte at most 129 times: fewer packed bytes cannot fill
  // the image, so the file is not whole.
  if (rowBytes * height > int64_t{packed} * 129 / 2 + 129)
    throw CodedError(kOldFileBadData, "older document: packed rows too short for the image");
  std::vector<uint8_t> bytes(static_cast<size_t>(packed));
  // Reads in pieces of at most 32768 bytes: 70000 go as 32768, 32768 and 4464.
  for (int32_t at = 0; at < packed;) {
    const int32_t piece = std::min(32768, packed - at);
    s.ReadRaw(bytes.data() + at, piece);
    at += piece;
  }
  PACKEDIMAGE packedImage;
  packedImage.Attach(width, height, bytes.data(), packed);
  IMAGE unpacked;
  packedImage.Unpack(&unpacked);
  auto image = std::make_unique<CPixMap>(plat::Rect{0, 0, width, height}, 1);
  if (!image->HasPixels() || unpacked.IsEmpty()) throw CodedError(ErrCode::kMemFullError, "older document: image");
  // The two images may pad their rows differently, so only the bytes both rows have are copied.
  const int32_t copy = std::min<int32_t>(image->GetRowBytes(), unpacked.rowBytes);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* from = unpacked.Row(y);
    uint8_t* to = image->RowAddress(y);
    // The program's 1-bit images have ink as 1, the file has it as 0, so every byte is inverted:
    // 0xF0 becomes 0x0F.
    for (int32_t k = 0; k < copy; ++k) to[k] = static_cast<uint8_t>(~from[k]);
  }
  // The inversion also turned zero bits past the width into ones; at width 17 that concerns the
  // last 15 bits of a 4-byte row.
  image->ClearRowPadding();
  return image;
}

// Both document converters open any file of theirs and save any image document.
int32_t OpensOrIsImageDocument(uint32_t flags, LDocument* document) {
  // When opening, the document is not looked at and may be null. Otherwise a null document fails
  // the cast and gives 0.
  if (flags & StorageFlag::open) return 1;
  return dynamic_cast<CImgImportDocument*>(document) ? 1 : 0;
}

// The first four bytes of a file.
std::optional<std::array<uint8_t, 4>> FirstWord(const std::string& path) {
  const std::string head = ReadFileHead(path, 4);
  // A file under four bytes has no magic to compare, and both Identify methods then answer 0.
  if (head.size() < 4) return std::nullopt;
  std::array<uint8_t, 4> w;
  std::memcpy(w.data(), head.data(), 4);
  return w;
}

}  // namespace

int32_t WriteDocumentFile(const std::string& path, const CPixMap* image, const CShapesList* list,
                          const COutlineContour* outline, int32_t outlineScale) {
  try {
    // Nothing touches the path until all chunks are complete, so a failure while encoding leaves
    // the old file as it was.
    LHandleStream s;
    s.SetSwapBytes(true);
    s.WriteInt32(static_cast<int32_t>(kDocumentMagic));
    s.WriteInt32(static_cast<int32_t>(plat::TickCount()));
    // The chunk is written even without an image. Its length is then 0, which the reader passes
    // over; the cell and outline chunks work the same way.
    WriteChunk(s, kTagPng, [&] {
      if (!image || !image->HasPixels()) return;
      const int16_t status = WritePixMapPNG(*image, s);
      if (status != 0) throw LException(status, "image as PNG");
    });
    WriteChunk(s, kTagShapes, [&] {
      if (list) list->Save(s);
    });
    WriteChunk(s, kTagOutline, [&] {
      if (!outline) return;
      s.WriteInt32(outlineScale);
      outline->Write(s);
    });
    WriteChunk(s, kTagEnd, [] {});
    const MemHandle* bytes = s.GetDataHandle();
    if (!bytes) throw LException(ErrCode::kWriteError, "nothing was written");
    ReplaceImageFile(path, std::string_view(reinterpret_cast<const char*>(bytes->data), bytes->size));
    return 0;
  } catch (const CodedError& e) {
    return Fits16(e.Code()) ? e.Code() : ErrCode::kWriteError;
  } catch (...) {
    return ErrCode::kWriteError;
  }
}

int32_t ReadDocumentFile(const std::string& path, CPixMap* image, CShapesList* list, COutlineContour* outline,
                         int32_t& outlineScale, uint32_t parts) {
  int32_t result = 0;
  try {
    std::unique_ptr<LHandleStream> whole = WholeFile(path);
    LHandleStream& s = *whole;
    s.SetSwapBytes(true);
    uint32_t magic = 0, stamp = 0;
    s.ReadInt32(magic);
    if (magic != kDocumentMagic) throw LException(ErrCode::kBadFormat, "not a document file");
    s.ReadInt32(stamp);
    // Only the end tag leaves this loop normally. A file without one runs out of bytes at the next
    // tag and fails as cut short.
    for (;;) {
      uint32_t tag = 0;
      int32_t length = 0;
      s.ReadInt32(tag).ReadInt32(length);
      if (tag == kTagEnd) break;
      if (length <= 0) continue;
      const int32_t dataAt = s.GetPosition();
      // Must come before ChunkStream, which allocates this many bytes. It also keeps dataAt +
      // length within the stream.
      if (length > BytesLeft(s)) throw LException(ErrCode::kReadError, "chunk past the end of the file");
      const bool wantImage = (parts & DocumentPart::image) && image;
      if (tag == kTagOutline && (parts & DocumentPart::outline) && outline) {
        ReadChunk(s, length, [&](LStream& chunk) {
          int32_t scale = 0;
          chunk.ReadInt32(scale);
          outline->Read(chunk);
          // The caller's scale changes only after the outline has been read in full.
          outlineScale = scale;
        });
      } else if (tag == kTagImage && wantImage) {
        // WriteDocumentFile does not produce this chunk, but files that hold the image in this
        // form can still be read.
        ReadChunk(s, length, [&](LStream& chunk) { image->ReadWithMask(chunk, nullptr); });
      } else if (tag == kTagPng && wantImage) {
        // The PNG reader reports by status, not by exception, so a failure is thrown here to reach
        // the common exit. The temporary stream lives until the call returns.
        const int16_t status = ReadPixMapPNG(*ChunkStream(s, length), *image);
        if (status != 0) throw LException(status, "image chunk");
      } else if (tag == kTagShapes && (parts & DocumentPart::cells) && list) {
        ReadChunk(s, length, [&](LStream& chunk) { list->Load(chunk); });
      }
      // Sets the position from the chunk's own start, so unknown tags and parts not asked for are
      // skipped and the next tag is found whatever was read.
      s.SetPosition(dataAt + length, kStreamFromStart);
    }
  } catch (const CodedError& e) {
    result = Fits16(e.Code()) ? e.Code() : ErrCode::kReadError;
  } catch (...) {
    result = ErrCode::kReadError;
  }
  // Only the cells are cleared. An image or outline may hold what was read before the failure, so
  // the caller must drop them when the result is not 0.
  if (result != 0 && list && (parts & DocumentPart::cells)) list->DeleteAllCells();
  return result;
}

int32_t CShapesList::SaveSeparationFile(const std::string& path) const {
  return WriteDocumentFile(path, nullptr, this, nullptr, 0);
}

// The outline is not among the parts asked for, so the scale variable only satisfies the
// signature.
int32_t CShapesList::LoadSeparationFile(const std::string& path) {
  int32_t scratch = 0;
  return ReadDocumentFile(path, nullptr, this, nullptr, scratch, DocumentPart::cells);
}

// ---- The current document ----

CNewLMDConverter::CNewLMDConverter()
    : CDocumentStorage("Lumitrac 4 Document", ".lt", kTypeNewLMD, StorageFlag::open | StorageFlag::save) {}

int32_t CNewLMDConverter::CanHandle(uint32_t flags, LDocument* document) { return OpensOrIsImageDocument(flags, document); }

int32_t CNewLMDConverter::Identify(const std::string& path) {
  // The magic is put together from the high byte down: 01 04 20 03 gives 0x01042003. The older
  // converter reads its own from the low byte up.
  const auto head = FirstWord(path);
  return head && (uint32_t{(*head)[0]} << 24 | uint32_t{(*head)[1]} << 16 | uint32_t{(*head)[2]} << 8 | (*head)[3]) ==
                     kDocumentMagic
             ? 1
             : 0;
}

LDocument* CNewLMDConverter::Open(CStorageManager*, const std::string& path) {
  SetPath(path);
  auto image = std::make_unique<CPixMap>();
  CShapesList cells;
  COutlineContour outline;
  int32_t scale = 0;
  if (ReadDocumentFile(path, image.get(), &cells, &outline, scale,
                       DocumentPart::image | DocumentPart::cells | DocumentPart::outline) != 0) {
    ShowFileReadError(path);
    return nullptr;
  }
  // An outline without points is passed as none.
  auto* document = new CImgImportDocument(std::move(image), outline.PointCount() > 0 ? &outline : nullptr, scale,
                                          &path, kTypeNewLMD);
  // The cells belong to the view's list, so they can be handed over only once the document exists
  // and has a view.
  if (CImageDocViewBase* view = document->GetView()) {
    if (CShapesList* own = view->GetShapesList()) own->Assign(cells);
    view->InvalidateAll();
  }
  return document;
}

int32_t CNewLMDConverter::Save(const std::string& path, LDocument* document) {
  SetPath(path);
  auto* doc = dynamic_cast<CImgImportDocument*>(document);
  // A wrong kind of document throws, while a missing view is returned as a code; callers have to
  // expect both.
  if (!doc) throw PixMapException(ErrCode::kNoPixels, "not an image document");
  CImageDocViewBase* view = doc->GetView();
  if (!view) return ErrCode::kWriteError;
  return WriteDocumentFile(path, view->GetImage(), view->GetShapesList(), view->GetOutline(),
                           view->GetOutlineScale());
}

// ---- The older document ----

CLMDConverter::CLMDConverter() : CDocumentStorage("Lumitrac Document", ".lmd", kTypeLMD, StorageFlag::open) {}

int32_t CLMDConverter::CanHandle(uint32_t flags, LDocument* document) { return OpensOrIsImageDocument(flags, document); }

int32_t CLMDConverter::Identify(const std::string& path) {
  const auto head = FirstWord(path);
  return head && static_cast<uint32_t>(LE32(head->data())) == kOldDocumentMagic ? 1 : 0;
}

// The list is emptied and stays empty, as this form has no cells to give. A file without an image
// record still returns 0 with a null image, which Open tests for separately.
int32_t CLMDConverter::ReadFile(const std::string& path, std::unique_ptr<CPixMap>& image, CShapesList& list) {
  image.reset();
  list.DeleteAllCells();
  try {
    std::unique_ptr<LHandleStream> whole = WholeFile(path);
    LHandleStream& s = *whole;
    uint8_t header[kOldHeaderBytes];
    NeedRaw(s, kOldHeaderBytes);
    s.ReadRaw(header, kOldHeaderBytes);
    if (static_cast<uint32_t>(LE32(header)) != kOldDocumentMagic) throw CodedError(kOldFileBadData, "not an older document");
    if ((header[4] | header[5] << 8) != 1) throw CodedError(kOldFileBadVersion, "older document version");
    for (;;) {
      uint8_t record[6];
      NeedRaw(s, 6);
      s.ReadRaw(record, 6);
      const auto kind = static_cast<int16_t>(record[0] | record[1] << 8);
      // The length follows the 16-bit kind without padding, at offset 2, so the record is taken
      // apart byte by byte.
      const int32_t length = LE32(record + 2);
      if (kind == 0) break;
      // The record's length is not used for the image; ReadOldImage moves the stream by the packed
      // length it reads itself.
      if (kind == 1 && !image) {
        image = ReadOldImage(s);
        continue;
      }
      // Other records, and a second image, are skipped by their length.
      if (length < 0 || length > BytesLeft(s)) throw CodedError(kOldFileBadData, "older document: record length");
      s.SetPosition(s.GetPosition() + length, kStreamFromStart);
    }
    return 0;
  } catch (const CodedError& e) {
    image.reset();
    // Returned at full width, unlike in ReadDocumentFile, so kShortRawRead reaches the caller.
    return e.Code();
  } catch (...) {
    image.reset();
    return ErrCode::kReadError;
  }
}

LDocument* CLMDConverter::Open(CStorageManager*, const std::string& path) {
  SetPath(path);
  std::unique_ptr<CPixMap> image;
  CShapesList cells;
  if (ReadFile(path, image, cells) != 0 || !image) {
    ShowFileReadError(path);
    return nullptr;
  }
  return new CImgImportDocument(std::move(image), nullptr, 0, &path, kTypeLMD);
}

int32_t CLMDConverter::Save(const std::string& path, LDocument*) {
  SetPath(path);
  // SaveDocument takes 0 for success, but it looks only for storages with the save flag, and this
  // one has just the open flag.
  return 0;
}
