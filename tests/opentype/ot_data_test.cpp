// One font's layout: finding by tag, handing over, copying settings and renaming in texts.
#include "ot_test_support.h"
#include "opentype/ot_data.h"
#include "opentype/ot_text_stream.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace ottest;

namespace {

char* Heap(const char* text) {
  char* p = static_cast<char*>(std::malloc(std::strlen(text) + 1));
  std::strcpy(p, text);
  return p;
}

void Fill(OT_DATA& d, const char* featureTag, const char* infoText) {
  d.AddScript(new OT_SCRIPT(OT_TAG("latn")));
  d.AddFeature(new OT_FEATURE(OT_TAG(featureTag)));
  d.AddLookup(new OT_LOOKUP);
  d.AddFeatureInfo(new OT_FEATURE_INFO(OT_TAG(featureTag), infoText));
  d.classText = Heap("@class1 = [a b];");
}

TEST(OtData, FindByFourBytes) {
  OT_DATA d;
  d.AddFeature(new OT_FEATURE(OT_TAG("liga")));
  d.AddFeature(nullptr);
  d.AddFeature(new OT_FEATURE(OT_TAG("kern")));
  d.AddFeatureInfo(new OT_FEATURE_INFO(OT_TAG("ab")));
  EXPECT_EQ(d.FindFeature("kernel"), 2);
  EXPECT_EQ(d.FindFeature("ker"), -1);
  EXPECT_EQ(d.FindFeature(nullptr), -1);
  EXPECT_EQ(d.FindFeatureInfo("ab"), 0);
  EXPECT_EQ(d.FindFeatureInfo("abc"), -1);
  EXPECT_EQ(d.wordBreakGlyph, -1);
}

TEST(OtData, TakeLayoutWithAndWithoutInfos) {
  OT_DATA donor, receiver;
  Fill(donor, "liga", "donor");
  Fill(receiver, "smcp", "receiver");
  donor.featureBase = 3;
  receiver.TakeLayout(&donor, 0);
  EXPECT_EQ(receiver.featureBase, 3);
  EXPECT_EQ(receiver.FindFeature("liga"), 0);
  EXPECT_EQ(receiver.features.Count(), 1);
  EXPECT_STREQ(receiver.FeatureInfoAt(0)->Name(), "receiver");
  EXPECT_EQ(donor.features.Count(), 0);
  EXPECT_EQ(donor.scripts.Count(), 0);
  EXPECT_GT(donor.lookups.Capacity(), 0);  // emptied, storage kept

  OT_DATA other;
  Fill(other, "kern", "other");
  receiver.TakeLayout(&other, 1);
  EXPECT_STREQ(receiver.FeatureInfoAt(0)->Name(), "other");
  EXPECT_STREQ(receiver.classText, "@class1 = [a b];");
  EXPECT_EQ(other.classText, nullptr);
  EXPECT_EQ(other.featureInfos.Count(), 0);
  receiver.TakeLayout(nullptr, 1);
  EXPECT_EQ(receiver.features.Count(), 1);
}

TEST(OtData, AssignSettingsCopiesInfosAndClassText) {
  OT_DATA source, target;
  Fill(source, "liga", "feature liga {\n");
  source.AddFeatureInfo(nullptr);
  Fill(target, "smcp", "x");
  target.AssignSettings(&source);
  EXPECT_EQ(target.features.Count(), 0);
  EXPECT_EQ(target.scripts.Count(), 0);
  ASSERT_EQ(target.featureInfos.Count(), 1);
  EXPECT_STREQ(target.FeatureInfoAt(0)->Name(), "feature liga {\n");
  EXPECT_NE(target.FeatureInfoAt(0), source.FeatureInfoAt(0));
  EXPECT_STREQ(target.classText, source.classText);

  std::free(source.classText);
  source.classText = Heap("");
  target.AssignSettings(&source);
  EXPECT_EQ(target.classText, nullptr);  // an empty text is generated like a missing one
}

TEST(OtData, ClearKeepsInfosAndClasses) {
  OT_DATA d;
  Fill(d, "liga", "t");
  OT_COVERAGE big("a b c d e f g h i");
  d.AddClass(&big, 0);
  d.Clear();
  EXPECT_EQ(d.lookups.Count(), 0);
  EXPECT_EQ(d.featureInfos.Count(), 1);
  EXPECT_EQ(d.classes.Count(), 1);
  EXPECT_NE(d.classText, nullptr);
}

TEST(OtData, RenameInTextsTouchesOnlyTextsThatChange) {
  OT_DATA d;
  d.classText = Heap("class1 = [a];");
  d.AddFeatureInfo(new OT_FEATURE_INFO(OT_TAG("liga"), "sub class1 by b;"));
  d.AddFeatureInfo(new OT_FEATURE_INFO(OT_TAG("smcp"), "sub class12 by b;"));
  d.AddFeatureInfo(new OT_FEATURE_INFO(OT_TAG("kern")));
  d.AddFeatureInfo(nullptr);
  const char* untouched = d.FeatureInfoAt(1)->Name();
  EXPECT_EQ(d.RenameInTexts("class1", "liga1"), 4);
  EXPECT_STREQ(d.classText, "liga1 = [a];");
  EXPECT_STREQ(d.FeatureInfoAt(0)->Name(), "sub liga1 by b;");
  EXPECT_EQ(d.FeatureInfoAt(1)->Name(), untouched);
  EXPECT_EQ(d.FeatureInfoAt(2)->Name(), nullptr);
}

TEST(OtData, DestroyingWithRecordsOfDeletedCoveragesIsSafe) {
  auto d = std::make_unique<OT_DATA>();
  {
    auto gone = std::make_unique<OT_COVERAGE>("a b c d e f g h i");
    d->AddClass(gone.get(), 0);
  }
  d.reset();  // the record's coverage is never followed
}

// Every byte of text is paid while a TEXTWORK is open, numbers as much as strings, and the
// stream lets the refusal through instead of swallowing it.
TEST(OtData, TextBytesArePaidFromTheTextAllowance) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept" : "counted");
    OT_DATA d;
    d.tableBytes = 10;
    OT_DATA::TEXTWORK work(d, 60, 4);
    OT_TEXTSTREAM text(d, keep);
    text << std::string(90, 'x') << 1234567;
    EXPECT_EQ(text.Bytes(), 97);
    EXPECT_EQ(text.Text().size(), keep ? 97u : 0u);
    EXPECT_EQ(ThrownCode([&] { text << 12345; }), OtError::kOverBudget);
    EXPECT_LE(text.Bytes(), 100);
  }
  // Free without one.
  OT_DATA d;
  OT_TEXTSTREAM text(d, false);
  text << std::string(1000, 'x');
  EXPECT_EQ(text.Bytes(), 1000);
}

// A text names glyphs by the thousand: the allowance grows with the longest glyph name of
// the fonts read, past names of the length its figures were measured with.
TEST(OtData, TextAllowanceGrowsWithTheLongestName) {
  auto font = MakeFont({{"a", {}}, {"a_name_of_twenty_five_cha", {}}, {nullptr, {}}});
  OT_DATA d;
  d.tableBytes = 10;
  EXPECT_EQ(d.TextAllowance(60, 4), 100);
  d.longestName = OT_DATA::kPlainName;
  EXPECT_EQ(d.TextAllowance(60, 4), 100);
  d.NoteGlyphNames(font.get());
  ASSERT_EQ(d.longestName, 25);
  EXPECT_EQ(d.TextAllowance(60, 4), 100 * 26 / (OT_DATA::kPlainName + 1));
  // The layout's bytes are gone with it, and so are its names.
  d.Clear();
  EXPECT_EQ(d.TextAllowance(60, 4), 60);
}

}  // namespace
