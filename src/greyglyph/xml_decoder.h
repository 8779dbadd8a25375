// Bytes of an XML input stream to code points: the encoding comes from a byte-order mark or the
// first bytes and may be switched once the document declares its own.
#pragma once

#include "greyglyph/gg_stream.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace gg {

namespace ErrCode {
inline constexpr int32_t kEndOfStream = 257;
inline constexpr int32_t kBadByteSequence = 263;
inline constexpr int32_t kInputTooShort = 20504;
}  // namespace ErrCode

// The continuation bytes a UTF-8 lead byte announces, with the bits it carries in *value; -1
// for a byte that cannot lead.
inline int32_t Utf8Lead(uint8_t b, int32_t* value) {
  if ((b & 0xE0) == 0xC0) {
    *value = b & 0x1F;
    return 1;
  }
  if ((b & 0xF0) == 0xE0) {
    *value = b & 0x0F;
    return 2;
  }
  if ((b & 0xF8) == 0xF0) {
    *value = b & 0x07;
    return 3;
  }
  return -1;
}

// The character a UTF-8 sequence ends in, given its lead's bits and continuation count and the
// bytes after the lead; -1 for a byte that does not continue, an overlong form, a surrogate or a
// value beyond U+10FFFF.
inline int32_t Utf8Finish(int32_t value, int32_t more, const uint8_t* tail) {
  static constexpr int32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
  for (int32_t k = 0; k < more; ++k) {
    if ((tail[k] & 0xC0) != 0x80) return -1;
    value = value * 64 + (tail[k] & 0x3F);
  }
  if (value < kLeast[more] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
  return value;
}

struct ggCodePageTable {
  std::array<int32_t, 256> codes{};
  std::string name;
};

class ggXmlDecoder {
public:
  enum Mode : int32_t {
    kUndetected = 0,
    kUtf8 = 1,
    kAscii = 2,
    kLatin1 = 3,
    kTable = 4,
    kUtf8Marked = 5,
    kUtf16Be = 6,
    kUtf16Le = 7,
  };
  static constexpr int32_t kBufferSize = 16384;

  // Every decoder knows "windows-1252".
  explicit ggXmlDecoder(InputStream* stream = nullptr);

  void SetStream(InputStream* stream) { stream_ = stream; }
  void AttachTable(const ggCodePageTable& table) { tables_.push_back(table); }

  bool Refill();
  bool SelectEncoding(const char* name);
  // Throws 263 for a byte sequence the encoding does not allow and for a character XML forbids.
  int32_t NextCodePoint();
  // Up to max code points into dst while they need no more bytes than are buffered and the mode
  // is a one-byte or UTF-8 one; answers how many. The caller still uses NextCodePoint for the rest.
  int32_t NextCodePoints(int32_t* dst, int32_t max);
  // The buffered bytes not yet decoded, refilled when none are left, for a reader that takes
  // runs of UTF-8 itself and then skips them; null in the other modes or at the end.
  const uint8_t* Buffered(int32_t* count);
  void Skip(int32_t n) { position_ += n; }
  // No byte left in the buffer nor in the stream.
  bool Exhausted();
  // Bytes not yet decoded, in the buffer and in the stream.
  int64_t BytesLeft();
  int32_t CurrentMode() const { return mode_; }

private:
  void Detect();
  uint8_t NextByte();
  int32_t Decode();

  InputStream* stream_ = nullptr;
  std::vector<uint8_t> buffer_;
  int32_t position_ = 0;
  int32_t count_ = 0;
  int32_t mode_ = kUndetected;
  const ggCodePageTable* table_ = nullptr;
  std::vector<ggCodePageTable> tables_;
};

}  // namespace gg
