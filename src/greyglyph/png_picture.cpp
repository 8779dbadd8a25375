// libpng reports errors by jumping back to a setjmp; no C++ frame with live objects may lie
// between the two. So every call into libpng that can fail runs in one of the small Guarded*
// functions, which hold nothing with a destructor, and the stream callbacks catch whatever the
// stream throws before they call png_error.
#include "greyglyph/png_picture.h"

#include "greyglyph/gg_error.h"
#include "platform/core/file.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <csetjmp>
#include <cstring>

namespace gg {

// Appends at position_, the one cursor that Read uses too. If reading has left it short of the
// end, the rest of the buffer is cut off first, so a write after a partial read replaces the tail.
// A count of zero or less writes nothing.
int32_t MemFile::Write(const void* source, int32_t n) {
  if (n <= 0) return 0;
  if (view_ != nullptr) {  // a reader turned writer starts a buffer of its own
    view_ = nullptr;
    position_ = 0;
  }
  // Appending grows the buffer geometrically without clearing what is about to be written.
  if (position_ != owned_.size()) owned_.resize(position_);
  owned_.append(static_cast<const char*>(source), static_cast<size_t>(n));
  // Cursor and end move together, so a Read straight after a Write finds nothing left.
  position_ = limit_ = owned_.size();
  return n;
}

// Hands over at most the bytes between position_ and limit_; a negative n counts as zero. A short
// count is no error here, but Transfer turns it into one for libpng.
int32_t MemFile::Read(void* destination, int32_t n) {
  const uint8_t* data = view_ != nullptr ? view_ : reinterpret_cast<const uint8_t*>(owned_.data());
  const size_t left = limit_ > position_ ? limit_ - position_ : 0;
  const size_t count = std::min(static_cast<size_t>(std::max(n, 0)), left);
  if (count > 0) std::memcpy(destination, data + position_, count);
  position_ += count;
  return static_cast<int32_t>(count);
}

namespace {

// Travels through libpng as its io pointer. DecodePngStream sets in, EncodePngStream sets out, and
// Transfer picks the direction by testing in.
struct Io {
  InputStream* in = nullptr;
  OutputStream* out = nullptr;
};

// Exceptions must not cross libpng's C frames, so a throwing stream ends as false. The callbacks
// raise png_error only after this has returned and no handler is active.
bool Transfer(Io& io, png_bytep data, size_t length) noexcept {
  // The streams count in int32_t; a longer block would wrap in the cast below.
  if (length > static_cast<size_t>(INT32_MAX)) return false;
  const int32_t n = static_cast<int32_t>(length);
  try {
    return (io.in != nullptr ? io.in->Read(data, n) : io.out->Write(data, n)) == n;
  } catch (...) {
    return false;
  }
}

// A short transfer is an error, so that a cut-short picture never decodes stale bytes.
void PNGCBAPI ReadData(png_structp png, png_bytep data, size_t length) {
  if (!Transfer(*static_cast<Io*>(png_get_io_ptr(png)), data, length)) png_error(png, "short read");
}

void PNGCBAPI WriteData(png_structp png, png_bytep data, size_t length) {
  if (!Transfer(*static_cast<Io*>(png_get_io_ptr(png)), data, length)) png_error(png, "short write");
}

// Given null, libpng would fall back on its own stdio flush and take the Io for a FILE, so an
// empty function is passed instead.
void PNGCBAPI FlushData(png_structp) {}

// libpng requires an error handler that does not return. This one lands in the setjmp of the
// Guarded function now running, which then answers false; the message is dropped.
[[noreturn]] void PNGCBAPI JumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PNGCBAPI IgnoreWarning(png_structp, png_const_charp) {}

// Carries one decoding from step to step. It lives in DecodePngStream's frame, so values stored
// after a setjmp survive the jump back, which changed locals of the guarded function would not.
struct ReadJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  Io io;
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
  size_t rowBytes = 0;
};

bool GuardedReadHeader(ReadJob& job) {
  if (setjmp(png_jmpbuf(job.png))) return false;
  // Set before anything is read, so that libpng itself refuses an IHDR with a longer side.
  png_set_user_limits(job.png, kMaxPictureSide, kMaxPictureSide);
  png_set_read_fn(job.png, &job.io, ReadData);
  // Only IHDR, PLTE, tRNS and IDAT make the picture: every other chunk is passed over, so that
  // texts, profiles and suggested palettes are never inflated or kept.
  png_set_keep_unknown_chunks(job.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  // No signature bytes were taken from the stream beforehand, so libpng reads and checks all
  // eight.
  png_set_sig_bytes(job.png, 0);
  png_read_info(job.png, job.info);
  png_get_IHDR(job.png, job.info, &job.width, &job.height, &job.bitDepth, &job.colourType, &job.interlace,
               nullptr, nullptr);
  return true;
}

// Brings every colour type to four bytes per pixel in the order B, G, R, A. A 2-bit grey picture,
// for example, is widened to 8 bits, spread over three channels and given an opaque fourth.
bool GuardedSetTransforms(ReadJob& job) {
  if (setjmp(png_jmpbuf(job.png))) return false;
  png_set_strip_16(job.png);
  if (job.colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(job.png);
  if (job.colourType == PNG_COLOR_TYPE_GRAY && job.bitDepth < 8) png_set_expand_gray_1_2_4_to_8(job.png);
  if (job.colourType == PNG_COLOR_TYPE_GRAY || job.colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(job.png);
  const bool tRNS = png_get_valid(job.png, job.info, PNG_INFO_tRNS) != 0;
  if (tRNS) png_set_tRNS_to_alpha(job.png);
  // A tRNS chunk already yields an alpha channel, so the filler is only for pictures with neither;
  // 255 makes them opaque.
  if (!(job.colourType & PNG_COLOR_MASK_ALPHA) && !tRNS) png_set_filler(job.png, 255, PNG_FILLER_AFTER);
  png_set_bgr(job.png);
  png_set_interlace_handling(job.png);
  // Has to follow all the transforms: only then does png_get_rowbytes give the size of a converted
  // row, 40 bytes for a width of 10.
  png_read_update_info(job.png, job.info);
  job.rowBytes = png_get_rowbytes(job.png, job.info);
  return true;
}

bool GuardedReadImage(ReadJob& job, png_bytepp rows) {
  if (setjmp(png_jmpbuf(job.png))) return false;
  png_read_image(job.png, rows);
  // Reading on to the end chunk makes a picture fail that was cut off after its last row.
  png_read_end(job.png, nullptr);
  return true;
}

// Header, limits, transforms, allocation and rows follow in that order, so a refused header costs
// no pixel memory. The row vector belongs to this frame, which libpng's jumps never cross. Width
// and height are stored only on success.
bool Decode(ReadJob& job, int32_t& width, int32_t& height, std::vector<uint32_t>& pixels, uint64_t maxPixels) {
  if (!GuardedReadHeader(job)) return false;
  // Sizes in 64 bits: no row or picture size may wrap before the limits are tested.
  const uint64_t count = uint64_t{job.width} * job.height;
  // Both tests are needed, as two permitted sides can still give too many pixels: 32767 x 512 is
  // 16,776,704 and passes, while 32767 x 513 exceeds 16,777,216.
  if (job.width == 0 || job.height == 0 || job.width > kMaxPictureSide || job.height > kMaxPictureSide ||
      count > std::min(maxPixels, kMaxPicturePixels))
    return false;
  // The rows are laid straight into the pixels, so a row of any other size would not fit the width
  // x height buffer.
  if (!GuardedSetTransforms(job) || job.rowBytes != size_t{job.width} * 4) return false;
  // libpng writes B, G, R, A bytes straight into the pixels: on a little-endian machine that is
  // 0xAARRGGBB already, so the picture is never held twice.
  pixels.resize(static_cast<size_t>(count));
  uint8_t* bytes = reinterpret_cast<uint8_t*>(pixels.data());
  std::vector<png_bytep> rows(job.height);
  for (png_uint_32 y = 0; y < job.height; ++y) rows[y] = bytes + size_t{y} * job.rowBytes;
  if (!GuardedReadImage(job, rows.data())) return false;
  if constexpr (std::endian::native != std::endian::little) {
    for (uint32_t& p : pixels) {
      // b points into p itself; the new value is complete before it is stored.
      const uint8_t* b = reinterpret_cast<const uint8_t*>(&p);
      p = uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0];
    }
  }
  width = static_cast<int32_t>(job.width);
  height = static_cast<int32_t>(job.height);
  return true;
}

struct WriteJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  Io io;
  png_uint_32 width = 0, height = 0;
};

bool GuardedWrite(WriteJob& job, png_bytepp rows) {
  if (setjmp(png_jmpbuf(job.png))) return false;
  png_set_write_fn(job.png, &job.io, WriteData, FlushData);
  png_set_IHDR(job.png, job.info, job.width, job.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(job.png, job.info);
  // Describes the order of the rows handed in; the file itself holds R, G, B, A.
  png_set_bgr(job.png);
  png_write_image(job.png, rows);
  png_write_end(job.png, nullptr);
  return true;
}

}  // namespace

// Owns the libpng structures and releases them on every way out. Whatever the failure, the pixels
// are left empty.
bool DecodePngStream(InputStream& stream, int32_t& width, int32_t& height, std::vector<uint32_t>& pixels,
                     uint64_t maxPixels) {
  pixels.clear();
  ReadJob job;
  job.io.in = &stream;
  job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, IgnoreWarning);
  if (job.png == nullptr) return false;
  job.info = png_create_info_struct(job.png);
  bool ok = false;
  if (job.info != nullptr) {
    // The vectors in Decode may throw when memory runs out. libpng's own errors do not arrive
    // here: they have already become false.
    try {
      ok = Decode(job, width, height, pixels, maxPixels);
    } catch (...) {
      png_destroy_read_struct(&job.png, &job.info, nullptr);
      pixels.clear();
      throw;
    }
  }
  png_destroy_read_struct(&job.png, &job.info, nullptr);
  if (!ok) pixels.clear();
  return ok;
}

bool EncodePngStream(OutputStream& stream, int32_t width, int32_t height, const uint32_t* pixels) {
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide || pixels == nullptr)
    return false;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  // libpng takes B, G, R, A bytes: a little-endian machine holds the pixels so already, and
  // libpng only reads the rows.
  std::vector<uint8_t> image;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(pixels);
  if constexpr (std::endian::native != std::endian::little) {
    // Only a big-endian machine pays for this second copy, written byte by byte in the order
    // libpng expects.
    image.resize(rowBytes * static_cast<size_t>(height));
    for (size_t i = 0; i < image.size() / 4; ++i) {
      const uint32_t c = pixels[i];
      image[i * 4] = static_cast<uint8_t>(c);
      image[i * 4 + 1] = static_cast<uint8_t>(c >> 8);
      image[i * 4 + 2] = static_cast<uint8_t>(c >> 16);
      image[i * 4 + 3] = static_cast<uint8_t>(c >> 24);
    }
    bytes = image.data();
  }
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (size_t y = 0; y < rows.size(); ++y) rows[y] = const_cast<png_bytep>(bytes + y * rowBytes);
  WriteJob job;
  job.io.out = &stream;
  job.width = static_cast<png_uint_32>(width);
  job.height = static_cast<png_uint_32>(height);
  job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, IgnoreWarning);
  if (job.png == nullptr) return false;
  job.info = png_create_info_struct(job.png);
  const bool ok = job.info != nullptr && GuardedWrite(job, rows.data());
  png_destroy_write_struct(&job.png, &job.info);
  return ok;
}

// A file that raises error and a picture that is refused both end as false with no pixels.
bool DecodePngFile(const std::string& path, int32_t& width, int32_t& height, std::vector<uint32_t>& pixels) {
  pixels.clear();
  try {
    FileStream file;
    file.Open(path);
    return DecodePngStream(file, width, height, pixels);
  } catch (const error&) {
    pixels.clear();
    return false;
  }
}

// The picture is encoded in memory first, so a failed encoding never touches the file at path.
bool EncodePngFile(const std::string& path, int32_t width, int32_t height, const uint32_t* pixels) {
  MemFile png;
  if (!EncodePngStream(png, width, height, pixels)) return false;
  try {
    plat::ReplaceFileAtomically(path, png.Written());
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// ---- MIME parts ----

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// A multiple of three, so '=' padding can occur only on the last line.
constexpr size_t kBytesPerLine = 54;  // 72 characters

bool IsToken(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '/' || c == '\\' || c == '_' || c == '~';
}

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

// Works in place and goes on to the end: each separator becomes a zero, leaving a row of short C
// strings that Header picks apart.
void CutAtNonToken(char* text) {
  for (; *text != 0; ++text)
    if (!IsToken(static_cast<unsigned char>(*text))) *text = 0;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  if (c == '=') return -2;
  return -1;
}

// Null bytes count as an empty picture, whose part is just the header lines and the blank one.
ggMimeWriter::ggMimeWriter(const uint8_t* bytes, size_t count, std::string name)
    : source_(bytes), count_(bytes != nullptr ? count : 0), name_(name.empty() ? "default" : std::move(name)) {}

// lineNumber_ steps through two header lines and the blank line, then stays in the default case
// until the bytes run out. Further calls keep answering null.
const char* ggMimeWriter::NextLine() {
  switch (lineNumber_) {
    case 0:
      line_ = "Content-Type: image/png; charset=US-ASCII; name=" + name_;
      break;
    case 1:
      line_ = "Content-transfer-encoding: base64";
      break;
    case 2:
      line_.clear();
      break;
    default: {
      if (next_ >= count_) return nullptr;
      const size_t end = std::min(count_, next_ + kBytesPerLine);
      line_.clear();
      for (; next_ < end; next_ += 3) {
        const size_t k = std::min<size_t>(3, end - next_);
        // Up to three bytes fill 24 bits from the top and leave as four 6-bit indices. The two
        // bytes 4D 61 give 0x4D6100, indices 19, 22 and 4, hence "TWE=".
        uint32_t group = uint32_t{source_[next_]} << 16;
        if (k > 1) group |= uint32_t{source_[next_ + 1]} << 8;
        if (k > 2) group |= source_[next_ + 2];
        line_ += kAlphabet[group >> 18 & 63];
        line_ += kAlphabet[group >> 12 & 63];
        line_ += k > 1 ? kAlphabet[group >> 6 & 63] : '=';
        line_ += k > 2 ? kAlphabet[group & 63] : '=';
      }
      // The loop steps by three and may overshoot a short last group.
      next_ = end;
    }
  }
  ++lineNumber_;
  return line_.c_str();
}

// State 0 takes header lines until one looks like base64; state 1 takes the body, and there is no
// way back.
int ggMimeReader::FeedLine(std::string_view line) {
  if (line.empty()) return 0;
  if (state_ == 1) {
    if (static_cast<unsigned char>(line[0]) < '+') return bitCount_ > 0 ? -1 : 0;
    return Decode(line);
  }
  size_t i = 0;
  while (i < line.size() && Base64Value(line[i]) != -1) ++i;
  // Header lines fail this test by their '-' or ':'; trailing spaces are tolerated.
  const bool data = i > 0 && line.find_first_not_of(' ', i) == std::string_view::npos;
  if (!data) {
    Header(line);
    return 0;
  }
  state_ = 1;
  // A body in another encoding is passed over without stopping the caller.
  return notBase64_ ? 0 : Decode(line);
}

void ggMimeReader::Header(std::string_view line) {
  std::string text(line);
  CutAtNonToken(text.data());
  std::vector<std::string_view> tokens;
  // Each strlen stops at a cut, so neighbouring separators give empty pieces, which are dropped.
  for (size_t i = 0; i < text.size();) {
    const size_t n = std::strlen(text.c_str() + i);
    if (n > 0) tokens.emplace_back(text.data() + i, n);
    i += n + 1;
  }
  const bool indented = line[0] == ' ' || line[0] == '\t';
  if (continuation_ && indented) return;  // more parameters of the type; the name is not kept
  continuation_ = false;
  if (tokens.empty()) return;
  if (SameWord(tokens[0], "Content-Type")) {
    continuation_ = true;
  } else if (SameWord(tokens[0], "Content-transfer-encoding")) {
    // Any encoding but base64 turns the body off. Without this header the flag stays false and
    // base64 is assumed.
    notBase64_ = true;
    for (size_t t = 1; t < tokens.size(); ++t)
      if (SameWord(tokens[t], "base64")) notBase64_ = false;
  }
}

// Bits left over stay in bits_ and bitCount_ between calls, so a group of four characters may be
// split across lines.
int ggMimeReader::Decode(std::string_view line) {
  for (const char c : line) {
    if (c == ' ' || c == '\t') return 0;
    const int v = Base64Value(c);
    // Padding stops the reader as well. "TWE=" has delivered its two bytes by then, and they
    // remain in Output().
    if (v < 0) return -1;
    bits_ = (bits_ << 6 | static_cast<uint32_t>(v)) & 0xFFFFFF;
    bitCount_ += 6;
    if (bitCount_ >= 8) {
      bitCount_ -= 8;
      output_.push_back(static_cast<uint8_t>(bits_ >> bitCount_));
    }
  }
  return 0;
}

}  // namespace gg
