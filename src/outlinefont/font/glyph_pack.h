// Copies of glyphs, each with a value of the caller's, packed into one coded block and back:
// the clipboard and the editor link carry glyphs this way. A font pack makes the glyphs
// independent of their font: a component base or a kerning partner becomes either a
// reference into the pack (100000 + its index) or the referenced glyph's name, which the
// receiving font maps back to its own glyphs; a composite travels with a decomposed copy of
// itself for a receiver that cannot rebuild it.
//
//   GLYPHPACK pack;
//   pack.AddGlyph(font.GetGlyph(i), i);
//   PACKEDBLOCK block = pack.PackForFont(0, font);
//   GLYPHPACK received;
//   received.UnpackForFont(block.data(), block.size(), 0, target);
//   for (i ...) target.AddGlyph(new GLYPH(received.ResolveGlyph(i, target)), 0);
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

class CODEDBUFFER;
class FONT;
class GLYPH;

// A packed block on the C heap, as the clipboard and the link take it.
class PACKEDBLOCK {
public:
  PACKEDBLOCK() = default;
  PACKEDBLOCK(uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
  const uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(data(), data() + size_); }

private:
  struct FREE {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, FREE> bytes_;
  size_t size_ = 0;
};

class GLYPHPACK {
public:
  // References from this value on name glyphs of the pack.
  static constexpr int32_t kPackReference = 100000;

  GLYPHPACK() = default;
  ~GLYPHPACK();
  GLYPHPACK(const GLYPHPACK&) = delete;
  GLYPHPACK& operator=(const GLYPHPACK&) = delete;

  void DeleteGlyphs();
  // Appends a copy of the glyph with the value; returns the number of values.
  int32_t AddGlyph(GLYPH* glyph, int32_t value);
  int32_t FindName(const char* text) const;
  int32_t AddName(const char* text);
  // The first glyph of the pack bearing the name, or -1.
  int32_t FindGlyph(const char* name) const;
  int32_t PackReference(const char* name) const;
  // The font's glyph of the pack's name index, or -1.
  int32_t FontGlyphForName(int32_t nameIndex, const FONT& font) const;

  void WriteGlyphRecord(CODEDBUFFER& buffer, int32_t index) const;
  // A new glyph (the caller's), or null when the record cannot be read.
  static GLYPH* ReadGlyphRecord(CODEDBUFFER& buffer, int32_t* value);

  PACKEDBLOCK Pack(int32_t a, int32_t b, int32_t c) const;
  void Unpack(const uint8_t* block, size_t size, int32_t* a, int32_t* b, int32_t* c);
  PACKEDBLOCK PackForFont(int32_t a, const FONT& font);
  void UnpackForFont(const uint8_t* block, size_t size, int32_t a, const FONT& font);
  // The glyph with its name references mapped to the font's glyphs (what the font lacks is
  // dropped); null for an index outside the pack.
  GLYPH* ResolveGlyph(int32_t index, const FONT& font);

  int32_t Count() const { return static_cast<int32_t>(glyphs.size()); }

  std::vector<GLYPH*> glyphs;  // owned when ownsGlyphs is set
  std::vector<int32_t> values;
  std::vector<std::string> names;
  int32_t ownsGlyphs = 1;
  // After UnpackForFont: per record of the block, the index of the glyph it produced (-1).
  std::vector<int32_t> indexMap;
  // Glyphs whose references still point into the pack.
  std::vector<GLYPH*> pending;
};
