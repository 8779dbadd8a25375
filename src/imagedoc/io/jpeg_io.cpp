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

// How much work the scans of a picture may do, in passes over all its blocks. A writer that
// gives each of a block's 64 coefficients its own scan and refines each once makes 128
// passes; writers make about ten. Past that the scans only repeat work on the same blocks.
constexpr int64_t kScanPasses = 128;

struct ScanWork {
  bool counting = false;  // from the first scan's header on
  int64_t blocks = 0;     // of all components
  JpegReadWork done;
};

struct JpegError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  // The data ended before the image did, or its scans cannot make a picture; libjpeg would
  // fill in grey and go on.
  bool damaged;
  ScanWork work;
};

[[noreturn]] void JpegErrorExit(j_common_ptr c) {
  auto* err = reinterpret_cast<JpegError*>(c->err);
  (*c->err->format_message)(c, err->message);
  std::longjmp(err->jump, 1);
}

// Where libjpeg's errors jump back with 1, the reader's own verdict on the data jumps with this.
constexpr int kJumpDamaged = 2;

[[noreturn]] void GiveUpDamaged(JpegError* err) {
  err->damaged = true;
  std::longjmp(err->jump, kJumpDamaged);
}

int64_t ComponentBlocks(const jpeg_component_info& c) { return int64_t{c.width_in_blocks} * c.height_in_blocks; }

// A scan about to be read: false when it codes a coefficient from the top a second time (libjpeg
// only notices a refinement out of step) or takes the scans past their passes.
bool CountScan(const jpeg_decompress_struct& c, ScanWork& work) {
  ++work.done.scans;
  for (int i = 0; i < c.comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
    const jpeg_component_info* comp = c.cur_comp_info[i];
    if (comp == nullptr) continue;
    work.done.scannedBlocks += ComponentBlocks(*comp);
    if (c.progressive_mode && c.Ah == 0 && c.coef_bits != nullptr)
      for (int k = c.Ss; k <= c.Se && k < DCTSIZE2; ++k)
        if (c.coef_bits[comp->component_index][k] >= 0) return false;
  }
  return work.done.scannedBlocks <= kScanPasses * work.blocks;
}

// Warnings (damaged data that libjpeg works around) are not shown. Once the header is read, data
// that ends early and progressions out of step end the read: libjpeg would make up the rest.
void JpegSilent(j_common_ptr) {}

void JpegWarning(j_common_ptr c, int level) {
  auto* err = reinterpret_cast<JpegError*>(c->err);
  const int code = c->err->msg_code;
  if (level < 0 && code == JWRN_JPEG_EOF) {
    err->damaged = true;
    if (err->work.counting) GiveUpDamaged(err);
  }
  if (level < 0 && code == JWRN_BOGUS_PROGRESSION) GiveUpDamaged(err);
  if (level == 1 && code == JTRC_SOS_PARAMS && err->work.counting &&
      !CountScan(*reinterpret_cast<j_decompress_ptr>(c), err->work))
    GiveUpDamaged(err);
}

void InstallErrorManager(JpegError& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegErrorExit;
  err.pub.output_message = JpegSilent;
  err.pub.emit_message = JpegWarning;
  err.message[0] = 0;
  err.damaged = false;
  err.work = ScanWork{};
}

void ShowJpegFatalError(const JpegError& err) {
  plat::ShowMessageBox(err.message, "JPEG Fatal Error", plat::MB_ICONSTOP);
}

// Judged from the header and the first scan's, before libjpeg allocates for the picture. A file
// read in more than one scan holds every block until its last scan; the scan that first codes a
// block's DC coefficient spends at least a bit of Huffman code on it (arithmetic coding has no
// such floor), so data too short for a bit a block is cut short. A progressive file starts with
// the first scan of its DC coefficients.
bool ScansCanBePaid(const jpeg_decompress_struct& c, ScanWork& work) {
  for (int i = 0; i < c.num_components; ++i) work.blocks += ComponentBlocks(c.comp_info[i]);
  if (c.progressive_mode && (c.Ss != 0 || c.Ah != 0)) return false;
  const bool multiScan = c.progressive_mode || c.comps_in_scan < c.num_components;
  if (multiScan && !c.arith_code && work.blocks > 8 * static_cast<int64_t>(c.src->bytes_in_buffer)) return false;
  work.counting = true;
  return CountScan(c, work);
}

enum class Decoded { ok, libraryError, refused, unsupported, noMemory, damaged };

// Where the rows go: made once the header is read.
struct DecodeTarget {
  ImageSizeCheck sizeCheck;
  void* context;
  std::unique_ptr<CPixMap> image;
  std::vector<JSAMPROW> rows;

  bool Fits(int32_t width, int32_t height) const { return !sizeCheck || sizeCheck(context, width, height, 32); }

  // The image comes from the allocator untouched; libjpeg writes every row.
  bool Allocate(int32_t width, int32_t height) noexcept {
    try {
      image = NewImageForReading(width, height, 32, nullptr);
      rows.resize(static_cast<size_t>(height));
      for (int32_t y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = image->RowAddress(y);
    } catch (...) {
      image.reset();
      return false;
    }
    return true;
  }
};

Decoded Decode(jpeg_decompress_struct* cinfo, JpegError* err, const uint8_t* data, size_t size,
               DecodeTarget* target) {
  switch (setjmp(err->jump)) {
    case 0: break;
    case kJumpDamaged: return Decoded::damaged;
    default: return Decoded::libraryError;
  }
  jpeg_create_decompress(cinfo);
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(cinfo, TRUE);
  if (cinfo->num_components != 1 && cinfo->num_components != 3) return Decoded::unsupported;
  // Straight into the image's rows: blue, green, red and an opaque alpha.
  cinfo->out_color_space = JCS_EXT_BGRA;
  jpeg_calc_output_dimensions(cinfo);
  const auto width = static_cast<int32_t>(cinfo->output_width);
  const auto height = static_cast<int32_t>(cinfo->output_height);
  if (!target->Fits(width, height)) return Decoded::refused;
  if (err->damaged || !ScansCanBePaid(*cinfo, err->work)) return Decoded::damaged;
  if (!target->Allocate(width, height)) return Decoded::noMemory;
  jpeg_start_decompress(cinfo);
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW* at = target->rows.data() + cinfo->output_scanline;
    if (jpeg_read_scanlines(cinfo, at, cinfo->output_height - cinfo->output_scanline) == 0) break;
  }
  jpeg_finish_decompress(cinfo);
  return err->damaged ? Decoded::damaged : Decoded::ok;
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

std::unique_ptr<CPixMap> ReadJpegData(const uint8_t* data, size_t size, ImageSizeCheck sizeCheck, void* context,
                                      JpegReadWork* work) {
  jpeg_decompress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  JpegError err;
  InstallErrorManager(err);
  cinfo.err = &err.pub;
  DecodeTarget target{sizeCheck, context, nullptr, {}};
  const Decoded result = Decode(&cinfo, &err, data, size, &target);
  if (work != nullptr) {
    *work = err.work.done;
    work->rows = cinfo.output_scanline;
  }
  jpeg_destroy_decompress(&cinfo);
  switch (result) {
    case Decoded::ok: return std::move(target.image);
    case Decoded::libraryError: ShowJpegFatalError(err); break;
    case Decoded::noMemory: plat::ShowMessageBox("JpegFile :\nOut of memory", "Lumitrac 5", plat::MB_ICONSTOP); break;
    // The caller reports a damaged file.
    case Decoded::damaged:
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
