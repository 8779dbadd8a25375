// Cutting text lines into tokens in place and reading numbers from token text, for the
// line-oriented font-file readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TOKENLIST {
  std::vector<char*> tokens;  // followed by a null entry; empty tokens point at a static ""
  int32_t count = 0;
  std::vector<char> buffer;   // the whole text when it is not split
  int32_t bufferLength = 0;
  char* line = nullptr;       // the text last split, where JoinTokens writes
};

// Splits text (at most length characters, stopping at a NUL) at the characters of delimiters,
// overwriting each delimiter with NUL. A "+" ending the set merges runs of delimiters. Without
// delimiters the text is copied whole into the buffer. Returns the token count.
int32_t SplitTokens(const char* delimiters, char* text, int32_t length, TOKENLIST& list);
void DropTokens(int32_t n, TOKENLIST& list);
// Rebuilds the tokens into the split line with one separator between them; null for an empty
// list. The line must have been NUL-terminated.
char* JoinTokens(char separator, int32_t& length, TOKENLIST& list);

// Digits of base 8, 16 or else 10 (a "0x" prefix turns to 16), wrapping in 32 or 16 bits.
// Null or empty text gives 0 and leaves end alone; otherwise end is the first non-digit.
int32_t ParseUnsigned(const char* text, const char** end, int32_t base);
int32_t ParseInt(const char* text, const char** end, int32_t base);  // one leading "-" allowed
int16_t ParseShort(const char* text, const char** end, int32_t base);

// Copy everything but CR and LF; return the destination end; write no terminator.
char* CopyWithoutLineBreaks(char* destination, const char* source, size_t length);
char* CopyStringWithoutLineBreaks(char* destination, const char* source);

// Expands an expression such as "(a-e)" into its characters: "(" and spaces are skipped,
// ")" ends it, "\" or "'" quote the next character, "x-y" is the range x..y (empty when
// descending; a "-" with nothing before it is itself). Writes at most size - 1 characters and
// a NUL; returns the number written.
int32_t ExpandCharSet(char* destination, size_t size, const char* expression);
