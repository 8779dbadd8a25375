// The "kern" feature and the outline font's own kerning: pair lookups stored as glyph and
// class kerning, the kerning-class flags of the font's classes, and the feature text written
// back from the font's kerning.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

class AATKerningReader;
class FONT;
class OT_DATA;
class OT_FEATURE_INFO;
struct CLASSKERNING;
struct MASTERWEIGHTS;

// Stores the "kern" feature's pairs on the left glyphs, class pairs on the classes' key
// glyphs. With a reader the values come from it (masterKeys: one key per master). Throws
// kOverBudget once the walk takes more than the layout's tables allow (OT_DATA::WALK), with
// the pairs stored so far kept.
void OT_ApplyKernFeature(FONT* font, OT_DATA* data, AATKerningReader* reader, const int32_t* masterKeys);

// Rebuilds the font's class-flags block from the classes the "kern" pair lookups use as first
// (left) and second (right) sets; replace 0 leaves the font's block as it is. Throws
// kOverBudget as OT_ApplyKernFeature does.
void StoreKernClassFlags(FONT* font, OT_DATA* data, int32_t replace);

// The feature text of the font's kerning (master -1: blended with weights), lines ending in a
// line feed. Resolves the key glyphs of classes in place. The caller owns the result.
OT_FEATURE_INFO* MakeKernFeatureInfo(FONT* font, std::vector<CLASSKERNING>& classes, int32_t master,
                                     const MASTERWEIGHTS* weights);
void WriteKernFeature(FONT* font, std::ostream& out);
