/*
 * Keeps brush presets in a sorted vector and converts them to and from a text file. Add, Replace
 * and IndexOf find places by binary search, so whatever changes the vector must leave it in
 * BrushPresetLess order; LoadText appends freely and sorts at the end. The program's single list
 * is loaded from the user's file or the shipped one, and saving goes through SaveText and an
 * atomic file replacement.
 */
#include "editor/tools/brushes_file.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <tuple>

#include "foundation/data_folders.h"
#include "platform/core/file.h"

namespace {

constexpr const char* kFileName = "brushes.dat";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// "%d %d %d %d" without the C library's locale or its undefined overflow.
bool ParseFour(std::string_view line, int32_t (&out)[4]) {
  const char* p = line.data();
  const char* end = p + line.size();
  for (int32_t& v : out) {
    while (p < end && IsSpace(*p)) ++p;
    // from_chars skips no white space and rejects a leading plus, so both are consumed here first.
    if (p < end && *p == '+') ++p;
    const auto [next, ec] = std::from_chars(p, end, v);
    // A missing or overflowing number fails the whole line; text after the fourth number, such as
    // a carriage return, is ignored.
    if (ec != std::errc{}) return false;
    p = next;
  }
  return true;
}

}  // namespace

bool BrushPresetLess(const BRUSHPARAMS& a, const BRUSHPARAMS& b) {
  return std::tie(a.roundness, a.size, a.hardness, a.angle) < std::tie(b.roundness, b.size, b.hardness, b.angle);
}

int32_t CBrushesInfoArray::IndexOf(const BRUSHPARAMS& p) const {
  const auto it = std::lower_bound(presets_.begin(), presets_.end(), p, BrushPresetLess);
  return it != presets_.end() && *it == p ? static_cast<int32_t>(it - presets_.begin()) : -1;
}

int32_t CBrushesInfoArray::Add(const BRUSHPARAMS& p) {
  const auto it = std::lower_bound(presets_.begin(), presets_.end(), p, BrushPresetLess);
  const auto at = it - presets_.begin();
  // Inserting at the lower bound keeps the order without another sort.
  if (it == presets_.end() || !(*it == p)) presets_.insert(it, p);
  return static_cast<int32_t>(at);
}

void CBrushesInfoArray::Remove(int32_t i) {
  if (i < 0 || i >= Count()) return;
  presets_.erase(presets_.begin() + i);
}

int32_t CBrushesInfoArray::Replace(int32_t i, const BRUSHPARAMS& p) {
  if (i < 0 || i >= Count()) return -1;
  if (presets_[static_cast<size_t>(i)] == p) return i;
  // The old preset goes first, so the index Add returns already counts without it and may differ
  // from i.
  Remove(i);
  return Add(p);
}

void CBrushesInfoArray::Load(const std::string& path) {
  presets_.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LoadText(text);
}

void CBrushesInfoArray::LoadText(std::string_view text) {
  presets_.clear();
  size_t at = text.find('\n');
  // The header must stand within the first 253 characters of the first line, and only its prefix
  // is compared, so trailing text is accepted.
  const std::string_view first = text.substr(0, std::min<size_t>(at, 253));
  if (first.substr(0, kHeader.size()) != kHeader) return;
  int32_t last[4] = {0, 0, 0, 0};
  while (at != std::string_view::npos) {
    const size_t start = at + 1;
    at = text.find('\n', start);
    const std::string_view line = text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
    if (!line.empty() && line[0] == '%') continue;
    int32_t v[4];
    if (!ParseFour(line, v)) continue;
    // The comparison uses the raw numbers, before clamping, and looks back only to the last line
    // parsed.
    if (std::equal(std::begin(v), std::end(v), std::begin(last))) continue;
    std::copy(std::begin(v), std::end(v), std::begin(last));
    presets_.push_back(ClampedBrushParams({v[0], v[1], v[2], v[3]}));
  }
  // Sorting once keeps a long file from costing a shift per line; equal presets are alike.
  std::stable_sort(presets_.begin(), presets_.end(), BrushPresetLess);
}

std::string CBrushesInfoArray::SaveText() const {
  std::string text(kHeader);
  text += '\n';
  for (const BRUSHPARAMS& p : presets_) {
    // The column order is size, hardness, roundness, angle, which differs from the sort order;
    // LoadText reads the columns by position, so both must change together.
    text += std::to_string(p.size) + ' ' + std::to_string(p.hardness) + ' ' + std::to_string(p.roundness) + ' ' +
            std::to_string(p.angle) + '\n';
  }
  return text;
}

bool CBrushesInfoArray::Save(const std::string& path) const {
  try {
    plat::ReplaceFileAtomically(path, SaveText());
    return true;
  } catch (const plat::FileError&) {
    return false;
  }
}

CBrushesInfoArray& BrushPresets() {
  static CBrushesInfoArray presets;
  return presets;
}

void LoadBrushPresets() {
  const DATAFOLDERS& folders = DataFolders();
  const std::string user = folders.applicationPathUser + "data/" + kFileName;
  BrushPresets().Load(plat::IsRegularFile(user) ? user : folders.applicationPathPC + "data/" + kFileName);
}

bool SaveBrushPresets() {
  const std::string folder = DataFolders().applicationPathUser + "data";
  // The user's folder may not exist yet, and the file cannot be written without it.
  if (!plat::MakeFolders(folder)) return false;
  return BrushPresets().Save(folder + "/" + kFileName);
}
