// Elements the Greyglyph readers do not know, kept as flat event lists that can be written
// back, and the small reader operations every Greyglyph reader shares.
#pragma once

#include "greyglyph/gg_string.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gg {

class ggXmlReader;
class ggXmlWriter;

struct ggXmlEvent {
  int32_t type = 0;  // 1 start, 2 end, 4 attribute, 5 text
  ggString16 name;
  ggString16 value;
};

using ggEventList = std::vector<ggXmlEvent>;

// The content of the element whose start was just read, up to (not including) its end.
void ReadEvents(ggEventList& list, ggXmlReader& reader);
void WriteEvents(const ggEventList& list, ggXmlWriter& writer);

struct ggUnknownElement {
  int32_t position = 0;
  ggString16 name;
  ggEventList content;

  void Read(ggXmlReader& reader);
  void Write(ggXmlWriter& writer) const;
};

// Consumes everything up to and including the end of the element whose start was just read.
void SkipElement(ggXmlReader& reader);
// The reader's current value as a decimal int32, saturating; false for anything else.
bool ReadIntValue(ggXmlReader& reader, int32_t* out);

// Code points as code page 1252 text ('?' for what it lacks).
std::string To8Bit(const ggString32& text);
// Skips events up to a start element; false (the event pushed back) at an end or the input's end.
bool SkipToStart(ggXmlReader& reader);
// Skips events up to a start element; raises 4112 at an end or the input's end.
void RequireStart(ggXmlReader& reader);
// The next event must be an end element, else the code is raised.
void RequireEnd(ggXmlReader& reader, int32_t code);
// Skips one text event, then requires the end of the named element (else 4114).
void RequireEndOf(ggXmlReader& reader, const char* name);

}  // namespace gg
