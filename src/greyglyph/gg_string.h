// The Greyglyph strings: 32-bit code points for the XML reader's buffers, UTF-16 for names and
// values, and the conversions between them and to UTF-8. An unpaired surrogate decodes as
// U+FFFD, so no conversion ever reads past a terminator or makes a value beyond Unicode.
#pragma once

#include <cstdint>
#include <string>

namespace gg {

inline constexpr int32_t kReplacementChar = 0xFFFD;

// UTF-16 (0-terminated) to UTF-8. maxUnits >= 0 stops after that many source units, taking a
// pair that starts before the limit whole. Without dst: the byte count. With dst: the bytes and
// a terminating 0; answers the bytes written without the terminator.
int32_t Utf16ToUtf8(const uint16_t* src, char* dst, int32_t maxUnits = -1);
// Code points of a 0-terminated UTF-16 text, at most maxChars when that is 0 or more. With dst
// the code points are stored and terminated.
int32_t Utf16ToUtf32(const uint16_t* src, int32_t* dst, int32_t maxChars = -1);

// The same for a counted text that need not be terminated: a high surrogate in the last unit
// has no partner. Answers the UTF-8 bytes; dst (when given) is not terminated.
int32_t Utf16RangeToUtf8(const uint16_t* src, int32_t units, char* dst);

class ggString32 {
public:
  ggString32() = default;
  ggString32(const ggString32& other);
  ggString32(ggString32&& other) noexcept;
  ggString32& operator=(const ggString32& other);
  ggString32& operator=(ggString32&& other) noexcept;
  ~ggString32();

  void Reserve(int32_t n);
  int32_t* At(int32_t i);
  void Append(int32_t codePoint);
  void Clear();
  int32_t ToAscii(char* dst) const;
  int32_t ToUtf16(uint16_t* dst, int32_t maxUnits = -1) const;
  void AssignCodes(const int32_t* codes, int32_t n = -1);
  void AssignUtf16(const uint16_t* text, int32_t maxChars = -1);
  bool Equals(const char* text8) const;
  bool Equals(const uint16_t* text16) const;
  bool NotEquals(const char* text8) const { return !Equals(text8); }
  bool NotEquals(const uint16_t* text16) const { return !Equals(text16); }
  void AssignString(const ggString32& other);
  void AppendString(const ggString32& other);
  void AppendCodes(const int32_t* codes, int32_t n);
  // Each byte as the code point of its value (ASCII or Latin-1 text).
  void AppendBytes(const uint8_t* bytes, int32_t n);
  // Keeps the first n code points.
  void Truncate(int32_t n);
  // The buffer (free it with std::free) and its length; the string is left empty.
  int32_t* Detach(int32_t* length);
  // Takes a buffer allocated with std::malloc; n < 0 means up to its first 0.
  void Attach(int32_t* buffer, int32_t n = -1);

  const int32_t* Data() const { return data_; }
  int32_t Length() const { return length_; }
  int32_t Capacity() const { return capacity_; }

private:
  void Free();

  int32_t* data_ = nullptr;
  int32_t capacity_ = 0;
  int32_t length_ = 0;
};

class ggString16 {
public:
  ggString16() = default;
  ggString16(const ggString16& other);
  ggString16(ggString16&& other) noexcept;
  ggString16& operator=(const ggString16& other);
  ggString16& operator=(ggString16&& other) noexcept;
  ~ggString16();

  void Reserve(int32_t n);
  void Clear();
  void AssignAnsi(const char* text);
  void AssignUtf16(const uint16_t* text);
  void AssignCodes(const int32_t* codes);
  // One byte a character into dst (charCount + 1 bytes); true when anything became '?'.
  bool ToAscii(char* dst) const;
  std::string ToPlatformString() const;
  bool Equals(const char* text8) const;
  bool Equals(const uint16_t* text16) const;

  // Never null: an empty string answers an empty text.
  const uint16_t* Data() const;
  int32_t CharCount() const { return charCount_; }
  int32_t UnitCount() const { return unitCount_; }
  int32_t Capacity() const { return capacity_; }

private:
  uint16_t* data_ = nullptr;
  int32_t charCount_ = 0;
  int32_t unitCount_ = 0;
  int32_t capacity_ = 0;
};

}  // namespace gg
