// The metrics record filled from a font, its characters and kerning lists, its comparison with
// a font, and the line reader of the metrics files.

#include "outlinefont/font/font_metrics.h"

#include "engine/core/cstrings.h"
#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"
#include "engine/outline/master_view.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/font_prefs.h"
#include "outlinefont/records/mm_design.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Halves go down, towards minus infinity: 2.5 gives ceil(2.0) = 2 and -2.5 gives ceil(-3.0) = -3.
int32_t Round(double v) { return static_cast<int32_t>(std::ceil(v - 0.5)); }

// Clamping follows the rounding to 32 bits, so a value outside the 16-bit range saturates instead
// of wrapping: 40000 gives 32767.
int16_t Round16(double v) { return static_cast<int16_t>(std::clamp(Round(v), -32768, 32767)); }

// A font or record that claims 0 units per em is taken as it stands.
double Ratio(double numerator, double denominator) {
  // A zero on either side gives the neutral factor 1, which also keeps the division away from
  // zero.
  return numerator != 0 && denominator != 0 ? numerator / denominator : 1.0;
}

}  // namespace

int32_t KEYVALUELIST::Find(int32_t key) const {
  // A linear scan: if a key was appended twice, the first entry answers for it.
  for (int32_t i = 0; i < Count(); ++i)
    if (Data()[i].key == key) return i;
  return -1;
}

int32_t KEYVALUELIST::Get(int32_t key) const {
  int32_t i = Find(key);
  return i < 0 ? 0 : Data()[i].value;
}

// Storing no zeros through this method agrees with Get, which returns 0 for an absent key. Pairs
// added directly with Append bypass the rule.
void KEYVALUELIST::Set(int32_t key, int32_t value) {
  int32_t i = Find(key);
  if (i >= 0) {
    if (value == 0) RemoveRange(i, 1, 0);
    else Data()[i].value = value;
  } else if (value != 0) {
    KEYVALUE pair{key, value};
    Append(&pair, 1);
  }
}

// The name pointer is overwritten without being freed, as the constructor needs on fresh memory.
// On a character in use, call Reset instead.
void POINTGROUP::Init() {
  bounds.SetEmpty();
  width = 0;
  name = nullptr;
}

// The name has to be freed before Init, which would otherwise drop the only pointer to it.
void POINTGROUP::Reset() {
  FreeString(&name);
  kerning.Clear();
  Init();
}

POINTGROUP::~POINTGROUP() { Reset(); }

FONTMETRICS::FONTMETRICS() {
  LoadEncoding(1);
  encodingId = 1;
  encodingSize = encoding.Count();
}

FONTMETRICS::FONTMETRICS(FONT* font, const MASTERWEIGHTS* weights, const int32_t* glyphList) {
  encodingSize = encoding.Count();
  Fill(font, weights, 0, glyphList);
}

// Delegating to the default constructor loads encoding 1 first, so the record still has an
// encoding when the font's codeKind is not one that Fill replaces it for.
FONTMETRICS::FONTMETRICS(FONT* font, const MASTERWEIGHTS* weights, int32_t makeInstanceNames) : FONTMETRICS() {
  Fill(font, weights, makeInstanceNames, nullptr);
}

FONTMETRICS::~FONTMETRICS() {
  for (int32_t i = 0; i < characters.Count(); ++i) FreeCharacter(i);
  FreeString(&defaultGlyph);
}

void FONTMETRICS::LoadEncoding(int32_t id) { GetEncodingList().GetById(encoding, id, true); }

// Names are not checked for duplicates. With two characters of one name, FindCharMetrics returns
// the earlier.
int32_t FONTMETRICS::AddCharacter(const char* name, int32_t width) {
  auto* c = new POINTGROUP;
  c->name = DupString(name);
  c->width = width;
  characters.Append(&c, 1);
  return characters.Count() - 1;
}

// The slot is nulled, not removed, because kerning pairs refer to characters by index and a shift
// would redirect them. A second call for the same index deletes null, which does nothing.
void FONTMETRICS::FreeCharacter(int32_t i) {
  if (i < 0 || i >= characters.Count()) return;
  delete characters.Data()[i];
  characters.Data()[i] = nullptr;
}

int32_t FONTMETRICS::FindCharMetrics(const char* name) const {
  if (!name) return -1;
  for (int32_t i = 0; i < characters.Count(); ++i)
    if (const POINTGROUP* c = characters.Data()[i]; c && c->name && std::strcmp(c->name, name) == 0) return i;
  return -1;
}

int FONTMETRICS::CompareCharMetrics(int32_t a, int32_t b) const {
  auto last = [](const POINTGROUP* c) { return !c || !c->name || std::strcmp(c->name, ".notdef") == 0; };
  const POINTGROUP* ca = Character(a);
  const POINTGROUP* cb = Character(b);
  // These two tests also guard the code below: past them both characters exist and have names, so
  // the lookups and strcmp get valid strings.
  if (last(ca)) return 1;
  if (last(cb)) return -1;
  int32_t sa = -1, sb = -1;
  const bool ea = FindStringInArray(encoding.Names(), ca->name, sa);
  const bool eb = FindStringInArray(encoding.Names(), cb->name, sb);
  if (ea != eb) return ea ? -1 : 1;
  // Two encoded characters compare by slot, so slot 65 comes before slot 66 whatever their names
  // are.
  if (ea) return sa < sb ? -1 : (sa > sb ? 1 : 0);
  const int c = std::strcmp(ca->name, cb->name);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Runs in two passes: the first turns glyphs into characters and gathers the font box, the second
// adds kerning once every right-hand character has an index. Font-wide values are blended for the
// weights, then scaled to the record's units.
void FONTMETRICS::Fill(FONT* font, const MASTERWEIGHTS* weights, int32_t makeInstanceNames, const int32_t* glyphList) {
  if (!font) return;
  const MASTERWEIGHTS& w = weights ? *weights : font->weights;
  // Both ratios are taken before info.Assign, so they use the record's units per em as it stood on
  // entry. With 1000 here and 2048 in the font, an advance of 1024 becomes 500.
  const double r = Ratio(info.unitsPerEm, font->info.unitsPerEm);
  const double r2 = Ratio(info.unitsPerEm, font->ttInfo.unitsPerEm);

  // A glyph list takes its character names from encoding 2 by position, so that encoding must be
  // loaded before the character loop.
  if (glyphList) {
    LoadEncoding(2);
  } else if (font->codeKind == 1) {
    encoding.CopyFrom(font->encoding.get());
    encodingId = font->encodingMode;
  } else if (font->codeKind >= 2 && font->codeKind <= 4) {
    // The code table is rebuilt from the glyphs the font maps to each of the 256 codes. A code
    // without a named glyph leaves its slot unset.
    encoding.Clear();
    for (int32_t code = 0; code < 256; ++code)
      if (const GLYPH* g = font->GetGlyph(font->GlyphForCharCode(code)); g && g->Name()) encoding.SetName(code, g->Name());
    encodingId = 0;
  }

  info.Assign(font->info);
  font->ComputeAdvanceStatistics(-1);
  AssignString(&defaultGlyph, font->referenceGlyphName);

  font->BlendMasterInfo(master, w);
  auto scale = [&](int32_t& v) { v = Round(v * r); };
  auto scaleArray = [&](int32_t* values, int32_t n) {
    for (int32_t k = 0; k < n; ++k) scale(values[k]);
  };
  // The array lengths are asked of info, so this must come after info.Assign.
  scaleArray(master.blueValues, info.BlueValuesCount());
  scaleArray(master.otherBlues, info.OtherBluesCount());
  scaleArray(master.familyBlues, info.FamilyBluesCount());
  scaleArray(master.familyOtherBlues, info.FamilyOtherBluesCount());
  scaleArray(master.stemSnapH, info.StemSnapHCount());
  scaleArray(master.stemSnapV, info.StemSnapVCount());
  for (int32_t* v : {&master.stemWidthH, &master.stemWidthV, &master.avgWidth, &master.maxWidth, &master.blueShift,
                     &master.blueFuzz, &master.ascender, &master.descender, &master.xHeight, &master.capHeight})
    scale(*v);
  master.blueScale *= r;

  // The font name joins its parts with "_" and is repeated in extra names 0 and 3, while the full
  // name uses spaces. Without a design the assigned names stay.
  if (makeInstanceNames && font->design) {
    std::string name = font->design->MakeInstanceName(info.fontName, w, "_");
    AssignString(&info.fontName, name.c_str());
    AssignString(&info.extraNames[0], name.c_str());
    AssignString(&info.extraNames[3], name.c_str());
    std::string full = font->design->MakeInstanceName(info.fullName, w, " ");
    AssignString(&info.fullName, full.c_str());
  }
  AssignString(&info.weightName, font->InstanceWeightName(w).c_str());

  // The blended box is discarded and rebuilt as the union of the scaled character boxes.
  master.bbox.SetEmpty();
  const int32_t n = glyphList ? std::max(glyphList[0], 0) : font->GlyphCount();
  characters.Reserve(n);
  // Maps glyph index to character index. The two drift apart when a glyph is missing: in a fresh
  // record, if glyph 1 is null, glyph 2 becomes character 1.
  std::vector<int32_t> characterOf(static_cast<size_t>(font->GlyphCount()), -1);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t g = glyphList ? glyphList[i + 1] : i;
    std::unique_ptr<GLYPH> notdef;
    const GLYPH* glyph;
    const char* name;
    // The first list entry becomes a synthetic ".notdef" without an outline, half an em wide (500
    // at 1000 units), whatever index the list holds there.
    if (glyphList && i == 0) {
      notdef = std::make_unique<GLYPH>(1);
      notdef->metrics[0].x = static_cast<int16_t>(Round(font->info.unitsPerEm * 0.5));
      glyph = notdef.get();
      name = ".notdef";
    } else {
      glyph = font->GetGlyph(g);
      if (!glyph) continue;
      // Names follow the list position, not the glyph: entry 1 takes slot 63. A missing glyph is
      // skipped without shifting the names after it.
      name = glyphList ? encoding.NameAt(i + 62) : glyph->Name();
    }
    auto* c = new POINTGROUP;
    c->name = DupString(name);
    c->width = Round16(glyph->GetAdvance(-1, &w).x * r);
    if (glyph->HasData(0x21)) {
      BOUNDS box;
      MASTERVIEW view(-1, &w);
      glyph->GetBounds(view, &box, font->glyphs.get(), 0, 0);
      // An empty box is stored as zeros rather than inverted limits. HasEmptyBox is false for such
      // a box, and it pulls the font box out to the origin.
      if (box.IsEmpty()) box = {0, 0, 0, 0};
      c->bounds = {Round16(box.xMin * r), Round16(box.yMin * r), Round16(box.xMax * r), Round16(box.yMax * r)};
    } else {
      c->bounds = {0, 0, 0, 0};
    }
    characters.Append(&c, 1);
    if (!notdef && g >= 0 && g < static_cast<int32_t>(characterOf.size()))
      characterOf[static_cast<size_t>(g)] = characters.Count() - 1;
    master.bbox.Include({c->bounds.xMin, c->bounds.yMin});
    master.bbox.Include({c->bounds.xMax, c->bounds.yMax});
  }

  const int32_t useWindows = font->paramRecord ? font->paramRecord->value43 : EnginePrefs().value43;
  // The Windows ascent and descent replace only the vertical limits. The descent is negated: 400
  // gives yMin = -400 when r2 is 1.
  if (useWindows && font->ttInfo.winAscent != 0) {
    master.bbox.yMax = Round16(font->ttInfo.winAscent * r2);
    master.bbox.yMin = static_cast<int16_t>(-Round16(font->ttInfo.winDescent * r2));
  }

  if (glyphList) return;
  for (int32_t g = 0; g < font->GlyphCount(); ++g) {
    const GLYPH* glyph = font->GetGlyph(g);
    const int32_t left = characterOf[static_cast<size_t>(g)];
    if (!glyph || left < 0) continue;
    MASTERWEIGHTS kw = w;
    // A glyph may have fewer masters than the weights, so the blend is limited to those it has.
    kw.count = std::min(kw.count, glyph->Masters());
    for (int32_t k = 0; k < glyph->KerningCount(); ++k) {
      const int32_t right = glyph->kernKeys.Data()[k];
      if (right < 0 || right >= font->GlyphCount() || characterOf[static_cast<size_t>(right)] < 0) continue;
      // The key is the character index, not the glyph index. A pair is appended even when its
      // value rounds to 0.
      KEYVALUE pair{characterOf[static_cast<size_t>(right)], Round(kw.Blend(glyph->KerningRow(k), 2) * r)};
      characters.Data()[left]->kerning.Append(&pair, 1);
    }
  }
}

// Walks the font's glyphs, matches each by name to a character and compares advances in the
// record's units. The result is reset first, so nothing carries over from an earlier call.
void FONTMETRICS::CompareWithFont(const FONT& font, int32_t masterIndex, METRICSCOMPARISON& r) const {
  r = METRICSCOMPARISON();
  r.characterCount = characters.Count();
  const double s = Ratio(info.unitsPerEm, font.info.unitsPerEm);
  int64_t sumD = 0, sumAbsD = 0, sumAbsF = 0;
  auto glyphNamed = [&](const char* name) {
    for (int32_t i = 0; name && i < font.GlyphCount(); ++i)
      if (const GLYPH* g = font.GetGlyph(i); g && g->Name() && std::strcmp(g->Name(), name) == 0) return i;
    return -1;
  };
  for (int32_t i = 0; i < font.GlyphCount(); ++i) {
    const GLYPH* g = font.GetGlyph(i);
    const POINTGROUP* c = g ? Character(FindCharMetrics(g->Name())) : nullptr;
    if (!c) continue;
    ++r.matchedCount;
    const int32_t f = Round(g->GetAdvance(masterIndex, nullptr).x * s);
    // Positive when the record is wider than the font.
    const int32_t d = c->width - f;
    sumD += d;
    sumAbsD += std::abs(d);
    sumAbsF += std::abs(f);
    if (d > 0) ++r.widerCount;
    if (d < 0) ++r.narrowerCount;
    for (int32_t k = 0; k < c->kerning.Count(); ++k) {
      const POINTGROUP* right = Character(c->kerning.Data()[k].key);
      // The right-hand character must also name a glyph of the font, otherwise the pair is not
      // counted at all, not even as missing.
      const int32_t target = right ? glyphNamed(right->name) : -1;
      if (target < 0) continue;
      ++r.kerningPairCount;
      if (g->FindKerning(target) < 0) ++r.missingKerningCount;
    }
  }
  r.equalCount = r.matchedCount - r.widerCount - r.narrowerCount;
  if (r.matchedCount >= 1) {
    // Font advances 500 and 300 against 520 and 290 give 1 - 30 / 800 = 0.9625 and an average
    // difference of (20 - 10) / 2 = 5. If the font's advances are all 0, only an exact match
    // scores 1.
    r.similarity = sumAbsF ? std::clamp(1.0 - static_cast<double>(sumAbsD) / static_cast<double>(sumAbsF), 0.0, 1.0)
                           : (sumAbsD ? 0.0 : 1.0);
    r.averageDifference = static_cast<int32_t>(sumD / r.matchedCount);
  }
}

// Blank lines never come back as lines, since their ends are skipped as leading blanks. With a
// positive max, an empty buffer therefore means the input has run out. A line longer than max
// continues in the next call.
std::istream& ReadTrimmedLine(std::istream& in, char* buffer, int32_t max) {
  if (!buffer) return in;
  buffer[0] = '\0';
  if (!in.good()) return in;
  int32_t stored = 0;
  while (stored < max) {
    const int c = in.get();
    // Text read before the end of input is still returned although the stream has now failed, so
    // test the buffer before the stream state.
    if (c == std::char_traits<char>::eof()) break;
    // Line ends left over from the previous line are skipped with the leading blanks.
    if (stored == 0 && static_cast<signed char>(c) <= 32) continue;
    if (c == '\r' || c == '\n') break;
    buffer[stored++] = static_cast<char>(c);
  }
  buffer[std::max(stored, 0)] = '\0';
  return in;
}
