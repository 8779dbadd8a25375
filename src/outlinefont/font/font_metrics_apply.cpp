// A metrics record applied to one master of the font, and an instance fitted along the width
// axis to a character's width.

#include "engine/core/cstrings.h"
#include "engine/glyph/glyph.h"
#include "engine/outline/master_view.h"
#include "engine/glyph/own_outline.h"
#include "outlinefont/font/font.h"
#include "outlinefont/font/font_metrics.h"
#include "outlinefont/records/mm_design.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

// Halves round down, the same rule the record is filled with.
int32_t Round(double v) { return static_cast<int32_t>(std::ceil(v - 0.5)); }

int16_t Round16(double v) { return static_cast<int16_t>(std::clamp(Round(v), -32768, 32767)); }

// Units per em is not among the fields taken, so the font keeps its own and the scale computed
// from it in ApplyMetrics stays valid.
void TakeWholeInfo(FONTINFO& to, const FONTINFO& from) {
  to.weights = from.weights;
  to.uniqueId = from.uniqueId;
  to.styleFlags = from.styleFlags;
  std::memcpy(to.reservedBlock, from.reservedBlock, sizeof to.reservedBlock);
  to.infoWord = from.infoWord;
  to.versionMajor = from.versionMajor;
  to.versionMinor = from.versionMinor;
  to.copyrightYear = from.copyrightYear;
  std::memcpy(to.vendorId, from.vendorId, sizeof to.vendorId);
  to.isFixedPitch = from.isFixedPitch;
  to.italicAngle = from.italicAngle;
  for (char* FONTINFO::*field : {&FONTINFO::version, &FONTINFO::notice, &FONTINFO::fontName, &FONTINFO::fullName,
                                 &FONTINFO::menuName, &FONTINFO::familyName, &FONTINFO::styleName,
                                 &FONTINFO::weightName, &FONTINFO::widthName, &FONTINFO::copyright,
                                 &FONTINFO::copyrightOwner})
    AssignString(&(to.*field), from.*field);
  // The first and fourth extra names stay the font's own.
  for (int k : {1, 2, 4, 5, 6, 7, 8, 9, 10, 11}) AssignString(&to.extraNames[k], from.extraNames[k]);
}

}  // namespace

// Flags choose the parts: 0x200 and 0x100 the font information, the low four bits the conditions
// for an advance, 0x70 the kerning. Values are scaled from the record's units to the font's and go
// to one master. Returns 0 without touching the font when there is no record, no flag in the low
// 16 bits or no such master.
int32_t FONT::ApplyMetrics(const FONTMETRICS* m, int32_t flags, double tolerance, int32_t master) {
  if (!m || (flags & 0xFFFF) == 0) return 0;
  if (master < 0 || master >= design->MasterCount()) return 0;
  // A record or a font that claims 0 units per em is taken as it stands.
  const double s =
      m->info.unitsPerEm && info.unitsPerEm ? static_cast<double>(info.unitsPerEm) / m->info.unitsPerEm : 1.0;

  // Runs before the 0x100 block, so with both flags the tests for missing names there see the
  // names just taken over.
  if (flags & 0x200) TakeWholeInfo(info, m->info);
  if (flags & 0x100) {
    if (m->defaultGlyph) AssignString(&referenceGlyphName, m->defaultGlyph);
    // These names only fill gaps; a name the font already has is kept. The style flags and index
    // values after them are overwritten.
    if (!info.weightName) AssignString(&info.weightName, m->info.weightName);
    if (!info.styleName) AssignString(&info.styleName, m->info.styleName);
    if (!info.menuName && m->info.menuName) AssignString(&info.menuName, m->info.menuName);
    if (!info.appleName && m->info.appleName) AssignString(&info.appleName, m->info.appleName);
    info.styleFlags = m->info.styleFlags;
    info.infoIndex1 = m->info.infoIndex1;
    info.infoIndex2 = m->info.infoIndex2;
    info.infoIndex3 = m->info.infoIndex3;
    AssignString(&info.infoText, m->info.infoText);
    info.windowsCharSet = m->info.windowsCharSet;
    info.underlinePosition = m->info.underlinePosition;
    info.underlineThickness = m->info.underlineThickness;
    // A negative weight class in the record leaves the font's own in place.
    if (m->info.weightClass >= 0) info.weightClass = m->info.weightClass;
    MASTERINFO& mi = masterInfo[master];
    mi.forceBold = m->master.forceBold;
    mi.ascender = Round(m->master.ascender * s);
    mi.descender = Round(m->master.descender * s);
    mi.xHeight = Round(m->master.xHeight * s);
    mi.capHeight = Round(m->master.capHeight * s);
  }
  tolerance = std::min(tolerance, 1.0);

  std::unordered_map<std::string, int32_t> characterOf;
  // Going backwards lets the lowest index win, as in FindCharMetrics: with "A" at 3 and 7, the
  // entry for 7 is overwritten by 3.
  for (int32_t c = m->CharacterCount() - 1; c >= 0; --c)
    if (const POINTGROUP* p = m->Character(c); p && p->name) characterOf[p->name] = c;
  auto characterNamed = [&](const char* name) {
    auto it = name ? characterOf.find(name) : characterOf.end();
    return it == characterOf.end() ? -1 : it->second;
  };
  // Right characters of the pairs by the glyph that bears their name.
  std::vector<int32_t> glyphOf(static_cast<size_t>(m->CharacterCount()), -1);
  // Each character is matched to a glyph once here, so the kerning loop needs no name search per
  // pair. Characters without a glyph stay at -1.
  for (int32_t c = 0; c < m->CharacterCount(); ++c)
    if (const POINTGROUP* p = m->Character(c); p && p->name) {
      int32_t g;
      if (FindGlyphByName(p->name, &g, true)) glyphOf[static_cast<size_t>(c)] = g;
    }
  SetModified(1);

  for (int32_t i = 0; i < GlyphCount(); ++i) {
    GLYPH* g = glyphs->Data()[i];
    if (!g || master >= g->Masters()) continue;
    // Clearing comes before the match by name, so glyphs the record doesn't know lose their
    // kerning in this master too.
    if (flags & 0x10) {
      kerningChanged = 1;
      g->modified = 1;
      g->ClearKerningMaster(master);
    }
    const POINTGROUP* c = m->Character(characterNamed(g->Name()));
    if (!c) continue;
    OWNOUTLINE own(g);
    const int32_t a = Round(c->width * s);
    const int32_t l = c->HasEmptyBox() ? 0 : Round(c->bounds.xMin * s);
    const int32_t b = g->metrics[master].x;
    // One condition is enough: 1 for every glyph, 2 when the record is narrower, 4 when it is
    // wider, 8 when the relative change is within tolerance. For an advance of 500 and a tolerance
    // of 0.1, 540 passes (0.08) and 560 does not (0.12). An advance of 0 is excluded from the last
    // test, which divides by it.
    const bool apply = (flags & 1) || ((flags & 2) && a < b) || ((flags & 4) && a > b) ||
                       ((flags & 8) && b != 0 && std::abs(a - b) / static_cast<double>(std::abs(b)) <= tolerance);
    if (apply) {
      g->metrics[master].x = static_cast<int16_t>(std::clamp(a, -32768, 32767));
      g->modified = 1;
      // The outline is shifted so that its left edge lands on the record's: with the edge at 30
      // and 50 wanted, it moves by 20. Either box being empty leaves the outline where it is.
      if (g->HasData(0x21) && !c->HasEmptyBox()) {
        BOUNDS box;
        g->GetBounds(MASTERVIEW(master, nullptr), &box, glyphs.get(), 0, 0);
        if (!box.IsEmpty()) g->MoveBy(master, Round16(l - box.xMin), 0, 0, glyphs.get(), nullptr);
      }
    }
    if (flags & 0x70) {
      for (int32_t k = 0; k < c->kerning.Count(); ++k) {
        const KEYVALUE& pair = c->kerning.Data()[k];
        // Pair keys are character indices of the record, so they are range-checked and translated
        // to glyph indices before use.
        const int32_t right = pair.key >= 0 && pair.key < m->CharacterCount() ? glyphOf[static_cast<size_t>(pair.key)] : -1;
        if (right < 0) continue;
        // With 0x10 or 0x20 the record's scaled value is set. With 0x40 alone, 0x7FFF is passed
        // for each pair the record lists.
        const int32_t value = (flags & 0x30) ? Round16(pair.value * s) : 0x7FFF;
        g->SetKerning(right, value, master, false, nullptr);
        g->modified = 1;
      }
    }
  }
  return 1;
}

// Measures the glyph's advance at both ends of the width axis, interpolates linearly to the
// character's width and rewrites the instance's weights; the other axes keep their coordinates.
// Without a glyph, a width axis or map points, the instance stays unchanged.
void FONT::FitWidthAxis(MASTERWEIGHTS& instance, const GLYPH* glyph, const FONTMETRICS* m, int32_t entry) const {
  const int32_t axis = design ? design->FindAxis("width") : -1;
  if (!glyph || axis < 0) return;
  const int32_t points = design->designMapCounts[axis];
  if (points < 1) return;
  double coordinates[4] = {};
  design->BlendDesignVector(instance, coordinates);
  // Works on a copy of the coordinates, so measuring the two ends leaves the starting position
  // untouched.
  auto advanceAt = [&](double value) {
    double c[4];
    std::copy(coordinates, coordinates + 4, c);
    c[axis] = value;
    MASTERWEIGHTS w;
    design->WeightVectorFromDesign(c, w);
    return glyph->GetAdvance(-1, &w).x;
  };
  const int32_t a0 = advanceAt(design->designMaps[axis][0].design);
  const int32_t a1 = advanceAt(design->designMaps[axis][points - 1].design);
  double t = 0;
  const POINTGROUP* c = m ? m->Character(entry) : nullptr;
  // Advances of 400 and 600 with a width of 450 give t = 0.25, and widths outside the range stop
  // at an end. The width is not scaled, so it must be in the glyph's units. For entry 0, an absent
  // character or equal advances, t stays 0 and the instance moves to the start of the axis.
  if (a0 != a1 && entry != 0 && c) t = std::clamp((c->width - a0) / static_cast<double>(a1 - a0), 0.0, 1.0);
  coordinates[axis] = design->NormalToDesign(axis, t);
  design->WeightVectorFromDesign(coordinates, instance);
}
