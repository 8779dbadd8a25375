#include "foundation/name_range.h"

#include <algorithm>
#include <cstring>

void NAMERANGE::SetName(const std::string& text) {
  std::memset(name, 0, sizeof name);
  std::memcpy(name, text.data(), std::min(text.size(), sizeof name - 1));
}

std::vector<std::unique_ptr<NAMERANGE>>& NameRangeList() {
  static std::vector<std::unique_ptr<NAMERANGE>> list;
  return list;
}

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
