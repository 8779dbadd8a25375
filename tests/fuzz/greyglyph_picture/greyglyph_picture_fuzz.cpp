// Feeds a picture element's text to the MIME reader line by line, as the picture reader does,
// then decodes what came out as PNG. A picture that decodes must encode, and read back through
// a MIME part of our own, to the same pixels.

#include "fuzz_check.h"
#include "greyglyph/png_picture.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace {

std::vector<uint8_t> ReadPart(std::string_view text) {
  gg::ggMimeReader reader;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    if (reader.FeedLine(line) != 0) break;
  }
  return reader.Output();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::vector<uint8_t> png = ReadPart({reinterpret_cast<const char*>(data), size});
  gg::MemFile in(png.data(), png.size());
  int32_t width = -1, height = -1;
  std::vector<uint32_t> pixels;
  if (!gg::DecodePngStream(in, width, height, pixels)) {
    Check(pixels.empty());
    return 0;
  }
  Check(width > 0 && height > 0 && pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height));
  if (pixels.size() > 1000000) return 0;
  gg::MemFile out;
  Check(gg::EncodePngStream(out, width, height, pixels.data()));
  const std::string_view written = out.Written();
  gg::ggMimeWriter writer(reinterpret_cast<const uint8_t*>(written.data()), written.size(), "fuzz");
  std::string part;
  while (const char* line = writer.NextLine()) (part += line) += "\r\n";
  const std::vector<uint8_t> again = ReadPart(part);
  Check(std::string_view(reinterpret_cast<const char*>(again.data()), again.size()) == written);
  gg::MemFile back(again.data(), again.size());
  int32_t w2 = 0, h2 = 0;
  std::vector<uint32_t> pixels2;
  Check(gg::DecodePngStream(back, w2, h2, pixels2));
  Check(w2 == width && h2 == height && pixels2 == pixels);
  return 0;
}
