// The resource compiler checks what it compiles.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/gdi/bitmap.h"
#include "test_support.h"

namespace {

// Runs the resource compiler as a separate process on small descriptions and judges it by its exit
// code and what it prints. Compile writes the inputs, runs the command and hands back both
// results. A good description must produce a C++ source, then each broken one must be refused with
// its own message. The runs share one folder, so the picture is written once while the description
// is replaced each time.
struct Outcome {
  // Stays -1 if the process could not be started.
  int code;
  std::string output;
};

// Runs rescomp over a description (and an ids header) written into a fresh folder.
Outcome Compile(const lumitest::TempDir& dir, const std::string& description) {
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // command reads it.
  std::ofstream(dir / "ids.h") << "#define IDD_ONE 100\n#define IDC_FIELD 1000\n#define IDR_BAR 120\n";
  std::ofstream(dir / "test.res") << description;
  const std::string cmd = std::string(LUMI_RESCOMP) + " " + (dir / "ids.h").string() + " " +
                          (dir / "test.res").string() + " " + (dir / "out.cpp").string() + " 2>&1";
  Outcome r{-1, {}};
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) r.output += buf;
    // Reached after the output has been read to its end. pclose returns a wait status, from which
    // the macro takes the exit code.
    r.code = WEXITSTATUS(::pclose(p));
  }
  return r;
}

}  // namespace

TEST(Rescomp, CompilesAGoodDescriptionAndRefusesBrokenOnes) {
  lumitest::TempDir dir;
  // Wide enough for two 16x16 buttons, matching the toolbar below; its separator needs no picture.
  plat::WritePng(plat::Surface(32, 16), dir / "strip.png");  // 8-bit RGB: depth 24
  const std::string dialog =
      "dialog IDD_ONE 0 0 100 50 \"One\"\n"
      "  edittext IDC_FIELD 5 5 40 12\n"
      "  defpushbutton IDOK \"OK\" 50 30 40 14\n"
      "end\n";
  const std::string toolbar =
      "toolbar IDR_BAR 16x16\n  button 57600\n  separator\n  button 57601\nend\n"
      "bitmap IDR_BAR \"strip.png\" 32x16 24\n";
  const std::string strings = "strings\n  57600 \"New\"\n  57601 \"Open\"\nend\n";

  const Outcome good = Compile(dir, dialog + toolbar + strings);
  EXPECT_EQ(good.code, 0) << good.output;
  std::ifstream out(dir / "out.cpp");
  // The extra parentheses keep this a variable definition; without them it could be parsed as a
  // function declaration.
  const std::string made((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  EXPECT_NE(made.find("LumitracResources"), std::string::npos);
  // IDC_FIELD from ids.h must appear as its number.
  EXPECT_NE(made.find("1000u"), std::string::npos);

  struct Case {
    std::string description;
    const char* says;
  } cases[] = {
      {"dialog IDD_ONE 0 0 100 50 \"One\"\n  edittext IDC_FIELD 5 5 40 12\n  edittext IDC_FIELD 5 20 40 12\nend\n",
       "control id 1000 used twice in dialog 100"},
      {toolbar + "strings\n  57600 \"New\"\nend\n", "toolbar command 57601 has no string"},
      {"menu 1\n  popup \"&File\"\n    item 57600 \"&New\"\n  end\nend\n", "command 57600 has no string"},
      {"bitmap IDR_BAR \"strip.png\" 16x16 24\n", "strip.png is 32x16, declared 16x16"},
      {"bitmap IDR_BAR \"strip.png\" 32x16 32\n", "has depth 24, declared 32"},
      {"bitmap IDR_BAR \"missing.png\" 32x16 24\n", "is missing or not a PNG picture"},
      {"toolbar IDR_BAR 16x16\n  button 57600\nend\nbitmap IDR_BAR \"strip.png\" 32x16 24\n" + strings,
       "is not 1 buttons of 16x16"},
      {"dialog IDD_TWO 0 0 10 10 \"Two\"\nend\n", "unknown id or number IDD_TWO"},
      {dialog + dialog, "dialog 100 defined twice"},
      {"dialog IDD_ONE 0 0 10 10 \"One\"\n", "dialog without end"},
  };
  for (const Case& c : cases) {
    const Outcome r = Compile(dir, c.description);
    // Requires exactly 1, so a process that never started, with -1, does not count as a refusal.
    EXPECT_EQ(r.code, 1) << c.says;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  }
}
