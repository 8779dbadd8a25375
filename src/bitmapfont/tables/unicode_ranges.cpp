/*
 * Keeps named 16-bit ranges in one ordered list and finds them by position, name or code point, or
 * lists them for controls and menus. Blocks and their sub-ranges share the list, and positions are
 * 1-based, counted over the whole list or over the top-level ranges alone. FindRange and FillMenu
 * depend on the order that Insert keeps.
 */
#include "bitmapfont/tables/unicode_ranges.h"

#include <algorithm>
#include <cstring>

#include "bitmapfont/tables/data_files.h"
#include "foundation/text_utils.h"
#include "outlinefont/tables/code_page.h"

namespace {
CUnicodeRangeArray* gRanges = nullptr;

// For equal first values the wider range comes first: 0000-007F goes before 0000-001F.
bool RangeBefore(const CUnicodeRange& a, const CUnicodeRange& b) {
  return a.First() != b.First() ? a.First() < b.First() : a.Last() > b.Last();
}
}  // namespace

CUnicodeRange::CUnicodeRange(uint16_t first, uint16_t last, const char* name) : first_(first), last_(last) {
  // At most 79 characters are copied into the zeroed array, so the name stays terminated.
  if (name) std::strncpy(name_, name, kNameSize - 1);
}

CUnicodeRangeArray* GetUnicodeRangeArray() { return gRanges; }

CUnicodeRangeArray::CUnicodeRangeArray() {
  if (!gRanges) gRanges = this;
}

CUnicodeRangeArray::~CUnicodeRangeArray() {
  if (gRanges == this) gRanges = nullptr;
}

bool CUnicodeRangeArray::Insert(CUnicodeRange* range) {
  // Ownership passes here at once, so a refused range is deleted on return and the caller must not
  // use its pointer again.
  std::unique_ptr<CUnicodeRange> owned(range);
  for (const auto& r : ranges_)
    if (r->First() == owned->First() && r->Last() == owned->Last()) return false;
  auto at = std::upper_bound(ranges_.begin(), ranges_.end(), owned,
                             [](const auto& a, const auto& b) { return RangeBefore(*a, *b); });
  ranges_.insert(at, std::move(owned));
  return true;
}

const CUnicodeRange* CUnicodeRangeArray::RangeAt(int32_t index, bool topLevelOnly) const {
  if (index < 1) return nullptr;
  int32_t n = 0;
  for (const auto& r : ranges_) {
    if (topLevelOnly && r->IsSubRange()) continue;
    if (++n == index) return r.get();
  }
  return nullptr;
}

int32_t CUnicodeRangeArray::IndexOf(const CUnicodeRange* range) const {
  for (size_t i = 0; range && i < ranges_.size(); ++i)
    if (ranges_[i].get() == range) return static_cast<int32_t>(i) + 1;
  return -1;
}

int32_t CUnicodeRangeArray::IndexOfName(const char* name) const {
  for (size_t i = 0; name && i < ranges_.size(); ++i)
    if (std::strcmp(ranges_[i]->Name(), name) == 0) return static_cast<int32_t>(i) + 1;
  // Also the answer for a null name or an empty list, so 1 does not prove that the name was found.
  return 1;
}

const char* CUnicodeRangeArray::NameAt(int32_t index) const {
  if (index == 0) return nullptr;
  if (index < 0 || index > Count()) return "";
  return ranges_[static_cast<size_t>(index - 1)]->Name();
}

int32_t CUnicodeRangeArray::FindRange(int32_t codePoint, bool topLevelOnly) const {
  // Going backwards meets ranges that start later, or are narrower, first. With 0000-007F at 1 and
  // a sub-range 0020-002F at 2, the value 0x25 gives 2, or 1 with topLevelOnly.
  for (int32_t i = Count() - 1; i >= 0; --i) {
    const CUnicodeRange& r = *ranges_[static_cast<size_t>(i)];
    if (topLevelOnly && r.IsSubRange()) continue;
    if (r.OffsetOf(codePoint) < 0) continue;
    if (!topLevelOnly) return i + 1;
    // Turns the list position into a count of top-level ranges, the number RangeAt expects with
    // topLevelOnly.
    int32_t position = 0;
    for (int32_t k = 0; k <= i; ++k)
      if (!ranges_[static_cast<size_t>(k)]->IsSubRange()) ++position;
    return position;
  }
  return 1;
}

void CUnicodeRangeArray::FillComboBox(std::vector<std::string>& items) const {
  items.clear();
  for (const auto& r : ranges_)
    if (!r->IsSubRange()) items.emplace_back(r->Name());
}

void CUnicodeRangeArray::FillListBox(std::vector<std::string>& items) const {
  items.clear();
  for (const auto& r : ranges_) items.emplace_back(r->Name());
}

void CUnicodeRangeArray::FillMenu(CMenuItems& menu, bool flat) const {
  menu.clear();
  // Commands rise by one for each item, so command - kFirstListCommand + 1 is the index for
  // RangeAt with topLevelOnly equal to flat.
  int32_t command = kFirstListCommand;
  std::string popup;
  for (const auto& r : ranges_) {
    if (flat) {
      if (!r->IsSubRange()) menu.push_back({{}, r->Name(), command++});
      continue;
    }
    // A top-level range opens a popup and is its first item; the sub-ranges after it join that
    // popup.
    if (!r->IsSubRange()) popup = r->Name();
    menu.push_back({popup, r->Name(), command++});
  }
}

void CUnicodeRangeArray::ReadFile(const std::string& path) {
  // Cleared before any check, so a missing or unreadable file leaves the list empty.
  Clear();
  if (!FileExists(path)) {
    ReportMissingDataFile(path);
    return;
  }
  if (!ReadUnicodeRanges(path)) return;
  const UNICODERANGES& ranges = GetUnicodeRanges();
  for (int32_t i = 0; i < ranges.Count(); ++i) {
    const UNICODERANGE& r = ranges.Data()[i];
    // The bitmap font's ranges are 16-bit; a sub-range keeps the space that marks it.
    if (r.first < 0 || r.last > 0xFFFF || r.last < r.first) continue;
    std::string name(r.subRange ? 1 : 0, ' ');
    name += r.name;
    Insert(new CUnicodeRange(static_cast<uint16_t>(r.first), static_cast<uint16_t>(r.last), name.c_str()));
  }
}
