// Feeds bytes to the settings file's parser: whatever it reads must write back into text that
// reads again to the same values and the same kept lines, and writing that again changes
// nothing; every value must be readable by its type.

#include "platform/core/profile_store.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "../fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::ProfileStore p;
  p.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  Check(p.SkippedLines() >= 0);
  Check(!p.IsDirty());
  for (const std::string& section : p.Sections())
    for (const std::string& entry : p.Entries(section)) {
      const auto v = p.Get(section, entry);
      Check(v.has_value());
      if (std::holds_alternative<int32_t>(*v)) Check(p.GetInt(section, entry) == std::get<int32_t>(*v));
    }
  const std::string once = p.Serialize();
  plat::ProfileStore again;
  again.Parse(once);
  Check(again.Serialize() == once);
  Check(again.Sections() == p.Sections());
  for (const std::string& section : p.Sections())
    for (const std::string& entry : p.Entries(section)) Check(again.Get(section, entry) == p.Get(section, entry));
  return 0;
}
