/*
 * Keeps XML elements in memory as flat event lists and writes them back, and offers the small
 * steps for moving through a ggXmlReader. All of it works on the reader's single stream of events,
 * so each function depends on where the one before stopped. An event that belongs to the caller is
 * pushed back, which lets ReadEvents stop before an end that RequireEnd then consumes. Names and
 * values are converted to 16-bit strings as they are stored.
 */
#include "greyglyph/unknown_element.h"

#include "foundation/text_utils.h"
#include "greyglyph/gg_error.h"
#include "greyglyph/xml_reader.h"
#include "greyglyph/xml_writer.h"
#include "platform/core/code_page.h"

#include <algorithm>
#include <climits>

namespace gg {

namespace {

ggString16 To16(const ggString32& s) {
  ggString16 out;
  out.AssignCodes(s.Data());
  return out;
}

}  // namespace

std::string To8Bit(const ggString32& text) {
  const ggString16 units = To16(text);
  // The first call only measures; the second fills a buffer with one spare byte, which is cut off
  // afterwards.
  const int32_t n = Utf16ToUtf8(units.Data(), nullptr);
  std::string utf8(static_cast<size_t>(n) + 1, '\0');
  Utf16ToUtf8(units.Data(), utf8.data());
  utf8.resize(static_cast<size_t>(n));
  return plat::Utf8ToCp1252(utf8);
}

// Attributes and text on the way are dropped. The end is pushed back so that the caller can still
// consume it as its own.
bool SkipToStart(ggXmlReader& reader) {
  for (;;) {
    const int32_t e = reader.Next();
    if (e == ggXmlReader::kStartElement) return true;
    if (e == ggXmlReader::kEndElement || e == ggXmlReader::kEndOfInput) {
      reader.PushBack();
      return false;
    }
  }
}

void RequireStart(ggXmlReader& reader) {
  if (!reader.NextStartElement()) throw error(ErrCode::kMissingElement);
}

void RequireEnd(ggXmlReader& reader, int32_t code) {
  if (reader.Next() != ggXmlReader::kEndElement) throw error(code);
}

void RequireEndOf(ggXmlReader& reader, const char* name) {
  int32_t e = reader.Next();
  // Only one text event is tolerated; a second event other than the right end raises the error.
  if (e == ggXmlReader::kText) e = reader.Next();
  if (e != ggXmlReader::kEndElement || !reader.Name().Equals(name)) throw error(ErrCode::kBadEnd);
}

void ReadEvents(ggEventList& list, ggXmlReader& reader) {
  list.clear();
  int32_t depth = 0;
  for (;;) {
    const int32_t e = reader.Next();
    ggXmlEvent event;
    event.type = e;
    switch (e) {
      case ggXmlReader::kStartElement:
        event.name = To16(reader.Name());
        ++depth;
        break;
      case ggXmlReader::kEndElement:
        // At depth 0 the end belongs to the enclosing element, not to the list. Ends of nested
        // elements are recorded, so starts and ends in the list balance.
        if (depth == 0) {
          reader.PushBack();
          return;
        }
        event.name = To16(reader.Name());
        --depth;
        break;
      case ggXmlReader::kAttribute:
        event.name = To16(reader.Name());
        event.value = To16(reader.Value());
        break;
      case ggXmlReader::kText:
        event.value = To16(reader.Value());
        break;
      case ggXmlReader::kEndOfInput:
        // The reader itself reports a document that ends inside an element; this one ended.
        reader.PushBack();
        return;
      default:
        // Continues the outer loop, so events of other types are not stored.
        continue;
    }
    list.push_back(std::move(event));
  }
}

// Ends are written without their names: the writer closes whatever is open, so the list must be
// balanced, as ReadEvents leaves it.
void WriteEvents(const ggEventList& list, ggXmlWriter& writer) {
  for (const ggXmlEvent& e : list) {
    switch (e.type) {
      case ggXmlReader::kStartElement: writer.BeginElementW(e.name.Data()); break;
      case ggXmlReader::kEndElement: writer.EndElement(); break;
      case ggXmlReader::kAttribute: writer.AddAttributeW(e.name.Data(), e.value.Data()); break;
      case ggXmlReader::kText: writer.WriteTextW(e.value.Data(), e.value.UnitCount()); break;
      default: break;
    }
  }
}

void ggUnknownElement::Read(ggXmlReader& reader) {
  RequireStart(reader);
  name = To16(reader.Name());
  ReadEvents(content, reader);
  RequireEnd(reader, ErrCode::kBadEnd);
}

void ggUnknownElement::Write(ggXmlWriter& writer) const {
  writer.BeginElementW(name.Data());
  WriteEvents(content, writer);
  writer.EndElement();
}

void SkipElement(ggXmlReader& reader) {
  // Starts at one for the element whose start the caller has already read.
  int32_t count = 1;
  for (;;) {
    const int32_t e = reader.Next();
    if (e == ggXmlReader::kEndOfInput) return;
    if (e == ggXmlReader::kStartElement) ++count;
    if (e == ggXmlReader::kEndElement && --count == 0) return;
  }
}

bool ReadIntValue(ggXmlReader& reader, int32_t* out) {
  const ggString32& value = reader.Value();
  // The limit leaves room for the terminating zero in text. On every false, *out keeps its old
  // value.
  if (value.Length() == 0 || value.Length() >= 256) return false;
  char text[256];
  value.ToAscii(text);
  const char* p = text;
  int64_t v = 0;
  // Anything left after the digits refuses the whole value. A scanned 3000000000 is accepted and
  // stored as 2147483647.
  if (!ScanInteger(p, 10, v) || *p != 0) return false;
  *out = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  return true;
}

}  // namespace gg
