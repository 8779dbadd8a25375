// Reads a font (the first byte chooses how far) with the photo kind and both object kinds
// registered. Whatever reads is written, and the written file reads and writes back the same.

#include "fuzz_check.h"
#include "greyglyph/font.h"
#include "greyglyph/gg_error.h"
#include "greyglyph/kerning.h"
#include "greyglyph/photo_glyph.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

struct Registered {
  gg::ggPhotoGlyphManager photo;
  gg::ggFont font;
  Registered() { gg::RegisterStandardKinds(font, photo); }
};

// The font written, or empty when writing refuses it with a coded error.
bool WriteOrRefuse(gg::ggFont& font, std::string& out) {
  try {
    out = gg::WriteFontToString(font);
    return true;
  } catch (const gg::error& e) {
    Check(e.Code() == gg::ErrCode::kBadValue);
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const int32_t mode = data[0] % 3;
  Registered first;
  try {
    gg::ReadFontFromBytes(first.font, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), mode);
  } catch (const gg::error& e) {
    Check(e.Code() > 0);
    return 0;
  }
  std::string written;
  if (!WriteOrRefuse(first.font, written)) return 0;
  Registered second;
  try {
    Check(gg::ReadFontFromBytes(second.font, written));
  } catch (const gg::error&) {
    Check(false);
  }
  std::string again;
  Check(WriteOrRefuse(second.font, again));
  Check(again == written);
  return 0;
}
