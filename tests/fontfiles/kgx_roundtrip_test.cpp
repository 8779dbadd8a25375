// A font of traced letters with something in every record, written and read back: equal
// field by field, and written again byte for byte.

#include "kgx_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

using namespace kgxtest;

// The font goes out, comes back and goes out again. ExpectSameFont compares the two fonts field by
// field, and the byte comparison then catches any difference that reaches the file, including a
// changed record order.
TEST(KgxRoundTrip, TracedFontReadsBackEqualAndWritesTheSameBytes) {
  if (!tracedfont::Available()) GTEST_SKIP() << "DejaVu Sans is not installed";
  std::unique_ptr<FONT> font = RichFont();
  ASSERT_GT(font->GetGlyph(0)->NodeCount(), 8);  // the letters were traced
  for (uint16_t flags : {7, 4}) {
    SCOPED_TRACE("flags " + std::to_string(flags));
    WRITTEN first = Write(font.get(), nullptr, flags);
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(Keys(Records(first.bytes)).back(), 2);
    READ back = Read(first.bytes);
    ASSERT_TRUE(back.ok) << back.error;
    ExpectSameFont(*font, *back.font);
    WRITTEN again = Write(back.font.get(), nullptr, flags);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.bytes, first.bytes);
  }
}

// What the walker written from the format's description finds in a file: "name value" lines.
std::map<std::string, std::string> Walk(const std::vector<uint8_t>& bytes) {
  // The bytes go through a real file because the script runs as a separate Python process that
  // gets only a path. The script's text is read from the source tree, so the test needs that tree
  // at run time.
  lumitest::TempDir dir;
  const std::filesystem::path file = dir / "walked.kgx";
  lumitest::WriteFileBytes(file, bytes);
  std::ifstream script(lumitest::SourceDir() / "tests/fontfiles/kgx_walk.py");
  std::stringstream text;
  text << script.rdbuf();
  std::map<std::string, std::string> out;
  std::optional<std::string> printed = lumitest::RunPython(text.str(), {file.string()});
  // A run that fails is reported under the same "error" key that the callers look up, so they need
  // one check for both a refused file and a script that did not run.
  if (!printed) {
    out["error"] = "the walker did not run";
    return out;
  }
  std::istringstream lines(*printed);
  for (std::string line; std::getline(lines, line);) {
    // Only the first space splits, so "file_values 1:0 2:83886081 3:0" keeps its whole list as the
    // value. A line without a space becomes a name with an empty value, and a repeated name keeps
    // its last line.
    const size_t space = line.find(' ');
    out[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
  }
  return out;
}

TEST(KgxWalk, FilesFollowTheFormatAsAnOutsideWalkerReadsIt) {
  LUMI_REQUIRE_PYTHON("fontTools.misc.psCharStrings");
  if (!tracedfont::Available()) GTEST_SKIP() << "DejaVu Sans is not installed";
  std::unique_ptr<FONT> font = RichFont();
  // A glyph block above 65,535 bytes takes the long head.
  GLYPH& b = *font->GetGlyph(1);
  // At 70000 bytes this is the only record in the file past 65,535, hence the single long head
  // expected below.
  b.block1Length = 70000;
  b.block1 = static_cast<uint8_t*>(std::calloc(70000, 1));
  FONT second(1);
  GLYPH* s = new GLYPH(1);
  s->SetName("second", false);
  second.glyphs->Append(&s, 1);

  for (uint16_t flags : {7, 4, 0}) {
    SCOPED_TRACE("flags " + std::to_string(flags));
    std::map<std::string, std::string> w = Walk(Write(font.get(), &second, flags).bytes);
    ASSERT_EQ(w.count("error"), 0u) << w["error"];
    // RichFont has 29 slots, one of them empty, so the walker counts 28 glyphs and one empty slot.
    EXPECT_EQ(w["glyphs"], "28");
    EXPECT_EQ(w["second_glyphs"], "1");
    EXPECT_EQ(w["empty_slots"], "1");
    EXPECT_EQ(w["long_heads"], "1");
    EXPECT_EQ(w["font_name"], "Traced-Regular");
    EXPECT_EQ(w["masters"], "1");
    EXPECT_EQ(w["units_per_em"], "1000");
    EXPECT_EQ(w["ppem_sizes"], "23");
    EXPECT_EQ(w["top_zones"], "2");
    EXPECT_EQ(w["bottom_zones"], "2");
    EXPECT_EQ(w["file_values"], "1:0 2:83886081 3:0");
    EXPECT_NE(w["unicodes"].find("41 1F600 C5"), std::string::npos) << w["unicodes"];
    // count() is used because w[...] would insert the missing name. Flags 7 and 4 both contain bit
    // 4 and expect the record; flags 0 expects none.
    EXPECT_EQ(w.count("info_units_per_em"), flags & 4 ? 1u : 0u);
  }

  FONT empty(0);
  std::map<std::string, std::string> w = Walk(Write(&empty, nullptr, 4).bytes);
  ASSERT_EQ(w.count("error"), 0u) << w["error"];
  EXPECT_EQ(w["glyphs"], "0");
  EXPECT_EQ(w["long_heads"], "0");
  // And a file it must refuse: a marker with a payload.
  std::vector<RECORD> records = Records(Write(&empty, nullptr, 4).bytes);
  // One zero byte in the second record is the only change, so this also shows that the walker can
  // report an error at all.
  records[1].payload = {0};
  EXPECT_NE(Walk(FileOf(records)).count("error"), 0u);
}

}  // namespace
