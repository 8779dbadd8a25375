// Feeds bytes to the CFF reader: two length bytes, that many bytes of an 'fvar' table (none
// for 0), then the "CFF " table, each read into a fresh font. Whatever the bytes, the reader
// answers 0 or one of its codes, and a font it finished holds a glyph or a hole per charstring.

#include "../fuzz_check.h"
#include "foundation/ttf_file.h"
#include "opentype/cff_reader.h"
#include "outlinefont/font/font.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t fvarLength = std::min<size_t>(size_t{data[0]} << 8 | data[1], size - 2);
  std::vector<uint8_t> bytes(data + 2, data + size);
  TTF_FILE_RAM file(bytes.data(), static_cast<int32_t>(bytes.size()));
  FONT font(1);
  CFF_READER reader;
  if (fvarLength) {
    const int32_t r = reader.ReadFvar(&file, 0, &font, static_cast<int32_t>(fvarLength));
    Check(r == 0 || r == kCffBadData);
  }
  const int32_t length = static_cast<int32_t>(bytes.size() - fvarLength);
  const int32_t r = reader.ReadCFF(&file, static_cast<int32_t>(fvarLength), &font, nullptr, nullptr, length);
  Check(r == 0 || (r <= -101 && r >= -112) || (r <= -200 && r >= -207));
  if (r == 0) {
    for (int32_t g = 0; g < font.GlyphCount(); ++g)
      if (const GLYPH* glyph = font.GetGlyph(g)) Check(glyph->Masters() == reader.masters);
  }
  return 0;
}
