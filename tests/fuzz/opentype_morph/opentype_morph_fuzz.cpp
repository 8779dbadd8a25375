// Feeds bytes to the morph reader: the first byte picks 'morx' or 'mort' and the flags; the
// rest is the table. It is dumped with the printing hooks, imported as lookups, read as the
// vertical 'mort' table, compiled back, and the "MORT" feature built into a table.

#include "../fuzz_check.h"
#include "engine/glyph/glyph.h"
#include "opentype/aat_morph.h"
#include "opentype/ot_data.h"
#include "outlinefont/font/font.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

constexpr int32_t kGlyphs = 48;

FONT* SharedFont() {
  static FONT* font = [] {
    auto* f = new FONT(0);
    for (int32_t i = 0; i < kGlyphs; ++i) {
      auto* g = new GLYPH(1);
      char name[16];
      std::snprintf(name, sizeof name, i ? "g%d" : ".notdef", i);
      g->SetName(name, false);
      f->AppendGlyph(g);
    }
    return f;
  }();
  return font;
}

FILE* Sink() {
  static FILE* sink = std::fopen("/dev/null", "w");
  return sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 18)) return 0;
  FONT* font = SharedFont();
  const bool morx = data[0] & 1;
  static const uint32_t kFlags[4] = {0x30008, 0x10008, 16, 0x20000};
  const uint32_t flags = kFlags[(data[0] >> 1) & 3];
  std::vector<uint8_t> table(data + 1, data + size);
  const auto n = static_cast<int32_t>(table.size());

  SetMorphDumpFile(Sink());
  {
    CMORPH dump(font, morx);
    if (dump.Read(table.data(), n, morx, flags) == 0) {
      dump.Process();
      dump.HasContent();
      dump.Compile();
    }
  }
  SetMorphDumpFile(nullptr);

  OT_DATA layout;
  layout.ImportMorphTable(font, table.data(), n, morx, flags);
  for (int32_t f = 0; f < layout.features.Count(); ++f) {
    const OT_FEATURE* feature = layout.FeatureAt(f);
    Check(feature != nullptr);
    for (int32_t k = 0; k < feature->lookups.Count(); ++k) Check(layout.LookupAt(feature->lookups.Data()[k]) != nullptr);
  }
  layout.NameClasses();
  layout.BuildFeatureInfos(1);
  std::ostringstream text;
  layout.WriteFeatureFile(text, nullptr);

  OT_DATA vertical;
  vertical.ImportMorphTable(font, table.data(), n, 0, 1);
  int32_t built = 0;
  if (uint8_t* mort = vertical.BuildMortTable(&built)) {
    Check(built >= 84 && (built - 76) % 4 == 0);
    std::free(mort);
  }
  return 0;
}
