/*
 * Keeps property lines as zero-terminated items of a 1-based variable array and turns values to
 * and from their text form. A line handed to AddPropertyLine is split into name and value,
 * displaces a stored line of the same name and then goes to the parser; it is stored whole when
 * there is no parser or the parser declines it. The Write functions go through AppendLine instead,
 * which neither consults the parser nor looks for an earlier line.
 */
#include "bitmapfont/model/properties.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int32_t CPropertyParser::ParseProperty(const char*, const char*) { return 0; }

CPropertiesList::CPropertiesList(CPropertyParser* parser) : parser_(parser), ownsParser_(parser != nullptr) {}

// Leaving the copy without ownership prevents a second delete of the parser. The copy must not be
// given lines once the owning list is gone.
CPropertiesList::CPropertiesList(const CPropertiesList& other)
    : LVariableArray(other), parser_(other.parser_), ownsParser_(false) {}

CPropertiesList& CPropertiesList::operator=(const CPropertiesList& other) {
  if (this != &other) LVariableArray::operator=(other);
  return *this;
}

CPropertiesList::~CPropertiesList() {
  if (ownsParser_) delete parser_;
}

const char* CPropertiesList::LineAt(int32_t index) const {
  if (index < 1 || index > Count()) return nullptr;
  return static_cast<const char*>(ItemAddress(index));
}

// As a prefix test, "FONT" also finds "FONT_ASCENT 12" if that line comes first.
int32_t CPropertiesList::FindProperty(const char* name) const {
  if (!name || !*name) return 0;
  const size_t n = std::strlen(name);
  for (int32_t i = 1; i <= Count(); ++i)
    if (std::strncmp(LineAt(i), name, n) == 0) return i;
  return 0;
}

const char* CPropertiesList::GetProperty(const char* name) const {
  const int32_t i = FindProperty(name);
  return i ? LineAt(i) : nullptr;
}

namespace {

bool IsSplit(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

}  // namespace

int32_t CPropertiesList::FindExactProperty(const std::string& name) const {
  for (int32_t i = 1; i <= Count(); ++i) {
    const char* line = LineAt(i);
    if (std::strncmp(line, name.c_str(), name.size()) == 0) {
      // The match proves that the line has at least name.size() characters, so this index reaches
      // its terminator at most.
      const char next = line[name.size()];
      if (next == 0 || IsSplit(next)) return i;
    }
  }
  return 0;
}

int32_t CPropertiesList::AddPropertyLine(const char* line) {
  if (!line || !*line) return 0;
  const size_t looked = std::min<size_t>(std::strlen(line), 2047);
  size_t nameEnd = 0;
  while (nameEnd < looked && !IsSplit(line[nameEnd])) ++nameEnd;
  const std::string name(line, nameEnd);
  // The old line is removed before the parser is asked, so it goes even when the parser takes the
  // new one.
  if (name != "COMMENT") {
    // Only a line of the very same name is replaced: "FOO" must not remove "FOO_BAR".
    if (const int32_t old = FindExactProperty(name)) RemoveItems(1, old);
  }
  std::string value;
  if (nameEnd < looked) {
    // Exactly one separator is skipped and the value ends before CR or LF: "FOO  7" followed by a
    // newline gives " 7".
    const char* v = line + nameEnd + 1;
    value.assign(v, std::strcspn(v, "\n\r"));
  }
  if (parser_ && parser_->ParseProperty(name.c_str(), value.c_str())) return 1;
  // The extra byte stores the terminator, which LineAt's callers rely on.
  Append(line, static_cast<uint32_t>(std::strlen(line) + 1));
  return 0;
}

void CPropertiesList::RemoveAll() {
  if (Count() > 0) RemoveItems(GetCount(), 1);
}

void CPropertiesList::AppendLine(const std::string& line) {
  Append(line.c_str(), static_cast<uint32_t>(line.size() + 1));
}

int32_t ParseIntProperty(const char* text) {
  if (!text) return 0;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text) return 0;
  // Where long has 64 bits, strtol can return more than an int32_t holds: "3000000000" becomes
  // 2147483647. Trailing text is ignored, so "12pt" gives 12.
  return static_cast<int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

void WriteStringProperty(CPropertiesList& list, const char* text) {
  if (text && *text) list.AppendLine(text);
}

void WriteIntProperty(CPropertiesList& list, const char* name, int32_t value, bool skipZero) {
  if (value == 0 && skipZero) return;
  const std::string line = std::string(name ? name : "") + " " + std::to_string(value);
  list.AppendLine(line);
}

void WriteQuotedProperty(CPropertiesList& list, const char* name, const char* text) {
  if (!text || !*text) return;
  list.AppendLine(std::string(name ? name : "") + " \"" + text + "\"");
}

// The end characters are dropped without checking that they are quotes. A pair of quotes with
// nothing between has length 2 and gives an empty text.
void UnquoteProperty(std::string& out, const char* text) {
  const size_t n = text ? std::strlen(text) : 0;
  if (n < 3)
    out.clear();
  else
    out.assign(text + 1, n - 2);
}

void StripNameCharacters(std::string& text, bool strict) {
  static const char kDelimiters[] = "\"'[](){}<>/%\\";
  std::string out;
  for (char c : text) {
    // Bytes from 128 up are negative as signed char and go too, which leaves codes 33 to 127. Zero
    // is also dropped here, before strchr below could match it with its own terminator.
    if (static_cast<signed char>(c) <= 32) continue;
    if (strict && (c == 127 || std::strchr(kDelimiters, c))) continue;
    out += c;
  }
  text = std::move(out);
}

// Leading and repeated separators yield no empty parts, and a third part is ignored: "-a--b-c"
// gives "a" and "b".
void SplitAtDash(const char* text, std::string& first, std::string& second) {
  first.clear();
  second.clear();
  if (!text) return;
  const std::string t(text, std::min<size_t>(std::strlen(text), 1023));
  // Split at "-", CR and LF as a tokenizer would: empty parts are skipped.
  std::string parts[2];
  int found = 0;
  size_t i = 0;
  while (i < t.size() && found < 2) {
    while (i < t.size() && std::strchr("-\r\n", t[i])) ++i;
    if (i >= t.size()) break;
    const size_t j = t.find_first_of("-\r\n", i);
    parts[found++] = t.substr(i, j == std::string::npos ? std::string::npos : j - i);
    i = j == std::string::npos ? t.size() : j;
  }
  first = parts[0];
  second = parts[1];
}
