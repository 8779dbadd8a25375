// Feeds bytes to the 'kern' reader: the first byte says whether the font has variations, picks
// the file's units per em and (bit 4) a font of many glyphs; the rest is the table. What was
// kept answers pairs, the lookups it made become glyph kerning, class flags and feature text.

#include "../fuzz_check.h"
#include "engine/glyph/glyph.h"
#include "opentype/aat_kern.h"
#include "opentype/ot_data.h"
#include "opentype/ot_kern_feature.h"
#include "outlinefont/font/font.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <vector>

namespace {

constexpr int32_t kGlyphs = 40;
// Enough for classes of CJK size, which a font of 40 glyphs leaves nearly empty.
constexpr int32_t kManyGlyphs = 16384;

std::unique_ptr<FONT> NewFont(uint16_t fileUnits, int32_t glyphs) {
  auto font = std::make_unique<FONT>(0);
  for (int32_t i = 0; i < glyphs; ++i) {
    auto* g = new GLYPH(1);
    char name[16];
    std::snprintf(name, sizeof name, "g%d", i);
    g->SetName(name, false);
    font->AppendGlyph(g);
  }
  font->info.unitsPerEm = 1000;
  font->ttInfo.unitsPerEm = fileUnits;
  return font;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 18)) return 0;
  static const uint16_t kUnits[4] = {1000, 2048, 0, 7};
  auto font = NewFont(kUnits[(data[0] >> 1) & 3], (data[0] & 0x10) ? kManyGlyphs : kGlyphs);
  std::vector<uint8_t> table(data + 1, data + size);
  OT_DATA layout;
  AATKerningReader reader;
  reader.buffer.Init(table.data(), static_cast<int32_t>(table.size()));
  int32_t converted = -1;
  try {
    reader.ConvertKern(font.get(), &layout, data[0] & 1, &converted);
  } catch (const OT_EXCEPTION&) {
  }
  Check(converted == 0 || converted == 1);
  for (int32_t l = 0; l < kGlyphs; ++l)
    for (int32_t r = 0; r < kGlyphs; r += 3) reader.GetKerning(l, r, 0);
  reader.GetKerning(-1, 70000, 0);
  const int32_t keys[1] = {0};
  // As the import does: the table's class kerning joins the layout, its walks paid in
  // proportion to the table.
  layout.tableBytes = static_cast<int64_t>(table.size());
  auto walked = [](auto walk) {
    try {
      walk();
    } catch (const OT_EXCEPTION& e) {
      Check(e.Code() == OtError::kOverBudget);
    }
  };
  walked([&] { OT_ApplyKernFeature(font.get(), &layout, &reader, (data[0] & 8) ? keys : nullptr); });
  const int32_t named = layout.NameClasses();
  Check(named == 0 || named == OtError::kOverBudget);
  walked([&] { StoreKernClassFlags(font.get(), &layout, 1); });
  std::ostringstream text;
  WriteKernFeature(font.get(), text);

  OT_DATA own;
  own.Init(table.data(), static_cast<int32_t>(table.size()));
  try {
    own.ConvertKern(font.get(), &converted);
  } catch (const OT_EXCEPTION&) {
  }
  return 0;
}
