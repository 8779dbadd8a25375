/*
 * Keeps the sorted list of glyph names and the sorted list of encodings, whose tables refer to
 * glyph names by position. Adding a name shifts the positions of those after it, so all names must
 * be in before any table is filled. LoadAllTables therefore locks the names first, and from then
 * on AddGlyphName only finds existing ones. Position 0 stands for "no name" throughout.
 */
#include "bitmapfont/tables/encodings.h"

#include <algorithm>
#include <cstring>

namespace {

CEncodingArray* gEncodings = nullptr;

struct GlyphNames {
  std::vector<std::string> sorted;
  bool locked = false;
};

GlyphNames& Names() {
  static GlyphNames names;
  return names;
}

// Encodings without a table first, then by name in byte order.
bool EncodingBefore(const CEncoding& a, const CEncoding& b) {
  if (a.HasTable() != b.HasTable()) return !a.HasTable();
  return std::strcmp(a.Name(), b.Name()) < 0;
}

}  // namespace

// ---- glyph names ----

int32_t IndexOfGlyphName(const char* name) {
  // The binary search needs the same strcmp order that AddGlyphName inserts by. With "A", "B" and
  // "space" in the list, "B" gives 2.
  if (!name) return 0;
  const auto& v = Names().sorted;
  auto at = std::lower_bound(v.begin(), v.end(), name, [](const std::string& s, const char* key) {
    return std::strcmp(s.c_str(), key) < 0;
  });
  return at != v.end() && *at == name ? static_cast<int32_t>(at - v.begin()) + 1 : 0;
}

std::string GlyphNameAt(int32_t position) {
  const auto& v = Names().sorted;
  return position >= 1 && position <= static_cast<int32_t>(v.size()) ? v[static_cast<size_t>(position - 1)]
                                                                     : std::string();
}

int32_t AddGlyphName(const char* name) {
  if (!name) return 0;
  // A name already present is returned even while the list is locked; only new names are refused
  // with 0.
  if (const int32_t i = IndexOfGlyphName(name)) return i;
  if (Names().locked) return 0;
  auto& v = Names().sorted;
  auto at = std::lower_bound(v.begin(), v.end(), name, [](const std::string& s, const char* key) {
    return std::strcmp(s.c_str(), key) < 0;
  });
  at = v.insert(at, name);
  return static_cast<int32_t>(at - v.begin()) + 1;
}

int32_t GlyphNameCount() { return static_cast<int32_t>(Names().sorted.size()); }

void LockGlyphNames(bool locked) { Names().locked = locked; }

void ResetGlyphNames() {
  Names().sorted.clear();
  Names().locked = false;
}

// ---- CEncoding ----

CEncoding::CEncoding(const char* name, uint16_t size, const std::string& path)
    : table_(size, 0), hasTable_(true), path_(path) {
  // The buffer starts zeroed and at most 79 characters are copied, so the name stays terminated.
  if (name) std::strncpy(name_, name, kNameSize - 1);
}

CEncoding::CEncoding(const char* name) : hasTable_(false) {
  if (name) std::strncpy(name_, name, kNameSize - 1);
}

int32_t CEncoding::CodeOfName(const char* name) const {
  const int32_t position = IndexOfGlyphName(name);
  // An unknown name must stop here: its position 0 would otherwise match the first code without a
  // name.
  if (position == 0 || table_.empty()) return -1;
  for (size_t c = 0; c < table_.size(); ++c)
    if (table_[c] == position) return static_cast<int32_t>(c);
  return -1;
}

std::string CEncoding::NameOfCode(int32_t code) const {
  if (code < 0 || code >= static_cast<int32_t>(table_.size())) return {};
  return GlyphNameAt(table_[static_cast<size_t>(code)]);
}

void CEncoding::SetEntry(int32_t code, uint16_t position) {
  if (code >= 0 && code < static_cast<int32_t>(table_.size())) table_[static_cast<size_t>(code)] = position;
}

// ---- CEncodingArray ----

CEncodingArray* GetEncodings() { return gEncodings; }

CEncodingArray::CEncodingArray() {
  if (!gEncodings) gEncodings = this;
}

// The names are unlocked so that a later array can add its own, but they stay in the list.
CEncodingArray::~CEncodingArray() {
  DeleteAll();
  LockGlyphNames(false);
  if (gEncodings == this) gEncodings = nullptr;
}

int32_t CEncodingArray::Insert(CEncoding* encoding) {
  std::unique_ptr<CEncoding> owned(encoding);
  // upper_bound puts an encoding after those that compare equal, so duplicates keep their order of
  // insertion. The returned position holds only until a later Insert places something before it.
  auto at = std::upper_bound(encodings_.begin(), encodings_.end(), owned,
                             [](const auto& a, const auto& b) { return EncodingBefore(*a, *b); });
  const auto index = at - encodings_.begin();
  encodings_.insert(at, std::move(owned));
  return static_cast<int32_t>(index) + 1;
}

void CEncodingArray::DeleteAll() {
  while (!encodings_.empty()) encodings_.pop_back();
}

CEncoding* CEncodingArray::GetAt(int32_t position) const {
  return position >= 1 && position <= Count() ? encodings_[static_cast<size_t>(position - 1)].get() : nullptr;
}

// The fallback of 1 is the first encoding, so a result of 1 doesn't prove that the name was found.
int32_t CEncodingArray::IndexOfName(const char* name) const {
  for (size_t i = 0; name && i < encodings_.size(); ++i)
    if (std::strcmp(encodings_[i]->Name(), name) == 0) return static_cast<int32_t>(i) + 1;
  return 1;
}

std::string CEncodingArray::NameAt(int32_t position) const {
  const CEncoding* e = GetAt(position);
  return e ? e->Name() : std::string();
}

void CEncodingArray::FillComboBox(std::vector<std::string>& items) const {
  items.clear();
  for (const auto& e : encodings_) items.emplace_back(e->Name());
}

void CEncodingArray::FillMenu(CMenuItems& menu) const {
  menu.clear();
  // Commands follow list order, so the encoding at position p gets 52000 + p; the third has 52003.
  int32_t command = kFirstListCommand;
  for (const auto& e : encodings_) menu.push_back({{}, e->Name(), command++});
}
