// Reads a hint text file into an interpreter. A file that loads must write out and load
// back to the same points, zones, stems and commands.

#include "../fuzz_check.h"
#include "truetype/hinting/hint_interpreter.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / ("fuzz_hint_" + std::to_string(getpid()) + name)).string();
}

bool SameCommands(const TTH_INTERPRETER& a, const TTH_INTERPRETER& b) {
  if (a.Count() != b.Count()) return false;
  for (int32_t k = 0; k < a.Count(); ++k) {
    const TTH_COMMAND *x = a.Command(k), *y = b.Command(k);
    if (x->type != y->type || x->paramCount != y->paramCount) return false;
    for (int32_t i = 0; i < x->paramCount; ++i)
      if (x->params[i] != y->params[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = TempPath("in"), again = TempPath("out");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  TTH_INTERPRETER in;
  const int32_t result = in.LoadHintFile(path);
  Check(result == 0 || result == -1 || result == -2 || result == -3);
  if (result == 0) {
    Check(in.SaveHintFile(again));
    TTH_INTERPRETER back;
    Check(back.LoadHintFile(again) == 0);
    // Points are whole font units × 64 and clamped ones may not survive the trip.
    bool clamped = false;
    for (const TTH_POINT& p : in.unhintedPoints) clamped |= p.x % 64 != 0 || p.y % 64 != 0;
    Check(clamped || back.unhintedPoints == in.unhintedPoints);
    Check(back.fontBottomZones == in.fontBottomZones && back.fontTopZones == in.fontTopZones);
    Check(back.fontHStems == in.fontHStems && back.fontVStems == in.fontVStems);
    Check(SameCommands(in, back));
  }
  std::remove(path.c_str());
  std::remove(again.c_str());
  return 0;
}
