/*
 * Packs image bytes into runs and literals, unpacks them, and stores them with the image's size. A
 * header byte h of 0 to 127 is followed by h + 1 literal bytes; a negative h is followed by one
 * byte that is repeated 1 - h times. Pack fills the object with bytes it owns, while Attach
 * borrows the caller's for Unpack. A failed allocation while packing leaves a length of 0, and
 * loading takes that as an empty image.
 */
#include "engine/image/packed_image.h"

#include "engine/core/coded_buffer.h"
#include "engine/image/image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kMaxLiteral = 128;
// The lowest signed header, -128, gives 1 + 128 repeats.
constexpr int32_t kMaxRun = 129;

// The packed buffer while it is written; any failed allocation drops everything.
struct PackWriter {
  uint8_t* data = nullptr;
  int64_t capacity = 0;
  int64_t used = 0;

  ~PackWriter() { std::free(data); }

  bool Ensure(int64_t literal, int64_t run) {
    // Upper bound for what one call can write: the literals, a header for each 128 of them, two
    // bytes for each run packet, and 3 bytes for packets that are only partly filled. Literal and
    // Run rely on it and do not check again.
    int64_t needed = used + literal + literal / 128 + 2 * (run / 128) + 3;
    if (needed <= capacity) return true;
    int64_t grown = std::max(needed, capacity + std::max<int64_t>(4096, capacity / 2));
    void* block = std::realloc(data, static_cast<size_t>(grown));
    // A failed realloc leaves the old block in place, and the destructor still frees it.
    if (!block) return false;
    data = static_cast<uint8_t*>(block);
    capacity = grown;
    return true;
  }

  bool Literal(const uint8_t* p, int64_t n) {
    if (n <= 0) return true;
    if (!Ensure(n, 0)) return false;
    while (n > 0) {
      auto k = static_cast<int32_t>(std::min<int64_t>(n, kMaxLiteral));
      data[used++] = static_cast<uint8_t>(k - 1);
      std::memcpy(data + used, p, static_cast<size_t>(k));
      used += k;
      p += k;
      n -= k;
    }
    return true;
  }

  // Writes runs while more than two repeats remain; returns the repeats left over.
  int64_t Run(uint8_t value, int64_t n, bool* ok) {
    if (!Ensure(0, n)) {
      *ok = false;
      return 0;
    }
    // One or two repeats go back to the caller to join the next literal, as a run packet would
    // save nothing on them. A run of 131 becomes one packet of 129 and returns 2.
    while (n > 2) {
      auto k = static_cast<int32_t>(std::min<int64_t>(n, kMaxRun));
      data[used++] = static_cast<uint8_t>(static_cast<int8_t>(1 - k));
      data[used++] = value;
      n -= k;
    }
    return n;
  }
};

}  // namespace

PACKEDIMAGE::~PACKEDIMAGE() { Release(); }

// Width and height are left alone, because PackBytes calls this after Pack has set them.
void PACKEDIMAGE::Release() {
  if (owns) std::free(bytes);
  bytes = nullptr;
  owns = 0;
  length = 0;
}

// The object does not own the bytes, so the caller must keep them alive while it is in use.
void PACKEDIMAGE::Attach(int32_t w, int32_t h, uint8_t* data, int32_t n) {
  Release();
  width = w;
  height = h;
  bytes = data;
  length = data ? std::max(n, 0) : 0;
}

void PACKEDIMAGE::Pack(const IMAGE& image) {
  Release();
  width = image.width;
  height = image.height;
  if ((width == 0 && height == 0) || !image.bits || image.size <= 0) return;
  PackBytes(image.bits, image.size);
}

void PACKEDIMAGE::PackBytes(const uint8_t* src, int32_t n) {
  Release();
  if (!src || n <= 0) return;
  int64_t size = n;
  PackWriter out;
  out.capacity = std::max<int64_t>(size / 4, 16);
  out.data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(out.capacity)));
  if (!out.data) return;
  bool ok = true;
  int64_t literalStart = 0;
  int64_t pos = 0;
  while (pos < size && ok) {
    int64_t r = 1;
    while (pos + r < size && src[pos + r] == src[pos]) ++r;
    if (r <= 2) {
      // Short repeats only move pos on. literalStart stays behind, so they become part of the
      // pending literal.
      pos += r;
      continue;
    }
    // Pending literals have to go out before the run to keep the byte order. The bytes 1 2 7 7 7 7
    // 3 are packed as 01 01 02, then FD 07, then 00 03.
    ok = out.Literal(src + literalStart, pos - literalStart);
    if (!ok) break;
    int64_t left = out.Run(src[pos], r, &ok);
    pos += r - left;
    // Set before pos steps over the leftover repeats, so that the next literal begins with them.
    literalStart = pos;
    pos += left;
  }
  if (ok) ok = out.Literal(src + literalStart, size - literalStart);
  if (!ok || out.used > 0x7fffffff) return;
  // Shrinking a block cannot fail in a way that matters: keep the larger one if it does.
  if (void* block = std::realloc(out.data, static_cast<size_t>(std::max<int64_t>(out.used, 1))))
    out.data = static_cast<uint8_t*>(block);
  bytes = out.data;
  // The writer has to let go of the block, or its destructor would free the bytes just handed
  // over.
  out.data = nullptr;
  length = static_cast<int32_t>(out.used);
  owns = 1;
}

void PACKEDIMAGE::Unpack(IMAGE* image) const {
  if (!image || !bytes || length <= 0) return;
  image->Allocate(width, height);
  uint8_t* dst = image->bits;
  int64_t room = image->size;
  // Packed data that ends early leaves the rest of the image as paper.
  if (room > 0) std::memset(dst, 0xFF, static_cast<size_t>(room));
  int64_t in = 0, out = 0;
  while (in < length) {
    auto h = static_cast<int8_t>(bytes[in++]);
    if (h >= 0) {
      int64_t n = int64_t{h} + 1;
      // A packet that would overrun either side ends the unpacking, and what was written before it
      // stays.
      if (length - in < n || room - out < n) break;
      std::memcpy(dst + out, bytes + in, static_cast<size_t>(n));
      in += n;
      out += n;
    } else {
      // A header of -3 gives 4 copies of the next byte.
      int64_t n = 1 - int64_t{h};
      if (in >= length || room - out < n) break;
      std::memset(dst + out, bytes[in++], static_cast<size_t>(n));
      out += n;
    }
  }
}

void PACKEDIMAGE::Save(CODEDBUFFER& buffer) const {
  buffer.PutNumber(width);
  buffer.PutNumber(height);
  buffer.PutNumber(length);
  buffer.PutRaw(bytes, length);
}

void SavePackedImage(CODEDBUFFER& buffer, const IMAGE& image) { PACKEDIMAGE(image).Save(buffer); }

bool LoadPackedImage(CODEDBUFFER& buffer, IMAGE* image) {
  // Emptied first, so the returns before Unpack leave no old bits behind.
  image->Destroy();
  int32_t w = buffer.GetNumber();
  int32_t h = buffer.GetNumber();
  int32_t n = buffer.GetNumber();
  // Testing n against the bytes remaining keeps a damaged length from asking for a huge block
  // below.
  if (buffer.ReadPastEnd() || w < 0 || h < 0 || n < 0 || n > buffer.Remaining()) return false;
  // A packer that could not allocate stored no bytes: the image stays empty.
  if (n == 0) return true;
  // Bytes for an image without rows or columns describe nothing: it stays empty too, as it
  // would be stored again.
  if (w == 0 || h == 0) {
    std::vector<uint8_t> skipped(static_cast<size_t>(n));
    // The bytes still have to be read, so that the buffer stands at whatever follows this image.
    buffer.GetRaw(skipped.data(), n);
    return true;
  }
  // No packet gives more than 129 bytes for 2 packed bytes.
  int64_t size = (int64_t{w} + 15) / 16 * 2 * h;
  // The division rounds up, so 3 packed bytes allow up to 258. The test runs before Unpack
  // allocates, so a few stored bytes cannot claim an enormous image.
  if (size > (int64_t{n} + 1) / 2 * kMaxRun) return false;
  std::vector<uint8_t> data(static_cast<size_t>(n));
  buffer.GetRaw(data.data(), n);
  PACKEDIMAGE packed;
  // The data vector is declared before packed and so outlives this borrowed view of it.
  packed.Attach(w, h, data.data(), n);
  packed.Unpack(image);
  return true;
}
