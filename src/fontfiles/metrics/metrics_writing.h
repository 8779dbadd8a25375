// What the metrics-file writers share: the encoding choice, the code each character is
// written under, the names a file shows, the atomic write of the finished bytes, and the
// little-endian fields of the binary formats.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ENCODING;
class FONTMETRICS;
struct FONTINFO;

namespace metrics_writing {

// Flags' low two bits: 1 standard, 2 standard when the metrics' encoding is, else never. A
// national character set is never standard.
bool StandardEncodingChosen(const FONTMETRICS& m, int32_t flags);

// The default code page's glyph names.
void FillFromDefaultCodePage(ENCODING& encoding);

struct CodeAssignment {
  std::array<int32_t, 256> entryOfCode;  // -1: no character
  std::vector<char> used;                // per entry: it has a code
  std::vector<int32_t> lastCode;         // per entry: the last code it got, -1 none
};
// Codes by the encoding's names first, then characters still without one (".notdef" aside)
// by looking their names up in the encoding.
CodeAssignment AssignCodes(const FONTMETRICS& m, const ENCODING& working);

// The character indices in the writers' output order.
std::vector<int32_t> SortedEntries(const FONTMETRICS& m);

bool IsNotdef(const char* name);
// Family name, else the preferred family name.
const char* FamilyName(const FONTINFO& info);
// Menu, family, preferred family or font name, else "Untitled", shortened to n characters.
std::string MenuName(const FONTINFO& info, int32_t n);
// Font, family or preferred family name, else "Untitled".
std::string PostScriptName(const FONTINFO& info);

// Replaces the file with the bytes whole or leaves the old one: 0, or 1 on failure.
int32_t WriteWhole(const std::string& path, std::string_view bytes);

// Little-endian, packed: the writers put each field where the format wants it.
class ByteWriter {
public:
  void U8(uint32_t v) { bytes.push_back(static_cast<char>(v & 0xFF)); }
  void U16(uint32_t v) { U8(v), U8(v >> 8); }
  void U32(uint32_t v) { U16(v & 0xFFFF), U16(v >> 16); }
  void I16(int32_t v) { U16(static_cast<uint32_t>(v)); }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  // The text cut to n - 1 bytes, zero-padded to n.
  void Text(std::string_view text, size_t n);
  void Zeros(size_t n) { bytes.append(n, '\0'); }
  size_t Size() const { return bytes.size(); }
  std::string bytes;
};

// Reads past the end give 0: a table shorter than its header claims keeps what it holds.
class ByteReader {
public:
  explicit ByteReader(std::string_view b) : b_(b) {}
  size_t Size() const { return b_.size(); }
  uint32_t U8(size_t at) const { return at < b_.size() ? static_cast<uint8_t>(b_[at]) : 0u; }
  uint32_t U16(size_t at) const { return U8(at) | U8(at + 1) << 8; }
  int32_t I16(size_t at) const { return static_cast<int16_t>(U16(at)); }
  uint32_t U32(size_t at) const { return U16(at) | U16(at + 2) << 16; }
  int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }
  // Zero-terminated, at most max characters.
  std::string Text(size_t at, size_t max) const {
    if (at >= b_.size()) return {};
    const std::string_view rest = b_.substr(at, max);
    return std::string(rest.substr(0, rest.find('\0')));
  }

private:
  std::string_view b_;
};

}  // namespace metrics_writing
