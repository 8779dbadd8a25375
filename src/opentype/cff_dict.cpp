// The CFF table's low-level data: the bounded file window, INDEX structures, string
// identifiers, subroutine biases and the DICT tokenizer with its real numbers.
#include "opentype/cff_reader.h"

#include "engine/core/cstrings.h"
#include "foundation/numbers.h"
#include "foundation/ttf_file.h"

#include <charconv>
#include <cstring>
#include <string>

// The end itself is a valid position, from which only an empty read succeeds. position_ moves only
// once the file has confirmed the seek.
bool CFF_CURSOR::Seek(int64_t position) {
  if (!file || position < start_ || position > end_) return false;
  if (file->Seek(static_cast<int32_t>(position), TTF_FILE::kSeekSet) != position) return false;
  position_ = position;
  return true;
}

// Comparing n with the space left avoids adding it to position_ first, which could overflow. A
// zero-length read succeeds without touching the file.
bool CFF_CURSOR::Read(void* out, int64_t n) {
  if (!file || n < 0 || n > end_ - position_) return false;
  if (n == 0) return true;
  if (file->Read(out, static_cast<int32_t>(n)) != n) return false;
  position_ += n;
  return true;
}

bool CFF_CURSOR::Bytes(int32_t n, uint32_t& v) {
  uint8_t b[4];
  if (n < 1 || n > 4 || !Read(b, n)) return false;
  v = 0;
  for (int32_t i = 0; i < n; ++i) v = v << 8 | b[i];
  return true;
}

bool CFF_CURSOR::U8(uint32_t& v) { return Bytes(1, v); }
bool CFF_CURSOR::U16(uint32_t& v) { return Bytes(2, v); }

// Returns the item count, or 0 for an empty INDEX, which is only its two count bytes. On success
// the cursor stands just past the INDEX, with or without the data loaded, so the next structure
// can be read from there.
int32_t CFF_INDEX::Read(CFF_CURSOR& cursor, bool withData) {
  Free();
  uint32_t n = 0, offSize = 0;
  if (!cursor.U16(n)) return kCffBadData;
  if (n == 0) return 0;
  if (!cursor.U8(offSize) || offSize < 1 || offSize > 4) return kCffBadData;
  // The offsets must fit the window before any storage is taken for them.
  if (int64_t{n + 1} * offSize > cursor.Remaining()) return kCffBadData;
  // There is one offset more than items, because the last one marks the end of the last item.
  std::vector<uint8_t> raw(static_cast<size_t>(n + 1) * offSize);
  if (!cursor.Read(raw.data(), static_cast<int64_t>(raw.size()))) return kCffBadData;
  offsets.resize(n + 1);
  int64_t previous = 0;
  for (uint32_t i = 0; i <= n; ++i) {
    uint32_t v = 0;
    for (uint32_t b = 0; b < offSize; ++b) v = v << 8 | raw[i * offSize + b];
    // Stored offsets count from 1: 1, 4, 9 become 0, 3, 8, two items of 3 and 5 bytes. A stored 0
    // becomes -1 and fails the next test.
    const int64_t offset = int64_t{v} - 1;
    // Offsets that never fall keep item lengths from being negative. The cursor is already at the
    // data, so Remaining() is the limit for each offset.
    if (offset < previous || offset > cursor.Remaining()) {
      offsets.clear();
      return kCffBadData;
    }
    previous = offset;
    offsets[i] = static_cast<int32_t>(offset);
  }
  count = static_cast<uint16_t>(n);
  dataPosition = cursor.Tell();
  const int32_t size = offsets[n];
  if (withData) {
    // The extra byte keeps data non-empty even when all items are empty, so ItemString can take an
    // empty vector to mean that no data was loaded.
    data.resize(static_cast<size_t>(size) + 1);
    if (!cursor.Read(data.data(), size)) {
      Free();
      return kCffBadData;
    }
  } else if (!cursor.Seek(dataPosition + size)) {
    Free();
    return kCffBadData;
  }
  return count;
}

// The target is left as it was when the index is out of range or the data was not loaded.
void CFF_INDEX::ItemString(int32_t i, char** target) const {
  if (i < 0 || i >= count || data.empty()) return;
  std::string text(reinterpret_cast<const char*>(Item(i)), static_cast<size_t>(ItemLength(i)));
  // An item is bytes, not a C string: a zero inside ends the name.
  AssignString(target, text.c_str());
}

void CFF_INDEX::Free() {
  count = 0;
  offsets.clear();
  offsets.shrink_to_fit();
  data.clear();
  data.shrink_to_fit();
  dataPosition = 0;
}

// A Type 2 charstring stores a subroutine number with this bias subtracted, so with 1239
// subroutines operand -107 calls number 0. At 1240 the bias becomes 1131.
int32_t CffSubrBias(int32_t count) { return count < 1240 ? 107 : count < 33900 ? 1131 : 32768; }

int32_t CffDictOperatorIndex(int32_t code) {
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kCffDictOperators)); ++i)
    if (kCffDictOperators[i] == code) return i;
  return -1;
}

// Identifiers past the standard strings index the font's own list from 0. An unknown one gives
// null, which callers must handle.
const char* CFF_READER::StringForSID(int32_t sid) const {
  if (sid < 0) return nullptr;
  if (sid < kCffStandardStringCount) return kCffStandardStrings[sid];
  const size_t k = static_cast<size_t>(sid - kCffStandardStringCount);
  return k < strings.size() ? strings[k] : nullptr;
}

// Each byte holds two nibbles, high one first, and nibble 15 ends the number in either half. Bytes
// 0x1A 0x5C 0x2F spell "1.5E-2" and push 0.015.
int32_t CFF_READER::ReadReal() {
  static constexpr const char* kNibbles[16] = {"0", "1", "2", "3", "4", "5", "6",  "7",
                                               "8", "9", ".", "E", "E-", "",  "-", ""};
  std::string text;
  int32_t nibbles = 0;
  for (;;) {
    if (streamPosition >= streamEnd) return kCffEnded;
    const uint8_t b = streamData[streamPosition++];
    for (const int32_t nibble : {b >> 4, b & 15}) {
      if (++nibbles > 64) return kCffRealTooLong;
      if (nibble == 15) {
        // The starting zero also stands when the number is out of float range, since from_chars
        // then leaves value unchanged.
        float value = 0;
        // from_chars reads no leading '+' and stops at the first byte it cannot use, as the
        // C library's conversion does; text it cannot read at all is 0.
        std::from_chars(text.data(), text.data() + text.size(), value);
        PushReal(NearestHalfDown(static_cast<double>(value) * 1e7) * 1e-7);
        return 0;
      }
      text += kNibbles[nibble];
      if (text.size() >= 128) return kCffRealTooLong;
    }
  }
}

// Gathers operands on the stack until an operator arrives and returns its code. The caller must
// use the operands before the next call, which clears them. Data that ends without an operator
// gives kCffEnded, even if operands were read.
int32_t CFF_READER::NextDictOperator() {
  depth = 0;
  if (streamPosition >= streamEnd) return kCffEnded;
  while (streamPosition < streamEnd) {
    const int32_t b0 = streamData[streamPosition++];
    const int32_t left = streamEnd - streamPosition;
    const uint8_t* p = streamData + streamPosition;
    // Operands read before byte 31 are discarded. Depth is not cleared after Interpret, so what it
    // leaves on the stack counts as operands of the next operator.
    if (b0 == 31) {
      done = 0;
      depth = 0;
      const int32_t r = Interpret(nullptr);
      if (r < 0) return r;
      continue;
    }
    if (b0 == 12) {
      if (left < 1) return kCffEnded;
      ++streamPosition;
      // The offset keeps two-byte operators apart from the single bytes 0 to 27: 12 followed by 9
      // is 1009, the form PrivateOperator switches on.
      return 1000 + p[0];
    }
    if (b0 <= 27) return b0;
    if (b0 == 28) {
      if (left < 2) return kCffEnded;
      streamPosition += 2;
      // The 16-bit cast restores the sign: 0xFF 0x38 is -200.
      PushInt(static_cast<int16_t>(p[0] << 8 | p[1]));
    } else if (b0 == 29 || b0 == 255) {
      if (left < 4) return kCffEnded;
      streamPosition += 4;
      PushInt(static_cast<int32_t>(uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]));
    } else if (b0 == 30) {
      const int32_t r = ReadReal();
      if (r < 0) return r;
    } else if (b0 <= 246) {
      PushInt(b0 - 139);
    } else {
      if (left < 1) return kCffEnded;
      ++streamPosition;
      // The two-byte forms continue where the one-byte range of -107 to 107 stops: 247, 0 is 108
      // and 250, 255 is 1131, while 251, 0 is -108 and 254, 255 is -1131.
      PushInt(b0 <= 250 ? (b0 - 247) * 256 + p[0] + 108 : -(b0 - 251) * 256 - p[0] - 108);
    }
  }
  return kCffEnded;
}
