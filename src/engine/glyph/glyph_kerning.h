// Kerning set by callers that keep their own index of a glyph's pairs.
#pragma once

#include <cstdint>

class GLYPH;

// GLYPH::SetKerning where the caller knows the pair's position (what FindKerning answers, -1
// for none): a walk setting thousands of pairs on one glyph looks them up in its own index
// instead of scanning the glyph's list for each.
void SetKerningAt(GLYPH& glyph, int32_t at, int32_t rightIndex, int32_t value, int32_t master, bool allMasters,
                  const int16_t* masterValues);
