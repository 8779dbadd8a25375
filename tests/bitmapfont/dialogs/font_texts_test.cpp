// The preview's sample lines and the kerning files' display names read from hostile bytes, and
// the kerning files found in four data folders with a later one overriding an earlier one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bitmapfont/dialogs/font_texts.h"
#include "platform/test/support/test_support.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace

TEST(PreviewText, LinesAreCutCountedAndEndedWithCrLf) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"Hamburgefonts\r\nThe quick fox\r\n", "Hamburgefonts\r\nThe quick fox\r\n"},
      {"one\n\n\ntwo", "one\r\ntwo\r\n"},  // empty lines go, the last needs no end
      {"a\r\r\nb", "a\r\r\nb\r\n"},         // only the CR before the LF ends the line
      {std::string("ab\0cd\nef", 8), "ab\r\nef\r\n"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PreviewTextFromBytes(c.in), c.out) << c.in;

  const std::string longLine(5000, 'x');
  EXPECT_EQ(PreviewTextFromBytes(longLine + "\r\nz"), std::string(1024, 'x') + "\r\nz\r\n");
  // A CR just past the cut is not text.
  EXPECT_EQ(PreviewTextFromBytes(std::string(1024, 'y') + "\r\n"), std::string(1024, 'y') + "\r\n");
}

TEST(PreviewText, AFileOfManyLinesGivesTheFirstTenThousand) {
  lumitest::TempDir dir;
  std::string bytes;
  for (int i = 0; i < 20000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  const fs::path path = dir / "many.txt";
  Write(path, bytes);
  const std::optional<std::string> text = LoadPreviewText(path.string());
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, PreviewTextFromBytes(bytes));
  EXPECT_TRUE(text->ends_with("line 9999\r\n"));
  EXPECT_EQ(text->find("line 10000"), std::string::npos);
  EXPECT_FALSE(LoadPreviewText((dir / "none.txt").string()));

  // A line of megabytes spans the pieces a file is read in, and its line end with it.
  const std::string huge = std::string(65535, 'y') + "\r" + std::string(1 << 20, 'x') + "\r\nz";
  Write(dir / "huge.txt", huge);
  EXPECT_EQ(LoadPreviewText((dir / "huge.txt").string()), std::string(1024, 'y') + "\r\nz\r\n");
}

TEST(KerningFiles, TheFirstLineNamesAndALaterFolderOverrides) {
  EXPECT_EQ(KerningNameFromBytes("Latin pairs\r\nA V -80\n"), "Latin pairs");
  EXPECT_EQ(KerningNameFromBytes(std::string(3000, 'n')), std::string(2048, 'n'));
  EXPECT_FALSE(KerningNameFromBytes(""));
  EXPECT_FALSE(KerningNameFromBytes("\nA V -80\n"));

  lumitest::TempDir dir;
  const fs::path pc = dir / "pc", sharedPc = dir / "shared-pc", user = dir / "user", sharedUser = dir / "shared-user";
  Write(pc / "kerning" / "b.txt", "Basic\nA V -1\n");
  Write(pc / "kerning" / "a.txt", "Latin\n");
  Write(pc / "kerning" / "notes.doc", "Not a list\n");
  Write(sharedPc / "kerning" / "latin.txt", "latin\n");  // another name: case counts
  Write(user / "kerning" / "mine.txt", "Latin\n");       // overrides pc's
  Write(user / "kerning" / "empty.txt", "");             // no name: passed over
  fs::create_symlink("loop.txt", user / "kerning" / "loop.txt");  // cannot be read
  Write(sharedUser / "kerning" / "z.TXT", "Cyrillic\n");

  const std::vector<SKerningFile> files = ScanKerningFiles(
      {pc.string() + "/", sharedPc.string() + "/", user.string() + "/", (dir / "absent").string() + "/",
       sharedUser.string() + "/"});
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0].name, "Latin");
  EXPECT_EQ(files[0].path, (user / "kerning" / "mine.txt").string());
  EXPECT_EQ(files[1].name, "Basic");
  EXPECT_EQ(files[2].name, "latin");
  EXPECT_EQ(files[3].name, "Cyrillic");
}
