// Text data read line by line and cut into tokens, integers in bases 8, 10 and 16, colon paths
// and 16-bit counted strings, shared by the text readers of the dialogs and the font files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class LStream;

// Calls fn for every line of a byte stream. A slot rather than a bare function, so that a
// callback may hand the rest of the stream to another by replacing fn.
struct LineCallbackSlot {
  // line is NUL-terminated in place and may be changed; lineNumber counts from 1. Return 0
  // to go on, anything else to stop.
  int32_t (*fn)(char* line, int32_t length, int32_t lineNumber, LineCallbackSlot* slot, void* user) = nullptr;
};

inline constexpr int32_t kReadLinesBufferSize = 65536;
// ReadLines' result when a line does not fit its buffer; the line's number goes out with it.
inline constexpr int32_t kReadLinesLineTooLong = -2;

// Lines end at LF, CR or LF CR. Empty lines and lines starting with '#' or 0x1A are counted but
// not passed on. Returns -1 without a callback, kReadLinesLineTooLong at an overlong line, else
// the callback's last result (0 when the stream ran out). lineNumber receives the number the next
// line would have had, or the number of the line that stopped the reading.
int32_t ReadLines(LStream& stream, LineCallbackSlot* callback, void* user, int32_t* lineNumber);

struct TOKENLIST {
  std::vector<char*> tokens;  // followed by a null entry; empty tokens point at one shared ""
  int32_t count = 0;
  std::vector<char> rawText;  // the whole text when it is not split
  int32_t rawLength = 0;
  char* line = nullptr;       // the text last split, where JoinTokens writes
};

// Splits text (at most length characters, stopping at a NUL) at the characters of delimiters,
// overwriting each delimiter with NUL. A "+" ending the set merges runs of delimiters; a
// trailing delimiter leaves a final empty token. Without delimiters the text is copied whole
// into rawText. Returns the token count (the raw length without delimiters).
int32_t SplitTokens(const char* delimiters, char* text, int32_t length, TOKENLIST& list);
void DropTokens(int32_t n, TOKENLIST& list);
// Rebuilds the tokens into the split line with one separator between them; null for an empty
// list. The line must have been NUL-terminated.
char* JoinTokens(char separator, int32_t& length, TOKENLIST& list);

// Digits of base 8, 16 or else 10 (a "0x" prefix, after any '-', turns to 16), wrapping in 32
// or 16 bits. Null or empty text gives 0 and leaves end alone; otherwise end is the first
// non-digit.
int32_t ParseUnsigned(const char* text, const char** end, int32_t base);
int32_t ParseSigned(const char* text, const char** end, int32_t base);  // one leading "-" allowed
int16_t ParseShort(const char* text, const char** end, int32_t base);

// Hexadecimal digits of either case; the terminator counts too, so that scanning a digit
// string may run onto its end.
bool IsHexDigit(int c);

// Every '\' and '/' becomes ':'; returns the text's terminator.
char* ToColonPath(char* text);
// Colon paths start with their volume. The target relative to the file named by base: a
// leading ':' is the base's folder, each further ':' one folder up. Another volume gives the
// target itself; nothing when a path is longer than 2048 characters.
std::optional<std::string> MakeRelativeColonPath(const char* base, const char* target);
// The inverse; a path not starting with ':' is itself. Nothing when base has no ':'.
std::optional<std::string> ResolveColonPath(const char* base, const char* path);

// A 16-bit length, high byte first, then the bytes; a null text is written empty and a longer
// one cut to 65535 bytes. false when a write fails.
bool WriteCountedString(LStream& stream, const char* text);
// Nothing when the stream ends early.
std::optional<std::string> ReadCountedString(LStream& stream);
