#include "opentype/ot_lookup.h"

#include "opentype/ot_data.h"

int32_t OT_LOOKUP_SUBTABLE::ApplySubstitution(OT_COVERAGE&, OT_COVERAGE&, OT_DATA*, int32_t*) { return 0; }

void OT_LOOKUP_SUBTABLE::ApplyPositioning(OT_COVERAGE&, OT_POSITION*, int32_t, OT_DATA*, int32_t*) {}

void OT_LOOKUP_SUBTABLE::GetCounts(int32_t* inputCount, int32_t* outputCount) {
  if (inputCount) *inputCount = 1;
  if (outputCount) *outputCount = 1;
}

OT_LOOKUP::OT_LOOKUP() = default;

OT_LOOKUP::~OT_LOOKUP() {
  for (int32_t i = 0; i < subtables.Count(); ++i) delete subtables.Data()[i];
}

bool OT_LOOKUP::Skips(const OT_COVERAGE& run, int32_t i, int32_t breakGlyph, int32_t mask) const {
  const int16_t glyphClass = run.glyphs.Data()[i].glyphClass;
  if (glyphClass == 1 && (lookupFlag & kIgnoreBaseGlyphs)) return true;
  if (glyphClass == 2 && (lookupFlag & kIgnoreLigatures)) return true;
  if (glyphClass == 3 && (lookupFlag & kIgnoreMarks)) return true;
  return mask != 0 && (mask & run.FormMask(i, breakGlyph) & 0xFFFF) == 0;
}

void OT_LOOKUP::ApplySubstitutions(const OT_COVERAGE& input, OT_COVERAGE& output, OT_DATA* data, int32_t mask) {
  const int32_t breakGlyph = data ? data->wordBreakGlyph : -1;
  // Every subtable tried and glyph copied is a step paid while text is written.
  SpendOnText(data, int64_t{1} + input.Count());
  OT_COVERAGE current;
  current.glyphs.Assign(input.glyphs);
  OT_COVERAGE done;
  int32_t j = 0;
  while (j < current.Count()) {
    bool applied = false;
    if (!Skips(current, j, breakGlyph, mask)) {
      for (int32_t s = 0; s < subtables.Count() && !applied; ++s) {
        OT_LOOKUP_SUBTABLE* subtable = subtables.Data()[s];
        if (!subtable) continue;
        SpendOnText(data, 1);
        const int32_t before = j;
        const int32_t result = subtable->ApplySubstitution(current, done, data, &j);
        if (result <= 0) {
          j = before;
          continue;
        }
        // One that consumed nothing counts one glyph, or the run could grow without end.
        if (j <= before) j = before + 1;
        // The rest of the text follows the new output; the next position is after it.
        if (j < current.Count()) done.glyphs.Append(current.glyphs.Data() + j, current.Count() - j);
        current.glyphs.Assign(done.glyphs);
        SpendOnText(data, current.Count());
        j = before + result;
        done.glyphs.RemoveRange(j, done.Count() - j, 0);
        applied = true;
      }
    }
    if (!applied) {
      done.glyphs.Append(current.glyphs.Data() + j, 1);
      ++j;
    }
  }
  output.glyphs.Assign(current.glyphs);
  output.classIndex = -1;
}

void OT_LOOKUP::ApplyPositionings(OT_COVERAGE& run, OT_POSITION* positions, int32_t, OT_DATA* data, int32_t mask) {
  const int32_t breakGlyph = data ? data->wordBreakGlyph : -1;
  for (int32_t i = 0; i < run.Count(); ++i) {
    if (Skips(run, i, breakGlyph, mask)) continue;
    for (int32_t s = 0; s < subtables.Count(); ++s) {
      OT_LOOKUP_SUBTABLE* subtable = subtables.Data()[s];
      if (!subtable) continue;
      int32_t state = i;
      subtable->ApplyPositioning(run, positions, i + 2, data, &state);
      if (state != i) break;
    }
  }
}

OT_FEATURE::OT_FEATURE() = default;

OT_LANGUAGE::OT_LANGUAGE() = default;

OT_SCRIPT::OT_SCRIPT() = default;

OT_SCRIPT::~OT_SCRIPT() {
  for (int32_t i = 0; i < languages.Count(); ++i) delete languages.Data()[i];
  delete defaultLanguage;
}

OT_FEATURE_INFO::OT_FEATURE_INFO(const OT_FEATURE_INFO& other) : OT_TAGOBJECT(other.tag, other.Name()) {
  SetLabel(other.Label());
}
