/*
 * Converts text between UTF-16, UTF-8, 32-bit code points and plain bytes, and holds it in two
 * growable string classes. Decode and the Put functions carry the encoding rules; the free
 * conversions only measure when given a null target, so a buffer can be sized before it is filled.
 * Both classes keep their text in realloc storage with a zero after it, and null storage means
 * empty text. Lengths leave out that zero, so reservations add one for it.
 */
#include "greyglyph/gg_string.h"

#include "greyglyph/gg_error.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace gg {

namespace {

bool IsHigh(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool IsSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDFFF; }

// One code point from p, moving p past its units. `end` bounds a counted text; a terminated
// one passes null (the unit after a non-zero unit always exists there).
int32_t Decode(const uint16_t*& p, const uint16_t* end) {
  const uint32_t u = *p++;
  if (!IsSurrogate(u)) return static_cast<int32_t>(u);
  if (IsHigh(u) && (end == nullptr || p < end) && IsLow(*p)) {
    const uint32_t v = *p++;
    // 0xD7C0 is 0xD800 less 0x40, which adds in the 0x10000 that pairs start from: D83D DE00 gives
    // 0x7D << 10 | 0x200, which is 0x1F600.
    return static_cast<int32_t>(((u - 0xD7C0) << 10) | (v & 0x3FF));
  }
  // A high unit without a low one uses up one unit only, so what follows it is decoded by itself.
  return kReplacementChar;
}

int32_t Utf8Length(int32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

char* PutUtf8(int32_t c, char* d) {
  if (c < 0x80) {
    *d++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *d++ = static_cast<char>(0xC0 | (c >> 6));
    *d++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *d++ = static_cast<char>(0xE0 | (c >> 12));
    *d++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *d++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *d++ = static_cast<char>(0xF0 | (c >> 18));
    *d++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *d++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *d++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return d;
}

// A value no UTF-16 text can carry becomes U+FFFD rather than a wrong pair.
int32_t Encodable(int32_t c) { return c < 0 || c > 0x10FFFF ? kReplacementChar : c; }

uint16_t* PutUtf16(int32_t c, uint16_t* d) {
  c = Encodable(c);
  if (c > 0xFFFF) {
    *d++ = static_cast<uint16_t>((c >> 10) + 0xD7C0);
    *d++ = static_cast<uint16_t>(0xDC00 | (c & 0x3FF));
  } else {
    *d++ = static_cast<uint16_t>(c);
  }
  return d;
}

int32_t Utf16Units(int32_t c) { return Encodable(c) > 0xFFFF ? 2 : 1; }

template <typename T>
T* Reallocate(T* p, int64_t count) {
  if (count <= 0) count = 1;
  if (count > INT32_MAX) throw std::bad_alloc();
  void* q = std::realloc(p, static_cast<size_t>(count) * sizeof(T));
  // The old block is untouched on failure, and the caller's pointer still holds it because the
  // exception comes before the assignment.
  if (q == nullptr) throw std::bad_alloc();
  return static_cast<T*>(q);
}

// Stops two short of INT32_MAX, so that adding one or two for a new element and the zero cannot
// overflow.
int32_t Checked(size_t n) {
  if (n > static_cast<size_t>(INT32_MAX) - 2) throw std::bad_alloc();
  return static_cast<int32_t>(n);
}

}  // namespace

int32_t Utf16ToUtf8(const uint16_t* src, char* dst, int32_t maxUnits) {
  if (src == nullptr) {
    if (dst != nullptr) *dst = 0;
    return 0;
  }
  int32_t bytes = 0;
  char* d = dst;
  const uint16_t* p = src;
  // The limit is tested between characters, so a pair that starts on the last permitted unit is
  // taken whole: with maxUnits 1, D83D DE00 gives 4 bytes. The unit at the limit is read too, so
  // the text needs its zero.
  while (*p != 0 && (maxUnits < 0 || p - src < maxUnits)) {
    const int32_t c = Decode(p, nullptr);
    if (d != nullptr) d = PutUtf8(c, d);
    bytes += Utf8Length(c);
  }
  if (d != nullptr) *d = 0;
  return bytes;
}

// Zeros inside the range are converted like other units, and no zero is written after the result.
// A pair cut by the end yields U+FFFD.
int32_t Utf16RangeToUtf8(const uint16_t* src, int32_t units, char* dst) {
  int32_t bytes = 0;
  char* d = dst;
  const uint16_t* end = src + std::max(units, 0);
  for (const uint16_t* p = src; p < end;) {
    const int32_t c = Decode(p, end);
    if (d != nullptr) d = PutUtf8(c, d);
    bytes += Utf8Length(c);
  }
  return bytes;
}

// maxChars counts code points, not units. The target needs one place more than the result, because
// the zero is written even at the limit.
int32_t Utf16ToUtf32(const uint16_t* src, int32_t* dst, int32_t maxChars) {
  int32_t n = 0;
  if (src != nullptr) {
    for (const uint16_t* p = src; *p != 0 && (maxChars < 0 || n < maxChars); ++n) {
      const int32_t c = Decode(p, nullptr);
      if (dst != nullptr) dst[n] = c;
    }
  }
  if (dst != nullptr) dst[n] = 0;
  return n;
}

// ---- ggString32 ----

ggString32::ggString32(const ggString32& other) { AssignString(other); }

ggString32::ggString32(ggString32&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      length_(std::exchange(other.length_, 0)) {}

ggString32& ggString32::operator=(const ggString32& other) {
  if (this != &other) AssignString(other);
  return *this;
}

ggString32& ggString32::operator=(ggString32&& other) noexcept {
  if (this != &other) {
    Free();
    data_ = std::exchange(other.data_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    length_ = std::exchange(other.length_, 0);
  }
  return *this;
}

ggString32::~ggString32() { Free(); }

void ggString32::Free() {
  std::free(data_);
  data_ = nullptr;
  capacity_ = 0;
  length_ = 0;
}

// Rounds up to a multiple of a quarter of the need, or of 256 if that is larger: 10 gives 256, and
// 2501 gives 5 times 625, or 3125. Appending one at a time thus reallocates rarely.
void ggString32::Reserve(int32_t n) {
  if (capacity_ >= n && data_ != nullptr) return;
  const int64_t need = std::max<int64_t>(n, 1);
  const int64_t quantum = std::max<int64_t>(need / 4, 256);
  const int64_t capacity = quantum * ((need + quantum - 1) / quantum);
  data_ = Reallocate(data_, capacity);
  capacity_ = static_cast<int32_t>(capacity);
}

// Makes room for element i and a zero after it, but sets neither and leaves length_ alone. The
// pointer holds until the next reallocation.
int32_t* ggString32::At(int32_t i) {
  if (i < 0 || i > INT32_MAX - 2) throw error(ErrCode::kBadIndex);
  Reserve(i + 2);
  return data_ + i;
}

void ggString32::Append(int32_t codePoint) {
  Reserve(Checked(static_cast<size_t>(length_)) + 2);
  data_[length_++] = codePoint;
  data_[length_] = 0;
}

void ggString32::Clear() {
  length_ = 0;
  if (data_ != nullptr) data_[0] = 0;
}

// dst takes length_ + 1 bytes. With a result of -1 the text is still written in full, with ? for
// what is not ASCII.
int32_t ggString32::ToAscii(char* dst) const {
  if (dst == nullptr) return length_;
  bool replaced = false;
  for (int32_t i = 0; i < length_; ++i) {
    const int32_t c = data_[i];
    const bool ascii = c >= 0 && c <= 0x7F;
    dst[i] = ascii ? static_cast<char>(c) : '?';
    replaced |= !ascii;
  }
  dst[length_] = 0;
  return replaced ? -1 : length_;
}

int32_t ggString32::ToUtf16(uint16_t* dst, int32_t maxUnits) const {
  if (dst == nullptr) {
    int32_t units = 0;
    for (int32_t i = 0; i < length_; ++i) units += Utf16Units(data_[i]);
    return units;
  }
  int32_t written = 0;
  for (int32_t i = 0; i < length_; ++i) {
    uint16_t pair[2];
    const int32_t n = static_cast<int32_t>(PutUtf16(data_[i], pair) - pair);
    for (int32_t k = 0; k < n; ++k) {
      if (maxUnits >= 0 && written >= maxUnits) return written;
      dst[written++] = pair[k];
    }
  }
  // No zero is written when the limit is used up: three letters with maxUnits 3 fill the buffer
  // without one.
  if (maxUnits < 0 || written < maxUnits) dst[written] = 0;
  return written;
}

// A negative n measures codes up to its zero; null codes give empty text whatever n is. Empty text
// still gets a buffer, for the zero.
void ggString32::AssignCodes(const int32_t* codes, int32_t n) {
  if (codes == nullptr) n = 0;
  if (n < 0) {
    n = 0;
    while (codes[n] != 0) ++n;
  }
  Reserve(n + 1);
  if (n > 0) std::memmove(data_, codes, static_cast<size_t>(n) * sizeof(int32_t));
  length_ = n;
  data_[n] = 0;
}

void ggString32::AssignUtf16(const uint16_t* text, int32_t maxChars) {
  const int32_t n = Utf16ToUtf32(text, nullptr, maxChars);
  Reserve(n + 1);
  length_ = Utf16ToUtf32(text, data_, n);
}

// Bytes are compared as code points, not as UTF-8: the byte E9 equals U+00E9. The unsigned cast
// keeps such bytes from turning negative.
bool ggString32::Equals(const char* text8) const {
  if (text8 == nullptr) return false;
  const size_t n = std::strlen(text8);
  if (n != static_cast<size_t>(length_)) return false;
  for (int32_t i = 0; i < length_; ++i)
    if (static_cast<unsigned char>(text8[i]) != data_[i]) return false;
  return true;
}

bool ggString32::Equals(const uint16_t* text16) const {
  if (text16 == nullptr) return false;
  const uint16_t* p = text16;
  for (int32_t i = 0; i < length_; ++i) {
    uint16_t units[2];
    const int32_t n = static_cast<int32_t>(PutUtf16(data_[i], units) - units);
    for (int32_t k = 0; k < n; ++k) {
      // The test for zero keeps p from passing the end of text16 even when this string itself
      // holds a zero.
      if (*p == 0 || *p != units[k]) return false;
      ++p;
    }
  }
  return *p == 0;
}

void ggString32::AssignString(const ggString32& other) {
  if (&other == this) return;
  AssignCodes(other.data_, other.length_);
}

void ggString32::AppendString(const ggString32& other) { AppendCodes(other.data_, other.length_); }

void ggString32::AppendCodes(const int32_t* codes, int32_t n) {
  // Added as size_t, so that Checked sees the true sum and not a wrapped one. A negative n appends
  // nothing here, while in AssignCodes it asks for measuring.
  Reserve(Checked(static_cast<size_t>(length_) + static_cast<size_t>(std::max(n, 0))) + 1);
  if (n > 0) std::memmove(data_ + length_, codes, static_cast<size_t>(n) * sizeof(int32_t));
  length_ += std::max(n, 0);
  data_[length_] = 0;
}

// The bytes must not lie in this string's own buffer, as __restrict promises. Each becomes one
// code point of the same value; 19 bytes make two rounds of eight and three single steps.
void ggString32::AppendBytes(const uint8_t* bytes, int32_t n) {
  if (n <= 0) return;
  Reserve(Checked(static_cast<size_t>(length_) + static_cast<size_t>(n)) + 1);
  int32_t* __restrict d = data_ + length_;
  const uint8_t* __restrict s = bytes;
  int32_t i = 0;
  // Eight at a time, so that the compiler widens them in vector registers.
  for (; i + 8 <= n; i += 8) {
    for (int32_t k = 0; k < 8; ++k) d[i + k] = s[i + k];
  }
  for (; i < n; ++i) d[i] = s[i];
  length_ += n;
  data_[length_] = 0;
}

void ggString32::Truncate(int32_t n) {
  if (n < 0 || n >= length_) return;
  length_ = n;
  data_[length_] = 0;
}

// The caller now owns the buffer and releases it with std::free; it is null when this string has
// no storage.
int32_t* ggString32::Detach(int32_t* length) {
  if (length != nullptr) *length = length_;
  int32_t* buffer = data_;
  data_ = nullptr;
  capacity_ = 0;
  length_ = 0;
  return buffer;
}

// Takes ownership, so the buffer must come from malloc or realloc and hold a zero at n, since none
// is written here. The test against data_ comes first because Free would release the very buffer
// being attached.
void ggString32::Attach(int32_t* buffer, int32_t n) {
  if (buffer == data_) return;
  Free();
  if (buffer == nullptr) return;
  if (n < 0) {
    n = 0;
    while (buffer[n] != 0) ++n;
  }
  data_ = buffer;
  length_ = n;
  capacity_ = n + 1;
}

// ---- ggString16 ----

namespace {
const uint16_t kEmpty16[1] = {0};
}

ggString16::ggString16(const ggString16& other) { *this = other; }

ggString16::ggString16(ggString16&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      charCount_(std::exchange(other.charCount_, 0)),
      unitCount_(std::exchange(other.unitCount_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ggString16& ggString16::operator=(const ggString16& other) {
  if (this == &other) return *this;
  // The + 1 here and below carries the zero along; an empty source supplies it through Data().
  Reserve(other.unitCount_ + 1);
  std::memcpy(data_, other.Data(), (static_cast<size_t>(other.unitCount_) + 1) * sizeof(uint16_t));
  charCount_ = other.charCount_;
  unitCount_ = other.unitCount_;
  return *this;
}

ggString16& ggString16::operator=(ggString16&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    charCount_ = std::exchange(other.charCount_, 0);
    unitCount_ = std::exchange(other.unitCount_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

ggString16::~ggString16() { std::free(data_); }

const uint16_t* ggString16::Data() const { return data_ != nullptr ? data_ : kEmpty16; }

// Unlike ggString32, this reserves exactly n units with no spare room.
void ggString16::Reserve(int32_t n) {
  if (capacity_ >= n && data_ != nullptr) return;
  data_ = Reallocate(data_, std::max(n, 1));
  capacity_ = std::max(n, 1);
}

void ggString16::Clear() {
  charCount_ = 0;
  unitCount_ = 0;
  if (data_ != nullptr) data_[0] = 0;
}

void ggString16::AssignAnsi(const char* text) {
  const int32_t n = text != nullptr ? Checked(std::strlen(text)) : 0;
  Reserve(n + 1);
  for (int32_t i = 0; i < n; ++i) data_[i] = static_cast<unsigned char>(text[i]);
  data_[n] = 0;
  charCount_ = unitCount_ = n;
}

void ggString16::AssignUtf16(const uint16_t* text) {
  if (text == nullptr) text = kEmpty16;
  size_t units = 0;
  while (text[units] != 0) ++units;
  const int32_t n = Checked(units);
  if (text == data_) return;
  Reserve(n + 1);
  std::memmove(data_, text, (static_cast<size_t>(n) + 1) * sizeof(uint16_t));
  unitCount_ = n;
  // Counts code points, so a pair adds 1 here and 2 to unitCount_; a lone surrogate adds 1 to
  // both.
  charCount_ = Utf16ToUtf32(data_, nullptr, -1);
}

void ggString16::AssignCodes(const int32_t* codes) {
  int32_t chars = 0;
  int64_t units = 0;
  if (codes != nullptr)
    for (; codes[chars] != 0; ++chars) units += Utf16Units(codes[chars]);
  const int32_t n = Checked(static_cast<size_t>(units));
  Reserve(n + 1);
  uint16_t* d = data_;
  for (int32_t i = 0; i < chars; ++i) d = PutUtf16(codes[i], d);
  *d = 0;
  charCount_ = chars;
  unitCount_ = n;
}

// Writes one byte per code point, a pair giving a single ?, so dst needs charCount_ + 1 bytes.
// True means something was replaced.
bool ggString16::ToAscii(char* dst) const {
  bool replaced = false;
  int32_t i = 0;
  for (const uint16_t* p = Data(); *p != 0; ++i) {
    const int32_t c = Decode(p, nullptr);
    const bool ascii = c < 0x7F;
    dst[i] = ascii ? static_cast<char>(c) : '?';
    replaced |= !ascii;
  }
  dst[i] = 0;
  return replaced;
}

std::string ggString16::ToPlatformString() const {
  std::string s(static_cast<size_t>(charCount_) + 1, '\0');
  ToAscii(s.data());
  s.resize(std::strlen(s.c_str()));
  return s;
}

bool ggString16::Equals(const char* text8) const {
  if (text8 == nullptr) return false;
  const uint16_t* d = Data();
  // The range includes this string's own zero, so a longer text8 differs there and a shorter one
  // at its end.
  for (int32_t i = 0; i <= unitCount_; ++i) {
    if (d[i] != static_cast<unsigned char>(text8[i])) return false;
    if (text8[i] == 0) break;
  }
  return true;
}

// Compares units without decoding, so a lone surrogate matches only itself, not U+FFFD.
bool ggString16::Equals(const uint16_t* text16) const {
  if (text16 == nullptr) return false;
  const uint16_t* d = Data();
  for (int32_t i = 0; i <= unitCount_; ++i) {
    if (d[i] != text16[i]) return false;
    if (text16[i] == 0) break;
  }
  return true;
}

}  // namespace gg
