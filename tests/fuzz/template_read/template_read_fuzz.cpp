// Feeds bytes to the template file reader. A file it accepts must write again, and read back
// from what it wrote as the same bytes; its glyphs must go into cells.

#include <cstdint>
#include <vector>

#include "../fuzz_check.h"
#include "fontfiles/type1/template_font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  STemplateFont font;
  if (!font.Read(data, size)) return 0;
  uint8_t cell[CTemplateStore::kCellBytes];
  for (const TEMPLATEGLYPH& g : font.glyphs)
    PlaceGlyphInCell(g.width, g.height, g.bytesPerRow, g.yOffset, g.rows, cell);
  const std::vector<uint8_t> written = font.Write();
  STemplateFont again;
  Check(again.Read(written.data(), written.size()));
  Check(again.Write() == written);
  return 0;
}
