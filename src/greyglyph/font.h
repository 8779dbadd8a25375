// The Greyglyph font: header and globals items, glyphs with pictures of registered kinds, and
// the registries of glyph kinds and typed object kinds; read from and written as one XML file.
#pragma once

#include "greyglyph/data_item.h"
#include "greyglyph/unknown_element.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace gg {

class ggFont;
class ggXmlReader;
class ggXmlWriter;

// When set, elements the readers do not know are skipped instead of kept. Process-wide.
bool SkipUnknown();
void SetSkipUnknown(bool skip);
void ResetSkipUnknown();

struct ggObjectCreator {
  ggDataObject* (*create)(ggFont& font, int32_t typeIndex) = nullptr;
};

// A picture's shape, of the kind its glyph manager serves.
class ggFontGlyph {
public:
  virtual ~ggFontGlyph() = default;
  virtual void Write(ggXmlWriter& writer) const = 0;
  // The "shape" start element is waiting (pushed back).
  virtual void Read(ggXmlReader& reader) = 0;
};

// One kind of glyph pictures.
class ggGlyphManager {
public:
  virtual ~ggGlyphManager() = default;
  virtual std::unique_ptr<ggFontGlyph> CreateForReading(ggFont& font, int32_t typeIndex) = 0;
  virtual std::unique_ptr<ggFontGlyph> Create(ggFont& font, int32_t typeIndex) = 0;
  virtual void WriteData(ggXmlWriter& writer) = 0;
  // Its element in "data" is waiting (pushed back).
  virtual void ReadData(ggXmlReader& reader) = 0;
  // A font is about to be read from a document with that many bytes left.
  virtual void BeginReading(int64_t documentBytes) { (void)documentBytes; }
};

// The shape of a kind no manager serves, kept as events.
class ggUnknownGlyph : public ggFontGlyph {
public:
  void Write(ggXmlWriter& writer) const override;
  void Read(ggXmlReader& reader) override;
  const ggEventList& Content() const { return content_; }

private:
  ggEventList content_;
};

struct ggGlyphImage {
  std::string id;
  int32_t type = -1;  // index of its glyph manager; -1 for a kind not registered
  // The "type" text the image was read with, written back when no manager is registered.
  std::string typeName;
  ggItemList info;
  std::unique_ptr<ggFontGlyph> shape;
  std::vector<ggUnknownElement> unknown;

  void Write(ggXmlWriter& writer, ggFont& font) const;
  bool Read(ggXmlReader& reader, ggFont& font);
};

struct ggGlyphEntry {
  std::string id;
  ggItemList info;
  std::vector<ggGlyphImage> images;
  std::vector<ggUnknownElement> unknown;

  void Write(ggXmlWriter& writer, ggFont& font) const;
  // False when the next element is not a "glyph" (it is pushed back).
  bool Read(ggXmlReader& reader, ggFont& font);
};

class ggFont {
public:
  // Which sections a reading stops after.
  enum ReadMode : int32_t { kHeaderOnly = 0, kUpToGlyphs = 1, kWhole = 2 };

  ggFont() = default;
  ggFont(const ggFont&) = delete;
  ggFont& operator=(const ggFont&) = delete;

  // Names are copied; -1 when the name is taken.
  int32_t RegisterGlyphManager(const char* name, ggGlyphManager* manager);
  int32_t FindGlyphManagerIndex(const char* name) const;
  const char* GlyphManagerName(int32_t index) const;
  ggGlyphManager* FindGlyphManager(const char* name) const;
  ggGlyphManager* GlyphManagerAt(int32_t index) const;
  int32_t GlyphManagerCount() const { return static_cast<int32_t>(managers_.size()); }

  int32_t RegisterObjectType(const char* name, const ggObjectCreator* creator);
  int32_t FindObjectTypeIndex(const char* name) const;
  const char* ObjectTypeName(int32_t index) const;
  const ggObjectCreator* FindObjectType(const char* name) const;
  const ggObjectCreator* ObjectTypeAt(int32_t index) const;

  void Clear();
  void Write(ggXmlWriter& writer);
  bool Read(ggXmlReader& reader, int32_t mode);

  ggItemList header;
  ggItemList globals;
  std::vector<ggGlyphEntry> glyphs;
  std::vector<ggUnknownElement> unknownSections;

private:
  template <typename T>
  struct Named {
    std::string name;
    T* thing;
  };
  void ReadGlyphs(ggXmlReader& reader);
  void ReadData(ggXmlReader& reader);
  void KeepUnknown(ggXmlReader& reader, int32_t position);

  std::vector<Named<ggGlyphManager>> managers_;
  std::vector<Named<const ggObjectCreator>> objectTypes_;
};

// The whole document in memory, and read from memory (mode as ggFont::Read).
std::string WriteFontToString(ggFont& font);
bool ReadFontFromBytes(ggFont& font, std::string_view bytes, int32_t mode = ggFont::kWhole);
// Through memory, then replacing the file whole; the file is left as it was on any failure.
void WriteFontFile(ggFont& font, const std::string& path);
bool ReadFontFile(ggFont& font, const std::string& path, int32_t mode = ggFont::kWhole);

}  // namespace gg
