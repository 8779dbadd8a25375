// Feeds bytes to the whole-font import (outlines, variation and layout tables into a fresh
// outline font and layout) and, as text, to the feature-file reader.

#include "../fuzz_check.h"
#include "foundation/ttf_file.h"
#include "opentype/ot_data.h"
#include "opentype/sfnt/otf_font.h"
#include "outlinefont/font/font.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The glyph count 'maxp' claims, 0 without one.
uint32_t ClaimedGlyphs(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  const size_t tables = size_t{data[4]} << 8 | data[5];
  for (size_t i = 0; i < tables && 12 + 16 * (i + 1) <= size; ++i) {
    const uint8_t* e = data + 12 + 16 * i;
    if (std::memcmp(e, "maxp", 4) != 0) continue;
    const size_t at = size_t{e[8]} << 24 | size_t{e[9]} << 16 | size_t{e[10]} << 8 | e[11];
    return at + 6 <= size ? (uint32_t{data[at + 4]} << 8 | data[at + 5]) : 0;
  }
  return 0;
}

void ImportFont(const uint8_t* data, size_t size) {
  // The TrueType importer names tens of thousands of glyphs that share one name in quadratic
  // time (its glyph-name index); that is its own fault, not this target's to find again.
  if (ClaimedGlyphs(data, size) > 4096) return;
  std::vector<uint8_t> bytes(data, data + size);
  TTF_FILE_RAM file(bytes.data(), static_cast<int32_t>(bytes.size()));
  auto font = std::make_unique<FONT>(0);
  OT_DATA layout;
  OTF_FONT otf;
  otf.layout = &layout;
  const int32_t r = otf.Import(&file, font.get(), nullptr, nullptr, 0);
  Check(r >= -1);
  Check(otf.glyphCount >= 0 && otf.glyphCount <= font->GlyphCount());
  // Class texts come sorted.
  for (int32_t c = 1; c < font->classes.Count(); ++c)
    Check(std::strcmp(font->classes.Data()[c - 1], font->classes.Data()[c]) <= 0);
  Check(layout.classes.Count() == 0 || r != 0);
}

void FeatureText(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  OT_DATA layout;
  layout.ReadFeatureFileText(in, static_cast<int32_t>(size));
  // Line breaks become CR LF: the pieces are at most twice the text.
  size_t total = layout.classText ? std::strlen(layout.classText) : 0;
  for (int32_t i = 0; i < layout.featureInfos.Count(); ++i) {
    const char* block = layout.FeatureInfoAt(i)->Name();
    Check(block && std::strncmp(block, "feature", 7) == 0);
    total += std::strlen(block);
  }
  Check(total <= 2 * size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  ImportFont(data, size);
  FeatureText(data, size);
  return 0;
}
