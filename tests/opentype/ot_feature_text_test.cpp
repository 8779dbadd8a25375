// Feature-file text cut into the class part and one info per feature block.
#include "opentype/ot_data.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// One feature info as plain strings, so that expected blocks can be written as literals and
// compared by value.
struct Block {
  std::string tag;
  std::string text;
};

void Read(OT_DATA& d, const std::string& text) {
  std::istringstream in(text);
  // The length is counted in the bytes given, before each LF becomes CR LF, so the stored texts
  // can be longer than this number.
  d.ReadFeatureFileText(in, static_cast<int32_t>(text.size()));
}

std::vector<Block> Blocks(const OT_DATA& d) {
  std::vector<Block> out;
  for (int32_t i = 0; i < d.featureInfos.Count(); ++i) {
    const OT_FEATURE_INFO* info = d.FeatureInfoAt(i);
    // A null Name() is turned into an empty string, as a std::string cannot be made from null; the
    // cases therefore do not tell a missing text from an empty one.
    out.push_back({OT_TAG::ToString(info->tag), info->Name() ? info->Name() : ""});
  }
  return out;
}

TEST(FeatureFileText, CutsIntoClassTextAndBlocks) {
  struct Case {
    const char* name;
    std::string text;
    const char* classText;  // null: left unset
    std::vector<Block> blocks;
  };
  // Once a block's closing tag is found, the text up to the next feature word still belongs to it,
  // as "lookup L" and the blank after "ligatures;" show. Until then a feature word cuts nothing:
  // the unclosed liga takes the whole kern block with it. Tags are cut to four characters, so
  // "ligatures" gives "liga".
  const Case cases[] = {
      {"two blocks, LF made CR LF",
       "languagesystem DFLT dflt;\nfeature liga {\n sub f i by fi;\n} liga;\nfeature kern {\n pos a b -5;\n} kern;\n",
       "languagesystem DFLT dflt;\r\n",
       {{"liga", "feature liga {\r\n sub f i by fi;\r\n} liga;\r\n"},
        {"kern", "feature kern {\r\n pos a b -5;\r\n} kern;\r\n"}}},
      {"a commented feature word is no block start",
       "# the feature list\n@a = [x y];\nfeature ss01 { sub a by b; } ss01;",
       "# the feature list\r\n@a = [x y];\r\n",
       {{"ss01", "feature ss01 { sub a by b; } ss01;"}}},
      {"lookups after the closing tag stay in the block",
       "feature liga { } liga;\nlookup L { } L;\nfeature calt { } calt;",
       nullptr,
       {{"liga", "feature liga { } liga;\r\nlookup L { } L;\r\n"}, {"calt", "feature calt { } calt;"}}},
      {"a long tag runs to the next feature",
       "feature ligatures { } ligatures; feature kern { } kern;",
       nullptr,
       {{"liga", "feature ligatures { } ligatures; "}, {"kern", "feature kern { } kern;"}}},
      {"a missing closing tag runs to the end",
       "feature liga { sub a by b; }\nfeature kern { } kern;\n",
       nullptr,
       {{"liga", "feature liga { sub a by b; }\r\nfeature kern { } kern;\r\n"}}},
      {"no line breaks", "feature smcp{sub a by A;}smcp;", nullptr,
       {{"smcp", "feature smcp{sub a by A;}smcp;"}}},
      {"blank class part dropped", "  \n\nfeature aalt { } aalt;", nullptr,
       {{"aalt", "feature aalt { } aalt;"}}},
      {"only classes", "@a = [b c];\n", "@a = [b c];\r\n", {}},
      {"a lone last feature makes no info", "@a = [b];\nfeature", "@a = [b];\r\n", {}},
      {"same tag twice gives two infos", "feature liga { } liga;\nfeature liga { } liga;", nullptr,
       {{"liga", "feature liga { } liga;\r\n"}, {"liga", "feature liga { } liga;"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reads append to what the object holds, so each case needs a fresh one.
    OT_DATA d;
    Read(d, c.text);
    if (c.classText) {
      ASSERT_NE(d.classText, nullptr);
      EXPECT_STREQ(d.classText, c.classText);
    } else {
      EXPECT_EQ(d.classText, nullptr);
    }
    const std::vector<Block> got = Blocks(d);
    // The loop below indexes the expected blocks by the count got, so a different count has to
    // stop the test here.
    ASSERT_EQ(got.size(), c.blocks.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].tag, c.blocks[i].tag) << i;
      EXPECT_EQ(got[i].text, c.blocks[i].text) << i;
    }
  }
}

TEST(FeatureFileText, AppendsAndKeepsTheClassTextOfAFileThatOpensWithAFeature) {
  OT_DATA d;
  Read(d, "@a = [b];\nfeature liga { } liga;");
  Read(d, "feature kern { } kern;");
  EXPECT_STREQ(d.classText, "@a = [b];\r\n");
  // The first read's liga keeps index 0 and the second read's kern follows at 1.
  ASSERT_EQ(d.featureInfos.Count(), 2);
  EXPECT_EQ(OT_TAG::ToString(d.FeatureInfoAt(1)->tag), "kern");
  // A short stream gives what it holds.
  std::istringstream in("feature liga { } liga;");
  OT_DATA e;
  // The stream holds 22 characters of the 1000 announced; the text must end after those 22.
  e.ReadFeatureFileText(in, 1000);
  ASSERT_EQ(e.featureInfos.Count(), 1);
  EXPECT_STREQ(e.FeatureInfoAt(0)->Name(), "feature liga { } liga;");
}

}  // namespace
