#include "fontfiles/type1/tokens.h"

#include <bitset>

namespace {

char gEmptyToken[1] = {'\0'};

int DigitValue(char c, uint32_t base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v >= 0 && static_cast<uint32_t>(v) < base ? v : -1;
}

// Unsigned arithmetic wraps instead of overflowing.
uint32_t ParseDigits(const char* text, const char** end, int32_t askedBase, bool allowSign, bool& negative) {
  negative = false;
  if (!text || !*text) return 0;
  const char* p = text;
  if (allowSign && *p == '-') {
    negative = true;
    ++p;
  }
  uint32_t base = askedBase == 8 || askedBase == 16 ? static_cast<uint32_t>(askedBase) : 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  uint32_t value = 0;
  for (int d; (d = DigitValue(*p, base)) >= 0; ++p) value = value * base + static_cast<uint32_t>(d);
  if (end) *end = p;
  return value;
}

}  // namespace

int32_t SplitTokens(const char* delimiters, char* text, int32_t length, TOKENLIST& list) {
  list.count = 0;
  list.bufferLength = 0;
  list.tokens.clear();
  list.line = text;
  if (length <= 0 || !text || !*text) {
    list.tokens.push_back(nullptr);
    return 0;
  }
  if (!delimiters || !*delimiters) {
    if (static_cast<int32_t>(list.buffer.size()) < length) list.buffer.resize(static_cast<size_t>(length));
    std::copy(text, text + length, list.buffer.begin());
    list.bufferLength = length;
    list.tokens.push_back(nullptr);
    return length;
  }
  std::bitset<256> set;
  bool merge = false;
  for (const char* d = delimiters; *d; ++d) {
    if (*d == '+' && !d[1]) merge = true;
    else set.set(static_cast<unsigned char>(*d));
  }
  auto isDelim = [&](char c) { return set.test(static_cast<unsigned char>(c)); };
  int32_t i = 0;
  while (i < length && text[i]) {
    char* start = text + i;
    if (isDelim(text[i])) {
      list.tokens.push_back(gEmptyToken);
    } else {
      list.tokens.push_back(start);
      while (i < length && text[i] && !isDelim(text[i])) ++i;
      if (i >= length || !text[i]) break;
    }
    if (merge) {
      while (i < length && isDelim(text[i])) text[i++] = '\0';
    } else {
      text[i++] = '\0';
    }
    if (i >= length || !text[i]) list.tokens.push_back(gEmptyToken);
  }
  list.count = static_cast<int32_t>(list.tokens.size());
  list.tokens.push_back(nullptr);
  return list.count;
}

void DropTokens(int32_t n, TOKENLIST& list) {
  if (n <= 0) return;
  if (n >= list.count) {
    list.tokens.assign(1, nullptr);
    list.count = 0;
    return;
  }
  list.tokens.erase(list.tokens.begin(), list.tokens.begin() + n);
  list.count -= n;
}

char* JoinTokens(char separator, int32_t& length, TOKENLIST& list) {
  length = 0;
  if (list.count <= 0 || !list.line) return nullptr;
  // Tokens never start before where their joined copy goes, so copying forward is safe.
  char* out = list.line;
  for (int32_t t = 0; t < list.count; ++t) {
    if (t) *out++ = separator;
    for (const char* s = list.tokens[static_cast<size_t>(t)]; *s;) *out++ = *s++;
  }
  *out = '\0';
  length = static_cast<int32_t>(out - list.line);
  return list.line;
}

int32_t ParseUnsigned(const char* text, const char** end, int32_t base) {
  bool negative;
  return static_cast<int32_t>(ParseDigits(text, end, base, false, negative));
}

int32_t ParseInt(const char* text, const char** end, int32_t base) {
  bool negative;
  const uint32_t v = ParseDigits(text, end, base, true, negative);
  return static_cast<int32_t>(negative ? 0u - v : v);
}

int16_t ParseShort(const char* text, const char** end, int32_t base) {
  bool negative;
  const uint16_t v = static_cast<uint16_t>(ParseDigits(text, end, base, true, negative));
  return static_cast<int16_t>(negative ? static_cast<uint16_t>(0u - v) : v);
}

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
      for (unsigned v = previous + 1u; v <= last; ++v) put(static_cast<unsigned char>(v));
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
