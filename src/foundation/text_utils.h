// Reading text files line by line whatever their line ends, path tests and small rectangle
// helpers.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/geometry.h"

// Reads one line of at most maxCount characters into buffer (room for maxCount + 1) without
// its line end, and terminates it. CR, LF, CR LF and LF CR end one line (a run of the other
// character is swallowed); CR CR ends two. A longer line is read on by the next call.
void ReadTextLine(std::istream& in, char* buffer, int32_t maxCount);

// True when the path names an existing folder; a trailing slash is allowed.
bool DirectoryExists(const std::string& path);
// True when the path names an existing entry that is not a folder. No wildcards: "*" and "?"
// are plain characters of a name.
bool FileExists(const std::string& path);

// The whole file as bytes; false when it cannot be opened or read, or is a folder, or holds
// more than maxBytes.
bool ReadWholeFile(const std::string& path, std::string& out, size_t maxBytes);

// Fills a fixed text field: zeroes its size bytes, then copies the text up to its first zero
// byte, at most size - 1 bytes, so that the field stays terminated.
void CopyToField(char* field, size_t size, std::string_view text);

// The value of a hexadecimal digit (either case), or -1.
int HexDigitValue(char c);

// Reads an integer the way scanf's conversions do, independent of the locale: white space,
// an optional sign, then digits. Base 10 is "%d", 16 is "%x" (an optional "0x"), 0 is "%i"
// (C notation: "0x" hexadecimal, a leading 0 octal, else decimal). The value saturates at the
// int64 limits. On success p moves past the number; without a digit it stays and the result
// is false.
bool ScanInteger(const char*& p, int base, int64_t& value);

inline int32_t RectWidth(const plat::Rect& r) { return r.right - r.left; }
inline int32_t RectHeight(const plat::Rect& r) { return r.bottom - r.top; }
// The integer zoom step from r to s: the smaller of the width and height steps, where a step
// is 1 for equal or empty sizes, s / r when s is larger, else -(2 r) / s.
int32_t RectZoomStep(const plat::Rect& r, const plat::Rect& s);

struct IntPair {
  int32_t a = 0;
  int32_t b = 0;
  IntPair() = default;
  IntPair(int32_t first, int32_t second) : a(first), b(second) {}
};

struct IntQuad {
  int32_t a = 0;
  int32_t b = 0;
  int32_t c = 0;
  int32_t d = 0;
  static IntQuad WithThird(int32_t a, int32_t b, int32_t c) { return {a, b, c, -1}; }
  static IntQuad WithFourth(int32_t a, int32_t b, int32_t d) { return {a, b, 0, d}; }
};

// Finds the line separator a text uses: the shortest run of CR and LF characters that occurs
// between other characters (the earliest of equally short ones). A run of 15 or more is never
// one, so a block of empty lines does not outvote the real separator.
class FindLineSeparator {
public:
  explicit FindLineSeparator(std::string_view text) : text_(text) {}
  virtual ~FindLineSeparator() = default;

  // Examines at most limit characters (-1: all); empty when the text has no separator.
  const std::string& Detect(int32_t limit = -1);

private:
  struct SeparatorsRec {
    std::string text;
    int32_t count = 0;
  };
  void Record();

  std::string_view text_;
  std::vector<SeparatorsRec> candidates_;
  std::string candidate_;
  std::string result_;
};

// The text with its detected line separator (and stray CR or LF characters) replaced by
// newSeparator; nothing when the text has no separator.
std::optional<std::string> ConvertLineSeparators(std::string_view text, std::string_view newSeparator);

// The byte as a one-character string; empty for 0.
std::string CharToString(char c);
// Byte comparison of two texts (code page 1252 has one byte a character); null reads as empty.
bool TextsDiffer(const char* a, const char* b);
