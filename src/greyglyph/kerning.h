// Kerning pairs (limited to ranges of heights) and Unicode map entries: the typed objects a
// Greyglyph font keeps them in.
#pragma once

#include "greyglyph/data_item.h"
#include "greyglyph/font.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gg {

// -1 stands for an open end.
struct ggRange {
  int32_t first = -1;
  int32_t last = -1;
  bool operator==(const ggRange&) const = default;
};

// A height list such as "10 - 20, 30, 40-"; -1 (and no ranges) when it does not parse.
int32_t ParseRanges(const ggString32& text, std::vector<ggRange>& ranges);
// The text ParseRanges reads back as the same ranges; false for a first bound below -1.
bool FormatRanges(const std::vector<ggRange>& ranges, std::string& text);

class ggKerningPair : public ggDataObject {
public:
  const char* TypeName() const override { return "kerning_pair"; }
  void Write(ggXmlWriter& writer, ggFont& font) const override;
  bool Read(ggXmlReader& reader, ggFont& font) override;
  static ggDataObject* Create(ggFont& font, int32_t typeIndex);

  std::string left, leftImage, right, rightImage;
  int32_t x = 0;
  int32_t y = 0;
  std::vector<ggRange> heights;
};

class ggUnicodeMap : public ggDataObject {
public:
  const char* TypeName() const override { return "map_unicode"; }
  void Write(ggXmlWriter& writer, ggFont& font) const override;
  bool Read(ggXmlReader& reader, ggFont& font) override;
  static ggDataObject* Create(ggFont& font, int32_t typeIndex);

  std::string id;
  int32_t unicode = 0;
};

inline constexpr ggObjectCreator kKerningPairCreator{&ggKerningPair::Create};
inline constexpr ggObjectCreator kUnicodeMapCreator{&ggUnicodeMap::Create};

class ggPhotoGlyphManager;
// Registers the photo kind under "photo" and both object kinds under their type names.
void RegisterStandardKinds(ggFont& font, ggPhotoGlyphManager& photo);

}  // namespace gg
