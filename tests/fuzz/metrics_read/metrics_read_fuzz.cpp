// Feeds bytes to the metrics readers as a whole metrics file: a PFM or a multiple-master
// metrics file (into a two-master font) when they begin as one does, else an AFM.

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "../fuzz_check.h"
#include "fontfiles/metrics/afm_reader.h"
#include "fontfiles/metrics/mmm.h"
#include "fontfiles/metrics/pfm.h"
#include "engine/glyph/glyph.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/mm_design.h"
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

// The font the corpus files were written from: "A" and "V" at 65 and 86, "ornament"
// without a code, two masters on a weight axis.
void ReadMmmIntoFont(const std::string& bytes) {
  FONT font(1);
  font.design->AddAxis("Weight");
  font.weights.Init(2);
  for (const char* name : {"A", "V", "ornament"}) {
    auto* g = new GLYPH(2);
    g->SetName(name, false);
    font.AppendGlyph(g);
  }
  font.encoding->Clear();
  font.encoding->SetName(65, "A");
  font.encoding->SetName(86, "V");
  font.encodingMode = 0;
  const int32_t result = ReadMmmBytes(font, bytes, 15);
  Check(result == 0 || result == -1);
  Check(font.design->MasterCount() == 2 && font.design->AxisCount() <= MMDESIGN::kMaxAxes);
  for (int32_t g = 0; g < font.GlyphCount(); ++g)
    for (int32_t k = 0; k < font.GetGlyph(g)->KerningCount(); ++k) {
      const int32_t right = font.GetGlyph(g)->kernKeys.Data()[k];
      Check(right >= 0 && right < font.GlyphCount());
    }
  std::string out;
  Check(MmmBytes(font, "F", out) == 0);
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
  } else if (size >= 2 && data[0] == 0x07 && data[1] == 0x01) {
    ReadMmmIntoFont(bytes);
  } else {
    std::istringstream in(bytes, std::ios::binary);
    Check(ReadAfm(metrics, in) == 0);
  }
  CheckRecord(metrics);
  return 0;
}
