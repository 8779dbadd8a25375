// Feeds bytes to the TrueType import as a font file: with no option into a new font, with every
// option bit into one that already holds a glyph; then the full-name lookup into a small
// buffer and the bitmap import by Unicode values. Whatever the bytes, a finished import (also
// one whose tables did not all read) leaves a font whose kerning and components name its own
// glyphs.

#include "../fuzz_check.h"
#include "engine/glyph/glyph.h"
#include "foundation/ttf_file.h"
#include "outlinefont/font/font.h"
#include "truetype/import/tt_importer.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {


void CheckFont(const FONT& font) {
  const int32_t count = font.GlyphCount();
  for (int32_t i = 0; i < count; ++i) {
    const GLYPH* g = font.GetGlyph(i);
    if (!g) continue;
    for (int32_t k = 0; k < g->KerningCount(); ++k) Check(g->kernKeys.Data()[k] >= 0 && g->kernKeys.Data()[k] < count);
    for (int32_t k = 0; k < g->ComponentCount(); ++k) {
      const int32_t index = const_cast<GLYPH*>(g)->Component(k)->glyphIndex;
      Check(index >= 0 && index < count);
    }
  }
}

void ImportOnce(std::vector<uint8_t>& bytes, uint32_t options, bool intoHeld) {
  TTF_FILE_RAM file(bytes.data(), static_cast<int32_t>(bytes.size()));
  TTF_IMPORTER importer(&file);
  std::unique_ptr<FONT> held;
  FONT* font = nullptr;
  if (intoHeld) {
    held = std::make_unique<FONT>(1);
    held->AppendGlyph(new GLYPH(1));
    font = held.get();
  }
  const int32_t result = importer.ImportFont(font, nullptr, options);
  Check(result >= 0 && result <= TTF_IMPORTER::kTableFailed);
  // However many tables fail, none is read twice.
  for (int32_t i = 0; importer.GetFont() && i < importer.GetFont()->GetChildCount(); ++i)
    if (const auto* t = dynamic_cast<const TTF_TABLE*>(importer.GetFont()->GetChild(i))) Check(t->reads <= 1);
  if (!intoHeld) held.reset(font);
  if (result == 1 && !intoHeld) Check(font == nullptr);
  if (result != 0 && result != TTF_IMPORTER::kTableFailed) return;
  // The answer says whether a table failed; the font holds what the others gave.
  Check(importer.FailedTables().empty() == (result == 0));
  Check(font != nullptr);
  Check(importer.glyphCount() == font->GlyphCount());
  CheckFont(*font);
  importer.ImportBitmapsByUnicode(*font, 1);
  CheckFont(*font);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 18)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  ImportOnce(bytes, 0, false);
  // Every option bit at once.
  ImportOnce(bytes, 0x93FF, true);
  TTF_FILE_RAM file(bytes.data(), static_cast<int32_t>(bytes.size()));
  TTF_IMPORTER importer(&file);
  char name[6];
  std::memset(name, 'x', sizeof name);
  if (importer.GetFullName(name, sizeof name)) Check(std::memchr(name, 0, sizeof name) != nullptr);
  return 0;
}
