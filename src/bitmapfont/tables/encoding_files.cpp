// Encodings from the encoding files: a header line with the encoding's name, then one line of
// glyph name and code per slot.
#include <algorithm>
#include <cstring>
#include <fstream>

#include "bitmapfont/tables/encodings.h"
#include "foundation/text_utils.h"

namespace {

constexpr int32_t kLineLength = 255;

// A "name code" line; false for one that does not give both.
bool ReadSlotLine(const char* line, std::string& name, int64_t& code) {
  const char* p = line;
  while (*p && std::strchr(" \t\n\v\f\r", *p)) ++p;
  const size_t n = std::strcspn(p, " \t\n\v\f\r");
  if (n == 0) return false;
  name.assign(p, n);
  p += n;
  return ScanInteger(p, 10, code);
}

// Opens the file and reads its name from the header line; false when it has none.
bool OpenEncodingFile(std::ifstream& in, const std::string& path, std::string* name) {
  in.open(path, std::ios::binary);
  if (!in) return false;
  static const char kHeader[] = "%%KORVANE ENCODING";
  char line[kLineLength + 1];
  ReadTextLine(in, line, kLineLength);
  if (std::strncmp(line, kHeader, sizeof kHeader - 1) != 0) return false;
  const char* semicolon = std::strchr(line + sizeof kHeader - 1, ';');
  if (!semicolon) return false;
  if (name) {
    const char* p = semicolon + 1;
    while (*p >= 1 && *p <= 32) ++p;
    *name = p;
  }
  return true;
}

}  // namespace

int32_t CEncodingArray::Load(const std::vector<std::string>& files) {
  Insert(new CEncoding("Imported"));
  for (const std::string& f : files) LoadFile(f);
  return static_cast<int32_t>(files.size());
}

void CEncodingArray::LoadFile(const std::string& path) {
  std::ifstream in;
  std::string encodingName;
  if (!OpenEncodingFile(in, path, &encodingName)) return;
  int64_t largest = -1;
  char line[kLineLength + 1];
  std::string name;
  while (in) {
    ReadTextLine(in, line, kLineLength);
    int64_t code;
    if (std::strncmp(line, "%%", 2) == 0 || !ReadSlotLine(line, name, code)) continue;
    largest = std::max(largest, code);
    AddGlyphName(name.c_str());
  }
  // A table is 16-bit indexed; a larger code is a hostile file, not an encoding.
  if (largest <= 0 || largest > 0xFFFE) return;
  Insert(new CEncoding(encodingName.c_str(), static_cast<uint16_t>(largest + 1), path));
}

void CEncoding::LoadTable() {
  if (!hasTable_) return;
  std::fill(table_.begin(), table_.end(), uint16_t{0});
  std::ifstream in;
  if (!OpenEncodingFile(in, path_, nullptr)) return;
  char line[kLineLength + 1];
  std::string name;
  while (in) {
    ReadTextLine(in, line, kLineLength);
    int64_t code;
    if (std::strncmp(line, "%%", 2) == 0 || !ReadSlotLine(line, name, code) || code < 0 || code >= static_cast<int64_t>(table_.size())) continue;
    table_[static_cast<size_t>(code)] = static_cast<uint16_t>(IndexOfGlyphName(name.c_str()));
  }
}

void CEncodingArray::LoadAllTables() {
  LockGlyphNames(true);
  for (const auto& e : encodings_) e->LoadTable();
}
