// Whether items read back are the items written: names, types, flags and every value. A file
// has one form for a null and an empty text, so those two count as the same; objects are
// compared by their type and the element they write.
#pragma once

#include "greyglyph/data_item.h"
#include "greyglyph/font.h"
#include "greyglyph/png_picture.h"
#include "greyglyph/xml_writer.h"

#include <cmath>
#include <string>

namespace ggtest {

inline std::string ObjectText(const gg::ggDataObject* object, gg::ggFont& font) {
  if (object == nullptr) return "null";
  gg::MemFile out;
  gg::ggXmlWriter writer(out);
  object->Write(writer, font);
  return std::string(object->TypeName()) + " " + std::string(out.Written());
}

inline bool SameValue(int32_t type, const gg::ggValue& a, const gg::ggValue& b, gg::ggFont& font) {
  using namespace gg;
  switch (type) {
    case ggVoid: return true;
    case ggFloat:
    case ggDouble:
      if (std::isnan(a.real)) return std::isnan(b.real);
      return a.real == b.real && std::signbit(a.real) == std::signbit(b.real);
    case ggStringType: return a.text.value_or("") == b.text.value_or("");
    case ggWString: return a.wtext.value_or(u"") == b.wtext.value_or(u"");
    case ggUString: return a.utext.value_or(U"") == b.utext.value_or(U"");
    case ggRawData: return a.raw == b.raw;
    case ggObject: return ObjectText(a.object.get(), font) == ObjectText(b.object.get(), font);
    default: return a.integer == b.integer;
  }
}

// Empty when both lists hold the same items, else the first difference.
inline std::string ItemsDiffer(const gg::ggItemList& written, const gg::ggItemList& read, gg::ggFont& font) {
  if (written.size() != read.size())
    return std::to_string(written.size()) + " items written, " + std::to_string(read.size()) + " read";
  for (size_t i = 0; i < written.size(); ++i) {
    const gg::ggDataItem& a = written[i];
    const gg::ggDataItem& b = read[i];
    const std::string at = "item " + std::to_string(i) + " \"" + a.NameUtf8() + "\": ";
    if (a.Name() != b.Name() || a.NameUtf8() != b.NameUtf8()) return at + "read as \"" + b.NameUtf8() + "\"";
    if (a.Type() != b.Type() || a.IsArray() != b.IsArray() || a.Vital() != b.Vital())
      return at + "type " + std::to_string(b.Type()) + (b.IsArray() ? " array" : "") + (b.Vital() ? " vital" : "");
    if (a.Count() != b.Count()) return at + std::to_string(b.Count()) + " values read";
    for (int32_t k = 0; k < a.Count(); ++k)
      if (!SameValue(a.Type(), *a.Value(k), *b.Value(k), font)) return at + "value " + std::to_string(k) + " differs";
  }
  return {};
}

// The same over a font's sections and every glyph's and image's information.
inline std::string FontItemsDiffer(gg::ggFont& written, gg::ggFont& read) {
  std::string d = ItemsDiffer(written.header, read.header, written);
  if (d.empty()) d = ItemsDiffer(written.globals, read.globals, written);
  if (d.empty() && written.glyphs.size() != read.glyphs.size()) d = "glyph count";
  for (size_t g = 0; d.empty() && g < written.glyphs.size(); ++g) {
    const gg::ggGlyphEntry& a = written.glyphs[g];
    const gg::ggGlyphEntry& b = read.glyphs[g];
    d = ItemsDiffer(a.info, b.info, written);
    if (d.empty() && a.images.size() != b.images.size()) d = "image count";
    for (size_t i = 0; d.empty() && i < a.images.size(); ++i) d = ItemsDiffer(a.images[i].info, b.images[i].info, written);
    if (!d.empty()) d = "glyph " + std::to_string(g) + ": " + d;
  }
  return d;
}

}  // namespace ggtest
