#include "opentype/ot_morph.h"

#include "engine/glyph/glyph.h"
#include "opentype/aat_morph.h"
#include "opentype/ot_data.h"
#include "opentype/ot_substitutions.h"
#include "outlinefont/font/font.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

OT_GLYPH GlyphOf(FONT* font, int32_t index) {
  OT_GLYPH g;
  g.FromFont(font, index);
  return g;
}

std::unique_ptr<OT_COVERAGE> OneGlyph(FONT* font, int32_t index) {
  auto c = std::make_unique<OT_COVERAGE>();
  c->Append(GlyphOf(font, index));
  return c;
}

OT_LOOKUP* NewLookup(uint16_t type, uint16_t flag, OT_TAG tag, OT_LOOKUP_SUBTABLE* subtable) {
  auto* lookup = new OT_LOOKUP();
  lookup->tableKind = OT_LOOKUP::kSubstitution;
  lookup->lookupType = type;
  lookup->lookupFlag = flag;
  lookup->used = 1;
  lookup->tag = tag;
  lookup->AddSubtable(subtable);
  return lookup;
}

OT_LOOKUP* LastLookup(OT_DATA* data) { return data->LookupAt(data->lookups.Count() - 1); }

void DeleteLastLookup(OT_DATA* data) {
  delete LastLookup(data);
  data->lookups.RemoveRange(data->lookups.Count() - 1, 1, 0);
}

// Exchanges two features and every language's references to them.
void SwapFeatures(OT_DATA* data, int32_t a, int32_t b) {
  std::swap(data->features.Data()[a], data->features.Data()[b]);
  auto remap = [&](OT_LANGUAGE* language) {
    if (!language) return;
    for (int32_t i = 0; i < language->features.Count(); ++i) {
      int32_t& f = language->features.Data()[i];
      f = f == a ? b : f == b ? a : f;
    }
    int32_t& r = language->requiredFeature;
    r = r == a ? b : r == b ? a : r;
  };
  for (int32_t s = 0; s < data->scripts.Count(); ++s)
    if (OT_SCRIPT* script = data->ScriptAt(s)) {
      remap(script->defaultLanguage);
      for (int32_t l = 0; l < script->languages.Count(); ++l) remap(script->languages.Data()[l]);
    }
}

void PutU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

void PutU32(uint8_t* p, uint32_t v) {
  PutU16(p, v >> 16);
  PutU16(p + 2, v);
}

}  // namespace

bool OT_IsUsableGlyph(int32_t index, const OT_DATA* data) {
  const GLYPH* g = data && data->font ? data->font->GetGlyph(index) : nullptr;
  if (!g || !g->Name() || !*g->Name() || g->Name()[0] == '.') return false;
  if (data->morphFlags & 0x10000)
    for (int32_t i = 0; i < g->UnicodeCount(); ++i)
      if (g->GetUnicode(i) == 0x200C || g->GetUnicode(i) == 0x200D) return false;
  return true;
}

void OT_AddSingleSubstitution(uint16_t from, uint16_t to, void* user) {
  auto* data = static_cast<OT_DATA*>(user);
  auto* single = dynamic_cast<OT_LSS_SINGLE*>(data->currentSubtable);
  if (!single || data->morphCoverage != 4 || !OT_IsUsableGlyph(from, data) || !OT_IsUsableGlyph(to, data)) return;
  single->coverage.Append(GlyphOf(data->font, from));
  single->substitutes.Append(GlyphOf(data->font, to));
}

void OT_AddLigature(const uint16_t* components, uint16_t ligature, void* user) {
  auto* data = static_cast<OT_DATA*>(user);
  auto* subtable = dynamic_cast<OT_LSS_LIGATURE*>(data->currentSubtable);
  if (!subtable || data->morphCoverage == 4 || !OT_IsUsableGlyph(ligature, data)) return;
  for (const uint16_t* c = components; *c; ++c)
    if (!OT_IsUsableGlyph(*c, data)) return;
  auto parts = std::make_unique<OT_COVERAGE>();
  for (const uint16_t* c = components; *c; ++c) parts->Append(GlyphOf(data->font, *c));
  subtable->Add(GlyphOf(data->font, ligature), std::move(parts));
}

void OT_AddContextualLigature(const uint16_t* glyphs, const char* marks, uint16_t ligature, void* user) {
  auto* data = static_cast<OT_DATA*>(user);
  if (!OT_IsUsableGlyph(ligature, data)) return;
  int32_t n = 0;
  for (; glyphs[n]; ++n)
    if (!OT_IsUsableGlyph(glyphs[n], data)) return;
  FONT* font = data->font;
  if (!data->currentContext) {
    const OT_LOOKUP* morph = LastLookup(data);
    const uint16_t flag = morph ? morph->lookupFlag : 0;
    const OT_TAG tag = morph ? morph->tag : OT_TAG();
    auto* context = new OT_LSS_CHAINED_CONTEXT();
    auto* lookup = NewLookup(6, flag, tag, context);
    auto* feature = new OT_FEATURE(tag);
    if (const OT_FEATURE* last = data->FeatureAt(data->features.Count() - 1)) feature->SetLabel(last->Label());
    const int32_t lookupIndex = data->AddLookup(lookup);
    feature->lookups.Append(&lookupIndex, 1);
    data->AddLatinFeature(feature);
    auto* ligatures = new OT_LSS_LIGATURE();
    data->AddLookup(NewLookup(4, flag, OT_TAG("----"), ligatures));
    data->currentContext = context;
    data->currentContextLigature = ligatures;
  }
  auto parts = std::make_unique<OT_COVERAGE>();
  for (int32_t i = 0; i < n; ++i)
    if (marks[i]) parts->Append(GlyphOf(font, glyphs[i]));
  data->currentContextLigature->Add(GlyphOf(font, ligature), std::move(parts));

  auto rule = std::make_unique<OT_CONTEXT>();
  int32_t first = 0;
  while (first < n && !marks[first]) ++first;
  for (int32_t i = first - 1; i >= 0; --i) rule->backtrack.push_back(OneGlyph(font, glyphs[i]));
  if (rule->backtrack.empty()) rule->backtrack.push_back(std::make_unique<OT_COVERAGE>());
  int32_t i = first;
  for (; i < n && marks[i]; ++i) rule->input.push_back(OneGlyph(font, glyphs[i]));
  for (; i < n && !marks[i]; ++i) rule->lookahead.push_back(OneGlyph(font, glyphs[i]));
  if (rule->lookahead.empty()) rule->lookahead.push_back(std::make_unique<OT_COVERAGE>());
  rule->lookupRecords.push_back({0, static_cast<uint16_t>(data->lookups.Count() - 1)});
  data->currentContext->rules.push_back(std::move(rule));
}

int32_t OT_DATA::BeginMorphFeature(uint16_t type, uint16_t setting, uint32_t coverage, int32_t rightToLeft, void* user) {
  auto* data = static_cast<OT_DATA*>(user);
  data->currentSubtable = nullptr;
  data->currentContext = nullptr;
  data->morphCoverage = static_cast<int32_t>(coverage & 0xFF);
  if (data->morphCoverage != 4 && data->morphCoverage != 2) return -1;
  char tag[5] = {};
  const int32_t entry = AatFeatureMap::FindIndex(type, setting);
  if (entry >= 0) {
    const AatFeatureMap& e = AatFeatureMap::Entries()[entry];
    std::memcpy(tag, e.tag, 4);
    if (e.numbered) {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%.2d", ++data->featureTypeCounts[e.counterIndex]);
      tag[2] = digits[0];
      tag[3] = digits[1];
    }
  } else if ((data->morphFlags & 0xFFFF) < 16) {
    return -1;
  } else {
    const int32_t n = data->morphTagCounter++;
    tag[0] = 'X';
    tag[1] = '3';
    tag[2] = static_cast<char>(48 + n / 10);
    tag[3] = static_cast<char>(48 + n % 10);
  }
  OT_LOOKUP_SUBTABLE* subtable = data->morphCoverage == 4 ? static_cast<OT_LOOKUP_SUBTABLE*>(new OT_LSS_SINGLE())
                                                          : new OT_LSS_LIGATURE();
  auto* lookup = NewLookup(data->morphCoverage == 4 ? 1 : 4, rightToLeft ? OT_LOOKUP::kRightToLeft : 0, OT_TAG(tag), subtable);
  data->currentSubtable = subtable;
  auto* feature = new OT_FEATURE(OT_TAG(tag));
  const int32_t lookupIndex = data->lookups.Count();
  feature->lookups.Append(&lookupIndex, 1);
  char label[128];
  std::snprintf(label, sizeof label, "from AAT '%s'; type %d, sel: %d, cvrg: %.8X", data->isMorx ? "morx" : "mort", type,
                setting, coverage);
  feature->SetLabel(label);
  data->AddLookup(lookup);
  data->AddLatinFeature(feature);
  return 0;
}

void OT_DATA::EndMorphFeature(void* user) {
  auto* data = static_cast<OT_DATA*>(user);
  if (data->currentContext) {
    if (!data->currentContext->rules.empty()) return;
    DeleteLastLookup(data);
  } else if (const OT_LOOKUP_SUBTABLE* s = data->currentSubtable) {
    if (auto* single = dynamic_cast<const OT_LSS_SINGLE*>(s); single && single->substitutes.Count() > 0) return;
    if (auto* ligature = dynamic_cast<const OT_LSS_LIGATURE*>(s); ligature && ligature->ligatureGlyphs.Count() > 0) return;
  }
  DeleteLastLookup(data);
  const int32_t last = data->features.Count() - 1;
  delete data->FeatureAt(last);
  data->features.RemoveRange(last, 1, 0);
  OT_LANGUAGE* language = data->LatinDefaultLanguage();
  if (language->features.Count() > 0 && language->features.Data()[language->features.Count() - 1] == last)
    language->features.RemoveRange(language->features.Count() - 1, 1, 0);
}

void OT_DATA::ImportMorphTable(FONT* fontToRead, const uint8_t* bytes, int32_t size, int32_t morx, uint32_t flags) {
  if ((flags & 0xFFFF) == 1) {
    if (morx) return;
    Init(bytes, size);
    try {
      ReadVerticalMort(fontToRead);
    } catch (const OT_EXCEPTION&) {
      // A short table keeps the substitutions read before its end.
    }
    return;
  }
  if (featureInfos.Count() > 0) return;
  tableBytes += std::max(size, 0);
  NoteGlyphNames(fontToRead);
  CMORPH morph(fontToRead, static_cast<uint8_t>(morx != 0));
  MORPH_HOOKS& h = MorphHooks();
  h.user = this;
  h.OnSubstitution = OT_AddSingleSubstitution;
  h.OnLigature = OT_AddLigature;
  h.OnMarkedLigature = OT_AddContextualLigature;
  h.OnFeatureBegin = BeginMorphFeature;
  h.OnFeatureEnd = EndMorphFeature;
  font = fontToRead;
  morphFlags = static_cast<int32_t>(flags);
  morphTagCounter = 0;
  isMorx = static_cast<uint8_t>(morx != 0);
  std::fill(std::begin(featureTypeCounts), std::end(featureTypeCounts), 0);
  if (morph.Read(bytes, size, isMorx, flags) != 0) return;
  currentSubtable = nullptr;
  currentContext = nullptr;
  morph.Process();

  const int32_t liga = FindFeature("liga"), rlig = FindFeature("rlig"), dlig = FindFeature("dlig");
  int32_t ligaAt = liga, dligAt = dlig;
  if (rlig >= 0) {
    int32_t earlier = -1;
    if (liga >= 0 && liga < rlig) earlier = liga;
    if (dlig >= 0 && dlig < rlig && (earlier < 0 || dlig < earlier)) earlier = dlig;
    if (earlier >= 0) {
      SwapFeatures(this, rlig, earlier);
      if (earlier == liga) ligaAt = rlig;
      else dligAt = rlig;
    }
  }
  if (ligaAt >= 0 && dligAt >= 0 && dligAt < ligaAt) SwapFeatures(this, ligaAt, dligAt);

  std::vector<int32_t> marks(static_cast<size_t>(lookups.Count()), 0);
  auto mark = [&](int32_t k, int32_t value) {
    if (k >= 0 && k < static_cast<int32_t>(marks.size())) marks[static_cast<size_t>(k)] = value;
  };
  for (int32_t i = 0; i < features.Count(); ++i) {
    const OT_FEATURE* feature = FeatureAt(i);
    if (!feature) continue;
    for (int32_t j = 0; j < feature->lookups.Count(); ++j) {
      const int32_t k = feature->lookups.Data()[j];
      mark(k, i + 1);
      const OT_LOOKUP* lookup = LookupAt(k);
      if (!lookup || (lookup->lookupType != 5 && lookup->lookupType != 6)) continue;
      for (int32_t s = 0; s < lookup->subtables.Count(); ++s)
        if (auto* context = dynamic_cast<OT_LSS_CHAINED_CONTEXT*>(lookup->SubtableAt(s)))
          for (auto& rule : context->rules)
            for (const OT_LOOKUPRECORD& r : rule->lookupRecords) mark(r.lookupIndex, i + 1);
    }
  }
  for (int32_t k = 0; k < lookups.Count(); ++k)
    if (OT_LOOKUP* lookup = LookupAt(k); lookup && marks[static_cast<size_t>(k)])
      for (int32_t s = 0; s < lookup->subtables.Count(); ++s) lookup->SubtableAt(s)->MakeClasses(this);
}

uint8_t* OT_DATA::BuildMortTable(int32_t* size) {
  *size = 0;
  const OT_FEATURE* feature = FeatureAt(FindFeature("MORT"));
  if (!feature) return nullptr;
  struct Unit {
    uint16_t glyph, substitute;
  };
  std::vector<Unit> units;
  for (int32_t j = 0; j < feature->lookups.Count(); ++j) {
    const OT_LOOKUP* lookup = LookupAt(feature->lookups.Data()[j]);
    if (!lookup || lookup->lookupType != 1) continue;
    for (int32_t s = 0; s < lookup->subtables.Count(); ++s) {
      auto* single = dynamic_cast<OT_LSS_SINGLE*>(lookup->SubtableAt(s));
      if (!single) continue;
      const int32_t n = std::min(single->coverage.Count(), single->substitutes.Count());
      for (int32_t k = 0; k < n; ++k) {
        const int32_t from = single->coverage.glyphs.Data()[k].glyphIndex;
        const int32_t to = single->substitutes.glyphs.Data()[k].glyphIndex;
        // 0xFFFF would end the table early.
        if (from >= 0 && from < 0xFFFF && to >= 0 && to < 0xFFFF)
          units.push_back({static_cast<uint16_t>(from), static_cast<uint16_t>(to)});
      }
    }
  }
  if (units.empty()) return nullptr;
  std::stable_sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) { return a.glyph < b.glyph; });
  units.push_back({0xFFFF, 0xFFFF});
  const int64_t n = static_cast<int64_t>(units.size());
  const int64_t total = 76 + 4 * n;
  if (total - 56 > 0xFFFF) return nullptr;
  auto* b = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(total), 1));
  if (!b) return nullptr;
  uint32_t searchRange = 4, entrySelector = 0;
  while (searchRange * 2 <= 4 * n) {
    searchRange *= 2;
    ++entrySelector;
  }
  PutU32(b, 0x00010000);
  PutU32(b + 4, 1);
  PutU32(b + 8, 1);
  PutU32(b + 12, static_cast<uint32_t>(total - 8));
  PutU16(b + 16, 3);
  PutU16(b + 18, 1);
  const uint32_t entries[3][4] = {{4, 0, 1, 0xFFFFFFFF}, {4, 1, 0, 0xFFFFFFFE}, {8, 0, 0, 0}};
  for (int32_t i = 0; i < 3; ++i) {
    uint8_t* e = b + 20 + 12 * i;
    PutU16(e, entries[i][0]);
    PutU16(e + 2, entries[i][1]);
    PutU32(e + 4, entries[i][2]);
    PutU32(e + 8, entries[i][3]);
  }
  PutU16(b + 56, static_cast<uint32_t>(total - 56));
  PutU16(b + 58, 0x8004);
  PutU32(b + 60, 1);
  PutU16(b + 64, 6);
  PutU16(b + 66, 4);
  PutU16(b + 68, static_cast<uint32_t>(n));
  PutU16(b + 70, searchRange);
  PutU16(b + 72, entrySelector);
  PutU16(b + 74, static_cast<uint32_t>(4 * n - searchRange));
  for (int64_t i = 0; i < n; ++i) {
    PutU16(b + 76 + 4 * i, units[static_cast<size_t>(i)].glyph);
    PutU16(b + 78 + 4 * i, units[static_cast<size_t>(i)].substitute);
  }
  *size = static_cast<int32_t>(total);
  return b;
}

void OT_DATA::ReadVerticalMort(FONT* fontToRead) {
  static const uint8_t kHead[12] = {0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1};
  static const uint8_t kSubtable[8] = {0x80, 0x04, 0, 0, 0, 1, 0, 6};
  if (Size() < 76 || std::memcmp(Data(), kHead, 12) != 0 || std::memcmp(Data() + 58, kSubtable, 8) != 0) return;
  if (ReadU16(66) != 4) return;
  const uint16_t units = ReadU16(68);
  if (units <= 1) return;
  auto* single = new OT_LSS_SINGLE();
  auto* lookup = NewLookup(1, 0, OT_TAG("MORT"), single);
  auto* feature = new OT_FEATURE(OT_TAG("MORT"));
  const int32_t index = AddLookup(lookup);
  feature->lookups.Append(&index, 1);
  AddLatinFeature(feature);
  Seek(76);
  for (int32_t i = 0; i + 1 < units; ++i) {
    const uint16_t glyph = ReadU16();
    const uint16_t substitute = ReadU16();
    single->coverage.Append(GlyphOf(fontToRead, glyph));
    single->substitutes.Append(GlyphOf(fontToRead, substitute));
  }
}
