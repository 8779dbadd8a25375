/*
 * Keeps settings as typed values in named sections and stores them as a line-based text file. The
 * constructor reads the file through Parse; Get, Set and the deletions then work in memory, and
 * Save writes the text from Serialize back when something has changed. Lines that do not read as
 * values are kept and written out again, so Parse and Serialize must agree on the format. The
 * typed calls of Profile all go through the virtual Get and Set, so any other profile gets them by
 * supplying those two.
 */
#include "platform/core/profile_store.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>

#include "platform/core/file.h"
#include "platform/core/text.h"

namespace plat {

namespace {

// The pointer is not owned here; SetAppProfile hands back the previous one so that a caller can
// restore it.
Profile* gAppProfile = nullptr;

const char kHex[] = "0123456789abcdef";

void AppendHexByte(std::string& out, uint8_t b) {
  out += kHex[b >> 4];
  out += kHex[b & 15];
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = AsciiLower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Names also escape the characters that delimit sections, values and comments.
std::string Escape(std::string_view s, bool isName) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    // Taken as unsigned, bytes from 0x80 up are not mistaken for control characters, so UTF-8 text
    // stays readable in the file.
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    // Parse splits a line at its first '=' and tells headers and comments by their first
    // character, so a name must not show these characters: "a=b" is written as "a\x3db". A value
    // comes after the split and needs no such care.
    bool special = c < 0x20 || c == 0x7f || (isName && (c == '=' || c == '[' || c == ']' || c == ';'));
    if (special) {
      out += "\\x";
      AppendHexByte(out, c);
    } else {
      out += ch;
    }
  }
  return out;
}

std::optional<std::string> Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    if (++i >= s.size()) return std::nullopt;
    switch (s[i]) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        // `i` stands on the x and two digits must follow: in "\x4" it is 1, and 1 + 2 reaches the
        // size of 3, so the text is refused.
        if (i + 2 >= s.size()) return std::nullopt;
        int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      // An unknown escape fails the whole text rather than being guessed at; Parse then keeps the
      // line as it was.
      default: return std::nullopt;
    }
  }
  return out;
}

std::optional<ProfileValue> ParseValue(std::string_view v) {
  if (v.size() < 2 || v[1] != ':') return std::nullopt;
  std::string_view body = v.substr(2);
  switch (v[0]) {
    case 'i': {
      int64_t n = 0;
      auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), n);
      // The number must use up the whole body, so "12a" does not read as 12.
      if (ec != std::errc() || end != body.data() + body.size() || body.empty()) return std::nullopt;
      // Unsigned 32-bit numbers are accepted as well and wrap to the signed value with the same
      // bits: 4294967295 gives -1.
      if (n < INT32_MIN || n > UINT32_MAX) return std::nullopt;
      return ProfileValue(static_cast<int32_t>(static_cast<uint32_t>(n)));
    }
    case 's': {
      auto s = Unescape(body);
      if (!s) return std::nullopt;
      return ProfileValue(std::move(*s));
    }
    case 'b': {
      if (body.size() % 2) return std::nullopt;
      ProfileBinary b;
      b.reserve(body.size() / 2);
      for (size_t i = 0; i < body.size(); i += 2) {
        int hi = HexDigit(body[i]), lo = HexDigit(body[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        b.push_back(static_cast<uint8_t>(hi * 16 + lo));
      }
      return ProfileValue(std::move(b));
    }
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<int32_t> Profile::GetInt(std::string_view section, std::string_view entry) const {
  auto v = Get(section, entry);
  // A value of another type counts as missing; nothing is converted.
  if (v && std::holds_alternative<int32_t>(*v)) return std::get<int32_t>(*v);
  return std::nullopt;
}

std::optional<std::string> Profile::GetString(std::string_view section, std::string_view entry) const {
  auto v = Get(section, entry);
  if (v && std::holds_alternative<std::string>(*v)) return std::get<std::string>(std::move(*v));
  return std::nullopt;
}

std::optional<ProfileBinary> Profile::GetBinary(std::string_view section, std::string_view entry) const {
  auto v = Get(section, entry);
  if (v && std::holds_alternative<ProfileBinary>(*v)) return std::get<ProfileBinary>(std::move(*v));
  return std::nullopt;
}

void Profile::WriteInt(std::string_view section, std::string_view entry, int32_t value) {
  Set(section, entry, ProfileValue(value));
}

void Profile::WriteString(std::string_view section, std::string_view entry, std::string_view value) {
  Set(section, entry, ProfileValue(std::string(value)));
}

void Profile::WriteBinary(std::string_view section, std::string_view entry, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  // Null data gives an empty value whatever `size` says.
  Set(section, entry, ProfileValue(ProfileBinary(p, p + (p ? size : 0))));
}

Profile* AppProfile() { return gAppProfile; }

Profile* SetAppProfile(Profile* profile) {
  Profile* old = gAppProfile;
  gAppProfile = profile;
  return old;
}

bool ProfileStore::NoCaseLess::operator()(std::string_view a, std::string_view b) const {
  return CompareNoCase(a, b) < 0;
}

ProfileStore::ProfileStore(std::string path) : path_(std::move(path)) {
  RemoveStaleTemporaries(path_);
  File file;
  FileError error;
  if (!file.Open(path_, FileMode::modeRead, &error)) {
    if (error.cause() == FileCause::fileNotFound) return;
    // Only a missing file means an empty store. Any other failure must stop here, or a later
    // Save() would replace settings that were never read.
    throw error;
  }
  std::string text(static_cast<size_t>(file.GetLength()), '\0');
  text.resize(file.Read(text.data(), text.size()));
  Parse(text);
}

std::optional<ProfileValue> ProfileStore::Get(std::string_view section, std::string_view entry) const {
  auto s = sections_.find(section);
  if (s == sections_.end()) return std::nullopt;
  auto v = s->second.values.find(entry);
  if (v == s->second.values.end()) return std::nullopt;
  return v->second;
}

void ProfileStore::Set(std::string_view section, std::string_view entry, ProfileValue value) {
  auto s = sections_.find(section);
  // The section keeps the spelling of its first use in its own name field, which Serialize writes
  // and Sections() returns.
  if (s == sections_.end()) s = sections_.emplace(std::string(section), Section{std::string(section), {}, {}}).first;
  auto& values = s->second.values;
  auto v = values.find(entry);
  if (v == values.end()) {
    values.emplace(std::string(entry), std::move(value));
  } else if (v->second != value) {
    v->second = std::move(value);
  } else {
    // An equal value returns before Touch(), so writing the same settings again does not count as
    // a change. The comparison includes the type: the number 1 and the text "1" differ.
    return;
  }
  Touch();
}

bool ProfileStore::DeleteValue(std::string_view section, std::string_view entry) {
  auto s = sections_.find(section);
  if (s == sections_.end()) return false;
  auto v = s->second.values.find(entry);
  if (v == s->second.values.end()) return false;
  s->second.values.erase(v);
  Touch();
  return true;
}

bool ProfileStore::DeleteSection(std::string_view section) {
  auto s = sections_.find(section);
  if (s == sections_.end()) return false;
  // The section's kept comments and unread lines go with it.
  sections_.erase(s);
  Touch();
  return true;
}

std::vector<std::string> ProfileStore::Sections() const {
  std::vector<std::string> out;
  for (const auto& [key, sec] : sections_) out.push_back(sec.name);
  return out;
}

std::vector<std::string> ProfileStore::Entries(std::string_view section) const {
  std::vector<std::string> out;
  auto s = sections_.find(section);
  if (s != sections_.end())
    for (const auto& [name, value] : s->second.values) out.push_back(name);
  return out;
}

namespace {
// Parse drops a line equal to this one, so the heading does not pile up with each save. If the
// wording changes, the old heading in existing files will be kept as a comment.
constexpr char kHeader[] = "; settings: [section], then name=i:integer, name=s:text or name=b:hex bytes";
}  // namespace

std::string ProfileStore::Serialize() const {
  std::string out = std::string(kHeader) + "\n";
  for (const std::string& line : keptBefore_) out += line + '\n';
  for (const auto& [key, sec] : sections_) {
    out += "\n[" + Escape(sec.name, true) + "]\n";
    for (const auto& [name, value] : sec.values) {
      out += Escape(name, true);
      if (const auto* i = std::get_if<int32_t>(&value)) {
        out += "=i:" + std::to_string(*i);
      } else if (const auto* s = std::get_if<std::string>(&value)) {
        out += "=s:" + Escape(*s, false);
      } else {
        out += "=b:";
        for (uint8_t b : std::get<ProfileBinary>(value)) AppendHexByte(out, b);
      }
      out += '\n';
    }
    // Kept lines follow the section's values, so a comment that stood between two values moves
    // below them when the file is written.
    for (const std::string& line : sec.kept) out += line + '\n';
  }
  if (!keptAfter_.empty()) out += '\n';
  // These lines come last because they start with a header that does not read. Ahead of a section
  // they would still be kept, but values under the broken header must not follow a good one, or
  // the next Parse would take them into that section.
  for (const std::string& line : keptAfter_) out += line + '\n';
  return out;
}

void ProfileStore::Parse(std::string_view text) {
  sections_.clear();
  keptBefore_.clear();
  keptAfter_.clear();
  skipped_ = 0;
  // Where lines that are no values go: before the sections, the current section, or after
  // everything once a header does not read.
  std::vector<std::string>* kept = &keptBefore_;
  Section* current = nullptr;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    // Without a newline `nl` is npos and the line is all the rest, so a last line with no line end
    // is read too.
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    // Every carriage return at the end: a kept line must read back as it is written.
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line == kHeader) continue;
    if (line[0] == ';') {
      kept->emplace_back(line);
      continue;
    }
    if (line[0] == '[') {
      auto name = line.size() >= 2 && line.back() == ']' ? Unescape(line.substr(1, line.size() - 2))
                                                          : std::nullopt;
      if (!name) {
        ++skipped_;
        current = nullptr;  // values of a broken header belong nowhere, but stay in the file
        kept = &keptAfter_;
        kept->emplace_back(line);
        continue;
      }
      // A section that appears twice is merged into one, and for a repeated name the later value
      // wins.
      auto s = sections_.find(*name);
      if (s == sections_.end()) s = sections_.emplace(*name, Section{*name, {}, {}}).first;
      current = &s->second;
      kept = &current->kept;
      continue;
    }
    size_t eq = line.find('=');
    auto name = eq == std::string_view::npos ? std::nullopt : Unescape(line.substr(0, eq));
    auto value = name ? ParseValue(line.substr(eq + 1)) : std::nullopt;
    // A readable value also lands here when no section is open, before the first header or after a
    // broken one. It is counted and kept as text, so saving does not lose it.
    if (!current || !value) {
      ++skipped_;
      kept->emplace_back(line);
      continue;
    }
    current->values.insert_or_assign(std::move(*name), std::move(*value));
  }
  // Memory now matches the file, so a Save() straight after loading writes nothing.
  dirty_ = false;
}

void ProfileStore::Save() {
  if (!dirty_) return;
  if (!path_.empty()) {
    std::string folder = std::filesystem::path(path_).parent_path().string();
    if (!folder.empty() && !MakeFolders(folder, 0700)) {
      // errno is copied before another call can change it. If it is 0, the cause is taken from
      // EACCES so that the error still has one.
      int err = errno;
      throw FileError(CauseFromErrno(err ? err : EACCES), err, path_);
    }
    // If this throws, `dirty_` stays set and a later Save() tries again.
    ReplaceFileAtomically(path_, Serialize(), 0600);
  }
  dirty_ = false;
}

}  // namespace plat
