/*
 * Splits a character stream into PostScript tokens in layers. NextToken skips white space, picks a
 * kind from the first one or two characters and leaves the body to ReadWord, ReadLine or
 * ReadString; a bare word goes on to ClassifyWord, which puts a numeric value into number and
 * integer. FindToken and FindKeyword loop over NextToken, while FindText compares raw characters
 * and then seeks back. The next numeric token overwrites those two values, so a caller must use
 * them before reading on.
 */
#include "engine/eps/ipsstream.h"

#include "engine/eps/number_text.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

namespace {

constexpr int32_t kTextSize = ipsstream::kMaxText + 1;

// As a signed char the byte is 32 or less, whatever the signedness of char here.
bool IsWhite(int c) { return c <= 32 || c >= 128; }

// strchr also finds the terminator of its list, so the test against 0 keeps a zero byte from
// counting as a delimiter.
bool IsDelimiter(int c) { return std::strchr("()<>[]{}/%", c) != nullptr && c != 0; }

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

int LowerAscii(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

bool EqualIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (LowerAscii(static_cast<unsigned char>(*a)) != LowerAscii(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// A bounded copy that always ends with a terminator.
void CopyText(char* out, int32_t size, const char* text) {
  if (!out || size <= 0) return;
  const size_t n = std::min(std::strlen(text), static_cast<size_t>(size - 1));
  std::memcpy(out, text, n);
  out[n] = 0;
}

int32_t SaturateToInt32(double v) {
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);  // truncates toward zero
}

// The C library's text-to-double in the C locale, whatever the user's locale.
double StrtodC(const char* text, char** end) {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c ? strtod_l(text, end, c) : std::strtod(text, end);
}

}  // namespace

ipsstream::ipsstream(std::streambuf* buffer) : std::istream(buffer) {}

ipsstream::ipsstream(const char* path, std::ios_base::openmode mode)
    : std::istream(nullptr), file_(std::make_unique<std::filebuf>()) {
  // The base starts with a null buffer, because file_ does not exist yet when it is built.
  // Attaching the buffer here also clears the bad state this left, so a failed open has to be
  // recorded after it.
  rdbuf(file_.get());
  if (!path || !file_->open(path, mode | std::ios_base::in)) setstate(std::ios_base::failbit);
}

ipsstream::~ipsstream() = default;

int32_t ipsstream::Keyword(const char*) { return -1; }

void ipsstream::SkipWhite() {
  while (good()) {
    const int c = peek();
    if (c == traits_type::eof() || !IsWhite(c)) return;
    get();
  }
}

bool ipsstream::StartText(char* out, int32_t size) {
  if (!out || size <= 0) return false;
  out[0] = 0;
  SkipWhite();
  return good();
}

bool ipsstream::ReadWord(char* out, int32_t size) {
  if (!StartText(out, size)) return false;
  int32_t n = 0;
  for (;;) {
    const int c = get();
    if (c == traits_type::eof()) break;
    if (c == ':') {
      if (n < size - 1) out[n++] = ':';
      break;
    }
    if (IsDelimiter(c)) {
      unget();
      break;
    }
    if (IsWhite(c)) break;
    if (n >= size - 1) break;  // the character at the limit is lost
    out[n++] = static_cast<char>(c);
  }
  out[n] = 0;
  return good();
}

bool ipsstream::ReadLine(char* out, int32_t size) {
  if (!StartText(out, size)) return false;
  int32_t n = 0;
  for (;;) {
    const int c = get();
    if (c == traits_type::eof() || c < 32 || c >= 128) break;
    if (n < size - 1) out[n++] = static_cast<char>(c);
  }
  out[n] = 0;
  return good();
}

bool ipsstream::ReadString(char* out, int32_t size) {
  if (!out || size <= 0) return false;
  out[0] = 0;
  // The opening parenthesis is already consumed, hence a depth of 1. In a(b)c) the inner pair
  // takes it to 2 and back to 1, and the last one to 0, which leaves a(b)c.
  int32_t n = 0, depth = 1;
  for (;;) {
    const int c = get();
    if (c == traits_type::eof()) break;
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) break;
    const char* escape = c == '\n' ? "\\n" : c == '\r' ? "\\r" : nullptr;
    if (escape) {
      // The pair goes in whole or not at all, so that a full buffer cannot hold half of it.
      if (n + 2 <= size - 1) {
        out[n++] = escape[0];
        out[n++] = escape[1];
      }
    } else if (n < size - 1) {
      out[n++] = static_cast<char>(c);
    }
  }
  out[n] = 0;
  return good();
}

bool ipsstream::IsIntegerText(const char* text) {
  if (!text) return false;
  if (*text == '-') ++text;
  if (!*text) return false;
  for (; *text; ++text)
    if (!IsDigit(static_cast<unsigned char>(*text))) return false;
  return true;
}

bool ipsstream::IsRadixText(const char* text) {
  if (!text) return false;
  for (; *text; ++text)
    if (!IsDigit(static_cast<unsigned char>(*text)) && *text != '#') return false;
  return true;
}

bool ipsstream::ParseInteger(const char* text, int32_t* value) {
  *value = 0;
  const char* p = text;
  const bool negative = *p == '-';
  if (negative) ++p;
  // A leading 0 alone selects octal: 017 gives 15, and 089 stops at the 8 and gives 0, which still
  // counts as converted.
  const int base = *p == '0' ? 8 : 10;
  int64_t v = 0;
  bool any = false;
  for (; *p >= '0' && *p < '0' + base; ++p) {
    any = true;
    v = v * base + (*p - '0');
    // The cap keeps the next product well inside 64 bits however long the text is, and it is still
    // above the int32 range.
    if (v > int64_t{1} << 32) v = int64_t{1} << 32;  // saturated below
  }
  if (!any) return false;
  if (negative) v = -v;
  *value = static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
  return true;
}

bool ipsstream::ParseRadix(const char* text, int32_t* value) {
  *value = 0;
  const char* hash = std::strchr(text, '#');
  if (!hash) return ParseInteger(text, value);
  if (hash == text) return false;
  int64_t base = 0;
  for (const char* p = text; p < hash; ++p) {
    if (!IsDigit(static_cast<unsigned char>(*p))) return false;
    base = std::min<int64_t>(base * 10 + (*p - '0'), 1000);
  }
  if (base < 2 || base > 26) return false;
  const char* digits = hash + 1;
  const int32_t count = static_cast<int32_t>(std::strlen(digits));
  uint32_t sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int c = static_cast<unsigned char>(digits[i]);
    uint32_t d;
    if (IsDigit(c))
      d = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'z')
      d = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'Z')
      d = static_cast<uint32_t>(c - 'A' + 10);
    else
      return false;
    // Unsigned sums wrap instead of overflowing, so 16#FFFFFFFF comes out as -1. IntPower gives 0
    // for a power of 16 past 31 bits, so a ninth digit from the right adds nothing.
    sum += d * static_cast<uint32_t>(IntPower(static_cast<int32_t>(base), count - 1 - i));
  }
  *value = static_cast<int32_t>(sum);
  return true;
}

// The order of the tests decides the kind, since 12 passes all three: first integers, then reals,
// then base#digits, and what is left is a name.
int32_t ipsstream::ClassifyWord(const char* word) {
  if (IsIntegerText(word)) {
    if (!ParseInteger(word, &integer)) return kEnd;
    number = integer;
    return kInteger;
  }
  if (IsNumberText(word)) {
    char* end = nullptr;
    const double v = StrtodC(word, &end);
    // The shape test lets through texts that strtod cannot start on, such as .-5.
    if (end == word) return kEnd;
    number = v;
    integer = SaturateToInt32(v);
    return kReal;
  }
  if (IsRadixText(word)) {
    // ParseRadix clears its result before it parses, so it gets a local here and a failure leaves
    // the last values as they were.
    int32_t v;
    if (!ParseRadix(word, &v)) return kEnd;
    integer = v;
    number = v;
    return kInteger;
  }
  return kName;
}

// Words, strings and comments are first read into a buffer of full length and then cut to the
// caller's size. A short or null out therefore changes neither how much of them is consumed nor
// how a number is classified.
int32_t ipsstream::NextToken(char* out, int32_t size) {
  if (out && size > 0) out[0] = 0;
  SkipWhite();
  if (!good()) return kEnd;
  char text[kTextSize];
  const int c = get();
  switch (c) {
    case '%': {
      const int second = get();
      if (second == '%') {
        if (!ReadWord(text, kTextSize)) return kEnd;
        CopyText(out, size, text);
        return kStructure;
      }
      text[0] = 0;
      if (second != traits_type::eof()) {
        text[0] = static_cast<char>(second);
        ReadLine(text + 1, kTextSize - 1);
      }
      CopyText(out, size, text);
      return kComment;
    }
    case '(':
      if (!ReadString(text, kTextSize)) return kEnd;
      CopyText(out, size, text);
      return kString;
    case '/':
      if (!ReadWord(text, kTextSize)) return kEnd;
      CopyText(out, size, text);
      return kLiteral;
    case '<': {
      int32_t n = 0;
      for (;;) {
        const int h = get();
        if (h == traits_type::eof() || h == '>') break;
        const bool hex = IsDigit(h) || (h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F');
        if (hex && out && n < size - 1) out[n++] = static_cast<char>(h);
      }
      if (out && size > 0) out[n] = 0;
      return kHexString;
    }
    case '>':
    case ']':
      return kCloseArray;
    case '[':
      return kOpenArray;
    case '{':
      return kOpenProc;
    case '}':
      return kCloseProc;
    default:
      break;
  }
  unget();
  if (!ReadWord(text, kTextSize)) return kEnd;
  CopyText(out, size, text);
  return ClassifyWord(text);
}

bool ipsstream::FindText(const char* text, int32_t limit) {
  if (!text) return true;
  // The loop compares a character before it looks for the terminator, so an empty text would be
  // read past its end.
  if (!*text) return true;
  const pos_type origin = tellg();
  std::streamoff read = 0, start = 0;
  size_t matched = 0;
  for (;;) {
    const int c = get();
    if (c == traits_type::eof()) return false;
    ++read;
    if (limit > 0 && read > limit) return false;
    if (c == static_cast<unsigned char>(text[matched])) {
      if (text[++matched] == 0) {
        if (origin == pos_type(-1)) return false;  // a buffer that cannot go back
        // start counts the characters read before the match began: for ab in xxab it is 2, so the
        // stream goes back to origin + 2.
        seekg(origin + start);
        return !fail();
      }
    } else {
      matched = 0;
      start = read;
    }
  }
}

bool ipsstream::FindToken(int32_t mask, const char* text) {
  char word[kTextSize];
  for (;;) {
    const int32_t kind = NextToken(word, kTextSize);
    if (kind == kEnd) return false;
    // kName is 0 and passes no mask, so executable names can be found only through FindKeyword.
    // Brackets leave the word empty, so a null text matches them.
    if ((kind & mask) && EqualIgnoringCase(word, text ? text : "")) return true;
  }
}

bool ipsstream::FindKeyword(int32_t id) {
  char word[kTextSize];
  for (;;) {
    const int32_t kind = NextToken(word, kTextSize);
    if (kind == kEnd) return false;
    if ((kind == kName || kind == kLiteral) && Keyword(word) == id) return true;
  }
}
