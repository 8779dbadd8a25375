// The font's BDF-style properties: every line offered to the font's records, the colour
// table's own lines, and the comment list.
#include <cstdio>
#include <cstring>

#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/tables/color_tables.h"
#include "bitmapfont/model/font_errors.h"

// A length of -1 takes the whole text; any other is held between 0 and the text's own length, so
// "abc" with length 10 stores three characters. The item is one byte longer than that, which keeps
// the closing zero GetComment needs to hand the item out as a C string.
int32_t CCommentsList::AddComment(const char* text, int32_t length) {
  if (!text) text = "";
  int32_t n = static_cast<int16_t>(length == -1 ? static_cast<int32_t>(std::strlen(text)) : length);
  n = std::max(0, std::min<int32_t>(n, static_cast<int32_t>(std::strlen(text))));
  std::string line(text, static_cast<size_t>(n));
  return Append(line.c_str(), static_cast<uint32_t>(n + 1));
}

// Positions start at 1. Any other position gives an empty string rather than null, and a valid one
// gives the item's own bytes, not a copy.
const char* CCommentsList::GetComment(int32_t position) const {
  if (position <= 0 || position > Count()) return "";
  return static_cast<const char*>(ItemAddress(position));
}

void CCommentsList::Clear() {
  if (Count() > 0) RemoveItems(GetCount(), 1);
}

int32_t CBmpFontPropertyParser::ParseProperty(const char* name, const char* value) {
  return font_ ? font_->ParseProperty(name, value) : 0;
}

// A nonzero result means the line was taken. The records are asked in turn and the first taker
// ends the search, so a name known to two of them reaches the earlier one.
int32_t CBmpFont::ParseProperty(const char* name, const char* value) {
  if (!name) return 0;
  if (std::strcmp(name, "COLOR_TABLE") == 0) {
    SetStandardColorTable(static_cast<int16_t>(ParseIntProperty(value)));
    return 1;
  }
  // The value is the last index, one less than the number of entries, as WriteProperties stores
  // it: 15 stands for sixteen colours.
  if (std::strcmp(name, "CUSTOM_COLOR_TABLE") == 0) {
    NewCustomColorTable(ParseIntProperty(value));
    return 1;
  }
  if (std::strcmp(name, "CT_ENTRY") == 0) {
    ParseColorTableEntry(value);
    return 1;
  }
  if (generalInfo.ParseProperty(name, value) || styleInfo.ParseProperty(name, value) ||
      formatInfo.ParseProperty(name, value) || dimensions.ParseProperty(name, value))
    return 1;
  return glyphs.ParseProperty(name, value);
}

void CBmpFont::ParseColorTableEntry(const char* value) {
  int index, unused;
  unsigned red, green, blue;
  // The text must start with a quote. "3 3 ff 80 0" sets entry 3 to red 255, green 128, blue 0;
  // the second number is read and dropped.
  const int n = value ? std::sscanf(value, "\"%d %d %x %x %x\"", &index, &unused, &red, &green, &blue) : 0;
  if (!ownsColorTable || !colorTable) ThrowFontCheck("CT_ENTRY without a private colour table");
  // A line that does not give all five numbers, or names an entry the table lacks, is left out.
  if (n != 5 || index < 0 || index >= colorTable->ColorCount()) return;
  const uint8_t rgb[3] = {static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue)};
  SetColorTableEntry(index, rgb);
}

std::string CBmpFont::FormatColorTableEntry(int32_t index) const {
  if (!ownsColorTable || !colorTable || index < 0 || index >= colorTable->ColorCount())
    ThrowFontCheck("no such colour table entry");
  const PaletteEntry& e = colorTable->Palette()->Entry(index);
  char text[64];
  // The index appears twice to fill the five places ParseColorTableEntry scans. The quotes it
  // expects are not part of this text.
  std::snprintf(text, sizeof text, "%d %d %x %x %x", index, index, e.red, e.green, e.blue);
  return text;
}

void CBmpFont::WriteProperties(CPropertiesList& out) const {
  generalInfo.WriteProperties(out);
  styleInfo.WriteProperties(out);
  formatInfo.WriteProperties(out);
  dimensions.WriteProperties(out);
  glyphs.WriteKerningProperties(out);
  // Fonts of depth 1 store no colour lines.
  if (depth <= 1) return;
  if (!ownsColorTable) {
    WriteIntProperty(out, "COLOR_TABLE", colorTableIndex, true);
    return;
  }
  if (!colorTable) ThrowFontCheck("a font claims a private colour table it does not have");
  // Written even for a table of one entry (the value 0), or the table could not be read back.
  WriteIntProperty(out, "CUSTOM_COLOR_TABLE", colorTable->ColorCount() - 1, false);
  // The entries must follow the CUSTOM_COLOR_TABLE line, because reading one without a private
  // table throws.
  for (int32_t i = 0; i < colorTable->ColorCount(); ++i)
    WriteQuotedProperty(out, "CT_ENTRY", FormatColorTableEntry(i).c_str());
}
