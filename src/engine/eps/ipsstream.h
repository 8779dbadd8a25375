// ipsstream: a PostScript token reader over any stream buffer. It splits PostScript or EPS
// text into comments, structuring comments, strings, names, numbers and brackets, and keeps
// the value of the last number read.
//
//   std::stringbuf text("%%BoundingBox: 0 0 612 792");
//   ipsstream in(&text);
//   char word[512];
//   if (in.NextToken(word, sizeof word) == ipsstream::kStructure)   // word: "BoundingBox:"
//     while (in.NextToken(word, sizeof word) == ipsstream::kInteger) use(in.integer);
//
// Every byte whose value as a signed char is 32 or less separates tokens: control
// characters, the space and all bytes from 128 to 255. The end of the stream, a read failure
// or a number that does not convert all read as kEnd.
#pragma once

#include <cstdint>
#include <fstream>
#include <istream>
#include <memory>
#include <streambuf>

class ipsstream : public std::istream {
public:
  // Token kinds, single bits so that a search can ask for several at once.
  static constexpr int32_t kName = 0;          // executable name: the word
  static constexpr int32_t kLiteral = 1;       // /word: the word without the slash
  static constexpr int32_t kString = 2;        // (text): without the outer parentheses
  static constexpr int32_t kComment = 4;       // %text: without the %
  static constexpr int32_t kOpenArray = 8;     // [
  static constexpr int32_t kCloseArray = 16;   // ] or >
  static constexpr int32_t kOpenProc = 32;     // {
  static constexpr int32_t kCloseProc = 64;    // }
  static constexpr int32_t kInteger = 128;     // the word; the value in integer and number
  static constexpr int32_t kReal = 256;        // the word; the value in number
  static constexpr int32_t kEnd = 512;         // end of the stream or an unreadable token
  static constexpr int32_t kHexString = 1024;  // <...>: its hexadecimal digits
  static constexpr int32_t kStructure = 2048;  // %%word: the word without the %%

  // Longest token text, without its terminator.
  static constexpr int32_t kMaxText = 511;

  // The buffer stays the caller's; a null buffer starts the stream bad.
  explicit ipsstream(std::streambuf* buffer);
  // Opens the file with the mode plus input; a file that cannot be opened starts the stream
  // failed.
  ipsstream(const char* path, std::ios_base::openmode mode);
  ~ipsstream() override;

  // A derived stream's numbers for operator names; this class knows none (-1).
  virtual int32_t Keyword(const char* text);

  // Reads the next token into out (at most size - 1 characters, always terminated when size
  // is above 0) and returns its kind.
  int32_t NextToken(char* out, int32_t size);
  // Searches the raw characters for text, reading at most limit characters when limit is
  // above 0; on success the stream stands at the found text's first character. A character
  // that breaks a partial match is not tried as the start of a new one. Null succeeds.
  bool FindText(const char* text, int32_t limit);
  // Reads tokens until one of a kind in mask whose text equals text, ignoring the case of
  // ASCII letters; false when the stream ends first.
  bool FindToken(int32_t mask, const char* text);
  // Reads tokens until a name (executable or literal) that Keyword maps to id.
  bool FindKeyword(int32_t id);

  // The rest of a line: leading white space and empty lines are skipped, the text runs to
  // the next byte below 32 as a signed char (consumed); what does not fit is dropped.
  bool ReadLine(char* out, int32_t size);
  // A word, ended by white space (consumed), a delimiter ( ) < > [ ] { } / % (left for the
  // next read), a colon (kept as its last character), or the size limit (the character
  // there is lost). False when the stream is no longer good afterwards, so a word that
  // ends the stream fails.
  bool ReadWord(char* out, int32_t size);
  // A string body after its opening parenthesis, nested parentheses kept; line feeds and
  // carriage returns come back as the two characters \n and \r; a backslash is an ordinary
  // character.
  bool ReadString(char* out, int32_t size);

  // An optional '-' and one or more decimal digits.
  static bool IsIntegerText(const char* text);
  // Only decimal digits and '#' (an empty text passes).
  static bool IsRadixText(const char* text);
  // An integer, or base#digits with a base of 2 .. 26 and digits 0-9, a-z, A-Z (not checked
  // against the base), summed in 32-bit arithmetic.
  static bool ParseRadix(const char* text, int32_t* value);
  // A decimal integer, or octal after a leading 0, as a 32-bit long converts it: the digits
  // that fit the base, saturating at the int32 limits. False when no digit converts.
  static bool ParseInteger(const char* text, int32_t* value);

  double number = 0;  // the last numeric token as a real
  int32_t integer = 0;  // and as an integer

private:
  void SkipWhite();
  // Clears out and skips white space; false when nothing is left to read.
  bool StartText(char* out, int32_t size);
  int32_t ClassifyWord(const char* word);

  std::unique_ptr<std::filebuf> file_;
};
