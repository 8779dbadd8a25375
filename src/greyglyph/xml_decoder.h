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
  int32_t NextCodePoint();
  // Up to max code points into dst while they need no more bytes than are buffered and the mode
  // is a one-byte or UTF-8 one; answers how many. The caller still uses NextCodePoint for the rest.
  int32_t NextCodePoints(int32_t* dst, int32_t max);
  // No byte left in the buffer nor in the stream.
  bool Exhausted();
  int32_t CurrentMode() const { return mode_; }

private:
  void Detect();
  uint8_t NextByte();

  InputStream* stream_ = nullptr;
  std::vector<uint8_t> buffer_;
  int32_t position_ = 0;
  int32_t count_ = 0;
  int32_t mode_ = kUndetected;
  const ggCodePageTable* table_ = nullptr;
  std::vector<ggCodePageTable> tables_;
};

}  // namespace gg
