/*
 * Checks two helpers: one remembers the folder of a file in the application profile, the other
 * converts between byte lists and range text such as "1-3, 5". The folder tests swap in a private
 * profile store and put the previous one back afterwards. The range tests use fixed tables, then
 * format random sets and parse the text back, which works because parsing yields sorted values
 * without duplicates, just as the sets do.
 */
#include "ui/folder_ranges.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

#include "platform/core/profile_store.h"

namespace {

struct ProfileFixture : ::testing::Test {
  plat::ProfileStore store;
  plat::Profile* previous = nullptr;
  void SetUp() override { previous = plat::SetAppProfile(&store); }
  void TearDown() override { plat::SetAppProfile(previous); }
};

// The counter is an int, so a range ending at 255 terminates; a uint8_t counter would wrap to 0.
std::vector<uint8_t> Range(int first, int last) {
  std::vector<uint8_t> out;
  for (int v = first; v <= last; ++v) out.push_back(static_cast<uint8_t>(v));
  return out;
}

}  // namespace

using ProfileDirectory = ProfileFixture;

TEST_F(ProfileDirectory, RemembersTheAbsoluteFolder) {
  EXPECT_EQ(GetProfileDirectory("MetricsOpen"), std::nullopt);
  SaveProfileDirectory("name.txt", "MetricsOpen");
  const std::string cwd = std::filesystem::current_path().string();
  // The relative name is resolved against the current directory, and the stored folder ends in a
  // slash.
  EXPECT_EQ(GetProfileDirectory("MetricsOpen"), cwd + "/");
  EXPECT_EQ(store.GetString("Directories", "MetricsOpen"), cwd + "/");

  SaveProfileDirectory("/tmp/fonts/a.kgx", "Preferences");
  EXPECT_EQ(GetProfileDirectory("Preferences"), "/tmp/fonts/");
  SaveProfileDirectory("/tmp/fonts/", "PreviewText");
  EXPECT_EQ(GetProfileDirectory("PreviewText"), "/tmp/fonts/");

  // An empty stored entry reads the same as a missing one.
  store.WriteString("Directories", "Empty", "");
  EXPECT_EQ(GetProfileDirectory("Empty"), std::nullopt);

  plat::SetAppProfile(nullptr);
  EXPECT_EQ(GetProfileDirectory("Preferences"), std::nullopt);
  SaveProfileDirectory("/x/y", "Preferences");  // no profile: nothing to do, no crash
}

TEST(ByteRanges, ParseTable) {
  struct Case {
    const char* text;
    std::vector<uint8_t> values;
  };
  std::vector<uint8_t> mixed = Range(65, 70);
  mixed.push_back(97);
  mixed.push_back(100);
  const Case cases[] = {
      {"65 - 70,  97 100", mixed},
      {"300-310", {}},
      {"20-10", {}},
      {"0, 255", {0, 255}},
      {"256", {}},
      {"5,3,5,4", {3, 4, 5}},
      {"x5y 6;7", {5, 6, 7}},
      {"-5, 5-, --, 1-2-3, ,,", {}},
      {"99999999999999999999-1, 2", {2}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseByteRanges(c.text), c.values) << c.text;
  EXPECT_TRUE(ParseByteRanges(nullptr).empty());
}

TEST(ByteRanges, FormatTableAndRoundTrip) {
  const std::vector<uint8_t> spaced = {1, 2, 3, 5};
  EXPECT_EQ(FormatByteRanges(spaced.data(), 4), "1-3, 5");
  const std::vector<uint8_t> withZero = {0, 1, 7};
  EXPECT_EQ(FormatByteRanges(withZero.data(), 3), "0-1, 7");
  EXPECT_EQ(FormatByteRanges(spaced.data(), 0), "");
  EXPECT_EQ(FormatByteRanges(nullptr, 3), "");

  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::set<uint8_t> set;
    // A new density each round gives both sparse sets, mostly single values, and dense ones with
    // long runs.
    const unsigned density = random() % 256;
    for (int v = 0; v < 256; ++v) {
      if (random() % 256 < density) set.insert(static_cast<uint8_t>(v));
    }
    const std::vector<uint8_t> values(set.begin(), set.end());
    const std::string text = FormatByteRanges(values.data(), static_cast<int32_t>(values.size()));
    EXPECT_EQ(ParseByteRanges(text.c_str()), values) << text;
  }
}
