// JPEG through libjpeg. libjpeg ends a failed call by jumping out of its error handler; the
// functions that set the jump point hold no objects with destructors, and nothing of ours runs
// inside libjpeg's frames that could throw.

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "foundation/errors.h"
#include "imagedoc/io/image_file_converter.h"
#include "imagedoc/io/raster_converters.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/user_prompt.h"

namespace {

struct JpegError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  // The data ended before the image did; libjpeg fills the rest with grey.
  bool cutShort;
};

[[noreturn]] void JpegErrorExit(j_common_ptr c) {
  auto* err = reinterpret_cast<JpegError*>(c->err);
  (*c->err->format_message)(c, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings (damaged data that libjpeg works around) are not shown, but a file cut short is
// noted: an image that is partly made up must not pass for the file.
void JpegSilent(j_common_ptr) {}

void JpegWarning(j_common_ptr c, int level) {
  auto* err = reinterpret_cast<JpegError*>(c->err);
  if (level < 0 && c->err->msg_code == JWRN_JPEG_EOF) err->cutShort = true;
}

void InstallErrorManager(JpegError& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegErrorExit;
  err.pub.output_message = JpegSilent;
  err.pub.emit_message = JpegWarning;
  err.message[0] = 0;
  err.cutShort = false;
}

void ShowJpegFatalError(const JpegError& err) {
  plat::ShowMessageBox(err.message, "JPEG Fatal Error", plat::MB_ICONSTOP);
}

enum class Decoded { ok, libraryError, refused, unsupported, noMemory, cutShort };

// Where the rows go: made once the header is read.
struct DecodeTarget {
  ImageSizeCheck sizeCheck;
  void* context;
  std::unique_ptr<CPixMap> image;
  std::vector<JSAMPROW> rows;

  bool Prepare(int32_t width, int32_t height, Decoded& why) noexcept {
    if (sizeCheck && !sizeCheck(context, width, height, 32)) {
      why = Decoded::refused;
      return false;
    }
    try {
      image = NewImageForReading(width, height, 32, nullptr);
      rows.resize(static_cast<size_t>(height));
      for (int32_t y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = image->RowAddress(y);
    } catch (...) {
      image.reset();
      why = Decoded::noMemory;
      return false;
    }
    return true;
  }
};

Decoded Decode(jpeg_decompress_struct* cinfo, JpegError* err, const uint8_t* data, size_t size,
               DecodeTarget* target) {
  Decoded why = Decoded::libraryError;
  if (setjmp(err->jump)) return Decoded::libraryError;
  jpeg_create_decompress(cinfo);
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(cinfo, TRUE);
  if (cinfo->num_components != 1 && cinfo->num_components != 3) return Decoded::unsupported;
  // Straight into the image's rows: blue, green, red and an opaque alpha.
  cinfo->out_color_space = JCS_EXT_BGRA;
  jpeg_calc_output_dimensions(cinfo);
  if (!target->Prepare(static_cast<int32_t>(cinfo->output_width), static_cast<int32_t>(cinfo->output_height), why))
    return why;
  jpeg_start_decompress(cinfo);
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW* at = target->rows.data() + cinfo->output_scanline;
    if (jpeg_read_scanlines(cinfo, at, cinfo->output_height - cinfo->output_scanline) == 0) break;
  }
  jpeg_finish_decompress(cinfo);
  return err->cutShort ? Decoded::cutShort : Decoded::ok;
}

struct EncodeSource {
  const CPixMap* image;
  std::vector<SColorRGBA> colours;
  std::vector<uint8_t> grey;
  bool colour;

  // The row as libjpeg takes it: colours (blue, green, red, alpha) or grey bytes.
  JSAMPROW Row(int32_t y) {
    const int32_t w = image->Width();
    image->GetRowRGBA(0, y, w, colours.data());
    if (colour) return reinterpret_cast<JSAMPROW>(colours.data());
    for (int32_t x = 0; x < w; ++x) {
      const SColorRGBA c = colours[static_cast<size_t>(x)];
      grey[static_cast<size_t>(x)] = static_cast<uint8_t>(0.299 * c.red + 0.587 * c.green + 0.114 * c.blue);
    }
    return grey.data();
  }
};

bool Encode(jpeg_compress_struct* cinfo, JpegError* err, EncodeSource* source, int quality, unsigned char** out,
            unsigned long* outSize) {
  if (setjmp(err->jump)) return false;
  jpeg_create_compress(cinfo);
  jpeg_mem_dest(cinfo, out, outSize);
  cinfo->image_width = static_cast<JDIMENSION>(source->image->Width());
  cinfo->image_height = static_cast<JDIMENSION>(source->image->Height());
  if (source->colour) {
    cinfo->input_components = 4;
    cinfo->in_color_space = JCS_EXT_BGRA;
  } else {
    cinfo->input_components = 1;
    cinfo->in_color_space = JCS_GRAYSCALE;
  }
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    JSAMPROW row = source->Row(static_cast<int32_t>(cinfo->next_scanline));
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace

std::unique_ptr<CPixMap> ReadJpegData(const uint8_t* data, size_t size, ImageSizeCheck sizeCheck, void* context) {
  jpeg_decompress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  JpegError err;
  InstallErrorManager(err);
  cinfo.err = &err.pub;
  DecodeTarget target{sizeCheck, context, nullptr, {}};
  const Decoded result = Decode(&cinfo, &err, data, size, &target);
  jpeg_destroy_decompress(&cinfo);
  switch (result) {
    case Decoded::ok: return std::move(target.image);
    case Decoded::libraryError: ShowJpegFatalError(err); break;
    case Decoded::noMemory: plat::ShowMessageBox("JpegFile :\nOut of memory", "Lumitrac 5", plat::MB_ICONSTOP); break;
    // The caller reports a damaged file.
    case Decoded::cutShort:
    case Decoded::refused:
    case Decoded::unsupported: break;
  }
  return nullptr;
}

std::unique_ptr<CPixMap> ReadJpegFile(const std::string& path, ImageSizeCheck sizeCheck, void* context) {
  MemHandlePtr bytes = ReadWholeFile(path);
  if (!bytes) {
    plat::ShowMessageBox("JPEG :\nCan't open " + path, "Lumitrac 5", plat::MB_OK);
    return nullptr;
  }
  return ReadJpegData(bytes->data, bytes->size, sizeCheck, context);
}

bool WriteJpegData(const CPixMap& image, bool colour, int quality, LStream& out) {
  if (!image.HasPixels()) return false;
  EncodeSource source{&image, std::vector<SColorRGBA>(static_cast<size_t>(image.Width())),
                      std::vector<uint8_t>(colour ? 0 : static_cast<size_t>(image.Width())), colour};
  jpeg_compress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  JpegError err;
  InstallErrorManager(err);
  cinfo.err = &err.pub;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool ok = Encode(&cinfo, &err, &source, quality, &buffer, &size);
  jpeg_destroy_compress(&cinfo);
  bool written = false;
  if (ok) {
    int32_t count = static_cast<int32_t>(size);
    written = size <= 0x7fffffff && out.PutBytes(buffer, count) == 0 && count == static_cast<int32_t>(size);
  } else {
    ShowJpegFatalError(err);
  }
  std::free(buffer);
  return written;
}
