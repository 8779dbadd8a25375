// Two of the program's dialogs written out by the dumper, against a file written by hand.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/test/harness.h"
#include "resources/lumitrac_resources.h"
#include "test_support.h"
#include "ui/dialogs/dialog_dump.h"

namespace {

std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(DialogDump, TwoProgramDialogsAsWrittenByHand) {
  InstallLumitracResources();
  {
    plat::test::Harness h;
    lumitest::TempDir dir;
    // The same id twice in a row dumps that dialog once; other defines are passed over.
    {
      std::ofstream header(dir / "kv_res.h");
      header << "#define IDD_SAVE_CLOSE 528\n#define IDC_SC_SAVE 1900\n#define IDD_ABOUT 100\n#define IDD_ABOUT_AGAIN 100\n";
    }
    const std::filesystem::path out = dir / "kv_dialogs.r";
    ASSERT_TRUE(DumpDialogResources((dir / "kv_res.h").string(), out.string()));
    const std::string written = ReadText(out);
    std::ofstream(lumitest::ArtifactsDir() / "kv_dialogs.r", std::ios::binary) << written;
    EXPECT_EQ(written, ReadText(lumitest::SourceDir() / "tests/app/data/kv_dialogs_two.r"));
    EXPECT_FALSE(DumpDialogResources((dir / "missing.h").string(), out.string()));
  }
  plat::RemoveResources(&LumitracResources());
}
