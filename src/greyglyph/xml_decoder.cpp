/*
 * Turns the bytes of an input stream into code points for XML reading. Refill loads a raw buffer,
 * Detect guesses the encoding from its first bytes, and SelectEncoding can change it later by
 * name. NextCodePoint is the checked path, one character at a time with errors thrown, while
 * NextCodePoints copies plain runs out of the buffer. Both advance the same position_, so they can
 * be mixed freely once the encoding has been detected.
 */
#include "greyglyph/xml_decoder.h"

#include "greyglyph/gg_chars.h"
#include "greyglyph/gg_error.h"
#include "platform/core/code_page.h"

#include <algorithm>
#include <strings.h>

namespace gg {

namespace {

// Decodes all 256 byte values once, so that a byte serves directly as the index of its code point.
ggCodePageTable Cp1252Table() {
  ggCodePageTable table;
  std::string bytes(256, '\0');
  for (int i = 0; i < 256; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(i);
  const std::u32string codes = plat::DecodeCp1252(bytes);
  for (size_t i = 0; i < 256 && i < codes.size(); ++i) table.codes[i] = static_cast<int32_t>(codes[i]);
  table.name = "windows-1252";
  return table;
}

}  // namespace

ggXmlDecoder::ggXmlDecoder(InputStream* stream) : stream_(stream), buffer_(kBufferSize) {
  static const ggCodePageTable cp1252 = Cp1252Table();
  tables_.push_back(cp1252);
}

// Loads only when the buffer is used up, so unread bytes are never overwritten. True means at
// least one byte is waiting.
bool ggXmlDecoder::Refill() {
  if (position_ < count_) return true;
  if (stream_ == nullptr || stream_->AtEnd()) return false;
  const int32_t n = static_cast<int32_t>(std::min<int64_t>(stream_->Available(), kBufferSize));
  if (n <= 0) return false;
  count_ = stream_->Read(buffer_.data(), n);
  position_ = 0;
  return count_ > 0;
}

// May read from the stream to find the answer, but consumes nothing.
bool ggXmlDecoder::Exhausted() { return !Refill(); }

int64_t ggXmlDecoder::BytesLeft() {
  return (count_ - position_) + (stream_ != nullptr ? std::max<int64_t>(stream_->Available(), 0) : 0);
}

// Lends the unread bytes without consuming them, and only in the UTF-8 modes; otherwise null with
// a count of 0. The next refill overwrites them.
const uint8_t* ggXmlDecoder::Buffered(int32_t* count) {
  *count = 0;
  if (mode_ != kUtf8 && mode_ != kUtf8Marked) return nullptr;
  if (!Refill()) return nullptr;
  *count = count_ - position_;
  return buffer_.data() + position_;
}

bool ggXmlDecoder::SelectEncoding(const char* name) {
  // The name does not tell the byte order, so it can only confirm what Detect found.
  if (strcasecmp(name, "utf-16") == 0) return mode_ == kUtf16Be || mode_ == kUtf16Le;
  if (strcasecmp(name, "utf-8") == 0) {
    mode_ = kUtf8Marked;
  } else if (strcasecmp(name, "ASCII") == 0) {
    mode_ = kAscii;
  } else if (strcasecmp(name, "ISO-8859-1") == 0 || strcasecmp(name, "latin1") == 0) {
    mode_ = kLatin1;
  } else {
    for (const ggCodePageTable& table : tables_) {
      if (strcasecmp(name, table.name.c_str()) == 0) {
        mode_ = kTable;
        // Points into tables_, whose entries must stay in place while this mode is in use.
        table_ = &table;
        return true;
      }
    }
    // An unknown name leaves the current mode as it was.
    return false;
  }
  return true;
}

void ggXmlDecoder::Detect() {
  // A short file is an error record like every other malformed input, not a bare integer.
  if (!Refill() || count_ - position_ < 5) throw error(ErrCode::kInputTooShort);
  const uint8_t* b = buffer_.data() + position_;
  if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    mode_ = kUtf8Marked;
    position_ += 3;
  } else if (b[0] == 0xFE && b[1] == 0xFF) {
    mode_ = kUtf16Be;
    position_ += 2;
  } else if (b[0] == 0xFF && b[1] == 0xFE) {
    // Only a byte order mark is skipped. Without one, the bytes examined here are still to be
    // decoded.
    mode_ = kUtf16Le;
    position_ += 2;
  } else if (b[0] == 0 && b[2] == 0) {
    // Without a mark, zero bytes betray UTF-16: "<?" is 00 3C 00 3F in big-endian order and 3C 00
    // 3F 00 in little-endian.
    mode_ = kUtf16Be;
  } else if (b[1] == 0 && b[3] == 0) {
    mode_ = kUtf16Le;
  } else {
    mode_ = kUtf8;
  }
}

uint8_t ggXmlDecoder::NextByte() {
  if (position_ >= count_ && !Refill()) throw error(ErrCode::kEndOfStream);
  return buffer_[static_cast<size_t>(position_++)];
}

int32_t ggXmlDecoder::NextCodePoint() {
  if (mode_ == kUndetected) Detect();
  const int32_t c = Decode();
  // The one check for all encodings; it also refuses table entries that are no XML characters.
  if (!XmlIsChar(c)) throw error(ErrCode::kBadByteSequence);
  return c;
}

int32_t ggXmlDecoder::Decode() {
  switch (mode_) {
    case kAscii: {
      const uint8_t b = NextByte();
      if (b >= 0x80) throw error(ErrCode::kBadByteSequence);
      return b;
    }
    case kLatin1:
      return NextByte();
    case kTable:
      return table_->codes[NextByte()];
    case kUtf16Be:
    case kUtf16Le: {
      auto unit = [this]() -> int32_t {
        const uint8_t first = NextByte();
        const uint8_t second = NextByte();
        return mode_ == kUtf16Be ? (first << 8) | second : (second << 8) | first;
      };
      const int32_t u = unit();
      if (u < 0xD800 || u > 0xDFFF) return u;
      if (u >= 0xDC00) throw error(ErrCode::kBadByteSequence);
      const int32_t low = unit();
      if (low < 0xDC00 || low > 0xDFFF) throw error(ErrCode::kBadByteSequence);
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
    }
    default: {
      const uint8_t b = NextByte();
      if (b < 0x80) return b;
      int32_t value = 0;
      const int32_t more = Utf8Lead(b, &value);
      if (more < 0) throw error(ErrCode::kBadByteSequence);
      uint8_t tail[3];
      // Fetched through NextByte, so a sequence may straddle two buffers.
      for (int32_t k = 0; k < more; ++k) tail[k] = NextByte();
      value = Utf8Finish(value, more, tail);
      if (value < 0) throw error(ErrCode::kBadByteSequence);
      return value;
    }
  }
}

// Never refills or throws. A result of 0 is not the end of input: it also comes before detection,
// with an empty buffer, in ASCII and UTF-16, and at a character that needs NextCodePoint.
int32_t ggXmlDecoder::NextCodePoints(int32_t* dst, int32_t max) {
  int32_t n = 0;
  if (mode_ == kUndetected) return 0;
  const uint8_t* src = buffer_.data() + position_;
  const int32_t limit = std::min(max, count_ - position_);
  // Whatever is not plainly a character is left to NextCodePoint, which refuses it.
  if (mode_ == kUtf8 || mode_ == kUtf8Marked) {
    while (n < limit && src[n] < 0x80 && XmlIsChar(src[n])) {
      dst[n] = src[n];
      ++n;
    }
  } else if (mode_ == kLatin1) {
    for (; n < limit && XmlIsChar(src[n]); ++n) dst[n] = src[n];
  } else if (mode_ == kTable) {
    for (; n < limit && XmlIsChar(table_->codes[src[n]]); ++n) dst[n] = table_->codes[src[n]];
  }
  position_ += n;
  return n;
}

}  // namespace gg
