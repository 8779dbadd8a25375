/*
 * Strips line breaks from text and expands character-set expressions into the characters they
 * stand for.
 */
#include "fontfiles/type1/tokens.h"

char* CopyWithoutLineBreaks(char* destination, const char* source, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (source[i] != '\r' && source[i] != '\n') *destination++ = source[i];
  }
  return destination;
}

char* CopyStringWithoutLineBreaks(char* destination, const char* source) {
  for (; *source; ++source) {
    if (*source != '\r' && *source != '\n') *destination++ = *source;
  }
  return destination;
}

int32_t ExpandCharSet(char* destination, size_t size, const char* expression) {
  if (!destination || !size) return 0;
  size_t n = 0;
  auto put = [&](unsigned char c) {
    // Keeps one byte for the terminator; further characters are dropped.
    if (n + 1 < size) destination[n++] = static_cast<char>(c);
  };
  const unsigned char* p = reinterpret_cast<const unsigned char*>(expression ? expression : "");
  bool havePrevious = false;
  unsigned char previous = 0;
  while (*p && *p != ')') {
    unsigned char c = *p++;
    if (c == ' ' || c == '(') continue;
    if (c == '-' && havePrevious) {
      while (*p == ' ' || *p == '\t') ++p;
      if (!*p || *p == ')') break;
      unsigned char last = *p++;
      if ((last == '\\' || last == '\'') && *p) last = *p++;
      // The range start was already written, so "a-e" adds b to e here. The counter is wider than
      // a char, so a range ending at 255 still stops.
      for (unsigned v = previous + 1u; v <= last; ++v) put(static_cast<unsigned char>(v));
      // The range end can start another range: "a-c-e" goes on with d and e.
      previous = last;
      continue;
    }
    if ((c == '\\' || c == '\'') && *p) c = *p++;
    put(c);
    previous = c;
    havePrevious = true;
  }
  destination[n] = '\0';
  return static_cast<int32_t>(n);
}
