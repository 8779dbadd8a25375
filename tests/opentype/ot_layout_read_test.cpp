// Whole GSUB and GPOS tables read into one layout and written back as feature-file text.
#include "child_cost.h"
#include "ot_test_support.h"
#include "opentype/ot_data.h"
#include "opentype/ot_positionings.h"
#include "opentype/ot_substitutions.h"
#include "opentype/ot_tag_names.h"

#include "platform/test/support/test_support.h"

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace ottest;
namespace fs = std::filesystem;

namespace {

struct LookupSpec {
  uint16_t type;
  uint16_t flag = 0;
  std::vector<std::vector<uint8_t>> subtables;
};
struct FeatureSpec {
  const char* tag;
  std::vector<uint16_t> lookups;
};
struct LangSpec {
  const char* tag;  // "DFLT": the default language system
  uint16_t required;
  std::vector<uint16_t> features;
};
struct ScriptSpec {
  const char* tag;
  std::vector<LangSpec> languages;
};

class Bytes {
public:
  size_t Size() const { return b.size(); }
  void U16(uint32_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
  }
  void U32(uint32_t v) {
    U16(v >> 16);
    U16(v & 0xFFFF);
  }
  void Tag(const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i]));
  }
  void Set16(size_t at, size_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
  }
  void Set32(size_t at, size_t v) {
    Set16(at, v >> 16);
    Set16(at + 2, v & 0xFFFF);
  }
  void Append(const std::vector<uint8_t>& more) { b.insert(b.end(), more.begin(), more.end()); }
  std::vector<uint8_t> b;
};

// A GSUB or GPOS table; with extension set every lookup is wrapped in an extension lookup
// of type wrapper.
std::vector<uint8_t> LayoutTable(const std::vector<ScriptSpec>& scripts, const std::vector<FeatureSpec>& features,
                                 const std::vector<LookupSpec>& lookups, uint16_t wrapper = 0) {
  Bytes t;
  t.U32(0x00010000);
  t.U16(0), t.U16(0), t.U16(0);
  // ScriptList
  const size_t scriptList = t.Size();
  t.Set16(4, scriptList);
  t.U16(static_cast<uint32_t>(scripts.size()));
  std::vector<size_t> scriptOffsets;
  for (const auto& s : scripts) {
    t.Tag(s.tag);
    scriptOffsets.push_back(t.Size());
    t.U16(0);
  }
  for (size_t i = 0; i < scripts.size(); ++i) {
    const size_t script = t.Size();
    t.Set16(scriptOffsets[i], script - scriptList);
    t.U16(0);  // default
    size_t nonDefault = 0;
    for (const auto& l : scripts[i].languages) nonDefault += std::string(l.tag) != "DFLT";
    t.U16(static_cast<uint32_t>(nonDefault));
    std::vector<std::pair<size_t, const LangSpec*>> slots;
    for (const auto& l : scripts[i].languages) {
      if (std::string(l.tag) == "DFLT") {
        slots.push_back({script, &l});
        continue;
      }
      t.Tag(l.tag);
      slots.push_back({t.Size(), &l});
      t.U16(0);
    }
    for (auto& [slot, l] : slots) {
      t.Set16(slot, t.Size() - script);
      t.U16(0);
      t.U16(l->required);
      t.U16(static_cast<uint32_t>(l->features.size()));
      for (uint16_t f : l->features) t.U16(f);
    }
  }
  // FeatureList
  const size_t featureList = t.Size();
  t.Set16(6, featureList);
  t.U16(static_cast<uint32_t>(features.size()));
  std::vector<size_t> featureOffsets;
  for (const auto& f : features) {
    t.Tag(f.tag);
    featureOffsets.push_back(t.Size());
    t.U16(0);
  }
  for (size_t i = 0; i < features.size(); ++i) {
    t.Set16(featureOffsets[i], t.Size() - featureList);
    t.U16(0);
    t.U16(static_cast<uint32_t>(features[i].lookups.size()));
    for (uint16_t l : features[i].lookups) t.U16(l);
  }
  // LookupList
  const size_t lookupList = t.Size();
  t.Set16(8, lookupList);
  t.U16(static_cast<uint32_t>(lookups.size()));
  std::vector<size_t> lookupOffsets;
  for (size_t i = 0; i < lookups.size(); ++i) {
    lookupOffsets.push_back(t.Size());
    t.U16(0);
  }
  for (size_t i = 0; i < lookups.size(); ++i) {
    const size_t lookup = t.Size();
    t.Set16(lookupOffsets[i], lookup - lookupList);
    t.U16(wrapper ? wrapper : lookups[i].type);
    t.U16(lookups[i].flag);
    t.U16(static_cast<uint32_t>(lookups[i].subtables.size()));
    std::vector<size_t> slots;
    for (size_t s = 0; s < lookups[i].subtables.size(); ++s) {
      slots.push_back(t.Size());
      t.U16(0);
    }
    for (size_t s = 0; s < lookups[i].subtables.size(); ++s) {
      t.Set16(slots[s], t.Size() - lookup);
      if (wrapper) {
        const size_t extension = t.Size();
        t.U16(1);
        t.U16(lookups[i].type);
        t.U32(8);
        (void)extension;
      }
      t.Append(lookups[i].subtables[s]);
    }
  }
  return t.b;
}

// Single substitution g1 -> g2 (format 2).
const std::vector<uint8_t> kSingle = Words({2, 8, 1, 2, /*8*/ 1, 1, 1});

// A GSUB header and a LookupList of one single substitution lookup without subtables; the
// list offsets are set by the builders below.
Bytes GsubWithOneLookup() {
  Bytes t;
  t.U32(0x00010000);
  t.U16(0), t.U16(0), t.U16(0);
  t.Set16(8, t.Size());
  t.U16(1), t.U16(4);
  t.U16(1), t.U16(0), t.U16(0);
  return t;
}

// Script records sharing one Script table whose language records share one LangSys of
// repeated indices of the one feature, "liga" over lookup 0. Repeated tags make the same
// script and language read again for every record.
std::vector<uint8_t> SharedLangSys(uint16_t scripts, bool sameScript, uint16_t languages, bool sameLanguage,
                                   uint16_t indices) {
  Bytes t = GsubWithOneLookup();
  t.Set16(6, t.Size());
  t.U16(1), t.Tag("liga"), t.U16(8);
  t.U16(0), t.U16(1), t.U16(0);
  t.Set16(4, t.Size());
  t.U16(scripts);
  for (uint16_t i = 0; i < scripts; ++i) t.U16('s' << 8 | 'c'), t.U16(sameScript ? 0 : i), t.U16(2 + 6u * scripts);
  t.U16(0), t.U16(languages);
  for (uint16_t h = 0; h < languages; ++h) t.U16('l' << 8 | 'g'), t.U16(sameLanguage ? 0 : h), t.U16(4 + 6u * languages);
  t.U16(0), t.U16(0xFFFF), t.U16(indices);
  for (uint16_t k = 0; k < indices; ++k) t.U16(0);
  return t.b;
}

// Feature records, tagged apart, sharing one Feature of repeated lookup indices; no scripts.
std::vector<uint8_t> SharedFeature(uint16_t features, uint16_t indices) {
  Bytes t = GsubWithOneLookup();
  t.Set16(4, t.Size());
  t.U16(0);
  t.Set16(6, t.Size());
  t.U16(features);
  for (uint16_t k = 0; k < features; ++k) t.U16('f' << 8 | 't'), t.U16(k), t.U16(2 + 6u * features);
  t.U16(0), t.U16(indices);
  for (uint16_t r = 0; r < indices; ++r) t.U16(0);
  return t.b;
}

// A feature over a chained context lookup whose subtable offsets all name one rule, whose
// input positions all name one coverage and whose records all name lookup 1, whose subtable
// offsets all name one subtable.
struct SharedContext {
  const char* tag = "aalt";
  uint16_t contexts = 1;
  uint16_t positions = 1;
  std::vector<int32_t> coverage = {1, 1, 1};  // g1
  uint16_t records = 1;
  uint16_t sequenceIndex = 0;  // of every record
  uint16_t nested = 1;
  std::vector<uint8_t> subtable = kSingle;
};

std::vector<uint8_t> ContextTable(const SharedContext& c) {
  Bytes t;
  t.U32(0x00010000);
  t.U16(10), t.U16(0), t.U16(0);
  t.U16(1), t.Tag("DFLT"), t.U16(8);
  t.U16(4), t.U16(0), t.U16(0), t.U16(0xFFFF), t.U16(1), t.U16(0);
  t.Set16(6, t.Size());
  t.U16(1), t.Tag(c.tag), t.U16(8);
  t.U16(0), t.U16(1), t.U16(0);
  const size_t list = t.Size();
  t.Set16(8, list);
  t.U16(2), t.U16(6), t.U16(0);
  t.U16(6), t.U16(0), t.U16(c.contexts);
  for (uint16_t s = 0; s < c.contexts; ++s) t.U16(6 + 2u * c.contexts);
  const uint32_t coverage = 10 + 2u * c.positions + 4u * c.records;
  t.U16(3), t.U16(0), t.U16(c.positions);
  for (uint16_t p = 0; p < c.positions; ++p) t.U16(coverage);
  t.U16(0), t.U16(c.records);
  for (uint16_t r = 0; r < c.records; ++r) t.U16(c.sequenceIndex), t.U16(1);
  for (int32_t w : c.coverage) t.U16(static_cast<uint32_t>(w) & 0xFFFF);
  t.Set16(list + 4, t.Size() - list);
  t.U16(1), t.U16(0), t.U16(c.nested);
  for (uint16_t s = 0; s < c.nested; ++s) t.U16(6 + 2u * c.nested);
  t.Append(c.subtable);
  return t.b;
}

std::string FeatureTags(const OT_DATA& d) {
  std::string s;
  for (int32_t i = 0; i < d.features.Count(); ++i) s += (i ? " " : "") + OT_TAG::ToString(d.FeatureAt(i)->tag);
  return s;
}

std::string FeatureIndices(const OT_LANGUAGE* l) {
  std::string s;
  for (int32_t i = 0; i < l->features.Count(); ++i) s += (i ? " " : "") + std::to_string(l->features.Data()[i]);
  return s;
}

// Each script as its tag and the features of its default language.
std::string ScriptSummary(const OT_DATA& d) {
  std::string s;
  for (int32_t i = 0; i < d.scripts.Count(); ++i) {
    const OT_SCRIPT* script = d.ScriptAt(i);
    s += (i ? " " : "") + OT_TAG::ToString(script->tag) + ":" +
         (script->defaultLanguage ? FeatureIndices(script->defaultLanguage) : "-");
  }
  return s;
}

// Pair g1 g2 -50.
const std::vector<uint8_t> kPair = Words({1, 18, 4, 0, 1, 12, 1, 2, -50, /*18*/ 1, 1, 1});

}  // namespace

TEST(LayoutReading, TablesMergeIntoOneOrderedLayout) {
  auto font = NumberedGlyphs(4);
  OT_DATA d;
  // GPOS: lookups 0-2, K uses 1, M uses 0.
  const auto gpos = LayoutTable({{"latn", {{"DFLT", 0xFFFF, {0, 1}}}}}, {{"K   ", {1}}, {"M   ", {0}}},
                                {{1, 0, {}}, {1, 0, {}}, {1, 0, {}}});
  // GSUB: 12 lookups; L uses 4 (that is 1 here), C uses 3 (0 here); a feature with no
  // lookup in between is dropped, and the language names the kept ones past it.
  std::vector<LookupSpec> substitutions(12, LookupSpec{1, 0, {}});
  substitutions[11].subtables.push_back(kSingle);
  const auto gsub = LayoutTable({{"latn", {{"DFLT", 0xFFFF, {0, 2, 1}}, {"TRK ", 1, {1}}}}},
                                {{"L   ", {1}}, {"    ", {}}, {"C   ", {0, 99}}}, substitutions);
  ASSERT_EQ(d.ReadLayoutTable(OT_LOOKUP::kPositioning, gpos.data(), static_cast<int32_t>(gpos.size()), font.get()), 0);
  ASSERT_EQ(d.ReadLayoutTable(OT_LOOKUP::kSubstitution, gsub.data(), static_cast<int32_t>(gsub.size()), font.get()), 0);
  EXPECT_EQ(FeatureTags(d), "M    K    C    L   ");
  ASSERT_EQ(d.lookups.Count(), 15);
  EXPECT_EQ(OT_TAG::ToString(d.LookupAt(14)->tag), "s015");
  EXPECT_EQ(d.LookupAt(14)->subtables.Count(), 1);
  ASSERT_EQ(d.scripts.Count(), 1);
  const OT_SCRIPT* latn = d.ScriptAt(0);
  ASSERT_NE(latn->defaultLanguage, nullptr);
  EXPECT_EQ(FeatureIndices(latn->defaultLanguage), "0 1 2 3");
  // TRK names only the dropped feature: it gets no feature, required or not.
  ASSERT_EQ(latn->languages.Count(), 1);
  EXPECT_EQ(latn->languages.Data()[0]->requiredFeature, -1);
  EXPECT_EQ(latn->languages.Data()[0]->features.Count(), 0);
}

TEST(LayoutReading, RequiredFeaturesAndReqdTag) {
  auto font = NumberedGlyphs(4);
  OT_DATA d;
  const auto gpos = LayoutTable({{"arab", {{"URD ", 0, {}}}}}, {{"    ", {0}}}, {{1, 0, {}}});
  const auto gsub = LayoutTable({{"arab", {{"URD ", 0xFFFF, {0}}}}}, {{"init", {0}}}, {{1, 0, {}}});
  d.ReadLayoutTable(OT_LOOKUP::kPositioning, gpos.data(), static_cast<int32_t>(gpos.size()), font.get());
  d.ReadLayoutTable(OT_LOOKUP::kSubstitution, gsub.data(), static_cast<int32_t>(gsub.size()), font.get());
  EXPECT_EQ(FeatureTags(d), "REQD init");
  const OT_LANGUAGE* urdu = d.ScriptAt(0)->languages.Data()[0];
  EXPECT_EQ(urdu->requiredFeature, 0);  // GSUB naming none keeps the one GPOS gave
  EXPECT_EQ(FeatureIndices(urdu), "1");
}

TEST(LayoutReading, ExtensionLookupsAreUnwrapped) {
  auto font = NumberedGlyphs(4);
  struct Case {
    uint16_t kind, wrapper, type;
    std::vector<uint8_t> subtable;
    char letter;
  } cases[] = {{OT_LOOKUP::kSubstitution, 7, 1, kSingle, 's'}, {OT_LOOKUP::kPositioning, 9, 2, kPair, 'p'}};
  for (const Case& c : cases) {
    OT_DATA d;
    const auto table = LayoutTable({{"latn", {{"DFLT", 0xFFFF, {0}}}}}, {{"test", {0}}}, {{c.type, 0, {c.subtable}}},
                                   c.wrapper);
    ASSERT_EQ(d.ReadLayoutTable(c.kind, table.data(), static_cast<int32_t>(table.size()), font.get()), 0);
    ASSERT_EQ(d.lookups.Count(), 1);
    EXPECT_EQ(d.LookupAt(0)->lookupType, c.type);
    EXPECT_EQ(d.LookupAt(0)->tag.bytes[0], c.letter);
    EXPECT_EQ(d.LookupAt(0)->subtables.Count(), 1);
  }
  EXPECT_EQ(OT_DATA::NewSubtable(2, 7), nullptr);
  EXPECT_EQ(OT_DATA::NewSubtable(1, 5), nullptr);
}

TEST(LayoutReading, KindsNotReadKeepTheirPlace) {
  // Mark-to-ligature, mark-to-mark and the context positionings, and reverse chaining
  // substitution: lookups without subtables, so that the indices after them still match.
  auto font = NumberedGlyphs(4);
  const std::vector<uint8_t> markToLigature = Words({1, 12, 14, 1, 16, 18, /*12*/ 1, 0, /*14*/ 1, 1, 1, 0});
  const std::vector<uint8_t> contextFormat3 = Words({3, 1, 1, 8, 0, 0, /*8*/ 1, 1, 1});
  const std::vector<uint8_t> reverseChain = Words({1, 10, 0, 0, 1, 3, /*10*/ 1, 1, 1});
  struct Case {
    uint16_t kind;
    std::vector<LookupSpec> lookups;
    int32_t readAt;
  } cases[] = {
      {OT_LOOKUP::kPositioning,
       {{5, 0, {markToLigature}}, {6, 0, {markToLigature}}, {7, 0, {contextFormat3}}, {8, 0, {contextFormat3}}, {2, 0, {kPair}}},
       4},
      {OT_LOOKUP::kSubstitution, {{8, 0, {reverseChain}}, {1, 0, {kSingle}}}, 1},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> all;
    for (size_t i = 0; i < c.lookups.size(); ++i) all.push_back(static_cast<uint16_t>(i));
    const auto table = LayoutTable({{"latn", {{"DFLT", 0xFFFF, {0}}}}}, {{"test", all}}, c.lookups);
    OT_DATA d;
    ASSERT_EQ(d.ReadLayoutTable(c.kind, table.data(), static_cast<int32_t>(table.size()), font.get()), 0);
    ASSERT_EQ(d.lookups.Count(), static_cast<int32_t>(c.lookups.size()));
    for (int32_t i = 0; i < d.lookups.Count(); ++i) {
      EXPECT_EQ(d.LookupAt(i)->lookupType, c.lookups[static_cast<size_t>(i)].type) << i;
      EXPECT_EQ(d.LookupAt(i)->subtables.Count(), i == c.readAt ? 1 : 0) << i;
    }
    d.NameClasses();
    d.BuildFeatureInfos(1);
    std::ostringstream out;
    d.WriteFeatureFile(out, nullptr);
    // Only the read lookup writes a rule.
    const std::string text = out.str();
    EXPECT_NE(text.find(c.kind == OT_LOOKUP::kPositioning ? "    pos " : "    sub "), std::string::npos) << text;
    EXPECT_EQ(text.find("    pos ", text.find("    pos ") + 1), std::string::npos) << text;
  }
}

TEST(LayoutReading, DamagedTablesReportAndKeepWhatWasRead) {
  auto font = NumberedGlyphs(4);
  // Two-glyph coverages register classes; a lookup cut short in its second subtable keeps
  // the first, whose class points into it.
  const std::vector<uint8_t> pairOfGlyphs = Words({2, 10, 2, 2, 3, /*10*/ 1, 2, 1, 2});
  auto table = LayoutTable({{"latn", {{"DFLT", 0xFFFF, {0}}}}}, {{"liga", {0, 1}}},
                           {{1, 0, {pairOfGlyphs, pairOfGlyphs}}, {1, 0, {kSingle}}});
  for (size_t cut = 0; cut < table.size(); ++cut) {
    OT_DATA d;
    const int32_t r = d.ReadLayoutTable(OT_LOOKUP::kSubstitution, table.data(), static_cast<int32_t>(cut), font.get());
    EXPECT_TRUE(r == 0 || r == OtError::kPastEnd || r == OtError::kBadFormat) << cut << " " << r;
    d.NameClasses();
    std::ostringstream out;
    d.BuildFeatureInfos(1);
    d.WriteFeatureFile(out, nullptr);
  }
}

// A pair lookup whose first glyphs 1..sets all name one PairSet of pairs with glyphs 1..pairs:
// each record it makes takes about a kilobyte, and the read pays by that memory, not one item.
TEST(LayoutReading, PairRecordsArePaidByTheirMemory) {
  auto font = NumberedGlyphs(4);
  auto sharedSets = [](int32_t sets, int32_t pairs) {
    std::vector<int32_t> w = {1, 0, 4, 0, sets};
    const int32_t pairSet = 10 + 2 * sets;
    w.insert(w.end(), static_cast<size_t>(sets), pairSet);
    w.push_back(pairs);
    for (int32_t p = 1; p <= pairs; ++p) w.insert(w.end(), {p, -10});
    w[1] = pairSet + 2 + 4 * pairs;
    w.insert(w.end(), {1, sets});
    for (int32_t g = 1; g <= sets; ++g) w.push_back(g);
    std::vector<uint8_t> b;
    for (int32_t v : w) b.insert(b.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
    return LayoutTable({{"latn", {{"DFLT", 0xFFFF, {0}}}}}, {{"kern", {0}}}, {{2, 0, {b}}});
  };
  struct Case {
    int32_t sets, pairs;
    int32_t result;
    size_t records;
  } cases[] = {{64, 64, 0, 4096}, {512, 512, OtError::kOverBudget, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sets);
    const auto gpos = sharedSets(c.sets, c.pairs);
    OT_DATA d;
    EXPECT_EQ(d.ReadLayoutTable(OT_LOOKUP::kPositioning, gpos.data(), static_cast<int32_t>(gpos.size()), font.get()),
              c.result);
    if (c.result != 0) continue;
    ASSERT_EQ(d.lookups.Count(), 1);
    const auto* pair = dynamic_cast<const OT_LSP_PAIR*>(d.LookupAt(0)->SubtableAt(0));
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->pairs.size(), c.records);
  }
}

namespace {

// A seed of the layout corpus: the kind byte, then the table.
std::vector<uint8_t> LayoutSeed(const char* name) {
  return lumitest::ReadFileBytes(lumitest::SourceDir() / "tests/fuzz/opentype_layout/corpus" / name);
}

// The units the read of the seed's table into d paid.
int64_t UnitsPaid(const std::vector<uint8_t>& seed, const OT_DATA& d) {
  OT_BUFFER fresh;
  fresh.Init(seed.data() + 1, static_cast<int32_t>(seed.size() - 1));
  return fresh.WorkLeft() - d.WorkLeft();
}

}  // namespace

// Class kerning over big classes (tests/opentype/data/make_big_layout_fonts.py): one class of
// 20,000 ideographs against 30 classes of two, and 40 x 40 classes of the 11,172 Hangul
// syllables, every pair kerned. Each class's glyph list is made once and shared by the
// records of its pairs: the read pays about three units for each glyph of the lists (the
// coverage and class definitions it reads, and the lists made of them) and ten for each
// record, where copies in every record took 570,000 and 856,000 units (45.6 and 68.5 MB) and
// were refused.
TEST(LayoutReading, ClassPairsShareTheirClassesGlyphLists) {
  auto font = NumberedGlyphs(48);
  struct Case {
    const char* seed;
    size_t records;
    size_t firstLists, secondLists;
  } cases[] = {
      {"gpos_kern_class_of_many_ideographs_against_30_classes", 30, 1, 30},
      {"gpos_kern_every_pair_of_hangul_in_40_by_40_classes", 1600, 40, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    const std::vector<uint8_t> seed = LayoutSeed(c.seed);
    ASSERT_GT(seed.size(), 1u);
    OT_DATA d;
    ASSERT_EQ(d.ReadLayoutTable(OT_LOOKUP::kPositioning, seed.data() + 1, static_cast<int32_t>(seed.size() - 1), font.get()), 0);
    const auto* pair = dynamic_cast<const OT_LSP_PAIR*>(d.LookupAt(0)->SubtableAt(0));
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->pairs.size(), c.records);
    std::set<const OT_COVERAGE*> firsts, seconds;
    int64_t glyphs = 0;
    for (const auto& r : pair->pairs) {
      if (firsts.insert(r->first.get()).second) glyphs += r->first->Count();
      if (seconds.insert(r->second.get()).second) glyphs += r->second->Count();
    }
    EXPECT_EQ(firsts.size(), c.firstLists);
    EXPECT_EQ(seconds.size(), c.secondLists);
    EXPECT_LE(UnitsPaid(seed, d), 3 * glyphs + 10 * static_cast<int64_t>(c.records) + 1024);
  }
}

// The glyph names of a list.
std::string ListNames(const OT_COVERAGE& list) {
  std::string s;
  for (int32_t i = 0; i < list.Count(); ++i) s += (i ? " " : "") + std::string(list.glyphs.Data()[i].name);
  return s;
}

// Sets at one offset are read once and their lists shared by every record naming them: two
// LigatureSets at one offset, each of two offsets to one Ligature (g3 by g5); three glyphs
// naming one AlternateSet (g4 g5); three class sets naming one set of two offsets to one
// chained rule (class 1 before the set's class and class 2, class 1 after).
TEST(LayoutReading, SetsAtOneOffsetAreReadOnceAndShared) {
  auto font = NumberedGlyphs(6);
  auto read = [&](uint16_t type, std::vector<uint8_t> subtable, OT_DATA& d) -> OT_LOOKUP_SUBTABLE* {
    const auto gsub = LayoutTable({{"latn", {{"DFLT", 0xFFFF, {0}}}}}, {{"liga", {0}}}, {{type, 0, {std::move(subtable)}}});
    EXPECT_EQ(d.ReadLayoutTable(OT_LOOKUP::kSubstitution, gsub.data(), static_cast<int32_t>(gsub.size()), font.get()), 0);
    return d.lookups.Count() == 1 ? d.LookupAt(0)->SubtableAt(0) : nullptr;
  };
  {
    OT_DATA d;
    auto* ligatures = dynamic_cast<OT_LSS_LIGATURE*>(
        read(4, Words({1, 10, 2, 18, 18, /*10*/ 1, 2, 1, 2, /*18*/ 2, 6, 6, /*24*/ 5, 2, 3}), d));
    ASSERT_NE(ligatures, nullptr);
    ASSERT_EQ(ligatures->components.size(), 4u);
    const auto& parts = ligatures->components;
    EXPECT_EQ(ListNames(*parts[0]) + ", " + ListNames(*parts[2]), "g1 g3, g2 g3");
    EXPECT_EQ(parts[0], parts[1]);
    EXPECT_EQ(parts[2], parts[3]);
    // Only the first of equal ligatures applies, and is written.
    std::ostringstream text;
    ligatures->WriteFeatureText(text, &d);
    EXPECT_EQ(text.str(), "    sub g1 g3 by g5;\n    sub g2 g3 by g5;\n");
  }
  {
    OT_DATA d;
    auto* alternates =
        dynamic_cast<OT_LSS_ALTERNATE*>(read(3, Words({1, 12, 3, 22, 22, 22, /*12*/ 1, 3, 1, 2, 3, /*22*/ 2, 4, 5}), d));
    ASSERT_NE(alternates, nullptr);
    ASSERT_EQ(alternates->sequences.size(), 3u);
    EXPECT_EQ(ListNames(*alternates->sequences[2]), "g4 g5");
    EXPECT_EQ(alternates->sequences[0], alternates->sequences[2]);
  }
  {
    OT_DATA d;
    auto* context = dynamic_cast<OT_LSS_CHAINED_CONTEXT*>(
        read(6, Words({2, 32, 18, 18, 18, 3, 40, 40, 40, /*18*/ 1, 1, 4, 1, 2, 1, 2, /*32*/ 1, 2, 1, 2, /*40*/ 2, 6, 6,
                       /*46*/ 1, 1, 2, 2, 1, 1, 0}),
             d));
    ASSERT_NE(context, nullptr);
    const auto& rules = context->rules;
    ASSERT_EQ(rules.size(), 6u);
    std::string firsts;
    for (const auto& rule : rules) {
      ASSERT_EQ(rule->backtrack.size(), 1u);
      ASSERT_EQ(rule->input.size(), 2u);
      ASSERT_EQ(rule->lookahead.size(), 1u);
      firsts += "[" + ListNames(*rule->input[0]) + "]";
      EXPECT_EQ(rule->backtrack[0], rules[0]->backtrack[0]);
      EXPECT_EQ(rule->input[1], rules[0]->input[1]);
      EXPECT_EQ(rule->lookahead[0], rules[0]->lookahead[0]);
    }
    // Set 0 starts with the covered glyphs of class 0: none.
    EXPECT_EQ(firsts, "[][][g1 g3][g1 g3][g2 g4][g2 g4]");
    EXPECT_EQ(ListNames(*rules[0]->backtrack[0]) + ", " + ListNames(*rules[0]->input[1]), "g1 g3, g2 g4");
    EXPECT_EQ(rules[2]->input[0], rules[3]->input[0]);
    EXPECT_EQ(rules[4]->input[0], rules[0]->input[1]);
  }
}

// The layout corpus's GSUBs of 14 to 18 KB whose sets name one set (tests/opentype/data/
// make_shared_set_fonts.py), each refused or read at about its size, where copies took 42 to
// 99 MB before they were refused: the ligatures of 1,000 sets each naming 6,000 offsets to one
// ligature are refused before any is made, as are 4,000 class sets naming one set of 4,000
// rules; the alternates and sequences of 1,000 glyphs read into one list of 8,000, paying a
// unit for each glyph and a few for each record.
TEST(LayoutReading, SetsNamedByTheThousandAreReadOnceOrRefusedBeforeTheyAreMade) {
  auto font = NumberedGlyphs(48);
  struct Case {
    const char* seed;
    int32_t result;
  } cases[] = {
      {"gsub_ligature_sets_sharing_one_set_of_6000_entries", OtError::kOverBudget},
      {"gsub_alternate_sets_sharing_one_set_of_8000_glyphs", 0},
      {"gsub_sequences_sharing_one_sequence_of_8000_glyphs", 0},
      {"gsub_chain_class_sets_sharing_one_rule_set", OtError::kOverBudget},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    const std::vector<uint8_t> seed = LayoutSeed(c.seed);
    ASSERT_GT(seed.size(), 1u);
    OT_DATA d;
    ASSERT_EQ(d.ReadLayoutTable(OT_LOOKUP::kSubstitution, seed.data() + 1, static_cast<int32_t>(seed.size() - 1), font.get()),
              c.result);
    if (c.result != 0) {
      EXPECT_EQ(d.lookups.Count(), 0);
      continue;
    }
    const auto* sets = dynamic_cast<const OT_LSS_MULTIPLE*>(d.LookupAt(0)->SubtableAt(0));
    ASSERT_NE(sets, nullptr);
    ASSERT_EQ(sets->sequences.size(), 1000u);
    std::set<const OT_COVERAGE*> lists;
    for (const auto& list : sets->sequences) lists.insert(list.get());
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(sets->sequences[0]->Count(), 8000);
    EXPECT_LE(UnitsPaid(seed, d), 9000 + 3 * 1000 + 1024);
  }
}

// What a read builds, as the heap holds it at its peak in a child, against what it paid:
// tables of every subtable kind from the layout corpus, of big classes, many marks and many
// rules. A read that builds more than it pays lets a small table cost more than its size
// allows.
TEST(LayoutReading, AReadPaysForWhatItBuilds) {
  auto font = NumberedGlyphs(48);
  for (const char* name : {"gpos_kern_class_of_many_ideographs_against_30_classes",
                           "gpos_kern_every_pair_of_hangul_in_40_by_40_classes", "gpos_kern_feature_repeating_a_lookup_of_64_shared_pairs",
                           "gpos_mark_to_base_of_many_marks_and_bases", "gsub_ligatures_of_shared_sets",
                           "gsub_alternate_sets_sharing_one_set_of_8000_glyphs", "gsub_rule_of_many_positions_and_records",
                           "gsub_rule_of_every_glyph_over_a_substitution_of_every_glyph", "dejavu_gsub", "kinds_gsub", "fixture_gpos"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> seed = LayoutSeed(name);
    ASSERT_GT(seed.size(), 1u);
    const uint16_t kind = (seed[0] & 1) ? OT_LOOKUP::kPositioning : OT_LOOKUP::kSubstitution;
    const lumitest::ChildCost cost = lumitest::CostInChild([&]() -> lumitest::ChildResult {
      OT_DATA d;
      const int32_t r = d.ReadLayoutTable(kind, seed.data() + 1, static_cast<int32_t>(seed.size() - 1), font.get());
      return {r, UnitsPaid(seed, d) * OT_BUFFER::kUnitBytes};
    });
    ASSERT_TRUE(cost.finished);
    EXPECT_EQ(cost.result, 0);
    EXPECT_LE(cost.peakBytes, cost.count + (int64_t{1} << 20)) << "paid " << cost.count;
  }
}

// An offset of 0 is a list the table does not have, whichever of the three it is.
TEST(LayoutReading, ListOffsetsOfZeroAreAbsentLists) {
  auto font = NumberedGlyphs(4);
  const auto gpos = LayoutTable({{"latn", {{"DFLT", 0xFFFF, {0}}}}}, {{"kern", {0}}}, {{2, 0, {kPair}}});
  const auto gsub = LayoutTable({{"latn", {{"DFLT", 0xFFFF, {0}}}}}, {{"liga", {0}}}, {{1, 0, {kSingle}}});
  struct Case {
    const char* name;
    std::vector<size_t> gposZeros;  // header bytes of GPOS set to 0 (ScriptList 4, FeatureList 6, LookupList 8)
    std::vector<size_t> gsubZeros;
    const char* features;
    int32_t lookups;
    const char* scripts;  // no script tagged with the bytes of a table header
  } cases[] = {
      {"GPOS without lookups", {8}, {}, "liga", 1, "latn:0"},
      {"an empty GPOS", {4, 6, 8}, {}, "liga", 1, "latn:0"},
      {"GSUB without scripts", {}, {4}, "kern liga", 2, "latn:0"},
      {"GSUB without features", {}, {6}, "kern", 2, "latn:0"},
      {"GPOS and GSUB without scripts", {4}, {4}, "kern liga", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = gpos, b = gsub;
    for (size_t at : c.gposZeros) a[at] = a[at + 1] = 0;
    for (size_t at : c.gsubZeros) b[at] = b[at + 1] = 0;
    OT_DATA d;
    EXPECT_EQ(d.ReadLayoutTable(OT_LOOKUP::kPositioning, a.data(), static_cast<int32_t>(a.size()), font.get()), 0);
    EXPECT_EQ(d.ReadLayoutTable(OT_LOOKUP::kSubstitution, b.data(), static_cast<int32_t>(b.size()), font.get()), 0);
    EXPECT_EQ(FeatureTags(d), c.features);
    EXPECT_EQ(d.lookups.Count(), c.lookups);
    EXPECT_EQ(ScriptSummary(d), c.scripts);
  }
}

// Everything a table's read leaves in the layout, as text.
std::string LayoutSummary(const OT_DATA& d) {
  std::ostringstream s;
  s << "lookups " << d.lookups.Count() << " classes " << d.classes.Count() << " bases " << d.lookupBase << "/"
    << d.featureBase << " bytes " << d.tableBytes << " map";
  for (int32_t i = 0; i < d.featureMap.Count(); ++i) s << ' ' << d.featureMap.Data()[i];
  for (int32_t i = 0; i < d.features.Count(); ++i) {
    const OT_FEATURE* f = d.FeatureAt(i);
    s << "\n" << OT_TAG::ToString(f->tag) << " lookups";
    for (int32_t k = 0; k < f->lookups.Count(); ++k) s << ' ' << f->lookups.Data()[k];
    s << " languages " << f->languages.Count();
  }
  auto language = [&](const OT_LANGUAGE* l) {
    if (l) s << " " << OT_TAG::ToString(l->tag) << "(" << l->requiredFeature << ": " << FeatureIndices(l) << ")";
  };
  for (int32_t i = 0; i < d.scripts.Count(); ++i) {
    const OT_SCRIPT* script = d.ScriptAt(i);
    s << "\n" << OT_TAG::ToString(script->tag);
    language(script->defaultLanguage);
    for (int32_t l = 0; l < script->languages.Count(); ++l) language(script->languages.Data()[l]);
  }
  return s.str();
}

// A table that fails leaves the layout as it was before it, however far it got, and the
// tables after it are read as if it had not been there. Each damaged table fails in the
// LangSys it lists last, after its lookups, classes, features, a script of its own, and
// languages (a default one too) and features added to the scripts of the other table.
TEST(LayoutReading, ATableThatFailsLeavesNothingOfIt) {
  auto font = NumberedGlyphs(4);
  // g1 g2 -> g2 g3: its coverage is a class.
  const std::vector<uint8_t> singleOfTwo = Words({2, 10, 2, 2, 3, /*10*/ 1, 2, 1, 2});
  const auto gpos = LayoutTable({{"latn", {{"DFLT", 0xFFFF, {0}}, {"TRK ", 0, {0}}}}, {"cyrl", {{"SRB ", 0xFFFF, {0}}}}},
                                {{"kern", {0}}}, {{2, 0, {kPair}}, {1, 0, {singleOfTwo}}});
  const auto gsub = LayoutTable({{"latn", {{"DFLT", 0xFFFF, {0, 1}}, {"TRK ", 1, {1}}, {"DEU ", 0xFFFF, {0}}}},
                                 {"cyrl", {{"DFLT", 0xFFFF, {0}}}}, {"grek", {{"DFLT", 0xFFFF, {1}}}}},
                                {{"liga", {0}}, {"salt", {1}}}, {{1, 0, {singleOfTwo}}, {1, 0, {kSingle}}});
  // The last LangSys lists one feature: its count, just before the FeatureList, runs past
  // the table's end.
  auto damaged = [](std::vector<uint8_t> t) {
    const size_t featureList = size_t{t[6]} << 8 | t[7];
    t[featureList - 4] = t[featureList - 3] = 0xFF;
    return t;
  };
  const auto badGpos = damaged(gpos), badGsub = damaged(gsub);
  struct Table {
    uint16_t kind;
    const std::vector<uint8_t>* bytes;
    bool fails;
  };
  const Table goodPos{OT_LOOKUP::kPositioning, &gpos, false}, goodSub{OT_LOOKUP::kSubstitution, &gsub, false};
  const Table failingPos{OT_LOOKUP::kPositioning, &badGpos, true}, failingSub{OT_LOOKUP::kSubstitution, &badGsub, true};
  const struct Case {
    const char* name;
    std::vector<Table> tables;
  } cases[] = {
      {"a GSUB failing after a GPOS", {goodPos, failingSub}},
      {"a GPOS failing before a GSUB", {failingPos, goodSub}},
      {"a GSUB failing between a GPOS and a GSUB", {goodPos, failingSub, goodSub}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OT_DATA got, want;
    for (const Table& t : c.tables) {
      const int32_t r = got.ReadWholeLayoutTable(t.kind, t.bytes->data(), static_cast<int32_t>(t.bytes->size()), font.get());
      EXPECT_EQ(r != 0, t.fails);
      if (!t.fails) {
        ASSERT_EQ(want.ReadLayoutTable(t.kind, t.bytes->data(), static_cast<int32_t>(t.bytes->size()), font.get()), 0);
      }
    }
    EXPECT_EQ(LayoutSummary(got), LayoutSummary(want));
  }
  // What ReadLayoutTable keeps of the failing GSUB is there to be left out.
  OT_DATA partly;
  ASSERT_EQ(partly.ReadLayoutTable(OT_LOOKUP::kPositioning, gpos.data(), static_cast<int32_t>(gpos.size()), font.get()), 0);
  const std::string before = LayoutSummary(partly);
  EXPECT_NE(partly.ReadLayoutTable(OT_LOOKUP::kSubstitution, badGsub.data(), static_cast<int32_t>(badGsub.size()), font.get()), 0);
  EXPECT_EQ(partly.lookups.Count(), 4);
  EXPECT_EQ(partly.scripts.Count(), 3);
  EXPECT_NE(LayoutSummary(partly), before);
}

// GSUB tables of a few bytes whose offsets all name the same parts, read and written as
// feature texts and project text: each is read or refused by the allowances its bytes give
// (how fast is bench_opentype's SharedPartsLayout, over the same tables in the fuzz corpus).
TEST(LayoutReading, TablesThatShareTheirPartsAreReadOrRefused) {
  auto font = NumberedGlyphs(4);
  struct Case {
    const char* name;
    std::vector<uint8_t> table;
    int32_t result;
    int32_t text = 0;     // of the feature texts
    int32_t project = 0;  // of the project text
  } cases[] = {
      // An aalt feature over one chained lookup of three subtables at one offset, each a
      // rule of three records naming the lookup itself: named once, not 9^16 times.
      {"context lookup naming itself",
       Words({1, 0, 10, 30, 44, /*10*/ 1, 'D' << 8 | 'F', 'L' << 8 | 'T', 8, /*18*/ 4, 0, /*22*/ 0, 0xFFFF, 1, 0,
              /*30*/ 1, 'a' << 8 | 'a', 'l' << 8 | 't', 8, /*38*/ 0, 1, 0, /*44*/ 1, 4, /*48*/ 6, 0, 3, 12, 12, 12,
              /*60*/ 3, 0, 1, 24, 0, 3, 0, 0, 0, 0, 0, 0, /*84*/ 1, 1, 1}),
       0},
      // 64 subtable offsets to one single substitution of every glyph id.
      {"one subtable at 64 offsets",
       [] {
         std::vector<int32_t> w = {1, 0, 10, 12, 14, /*10*/ 0, /*12*/ 0, /*14*/ 1, 4, /*18*/ 1, 0, 64};
         w.insert(w.end(), 64, 134);
         w.insert(w.end(), {/*152*/ 1, 6, 0, /*158*/ 2, 1, 0, 0xFFFF, 0});
         std::vector<uint8_t> b;
         for (int32_t v : w) b.insert(b.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
         return b;
       }(),
       OtError::kOverBudget},
      // A chained class rule whose three sets are one set of three offsets to one rule, each
      // position a class of every glyph id: the positions share the class's list, and the
      // texts, which would name all the glyphs at each, are refused.
      {"class rules at shared offsets",
       Words({1, 0, 10, 12, 14, /*10*/ 0, /*12*/ 0, /*14*/ 1, 4, /*18*/ 6, 0, 1, 8,
              /*26*/ 2, 18, 0, 24, 0, 3, 34, 34, 34, /*+18*/ 1, 1, 1, /*+24*/ 2, 1, 0, 0xFFFF, 1,
              /*+34*/ 3, 8, 8, 8, /*+42*/ 0, 3, 1, 1, 0, 0}),
       0, OtError::kOverBudget, OtError::kOverBudget},
      // Each language a feature lists is an info entry for each of the feature's lookups.
      {"50 scripts of 50 languages sharing one LangSys of 1,000 indices", SharedLangSys(50, false, 50, false, 1000),
       OtError::kOverBudget},
      // 600,000 lookup indices, paid for at 24 bytes each.
      {"200 features sharing one Feature of 3,000 lookup indices", SharedFeature(200, 3000), 0},
      // The same language read 22,500 times, its list sorted once, not after every read.
      {"one script and language tag for 150 x 150 records", SharedLangSys(150, true, 150, true, 1), 0},
      // Scripts and languages found by tag without a search through all those read before.
      {"a script read 100 times with 5,000 languages", SharedLangSys(100, true, 5000, false, 0), 0},
      {"65,535 scripts",
       [] {
         Bytes t = GsubWithOneLookup();
         t.Set16(6, t.Size());
         t.U16(0);
         t.Set16(4, t.Size());
         // The first record, tagged with zeros, is the Script table they share: no languages.
         t.U16(0xFFFF);
         for (uint32_t i = 0; i < 0xFFFF; ++i) t.U16(i ? 's' << 8 | 'c' : 0), t.U16(i), t.U16(2);
         return t.b;
       }(),
       0},
      {"65,535 features",
       [] {
         Bytes t = GsubWithOneLookup();
         t.Set16(4, t.Size());
         t.U16(0);
         t.Set16(6, t.Size());
         // The others share the first record as their Feature table: lookup 0.
         t.U16(0xFFFF);
         for (uint32_t i = 0; i < 0xFFFF; ++i) t.U16(i ? 'f' << 8 | 't' : 0), t.U16(i ? i : 1), t.U16(i ? 2 : 0);
         return t.b;
       }(),
       0},
      // An aalt feature whose chained rule, at 400 subtable offsets, has 400 records naming
      // one lookup of 4,000 subtable offsets.
      {"context records naming a lookup of shared subtables",
       ContextTable({.contexts = 400, .records = 400, .nested = 4000}), 0, 0, OtError::kOverBudget},
      // The feature text applies lookup 1 to each glyph of every rule, the project text
      // repeats its 30,000 subtables for every rule; g0, g2, g3 and g5 are not substituted.
      {"1,700 rules applying a lookup of 30,000 subtables to 4 glyphs",
       ContextTable({.tag = "liga", .contexts = 1700, .coverage = {1, 4, 0, 2, 3, 5}, .nested = 30000}), 0, 0,
       OtError::kOverBudget},
      // Each of 65,536 glyphs is looked up in a list of 65,536.
      {"a rule of every glyph applying a substitution of every glyph",
       ContextTable({.tag = "liga", .coverage = {2, 1, 0, 0xFFFF, 0}, .subtable = Words({1, 6, 1, 2, 1, 0, 0xFFFF, 0})}),
       0, OtError::kOverBudget},
      // The empty position of each rule is filled with the 8,000 glyphs of lookup 1.
      {"1,700 rules filling an empty position from a lookup of 8,000 subtables",
       ContextTable({.tag = "liga", .contexts = 1700, .coverage = {1, 0}, .nested = 8000}), 0, OtError::kOverBudget,
       OtError::kOverBudget},
      // Records whose sequence index no position reaches, searched for every position.
      {"a rule of 3,000 positions and 3,000 records",
       ContextTable({.tag = "liga", .positions = 3000, .records = 3000, .sequenceIndex = 0xFFFF}), 0},
      // 4,000 positions at one empty coverage, for each of 1,000 subtable offsets.
      {"1,000 rules of 4,000 positions at one coverage",
       ContextTable({.tag = "liga", .contexts = 1000, .positions = 4000, .coverage = {1, 0}}), OtError::kOverBudget},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OT_DATA d;
    EXPECT_EQ(d.ReadLayoutTable(OT_LOOKUP::kSubstitution, c.table.data(), static_cast<int32_t>(c.table.size()), font.get()),
              c.result);
    d.MakeGlyphNames(font.get());
    EXPECT_EQ(d.BuildFeatureInfos(1), c.text);
    std::ostringstream project;
    EXPECT_EQ(d.WriteProject(project, font.get()), c.project);
    EXPECT_TRUE(c.project == 0 || project.str().empty());
  }
}

// The feature text fills a rule's empty position from its lookup, and the filled rule then
// matches where it did not: a nested lookup applied before the fill gives another result
// after it, though the text asks for the same glyphs.
TEST(LayoutReading, FeatureTextSeesPositionsFilledBeforeIt) {
  auto font = NumberedGlyphs(4);
  // Chained rules of one input position, the first record naming lookup 2 or lookup 0.
  const std::vector<uint8_t> appliesFilled = Words({3, 0, 1, 16, 0, 1, 0, 2, /*16*/ 1, 1, 1});
  const std::vector<uint8_t> empty = Words({3, 0, 1, 16, 0, 1, 0, 0, /*16*/ 1, 0});
  const auto gsub = LayoutTable({{"latn", {{"DFLT", 0xFFFF, {0, 1, 2}}}}}, {{"bbbb", {1}}, {"aaaa", {2}}, {"cccc", {3}}},
                                {{1, 0, {kSingle}}, {6, 0, {appliesFilled}}, {6, 0, {empty}}, {6, 0, {appliesFilled}}});
  OT_DATA d;
  ASSERT_EQ(d.ReadLayoutTable(OT_LOOKUP::kSubstitution, gsub.data(), static_cast<int32_t>(gsub.size()), font.get()), 0);
  ASSERT_EQ(d.BuildFeatureInfos(1), 0);
  ASSERT_EQ(d.featureInfos.Count(), 3);
  const std::string before = d.FeatureInfoAt(0)->Name(), filled = d.FeatureInfoAt(1)->Name(),
                    after = d.FeatureInfoAt(2)->Name();
  EXPECT_NE(before.find("    sub g1' by g1;\n"), std::string::npos) << before;
  EXPECT_NE(filled.find("    sub g1' by g2;\n"), std::string::npos) << filled;
  EXPECT_NE(after.find("    sub g1' by g2;\n"), std::string::npos) << after;
}

namespace {

// Script records, tagged apart up to 1,000, sharing one Script whose default language lists "liga" over
// lookup 0, whose subtable offsets all name one single substitution (g1 by g2).
std::vector<uint8_t> ScriptsSharingOneLookup(uint16_t scripts, uint16_t offsets) {
  Bytes t;
  t.U32(0x00010000);
  t.U16(0), t.U16(0), t.U16(0);
  t.Set16(8, t.Size());
  t.U16(1), t.U16(4);
  t.U16(1), t.U16(0), t.U16(offsets);
  for (uint16_t k = 0; k < offsets; ++k) t.U16(6 + 2u * offsets);
  t.Append(kSingle);
  t.Set16(6, t.Size());
  t.U16(1), t.Tag("liga"), t.U16(8);
  t.U16(0), t.U16(1), t.U16(0);
  t.Set16(4, t.Size());
  t.U16(scripts);
  for (uint16_t i = 0; i < scripts; ++i) {
    const std::string tag = "s" + std::to_string(1000 + i % 1000).substr(1);
    t.Tag(tag.c_str()), t.U16(2 + 6u * scripts);
  }
  t.U16(4), t.U16(0);
  t.U16(0), t.U16(0xFFFF), t.U16(1), t.U16(0);
  return t.b;
}

// A mark-to-base subtable of one class: marks are glyphs 1 .. marks, bases the ones after,
// all at one anchor (100, 500).
std::vector<uint8_t> MarkToBase(uint16_t marks, uint16_t bases) {
  Bytes t;
  const uint32_t markArray = 32, baseArray = markArray + 8 + 4u * marks;
  t.U16(1), t.U16(12), t.U16(22), t.U16(1), t.U16(markArray), t.U16(baseArray);
  t.U16(2), t.U16(1), t.U16(1), t.U16(marks), t.U16(0);
  t.U16(2), t.U16(1), t.U16(marks + 1u), t.U16(marks + bases + 0u), t.U16(0);
  t.U16(marks);
  for (uint16_t m = 0; m < marks; ++m) t.U16(0), t.U16(2 + 4u * marks);
  t.U16(1), t.U16(100), t.U16(500);
  t.U16(bases);
  for (uint16_t b = 0; b < bases; ++b) t.U16(2 + 2u * bases);
  t.U16(1), t.U16(100), t.U16(500);
  return t.b;
}

size_t Occurrences(const std::string& text, const std::string& line) {
  size_t n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

}  // namespace

// Records shared by the thousand write one lookup's text again at every script, and a
// mark-to-base subtable writes every base with all its marks: texts many times their tables'
// bytes are refused whole, smaller ones written in full.
TEST(LayoutReading, TextsOfSharedRecordsStayWithinTheirTablesBytes) {
  auto font = NumberedGlyphs(6);
  struct Case {
    const char* name;
    uint16_t kind;
    std::vector<uint8_t> table;
    const char* line;  // of the text, and how often
    size_t lines;
    int32_t text;
  } cases[] = {
      {"3 scripts sharing a lookup of 2 offsets to one subtable", OT_LOOKUP::kSubstitution,
       ScriptsSharingOneLookup(3, 2), "    sub g1 by g2;\n", 6, 0},
      // 19 MB of text from 8 KB.
      {"1,000 scripts sharing a lookup of 1,000 offsets to one subtable", OT_LOOKUP::kSubstitution,
       ScriptsSharingOneLookup(1000, 1000), "", 0, OtError::kOverBudget},
      {"a mark-to-base subtable of 3 marks and 2 bases", OT_LOOKUP::kPositioning,
       LayoutTable({{"latn", {{"DFLT", 0xFFFF, {0}}}}}, {{"mark", {0}}}, {{4, 0, {MarkToBase(3, 2)}}}),
       " mark [g1 g2 g3] 100 500;\n", 2, 0},
      // 25 MB of text from 12 KB.
      {"a mark-to-base subtable of 2,000 marks and 2,000 bases", OT_LOOKUP::kPositioning,
       LayoutTable({{"latn", {{"DFLT", 0xFFFF, {0}}}}}, {{"mark", {0}}}, {{4, 0, {MarkToBase(2000, 2000)}}}), "", 0,
       OtError::kOverBudget},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OT_DATA d;
    ASSERT_EQ(d.ReadLayoutTable(c.kind, c.table.data(), static_cast<int32_t>(c.table.size()), font.get()), 0);
    d.NameClasses();
    EXPECT_EQ(d.BuildFeatureInfos(1), c.text);
    std::ostringstream file;
    EXPECT_EQ(d.WriteFeatureFile(file, nullptr), 0);
    if (c.text != 0) {
      EXPECT_EQ(d.featureInfos.Count(), 0);
      EXPECT_EQ(file.str().find("feature"), std::string::npos);
      continue;
    }
    ASSERT_EQ(d.featureInfos.Count(), 1);
    EXPECT_EQ(Occurrences(d.FeatureInfoAt(0)->Name(), c.line), c.lines) << d.FeatureInfoAt(0)->Name();
    EXPECT_EQ(Occurrences(file.str(), c.line), c.lines);
  }
}

namespace {

// A layout built by hand: scripts latn and cyrl, lookups 0 .. n-1 of single substitutions.
struct WriterFixture {
  WriterFixture() { OT_TAGNAMES::Get().Reset(); }
  std::unique_ptr<FONT> font = NumberedGlyphs(6);
  OT_DATA d;
  OT_LANGUAGE* AddLanguage(OT_SCRIPT* script, int32_t scriptIndex, const char* tag) {
    auto* l = new OT_LANGUAGE(OT_TAG(tag));
    l->scriptIndex = scriptIndex;
    if (std::string(tag) == "DFLT")
      script->defaultLanguage = l;
    else
      script->AddLanguage(l);
    return l;
  }
  void AddLookup(uint16_t flag) {
    auto* lookup = new OT_LOOKUP;
    lookup->tableKind = OT_LOOKUP::kSubstitution;
    lookup->lookupType = 1;
    lookup->lookupFlag = flag;
    auto* s = new OT_LSS_SINGLE;
    OT_GLYPH a, b;
    a.FromFont(font.get(), d.lookups.Count() % 5);
    b.FromFont(font.get(), 5);
    s->coverage.Append(a);
    s->substitutes.Append(b);
    lookup->AddSubtable(s);
    d.AddLookup(lookup);
  }
  void AddFeature(const char* tag, std::vector<int32_t> lookups, std::vector<OT_LANGUAGE*> languages) {
    auto* f = new OT_FEATURE(OT_TAG(tag));
    for (int32_t l : lookups) f->lookups.Append(&l, 1);
    for (OT_LANGUAGE* l : languages) f->languages.Append(&l, 1);
    d.AddFeature(f);
  }
  std::string File() {
    d.BuildFeatureInfos(1);
    std::ostringstream out;
    d.WriteFeatureFile(out, nullptr);
    return out.str();
  }
};

}  // namespace

TEST(FeatureFileWriter, ScriptsLanguagesAndLookupBlocks) {
  WriterFixture w;
  auto* latn = new OT_SCRIPT(OT_TAG("latn"));
  auto* cyrl = new OT_SCRIPT(OT_TAG("cyrl"));
  // Added cyrl first: the entries still put latn first.
  w.d.AddScript(cyrl);
  w.d.AddScript(latn);
  OT_LANGUAGE* cyrlDflt = w.AddLanguage(cyrl, 0, "DFLT");
  OT_LANGUAGE* latnDflt = w.AddLanguage(latn, 1, "DFLT");
  OT_LANGUAGE* trk = w.AddLanguage(latn, 1, "TRK ");
  for (uint16_t flag : {0, 8, 8, 0x10}) w.AddLookup(flag);
  w.AddFeature("liga", {1, 2}, {latnDflt, trk, cyrlDflt});
  w.AddFeature("smcp", {0}, {latnDflt});
  w.AddFeature("ss01", {3}, {latnDflt});
  EXPECT_EQ(w.File(),
            "\r\n"
            "feature liga {\n"
            "\n"
            "lookup liga1 {\n"
            "lookupflag IgnoreMarks;\n"
            "    sub g1 by g5;\n"
            "} liga1;\n"
            "lookup liga2 {\n"
            "    sub g2 by g5;\n"
            "} liga2;\n"
            " language TRK ;\n"
            " script cyrl;\n"
            "lookup liga1;\n"
            "lookup liga2;\n"
            "} liga;\n"
            "\r\n"
            "feature smcp {\n"
            "\n"
            "    sub g0 by g5;\n"
            "} smcp;\n"
            "\r\n"
            "feature ss01 {\n"
            "\n"
            "lookupflag 0;\n"
            "    sub g3 by g5;\n"
            "} ss01;\n"
            "\r\n");
  int32_t info = 0, line = 0;
  ASSERT_TRUE(w.d.FindLine(4, &info, &line));
  EXPECT_EQ(info, 0);
  EXPECT_EQ(line, 3);
  ASSERT_TRUE(w.d.FindLine(1, &info, &line));
  EXPECT_EQ(info, -1);
  EXPECT_FALSE(w.d.FindLine(200, &info, &line));
}

TEST(FeatureFileWriter, ExcludeDefaultAndFlagsJoinedBySpaces) {
  WriterFixture w;
  auto* latn = new OT_SCRIPT(OT_TAG("latn"));
  w.d.AddScript(latn);
  OT_LANGUAGE* dflt = w.AddLanguage(latn, 0, "DFLT");
  OT_LANGUAGE* deu = w.AddLanguage(latn, 0, "DEU ");
  w.AddLookup(OT_LOOKUP::kIgnoreMarks | OT_LOOKUP::kRightToLeft);
  w.AddLookup(0);
  w.AddFeature("locl", {0}, {dflt});
  w.AddFeature("locl", {1}, {deu});
  EXPECT_EQ(w.File(),
            "\r\n"
            "feature locl {\n"
            "\n"
            "lookupflag IgnoreMarks RightToLeft;\n"
            "    sub g0 by g5;\n"
            " language DEU  exclude_dflt;\n"
            "lookupflag 0;\n"
            "    sub g1 by g5;\n"
            "} locl;\n"
            "\r\n");
}

TEST(FeatureFileWriter, ClassNamesTheSyntaxRefuses) {
  WriterFixture w;
  struct Case {
    std::string name, written;
  } cases[] = {
      {"TRK 1", "TRK_11"},  // its own spelling is another class's name
      {"TRK_1", "TRK_1"},
      {" RQD1", "_RQD1"},
      {std::string(70, 'n'), std::string(63, 'n')},
      {"a+b", "a_b"},
      {"liga1", "liga1"},
  };
  std::vector<std::unique_ptr<OT_COVERAGE>> lists;
  for (const Case& c : cases) {
    lists.push_back(std::make_unique<OT_COVERAGE>("g1 g2"));
    OT_CLASSRECORD r = OT_CLASSRECORD::Cleared();
    r.SetName(c.name.c_str());
    r.coverage = lists.back().get();
    r.useCount = 1;
    lists.back()->classIndex = w.d.classes.Count();
    w.d.classes.Append(&r, 1);
  }
  std::ostringstream classText;
  w.d.WriteClassText(classText);
  std::string expected;
  for (const Case& c : cases) expected += "@" + c.written + " = [g1 g2];\n";
  EXPECT_EQ(classText.str(), expected);
  // References spell them the same way.
  OT_LSS_SINGLE single;
  single.coverage = *lists[0];
  single.substitutes = *lists[2];
  std::ostringstream rule;
  single.WriteFeatureText(rule, &w.d);
  EXPECT_EQ(rule.str(), "    sub @TRK_11 by @_RQD1;\n");
}

namespace {

// A single substitution that counts how often its text is formatted.
struct COUNTED_SINGLE : OT_LSS_SINGLE {
  explicit COUNTED_SINGLE(int32_t& writes) : writes(writes) {}
  void WriteFeatureText(std::ostream& out, OT_DATA* data) override {
    ++writes;
    OT_LSS_SINGLE::WriteFeatureText(out, data);
  }
  int32_t& writes;
};

}  // namespace

// Scripts by the thousand listing one lookup write its text at each of them: it is formatted
// once and copied, so a text refused for its length costs no more formatting than one written.
TEST(FeatureFileWriter, TextRepeatedAtEveryScriptIsFormattedOnce) {
  struct Case {
    const char* name;
    int32_t scripts, subtables;
    int32_t result;
  } cases[] = {
      {"40 scripts, a lookup of 3 subtables", 40, 3, 0},
      // 18 MB of text from a layout of no table bytes.
      {"1,000 scripts, a lookup of 1,000 subtables", 1000, 1000, OtError::kOverBudget},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriterFixture w;
    std::vector<OT_LANGUAGE*> languages;
    for (int32_t i = 0; i < c.scripts; ++i) {
      const std::string tag = "s" + std::to_string(1000 + i).substr(1);
      auto* script = new OT_SCRIPT(OT_TAG(tag.c_str()));
      w.d.AddScript(script);
      languages.push_back(w.AddLanguage(script, i, "DFLT"));
    }
    int32_t writes = 0;
    auto* lookup = new OT_LOOKUP;
    lookup->tableKind = OT_LOOKUP::kSubstitution;
    lookup->lookupType = 1;
    for (int32_t k = 0; k < c.subtables; ++k) {
      auto* s = new COUNTED_SINGLE(writes);
      OT_GLYPH a, b;
      a.FromFont(w.font.get(), 1);
      b.FromFont(w.font.get(), 2);
      s->coverage.Append(a);
      s->substitutes.Append(b);
      lookup->AddSubtable(s);
    }
    w.d.AddLookup(lookup);
    w.AddFeature("liga", {0}, languages);
    EXPECT_EQ(w.d.BuildFeatureInfos(1), c.result);
    EXPECT_EQ(writes, c.subtables);
    if (c.result != 0) continue;
    ASSERT_EQ(w.d.featureInfos.Count(), 1);
    const std::string text = w.d.FeatureInfoAt(0)->Name();
    EXPECT_EQ(Occurrences(text, "    sub g1 by g2;\n"), static_cast<size_t>(c.scripts * c.subtables));
    EXPECT_EQ(Occurrences(text, "lookupflag 0;\n"), 0u);
    EXPECT_NE(text.find(" script s039;\n    sub g1 by g2;\n"), std::string::npos) << text;
  }
}

// A lookup's text changes once a rule it applies is filled by writing that rule: written again
// at a later script, it is formatted anew.
TEST(FeatureFileWriter, RepeatedTextFollowsRulesFilledBetween) {
  auto font = NumberedGlyphs(4);
  const std::vector<uint8_t> appliesFilled = Words({3, 0, 1, 16, 0, 1, 0, 2, /*16*/ 1, 1, 1});
  const std::vector<uint8_t> empty = Words({3, 0, 1, 16, 0, 1, 0, 0, /*16*/ 1, 0});
  const auto gsub = LayoutTable({{"latn", {{"DFLT", 0xFFFF, {0}}}},
                                 {"scrb", {{"DFLT", 0xFFFF, {1}}}},
                                 {"scrc", {{"DFLT", 0xFFFF, {2}}}}},
                                {{"liga", {1}}, {"liga", {2}}, {"liga", {1}}},
                                {{1, 0, {kSingle}}, {6, 0, {appliesFilled}}, {6, 0, {empty}}});
  OT_DATA d;
  ASSERT_EQ(d.ReadLayoutTable(OT_LOOKUP::kSubstitution, gsub.data(), static_cast<int32_t>(gsub.size()), font.get()), 0);
  ASSERT_EQ(d.BuildFeatureInfos(1), 0);
  ASSERT_EQ(d.featureInfos.Count(), 1);
  const std::string text = d.FeatureInfoAt(0)->Name();
  const size_t scrb = text.find(" script scrb;\n"), scrc = text.find(" script scrc;\n");
  ASSERT_NE(scrc, std::string::npos) << text;
  EXPECT_NE(text.find("    sub g1' by g1;\n"), std::string::npos) << text;
  EXPECT_LT(text.find("    sub g1' by g1;\n"), scrb) << text;
  EXPECT_EQ(text.substr(scrc), " script scrc;\n    sub g1' by g2;\n} liga;\n") << text;
}

TEST(TagNames, ReadLookUpAndReset) {
  std::istringstream in(
      "\"SCRIPT\",\"Latin\",\"latn\",\n \"feature\",\"Standard Ligatures\",\"liga\",\n"
      "\"LANGUAGE\",\"Turkish\",\"TRK \",\"junk\",\"SCRIPT\",\"Second\",\"latn\",\n"
      "\"FEATURE\",\"" + std::string(70, 'x') + "\",\"long\",\"END\",\"SCRIPT\",\"After\",\"aftr\",");
  WriterFixture w;
  OT_ReadTagNames(in);
  char name[64] = "untouched";
  const OT_TAG latn("latn"), trk("TRK "), trk3("TRK"), liga("liga"), aftr("aftr"), longTag("long");
  EXPECT_TRUE(OT_TagName(&latn, 1, name, sizeof name));
  EXPECT_STREQ(name, "Latin");
  EXPECT_TRUE(OT_TagName(&trk, 2, name, sizeof name));
  EXPECT_FALSE(OT_TagName(&trk3, 2, name, sizeof name));
  EXPECT_FALSE(OT_TagName(&liga, 2, name, sizeof name));
  EXPECT_FALSE(OT_TagName(&aftr, 1, name, sizeof name));
  EXPECT_TRUE(OT_TagName(&longTag, 3, name, sizeof name));
  EXPECT_EQ(std::string(name), std::string(63, 'x'));
  char small[4];
  EXPECT_TRUE(OT_TagName(&latn, 1, small, sizeof small));
  EXPECT_STREQ(small, "Lat");

  // With names loaded the writer comments its feature and script lines.
  auto* script = new OT_SCRIPT(OT_TAG("latn"));
  w.d.AddScript(script);
  OT_LANGUAGE* dflt = w.AddLanguage(script, 0, "DFLT");
  w.AddLookup(0);
  w.AddFeature("liga", {0}, {dflt});
  EXPECT_EQ(w.File(), "\r\nfeature liga { # Standard Ligatures\n # Latin\n    sub g0 by g5;\n} liga;\n\r\n");

  OT_TAGNAMES::Get().Reset();
  EXPECT_FALSE(OT_TagName(&latn, 1, name, sizeof name));
  char field[5] = "keep";
  std::istringstream quoted("\"abcdefgh\",no quote,");
  EXPECT_EQ(OT_ReadQuotedField(quoted, field, sizeof field), ',');
  EXPECT_STREQ(field, "abcd");
  OT_ReadQuotedField(quoted, field, sizeof field);
  EXPECT_STREQ(field, "abcd");
}
