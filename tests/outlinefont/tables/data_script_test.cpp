#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

// The checked-in data files and tables are exactly what the data script makes of Python's
// glyph list and codecs today.
TEST(DataScript, RegeneratesTheCheckedInFilesUnchanged) {
  LUMI_REQUIRE_PYTHON("fontTools.agl", "fontTools.encodings.StandardEncoding");
  lumitest::TempDir out;
  fs::path root = lumitest::SourceDir();
  std::string script = "import runpy, sys\nsys.argv = sys.argv[1:]\n"
                       "runpy.run_path(sys.argv[0], run_name='__main__')\n";
  ASSERT_TRUE(lumitest::RunPython(
      script, {(root / "scripts/make_outlinefont_data.py").string(), out.path().string()}));
  int files = 0;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(out.path())) {
    if (!e.is_regular_file()) continue;
    fs::path relative = fs::relative(e.path(), out.path());
    ++files;
    ASSERT_TRUE(fs::exists(root / relative)) << relative;
    EXPECT_TRUE(lumitest::ReadFileBytes(e.path()) == lumitest::ReadFileBytes(root / relative)) << relative;
  }
  EXPECT_EQ(files, 2 + 3 + 14 + 1 + 1);
}
