/*
 * Turns the settings into a registry-editor text and back through the profile interface itself.
 * BeginOptionsExport opens a stream over a memory buffer and writes the header; from then on Set
 * formats each value as a line into that stream, and EndOptionsExport puts the collected bytes on
 * disk. On import ParseOptionsFile builds a list sorted by name, and Get answers from it by binary
 * search for as long as it holds anything. With neither running, calls pass to the store beneath,
 * if there is one.
 */
#include "platform/core/options_file.h"

#include <algorithm>

#include "platform/core/file.h"
#include "platform/core/text.h"

namespace plat {

namespace {

constexpr std::string_view kFirstLine = "Windows Registry";
constexpr std::string_view kKeyLine = "[HKEY_CURRENT_USER\\Software\\";
constexpr std::string_view kLineEnd = "\r\n";

bool Below(char c, unsigned limit) { return static_cast<unsigned char>(c) < limit; }

// Returns the size of the text when no byte from `i` on reaches `limit`. A limit of 32 passes over
// CR, LF and empty lines but stops at a blank, which is 32 itself.
size_t SkipBelow(std::string_view b, size_t i, unsigned limit) {
  while (i < b.size() && Below(b[i], limit)) ++i;
  return i;
}

size_t LineEnd(std::string_view b, size_t i) {
  const size_t end = b.find_first_of(kLineEnd, i);
  return end == std::string_view::npos ? b.size() : end;
}

void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
}

// The text from `i` to the next double quote that no backslash escapes, and the place after
// that quote; nothing when the quote is missing. A backslash before anything else stays.
std::optional<std::pair<std::string, size_t>> ReadQuoted(std::string_view b, size_t i) {
  std::string out;
  while (i < b.size()) {
    const char c = b[i];
    if (c == '"') return std::make_pair(std::move(out), i + 1);
    // Stepping over the backslash makes the next line take the escaped character as text, so an
    // escaped quote never reaches the test for the closing one.
    if (c == '\\' && i + 1 < b.size() && (b[i + 1] == '"' || b[i + 1] == '\\')) ++i;
    out += b[i++];
  }
  return std::nullopt;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = AsciiLower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A hexadecimal number as "%x" reads it: blanks, a sign, an optional "0x", then digits. A list
// of bytes ("hex:0a,0b") gives its first.
std::optional<int32_t> ScanHex(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // The prefix counts only with a hex digit behind it: "0x1F" gives 31, while "0xg" is read from
  // its 0, stops at the x and gives 0.
  if (i + 2 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') && HexValue(s[i + 2]) >= 0)
    i += 2;
  uint64_t value = 0;
  bool any = false;
  for (; i < s.size() && HexValue(s[i]) >= 0; ++i) {
    any = true;
    // Too many digits saturate, as the run-time's conversion does.
    value = value > (UINT64_MAX >> 4) ? UINT64_MAX : value << 4 | static_cast<uint64_t>(HexValue(s[i]));
  }
  if (!any) return std::nullopt;
  if (negative) value = 0 - value;
  // The low 32 bits are read as signed: "00000065" gives 101, and "FFFFFFFF" gives -1.
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

}  // namespace

std::vector<ImportedOption> ParseOptionsFile(std::string_view b) {
  // The file is read as one NUL-ended text: nothing after a NUL counts.
  b = b.substr(0, b.find('\0'));
  size_t eol = b.find_first_of(kLineEnd);
  // Only the start of each of the two heading lines is compared, so the editor's version, the key
  // and the profile name do not matter. Each line must also have a line end.
  if (eol == std::string_view::npos || b.substr(0, eol).substr(0, kFirstLine.size()) != kFirstLine ||
      eol < kFirstLine.size())
    return {};
  size_t i = SkipBelow(b, eol, 32);
  eol = b.find_first_of(kLineEnd, i);
  if (eol == std::string_view::npos || eol - i < kKeyLine.size() || b.substr(i, kKeyLine.size()) != kKeyLine)
    return {};
  i = SkipBelow(b, eol, 32);

  std::vector<ImportedOption> out;
  while (i < b.size()) {
    if (b[i] != '"') {
      ++i;
      continue;
    }
    auto name = ReadQuoted(b, i + 1);
    if (!name) break;
    // The '=' belongs to the name's own line: one taken from a later line would give this
    // name another line's value.
    const size_t eq = b.find_first_of("=\r\n", name->second);
    if (eq == std::string_view::npos || b[eq] != '=') break;
    const size_t v = eq + 1;
    if (v < b.size() && b[v] == '"') {
      auto text = ReadQuoted(b, v + 1);
      if (!text) break;
      out.push_back({std::move(name->first), std::move(text->first)});
      // One value a line: what follows the closing quote (a quote left unescaped in the
      // text) is not read as the start of the next value.
      i = SkipBelow(b, LineEnd(b, text->second), 32);
      continue;
    }
    const size_t end = LineEnd(b, v);
    const std::string_view value = b.substr(v, end - v);
    const size_t colon = value.find(':');
    // The word before the colon is not looked at, so "dword:00000065" and "hex:65" both give 101.
    const auto number = colon == std::string_view::npos ? std::nullopt : ScanHex(value.substr(colon + 1));
    // A line that does not read means the rest of the file cannot be trusted either.
    if (!number) break;
    out.push_back({std::move(name->first), *number});
    i = SkipBelow(b, end, 32);
  }
  // The stable sort keeps equal names in file order, which Get() needs to find the later one.
  std::stable_sort(out.begin(), out.end(),
                   [](const ImportedOption& a, const ImportedOption& c) { return a.name < c.name; });
  return out;
}

std::string OptionsFileHeader(std::string_view registryKey, std::string_view profileName) {
  std::string out = "Windows Registry Editor Version 5.00\r\n\r\n";
  out += kKeyLine;
  out += registryKey;
  out += '\\';
  out += profileName;
  out += "\\Options]\r\n";
  return out;
}

namespace {

std::string ValueLine(std::string_view name, const ProfileValue& value) {
  std::string out = "\"";
  AppendEscaped(out, name);
  out += "\"=";
  if (const auto* i = std::get_if<int32_t>(&value)) {
    // A negative number is written as its 32-bit pattern, -1 as dword:FFFFFFFF, and ScanHex turns
    // that back into -1.
    out += FormatC("dword:%.8X", static_cast<unsigned>(*i));
  } else if (const auto* s = std::get_if<std::string>(&value)) {
    out += '"';
    AppendEscaped(out, *s);
    out += '"';
  } else {
    out += "hex:";
    const auto& bytes = std::get<ProfileBinary>(value);
    for (size_t k = 0; k < bytes.size(); ++k) out += FormatC(k ? ",%.2x" : "%.2x", bytes[k]);
  }
  out += kLineEnd;
  return out;
}

}  // namespace

std::string OptionsFileLine(std::string_view section, std::string_view entry, const ProfileValue& value) {
  std::string name(section);
  name += "::";
  name += entry;
  return ValueLine(name, value);
}

std::string OptionsFileLine(const ImportedOption& record) {
  return ValueLine(record.name, std::visit([](const auto& v) { return ProfileValue(v); }, record.value));
}

bool OptionsProfile::BeginOptionsExport(const std::string& path) {
  DropExport();
  exportError_.clear();
  exportPath_ = path;
  exportBytes_.str(std::string());
  // The stream writes into the filter when one is set, and the filter into the buffer. A filter
  // function that returns null leaves the stream bad from the start, which the check below
  // reports.
  std::streambuf* sink = &exportBytes_;
  if (filter_) {
    exportFilter_ = filter_(sink);
    sink = exportFilter_.get();
  }
  exportStream_ = std::make_unique<std::ostream>(sink);
  *exportStream_ << OptionsFileHeader(key_, profileName_);
  if (exportStream_->good()) return true;
  exportError_ = "the options could not be written";
  DropExport();
  return false;
}

bool OptionsProfile::EndOptionsExport() {
  if (!exportStream_) return false;
  exportStream_->flush();
  // Stream errors stick, so this one test covers the lines Set() wrote without checking. It must
  // come before DropExport(), which destroys the stream.
  const bool complete = exportStream_->good();
  DropExport();
  // Taken after DropExport(), so bytes that a filter hands on in its destructor are included.
  std::string bytes = exportBytes_.str();
  exportBytes_.str(std::string());
  if (!complete) {
    exportError_ = "not every option could be written";
    return false;
  }
  try {
    ReplaceFileAtomically(exportPath_, bytes);
  } catch (const FileError& e) {
    exportError_ = e.what();
    return false;
  }
  return true;
}

void OptionsProfile::DropExport() {
  // The stream points at the filter, so it goes first.
  exportStream_.reset();
  exportFilter_.reset();
}

bool OptionsProfile::ImportOptions(const std::string& path) {
  imported_.clear();
  File file;
  if (!file.Open(path, FileMode::modeRead)) return false;
  try {
    const int64_t size = file.GetLength();
    if (size <= 0 || size > kMaxFileSize) return false;
    std::string bytes(static_cast<size_t>(size), '\0');
    bytes.resize(file.Read(bytes.data(), bytes.size()));
    return ImportOptionsText(bytes);
  } catch (const FileError&) {
    return false;
  }
}

bool OptionsProfile::ImportOptionsText(std::string_view bytes) {
  // The list is replaced even when nothing reads, so a failed import also ends an earlier one and
  // reads go to the store beneath again.
  imported_ = ParseOptionsFile(bytes);
  return !imported_.empty();
}

std::optional<ProfileValue> OptionsProfile::Get(std::string_view section, std::string_view entry) const {
  if (imported_.empty()) return inner_ ? inner_->Get(section, entry) : std::nullopt;
  std::string name(section);
  name += "::";
  name += entry;
  // Of equal names the last line wins, as it would in a registry.
  auto at = std::upper_bound(imported_.begin(), imported_.end(), name,
                             [](const std::string& n, const ImportedOption& o) { return n < o.name; });
  // upper_bound gives the place after the last equal name, so the wanted entry is the one before
  // it. With "A::x" on two lines, `at - 1` is the second.
  if (at == imported_.begin() || (at - 1)->name != name) return std::nullopt;
  return std::visit([](const auto& v) { return ProfileValue(v); }, (at - 1)->value);
}

void OptionsProfile::Set(std::string_view section, std::string_view entry, ProfileValue value) {
  if (exportStream_) {
    *exportStream_ << OptionsFileLine(section, entry, value);
    return;
  }
  // Only an export diverts writes: while imported values are held, a write still goes to the store
  // beneath and does not change what Get() returns.
  if (inner_) inner_->Set(section, entry, std::move(value));
}

// Deletions and the two listings below pass through even while an export or import is on.
bool OptionsProfile::DeleteValue(std::string_view section, std::string_view entry) {
  return inner_ && inner_->DeleteValue(section, entry);
}

bool OptionsProfile::DeleteSection(std::string_view section) { return inner_ && inner_->DeleteSection(section); }

std::vector<std::string> OptionsProfile::Sections() const {
  return inner_ ? inner_->Sections() : std::vector<std::string>();
}

std::vector<std::string> OptionsProfile::Entries(std::string_view section) const {
  return inner_ ? inner_->Entries(section) : std::vector<std::string>();
}

}  // namespace plat
