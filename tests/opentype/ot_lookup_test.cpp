// Lookups applied to glyph runs through small subtables, and who owns the languages.
#include "ot_test_support.h"
#include "opentype/ot_data.h"

#include <string>

using namespace ottest;

namespace {

OT_GLYPH Named(const char* name, int16_t glyphClass = 0, int32_t index = 0) {
  OT_GLYPH g;
  g.FromName(name);
  g.glyphClass = glyphClass;
  g.glyphIndex = index;
  return g;
}

// Joins the names with single spaces, so a run built from "a b" reads back as "a b" and an empty
// coverage gives an empty string.
std::string Text(const OT_COVERAGE& c) {
  std::string s;
  for (int32_t i = 0; i < c.Count(); ++i) s += std::string(i ? " " : "") + c.glyphs.Data()[i].name;
  return s;
}

// from -> to, or (with two inputs) a ligature of the two.
class TestSubstitution : public OT_LOOKUP_SUBTABLE {
public:
  TestSubstitution(std::string a, std::string b, std::string to) : a_(a), b_(b), to_(to) {}
  void Read(OT_BUFFER&, uint32_t, FONT*) override {}
  void WriteFeatureText(std::ostream&, OT_DATA*) override {}
  void ResolveGlyphs(FONT*) override {}
  // A return of 0 leaves both *state and out untouched, so the same glyph can still be offered to
  // the next subtable. A match appends one glyph and moves *state past the input it used: "f i"
  // matched at 0 leaves *state at 2.
  int32_t ApplySubstitution(OT_COVERAGE& in, OT_COVERAGE& out, OT_DATA*, int32_t* state) override {
    const int32_t j = *state;
    if (!in.GlyphAt(j).NameEquals(a_.c_str())) return 0;
    // The bounds test must come before the second GlyphAt, or an "f" at the end of the run would
    // be compared with a glyph past it.
    if (!b_.empty() && (j + 1 >= in.Count() || !in.GlyphAt(j + 1).NameEquals(b_.c_str()))) return 0;
    out.Append(Named(to_.c_str()));
    *state = j + (b_.empty() ? 1 : 2);
    return 1;
  }

private:
  std::string a_, b_, to_;
};

// Adds 10 to the advance of every glyph it is offered.
class TestPositioning : public OT_LOOKUP_SUBTABLE {
public:
  void Read(OT_BUFFER&, uint32_t, FONT*) override {}
  void WriteFeatureText(std::ostream&, OT_DATA*) override {}
  void ResolveGlyphs(FONT*) override {}
  // Moves the index on itself, as a subtable that applied has to. Since each call adds 10, an
  // advance of 20 would show that two subtables had handled the same glyph.
  void ApplyPositioning(OT_COVERAGE&, OT_POSITION* positions, int32_t, OT_DATA*, int32_t* index) override {
    positions[*index].xAdvance += 10;
    ++*index;
  }
};

std::string Apply(OT_LOOKUP& lookup, const char* text, int32_t mask, const std::vector<int16_t>& classes = {}) {
  OT_COVERAGE run(text);
  // Classes are given from the front of the run and may be fewer than its glyphs, but not more.
  for (size_t i = 0; i < classes.size(); ++i) run.GlyphAt(static_cast<int32_t>(i)).glyphClass = classes[i];
  for (int32_t i = 0; i < run.Count(); ++i) run.GlyphAt(i).glyphIndex = i;
  OT_DATA data;
  OT_COVERAGE out;
  // Starts from a value other than -1, so that the check below proves the lookup resets
  // classIndex.
  out.classIndex = 4;
  lookup.ApplySubstitutions(run, out, &data, mask);
  EXPECT_EQ(out.classIndex, -1);
  return Text(out);
}

TEST(OtLookup, SubstitutionsTabled) {
  OT_LOOKUP single;
  single.tableKind = OT_LOOKUP::kSubstitution;
  single.AddSubtable(new TestSubstitution("a", "", "b"));
  OT_LOOKUP ligature;
  ligature.AddSubtable(new TestSubstitution("f", "i", "fi"));
  // Would match the same "f" as the ligature, so "never" in a result means the order of subtables
  // was not kept.
  ligature.AddSubtable(new TestSubstitution("f", "", "never"));  // the first that applies wins
  OT_LOOKUP chain;
  chain.AddSubtable(new TestSubstitution("a", "", "a"));  // its own output is not offered again

  EXPECT_EQ(Apply(single, "a a", 0), "b b");
  EXPECT_EQ(Apply(single, "", 0), "");
  // The "x" matches neither subtable and must come through unchanged.
  EXPECT_EQ(Apply(ligature, "f i x f i", 0), "fi x fi");
  EXPECT_EQ(Apply(chain, "a a a", 0), "a a a");

  single.lookupFlag = OT_LOOKUP::kIgnoreMarks;
  // The middle glyph has class 3, a mark, so it is passed over and copied as it is.
  EXPECT_EQ(Apply(single, "a a a", 0, {0, 3, 0}), "b a b");
  // Initial forms only: the first joining glyph of the run.
  single.lookupFlag = 0;
  EXPECT_EQ(Apply(single, "a a a", OT_COVERAGE::kInitial), "b a a");
  EXPECT_EQ(Apply(single, "a a a", OT_COVERAGE::kFinal), "a a b");
}

TEST(OtLookup, PositioningsStopAtTheFirstSubtableThatApplies) {
  OT_LOOKUP lookup;
  lookup.tableKind = OT_LOOKUP::kPositioning;
  lookup.lookupFlag = OT_LOOKUP::kIgnoreMarks;
  lookup.AddSubtable(new TestPositioning);
  lookup.AddSubtable(new TestPositioning);
  OT_COVERAGE run("a m b");
  run.GlyphAt(1).glyphClass = 3;
  OT_POSITION positions[3] = {};
  OT_DATA data;
  lookup.ApplyPositionings(run, positions, 0, &data, 0);
  EXPECT_EQ(positions[0].xAdvance, 10);
  EXPECT_EQ(positions[1].xAdvance, 0);
  EXPECT_EQ(positions[2].xAdvance, 10);
}

TEST(OtLookup, ScriptsOwnTheirLanguagesFeaturesDoNot) {
  // Run under the leak checker: the script deletes both languages, the feature neither.
  auto* script = new OT_SCRIPT(OT_TAG("latn"));
  auto* language = new OT_LANGUAGE(OT_TAG("TRK "));
  script->AddLanguage(language);
  script->defaultLanguage = new OT_LANGUAGE;
  {
    // The inner scope ends the feature before the language is read again. Had its destructor
    // deleted the languages, those reads and the later delete of the script would hit freed
    // memory.
    OT_FEATURE feature(OT_TAG("liga"));
    feature.languages.Append(&language, 1);
    feature.languages.Append(&script->defaultLanguage, 1);
  }
  EXPECT_EQ(language->requiredFeature, -1);
  EXPECT_EQ(language->tag, OT_TAG("TRK "));
  delete script;

  OT_FEATURE_INFO info(OT_TAG("kern"), "feature kern {\n");
  info.SetLabel("note");
  OT_LANGUAGELOOKUP entry{language, 3};
  info.entries.Append(&entry, 1);
  // A copy takes over the texts but starts with an empty list of entries.
  OT_FEATURE_INFO copy(info);
  EXPECT_STREQ(copy.Name(), "feature kern {\n");
  EXPECT_STREQ(copy.Label(), "note");
  EXPECT_EQ(copy.entries.Count(), 0);
}

}  // namespace
