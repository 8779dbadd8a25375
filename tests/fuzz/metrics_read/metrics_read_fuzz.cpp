// Feeds bytes to the metrics readers as a whole metrics file: a PFM when they begin as one
// does (version 0x0100), else an AFM.

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "../fuzz_check.h"
#include "fontfiles/metrics/afm_reader.h"
#include "fontfiles/metrics/pfm.h"
#include "outlinefont/font/font_metrics.h"

namespace {

void CheckRecord(const FONTMETRICS& metrics) {
  for (int32_t i = 0; i < metrics.CharacterCount(); ++i) {
    const POINTGROUP* c = metrics.Character(i);
    Check(c != nullptr);
    for (int32_t k = 0; k < c->kerning.Count(); ++k) {
      const KEYVALUE& kv = c->kerning.Data()[k];
      Check(kv.key >= 0 && kv.key < metrics.CharacterCount() && kv.value != 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  FONTMETRICS metrics;
  if (size >= 2 && data[0] == 0x00 && data[1] == 0x01) {
    const int32_t result = ReadPfmBytes(metrics, bytes);
    Check(result == 0 || result == 1 || result == -2);
    Check(result == 0 || metrics.CharacterCount() == 0);
    Check(metrics.CharacterCount() <= 256);
    // What was read writes out again.
    std::string out;
    if (result == 0) PfmBytes(metrics, 0, nullptr, out);
  } else {
    std::istringstream in(bytes, std::ios::binary);
    Check(ReadAfm(metrics, in) == 0);
  }
  CheckRecord(metrics);
  return 0;
}
