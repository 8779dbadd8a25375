// The first byte chooses: even ("0"), the rest is URI texts, one a line, each parsed, normalised,
// resolved against the others and composed; odd ("1"), the rest is an external entity file. Either
// ends in a result or a coded error.

#include "fuzz_check.h"
#include "greyglyph/external_entity.h"
#include "greyglyph/gg_error.h"
#include "greyglyph/gg_uri.h"
#include "greyglyph/png_picture.h"
#include "greyglyph/xml_decoder.h"
#include "greyglyph/xml_scanner.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

void Uris(const uint8_t* data, size_t size) {
  std::vector<std::string> texts;
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= text.size() && texts.size() < 16) {
    const size_t end = text.find('\n', start);
    texts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  for (const std::string& t : texts) {
    gg::ggUri u(t);
    const std::string composed = u.GetText();
    // Composing again what was composed changes nothing.
    Check(gg::ggUri(composed).GetText() == composed);
    u.Normalize();
    u.GetText();
    for (const std::string& r : texts) {
      gg::ggUri result;
      u.Resolve(result, r).GetText();
    }
  }
}

void Entity(const uint8_t* data, size_t size) {
  gg::MemFile stream(data, size);
  gg::ggXmlDecoder decoder(&stream);
  gg::ggXmlEntity entry;
  try {
    gg::LoadEntityText(entry, decoder);
    Check(entry.hasText);
  } catch (const gg::error& e) {
    Check(e.Code() > 0 && !entry.hasText);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 16)) return 0;
  if (data[0] % 2 == 0) {
    Uris(data + 1, size - 1);
  } else {
    Entity(data + 1, size - 1);
  }
  return 0;
}
