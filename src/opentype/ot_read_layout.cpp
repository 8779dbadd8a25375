// The LookupList, FeatureList and ScriptList of GSUB and GPOS read into one layout: the
// second table's lookups and features follow the first's, its scripts and languages merge
// into those of the same tag.
#include "opentype/ot_data.h"
#include "opentype/ot_positionings.h"
#include "opentype/ot_substitutions.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

char TypeLetter(uint16_t kind, uint16_t type) {
  static const char kPositioning[] = "spcblmtxUU";
  static const char kSubstitution[] = "smaltxUUU";
  if (kind == OT_LOOKUP::kPositioning) return type >= 1 && type <= 10 ? kPositioning[type - 1] : 'U';
  return type >= 1 && type <= 9 ? kSubstitution[type - 1] : 'U';
}

bool IsExtension(uint16_t kind, uint16_t type) {
  return kind == OT_LOOKUP::kPositioning ? type == 9 : type == 7;
}

// A feature, and each lookup index it lists: its place in the feature and in the list of uses
// the features are ordered by, with the room each grows into.
constexpr int64_t kFeatureMemory = sizeof(OT_FEATURE) + OT_BUFFER::kBlockOverhead + 2 * sizeof(void*);
constexpr int64_t kFeatureIndexMemory = 2 * sizeof(int32_t) + 2 * sizeof(std::pair<int32_t, int32_t>);

// What a lookup and a subtable cost before what their parts read: the object (the largest
// subtable's) and its place in its list; for a subtable also the last blocks of its two
// coverages' arrays, which grow four glyphs at a time, and their entries in the class registry.
constexpr int64_t kLookupMemory = sizeof(OT_LOOKUP) + OT_BUFFER::kBlockOverhead + 2 * sizeof(void*);
constexpr int64_t kSubtableMemory =
    std::max({sizeof(OT_LSS_SINGLE), sizeof(OT_LSS_MULTIPLE), sizeof(OT_LSS_LIGATURE), sizeof(OT_LSS_CHAINED_CONTEXT),
              sizeof(OT_LSP_SINGLE), sizeof(OT_LSP_PAIR), sizeof(OT_LSP_CURSIVE), sizeof(OT_LSP_MARKTOBASE)}) +
    OT_BUFFER::kBlockOverhead + 2 * sizeof(void*) +
    2 * (3 * sizeof(OT_GLYPH) + OT_BUFFER::kBlockOverhead + OT_DATA::kClassMemory);

}  // namespace

OT_LOOKUP_SUBTABLE* OT_DATA::NewSubtable(int32_t kind, int32_t type) {
  if (kind == OT_LOOKUP::kPositioning) {
    switch (type) {
      case 1: return new OT_LSP_SINGLE;
      case 2: return new OT_LSP_PAIR;
      case 3: return new OT_LSP_CURSIVE;
      case 4: return new OT_LSP_MARKTOBASE;
      default: return nullptr;
    }
  }
  switch (type) {
    case 1: return new OT_LSS_SINGLE;
    case 2: return new OT_LSS_MULTIPLE;
    case 3: return new OT_LSS_ALTERNATE;
    case 4: return new OT_LSS_LIGATURE;
    case 5: return new OT_LSS_CONTEXT;
    case 6: return new OT_LSS_CHAINED_CONTEXT;
    default: return nullptr;
  }
}

int32_t OT_DATA::ReadLookupList(uint32_t offset, FONT* font) {
  try {
    const uint16_t count = ReadU16(offset);
    for (uint16_t i = 0; i < count; ++i) {
      const uint32_t table = offset + ReadU16(offset + 2 + 2u * i);
      SpendMemory(kLookupMemory);
      auto lookup = std::make_unique<OT_LOOKUP>();
      lookup->tableKind = tableKind;
      lookup->lookupType = ReadU16(table);
      lookup->lookupFlag = ReadU16(table + 2);
      const uint16_t subtableCount = ReadU16(table + 4);
      const bool extension = IsExtension(tableKind, lookup->lookupType);
      // A lookup cut short is kept: the classes of its subtables read so far point into them.
      struct KeepOnFailure {
        OT_DATA* data;
        std::unique_ptr<OT_LOOKUP>& lookup;
        ~KeepOnFailure() {
          if (lookup && lookup->subtables.Count() > 0) data->AddLookup(lookup.release());
        }
      } keep{this, lookup};
      for (uint16_t j = 0; j < subtableCount; ++j) {
        uint32_t at = table + ReadU16(table + 6 + 2u * j);
        uint16_t type = lookup->lookupType;
        if (extension) {
          // The wrapped subtable sits at a 32-bit offset and gives the lookup its type.
          type = ReadU16(at + 2);
          const uint32_t wrapped = ReadU32(at + 4);
          if (wrapped > static_cast<uint32_t>(Size())) throw OT_EXCEPTION(OtError::kPastEnd);
          at += wrapped;
          if (j == 0) lookup->lookupType = type;
          if (type != lookup->lookupType || IsExtension(tableKind, type)) continue;
        }
        std::unique_ptr<OT_LOOKUP_SUBTABLE> subtable(NewSubtable(tableKind, type));
        if (!subtable) continue;
        SpendMemory(kSubtableMemory);
        subtable->Read(*this, at, font);
        OT_LOOKUP_SUBTABLE* kept = subtable.release();
        lookup->AddSubtable(kept);
        kept->MakeClasses(this);
      }
      char name[16];
      std::snprintf(name, sizeof name, "%c%.3d", TypeLetter(tableKind, lookup->lookupType), lookups.Count() + 1);
      OT_TAG::Set(lookup->tag, name);
      AddLookup(lookup.release());
    }
  } catch (const OT_EXCEPTION& e) {
    const int32_t code = e.Code();
    return HandleError(&code);
  }
  return 0;
}

int32_t OT_DATA::ReadFeatureList(uint32_t offset) {
  try {
    std::vector<std::pair<int32_t, int32_t>> uses;  // (feature position, lookup index)
    for (int32_t f = 0; f < features.Count(); ++f)
      if (const OT_FEATURE* feature = FeatureAt(f))
        for (int32_t k = 0; k < feature->lookups.Count(); ++k) uses.emplace_back(f, feature->lookups.Data()[k]);
    featureListCount = 0;
    // Offset 0: the table has no FeatureList; the earlier tables' features are kept as they are.
    const uint16_t count = offset != 0 ? ReadU16(offset) : 0;
    featureListCount = count;
    const OT_TAG spaces("    ");
    for (uint16_t k = 0; k < count; ++k) {
      uint32_t at = offset + 2 + 6u * k;
      OT_TAG tag;
      ReadTag(&tag, &at);
      const uint32_t table = offset + ReadU16(at);
      auto feature = std::make_unique<OT_FEATURE>(tag == spaces ? OT_TAG("REQD") : tag);
      ReadU16(table);  // FeatureParams
      const uint16_t indexCount = ReadU16(table + 2);
      // Records may share one Feature table.
      SpendMemory(kFeatureMemory + indexCount * kFeatureIndexMemory);
      for (uint16_t r = 0; r < indexCount; ++r) {
        const uint16_t index = ReadU16();
        if (index >= lookups.Count() - lookupBase) continue;
        const int32_t lookup = index + lookupBase;
        feature->lookups.Append(&lookup, 1);
        uses.emplace_back(features.Count(), lookup);
        LookupAt(lookup)->used = 1;
      }
      AddFeature(feature.release());
    }
    std::stable_sort(uses.begin(), uses.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    // Features without lookups are dropped: their positions map to -1.
    GROWARRAY<OT_FEATURE*> ordered{1, 1};
    std::vector<int32_t> map(static_cast<size_t>(features.Count()), -1);
    for (const auto& use : uses) {
      if (map[static_cast<size_t>(use.first)] >= 0) continue;
      map[static_cast<size_t>(use.first)] = ordered.Count();
      OT_FEATURE* f = FeatureAt(use.first);
      ordered.Append(&f, 1);
    }
    for (int32_t f = 0; f < features.Count(); ++f)
      if (map[static_cast<size_t>(f)] < 0) delete FeatureAt(f);
    featureMap.Clear();
    for (int32_t m : map) featureMap.Append(&m, 1);
    features = std::move(ordered);
  } catch (const OT_EXCEPTION& e) {
    const int32_t code = e.Code();
    return HandleError(&code);
  }
  return 0;
}

void OT_DATA::ReadLangSys(OT_LANGUAGE* language, uint32_t offset) {
  // Indices count within the FeatureList just read; features it dropped are skipped.
  auto mapped = [&](uint16_t index) {
    if (index >= featureListCount) return -1;
    const int32_t at = index + featureBase;
    if (at >= featureMap.Count()) throw OT_EXCEPTION(OtError::kBadFeatureIndex);
    return featureMap.Data()[at];
  };
  // Each language a feature lists becomes one feature-info entry per lookup of the feature.
  auto addTo = [&](OT_FEATURE* feature) {
    Spend(int64_t{1} + feature->lookups.Count());
    feature->languages.Append(&language, 1);
  };
  // Records of many scripts and languages may share one LangSys table.
  Spend(1);
  ReadU16(offset);  // LookupOrder
  const uint16_t required = ReadU16();
  if (required != 0xFFFF) {
    if (const int32_t f = mapped(required); f >= 0 && FeatureAt(f)) {
      language->requiredFeature = f;
      addTo(FeatureAt(f));
    }
  }
  const uint16_t count = ReadU16();
  Spend(count);
  for (uint16_t k = 0; k < count; ++k) {
    const int32_t f = mapped(ReadU16());
    if (f < 0 || !FeatureAt(f)) continue;
    language->features.Append(&f, 1);
    addTo(FeatureAt(f));
  }
}

int32_t OT_DATA::ReadScriptList(uint32_t offset) {
  // A language read again (its tag repeated, or its script's) is sorted once, at the end.
  std::vector<OT_LANGUAGE*> read;
  std::unordered_set<const OT_LANGUAGE*> seen;
  auto sortRead = [&] {
    for (OT_LANGUAGE* l : read) std::sort(l->features.Data(), l->features.Data() + l->features.Count());
  };
  auto readLangSys = [&](OT_LANGUAGE* language, uint32_t at) {
    if (seen.insert(language).second) read.push_back(language);
    ReadLangSys(language, at);
  };
  // By tag, the first of each: searched in the lists, records by the thousand cost their square.
  std::unordered_map<uint32_t, int32_t> scriptByTag;
  for (int32_t s = scripts.Count() - 1; s >= 0; --s)
    if (ScriptAt(s)) scriptByTag[ScriptAt(s)->tag.Value()] = s;
  std::unordered_map<const OT_SCRIPT*, std::unordered_map<uint32_t, OT_LANGUAGE*>> languageByTag;
  try {
    const uint16_t count = ReadU16(offset);
    for (uint16_t i = 0; i < count; ++i) {
      uint32_t at = offset + 2 + 6u * i;
      OT_TAG tag;
      ReadTag(&tag, &at);
      const uint32_t table = offset + ReadU16(at);
      Spend(1);
      int32_t scriptIndex;
      if (auto found = scriptByTag.find(tag.Value()); found != scriptByTag.end()) {
        scriptIndex = found->second;
      } else {
        scriptIndex = AddScript(new OT_SCRIPT(tag));
        scriptByTag.emplace(tag.Value(), scriptIndex);
      }
      OT_SCRIPT* script = ScriptAt(scriptIndex);
      auto [languages, fresh] = languageByTag.try_emplace(script);
      if (fresh)
        for (int32_t l = script->languages.Count() - 1; l >= 0; --l)
          if (OT_LANGUAGE* language = script->languages.Data()[l]) languages->second[language->tag.Value()] = language;
      if (const uint16_t dflt = ReadU16(table)) {
        if (!script->defaultLanguage) script->defaultLanguage = new OT_LANGUAGE;
        readLangSys(script->defaultLanguage, table + dflt);
        script->defaultLanguage->tag = OT_TAG("DFLT");
        script->defaultLanguage->scriptIndex = scriptIndex;
      }
      const uint16_t langCount = ReadU16(table + 2);
      for (uint16_t h = 0; h < langCount; ++h) {
        uint32_t record = table + 4 + 6u * h;
        OT_TAG langTag;
        ReadTag(&langTag, &record);
        const uint16_t langOffset = ReadU16(record);
        OT_LANGUAGE*& language = languages->second[langTag.Value()];
        if (!language) {
          language = new OT_LANGUAGE(langTag);
          language->scriptIndex = scriptIndex;
          script->AddLanguage(language);
        }
        readLangSys(language, table + langOffset);
      }
    }
  } catch (const OT_EXCEPTION& e) {
    sortRead();
    const int32_t code = e.Code();
    return HandleError(&code);
  }
  sortRead();
  return 0;
}

int32_t OT_DATA::ReadLayoutTable(uint16_t kind, const uint8_t* bytes, int32_t size, FONT* font) {
  Init(bytes, size);
  tableBytes += Size();
  tableKind = kind;
  lookupBase = lookups.Count();
  featureBase = features.Count();
  uint16_t scriptList = 0, featureList = 0, lookupList = 0;
  try {
    Seek(4);
    scriptList = ReadU16();
    featureList = ReadU16();
    lookupList = ReadU16();
  } catch (const OT_EXCEPTION& e) {
    const int32_t code = e.Code();
    return HandleError(&code);
  }
  // An offset of 0 is a list the table does not have.
  int32_t r = lookupList != 0 ? ReadLookupList(lookupList, font) : 0;
  if (r == 0) r = ReadFeatureList(featureList);
  if (r == 0 && scriptList != 0) r = ReadScriptList(scriptList);
  // After the read, which names the glyphs that had no name.
  NoteGlyphNames(font);
  return r;
}

int32_t OT_DATA::ReadWholeLayoutTable(uint16_t kind, const uint8_t* bytes, int32_t size, FONT* font) {
  // What a table adds to the parts that were there: the lists of scripts, of a script's
  // languages and of a language's features only grow. (Its languages name only its own
  // features, which go whole.)
  struct LANGUAGEMARK {
    OT_LANGUAGE* language;
    int32_t features, required;
  };
  struct SCRIPTMARK {
    OT_SCRIPT* script;
    bool hadDefault;
    int32_t languages;
  };
  std::vector<LANGUAGEMARK> languageMarks;
  std::vector<SCRIPTMARK> scriptMarks;
  auto markLanguage = [&](OT_LANGUAGE* l) {
    if (l) languageMarks.push_back({l, l->features.Count(), l->requiredFeature});
  };
  for (int32_t i = 0; i < scripts.Count(); ++i) {
    OT_SCRIPT* script = ScriptAt(i);
    if (!script) continue;
    scriptMarks.push_back({script, script->defaultLanguage != nullptr, script->languages.Count()});
    markLanguage(script->defaultLanguage);
    for (int32_t l = 0; l < script->languages.Count(); ++l) markLanguage(script->languages.Data()[l]);
  }
  const std::vector<OT_FEATURE*> featuresBefore(features.Data(), features.Data() + features.Count());
  const std::vector<int32_t> mapBefore(featureMap.Data(), featureMap.Data() + featureMap.Count());
  const int32_t lookupsBefore = lookups.Count(), classesBefore = classes.Count(), scriptsBefore = scripts.Count();
  const int32_t lookupBaseBefore = lookupBase, featureBaseBefore = featureBase, listCountBefore = featureListCount;
  const int64_t bytesBefore = tableBytes;

  const int32_t r = ReadLayoutTable(kind, bytes, size, font);
  if (r == 0) return 0;

  // The classes point into the table's subtables: they go first.
  classes.RemoveRange(classesBefore, classes.Count() - classesBefore, 0);
  for (int32_t i = lookupsBefore; i < lookups.Count(); ++i) delete LookupAt(i);
  lookups.RemoveRange(lookupsBefore, lookups.Count() - lookupsBefore, 0);
  // The table's features follow the earlier ones, which keep their order (they all use
  // earlier lookups).
  int32_t kept = 0;
  while (kept < features.Count() && static_cast<size_t>(kept) < featuresBefore.size() &&
         FeatureAt(kept) == featuresBefore[static_cast<size_t>(kept)])
    ++kept;
  for (int32_t i = kept; i < features.Count(); ++i) delete FeatureAt(i);
  features.RemoveRange(kept, features.Count() - kept, 0);
  for (const LANGUAGEMARK& m : languageMarks) {
    m.language->features.RemoveRange(m.features, m.language->features.Count() - m.features, 0);
    m.language->requiredFeature = m.required;
  }
  for (const SCRIPTMARK& m : scriptMarks) {
    OT_SCRIPT* script = m.script;
    if (!m.hadDefault) {
      delete script->defaultLanguage;
      script->defaultLanguage = nullptr;
    }
    for (int32_t l = m.languages; l < script->languages.Count(); ++l) delete script->languages.Data()[l];
    script->languages.RemoveRange(m.languages, script->languages.Count() - m.languages, 0);
  }
  for (int32_t i = scriptsBefore; i < scripts.Count(); ++i) delete ScriptAt(i);
  scripts.RemoveRange(scriptsBefore, scripts.Count() - scriptsBefore, 0);
  featureMap.Clear();
  for (int32_t m : mapBefore) featureMap.Append(&m, 1);
  lookupBase = lookupBaseBefore;
  featureBase = featureBaseBefore;
  featureListCount = listCountBefore;
  tableBytes = bytesBefore;
  return r;
}
