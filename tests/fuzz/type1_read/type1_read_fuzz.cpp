// Feeds bytes to the Type 1 reader as a whole font file, to its font-name scan, and to the
// charstring interpreter as one charstring. The encodings are those the program scans at
// start-up, so that seac glyphs become composites as in the program.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "../fuzz_check.h"
#include "engine/glyph/glyph.h"
#include "fontfiles/type1/t1_reader.h"
#include "foundation/ttf_file.h"
#include "outlinefont/font/font.h"
#include "outlinefont/tables/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool scanned = [] {
    ScanEncodingFolders();
    ENCODING standard;
    return GetEncodingList().GetById(standard, 2, false);
  }();
  Check(scanned);
  std::vector<uint8_t> bytes(data, data + size);
  void* block = bytes.empty() ? nullptr : bytes.data();
  {
    TTF_FILE_RAM file(block, static_cast<int32_t>(bytes.size()));
    T1READER reader(&file);
    FONT* font = nullptr;
    const int32_t ok = reader.ReadFont(&font, nullptr, 0);
    Check((ok != 0) == (font != nullptr));
    if (font) {
      for (int32_t i = 0; i < font->GlyphCount(); ++i) {
        GLYPH* g = font->GetGlyph(i);
        Check(g != nullptr);
        for (int32_t c = 0; c < g->ComponentCount(); ++c) {
          const int32_t index = g->Component(c)->glyphIndex;
          Check(index >= 0 && index < font->GlyphCount());
          // Components are plain glyphs: no glyph is made of itself or of a composite.
          Check(index != i && font->GetGlyph(index)->ComponentCount() == 0);
        }
      }
      delete font;
    }
  }
  {
    TTF_FILE_RAM file(block, static_cast<int32_t>(bytes.size()));
    T1READER reader(&file);
    char name[64] = {};
    if (reader.ReadFontName(name, 63)) Check(name[0] != 0 && name[63] == 0);
  }
  {
    TTF_FILE_RAM file;
    T1READER reader(&file);
    reader.AddSubr(0, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(size / 2)));
    GLYPH* g = nullptr;
    for (int32_t masters : {1, 2}) {
      if (reader.BuildGlyph(bytes.data(), static_cast<int32_t>(size), 0, masters, &g)) {
        Check(g != nullptr && g->Masters() == masters);
        delete g;
      }
    }
  }
  return 0;
}
