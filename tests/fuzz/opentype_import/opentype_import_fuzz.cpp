// Feeds bytes to the whole-font import (outlines, variation and layout tables into a fresh
// outline font and layout) and, as text, to the feature-file reader.

#include "../fuzz_check.h"
#include "foundation/ttf_file.h"
#include "opentype/ot_data.h"
#include "opentype/sfnt/otf_font.h"
#include "outlinefont/font/font.h"
#include "truetype/import/tt_importer.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

void ImportFont(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  TTF_FILE_RAM file(bytes.data(), static_cast<int32_t>(bytes.size()));
  auto font = std::make_unique<FONT>(0);
  OT_DATA layout;
  OTF_FONT otf;
  otf.layout = &layout;
  const int32_t r = otf.Import(&file, font.get(), nullptr, nullptr, 0);
  // -1 or above, or the code of a layout table that could not be read.
  Check(r >= OtError::kTooManySequences);
  // The answer says whether a table failed, and the import names it.
  if (r == 0) Check(otf.failedTables.empty());
  if (r == TTF_IMPORTER::kTableFailed) Check(!otf.failedTables.empty());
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
