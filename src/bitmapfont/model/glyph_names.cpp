// Names of glyphs that have none of their own, from the application's name table.
#include "bitmapfont/model/glyph_data.h"
#include "bitmapfont/tables/name_table.h"

const char* CGlyphData::GetNameOrUnicodeName() const {
  if (HasName()) return GetName();
  if (HasCodes())
    if (const CNameTable* table = GetNameTable()) return table->NameForUnicode(Codes().First());
  return nullptr;
}

int32_t CGlyphData::GetDisplayName(std::string& out, int32_t index) const {
  out = GetName();
  if (out.empty() && HasCodes())
    if (const CNameTable* table = GetNameTable()) out = table->NameForUnicode(Codes().First());
  if (out.empty()) out = "Glyph_" + std::to_string(index);
  return static_cast<int32_t>(out.size());
}
