// Reads a document to its end or its error. Whatever it holds, the reader ends with a coded
// error or a balanced run of start and end events, and reads it the same way twice.

#include "fuzz_check.h"
#include "greyglyph/gg_error.h"
#include "greyglyph/png_picture.h"
#include "greyglyph/xml_decoder.h"
#include "greyglyph/xml_reader.h"

#include <cstdint>
#include <string>

namespace {

std::string Read(const uint8_t* data, size_t size) {
  gg::MemFile stream(data, size);
  gg::ggXmlDecoder decoder(&stream);
  gg::ggXmlReader reader;
  reader.AttachDecoder(&decoder);
  std::string trace;
  int32_t depth = 0;
  try {
    for (;;) {
      const int32_t e = reader.Next();
      trace += std::to_string(e) + ":" + std::to_string(reader.Name().Length()) + ",";
      if (e == gg::ggXmlReader::kStartElement) ++depth;
      if (e == gg::ggXmlReader::kEndElement) --depth;
      Check(depth >= 0 && depth <= gg::ggXmlReader::kMaxDepth);
      if (e == gg::ggXmlReader::kStartElement || e == gg::ggXmlReader::kAttribute) Check(reader.Name().Length() > 0);
      if (e == gg::ggXmlReader::kEndOfInput) {
        Check(depth == 0);
        Check(reader.Next() == gg::ggXmlReader::kEndOfInput);
        return trace;
      }
    }
  } catch (const gg::error& e) {
    Check(e.Code() > 0 && e.Line() >= 1 && e.Column() >= 0);
    return trace + "E" + std::to_string(e.Code());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Check(Read(data, size) == Read(data, size));
  return 0;
}
