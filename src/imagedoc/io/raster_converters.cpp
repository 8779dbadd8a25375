/*
 * Ties the PNG, JPEG, TIFF, BMP and GIF codecs to the common converter interface. Identify looks
 * only at a file's leading bytes, so a match does not promise that the rest decodes. PNG reads
 * from the converter's stream, while the other formats leave OpenRead empty and read by
 * FilePath(), handing the codec CheckSize so that the converter can refuse an image's dimensions.
 * A read that fails in the codec can come back as a null image, but a failed write throws, since
 * WriteBody returns nothing.
 */
#include "imagedoc/io/raster_converters.h"

#include "foundation/errors.h"
#include "foundation/lfile.h"
#include "imagedoc/io/bmp_io.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/io/pix_map_png.h"

namespace {

bool HeadStartsWith(const std::string& path, std::string_view magic) {
  // A file shorter than the magic gives a shorter head and so does not match.
  const std::string head = ReadFileHead(path, magic.size());
  return head.size() == magic.size() && head == magic;
}

// The size check of a converter, as the JPEG and TIFF readers call it.
bool CheckSize(void* context, int32_t width, int32_t height, int32_t depth) {
  // The cast must name exactly the pair type that the ReadBody methods build; that pair sits on
  // their stack and is valid only during the codec call.
  auto* c = static_cast<std::pair<CImageFileConverter*, const std::string*>*>(context);
  // Any answer but 1 refuses the image.
  return c->first->CheckImageSize(*c->second, width, height, depth) == 1;
}

[[noreturn]] void WriteFailed() { throw LException(ErrCode::kWriteError, "the image could not be encoded"); }

}  // namespace

CPNGFileConverter::CPNGFileConverter() : CImageFileConverter("PNG Image", ".png", kTypePNG, 3) {}

int32_t CPNGFileConverter::Identify(const std::string& path) {
  return HeadStartsWith(path, std::string_view("\x89PNG\r\n\x1a\n", 8)) ? 1 : 0;
}

std::unique_ptr<CPixMap> CPNGFileConverter::ReadBody() {
  auto image = std::make_unique<CPixMap>();
  if (ReadPixMapPNG(*ReadStream(), *image) != 0) return nullptr;
  return image;
}

void CPNGFileConverter::WriteBody(const CPixMap& image) {
  if (!WriteStream()) throw PixMapException(ErrCode::kNoPixels, "no stream to write to");
  WriteStream()->SetPosition(0, 0);
  if (WritePixMapPNG(image, *WriteStream()) != 0) WriteFailed();
}

CJPEGFileConverter::CJPEGFileConverter() : CImageFileConverter("JPEG Image", ".jpg", kTypeJPEG, 3) {
  AddReadExtension(".jpeg");
}

int32_t CJPEGFileConverter::Identify(const std::string& path) {
  return HeadStartsWith(path, "\xff\xd8") ? 1 : 0;
}

void CJPEGFileConverter::OpenRead(const std::string&) {}

std::unique_ptr<CPixMap> CJPEGFileConverter::ReadBody() {
  std::pair<CImageFileConverter*, const std::string*> context{this, &FilePath()};
  return ReadJpegFile(FilePath(), CheckSize, &context);
}

void CJPEGFileConverter::WriteBody(const CPixMap& image) {
  // Colour is fixed to true, so grey images are written as RGB too.
  if (!WriteJpegData(image, true, 75, *WriteStream())) WriteFailed();
}

CTIFFFileConverter::CTIFFFileConverter() : CImageFileConverter("TIFF File", ".tif", kTypeTIFF, 3) {
  AddReadExtension(".tiff");
}

int32_t CTIFFFileConverter::Identify(const std::string& path) {
  const std::string head = ReadFileHead(path, 4);
  // The explicit length 4 keeps the zero byte: without it "MM\0\x2a" would end after "MM" and
  // never equal a four-byte head. II marks little-endian files, MM big-endian ones.
  return head == std::string_view("II\x2a\0", 4) || head == std::string_view("MM\0\x2a", 4) ? 1 : 0;
}

void CTIFFFileConverter::OpenRead(const std::string&) {}

std::unique_ptr<CPixMap> CTIFFFileConverter::ReadBody() {
  std::pair<CImageFileConverter*, const std::string*> context{this, &FilePath()};
  return ReadTiffFile(FilePath(), CheckSize, &context);
}

void CTIFFFileConverter::WriteBody(const CPixMap& image) {
  if (!WriteTiffData(image, *WriteStream())) WriteFailed();
}

CPictFileConverter::CPictFileConverter() : CImageFileConverter("Picture (Windows BMP file)", ".bmp", kTypeBMP, 3) {}

int32_t CPictFileConverter::Identify(const std::string& path) {
  const std::string head = ReadFileHead(path, 14);
  // Two letters alone are weak evidence, so a whole 14-byte file header must be there: a text file
  // holding just "BMW" is turned down.
  return head.size() == 14 && head.starts_with("BM") ? 1 : 0;
}

void CPictFileConverter::OpenRead(const std::string&) {}

std::unique_ptr<CPixMap> CPictFileConverter::ReadBody() {
  std::pair<CImageFileConverter*, const std::string*> context{this, &FilePath()};
  return ReadBmpFile(FilePath(), CheckSize, &context);
}

void CPictFileConverter::WriteBody(const CPixMap& image) {
  const std::string bytes = EncodeBmp(image);
  auto count = static_cast<int32_t>(bytes.size());
  // PutBytes can change count, so a short write that reports no error still fails here.
  if (WriteStream()->PutBytes(bytes.data(), count) != 0 || count != static_cast<int32_t>(bytes.size())) WriteFailed();
}

CGIFFileConverter::CGIFFileConverter() : CImageFileConverter("GIF Image", ".gif", kTypeGIF, 1) {}

// Three bytes match both GIF87a and GIF89a.
int32_t CGIFFileConverter::Identify(const std::string& path) { return HeadStartsWith(path, "GIF") ? 1 : 0; }

void CGIFFileConverter::OpenRead(const std::string&) {}

std::unique_ptr<CPixMap> CGIFFileConverter::ReadBody() {
  // The handle owns the bytes and must outlive the decoding below.
  MemHandlePtr bytes = ReadWholeFile(FilePath());
  if (!bytes) return nullptr;
  std::pair<CImageFileConverter*, const std::string*> context{this, &FilePath()};
  return ReadGifData(bytes->data, bytes->size, CheckSize, &context);
}
