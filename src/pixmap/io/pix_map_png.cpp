// PNG coding through libpng. libpng reports errors by jumping back to a setjmp; no C++ frame
// with live objects may lie between the two. So every call into libpng that can fail runs in
// one of the small Guarded* functions below, which hold nothing with a destructor, and the
// stream callbacks catch whatever the stream throws and return before they call png_error.
#include "pixmap/io/pix_map_png.h"

#include "foundation/errors.h"
#include "foundation/lstream.h"
#include "pixmap/core/pix_map.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int16_t kPngFailed = -108;
constexpr int16_t kTooLarge = -19;
constexpr int32_t kMaxPngHeight = 32767;

struct StreamIo {
  LStream* stream = nullptr;
  int32_t raised = 0;  // code of a CodedError the stream threw
  bool failed = false;
};

// The status a failure of the stream itself stands for.
int16_t StreamStatus(const StreamIo& io) {
  if (io.raised != 0 && io.raised >= INT16_MIN && io.raised <= INT16_MAX)
    return static_cast<int16_t>(io.raised);
  return io.raised != 0 ? kTooLarge : kPngFailed;
}

bool Transfer(StreamIo& io, png_bytep data, size_t length, bool write) noexcept {
  if (length > static_cast<size_t>(INT32_MAX)) return false;
  try {
    int32_t count = static_cast<int32_t>(length);
    if (write)
      io.stream->PutBytes(data, count);
    else
      io.stream->GetBytes(data, count);
    if (count == static_cast<int32_t>(length)) return true;
  } catch (const CodedError& e) {
    io.raised = e.Code() != 0 ? e.Code() : ErrCode::kReadError;
  } catch (...) {
    io.raised = ErrCode::kReadError;
  }
  io.failed = true;
  return false;
}

// Callbacks: a short transfer is an error, so that a cut-short file never decodes stale bytes
// and a failed write is never reported as success.
void PNGCBAPI ReadData(png_structp png, png_bytep data, size_t length) {
  if (!Transfer(*static_cast<StreamIo*>(png_get_io_ptr(png)), data, length, false))
    png_error(png, "short read");
}

void PNGCBAPI WriteData(png_structp png, png_bytep data, size_t length) {
  if (!Transfer(*static_cast<StreamIo*>(png_get_io_ptr(png)), data, length, true))
    png_error(png, "short write");
}

void PNGCBAPI FlushData(png_structp) {}

// Errors go back to the setjmp without a message on stderr; warnings are dropped.
[[noreturn]] void PNGCBAPI JumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PNGCBAPI IgnoreWarning(png_structp, png_const_charp) {}

// ---- Reading ----

enum class ReadKind { kMono, kIndexed, kColour };

struct ReadJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  StreamIo io;
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
  ReadKind kind = ReadKind::kColour;
  bool invertMono = false;
  size_t rowBytes = 0;
  int channels = 0, outBitDepth = 0;
};

bool GuardedReadHeader(ReadJob& job) {
  if (setjmp(png_jmpbuf(job.png))) return false;
  png_set_read_fn(job.png, &job.io, ReadData);
  // Only IHDR, PLTE, tRNS and IDAT make the picture: every other chunk is passed over, so that
  // texts, profiles and suggested palettes are never inflated or kept.
  png_set_keep_unknown_chunks(job.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_sig_bytes(job.png, 0);
  png_set_strip_16(job.png);
  png_read_info(job.png, job.info);
  png_get_IHDR(job.png, job.info, &job.width, &job.height, &job.bitDepth, &job.colourType, &job.interlace,
               nullptr, nullptr);
  return true;
}

bool GuardedSetTransforms(ReadJob& job) {
  if (setjmp(png_jmpbuf(job.png))) return false;
  if (job.kind == ReadKind::kMono) {
    if (job.invertMono && job.colourType == PNG_COLOR_TYPE_GRAY) png_set_invert_mono(job.png);
  } else if (job.kind == ReadKind::kColour) {
    if (job.bitDepth < 8) png_set_expand_gray_1_2_4_to_8(job.png);
    if (job.colourType == PNG_COLOR_TYPE_GRAY || job.colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
      png_set_gray_to_rgb(job.png);
    if (png_get_channels(job.png, job.info) < 4) {
      png_set_palette_to_rgb(job.png);
      if (png_get_valid(job.png, job.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(job.png);
      png_set_filler(job.png, 255, PNG_FILLER_AFTER);
    }
    // Blue, green, red, alpha: the byte order of the image's colour words.
    png_set_bgr(job.png);
  }
  png_set_interlace_handling(job.png);
  png_read_update_info(job.png, job.info);
  job.rowBytes = png_get_rowbytes(job.png, job.info);
  job.channels = png_get_channels(job.png, job.info);
  job.outBitDepth = png_get_bit_depth(job.png, job.info);
  return true;
}

bool GuardedReadImage(ReadJob& job, png_bytepp rows) {
  if (setjmp(png_jmpbuf(job.png))) return false;
  png_read_image(job.png, rows);
  png_read_end(job.png, nullptr);
  return true;
}

bool IsWhite(SColorRGBA c) { return c.red == 255 && c.green == 255 && c.blue == 255; }

struct IndexedPalette {
  PaletteRef palette;
  int swapIndex = -1;
};

// Index 0 of an indexed image always reads as empty white, so white is moved there: from the
// first fully transparent entry, else the last white entry, else a white entry added at the
// end when the depth has room for it.
IndexedPalette BuildPalette(const ReadJob& job) {
  png_colorp plte = nullptr;
  int n = 0;
  png_get_PLTE(job.png, job.info, &plte, &n);
  std::vector<SColorRGBA> colours;
  for (int i = 0; i < n; ++i) colours.push_back(SColorRGBA(255, plte[i].red, plte[i].green, plte[i].blue));
  int firstTransparent = -1;
  png_bytep trans = nullptr;
  int transCount = 0;
  if (png_get_valid(job.png, job.info, PNG_INFO_tRNS) &&
      png_get_tRNS(job.png, job.info, &trans, &transCount, nullptr) != 0 && trans != nullptr) {
    // Entries past a shorter tRNS are opaque.
    for (int i = 0; i < std::min(transCount, n); ++i) {
      if (trans[i] != 0) continue;
      colours[i] = SColorRGBA(255, 255, 255, 255);
      if (firstTransparent < 0) firstTransparent = i;
    }
  }
  IndexedPalette out;
  if (n > 0 && !IsWhite(colours[0])) {
    if (firstTransparent > 0) {
      out.swapIndex = firstTransparent;
    } else {
      for (int i = n - 1; i >= 1 && out.swapIndex < 0; --i)
        if (IsWhite(colours[i])) out.swapIndex = i;
      if (out.swapIndex < 0 && n < (1 << job.bitDepth)) {
        colours.push_back(SColorRGBA(255, 255, 255, 255));
        out.swapIndex = n;
      }
    }
  }
  if (out.swapIndex > 0) {
    colours[out.swapIndex] = colours[0];
    colours[0] = SColorRGBA(255, 255, 255, 255);
  }
  out.palette = MakePalette(colours.data(), static_cast<int>(colours.size()), job.bitDepth);
  return out;
}

// Whether PNG sample 0 is ink: always for grey; for a palette the darker of the first two
// entries (a missing or fully transparent entry counts as white).
bool MonoSampleZeroIsInk(const ReadJob& job) {
  if (job.colourType != PNG_COLOR_TYPE_PALETTE) return true;
  png_colorp plte = nullptr;
  int n = 0;
  png_get_PLTE(job.png, job.info, &plte, &n);
  png_bytep trans = nullptr;
  int transCount = 0;
  if (!png_get_valid(job.png, job.info, PNG_INFO_tRNS) ||
      png_get_tRNS(job.png, job.info, &trans, &transCount, nullptr) == 0)
    trans = nullptr;
  const auto darkness = [&](int i) -> int {
    if (i >= n) return 0;
    const uint8_t alpha = trans != nullptr && i < transCount ? trans[i] : 255;
    return ColorDarkness(SColorRGBA(alpha, plte[i].red, plte[i].green, plte[i].blue));
  };
  return darkness(0) >= darkness(1);
}

// Exchanges pixel values 0 and swap in an indexed image, a whole byte at a time.
void SwapIndexes(CPixMap& image, int swap) {
  const int d = image.GetDepth();
  const uint32_t mask = (1u << d) - 1;
  std::array<uint8_t, 256> table{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t out = 0;
    for (int shift = 8 - d; shift >= 0; shift -= d) {
      uint32_t v = (b >> shift) & mask;
      v = v == 0 ? static_cast<uint32_t>(swap) : (v == static_cast<uint32_t>(swap) ? 0 : v);
      out |= v << shift;
    }
    table[b] = static_cast<uint8_t>(out);
  }
  const size_t n = static_cast<size_t>(image.Height()) * image.GetRowBytes();
  uint8_t* p = image.GetPixels();
  for (size_t i = 0; i < n; ++i) p[i] = table[p[i]];
}

// Moves a finished image into the caller's record.
void TakeOver(CPixMap& target, CPixMap& from) {
  void* bits = nullptr;
  uint16_t rowBytes = 0;
  int32_t byteCount = 0;
  const plat::Rect b = from.GetBounds();
  const int depth = from.GetDepth();
  PaletteRef palette = from.GetPalette();
  from.DetachData(bits, rowBytes, byteCount);
  from.Attach(nullptr, 0, 0, 0, 0, 0, false);
  target.FreeData();
  target.SetPixelFormat(depth, palette);
  target.directValues = 0;
  target.coverageFlag = 0;
  target.ResetColors();
  target.Attach(bits, static_cast<uint16_t>(rowBytes | 0x8000), b.left, b.top, b.right, b.bottom, true);
}

int16_t Decode(ReadJob& job, CPixMap& image) {
  if (!GuardedReadHeader(job)) return job.io.failed ? StreamStatus(job.io) : kPngFailed;
  IndexedPalette indexed;
  int depth = 32;
  if (job.bitDepth == 1 &&
      (job.colourType == PNG_COLOR_TYPE_GRAY || job.colourType == PNG_COLOR_TYPE_PALETTE)) {
    job.kind = ReadKind::kMono;
    depth = 1;
    // Palettes in either order: grey rows go through libpng's inversion, palette rows (which
    // it does not invert) are complemented below.
    job.invertMono = MonoSampleZeroIsInk(job);
  } else if (job.colourType == PNG_COLOR_TYPE_PALETTE) {
    job.kind = ReadKind::kIndexed;
    depth = job.bitDepth;
  }
  // The row of the depth the image will have must fit, whatever the PNG's own sample size; PNG
  // widths stay below the unpadded widest row as well.
  const png_uint_32 unpadded = depth <= 8 ? 0x7fff : 0x7fff / static_cast<png_uint_32>(depth / 8);
  if (job.width >= unpadded || job.width > static_cast<png_uint_32>(GetMaxRowPixels(depth)) ||
      job.height >= kMaxPngHeight)
    return kTooLarge;
  if (job.kind == ReadKind::kIndexed) indexed = BuildPalette(job);
  const bool complementPalette =
      job.kind == ReadKind::kMono && job.colourType == PNG_COLOR_TYPE_PALETTE && job.invertMono;
  if (!GuardedSetTransforms(job)) return job.io.failed ? StreamStatus(job.io) : kPngFailed;
  if (job.channels * job.outBitDepth != depth || job.rowBytes > 0x7fff ||
      job.rowBytes < (size_t{job.width} * depth + 7) / 8)
    return kPngFailed;

  // Every byte of the rows is written by libpng, so the buffer needs no clearing.
  const size_t byteCount = job.rowBytes * job.height;
  void* bits = std::malloc(std::max<size_t>(byteCount, 1));
  if (bits == nullptr) return kTooLarge;
  CPixMap decoded;
  decoded.SetPixelFormat(depth, indexed.palette);
  decoded.Attach(bits, static_cast<uint16_t>(job.rowBytes | 0x8000), 0, 0, static_cast<int32_t>(job.width),
                 static_cast<int32_t>(job.height), true);
  std::vector<png_bytep> rows(job.height);
  for (png_uint_32 y = 0; y < job.height; ++y) rows[y] = static_cast<png_bytep>(bits) + y * job.rowBytes;
  if (!GuardedReadImage(job, rows.data())) return job.io.failed ? StreamStatus(job.io) : kPngFailed;

  if (complementPalette) {
    auto* p = static_cast<uint8_t*>(bits);
    for (size_t i = 0; i < byteCount; ++i) p[i] = static_cast<uint8_t>(~p[i]);
  }
  if (indexed.swapIndex > 0) SwapIndexes(decoded, indexed.swapIndex);
  decoded.ClearRowPadding();
  TakeOver(image, decoded);
  return 0;
}

// ---- Writing ----

struct WriteJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  StreamIo io;
  const CPixMap* image = nullptr;
  int bitDepth = 8, colourType = 0;
  const png_color* plte = nullptr;
  int plteCount = 0;
  uint8_t* rgbRow = nullptr;      // width x 3 bytes, 16-bit images only
  SColorRGBA* colours = nullptr;  // width words, 16-bit images only
};

uint32_t HighestIndex(const CPixMap& image) {
  std::vector<uint8_t> row(static_cast<size_t>(image.Width()));
  uint8_t highest = 0;
  for (int32_t y = 0; y < image.Height(); ++y) {
    image.GetRowIndices(0, y, image.Width(), row.data());
    for (uint8_t v : row) highest = std::max(highest, v);
  }
  return highest;
}

bool GuardedWrite(WriteJob& job) {
  if (setjmp(png_jmpbuf(job.png))) return false;
  const CPixMap& image = *job.image;
  const int32_t w = image.Width();
  png_set_write_fn(job.png, &job.io, WriteData, FlushData);
  png_set_IHDR(job.png, job.info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(image.Height()),
               job.bitDepth, job.colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (job.plteCount > 0) png_set_PLTE(job.png, job.info, job.plte, job.plteCount);
  png_write_info(job.png, job.info);
  if (image.GetDepth() == 1) png_set_invert_mono(job.png);
  if (image.GetDepth() != 16) png_set_bgr(job.png);
  for (int32_t y = 0; y < image.Height(); ++y) {
    if (image.GetDepth() == 16) {
      image.GetRowRGBA(0, y, w, job.colours);
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* out = job.rgbRow + 3 * static_cast<ptrdiff_t>(x);
        CompositeOnWhite(job.colours[x], out);
      }
      png_write_row(job.png, job.rgbRow);
    } else {
      png_write_row(job.png, image.GetPixels() + static_cast<ptrdiff_t>(y) * image.GetRowBytes());
    }
  }
  png_write_end(job.png, nullptr);
  return true;
}

}  // namespace

int16_t ReadPixMapPNG(LStream& stream, CPixMap& image) {
  ReadJob job;
  job.io.stream = &stream;
  job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, IgnoreWarning);
  if (job.png == nullptr) return kPngFailed;
  job.info = png_create_info_struct(job.png);
  if (job.info == nullptr) {
    png_destroy_read_struct(&job.png, nullptr, nullptr);
    return kPngFailed;
  }
  int16_t status;
  try {
    status = Decode(job, image);
  } catch (const CodedError& e) {
    status = e.Code() >= INT16_MIN && e.Code() <= INT16_MAX && e.Code() != 0 ? static_cast<int16_t>(e.Code())
                                                                             : kTooLarge;
  } catch (...) {
    status = kTooLarge;
  }
  png_destroy_read_struct(&job.png, &job.info, nullptr);
  return status;
}

int16_t WritePixMapPNG(const CPixMap& image, LStream& stream) {
  WriteJob job;
  job.io.stream = &stream;
  job.image = &image;
  const int depth = image.GetDepth();
  std::vector<png_color> plte;
  std::vector<uint8_t> rgbRow;
  std::vector<SColorRGBA> colours;
  switch (depth) {
    case 1:
      job.colourType = PNG_COLOR_TYPE_GRAY;
      job.bitDepth = 1;
      break;
    case 2:
    case 4:
    case 8: {
      job.colourType = PNG_COLOR_TYPE_PALETTE;
      job.bitDepth = depth;
      const LogPalette* p = image.GetIndexedPalette();
      if (p != nullptr && p->Count() > 0) {
        // A palette longer than the depth can index is cut: PLTE may not be longer.
        const int count = std::min<int>(p->Count(), 1 << depth);
        for (int i = 0; i < count; ++i)
          plte.push_back(png_color{p->Entry(i).red, p->Entry(i).green, p->Entry(i).blue});
      } else {
        plte = {png_color{255, 255, 255}, png_color{0, 0, 0}};
      }
      // Indexes without an entry show as black; PLTE gets black entries for them, since a
      // PNG may not use an index its palette lacks.
      if (plte.size() < (size_t{1} << depth))
        plte.resize(std::max<size_t>(plte.size(), size_t{HighestIndex(image)} + 1), png_color{0, 0, 0});
      job.plte = plte.data();
      job.plteCount = static_cast<int>(plte.size());
      break;
    }
    case 16:
      job.colourType = PNG_COLOR_TYPE_RGB;
      rgbRow.resize(static_cast<size_t>(std::max(image.Width(), 1)) * 3);
      colours.resize(static_cast<size_t>(std::max(image.Width(), 1)));
      job.rgbRow = rgbRow.data();
      job.colours = colours.data();
      break;
    case 32:
      job.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
      break;
    default:
      return kPngFailed;
  }
  if (image.GetPixels() == nullptr) return kPngFailed;
  job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, IgnoreWarning);
  if (job.png == nullptr) return kPngFailed;
  job.info = png_create_info_struct(job.png);
  if (job.info == nullptr) {
    png_destroy_write_struct(&job.png, nullptr);
    return kPngFailed;
  }
  const bool ok = GuardedWrite(job);
  png_destroy_write_struct(&job.png, &job.info);
  if (ok) return 0;
  return job.io.failed && job.io.raised != 0 ? StreamStatus(job.io) : kPngFailed;
}
