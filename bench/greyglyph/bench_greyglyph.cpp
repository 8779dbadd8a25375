// Reading XML: our pull reader against libxml2 and expat on the same bytes in memory. Each
// side visits every element, attribute and text and copies names and values out; the counts
// are user counters so that the sides can be seen to read the same document.
//
// Writing a Greyglyph font of 3,000 rendered letters: our writer against libxml2's text writer
// putting out the same elements and attributes, with pictures outside the file (XML alone) and
// embedded as PNG (the same libpng settings, base64 by a plain loop). Before timing, both
// outputs are read back and must make equal fonts.

#include "greyglyph/font.h"
#include "greyglyph/kerning.h"
#include "greyglyph/photo_glyph.h"
#include "greyglyph/png_picture.h"
#include "greyglyph/xml_decoder.h"
#include "greyglyph/xml_reader.h"

#include <benchmark/benchmark.h>
#include <expat.h>
#include <libxml/parser.h>
#include <libxml/xmlwriter.h>
#include <png.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Measures XML parsing over three documents held in memory and the writing of a synthetic font in
// two picture modes. Documents and fonts are built once in function-local statics, before the
// timed loops that use them. An unreadable document comes back as an empty string, which the read
// benchmarks turn into a skipped result. For writing, a font is made from an installed typeface
// through FreeType, both writers' outputs are read back and compared once per mode, and only then
// does the timing start.
std::string Load(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Ten megabytes of long base64 texts, like the pictures of a large font.
std::string Base64Document() {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::mt19937 rng(7);
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<font>\n";
  // Whole pictures are added until the limit is passed, so the document ends slightly above 10 MB.
  // A picture holds 200 lines of 76 digits, about 15,600 bytes with the line ends.
  while (doc.size() < (10u << 20)) {
    // The current document length serves as the id, which makes the ids distinct because the text
    // keeps growing.
    doc += " <picture kind=\"png\" id=\"" + std::to_string(doc.size()) + "\">";
    for (int line = 0; line < 200; ++line) {
      for (int i = 0; i < 76; ++i) doc += digits[rng() % 64];
      // XML requires parsers to report a carriage return and line feed as one line feed, so a line
      // counts as 77 characters although it takes 78 bytes.
      doc += "\r\n";
    }
    doc += "</picture>\n";
  }
  return doc + "</font>\n";
}

const std::string& Document(int which) {
  // The first call prepares all three documents, whichever one is asked for. The index is not
  // checked and must be 0 to 2.
  static const std::string docs[] = {Load("/usr/share/mime/packages/freedesktop.org.xml"),
                                     Load("/usr/share/xml/iso-codes/iso_639-3.xml"), Base64Document()};
  return docs[which];
}

struct Counts {
  int64_t elements = 0;
  int64_t attributes = 0;
  // Counts code points of text content; attribute values are copied but not added here.
  int64_t characters = 0;
};

void Report(benchmark::State& state, const Counts& c, size_t bytes) {
  state.counters["elements"] = static_cast<double>(c.elements);
  state.counters["attributes"] = static_cast<double>(c.attributes);
  state.counters["characters"] = static_cast<double>(c.characters);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// True means that the benchmark is already marked as skipped and the caller must return before its
// timing loop.
bool Skip(benchmark::State& state, const std::string& doc) {
  if (!doc.empty()) return false;
  state.SkipWithError("document not installed");
  return true;
}

void BM_ReadXml_Ours(benchmark::State& state) {
  const std::string& doc = Document(static_cast<int>(state.range(0)));
  if (Skip(state, doc)) return;
  Counts c;
  // The copy lives outside the loop, so its storage is reused and allocation soon drops out of the
  // measurement.
  std::vector<int32_t> copy;
  for (auto _ : state) {
    // Resetting per pass makes the reported counters describe one reading of the document, however
    // many iterations ran.
    c = {};
    // The stream, decoder and reader form a chain in which the later object is given a pointer to
    // the earlier one. They are declared in that order so that they are destroyed in reverse, the
    // reader first.
    gg::MemFile stream(reinterpret_cast<const uint8_t*>(doc.data()), doc.size());
    gg::ggXmlDecoder decoder(&stream);
    gg::ggXmlReader reader;
    reader.AttachDecoder(&decoder);
    // The reader is pulled one event at a time. An attribute arrives as an event of its own,
    // whereas expat hands over a whole list with the element. Other event kinds pass through
    // uncounted.
    for (int32_t e = reader.Next(); e != gg::ggXmlReader::kEndOfInput; e = reader.Next()) {
      const gg::ggString32& name = reader.Name();
      if (e == gg::ggXmlReader::kStartElement) {
        ++c.elements;
        copy.assign(name.Data(), name.Data() + name.Length());
      } else if (e == gg::ggXmlReader::kAttribute || e == gg::ggXmlReader::kText) {
        const gg::ggString32& value = reader.Value();
        if (e == gg::ggXmlReader::kAttribute) {
          ++c.attributes;
          copy.assign(name.Data(), name.Data() + name.Length());
        } else {
          c.characters += value.Length();
        }
        copy.assign(value.Data(), value.Data() + value.Length());
      }
      benchmark::DoNotOptimize(copy.data());
    }
  }
  Report(state, c, doc.size());
}

void BM_ReadXml_LibXml2(benchmark::State& state) {
  const std::string& doc = Document(static_cast<int>(state.range(0)));
  if (Skip(state, doc)) return;
  for (auto _ : state) {
    // The whole document becomes a tree, which is then freed, both within the timing. Nothing is
    // counted on this side, so Report gets empty Counts and its three counters show 0.
    // XML_PARSE_NONET forbids network access.
    xmlDocPtr tree = xmlReadMemory(doc.data(), static_cast<int>(doc.size()), "bench.xml", nullptr, XML_PARSE_NONET);
    benchmark::DoNotOptimize(tree);
    xmlFreeDoc(tree);
  }
  Report(state, {}, doc.size());
}

struct ExpatSink {
  // The element callback needs the parser to ask how many attributes were specified, but expat
  // passes it only the user data. The pointer is renewed in each iteration because the parser is.
  XML_Parser parser = nullptr;
  Counts counts;
  std::string copy;
};

int64_t CodePoints(const char* s, int len) {
  int64_t n = 0;
  // UTF-8 continuation bytes have 10 as their top bits and are skipped, so the two bytes C3 A9
  // count as one character. The counts still add up when expat delivers a text in several pieces.
  for (int i = 0; i < len; ++i) n += (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
  return n;
}

void BM_ReadXml_Expat(benchmark::State& state) {
  const std::string& doc = Document(static_cast<int>(state.range(0)));
  if (Skip(state, doc)) return;
  ExpatSink sink;
  for (auto _ : state) {
    sink.counts = {};
    XML_Parser parser = XML_ParserCreate(nullptr);
    sink.parser = parser;
    XML_SetUserData(parser, &sink);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char** attrs) {
          auto* s = static_cast<ExpatSink*>(data);
          ++s->counts.elements;
          s->copy.assign(name);
          // Defaults from the DTD follow the specified attributes; ours reports no defaults.
          const int specified = XML_GetSpecifiedAttributeCount(s->parser);
          // The list alternates names and values and ends with a null pointer, hence the step of
          // two.
          for (const XML_Char** a = attrs; *a != nullptr; a += 2) {
            // expat's count covers names and values separately. With two specified attributes and
            // one default it is 4, so the offsets 0 and 2 are counted and the default at 4 is not.
            if (a - attrs < specified) ++s->counts.attributes;
            s->copy.assign(a[0]);
            s->copy.assign(a[1]);
          }
        },
        [](void*, const XML_Char*) {});
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int len) {
      auto* s = static_cast<ExpatSink*>(data);
      s->counts.characters += CodePoints(text, len);
      // expat's text is not null-terminated, so the length has to be passed on.
      s->copy.assign(text, static_cast<size_t>(len));
    });
    // The final argument marks this as the last piece of input, which makes expat finish the
    // document within the call.
    XML_Parse(parser, doc.data(), static_cast<int>(doc.size()), 1);
    XML_ParserFree(parser);
  }
  Report(state, sink.counts, doc.size());
}

// ---- writing --------------------------------------------------------------------------------

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Also the least number of glyphs the typeface must have; MakeFont returns null for a smaller one.
constexpr int32_t kGlyphs = 3000;
constexpr int32_t kPairs = 5000;
constexpr int32_t kPpm = 64;

struct GreyFont {
  gg::ggPhotoGlyphManager photo;
  // Declared after photo, so it is destroyed first, while the manager that its shapes were
  // constructed with still exists.
  gg::ggFont font;
  GreyFont() { gg::RegisterStandardKinds(font, photo); }
};

// The font's first 3,000 glyphs at 64 ppm in 256 levels (black ink, the level as alpha), a
// Unicode value each (a private one for glyphs the font maps none to) and 5,000 kerning pairs.
// Null when the font is not installed.
std::unique_ptr<GreyFont> MakeFont(bool embedded) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0) return nullptr;
  if (FT_New_Face(library, kDejaVu, 0, &face) != 0 || face->num_glyphs < kGlyphs) {
    // FT_Done_FreeType also closes faces still open in the library, so a face rejected for having
    // too few glyphs needs no separate call.
    FT_Done_FreeType(library);
    return nullptr;
  }
  // A width of 0 tells FreeType to use the height for both directions.
  FT_Set_Pixel_Sizes(face, 0, kPpm);
  std::vector<uint32_t> codes(kGlyphs, 0);
  FT_UInt index = 0;
  // Walks the character map from code to glyph and keeps the first code that reaches a glyph.
  // FreeType signals the end of the map by setting the index to 0.
  for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index))
    if (index < kGlyphs && codes[index] == 0) codes[index] = static_cast<uint32_t>(c);
  auto out = std::make_unique<GreyFont>();
  const int32_t photoType = out->font.FindGlyphManagerIndex("photo");
  std::vector<gg::ggValue> maps;
  std::vector<std::string> names;
  for (int32_t g = 0; g < kGlyphs; ++g) {
    char name[64] = "";
    FT_Get_Glyph_Name(face, static_cast<FT_UInt>(g), name, sizeof name);
    // Glyphs without a name get one from their index, such as g12. The names serve as glyph ids,
    // picture names and the two sides of kerning pairs.
    names.push_back(name[0] ? std::string(name) : std::string("g").append(std::to_string(g)));
    // This reference, like the one to the image, holds only until the next emplace_back on its
    // vector, so it must not be kept beyond this round.
    gg::ggGlyphEntry& entry = out->font.glyphs.emplace_back();
    entry.id = names.back();
    gg::ggGlyphImage& image = entry.images.emplace_back();
    image.id = "bitmap";
    image.type = photoType;
    auto shape = std::make_unique<gg::ggPhotoGlyph>(out->photo);
    shape->ppm = kPpm;
    // If a glyph fails to load, its entry stays in the font with a shape that has no picture, so
    // the number of glyphs doesn't change.
    if (FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_RENDER) == 0) {
      const FT_GlyphSlot slot = face->glyph;
      const FT_Bitmap& bm = slot->bitmap;
      shape->bboxX = slot->bitmap_left;
      // bitmap_top measures from the baseline up to the top row, and subtracting the height gives
      // the lower edge. A top of 47 with 60 rows gives -13, a glyph reaching below the baseline.
      shape->bboxY = slot->bitmap_top - static_cast<int32_t>(bm.rows);
      shape->bboxWidth = static_cast<int32_t>(bm.width);
      shape->bboxHeight = static_cast<int32_t>(bm.rows);
      // FreeType gives the advance in 1/64 pixel, so 2,560 becomes 40; a fraction is dropped.
      shape->deltaX = static_cast<int32_t>(slot->advance.x >> 6);
      // Blank glyphs such as the space have no bitmap and get no picture. Shape then leaves out
      // the picture attribute.
      if (bm.width > 0 && bm.rows > 0) {
        const std::string pictureName =
            embedded ? entry.id : std::string("pictures/").append(entry.id).append(".png");
        shape->picture = out->photo.AddPicture(pictureName, embedded);
        gg::ggPhotoImage& picture = out->photo.pictures[static_cast<size_t>(shape->picture)];
        // Pixels are filled in for embedded pictures alone. In the other mode the font carries
        // just a file name, and no picture file is written here.
        if (embedded) {
          std::vector<uint32_t> argb(size_t{bm.width} * bm.rows);
          // Each grey level moves into the top byte and the colour bytes stay 0: level 200 becomes
          // 0xC8000000. Source rows are stepped by pitch, which may be larger than the width.
          for (unsigned r = 0; r < bm.rows; ++r)
            for (unsigned c = 0; c < bm.width; ++c)
              argb[size_t{r} * bm.width + c] = uint32_t{bm.buffer[r * static_cast<unsigned>(bm.pitch) + c]} << 24;
          picture.pixels.Assign(static_cast<int32_t>(bm.width), static_cast<int32_t>(bm.rows), argb.data());
          picture.status = gg::ggPhotoImage::kPresent;
        }
      }
    }
    image.shape = std::move(shape);
    auto map = std::make_unique<gg::ggUnicodeMap>();
    map->id = entry.id;
    const uint32_t code = codes[static_cast<size_t>(g)];
    // 0xF0000 begins a private use plane of Unicode. Adding the glyph index gives unmapped glyphs
    // different values, such as 0xF0005 for glyph 5.
    map->unicode = code != 0 ? static_cast<int32_t>(code) : 0xF0000 + g;
    maps.emplace_back().object = std::move(map);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  std::vector<gg::ggValue> pairs;
  std::mt19937 rng(11);
  for (int32_t i = 0; i < kPairs; ++i) {
    auto pair = std::make_unique<gg::ggKerningPair>();
    pair->left = names[rng() % kGlyphs];
    pair->right = names[rng() % kGlyphs];
    // Values run from -200 to -1. Zero can't occur, so Items writes the x attribute for each of
    // these pairs.
    pair->x = -static_cast<int32_t>(rng() % 200) - 1;
    pairs.emplace_back().object = std::move(pair);
  }
  // The position in globals is the order in which Items writes the arrays.
  out->font.globals.emplace_back().SetArray("unicode", gg::ggObject, std::move(maps));
  out->font.globals.emplace_back().SetArray("kerning", gg::ggObject, std::move(pairs));
  return out;
}

GreyFont* Font(bool embedded) {
  // The first call builds both variants, even if one mode is run. A null entry means the typeface
  // could not be used, and WriteFont checks for it.
  static std::unique_ptr<GreyFont> fonts[2] = {MakeFont(false), MakeFont(true)};
  return fonts[embedded ? 1 : 0].get();
}

// The reference's PNG: libpng with the settings our writer uses, into memory.
void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  // libpng hands back the string pointer that EncodePng registered with png_set_write_fn.
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}
// Empty but needed: given a null flush function, libpng would fall back to its stdio one and treat
// the string pointer as a FILE.
void PngFlush(png_structp) {}

bool EncodePng(const gg::ggPixelBuffer& pixels, std::string& out, std::vector<png_bytep>& rows) {
  out.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A failure of either create call ends here, since info stays null when png is. The destroy
  // function accepts a null png.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // The row table belongs to the caller. That lets its storage serve many pictures, and no vector
  // destructor is bypassed when libpng jumps out on an error.
  rows.resize(static_cast<size_t>(pixels.height));
  for (int32_t y = 0; y < pixels.height; ++y)
    rows[static_cast<size_t>(y)] = reinterpret_cast<png_bytep>(
        const_cast<uint32_t*>(pixels.pixels.data() + size_t(y) * static_cast<size_t>(pixels.width)));
  bool ok = false;
  // libpng reports errors by jumping back to this point with a nonzero value. ok is set after the
  // last write call, so a jump leaves it false and the structures are still freed below.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width), static_cast<png_uint_32>(pixels.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // On a little-endian machine a pixel 0x80112233 lies in memory as 33 22 11 80, which is blue
    // first. This makes libpng swap to the red-first order of PNG, and it must be set before the
    // image is written.
    png_set_bgr(png);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  return ok;
}

void Base64Lines(const std::string& bytes, std::string& out) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // 54 bytes make a line of 72 digits. As 54 is a multiple of 3, padding can occur only in the
  // last group of the last line. Text is appended to out, which keeps what the caller put there.
  for (size_t line = 0; line < bytes.size(); line += 54) {
    const size_t end = std::min(bytes.size(), line + 54);
    for (size_t i = line; i < end; i += 3) {
      const size_t k = std::min<size_t>(3, end - i);
      // Up to three bytes fill a 24-bit group from the top, and missing ones stay 0. The single
      // byte 4D gives the digit values 19 and 16, so the result is TQ==.
      uint32_t group = uint32_t{static_cast<uint8_t>(bytes[i])} << 16;
      if (k > 1) group |= uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 8;
      if (k > 2) group |= static_cast<uint8_t>(bytes[i + 2]);
      out += digits[group >> 18 & 63];
      out += digits[group >> 12 & 63];
      out += k > 1 ? digits[group >> 6 & 63] : '=';
      out += k > 2 ? digits[group & 63] : '=';
    }
    out += '\n';
  }
}

// libxml2's strings are unsigned char, so the pointer type is all that changes; no conversion or
// copy takes place.
const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

void IntAttribute(xmlTextWriterPtr w, const char* name, int32_t value) {
  // The longest value, -2147483648, needs 12 bytes with its terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  xmlTextWriterWriteAttribute(w, X(name), X(text));
}

void EmptyElement(xmlTextWriterPtr w, const char* name) {
  xmlTextWriterStartElement(w, X(name));
  // The empty text closes the start tag, so the element ends with a separate end tag instead of
  // the short form.
  xmlTextWriterWriteString(w, X(""));
  xmlTextWriterEndElement(w);
}

void Items(xmlTextWriterPtr w, const gg::ggItemList& items) {
  for (const gg::ggDataItem& item : items) {
    xmlTextWriterStartElement(w, X(item.Name().c_str()));
    xmlTextWriterWriteAttribute(w, X("type"), X("array"));
    const gg::ggDataObject* first = item.Count() > 0 ? item.Value(0)->object.get() : nullptr;
    // The first object names the subtype for the whole array, so arrays are expected to hold one
    // kind. An empty array falls back to map_unicode.
    xmlTextWriterWriteAttribute(w, X("subtype"), X(first ? first->TypeName() : "map_unicode"));
    for (int32_t i = 0; i < item.Count(); ++i) {
      const gg::ggDataObject* object = item.Value(i)->object.get();
      // The object's actual type picks the element to write. Kinds other than these two are passed
      // over without output.
      if (const auto* map = dynamic_cast<const gg::ggUnicodeMap*>(object)) {
        xmlTextWriterStartElement(w, X("map"));
        xmlTextWriterWriteAttribute(w, X("id"), X(map->id.c_str()));
        IntAttribute(w, "unc", map->unicode);
        xmlTextWriterEndElement(w);
      } else if (const auto* pair = dynamic_cast<const gg::ggKerningPair*>(object)) {
        xmlTextWriterStartElement(w, X("pair"));
        xmlTextWriterWriteAttribute(w, X("left"), X(pair->left.c_str()));
        xmlTextWriterWriteAttribute(w, X("right"), X(pair->right.c_str()));
        if (pair->x != 0) IntAttribute(w, "x", pair->x);
        xmlTextWriterEndElement(w);
      }
    }
    xmlTextWriterEndElement(w);
  }
}

void Shape(xmlTextWriterPtr w, const GreyFont& f, const gg::ggPhotoGlyph& shape) {
  xmlTextWriterStartElement(w, X("shape"));
  // A negative index means no picture. Otherwise the attribute's name tells the reader whether the
  // picture is stored in the document or outside it.
  if (shape.picture >= 0) {
    const gg::ggPhotoImage& p = f.photo.pictures[static_cast<size_t>(shape.picture)];
    xmlTextWriterWriteAttribute(w, X(p.embedded ? "embedded" : "system"), X(p.name.c_str()));
  }
  xmlTextWriterStartElement(w, X("ppm"));
  IntAttribute(w, "int", shape.ppm);
  xmlTextWriterEndElement(w);
  xmlTextWriterStartElement(w, X("bbox"));
  IntAttribute(w, "x", shape.bboxX);
  IntAttribute(w, "y", shape.bboxY);
  IntAttribute(w, "width", shape.bboxWidth);
  IntAttribute(w, "height", shape.bboxHeight);
  xmlTextWriterEndElement(w);
  xmlTextWriterStartElement(w, X("base"));
  IntAttribute(w, "x", shape.baseX);
  IntAttribute(w, "y", shape.baseY);
  xmlTextWriterEndElement(w);
  xmlTextWriterStartElement(w, X("delta"));
  IntAttribute(w, "x", shape.deltaX);
  IntAttribute(w, "y", shape.deltaY);
  xmlTextWriterEndElement(w);
  xmlTextWriterEndElement(w);
}

// The same document through libxml2's writer, indented, into memory.
std::string WriteWithLibXml2(const GreyFont& f) {
  xmlBufferPtr buffer = xmlBufferCreate();
  xmlTextWriterPtr w = xmlNewTextWriterMemory(buffer, 0);
  xmlTextWriterSetIndent(w, 1);
  xmlTextWriterStartDocument(w, nullptr, "UTF-8", nullptr);
  xmlTextWriterStartElement(w, X("GgF"));
  xmlTextWriterWriteAttribute(w, X("version"), X("1.0"));
  // Header, globals, glyphs and data follow one another as children of the root, and the pictures
  // that shapes refer to by name come last.
  EmptyElement(w, "header");
  xmlTextWriterStartElement(w, X("globals"));
  Items(w, f.font.globals);
  xmlTextWriterEndElement(w);
  xmlTextWriterStartElement(w, X("glyphs"));
  for (const gg::ggGlyphEntry& glyph : f.font.glyphs) {
    xmlTextWriterStartElement(w, X("glyph"));
    xmlTextWriterWriteAttribute(w, X("id"), X(glyph.id.c_str()));
    for (const gg::ggGlyphImage& image : glyph.images) {
      xmlTextWriterStartElement(w, X("image"));
      xmlTextWriterWriteAttribute(w, X("id"), X(image.id.c_str()));
      xmlTextWriterWriteAttribute(w, X("type"), X("photo"));
      // The unchecked cast relies on MakeFont, which gives each image a ggPhotoGlyph. A font with
      // another kind of shape, or with none, must not be passed in.
      Shape(w, f, static_cast<const gg::ggPhotoGlyph&>(*image.shape));
      xmlTextWriterEndElement(w);
    }
    xmlTextWriterEndElement(w);
  }
  xmlTextWriterEndElement(w);
  xmlTextWriterStartElement(w, X("data"));
  xmlTextWriterStartElement(w, X("photo"));
  xmlTextWriterWriteString(w, X(""));
  // These buffers are declared outside the loop so that their storage carries over from picture to
  // picture.
  std::string png, text;
  std::vector<png_bytep> rows;
  for (const gg::ggPhotoImage& p : f.photo.pictures) {
    // In the mode with outside pictures this skips each one, so the photo element is written
    // without images.
    if (!p.embedded || p.pixels.Empty() || !EncodePng(p.pixels, png, rows)) continue;
    xmlTextWriterStartElement(w, X("image"));
    xmlTextWriterWriteAttribute(w, X("id"), X(p.name.c_str()));
    // Assignment drops the previous picture's text before the mail-style header is built. A blank
    // line separates the header from the base64 lines.
    text = "\nContent-Type: image/png; charset=US-ASCII; name=";
    text.append(p.name).append("\nContent-transfer-encoding: base64\n\n");
    Base64Lines(png, text);
    xmlTextWriterWriteString(w, X(text.c_str()));
    xmlTextWriterEndElement(w);
  }
  xmlTextWriterEndDocument(w);  // closes every open element
  // Freeing the writer flushes what it still holds into the buffer, so it has to happen before the
  // content is copied out. The buffer is freed separately afterwards.
  xmlFreeTextWriter(w);
  std::string out(reinterpret_cast<const char*>(xmlBufferContent(buffer)), static_cast<size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  return out;
}

// Our writer's bytes for the font a document reads as: equal for two documents that make
// equal fonts.
std::string Reread(const std::string& document) {
  // Reading goes into a fresh font, so nothing left from an earlier document can hide a
  // difference. A failed read gives an empty string.
  GreyFont read;
  if (!gg::ReadFontFromBytes(read.font, document)) return {};
  return gg::WriteFontToString(read.font);
}

bool SameFonts(GreyFont& f, bool embedded, benchmark::State& state) {
  // 0 means not compared yet, 1 equal and -1 different or failed, with one entry per picture mode.
  // The library may call a benchmark function several times to settle its iteration count, and
  // this avoids repeating the costly comparison.
  static int checked[2] = {0, 0};
  int& done = checked[embedded ? 1 : 0];
  if (done == 0) {
    try {
      const std::string ours = Reread(gg::WriteFontToString(f.font));
      // Both documents go through the same read and rewrite, so differences in layout between the
      // writers don't matter. The emptiness test is needed because two failed reads would compare
      // as equal.
      done = !ours.empty() && ours == Reread(WriteWithLibXml2(f)) ? 1 : -1;
    } catch (const std::exception&) {
      done = -1;
    }
  }
  if (done > 0) return true;
  state.SkipWithError("the two documents do not read as the same font");
  return false;
}

template <typename Write>
void WriteFont(benchmark::State& state, bool embedded, Write write) {
  GreyFont* f = Font(embedded);
  // Both checks come before the timing loop, so building the fonts and comparing the outputs are
  // not measured.
  if (!f) return state.SkipWithError("DejaVu Sans is not installed");
  if (!SameFonts(*f, embedded, state)) return;
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string doc = write(*f);
    // Throughput is based on the size of this writer's own output, and the two writers may lay out
    // the same font in different numbers of bytes.
    bytes = doc.size();
    benchmark::DoNotOptimize(doc.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// These wrappers give both writers the same signature, so WriteFont can time them with one loop.
std::string WriteOurs(GreyFont& f) { return gg::WriteFontToString(f.font); }
std::string WriteReference(GreyFont& f) { return WriteWithLibXml2(f); }

void BM_WriteGreyglyph_Ours(benchmark::State& state) { WriteFont(state, false, WriteOurs); }
void BM_WriteGreyglyph_LibXml2(benchmark::State& state) { WriteFont(state, false, WriteReference); }
// With embedded pictures the time also covers PNG compression and base64, not just the XML.
void BM_WriteGreyglyphPng_Ours(benchmark::State& state) { WriteFont(state, true, WriteOurs); }
void BM_WriteGreyglyphPng_LibXml2(benchmark::State& state) { WriteFont(state, true, WriteReference); }

// 0 freedesktop.org.xml, 1 iso_639-3.xml, 2 ten megabytes of base64 texts.
BENCHMARK(BM_ReadXml_Ours)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
// DenseRange runs the document indexes 0, 1 and 2, the valid range of Document.
BENCHMARK(BM_ReadXml_LibXml2)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadXml_Expat)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_WriteGreyglyph_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteGreyglyph_LibXml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteGreyglyphPng_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteGreyglyphPng_LibXml2)->Unit(benchmark::kMillisecond);

}  // namespace
