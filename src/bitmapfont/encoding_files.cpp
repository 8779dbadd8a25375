// Encodings from the encoding files, read by the program's one encoding reader: the header
// gives the name, the slots the glyph names.
#include <algorithm>

#include "bitmapfont/encodings.h"
#include "outlinefont/encoding.h"
#include "outlinefont/glyph_name_table.h"

namespace {

// The names of the file's slots; slots without a name (the reader's placeholders) are empty.
std::vector<std::string> SlotNames(const std::string& path) {
  ENCODING encoding;
  encoding.Read(path);
  std::vector<std::string> names(static_cast<size_t>(encoding.Count()));
  for (int32_t i = 0; i < encoding.Count(); ++i) {
    const char* n = encoding.NameAt(i);
    if (n && MakeSlotName(i) != n) names[static_cast<size_t>(i)] = n;
  }
  return names;
}

}  // namespace

int32_t CEncodingArray::Load(const std::vector<std::string>& files) {
  Insert(new CEncoding("Imported"));
  for (const std::string& f : files) LoadFile(f);
  return static_cast<int32_t>(files.size());
}

void CEncodingArray::LoadFile(const std::string& path) {
  ENCODINGINFO info{};
  if (!info.ReadHeader(path)) return;
  info.FreePath();
  const std::vector<std::string> names = SlotNames(path);
  int32_t largest = -1;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) continue;
    largest = static_cast<int32_t>(i);
    AddGlyphName(names[i].c_str());
  }
  if (largest <= 0 || largest > 0xFFFE) return;
  Insert(new CEncoding(info.name, static_cast<uint16_t>(largest + 1), path));
}

void CEncoding::LoadTable() {
  if (!hasTable_) return;
  std::fill(table_.begin(), table_.end(), uint16_t{0});
  const std::vector<std::string> names = SlotNames(path_);
  for (size_t i = 0; i < std::min(names.size(), table_.size()); ++i)
    if (!names[i].empty()) table_[i] = static_cast<uint16_t>(IndexOfGlyphName(names[i].c_str()));
}

void CEncodingArray::LoadAllTables() {
  LockGlyphNames(true);
  for (const auto& e : encodings_) e->LoadTable();
}
