/*
 * Cuts text into lines, tokens, numbers and path parts, mostly in place. ReadLines passes a
 * callback pointers into its own buffer, and SplitTokens stores pointers into the caller's text,
 * so such text must outlive the list that DropTokens and JoinTokens go on to use. The integer
 * parsers share ParseDigits and differ in sign and width. MakeRelativeColonPath and
 * ResolveColonPath work in opposite directions, as do the functions that write and read counted
 * strings.
 */
#include "ui/text_services.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <memory>

#include "foundation/lstream.h"

namespace {

// Empty tokens of all lists point here, so writing through one would change the others.
char gEmptyToken[1] = {'\0'};

int DigitValue(char c, uint32_t base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  // A digit too large for the base ends the number: '9' in base 8 gives -1.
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
  // The prefix overrides the asked base, so "0x1F" is 31 even when 10 was asked. It is consumed
  // even if no digit follows.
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
  list.rawLength = 0;
  list.tokens.clear();
  list.line = text;
  if (length <= 0 || !text || !*text) {
    list.tokens.push_back(nullptr);
    return 0;
  }
  if (!delimiters || !*delimiters) {
    // rawText only grows, so after a shorter text it holds old bytes past rawLength. The count
    // stays 0 here although the length is returned.
    if (static_cast<int32_t>(list.rawText.size()) < length) list.rawText.resize(static_cast<size_t>(length));
    std::copy(text, text + length, list.rawText.begin());
    list.rawLength = length;
    list.tokens.push_back(nullptr);
    return length;
  }
  std::bitset<256> set;
  bool merge = false;
  for (const char* d = delimiters; *d; ++d) {
    // Only a '+' in last place asks for merging; anywhere else it is an ordinary delimiter.
    if (*d == '+' && !d[1]) merge = true;
    else set.set(static_cast<unsigned char>(*d));
  }
  auto isDelim = [&](char c) { return set.test(static_cast<unsigned char>(c)); };
  int32_t i = 0;
  while (i < length && text[i]) {
    char* start = text + i;
    // A delimiter found here has no token before it. "a,,b" gives a, an empty token and b, or just
    // a and b when merging; a leading delimiter leaves an empty token either way.
    if (isDelim(text[i])) {
      list.tokens.push_back(gEmptyToken);
    } else {
      list.tokens.push_back(start);
      while (i < length && text[i] && !isDelim(text[i])) ++i;
      // No NUL is written here, so the last token ends only where the text itself has one.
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

// The split line is left as it is. After "a b c" loses one token, JoinTokens writes "b c" from the
// line's start.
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

// The copy overwrites the characters the tokens point at, so split the line again before using the
// tokens further.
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

// A '-' is no digit here: "-5" gives 0 with end at the '-'. Values from 2^31 up come out negative.
int32_t ParseUnsigned(const char* text, const char** end, int32_t base) {
  bool negative;
  return static_cast<int32_t>(ParseDigits(text, end, base, false, negative));
}

int32_t ParseSigned(const char* text, const char** end, int32_t base) {
  bool negative;
  const uint32_t v = ParseDigits(text, end, base, true, negative);
  // Negating while unsigned lets "-2147483648" through without signed overflow.
  return static_cast<int32_t>(negative ? 0u - v : v);
}

int16_t ParseShort(const char* text, const char** end, int32_t base) {
  bool negative;
  // The value is cut to 16 bits before the sign is applied: "70000" gives 4464.
  const uint16_t v = static_cast<uint16_t>(ParseDigits(text, end, base, true, negative));
  return static_cast<int16_t>(negative ? static_cast<uint16_t>(0u - v) : v);
}


namespace {

constexpr int32_t kShiftStep = 8192;
constexpr size_t kMaxColonPath = 2048;

}  // namespace

// Each round fills the buffer, passes on the complete lines, then moves the unfinished one down to
// make room. A line pointer is valid only during its callback, because the buffer is reused and
// then freed.
int32_t ReadLines(LStream& stream, LineCallbackSlot* callback, void* user, int32_t* lineNumber) {
  if (!callback || !callback->fn) return -1;
  auto buffer = std::make_unique<char[]>(kReadLinesBufferSize);
  char* b = buffer.get();
  int32_t size = 0;   // bytes held
  int32_t start = 0;  // the current line's first byte
  int32_t scan = 0;   // where the search for its end goes on
  int32_t line = 1;
  int32_t result = 0;
  bool ended = false;  // the closing LF CR is in the buffer
  for (;;) {
    if (!ended) {
      int32_t got = kReadLinesBufferSize - size;
      if (got > 0) {
        stream.GetBytes(b + size, got);  // a short read says enough; its code adds nothing
        got = std::clamp(got, 0, kReadLinesBufferSize - size);
        size += got;
      }
      // Terminating the data lets the last line end like any other.
      const bool atEnd = stream.GetPosition() >= stream.GetLength();
      // Without two free bytes the terminator waits for a later round, after the lines already
      // held have been handled and moved out.
      if (atEnd && kReadLinesBufferSize - size >= 2) {
        b[size++] = '\n';
        b[size++] = '\r';
        ended = true;
      } else if (got < 1) {
        if (atEnd) result = kReadLinesLineTooLong;  // no room left to end the last line
        break;
      }
    }
    bool stop = false;
    // The next LF and CR at or after scan, each found by one pass over the bytes; size when
    // there is none in the buffer.
    int32_t nextLf = -1, nextCr = -1;
    // A position still at or after scan is reused. Otherwise text with only LFs would be searched
    // for a CR to the end of the data at every line.
    auto next = [&](char wanted, int32_t& at) {
      if (at >= scan) return;
      const void* found = std::memchr(b + scan, wanted, static_cast<size_t>(size - scan));
      at = found ? static_cast<int32_t>(static_cast<const char*>(found) - b) : size;
    };
    while (scan < size) {
      next('\n', nextLf);
      next('\r', nextCr);
      scan = std::min(nextLf, nextCr);
      if (scan >= size) break;
      const char c = b[scan];
      // An LF at the data's end may yet be followed by its CR.
      if (c == '\n' && scan + 1 == size && !ended) break;
      const int32_t end = scan;
      b[end] = '\0';
      if (end > start && b[start] != '#' && b[start] != 0x1A) {
        // fn is fetched from the slot for each line, so a replacement takes effect at the next
        // one. A stop leaves before the line is advanced, so its own number is reported.
        result = callback->fn(b + start, end - start, line, callback, user);
        if (result != 0) {
          stop = true;
          break;
        }
      }
      b[end] = c;
      scan = end + (c == '\n' && end + 1 < size && b[end + 1] == '\r' ? 2 : 1);
      start = scan;
      ++line;
    }
    if (stop || ended) break;
    // The unfinished line and the terminator its end may need must fit.
    if (size - start > kReadLinesBufferSize - 3) {
      result = kReadLinesLineTooLong;
      break;
    }
    // Dropping whole steps leaves some finished bytes in front: start 20000 shifts by 16384. If
    // that frees fewer than two bytes, as with a full buffer and start 5000, everything before the
    // line goes, so that the next round can read.
    int32_t shift = start / kShiftStep * kShiftStep;
    if (kReadLinesBufferSize - (size - shift) < 2) shift = start;
    std::memmove(b, b + shift, static_cast<size_t>(size - shift));
    size -= shift;
    start -= shift;
    scan -= shift;
  }
  if (lineNumber) *lineNumber = line;
  return result;
}

bool IsHexDigit(int c) {
  return c == 0 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char* ToColonPath(char* text) {
  for (; *text; ++text) {
    if (*text == '\\' || *text == '/') *text = ':';
  }
  return text;
}

// From "Vol:a:b:f" to "Vol:a:c:g" the paths part at b and c. One more ':' follows in the base, so
// levels is 2 and the result is "::c:g".
std::optional<std::string> MakeRelativeColonPath(const char* base, const char* target) {
  if (!base || !target) return std::nullopt;
  const std::string_view from(base), to(target);
  if (from.size() > kMaxColonPath || to.size() > kMaxColonPath) return std::nullopt;
  const size_t fromVolume = std::min(from.find(':'), from.size());
  const size_t toVolume = std::min(to.find(':'), to.size());
  if (from.substr(0, fromVolume) != to.substr(0, toVolume)) return std::string(to);
  // The difference may lie inside a name. For "Vol:abc" and "Vol:abd", b later goes back to the
  // name's start, giving ":abd".
  size_t b = fromVolume;
  while (b < from.size() && b < to.size() && from[b] == to[b]) ++b;
  // A base that is wholly a leading folder of the target gives the rest with no ':' in front:
  // "Vol:a" and "Vol:a:x" give "x".
  if (b == from.size()) {
    if (b < to.size() && to[b] == ':') return std::string(to.substr(b + 1));
    if (b > 0 && from[b - 1] == ':') return std::string(to.substr(b));
  }
  // Each ':' of the base's rest that more follows climbs one folder above the file's own.
  int32_t levels = 1;
  for (size_t i = b; i + 1 < from.size(); ++i) {
    if (from[i] == ':') ++levels;
  }
  while (b > 0 && to[b - 1] != ':') --b;
  if (3 * static_cast<size_t>(levels) + (to.size() - b) > kMaxColonPath) return std::nullopt;
  return std::string(static_cast<size_t>(levels), ':') + std::string(to.substr(b));
}

std::optional<std::string> ResolveColonPath(const char* base, const char* path) {
  if (!base || !path) return std::nullopt;
  if (*path != ':') return std::string(path);
  std::string out(base);
  size_t cut = out.rfind(':');
  if (cut == std::string::npos) return std::nullopt;
  // This drops the file's name; each further ':' drops a folder. "::c:g" against "Vol:a:b:f"
  // leaves "Vol:a" and gives "Vol:a:c:g".
  out.resize(cut);
  const char* rest = path + 1;
  for (; *rest == ':'; ++rest) {
    cut = out.rfind(':');
    // More colons than the base has folders return the path unchanged, not an empty result.
    if (cut == std::string::npos) return std::string(path);
    out.resize(cut);
  }
  // One step back includes the last leading ':' as the separator.
  return out + (rest - 1);
}

bool WriteCountedString(LStream& stream, const char* text) {
  const size_t length = text ? std::min<size_t>(std::strlen(text), 0xFFFF) : 0;
  // A length of 300 is written as the bytes 1 and 44. If the text's write then fails, these two
  // are already in the stream.
  const uint8_t head[2] = {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  if (stream.WriteRaw(head, 2) != 0) return false;
  return length == 0 || stream.WriteRaw(text, static_cast<int32_t>(length)) == 0;
}

std::optional<std::string> ReadCountedString(LStream& stream) {
  uint8_t head[2];
  int32_t count = 2;
  // count goes in as the size wanted and is compared afterwards, so a short read fails too. A zero
  // length gives an empty string, distinct from nothing.
  if (stream.GetBytes(head, count) != 0 || count != 2) return std::nullopt;
  const int32_t length = head[0] << 8 | head[1];
  std::string text(static_cast<size_t>(length), '\0');
  count = length;
  if (length > 0 && (stream.GetBytes(text.data(), count) != 0 || count != length)) return std::nullopt;
  return text;
}
