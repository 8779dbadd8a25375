/*
 * Checks the text form of an interpreter's hints, both written and read. A file holds six sections
 * in a fixed order (points, bottom zones, top zones, horizontal stems, vertical stems, program),
 * each opening with its count and a label. The tests compare saved text byte for byte, and load
 * good and broken texts to check the result code and what the interpreter holds afterwards.
 */
#include "hint_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace hinttest;

namespace {

std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("hint_file_") + name)).string();
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream closes at the end of the statement, so the text is on disk before a test
// loads it.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The five sections before the program. The point line is what x = 245 becomes at 10 ppem and 1000
// units: 245 / 64 = 3.83 pixels, rounded to 4, times 100 units a pixel is 400.
const char* const kHead = "1 POINTS\n400 0 17\n\n1 BOTTOMZONES\n0 15\n\n1 TOPZONES\n700 10\n\n0 HSTEMS\n\n1 VSTEMS\n80\n\n";

}  // namespace

TEST(HintFile, WritesPixelsBackInFontUnits) {
  TTH_INTERPRETER in;
  in.unitsPerEm = 1000;
  in.ppem = 10;
  in.unhintedPoints = {{245, 0, 17, 0}};
  in.fontBottomZones = {{0, 15}};
  in.fontTopZones = {{700, 10}};
  in.fontVStems = {80};
  Add(in, TTH_SINGLELINKV, {3, 7, -1, -1});
  Add(in, TTH_INTERPOLATEH, {1, 2, 3, -1});
  const std::string path = TempPath("write.txt");
  ASSERT_TRUE(in.SaveHintFile(path));
  EXPECT_EQ(ReadText(path), std::string(kHead) + "2 PROGRAM\nSLV 3 7 -1 -1\nIH 1 2 3 -1\n");
  // Saving must leave no temporary file beside the result.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

  // Without a size the ratio is 1: a point of 245 units × 64 writes as 245.
  in.ppem = 0;
  in.unhintedPoints = {{245 * 64, -3 * 64, 1, 0}};
  ASSERT_TRUE(in.SaveHintFile(path));
  EXPECT_EQ(ReadText(path).substr(0, 22), "1 POINTS\n245 -3 1\n\n1 B");

  EXPECT_FALSE(in.SaveHintFile(TempPath("no/such/folder/file.txt")));
  std::filesystem::remove(path);
}

TEST(HintFile, LoadCases) {
  struct Row {
    const char* name;
    std::string text;
    int32_t result;
    // Commands expected after the load, also after a failed one: those read in full before the
    // error stay, while a command cut short is not added.
    std::vector<std::vector<int32_t>> commands;
  } rows[] = {
      {"upper case", std::string(kHead) + "1 PROGRAM\nSLV 3 7 -1 -1\n", 0, {{TTH_SINGLELINKV, 3, 7, -1, -1}}},
      {"lower case", std::string(kHead) + "1 PROGRAM\nslv 3 7 -1 -1\n", 0, {{TTH_SINGLELINKV, 3, 7, -1, -1}}},
      {"labels are not compared", "1 POINT\n1 2 1\n\n0 A\n\n0 B\n\n0 C\n\n0 D\n\n1 E\nAv 0 3", 0, {{TTH_ALIGNV, 0, 3}}},
      {"keyword without a class", std::string(kHead) + "2 PROGRAM\nAH 1 0\nPGH 1 2\n", -3, {{TTH_ALIGNH, 1, 0}}},
      {"a twice-listed keyword reads as its first code", std::string(kHead) + "1 PROGRAM\nRGV 1\n", -3, {}},
      {"unknown keyword", std::string(kHead) + "1 PROGRAM\nXYZ 1 2\n", -2, {}},
      {"program shorter than its count", std::string(kHead) + "3 PROGRAM\nAH 1 0\n", -1, {{TTH_ALIGNH, 1, 0}}},
      {"parameters cut short", std::string(kHead) + "1 PROGRAM\nDV 1 2\n", -1, {}},
      {"a huge point count", "2000000000 POINTS\n1 2 1\n", -1, {}},
      {"a zone beyond 16 bits", "0 POINTS\n\n1 BOTTOMZONES\n40000 1\n", -1, {}},
      {"not a number", "x POINTS\n", -1, {}},
  };
  const std::string path = TempPath("load.txt");
  for (const Row& r : rows) {
    WriteText(path, r.text);
    // A new interpreter for each row keeps the commands of one text out of the next comparison.
    TTH_INTERPRETER in;
    EXPECT_EQ(in.LoadHintFile(path), r.result) << r.name;
    EXPECT_EQ(Listing(in), r.commands) << r.name;
  }
  std::filesystem::remove(path);
}

TEST(HintFile, LoadFillsEverySectionAndMissingFilesChangeNothing) {
  const std::string path = TempPath("full.txt");
  WriteText(path, "2 POINTS\n400 -20 17\n5 6 2\n\n1 BOTTOMZONES\n0 15\n\n2 TOPZONES\n700 10\n500 -8\n\n"
                  "1 HSTEMS\n60\n\n2 VSTEMS\n80\n90\n\n0 PROGRAM\n");
  TTH_INTERPRETER in;
  // This command must be gone after the load, since the file's program has none.
  Add(in, TTH_ALIGNH, {0, 0});
  ASSERT_EQ(in.LoadHintFile(path), 0);
  // Coordinates load as 1/64 units, so 400 becomes 25600; the third number is taken as it is.
  const std::vector<TTH_POINT> points{{400 * 64, -20 * 64, 17, 0}, {5 * 64, 6 * 64, 2, 0}};
  EXPECT_EQ(in.unhintedPoints, points);
  EXPECT_EQ(in.points, points);
  EXPECT_EQ(in.bottomZones, (std::vector<TTH_ZONE>{{0, 15}}));
  EXPECT_EQ(in.fontTopZones, (std::vector<TTH_ZONE>{{700, 10}, {500, -8}}));
  EXPECT_EQ(in.hStems, std::vector<int32_t>{60});
  EXPECT_EQ(in.fontVStems, (std::vector<int32_t>{80, 90}));
  EXPECT_EQ(in.Count(), 0);
  std::filesystem::remove(path);
  // The file is gone now, so the load fails and the points of the last good load must remain.
  EXPECT_EQ(in.LoadHintFile(path), -1);
  EXPECT_EQ(in.unhintedPoints, points);
}
