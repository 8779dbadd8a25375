// GSUB and GPOS subtables read from small hand-made binaries: what they hold, the text they
// write and what they do to glyph runs.
#include "ot_test_support.h"
#include "opentype/ot_data.h"
#include "opentype/ot_positionings.h"
#include "opentype/ot_substitutions.h"

#include <sstream>
#include <string>
#include <vector>

using namespace ottest;

namespace {

struct Table {
  std::vector<uint8_t> bytes;
  OT_BUFFER buffer;
  explicit Table(std::vector<uint8_t> b) : bytes(std::move(b)) { buffer.Init(bytes.data(), static_cast<int32_t>(bytes.size())); }
};

std::string Names(OT_COVERAGE& c) {
  std::string s;
  for (int32_t i = 0; i < c.Count(); ++i) s += std::string(i ? " " : "") + c.NameAt(i);
  return s;
}

std::string Ids(OT_COVERAGE& c) {
  std::string s;
  for (int32_t i = 0; i < c.Count(); ++i) s += std::string(i ? " " : "") + std::to_string(c.GlyphAt(i).glyphIndex);
  return s;
}

template <typename T>
std::string FeatureText(T& subtable, OT_DATA* data = nullptr) {
  OT_DATA local;
  std::ostringstream out;
  subtable.WriteFeatureText(out, data ? data : &local);
  return out.str();
}

// A GSUB lookup of the given type holding the one subtable, appended to data.
void AddSubstitutionLookup(OT_DATA& data, uint16_t type, OT_LOOKUP_SUBTABLE* subtable) {
  auto* lookup = new OT_LOOKUP;
  lookup->tableKind = OT_LOOKUP::kSubstitution;
  lookup->lookupType = type;
  lookup->AddSubtable(subtable);
  data.AddLookup(lookup);
}

}  // namespace

TEST(SingleSubstitution, DeltaWrapsAroundAndListsGroupByFour) {
  auto font = NumberedGlyphs(12);
  // Format 1, delta 1 over glyphs 10 and 65535: the second wraps to 0.
  Table delta(Words({1, 6, 1, /*coverage*/ 1, 2, 10, 65535}));
  OT_LSS_SINGLE single;
  single.Read(delta.buffer, 0, font.get());
  EXPECT_EQ(Ids(single.substitutes), "11 0");

  // Format 2 with nine pairs: two statements of four and one of one.
  Table list(Words({2, 24, 9, 9, 8, 7, 6, 5, 4, 3, 2, 1, /*coverage*/ 2, 1, 1, 9, 0}));
  OT_LSS_SINGLE nine;
  nine.Read(list.buffer, 0, font.get());
  EXPECT_EQ(FeatureText(nine),
            "    sub [g1 g2 g3 g4] by [g9 g8 g7 g6];\n"
            "    sub [g5 g6 g7 g8] by [g5 g4 g3 g2];\n"
            "    sub g9 by g1;\n");
  OT_COVERAGE run = GlyphRun(font.get(), {3, 0}), out;
  int32_t at = 0;
  EXPECT_EQ(nine.ApplySubstitution(run, out, nullptr, &at), 1);
  EXPECT_EQ(at, 1);
  EXPECT_EQ(Names(out), "g7");
  at = 1;
  EXPECT_EQ(nine.ApplySubstitution(run, out, nullptr, &at), 0);

  Table bad(Words({3, 6, 0, 1, 0}));
  OT_LSS_SINGLE other;
  EXPECT_EQ(ThrownCode([&] { other.Read(bad.buffer, 0, font.get()); }), OtError::kBadFormat);
}

TEST(MultipleAndAlternate, ReadWriteAndApply) {
  auto font = NumberedGlyphs(8);
  // Coverage g1 g2; sequence 0: g3 g4, sequence 1: empty.
  std::vector<uint8_t> b = Words({1, 14, 2, 22, 28, 0, 0, /*14*/ 1, 2, 1, 2, /*22*/ 2, 3, 4, /*28*/ 0});
  Table seq(b);
  OT_LSS_MULTIPLE m;
  m.Read(seq.buffer, 0, font.get());
  ASSERT_EQ(m.sequences.size(), 2u);
  EXPECT_EQ(Names(*m.sequences[0]), "g3 g4");
  EXPECT_EQ(FeatureText(m), "#    sub g1 by g3 g4;\n#    sub g2 by ;\n");
  OT_COVERAGE run = GlyphRun(font.get(), {2}), out;
  int32_t at = 0;
  EXPECT_EQ(m.ApplySubstitution(run, out, nullptr, &at), 0);  // empty sequence: nothing, but moved on
  EXPECT_EQ(at, 1);
  int32_t in = 0, produced = 0;
  m.GetCounts(&in, &produced);
  EXPECT_EQ(produced, 2);

  // More sequences than covered glyphs.
  Table tooMany(Words({1, 10, 2, 0, 0, /*10*/ 1, 1, 1}));
  OT_LSS_MULTIPLE refused;
  EXPECT_EQ(ThrownCode([&] { refused.Read(tooMany.buffer, 0, font.get()); }), OtError::kTooManySequences);

  // One alternate stays an alternate: "from [x]", not "by x".
  Table alt(b);
  OT_LSS_ALTERNATE a;
  a.Read(alt.buffer, 0, font.get());
  a.sequences[1]->Append(OT_GLYPH(a.sequences[0]->GlyphAt(0)));
  EXPECT_EQ(FeatureText(a), "    sub g1 from [g3 g4];\n    sub g2 from [g3];\n");
  at = 0;
  OT_COVERAGE out2;
  EXPECT_EQ(a.ApplySubstitution(run, out2, nullptr, &at), 1);
  EXPECT_EQ(Names(out2), "g3");

  // Without sequences the counts still move a context walk on.
  OT_LSS_MULTIPLE empty;
  empty.GetCounts(&in, &produced);
  EXPECT_EQ(in, 1);
  EXPECT_EQ(produced, 1);
}

TEST(LigatureSubstitution, FirstMatchWinsAndNamesFollowComponents) {
  auto font = MakeFont({{"f", {}}, {"i", {}}, {nullptr, {}}, {"_3", {}}, {"l", {}}});
  // One set for f: ligature glyph 2 = f f i, glyph 3 = f f, glyph 4 = f (one component).
  // The set at 14 places its ligatures at 22, 30 and 36.
  Table lig(Words({1, 8, 1, 14, /*8*/ 1, 1, 0, /*14*/ 3, 8, 16, 22, /*22*/ 2, 3, 0, 1, /*30*/ 3, 2, 0, /*36*/ 4, 1}));
  OT_LSS_LIGATURE l;
  l.Read(lig.buffer, 0, font.get());
  ASSERT_EQ(l.components.size(), 3u);
  EXPECT_EQ(Ids(*l.components[0]), "0 0 1");
  EXPECT_EQ(Ids(*l.components[1]), "0 0");
  EXPECT_EQ(Ids(*l.components[2]), "0");

  OT_COVERAGE run = GlyphRun(font.get(), {0, 0, 1}), out;
  int32_t at = 0;
  EXPECT_EQ(l.ApplySubstitution(run, out, nullptr, &at), 1);
  EXPECT_EQ(at, 3);
  EXPECT_EQ(out.GlyphAt(0).glyphIndex, 2);

  l.MakeNames(nullptr, nullptr, font.get());
  EXPECT_STREQ(font->GetGlyph(2)->Name(), "f_f_i");
  EXPECT_STREQ(font->GetGlyph(3)->Name(), "f_f");
  l.ResolveGlyphs(font.get());
  // One component has no ligature form in the text: a single substitution would end up in a
  // ligature lookup.
  EXPECT_EQ(FeatureText(l), "    sub f f i by f_f_i;\n    sub f f by f_f;\n#    sub f by l;\n");
  // A later ligature of the same components never applies; the compiler would keep it.
  l.Add(GlyphRun(font.get(), {4}).GlyphAt(0), std::make_unique<OT_COVERAGE>(GlyphRun(font.get(), {0, 0, 1})));
  EXPECT_EQ(FeatureText(l), "    sub f f i by f_f_i;\n    sub f f by f_f;\n#    sub f by l;\n");

  OT_LSS_LIGATURE none;
  int32_t in = 0, produced = 0;
  none.GetCounts(&in, &produced);
  EXPECT_EQ(in, 1);
}

// 100 first glyphs share one set of 100 offsets to one ligature: 10,000 ligatures, each
// first glyph's written once, found without comparing each with all before it.
TEST(LigatureSubstitution, LigaturesOfSharedSetsAreWrittenOnce) {
  constexpr int32_t kFirsts = 100, kRepeats = 100;
  auto font = NumberedGlyphs(kFirsts + 3);
  std::vector<int32_t> w = {1, 6 + 2 * kFirsts, kFirsts};
  w.insert(w.end(), kFirsts, 16 + 2 * kFirsts);
  w.insert(w.end(), {2, 1, 1, kFirsts, 0, kRepeats});
  w.insert(w.end(), kRepeats, 2 + 2 * kRepeats);
  w.insert(w.end(), {kFirsts + 1, 2, kFirsts + 2});
  std::vector<uint8_t> bytes;
  for (int32_t v : w) bytes.insert(bytes.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
  Table lig(bytes);
  OT_LSS_LIGATURE l;
  l.Read(lig.buffer, 0, font.get());
  ASSERT_EQ(l.components.size(), static_cast<size_t>(kFirsts * kRepeats));
  std::string expected;
  const std::string tail = " g" + std::to_string(kFirsts + 2) + " by g" + std::to_string(kFirsts + 1) + ";\n";
  for (int32_t g = 1; g <= kFirsts; ++g) expected += "    sub g" + std::to_string(g) + tail;
  EXPECT_EQ(FeatureText(l), expected);
}

TEST(ContextSubstitution, ChainedFormatsReadAsRules) {
  auto font = NumberedGlyphs(6);
  OT_DATA data;
  // Lookup 0: single substitution g1 -> g5.
  auto* single = new OT_LSS_SINGLE;
  single->coverage.Append(GlyphRun(font.get(), {1}).GlyphAt(0));
  single->substitutes.Append(GlyphRun(font.get(), {5}).GlyphAt(0));
  AddSubstitutionLookup(data, 1, single);

  // Format 3: backtrack g3 then g4 (nearest first), input g1, lookahead g2, record (0, 0).
  const std::vector<uint8_t> format3 = Words({3, 2, 24, 30, 1, 36, 1, 42, 1, 0, 0, /*22*/ 0,
                                              /*24*/ 1, 1, 3, /*30*/ 1, 1, 4, /*36*/ 1, 1, 1, /*42*/ 1, 1, 2});
  struct Case {
    uint32_t flags;
    const char* text;
  } cases[] = {{0, "    sub g4 g3 g1' g2 by g5;\n"}, {1, "    sub g3 g4 g1' g2 by g5;\n"}};
  for (const Case& c : cases) {
    Table t(format3);
    t.buffer.readerFlags = c.flags;
    OT_LSS_CHAINED_CONTEXT chained;
    chained.Read(t.buffer, 0, font.get());
    ASSERT_EQ(chained.rules.size(), 1u);
    EXPECT_EQ(FeatureText(chained, &data), c.text);
  }

  Table t(format3);
  OT_LSS_CHAINED_CONTEXT chained;
  chained.Read(t.buffer, 0, font.get());
  OT_COVERAGE run = GlyphRun(font.get(), {4, 3, 1, 2}), out;
  int32_t at = 2;
  EXPECT_EQ(chained.ApplySubstitution(run, out, &data, &at), 1);
  EXPECT_EQ(at, 3);
  EXPECT_EQ(Names(out), "g5");
  at = 1;
  EXPECT_EQ(chained.ApplySubstitution(run, out, &data, &at), 0);
  chained.rules[0]->lookupRecords.clear();
  EXPECT_EQ(FeatureText(chained, &data), "    ignore sub g4 g3 g1' g2;\n");

  // Format 2: class 0 at the first input position is the covered glyphs its ClassDef does
  // not list; elsewhere every font glyph it does not list.
  Table classes(Words({2, 16, 0, 24, 0, 2, 32, 0, /*16*/ 1, 2, 0, 1, /*24*/ 1, 1, 1, 1,
                       /*32*/ 1, 4, /*36*/ 0, 3, 1, 0, 0, 1, 1, 0}));
  OT_LSS_CHAINED_CONTEXT byClass;
  byClass.Read(classes.buffer, 0, font.get());
  ASSERT_EQ(byClass.rules.size(), 1u);
  ASSERT_EQ(byClass.rules[0]->input.size(), 3u);
  EXPECT_EQ(Ids(*byClass.rules[0]->input[0]), "0");
  EXPECT_EQ(Ids(*byClass.rules[0]->input[1]), "1");
  EXPECT_EQ(Ids(*byClass.rules[0]->input[2]), "0 2 3 4 5");
  EXPECT_EQ(byClass.rules[0]->lookupRecords[0].lookupIndex, 0);

  // Format 1: glyph sequences, backtrack nearest first.
  Table glyphs(Words({1, 8, 1, 14, /*8*/ 1, 1, 1, /*14*/ 1, 4, /*18*/ 2, 3, 4, 2, 2, 1, 5, 1, 0, 0}));
  OT_LSS_CHAINED_CONTEXT byGlyph;
  byGlyph.Read(glyphs.buffer, 0, font.get());
  ASSERT_EQ(byGlyph.rules.size(), 1u);
  EXPECT_EQ(FeatureText(byGlyph, &data), "    sub g4 g3 g1' g2 g5 by g5;\n");
}

TEST(ContextSubstitution, ContextFormatsAndLookupSpans) {
  auto font = NumberedGlyphs(6);
  OT_DATA data;
  // Lookup 0: ligature g1 g1 g2 -> g5.
  auto* lig = new OT_LSS_LIGATURE;
  auto parts = std::make_unique<OT_COVERAGE>(GlyphRun(font.get(), {1, 1, 2}));
  lig->Add(GlyphRun(font.get(), {5}).GlyphAt(0), std::move(parts));
  AddSubstitutionLookup(data, 4, lig);

  // Format 1: for g1, the rule g1 g1 g2 with record (0, 0).
  Table f1(Words({1, 8, 1, 14, /*8*/ 1, 1, 1, /*14*/ 1, 4, /*18*/ 3, 1, 1, 2, 0, 0}));
  OT_LSS_CONTEXT context;
  context.Read(f1.buffer, 0, font.get());
  ASSERT_EQ(context.rules.size(), 1u);
  for (int32_t p = 0; p < 3; ++p) EXPECT_EQ(context.rules[0]->LookupAt(p, &data), 0) << p;
  EXPECT_EQ(FeatureText(context, &data), "    sub g1' g1' g2' by g5;\n");
  OT_COVERAGE run = GlyphRun(font.get(), {1, 1, 2}), out;
  int32_t at = 0;
  EXPECT_EQ(context.ApplySubstitution(run, out, &data, &at), 1);
  EXPECT_EQ(at, 3);
  EXPECT_EQ(Names(out), "g5");

  // Format 2: class set 1 holds the rule [class 1, class 0]; class 0 is the font's unlisted.
  Table f2(Words({2, 12, 20, 2, 0, 30, /*12*/ 1, 2, 1, 2, /*20*/ 1, 1, 2, 1, 2, /*30*/ 1, 4, /*34*/ 2, 0, 0}));
  OT_LSS_CONTEXT byClass;
  byClass.Read(f2.buffer, 0, font.get());
  ASSERT_EQ(byClass.rules.size(), 1u);
  EXPECT_EQ(Ids(*byClass.rules[0]->input[0]), "1");
  EXPECT_EQ(Ids(*byClass.rules[0]->input[1]), "0 3 4 5");

  // A lookup record naming no lookup: no lookup there, and no substitution written.
  byClass.rules[0]->lookupRecords.push_back({0, 7});
  EXPECT_EQ(byClass.rules[0]->LookupAt(0, &data), -1);
}

TEST(ContextSubstitution, SequenceOutputs) {
  auto font = NumberedGlyphs(6);
  OT_DATA data;
  // Lookup 0: multiple substitution g1 -> g4 g5, g2 -> g3 g3.
  auto* multiple = new OT_LSS_MULTIPLE;
  multiple->coverage = GlyphRun(font.get(), {1, 2});
  multiple->SequenceAt(0) = GlyphRun(font.get(), {4, 5});
  multiple->SequenceAt(1) = GlyphRun(font.get(), {3, 3});
  AddSubstitutionLookup(data, 2, multiple);

  struct Case {
    std::initializer_list<int32_t> input;
    const char* text;
  } cases[] = {
      {{1}, "    sub g0 g1' by g4 g5;\n"},
      // A class of glyphs each replaced by a sequence cannot be written inline.
      {{1, 2}, "#    sub g0 [g1 g2]' by [g4 g5 g3 g3];\n"},
  };
  for (const Case& c : cases) {
    OT_LSS_CHAINED_CONTEXT chained;
    auto rule = std::make_unique<OT_CONTEXT>();
    rule->backtrack.push_back(std::make_unique<OT_COVERAGE>(GlyphRun(font.get(), {0})));
    rule->input.push_back(std::make_unique<OT_COVERAGE>(GlyphRun(font.get(), c.input)));
    rule->lookupRecords.push_back({0, 0});
    chained.rules.push_back(std::move(rule));
    EXPECT_EQ(FeatureText(chained, &data), c.text);
  }
}

TEST(ContextSubstitution, RulesTheSyntaxCannotMarkAreComments) {
  auto font = NumberedGlyphs(6);
  OT_DATA data;
  // Lookup 0: single substitution g1 -> g5; lookup 1: ligature g3 -> g4.
  auto* single = new OT_LSS_SINGLE;
  single->coverage = GlyphRun(font.get(), {1});
  single->substitutes = GlyphRun(font.get(), {5});
  AddSubstitutionLookup(data, 1, single);
  auto* ligature = new OT_LSS_LIGATURE;
  ligature->Add(GlyphRun(font.get(), {4}).GlyphAt(0), std::make_unique<OT_COVERAGE>(GlyphRun(font.get(), {3})));
  AddSubstitutionLookup(data, 4, ligature);
  struct Case {
    const char* name;
    std::vector<std::vector<int32_t>> input;
    std::vector<OT_LOOKUPRECORD> records;
    const char* text;
  } cases[] = {
      {"one mark", {{1}, {2}}, {{0, 0}}, "    sub g1' g2 g2 by g5;\n"},
      {"marks apart", {{1}, {2}, {3}}, {{0, 0}, {2, 1}}, "#    sub g1' g2 g3' g2 by g5;\n"},
      {"ignored empty first position", {{}, {3}}, {}, "#    ignore sub ' g3 g2;\n"},
  };
  for (const Case& c : cases) {
    OT_LSS_CHAINED_CONTEXT chained;
    auto rule = std::make_unique<OT_CONTEXT>();
    for (const auto& ids : c.input) {
      auto position = std::make_unique<OT_COVERAGE>();
      for (int32_t id : ids) position->Append(GlyphRun(font.get(), {id}).GlyphAt(0));
      rule->input.push_back(std::move(position));
    }
    rule->lookahead.push_back(std::make_unique<OT_COVERAGE>(GlyphRun(font.get(), {2})));
    rule->lookupRecords = c.records;
    chained.rules.push_back(std::move(rule));
    EXPECT_EQ(FeatureText(chained, &data), c.text) << c.name;
  }
}

namespace {

// Counts the walks that ask it for names.
class NamingProbe : public OT_LSS_SINGLE {
public:
  void MakeNames(OT_DATA*, const char*, FONT*) override { ++calls; }
  int32_t calls = 0;
};

}  // namespace

TEST(ContextSubstitution, NestedLookupsAreNamedOncePerWalk) {
  // Lookup 0 holds two context subtables, each a rule naming lookup 0 itself and lookup 1:
  // followed path by path, lookup 1 was asked 2^16 times.
  auto font = NumberedGlyphs(4);
  OT_DATA data;
  auto* contexts = new OT_LOOKUP;
  contexts->tableKind = OT_LOOKUP::kSubstitution;
  contexts->lookupType = 6;
  for (int32_t s = 0; s < 2; ++s) {
    auto* chained = new OT_LSS_CHAINED_CONTEXT;
    auto rule = std::make_unique<OT_CONTEXT>();
    rule->input.push_back(std::make_unique<OT_COVERAGE>(GlyphRun(font.get(), {1})));
    rule->lookupRecords = {{0, 0}, {0, 1}};
    chained->rules.push_back(std::move(rule));
    contexts->AddSubtable(chained);
  }
  data.AddLookup(contexts);
  auto* probe = new NamingProbe;
  AddSubstitutionLookup(data, 1, probe);
  contexts->SubtableAt(0)->MakeNames(&data, "aalt", font.get());
  EXPECT_EQ(probe->calls, 1);
  // The import's walk over the aalt feature: the same subtables again, each once.
  auto* script = new OT_SCRIPT(OT_TAG("latn"));
  script->defaultLanguage = new OT_LANGUAGE(OT_TAG("DFLT"));
  data.AddScript(script);
  auto* aalt = new OT_FEATURE(OT_TAG("aalt"));
  for (int32_t l : {0, 1}) aalt->lookups.Append(&l, 1);
  aalt->languages.Append(&script->defaultLanguage, 1);
  data.AddFeature(aalt);
  data.MakeGlyphNames(font.get());
  EXPECT_EQ(probe->calls, 2);
}

// A format-1 class definition lists the unclassed glyphs of its range with 0: they are
// class 0 as much as the glyphs it leaves out.
TEST(ClassRules, GlyphsListedWithClassZeroAreClassZero) {
  auto font = NumberedGlyphs(6);
  // Pair positioning: covered g0 g1 g2, ClassDef1 g0:0 g1:1 g2:0, ClassDef2 g3:1.
  Table pairs(Words({2, 24, 4, 0, 34, 46, 2, 2, 0, -10, 0, -20, /*24*/ 1, 3, 0, 1, 2,
                     /*34*/ 1, 0, 3, 0, 1, 0, /*46*/ 1, 3, 1, 1}));
  OT_LSP_PAIR pair;
  pair.Read(pairs.buffer, 0, font.get());
  EXPECT_EQ(FeatureText(pair), "    pos [g1] [g3] -20;\n    pos [g0 g2] [g3] -10;\n");
  // Context rules: covered g1 g2, ClassDef g1:1 g2:0 g3:2; set 0 holds [class 0], set 1
  // [class 1, class 0].
  Table rules(Words({2, 12, 20, 2, 32, 40, /*12*/ 1, 2, 1, 2, /*20*/ 1, 1, 3, 1, 0, 2, /*32*/ 1, 4, /*36*/ 1, 0,
                     /*40*/ 1, 4, /*44*/ 2, 0, 0}));
  OT_LSS_CONTEXT context;
  context.Read(rules.buffer, 0, font.get());
  ASSERT_EQ(context.rules.size(), 2u);
  EXPECT_EQ(Ids(*context.rules[0]->input[0]), "2");
  ASSERT_EQ(context.rules[1]->input.size(), 2u);
  EXPECT_EQ(Ids(*context.rules[1]->input[1]), "0 2 4 5");
}

TEST(PairPositioning, ReadSortAndWrite) {
  auto font = NumberedGlyphs(5);
  // Format 2, Class1Count 2, Class2Count 3: second class 0 never kept, zero pairs kept.
  Table f2(Words({2, 28, 4, 0, 36, 44, 2, 3, 99, -10, 0, 5, -20, -30,
                  /*28*/ 1, 2, 0, 1, /*36*/ 1, 1, 1, 1, /*44*/ 1, 2, 2, 1, 2}));
  OT_LSP_PAIR pair;
  pair.Read(f2.buffer, 0, font.get());
  ASSERT_EQ(pair.pairs.size(), 4u);
  EXPECT_EQ(FeatureText(pair),
            "    pos [g0] [g2] -10;\n    pos [g0] [g3] 0;\n    pos [g1] [g2] -20;\n    pos [g1] [g3] -30;\n");

  // Format 1 with both value formats: the second value is written after its glyph.
  Table f1(Words({1, 26, 4, 4, 1, 12, /*12*/ 2, 2, -50, 20, 3, 0, 0, /*26*/ 1, 1, 1}));
  OT_LSP_PAIR both;
  both.Read(f1.buffer, 0, font.get());
  ASSERT_EQ(both.pairs.size(), 2u);
  EXPECT_EQ(FeatureText(both), "    pos g1 <0 0 -50 0> g2 <0 0 20 0>;\n    pos g1 <0 0 0 0> g3 <0 0 0 0>;\n");

  std::vector<OT_POSITION> positions = {{1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}};
  OT_COVERAGE run = GlyphRun(font.get(), {1, 2});
  int32_t index = 0;
  both.ApplyPositioning(run, positions.data(), 2, nullptr, &index);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(positions[0].xAdvance, -50);
  EXPECT_EQ(positions[1].xAdvance, 20);
  // At the run's last glyph a limit past the run reads nothing beyond it.
  index = 1;
  both.ApplyPositioning(run, positions.data(), 3, nullptr, &index);
  EXPECT_EQ(index, 1);

  // Only the second value: still after the second glyph, never a bare number moving the first.
  both.valueFormat1 = 0;
  EXPECT_EQ(FeatureText(both), "    pos g1 <0 0 0 0> g2 <0 0 20 0>;\n    pos g1 <0 0 0 0> g3 <0 0 0 0>;\n");
}

// A pair applies whatever its values: a zero pair of one subtable takes the pair from the
// subtables after it.
TEST(PairPositioning, ZeroPairsTakeThePairFromLaterSubtables) {
  auto font = NumberedGlyphs(5);
  struct Case {
    const char* name;
    std::vector<uint8_t> first;
    const char* text;
  } cases[] = {
      {"glyph pair g1 g2 0", Words({1, 18, 4, 0, 1, 12, /*12*/ 1, 2, 0, /*18*/ 1, 1, 1}), "    pos g1 g2 0;\n"},
      // Class pair [g1] [g2 g3] 0; class 0 of the first glyphs covers nothing.
      {"class pair [g1] [g2 g3] 0", Words({2, 24, 4, 0, 30, 38, 2, 2, 0, 0, 0, 0, /*24*/ 1, 1, 1, /*30*/ 1, 1, 1, 1,
                                           /*38*/ 1, 2, 2, 1, 1}),
       "    pos [g1] [g2 g3] 0;\n"},
      // No value formats at all: still a value in the text.
      {"glyph pair without values", Words({1, 16, 0, 0, 1, 12, /*12*/ 1, 2, /*16*/ 1, 1, 1}), "    pos g1 g2 0;\n"},
  };
  const std::vector<uint8_t> later = Words({1, 18, 4, 0, 1, 12, /*12*/ 1, 2, -50, /*18*/ 1, 1, 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table first(c.first), second(later);
    OT_LOOKUP lookup;
    lookup.tableKind = OT_LOOKUP::kPositioning;
    lookup.lookupType = 2;
    for (Table* t : {&first, &second}) {
      auto* pair = new OT_LSP_PAIR;
      pair->Read(t->buffer, 0, font.get());
      lookup.AddSubtable(pair);
    }
    EXPECT_EQ(FeatureText(*lookup.SubtableAt(0)), c.text);
    OT_COVERAGE run = GlyphRun(font.get(), {1, 2});
    std::vector<OT_POSITION> positions = {{1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}};
    lookup.ApplyPositionings(run, positions.data(), 2, nullptr, 0);
    EXPECT_EQ(positions[0].xAdvance, 0);
  }
}

TEST(PairPositioning, EqualKeysKeepTheirOrder) {
  auto font = NumberedGlyphs(4);
  OT_LSP_PAIR pair;
  for (int32_t k = 0; k < 40; ++k) {
    auto r = std::make_unique<OT_PAIRRECORD>();
    *r->first = GlyphRun(font.get(), {1, 2});
    *r->second = GlyphRun(font.get(), {3, 0});
    r->firstValue.values[OT_VALUE::kXAdvance] = static_cast<int16_t>(k);
    pair.pairs.push_back(std::move(r));
  }
  auto glyphPair = std::make_unique<OT_PAIRRECORD>();
  *glyphPair->first = GlyphRun(font.get(), {3});
  *glyphPair->second = GlyphRun(font.get(), {0});
  pair.pairs.push_back(std::move(glyphPair));
  pair.SortPairs();
  EXPECT_EQ(pair.pairs[0]->first->Count(), 1);
  for (int32_t k = 0; k < 40; ++k) EXPECT_EQ(pair.pairs[static_cast<size_t>(k + 1)]->firstValue.values[OT_VALUE::kXAdvance], k);
}

TEST(SinglePositioning, OneValueForAllOrOneEach) {
  auto font = NumberedGlyphs(8);
  Table f1(Words({1, 8, 4, -5, /*8*/ 2, 1, 1, 6, 0}));
  OT_LSP_SINGLE one;
  one.Read(f1.buffer, 0, font.get());
  EXPECT_EQ(FeatureText(one), "    pos [g1 g2 g3 g4] <0 0 -5 0>;\n    pos [g5 g6] <0 0 -5 0>;\n");
  Table f2(Words({2, 12, 1, 2, 7, 9, /*12*/ 1, 2, 3, 4}));
  OT_LSP_SINGLE each;
  each.Read(f2.buffer, 0, font.get());
  EXPECT_EQ(FeatureText(each), "    pos g3 <7 0 0 0>;\n    pos g4 <9 0 0 0>;\n");
  std::vector<OT_POSITION> positions = {{4, 0, 0, 0, 0}};
  OT_COVERAGE run = GlyphRun(font.get(), {4});
  int32_t index = 0;
  each.ApplyPositioning(run, positions.data(), 1, nullptr, &index);
  EXPECT_EQ(positions[0].xPlacement, 9);
}

TEST(Attachment, AnchorsBecomeNamedPoints) {
  auto font = NumberedGlyphs(4);
  // Cursive: g1 with no entry and an exit at (30, 40); g2 with an entry (format 2, point 7).
  Table cursive(Words({1, 18, 2, 0, 26, 32, 0, /*14*/ 0, 0, /*18*/ 1, 2, 1, 2, /*26*/ 1, 30, 40, /*32*/ 2, 5, 6, 7}));
  OT_LSP_CURSIVE c;
  c.Read(cursive.buffer, 0, font.get());
  EXPECT_EQ(FeatureText(c), "#    pos cursive g1 0, 30 40;\n#    pos cursive g2 5 6 7, 0;\n");
  ASSERT_NE(font->GetGlyph(1)->namedPoints, nullptr);
  EXPECT_EQ(font->GetGlyph(1)->namedPoints->Count(), 1);
  EXPECT_STREQ(font->GetGlyph(1)->namedPoints->Point(0)->pointName, "_cursive0");
  EXPECT_STREQ(font->GetGlyph(2)->namedPoints->Point(0)->pointName, "cursive1");

  // Mark to base: mark g3 class 0 at (250, 500); base g0 with class 0 at (250, 450), class 1
  // absent.
  auto marks = NumberedGlyphs(4);
  Table mb(Words({1, 12, 18, 2, 24, 36, /*12*/ 1, 1, 3, /*18*/ 1, 1, 0, /*24*/ 1, 0, 6, 1, 250, 500,
                  /*36*/ 1, 6, 0, 1, 250, 450}));
  OT_LSP_MARKTOBASE m;
  m.Read(mb.buffer, 0, marks.get());
  EXPECT_EQ(m.baseAnchors.size(), 2u);
  EXPECT_EQ(FeatureText(m), "#    mark g3 250 500;\n#    pos g0 mark g3 250 450;\n#    pos g0 mark  0;\n");
  EXPECT_STREQ(marks->GetGlyph(3)->namedPoints->Point(0)->pointName, "_mark0");
  ASSERT_EQ(marks->GetGlyph(0)->namedPoints->Count(), 1);
  EXPECT_STREQ(marks->GetGlyph(0)->namedPoints->Point(0)->pointName, "mark0");
  EXPECT_EQ(marks->GetGlyph(0)->namedPoints->Point(0)->Y(), 450);
}
