/*
 * These tests pin down small platform helpers: folder lookup, scripted prompts, command UI state,
 * string table, 15-bit random numbers and fixed-size binary records. Several of these keep
 * process-wide state (environment variables, the chosen temp folder, the current prompter, the
 * string table), so the tests set it, check the result and put it back before they end. The folder
 * tests steer the lookup through environment variables and real files in a scratch folder. The
 * record tests write a record to bytes, look at single offsets and read it back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/core/cmd_ui.h"
#include "platform/core/paths.h"
#include "platform/core/random15.h"
#include "platform/core/stored_records.h"
#include "platform/core/string_table.h"
#include "platform/core/user_prompt.h"
#include "test_support.h"

using namespace plat;
using lumitest::TempDir;

namespace {

// Sets an environment variable for one scope.
class EnvVar {
public:
  // Keeps the name pointer without copying the text, so the name must outlive the object; the
  // callers here pass literals. A null value unsets the variable for the scope.
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~EnvVar() {
    // A variable that was absent before is removed again rather than left as an empty string.
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace

TEST(PlatPaths, ProgramAndXdgFolders) {
  EXPECT_EQ(ProgramFile().rfind("test_plat_core"), ProgramFile().size() - 14);
  EXPECT_EQ(ProgramFolder() + "/test_plat_core", ProgramFile());
  EnvVar home("HOME", "/home/u");
  {
    EnvVar c("XDG_CONFIG_HOME", "/cfg");
    // A relative XDG path does not count, so the data folder falls back to the one under HOME,
    // just as the unset state folder does.
    EnvVar d("XDG_DATA_HOME", "relative/ignored");
    EnvVar s("XDG_STATE_HOME", nullptr);
    EXPECT_EQ(ProfilePath(), "/cfg/Korvane/Lumitrac5.conf");
    EXPECT_EQ(UserDataFolder(), "/home/u/.local/share/lumitrac");
    EXPECT_EQ(StateFolder(), "/home/u/.local/state/lumitrac");
  }
  EXPECT_TRUE(std::filesystem::is_directory(SharedDataFolder()) || !SharedDataFolder().empty());
}

TEST(PlatPaths, PrivateTempFolderIsOursAndClosed) {
  TempDir dir;
  EnvVar tmp("TMPDIR", dir.path().c_str());
  // The expected name uses the resolved path, since the folder comes back in that form even if the
  // scratch folder is reached through a link.
  std::string expected = (std::filesystem::canonical(dir.path()) / ("lumitrac-" + std::to_string(::getuid()))).string();

  // Someone else's name in the way (here a link) is passed over.
  std::filesystem::create_directory(dir / "elsewhere");
  std::filesystem::create_directory_symlink(dir / "elsewhere", expected);
  // The folder is chosen once and then kept, so a reset is needed before a changed TMPDIR or
  // folder content can have an effect.
  ResetPrivateTempFolderForTest();
  std::string folder = PrivateTempFolder();
  EXPECT_NE(folder, expected);
  // Searching backwards from position 0 can match at the start alone, which makes this a prefix
  // test: the fallback is the usual name plus "-" and a suffix.
  EXPECT_EQ(folder.rfind(expected + "-", 0), 0u);
  struct stat st;
  // lstat does not follow links, so a link to a folder would fail the S_ISDIR check.
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(PrivateTempFolder(), folder);  // kept for the run

  std::filesystem::remove(expected);
  ResetPrivateTempFolderForTest();
  EXPECT_EQ(PrivateTempFolder(), expected);

  // What start-up clean-up may delete: regular files right inside the folder, nothing else.
  lumitest::WriteFileBytes(expected + "/~pw1", {1});
  lumitest::WriteFileBytes(dir / "outside", {1});
  std::filesystem::create_directory(expected + "/sub");
  lumitest::WriteFileBytes(expected + "/sub/f", {1});
  std::filesystem::create_symlink(dir / "outside", expected + "/link");
  EXPECT_TRUE(IsFileInPrivateTempFolder(expected + "/~pw1"));
  // The path is resolved before it is judged: "sub/.." cancels out here, while "/../outside" below
  // leads out although the text starts with the folder's name.
  EXPECT_TRUE(IsFileInPrivateTempFolder(expected + "/sub/../~pw1"));
  EXPECT_FALSE(IsFileInPrivateTempFolder((dir / "outside").string()));
  EXPECT_FALSE(IsFileInPrivateTempFolder(expected + "/../outside"));
  EXPECT_FALSE(IsFileInPrivateTempFolder(expected + "/sub/f"));
  EXPECT_FALSE(IsFileInPrivateTempFolder(expected + "/sub"));
  EXPECT_FALSE(IsFileInPrivateTempFolder(expected + "/link"));
  EXPECT_FALSE(IsFileInPrivateTempFolder(""));
  ResetPrivateTempFolderForTest();
}

TEST(PlatPrompt, ScriptedAnswersAndSafeDefault) {
  EXPECT_EQ(AskSaveOrClose("doc", SaveCloseKind::image), IDCANCEL);  // nobody to ask
  {
    ScriptedPrompter prompts;
    prompts.Answer(IDYES);
    EXPECT_EQ(AskSaveOrClose("doc.png", SaveCloseKind::image), IDYES);
    // The single scripted answer is used up by now, so this prompt throws, yet it is still
    // recorded as the second one asked.
    EXPECT_THROW(ShowMessageDlg(0, "Sure?", 51566, 0x24), UnexpectedPrompt);
    ASSERT_EQ(prompts.Asked().size(), 2u);
    EXPECT_EQ(prompts.Asked()[0].text, "doc.png");
    EXPECT_EQ(prompts.Asked()[0].id, 2u);
    EXPECT_EQ(prompts.Asked()[1].id, 51566u);
    EXPECT_EQ(prompts.Asked()[1].style, 0x24u);
  }
  EXPECT_EQ(Prompter(), nullptr);
}

TEST(PlatCore, CmdUiStringTableAndRandom) {
  CmdUI ui(57603);
  EXPECT_FALSE(ui.WasEnableSet());
  ui.Enable(false);
  EXPECT_TRUE(ui.WasEnableSet());
  EXPECT_FALSE(ui.IsEnabled());

  const StringResource table[] = {{51566, "Lumitrac 5"}, {7, "seven"}};
  SetStringTable(table);
  EXPECT_EQ(LoadStringResource(51566), "Lumitrac 5");
  EXPECT_FALSE(LoadStringResource(8));
  SetStringTable({});
  EXPECT_FALSE(LoadStringResource(7));

  Random15 r(1);
  EXPECT_EQ(r.Next(), 16838);
  EXPECT_EQ(r.Next(), 5758);
  EXPECT_EQ(r.Next(), 10113);
  std::set<int32_t> seen;
  for (int i = 0; i < 100000; ++i) {
    int32_t v = r.Next();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 0x7fff);
    seen.insert(v);
  }
  // 100000 even draws from 32768 values should hit about 31200 different ones, so 30000 leaves
  // some room but exposes a short cycle.
  EXPECT_GT(seen.size(), 30000u);
  SeedRand15(99);
  int32_t a = Rand15();
  SeedRand15(99);
  EXPECT_EQ(Rand15(), a);
}

TEST(PlatRecords, FontAndPlacementRecordsKeepTheirSizes) {
  FontRecord f = SystemFontRecord();
  f.italic = 1;
  f.pitchAndFamily = 0x31;
  // The face name field holds 32 bytes with its terminator, so 40 characters are cut to 31. With
  // 28 bytes of numbers before it the record has 60.
  f.SetFaceName(std::string(40, 'x'));
  auto bytes = f.ToBytes();
  EXPECT_EQ(bytes.size(), 60u);
  EXPECT_EQ(bytes[0], 0xf5);  // height -11, little-endian
  EXPECT_EQ(bytes[3], 0xff);
  EXPECT_EQ(bytes[20], 1);
  EXPECT_EQ(FontRecord::FromBytes(bytes), f);
  EXPECT_EQ(f.FaceName().size(), 31u);
  EXPECT_FALSE(FontRecord::FromBytes(std::span(bytes).first(59)));

  PlacementRecord p;
  p.showCmd = PlacementRecord::kShowMaximized;
  p.normalPosition = {10, 20, 300, -4};
  auto pb = p.ToBytes();
  EXPECT_EQ(pb.size(), 44u);
  EXPECT_EQ(pb[0], 44);
  // showCmd follows two 4-byte fields, the record's own length (44) and the flags, hence offset 8.
  EXPECT_EQ(pb[8], 3);
  EXPECT_EQ(PlacementRecord::FromBytes(pb), p);
  EXPECT_FALSE(PlacementRecord::FromBytes(std::vector<uint8_t>(45)));
}
