// The PostScript table: its header fields and, for a font read with glyph names, one name per
// glyph (a standard Macintosh name by index, or a text). Written as version 2.0 when some
// glyph has a name worth storing, else as version 3.0.
#pragma once

#include "truetype/sfnt/glyf.h"
#include "truetype/sfnt/tt_object.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t kStandardGlyphNameCount = 258;
// The standard name of an index 0..257 (this system's spelling), or null.
const char* GetStandardGlyphName(int32_t index);
// The name a glyph name stands for: its text, else the standard name; ".notdef" for a
// negative index without text.
std::string GlyphNameText(const TTGlyphName& name);

class postTABLE : public TTF_TABLE {
public:
  postTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset);
  const char* GetTypeName() const override { return "type_postTABLE"; }
  TTObject* Clone() const override;
  void CopyFrom(const TTObject& source) override;
  void Update() override;

  // "" past the list, or for a negative index without text.
  std::string GetGlyphName(int32_t glyph) const;
  bool HasNames() const { return hasNames; }
  // The list follows the glyphs the font adds and deletes.
  void AddName(const TTGlyphName& name, int32_t glyphsBefore);
  void RemoveNames(uint16_t first, uint16_t end);

  uint32_t version = 0x00010000;
  uint32_t italicAngle = 0;
  int16_t underlinePosition = 0, underlineThickness = 0;
  uint32_t isFixedPitch = 0, minMemType42 = 0, maxMemType42 = 0, minMemType1 = 0, maxMemType1 = 0;
  std::vector<TTGlyphName> names;
  bool hasNames = false;

protected:
  int32_t DoRead() override;
  int32_t DoWrite() override;
};
