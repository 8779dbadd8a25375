// How much of a code page a font's glyphs cover.

#include "engine/glyph/glyph.h"
#include "outlinefont/tables/code_page.h"
#include "outlinefont/font/font.h"

#include <algorithm>
#include <vector>

// Each usable code on the page adds one to the total, and each glyph value that matches one of
// them is a hit. With 200 usable codes and percent 50, 100 hits are enough.
bool CodePageCoverage(int32_t tableIndex, const FONT* font, double percent) {
  const CODEPAGEBLOCK* table = GetCodePageTable(tableIndex);
  if (!font || !table) return false;
  std::vector<bool> marked(0x10000, false);
  std::vector<int32_t> above;
  int32_t total = 0;
  for (int32_t code : table->codes) {
    if (code == 0xFFFF || code == -1 || IsControlCode(code)) continue;
    ++total;
    if (code >= 0 && code < 0x10000) marked[static_cast<size_t>(code)] = true;
    else above.push_back(code);
  }
  // Leaves before the division below could meet a zero total.
  if (total == 0) return false;
  std::sort(above.begin(), above.end());
  int32_t hits = 0;
  for (int32_t i = 0; i < font->GlyphCount(); ++i) {
    const GLYPH* glyph = font->GetGlyph(i);
    if (!glyph) continue;
    for (int32_t u = 0; u < glyph->UnicodeCount(); ++u) {
      int32_t code = glyph->GetUnicode(u);
      if (IsControlCode(code)) continue;
      // The range test guards the index into marked; values outside it, negative ones included,
      // are searched in the sorted list.
      if (code >= 0 && code < 0x10000 ? marked[static_cast<size_t>(code)]
                                       : std::binary_search(above.begin(), above.end(), code))
        ++hits;
    }
  }
  return static_cast<double>(hits) / total >= percent / 100.0;
}
