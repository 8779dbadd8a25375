// Feeds bytes to the AFM reader as a whole metrics file.

#include <cstdint>
#include <sstream>
#include <string>

#include "../fuzz_check.h"
#include "fontfiles/metrics/afm_reader.h"
#include "outlinefont/font/font_metrics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
  FONTMETRICS metrics;
  Check(ReadAfm(metrics, in) == 0);
  for (int32_t i = 0; i < metrics.CharacterCount(); ++i) {
    const POINTGROUP* c = metrics.Character(i);
    Check(c != nullptr);
    for (int32_t k = 0; k < c->kerning.Count(); ++k) {
      const KEYVALUE& kv = c->kerning.Data()[k];
      Check(kv.key >= 0 && kv.key < metrics.CharacterCount() && kv.value != 0);
    }
  }
  return 0;
}
