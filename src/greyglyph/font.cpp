/*
 * Reads and writes a font as an XML tree: a GgF root holding header, globals, glyphs and data,
 * with images inside glyphs and a shape inside an image. On reading, each level loops over reader
 * events and hands child elements to the next level, often pushing the start event back so that
 * the callee sees it. Shapes and the data section go through glyph managers, looked up by name and
 * remembered in each image as an index, so they have to be registered before reading. Unrecognised
 * elements are kept or skipped according to one shared flag.
 */
#include "greyglyph/font.h"

#include "greyglyph/gg_error.h"
#include "greyglyph/png_picture.h"
#include "greyglyph/xml_decoder.h"
#include "greyglyph/xml_reader.h"
#include "greyglyph/xml_writer.h"
#include "platform/core/file.h"

#include <cstring>

namespace gg {

namespace {

// Process-wide, so changing it affects every font read from then on, but not elements already
// kept.
bool skipUnknown = false;

template <typename List>
int32_t IndexOf(const List& list, const char* name) {
  // Gives -1 for a null name as for one not found; InRange rejects -1, so a lookup by name can
  // feed a lookup by index without a test between them.
  if (name == nullptr) return -1;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].name == name) return static_cast<int32_t>(i);
  return -1;
}

template <typename List>
bool InRange(const List& list, int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < list.size();
}

// Reads one "info" element's items; its start has been read.
void ReadInfo(ggItemList& info, ggXmlReader& reader, ggFont& font) {
  ReadItems(info, reader, font);
  RequireEndOf(reader, "info");
}

void WriteInfo(const ggItemList& info, ggXmlWriter& writer, ggFont& font) {
  if (info.empty()) return;
  writer.BeginElement("info");
  writer.CloseStartTag();
  writer.NewLine();
  WriteItems(info, writer, font);
  writer.EndElement();
  writer.NewLine();
}

// The start element just read is kept as an unknown child, or skipped.
void KeepChild(std::vector<ggUnknownElement>& unknown, ggXmlReader& reader, int32_t position) {
  if (SkipUnknown()) {
    SkipElement(reader);
    return;
  }
  reader.PushBack();
  ggUnknownElement& kept = unknown.emplace_back();
  kept.Read(reader);
  kept.position = position;
}

}  // namespace

bool SkipUnknown() { return skipUnknown; }
void SetSkipUnknown(bool skip) { skipUnknown = skip; }
void ResetSkipUnknown() { skipUnknown = false; }

// The start tag is left open, since attributes arrive as events after the start and so the
// recorded content can begin with them.
void ggUnknownGlyph::Write(ggXmlWriter& writer) const {
  writer.BeginElement("shape");
  WriteEvents(content_, writer);
  writer.EndElement();
}

void ggUnknownGlyph::Read(ggXmlReader& reader) {
  RequireStart(reader);
  if (!reader.Name().Equals("shape")) throw error(ErrCode::kWrongElement);
  ReadEvents(content_, reader);
  RequireEnd(reader, ErrCode::kBadEnd);
}

void ggGlyphImage::Write(ggXmlWriter& writer, ggFont& font) const {
  writer.BeginElement("image");
  writer.AddAttribute("id", id.c_str());
  // The registered name wins; without one the type text read from the file is written back, and an
  // image that has neither gets "unknown".
  const char* kind = font.GlyphManagerName(type);
  if (kind == nullptr) kind = typeName.empty() ? "unknown" : typeName.c_str();
  writer.AddAttribute("type", kind);
  writer.CloseStartTag();
  writer.NewLine();
  WriteInfo(info, writer, font);
  if (shape) shape->Write(writer);
  writer.EndElement();
  writer.NewLine();
}

bool ggGlyphImage::Read(ggXmlReader& reader, ggFont& font) {
  info.clear();
  unknown.clear();
  shape.reset();
  if (reader.Next() != ggXmlReader::kStartElement || !reader.Name().Equals("image"))
    throw error(ErrCode::kMissingElement);
  bool idSeen = false;
  bool typeSeen = false;
  bool infoSeen = false;
  bool shapeSeen = false;
  for (;;) {
    const int32_t e = reader.Next();
    if (e == ggXmlReader::kEndOfInput) throw error(ErrCode::kBadEnd);
    if (e == ggXmlReader::kAttribute) {
      if (reader.Name().Equals("type")) {
        typeName = To8Bit(reader.Value());
        // An unregistered name gives -1, so GlyphManagerAt finds nothing below and the shape is
        // kept as events or skipped; typeName keeps the text for writing.
        type = font.FindGlyphManagerIndex(typeName.c_str());
        typeSeen = true;
      } else if (reader.Name().Equals("id")) {
        id = To8Bit(reader.Value());
        idSeen = true;
      }
    } else if (e == ggXmlReader::kStartElement) {
      if (reader.Name().Equals("info")) {
        if (infoSeen) throw error(ErrCode::kTwice);
        if (shapeSeen) throw error(ErrCode::kInfoTooLate);
        if (!typeSeen) throw error(ErrCode::kMissingAttribute);
        ReadInfo(info, reader, font);
        infoSeen = true;
      } else if (reader.Name().Equals("shape")) {
        shape.reset();
        ggGlyphManager* manager = font.GlyphManagerAt(type);
        if (manager != nullptr) {
          shape = manager->CreateForReading(font, type);
        } else if (SkipUnknown()) {
          SkipElement(reader);
          shapeSeen = true;
          continue;
        } else {
          shape = std::make_unique<ggUnknownGlyph>();
        }
        reader.PushBack();
        shape->Read(reader);
        shapeSeen = true;
      } else {
        // The position tells what came before: 0 ahead of info, 1 after info, 2 after the shape,
        // whether or not there was an info.
        KeepChild(unknown, reader, shapeSeen ? 2 : infoSeen ? 1 : 0);
      }
    } else if (e == ggXmlReader::kEndElement) {
      if (!reader.Name().Equals("image")) throw error(ErrCode::kBadEnd);
      if (!idSeen || !typeSeen) throw error(ErrCode::kMissingAttribute);
      return true;
    }
  }
}

void ggGlyphEntry::Write(ggXmlWriter& writer, ggFont& font) const {
  writer.BeginElement("glyph");
  writer.AddAttribute("id", id.c_str());
  writer.CloseStartTag();
  writer.NewLine();
  WriteInfo(info, writer, font);
  for (const ggGlyphImage& image : images) image.Write(writer, font);
  writer.EndElement();
  writer.NewLine();
}

bool ggGlyphEntry::Read(ggXmlReader& reader, ggFont& font) {
  info.clear();
  images.clear();
  unknown.clear();
  // False means the list of glyphs is over, and ReadGlyphs stops on it; a different element is
  // pushed back so that the caller can judge it.
  if (!SkipToStart(reader)) return false;
  if (!reader.Name().Equals("glyph")) {
    reader.PushBack();
    return false;
  }
  bool idSeen = false;
  bool infoSeen = false;
  for (;;) {
    const int32_t e = reader.Next();
    if (e == ggXmlReader::kEndOfInput) throw error(ErrCode::kBadEnd);
    if (e == ggXmlReader::kAttribute) {
      if (reader.Name().Equals("id")) {
        id = To8Bit(reader.Value());
        idSeen = true;
      }
    } else if (e == ggXmlReader::kStartElement) {
      if (reader.Name().Equals("info")) {
        if (infoSeen) throw error(ErrCode::kTwice);
        if (!images.empty()) throw error(ErrCode::kInfoTooLate);
        ReadInfo(info, reader, font);
        infoSeen = true;
      } else if (reader.Name().Equals("image")) {
        reader.PushBack();
        images.emplace_back().Read(reader, font);
      } else {
        // 0 until info has been read, then one more than the images so far: after info and two
        // images the child gets 3.
        KeepChild(unknown, reader, infoSeen ? static_cast<int32_t>(images.size()) + 1 : 0);
      }
    } else if (e == ggXmlReader::kEndElement) {
      if (!reader.Name().Equals("glyph")) throw error(ErrCode::kBadEnd);
      if (!idSeen) throw error(ErrCode::kMissingAttribute);
      return true;
    }
  }
}

// Returns the new entry's index, or -1 for a null or already used name. Appending leaves earlier
// indexes as they were, which matters because images store them. A null manager still takes a
// slot: its name is found and written, but GlyphManagerAt gives null and shapes of that type are
// treated as unknown.
int32_t ggFont::RegisterGlyphManager(const char* name, ggGlyphManager* manager) {
  if (name == nullptr || IndexOf(managers_, name) >= 0) return -1;
  managers_.push_back({name, manager});
  return static_cast<int32_t>(managers_.size()) - 1;
}

int32_t ggFont::FindGlyphManagerIndex(const char* name) const { return IndexOf(managers_, name); }

const char* ggFont::GlyphManagerName(int32_t index) const {
  return InRange(managers_, index) ? managers_[static_cast<size_t>(index)].name.c_str() : nullptr;
}

ggGlyphManager* ggFont::FindGlyphManager(const char* name) const { return GlyphManagerAt(FindGlyphManagerIndex(name)); }

ggGlyphManager* ggFont::GlyphManagerAt(int32_t index) const {
  return InRange(managers_, index) ? managers_[static_cast<size_t>(index)].thing : nullptr;
}

int32_t ggFont::RegisterObjectType(const char* name, const ggObjectCreator* creator) {
  if (name == nullptr || IndexOf(objectTypes_, name) >= 0) return -1;
  objectTypes_.push_back({name, creator});
  return static_cast<int32_t>(objectTypes_.size()) - 1;
}

int32_t ggFont::FindObjectTypeIndex(const char* name) const { return IndexOf(objectTypes_, name); }

const char* ggFont::ObjectTypeName(int32_t index) const {
  return InRange(objectTypes_, index) ? objectTypes_[static_cast<size_t>(index)].name.c_str() : nullptr;
}

const ggObjectCreator* ggFont::FindObjectType(const char* name) const { return ObjectTypeAt(FindObjectTypeIndex(name)); }

const ggObjectCreator* ggFont::ObjectTypeAt(int32_t index) const {
  return InRange(objectTypes_, index) ? objectTypes_[static_cast<size_t>(index)].thing : nullptr;
}

// Leaves both registration tables alone, since Read clears the font first and then needs them to
// resolve names.
void ggFont::Clear() {
  header.clear();
  globals.clear();
  glyphs.clear();
  unknownSections.clear();
}

// Sections are written in an order Read accepts: globals after header, data after glyphs. Unlike
// info, all four appear even when they hold nothing.
void ggFont::Write(ggXmlWriter& w) {
  w.BeginElement("GgF");
  w.AddAttribute("version", "1.0");
  w.CloseStartTag();
  w.NewLine();
  w.NewLine();
  w.BeginElement("header");
  w.CloseStartTag();
  w.NewLine();
  WriteItems(header, w, *this);
  w.EndElement();
  w.NewLine();
  w.NewLine();
  w.BeginElement("globals");
  w.CloseStartTag();
  w.NewLine();
  WriteItems(globals, w, *this);
  w.EndElement();
  w.NewLine();
  w.NewLine();
  w.BeginElement("glyphs");
  w.CloseStartTag();
  w.NewLine();
  for (size_t i = 0; i < glyphs.size(); ++i) {
    if (i > 0) w.NewLine();
    glyphs[i].Write(w, *this);
  }
  w.NewLine();
  w.EndElement();
  w.NewLine();
  w.NewLine();
  w.BeginElement("data");
  w.CloseStartTag();
  w.NewLine();
  w.NewLine();
  // One flag per manager, so a manager used by many images writes its data once, in order of first
  // use: image types 2, 0, 2 give the data of manager 2, then 0.
  std::vector<bool> written(managers_.size(), false);
  for (const ggGlyphEntry& glyph : glyphs) {
    for (const ggGlyphImage& image : glyph.images) {
      ggGlyphManager* manager = GlyphManagerAt(image.type);
      // The null test has to come first, because an unknown type such as -1 must not index
      // written.
      if (manager == nullptr || written[static_cast<size_t>(image.type)]) continue;
      written[static_cast<size_t>(image.type)] = true;
      manager->WriteData(w);
      w.NewLine();
    }
  }
  w.EndElement();
  w.NewLine();
  w.NewLine();
  w.EndElement();
}

void ggFont::KeepUnknown(ggXmlReader& reader, int32_t position) {
  reader.PushBack();
  ggUnknownElement& kept = unknownSections.emplace_back();
  kept.Read(reader);
  kept.position = position;
}

void ggFont::ReadGlyphs(ggXmlReader& reader) {
  glyphs.clear();
  for (;;) {
    // Read into a local entry, so a glyph whose reading throws never gets into glyphs; the empty
    // attempt that ends the list is dropped too.
    ggGlyphEntry entry;
    if (!entry.Read(reader, *this)) return;
    glyphs.push_back(std::move(entry));
  }
}

void ggFont::ReadData(ggXmlReader& reader) {
  for (;;) {
    const int32_t e = reader.Next();
    if (e == ggXmlReader::kEndOfInput) throw error(ErrCode::kBadEnd);
    if (e == ggXmlReader::kAttribute) throw error(ErrCode::kAttributeNotAllowed);
    if (e == ggXmlReader::kEndElement) {
      if (!reader.Name().Equals("data")) throw error(ErrCode::kBadEnd);
      return;
    }
    if (e != ggXmlReader::kStartElement) continue;
    ggGlyphManager* manager = FindGlyphManager(To8Bit(reader.Name()).c_str());
    if (manager != nullptr) {
      reader.PushBack();
      manager->ReadData(reader);
    } else if (SkipUnknown()) {
      SkipElement(reader);
    } else {
      // 4 marks a child inside data; Read gives unknown elements beside the sections 0 to 3 or 5.
      KeepUnknown(reader, 4);
    }
  }
}

// Returns true or throws, never false. The old content is cleared first, so after an error the
// font holds only what was read up to that point.
bool ggFont::Read(ggXmlReader& reader, int32_t mode) {
  Clear();
  // Measured before the first event is pulled, and passed to every non-null manager even when mode
  // ends the reading before data.
  const int64_t documentBytes = reader.BytesLeft();
  for (const Named<ggGlyphManager>& m : managers_)
    if (m.thing != nullptr) m.thing->BeginReading(documentBytes);
  for (;;) {
    const int32_t e = reader.Next();
    if (e == ggXmlReader::kEndOfInput || e == ggXmlReader::kEndElement) throw error(ErrCode::kMissingElement);
    if (e == ggXmlReader::kStartElement) break;
  }
  if (!reader.Name().Equals("GgF")) throw error(ErrCode::kWrongElement);
  bool headerRead = false;
  bool globalsRead = false;
  bool glyphsRead = false;
  bool dataRead = false;
  for (;;) {
    const int32_t e = reader.Next();
    switch (e) {
      case ggXmlReader::kEndOfInput: throw error(ErrCode::kMissingElement);
      case ggXmlReader::kAttribute:
        if (!reader.Name().Equals("version")) throw error(ErrCode::kAttributeNotAllowed);
        continue;
      case ggXmlReader::kUnresolvedReference: throw error(ErrCode::kUnresolvedEntity);
      case ggXmlReader::kEndElement:
        if (!reader.Name().Equals("GgF")) throw error(ErrCode::kBadEnd);
        return true;
      case ggXmlReader::kStartElement: break;
      default: continue;
    }
    const ggString32& name = reader.Name();
    if (name.Equals("header")) {
      if (headerRead) throw error(ErrCode::kTwice);
      ReadItems(header, reader, *this);
      RequireEndOf(reader, "header");
      headerRead = true;
      // Returns in mid-document: whatever follows the header is neither read nor checked for
      // errors.
      if (mode == kHeaderOnly) return true;
    } else if (name.Equals("globals")) {
      if (globalsRead) throw error(ErrCode::kTwice);
      if (!headerRead) throw error(ErrCode::kOrder);
      ReadItems(globals, reader, *this);
      RequireEnd(reader, ErrCode::kBadEnd);
      globalsRead = true;
    } else if (name.Equals("glyphs")) {
      if (glyphsRead) throw error(ErrCode::kTwice);
      ReadGlyphs(reader);
      RequireEndOf(reader, "glyphs");
      glyphsRead = true;
      // Data cannot have come earlier, since it requires glyphs, so in this mode managers get
      // BeginReading but no ReadData.
      if (mode == kUpToGlyphs) return true;
    } else if (name.Equals("data")) {
      if (dataRead) throw error(ErrCode::kTwice);
      if (!glyphsRead) throw error(ErrCode::kOrder);
      ReadData(reader);
      dataRead = true;
    } else if (SkipUnknown()) {
      SkipElement(reader);
    } else {
      // Names the first section still missing, in file order: with header and globals read but not
      // glyphs, 2. Once all four are read it is 5, as 4 is taken by the children of data.
      const int32_t position = !headerRead ? 0 : !globalsRead ? 1 : !glyphsRead ? 2 : !dataRead ? 3 : 5;
      KeepUnknown(reader, position);
    }
  }
}

std::string WriteFontToString(ggFont& font) {
  MemFile memory;
  ggXmlWriter writer(memory);
  font.Write(writer);
  return memory.Take();
}

bool ReadFontFromBytes(ggFont& font, std::string_view bytes, int32_t mode) {
  MemFile stream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // Each object is given a pointer to the one before it, so this declaration order makes them go
  // in reverse, users first.
  ggXmlDecoder decoder(&stream);
  ggXmlReader reader;
  reader.AttachDecoder(&decoder);
  return font.Read(reader, mode);
}

void WriteFontFile(ggFont& font, const std::string& path) {
  // The whole text is built before the file is touched, so an error while writing out the font
  // leaves the old file in place.
  plat::ReplaceFileAtomically(path, WriteFontToString(font));
}

bool ReadFontFile(ggFont& font, const std::string& path, int32_t mode) {
  FileStream stream;
  stream.Open(path);
  ggXmlDecoder decoder(&stream);
  ggXmlReader reader;
  reader.AttachDecoder(&decoder);
  return font.Read(reader, mode);
}

}  // namespace gg
