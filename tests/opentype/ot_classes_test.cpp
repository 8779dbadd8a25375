// Named classes of the layout (merging, kerning and feature names, class texts), against a
// literal version of the naming on random layouts too, and the generated aalt and vert texts.
#include "ot_test_support.h"
#include "opentype/ot_data.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace ottest;

namespace {

// Marks the records its coverages stand for, as positioning and substitution subtables do.
class MarkingSubtable : public OT_LOOKUP_SUBTABLE {
public:
  explicit MarkingSubtable(std::vector<OT_COVERAGE*> lists) : lists_(std::move(lists)) {}
  void Read(OT_BUFFER&, uint32_t, FONT*) override {}
  void WriteFeatureText(std::ostream&, OT_DATA*) override {}
  void ResolveGlyphs(FONT*) override {}
  void MarkClasses(OT_DATA* data, int32_t value) override {
    for (OT_COVERAGE* c : lists_)
      if (OT_CLASSRECORD* r = data->ClassAt(c->classIndex)) r->MarkFeature(value);
  }

private:
  std::vector<OT_COVERAGE*> lists_;
};

// The naming as first written: after each merge the comparison starts again from the first
// record, and free names are found by searching every record.
void LiteralNameClasses(OT_DATA& d) {
  std::vector<OT_CLASSRECORD> r(d.classes.Data(), d.classes.Data() + d.classes.Count());
  std::stable_sort(r.begin(), r.end(), [](const OT_CLASSRECORD& a, const OT_CLASSRECORD& b) {
    if (a.coverage->Count() != b.coverage->Count()) return a.coverage->Count() < b.coverage->Count();
    return std::strcmp(a.name, b.name) < 0;
  });
  for (size_t i = 1; i < r.size();) {
    bool merged = false;
    for (size_t j = 0; j < i; ++j) {
      const bool candidate = (r[j].name[0] == '_' && r[j].coverage->Count() > 1) || r[j].coverage->Count() > 5;
      if (!candidate || !r[j].coverage->Equals(*r[i].coverage)) continue;
      r[i].coverage->classIndex = static_cast<int32_t>(j);
      ++r[j].useCount;
      r.erase(r.begin() + static_cast<std::ptrdiff_t>(i));
      merged = true;
      break;
    }
    if (!merged) ++i;
  }
  auto taken = [&](const std::string& n) {
    return std::any_of(r.begin(), r.end(), [&](const OT_CLASSRECORD& x) { return n == x.name; });
  };
  for (auto& x : r) {
    if (std::strncmp(x.name, "_kern", 5) != 0 || !x.coverage->GlyphAt(0).name[0]) continue;
    std::string base = std::string("_") + x.coverage->GlyphAt(0).name, name = base;
    for (int k = 1; taken(name); ++k) name = base + std::to_string(k);
    x.SetName(name.c_str());
  }
  for (size_t i = 0; i < r.size(); ++i)
    if (r[i].useCount > 0 && r[i].coverage->classIndex < 0) r[i].coverage->classIndex = static_cast<int32_t>(i);
  d.classes.RemoveRange(0, d.classes.Count(), 0);
  d.classes.Append(r.data(), static_cast<int32_t>(r.size()));
  for (int32_t f = 0; f < d.features.Count(); ++f)
    for (int32_t k = 0; k < d.FeatureAt(f)->lookups.Count(); ++k) {
      OT_LOOKUP* l = d.LookupAt(d.FeatureAt(f)->lookups.Data()[k]);
      for (int32_t s = 0; s < l->subtables.Count(); ++s) l->SubtableAt(s)->MarkClasses(&d, f);
    }
  for (int32_t i = 0; i < d.classes.Count(); ++i) {
    OT_CLASSRECORD& x = d.classes.Data()[i];
    if (x.featureIndex < 0 || std::strncmp(x.name, "class", 5) != 0) continue;
    std::string base = OT_TAG::ToString(d.FeatureAt(x.featureIndex)->tag), name;
    for (int k = 1; name.empty() || std::any_of(d.classes.Data(), d.classes.Data() + d.classes.Count(),
                                                 [&](const OT_CLASSRECORD& y) { return name == y.name; });
         ++k)
      name = base + std::to_string(k);
    x.SetName(name.c_str());
  }
}

// How a random layout registers a list again: not at all, the same list (as pair records
// sharing their classes' lists do), or a copy of it.
enum class Again { kNever, kShared, kCopied };

// A layout of random classes and features; the coverages live in `lists`, and `registered`
// holds the one each class record was given.
struct RandomLayout {
  std::vector<std::unique_ptr<OT_COVERAGE>> lists;
  std::vector<OT_COVERAGE*> registered;
  OT_DATA data;

  // sharedLookups: each feature lists, after its own lookup, lookups of the others and its
  // own again.
  RandomLayout(uint32_t seed, int32_t records, bool longNames = false, bool longLists = false,
               bool sharedLookups = false, Again again = Again::kNever) {
    std::mt19937 rng(seed);
    const char* glyphs[] = {"A", "A1", "kern", "kern1", "ker1", "B", "x", "y", "z", "w", "v"};
    const char* tags[] = {"liga", "_A", "_ker", "ss01", "kern"};
    for (int32_t i = 0; i < records; ++i) {
      if (again != Again::kNever && i > 0 && rng() % 3 == 0) {
        const size_t earlier = rng() % registered.size();
        const auto kern = static_cast<int32_t>(rng() % 2);
        if (again == Again::kCopied) {
          lists.push_back(std::make_unique<OT_COVERAGE>(*registered[earlier]));
          registered.push_back(lists.back().get());
        } else {
          registered.push_back(registered[earlier]);
        }
        data.AddClass(registered.back(), kern);
        continue;
      }
      // Lists of more than 255 glyphs order by more than one byte of their count.
      const int32_t n = longLists && i % 4 == 0 ? 250 + static_cast<int32_t>(rng() % 12) * 3
                                                : 2 + static_cast<int32_t>(rng() % 9);
      std::string text;
      for (int32_t k = 0; k < n; ++k) text += std::string(glyphs[rng() % (k == 0 ? 5 : 7)]) + " ";
      lists.push_back(std::make_unique<OT_COVERAGE>(text.c_str()));
      registered.push_back(lists.back().get());
      data.AddClass(lists.back().get(), static_cast<int32_t>(rng() % 2));
    }
    if (longNames) {
      // Names alike in their first 15 to 17 bytes, kept with their kerning or class start.
      for (int32_t i = 0; i < data.classes.Count(); ++i) {
        OT_CLASSRECORD& r = data.classes.Data()[i];
        std::string name = std::string(r.name).substr(0, 5) + std::string(10 + rng() % 3, 'x');
        name += std::to_string(rng() % 12);
        if (rng() % 2) name += 'y';
        r.SetName(name.c_str());
      }
    }
    for (const char* tag : tags) {
      auto* lookup = new OT_LOOKUP;
      std::vector<OT_COVERAGE*> marked;
      for (int32_t k = 0; k < records / 4; ++k) marked.push_back(registered[rng() % registered.size()]);
      lookup->AddSubtable(new MarkingSubtable(marked));
      auto* feature = new OT_FEATURE(OT_TAG(tag));
      int32_t index = data.AddLookup(lookup);
      feature->lookups.Append(&index, 1);
      data.AddFeature(feature);
    }
    for (int32_t f = 0; sharedLookups && f < data.features.Count(); ++f)
      for (int32_t k = 0; k < 4; ++k) {
        const int32_t index = static_cast<int32_t>(rng() % static_cast<uint32_t>(data.lookups.Count()));
        data.FeatureAt(f)->lookups.Append(&index, 1);
      }
  }
};

// Lists registered again are named as copies of them were.
TEST(OtClasses, NameClassesEqualsTheLiteralVersionOnRandomLayouts) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    const int32_t records = 5 + static_cast<int32_t>(seed * 7 % 90);
    const bool longNames = seed % 3 == 0, longLists = seed % 4 == 1, shared = seed % 2 == 0, again = seed % 5 < 2;
    RandomLayout ours(seed, records, longNames, longLists, shared, again ? Again::kShared : Again::kNever),
        literal(seed, records, longNames, longLists, shared, again ? Again::kCopied : Again::kNever);
    ASSERT_EQ(ours.data.NameClasses(), 0);
    LiteralNameClasses(literal.data);
    ASSERT_EQ(ours.data.classes.Count(), literal.data.classes.Count()) << seed;
    for (int32_t i = 0; i < ours.data.classes.Count(); ++i) {
      const OT_CLASSRECORD& a = ours.data.classes.Data()[i];
      const OT_CLASSRECORD& b = literal.data.classes.Data()[i];
      EXPECT_STREQ(a.name, b.name) << seed << " record " << i;
      EXPECT_EQ(a.useCount, b.useCount) << seed << " record " << i;
      EXPECT_EQ(a.featureIndex, b.featureIndex) << seed << " record " << i;
    }
    for (size_t i = 0; i < ours.registered.size(); ++i)
      EXPECT_EQ(ours.registered[i]->classIndex, literal.registered[i]->classIndex) << seed << " record " << i;
  }
}

// Features by the hundred listing one lookup of thousands of subtables thousands of times:
// each subtable is marked once, and each index listed costs one step of the walk's allowance,
// which a layout of no table bytes does not have for all of them.
TEST(OtClasses, FeaturesRepeatingALookupMarkEachSubtableOnce) {
  constexpr int32_t kFeatures = 100, kIndices = 2000, kSubtables = 2000;
  for (const int64_t tableBytes : {int64_t{1} << 16, int64_t{0}}) {
    SCOPED_TRACE(tableBytes);
    OT_COVERAGE list("a b c d e f g h i");  // named: more than eight glyphs
    OT_DATA d;
    d.tableBytes = tableBytes;
    d.AddClass(&list, 0);
    auto* lookup = new OT_LOOKUP;
    for (int32_t s = 0; s < kSubtables; ++s) lookup->AddSubtable(new MarkingSubtable({&list}));
    const int32_t zero = d.AddLookup(lookup);
    // More indices when there is no table: past the allowance of no bytes.
    const int32_t indices = tableBytes ? kIndices : 25 * kIndices;
    for (int32_t f = 0; f < kFeatures; ++f) {
      auto* feature = new OT_FEATURE(OT_TAG(f == 0 ? "ss01" : "ss02"));
      for (int32_t k = 0; k < indices; ++k) feature->lookups.Append(&zero, 1);
      d.AddFeature(feature);
    }
    if (tableBytes == 0) {
      EXPECT_EQ(d.NameClasses(), OtError::kOverBudget);
      continue;
    }
    ASSERT_EQ(d.NameClasses(), 0);
    EXPECT_EQ(d.WalkSteps(), int64_t{kFeatures} * kIndices + kSubtables);
    ASSERT_EQ(d.classes.Count(), 1);
    EXPECT_EQ(d.classes.Data()[0].featureIndex, 0);
  }
}

TEST(OtClasses, AddClassTabled) {
  struct Case {
    const char* glyphs;
    int32_t kern;
    int32_t added, useCount;
    const char* name;
  } cases[] = {
      {"a", 0, 0, 0, ""},
      {"a b c d e f g h i", 0, 1, 1, "class0"},
      {"a b c d e f g h", 0, 1, 0, "class0"},
      {"a b", 1, 1, 0, "_kern0"},
  };
  for (const auto& c : cases) {
    OT_DATA d;
    OT_COVERAGE list(c.glyphs);
    d.AddClass(&list, c.kern);
    ASSERT_EQ(d.classes.Count(), c.added) << c.glyphs;
    if (!c.added) continue;
    EXPECT_EQ(d.ClassAt(0)->useCount, c.useCount) << c.glyphs;
    EXPECT_STREQ(d.ClassAt(0)->name, c.name);
    EXPECT_EQ(d.ClassAt(0)->featureIndex, -1);
    EXPECT_EQ(d.FindClass(c.name), 0);
  }
}

struct Named {
  std::string name;
  int32_t useCount;
  int32_t classIndexOfFirstList;
};

std::vector<Named> NameLists(const std::vector<std::pair<const char*, int32_t>>& lists, const char* featureTag = nullptr) {
  std::vector<std::unique_ptr<OT_COVERAGE>> owned;
  OT_DATA d;
  for (auto [text, kern] : lists) {
    owned.push_back(std::make_unique<OT_COVERAGE>(text));
    d.AddClass(owned.back().get(), kern);
  }
  if (featureTag) {
    auto* lookup = new OT_LOOKUP;
    std::vector<OT_COVERAGE*> all;
    for (auto& o : owned) all.push_back(o.get());
    lookup->AddSubtable(new MarkingSubtable(all));
    int32_t index = d.AddLookup(lookup);
    auto* feature = new OT_FEATURE(OT_TAG(featureTag));
    feature->lookups.Append(&index, 1);
    d.AddFeature(feature);
  }
  d.NameClasses();
  std::vector<Named> out;
  for (int32_t i = 0; i < d.classes.Count(); ++i)
    out.push_back({d.ClassAt(i)->name, d.ClassAt(i)->useCount, owned[0]->classIndex});
  return out;
}

TEST(OtClasses, MergingAndNamingTabled) {
  // Equal 3-glyph classes are no candidates; equal 6-glyph ones are.
  auto small = NameLists({{"a b c", 0}, {"a b c", 0}});
  ASSERT_EQ(small.size(), 2u);
  auto six = NameLists({{"a b c d e f", 0}, {"a b c d e f", 0}});
  ASSERT_EQ(six.size(), 1u);
  EXPECT_EQ(six[0].useCount, 1);
  EXPECT_EQ(six[0].classIndexOfFirstList, 0);
  // Kerning classes merge from two glyphs and take their first glyph's name.
  auto kern = NameLists({{"A Agrave", 1}, {"A Agrave", 1}, {"A Aacute", 1}, {"A Aacute Agrave", 1}});
  ASSERT_EQ(kern.size(), 3u);
  EXPECT_EQ(kern[0].name, "_A");
  EXPECT_EQ(kern[0].useCount, 1);
  EXPECT_EQ(kern[1].name, "_A1");
  EXPECT_EQ(kern[2].name, "_A2");
  // Named classes first used by liga become liga1, liga2, never liga.
  const char* nine = "a b c d e f g h i";
  auto liga = NameLists({{nine, 0}, {"j k l m n o p q r", 0}}, "liga");
  EXPECT_EQ(liga[0].name, "liga1");
  EXPECT_EQ(liga[1].name, "liga2");
  auto spaced = NameLists({{nine, 0}}, "TRK ");
  EXPECT_EQ(spaced[0].name, "TRK 1");
  auto untagged = NameLists({{nine, 0}}, "");
  EXPECT_EQ(untagged[0].name, "class0");
}

TEST(OtClasses, ClassTextMarksTheKerningKey) {
  OT_COVERAGE list("A Agrave Aacute");
  OT_CLASSRECORD r = OT_CLASSRECORD::Cleared();
  EXPECT_EQ(r.ClassText(), nullptr);
  r.coverage = &list;
  r.SetName("_A");
  char* text = r.ClassText();
  EXPECT_STREQ(text, "_A: A' Agrave Aacute");
  std::free(text);
  r.SetName("liga1");
  text = r.ClassText();
  EXPECT_STREQ(text, "liga1: A Agrave Aacute");
  std::free(text);
  r.SetName(std::string(200, 'n').c_str());
  EXPECT_EQ(std::strlen(r.name), 127u);
}

// Names from padded tags become names the feature syntax takes before the font gets them; a
// refused first character is dropped, since a leading '_' would attach the font's class to
// its key glyph.
TEST(OtClasses, ClassNamesMadeWritableForTheFont) {
  struct Case {
    std::string name, renamed;
  } cases[] = {
      {" RQD1", "RQD1"},  {"TRK 1", "TRK_11"},  // its own spelling is another class's name
      {"TRK_1", "TRK_1"}, {"_kern+x", "_kern_x"}, {"  ", "class"}, {" liga1", "liga11"}, {"liga1", "liga1"},
  };
  OT_DATA d;
  std::vector<std::unique_ptr<OT_COVERAGE>> lists;
  for (const Case& c : cases) {
    lists.push_back(std::make_unique<OT_COVERAGE>("g1 g2"));
    d.AddClass(lists.back().get(), 0);
    d.ClassAt(d.classes.Count() - 1)->SetName(c.name.c_str());
  }
  d.MakeClassNamesWritable();
  for (int32_t i = 0; i < d.classes.Count(); ++i) {
    EXPECT_EQ(d.ClassAt(i)->name, cases[i].renamed);
    EXPECT_EQ(d.FeatureClassName(i), cases[i].renamed);
  }
  char* text = d.ClassAt(0)->ClassText();
  EXPECT_STREQ(text, "RQD1: g1 g2");
  std::free(text);
}

// A feature used by one language, with lookups of the given GSUB types.
void AddFeature(OT_DATA& d, OT_LANGUAGE* language, const char* tag, std::vector<uint16_t> types) {
  auto* feature = new OT_FEATURE(OT_TAG(tag));
  for (uint16_t type : types) {
    auto* lookup = new OT_LOOKUP;
    lookup->tableKind = OT_LOOKUP::kSubstitution;
    lookup->lookupType = type;
    int32_t index = d.AddLookup(lookup);
    feature->lookups.Append(&index, 1);
  }
  if (language) feature->languages.Append(&language, 1);
  int32_t at = d.AddFeature(feature);
  if (language) language->features.Append(&at, 1);
}

// A script whose default language the features are added to.
OT_LANGUAGE* AddScript(OT_DATA& d) {
  auto* script = new OT_SCRIPT(OT_TAG("latn"));
  script->defaultLanguage = new OT_LANGUAGE;
  d.AddScript(script);
  return script->defaultLanguage;
}

TEST(OtClasses, AaltListsFeaturesOfferingAlternates) {
  OT_DATA d;
  OT_LANGUAGE* lang = AddScript(d);
  d.AddFeatureInfo(new OT_FEATURE_INFO(OT_TAG("liga"), "x"));
  AddFeature(d, lang, "X", {1});
  AddFeature(d, lang, "liga", {4});
  AddFeature(d, lang, "Y", {3, 1});
  AddFeature(d, lang, "X", {3});       // the same tag again
  AddFeature(d, nullptr, "Z", {1});    // no language uses it
  AddFeature(d, lang, "mixd", {1, 2}); // a multiple substitution among its lookups
  d.MakeAaltFeature();
  ASSERT_EQ(d.FindFeatureInfo("aalt"), 0);
  EXPECT_STREQ(d.FeatureInfoAt(0)->Name(), "feature aalt{\n  feature X;\n  feature Y;\n} aalt;\n");
  EXPECT_EQ(d.FindFeatureInfo("liga"), 1);
}

TEST(OtClasses, AaltIsRemovedWhenOnlyLigaturesRemain) {
  OT_DATA d;
  OT_LANGUAGE* lang = AddScript(d);
  AddFeature(d, lang, "aalt", {1});
  AddFeature(d, lang, "liga", {4});
  lang->requiredFeature = 1;
  d.AddFeatureInfo(new OT_FEATURE_INFO(OT_TAG("kern")));
  d.AddFeatureInfo(new OT_FEATURE_INFO(OT_TAG("aalt"), "old"));
  d.MakeAaltFeature();
  EXPECT_EQ(d.FindFeatureInfo("aalt"), -1);
  EXPECT_EQ(d.featureInfos.Count(), 1);
  EXPECT_EQ(d.FindFeature("aalt"), -1);
  ASSERT_EQ(d.FindFeature("liga"), 0);
  // The language still points at liga.
  ASSERT_EQ(lang->features.Count(), 1);
  EXPECT_EQ(lang->features.Data()[0], 0);
  EXPECT_EQ(lang->requiredFeature, 0);
}

TEST(OtClasses, VertTextFromGlyphPairs) {
  ScopedNameTable table;
  auto font = MakeFont({{"A", {}}, {"A.vert", {}}, {nullptr, {}}});
  OT_DATA d;
  GROWARRAY<OT_GLYPHPAIR> pairs(1, 1);
  d.MakeVertFeature(font.get(), &pairs);
  EXPECT_EQ(d.featureInfos.Count(), 0);
  for (OT_GLYPHPAIR p : {OT_GLYPHPAIR{0, 1}, OT_GLYPHPAIR{1, 1}, OT_GLYPHPAIR{0xFFFF, 1}, OT_GLYPHPAIR{0, 2}})
    pairs.Append(&p, 1);
  d.MakeVertFeature(font.get(), &pairs);
  ASSERT_EQ(d.FindFeatureInfo("vert"), 0);
  EXPECT_STREQ(d.FeatureInfoAt(0)->Name(),
               "feature vert {\n # vertical substitutions\n    sub A by A.vert;\n    sub A by _2;\n} vert;\n");
  d.MakeVertFeature(font.get(), &pairs);  // an existing vert stays
  EXPECT_EQ(d.featureInfos.Count(), 1);

  OT_DATA same;
  GROWARRAY<OT_GLYPHPAIR> selves(1, 1);
  OT_GLYPHPAIR self{1, 1};
  selves.Append(&self, 1);
  same.MakeVertFeature(font.get(), &selves);
  EXPECT_STREQ(same.FeatureInfoAt(0)->Name(), "feature vert {\n # vertical substitutions\n} vert;\n");
}

}  // namespace
