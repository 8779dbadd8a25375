/*
 * Helpers for reading text and files, scanning numbers, filling fixed fields, comparing rectangle
 * sizes and changing line separators. They work on their arguments and keep no shared state, apart
 * from FindLineSeparator, which gathers runs of line breaks in candidates_ through Record while
 * Detect walks the text. ConvertLineSeparators asks it for the text's separator first and then
 * rewrites the whole text in one pass.
 */
#include "foundation/text_utils.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/core/file.h"

// The buffer needs maxCount + 1 bytes, the last for the closing zero. A longer line is left in the
// stream from where the buffer filled up, and the next call goes on there.
void ReadTextLine(std::istream& in, char* buffer, int32_t maxCount) {
  int32_t stored = 0;
  int lineEnd = 0;
  while (in.good() && stored < maxCount) {
    int c = in.get();
    if (c == std::char_traits<char>::eof()) break;
    if (c == '\r' || c == '\n') {
      lineEnd = c;
      break;
    }
    buffer[stored++] = static_cast<char>(c);
  }
  buffer[std::max(stored, 0)] = 0;
  if (!lineEnd) return;
  // Takes the second half of a CR LF or LF CR pair; the first character that does not belong to it
  // is put back for the next line.
  const int other = lineEnd == '\r' ? '\n' : '\r';
  while (in.good()) {
    int c = in.get();
    if (c == std::char_traits<char>::eof()) break;
    if (c != other) {
      in.unget();
      break;
    }
  }
}

bool DirectoryExists(const std::string& path) {
  if (path.empty()) return false;
  std::string p = path;
  // One trailing slash is dropped, but "/" alone is kept, as it would become empty.
  if (p.size() > 1 && p.back() == '/') p.pop_back();
  return plat::IsDirectory(p);
}

bool FileExists(const std::string& path) { return plat::PathExists(path) && !plat::IsDirectory(path); }

bool ReadWholeFile(const std::string& path, std::string& out, size_t maxBytes) {
  out.clear();
  plat::File file;
  if (!file.Open(path, plat::FileMode::modeRead)) return false;
  try {
    int64_t length = file.GetLength();
    if (length < 0 || static_cast<uint64_t>(length) > maxBytes) return false;
    out.resize(static_cast<size_t>(length));
    // Read may deliver fewer bytes than the length promised, so the text is cut to what came.
    out.resize(file.Read(out.data(), out.size()));
  } catch (const plat::FileError&) {
    out.clear();
    return false;
  }
  return true;
}

namespace {
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Higher than any digit's value, so a comparison with the base also stops at the closing zero.
  return 99;
}
}  // namespace

void CopyToField(char* field, size_t size, std::string_view text) {
  if (!field || size == 0) return;
  std::memset(field, 0, size);
  // One byte is kept for the closing zero: "abcdef" in a field of 4 becomes "abc". Without a zero
  // in text, find answers the largest size_t, which min passes over.
  text = text.substr(0, std::min({text.find('\0'), text.size(), size - 1}));
  std::memcpy(field, text.data(), text.size());
}

int HexDigitValue(char c) {
  int d = DigitValue(c);
  return d < 16 ? d : -1;
}

// Moves p past the number only on success; on failure both p and value stay as they were. With
// base 0 the prefix decides: "0x1F" gives 31, "010" gives 8 and "10" gives 10.
bool ScanInteger(const char*& p, int base, int64_t& value) {
  const char* s = p;
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  // The prefix counts only when a hex digit follows; otherwise "0x" is read as 0, and p stops at
  // the x.
  if ((base == 0 || base == 16) && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && DigitValue(s[2]) < 16) {
    s += 2;
    base = 16;
  } else if (base == 0) {
    base = s[0] == '0' ? 8 : 10;
  }
  if (DigitValue(*s) >= base) return false;
  uint64_t magnitude = 0;
  const uint64_t limit = uint64_t{std::numeric_limits<int64_t>::max()} + (negative ? 1 : 0);
  for (; DigitValue(*s) < base; ++s) {
    const uint64_t digit = static_cast<uint64_t>(DigitValue(*s));
    // Testing before multiplying avoids overflow. A number too large sticks at the limit while its
    // remaining digits are still consumed; the limit is one higher for negatives, so that
    // INT64_MIN fits.
    magnitude = magnitude > (limit - digit) / static_cast<uint64_t>(base)
                    ? limit
                    : magnitude * static_cast<uint64_t>(base) + digit;
  }
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  p = s;
  return true;
}

namespace {
// Enlarging gives a whole factor rounded down, so 100 to 250 is 2. Shrinking gives a negative
// count of halves, so 150 to 100 is -3, for 1.5 times smaller. Equal or zero sizes give 1.
int64_t ZoomStep(int64_t r, int64_t s) {
  if (r == 0 || s == 0 || r == s) return 1;
  if (s > r) return s / r;
  return -(2 * r) / s;
}
}  // namespace

int32_t RectZoomStep(const plat::Rect& r, const plat::Rect& s) {
  int64_t w = ZoomStep(int64_t{r.right} - r.left, int64_t{s.right} - s.left);
  int64_t h = ZoomStep(int64_t{r.bottom} - r.top, int64_t{s.bottom} - s.top);
  // The smaller step wins: a width step of 2 and a height step of -4 give -4.
  int64_t step = std::min(w, h);
  return static_cast<int32_t>(std::clamp<int64_t>(step, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

namespace {
constexpr size_t kLongestSeparator = 15;
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }
}  // namespace

void FindLineSeparator::Record() {
  for (SeparatorsRec& rec : candidates_) {
    if (rec.text == candidate_) {
      ++rec.count;
      candidate_.clear();
      return;
    }
  }
  candidates_.push_back({candidate_, 1});
  candidate_.clear();
}

// Each unbroken run of CR and LF is one candidate, and the shortest wins, the earliest among
// equals: blank lines give CR LF CR LF, but a single CR LF elsewhere beats it. A negative limit
// means the whole text, and a zero character ends the search.
const std::string& FindLineSeparator::Detect(int32_t limit) {
  candidates_.clear();
  candidate_.clear();
  enum { kOutside, kCollecting, kTooLong } state = kOutside;
  const size_t end = limit < 0 ? text_.size() : std::min(text_.size(), static_cast<size_t>(limit));
  for (size_t i = 0;; ++i) {
    const bool atEnd = i >= end || text_[i] == '\0';
    if (!atEnd && IsLineBreak(text_[i])) {
      if (state == kTooLong) continue;
      candidate_ += text_[i];
      // A run that reaches 15 characters is thrown away whole, so the longest one recorded has 14.
      state = candidate_.size() >= kLongestSeparator ? kTooLong : kCollecting;
      continue;
    }
    if (state == kCollecting) Record();
    candidate_.clear();
    state = kOutside;
    if (atEnd) break;
  }
  result_.clear();
  for (const SeparatorsRec& rec : candidates_) {
    if (result_.empty() || rec.text.size() < result_.size()) result_ = rec.text;
  }
  return result_;
}

std::optional<std::string> ConvertLineSeparators(std::string_view text, std::string_view newSeparator) {
  FindLineSeparator finder(text);
  const std::string separator = finder.Detect();
  if (separator.empty()) return std::nullopt;
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  const size_t n = text.size();
  if (separator.size() == 1) {
    bool justReplaced = false;
    for (size_t i = 0; i < n; ++i) {
      const char c = text[i];
      if (c == separator[0]) {
        out += newSeparator;
        justReplaced = true;
        continue;
      }
      // A break character other than the separator counts only when it stands alone. With LF as
      // separator, the CR of a CR LF is dropped and the LF replaced, so the pair gives one new
      // separator, not two.
      if (IsLineBreak(c) && !justReplaced && (i + 1 >= n || !IsLineBreak(text[i + 1]))) {
        out += newSeparator;
      } else if (!IsLineBreak(c)) {
        out += c;
      }
      justReplaced = false;
    }
    return out;
  }
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (!IsLineBreak(c)) {
      out += c;
    } else if (i + 1 < n && IsLineBreak(text[i + 1])) {
      // Only the first two characters are compared, so if the shortest run found is CR LF CR LF,
      // each pair in it still becomes one new separator.
      if (c == separator[0] && text[i + 1] == separator[1]) {
        out += newSeparator;
        ++i;
      }
    } else {
      out += newSeparator;
    }
  }
  return out;
}

std::string CharToString(char c) { return c == 0 ? std::string() : std::string(1, c); }

// A null pointer counts as an empty text, so null and "" do not differ.
bool TextsDiffer(const char* a, const char* b) {
  return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") != 0;
}
