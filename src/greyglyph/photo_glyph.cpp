/*
 * Reads and writes glyph shapes that refer to pictures, along with embedded pictures as PNG data
 * in MIME text lines. The manager owns one list of pictures and a glyph holds an index into it, so
 * glyphs that name the same picture share an entry. Reading the shapes creates the entries;
 * ReadData then fills them by name and drops images that no entry names, so shapes have to be read
 * first. External pictures get their pixels through LoadPicture or AttachPixels. BeginReading sets
 * the pixel budget that decoding a document's images draws on.
 */
#include "greyglyph/photo_glyph.h"

#include "foundation/text_utils.h"
#include "greyglyph/gg_error.h"
#include "greyglyph/png_picture.h"
#include "greyglyph/xml_reader.h"
#include "greyglyph/xml_writer.h"

#include <algorithm>
#include <cstring>

namespace gg {

namespace {

int32_t IntAttribute(ggXmlReader& reader) {
  int32_t v = 0;
  if (!ReadIntValue(reader, &v)) throw error(ErrCode::kNotInteger);
  return v;
}

// The attributes x and y of "base" or "delta"; none is required.
void ReadPoint(ggXmlReader& reader, int32_t& x, int32_t& y) {
  // Reset first, so an attribute left out reads as 0 and not as the previous value. The element's
  // end is consumed here, so the caller must not ask for it again.
  x = 0;
  y = 0;
  for (;;) {
    const int32_t e = reader.Next();
    if (e != ggXmlReader::kAttribute) {
      if (e != ggXmlReader::kEndElement) throw error(ErrCode::kBadEnd);
      return;
    }
    if (reader.Name().Equals("x")) {
      x = IntAttribute(reader);
    } else if (reader.Name().Equals("y")) {
      y = IntAttribute(reader);
    } else {
      throw error(ErrCode::kWrongElement);
    }
  }
}

}  // namespace

void ggPixelBuffer::Release() {
  width = 0;
  height = 0;
  pixels.clear();
  // clear alone keeps the capacity; this asks for the memory back.
  pixels.shrink_to_fit();
}

// The old pixels go first, so source must not point into this buffer. A size of 0 or less, or a
// null source, leaves the buffer empty.
void ggPixelBuffer::Assign(int32_t w, int32_t h, const uint32_t* source) {
  Release();
  if (w <= 0 || h <= 0 || source == nullptr) return;
  width = w;
  height = h;
  // Widened before multiplying: 65536 by 65536 overflows 32 bits.
  pixels.assign(source, source + static_cast<size_t>(w) * static_cast<size_t>(h));
}

// Sets bytes, not whole pixels: 0x80 makes each pixel 0x80808080.
void ggPixelBuffer::Fill(uint8_t value) {
  if (!pixels.empty()) std::memset(pixels.data(), value, pixels.size() * sizeof(uint32_t));
}

// Decodes into locals and takes them over on success, so a failure leaves an empty buffer rather
// than a size without pixels.
bool ggPixelBuffer::DecodePng(InputStream& stream, uint64_t maxPixels) {
  Release();
  int32_t w = 0;
  int32_t h = 0;
  std::vector<uint32_t> decoded;
  if (!DecodePngStream(stream, w, h, decoded, maxPixels)) return false;
  width = w;
  height = h;
  pixels = std::move(decoded);
  return true;
}

// The target's former pixels are dropped. target must be a different buffer, or the clearing below
// would lose the pixels.
void ggPixelBuffer::MoveTo(ggPixelBuffer& target) {
  target.width = width;
  target.height = height;
  target.pixels = std::move(pixels);
  pixels.clear();
  width = 0;
  height = 0;
}

void ggPhotoGlyph::Write(ggXmlWriter& w) const {
  w.BeginElement("shape");
  // An index outside the list, such as -1 for no picture, writes the shape without a picture
  // attribute.
  if (picture >= 0 && static_cast<size_t>(picture) < manager_->pictures.size()) {
    const ggPhotoImage& p = manager_->pictures[static_cast<size_t>(picture)];
    if (p.embedded) {
      w.AddAttribute("embedded", p.name.c_str());
    } else {
      // system has to come before public, because Read attaches the public id to the picture
      // already named.
      w.AddAttribute("system", p.name.c_str());
      if (!p.publicId.empty()) w.AddAttribute("public", p.publicId.c_str());
    }
  }
  w.CloseStartTag();
  w.NewLine();
  w.BeginElement("ppm");
  w.AddIntAttribute("int", ppm);
  w.EndElement();
  w.NewLine();
  w.BeginElement("bbox");
  w.AddIntAttribute("x", bboxX);
  w.AddIntAttribute("y", bboxY);
  w.AddIntAttribute("width", bboxWidth);
  w.AddIntAttribute("height", bboxHeight);
  w.EndElement();
  w.NewLine();
  w.BeginElement("base");
  w.AddIntAttribute("x", baseX);
  w.AddIntAttribute("y", baseY);
  w.EndElement();
  w.NewLine();
  w.BeginElement("delta");
  w.AddIntAttribute("x", deltaX);
  w.AddIntAttribute("y", deltaY);
  w.EndElement();
  w.NewLine();
  w.EndElement();
  w.NewLine();
}

// Takes the attributes first, then the four required children in any order, stepping over unknown
// elements.
void ggPhotoGlyph::Read(ggXmlReader& reader) {
  RequireStart(reader);
  if (!reader.Name().Equals("shape")) throw error(ErrCode::kWrongElement);
  picture = -1;
  bool embeddedSeen = false;
  bool systemSeen = false;
  bool publicSeen = false;
  int32_t e = 0;
  for (;;) {
    e = reader.Next();
    if (e != ggXmlReader::kAttribute) break;
    const ggString32& name = reader.Name();
    const bool isEmbedded = name.Equals("embedded");
    if (isEmbedded || name.Equals("system")) {
      if (embeddedSeen || publicSeen || systemSeen) throw error(ErrCode::kPictureConflict);
      (isEmbedded ? embeddedSeen : systemSeen) = true;
      const std::string value = To8Bit(reader.Value());
      picture = manager_->FindPicture(value, isEmbedded);
      // A first mention creates the entry, with its pixels still to come.
      if (picture < 0) picture = manager_->AddPicture(value, isEmbedded);
    } else if (name.Equals("public")) {
      if (embeddedSeen || publicSeen) throw error(ErrCode::kPictureConflict);
      publicSeen = true;
      if (picture < 0) throw error(ErrCode::kOrder);
      ggPhotoImage& p = manager_->pictures[static_cast<size_t>(picture)];
      const std::string value = To8Bit(reader.Value());
      // The entry may be shared with an earlier shape: an empty public id can be filled in, but a
      // differing one is refused.
      if (!p.publicId.empty() && TextsDiffer(p.publicId.c_str(), value.c_str())) throw error(ErrCode::kPublicIdDiffers);
      p.publicId = value;
    }
  }
  bool ppmSeen = false, bboxSeen = false, baseSeen = false, deltaSeen = false;
  // Starts with the event that ended the attribute loop, still held in e. Text between the
  // children is skipped.
  for (;; e = reader.Next()) {
    if (e == ggXmlReader::kEndElement || e == ggXmlReader::kEndOfInput) {
      // Returned so that the RequireEnd at the bottom meets it, after the check for missing
      // children.
      reader.PushBack();
      break;
    }
    if (e != ggXmlReader::kStartElement) continue;
    const ggString32& child = reader.Name();
    if (child.Equals("ppm")) {
      if (ppmSeen) throw error(ErrCode::kTwice);
      ppmSeen = true;
      if (reader.Next() != ggXmlReader::kAttribute || !reader.Name().Equals("int")) throw error(ErrCode::kMissingAttribute);
      ppm = IntAttribute(reader);
      RequireEnd(reader, ErrCode::kBadEnd);
    } else if (child.Equals("bbox")) {
      if (bboxSeen) throw error(ErrCode::kTwice);
      bboxSeen = true;
      int32_t count = 0;
      int32_t a = reader.Next();
      if (a != ggXmlReader::kAttribute) throw error(ErrCode::kOrder);
      for (; a == ggXmlReader::kAttribute; a = reader.Next(), ++count) {
        const ggString32& n = reader.Name();
        int32_t* field = n.Equals("x") ? &bboxX : n.Equals("y") ? &bboxY : n.Equals("width") ? &bboxWidth
                         : n.Equals("height") ? &bboxHeight : nullptr;
        if (field == nullptr) throw error(ErrCode::kWrongElement);
        *field = IntAttribute(reader);
      }
      // The loop leaves the first event that is not an attribute in a, and that has to be the end
      // of bbox.
      if (count < 4) throw error(ErrCode::kOrder);
      if (a != ggXmlReader::kEndElement) throw error(ErrCode::kBadEnd);
    } else if (child.Equals("base")) {
      if (baseSeen) throw error(ErrCode::kTwice);
      baseSeen = true;
      ReadPoint(reader, baseX, baseY);
    } else if (child.Equals("delta")) {
      if (deltaSeen) throw error(ErrCode::kTwice);
      deltaSeen = true;
      ReadPoint(reader, deltaX, deltaY);
    } else {
      SkipElement(reader);
    }
  }
  if (!ppmSeen || !bboxSeen || !baseSeen || !deltaSeen) throw error(ErrCode::kOrder);
  RequireEnd(reader, ErrCode::kBadEnd);
}

// A base of 4194304 pixels plus 128 for each byte of the document: 1000 bytes allow 4322304. A
// negative size counts as 0.
int64_t ggPhotoGlyphManager::PixelAllowance(int64_t documentBytes) {
  return int64_t{2048} * 2048 + 128 * std::max<int64_t>(documentBytes, 0);
}

// Must run before a document's ReadData; otherwise pixels decoded for the previous document would
// still be counted.
void ggPhotoGlyphManager::BeginReading(int64_t documentBytes) {
  pixelsGranted_ = PixelAllowance(documentBytes);
  pixelsDecoded_ = 0;
}

std::unique_ptr<ggFontGlyph> ggPhotoGlyphManager::CreateForReading(ggFont&, int32_t) {
  return std::make_unique<ggPhotoGlyph>(*this);
}

std::unique_ptr<ggFontGlyph> ggPhotoGlyphManager::Create(ggFont&, int32_t) { return std::make_unique<ggPhotoGlyph>(*this); }

// The embedded flag is part of the key: an embedded and an external picture of the same name are
// two entries.
int32_t ggPhotoGlyphManager::FindPicture(const std::string& name, bool embedded) const {
  for (size_t i = 0; i < pictures.size(); ++i)
    if (pictures[i].embedded == embedded && pictures[i].name == name) return static_cast<int32_t>(i);
  return -1;
}

// Glyphs keep the answered index, so entries must not be removed or reordered while glyphs refer
// to them.
int32_t ggPhotoGlyphManager::AddPicture(const std::string& name, bool embedded) {
  ggPhotoImage& p = pictures.emplace_back();
  p.name = name;
  p.embedded = embedded;
  return static_cast<int32_t>(pictures.size()) - 1;
}

// Writes nothing for an external picture, for one without pixels or for one that fails to encode;
// that is why the element is begun after the encoding.
void ggPhotoGlyphManager::WritePicture(ggXmlWriter& w, ggPhotoImage& p) {
  if (!p.embedded) return;
  if (p.status == ggPhotoImage::kSupplied && p.pixels.Empty() && p.supply)
    p.supply(p.pixels, p.supplyValues[0], p.supplyValues[1], p.supplyValues[2]);
  // A picture without pixels would be a PNG of nothing, which no reader takes back.
  if (p.pixels.Empty()) return;
  MemFile png;
  const bool encoded = EncodePngStream(png, p.pixels.width, p.pixels.height, p.pixels.pixels.data());
  // Given back right after encoding, even a failed one, so that a long list of supplied pictures
  // need not be in memory together.
  if (p.status == ggPhotoImage::kSupplied) p.pixels.Release();
  if (!encoded) return;
  w.BeginElement("image");
  w.AddAttribute("id", p.name.c_str());
  w.CloseStartTag();
  w.NewLine();
  const std::string_view bytes = png.Written();
  ggMimeWriter mime(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), p.name);
  for (const char* line = mime.NextLine(); line != nullptr; line = mime.NextLine()) {
    w.WriteText(line);
    w.NewLine();
  }
  w.EndElement();
  w.NewLine();
  w.NewLine();
}

void ggPhotoGlyphManager::WriteData(ggXmlWriter& w) {
  w.BeginElement("photo");
  w.CloseStartTag();
  w.NewLine();
  w.NewLine();
  const int32_t count = static_cast<int32_t>(pictures.size());
  // Progress is reported for more than 10 pictures: code 2 with the count at the start, then code
  // 1 at every tenth index. With 25 pictures that is at 0, 10 and 20, and an answer other than 0
  // cancels by throwing, which leaves the element unclosed.
  const bool report = count > 10 && progress != nullptr;
  if (report) progress(2, 0, count);
  for (int32_t i = 0; i < count; ++i) {
    WritePicture(w, pictures[static_cast<size_t>(i)]);
    if (report && i % 10 == 0 && progress(1, i, 0) != 0) throw error(ErrCode::kCancelled);
  }
  w.EndElement();
  w.NewLine();
}

// Gathers the text into lines for the MIME reader and decodes its output. The picture is changed
// after decoding has succeeded, so a bad image leaves its old content.
void ggPhotoGlyphManager::ReadPicture(ggXmlReader& reader, ggPhotoImage& picture) {
  if (reader.Next() != ggXmlReader::kText) throw error(ErrCode::kNoImageText);
  const ggString32& text = reader.Value();
  ggMimeReader mime;
  std::string line;
  bool stopped = false;
  // One round past the end supplies a line feed, so a last line without one is still fed.
  for (int32_t i = 0; i <= text.Length() && !stopped; ++i) {
    const int32_t c = i < text.Length() ? text.Data()[i] : '\n';
    if (c < 0 || c > 127) throw error(ErrCode::kBadValue);
    if (c != '\r' && c != '\n') {
      // Indented lines are taken as their text, so that a file laid out by hand reads.
      if (!line.empty() || (c != ' ' && c != '\t')) line += static_cast<char>(c);
      continue;
    }
    if (!line.empty()) stopped = mime.FeedLine(line) != 0;
    line.clear();
  }
  // Covers the characters behind the line where the first loop stopped, which it has not looked
  // at.
  for (int32_t i = 0; i < text.Length(); ++i)
    if (text.Data()[i] < 0 || text.Data()[i] > 127) throw error(ErrCode::kBadValue);
  MemFile png(mime.Output().data(), mime.Output().size());
  ggPixelBuffer decoded;
  // Kept at 0 or more, because a negative rest would turn into a huge unsigned limit.
  const int64_t left = std::max<int64_t>(pixelsGranted_ - pixelsDecoded_, 0);
  if (!decoded.DecodePng(png, static_cast<uint64_t>(left))) throw error(ErrCode::kBadPicture);
  pixelsDecoded_ += int64_t{decoded.width} * decoded.height;
  decoded.MoveTo(picture.pixels);
  picture.embedded = true;
  picture.status = ggPhotoImage::kPresent;
  RequireEnd(reader, ErrCode::kBadEnd);
}

void ggPhotoGlyphManager::ReadData(ggXmlReader& reader) {
  if (reader.Next() != ggXmlReader::kStartElement) throw error(ErrCode::kMissingElement);
  if (!reader.Name().Equals("photo")) throw error(ErrCode::kWrongElement);
  for (;;) {
    if (!SkipToStart(reader)) break;
    if (!reader.Name().Equals("image")) {
      reader.PushBack();
      break;
    }
    if (reader.Next() != ggXmlReader::kAttribute) throw error(ErrCode::kOrder);
    std::string id;
    bool idSeen = false;
    int32_t e = ggXmlReader::kAttribute;
    // The first attribute has been read already, so the loop starts on it. Attributes other than
    // id are ignored.
    for (; e == ggXmlReader::kAttribute; e = reader.Next()) {
      if (reader.Name().Equals("id")) {
        id = To8Bit(reader.Value());
        idSeen = true;
      }
    }
    // ReadPicture reads this event itself and expects it to be the image's text.
    reader.PushBack();
    if (!idSeen) throw error(ErrCode::kOrder);
    int32_t index = -1;
    for (size_t i = 0; i < pictures.size() && index < 0; ++i)
      if (pictures[i].name == id) index = static_cast<int32_t>(i);
    // An image that no entry names is still decoded, which checks it, moves the reader past it and
    // charges its pixels to the budget; then it is discarded.
    ggPhotoImage scratch;
    ReadPicture(reader, index >= 0 ? pictures[static_cast<size_t>(index)] : scratch);
  }
  RequireEndOf(reader, "photo");
}

// Fills the first external picture without pixels whose public id matches, one per call. After
// notDecodable the entry is still empty and can be tried again.
ggPhotoGlyphManager::LoadResult ggPhotoGlyphManager::LoadPicture(const char* publicId, InputStream& stream) {
  for (ggPhotoImage& p : pictures) {
    if (p.embedded || !p.pixels.Empty() || TextsDiffer(p.publicId.c_str(), publicId)) continue;
    if (!p.pixels.DecodePng(stream)) return LoadResult::notDecodable;
    p.status = ggPhotoImage::kPresent;
    return LoadResult::loaded;
  }
  return LoadResult::noneMatched;
}

// On a match the pixels are moved out and the buffer is left empty; on false the caller still has
// them.
bool ggPhotoGlyphManager::AttachPixels(const char* sourceKey, ggPixelBuffer& buffer) {
  for (ggPhotoImage& p : pictures) {
    if (p.embedded || !p.pixels.Empty() || (p.status != 1 && p.status != 2)) continue;
    if (TextsDiffer(p.sourceKey.c_str(), sourceKey)) continue;
    buffer.MoveTo(p.pixels);
    p.status = ggPhotoImage::kPresent;
    p.sourceKey.clear();
    return true;
  }
  return false;
}

}  // namespace gg
