/*
 * Reads named lists of glyph names from text files and keeps them in one process-wide list.
 * LoadNameRanges empties that list, sorts the folder's files and passes each to ReadNameRangeFile;
 * only ranges that read are added. FindNameRange answers positions in the list, which hold only
 * until it is next emptied or reloaded.
 */
#include "foundation/name_range.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/core/text.h"

void NAMERANGE::SetName(const std::string& text) {
  // Clearing all 256 bytes first supplies the terminator, since at most 255 are copied over them.
  std::memset(name, 0, sizeof name);
  std::memcpy(name, text.data(), std::min(text.size(), sizeof name - 1));
}

std::vector<std::unique_ptr<NAMERANGE>>& NameRangeList() {
  // Created on the first call. The list holds pointers, so a range keeps its address while the
  // list grows.
  static std::vector<std::unique_ptr<NAMERANGE>> list;
  return list;
}

// Comparing 255 characters lets a longer name still find the range whose name SetName cut.
int32_t FindNameRange(const char* name) {
  if (!name || !*name) return -1;
  const auto& list = NameRangeList();
  for (size_t i = 0; i < list.size(); ++i)
    if (std::strncmp(list[i]->name, name, 255) == 0) return static_cast<int32_t>(i);
  return -1;
}

int32_t FreeNameRanges() {
  auto& list = NameRangeList();
  auto n = static_cast<int32_t>(list.size());
  list.clear();
  return n;
}

namespace {

constexpr std::string_view kNameRangeKeyword = "%%KORVANE NAMERANGE";
constexpr size_t kLineLimit = 2047;

// One line as a text-mode read gives it: without its end of line, at most 2047 characters.
bool ReadLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  // The file is opened in binary mode, so the carriage return of a CRLF line end arrives as text.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kLineLimit) line.resize(kLineLimit);
  return true;
}

size_t SkipBlanks(const std::string& s, size_t from) {
  while (from < s.size() && static_cast<unsigned char>(s[from]) < '!') ++from;
  return from;
}

}  // namespace

bool ReadNameRangeFile(NAMERANGE& range, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  // All rejections happen here, before the range is changed.
  if (!in || !ReadLine(in, line) || line.compare(0, kNameRangeKeyword.size(), kNameRangeKeyword) != 0) return false;
  range.SetName(line.substr(SkipBlanks(line, kNameRangeKeyword.size())));
  while (ReadLine(in, line)) {
    if (!line.empty() && line[0] == '%') continue;
    const size_t start = SkipBlanks(line, 0);
    // Lines of blanks alone add nothing; trailing blanks stay part of a name.
    if (start < line.size()) range.names.push_back(line.substr(start));
  }
  return true;
}

void LoadNameRanges(const std::string& folder) {
  FreeNameRanges();
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(folder + "name ranges", ec))
    if (plat::EqualNoCase(e.path().extension().string(), ".dat") && e.is_regular_file(ec)) files.push_back(e.path());
  // Directory order is unspecified, so sorting keeps list positions the same from one load to the
  // next.
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    auto range = std::make_unique<NAMERANGE>();
    if (ReadNameRangeFile(*range, f.string())) NameRangeList().push_back(std::move(range));
  }
}
