// A single-master font made from a multiple-master font at one point of its design space.

#include "engine/core/cstrings.h"
#include "engine/glyph/glyph.h"
#include "engine/glyph/own_outline.h"
#include "outlinefont/tables/encoding.h"
#include "outlinefont/font/font.h"
#include "outlinefont/font/font_bits.h"
#include "outlinefont/records/font_prefs.h"
#include "outlinefont/records/mm_design.h"
#include "outlinefont/tables/weight_names.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// "base" without a trailing "MM" (and the space before it).
std::string FamilyBase(const char* familyName) {
  // A missing family name becomes "Untitled", so the names built from this base are not empty for
  // want of one.
  std::string base = familyName ? std::string(familyName).substr(0, 254) : "Untitled";
  // A name that is just "MM" stays, as nothing would be left of it. "Foo MM" loses the suffix and
  // then the space, giving "Foo"; the length test below keeps " MM" from ending up empty.
  if (base.size() > 2 && base.ends_with("MM")) {
    const size_t length = base.size();
    base.resize(length - 2);
    if (length > 3 && base.back() == ' ') base.pop_back();
  }
  return base;
}

std::string PostScriptName(std::string name) {
  // Drops spaces, control characters and the listed signs: "Foo Bar/2" becomes "FooBar2". The
  // unsigned cast keeps bytes from 0x80 up, which would otherwise compare as negative.
  std::erase_if(name, [](char c) {
    return static_cast<unsigned char>(c) < '!' || std::strchr("[]{}/\\'\"&*%", c) != nullptr;
  });
  return name;
}

// Zone lists that were made from master 0's zone values follow the instance's values.
void BlendZones(GROWARRAY<NAMEDSPAN>& target, const GROWARRAY<NAMEDSPAN>& source, const int32_t* master0,
                const int32_t* blended, int32_t count, int32_t first) {
  const int32_t n = source.Count();
  // The values come in pairs of bottom and top, and the first pairs without a zone are skipped:
  // two zones with first 1 need six values. Any other count means the lists do not correspond, and
  // the target stays as copied.
  if (count != 2 * n + 2 * first || target.Count() != n) return;
  for (int32_t k = 0; k < n; ++k) {
    const NAMEDSPAN& z = source.Data()[k];
    const int32_t* pair = master0 + 2 * (k + first);
    // A pair of 700 and 712 matches a zone at 700 of width 12. One mismatch leaves all zones
    // alone, which is why this loop finishes before the next one writes.
    if (z.position != pair[0] || z.width != pair[1] - pair[0]) return;
  }
  for (int32_t k = 0; k < n; ++k) {
    const int32_t* pair = blended + 2 * (k + first);
    target.Data()[k].position = static_cast<int16_t>(pair[0]);
    target.Data()[k].width = static_cast<int16_t>(pair[1] - pair[0]);
  }
}

// Stem lists with one stem per snap value of master 0 follow the instance's values.
void BlendStems(GROWARRAY<FONTSTEM>& target, const GROWARRAY<FONTSTEM>& source, const int32_t* master0,
                const int32_t* blended, int32_t count, int32_t upm, const char* format) {
  // Stems and snap values are matched by position, so a list in another order counts as edited and
  // keeps its widths.
  const int32_t n = source.Count();
  if (n != count || target.Count() != n) return;
  for (int32_t k = 0; k < n; ++k)
    if (source.Data()[k].width != master0[k]) return;
  for (int32_t k = 0; k < n; ++k) {
    FONTSTEM& stem = target.Data()[k];
    char oldName[64];
    // The name is formed from the old width, so this has to happen before SetWidth. With the
    // format "Y: %d", a stem named "Y: 80" that blends to 92 becomes "Y: 92", while a name of any
    // other form is kept.
    std::snprintf(oldName, sizeof oldName, format, static_cast<int>(stem.width));
    const bool generated = std::strcmp(oldName, stem.name) == 0;
    stem.SetWidth(blended[k], upm);
    if (generated) std::snprintf(stem.name, sizeof stem.name, format, blended[k]);
  }
}

}  // namespace

// Fills the target, making it if there is none, and leaves this font's own data as the source.
// Names, encodings, metrics and zones are set in any case; glyphs, classes and code maps only when
// withGlyphs is set. The result is the glyph count, or 0 when no glyphs were asked for.
int32_t FONT::BuildInstance(std::unique_ptr<FONT>& target, const MASTERWEIGHTS& instance, int32_t withGlyphs,
                            const char* instanceName) const {
  // A font cannot be its own target: the copying below frees the target's data before it reads the
  // source's.
  if (target.get() == this) return 0;
  if (!target) target = std::make_unique<FONT>(0);
  FONT& t = *target;
  t.info.Assign(info);

  if (instanceName) {
    const std::string style(instanceName, strnlen(instanceName, 254));
    AssignString(&t.info.styleName, style.c_str());
    const std::string base = FamilyBase(t.info.familyName);
    // From "Foo MM" and the style "Bold" come the family "Foo", the full name "Foo Bold" and the
    // PostScript name "Foo-Bold". An empty style adds neither space nor hyphen.
    const std::string full = style.empty() ? base : base + " " + style;
    const std::string ps = PostScriptName(style.empty() ? base : base + "-" + style);
    AssignString(&t.info.familyName, base.c_str());
    AssignString(&t.info.fullName, full.c_str());
    AssignString(&t.info.fontName, ps.c_str());
    AssignString(&t.info.menuName, base.c_str());
    AssignString(&t.info.appleName, full.c_str());
    // Defaults for a design without a weight axis; the axis value replaces both below.
    AssignString(&t.info.weightName, "Normal");
    t.info.weightClass = 400;
    double coordinates[4] = {};
    design->BlendDesignVector(instance, coordinates);
    if (int32_t a = design->FindAxis("weight"); a >= 0) {
      // Name and class are both taken from the one index, so they agree with each other even when
      // the coordinate lies between two named weights.
      const int32_t index = WeightIndexFromValue(static_cast<int32_t>(coordinates[a]));
      AssignString(&t.info.weightName, WeightNameFromIndex(index));
      t.info.weightClass = WeightValueFromIndex(index);
    }
    AssignString(&t.info.widthName, "Normal");
    if (int32_t a = design->FindAxis("width"); a >= 0) {
      // Coordinates from 500 to 700, both included, keep "Normal".
      if (coordinates[a] < 500) AssignString(&t.info.widthName, "Condensed");
      else if (coordinates[a] > 700) AssignString(&t.info.widthName, "Expanded");
    }
  }
  t.weights.SelectMaster(0);

  CopyOwnedBlock(block, blockSize, t.block, t.blockSize);
  AssignString(&t.text1, text1);
  AssignString(&t.text2, text2);
  // Reset before the test, so a reused target does not keep its old record when the source has
  // none. The encodings and the Unicode map below follow the same pattern.
  t.paramRecord.reset();
  if (paramRecord) t.paramRecord = std::make_unique<FONTPREFS>(*paramRecord);
  t.paramWord = paramWord;
  t.glyphIndexList.Assign(glyphIndexList);

  // The source keeps its own weight name; the instance's goes to a target not named above.
  if (!instanceName) AssignString(&t.info.weightName, InstanceWeightName(instance).c_str());

  t.encoding.reset();
  if (encoding) {
    t.encoding = std::make_unique<ENCODING>();
    t.encoding->CopyFrom(encoding.get());
  }
  t.savedEncoding.reset();
  if (savedEncoding) {
    t.savedEncoding = std::make_unique<ENCODING>();
    t.savedEncoding->CopyFrom(savedEncoding.get());
  }
  t.encodingMode = encodingMode;

  // Has to come before the zones and stems are blended, since they read their new values from this
  // blended record.
  BlendMasterInfo(t.masterInfo[0], instance);
  t.ttInfo.AssignParts(ttInfo, 0xFFFF);

  // With one master, or all the weight on master 0, the lists just copied already fit the
  // instance.
  if (design->MasterCount() > 1 && instance.x[0] != 1.0) {
    const MASTERINFO& m0 = masterInfo[0];
    const MASTERINFO& mi = t.masterInfo[0];
    // The top zones correspond to blueValues from its second pair on, hence first is 1; the bottom
    // zones match otherBlues from its first pair.
    BlendZones(t.ttInfo.topZones, ttInfo.topZones, m0.blueValues, mi.blueValues, info.BlueValuesCount(), 1);
    BlendZones(t.ttInfo.bottomZones, ttInfo.bottomZones, m0.otherBlues, mi.otherBlues, info.OtherBluesCount(), 0);
    BlendStems(t.ttInfo.hStems, ttInfo.hStems, m0.stemSnapH, mi.stemSnapH, info.StemSnapHCount(), info.unitsPerEm,
               "Y: %d");
    BlendStems(t.ttInfo.vStems, ttInfo.vStems, m0.stemSnapV, mi.stemSnapV, info.StemSnapVCount(), info.unitsPerEm,
               "X: %d");
  }
  // A reused target keeps the glyphs, classes and code maps it already had.
  if (!withGlyphs) return 0;

  t.codeKind = codeKind;
  std::free(t.unicodeMap);
  t.unicodeMap = nullptr;
  if (unicodeMap) {
    // 0x20000 bytes are 65536 entries of two bytes, one for each 16-bit code.
    t.unicodeMap = static_cast<uint16_t*>(std::malloc(0x20000));
    if (!t.unicodeMap) throw std::bad_alloc();
    std::memcpy(t.unicodeMap, unicodeMap, 0x20000);
  }
  t.unicodePairs.Assign(unicodePairs);
  t.codeMap->Assign(*codeMap);
  t.codeMapBuilt = codeMapBuilt;
  t.codeMapLast = codeMapLast;
  t.MergeClasses(*this, 0x1000, nullptr);
  // The list holds bare pointers, so the blocks are deleted one by one before it is cleared.
  for (int32_t i = 0; i < t.dataBlocks.Count(); ++i) delete t.dataBlocks.Data()[i];
  t.dataBlocks.Clear();
  for (int32_t i = 0; i < dataBlocks.Count(); ++i) {
    const DATABLOCK* b = dataBlocks.Data()[i];
    // Each font gets its own DATABLOCK, and a null entry is carried over as null so that the
    // positions stay the same.
    auto* copy = b ? new DATABLOCK(b->tag, b->data, b->size) : nullptr;
    t.dataBlocks.Append(&copy, 1);
  }

  // Dropped before the glyphs are replaced: LinkClassesToGlyphs looks glyphs up by name at the end
  // and must not meet entries for the old ones.
  t.FreeNameIndex();
  for (int32_t i = 0; i < t.GlyphCount(); ++i) t.DeleteGlyphAt(i);
  t.glyphs->Clear();
  for (int32_t i = 0; i < GlyphCount(); ++i) {
    GLYPH* g = glyphs->Data()[i];
    // An empty slot is appended as null, so each glyph keeps its index. Kerning keys are glyph
    // indices and would otherwise point at the wrong glyphs.
    GLYPH* copy = nullptr;
    if (g) {
      // Scoped to this block, so it is in place while the copy is made and ends before the next
      // glyph.
      OWNOUTLINE own(g);
      copy = new GLYPH(g, -1, &instance);
    }
    t.glyphs->Append(&copy, 1);
  }
  // Comes last because the links are stored in the new glyphs themselves and need both the merged
  // classes and the full glyph list.
  t.LinkClassesToGlyphs();
  return t.GlyphCount();
}
