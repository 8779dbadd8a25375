/*
 * Renumbers a glyph's commands from the zones and stems of one font to those of this interpreter's
 * font. A second interpreter loads the commands against the source font; each zone or stem they
 * name is then looked up here, and widened or added where needed. The maps keep each answer, so
 * later commands naming the same zone or stem reuse it. The interpreter's lists and the font's
 * records change together, and the rewritten commands go back into the glyph at the end.
 */
#include "truetype/hinting/hint_interpreter.h"

#include "outlinefont/font/font.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// Commands naming a source zone or stem numbered 64 or higher keep their number.
constexpr int32_t kMapSize = 64;
constexpr int32_t kMaxZonesOfKind = 12;

// What a source zone became in the target: its kind and index there, recorded once. The
// index within the kind stays valid while zones of the other kind are added.
struct ZoneTarget {
  // kAlignV means that no zone matched and there was no room for another, so commands naming it
  // become plain vertical aligns.
  enum State { kUnseen, kAlignV, kZone } state = kUnseen;
  bool top = false;
  int32_t index = 0;
};

bool InMap(int32_t n) { return n >= 0 && n < kMapSize; }

}  // namespace

void TTH_INTERPRETER::TransferGlyphCommands(FONT* sourceFont, GLYPH* target, const GLYPHARRAY* glyphs) {
  if (!sourceFont || !target || !target->hintCommands || target->hintCommandsLength <= 0) return;
  TTH_INTERPRETER source;
  source.SetFont(sourceFont);
  source.glyph = target;
  // Without a glyph array from the caller, the glyphs of this interpreter's font serve, not those
  // of the source font.
  source.SetGlyph(nullptr, glyphs ? glyphs : (font ? font->glyphs.get() : nullptr));
  source.LoadGlyphCommands(target);

  std::array<ZoneTarget, kMapSize> zoneMap{};
  std::array<int32_t, kMapSize> hStemMap, vStemMap;
  // -2 marks a stem not looked up yet; results are indexes from 0 up.
  hStemMap.fill(-2);
  vStemMap.fill(-2);
  const auto sourceBottoms = static_cast<int32_t>(source.fontBottomZones.size());

  for (int32_t k = 0; k < source.Count(); ++k) {
    TTH_COMMAND* c = source.Command(k);
    if (c->type == TTH_ALIGNTOP || c->type == TTH_ALIGNBOTTOM) {
      const bool top = c->type == TTH_ALIGNTOP;
      const std::vector<TTH_ZONE>& sourceZones = top ? source.fontTopZones : source.fontBottomZones;
      const int32_t index = c->params[1];
      if (index < 0 || index >= static_cast<int32_t>(sourceZones.size())) continue;
      // The number across both kinds, as CompareZones expects: with 3 source bottom zones, top
      // zone 1 is 4.
      const int32_t z = top ? sourceBottoms + index : index;
      if (!InMap(z)) continue;
      ZoneTarget& entry = zoneMap[static_cast<size_t>(z)];
      if (entry.state == ZoneTarget::kUnseen) {
        std::vector<TTH_ZONE>& mine = top ? fontTopZones : fontBottomZones;
        // Read again for each new zone, because an earlier command may have added a bottom zone
        // and shifted the top numbers.
        const auto targetBottoms = static_cast<int32_t>(fontBottomZones.size());
        // Zones of the other kind never match: the command keeps its kind.
        int32_t found = -1, how = 0;
        for (int32_t t = 0; t < static_cast<int32_t>(mine.size()) && found < 0; ++t) {
          how = CompareZones(source, top ? targetBottoms + t : t, z);
          // The loop ends on the first match, so how still holds that match's answer afterwards.
          if (how > 0) found = t;
        }
        if (found >= 0) {
          TTH_ZONE& zone = mine[static_cast<size_t>(found)];
          const TTH_ZONE& theirs = sourceZones[static_cast<size_t>(index)];
          // Only 3 changes the zone; after 1 or 2 it covers the source zone already. Top zones 700
          // with width 10 and 705 with width 15 merge into 700 with width 20.
          if (how == 3) {
            if (top) {
              const int32_t position = std::min(zone.position, theirs.position);
              const int32_t upper = std::max(zone.position + zone.width, theirs.position + theirs.width);
              zone = {position, upper - position};
            } else {
              // A bottom zone's position is its upper edge, so the merge takes the higher position
              // and the lower bottom: 0 with width 15 and 5 with width 10 give 5 with width 20.
              const int32_t position = std::max(zone.position, theirs.position);
              const int32_t lower = std::min(zone.position - zone.width, theirs.position - theirs.width);
              zone = {position, position - lower};
            }
            if (font) {
              GROWARRAY<NAMEDSPAN>& spans = top ? font->ttInfo.topZones : font->ttInfo.bottomZones;
              if (found < spans.Count()) {
                spans.Data()[found].position = static_cast<int16_t>(zone.position);
                spans.Data()[found].width = static_cast<int16_t>(zone.width);
              }
            }
          }
          entry = {ZoneTarget::kZone, top, found};
        } else if (static_cast<int32_t>(mine.size()) >= kMaxZonesOfKind) {
          entry.state = ZoneTarget::kAlignV;
        } else {
          const TTH_ZONE& theirs = sourceZones[static_cast<size_t>(index)];
          // Taken before the zone is appended, so it is the new zone's index and also the number
          // in its name.
          const auto added = static_cast<int32_t>(mine.size());
          mine.push_back(theirs);
          if (font) {
            NAMEDSPAN span;
            span.position = static_cast<int16_t>(theirs.position);
            span.width = static_cast<int16_t>(theirs.width);
            std::snprintf(span.name, sizeof span.name, top ? "t: %d" : "b: %d", added);
            (top ? font->ttInfo.topZones : font->ttInfo.bottomZones).Append(&span, 1);
          }
          entry = {ZoneTarget::kZone, top, added};
        }
      }
      // Reached by the first command naming a zone and by the later ones, so all of them get the
      // same treatment.
      if (entry.state == ZoneTarget::kAlignV) {
        TTH_COMMAND* align = source.CreateCommand(TTH_ALIGNV);
        align->params[0] = c->params[0];
        align->params[1] = 0;
        source.ReplaceCommand(k, align);
      } else {
        c->params[1] = entry.index;
      }
    } else if (c->type >= TTH_SINGLELINKH && c->type <= TTH_DOUBLELINKV) {
      const bool horizontal = c->IsHorizontal() != 0;
      const int32_t s = c->params[2];
      const std::vector<int32_t>& sourceStems = horizontal ? source.fontVStems : source.fontHStems;
      if (!InMap(s) || s >= static_cast<int32_t>(sourceStems.size())) continue;
      int32_t& mapped = (horizontal ? vStemMap : hStemMap)[static_cast<size_t>(s)];
      if (mapped == -2) {
        std::vector<int32_t>& mine = horizontal ? fontVStems : fontHStems;
        // Width and thresholds must both agree, so a stem of equal width with other thresholds is
        // added as a new one.
        for (int32_t i = 0; i < static_cast<int32_t>(mine.size()) && mapped == -2; ++i)
          if (horizontal ? SameVStem(source, i, s) : SameHStem(source, i, s)) mapped = i;
        if (mapped == -2) {
          mapped = static_cast<int32_t>(mine.size());
          mine.push_back(sourceStems[static_cast<size_t>(s)]);
          const GROWARRAY<FONTSTEM>& theirs = horizontal ? sourceFont->ttInfo.vStems : sourceFont->ttInfo.hStems;
          // The font's record carries the thresholds, so it is copied whole rather than made from
          // the width.
          if (font && s < theirs.Count()) (horizontal ? font->ttInfo.vStems : font->ttInfo.hStems).Append(theirs.Data() + s, 1);
        }
      }
      c->params[2] = mapped;
    }
  }
  source.StoreCommands(target);
}
