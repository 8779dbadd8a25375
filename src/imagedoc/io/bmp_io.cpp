/*
 * Turns Windows bitmap data into an opaque 32-bit image, and an image back into BMP bytes. The
 * three readers differ in where their bytes come from and how the start of the bits is known; all
 * end in Decode, which parses the header, has the size checked, allocates the image and lets a
 * Decoder fill it. The Decoder unpacks plain rows or run lengths, turns palette indices or bit
 * fields into 0xAARRGGBB words and places each stored row by the file's row order. Data that fails
 * a check leaves by exception through Bad, so no half-filled image is returned.
 */
#include "imagedoc/io/bmp_io.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <vector>

#include "foundation/errors.h"
#include "imagedoc/io/image_file_converter.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/file.h"

namespace {

[[noreturn]] void Bad(const char* why) { throw LException(kBmpBadData, why); }

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened to unsigned before its shift, since a byte of 128 or more shifted left by
// 24 does not fit a signed int. Building the value bytewise makes it little-endian on any host and
// asks no alignment of p.
uint32_t U32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

constexpr uint32_t kOpaque = 0xff000000u;

// One colour of a bit-field pixel, scaled to 8 bits as v x 255 / largest value.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  // The mask moved down to bit 0, which is the highest value the field can hold; 0 marks an empty
  // mask.
  uint32_t largest = 0;

  void Set(uint32_t m) {
    mask = m;
    // countr_zero(0) is 32, and shifting a 32-bit value that far is undefined, so an empty mask
    // gets shift 0.
    shift = m ? std::countr_zero(m) : 0;
    largest = m >> shift;
  }
  // With mask 0x7c00 the shift is 10 and the largest value 31, so a field of 16 gives 16 x 255 /
  // 31 = 131 and a field of 31 gives 255. The product is taken in 64 bits because a wide mask
  // times 255 overflows 32. An empty mask gives 0 instead of dividing by zero.
  uint32_t Of(uint32_t v) const {
    return largest ? static_cast<uint32_t>(uint64_t{(v & mask) >> shift} * 255 / largest) : 0;
  }
};

// Once ReadInfo has returned it, width and height are positive, bits is one of the six accepted
// depths, and the masks and colour table lie inside the data. The decoding code relies on this and
// does not check again.
struct Info {
  size_t headerSize = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool topDown = false;
  uint16_t bits = 0;
  uint32_t compression = kRgb;
  size_t tableAt = 0;  // from the information header's start
  size_t colours = 0;  // entries of the colour table
  size_t entrySize = 4;
  Channel red, green, blue;
};

// The information header and where its colour table lies; `size` counts from its start.
Info ReadInfo(const uint8_t* p, size_t size) {
  Info info;
  if (size < 4) Bad("no information header");
  info.headerSize = U32(p);
  if (info.headerSize != 12 && info.headerSize != 40 && info.headerSize != 108 && info.headerSize != 124)
    Bad("unknown information header");
  if (size < info.headerSize) Bad("information header cut short");
  // Held in 64 bits so that negating a stored INT32_MIN is defined; the result, 2147483648, is
  // then refused as above INT32_MAX.
  int64_t height;
  // The 12-byte header stores unsigned 16-bit sizes, so it cannot be top-down. It has neither a
  // compression nor a colour count, and its table entries take three bytes instead of four.
  if (info.headerSize == 12) {
    info.width = U16(p + 4);
    height = U16(p + 6);
    info.bits = U16(p + 10);
    info.entrySize = 3;
  } else {
    info.width = static_cast<int32_t>(U32(p + 4));
    height = static_cast<int32_t>(U32(p + 8));
    info.bits = U16(p + 14);
    info.compression = U32(p + 16);
  }
  info.topDown = height < 0;
  height = info.topDown ? -height : height;
  if (info.width <= 0 || height <= 0 || height > INT32_MAX) Bad("empty or negative size");
  info.height = static_cast<int32_t>(height);

  const uint16_t b = info.bits;
  if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) Bad("unknown bit count");
  switch (info.compression) {
    case kRgb:
      break;
    case kRle8:
    case kRle4:
      if (b != (info.compression == kRle8 ? 8 : 4) || info.topDown) Bad("run lengths of another depth");
      break;
    case kBitFields:
    case kAlphaBitFields:
      if (b != 16 && b != 32) Bad("bit fields of another depth");
      break;
    default:
      Bad("unknown compression");
  }

  info.tableAt = info.headerSize;
  if (info.compression == kBitFields || info.compression == kAlphaBitFields) {
    // The 108 and 124-byte headers hold the masks at offset 40, and after a 40-byte header they
    // follow at the same offset, so one address serves both. Only after the 40-byte header do they
    // push the colour table back, to 52 with three masks or 56 with four. The fourth mask is
    // stepped over, as the result is opaque.
    const uint8_t* masks = p + 40;
    if (info.headerSize == 40) {
      info.tableAt += info.compression == kAlphaBitFields ? 16 : 12;
      if (size < info.tableAt) Bad("masks cut short");
    }
    info.red.Set(U32(masks));
    info.green.Set(U32(masks + 4));
    info.blue.Set(U32(masks + 8));
  } else if (b == 16) {
    // Without masks, 16-bit pixels are read as five bits per colour, the top bit ignored.
    info.red.Set(0x7c00);
    info.green.Set(0x03e0);
    info.blue.Set(0x001f);
  } else {
    info.red.Set(0xff0000);
    info.green.Set(0x00ff00);
    info.blue.Set(0x0000ff);
  }
  if (b <= 8) {
    const uint32_t used = info.headerSize == 12 ? 0 : U32(p + 32);
    if (used > 256) Bad("too many colours");
    // A count of 0 stands for the full table of the depth, so 4 bits give 16 entries.
    info.colours = used ? used : size_t{1} << b;
  } else if (info.headerSize != 12) {
    // Colours above 8 bits are only a hint for palette displays, but they take room.
    const uint32_t used = U32(p + 32);
    if (used > 256) Bad("too many colours");
    info.colours = used;
  }
  // The count is at most 256 here, so the product stays small and cannot wrap past the check.
  if (info.tableAt + info.colours * info.entrySize > size) Bad("colour table cut short");
  return info;
}

// Copied with memcpy, so the row address needs no alignment for a 32-bit word.
void PutWord(uint8_t* row, int32_t x, uint32_t word) { std::memcpy(row + 4 * static_cast<size_t>(x), &word, 4); }

class Decoder {
public:
  // Slots the table does not fill stay opaque black, so an index beyond a short table still finds
  // a colour. The entries are copied, but info and image are held by reference and must outlive
  // the decoder.
  Decoder(const Info& info, const uint8_t* table, CPixMap& image) : info_(info), image_(image) {
    palette_.fill(kOpaque);
    if (info.bits <= 8)
      for (size_t i = 0; i < std::min<size_t>(info.colours, 256); ++i) {
        const uint8_t* e = table + i * info.entrySize;
        palette_[i] = uint32_t{e[0]} | uint32_t{e[1]} << 8 | uint32_t{e[2]} << 16 | kOpaque;
      }
  }

  // Row r as stored in the file.
  uint8_t* Row(int32_t r) { return image_.RowAddress(info_.topDown ? r : info_.height - 1 - r); }

  // Bytes a stored row takes, and the bytes from one row's start to the next.
  uint64_t RowUsed() const { return (uint64_t{static_cast<uint32_t>(info_.width)} * info_.bits + 7) / 8; }
  // Rows are padded to four bytes: 3 pixels of 24 bits use 9 bytes and have a stride of 12. The
  // width is widened to 64 bits first, so width times depth cannot overflow.
  uint64_t Stride() const { return (uint64_t{static_cast<uint32_t>(info_.width)} * info_.bits + 31) / 32 * 4; }
  // The last row counts without its padding, so data ending right after the last pixel is
  // accepted: two such rows need 12 + 9 = 21 bytes.
  uint64_t PlainBytes() const { return Stride() * static_cast<uint64_t>(info_.height - 1) + RowUsed(); }

  void Plain(const uint8_t* bits, size_t available) {
    if (PlainBytes() > available) Bad("pixels cut short");
    for (int32_t r = 0; r < info_.height; ++r) PlainRow(bits + Stride() * static_cast<uint64_t>(r), r);
  }

  void PlainRow(const uint8_t* in, int32_t r) {
    const int32_t w = info_.width;
    // With the usual masks the stored word already has the result's layout, so the scaling per
    // channel can be skipped.
    const bool plain32 = info_.bits == 32 && info_.red.mask == 0xff0000 && info_.green.mask == 0xff00 &&
                         info_.blue.mask == 0xff;
    uint8_t* out = Row(r);
    switch (info_.bits) {
      case 1:
        // The leftmost pixel sits in the highest bit: x = 10 reads byte 1 shifted right by 5.
        for (int32_t x = 0; x < w; ++x) PutWord(out, x, palette_[(in[x >> 3] >> (7 - (x & 7))) & 1]);
        break;
      case 4:
        for (int32_t x = 0; x < w; ++x) PutWord(out, x, palette_[(in[x >> 1] >> ((x & 1) ? 0 : 4)) & 15]);
        break;
      case 8:
        for (int32_t x = 0; x < w; ++x) PutWord(out, x, palette_[in[x]]);
        break;
      case 24:
        for (int32_t x = 0; x < w; ++x, in += 3)
          PutWord(out, x, uint32_t{in[0]} | uint32_t{in[1]} << 8 | uint32_t{in[2]} << 16 | kOpaque);
        break;
      case 32:
        if (plain32) {
          // The stored fourth byte is overwritten with full alpha, whatever the file put there.
          for (int32_t x = 0; x < w; ++x) PutWord(out, x, U32(in + 4 * x) | kOpaque);
          break;
        }
        for (int32_t x = 0; x < w; ++x) PutWord(out, x, Fields(U32(in + 4 * x)));
        break;
      default:  // 16
        for (int32_t x = 0; x < w; ++x) PutWord(out, x, Fields(U16(in + 2 * x)));
        break;
    }
  }

  // Pixels a run does not reach keep the first colour. The runs end with the end of the
  // bitmap or past its last row; data that stops before either is cut short.
  void RunLengths(const uint8_t* bits, size_t available) {
    const bool four = info_.compression == kRle4;
    // The whole image is filled before the first run, because end-of-line and delta codes move on
    // without writing.
    uint8_t* first = Row(0);
    for (int32_t x = 0; x < info_.width; ++x) PutWord(first, x, palette_[0]);
    for (int32_t r = 1; r < info_.height; ++r)
      std::memcpy(Row(r), first, 4 * static_cast<size_t>(info_.width));
    int64_t x = 0, r = 0;
    size_t at = 0;
    // The position advances even when the pixel falls outside the image and is dropped, so
    // overlong runs cannot write past a row.
    auto put = [&](uint32_t index) {
      if (x < info_.width && r < info_.height) PutWord(Row(static_cast<int32_t>(r)), static_cast<int32_t>(x), palette_[index]);
      ++x;
    };
    while (r < info_.height) {
      if (at + 2 > available) Bad("runs cut short");
      const uint32_t n = bits[at], c = bits[at + 1];
      at += 2;
      if (n > 0) {
        // In RLE4 the two nibbles of c alternate, high one first: n = 3 with c = 0x12 gives 1, 2,
        // 1. A run does not wrap; x stays at the width until a code moves it.
        for (uint32_t i = 0; i < n && x < info_.width; ++i) put(four ? (i & 1 ? c & 15 : c >> 4) : c);
        continue;
      }
      // A zero count makes the second byte a code: 0 ends the line, 1 ends the bitmap, 2 moves by
      // the next two bytes, and 3 or more is the number of literal pixels that follow.
      if (c == 0) {
        x = 0;
        ++r;
      } else if (c == 1) {
        return;
      } else if (c == 2) {
        if (at + 2 > available) Bad("runs cut short");
        x += bits[at];
        r += bits[at + 1];
        at += 2;
      } else {
        const size_t bytes = four ? (c + 1) / 2 : c;
        if (at + bytes > available) Bad("run cut short");
        for (uint32_t i = 0; i < c; ++i) {
          const uint8_t v = bits[at + (four ? i / 2 : i)];
          put(four ? (i & 1 ? v & 15 : v >> 4) : v);
        }
        // Literal runs are padded to an even length: five RLE4 pixels take 3 bytes and move on by
        // 4. If the padding itself is missing, the check at the top of the loop catches it.
        at += (bytes + 1) & ~size_t{1};
      }
    }
  }

private:
  uint32_t Fields(uint32_t v) const {
    return info_.blue.Of(v) | info_.green.Of(v) << 8 | info_.red.Of(v) << 16 | kOpaque;
  }

  const Info& info_;
  CPixMap& image_;
  std::array<uint32_t, 256> palette_{};
};

// Where the pixel bits come from: the data in memory, or a file read as the rows are needed.
struct BitsSource {
  const uint8_t* data = nullptr;  // the bits and all after them in memory, or
  plat::File* file = nullptr;     // the file positioned at them
  size_t available = 0;
};

// `bitsAt` counts from the information header's start.
std::unique_ptr<CPixMap> Decode(const uint8_t* p, size_t size, int64_t bitsAt, size_t total,
                                ImageSizeCheck sizeCheck, void* context, plat::File* file) {
  const Info info = ReadInfo(p, size);
  // Asked before anything is allocated; a refusal gives null, unlike bad data, which throws.
  if (sizeCheck && !sizeCheck(context, info.width, info.height, 32)) return nullptr;
  // The caller's check may allow what no image can hold.
  if (info.width > GetMaxRowPixels(32) || info.height > 0x7fff) Bad("too large");
  // A negative bitsAt comes from packed bitmaps, whose bits follow the colour table directly.
  if (bitsAt < 0) bitsAt = static_cast<int64_t>(info.tableAt + info.colours * info.entrySize);
  if (static_cast<uint64_t>(bitsAt) < info.headerSize || static_cast<uint64_t>(bitsAt) > total)
    Bad("bits outside the data");
  std::unique_ptr<CPixMap> image;
  try {
    image = NewImageForReading(info.width, info.height, 32, nullptr);
  } catch (const CodedError&) {
    throw LException(ErrCode::kMemFullError, "no memory for the bitmap");
  }
  Decoder decoder(info, p + info.tableAt, *image);
  const size_t available = total - static_cast<size_t>(bitsAt);
  const bool runs = info.compression == kRle8 || info.compression == kRle4;
  if (!file) {
    if (runs)
      decoder.RunLengths(p + bitsAt, available);
    else
      decoder.Plain(p + bitsAt, available);
    return image;
  }
  // From a file: the bits are read where they are, a block of rows at a time, so that a large
  // page is not held twice.
  try {
    // bitsAt counts from the information header, which starts 14 bytes into the file.
    file->Seek(14 + bitsAt, plat::File::begin);
    if (runs) {
      std::vector<uint8_t> bits(available);
      if (file->Read(bits.data(), available) != available) Bad("file cut short");
      decoder.RunLengths(bits.data(), available);
      return image;
    }
    if (decoder.PlainBytes() > available) Bad("pixels cut short");
    const uint64_t stride = decoder.Stride();
    // About 256 KB at a time, but at least one row: a stride of 3000 gives 87 rows.
    const int32_t rowsAtOnce = static_cast<int32_t>(std::max<uint64_t>(1, (256 * 1024) / stride));
    std::vector<uint8_t> block(static_cast<size_t>(stride * static_cast<uint64_t>(rowsAtOnce)));
    for (int32_t r = 0; r < info.height; r += rowsAtOnce) {
      const int32_t n = std::min(rowsAtOnce, info.height - r);
      // The last block leaves out the final row's padding, matching PlainBytes, so a file without
      // it does not count as cut short.
      const size_t want = static_cast<size_t>(r + n == info.height ? stride * static_cast<uint64_t>(n - 1) + decoder.RowUsed()
                                                                   : stride * static_cast<uint64_t>(n));
      if (file->Read(block.data(), want) != want) Bad("file cut short");
      for (int32_t i = 0; i < n; ++i) decoder.PlainRow(block.data() + stride * static_cast<uint64_t>(i), r + i);
    }
  } catch (const plat::FileError&) {
    Bad("the file could not be read");
  }
  return image;
}

void Put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>((v >> 8) & 0xff));
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xffff);
  Put16(s, v >> 16);
}

}  // namespace

std::unique_ptr<CPixMap> ReadBmpFileData(const uint8_t* data, size_t size, ImageSizeCheck sizeCheck, void* context) {
  if (size < 14 || data[0] != 'B' || data[1] != 'M') Bad("not a bitmap file");
  const uint32_t offset = U32(data + 10);
  if (offset < 14) Bad("bits inside the file header");
  // The stored offset counts from the file's start and Decode's from the information header, so 54
  // becomes 40.
  return Decode(data + 14, size - 14, int64_t{offset} - 14, size - 14, sizeCheck, context, nullptr);
}

std::unique_ptr<CPixMap> ReadBmpFile(const std::string& path, ImageSizeCheck sizeCheck, void* context) {
  plat::File file;
  if (!file.Open(path, plat::FileMode::modeRead)) Bad("the file could not be opened");
  try {
    const int64_t length = file.GetLength();
    if (length < 14 || length > INT32_MAX) Bad("not a bitmap file");
    uint8_t head[14];
    if (file.Read(head, 14) != 14 || head[0] != 'B' || head[1] != 'M') Bad("not a bitmap file");
    const uint32_t offset = U32(head + 10);
    if (offset < 14) Bad("bits inside the file header");
    // Everything before the bits, and at least room for the largest header, masks and table.
    const size_t total = static_cast<size_t>(length) - 14;
    // At least 1164 bytes are read where the file has them, since ReadInfo sees only this block
    // while `total` still bounds the bits.
    const size_t front = std::min<size_t>(total, std::max<size_t>(offset - 14, 124 + 16 + 256 * 4));
    std::vector<uint8_t> block(front);
    if (file.Read(block.data(), front) != front) Bad("file cut short");
    return Decode(block.data(), front, int64_t{offset} - 14, total, sizeCheck, context, &file);
  } catch (const plat::FileError&) {
    Bad("the file could not be read");
  }
}

std::unique_ptr<CPixMap> ReadPackedBitmap(const uint8_t* data, size_t size, ImageSizeCheck sizeCheck, void* context) {
  return Decode(data, size, -1, size, sizeCheck, context, nullptr);
}

std::string EncodeBmp(const CPixMap& image) {
  const int32_t w = image.Width(), h = image.Height();
  const plat::Rect& bounds = image.GetBounds();
  std::string s;
  if (image.GetDepth() == 1) {
    const uint32_t stride = (static_cast<uint32_t>(w) + 31) / 32 * 4;
    const uint32_t bytes = stride * static_cast<uint32_t>(h);
    s.reserve(bytes + 62);
    s += "BM";
    // The bits start at 62: 14 bytes of file header, 40 of information header and 8 for two
    // colours.
    for (uint32_t v : {bytes + 62, 0u, 62u, 40u, static_cast<uint32_t>(w), static_cast<uint32_t>(h)}) Put32(s, v);
    Put16(s, 1);
    Put16(s, 1);
    for (uint32_t v : {0u, bytes, 96u, 96u, 0u, 0u, 0x00ffffffu, 0u}) Put32(s, v);
    const size_t used = (static_cast<size_t>(w) + 7) / 8;
    // Clears the bits past the width in the last used byte: a width of 10 uses 2 bytes and masks
    // the second with 0xc0. A multiple of 8 gives 0xff and keeps them all.
    const auto lastMask = static_cast<uint8_t>(0xff << ((8 - w % 8) % 8));
    std::string row(stride, '\0');
    for (int32_t y = h - 1; y >= 0; --y) {
      std::memcpy(row.data(), image.RowAddress(bounds.top + y), used);
      row[used - 1] = static_cast<char>(row[used - 1] & lastMask);
      s += row;
    }
    return s;
  }
  const uint32_t rowBytes = 4 * static_cast<uint32_t>(w);
  const uint32_t bytes = rowBytes * static_cast<uint32_t>(h);
  s.reserve(bytes + 58);
  s += "BM";
  // The negated height marks the rows as top-down, which lets the loop below write them in image
  // order. The bits start at 58, after the headers and four zero bytes.
  for (uint32_t v : {bytes + 58, 0u, 58u, 40u, static_cast<uint32_t>(w), static_cast<uint32_t>(-h)}) Put32(s, v);
  Put16(s, 1);
  Put16(s, 32);
  for (uint32_t v : {0u, bytes, 0u, 0u, 0u, 0u, 0u}) Put32(s, v);
  std::vector<SColorRGBA> colours(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    image.GetRowRGBA(bounds.left, bounds.top + y, w, colours.data());
    // Alpha 128 over a colour value of 0 gives 127 x 255 / 255 = 127. The bytes go out as blue,
    // green, red and a full fourth byte.
    for (SColorRGBA c : colours) {
      // Alpha 0 gives white: what shows where the image has nothing.
      auto over = [&](uint8_t v) { return static_cast<char>((c.alpha * v + (255 - c.alpha) * 255) / 255); };
      s.push_back(over(c.blue));
      s.push_back(over(c.green));
      s.push_back(over(c.red));
      s.push_back(static_cast<char>(0xff));
    }
  }
  return s;
}
